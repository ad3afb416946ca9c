// The test programs' entry: GoogleTest with thread-safe death tests (SDL and
// the software renderer start threads of their own).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "support/message_box_closer.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Texts exactly as written, as the program's own streams (no '\r' added).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Each line reaches the output file as it is printed (the runtime would
    // hold a file's output until the end): wine may cut a process off as it
    // ends, and the summary must not be lost with it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MessageBoxCloser_Start();
    return RUN_ALL_TESTS();
}
