// The movie pair of the script: op 0x50 starts a movie and turns the world's
// drawing off, op 0x51 holds the thread while it plays and puts the switches
// back at its end; a movie that cannot be opened lets the thread go on.
#include <gtest/gtest.h>

#include "guest/flags.h"
#include "movie/movie_fixture.h"
#include "state/game_state.h"
#include "support/script_machine.h"
#include "world/script.h"

namespace {

using namespace movie_test;

constexpr GuestAddr kSavedDrawing = 0x7593A8;
constexpr GuestAddr kSavedUpdate = 0x7593AC;
constexpr u32 kEntry = 0;  // a skippable 15-frame movie of the table
constexpr u32 kDrawing = 0x00F0000F;
constexpr u32 kUpdate = 0x00000204;

class ScriptMovie : public MovieTest {
   protected:
    void SetUp() override {
        MovieTest::SetUp();
        if (IsSkipped()) return;
        Script_ForgetReports();
        a.Globals(4);
        a.Sub(0).GameOp(0x50, {static_cast<i32>(kEntry)}, true);
        a.Load(0, Imm(1)).Store(0, Global(0));
        a.Op(0x51);
        a.Load(0, Imm(2)).Store(0, Global(1)).Return();
    }
    void StartScript() {
        InstallScriptBlock(a.Build(kTestScriptBlock));
        Gs().flags3[0] = kDrawing;
        Gs().flags1[0] = kUpdate;
        Script_Init();
    }
    i32 G(u32 n) const { return g_i32(a.GlobalsAddr() + 4 * n); }
    ScriptAsm a;
};

TEST_F(ScriptMovie, TheThreadWaitsForTheMovieAndTheSwitchesComeBack) {
    const TestMovie& m = Movie15();
    ASSERT_FALSE(m.bytes.empty());
    Place(kEntry, m.bytes);
    StartScript();
    // Op 0x50 ran in the room-entry frame and yielded.
    EXPECT_EQ(G(0), 0);
    EXPECT_EQ(Flag_Check(2, 23), 1u);
    // The word is kept after Movie_Start has switched the background plate (3,0) off.
    EXPECT_EQ(g_u32(kSavedDrawing), kDrawing & ~1u);
    EXPECT_EQ(g_u32(kSavedUpdate), kUpdate);
    EXPECT_EQ(Gs().flags3[0], 0u);  // nothing of the world is drawn
    EXPECT_EQ(Flag_Check(1, 12), 1u);
    u32 frames = 0;
    while (Flag_Check(2, 23) && frames < 2000) {
        Script_Tick();
        Mix_Frame(g_u32(kFrameDividerWord));
        ++frames;
        if (Flag_Check(2, 23)) {
            EXPECT_EQ(G(0), 1);
            EXPECT_EQ(G(1), 0);  // held on op 0x51
            EXPECT_EQ(Gs().flags3[0], 0u);
        }
    }
    EXPECT_GT(frames, 10u);
    EXPECT_LT(frames, 2000u);
    EXPECT_EQ(G(1), 0);  // the end yields once more
    Script_Tick();
    EXPECT_EQ(G(1), 2);
    EXPECT_EQ(Gs().flags3[0], kDrawing & ~1u);
    EXPECT_EQ(Gs().flags1[0], kUpdate);
}

TEST_F(ScriptMovie, AMissingMovieLetsTheThreadGoOn) {
    StartScript();
    EXPECT_EQ(Flag_Check(2, 23), 0u);
    EXPECT_EQ(Gs().flags3[0], 0u);
    Script_Tick();  // op 0x51 finds nothing playing
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(Gs().flags3[0], kDrawing);
    EXPECT_EQ(Gs().flags1[0], kUpdate);  // kept before (1,12) was set
    Script_Tick();
    EXPECT_EQ(G(1), 2);
}

}  // namespace
