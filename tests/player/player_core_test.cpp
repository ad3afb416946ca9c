// The player's tables, set-up, per-frame handler, main states and services,
// and the weapon set-up routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/player_weapons.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/load_fixture.h"

namespace {

using namespace player_test;

constexpr u16 kUp = 0x1000;
constexpr u8 kDropType = 13;

// ---- What the thrown objects' pass sees ---------------------------------------------

struct ThrownSeen {
    // Filled by SeeThrown while a handler frame is still running. Values read after the frame
    // could not show whether the bleeding and the cool-downs had already been applied when the
    // pass began.
    int calls = 0;
    i16 health = 0;         // the player's health when it ran
    u8 other_cooldown = 0;  // object 2's cool-down when it ran
};
ThrownSeen g_thrown;
// Calls of HoldForTests, kept global because a guest routine is a plain function with no access to
// the fixture.
int g_held_calls = 0;

// Notes the player's health and object 2's cool-down when the thrown
// objects' pass is called.
void SeeThrown(const char* what) {
    // Calls of other routines are ignored, so the snapshot is taken at one known point inside the
    // frame.
    if (std::string(what) != "Thrown_Update") return;
    const GuestAddr objects = Gs().objects;
    ++g_thrown.calls;
    g_thrown.health = ObjAt(objects).health;
    g_thrown.other_cooldown = ObjAt(objects + 2 * kObjectSize).hit_cooldown;
}
constexpr u32 kTestHold = 0x4DD900;  // a holding creature's routine, outside the band
// Changes nothing in the player's record, so a held player stays in its state and one call a frame
// is expected.
u32 HoldForTests(u32) {
    ++g_held_calls;
    return 0;
}

// Registering the id lets the held state reach HoldForTests through Gs().hold_routine, which holds
// a routine id and not a host pointer.
VSN_ROUTINE_TABLE(zz_player_test_standins, RoutineEntry{kTestHold, HoldForTests, "Test_Hold"});

class PlayerCore : public PlayerRoomTest {
   protected:
    // The two globals outlive a fixture, so they are cleared for each test; otherwise the call
    // counts would depend on which tests ran before.
    void SetUp() override {
        PlayerRoomTest::SetUp();
        g_thrown = {};
        g_held_calls = 0;
    }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    ObjectRecord& Slot(u32 n) { return ObjAt(objects_ + kObjectSize * n); }
    // Drop effects in the effect pool (nothing runs them here, so they stay).
    static u32 LiveDrops() {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + kEffectObjectSize * i);
            // Both tests are needed: a record whose in-use bit is clear does not count, whatever
            // type it still holds.
            if ((e.flags & kEffInUse) && e.type == kDropType) ++n;
        }
        return n;
    }
};

// ---- The data image ----------------------------------------------------------------

TEST(PlayerTables, GoldenBytes) {
    FreshGuest();
    struct Row {
        GuestAddr at;
        std::vector<u32> words;  // 32-bit words
    };
    // Routine ids, one a word, where the entry number is the state or weapon that selects it. The
    // first table goes by the state word's low byte and the next two by its second byte: 0x0401 is
    // backing, and entry 4 there is Player_Back.
    const Row words[] = {
        {0x7380FC,
         {rid::Player_Init, rid::Player_Normal, rid::Player_State2, rid::Player_Die, rid::Player_Scripted,
          rid::Player_State5, rid::Player_State6}},
        {0x738118,
         {rid::Player_Stand, rid::Nothing, rid::Player_Walk, rid::Player_Turn, rid::Player_Back,
          rid::Player_WeaponState, rid::Player_Aim, rid::Player_TurnBack, rid::Player_Climb, rid::Player_Crouch,
          rid::Player_SubState, rid::Player_Push}},
        {0x738148,
         {rid::Player_WaterStand, rid::Nothing, rid::Player_WaterWalk, rid::Player_Turn, rid::Player_Back,
          rid::Player_WeaponState, rid::Player_Aim, rid::Player_TurnBack, rid::Player_Climb, rid::Player_Crouch,
          rid::Player_SubState, rid::Player_Push}},
        {0x738178, {rid::Player_HitLight, rid::Player_HitLight, rid::Player_HitDown, rid::Player_HitDown}},
        {0x737A5C, {rid::Generic_Step, rid::Obj_Stop}},
        {0x737FA0,
         {rid::Weapon_SetNone,  rid::Weapon_SetGun,   rid::Weapon_SetGun,  rid::Weapon_SetGun,  rid::Weapon_SetGun,
          rid::Weapon_SetLight, rid::Weapon_SetTwin,  rid::Weapon_SetGun,  rid::Weapon_SetGun,  rid::Weapon_SetGun,
          rid::Weapon_SetGun,   rid::Weapon_SetHeavy, rid::Weapon_SetGun,  rid::Weapon_SetNone, rid::Weapon_SetNone,
          rid::Weapon_SetNone,  rid::Weapon_SetNone,  rid::Weapon_SetNone, rid::Weapon_SetNone, rid::Weapon_SetNone}},
        {0x737FF0,
         {rid::DrawSync, rid::Sub_SetKnives, rid::Sub_SetKnife, rid::Sub_SetGrenade, rid::Sub_SetMine, rid::DrawSync,
          rid::Sub_SetMine, rid::Sub_SetKnives2, 0x4B4170, rid::Sub9_PutBack}},
        {0x738018,
         {rid::WState_0, rid::WState_1, rid::WState_2, rid::WState_3, rid::WState_4, rid::WState_5, rid::WState_6,
          rid::WState_7, rid::WState_8, rid::WState_9, rid::WState_10, rid::WState_11}},
        {0x738048,
         {rid::DrawSync, rid::Handgun_Fire, rid::Shotgun_Fire, rid::Weapon3_Fire, rid::Weapon4_Fire, rid::MGun_Fire,
          rid::Twin_Fire, rid::Weapon7_Fire, rid::Weapon8_Fire, rid::Weapon9_Fire, rid::Heavy10_Fire,
          rid::Heavy11_Fire}},
        {0x738078,
         {rid::DrawSync, rid::Sub1_Use, rid::Sub2_Use, rid::Sub3_Use, rid::Sub4_Use, rid::Sub5_Use, rid::Sub6_Use,
          rid::Sub7_Use, rid::Sub8_Use, rid::Sub9_Use}},
        {0x7380A0,
         {rid::DrawSync, rid::Sub1_PutBack, rid::Sub2_PutBack, rid::Sub3_PutBack, rid::Sub4_PutBack, rid::DrawSync,
          rid::Sub4_PutBack, rid::Sub1_PutBack, rid::Sub8_PutBack, rid::Sub9_PutBack}},
    };
    for (const Row& r : words)
        for (u32 i = 0; i < r.words.size(); ++i)
            EXPECT_EQ(g_u32(r.at + 4 * i), r.words[i]) << std::hex << r.at << " entry " << std::dec << i;

    struct Halves {
        GuestAddr at;
        std::vector<i32> values;  // i16 each
    };
    // Signed 16-bit rows. The first four are the collision shapes Player_Init hangs on the player.
    // The last gives the model file for weapons 12 and up, indexed by weapon less 12: weapon 16
    // reads entry 4, file 528.
    const Halves halves[] = {
        {0x7380C8, {0, 0, 0, 460, 840, 0x0000}},
        {0x7380D4, {0, 0, 0, 300, 840, 0x00FF}},
        {0x7380E0, {0, 350, 0, 380, 840, 0x0000, 0, 0}},
        {0x7380F0, {0, -840, 0, 380, 840, 0x00FF}},
        {0x7034C8, {-100,  -245,  -354,  -479,  -610,  -738,  -850,  -946,  -1031, -1109,
                    -1183, -1255, -1312, -1343, -1364, -1383, -1399, -1410, -1410, -1410}},
        {0x7034F0, {529, 527, 526, 523, 528, 530, 524, 525}},
    };
    for (const Halves& h : halves)
        for (u32 i = 0; i < h.values.size(); ++i)
            EXPECT_EQ(g_i16(h.at + 2 * i), h.values[i]) << std::hex << h.at << " half " << std::dec << i;

    const i8 holds[16] = {13, 13, 7, 13, 13, -11, -4, -12, 5, 5, -5, 2, 15, 0, 0, 0};
    // The byte is read unsigned and cast to i8, since otherwise an entry such as -11 would come
    // back as 245.
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(static_cast<i8>(g_u8(0x7034AC + i)), holds[i]) << i;
    // Sub-weapon 8's set-up names no routine, on purpose.
    EXPECT_EQ(Routine_Find(0x4B4170), nullptr);
}

// ---- The handler --------------------------------------------------------------------

TEST_F(PlayerCore, OneHandlerFrameDoesItsStepsInOrder) {
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    ASSERT_EQ(P().state_word, 0x00010001u);
    g_thrown = {};
    // The low starting health makes the order visible. Refilling to 1200 first and then losing 4
    // gives 1196, while bleeding first and refilling after would leave 1200.
    Flag_Set(kFlagFullHealth, 1);
    P().health = 100;
    P().bleeding = 8;  // the drop frame comes after the refill: 1200 - 4 at d = 7
    P().hit_cooldown = 2;
    P().head_mode = 4;
    P().look_slot = 3;
    // Slots 2 and 3 check the cool-down loop on objects other than the player: 5 must become 4,
    // and the 0 in slot 3 must stay 0 and not count below it.
    Slot(2).hit_cooldown = 5;
    Slot(3).hit_cooldown = 0;
    W().countdown = 3;
    const i16 frames = W().frames;
    // Walking adds 2 and standing takes 1 away, so 102 shows that the state ran before the breath.
    // The other order would give 99.
    W().breath = 100;
    // Cleared so that the check below can pass only if the handler itself stores the address of
    // the player's work area, 0x1C0 past the record.
    g_set_u32(kPlayerWorkWord, 0);
    // The observer is set for this one frame and removed straight after, so g_thrown.calls counts
    // the passes of a single handler frame.
    Routine_SetObserver(SeeThrown);
    Run(1, Pad{kUp, 0});
    Routine_SetObserver(nullptr);
    EXPECT_EQ(g_u32(kPlayerWorkWord), player() + 0x1C0);
    EXPECT_EQ(P().health, 1196);  // refilled, then the bleeding's 4
    EXPECT_EQ(P().bleeding, 7);
    EXPECT_EQ(P().head_mode, 1);
    EXPECT_EQ(P().look_slot, 255);
    EXPECT_EQ(P().state_word, 0x00FF0201u);  // the state ran
    EXPECT_EQ(W().frames, frames + 1);
    EXPECT_EQ(W().countdown, 2);
    EXPECT_EQ(W().breath, 102);  // walking by the time the breath is taken
    // Thrown objects fly after the bleeding and before the cool-downs count down.
    EXPECT_EQ(g_thrown.calls, 1);
    EXPECT_EQ(g_thrown.health, 1196);
    EXPECT_EQ(g_thrown.other_cooldown, 5);
    EXPECT_EQ(P().hit_cooldown, 1);
    EXPECT_EQ(Slot(2).hit_cooldown, 4);
    EXPECT_EQ(Slot(3).hit_cooldown, 0);
}

TEST_F(PlayerCore, UnderwaterJumpTestsTheWallsAboveItsHead) {
    // A wall on layer 1 only, ahead of a player jumping forward (up held at
    // the start: 90 a frame): the underwater character's jump meets it, the
    // others' does not.
    for (const u32 character : {2u, 0u}) {
        std::vector<CollGroupDesc> g = RoomGroups();
        // The wall runs across the path at z -1600, 400 ahead of the start at -2000. The mask set
        // below replaces the one the group was built with, which leaves the wall on layer 1 alone.
        g.push_back(Polyline({{5000, -1600}, {-5000, -1600}}, 0x0002));
        g.back().mask = 0x01;
        SetCollisionGroups(g);
        // Set before the entry because Player_Init picks the collision cylinders by character;
        // changing it later would leave the previous character's shape in place.
        SetCharacter(character);
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        P().state_word = 0x0901;
        // The start frame reads the pad but does not move the player, so the distance comes from
        // the six frames that follow.
        Run(1, Pad{kUp, 0});
        Run(6);
        if (character == 2) {
            // Without the wall the six frames would reach -2000 + 540 = -1460, past it. Stopping
            // at least 300 short means z is at most -1900.
            EXPECT_LE(P().z, -1600 - 300) << "stopped by the wall above";
        } else {
            // An exact value, -1460, so it also shows that no frame of the jump was shortened by
            // the wall.
            EXPECT_EQ(P().z, -2000 + 6 * 90) << "the jump passes under it";
        }
        EXPECT_EQ(P().state_word, 0x00010901u) << character;  // still rising
    }
}

TEST_F(PlayerCore, BleedingCostsFourHealthEverySixFramesAndNeverKills) {
    // The count goes down first and the new value d is tested, so a start of 13 runs d = 12 to 0.
    // Health is lost at 7 and 1, and 100 becomes 92. The start value itself is not tested, which
    // is why 13 gives one drop and 25 gives two.
    struct Case {
        u16 bleeding;
        i16 health;
        u32 frames;
        i16 health_after;
        u32 drops;
    } cases[] = {
        {13, 100, 13, 92, 1},  // d = 7 and d = 1 cost 4 each; one drop at d = 1
        {13, 3, 13, 0, 1},     // never below 0
        {25, 100, 25, 84, 2},  // d = 19, 13, 7, 1; drops at 13 and 1
    };
    for (const Case& c : cases) {
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        P().bleeding = c.bleeding;
        P().health = c.health;
        // Drops from earlier cases stay in the pool, so each case is measured as a difference and
        // not as a total.
        const u32 before = LiveDrops();
        Run(c.frames);
        EXPECT_EQ(P().health, c.health_after) << c.bleeding << "/" << c.health;
        EXPECT_EQ(P().bleeding, 0);
        EXPECT_EQ(LiveDrops() - before, c.drops) << c.bleeding << "/" << c.health;
        // Runs as many frames again with the count at 0. If the count wrapped below 0 instead of
        // stopping, the health would go on falling here.
        Run(c.frames);
        EXPECT_EQ(P().health, c.health_after) << "stops at 0";
    }
}

TEST_F(PlayerCore, BreathingRate) {
    // For an ordinary character walking adds 2 up to 224, standing takes 1 down to 32, the weapon
    // state takes 2 and turning changes nothing. Aiming goes to 32 and the hit state to 224 at
    // once, even from -5. Characters 4, 7 and 12 get 112 whatever the state, while character 3
    // follows the ordinary rule.
    struct Case {
        u32 character;
        u32 state_word;
        i16 before, after;
    } cases[] = {
        {0, 0x0201, 100, 102}, {0, 0x0201, 224, 224}, {0, 0x0001, 100, 99},  {0, 0x0001, 32, 32},  {0, 0x0501, 100, 98},
        {0, 0x0601, 200, 32},  {0, 0x0301, 100, 100}, {0, 0x0002, 300, 224}, {0, 0x0002, -5, 224}, {4, 0x0201, 50, 112},
        {7, 0x0001, 200, 112}, {12, 0x0601, 10, 112}, {3, 0x0201, 222, 224},
    };
    for (const Case& c : cases) {
        Gs().progress.character = static_cast<u8>(c.character);
        P().state_word = c.state_word;
        W().breath = c.before;
        // Called directly, without a handler frame, so the state word set above cannot change
        // before the breath is worked out.
        Player_Breath(player());
        EXPECT_EQ(W().breath, c.after) << c.character << " " << std::hex << c.state_word << std::dec << " " << c.before;
    }
}

TEST_F(PlayerCore, SubWeaponDoneOnlyForEmptyThrownOrPlacedOnes) {
    struct Case {
        u16 sub;
        i16 count;  // the slot's rounds, -1 no slot
        bool unlimited;
        u32 done;
    } cases[] = {
        {3, 0, false, 1},  {3, 1, false, 0}, {4, 0, false, 1}, {4, 5, false, 0},  {6, 0, false, 1},
        {6, -1, false, 1}, {6, 0, true, 0},  {1, 0, false, 0}, {2, -1, false, 0}, {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        GameState& gs = Gs();
        // The sub-weapon is the high byte and the main weapon the low one: sub-weapon 3 with the
        // gun gives 0x0301.
        gs.progress.weapon_word = static_cast<u16>(c.sub << 8 | 1);
        // Slot 2 is not written when the count is -1, so without this clearing such a case would
        // find the slot of the case before.
        for (InventorySlot& s : gs.progress.weapons) s = InventorySlot{};
        gs.progress.weapons[0] = InventorySlot{1, 0x01, 0, 0, 50, 50};                         // the gun
        // Holds 9 rounds of the same sub-weapon but is marked unused. A search that skipped the
        // in-use mark would find these rounds and report an empty sub-weapon as not done.
        gs.progress.weapons[1] = InventorySlot{0, static_cast<u8>(0x10 | c.sub), 0, 0, 9, 9};  // unused slot
        if (c.count >= 0) gs.progress.weapons[2] = InventorySlot{1, static_cast<u8>(0x10 | c.sub), 0, 0, c.count, 9};
        // With bit 0 set, an empty slot does not make the sub-weapon done: the case {6, 0, true}
        // expects 0 where {6, 0, false} expects 1.
        gs.progress.bonus_bits = c.unlimited ? 1 : 0;
        EXPECT_EQ(Player_SubDone(), c.done) << c.sub << " " << c.count;
    }
    // Ammo_Have: n when the slot holds n, else 0.
    Gs().progress.bonus_bits = 0;
    Gs().progress.weapon_word = 0x0300;
    Gs().progress.weapons[2] = InventorySlot{1, 0x13, 0, 0, 2, 9};
    // The answer is all or nothing: with 2 rounds held, asking for 3 gives 0 and not the 2 that
    // are there.
    EXPECT_EQ(Ammo_Have(2), 2);
    EXPECT_EQ(Ammo_Have(3), 0);
}

// The result is the change to add, not the new angle, and it is cut to the distance left: from 100
// to 120 with a step of 50 gives 20. From 4000 to 10 it goes down by 64, although going up through
// 4096 would be shorter. The target 0xFFFF counts as 65535, not -1, so the step is +384.
TEST_F(PlayerCore, AngleStepMovesWithoutWrapping) {
    struct Case {
        i32 current, step, target, result;
    } cases[] = {{100, 50, 100, 0},   {100, 50, 120, 20},  {100, 50, 300, 50},   {100, 50, 0, -50},
                 {4000, 64, 10, -64}, {-10, 64, 4090, 64}, {0, 384, 0xFFFF, 384}};
    for (const Case& c : cases)
        EXPECT_EQ(Angle_Step(c.current, c.step, c.target), c.result) << c.current << " " << c.target;
}

TEST_F(PlayerCore, FloorLevelIsTheNearestFloorAtOrBelow) {
    // Height is negative y, so -900 is above the ground and still finds level 0. At z 2000 both
    // heights find level 2, which shows that the level does not simply follow y.
    struct Case {
        i16 y, z;
        i16 level;
    } cases[] = {{0, -2000, 0}, {-900, -2000, 0}, {-2000, 2000, 2}, {-3500, 2000, 2}};
    for (const Case& c : cases) {
        P().x = 0;
        P().y = c.y;
        P().z = c.z;
        EXPECT_EQ(static_cast<i16>(Player_FloorLevel(player())), c.level) << c.y << " " << c.z;
        // The call also stores the level in the record, and the stored value must agree with the
        // returned one.
        EXPECT_EQ(P().floor_layer, c.level);
    }
}

// ---- Main states ----------------------------------------------------------------------

TEST_F(PlayerCore, InitPlacesThePlayerAtTheEntry) {
    // Character 1 takes its health from health1 and the other two from health0. Character 2
    // differs in its wall cylinders and its shadow.
    struct Case {
        u32 character;
        i16 health;
        GuestAddr walls;
        u8 shadow;
    } cases[] = {{0, 700, 0x7380C8, 0x88}, {1, 900, 0x7380C8, 0x88}, {2, 700, 0x7380D4, 0xA7}};
    for (const Case& c : cases) {
        SetCharacter(c.character);
        Gs().progress.bleeding = 40;
        Gs().entry_pos[0] = 100;
        Gs().entry_pos[1] = -2000;
        Gs().entry_pos[2] = 3000;
        Gs().entry_dir = 1024;
        Gs().progress.health0 = 700;
        Gs().progress.health1 = 900;
        // The parts are freed while the record still names them. The fill below wipes that
        // address, after which they could no longer be given back.
        if (P().parts) Obj_Free(player());
        g_fill(player(), 0, kObjectSize);
        // Called on a zeroed record and outside the handler, so the values checked below come from
        // the init and not from a later step of a frame.
        Player_Init(player());
        EXPECT_EQ(P().health, c.health) << c.character;
        EXPECT_EQ(P().max_health, 1200);
        EXPECT_EQ(P().x, 100);
        EXPECT_EQ(P().prev_y, -2000);
        EXPECT_EQ(P().yaw, 1024);
        EXPECT_EQ(P().floor_layer, 2);
        EXPECT_EQ(P().bleeding, 40);
        EXPECT_EQ(P().cylinders_a, c.walls) << c.character;
        EXPECT_EQ(P().cylinders_b, 0x7380E0u);
        EXPECT_EQ(P().hit_spheres, 0x7380F0u);
        EXPECT_EQ(P().shadow, c.shadow) << c.character;
        EXPECT_EQ(P().part_count, kBodyParts);
        EXPECT_EQ(P().anim_set, kSetWeapon);
        EXPECT_EQ(W().breath, 128);
        // Main state 1 with the other bytes 0, so the next frame starts at the beginning of
        // standing.
        EXPECT_EQ(P().state_word, 1u);
        EXPECT_EQ(P().flags, 3u);
        EXPECT_EQ(P().look_slot, 255);
        EXPECT_EQ(P().yaw_limit, 640);
    }
}

TEST_F(PlayerCore, HeldStateRunsTheHoldersRoutineOrStandsAgain) {
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    // No holder's routine: back to standing at once.
    P().state_word = 0x0205;
    // These flag bits and the hit marks belong to being held. They are set by hand so that the
    // checks can see the release clear them.
    P().flags |= 0x930;
    P().hit_marks = 3;
    Gs().hold_routine = 0;
    Run(1);
    EXPECT_EQ(P().state_word & 0xFFFF, 0x0001u);
    EXPECT_EQ(P().flags & 0x930, 0u);
    EXPECT_EQ(P().hit_marks, 0);
    // An id without a routine does the same.
    P().state_word = 0x0205;
    // This id is not 0, so it passes a plain test for zero and is rejected only because no routine
    // is registered under it.
    Gs().hold_routine = 0x4DD904;
    Run(1);
    EXPECT_EQ(P().state_word & 0xFF, 1u);
    // A holder's routine runs every frame while held.
    P().state_word = 0x0205;
    Gs().hold_routine = kTestHold;
    Run(3);
    EXPECT_EQ(g_held_calls, 3);
    // The holder decides when the hold ends: while its routine is found, the state word stays
    // exactly as it was.
    EXPECT_EQ(P().state_word, 0x0205u);
    // The generic step as the holder's routine steps the animation every frame.
    Gs().hold_routine = rid::Generic_Step;
    Anim_Start(player(), 5, 0, 0, 0);
    // Read after the animation is started, so the difference below counts the frames stepped and
    // not the start itself.
    const u16 frame = P().anim_frame;
    Run(3);
    EXPECT_EQ(P().anim_frame, frame + 3);
}

TEST_F(PlayerCore, ScriptedStateStepsOrStops) {
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    // In the scripted state the second byte picks from the two-entry table at 0x737A5C: 0x0004
    // runs Generic_Step and 0x0104 runs Obj_Stop.
    P().state_word = 0x0004;
    Anim_Start(player(), 5, 0, 0, 0);
    const u16 frame = P().anim_frame;
    Run(2);
    EXPECT_EQ(P().anim_frame, frame + 2);
    P().state_word = 0x0104;
    // Given a speed so that the stop has something to clear. The stop lasts one frame and goes
    // back to 0x0004, where the animation steps again.
    P().move[0] = 5;
    P().move[2] = 7;
    Run(1);
    EXPECT_EQ(P().state_word, 0x0004u);
    EXPECT_EQ(P().move[2], 0);
}

// ---- Set-up -------------------------------------------------------------------------

TEST_F(PlayerCore, SetupByCharacter) {
    // With game type 0, characters 0, 1, 2, 5 and 6 keep the weapon they had, while type 1 gives
    // all of these but character 2 a fixed one. Characters 3 and 4 change kind and weapon even in
    // type 0. For 7 to 12 the kind is the character plus 14 and the weapon the character plus 7,
    // so 9 gives 23 and 16.
    struct Case {
        u32 character;
        u32 game_type;
        u16 weapon_before;
        u8 kind;
        u16 weapon_after;
    } cases[] = {
        {0, 0, 0x0302, 0, 0x0302},  {1, 0, 0x0302, 0, 0x0302},  {2, 0, 0x0302, 0, 0x0302},  {5, 0, 0x0302, 0, 0x0302},
        {6, 0, 0x0302, 0, 0x0302},  {3, 0, 0x0302, 43, 0x000C}, {4, 0, 0x0302, 20, 0x000D}, {0, 1, 0x0302, 0, 0x0006},
        {1, 1, 0x0302, 0, 0x0101},  {2, 1, 0x0302, 0, 0x0302},  {5, 1, 0x0302, 0, 0x0604},  {6, 1, 0x0302, 0, 0x0005},
        {3, 1, 0x0302, 43, 0x000C}, {7, 1, 0x0302, 21, 14},     {8, 1, 0, 22, 15},          {9, 1, 0, 23, 16},
        {10, 1, 0, 24, 17},         {11, 1, 0, 25, 18},         {12, 1, 0, 26, 19},         {12, 0, 0, 26, 19},
    };
    g_set_u32(kObjectTypeWord, 0);  // no kind tables: every kind routine is id 0, skipped
    for (const Case& c : cases) {
        SetCharacter(c.character, c.weapon_before, c.game_type);
        // The weapon-model file is resident: nothing is requested.
        const u16 expect_word = c.weapon_after;
        // The low byte alone is the main weapon. Weapon 0x0C reads entry 0 of the file table, 529,
        // and weapon 19 reads entry 7, 525.
        if ((expect_word & 0xFF) >= 12) Gs().loaded_weapon_file = g_i16(0x7034F0 + 2 * ((expect_word & 0xFF) - 12));
        const u32 loads = g_u32(kLoadCounter);
        // Reset for each case, since a kind left by the case before would hide a set-up that
        // failed to write 0.
        ObjAt(player()).kind = 0;
        Player_Setup(player());
        EXPECT_EQ(ObjAt(player()).kind, c.kind) << c.character << "/" << c.game_type;
        EXPECT_EQ(Gs().progress.weapon_word, c.weapon_after) << c.character << "/" << c.game_type;
        EXPECT_EQ(g_u32(kLoadCounter), loads) << "nothing loaded";
    }
}

TEST_F(PlayerCore, SetupAsItsOwnKindRunsTheInitOnceAndReturns) {
    Area9_SetTables();
    // Kind 15 leads back to Player_Setup itself, so the set-up must not keep running the kind's
    // routine for it, or it would call itself without end.
    ASSERT_EQ(Kind_Routine(KindTable::Objects, 15), rid::Player_Setup);
    SetCharacter(0);
    P().kind = 15;
    P().state_word = 0;
    Gs().progress.health0 = 1000;
    Player_Setup(player());
    EXPECT_EQ(P().kind, 0);
    EXPECT_EQ(P().state_word, 1u);
    EXPECT_EQ(P().health, 1000);
}

// ---- Weapon set-up -----------------------------------------------------------------

TEST_F(PlayerCore, WeaponSetupsByWeapon) {
    for (u32 w = 0; w < 20; ++w) {
        const bool heavy = w == 11;
        // Agrees with the set-up table at 0x737FA0, where entries 1 to 12 name a real set-up and 0
        // and 13 to 19 name Weapon_SetNone.
        const bool gated = (w >= 1 && w <= 12);
        SetCharacter(0, static_cast<u16>(w));
        P().anim_set = 0;
        W().fire_gate = 0;
        // Fills the 16 bytes around the arm words with a value that is not 0, so that a word that
        // was cleared can be told from one that was left alone.
        g_fill(player() + 0x1C0 + 0x58, 0x77, 16);
        Player_LoadWeapons(player());
        EXPECT_EQ(P().anim_set, heavy ? kSetHeavy : kSetWeapon) << w;
        EXPECT_EQ(W().fire_gate, gated ? 1 : 0) << w;
        const bool twin = w == 6;
        EXPECT_EQ(W().arm4_pitch == 0 && W().arm4_yaw == 0 && W().arm4_rest == 0, twin) << w;
        EXPECT_EQ(W().arm1_pitch == 0 && W().arm1_yaw == 0 && W().arm1_rest == 0, twin) << w;
        // This half lies between the arm words, so it must survive even weapon 6, whose set-up
        // clears the words around it.
        EXPECT_EQ(g_u16(player() + 0x1C0 + 0x5E), 0x7777) << "outside the arm words";
    }
}

TEST_F(PlayerCore, LightResetChangesOnlyItsRecordAndTheFlameArea) {
    const GuestAddr pool = Gs().stage_effects;
    const u32 count = StageEffCount();
    ASSERT_GE(count, 2u);
    // The checked range reaches 64 bytes past the flame area at both ends, so a clear that starts
    // early or runs long is caught.
    const GuestAddr lo = kFlameParticles - 64, hi = kFlameParticles + kFlameParticlesSize + 64;
    for (GuestAddr a = lo; a < hi; ++a) g_set_u8(a, static_cast<u8>(a * 7 + 1));
    for (u32 i = 0; i < sizeof(StageEffRecord) * count; ++i) g_set_u8(pool + i, static_cast<u8>(i * 3 + 2));
    SetCharacter(0, 5);
    Player_LoadWeapons(player());
    EXPECT_EQ(W().fire_gate, 1);
    for (GuestAddr a = lo; a < hi; ++a) {
        const bool flame = a >= kFlameParticles && a < kFlameParticles + kFlameParticlesSize;
        ASSERT_EQ(g_u8(a), flame ? 0 : static_cast<u8>(a * 7 + 1)) << std::hex << a;
    }
    for (u32 i = 0; i < sizeof(StageEffRecord) * count; ++i) {
        // The first record is rewritten whole: byte 0 becomes 1, byte 1 becomes 5 and the rest 0.
        // From the second record on the fill pattern must remain, which is why the pool needs at
        // least two records.
        const u8 expect = i == 0 ? 1 : i == 1 ? 5 : i < sizeof(StageEffRecord) ? 0 : static_cast<u8>(i * 3 + 2);
        ASSERT_EQ(g_u8(pool + i), expect) << i;
    }
    // A record past the pool is left alone.
    g_set_u8(kFlameParticles, 9);
    // Valid indexes end at count - 1, so count is the first one past the pool. The flame area is
    // still cleared, although no record is written.
    Light_Reset(count);
    EXPECT_EQ(g_u8(kFlameParticles), 0);
    EXPECT_EQ(g_u8(pool + sizeof(StageEffRecord) * count), 0);  // not written: still what the pool left
}

TEST_F(PlayerCore, SubWeaponEightGetsItsPutBackForASetup) {
    SetCharacter(0, 0x0800);
    // The table's id without a routine is never called: the put-back builds
    // the hand model in its place.
    g_fill(Gs().obj_effects, 0, sizeof(ObjEffRecord));
    // Captured so that the test can look for the id 4B4170, which has no routine, in whatever the
    // set-up prints.
    testing::internal::CaptureStderr();
    Player_LoadWeapons(player());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("4B4170"), std::string::npos) << err;
    const ObjEffRecord& r = ObjEffAt(Gs().obj_effects);
    EXPECT_EQ(r.flags, 3u);
    EXPECT_EQ(r.mesh, 0x67C50Cu);
    EXPECT_EQ(r.trail_colour, 1);
}

// Player_Setup loads the extra-mode characters' weapon model when it is not
// resident, waiting on the loader.
class PlayerSetupLoads : public loadtest::LoadTest {};

// The file follows from the weapon the character is given: character 3 gets weapon 12 and file
// 529, character 9 gets weapon 16 and file 528. Character 0 gets a weapon below 12, which needs no
// model file.
TEST_F(PlayerSetupLoads, TheWeaponModelFileIsRequestedOnlyWhenNotResident) {
    struct Case {
        u32 character;
        i16 resident;
        std::vector<u32> files;
    } cases[] = {{3, 0, {529}}, {3, 529, {}}, {9, 0, {528}}, {0, 0, {}}};
    for (const Case& c : cases) {
        // Both files are present in every case, so the list of loads shows what the set-up asked
        // for and not what could be found.
        folder.Add(529, ChunkFile({}));
        folder.Add(528, ChunkFile({}));
        // This fixture builds no room, so a zeroed record at a fixed guest address serves as the
        // player.
        const GuestAddr obj = 0x600000;
        g_fill(obj, 0, kObjectSize);
        Gs().progress.character = static_cast<u8>(c.character);
        Gs().game_type = 1;
        Gs().loaded_weapon_file = c.resident;
        // No kind tables are installed: the kind routine is id 0, skipped.
        const std::vector<loadtest::Load> loads = RunTask([&] { Player_Setup(obj); });
        EXPECT_EQ(Files(loads), c.files) << c.character;
        if (!c.files.empty()) {
            // The set-up must record the loaded file as resident, since the second case shows that
            // this word is what prevents another request.
            EXPECT_EQ(Gs().loaded_weapon_file, static_cast<i16>(c.files[0]));
        }
    }
}

}  // namespace

namespace {

using namespace player_test;

class PlayerNormal : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
};

// The target search is not written yet: the tests place the target it would find.
TEST_F(PlayerNormal, HeadLooksAtANearTargetOnlyInTheMovementStates) {
    // The limit is inclusive: 4000 is looked at and 4001 is not. Backing counts as a movement
    // state, while the weapon state and the busy flag each prevent the look even at 100.
    struct Case {
        const char* what;
        u32 state_word;
        i16 distance;  // straight ahead; the search finds it
        bool busy;
        bool looks;
    } cases[] = {
        {"standing, target at 4000", 0x00010001, 4000, false, true},
        {"standing, target just beyond", 0x00010001, 4001, false, false},
        {"backing", 0x00010401, 100, false, true},
        {"weapon state", 0x00010501, 100, false, false},
        {"busy", 0x00010001, 100, true, false},
    };
    for (const Case& c : cases) {
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        // The target goes in object slot 3 with 2 as the last argument, and these are the
        // look_slot and look_part expected below.
        const GuestAddr t = MakeTarget(3, 0, 0, static_cast<i16>(-2000 + c.distance), 2);
        P().state_word = c.state_word;
        W().target = t;
        // The distance is kept squared, so the two cases at the limit are 16000000 and 16008001.
        W().target_dist2 = static_cast<u32>(c.distance * c.distance);
        // Written in both directions for each case, so a flag left from an earlier one cannot
        // decide the result.
        Flag_Set(kFlagBusy, c.busy ? 1 : 0);
        // The backing case holds 0x4000 so that the player goes on backing through the frame; the
        // other cases press nothing.
        Run(1, Pad{c.state_word == 0x00010401 ? static_cast<u16>(0x4000) : static_cast<u16>(0), 0});
        EXPECT_EQ(P().head_mode, c.looks ? 2 : 1) << c.what;
        // 255 means no slot, the same value Player_Init leaves.
        EXPECT_EQ(P().look_slot, c.looks ? 3 : 255) << c.what;
        if (c.looks) {
            EXPECT_EQ(P().look_part, 2) << c.what;
        }
    }
}

TEST_F(PlayerNormal, AimPitchMovesToItsWantedValueBy384AFrame) {
    SetCharacter(0, 0x0001);
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    // No target: toward level.
    P().state_word = 0x00010601;
    W().target = 0;
    W().aim_pitch = 0;
    std::vector<i32> pitches;
    for (int i = 0; i < 7; ++i) {
        Run(1);
        pitches.push_back(W().aim_pitch);
    }
    // Level is 2048. Five steps of 384 reach 1920, and the sixth is cut to 128 so that it does not
    // pass the wanted value.
    EXPECT_EQ(pitches, (std::vector<i32>{384, 768, 1152, 1536, 1920, 2048, 2048}));
    EXPECT_EQ(PlayerWorkOf(player()).breath, 32);  // aiming
    // A target far above: all the way up (4096); far below: down (0).
    for (const auto& [y, wanted] : {std::pair<i16, i32>{-9000, 4096}, std::pair<i16, i32>{9000, 0}}) {
        const GuestAddr t = MakeTarget(2, 0, y, 2000, 255);
        W().aim_pitch = 2048;
        // From 2048 to either end is 2048, which takes five full steps and a short sixth. The two
        // frames left over show that the pitch then stays within 0 to 4096.
        for (int i = 0; i < 8; ++i) {
            W().target = t;
            Run(1);
        }
        EXPECT_EQ(W().aim_pitch, wanted) << y;
    }
}

TEST_F(PlayerNormal, TwinArmWordsAreClearedOutsideTheWeaponStates) {
    SetCharacter(0, 0x0006);
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    // Set after the entry frame, so the weapon set-up cannot be what clears them. The standing
    // frame that follows must do it.
    W().arm1_pitch = W().arm1_yaw = W().arm4_pitch = W().arm4_yaw = 55;
    Run(1);
    EXPECT_EQ(W().arm1_pitch, 0);
    EXPECT_EQ(W().arm1_yaw, 0);
    EXPECT_EQ(W().arm4_pitch, 0);
    EXPECT_EQ(W().arm4_yaw, 0);
    // Other weapons leave them.
    SetCharacter(0, 0x0001);
    W().arm1_pitch = 55;
    Run(1);
    EXPECT_EQ(W().arm1_pitch, 55);
}

TEST_F(PlayerNormal, HitStateClearsTheJumpFlagOfTheUnderwaterCharacter) {
    for (const u32 character : {2u, 0u}) {
        SetCharacter(character);
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        // Raised after the entry frame, so the hit state's own frame is the one that clears it or
        // leaves it.
        Flag_Set(kFlagAirborne, 1);
        P().state_word = 0x0002;
        Run(1);
        EXPECT_EQ(Flag_Check(kFlagAirborne), character == 2 ? 0u : 1u) << character;
    }
}

}  // namespace
