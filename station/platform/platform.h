// The station's platform layer: everything it asks of the system that POSIX
// and Windows answer differently. posix.cpp and win32.cpp each implement all
// of it; the build compiles one of them. The rest of the station holds no
// platform test and no system header.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace zarv::station::platform {

// ---------------------------------------------------------------------------
// Failures

// The system's text for one of its error numbers: errno's, as strerror has
// it; Windows: GetLastError's, the system's message with "(error N)" after
// it.
std::string error_text(int code);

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
