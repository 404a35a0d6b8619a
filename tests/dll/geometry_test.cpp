// Great-circle geometry through the exports, as a host calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "library.h"

namespace {

const double pi = 3.141592653589793;
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Multiplies before dividing, the same order as the reference test's rad, so both tests hand the
// library identical bits for a given degree value.
double rad(double degrees) { return (degrees * pi) / 180.0; }

// Compares representations rather than using ==, so 0.0 and -0.0 count as different and a NaN
// result never matches a wanted 0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Geometry : public ::testing::Test {
protected:
    // If SetUp fails an assertion, gtest skips the test body but still runs TearDown, which then
    // passes null handles to the destructors.
    void SetUp() override {
        angle_ = lib_.uo_angle_CPP_CONSTRUCTOR();
        terms_ = lib_.zarv_dll_CPP_CONSTRUCTOR();
        ASSERT_NE(angle_, nullptr);
        ASSERT_NE(terms_, nullptr);
    }
    void TearDown() override {
        lib_.uo_angle_CPP_DESTRUCTOR(angle_);
        lib_.zarv_dll_CPP_DESTRUCTOR(terms_);
    }
    // Latitudes come first, then longitudes, matching the export's argument order; the got_args
    // arrays below follow this order.
    double ewinkel(double n1, double n2, double o1, double o2) {
        return lib_.uo_anglecf_ewinkel(angle_, n1, n2, o1, o2);
    }
    // e is a central angle in radians and the result is in degrees: e = pi/2 along the equator
    // gives 90.
    double bearing(double n1, double n2, double e) {
        return lib_.uo_anglecf_angle(angle_, n1, n2, e);
    }
    // Returns the sine of (o2 - o1) in degrees, without folding: 0 to 90 gives 1 and 90 to 0 gives
    // -1.
    double east_west(double o1, double o2) { return lib_.uo_anglecf_r(angle_, o1, o2); }

    const zarv_library &lib_ = test_library();
    uo_angle *angle_ = nullptr;
    zarv_dll *terms_ = nullptr;
};

// A value expected exactly, or within a tolerance where rounding decides.
struct expected_value {
    const char *what;
    double got_args[4];
    double want;
    double tolerance;  // 0: bit for bit
};

// With tolerance 0 the result must match bit for bit, so a NaN, or a -0.0 where 0 is wanted, fails
// the check.
void check(const expected_value &c, double got) {
    if (c.tolerance == 0) {
        EXPECT_TRUE(same_bits(got, c.want)) << c.what << ": got " << got << ", want " << c.want;
    } else {
        EXPECT_NEAR(got, c.want, c.tolerance) << c.what;
    }
}

TEST_F(Geometry, CentralAngle) {
    // Where the cosine sum reaches or rounds past -1 or 1, the arc cosine alone would give NaN;
    // the exact pi and 0 wanted there show that the result is held at those ends. Non-finite
    // inputs are expected to give exactly 0.
    const expected_value cases[] = {
        {"equator, 90 degrees apart", {0, 0, 0, 90}, pi / 2, 1e-15},
        {"due north on a meridian, 40 degrees", {10, 50, 20, 20}, rad(40), 1e-15},
        {"antipodes on the equator: the sum is exactly -1", {0, 0, 0, 180}, pi, 0},
        {"antipodes whose sum rounds below -1: still half the globe", {-81.6, 81.6, 0, 180}, pi,
         0},
        {"identical points: the sum is exactly 1", {48.1, 48.1, 11.6, 11.6}, 0, 0},
        {"identical points whose sum rounds above 1", {-81.6, -81.6, 0, 0}, 0, 0},
        {"not-a-number latitude", {nan_value, 10, 0, 0}, 0, 0},
        {"not-a-number longitude", {10, 20, 0, nan_value}, 0, 0},
        {"infinite longitude", {10, 20, 0, infinity}, 0, 0},
        {"latitudes beyond 90 go through as they are", {100, 100, 0, 0}, 0, 1e-7},
    };
    for (const auto &c : cases) {
        check(c, ewinkel(c.got_args[0], c.got_args[1], c.got_args[2], c.got_args[3]));
    }
}

TEST_F(Geometry, Bearing) {
    // got_args are n1, n2, e. With e = pi, sin(e) is about 1.2e-16, so the quotient is huge: a
    // positive one gives 0 and a negative one gives 180, while 0/0, x/0 and non-finite input all
    // give 0.
    const expected_value cases[] = {
        {"due east along the equator", {0, 0, pi / 2}, 90, 1e-12},
        {"numerator 0 over sin(pi), tiny but not 0", {30, -30, pi}, 90, 1e-12},
        {"huge quotient", {30, -20, pi}, 0, 0},
        {"ewinkel 0, equal latitudes: 0/0", {20, 20, 0}, 0, 0},
        {"ewinkel 0, different latitudes: x/0", {20, 30, 0}, 0, 0},
        {"ewinkel 0, southward: -x/0 is an infinity too", {30, 20, 0}, 0, 0},
        {"huge negative quotient: due south", {-30, 20, pi}, 180, 0},
        {"first point on the north pole: every way is south", {90, 10, 1}, 180, 0},
        {"not-a-number latitude", {nan_value, 10, 1}, 0, 0},
        {"not-a-number central angle", {10, 20, nan_value}, 0, 0},
        {"infinite central angle", {10, 20, infinity}, 0, 0},
    };
    for (const auto &c : cases) {
        check(c, bearing(c.got_args[0], c.got_args[1], c.got_args[2]));
    }
}

TEST_F(Geometry, BearingAlongAMeridianIsNorthOrSouth) {
    // Fed the central angle of the same two points on one meridian, the
    // quotient is 1 (north), -1 (south) or rounds just past them. Every pair
    // of whole-degree latitudes off the poles: north is 0 and south is 180,
    // also where the quotient rounded just below -1.
    int beyond = 0, exact = 0;
    // 179 latitudes give 179 * 178 = 31862 ordered pairs; the poles are left out.
    for (int from = -89; from <= 89; ++from) {
        for (int to = -89; to <= 89; ++to) {
            if (to == from) {
                continue;
            }
            // Both points lie on meridian 7, so e is the latitude difference in radians, up to
            // rounding.
            const double e = ewinkel(from, to, 7, 7);
            const double got = bearing(from, to, e);
            if (to > from) {
                EXPECT_NEAR(got, 0.0, 1e-4) << from << " north to " << to;
                continue;
            }
            // The quotient is recomputed here only to decide whether an exact 180 is required (q
            // <= -1) or a near one is enough.
            const double q = (std::sin(rad(to)) - (std::sin(rad(from)) * std::cos(e))) /
                             (std::cos(rad(from)) * std::sin(e));
            exact += q == -1.0;
            beyond += q < -1.0;
            if (q <= -1.0) {
                EXPECT_EQ(got, 180.0) << from << " south to " << to;
            } else {
                EXPECT_NEAR(got, 180.0, 1e-4) << from << " south to " << to;
            }
        }
    }
    // Requires both the exact -1 branch and the below -1 branch to have been reached.
    EXPECT_GT(exact, 0);
    EXPECT_GT(beyond, 1000) << "the quotient should round below -1 for many of these pairs";
    // Two of these pairs are also the reference test's due-south edge cases.
    EXPECT_EQ(bearing(10, 50, ewinkel(10, 50, 20, 20)), 0.0);
    EXPECT_EQ(bearing(60, 20, ewinkel(60, 20, 0, 0)), 180.0);
    EXPECT_EQ(bearing(50, 10, ewinkel(50, 10, 0, 0)), 180.0);
}

TEST_F(Geometry, NearlyAntipodalPointsAreHalfTheGlobeApart) {
    // Antipodes, every tenth of a degree: the sum under the arc cosine is -1,
    // or rounds just below it (pi exactly) or just above it (pi to within the
    // arc cosine's rounding there).
    int beyond = 0;
    // 1799 latitudes from -89.9 to 89.9, each paired with its mirror on the opposite meridian.
    for (int tenth = -899; tenth <= 899; ++tenth) {
        const double n = tenth / 10.0;
        const double sum =
            ((std::cos(rad(-n)) * std::cos(rad(n))) * std::cos(rad(180.0))) +
            (std::sin(rad(-n)) * std::sin(rad(n)));
        beyond += sum < -1.0;
        if (sum <= -1.0) {
            // Where the sum is at or below -1 the answer must be exactly pi; just above -1 it is
            // close to pi.
            EXPECT_EQ(ewinkel(-n, n, 0, 180), pi) << n;
        } else {
            EXPECT_NEAR(ewinkel(-n, n, 0, 180), pi, 1e-7) << n;
        }
    }
    EXPECT_GT(beyond, 0);
}

TEST_F(Geometry, EastWestTerm) {
    const expected_value cases[] = {
        {"90 east", {0, 90}, 1, 0},
        {"90 west", {90, 0}, -1, 0},
        {"one meridian", {12.5, 12.5}, 0, 0},
        {"not folded: -170 to 170 is 340 degrees", {-170, 170}, std::sin(rad(340)), 0},
    };
    for (const auto &c : cases) {
        check(c, east_west(c.got_args[0], c.got_args[1]));
    }
    // rad(180) is the double nearest pi, which lies slightly below it, so its sine is about
    // 1.2246e-16 and not 0.
    const double half_turn = east_west(0, 180);
    EXPECT_NE(half_turn, 0.0);
    EXPECT_NEAR(half_turn, 1.2246e-16, 1e-19);
    // Unfolded, -170 to 170 is 340 degrees, and sin 340 = sin(-20), about -0.342, pointing west.
    EXPECT_LT(east_west(-170, 170), 0.0);
    EXPECT_NEAR(east_west(-170, 170), std::sin(rad(-20)), 1e-15);
    // Unlike the central angle and the bearing, this term passes NaN through.
    EXPECT_TRUE(std::isnan(east_west(nan_value, 0)));
    EXPECT_TRUE(std::isnan(east_west(0, infinity)));
}

TEST_F(Geometry, BearingFromTerms) {
    const double cos30 = std::cos(rad(30));
    // got_args are sin(n2), sin(n1), cos(n1), e, the order used at the call below. Quotients one
    // ulp past 1 or -1 are held at 0 and 180.
    const expected_value cases[] = {
        {"due east along the equator", {0, 0, 1, pi / 2}, 90, 1e-12},
        {"quotient exactly 1", {1, 0, 1, pi / 2}, 0, 0},
        {"quotient exactly -1", {-1, 0, 1, pi / 2}, 180, 0},
        {"quotient 0/0", {0.5, 0.5, cos30, 0}, 0, 0},
        {"quotient x/0", {0.6, 0.5, cos30, 0}, 0, 0},
        {"quotient just above 1", {std::nextafter(1.0, 2.0), 0, 1, pi / 2}, 0, 0},
        {"quotient just below -1: due south", {std::nextafter(-1.0, -2.0), 0, 1, pi / 2}, 180, 0},
        {"quotient -2", {-2, 0, 1, pi / 2}, 180, 0},
        {"quotient -x/0, an infinity", {0.4, 0.5, cos30, 0}, 0, 0},
        {"first point on the pole", {0.5, 1, 0, 1}, 0, 0},
        {"not a number", {nan_value, 0, 1, 1}, 0, 0},
    };
    for (const auto &c : cases) {
        check(c, lib_.zarv_dllcf_angle(terms_, c.got_args[0], c.got_args[1], c.got_args[2],
                                       c.got_args[3]));
    }
}

TEST_F(Geometry, BearingFromTermsMatchesBearingBitForBit) {
    // The fixed seed makes the 200000 pairs repeat on every run; ASSERT stops at the first
    // mismatch and prints its inputs.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> latitude(-90, 90), longitude(-180, 180);
    for (int i = 0; i < 200000; ++i) {
        const double n1 = latitude(random), n2 = latitude(random);
        const double e = ewinkel(n1, n2, longitude(random), longitude(random));
        const double direct = bearing(n1, n2, e);
        const double from_terms = lib_.zarv_dllcf_angle(terms_, std::sin(rad(n2)),
                                                        std::sin(rad(n1)), std::cos(rad(n1)), e);
        ASSERT_TRUE(same_bits(direct, from_terms))
            << "n1 " << n1 << " n2 " << n2 << ": " << direct << " vs " << from_terms;
    }
}

TEST_F(Geometry, DistanceAndBearingOfAKnownRoute) {
    // Berlin to Paris on a 6371 km sphere: 877.46 km, initial heading 246.743
    // degrees (by the atan2 form of the bearing), that is 113.257 degrees from
    // north on the western side.
    const double e = ewinkel(52.52, 48.8566, 13.405, 2.3522);
    EXPECT_NEAR(e * 6371.0, 877.463, 0.001);
    // The bearing gives 113.2566 degrees from north with no side; the east/west term's sign gives
    // the side, here west, so the heading is 360 - 113.257 = 246.743.
    EXPECT_NEAR(bearing(52.52, 48.8566, e), 113.2566, 0.0001);
    EXPECT_LT(east_west(13.405, 2.3522), 0.0);
}

}  // namespace
