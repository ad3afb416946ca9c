// Creature services: the end of a dead body in the story and in the extra
// modes, the enemy-set removal, the slot search above the reserve, the update
// groups, the two queries, the creature effects over a real effect pool and
// the light flashes' slot words.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/creature_services.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/weapon_fire.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

using namespace room_test;

// Runs each creature service against a small room of 12 objects and 40 effects held in guest
// memory. The fixture builds the room, a test writes the records it needs through Obj and Eff,
// calls a service by slot address and reads the same records back. Game state is shared with the
// services through Gs() and the flags, so a test that loops over rows has to restore what the
// previous row changed. The Prop_Attach test also plugs in a routine of its own, so that the run
// it causes can be counted.
constexpr u32 kObjects = 12;
// The first kFront effect slots are a reserve: a search from the front starts at slot 3, one from
// the back at slot 39. The pool counts as full when slots 3 to 39 are in use.
constexpr u32 kPool = 40, kFront = 3;

ObjectRecord& Obj(u32 n) { return ObjAt(ObjectSlot(n)); }
EffectObject& Eff(u32 n) { return EffAt(EffectSlot(n)); }

class CreatureServices : public RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.objects_minus1 = kObjects - 1,
                  .effects = kPool,
                  .effect_front = kFront,
                  .stages_minus1 = 7,
                  .stage_script = 3});
        // An empty chain is a precondition of the recycling test: with the pool full and nothing
        // linked, Prop_SpawnC has no oldest effect to take and gives 0.
        Gs().effect_chain_head = kChainEnd;
    }
};

// ---- Dead bodies ----

TEST_F(CreatureServices, StoryBodyWaitsForTheCameraCut) {
    Obj_Init(4);
    ObjectRecord& o = Obj(4);
    Gs().game_type = 0;
    for (int k = 0; k < 3; ++k) Obj_DeathFade(ObjectSlot(4));
    EXPECT_EQ(o.flags & kObjDisableRequest, 0u);
    EXPECT_EQ(o.r, 128);
    EXPECT_EQ(o.scale_y, 4096);
    Flag_Set(kFlagCameraCut, 1);
    Obj_DeathFade(ObjectSlot(4));
    EXPECT_NE(o.flags & kObjDisableRequest, 0u);
    EXPECT_EQ(o.r, 128);
    EXPECT_EQ(o.scale_y, 4096);
}

// From the neutral colour: 16 fading calls, the 17th ends the body.
TEST_F(CreatureServices, ExtraModeBodyDarkensAndSinksCallByCall) {
    Obj_Init(4);
    ObjectRecord& o = Obj(4);
    Gs().game_type = 1;
    Flag_Set(kFlagCameraCut, 1);  // the story's wait plays no part here
    // By call 16 the colour is 128 - 8 * 16 = 0 and the height 4096 - 256 * 16 = 0, while width
    // and depth have shrunk just to 3072. Reaching 0 does not end the body in that same call; the
    // next one finds it there and asks for the disable.
    for (i32 k = 1; k <= 16; ++k) {
        Obj_DeathFade(ObjectSlot(4));
        SCOPED_TRACE(k);
        EXPECT_EQ(o.r, 128 - 8 * k);
        EXPECT_EQ(o.g, 128 - 8 * k);
        EXPECT_EQ(o.b, 128 - 8 * k);
        EXPECT_EQ(o.scale_x, 4096 - 64 * k);
        EXPECT_EQ(o.scale_y, 4096 - 256 * k);
        EXPECT_EQ(o.scale_z, 4096 - 64 * k);
        EXPECT_EQ(o.flags & kObjDisableRequest, 0u);
    }
    Obj_DeathFade(ObjectSlot(4));
    EXPECT_NE(o.flags & kObjDisableRequest, 0u);
    EXPECT_EQ(o.scale_y, 0);
}

// A tint that is no multiple of 8 still reaches 0, so the body ends.
TEST_F(CreatureServices, TintedBodyStillEnds) {
    Obj_Init(4);
    ObjectRecord& o = Obj(4);
    o.r = 100;
    o.g = 3;
    o.b = 130;
    Gs().game_type = 2;
    // Red falls from 100 to 4 in 12 calls and is held at 0 on the 13th instead of passing below
    // it; green is at 0 from the first call on. The body is still there after 13 calls, so green
    // at 0 does not end it.
    for (i32 k = 1; k <= 13; ++k) Obj_DeathFade(ObjectSlot(4));
    EXPECT_EQ(o.r, 0);
    EXPECT_EQ(o.g, 0);
    EXPECT_EQ(o.b, 130 - 8 * 13);
    EXPECT_EQ(o.flags & kObjDisableRequest, 0u);
    // Call 14 ends the body though blue is still 26, and it darkens blue no further.
    Obj_DeathFade(ObjectSlot(4));
    EXPECT_NE(o.flags & kObjDisableRequest, 0u);
    EXPECT_EQ(o.b, 130 - 8 * 13);
}

// The enemy set's live count per zone (GameState +0xA98, 32 bytes).
constexpr GuestAddr kZoneCounts = 0x87E8B8;

TEST_F(CreatureServices, EnemyRemoveGivesTheSetPlaceBack) {
    struct Case {
        i16 spawn;
        u8 zone, live, zone_count;
        u8 live_after, zone_after;
    };
    // A spawn value of exactly 32 gives the place back; 31, 33 and 0 change neither count. Each
    // count has its own floor: with live 0 and zone 1 the zone still drops to 0, and the other way
    // round. Zones 0 and 31 are the two ends of the 32 bytes.
    const Case cases[] = {
        {32, 0, 3, 2, 2, 1}, {32, 31, 1, 1, 0, 0}, {32, 5, 0, 1, 0, 0},  // live count at 0 stays
        {32, 5, 2, 0, 1, 0},                                             // zone count at 0 stays
        {0, 5, 3, 2, 3, 2},  {31, 31, 3, 2, 3, 2}, {33, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Obj_Init(2);
        ObjectRecord& o = Obj(2);
        o.spawn_param = c.spawn;
        o.spawn_zone = c.zone;
        GameState& gs = Gs();
        // All zones get 7 first and the zone under test its own value after that, so a decrement
        // of a wrong byte shows as a 6.
        for (u32 z = 0; z < 32; ++z) g_set_u8(kZoneCounts + z, 7);
        gs.set_spawned = c.live;
        g_set_u8(kZoneCounts + c.zone, c.zone_count);
        Enemy_Remove(ObjectSlot(2));
        SCOPED_TRACE(testing::Message() << "spawn " << c.spawn << " zone " << int(c.zone));
        EXPECT_EQ(gs.set_spawned, c.live_after);
        for (u32 z = 0; z < 32; ++z) EXPECT_EQ(g_u8(kZoneCounts + z), z == c.zone ? c.zone_after : 7) << z;
        EXPECT_NE(o.flags & kObjDisableRequest, 0u);
        EXPECT_NE(o.flags & kObjActive, 0u);
    }
}

// ---- Slots and groups ----

TEST_F(CreatureServices, AllocEnemyTakesTheHighestFreeSlotAboveTheReserve) {
    Gs().first_enemy_slot = 4;
    for (u32 n = 0; n < kObjects; ++n) Obj(n).flags = kObjActive;
    Obj(9).flags = kObjVisible;  // bit 0 clear: free
    Obj(6).flags = 0;
    // Stale values the new owner must not inherit: the checks below want the kind cleared and the
    // colour and scale back at neutral.
    Obj(9).kind = 77;
    Obj(9).r = 3;
    EXPECT_EQ(Obj_AllocEnemy(), ObjectSlot(9));
    EXPECT_EQ(Obj(9).flags, kObjActive);
    EXPECT_EQ(Obj(9).kind, 0);
    EXPECT_EQ(Obj(9).slot, 9);
    EXPECT_EQ(Obj(9).r, 128);
    EXPECT_EQ(Obj(9).scale_x, 4096);
    EXPECT_EQ(Obj_AllocEnemy(), ObjectSlot(6));
    // Only slots at or below the reserve are free: none.
    Obj(4).flags = 0;
    // The reserve is inclusive, so a free slot 4 is passed over just as slot 2 is, and the failed
    // search leaves its record alone.
    Obj(2).flags = 0;
    EXPECT_EQ(Obj_AllocEnemy(), 0u);
    EXPECT_EQ(Obj(4).flags, 0u);
    // The reserve at the last slot leaves nothing to search.
    Obj(kObjects - 1).flags = 0;
    Gs().first_enemy_slot = kObjects - 1;
    EXPECT_EQ(Obj_AllocEnemy(), 0u);
    Gs().first_enemy_slot = kObjects - 2;
    EXPECT_EQ(Obj_AllocEnemy(), ObjectSlot(kObjects - 1));
    // A reserve past the count.
    Obj(kObjects - 1).flags = 0;
    Gs().first_enemy_slot = 200;
    EXPECT_EQ(Obj_AllocEnemy(), 0u);
}

TEST_F(CreatureServices, LayersAlternateFromThePlayersGroup) {
    struct Case {
        u8 player_group;
        std::vector<u32> active;  // slots from 1
        std::vector<u8> groups;   // their groups after, in the same order
    };
    // The first active object gets the opposite of bit 0 of the player's byte; from the second on
    // the groups run 0, 1, 0 in either case. So player 0 gives 1, 0, 1, 0 but player 1 gives 0, 0,
    // 1, 0, with the first two alike. The place among the active slots counts, not the slot
    // number: 2, 5, 6, 11 come out like 1, 2, 3, 4.
    const Case cases[] = {
        {0, {1, 2, 3, 4}, {1, 0, 1, 0}},
        {1, {1, 2, 3, 4}, {0, 0, 1, 0}},
        {0, {2, 5, 6, 11}, {1, 0, 1, 0}},
        {3, {3, 4, 9}, {0, 0, 1}},  // only bit 0 of the player's byte counts
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        for (u32 n = 1; n < kObjects; ++n) {
            // A row starts with all slots but the player's inactive and holding 9, a value the
            // assignment does not give out, so a touched inactive record shows.
            Obj(n).flags = kObjVisible;
            Obj(n).update_group = 9;  // inactive records keep their byte
        }
        Obj(0).update_group = c.player_group;
        for (u32 n : c.active) Obj(n).flags = kObjActive;
        Layers_Assign();
        std::vector<u8> got;
        for (u32 n : c.active) got.push_back(Obj(n).update_group);
        EXPECT_EQ(got, c.groups) << "player group " << int(c.player_group);
        for (u32 n = 1; n < kObjects; ++n)
            if ((Obj(n).flags & kObjActive) == 0) {
                EXPECT_EQ(Obj(n).update_group, 9) << n;
            }
        EXPECT_EQ(Obj(0).update_group, c.player_group);
    }
}

// ---- Queries ----

TEST_F(CreatureServices, FindStateLooksAtOtherActiveObjectsOfTheKind) {
    // Records are added and stay, each failing one condition of a match, so the answer must remain
    // 0 until a full match is in place. It takes an active object of the same kind, in state 1,
    // with the action asked for, in a slot other than 0 and other than the asking one.
    auto set = [](u32 n, u8 kind, u8 state, u8 action, bool active = true) {
        Obj(n).flags = active ? kObjActive : 0;
        Obj(n).kind = kind;
        Obj(n).state = state;
        Obj(n).action = action;
    };
    set(3, 5, 1, 7);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "the object itself";
    set(0, 5, 1, 7);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "slot 0 is not searched";
    set(6, 4, 1, 7);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "another kind";
    set(7, 5, 2, 7);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "top state 2";
    set(8, 5, 1, 7, false);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "inactive";
    set(9, 5, 1, 6);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 0u) << "another action";
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 6), 1u);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 0x106), 1u) << "the action as a byte";
    set(kObjects - 1, 5, 1, 7);
    EXPECT_EQ(Enemy_FindState(ObjectSlot(3), 7), 1u) << "the last slot";
}

TEST_F(CreatureServices, InSightWindowAcrossYawZero) {
    constexpr GuestAddr kPoint = 0x620000;
    ObjectRecord& o = Obj(2);
    o.x = 100;
    o.z = 200;
    // The point straight ahead along +z: angle 0.
    g_set_u16(kPoint, 100);
    g_set_u16(kPoint + 2, 0);
    g_set_u16(kPoint + 4, 1200);
    // The offset is 0 in x and 1200 - 200 = 1000 in z, so this is the exact squared distance.
    // Below, a limit equal to it still counts as in sight and one less does not.
    const u32 d2 = 1000 * 1000;
    struct Case {
        i16 yaw;
        u32 half;
        u32 want;
    };
    // Yaw runs over 4096 steps and the window is inclusive: with half width 10, yaw 4086 is 10
    // short of a full turn and passes, 4085 is 11 short and fails. Compared without wrapping, 4086
    // would lie far outside. Half width 0 accepts an exact match.
    const Case cases[] = {
        {4090, 10, 1}, {6, 10, 1}, {10, 10, 1},   {4086, 10, 1}, {11, 10, 0},
        {4085, 10, 0}, {0, 0, 1},  {2048, 10, 0}, {-6, 10, 1},  // a yaw beyond 12 bits is masked with the difference
    };
    for (const Case& c : cases) {
        o.yaw = c.yaw;
        EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, d2, c.half), c.want) << c.yaw << " " << c.half;
    }
    o.yaw = 0;
    EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, d2 - 1, 10), 0u);
    EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, d2, 10), 1u);
    EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, d2 + 1, 10), 1u);
    // The distance test is unsigned: a squared distance above 2^31 is far.
    g_set_u16(kPoint + 4, 32000);
    // dz is 64000. Its square fits 32 unsigned bits, but read as signed it would be -198,967,296
    // and pass as near. The half width of 2048 covers the full circle, so the distance alone
    // decides.
    o.z = -32000;  // dz² = 4,096,000,000
    EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, 0x7FFFFFFF, 2048), 0u);
    EXPECT_EQ(Obj_InSight(ObjectSlot(2), kPoint, 0xFFFFFFFF, 2048), 1u);
}

// ---- Creature effects ----

std::vector<GuestAddr> g_type6_calls;
u32 Type6ForTests(u32 e) {
    g_type6_calls.push_back(e);
    return 0;
}
// An id that never names a routine of the game stands in for the spawner's.
VSN_ROUTINE_TABLE(zz_creature_services_test, RoutineEntry{rid::kDuelDrawNone, Type6ForTests, "Type6ForTests"});

constexpr GuestAddr kArea0EffectTable = 0x738E4C;

TEST_F(CreatureServices, PropAttachFreesTheObjectsSpawnersAndRunsOnce) {
    g_set_u32(kEffectTypeWord, kArea0EffectTable);
    // Entry 6 of the table, 24 bytes in, holds the routine id for effect type 6. Replacing it with
    // the test's id makes Prop_Attach run the recorder.
    g_set_u32(kArea0EffectTable + 4 * 6, rid::kDuelDrawNone);
    const GuestAddr obj = ObjectSlot(3), other = ObjectSlot(4);
    // Owned by obj: two below the reserve (kept), three above (freed); one
    // unused slot naming obj and one of another owner stay as they are.
    for (u32 n : {0u, 2u, 5u, 8u, 30u}) {
        Eff(n).flags = kEffInUse;
        Eff(n).param_a8 = static_cast<i32>(obj);
    }
    Eff(6).flags = kEffInUse;
    Eff(6).param_a8 = static_cast<i32>(other);
    Eff(9).param_a8 = static_cast<i32>(obj);
    g_type6_calls.clear();
    const GuestAddr e = Prop_Attach(obj, 0x630000);
    ASSERT_EQ(e, EffectSlot(kFront));
    EXPECT_EQ(Eff(kFront).type, 6);
    EXPECT_EQ(Eff(kFront).source, obj);
    EXPECT_EQ(Eff(kFront).descriptor, 0x630000u);
    EXPECT_NE(Eff(kFront).flags & kEffInUse, 0u);
    EXPECT_EQ(g_type6_calls, std::vector<GuestAddr>{e});
    EXPECT_NE(Eff(0).flags & kEffInUse, 0u);
    EXPECT_NE(Eff(2).flags & kEffInUse, 0u);
    for (u32 n : {5u, 8u, 30u}) EXPECT_EQ(Eff(n).flags & kEffInUse, 0u) << n;
    EXPECT_NE(Eff(6).flags & kEffInUse, 0u);
    EXPECT_EQ(Eff(9).flags, 0u);

    // A full pool: 0 and nothing freed, nothing run.
    for (u32 n = kFront; n < kPool; ++n) {
        // All slots from 3 up belong to obj, so freeing the old spawners first would have made
        // room. Getting 0 with all of them still in use shows that the free slot is sought before
        // anything is freed.
        Eff(n).flags = kEffInUse;
        Eff(n).param_a8 = static_cast<i32>(obj);
    }
    g_type6_calls.clear();
    EXPECT_EQ(Prop_Attach(obj, 0x630000), 0u);
    for (u32 n = kFront; n < kPool; ++n) EXPECT_NE(Eff(n).flags & kEffInUse, 0u) << n;
    EXPECT_TRUE(g_type6_calls.empty());
}

TEST_F(CreatureServices, PropSpawnCFillsABackSlot) {
    constexpr GuestAddr kPos = 0x620000;
    g_set_u16(kPos, 0x1111);
    g_set_u16(kPos + 2, 0xFF22);
    g_set_u16(kPos + 4, 0x3333);
    g_set_u16(kPos + 6, 0x4444);
    g_type6_calls.clear();
    const GuestAddr e = Prop_SpawnC(1, kPos, 2, 60, -1, 0x12345);
    ASSERT_EQ(e, EffectSlot(kPool - 1));
    const EffectObject& x = Eff(kPool - 1);
    EXPECT_EQ(x.x, 0x1111);
    EXPECT_EQ(x.y, static_cast<i16>(0xFF22));
    EXPECT_EQ(x.z, 0x3333);
    EXPECT_EQ(g_u16(e + 0x46), 0x4444);
    EXPECT_EQ(x.look, 1);
    EXPECT_EQ(x.type, 12);
    EXPECT_EQ(x.param[0], 2);
    EXPECT_EQ(x.param[1], 60);
    EXPECT_EQ(x.param[2], -1);
    // The last argument is cut to 16 bits: 0x12345 becomes 0x2345.
    EXPECT_EQ(x.param[3], 0x2345);
    EXPECT_EQ(x.r, 128);
    EXPECT_TRUE(g_type6_calls.empty());
}

TEST_F(CreatureServices, PropSpawnCOnAFullPoolRecyclesTheOldest) {
    for (u32 n = kFront; n < kPool; ++n) {
        Eff(n).flags = kEffInUse;
        Eff(n).chain_older = Eff(n).chain_newer = static_cast<u8>(n);
    }
    EXPECT_EQ(Prop_SpawnC(0, 0x620000, 1, 2, 3, 4), 0u) << "an empty chain";
    // Slot 10 is pushed first and 20 in front of it, which leaves 10 as the oldest. Its type 3
    // must be overwritten with 12 when it is reused.
    K2_PushFront(EffectSlot(10));
    K2_PushFront(EffectSlot(20));
    Eff(10).type = 3;
    const GuestAddr e = Prop_SpawnC(0, 0x620000, 1, 2, 3, 4);
    ASSERT_EQ(e, EffectSlot(10));
    EXPECT_EQ(Eff(10).type, 12);
    EXPECT_EQ(Eff(10).param[3], 4);
}

// ---- Light flashes ----

constexpr GuestAddr kFlashRecord = 0x640000;

// Byte 0 is the distance from the record's start to the data of the second cursor, bytes 1 and 2
// are the repeat and segment counts. The first cursor starts at byte 4, whatever these hold.
void WriteFlashRecord(u8 b_offset, u8 repeats, u8 segments) {
    g_set_u8(kFlashRecord, b_offset);
    g_set_u8(kFlashRecord + 1, repeats);
    g_set_u8(kFlashRecord + 2, segments);
}

// With every slot taken no slot is had: 0, nothing written.
TEST_F(CreatureServices, FlashPlayWithoutASlotGivesZero) {
    Obj_Init(2);
    Obj(2).lights[0].flags = kLightInUse;
    Obj(2).lights[1].flags = kLightInUse;
    // The room's 10 slots are filled as well as the object's 2, since an object of 0 makes
    // Flash_Play search the room's.
    for (u32 k = 0; k < 10; ++k) Gs().lights[k].flags = kLightInUse;
    WriteFlashRecord(0x10, 1, 1);
    EXPECT_EQ(Flash_Play(ObjectSlot(2), kFlashRecord), 0u);
    EXPECT_EQ(Flash_Play(0, kFlashRecord), 0u);
    EXPECT_EQ(Obj(2).lights[0].script, 0u);
    EXPECT_EQ(Gs().lights[0].script, 0u);
}

TEST_F(CreatureServices, FlashPlayFillsTheSlot) {
    struct Case {
        u8 repeats, segments, flags;
    };
    // Bit 0 marks the slot as used, 0x40 is added for a repeat count other than 0 and 0x80 for a
    // segment count other than 0, so both together give 0xC1.
    const Case cases[] = {{0, 0, 0x01}, {2, 0, 0x41}, {0, 3, 0x81}, {2, 3, 0xC1}};
    for (const Case& c : cases) {
        Obj_Init(2);
        WriteFlashRecord(0x10, c.repeats, c.segments);
        const GuestAddr a = Flash_Play(ObjectSlot(2), kFlashRecord);
        ASSERT_EQ(a, ObjectSlot(2) + offsetof(ObjectRecord, lights));
        const LightSlot& l = Obj(2).lights[0];
        EXPECT_EQ(l.script, kFlashRecord);
        EXPECT_EQ(l.cursor_a, kFlashRecord + 4);
        EXPECT_EQ(l.cursor_b, kFlashRecord + 0x10);
        EXPECT_EQ(l.flags, c.flags) << int(c.repeats) << " " << int(c.segments);
    }
    // The last row left the first slot used, so this call gets the next one, 24 bytes on, and a
    // third call finds none.
    EXPECT_EQ(Flash_Play(ObjectSlot(2), kFlashRecord), ObjectSlot(2) + offsetof(ObjectRecord, lights) + 24);
    EXPECT_EQ(Flash_Play(ObjectSlot(2), kFlashRecord), 0u) << "both slots used";
    // Object 0: the room's slots.
    EXPECT_EQ(Flash_Play(0, kFlashRecord), VSN_GS_ADDR(lights));
    EXPECT_EQ(Gs().lights[0].cursor_b, kFlashRecord + 0x10);
    for (u32 k = 1; k < 10; ++k) Gs().lights[k].flags = kLightInUse;
    EXPECT_EQ(Flash_Play(0, kFlashRecord), 0u);
    // Flashes off.
    for (u32 k = 0; k < 10; ++k) Gs().lights[k].flags = 0;
    Obj_Init(2);
    // Slots are free again for both the room and the object, so the zeros that follow come from
    // the flag.
    Flag_Set(kFlagFlashesOff, 1);
    EXPECT_EQ(Flash_Play(0, kFlashRecord), 0u);
    EXPECT_EQ(Flash_Play(ObjectSlot(2), kFlashRecord), 0u);
    EXPECT_EQ(Obj(2).lights[0].flags, 0);
}

}  // namespace
