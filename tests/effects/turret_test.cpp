// The turret sequence's frames: set-up, the wait, the live frame's shake,
// bonus, chain, hits, aim and fire, and the warning targets; and the data
// image of the turret, the gun and the blasts.
#include <gtest/gtest.h>

#include <vector>

#include "effects/mounted_gun.h"
#include "effects/turret.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/stage_eff_record.h"
#include "support/frame_buffers.h"
#include "support/player_room.h"
#include "world/pool_carving.h"

namespace {

// The game's random step, written apart from the runtime.
u16 NextRand(u16 s) {
    // The high byte of the result is bits 8 to 15 of three times s; the low byte is s plus that
    // same byte, any carry dropped. For 0x1234, t is 0x369C, the high byte 0x36 and the low byte
    // 0x34 + 0x36 = 0x6A, so the next state is 0x366A.
    const u32 t = 3u * s;
    u32 n = (t & 0xFF00u) | ((s + (t >> 8)) & 0xFFu);
    // A state that would step to itself is pushed on by 0x101. Zero is such a state: without this
    // the sequence would stay at 0 for good.
    if ((n & 0xFFFF) == s) n += 0x101;
    return static_cast<u16>(n);
}

// Drives the turret through stage-effect slot 2, whose record is wiped before each test. Tests
// call Init, Wait and Run directly, or go through Turret, which picks the routine by the record's
// step.
class TurretTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        Gs().effect_chain_head = kChainEnd;
        FrameBuffers();
        t_ = StageEffSlot(2);
        g_fill(t_, 0, kStageEffSize);
        StageEffAt(t_).flags = kStageEffInUse;
        StageEffAt(t_).kind = 16;
        // Not zero, so that InitSetsUpAndWaits can tell that the camera's yaw was taken from the
        // player.
        ObjAt(player()).yaw = 1000;
    }
    // Set-up and the wait, so the next call is the live frame's first.
    void ToRun() {
        // Init leaves the counter at 1, the first 89 waits bring it to 90, and the ninetieth moves
        // the step on to 2. The ASSERT leaves only this helper when it fails; the calling test
        // still goes on.
        Turret_Init(t_);
        for (int i = 0; i < 90; ++i) Turret_Wait(t_);
        ASSERT_EQ(StageEffAt(t_).step, 2);
    }
    StageEffRecord& T() { return StageEffAt(t_); }
    static void Pad(u16 held) { g_set_u16(kPad1HeldOn, held); }
    // Collects the live shells in pool order, which need not be the order they were fired in.
    static std::vector<GuestAddr> Shells() {
        std::vector<GuestAddr> out;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            if ((e.flags & kEffInUse) && e.type == 16 && e.look == 3) out.push_back(EffectSlot(i));
        }
        return out;
    }
    GuestAddr t_ = 0;
};

TEST_F(TurretTest, ImageHoldsTheTables) {
    // The 24 signed bytes end at 0x71E1A4, just where the step routines' words begin. They are
    // read as u8, so the cast is needed to get the negative steps back.
    const i8 sway[24] = {-2, -2, -1, -1, -1, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 2, 1, 0, 0, -1, -1, -2, -3, -3};
    for (u32 i = 0; i < 24; ++i) EXPECT_EQ(static_cast<i8>(g_u8(0x71E18C + i)), sway[i]) << i;
    // The first four words follow the step numbers the other tests see: the wait runs at step 1
    // and the live frame at step 2.
    const std::vector<std::pair<GuestAddr, u32>> words = {
        {0x71E1A4, rid::Turret_Init},   {0x71E1A8, rid::Turret_Wait},    {0x71E1AC, rid::Turret_Run},
        {0x71E1B0, rid::Eff_Off},       {0x71E8DC, rid::Gun_Init},       {0x71E8E0, rid::Gun_Step},
        {0x71E940, rid::Fx_Charge_Arm}, {0x71E944, rid::Fx_Charge_Fire}, {0x71E948, rid::Fx_Blast_Wait},
        {0x71E94C, rid::Fx_Blast_Go},   {0x71E950, rid::Fx_Charge},      {0x71E954, rid::Fx_Blast}};
    for (const auto& [a, id] : words) EXPECT_EQ(g_u32(a), id) << std::hex << a;
    // 32 halfwords fill 0x71E900 up to 0x71E940, where the words of the charge and blast routines
    // start.
    const i16 quads[32] = {1600,   8900,  1600, 2300,  -3100, 2300,   -3132, 8800,   6000,  13000,  10800,
                           6500,   7700,  3900, 2900,  10700, -5500,  -4500, -5500,  -9700, -12200, -9600,
                           -12200, -4400, 5000, -8000, 5700,  -15600, 1900,  -16600, 400,   -9200};
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(g_i16(0x71E900 + 2 * i), quads[i]) << i;
}

TEST_F(TurretTest, InitSetsUpAndWaits) {
    Turret_Init(t_);
    const GameState& gs = Gs();
    EXPECT_NE(Flag_Check(kFlagWeaponHudOff), 0u);
    EXPECT_EQ(Flag_Check(kFlagGaugeShown), 0u);
    EXPECT_NE(Flag_Check(kFlagPlayerFrozen), 0u);
    EXPECT_EQ(ObjAt(player()).flags & kObjVisible, 0u);
    EXPECT_EQ(ObjAt(player()).x, 0);
    EXPECT_EQ(ObjAt(player()).z, -17500);
    EXPECT_EQ(gs.depth_shift, 9);
    EXPECT_EQ(gs.view_offset[2], 200);
    // Angles run 4096 to the circle, so 4064 is 32 below level.
    EXPECT_EQ(gs.camera_angles[0], 4064);
    EXPECT_EQ(gs.camera_angles[1], 1000);
    EXPECT_EQ(ReadGeomScreen(), 290);
    // The angle from the middle of a 320-pixel picture to its side at screen distance 290, about
    // 29 degrees.
    EXPECT_EQ(T().turret.half_angle, ratan2(160, 290));
    EXPECT_EQ(T().step, 1);
    EXPECT_EQ(T().draw, rid::Turret_DrawWait);
    EXPECT_EQ(Tw().shown, 180);
    EXPECT_EQ(Tw().durability, 180);
    // Init's own call counts as the first frame, which is why the loop over the wait further down
    // starts at 2.
    EXPECT_EQ(Tw().counter, 1);
    EXPECT_EQ(g_u16(GsAddr(0xC18)), 15);
}

TEST_F(TurretTest, TheCameraRecordTakesTheScreenWhenItLiesInMemory) {
    // Room for two camera records of 16 bytes. Camera 1 uses the second, and its screen distance
    // is the halfword at offset 6.
    const GuestAddr cams = Crt_malloc(32);
    g_fill(cams, 0, 32);
    Gs().camera_records = cams;
    Gs().camera = 1;
    Turret_Init(t_);
    EXPECT_EQ(g_i16(cams + 16 + 6), 290);
    EXPECT_EQ(Turret_Screen(), 290);
    // A value Init never wrote shows that Turret_Screen reads the record each time and not a
    // distance kept from set-up.
    g_set_i16(cams + 16 + 6, 400);
    EXPECT_EQ(Turret_Screen(), 400);
}

TEST_F(TurretTest, TheNinetyFirstCallRunsTheFirstLiveFrameDrawnByTheWait) {
    Turret_Init(t_);
    for (int i = 2; i <= 90; ++i) {
        Turret(t_);
        EXPECT_EQ(Tw().counter, i);
    }
    // The counter has reached 90 but the step has not moved: the change comes with the next call,
    // which also restarts the counter at 1.
    EXPECT_EQ(T().step, 1);
    Turret(t_);
    EXPECT_EQ(T().step, 2);
    EXPECT_EQ(Tw().counter, 1);
    // The draw routine lags the step by one call, so the frame that changes the step is still
    // drawn as the wait.
    EXPECT_EQ(T().draw, rid::Turret_DrawWait);
    Turret(t_);
    EXPECT_EQ(Tw().counter, 2);
    EXPECT_EQ(T().draw, rid::Turret_Draw);
    EXPECT_EQ(Gs().camera_target[1], -2600);
    EXPECT_EQ(ObjAt(player()).x, 0);
    EXPECT_EQ(ObjAt(player()).y, -300);
    EXPECT_EQ(ObjAt(player()).z, -17400);
}

TEST_F(TurretTest, TheHitShakeReadsTheRandomStateOnce) {
    ToRun();
    // Aim, speeds and camera all start from zero, so whatever yaw is found afterwards is the shake
    // alone.
    Gs().camera_angles[0] = 0;
    Gs().camera_angles[1] = 0;
    T().turret.pitch = T().turret.yaw = 0;
    T().turret.pitch_speed = T().turret.yaw_speed = 0;
    Tw().hit_timer = 100;
    g_set_u16(kRand8State, 0x1234);
    // The timer falls by 16 before it is used, from 100 to 84, so the range is 42. 0x1234 is 4660,
    // and 4660 % 42 is 40, giving a shake of 19.
    const i32 r = 0x1234 % 42 - 21;  // c = min(84 / 2, 96)
    Turret_Run(t_);
    EXPECT_EQ(Tw().hit_timer, 84);
    // The shake takes its value from the state as it stands without stepping it; a second step
    // here would change every later random draw.
    EXPECT_EQ(g_u16(kRand8State), NextRand(0x1234));  // only the sway's draw
    EXPECT_EQ(T().turret.yaw, r);
    EXPECT_EQ(Turret_Signed(Gs().camera_angles[1]), r);
    EXPECT_EQ(Turret_Signed(Gs().camera_angles[0]), T().turret.pitch);
    // Below 48 there is no shake.
    T().turret.yaw = 0;
    Gs().camera_angles[1] = 0;
    // 60 becomes 44 within the frame, just under the limit.
    Tw().hit_timer = 60;
    Turret_Run(t_);
    EXPECT_EQ(T().turret.yaw, 0);
}

TEST_F(TurretTest, TheBonusIsPaidOnce) {
    // The grade is 15 for an undamaged turret, 9 for a damaged one and 5 for a destroyed one. The
    // bonus is sum_a times grade / 10, cut down to a multiple of ten: 66,666 gives 99,999 and so
    // 99,990.
    struct Case {
        i16 durability;
        i32 sum_a;
        u16 grade;
        i32 bonus;
    } cases[] = {
        {180, 1000, 15, 1500},
        {179, 1000, 9, 900},
        {-1, 1000, 5, 500},
        {180, 100000, 15, 99990},
        // Either side of the cap: 99,990 as it comes, exactly 100,000 capped.
        {180, 66666, 15, 99990},
        {180, 66667, 15, 99990},
        {180, 66674, 15, 99990},
    };
    for (const Case& c : cases) {
        // The case before left this set, and it is what makes the live frame pay, so it is cleared
        // ahead of the new set-up.
        T().turret.end = 0;
        ToRun();
        GameState& gs = Gs();
        gs.progress.points = 9999000;
        gs.progress.points_earned = 100;
        Tw().durability = c.durability;
        Tw().hit_timer = 64;
        Tw().combo.sum_a = c.sum_a;
        T().turret.end = 1;
        Turret_Run(t_);
        EXPECT_EQ(g_u16(GsAddr(0xC18)), c.grade) << c.durability;
        EXPECT_EQ(gs.progress.points, 9999000 + c.bonus) << c.durability;  // no cap
        EXPECT_EQ(gs.progress.points_earned, 100 + c.bonus);
        // points and points_earned grow by the bonus, while room_points holds this bonus alone,
        // whatever the earlier cases paid.
        EXPECT_EQ(gs.room_points, c.bonus);
        // The end mark is still set on this second frame, yet nothing more may be added.
        Turret_Run(t_);
        EXPECT_EQ(gs.progress.points, 9999000 + c.bonus);
    }
}

TEST_F(TurretTest, AnEndedChainKeepsTheSequenceSum) {
    ToRun();
    // The fields are sum_a, sum_b, count and timer. With the timer at 1 the first frame only runs
    // it out and keeps the count; the frame after clears sum_b and the count but leaves sum_a,
    // from which the bonus is worked out.
    Tw().combo = ComboCounter{500, 200, 3, 1};
    Turret_Run(t_);
    EXPECT_EQ(Tw().combo.timer, 0);
    EXPECT_EQ(Tw().combo.count, 3);
    Turret_Run(t_);
    EXPECT_EQ(Tw().combo.sum_a, 500);
    EXPECT_EQ(Tw().combo.sum_b, 0);
    EXPECT_EQ(Tw().combo.count, 0);
    EXPECT_EQ(Tw().combo.timer, 0);
}

TEST_F(TurretTest, CreatureHits) {
    // A counted hit costs 16, or 42 at difficulty 2, and starts the timer at 240. With the
    // full-health flag the turret goes back to 180 before the loss, so 10 ends at 164. A loss past
    // zero is stored as -1, not as 10 - 16 = -6. Keep the fatal case last: the check after the
    // loop goes on from its state.
    struct Case {
        const char* what;
        i16 timer;
        u8 difficulty;
        i16 durability;
        bool full;  // flag (0,11)
        i16 want_durability, want_timer;
    } cases[] = {
        {"counted", 0, 0, 180, false, 164, 240}, {"timer running", 100, 0, 180, false, 180, 84},
        {"hard", 0, 2, 180, false, 138, 240},    {"refilled first", 0, 0, 10, true, 164, 240},
        {"fatal", 0, 0, 10, false, -1, 240},
    };
    for (const Case& c : cases) {
        ToRun();
        Gs().progress.difficulty = c.difficulty;
        Flag_Set(kFlagFullHealth, c.full ? 1 : 0);
        Tw().hit_timer = c.timer;
        Tw().durability = c.durability;
        Tw().combo.sum_b = 50;
        // Keeps the chain running through the frame, so that sum_b can be lost only through the
        // hit. While the hit timer still runs the hit is ignored and sum_b stays.
        Tw().combo.timer = 10;
        ObjAt(player()).hit_marks = 1;
        ObjAt(player()).state_word = 0x00020302;
        Gs().game_mode = 2;
        Turret_Run(t_);
        EXPECT_EQ(Tw().durability, c.want_durability) << c.what;
        EXPECT_EQ(Tw().hit_timer, c.want_timer) << c.what;
        // The mark and the player's state are reset even when the hit did not count.
        EXPECT_EQ(ObjAt(player()).hit_marks, 0) << c.what;
        EXPECT_EQ(ObjAt(player()).state_word, 1u) << c.what;
        EXPECT_EQ(Tw().combo.sum_b, c.timer == 0 ? 0 : 50) << c.what;
    }
    Flag_Set(kFlagFullHealth, 0);
    // Destroyed: the timer never falls below 64.
    for (int i = 0; i < 20; ++i) Turret_Run(t_);
    // From 240 at 16 a frame the timer gets to 64 after 11 frames; the other nine show that it
    // stays there.
    EXPECT_EQ(Tw().hit_timer, 64);
}

TEST_F(TurretTest, AimSpeedsAndRelease) {
    ToRun();
    T().turret.yaw_speed = -35;
    std::vector<i16> seen;
    for (int i = 0; i < 3; ++i) {
        Pad(0);
        Turret_Run(t_);
        seen.push_back(T().turret.yaw_speed);
    }
    // A released axis keeps a quarter of its speed, the division cutting towards zero: -35, -8,
    // -2, 0.
    EXPECT_EQ(seen, (std::vector<i16>{-8, -2, 0}));
    // Held left builds to the limit.
    for (int i = 0; i < 10; ++i) {
        Pad(kPadLeft | kPadUp);
        Turret_Run(t_);
    }
    EXPECT_EQ(T().turret.yaw_speed, -35);
    EXPECT_EQ(T().turret.pitch_speed, 29);
    // No control during a hit: a quarter, and a quarter again where released.
    Tw().hit_timer = 40;  // 24 after the frame's fall
    Pad(kPadLeft);
    Turret_Run(t_);
    // Left is still held, so yaw is quartered once only, and holding it adds no speed.
    EXPECT_EQ(T().turret.yaw_speed, -8);
    EXPECT_EQ(T().turret.pitch_speed, 1);  // 29 / 4 = 7, released: 1
}

TEST_F(TurretTest, ACameraPitchBelowLevelStaysWhereItIs) {
    ToRun();
    T().turret.pitch = 0;
    Gs().camera_angles[0] = 4000;  // 96 below level
    Pad(0);
    Turret_Run(t_);
    // 4000 reads as -96. The camera moves by as much as the gun does, so the gap between them
    // holds even after the sway.
    EXPECT_EQ(Turret_Signed(Gs().camera_angles[0]) - T().turret.pitch, -96);
    // The gun's limits.
    T().turret.pitch = 330;
    T().turret.pitch_speed = 29;
    T().turret.yaw = -930;
    T().turret.yaw_speed = -35;
    Pad(kPadUp | kPadLeft);
    Turret_Run(t_);
    EXPECT_LE(T().turret.pitch, 343);  // 340, then the sway
    // -930 - 35 would be -965; the limit stops it at -940.
    EXPECT_EQ(T().turret.yaw, -940);
}

TEST_F(TurretTest, FireHeldEveryFiveFramesAndATapGivesTwo) {
    ToRun();
    std::vector<int> held;
    for (int f = 0; f < 12; ++f) {
        // A shell is noticed by the count rising across the call, so f is the very frame it was
        // fired in.
        const size_t n = Shells().size();
        Pad(kPadFire);
        Turret_Run(t_);
        if (Shells().size() > n) held.push_back(f);
    }
    EXPECT_EQ(held, (std::vector<int>{0, 5, 10}));

    Pad(0);
    ToRun();
    // The shells of the held run are retired, so the tap run starts its count from an empty pool.
    for (GuestAddr s : Shells()) EffAt(s).flags = 0;
    std::vector<int> tap;
    for (int f = 0; f < 12; ++f) {
        const size_t n = Shells().size();
        Pad(f == 0 ? kPadFire : 0);
        Turret_Run(t_);
        if (Shells().size() > n) tap.push_back(f);
    }
    // The press is over after frame 0, yet a second shell follows at the usual five frames, and
    // none at frame 10.
    EXPECT_EQ(tap, (std::vector<int>{0, 5}));
}

TEST_F(TurretTest, AShellLeavesTheBarrelTheToggleChose) {
    ToRun();
    Gs().camera_angles[1] = 0;
    T().turret.yaw = 0;
    T().turret.pitch = 0;
    T().turret.toggle = 0;
    Turret_Fire(t_);
    const std::vector<GuestAddr> s = Shells();
    ASSERT_EQ(s.size(), 1u);
    const EffectObject& e = EffAt(s[0]);
    // The toggle flips first and the barrel is chosen by its new value, so starting from 0 the
    // first shell leaves on the right.
    EXPECT_EQ(T().turret.toggle, 1);
    EXPECT_EQ(e.x, ObjAt(player()).x + 300);  // toggle 1: the right barrel
    EXPECT_EQ(e.y, -2250);
    EXPECT_EQ(e.z, ObjAt(player()).z);
    EXPECT_EQ(e.p4, 20);
    EXPECT_EQ(e.size_x, 10);
    EXPECT_EQ(e.size_y, 10);
    // The aim 25 units up from level at 4608 / 2 a frame.
    EXPECT_NEAR(e.vel_z, 2304, 3);
    // Up is negative y.
    EXPECT_LT(e.vel_y, 0);
    Turret_Fire(t_);
    // The second shell may sit before or after the first in the pool, so it is found as the one
    // that is not s[0].
    EXPECT_EQ(EffAt(Shells()[0] == s[0] ? Shells()[1] : Shells()[0]).x, ObjAt(player()).x - 300);
    // A full pool: no shell.
    for (u32 i = 0; i < EffectCount(); ++i) {
        EffAt(EffectSlot(i)).flags |= kEffInUse;
        EffAt(EffectSlot(i)).chain_newer = static_cast<u8>(i);
    }
    Gs().effect_chain_head = kChainEnd;
    const u8 toggle = T().turret.toggle;
    Turret_Fire(t_);
    // A shot that gets no object must not flip the toggle, or the barrels would fall out of turn.
    EXPECT_EQ(T().turret.toggle, toggle);
}

TEST_F(TurretTest, WarningTargets) {
    Gs().camera_angles[1] = 0;
    SetGeomScreen(290);
    ObjAt(player()).x = 0;
    ObjAt(player()).z = 0;
    struct Creature {
        u32 slot;
        i16 x, z, countdown;
        bool token;
    };
    struct Case {
        const char* what;
        std::vector<Creature> creatures;
        u32 want_left, want_right;
        u8 side[8];
    } cases[] = {
        {"ahead: none", {{1, 0, 5000, 10, true}}, 0, 0, {}},
        {"right", {{1, 5000, 2000, 10, true}}, 0, 1, {0, 2}},
        {"left", {{1, -5000, 2000, 10, true}}, 1, 0, {0, 1}},
        {"no token", {{1, 5000, 2000, 10, false}}, 0, 0, {}},
        {"the nearer attack wins", {{1, 5000, 2000, 30, true}, {3, 6000, 0, 20, true}}, 0, 3, {0, 2, 0, 2}},
        // 14,500 to the right: the exact side test keeps it off the left.
        {"far right", {{1, 14500, -2000, 10, true}}, 0, 1, {0, 2}},
    };
    // Slot 0 is left as it is, and a wanted slot of 0 stands for no target. The side array is
    // indexed by object slot and holds 1 for left and 2 for right. The smaller countdown becomes
    // the target, but each creature that qualifies on a side gets its flag.
    for (const Case& c : cases) {
        for (u32 i = 1; i < ObjectCount(); ++i) ObjAt(ObjectSlot(i)).flags = 0;
        for (u8& f : Tw().side) f = 0;
        for (const Creature& k : c.creatures) {
            ObjectRecord& o = ObjAt(ObjectSlot(k.slot));
            o.flags = kObjActive;
            o.fight_flags = k.token ? kFightToken : 0;
            o.x = k.x;
            o.z = k.z;
            g_set_i16(ObjectSlot(k.slot) + kTurretCountdownAt, k.countdown);
        }
        // The result is written through a guest address, so the field is passed as an offset into
        // the work block; the second argument is the side and also the flag value.
        Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, left), 1);
        Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, right), 2);
        EXPECT_EQ(Tw().left, c.want_left ? ObjectSlot(c.want_left) : 0u) << c.what;
        EXPECT_EQ(Tw().right, c.want_right ? ObjectSlot(c.want_right) : 0u) << c.what;
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(Tw().side[i], c.side[i]) << c.what << " slot " << i;
    }
}

// The side flags keep to their 16 bytes: a creature in slot 16 or past still
// counts as a warning target, without a flag, and the bytes after the work
// block stay as they were.
TEST_F(TurretTest, CreaturesPastSlotFifteenAreTargetsWithoutAFlag) {
    // The header stores the count less one, so 23 gives 24 objects.
    ScriptBlockAt(RoomHeaderAt(kRoomHeader).script_block).objects_minus1 = 23;
    Room_AllocObjects(kRoomHeader);
    // The pool has just been allocated anew, so the fixture's copy of its address has to be
    // renewed before objects are used.
    objects_ = Gs().objects;
    ASSERT_EQ(ObjectCount(), 24u);
    Gs().camera_angles[1] = 0;
    SetGeomScreen(290);
    ObjAt(player()).x = 0;
    ObjAt(player()).z = 0;
    constexpr GuestAddr kAfter = kTurretWork + sizeof(TurretWork);
    // The pattern differs from 0, 1 and 2, so a side flag or a clear that ran over would show.
    g_fill(kAfter, 0xA5, 16);
    struct Creature {
        u32 slot;
        i16 x, countdown;
    } creatures[] = {{15, 5000, 30}, {20, 5000, 10}, {17, -5000, 20}, {23, -6000, 40}};
    for (const Creature& k : creatures) {
        ObjectRecord& o = ObjAt(ObjectSlot(k.slot));
        o.flags = kObjActive;
        o.fight_flags = kFightToken;
        o.x = k.x;
        o.z = 2000;
        g_set_i16(ObjectSlot(k.slot) + kTurretCountdownAt, k.countdown);
    }
    for (u8& f : Tw().side) f = 0;
    Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, left), 1);
    Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, right), 2);
    // Slot 20 beats slot 15 with a countdown of 10 against 30, and on the left slot 17 beats slot
    // 23 with 20 against 40; only slot 15 lies low enough to have a flag.
    EXPECT_EQ(Tw().right, ObjectSlot(20));
    EXPECT_EQ(Tw().left, ObjectSlot(17));
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(Tw().side[i], i == 15 ? 2 : 0) << "slot " << i;
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u8(kAfter + i), 0xA5) << "byte " << i << " past the work block";
}

}  // namespace
