// The room-script interpreter. A room's ScriptBlock holds byte code for a small
// stack machine; up to 10 cooperative threads (min(header threads, 10)) run it,
// each until an opcode yields. Every opcode byte 0x00..0x5F has a slot in the
// native opcode table; modules fill their slots with one line each:
//
//   VSN_SCRIPT_OP_TABLE(script_objects,
//       VSN_SCRIPT_OP(0x12, ScrOp_ObjSelect),
//       VSN_SCRIPT_OP(0x1E, ScrOp_ObjSet));
//
// An opcode returns 0 to go on with the next instruction in the same frame or 1
// to yield until the next one. Room scripts are outside input: an instruction
// that would reach outside its thread's stack slots, outside guest memory, a
// register, thread or record that does not exist, stops its own thread (state
// 0, one line on stderr) and the other threads go on. Game opcodes read their
// arguments and records through Script_Arg/Script_Args/Script_RecordAddr,
// which make those checks, and return 1 when one of them stopped the thread.
#pragma once
#include <iterator>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/script_control.h"

// ---- The opcode table ----------------------------------------------------

using ScriptOpFn = u32 (*)(GuestAddr thread);

struct ScriptOpEntry {
    u32 op;
    ScriptOpFn fn;
    const char* name;
};

struct ScriptOpTableReg {
    ScriptOpTableReg(const char* module, const ScriptOpEntry* entries, size_t count) noexcept;
};

#define VSN_SCRIPT_OP(code, Name) \
    ScriptOpEntry { code, Name, #Name }
#define VSN_SCRIPT_OP_TABLE(module, ...) \
    static const ScriptOpEntry module##_script_ops[] = {__VA_ARGS__}; \
    static const ScriptOpTableReg module##_script_op_reg(#module, module##_script_ops, std::size(module##_script_ops))

inline constexpr u32 kScriptOpSlots = 0x60;  // opcode bytes 0x00..0x5F

// True for the slots that always hold ScrOp_Nop (no registration changes them).
bool ScriptOp_IsNopSlot(u32 op) noexcept;
// The routine that runs opcode byte op: the registered one, ScrOp_Nop for the
// Nop slots, Script_BadOp for every other byte.
ScriptOpFn ScriptOp_Find(u32 op) noexcept;
// The registered name of opcode op, "ScrOp_Nop" for a Nop slot, or nullptr.
const char* ScriptOp_Name(u32 op) noexcept;
// Every registration, in module-name order (the tests check them).
struct ScriptOpList {
    const ScriptOpEntry* const* entries;
    size_t count;
};
ScriptOpList ScriptOp_All() noexcept;

// ---- Interface routines --------------------------------------------------

// Starts the room's scripts at room entry, once the pools exist: the block
// from GameState +0xA54, the control block, the trigger areas and the threads
// are reset, thread 0 starts at subroutine 0 and one interpreter frame runs.
// A block outside guest memory, or one whose globals lie on the control block,
// starts no thread (one line on stderr).
void Script_Init() noexcept;
// One interpreter frame: the skip button, the request routine, the counter.
void Script_Tick() noexcept;
// The request routines (the request table at 0x738DC0 holds their ids).
u32 Script_Run(u32 unused = 0) noexcept;    // request 0: every thread once
u32 Script_Skip(u32 unused = 0) noexcept;   // request 1: ends the cut-scene
u32 Script_Event(u32 unused = 0) noexcept;  // request 2: starts the skip subroutine after the fade

// Clears thread i and starts it at subroutine sub (state 1, sp at the top,
// last camera 0xFF). Returns 1, or 0 (nothing started) when the thread or the
// subroutine does not exist or the subroutine's start is outside guest memory.
u32 Script_StartThread(i8 thread, i16 sub) noexcept;
// The same for an opcode of the running thread `caller`: a bad thread or
// subroutine stops the caller.
u32 Script_StartFrom(GuestAddr caller, i32 thread, i32 sub) noexcept;
// Clears thread i (state 0). Returns 0 when thread i does not exist.
u32 Script_KillThread(i8 thread) noexcept;

// The value test: condition bits 0x2A (v = 0), 0x4C (v > 0) or 0x70 (v < 0).
inline void Script_SetCond(GuestAddr thread, i32 v) noexcept;
// The arithmetic of op 0x03 (operators 0..25; any other gives a).
inline i32 Script_BinOp(i32 a, i32 b, u32 op) noexcept;
// The operand rule: type 1 register n, 2 stack slot sp + 4n, 6 global n, any
// other the value n (as a destination: nothing). A bad operand stops the
// thread; *ok (when given) then becomes false and the value read is 0.
inline i32 Script_GetValue(GuestAddr thread, u32 type, i16 n, bool* ok = nullptr) noexcept;
bool Script_SetValue(GuestAddr thread, u32 type, i16 n, i32 value) noexcept;
// The handler of opcode bytes without a routine: reports the opcode, ends the
// thread, returns 1.
u32 Script_BadOp(GuestAddr thread) noexcept;
// Opcode slots that do nothing: pc + 2, go on.
u32 ScrOp_Nop(GuestAddr thread) noexcept;

// ---- Services of the game opcodes ----------------------------------------

// sK, the value k slots below the top ([sp + 4k]). A word outside guest
// memory stops the thread and gives 0; Script_Stopped() is then true for
// the rest of the thread's run.
i32 Script_Arg(GuestAddr thread, u32 k) noexcept;
// s0..s(count-1) into out[0..count-1]; false (the thread stopped, out zeroed)
// when any of them lies outside guest memory.
bool Script_Args(GuestAddr thread, u32 count, i32* out) noexcept;

// Record kinds of Script_RecordAddr: the numbering of the record opcodes.
enum ScriptRecordKind : u32 {
    kScriptRecObject = 0,           // ObjectRecord n
    kScriptRecObjEff = 1,           // ObjEffRecord n + 12 (after the 12 of Eff_Alloc)
    kScriptRecEffectObject = 2,     // EffectObject n
    kScriptRecStageEff = 3,         // StageEffRecord n + 1 (slot 0 is not reachable)
    kScriptRecArea = 4,             // AotRecord n, 0..31
    kScriptRecCameraZone = 6,       // CameraZone n, below GameState +0xA48
    kScriptRecCollisionGroup = 8,   // the CollisionGroup n of the room's list
    kScriptRecObjEffFromStart = 9,  // ObjEffRecord n counted from the start of the pool
};
// The guest address of record `index` of `kind` for the running thread's op.
// An index outside its pool (the pool sizes kept at Script_Init, the area
// table, the zone and group counts) stops the thread ("index %d out of range")
// and gives 0; so does a record that would lie outside guest memory. A kind
// that names no record gives 0 without a stop.
GuestAddr Script_RecordAddr(GuestAddr thread, u32 kind, i32 index) noexcept;
// The thread's selected record (kinds 0 to 3 by Script_RecordAddr), 0 for other
// kinds without a stop.
GuestAddr Script_SelObj(GuestAddr thread) noexcept;

// Why a thread is stopped.
enum class ScriptStop : u32 {
    Register,    // "register out of range"
    StackSlot,   // "stack slot out of range"
    Address,     // "address outside guest memory"
    Subroutine,  // "bad subroutine"
    Thread,      // "bad thread"
    Index,       // "index %d out of range"
    Runaway,     // "100000 instructions without yielding"
};
// Stops the thread (state 0) and reports it once per instruction address:
// "script: thread %d stopped at %08X: %s\n". `index` fills the Index text.
void Script_Stop(GuestAddr thread, ScriptStop why, i32 index = 0) noexcept;
// True once the running op's thread has been stopped by a check.
bool Script_Stopped() noexcept;

// True when flag (g, b) names a bit below the count of one of the 12 groups;
// otherwise the thread stops ("index %d out of range" with the group or bit)
// and the op does nothing.
bool Script_FlagFits(GuestAddr thread, u32 g, u32 b) noexcept;
// Subroutine n's start, or 0 after stopping the thread (thread 0: no stop)
// when n is negative, its table entry lies outside guest memory, or the
// instruction it names does not lie wholly in guest memory.
GuestAddr Script_SubStart(GuestAddr thread, i32 n) noexcept;
// True when an instruction at pc lies wholly in committed guest memory.
inline bool Script_InstructionFits(GuestAddr pc) noexcept;
// The number of threads the interpreter keeps: min(header threads, 10), 0
// when no block or no thread array lies in guest memory.
u32 Script_ThreadCount() noexcept;
// Thread i's record (no check).
GuestAddr Script_Thread(u32 i) noexcept;

// Forgets which addresses were reported, so each may be reported again (a new
// run; the tests start every case afresh with it).
void Script_ForgetReports() noexcept;

inline constexpr u32 kScriptRunawayLimit = 100000;  // instructions in one pass without a yield

// ---- The hot paths, inline ------------------------------------------------

inline void Script_SetCond(GuestAddr thread, i32 v) noexcept {
    g_ref<ScriptThread>(thread).cond = v == 0 ? kCondZero : (v > 0 ? kCondAbove : kCondBelow);
}

inline i32 Script_BinOp(i32 a, i32 b, u32 op) noexcept {
    const u32 ua = static_cast<u32>(a), ub = static_cast<u32>(b);
    switch (op) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return static_cast<i32>(ua * ub);
        // Division by 0 gives 0, and the most negative value / -1 gives itself:
        // nothing traps.
        case 3: return b == 0 ? 0 : (b == -1 ? static_cast<i32>(0u - ua) : a / b);
        case 4: return (b == 0 || b == -1) ? 0 : a % b;
        case 5: return a | b;
        case 6: return a & b;
        case 7: return a ^ b;
        case 8: return ~a;
        case 9:
        case 11: return static_cast<i32>(ua << (ub & 31));
        case 10:
        case 12: return a >> (ub & 31);
        case 13: return a > b;
        case 14: return a < b;
        case 15: return a >= b;
        case 16: return a <= b;
        case 17: return a == b;
        case 18: return a != b;
        case 19: return a == 0;
        case 20: return a + 1;
        case 21: return a - 1;
        case 24: return (a | b) != 0;
        case 25: return a != 0 && b != 0;
        default: return a;  // 22, 23 and everything above 25
    }
}

inline bool Script_InstructionFits(GuestAddr pc) noexcept {
    if (pc - kGuestLow < kGuestSize - 6) return true;  // any instruction fits
    if (pc < kGuestLow || pc >= kGuestEnd) return false;
    const u8 op = g_u8(pc);
    const u32 length = op == 0x04 ? 1 : (op >= 0x01 && op <= 0x03) ? 6 : (op >= 0x05 && op <= 0x08) ? 4 : 2;
    return u64{pc} + length <= kGuestEnd;
}

inline i32 Script_GetValue(GuestAddr thread, u32 type, i16 n, bool* ok) noexcept {
    const ScriptThread& th = g_ref<ScriptThread>(thread);
    GuestAddr a;
    if (type == 1) {
        if (static_cast<u16>(n) <= 3) {
            if (ok) *ok = true;
            return th.reg[n];
        }
        Script_Stop(thread, ScriptStop::Register);
        if (ok) *ok = false;
        return 0;
    }
    if (type == 2) a = th.sp + static_cast<u32>(n) * 4;
    else if (type == 6) a = g_ref<ScriptControl>(kScriptControl).globals + static_cast<u32>(n) * 4;
    else {
        if (ok) *ok = true;
        return n;  // any other type: the value itself
    }
    if (a - kGuestLow <= kGuestSize - 4) {
        if (ok) *ok = true;
        return g_i32(a);
    }
    Script_Stop(thread, ScriptStop::Address);
    if (ok) *ok = false;
    return 0;
}
