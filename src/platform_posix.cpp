// The platform layer on POSIX systems: open, pread, close and a line on
// standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace zarv::platform {

read_only_file::~read_only_file() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool read_only_file::open(const char *path) noexcept {
    if (path == nullptr) {
        error_ = EFAULT;
        return false;
    }
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging; the
    // first read then fails on it, as on a directory or a terminal, and the
    // caller counts that as "cannot be opened". It has no effect on the
    // reads of a regular file.
    do {
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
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

// Appends text to a fixed line, never past its end.
struct line_buffer {
    char bytes[1200];
    std::size_t used = 0;

    void add(const char *text) noexcept {
        while (*text != '\0' && used < sizeof bytes - 1) {
            bytes[used++] = *text++;
        }
    }
    // A file name may hold any byte but the line must stay one line: control
    // bytes are shown as \xNN, the rest as they are.
    void add_name(const char *name) noexcept {
        static const char hex[] = "0123456789abcdef";
        for (std::size_t shown = 0; name[shown] != '\0'; ++shown) {
            if (shown == 512) {
                add("...");
                return;
            }
            const auto byte = static_cast<unsigned char>(name[shown]);
            if (byte < 0x20 || byte == 0x7F || byte == '\\') {
                const char escaped[] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xF], '\0'};
                add(escaped);
            } else {
                const char plain[] = {static_cast<char>(byte), '\0'};
                add(plain);
            }
        }
    }
};

}  // namespace

void show_open_error(const char *text, const char *path, int error) noexcept {
    line_buffer line;
    line.add("Error: ");
    line.add(text);
    if (path == nullptr) {
        line.add(": no file name");
    } else {
        line.add(": \"");
        line.add_name(path);
        line.add("\": ");
        char reason[256] = "";
        line.add(reason_text(strerror_r(error, reason, sizeof reason), reason));
    }
    line.bytes[line.used++] = '\n';
    // One write, so that lines from several threads do not interleave.
    const char *at = line.bytes;
    std::size_t left = line.used;
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, at, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace zarv::platform
