/*
 * Loads the library once per run with dlopen and fills one function pointer per export with dlsym,
 * aborting with a message on standard error if either fails; the function-local static runs the
 * load only once. stderr_capture points descriptor 2 at a temporary file until finish restores it
 * and reads the file back; later calls to finish return empty text, and the destructor restores
 * the descriptor if finish was never called.
 */
#include "library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

const zarv_library &zarv_library::get() {
    static const zarv_library library = [] {
        zarv_library loaded;
        void *handle = dlopen(ZARV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", ZARV_LIBRARY_PATH, dlerror());
            std::abort();
        }
#define ZARV_RESOLVE(name)                                                       \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handle, #name)); \
    if (loaded.name == nullptr) {                                                \
        std::fprintf(stderr, "export %s not found\n", #name);                    \
        std::abort();                                                            \
    }
        ZARV_EXPORTS(ZARV_RESOLVE)
#undef ZARV_RESOLVE
        return loaded;
    }();
    return library;
}

std::string fixture(const std::string &name) { return std::string(ZARV_FIXTURES) + "/" + name; }

stderr_capture::stderr_capture() {
    // Flushing first keeps earlier buffered output out of the capture.
    std::fflush(stderr);
    char path[] = "/tmp/zarv-stderr-XXXXXX";
    file_ = mkstemp(path);
    // The file is removed at once; the open descriptor keeps it usable until it is closed.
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
    // pread from offset 0, since the file position was left at the end by the writes.
    while ((n = pread(file_, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    close(file_);
    return text;
}

stderr_capture::~stderr_capture() { finish(); }
