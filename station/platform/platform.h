// The station's platform layer: everything it asks of the system that POSIX
// and Windows answer differently. posix.cpp and win32.cpp each implement all
// of it; the build compiles one of them. The rest of the station holds no
// platform test and no system header.
#pragma once

#include <ctime>

namespace zarv::station::platform {

// ---------------------------------------------------------------------------
// Time

// The calendar time of `when` in UTC; thread-safe.
std::tm utc(std::time_t when) noexcept;

}  // namespace zarv::station::platform
