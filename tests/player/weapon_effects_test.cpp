// The weapon and sub-weapon effects in the player room: the family chosen by
// the weapon equipped in each frame, the empty entries, the one-frame muzzle
// light and the sprite set-up from the effect records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/weapon_effects.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/attack_record.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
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
        {1, 200, 100, -120, 100}, {1, 150, 90, 0, 0},       {2, 200, 0, -120, 0},
        {2, 150, 90, 0, 0},       {6, 250, 100, -150, 100}, {7, 200, 100, 0, 0},
        {7, 202, 100, -101, 100}, {9, 150, 75, 0, 0},       {9, 150, 74, -75, 74},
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
    for (const Case c : {Case{0x00000601, true}, Case{0x00010601, true}, Case{0x00050501, true}, Case{0x00060501, true},
                         Case{0x00010501, false}, Case{0x00020501, false}, Case{0x00010001, false}}) {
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

namespace {

using namespace player_test;

constexpr GuestAddr kRecordAnim = 0x6F0100;  // the record's sprite: a long frame
constexpr GuestAddr kWordAnim = 0x6F0140;    // the crossed-quad word's sprite
constexpr GuestAddr kEndingAnim = 0x6F0180;  // a frame that ends on the second tick

// The pieces that stay for one frame: crossed quads, the families' page
// words, the pieces that watch their parent, and sub-weapon 3's mark.
class WeaponPieces : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCharacter(0, 1);
        EnterPlayer(0, 0, -2000, 0);
        ObjAt(player()).state_word = 0x00000601;  // firing: weapon 7's pieces live
        for (const GuestAddr a : {kRecordAnim, kWordAnim}) {
            g_fill(a, 0, 8);
            g_set_u8(a + 5, 200);
        }
        g_fill(kEndingAnim, 0, 8);
        g_set_u8(kEndingAnim + 4, 0x21);  // flow 1: the end
        g_set_u8(kEndingAnim + 5, 2);
    }
    static EffectObject& E(GuestAddr p) { return g_ref<EffectObject>(p); }
    static void Equip(u16 word) { Gs().progress.weapon_word = word; }
    static void Record(GuestAddr records, u8 kind, u8 code, u8 page, u8 palette, GuestAddr anim) {
        const GuestAddr r = records + 8u * kind;
        g_set_u8(r, code);
        g_set_u8(r + 1, page);
        g_set_u8(r + 2, palette);
        g_set_u32(r + 4, anim);
    }
    GuestAddr Piece(u8 kind, u8 type = 1) {
        const GuestAddr p = K2_Alloc();
        EXPECT_NE(p, 0u);
        E(p).type = type;
        E(p).look = kind;
        return p;
    }
    static u32 Run(GuestAddr p) { return E(p).type == 2 ? SubWeaponObj_Type(p) : WeaponObj_Type(p); }
    // The slots in use other than the given ones.
    static std::vector<GuestAddr> Others(std::vector<GuestAddr> known) {
        std::vector<GuestAddr> out;
        for (u32 n = 0; n < EffectCount(); ++n) {
            const GuestAddr a = Gs().effect_objects + n * kEffectObjectSize;
            if ((E(a).flags & 1u) && std::find(known.begin(), known.end(), a) == known.end()) out.push_back(a);
        }
        return out;
    }
    static void FreeAll() {
        for (u32 n = 0; n < EffectCount(); ++n) {
            const GuestAddr a = Gs().effect_objects + n * kEffectObjectSize;
            if (E(a).flags & 1u) K2_Unlink(a);
        }
    }
};

struct Angles {
    i16 x, y, z;
    bool operator==(const Angles&) const = default;
};
Angles AnglesOf(const EffectObject& e) { return {e.pitch, e.yaw, e.roll}; }
std::ostream& operator<<(std::ostream& o, const Angles& a) {
    return o << "(" << a.x << ", " << a.y << ", " << a.z << ")";
}

// Crossed quads: two copies at right angles keep the record's sprite, the
// piece is turned flat, moved and takes the word's animation; all three go
// at their first Fly frame.
TEST_F(WeaponPieces, CrossedQuadsMakeTwoCopiesAndShowForOneFrame) {
    struct Case {
        u16 weapon;
        u8 kind;
        GuestAddr records, word;
        Angles start;                 // the spawner's angles
        Angles first, second, piece;  // the two copies and the piece after Init
        i16 drop;
    };
    const Case cases[] = {
        {1, 4, 0x7220C8, 0x7220F4, {0, 0, 0}, {0, 1024, 1024}, {0, 0, 1024}, {1024, 0, 1024}, -64},
        {2, 4, 0x722110, 0x72213C, {5, 6, 7}, {5, 1024, 1024}, {5, 0, 1024}, {1024, 0, 1024}, 128},
        {6, 4, 0x722238, 0x722274, {0, 0, 0}, {0, 1024, 1024}, {0, 0, 1024}, {1024, 0, 1024}, 128},
        {6, 6, 0x722238, 0x722274, {0, 0, 0}, {0, 1024, 1024}, {0, 0, 1024}, {1024, 0, 1024}, 128},
        {7, 4, 0x722288, 0x7222BC, {0, 0, 0}, {0, 1024, 1024}, {0, 0, 1024}, {1024, 0, 1024}, 128},
        {7, 5, 0x722288, 0x7222C4, {0, 0, 0}, {0, 1024, 1024}, {0, 0, 1024}, {1024, 0, 1024}, 128},
        // Weapon 9 turns from the spawner's angles.
        {9, 4, 0x7223A0, 0x7223E4, {100, 200, 300}, {100, 1224, 1324}, {100, 200, 1324}, {1124, 200, 300}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " kind " << int{c.kind});
        FreeAll();
        Equip(c.weapon);
        Record(c.records, c.kind, 0x02, 1, 1, kRecordAnim);
        g_set_u32(c.word, kWordAnim);
        const GuestAddr p = Piece(c.kind);
        E(p).pitch = c.start.x, E(p).yaw = c.start.y, E(p).roll = c.start.z;
        E(p).attach_count = 5;
        E(p).motion_step = 3;  // the speeds grow by P1..P3, all 0
        E(p).y = -500;
        Run(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        const std::vector<GuestAddr> copies = Others({p});
        ASSERT_EQ(copies.size(), 2u);
        // K2_AllocBack hands out from the back: the first copy is the later slot.
        const GuestAddr first = std::max(copies[0], copies[1]), second = std::min(copies[0], copies[1]);
        EXPECT_EQ(AnglesOf(E(first)), c.first);
        EXPECT_EQ(AnglesOf(E(second)), c.second);
        EXPECT_EQ(AnglesOf(E(p)), c.piece);
        for (const GuestAddr q : copies) {
            EXPECT_EQ(E(q).anim_loop, kRecordAnim);
            EXPECT_EQ(E(q).y, -500);
            EXPECT_EQ(E(q).draw_flags & 1, 1);
            EXPECT_EQ(E(q).state, 1);
        }
        EXPECT_EQ(E(p).anim_loop, kWordAnim);
        EXPECT_EQ(E(p).y, -500 + c.drop);
        EXPECT_EQ(E(p).draw_flags & 1, 1);
        EXPECT_EQ(E(p).attach_count, 255) << "0 at Init, then counted down by the frame";
        EXPECT_EQ(E(p).motion_step, c.weapon == 9 ? 0 : 3);
        for (const GuestAddr q : {p, first, second}) Run(q);
        EXPECT_TRUE(Others({}).empty()) << "freed at their first Fly";
        g_set_u32(c.word, 0);
    }
}

// Weapon 7's kinds 8 and 9 and weapon 10's kind 3: one copy and the piece.
TEST_F(WeaponPieces, TwoQuadCrosses) {
    Equip(7);
    Record(0x722288, 8, 0, 1, 1, kRecordAnim);
    GuestAddr p = Piece(8);
    E(p).p1 = 2;
    Run(p);
    std::vector<GuestAddr> copies = Others({p});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(AnglesOf(E(copies[0])), (Angles{1024, 0, 2560}));
    EXPECT_EQ(AnglesOf(E(p)), (Angles{2048, 2560, 0}));
    EXPECT_EQ(E(p).anim_loop, kRecordAnim);
    FreeAll();

    Equip(10);
    Record(0x7223F8, 3, 0x02, 9, 9, 0);  // the record's own animation is not used
    g_set_u32(0x722414, kWordAnim);
    p = Piece(3);
    E(p).tpage = 1;
    Run(p);
    ASSERT_EQ(E(p).flags & 1u, 1u);
    copies = Others({p});
    ASSERT_EQ(copies.size(), 1u);
    for (const GuestAddr q : {copies[0], p}) {
        EXPECT_EQ(E(q).anim_loop, kWordAnim);
        EXPECT_EQ(E(q).tpage, 123);
        EXPECT_EQ(E(q).clut, 32640);
        EXPECT_EQ(E(q).prim_code & 0x02, 0x02);
        EXPECT_EQ(E(q).draw_flags & 1, 1);
        EXPECT_EQ(E(q).flags & 2u, 2u);
    }
    EXPECT_EQ(AnglesOf(E(copies[0])), (Angles{0, 0, 1024}));
    EXPECT_EQ(AnglesOf(E(p)), (Angles{0, 3072, 1024}));
    Run(p);
    EXPECT_EQ(E(p).flags & 1u, 0u) << "freed at its first Run";
}

// No slot for a copy frees the piece; a crossed-quad word of 0 frees it at
// Init without copies.
TEST_F(WeaponPieces, ACrossWithoutASlotOrAWordIsFreed) {
    Equip(2);
    Record(0x722110, 4, 0, 1, 1, kRecordAnim);
    g_set_u32(0x72213C, 0);
    GuestAddr p = Piece(4);
    Run(p);
    EXPECT_EQ(E(p).flags & 1u, 0u);
    EXPECT_TRUE(Others({}).empty());

    g_set_u32(0x72213C, kWordAnim);
    for (const u32 free_slots : {0u, 1u}) {
        SCOPED_TRACE(free_slots);
        FreeAll();
        p = Piece(4);
        std::vector<GuestAddr> fill;
        for (GuestAddr q = K2_Alloc(); q != 0; q = K2_Alloc()) fill.push_back(q);
        for (u32 k = 0; k < free_slots; ++k) {
            K2_Unlink(fill.back());
            fill.pop_back();
        }
        Gs().effect_chain_head = kChainEnd;  // nothing to recycle
        Run(p);
        EXPECT_EQ(E(p).flags & 1u, 0u);
        fill.push_back(p);
        EXPECT_EQ(Others(fill).size(), free_slots) << "the copy made before the slots ran out";
    }
    g_set_u32(0x72213C, 0);
}

// Weapon 11's page words by kind; weapon 12's hidden-zone test, its kind 6
// page and palette by the game type and the fade it starts; sub-weapons 4,
// 5 and 6's pages.
TEST_F(WeaponPieces, FamilyPageWordsAndHiddenZoneTests) {
    struct Case {
        u16 word;
        GuestAddr records;
        u8 kind;
        u8 game_type;
        i16 tpage, clut;
        bool hidden;
    };
    const Case cases[] = {
        {11, 0x722428, 0, 0, 3 * 32 + 10, 5 + 32264, false},
        {11, 0x722428, 1, 0, 3 * 32 + 10, 5 + 32264, false},
        {11, 0x722428, 3, 0, 3 * 32 + 28, 5 + 32264, false},
        {11, 0x722428, 4, 0, 3 * 32 + 28, 5 + 32264, false},
        {12, 0x722460, 0, 0, 3 * 32 + 10, 5 + 32264, true},
        {12, 0x722460, 3, 0, 3 * 32 + 10, 5 + 32264, false},
        {12, 0x722460, 4, 0, 3 * 32 + 10, 5 + 32264, true},
        {12, 0x722460, 5, 0, 3 * 32 + 10, 5 + 32264, false},
        {12, 0x722460, 6, 0, 56, 32384, false},
        {12, 0x722460, 6, 1, 55, 32578, false},
        {0x0401, 0x721FC0, 3, 0, 3 * 32 + 11, 5 + 32192, false},
        {0x0601, 0x722018, 3, 0, 3 * 32 + 11, 5 + 32192, false},
        {0x0601, 0x722018, 1, 0, 3 * 32 + 10, 5 + 32264, false},
        {0x0501, 0x721FF8, 1, 0, 58, 32640, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " kind " << int{c.kind});
        Equip(c.word);
        Gs().game_type = c.game_type;
        Record(c.records, c.kind, 0x10, 3, 5, kRecordAnim);
        const GuestAddr p = Piece(c.kind, c.word > 0xFF ? 2 : 1);
        E(p).tpage = 777;
        if (c.word == 12) E(p).flags |= c.hidden ? 0u : 4u;  // weapon 12 decides the spawner's bit
        E(p).p6 = 9;
        Run(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        EXPECT_EQ(E(p).tpage, c.tpage);
        EXPECT_EQ(E(p).clut, c.clut);
        if (c.word == 12) {
            EXPECT_EQ((E(p).flags & 4u) != 0, c.hidden);
        }
        if (c.word == 11 || c.word == 12) {
            EXPECT_EQ(E(p).p6, 0);
        }
        K2_Unlink(p);
    }
    Gs().game_type = 0;
}

TEST_F(WeaponPieces, WeaponTwelvesKindSixStartsAnUncoverUnlessAFadeRuns) {
    Equip(12);
    Record(0x722460, 6, 0, 3, 5, kRecordAnim);
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        if (running) {
            Flag_Set(kFlagFadeRunning, 1);
        } else {
            Flag_Set(kFlagFadeRunning, 0);
        }
        Gs().fade_kind = 7;
        Gs().fade_frames = 0;
        Gs().fade_draw = 0;
        const GuestAddr p = Piece(6);
        Run(p);
        if (running) {
            EXPECT_EQ(Gs().fade_kind, 7);
            EXPECT_EQ(Gs().fade_draw, 0);
        } else {
            EXPECT_EQ(Gs().fade_kind, 0) << "covered, then an uncover";
            EXPECT_EQ(Gs().fade_frames, 14);
            EXPECT_EQ(Gs().fade_draw, 2);
        }
        K2_Unlink(p);
    }
    Flag_Set(kFlagFadeRunning, 0);
}

// Weapons 11 and 12 animate their further kinds and end them; weapon 12's
// kind 3 follows its parent's flags word, sub-weapon 4 and 6's kind 3 its
// parent's use and their kind 1 goes at once.
TEST_F(WeaponPieces, FurtherKindsAnimateOrFollowTheirParent) {
    struct Ends {
        u16 word;
        GuestAddr records;
        u8 kind;
    };
    for (const Ends c : {Ends{11, 0x722428, 3}, Ends{11, 0x722428, 4}, Ends{12, 0x722460, 4}, Ends{12, 0x722460, 6},
                         Ends{12, 0x722460, 1}, Ends{0x0401, 0x721FC0, 2}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " kind " << int{c.kind});
        Equip(c.word);
        Record(c.records, c.kind, 0, 1, 1, kEndingAnim);
        const GuestAddr p = Piece(c.kind, c.word > 0xFF ? 2 : 1);
        Run(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        Run(p);
        EXPECT_EQ(E(p).state, 2) << "its animation ended";
        K2_Unlink(p);
    }
    struct Watch {
        u16 word;
        GuestAddr records;
        u32 parent_flags_gone;  // a parent flags word that ends the piece (weapon 12: the whole word)
    };
    for (const Watch c : {Watch{12, 0x722460, 0}, Watch{0x0401, 0x721FC0, 2}, Watch{0x0601, 0x722018, 2}}) {
        SCOPED_TRACE(c.word);
        Equip(c.word);
        Record(c.records, 3, 0, 1, 1, kRecordAnim);
        const u8 type = c.word > 0xFF ? 2 : 1;
        const GuestAddr parent = K2_Alloc();
        GuestAddr p = Piece(3, type);
        E(p).parent = parent;
        if (type == 2) {  // a parent already out of use: freed at Init
            E(parent).flags = 2;
            Run(p);
            EXPECT_EQ(E(p).flags & 1u, 0u);
            p = Piece(3, type);
            E(p).parent = parent;
        }
        E(parent).flags = 3;
        Run(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        Run(p);
        EXPECT_EQ(E(p).flags & 1u, 1u) << "its parent still flies";
        E(parent).flags = c.parent_flags_gone;
        Run(p);
        EXPECT_EQ(E(p).flags & 1u, 0u);
        K2_Unlink(p);
        K2_Unlink(parent);
    }
    Equip(0x0401);
    Record(0x721FC0, 1, 0, 1, 1, kRecordAnim);
    const GuestAddr p = Piece(1, 2);
    Run(p);
    ASSERT_EQ(E(p).flags & 1u, 1u);
    Run(p);
    EXPECT_EQ(E(p).flags & 1u, 0u) << "sub-weapon 4's kind 1 goes at its first Fly";
}

// ---- Sub-weapon 3's mark ----

class Marks : public WeaponPieces {
   protected:
    static constexpr GuestAddr kMarkRecords = 0x721F90;
    void SetUp() override {
        WeaponPieces::SetUp();
        Equip(0x0301);
        Record(kMarkRecords, 1, 0, 2, 2, kRecordAnim);
        parent_ = K2_Alloc();
        E(parent_).flags = 3;
    }
    // A mark whose former parent stands at (px, py, pz) and that lies at the
    // offset (ox, oy, oz) from it (before its 200 rise), facing f.
    GuestAddr Mark(i16 px, i16 py, i16 pz, i16 ox, i16 oy, i16 oz, i16 f = 0) {
        const GuestAddr p = Piece(1, 2);
        EffectObject& e = E(p);
        e.parent = parent_;
        e.frame = GeomMatrix{};
        e.frame.t[0] = px, e.frame.t[1] = py, e.frame.t[2] = pz;
        e.x = ox, e.y = oy, e.z = oz;
        e.p5 = f;
        return p;
    }
    GuestAddr parent_ = 0;
};

TEST_F(Marks, TheMarkLiesOnlyOnAFloorAtItsHeightWithNoWallBetween) {
    std::vector<CollGroupDesc> groups = RoomGroups();
    CollGroupDesc w = Polyline({{-3000, -3500}, {3000, -3500}}, 0x0007);
    w.mask = kCollMaskNotFloor;
    groups.push_back(w);
    SetCollisionGroups(groups);
    struct Case {
        i16 f, py, pz, oy, oz;
        bool kept;
        i16 wx, wy, wz;  // where a kept mark lies
    };
    const Case cases[] = {
        {0, -500, -2000, 0, 300, true, 100, -700, -1700},     // on the ground
        {1024, -500, -2000, 0, 300, true, 400, -700, -2000},  // turned by its facing
        {0, -2500, 2000, 300, 0, true, 100, -2400, 2000},     // on the raised floor at -2000
        {0, -1200, -2000, 0, 300, false, 0, 0, 0},            // 1400 over the ground
        {0, -500, -3000, 0, -900, false, 0, 0, 0},            // the wall at z -3500 between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.py << " " << c.pz << " " << c.oy << " " << c.oz);
        const GuestAddr p = Mark(100, c.py, c.pz, 0, c.oy, c.oz, c.f);
        Run(p);
        ASSERT_EQ((E(p).flags & 1u) != 0, c.kept);
        if (!c.kept) continue;
        const EffectObject& e = E(p);
        EXPECT_EQ(e.parent, 0u);
        EXPECT_EQ(e.x, c.wx);
        EXPECT_EQ(e.y, c.wy);
        EXPECT_EQ(e.z, c.wz);
        EXPECT_EQ(e.anim_loop, kRecordAnim);
        EXPECT_EQ(e.tpage, 2 * 32 + 10);
        EXPECT_EQ(e.state, 1);
        // Flat: the matrix's y row takes no y.
        EXPECT_EQ(e.frame.m[1][1], 0);
        K2_Unlink(p);
    }
}

// The mark burns what stands on it every second frame with kind 20.
TEST_F(Marks, TheMarkHitsEverySecondFrame) {
    SetCollisionGroups(OpenRoomGroups());
    const GuestAddr t = MakeTarget(3, 0, 0, 0);
    const GuestAddr p = Mark(0, -500, -2000, 0, 0, 300);
    Run(p);
    ASSERT_EQ(E(p).flags & 1u, 1u);
    EffectObject& e = E(p);
    // Lying flat at the dummy's feet.
    e.x = 0, e.y = -250, e.z = 0;
    std::vector<int> hits;
    for (int f = 0; f < 4; ++f) {
        ObjAt(t).hit_kind = 0;
        ObjAt(t).hit_cooldown = 0;
        Run(p);
        hits.push_back(ObjAt(t).hit_kind);
        EXPECT_EQ(e.x, 0) << "the mark does not move";
    }
    EXPECT_EQ(hits, (std::vector<int>{20, 0, 20, 0}));
}

// ---- Weapon 9's shells and the shells' sound ----

TEST_F(WeaponPieces, WeaponNinesShellTurnsBackFromAWallBetweenThePlayerAndIt) {
    std::vector<CollGroupDesc> groups = RoomGroups();
    for (const i16 x : {-3000, 3000}) {  // met from either side
        CollGroupDesc w = Polyline({{x, -1500}, {static_cast<i16>(-x), -1500}}, 0x0007);
        w.mask = kCollMaskNotFloor;
        groups.push_back(w);
    }
    SetCollisionGroups(groups);
    Equip(9);
    Record(0x7223A0, 3, 0, 1, 1, kRecordAnim);
    for (const i16 z : {-1800, -1200}) {  // the player stands at z -2000
        SCOPED_TRACE(z);
        const GuestAddr p = Piece(3);
        E(p).x = 0, E(p).y = -500, E(p).z = z;
        E(p).vel_x = E(p).vel_y = 1000;
        E(p).vel_z = 0;
        Run(p);
        ASSERT_EQ(E(p).flags & 1u, 1u);
        const bool wall = z > -1500;
        // 1000 plus Rand8 / 16 - 8 and Rand8 / 8 - 16, turned back by the wall.
        const i16 vx = wall ? static_cast<i16>(-E(p).vel_x) : E(p).vel_x;
        const i16 vy = wall ? static_cast<i16>(-E(p).vel_y) : E(p).vel_y;
        EXPECT_GE(vx, 992);
        EXPECT_LE(vx, 1007);
        EXPECT_GE(vy, 984);
        EXPECT_LE(vy, 1015);
        EXPECT_EQ(E(p).z, z) << "the local position is kept";
        K2_Unlink(p);
    }
}

}  // namespace

namespace {

using namespace player_test;

// The shells' sound (effect 19) through a one-entry bank; each channel keeps
// the effect id that started it.
class ShellSound : public Shells {
   protected:
    void SetUp() override {
        Shells::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        sound_test::SetDescriptor(19, 0, 1, 0);
    }
    void TearDown() override {
        Mix_Reset();
        Shells::TearDown();
    }
    std::vector<u32> Frame(GuestAddr p) {
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        WeaponObj_Type(p);
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        return ids;
    }
};

TEST_F(ShellSound, AShellSoundsWhenItMeetsTheFloorOrAWall) {
    // In the air: silent.
    GuestAddr p = Shell(6, 0, -500, -2000);
    EXPECT_TRUE(Frame(p).empty());
    // Through the floor.
    E(p).y = -100;
    E(p).vel_y = 200;
    EXPECT_EQ(Frame(p), std::vector<u32>{19});
    K2_Unlink(p);
    // Into a wall.
    std::vector<CollGroupDesc> groups = RoomGroups();
    for (const i16 x : {-1000, 1000}) {
        CollGroupDesc w = Polyline({{x, -2500}, {static_cast<i16>(-x), -2500}}, 0x0007);
        w.mask = kCollMaskNotFloor;
        groups.push_back(w);
    }
    SetCollisionGroups(groups);
    p = Shell(6, 0, -500, -2520);
    E(p).vel_z = 40;
    EXPECT_EQ(Frame(p), std::vector<u32>{19});
}

}  // namespace
