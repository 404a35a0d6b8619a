// Load: eight threads, each a long run of mixed calls on one shared object
// and on objects of their own, get exactly what one thread gets, and the
// process's memory does not grow over the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "temp_files.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZARV_UNDER_THREAD_SANITIZER 1
#endif
#endif

namespace {

// Calls per thread; ZARV_LOAD_CALLS lowers it where every call is slowed down
// many times (the thread sanitizer's run).
long calls_per_thread() {
    const char *text = std::getenv("ZARV_LOAD_CALLS");
    return text != nullptr ? std::atol(text) : 1000000;
}

// The process's peak resident memory, in KiB.
long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct objects {
    zarv_dll *terms;
    uo_angle *angle;
    uo_qrz *qrz;
};

objects make(const zarv_library &lib) {
    return {lib.zarv_dll_CPP_CONSTRUCTOR(), lib.uo_angle_CPP_CONSTRUCTOR(),
            lib.uo_qrz_CPP_CONSTRUCTOR()};
}

void destroy(const zarv_library &lib, const objects &o) {
    lib.zarv_dll_CPP_DESTRUCTOR(o.terms);
    lib.uo_angle_CPP_DESTRUCTOR(o.angle);
    lib.uo_qrz_CPP_DESTRUCTOR(o.qrz);
}

std::uint64_t mix(std::uint64_t hash, const void *bytes, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

// Call number i of the run, the same in every thread; returns the digest of
// every result.
std::uint64_t run(const zarv_library &lib, const objects &shared, const objects &own, long count,
                  const std::string &index, const std::string &data) {
    std::uint64_t hash = 14695981039346656037ull;
    for (long i = 0; i < count; ++i) {
        const objects &o = i % 2 == 0 ? shared : own;
        const double a = static_cast<double>(i % 181) - 90, b = static_cast<double>(i % 361);
        switch (i % 8) {
            case 0: {
                const double v = lib.uo_anglecf_ewinkel(o.angle, a, -a / 2, b, -b);
                hash = mix(hash, &v, sizeof v);
                break;
            }
            case 1: {
                const double v = lib.uo_anglecf_angle(o.angle, a, a / 3, b / 100);
                hash = mix(hash, &v, sizeof v);
                break;
            }
            case 2: {
                const double v = lib.uo_anglecf_r(o.angle, b, a);
                hash = mix(hash, &v, sizeof v);
                break;
            }
            case 3: {
                const double v = lib.zarv_dllcf_angle(o.terms, a / 90, b / 361, 0.5, b / 100);
                hash = mix(hash, &v, sizeof v);
                break;
            }
            case 4: {
                char block[8] = {};
                const std::int32_t at = lib.uo_qrzcf_get_qrz_index_block(
                    o.qrz, index.c_str(), static_cast<std::int32_t>(i % 9), block,
                    static_cast<std::int32_t>(i % 70) - 5);
                hash = mix(hash, &at, sizeof at);
                hash = mix(hash, block, sizeof block);
                break;
            }
            case 5: {
                char found[24] = {};
                lib.uo_qrzcf_get_qrz_data(o.qrz, data.c_str(), static_cast<std::int32_t>(i % 50),
                                          found);
                hash = mix(hash, found, sizeof found);
                break;
            }
            case 6: {
                char h[5][16] = {};
                const std::int32_t at = lib.uo_qrzcf_get_qrz_header_index(
                    o.qrz, index.c_str(), h[0], h[1], h[2], h[3], h[4]);
                hash = mix(hash, &at, sizeof at);
                hash = mix(hash, h, sizeof h);
                break;
            }
            default: {
                const std::int16_t v =
                    lib.uo_qrzcf_get_qrz_strcmp(o.qrz, "QB2", i % 3 ? "QA" : "QC");
                hash = mix(hash, &v, sizeof v);
                break;
            }
        }
    }
    return hash;
}

TEST(Load, EightThreadsGetWhatOneThreadGetsAndMemoryStaysFlat) {
    const auto &lib = test_library();
    temp_folder folder;
    const std::string index = folder.write("calls.idx", std::string("calls.dat\0\0\0\0\0\0\0"
                                                                    "6\0\0\0\0\0\0\0"
                                                                    "3\0\0\0\0\0\0\0"
                                                                    "6\0\0\0\0\0\0\0"
                                                                    "1\0\0\0\0\0\0\0"
                                                                    "QA1AA\0QB2\r\nX\0QC3CC\0\x1a"
                                                                    "after",
                                                                    48 + 25));
    const std::string data =
        folder.write("calls.dat", std::string("52.5,13.4\r\n\0\0\0\0\0\0\0\0\0"
                                              "48.8,2.3\0\0\0\0\0\0\0\0\0\0\0\0",
                                              40));
    const long count = calls_per_thread();
    constexpr int thread_count = 8;
    const objects shared = make(lib);

    auto run_threads = [&](long calls, std::vector<std::uint64_t> &digests) {
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                const objects own = make(lib);
                digests[t] = run(lib, shared, own, calls, index, data);
                destroy(lib, own);
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
    };

    // A short run first, so that threads, stacks and caches exist before the
    // peak memory is taken.
    std::vector<std::uint64_t> digests(thread_count);
    run_threads(count / 20, digests);
    const long memory_before = peak_memory_kib();

    const objects own = make(lib);
    const std::uint64_t expected = run(lib, shared, own, count, index, data);
    destroy(lib, own);
    run_threads(count, digests);
    const long memory_after = peak_memory_kib();

    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(digests[t], expected) << "thread " << t;
    }
    std::printf("load: %d threads x %ld calls; peak memory %ld KiB before, %ld KiB after\n",
                thread_count, count, memory_before, memory_after);
#if defined(ZARV_UNDER_THREAD_SANITIZER)
    // The sanitizer's own shadow memory grows with every address it watches;
    // the plain build checks the library's memory.
    std::printf("load: peak memory not checked under the thread sanitizer\n");
#elif defined(ZARV_UNDER_EMULATOR)
    // Under qemu-user the peak is the emulator's, whose translated code
    // grows as the run reaches more of the program.
    std::printf("load: peak memory not checked under the emulator\n");
#else
    EXPECT_LE(memory_after - memory_before, 1024) << "peak memory grew over the run";
#endif
    destroy(lib, shared);
}

}  // namespace
