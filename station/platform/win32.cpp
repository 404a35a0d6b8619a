// The station's platform layer on Windows.
#include <windows.h>

#include <ctime>

#include "platform.h"

namespace zarv::station::platform {

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_s(&parts, &when);
    return parts;
}

}  // namespace zarv::station::platform
