// The entry routine is not exported, so this test links the library's objects
// directly.
#include <gtest/gtest.h>

#include "lmain.h"

namespace {

TEST(Entry, ReturnsOneForEveryReason) {
    for (std::uint32_t reason = 0; reason <= 3; ++reason) {
        EXPECT_EQ(DLLMain(0, reason, 0), 1) << "reason " << reason;
    }
    EXPECT_EQ(DLLMain(0x10000000u, zarv::reason_process_attach, 1), 1);
}

}  // namespace
