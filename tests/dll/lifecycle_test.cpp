// Objects through the constructor and destructor exports.
#include <gtest/gtest.h>

#include "library.h"

namespace {

// Passes if the process survives: every destructor must accept a null handle.
TEST(Lifecycle, NullHandlesAreIgnoredByDestructors) {
    const auto &lib = test_library();
    lib.zarv_dll_CPP_DESTRUCTOR(nullptr);
    lib.uo_angle_CPP_DESTRUCTOR(nullptr);
    lib.uo_qrz_CPP_DESTRUCTOR(nullptr);
}

TEST(Lifecycle, ObjectsAreIndependent) {
    const auto &lib = test_library();
    uo_angle *first = lib.uo_angle_CPP_CONSTRUCTOR();
    uo_angle *second = lib.uo_angle_CPP_CONSTRUCTOR();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    lib.uo_angle_CPP_DESTRUCTOR(first);
    // Destroying the first object must leave the second usable: 0 to 90 still gives exactly 1.
    EXPECT_EQ(lib.uo_anglecf_r(second, 0, 90), 1.0);
    lib.uo_angle_CPP_DESTRUCTOR(second);

    zarv_dll *a = lib.zarv_dll_CPP_CONSTRUCTOR();
    zarv_dll *b = lib.zarv_dll_CPP_CONSTRUCTOR();
    EXPECT_NE(a, b);
    lib.zarv_dll_CPP_DESTRUCTOR(b);
    // A quotient of exactly 1 (sin 0 = 0, cos = 1, e = pi/2) must still give 0 after b is
    // destroyed.
    EXPECT_EQ(lib.zarv_dllcf_angle(a, 1, 0, 1, 3.141592653589793 / 2), 0.0);
    lib.zarv_dll_CPP_DESTRUCTOR(a);

    uo_qrz *c = lib.uo_qrz_CPP_CONSTRUCTOR();
    uo_qrz *d = lib.uo_qrz_CPP_CONSTRUCTOR();
    EXPECT_NE(c, d);
    lib.uo_qrz_CPP_DESTRUCTOR(c);
    // After c is destroyed, d must still compare "A" below "B".
    EXPECT_EQ(lib.uo_qrzcf_get_qrz_strcmp(d, "A", "B"), -1);
    lib.uo_qrz_CPP_DESTRUCTOR(d);
}

}  // namespace
