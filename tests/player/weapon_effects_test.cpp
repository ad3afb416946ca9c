// The weapon and sub-weapon effects in the player room: the family chosen by
// the weapon equipped in each frame, the empty entries, the one-frame muzzle
// light and the sprite set-up from the effect records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/weapon_effects.h"
#include "state/attack_record.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/effect_slots.h"

namespace {

using namespace player_test;

constexpr GuestAddr kRecordsWeapon1 = 0x7220C8, kRecordsWeapon2 = 0x722110;
constexpr GuestAddr kSprite = 0x6F0000;  // one 8-byte sprite frame written by the tests

int g_reports = 0;
void CountReports(const char* what) {
    ++g_reports;
    ADD_FAILURE() << what;
}

class WeaponEffects : public PlayerRoomTest {
protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCharacter(0, 1);
        EnterPlayer(0, 0, -2000, 0);
        g_fill(kSprite, 0, 16);
        g_set_u8(kSprite, 4);  // a frame of some ticks
    }
    GuestAddr Effect(u8 kind, u8 type = 1) {
        const GuestAddr p = K2_Alloc();
        EXPECT_NE(p, 0u);
        EffectObject& e = g_ref<EffectObject>(p);
        e.type = type;
        e.look = kind;
        e.state = 0;
        return p;
    }
    static EffectObject& E(GuestAddr p) { return g_ref<EffectObject>(p); }
    static void Record(GuestAddr records, u8 kind, u8 code, u8 page, u8 palette, GuestAddr anim) {
        const GuestAddr r = records + 8u * kind;
        g_set_u8(r, code);
        g_set_u8(r + 1, page);
        g_set_u8(r + 2, palette);
        g_set_u32(r + 4, anim);
    }
    static void Equip(u16 word) { Gs().progress.weapon_word = word; }
};

TEST_F(WeaponEffects, TheMuzzleLightLightsTheSceneForOneFrame) {
    for (const u16 weapon : {1, 10}) {
        SCOPED_TRACE(weapon);
        Equip(weapon);
        const GuestAddr p = Effect(2);
        Gs().scene_light_on = 0;
        WeaponObj_Type(p);
        EXPECT_EQ(E(p).state, 1);
        EXPECT_EQ(Gs().scene_light_on, 1);
        EXPECT_EQ(E(p).flags & 2u, 0u) << "the light itself is not drawn";
        WeaponObj_Type(p);
        EXPECT_EQ(Gs().scene_light_on, 0);
        EXPECT_EQ(E(p).flags & 1u, 0u) << "freed on its first Fly frame";
    }
}

TEST_F(WeaponEffects, AEffectWithoutARecordIsFreedAtInit) {
    Equip(1);
    const GuestAddr p = Effect(0);
    WeaponObj_Type(p);
    EXPECT_EQ(E(p).flags & 1u, 0u);
}

// Weapon 2's family ORs the code bits into the flags word, weapon 1's does
// not: a effect goes to the family of the weapon equipped in that frame.
TEST_F(WeaponEffects, TheFamilyIsTheEquippedWeaponsInEachFrame) {
    Record(kRecordsWeapon1, 0, 0x10, 3, 5, kSprite);
    Record(kRecordsWeapon2, 0, 0x10, 3, 5, kSprite);
    for (const u16 weapon : {1, 2}) {
        Equip(weapon);
        const GuestAddr p = Effect(0);
        WeaponObj_Type(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        EXPECT_EQ(E(p).state, 1);
        EXPECT_EQ(E(p).tpage, 3 * 32 + 10);
        EXPECT_EQ(E(p).clut, 5 + 32264);
        EXPECT_EQ(E(p).prim_code & 0x10, 0x10);
        EXPECT_EQ(E(p).flags & 2u, 2u);
        EXPECT_EQ((E(p).flags & 0x10u) != 0, weapon == 2) << weapon;
        K2_Unlink(p);
    }
    // A change of weapon between Init and Fly: the new family's Fly runs.
    Equip(1);
    const GuestAddr p = Effect(2);
    WeaponObj_Type(p);
    Equip(6);
    WeaponObj_Type(p);
    EXPECT_EQ(E(p).flags & 1u, 0u);
}

TEST_F(WeaponEffects, EmptyEntriesAndHighNibblesRunNothingSilently) {
    Routine_SetObserver(CountReports);
    g_reports = 0;
    struct Case {
        u16 word;
        bool sub;
    };
    for (const Case c : {Case{13, false}, Case{14, false}, Case{15, false}, Case{0x0001, true}, Case{0x0101, true},
                         Case{0x0701, true}, Case{0x0A01, true}, Case{0x0F01, true}}) {
        const u16 word = c.word;
        const bool sub = c.sub;
        const GuestAddr p = Effect(2, sub ? 2 : 1);
        Equip(word);
        if (sub) {
            SubWeaponObj_Type(p);
        } else {
            WeaponObj_Type(p);
        }
        EXPECT_EQ(E(p).state, 0) << word;
        K2_Unlink(p);
    }
    Routine_SetObserver(nullptr);
    EXPECT_EQ(g_reports, 0);
}

TEST_F(WeaponEffects, TheSubWeaponLightIsKindZero) {
    Equip(0x0201);
    const GuestAddr p = Effect(0, 2);
    Gs().scene_light_on = 0;
    SubWeaponObj_Type(p);
    EXPECT_EQ(Gs().scene_light_on, 1);
    SubWeaponObj_Type(p);
    EXPECT_EQ(E(p).flags & 1u, 0u);
}

TEST_F(WeaponEffects, TheOrientationTableOfWeaponSeven) {
    for (u32 k = 0; k < 4; ++k) {
        const GuestAddr a = kWeapon7Orientations + 24 * k;
        const i16 v = static_cast<i16>(512 + 1024 * k);
        const i16 want[8] = {1024, 0, v, 0, 2048, v, 0, 0};
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(static_cast<i16>(g_u16(a + 2 * i)), want[i]) << k << " " << i;
    }
}

// ---- Shells ----

class Shells : public WeaponEffects {
protected:
    // A shell of the weapon's family after its Init, still, at (x, y, z).
    GuestAddr Shell(u16 weapon, i16 x, i16 y, i16 z) {
        Equip(weapon);
        ObjAt(player()).state_word = 0x00000601;  // firing: weapon 7's effects live
        Record(kRecords[weapon], 3, 0, 1, 1, kSprite);
        const GuestAddr p = Effect(3);
        WeaponObj_Type(p);
        EffectObject& e = E(p);
        EXPECT_EQ(e.flags & 1u, 1u);
        EXPECT_EQ(e.wall_layer, 16);
        e.motion_step = 0;
        e.x = x, e.y = y, e.z = z;
        e.vel_x = e.vel_y = e.vel_z = 0;
        e.p4 = e.p5 = 100;  // the life
        e.size_x = 5;
        return p;
    }
    static constexpr GuestAddr kRecords[12] = {0, 0x7220C8, 0x722110, 0, 0, 0, 0x722238, 0x722288, 0, 0x7223A0, 0, 0};
};

TEST_F(Shells, TheBounceOnTheFloorByFamily) {
    struct Case {
        u16 weapon;
        i16 landing, threshold;
        i16 speed_after, threshold_after;
    };
    const Case cases[] = {
        {1, 200, 100, -120, 100}, {1, 150, 90, 0, 0},    {2, 200, 0, -120, 0}, {2, 150, 90, 0, 0},
        {6, 250, 100, -150, 100}, {7, 200, 100, 0, 0},   {7, 202, 100, -101, 100}, {9, 150, 75, 0, 0},
        {9, 150, 74, -75, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " " << c.landing << " " << c.threshold);
        // From 100 above the floor at y = 0 to below it.
        const GuestAddr p = Shell(c.weapon, 0, -100, -2000);
        E(p).vel_y = c.landing;
        E(p).p2 = c.threshold;
        WeaponObj_Type(p);
        EXPECT_EQ(E(p).vel_y, c.speed_after);
        EXPECT_EQ(E(p).p2, c.threshold_after);
        EXPECT_EQ(E(p).y, -100) << "back where it was before the move";
        K2_Unlink(p);
    }
}

TEST_F(Shells, AWallTurnsTheShellBack) {
    std::vector<CollGroupDesc> groups = RoomGroups();
    for (const i16 x : {-1000, 1000}) {
        CollGroupDesc w = Polyline({{x, -2500}, {static_cast<i16>(-x), -2500}}, 0x0007);
        w.mask = kCollMaskNotFloor;
        groups.push_back(w);
    }
    SetCollisionGroups(groups);
    const GuestAddr p = Shell(6, 0, -500, -2520);
    E(p).vel_x = 7;
    E(p).vel_z = 40;
    WeaponObj_Type(p);
    EXPECT_EQ(E(p).z, -2520);
    EXPECT_EQ(E(p).x, 0);
    EXPECT_EQ(E(p).vel_z, -40);
    EXPECT_EQ(E(p).vel_x, -7);
}

// After the life: weapons 2 and 7 shrink by one a frame and end at 0 (2
// frees at once, 7 is marked for freeing); weapon 6 frees when the life ends.
TEST_F(Shells, TheLifeAndTheShrink) {
    struct Case {
        u16 weapon;
        int frames_alive;  // frames after the life runs out that the shell is still in use
        bool marked;       // ends by state 2 rather than freed
    };
    for (const Case c : {Case{2, 1, false}, Case{7, 1, true}, Case{6, 0, false}}) {
        SCOPED_TRACE(c.weapon);
        const GuestAddr p = Shell(c.weapon, 0, -500, -2000);
        E(p).p4 = E(p).p5 = 1;
        E(p).size_x = 2;
        int alive = 0;
        for (int f = 0; f < 5 && (E(p).flags & 1u) && E(p).state != 2; ++f) {
            WeaponObj_Type(p);
            if ((E(p).flags & 1u) && E(p).state != 2) ++alive;
        }
        EXPECT_EQ(alive, c.frames_alive);
        if (c.marked) {
            EXPECT_EQ(E(p).state, 2);
        } else {
            EXPECT_EQ(E(p).flags & 1u, 0u);
        }
    }
}

// ---- Weapon 5's flame effects ----

class Flames : public WeaponEffects {
protected:
    static constexpr GuestAddr kRecords5 = 0x7221F8;
    void SetUp() override {
        WeaponEffects::SetUp();
        g_set_u8(kSprite, 200);  // a long frame: the animation does not end here
        for (u8 k : {0, 1, 3, 4, 5}) Record(kRecords5, k, 0, 1, 1, kSprite);
        Equip(5);
        g_set_u8(kFlameSmokeCounter, 0);
    }
    // A flame effect after its Init at (x, y, z), its hit matrix along +z.
    GuestAddr Flame(u8 kind, i16 x, i16 y, i16 z) {
        const GuestAddr p = Effect(kind);
        WeaponObj_Type(p);
        EffectObject& e = E(p);
        EXPECT_EQ(e.state, 1);
        e.x = x, e.y = y, e.z = z;
        e.vel_x = e.vel_y = e.vel_z = 0;
        e.hit_matrix = GeomMatrix{};
        e.hit_matrix.m[0][0] = 4096;
        e.hit_matrix.m[1][2] = 4096;
        e.hit_matrix.m[2][1] = 4096;
        return p;
    }
};

TEST_F(Flames, AFlameThatHitsADummyEnds) {
    ASSERT_GT(AttackAt(27).far_end, 600);
    const GuestAddr t = MakeTarget(3, 0, 0, 0);
    const GuestAddr p = Flame(3, 0, -1000, -600);
    E(p).p5 = 1000;
    WeaponObj_Type(p);
    EXPECT_EQ(ObjAt(t).hit_kind, 27);
    EXPECT_EQ(E(p).state, 2);
}

TEST_F(Flames, OutOfBudgetOnlyEveryFifthBecomesSmoke) {
    std::vector<int> smoke;
    for (int i = 0; i < 10; ++i) {
        const GuestAddr p = Flame(3, 0, -500, -3000);
        E(p).p5 = 0;
        E(p).prev_x = 1;  // the cost a frame
        E(p).vel_x = 5;
        WeaponObj_Type(p);
        if (E(p).state != 2) {
            smoke.push_back(i);
            EXPECT_EQ(E(p).look, 1);
            EXPECT_EQ(E(p).state, 1);
            EXPECT_EQ(E(p).size_x, 15);
            EXPECT_EQ(E(p).size_y, 15);
            EXPECT_EQ(E(p).vel_x, 0);
            EXPECT_EQ(E(p).x, 0) << "stepped back";
            EXPECT_LE(E(p).vel_y, -25);
            EXPECT_GE(E(p).vel_y, -56);
        }
        K2_Unlink(p);
    }
    EXPECT_EQ(smoke, (std::vector<int>{4, 9}));
}

TEST_F(Flames, KindsFourAndFiveFadeByEightAndTwo) {
    for (const u8 kind : {4, 5}) {
        const GuestAddr p = Flame(kind, 0, -500, -3000);
        EffectObject& e = E(p);
        e.p1 = 1;
        e.r = e.g = e.b = 16;
        e.size_x = e.size_y = 1;
        WeaponObj_Type(p);
        EXPECT_EQ(e.r, 16) << "the delay";
        WeaponObj_Type(p);
        const u8 step = kind == 4 ? 8 : 2;
        EXPECT_EQ(e.r, 16 - step);
        EXPECT_EQ(e.g, 16 - step);
        EXPECT_EQ(e.size_x, 0);
        WeaponObj_Type(p);
        EXPECT_EQ(e.size_x, 0) << "not below 0";
        EXPECT_EQ(e.state, kind == 4 ? 2 : 1);
        K2_Unlink(p);
    }
}

TEST_F(WeaponEffects, WeaponSevensEffectsLiveOnlyWhileFiringWalkingOrBacking) {
    Equip(7);
    Record(0x722288, 0, 0, 1, 1, kSprite);
    struct Case {
        u32 state_word;
        bool kept;
    };
    for (const Case c : {Case{0x00000601, true}, Case{0x00010601, true}, Case{0x00050501, true},
                         Case{0x00060501, true}, Case{0x00010501, false}, Case{0x00020501, false},
                         Case{0x00010001, false}}) {
        ObjAt(player()).state_word = c.state_word;
        const GuestAddr p = Effect(0);
        WeaponObj_Type(p);
        EXPECT_EQ((E(p).flags & 1u) != 0, c.kept) << std::hex << c.state_word;
        K2_Unlink(p);
    }
}

// Weapons 3 and 8: a trail (kind 3) lives while its parent is in use.
TEST_F(WeaponEffects, TrailsEndWithTheirParent) {
    for (const u16 weapon : {3, 8}) {
        SCOPED_TRACE(weapon);
        Equip(weapon);
        Record(weapon == 3 ? 0x722158 : 0x722348, 3, 0, 1, 1, kSprite);
        const GuestAddr parent = K2_Alloc();
        // A parent already out of use: freed at Init.
        GuestAddr p = Effect(3);
        E(p).parent = parent;
        E(parent).flags = 0;
        WeaponObj_Type(p);
        EXPECT_EQ(E(p).flags & 1u, 0u);
        // A parent that goes out of use later.
        E(parent).flags = 3;
        p = Effect(3);
        E(p).parent = parent;
        WeaponObj_Type(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        WeaponObj_Type(p);
        EXPECT_EQ(E(p).state, 1) << "its parent still flies";
        E(parent).flags = 0;
        WeaponObj_Type(p);
        if (weapon == 3) {
            EXPECT_EQ(E(p).state, 2);
        } else {
            EXPECT_EQ(E(p).flags & 1u, 0u);
        }
        K2_Unlink(p);
        K2_Unlink(parent);
    }
}

// Weapon 4's spray effect of kind 9 hits every second frame, with kind 4
// while +0x9E is 0, else kind 3.
TEST_F(WeaponEffects, TheSprayHitsEverySecondFrame) {
    Equip(4);
    g_set_u8(kSprite, 200);
    Record(0x722198, 9, 0, 1, 1, kSprite);
    for (const i16 selector : {0, 1}) {
        SCOPED_TRACE(selector);
        const GuestAddr t = MakeTarget(3, 0, 0, 0);
        const GuestAddr p = Effect(9);
        EffectObject& e = E(p);
        e.frame = GeomMatrix{};
        e.frame.m[0][0] = 4096;
        e.frame.m[1][2] = 4096;
        e.frame.m[2][1] = 4096;
        WeaponObj_Type(p);
        ASSERT_EQ(e.flags & 1u, 1u);
        EXPECT_EQ(e.attach_count, 255) << "0 at Init, then counted down by the frame";
        e.x = 0, e.y = -1000, e.z = -600;
        e.p4 = selector;
        std::vector<int> hits;
        for (int f = 0; f < 4; ++f) {
            ObjAt(t).hit_kind = 0;
            ObjAt(t).hit_cooldown = 0;
            e.vel_x = e.vel_y = e.vel_z = 0;
            WeaponObj_Type(p);
            hits.push_back(ObjAt(t).hit_kind);
        }
        const int k = selector == 0 ? 4 : 3;
        EXPECT_EQ(hits, (std::vector<int>{k, 0, k, 0}));
        K2_Unlink(p);
    }
}

}  // namespace
