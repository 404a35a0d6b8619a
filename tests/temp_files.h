// A temporary folder for a test's files, removed with everything in it.
#pragma once

#include <string>

class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder &) = delete;
    temp_folder &operator=(const temp_folder &) = delete;

    const std::string &path() const { return path_; }
    // Writes a file of exactly these bytes and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;

private:
    std::string path_;
};
