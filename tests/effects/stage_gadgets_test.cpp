// The burst scripts and the small stage gadgets: their tables in the image,
// and each kind run on its record as the stage-effect pass would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gadget_fixture.h"
#include "effects/burst_scripts.h"
#include "effects/flame_jet.h"
#include "effects/stage_effects.h"
#include "effects/stage_gadgets.h"
#include "gfx/core/geometry.h"
#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"

using namespace effect_test;
using gadget_test::Gadgets;

namespace {

// ---- The image ----------------------------------------------------------------------

// The bytes of a run of spawn entries and its terminator (first word all
// ones, frame byte 0xFF, as the scripts end).
std::vector<u8> Entries(const std::vector<SpawnScriptEntry>& es, bool end_all_ff) {
    // Room for one entry more than given, zeroed, so whatever the terminator does not set stays 0.
    std::vector<u8> out(kSpawnEntrySize * (es.size() + 1), 0);
    std::memcpy(out.data(), es.data(), kSpawnEntrySize * es.size());
    u8* end = out.data() + kSpawnEntrySize * es.size();
    // The two kinds of script end differently: the burst scripts fill the whole terminator with
    // 0xFF, while the foot script sets its first word and byte 15 and leaves the rest zero.
    if (end_all_ff) {
        std::memset(end, 0xFF, kSpawnEntrySize);
    } else {
        std::memset(end, 0xFF, 4);
        end[15] = 0xFF;
    }
    return out;
}

// Builds one burst script, an entry for each value in p2. The entries differ in p2 alone, apart
// from the one at index odd, which gets odd_vz as its z velocity.
std::vector<u8> BurstScript(u8 frame, i16 vz, u32 odd, i16 odd_vz, std::initializer_list<i16> p2) {
    std::vector<SpawnScriptEntry> es;
    u32 i = 0;
    for (i16 p : p2) {
        SpawnScriptEntry s{};
        s.type = 4;
        s.width = s.height = 3;
        s.draw_flags = 1;
        s.r = s.g = s.b = 128;
        s.y = -1000;
        s.frame = frame;
        s.vel_y = -300;
        s.vel_z = i == odd ? odd_vz : vz;
        s.look = 1;
        s.motion_step = 1;
        s.p1 = 1024;
        s.p2 = p;
        es.push_back(s);
        ++i;
    }
    return Entries(es, true);
}

// The five rows differ in size, sprite offset and the three angles put in p1 to p3; the other
// fields are shared. The size serves as both width and height.
std::vector<u8> FootScriptBytes() {
    struct Row {
        u8 size;
        u16 sprite;
        i16 ax, ay, az;
    };
    const Row rows[] = {{10, 0, 0, 0, 0},
                        {10, 0, 0, 1024, 0},
                        {16, 680, 1024, 0, 0},
                        {10, 376, 1024, -1536, 1024},
                        {10, 376, 1024, -512, 1024}};
    std::vector<SpawnScriptEntry> es;
    for (const Row& r : rows) {
        SpawnScriptEntry s{};
        s.width = s.height = r.size;
        s.draw_flags = 0x41;
        s.r = s.g = s.b = 128;
        s.y = 112;
        s.anim_offset = r.sprite;
        s.clut_page = 0x00387E80;
        s.p1 = r.ax;
        s.p2 = r.ay;
        s.p3 = r.az;
        es.push_back(s);
    }
    return Entries(es, false);
}

// Sixteen entries of 20 bytes and a terminator, 340 bytes in all. The eight rows are used twice
// over, each time with the next frame numbers, and the bytes not written here must be zero in the
// image too.
std::vector<u8> EmissionBytes() {
    struct Row {
        i16 x, y, z;
        i16 vx, vy, vz, size;
    };
    const Row rows[8] = {{-80, 848, 64, 0, 120, 0, 11}, {-128, 1184, 240, 0, 90, 10, 10},
                         {144, 1120, 16, 0, 80, 0, 13}, {-224, 1600, 64, 0, 90, 0, 16},
                         {-96, 1152, 96, 0, 70, 0, 12}, {-80, 1920, 208, 0, 70, 30, 14},
                         {16, 1008, 64, 0, 50, 0, 12},  {240, 1360, 256, 0, 90, 10, 13}};
    const u8 frames[16] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 9};
    std::vector<u8> out(17 * 20, 0);
    auto put = [&](u32 at, i16 v) { std::memcpy(&out[at], &v, 2); };
    for (u32 i = 0; i < 16; ++i) {
        // Entry 9, for example, repeats row 1 with frame 6 and starts at byte 180.
        const Row& r = rows[i % 8];
        const u32 a = 20 * i;
        put(a, r.x);
        put(a + 2, r.y);
        put(a + 4, r.z);
        out[a + 6] = frames[i];
        put(a + 8, r.vx);
        put(a + 10, r.vy);
        put(a + 12, r.vz);
        put(a + 16, r.size);
        put(a + 18, r.size);
    }
    // The terminator is marked by its frame byte alone; its other 19 bytes are zero.
    out[16 * 20 + 6] = 0xFF;
    return out;
}

// Lays the words out low byte first, as the guest stores them: 0x00112233 becomes 33 22 11 00.
std::vector<u8> Words(std::initializer_list<u32> ws) {
    std::vector<u8> out;
    for (u32 w : ws)
        for (u32 k = 0; k < 4; ++k) out.push_back(static_cast<u8>(w >> (8 * k)));
    return out;
}

// The cast to u16 before the shift keeps the sign from spreading into the high byte: -1500 is
// 0xFA24 and gives 24 FA.
std::vector<u8> Halves(std::initializer_list<i16> hs) {
    std::vector<u8> out;
    for (i16 h : hs) {
        out.push_back(static_cast<u8>(h));
        out.push_back(static_cast<u8>(static_cast<u16>(h) >> 8));
    }
    return out;
}

class GadgetImage : public GuestTest {};

TEST_F(GadgetImage, TheTablesStandAtTheirAddresses) {
    // Six rows of 8 bytes: a height, a heading and four zero bytes. The pieces test below expects
    // the same heights and headings on the objects it finds.
    const std::vector<u8> placements = [] {
        std::vector<u8> out;
        const i16 rows[6][2] = {{-1500, 0}, {-1800, 0}, {-1000, 0}, {-1000, 2048}, {-1000, 1024}, {-1000, 3072}};
        for (const auto& r : rows) {
            for (u8 b : Halves({r[0], r[1]})) out.push_back(b);
            for (int k = 0; k < 4; ++k) out.push_back(0);
        }
        return out;
    }();
    struct Golden {
        GuestAddr at;
        std::vector<u8> bytes;
        const char* what;
    };
    // The expected contents, rebuilt from readable values rather than copied as raw bytes. The
    // second burst script starts 680 bytes after the first, which is sixteen entries and a
    // terminator.
    const Golden table[] = {
        {0x71E1D0,
         BurstScript(0, 50, 1, 60,
                     {0, 1024, 1424, 2064, 2640, 3072, 1808, 1120, 1664, 3488, 2912, 2398, 608, 1472, 2048, 3120}),
         "burst script 0"},
        {0x71E1D0 + 680,
         BurstScript(13, 100, 0, 110,
                     {-1280, -720, -1392, -576, -1200, -752, -1024, -1488, -784, -1264, -336, -1776, -1024, -896, -1120,
                      -2000}),
         "burst script 1"},
        {0x71E720, placements, "piece placements"},
        {0x71E750, Words({rid::Tint_Init, rid::Tint_Step, rid::Eff_Off}), "tint steps"},
        {0x71E788, FootScriptBytes(), "foot script"},
        {0x71E878, Halves({11, 14}), "foot parts"},
        {0x71E87C, Words({rid::CamFx_Next, rid::Fx_PlBurst_Wait, rid::Eff_Off}), "foot steps"},
        {0x71E888, {2, 0, 0, 0}, "foot blends"},
        {0x71E88C, Words({rid::Fx_Idle_Init, rid::Nothing, rid::Eff_Off}), "idle steps"},
        {0x71E898, {1, 2, 3, 4, 3, 2, 1, 0, 0xFF, 0xFE, 0xFD, 0xFC, 0xFD, 0xFE, 0xFF, 0}, "bob offsets"},
        {0x71E8A8, {5, 7, 9, 120, 9, 7, 5, 3, 5, 7, 9, 120, 9, 7, 5, 3}, "bob holds"},
        {0x71E8B8, {5, 7, 9, 30, 9, 7, 5, 3, 5, 7, 9, 30, 9, 7, 5, 3}, "short bob holds"},
        {0x71E8C8, Words({rid::Fx_Bob_Init, rid::Fx_Bob_Step}), "bob steps"},
        {0x71E8D0, Words({rid::Fx_Pulse_Init, rid::Fx_Pulse_Step, rid::Eff_Off}), "pulse steps"},
        {0x71E8E4, Words({rid::Fx_Step1, rid::Nothing, rid::Eff_Off}), "hold steps"},
        {0x71EE90, EmissionBytes(), "flame emission"},
        {0x71EFE4, {1}, "jet sound countdown"},
        {0x71EFE8, Words({rid::Flame_Init, rid::Flame_Step, rid::Eff_Off}), "flame steps"},
        {0x71EFF4, Words({23, 24}), "jet sounds"},
    };
    // Each table is compared as one block of bytes, so a wrong byte anywhere in it fails under the
    // table's name.
    for (const Golden& g : table) {
        std::vector<u8> got(g.bytes.size());
        g_read(g.at, got.data(), static_cast<u32>(got.size()));
        EXPECT_EQ(got, g.bytes) << g.what;
    }
    // 512 bytes are 256 sixteen-bit pixels, the width of the palette rows that the shades test
    // expects to be cleared.
    for (u32 k = 0; k < 512; ++k) ASSERT_EQ(g_u8(kShadeZeros + k), 0) << "the zero block, byte " << k;
}

// ---- The kinds, on records of the room -----------------------------------------------


TEST_F(Gadgets, BurstScriptZeroThrowsSixteenUpOnItsFirstFrameAndFreesOnTheTwoHundredFiftySixth) {
    // Script 0 with no yaw, so velocities and p2 come out as written in the script. The positions
    // are added to the record's: -200 and the entry's -1000 give the y of -1200.
    const GuestAddr r = Record(4, {100, -200, 300});
    FxBurst(r);
    const auto made = Live(4);
    ASSERT_EQ(made.size(), 16u);
    const i16 p2[16] = {0, 1024, 1424, 2064, 2640, 3072, 1808, 1120, 1664, 3488, 2912, 2398, 608, 1472, 2048, 3120};
    std::vector<i16> seen;
    for (GuestAddr e : made) {
        const EffectObject& o = EffAt(e);
        EXPECT_EQ(o.x, 100);
        EXPECT_EQ(o.y, -1200);
        EXPECT_EQ(o.z, 300);
        EXPECT_EQ(o.vel_y, -300);
        EXPECT_EQ(o.size_x, 3);
        EXPECT_EQ(o.look, 1);
        EXPECT_EQ(o.motion_step, 1);
        EXPECT_EQ(o.p1, 1024);
        EXPECT_EQ(o.r, 128);
        seen.push_back(o.p2);
        EXPECT_EQ(o.vel_z, o.p2 == 1024 ? 60 : 50) << "the second entry is the faster one";
    }
    // Sorted on both sides, so the test does not depend on the order in which the pool hands out
    // its slots.
    std::sort(seen.begin(), seen.end());
    std::vector<i16> want(std::begin(p2), std::end(p2));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    // The first call is frame 0, so call n handles frame n - 1. The terminator's frame byte is
    // 255, which is reached on call 256 and not on the 255 calls made up to here.
    for (u32 f = 2; f <= 255; ++f) {
        FxBurst(r);
        ASSERT_TRUE(InUse(r)) << "frame " << f;
    }
    EXPECT_EQ(Live(4).size(), 16u) << "nothing more is spawned";
    FxBurst(r);
    EXPECT_FALSE(InUse(r)) << "the 256th frame meets the terminator";
}

TEST_F(Gadgets, BurstScriptOneWaitsThirteenFramesAndTurnsItsSpritesByTheRecordsYaw) {
    const GuestAddr r = Record(4, {0, 0, 0, 0, 0, 1024}, 1);
    // The entries carry frame 13 and the first call counts as frame 0, so thirteen calls cover
    // frames 0 to 12 and the next one spawns.
    for (u32 f = 1; f <= 13; ++f) FxBurst(r);
    EXPECT_TRUE(Live(4).empty());
    FxBurst(r);
    const auto made = Live(4);
    ASSERT_EQ(made.size(), 16u);
    u32 fast = 0;
    for (GuestAddr e : made) {
        const EffectObject& o = EffAt(e);
        EXPECT_EQ(o.vel_y, -300);
        EXPECT_EQ(o.vel_z, 0) << "a quarter turn moves z into x";
        EXPECT_TRUE(o.vel_x == 100 || o.vel_x == 110) << o.vel_x;
        if (o.vel_x == 110) {
            ++fast;
            // The yaw is added to p2 as well as turning the velocity: -1280 + 1024 leaves -256.
            // With script 0 the yaw was 0 and p2 stayed unchanged.
            EXPECT_EQ(o.p2, -1280 + 1024) << "the first entry, its second parameter plus the yaw";
        }
    }
    EXPECT_EQ(fast, 1u);
}

TEST_F(Gadgets, ABurstTakesWhatThePoolHasAndScriptsPastTheSecondFreeAtOnce) {
    // Fill all but 10 of the shareable slots.
    for (u32 i = 0; i < kPool - kFront - 10; ++i) {
        const GuestAddr e = K2_AllocBack();
        ASSERT_NE(e, 0u);
        EffAt(e).type = 3;
    }
    const GuestAddr r = Record(4);
    FxBurst(r);
    EXPECT_EQ(Live(4).size(), 10u);
    const GuestAddr far = Record(4, {}, 2);
    FxBurst(far);
    EXPECT_FALSE(InUse(far));
    EXPECT_EQ(Live(4).size(), 10u);
}

TEST_F(Gadgets, PiecesAreThrownFromTheSourceWithTheirPlacementsAndTheRecordFreed) {
    const GuestAddr src = ObjectSlot(3);
    ObjAt(src).x = 400;
    ObjAt(src).z = -900;
    // The first two values are the low and high halves of the mesh address. The source object
    // gives the x and z of the pieces, while their y is the placement's height itself.
    const GuestAddr r = Record(6, {0x1234, 0x0056, 3, 1}, 1);  // mesh 0x561234, object 3, silent
    Fx_Pieces(r);
    EXPECT_FALSE(InUse(r));
    const i16 heights[6] = {-1500, -1800, -1000, -1000, -1000, -1000};
    const i16 headings[6] = {0, 0, 0, 2048, 1024, 3072};
    u32 found = 0;
    // The whole pool is walked because the slots the pieces land in are not assumed. Each piece
    // carries its placement number in state, which is checked against 6 before it indexes the two
    // arrays.
    for (u32 k = 0; k < ObjEffCount(); ++k) {
        const ObjEffRecord& o = ObjEffAt(ObjEffSlot(k));
        if (o.flags == 0) continue;
        ASSERT_LT(o.state, 6);
        EXPECT_EQ(o.flags, 7u);
        EXPECT_EQ(o.kind, 9);
        EXPECT_EQ(o.depth_mode, 3);
        EXPECT_EQ(o.mesh, 0x561234u);
        EXPECT_EQ(o.x, 400);
        EXPECT_EQ(o.z, -900);
        EXPECT_EQ(o.y, heights[o.state]);
        EXPECT_EQ(o.roll, headings[o.state]);
        ++found;
    }
    EXPECT_EQ(found, 6u);
}

TEST_F(Gadgets, PiecesFromASourceOutsideItsPoolFreeTheRecordAndThrowNothing) {
    // The first index below the pool and the first one above it: valid sources run from 0 to
    // ObjectCount() - 1.
    for (i16 index : {i16{-1}, static_cast<i16>(ObjectCount())}) {
        const GuestAddr r = Record(6, {0, 0, index, 1}, 1);
        Fx_Pieces(r);
        EXPECT_FALSE(InUse(r)) << index;
        for (u32 k = 0; k < ObjEffCount(); ++k) EXPECT_EQ(ObjEffAt(ObjEffSlot(k)).flags, 0u) << index;
    }
}

TEST_F(Gadgets, TheFootLatchSpawnsFiveSpritesStandingWhereTheFootIs) {
    Body(16);
    struct Case {
        u8 latch;
        i16 blend;
        u32 made;
        u32 part;
        u8 semi;
    };
    // Latch 1 stands for part 11 and latch 2 for part 14; 0 and 3 spawn nothing. Blend 0 turns the
    // semi-transparency bit on, blend 1 leaves it off, and so does 7, which lies past the
    // four-byte blend table.
    const Case cases[] = {{0, 0, 0, 0, 0}, {1, 0, 5, 11, 2}, {2, 1, 5, 14, 0}, {3, 0, 0, 0, 0}, {1, 7, 5, 11, 0}};
    for (const Case& c : cases) {
        // The sprites outlive the record that made them, so those of the case before have to be
        // removed or they would be counted again.
        for (GuestAddr e : Live(15)) K2_Unlink(e);
        const GuestAddr r = Record(17, {0x0100, 0x0060, 0x7E11, 0x0039, 0, c.blend});
        // The first call just moves the record to step 1. The latch is set after it, and the
        // second call acts on it.
        Fx_PlBurst(r);
        EXPECT_EQ(StageEffAt(r).step, 1);
        if (c.latch != 0) FootSplash_Latch(c.latch);
        Fx_PlBurst(r);
        EXPECT_EQ(FootSplash_Latch(0), 0u) << "the latch is cleared";
        EXPECT_EQ(g_u8(r + 0x14), c.latch);
        const auto made = Live(15);
        ASSERT_EQ(made.size(), c.made) << int{c.latch};
        for (GuestAddr e : made) {
            const EffectObject& o = EffAt(e);
            EXPECT_EQ(o.parent, 0u) << "left standing";
            EXPECT_EQ(o.x, 1000 * static_cast<i32>(c.part));
            // The sprite stands 112 below its part, the script's y offset: part 14 is at -140,
            // which gives -28.
            EXPECT_EQ(o.y, -10 * static_cast<i32>(c.part) + 112);
            EXPECT_EQ(o.draw_flags, 0x41);
            EXPECT_EQ(static_cast<u16>(o.clut), 0x7E11);
            EXPECT_EQ(static_cast<u16>(o.tpage), 0x0039);
            EXPECT_EQ(o.prim_code & 2, c.semi) << "blend " << c.blend;
            // The first two values of the record form the sprite address 0x600100, to which an
            // entry's offset of 0, 376 or 680 is added.
            EXPECT_TRUE(o.sprite_anim == 0x600100 || o.sprite_anim == 0x600100 + 680 ||
                        o.sprite_anim == 0x600100 + 376);
        }
    }
}

TEST_F(Gadgets, TheWalkTurnsToEachPointAndTakesTheObjectAwayAfterTheSecond) {
    const GuestAddr o = ObjectSlot(4);
    // Starts on the first point's x and 3000 short in z, so the first leg is a straight line.
    // Covering the 2500 down to the 500 limit takes 20 frames at 128 each.
    ObjAt(o).x = 11372;
    ObjAt(o).z = -4023 - 3000;
    const GuestAddr r = Record(18, {4});
    u32 frames = 0;
    // The limit of 200 makes a walk that does not end fail the check below instead of hanging the
    // test.
    while (InUse(r) && frames < 200) {
        Fx_Walk2(r);
        ++frames;
    }
    EXPECT_FALSE(InUse(r));
    EXPECT_EQ(ObjAt(o).variant, 3);
    // This halfword of the object counts the points reached, two by the time the walk is over.
    EXPECT_EQ(g_u16(o + 0x1D0), 2);
    // 3000 to the first point at 128 a frame until within 500, then the second.
    EXPECT_GT(frames, 20u);
    EXPECT_LT(frames, 40u);

    const GuestAddr gone = ObjectSlot(5);
    ObjAt(gone).variant = 3;
    const GuestAddr r2 = Record(18, {5});
    const i16 x = ObjAt(gone).x;
    Fx_Walk2(r2);
    EXPECT_FALSE(InUse(r2)) << "variant 3 removes the object at once";
    EXPECT_EQ(ObjAt(gone).x, x);
}

TEST_F(Gadgets, AWalkPastItsTwoPointsEnds) {
    const GuestAddr o = ObjectSlot(4);
    ObjAt(o).variant = 2;
    // The point counter starts at 7, beyond the two points. The walk must then end on this call,
    // setting variant 3 without moving the object.
    g_set_u16(o + 0x1D0, 7);
    const GuestAddr r = Record(18, {4});
    const i16 x = ObjAt(o).x, z = ObjAt(o).z;
    Fx_Walk2(r);
    EXPECT_EQ(ObjAt(o).variant, 3);
    EXPECT_EQ(ObjAt(o).x, x);
    EXPECT_EQ(ObjAt(o).z, z);
}

TEST_F(Gadgets, TheHoldersStartAndIdleUntilTheScriptWritesStepTwo) {
    const GuestAddr idle = Record(18, {0x0505});
    Fx_Idle(idle);
    EXPECT_EQ(StageEffAt(idle).step, 1);
    // The idle's init clears this halfword, while the hold below shares the stepping but leaves it
    // alone.
    EXPECT_EQ(g_u16(idle + 0x0C), 0);
    Fx_Idle(idle);
    EXPECT_TRUE(InUse(idle));
    // The record does not leave step 1 by itself. Step 2 selects the third entry of the step
    // table, which frees it.
    StageEffAt(idle).step = 2;
    Fx_Idle(idle);
    EXPECT_FALSE(InUse(idle));

    const GuestAddr hold = Record(18, {0x0505});
    Fx_Hold(hold);
    EXPECT_EQ(StageEffAt(hold).step, 1);
    EXPECT_EQ(g_u16(hold + 0x0C), 0x0505) << "the hold clears nothing";
}

TEST_F(Gadgets, TheBobLiftsThePlayerObjectOneAndSubWeaponPiecesThroughTwoCycles) {
    // Two pieces of the same kind that differ in state: state 3 is lifted with the floor, state 2
    // must keep its y of 77.
    const GuestAddr piece = ObjEffSlot(2), other = ObjEffSlot(3);
    ObjEffAt(piece).kind = 3;
    ObjEffAt(piece).state = 3;
    ObjEffAt(other).kind = 3;
    ObjEffAt(other).state = 2;
    ObjEffAt(other).y = 77;
    Flag_Set(1, 3, 0);
    const GuestAddr r = Record(20);
    // This call only initialises, so the loop below starts at phase 0 with its full hold.
    Fx_Bob(r);
    ASSERT_EQ(StageEffAt(r).step, 1);
    // The model: offset[phase] x 25 - 6000, held hold[phase] + 1 frames.
    const i8 offsets[16] = {1, 2, 3, 4, 3, 2, 1, 0, -1, -2, -3, -4, -3, -2, -1, 0};
    const u8 holds[16] = {5, 7, 9, 120, 9, 7, 5, 3, 5, 7, 9, 120, 9, 7, 5, 3};
    // A hold of 5 lasts 6 frames, because the phase moves on in the frame that finds the count at
    // 0. One cycle takes 346 frames, so the 800 below cover two and part of a third.
    u32 phase = 0, hold = holds[0];
    for (u32 f = 0; f < 2 * 400; ++f) {
        Fx_Bob(r);
        // Phase 0 gives 1 x 25 - 6000 = -5975; the offsets 4 and -4 reach -5900 and -6100.
        const i16 y = static_cast<i16>(offsets[phase] * 25 - 6000);
        ASSERT_EQ(ObjAt(ObjectSlot(0)).y, y) << "frame " << f;
        ASSERT_EQ(ObjAt(ObjectSlot(1)).y, y);
        ASSERT_EQ(ObjEffAt(piece).y, y);
        ASSERT_EQ(g_i16(r + 0x0E), offsets[phase]);
        if (hold != 0) {
            --hold;
        } else {
            phase = (phase + 1) & 15;
            hold = holds[phase];
        }
    }
    EXPECT_EQ(ObjEffAt(other).y, 77);
    Flag_Set(1, 3, 1);  // (1,3) set and (2,15) clear: the floor stands still
    ObjAt(ObjectSlot(0)).y = 5;
    Fx_Bob(r);
    EXPECT_EQ(ObjAt(ObjectSlot(0)).y, 5);
}

TEST_F(Gadgets, ThePulseSwingsItsRedAndAPeriodOfZeroStaysBlack) {
    const GuestAddr r = Record(21, {8});
    Fx_Pulse(r);
    EXPECT_EQ(StageEffAt(r).draw, rid::Fx_Pulse_Draw);
    // With a period of 8, red climbs by 8 for eight frames to 64, holds for the frame in which the
    // count runs out and the step turns, then falls back to 0 in the same way.
    i32 red = 0, count = 8, step = 8;
    for (u32 f = 0; f < 60; ++f) {
        Fx_Pulse(r);
        if (--count < 0) {
            count = 8;
            step = step < 0 ? 8 : -8;
        } else {
            red += step;
        }
        ASSERT_EQ(PulseOf(StageEffAt(r)).r, static_cast<u8>(red)) << "frame " << f;
    }
    // With a period of 0 the count runs out every frame, so the step keeps turning and is not once
    // added.
    const GuestAddr zero = Record(21, {0});
    for (u32 f = 0; f < 5; ++f) Fx_Pulse(zero);
    EXPECT_EQ(PulseOf(StageEffAt(zero)).r, 0);
}

TEST_F(Gadgets, ThePulseDrawsARedTileOverTheWholeScreenWithItsAdditiveMode) {
    const GuestAddr r = Record(21, {8});
    // Red is written straight into the record, so drawing is tested without the init or a step.
    PulseOf(StageEffAt(r)).r = 40;
    Fx_Pulse_Draw(r);
    const auto drawn = ottest::Walk(ScreenList_Entry(0, 6));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(Prim_Code(drawn[0]), 0xE8) << "the mode packet first";
    // The second argument is the blend mode, 1 for adding to the picture. The mode packet has to
    // precede the tile, since the tile is drawn with the mode then in force.
    EXPECT_EQ(g_u16(drawn[0] + 4), Tpage_Make(0, 1, 320, 256));
    const TilePacket& t = g_ref<TilePacket>(drawn[1]);
    EXPECT_EQ(t.head.code, 0x62);
    EXPECT_EQ(t.head.r, 40);
    EXPECT_EQ(t.w, 320);
    EXPECT_EQ(t.h, 240);
}

TEST_F(Gadgets, TheTintTurnsEachChannelAtItsLimitsAndARateOfZeroHolds) {
    // Red runs 5 a frame between 2 and 4 tens, green holds, blue starts above its maximum.
    const GuestAddr r = Record(19, {3, 7, 90});
    auto& t = TintOf(StageEffAt(r));
    t.max[0] = 4;
    t.min[0] = 2;
    t.rate_r = 5;
    t.max[1] = 9;
    t.min[1] = 0;
    t.rate_g = 0;
    t.max[2] = 6;
    t.min[2] = 1;
    t.rate_b = 1;
    // Cleared beforehand so that the check after the first call shows the init setting it.
    Flag_Set(3, 8, 0);
    Tint(r);
    EXPECT_EQ(t.value[0], 30);
    EXPECT_EQ(t.value[1], 70);
    EXPECT_EQ(t.value[2], 900);
    EXPECT_EQ(Flag_Check(3, 8), 1u);
    // The first real step: red goes from 30 to 35, where the model below takes over, and blue
    // falls from 900 to its limit of 60.
    Tint(r);
    EXPECT_EQ(t.value[2], 60) << "clamped to its maximum on the first step";
    EXPECT_EQ(t.rate_b, -1);
    i32 red = 35, rate = 5;
    for (u32 f = 0; f < 30; ++f) {
        Tint(r);
        red += rate;
        // Reaching a limit exactly also turns the rate, so red touches 40 for one frame and is 35
        // on the next.
        if (red >= 40) {
            red = 40;
            rate = -rate;
        } else if (red <= 20) {
            red = 20;
            rate = -rate;
        }
        ASSERT_EQ(t.value[0], red) << "frame " << f;
        ASSERT_EQ(t.value[1], 70);
    }
}

TEST_F(Gadgets, TheTintDrawsAFlatQuadInSlotThreeBehindItsMode) {
    // No init runs here, so the three values count as running values and are divided by ten for
    // the colour: 100 and 50 are drawn as 10 and 5.
    const GuestAddr r = Record(19, {100, 50, 0});
    TintOf(StageEffAt(r)).blend = 2;
    Tint_Draw(r);
    // Ordering-table entries are 4 bytes wide and their low 24 bits hold the address of the first
    // packet. Following that packet's own link leads to the quad, so the mode takes effect before
    // it is drawn.
    const GuestAddr slot = SceneOt_Addr(0) + 4 * 3;
    const GuestAddr mode = g_u32(slot) & 0xFFFFFF;
    EXPECT_EQ(Prim_Code(mode), 0xE8);
    EXPECT_EQ(g_u16(mode + 4), Tpage_Make(0, 2, 320, 256) | 0x400);
    const GuestAddr quad = g_u32(mode) & 0xFFFFFF;
    EXPECT_EQ(g_u32(quad) >> 24, 5u) << "size word";
    const PolyF4& q = g_ref<PolyF4>(quad);
    EXPECT_EQ(q.head.code, 0x2A);
    EXPECT_EQ(q.head.r, 10);
    EXPECT_EQ(q.head.g, 5);
    EXPECT_EQ(q.xyz3.x, 320.0f);
    EXPECT_EQ(q.xyz3.y, 240.0f);
    EXPECT_FLOAT_EQ(q.xyz0.z, 0.01f);
}

TEST_F(Gadgets, TheFaceKnocksThePlayerBackByQuadrants) {
    struct Case {
        i16 angle, yaw, dir;
    };
    // The direction is the quadrant of angle minus yaw, wrapped at 4096 and divided by 1024. 511 -
    // 3584 wraps to 1023 and gives 0, 512 - 3584 wraps to 1024 and gives 1.
    const Case cases[] = {{0, 0, 0},      {1024, 0, 1},   {0, 1024, 3},   {2048, 0, 2},
                          {511, 3584, 0}, {512, 3584, 1}, {3072, 1024, 2}};
    for (const Case& c : cases) {
        ObjectRecord& p = ObjAt(ObjectSlot(0));
        // Set again for every case, since the call replaces the low bytes with the hit state,
        // keeps the top byte and clears the damage.
        p.state_word = 0x07000105;
        p.yaw = c.yaw;
        p.hit_damage = 50;
        const GuestAddr r = Record(20, {c.angle});
        Fx_Face(r);
        EXPECT_EQ(p.hit_direction, c.dir) << c.angle << " " << c.yaw;
        EXPECT_EQ(p.hit_damage, 0);
        EXPECT_EQ(p.z, 9776);
        EXPECT_EQ(p.state_word, 0x07000002u) << "hit, the variant kept";
        EXPECT_FALSE(InUse(r));
    }
}

TEST_F(Gadgets, TheCounterReachesTwoOnTheSecondDrawnFrame) {
    const GuestAddr r = Record(16);
    // A leftover value, to show that the first call clears the counter.
    g_set_u16(r + 0x18, 9);
    Fx_Count(r);
    EXPECT_EQ(g_u16(r + 0x18), 0);
    EXPECT_EQ(StageEffAt(r).draw, rid::Fx_Count_Draw);
    Fx_Count(r);
    // The counter grows when the record is drawn, not when it is stepped, and stops at 2.
    for (u16 want : {1, 2, 2, 2}) {
        Fx_Count_Draw(r);
        EXPECT_EQ(g_u16(r + 0x18), want);
    }
    g_set_u16(r + 0x18, 1);
    Fx_Count(r);
    EXPECT_EQ(g_u16(r + 0x18), 1) << "only step 0 clears it";
}

TEST_F(Gadgets, ShadesClearThePaletteRowsSetAPaletteWordAndShadeChangedMeshesOnly) {
    // Palette rows (320..575, 507..510) filled, a row beside them too.
    for (u32 y = 506; y <= 511; ++y)
        for (u32 x = 318; x < 578; ++x) g_set_u16(Vram_Addr(x, y), 0x7FFF);
    // An object number of -1 selects the clearing of the palette rows.
    const GuestAddr r = Record(17, {-1, 0, 0, 256});
    Fx_Shades(r);
    for (u32 y = 506; y <= 511; ++y) {
        for (u32 x : {318u, 319u, 320u, 575u, 576u}) {
            const bool inside = y >= 507 && y <= 510 && x >= 320 && x <= 575;
            EXPECT_EQ(g_u16(Vram_Addr(x, y)), inside ? 0 : 0x7FFF) << x << "," << y;
        }
    }

    // The palette word is the third value times 64, combined with the shade divided by 16. Here
    // that is 320 with nothing added, and the corrected shade is written back to the record.
    const GuestAddr set = Record(17, {3, -40, 5, 256});
    Fx_Shades(set);
    EXPECT_EQ(ObjAt(ObjectSlot(3)).clut, 5 * 64) << "a negative shade counts as 0";
    EXPECT_EQ(g_i16(set + 0x0E), 0);
    const GuestAddr set2 = Record(17, {3, 0x95, 2, 256});
    Fx_Shades(set2);
    // 0x95 >> 4 is 9, so the word is 128 + 9 = 137.
    EXPECT_EQ(ObjAt(ObjectSlot(3)).clut, (0x95 >> 4) | 128);

    // Object effect 12 with a mesh of 2 triangles and 17 quads; 13 unchanged.
    constexpr GuestAddr kMesh = 0x5D0000, kTris = 0x5D0100, kQuads = 0x5D1000;
    // The mesh header holds the addresses of the triangles and the quads, then their counts. A
    // triangle takes 40 bytes and a quad 52.
    g_set_u32(kMesh, kTris);
    g_set_u32(kMesh + 4, kQuads);
    g_set_u16(kMesh + 8, 2);
    g_set_u16(kMesh + 10, 17);
    // The pattern 0xAA makes it visible which bytes the shading writes and which it leaves.
    g_fill(kTris, 0xAA, 2 * 40);
    g_fill(kQuads, 0xAA, 17 * 52);
    const GuestAddr e = ObjEffSlot(12), same = ObjEffSlot(13);
    ObjEffAt(e).flags = 1;
    ObjEffAt(e).mesh = kMesh;
    // The halfword at 0x60 is the wanted level and the one at 0x62 the level last applied. 200
    // against 0 calls for shading; the other effect has 9 in both and is passed over.
    g_set_i16(e + 0x60, 200);
    g_set_i16(e + 0x62, 0);
    ObjEffAt(same).flags = 1;
    ObjEffAt(same).mesh = kMesh + 0x40;
    g_set_i16(same + 0x60, 9);
    g_set_i16(same + 0x62, 9);
    const GuestAddr shade = Record(17, {0, 0, 0, 200});
    Fx_Shades(shade);
    EXPECT_EQ(g_i16(e + 0x62), 200);
    // From face 6 on, (i + 15) x 200 >> 5 passes 127 and the shade turns negative.
    auto model = [](u32 i) {
        const i32 shade = static_cast<i8>(static_cast<u8>(((i % 16) + 15) * 200 >> 5));
        return static_cast<u8>((shade * 200) >> 8);
    };
    for (u32 i = 0; i < 2; ++i) {
        for (u32 v = 0; v < 3; ++v) {
            const GuestAddr c = kTris + 40 * i + 0x1C + 4 * v;
            EXPECT_EQ(g_u8(c), model(i));
            EXPECT_EQ(g_u8(c + 2), model(i));
            EXPECT_EQ(g_u8(c + 3), 0xAA) << "the fourth byte is kept";
        }
    }
    // Quad 16 is there to show the repeat, as it must match quad 0. The fourth corner's colour is
    // read, the last one in the face.
    for (u32 i : {0u, 6u, 15u, 16u}) {
        const GuestAddr c = kQuads + 52 * i + 0x24 + 4 * 3;
        EXPECT_EQ(g_u8(c + 1), model(i)) << "quad " << i;
    }
    EXPECT_EQ(model(6), 158) << "the model itself: -125 x 200 >> 8";
    // After the first call both levels are 200, so the second call must leave the fresh pattern
    // untouched.
    g_fill(kTris, 0xAA, 2 * 40);
    Fx_Shades(shade);
    EXPECT_EQ(g_u8(kTris + 0x1C), 0xAA) << "an unchanged level writes nothing";
}

TEST_F(Gadgets, TheWaveSlowsTheAreaAndStretchesTwentyBandsOfThePreviousPicture) {
    g_set_u32(kFrameDividerWord, 2);
    const GuestAddr r = Record(16, {100});
    Fx_Wave(r);
    EXPECT_EQ(g_u32(kFrameDividerWord), 3u);
    EXPECT_EQ(g_u16(r + 0x0C), 120) << "the phase steps on the first call too";
    EXPECT_EQ(StageEffAt(r).draw, rid::Fx_Wave_Draw);
    // Close to the end of the turn, so that the step of 20 wraps: 4110 becomes 14.
    g_set_u16(r + 0x0C, 4090);
    Fx_Wave(r);
    EXPECT_EQ(g_u16(r + 0x0C), (4090 + 20) & 4095);
    Fx_Wave_Draw(r);
    const auto drawn = ottest::Walk(ScreenList_Entry(0, 6));
    ASSERT_EQ(drawn.size(), 20u);
    const i32 phase = g_i16(r + 0x0C);
    // The edges between the four bands of a column. The top and bottom stay at 0 and 240 so the
    // picture remains covered; the three inner ones move by up to 4 lines, each a seventh of a
    // turn after the one above.
    i32 b[5] = {0, 0, 0, 0, 240};
    for (i32 k = 1; k <= 3; ++k) b[k] = 60 * k + (rsin(phase + 4096 * k / 7) >> 10);
    // Linked at the head one after the other: the walk meets the last first.
    for (u32 n = 0; n < 20; ++n) {
        // Five columns of 64 pixels with four bands each. The first packet met is band 19, at x
        // 256 and the lowest of its column.
        const u32 i = 19 - n, x = 64 * (i / 4), k = i % 4;
        const ScreenCopyPacket& s = g_ref<ScreenCopyPacket>(drawn[n]);
        EXPECT_EQ(s.head.code, 0x8E);
        EXPECT_EQ(s.x, static_cast<f32>(x));
        EXPECT_EQ(s.y, static_cast<f32>(b[k]));
        EXPECT_EQ(s.u, x);
        EXPECT_EQ(s.v, 60 * k);
        // The height on screen varies with the edges while 60 source lines are read for each band,
        // which is what stretches or squeezes it.
        EXPECT_EQ(s.h, b[k + 1] - b[k]);
        EXPECT_EQ(s.src_h, 60);
        EXPECT_LE(std::abs(b[k] - 60 * static_cast<i32>(k)), 4);
    }
}

}  // namespace
