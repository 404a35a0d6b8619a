// A build's lock file on Windows: a file held open without sharing, for its
// user alone, that a new one replaces when nothing else holds it.
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "../lock_file.h"
#include "win32.h"

namespace fs = std::filesystem;

namespace zarv::station::core::files {

using platform::identity_of;
using platform::owned_by_this_user;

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
                if (HANDLE made_now = make_lock_file(path, {}, mark_)) {
                    file_ = platform::file(reinterpret_cast<std::intptr_t>(made_now));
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
                    file_ = platform::file(reinterpret_cast<std::intptr_t>(fresh));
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
        file_ = platform::file(reinterpret_cast<std::intptr_t>(found));
        obeyed_ = obeyed(look, why, false, failure, path, note);
        return;
    }
}

void exclusive_lock::write_record(const std::vector<std::string> &names) {
    if (own_ && !put_lock_bytes(reinterpret_cast<HANDLE>(file_.raw()), lock_text(mark_, names))) {
        throw error("write", path_, EIO);
    }
}

}  // namespace zarv::station::core::files
