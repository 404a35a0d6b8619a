// Many threads calling every export at once on one object of each class get
// exactly what one thread gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "temp_files.h"

namespace {

// Every result of a round sits in one block, so equality is one memcmp. one_round zeroes the whole
// struct first, padding included, so only what the calls wrote can differ. The 24-byte slots hold
// the 21 bytes a data read may write.
struct outcome {
    double numbers[4];
    std::int32_t positions[3];
    std::int16_t order;
    char texts[8][24];

    bool operator==(const outcome &other) const {
        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

struct shared_objects {
    const zarv_library &lib;
    zarv_dll *terms;
    uo_angle *angle;
    uo_qrz *qrz;
    std::string index;
    std::string data;
};

// Arguments depend on i alone, so a round always repeats its inputs. For i=5: n1 is -55, n2 35, o1
// 5, o2 -15, and the first key read starts at 48+6=54. The first angle result feeds the next two
// calls.
outcome one_round(const shared_objects &s, int i) {
    outcome o;
    std::memset(&o, 0, sizeof o);
    const double n1 = -60 + i % 120, n2 = 70 - (i * 7) % 140, o1 = i % 360, o2 = -(i * 3 % 360);
    o.numbers[0] = s.lib.uo_anglecf_ewinkel(s.angle, n1, n2, o1, o2);
    o.numbers[1] = s.lib.uo_anglecf_angle(s.angle, n1, n2, o.numbers[0]);
    o.numbers[2] = s.lib.uo_anglecf_r(s.angle, o1, o2);
    o.numbers[3] = s.lib.zarv_dllcf_angle(s.terms, 0.1 * (i % 10), 0.3, 0.9, o.numbers[0]);
    o.positions[0] = s.lib.uo_qrzcf_get_qrz_header_index(
        s.qrz, s.index.c_str(), o.texts[0], o.texts[1], o.texts[2], o.texts[3], o.texts[4]);
    o.positions[1] =
        s.lib.uo_qrzcf_get_qrz_index_block(s.qrz, s.index.c_str(), 6, o.texts[5], 48 + 6 * (i % 4));
    o.positions[2] =
        s.lib.uo_qrzcf_get_qrz_index_block(s.qrz, s.index.c_str(), 8, o.texts[6], i % 60);
    o.order = s.lib.uo_qrzcf_get_qrz_strcmp(s.qrz, o.texts[5], "QX2");
    s.lib.uo_qrzcf_get_qrz_data(s.qrz, s.data.c_str(), 20 * (i % 4), o.texts[7]);
    return o;
}

// Expected outcomes are taken on one thread first. Then eight threads replay every round three
// times, each starting at offset t*37 so that different rounds overlap.
TEST(Threads, EveryExportAtOnceOnOneObject) {
    const auto &lib = test_library();
    temp_folder folder;
    std::string index(
        "calls.dat\0\0\0\0\0\0\0"
        "6\0\0\0\0\0\0\0"
        "4\0\0\0\0\0\0\0"
        "6\0\0\0\0\0\0\0"
        "1\0\0\0\0\0\0\0",
        48);
    // The 24 key bytes follow the 48-byte header; the key at 60 is seven file bytes giving six
    // characters.
    index += std::string("QX1AB\0QX1CD\0QX2\r\nA\0QX3ZZ\0", 24);
    std::string data;
    // Padding each value to 20 bytes makes every offset 20*(i%4) the start of a value.
    for (const char *v : {"52.5,13.4", "48.8,2.3", "51.5,-0.1\r\n", "40.4,-3.7\x1a"}) {
        std::string value(v);
        value.resize(20, '\0');
        data += value;
    }
    const shared_objects s{lib,
                           lib.zarv_dll_CPP_CONSTRUCTOR(),
                           lib.uo_angle_CPP_CONSTRUCTOR(),
                           lib.uo_qrz_CPP_CONSTRUCTOR(),
                           folder.write("calls.idx", index),
                           folder.write("calls.dat", data)};

    constexpr int rounds = 400;
    std::vector<outcome> expected;
    for (int i = 0; i < rounds; ++i) {
        expected.push_back(one_round(s, i));
    }
    constexpr int thread_count = 8;
    // Each thread counts only into its own slot, so no lock is needed; the counters are read after
    // join.
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 3; ++repeat) {
                for (int i = 0; i < rounds; ++i) {
                    const int k = (i + t * 37) % rounds;
                    if (!(one_round(s, k) == expected[k])) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
    // Round 2 reads at 48+12=60, where the CR LF key is delivered as "QX2\nA".
    EXPECT_STREQ(expected[2].texts[5], "QX2\nA");
    lib.zarv_dll_CPP_DESTRUCTOR(s.terms);
    lib.uo_angle_CPP_DESTRUCTOR(s.angle);
    lib.uo_qrz_CPP_DESTRUCTOR(s.qrz);
}

}  // namespace
