// The fighter kit itself: the frame's order (a layout whose hooks record
// what they find), the training refill of the families on the kit's frame,
// the pad copies and the foe fields, the head limit, the power and attack id
// past their tables, and the two target picks where they part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extra/fighter_kit.h"
#include "extra/hum.h"
#include "extra/kallo.h"
#include "extra/kcomp.h"
#include "extra/kino.h"
#include "extra/krex.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "state/collision_data.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "support/fighter_room.h"
#include "support/guest_machine.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

// A family of the test's own in free guest RAM: its work block, its state
// set with a main table of nothing, power and attack ids for 4 actions.
constexpr GuestAddr kWork = 0x1800000, kSet = 0x1801000;
constexpr u16 kMain = 0x00, kPower = 0x40, kIds = 0x60;
constexpr u8 kHeld = 0x02, kPressed = 0x00, kFoe = 0x04, kAngle = 0x08, kBits = 0x0C, kCopy = 0x10, kFoeCopy = 0x20;
constexpr u16 kPadHeld = 0x1234, kPadPressed = 0x0042;
constexpr i16 kDamaged = 100, kMax = 900;
constexpr i16 kMove = 40;

constexpr FighterSide kSide = {kWork, kSet, fighter_test::kFighterModel1, 2, 0x87DC94, 0x87DC08, {0, 0}, 0};

// What each hook found when it ran, in the order they ran.
std::vector<std::string> g_log;
GuestAddr g_foe = 0;

std::string Seen(GuestAddr a) {
    const ObjectRecord& o = ObjAt(a);
    std::string s;
    s += g_u16(kWork + kHeld) == kPadHeld && g_u16(kWork + kPressed) == kPadPressed ? " pads" : "";
    s += g_u32(kWork + kFoe) == g_foe ? " foe" : "";
    s += o.health == kMax ? " refilled" : "";
    s += o.zone_target[2] == ObjAt(g_foe).z ? " point" : "";
    s += g_i16(kWork + kFoeCopy + 4) == ObjAt(g_foe).z ? " copy" : "";
    s += o.z != o.prev_z ? " moved" : "";
    s += o.head_mode != 0 ? " head" : "";
    s += (o.flags & kObjNoObjTest) ? " no-object-test" : "";
    s += o.hit_cooldown == 4 ? " counted" : "";
    s += g_u32(kWork + kCopy) == o.state_word ? " kept" : "";
    return s;
}

GuestAddr PickFoe(const FighterSide& s, GuestAddr a) {
    g_log.push_back("pick_foe:" + Seen(a));
    return Fighter_Foe(s, a);
}
void AfterMain(const FighterSide&, GuestAddr a) { g_log.push_back("after_main:" + Seen(a)); }
void BeforeTests(const FighterSide&, GuestAddr a) { g_log.push_back("before_tests:" + Seen(a)); }
void Attack(const FighterSide&, GuestAddr a, u32 action, FighterBlow& blow) {
    g_log.push_back("attack:" + Seen(a) + " action " + std::to_string(action) + " power " + std::to_string(blow.power) +
                    " id " + std::to_string(blow.attack_id) + " kind " + std::to_string(blow.kind));
}
void AfterAttack(const FighterSide&, GuestAddr a) { g_log.push_back("after_attack:" + Seen(a)); }

constexpr FighterLayout kRecording{
    .name = "Recording",
    .table = {kMain},
    .entries = {4, 4, 4, 4, 4, 4},
    .power = kPower,
    .attack_id = kIds,
    .pressed = kPressed,
    .held = kHeld,
    .foe = kFoe,
    .angle = kAngle,
    .bits = kBits,
    .state_copy = kCopy,
    .foe_copy = kFoeCopy,
    .no_object_test = true,
    .attack_kind = 7,
    .pick_foe = PickFoe,
    .after_main = AfterMain,
    .before_tests = BeforeTests,
    .attack = Attack,
    .after_attack = AfterAttack,
    .reports = VSN_FIGHTER_REPORTS("Recording"),
};

class FighterKitTest : public FighterRoomTest {
   protected:
    GuestAddr self_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        Gs().game_type = 2;
        g_fill(kWork, 0, 0x100);
        g_fill(kSet, 0, 0x100);
        for (u32 i = 0; i < 4; ++i) g_set_u32(kSet + kMain + 4 * i, rid::Nothing);
        for (u32 i = 0; i < 4; ++i) g_set_u16(kSet + kPower + 2 * i, static_cast<u16>(10 * (i + 1)));
        for (u32 i = 0; i < 4; ++i) g_set_u16(kSet + kIds + 2 * i, static_cast<u16>(i + 1));
        self_ = PlaceFighter(1, 41, 0, 0, -1500);
        g_foe = PlaceFighter(2, 42, 0, 0, 1500, 2048);
        Model_Setup(self_, fighter_test::kFighterModel1);
        Fighter_HeadSetUp(self_, 3, 2, 64, 64);
        ObjectRecord& o = ObjAt(self_);
        o.flags |= kObjNoWalls;
        o.health = kDamaged;
        o.max_health = kMax;
        o.move[2] = kMove;
        o.hit_cooldown = 5;
        o.head_mode = 0;
        o.state_word = Fighter_StateWord(1, 2, 1);
        g_log.clear();
    }
    // The human fighter of a wave room after its first frame, a target
    // 3000 in front of it and one 3000 behind.
    struct HumanAndTargets {
        GuestAddr human, front, behind;
    };
    HumanAndTargets HumanBetweenTwoTargets() {
        SetCharacter(9, 16, 1);
        MakeWaveRoom();
        const GuestAddr h = PlaceFighter(0, 23, 0, 0, 0);
        RunFighters(1, {{rid::Hum_Handler, h}});
        const GuestAddr front = MakeTarget(2, 0, 0, 3000), behind = MakeTarget(4, 0, 0, -3000);
        ObjAt(front).kind = ObjAt(behind).kind = 2;
        return {h, front, behind};
    }
};

// Every step at its place: the hooks see the pad copies and the foe from the
// pick on, the refill, the foe's position and its copy from main on, the
// move and the head from the tests on, the object test and the count-down
// at the blow (of the action's power and id, the layout's kind), and the
// state copy after it.
TEST_F(FighterKitTest, TheFrameRunsItsStepsInOrder) {
    Flag_Set(kFlagFullHealth, 1);
    g_set_u16(kSide.pad_held, kPadHeld);
    g_set_u16(kSide.pad_pressed, kPadPressed);
    Fighter_FrameOf(kSide, kRecording, self_);
    const std::vector<std::string> want = {
        "pick_foe: pads",
        "after_main: pads foe refilled point copy",
        "before_tests: pads foe refilled point copy moved head",
        "attack: pads foe refilled point copy moved head no-object-test counted action 2 power 30 id 3 kind 7",
        "after_attack: pads foe refilled point copy moved head no-object-test counted kept",
    };
    EXPECT_EQ(g_log, want);
}

// The angle word before main, or after the move where the layout says.
TEST_F(FighterKitTest, TheAngleIsMeasuredBeforeMainOrAfterTheMove) {
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after);
        FighterLayout l = kRecording;
        l.angle_after_move = after;
        l.pick_foe = nullptr;
        l.after_main = [](const FighterSide&, GuestAddr) { g_log.push_back(std::to_string(g_i16(kWork + kAngle))); };
        l.before_tests = nullptr;
        l.attack = nullptr;
        l.after_attack = nullptr;
        g_set_i16(kWork + kAngle, 777);
        g_log.clear();
        Fighter_FrameOf(kSide, l, self_);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0] == "777", after);
        EXPECT_NE(g_i16(kWork + kAngle), 777);
    }
}

// The head tracks the foe (mode 2) only with the head bit on and the foe
// within the limit; else it rests (mode 1).
TEST_F(FighterKitTest, TheHeadTracksOnlyWithItsBitOnAndTheFoeInView) {
    const struct {
        bool bit;
        i16 yaw;  // 0 faces the foe, 2048 turns the back on it
        u8 mode;
    } cases[] = {{true, 0, 2}, {false, 0, 1}, {true, 2048, 1}, {false, 2048, 1}};
    FighterLayout l = kRecording;
    l.pick_foe = nullptr;
    l.after_main = l.before_tests = l.after_attack = nullptr;
    l.attack = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.bit << " yaw " << c.yaw);
        ObjAt(self_).yaw = c.yaw;
        ObjAt(self_).head_mode = 0;
        Fighter_SetBit(kSide, l, kFighterHeadOn, c.bit);
        Fighter_FrameOf(kSide, l, self_);
        EXPECT_EQ(ObjAt(self_).head_mode, c.mode);
    }
}

// The wave player's frame names its PlayerWork in the guest word, counts the
// frame, updates its zone (which writes its zone distance) unless its flags
// say not (0x80), and counts down every object's flash frames; any other
// frame counts down only its own.
TEST_F(FighterKitTest, TheWavePlayerCountsItsFrameAndEveryObjectsFlash) {
    const struct { bool wave, no_zone; } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.wave ? "the wave player" : "a fighter") << " no zone " << c.no_zone);
        FighterLayout l = kRecording;
        l.wave_player = c.wave;
        l.pick_foe = nullptr;
        l.after_main = l.before_tests = l.after_attack = nullptr;
        l.attack = nullptr;
        g_set_u32(kPlayerWorkWord, 0);
        PlayerWorkOf(self_).frames = 7;
        ObjectRecord& o = ObjAt(self_);
        o.hit_cooldown = 5;
        o.zone_distance = 123;
        o.flags = (o.flags & ~kObjNoZoneUpdate) | (c.no_zone ? kObjNoZoneUpdate : 0);
        ObjAt(g_foe).hit_cooldown = 3;
        Fighter_FrameOf(kSide, l, self_);
        EXPECT_EQ(o.hit_cooldown, 4);
        EXPECT_EQ(ObjAt(g_foe).hit_cooldown, c.wave ? 2 : 3);
        EXPECT_EQ(g_u32(kPlayerWorkWord), c.wave ? self_ + kPlayerWorkOffset : 0u);
        EXPECT_EQ(PlayerWorkOf(self_).frames, c.wave ? 8 : 7);
        EXPECT_EQ(o.zone_distance != 123, c.wave && !c.no_zone) << "the zone update";
    }
}

// The foe is the record of the side's foe slot while the slot lies inside
// the room's objects, else the object itself.
TEST_F(FighterKitTest, TheFoeIsTheSlotsRecordOnlyInsideTheRoomsObjects) {
    const u32 count = ObjectCount();
    ASSERT_GT(count, 3u);
    for (const u32 slot : {1u, 2u, count - 1, count, count + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(slot);
        FighterSide side = kSide;
        side.foe_slot = slot;
        EXPECT_EQ(Fighter_Foe(side, self_), slot < count ? Slot(slot) : self_);
    }
}

// A half turn ends on its end frame, not a frame later: the sum of its
// shares cleared, the yaw turned by half a circle, the stance again.
TEST_F(FighterKitTest, AHalfTurnEndsOnItsEndFrame) {
    constexpr i32 kEnd = 12, kShares = 48;
    constexpr GuestAddr kSum = kWork + 0x30;
    SetFighterAnim(6, 60);
    SetFighterAnim(7, 60);
    const FighterAnim anims[2] = {{6, 0, 0, 0}, {7, 0, 0, 0}};
    ObjAt(self_).anim_set = fighter_test::kFighterModel1 + fighter_test::kFighterAnimSet;
    for (const u32 form : {0u, 1u}) {
        SCOPED_TRACE(form);
        const i32 turn = form ? -2048 : 2048;
        ObjectRecord& o = ObjAt(self_);
        o.yaw = 1000;
        o.state_word = Fighter_StateWord(1, 6, 0, form);
        Fighter_SetBit(kSide, kRecording, kFighterHeadOn, true);
        Fighter_HalfTurn(self_, kWork + kBits, kFighterHeadOn, kSum, anims, kShares, kEnd);
        EXPECT_FALSE(Fighter_Bit(kSide, kRecording, kFighterHeadOn));
        i32 ended_from = -1, calls = 0;
        while (o.state_word != Fighter_StateWord(1, 0) && calls < 100) {
            ended_from = Fighter_Frame(self_);
            Fighter_HalfTurn(self_, kWork + kBits, kFighterHeadOn, kSum, anims, kShares, kEnd);
            ++calls;
            if (o.state_word != Fighter_StateWord(1, 0)) {
                EXPECT_EQ(g_i16(kSum), calls * (turn / kShares));
            }
        }
        EXPECT_EQ(ended_from + 1, kEnd) << "the frame the half turn ended on";
        EXPECT_EQ(calls, kEnd);
        EXPECT_EQ(g_i16(kSum), 0);
        EXPECT_EQ(o.yaw, (1000 + turn) & 0xFFF);
    }
}

// The families on the kit's frame refill their health with the training
// flag set, and leave it without.
TEST_F(FighterKitTest, TheTrainingRefillFillsTheHealthOnlyWithTheFlag) {
    struct Case {
        const char* name;
        u32 handler;
        u32 anim_set;
        u8 kind;
    };
    const Case cases[] = {
        {"KAllo", rid::KAllo1_Handler, kKAlloAnimSet, 33},
        {"KComp", rid::KComp1_Handler, kKCompAnimSet, 39},
        {"KIno", rid::KIno1_Handler, kKInoAnimSet, 41},
        {"KRex", rid::KRex1_Handler, 0x2C84, 35},
    };
    for (const Case& c : cases) {
        for (const bool flag : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flag ? " with the flag" : " without it"));
            MakeFighterModel(fighter_test::kFighterModel1, c.anim_set);
            const GuestAddr f = PlaceFighter(1, c.kind, 0, 0, -1500);
            Flag_Set(kFlagFullHealth, 0);
            RunFighters(1, {{c.handler, f}});
            const i16 max = ObjAt(f).max_health;
            ASSERT_GT(max, 0);
            ObjAt(f).health = 0;  // alive: only a health below 0 is a death
            Flag_Set(kFlagFullHealth, flag ? 1 : 0);
            RunFighters(1, {{c.handler, f}});
            EXPECT_EQ(ObjAt(f).health, flag ? max : 0);
        }
    }
}

// The pads' words in the work block's copies, the foe's record in its word,
// its slot and the part of its first hit sphere in the object's fields.
TEST_F(FighterKitTest, TheFrameCopiesThePadsAndTheFoe) {
    MakeFighterModel(fighter_test::kFighterModel1, kKInoAnimSet);
    MakeFighterModel(fighter_test::kFighterModel2, kKInoAnimSet);
    const GuestAddr s1 = PlaceFighter(1, 41, 0, 0, -1500);
    const GuestAddr s2 = PlaceFighter(2, 42, 0, 0, 1500, 2048);
    RunFighters(1, {{rid::KIno1_Handler, s1}, {rid::KIno2_Handler, s2}});
    RunFighters(1, {{rid::KIno1_Handler, s1}}, [](u32) { return Pads{0x0200, 0x0100, 0, 0}; });
    const KInoWork& w = KInoWorkOf(KIno_Side(0));
    EXPECT_EQ(w.held, 0x0200);
    EXPECT_EQ(w.pressed, 0x0100);
    EXPECT_EQ(w.foe, s2);
    EXPECT_EQ(ObjAt(s1).look_slot, ObjAt(s2).slot);
    EXPECT_EQ(ObjAt(s1).look_part, 2) << "the part of KIno's first hit sphere";
    EXPECT_EQ(ObjAt(s1).zone_target[2], 1500);
}

// The head tracks the foe up to 1279 either side of the yaw, never at
// 1280, and never a foe that is the object itself.
TEST(FighterKit, TheHeadLimitIs1279) {
    constexpr GuestAddr kObject = 0x1802000, kOther = 0x1803000;
    const struct {
        i32 angle;
        GuestAddr foe;
        bool tracks;
    } cases[] = {{0, kOther, true},      {1279, kOther, true},  {-1279, kOther, true}, {1280, kOther, false},
                 {-1280, kOther, false}, {2047, kOther, false}, {0, kObject, false}};
    for (const auto& c : cases) EXPECT_EQ(Fighter_HeadTracks(c.angle, c.foe, kObject), c.tracks) << c.angle;
}

// The power and attack id by action, 0 from the Action table's size on,
// though the words past the table are not 0; a family that keeps its attack
// ids in the work block reads them there.
TEST(FighterKit, PowerAndIdAreZeroPastTheTable) {
    FreshGuest();
    const FighterSide& rex = KRex_Side(0);
    const FighterLayout& rl = KRex_Layout();
    const u32 actions = rl.entries[kFtAction];
    EXPECT_EQ(Fighter_Power(rex, rl, 11), 200);
    EXPECT_EQ(Fighter_AttackId(rex, rl, 11), 3);
    ASSERT_NE(g_i16(rex.state_set + rl.power + 2 * 16), 0) << "the word 16 past the powers is not 0";
    EXPECT_EQ(Fighter_Power(rex, rl, 16), 0);
    g_set_u16(rex.state_set + rl.attack_id + 2 * actions, 0x5555);
    EXPECT_EQ(Fighter_AttackId(rex, rl, actions), 0);
    EXPECT_EQ(Fighter_AttackId(rex, rl, 0xFFFFFFFF), 0);

    const KCompScheme& comp = KComp_Side(0);
    const FighterLayout& cl = *comp.layout;
    g_set_u16(comp.work + offsetof(KCompWork, attack_id) + 2 * 8, 6);
    g_set_u16(comp.work + offsetof(KCompWork, attack_id) + 2 * 9, 9);
    EXPECT_EQ(Fighter_AttackId(comp, cl, 8), 6);
    EXPECT_EQ(Fighter_AttackId(comp, cl, 9), 0);
    EXPECT_EQ(Fighter_Power(comp, cl, 8), 100);
    EXPECT_EQ(Fighter_Power(comp, cl, 9), 0);
}

// With 0x08 and 0x04 pressed while 0x08 is held, the second generation's
// pick only finds a target; the human fighter's finds one and then takes the
// next, in its own frame too.
TEST_F(FighterKitTest, TheHumanFightersPickTakesTheNextTargetTooWhereTheOthersStop) {
    const auto [h, front, behind] = HumanBetweenTwoTargets();
    const u16 held = 0x08, pressed = 0x0C;
    PlayerWorkOf(h).target = 0;
    const GuestAddr found = Fighter_TargetFoe(h, 0, 0x08, FighterTargetKeys::kFindOrNext);
    PlayerWorkOf(h).target = 0;
    const GuestAddr second_gen = Fighter_TargetFoe(h, held, pressed, FighterTargetKeys::kFindOrNext);
    PlayerWorkOf(h).target = 0;
    const GuestAddr human = Fighter_TargetFoe(h, held, pressed, FighterTargetKeys::kFindThenNext);
    ASSERT_TRUE(found == front || found == behind);
    EXPECT_EQ(second_gen, found);
    EXPECT_EQ(human, found == front ? behind : front);

    PlayerWorkOf(h).target = 0;
    RunFighters(1, {{rid::Hum_Handler, h}}, [&](u32) { return Pads{held, pressed, 0, 0}; });
    EXPECT_EQ(HumWork().foe, human);
}

// From a current target, 0x04 newly pressed takes the next one only while
// 0x08 is held, under either pick; 0x08 held alone keeps it.
TEST_F(FighterKitTest, TheNextTargetNeedsTheFaceKeyHeld) {
    const auto [h, front, behind] = HumanBetweenTwoTargets();
    const struct {
        u16 held, pressed;
        bool next;
    } cases[] = {{0, 0x04, false}, {0x08, 0, false}, {0x08, 0x04, true}, {0x04, 0x04, false}};
    for (const FighterTargetKeys keys : {FighterTargetKeys::kFindOrNext, FighterTargetKeys::kFindThenNext}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "held " << c.held << " pressed " << c.pressed << " keys " << static_cast<int>(keys));
            PlayerWorkOf(h).target = front;
            EXPECT_EQ(Fighter_TargetFoe(h, c.held, c.pressed, keys), c.next ? behind : front);
        }
    }
}

// The wall test keeps the body's wall circle in front of a wall it crosses,
// unless the body's flags (0x10) take it off the walls.
TEST_F(FighterKitTest, TheWallTestRunsUnlessTheFlagsTakeTheBodyOffTheWalls) {
    SetCollisionGroups({Polyline({{-1000, 0}, {1000, 0}})});  // its front is +z
    constexpr GuestAddr kCircle = kSet + 0x80;
    g_ref<CollCylinder>(kCircle) = CollCylinder{{0, 0, 0}, 100, 500, kCylOnObject, 0};
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "off the walls" : "on the walls");
        ObjectRecord& o = ObjAt(self_);
        o.cylinders_a = kCircle;
        o.flags = (o.flags & ~kObjNoWalls) | kObjNoObjTest | (off ? kObjNoWalls : 0);
        o.x = o.y = 0;
        o.z = 500;
        o.floor_layer = 0;
        Obj_UpdateMatrix(self_);
        Obj_SavePos(self_);
        o.z = -200;  // through the wall
        Fighter_Collide(self_);
        EXPECT_EQ(o.z, off ? -200 : 104);
    }
}

// A wave character's arrival: not targetable yet, at the room's entry point
// (its saved position too) facing the entry's direction, and the files of
// the weapon word's weapon and sub-weapon (here resident: nothing to load,
// the word and the loaded files as they were).
TEST_F(FighterKitTest, TheWaveEntryPlacesTheBodyAtTheEntryAndLoadsItsWeapons) {
    constexpr u16 kWeapons = 0x0310;  // weapon 0x10, sub-weapon 3
    SetCharacter(9, kWeapons, 1);
    MakeWaveRoom();
    GameState& g = Gs();
    g.entry_pos[0] = 300;
    g.entry_pos[1] = -20;
    g.entry_pos[2] = 700;
    g.entry_dir = 1234;
    const i16 weapon_file = g.loaded_weapon_file, sub_file = g.loaded_sub_file;
    ObjectRecord& o = ObjAt(self_);
    o.prev_x = o.prev_y = o.prev_z = 5;
    Fighter_WaveEntry(self_, false);
    EXPECT_EQ(o.flags, 3u);
    EXPECT_EQ(std::vector<i16>({o.x, o.y, o.z, o.prev_x, o.prev_y, o.prev_z}),
              std::vector<i16>({300, -20, 700, 300, -20, 700}));
    EXPECT_EQ(o.yaw, 1234);
    EXPECT_EQ(g.progress.weapon_word, kWeapons);
    EXPECT_EQ(g.loaded_weapon_file, weapon_file);
    EXPECT_EQ(g.loaded_sub_file, sub_file);
}

// The set-up puts the floor level at the level of the body's height (a
// floor each 1000 up, y growing downward) and keeps the health's maximum.
TEST_F(FighterKitTest, TheSetUpTakesTheFloorLevelOfItsHeight) {
    FighterSetUp v;
    v.health = 640;
    ObjAt(self_).anim_set = fighter_test::kFighterModel1 + fighter_test::kFighterAnimSet;
    for (const auto& [y, level] : std::vector<std::pair<i16, i16>>{{0, 0}, {-999, 0}, {-1000, 1}, {-2500, 2}}) {
        SCOPED_TRACE(y);
        ObjAt(self_).y = y;
        ObjAt(self_).floor_layer = 77;
        Fighter_SetUpBodyAt(self_, v, 0, 0, 0, kWork + kBits, g_foe);
        EXPECT_EQ(ObjAt(self_).floor_layer, level);
        EXPECT_EQ(ObjAt(self_).max_health, 640);
    }
}

}  // namespace
