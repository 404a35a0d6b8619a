// The station's platform layer on POSIX systems (Linux first: /proc, O_PATH
// and flock are used where they are there).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform.h"

namespace zarv::station::platform {

namespace {

int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int descriptor(const file &f) { return static_cast<int>(f.raw()); }

}  // namespace

std::string error_text(int code) { return std::strerror(code); }

void file::close() noexcept {
    if (raw_ != none && !borrowed_) {
        ::close(static_cast<int>(raw_));
    }
    raw_ = none;
}

file standard_input() noexcept { return file(STDIN_FILENO, true); }

int open_to_read(const std::string &path, file &opened) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    // Read as any file is read, waiting for the disk, once it is open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened = file(fd);
    return 0;
}

std::int64_t read_some(const file &from, char *into, std::size_t room, int &error) {
    for (;;) {
        const ssize_t got = ::read(descriptor(from), into, room);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

bool read_would_wait(const file &from) noexcept {
    pollfd ready{};
    ready.fd = descriptor(from);
    ready.events = POLLIN;
    int found;
    do {
        found = ::poll(&ready, 1, 0);
    } while (found < 0 && errno == EINTR);
    return found == 0;
}

bool write_standard_output(std::string_view bytes, int &error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool standard_output_is_live() noexcept {
    struct stat status {};
    return fstat(STDOUT_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(STDOUT_FILENO));
}

name_limit library_name_limit(const std::string &path) {
    if (path.find('/') == std::string::npos) {
        return {NAME_MAX, "a file name (NAME_MAX)"};
    }
    return {PATH_MAX - 1, "a path (PATH_MAX)"};
}

void *load_library(const std::string &path, std::string &reason) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reason = dlerror();
    }
    return handle;
}

void free_library(void *library) noexcept { dlclose(library); }

void *library_export(void *library, const char *name) noexcept { return dlsym(library, name); }

const char folder_separator = '/';
const char *const dll_file_name = "libzarv_dll.so.1";

std::string program_folder() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    const std::string full(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string module_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&module_folder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // The path the library was loaded by, links not followed: where the
    // loader found it is where its neighbours are (a lib/ folder of links in
    // a build tree, as in an installed one). A name without a folder is the
    // program itself (the station linked into it).
    const std::string full = info.dli_fname;
    if (full.find('/') == std::string::npos) {
        return program_folder();
    }
    // The folder itself without "..", links in its path followed (the
    // file's own link is not).
    const std::string folder = full.substr(0, full.rfind('/'));
    std::vector<char> resolved(PATH_MAX + 1);
    return realpath(folder.empty() ? "/" : folder.c_str(), resolved.data()) != nullptr
               ? std::string(resolved.data())
               : folder;
}

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return parts;
}

}  // namespace zarv::station::platform
