// What a bad room script gets: its thread stops with one line and nothing
// outside its own record changes; the thread pool of the header; the record
// indices of the game opcodes; the opcode table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "support/script_machine.h"
#include "world/input_frame.h"
#include "world/script.h"
#include "world/screen_effects.h"

namespace {

// Runs deliberately bad scripts on guest memory and checks how the interpreter contains them. Most
// tests assemble a script, install it, let Script_Init run the threads to their first wait, then
// run a pass and compare stderr text, thread states and memory with a snapshot. Others call the
// record lookup and the opcode table directly. Stop lines are limited per address, so tests that
// stop repeatedly at one address call Script_ForgetReports between stops.
std::string Hex8(GuestAddr a) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", a);
    return b;
}

// One crafted failure: the bad code for thread 0, emitted after thread 0 has
// started a helper thread 3 (which waits a frame at a time) and waited once.
struct FailCase {
    const char* what;
    // Takes its label just before the failing instruction, after any pushes that lead up to it,
    // because the expected line names that instruction's address.
    std::function<ScriptAsm::Label(ScriptAsm&)> bad;  // emits the code; returns the failing instruction
    std::string line;                                 // its text after "stopped at %08X: "
    // A case picks its own address when it needs the block near an end of guest memory, within
    // reach of a 16-bit displacement or global index.
    GuestAddr load = kTestScriptBlock;
    // Extra set-up after the install, with the failing instruction.
    std::function<void(ScriptAsm&, ScriptAsm::Label)> before = nullptr;
    // When set, the expected text is built from the opcode byte in memory and the line field is
    // ignored.
    bool opcode_line = false;  // the not-reimplemented line instead
};

std::vector<FailCase> Cases() {
    std::vector<FailCase> v;
    // 0x60 is the first opcode past the table's slots and the next case, 0xFF, the last a byte can
    // hold. Both go in as raw bytes.
    v.push_back({"opcode 0x60",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Bytes({0x60, 0});
                     return l;
                 },
                 "", kTestScriptBlock, nullptr, true});
    v.push_back({"opcode 0xFF",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Bytes({0xFF, 0});
                     return l;
                 },
                 "", kTestScriptBlock, nullptr, true});
    // Registers are tested in each place an instruction can name one: Load's destination, an
    // operand, Store's source and Arith's target.
    v.push_back({"load into register 4",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Load(4, Imm(1));
                     return l;
                 },
                 "register out of range"});
    v.push_back({"load from register 4",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Load(0, Reg(4));
                     return l;
                 },
                 "register out of range"});
    v.push_back({"store from register 200",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Store(200, Global(0));
                     return l;
                 },
                 "register out of range"});
    // Arith accepts 0xFF as the stack pointer, so a high value other than that must still be
    // refused.
    v.push_back({"arith into register 0x80",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Arith(0, 0x80, Imm(1));
                     return l;
                 },
                 "register out of range"});
    // The loop fills 31 slots with values 0 to 30 and must pass; the label marks the push after
    // it.
    v.push_back({"the 32nd push",
                 [](ScriptAsm& a) {
                     for (int i = 0; i < 31; ++i) a.Push(Imm(i));
                     auto l = a.Here();
                     a.Push(Imm(31));
                     return l;
                 },
                 "stack slot out of range"});
    // Subroutine 1 exists, so the full stack is what stops this thread: a call needs a slot too.
    v.push_back({"a call with the stack full",
                 [](ScriptAsm& a) {
                     for (int i = 0; i < 31; ++i) a.Push(Imm(i));
                     auto l = a.Here();
                     a.Call(1);
                     return l;
                 },
                 "stack slot out of range"});
    // The stack holds 31 values, so 40 slots above sp, 160 bytes, lies outside it wherever sp
    // stands.
    v.push_back({"a slot write at sp + 4 x 40",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Store(0, Slot(40));
                     return l;
                 },
                 "stack slot out of range"});
    // Nothing has been pushed at this point, so sp stands past the last slot and there is no value
    // to take.
    v.push_back({"a pop into the top slot's place, past the slots",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Pop(Slot(0));
                     return l;
                 },
                 "stack slot out of range"});
    v.push_back({"subroutine -1",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Call(-1);
                     return l;
                 },
                 "bad subroutine"});
    // The index comes from the stack here instead of from the instruction, so the label follows
    // the push and the line names the op.
    v.push_back({"goto subroutine -5",
                 [](ScriptAsm& a) {
                     a.Push(Imm(-5));
                     auto l = a.Here();
                     a.Op(0x19);
                     return l;
                 },
                 "bad subroutine"});
    // The expected address is that of the branch, not of its target: the jump is refused because
    // the 6-byte Load there would run past 0x2887000. A 2-byte Nop at the same place does run, as
    // RunningOffTheEndOfGuestMemory shows.
    v.push_back({"a branch to 0x2886FFE (a Load there)",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.BranchBy(0, 4);
                     return l;
                 },
                 "address outside guest memory", 0x2880000,
                 [](ScriptAsm& a, ScriptAsm::Label l) {
                     const GuestAddr at = a.AddrOf(l);
                     // The displacement depends on the final address, so it is patched in after
                     // the install, over the last two bytes of the 4-byte branch. From a block at
                     // 0x2880000 it is below 0x6FFE, which fits an i16.
                     g_set_i16(at + 2, static_cast<i16>(0x2886FFE - at));
                     g_set_u8(0x2886FFE, 0x01);  // 6 bytes long: does not fit
                 }});
    v.push_back({"sp moved to 0x2887000 by Arith 0xFF, then read",
                 [](ScriptAsm& a) {
                     // Arith on sp counts in slots of 4 bytes. The And clears sp, then the Add
                     // brings in 0x2887000 / 4 = 0xA21C00, which is too wide for an immediate and
                     // so comes from global 1, set by the test loop. Moving sp is accepted; the
                     // stop comes at the first access through it.
                     a.Arith(kOpAnd, kArithSp, Imm(0));
                     a.Arith(kOpAdd, kArithSp, Global(1));  // 0x2887000 / 4
                     auto l = a.Here();
                     a.Load(0, Slot(0));
                     return l;
                 },
                 "address outside guest memory"});
    // Globals are 4 bytes each, so index -32768 reaches 0x20000 bytes below the globals. With the
    // block at 0x401000 that lands near 0x3E1000.
    v.push_back({"a global outside guest memory",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Store(0, Global(-32768));
                     return l;
                 },
                 "address outside guest memory", 0x400000 + 0x1000});
    // A script has at most ten threads, 0 to 9, so 10 is the first bad index. The pushes are the
    // thread, then its subroutine.
    v.push_back({"start of thread 10",
                 [](ScriptAsm& a) {
                     a.Push(Imm(10)).Push(Imm(1));
                     auto l = a.Here();
                     a.Op(0x15);
                     return l;
                 },
                 "bad thread"});
    v.push_back({"kill of thread -1",
                 [](ScriptAsm& a) {
                     a.Push(Imm(-1));
                     auto l = a.Here();
                     a.Op(0x16);
                     return l;
                 },
                 "bad thread"});
    // 256 would turn into thread 0 if the index were cut to a byte before the check.
    v.push_back({"pause of thread 256",
                 [](ScriptAsm& a) {
                     a.Push(Imm(256));
                     auto l = a.Here();
                     a.Op(0x17);
                     return l;
                 },
                 "bad thread"});
    // Groups run from 0 to 11. The line names the group when that is what is wrong, and the bit
    // when the group is good, as in the next case.
    v.push_back({"flag group 12",
                 [](ScriptAsm& a) {
                     a.Push(Imm(12)).Push(Imm(0)).Push(Imm(1));
                     auto l = a.Here();
                     a.Op(0x1C);
                     return l;
                 },
                 "index 12 out of range"});
    // Op 0x1D checks a flag rather than setting it, so reads are held to the same bounds.
    v.push_back({"flag bit past GameState",
                 [](ScriptAsm& a) {
                     a.Push(Imm(11)).Push(Imm(30000));
                     auto l = a.Here();
                     a.Op(0x1D);
                     return l;
                 },
                 "index 30000 out of range"});
    // The loop is a single branch to itself, so the address in the line is known whichever pass
    // the limit falls on.
    v.push_back({"a runaway loop",
                 [](ScriptAsm& a) {
                     auto l = a.Here();
                     a.Branch(kCondAlways, l);
                     return l;
                 },
                 "100000 instructions without yielding"});
    return v;
}

class ScriptFailures : public ScriptTest {};

// Thread 0 starts the helper and waits, so Script_Init ends with both threads waiting and the bad
// code still ahead. The snapshot is taken there, and the single Script_Run after it accounts for
// whatever differs.
TEST_F(ScriptFailures, EachStopsOnlyItsThread) {
    for (const FailCase& c : Cases()) {
        FreshGuest();
        // Cases share a load address and often the failing address too; without this, later ones
        // would print nothing.
        Script_ForgetReports();
        a = ScriptAsm{};
        // Global 1 serves the case that moves sp; it is set for all of them so that the script
        // around the bad code stays the same.
        a.Globals(2).SetGlobal(1, static_cast<i32>(0x2887000 / 4));
        a.Sub(0).ThreadStart(3, 1).Wait(1);
        const ScriptAsm::Label bad = c.bad(a);
        a.Return();
        a.Sub(1);
        ScriptAsm::Label top = a.Here();
        a.Wait(1).Branch(kCondAlways, top);
        Install(c.load);
        // Runs after the install, when the code is in guest memory and can be patched, and before
        // any of it executes.
        if (c.before) c.before(a, bad);
        Script_Init();
        ASSERT_EQ(T(0).state, kThreadWaiting) << c.what;
        ASSERT_EQ(T(3).state, kThreadWaiting) << c.what;

        // Copies the whole guest range, so a stray write anywhere in it shows up, not just one
        // near the script.
        const std::vector<u8> before(g_ptr(kGuestLow), g_ptr(kGuestEnd));
        testing::internal::CaptureStderr();
        Script_Run();
        const std::string err = testing::internal::GetCapturedStderr();

        const GuestAddr at = a.AddrOf(bad);
        // The opcode line prints two digits, so the first six of the eight are cut: 0x60 gives
        // 00000060 and then 60.
        const std::string want = c.opcode_line ? "script: opcode " + Hex8(g_u8(at)).substr(6) + " at " + Hex8(at) +
                                                     " not reimplemented, thread stopped\n"
                                               : "script: thread 0 stopped at " + Hex8(at) + ": " + c.line + "\n";
        EXPECT_EQ(err, want) << c.what;
        EXPECT_EQ(T(0).state, kThreadEnded) << c.what;
        EXPECT_EQ(T(3).state, kThreadWaiting) << c.what;
        // Nothing outside the two threads' records changed.
        const GuestAddr t0 = ThreadAddr(0), t3 = ThreadAddr(3);
        // Points at live memory, unlike the copy in before.
        const u8* now = g_ptr(kGuestLow);
        const auto same = [&](GuestAddr from, GuestAddr to) {
            return std::memcmp(before.data() + (from - kGuestLow), now + (from - kGuestLow), to - from) == 0;
        };
        // Three ranges cover everything except the records of threads 0 and 3, which may change
        // because one stopped and the other ran on.
        EXPECT_TRUE(same(kGuestLow, t0)) << c.what;
        EXPECT_TRUE(same(t0 + kScriptThreadSize, t3)) << c.what;
        EXPECT_TRUE(same(t3 + kScriptThreadSize, kGuestEnd)) << c.what;
        // The helper goes on.
        Script_Run();
        EXPECT_EQ(T(3).state, kThreadWaiting) << c.what;
        // The helper has gone round its loop and waits one frame again, so the stop of thread 0
        // did not hold it up.
        EXPECT_EQ(T(3).wait, 1) << c.what;
    }
}

// Running off the end of guest memory: a Nop at the last two bytes runs, the
// fetch after it stops the thread at the end address.
TEST_F(ScriptFailures, RunningOffTheEndOfGuestMemory) {
    a.Sub(0);
    const ScriptAsm::Label branch = a.Here();
    // The 4 is a placeholder, overwritten below once the block has its address.
    a.BranchBy(0, 4);
    Install(0x2880000);
    const GuestAddr at = a.AddrOf(branch);
    g_set_i16(at + 2, static_cast<i16>(0x2886FFE - at));  // a Nop (zero bytes) lies there
    testing::internal::CaptureStderr();
    // There is no wait in the script, so the whole run from branch to Nop to stop happens inside
    // Script_Init.
    Script_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "script: thread 0 stopped at 02887000: address outside guest memory\n");
    EXPECT_EQ(T(0).state, kThreadEnded);
}

// Each address is reported once a run, at most 64 addresses.
TEST_F(ScriptFailures, ReportsAreThrottled) {
    // Opcodes 0x61 and 0x62 are past the table's slots, so a thread that reaches them stops with a
    // line. Start already runs thread 0 into the first one, outside the capture.
    a.Sub(0).Bytes({0x61, 0});
    a.Sub(1);
    for (int i = 0; i < 70; ++i) a.Bytes({0x62, 0});
    Start();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        Script_StartThread(1, 0);
        Script_Run();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // address of thread 0's start: reported already
    // 70 different addresses: 63 more lines (64 in all with the first).
    testing::internal::CaptureStderr();
    // After Start, script_block is the address of the table, and its entries count from there; +4
    // is the entry of subroutine 1.
    const GuestAddr sub1 = g_u32(Gs().script_block + 4) + Gs().script_block;
    for (int i = 0; i < 70; ++i) {
        Script_StartThread(2, 1);
        // Each bad opcode is 2 bytes, so moving pc by 2 * i gives a new address every round.
        // Thread 2 is started again first because the previous round stopped it.
        T(2).pc = sub1 + 2 * i;
        Script_Run();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // The comparison adds 1 for a newline and 0 otherwise.
    for (char ch : err) lines += ch == '\n';
    // 64 less the line printed during Start leaves 63, so the last 7 of the 70 addresses stop
    // their thread silently.
    EXPECT_EQ(lines, 63u);
}

// The header declares 6 threads: the pool after them (the parts) is neither
// cleared nor run as threads 6..9, a start of thread 7 stops its caller, and a
// skip leaves the pool alone too.
TEST_F(ScriptFailures, HeaderOfSixThreads) {
    a.pools.threads = 6;
    a.Globals(6);
    // The Wait(1) splits the script: Script_Init gets as far as starting thread 5, and the bad
    // start of thread 7 comes in the first tick.
    a.Sub(0).SetSkip(2).ThreadStart(5, 1).Wait(1).ThreadStart(7, 1).Return();
    a.Sub(1).Wait(1000);
    a.Sub(2).Wait(1000);
    a.Sub(3).Load(0, Imm(99)).Store(0, Global(5)).Return();
    Install();
    // The parts pool must begin right where a seventh thread record would, or the planted record
    // below would prove nothing.
    ASSERT_EQ(pools.parts, pools.threads + 6 * kScriptThreadSize);
    // A record laid where thread 6 would be, that would mark global 5 if it ran.
    const u32 after = 4 * kScriptThreadSize;
    // Covers the four records that threads 6 to 9 would occupy; the pattern makes a clear of any
    // of them visible.
    g_fill(pools.parts, 0xAB, after);
    ScriptThread& fake = g_ref<ScriptThread>(pools.parts);
    fake.state = kThreadRunning;
    // Table entry 3, at 28 + 3 * 4, is the subroutine that stores 99 in global 5. With a running
    // state and an sp of its own, the planted record would execute if the interpreter took it for
    // a thread.
    fake.pc = g_u32(kTestScriptBlock + 28 + 12) + kTestScriptBlock + 28;
    fake.sp = pools.parts + 0x80;
    const std::vector<u8> parts(g_ptr(pools.parts), g_ptr(pools.parts + after));
    Script_Init();
    EXPECT_EQ(T(5).state, kThreadWaiting);
    testing::internal::CaptureStderr();
    Script_Tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("script: thread 0 stopped at "), std::string::npos) << err;
    EXPECT_NE(err.find(": bad thread\n"), std::string::npos) << err;
    EXPECT_EQ(T(0).state, kThreadEnded);
    // This press triggers the skip set with SetSkip(2). It is cleared after one tick so that later
    // ticks do not see it again.
    g_set_u16(kPad1Pressed, 0x100);
    Script_Tick();  // the skip
    g_set_u16(kPad1Pressed, 0);
    EXPECT_EQ(T(5).state, kThreadEnded);
    for (int i = 0; i < 5; ++i) Fade_Tick();  // the skip's cover
    Script_Tick();                            // the skip subroutine starts
    Script_Tick();
    // Thread 0 had been stopped by its bad start; it waits again because the skip subroutine now
    // runs on it.
    EXPECT_EQ(T(0).state, kThreadWaiting);
    // Global 5 lies at 5 * 4 = 20 bytes and still holds 0, so the planted record did not run.
    EXPECT_EQ(g_i32(a.GlobalsAddr() + 20), 0);
    EXPECT_EQ(std::memcmp(g_ptr(pools.parts), parts.data(), after), 0);
    EXPECT_EQ(Script_ThreadCount(), 6u);
}

TEST_F(ScriptFailures, HeaderOfMoreThanTenThreadsRunsTen) {
    a.pools.threads = 12;
    a.Sub(0).Wait(1000);
    Start();
    EXPECT_EQ(Script_ThreadCount(), 10u);
    // A start from outside a script reports a bad index by returning 0; index 9 is the last that
    // succeeds.
    EXPECT_EQ(Script_StartThread(10, 0), 0u);
    EXPECT_EQ(Script_StartThread(9, 0), 1u);
}

// Script_RecordAddr: in range, the last, one past and negative, by kind.
TEST_F(ScriptFailures, RecordAddrByKind) {
    a.pools.objects = 4;
    a.pools.obj_effects = 16;  // script indices 0..3 after the 12 reserved
    a.pools.effect_objects = 8;
    a.pools.stage_effects = 4;  // script indices 0..2 after slot 0
    a.Sub(0).Wait(1000);
    Start();
    GameState& gs = Gs();
    // Camera zones and collision groups do not come from the header pools, so their tables are set
    // up by hand after Start.
    gs.camera_zones = 0x5E8000;
    gs.camera_zone_count = 3;
    const GuestAddr groups = 0x5E9000;
    gs.collision_groups = groups;
    // The first byte is the group count, and offsets counted from the start of the table follow
    // from +8. Group 1 is therefore at groups + 0x80.
    g_set_u8(groups, 2);
    g_set_u32(groups + 8, 0x40);
    g_set_u32(groups + 12, 0x80);
    // The object cases below still expect index 3 to pass and 4 to fail, so the bound must come
    // from the pool of 4 and not from this word.
    g_set_u32(0x87F940, 100);  // a script rewrote the object count word

    struct Case {
        u32 kind;
        i32 index;
        GuestAddr want;  // 0: out of range
    };
    // Addresses are pool start + (reserved + index) * record size. Object effect 3 is record 12 +
    // 3 = 15 of 112 bytes, and stage effect 2 is record 1 + 2 = 3 of 52 bytes. The FromStart kind
    // skips no reserved records, so it runs to 15.
    const Case cases[] = {
        {kScriptRecObject, 0, pools.objects},
        {kScriptRecObject, 3, pools.objects + 3 * 608},
        {kScriptRecObject, 4, 0},
        {kScriptRecObject, -1, 0},
        {kScriptRecObjEff, 0, pools.obj_effects + 12 * 112},
        {kScriptRecObjEff, 3, pools.obj_effects + 15 * 112},
        {kScriptRecObjEff, 4, 0},
        {kScriptRecObjEff, -1, 0},
        {kScriptRecObjEffFromStart, 0, pools.obj_effects},
        {kScriptRecObjEffFromStart, 15, pools.obj_effects + 15 * 112},
        {kScriptRecObjEffFromStart, 16, 0},
        {kScriptRecEffectObject, 7, pools.effect_objects + 7 * 172},
        {kScriptRecEffectObject, 8, 0},
        {kScriptRecEffectObject, -1, 0},
        {kScriptRecStageEff, 0, pools.stage_effects + 52},
        {kScriptRecStageEff, 2, pools.stage_effects + 3 * 52},
        {kScriptRecStageEff, 3, 0},
        {kScriptRecStageEff, -1, 0},
        {kScriptRecArea, 0, 0x7593B8},
        {kScriptRecArea, 31, 0x7593B8 + 31 * 40},
        {kScriptRecArea, 32, 0},
        {kScriptRecArea, -1, 0},
        {kScriptRecCameraZone, 2, 0x5E8000 + 2 * 44},
        {kScriptRecCameraZone, 3, 0},
        {kScriptRecCameraZone, -1, 0},
        {kScriptRecCollisionGroup, 0, groups + 0x40},
        {kScriptRecCollisionGroup, 1, groups + 0x80},
        {kScriptRecCollisionGroup, 2, 0},
        {kScriptRecCollisionGroup, -1, 0},
    };
    const GuestAddr t = ThreadAddr(0);
    for (const Case& c : cases) {
        // An out-of-range case ends the thread, so state is put back each time. The pc is a fixed
        // made-up address for the line to name.
        T(0).state = kThreadWaiting;
        T(0).pc = 0x5F0000;
        Script_ForgetReports();
        testing::internal::CaptureStderr();
        const GuestAddr got = Script_RecordAddr(t, c.kind, c.index);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want) << "kind " << c.kind << " index " << c.index;
        // A good lookup must leave the thread alone and print nothing; a bad one returns 0, ends
        // the thread and names the index.
        if (c.want) {
            EXPECT_EQ(T(0).state, kThreadWaiting) << "kind " << c.kind << " index " << c.index;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(T(0).state, kThreadEnded) << "kind " << c.kind << " index " << c.index;
            EXPECT_EQ(err,
                      "script: thread 0 stopped at 005F0000: index " + std::to_string(c.index) + " out of range\n");
        }
    }
    // Kinds that name no record: 0 without a stop.
    for (u32 kind : {5u, 7u, 10u, 255u}) {
        // Guards against a thread left ended by the loop above or by an earlier kind.
        T(0).state = kThreadWaiting;
        EXPECT_EQ(Script_RecordAddr(t, kind, 0), 0u) << kind;
        EXPECT_EQ(T(0).state, kThreadWaiting) << kind;
    }
}

TEST_F(ScriptFailures, SelectedRecord) {
    a.Sub(0).Wait(1000);
    Start();
    // A reference into guest memory, so the checks of th.state below see what Script_SelObj did to
    // the record.
    ScriptThread& th = T(0);
    th.sel_kind = 3;
    th.sel_index = 1;
    // Index 1 is record 2, as stage effect slot 0 is reserved.
    EXPECT_EQ(Script_SelObj(ThreadAddr(0)), pools.stage_effects + 2 * 52);
    th.sel_kind = 1;
    th.sel_index = 0;
    EXPECT_EQ(Script_SelObj(ThreadAddr(0)), pools.obj_effects + 12 * 112);
    th.sel_kind = 4;
    EXPECT_EQ(Script_SelObj(ThreadAddr(0)), 0u);
    th.sel_kind = 10;  // above 3: 0, no stop (the modulo of the field ops is theirs)
    EXPECT_EQ(Script_SelObj(ThreadAddr(0)), 0u);
    EXPECT_EQ(th.state, kThreadWaiting);
    th.sel_kind = 0;
    // An unknown kind gives a quiet 0, but a known kind with a bad index stops the thread. The
    // capture here just keeps that line out of the test output.
    th.sel_index = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Script_SelObj(ThreadAddr(0)), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(th.state, kThreadEnded);
}

// The table: Nop slots, the interpreter's own ops, and every registration in a
// slot of its own below 0x60.
TEST(ScriptOpTable, Layout) {
    // A Nop slot must resolve to the Nop routine itself, which sets it apart from a slot that has
    // no routine and stops the thread.
    const u32 kNops[] = {0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x34,
                         0x3C, 0x3D, 0x3F, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F};
    for (u32 op : kNops) {
        EXPECT_TRUE(ScriptOp_IsNopSlot(op)) << op;
        EXPECT_EQ(ScriptOp_Find(op), &ScrOp_Nop) << op;
    }
    const std::pair<u32, const char*> kCore[] = {
        {0x01, "ScrOp_Load"},         {0x02, "ScrOp_Store"},      {0x03, "ScrOp_Arith"},
        {0x04, "ScrOp_Return"},       {0x05, "ScrOp_Push"},       {0x06, "ScrOp_Pop"},
        {0x07, "ScrOp_Branch"},       {0x08, "ScrOp_Call"},       {0x10, "ScrOp_Wait"},
        {0x15, "ScrOp_ThreadStart"},  {0x16, "ScrOp_ThreadKill"}, {0x17, "ScrOp_ThreadPause"},
        {0x18, "ScrOp_ThreadResume"}, {0x19, "ScrOp_ThreadGoto"}, {0x1C, "ScrOp_FlagSet"},
        {0x1D, "ScrOp_FlagCheck"},    {0x22, "ScrOp_Set87FC47"},  {0x28, "ScrOp_WaitFlag"},
        {0x2A, "ScrOp_WaitFrame"},    {0x48, "ScrOp_Random"},
    };
    for (const auto& [op, name] : kCore) {
        // Fatal, because the string comparison after it needs a name to compare with.
        ASSERT_NE(ScriptOp_Name(op), nullptr) << op;
        EXPECT_STREQ(ScriptOp_Name(op), name);
    }
    // An opcode is a byte, so with this the lookup is checked up to the last value a script can
    // contain.
    for (u32 op = kScriptOpSlots; op < 256; ++op) EXPECT_EQ(ScriptOp_Find(op), &Script_BadOp) << op;
    bool taken[kScriptOpSlots] = {};
    const ScriptOpList all = ScriptOp_All();
    for (size_t i = 0; i < all.count; ++i) {
        const ScriptOpEntry& e = *all.entries[i];
        // Fatal, because e.op indexes taken just below and a larger value would write past the
        // array.
        ASSERT_LT(e.op, kScriptOpSlots) << e.name;
        EXPECT_FALSE(ScriptOp_IsNopSlot(e.op)) << e.name;
        // Catches two routines registered for one opcode, where one would hide the other.
        EXPECT_FALSE(taken[e.op]) << e.name << " shares its slot";
        taken[e.op] = true;
        EXPECT_EQ(ScriptOp_Find(e.op), e.fn) << e.name;
    }
    // Whatever is neither registered nor a Nop slot must be the bad-op routine, which completes
    // the check of the slots below kScriptOpSlots.
    for (u32 op = 0; op < kScriptOpSlots; ++op)
        if (!taken[op] && !ScriptOp_IsNopSlot(op)) {
            EXPECT_EQ(ScriptOp_Find(op), &Script_BadOp) << op;
        }
}

// A slot without a routine yet stops its thread with the opcode line.
TEST_F(ScriptFailures, UnregisteredSlotReports) {
    // 0 can stand for none found, because opcode 0 is a Nop slot and the search starts at 1.
    u32 free_op = 0;
    for (u32 op = 1; op < kScriptOpSlots && !free_op; ++op)
        if (!ScriptOp_IsNopSlot(op) && !ScriptOp_Name(op)) free_op = op;
    // Once all slots are filled there is nothing to try, and the test skips itself instead of
    // failing.
    if (!free_op) GTEST_SKIP() << "every slot has its routine";
    a.Sub(0).Op(free_op);
    Install();
    testing::internal::CaptureStderr();
    Script_Init();
    // The op is the first instruction of subroutine 0, so its address is table entry 0 plus the
    // address of the table.
    const GuestAddr at = g_u32(kTestScriptBlock + 28) + kTestScriptBlock + 28;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "script: opcode " + Hex8(free_op).substr(6) + " at " + Hex8(at) + " not reimplemented, thread stopped\n");
    EXPECT_EQ(T(0).state, kThreadEnded);
}

TEST_F(ScriptFailures, BlockOutsideGuestMemory) {
    Gs().script_block = 0x100;
    testing::internal::CaptureStderr();
    Script_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "script: block at 00000100 outside guest memory, no thread started\n");
    EXPECT_EQ(Script_ThreadCount(), 0u);
    // Nothing is checked afterwards; the tick just has to come back with no threads to run.
    Script_Tick();
}

// Op 0x1C on each group's last bit and on the one past it: the last is set,
// the one past stops the thread and leaves GameState as it was (bit 32 of
// group 0 would land on the next GameState word).
TEST_F(ScriptFailures, FlagBitsEndAtTheirGroupsCount) {
    struct Row {
        u32 group, bit;
        bool fits;
    };
    // Bit counts per group are 32, 32, 64, 32, 64, 128, 256, 32, 64, 128, 256 and 128. The last
    // row tries a bit far past the end of group 0, not just the next one.
    const Row rows[] = {
        {0, 31, true},   {0, 32, false},   {1, 31, true},   {1, 32, false},   {2, 63, true},
        {2, 64, false},  {3, 31, true},    {3, 32, false},  {4, 63, true},    {4, 64, false},
        {5, 127, true},  {5, 128, false},  {6, 255, true},  {6, 256, false},  {7, 31, true},
        {7, 32, false},  {8, 63, true},    {8, 64, false},  {9, 127, true},   {9, 128, false},
        {10, 255, true}, {10, 256, false}, {11, 127, true}, {11, 128, false}, {0, 155, false},
    };
    for (const Row& r : rows) {
        FreshGuest();
        Script_ForgetReports();
        a = ScriptAsm{};
        // The wait keeps the op out of Start, so it runs in the captured Script_Run with the
        // snapshot already taken. The pushes are group, bit and the value 1.
        a.Sub(0).Wait(1).Push(Imm(static_cast<i32>(r.group))).Push(Imm(static_cast<i32>(r.bit))).Push(Imm(1));
        const ScriptAsm::Label op = a.Here();
        a.Op(0x1C).Wait(1000);
        Start();
        const std::vector<u8> before(g_ptr(kGameState), g_ptr(kGameState + kGameStateSize));
        testing::internal::CaptureStderr();
        Script_Run();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string what = "flag (" + std::to_string(r.group) + ", " + std::to_string(r.bit) + ")";
        if (r.fits) {
            EXPECT_EQ(err, "") << what;
            // Reads the flag back through the game's own flag routine, so script and game must
            // agree on where a bit lives.
            EXPECT_EQ(Flag_Check(r.group, r.bit), 1u) << what;
            EXPECT_EQ(T(0).state, kThreadWaiting) << what;
        } else {
            EXPECT_EQ(err, "script: thread 0 stopped at " + Hex8(a.AddrOf(op)) + ": index " + std::to_string(r.bit) +
                               " out of range\n")
                << what;
            EXPECT_EQ(std::memcmp(before.data(), g_ptr(kGameState), kGameStateSize), 0) << what;
            EXPECT_EQ(T(0).state, kThreadEnded) << what;
        }
    }
}

// A room whose globals lie on the control block starts no thread.
TEST_F(ScriptFailures, GlobalsOnTheControlBlockStartNoThread) {
    // The offset counts from the table at block + 28, so the globals start at exactly 0x87FC40.
    a.GlobalsOffset(0x87FC40 - (kTestScriptBlock + 28));
    // If this ran, it would build 0x180 << 16 = 0x1800000, too wide for an immediate, and store it
    // at 0x87FC40 - 8 * 4 = 0x87FC20, the thread-array word.
    a.Sub(0).Load(0, Imm(0x180)).Arith(kOpShl, 0, Imm(16)).Store(0, Global(-8)).Wait(1000);
    Install();
    const GuestAddr threads = g_u32(0x87FC20);
    testing::internal::CaptureStderr();
    Script_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "script: globals at 0087FC40 overlap the control block, no thread started\n");
    EXPECT_EQ(T(0).state, kThreadEnded);
    // The word is as it was before Script_Init, so the store in subroutine 0 never ran.
    EXPECT_EQ(g_u32(0x87FC20), threads);
}

// A global written on the thread-array word moves no thread of the running
// pass: thread 1 still runs after thread 0 rewrote the word.
TEST_F(ScriptFailures, TheThreadArrayStaysForThePass) {
    // These globals start far enough up to be accepted, yet a negative index still reaches the
    // word: 0x87FCD0 - 44 * 4 = 0x87FC20.
    a.GlobalsOffset(0x87FCD0 - (kTestScriptBlock + 28));
    a.Sub(0).ThreadStart(1, 1).Wait(1);
    a.Load(0, Imm(0x180)).Arith(kOpShl, 0, Imm(16)).Store(0, Global(-44)).Wait(1000);
    a.Sub(1).Wait(1).Wait(1000);
    Start();
    // Both threads are one frame from going on, so the next pass runs thread 0's store first and
    // then thread 1.
    ASSERT_EQ(T(1).wait, 1);
    Script_Run();
    EXPECT_EQ(g_u32(0x87FC20), 0x1800000u);
    // Thread 1 has moved from its first wait to its second, so the pass kept using the array it
    // began with.
    EXPECT_EQ(T(1).wait, 1000);
}

}  // namespace
