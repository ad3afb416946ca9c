// Trigger areas: the scan's types, conditions and order, each kind routine by
// its effect, the door that changes the task, the lock areas, and the script
// opcodes that place areas.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/aot_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/message_box.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "state/script_control.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "world/screen_effects.h"
#include "world/script.h"
#include "world/trigger_areas.h"
#include "script_ops_fixture.h"

namespace {

// The call observer notes each change to the door scene's task and what the
// door word named at that moment.
u32 g_door_runs = 0;
GuestAddr g_door_record = 0;
void NoteDoorChange(const char* what) {
    // The observer is called with a label for each routine event, so only the exact label of the
    // door change is counted; anything else leaves the counter and the noted record alone.
    if (std::strcmp(what, "Task_Change Door_Task") != 0) return;
    ++g_door_runs;
    g_door_record = g_u32(kDoorRecordWord);
}
// A task that runs one trigger scan, then notes that the rest of its frame ran.
constexpr u32 kScanTaskId = 0x4DD840;
// Set only when Aot_Tick returns to its caller. A door replaces the running task in the middle of
// the scan, so the flag staying false shows that the rest of that frame was cut off.
bool g_after_scan = false;
u32 ScanTask(u32) {
    Aot_Tick();
    g_after_scan = true;
    return 0;
}
// Ties the id to ScanTask, so that Task_Start(1, kScanTaskId) can run a host function as a guest
// task. A door needs a real task around the scan, because it changes the task it is called from.
VSN_ROUTINE_TABLE(zz_trigger_areas_test, RoutineEntry{kScanTaskId, ScanTask, "Test_ScanTask"});

constexpr u32 kStoryGroup = 6;  // flag areas of the scan tests set (6, area)

// Fixture with small zeroed pools in guest memory and a player in the state the scan accepts.
// Tests place areas with Put or FlagArea, set the input flags or the probe, then either run the
// whole scan with Aot_Tick or call one kind routine directly, which skips the scan's conditions.
class TriggerTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Task_EndAll();
        objects_ = Crt_malloc(2 * kObjectSize);
        g_fill(objects_, 0, 2 * kObjectSize);
        // Record 0 of this pool is the player, so Player() and the scan look at the same memory.
        Gs().objects = objects_;
        g_set_u32(kObjectCount, 2);
        // Twenty records make index 20 the first one out of range, which the effect-start test
        // relies on.
        SetObjEffects(20, 0);
        effects_ = Crt_malloc(4 * kEffectObjectSize);
        g_fill(effects_, 0, 4 * kEffectObjectSize);
        Gs().effect_objects = effects_;
        g_set_u32(kEffectCount, 4);
        // The scan triggers nothing for a player in another state, so without this line the tests
        // that expect a fired area would fail.
        Player().state = 1;
        Aot_Reset();
        // Frame_Draw of a door has a buffer to draw into.
        UseDrawBuffer(0, 0);
        // These are globals that outlive the fixture object; a door run in one test would
        // otherwise be counted in the next.
        g_door_runs = 0;
        g_door_record = 0;
        g_after_scan = false;
    }
    void TearDown() override {
        // Tasks end before the scratch check, since a task that a door cut off in mid-call may
        // still hold scratch memory at this point.
        Task_EndAll();
        EXPECT_EQ(Scratch_Depth(), 0u);
    }
    // Replaces the object-effect pool with n zeroed records. The back allocator can take n - 12 -
    // reserve of them, because the first 12 are kept apart: 42 records with a reserve of 2 leave
    // 28, and 17 with no reserve leave 5.
    void SetObjEffects(u32 n, u32 reserve) {
        obj_effects_ = Crt_malloc(n * kObjEffSize);
        g_fill(obj_effects_, 0, n * kObjEffSize);
        Gs().obj_effects = obj_effects_;
        g_set_u32(kObjEffCount, n);
        Gs().obj_effect_reserve = reserve;
    }
    ObjectRecord& Player() const { return ObjAt(objects_); }
    static GuestAddr Area(u32 i) { return kAotTable + i * kAotSize; }
    // Area i: flags, kind, level and the square [x0, x1] x [z0, z1].
    static AotRecord& Put(u32 i, u8 flags, u8 kind, i8 level, i16 x0 = -100, i16 z0 = -100, i16 x1 = 100,
                          i16 z1 = 100) {
        AotRecord& a = AotAt(Area(i));
        // Clears the whole record first, so data bytes from an earlier use of the same area cannot
        // decide the next case.
        a = AotRecord{};
        a.flags = flags;
        a.kind = kind;
        a.level = static_cast<u8>(level);
        const i16 q[8] = {x0, z0, x0, z1, x1, z1, x1, z0};  // the winding PointInQuad takes
        for (int k = 0; k < 8; ++k) a.quad[k] = q[k];
        return a;
    }
    // A flag area i that sets (6, i) when it fires.
    static AotRecord& FlagArea(u32 i, u8 flags, i8 level = 0) {
        AotRecord& a = Put(i, flags, 3, level);
        // The three data bytes are the flag group, the bit and the value to write. Area 4, for
        // example, sets flag (6, 4), so each area leaves its own trace.
        a.data[0] = kStoryGroup;
        a.data[1] = static_cast<u8>(i);
        a.data[2] = 1;
        return a;
    }
    // The flag stays set until a test clears progress.flags6[0], so loops must clear it before
    // each case or an earlier hit would count again.
    static bool Fired(u32 i) { return Flag_Check(kStoryGroup, i) != 0; }
    // Writes three 16-bit coordinates in a row, then the kind word, and raises the probe flag
    // last. The scan clears that flag, so a test that scans several times must call this before
    // each scan.
    static void Probe(i16 x, i16 y, i16 z, u32 kind) {
        g_set_i16(kProbePoint, x);
        g_set_i16(kProbePoint + 2, y);
        g_set_i16(kProbePoint + 4, z);
        g_set_u32(kProbeKindWord, kind);
        Flag_Set(kFlagProbe, 1);
    }
    GuestAddr objects_ = 0, obj_effects_ = 0, effects_ = 0;
};

// ---- The scan ------------------------------------------------------------------

TEST_F(TriggerTest, EachTypeFiresOnlyUnderItsCondition) {
    // Bit 0 of the flags byte makes an area active and bits 2 and 3 give its type: 0x01 is type 0
    // (act), 0x05 type 1 (touch), 0x09 type 2 (held) and 0x0D type 3 (probe). 0x04 is a touch area
    // with bit 0 clear, so it must stay silent.
    struct Case {
        const char* what;
        u8 flags;
        bool act, held, input_off;
        i16 px, pz, level;
        bool fires;
    } cases[] = {
        {"act area, act pressed", 0x01, true, false, false, 0, 0, 0, true},
        {"act area, no act", 0x01, false, false, false, 0, 0, 0, false},
        {"act area, input off", 0x01, true, false, true, 0, 0, 0, false},
        {"touch area", 0x05, false, false, false, 0, 0, 0, true},
        {"touch area, input off", 0x05, false, false, true, 0, 0, 0, true},
        {"held area, held", 0x09, false, true, false, 0, 0, 0, true},
        {"held area, act only", 0x09, true, false, false, 0, 0, 0, false},
        {"held area, input off", 0x09, false, true, true, 0, 0, 0, false},
        {"touch area, wrong level", 0x05, false, false, false, 0, 0, 1, false},
        {"touch area, point outside", 0x05, false, false, false, 300, 0, 0, false},
        {"touch area on its edge", 0x05, false, false, false, 100, 100, 0, true},
        {"inactive", 0x04, false, false, false, 0, 0, 0, false},
        {"probe type without a probe", 0x0D, true, true, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one guest machine. Flags left by one row, above all the fired flag in
        // group 6, would spoil the result of the next.
        Gs().flags2[0] = Gs().flags2[1] = 0;
        Gs().flags1[0] = 0;
        Gs().progress.flags6[0] = 0;
        FlagArea(0, c.flags);
        Player().x = c.px;
        Player().z = c.pz;
        Player().floor_layer = c.level;
        Flag_Set(kFlagActPressed, c.act);
        Flag_Set(kFlagActHeld, c.held);
        Flag_Set(kFlagInputOff, c.input_off);
        Aot_Tick();
        EXPECT_EQ(Fired(0), c.fires);
        // Both button flags are used up by the scan whether or not an area fired, so one press
        // cannot act again in a later frame.
        EXPECT_EQ(Flag_Check(kFlagActPressed), 0u);
        EXPECT_EQ(Flag_Check(kFlagActHeld), 0u);
    }
}

TEST_F(TriggerTest, NegativeLevelsAreSignedBytes) {
    // Put stores -1 as the byte 0xFF. It equals the player's layer of -1 only if the scan
    // sign-extends it; read as unsigned it would be 255 and the area would not fire.
    FlagArea(0, 0x05, -1);
    Player().floor_layer = -1;
    Aot_Tick();
    EXPECT_TRUE(Fired(0));
}

TEST_F(TriggerTest, ThePointFourHundredAheadReachesADoorTheFeetDoNotStandIn) {
    // The areas lie 300..500 in front of the player, who faces +z.
    for (u32 i : {0u, 1u}) {
        // 0x07 is the touch area 0x05 with bit 1 added. Both areas get the same square, so bit 1
        // alone explains the different results: the feet are at (0, 0), the point ahead at (0,
        // 400).
        AotRecord& a = FlagArea(i, i == 0 ? 0x07 : 0x05);
        const i16 q[8] = {-100, 300, -100, 500, 100, 500, 100, 300};
        for (int k = 0; k < 8; ++k) a.quad[k] = q[k];
    }
    Aot_Tick();
    EXPECT_TRUE(Fired(0)) << "bit 1 tests the point ahead";
    EXPECT_FALSE(Fired(1)) << "the feet are outside";
    // Turned half round, the point ahead is behind.
    Gs().progress.flags6[0] = 0;
    // A full turn is 4096 units, so 2048 moves the point ahead from (0, 400) to (0, -400), away
    // from the square.
    Player().yaw = 2048;
    Aot_Tick();
    EXPECT_FALSE(Fired(0));
}

TEST_F(TriggerTest, TheRestrictedStateOnlySeesAreasWithBitSix) {
    // The high byte of the word is the sub-weapon, here 3. Together with action 10 it puts the
    // player in the restricted state; action 9 with the same weapon does not.
    Gs().progress.weapon_word = 0x0300;
    for (u8 action : {10, 9}) {
        SCOPED_TRACE(action);
        Gs().progress.flags6[0] = 0;
        Player().action = action;
        FlagArea(0, 0x05);
        // 0x45 is the touch area 0x05 with bit 6 (0x40) added, so it fires in both passes, while
        // area 0 fires only for action 9.
        FlagArea(1, 0x45);
        Put(2, 0x05, 0, 0);  // a door: it would change the task
        // The door is active only in the restricted pass, where the scan must pass it over. With
        // action 9 it would fire and try to change the task, although this scan runs outside any
        // task.
        AotAt(Area(2)).flags = action == 10 ? 0x05 : 0x00;
        Aot_Tick();
        EXPECT_EQ(Fired(0), action != 10);
        EXPECT_TRUE(Fired(1));
        EXPECT_EQ(g_u32(kDoorRecordWord), 0u) << "the door never fires";
    }
    // Sub-weapon 6 is restricted in the same way as 3. The door is still switched off from the
    // action 9 pass, so area 0 is the one under test here.
    Gs().progress.weapon_word = 0x0600;
    Player().action = 10;
    Gs().progress.flags6[0] = 0;
    Aot_Tick();
    EXPECT_FALSE(Fired(0));
}

TEST_F(TriggerTest, APlayerNotInStateOneTriggersNothingAndTheFlagsStillClear) {
    FlagArea(0, 0x05);
    Player().state = 2;
    Flag_Set(kFlagActPressed, 1);
    Flag_Set(kFlagProbe, 1);
    // Filled beforehand so that a zero after the tick proves the clearing happens even when the
    // player's state keeps areas from firing.
    Gs().flags10[3] = 0xFFFFFFFF;
    Aot_Tick();
    EXPECT_FALSE(Fired(0));
    EXPECT_EQ(Flag_Check(kFlagActPressed), 0u);
    EXPECT_EQ(Flag_Check(kFlagProbe), 0u);
    EXPECT_EQ(Gs().flags10[3], 0u) << "group 10 is cleared each frame";
}

TEST_F(TriggerTest, TouchAreasBothFireActAreasOnlyTheFirst) {
    FlagArea(0, 0x05);
    FlagArea(1, 0x05);
    FlagArea(2, 0x01);
    FlagArea(3, 0x01);
    // A touch area needs no button, so its silence shows that the scan itself stopped at area 2,
    // and not merely that the act press was used up.
    FlagArea(4, 0x05);
    Flag_Set(kFlagActPressed, 1);
    Aot_Tick();
    EXPECT_TRUE(Fired(0));
    EXPECT_TRUE(Fired(1));
    EXPECT_TRUE(Fired(2));
    EXPECT_FALSE(Fired(3)) << "the scan ends after an act area";
    EXPECT_FALSE(Fired(4));
}

TEST_F(TriggerTest, TheScanReadsTheFlagsAgainAfterTheKindRoutine) {
    // A touch lock area that the right sub-weapon opens switches itself off
    // (flags 0): with bit 2 now clear the scan ends there.
    AotRecord& lock = Put(0, 0x05, 10, 0);
    lock.data[0] = 1;  // lock type 1
    lock.data[1] = 4;
    // Sub-weapon 2 is one of those that open a type 1 lock. Any that does not would leave the area
    // active, and the scan would go on to area 1.
    Gs().progress.weapon_word = 0x0200;
    FlagArea(1, 0x05);
    Aot_Tick();
    EXPECT_EQ(AotAt(Area(0)).flags, 0u) << "switched off by its routine";
    EXPECT_EQ(Flag_Check(kFlagGroupDoors, 4), 1u);
    EXPECT_FALSE(Fired(1));
}

// Bits 4 to 6 of the flags choose which probe kinds an area answers. In these rows 0x00 and 0x40
// take whatever kind is given, while 0x10 and 0x20 want their own value: 0x20 refuses 0x1020. 0x30
// ignores the higher bits, so 0x1230 matches and 0x31 does not. For level 0 the height must lie
// nearer than 1000: -999 passes, -1000 fails.
TEST_F(TriggerTest, ProbeAreasTestTheProbePointItsLevelAndKind) {
    struct Case {
        u8 nibble;
        u32 kind;
        i16 y;
        bool in, fires;
    } cases[] = {
        {0x00, 0x77, 0, true, true},    {0x00, 0x77, 0, false, false},    {0x10, 0x10, 0, true, true},
        {0x10, 0x20, 0, true, false},   {0x20, 0x20, 0, true, true},      {0x20, 0x1020, 0, true, false},
        {0x30, 0x1230, 0, true, true},  {0x30, 0x31, 0, true, false},     {0x40, 0x99, 0, true, true},
        {0x00, 0x77, -999, true, true}, {0x00, 0x77, -1000, true, false}, {0x00, 0x77, 999, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.nibble) << " " << c.kind << std::dec << " " << c.y);
        Gs().progress.flags6[0] = 0;
        FlagArea(0, static_cast<u8>(0x0D | c.nibble), 0);
        // The area is the default square from -100 to 100, so x = 50 is inside and x = 500
        // outside. The probe is set again for each row because the scan clears its flag.
        Probe(c.in ? 50 : 500, c.y, 0, c.kind);
        Player().x = 5000;  // the player's own position plays no part
        Player().floor_layer = 5;
        Aot_Tick();
        EXPECT_EQ(Fired(0), c.fires);
    }
}

// ---- Kind routines --------------------------------------------------------------

TEST_F(TriggerTest, AnOpenDoorChangesTheTaskAndTheRestOfTheFrameDoesNotRun) {
    // Covers both ways for a door to be open: a lock byte of 0, and a lock byte of 2 whose door
    // flag 17 is already set.
    for (bool unlocked_by_flag : {false, true}) {
        SCOPED_TRACE(unlocked_by_flag);
        AotRecord& d = Put(5, 0x09 | 0x80, 0, 0);
        d.data[0x0C] = unlocked_by_flag ? 2 : 0;
        d.data[0x0D] = 17;
        if (unlocked_by_flag) Flag_Set(kFlagGroupDoors, 17, 1);
        // This touch area would fire for a player at the origin. It comes after the door, so it
        // stays silent only if the scan goes no further than area 5.
        FlagArea(6, 0x05);
        Gs().skip_checkpoint = 0;
        g_door_runs = 0;
        g_after_scan = false;
        // A running shake is needed here so that the later check can show the door stops it.
        Shake_Set(4, 0, 0);
        Flag_Set(kFlagActHeld, 1);
        Task_Start(1, kScanTaskId);
        // Set just around the scheduler call and removed after it, so the count covers this scan
        // alone.
        Routine_SetObserver(NoteDoorChange);
        Task_Schedule();  // the scan changes the task to the door scene
        Routine_SetObserver(nullptr);
        EXPECT_EQ(Task_LastStart(1), rid::Door_Task);
        EXPECT_EQ(g_door_runs, 1u);
        EXPECT_FALSE(g_after_scan) << "the scan's task did not go on";
        // The door word names the area's data, not the record itself. The data starts at offset
        // 0x14, so the lock byte data[0x0C] lies at 0x20 of the record and the door flag bit at
        // 0x21.
        EXPECT_EQ(g_door_record, Area(5) + 0x14);
        for (u32 i = 0; i < kAotCount; ++i) EXPECT_EQ(AotAt(Area(i)).flags, 0u) << i;
        EXPECT_FALSE(Fired(6));
        EXPECT_EQ(Flag_Check(kFlagShakeRunning), 0u);
        EXPECT_EQ(Gs().skip_checkpoint, 1u) << "bit 7 of a held area";
        // Ends the door scene left in slot 1, so the second pass can start its own scan task
        // there.
        Task_EndAll();
    }
}

TEST_F(TriggerTest, BitSevenOfAProbeDoorSetsNoSkip) {
    AotRecord& d = Put(0, 0x0D | 0x80, 0, 0);
    d.data[0x0C] = 1;  // locked: the door stays
    d.data[0x0D] = 3;
    AOT_Door(Area(0));
    EXPECT_EQ(Gs().skip_checkpoint, 0u);
    // The same bit on a touch area (0x85) does set the skip. This case has to come second, because
    // skip_checkpoint then stays 1 and would hide the probe door's result.
    Put(0, 0x05 | 0x80, 0, 0).data[0x0C] = 1;
    AOT_Door(Area(0));
    EXPECT_EQ(Gs().skip_checkpoint, 1u);
}

TEST_F(TriggerTest, ALockedDoorOpensTheAnswerBoxWithItsLockText) {
    struct Case {
        u8 flags, lock;
        bool hold;
    } cases[] = {{0x09, 1, true}, {0x05, 1, false}, {0x09, 3, true}, {0x01, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.lock));
        // The box keeps its flags between calls, so an open or hold bit from the last row would
        // pass for this row's result.
        g_fill(kMessageBox, 0, sizeof(MessageBox));
        AotRecord& d = Put(0, c.flags, 0, 0);
        d.data[0x0C] = c.lock;
        // Door flag 2 is clear in this test, so a lock byte other than 0 keeps the door shut and
        // AOT_Door returns instead of changing the task.
        d.data[0x0D] = 2;
        AOT_Door(Area(0));
        const MessageBox& box = g_ref<MessageBox>(kMessageBox);
        EXPECT_EQ(box.flags & 1, 1) << "open";
        EXPECT_EQ((box.flags & 2) != 0, c.hold) << "a held-button area's box holds";
        EXPECT_EQ(box.text, kLockText1) << "messages without a text show message 1's";
        EXPECT_EQ(g_u32(kDoorRecordWord), 0u);
        EXPECT_NE(AotAt(Area(0)).flags, 0u);
    }
}

TEST_F(TriggerTest, MessageFlagAndWaitAreas) {
    const GuestAddr block = Crt_malloc(64);
    g_fill(block, 0, 64);
    Gs().script_block = block;

    // Message: the text at the subroutine table + offset, held for a type-2 area.
    g_fill(kMessageBox, 0, sizeof(MessageBox));
    Put(1, 0x09, 2, 0);
    g_set_u32(Area(1) + 0x14, 0x20);
    AOT_Message(Area(1));
    EXPECT_EQ(g_ref<MessageBox>(kMessageBox).text, block + 0x20);
    // Bit 0 is the open box and bit 1 the hold; 0x09 is a held-button area, so both are expected.
    EXPECT_EQ(g_ref<MessageBox>(kMessageBox).flags & 3, 3);

    // Flag.
    AotRecord& f = Put(2, 0x05, 3, 0);
    f.data[0] = 8;
    f.data[1] = 40;
    f.data[2] = 1;
    AOT_Flag(Area(2));
    EXPECT_EQ(Flag_Check(8, 40), 1u);
    // A bit past its group's count is not set: (0, 155) would rewrite the
    // effect-object pool's address.
    f.data[0] = 0;
    f.data[1] = 155;
    const GuestAddr pool = Gs().effect_objects;
    AOT_Flag(Area(2));
    EXPECT_EQ(Gs().effect_objects, pool);

    // Wait: the answer matches once; flag (10, answer) every time.
    AotRecord& w = Put(3, 0x05, 9, 0);
    w.data[5] = 33;
    w.data[4] = 1;
    Gs().item_used = 33;
    AOT_Wait(Area(3));
    EXPECT_EQ(Gs().item_used, 0xFF);
    EXPECT_EQ(Flag_Check(10, 33), 1u);
    // Flag (10, 33) is bit 1 of word 1, since 33 = 32 + 1. It is cleared here to show that the
    // next call sets it again even though the answer 32 does not match and is left in item_used.
    Gs().flags10[1] = 0;
    Gs().item_used = 32;
    AOT_Wait(Area(3));
    EXPECT_EQ(Gs().item_used, 32u);
    EXPECT_EQ(Flag_Check(10, 33), 1u);
}

TEST_F(TriggerTest, EffectStartKindSevenAndTheirIndexCheck) {
    Put(0, 0x05, 6, 0);
    g_set_u32(Area(0) + 0x14, 13);
    AOT_EffectStart(Area(0));
    EXPECT_EQ(Flag_Check(kFlagInputOff), 1u);
    EXPECT_EQ(ObjEffAt(obj_effects_ + 13 * kObjEffSize).kind, 2);
    EXPECT_EQ(ObjEffAt(obj_effects_ + 13 * kObjEffSize).slot, 1u);
    // The pool has 20 records, so 19 is the last valid index and 20 is the first that must be
    // skipped with a message.
    g_set_u32(Area(0) + 0x14, 20);
    testing::internal::CaptureStderr();
    AOT_EffectStart(Area(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "aot: area 0 index 20 out of range (skipped)\n");

    AOT_Kind7(Area(0));
    EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 1u);
    EXPECT_EQ(g_ref<ScriptControl>(kScriptControl).request, 3u);
}

TEST_F(TriggerTest, KindElevenTellsWhetherTheLockIsReleased) {
    // For this kind data[0] is the door flag bit, not a lock type; the text depends on whether
    // flag 9 is set.
    Put(0, 0x01, 11, 0).data[0] = 9;
    AOT_Kind11(Area(0));
    EXPECT_EQ(g_ref<MessageBox>(kMessageBox).text, kLockText1);
    Flag_Set(kFlagGroupDoors, 9, 1);
    g_fill(kMessageBox, 0, sizeof(MessageBox));
    AOT_Kind11(Area(0));
    EXPECT_EQ(g_ref<MessageBox>(kMessageBox).text, kLockReleasedText);
}

// ---- Lock areas -------------------------------------------------------------------

struct Debris {
    // Both are offsets. The height is added to the probe's y, and the angle to the player's yaw,
    // wrapped to 4096 units.
    i16 height, angle;
    // Ends up in the state field of the debris record.
    u8 variant;
};
// The debris rows as given: three hits of eight.
const Debris kRows[24] = {
    {-1770, 1040, 0}, {-1610, 1088, 1}, {-1580, 3056, 2}, {-1460, 3056, 3}, {-1300, 3056, 4}, {-1260, 3040, 5},
    {-1100, 3032, 6}, {-900, 3024, 7},  {-1460, 1008, 6}, {-1600, 1280, 4}, {-1550, 1536, 5}, {-1360, 2528, 7},
    {-1260, 2656, 0}, {-1260, 2688, 5}, {-1160, 2960, 0}, {-1060, 3040, 4}, {-1770, 1040, 5}, {-1480, 1088, 7},
    {-1180, 1152, 2}, {-1360, 3072, 0}, {-1100, 2976, 1}, {-1060, 2992, 3}, {-900, 2776, 5},  {-700, 2704, 5},
};

TEST_F(TriggerTest, ALockHitThreeTimesThrowsEightDebrisEachAndOpens) {
    // 42 records less the 12 fixed ones and the reserve of 2 leave 28, enough for the 24 pieces of
    // three hits. A smaller pool would run dry before the last hit.
    SetObjEffects(12 + 30, 2);  // 28 records the back allocator may take
    AotRecord& lock = Put(0, 0x0D, 10, 0);
    lock.data[0] = 2;   // lock type 2
    lock.data[1] = 21;  // door flag bit
    lock.data[2] = 3;
    lock.data[3] = 1;  // EffectObject 1 shows the lock
    // For a type 2 lock this word is the mesh of the debris; for a type 1 lock the same word is
    // the index of an EffectObject.
    g_set_u32(Area(0) + 0x18, 0xABCD);
    Gs().progress.weapon_word = 0x0100;
    // Chosen large enough that the sums pass a full turn: row 0 gives 1040 + 3500 = 4540, which
    // wraps to 444.
    Player().yaw = 3500;
    // One probe serves the three hits, because AOT_Kind10 is called directly and the scan that
    // clears the probe flag does not run.
    Probe(40, -300, 60, 0);
    for (u32 hit = 0; hit < 3; ++hit) {
        SCOPED_TRACE(hit);
        std::vector<bool> used_before;
        // Debris of earlier hits stays in the pool, so the new pieces are found by comparing with
        // the used bits from before the hit.
        for (u32 k = 0; k < 42; ++k) used_before.push_back(ObjEffAt(obj_effects_ + k * kObjEffSize).flags & 1);
        AOT_Kind10(Area(0));
        // The new debris, taken from the back: rows 8 hit .. 8 hit + 7.
        std::vector<GuestAddr> fresh;
        // Walks down from record 41 because the allocator hands out the highest free record first;
        // this puts the pieces in the order of the rows, and fresh[0] belongs to row 8 * hit.
        for (u32 k = 42; k-- > 0;)
            if (!used_before[k] && (ObjEffAt(obj_effects_ + k * kObjEffSize).flags & 1))
                fresh.push_back(obj_effects_ + k * kObjEffSize);
        ASSERT_EQ(fresh.size(), 8u);
        for (u32 r = 0; r < 8; ++r) {
            const ObjEffRecord& d = ObjEffAt(fresh[r]);
            const Debris& row = kRows[8 * hit + r];
            EXPECT_EQ(d.kind, 8) << r;
            EXPECT_EQ(d.flags, 7u) << r;
            EXPECT_EQ(d.mesh, 0xABCDu) << r;
            EXPECT_EQ(d.x, 40) << r;
            // For the first row this is -300 - 1770 = -2070.
            EXPECT_EQ(d.y, -300 + row.height) << r;
            EXPECT_EQ(d.z, 60) << r;
            EXPECT_EQ(d.roll, (row.angle + 3500) & 0xFFF) << r;
            EXPECT_EQ(d.state, row.variant) << r;
        }
        // data[2] counts the hits still needed: 2, 1, then 0, at which point the door flag is set
        // and the area switched off.
        EXPECT_EQ(AotAt(Area(0)).data[2], 2 - hit);
        // The lock's EffectObject goes to state 2 at the first hit and reaches 3 once the lock has
        // opened.
        if (hit == 0) {
            EXPECT_EQ(EffAt(effects_ + kEffectObjectSize).state_word, 2u);
        }
    }
    EXPECT_EQ(Flag_Check(kFlagGroupDoors, 21), 1u);
    EXPECT_EQ(AotAt(Area(0)).flags, 0u);
    EXPECT_EQ(EffAt(effects_ + kEffectObjectSize).state_word, 3u);
}

TEST_F(TriggerTest, AFullObjectEffectArrayGivesFewerDebris) {
    // 17 records less the 12 fixed ones leave 5 to take, fewer than the eight pieces of one hit.
    SetObjEffects(12 + 5, 0);
    AotRecord& lock = Put(0, 0x0D, 10, 0);
    lock.data[0] = 2;
    lock.data[2] = 3;
    // Sub-weapon 7 hits a type 2 lock just as 1 does in the test above.
    Gs().progress.weapon_word = 0x0700;
    AOT_Kind10(Area(0));
    u32 used = 0;
    for (u32 k = 0; k < 17; ++k) used += ObjEffAt(obj_effects_ + k * kObjEffSize).flags & 1;
    EXPECT_EQ(used, 5u);
    // The allocator answers 0 when nothing is left, and the hit simply throws fewer pieces.
    EXPECT_EQ(Eff_AllocBack(), 0u);
}

TEST_F(TriggerTest, LockTypesAnswerOnlyTheirSubWeapons) {
    struct Case {
        u8 lock_type;
        u8 sub;
        bool opens;
    } cases[] = {{1, 2, true}, {1, 8, true}, {1, 1, false}, {2, 2, false}, {1, 3, false}, {2, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.lock_type) << " " << int(c.sub));
        // An opened lock leaves door flag 5 set, so it is cleared before each row, as is the
        // EffectObject's g below.
        Gs().progress.flags8[0] = 0;
        EffAt(effects_ + 2 * kEffectObjectSize).g = 0;
        AotRecord& lock = Put(0, 0x0D, 10, 0);
        lock.data[0] = c.lock_type;
        lock.data[1] = 5;
        lock.data[2] = 3;
        // For the type 1 rows this names EffectObject 2, whose g becomes 255 when the lock opens.
        g_set_u32(Area(0) + 0x18, 2);
        Gs().progress.weapon_word = static_cast<u16>(c.sub << 8);
        AOT_Kind10(Area(0));
        EXPECT_EQ(Flag_Check(kFlagGroupDoors, 5), c.opens ? 1u : 0u);
        EXPECT_EQ(AotAt(Area(0)).flags, c.opens ? 0u : 0x0Du);
        if (c.lock_type == 1) {
            EXPECT_EQ(EffAt(effects_ + 2 * kEffectObjectSize).g, c.opens ? 255 : 0);
        }
        if (c.lock_type == 2) {
            EXPECT_EQ(AotAt(Area(0)).data[2], 3u) << "no hit";
        }
    }
}

// ---- The opcodes -------------------------------------------------------------------

using script_ops_test::ScriptOps;

class AreaOps : public ScriptOps {};

// The operands come in a fixed order: area, flags, level, the eight corner values, then the data
// of the kind. The op adds the active bit itself, so 0x04 is stored as 0x05 and 0x08 as 0x09; a
// door's 0x04 becomes 0x0D because its type changes too.
TEST_F(AreaOps, EachOpWritesItsKindAndData) {
    a.GameOp(0x30, {2, 0x04, 1, 1, 2, 3, 4, 5, 6, 7, 8, -10, -11, -12, -13, -14, -15, 4, 9}, true);
    a.GameOp(0x31, {3, 0x01, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 6, 0x12345}, true);
    a.GameOp(0x32, {4, 0x08, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x40, 99}, true);
    a.GameOp(0x33, {5, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 1}, true);
    a.GameOp(0x36, {6, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3}, true);
    a.GameOp(0x37, {7, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true);
    a.GameOp(0x38, {8, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true);
    a.GameOp(0x39, {9, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 44, 3, 2}, true);
    a.GameOp(0x3B, {10, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12}, true);
    a.Wait(1000);
    Run();
    // The thread must have reached its Wait. A refused op ends the thread, and the checks below
    // would then look at areas that were not written.
    ASSERT_EQ(State0(), kThreadWaiting);
    struct Want {
        u32 area;
        u8 flags, kind, level;
    } wants[] = {{2, 0x0D, 0, 1}, {3, 0x01, 1, 0xFF}, {4, 0x09, 2, 0}, {5, 0x05, 3, 0},  {6, 0x05, 6, 0},
                 {7, 0x05, 7, 0}, {8, 0x05, 8, 0},    {9, 0x05, 9, 0}, {10, 0x05, 11, 0}};
    for (const Want& w : wants) {
        const AotRecord& r = AotAt(kAotTable + w.area * kAotSize);
        EXPECT_EQ(r.flags, w.flags) << w.area;
        EXPECT_EQ(r.kind, w.kind) << w.area;
        EXPECT_EQ(r.level, w.level) << w.area;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r.quad[k], k + 1) << w.area;
    }
    const GuestAddr d = kAotTable + 2 * kAotSize;
    EXPECT_EQ(AotAt(d).flags, 0x0D) << "a script's type 1 becomes type 3";
    // Six 16-bit values fill 0x14 to 0x1F, which is why the lock byte and the door flag bit follow
    // at 0x20 and 0x21.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g_i16(d + 0x14 + 2 * k), -10 - k);
    EXPECT_EQ(g_u8(d + 0x20), 4u);
    EXPECT_EQ(g_u8(d + 0x21), 9u);
    EXPECT_EQ(g_u8(kAotTable + 3 * kAotSize + 0x14), 6u);
    EXPECT_EQ(g_u32(kAotTable + 3 * kAotSize + 0x18), 0x12345u);
    EXPECT_EQ(g_u32(kAotTable + 4 * kAotSize + 0x14), 0x40u);
    EXPECT_EQ(g_u8(kAotTable + 5 * kAotSize + 0x14), 6u);
    EXPECT_EQ(g_u8(kAotTable + 5 * kAotSize + 0x15), 7u);
    EXPECT_EQ(g_u8(kAotTable + 5 * kAotSize + 0x16), 1u);
    // The script counts object effects from after the 12 fixed records, so its 3 is stored as 3 +
    // 12 = 15.
    EXPECT_EQ(g_u32(kAotTable + 6 * kAotSize + 0x14), 15u);
    // The operands 44, 3 and 2 are stored from the back: the answer at 0x19, then 0x18, and the
    // last as a word at 0x14.
    EXPECT_EQ(g_u8(kAotTable + 9 * kAotSize + 0x19), 44u);
    EXPECT_EQ(g_u8(kAotTable + 9 * kAotSize + 0x18), 3u);
    EXPECT_EQ(g_u32(kAotTable + 9 * kAotSize + 0x14), 2u);
    EXPECT_EQ(g_u8(kAotTable + 10 * kAotSize + 0x14), 12u);
}

TEST_F(AreaOps, AnItemAreaSetsUpItsMarkerUnlessTaken) {
    // The marker goes to the middle of the area: x between 100 and 300 gives 200, and z between
    // 200 and 401 gives 300, with the half dropped. Its script index 3 becomes record 15.
    a.GameOp(0x35, {1, 0x01, 2, 100, 200, 300, 200, 300, 401, 100, 401, 0, 77, 5, 9, 3, 0x5000}, true);
    a.GameOp(0x35, {2, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 78, 5, 9, 255, 0}, true);
    a.Wait(1000);
    // Has to be set before the script runs, because the op looks at the taken flag when it places
    // the area.
    Flag_Set(kFlagGroupFloorItems, 30, 1);
    Run();
    const GuestAddr r = kAotTable + kAotSize;
    EXPECT_EQ(AotAt(r).kind, 5u);
    EXPECT_EQ(g_u32(r + 0x14), 77u);
    EXPECT_EQ(g_u8(r + 0x1A), 5u);
    EXPECT_EQ(g_u8(r + 0x1B), 15u);
    const ObjEffRecord& m = ObjEffAt(ObjEff(15));
    EXPECT_EQ(m.flags, 7u);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.fixed_slot, 10);
    EXPECT_EQ(m.slot, 9u);
    EXPECT_EQ(m.mesh, 0x5000u);
    EXPECT_EQ(m.x, 200);
    EXPECT_EQ(m.z, 300);
    EXPECT_EQ(m.y, -2100);
    EXPECT_EQ(AotAt(kAotTable + 2 * kAotSize).flags, 0u) << "taken: no area";
}

// The door flag is tested before the EffectObject index: an open door with a
// lock of type 0 reads no EffectObject, so an index past the pool goes by.
TEST_F(AreaOps, ALockAreaOfAnOpenDoorIsNotPlaced) {
    a.GameOp(0x3A, {3, 0x0C, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 30, 200, 3}, true);
    // A type 1 lock whose door is already open gets no area, but its EffectObject 2 is still set
    // to look opened (g = 255).
    a.GameOp(0x3A, {1, 0x0C, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 30, 2, 3}, true);
    // Door flag 31 is not set, so this is the one lock of the three that becomes an area.
    a.GameOp(0x3A, {2, 0x0C, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 31, 2, 3}, true);
    a.Wait(1000);
    Flag_Set(kFlagGroupDoors, 30, 1);
    Run();
    EXPECT_EQ(AotAt(kAotTable + kAotSize).flags, 0u);
    EXPECT_EQ(EffAt(Effect(2)).g, 255);
    const GuestAddr r = kAotTable + 2 * kAotSize;
    EXPECT_EQ(AotAt(r).kind, 10u);
    EXPECT_EQ(g_u8(r + 0x14), 2u);
    EXPECT_EQ(g_u8(r + 0x15), 31u);
    EXPECT_EQ(g_u8(r + 0x16), 3u);
    EXPECT_EQ(g_u8(r + 0x17), 3u);
    EXPECT_EQ(g_u32(r + 0x18), 2u);
    EXPECT_EQ(AotAt(kAotTable + 3 * kAotSize).flags, 0u);
}

TEST_F(AreaOps, AnAreaIndexOutsideTheTableStopsTheThread) {
    a.GameOp(0x37, {32, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true);
    a.Wait(1000);
    Begin();
    const std::string err = script_ops_test::StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("index 32 out of range"), std::string::npos) << err;
    // Ended rather than waiting: the bad index stops the script before its Wait is reached.
    EXPECT_EQ(State0(), kThreadEnded);
}

TEST_F(AreaOps, AnEventAreaStartsItsThreadInTheSameFrame) {
    // The corners use the winding that PointInQuad takes, as in Put. The last two operands are the
    // thread slot, 2, and the subroutine to start in it, 1.
    a.GameOp(0x31, {0, 0x04, 0, -100, -100, -100, 100, 100, 100, 100, -100, 2, 1}, true);
    a.Wait(1000);
    a.Sub(1).Load(0, Imm(5)).Store(0, Global(1)).Wait(1000);
    Run();
    // The scan ignores a player who is not in state 1, so the event would not start without this.
    ObjAt(Obj(0)).state = 1;
    // Placing the area starts nothing; the thread begins only when the scan finds the player
    // inside.
    EXPECT_EQ(T(2).state, 0u);
    Aot_Tick();
    EXPECT_EQ(T(2).state, kThreadRunning);
    Frame();
    EXPECT_EQ(G(1), 5);
}

// Op 0x3E runs an area's kind routine by index without looking at the player. The stores to global
// 0 mark how far the script got: 1 after the flag area shows that it went straight on, and 2
// appears only in the next frame, because the item area made the thread yield.
TEST_F(AreaOps, RunningAnAreaYieldsOnlyForAnItem) {
    a.GameOp(0x33, {0, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 3, 1}, true);
    a.GameOp(0x3E, {0}, true);
    a.Load(0, Imm(1)).Store(0, Global(0));
    a.GameOp(0x35, {1, 0x04, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 7, 0, 0, 255, 0}, true);
    a.GameOp(0x3E, {1}, true);
    a.Load(0, Imm(2)).Store(0, Global(0));
    a.Wait(1000);
    Begin();
    // Whatever the frame prints is caught and dropped, since this test judges only the flag and
    // the global.
    testing::internal::CaptureStderr();
    Frame();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flag_Check(6, 3), 1u) << "the flag area ran without a test";
    EXPECT_EQ(G(0), 1) << "the item area yielded";
    Frame();
    EXPECT_EQ(G(0), 2);
}

}  // namespace
