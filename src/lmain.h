// The library entry routine. It answers the loader and is not exported.
#pragma once

#include <cstdint>

namespace zarv {

// Loader reasons.
enum : std::uint32_t {
    reason_process_detach = 0,
    reason_process_attach = 1,
    reason_thread_attach = 2,
    reason_thread_detach = 3,
};

}  // namespace zarv

// Returns 1 for every reason, so loading never fails on the library's own
// account. At process attach it hands "DLL Loaded" to an attached debugger
// where the platform has such a notification (Windows); nothing else.
std::int32_t DLLMain(std::uint32_t instance, std::uint32_t reason, std::uint32_t reserved) noexcept;
