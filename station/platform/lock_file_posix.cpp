// A build's lock file on POSIX: a file locked with flock, for its user
// alone, that a new one replaces by a rename once it is locked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "../lock_file.h"
#include "posix.h"

namespace fs = std::filesystem;

namespace zarv::station::core::files {

using platform::open_retrying;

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
            const int made = make_lock_file(path, {}, mark_, false);
            if (made >= 0) {
                file_ = platform::file(made);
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
    const int fresh =
        replace_lock(path, found, why.empty() ? &old_mark : nullptr, record, mark_, failure);
    own_ = fresh >= 0;
    if (own_) {
        ::close(found);
        file_ = platform::file(fresh);
    } else {
        file_ = platform::file(found);
    }
    obeyed_ = obeyed(look, why, own_, failure, path, note);
    if (obeyed_) {
        record_ = record;
    }
}

void exclusive_lock::write_record(const std::vector<std::string> &names) {
    if (own_ && !put_lock_bytes(static_cast<int>(file_.raw()), lock_text(mark_, names))) {
        throw error("write", path_, errno);
    }
}

}  // namespace zarv::station::core::files
