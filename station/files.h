// What the station needs of the file system beside the library's reads: a
// look at a file that never waits, files held while they are read, durable
// writes, one build at a time per index, and temporary files that an
// interrupted build takes with it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarv::station::files {

// "cannot <what> PATH: <the system's reason>".
std::runtime_error error(const std::string &what, const std::string &path, int system_error);

// Who a path names now: another file (a rebuild renamed over it) compares
// unequal.
struct identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const identity &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns;
    }
    bool operator!=(const identity &other) const { return !(*this == other); }
};

// The regular file at path, readable by this process. Never opens it, so a
// FIFO or a device never makes it wait. Throws std::runtime_error naming
// `what` (for example "the index") when path is missing, cannot be read or is
// not a regular file.
identity regular_file(const std::string &path, const std::string &what);

// Whether path is a regular file; never waits.
bool is_regular_file(const std::string &path) noexcept;

// Whether anything is at path (a link that leads nowhere counts); never
// waits.
bool exists(const std::string &path) noexcept;

// A file that another program is replacing just now (Windows): worth another
// try in a moment.
struct busy : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A regular file held open so that it stays the file it is, whatever happens
// to its name: on Linux an O_PATH descriptor, which keeps the file and its
// inode number, and through which the library can read the very file as
// /proc/self/fd/N; on Windows a handle that shares reading and writing but
// not deletion, so that the file cannot be replaced or removed while it is
// held. The library reads it by its name first: opening a name costs less
// than opening the descriptor's link in /proc.
class pinned {
public:
    pinned() = default;
    // Holds the regular file at path; never waits on a FIFO or a device.
    // Throws std::runtime_error naming `what` ("the index") when path is
    // missing, cannot be read or is not a regular file.
    static pinned open(const std::string &path, const std::string &what);
    pinned(pinned &&other) noexcept;
    pinned &operator=(pinned &&other) noexcept;
    ~pinned();
    pinned(const pinned &) = delete;
    pinned &operator=(const pinned &) = delete;

    const identity &id() const { return id_; }
    // The path the library reads the file by: its name, or after
    // read_through_descriptor() the descriptor's link.
    const std::string &read_path() const { return read_path_; }
    // Whether the library's reads reach this very file whatever happens to
    // its name.
    bool by_descriptor() const { return by_descriptor_; }
    // Has the library read the held file through /proc/self/fd/N from now on
    // (Linux); false where the system cannot.
    bool read_through_descriptor();
    // Whether holding the file keeps its name from standing for another file
    // (Windows): then a read by the name is a read of this file.
    static constexpr bool keeps_name =
#if defined(_WIN32)
        true;
#else
        false;
#endif
    // Whether path names this file now, as it was when held.
    bool named_by(const std::string &path) const;
    // Lets go of the file (Windows: so that a rebuild can replace it).
    void release() noexcept;
    bool held() const;

private:
    identity id_;
    std::string read_path_;
    bool by_descriptor_ = false;
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Writes bytes to path (created or emptied first) and flushes them to the
// disk before returning. Throws std::runtime_error.
void write_durably(const std::string &path, const std::string &bytes);

// Renames from over to, in one step; readers see the old file or the new one.
void replace(const std::string &from, const std::string &to);

// Flushes a folder's entries (a rename) to the disk; best effort.
void sync_folder(const std::string &folder) noexcept;

// The names in a folder ("" is the current one).
std::vector<std::string> names_in(const std::string &folder);

// Removes a file if it is there; best effort.
void remove_quietly(const std::string &path) noexcept;

// Holds an exclusive lock on the file at path (created when missing) while
// it lives, so that two builds of one index never run at once; waits for a
// build that holds it. The file stays: removing it would race with the next
// build.
class exclusive_lock {
public:
    explicit exclusive_lock(const std::string &path);
    ~exclusive_lock();
    exclusive_lock(const exclusive_lock &) = delete;
    exclusive_lock &operator=(const exclusive_lock &) = delete;

private:
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Files that are removed when the process is told to stop (SIGINT, SIGTERM,
// SIGHUP) before they are kept; the process then ends as the signal asks.
// One at a time per process. Keeping them (keep()) runs a step with those
// signals held back, so a signal never removes a file that step made part of
// an index.
class interrupt_cleanup {
public:
    interrupt_cleanup();
    ~interrupt_cleanup();
    interrupt_cleanup(const interrupt_cleanup &) = delete;
    interrupt_cleanup &operator=(const interrupt_cleanup &) = delete;

    // Removes path if the process is told to stop from now on.
    void add(const std::string &path);
    // Runs step with the signals held back, then forgets every path.
    template <class Step>
    void keep(Step step) {
        hold_signals();
        try {
            step();
        } catch (...) {
            release_signals();
            throw;
        }
        forget_all();
        release_signals();
    }

private:
    void hold_signals();
    void release_signals();
    void forget_all();
};

}  // namespace zarv::station::files
