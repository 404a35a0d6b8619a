// The station's platform layer on Windows.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"

namespace zarv::station::platform {

std::string error_text(int code) {
    const auto error = static_cast<DWORD>(code);
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    const std::string number = "error " + std::to_string(error);
    return length == 0 ? number : std::string(text, length) + " (" + number + ")";
}

namespace {

HANDLE handle(const file &f) { return reinterpret_cast<HANDLE>(f.raw()); }

}  // namespace

void file::close() noexcept {
    if (raw_ != none && !borrowed_) {
        CloseHandle(reinterpret_cast<HANDLE>(raw_));
    }
    raw_ = none;
}

file standard_input() noexcept {
    return file(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)), true);
}

int open_to_read(const std::string &path, file &opened) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return static_cast<int>(GetLastError());
    }
    opened = file(reinterpret_cast<std::intptr_t>(h));
    return 0;
}

std::int64_t read_some(const file &from, char *into, std::size_t room, int &error) {
    DWORD got = 0;
    if (!ReadFile(handle(from), into, static_cast<DWORD>(room), &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE) {
            return 0;  // the writer is done
        }
        error = static_cast<int>(code);
        return -1;
    }
    return got;
}

bool read_would_wait(const file &from) noexcept {
    switch (GetFileType(handle(from))) {
        case FILE_TYPE_PIPE: {
            DWORD ready = 0;
            return PeekNamedPipe(handle(from), nullptr, 0, nullptr, &ready, nullptr) && ready == 0;
        }
        case FILE_TYPE_CHAR:
            return true;  // a console: typed as it comes
        default:
            return false;
    }
}

bool write_standard_output(std::string_view bytes, int &error) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (out == nullptr || out == INVALID_HANDLE_VALUE ||
            !WriteFile(out, bytes.data(), chunk, &written, nullptr)) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool standard_output_is_live() noexcept {
    const DWORD type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

namespace {

// A path is made full in an area of this size before it is loaded.
constexpr DWORD full_path_room = MAX_PATH * 4;

bool bare_name(const std::string &path) { return path.find_first_of("\\/:") == std::string::npos; }

}  // namespace

name_limit library_name_limit(const std::string &path) {
    if (bare_name(path)) {
        return {255, "a file name (255 characters)"};
    }
    return {static_cast<std::size_t>(full_path_room) - 1, "a path (MAX_PATH * 4)"};
}

void *load_library(const std::string &path, std::string &reason) {
    // Never the current folder: a zarv_dll.dll someone put there would run
    // its code in this process. A bare name is looked for beside the program
    // and in the system folder only; a path is loaded as the full path it
    // stands for, its own imports from its folder and the system folder.
    HMODULE module = nullptr;
    if (bare_name(path)) {
        module = LoadLibraryExA(path.c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        char full[full_path_room];
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full) {
            reason = error_text(
                static_cast<int>(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE));
            return nullptr;
        }
        module = LoadLibraryExA(full, nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (module == nullptr) {
        reason = error_text(static_cast<int>(GetLastError()));
    }
    return reinterpret_cast<void *>(module);
}

void free_library(void *library) noexcept { FreeLibrary(static_cast<HMODULE>(library)); }

void *library_export(void *library, const char *name) noexcept {
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    static_assert(sizeof(void *) == sizeof address, "function and data pointers differ");
    void *found;
    std::memcpy(&found, &address, sizeof found);
    return found;
}

const char folder_separator = '\\';
const char *const dll_file_name = "zarv_dll.dll";

namespace {

// The folder of a module's file (nullptr: the program's).
std::string folder_of(HMODULE module) {
    std::vector<char> path(4096);
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return {};
    }
    const std::string full(path.data(), length);
    const std::size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

}  // namespace

std::string program_folder() { return folder_of(nullptr); }

std::string module_folder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&module_folder), &self)) {
        return {};
    }
    return folder_of(self);
}

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_s(&parts, &when);
    return parts;
}

}  // namespace zarv::station::platform
