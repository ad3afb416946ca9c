// The fighting core: combos, attack windows, the foe test, the super move,
// target cycling and the cancel window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "extra/fight_core.h"
#include "extra/kallo.h"
#include "extra/versus.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/attack_record.h"
#include "state/fight_latch.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

using fighter_test::FighterRoomTest;

constexpr GuestAddr kSeq = 0x6F8000;
constexpr u32 Sw1(u32 action) { return 1 | action << 8; }

class ComboTest : public FighterRoomTest {
   protected:
    void SetUp() override {
        FighterRoomTest::SetUp();
        for (u32 i = 0; i < 8; ++i)
            g_set_u16(kSeq + 2 * i, std::vector<u16>{0, 0, 0x1000, 0x4000, 0x1000, 0x20, 0xFFFF, 0}[i]);
    }
    // Calls with the presses (0 = a call without a press); the calls that completed.
    std::vector<u32> Feed(const std::vector<u16>& presses) {
        std::vector<u32> done;
        for (u32 i = 0; i < presses.size(); ++i)
            if (Combo_Input(kSeq, presses[i])) done.push_back(i);
        return done;
    }
};

std::vector<u16> WithGaps(const std::vector<u16>& masks, u32 gap) {
    std::vector<u16> v;
    for (u16 m : masks) {
        for (u32 i = 0; i + 1 < gap && !v.empty(); ++i) v.push_back(0);
        v.push_back(m);
    }
    return v;
}

TEST_F(ComboTest, SequencesCompleteWithinNineCallsAndRestartAtTen) {
    const std::vector<u16> seq = {0x1000, 0x4000, 0x1000, 0x20};
    EXPECT_EQ(Feed(WithGaps(seq, 9)).size(), 1u);
    g_fill(kSeq, 0, 4);
    EXPECT_TRUE(Feed(WithGaps(seq, 10)).empty());
    g_fill(kSeq, 0, 4);
    // A press matching no mask changes nothing.
    EXPECT_EQ(Feed({0x1000, 0x0100, 0x4000, 0x1000, 0x20}), std::vector<u32>{4});
    // After completion a press re-arms the window and completes nothing.
    EXPECT_TRUE(Feed({0x1000, 0x4000, 0x1000, 0x20}).empty());
    EXPECT_EQ(g_u16(kSeq), 5u);      // the step ran onto the 0 word
    EXPECT_EQ(g_u16(kSeq + 2), 7u);  // re-armed by the first press, then counted down
    // Once the window runs out a new sequence completes again.
    std::vector<u16> wait(10, 0);
    Feed(wait);
    EXPECT_EQ(Feed(seq).size(), 1u);
}

class AttackTest : public FighterRoomTest {
   protected:
    GuestAddr attacker_ = 0, foe_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        attacker_ = PlaceFighter(1, 33, 0, 0, -1000);
        foe_ = PlaceFighter(2, 34, 0, 0, 500);  // both in front of the room's ledge
        Model_Setup(attacker_, fighter_test::kFighterModel1);
        Model_Setup(foe_, fighter_test::kFighterModel2);
        for (GuestAddr o : {attacker_, foe_}) {
            ObjAt(o).flags = kObjActive | kObjVisible | kObjTargetable;
            ObjAt(o).anim_set = fighter_test::kFighterModel1 + fighter_test::kFighterAnimSet;
            Obj_UpdateMatrix(o);
        }
        ObjAt(foe_).hit_spheres = kKAlloSet2 + kKAlloSpheres;
        ObjAt(foe_).state_word = 0x0001;
    }
    // Kof_HitFoe of AttackRecord[kind] against slot 2, facing +z from where
    // a window on the body 800 ahead of the attacker, 400 high, has its
    // blow's origin.
    i32 HitFromTheFront(u32 kind) {
        const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix) + sizeof(ShortVector));
        const GuestAddr origin = m + sizeof(GeomMatrix);
        g_fill(origin, 0, sizeof(ShortVector));
        RotMatrix(origin, m);  // facing +z
        g_set_i16(origin + 2, -400);
        g_set_i16(origin + 4, -200);
        const i32 landed = Kof_HitFoe(m, origin, kind, 2);
        Scratch_Free(sizeof(GeomMatrix) + sizeof(ShortVector));
        return landed;
    }
    // One window on the body at (0, 0, z) of radius r, frames q..l; anim 5 at frame f.
    void Window(u8 q, u8 l, i16 z, i16 r, u16 frame, u16 anim_flags = 0) {
        SetFighterAnim(5, 60, {AttackBox{{0, 0, z}, r, q, l, 255, 0, 400, {0, 0}}});
        Anim_Start(attacker_, 5, 0, 0, 0);
        ObjAt(attacker_).anim_frame = frame;
        ObjAt(attacker_).anim_flags = anim_flags;
    }
};

TEST_F(AttackTest, WindowsAreLiveAtTheirRateAndOpenTheFlagTwoFramesEarly) {
    struct Case {
        u8 q, l;
        u16 flags, frame;
        bool early;
        u8 result;
    } cases[] = {
        {5, 8, 0, 4, true, 255},  {5, 8, 0, 2, false, 255}, {5, 8, 0, 3, true, 255},  {5, 8, 0, 9, false, 255},
        {5, 8, 0, 5, true, 254},  {5, 8, 8, 10, true, 254}, {5, 8, 8, 16, true, 254}, {5, 8, 8, 17, false, 255},
        {5, 8, 4, 2, true, 254},  {5, 8, 4, 5, false, 255}, {0, 3, 0, 0, true, 254},  {1, 3, 0, 0, true, 255},
        {5, 8, 2, 5, false, 255},
    };
    ObjAt(foe_).flags &= ~kObjTargetable;  // nothing can be hit: live windows miss
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.q) << ".." << int(c.l) << " flags " << c.flags << " frame "
                                        << c.frame);
        Window(c.q, c.l, 1000, 300, c.frame, c.flags);
        Kof_Attack(attacker_, 2, 120, 1, 31);
        EXPECT_EQ((ObjAt(attacker_).fight_flags & kFightWindow) != 0, c.early && c.flags != 2);
        EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), c.result);
    }
    Window(5, 8, 1000, 300, 6);
    Kof_Attack(attacker_, 2, 0, 1, 31);  // power 0
    EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), 255);
}

TEST_F(AttackTest, ALandedBlowWritesThePendingHitAndLeavesTheStateWord) {
    for (u16 id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        ObjAt(foe_).hit_cooldown = 0;
        FighterViewOf(foe_) = FighterView{0, 0};
        Window(0, 20, 1000, 400, 6);
        Kof_Attack(attacker_, 2, 140, id, 31);
        ASSERT_EQ(ObjAt(attacker_).attack_hit, 0);
        const ObjectRecord& t = ObjAt(foe_);
        const AttackRecord& a = AttackAt(31);
        EXPECT_EQ(a.flags, 0x800u + (id < 4 ? std::vector<u32>{2, 1, 0, 0x100}[id] : 0));
        EXPECT_EQ(a.fight_word, id);
        // The window's reach: its height twice over, its radius across, the power at every range.
        EXPECT_EQ(a.near_end, 0);
        EXPECT_EQ(a.far_end, 800);
        EXPECT_EQ(a.width_near, 400);
        EXPECT_EQ(a.width_far, 400);
        EXPECT_EQ(a.height_near, 400);
        EXPECT_EQ(a.height_far, 400);
        EXPECT_EQ(std::vector<i16>(a.damage, a.damage + 3), std::vector<i16>(3, 140));
        EXPECT_EQ(t.hit_class, id < 3 ? 2 - id : 0);
        EXPECT_EQ(t.knock_class, id == 3 ? 3 : (id < 3 ? id : 2));
        EXPECT_EQ(t.hit_damage, 140);
        EXPECT_EQ(t.hit_cooldown, 5);
        EXPECT_EQ(t.hit_kind, 31);
        EXPECT_EQ(t.state_word, 0x0001u);
        EXPECT_EQ(FighterViewOf(foe_).pending_hit, 1);
        EXPECT_EQ(FighterViewOf(foe_).attack_id, id);
    }
    // Its flash frames keep the foe from being hit again.
    Window(0, 20, 1000, 400, 6);
    Kof_Attack(attacker_, 2, 140, 1, 31);
    EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), 254);
}

// The first window that lands ends the walk: a second live window behind it
// neither turns the result into a miss nor describes a blow of its own.
TEST_F(AttackTest, TheFirstLandedWindowEndsTheWalk) {
    SetFighterAnim(5, 60,
                   {AttackBox{{0, 0, 1000}, 400, 0, 20, 255, 0, 400, {0, 0}},
                    AttackBox{{0, 0, 1000}, 250, 0, 20, 255, 0, 300, {0, 0}}});
    Anim_Start(attacker_, 5, 0, 0, 0);
    ObjAt(attacker_).anim_frame = 6;
    ObjAt(attacker_).anim_flags = 0;
    Kof_Attack(attacker_, 2, 140, 1, 31);
    EXPECT_EQ(ObjAt(attacker_).attack_hit, 0);
    EXPECT_EQ(AttackAt(31).far_end, 800) << "the landed window's blow";
    EXPECT_EQ(FighterViewOf(foe_).pending_hit, 1);
}

// A record whose class byte lies past the three ranges (an outside caller's
// record; our windows' bytes are 0..2) lands in the far class with the far
// damage.
TEST_F(AttackTest, AClassBytePastTheRangesLandsAsTheFarOne) {
    for (const u32 byte : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(byte);
        AttackRecord& a = AttackAt(31);
        a = AttackRecord{};
        a.far_end = 1600;
        a.width_near = a.width_far = a.height_near = a.height_far = 600;
        a.flags = kAttackClassByte | byte;
        a.damage[0] = 10;
        a.damage[1] = 20;
        a.damage[2] = 30;
        ObjAt(foe_).hit_cooldown = 0;
        ASSERT_EQ(HitFromTheFront(31), 1);
        EXPECT_EQ(ObjAt(foe_).hit_class, byte < 2 ? byte : 2);
        EXPECT_EQ(ObjAt(foe_).hit_damage, byte < 2 ? 10 * (byte + 1) : 30);
    }
}

// The blow's origin is the window's centre raised by its half height: a
// tall window low on the body reaches the foe's body from its top.
TEST_F(AttackTest, TheBlowLeavesFromTheWindowsTop) {
    const struct {
        i16 y, half_height;
        u8 result;
    } cases[] = {{0, 400, 0}, {3200, 3600, 0}, {4000, 1200, 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " half height " << c.half_height);
        ObjAt(foe_).hit_cooldown = 0;
        SetFighterAnim(5, 60, {AttackBox{{0, c.y, 1000}, 400, 0, 20, 255, 0, c.half_height, {0, 0}}});
        Anim_Start(attacker_, 5, 0, 0, 0);
        ObjAt(attacker_).anim_frame = 6;
        ObjAt(attacker_).anim_flags = 0;
        Kof_Attack(attacker_, 2, 100, 0, 31);
        EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), c.result);
    }
}

TEST_F(AttackTest, TheFoeTestHitsTheSphereTheShotTestHits) {
    Window(0, 20, 1000, 400, 6);
    Kof_Attack(attacker_, 2, 100, 0, 31);  // fills AttackRecord 31
    const u8 sphere = ObjAt(foe_).hit_sphere;
    ObjAt(foe_).hit_cooldown = 0;
    ObjAt(foe_).hit_sphere = 99;
    Kof_Attack(attacker_, 0, 100, 0, 31);  // every hittable object through Weapon_Hit
    EXPECT_EQ(ObjAt(attacker_).attack_hit, 0);
    EXPECT_EQ(ObjAt(foe_).hit_sphere, sphere);
    EXPECT_EQ(ObjAt(foe_).state_word, 0x0002u);  // the shot test's state
}

TEST_F(AttackTest, AFoeSlotPastTheObjectsAndAMissingPartMiss) {
    const GuestAddr m = Scratch_Alloc(64);
    RotMatrix(attacker_ + 0x48, m);
    EXPECT_EQ(Kof_HitFoe(m, attacker_ + 0x40, 31, 200), 0);
    Scratch_Free(64);
    SetFighterAnim(5, 60, {AttackBox{{0, 0, 1000}, 400, 0, 20, 40, 0, 400, {0, 0}}});  // part 40 of 18
    Anim_Start(attacker_, 5, 0, 0, 0);
    ObjAt(attacker_).anim_frame = 4;
    Kof_Attack(attacker_, 2, 100, 0, 31);
    EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), 254);
}

// Hit-window lists come from animation data: a list in the last bytes of
// guest memory, or one whose entries run on to its end without an end mark,
// is walked only as far as whole entries lie in memory.
TEST_F(AttackTest, AListAtTheEndOfGuestMemoryIsWalkedOnlyInside) {
    ObjAt(foe_).flags &= ~kObjTargetable;  // live windows miss
    struct Case {
        const char* name;
        GuestAddr list;
        u32 entries;  // live entries written up to the end, none ending the list
        u8 result;
    } cases[] = {
        {"in the last 15 bytes", kGuestEnd - 15, 0, 255},
        {"in the last 8 bytes", kGuestEnd - 8, 0, 255},
        {"two entries, then the end of memory", kGuestEnd - 2 * sizeof(AttackBox), 2, 254},
        {"below guest memory", kGuestLow - sizeof(AttackBox), 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window(5, 8, 1000, 300, 6);
        for (u32 i = 0; i < c.entries; ++i)
            g_ref<AttackBox>(c.list + sizeof(AttackBox) * i) = AttackBox{{0, 0, 1000}, 300, 0, 20, 255, 1, 400, {0, 0}};
        ObjAt(attacker_).attack_boxes = c.list;
        Kof_Attack(attacker_, 2, 120, 1, 31);
        EXPECT_EQ(static_cast<u8>(ObjAt(attacker_).attack_hit), c.result);
        EXPECT_EQ((ObjAt(attacker_).fight_flags & kFightWindow) != 0, c.entries != 0);
    }
    // The last whole entry still lands.
    ObjAt(foe_).flags |= kObjTargetable;
    const GuestAddr last = kGuestEnd - sizeof(AttackBox);
    g_ref<AttackBox>(last - sizeof(AttackBox)) = AttackBox{{0, 0, 1000}, 10, 50, 60, 255, 1, 400, {0, 0}};
    g_ref<AttackBox>(last) = AttackBox{{0, 0, 1000}, 400, 0, 20, 255, 1, 400, {0, 0}};
    ObjAt(attacker_).attack_boxes = last - sizeof(AttackBox);
    Kof_Attack(attacker_, 2, 120, 1, 31);
    EXPECT_EQ(ObjAt(attacker_).attack_hit, 1);
}

// The knock-back of a landed blow: attacker at the origin facing the foe
// 1500 away at several headings, the foe facing back or aside; the blow
// lands, the versus controller pushes side 2 along the direction the blow
// left, and the foe ends farther off along the line from the attacker. The
// foe's first sphere hangs on a part thrown 1200 out to its side (a head),
// so only the body, where the list's last sphere hangs, lies on that line.
TEST_F(AttackTest, TheKnockBackPushesTheFoeAwayFromTheAttacker) {
    SetCollisionGroups(player_test::OpenRoomGroups());
    const GuestAddr spheres = Crt_malloc(2 * sizeof(HitSphere));
    g_ref<HitSphere>(spheres) = HitSphere{{0, 0, 0}, 400, 600, 1, 1};
    g_ref<HitSphere>(spheres + sizeof(HitSphere)) = HitSphere{{0, 1100, 0}, 900, 1700, 255, 0};
    const GuestAddr rec = Crt_malloc(52);
    struct Row {
        i16 heading;   // the attacker's yaw, and the foe's bearing from it
        i16 foe_turn;  // the foe's yaw less the heading
    } rows[] = {{0, 2048},    {600, 2048},  {1024, 3072}, {1700, 2048}, {2048, 1024},
                {2500, 2048}, {3072, 1024}, {3600, 3072}, {3900, 2048}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "heading " << r.heading << " foe turned " << r.foe_turn);
        const double a = r.heading * 2 * M_PI / 4096;
        const i16 fx = static_cast<i16>(std::lround(1500 * std::sin(a)));
        const i16 fz = static_cast<i16>(std::lround(1500 * std::cos(a)));
        ObjectRecord& at = ObjAt(attacker_);
        at.x = at.y = at.z = 0;
        at.yaw = r.heading;
        ObjectRecord& foe = ObjAt(foe_);
        foe.x = fx;
        foe.y = 0;
        foe.z = fz;
        foe.yaw = static_cast<i16>((r.heading + r.foe_turn) & 0xFFF);
        foe.hit_spheres = spheres;
        foe.hit_cooldown = 0;
        foe.flags = kObjActive | kObjVisible | kObjTargetable;
        for (GuestAddr o : {attacker_, foe_}) Obj_UpdateMatrix(o);
        const double side = (r.heading + r.foe_turn + 1024) * 2 * M_PI / 4096;
        ObjectRecord& head = ObjAt(Obj_Part(foe.parts, 1));
        head.x = static_cast<i16>(fx + std::lround(1200 * std::sin(side)));
        head.z = static_cast<i16>(fz + std::lround(1200 * std::cos(side)));
        Window(0, 20, 800, 500, 6);
        Kof_Attack(attacker_, 2, 90, 0, 31);
        ASSERT_EQ(ObjAt(attacker_).attack_hit, 0) << "the blow missed";
        // Side 2's knock-back, frame by frame until it is spent.
        foe.flags |= kObjNoObjTest | kObjNoWalls;
        g_fill(rec, 0, 52);
        g_fill(kFightLatch, 0, sizeof(FightLatch));
        Flag_Set(kFlagSlot2Hit, 1);
        for (u32 f = 0; f < 20; ++f) Vs_Pad(rec, 1, 0, 0);
        EXPECT_EQ(FightLatchRef().knock_frames[1], 0);
        const double dx = foe.x - fx, dz = foe.z - fz;
        const double moved = std::hypot(dx, dz);
        ASSERT_GT(moved, 1000.0);
        // Along the attacker-to-foe line, within a few degrees.
        const double along = (dx * fx + dz * fz) / (moved * 1500);
        EXPECT_GT(along, std::cos(5 * M_PI / 180)) << "pushed to " << foe.x << "," << foe.z;
    }
}

TEST_F(AttackTest, TheCriticalBlowOfKind2NeedsAboveOneNinetyTwo) {
    // Draws below, at and just above the bound: only the last doubles.
    for (const u32 draw : {10u, 192u, 193u, 250u}) {
        SCOPED_TRACE(draw);
        const bool high = draw > 192;
        // Seed the generator until the next draw is the wanted one.
        u32 seed = 1;
        for (; seed < 0x10000; ++seed) {
            g_set_u16(kRand8State, static_cast<u16>(seed));
            if ((Rand8() & 0xFF) == draw) break;
        }
        ASSERT_LT(seed, 0x10000u) << "no seed draws " << draw;
        g_set_u16(kRand8State, static_cast<u16>(seed));
        ObjAt(foe_).hit_cooldown = 0;
        Window(0, 20, 1000, 400, 6);
        // Kind 2 is the handgun's: our window rewrites it as it does any kind.
        Kof_Attack(attacker_, 2, 100, 0, 2);
        EXPECT_EQ(ObjAt(foe_).hit_damage, high ? 200 : 100);
        if (high) {
            EXPECT_EQ(ObjAt(foe_).knock_class, 2);
        }
    }
}

TEST_F(AttackTest, TheSuperMoveStartsWithItsBytesAndClasses) {
    Gs().game_type = 2;
    // Kinds 29..42 set the class (33..38 big); others leave the last one.
    for (const auto& [kind, size] : std::vector<std::pair<u8, i16>>{
             {29, 1}, {33, 2}, {38, 2}, {39, 1}, {32, 1}, {33, 2}, {42, 1}, {38, 2}, {43, 2}, {28, 2}, {39, 1}}) {
        SCOPED_TRACE(int(kind));
        ObjAt(attacker_).kind = kind;
        Kof_Super(attacker_);
        EXPECT_EQ(SuperMove().size_class, size);
    }
    const SuperMoveRecord& s = SuperMove();
    EXPECT_EQ(g_u16(kSuperMove + 0x1E), 0);
    EXPECT_EQ(g_u16(kSuperMove + 0x20), 1);
    EXPECT_EQ(g_u32(kSuperAttacker), attacker_);
    EXPECT_EQ(s.shock_frames, 25);
    EXPECT_EQ(s.pos[2], -1000);
    EXPECT_EQ(Flag_Check(2, 15), 1u);
    Gs().game_type = 1;
    SuperMove().size_class = 7;
    Gs().progress.character = 5;  // table entry 0: unchanged
    Kof_Super(attacker_);
    EXPECT_EQ(SuperMove().size_class, 7);
    Gs().progress.character = 9;
    Kof_Super(attacker_);
    EXPECT_EQ(SuperMove().size_class, 2);
    // Characters 4..12 have a class; 13 and 3 leave it.
    Gs().progress.character = 12;
    Kof_Super(attacker_);
    EXPECT_EQ(SuperMove().size_class, 1);
    for (const u32 c : {13u, 3u}) {
        SuperMove().size_class = 7;
        Gs().progress.character = c;
        Kof_Super(attacker_);
        EXPECT_EQ(SuperMove().size_class, 7) << c;
    }
}

TEST_F(AttackTest, TargetNextCyclesTheTargetableObjects) {
    for (u32 s = 3; s < 8; ++s) ObjAt(Slot(s)).flags = 0;
    PlayerWork& pw = PlayerWorkOf(Slot(0));
    Target_Next(0);
    EXPECT_EQ(pw.target, Slot(1));
    Target_Next(Slot(1));
    EXPECT_EQ(pw.target, Slot(2));
    Target_Next(Slot(2));
    EXPECT_EQ(pw.target, Slot(1));
    // The walk wraps to slot 1: slot 0 is never taken, even looking targetable.
    const u32 player_flags = ObjAt(Slot(0)).flags;
    ObjAt(Slot(0)).flags = kObjActive | kObjTargetable;
    Target_Next(Slot(2));
    EXPECT_EQ(pw.target, Slot(1));
    ObjAt(Slot(0)).flags = player_flags;
    ObjAt(Slot(1)).flags |= 1u << 16;  // no targeting
    Target_Next(Slot(2));
    EXPECT_EQ(pw.target, 0u);
    ObjAt(Slot(2)).flags = 0;
    Target_Next(0);
    EXPECT_EQ(pw.target, 0u);
}

TEST_F(AttackTest, TheCancelWindowCancelsOnceAndReleasesTheLatchAtItsReload) {
    FightLatch& l = FightLatchRef();
    for (const u8 reload : {u8{20}, u8{30}}) {
        SCOPED_TRACE(int(reload));
        l = FightLatch{};
        l.cancel[0] = 10;
        ObjAt(attacker_).state_word = Sw1(12);
        ObjAt(attacker_).y = -50;
        EXPECT_EQ(Fight_CancelStep(0, attacker_, 0x20, reload, true), 1u);
        EXPECT_EQ(ObjAt(attacker_).state_word, 1u);
        EXPECT_EQ(ObjAt(attacker_).y, 0);
        EXPECT_EQ(l.latched[0], 0x20);
        EXPECT_EQ(l.cancel[0], 0) << "a cancel closes the window";
        // Only an action (top 1) cancels: a hit or a death is left alone.
        for (const u32 top : {0u, 2u, 3u}) {
            l.cancel[0] = 10;
            l.latched[0] = 0;
            ObjAt(attacker_).state_word = top | 12u << 8;
            EXPECT_EQ(Fight_CancelStep(0, attacker_, 0x20, reload, true), 0u) << top;
            EXPECT_EQ(ObjAt(attacker_).state_word, top | 12u << 8);
        }
        l.latched[0] = 0x20;
        // The latched button is refused while latched.
        l.cancel[0] = 10;
        ObjAt(attacker_).state_word = Sw1(12);
        EXPECT_EQ(Fight_CancelStep(0, attacker_, 0x20, reload, true), 0u);
        l.cancel[0] = 0;
        // Release in the reload's frame counted from the first latched frame.
        l.latch_timer[0] = 0;
        u32 released = 0;
        for (u32 f = 1; f <= 40 && released == 0; ++f) {
            Fight_CancelStep(0, attacker_, 0, reload, true);
            if (l.latched[0] == 0) released = f;
        }
        EXPECT_EQ(released, reload);
    }
    // A closed gate holds the latch.
    l = FightLatch{};
    l.latched[1] = 0x10;
    for (u32 f = 0; f < 40; ++f) Fight_CancelStep(1, foe_, 0, 20, false);
    EXPECT_EQ(l.latched[1], 0x10);
}

}  // namespace
