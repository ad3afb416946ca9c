// The interpreter's own opcodes: loads, stores, arithmetic, the data stack,
// branches and calls, waits, the thread ops, the flag ops and the random
// number. The instruction formats (the opcode byte first):
//   0x01 Load   dest reg, operand type, spare, i16 operand       (6 bytes)
//   0x02 Store  source reg, dest type, spare, i16 index          (6 bytes)
//   0x03 Arith  operator, dest reg or 0xFF (sp), type, i16       (6 bytes)
//   0x04 Return                                                  (1 byte)
//   0x05 Push   operand type, i16 operand                        (4 bytes)
//   0x06 Pop    dest type, i16 index                             (4 bytes)
//   0x07 Branch condition number, i16 displacement from itself   (4 bytes)
//   0x08 Call   spare, i16 subroutine                            (4 bytes)
// and every other op is 2 bytes with its arguments on the data stack (sK is
// the value at sp + 4K; nothing pops them).
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "world/script.h"

namespace {

constexpr u32 kFlagNoThreadStart[2] = {0, 9};  // op 0x15 starts nothing while set
constexpr u32 kInputGroup = 1;
constexpr u32 kWholeGroupBit = 255;  // flag (1, 255): the whole word of group 1
constexpr u32 kGroup1AllOn = 0xFFFFFFBF;

ScriptThread& Th(GuestAddr t) noexcept { return g_ref<ScriptThread>(t); }
ScriptControl& Ctl() noexcept { return g_ref<ScriptControl>(kScriptControl); }

// Register byte r names r0..r3; else the thread stops.
bool RegisterFits(GuestAddr t, u8 r) noexcept {
    if (r <= 3) return true;
    Script_Stop(t, ScriptStop::Register);
    return false;
}

// A 4-byte write at a stays inside the thread's own 32 stack slots.
bool SlotFits(GuestAddr t, GuestAddr a) noexcept {
    if (a >= t + offsetof(ScriptThread, stack) && a <= t + offsetof(ScriptThread, sp) - 4) return true;
    Script_Stop(t, ScriptStop::StackSlot);
    return false;
}

// Moves pc by 2 past a stack-argument op and goes on.
u32 Next(ScriptThread& th) noexcept {
    th.pc += 2;
    return 0;
}

// The thread s0, or the running thread's stop when it does not exist.
GuestAddr ThreadArg(GuestAddr t) noexcept {
    i32 i;
    if (!Script_Args(t, 1, &i)) return 0;
    if (i < 0 || static_cast<u32>(i) >= Script_ThreadCount()) {
        Script_Stop(t, ScriptStop::Thread, i);
        return 0;
    }
    return Script_Thread(static_cast<u32>(i));
}

}  // namespace

// r[dest] = source; value test.
u32 ScrOp_Load(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    const u8 dest = g_u8(pc + 1);
    if (!RegisterFits(t, dest)) return 1;
    bool ok;
    const i32 v = Script_GetValue(t, g_u8(pc + 2), g_i16(pc + 4), &ok);
    if (!ok) return 1;
    th.reg[dest] = v;
    Script_SetCond(t, v);
    th.pc = pc + 6;
    return 0;
}

// destination = r[src]; value test of r[src].
u32 ScrOp_Store(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    const u8 src = g_u8(pc + 1);
    if (!RegisterFits(t, src)) return 1;
    const i32 v = th.reg[src];
    if (!Script_SetValue(t, g_u8(pc + 2), g_i16(pc + 4), v)) return 1;
    Script_SetCond(t, v);
    th.pc = pc + 6;
    return 0;
}

// r[dest] = r[dest] op source, or with dest 0xFF sp = sp op (source x 4); value
// test of the result.
u32 ScrOp_Arith(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    const u8 op = g_u8(pc + 1), dest = g_u8(pc + 2);
    if (dest != 0xFF && !RegisterFits(t, dest)) return 1;
    bool ok;
    const i32 src = Script_GetValue(t, g_u8(pc + 3), g_i16(pc + 4), &ok);
    if (!ok) return 1;
    i32 r;
    if (dest == 0xFF) {
        r = Script_BinOp(static_cast<i32>(th.sp), static_cast<i32>(static_cast<u32>(src) * 4), op);
        th.sp = static_cast<GuestAddr>(r);
    } else {
        r = Script_BinOp(th.reg[dest], src, op);
        th.reg[dest] = r;
    }
    Script_SetCond(t, r);
    th.pc = pc + 6;
    return 0;
}

// Depth 0 ends the thread; else the return address is popped.
u32 ScrOp_Return(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    if (th.depth == 0) {
        th.state = kThreadEnded;
        return 1;
    }
    i32 back;
    if (!Script_Args(t, 1, &back)) return 1;
    const GuestAddr to = static_cast<GuestAddr>(back);
    if (!Script_InstructionFits(to)) {
        Script_Stop(t, ScriptStop::Address);
        return 1;
    }
    th.sp += 4;
    th.depth = static_cast<u8>(th.depth - 1);
    th.pc = to;
    return 0;
}

// The source is read first, then sp - 4 and [sp] = source.
u32 ScrOp_Push(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    bool ok;
    const i32 v = Script_GetValue(t, g_u8(pc + 1), g_i16(pc + 2), &ok);
    if (!ok) return 1;
    const GuestAddr sp = th.sp - 4;
    if (!SlotFits(t, sp)) return 1;
    g_set_i32(sp, v);
    th.sp = sp;
    th.pc = pc + 4;
    return 0;
}

// value = [sp], sp + 4, destination = value (a stack slot counts from the new sp).
u32 ScrOp_Pop(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    i32 v;
    if (!Script_Args(t, 1, &v)) return 1;
    const GuestAddr old_sp = th.sp;
    th.sp = old_sp + 4;
    if (!Script_SetValue(t, g_u8(pc + 1), g_i16(pc + 2), v)) {
        th.sp = old_sp;
        return 1;
    }
    th.pc = pc + 4;
    return 0;
}

// Condition 0 always branches; else bit (c mod 32) of the 8 condition bits.
u32 ScrOp_Branch(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    const u8 c = g_u8(pc + 1);
    const bool take = c == 0 || ((u32{th.cond} >> (c & 31)) & 1);
    if (!take) {
        th.pc = pc + 4;
        return 0;
    }
    const GuestAddr to = pc + static_cast<u32>(static_cast<i32>(g_i16(pc + 2)));
    if (!Script_InstructionFits(to)) {
        Script_Stop(t, ScriptStop::Address);
        return 1;
    }
    th.pc = to;
    return 0;
}

// The return address (pc + 4) is pushed, depth + 1, pc = the subroutine.
u32 ScrOp_Call(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const GuestAddr pc = th.pc;
    const GuestAddr start = Script_SubStart(t, g_i16(pc + 2));
    if (!start) return 1;
    const GuestAddr sp = th.sp - 4;
    if (!SlotFits(t, sp)) return 1;
    g_set_u32(sp, pc + 4);
    th.sp = sp;
    th.depth = static_cast<u8>(th.depth + 1);
    th.pc = start;
    return 0;
}

// Waits s0 (low 16 bits) frames; 0 waits 65,536.
u32 ScrOp_Wait(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    i32 n;
    if (!Script_Args(t, 1, &n)) return 1;
    th.state = kThreadWaiting;
    th.wait = static_cast<u16>(n);
    th.pc += 2;
    return 1;
}

// Starts thread s1 (low byte, signed) at subroutine s0 (low 16 bits, signed),
// unless flag (0,9) is set.
u32 ScrOp_ThreadStart(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    if (Flag_Check(kFlagNoThreadStart[0], kFlagNoThreadStart[1])) return Next(th);
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    if (!Script_StartFrom(t, static_cast<i8>(s[1]), static_cast<i16>(s[0]))) return 1;
    return Next(th);
}

// Kills thread s0 (low byte, signed); a thread that kills itself stops at once.
u32 ScrOp_ThreadKill(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const i8 i = static_cast<i8>(s0);
    if (i < 0 || static_cast<u32>(i) >= Script_ThreadCount()) {
        Script_Stop(t, ScriptStop::Thread, i);
        return 1;
    }
    Script_KillThread(i);
    if (Script_Thread(static_cast<u32>(i)) == t) return 1;
    return Next(Th(t));
}

// Pauses thread s0; a thread pausing itself finishes this frame's run first.
u32 ScrOp_ThreadPause(GuestAddr t) noexcept {
    const GuestAddr other = ThreadArg(t);
    if (!other) return 1;
    Th(other).state |= kThreadPaused;
    return Next(Th(t));
}

// Resumes thread s0.
u32 ScrOp_ThreadResume(GuestAddr t) noexcept {
    const GuestAddr other = ThreadArg(t);
    if (!other) return 1;
    Th(other).state &= static_cast<u8>(~kThreadPaused);
    return Next(Th(t));
}

// The running thread is cleared and goes on at once at subroutine s0 (state 1,
// sp at the top, depth 0; the last-camera byte stays 0 as the clearing leaves it).
u32 ScrOp_ThreadGoto(GuestAddr t) noexcept {
    i32 sub;
    if (!Script_Args(t, 1, &sub)) return 1;
    const GuestAddr start = Script_SubStart(t, sub);
    if (!start) return 1;
    g_fill(t, 0, kScriptThreadSize);
    ScriptThread& th = Th(t);
    th.state = kThreadRunning;
    th.pc = start;
    th.sp = t + kScriptStackTop;
    return 0;
}

// Flag (s2, s1) = s0; flag (1, 255) stores the whole word of group 1 instead
// (0xFFFFFFBF for 1, else 0) without the input-off side effect of Flag_Set.
u32 ScrOp_FlagSet(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    const u32 g = static_cast<u32>(s[2]), b = static_cast<u32>(s[1]);
    if (g == kInputGroup && b == kWholeGroupBit) {
        Gs().flags1[0] = s[0] == 1 ? kGroup1AllOn : 0;
    } else {
        if (!Script_FlagFits(t, g, b)) return 1;
        Flag_Set(g, b, static_cast<u32>(s[0]));
    }
    return Next(Th(t));
}

// Flag (s1, s0): set gives condition bits 0x40 and r0 = 1, clear 0x02 and r0 = 0.
u32 ScrOp_FlagCheck(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    const u32 g = static_cast<u32>(s[1]), b = static_cast<u32>(s[0]);
    if (!Script_FlagFits(t, g, b)) return 1;
    ScriptThread& th = Th(t);
    const u32 set = Flag_Check(g, b);
    th.cond = set ? kCondFlagSet : kCondFlagClear;
    th.reg[0] = static_cast<i32>(set);
    return Next(th);
}

// The skip subroutine = s0's low byte.
u32 ScrOp_Set87FC47(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    Ctl().skip_sub = static_cast<u8>(s0);
    return Next(Th(t));
}

// Stays (yields, pc unchanged) while flag (s2, s1) as 1 or 0 differs from the
// whole 32-bit value s0.
u32 ScrOp_WaitFlag(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    const u32 g = static_cast<u32>(s[2]), b = static_cast<u32>(s[1]);
    if (!Script_FlagFits(t, g, b)) return 1;
    if (Flag_Check(g, b) != static_cast<u32>(s[0])) return 1;
    return Next(Th(t));
}

// Stays while the script frame counter (signed 16 bits) is below s0.
u32 ScrOp_WaitFrame(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    if (i32{Ctl().frame} < s0) return 1;
    return Next(Th(t));
}

// r0 = Host_Rand(); value test.
u32 ScrOp_Random(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const i32 v = static_cast<i32>(Host_Rand());
    th.reg[0] = v;
    Script_SetCond(t, v);
    return Next(th);
}

VSN_SCRIPT_OP_TABLE(script_core, VSN_SCRIPT_OP(0x01, ScrOp_Load), VSN_SCRIPT_OP(0x02, ScrOp_Store),
                    VSN_SCRIPT_OP(0x03, ScrOp_Arith), VSN_SCRIPT_OP(0x04, ScrOp_Return),
                    VSN_SCRIPT_OP(0x05, ScrOp_Push), VSN_SCRIPT_OP(0x06, ScrOp_Pop), VSN_SCRIPT_OP(0x07, ScrOp_Branch),
                    VSN_SCRIPT_OP(0x08, ScrOp_Call), VSN_SCRIPT_OP(0x10, ScrOp_Wait),
                    VSN_SCRIPT_OP(0x15, ScrOp_ThreadStart), VSN_SCRIPT_OP(0x16, ScrOp_ThreadKill),
                    VSN_SCRIPT_OP(0x17, ScrOp_ThreadPause), VSN_SCRIPT_OP(0x18, ScrOp_ThreadResume),
                    VSN_SCRIPT_OP(0x19, ScrOp_ThreadGoto), VSN_SCRIPT_OP(0x1C, ScrOp_FlagSet),
                    VSN_SCRIPT_OP(0x1D, ScrOp_FlagCheck), VSN_SCRIPT_OP(0x22, ScrOp_Set87FC47),
                    VSN_SCRIPT_OP(0x28, ScrOp_WaitFlag), VSN_SCRIPT_OP(0x2A, ScrOp_WaitFrame),
                    VSN_SCRIPT_OP(0x48, ScrOp_Random));
