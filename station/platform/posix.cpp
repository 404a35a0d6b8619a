// The station's platform layer on POSIX systems (Linux first: /proc, O_PATH
// and flock are used where they are there).
#include <dlfcn.h>
#include <limits.h>
#include <time.h>

#include <cstring>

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

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return parts;
}

}  // namespace zarv::station::platform
