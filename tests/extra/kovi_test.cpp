// The KOvi fighters: their state sets and tables in the image, init by side,
// what their pad rules change from the KRap's (the attack choice, the chain,
// the back hop), the spin, the shot-only attacks, the Leap's restart, the
// super, the hurts and the dying.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "creatures/ovi.h"
#include "extra/fight_core.h"
#include "extra/kovi.h"
#include "extra/krap.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) { return PadSw(top, action, step, variant); }

TEST(KOviImage, TheStateSetsAndHitEffectTablesAreInTheImage) {
    FreshGuest();
    for (const GuestAddr set : {kKOviSet1, kKOviSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const bool two = set == kKOviSet2;
        const std::vector<u16> shapes = {
            0, 0, 0, 400, 400, 255, 0, 0,                                // body
            0, 70, 80, 370, 400, 0, 0, 0,                                // the cylinder
            0, 370, 0xFFCE, 420, 840, 0x100, 0, 0, 0, 250, 400, 3,       // spheres
            0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0,             // the super's sequence
        };
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        auto id = [two](u32 one, u32 other) { return two ? other : one; };
        const u32 light = id(rid::KOvi1_HurtLight, rid::KOvi2_HurtLight),
                  back = id(rid::KOvi1_HurtBack, rid::KOvi2_HurtBack),
                  hard = id(rid::KOvi1_HurtHard, rid::KOvi2_HurtHard);
        const std::vector<u32> words = {
            id(rid::KOvi1_Init, rid::KOvi2_Init), id(rid::KOvi1_Normal, rid::KOvi2_Normal),
            id(rid::KOvi1_Hit, rid::KOvi2_Hit), rid::KOvi_Die,
            id(rid::KOvi1_Stand, rid::KOvi2_Stand), id(rid::KOvi1_Walk, rid::KOvi2_Walk),
            id(rid::KOvi1_Run, rid::KOvi2_Run), id(rid::KOvi1_Back, rid::KOvi2_Back),
            id(rid::KOvi1_Attack, rid::KOvi2_Attack), id(rid::KOvi1_Turn, rid::KOvi2_Turn),
            id(rid::KOvi1_Spin, rid::KOvi2_Spin), id(rid::KOvi1_Taunt, rid::KOvi2_Taunt),
            id(rid::KOvi1_Face8, rid::KOvi2_Face8), id(rid::KOvi1_Face9, rid::KOvi2_Face9),
            light, back, hard, hard, light, back, hard, hard,
            id(rid::KOvi1_Claw, rid::KOvi2_Claw), id(rid::KOvi1_Leap, rid::KOvi2_Leap),
            id(rid::KOvi1_Kick, rid::KOvi2_Kick), id(rid::KOvi1_Butt, rid::KOvi2_Butt),
            id(rid::KOvi1_Super, rid::KOvi2_Super),
        };
        for (u32 i = 0; i < words.size(); ++i) {
            EXPECT_EQ(g_u32(set + 0x48 + 4 * i), words[i]) << "word " << i;
            EXPECT_NE(Routine_Find(words[i]), nullptr) << "word " << i;
        }
    }
    const u32 offsets[8] = {0x144E4, 0x145B0, 0x146F4, 0x14838, 0x1497C, 0x14BB0, 0x14CA4, 0x14D98};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(g_u32(0x7033F8 + 4 * i), 0x662500 + offsets[i]);
        EXPECT_EQ(g_u32(0x703418 + 4 * i), 0x633000 + offsets[i]);
    }
    // The story Ovi's lists are the same model's.
    for (u32 i = 0; i < 0x38; ++i) EXPECT_EQ(g_u8(kOviBody + i), g_u8(kKOviSet1 + i)) << "byte " << i;
    EXPECT_EQ(kOviBody + 0x38, 0x7212C8u);
    EXPECT_EQ(rid::KOvi2_Init, rid::KOvi1_Init + 0x1740);
    EXPECT_EQ(rid::KOvi2_Stand, rid::KOvi1_Stand + 0x1870);
    EXPECT_EQ(rid::KOvi2_Super, 0x4691D0u);
    EXPECT_NE(Routine_Find(rid::KOvi2_Butt), Routine_Find(rid::KOvi1_Butt));
}

class KOviTest : public FighterRoomTest {
protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        MakeFighterModel(kVsModel1, kKOviAnimSet);
        MakeFighterModel(kVsModel2, kKOviAnimSet);
        Gs().game_type = 2;
        g_set_u16(kRand8State, 0x1234);
        s1_ = PlaceFighter(1, 31, 0, 0, 0, 0);
        s2_ = PlaceFighter(2, 32, 0, 0, 600, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KOvi1_Handler, s1_}, {rid::KOvi2_Handler, s2_}}, pads);
    }
    void Call(u32 id, u16 held = 0, u16 pressed = 0) {
        PadWorkOf(KOvi_Side(0).side).held = held;
        PadWorkOf(KOvi_Side(0).side).pressed = pressed;
        RoutineCall(id, s1_);
    }
};

TEST_F(KOviTest, InitSetsEachSideUpFromItsOwnRecord) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        const bool one = o == s1_;
        SCOPED_TRACE(one ? "side 1" : "side 2");
        EXPECT_EQ(r.health, 1000);
        EXPECT_EQ(r.state_word, Sw(1, 0, 1));
        EXPECT_EQ(r.anim_set, (one ? 0x662500u : 0x633000u) + 0x2078);
        EXPECT_EQ(r.hit_spheres, (one ? kKOviSet1 : kKOviSet2) + 0x20);
        EXPECT_EQ(r.key_index, one ? 7 : 0);
    }
}

// Only what differs from the KRap's rules: the attack choice, the turn of
// 100 and the Back's hop.
TEST_F(KOviTest, ThePadRulesTakeTheKOviChoiceTurnAndHop) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 routine, action;
        u16 held, pressed;
        u32 want;
        i32 turn;
    } cases[] = {
        {rid::KOvi1_Stand, 0, 0x1060, 0, Sw(1, 4, 1), 0},     // Leap
        {rid::KOvi1_Stand, 0, 0x4020, 0, Sw(1, 4, 0, 2), 0},  // Claw's second form
        {rid::KOvi1_Stand, 0, 0x0030, 0, Sw(1, 4, 3), 0},     // Butt, the 0x20 row
        {rid::KOvi1_Stand, 0, 0x4010, 0, Sw(1, 4, 2), 0},     // Kick
        {rid::KOvi1_Stand, 0, 0x8010, 0, Sw(1, 4, 0, 0), 0},  // Claw's first form
        {rid::KOvi1_Walk, 1, 0x3000, 0, kStay, 100},
        {rid::KOvi1_Back, 3, 0x4000, 0x40, Sw(1, 3, 2), 0},   // the hop
        {rid::KOvi1_Back, 3, 0x6000, 0x01, Sw(1, 7), 100},
        {rid::KOvi1_Back, 3, 0x0000, 0x40, Sw(1, 0), 0},      // down not held: no hop
        {rid::KOvi1_Turn, 5, 0x8000, 0, kStay, -100},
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

}  // namespace
