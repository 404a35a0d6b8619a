// The station's platform layer on POSIX systems (Linux first: /proc, O_PATH
// and flock are used where they are there).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform.h"

namespace zarv::station::platform {

std::string error_text(int code) { return std::strerror(code); }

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
