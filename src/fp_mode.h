// Every geometry operation computes in IEEE double precision, round to
// nearest, with all floating-point exceptions masked, whatever mode the
// calling host thread has chosen, and hands the thread its control modes back
// unchanged. Status flags behave as with any math library call: the flags the
// thread had stay raised, and flags the computation raises (inexact, invalid,
// division by zero) may be left raised; they never cause a trap.
//
// The cheap way on x86: read MXCSR, and when its control bits are the default
// ones (the usual case) just compute: one register read is all the guard
// costs. Only when a host thread has unmasked an exception, changed the
// rounding mode or set flush-to-zero is the default loaded for the
// computation, and afterwards the thread's control bits go back with the
// flags merged in. SSE raises an exception only from an instruction, never
// from a flag loaded with the register, so this cannot trap. x86-64 Linux
// computes double sine, cosine and arc cosine in SSE registers only, so MXCSR
// is all there is to guard there. Where the math library may use the x87 unit
// (32-bit x86: glibc's 32-bit math library computes sine, cosine and arc
// cosine there, and so may the Windows C run-time), its control word is
// guarded too, in the same way against the platform's default; its whole
// environment goes back when it was switched, since a pending x87 flag with
// its exception unmasked would trap at the thread's next x87 instruction.
//
// ARM does the same with its control register: on aarch64 FPCR holds only
// control bits (rounding, trap enables, flush-to-zero, default NaN; the flags
// are in FPSR), on 32-bit ARM FPSCR holds both, the flags in its low bits and
// in NZCV/QC. The default is all control bits 0: round to nearest, no trap,
// no flush-to-zero. The register is read; only when the thread's control
// bits are not the default is it switched, and afterwards the thread's
// control bits go back with the flags the computation raised.
//
// Elsewhere the portable <cfenv> form is used: feholdexcept saves the whole
// environment, clears the flags and masks every exception, and fesetenv puts
// it back.
//
// The computation is fenced with empty asm statements on its inputs and its
// result so that the compiler cannot move any of it outside the guarded
// stretch.
#pragma once

#include <cstdint>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define ZARV_FP_MXCSR 1
#include <xmmintrin.h>
#if defined(__i386__) || defined(_WIN32)
#define ZARV_FP_X87 1
#endif
#elif defined(__aarch64__)
#define ZARV_FP_ARM 1
#elif defined(__arm__) && defined(__ARM_FP) && !defined(__SOFTFP__)
#define ZARV_FP_ARM 1
#else
#include <cfenv>
#endif

namespace zarv {

#if defined(ZARV_FP_X87)
// The x87 control word a thread starts with, all exceptions masked and round
// to nearest: Windows runs it in 53-bit precision, Linux in 64-bit extended
// precision, which its 32-bit math library is written for.
#if defined(_WIN32)
constexpr std::uint16_t x87_platform_default = 0x027F;
#else
constexpr std::uint16_t x87_platform_default = 0x037F;
#endif
#endif

// Keeps the compiler from moving arithmetic on v across this point.
inline void fp_fence(double &v) noexcept {
#if defined(ZARV_FP_MXCSR)
    asm volatile("" : "+x"(v));
#elif defined(ZARV_FP_ARM)
    asm volatile("" : "+w"(v));
#else
    asm volatile("" : "+m"(v));
#endif
}

#if defined(ZARV_FP_ARM)
#if defined(__aarch64__)
using fp_control_word = std::uint64_t;
// FPCR: every bit is control; the flags live in FPSR.
constexpr fp_control_word fp_control_bits = ~fp_control_word{0};
inline fp_control_word read_fp_control() noexcept {
    fp_control_word value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void write_fp_control(fp_control_word value) noexcept {
    asm volatile("msr fpcr, %0" : : "r"(value));
}
#else
using fp_control_word = std::uint32_t;
// FPSCR: trap enables (bits 8-12, 15), vector length and stride (16-21),
// rounding (22-23), flush-to-zero (24), default NaN (25), alternative half
// precision (26). The rest are flags: cumulative exceptions, QC and NZCV.
constexpr fp_control_word fp_control_bits = 0x07F79F00;
inline fp_control_word read_fp_control() noexcept {
    fp_control_word value;
    asm volatile("vmrs %0, fpscr" : "=r"(value));
    return value;
}
inline void write_fp_control(fp_control_word value) noexcept {
    asm volatile("vmsr fpscr, %0" : : "r"(value));
}
#endif
#endif

class fp_scope {
public:
    fp_scope() noexcept {
#if defined(ZARV_FP_MXCSR)
        saved_csr_ = _mm_getcsr();
        csr_switched_ = (saved_csr_ & ~csr_flags) != csr_default;
        if (csr_switched_) {
            _mm_setcsr(csr_default | (saved_csr_ & csr_flags));
        }
#if defined(ZARV_FP_X87)
        asm volatile("fnstcw %0" : "=m"(saved_cw_));
        if ((saved_cw_ & x87_control) != x87_default) {
            x87_switched_ = true;
            asm volatile("fnstenv %0" : "=m"(saved_x87_env_));
            asm volatile("fnclex");
            const std::uint16_t cw = x87_load;
            asm volatile("fldcw %0" : : "m"(cw));
        }
#endif
#elif defined(ZARV_FP_ARM)
        saved_ = read_fp_control();
        switched_ = (saved_ & fp_control_bits) != 0;
        if (switched_) {
            write_fp_control(saved_ & ~fp_control_bits);
        }
#else
        feholdexcept(&saved_env_);
        fesetround(FE_TONEAREST);
#endif
    }

    ~fp_scope() {
#if defined(ZARV_FP_MXCSR)
#if defined(ZARV_FP_X87)
        if (x87_switched_) {
            asm volatile("fldenv %0" : : "m"(saved_x87_env_));
        }
#endif
        if (csr_switched_) {
            _mm_setcsr(saved_csr_ | (_mm_getcsr() & csr_flags));
        }
#elif defined(ZARV_FP_ARM)
        if (switched_) {
            write_fp_control((saved_ & fp_control_bits) | (read_fp_control() & ~fp_control_bits));
        }
#else
        fesetenv(&saved_env_);
#endif
    }

    fp_scope(const fp_scope &) = delete;
    fp_scope &operator=(const fp_scope &) = delete;

private:
#if defined(ZARV_FP_MXCSR)
    // MXCSR: bits 0-5 are the status flags, the rest control (exception
    // masks, rounding, flush-to-zero, denormals-are-zero). The default masks
    // every exception and rounds to nearest.
    static constexpr unsigned csr_flags = 0x003F;
    static constexpr unsigned csr_default = 0x1F80;
    unsigned saved_csr_;
    bool csr_switched_;
#if defined(ZARV_FP_X87)
    // x87 control word: exception masks, precision control and rounding; the
    // default is the platform's own.
    static constexpr std::uint16_t x87_control = 0x0F3F;
    static constexpr std::uint16_t x87_load = x87_platform_default;
    static constexpr std::uint16_t x87_default = x87_load & x87_control;
    std::uint16_t saved_cw_;
    bool x87_switched_ = false;
    struct {
        std::uint8_t bytes[28];
    } saved_x87_env_;
#endif
#elif defined(ZARV_FP_ARM)
    fp_control_word saved_;
    bool switched_;
#else
    std::fenv_t saved_env_;
#endif
};

// Puts the calling thread into the default mode with no status flag raised.
// Windows loads the library with this done for the loading thread.
inline void set_default_fp_mode() noexcept {
#if defined(ZARV_FP_MXCSR)
    _mm_setcsr(0x1F80);
#if defined(ZARV_FP_X87)
    const std::uint16_t cw = x87_platform_default;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
#endif
#elif defined(ZARV_FP_ARM)
    write_fp_control(0);
#if defined(__aarch64__)
    asm volatile("msr fpsr, xzr");
#endif
#else
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#endif
}

// Runs compute(args...) under the default floating-point mode. The arguments
// pass through a fence once the mode is set and the result before it is put
// back, so no step of the computation can be scheduled outside.
template <class F, class... Args>
inline double with_default_fp(F compute, Args... args) noexcept {
    fp_scope scope;
    (fp_fence(args), ...);
    double result = compute(args...);
    fp_fence(result);
    return result;
}

}  // namespace zarv
