#include "streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarv::station::core::streams {

namespace {

// Input is read, and output gathered, in pieces of this size.
constexpr std::size_t piece = 1 << 16;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

#if defined(_WIN32)
void write_standard_output(std::string_view bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !WriteFile(out, bytes.data(), chunk, &written, nullptr)) {
            throw std::runtime_error("cannot write standard output: " +
                                     files::system_message(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

// A pipe, a console: whoever reads it reads as it comes.
bool standard_output_is_live() {
    const DWORD type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

// Whether a read of the handle would wait now.
bool read_would_wait(void *handle) {
    switch (GetFileType(static_cast<HANDLE>(handle))) {
    case FILE_TYPE_PIPE: {
        DWORD ready = 0;
        return PeekNamedPipe(static_cast<HANDLE>(handle), nullptr, 0, nullptr, &ready, nullptr) &&
               ready == 0;
    }
    case FILE_TYPE_CHAR:
        return true;  // a console: typed as it comes
    default:
        return false;
    }
}
#else
void write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("cannot write standard output: ") +
                                     std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A pipe, a terminal, a socket: whoever reads it reads as it comes.
bool standard_output_is_live() {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(STDOUT_FILENO));
}

// Whether a read of fd would wait now.
bool read_would_wait(int fd) {
    pollfd ready{};
    ready.fd = fd;
    ready.events = POLLIN;
    int found;
    do {
        found = ::poll(&ready, 1, 0);
    } while (found < 0 && errno == EINTR);
    return found == 0;
}
#endif

}  // namespace

input::input(const std::string &path) {
    standard_ = path == "-" || path == "/dev/stdin";
    if (standard_) {
        name_ = "standard input";
#if defined(_WIN32)
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
#else
        fd_ = STDIN_FILENO;
#endif
        return;
    }
    name_ = path;
    files::regular_file(path, "the file");
#if defined(_WIN32)
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path + ": " + files::system_message(GetLastError()));
    }
    handle_ = h;
#else
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        throw files::error("open", path, errno);
    }
    // Read as any file is read, waiting for the disk, once it is open.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
#endif
}

input::~input() {
    if (!standard_) {
#if defined(_WIN32)
        CloseHandle(static_cast<HANDLE>(handle_));
#else
        ::close(fd_);
#endif
    }
}

std::size_t input::read_piece(char *into, std::size_t room) {
    for (;;) {
#if defined(_WIN32)
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), into, static_cast<DWORD>(room), &got,
                      nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                return 0;  // the writer is done
            }
            throw std::runtime_error("cannot read " + name_ + ": " + files::system_message(error));
        }
        return got;
#else
        const ssize_t got = ::read(fd_, into, room);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(errno));
        }
        return static_cast<std::size_t>(got);
#endif
    }
}

bool input::read_more(std::string &text) {
    if (ended_) {
        return false;
    }
    if (waiting_ && would_wait()) {
        waiting_();
    }
    const std::size_t before = text.size();
    text.resize(before + piece);
    std::size_t got = read_piece(&text[before], piece);
    // A byte-order mark can come in more than one piece from a pipe.
    while (at_start_ && got > 0 && got < byte_order_mark.size() &&
           byte_order_mark.substr(0, got) == std::string_view(&text[before], got)) {
        const std::size_t more = read_piece(&text[before + got], piece - got);
        if (more == 0) {
            break;
        }
        got += more;
    }
    text.resize(before + got);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    if (at_start_) {
        at_start_ = false;
        if (std::string_view(text).substr(before, byte_order_mark.size()) == byte_order_mark) {
            text.erase(before, byte_order_mark.size());
            skipped_ = byte_order_mark.size();
        }
    }
    return true;
}

void input::start_at(std::uint64_t offset) {
    if (standard_ || !at_start_) {
        throw std::runtime_error("cannot read " + name_ + " from byte " + std::to_string(offset));
    }
    at_start_ = offset == 0;
#if defined(_WIN32)
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)) {
        throw std::runtime_error("cannot read " + name_ + " from byte " + std::to_string(offset) +
                                 ": " + files::system_message(GetLastError()));
    }
#else
    // A 32-bit off_t cannot name a byte past 2 GiB.
    const bool beyond = offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (beyond || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw std::runtime_error("cannot read " + name_ + " from byte " + std::to_string(offset) +
                                 ": " + std::strerror(beyond ? EOVERFLOW : errno));
    }
#endif
}

std::string_view input::dropped() const { return byte_order_mark.substr(0, skipped_); }

bool input::would_wait() {
    if (!standard_ || ended_) {
        return false;
    }
#if defined(_WIN32)
    return read_would_wait(handle_);
#else
    return read_would_wait(fd_);
#endif
}

// Where the next line end lies in what is read (the byte paired with the
// last line end dropped first), or npos; the search goes on from where the
// last one stopped, so a long line is looked through once.
std::size_t input::find_line_end() {
    if (paired_ != 0 && line_start_ < buffered_.size()) {
        if (buffered_[line_start_] == paired_) {
            ++line_start_;
        }
        paired_ = 0;
    }
    const char *const bytes = buffered_.data();
    for (std::size_t i = std::max(scanned_, line_start_); i < buffered_.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            scanned_ = i;
            return i;
        }
    }
    scanned_ = buffered_.size();
    return std::string::npos;
}

// Reads more after what is not yet given, which moves to the front first;
// false at the end.
bool input::read_on() {
    buffered_.erase(0, line_start_);
    scanned_ = scanned_ > line_start_ ? scanned_ - line_start_ : 0;
    line_start_ = 0;
    return read_more(buffered_);
}

bool input::line_ready() {
    // What the source holds now is read, without waiting, until a line is
    // whole: part of a line written so far does not make the next one ready.
    // A failed read is told by the next call that reads.
    try {
        while (!cut_ && !ended_ && find_line_end() == std::string::npos &&
               buffered_.size() - line_start_ <= longest_line) {
            if (would_wait()) {
                return false;
            }
            read_on();
        }
    } catch (const std::runtime_error &) {
        failed_ = std::current_exception();
    }
    return !cut_ || !would_wait();
}

bool input::next_line(std::string &line) {
    if (failed_) {
        std::rethrow_exception(std::exchange(failed_, nullptr));
    }
    std::string rest;
    while (rest_of_line(rest)) {
    }
    for (;;) {
        const std::size_t end = find_line_end();
        const std::size_t length =
            (end == std::string::npos ? buffered_.size() : end) - line_start_;
        if (length > longest_line) {
            line.assign(buffered_, line_start_, longest_line + 1);
            line_start_ = scanned_ = line_start_ + longest_line + 1;
            cut_ = true;
            return true;
        }
        if (end != std::string::npos) {
            line.assign(buffered_, line_start_, length);
            paired_ = buffered_[end] == '\r' ? '\n' : '\r';
            line_start_ = scanned_ = end + 1;
            return true;
        }
        if (!read_on()) {
            if (buffered_.empty()) {
                return false;
            }
            line.swap(buffered_);
            buffered_.clear();
            line_start_ = scanned_ = 0;
            return true;
        }
    }
}

bool input::rest_of_line(std::string &piece) {
    if (!cut_) {
        return false;
    }
    if (line_start_ == buffered_.size() && !read_on()) {
        cut_ = false;
        return false;
    }
    const std::size_t end = find_line_end();
    if (end == std::string::npos) {
        piece.assign(buffered_, line_start_, std::string::npos);
        line_start_ = scanned_ = buffered_.size();
        return true;
    }
    piece.assign(buffered_, line_start_, end - line_start_);
    paired_ = buffered_[end] == '\r' ? '\n' : '\r';
    line_start_ = scanned_ = end + 1;
    cut_ = false;
    return true;
}

output::output(std::string path) : path_(path == "-" ? std::string() : std::move(path)) {
    if (path_.empty()) {
        at_once_ = standard_output_is_live();
    } else {
        file_ = std::make_unique<files::atomic_file>(path_);
    }
}

output::~output() = default;

void output::write(std::string_view bytes) {
    pending_.append(bytes.data(), bytes.size());
    if (pending_.size() >= piece) {
        flush();
    }
}

void output::end_line(input &from) {
    if (at_once_ && !pending_.empty() && !from.line_ready()) {
        flush();
    }
}

void output::before_reading(input &from) {
    if (at_once_ && !pending_.empty() && from.would_wait()) {
        flush();
    }
}

void output::flush() {
    if (file_) {
        file_->write(pending_);
    } else {
        write_standard_output(pending_);
    }
    pending_.clear();
}

void output::commit() {
    flush();
    if (file_) {
        file_->commit();
        file_.reset();
    }
}

}  // namespace zarv::station::core::streams
