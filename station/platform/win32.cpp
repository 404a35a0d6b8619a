// The station's platform layer on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"
#include "win32.h"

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

namespace {

// What the station says for a failure Windows reports: the numbers of
// strerror's texts it has always used.
int missing_or_refused(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
}

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::int64_t written_at(const FILETIME &time) {
    return static_cast<std::int64_t>(joined(time.dwHighDateTime, time.dwLowDateTime));
}

bool not_a_file(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

}  // namespace

identity identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    identity id;
    if (GetFileInformationByHandle(handle, &info)) {
        id.device = info.dwVolumeSerialNumber;
        id.inode = joined(info.nFileIndexHigh, info.nFileIndexLow);
        id.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
        id.modified_ns = written_at(info.ftLastWriteTime);
    }
    return id;
}

// A file system without owners (FAT) has nobody's files.
bool owned_by_this_user(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool own = false;
    HANDLE token = nullptr;
    if (owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            GetTokenInformation(token, kind, nullptr, 0, &size);
            std::vector<unsigned char> buffer(size);
            if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) {
                continue;
            }
            const PSID sid = kind == TokenUser
                                 ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner;
            own = own || EqualSid(owner, sid);
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return own;
}

int look_at(const std::string &path, look &found) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return missing_or_refused(GetLastError());
    }
    found.regular = !not_a_file(data.dwFileAttributes);
    found.id = identity();
    found.id.size = joined(data.nFileSizeHigh, data.nFileSizeLow);
    found.id.modified_ns = written_at(data.ftLastWriteTime);
    return 0;
}

int may_read(const std::string &) noexcept { return 0; }

bool is_regular_file(const std::string &path) noexcept {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !not_a_file(attributes);
}

bool anything_at(const std::string &path) noexcept {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool identity_at(const std::string &path, bool own_only, identity &id) {
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | (own_only ? READ_CONTROL : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    id = identity_of(h);
    const bool counts = !own_only || owned_by_this_user(h);
    CloseHandle(h);
    return counts;
}

int read_whole_file(const std::string &path, std::string &bytes, bool &reading) {
    reading = false;
    if (anything_at(path) && !is_regular_file(path)) {
        return not_a_regular_file;
    }
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return errno;
    }
    // A device name (CON, NUL) or a pipe has no attributes of a folder.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)))) != FILE_TYPE_DISK) {
        std::fclose(in);
        return not_a_regular_file;
    }
    reading = true;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.append(chunk, got);
    }
    const int failed = std::ferror(in) ? errno : 0;
    std::fclose(in);
    return failed;
}

int hold(const std::string &path, file &held, identity &id) {
    // Reading and writing shared, deletion not: while this handle is open
    // nobody can rename another file over the name or remove it, and the
    // library's own opens (reading, sharing reading and writing) succeed.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_SHARING_VIOLATION ? in_use : missing_or_refused(code);
    }
    held = file(reinterpret_cast<std::intptr_t>(h));
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        not_a_file(info.dwFileAttributes)) {
        return not_a_regular_file;
    }
    id = identity_of(h);
    return 0;
}

bool held_file_path(const file &, std::string &) { return false; }

void release_hold(file &held) noexcept { held.close(); }

bool names_file(const std::string &path, const identity &id) noexcept {
    // Looked at without a handle: an open handle of any kind, for as short a
    // time as it is, keeps a rebuild from replacing the file. The size and
    // the last write, to 100 ns: every build writes a new file, so a rebuild
    // changes the time.
    look found;
    return look_at(path, found) == 0 && found.regular && found.id.size == id.size &&
           found.id.modified_ns == id.modified_ns;
}

int create_new(const std::string &path, file &made) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
                       code == ERROR_ACCESS_DENIED  // a folder of that name
                   ? name_taken
                   : EACCES;
    }
    made = file(reinterpret_cast<std::intptr_t>(h));
    return 0;
}

int write_all(const file &to, const char *bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
        if (!WriteFile(handle(to), bytes + done, chunk, &wrote, nullptr) || wrote == 0) {
            return EIO;
        }
        done += wrote;
    }
    return 0;
}

int flush_to_disk(const file &f) { return FlushFileBuffers(handle(f)) ? 0 : EIO; }

int rename_new(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    const DWORD code = GetLastError();
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS || code == ERROR_ACCESS_DENIED
               ? name_taken
               : EACCES;
}

int replace(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    // A file that a reader holds open (sharing reading and writing, not
    // deletion) cannot be replaced until it lets go.
    const DWORD code = GetLastError();
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                   code == ERROR_LOCK_VIOLATION
               ? in_use
               : EACCES;
}

int sync_folder(const std::string &) noexcept { return 0; }

bool remove(const std::string &path) noexcept {
    if (DeleteFileA(path.c_str())) {
        return true;
    }
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// Ctrl+C, Ctrl+Break or the console closing run on_console_stop on a thread
// of its own. While a step is kept the stop waits for it; then the files
// are removed (they share deletion, so that a handle still open on one does
// not keep it) and the process ends as a stopped console program does.
volatile LONG holding = 0;
volatile LONG stop_waiting = 0;
constexpr UINT stopped_by_console = 0xC000013A;  // STATUS_CONTROL_C_EXIT
stop_cleanup on_stop = nullptr;

void clean_up_and_exit() {
    on_stop();
    ExitProcess(stopped_by_console);
}

BOOL WINAPI on_console_stop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    if (InterlockedCompareExchange(&holding, 0, 0) != 0) {
        InterlockedExchange(&stop_waiting, 1);
        return TRUE;
    }
    clean_up_and_exit();
    return TRUE;
}

}  // namespace

void catch_stops(stop_cleanup cleanup) noexcept {
    on_stop = cleanup;
    InterlockedExchange(&stop_waiting, 0);
    SetConsoleCtrlHandler(on_console_stop, TRUE);
}

void let_stops_be() noexcept { SetConsoleCtrlHandler(on_console_stop, FALSE); }

void hold_stops(held_stops &) noexcept { InterlockedIncrement(&holding); }

void release_stops(const held_stops &) noexcept {
    if (InterlockedDecrement(&holding) == 0 && InterlockedCompareExchange(&stop_waiting, 0, 0)) {
        clean_up_and_exit();
    }
}

void remove_at_stop(const char *path) noexcept { DeleteFileA(path); }

namespace {

volatile LONG stop_noted = 0;

// Runs on a thread of its own. The console closing ends the process once
// this returns, so that stop waits a little for the session to say bye.
BOOL WINAPI note_console_stop(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&stop_noted, 2);  // SIGINT's number
        return TRUE;
    }
    if (event == CTRL_CLOSE_EVENT) {
        InterlockedExchange(&stop_noted, 15);  // SIGTERM's number
        Sleep(2000);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void watch_stops() noexcept {
    InterlockedExchange(&stop_noted, 0);
    SetConsoleCtrlHandler(note_console_stop, TRUE);
}

void unwatch_stops() noexcept { SetConsoleCtrlHandler(note_console_stop, FALSE); }

int stop_asked() noexcept {
    return static_cast<int>(InterlockedCompareExchange(&stop_noted, 0, 0));
}

static_assert(sizeof(SRWLOCK) <= 64, "a slim lock fits its room");

// A slim reader/writer lock starts as zero, as the room does.
mutex::mutex() noexcept = default;

mutex::~mutex() = default;

void mutex::acquire() noexcept { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(room_)); }

void mutex::release() noexcept { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(room_)); }

void pause_ms(int ms) noexcept { Sleep(static_cast<DWORD>(ms)); }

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

int seek_to(const file &in, std::uint64_t offset) noexcept {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle(in), to, nullptr, FILE_BEGIN) ? 0
                                                                 : static_cast<int>(GetLastError());
}

namespace {

// A console reads a line at a time: a read waits unless the Enter that ends
// a line is already among the keys typed. A character device that is no
// console (NUL) never waits: it is at its end.
bool console_read_would_wait(HANDLE in) noexcept {
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        return false;
    }
    INPUT_RECORD typed[512];
    DWORD count = 0;
    if (!PeekConsoleInputW(in, typed, 512, &count)) {
        return true;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (typed[i].EventType == KEY_EVENT && typed[i].Event.KeyEvent.bKeyDown &&
            typed[i].Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool read_would_wait(const file &from) noexcept {
    switch (GetFileType(handle(from))) {
        case FILE_TYPE_PIPE: {
            DWORD ready = 0;
            return PeekNamedPipe(handle(from), nullptr, 0, nullptr, &ready, nullptr) && ready == 0;
        }
        case FILE_TYPE_CHAR:
            return console_read_would_wait(handle(from));
        default:
            return false;
    }
}

bool wait_to_read(const file &from, int milliseconds) noexcept {
    if (GetFileType(handle(from)) == FILE_TYPE_CHAR) {
        return WaitForSingleObject(handle(from), static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    }
    // A pipe cannot be waited on without reading it: looked at every 10 ms.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (read_would_wait(from)) {
        if (GetTickCount64() >= until) {
            return false;
        }
        Sleep(10);
    }
    return true;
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

std::string user_data_folder() {
    // GetEnvironmentVariableA: the process's own environment, which a host
    // may have changed since it started (getenv's copy may not follow).
    const auto variable = [](const char *name) {
        char value[32768];
        const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
        return length == 0 || length >= sizeof value ? std::string() : std::string(value, length);
    };
    const std::string own = variable("ZARV_DATA_DIR");
    if (!own.empty()) {
        return own;
    }
    const std::string local = variable("LOCALAPPDATA");
    return local.empty() ? std::string() : local + "\\zarv";
}

int make_folders(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
    }
    const std::size_t slash = path.find_last_of("\\/");
    // A drive's root ("C:\\") or a share's is there or not: never made.
    if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':') {
        const int parent = make_folders(path.substr(0, slash));
        if (parent != 0) {
            return parent;
        }
    }
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS
               ? 0
               : EACCES;
}

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_s(&parts, &when);
    return parts;
}

}  // namespace zarv::station::platform
