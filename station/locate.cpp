// Where the station finds the library and its data files when nobody says:
// relative to the running program, so that a tree can be moved.
#include <vector>

#include "files.h"
#include "station.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zarv::station {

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

std::string default_library_path() {
    const std::string folder = program_folder();
    if (!folder.empty()) {
        const std::string beside = folder + separator + library_name;
        if (files::is_regular_file(beside)) {
            return beside;
        }
    }
    return library_name;
}

std::string default_data_file(const std::string &name) {
    const std::string folder = program_folder();
    if (folder.empty()) {
        return {};
    }
    for (const std::string &candidate :
         {folder + separator + name, folder + separator + ".." + separator + "share" + separator +
                                         "zarv_dll" + separator + name}) {
        if (files::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace zarv::station
