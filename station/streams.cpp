#include "streams.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "station.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarv::station::streams {

namespace {

// Output is gathered into pieces of this size before it goes out.
constexpr std::size_t piece = 1 << 16;

#if defined(_WIN32)
std::string system_reason(DWORD error) {
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    return length == 0 ? "error " + std::to_string(error) : std::string(text, length);
}

void write_standard_output(std::string_view bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !WriteFile(out, bytes.data(), chunk, &written, nullptr)) {
            throw std::runtime_error("cannot write standard output: " +
                                     system_reason(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

bool standard_output_is_regular_file() {
    return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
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

bool standard_output_is_regular_file() {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}
#endif

}  // namespace

std::string read_standard_input() {
    std::string text;
    char chunk[piece];
    for (;;) {
#if defined(_WIN32)
        DWORD got = 0;
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        if (!ReadFile(in, chunk, sizeof chunk, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                break;  // the writer is done
            }
            throw std::runtime_error("cannot read standard input: " + system_reason(error));
        }
#else
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("cannot read standard input: ") +
                                     std::strerror(errno));
        }
#endif
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

output::output(std::string path) : path_(path == "-" ? std::string() : std::move(path)) {
    at_once_ = path_.empty() && !standard_output_is_regular_file();
}

output::~output() = default;

void output::write(std::string_view bytes) {
    pending_.append(bytes.data(), bytes.size());
    if (path_.empty() && pending_.size() >= piece) {
        flush();
    }
}

void output::end_line() {
    if (at_once_) {
        flush();
    }
}

void output::flush() {
    write_standard_output(pending_);
    pending_.clear();
}

void output::commit() {
    if (path_.empty()) {
        flush();
    } else {
        write_file_atomically(path_, pending_);
        pending_.clear();
    }
}

}  // namespace zarv::station::streams
