// The ride sequence: its image rows, set-up, hits, steering, fire, modes,
// the view sway, the scenery stream and its wraps, the shot and the gauge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/ride.h"
#include "gfx/core/packets.h"
#include "gfx/device/fog.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/stage_eff_record.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "support/player_room.h"
#include "world/area_tables.h"
#include "world/pool_carving.h"

namespace {

int g_type20_calls = 0;
std::string g_type20_name;
// Counts only routines whose name equals g_type20_name, so a test must set the name and zero the
// count before it installs this as the observer. A null name is passed over.
void CountType20(const char* what) {
    if (what != nullptr && g_type20_name == what) ++g_type20_calls;
}

// Fixture for a ride driven through one stage-effect record, r_. The tests write the record, the
// player, the pad or the shared Rw() words by hand, run a step or a draw, and read the same places
// back.
class RideTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        // Room for slots 12-55 of the object-effect pool.
        ScriptBlockAt(RoomHeaderAt(kRoomHeader).script_block).obj_effects_minus12 = 44;
        // The pool is sized from the script block, so the count has to be in place first: 44 + 12
        // gives the 56 slots asserted below. The object base is read again because this allocation
        // sets it.
        Room_AllocObjects(kRoomHeader);
        objects_ = Gs().objects;
        Area8_SetTables();
        FrameBuffers();
        ASSERT_GE(ObjEffCount(), 56u);
        r_ = StageEffSlot(1);
        g_fill(r_, 0, kStageEffSize);
        StageEffAt(r_).flags = kStageEffInUse;
        StageEffAt(r_).kind = 16;
        ObjectRecord& p = ObjAt(player());
        // 500 differs from the 1200 the ride hands out, so the tests can tell the saved health
        // from the ride's own.
        p.health = 500;
        p.max_health = 1000;
    }
    StageEffRecord& R() { return StageEffAt(r_); }
    ObjectRecord& P() { return ObjAt(player()); }
    static ObjEffRecord& Oe(u32 n) { return ObjEffAt(ObjEffSlot(n)); }
    // The held word stays until it is written again, so a test that needs a released pad must call
    // Pad(0) itself.
    static void Pad(u16 held) { g_set_u16(kPad1HeldOn, held); }
    // Set-up with the given colour; the first step runs with it.
    void Start(u8 mode = 0) {
        // One call runs both the set-up and the first riding step, so after Start the sway index
        // is already 1 and mode 0 has become 2. Anything the set-up reads, such as the fog colour,
        // must be written before Start.
        RideOf(R()).mode = mode;
        Ride(r_);
        ASSERT_EQ(R().step, 1);
    }
    GuestAddr r_ = 0;
};

TEST_F(RideTest, ImageHoldsTheTables) {
    EXPECT_EQ(g_u32(0x71E9E8), rid::Ride_Init);
    EXPECT_EQ(g_u32(0x71E9EC), rid::Ride_Step);
    EXPECT_EQ(g_u32(0x71E9F0), rid::Eff_Off);
    // The model tables are not given: zeros, which keep each piece's model.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(g_u32(0x71E958 + 4 * i), 0u) << i;
        EXPECT_EQ(g_u32(0x71E97C + 4 * i), 0u) << i;
    }
}

TEST_F(RideTest, InitSetsFogViewAndRiding) {
    RideOf(R()).red = 0x1F;
    RideOf(R()).green = 0x02;
    RideOf(R()).blue = 0x10;
    // A piece at 0 stays short of its wrap in the step that Start also runs, so the variant given
    // at set-up is not drawn anew before it is checked.
    Oe(15).z = 0;
    Start();
    // Each colour part is scaled by 8 and takes one byte, red highest: 0x1F, 0x02 and 0x10 become
    // 0xF8, 0x10 and 0x80, that is 0xF81080.
    EXPECT_EQ(g_u32(kRideFogColour), (0x10u << 3) | (0x02u << 11) | (0x1Fu << 19));
    EXPECT_EQ(g_u32(kFogOnWord), 1u);
    EXPECT_EQ(R().draw, rid::Ride_Draw);
    EXPECT_EQ(Flag_Check(kFlagAirborne), 1u);
    EXPECT_EQ(Flag_Check(kFlagAllHidden), 1u);
    EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 1u);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(Oe(15 + k).variant, static_cast<i16>(k));
        EXPECT_EQ(Oe(25 + k).variant, static_cast<i16>(k));
    }
    EXPECT_EQ(RideOf(R()).cooldown, 22);
    EXPECT_EQ(Rw().lamp_step, -16);
    EXPECT_EQ(P().flags & kObjVisible, 0u);
    // Mode 0 saved the health, gave 1200 and rode this frame.
    EXPECT_EQ(RideOf(R()).mode, 2);
    EXPECT_EQ(RideOf(R()).health, 500);
    EXPECT_EQ(P().health, 1200);
    EXPECT_EQ(P().z, -18900);
    EXPECT_EQ(P().y, -300);
    EXPECT_EQ(Gs().camera_angles[0], kRideSway[1]);
    EXPECT_EQ(Rw().sway, 1);
}

// A hit starts the timer at 240 and the same step already takes 8 off, hence 232 first and 0 on
// the 30th frame. At difficulty 2 a damage of 10 costs 25 health. The 200 written on the third
// frame falls inside the reaction and must not change the total.
TEST_F(RideTest, HitRunsTheTimerKickAndCost) {
    Start();
    Gs().progress.difficulty = 2;
    P().hit_marks = 1;
    P().hit_damage = 10;
    const i32 h0 = P().health;
    std::vector<i16> timers;
    std::vector<i32> kicks;
    for (int f = 0; f < 30; ++f) {
        Ride_Step(r_);
        timers.push_back(Rw().hit_timer);
        if (f == 2) P().hit_damage = 200;  // hits inside the reaction cost nothing
    }
    EXPECT_EQ(P().health, h0 - 25);
    EXPECT_EQ(timers[0], 232);
    EXPECT_EQ(timers[1], 224);
    EXPECT_EQ(timers[28], 8);
    EXPECT_EQ(timers[29], 0);
    EXPECT_EQ(P().hit_marks, 0);
    EXPECT_EQ(P().state_word, 1u);
    EXPECT_EQ(Rw().extra_speed, 0);
}

// Each case enters with the timer already running. The extra speed is 832 less the timer at entry,
// as in 832 - 232 = 600, while the pitch kick has died out by 136.
TEST_F(RideTest, PitchKickByTimer) {
    Start();
    struct Case {
        i16 t;
        i32 kick;
        i16 extra;
    } cases[] = {{232, 192, 600}, {240, 312, 592}, {200, 192, 632}, {144, 24, 688}, {136, 0, 696}, {16, 0, 816}};
    for (const Case& c : cases) {
        Rw().hit_timer = c.t;
        P().hit_marks = 1;
        // Put back for every case, since the kick is added to whatever pitch is there and would
        // otherwise pile up from case to case.
        Gs().camera_angles[0] = 100;
        Flag_Set(kFlagFullHealth, 0);
        RideOf(R()).mode = 7;  // the outside view leaves the pitch as the hit left it
        Ride_Step(r_);
        EXPECT_EQ(Gs().camera_angles[0], 100 + c.kick) << c.t;
        EXPECT_EQ(Rw().extra_speed, c.extra) << c.t;
        EXPECT_EQ(Rw().hit_timer, c.t - 8) << c.t;
    }
}

TEST_F(RideTest, HealthSaturatesAndGameOverStartsOnce) {
    Start();
    Gs().progress.difficulty = 2;
    // At difficulty 2 the damage of 60000 costs far more than a 16-bit health can hold, so the
    // result has to stop at -32768; a plain 16-bit subtraction would wrap.
    P().health = -32000;
    P().hit_damage = 60000;
    P().hit_marks = 1;
    Ride_Step(r_);
    EXPECT_EQ(P().health, -32768);
    EXPECT_EQ(Rw().game_over, 1);
    const u16 mode = Gs().game_mode;
    // With the timer at 0 the reaction no longer shields the player, so the second step meets a
    // dead player afresh. Health and game mode must still stay as the first step left them.
    Rw().hit_timer = 0;
    Ride_Step(r_);
    EXPECT_EQ(P().health, -32768);
    EXPECT_EQ(Gs().game_mode, mode);
}

TEST_F(RideTest, ReleaseHalvesTowardZero) {
    Start();
    RideOf(R()).cooldown = 0;
    RideOf(R()).yaw_speed = -45;
    RideOf(R()).gun_yaw = 0;
    Pad(0);
    std::vector<i16> seen;
    for (int i = 0; i < 6; ++i) {
        Ride_Step(r_);
        seen.push_back(RideOf(R()).yaw_speed);
    }
    // The halving is a division that drops the fraction: -45 gives -22 and -1 gives 0. An
    // arithmetic right shift would give -23 and then stick at -1, leaving the gun turning for
    // good.
    EXPECT_EQ(seen, (std::vector<i16>{-22, -11, -5, -2, -1, 0}));
    // The speed is added to the yaw after it is halved: -22 - 11 - 5 - 2 - 1 = -41.
    EXPECT_EQ(RideOf(R()).gun_yaw, -41);
    // Held left: -5 a frame down to -45.
    RideOf(R()).yaw_speed = -40;
    Pad(kPadLeft);
    Ride_Step(r_);
    EXPECT_EQ(RideOf(R()).yaw_speed, -45);
    Ride_Step(r_);
    EXPECT_EQ(RideOf(R()).yaw_speed, -45);
}

TEST_F(RideTest, GunYawClamps) {
    Start();
    RideOf(R()).mode = 7;
    Pad(0);
    // The upper limit takes 941 to 2047 back to 940, but exactly half a turn, 2048, passes
    // unchanged. The speed is zeroed for each case so that the yaw meets the clamp as written.
    const std::pair<i16, i16> cases[] = {{940, 940}, {941, 940}, {2047, 940}, {2048, 2048}, {-940, -940}, {-941, -940}};
    for (const auto& [in, out] : cases) {
        RideOf(R()).yaw_speed = 0;
        RideOf(R()).gun_yaw = in;
        Ride_Step(r_);
        EXPECT_EQ(RideOf(R()).gun_yaw, out) << in;
        EXPECT_EQ(P().yaw, out) << in;
    }
}

// Each shot moves the companion index on by one of three, so a change of the index marks a shot.
// From a cooldown of 0, 66 frames of held fire leave room for three shots 22 frames apart. In mode
// 5 the 30 frames outlast a cooldown, so a shot would show.
TEST_F(RideTest, FireEvery22InRidingModeOnly) {
    Start();
    RideOf(R()).cooldown = 0;
    Pad(kPadFire);
    u32 shots = 0;
    for (int f = 0; f < 66; ++f) {
        const u8 before = Rw().companion;
        Ride_Step(r_);
        if (Rw().companion != before) ++shots;
    }
    EXPECT_EQ(shots, 3u);
    RideOf(R()).mode = 5;
    RideOf(R()).cooldown = 0;
    const u8 before = Rw().companion;
    for (int f = 0; f < 30; ++f) Ride_Step(r_);
    EXPECT_EQ(Rw().companion, before);
    EXPECT_EQ(Gs().camera, RideOf(R()).camera);
}

TEST_F(RideTest, EndRestoresHealthAndFog) {
    Start();
    // Mode 3 ends the ride: the health saved at set-up replaces the ride's 1200, and the view goes
    // to the camera named in the record.
    RideOf(R()).mode = 3;
    RideOf(R()).camera = 4;
    Ride_Step(r_);
    EXPECT_EQ(P().health, 500);
    EXPECT_EQ(g_u32(kFogOnWord), 0u);
    EXPECT_EQ(Gs().camera, 4);
}

TEST_F(RideTest, SwayFollowsItsIndex) {
    Start();
    // A model of the index: + 1, then + 1, 2, 3 on bits 5, 6 and 7.
    u8 idx = Rw().sway;
    for (int f = 0; f < 300; ++f) {
        Ride_Step(r_);
        idx = static_cast<u8>(idx + 1);
        const i16 pitch = kRideSway[idx & 7];
        // The pitch is taken before these skips, and each test sees the index as the one above
        // left it, so skips can chain within one frame. From 124 the index goes to 125 and picks
        // entry 5, then moves through 126 and 128 to 131. Reordering the tests would change the
        // sequence.
        if (idx & 0x20) idx = static_cast<u8>(idx + 1);
        if (idx & 0x40) idx = static_cast<u8>(idx + 2);
        if (idx & 0x80) idx = static_cast<u8>(idx + 3);
        ASSERT_EQ(Gs().camera_angles[0], pitch) << f;
        ASSERT_EQ(Rw().sway, idx) << f;
    }
}

TEST_F(RideTest, SceneryStreamsAndWraps) {
    Start();
    // Distinct made-up models, because a zero entry would keep a piece's old model and hide which
    // entry was picked.
    const u32 a[4] = {0x6A0000, 0x6A0100, 0x6A0200, 0x6A0300};
    const u32 b[4] = {0x6B0000, 0x6B0100, 0x6B0200, 0x6B0300};
    for (u32 i = 0; i < 4; ++i) {
        g_set_u32(kRideModelsA + 4 * i, a[i]);
        g_set_u32(kRideModelsB + 4 * i, b[i]);
    }
    RideOf(R()).mode = 7;
    for (u32 n = 12; n < 56; ++n) {
        g_fill(ObjEffSlot(n), 0, sizeof(ObjEffRecord));
        Oe(n).flags = 1;
    }
    // The expected variant from the random state as it stands.
    const u16 seed = g_u16(kRand8State);
    const u32 r1 = Rand8() & 0xFF, r2 = Rand8() & 0xFF;
    const u32 u = ((r1 + r2) >> 1) & 3;
    // The seed goes back so that the step makes the same two draws. Slot 15 is the one piece
    // placed to wrap here, so those draws are its own.
    g_set_u16(kRand8State, seed);
    Oe(15).z = 32000;  // wraps
    Oe(16).z = 0;      // does not
    Oe(16).mesh = 0x123;
    Ride_Step(r_);
    // 33125 does not fit in 16 bits and comes out as -32411, which is the whole wrap for this
    // slot.
    EXPECT_EQ(Oe(15).z, static_cast<i16>(32000 + 1125));
    EXPECT_EQ(Oe(15).mesh, a[u]);
    EXPECT_EQ(Oe(15).variant, static_cast<i16>(u));
    EXPECT_EQ(Oe(16).z, 1125);
    EXPECT_EQ(Oe(16).mesh, 0x123u);
    // Slot 25 wraps while slot 15 holds A[u]: it takes B[u + 1].
    for (const bool partner : {true, false}) {
        // Slot 15 is set back to 0 so that it does not wrap too and use up the draws meant for
        // slot 25. Without a partner showing the matching model, slot 25 keeps the drawn variant
        // u; with one it takes the next, and 3 goes round to 0.
        Oe(15).z = 0;
        Oe(15).mesh = partner ? a[u] : 0;
        Oe(25).z = 32000;
        g_set_u16(kRand8State, seed);
        Ride_Step(r_);
        const u32 want = partner ? (u + 1) & 3 : u;
        EXPECT_EQ(Oe(25).mesh, b[want]) << partner;
        EXPECT_EQ(Oe(25).variant, static_cast<i16>(want)) << partner;
    }
    // Companions without bit 1 fly out to 30000; with it they stay.
    Oe(12).z = 29800;
    Oe(13).z = 30100;
    Oe(14).z = 0;
    Oe(14).flags = 3;
    Ride_Step(r_);
    EXPECT_EQ(Oe(12).z, 30300);  // below 30000 it still steps the whole 500
    // The limit is tested before the step, so a piece that has overshot is pulled back to 30000 on
    // its next frame.
    EXPECT_EQ(Oe(13).z, 30000);
    EXPECT_EQ(Oe(14).z, 0);
}

TEST_F(RideTest, FarPiecesWrapBySlot) {
    Start();
    RideOf(R()).mode = 7;
    // Every piece moves 1125 a frame, and the pairs sit on either side of each group's limit.
    // Slots 35-39 go from 8000 to -32000, 40-42 from 32000 to 8000, 43-49 from 24000 to -32000,
    // and 50-55 wrap only by 16-bit overflow.
    struct Case {
        u32 slot;
        i32 z0, z1;
    } cases[] = {
        {35, 6874, 7999},           {39, 6875, 8000 - 40000},   {40, 30874, 31999},
        {42, 30875, 32000 - 24000}, {40, -25125, -24000},       {43, 22874, 23999},
        {49, 22875, 24000 - 56000}, {50, 32000, 33125 - 65536}, {55, 0, 1125},
    };
    for (const Case& c : cases) {
        g_fill(ObjEffSlot(c.slot), 0, sizeof(ObjEffRecord));
        Oe(c.slot).flags = 1;
        Oe(c.slot).z = static_cast<i16>(c.z0);
        Ride_Step(r_);
        EXPECT_EQ(Oe(c.slot).z, static_cast<i16>(c.z1)) << c.slot << " " << c.z0;
        Oe(c.slot).flags = 0;
    }
}

TEST_F(RideTest, SmallPoolIsLeftAlone) {
    Start();
    RideOf(R()).mode = 7;
    // A pool of 20: slots 20 and up are beyond it, whatever lies there.
    const GuestAddr beyond = ObjEffSlot(30);
    g_fill(beyond, 0, sizeof(ObjEffRecord));
    ObjEffAt(beyond).flags = 1;
    // Cut only after Start, so the set-up still had the full pool. The piece in slot 30 is marked
    // in use and would stand at 1125 if the step reached it.
    g_set_u32(kObjEffCount, 20);
    Ride_Step(r_);
    EXPECT_EQ(ObjEffAt(beyond).z, 0);
}

TEST_F(RideTest, ShotFields) {
    Start();
    g_type20_name = Routine_Name(Kind_Routine(KindTable::EffectObjects, 20));
    g_type20_calls = 0;
    Routine_SetObserver(CountType20);
    RideOf(R()).gun_yaw = 300;
    Gs().camera_eye[0] = 111;
    Gs().camera_eye[2] = -222;
    Oe(13).yaw = 0;
    // The companion index counts from slot 12, so 1 means slot 13: that piece takes the gun's yaw
    // and the shot keeps 13 in p5. The index then runs 1, 2, 0.
    Rw().companion = 1;
    Ride_Shoot(r_);
    // The observer is global, so it comes off before the second shot below, which would add to the
    // count, and before later tests.
    Routine_SetObserver(nullptr);
    EXPECT_EQ(g_type20_calls, 2);
    GuestAddr shot = 0;
    for (u32 i = 0; i < EffectCount(); ++i)
        if ((EffAt(EffectSlot(i)).flags & kEffInUse) && EffAt(EffectSlot(i)).type == 20) shot = EffectSlot(i);
    ASSERT_NE(shot, 0u);
    const EffectObject& e = EffAt(shot);
    EXPECT_EQ(e.look, 3);
    EXPECT_EQ(e.p5, 13);
    EXPECT_EQ(e.size_x, 16);
    EXPECT_EQ(e.size_y, 16);
    EXPECT_EQ(Oe(13).yaw, 300);
    EXPECT_EQ(Rw().companion, 2);
    Ride_Shoot(r_);
    EXPECT_EQ(Rw().companion, 0);
}

TEST_F(RideTest, ShotTakesItsStartFromTheEye) {
    Start();
    // With no type-20 routine the shot keeps its set-up fields.
    g_set_u32(kEffectTypeWord, 0);
    RideOf(R()).gun_yaw = 1024;  // a quarter turn: the third row points along -x
    Gs().camera_eye[0] = 111;
    Gs().camera_eye[2] = -222;
    Ride_Shoot(r_);
    GuestAddr shot = 0;
    for (u32 i = 0; i < EffectCount(); ++i)
        if ((EffAt(EffectSlot(i)).flags & kEffInUse) && EffAt(EffectSlot(i)).type == 20) shot = EffectSlot(i);
    ASSERT_NE(shot, 0u);
    const EffectObject& e = EffAt(shot);
    EXPECT_EQ(e.x, 111);
    EXPECT_EQ(e.y, -2000);
    EXPECT_EQ(e.z, -222);
    EXPECT_EQ(e.p4, 28);
    // At a quarter turn the whole speed lies along x, so z gets none. Only the size is compared,
    // 1862.
    EXPECT_EQ(std::abs(e.vel_x), 3724 / 2);
    EXPECT_EQ(e.vel_z, 0);
    EXPECT_EQ(e.vel_y, 0);
}

// The gauge's four pieces, written from the table apart from the code.
struct Spr {
    i32 x, w, u;
};
// Below 128 the fill slides right, and past 48 it narrows to keep its right edge at 304: level 127
// gives x 303, width 1. From 128 up it stays at 208 and grows: level 240 gives l 22, so width 26
// from column 134.
Spr LeftFill(i32 b) {
    const i32 q = 3 * b / 4;
    if (b < 128) return {208 + q, q <= 48 ? 48 : 96 - q, 112};
    const i32 l = (255 - b) * 3 / 2;
    return {208, l >= 48 ? 0 : 48 - l, 112 + l};
}
// The right edge stays at 304 throughout. The fill is gone at level 64, where q is 48, and comes
// back between 128 and 191: level 176 gives o 22, so x 278 and width 26. Above 191 it is full.
Spr RightFill(i32 b) {
    const i32 q = 3 * b / 4;
    if (b < 128) return {256 + q, q >= 48 ? 0 : 48 - q, 112};
    if (b <= 191) {
        const i32 o = (191 - b) * 48 / 32;
        return {256 + o, o >= 48 ? 0 : 48 - o, 112};
    }
    return {256, 48, 112};
}

TEST_F(RideTest, GaugePiecesByLevel) {
    // The levels sit on both sides of each branch, 127 and 128, 191 and 192, with 64 as the point
    // where the right fill's width reaches exactly 0.
    for (const i32 b : {0, 64, 127, 128, 191, 192, 255}) {
        FrameBuffers();
        Rw().lamp_level = 64;
        Rw().lamp_step = 16;
        Ride_GaugePrim(static_cast<u32>(b));
        const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 3));
        ASSERT_EQ(drawn.size(), 5u) << b;  // drawn last-linked first: mode, lamp, right, left, plate
        SpritePacket s[4];
        // The walk is turned round so that s runs in linking order: plate, left, right, lamp. The
        // mode packet at drawn[0] is left out.
        for (u32 k = 0; k < 4; ++k) std::memcpy(&s[k], g_ptr(drawn[4 - k]), sizeof(SpritePacket));
        EXPECT_EQ(s[0].w, 96);
        EXPECT_EQ(s[0].pos.x, 208.0f);
        const Spr l = LeftFill(b), r = RightFill(b);
        EXPECT_EQ(s[1].pos.x, static_cast<f32>(l.x)) << b;
        EXPECT_EQ(s[1].w, l.w) << b;
        EXPECT_EQ(s[1].u, static_cast<u8>(l.u)) << b;  // a byte: past 255 only with width 0
        EXPECT_EQ(s[2].pos.x, static_cast<f32>(r.x)) << b;
        EXPECT_EQ(s[2].w, r.w) << b;
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(s[k].clut, 0x7F04) << b;
        if (b == 0) {
            EXPECT_EQ(s[3].w, 32);
            EXPECT_EQ(s[3].head.r, 128);
            EXPECT_EQ(s[3].head.g, 0);
            EXPECT_EQ(Rw().lamp_level, 64);  // the lamp steps only while grey
        } else {
            EXPECT_EQ(s[3].w, 56);
            EXPECT_EQ(Rw().lamp_level, 80);
            EXPECT_EQ(s[3].head.r, 80);
        }
    }
}

TEST_F(RideTest, LampBouncesAndHoldsOnPause) {
    // Starting at the bottom with a downward step shows the lower turn: the first frame holds at 0
    // and flips the step. At the top, 128 is shown for one frame before the level falls to 112.
    Rw().lamp_level = 0;
    Rw().lamp_step = -16;
    std::vector<i16> seen;
    for (int f = 0; f < 10; ++f) {
        FrameBuffers();
        Ride_GaugePrim(100);
        seen.push_back(Rw().lamp_level);
    }
    EXPECT_EQ(seen, (std::vector<i16>{0, 16, 32, 48, 64, 80, 96, 112, 128, 112}));
    Flag_Set(kFlagPauseRequest, 1);
    FrameBuffers();
    Ride_GaugePrim(100);
    EXPECT_EQ(Rw().lamp_level, 112);
}

TEST_F(RideTest, DrawFlashesAndWidensFogOnce) {
    Start();
    // Only the timer's low byte reaches the quads: 0x1A8 gives 0xA8 in green and blue, with red
    // left at 0.
    Rw().hit_timer = 0x1A8;
    FrameBuffers();
    Gs().depth_shift = 5;
    Ride_Draw(r_);
    EXPECT_EQ(g_u8(kRideFogWidened), 1);
    f32 start = 0;
    std::memcpy(&start, g_ptr(kFogStart), sizeof start);
    EXPECT_EQ(start, 2.0f);
    // Two tint quads and their mode packet in slot 1 of the scene table.
    const auto slot1 = ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 1);
    ASSERT_EQ(slot1.size(), 3u);
    const PrimHead& q = g_ref<PrimHead>(slot1[1].at);
    EXPECT_EQ(q.r, 0);
    EXPECT_EQ(q.g, 0xA8);
    EXPECT_EQ(q.b, 0xA8);
    // Under (2,15) no gauge.
    FrameBuffers();
    Flag_Set(kFlagBusy, 1);
    Rw().hit_timer = 0;
    Ride_Draw(r_);
    EXPECT_TRUE(ottest::Walk(ScreenList_Entry(0, 3)).empty());
}

}  // namespace
