// The small platform layer: an existing file opened read-only and read at
// offsets, and the error message for a file that cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarv::platform {

// A file opened for reading only. The destructor closes it, so every path
// that opened a file closes it.
class read_only_file {
public:
    read_only_file() noexcept = default;
    ~read_only_file();
    read_only_file(const read_only_file &) = delete;
    read_only_file &operator=(const read_only_file &) = delete;

    // Opens an existing file; never creates one. False when it cannot be
    // opened (a null path included); error() then tells why.
    bool open(const char *path) noexcept;

    // Reads up to count bytes at the raw offset, without moving any shared
    // file position. Returns the bytes read, 0 at the end of the file, or -1
    // when the object cannot be read at an offset (a directory, a FIFO, a
    // terminal, an I/O error); error() then tells why.
    std::int64_t read_at(std::int64_t offset, void *buffer, std::size_t count) noexcept;

    // The system's error number for the last failure.
    int error() const noexcept { return error_; }

private:
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    int error_ = 0;
};

// Tells the user that a file cannot be opened: on Windows the modal message
// box with caption "Error" and the given text; elsewhere one line on standard
// error, "Error: <text>", followed by the file name and the system's reason.
void show_open_error(const char *text, const char *path, int error) noexcept;

}  // namespace zarv::platform
