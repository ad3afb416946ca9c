// One busy pass of play, whole: the real frame loop (Frame_Pass under
// VSN_FAST, no pacing) with the story's game task in play mode on a room of
// the walking player, 8 creatures (4 raptors, 4 Tris) coming for him with an
// attack box on every animation, 40 generic figures, 200 looping effect
// sprites, ten script threads, the HUD with its gauges and timer, the scene
// drawing (the player's and each creature's root part a 600-polygon sheet)
// and the walk. Only the input poll is left out (pad 1 holds up); the sound
// mix, the display and draw set-up and the walk are the real ones, into a
// host whose draws do nothing. Target: under 1 ms a pass.
//
// Each benchmark times 300 passes one by one and gives the median and the
// 10th and 90th centiles of the main thread's CPU time (cpu_us, p10_cpu_us,
// p90_cpu_us; the benchmark's own time is that CPU time) and of the wall
// clock (wall_us, ...; with llvmpipe its threads' rendering shows there).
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

constexpr u32 kCreatures = 8, kFigures = 40, kSprites = 200, kPasses = 300;
constexpr u32 kFirstFigure = 1 + kCreatures;
constexpr u32 kObjects = kFirstFigure + kFigures;
constexpr GuestAddr kTriAnimRecords = 0x6A0000;     // 9 animations, 0x800 apart
constexpr GuestAddr kRaptorAnimRecords = 0x6A8000;  // 40 animations, 0x800 apart
constexpr GuestAddr kSheets = 0x6C0000;            // the sheets' lists, 0x5000 apart
constexpr u32 kTriParts = 13, kRaptorParts = 14;

// The block of the room's pools (the same as the carve's, with ten threads)
// and its scripts. Ten threads: thread 0 starts the nine others, then all of them count a
// global up and down and test a flag, 24 instructions a frame each.
void Scripts() {
    ScriptAsm a;
    a.pools.objects = kObjects;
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

// 4 raptors and 4 Tris in slots 1..8 a few thousand units ahead of the player,
// through their start-ups: they come for him and attack. Every animation
// carries one attack box in its window all along; each body's root part is
// a 600-polygon sheet, as is the player's.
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
    for (u32 i = 0; i < kCreatures; ++i) {
        const i16 x = static_cast<i16>(-3000 + 2000 * static_cast<i32>(i % 4));
        const i16 z = static_cast<i16>(i < 4 ? -16000 : -13000);
        if (i < 4) {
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
    for (GameFlag f : {kFlagDrawObjects, kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects,
                       kFlagDrawMasks, kFlagDrawStageEffects})
        Flag_Set(f, 1);
    GeomMatrix& m = gs.camera_matrix;
    m = GeomMatrix{};
    m.m[1][1] = 4096;
    m.m[0][0] = m.m[2][2] = -4096;
    m.t[2] = -10000;
}

// The busy room in play: the player walking, the creatures, the figures,
// the sprites, the scripts, the HUD, the view; the game task in play mode in
// task 0, the frame loop at its start with `calls`.
void BusyRoom(const HostGfxOps* host, const FrameCalls* calls) {
    // The video start clears the game state: the pools are carved again
    // after it, with the script block in place.
    bench::CarveRoom(kObjects - 1, kSprites, 3);
    Host_ConfigForStartup().env.fast = true;
    g_set_u32(0x87DDF8, 0x87DE20);
    Video_Start();
    Scripts();
    Room_AllocObjects(kRoomHeader);
    Gfx_Start(host, 640, 480);
    for (u32 n = 0; n < kObjects; ++n) Obj_Init(n);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
    bench::PlayerBody();
    bench::SheetModel(bench::kPlayerModel, kSheets + 0xA000);
    bench::WalledFloor();
    bench::StandingFigures(kFirstFigure, kFigures);
    for (u32 n = kFirstFigure; n < kObjects; ++n) {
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

// The player back at his start every 100 passes, so that the walk goes on.
void KeepWalking(u32 pass) {
    if (pass % 100 == 0) ObjAt(ObjectSlot(0)).z = -20000;
}

using Clock = std::chrono::steady_clock;
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The CPU time of this thread, us.
double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The median and the 10th and 90th centiles of pass times, as counters `name`, p10_`name`, p90_`name`.
void Report(benchmark::State& state, const std::string& name, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    if (t.empty()) return;
    auto at = [&](double q) { return t[static_cast<size_t>(q * static_cast<double>(t.size() - 1))]; };
    state.counters[name] = at(0.5);
    state.counters["p10_" + name] = at(0.1);
    state.counters["p90_" + name] = at(0.9);
}

// Passes of the loop one by one, each timed in this thread's CPU time (the
// benchmark's own time) and on the wall clock; a pass that ends the loop is
// an error. Returns the summed wall times in us.
double TimePasses(benchmark::State& state) {
    std::vector<double> cpu, wall;
    cpu.reserve(kPasses);
    wall.reserve(kPasses);
    u32 pass = 0;
    for (auto _ : state) {
        KeepWalking(++pass);
        const double c0 = ThreadCpuUs();
        const Clock::time_point t0 = Clock::now();
        const bool on = Frame_Pass();
        const double w = Us(Clock::now() - t0), c = ThreadCpuUs() - c0;
        state.SetIterationTime(c / 1e6);
        cpu.push_back(c);
        wall.push_back(w);
        if (!on) {
            state.SkipWithError("the loop ended");
            break;
        }
    }
    double sum = 0;
    for (double t : wall) sum += t;
    Report(state, "cpu_us", std::move(cpu));
    Report(state, "wall_us", std::move(wall));
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live_sprites"] = live;
    // What the room does at the end: the player's walk, the creatures' states.
    // Global 0 counts the scripts' rounds: 4 a thread a frame.
    state.counters["script_count"] = g_u32(g_ref<ScriptControl>(kScriptControl).globals);
    state.counters["player_state"] = ObjAt(ObjectSlot(0)).state_word & 0xFFFF;
    for (u32 i = 1; i <= kCreatures; ++i)
        state.counters["c" + std::to_string(i)] = ObjAt(ObjectSlot(i)).state_word & 0xFFFF;
    // The packets of the last pass, in the buffer it drew (the pass flips the index).
    state.counters["packet_bytes"] = g_u32(kPacketPointerWord) - PacketArea_Addr((g_u32(kBufferIndexWord) ^ 1) & 1);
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
    BusyRoom(&bench::kNullHost, &calls);
    Settle();
    TimePasses(state);
    Task_EndAll();
    Frame_SetCalls(nullptr);
}
BENCHMARK(BM_BusyPass)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
        for (u32 n = 1; n < kFirstFigure; ++n) RunSlot(n);
    });
    Timed(kObjectsStage, [] {
        for (u32 n = kFirstFigure; n < ObjectCount(); ++n) RunSlot(n);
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

// The stage shares of 300 passes drawn into `host`.
void StageShares(benchmark::State& state, const HostGfxOps* host) {
    static const FrameCalls calls = [] {
        FrameCalls c = BenchCalls();
        c.schedule = StagedPlay;
        c.ot_draw = TimedWalk;
        c.set_display = TimedDisplay;
        return c;
    }();
    BusyRoom(host, &calls);  // the game task stays in its task, never scheduled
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

void BM_BusyPassStages(benchmark::State& state) { StageShares(state, &bench::kNullHost); }
BENCHMARK(BM_BusyPassStages)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

// Argument: 0 every draw sent to the GL as it comes, 1 like draws batched
// (the back end's start): the same pass before and after in one run.
void BM_BusyPassLlvmpipe(benchmark::State& state) {
    const HostGfxOps* gl = OpenLlvmpipe(state);
    if (gl == nullptr) return;
    GlBackend_SetBatching(state.range(0) != 0);
    Gl_Stats()->present_hook = KeepFrameStats;
    static const FrameCalls calls = BenchCalls();
    BusyRoom(gl, &calls);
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
BENCHMARK(BM_BusyPassLlvmpipe)->Arg(0)->Arg(1)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The stage shares with the walk drawing through llvmpipe.
void BM_BusyPassStagesLlvmpipe(benchmark::State& state) {
    const HostGfxOps* gl = OpenLlvmpipe(state);
    if (gl == nullptr) return;
    StageShares(state, gl);
    Platform_Shutdown();
}
BENCHMARK(BM_BusyPassStagesLlvmpipe)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
