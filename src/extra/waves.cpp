// The wave controller (see the header).
#include "extra/waves.h"

#include <algorithm>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/routines.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "ui/menu_draw.h"
#include "world/area_tables.h"
#include "world/enemy_sets.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

// Drives the wave mode as a state machine, one step per call, with these values as indices into
// the routine table filled at the end. Count waits for the quota, Clear empties the field and
// advances the wave byte, and Load fetches files and returns to Init, which re-enters Count; after
// the last wave Clear goes to End instead. Progress is held in the record's step and sub, and in
// GameState's wave byte and enemy set. Drawing is a separate routine that Init installs in the
// record.
enum : u8 { kInit, kCount, kClear, kLoad, kEnd };

// Clear spends 31 calls on this wait: 30 that count down and one that finds 0 and moves on.
constexpr u8 kClearWait = 30;
constexpr u32 kLastWave = kWaves - 1;
constexpr u32 kResultsEntry = 24;
// Highest valid indices, not counts: the kind 2 table needs 10 entries and the kind 7 table 9.
constexpr u32 kVariantsMax2 = 9, kVariantsMax7 = 8;

// The missing-kills sprite and its number.
constexpr i32 kSpriteX = 125, kSpriteY = 180, kSpriteW = 48, kSpriteH = 32;
constexpr u16 kSpriteClut = 0x7E80;
constexpr u32 kSpritePage = 29;
constexpr u32 kScreenEntry = 6;  // ScreenBuffer +0x88
constexpr i32 kNumberX = 166, kNumberY = 194;
constexpr u32 kNumberColour = 0x808080;

WavesRecord& W(GuestAddr r) noexcept { return WavesAt(r); }
u32 Wave() noexcept { return Gs().wave_byte; }
// Valid for wave bytes 0 to 4 only; Waves_Clear keeps the byte in that range.
u32 Quota() noexcept { return g_u32(kWaveQuotas + 4 * Wave()); }
GuestAddr WaveSet() noexcept { return g_u32(kWaveSets + 4 * Wave()); }
bool LoaderIdle() noexcept { return File_IsBusy() == 0; }

void RequestFile(u32 n) noexcept {
    // The file lookups return 0 for no file, and then nothing is requested.
    if (n != 0) File_RequestLoad(n);
}

// Loading done: the wave's set runs from a clean slate.
void Finish(GuestAddr r, GuestAddr set) noexcept {
    Flag_Set(kFlagBusy, 0);
    W(r).step = kInit;
    W(r).sub = 0;
    Gs().enemy_set = set;
    // Without this the last wave's kills would count again: 10 kills from the first wave would
    // meet the second's quota of 8 at once.
    g_set_u8(Waves_KillByte(), 0);
    EnemySet_ClearWork();
}

}  // namespace

GuestAddr Waves_KillByte() noexcept {
    const GameState& g = Gs();
    return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, room_kills) + Room_GlobalIndex(g.stage, g.room);
}

u32 Waves_ModelFile(u32 kind) noexcept {
    if (kind >= kCreatureModelEntries) return 0;
    return static_cast<u16>(g_ref<CreatureModelEntry>(kCreatureModels + 8 * kind).file);
}

u32 Waves_VariantFile(u32 kind, u32 base) noexcept {
    // Each creature level moves three entries on: base 0x12 at level 2 gives 2 + 6 = 8. Level 3
    // gives 11, which is clamped to 9 for kind 2 and 8 for kind 7.
    const u32 v = (base & 15) + 3 * static_cast<u32>(static_cast<i32>(Gs().progress.creature_level));
    if (kind == 2) return g_u32(kVariantFiles2 + 4 * std::min(v, kVariantsMax2));
    if (kind == 7) return g_u32(kVariantFiles7 + 4 * std::min(v, kVariantsMax7));
    return 0;
}

u32 Waves(u32 r) noexcept {
    // The cast turns a negative step into a large index, so the table bound rejects it.
    return Dispatch(kWavesStepTable, kWavesSteps, static_cast<u8>(W(r).step), r, "extra: Waves");
}

u32 Waves_Init(u32 r) noexcept {
    // Runs at the start of every wave, since Finish sets the step back to Init.
    W(r).draw = rid::Waves_Draw;
    W(r).step = kCount;
    return 0;
}

u32 Waves_Count(u32 r) noexcept {
    if (g_u8(Waves_KillByte()) < Quota()) return 0;
    // Switches the wave's set off; Finish puts the next one in.
    Gs().enemy_set = 0;
    W(r).step = kClear;
    return 0;
}

u32 Waves_Clear(u32 r) noexcept {
    WavesRecord& w = W(r);
    switch (w.sub) {
        case 0:
            Snd_FadeOutAll();
            w.counter = kClearWait;
            w.sub = 1;
            break;
        case 1:
            if (w.counter == 0) w.sub = 2;
            else --w.counter;
            break;
        default: {
            const u32 count = ObjectCount();
            // Starts at slot 1, leaving out the first object, which Waves_End reads for the
            // player's health. One other slot with nonzero flags holds the wave here.
            for (u32 n = 1; n < count; ++n)
                if (ObjAt(ObjectSlot(n)).flags != 0) return 0;
            w.step = kLoad;
            GameState& g = Gs();
            g.wave_byte = static_cast<u8>(g.wave_byte + 1);
            // After the fifth wave the byte goes from 4 to 5; End replaces Load, and the byte
            // returns to 4 so that table lookups stay in range.
            if (g.wave_byte > kLastWave) {
                Flag_Set(kFlagTimerHeld, 1);
                w.step = kEnd;
                g.wave_byte = kLastWave;
            }
            w.counter = 0;
            // Load and End use the same sub byte. Left at 2, Load would start in its last wait and
            // finish without requesting a file.
            w.sub = 0;
            break;
        }
    }
    return 0;
}

u32 Waves_Load(u32 r) noexcept {
    WavesRecord& w = W(r);
    // Already the new wave's set, because Clear advanced the wave byte before entering this step.
    const GuestAddr set = WaveSet();
    const u32 kind = g_u8(set + offsetof(EnemySet, kind));
    switch (w.sub) {
        case 0:
            if (!LoaderIdle()) break;
            w.sub = 1;
            RequestFile(Waves_ModelFile(kind));
            Flag_Set(kFlagBusy, 1);
            break;
        case 1:
            // The model file must be in before the variant file is requested; kinds other than 2
            // and 7 go straight to Finish on the next call.
            if (!LoaderIdle()) break;
            if (kind == 2 || kind == 7) {
                w.sub = 2;
                RequestFile(Waves_VariantFile(kind, g_u8(set + offsetof(EnemySet, variant_base))));
            } else {
                w.sub = 3;
            }
            break;
        case 2:
            if (LoaderIdle()) Finish(r, set);
            break;
        default: Finish(r, set); break;
    }
    return 0;
}

u32 Waves_End(u32 r) noexcept {
    WavesRecord& w = W(r);
    GameState& g = Gs();
    // One-time work; later calls only wait for the fade to end before leaving the room.
    if (w.sub == 0) {
        w.sub = 1;
        Fade_Set(1, 90, 1);
        Strm_SetFade(0, 3, 0, 128);
        i32 percent = 0;
        if (ObjectCount() > 0) {
            const ObjectRecord& p = ObjAt(g.objects);
            // Integer division rounds toward zero: 599 of 1200 gives 49. Health below 0 gives 0,
            // and a zero maximum skips the division.
            if (p.max_health != 0) percent = std::max(0, p.health * 100 / p.max_health);
        }
        g.wave_result = static_cast<i16>(percent);
        if (g.progress.character == 0 || g.progress.character == 6)
            g.shots_fired = static_cast<i32>(static_cast<u32>(g.shots_fired) / 3);
        return 0;
    }
    if (Flag_Check(kFlagFadeRunning)) return 0;
    Room_Reset();
    RoutineCall(rid::Game_Start, kResultsEntry);
    return 0;
}

u32 Waves_Draw(u32 r) noexcept {
    const i8 step = W(r).step;
    if (step != kCount && step != kClear) return 0;
    const GuestAddr entry = Draw_ScreenEntry(kScreenEntry);
    if (entry == 0) return 0;
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return 0;
    Prim_InitSprite(p);
    SpritePacket& s = g_ref<SpritePacket>(p);
    s.head.r = s.head.g = s.head.b = 128;
    s.pos.x = static_cast<f32>(kSpriteX);
    s.pos.y = static_cast<f32>(kSpriteY);
    s.u = 0;
    s.v = 0;
    s.w = kSpriteW;
    s.h = kSpriteH;
    s.clut = kSpriteClut;
    OtAdd(entry, p);
    // The sprite packet carries a clut but no texture page, so the page comes from this mode
    // packet in the same entry.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return 0;
    Prim_InitMode(m, 1, 0, kSpritePage, 0);
    OtAdd(entry, m);
    // Kills made while the field clears can pass the quota: none missing then.
    const i32 missing = static_cast<i32>(Quota()) - static_cast<i32>(g_u8(Waves_KillByte()));
    Menu_Number11(kNumberX, kNumberY, 2, 0, kNumberColour, static_cast<u32>(std::max(missing, 0)), 1);
    return 0;
}

VSN_IMAGE_TABLES(extra_waves) {
    b.words(kWaveSets, {0x5F0FEC, 0x5F111C, 0x5F124C, 0x5F132C, 0x5F140C});
    b.words(kWaveQuotas, {10, 8, 3, 2, 1});
    // The order must match the step enum, as Waves dispatches by that value.
    b.ids(kWavesStepTable, {rid::Waves_Init, rid::Waves_Count, rid::Waves_Clear, rid::Waves_Load, rid::Waves_End});
}

VSN_ROUTINE_TABLE(extra_waves, VSN_ROUTINE(Waves), VSN_ROUTINE(Waves_Init), VSN_ROUTINE(Waves_Count),
                  VSN_ROUTINE(Waves_Clear), VSN_ROUTINE(Waves_Load), VSN_ROUTINE(Waves_End), VSN_ROUTINE(Waves_Draw));
