/*
 * Makes a uniquely named folder under the system temporary directory, writes whole files into it,
 * and deletes the folder and its contents when the object is destroyed.
 */
#include "temp_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

temp_folder::temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarv-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer in place, so pattern then holds the new
    // folder's path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_folder::write(const std::string &name, const std::string &bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
    return file;
}
