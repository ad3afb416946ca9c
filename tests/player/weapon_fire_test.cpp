// The weapons' fire routines in the player room: the flash pulses in the
// light slots and the ammunition bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/weapon_fire.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/lights.h"

namespace {

using namespace player_test;

// Calls the weapons' fire routines on a player in a test room and reads back what one shot leaves
// behind: light slots, spawned effects, projectile records, rounds, shot counts, sounds and the
// player's state. The fixtures build on one another: this one enters the player, the next arms a
// weapon and reads the effect pool, and later ones add homing targets, pad input and sound
// channels. The usual order is to arm, turn part 3 ahead, set the fire state, then call the
// routine. They share the guest's game state, so pools and counters are reset before a check that
// depends on them. One test goes through the player's handler instead of a direct call, so that
// the pad alone leads from aim to fire.
class WeaponFire : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    // The object's own slots lie inside its record, so a slot's address is the record's address
    // plus the field offset plus the index times the slot size.
    GuestAddr ObjSlot(u32 k) { return player() + offsetof(ObjectRecord, lights) + k * sizeof(LightSlot); }
    GuestAddr GsSlot(u32 k) { return VSN_GS_ADDR(lights) + k * sizeof(LightSlot); }
    // Reads the second byte of level_b. A level of 170 given to Flash_StartFor is read back here
    // as 170.
    static u8 Level(GuestAddr slot) { return g_u8(slot + offsetof(LightSlot, level_b) + 1); }

    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCharacter(0, 1);
        EnterPlayer(0, 0, -2000, 0);
    }
};

// ---- Flash pulses ----

TEST_F(WeaponFire, FlashAllocTakesTheTenRoomSlotsInOrderThenGivesZero) {
    for (u32 k = 0; k < 10; ++k) {
        GuestAddr s = GsSlot(k);
        // Junk goes into the whole slot except the in-use bit, so the slot counts as free but is
        // dirty. Zeros found after the allocation can then only come from Flash_Alloc.
        g_fill(s, 0xAA, sizeof(LightSlot));
        g_set_u8(s + offsetof(LightSlot, flags), 0xAA & ~kLightInUse);
    }
    Gs().lights[3].flags = kLightInUse;  // taken already: skipped
    const u32 order[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (u32 k : order) {
        ASSERT_EQ(Flash_Alloc(), GsSlot(k));
        const LightSlot& l = Gs().lights[k];
        EXPECT_EQ(l.flags, kLightInUse);
        EXPECT_EQ(l.script, 0u);
        EXPECT_EQ(l.segments_b, 0) << "all 24 bytes cleared";
    }
    // Nine slots were handed out and slot 3 was taken beforehand, so all ten are in use and the
    // result is 0.
    EXPECT_EQ(Flash_Alloc(), 0u);
}

TEST_F(WeaponFire, FlashAllocObjTakesTheObjectsTwoSlots) {
    EXPECT_EQ(Flash_AllocObj(player()), ObjSlot(0));
    EXPECT_EQ(Flash_AllocObj(player()), ObjSlot(1));
    EXPECT_EQ(Flash_AllocObj(player()), 0u);
    // Clearing the flags is all it takes to free a slot. Slot 0 comes back although slot 1 is
    // still in use, so the search begins at the first slot again.
    P().lights[0].flags = 0;
    EXPECT_EQ(Flash_AllocObj(player()), ObjSlot(0)) << "a freed slot is taken again";
}

TEST_F(WeaponFire, FlashesOffGiveNoSlot) {
    Flag_Set(kFlagFlashesOff, 1);
    EXPECT_EQ(Flash_Alloc(), 0u);
    EXPECT_EQ(Flash_AllocObj(player()), 0u);
    EXPECT_EQ(Flash_Start(player(), 5), 0u);
    EXPECT_EQ(Flash_StartFor(0, 5, 70), 0u);
    // The refused calls must leave the slots unmarked as well as return 0. A slot marked here
    // would stay in use after the flag is cleared.
    EXPECT_EQ(P().lights[0].flags, 0);
    EXPECT_EQ(Gs().lights[0].flags, 0);
    Flag_Set(kFlagFlashesOff, 0);
    // With the flag cleared the first room slot is handed out, which shows that none of the
    // refused calls used one up.
    EXPECT_EQ(Flash_Alloc(), GsSlot(0));
}

TEST_F(WeaponFire, FlashStartAndStartForFillTheirSlots) {
    // Flash_Start takes only a length, and its slot gets flags 0x03 and level 1. Flash_StartFor
    // also takes a level and gets flags 0x07. In both, the length goes to countdown_a unchanged.
    const GuestAddr a = Flash_Start(player(), 8);
    ASSERT_EQ(a, ObjSlot(0));
    EXPECT_EQ(P().lights[0].flags, 0x03);
    EXPECT_EQ(P().lights[0].countdown_a, 8);
    EXPECT_EQ(Level(a), 1);
    const GuestAddr b = Flash_StartFor(player(), 5, 170);
    ASSERT_EQ(b, ObjSlot(1));
    EXPECT_EQ(P().lights[1].flags, 0x07);
    EXPECT_EQ(P().lights[1].countdown_a, 5);
    EXPECT_EQ(Level(b), 170);
    EXPECT_EQ(Flash_Start(player(), 3), 0u) << "both of the player's slots are in use";
    // Object 0: the room's slots.
    EXPECT_EQ(Flash_StartFor(0, 2, 50), GsSlot(0));
    EXPECT_EQ(Gs().lights[0].flags, 0x07);
}

TEST_F(WeaponFire, AFlashOfEightFramesHoldsItsSlotForNineRuns) {
    const GuestAddr a = Flash_Start(player(), 8);
    ASSERT_NE(a, 0u);
    int runs = 0;
    // The count of runs includes the one that clears the in-use bit, so a length of 8 gives 9. The
    // limit of 30 stops the loop if the slot is never freed.
    while ((g_u8(a + offsetof(LightSlot, flags)) & kLightInUse) && runs < 30) {
        Light_Run1(a);
        ++runs;
    }
    EXPECT_EQ(runs, 9);
    EXPECT_EQ(Flash_AllocObj(player()), a) << "the freed slot is free again";
}

// ---- Ammunition ----

TEST_F(WeaponFire, AmmoUseSpendsCountsAndShowsThePanel) {
    // Slot 1 starts with 10 rounds and 3 uses. The bool slot says whether that entry is marked as
    // occupied, and the last two fields are the count and uses expected afterwards.
    struct Case {
        u16 weapon;
        u32 n;
        bool unlimited;
        bool slot;
        i16 count_after;
        i32 uses_after;
    };
    // With unlimited rounds the count stays at 10 but uses still goes to 4. Without an occupied
    // slot neither changes. For n = 0x10002 only the low 16 bits count: 2 rounds go, so 10 becomes
    // 8 and uses goes from 3 to 5.
    const Case cases[] = {
        {1, 1, false, true, 9, 4},   {2, 1, false, true, 9, 4},       {3, 1, false, true, 9, 4},
        {4, 1, false, true, 9, 4},   {5, 1, false, true, 9, 4},       {6, 1, false, true, 9, 4},
        {7, 1, false, true, 9, 4},   {8, 1, false, true, 9, 4},       {9, 1, false, true, 9, 4},
        {10, 0, false, true, 10, 3}, {11, 1, false, true, 9, 4},      {1, 1, true, true, 10, 4},
        {1, 1, false, false, 10, 3}, {1, 0x10002, false, true, 8, 5},
    };
    for (const Case& c : cases) {
        GameState& gs = Gs();
        gs.progress.weapon_word = c.weapon;
        gs.progress.bonus_bits = c.unlimited ? 1 : 0;
        // The first slot holds a different item with 5 rounds. Ammo_Use has to find the weapon by
        // its item number, and a version that took the first occupied slot would change this
        // count.
        gs.progress.weapons[0] = InventorySlot{1, 0x13, 0, 0, 5, 9};  // another item
        gs.progress.weapons[1] =
            InventorySlot{static_cast<u8>(c.slot ? 1 : 0), static_cast<u8>(c.weapon), 0, 3, 10, 99};
        // The shot counter and both panel timers start from values that differ from the expected
        // ones, so a call that leaves them alone fails. The expected 8, 100 and 0 hold even for
        // the rows where no round is spent.
        gs.shots_fired = 7;
        gs.weapon_panel_frames = 0;
        gs.sub_panel_frames = 40;
        Ammo_Use(c.n);
        EXPECT_EQ(gs.progress.weapons[1].count, c.count_after) << c.weapon << " " << c.n;
        EXPECT_EQ(gs.progress.weapons[1].uses, c.uses_after) << c.weapon << " " << c.n;
        EXPECT_EQ(gs.progress.weapons[0].count, 5);
        EXPECT_EQ(gs.shots_fired, 8) << "every use counts one shot";
        EXPECT_EQ(gs.weapon_panel_frames, 100);
        EXPECT_EQ(gs.sub_panel_frames, 0);
    }
}

// ---- Single shots ----

class FireRoutines : public WeaponFire {
   protected:
    PlayerWork& W() { return PlayerWorkOf(player()); }
    void SetUp() override {
        WeaponFire::SetUp();
        for (u32 n : {42u, 43u, 44u, 53u}) SetAnimLength(n, 12);
    }
    // The player standing with the weapon, 10 rounds in slot 0, an empty
    // spawn script at each descriptor, the effect pool clear.
    void Arm(u16 weapon, i16 rounds = 10) {
        // The inventory slot is written after the entry frame, so the test starts with exactly the
        // given rounds. The pool is cleared last, which drops effects that entering the room or
        // the frame may have spawned.
        SetCharacter(0, weapon);
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        Gs().progress.weapons[0] = InventorySlot{1, static_cast<u8>(weapon), 0, 0, rounds, 99};
        for (GuestAddr d : kDescriptors) g_set_u32(d, 0xFFFFFFFF);
        ClearPool();
    }
    void ClearPool() {
        // The pool address can be 0, in which case there is nothing to clear. Spawned makes the
        // same check before it reads.
        const GuestAddr pool = Gs().effect_objects;
        if (pool != 0) g_fill(pool, 0, EffectCount() * kEffectObjectSize);
    }
    // The descriptors the pool's spawners were made from.
    std::vector<GuestAddr> Spawned() {
        // The result is in pool order, not sorted. Tests that expect several effects from one shot
        // sort both lists before they compare them.
        std::vector<GuestAddr> v;
        const GuestAddr pool = Gs().effect_objects;
        for (u32 k = 0; pool != 0 && k < EffectCount(); ++k) {
            const EffectObject& e = g_ref<EffectObject>(pool + k * kEffectObjectSize);
            if (e.descriptor != 0) v.push_back(e.descriptor);
        }
        return v;
    }
    // Part 3 at the player's position, its y axis along +z: the shots go
    // straight ahead.
    void AimPartAhead() {
        // In this fixed-point format 4096 is one. Column 1 holds its 4096 in row 2, so the local y
        // axis (0, 1, 0) becomes (0, 0, 1) in the room. Tests then call the fire routine directly,
        // so that no posing of the body comes between this and the shot.
        PartRecord& p = g_ref<PartRecord>(Obj_Part(P().parts, 3));
        p.world = GeomMatrix{};
        p.world.m[0][0] = 4096;
        p.world.m[1][2] = 4096;
        p.world.m[2][1] = 4096;
        p.x = P().x;
        p.y = static_cast<i16>(P().y - 1000);
        p.z = P().z;
    }
    // Arm writes an end marker at each of these addresses, which makes the spawn scripts empty. A
    // descriptor that a test expects to see spawned has to be in this list.
    static constexpr GuestAddr kDescriptors[] = {0x67A7BC, 0x6792C0, 0x67A498, 0x677920, 0x67B358, 0x67B19C, 0x679F9C,
                                                 0x679FC8, 0x679A1C, 0x67A2C4, 0x67A2F0, 0x679DE4, 0x678B88, 0x678D48,
                                                 0x67A2C8, 0x67A394, 0x67A410, 0x67C290, 0x67C264};
};

TEST_F(FireRoutines, EachSingleShotHitsFlashesSpawnsAndGoesToRecovery) {
    struct Case {
        // The field flash is the length in the player's first light slot, from the plain flash.
        // The fields flash_for and level describe the second slot, from the flash with a given
        // level.
        u16 weapon;
        u32 routine;
        u8 kind;  // the dummy's hit kind, 0 none
        u8 flash, flash_for, level;
        std::vector<GuestAddr> effects;
        i16 rounds_after;
    };
    // Weapon 4 leaves no hit kind on the dummy, yet it spends a round and flashes like the others.
    // Weapon 10 keeps its 10 rounds, though the shot is still counted.
    const Case cases[] = {
        {1, rid::Handgun_Fire, 1, 8, 5, 70, {0x67A7BC}, 9},    {2, rid::Shotgun_Fire, 2, 3, 5, 50, {0x6792C0}, 9},
        {4, rid::Weapon4_Fire, 0, 10, 10, 120, {0x67B19C}, 9}, {9, rid::Weapon9_Fire, 9, 15, 15, 160, {0x67A498}, 9},
        {10, rid::Heavy10_Fire, 10, 5, 5, 60, {0x677920}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        Arm(c.weapon);
        // The dummy stands at z = 0 and the player at z = -2000 facing along +z, so the target is
        // straight ahead of part 3.
        const GuestAddr t = MakeTarget(3, 0, 0, 0);
        AimPartAhead();
        P().state_word = kWsFire;
        // Nonzero movement is planted so that the zeros checked below prove that the shot stops
        // the player.
        P().move[0] = P().move[2] = 77;
        const i32 shots = Gs().shots_fired;
        RoutineCall(c.routine, player());
        EXPECT_EQ(P().step, 1);
        EXPECT_EQ(P().move[0], 0);
        EXPECT_EQ(P().move[2], 0);
        EXPECT_EQ(ObjAt(t).hit_kind, c.kind);
        EXPECT_EQ(P().lights[0].flags, 0x03);
        EXPECT_EQ(P().lights[0].countdown_a, c.flash);
        EXPECT_EQ(P().lights[1].flags, 0x07);
        EXPECT_EQ(P().lights[1].countdown_a, c.flash_for);
        EXPECT_EQ(Level(ObjSlot(1)), c.level);
        EXPECT_EQ(Spawned(), c.effects);
        EXPECT_EQ(Gs().progress.weapons[0].count, c.rounds_after);
        EXPECT_EQ(Gs().shots_fired, shots + 1);
        // Recovery is a step within the fire state. The step goes to 1 while the low half of the
        // state word stays the same.
        EXPECT_EQ(P().state_word & 0xFFFF, kWsFire & 0xFFFF);
    }
}

TEST_F(FireRoutines, WeaponNinePushesBackOnlyInTheRecoveryFrameAtAnimationFrameThree) {
    Arm(9);
    AimPartAhead();
    P().state_word = kWsFire;
    RoutineCall(rid::Weapon9_Fire, player());
    ASSERT_EQ(P().step, 1);
    for (u16 f = 0; f < 7; ++f) {
        // The animation frame is set by hand, so each call sees exactly one frame number. The 55
        // planted in move[2] must become -125 at frame 3 and 0 at the other six, so the routine
        // writes the movement on each of these calls.
        P().anim_frame = f;
        P().move[2] = 55;
        RoutineCall(rid::Weapon9_Fire, player());
        EXPECT_EQ(P().move[2], f == 3 ? -125 : 0) << f;
    }
}

// The projectile records at yaw 0: part 3 ahead at the player's position.
TEST_F(FireRoutines, ProjectileRecordsOfTypesFiveAndSeven) {
    // The offsets dx, dy and dz are measured from part 3. For weapon 3, a part at z = -2000 puts
    // the projectile at -2375, since dz is -375.
    struct Case {
        u16 weapon;
        u32 routine;
        u8 type;
        GuestAddr model;
        i16 vy, dx, dy, dz;
        std::vector<GuestAddr> effects;
    };
    const Case cases[] = {
        {3, rid::Weapon3_Fire, 5, 0x67967C, 700, -34, -182, -375, {0x679F9C, 0x679FC8, 0x679A1C}},
        {11, rid::Heavy11_Fire, 7, 0x6789C4, 500, 0, 30, 0, {0x678B88, 0x678D48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        Arm(c.weapon);
        // With the records freed, the shot takes the first one, which is the record read back
        // below.
        Eff_FreeAll();
        AimPartAhead();
        const PartRecord& part = g_ref<PartRecord>(Obj_Part(P().parts, 3));
        P().state_word = kWsFire;
        RoutineCall(c.routine, player());
        EXPECT_EQ(P().step, 1);
        const ObjEffRecord& r = ObjEffAt(Gs().obj_effects);
        EXPECT_EQ(r.flags, 3u);
        EXPECT_EQ(r.kind, 3);
        EXPECT_EQ(r.state, c.type);
        EXPECT_EQ(r.owner, 0u) << "the projectile's state";
        EXPECT_EQ(r.mesh, c.model);
        // A full turn is 4096, so 1024 is a quarter turn, matching part 3 laid forward. The speed
        // is held in vel_y alone, with vel_x and vel_z at 0.
        EXPECT_EQ(r.pitch, 1024);
        EXPECT_EQ(r.yaw, 0);
        EXPECT_EQ(r.roll, 0);
        EXPECT_EQ(r.x, part.x + c.dx);
        EXPECT_EQ(r.y, part.y + c.dy);
        EXPECT_EQ(r.z, part.z + c.dz);
        // The previous position starts equal to the current one, so the projectile has no movement
        // behind it before its first update.
        EXPECT_EQ(r.prev_x, r.x);
        EXPECT_EQ(r.prev_y, r.y);
        EXPECT_EQ(r.prev_z, r.z);
        EXPECT_EQ(r.vel_x, 0);
        EXPECT_EQ(r.vel_y, c.vy);
        EXPECT_EQ(r.vel_z, 0);
        std::vector<GuestAddr> got = Spawned();
        std::sort(got.begin(), got.end());
        std::vector<GuestAddr> want = c.effects;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(Gs().progress.weapons[0].count, 9);
    }
}

TEST_F(FireRoutines, NoFreeRecordGivesHoldAndSpendsNothing) {
    for (const u32 routine : {rid::Weapon3_Fire, rid::Heavy11_Fire}) {
        Arm(routine == rid::Weapon3_Fire ? 3 : 11);
        const GuestAddr pool = Gs().obj_effects;
        // Only the first kObjEffAllocCount records are marked, as that is the range the allocator
        // hands out.
        for (u32 k = 0; k < kObjEffAllocCount; ++k) ObjEffAt(pool + k * kObjEffSize).flags = kObjEffInUse;
        P().state_word = kWsFire;
        const i32 shots = Gs().shots_fired;
        RoutineCall(routine, player());
        // The whole state word is compared here, not just its low half, so the step must be back
        // at its start too. Rounds, shot count and light slot are untouched, so a shot that gets
        // no record has no cost.
        EXPECT_EQ(P().state_word, kWsHold);
        EXPECT_EQ(Gs().progress.weapons[0].count, 10);
        EXPECT_EQ(Gs().shots_fired, shots);
        EXPECT_EQ(P().lights[0].flags, 0);
    }
}

// ---- Darts ----

class Darts : public FireRoutines {
   protected:
    // Spheres on parts 11, 12, ... of the target.
    void Spheres(GuestAddr t, u32 n) {
        // The list is built in guest memory because the object refers to it by guest address. The
        // last byte of an entry is 1 while another follows and 0 on the last: three spheres give
        // 1, 1, 0 on parts 11, 12 and 13.
        const GuestAddr list = Crt_malloc(static_cast<u32>(sizeof(HitSphere) * n));
        for (u32 i = 0; i < n; ++i)
            g_ref<HitSphere>(list + 12 * i) =
                HitSphere{{0, 0, 0}, 300, 800, static_cast<u8>(11 + i), static_cast<u8>(i + 1 < n ? 1 : 0)};
        ObjAt(t).hit_spheres = list;
    }
    GuestAddr Record(u32 i) { return Gs().obj_effects + i * kObjEffSize; }
    std::pair<i16, i16> Entry(u32 slot) {
        // A table entry is 4 bytes: the target's object number, then the part to home on. Slot 1
        // is therefore read at bytes 4 and 6. Both are read as signed, so 0xFFFF appears as -1,
        // meaning no target.
        return {static_cast<i16>(g_u16(kHomingTable + 4 * slot)), static_cast<i16>(g_u16(kHomingTable + 4 * slot + 2))};
    }
    // The table is filled with 0x55 first, so an entry the volley does not write reads 0x5555 and
    // cannot pass for a result. Freeing the records puts the three darts in records 0 to 2. A
    // failed ASSERT_EQ leaves only this helper, and the calling test goes on.
    void Fire() {
        Eff_FreeAll();
        g_fill(kHomingTable, 0x55, 48);
        AimPartAhead();
        P().state_word = kWsFire;
        RoutineCall(rid::Weapon8_Fire, player());
        ASSERT_EQ(P().step, 1);
    }
};

TEST_F(Darts, TwoTargetsTakeOneDartEachAndTheNearestTheThird) {
    for (const u32 nearest_spheres : {4u, 2u}) {
        SCOPED_TRACE(nearest_spheres);
        Arm(8);
        // From the player at z = -2000 the two dummies are 2000 and 4000 away, so object 3 is the
        // nearest.
        const GuestAddr near = MakeTarget(3, 0, 0, 0);
        const GuestAddr far = MakeTarget(4, 0, 0, 2000);
        Spheres(near, nearest_spheres);
        Spheres(far, 3);
        Fire();
        ASSERT_EQ(W().target, near);
        ASSERT_EQ(W().target_count, 2);
        // The third dart returns to the nearest target and aims at its third sphere, or at the
        // last one if there are fewer. Four spheres give 11 + min(2, 3) = part 13, and two give 11
        // + min(2, 1) = part 12.
        const std::pair<i16, i16> want[] = {{3, 11},
                                            {4, 11},
                                            {3, static_cast<i16>(11 + std::min(2u, nearest_spheres - 1))}};
        for (u32 i = 0; i < 3; ++i) {
            const ObjEffRecord& r = ObjEffAt(Record(i));
            EXPECT_EQ(Entry(i), want[i]) << "dart " << i;
            EXPECT_EQ(r.slot, 60);
            EXPECT_EQ(r.counter, 30);
            EXPECT_EQ(r.pitch, 1152);
            EXPECT_EQ(r.state, 6);
            EXPECT_EQ(r.mesh, 0x679AF0u);
            EXPECT_EQ(r.vel_y, 500);
        }
        EXPECT_EQ(Gs().progress.weapons[0].count, 9) << "one unit for the volley";
    }
}

TEST_F(Darts, WithoutATargetTheDartsClimbAtRandomAndAimAtNothing) {
    Arm(8);
    Fire();
    ASSERT_EQ(W().target, 0u);
    const PartRecord& part = g_ref<PartRecord>(Obj_Part(P().parts, 3));
    // Each dart has its own starting offset from part 3. The three share z + 336 and differ in x
    // and y.
    const i16 offsets[3][3] = {{46, -83, 336}, {103, -56, 336}, {111, 30, 336}};
    for (u32 i = 0; i < 3; ++i) {
        const ObjEffRecord& r = ObjEffAt(Record(i));
        EXPECT_EQ(Entry(i), (std::pair<i16, i16>{-1, 0})) << i;
        // Without a target the pitch is the quarter turn of 1024 plus a random 0 to 15, so the
        // test checks a range and not one value.
        EXPECT_GE(r.pitch, 1024);
        EXPECT_LE(r.pitch, 1039);
        EXPECT_EQ(r.x, part.x + offsets[i][0]);
        EXPECT_EQ(r.y, part.y + offsets[i][1]);
        EXPECT_EQ(r.z, part.z + offsets[i][2]);
        EXPECT_EQ(r.kind, 3);
    }
}

TEST_F(Darts, OnlyFreeRecordsGetDartsButTheVolleyCosts) {
    Arm(8);
    Eff_FreeAll();
    const GuestAddr pool = Gs().obj_effects;
    // One record is left free, the last in the allocator's range, so this volley can launch a
    // single dart.
    for (u32 k = 0; k < kObjEffAllocCount - 1; ++k) ObjEffAt(pool + k * kObjEffSize).flags = kObjEffInUse;
    AimPartAhead();
    P().state_word = kWsFire;
    RoutineCall(rid::Weapon8_Fire, player());
    EXPECT_EQ(ObjEffAt(Record(kObjEffAllocCount - 1)).state, 6);
    for (u32 k = 0; k < kObjEffAllocCount; ++k) ObjEffAt(pool + k * kObjEffSize).flags = kObjEffInUse;
    // Setting the step back to 0 makes the next call fire again instead of running recovery. Now
    // no record is free, yet this volley costs a unit too: 10 rounds become 9, then 8.
    P().step = 0;
    RoutineCall(rid::Weapon8_Fire, player());
    EXPECT_EQ(Gs().progress.weapons[0].count, 8);
}

// ---- The spray's barrel probe ----

TEST_F(FireRoutines, SprayHitPicksTheBlockedParticlesWithAWallInTheBarrel) {
    struct Case {
        i16 z;
        GuestAddr descriptor;
    };
    // The probe reaches 1000 ahead of the part. From z = -1500 it ends at -500, short of the wall
    // at 2500, and from 2000 it ends at 3000, beyond it. Only the second start picks the blocked
    // particles.
    for (const Case c : {Case{-1500, 0x67B19C}, Case{2000, 0x67B358}}) {
        Arm(4);
        // A wall across the room at z = 2500, met from either side.
        std::vector<CollGroupDesc> groups = RoomGroups();
        // The wall is laid twice with its end points swapped, since a single line is met from one
        // side only.
        for (const i16 x : {-1000, 1000}) {
            CollGroupDesc w = Polyline({{x, 2500}, {static_cast<i16>(-x), 2500}}, 0x0007);
            w.mask = kCollMaskNotFloor;
            groups.push_back(w);
        }
        SetCollisionGroups(groups);
        AimPartAhead();
        const GuestAddr part = Obj_Part(P().parts, 3);
        g_ref<PartRecord>(part).z = c.z;
        Spray_Hit(part);
        EXPECT_EQ(Spawned(), std::vector<GuestAddr>{c.descriptor}) << c.z;
        // The probe is a scratch effect object at a fixed address, so its end points and the
        // layers it met can still be read after the call.
        const EffectObject& e = g_ref<EffectObject>(kBarrelProbe);
        EXPECT_EQ(e.z, c.z + 1000);
        EXPECT_EQ(e.prev_z, c.z);
        EXPECT_EQ(e.wall_layer, 8);
        EXPECT_EQ(e.floor_layer, 1) << "the far point 1000 up";
    }
}

// ---- Continuous fire ----

class ContinuousFire : public FireRoutines {
   protected:
    static constexpr u16 kAim = 0x08, kFire = 0x20, kUp = 0x1000;
    // One call of the fire routine with these pad words; the shots it counted.
    i32 Frame(u32 routine, u16 held, u16 pressed = 0) {
        // The pad words are written straight to guest memory because no frame loop polls a pad
        // here. Only the fire routine runs, not the rest of the player's frame.
        g_set_u16(kPad1HeldOn, held);
        g_set_u16(kPad1PressedOn, pressed);
        const i32 before = Gs().shots_fired;
        RoutineCall(routine, player());
        return Gs().shots_fired - before;
    }
    void Begin(u16 weapon, i16 rounds) {
        Arm(weapon, rounds);
        AimPartAhead();
        P().state_word = kWsFire;
        // Both burst counters are cleared by hand, so a second Begin in the same test starts a new
        // burst and does not carry on the timing of the last one.
        W().hold_counter = 0;
        W().fire_gate = 0;
    }
};

TEST_F(ContinuousFire, TheFlameJetHitsEveryFourthFrameWhileFireIsHeld) {
    Begin(5, 20);
    StageEffAt(Gs().stage_effects).flame.on = 0;
    EXPECT_EQ(Frame(rid::MGun_Fire, kAim | kFire), 1);
    EXPECT_EQ(StageEffAt(Gs().stage_effects).flame.on, 1);
    std::vector<int> shots;
    for (int f = 1; f <= 12; ++f) {
        // The flame switch is turned off before each call, so a 1 afterwards must come from that
        // call.
        StageEffAt(Gs().stage_effects).flame.on = 0;
        if (Frame(rid::MGun_Fire, kAim | kFire) != 0) {
            shots.push_back(f);
            EXPECT_EQ(StageEffAt(Gs().stage_effects).flame.on, 1);
        }
        EXPECT_EQ(P().state_word & 0xFFFF, kWsFire & 0xFFFF) << f;
    }
    EXPECT_EQ(shots, (std::vector<int>{4, 8, 12}));
    // The first call fires, then calls 4, 8 and 12 fire: four shots, and 20 rounds become 16.
    EXPECT_EQ(Gs().progress.weapons[0].count, 16);
    // Out of rounds, a held button fires nothing and the burst goes on.
    Gs().progress.weapons[0].count = 0;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(Frame(rid::MGun_Fire, kAim | kFire, f == 0 ? kFire : 0), 0);
}

TEST_F(ContinuousFire, TheTwinGunsAlternateTheirMuzzlesAndEndOnTheLastRound) {
    Begin(6, 5);
    std::vector<GuestAddr> muzzles;
    auto take = [&] {
        // A shot may spawn other effects, so only the three muzzle descriptors are kept. The pool
        // is cleared after each look, otherwise the same spawner would be counted again on the
        // next frame.
        for (GuestAddr d : Spawned())
            if (d == 0x67A2C8 || d == 0x67A394 || d == 0x67A410) muzzles.push_back(d);
        ClearPool();
    };
    Frame(rid::Twin_Fire, kAim | kFire);
    take();
    int frames = 0;
    while (P().state_word != kWsHold && frames < 40) {
        Frame(rid::Twin_Fire, kAim | kFire);
        take();
        ++frames;
    }
    EXPECT_EQ(muzzles, (std::vector<GuestAddr>{0x67A2C8, 0x67A394, 0x67A410, 0x67A394, 0x67A2C8}));
    // The first shot comes before the loop and the other four at loop frames 3, 6, 9 and 12. The
    // fifth uses the last round and gives Hold in that same call, so the loop stops at 12.
    EXPECT_EQ(frames, 12) << "a double shot every third frame";
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(Gs().progress.weapons[0].count, 0);
}

// Up held with fire released: the twin guns' Walk is written over by the
// release's Hold in the same frame; the flame jet keeps Walk while its
// animation runs.
TEST_F(ContinuousFire, UpWithFireReleasedFollowsTheStepOrder) {
    Begin(6, 5);
    Frame(rid::Twin_Fire, kAim | kFire);
    Frame(rid::Twin_Fire, kAim | kUp);
    EXPECT_EQ(P().state_word, kWsHold);
    Begin(5, 5);
    Frame(rid::MGun_Fire, kAim | kFire);
    Frame(rid::MGun_Fire, kAim | kUp);
    EXPECT_EQ(P().state_word, kWsWalk);
}

// ---- Through the frame loop ----

// Weapon 7 with 5 rounds: aim, then aim and fire. A shot every third frame,
// each one unit and one count, and after the fifth the burst ends in Hold.
// (The room's body holds its rest pose, so its gun points down: the hit
// kind is shown by the direct call below.)
TEST_F(ContinuousFire, WeaponSevenThroughThePlayersHandler) {
    SetAnimLength(39, 3);
    SetAnimLength(41, 3);
    Arm(7, 5);
    for (int i = 0; i < 20 && P().state_word != kWsHold; ++i) Run(1, Pad{kAim, 0});
    ASSERT_EQ(P().state_word, kWsHold);
    std::vector<int> shot_frames;
    // The player is already in Hold when fire is first pressed, so the state is not tested at f =
    // 0. Without that exception the loop would end before it began.
    for (int f = 0; f < 40 && (f == 0 || P().state_word != kWsHold); ++f) {
        ClearPool();
        const i32 before = Gs().shots_fired;
        const i16 rounds = Gs().progress.weapons[0].count;
        // Fire counts as newly pressed on the first frame only and as held afterwards, as a real
        // button would report it.
        Run(1, Pad{static_cast<u16>(kAim | kFire), static_cast<u16>(f == 0 ? kFire : 0)});
        if (Gs().shots_fired != before) {
            shot_frames.push_back(f);
            EXPECT_EQ(Gs().shots_fired, before + 1);
            EXPECT_EQ(Gs().progress.weapons[0].count, rounds - 1);
            std::vector<GuestAddr> got = Spawned();
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, (std::vector<GuestAddr>{0x67C264, 0x67C290})) << f;
        }
    }
    ASSERT_EQ(shot_frames.size(), 5u);
    for (size_t i = 1; i < shot_frames.size(); ++i) EXPECT_EQ(shot_frames[i] - shot_frames[i - 1], 3) << i;
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(Gs().progress.weapons[0].count, 0);
}

TEST_F(ContinuousFire, WeaponSevensShotHitsWithKindSeven) {
    Begin(7, 5);
    // The gun part has been laid forward by Begin and the dummy is 2000 ahead, so this shot can
    // show the hit kind that the test above cannot.
    const GuestAddr t = MakeTarget(3, 0, 0, 0);
    EXPECT_EQ(Frame(rid::Weapon7_Fire, kAim | kFire, kFire), 1);
    EXPECT_EQ(ObjAt(t).hit_kind, 7);
    EXPECT_EQ(P().lights[0].countdown_a, 2);
    EXPECT_EQ(P().step, 1);
}

}  // namespace

namespace {

// The shot (effect 16) and the empty click (17) through a one-entry bank;
// each channel keeps the effect id that started it.
class FireSounds : public ContinuousFire {
   protected:
    // Both effect ids play the same tone from the one-entry bank. The tests tell shot from click
    // by the id kept in the channel, not by what is heard.
    void SetUp() override {
        ContinuousFire::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        sound_test::SetDescriptor(16, 0, 1, 0);
        sound_test::SetDescriptor(17, 0, 1, 0);
    }
    void TearDown() override {
        // The mixer is reset before the room is taken down, so no channel is left over for the
        // next test.
        Mix_Reset();
        ContinuousFire::TearDown();
    }
    static void Quiet() { g_fill(kEffectChannels, 0, 16 * kEffectChannelCount); }
    static std::vector<u32> Ids() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // One call of the routine from quiet channels; the effect ids it started.
    std::vector<u32> Sounded(u32 routine, u16 held, u16 pressed = 0) {
        // The channels are cleared first because a tone from an earlier call could still hold one,
        // and its id would be counted as started by this call.
        Quiet();
        Frame(routine, held, pressed);
        return Ids();
    }
};

TEST_F(FireSounds, NoFreeRecordClicksAndFiresNothing) {
    for (const u32 routine : {rid::Weapon3_Fire, rid::Heavy11_Fire}) {
        Arm(routine == rid::Weapon3_Fire ? 3 : 11);
        const GuestAddr pool = Gs().obj_effects;
        for (u32 k = 0; k < kObjEffAllocCount; ++k) ObjEffAt(pool + k * kObjEffSize).flags = kObjEffInUse;
        P().state_word = kWsFire;
        // Clearing comes after Arm, so sounds from entering the room are not counted and the click
        // must come from the routine.
        Quiet();
        RoutineCall(routine, player());
        EXPECT_EQ(Ids(), std::vector<u32>{17});
    }
}

// The flame jet sounds no shot of its own; without rounds a new press of
// fire clicks and a held one does not.
TEST_F(FireSounds, TheFlameJetClicksOnANewPressWithoutRounds) {
    Begin(5, 20);
    // This first call does fire, so the empty list shows that the jet's shot is silent here and
    // not that no shot was made.
    EXPECT_TRUE(Sounded(rid::MGun_Fire, kAim | kFire).empty());
    Gs().progress.weapons[0].count = 0;
    EXPECT_EQ(Sounded(rid::MGun_Fire, kAim | kFire, kFire), std::vector<u32>{17});
    EXPECT_TRUE(Sounded(rid::MGun_Fire, kAim | kFire).empty());
}

// The twin guns' last double shot sounds as the others and the burst ends
// without a click.
TEST_F(FireSounds, TheTwinGunsBurstEndsSilentlyOnTheLastRound) {
    Begin(6, 5);
    // The first call's sounds are kept as well, since it already fires one of the five shots.
    std::vector<std::vector<u32>> frames{Sounded(rid::Twin_Fire, kAim | kFire)};
    for (int f = 0; f < 40 && P().state_word != kWsHold; ++f) frames.push_back(Sounded(rid::Twin_Fire, kAim | kFire));
    ASSERT_EQ(P().state_word, kWsHold);
    int shots = 0;
    for (const std::vector<u32>& ids : frames) {
        EXPECT_TRUE(std::find(ids.begin(), ids.end(), 17u) == ids.end());
        // A frame counts as a shot only if effect 16 is the one sound it started. Frames between
        // shots have an empty list and add nothing.
        shots += ids == std::vector<u32>{16} ? 1 : 0;
    }
    EXPECT_EQ(shots, 5);
    EXPECT_EQ(frames.back(), std::vector<u32>{16}) << "the last shot's frame ends the burst";
}

}  // namespace
