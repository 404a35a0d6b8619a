// The station's platform layer: everything it asks of the system that POSIX
// and Windows answer differently. posix.cpp and win32.cpp each implement all
// of it; the build compiles one of them. The rest of the station holds no
// platform test and no system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zarv::station::platform {

// ---------------------------------------------------------------------------
// What the system is, known when the station is built

#if defined(_WIN32)
constexpr char folder_separator = '\\';
constexpr const char *dll_file_name = "zarv_dll.dll";
// A file held open cannot be replaced or removed: holding it keeps its name
// standing for it.
constexpr bool holding_keeps_name = true;
#else
constexpr char folder_separator = '/';
constexpr const char *dll_file_name = "libzarv_dll.so.1";
constexpr bool holding_keeps_name = false;
#endif

// ---------------------------------------------------------------------------
// Failures

// The system's text for one of its error numbers: errno's, as strerror has
// it; Windows: GetLastError's, the system's message with "(error N)" after
// it.
std::string error_text(int code);

// ---------------------------------------------------------------------------
// Open files

// A file the system has open for this process: a descriptor on POSIX, a
// handle on Windows, kept as a number. It closes what it holds when it ends
// or is given another, unless it only borrows it (standard input).
class file {
public:
    // No file: -1, which is also Windows' INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t none = -1;

    file() noexcept = default;
    explicit file(std::intptr_t raw, bool borrowed = false) noexcept
        : raw_(raw), borrowed_(borrowed) {}
    ~file() { close(); }
    file(file &&other) noexcept : raw_(other.raw_), borrowed_(other.borrowed_) {
        other.raw_ = none;
    }
    file &operator=(file &&other) noexcept {
        if (this != &other) {
            close();
            raw_ = other.raw_;
            borrowed_ = other.borrowed_;
            other.raw_ = none;
        }
        return *this;
    }
    file(const file &) = delete;
    file &operator=(const file &) = delete;

    bool is_open() const noexcept { return raw_ != none; }
    std::intptr_t raw() const noexcept { return raw_; }
    // Closes it (a borrowed one is only let go of); is_open() is false then.
    void close() noexcept;

private:
    std::intptr_t raw_ = none;
    bool borrowed_ = false;
};

// ---------------------------------------------------------------------------
// Files: looks that never wait, held files, new files, renames, removal

// Outcomes that some calls report beside the system's error numbers:
// negative, so that they never meet one.
constexpr int not_a_regular_file = -1;  // a FIFO, a device, a folder
constexpr int name_taken = -2;          // something of that name is there
constexpr int in_use = -3;              // Windows: a program holds it open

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

// What a look at a path (links followed) finds, without opening anything.
struct look {
    bool regular = false;
    identity id;  // Windows: its size and last write, no volume or index
};

// Looks at what path names without opening it, so that a FIFO or a device
// never makes it wait: 0, or errno's number for why it cannot (Windows:
// ENOENT or EACCES).
int look_at(const std::string &path, look &found) noexcept;

// 0 when this process may read the file at path, or errno's number for why
// not (Windows: 0, its open will tell).
int may_read(const std::string &path) noexcept;

// Whether path is a regular file; never waits.
bool is_regular_file(const std::string &path) noexcept;

// Whether anything is at path (a link that leads nowhere counts); never
// waits.
bool anything_at(const std::string &path) noexcept;

// The identity of what is at path itself (a link is not followed): its
// device and inode, Windows its volume and file index. False when nothing
// is there, or, with own_only, when it belongs to another user (POSIX: its
// owner's uid is not this process's; Windows: its owner is neither the
// process's user nor the owner the process gives the files it makes).
bool identity_at(const std::string &path, bool own_only, identity &id);

// Every byte of the regular file at path: a FIFO, a device or a folder is
// refused before anything opens it, and looked for again once it is open
// (without waiting). 0, not_a_regular_file, or errno's number for why it
// could not be opened or, with `reading` true, read.
int read_whole_file(const std::string &path, std::string &bytes, bool &reading);

// Holds the regular file at path, so that it stays the file it is whatever
// happens to its name: on POSIX an O_PATH descriptor, which opens nothing
// for reading (a FIFO or a device never makes it wait) and keeps the inode;
// on Windows a handle that shares reading and writing but not deletion.
// `id` is the file's. 0, not_a_regular_file, in_use (Windows: another
// program is replacing it), or errno's number (Windows: ENOENT or EACCES).
int hold(const std::string &path, file &held, identity &id);

// A path that opens the held file itself whatever has happened to its name
// (/proc/self/fd/N); false where the system has none (Windows) or it cannot
// be opened.
bool held_file_path(const file &held, std::string &path);

// Lets go of a held file where holding it keeps others from replacing it
// (Windows: closes it); POSIX keeps the descriptor, which keeps the inode
// number from coming round and keeps nobody from anything.
void release_hold(file &held) noexcept;

// Whether path names the file of this identity now, as far as a look that
// opens nothing can tell (Windows: by its size and last write).
bool names_file(const std::string &path, const identity &id) noexcept;

// Makes path a new file of this process's, open for writing: never an
// existing file, never through a link (POSIX: O_EXCL and O_NOFOLLOW, mode
// 0666 less the umask; Windows: CREATE_NEW, sharing only deletion, so that a
// Ctrl+C can remove it while it is written). 0, name_taken, or errno's
// number (Windows: EACCES).
int create_new(const std::string &path, file &made);

// Writes every byte at the file's position: 0, or errno's number (Windows:
// EIO).
int write_all(const file &to, const char *bytes, std::size_t size);

// Has the system put the file's bytes on the disk: 0, or errno's number
// (Windows: EIO).
int flush_to_disk(const file &f);

// Renames from to the name `to` where nothing of that name is (never
// replacing anything): 0, name_taken, or errno's number (Windows: EACCES).
int rename_new(const std::string &from, const std::string &to);

// Renames from over to in one step: readers see the old file or the new
// one. 0, in_use (Windows: a program holds `to` open, which keeps it from
// being replaced: worth another try), or errno's number (Windows: EACCES).
int replace(const std::string &from, const std::string &to);

// Flushes a folder's entries (a rename) to the disk: 0, or errno's number.
// Windows: 0; its renames write through.
int sync_folder(const std::string &folder) noexcept;

// Removes a file; whether it is gone (or was not there). On Windows a file
// that a reader holds open stays.
bool remove(const std::string &path) noexcept;

// Whether two names of files in one folder name the same file as the system
// takes names: Windows' are the same in any case.
bool same_name(const std::string &a, const std::string &b);

// ---------------------------------------------------------------------------
// Stops: files removed when the process is told to stop

// Runs on a stop (SIGINT, SIGTERM, SIGHUP; Windows Ctrl+C, Ctrl+Break, the
// console closing), in a signal handler on POSIX: it may only call
// remove_at_stop() and read plain memory.
using stop_cleanup = void (*)();

// Puts the handlers in place, keeping the host's to give back (a signal the
// host ignores stays ignored: nohup). After `cleanup` the process ends as
// the signal asks (Windows: exit status 0xC000013A).
void catch_stops(stop_cleanup cleanup) noexcept;

// Gives the host's handlers back.
void let_stops_be() noexcept;

// What the calling thread's stops were before hold_stops().
struct held_stops {
    alignas(8) unsigned char mask[256] = {};
};

// Holds stops back on the calling thread (Windows: in the whole process, the
// stop waiting for the last release) until release_stops(saved).
void hold_stops(held_stops &saved) noexcept;
void release_stops(const held_stops &saved) noexcept;

// Removes the file at path from a stop's cleanup.
void remove_at_stop(const char *path) noexcept;

// Stops that a long call ends by itself (a cluster session, which says bye
// to its node first): from watch_stops() until unwatch_stops(), a stop
// (SIGINT, SIGTERM, SIGHUP; Windows Ctrl+C, Ctrl+Break, the console
// closing) ends nothing, it is only noted for stop_asked(). A signal the
// host ignores stays ignored; the host's handlers come back at the end.
void watch_stops() noexcept;
void unwatch_stops() noexcept;
// 0, or the number of the stop noted since watch_stops(): SIGINT's (2)
// for Ctrl+C and Ctrl+Break, SIGTERM's (15) for the console closing, on
// Windows too.
int stop_asked() noexcept;

// ---------------------------------------------------------------------------
// Threads

// A lock of the system's: MinGW-w64's win32 thread model has no std::mutex,
// so Windows' is a slim reader/writer lock and POSIX's a std::mutex, made in
// room kept here.
class mutex {
public:
    mutex() noexcept;
    ~mutex();
    mutex(const mutex &) = delete;
    mutex &operator=(const mutex &) = delete;
    void acquire() noexcept;
    void release() noexcept;

private:
    alignas(16) unsigned char room_[64] = {};
};

// Pauses the calling thread for ms milliseconds.
void pause_ms(int ms) noexcept;

// ---------------------------------------------------------------------------
// Standard input and output, and reading as it comes

// Standard input, borrowed: never closed.
file standard_input() noexcept;

// Opens the file at path to be read from start to end, waiting for the disk
// as any file's reads do (POSIX: the open itself never waits for a FIFO's
// writer). 0, or the system's error number.
int open_to_read(const std::string &path, file &opened);

// Reads up to `room` bytes: how many (0 at the end; Windows: a pipe whose
// writer is done), or -1 with the system's error number in `error`.
std::int64_t read_some(const file &from, char *into, std::size_t room, int &error);

// Moves the next read of a file opened by open_to_read to byte `offset`. 0,
// or the system's error number (POSIX: EOVERFLOW for a byte a 32-bit off_t
// cannot name).
int seek_to(const file &in, std::uint64_t offset) noexcept;

// Whether a read of the file would wait now: a pipe or a terminal (Windows:
// a console) with nothing in it yet. A file on a disk never waits.
bool read_would_wait(const file &from) noexcept;
// Waits up to `milliseconds` for a read of the file not to wait: true as
// soon as one would not (something came, or the writer is done), false when
// the time passed with nothing.
bool wait_to_read(const file &from, int milliseconds) noexcept;

// Writes every byte to standard output, as they are (no C stdio buffer, no
// text mode); false, with the system's error number in `error`, when it
// cannot.
bool write_standard_output(std::string_view bytes, int &error);

// Whether whoever reads standard output reads it as it comes: a pipe, a
// terminal, a socket (Windows: a pipe, a console).
bool standard_output_is_live() noexcept;

// ---------------------------------------------------------------------------
// Loading a library

// The most bytes of a name that the system's loader is given, and what that
// limit is in a message: a bare file name's ("a file name (NAME_MAX)"), or a
// path's.
struct name_limit {
    std::size_t most;
    const char *what;
};
name_limit library_name_limit(const std::string &path);

// Loads the library at path (a bare name is searched for): its handle, or
// nullptr with the system's reason in `reason`. Windows never looks in the
// current folder: a bare name is looked for beside the program and in the
// system folder, a path is loaded as the full path it stands for.
void *load_library(const std::string &path, std::string &reason);

void free_library(void *library) noexcept;

// The address of the library's export `name`, or nullptr.
void *library_export(void *library, const char *name) noexcept;

// ---------------------------------------------------------------------------
// Folders

// The folder of the running program, or "" when the system cannot say.
std::string program_folder();

// The folder of the module this code is part of: the zarv_station library,
// or the program where it is linked into one; "" when the system cannot say.
std::string module_folder();

// The user's own data folder, where an updated country index is installed:
// $ZARV_DATA_DIR when set and not empty, else $XDG_DATA_HOME/zarv, else
// $HOME/.local/share/zarv (Windows: %LOCALAPPDATA%\zarv); "" when the
// environment names none. It need not exist.
std::string user_data_folder();

// Makes the folder at path and any parent of it that is missing (POSIX: mode
// 0777 less the umask). 0 when it is there, or errno's number (Windows:
// EACCES).
int make_folders(const std::string &path);

// ---------------------------------------------------------------------------
// Time

// The calendar time of `when` in UTC; thread-safe.
std::tm utc(std::time_t when) noexcept;

}  // namespace zarv::station::platform
