// The fight companion (see the header).
#include "extra/duel.h"

#include "extra/fight_core.h"
#include "extra/versus.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// Runs a small controller for fight rooms that serves the player's cancel window, a screen flash
// and a one-time palette load. Duel picks init or step by the record's step, and Duel_Init has to
// come first because it clears part of the shared SuperMove record. In that record flash keeps the
// phase of the flash, and palette_mark tells Duel_Picture that its row is already loaded.
constexpr u8 kWaveMode = 1;

// The rows by (playable character, kind of the first active creature); the
// 256 colours start 8 bytes into each row's block.
struct PictureRow {
    u8 character, kind;
    GuestAddr block;
};
constexpr PictureRow kPictureRows[] = {
    {9, 3, 0x5F31F4},
    {12, 14, 0x5F33FC},
    {8, 8, 0x5F3604},
    {7, 7, 0x5F380C},
};
constexpr u32 kRowColours = 8;
constexpr i16 kClutX = 0, kClutY = 511, kClutW = 256, kClutH = 1;

bool Fading() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }

// At most one phase runs per call, kept in the low half of flash; the upper half survives until
// the end. An upper half of 1 goes 0x10000, 0x10001, 0x10002, then 0. Phases 1 and 2 wait for the
// running fade, and the busy flag stays raised until the second fade is over.
void Flash() noexcept {
    SuperMoveRecord& s = SuperMove();
    if (!SuperMove_Active()) return;
    switch (s.flash & 0xFFFF) {
        case 0:
            Fade_Set(1, 2, 2);
            Flag_Set(kFlagBusy, 1);
            s.flash = (s.flash & 0xFFFF0000u) | 1;
            break;
        case 1:
            if (Fading()) break;
            Fade_Set(0, 30, 2);
            s.flash = (s.flash & 0xFFFF0000u) | 2;
            break;
        case 2:
            if (Fading()) break;
            s.flash = 0;
            Flag_Set(kFlagBusy, 0);
            break;
        default: break;
    }
}

}  // namespace

u32 Duel(u32 r) noexcept {
    return Dispatch(kDuelStepTable, kDuelSteps, static_cast<u8>(g_ref<StageEffRecord>(r).step), r, "extra: Duel");
}

u32 Duel_Init(u32 r) noexcept {
    StageEffRecord& e = g_ref<StageEffRecord>(r);
    e.step = static_cast<i8>(e.step + 1);
    SuperMoveRecord& s = SuperMove();
    s.flash &= 0xFFFFu;  // +0x20
    s.press_counter = 0;
    s.shock_turn = 0;
    g_set_u32(kSuperMove + offsetof(SuperMoveRecord, palette_mark), 0);  // +0x1C and +0x1E
    e.draw = rid::kDuelDrawNone;
    return 0;
}

u32 Duel_Step(u32) noexcept {
    // The player is object 0, so an empty pool is skipped.
    if (ObjectCount() > 0) Fight_CancelStep(0, Gs().objects, g_u16(kPad1PressedOn), kDuelLatchReload, true);
    Flash();
    Duel_Picture();
    // The hidden combination's buttons and count are not given: nothing
    // counts presses, so Duel_Toggle is never reached from here.
    return 0;
}

void Duel_Picture() noexcept {
    GameState& g = Gs();
    if (g.game_type != kWaveMode || SuperMove().palette_mark != 0) return;
    const u32 count = ObjectCount();
    GuestAddr first = 0;
    // Slot 0 is the player, so the search starts at 1. With no active creature the mark stays 0
    // and the next call looks again.
    for (u32 n = 1; n < count && first == 0; ++n) {
        const GuestAddr a = ObjectSlot(n);
        if (ObjAt(a).flags & kObjActive) first = a;
    }
    if (first == 0) return;
    for (const PictureRow& row : kPictureRows) {
        if (row.character != g.progress.character || row.kind != ObjAt(first).kind) continue;
        ScratchBlock rect(8);
        g_set_i16(rect[0], kClutX);
        g_set_i16(rect[2], kClutY);
        g_set_i16(rect[4], kClutW);
        g_set_i16(rect[6], kClutH);
        Vram_WriteClut(rect[0], row.block + kRowColours);
        // Waits for the transfer while the scratch rectangle is still held; the mark is set only
        // after that.
        DrawSync(0);
        SuperMove().palette_mark = 1;
        return;
    }
}

void Duel_Toggle() noexcept {
    // One new value serves both flags, so they end up equal even if they differed: 0 and 1 become
    // 1 and 1.
    const u32 on = Flag_Check(kFlagFullHealth) ? 0 : 1;
    SuperMove().press_counter = 0;
    Flag_Set(kFlagFullHealth, on);
    Flag_Set(kFlagVsClockHeld, on);
    Se_Play(0, 2);
}

VSN_IMAGE_TABLES(extra_duel) { b.ids(kDuelStepTable, {rid::Duel_Init, rid::Duel_Step, rid::Nothing}); }

VSN_ROUTINE_TABLE(extra_duel, VSN_ROUTINE(Duel), VSN_ROUTINE(Duel_Init), VSN_ROUTINE(Duel_Step));
