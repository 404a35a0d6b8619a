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

// Whether a read of the file would wait now: a pipe or a terminal (Windows:
// a console) with nothing in it yet. A file on a disk never waits.
bool read_would_wait(const file &from) noexcept;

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

// The separator of folders in a path: '/'; Windows '\\'.
extern const char folder_separator;

// The name of zarv_dll's file on this system: libzarv_dll.so.1; Windows
// zarv_dll.dll.
extern const char *const dll_file_name;

// The folder of the running program, or "" when the system cannot say.
std::string program_folder();

// The folder of the module this code is part of: the zarv_station library,
// or the program where it is linked into one; "" when the system cannot say.
std::string module_folder();

// ---------------------------------------------------------------------------
// Time

// The calendar time of `when` in UTC; thread-safe.
std::tm utc(std::time_t when) noexcept;

}  // namespace zarv::station::platform
