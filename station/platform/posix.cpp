// The station's platform layer on POSIX systems (Linux first: /proc, O_PATH
// and flock are used where they are there).
#include "posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "platform.h"

namespace zarv::station::platform {

// Calls open() again as long as a signal cuts it short (EINTR); any other failure returns -1 with
// errno left as open() set it. `mode` matters only when `flags` makes a file (O_CREAT), so the
// other callers leave it 0.
int open_retrying(const char *path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

int descriptor(const file &f) { return static_cast<int>(f.raw()); }

}  // namespace

std::string error_text(int code) { return std::strerror(code); }

// A borrowed descriptor (standard input) is only forgotten, never closed. raw_ becomes none in
// every case, so a second close(), the destructor after a move, or an assignment does nothing
// more.
void file::close() noexcept {
    if (raw_ != none && !borrowed_) {
        ::close(static_cast<int>(raw_));
    }
    raw_ = none;
}

namespace {

// Folds a stat result into an identity. The last modification becomes nanoseconds in one number:
// tv_sec 2 and tv_nsec 5 give 2000000005, so two writes within one second still compare unequal.
identity identity_of(const struct stat &status) {
    identity id;
    id.device = static_cast<std::uint64_t>(status.st_dev);
    id.inode = static_cast<std::uint64_t>(status.st_ino);
    id.size = static_cast<std::uint64_t>(status.st_size);
    id.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return id;
}

}  // namespace

int look_at(const std::string &path, look &found) noexcept {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return errno;
    }
    found.regular = S_ISREG(status.st_mode);
    found.id = identity_of(status);
    return 0;
}

int may_read(const std::string &path) noexcept {
    return ::access(path.c_str(), R_OK) == 0 ? 0 : errno;
}

bool is_regular_file(const std::string &path) noexcept {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool anything_at(const std::string &path) noexcept {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool identity_at(const std::string &path, bool own_only, identity &id) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || (own_only && status.st_uid != ::geteuid())) {
        return false;
    }
    id = identity_of(status);
    return true;
}

// A stat that fails here refuses nothing: the open below then fails and its errno is what is
// returned. O_NONBLOCK keeps the open from waiting for a FIFO's writer, and the fstat after it
// catches a FIFO or a device put at the name between the stat and the open. `reading` turns true
// only once the file is open and regular, so a caller can tell an open's errno from a read's.
// Bytes are appended to what `bytes` already holds; `in` closes the descriptor on every return.
int read_whole_file(const std::string &path, std::string &bytes, bool &reading) {
    reading = false;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return not_a_regular_file;
    }
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    const file in(fd);
    if (::fstat(descriptor(in), &status) != 0 || !S_ISREG(status.st_mode)) {
        return not_a_regular_file;
    }
    reading = true;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor(in), chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

int hold(const std::string &path, file &held, identity &id) {
    // O_PATH opens nothing for reading: a FIFO or a device never makes it
    // wait, and the descriptor keeps the file and its inode number.
    const int fd = open_retrying(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // held takes the descriptor before the checks below, so on their error returns it is still
    // held. It closes when held ends or is given another.
    held = file(fd);
    struct stat status;
    if (::fstat(descriptor(held), &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return not_a_regular_file;
    }
    id = identity_of(status);
    // Looked at here, so that the library never meets a file it cannot open.
    return may_read(path);
}

// The open only checks that the /proc path opens; its descriptor is closed at once and the path
// itself is handed on. With O_NONBLOCK, a lease makes the open fail with EWOULDBLOCK rather than
// wait, and that case still counts as a path that opens.
bool held_file_path(const file &held, std::string &path) {
    const std::string through = "/proc/self/fd/" + std::to_string(descriptor(held));
    const int fd = open_retrying(through.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A lease another process holds makes the open wait; the library waits
    // as an ordinary open would.
    if (fd < 0 && errno != EWOULDBLOCK) {
        return false;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    path = through;
    return true;
}

void release_hold(file &) noexcept {}

// stat follows links and every field of identity is compared: device, inode, size and modification
// time must all match.
bool names_file(const std::string &path, const identity &id) noexcept {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && identity_of(status) == id;
}

// With O_CREAT and O_EXCL the open fails with EEXIST for anything already at the name, a link
// included, and that becomes name_taken.
int create_new(const std::string &path, file &made) {
    const int fd =
        open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST ? name_taken : errno;
    }
    made = file(fd);
    return 0;
}

// A short write is carried on from where it stopped, and a write cut short by a signal is tried
// again.
int write_all(const file &to, const char *bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(descriptor(to), bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int flush_to_disk(const file &f) { return ::fsync(descriptor(f)) == 0 ? 0 : errno; }

// An error from link() other than EEXIST, such as a file system that has no links, moves on to
// renameat2, and renameat2's errno is then what is returned.
int rename_new(const std::string &from, const std::string &to) {
    // A second name, then the first one gone: link() never replaces a file.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return name_taken;
    }
    // A file system without links (FAT): a rename that replaces nothing.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    return errno == EEXIST ? name_taken : errno;
}

// On POSIX, rename() replaces `to` in one step when it exists.
int replace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An empty folder stands for the current one ("."). O_DIRECTORY makes the open fail with ENOTDIR
// when the path is not a folder. `opened` closes the descriptor after the fsync has run.
int sync_folder(const std::string &folder) noexcept {
    const int fd =
        open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const file opened(fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

// A name that is already missing (ENOENT) counts as removed.
bool remove(const std::string &path) noexcept {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// POSIX names are compared byte for byte, so case matters.
bool same_name(const std::string &a, const std::string &b) { return a == b; }

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
// previous_actions is indexed like stop_signals, and catch_stops() fills it each time it is
// called.
struct sigaction previous_actions[3];
volatile stop_cleanup on_stop = nullptr;

// While this handler runs, its own signal is blocked, so the raise() only leaves the signal
// pending. It is delivered with SIG_DFL once the handler returns and the mask is restored, and
// that ends the process with the signal's own status.
void remove_and_stop(int signal_number) {
    on_stop();
    // End as the signal asks: with its default action, which ends the process.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stop_signals) {
        sigaddset(&set, s);
    }
    return set;
}

// hold_stops() writes the thread's old sigset_t into held_stops::mask, so it must fit the 256
// bytes.
static_assert(sizeof(sigset_t) <= sizeof(held_stops::mask), "a signal mask fits its room");

}  // namespace

// sa_mask blocks all three stop signals while the handler runs, so a second stop waits instead of
// starting the cleanup again on top of the first.
void catch_stops(stop_cleanup cleanup) noexcept {
    on_stop = cleanup;
    struct sigaction action = {};
    action.sa_handler = remove_and_stop;
    action.sa_mask = stop_set();
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &action, &previous_actions[i]);
        // A signal the caller ignores stays ignored (nohup).
        if (previous_actions[i].sa_handler == SIG_IGN) {
            sigaction(stop_signals[i], &previous_actions[i], nullptr);
        }
    }
}

void let_stops_be() noexcept {
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    }
}

// A stop that arrives while it is held stays pending. release_stops() puts back the exact mask
// saved here, so the pending stop runs the cleanup then. Nested holds must be released in reverse
// order.
void hold_stops(held_stops &saved) noexcept {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t *>(saved.mask));
}

void release_stops(const held_stops &saved) noexcept {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(saved.mask), nullptr);
}

void remove_at_stop(const char *path) noexcept { ::unlink(path); }

namespace {

// Only note_stop() writes it; a later stop overwrites the number of an earlier one.
volatile sig_atomic_t stop_noted = 0;
// Kept apart from previous_actions, so that watching stops does not overwrite what catch_stops()
// saved for let_stops_be().
struct sigaction watched_previous[3];

void note_stop(int signal_number) { stop_noted = signal_number; }

}  // namespace

void watch_stops() noexcept {
    stop_noted = 0;
    struct sigaction action = {};
    action.sa_handler = note_stop;
    // No SA_RESTART: a wait is cut short, so the stop is seen at once.
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &action, &watched_previous[i]);
        if (watched_previous[i].sa_handler == SIG_IGN) {
            sigaction(stop_signals[i], &watched_previous[i], nullptr);
        }
    }
}

void unwatch_stops() noexcept {
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &watched_previous[i], nullptr);
    }
}

int stop_asked() noexcept { return stop_noted; }

static_assert(sizeof(std::mutex) <= 64 && alignof(std::mutex) <= 16, "a mutex fits its room");

// A std::mutex is built in room_ with placement new; the destructor must end it explicitly, as
// below.
mutex::mutex() noexcept { new (room_) std::mutex(); }

mutex::~mutex() { reinterpret_cast<std::mutex *>(room_)->~mutex(); }

void mutex::acquire() noexcept { reinterpret_cast<std::mutex *>(room_)->lock(); }

void mutex::release() noexcept { reinterpret_cast<std::mutex *>(room_)->unlock(); }

// For ms = 1500 this gives {1, 500000000}. nanosleep writes the time still left back into `left`,
// so after a signal only the rest is slept.
void pause_ms(int ms) noexcept {
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Borrowed, so close() never closes descriptor 0.
file standard_input() noexcept { return file(STDIN_FILENO, true); }

// O_NOCTTY keeps a terminal from becoming this process's controlling terminal. O_NONBLOCK keeps
// the open of a FIFO without a writer from waiting, and it is cleared again below.
int open_to_read(const std::string &path, file &opened) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    // Read as any file is read, waiting for the disk, once it is open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened = file(fd);
    return 0;
}

std::int64_t read_some(const file &from, char *into, std::size_t room, int &error) {
    for (;;) {
        const ssize_t got = ::read(descriptor(from), into, room);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

// With a 32-bit off_t the largest offset is 2147483647, so 2147483648 returns EOVERFLOW instead of
// wrapping when cast.
int seek_to(const file &in, std::uint64_t offset) noexcept {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return EOVERFLOW;
    }
    return ::lseek(descriptor(in), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

// A poll with a 0 timeout only looks and never waits. POLLHUP is reported even though it is not
// asked for, so a pipe whose writer is done counts as ready. A failing poll also returns false.
bool read_would_wait(const file &from) noexcept {
    pollfd ready{};
    ready.fd = descriptor(from);
    ready.events = POLLIN;
    int found;
    do {
        found = ::poll(&ready, 1, 0);
    } while (found < 0 && errno == EINTR);
    return found == 0;
}

// The time left is worked out again from the start on each pass, so poll calls cut short by
// signals never add up to more than `milliseconds`. For a start at 10.900 s and now 11.100 s: 1 s
// * 1000 + (100000000 - 900000000) / 1000000 = 200 ms spent. A poll error other than EINTR returns
// true as well.
bool wait_to_read(const file &from, int milliseconds) noexcept {
    pollfd ready{};
    ready.fd = descriptor(from);
    ready.events = POLLIN;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long spent =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        const int left = spent >= milliseconds ? 0 : static_cast<int>(milliseconds - spent);
        const int found = ::poll(&ready, 1, left);
        if (found >= 0 || errno != EINTR) {
            return found != 0;
        }
    }
}

bool write_standard_output(std::string_view bytes, int &error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A regular file or /dev/null is neither a FIFO, a socket nor a terminal, so for them this is
// false.
bool standard_output_is_live() noexcept {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(STDOUT_FILENO));
}

// A name without '/' is searched for by the loader, so only one name's limit applies to it.
// PATH_MAX counts the terminating NUL, hence the - 1.
name_limit library_name_limit(const std::string &path) {
    if (path.find('/') == std::string::npos) {
        return {NAME_MAX, "a file name (NAME_MAX)"};
    }
    return {PATH_MAX - 1, "a path (PATH_MAX)"};
}

// RTLD_NOW resolves every symbol at load time, so a missing one fails here with dlerror's reason
// instead of at its first call. RTLD_LOCAL keeps the library's symbols from serving libraries
// loaded after it.
void *load_library(const std::string &path, std::string &reason) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reason = dlerror();
    }
    return handle;
}

void free_library(void *library) noexcept { dlclose(library); }

void *library_export(void *library, const char *name) noexcept { return dlsym(library, name); }

// readlink adds no terminating NUL. A length that fills the whole buffer may be cut short, so it
// is treated as failure. A program at "/x" gives "", because the slash is at index 0.
std::string program_folder() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    const std::string full(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string module_folder() {
    Dl_info info{};
    // dladdr is given the address of a function of this module, so it reports the file that holds
    // this code rather than the program's.
    if (dladdr(reinterpret_cast<void *>(&module_folder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // The path the library was loaded by, links not followed: where the
    // loader found it is where its neighbours are (a lib/ folder of links in
    // a build tree, as in an installed one). A name without a folder is the
    // program itself (the station linked into it).
    const std::string full = info.dli_fname;
    if (full.find('/') == std::string::npos) {
        return program_folder();
    }
    // The folder itself without "..", links in its path followed (the
    // file's own link is not).
    const std::string folder = full.substr(0, full.rfind('/'));
    // "/a/lib/../lib/libz.so" gives the folder "/a/lib/..", which resolves to "/a/lib". A library
    // at the root gives an empty folder, which is looked up as "/". If realpath fails, the
    // unresolved folder is returned.
    std::vector<char> resolved(PATH_MAX + 1);
    return realpath(folder.empty() ? "/" : folder.c_str(), resolved.data()) != nullptr
               ? std::string(resolved.data())
               : folder;
}

namespace {

// An unset variable and an empty one both give "".
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// XDG_DATA_HOME="/d" gives "/d/zarv"; "rel" is skipped, and the result falls back to HOME.
std::string user_data_folder() {
    const std::string own = environment("ZARV_DATA_DIR");
    if (!own.empty()) {
        return own;
    }
    // The XDG base directory rules: a relative $XDG_DATA_HOME is ignored.
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') {
        return xdg + "/zarv";
    }
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.local/share/zarv";
}

// "/a/b/c" with only /a there: the stat fails, the call recurses to "/a/b" and then "/a", which
// exists; then /a/b and /a/b/c are made in that order. A slash at index 0 stops the recursion at
// the root. Anything there that is not a folder gives ENOTDIR.
int make_folders(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const int parent = make_folders(path.substr(0, slash));
        if (parent != 0) {
            return parent;
        }
    }
    // Another process may make it meanwhile: that is as good.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// gmtime_r writes only into `parts`, so threads never share a result; if it fails, `parts` stays
// zeroed.
std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return parts;
}

}  // namespace zarv::station::platform
