// The platform layer on Windows: CreateFileA, ReadFile at an offset,
// CloseHandle, and the modal message box.
#include <windows.h>

#include "platform.h"

namespace zarv::platform {

read_only_file::~read_only_file() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

bool read_only_file::open(const char *path) noexcept {
    if (path == nullptr) {
        error_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Only an existing file, read-only, sharing reading and writing so that a
    // file another program holds open for writing can still be read.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(GetLastError());
        return false;
    }
    handle_ = handle;
    // A console, a pipe or another device would wait for input on a read;
    // only a file on a disk can be read at an offset.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error_ = ERROR_INVALID_FUNCTION;
        return false;
    }
    return true;
}

std::int64_t read_only_file::read_at(std::int64_t offset, void *buffer,
                                     std::size_t count) noexcept {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(count), &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) {
            return 0;
        }
        error_ = static_cast<int>(error);
        return -1;
    }
    return got;
}

void show_open_error(const char *text, const char * /*path*/, int /*error*/) noexcept {
    MessageBoxA(nullptr, text, "Error", MB_OK);
}

}  // namespace zarv::platform
