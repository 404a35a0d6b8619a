// What win32.cpp shares with the other Windows files of the platform layer.
#pragma once

#include <windows.h>

#include "platform.h"

namespace zarv::station::platform {

// The identity of an open file: its volume, file index, size and last write.
identity identity_of(HANDLE handle);

// Whether the file belongs to the user this process runs as: its owner is
// the process's user, or the owner the process gives the files it makes (an
// elevated administrator's are the Administrators group's).
bool owned_by_this_user(HANDLE file);

}  // namespace zarv::station::platform
