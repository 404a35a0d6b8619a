// Where zarv-host finds the library and its sample index when the command
// line does not say. Nothing of the build is compiled in, so an installed or
// unpacked tree can be moved and still works.
#pragma once

#include <string>

// The folder of the running executable, or "" when the system cannot say.
std::string executable_folder();

// The library beside the executable when it is there; otherwise the name the
// platform's loader searches for (libzarv_dll.so.1 through the run path and
// the usual places; zarv_dll.dll through Windows' search order).
std::string default_library();

// A data file of zarv-host's (the sample index sample.idx, the country
// index countries.idx) beside the executable (an unpacked archive, the build
// tree) or in ../share/zarv_dll/ (an installed tree); "" when neither has it.
std::string default_data_file(const std::string &name);
