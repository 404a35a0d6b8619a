#include "files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "core.hpp"
#include "lock.h"
#include "platform/platform.h"
#include "text.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zarv::station::core::files {

std::runtime_error error(const std::string &what, const std::string &path, int system_error) {
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(system_error));
}

namespace {

std::runtime_error not_regular(const std::string &path, const std::string &what) {
    return std::runtime_error(what + " " + path + " is not a regular file");
}

std::string joined_lines(const std::vector<std::string> &names) {
    std::string bytes;
    for (const std::string &name : names) {
        bytes += name + "\n";
    }
    return bytes;
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void pause_ms(int ms) {
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(ms));
#else
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}

// Why a build gave up on the lock of index_name.
std::string lock_held(const std::string &index_name, const std::string &path, double seconds) {
    if (!(seconds > 0)) {
        return "another build of " + index_name + " holds " + path + ": not waiting for it";
    }
    return "another build of " + index_name + " holds " + path + ": gave up after waiting " +
           seconds_text(seconds) + " for it to finish";
}

// What a build looks at in a lock file it found, with the file locked.
struct lock_look {
    bool own = false;               // the user's (POSIX: its uid; Windows: its owner)
    bool others_may_write = false;  // POSIX: a write bit for group or others
    bool one_name = false;          // no hard link elsewhere
    bool writable = false;          // opened for writing
    bool sealed = true;             // POSIX: not written since a build last wrote it
    std::string identity;           // DEVICE:INODE, on Windows volume and file index
    std::string bytes;              // what it holds
};

// The first line of a lock file a build made: it names the file itself, so a
// copy of it, or a lock an older build made, does not count.
std::string lock_mark(const std::string &identity) { return "#zarv build lock " + identity; }

// Why the record in a lock file may not be obeyed, or "": it must be a file a
// build made for itself, new and for its user alone (see exclusive_lock).
std::string not_obeyed(const lock_look &look) {
    if (!look.own) {
        return "belongs to another user";
    }
    if (look.others_may_write) {
        return "can be written by other users";
    }
    if (!look.one_name) {
        return "has more than one name (a hard link)";
    }
    if (!look.writable) {
        return "cannot be written by this user";
    }
    const std::size_t end = look.bytes.find('\n');
    if (look.bytes.substr(0, end) != lock_mark(look.identity)) {
        return "has no mark of a lock file a build made for itself";
    }
    if (!look.sealed) {
        return "has been written since a build last wrote it (its modification time)";
    }
    return {};
}

// The record of a lock file that begins with its mark: the lines after it.
std::vector<std::string> records_after_mark(const std::string &bytes) {
    const std::size_t end = bytes.find('\n');
    return end == std::string::npos ? std::vector<std::string>()
                                    : nonempty_parts(bytes.substr(end + 1), '\n');
}

// A lock file's bytes: its mark, then the record, a line each.
std::string lock_text(const std::string &mark, const std::vector<std::string> &record) {
    return mark + "\n" + joined_lines(record);
}

// Whether the record of the lock file found is obeyed; `note` is told why
// not. A lock file that nobody but the user's builds can have written is
// obeyed only when a new one took its place (replaced), so that nothing
// opened on it before can write the next build's record.
bool obeyed(const lock_look &look, const std::string &why, bool replaced,
            const std::string &failure, const std::string &path, const notes &note) {
    if (why.empty() && replaced) {
        return true;
    }
    // An empty lock file has no record to ignore.
    const bool nothing_to_ignore = !why.empty() && replaced && look.bytes.empty();
    if (note && !nothing_to_ignore) {
        note(path + " " +
             (!why.empty() ? why : "cannot be replaced by a new lock file (" + failure + ")") +
             ": its records are ignored");
    }
    return false;
}

// A name beside the lock for the new lock file that is to take its place.
std::string fresh_lock_name(const std::string &path) {
    std::random_device random;
    return path + ".tmp" + std::to_string(random() % 1000000000);
}

}  // namespace

patience::patience(double seconds, notes note, std::string waiting_for)
    : seconds_(seconds >= 0 ? seconds : 0),
      note_(std::move(note)),
      waiting_for_(std::move(waiting_for)),
      started_ns_(steady_ns()) {}

bool patience::wait() {
    const double waited = static_cast<double>(steady_ns() - started_ns_) / 1e9;
    if (!(waited < seconds_)) {
        return false;
    }
    if (!said_ && waited >= 2 && note_) {
        note_(waiting_for_);
        said_ = true;
    }
    const double left_ms = (seconds_ - waited) * 1000;
    pause_ms(left_ms < step_ms_ ? std::max(1, static_cast<int>(std::ceil(left_ms))) : step_ms_);
    step_ms_ = std::min(step_ms_ * 2, 100);
    return true;
}

std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

#if defined(_WIN32)

identity regular_file(const std::string &path, const std::string &what) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        throw error("open " + what, path,
                    code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        throw not_regular(path, what);
    }
    identity id;
    id.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    id.modified_ns =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    return id;
}

bool is_regular_file(const std::string &path) noexcept {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool exists(const std::string &path) noexcept {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void replace(const std::string &from, const std::string &to, const notes &note,
             double wait_seconds) {
    // A file that a reader holds open (sharing reading and writing, not
    // deletion) cannot be replaced: wait for it to let go.
    patience waiting(wait_seconds, note,
                     "waiting for a program that reads " + to + " to let go of it");
    while (!MoveFileExA(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
            code != ERROR_LOCK_VIOLATION) {
            throw error("rename " + from + " to", to, EACCES);
        }
        if (!waiting.wait()) {
            throw std::runtime_error(
                "cannot replace " + to + ": a program " +
                (waiting.seconds() > 0 ? "has held it open for " + seconds_text(waiting.seconds())
                                       : std::string("holds it open")) +
                "; try again when its look-ups are done");
        }
    }
}

int sync_folder(const std::string &) noexcept { return 0; }

bool remove_file(const std::string &path) noexcept {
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

identity identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    identity id;
    if (GetFileInformationByHandle(handle, &info)) {
        id.device = info.dwVolumeSerialNumber;
        id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        id.modified_ns =
            static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
    }
    return id;
}

// Whether the file belongs to the user this process runs as: its owner is
// the process's user, or the owner the process gives the files it makes (an
// elevated administrator's are the Administrators group's). A file system
// without owners (FAT) has nobody's files.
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

std::string identity_text(const identity &id) {
    return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::string identity_at(const std::string &path, bool own_only) {
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | (own_only ? READ_CONTROL : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const identity id = identity_of(handle);
    const bool counts = !own_only || owned_by_this_user(handle);
    CloseHandle(handle);
    return counts ? identity_text(id) : std::string();
}

}  // namespace

bool rename_new(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS || code == ERROR_ACCESS_DENIED) {
        return false;
    }
    throw error("rename " + from + " to", to, EACCES);
}

std::string file_identity(const std::string &path) { return identity_at(path, false); }

std::string own_file_identity(const std::string &path) { return identity_at(path, true); }

pinned pinned::open(const std::string &path, const std::string &what) {
    pinned p;
    // Reading and writing shared, deletion not: while this handle is open
    // nobody can rename another file over the name or remove it, and the
    // library's own opens (reading, sharing reading and writing) succeed.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            throw busy("cannot open " + what + " " + path + ": another program is replacing it");
        }
        throw error("open " + what, path,
                    code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
    }
    p.handle_ = handle;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        throw not_regular(path, what);
    }
    p.id_ = identity_of(handle);
    p.read_path_ = path;
    return p;
}

bool pinned::named_by(const std::string &path) const {
    // Looked at without a handle: an open handle of any kind, for as short a
    // time as it is, keeps a rebuild from replacing the file. The size and
    // the last write, to 100 ns: every build writes a new file, so a rebuild
    // changes the time. (Where the files are held again for the library's
    // reads, the volume and file index are compared too.)
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    const auto modified =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    return size == id_.size && modified == id_.modified_ns;
}

void pinned::release() noexcept {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

bool pinned::held() const { return handle_ != nullptr; }

bool pinned::read_through_descriptor() { return false; }

}  // namespace zarv::station::core::files

namespace zarv::station::core {

void lock::acquire() noexcept { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slim_)); }

void lock::release() noexcept { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slim_)); }

}  // namespace zarv::station::core

namespace zarv::station::core::files {

pinned::pinned(pinned &&other) noexcept
    : id_(other.id_),
      read_path_(std::move(other.read_path_)),
      by_descriptor_(other.by_descriptor_),
      handle_(other.handle_) {
    other.handle_ = nullptr;
}

pinned &pinned::operator=(pinned &&other) noexcept {
    if (this != &other) {
        release();
        id_ = other.id_;
        read_path_ = std::move(other.read_path_);
        by_descriptor_ = other.by_descriptor_;
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

pinned::~pinned() { release(); }

namespace {

// A new file of this program's only: created where no file of that name is.
// Deletion is shared, so that a Ctrl+C can remove it while it is written.
void *create_new(const std::string &path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool name_taken() {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
           code == ERROR_ACCESS_DENIED;  // a folder of that name
}

bool write_piece(void *handle, const char *bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
        if (!WriteFile(static_cast<HANDLE>(handle), bytes + done, chunk, &wrote, nullptr) ||
            wrote == 0) {
            errno = EIO;
            return false;
        }
        done += wrote;
    }
    return true;
}

bool sync_handle(void *handle) {
    if (FlushFileBuffers(static_cast<HANDLE>(handle)) == 0) {
        errno = EIO;
        return false;
    }
    return true;
}

bool write_all(void *handle, const std::string &bytes) {
    return write_piece(handle, bytes.data(), bytes.size()) && sync_handle(handle);
}

void close_file(void *handle) { CloseHandle(static_cast<HANDLE>(handle)); }

}  // namespace

namespace {

// What a lock file holds (at most 1 MiB).
std::string lock_bytes(HANDLE handle) {
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    LARGE_INTEGER start{};
    SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
    while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0 &&
           bytes.size() < (1 << 20)) {
        bytes.append(chunk, got);
    }
    return bytes;
}

bool put_lock_bytes(HANDLE handle, const std::string &bytes) {
    LARGE_INTEGER start{};
    DWORD wrote = 0;
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) &&
           WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
           wrote == bytes.size() && SetEndOfFile(handle);
}

// The security a new lock file is made with: an access list of its own, not
// the folder's, that lets the user in and nobody else (as 0600 on POSIX).
class for_this_user_only {
public:
    for_this_user_only() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool known =
            size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!known) {
            return;
        }
        const PSID sid = reinterpret_cast<TOKEN_USER *>(user_.data())->User.Sid;
        list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        const PACL list = reinterpret_cast<PACL>(list_.data());
        ready_ = InitializeAcl(list, static_cast<DWORD>(list_.size()), ACL_REVISION) &&
                 AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
                 InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
                 SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
    }
    for_this_user_only(const for_this_user_only &) = delete;
    for_this_user_only &operator=(const for_this_user_only &) = delete;
    SECURITY_ATTRIBUTES *attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_, list_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

// A new lock file at path for this user alone, held, and holding its mark
// and the record: no handle but this one has ever been open on it. Deletion
// is shared, so that it can be renamed into place and a Ctrl+C can remove
// it; reading and writing are not, so another build's open waits for it.
// nullptr, with GetLastError(), when the name is taken or the system refused.
HANDLE make_lock_file(const std::string &path, const std::vector<std::string> &record,
                      std::string &mark) {
    for_this_user_only security;
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_DELETE,
                    security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (!put_lock_bytes(handle,
                        lock_text(mark = lock_mark(identity_text(identity_of(handle))), record))) {
        const DWORD failure = GetLastError();
        CloseHandle(handle);
        DeleteFileA(path.c_str());
        SetLastError(failure);
        return nullptr;
    }
    return handle;
}

// The lock file at path, held without sharing: a second build's open fails
// until the first closes it. A link is not followed. Another user's lock
// file that this one may not write is enough to lock with.
HANDLE open_lock(const std::string &path, bool &writable) {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    writable = true;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        writable = false;
        h = CreateFileA(path.c_str(), GENERIC_READ | READ_CONTROL, 0, nullptr, OPEN_EXISTING, flags,
                        nullptr);
    }
    return h;
}

lock_look look_at(HANDLE h, bool writable, const std::string &path) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(h);
        throw std::runtime_error("cannot lock " + path + ": it is not a regular file");
    }
    lock_look look;
    look.own = owned_by_this_user(h);
    look.one_name = info.nNumberOfLinks == 1;  // who else may write it (its ACL) is not looked at
    look.writable = writable;
    look.identity = identity_text(identity_of(h));
    look.bytes = lock_bytes(h);
    return look;
}

// A new lock file to take the place of the one held as old: made beside it,
// its name recorded first in the old record when that is obeyed (`mark`
// given), so that a build killed before the rename leaves nothing the next
// cannot find. nullptr, with the reason in `failure`, when it cannot be
// made.
HANDLE lock_beside(const std::string &path, HANDLE old, const std::string *mark,
                   const std::vector<std::string> &record, std::string &fresh_path,
                   std::string &fresh_mark, std::string &failure) {
    for (int tries = 0;; ++tries) {
        fresh_path = fresh_lock_name(path);
        if (mark != nullptr) {
            std::vector<std::string> before = record;
            before.push_back(fs::path(fresh_path).filename().string() + " -");
            put_lock_bytes(old, lock_text(*mark, before));
        }
        if (HANDLE fresh = make_lock_file(fresh_path, record, fresh_mark)) {
            return fresh;
        }
        const DWORD code = GetLastError();
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || tries == 100) {
            failure = platform::error_text(static_cast<int>(code));
            return nullptr;
        }
    }
}

// Renames fresh_path, held as fresh, over path in one step; when it cannot
// (something holds path open), it is removed and fresh let go of, with the
// reason in `failure`.
bool move_into_place(HANDLE fresh, const std::string &fresh_path, const std::string &path,
                     std::string &failure) {
    interrupt_cleanup cleanup;
    cleanup.add(fresh_path);
    bool moved = false;
    cleanup.keep([&] {
        moved = MoveFileExA(fresh_path.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!moved) {
            failure = platform::error_text(static_cast<int>(GetLastError()));
            DeleteFileA(fresh_path.c_str());
        }
    });
    if (!moved) {
        CloseHandle(fresh);
    }
    return moved;
}

}  // namespace

exclusive_lock::exclusive_lock(const std::string &path, const std::string &index_name,
                               double wait_seconds, const notes &note)
    : path_(path) {
    patience waiting(wait_seconds, note,
                     "waiting for another build of " + index_name + " to finish");
    // Why the lock file found could not be replaced; after three tries the
    // one found only locks.
    std::string failure;
    int replace_tries = 0;
    for (;;) {
        bool writable = true;
        HANDLE found = open_lock(path, writable);
        if (found == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND) {
                // None yet: a new one is made in its place.
                handle_ = make_lock_file(path, {}, mark_);
                if (handle_ != nullptr) {
                    own_ = obeyed_ = true;
                    return;
                }
                const DWORD made = GetLastError();
                if (made == ERROR_FILE_EXISTS || made == ERROR_ALREADY_EXISTS) {
                    continue;
                }
                throw error("write", path, EACCES);
            }
            if (code != ERROR_SHARING_VIOLATION) {
                throw error("lock", path, EACCES);
            }
            if (!waiting.wait()) {
                throw std::runtime_error(lock_held(index_name, path, waiting.seconds()));
            }
            continue;
        }
        const lock_look look = look_at(found, writable, path);
        const std::string why = not_obeyed(look);
        const std::vector<std::string> record =
            why.empty() ? records_after_mark(look.bytes) : std::vector<std::string>();
        if (replace_tries++ < 3) {
            const std::string old_mark = lock_mark(look.identity);
            std::string fresh_path;
            HANDLE fresh = lock_beside(path, found, why.empty() ? &old_mark : nullptr, record,
                                       fresh_path, mark_, failure);
            if (fresh != nullptr) {
                CloseHandle(found);  // a file held open cannot be replaced
                if (move_into_place(fresh, fresh_path, path, failure)) {
                    handle_ = fresh;
                    own_ = true;
                    obeyed_ = obeyed(look, why, true, failure, path, note);
                    record_ = obeyed_ ? record : std::vector<std::string>();
                    return;
                }
                // Something holds the old one now: another build, which is
                // waited for, or a handle opened earlier.
                continue;
            }
        }
        handle_ = found;
        obeyed_ = obeyed(look, why, false, failure, path, note);
        return;
    }
}

exclusive_lock::~exclusive_lock() { CloseHandle(static_cast<HANDLE>(handle_)); }

void exclusive_lock::write_record(const std::vector<std::string> &names) {
    if (own_ && !put_lock_bytes(static_cast<HANDLE>(handle_), lock_text(mark_, names))) {
        throw error("write", path_, EIO);
    }
}

#else

namespace {

int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

identity identity_of(const struct stat &status) {
    identity id;
    id.device = static_cast<std::uint64_t>(status.st_dev);
    id.inode = static_cast<std::uint64_t>(status.st_ino);
    id.size = static_cast<std::uint64_t>(status.st_size);
    id.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return id;
}

}  // namespace

identity regular_file(const std::string &path, const std::string &what) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        throw error("open " + what, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw not_regular(path, what);
    }
    if (::access(path.c_str(), R_OK) != 0) {
        throw error("open " + what, path, errno);
    }
    return identity_of(status);
}

bool is_regular_file(const std::string &path) noexcept {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string &path) noexcept {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

void replace(const std::string &from, const std::string &to, const notes &, double) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw error("rename " + from + " to", to, errno);
    }
}

int sync_folder(const std::string &folder) noexcept {
    const int fd =
        open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int failure = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return failure;
}

bool remove_file(const std::string &path) noexcept {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool rename_new(const std::string &from, const std::string &to) {
    // A second name, then the first one gone: link() never replaces a file.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // A file system without links (FAT): a rename that replaces nothing.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    throw error("rename " + from + " to", to, errno);
}

std::string file_identity(const std::string &path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string own_file_identity(const std::string &path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || status.st_uid != ::geteuid()) {
        return {};
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool same_name(const std::string &a, const std::string &b) { return a == b; }

pinned pinned::open(const std::string &path, const std::string &what) {
    pinned p;
    // O_PATH opens nothing for reading: a FIFO or a device never makes it
    // wait, and the descriptor keeps the file and its inode number.
    p.fd_ = open_retrying(path.c_str(), O_PATH | O_CLOEXEC);
    if (p.fd_ < 0) {
        throw error("open " + what, path, errno);
    }
    struct stat status;
    if (::fstat(p.fd_, &status) != 0) {
        throw error("open " + what, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw not_regular(path, what);
    }
    p.id_ = identity_of(status);
    // Looked at here, so that the library never meets a file it cannot open.
    if (::access(path.c_str(), R_OK) != 0) {
        throw error("open " + what, path, errno);
    }
    p.read_path_ = path;
    return p;
}

bool pinned::read_through_descriptor() {
    if (by_descriptor_) {
        return true;
    }
    const std::string through = "/proc/self/fd/" + std::to_string(fd_);
    const int fd = open_retrying(through.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A lease another process holds makes the open wait; the library waits
    // as an ordinary open would.
    if (fd < 0 && errno != EWOULDBLOCK) {
        return false;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    read_path_ = through;
    by_descriptor_ = true;
    return true;
}

bool pinned::named_by(const std::string &path) const {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && identity_of(status) == id_;
}

// The descriptor stays: it keeps the file's inode number from coming round,
// and it keeps nobody from replacing the file.
void pinned::release() noexcept {}

bool pinned::held() const { return fd_ >= 0; }

pinned::pinned(pinned &&other) noexcept
    : id_(other.id_),
      read_path_(std::move(other.read_path_)),
      by_descriptor_(other.by_descriptor_),
      fd_(other.fd_) {
    other.fd_ = -1;
}

pinned &pinned::operator=(pinned &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        id_ = other.id_;
        read_path_ = std::move(other.read_path_);
        by_descriptor_ = other.by_descriptor_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

pinned::~pinned() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

// A new file of this program's only: never an existing file, never through a
// link.
int create_new(const std::string &path) {
    return open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool name_taken() { return errno == EEXIST; }

bool write_piece(int fd, const char *bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool sync_handle(int fd) { return ::fsync(fd) == 0; }

bool write_all(int fd, const std::string &bytes) {
    return write_piece(fd, bytes.data(), bytes.size()) && sync_handle(fd);
}

void close_file(int fd) { ::close(fd); }

}  // namespace

namespace {

// What a lock file holds, read through its descriptor (at most 1 MiB).
std::string lock_bytes(int fd) {
    std::string bytes;
    char chunk[4096];
    for (off_t at = 0; bytes.size() < (1 << 20);) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return bytes;
}

// A build's lock file is modified at the start of 1970 (UTC): only its owner
// can give a file a time that is not the present, so a write by anyone else
// since the build's last shows, whatever the file's mode was meanwhile.
constexpr struct timespec lock_sealed_at = {0, 0};

bool put_lock_bytes(int fd, const std::string &bytes) {
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        return false;
    }
    // Where the time cannot be set, the next build ignores the record.
    const struct timespec times[2] = {{0, UTIME_OMIT}, lock_sealed_at};
    ::futimens(fd, times);
    return true;
}

std::string identity_text(const struct stat &status) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// A new lock file at path, for this user alone (0600, whatever the umask)
// from the moment it exists, locked, and holding its mark and the record:
// no descriptor but this one has ever been open on it. -1 with errno when
// the name is taken (EEXIST), another build locked the new file first
// (EWOULDBLOCK; it is in its place then) or the system refused; a new file
// beside the lock (`beside`) that could not be made whole is removed again.
int make_lock_file(const std::string &path, const std::vector<std::string> &record,
                   std::string &mark, bool beside) {
    const int fd =
        open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(fd, &status) != 0 ||
        !put_lock_bytes(fd, lock_text(mark = lock_mark(identity_text(status)), record))) {
        const int failure = errno;
        ::close(fd);
        if (beside) {
            ::unlink(path.c_str());
        }
        errno = failure;
        return -1;
    }
    return fd;
}

// Locks fd, waiting for another build as long as `waiting` allows.
void lock_waiting(int fd, const std::string &path, const std::string &index_name,
                  patience &waiting) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EINTR) {
            continue;
        }
        if (failure != EWOULDBLOCK || !waiting.wait()) {
            ::close(fd);
            if (failure != EWOULDBLOCK) {
                throw error("lock", path, failure);
            }
            throw std::runtime_error(lock_held(index_name, path, waiting.seconds()));
        }
    }
}

// Whether path (not followed) still names the file open as fd.
bool names(const std::string &path, int fd) {
    struct stat named, held;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

lock_look look_at(int fd, const std::string &path) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int failure = errno;
        ::close(fd);
        throw error("lock", path, failure);
    }
    lock_look look;
    look.own = status.st_uid == ::geteuid();
    look.others_may_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    look.one_name = status.st_nlink == 1;
    look.writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    look.sealed = status.st_mtim.tv_sec == lock_sealed_at.tv_sec &&
                  status.st_mtim.tv_nsec == lock_sealed_at.tv_nsec;
    look.identity = identity_text(status);
    look.bytes = lock_bytes(fd);
    return look;
}

// A new lock file of this build's in place of the one open as old: a
// descriptor anyone opened on the old one then leads to a file no name
// stands for. Made beside it and renamed over it in one step, its name
// recorded first in the old record when that is obeyed (`mark` given), so a
// build killed in between leaves nothing the next cannot find. -1, with the
// reason in `failure`, when it cannot be made or put there (another user's
// lock in a sticky folder).
int replace_lock(const std::string &path, int old, const std::string *mark,
                 const std::vector<std::string> &record, std::string &fresh_mark,
                 std::string &failure) {
    interrupt_cleanup cleanup;
    std::string fresh_path;
    int fresh = -1;
    for (int tries = 0; fresh < 0; ++tries) {
        fresh_path = fresh_lock_name(path);
        if (mark != nullptr) {
            std::vector<std::string> before = record;
            before.push_back(fs::path(fresh_path).filename().string() + " -");
            put_lock_bytes(old, lock_text(*mark, before));
        }
        fresh = make_lock_file(fresh_path, record, fresh_mark, true);
        if (fresh < 0 && (errno != EEXIST || tries == 100)) {
            failure = std::strerror(errno);
            return -1;
        }
    }
    cleanup.add(fresh_path);
    int failed = 0;
    cleanup.keep([&] {
        if (::rename(fresh_path.c_str(), path.c_str()) != 0) {
            failed = errno;
            ::unlink(fresh_path.c_str());
        }
    });
    if (failed != 0) {
        ::close(fresh);
        failure = std::strerror(failed);
        return -1;
    }
    return fresh;
}

}  // namespace

exclusive_lock::exclusive_lock(const std::string &path, const std::string &index_name,
                               double wait_seconds, const notes &note)
    : path_(path) {
    patience waiting(wait_seconds, note,
                     "waiting for another build of " + index_name + " to finish");
    int found = -1;
    for (int moved = 0;; ++moved) {
        // A name that keeps changing under the lock is another build's work.
        if (moved > 100 && !waiting.wait()) {
            throw std::runtime_error(lock_held(index_name, path, waiting.seconds()));
        }
        // Never through a link, and never a FIFO's open that waits. Another
        // user's lock file that this one may not write is enough to lock with.
        found = open_retrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (found < 0 && errno == EACCES) {
            found = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (found < 0) {
                errno = EACCES;
            }
        }
        if (found < 0 && errno == ENOENT) {
            // None yet: a new one is made in its place.
            fd_ = make_lock_file(path, {}, mark_, false);
            if (fd_ >= 0) {
                own_ = obeyed_ = true;
                return;
            }
            if (errno != EEXIST && errno != EWOULDBLOCK) {
                throw error("write", path, errno);
            }
            continue;
        }
        if (found < 0) {
            throw error("write", path, errno);  // the first file a build writes
        }
        struct stat status;
        if (::fstat(found, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(found);
            throw std::runtime_error("cannot lock " + path + ": it is not a regular file");
        }
        lock_waiting(found, path, index_name, waiting);
        // Another build may have put a new lock file in its place meanwhile.
        if (names(path, found)) {
            break;
        }
        ::close(found);
    }
    // Looked at with the lock held: its owner may have changed it meanwhile.
    const lock_look look = look_at(found, path);
    const std::string why = not_obeyed(look);
    const std::vector<std::string> record =
        why.empty() ? records_after_mark(look.bytes) : std::vector<std::string>();
    const std::string old_mark = lock_mark(look.identity);
    std::string failure;
    fd_ = replace_lock(path, found, why.empty() ? &old_mark : nullptr, record, mark_, failure);
    own_ = fd_ >= 0;
    if (own_) {
        ::close(found);
    } else {
        fd_ = found;
    }
    obeyed_ = obeyed(look, why, own_, failure, path, note);
    if (obeyed_) {
        record_ = record;
    }
}

exclusive_lock::~exclusive_lock() { ::close(fd_); }

void exclusive_lock::write_record(const std::vector<std::string> &names) {
    if (own_ && !put_lock_bytes(fd_, lock_text(mark_, names))) {
        throw error("write", path_, errno);
    }
}

#endif

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder.empty() ? "." : folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool write_new_file(const std::string &path, const std::string &bytes, interrupt_cleanup &cleanup) {
    const auto file = create_new(path);
#if defined(_WIN32)
    if (file == nullptr) {
        if (name_taken()) {
            return false;
        }
        throw error("write", path, EACCES);
    }
#else
    if (file < 0) {
        if (name_taken()) {
            return false;
        }
        throw error("write", path, errno);
    }
#endif
    cleanup.add(path);
    const bool written = write_all(file, bytes);
    const int failure = written ? 0 : (errno != 0 ? errno : EIO);
    close_file(file);
    if (!written) {
        remove_file(path);
        throw error("write", path, failure);
    }
    return true;
}

// The paths a stop removes, of every interrupt_cleanup alive. The signal
// handler reads them, so they are plain arrays: a slot's path is written
// before the flag that makes it visible, and the flag cleared before the
// path is written again.
namespace {

constexpr int max_pending = 32;
char pending_paths[max_pending][4096];
volatile sig_atomic_t pending_used[max_pending];
core::lock registry;  // the slots and the count of objects alive
int alive = 0;

#if !defined(_WIN32)
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];

void remove_and_stop(int signal_number) {
    for (int i = 0; i < max_pending; ++i) {
        if (pending_used[i]) {
            ::unlink(pending_paths[i]);
        }
    }
    // End as the signal asks: with its default action, which ends the process.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stop_signals) {
        sigaddset(&set, s);
    }
    return set;
}

static_assert(sizeof(sigset_t) <= 256, "a signal mask fits its room");
#else
// Ctrl+C, Ctrl+Break or the console closing run this on a thread of its own.
// While a step is kept the stop waits for it; then the files are removed
// (they share deletion, so that a handle still open on one does not keep it)
// and the process ends as a stopped console program does.
volatile LONG holding = 0;
volatile LONG stop_waiting = 0;
constexpr UINT stopped_by_console = 0xC000013A;  // STATUS_CONTROL_C_EXIT

void remove_pending_and_exit() {
    for (int i = 0; i < max_pending; ++i) {
        if (pending_used[i]) {
            DeleteFileA(pending_paths[i]);
        }
    }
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
    remove_pending_and_exit();
    return TRUE;
}
#endif

}  // namespace

interrupt_cleanup::interrupt_cleanup() {
    const held taken(registry);
    if (alive++ > 0) {
        return;  // the handlers are in place
    }
#if defined(_WIN32)
    InterlockedExchange(&stop_waiting, 0);
    SetConsoleCtrlHandler(on_console_stop, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = remove_and_stop;
    action.sa_mask = stop_set();
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &action, &previous_actions[i]);
        // A signal the caller ignores stays ignored (nohup).
        if (previous_actions[i].sa_handler == SIG_IGN) {
            sigaction(stop_signals[i], &previous_actions[i], nullptr);
        }
    }
#endif
}

interrupt_cleanup::~interrupt_cleanup() {
    hold_signals();
    for (int i = 0; i < slot_count_; ++i) {
        remove_file(pending_paths[slots_[i]]);
    }
    forget_all();
    {
        const held taken(registry);
        if (--alive == 0) {
#if defined(_WIN32)
            SetConsoleCtrlHandler(on_console_stop, FALSE);
#else
            for (int i = 0; i < 3; ++i) {
                sigaction(stop_signals[i], &previous_actions[i], nullptr);
            }
#endif
        }
    }
    release_signals();
}

void interrupt_cleanup::add(const std::string &path) {
    hold_signals();
    try {
        add_held(path);
    } catch (...) {
        release_signals();
        throw;
    }
    release_signals();
}

void interrupt_cleanup::add_held(const std::string &path) {
    if (path.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too long a temporary name: " + path);
    }
    const held taken(registry);
    int slot = 0;
    while (slot < max_pending && pending_used[slot]) {
        ++slot;
    }
    if (slot == max_pending || slot_count_ == most_slots) {
        throw std::runtime_error("too many temporary files at once: " + path);
    }
    std::memcpy(pending_paths[slot], path.c_str(), path.size() + 1);
    pending_used[slot] = 1;
    slots_[slot_count_++] = slot;
}

bool interrupt_cleanup::rename_new(const std::string &from, const std::string &to) {
    if (to.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too long a name: " + to);
    }
    hold_signals();
    bool moved = false;
    try {
        moved = files::rename_new(from, to);
        if (moved) {
            const held taken(registry);
            for (int i = 0; i < slot_count_; ++i) {
                char *path = pending_paths[slots_[i]];
                if (from == path) {
                    pending_used[slots_[i]] = 0;
                    std::memcpy(path, to.c_str(), to.size() + 1);
                    pending_used[slots_[i]] = 1;
                }
            }
        }
    } catch (...) {
        release_signals();
        throw;
    }
    release_signals();
    return moved;
}

void interrupt_cleanup::forget_all() {
    const held taken(registry);
    for (int i = 0; i < slot_count_; ++i) {
        pending_used[slots_[i]] = 0;
    }
    slot_count_ = 0;
}

void interrupt_cleanup::hold_signals() {
#if defined(_WIN32)
    InterlockedIncrement(&holding);
#else
    if (held_depth_++ == 0) {
        const sigset_t set = stop_set();
        pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t *>(held_mask_));
    }
#endif
}

void interrupt_cleanup::release_signals() {
#if defined(_WIN32)
    if (InterlockedDecrement(&holding) == 0 && InterlockedCompareExchange(&stop_waiting, 0, 0)) {
        remove_pending_and_exit();
    }
#else
    if (--held_depth_ == 0) {
        pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(held_mask_), nullptr);
    }
#endif
}

atomic_file::atomic_file(const std::string &path) : path_(path) {
    // What is there may be replaced only when it is a regular file or a link
    // (which the rename replaces, never writing through it): a FIFO would wait
    // for a reader, a device or folder is no place for a file.
    if (exists(path) && !is_regular_file(path) && !fs::is_symlink(path)) {
        throw std::runtime_error("cannot write " + path + ": it is not a regular file");
    }
    const fs::path target(path);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const std::string candidate =
            (target.parent_path() /
             ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000000)))
                .string();
        const auto file = create_new(candidate);
#if defined(_WIN32)
        const bool made = file != nullptr;
#else
        const bool made = file >= 0;
#endif
        if (made) {
            handle_ = file;
            temporary_ = candidate;
            cleanup_.add(candidate);
            return;
        }
        if (!name_taken()) {
            throw error("write", path, errno != 0 ? errno : EACCES);
        }
        if (attempt == 100) {
            throw std::runtime_error("cannot write " + path +
                                     ": no free name beside it for the new file");
        }
    }
}

atomic_file::~atomic_file() {
    if (!temporary_.empty()) {
        close_file(handle_);
        remove_file(temporary_);
    }
}

void atomic_file::write(std::string_view bytes) {
    if (!write_piece(handle_, bytes.data(), bytes.size())) {
        throw error("write", path_, errno != 0 ? errno : EIO);
    }
}

void atomic_file::commit() {
    const bool synced = sync_handle(handle_);
    const int failure = synced ? 0 : (errno != 0 ? errno : EIO);
    close_file(handle_);
    if (!synced) {
        remove_file(temporary_);
        temporary_.clear();
        throw error("write", path_, failure);
    }
    const std::string temporary = temporary_;
    cleanup_.keep([&] { replace(temporary, path_); });
    temporary_.clear();
    sync_folder(fs::path(path_).parent_path().string());
}

#if defined(_WIN32)

std::string read_bytes(const std::string &path, const std::string &what) {
    if (exists(path) && !is_regular_file(path)) {
        throw not_regular(path, what);
    }
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        throw error("open", path, errno);
    }
    // A device name (CON, NUL) or a pipe has no attributes of a folder.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)))) != FILE_TYPE_DISK) {
        std::fclose(in);
        throw not_regular(path, what);
    }
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.append(chunk, got);
    }
    const int failed = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (failed != 0) {
        throw error("read", path, failed);
    }
    return bytes;
}

#else

std::string read_bytes(const std::string &path, const std::string &what) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw not_regular(path, what);
    }
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw error("open", path, errno);
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw not_regular(path, what);
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int failure = errno;
            ::close(fd);
            throw error("read", path, failure);
        }
    }
    ::close(fd);
    return bytes;
}

#endif

}  // namespace zarv::station::core::files

namespace zarv::station::core {

std::string read_file(const std::string &path) {
    files::regular_file(path, "the file");
    return files::read_bytes(path, "the file");
}

}  // namespace zarv::station::core

namespace zarv::station::core {

bool is_regular_file(const std::string &path) noexcept { return files::is_regular_file(path); }

void check_regular_file(const std::string &path, const std::string &what) {
    files::regular_file(path, what);
}

bool same_file(const std::string &a, const std::string &b) noexcept {
    std::error_code failed;
    return fs::equivalent(a, b, failed) && !failed;
}

}  // namespace zarv::station::core
