#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "lock.h"
#include "zarv_station.hpp"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zarv::station::files {

std::runtime_error error(const std::string &what, const std::string &path, int system_error) {
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(system_error));
}

namespace {

std::runtime_error not_regular(const std::string &path, const std::string &what) {
    return std::runtime_error(what + " " + path + " is not a regular file");
}

}  // namespace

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

void write_durably(const std::string &path, const std::string &bytes) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw error("write", path, errno);
    }
    bool done = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                std::fflush(out) == 0 && _commit(_fileno(out)) == 0;
    const int failure = done ? 0 : (errno != 0 ? errno : EIO);
    done = std::fclose(out) == 0 && done;
    if (!done) {
        throw error("write", path, failure != 0 ? failure : EIO);
    }
}

void replace(const std::string &from, const std::string &to) {
    if (!MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw error("rename " + from + " to", to, EACCES);
    }
}

void sync_folder(const std::string &) noexcept {}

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

}  // namespace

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
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const identity now = identity_of(handle);
    CloseHandle(handle);
    return now == id_;
}

void pinned::release() noexcept {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

bool pinned::held() const { return handle_ != nullptr; }

bool pinned::read_through_descriptor() { return false; }

}  // namespace zarv::station::files

namespace zarv::station {

void lock::acquire() noexcept { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slim_)); }

void lock::release() noexcept { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slim_)); }

}  // namespace zarv::station

namespace zarv::station::files {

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
void *create_new(const std::string &path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool write_all(void *handle, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(static_cast<HANDLE>(handle), bytes.data() + done, chunk, &wrote, nullptr) ||
            wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return FlushFileBuffers(static_cast<HANDLE>(handle)) != 0;
}

}  // namespace

exclusive_lock::exclusive_lock(const std::string &path) {
    // Opened without sharing: a second build's open fails until the first
    // closes it.
    for (;;) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            return;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            throw error("lock", path, EACCES);
        }
        Sleep(50);
    }
}

exclusive_lock::~exclusive_lock() { CloseHandle(static_cast<HANDLE>(handle_)); }

#else

namespace {

int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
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
    identity id;
    id.device = static_cast<std::uint64_t>(status.st_dev);
    id.inode = static_cast<std::uint64_t>(status.st_ino);
    id.size = static_cast<std::uint64_t>(status.st_size);
    id.modified_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return id;
}

bool is_regular_file(const std::string &path) noexcept {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string &path) noexcept {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

void write_durably(const std::string &path, const std::string &bytes) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw error("write", path, errno);
    }
    int failure = 0;
    for (std::size_t done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            failure = errno;
        }
    }
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) {
        failure = errno;
    }
    if (failure != 0) {
        throw error("write", path, failure);
    }
}

void replace(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw error("rename " + from + " to", to, errno);
    }
}

void sync_folder(const std::string &folder) noexcept {
    const int fd =
        open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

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

bool write_all(int fd, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return ::fsync(fd) == 0;
}

}  // namespace

exclusive_lock::exclusive_lock(const std::string &path) {
    fd_ = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        throw error("write", path, errno);  // the first file a build writes
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int failure = errno;
        ::close(fd_);
        throw error("lock", path, failure);
    }
}

exclusive_lock::~exclusive_lock() { ::close(fd_); }

#endif

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder.empty() ? "." : folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

void remove_quietly(const std::string &path) noexcept { std::remove(path.c_str()); }

// The paths an interrupted build removes. The signal handler reads them, so
// they are plain arrays filled before the count that makes them visible.
namespace {

constexpr int max_pending = 4;
char pending_paths[max_pending][4096];
volatile sig_atomic_t pending_count = 0;

#if !defined(_WIN32)
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
sigset_t held_mask;

void remove_and_stop(int signal_number) {
    for (int i = 0; i < pending_count; ++i) {
        ::unlink(pending_paths[i]);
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
#endif

}  // namespace

interrupt_cleanup::interrupt_cleanup() {
    pending_count = 0;
#if !defined(_WIN32)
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
    for (int i = 0; i < pending_count; ++i) {
        remove_quietly(pending_paths[i]);
    }
    pending_count = 0;
#if !defined(_WIN32)
    for (int i = 0; i < 3; ++i) {
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    }
#endif
    release_signals();
}

void interrupt_cleanup::add(const std::string &path) {
    if (pending_count == max_pending || path.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too many or too long temporary names: " + path);
    }
    hold_signals();
    std::memcpy(pending_paths[pending_count], path.c_str(), path.size() + 1);
    pending_count = pending_count + 1;
    release_signals();
}

void interrupt_cleanup::forget_all() { pending_count = 0; }

void interrupt_cleanup::hold_signals() {
#if !defined(_WIN32)
    const sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, &held_mask);
#endif
}

void interrupt_cleanup::release_signals() {
#if !defined(_WIN32)
    sigprocmask(SIG_SETMASK, &held_mask, nullptr);
#endif
}

}  // namespace zarv::station::files

namespace zarv::station {

std::string read_file(const std::string &path) {
    files::regular_file(path, "the file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw files::error("open", path, errno);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw files::error("read", path, errno);
    }
    return bytes.str();
}

void write_file_atomically(const std::string &path, const std::string &bytes) {
    // What is there may be replaced only when it is a regular file: a FIFO
    // would wait for a reader, a device or folder is no place for a file.
    if (files::exists(path) && !files::is_regular_file(path)) {
        throw std::runtime_error("cannot write " + path + ": it is not a regular file");
    }
    const fs::path target(path);
    std::random_device random;
    files::interrupt_cleanup cleanup;
    for (int attempt = 0;; ++attempt) {
        const std::string temporary =
            (target.parent_path() /
             ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000000)))
                .string();
#if defined(_WIN32)
        void *handle = files::create_new(temporary);
        if (handle == nullptr) {
            if (GetLastError() == ERROR_FILE_EXISTS && attempt < 100) {
                continue;
            }
            throw files::error("write", path, EACCES);
        }
        cleanup.add(temporary);
        const bool written = files::write_all(handle, bytes);
        CloseHandle(static_cast<HANDLE>(handle));
#else
        const int fd = files::create_new(temporary);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) {
                continue;
            }
            throw files::error("write", path, errno);
        }
        cleanup.add(temporary);
        const bool written = files::write_all(fd, bytes);
        const int failure = written ? 0 : errno;
        ::close(fd);
        if (!written) {
            throw files::error("write", path, failure != 0 ? failure : EIO);
        }
#endif
#if defined(_WIN32)
        if (!written) {
            throw files::error("write", path, ENOSPC);
        }
#endif
        cleanup.keep([&] { files::replace(temporary, path); });
        files::sync_folder(target.parent_path().string());
        return;
    }
}

}  // namespace zarv::station

namespace zarv::station {

bool is_regular_file(const std::string &path) noexcept { return files::is_regular_file(path); }

void check_regular_file(const std::string &path, const std::string &what) {
    files::regular_file(path, what);
}

bool same_file(const std::string &a, const std::string &b) noexcept {
    std::error_code failed;
    return fs::equivalent(a, b, failed) && !failed;
}

}  // namespace zarv::station
