// Where the station finds the library and its data files when nobody says:
// relative to the running program, so that a tree can be moved.
#include <vector>

#include "core.hpp"
#include "files.h"
#include "text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zarv::station::core {

namespace {

#if defined(_WIN32)
constexpr char separator = '\\';
constexpr const char *library_name = "zarv_dll.dll";
#else
constexpr char separator = '/';
constexpr const char *library_name = "libzarv_dll.so.1";
#endif

}  // namespace

std::string program_folder() {
    std::vector<char> path(4096);
#if defined(_WIN32)
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return {};
    }
    std::string full(path.data(), length);
    const std::size_t slash = full.find_last_of("\\/");
#else
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    std::string full(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string station_folder() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&station_folder), &self)) {
        return {};
    }
    std::vector<char> path(4096);
    const DWORD length = GetModuleFileNameA(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return {};
    }
    const std::string full(path.data(), length);
    const std::size_t slash = full.find_last_of("\\/");
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&station_folder), &info) == 0 ||
        info.dli_fname == nullptr) {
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
#endif
#if defined(_WIN32)
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
#endif
}

namespace {

// The folders the station's own files are looked for in, in order: the
// station library's, the program's; neither twice.
std::vector<std::string> home_folders() {
    std::vector<std::string> folders;
    for (const std::string &folder : {station_folder(), program_folder()}) {
        if (!folder.empty() && (folders.empty() || !same_file(folders[0], folder))) {
            folders.push_back(folder);
        }
    }
    return folders;
}

}  // namespace

std::string default_library_path() {
    for (const std::string &folder : home_folders()) {
        const std::string beside = folder + separator + library_name;
        if (files::is_regular_file(beside)) {
            return beside;
        }
    }
    return library_name;
}

std::vector<std::string> data_file_places(const std::string &name) {
    // A name, looked for in the station's folders: a path would lead out of
    // them.
    if (!plain_file_name(name)) {
        throw bad_input("the data file name '" + message_text(name) +
                        "' is not a file name: it must not be empty, '.' or '..', nor hold "
                        "'/', '\\' or ':'");
    }
    std::vector<std::string> places;
    for (const std::string &folder : home_folders()) {
        places.push_back(folder + separator + name);
        // The folder is a full path without "..": its parent is the tree's root.
        const std::size_t up = folder.find_last_of("\\/");
        const std::string root = up == std::string::npos ? folder : folder.substr(0, up);
        places.push_back(root + separator + "share" + separator + "zarv_dll" + separator + name);
    }
    return places;
}

std::string default_data_file(const std::string &name) {
    for (const std::string &candidate : data_file_places(name)) {
        if (files::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace zarv::station::core
