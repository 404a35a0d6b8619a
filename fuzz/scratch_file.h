// One scratch file per fuzzing process, rewritten for every input, and one
// scratch folder for the targets that need several files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline void remove_scratch();

inline const std::string &scratch_path() {
    static const std::string path =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/zarv-fuzz-" +
        std::to_string(static_cast<long>(getpid())) + ".bin";
    static const int removed_at_exit = std::atexit(remove_scratch);
    (void)removed_at_exit;
    return path;
}

inline void remove_scratch() { ::unlink(scratch_path().c_str()); }

inline void remove_scratch_folder();

// Made at the first call, removed with all it holds when the process ends.
inline const std::string &scratch_folder() {
    static const std::string path = [] {
        const std::string folder = scratch_path() + ".d";
        std::error_code failed;
        std::filesystem::remove_all(folder, failed);  // a process of the same number before
        if (!std::filesystem::create_directory(folder, failed)) {
            std::abort();
        }
        return folder;
    }();
    static const int removed_at_exit = std::atexit(remove_scratch_folder);
    (void)removed_at_exit;
    return path;
}

inline void remove_scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder(), ignored);
}

inline void write_scratch(const std::uint8_t *bytes, std::size_t size) {
    const int fd = ::open(scratch_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Takes a value of type T from the front of the input, zero when it runs out.
template <class T>
T take(const std::uint8_t *&data, std::size_t &size) {
    T value{};
    unsigned char *out = reinterpret_cast<unsigned char *>(&value);
    for (std::size_t i = 0; i < sizeof value && size > 0; ++i, --size) {
        out[i] = *data++;
    }
    return value;
}
