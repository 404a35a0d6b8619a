#include "lmain.h"

#if defined(_WIN32)
#include <windows.h>

#include "fp_mode.h"
#endif

std::int32_t DLLMain(std::uint32_t /*instance*/, std::uint32_t reason,
                     std::uint32_t /*reserved*/) noexcept {
#if defined(_WIN32)
    if (reason == zarv::reason_process_attach && IsDebuggerPresent()) {
        OutputDebugStringA("DLL Loaded");
    }
#else
    (void)reason;
#endif
    return 1;
}

#if defined(_WIN32)

// The run-time's start-up has run when the loader calls this. At process
// attach the loading thread's floating-point unit is put into double
// precision, round to nearest, all exceptions masked, before DLLMain runs.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        zarv::set_default_fp_mode();
    }
    return DLLMain(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)), reason,
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(reserved)));
}

#else

// There is no loader entry routine outside Windows: the loader's constructor
// and destructor hooks stand in for process attach and detach. There is no
// thread notification.
namespace {

__attribute__((constructor)) void on_library_load() { DLLMain(0, zarv::reason_process_attach, 0); }

__attribute__((destructor)) void on_library_unload() { DLLMain(0, zarv::reason_process_detach, 0); }

}  // namespace

#endif
