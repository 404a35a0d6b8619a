#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "exports.h"
#include "platform/platform.h"

namespace zarv::station::core {

namespace {

// Why the system's loader is not given a name this long ("" when it may
// be): glibc's dlopen copies a bare name onto its stack for each folder it
// searches, so one of megabytes overflows it. No file's name or path is
// longer than the system takes, so nothing that could load is refused.
std::string refused_name(const std::string &path) {
    const platform::name_limit limit = platform::library_name_limit(path);
    if (path.size() <= limit.most) {
        return {};
    }
    return "the name is " + std::to_string(path.size()) + " bytes long; this system takes " +
           std::to_string(limit.most) + " at most for " + limit.what;
}

template <class Pointer>
void resolve(void *handle, const char *name, Pointer &slot) {
    void *address = platform::library_export(handle, name);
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
    handle_ = platform::load_library(path, reason);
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
        platform::free_library(handle_);
        throw;
    }
}

library::exports::~exports() {
    uo_angle_CPP_DESTRUCTOR(angle);
    zarv_dll_CPP_DESTRUCTOR(terms);
    platform::free_library(handle_);
}

library::library(const std::string &path)
    : path_(path.empty() ? default_library_path() : path),
      exports_(std::make_unique<exports>(path_)) {}

library::~library() = default;

}  // namespace zarv::station::core
