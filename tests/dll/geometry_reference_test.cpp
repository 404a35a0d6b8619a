// The geometry exports against reference bits computed on x86-64: 2000
// point pairs, and the due-south and nearly antipodal cases, each with its
// central angle, bearing, east/west term and bearing from terms.
//
// x86-64 and aarch64 (whose math libraries round sine, cosine and arc cosine
// the same way) give the same bits. 32-bit ARM's math library rounds some of
// them differently in the last place; near the ends of the arc cosine's
// domain a last-bit difference in its argument grows, so there each value
// must lie within a stated tolerance of the reference: 1e-13 radians for a
// central angle (under a micrometre on the Earth), 1e-9 degrees for a
// bearing, 1e-15 for the east/west term. Over 200 000 random pairs the
// largest differences seen were 5.3e-15 radians, 9.6e-11 degrees and
// 1.1e-16. 32-bit x86's math library computes on the x87 unit in extended
// precision: over 200 000 random pairs 970 of 600 000 values differ, by at
// most 1.8e-15 radians, 1.3e-11 degrees and 1.1e-16; the tolerance there is
// the same as on 32-bit ARM. The edge cases hold exactly everywhere.
//
// ZARV_WRITE_GEOMETRY_REFERENCE=FILE writes the reference instead (on x86-64).
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library.h"

namespace {

const double pi = 3.141592653589793;

double rad(double degrees) { return (degrees * pi) / 180.0; }

struct pair_of_points {
    double n1, o1, n2, o2;
};

// The same points on every machine: integers from a fixed generator, divided
// by 10000, which rounds the same way everywhere.
std::vector<pair_of_points> points() {
    std::vector<pair_of_points> list = {
        {50, 10, 10, 10},      // due south: the quotient rounds below -1
        {60, 20, 20, 20},      // due south: the quotient is exactly -1
        {-81.6, 0, 81.6, 180}, // antipodes: the sum rounds below -1
        {0, 0, 0, 180},        // antipodes: the sum is exactly -1
        {48.1, 11.6, 48.1, 11.6},
    };
    std::uint64_t state = 20261214;
    auto next = [&state](std::int64_t range) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(static_cast<std::int64_t>((state >> 33) % (2 * range + 1)) -
                                   range) /
               10000.0;
    };
    for (int i = 0; i < 2000; ++i) {
        const double n1 = next(900000), o1 = next(1800000), n2 = next(900000), o2 = next(1800000);
        list.push_back({n1, o1, n2, o2});
    }
    return list;
}

struct results {
    double ewinkel, angle, r, from_terms;
};

std::vector<results> compute(const std::vector<pair_of_points> &list) {
    const auto &lib = test_library();
    uo_angle *angle = lib.uo_angle_CPP_CONSTRUCTOR();
    zarv_dll *terms = lib.zarv_dll_CPP_CONSTRUCTOR();
    std::vector<results> out;
    for (const auto &p : list) {
        results r;
        r.ewinkel = lib.uo_anglecf_ewinkel(angle, p.n1, p.n2, p.o1, p.o2);
        r.angle = lib.uo_anglecf_angle(angle, p.n1, p.n2, r.ewinkel);
        r.r = lib.uo_anglecf_r(angle, p.o1, p.o2);
        r.from_terms = lib.zarv_dllcf_angle(terms, std::sin(rad(p.n2)), std::sin(rad(p.n1)),
                                            std::cos(rad(p.n1)), r.ewinkel);
        out.push_back(r);
    }
    lib.uo_angle_CPP_DESTRUCTOR(angle);
    lib.zarv_dll_CPP_DESTRUCTOR(terms);
    return out;
}

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double from_bits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

TEST(GeometryReference, SameResultsAsOnX86_64) {
    const std::vector<pair_of_points> list = points();
    const std::vector<results> got = compute(list);

    if (const char *out = std::getenv("ZARV_WRITE_GEOMETRY_REFERENCE")) {
        std::FILE *file = std::fopen(out, "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "# ewinkel angle r from_terms, as the bits of each double\n");
        for (const auto &r : got) {
            std::fprintf(file, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n",
                         bits(r.ewinkel), bits(r.angle), bits(r.r), bits(r.from_terms));
        }
        std::fclose(file);
        GTEST_SKIP() << "wrote " << out;
    }

    std::ifstream in(ZARV_GEOMETRY_REFERENCE);
    ASSERT_TRUE(in) << ZARV_GEOMETRY_REFERENCE;
    std::string line;
    std::getline(in, line);
#if defined(__arm__) || defined(__i386__)
    const double tolerance[4] = {1e-13, 1e-9, 1e-15, 1e-9};
#else
    const double tolerance[4] = {0, 0, 0, 0};
#endif
    const char *const names[4] = {"ewinkel", "angle", "r", "from terms"};
    int differ = 0;
    double largest[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << "the reference ends at line " << i + 2;
        std::istringstream fields(line);
        std::uint64_t want[4];
        for (auto &w : want) {
            fields >> std::hex >> w;
        }
        const double have[4] = {got[i].ewinkel, got[i].angle, got[i].r, got[i].from_terms};
        for (int k = 0; k < 4; ++k) {
            const double reference = from_bits(want[k]);
            if (bits(have[k]) == want[k]) {
                continue;
            }
            ++differ;
            const double difference = std::fabs(have[k] - reference);
            largest[k] = std::max(largest[k], difference);
            // The edge cases (the first five pairs) hold exactly everywhere.
            const double allowed = i < 5 ? 0 : tolerance[k];
            EXPECT_LE(difference, allowed)
                << names[k] << " of pair " << i << " (" << list[i].n1 << ", " << list[i].o1
                << ") to (" << list[i].n2 << ", " << list[i].o2 << "): " << have[k]
                << " against " << reference;
        }
    }
    std::printf("%d of %zu values differ from x86-64's; largest differences: ewinkel %.3g rad, "
                "angle %.3g degrees, r %.3g, from terms %.3g degrees\n",
                differ, 4 * list.size(), largest[0], largest[1], largest[2], largest[3]);
    // The edge values themselves.
    EXPECT_EQ(got[0].angle, 180.0);
    EXPECT_EQ(got[1].angle, 180.0);
    EXPECT_EQ(got[2].ewinkel, pi);
    EXPECT_EQ(got[3].ewinkel, pi);
    EXPECT_EQ(got[4].ewinkel, 0.0);
}

}  // namespace
