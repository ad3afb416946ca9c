// The test programs' entry: GoogleTest with thread-safe death tests (SDL and
// the software renderer start threads of their own).
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
