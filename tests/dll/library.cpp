/*
 * Loads the library under test once per run and redirects standard error into a temporary file, so
 * a test can read back what a call wrote there.
 */
#include "library.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

const zarv_library &test_library() {
    try {
        // A function-local static is built once, on first use; if loading throws, the reason is
        // printed and the run aborts, so no test sees a half-loaded library.
        static const zarv_library library(ZARV_LIBRARY_PATH);
        return library;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

stderr_capture::stderr_capture() {
    std::fflush(stderr);
    char path[] = "/tmp/zarv-stderr-XXXXXX";
    file_ = mkstemp(path);
    // Unlinking at once leaves the file reachable only through file_, so it disappears when finish
    // closes it.
    unlink(path);
    saved_ = dup(STDERR_FILENO);
    dup2(file_, STDERR_FILENO);
}

std::string stderr_capture::finish() {
    if (finished_) {
        return {};
    }
    finished_ = true;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    // pread from offset 0 is needed because the library's writes through the shared descriptor
    // left its offset at the end.
    while ((n = pread(file_, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    close(file_);
    return text;
}

stderr_capture::~stderr_capture() { finish(); }
