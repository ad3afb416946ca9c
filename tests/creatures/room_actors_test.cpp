// The room actors: their tables in the image, Ao20's watch and walks by the
// player's distance, the escorts' set-up and gauge, their reactions to blows
// by hit direction, the front pushes that stop Ao25, its fright while others
// live, and both escorts' deaths ending the game.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/room_actors.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

namespace creature_test {
namespace {

constexpr GuestAddr kAnims = 0x665D00;  // the player room's set
// Animation n has its keys at this base plus n blocks of 0x400 bytes. Anim() divides the actor's
// first key address back into n, so both values must match where the test room puts the
// animations.
constexpr GuestAddr kAnimRecords = 0x640000;
constexpr u32 kAnimBlock = 0x400;

class RoomActorImage : public GuestTest {};

class RoomActorTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // The highest animation checked in these tests is 13, so all of them exist with 20 frames.
        // The frame limits of the loops below are chosen with that length in mind.
        for (u32 n = 0; n < 31; ++n) SetAnimLength(n, 20);
        // The death tests recognise the end of the game by game_mode changing from 3 to 4, so each
        // test has to start at 3.
        Gs().game_mode = 3;
    }
    // A new actor in top state 0; `param` is what the creator leaves in +0x1C0.
    GuestAddr MakeActor(u32 slot, i16 x, i16 z, u32 param = 0, i16 yaw = 0) {
        const GuestAddr a = MakeCreature(slot, x, 0, z, yaw, 1);
        ObjAt(a).anim_set = kAnims;
        ObjAt(a).state_word = 0;
        // For Ao20 this place is used twice: its first call moves the parameter to spawn_param,
        // and later the player's position is written over it. The parameter must therefore be set
        // before the first handler call.
        g_set_u32(a + kAoViewAt, param);
        return a;
    }
    // The animation the actor plays.
    u32 Anim(GuestAddr a) { return (ObjAt(a).anim_first_key - kAnimRecords) / kAnimBlock; }
    void PlayerAt(i16 x, i16 z) {
        ObjAt(player()).x = x;
        ObjAt(player()).z = z;
        Obj_UpdateMatrix(player());  // its body parts (and cylinders) go with it
    }
    // The game over draws its last picture: an empty drawing buffer 0.
    void EmptyDrawBuffer() { FrameBuffers(); }
    // A blow as a creature's attack-hit leaves it on a substitute target.
    void Blow(GuestAddr a, i16 direction, u16 attack_flags = 0) { Shoot(a, 0, 0, direction, attack_flags); }
};

TEST_F(RoomActorImage, TablesPointsAndShapes) {
    // The order of the entries gives the numbers used below. Ao25 has the top states 0 Start, 1
    // Normal, 2 Hit, 3 Die, and under Normal the actions 0 Follow, 1 Walk, 2 Fright, 3 Cower, 4
    // Drop, 5 Blocked. Ao28 has 0 Init, 1 Normal, 2 Hit, 3 Die with the actions 0 Stay and 1 Back.
    const std::vector<std::pair<GuestAddr, u32>> words = {
        {0x739B54, rid::Ao20_Watch},   {0x739B58, rid::Ao20_Home},    {0x739B5C, rid::Ao20_Away},
        {0x739B60, rid::Ao20_Init},    {0x739B64, rid::Ao20_Normal},  {0x739B68, rid::Nothing},
        {0x739B6C, rid::Nothing},      {0x739B70, rid::Generic_Step}, {0x739BA4, rid::Ao25_Init},
        {0x739BA8, rid::Ao25_Wait},    {0x739BAC, rid::Ao25_Follow},  {0x739BB0, rid::Ao25_Walk},
        {0x739BB4, rid::Ao25_Fright},  {0x739BB8, rid::Ao25_Cower},   {0x739BBC, rid::Ao25_Drop},
        {0x739BC0, rid::Ao25_Blocked}, {0x739BC8, rid::Ao25_Start},   {0x739BCC, rid::Ao25_Normal},
        {0x739BD0, rid::Ao25_Hit},     {0x739BD4, rid::Ao25_Die},     {0x739BFC, rid::Ao28_Stay},
        {0x739C00, rid::Ao28_Back},    {0x739C08, rid::Ao28_Hurt},    {0x739C0C, rid::Ao28_Hurt},
        {0x739C10, rid::Ao28_Hurt},    {0x739C14, rid::Ao28_Hurt},    {0x739C18, rid::Ao28_Init},
        {0x739C1C, rid::Ao28_Normal},  {0x739C20, rid::Ao28_Hit},     {0x739C24, rid::Ao28_Die},
    };
    for (const auto& [a, id] : words) {
        EXPECT_EQ(g_u32(a), id) << std::hex << a;
        EXPECT_NE(Routine_Name(id), nullptr) << std::hex << a;
    }
    EXPECT_STREQ(Routine_Name(g_u32(0x739BC0)), "Ao25_Blocked");
    // Two points of four halfwords each: x, y, z and an unused one. The walking test sets
    // spawn_param to 0 to head for the first.
    const i16 dest[] = {419, 0, -19896, 0, 46, 0, -16965, 0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_i16(kAo25Dest + 2 * i), dest[i]);
    const i16 home[] = {-4000, 0, 7500, 0};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_i16(kAo28Home + 2 * i), home[i]);
    // The index is the direction of the blow, 0 to 3, and the value is the animation of the
    // reaction. The blow tests below expect the same numbers.
    const u8 r25[] = {5, 13, 11, 12}, r28[] = {0, 2, 1, 3};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(g_u8(kAo25React + i), r25[i]);
        EXPECT_EQ(g_u8(kAo28React + i), r28[i]);
    }
    struct Shape {
        GuestAddr a;
        i16 y, r, h;
    } shapes[] = {{0x739B38, 0, 460, 840},    {0x739B48, -350, 380, 840}, {0x739B88, 0, 460, 840},
                  {0x739B98, -800, 380, 840}, {0x739BE0, 0, 460, 840},    {0x739BF0, -800, 380, 840}};
    for (const Shape& s : shapes) {
        EXPECT_EQ(g_i16(s.a + 2), s.y) << std::hex << s.a;
        EXPECT_EQ(g_i16(s.a + 6), s.r) << std::hex << s.a;
        EXPECT_EQ(g_i16(s.a + 8), s.h) << std::hex << s.a;
        EXPECT_EQ(g_u8(s.a + 10), 255) << std::hex << s.a;
        EXPECT_EQ(g_u8(s.a + 11), 0) << std::hex << s.a;
    }
}

// ---- Ao20 ---------------------------------------------------------------------------

TEST_F(RoomActorTest, Ao20WatchesAndWalksByThePlayersDistance) {
    // The parameter turns the rule round: without one Ao20 walks up to a player beyond 2500, with
    // one it approaches a player within 2500. The stopping distances differ from the starting one
    // (2000 walking up; 1500 or beyond 5000 walking slowly), so it does not flicker between
    // walking and watching at one border.
    struct Row {
        const char* what;
        i16 param;
        u32 state;  // top 1, the action and step under test
        i16 distance;
        u8 action;
    } rows[] = {
        {"no parameter: the player within 2500 is watched", 0, 0x020001, 2500, 0},
        {"no parameter: farther than 2500, it walks up", 0, 0x020001, 2510, 1},
        {"a parameter: farther than 2500 is watched", 3, 0x020001, 2510, 0},
        {"a parameter: within 2500 it walks slowly toward him", 3, 0x020001, 2500, 2},
        {"walking up: 2010 away it walks on", 0, 0x020101, 2010, 1},
        {"walking up: within 2000 it watches", 0, 0x020101, 2000, 0},
        {"walking slowly: 1510 away it walks on", 3, 0x010201, 1510, 2},
        {"walking slowly: within 1500 it stops", 3, 0x010201, 1500, 0},
        {"walking slowly: 4990 away it walks on", 3, 0x010201, 4990, 2},
        {"walking slowly: farther than 5000 it stops", 3, 0x010201, 5010, 0},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakeActor(1, 0, -3000, static_cast<u16>(r.param));
        // The player stands straight ahead on the z axis, so the row's distance is exactly the
        // difference in z.
        PlayerAt(0, -3000 + r.distance);
        Ao20_Handler(a);
        ASSERT_EQ(ObjAt(a).state, 1) << "Init";
        EXPECT_EQ(ObjAt(a).spawn_param, r.param);
        EXPECT_EQ(ObjAt(a).flags, 0x20005u);
        EXPECT_EQ(ObjAt(a).health, 1200);
        // The first call was Init. Only after it can the action and step under test be put in, and
        // the position is reset in case that call moved the actor.
        ObjAt(a).state_word = r.state;
        ObjAt(a).x = 0;
        ObjAt(a).z = -3000;
        Ao20_Handler(a);
        EXPECT_EQ(ObjAt(a).action, r.action) << r.what;
        EXPECT_EQ(g_i16(a + kAoViewAt + 4), ObjAt(player()).z) << "the player's position copied";
    }
}

TEST_F(RoomActorTest, Ao20TurnsToFaceThePlayerThenWatches) {
    const GuestAddr a = MakeActor(1, 0, -3000);
    PlayerAt(2000, -3000);  // at 1024
    Ao20_Handler(a);
    u32 frames = 0;
    while (frames < 100 && ObjAt(a).step != 2) {
        Ao20_Handler(a);
        ++frames;
    }
    ASSERT_EQ(ObjAt(a).step, 2);
    // A frame turns it by at most about 30, so a quarter turn of 1024 needs at least 1024 / 30 =
    // 34 frames. Fewer would mean that it jumps to the angle.
    EXPECT_GE(frames, 1024u / 30);
    EXPECT_NEAR(ObjAt(a).yaw & 0xFFF, 1024, 30);
    EXPECT_EQ(Anim(a), 0u);
    // The player moves round: it turns (animation 1), then stands (0).
    PlayerAt(0, -1000);
    Ao20_Handler(a);
    EXPECT_EQ(Ao20At(a).turning, 1);
    EXPECT_EQ(Anim(a), 1u);
    // Turning back over about 1024 takes some 35 frames, so 60 leave time to finish and to return
    // to the standing animation.
    for (int i = 0; i < 60; ++i) Ao20_Handler(a);
    EXPECT_EQ(Ao20At(a).turning, 0);
    EXPECT_EQ(Anim(a), 0u);
    EXPECT_EQ(ObjAt(a).yaw & 0xFFF, 0);
    // Flag (7, 19) switches the drawn model groups once.
    Flag_Set(7, 19, 1);
    // The handler clears the flag as it acts on it, so the switch happens once for each time the
    // flag is set.
    Ao20_Handler(a);
    EXPECT_EQ(ObjAt(a).tpage, 156);
    EXPECT_EQ(ObjAt(a).clut, 32576);
    EXPECT_EQ(Flag_Check(7, 19), 0u);
}

// ---- Ao25 ---------------------------------------------------------------------------

TEST_F(RoomActorTest, Ao25StartsWithItsGaugeOrTheOneCarriedOver) {
    // Parameter 0 starts with a full gauge of 1800 and ignores the 300 left there. Parameter 1
    // keeps the value found, and the animation then depends on it: 2 at 1200, but 4 at 700.
    struct Row {
        u32 param;
        i16 gauge_before, gauge;
        u32 anim;
    } rows[] = {{0, 300, 1800, 2}, {1, 1200, 1200, 2}, {1, 700, 700, 4}};
    for (const Row& r : rows) {
        // The gauge is global and is read during the first handler call, so it has to be set
        // before that.
        Gs().boss_gauge = r.gauge_before;
        const GuestAddr a = MakeActor(1, 0, -3000, r.param);
        Ao25_Handler(a);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(Gs().boss_gauge, r.gauge) << r.param;
        EXPECT_EQ(Gs().boss_gauge_max, 1800);
        EXPECT_EQ(Gs().player_standin, a);
        EXPECT_NE(Flag_Check(3, 11), 0u);
        EXPECT_EQ(o.spawn_param, static_cast<i16>(r.param));
        EXPECT_EQ(Ao25At(a).bits, 0u);
        EXPECT_EQ(Ao25At(a).camera, -1);
        // Still top state 0, but now with action 1, the waiting part. The actor reaches Normal
        // only when the wait is over.
        EXPECT_EQ(o.state_word, 0x0100u);
        EXPECT_EQ(o.flags & kObjTargetable, 0u) << "shots pass it by";
        EXPECT_EQ(Anim(a), r.anim);
        // 30 frames of waiting; without a parameter animation 3 plays first.
        u32 frames = 0;
        while (frames < 200 && ObjAt(a).state == 0) {
            Ao25_Handler(a);
            ++frames;
        }
        EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, 0x0101u);
        if (r.param == 0) {
            EXPECT_GT(frames, 40u) << "the animation ran to its end";
        } else {
            EXPECT_EQ(frames, 30u);
        }
    }
}

TEST_F(RoomActorTest, BlowsLowerTheGaugeAndPickTheReactionByDirection) {
    // A blow costs 250, or 100 with attack flags 0xFFFF: 1800 - 250 = 1550 and 1800 - 100 = 1700.
    // Direction 0 leads to action 1, the others to action 3. A direction of 5 gives the animation
    // of entry 1, 13. A gauge that reaches 0 or falls below it ends at 0 and in top state 3.
    struct Row {
        i16 direction;
        u16 attack_flags;
        i16 gauge_before, gauge;
        u8 top, action;
        u32 anim;
    } rows[] = {
        {0, 0, 1800, 1550, 2, 1, 5},
        {1, 0, 1800, 1550, 2, 3, 13},
        {2, 0, 1800, 1550, 2, 3, 11},
        {3, 0, 1800, 1550, 2, 3, 12},
        {0, 0xFFFF, 1800, 1700, 2, 1, 5},  // attack flags -1: 100, and they are reset
        {5, 0, 1000, 750, 2, 3, 13},       // a stray direction stays in the table
        {0, 0, 250, 0, 3, 0, 0},           // at 0 it dies
        // The gauge is signed: 100 - 250 is below 0, not 65386.
        {2, 0, 100, 0, 3, 0, 0},
    };
    for (const Row& r : rows) {
        // Start keeps the gauge for parameter 1 and chooses its animation by it, so it runs with a
        // full one. The row's own value is put in after that.
        Gs().boss_gauge = 1800;
        const GuestAddr a = MakeActor(1, 0, -3000, 1);
        Ao25_Handler(a);
        Gs().boss_gauge = r.gauge_before;
        ObjAt(a).state_word = 0x0101;
        // The arrived bit and flag (7, 29) are set beforehand to show that a blow takes both back:
        // an escort that was hit no longer counts as arrived.
        Ao25At(a).bits = kAo25Arrived;
        Flag_Set(7, 29, 1);
        Blow(a, r.direction, r.attack_flags);
        Ao25_Handler(a);
        EXPECT_EQ(Gs().boss_gauge, r.gauge) << r.direction << " " << r.attack_flags;
        EXPECT_EQ(ObjAt(a).state, r.top) << r.direction;
        EXPECT_EQ(ObjAt(a).action, r.action) << r.direction;
        EXPECT_EQ(ObjAt(a).hit_flags, 0) << r.direction;
        EXPECT_EQ(Ao25At(a).bits & kAo25Arrived, 0u);
        EXPECT_EQ(Flag_Check(7, 29), 0u);
        if (r.top == 2) {
            EXPECT_EQ(Anim(a), r.anim) << r.direction;
        }
    }
    // A blow of hit kind 1 enters the reaction's second action: no cost.
    Gs().boss_gauge = 1800;
    const GuestAddr a = MakeActor(1, 0, -3000, 1);
    Ao25_Handler(a);
    Blow(a, 2);
    // This replaces the action with 1 after the blow, which is how a blow of that kind enters. The
    // cost is taken in the entry action 0, so it is skipped here.
    ObjAt(a).state_word = 0x0102;
    Ao25_Handler(a);
    EXPECT_EQ(Gs().boss_gauge, 1800);
}

TEST_F(RoomActorTest, Ao25ReelsAlongTheBlowAndCowersAfterwards) {
    Gs().boss_gauge = 1800;
    const GuestAddr a = MakeActor(1, 0, -3000, 1);
    Ao25_Handler(a);
    ObjAt(a).state_word = 0x0101;
    ObjAt(a).yaw = 0;
    Blow(a, 1);
    Ao25_Handler(a);
    ASSERT_EQ(ObjAt(a).action, 3);
    // The reel: a backward push in a turned frame moves it along x.
    ObjAt(a).move[2] = 40;
    // The position is taken after the blow's first frame, so the comparison covers exactly one
    // frame of the reel.
    const i16 x = ObjAt(a).x, z = ObjAt(a).z;
    Ao25_Handler(a);
    // The push loses 4 in this frame, from 40 to 36. It works in a frame turned by a quarter from
    // the body's yaw of 0, so the whole movement goes into x and z does not change.
    EXPECT_EQ(ObjAt(a).move[2], 36);
    EXPECT_GT(ObjAt(a).x - x, 30);
    EXPECT_EQ(ObjAt(a).z, z);
    EXPECT_EQ(ObjAt(a).yaw, 0) << "the body keeps its yaw";
    u32 frames = 0;
    while (frames < 200 && ObjAt(a).state == 2) {
        Ao25_Handler(a);
        ++frames;
    }
    EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, 0x0301u) << "Normal, Cower";
    // Bit 0 marks an actor as already hit. It has to be cleared when the reaction ends, or the
    // next blow would not count.
    EXPECT_EQ(ObjAt(a).hit_marks & 1, 0);
    // Direction 0: the first reaction, 30 frames of waiting, then animation 6.
    Blow(a, 0);
    Ao25_Handler(a);
    ASSERT_EQ(ObjAt(a).action, 1);
    frames = 0;
    while (frames < 200 && ObjAt(a).action != 3) {
        Ao25_Handler(a);
        ++frames;
    }
    EXPECT_EQ(Anim(a), 6u);
    EXPECT_GT(frames, 30u);
}

TEST_F(RoomActorTest, Ao25WalksOnUntilItArrivesOrLeavesThePlayerBehind) {
    // Yaw 2048 faces -z. The player 6000 behind makes the escort wait, the same 6000 ahead does
    // not. At z = -19000 the destination at -19896 is 896 away and counts as reached. At z = 600,
    // facing +z, the ledge at 1000 is 400 ahead, within the 640.
    struct Row {
        const char* what;
        i16 x, z, yaw;  // the escort, walking (step 2)
        i16 px, pz;     // the player
        u8 action;
        u32 bits;
    } rows[] = {
        {"the player close behind: it walks on", 0, -3000, 2048, 0, -1000, 1, 0},
        {"the player far ahead: it walks on", 0, -3000, 2048, 0, -9000, 1, 0},
        {"the player far behind: it waits for him", 0, -3000, 2048, 0, 3000, 0, kAo25WaitPlayer},
        {"within 1000 of its destination: arrived", 419, -19000, 2048, 419, -18000, 0, kAo25Arrived},
        {"a ledge within 640 ahead: it drops", 0, 600, 0, 0, -1000, 4, 0},
    };
    for (const Row& r : rows) {
        Gs().frame_counter = 0;
        Flag_Set(7, 29, 0);
        // Parameter 1 is used only for a short start without animation 3. The destination is
        // chosen afterwards by overwriting spawn_param.
        const GuestAddr a = MakeActor(1, r.x, r.z, 1);
        Ao25_Handler(a);
        ObjAt(a).spawn_param = 0;  // toward (419, 0, -19896)
        // Top state 1, action 1 (Walk), step 2. Position and yaw are set after the start call so
        // that the checked frame begins exactly at the row's values.
        ObjAt(a).state_word = 0x020101;
        ObjAt(a).x = r.x;
        ObjAt(a).z = r.z;
        ObjAt(a).yaw = r.yaw;
        PlayerAt(r.px, r.pz);
        Ao25_Handler(a);
        EXPECT_EQ(ObjAt(a).action, r.action) << r.what;
        EXPECT_EQ(Ao25At(a).bits, r.bits) << r.what;
        EXPECT_EQ(Flag_Check(7, 29) != 0, r.bits == kAo25Arrived) << r.what;
        if (r.action == 0 && r.bits == kAo25WaitPlayer) {
            // Waiting: the player coming within 2500 sends it on.
            Ao25_Handler(a);
            // One frame at the unchanged distance shows that the wait lasts. The player then comes
            // to z = -1000, 2000 away, which is inside the 2500.
            EXPECT_EQ(ObjAt(a).action, 0) << r.what;
            PlayerAt(0, -1000);
            Ao25_Handler(a);
            EXPECT_EQ(ObjAt(a).action, 1) << r.what;
        }
        if (r.action == 4) {
            // The drop: turned round, then two floor levels down.
            Ao25_Handler(a);
            // It turned from yaw 0 to 2048, so its back is toward the ledge while it goes down.
            // The flag bits 0x30 are set only for the drop and must be gone at the end.
            EXPECT_EQ(ObjAt(a).yaw, 2048);
            EXPECT_NE(ObjAt(a).flags & 0x30, 0u);
            u32 frames = 0;
            while (frames < 200 && ObjAt(a).action == 4) {
                Ao25_Handler(a);
                ++frames;
            }
            EXPECT_EQ(ObjAt(a).action, 1) << r.what;
            EXPECT_EQ(ObjAt(a).floor_layer, 2);
            EXPECT_EQ(ObjAt(a).flags & 0x30, 0u);
            EXPECT_EQ(ObjAt(a).hit_marks & 1, 0);
        }
    }
}

TEST_F(RoomActorTest, FrontPushesForFortySixFramesInARowBlockAo25) {
    // 45 and 46 are the two sides of the limit: the first push only starts the count at 0, so the
    // 46th brings it to 45 and blocks the escort.
    for (u32 pushes : {45u, 46u}) {
        Gs().boss_gauge = 1800;
        const GuestAddr a = MakeActor(1, 0, -3000, 1);
        Ao25_Handler(a);
        // Walking toward its destination (-z), the player right in front.
        ObjAt(a).state_word = 0x020101;
        for (u32 i = 0; i < pushes; ++i) {
            // The escort walks and is pushed within each frame, so its place and yaw are restored
            // before the next one. Otherwise the contact could break, and the pushes would no
            // longer be in a row.
            ObjAt(a).x = 0;
            ObjAt(a).z = -3000;
            ObjAt(a).yaw = 2048;
            PlayerAt(0, -3500);
            Ao25_Handler(a);
            ASSERT_NE(Ao25At(a).bits & kAo25Pushed, 0u) << "frame " << i;
        }
        EXPECT_EQ(Ao25At(a).push_count, pushes - 1);
        EXPECT_EQ(ObjAt(a).action, pushes == 46 ? 5 : 1) << pushes;
        if (pushes == 46) {
            // Blocked until the player is more than 1000 away.
            ObjAt(a).z = -3000;
            // 800 is inside the 1000 that keeps it blocked. Two frames are run so that the entry
            // of the action is past and the waiting itself is checked.
            PlayerAt(0, -3800);
            Ao25_Handler(a);
            Ao25_Handler(a);
            EXPECT_EQ(ObjAt(a).action, 5);
            ObjAt(a).z = -3000;
            // At z = -4100 the player is 1100 away, and a single frame sends the escort walking
            // again.
            PlayerAt(0, -4100);
            Ao25_Handler(a);
            EXPECT_EQ(ObjAt(a).action, 1);
        }
    }
    // A push from behind does not count.
    const GuestAddr a = MakeActor(1, 0, -3000, 1);
    Ao25_Handler(a);
    ObjAt(a).state_word = 0x020101;
    ObjAt(a).x = 0;
    ObjAt(a).z = -3000;
    ObjAt(a).yaw = 2048;
    // The escort faces -z, so a player at z = -2500 touches it from behind at the same 500 as
    // before.
    PlayerAt(0, -2500);
    Ao25_Handler(a);
    EXPECT_EQ(Ao25At(a).bits & kAo25Pushed, 0u);
}

TEST_F(RoomActorTest, Ao25CowersWhileAnotherCreatureLives) {
    Gs().boss_gauge = 1800;
    const GuestAddr a = MakeActor(1, 0, -3000, 1);
    Ao25_Handler(a);
    ObjAt(a).state_word = 0x020101;
    PlayerAt(0, -3000 + 2000);
    // The second creature stands 3000 to the side. It frightens the escort merely by being alive,
    // not by touching it.
    const GuestAddr c = MakeCreature(2, 3000, 0, -3000);
    ObjAt(c).flags |= kObjNoObjTest;
    Ao25_Handler(a);
    EXPECT_EQ(ObjAt(a).action, 2) << "Fright";
    u32 frames = 0;
    while (frames < 200 && ObjAt(a).action == 2) {
        Ao25_Handler(a);
        ++frames;
    }
    ASSERT_EQ(ObjAt(a).action, 3) << "Cower";
    // 120 frames is several times the length of an animation, so cowering is not something that
    // ends with its animation.
    for (int i = 0; i < 120; ++i) Ao25_Handler(a);
    EXPECT_EQ(ObjAt(a).action, 3) << "cowers on while the creature lives";
    // Top state 3 is death. The creature is still active, so the escort goes by the state and does
    // not wait for the record to be freed.
    ObjAt(c).state = 3;
    frames = 0;
    while (frames < 200 && ObjAt(a).action == 3) {
        Ao25_Handler(a);
        ++frames;
    }
    EXPECT_EQ(ObjAt(a).action, 1) << "a dying creature frightens no more: Walk";
    // Flag (7, 31) frightens it as well.
    ObjAt(c).flags = 0;
    // The creature's flags are now 0, so it is out of the question, and only flag (7, 31) can
    // cause the next fright.
    ObjAt(a).state_word = 0x020101;
    Flag_Set(7, 31, 1);
    Ao25_Handler(a);
    EXPECT_EQ(ObjAt(a).action, 2);
}

TEST_F(RoomActorTest, Ao25sDeathEndsTheGameOnceAtTheEndOfItsAnimation) {
    // The view is cut only if the escort was last seen in a zone whose camera differs from the
    // current one. The cut is recognised by four effects together: flag (1, 3), the new camera,
    // the hidden player and the freed object effect.
    struct Row {
        const char* what;
        bool zone;  // a camera zone of camera 2 under the escort
        u8 camera;  // the current camera
        bool switched;
    } rows[] = {
        {"another zone's camera: the view cuts to it", true, 0, true},
        {"its own zone's camera: no cut", true, 2, false},
        {"never in a zone: no cut", false, 0, false},
    };
    for (const Row& r : rows) {
        EmptyDrawBuffer();
        Gs().game_mode = 3;
        Gs().boss_gauge = 1800;
        Gs().camera = r.camera;
        Flag_Set(1, 3, 0);
        const GuestAddr saved_zones = Gs().camera_zones;
        const u32 saved_count = Gs().camera_zone_count;
        if (r.zone) {
            // One zone record of 44 bytes with the camera number at +4 and four corners as x, z
            // pairs from +12. The corners span x from -1000 to 1000 and z from -4000 to -2000,
            // with the escort at (0, -3000) in the middle.
            const GuestAddr z = Crt_malloc(44);
            g_fill(z, 0, 44);
            g_set_u8(z + 4, 2);
            const i16 quad[] = {-1000, -4000, -1000, -2000, 1000, -2000, 1000, -4000};
            for (u32 i = 0; i < 8; ++i) g_set_i16(z + 12 + 2 * i, quad[i]);
            Gs().camera_zones = z;
            Gs().camera_zone_count = 1;
        } else {
            Gs().camera_zone_count = 0;
        }
        ObjAt(player()).flags |= kObjVisible;
        // An object effect of kind 3, sub-kind 5, that the cut frees.
        const GuestAddr e = ObjEffSlot(0);
        ObjEffAt(e).flags = kObjEffInUse;
        ObjEffAt(e).kind = 3;
        ObjEffAt(e).state = 5;
        const GuestAddr a = MakeActor(1, 0, -3000, 1);
        Ao25_Handler(a);
        ObjAt(a).state_word = 0x0101;
        // A frame in Normal comes before the blow, so that the escort can note the camera of the
        // zone it stands in. Without a zone the note stays at -1.
        Ao25_Handler(a);
        // A blow costs 250, so 200 is not enough to survive it.
        Gs().boss_gauge = 200;
        Blow(a, 0);
        Ao25_Handler(a);
        ASSERT_EQ(ObjAt(a).state, 3) << r.what;
        EXPECT_EQ(Ao25At(a).camera, r.zone ? 2 : -1) << r.what;
        Ao25_Handler(a);
        EXPECT_EQ(Anim(a), 10u);
        EXPECT_NE(Flag_Check(1, 0), 0u);
        EXPECT_NE(Flag_Check(1, 10), 0u);
        EXPECT_NE(Flag_Check(7, 28), 0u);
        EXPECT_EQ(Flag_Check(1, 3) != 0, r.switched) << r.what;
        EXPECT_EQ(Gs().camera, r.switched ? 2 : r.camera) << r.what;
        EXPECT_EQ((ObjAt(player()).flags & kObjVisible) == 0, r.switched) << r.what;
        EXPECT_EQ((ObjEffAt(e).flags & kObjEffInUse) == 0, r.switched) << r.what;
        EXPECT_EQ(Gs().game_mode, 3) << r.what;
        u32 frames = 0;
        while (frames < 300 && Gs().game_mode != 4) {
            // The flag is cleared before each frame, so finding it set afterwards proves that the
            // death sets it again each time and not just in its first frame.
            Flag_Set(1, 0, 0);
            Ao25_Handler(a);
            EXPECT_NE(Flag_Check(1, 0), 0u) << "every frame";
            ++frames;
        }
        EXPECT_EQ(Gs().game_mode, 4) << r.what;
        EXPECT_GT(frames, 10u) << "the animation first";
        // Once: the frames after it start no second sequence, even out of
        // game mode 4.
        Gs().game_mode = 3;
        for (int i = 0; i < 60; ++i) Ao25_Handler(a);
        EXPECT_EQ(Gs().game_mode, 3) << r.what;
        Gs().camera_zones = saved_zones;
        Gs().camera_zone_count = saved_count;
    }
}

TEST_F(RoomActorTest, ARealShotPassesTheEscortsBy) {
    const GuestAddr m = Crt_malloc(sizeof(GeomMatrix));
    g_ref<GeomMatrix>(m) = GeomMatrix{};
    // 4096 is 1.0 in this fixed-point matrix. The three entries keep x and exchange y and z, which
    // turns the shot so that it runs toward the targets at z = 700.
    g_ref<GeomMatrix>(m).m[0][0] = 4096;
    g_ref<GeomMatrix>(m).m[1][2] = 4096;
    g_ref<GeomMatrix>(m).m[2][1] = 4096;
    const GuestAddr origin = Crt_malloc(8);
    g_fill(origin, 0, 8);
    Gs().progress.character = 1;
    // A plain target where the escorts will stand is hit.
    const GuestAddr t = MakeTarget(2, 0, 0, 700, 0);
    // This is the control: the shot must hit something at that place, or the misses below would
    // prove nothing. The target's flags are then cleared to take it out of the way.
    ASSERT_EQ(Weapon_Hit(m, origin, 1), 1u);
    ObjAt(t).flags = 0;
    const GuestAddr a25 = MakeActor(1, 0, 700, 1);
    Ao25_Handler(a25);
    ObjAt(a25).state_word = 0x0101;
    EXPECT_EQ(Weapon_Hit(m, origin, 1), 0u);
    EXPECT_EQ(ObjAt(a25).state_word, 0x0101u);
    // Its spheres are in the shot's way: only the missing bit 3 keeps it out.
    ObjAt(a25).flags |= kObjTargetable;
    EXPECT_EQ(Weapon_Hit(m, origin, 1), 1u);
    // Ao25 is taken away before Ao28 is put in the same place, since it was just made targetable
    // and would stop the shot.
    ObjAt(a25).flags = 0;
    const GuestAddr a28 = MakeActor(3, 0, 700);
    Ao28_Handler(a28);
    EXPECT_EQ(Weapon_Hit(m, origin, 1), 0u);
    EXPECT_EQ(ObjAt(a28).state, 1);
}

// ---- Ao28 ---------------------------------------------------------------------------

TEST_F(RoomActorTest, Ao28LosesGaugeUnlessImmuneAndDiesBelowZero) {
    // A blow costs 260: 1800 - 260 = 1540. Unlike Ao25, this escort survives a gauge of exactly 0
    // and dies only below it; 259 - 260 = -1 is then stored as 0. With flag (7, 24) set it still
    // plays the reaction but loses nothing.
    struct Row {
        i16 direction;
        bool immune;
        i16 gauge_before, gauge;
        u8 top;
        u32 anim;
    } rows[] = {
        {0, false, 1800, 1540, 2, 0}, {1, false, 1800, 1540, 2, 2}, {2, false, 1800, 1540, 2, 1},
        {3, false, 1800, 1540, 2, 3}, {1, true, 1800, 1800, 2, 2},  {0, false, 260, 0, 2, 0},  // exactly 0: it lives
        {0, false, 259, 0, 3, 0},  // below 0: it dies, the game is over at once
    };
    for (const Row& r : rows) {
        EmptyDrawBuffer();
        Gs().game_mode = 3;
        const GuestAddr a = MakeActor(1, -4000, 7500);
        Ao28_Handler(a);
        ASSERT_EQ(ObjAt(a).state, 1);
        EXPECT_EQ(Gs().boss_gauge, 1800);
        EXPECT_EQ(Gs().player_standin, a);
        EXPECT_EQ(ObjAt(a).flags & kObjTargetable, 0u);
        // The first handler call fills the gauge to 1800, so the row's value can only be set after
        // it.
        Gs().boss_gauge = r.gauge_before;
        Flag_Set(7, 24, r.immune ? 1 : 0);
        Blow(a, r.direction);
        Ao28_Handler(a);
        EXPECT_EQ(Gs().boss_gauge, r.gauge) << r.direction << " " << r.gauge_before;
        EXPECT_EQ(ObjAt(a).state, r.top) << r.gauge_before;
        if (r.top == 2) {
            EXPECT_EQ(Anim(a), r.anim) << r.direction;
            u32 frames = 0;
            while (frames < 100 && ObjAt(a).state == 2) {
                Ao28_Handler(a);
                ++frames;
            }
            // Normal with action 1, Back: after a reaction it heads for home even though it was
            // hit there.
            EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, 0x0101u) << "back home";
            continue;
        }
        // The blow's frame only changes the top state. The game over comes with the next call,
        // without waiting for the death animation as Ao25 does.
        EXPECT_EQ(Gs().game_mode, 3);
        Ao28_Handler(a);
        EXPECT_EQ(Gs().game_mode, 4) << "the first frame of the death";
        EXPECT_EQ(Anim(a), 7u);
        EXPECT_NE(Flag_Check(7, 23), 0u);
        EXPECT_NE(Flag_Check(1, 0), 0u);
    }
    Flag_Set(7, 24, 0);
}

TEST_F(RoomActorTest, Ao28StaysHomeAndWalksBack) {
    // 500 from its home at (-4000, 7500), inside the 1000 it tolerates.
    const GuestAddr a = MakeActor(1, -4000, 7500 - 500);
    Ao28_Handler(a);
    PlayerAt(4000, -4000);
    u32 frames = 0;
    while (frames < 100 && ObjAt(a).step != 2) {
        Ao28_Handler(a);
        ++frames;
    }
    ASSERT_EQ(ObjAt(a).action, 0);
    for (int i = 0; i < 4; ++i) Ao28_Handler(a);
    EXPECT_EQ(ObjAt(a).action, 0) << "within 1000 of home";
    EXPECT_NE(Flag_Check(7, 20), 0u);
    // Moved away: it walks back and stays again within 700.
    ObjAt(a).z = 7500 - 1200;
    // At 1200 from home the limit of 1000 is passed, and a single frame changes it to Back.
    Ao28_Handler(a);
    EXPECT_EQ(ObjAt(a).action, 1);
    frames = 0;
    while (frames < 200 && ObjAt(a).action == 1) {
        Ao28_Handler(a);
        ++frames;
    }
    EXPECT_EQ(ObjAt(a).action, 0);
    // It stops as soon as it is within 700 and does not go to the point itself. The lower bound of
    // 600 shows this, and because 700 is less than the 1000 that sends it back, it does not start
    // again at once.
    EXPECT_LE(7500 - ObjAt(a).z, 700);
    EXPECT_GT(7500 - ObjAt(a).z, 600);
}

}  // namespace
}  // namespace creature_test
