// The movie tables of the data image: the eleven entries, the file-name
// format and the step table naming the three step routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "guest/memory.h"
#include "guest/routines.h"
#include "movie/movie_player.h"
#include "movie_fixture.h"
#include "support/guest_machine.h"

namespace {

using namespace movie_test;

// A guest string (at most 64 characters).
std::string GuestString(GuestAddr a) {
    std::string s;
    // Stops at the terminating zero or after 64 characters, so a wrong address with no zero nearby
    // shows up as a mismatched name and not as an endless read.
    while (s.size() < 64 && g_u8(a + static_cast<u32>(s.size())) != 0)
        s += static_cast<char>(g_u8(a + static_cast<u32>(s.size())));
    return s;
}

TEST(MovieTable, EntriesAsTheGameKeepsThem) {
    FreshGuest();
    struct Want {
        u16 y, divider, skippable;
    };
    static const Want kWant[kMovieCount] = {{0, 2, 0},  {40, 2, 1}, {0, 4, 1},  {40, 2, 1}, {40, 2, 1}, {40, 4, 1},
                                            {40, 4, 1}, {40, 2, 0}, {40, 2, 0}, {40, 2, 1}, {24, 4, 1}};
    for (u32 n = 0; n < kMovieCount; ++n) {
        // Entries lie 12 bytes apart, so entry 3 is read at kMovieTable + 36. Its name field is a
        // guest address, not text, hence GuestString.
        const MovieEntry& e = g_ref<MovieEntry>(kMovieTable + 12 * n);
        EXPECT_EQ(GuestString(e.name), kNames[n]) << n;
        EXPECT_EQ(e.x, 0) << n;
        EXPECT_EQ(e.y, kWant[n].y) << n;
        EXPECT_EQ(e.divider, kWant[n].divider) << n;
        EXPECT_EQ(e.skippable, kWant[n].skippable) << n;
    }
    EXPECT_EQ(GuestString(kMovieNameFormat), "movie\\%s.dat");
}

TEST(MovieTable, StepTableNamesTheSteps) {
    FreshGuest();
    const RoutineFn want[3] = {Movie_StepStart, Movie_StepPlay, Movie_StepEnd};
    // Each slot is a 32-bit routine id, 4 bytes after the last. Looking it up through Routine_Find
    // checks both the id in the table and the function registered for it, in start, play, end
    // order.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Routine_Find(g_u32(kMovieStepTable + 4 * i)), want[i]) << i;
}

}  // namespace
