// Where the station finds the library and its data files when nobody says:
// relative to the running program, so that a tree can be moved.
#include <vector>

#include "core.hpp"
#include "files.h"
#include "platform/platform.h"
#include "text.h"

namespace zarv::station::core {

std::string program_folder() { return platform::program_folder(); }

std::string station_folder() { return platform::module_folder(); }

std::string user_data_folder() { return platform::user_data_folder(); }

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
        const std::string beside = folder + platform::folder_separator + platform::dll_file_name;
        if (files::is_regular_file(beside)) {
            return beside;
        }
    }
    return platform::dll_file_name;
}

std::vector<std::string> data_file_places(const std::string &name) {
    // A name, looked for in the station's folders: a path would lead out of
    // them.
    if (!plain_file_name(name)) {
        throw bad_input("the data file name '" + message_text(name) +
                        "' is not a file name: it must not be empty, '.' or '..', nor hold "
                        "'/', '\\' or ':'");
    }
    const char separator = platform::folder_separator;
    std::vector<std::string> places;
    // The user's own folder first: a country index installed there by an
    // update is newer than the one the tree came with.
    const std::string own = user_data_folder();
    if (!own.empty()) {
        places.push_back(own + separator + name);
    }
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
