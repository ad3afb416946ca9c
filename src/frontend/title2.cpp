// The title after a cleared game: its task, menu, five choices, the new
// progress of a game after a clear, and its entries' drawing (see title2.h).
#include "frontend/title2.h"

#include <string_view>
#include <vector>

#include "frontend/pc_input.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/progress_block.h"
#include "state/save_records.h"
#include "state/screen_buffer.h"
#include "world/game_text.h"
#include "world/new_game.h"
#include "world/screen_effects.h"

namespace {

// The difficulty list accepts any of these three pad bits as its start key, whereas the five-entry
// menu in Title2_Run tests only kPadConfirm and kPadPause.
constexpr u16 kStart = kPadPause | kPadConfirm | kPadSub;
constexpr u32 kSeMove = 0, kSeCancel = 1, kSeConfirm = 2, kSeStart = 89;
constexpr u32 kScreenEntryOffset = 0x88;
constexpr u32 kGrey = 0x808080;
constexpr f32 kDepth = 0.01f;
constexpr u8 kFrameCount = 0x1F, kFramePalette = 0x40, kFrameSemi = 0x80;
constexpr u16 kBaseMenu = 0x7FC0, kBaseLevels = 0x7F80;
constexpr u32 kPageMenu = 0x2E, kPageLevels = 0x3E;
constexpr u32 kEntries = 5;

Title2Work& Work(GuestAddr a) noexcept { return g_ref<Title2Work>(a); }
GameState& G() noexcept { return Gs(); }
u16& TaskStep() noexcept { return G().title_table_step; }
u16& SubStep() noexcept { return G().title_run_step; }
// Step inside the chosen entry: 0 means the leaving fade has not begun, 1 means it is being waited
// for. A choice has to be entered with 0 here, because Title2_Run does not set it when it moves to
// sub-step 2.
u16& ChoiceStep() noexcept { return G().title_menu_step; }
GuestAddr Anims(GuestAddr work) noexcept { return work + offsetof(Title2Work, anim); }

// Rows are 4-byte frame addresses, so row 2 is read from table + 8. A row holding 0 leaves the
// entry not shown.
void Anim(GuestAddr work, u32 i, GuestAddr table, u32 row) noexcept {
    Title_SetAnim(Anims(work), i, g_u32(table + 4 * row));
}

// Gives 0 while there is no current screen buffer; DrawFrame and LinkScene both test for that and
// then do nothing.
GuestAddr ScreenEntry() noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    return screen == 0 ? 0 : screen + kScreenEntryOffset;
}

// Joins the screen entry's list with the scene ordering table of the current buffer index, passing
// the table's last slot and its first. Title2_Run calls it after the sprites and text of the pass
// have been drawn.
void LinkScene() noexcept {
    if (const GuestAddr entry = ScreenEntry()) {
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
    }
}

// All five entries dim, `lit` highlighted.
void MenuAnims(GuestAddr work, u32 lit) noexcept {
    for (u32 i = 0; i < kEntries; ++i) Anim(work, i, i == lit ? kTitle2MenuLit : kTitle2MenuDim, i);
}

bool FadeRunning() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }

// The difficulty list is up: the menu's sub-step 2 with the cursor on new game.
bool LevelsUp(const Title2Work& w) noexcept { return SubStep() == 2 && w.cursor == 0; }

// A frame whose entries lie inside guest memory; 0 entries otherwise.
u32 FrameEntries(GuestAddr frame) noexcept {
    // Sums are widened to 64 bits so that an address near the top of the 32-bit range cannot wrap
    // round and pass the test. The first 8-byte record must fit before its count is read; a byte
    // of 0x43 then gives 3 entries, and all 24 bytes must fit too.
    if (frame < kGuestLow || u64{frame} + 8 > kGuestEnd) return 0;
    const u32 n = g_u8(frame + 4) & kFrameCount;
    return u64{frame} + 8u * n <= kGuestEnd ? n : 0;
}

// Byte 4 of the first record rules the whole frame: the low five bits count the sprites, 0x40
// selects the next palette and 0x80 makes them semi-transparent. Each record supplies its own
// texture position, size and offset. One mode packet for the page is added after the sprites.
void DrawFrame(GuestAddr frame, u16 base, u32 page) noexcept {
    const u32 n = FrameEntries(frame);
    const GuestAddr entry = ScreenEntry();
    if (n == 0 || entry == 0) return;
    const u8 a = g_u8(frame + 4);
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr s = frame + 8 * i;
        SpritePacket p{};
        p.head = PrimHead{0, static_cast<u8>(kGrey), static_cast<u8>(kGrey >> 8), static_cast<u8>(kGrey >> 16),
                          static_cast<u8>((a & kFrameSemi) ? kCodeSprite | kCodeSemi : kCodeSprite)};
        // The offsets are signed bytes around (160, 160): 0x10 gives 176 and 0xF0, which is -16,
        // gives 144.
        p.pos = PacketXyz{static_cast<f32>(160 + static_cast<i8>(g_u8(s + 6))),
                          static_cast<f32>(160 + static_cast<i8>(g_u8(s + 7))), kDepth};
        p.u = g_u8(s);
        p.v = g_u8(s + 1);
        p.w = g_u8(s + 2);
        p.h = g_u8(s + 3);
        p.clut = static_cast<u16>(base + ((a & kFramePalette) ? 1 : 0));
        const GuestAddr at = Packet_Alloc<SpritePacket>();
        // When no packet can be had the frame ends here; sprites added earlier stay in the list
        // and no mode packet follows.
        if (at == 0) return;
        g_write(at, &p, sizeof p);
        OtAdd(entry, at);
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, page, 0);
    OtAdd(entry, m);
}

// The leave of the extra modes, load and options: the fade, then the start.
template <typename Leave>
void FadeThen(u32 frames, bool sound, Leave leave) noexcept {
    // Called once per pass and never blocks. The first pass starts the fade, later passes return
    // while the fade flag is set, and the first pass that finds it clear runs `leave`.
    if (ChoiceStep() == 0) {
        ChoiceStep() = 1;
        if (sound) Se_Play(0, kSeStart);
        Fade_Set(1, frames, 1);
        return;
    }
    if (ChoiceStep() != 1 || FadeRunning()) return;
    leave();
}

}  // namespace

// Runs one step per pass and sleeps for one between passes, so the loop has no exit of its own.
// Steps 0 and 1 are called directly; any other value goes through Dispatch with the two-entry
// table.
u32 Title2Task(u32) noexcept {
    for (;;) {
        switch (TaskStep()) {
            case 0: Title2_Init(kTitle2Work); break;
            case 1: Title2_Run(kTitle2Work); break;
            default: Dispatch(kTitle2Table, 2, TaskStep(), kTitle2Work, "Title2Task"); break;
        }
        Task_Sleep(1);
    }
    return 0;
}

u32 Title2_Init(u32 work) noexcept {
    // Zeroing the work area also puts the cursor on new game and hides all five entries until
    // sub-step 0 of Title2_Run sets their frames.
    g_fill(work, 0, sizeof(Title2Work));
    Game_ClearState();
    G().game_type = 0;
    TaskStep() = static_cast<u16>(TaskStep() + 1);
    Flag_Set(kFlagPlateDrawn, 0);
    return 0;
}

// Handles one sub-step, then always animates, draws and links. The drawing reads the sub-step
// again, so a change made in the switch already decides this pass's palette, page and text.
u32 Title2_Run(u32 work) noexcept {
    Title2Work& w = Work(work);
    switch (SubStep()) {
        case 0:
            SubStep() = 1;
            Flag_Set(kFlagPlateDrawn, 1);
            G().plate_picture = kPictureBuffer;
            // A cursor left by an earlier title is 0-4; anything else shows none lit.
            MenuAnims(work, w.cursor);
            Fade_Set(0, 10, 1);
            g_set_u32(kFrameDividerWord, 0);
            break;
        case 1: {
            const u16 p = g_u16(kPad1Pressed);
            // Movement is tested before confirming, so a pass with both keys only moves the
            // cursor; with up and down together, up wins.
            if (p & (kPadUp | kPadDown)) {
                Se_Play(0, kSeMove);
                // The range test keeps a stray cursor from indexing past the five entries. The
                // move then brings it back into range: up from 0 or from 5 and above gives 4, down
                // from 4 and above gives 0.
                if (w.cursor < kEntries) Anim(work, w.cursor, kTitle2MenuDim, w.cursor);
                if (p & kPadUp) w.cursor = w.cursor == 0 || w.cursor >= kEntries ? 4 : static_cast<u8>(w.cursor - 1);
                else w.cursor = w.cursor >= 4 ? 0 : static_cast<u8>(w.cursor + 1);
                Anim(work, w.cursor, kTitle2MenuLit, w.cursor);
            } else if (p & (kPadConfirm | kPadPause)) {
                // Entries 1 and 2 stay silent here because their FadeThen plays the start sound on
                // the next pass; load and options pass false there and sound now.
                if (w.cursor != 1 && w.cursor != 2) Se_Play(0, kSeConfirm);
                SubStep() = static_cast<u16>(SubStep() + 1);
                w.difficulty = 1;
                if (w.cursor == 0) {
                    Anim(work, 0, kTitle2LevelDim, 0);
                    Anim(work, 1, kTitle2LevelLit, 1);
                    Anim(work, 2, kTitle2LevelDim, 2);
                    // Hiding comes after the Anim calls, so entry 0 disappears although it was
                    // just given a frame. Only rows 1 and 2 of the difficulty list remain visible,
                    // the two values the cursor can take.
                    for (u32 i : {0u, 3u, 4u}) w.anim[i].shown = 0;
                }
            }
            break;
        }
        case 2:
            switch (w.cursor) {
                case 0: Title2_NewGame(work); break;
                case 1: Title2_ClearGame(); break;
                case 2: Title2_Extra(); break;
                case 3: Title2_Load(); break;
                case 4: Title2_Option(); break;
                default: break;
            }
            break;
        default: break;
    }
    Title2_AnimAll(work);
    Title2_DrawAll(work);
    // The entry's description is left out in sub-step 2, where Title2_NewGame draws the difficulty
    // text at the same height.
    if (SubStep() != 2 && w.cursor < kEntries) {
        const GuestAddr text = kTitle2Texts[w.cursor];
        Text_Draw(text, static_cast<u32>(Text_Left(text) + 2), 203, 100, kGrey, 1, 0);
    }
    LinkScene();
    return 0;
}

u32 Title2_NewGame(u32 work) noexcept {
    Title2Work& w = Work(work);
    if (ChoiceStep() == 0) {
        const u16 p = g_u16(kPad1Pressed);
        if (p & kPadCancel) {
            Se_Play(0, kSeCancel);
            // Goes back from sub-step 2 to 1; MenuAnims then sets all five entries again,
            // replacing the level frames and the hidden slots.
            SubStep() = static_cast<u16>(SubStep() - 1);
            MenuAnims(work, 0);
        } else if (p & (kPadUp | kPadDown)) {
            Se_Play(0, kSeMove);
            if (w.difficulty < 3) Anim(work, w.difficulty, kTitle2LevelDim, w.difficulty);
            // Toggles between 1 and 2; row 0 is never selected.
            w.difficulty = w.difficulty == 1 ? 2 : 1;
            Anim(work, w.difficulty, kTitle2LevelLit, w.difficulty);
        } else if (p & kStart) {
            Se_Play(0, kSeStart);
            // From the next pass the pad is no longer read here, so a started game cannot be
            // cancelled during the fade.
            ChoiceStep() = static_cast<u16>(ChoiceStep() + 1);
            Fade_Set(1, 150, 1);
        }
        if (w.difficulty < 3) Text_Draw(kTitleLevelTexts[w.difficulty], 32, 184, 100, kGrey, 1, 0);
        return 0;
    }
    if (ChoiceStep() != 1 || FadeRunning()) return 0;
    Title2_NewState();
    // Must follow Title2_NewState, which zeroes the progress block and would wipe the chosen
    // difficulty.
    G().progress.difficulty = w.difficulty;
    g_set_u32(kFrameDividerWord, 2);
    RoutineCall(rid::Game_Start, 16);
    return 0;
}

// Starts from an empty progress block but carries the clear count, unlock bits and bonus bits over
// from the save mirror, so a new game keeps what earlier clears earned. Bit 0 of the bonus bits
// also turns on the infinite ammo flag.
u32 Title2_NewState(u32) noexcept {
    GameState& gs = G();
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    const ProgressBlock& mirror = g_ref<ProgressBlock>(kSaveMirror);
    gs.progress.clear_count = mirror.clear_count;
    gs.progress.unlock_bits = mirror.unlock_bits;
    gs.progress.bonus_bits = mirror.bonus_bits;
    if (gs.progress.bonus_bits & 1) Flag_Set(kFlagInfiniteAmmo, 1);
    Game_ClearState();
    gs.continue_loaded = 0;
    return 0;
}

u32 Title2_ClearGame(u32) noexcept {
    FadeThen(150, true, [] {
        GameState& gs = G();
        gs.continue_loaded = 1;
        // Takes the whole block from the mirror, difficulty included, where Title2_NewState keeps
        // three fields.
        g_write(VSN_GS_ADDR(progress), g_ptr(kSaveMirror), kProgressBlockSize);
        if (gs.room_word == 0x0101) {
            RoutineCall(rid::Game_Start, 16);
        } else {
            Game_ClearState();
            Task_Change(rid::GameTask);
        }
    });
    return 0;
}

u32 Title2_Extra(u32) noexcept {
    FadeThen(200, true, [] {
        Flag_Set(kFlagVersusRoom, 0);
        PcIn_FixedKeys(0);
        G().screen_data_mark = 0;
        // Both steps are reset before the call, so the next Title2_Run begins at sub-step 0 and
        // rebuilds the menu. Load and options do the same.
        SubStep() = 0;
        ChoiceStep() = 0;
        RoutineCall(rid::Game_Start, 25);
    });
    return 0;
}

u32 Title2_Load(u32) noexcept {
    FadeThen(10, false, [] {
        G().loaded_core_file = -1;  // the common data file is loaded again later
        SubStep() = 0;
        ChoiceStep() = 0;
        RoutineCall(rid::Game_Start, 2);
    });
    return 0;
}

u32 Title2_Option(u32) noexcept {
    FadeThen(10, false, [] {
        G().screen_data_mark = 0;
        SubStep() = 0;
        ChoiceStep() = 0;
        RoutineCall(rid::Game_Start, 0);
    });
    return 0;
}

u32 Title2_AnimAll(u32 work) noexcept {
    const Title2Work& w = Work(work);
    for (u32 i = 0; i < kEntries; ++i)
        if (w.anim[i].shown & 1) Title_AnimStep(Anims(work), i);
    return 0;
}

// Palette base and page are chosen for all entries at once. Only new game in sub-step 2 uses the
// level set; the other choices keep the menu's look while they fade out.
u32 Title2_DrawAll(u32 work) noexcept {
    const Title2Work& w = Work(work);
    const bool levels = LevelsUp(w);
    for (u32 i = 0; i < kEntries; ++i)
        if (w.anim[i].shown & 1)
            DrawFrame(w.anim[i].frame, levels ? kBaseLevels : kBaseMenu, levels ? kPageLevels : kPageMenu);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_title2, VSN_ROUTINE(Title2Task), VSN_ROUTINE(Title2_Init), VSN_ROUTINE(Title2_Run),
                  VSN_ROUTINE(Title2_NewGame), VSN_ROUTINE(Title2_ClearGame), VSN_ROUTINE(Title2_Extra),
                  VSN_ROUTINE(Title2_Load), VSN_ROUTINE(Title2_Option), VSN_ROUTINE(Title2_NewState),
                  VSN_ROUTINE(Title2_AnimAll), VSN_ROUTINE(Title2_DrawAll));

// Makes one 16-bit unit per character, with a space as 0, and closes with the end unit.
// "Mini-Game" without the extra 0x0005 becomes 10 units, or 20 bytes. The cast through u8 keeps
// characters above 0x7F from being sign-extended.
std::vector<u16> Units(std::string_view s, bool glyph5) {
    std::vector<u16> t;
    for (char c : s) t.push_back(c == ' ' ? 0 : static_cast<u16>(static_cast<u8>(c)));
    if (glyph5) t.push_back(0x0005);
    t.push_back(kGameTextEndUnit);
    return t;
}

VSN_IMAGE_TABLES(frontend_title2) {
    // The animation frames are not given: every frame address is 0 (absent).
    static const u8 kNoFrames[kTitle2Table - kTitle2MenuLit] = {};
    b.bytes(kTitle2MenuLit, kNoFrames, sizeof kNoFrames);
    // The order has to match the task steps, since Dispatch is given the step as its index: 0 is
    // the init, 1 the run.
    b.ids(kTitle2Table, {rid::Title2_Init, rid::Title2_Run});
    const struct {
        GuestAddr at;
        const char* s;
        bool glyph5;
    } texts[] = {
        {kTitle2Texts[0], "Start a new game from the beginning", true},
        {kTitle2Texts[1], "Start from a place last saved", true},
        {kTitle2Texts[2], "Mini-Game", false},
        {kTitle2Texts[3], "", false},
        {kTitle2Texts[4], "", false},
    };
    for (const auto& t : texts) {
        const std::vector<u16> v = Units(t.s, t.glyph5);
        b.bytes(t.at, v.data(), static_cast<u32>(2 * v.size()));
    }
}

}  // namespace
