// The KRap fighters: their state sets and tables in the image, init by side,
// the pad rules, the attacks frame by frame against a foe in reach, the
// super, the hurts and the dying, and a landed claw through the versus hit
// dispatcher.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "creatures/raptor.h"
#include "extra/fight_core.h"
#include "extra/krap.h"
#include "extra/versus.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/effect_object.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) { return PadSw(top, action, step, variant); }

TEST(KRapImage, TheStateSetsAndHitEffectTablesAreInTheImage) {
    FreshGuest();
    for (const GuestAddr set : {kKRapSet1, kKRapSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const bool two = set == kKRapSet2;
        // Body, cylinders and spheres: {x, y, z, radius, half-height, part | more << 8}.
        const std::vector<u16> shapes = {
            0, 0xFCE0, 0, 600, 800, 255, 0, 0,                                   // body, +0x0C..+0x0F not given
            0, 240, 0, 480, 380, 0x100, 0, 0, 288, 380, 300, 2,                  // cylinders
            0, 340, 0, 500, 700, 0x101, 0, 200, 0, 500, 500, 0x103, 0, 0, 0xFE70, 390, 440, 13,  // spheres
            0, 0, 0x8000, 0x2000, 0x1000, 0x0020, 0xFFFF, 0,                     // the super's sequence
        };
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        auto id = [two](u32 one, u32 other) { return two ? other : one; };
        const std::vector<u32> words = {
            id(rid::KRap1_Init, rid::KRap2_Init), id(rid::KRap1_Normal, rid::KRap2_Normal),
            id(rid::KRap1_Hit, rid::KRap2_Hit), rid::KRap_Die,
            id(rid::KRap1_Stand, rid::KRap2_Stand), id(rid::KRap1_Walk, rid::KRap2_Walk),
            id(rid::KRap1_Run, rid::KRap2_Run), id(rid::KRap1_Back, rid::KRap2_Back),
            id(rid::KRap1_Attack, rid::KRap2_Attack), id(rid::KRap1_Turn, rid::KRap2_Turn),
            id(rid::KRap1_Spin, rid::KRap2_Spin), id(rid::KRap1_Taunt, rid::KRap2_Taunt),
            id(rid::KRap1_Face8, rid::KRap2_Face8), id(rid::KRap1_Face9, rid::KRap2_Face9),
            id(rid::KRap1_HurtLight, rid::KRap2_HurtLight), id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack), id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtLight, rid::KRap2_HurtLight), id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack), id(rid::KRap1_HurtHard, rid::KRap2_HurtHard),
            id(rid::KRap1_Claw, rid::KRap2_Claw), id(rid::KRap1_Leap, rid::KRap2_Leap),
            id(rid::KRap1_Kick, rid::KRap2_Kick), id(rid::KRap1_Bite, rid::KRap2_Bite),
            id(rid::KRap1_Super, rid::KRap2_Super),
        };
        for (u32 i = 0; i < words.size(); ++i) {
            EXPECT_EQ(g_u32(set + 0x5C + 4 * i), words[i]) << "word " << i;
            EXPECT_NE(Routine_Find(words[i]), nullptr) << "word " << i;
        }
    }
    const u32 offsets[8] = {0x15CFC, 0x15EB8, 0x16168, 0x15FFC, 0x162AC, 0x164B8, 0x166EC, 0x168D0};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(g_u32(0x7033B8 + 4 * i), 0x662500 + offsets[i]);
        EXPECT_EQ(g_u32(0x7033D8 + 4 * i), 0x633000 + offsets[i]);
    }
    // The story raptor's lists are the same model's.
    for (u32 i = 0; i < 0x4C; ++i) EXPECT_EQ(g_u8(kRaptorBody + i), g_u8(kKRapSet1 + i)) << "byte " << i;
    EXPECT_EQ(kRaptorBody + 0x4C, 0x72002Cu);
}

TEST(KRapImage, TheTwinsHaveTheirOwnIdsAndOneBodyEach) {
    const u32 ones[] = {rid::KRap1_Handler, rid::KRap1_Init, rid::KRap1_Normal, rid::KRap1_HurtLight,
                        rid::KRap1_HurtBack, rid::KRap1_HurtHard, rid::KRap1_Hit, rid::KRap1_Stand,
                        rid::KRap1_Walk, rid::KRap1_Run, rid::KRap1_Back, rid::KRap1_Attack,
                        rid::KRap1_Turn, rid::KRap1_Spin, rid::KRap1_Taunt, rid::KRap1_Face8,
                        rid::KRap1_Face9, rid::KRap1_Claw, rid::KRap1_Leap, rid::KRap1_Kick,
                        rid::KRap1_Bite, rid::KRap1_Super};
    const u32 twos[] = {rid::KRap2_Handler, rid::KRap2_Init, rid::KRap2_Normal, rid::KRap2_HurtLight,
                        rid::KRap2_HurtBack, rid::KRap2_HurtHard, rid::KRap2_Hit, rid::KRap2_Stand,
                        rid::KRap2_Walk, rid::KRap2_Run, rid::KRap2_Back, rid::KRap2_Attack,
                        rid::KRap2_Turn, rid::KRap2_Spin, rid::KRap2_Taunt, rid::KRap2_Face8,
                        rid::KRap2_Face9, rid::KRap2_Claw, rid::KRap2_Leap, rid::KRap2_Kick,
                        rid::KRap2_Bite, rid::KRap2_Super};
    for (u32 i = 0; i < std::size(ones); ++i) {
        EXPECT_EQ(twos[i], ones[i] + (i < 7 ? 0x1A30u : 0x1B50u)) << Routine_Name(ones[i]);
        EXPECT_NE(Routine_Find(ones[i]), Routine_Find(twos[i]));
        EXPECT_NE(Routine_Find(twos[i]), nullptr);
    }
    EXPECT_EQ(rid::KRap_Die, 0x458310u);
}

// Both KRaps in the fighter room, side 2's model at 0x633000, facing each
// other 600 apart.
class KRapTest : public FighterRoomTest {
protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        for (const GuestAddr m : {kVsModel1, kVsModel2}) {
            MakeFighterModel(m, kKRapAnimSet);
            // The Kick's three parts hang from part 3, beside the claw's part 4.
            for (u32 j = 14; j <= 16; ++j) {
                ModelPartAt(m, j).parent = 3;
                ModelPartAt(m, j).offset[1] = 0;
            }
        }
        Gs().game_type = 2;
        g_set_u16(kRand8State, 0x1234);
        s1_ = PlaceFighter(1, 29, 0, 0, 0, 0);
        s2_ = PlaceFighter(2, 30, 0, 0, 600, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KRap1_Handler, s1_}, {rid::KRap2_Handler, s2_}}, pads);
    }
    // One routine of side 1 on its own with the work block's pad copies set.
    void Call(u32 id, u16 held = 0, u16 pressed = 0) {
        PadWorkOf(KRap_Side(0)).held = held;
        PadWorkOf(KRap_Side(0)).pressed = pressed;
        RoutineCall(id, s1_);
    }
};

TEST_F(KRapTest, InitSetsEachSideUpFromItsOwnRecord) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        const bool one = o == s1_;
        SCOPED_TRACE(one ? "side 1" : "side 2");
        EXPECT_EQ(r.health, 1200);
        EXPECT_EQ(r.max_health, 1200);
        EXPECT_EQ(r.flags & 0x0B, 0x0Bu);
        EXPECT_EQ(r.state_word, Sw(1, 0, 1));
        EXPECT_EQ(r.anim_set, (one ? 0x662500u : 0x633000u) + 0x2550);
        EXPECT_EQ(r.cylinders_a, one ? kKRapSet1 : kKRapSet2);
        EXPECT_EQ(r.cylinders_b, (one ? kKRapSet1 : kKRapSet2) + 0x10);
        EXPECT_EQ(r.hit_spheres, (one ? kKRapSet1 : kKRapSet2) + 0x28);
        EXPECT_EQ(r.key_index, one ? 7 : 0);  // the idle animation's first key
        EXPECT_EQ(r.head_part, 3);
        EXPECT_EQ(r.yaw_limit, 640);
        EXPECT_NE(r.shadow & 0x20, 0);
    }
    EXPECT_EQ(g_u32(kKRapWork1 + 4), s1_ + 0x1C0);
    EXPECT_EQ(g_u32(kKRapWork2 + 4), s2_ + 0x1C0);
}

// The pad rules of the moving states, first match writes; Walk, Run, Back
// and Turn turn by 90 first.
TEST_F(KRapTest, ThePadRulesChooseInTheirOrder) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 routine, action;
        u16 held, pressed;
        u32 want;
        i32 turn;
    } cases[] = {
        {rid::KRap1_Stand, 0, 0x0030, 0, Sw(1, 4, 0, 0), 0},        // 0x20 with 0x10: the 0x20 row
        {rid::KRap1_Stand, 0, 0x1060, 0, Sw(1, 4, 1, 0), 0},        // Leap
        {rid::KRap1_Stand, 0, 0x4020, 0, Sw(1, 4, 0, 2), 0},        // Claw's second form
        {rid::KRap1_Stand, 0, 0x8010, 0, Sw(1, 4, 2, 0), 0},        // Kick
        {rid::KRap1_Stand, 0, 0x2010, 0, Sw(1, 4, 2, 1), 0},
        {rid::KRap1_Stand, 0, 0x0010, 0, Sw(1, 4, 3, 0), 0},        // Bite
        {rid::KRap1_Stand, 0, 0x0020, 0x08, Sw(1, 8), 0},           // Face8 before the attacks
        {rid::KRap1_Stand, 0, 0x0008, 0x04, Sw(1, 9), 0},
        {rid::KRap1_Stand, 0, 0x1000, 0x02, Sw(1, 6), 0},
        {rid::KRap1_Stand, 0, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Stand, 0, 0x1000, 0, Sw(1, 1), 0},
        {rid::KRap1_Stand, 0, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Stand, 0, 0x8000, 0x01, Sw(1, 5), 0},
        {rid::KRap1_Stand, 0, 0, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Stand, 0, 0, 0, kStay, 0},
        {rid::KRap1_Walk, 1, 0x3000, 0, kStay, 90},
        {rid::KRap1_Walk, 1, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Walk, 1, 0x1000, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Walk, 1, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Walk, 1, 0x0008, 0, Sw(1, 8), 0},
        {rid::KRap1_Walk, 1, 0xA000, 0, Sw(1, 0), 0},               // right and left: both turns
        {rid::KRap1_Walk, 1, 0x0008, 0x04, Sw(1, 9), 0},
        {rid::KRap1_Run, 2, 0x1048, 0x0C, kStay, 0},                // no Face tests in Run
        {rid::KRap1_Run, 2, 0x1000, 0, Sw(1, 1), 0},
        {rid::KRap1_Run, 2, 0x9040, 0x01, Sw(1, 7), -90},
        {rid::KRap1_Run, 2, 0, 0x02, Sw(1, 6), 0},
        {rid::KRap1_Run, 2, 0x0008, 0, Sw(1, 8), 0},
        {rid::KRap1_Back, 3, 0x4000, 0, kStay, 0},
        {rid::KRap1_Back, 3, 0x4000, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Back, 3, 0x4040, 0x40, kStay, 0},               // no hop for the KRap
        {rid::KRap1_Back, 3, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Back, 3, 0x2000, 0, Sw(1, 0), 90},
        {rid::KRap1_Back, 3, 0x0018, 0, Sw(1, 4, 3), 0},
        {rid::KRap1_Turn, 5, 0x2000, 0, kStay, 90},
        {rid::KRap1_Turn, 5, 0x2000, 0x01, Sw(1, 7), 90},
        {rid::KRap1_Turn, 5, 0, 0, Sw(1, 0), 0},
        {rid::KRap1_Turn, 5, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Turn, 5, 0x8000, 0x08, Sw(1, 8), -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << std::hex << " held " << c.held << " pressed "
                                        << c.pressed);
        ObjAt(s1_).state_word = Sw(1, c.action, 1);
        ObjAt(s1_).yaw = 1000;
        Call(c.routine, c.held, c.pressed);
        EXPECT_EQ(ObjAt(s1_).state_word, c.want == kStay ? Sw(1, c.action, 1) : c.want);
        EXPECT_EQ(ObjAt(s1_).yaw, 1000 + c.turn);
    }
}

TEST_F(KRapTest, TheEntryFrameStartsTheStateAndTestsThePads) {
    ObjAt(s1_).state_word = Sw(1, 2);  // Run's entry
    ObjAt(s1_).move[2] = 33;
    Call(rid::KRap1_Run, 0x1040, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 2, 1));
    EXPECT_EQ(ObjAt(s1_).move[2], 33);  // entry keeps the forward speed
    Call(rid::KRap1_Run, 0x1040, 0);
    EXPECT_EQ(ObjAt(s1_).move[2], 210);
    ObjAt(s1_).state_word = Sw(1, 0);  // Stand's entry with up held: Walk at once
    Call(rid::KRap1_Stand, 0x1000, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 1));
}

}  // namespace


namespace {

// A spawn script whose one sprite comes late, so an attached spawner is
// still alive when a frame is read; and the live spawners of a descriptor.
void LateScript(GuestAddr script) {
    SpawnScriptEntry first{};
    first.type = 3;
    first.frame = 100;
    SpawnScriptEntry end{};
    end.type = end.width = end.height = end.draw_flags = 0xFF;
    g_write(script, &first, sizeof first);
    g_write(script + sizeof first, &end, sizeof end);
}
u32 Spawners(GuestAddr descriptor) {
    u32 n = 0;
    for (u32 i = 0; i < EffectCount(); ++i) {
        // A spawner reads on past the entries it has run.
        const EffectObject& e = EffAt(EffectSlot(i));
        if ((e.flags & kEffInUse) && e.descriptor >= descriptor && e.descriptor <= descriptor + sizeof(SpawnScriptEntry))
            ++n;
    }
    return n;
}

// One attack of side 1, frame by frame, against the foe in reach or far:
// the foe's flash frames and pending hit cleared before each frame.
class KRapAttackTest : public KRapTest {
protected:
    struct Trace {
        std::vector<i32> hits;    // the animation frames on which a blow landed
        i32 end = -1;             // the frame on which Stand was written
        i32 chain = -1;           // the frame on which the chain rewrote the attack
        i32 turned = 0;           // the yaw's change while it ran
    };
    Trace Attack(u32 state, u32 frames, u16 held = 0, bool far = false) {
        ObjAt(s2_).z = far ? 4000 : 600;
        Obj_UpdateMatrix(s2_);
        ObjAt(s1_).state_word = state;
        ObjAt(s1_).yaw = 0;
        ObjAt(s1_).flags |= kObjNoObjTest;  // not pushed off the foe
        Trace t;
        for (u32 i = 0; i < frames; ++i) {
            ObjAt(s2_).hit_cooldown = 0;
            FighterViewOf(s2_).pending_hit = 0;
            const u32 before = ObjAt(s1_).state_word;
            RunFighters(1, {{rid::KRap1_Handler, s1_}}, [&](u32) { return Pads{held, 0, 0, 0}; });
            const ObjectRecord& o = ObjAt(s1_);
            if (FighterViewOf(s2_).pending_hit != 0) t.hits.push_back(o.anim_frame);
            if (o.state_word == Sw(1, 0) && t.end < 0 && i > 0) t.end = o.anim_frame;
            if (i > 0 && o.state_word != before && o.action == 4 && t.chain < 0) t.chain = o.anim_frame;
            if (o.state_word == Sw(1, 0) || (i > 0 && o.state_word != before)) break;
        }
        t.turned = static_cast<i16>(ObjAt(s1_).yaw << 4) >> 4;
        return t;
    }
};

// The Kick starts at key 17: keys of 2 frames but a 1-frame key 17, so it
// starts at frame 17 and its looping animation wraps to frame 0 at 44.
std::vector<u32> KickKeys() {
    std::vector<u32> k(31, 2);
    k[17] = 1;
    return k;
}

std::vector<i32> Frames(i32 first, i32 last) {
    std::vector<i32> v;
    for (i32 f = first; f <= last; ++f) v.push_back(f);
    return v;
}

TEST_F(KRapAttackTest, EachAttackLandsOnItsWindowFramesWithItsEffect) {
    struct Case {
        const char* name;
        u32 state;
        u32 anim;
        std::vector<u32> keys;  // frames per key
        std::vector<i32> hits;
        u32 effect;             // model-relative, 0 for none
        i32 end;
        u16 hit_damage;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, std::vector<u32>(10, 4), Frames(25, 28), kKRapClawEffect, 36, 120},
        {"claw 2", Sw(1, 4, 0, 2), 18, std::vector<u32>(14, 3), Frames(20, 25), kKRapClawEffect, 36, 120},
        {"leap", Sw(1, 4, 1, 0), 8, {6, 6, 6, 6, 6, 2, 6, 6, 6, 6}, Frames(13, 17), kKRapLeapEffect, 28, 120},
        {"kick", Sw(1, 4, 2, 0), 10, KickKeys(), Frames(29, 39), 0, 0, 80},
        {"kick 2", Sw(1, 4, 2, 1), 9, KickKeys(), Frames(29, 39), 0, 0, 80},
        {"bite", Sw(1, 4, 3, 0), 11, std::vector<u32>(10, 4), Frames(14, 24), kKRapBiteEffect, 40, 120},
    };
    for (const bool far : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (far ? " far" : " in reach"));
            SetUp();
            for (const u32 e : {kKRapClawEffect, kKRapLeapEffect, kKRapBiteEffect}) LateScript(kVsModel1 + e);
            SetFighterKeys(c.anim, c.keys);
            const i32 shots = Gs().shots_fired;
            const Trace t = Attack(c.state, 80, 0, far);
            EXPECT_EQ(Gs().shots_fired, shots + 1);
            EXPECT_EQ(t.hits, far ? std::vector<i32>{} : c.hits);
            EXPECT_EQ(t.end, c.end);
            if (!far) {
                EXPECT_EQ(ObjAt(s2_).hit_damage, c.hit_damage);
            }
            // A spawn for each landed blow while the pool's shared slots last.
            for (const u32 e : {kKRapClawEffect, kKRapLeapEffect, kKRapBiteEffect})
                EXPECT_EQ(Spawners(kVsModel1 + e) != 0, !far && e == c.effect) << std::hex << e;
            if (!far && c.effect == kKRapClawEffect) {
                EXPECT_EQ(Spawners(kVsModel1 + c.effect), c.hits.size());
            }
        }
    }
}

// With 0x10 held the chain windows rewrite the attack as a Bite; right held
// steers the claws and the Leap by 22 a frame and not the Kick or Bite.
TEST_F(KRapAttackTest, TheChainWindowsAndTheSteering) {
    struct Case {
        const char* name;
        u32 state, anim;
        std::vector<u32> keys;
        i32 chain;
        bool steers;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, std::vector<u32>(10, 4), 32, true},
        {"leap", Sw(1, 4, 1, 0), 8, {6, 6, 6, 6, 6, 2, 6, 6, 6, 6}, 24, true},
        {"kick", Sw(1, 4, 2, 0), 10, KickKeys(), 40, false},
        {"bite", Sw(1, 4, 3, 1), 11, std::vector<u32>(10, 4), 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFighterKeys(c.anim, c.keys);
        // The bite's running frames from its entry.
        const u32 start = c.state == Sw(1, 4, 3, 1) ? Sw(1, 4, 3, 0) : c.state;
        const Trace t = Attack(start, 80, 0x0010, true);
        EXPECT_EQ(t.chain, c.chain);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 4, 3, 0));
        const Trace r = Attack(start, 6, 0x2000, true);
        EXPECT_EQ(r.turned, c.steers ? 22 * 5 : 0);  // the entry frame does not steer
    }
}

}  // namespace

