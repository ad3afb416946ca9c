// Creature attacks on the player: the attack-box test and its windows, the
// sphere and quad tests, the token, and the services that act on the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "world/objects.h"
#include "world/zones.h"

namespace creature_test {
namespace {

// The player stands at the origin facing +z; its one hit sphere is centred
// 840 above its feet, radius 380, half-height 840.
constexpr i16 kSphereY = -840;

std::vector<std::string> g_seen;
void Seen(const char* what) { g_seen.push_back(what); }

// A seed whose next Rand8 draw has the low byte wanted.
u16 SeedFor(u8 low) {
    // Tries the 65,536 generator states in turn until one gives the wanted byte. The trial draw
    // itself moves kRand8State on, so a caller has to write the returned seed back before the code
    // under test draws. Zero is also what comes back when no state fits.
    for (u32 s = 0; s < 0x10000; ++s) {
        g_set_u16(kRand8State, static_cast<u16>(s));
        if ((Rand8() & 0xFF) == low) return static_cast<u16>(s);
    }
    return 0;
}

// Places the creature 1000 ahead of the player with yaw 0, so its box offsets add straight to its
// position: an offset of z -700 puts a box centre at z 300. The tests change C() and P() in place,
// and c_ and depth_ are set afresh by SetUp.
class AttackTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        c_ = MakeCreature(1, 0, 0, 1000);
        // The scratch depth before a test is the baseline: an attack test must give back the
        // scratch memory it takes on its early exits too.
        depth_ = Scratch_Depth();
    }
    ObjectRecord& C() { return ObjAt(c_); }
    ObjectRecord& P() { return ObjAt(player()); }
    // A body box at the creature's offset (x, y, z) of radius 100.
    static AttackBox Box(i16 x, i16 y, i16 z, u8 first = 0, u8 last = 10, u8 part = 255) {
        // Zeroing the box first leaves the fields not set below, among them the \"more\" mark, at
        // zero.
        AttackBox b{};
        b.offset[0] = x;
        b.offset[1] = y;
        b.offset[2] = z;
        // With the player's radius of 380 a box reaches the player up to 480 away, so a centre at
        // 300 touches and one at 1000 does not.
        b.radius = 100;
        b.first = first;
        b.last = last;
        b.part = part;
        b.half_height = 100;
        return b;
    }
    GuestAddr c_ = 0;
    u32 depth_ = 0;
};

TEST_F(AttackTest, EachResultHasItsCause) {
    // Without hit spheres the attack test answers kAttackNoBox, and the hit cases below would fail
    // for the wrong reason.
    ASSERT_NE(P().hit_spheres, 0u);
    const AttackBox touching = Box(0, kSphereY, -700);  // centre 300 from the player
    const AttackBox far = Box(0, kSphereY, 0);          // centre 1000 from the player
    // A result of 0 or more is the number of boxes tested before the one that hit, so 1 means that
    // the second box did. The named results cover refusals, closed windows and misses. The window
    // column is true where a box was in its time window, whether or not it touched.
    struct Case {
        const char* what;
        std::vector<AttackBox> boxes;
        u16 frame, anim_flags;
        i16 marks;
        u8 cooldown;
        bool no_spheres;
        i32 result;
        bool window;
    } cases[] = {
        {"a touching box in its window hits", {touching}, 5, 0, 0, 0, false, 0, true},
        {"the target's reaction runs", {touching}, 5, 0, 1, 0, false, kAttackCannotHit, false},
        {"only bit 0 of the marks counts", {touching}, 5, 0, 2, 0, false, 0, true},
        {"the target's recovery frames run", {touching}, 5, 0, 0, 3, false, kAttackCannotHit, false},
        {"no boxes", {}, 5, 0, 0, 0, false, kAttackNoBox, false},
        {"the animation turns the test off", {touching}, 5, 2, 0, 0, false, kAttackNoBox, false},
        {"a target without spheres", {touching}, 5, 0, 0, 0, true, kAttackNoBox, false},
        {"the box is past its window", {touching}, 21, 0, 0, 0, false, kAttackNoBox, false},
        {"in its window and too far", {far}, 5, 0, 0, 0, false, kAttackMissed, true},
        {"the second box hits", {far, touching}, 5, 0, 0, 0, false, 1, true},
    };
    const GuestAddr spheres = P().hit_spheres;
    for (const Case& k : cases) {
        SetBoxes(c_, k.boxes);
        C().anim_frame = k.frame;
        C().anim_flags = k.anim_flags;
        // The window bit is set beforehand, so a false in the table proves that the call cleared
        // it. Bit 0x100 has no part in the attack test and must come through unchanged.
        C().fight_flags = kFightWindow | 0x100;
        P().hit_marks = k.marks;
        P().hit_cooldown = k.cooldown;
        // The saved address is put back here because the case without spheres zeroes the field and
        // later cases need it again.
        P().hit_spheres = k.no_spheres ? 0 : spheres;
        EXPECT_EQ(Enemy_AttackHit(c_), k.result) << k.what;
        EXPECT_EQ(C().attack_hit, k.result) << k.what;
        EXPECT_EQ((C().fight_flags & kFightWindow) != 0, k.window) << k.what;
        EXPECT_EQ(C().fight_flags & 0x100, 0x100u) << k.what;
        EXPECT_EQ(Scratch_Depth(), depth_) << k.what;
    }
}

// The box stays 1000 from the player and cannot touch, so kAttackMissed means inside the window
// and kAttackNoBox outside it. Flag 8 doubles both edges (4 to 8 becomes 8 to 16), flag 4 halves
// them (2 to 4), and with both set the doubling wins.
TEST_F(AttackTest, TheRateDivisorScalesBothEdgesOfTheWindow) {
    // first 4, last 8 in animation frames.
    struct Case {
        u16 anim_flags;
        i32 low, high;  // the window in counter units
    } cases[] = {{0, 4, 8}, {8, 8, 16}, {4, 2, 4}, {8 | 4, 8, 16}};
    SetBoxes(c_, {Box(0, kSphereY, 0, 4, 8)});
    for (const Case& k : cases) {
        C().anim_flags = k.anim_flags;
        // The four frames lie on both sides of each edge: for flag 8 they are 7, 8, 16 and 17, and
        // the edges themselves count as inside.
        for (i32 f : {k.low - 1, k.low, k.high, k.high + 1}) {
            C().anim_frame = static_cast<u16>(f);
            const bool in = f >= k.low && f <= k.high;
            EXPECT_EQ(Enemy_AttackHit(c_), in ? kAttackMissed : kAttackNoBox)
                << "flags " << k.anim_flags << " frame " << f;
        }
    }
}

// The window bit and the box test open at different times. For first frame 5 the bit is set from
// frame 3 while the result is still kAttackNoBox; the box itself is tested from frame 5. For first
// frame 1 the early edge would be -1 and is taken as 0. The box lies out of reach, so
// kAttackMissed marks a box that was really tested.
TEST_F(AttackTest, TheEarlyWindowOpensTwoFramesSoonerAndAtZeroForFirstFramesZeroAndOne) {
    struct Case {
        u8 first;
        u16 frame;
        bool window;
        i32 result;
    } cases[] = {
        {0, 0, true, kAttackMissed}, {1, 0, true, kAttackNoBox},  {5, 3, true, kAttackNoBox},
        {5, 2, false, kAttackNoBox}, {5, 5, true, kAttackMissed}, {5, 11, false, kAttackNoBox},
    };
    for (const Case& k : cases) {
        SetBoxes(c_, {Box(0, kSphereY, 0, k.first, 10 / 2)});
        C().anim_frame = k.frame;
        EXPECT_EQ(Enemy_AttackHit(c_), k.result) << int(k.first) << " at " << k.frame;
        // The flags are not reset between cases: {5, 2} follows a case that set the bit, so its
        // false shows the bit being cleared again.
        EXPECT_EQ((C().fight_flags & kFightWindow) != 0, k.window) << int(k.first) << " at " << k.frame;
    }
}

TEST_F(AttackTest, TwoRoomsCountThePlayersSpheresFourTimesAsWide) {
    // 1000 apart: 380 + 100 misses, 4 x 380 + 100 reaches.
    SetBoxes(c_, {Box(0, kSphereY, 0)});
    C().anim_frame = 2;
    // Stage and room must match as a pair: 0/1 and 8/10 widen the spheres, while 0/2, 1/1 and 8/1,
    // which share one number with a pair, do not.
    struct Case {
        u8 stage, room;
        i32 result;
    } cases[] = {{0, 1, 0}, {8, 10, 0}, {0, 2, kAttackMissed}, {1, 1, kAttackMissed}, {8, 1, kAttackMissed}};
    for (const Case& k : cases) {
        Gs().stage = k.stage;
        Gs().room = k.room;
        EXPECT_EQ(Enemy_AttackHit(c_), k.result) << int(k.stage) << "/" << int(k.room);
    }
}

TEST_F(AttackTest, AHitOnTheSecondSphereCountsEveryBoxTestedBefore) {
    // A stand-in target with two spheres: the first far off, the second on
    // the creature's third box.
    const GuestAddr t = MakeCreature(2, 0, 0, 0);
    const GuestAddr s = Crt_malloc(2 * sizeof(HitSphere));
    // The last field of a sphere says whether another follows, so 1 here and 0 in the next record
    // make a list of two. Part 255 ties a sphere to the body itself.
    g_ref<HitSphere>(s) = HitSphere{{5000, 0, 0}, 100, 100, 255, 1};
    g_ref<HitSphere>(s + sizeof(HitSphere)) = HitSphere{{0, 0, 0}, 100, 100, 255, 0};
    ObjAt(t).hit_spheres = s;
    Gs().player_standin = t;
    C().fight_flags = kFightStandin;
    // From the creature at z 1000 the boxes land at z 4000, 3000 and 0; the third sits on the
    // second sphere, and none comes near the first sphere at x 5000.
    SetBoxes(c_, {Box(0, 0, 3000), Box(0, 0, 2000), Box(0, 0, -1000)});
    C().anim_frame = 2;
    // The count runs on across spheres: three boxes missed the first sphere and two more missed
    // the second before the hit, which gives 5 and not the box's own index of 2.
    EXPECT_EQ(Enemy_AttackHit(c_), 3 + 2);
    EXPECT_EQ(Scratch_Depth(), depth_);
}

TEST_F(AttackTest, BoxesOnPartsTurnWithTheBody) {
    // The creature at (500, 0, 0) facing +x: its part 3 stands 300 above its
    // feet; a box 500 behind that part (-z in the part's frame) lies at x 0,
    // 300 above the ground: inside the player's sphere. The same box ahead
    // lies at x 1000.
    const GuestAddr c = MakeCreature(2, 500, 0, 0, 1024);
    // A body without parts has nowhere to hang a box on part 3, and such a box counts as a miss,
    // so the first case depends on this.
    ASSERT_NE(ObjAt(c).parts, 0u);
    for (auto [z, result] : {std::pair<i16, i32>{-500, 0}, {500, kAttackMissed}}) {
        SetBoxes(c, {Box(0, 0, z, 0, 10, 3)});
        ObjAt(c).anim_frame = 2;
        EXPECT_EQ(Enemy_AttackHit(c), result) << z;
    }
}

TEST_F(AttackTest, MissingPartsAndAnEmptyStandInAreHandledSafely) {
    // A box on a part the body lacks misses in its window and is counted.
    SetBoxes(c_, {Box(0, kSphereY, -700, 0, 10, 40), Box(0, kSphereY, -700)});
    C().anim_frame = 2;
    EXPECT_EQ(Enemy_AttackHit(c_), 1);
    SetBoxes(c_, {Box(0, kSphereY, -700, 0, 10, 40)});
    // The result is kAttackMissed and not kAttackNoBox because the box was in its time window,
    // even though its part could not be found.
    EXPECT_EQ(Enemy_AttackHit(c_), kAttackMissed);
    // A target sphere on a missing part is skipped: no box is counted for it.
    const GuestAddr t = MakeCreature(2, 0, 0, 0, 0, 3);
    const GuestAddr s = Crt_malloc(2 * sizeof(HitSphere));
    g_ref<HitSphere>(s) = HitSphere{{0, 0, 0}, 100, 100, 9, 1};
    g_ref<HitSphere>(s + sizeof(HitSphere)) = HitSphere{{0, 0, 0}, 100, 100, 255, 0};
    ObjAt(t).hit_spheres = s;
    Gs().player_standin = t;
    C().fight_flags = kFightStandin;
    SetBoxes(c_, {Box(0, 0, -1000)});
    // Had the skipped sphere counted its box, the hit on the second sphere would return 1.
    EXPECT_EQ(Enemy_AttackHit(c_), 0);
    // No stand-in: nothing can be hit, nothing is tested.
    Gs().player_standin = 0;
    EXPECT_EQ(Enemy_AttackHit(c_), kAttackCannotHit);
    // The hit just above left the window bit set, so the refusal has to clear it as well as return
    // early.
    EXPECT_EQ(C().fight_flags & kFightWindow, 0u);
    EXPECT_EQ(Scratch_Depth(), depth_);
}

// Damaged attack-box lists from model data: each walk stops inside guest
// memory, at its end or after 64 entries, in both attack tests.
TEST_F(AttackTest, DamagedBoxListsEndInsideGuestMemory) {
    // A quad is four x, z pairs of halfwords, 16 bytes in all; this one surrounds the origin,
    // where the player stands.
    const GuestAddr quad = Crt_malloc(16);
    const i16 corners[8] = {-100, -100, -100, 100, 100, 100, 100, -100};  // around the player
    for (u32 i = 0; i < 8; ++i) g_set_i16(quad + 2 * i, corners[i]);
    // 100 entries marked "more" up to the last one; only entry 70 touches.
    const GuestAddr unmarked = Crt_malloc(100 * sizeof(AttackBox));
    for (u32 i = 0; i < 100; ++i) {
        // Entry 70 alone would land on the player (1000 - 1000 = 0). The walk stops after 64
        // entries, indices 0 to 63, so the expected answer is a miss; a hit would show that it ran
        // on.
        AttackBox b = Box(0, kSphereY, i == 70 ? -1000 : 0);
        b.more = 1;
        g_ref<AttackBox>(unmarked + i * sizeof(AttackBox)) = b;
    }
    // The last entry of guest memory, marked "more".
    const GuestAddr last = kGuestEnd - sizeof(AttackBox);
    AttackBox b = Box(0, kSphereY, 0);
    b.more = 1;
    g_ref<AttackBox>(last) = b;
    // The first three lists have no entry that can be read whole, so they end as kAttackNoBox. The
    // last two have readable entries in their time window, so they end as kAttackMissed.
    struct Case {
        const char* what;
        GuestAddr list;
        i32 result;
    } cases[] = {
        {"a list below the image", 0x1000, kAttackNoBox},
        {"a list past guest memory", 0x2887000, kAttackNoBox},
        {"a list across the end of guest memory", kGuestEnd - 8, kAttackNoBox},
        {"the last entry of guest memory says more", last, kAttackMissed},
        {"a list without its end mark", unmarked, kAttackMissed},
    };
    C().anim_frame = 5;
    for (const Case& k : cases) {
        // The address goes straight into the record because SetBoxes would build a proper list.
        C().attack_boxes = k.list;
        EXPECT_EQ(Enemy_AttackHit(c_), k.result) << k.what;
        // Both attack tests walk the same list, so a bound kept in one and lost in the other shows
        // up here.
        EXPECT_EQ(Enemy_AttackInQuad(c_, quad), k.result) << k.what;
        EXPECT_EQ(Scratch_Depth(), depth_) << k.what;
    }
}

TEST(SphereHit, TouchingCountsAndOneApartDoesNot) {
    FreshGuest();
    // Each record is four halfwords, x, y, z and radius, so 16 bytes between the two leave them
    // apart. The half-heights travel as arguments, not in the record.
    const GuestAddr a = 0x700000, b = 0x700010;
    // Height is a test of its own: with half-heights 20 and 30, a y distance of 50 touches and 51
    // does not. In the wide cases 50,000 squared is 2,500,000,000, which a signed 32-bit value
    // cannot hold; wrapped to a negative number it would look closer than the radii. The last pair
    // has radii that add up to exactly 50,000 and touches.
    struct Case {
        i16 ax, ay, az, ar, bx, by, bz, br;
        i32 ha, hb;
        u32 hit;
    } cases[] = {
        {0, 0, 0, 100, 300, 0, 0, 200, 10, 10, 1},         // x touching
        {0, 0, 0, 100, 301, 0, 0, 200, 10, 10, 0},         // x one apart
        {0, 0, 0, 100, 0, 0, -300, 200, 10, 10, 1},        // z touching
        {0, 0, 0, 100, 0, 0, -301, 200, 10, 10, 0},        // z one apart
        {0, 0, 0, 100, 0, 50, 0, 100, 20, 30, 1},          // y at ha + hb
        {0, 0, 0, 100, 0, -51, 0, 100, 20, 30, 0},         // y one past
        {-25000, 0, 0, 100, 25000, 0, 0, 100, 10, 10, 0},  // 50,000 apart
        {-25000, 0, 0, 25000, 25000, 0, 0, 25000, 10, 10, 1},
    };
    for (const Case& k : cases) {
        const i16 ra[4] = {k.ax, k.ay, k.az, k.ar}, rb[4] = {k.bx, k.by, k.bz, k.br};
        for (u32 i = 0; i < 4; ++i) {
            g_set_i16(a + 2 * i, ra[i]);
            g_set_i16(b + 2 * i, rb[i]);
        }
        EXPECT_EQ(Sphere_Hit(a, b, k.ha, k.hb), k.hit)
            << k.ax << "," << k.ay << "," << k.az << " / " << k.bx << "," << k.by << "," << k.bz;
    }
}

TEST_F(AttackTest, TheQuadTestTakesBoxesAsPointsWithoutTheEarlyWindow) {
    const GuestAddr quad = Crt_malloc(16);
    const i16 corners[8] = {-100, 1400, -100, 1600, 100, 1600, 100, 1400};  // around (0, 1500)
    for (u32 i = 0; i < 8; ++i) g_set_i16(quad + 2 * i, corners[i]);
    // With the creature at z 1000, an offset of 500 puts the box centre at 1500, inside the quad,
    // and 0 leaves it at 1000, outside. At frame 1 the box, whose first frame is 2, would open the
    // early window in Enemy_AttackHit, but here it gives kAttackNoBox.
    struct Case {
        const char* what;
        i16 z;
        u16 frame;
        i32 result;
    } cases[] = {
        {"inside", 500, 4, 0},
        {"outside", 0, 4, kAttackMissed},
        {"out of its window", 500, 21, kAttackNoBox},
        {"in the early window only", 500, 1, kAttackNoBox},
    };
    for (const Case& k : cases) {
        SetBoxes(c_, {Box(0, 0, k.z, 2, 10)});
        C().anim_frame = k.frame;
        // Starting from zero flags shows that this attack test does not raise the window bit, even
        // for a box that hits.
        C().fight_flags = 0;
        EXPECT_EQ(Enemy_AttackInQuad(c_, quad), k.result) << k.what;
        EXPECT_EQ(C().attack_hit, k.result) << k.what;
        EXPECT_EQ(C().fight_flags, 0u) << k.what;
    }
    SetBoxes(c_, {});
    EXPECT_EQ(Enemy_AttackInQuad(c_, quad), kAttackNoBox);
    EXPECT_EQ(Scratch_Depth(), depth_);
}

TEST_F(AttackTest, TheTokenGoesToOneCreatureAndOnlyItsHolderClearsIt) {
    const GuestAddr other = MakeCreature(2, 0, 0, -1000);
    // Bit 0x10 stands for another use of the shared bits. The token is bit 0, so taking it must
    // give 0x11 and returning it 0x10.
    CreatureBits_Put(0x10);
    EXPECT_EQ(Enemy_TryBite(c_), 1u);
    // The refused creature gets 0 and the shared bits stay as the holder left them.
    EXPECT_EQ(Enemy_TryBite(other), 0u);
    EXPECT_EQ(CreatureBits(), 0x11u);
    EXPECT_EQ(C().fight_flags & kFightToken, kFightToken);
    // The holder also records the token in its own bits, so both places and the fight flag must
    // agree after taking and after returning it.
    EXPECT_EQ(CreatureAt(c_).own_bits & 1, 1u);
    // The creature that never took it leaves the bit alone, and is targetable again.
    ObjAt(other).flags &= ~kObjTargetable;
    Enemy_BiteOff(other);
    EXPECT_EQ(CreatureBits(), 0x11u);
    EXPECT_NE(ObjAt(other).flags & kObjTargetable, 0u);
    Enemy_BiteOff(c_);
    EXPECT_EQ(CreatureBits(), 0x10u);
    EXPECT_EQ(C().fight_flags & kFightToken, 0u);
    EXPECT_EQ(CreatureAt(c_).own_bits & 1, 0u);
}

TEST_F(AttackTest, ABlowSetsThePlayersHitByDifficultyCharacterAndKind) {
    // The low byte of the state word is 2 for a blow and the next byte is the kind; kind 2 also
    // puts the variant in the top byte, so 10 gives 0x0A000202. Difficulty 0 and character 3 turn
    // the kind into 1, and character 3 takes half the damage. Kind 2 turns the player to the
    // creature's yaw (1024), kind 3 to the opposite one (3072). The direction is worked out after
    // that turn, which gives 0 and 2, while an unturned player at yaw 0 gets 1.
    struct Case {
        u8 difficulty, character;
        u32 kind, variant;
        u32 state;
        u16 damage;
        i16 yaw;  // the player's, the creature facing 1024
        i16 direction;
    } cases[] = {
        {1, 0, 1, 0, 0x0102, 100, 0, 1},          {1, 0, 2, 10, 0x0A000202, 100, 1024, 0},
        {2, 1, 2, 100, 0x64000202, 100, 1024, 0}, {1, 0, 3, 0, 0x0302, 100, 3072, 2},
        {0, 0, 2, 10, 0x0102, 100, 0, 1},         {0, 0, 3, 0, 0x0102, 100, 0, 1},
        {2, 3, 3, 0, 0x0102, 50, 0, 1},           {1, 3, 1, 0, 0x0102, 50, 0, 1},
    };
    C().yaw = 1024;
    for (const Case& k : cases) {
        Gs().progress.difficulty = k.difficulty;
        Gs().progress.character = k.character;
        // Kinds 2 and 3 turn the player, so the yaw has to be put back before the next case.
        P().yaw = 0;
        P().hit_marks = 0;
        Player_Hurt(c_, 100, k.kind, k.variant);
        const std::string what = std::to_string(k.difficulty) + "/" + std::to_string(k.character) + " kind " +
                                 std::to_string(k.kind);
        EXPECT_EQ(P().state_word, k.state) << what;
        EXPECT_EQ(P().hit_damage, k.damage) << what;
        EXPECT_EQ(P().yaw, k.yaw) << what;
        EXPECT_EQ(P().hit_direction, k.direction) << what;
        // This is the same bit that makes Enemy_AttackHit answer kAttackCannotHit, so one blow
        // holds off the next until the mark is cleared.
        EXPECT_EQ(P().hit_marks, 1) << what;
        EXPECT_EQ(g_ref<PlayerWork>(player() + 0x1C0).holder, c_) << what;
    }
}

TEST_F(AttackTest, ABlowAimedAtTheStandInGivesItTheDirection) {
    Gs().progress.difficulty = 1;
    C().yaw = 2048;
    C().fight_flags = kFightStandin;
    const GuestAddr t = MakeCreature(2, 0, 0, 0, 1024);
    Gs().player_standin = t;
    // Directions run from 0 to 3, so 7 cannot be a result and a stray write to the player would
    // show.
    P().hit_direction = 7;
    Player_Hurt(c_, 30, 1, 0);
    EXPECT_EQ(ObjAt(t).hit_direction, 1);
    EXPECT_EQ(P().hit_direction, 7);
    EXPECT_EQ(P().hit_damage, 30);
    // Without a stand-in the player is still hurt; no direction is written.
    Gs().player_standin = 0;
    P().hit_damage = 0;
    Player_Hurt(c_, 40, 1, 0);
    EXPECT_EQ(P().hit_damage, 40);
    EXPECT_EQ(P().hit_direction, 7);
    // With no target the direction routine answers 0, which is also a real direction, so the
    // return value alone does not tell the two apart.
    EXPECT_EQ(Enemy_HitDir(c_), 0u);
}

TEST_F(AttackTest, AHoldSeizesThePlayerThroughTheDamageScale) {
    g_seen.clear();
    Routine_SetObserver(Seen);
    // Movement, pending damage and foot mode start out non-zero, so the zeros below come from the
    // hold and not from the set-up.
    P().move[0] = 5;
    P().move[2] = 7;
    P().hit_damage = 9;
    P().foot_mode = 0x11;
    const i16 hp = P().health;
    Player_Hold(c_, 300, rid::Anim_Step);
    Routine_SetObserver(nullptr);
    // The low byte is 5 here, where a plain blow leaves 2, so a hold puts the player in a
    // different top state.
    EXPECT_EQ(P().state_word, 0x0205u);
    EXPECT_EQ(P().hit_marks, 1);
    // Joined with OR, the three parts give zero only if each of them is zero.
    EXPECT_EQ(P().move[0] | P().move[1] | P().move[2], 0);
    EXPECT_EQ(P().hit_damage, 0);
    EXPECT_EQ(g_ref<PlayerWork>(player() + 0x1C0).holder, c_);
    EXPECT_EQ(Gs().hold_routine, rid::Anim_Step);
    EXPECT_EQ(P().foot_mode, 0);
    EXPECT_NE(P().flags & kObjNoObjTest, 0u);
    // The hold takes the damage through the player's own scale.
    EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(300)));
    // In game mode 4 an empty health starts nothing more.
    Gs().game_mode = 4;
    P().health = -5;
    Player_Hold(c_, 300, rid::Anim_Step);
    EXPECT_EQ(Gs().game_mode, 4);
}

TEST_F(AttackTest, AHoldTakesTheDifficultysScaleAndNeverHeals) {
    // Taking 300 from 1000 on difficulty 2 costs 900, or 600 with the doubling flag, or 750 with
    // the 2.5 flag; with both flags set the doubling counts. Difficulty 0 costs 200. For the long
    // losses, 100 - 40000 is -39900, which would wrap in 16 bits to 25636, a healthy value; the
    // result must stay at -32768.
    struct Case {
        const char* what;
        u8 difficulty;
        bool twice, two_and_half;  // flags (2,38) and (2,39)
        i16 hp;
        u32 damage;
        i16 hp_after;
    } cases[] = {
        {"difficulty 2 triples", 2, false, false, 1000, 300, 100},
        {"(2,38) doubles", 2, true, false, 1000, 300, 400},
        {"(2,39) takes 2.5", 2, false, true, 1000, 300, 250},
        {"(2,38) before (2,39)", 2, true, true, 1000, 300, 400},
        {"(2,38) only on difficulty 2", 1, true, false, 1000, 300, 700},
        {"difficulty 0 takes two thirds", 0, false, false, 1000, 300, 800},
        // Losses past the 16-bit range stop at its bottom instead of wrapping.
        {"difficulty 1, 40000", 1, false, false, 100, 40000, -32768},
        {"difficulty 2, 11000 x 3", 2, false, false, 100, 11000, -32768},
        {"(2,38), 9000 x 2 on a health below 0", 2, true, false, -30000, 9000, -32768},
        {"exactly the bottom", 1, false, false, 0, 32768, -32768},
    };
    // Game mode 4: the game over of an emptied health is the task test's.
    Gs().game_mode = 4;
    for (const Case& k : cases) {
        Gs().progress.difficulty = k.difficulty;
        // Both flags are written for each case, cleared ones too, so a scale does not carry over
        // into the next case.
        Flag_Set(kFlagDamageTwice, k.twice ? 1 : 0);
        Flag_Set(kFlagDamageTwoAndHalf, k.two_and_half ? 1 : 0);
        P().health = k.hp;
        Player_Hold(c_, k.damage, rid::Anim_Step);
        EXPECT_EQ(P().health, k.hp_after) << k.what;
        EXPECT_EQ(P().state_word, 0x0205u) << k.what;
    }
}

TEST_F(AttackTest, TheReleaseLetsGoAndStopsTheCreaturesLights) {
    // The fields start with more bits set than the release may clear: bit 2 of the hit marks goes
    // (7 becomes 3), bit 0 of the two lights goes (0x43 becomes 0x42), and the neighbouring bits
    // have to stay.
    C().hit_marks = 0x7;
    C().flags = kObjActive | 0x2070 | 0x100;
    C().fight_flags = kFightToken | kFightWindow;
    CreatureAt(c_).own_bits = 1;
    CreatureBits_Put(1);
    C().lights[0].flags = 0x43;
    C().lights[1].flags = 0x81;
    g_ref<PlayerWork>(player() + 0x1C0).struggle = 60;
    Flag_Set(kFlagCameraTickOff, 1);
    const u32 player_state = P().state_word;
    Player_Release(c_);
    EXPECT_EQ(C().hit_marks, 0x3);
    // The bits in 0x2070 are dropped except that kObjTargetable ends up set, so the creature can
    // be aimed at again; kObjActive and 0x100 are left alone.
    EXPECT_EQ(C().flags, kObjActive | kObjTargetable | 0x100);
    EXPECT_EQ(C().fight_flags, kFightWindow);
    // The release takes kFightToken off the fight flags but leaves the token bit in the creature's
    // own bits and in the shared ones. Enemy_BiteOff is the call that gives those back.
    EXPECT_EQ(CreatureAt(c_).own_bits, 1u);
    EXPECT_EQ(CreatureBits(), 1u);
    EXPECT_EQ(C().lights[0].flags, 0x42);
    EXPECT_EQ(C().lights[1].flags, 0x80);
    EXPECT_EQ(g_ref<PlayerWork>(player() + 0x1C0).struggle, 0);
    EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 0u);
    // Letting go does not move the player to another state; code that relies on the release must
    // not expect that.
    EXPECT_EQ(P().state_word, player_state);
}

TEST_F(AttackTest, BleedingStartsOnLowBytesUpTo128) {
    // A low byte of 128 starts the bleeding and 129 does not. A start returns the argument and
    // sets the counter to 1200, even from 5000, so it replaces the old value instead of adding to
    // it. Character 2 with 200 starts nothing, yet its counter grows by 250, from 100 to 350.
    // Character 3 keeps its 40.
    struct Case {
        u8 character;
        u8 low;
        u16 before;
        u32 result;
        u16 after;
    } cases[] = {
        {0, 128, 0, 500, 1200}, {0, 129, 0, 0, 0}, {1, 0, 5000, 500, 1200}, {2, 200, 100, 0, 350}, {3, 0, 40, 0, 40},
    };
    for (const Case& k : cases) {
        Gs().progress.character = k.character;
        const u16 seed = SeedFor(k.low);
        // SeedFor has already drawn from this state, so the seed is written again for Player_Bleed
        // to draw the wanted byte.
        g_set_u16(kRand8State, seed);
        P().bleeding = k.before;
        EXPECT_EQ(Player_Bleed(500), k.result) << int(k.character) << " " << int(k.low);
        EXPECT_EQ(P().bleeding, k.after) << int(k.character) << " " << int(k.low);
        // Character 3 draws nothing.
        if (k.character == 3) {
            EXPECT_EQ(g_u16(kRand8State), seed);
        }
    }
}

TEST_F(AttackTest, TheDirectionRoutinesCompareQuadrants) {
    // Enemy_HitDir: the creature's quadrant less the target's.
    struct Dir {
        i16 creature, target;
        u32 dir;
    } dirs[] = {{0, 0, 0},   {1024, 0, 1}, {0, 1024, 3}, {2048, 0, 2},
                {511, 0, 0}, {512, 0, 1},  {3584, 0, 0}, {-512, 0, 0}};
    for (const Dir& k : dirs) {
        C().yaw = k.creature;
        P().yaw = k.target;
        EXPECT_EQ(Enemy_HitDir(c_), k.dir) << k.creature << " " << k.target;
        EXPECT_EQ(P().hit_direction, static_cast<i16>(k.dir));
    }
    // Obj_HitDir: the blow's quadrant is that of d + 2560.
    struct Blow {
        i16 yaw, blow;
        u32 dir;
    } blows[] = {{0, 1536, 0}, {0, 2560, 3}, {0, 0, 2}, {1024, 1536, 1}, {0, 1535, 1}, {0, 3584, 2}, {2048, 512, 3}};
    for (const Blow& k : blows) {
        C().yaw = k.yaw;
        // The routine reads the blow's angle from this field and writes the direction over it, so
        // the angle has to be set again before each call; a second call would take the direction
        // for an angle.
        C().hit_direction = k.blow;
        EXPECT_EQ(Obj_HitDir(c_), k.dir) << k.yaw << " " << k.blow;
        EXPECT_EQ(C().hit_direction, static_cast<i16>(k.dir));
    }
}

TEST_F(AttackTest, AStepTowardAPointIsCutToItsLength) {
    const GuestAddr from = Crt_malloc(8), to = Crt_malloc(8), out = Crt_malloc(8);
    // The result is the full distance while the point is farther than the step, and 0 once the
    // step reaches it, at which point the output is the whole remaining way. In the 3-4-5 case a
    // step of 500 over 5000 gives a tenth of the way, 300 and 400. In the last case the squares
    // add up to 7,200,000,000, so the sum needs more than 32 bits; the root is cut down to 84852.
    struct Case {
        i16 fx, fz, tx, tz;
        i32 step;
        u32 result;
        i16 ox, oz;
    } cases[] = {
        {0, 0, 0, 1000, 100, 1000, 0, 100},                     // along +z
        {0, 0, 3000, 4000, 500, 5000, 300, 400},                // a 3-4-5 way
        {0, 0, 30, 40, 100, 0, 30, 40},                         // shorter than the step: the whole way
        {0, 0, 30, 40, 50, 0, 30, 40},                          // exactly the step
        {-30000, -30000, 30000, 30000, 1000, 84852, 707, 707},  // beyond 32-bit squares
    };
    for (const Case& k : cases) {
        g_set_i16(from, k.fx);
        g_set_i16(from + 4, k.fz);
        g_set_i16(to, k.tx);
        g_set_i16(to + 4, k.tz);
        // The 99 shows that the routine writes the y of its output as 0 and does not leave it
        // untouched.
        g_set_i16(out + 2, 99);
        EXPECT_EQ(Vec_StepXZ(from, to, k.step, out), k.result) << k.tx << "," << k.tz;
        // One unit either way is allowed for rounding in the scaled step; the returned distance
        // must match exactly.
        EXPECT_NEAR(g_i16(out), k.ox, 1) << k.tx << "," << k.tz;
        EXPECT_EQ(g_i16(out + 2), 0);
        EXPECT_NEAR(g_i16(out + 4), k.oz, 1) << k.tx << "," << k.tz;
    }
}

TEST_F(AttackTest, TheTurnFromTheHeadUsesPart15AndPutsThePositionBack) {
    // The point at (1000, 0, 1000) lies straight ahead (+z) of a head at
    // (1000, 0) and half a quarter turn off from the object's feet at the origin.
    const GuestAddr point = Crt_malloc(8);
    g_set_i16(point, 1000);
    g_set_i16(point + 2, 0);
    g_set_i16(point + 4, 1000);
    const GuestAddr c = MakeCreature(2, 0, 0, 0, 0, 20);
    // Move the head part off the body's axis.
    const GuestAddr head = Obj_Part(ObjAt(c).parts, 15);
    // The part address is written through next, so a missing part has to stop the test here.
    ASSERT_NE(head, 0u);
    PartAt(head).x = 1000;
    PartAt(head).z = 0;
    // 4096 is a whole turn, so a single call can reach the goal. A turn worked out from the feet
    // would end at 512 instead of 0.
    Obj_TurnFromHead(c, 4096, point);
    EXPECT_EQ(ObjAt(c).yaw & 0xFFF, 0);  // from (1000, 0) the point lies along +z
    // The position is checked because the turn is measured from the head's place, and the object
    // must stand where it did before the call.
    EXPECT_EQ(ObjAt(c).x, 0);
    EXPECT_EQ(ObjAt(c).z, 0);
    // Without part 15 the object turns from its own position.
    const GuestAddr d = MakeCreature(3, 0, 0, 0, 0, 5);
    Obj_TurnFromHead(d, 4096, point);
    // From the origin the point lies an eighth of a turn aside, and 4096 / 8 is 512.
    EXPECT_EQ(ObjAt(d).yaw & 0xFFF, 512);
}

TEST_F(AttackTest, ARandomZonePointDrawsFromAtMostSixteenZones) {
    // Twenty records are laid out, more than the 17 the largest count claims, so a draw beyond the
    // limit of sixteen would read real data and fail on its values.
    const GuestAddr list = Crt_malloc(kZoneTableHeader + 20 * sizeof(ZoneRecord));
    for (u32 i = 0; i < 20; ++i) {
        ZoneRecord& z = g_ref<ZoneRecord>(list + kZoneTableHeader + sizeof(ZoneRecord) * i);
        // The coordinates are multiples of the index, so the point alone tells which zone was
        // drawn.
        z.x = static_cast<i16>(100 * i);
        z.y = static_cast<i16>(-10 * i);
        z.z = static_cast<i16>(7 * i);
    }
    Gs().zones = list;
    const GuestAddr out = Crt_malloc(8);
    // The zone is the drawn byte modulo the count, with the count held to 16: 13 modulo 5 is 3,
    // and for a count of 17 a draw of 20 gives 20 modulo 16, which is 4, where modulo 17 would
    // give 3. A count of zero or below draws nothing.
    struct Case {
        i16 count;
        u8 low;
        i16 zone;  // -1: none drawn
    } cases[] = {{5, 13, 3}, {5, 4, 4}, {0, 13, -1}, {-2, 13, -1}, {17, 20, 4}, {17, 15, 15}};
    for (const Case& k : cases) {
        // The count is the first halfword of the list's header, and changing it alone shortens or
        // lengthens the list the routine sees.
        g_set_i16(list, k.count);
        const u16 seed = SeedFor(k.low);
        g_set_u16(kRand8State, seed);
        C().zone_heading = 0;
        C().zone = -1;
        Zone_RandomPoint(c_, out);
        if (k.zone < 0) {
            // With no zones the generator must not move on, as later draws would change; the
            // output then gets the creature's own x and z, so the caller still has a usable point.
            EXPECT_EQ(g_u16(kRand8State), seed) << k.count;
            EXPECT_EQ(C().zone_heading, 0) << k.count;
            EXPECT_EQ(g_i16(out), C().x);
            EXPECT_EQ(g_i16(out + 4), C().z);
        } else {
            EXPECT_EQ(C().zone_heading, 1) << k.count;
            EXPECT_EQ(C().zone, k.zone) << k.count;
            EXPECT_EQ(g_i16(out), 100 * k.zone);
            EXPECT_EQ(g_i16(out + 2), -10 * k.zone);
            EXPECT_EQ(g_i16(out + 4), 7 * k.zone);
        }
    }
}

}  // namespace
}  // namespace creature_test
