// The room-script fixture.
#include "support/script_machine.h"

#include <string>

#include "guest/memory.h"
#include "state/game_state.h"
#include "support/frame_buffers.h"
#include "world/script.h"

namespace {
// Turns a block assembled by the test into a room that scripts can run in. The block is written to
// guest memory first, because the carving reads its counts back from the header there. The pools
// are then laid end to end and published through GameState, fixed count words and ScriptControl,
// and only after that may Script_Init run.
constexpr GuestAddr kObjectCount = 0x87F940;
constexpr GuestAddr kEffectObjectCount = 0x87DC88;
constexpr GuestAddr kStageEffCount = 0x87DE14;
constexpr GuestAddr kObjEffCount = 0x87DE04;
constexpr GuestAddr kPartCount = 0x87DC0C;
constexpr u32 kPartsPerObject = 25;
}  // namespace

// ADD_FAILURE is non-fatal: the test is marked as failed but assembly carries on, so one run can
// report several errors.
void ScriptAsm_Fail(const std::string& what) { ADD_FAILURE() << what; }

RoomPools CarveRoomPools(GuestAddr header, GuestAddr pool_block) {
    // Bytes +2, +6 and +8 are stored with a bias, so 0 still gives 1 object, 1 stage effect and 12
    // object effects, and 0xFF gives 256 objects.
    const u32 objects = g_u8(header + 2) + 1u;
    const u32 effect_objects = g_u8(header + 4);
    const u32 stage_effects = g_u8(header + 6) + 1u;
    const u32 obj_effects = g_u8(header + 8) + 12u;
    const u32 threads = g_u8(header + 0xB);
    const u32 parts = objects * kPartsPerObject;
    RoomPools p{};
    p.objects = pool_block;
    // Each pool starts where the previous one ends: with 4 objects, 4 * 608 = 0x980, so a block at
    // 0x1000000 has its effect objects at 0x1000980.
    p.effect_objects = p.objects + objects * 608;
    p.stage_effects = p.effect_objects + effect_objects * 172;
    p.obj_effects = p.stage_effects + stage_effects * 52;
    p.threads = p.obj_effects + obj_effects * 112;
    p.parts = p.threads + threads * kScriptThreadSize;
    p.end = p.parts + parts * 204;
    g_fill(pool_block, 0, p.end - pool_block);

    GameState& gs = Gs();
    gs.objects = p.objects;
    gs.effect_objects = p.effect_objects;
    gs.stage_effects = p.stage_effects;
    gs.obj_effects = p.obj_effects;
    gs.parts = p.parts;
    g_set_u32(kObjectCount, objects);
    g_set_u32(kEffectObjectCount, effect_objects);
    g_set_u32(kStageEffCount, stage_effects);
    g_set_u32(kObjEffCount, obj_effects);
    g_set_u32(kPartCount, parts);
    g_ref<ScriptControl>(kScriptControl).threads = p.threads;
    g_ref<ScriptControl>(kScriptControl).thread_count = static_cast<u8>(threads);
    gs.first_enemy_slot = g_u8(header + 3);
    gs.front_effect_reserve = g_u8(header + 5);
    gs.stage_effect_reserve = g_u8(header + 7);
    gs.obj_effect_reserve = g_u8(header + 9);
    return p;
}

RoomPools InstallScriptBlock(const std::vector<u8>& block, GuestAddr at, GuestAddr pool_block) {
    g_write(at, block.data(), static_cast<u32>(block.size()));
    Gs().script_block = at;
    return CarveRoomPools(at, pool_block);
}

void ScriptTest::SetUp() {
    GuestTest::SetUp();
    Script_ForgetReports();
    // Opcodes that fade or shake draw their packets into the current buffer.
    FrameBuffers();
}

// Build resolves addresses for `at`, so the block must be written at that same address.
void ScriptTest::Install(GuestAddr at) { pools = InstallScriptBlock(a.Build(at), at); }

void ScriptTest::Start(GuestAddr at) {
    Install(at);
    Script_Init();
}

// The index is not checked against the thread count, and `pools` is all zero until Install has
// run.
GuestAddr ScriptTest::ThreadAddr(u32 i) const { return pools.threads + i * kScriptThreadSize; }
ScriptThread& ScriptTest::T(u32 i) const { return g_ref<ScriptThread>(ThreadAddr(i)); }
