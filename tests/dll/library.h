// The library as a host sees it: loaded at run time by path, every export
// resolved by name.
#pragma once

#include <string>

#include "exports.h"

// The loader the station library uses: the fourteen exports by name.
using zarv_library = zarv::station::core::library::exports;

// The library loaded once for the whole test run, every export resolved by
// name; a failure to load or to resolve ends the run with the reason.
const zarv_library &test_library();

// Captures what the library writes on standard error during a call.
class stderr_capture {
public:
    stderr_capture();
    ~stderr_capture();
    // Stops capturing and returns what was written.
    std::string finish();

private:
    int saved_ = -1;
    int file_ = -1;
    bool finished_ = false;
};
