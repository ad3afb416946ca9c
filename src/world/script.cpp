// The room-script interpreter: the opcode table, the thread runner, the start
// and frame routines, the cut-scene skip, and the checks every opcode makes on
// what a room script names.
#include "world/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/aot_record.h"
#include "state/camera_records.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/input_frame.h"
#include "world/messages.h"
#include "world/screen_effects.h"

namespace {

// The ScriptBlock header: 28 bytes, then the subroutine table.
constexpr u32 kHeaderSize = 28;
constexpr u32 kHeaderThreads = 0x0B;  // byte: script threads
constexpr u32 kHeaderGlobals = 0x0C;  // u32: globals offset from the end of the header

constexpr u32 kObjEffReserved = 12;     // the records Eff_Alloc hands out come first
constexpr u32 kCollisionGroupHead = 8;  // kind, segments, spare, mask, layers, height, spare

constexpr u8 kStageEffKindSlots = 1;  // the stage-effect kind a skip switches off

// Flags the interpreter reads.
constexpr u32 kFlagFade[2] = {2, 6};  // a fade runs
constexpr u32 kFlagShake[2] = {2, 12};
constexpr u32 kFlagMessage[2] = {2, 31};
constexpr u16 kSkipButton = kPadMenu;  // the menu button
constexpr u8 kNoSubroutine = 0xFF;

ScriptControl& Ctl() noexcept { return g_ref<ScriptControl>(kScriptControl); }
ScriptThread& Th(GuestAddr t) noexcept { return g_ref<ScriptThread>(t); }

// True when the n bytes from a lie in committed guest memory.
inline bool InGuest(u64 a, u64 n) noexcept { return a >= kGuestLow && a + n <= kGuestEnd; }

// ---- The opcode table -----------------------------------------------------

struct OpReg {
    const char* module;
    const ScriptOpEntry* entries;
    size_t count;
};

std::vector<OpReg>& Registry() {
    static std::vector<OpReg> regs;
    return regs;
}

constexpr bool NopSlot(u32 op) noexcept {
    return op == 0x00 || (op >= 0x09 && op <= 0x0F) || op == 0x34 || op == 0x3C || op == 0x3D || op == 0x3F ||
           (op >= 0x5A && op < kScriptOpSlots);
}

struct OpTable {
    ScriptOpFn fn[256];
    const char* name[256];
    std::vector<const ScriptOpEntry*> all;
};

const OpTable& Ops() noexcept {
    static const OpTable table = [] {
        OpTable t{};
        for (u32 op = 0; op < 256; ++op) {
            t.fn[op] = NopSlot(op) ? ScrOp_Nop : Script_BadOp;
            t.name[op] = NopSlot(op) ? "ScrOp_Nop" : nullptr;
        }
        std::vector<OpReg> regs = Registry();
        std::stable_sort(regs.begin(), regs.end(),
                         [](const OpReg& a, const OpReg& b) { return std::strcmp(a.module, b.module) < 0; });
        for (const OpReg& r : regs)
            for (size_t i = 0; i < r.count; ++i) {
                const ScriptOpEntry& e = r.entries[i];
                t.all.push_back(&e);
                // A registration outside the table or over a Nop slot is not taken
                // (the tests list every registration and check them).
                if (e.op >= kScriptOpSlots || NopSlot(e.op) || !e.fn) continue;
                t.fn[e.op] = e.fn;
                t.name[e.op] = e.name;
            }
        return t;
    }();
    return table;
}

// ---- Reports ----------------------------------------------------------------

// Instruction addresses reported (each once, at most 64), as the missing
// routines are.
constexpr int kMaxReported = 64;
GuestAddr g_reported[kMaxReported];
int g_reported_count = 0;

bool ReportFirst(GuestAddr at) noexcept {
    for (int i = 0; i < g_reported_count; ++i)
        if (g_reported[i] == at) return false;
    if (g_reported_count >= kMaxReported) return false;
    g_reported[g_reported_count++] = at;
    return true;
}

// ---- The running thread -------------------------------------------------------

GuestAddr g_running = 0;  // the thread Script_Run is running, 0 between threads
GuestAddr g_inst = 0;     // the address of its current instruction
bool g_stopped = false;   // a check stopped it

// The pool sizes at script start (a script may rewrite the live object count).
u32 g_pool_objects = 0;
u32 g_pool_effect_objects = 0;
u32 g_pool_stage_effects = 0;
u32 g_pool_obj_effects = 0;

// The thread's index in the thread array, for the reports.
int ThreadIndex(GuestAddr t) noexcept {
    const GuestAddr base = Ctl().threads;
    return t >= base ? static_cast<int>((t - base) / kScriptThreadSize) : -1;
}

// True when a 4-byte write at a stays inside thread t's own 32 stack slots.
inline bool InSlots(GuestAddr t, GuestAddr a) noexcept {
    return a >= t + offsetof(ScriptThread, stack) && a <= t + offsetof(ScriptThread, sp) - 4;
}

// Flag (g, b) names a bit below its group's count; else the thread stops
// (with the group when there is no such group, else with the bit) and the op
// does nothing.
bool FlagFits(GuestAddr t, u32 g, u32 b) noexcept {
    if (Flag_Fits(g, b)) return true;
    Script_Stop(t, ScriptStop::Index, static_cast<i32>(g >= kFlagGroups ? g : b));
    return false;
}

// True when the first global lies on the interpreter's control block.
bool GlobalsOnControl(GuestAddr globals) noexcept {
    return u64{globals} + 4 > kScriptControl && globals < u64{kScriptControl} + sizeof(ScriptControl);
}

// Starts thread i at subroutine sub for a caller thread (0: none, no stop).
u32 StartThread(GuestAddr caller, i32 i, i32 sub) noexcept {
    if (i < 0 || static_cast<u32>(i) >= Script_ThreadCount()) {
        if (caller) Script_Stop(caller, ScriptStop::Thread, i);
        return 0;
    }
    const GuestAddr start = Script_SubStart(caller, sub);
    if (!start) return 0;
    const GuestAddr t = Script_Thread(static_cast<u32>(i));
    g_fill(t, 0, kScriptThreadSize);
    ScriptThread& th = Th(t);
    th.state = kThreadRunning;
    th.pc = start;
    th.sp = t + kScriptStackTop;
    th.last_camera = 0xFF;
    return 1;
}

// Runs thread t until an opcode yields or a check stops it.
void RunThread(GuestAddr t, const ScriptOpFn* ops) noexcept {
    g_running = t;
    g_stopped = false;
    for (u32 n = kScriptRunawayLimit; n; --n) {
        const GuestAddr pc = Th(t).pc;
        g_inst = pc;
        if (!Script_InstructionFits(pc)) {
            Script_Stop(t, ScriptStop::Address);
            g_running = 0;
            return;
        }
        if (ops[g_u8(pc)](t) || g_stopped) {
            g_running = 0;
            return;
        }
    }
    g_inst = Th(t).pc;
    Script_Stop(t, ScriptStop::Runaway);
    g_running = 0;
}

}  // namespace

// The request table: what each request byte runs.
VSN_IMAGE_TABLES(script) { b.ids(kScriptRequestTable, {rid::Script_Run, rid::Script_Skip, rid::Script_Event}); }

VSN_ROUTINE_TABLE(script, VSN_ROUTINE(Script_Run), VSN_ROUTINE(Script_Skip), VSN_ROUTINE(Script_Event));

ScriptOpTableReg::ScriptOpTableReg(const char* module, const ScriptOpEntry* entries, size_t count) noexcept {
    Registry().push_back({module, entries, count});
}

bool ScriptOp_IsNopSlot(u32 op) noexcept { return NopSlot(op); }
ScriptOpFn ScriptOp_Find(u32 op) noexcept { return op < 256 ? Ops().fn[op] : Script_BadOp; }
const char* ScriptOp_Name(u32 op) noexcept { return op < 256 ? Ops().name[op] : nullptr; }
ScriptOpList ScriptOp_All() noexcept { return {Ops().all.data(), Ops().all.size()}; }

void Script_ForgetReports() noexcept { g_reported_count = 0; }

// ---- Checks -------------------------------------------------------------------

u32 Script_ThreadCount() noexcept {
    const GuestAddr header = g_u32(kScriptBlockWord);
    if (!InGuest(header, kHeaderSize)) return 0;
    const u32 n = std::min<u32>(g_u8(header + kHeaderThreads), kScriptThreadMax);
    if (n && !InGuest(Ctl().threads, u64{n} * kScriptThreadSize)) return 0;
    return n;
}

GuestAddr Script_Thread(u32 i) noexcept { return Ctl().threads + i * kScriptThreadSize; }

void Script_Stop(GuestAddr thread, ScriptStop why, i32 index) noexcept {
    if (!thread) return;
    const GuestAddr at = thread == g_running ? g_inst : Th(thread).pc;
    Th(thread).state = kThreadEnded;
    g_stopped = true;
    if (!ReportFirst(at)) return;
    char text[48];
    switch (why) {
        case ScriptStop::Register: std::snprintf(text, sizeof text, "register out of range"); break;
        case ScriptStop::StackSlot: std::snprintf(text, sizeof text, "stack slot out of range"); break;
        case ScriptStop::Address: std::snprintf(text, sizeof text, "address outside guest memory"); break;
        case ScriptStop::Subroutine: std::snprintf(text, sizeof text, "bad subroutine"); break;
        case ScriptStop::Thread: std::snprintf(text, sizeof text, "bad thread"); break;
        case ScriptStop::Index: std::snprintf(text, sizeof text, "index %d out of range", index); break;
        case ScriptStop::Runaway:
            std::snprintf(text, sizeof text, "%u instructions without yielding", kScriptRunawayLimit);
            break;
    }
    std::fprintf(stderr, "script: thread %d stopped at %08X: %s\n", ThreadIndex(thread), at, text);
}

bool Script_Stopped() noexcept { return g_stopped; }

GuestAddr Script_SubStart(GuestAddr thread, i32 n) noexcept {
    const GuestAddr table = Gs().script_block;
    const u64 entry = u64{table} + u64{static_cast<u32>(n)} * 4;
    if (n < 0 || !InGuest(entry, 4)) {
        Script_Stop(thread, ScriptStop::Subroutine);
        return 0;
    }
    const GuestAddr start = table + g_u32(static_cast<GuestAddr>(entry));
    if (!Script_InstructionFits(start)) {
        Script_Stop(thread, ScriptStop::Address);
        return 0;
    }
    return start;
}

i32 Script_Arg(GuestAddr thread, u32 k) noexcept {
    const u64 a = u64{Th(thread).sp} + u64{k} * 4;
    if (!InGuest(a, 4)) {
        Script_Stop(thread, ScriptStop::Address);
        return 0;
    }
    return g_i32(static_cast<GuestAddr>(a));
}

bool Script_Args(GuestAddr thread, u32 count, i32* out) noexcept {
    const GuestAddr sp = Th(thread).sp;
    if (!InGuest(sp, u64{count} * 4)) {
        std::fill(out, out + count, 0);
        Script_Stop(thread, ScriptStop::Address);
        return false;
    }
    g_read(sp, out, count * 4);
    return true;
}

GuestAddr Script_RecordAddr(GuestAddr thread, u32 kind, i32 index) noexcept {
    const GameState& gs = Gs();
    GuestAddr base = 0;
    u64 slot = static_cast<u64>(static_cast<i64>(index));
    u32 count = 0, size = 0;
    switch (kind) {
        case kScriptRecObject: base = gs.objects, count = g_pool_objects, size = kObjectSize; break;
        case kScriptRecObjEff:
            base = gs.obj_effects, count = g_pool_obj_effects, size = kObjEffSize;
            slot += kObjEffReserved;
            break;
        case kScriptRecObjEffFromStart: base = gs.obj_effects, count = g_pool_obj_effects, size = kObjEffSize; break;
        case kScriptRecEffectObject:
            base = gs.effect_objects, count = g_pool_effect_objects, size = kEffectObjectSize;
            break;
        case kScriptRecStageEff:
            base = gs.stage_effects, count = g_pool_stage_effects, size = kStageEffSize;
            slot += 1;
            break;
        case kScriptRecArea: base = kAotTable, count = kAotCount, size = kAotSize; break;
        case kScriptRecCameraZone: base = gs.camera_zones, count = gs.camera_zone_count, size = kCameraZoneSize; break;
        case kScriptRecCollisionGroup: {
            const GuestAddr list = gs.collision_groups;
            if (index < 0 || !InGuest(list, 1) || static_cast<u32>(index) >= g_u8(list)) {
                Script_Stop(thread, ScriptStop::Index, index);
                return 0;
            }
            const u64 entry = u64{list} + kCollisionGroupHead + u64{static_cast<u32>(index)} * 4;
            if (!InGuest(entry, 4)) {
                Script_Stop(thread, ScriptStop::Address);
                return 0;
            }
            const GuestAddr group = list + g_u32(static_cast<GuestAddr>(entry));
            if (!InGuest(group, kCollisionGroupHead)) {
                Script_Stop(thread, ScriptStop::Address);
                return 0;
            }
            return group;
        }
        default: return 0;
    }
    if (index < 0 || slot >= count) {
        Script_Stop(thread, ScriptStop::Index, index);
        return 0;
    }
    const u64 a = u64{base} + slot * size;
    if (!InGuest(a, size)) {
        Script_Stop(thread, ScriptStop::Address);
        return 0;
    }
    return static_cast<GuestAddr>(a);
}

GuestAddr Script_SelObj(GuestAddr thread) noexcept {
    const ScriptThread& th = Th(thread);
    if (th.sel_kind > kScriptRecStageEff) return 0;
    return Script_RecordAddr(thread, th.sel_kind, th.sel_index);
}

// ---- Values -------------------------------------------------------------------

bool Script_SetValue(GuestAddr thread, u32 type, i16 n, i32 value) noexcept {
    ScriptThread& th = Th(thread);
    switch (type) {
        case 1:
            if (n < 0 || n > 3) {
                Script_Stop(thread, ScriptStop::Register);
                return false;
            }
            th.reg[n] = value;
            return true;
        case 2: {
            const GuestAddr a = th.sp + static_cast<u32>(n) * 4;
            if (!InSlots(thread, a)) {
                Script_Stop(thread, ScriptStop::StackSlot);
                return false;
            }
            g_set_i32(a, value);
            return true;
        }
        case 6: {
            const GuestAddr a = Ctl().globals + static_cast<u32>(n) * 4;
            if (!InGuest(a, 4)) {
                Script_Stop(thread, ScriptStop::Address);
                return false;
            }
            g_set_i32(a, value);
            return true;
        }
        default: return true;  // nothing is written
    }
}

// ---- Threads ------------------------------------------------------------------

u32 Script_StartThread(i8 thread, i16 sub) noexcept { return StartThread(0, thread, sub); }

u32 Script_KillThread(i8 thread) noexcept {
    if (thread < 0 || static_cast<u32>(thread) >= Script_ThreadCount()) return 0;
    g_fill(Script_Thread(static_cast<u32>(thread)), 0, kScriptThreadSize);
    return 1;
}

u32 Script_StartFrom(GuestAddr caller, i32 thread, i32 sub) noexcept { return StartThread(caller, thread, sub); }

bool Script_FlagFits(GuestAddr thread, u32 g, u32 b) noexcept { return FlagFits(thread, g, b); }

u32 Script_BadOp(GuestAddr thread) noexcept {
    ScriptThread& th = Th(thread);
    const GuestAddr pc = th.pc;
    if (ReportFirst(pc))
        std::fprintf(stderr, "script: opcode %02X at %08X not reimplemented, thread stopped\n", g_u8(pc), pc);
    th.state = kThreadEnded;
    return 1;
}

u32 ScrOp_Nop(GuestAddr thread) noexcept {
    Th(thread).pc += 2;
    return 0;
}

// ---- Start, frame, skip -----------------------------------------------------------

void Script_Init() noexcept {
    GameState& gs = Gs();
    ScriptControl& c = Ctl();
    const GuestAddr header = gs.script_block;
    g_set_u32(kScriptBlockWord, header);
    gs.script_block = header + kHeaderSize;

    g_fill(kScriptControl + offsetof(ScriptControl, globals), 0,
           sizeof(ScriptControl) - offsetof(ScriptControl, globals));
    c.answer = 0xFF;
    c.skip_sub = kNoSubroutine;
    gs.item_used = 0xFF;
    bool start = false;
    if (!InGuest(header, kHeaderSize)) {
        std::fprintf(stderr, "script: block at %08X outside guest memory, no thread started\n", header);
    } else {
        c.globals = gs.script_block + g_u32(header + kHeaderGlobals);
        // Globals laid on the control block would let the script rewrite the
        // thread array's address under the interpreter.
        start = !GlobalsOnControl(c.globals);
        if (!start)
            std::fprintf(stderr, "script: globals at %08X overlap the control block, no thread started\n", c.globals);
    }

    gs.aot_table = kAotTable;
    for (u32 i = 0; i < kAotCount; ++i) g_set_u8(kAotTable + i * kAotSize, 0);

    const u32 threads = Script_ThreadCount();
    if (threads) g_fill(c.threads, 0, threads * kScriptThreadSize);

    g_pool_objects = g_u32(kObjectCount);
    g_pool_effect_objects = g_u32(kEffectCount);
    g_pool_stage_effects = g_u32(kStageEffCount);
    g_pool_obj_effects = g_u32(kObjEffCount);

    if (start) Script_StartThread(0, 0);
    Script_Tick();
}

void Script_Tick() noexcept {
    ScriptControl& c = Ctl();
    // The skip reads the pad word that input-off leaves alone, so a cut-scene
    // that switched input off can still be skipped.
    if ((g_u16(kPad1Pressed) & kSkipButton) && c.skip_sub != kNoSubroutine && !Flag_Check(kFlagFade[0], kFlagFade[1])) {
        c.request = 1;
        Script_Skip();
    } else if (c.request < 3) {
        RoutineCall(g_u32(kScriptRequestTable + 4u * c.request), 0);
    }
    c.frame = static_cast<i16>(c.frame + 1);
    Gs().flags7[0] &= 0xFFFF0000u;
}

// The thread count and the array's address are taken once: a global written
// on the control block cannot move the array under the threads of this pass.
u32 Script_Run(u32) noexcept {
    const ScriptOpFn* ops = Ops().fn;
    const u32 count = Script_ThreadCount();
    const GuestAddr base = Ctl().threads;
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr t = base + i * kScriptThreadSize;
        ScriptThread& th = Th(t);
        if (th.state == kThreadWaiting) {
            if (--th.wait != 0) continue;
            th.state = kThreadRunning;
        } else if (th.state != kThreadRunning) {
            continue;
        }
        RunThread(t, ops);
    }
    return 0;
}

u32 Script_Skip(u32) noexcept {
    GameState& gs = Gs();
    Cutscene_End();
    Shake_Set(-1, 0, 0);
    Flag_Set(kFlagShake[0], kFlagShake[1], 0);
    const u32 threads = Script_ThreadCount();
    for (u32 i = 0; i < threads; ++i) Script_KillThread(static_cast<i8>(i));
    Msg_Clear();
    Msg_ClearBox();
    Flag_Set(kFlagMessage[0], kFlagMessage[1], 0);
    // Only records inside the pool carved at room entry are looked at.
    const u32 effects = std::min(g_u32(kStageEffCount), g_pool_stage_effects);
    for (u32 i = 0; i < effects; ++i) {
        const u64 rec = u64{gs.stage_effects} + u64{i} * kStageEffSize;
        if (!InGuest(rec, kStageEffSize)) break;
        const GuestAddr r = static_cast<GuestAddr>(rec);
        if ((g_u8(r) & kStageEffInUse) && g_u8(r + 1) == kStageEffKindSlots) RoutineCall(rid::Eff_Off, r);
    }
    Lights_Unmark();
    Fade_Set(1, 5, 1);
    ++Ctl().request;
    return 0;
}

u32 Script_Event(u32) noexcept {
    if (Flag_Check(kFlagFade[0], kFlagFade[1])) return 0;
    GameState& gs = Gs();
    ScriptControl& c = Ctl();
    gs.letterbox_state = 2;
    gs.letterbox = 255;
    Script_StartThread(0, c.skip_sub);
    c.skip_sub = kNoSubroutine;
    c.request = 0;
    return 0;
}
