// The room props Drop, Shell, Mover, Bird and Rock: their image rows, the
// corner turn, start rules and legs, the Mover's pulse, the Shell's flash,
// the Bird's take-offs and the Rock's weapons.
#include <gtest/gtest.h>

#include <vector>

#include "effects/room_props.h"
#include "gfx/core/motion_math.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"
#include "world/pool_carving.h"

namespace {

// Guest address where SetUp writes a model of one part; the object's model field points at it.
constexpr GuestAddr kModel = 0x673000;

// Fixture with a single active object in slot 3 at (100, 0, 200). Tests write its parameters
// through a view, call a handler once per simulated frame, and read the object record back. The
// zeroed state makes the first handler call the set-up step, so tests spend one call on it before
// checking behaviour.
class PropTest : public player_test::PlayerRoomTest {
   protected:
    // The record is zeroed before any field is set, so state, action and the prop's parameters
    // start at 0. The parent of -1 makes part 0 the root of the model.
    void SetUp() override {
        PlayerRoomTest::SetUp();
        ModelAt(kModel).part_count = 1;
        ModelPartAt(kModel, 0).parent = -1;
        o_ = ObjectSlot(3);
        g_fill(o_, 0, kObjectSize);
        ObjectRecord& r = ObjAt(o_);
        r.flags = kObjActive;
        r.model = kModel;
        r.x = 100;
        r.z = 200;
    }
    ObjectRecord& Ob() { return ObjAt(o_); }
    // Lays V over the prop's own bytes at kPropFamily. The views share those bytes, so a value
    // written through one type shows through another; loops clear the 0xA0 bytes before starting a
    // new case.
    template <class V>
    V& View() {
        return PropView<V>(o_);
    }
    GuestAddr o_ = 0;
};

// Handlers find their steps through routine ids stored in guest memory, so a moved or changed word
// would run the wrong step. The rows pin each address with its id.
TEST_F(PropTest, ImageHoldsTheTables) {
    const std::vector<std::pair<GuestAddr, u32>> words = {
        {0x720274, rid::Drop_Wait},     {0x720278, rid::Drop_Move},      {0x72027C, rid::Drop_MoveOn},
        {0x720280, rid::Nothing},       {0x720284, rid::Drop_Init},      {0x720288, rid::Drop_Normal},
        {0x72028C, rid::Obj_Vanish},    {0x720340, rid::Shell_Init},     {0x720344, rid::Shell_Fly},
        {0x720348, rid::Obj_Vanish},    {0x72034C, rid::Mover_Wait},     {0x720350, rid::Mover_Move},
        {0x720354, rid::Mover_MoveOn},  {0x720358, rid::Nothing},        {0x72035C, rid::Mover_Wait},
        {0x720360, rid::Mover_ToFirst}, {0x720364, rid::Mover_ToSecond}, {0x720368, rid::Nothing},
        {0x72036C, rid::Mover_Init},    {0x720370, rid::Mover_Normal},   {0x720374, rid::Obj_Vanish},
        {0x7203A4, rid::Bird_Sit},      {0x7203A8, rid::Bird_ToFirst},   {0x7203AC, rid::Bird_ToSecond},
        {0x7203B0, rid::Nothing},       {0x7203B4, rid::Bird_Init},      {0x7203B8, rid::Bird_Normal},
        {0x7203BC, rid::Obj_Vanish},    {0x7203CC, rid::Rock_Init},      {0x7203D0, rid::Rock_Wait},
        {0x7203D4, rid::Rock_Hit},      {0x7203D8, rid::Obj_Disable}};
    for (const auto& [a, id] : words) EXPECT_EQ(g_u32(a), id) << std::hex << a;
    const i16 shell[6] = {0, 0, 0, 256, 200, 0}, rock[6] = {0, 0, 0, 800, 1810, 0};
    // One offset per frame of the Bird's hop: 30, then -60, then 0, then 20 and 10 again, which
    // totals 0.
    const i16 hops[22] = {5, 5, 5, 5, 5, 5, -10, -10, -10, -10, -10, -10, 0, 0, 5, 5, 5, 5, 3, 2, 3, 2};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(g_i16(0x720290 + 2 * i), shell[i]) << i;
        EXPECT_EQ(g_i16(0x7203C0 + 2 * i), rock[i]) << i;
    }
    i32 sum = 0;
    for (u32 i = 0; i < 22; ++i) {
        EXPECT_EQ(g_i16(0x720378 + 2 * i), hops[i]) << i;
        sum += hops[i];
    }
    // A sum other than 0 would leave the Bird a little higher or lower after every hop;
    // BirdHopsOneStepAFrame relies on it too.
    EXPECT_EQ(sum, 0);
    // The flash script: an end marker, then zeros.
    EXPECT_EQ(g_u32(0x7202A0), 0xFFFFFFFFu);
    EXPECT_EQ(g_u8(0x7202A0 + 15), 0xFF);
    // The zeros run up to 0x720340, where the Shell's routine ids begin.
    for (GuestAddr a = 0x7202A0 + 40; a < 0x720340; ++a) ASSERT_EQ(g_u8(a), 0) << std::hex << a;
}

// Angles run 4096 to a turn, hence the 0xFFF masks. With bit 5 or 6 set, codes 3 to 5 choose their
// row by the pitch (512 against 2048) and put the old roll into the pitch, while codes 0 to 2
// choose by the yaw (100 against 2500) and put the old pitch into the roll. For 0x43 with pitch
// 512 and roll 300, the pitch becomes 300, the yaw 512 + 1024 = 1536 and the roll 0.
TEST_F(PropTest, TurnCornerRows) {
    struct Case {
        // The low bits hold the surface code; 0x40 and 0x20 select the two groups of turns.
        u16 option;  // with the surface code
        i16 p, y, r;
        i16 want_p, want_y, want_r;
        i16 corner_pitch = 0, corner_yaw = 0;
    } cases[] = {
        // bit 6
        {0x43, 512, 0, 300, 300, 1536, 0},  // code 3 flat
        {0x43, 2048, 0, 300, (300 - 2048) & 0xFFF, 1024, 0},
        {0x44, 512, 0, 300, (300 - 2048) & 0xFFF, (-512 - 1024) & 0xFFF, 0},
        {0x45, 2048, 0, 300, 300, (1024 - 2048) & 0xFFF, 0},
        {0x41, 700, 2500, 0, 2500 - 1024, 0, 700},  // code 1 yaw 0x800
        {0x41, 700, 100, 0, (-1024 - 100) & 0xFFF, 0, (700 - 2048) & 0xFFF},
        {0x40, 700, 2500, 0, (2500 + 1024) & 0xFFF, 0, (700 - 2048) & 0xFFF},
        {0x42, 700, 100, 0, 924, 0, 700},
        // bit 5
        {0x23, 512, 0, 300, (300 - 2048) & 0xFFF, (512 - 1024) & 0xFFF, 0},
        {0x23, 2048, 0, 300, 300, 3072, 0},
        {0x24, 512, 0, 300, 300, 512, 0},
        {0x24, 2048, 0, 300, (300 - 2048) & 0xFFF, (-2048 - 1024) & 0xFFF, 0},
        {0x21, 700, 2500, 0, (-1024 - 2500) & 0xFFF, 0, (700 - 2048) & 0xFFF},
        {0x21, 700, 100, 0, (100 - 1024) & 0xFFF, 0, 700},
        {0x22, 700, 2500, 0, (1024 - 2500) & 0xFFF, 0, 700},
        {0x20, 700, 100, 0, 1124, 0, (700 - 2048) & 0xFFF},
        // neither: no turn, but the corner's own pitch and yaw come on top
        {0x03, 512, 77, 300, 612, 27, 300, 100, -50},
        {0x00, 4000, 4090, -5, (4000 + 200) & 0xFFF, (4090 + 10) & 0xFFF, -5, 200, 10},
    };
    // The cases share one object, so all three angles and both corner angles are written afresh
    // before each call; the call overwrites the angles in place.
    for (const Case& c : cases) {
        View<DropView>().option = c.option;
        View<DropView>().corner_pitch = c.corner_pitch;
        View<DropView>().corner_yaw = c.corner_yaw;
        Ob().pitch = c.p;
        Ob().yaw = c.y;
        Ob().roll = c.r;
        Prop_TurnCorner(o_);
        EXPECT_EQ(Ob().pitch, c.want_p) << std::hex << c.option << " p" << std::dec << c.p;
        EXPECT_EQ(Ob().yaw, c.want_y) << std::hex << c.option << " p" << std::dec << c.p;
        EXPECT_EQ(Ob().roll, c.want_r) << std::hex << c.option << " p" << std::dec << c.p;
    }
    // The corner's own pitch and yaw come on top, masked.
    View<DropView>().option = 0x42;
    View<DropView>().corner_pitch = 4000;
    View<DropView>().corner_yaw = -10;
    Ob().pitch = 700;
    Ob().yaw = 100;
    Prop_TurnCorner(o_);
    // 924 + 4000 is 4924, which wraps to 828; the yaw of -10 wraps to 4086.
    EXPECT_EQ(Ob().pitch, (924 + 4000) & 0xFFF);
    EXPECT_EQ(Ob().yaw, (0 - 10) & 0xFFF);
}

TEST_F(PropTest, DropWithBit4SwellsForEver) {
    View<DropView>().option = kPropOptNeverStarts;
    View<DropView>().swell = 100;
    View<DropView>().speed = 50;
    Drop_Handler(o_);
    ASSERT_EQ(Ob().state, 1);
    // Set after the set-up call, so the swell is measured from a known full scale of 4096.
    Ob().scale_x = Ob().scale_y = Ob().scale_z = 4096;
    i32 low = 4096;
    for (int f = 0; f < 2000; ++f) {
        Drop_Handler(o_);
        ASSERT_EQ(Ob().action, 0);
        low = std::min(low, Ob().scale_x);
    }
    // Three steps of 100 give 3796. The minimum is kept over all 2000 frames, so a swell that
    // failed to come back fully would sink below it.
    EXPECT_EQ(low, 4096 - 300);  // three phases down, three back
}

TEST_F(PropTest, DropStartsByDelayOrFlag) {
    struct Case {
        u16 option;
        i16 delay;
        bool flag;
        // A delay of 3 starts on the third frame, while 0 starts on the first, the same as a flag
        // that is already set.
        int frames;  // the start's frame after Init (1 = the first), 0 none in 100
    } cases[] = {{0, 0, false, 1}, {0, 3, false, 3}, {kPropOptOnFlag, 0, false, 0}, {kPropOptOnFlag, 0, true, 1}};
    for (const Case& c : cases) {
        // Clears what the previous case left in the prop's block; state and action lie outside
        // this fill and are reset by hand.
        g_fill(o_ + kPropFamily, 0, 0xA0);
        Ob().state = 0;
        Ob().action = 0;
        View<DropView>().option = c.option;
        View<DropView>().delay = c.delay;
        View<DropView>().speed = 50;
        Drop_Handler(o_);
        int started = 0;
        for (int f = 1; f <= 100 && started == 0; ++f) {
            // Written before every handler call, so the flag has its value by the first frame that
            // could start the Drop.
            Flag_Set(kFlagNoise, c.flag ? 1 : 0);
            Drop_Handler(o_);
            if (Ob().action == 1) started = f;
        }
        EXPECT_EQ(started, c.frames) << c.option << " " << c.delay;
        if (c.frames != 0) {
            // Starting loads the speed into move[2].
            EXPECT_EQ(Ob().move[2], 50);
        }
    }
}

// A leg of length 100 run at speed 50: the Drop needs to pass it, the
// sliding Mover ends at it.
TEST_F(PropTest, LegEndsPastForDropAtForMover) {
    for (const bool mover : {false, true}) {
        g_fill(o_ + kPropFamily, 0, 0xA0);
        Ob().state = 0;
        Ob().action = 0;
        Ob().pitch = Ob().yaw = Ob().roll = 0;
        Ob().x = Ob().y = Ob().z = 0;
        if (mover) {
            View<MoverView>().speed = 50;
            View<MoverView>().slide.leg[0] = 100;
            // At 50 a frame a second leg of 30000 takes 600 frames, so action 2 is still there to
            // be seen.
            View<MoverView>().slide.leg[1] = 30000;
        } else {
            View<DropView>().speed = 50;
            View<DropView>().leg[0] = 100;
            View<DropView>().leg[1] = 30000;
        }
        const auto frame = [&] { mover ? Mover_Handler(o_) : Drop_Handler(o_); };
        frame();  // init
        frame();  // start: moves 50
        frame();  // 100
        frame();  // the test sees 100
        // Both stand at exactly 100 here. The Mover accepts that as the end and goes to action 2,
        // while the Drop stays in action 1 until it has gone beyond.
        EXPECT_EQ(Ob().action, mover ? 2 : 1) << mover;
        frame();
        EXPECT_EQ(Ob().action, 2) << mover;
    }
}

// Each call takes decel off move[2]: 7, 4, 1, -2. The next call finds it below zero and restarts
// it at 9, the last argument, which gives the pulse. The negative value does show for one frame.
TEST_F(PropTest, MoverSteerPulses) {
    View<MoverView>().decel = 3;
    Ob().move[2] = 7;
    std::vector<i16> seen;
    const GuestAddr point = o_ + kPropFamily + offsetof(MoverView, fly.first);
    View<MoverView>().fly.first[2] = 5000;
    for (int f = 0; f < 6; ++f) {
        Mover_Steer(o_, point, 60, 9);
        seen.push_back(Ob().move[2]);
    }
    EXPECT_EQ(seen, (std::vector<i16>{4, 1, -2, 9, 6, 3}));
}

// Offsets of 600 and 800 give a distance of exactly 1000, the edge of the reach. At speed 10 the
// Shell is still far from its target, so it is the reach that ends the flight, not arrival.
TEST_F(PropTest, ShellWithinReachFlashesAndVanishes) {
    View<ShellView>().flash = 1;
    View<ShellView>().page = 0x1234;
    View<ShellView>().clut = 0x5678;
    View<ShellView>().target[0] = 100 + 600;
    View<ShellView>().target[2] = 200 + 800;  // exactly 1000 away
    View<ShellView>().speed = 10;
    Shell_Handler(o_);
    ASSERT_EQ(Ob().state, 1);
    // Counted before the flight step, so the check below can show that exactly one record was
    // added.
    const u32 before = [] {
        u32 n = 0;
        for (u32 i = 0; i < StageEffCount(); ++i) n += (StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) ? 1 : 0;
        return n;
    }();
    Shell_Handler(o_);
    EXPECT_EQ(Ob().state, 2);
    GuestAddr flash = 0;
    u32 used = 0;
    for (u32 i = 0; i < StageEffCount(); ++i) {
        const StageEffRecord& e = StageEffAt(StageEffSlot(i));
        if (!(e.flags & kStageEffInUse)) continue;
        ++used;
        // Matching the source to this object tells the new flash from records that other things
        // may own.
        if (e.kind == 2 && e.emit.source == o_) flash = StageEffSlot(i);
    }
    EXPECT_EQ(used, before + 1);
    ASSERT_NE(flash, 0u);
    EXPECT_EQ(StageEffAt(flash).emit.entry, 0x7202A0u);
    EXPECT_EQ(StageEffAt(flash).emit.emit_flags, 4u);
    // The page goes in the high half and the clut in the low half.
    EXPECT_EQ(StageEffAt(flash).emit.override, 0x12345678u);
    // The next frame vanishes it.
    Shell_Handler(o_);
    EXPECT_EQ(Ob().flags & kObjActive, 0u);
}

TEST_F(PropTest, BirdTakesOffOnThePlayersMoves) {
    struct Case {
        // For option 0 the low byte must be 1. A second byte of 2 or 0x0B then sends the Bird off
        // and 3 does not, while 5 depends on the third byte: 5 and 6 do, 4 does not. Option 1
        // ignores the player's 0x000201 and goes by a nonzero trigger.
        u32 player_state;
        u8 option;
        i16 trigger;
        bool off;
    } cases[] = {
        {0x000201, 0, 0, true},  {0x050501, 0, 0, true},  {0x060501, 0, 0, true},
        {0x040501, 0, 0, false}, {0x000B01, 0, 0, true},  {0x000301, 0, 0, false},
        {0x000202, 0, 0, false}, {0x000201, 1, 0, false}, {0x000101, 1, 5, true},
    };
    for (const Case& c : cases) {
        g_fill(o_ + kPropFamily, 0, 0xA0);
        Ob().state = 0;
        Ob().action = 0;
        View<BirdView>().option = c.option;
        View<BirdView>().first[0] = 3000;
        Bird_Handler(o_);
        // Set after the set-up call, so the second call is the one that judges the player's state.
        ObjAt(player()).state_word = c.player_state;
        View<BirdView>().trigger = c.trigger;
        Bird_Handler(o_);
        EXPECT_EQ(Ob().action, c.off ? 1 : 0) << std::hex << c.player_state << " " << int{c.option};
    }
}

TEST_F(PropTest, BirdHopsOneStepAFrame) {
    Bird_Handler(o_);
    BirdView& v = View<BirdView>();
    // A count of 1 runs out on the next call, which starts the hop and already applies its first
    // step.
    v.hop_count = 1;
    v.bob = 0;
    ObjAt(player()).state_word = 0;
    const i16 y0 = Ob().y;
    Bird_Sit(o_);
    EXPECT_EQ(v.hop_step, 1);
    // The -10 is the bob's first step and the +5 is the first entry of the hop table.
    EXPECT_EQ(Ob().y, y0 - 10 + 5);
    for (int i = 1; i < 22; ++i) Bird_Sit(o_);
    EXPECT_EQ(v.hop_step, 0);
    // The wait is loaded again when the table runs out; the test pins just its lower bound.
    EXPECT_GE(v.hop_count, 20);
    EXPECT_EQ(Ob().y, y0);  // the hops sum to 0 and the bob has come back (22 frames)
}

// Three calls take the Rock through set-up, waiting and the hit. With spawn_param 0 it becomes
// targetable, weapons 19 and 21 remove it, and 20 leaves it with a cooldown of 20. With
// spawn_param 1 a hit still reaches state 2, but even weapon 19 changes nothing.
TEST_F(PropTest, RockWeapons) {
    struct Case {
        u8 weapon;
        i16 param;
        bool removed;
        u8 flash;
    } cases[] = {{19, 0, true, 0}, {21, 0, true, 0}, {20, 0, false, 20}, {19, 1, false, 0}};
    for (const Case& c : cases) {
        g_fill(o_ + kPropFamily, 0, 0xA0);
        Ob().state = 0;
        // A removed Rock has lost its active flag, so the next case has to set it again.
        Ob().flags = kObjActive;
        Ob().hit_cooldown = 0;
        Ob().spawn_param = c.param;
        Rock_Handler(o_);
        EXPECT_EQ((Ob().flags & kObjTargetable) != 0, c.param == 0);
        Ob().hit_marks = 1;
        Ob().hit_kind = c.weapon;
        Rock_Handler(o_);
        EXPECT_EQ(Ob().state, 2);
        Rock_Handler(o_);
        EXPECT_EQ((Ob().flags & kObjActive) == 0, c.removed) << int{c.weapon};
        EXPECT_EQ(Ob().hit_cooldown, c.flash) << int{c.weapon};
    }
}

// Mover_Pitch takes guest addresses, so both points are written into the object's own block. A
// rise of 1000 over a run of 1000 is an eighth of a turn: 4096 / 8 = 512.
TEST_F(PropTest, MoverPitchLooksUpAndDown) {
    const GuestAddr a = o_ + kPropFamily + offsetof(MoverView, fly.first);
    const GuestAddr b = o_ + kPropFamily + offsetof(MoverView, fly.second);
    View<MoverView>().fly.first[0] = 0;
    View<MoverView>().fly.first[1] = 0;
    View<MoverView>().fly.first[2] = 0;
    View<MoverView>().fly.second[0] = 0;
    View<MoverView>().fly.second[1] = 0;
    View<MoverView>().fly.second[2] = 1000;
    EXPECT_EQ(Mover_Pitch(a, b, 0), 0);
    View<MoverView>().fly.second[1] = -1000;  // up is -y: 45 degrees up
    EXPECT_EQ(Mover_Pitch(a, b, 0), 512);
}

}  // namespace
