// The movement states by pad script, their exits, the climb and the probes.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "state/collision_data.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/collision_data.h"
#include "frontend/pc_input.h"
#include "support/player_room.h"

namespace {

using namespace player_test;

// Bits of the pad words. The scripts give the directions and kReady as held, and kTurnBack, kSub
// and kCancel as pressed. kAct is used both ways, with different results.
constexpr u16 kTurnBack = 0x02, kReady = 0x08, kSub = 0x10, kAct = 0x20, kCancel = 0x40;
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;

// Positions along the dodge, not speeds: a frame moves by the difference between neighbouring
// entries, -145 for the first pair. The last three are equal, so the motion dies out before the
// table ends.
constexpr i16 kDodgeTable[20] = {-100,  -245,  -354,  -479,  -610,  -738,  -850,  -946,  -1031, -1109,
                                 -1183, -1255, -1312, -1343, -1364, -1383, -1399, -1410, -1410, -1410};

class PlayerMoves : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    // In the room at (x, 0, z), standing at step 1 after one quiet frame.
    void Stand(i16 x, i16 z, i16 yaw) {
        EnterPlayer(x, 0, z, yaw);
        Run(1);
        // State words read from the low byte up as top state, action, step and a fourth byte. This
        // one is state 1, action 0, step 1.
        ASSERT_EQ(P().state_word, 0x00010001u);
    }
    // The player in action `action` at step 1, after its entry frame.
    void InAction(u32 action, i16 x, i16 z, i16 yaw, Pad entry = {}) {
        Stand(x, z, yaw);
        // Writing the action with step 0 makes the next frame run its entry, as if the game had
        // just chosen it.
        P().state_word = 0x0001 | action << 8;
        // The entry frame reads the pad as well, so an action that needs a held button must be
        // given it here or it may not reach step 1.
        Run(1, entry);
        ASSERT_EQ(P().step, 1) << "action " << action;
    }
};

// ---- Motion ---------------------------------------------------------------------

TEST_F(PlayerMoves, WalkMoves130AFrameAlongTheFacing) {
    struct Case {
        i16 yaw;
        i32 dx, dz;
    } cases[] = {{0, 0, 130}, {1024, 130, 0}, {2048, 0, -130}};
    for (const Case& c : cases) {
        Stand(0, -2000, c.yaw);
        Run(2, Pad{kUp, 0});  // standing chooses walking; the walk's entry moves too
        ASSERT_EQ(P().action, 2);
        // Measured after the entry frame, which moves too, so the difference is exactly three
        // walking frames: 390 units.
        const i16 x = P().x, z = P().z;
        Run(3, Pad{kUp, 0});
        EXPECT_EQ(P().x - x, 3 * c.dx) << "yaw " << c.yaw;
        EXPECT_EQ(P().z - z, 3 * c.dz) << "yaw " << c.yaw;
        EXPECT_EQ(P().yaw, c.yaw);
    }
}

TEST_F(PlayerMoves, TurningTurns75AFrameWithoutMoving) {
    struct Case {
        u16 held;
        // Right raises the yaw and left lowers it. Going left from 0 wraps below zero, so three
        // frames end at 4096 - 225 = 3871.
        i16 yaw_after_3;
    } cases[] = {{kRight, 225}, {kLeft, 4096 - 225}};
    for (const Case& c : cases) {
        Stand(0, -2000, 0);
        Run(2, Pad{c.held, 0});  // to turning, then its entry
        ASSERT_EQ(P().state_word, 0x00010301u);
        EXPECT_EQ(P().yaw, 0);
        Run(3, Pad{c.held, 0});
        EXPECT_EQ(P().yaw, c.yaw_after_3);
        EXPECT_EQ(P().x, 0);
        EXPECT_EQ(P().z, -2000);
    }
}

TEST_F(PlayerMoves, BackingMovesBack40FromStepOne) {
    // The two yaws put the motion on z and on x in turn. Two frames of 40 against the facing give
    // z -2080 at yaw 0 and x -80 at yaw 1024.
    for (const i16 yaw : {0, 1024}) {
        Stand(0, -2000, yaw);
        Run(2, Pad{kDown, 0});  // to backing, then its entry frame (no motion yet)
        ASSERT_EQ(P().state_word, 0x00010401u);
        EXPECT_EQ(P().x, 0);
        EXPECT_EQ(P().z, -2000);
        Run(2, Pad{kDown, 0});
        EXPECT_EQ(P().x, yaw == 1024 ? -80 : 0);
        EXPECT_EQ(P().z, yaw == 0 ? -2080 : -2000);
    }
}

TEST_F(PlayerMoves, TurnBackTurns300AFrameAndEndsAtStartPlus2048Unreduced) {
    Stand(0, -2000, 3000);
    Run(1, Pad{0, kTurnBack});
    ASSERT_EQ(P().state_word, 0x0701u);
    Run(1);  // entry
    // 3000 + 2048, kept above 4096, so that progress towards the target can be compared without a
    // wrap.
    EXPECT_EQ(W().turn_target, 5048);
    std::vector<i32> yaws;
    for (int i = 0; i < 10 && P().action == 7; ++i) {
        Run(1);
        yaws.push_back(P().yaw);
    }
    // The steps on the way are reduced to 12 bits: 4200 reads as 104. A seventh full step would
    // give 5100, past the target, so that frame stores the target itself, unreduced.
    const std::vector<i32> expect = {3300 & 0xFFF, 3600 & 0xFFF, 3900 & 0xFFF, 4200 & 0xFFF,
                                     4500 & 0xFFF, 4800 & 0xFFF, 5048};
    EXPECT_EQ(yaws, expect);
    EXPECT_EQ(P().state_word, 0x0001u);
    EXPECT_EQ(g_u32(player() + kPlayerWorkOffset + 0x1C), 5u);
}

TEST_F(PlayerMoves, DiagonalDodgesMoveByTheTableTurnedByTheFacing) {
    struct Case {
        u16 held;
        i16 yaw;
        u32 step;  // the step the dodge continues in
    } cases[] = {{kDown | kRight, 0, 7}, {kDown | kLeft, 0, 6}, {kDown | kRight, 1024, 7}};
    for (const Case& c : cases) {
        Stand(0, -2000, c.yaw);
        // Forty frames keep the dodge's animation running through the twelve checked below.
        SetAnimLength(48, 40);
        // Without the option flag, down with cancel just backs away, as the exit table further on
        // shows.
        Flag_Set(kFlagStepMode, 1);
        Run(1, Pad{c.held, kCancel});
        // The choice enters at step 3 for down-right and at step 4 for down-left. The entry frame
        // then moves on to steps 7 and 6.
        ASSERT_EQ(P().state_word, 0x0B01u + 0x10000u * (c.step == 7 ? 3 : 4));
        Run(1);  // the entry
        ASSERT_EQ(P().step, c.step);
        for (u32 k = 1; k <= 12; ++k) {
            Run(1);
            // After k frames of the step the frames 1 .. k - 1 have moved.
            const i32 run = kDodgeTable[k - 1] - kDodgeTable[0];
            const i32 side = c.step == 7 ? -run : run;  // the local x
            // Local (x, z) = (side, run) turned by the yaw: yaw 1024 maps z to x and x to -z.
            const i32 wx = c.yaw == 0 ? side : run, wz = c.yaw == 0 ? run : -side;
            ASSERT_EQ(P().x, wx) << "frame " << k << " yaw " << c.yaw;
            ASSERT_EQ(P().z, -2000 + wz) << "frame " << k << " yaw " << c.yaw;
        }
    }
}

TEST_F(PlayerMoves, UnderwaterCharacterSinks50AFrameToTheFloorAndWalks96) {
    SetCharacter(2);
    // Negative y is up, so the player starts 1000 above the floor at y 0.
    EnterPlayer(0, -1000, -2000, 0);
    EXPECT_EQ(P().y, -950);  // the entry frame sinks too
    // Above the floor the underwater character falls (the airborne state from
    // step 4, which goes on to step 6 in its first frame): each frame it sinks
    // 50 on top of the fall, whose speed grows by 2 a frame from 0, and it is
    // held at the floor.
    EXPECT_EQ(P().state_word, 0x00040901u);
    i32 y = -950;
    // The first frame sinks 50 to -900, the next 50 to -850, then 52 to -798. The floor is reached
    // when i is 15, so the last five frames check that the player is held there.
    for (int i = 0; i < 21; ++i) {
        Run(1);
        y = std::min(y + 50 + (i >= 1 ? 2 * (i - 1) : 0), 0);
        ASSERT_EQ(P().y, y) << "frame " << i;
    }
    EXPECT_EQ(P().y, 0);

    // Enters afresh on the floor, where the same character stands and can walk.
    SetCharacter(2);
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    ASSERT_EQ(P().state_word, 0x00010001u);
    Run(2, Pad{kUp, 0});
    ASSERT_EQ(P().state_word, 0x00010201u);
    const i16 z = P().z;
    Run(3, Pad{kUp, 0});
    EXPECT_EQ(P().z - z, 3 * 96);
    EXPECT_EQ(P().y, 0);
}

TEST_F(PlayerMoves, DownWhileWalkingStopsTheWalkForGood) {
    Stand(0, -2000, 0);
    Run(2, Pad{kUp, 0});
    // Taken before the frame with both buttons held, so that frame is shown not to move the player
    // either.
    const i16 z = P().z;
    Run(1, Pad{kUp | kDown, 0});
    // Up alone does not start the motion again, although the action is still walking. A frame
    // without up has to end the walk first.
    Run(3, Pad{kUp, 0});
    EXPECT_EQ(P().z, z);
    EXPECT_EQ(P().action, 2);
    Run(1);
    EXPECT_EQ(P().state_word, 0x00FF0001u);
}

TEST_F(PlayerMoves, IdleChainStartsAfter512FramesAndPausesWhileBusy) {
    Stand(0, -2000, 0);
    Flag_Set(kFlagBusy, 1);
    // Longer than the whole 512-frame wait, so staying at step 1 shows that the busy flag stops
    // the countdown.
    Run(600);
    EXPECT_EQ(P().step, 1);
    Flag_Set(kFlagBusy, 0);
    // The timer runs down from 512. After 511 frames it is at 1, and the next frame brings it to 0
    // and moves to step 2.
    Run(511);
    EXPECT_EQ(P().step, 1);
    EXPECT_EQ(W().idle_timer, 1);
    Run(1);
    EXPECT_EQ(P().step, 2);
    EXPECT_EQ(W().idle_timer, 0);
    Run(1);
    EXPECT_EQ(P().step, 3);
    EXPECT_EQ(W().idle_timer, -1);
    Run(30);
    EXPECT_EQ(P().step, 4);  // waits for a button
    Run(1, Pad{0x0100, 0});  // a held bit outside 0xF07E does not wake it
    EXPECT_EQ(P().step, 4);
    // Bit 0x08 lies inside the mask 0xF07E, so this wakes the player. The timer is reloaded at
    // once, before the closing animation has played.
    Run(1, Pad{kReady, 0});
    EXPECT_EQ(P().step, 5);
    EXPECT_EQ(W().idle_timer, 512);
    Run(30);
    EXPECT_EQ(P().step, 1);
}

// ---- Exits -------------------------------------------------------------------------

TEST_F(PlayerMoves, ExitsAreTakenInTheirOrder) {
    struct Case {
        const char* what;
        u32 action;
        bool at_ledge;
        u16 held, pressed;
        // The high byte picks the sub-weapon and the low nibble the weapon. With nibble 0 the
        // changes between standing and walking carry step 0xFF, as in 0x00FF0201; the rows with
        // nibbles 1, 6 and 8 carry step 0.
        u16 weapon_word;
        bool dodge_option;
        u32 state_word;             // after the frame
        int act_held, act_pressed;  // flags (2,13) and (2,1) after it, -1 not checked
    } cases[] = {
        {"stand: climb before dodge", 0, true, kAct | kDown, kCancel, 0, true, 0x0801, -1, -1},
        {"walk: climb before dodge", 2, true, kAct | kUp | kDown, kCancel, 0, true, 0x0801, -1, -1},
        {"turn: dodge before climb", 3, true, kAct | kDown, kCancel, 0, true, 0x0B01, 0, -1},
        {"back: dodge before climb", 4, true, kAct | kDown, kCancel, 0, true, 0x0B01, 0, -1},
        {"stand: dodge before sub-weapon", 0, false, kDown | kRight, kCancel | kSub, 0x0100, true, 0x30B01, 0, -1},
        {"stand: climb before sub-weapon", 0, true, kAct, kSub, 0x0100, false, 0x0801, -1, -1},
        {"stand: dodge needs the option", 0, false, kDown, kCancel, 0, false, 0x0401, -1, -1},
        {"stand: sub-weapon", 0, false, kUp, kSub, 0x0100, false, 0x0A01, 0, -1},
        {"stand: an empty thrown sub-weapon takes the press", 0, false, kUp, kSub, 0x0300, false, 0x00010001, -1, -1},
        {"stand: act pressed", 0, false, 0, kAct, 0, false, 0x00010001, 0, 1},
        {"back: act pressed raises the held flag", 4, false, kDown, kAct, 0, false, 0x00010401, 1, 0},
        {"walk: act pressed", 2, false, kUp, kAct, 0, false, 0x00010201, 0, 1},
        {"stand: act held and no climb", 0, false, kAct, 0, 0, false, 0x00010001, 1, 0},
        {"stand: turn back", 0, false, kUp, kTurnBack, 0, false, 0x0701, -1, -1},
        {"stand: ready", 0, false, kReady | kUp, 0, 0x0001, false, 0x0501, -1, -1},
        {"stand: ready without a weapon", 0, false, kReady | kUp, 0, 0, false, 0x00FF0201, -1, -1},
        {"stand: up, weapon nibble 8", 0, false, kUp, 0, 0x0008, false, 0x0201, -1, -1},
        {"stand: down", 0, false, kDown | kRight, 0, 0, false, 0x0401, -1, -1},
        {"stand: right", 0, false, kRight, 0, 0, false, 0x0301, -1, -1},
        {"walk: no up, nibble 0", 2, false, 0, 0, 0, false, 0x00FF0001, -1, -1},
        {"walk: no up, nibble 6", 2, false, 0, 0, 0x0006, false, 0x0001, -1, -1},
        {"walk: ready", 2, false, kUp | kReady, 0, 0x0003, false, 0x01050501, 0, -1},
        {"turn: up, nibble 0", 3, false, kUp, 0, 0, false, 0x00FF0201, -1, -1},
        {"turn: up, nibble 1", 3, false, kUp, 0, 0x0001, false, 0x0201, -1, -1},
        {"turn: down before ready", 3, false, kDown | kReady, 0, 0x0001, false, 0x0401, -1, -1},
        {"turn: nothing", 3, false, 0, 0, 0, false, 0x0001, -1, -1},
        {"back: up", 4, false, kUp | kDown, 0, 0, false, 0x0201, -1, -1},
        {"back: ready", 4, false, kDown | kReady, 0, 0x0001, false, 0x01060501, -1, -1},
        {"back: nothing", 4, false, 0, 0, 0, false, 0x0001, -1, -1},
    };
    for (const Case& c : cases) {
        SetCharacter(0, c.weapon_word);
        Gs().progress.weapons[0] = InventorySlot{1, 0x13, 0, 0, 0, 10};  // sub-weapon 3, empty
        // At z 500 the ledge is within reach, at -2000 it is not, so the same buttons can be tried
        // with and without a climb.
        const i16 z = c.at_ledge ? 500 : -2000;
        // Walking needs up held during its entry; the other actions are entered with a quiet pad.
        InAction(c.action, 0, z, 0, Pad{c.action == 2 ? kUp : static_cast<u16>(0), 0});
        Flag_Set(kFlagStepMode, c.dodge_option ? 1 : 0);
        // Cleared after the entry frame, so the values checked below come from the one frame under
        // test.
        Flag_Set(kFlagActHeld, 0);
        Flag_Set(kFlagActPressed, 0);
        Run(1, Pad{c.held, c.pressed});
        EXPECT_EQ(P().state_word, c.state_word) << c.what;
        // Minus one means that the row makes no claim about the flag. The cast would turn it into
        // a huge number, so it has to be tested first.
        if (c.act_held >= 0) {
            EXPECT_EQ(Flag_Check(kFlagActHeld), static_cast<u32>(c.act_held)) << c.what;
        }
        if (c.act_pressed >= 0) {
            EXPECT_EQ(Flag_Check(kFlagActPressed), static_cast<u32>(c.act_pressed)) << c.what;
        }
    }
}

TEST_F(PlayerMoves, WalkAimWritesTheHoldCounterStartAndAimPose) {
    struct Case {
        u16 weapon;
        // The counter's starting value depends on the weapon and may be negative, so it has to
        // stay signed.
        i16 hold;
    } cases[] = {{1, 13}, {5, -11}, {7, -12}, {11, 2}};
    for (const Case& c : cases) {
        SetCharacter(0, c.weapon);
        InAction(2, 0, -2000, 0, Pad{kUp, 0});
        // Raised beforehand so that the 0 expected below shows the change to aiming clearing it.
        W().fire_gate = 1;
        Run(1, Pad{kUp | kReady, 0});
        EXPECT_EQ(P().state_word, 0x01050501u) << c.weapon;
        EXPECT_EQ(W().hold_counter, c.hold) << c.weapon;
        EXPECT_EQ(W().aim_pitch, 2048);
        EXPECT_EQ(W().fire_gate, 0);
        EXPECT_EQ(P().move[0], 0);
    }
    SetCharacter(0, 2);
    InAction(4, 0, -2000, 0);
    Run(1, Pad{kDown | kReady, 0});
    // Backing enters the aim at step 6 where walking enters it at step 5, and it keeps a backward
    // movement of 46.
    EXPECT_EQ(P().state_word, 0x01060501u);
    EXPECT_EQ(W().hold_counter, 7);
    EXPECT_EQ(P().move[2], -46);
}

// ---- The climb and the probes --------------------------------------------------------

TEST_F(PlayerMoves, ClimbAtTheLedgeEndsOnTheRaisedFloor) {
    Stand(0, 500, 0);
    Run(1, Pad{kAct, 0});
    ASSERT_EQ(P().state_word, 0x0801u);
    // The probe that allowed the climb leaves the ledge's flags in the record. Bit 0 of the hit
    // marks is set for the length of the climb and cleared at its end.
    EXPECT_EQ(P().wall_probe, kLedgeFlags);
    EXPECT_EQ(P().hit_marks & 1, 1);
    Run(1);  // entry
    EXPECT_TRUE(P().flags & 0x800);
    Run(1);  // facing already right: the climb animation starts
    EXPECT_EQ(P().step, 2);
    // The layer already changes when the climb animation starts, well before the action ends. Code
    // that runs during the climb sees the upper floor's layer.
    EXPECT_EQ(P().floor_layer, 2);
    EXPECT_EQ(P().flags & 0x30, 0x30u);
    EXPECT_EQ(P().shadow & 0x80, 0);
    // Bounded, so a climb that does not finish fails the check on the state word instead of
    // hanging.
    for (int i = 0; i < 40 && P().action == 8; ++i) Run(1);
    EXPECT_EQ(P().state_word, 0x0001u);
    EXPECT_EQ(P().y, -2000);
    EXPECT_EQ(P().floor_layer, 2);
    // The end has to undo what the start set: flags 0x800 and 0x30 are dropped, and the shadow
    // gets bit 0x80 back.
    EXPECT_EQ(P().flags & 0x830, 0u);
    EXPECT_EQ(P().hit_marks & 1, 0);
    EXPECT_EQ(P().shadow, 0x88);
}

TEST_F(PlayerMoves, WallAheadByClassAndSide) {
    struct Case {
        const char* what;
        // The values differ by single bits. The player needs bit 2, which 0x85 has and 0x81 lacks;
        // a creature needs bit 7, which 0x05 lacks; 0x89 adds bit 3, which matters to creatures
        // with extra flag 12.
        u8 ledge;
        bool is_player;
        u32 flags;  // the creature's extra flags
        i16 z, yaw;
        u32 result;
    } cases[] = {
        {"player at a climbable ledge", 0x85, true, 0, 500, 0, 1},
        {"player at a plain probe wall", 0x81, true, 0, 500, 0, 0},
        {"creature at a plain probe wall", 0x81, false, 0, 500, 0, 1},
        {"creature at a wall without bit 7", 0x05, false, 0, 500, 0, 0},
        {"creature too far", 0x81, false, 0, 200, 0, 0},
        {"creature behind the wall", 0x81, false, 0, 1500, 2048, 0},
        {"alternative class skips bit 3", 0x89, false, 1u << 12, 500, 0, 0},
        {"other creatures do not", 0x89, false, 0, 500, 0, 1},
    };
    for (const Case& c : cases) {
        // The room is rebuilt for each row with the wall's class taken from that row.
        SetCollisionGroups(RoomGroups(c.ledge));
        const GuestAddr o = c.is_player ? player() : objects_ + kObjectSize;
        ObjectRecord& r = ObjAt(o);
        // No frame is run in this test. Position, facing, layer and flags are all written by hand,
        // so the probe sees nothing left by the row before.
        r.x = 0;
        r.y = 0;
        r.z = c.z;
        r.yaw = c.yaw;
        r.pitch = r.roll = 0;
        r.floor_layer = 0;
        r.flags = kObjActive | c.flags;
        // A marker that matches none of the walls. A successful probe replaces it with the wall's
        // class, and a failed one must leave it alone.
        r.wall_probe = 0x11;
        EXPECT_EQ(Wall_Ahead(o, 640), c.result) << c.what;
        EXPECT_EQ(r.wall_probe, c.result ? c.ledge : 0x11) << c.what;
    }
}

TEST_F(PlayerMoves, StepAheadNeedsEqualFarFloorsUnlikeTheObjectsHeight) {
    // The far side as a flat floor (level 2), a ramp rising along x, or the
    // ground going on at the object's own height.
    auto far_side = [](int kind) {
        std::vector<CollGroupDesc> g = RoomGroups();
        CollGroupDesc& raised = g[2];
        if (kind == 1) {
            // Layers are a bit mask by level: 0x000C is levels 2 and 3, 0x0001 is level 0. The
            // kind and the layers have to be changed together to make the ramp.
            raised.kind = 0x80 | 0x10 | 1;  // a ramp along x from level 2 to 3
            raised.layers = 0x000C;
        } else if (kind == 2) {
            raised.layers = 0x0001;  // level 0: the object's own height
        }
        return g;
    };
    struct Case {
        const char* what;
        int kind;
        u32 result;
    } cases[] = {{"flat raised floor", 0, 1},
                 {"ramp: far heights differ", 1, 0},
                 {"far floor at the object's height", 2, 0}};
    for (const Case& c : cases) {
        SetCollisionGroups(far_side(c.kind));
        ObjectRecord& r = P();
        r.x = 0;
        r.y = 0;
        r.z = 500;
        r.yaw = 0;
        r.floor_layer = 0;
        EXPECT_EQ(Step_Ahead(player(), 1000, 200, 0), c.result) << c.what;
        // Holds for the refused rows too: the ledge is recorded before the floors beyond it are
        // judged, so a set probe does not mean there is a step.
        EXPECT_EQ(r.wall_probe, kLedgeFlags) << c.what;
    }
    // A ledge crossing only one rail is no step.
    std::vector<CollGroupDesc> g = RoomGroups();
    // The ledge is cut to the half from x 5000 to 0. The player stands at x 0, so one side of the
    // probe crosses it and the other passes its end.
    g[3].points = {{5000, kLedgeZ}, {0, kLedgeZ}};
    SetCollisionGroups(g);
    P().wall_probe = 0x11;
    EXPECT_EQ(Step_Ahead(player(), 1000, 200, 0), 0u);
    // With no step the marker is overwritten with 0, whereas Wall_Ahead leaves the old value in
    // place.
    EXPECT_EQ(P().wall_probe, 0);
    // A wall on the target level in the way.
    g = RoomGroups();
    // Starts again from the full ledge, so the new wall is the one difference from the flat case
    // that succeeded. Mask 0x0004 is level 2, the level being climbed to.
    g.push_back(Polyline({{5000, 1500}, {-5000, 1500}}, 0x0004));
    g.back().mask = kCollMaskNotFloor;
    SetCollisionGroups(g);
    EXPECT_EQ(Step_Ahead(player(), 1000, 200, 0), 0u);
}

}  // namespace

namespace {

using namespace player_test;

class PlayerWater : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
};

TEST_F(PlayerWater, JumpsOnCancelUnlessTheEscapeKeyHasIt) {
    for (const u32 escape : {0u, 1u}) {
        SetCharacter(2);
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        ASSERT_EQ(P().state_word, 0x00010001u);
        // Written after the standing frame, so the word affects just the frame with the press.
        g_set_u32(kEscapeWord, escape);
        Flag_Set(kFlagAirborne, 0);
        // Set beforehand so that the jump can be seen clearing it. When the key has the press, the
        // player stays standing and the airborne flag stays 0.
        Flag_Set(kFlagActHeld, 1);
        Run(1, Pad{0, 0x0040});
        if (escape == 0) {
            EXPECT_EQ(P().state_word, 0x0901u);
            EXPECT_EQ(Flag_Check(kFlagAirborne), 1u);
            EXPECT_EQ(Flag_Check(kFlagActHeld), 0u);
        } else {
            EXPECT_EQ(P().state_word, 0x00010001u);
            EXPECT_EQ(Flag_Check(kFlagAirborne), 0u);
        }
    }
    // The word lives in guest memory, so it is put back to keep the key from counting as down in
    // whatever runs next.
    g_set_u32(kEscapeWord, 0);
}

TEST_F(PlayerWater, BreathCycleCountsTo190UnlessBusy) {
    SetCharacter(2);
    EnterPlayer(0, 0, -2000, 0);
    // Read after entering instead of assumed to be 0, so the test checks the count per frame and
    // not the starting value.
    const u8 start = W().breath_cycle;
    Run(10);
    EXPECT_EQ(W().breath_cycle, start + 10);
    Flag_Set(kFlagBusy, 1);
    Run(10);
    EXPECT_EQ(W().breath_cycle, start + 10);
    Flag_Set(kFlagBusy, 0);
    // Placed just short of the end: 188 goes to 189, and the next frame wraps to 0. The cycle
    // takes the 190 values from 0 to 189.
    W().breath_cycle = 188;
    Run(1);
    EXPECT_EQ(W().breath_cycle, 189);
    Run(1);
    EXPECT_EQ(W().breath_cycle, 0);
    // The land characters keep no breath cycle.
    SetCharacter(0);
    EnterPlayer(0, 0, -2000, 0);
    // Any value other than 0 will do: it must come through three frames unchanged, neither counted
    // up nor reset.
    W().breath_cycle = 5;
    Run(3);
    EXPECT_EQ(W().breath_cycle, 5);
}

}  // namespace
