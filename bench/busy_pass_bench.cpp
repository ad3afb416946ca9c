// One busy pass of play, whole: the real frame loop (Frame_Pass under
// VSN_FAST, no pacing) with the story's game task in play mode on a room of
// the walking player, n creatures (half raptors, half Tris; n the
// benchmark's argument where it takes one, else 8) coming for him with an
// attack box on every animation, 40 generic figures, 200 looping effect
// sprites, ten script threads, the HUD with its gauges and timer, the scene
// drawing (the player's and each creature's root part a 600-polygon sheet,
// each figure's a 24-polygon one, all inside the camera's view zone) and
// the walk. Only the input poll is left out (pad 1 holds up); the sound
// mix, the display and draw set-up and the walk are the real ones, into a
// host whose draws do nothing. Target: under 1 ms a pass; with 16 creatures
// under 0.5 ms of CPU on a quiet machine.
//
// Every model is drawn: after the timed passes each shown object is drawn
// once more on its own into an empty packet area, and the last pass's
// model polygons (the GT3 and GT4 packets of its scene table) must be all
// of those together, unless its packet area ran full (less than one quad's
// packet left), which drops the rest. With 8 creatures and more it does:
// 600 polygons are 44 KB of packets and the area holds 320 KB, so the
// creatures and figures past the fill are transformed but give no
// packets. The counters say how it went: models (objects that reach the
// area on their own), drawn_models (those of the last pass), model_packets
// and area_full.
//
// Each benchmark times 300 passes one by one and gives the median and the
// 10th and 90th centiles of the main thread's CPU time (cpu_us, p10_cpu_us,
// p90_cpu_us; the benchmark's own time is that CPU time), of the wall
// clock (wall_us, ...; with llvmpipe its threads' rendering shows there)
// and of the whole process's CPU time (process_cpu_us, ...: every thread's).
//
// BM_BusyPass runs the pass as the game does. BM_BusyPassStages takes the
// stage shares: the same loop with its scheduler call replaced by this
// file's own play step, which makes the calls of the game task's play mode
// in their order from the main thread and times each stage apart on the
// wall clock (objects: the player and the figures; creatures; effects: the
// stage-effect, object-effect and effect-object passes; drawing: Frame_Draw),
// and with its walk (OtDraw) and the present timed too. "game task" is what is left of the
// pass: the loop's own work, the frame update, the camera, triggers,
// scripts, enemy sets, messages, HUD, hidden parts and lights. The shares
// (share_*) are of the summed wall times of the passes. Both end in the same
// room (the c1..c8 creature states, the player's state, the script count and
// the packet bytes agree), which shows the play step makes the game's calls.
// BM_BusyPassLlvmpipe and BM_BusyPassStagesLlvmpipe are the two drawn by
// the real GL back end on the offscreen driver at scale 1, with the present
// of each pass (made by the frame end's display set-up: share_present).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bench_room.h"
#include "creature_pass.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "creatures/tri.h"
#include "effect_sprites.h"
#include "frontend/video_start.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/device.h"
#include "gfx/device/present.h"
#include "gfx/device/walker.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "null_host.h"
#include "platform/gl_backend.h"
#include "platform/window.h"
#include "player_room.h"
#include "sheet_model.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/script_control.h"
#include "support/script_assembler.h"
#include "ui/hud.h"
#include "world/area_tables.h"
#include "world/camera.h"
#include "world/effect_slots.h"
#include "world/enemy_sets.h"
#include "world/game_task.h"
#include "world/lights.h"
#include "world/messages.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"
#include "world/script.h"
#include "world/trigger_areas.h"

void ScriptAsm_Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

namespace {

constexpr u32 kFigures = 40, kSprites = 200, kPasses = 300;
constexpr GuestAddr kTriAnimRecords = 0x6A0000;     // 9 animations, 0x800 apart
constexpr GuestAddr kRaptorAnimRecords = 0x6A8000;  // 40 animations, 0x800 apart
constexpr GuestAddr kSheets = 0x6C0000;             // the sheets' lists, 0x5000 apart
constexpr GuestAddr kViewZone = 0x6D8000;           // the camera's zone record
constexpr u32 kTriParts = 13, kRaptorParts = 14;

// The room's creature count, its first figure's slot and its object count;
// where each creature starts.
constexpr u32 kMostCreatures = 16;
u32 g_creatures = 8;
i16 g_creature_start[kMostCreatures][2];
u32 FirstFigure() { return 1 + g_creatures; }
u32 ObjectTotal() { return FirstFigure() + kFigures; }

// The block of the room's pools (the same as the carve's, with ten threads)
// and its scripts. Ten threads: thread 0 starts the nine others, then all of them count a
// global up and down and test a flag, 24 instructions a frame each.
void Scripts() {
    ScriptAsm a;
    a.pools.objects = ObjectTotal();
    a.pools.effect_objects = kSprites;
    a.pools.stage_effects = 4;
    a.Globals(2);
    a.Sub(0);
    for (int i = 1; i < 10; ++i) a.ThreadStart(i, 1);
    a.Sub(1);
    ScriptAsm::Label top = a.Here();
    a.Load(1, Imm(4));
    ScriptAsm::Label inner = a.Here();
    a.Load(0, Global(0));
    a.Arith(kOpAdd, 0, Imm(1));
    a.Store(0, Global(0));
    a.Arith(kOpSub, 1, Imm(1));
    a.Branch(kCondGt0, inner);
    a.FlagCheck(3, 1).Drop(2);
    a.Wait(1).Branch(kCondAlways, top);
    const std::vector<u8> b = a.Build(bench::kRoomScript);
    g_write(bench::kRoomScript, b.data(), static_cast<u32>(b.size()));
    Gs().script_block = bench::kRoomScript;
}

// Raptors in the first half of slots 1..n and Tris in the second, a few
// thousand units ahead of the player in rows of four (the raptors' from
// z = -16000 back, the Tris' from -13000), through their start-ups: they
// come for him and attack. Every animation carries one attack box in its
// window all along; each body's root part is a 600-polygon sheet, as is
// the player's.
void Creatures() {
    Gs().progress.difficulty = 1;
    CreatureBits_Put(0);
    const GuestAddr boxes = Crt_malloc(sizeof(AttackBox));
    g_ref<AttackBox>(boxes) = AttackBox{{0, 0, 200}, 300, 0, 250, 2, 0, 300, {0, 0}};
    bench::ChainModel(kRaptorModel, kRaptorParts, -100);
    bench::TwoKeyAnims(kRaptorAnimRecords, 0x800, 40, kRaptorParts, kRaptorAnims, boxes);
    bench::SheetModel(kRaptorModel, kSheets);
    bench::ChainModel(kTriModel, kTriParts, -100);
    bench::SheetModel(kTriModel, kSheets + 0x5000);
    bench::TwoKeyAnims(kTriAnimRecords, 0x800, 9, kTriParts, kTriAnims, boxes);
    const u32 raptors = g_creatures / 2;
    for (u32 i = 0; i < g_creatures; ++i) {
        const bool raptor = i < raptors;
        const u32 k = raptor ? i : i - raptors;
        const i16 x = static_cast<i16>(-3000 + 2000 * static_cast<i32>(k % 4) + 1000 * static_cast<i32>(k / 4 % 2));
        const i16 z = static_cast<i16>((raptor ? -16000 : -13000) - 1500 * static_cast<i32>(k / 4));
        g_creature_start[i][0] = x;
        g_creature_start[i][1] = z;
        if (raptor) {
            ObjAt(ObjectSlot(1 + i)).spawn_param = 0;
            bench::StartCreature(1 + i, 2, x, z, Raptor_Handler);
        } else {
            bench::StartCreature(1 + i, 9, x, z, Tri_Init);
        }
    }
}

// The HUD of a fight: the gauge, the boss bar, the weapon panel and a countdown.
void Hud() {
    Flag_Set(kFlagGaugeShown, 1);
    Flag_Set(kFlagBossGaugeShown, 1);
    Flag_Set(kFlagTimerShown, 1);
    GameState& gs = Gs();
    gs.boss_gauge_max = 2000;
    gs.boss_gauge = 900;
    gs.progress.timer_initial = 30 * 60 * 5;
    gs.progress.timer_left = 30 * 60 * 3;
}

// The view of the room enter: the camera at z = -10000, ahead of the
// player's start, looking back down the room at him and the creatures
// between (the sheets face it).
void Scene() {
    GameState& gs = Gs();
    gs.depth_shift = 4;
    SetDepthScale(16384.0f);
    for (GameFlag f : {kFlagDrawObjects, kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects, kFlagDrawMasks,
                       kFlagDrawStageEffects})
        Flag_Set(f, 1);
    GeomMatrix& m = gs.camera_matrix;
    m = GeomMatrix{};
    m.m[1][1] = 4096;
    m.m[0][0] = m.m[2][2] = -4096;
    m.t[2] = -10000;
    // The camera's zone: its view quad (x, z corners) is what the camera
    // sees of the floor from z = -500 to -26000, where |x| < -z / 2 (the
    // projection distance is 320, the screen 320 wide).
    const i16 quad[8] = {-13000, -26000, -250, -500, 250, -500, 13000, -26000};
    for (u32 i = 0; i < 8; ++i) g_set_i16(kViewZone + 0x1C + 2 * i, quad[i]);
    gs.camera_view_zone = kViewZone;
}

// The busy room in play with `creatures` creatures: the player walking, the
// creatures, the figures, the sprites, the scripts, the HUD, the view; the
// game task in play mode in task 0, the frame loop at its start with `calls`.
void BusyRoom(const HostGfxOps* host, const FrameCalls* calls, u32 creatures) {
    g_creatures = std::min(creatures, kMostCreatures);
    const u32 objects = ObjectTotal();
    // The video start clears the game state: the pools are carved again
    // after it, with the script block in place.
    bench::CarveRoom(static_cast<u8>(objects - 1), kSprites, 3);
    Host_ConfigForStartup().env.fast = true;
    g_set_u32(0x87DDF8, 0x87DE20);
    Video_Start();
    Scripts();
    Room_AllocObjects(kRoomHeader);
    Gfx_Start(host, 640, 480);
    for (u32 n = 0; n < objects; ++n) Obj_Init(n);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
    bench::PlayerBody();
    bench::SheetModel(bench::kPlayerModel, kSheets + 0xA000);
    bench::WalledFloor();
    bench::SheetModel(bench::kFigureModel, kSheets + 0xF000, 5, 4, 12);
    bench::StandingFigures(FirstFigure(), kFigures);
    for (u32 n = FirstFigure(); n < objects; ++n) {
        ObjAt(ObjectSlot(n)).kind = 1;
        ObjAt(ObjectSlot(n)).state_word = 0;
    }
    Creatures();
    bench::EnterWalking();
    bench::SpriteAnimation();
    bench::LoopingSprites(kSprites);
    Script_Init();
    Hud();
    Scene();
    Task_EndAll();
    Gs().game_mode = 3;
    Task_Start(0, rid::GameTask);
    Frame_SetCalls(calls);
    Frame_LoopRestart();
}

// The player back at his start every 100 passes, so that the walk goes on;
// a creature that left the view zone in the last pass (a charging Tri runs
// on past the camera) back at its start, so that all of them are drawn.
void KeepWalking(u32 pass) {
    if (pass % 100 == 0) ObjAt(ObjectSlot(0)).z = -20000;
    for (u32 i = 0; i < g_creatures; ++i) {
        ObjectRecord& o = ObjAt(ObjectSlot(1 + i));
        if (o.flags & kObjVisible) continue;
        o.x = g_creature_start[i][0];
        o.z = g_creature_start[i][1];
    }
}

using Clock = std::chrono::steady_clock;
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The CPU time of this thread, and of the whole process (every thread:
// with llvmpipe its rendering threads), us.
double CpuUs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}
double ThreadCpuUs() { return CpuUs(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuUs() { return CpuUs(CLOCK_PROCESS_CPUTIME_ID); }

// The median and the 10th and 90th centiles of pass times, as counters `name`, p10_`name`, p90_`name`.
void Report(benchmark::State& state, const std::string& name, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    if (t.empty()) return;
    auto at = [&](double q) { return t[static_cast<size_t>(q * static_cast<double>(t.size() - 1))]; };
    state.counters[name] = at(0.5);
    state.counters["p10_" + name] = at(0.1);
    state.counters["p90_" + name] = at(0.9);
}

// ---- every model drawn ----

constexpr u32 kQuadPacket = sizeof(PolyGT4);  // the largest model packet

// The model polygons in buffer b's scene table: its GT3 and GT4 packets,
// their count and bytes. A slot's list ends where it reaches the next slot
// or a node that is no primitive (a list the table goes on to).
struct ModelPackets {
    u32 count = 0, bytes = 0;
};
ModelPackets ScenePolygons(u32 b) {
    ModelPackets m;
    const GuestAddr table = SceneOt_Addr(b), end = table + 4 * kSceneOtSlots;
    for (u32 k = kSceneOtSlots; k-- > 0;) {
        GuestAddr node = g_u32(table + 4 * k) & kLinkAddrMask;
        for (u32 steps = 0; steps < 100000 && !(node >= table && node < end); ++steps) {
            const u32 link = g_u32(node);
            if (link == kLinkEnd || !Link_IsPrim(link)) break;
            const u8 code = g_u8(node + kPacketCodeOffset);
            if (code == kCodePolyGT3 || code == kCodePolyGT4) {
                ++m.count;
                m.bytes += code == kCodePolyGT3 ? sizeof(PolyGT3) : sizeof(PolyGT4);
            }
            node = link & kLinkAddrMask;
        }
    }
    return m;
}

// The bytes of model packets each object makes drawn alone (none for one
// not shown), each into the current buffer's emptied area and table, with
// the view matrices made again (the shadows overwrite them). The objects'
// flags are as they were after it.
std::vector<u32> AloneBytes() {
    const u32 n = ObjectCount(), b = g_u32(kBufferIndexWord) & 1;
    std::vector<u32> flags(n), bytes(n, 0);
    for (u32 i = 0; i < n; ++i) flags[i] = ObjAt(ObjectSlot(i)).flags;
    for (u32 i = 0; i < n; ++i) {
        if ((flags[i] & (kObjActive | kObjVisible)) != (kObjActive | kObjVisible)) continue;
        for (u32 j = 0; j < n; ++j) ObjAt(ObjectSlot(j)).flags = j == i ? flags[j] : flags[j] & ~kObjVisible;
        g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
        OtClear(SceneOt_Addr(b), kSceneOtSlots);
        World_Matrices();
        Obj_DrawAll();
        bytes[i] = ScenePolygons(b).bytes;
    }
    for (u32 i = 0; i < n; ++i) ObjAt(ObjectSlot(i)).flags = flags[i];
    return bytes;
}

// The check that the room draws what it says, and its counters: the player
// and every creature reach the packet area drawn alone, some figures do,
// and the last pass holds all their polygons unless its area ran full.
void CheckModels(benchmark::State& state) {
    const u32 last = (g_u32(kBufferIndexWord) ^ 1) & 1;
    const ModelPackets drawn = ScenePolygons(last);
    const u32 used = g_u32(kPacketPointerWord) - PacketArea_Addr(last);
    const bool full = kPacketAreaSize - used < kQuadPacket;
    const std::vector<u32> alone = AloneBytes();
    u64 all = 0;
    u32 models = 0, figures = 0, drawn_models = 0;
    for (u32 i = 0; i < alone.size(); ++i) {
        all += alone[i];
        models += alone[i] != 0;
        if (i >= FirstFigure()) figures += alone[i] != 0;
        // Slot order is drawing order: the first models fill the area.
        if (alone[i] != 0 && all <= drawn.bytes) ++drawn_models;
    }
    state.counters["models"] = models;
    state.counters["figure_models"] = figures;
    state.counters["drawn_models"] = drawn_models;
    state.counters["model_packets"] = drawn.count;
    state.counters["area_full"] = full;
    for (u32 i = 0; i < FirstFigure(); ++i) {
        if (alone[i] == 0 && (i == 0 || (ObjAt(ObjectSlot(i)).flags & kObjVisible))) {
            state.SkipWithError(("object " + std::to_string(i) + " (the player or a creature) is not drawn").c_str());
            return;
        }
    }
    if (figures == 0) state.SkipWithError("no figure is drawn");
    else if (drawn.bytes != all && !full)
        state.SkipWithError(("the last pass drew " + std::to_string(drawn.bytes) + " bytes of model packets of " +
                             std::to_string(all) + " with room left")
                                .c_str());
}

// Passes of the loop one by one, each timed in this thread's CPU time (the
// benchmark's own time) and on the wall clock; a pass that ends the loop is
// an error. Returns the summed wall times in us.
double TimePasses(benchmark::State& state) {
    std::vector<double> cpu, wall, process;
    u32 shown = 0;
    cpu.reserve(kPasses);
    wall.reserve(kPasses);
    u32 pass = 0;
    for (auto _ : state) {
        KeepWalking(++pass);
        const double c0 = ThreadCpuUs(), p0 = ProcessCpuUs();
        const Clock::time_point t0 = Clock::now();
        const bool on = Frame_Pass();
        const double w = Us(Clock::now() - t0), c = ThreadCpuUs() - c0, pc = ProcessCpuUs() - p0;
        state.SetIterationTime(c / 1e6);
        cpu.push_back(c);
        wall.push_back(w);
        process.push_back(pc);
        for (u32 i = 1; i <= g_creatures; ++i) shown += (ObjAt(ObjectSlot(i)).flags & kObjVisible) != 0;
        if (!on) {
            state.SkipWithError("the loop ended");
            break;
        }
    }
    double sum = 0;
    for (double t : wall) sum += t;
    Report(state, "cpu_us", std::move(cpu));
    Report(state, "wall_us", std::move(wall));
    Report(state, "process_cpu_us", std::move(process));
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live_sprites"] = live;
    // The creatures in the view zone, on average over the passes.
    state.counters["shown_creatures"] = static_cast<double>(shown) / std::max(pass, 1u);
    // What the room does at the end: the player's walk, the creatures' states.
    // Global 0 counts the scripts' rounds: 4 a thread a frame.
    state.counters["script_count"] = g_u32(g_ref<ScriptControl>(kScriptControl).globals);
    state.counters["player_state"] = ObjAt(ObjectSlot(0)).state_word & 0xFFFF;
    for (u32 i = 1; i <= g_creatures; ++i)
        state.counters["c" + std::to_string(i)] = ObjAt(ObjectSlot(i)).state_word & 0xFFFF;
    // The packets of the last pass, in the buffer it drew (the pass flips the index).
    state.counters["packet_bytes"] = g_u32(kPacketPointerWord) - PacketArea_Addr((g_u32(kBufferIndexWord) ^ 1) & 1);
    CheckModels(state);
    return sum;
}

// The real calls without the input devices: pad 1 holds up all along.
FramePads UpHeld(bool& quit) noexcept {
    quit = false;
    return {0x1000, 0};
}
FrameCalls BenchCalls() {
    FrameCalls c = Frame_RealCalls();
    c.poll = UpHeld;
    return c;
}

// The first passes print the traces and the missing routines once, outside the timing.
void Settle() {
    for (int i = 0; i < 3; ++i) Frame_Pass();
}

void BM_BusyPass(benchmark::State& state) {
    static const FrameCalls calls = BenchCalls();
    BusyRoom(&bench::kNullHost, &calls, static_cast<u32>(state.range(0)));
    Settle();
    TimePasses(state);
    Task_EndAll();
    Frame_SetCalls(nullptr);
}
BENCHMARK(BM_BusyPass)->Arg(4)->Arg(8)->Arg(16)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- stage shares ----

enum Stage { kObjectsStage, kCreaturesStage, kEffectsStage, kDrawingStage, kWalkStage, kPresentStage, kStages };
const char* const kStageNames[kStages] = {"share_objects", "share_creatures", "share_effects",
                                          "share_drawing", "share_walk",      "share_present"};
double g_stage_us[kStages];

template <typename F>
void Timed(Stage s, F f) {
    const Clock::time_point t0 = Clock::now();
    f();
    g_stage_us[s] += Us(Clock::now() - t0);
}

// Object slot n through its kind's routine when it is active, as the object pass runs it.
void RunSlot(u32 n) {
    const GuestAddr a = ObjectSlot(n);
    ObjectRecord& o = ObjAt(a);
    if ((o.flags & kObjActive) == 0) return;
    RoutineCall(Kind_Routine(KindTable::Objects, o.kind), a);
    o.yaw = static_cast<i16>(o.yaw & 0x0FFF);
}

// The play mode of the game task in the busy room (no request, nothing
// frozen), stage by stage, in the order the game makes the calls.
void StagedPlay() noexcept {
    RoutineCall(rid::Timer_Draw, 0);
    Flag_Set(kFlagNoise, 0);
    Camera_Tick();
    Aot_Tick();
    Script_Tick();
    EnemySet_Tick();
    EnemySet_Small();
    Dim_Tick();
    Timed(kEffectsStage, [] { Eff_RunAll(); });
    Timed(kObjectsStage, [] { RunSlot(0); });
    Timed(kCreaturesStage, [] {
        for (u32 n = 1; n < FirstFigure(); ++n) RunSlot(n);
    });
    Timed(kObjectsStage, [] {
        for (u32 n = FirstFigure(); n < ObjectCount(); ++n) RunSlot(n);
    });
    Timed(kEffectsStage, [] {
        ObjEff_RunAll();
        bench::EffectObjectPass();
        Eff0_Trail();
    });
    Msg_Tick();
    RoutineCall(rid::Hud_Weapon, 0);
    Gauge_Draw(192, 16);
    Boss_Gauge(200, 208);
    Hidden_UpdateAll();
    Obj_PickLights();
    Timed(kDrawingStage, [] { Frame_Draw(); });
    Flag_Set(kFlagMenuHandled, 0);
    Shake_Tick();
}

void TimedWalk(GuestAddr start) noexcept {
    Timed(kWalkStage, [start] { OtDraw(start); });
}

// The frame end's display set-up, which presents the previous picture.
void TimedDisplay(GuestAddr env) noexcept {
    Timed(kPresentStage, [env] { Gfx_SetDisplay(env); });
}

// The stage shares of 300 passes drawn into `host`, with `creatures` creatures.
void StageShares(benchmark::State& state, const HostGfxOps* host, u32 creatures) {
    static const FrameCalls calls = [] {
        FrameCalls c = BenchCalls();
        c.schedule = StagedPlay;
        c.ot_draw = TimedWalk;
        c.set_display = TimedDisplay;
        return c;
    }();
    BusyRoom(host, &calls, creatures);  // the game task stays in its task, never scheduled
    Settle();
    std::fill(std::begin(g_stage_us), std::end(g_stage_us), 0.0);
    const double whole = TimePasses(state);
    double staged = 0;
    for (u32 s = 0; s < kStages; ++s) {
        state.counters[kStageNames[s]] = g_stage_us[s] / whole;
        staged += g_stage_us[s];
    }
    state.counters["share_game_task"] = (whole - staged) / whole;
    Task_EndAll();
    Frame_SetCalls(nullptr);
}

void BM_BusyPassStages(benchmark::State& state) {
    StageShares(state, &bench::kNullHost, static_cast<u32>(state.range(0)));
}
BENCHMARK(BM_BusyPassStages)->Arg(8)->Arg(16)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- through llvmpipe ----

// The real GL back end on the offscreen driver at scale 1; nullptr (the
// benchmark skipped) without a context.
const HostGfxOps* OpenLlvmpipe(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const HostGfxOps* gl = Platform_Init(640, 480, 1, 0);
    if (gl == nullptr) state.SkipWithError("no OpenGL context");
    return gl;
}

// The last presented frame's draws: those the walk made and those the back
// end sent to the GL.
HostStats g_last_frame{};
void KeepFrameStats(const HostStats* s) { g_last_frame = *s; }

// Arguments: 0 every draw sent to the GL as it comes, 1 like draws batched
// (the back end's start): the same pass before and after in one run; the
// creature count.
void BM_BusyPassLlvmpipe(benchmark::State& state) {
    const HostGfxOps* gl = OpenLlvmpipe(state);
    if (gl == nullptr) return;
    GlBackend_SetBatching(state.range(0) != 0);
    Gl_Stats()->present_hook = KeepFrameStats;
    static const FrameCalls calls = BenchCalls();
    BusyRoom(gl, &calls, static_cast<u32>(state.range(1)));
    Settle();
    TimePasses(state);
    state.counters["draws"] = g_last_frame.draws;
    state.counters["gl_draws"] = g_last_frame.gl_draws;
    Task_EndAll();
    Frame_SetCalls(nullptr);
    Gl_Stats()->present_hook = nullptr;
    GlBackend_SetBatching(true);
    Platform_Shutdown();
}
BENCHMARK(BM_BusyPassLlvmpipe)
    ->Args({0, 8})
    ->Args({1, 8})
    ->Args({1, 16})
    ->Iterations(kPasses)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The stage shares with the walk drawing through llvmpipe.
void BM_BusyPassStagesLlvmpipe(benchmark::State& state) {
    const HostGfxOps* gl = OpenLlvmpipe(state);
    if (gl == nullptr) return;
    StageShares(state, gl, static_cast<u32>(state.range(0)));
    Platform_Shutdown();
}
BENCHMARK(BM_BusyPassStagesLlvmpipe)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(kPasses)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
