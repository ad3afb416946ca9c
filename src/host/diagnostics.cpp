// Change traces, status lines, the state dump, the stuck detector and the
// statistics line.
#include "host/diagnostics.h"

#include <cinttypes>
#include <cstdio>

#include "state/game_state.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "gfx/device/masks.h"
#include "host/config.h"
#include "platform/code_place.h"

namespace {

constexpr GuestAddr kTitleCursorByte = 0x759EF2;
constexpr u32 kAotCount = 32;
constexpr u32 kDumpObjectsMax = 63;
constexpr u32 kStatusEvery = 50;

// One change trace: its last printed value, none at first (or a given start).
struct Trace {
    bool seen = false;
    u32 last = 0;
    // True (and the value taken) when v differs from the last one printed.
    bool Changed(u32 v) noexcept {
        if (seen && v == last) return false;
        seen = true;
        last = v;
        return true;
    }
};

struct DiagState {
    Trace root, title, fade, game_mode, tasks;
    Trace masks{true, 0};  // starts from 0: a first 0 is not printed
    Trace aot{true, 0};
    u32 stuck_hash = 0;
    u32 stuck_equal = 0;
    u32 stuck_pad = 0;
    bool stuck_reported = false;
};

DiagState g_diag;
const HostGfxOps* g_stats_gfx = nullptr;

// The game mode, the object count's low byte and a signed byte as printf
// takes it.
u32 GameMode() noexcept { return Gs().game_mode; }
u32 ObjectCountByte() noexcept { return g_u8(kObjectCount); }
int Signed8(GuestAddr a) noexcept { return g_i8(a); }

// True when a record of n bytes at a lies in committed guest memory. Every
// read through a pointer taken from game state checks it first: the
// diagnostics run over half-built states, where a pointer may still be zero.
constexpr bool InGuest(u64 a, u64 n) noexcept { return a >= kGuestLow && a + n <= kGuestEnd; }
bool PlayerInGuest(GuestAddr p) noexcept { return InGuest(p, kObjectSize); }
bool ThreadsInGuest(GuestAddr t) noexcept { return InGuest(t, u64{kScriptThreadMax} * kScriptThreadSize); }

// The first u32 word of flag group g.
u32 FlagWord(u32 g) noexcept { return g_u32(g_u32(kFlagGroupTable + 8 * g)); }

// The player line: "frame %4d: player ..." in the status lines, "  player ..." in the dump.
void PrintPlayer(const char* lead) noexcept {
    const GuestAddr p = Gs().objects;
    if (!PlayerInGuest(p)) {
        std::printf("%splayer none\n", lead);
        return;
    }
    std::printf("%splayer %d,%d,%d yaw %03X state %X level %u health %d\n", lead, g_i16(p + 0x40), g_i16(p + 0x42),
                g_i16(p + 0x44), g_u16(p + 0x4A), g_u32(p + 0x54), g_u16(p + 0x5A), g_i16(p + 0x108));
}

// A line per script thread whose state byte is nonzero.
void PrintScriptThreads() noexcept {
    const GuestAddr threads = g_u32(kScriptControl);
    if (!ThreadsInGuest(threads)) {
        std::printf("  script threads none\n");
        return;
    }
    for (u32 i = 0; i < kScriptThreadMax; ++i) {
        const GuestAddr t = threads + kScriptThreadSize * i;
        const u32 state = g_u8(t + 0x9B);
        if (state == 0) continue;
        const GuestAddr code = g_u32(t);
        if (InGuest(code, 1)) std::printf("  script thread %u state %X at %X: op %02X\n", i, state, code, g_u8(code));
        else std::printf("  script thread %u state %X at %X: op none\n", i, state, code);
    }
}

// The enemy-set line, when a set is active.
void PrintEnemySet() noexcept {
    const GuestAddr set = Gs().enemy_set;
    if (set == 0) return;
    if (!InGuest(set, 3)) {
        std::printf("  enemy set none\n");
        return;
    }
    std::printf("  enemy set n %u type %u alive %u/%u group %u timer %u max %u found %u\n", g_u8(set), g_u8(set + 1),
                Gs().set_spawned, g_u8(set + 2), Gs().set_zone, static_cast<u16>(Gs().set_spawn_timer),
                Gs().set_alive_limit, Gs().set_outside);
}

// A line per object 1 .. last whose flags bit 0 is set.
void PrintObjects(u32 last) noexcept {
    const GuestAddr objects = Gs().objects;
    for (u32 i = 1; i <= last; ++i) {
        const GuestAddr o = objects + kObjectSize * i;
        if (!InGuest(o, kObjectSize)) {
            std::printf("  object %u none\n", i);
            return;
        }
        if ((g_u32(o + 0x50) & 1) == 0) continue;
        std::printf("  object %u type %u state %X at %d,%d,%d yaw %03X health %d\n", i, g_u8(o + 0x58), g_u32(o + 0x54),
                    g_i16(o + 0x40), g_i16(o + 0x42), g_i16(o + 0x44), g_u16(o + 0x4A), g_i16(o + 0x108));
    }
}

// The trigger-area lines: once per room while the trace switch is on in play.
void AotTrace(u32 frame) noexcept {
    if (!Host_Config().trace || GameMode() != 3) return;
    if (Gs().aot_table != kAotTable || g_u8(kAotTable) == 0) return;
    if (!g_diag.aot.Changed(kAotTable + Gs().room)) return;
    for (u32 i = 0; i < kAotCount; ++i) {
        const GuestAddr a = kAotTable + kAotSize * i;
        if ((g_u8(a) & 1) == 0) continue;
        std::printf("frame %4d: aot %2u flags %02X kind %u level %u quad %d,%d %d,%d %d,%d %d,%d\n",
                    static_cast<int>(frame), i, g_u8(a), g_u8(a + 1), g_u8(a + 2), g_i16(a + 4), g_i16(a + 6),
                    g_i16(a + 8), g_i16(a + 10), g_i16(a + 12), g_i16(a + 14), g_i16(a + 16), g_i16(a + 18));
    }
}

// The status lines of every 50th pass in play under the trace switch.
void StatusLines(u32 frame) noexcept {
    if (!Host_Config().trace || frame % kStatusEvery != 0) return;
    if (GameMode() != 3 || ObjectCountByte() == 0) return;
    std::printf("frame %4d: ", static_cast<int>(frame));
    PrintPlayer("");
    PrintScriptThreads();
    std::printf("  flags 1: %08X 2: %08X\n", FlagWord(1), FlagWord(2));
    PrintEnemySet();
    PrintObjects(g_u32(kObjectCount) - 1);
}

}  // namespace

// Every trace and the stuck detector back to their starting values.
void Diag_Reset() noexcept { g_diag = DiagState{}; }

// The change traces in their order, then the status lines.
void Diag_PassTraces(u32 frame) noexcept {
    const int f = static_cast<int>(frame);
    const HostConfig& cfg = Host_Config();

    const u32 mode = g_u8(kRootModeByte), step = g_u8(kRootStepByte);
    if (g_diag.root.Changed(step * 256 + mode)) std::printf("frame %4d: root mode %u step %u\n", f, mode, step);

    if (Gs().shop_return != 0) {
        const u32 v = Gs().title_step | (Gs().title_sub << 8) | (Gs().title_cursor << 16);
        if (g_diag.title.Changed(v))
            std::printf("frame %4d: title screen %u step %u/%u cursor %d\n", f, v & 0xFF, (v >> 8) & 0xFF, v >> 16,
                        Signed8(kTitleCursorByte));
    }

    if (cfg.env.trace) {
        const u32 kind = Gs().fade_kind;
        const u32 level = static_cast<u32>(Gs().fade_level) >> 16;
        if (kind != 0xFF && g_diag.fade.Changed(level * 256 + kind))
            std::printf("frame %4d: fade %d level %u\n", f, static_cast<i8>(Gs().fade_kind), level);
        const u32 masks = g_u32(kMaskVertexCountWord);
        if (g_diag.masks.Changed(masks)) std::printf("frame %4d: masks %u tiles\n", f, masks / 6);
    }

    const u32 game_mode = GameMode();
    if (game_mode != 0) {
        const u32 stage = Gs().stage, room = Gs().room;
        if (g_diag.game_mode.Changed(stage * 65536 + room * 256 + game_mode))
            std::printf("frame %4d: game mode %u, room ST%X%02X\n", f, game_mode & 0xFF, stage, room);
    }

    AotTrace(frame);
    StatusLines(frame);
}

// Bit n for every task that is not free; a line when the mask changed.
u32 Diag_TaskMask(u32 frame) noexcept {
    u32 mask = 0;
    for (int n = 0; n < kTaskCount; ++n)
        if (Task_Record(n).state != 0) mask |= 1u << n;
    if (g_diag.tasks.Changed(mask)) std::printf("frame %4d: tasks running %X\n", static_cast<int>(frame), mask);
    return mask;
}

// Root and game state, the live tasks, and in play the player, scripts,
// enemy set and objects.
void State_Dump() noexcept {
    std::printf("  root mode %u step %u; game mode %u room %X%02X; fade %d level %u; frame flags %08X %08X %08X\n",
                g_u8(kRootModeByte), g_u8(kRootStepByte), GameMode(), Gs().stage, Gs().room,
                static_cast<i8>(Gs().fade_kind), static_cast<u32>(Gs().fade_level) >> 16, FlagWord(0), FlagWord(1),
                FlagWord(2));
    for (int n = 0; n < kTaskCount; ++n) {
        const TaskRecord& t = Task_Record(n);
        if (t.state == 0) continue;
        // The place as an offset in the program's image: the same in every run.
        std::printf("  task %d state %u wait %u entry %06X slept at +%" PRIX64 "\n", n, t.state, t.wait,
                    Task_LastStart(n), Code_ImageOffset(Task_SleepPlace(n)));
    }
    if (GameMode() != 3 || ObjectCountByte() == 0) return;
    PrintPlayer("  ");
    PrintScriptThreads();
    PrintEnemySet();
    const u32 count = g_u32(kObjectCount);
    PrintObjects(count - 1 < kDumpObjectsMax ? count - 1 : kDumpObjectsMax);
}

// The hash of the root, game mode, room, fade and tasks; in play with objects
// also the player's position, angles, flags, state and type words and the
// script threads. A player record or thread array outside committed guest
// memory is left out.
u32 Stuck_Hash() noexcept {
    u32 h = 31 * GameMode() + 7 * g_u8(kRootModeByte) + 13 * g_u8(kRootStepByte) + Gs().room + 256 * Gs().stage;
    h = 33 * h + Gs().fade_kind + static_cast<u32>(Gs().fade_level);
    for (int n = 0; n < kTaskCount; ++n) h = 33 * h + Task_Record(n).state + Task_LastStart(n);
    if (GameMode() != 3 || ObjectCountByte() == 0) return h;
    const GuestAddr player = Gs().objects;
    if (PlayerInGuest(player))
        for (u32 off = 0x40; off <= 0x5C; off += 4) h = 33 * h + g_u32(player + off);
    const GuestAddr threads = g_u32(kScriptControl);
    if (!ThreadsInGuest(threads)) return h;
    for (u32 i = 0; i < kScriptThreadMax; ++i) {
        const GuestAddr t = threads + kScriptThreadSize * i;
        h = 33 * h + g_u8(t + 0x9B) + g_u32(t);
    }
    return h;
}

// Counts equal passes (and those with the pad pressed) in play; reports once.
void Stuck_Check(u32 frame, u32 pad) noexcept {
    const u32 h = Stuck_Hash();
    DiagState& d = g_diag;
    if (GameMode() != 3 || h != d.stuck_hash) {
        d.stuck_hash = h;
        d.stuck_equal = 0;
        d.stuck_pad = 0;
        d.stuck_reported = false;
        return;
    }
    ++d.stuck_equal;
    if (pad != 0) ++d.stuck_pad;
    if (d.stuck_equal >= kStuckPasses && d.stuck_pad >= kStuckPadPasses && !d.stuck_reported) {
        std::printf("STUCK? frame %u: the game's state has not changed for %u frames, the pad pressed in %u of them\n",
                    frame, d.stuck_equal, d.stuck_pad);
        State_Dump();
        d.stuck_reported = true;
    }
}

// The host table the statistics line reads the picture back through.
void Stats_SetGfx(const HostGfxOps* ops) noexcept { g_stats_gfx = ops; }

// The picture read back as 15-bit pixels; the mean of each component and the
// share of pixels that are not black.
void Stats_Frame(const HostStats* stats) noexcept {
    constexpr u32 kW = 640, kH = 480, kPixels = kW * kH;
    static u16 picture[kPixels];
    u32 sum_r = 0, sum_g = 0, sum_b = 0, lit = 0;
    if (g_stats_gfx && g_stats_gfx->read_back) {
        g_stats_gfx->read_back(picture, kW, kH, kW * 2);
        for (u32 i = 0; i < kPixels; ++i) {
            const u32 p = picture[i];
            sum_r += (p >> 10) & 31;
            sum_g += (p >> 5) & 31;
            sum_b += p & 31;
            if ((p & 0x7FFF) != 0) ++lit;
        }
    }
    std::printf("gl frame %u: %u draws, %u vertices, %u uploads; mean rgb %u,%u,%u (of 31), %u%% lit\n", stats->frame,
                stats->draws, stats->vertices, stats->uploads, sum_r / kPixels, sum_g / kPixels, sum_b / kPixels,
                lit * 100 / kPixels);
}
