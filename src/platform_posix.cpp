// The platform layer on POSIX systems: open, pread, close and a line on
// standard error that never waits, never stops the host and never raises a
// signal.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform.h"

namespace zarv::platform {

read_only_file::~read_only_file() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

int open_retrying(const char *path, int flags) noexcept {
    int fd;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The path of a descriptor's open file in /proc, which opens that very file
// again whatever has happened to its name since.
void descriptor_path(int fd, char (&path)[32]) noexcept {
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

#if defined(O_PATH)
// A non-blocking open fails at once with EWOULDBLOCK when another process
// holds a lease on the file, although an ordinary open would succeed as soon
// as the holder lets it go. Such a file is opened again the ordinary way,
// which waits for the lease to be broken (the kernel bounds that wait by its
// lease-break time), but only once it is known to be a regular file: a FIFO
// must never make a call hang. The name is pinned with O_PATH first, so the
// file checked is the file opened.
int open_leased(const char *path) noexcept {
    const int pinned = open_retrying(path, O_PATH | O_CLOEXEC);
    if (pinned < 0) {
        return -1;
    }
    struct stat status;
    int fd = -1;
    int error = EWOULDBLOCK;
    if (::fstat(pinned, &status) == 0 && S_ISREG(status.st_mode)) {
        char again[32];
        descriptor_path(pinned, again);
        fd = open_retrying(again, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        // Without /proc there is no safe second open: the lease stays the reason.
        error = fd < 0 && errno != ENOENT ? errno : EWOULDBLOCK;
    }
    ::close(pinned);
    errno = error;
    return fd;
}
#endif

}  // namespace

bool read_only_file::open(const char *path) noexcept {
    if (path == nullptr) {
        error_ = EFAULT;
        return false;
    }
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging; the
    // first read then fails on it, as on a directory or a terminal, and the
    // caller counts that as "cannot be opened". It has no effect on the
    // reads of a regular file.
    fd_ = open_retrying(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#if defined(O_PATH)
    if (fd_ < 0 && errno == EWOULDBLOCK) {
        fd_ = open_leased(path);
    }
#endif
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

std::int64_t read_only_file::read_at(std::int64_t offset, void *buffer,
                                     std::size_t count) noexcept {
    ssize_t n;
    do {
        n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        error_ = errno;
        return -1;
    }
    return n;
}

namespace {

// strerror_r comes in two shapes (GNU and XSI); both are thread-safe.
[[maybe_unused]] const char *reason_text(int result, const char *buffer) noexcept {
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char *reason_text(const char *result, const char *) noexcept {
    return result;
}

// The message is one line, "Error: <text>: "<name>": <reason>", written with
// one write() so that lines from several threads do not interleave. It fits
// in PIPE_BUF, so a pipe takes it whole or not at all.
class message_line {
public:
    static constexpr std::size_t room = 1024;
    static_assert(room <= PIPE_BUF, "the line must fit one atomic pipe write");

    // Adds text, keeping the last byte for the end of the line.
    void add(const char *text) noexcept {
        while (*text != '\0' && used_ < room - 1) {
            bytes_[used_++] = *text++;
        }
    }

    // A file name may hold any byte but the line must stay one line: control
    // bytes and the backslash are shown as \xNN, the rest as they are. The
    // name gets what is left after `keep` bytes for the rest of the line and
    // is cut after a whole character or escape, never inside one, then marked
    // with "...".
    void add_name(const char *name, std::size_t keep) noexcept {
        static const char hex[] = "0123456789abcdef";
        static const char cut[] = "...";
        const std::size_t end = room - 1 - std::min(room - 1 - used_, keep);
        for (const char *at = name; *at != '\0'; ++at) {
            const auto byte = static_cast<unsigned char>(*at);
            const bool escaped = byte < 0x20 || byte == 0x7F || byte == '\\';
            const std::size_t width = escaped ? 4 : 1;
            // Room for this character, and for "..." unless it is the last.
            const std::size_t needed = width + (at[1] != '\0' ? sizeof cut - 1 : 0);
            if (used_ + needed > end) {
                add(cut);
                return;
            }
            if (escaped) {
                const char escape[] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xF], '\0'};
                add(escape);
            } else {
                bytes_[used_++] = static_cast<char>(byte);
            }
        }
    }

    void end_line() noexcept { bytes_[used_++] = '\n'; }

    const char *data() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return used_; }

private:
    char bytes_[room];
    std::size_t used_ = 0;
};

// Whether standard error is the controlling terminal of a session whose
// foreground is another process group, with tostop set: the terminal would
// stop this background host for writing, so the line is not written.
bool background_on_stopping_terminal() noexcept {
    if (!::isatty(STDERR_FILENO)) {
        return false;
    }
    const pid_t foreground = ::tcgetpgrp(STDERR_FILENO);
    struct termios modes;
    return foreground >= 0 && foreground != ::getpgrp() &&
           ::tcgetattr(STDERR_FILENO, &modes) == 0 && (modes.c_lflag & TOSTOP) != 0;
}

// Writes the line to standard error if it can be taken at once. A pipe, a
// terminal or another device may make a write wait (a full pipe nobody
// reads, a stopped terminal); there the line goes through a second,
// non-blocking open of the same object, so the host's own descriptor and its
// flags stay as they are, and is dropped when it cannot be taken. A file
// never waits for a reader and is written as it is. Returns the error of a
// write that failed, or 0.
int write_without_waiting(const char *line, std::size_t size) noexcept {
    struct stat status;
    if (::fstat(STDERR_FILENO, &status) != 0) {
        return errno;  // no standard error: nobody to tell
    }
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        ssize_t n;
        do {
            n = ::write(STDERR_FILENO, line, size);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? errno : 0;
    }
    if (S_ISSOCK(status.st_mode)) {
        const ssize_t n = ::send(STDERR_FILENO, line, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        return n < 0 ? errno : 0;
    }
    if (background_on_stopping_terminal()) {
        return 0;
    }
    char path[32];
    descriptor_path(STDERR_FILENO, path);
    const int fd = open_retrying(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::write(fd, line, size);
        const int error = n < 0 ? errno : 0;
        ::close(fd);
        return error;
    }
    if (errno == ENXIO) {
        return 0;  // a pipe or FIFO that nobody reads any more
    }
    // No /proc to open it again: write only when the stream says now that it
    // can take the line.
    struct pollfd ready = {STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
        return 0;
    }
    const ssize_t n = ::write(STDERR_FILENO, line, size);
    return n < 0 ? errno : 0;
}

// A library call must never raise a signal in its host. A write can raise
// three that end or stop a host at their default: SIGPIPE (a pipe whose
// reader has gone), SIGXFSZ (a file at the process's size limit) and SIGTTOU
// (a background process writing to its terminal with tostop set). All three
// are blocked for this thread around the write; a SIGTTOU blocked lets the
// write go on, and a SIGPIPE or SIGXFSZ this write raised is taken back
// before the thread's mask is restored. One already pending stays pending
// for the host.
void write_quietly(const char *line, std::size_t size) noexcept {
    const int saved_errno = errno;
    struct raised_by {
        int signal_number;
        int error;
    };
    static const raised_by write_signals[] = {{SIGPIPE, EPIPE}, {SIGXFSZ, EFBIG}};
    sigset_t quiet, saved_mask, before;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGPIPE);
    sigaddset(&quiet, SIGXFSZ);
    sigaddset(&quiet, SIGTTOU);
    if (pthread_sigmask(SIG_BLOCK, &quiet, &saved_mask) != 0) {
        return;
    }
    if (sigpending(&before) != 0) {
        sigemptyset(&before);
    }
    const int error = write_without_waiting(line, size);
    for (const raised_by &r : write_signals) {
        if (error == r.error && sigismember(&before, r.signal_number) != 1) {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, r.signal_number);
            const struct timespec no_wait = {0, 0};
            while (sigtimedwait(&only, nullptr, &no_wait) < 0 && errno == EINTR) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    errno = saved_errno;
}

}  // namespace

void show_open_error(const char *text, const char *path, int error) noexcept {
    message_line line;
    line.add("Error: ");
    line.add(text);
    if (path == nullptr) {
        line.add(": no file name");
    } else {
        char buffer[256] = "";
        const char *reason = reason_text(strerror_r(error, buffer, sizeof buffer), buffer);
        // What follows the name, the closing quote and the reason, is always
        // there whole.
        const std::size_t tail = std::strlen("\": ") + ::strnlen(reason, 200);
        line.add(": \"");
        line.add_name(path, tail);
        line.add("\": ");
        line.add(reason);
    }
    line.end_line();
    write_quietly(line.data(), line.size());
}

}  // namespace zarv::platform
