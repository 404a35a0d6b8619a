// Results do not depend on the calling thread's floating-point mode, and the
// thread gets its own control modes back: a host thread that unmasks
// exceptions or rounds another way gets the same bits and no trap.
#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "library.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

// The thread's floating-point control bits, where a host can set
// flush-to-zero, which <cfenv> cannot: MXCSR on x86 (all but its six flags),
// with the x87 control word above them on 32-bit x86, whose math library
// computes on the x87 unit; FPCR on aarch64, FPSCR's control bits on 32-bit
// ARM.
#if defined(__SSE2__) && defined(__i386__)
std::uint64_t control_bits() {
    std::uint16_t x87;
    asm volatile("fnstcw %0" : "=m"(x87));
    return (std::uint64_t{x87} << 32) | (_mm_getcsr() & ~0x3Fu);
}
void set_flush_to_zero() { _mm_setcsr(_mm_getcsr() | 0x8040); }
// Single precision on the x87 unit, as some graphics libraries leave a thread.
void set_x87_single_precision() {
    std::uint16_t x87;
    asm volatile("fnstcw %0" : "=m"(x87));
    x87 = static_cast<std::uint16_t>(x87 & ~0x0300);
    asm volatile("fldcw %0" : : "m"(x87));
}
#define ZARV_TEST_X87 1
#elif defined(__SSE2__)
unsigned long control_bits() { return _mm_getcsr() & ~0x3Fu; }
void set_flush_to_zero() { _mm_setcsr(_mm_getcsr() | 0x8040); }
#elif defined(__aarch64__)
unsigned long control_bits() {
    unsigned long fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
void set_flush_to_zero() { asm volatile("msr fpcr, %0" : : "r"(control_bits() | (1ul << 24))); }
#elif defined(__arm__)
unsigned long control_bits() {
    unsigned fpscr;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr & 0x07F79F00u;
}
void set_flush_to_zero() {
    unsigned fpscr;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
    asm volatile("vmsr fpscr, %0" : : "r"(fpscr | (1u << 24)));
}
#else
unsigned long control_bits() { return 0; }
void set_flush_to_zero() {}
#endif

// The flush-to-zero bit among the control bits (0 where it cannot be set).
#if defined(__SSE2__)
const unsigned long control_bits_flush_to_zero = 0x8000;
#elif defined(__aarch64__) || defined(__arm__)
const unsigned long control_bits_flush_to_zero = 1ul << 24;
#else
const unsigned long control_bits_flush_to_zero = 0;
#endif

const double pi = 3.141592653589793;
const double nan_value = std::numeric_limits<double>::quiet_NaN();

struct call {
    int kind;  // 0 ewinkel, 1 angle, 2 r, 3 angle from terms
    double a, b, c, d;
};

// Zero divisors, not-a-number and arc-cosine edges, plus ordinary routes.
std::vector<call> calls() {
    std::vector<call> list = {
        {0, 0, 0, 0, 90},
        {0, 0, 0, 0, 180},
        {0, -81.6, -81.6, 0, 0},
        {0, nan_value, 1, 2, 3},
        {0, 52.52, 48.86, 13.4, 2.35},
        {1, 20, 20, 0, 0},
        {1, 20, 30, 0, 0},
        {1, 90, 10, 1, 0},
        {1, 30, -20, pi, 0},
        {1, 10, 20, nan_value, 0},
        {1, 52.52, 48.86, 0.1378, 0},
        {2, 0, 180, 0, 0},
        {2, -170, 170, 0, 0},
        {2, nan_value, 0, 0, 0},
        {3, 0.5, 0.5, 0.866, 0},
        {3, 0.6, 0.5, 0.866, 0},
        {3, 0.5, 1, 0, 1},
        {3, 0.3, 0.2, 0.9, 0.7},
    };
    for (int i = 1; i < 200; ++i) {
        list.push_back({0, i * 0.37 - 40, 80 - i * 0.41, i * 1.3, -i * 0.9});
        list.push_back({1, i * 0.37 - 40, 80 - i * 0.41, i * 0.011, 0});
    }
    return list;
}

double run(const zarv_library &lib, uo_angle *angle, zarv_dll *terms, const call &c) {
    switch (c.kind) {
        case 0:
            return lib.uo_anglecf_ewinkel(angle, c.a, c.b, c.c, c.d);
        case 1:
            return lib.uo_anglecf_angle(angle, c.a, c.b, c.c);
        case 2:
            return lib.uo_anglecf_r(angle, c.a, c.b);
        default:
            return lib.zarv_dllcf_angle(terms, c.a, c.b, c.c, c.d);
    }
}

struct thread_mode {
    const char *name;
    int rounding;
    bool flush_to_zero;
    bool x87_single = false;
};

TEST(FloatingPointMode, SameBitsAndNoTrapWhateverTheThreadsMode) {
    const auto &lib = test_library();
    uo_angle *angle = lib.uo_angle_CPP_CONSTRUCTOR();
    zarv_dll *terms = lib.zarv_dll_CPP_CONSTRUCTOR();
    const std::vector<call> list = calls();
    std::vector<double> expected;
    for (const auto &c : list) {
        expected.push_back(run(lib, angle, terms, c));
    }

    const thread_mode modes[] = {
        {"upward", FE_UPWARD, false},
        {"downward", FE_DOWNWARD, false},
        {"toward zero", FE_TOWARDZERO, false},
        {"nearest with flush-to-zero", FE_TONEAREST, true},
#if defined(ZARV_TEST_X87) && !defined(ZARV_UNDER_EMULATOR)
        // Not under qemu-i386, which rounds a double loaded onto the x87
        // stack (fldl) to the precision control's width, as the processor
        // never does: the result the library hands back in st(0) would come
        // out single once the thread's mode is back.
        {"nearest, x87 in single precision", FE_TONEAREST, false, true},
#endif
    };
    for (const auto &mode : modes) {
        std::vector<double> got(list.size());
        int rounding_after = -1, traps_before = -1, traps_after = -1;
        std::uint64_t control_before = 0, control_after = 0;
        std::thread([&] {
            // Everything this thread computes itself happens before the traps
            // are enabled; afterwards only the library does arithmetic. Where
            // the processor has no floating-point traps (most ARM cores, and
            // qemu), none get enabled; the rest of the mode still counts.
            feclearexcept(FE_ALL_EXCEPT);
            fesetround(mode.rounding);
            feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
            traps_before = fegetexcept();
            if (mode.flush_to_zero) {
                set_flush_to_zero();
            }
#if defined(ZARV_TEST_X87)
            if (mode.x87_single) {
                set_x87_single_precision();
            }
#endif
            control_before = control_bits();
            for (std::size_t i = 0; i < list.size(); ++i) {
                got[i] = run(lib, angle, terms, list[i]);
            }
            control_after = control_bits();
            rounding_after = fegetround();
            traps_after = fegetexcept();
            fedisableexcept(FE_ALL_EXCEPT);
        }).join();

        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0)
                << mode.name << ", call " << i << " (kind " << list[i].kind << "): " << got[i]
                << " vs " << expected[i];
        }
        EXPECT_EQ(rounding_after, mode.rounding) << mode.name;
        EXPECT_EQ(traps_after, traps_before) << mode.name;
        // The control bits are the thread's own, flush-to-zero included.
        EXPECT_EQ(control_after, control_before) << mode.name;
        if (mode.flush_to_zero && control_bits_flush_to_zero != 0) {
            EXPECT_NE(control_before & control_bits_flush_to_zero, 0u) << mode.name;
        }
    }
    lib.uo_angle_CPP_DESTRUCTOR(angle);
    lib.zarv_dll_CPP_DESTRUCTOR(terms);
}

TEST(FloatingPointMode, FlagsTheThreadRaisedStayRaised) {
    const auto &lib = test_library();
    uo_angle *angle = lib.uo_angle_CPP_CONSTRUCTOR();
    for (bool trapping : {false, true}) {
        std::thread([&] {
            feclearexcept(FE_ALL_EXCEPT);
            feraiseexcept(FE_OVERFLOW | FE_UNDERFLOW);
            if (trapping) {
                feenableexcept(FE_DIVBYZERO | FE_INVALID);
            }
            volatile double r = lib.uo_anglecf_angle(angle, 20, 30, 0);  // x/0 inside
            (void)r;
            const int raised = fetestexcept(FE_OVERFLOW | FE_UNDERFLOW);
            fedisableexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(raised, FE_OVERFLOW | FE_UNDERFLOW) << (trapping ? "trapping" : "default");
        }).join();
    }
    lib.uo_angle_CPP_DESTRUCTOR(angle);
}

}  // namespace
