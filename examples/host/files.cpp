/*
 * Wraps the file-system calls a build needs, with one branch for Windows and one for POSIX. It
 * checks a regular file and reads its identity, writes bytes and forces them to disk, replaces a
 * file by rename, syncs a folder, lists names, and holds an exclusive lock for an object's
 * lifetime. interrupt_cleanup keeps up to four paths in static arrays. On POSIX, a handler for
 * SIGINT, SIGTERM and SIGHUP unlinks them and then ends the process with that signal. Changes to
 * the list happen with those signals blocked, so the handler never sees a half-written entry; on
 * Windows only the list is kept.
 */
#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace files {

// Builds a message of the form "cannot WHAT PATH: " followed by the system's text for the error
// number.
std::runtime_error error(const std::string &what, const std::string &path, int system_error) {
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(system_error));
}

namespace {

std::runtime_error not_regular(const std::string &path, const std::string &what) {
    return std::runtime_error(what + " " + path + " is not a regular file");
}

}  // namespace

#if defined(_WIN32)

// A failed lookup maps to ENOENT for a missing file or path and to EACCES for any other error, so
// the message uses the C library's text.
identity regular_file(const std::string &path, const std::string &what) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        throw error("open " + what, path,
                    code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        throw not_regular(path, what);
    }
    identity id;
    // The 64-bit size is joined from its two 32-bit halves.
    id.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    id.modified_ns =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    return id;
}

// A missing path gives false, as does a directory or a device.
bool is_regular_file(const std::string &path) noexcept {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

void write_durably(const std::string &path, const std::string &bytes) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw error("write", path, errno);
    }
    // done chains write, flush and commit; the failing step's errno is captured before fclose can
    // change it, with EIO used when errno is 0.
    bool done = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                std::fflush(out) == 0 && _commit(_fileno(out)) == 0;
    const int failure = done ? 0 : (errno != 0 ? errno : EIO);
    // fclose runs even after a failure, so the FILE is always closed.
    done = std::fclose(out) == 0 && done;
    if (!done) {
        throw error("write", path, failure != 0 ? failure : EIO);
    }
}

// MOVEFILE_REPLACE_EXISTING lets the rename overwrite `to`; any failure is reported as EACCES.
void replace(const std::string &from, const std::string &to) {
    if (!MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw error("rename " + from + " to", to, EACCES);
    }
}

// Nothing to do on Windows.
void sync_folder(const std::string &) noexcept {}

exclusive_lock::exclusive_lock(const std::string &path) {
    // Opened without sharing: a second build's open fails until the first
    // closes it.
    for (;;) {
        // OPEN_ALWAYS creates the lock file when absent; only a sharing violation is retried,
        // every 50 ms, and any other error throws.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            return;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            throw error("lock", path, EACCES);
        }
        Sleep(50);
    }
}

// Closing the handle ends the exclusive open, so the next build can open the file.
exclusive_lock::~exclusive_lock() { CloseHandle(static_cast<HANDLE>(handle_)); }

#else

namespace {

// Retries an open that a signal interrupted (EINTR).
int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

// stat follows symbolic links; access then checks that the file is readable.
identity regular_file(const std::string &path, const std::string &what) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        throw error("open " + what, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw not_regular(path, what);
    }
    if (::access(path.c_str(), R_OK) != 0) {
        throw error("open " + what, path, errno);
    }
    identity id;
    id.device = static_cast<std::uint64_t>(status.st_dev);
    id.inode = static_cast<std::uint64_t>(status.st_ino);
    id.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds in one count: 2 s and 5 ns give 2000000005.
    id.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return id;
}

bool is_regular_file(const std::string &path) noexcept {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void write_durably(const std::string &path, const std::string &bytes) {
    // O_TRUNC replaces any old content; the mode is 0666 less the umask.
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw error("write", path, errno);
    }
    int failure = 0;
    // A short write continues from `done`, and EINTR retries; any other error stops the loop.
    for (std::size_t done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            failure = errno;
        }
    }
    // fsync runs only after every byte was written, so an earlier error is the one reported.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    // close runs even after a failure; an EINTR from close is not counted as a failure.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) {
        failure = errno;
    }
    if (failure != 0) {
        throw error("write", path, failure);
    }
}

// On POSIX, rename replaces an existing `to` in one step.
void replace(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw error("rename " + from + " to", to, errno);
    }
}

// Syncs the directory so a rename made in it is recorded on disk; errors are ignored, and an empty
// folder means the current directory.
void sync_folder(const std::string &folder) noexcept {
    const int fd =
        open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

exclusive_lock::exclusive_lock(const std::string &path) {
    // O_NOFOLLOW refuses a symbolic link at path.
    fd_ = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        throw error("write", path, errno);  // the first file a build writes
    }
    int result;
    // flock with LOCK_EX waits until any other holder releases it; an interrupted wait is retried.
    do {
        result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    // The descriptor is closed before throwing, because the destructor does not run when the
    // constructor throws.
    if (result != 0) {
        const int failure = errno;
        ::close(fd_);
        throw error("lock", path, failure);
    }
}

// Closing the descriptor releases the flock.
exclusive_lock::~exclusive_lock() { ::close(fd_); }

#endif

// Failing to open the folder gives an empty list; an empty folder name means the current
// directory.
std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder.empty() ? "." : folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Errors are ignored: a missing file is no failure.
void remove_quietly(const std::string &path) noexcept { std::remove(path.c_str()); }

// The paths an interrupted build removes. The signal handler reads them, so
// they are plain arrays filled before the count that makes them visible.
namespace {

// The list is fixed-size arrays, not strings, because the signal handler cannot allocate.
constexpr int max_pending = 4;
char pending_paths[max_pending][4096];
// volatile sig_atomic_t, so the handler reads a whole value written outside it.
volatile sig_atomic_t pending_count = 0;

#if !defined(_WIN32)
// previous_actions[i] holds the action that was in place for stop_signals[i].
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
sigset_t held_mask;

// The three signals are blocked while this handler runs, so the re-raised signal is delivered once
// it returns and ends the process.
void remove_and_stop(int signal_number) {
    for (int i = 0; i < pending_count; ++i) {
        ::unlink(pending_paths[i]);
    }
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
#endif

}  // namespace

interrupt_cleanup::interrupt_cleanup() {
    pending_count = 0;
#if !defined(_WIN32)
    struct sigaction action = {};
    action.sa_handler = remove_and_stop;
    // All three stop signals are blocked while the handler runs, so a second signal cannot
    // interrupt the unlinking.
    action.sa_mask = stop_set();
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &action, &previous_actions[i]);
        // A signal the caller ignores stays ignored (nohup).
        if (previous_actions[i].sa_handler == SIG_IGN) {
            sigaction(stop_signals[i], &previous_actions[i], nullptr);
        }
    }
#endif
}

// Signals stay blocked from the removals until the old handlers are back, so the handler cannot
// run on a list being emptied.
interrupt_cleanup::~interrupt_cleanup() {
    hold_signals();
    for (int i = 0; i < pending_count; ++i) {
        remove_quietly(pending_paths[i]);
    }
    pending_count = 0;
#if !defined(_WIN32)
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    }
#endif
    release_signals();
}

// The size check comes before blocking signals, so a throw never leaves them blocked.
void interrupt_cleanup::add(const std::string &path) {
    if (pending_count == max_pending || path.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too many or too long temporary names: " + path);
    }
    hold_signals();
    // The path and its terminator are copied before the count grows, so the count never covers an
    // unfilled slot.
    std::memcpy(pending_paths[pending_count], path.c_str(), path.size() + 1);
    pending_count = pending_count + 1;
    release_signals();
}

// Forgotten paths are neither unlinked by the handler nor removed by the destructor.
void interrupt_cleanup::forget_all() { pending_count = 0; }

// The previous mask is saved in held_mask for release_signals, so holds must pair with releases
// and must not nest.
void interrupt_cleanup::hold_signals() {
#if !defined(_WIN32)
    const sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, &held_mask);
#endif
}

// Restores the mask saved by hold_signals.
void interrupt_cleanup::release_signals() {
#if !defined(_WIN32)
    sigprocmask(SIG_SETMASK, &held_mask, nullptr);
#endif
}

}  // namespace files
