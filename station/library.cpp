#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "exports.h"
#include "files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zarv::station::core {

namespace {

#if defined(_WIN32)
// A path is made full in an area of this size before it is loaded.
constexpr DWORD full_path_room = MAX_PATH * 4;
#endif

// Why the system's loader is not given a name this long ("" when it may
// be): glibc's dlopen copies a bare name onto its stack for each folder it
// searches, so one of megabytes overflows it. No file's name or path is
// longer than the system takes, so nothing that could load is refused.
std::string refused_name(const std::string &path) {
#if defined(_WIN32)
    const bool bare = path.find_first_of("\\/:") == std::string::npos;
    const std::size_t most = bare ? 255 : static_cast<std::size_t>(full_path_room) - 1;
    const char *limit = bare ? "a file name (255 characters)" : "a path (MAX_PATH * 4)";
#else
    const bool bare = path.find('/') == std::string::npos;
    const std::size_t most = bare ? NAME_MAX : PATH_MAX - 1;
    const char *limit = bare ? "a file name (NAME_MAX)" : "a path (PATH_MAX)";
#endif
    if (path.size() <= most) {
        return {};
    }
    return "the name is " + std::to_string(path.size()) + " bytes long; this system takes " +
           std::to_string(most) + " at most for " + limit;
}

void *open_library(const std::string &path, std::string &reason) {
#if defined(_WIN32)
    // Never the current folder: a zarv_dll.dll someone put there would run
    // its code in this process. A bare name is looked for beside the program
    // and in the system folder only; a path is loaded as the full path it
    // stands for, its own imports from its folder and the system folder.
    HMODULE module = nullptr;
    if (path.find_first_of("\\/:") == std::string::npos) {
        module = LoadLibraryExA(path.c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        char full[full_path_room];
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full) {
            reason = files::system_message(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        module = LoadLibraryExA(full, nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (module == nullptr) {
        reason = files::system_message(GetLastError());
    }
    return reinterpret_cast<void *>(module);
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reason = dlerror();
    }
    return handle;
#endif
}

void close_library(void *handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

template <class Pointer>
void resolve(void *handle, const char *name, Pointer &slot) {
#if defined(_WIN32)
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
#else
    void *address = dlsym(handle, name);
#endif
    if (address == nullptr) {
        throw std::runtime_error(std::string("the library has no export ") + name);
    }
    static_assert(sizeof slot == sizeof address, "function and data pointers differ");
    std::memcpy(&slot, &address, sizeof slot);
}

}  // namespace

library::exports::exports(const std::string &path) {
    const std::string refused = refused_name(path);
    if (!refused.empty()) {
        throw std::runtime_error("cannot load '" + message_text(path) + "': " + refused);
    }
    std::string reason;
    handle_ = open_library(path, reason);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load " + path + ": " + reason);
    }
    try {
#define ZARV_RESOLVE(name) resolve(handle_, #name, name)
        ZARV_RESOLVE(zarv_dllcf_angle);
        ZARV_RESOLVE(zarv_dll_CPP_CONSTRUCTOR);
        ZARV_RESOLVE(zarv_dll_CPP_DESTRUCTOR);
        ZARV_RESOLVE(uo_anglecf_ewinkel);
        ZARV_RESOLVE(uo_anglecf_angle);
        ZARV_RESOLVE(uo_anglecf_r);
        ZARV_RESOLVE(uo_angle_CPP_CONSTRUCTOR);
        ZARV_RESOLVE(uo_angle_CPP_DESTRUCTOR);
        ZARV_RESOLVE(uo_qrzcf_get_qrz_header_index);
        ZARV_RESOLVE(uo_qrzcf_get_qrz_index_block);
        ZARV_RESOLVE(uo_qrzcf_get_qrz_strcmp);
        ZARV_RESOLVE(uo_qrzcf_get_qrz_data);
        ZARV_RESOLVE(uo_qrz_CPP_CONSTRUCTOR);
        ZARV_RESOLVE(uo_qrz_CPP_DESTRUCTOR);
#undef ZARV_RESOLVE
        angle = uo_angle_CPP_CONSTRUCTOR();
        terms = zarv_dll_CPP_CONSTRUCTOR();
        if (angle == nullptr || terms == nullptr) {
            throw std::bad_alloc();
        }
    } catch (...) {
        if (angle != nullptr) {
            uo_angle_CPP_DESTRUCTOR(angle);
        }
        if (terms != nullptr) {
            zarv_dll_CPP_DESTRUCTOR(terms);
        }
        close_library(handle_);
        throw;
    }
}

library::exports::~exports() {
    uo_angle_CPP_DESTRUCTOR(angle);
    zarv_dll_CPP_DESTRUCTOR(terms);
    close_library(handle_);
}

library::library(const std::string &path)
    : path_(path.empty() ? default_library_path() : path),
      exports_(std::make_unique<exports>(path_)) {}

library::~library() = default;

}  // namespace zarv::station::core
