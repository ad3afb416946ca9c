// The ending task, its states and steps, the bonus screens and the restart
// into the save screen. The results screen is in ending_results.cpp, the
// SpriteTable in ending_sprites.cpp.
#include "frontend/ending.h"

#include <vector>

#include "frontend/boot.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "movie/movie_player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/save_records.h"
#include "state/screen_buffer.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/new_game.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

constexpr GameFlag kFlagMovieRunning{2, 23};
constexpr u32 kMovieEnding = 7, kMovieStaffRoll = 8;
constexpr u32 kSeConfirm = 2;
constexpr u16 kBonusLeave = kPadConfirm | kPadMenu | kPadPause;  // confirm, menu or pause
constexpr i16 kResultsWait = 150, kBonusWait = 300;
constexpr u32 kBonusPicture = 5;
constexpr u32 kBonusColour = 0x808080;
constexpr i32 kBonusX = 160, kBonusY = 60, kBonusTextY = 160;
constexpr u32 kModeSave = 21;

EndingWork& W(GuestAddr work) noexcept { return g_ref<EndingWork>(work); }

// The sub-step is cleared together with the step change because each step reads sub 0 as its own
// starting point; a leftover value would make the next step skip its set-up.
void NextStep(EndingWork& w) noexcept {
    w.sub = 0;
    w.step = static_cast<u8>(w.step + 1);
}

// Sub-step 0 starts movie n, sub-step 1 ticks it until it ends; true once it
// has ended (sub-step 2).
bool MovieStep(EndingWork& w, u32 n) noexcept {
    // The running flag is tested right after the tick, and the pass that finds the movie ended
    // still returns false. The caller therefore gets true one pass later, and goes on getting it
    // until it changes sub.
    switch (w.sub) {
        case 0:
            Movie_Start(static_cast<i32>(n));
            w.sub = 1;
            return false;
        case 1:
            Movie_Tick();
            if (!Flag_Check(kFlagMovieRunning)) w.sub = 2;
            return false;
        default: return true;
    }
}

// Equality is enough, as End_Init counts flags over exactly 117 to 127, so items cannot exceed 11.
bool AllItemsOwned(const EndingWork& w) noexcept { return w.items == kEndItemCount; }

// The scene table of the current buffer linked into screen-list entry 6.
void LinkSceneTable() noexcept {
    // With no current screen buffer there is nothing to link to, so the frame's table is left out.
    // Otherwise the whole table is handed over by its two ends, the highest slot first and slot 0
    // last, at 4 bytes a slot.
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    OtAddList(screen + kEndSceneListOffset, ot + 4 * (kSceneOtSlots - 1), ot);
}

}  // namespace

// ---- the task and its states ----

u32 EndingTask(u32) noexcept {
    // Zeroing the work sets state, step and sub to 0, so the first pass is End_Init. The loop has
    // no exit of its own. A handler changes state by writing it into the work, and the new state
    // is picked up after the one-frame sleep.
    g_fill(kEndingWork, 0, sizeof(EndingWork));
    Flag_Set(kFlagClockStopped, 1);
    for (;;) {
        const u8 state = W(kEndingWork).state;
        switch (state) {
            case 0: End_Init(kEndingWork); break;
            case 1: End_Run(kEndingWork); break;
            case 2: End_Restart(kEndingWork); break;
            default: Dispatch(kEndStates, kEndStateCount, state, kEndingWork, nullptr); break;
        }
        Task_Sleep(1);
    }
}

// Runs once, before the movies. The clear is counted here, so End_MovieDone already sees the
// raised count: a first clear gives 1 and picks scene 1. The points are capped at 9999999 because
// End_Points draws just seven digits. The clock is copied so that the rank and the drawn time come
// from the same value.
u32 End_Init(u32 work) noexcept {
    EndingWork& w = W(work);
    ProgressBlock& p = Gs().progress;
    w.state = 1;
    if (p.clear_count < kEndClearMax) p.clear_count = static_cast<u8>(p.clear_count + 1);
    if (p.points_earned > kEndPointsMax) p.points_earned = kEndPointsMax;
    w.clock = Gs().play_clock;
    u16 items = 0;
    // Both ends are included: 127 - 117 + 1 = 11 flags, which must stay equal to kEndItemCount for
    // the all-items tests to succeed.
    for (u32 n = kEndItemFirst; n <= kEndItemLast; ++n)
        if (Flag_Check(kFlagGroupItems, n)) ++items;
    w.items = items;
    Flag_Set(kFlagPlateDrawn, 0);
    return 0;
}

// The step is read once, so a step that raises it takes effect on the next pass. Each of the steps
// 0 to 4 moves on by raising step itself.
u32 End_Run(u32 work) noexcept {
    const u8 step = W(work).step;
    switch (step) {
        case 0: End_Movie1(work); break;
        case 1: End_Movie2(work); break;
        case 2: End_Results(work); break;
        case 3: End_Bonus1(work); break;
        case 4: End_Bonus2(work); break;
        // The character shop belongs to its own module; it runs by its id.
        case 5: RoutineCall(rid::End_Shop, work); break;
        default: Dispatch(kEndSteps, kEndStepCount, step, work, nullptr); break;
    }
    return 0;
}

// ---- the movies ----

u32 End_Movie1(u32 work) noexcept {
    EndingWork& w = W(work);
    if (MovieStep(w, kMovieEnding)) NextStep(w);
    return 0;
}

u32 End_Movie2(u32 work) noexcept {
    EndingWork& w = W(work);
    // End_MovieDone raises the step itself, so NextStep is not called here; doing both would jump
    // over the results.
    if (MovieStep(w, kMovieStaffRoll)) End_MovieDone(work);
    return 0;
}

// With 216000 frames to the hour the limits are 2, 4, 6 and 8 hours, and a limit itself belongs to
// the slower rank. Three hours are 648000 frames and give rank 1; exactly four hours, 864000, give
// rank 2.
u32 End_Rank(u32 t) noexcept {
    if (t < 432000) return 0;
    if (t <= 863999) return 1;
    if (t < 1296000) return 2;
    if (t < 1728000) return 3;
    return 4;
}

// Prepares everything End_Results relies on: the rank, the scene task, the wait timer and line
// brightnesses of zero.
u32 End_MovieDone(u32 work) noexcept {
    EndingWork& w = W(work);
    w.rank = static_cast<u8>(End_Rank(w.clock));
    u32 scene = Gs().progress.clear_count;
    // The first three clears each show a fixed scene; a count outside 1 to 3 draws one at random.
    // Note the crossing below: the second clear runs End3Task and the third End2Task.
    if (scene < 1 || scene > 3) scene = Rand8() % 3 + 1;
    switch (scene) {
        case 1:
            Game_Start(27);
            // Task 2 is the number End_Results later kills, so the two must agree.
            Task_Start(2, rid::End1Task);
            break;
        case 2:
            Game_Start(29);
            Task_Start(2, rid::End3Task);
            break;
        default:
            Game_Start(28);
            Task_Start(2, rid::End2Task);
            break;
    }
    w.sub = 0;
    w.timer = kResultsWait;
    w.step = static_cast<u8>(w.step + 1);
    // Zero is also what StartLine takes as the sign that a line is on its first frame, so a
    // leftover brightness would silence its sound.
    for (u8& b : w.bright) b = 0;
    End_Setup();
    Fade_Set(0, 10, 1);
    return 0;
}

u32 End_Setup(u32) noexcept {
    Spr_Clear();
    Room_Reset();
    GameState& g = Gs();
    for (i16& v : g.camera_target) v = 0;
    g.view_offset[0] = 700;
    g.view_offset[1] = 500;
    g.view_offset[2] = 2500;
    g.camera_angles[0] = 4048;
    g.camera_angles[1] = 2048;
    g.camera_angles[2] = 0;
    SetGeomScreen(320);
    // Three angles and a padding halfword. They are the negatives of camera_angles, so changing
    // one set means changing the other. With 4096 units to a turn, 4048 is 48 units, about 4.2
    // degrees, short of a full one. Scratch_Free must be given the size that was allocated.
    const GuestAddr angles = Scratch_Alloc(8);
    g_set_i16(angles, -4048);
    g_set_i16(angles + 2, -2048);
    g_set_i16(angles + 4, 0);
    g_set_i16(angles + 6, 0);
    RotMatrix(angles, VSN_GS_ADDR(camera_matrix));
    Scratch_Free(8);
    // The shift and the scale go together: 1024 << 4 is 16384.
    g.depth_shift = 4;
    SetDepthScale(static_cast<f32>(1024 << 4));
    Flag_Set(kFlagDrawObjects, 1);
    for (GameFlag f :
         {kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects, kFlagDrawMasks, kFlagDrawStageEffects})
        Flag_Set(f, 0);
    return 0;
}

// ---- the bonus screens ----

void End_BonusScreen(GuestAddr work, u32 bit, u32 needs_all, u32 tpage, u32 clut, GuestAddr text) noexcept {
    EndingWork& w = W(work);
    ProgressBlock& p = Gs().progress;
    // The mask keeps the shift inside the one-byte bonus_bits: bit 0 gives 1, bit 1 gives 2.
    const u8 mask = static_cast<u8>(1u << (bit & 7));
    switch (w.sub) {
        case 0:
            // Refusal is the default. If the bonus was already granted or items are missing, sub
            // stays 2 and the next pass moves on as soon as no fade is running; only a grant
            // overwrites it with 1.
            w.sub = 2;
            if ((p.bonus_bits & mask) == 0 && (needs_all == 0 || AllItemsOwned(w))) {
                Spr_Clear();
                // Marked when the screen opens, not when it is left. End_Restart carries the bits
                // into the next game, which is what makes the bonus a one-time one.
                p.bonus_bits = static_cast<u8>(p.bonus_bits | mask);
                w.sub = 1;
                w.timer = kBonusWait;
                Screen_LoadImage(kBonusPicture);
                const GuestAddr r = Spr_Alloc();
                // Without a free record the screen still runs its full course, just without the
                // picture.
                if (r != 0) {
                    SpriteRecord& s = g_ref<SpriteRecord>(r);
                    s.list = kBonusFrames;
                    s.drawn = kBonusFrames;
                    s.list_byte5 = g_u8(kBonusFrames + 5);
                    s.colour = kBonusColour;
                    s.x = kBonusX;
                    s.y = kBonusY;
                    s.tpage = static_cast<u16>(tpage);
                    s.clut = static_cast<u16>(clut);
                }
                Fade_Set(0, 10, 1);
            }
            break;
        case 1:
            // A press sets the timer to 1 and the decrement below brings it to 0 in the same pass,
            // so a press and the timeout of 300 frames share one exit with its sound and fade.
            if (g_u16(kPad1Pressed) & kBonusLeave) w.timer = 1;
            if (--w.timer == 0) {
                w.sub = 2;
                Se_Play(0, kSeConfirm);
                Fade_Set(1, 10, 1);
            }
            break;
        default:
            // The step changes only after the fade-out has finished.
            if (!Flag_Check(kFlagFadeRunning)) NextStep(w);
            break;
    }
    // Sprites and text are queued again on each pass, in whichever sub-step, so the screen stays
    // up while it fades out.
    Spr_DrawAll();
    Text_Draw(text, static_cast<u32>(Text_Left(text)), kBonusTextY, 256, kBonusColour, kEndSlotBonusText, 0);
    LinkSceneTable();
}

// Bit 0, and all eleven items are needed. With ten items and bonus_bits 0 this one is refused
// while End_Bonus2 is granted, leaving bonus_bits at 2.
u32 End_Bonus1(u32 work) noexcept {
    End_BonusScreen(work, 0, 1, 152, 0x7E40, kBonus1Text);
    return 0;
}

// Bit 1 with no item condition, so it depends on the bonus bit alone.
u32 End_Bonus2(u32 work) noexcept {
    End_BonusScreen(work, 1, 0, 134, 0x7E80, kBonus2Text);
    return 0;
}

// ---- the restart ----

u32 End_Restart(u32) noexcept {
    // The five values that outlive the game are copied to locals first, because p refers to the
    // very block that is zeroed below.
    GameState& g = Gs();
    ProgressBlock& p = g.progress;
    const u8 clears = p.clear_count, difficulty = p.difficulty, bonus = p.bonus_bits;
    const u16 unlock = p.unlock_bits;
    const u32 clock = p.play_clock;
    const GuestAddr player = g.objects;
    if (player != 0) {
        Obj_Free(player);
        ObjAt(player).flags &= ~kObjVisible;
    }
    g_fill(VSN_GS_ADDR(title_table_step), 0, 8);  // the four title words +0x76C..+0x772
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    Game_NewState();
    // Written back after Game_NewState, so nothing it sets up can replace the kept values.
    p.clear_count = clears;
    p.difficulty = difficulty;
    p.unlock_bits = unlock;
    p.bonus_bits = bonus;
    p.play_clock = clock;
    // The mirror is copied once the block is complete; copied earlier, it would lack the kept
    // values.
    g_write(kSaveMirror, g_ptr(VSN_GS_ADDR(progress)), kProgressBlockSize);
    // Both ranges include their first offset and stop before their end offset.
    g_fill(kGameState + kGsRoomStateFirst, 0, kGsRoomStateEnd - kGsRoomStateFirst);
    g_fill(kGameState + kGsControlFirst, 0, kGsControlEnd - kGsControlFirst);
    // Set after the fills and Game_NewState so that none of them can undo it.
    Flag_Set(kFlagClockStopped, 1);
    Game_Start(kModeSave);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_ending, VSN_ROUTINE(EndingTask), VSN_ROUTINE(End_Init), VSN_ROUTINE(End_Run),
                  VSN_ROUTINE(End_Restart), VSN_ROUTINE(End_Movie1), VSN_ROUTINE(End_Movie2), VSN_ROUTINE(End_Results),
                  VSN_ROUTINE(End_Bonus1), VSN_ROUTINE(End_Bonus2), VSN_ROUTINE(End_MovieDone), VSN_ROUTINE(End_Setup),
                  VSN_ROUTINE(Spr_DrawAll));

VSN_IMAGE_TABLES(frontend_ending) {
    // Dispatch picks an entry by state or step number, so the order here has to match the switches
    // in EndingTask and End_Run.
    b.ids(kEndStates, {rid::End_Init, rid::End_Run, rid::End_Restart});
    b.ids(kEndSteps,
          {rid::End_Movie1, rid::End_Movie2, rid::End_Results, rid::End_Bonus1, rid::End_Bonus2, rid::End_Shop});
    // The two bonus texts are not given: each is an empty text.
    b.halves(kBonus1Text, {0xF000});
    b.halves(kBonus2Text, {0xF000});
}

}  // namespace
