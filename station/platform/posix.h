// What posix.cpp shares with the other POSIX files of the platform layer.
#pragma once

#include <sys/types.h>

namespace zarv::station::platform {

// open(), tried again when a signal cuts it short.
int open_retrying(const char *path, int flags, mode_t mode = 0);

}  // namespace zarv::station::platform
