// The station's platform layer on POSIX systems (Linux first: /proc, O_PATH
// and flock are used where they are there).
#include <time.h>

#include "platform.h"

namespace zarv::station::platform {

std::tm utc(std::time_t when) noexcept {
    std::tm parts{};
    gmtime_r(&when, &parts);
    return parts;
}

}  // namespace zarv::station::platform
