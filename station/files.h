// What the station needs of the file system beside the library's reads: a
// look at a file that never waits, files held while they are read, durable
// writes, one build at a time per index, and temporary files that an
// interrupted build takes with it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core.hpp"
#include "platform/platform.h"

namespace zarv::station::core::files {

// "cannot <what> PATH: <the system's reason>".
std::runtime_error error(const std::string &what, const std::string &path, int system_error);

// Who a path names now: another file (a rebuild renamed over it) compares
// unequal.
using identity = platform::identity;

// The regular file at path, readable by this process. Never opens it, so a
// FIFO or a device never makes it wait. Throws std::runtime_error naming
// `what` (for example "the index") when path is missing, cannot be read or is
// not a regular file.
identity regular_file(const std::string &path, const std::string &what);

// Every byte of the regular file at path. A FIFO, a device or a folder is
// refused ("<what> PATH is not a regular file") before anything opens it, and
// looked at again once opened (without waiting), so one put in its place
// meanwhile never makes it wait or read for ever. Throws std::runtime_error.
std::string read_bytes(const std::string &path, const std::string &what);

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
    pinned(pinned &&other) noexcept = default;
    pinned &operator=(pinned &&other) noexcept = default;
    ~pinned() = default;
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
    static constexpr bool keeps_name = platform::holding_keeps_name;
    // Whether path names this file now, as it was when held.
    bool named_by(const std::string &path) const;
    // Lets go of the file (Windows: so that a rebuild can replace it).
    void release() noexcept;
    bool held() const;

private:
    identity id_;
    std::string read_path_;
    bool by_descriptor_ = false;
    platform::file held_;
};

// Something to tell the person who runs the program, while it goes on (a
// build that waits for a reader, a flush that failed); may be empty.
using notes = std::function<void(const std::string &)>;

// Makes path a new regular file of this process's with these bytes, flushed
// to the disk: never an existing file, never through a link. Returns false,
// having done nothing, when the name is taken (a file, a link, a FIFO, a
// folder); a file it made and could not fill it removes again. Throws
// std::runtime_error for any other failure. The file is added to cleanup as
// soon as it exists.
class interrupt_cleanup;
bool write_new_file(const std::string &path, const std::string &bytes, interrupt_cleanup &cleanup);

// Renames from to the name `to` where no file of that name is (never
// replacing one, of any kind); false, having done nothing, when the name is
// taken. Throws std::runtime_error for any other failure.
bool rename_new(const std::string &from, const std::string &to);

// "DEVICE:INODE" (Windows: volume and file index) of the file at path itself
// (a link is not followed), or "" when nothing is there.
std::string file_identity(const std::string &path);

// The same for a file that belongs to the user this process runs as (its
// owner's uid, on Windows its owner's SID: the process's user or the owner
// it gives the files it makes); "" for anyone else's file.
std::string own_file_identity(const std::string &path);

// Waiting for another program to let go of something: wait() pauses a
// moment and says whether to try again, telling `note` once when two seconds
// have gone by; after `seconds` (0: at once; not a number counts as 0) it
// says no.
class patience {
public:
    patience(double seconds, notes note, std::string waiting_for);
    bool wait();
    double seconds() const { return seconds_; }

private:
    double seconds_;
    notes note_;
    std::string waiting_for_;
    std::int64_t started_ns_;
    int step_ms_ = 5;
    bool said_ = false;
};

// "3 s", "0.5 s": a wait as people read it.
std::string seconds_text(double seconds);

// Renames from over to, in one step; readers see the old file or the new one.
// On Windows a file that a reader holds open cannot be replaced: the rename
// is tried again until the reader lets go, for up to wait_seconds, and `note`
// told once if that takes more than two seconds.
void replace(const std::string &from, const std::string &to, const notes &note = {},
             double wait_seconds = build_wait_seconds);

// Flushes a folder's entries (a rename) to the disk; the system's error
// number, or 0.
int sync_folder(const std::string &folder) noexcept;

// The names in a folder ("" is the current one).
std::vector<std::string> names_in(const std::string &folder);

// Removes a file; whether it is gone (or was not there). On Windows a file
// that a reader holds open stays.
bool remove_file(const std::string &path) noexcept;

// Whether two names of files in one folder name the same file as the system
// takes names: Windows' names are the same in any case.
bool same_name(const std::string &a, const std::string &b);

// Holds an exclusive lock on NAME.lock (path) while it lives, so that two
// builds of one index never run at once. The file must be a regular file
// (not reached through a link, not a FIFO). It holds the record of the files
// this index's builds made: what the next build may remove.
//
// While another process holds the lock, it waits: `note` is told after two
// seconds ("waiting for another build of NAME to finish"), and after
// wait_seconds (0: at once) it throws std::runtime_error.
//
// Once it holds the lock, a new lock file takes the place of the one found
// (made beside it for this user alone, locked, and renamed over it), so that
// a descriptor or handle anyone opened on the old file earlier leads to a
// file no name stands for. The record found is obeyed only when nobody but
// the user's builds can have written it: the file belongs to the user
// (POSIX: its uid; Windows: its owner's SID), nobody else may write it
// (POSIX: no write bit for group or others; Windows does not look at its
// access list), has one name, can be written by this process, begins with
// the mark a build gives the lock file it makes (which names that very
// file), and on POSIX still has the modification time a build gives it after
// each write (the start of 1970, which only the file's owner can set, so a
// write by anyone else since shows); and a new lock file took its place. A
// lock file that fails the rule is used for locking at most: record() is
// empty, and `note` is told why ("NAME.lock belongs to another user: its
// records are ignored"; an empty one holds nothing to ignore). One that
// cannot be replaced (another user's in a sticky folder; on Windows one
// that something holds open) only locks: its record is not obeyed either,
// and write_record() writes nothing.
class exclusive_lock {
public:
    exclusive_lock(const std::string &path, const std::string &index_name, double wait_seconds,
                   const notes &note);
    ~exclusive_lock();
    exclusive_lock(const exclusive_lock &) = delete;
    exclusive_lock &operator=(const exclusive_lock &) = delete;

    // The record obeyed, one name a line (the mark not included).
    const std::vector<std::string> &record() const { return record_; }
    // Writes the record into the lock file this build made.
    void write_record(const std::vector<std::string> &names);
    // Whether the record found is obeyed.
    bool trusted() const { return obeyed_; }

private:
    std::string path_;
    std::vector<std::string> record_;
    bool obeyed_ = false;
    bool own_ = false;  // the lock file held is one this build made
    std::string mark_;  // its first line
    platform::file file_;
};

// Files that are removed when the process is told to stop (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl+C, Ctrl+Break and the console closing) before they
// are kept; the process then ends as the signal asks (Windows: exit status
// 0xC000013A). Several may live at once, on several threads: the handlers
// are the process's from the first to the last, and the host's own are
// given back then. Keeping them (keep()) runs a step with those signals held
// back on the calling thread, so a signal never removes a file that step
// made part of an index.
class interrupt_cleanup {
public:
    interrupt_cleanup();
    ~interrupt_cleanup();
    interrupt_cleanup(const interrupt_cleanup &) = delete;
    interrupt_cleanup &operator=(const interrupt_cleanup &) = delete;

    // Removes path if the process is told to stop from now on.
    void add(const std::string &path);
    // rename_new(from, to) with the signals held back, to taking from's place
    // here when it succeeds: a stop removes one or the other, never neither.
    bool rename_new(const std::string &from, const std::string &to);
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
    void add_held(const std::string &path);

    // The slots of the process's list of files to remove that are this
    // object's, and (POSIX) the calling thread's signal mask while held.
    static constexpr int most_slots = 8;
    int slots_[most_slots] = {};
    int slot_count_ = 0;
    int held_depth_ = 0;  // holds on this thread: the outermost keeps the mask
    platform::held_stops held_;
};

// A file written beside path, piece by piece, that takes path's place in one
// step when whole (commit()): a reader of path sees the old file or the new
// one, never a part. Until then a stop (see interrupt_cleanup), a failure or
// the object's end removes it and leaves path as it was. Never through a
// link, never an existing file; a path that names a FIFO, a device or a
// folder is refused.
class atomic_file {
public:
    explicit atomic_file(const std::string &path);
    ~atomic_file();
    atomic_file(const atomic_file &) = delete;
    atomic_file &operator=(const atomic_file &) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    std::string path_;
    std::string temporary_;  // "" once committed or given up
    interrupt_cleanup cleanup_;
    platform::file file_;
};

}  // namespace zarv::station::core::files
