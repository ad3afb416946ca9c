// The armed vehicle: its image, the driving and its friction, the recoil,
// the turret, the missiles and their records, the tread strips, the hit's
// knock-back and shudder, a hold, the death and a body without a turret.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "extra/vgun.h"
#include "creatures/creature_attacks.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "gfx/core/vram.h"
#include "player/player_hits.h"
#include "player/thrown.h"
#include "player/weapon_fire.h"
#include "state/attack_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/frame_buffers.h"
#include "support/player_room.h"
#include "world/effect_slots.h"
#include "world/game_task.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

using player_test::PlayerRoomTest;

// Guest addresses of the pad words: the directions and buttons held down, and those newly pressed
// this frame. The fixture's frame helpers write both before each run, so no press leaks from one
// frame into the next.
constexpr GuestAddr kHeld = 0x87DC08, kPressed = 0x87DC94;

TEST(VgunImage, ShapesTablesKnockBackAndRecords) {
    FreshGuest();
    // {x, y, z, radius, half-height, part} of the six shapes.
    const std::vector<std::vector<i16>> shapes = {{0, 0, 0, 1100, 840, 0},     {0, 0, 0, 2000, 840, 0},
                                                  {0, -800, 0, 1000, 800, 0},  {0, -1000, 0, 1850, 1000, 0},
                                                  {0, -500, 0, 800, 500, 255}, {0, -800, 0, 1900, 800, 255}};
    // An entry is 12 bytes: five i16 values at offsets 0 to 8, the part number as a byte at 10 and
    // one more byte at 11. Six entries take 72 bytes, so the shapes end at 0x73B220, exactly where
    // the main step table begins.
    for (u32 i = 0; i < shapes.size(); ++i) {
        const GuestAddr at = 0x73B1D8 + 12 * i;
        for (u32 k = 0; k < 5; ++k) EXPECT_EQ(g_i16(at + 2 * k), shapes[i][k]) << i << " " << k;
        EXPECT_EQ(g_u8(at + 10), static_cast<u8>(shapes[i][5])) << i;
        EXPECT_EQ(g_u8(at + 11), 0) << "one shape a list";
    }
    // Indexed by the state byte. Hit stands at both 2 and 5, which is why a held vehicle (state 5)
    // runs the same routine as a struck one. The six entries fill 24 bytes, up to the sub-state
    // table at 0x73B238.
    const std::vector<u32> main = {rid::Vgun_Init, rid::Vgun_Normal,  rid::Vgun_Hit,
                                   rid::Vgun_Die,  rid::Generic_Step, rid::Vgun_Hit};
    const std::vector<u32> sub = {rid::Vgun_Still, rid::Vgun_Turn, rid::Vgun_Turn, rid::Vgun_Turn};
    for (u32 i = 0; i < main.size(); ++i) EXPECT_EQ(g_u32(0x73B220 + 4 * i), main[i]);
    for (u32 i = 0; i < sub.size(); ++i) EXPECT_EQ(g_u32(0x73B238 + 4 * i), sub[i]);
    for (u32 id : main) EXPECT_NE(Routine_Find(id), nullptr);
    // Indexed by hit direction, 0 to 3. The light row serves action 0 of a hit and the heavy row
    // action 1; the knock-back test below expects these numbers, doubled outside game type 0.
    const i16 light[4] = {32, 32, -32, -32}, heavy[4] = {96, 96, -96, -96};
    for (u32 d = 0; d < 4; ++d) {
        EXPECT_EQ(g_i16(0x7047A8 + 2 * d), light[d]);
        EXPECT_EQ(g_i16(0x7047B0 + 2 * d), heavy[d]);
    }
    // The three records the vehicle's blows use: far end, flags, damage.
    struct Row {
        u32 kind;
        i16 far_end;
        u32 flags;
        i16 damage;
    };
    for (const Row& r : {Row{12, 30000, 0x200, 1000}, Row{33, 1000, 0, 1000}, Row{26, 700, 0x100, 0}}) {
        const AttackRecord& a = g_ref<AttackRecord>(kAttackTable + 36 * r.kind);
        EXPECT_EQ(a.far_end, r.far_end) << r.kind;
        EXPECT_EQ(a.flags, r.flags) << r.kind;
        EXPECT_EQ(a.damage[0], r.damage) << r.kind;
    }
}

// Builds the vehicle in the player's own object slot and drives it one frame at a time. Tests
// either call the Normal routine directly or go through the handler, which picks the routine from
// the state.
class VgunTest : public PlayerRoomTest {
   protected:
    GuestAddr v_ = 0;
    void Make(u32 type, i16 tread_b = 0) {
        SetCharacter(3, 12, type);
        v_ = player();
        // The old parts must go back before the fill below, because the fill wipes the only field
        // that tells where they are.
        if (ObjAt(v_).parts != 0) Obj_Free(v_);
        g_fill(v_, 0, kObjectSize);
        Obj_Init(0);
        ObjAt(v_).kind = 43;
        g_set_i16(kVgunTreadB, tread_b);
        g_set_i16(kVgunTreadA, 77);
        // The record was just cleared, so its state is 0 and this first handler call runs the init
        // routine. It leaves the vehicle in state 1, ready for Normal frames.
        RoutineCall(rid::Vgun_Handler, v_);
    }
    void SetUp() override {
        PlayerRoomTest::SetUp();
        Make(1);
    }
    // One Normal frame with the pad words.
    void Normal(u16 held, u16 pressed = 0) {
        g_set_u16(kHeld, held);
        g_set_u16(kPressed, pressed);
        // Calls the routine directly, past the handler's dispatch, so it runs whatever the state
        // byte says. Use Frame where the state has to choose the routine.
        RoutineCall(rid::Vgun_Normal, v_);
    }
    void Frame(u16 held, u16 pressed = 0) {
        g_set_u16(kHeld, held);
        g_set_u16(kPressed, pressed);
        RoutineCall(rid::Vgun_Handler, v_);
    }
    ObjectRecord& V() { return ObjAt(v_); }
    PlayerWork& Pw() { return PlayerWorkOf(v_); }
    // The move along the vehicle's own forward axis: positive when driving forward, negative when
    // backing.
    i16 Speed() { return V().move[2]; }
    // Counts the object-effect records whose flag bit 0 is set, over the allocatable ones only.
    // The missile tests read launches and returned records from this number.
    static u32 RecordsInUse() {
        u32 n = 0;
        for (u32 i = 0; i < kObjEffAllocCount; ++i) n += (ObjEffAt(ObjEffSlot(i)).flags & 1) ? 1 : 0;
        return n;
    }
};

TEST_F(VgunTest, InitByGameType) {
    for (u32 type : {0u, 1u}) {
        // B is given a value other than 0 so that the check below can tell "kept" from "reset";
        // the turret angle, by contrast, must come out as 0.
        Make(type, 55);
        EXPECT_EQ(V().health, type == 0 ? 1200 : 2400);
        EXPECT_EQ(V().max_health, V().health);
        EXPECT_EQ(V().cylinders_a, type == 0 ? kVgunWall0 : kVgunWall1);
        EXPECT_EQ(V().cylinders_b, type == 0 ? kVgunBody0 : kVgunBody1);
        EXPECT_EQ(V().hit_spheres, type == 0 ? kVgunSphere0 : kVgunSphere1);
        EXPECT_EQ(V().state_word, 1u);
        EXPECT_EQ(Pw().missiles, 6);
        EXPECT_EQ(g_i16(kVgunTreadB), 55) << "B is kept";
        EXPECT_EQ(g_i16(kVgunTurretAngle), 0);
    }
}

// Each case holds one direction for 20 frames and takes the last speed as the top speed. Game type
// 0 reaches half of what type 1 does: 68 against 136 forward, -32 against -64 backing.
TEST_F(VgunTest, SpeedsAndFriction) {
    struct Case {
        u32 type;
        u16 held;
        i16 top;
    };
    for (const Case& c : {Case{1, 0x1000, 136}, Case{1, 0x4000, -64}, Case{0, 0x1000, 68}, Case{0, 0x4000, -32}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " held " << std::hex << c.held);
        Make(c.type);
        std::vector<i16> seen;
        for (u32 i = 0; i < 20; ++i) {
            Normal(c.held);
            seen.push_back(Speed());
        }
        EXPECT_EQ(seen.back(), c.top);
        if (c.type == 1 && c.held == 0x1000) {
            EXPECT_EQ(seen[0], 16) << "+24 less 8 a frame";
        }
        // Released, the speed falls to exactly 0 and stays.
        i32 last = Speed();
        for (u32 i = 0; i < 40; ++i) {
            Normal(0);
            EXPECT_LE(std::abs(Speed()), std::abs(last));
            // Multiplying by the top speed makes one check serve both directions: backing at -8
            // with a top of -64 gives +512, while an overshoot to +8 would give -512 and fail.
            EXPECT_GE(Speed() * c.top, 0) << "never crosses 0";
            last = Speed();
        }
        EXPECT_EQ(Speed(), 0);
        EXPECT_EQ(V().state_word, 1u) << "no direction held: Still";
    }
}

// The state word packs the state in its low byte, then the action, then the step. 0x101 is
// therefore state 1 with action 1, and a new press of 0x1000, 0x4000 or 0x2000 selects action 1, 2
// or 3.
TEST_F(VgunTest, EngineSubStateByPresses) {
    Normal(0x1000, 0x1000);
    EXPECT_EQ(V().state_word, 0x101u);
    Normal(0x1000);
    // The mask drops the step byte, which this frame has moved on to 1. Without a new press the
    // action is not chosen again, so its step is not put back to 0.
    EXPECT_EQ(V().state_word & 0xFFFF, 0x101u) << "held on: the sub-state runs";
    EXPECT_EQ(V().step, 1);
    Normal(0x4000, 0x4000);
    EXPECT_EQ(V().state_word, 0x201u);
    Normal(0x2000, 0x2000);
    EXPECT_EQ(V().state_word, 0x301u);
    Normal(0);
    EXPECT_EQ(V().state_word, 1u);
}

// A shot cuts the speed to a quarter: 136 becomes 34 and -64 becomes -16. The vehicle is first
// brought to top speed so that these numbers are exact.
TEST_F(VgunTest, MainGunRecoilOncePerGate) {
    for (const auto& [held, want] : {std::pair<u16, i16>{0x1000, 34}, {0x4000, -16}}) {
        Make(1);
        for (u32 i = 0; i < 20; ++i) Normal(held);
        const i32 shots = Gs().shots_fired;
        // An open gate allows one shot, and that shot shuts it. The hold counter starts at 9 only
        // so that its reset to 0 can be seen.
        Pw().fire_gate = 1;
        Pw().hold_counter = 9;
        Normal(held | 0x20);
        EXPECT_EQ(Speed(), want);
        EXPECT_EQ(Pw().fire_gate, 0);
        EXPECT_EQ(Pw().hold_counter, 0);
        EXPECT_EQ(Gs().shots_fired, shots + 1);
        Normal(held | 0x20);
        EXPECT_EQ(Gs().shots_fired, shots + 1) << "the gate is shut";
    }
}

// The ram tests ahead while driving forward and behind while backing, and
// only outside game type 0: a creature at +z is ahead at yaw 0 and behind
// at yaw 2048.
TEST_F(VgunTest, TheRamAheadAndBehind) {
    struct Case {
        u32 type;
        i16 yaw;
        u16 held;
        bool hit;
    };
    for (const Case& c : {Case{1, 0, 0x1000, true}, Case{1, 2048, 0x4000, true}, Case{1, 0, 0x4000, false},
                          Case{0, 0, 0x1000, false}, Case{0, 2048, 0x4000, false}, Case{1, 0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " yaw " << c.yaw << " held " << std::hex << c.held);
        Make(c.type);
        V().yaw = c.yaw;
        const GuestAddr t = MakeTarget(2, 0, 0, 1800);
        // The yaw was written straight into the record, so until the matrices are rebuilt the
        // world matrix still holds the old heading.
        Obj_UpdateMatrix(t);
        Obj_UpdateMatrix(v_);
        Normal(c.held);
        EXPECT_EQ(ObjAt(t).hit_damage != 0, c.hit);
    }
}

// The ram strikes where the vehicle drives at every heading: a creature
// 2200 from the hull the way it drives (forward at the yaw, backing the
// other way) is struck, one the opposite way is not.
TEST_F(VgunTest, TheRamStrikesTheWayTheVehicleDrivesAtEveryHeading) {
    // Angles run 4096 to a full turn, so these are the four quarter turns, with the facing rising
    // from +z towards +x: yaw 1024 faces +x and 3072 faces -x.
    struct Heading {
        i16 yaw;
        i32 dx, dz;  // the facing
    };
    for (const Heading& h : {Heading{0, 0, 1}, Heading{1024, 1, 0}, Heading{2048, 0, -1}, Heading{3072, -1, 0}}) {
        for (const u16 held : {u16{0x1000}, u16{0x4000}}) {
            for (const bool that_way : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "yaw " << h.yaw << " held " << std::hex << held << " that way " << that_way);
                Make(1);
                V().yaw = h.yaw;
                Obj_UpdateMatrix(v_);
                // The facing is the local forward axis the drive moves along.
                ASSERT_EQ(V().world.m[0][2], 4096 * h.dx);
                // The matrix is fixed point with 4096 as 1.0, and its third column is the local z
                // axis in world space. Checking it first means that a failed strike below can't be
                // blamed on a wrong heading table.
                ASSERT_EQ(V().world.m[2][2], 4096 * h.dz);
                const PartRecord& hull = PartAt(Obj_Part(V().parts, 0));
                // The sign is + for ahead of the hull and - for behind. Backing with that_way true
                // compares false with true and gives -2200, behind; backing with that_way false
                // gives +2200, ahead, where nothing may be struck.
                const i32 way = ((held == 0x1000) == that_way ? 1 : -1) * 2200;
                const GuestAddr t = MakeTarget(2, static_cast<i16>(hull.x + way * h.dx), hull.y,
                                               static_cast<i16>(hull.z + way * h.dz));
                Normal(held);
                // A struck creature is put in state 2 with action and step 0, and carries record
                // 33, whose damage of 1000 is checked next. A missed one must still have no damage
                // at all.
                EXPECT_EQ(ObjAt(t).state_word == 2 && ObjAt(t).hit_kind == 33, that_way);
                EXPECT_EQ(ObjAt(t).hit_damage, that_way ? 1000 : 0);
            }
        }
    }
}

// A launched missile homes onto the creature it was aimed at: Thrown_Update
// flies it (and the frame's object-effect pass turns its new angles into its
// matrix) until its blow (record 26: no damage, knock class 3) lands and its
// record is given back. Without the homing entry it flies straight up and out
// of bounds.
TEST_F(VgunTest, ThrownUpdateFliesAMissileIntoItsCreature) {
    for (const bool homing : {true, false}) {
        SCOPED_TRACE(homing);
        Make(1);
        // Empties the effect pool, so that the count of records in use is the count of missiles
        // and nothing else.
        Eff_FreeAll();
        const GuestAddr t = MakeTarget(3, V().x, V().y, static_cast<i16>(V().z + 15000), 2);
        ObjAt(t).kind = 2;
        Normal(0x10);
        ASSERT_EQ(RecordsInUse(), 1u);
        ASSERT_EQ(g_i16(kHomingTable), ObjAt(t).slot);
        // The launch has already put the creature's slot in the first homing entry; -1 is what a
        // launch without a target leaves there. The missile itself is the same in both runs.
        if (!homing) g_set_i16(kHomingTable, -1);
        u32 frames = 0;
        // The frame limit keeps a missile that never gives its record back from hanging the test;
        // the check after the loop then fails instead.
        while (frames < 260 && RecordsInUse() != 0) {
            Thrown_Update(v_);
            ObjEff_RunAll();
            ++frames;
        }
        EXPECT_EQ(RecordsInUse(), 0u);
        const ObjectRecord& c = ObjAt(t);
        if (homing) {
            EXPECT_LT(frames, 250u) << "struck before the homing frames ran out";
            EXPECT_EQ(c.state_word, 2u);
            EXPECT_EQ(c.hit_kind, 26);
            EXPECT_EQ(c.knock_class, 3);
            EXPECT_EQ(c.hit_damage, 0);
        } else {
            EXPECT_EQ(c.hit_marks & 1, 0);
            EXPECT_EQ(c.hit_kind, 0);
        }
    }
}

// The two keys turn the turret by 40 a frame in opposite directions. Held together they cancel,
// and the state reads 0 as if neither were down.
TEST_F(VgunTest, TurretByTheTwoKeys) {
    struct Case {
        u16 held;
        u8 state;
        i16 angle;
    };
    for (const Case& c : {Case{0x04, 1, 40}, Case{0x08, 2, -40}, Case{0x0C, 0, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.held);
        g_set_i16(kVgunTurretAngle, 0);
        Normal(c.held);
        EXPECT_EQ(g_u8(kVgunTurretState), c.state);
        EXPECT_EQ(g_i16(kVgunTurretAngle), c.angle);
        const PartRecord& t = PartAt(Obj_Part(V().parts, 1));
        // The turret part stands at a fixed quarter turn of pitch, and the turret angle goes into
        // its roll, not its yaw.
        EXPECT_EQ(t.pitch, 1024);
        EXPECT_EQ(t.roll, c.angle);
    }
}

TEST_F(VgunTest, MissilesLeftCoolDownAndRecords) {
    struct Case {
        u8 left, cooldown;
        u32 taken_before;  // records held elsewhere
        bool target;
        bool launched;
    };
    // A cool-down of 1 still launches while 2 does not, because the counter goes down before it is
    // tested. The last case fails for another reason: with 12 records taken there is none left for
    // the missile, and the missile count must then stay at 6.
    const std::vector<Case> cases = {
        {6, 0, 0, false, true},  {1, 0, 0, true, true}, {0, 0, 0, false, false},
        {6, 2, 0, false, false}, {6, 1, 0, true, true}, {6, 0, 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << int(c.left) << " cool-down " << int(c.cooldown) << " taken "
                                        << c.taken_before << " target " << c.target);
        Make(1);
        Eff_FreeAll();
        for (u32 i = 0; i < c.taken_before; ++i) Eff_Alloc();
        GuestAddr t = 0;
        if (c.target) {
            t = MakeTarget(3, 0, 0, 3000, 2);
            ObjAt(t).kind = 2;
        }
        // Set after Make, since init fills the missiles back up to 6.
        Pw().missiles = c.left;
        Pw().missile_cooldown = c.cooldown;
        Normal(0x10);
        const u32 used = RecordsInUse() - c.taken_before;
        EXPECT_EQ(used, c.launched ? 1u : 0u);
        EXPECT_EQ(Pw().missiles, c.launched ? c.left - 1 : c.left);
        if (!c.launched) continue;
        EXPECT_EQ(Pw().missile_cooldown, 40);
        // The first slot is the missile's, because the pool was emptied and the launching cases
        // take no records beforehand.
        const ObjEffRecord& m = ObjEffAt(ObjEffSlot(0));
        EXPECT_EQ(m.kind, 3);
        EXPECT_EQ(m.state, 10);
        EXPECT_EQ(m.slot, 250);
        EXPECT_EQ(m.counter, 30);
        EXPECT_EQ(m.vel_y, 600);
        EXPECT_EQ(m.mesh, kVgunMissile1);
        EXPECT_EQ(m.x, m.prev_x);
        // The homing entry is written for an unaimed launch too, with -1 as its slot, so that an
        // older target can't linger there.
        EXPECT_EQ(g_i16(kHomingTable), c.target ? ObjAt(t).slot : -1);
        EXPECT_EQ(g_i16(kHomingTable + 2), c.target ? 2 : 0);
        // Clears the creature's active bit with the rest, so that it is no target for the frames
        // and cases that follow.
        if (c.target) ObjAt(t).flags = 0;
        // The next frame is in the cool-down.
        Normal(0x10);
        // The first launch set the cool-down to 40, so holding the button adds no second record.
        EXPECT_EQ(RecordsInUse() - c.taken_before, 1u);
    }
}

TEST_F(VgunTest, TreadsScrollAndWrap) {
    struct Case {
        i16 a, b;
        u16 held;
        i16 want_a, want_b;
    };
    // A side key runs one tread by -4 and the other by +2. Passing an end resets to the opposite
    // end and is no modulo: 0 - 4 gives 184, not 181, and 183 + 2 = 185 gives 0. 184 - 4 = 180
    // needs no wrap.
    for (const Case& c : {Case{0, 0, 0x2000, 184, 2}, Case{0, 0, 0x8000, 2, 184}, Case{183, 184, 0x8000, 0, 180},
                          Case{10, 10, 0, 10, 10}}) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << std::hex << c.held);
        g_set_i16(kVgunTreadA, c.a);
        g_set_i16(kVgunTreadB, c.b);
        // The driving speed moves the treads as well, so it is cleared to leave only the turning
        // steps.
        V().move[2] = 0;
        Normal(c.held);
        EXPECT_EQ(g_i16(kVgunTreadA), c.want_a);
        EXPECT_EQ(g_i16(kVgunTreadB), c.want_b);
    }
    // Driving forward at 136 the treads run back by 136 / 40 = 3 a frame.
    for (u32 i = 0; i < 20; ++i) Normal(0x1000);
    const i16 a = g_i16(kVgunTreadA);
    Normal(0x1000);
    // With fewer than 3 left the position goes to 184, whatever the remainder: 2 gives 184, not
    // 184 less 1.
    EXPECT_EQ(g_i16(kVgunTreadA), a >= 3 ? a - 3 : 184);
}

TEST_F(VgunTest, StripRectanglesAndRotation) {
    // Memory for the move record the strip routine fills in. Each source pixel then gets its
    // column in the low byte and its line in the high byte, so any pixel found later tells where
    // it came from.
    const ScratchBlock r(64);
    for (u32 y = 440; y < 476; ++y)
        for (u32 x = 640; x < 732; ++x) g_set_u16(Vram_Addr(x, y), static_cast<u16>((x - 640) | (y - 440) << 8));
    for (i32 s : {0, 1, 2, 4, 91, 92, 183, 184}) {
        SCOPED_TRACE(s);
        Vgun_DrawStrip(r[0], s, 440, 184);
        // The second move's rectangle is built in the record (a move of
        // some width leaves its destination there).
        const bool empty = s / 2 == 0;
        // The strip is 92 pixels wide and is turned by s / 2. For s = 4 the second move is 2
        // pixels wide and lands at 896 + 90 = 986, the right end. For s of 0 or 1 its width is 0,
        // and the rectangle keeps the source position.
        EXPECT_EQ(g_i16(r[0x18]), empty ? 640 : 896 + (184 - s) / 2);
        EXPECT_EQ(g_i16(r[0x1A]), empty ? 440 : 184);
        EXPECT_EQ(g_i16(r[0x1C]), s / 2);
        EXPECT_EQ(g_i16(r[0x1E]), 36);
        // Pixels are compared for 0, 4, 92 and 184 only. At s = 4, column 0 shows source column 2,
        // and columns 90 and 91 show source columns 0 and 1; at 184 the turn is a full 92 and the
        // strip looks unturned.
        if (s % 4 != 0) continue;
        for (u32 line : {0u, 35u})
            for (u32 i = 0; i < 92; ++i)
                ASSERT_EQ(g_u16(Vram_Addr(896 + i, 184 + line)), static_cast<u16>(((i + s / 2) % 92) | line << 8))
                    << "column " << i << " line " << line;
    }
}

TEST_F(VgunTest, HitKnockBackByDirectionActionAndType) {
    for (u32 type : {0u, 1u})
        for (u32 action : {0u, 1u})
            for (u32 d = 0; d < 4; ++d) {
                SCOPED_TRACE(testing::Message() << "type " << type << " action " << action << " d " << d);
                Make(type);
                // The shift binds before the or: action 1 gives 0x102, which is state 2, action 1
                // and step 0, the entry of the hit.
                V().state_word = 2 | action << 8;
                V().hit_direction = static_cast<i16>(d);
                V().hit_damage = 100;
                const i16 hp = V().health;
                RoutineCall(rid::Vgun_Hit, v_);
                // The signed push for this case. Type 1, action 1 and direction 3 give 96 x -1 x 2
                // = -192. Odd directions push along move[0], even ones along move[2].
                i32 k = (action == 0 ? 32 : 96) * (d < 2 ? 1 : -1) * (type != 0 ? 2 : 1);
                EXPECT_EQ(V().move[0], (d & 1) ? k : 0);
                EXPECT_EQ(V().move[2], (d & 1) ? 0 : k);
                EXPECT_EQ(V().health, hp - Damage_Scale(100));
                EXPECT_EQ(V().hit_marks, 1);
                EXPECT_EQ(V().step, 1);
                // The forward push fades by this much a frame. The light push isn't used up within
                // the 15 frames: 64 - 15 x 4 = 4 in type 1 and 32 - 15 x 2 = 2 in type 0.
                const i32 ease = type != 0 ? 4 : 2;
                for (u32 f = 1; f <= 15; ++f) {
                    RoutineCall(rid::Vgun_Hit, v_);
                    const i32 fwd = (d & 1) ? 0
                                            : (k > 0 ? std::max<i32>(k - ease * static_cast<i32>(f), 0)
                                                     : std::min<i32>(k + ease * static_cast<i32>(f), 0));
                    EXPECT_EQ(V().move[2], fwd) << "frame " << f;
                    EXPECT_EQ(V().move[0], (d & 1) ? k : 0) << "the sideways move is not slowed";
                    // A sideways push shakes the pitch and a forward or backward one the roll, by
                    // 5 to 20 either way, while the other angle stays at 0.
                    const i32 shudder = (d & 1) ? V().pitch : V().roll;
                    EXPECT_GE(std::abs(shudder), 5);
                    EXPECT_LE(std::abs(shudder), 20);
                    EXPECT_EQ((d & 1) ? V().roll : V().pitch, 0);
                }
                // The sixteenth call after the entry ends the hit: it returns to Normal and clears
                // the push, both angles and the hit mark, so nothing of the hit carries over into
                // the driving.
                RoutineCall(rid::Vgun_Hit, v_);
                EXPECT_EQ(V().state_word, 1u);
                EXPECT_EQ(V().move[0], 0);
                EXPECT_EQ(V().pitch, 0);
                EXPECT_EQ(V().roll, 0);
                EXPECT_EQ(V().hit_marks, 0);
            }
}

// A hold runs as a hit, and the object test it switched off comes back.
TEST_F(VgunTest, HoldRunsAsHitAndClearsTheNoCollisionBit) {
    const GuestAddr c = MakeTarget(2, 0, 0, 2000);
    Player_Hold(c, 0, rid::Nothing);
    ASSERT_EQ(V().state, 5);
    Frame(0);
    EXPECT_EQ(V().flags & kObjNoObjTest, 0u);
    EXPECT_EQ(V().step, 1) << "the hit's entry ran";
    // The same length as a plain hit: one entry frame, 15 of shudder and one that ends it.
    for (u32 i = 0; i < 16; ++i) Frame(0);
    EXPECT_EQ(V().state_word, 1u);
}

TEST_F(VgunTest, DeathStartsTheGameOverOnce) {
    FrameBuffers();  // the game over draws its last picture
    V().state_word = 2;
    V().health = 10;
    // Far more than the 10 health left, so the hit goes on to the death state instead of back to
    // Normal.
    V().hit_damage = 60000;
    Frame(0);
    EXPECT_EQ(V().state_word & 0xFFFF, 3u);
    Gs().game_mode = 0;
    Frame(0);
    EXPECT_EQ(V().action, 1);
    EXPECT_EQ(Gs().game_mode, 4);
    // Put back to 0 so that a second start would show; the action, now 1, is what marks the game
    // over as started.
    Gs().game_mode = 0;
    Frame(0);
    EXPECT_EQ(Gs().game_mode, 0) << "only once";
}

// With the flag set, a frame writes 1200 to the health whatever it was. The maximum isn't touched,
// so in game type 1 the vehicle is held at half of its 2400.
TEST_F(VgunTest, FlagElevenHoldsTwelveHundred) {
    Flag_Set(kFlagFullHealth, 1);
    V().health = 5;
    Frame(0);
    EXPECT_EQ(V().health, 1200);
    EXPECT_EQ(V().max_health, 2400);
}

// A body of one part: no turret angles, no gun and no missile; the gate,
// the shot count and the missiles stay.
TEST_F(VgunTest, WithoutTurretNothingFires) {
    // Ends the part chain after the hull, so that looking for part 1, the turret, finds none.
    PartAt(V().parts).next = 0;
    Pw().fire_gate = 1;
    const i32 shots = Gs().shots_fired;
    // Turret key, missile, gun and forward all in one frame, with the gate open and missiles left,
    // so only the lack of a turret can stop the shots.
    Normal(0x04 | 0x10 | 0x20 | 0x1000);
    EXPECT_EQ(Pw().fire_gate, 1);
    EXPECT_EQ(Gs().shots_fired, shots);
    EXPECT_EQ(Pw().missiles, 6);
    EXPECT_EQ(RecordsInUse(), 0u);
    // 16 is the plain first-frame speed; a recoil would have cut it to a quarter.
    EXPECT_EQ(Speed(), 16) << "it still drives";
}

}  // namespace
