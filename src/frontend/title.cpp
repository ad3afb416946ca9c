// The title task: menu, difficulty list, attract movie and demos.
#include "frontend/title.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "frontend/boot.h"
#include "frontend/save_file.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/fog.h"
#include "guest/data_image.h"
#include "guest/fixes_on.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "movie/movie_player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/save_records.h"
#include "state/screen_buffer.h"
#include "world/game_text.h"
#include "world/new_game.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

constexpr GameFlag kFlagMusicOff{0, 10};
constexpr GameFlag kFlagMovieRunning{2, 23};

constexpr u16 kDemoStopButtons = kPadPause | kPadMenu | kPadCancel | kPadConfirm |
                                 kPadSub;  // pause, menu, cancel, confirm, 0x10
// A demo frame is counted before it is tested, so playback starts to close on frame 580. Until
// frame 20 has passed, the stop buttons are ignored.
constexpr i32 kDemoLastFrame = 579;
constexpr i32 kDemoFirstPress = 20;
constexpr u32 kScreenEntryOffset = 0x88;  // the screen-list entry the title draws into
constexpr u32 kTitleTpage = 0x37;
constexpr u16 kTitleClut = 0x7E40;
constexpr f32 kTitleDepth = 0.01f;
constexpr i32 kMenuX = 160, kMenuY = 136;
constexpr u32 kMenuColour = 0x808080;

// Frame byte A: entries, last frame, palette + 1, semi-transparent; B: duration.
constexpr u8 kFrameCount = 0x1F, kFrameLast = 0x20, kFramePalette = 0x40, kFrameSemi = 0x80;

TitleWork& Work(GuestAddr a) noexcept { return g_ref<TitleWork>(a); }
GameState& G() noexcept { return Gs(); }
// Four nested steps drive the title: TitleStep picks the routine from kTitleTable, SubStep the
// part within Title_Run, MenuStep the phase of that part, and ChoiceStep the phase of a chosen
// entry. Code that moves an outer step on must set the inner ones back to 0, or the next part
// starts in its middle.
u16& TitleStep() noexcept { return G().title_table_step; }
u16& SubStep() noexcept { return G().title_run_step; }
u16& MenuStep() noexcept { return G().title_menu_step; }
u16& ChoiceStep() noexcept { return G().title_choice_step; }

// Sleeps the calling task instead of spinning, so it must run inside one. Loads are bracketed by
// two calls: the first lets an earlier transfer finish, the second makes sure the data has arrived
// before it is used.
void SleepWhileBusy() noexcept {
    while (File_IsBusy()) Task_Sleep(1);
}

GuestAddr FrameOf(GuestAddr table, u32 i) noexcept { return g_u32(table + 4 * i); }
void Anim(u32 i, GuestAddr table, u32 row) noexcept { Title_SetAnim(kTitleAnims, i, FrameOf(table, row)); }

// A frame whose entries lie inside guest memory; 0 entries otherwise.
u32 FrameEntries(GuestAddr frame) noexcept {
    // The sums are made in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // round and pass. The first eight bytes are checked before the count is read from byte 4, then
    // the whole run of 8-byte entries.
    if (frame < kGuestLow || u64{frame} + 8 > kGuestEnd) return 0;
    const u32 n = g_u8(frame + 4) & kFrameCount;
    return u64{frame} + 8u * n <= kGuestEnd ? n : 0;
}

// Gives 0 while there is no current screen; the callers test for it and then draw nothing.
GuestAddr ScreenEntry() noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    return screen == 0 ? 0 : screen + kScreenEntryOffset;
}

// The menu's three entries: stepped, then drawn (entry 0 of the difficulty
// list only with the PC fixes).
void StepAndDraw() noexcept {
    // Up to step 3 the menu has not been set up. Title_MenuShow raises the step to 4, so the menu
    // is drawn in the same call that shows it.
    if (MenuStep() <= 3) return;
    for (u32 i = 0; i < 3; ++i) Title_AnimStep(kTitleAnims, i);
    const TitleWork& w = Work(kTitleWork);
    for (u32 i = 0; i < 3; ++i) {
        if (i == 0 && MenuStep() != 4 && !FixesOn()) continue;
        Title_Draw(kMenuX, kMenuY, kMenuColour, w.anim[i].frame);
    }
}

// The leave of the load and options choices: fade, then the screen's entry.
void LeaveTo(GuestAddr work, u32 entry, bool load) noexcept {
    // Called on every frame after the choice: the first call starts the fade, the following ones
    // wait for its flag to clear, and one call then does the hand-over.
    if (ChoiceStep() == 0) {
        ChoiceStep() = 1;
        Fade_Set(1, 10, 1);
        return;
    }
    if (ChoiceStep() != 1 || Flag_Check(kFlagFadeRunning)) return;
    if (load) G().loaded_core_file = -1;  // the common data file is loaded again
    else G().screen_data_mark = 0;
    // On the next visit the title goes straight to the menu without its movie. The steps are
    // cleared before Game_Start so that the visit begins at the first phase.
    Work(work).skip_movie = 1;
    SubStep() = 0;
    MenuStep() = 0;
    ChoiceStep() = 0;
    RoutineCall(rid::Game_Start, entry);
}

// The end of an attract round: the menu again, with the title movie.
void EndAttract(TitleWork& w) noexcept {
    w.cursor = 0;
    w.skip_movie = 0;
    SubStep() = 0;
    MenuStep() = 0;
    // Flips between movie and demo, so successive attract rounds alternate.
    w.attract_demo ^= 1;
}

void DemoEnd(TitleWork& w) noexcept {
    w.cursor = 0;
    Room_Reset();
    EndAttract(w);
    // Four demos take turns: after 3 comes 0.
    w.next_demo = static_cast<u8>((w.next_demo + 1) % 4);
    // Puts back the options that Title_Demo saved before the playback changed them. That save has
    // to come before any path that leads here, the skipped demo included.
    G().option_settings = w.options;
    Flag_Set(kFlagMusicOff, 0);
}

}  // namespace

u32 TitleTask(u32) noexcept {
    for (;;) {
        // The task loops for good, one step a frame. The step is used as an index without a check,
        // so it must stay within the table.
        RoutineCall(g_u32(kTitleTable + 4 * u32{TitleStep()}), kTitleWork);
        Task_Sleep(1);
    }
}

u32 Title_Init(u32 work) noexcept {
    // Clears the whole work record, including which demo comes next and whether the attract round
    // is a movie or a demo. The step then moves on, so this runs once.
    g_fill(work, 0, sizeof(TitleWork));
    TitleStep() = static_cast<u16>(TitleStep() + 1);
    Flag_Set(kFlagPlateDrawn, 0);
    return 0;
}

u32 Title_Run(u32 work) noexcept {
    switch (SubStep()) {
        case 0: return Title_Menu(work);
        case 1: return Title_Attract(work);
        case 2: return Title_Movie(work);
        case 3: return Title_Demo(work);
        default: return RoutineCall(g_u32(kTitleRunTable + 4 * u32{SubStep()}), work);
    }
}

// The flag does not change until EndAttract, so the same routine is called throughout a round.
u32 Title_Attract(u32 work) noexcept { return Work(work).attract_demo ? Title_Demo(work) : Title_Movie(work); }

u32 Title_Menu(u32 work) noexcept {
    TitleWork& w = Work(work);
    switch (MenuStep()) {
        case 0:
            MenuStep() = 1;
            SleepWhileBusy();
            File_RequestLoad(kTitleDataFile);
            SleepWhileBusy();
            // Set when the player left for the load or options screen. Step 3 is raised to 4 by
            // Title_MenuShow, so choices are taken from the next call.
            if (w.skip_movie) {
                MenuStep() = 3;
                Fade_Set(0, 10, 1);
                Title_MenuShow(work);
                break;
            }
            [[fallthrough]];
        // Reached from step 0 in the same call, so the movie starts as soon as the title data is
        // loaded.
        case 1:
            MenuStep() = static_cast<u16>(MenuStep() + 1);
            if (FixesOn()) {
                Fog_Enable(0);
                RoutineCall(rid::Light_SetFar, 0);
            }
            Flag_Set(kFlagPlateDrawn, 0);
            Movie_Start(0);
            return 0;
        case 2:
            Movie_Tick();
            if (Flag_Check(kFlagMovieRunning)) break;
            MenuStep() = static_cast<u16>(MenuStep() + 1);
            // Without a title movie nothing has lifted the last cover: lift it
            // here (after a real movie the fade is already uncovered).
            Fade_Set(0, 10, 1);
            Title_MenuShow(work);
            break;
        case 3: Title_MenuShow(work); break;
        case 4: {
            // Counts down to the attract round. Moving the cursor loads it afresh, and a key
            // handled below takes precedence over the zero test in the same frame.
            w.idle = static_cast<i16>(w.idle - 1);
            const u16 pressed = g_u16(kPad1Pressed);
            if (pressed & (kPadUp | kPadDown)) {
                Se_Play(0, 0);
                // The old entry is dimmed before the cursor moves and the new one lit after it, as
                // both use the cursor as index.
                Anim(w.cursor, kTitleMenuDim, w.cursor);
                i32 c = w.cursor;
                // The three entries wrap: up from 0 gives 2 and down from 2 gives 0.
                if (pressed & kPadUp) {
                    if (--c < 0) c = 2;
                } else if (++c > 2) {
                    c = 0;
                }
                w.cursor = static_cast<u8>(c);
                Anim(w.cursor, kTitleMenuLit, w.cursor);
                w.idle = kTitleIdle;
            } else if (pressed & (kPadConfirm | kPadPause)) {
                Se_Play(0, 2);
                MenuStep() = 5;
                w.difficulty = 1;
                // The difficulty list takes over the three animation places of the menu. Row 1 is
                // lit to match the difficulty set just above.
                if (w.cursor == 0) {
                    Anim(0, kTitleLevelDim, 0);
                    Anim(1, kTitleLevelLit, 1);
                    Anim(2, kTitleLevelDim, 2);
                }
            } else if (w.idle == 0) {
                MenuStep() = 6;
                Fade_Set(1, 10, 1);
            }
            break;
        }
        case 5:
            if (w.cursor == 0) Title_NewGame(work);
            else if (w.cursor == 1) Title_Load(work);
            else Title_Option(work);
            break;
        case 6:
            // The menu is still drawn while the screen fades. Then SubStep 1 selects the attract
            // round, with MenuStep cleared for its first phase.
            if (Flag_Check(kFlagFadeRunning)) break;
            SubStep() = static_cast<u16>(SubStep() + 1);
            MenuStep() = 0;
            break;
        default: return 0;
    }
    StepAndDraw();
    return 0;
}

u32 Title_MenuShow(u32 work) noexcept {
    TitleWork& w = Work(work);
    // The step is raised here, so callers must arrive with 3 for the menu to go on to step 4.
    MenuStep() = static_cast<u16>(MenuStep() + 1);
    Flag_Set(kFlagPlateDrawn, 1);
    G().plate_picture = kTitlePicture;
    w.idle = kTitleIdle;
    for (u32 i = 0; i < 3; ++i) Anim(i, kTitleMenuDim, i);
    // The byte is used directly as the cursor: 0 starts on the new game and 1 on the load entry. A
    // value of 3 or more lights nothing, as there are three places.
    w.cursor = g_u8(kSaveExistsByte);
    if (w.cursor < 3) Anim(w.cursor, kTitleMenuLit, w.cursor);
    g_set_u32(kFrameDividerWord, 0);
    return 0;
}

u32 Title_NewGame(u32 work) noexcept {
    TitleWork& w = Work(work);
    if (ChoiceStep() == 0) {
        const u16 pressed = g_u16(kPad1Pressed);
        if (pressed & kPadCancel) {
            Se_Play(0, 1);
            // Back to the menu proper. The cursor is still 0, since this list is reached from
            // entry 0, so that entry is lit again.
            MenuStep() = 4;
            Anim(0, kTitleMenuLit, 0);
            Anim(1, kTitleMenuDim, 1);
            Anim(2, kTitleMenuDim, 2);
        } else if (pressed & (kPadUp | kPadDown)) {
            Se_Play(0, 0);
            // Without the fixes difficulty 0 cannot be chosen, and the list wraps between 1 and 2:
            // up from 1 gives 0, which is below 1, so 2.
            const i32 low = FixesOn() ? 0 : 1;
            i32 d = w.difficulty;
            if (d < 3) Anim(w.difficulty, kTitleLevelDim, w.difficulty);
            if (pressed & kPadUp) {
                if (--d < low) d = 2;
            } else if (++d > 2) {
                d = low;
            }
            w.difficulty = static_cast<u8>(d);
            Anim(static_cast<u32>(d), kTitleLevelLit, static_cast<u32>(d));
        } else if (pressed & (kPadConfirm | kPadPause)) {
            Se_Play(0, 89);
            ChoiceStep() = static_cast<u16>(ChoiceStep() + 1);
            Fade_Set(1, 150, 1);
        }
        // The description of the difficulty, then the scene table under the title's entry.
        if (w.difficulty < 3) Text_Draw(kTitleLevelTexts[w.difficulty], 32, 184, 100, 0x808080, 1, 0);
        if (const GuestAddr entry = ScreenEntry()) {
            // The scene table is linked from its last slot down to slot 0, so the whole range goes
            // under the title's entry.
            const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
            OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
        }
        return 0;
    }
    if (ChoiceStep() != 1 || Flag_Check(kFlagFadeRunning)) return 0;
    // The progress block is wiped first; the chosen difficulty lies inside it and would be lost if
    // it were stored before.
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    G().mode_timer = 0;
    G().mode_sub = 0;
    G().mode_step = 0;
    G().game_mode = 0;
    G().progress.difficulty = w.difficulty;
    g_set_u32(kFrameDividerWord, 2);
    RoutineCall(rid::Game_Start, 16);
    return 0;
}

u32 Title_Load(u32 work) noexcept {
    LeaveTo(work, 2, true);
    return 0;
}

u32 Title_Option(u32 work) noexcept {
    LeaveTo(work, 0, false);
    return 0;
}

u32 Title_Movie(u32 work) noexcept {
    TitleWork& w = Work(work);
    switch (MenuStep()) {
        case 0:
            Flag_Set(kFlagPlateDrawn, 0);
            MenuStep() = static_cast<u16>(MenuStep() + 1);
            // Movie 0 is the title movie that Title_Menu plays, so the attract movies are counted
            // from 1.
            Movie_Start(w.movie_offset + 1);
            break;
        case 1:
            Movie_Tick();
            if (!Flag_Check(kFlagMovieRunning)) MenuStep() = static_cast<u16>(MenuStep() + 1);
            break;
        case 2: EndAttract(w); break;
        default: break;
    }
    return 0;
}

u32 Title_Demo(u32 work) noexcept {
    TitleWork& w = Work(work);
    GameState& gs = G();
    switch (MenuStep()) {
        case 0: {
            MenuStep() = 1;
            Game_ClearState();
            // Saved before the demo switches the flashes off, and before the file is checked,
            // because DemoEnd restores from here on both paths.
            w.options = gs.option_settings;
            SleepWhileBusy();
            const u32 file = kFirstDemoFile + w.next_demo;
            File_RequestRaw(file, kDemoRecord, kDemoLimit);
            SleepWhileBusy();
            // The demo's progress is outside data: one the game could not
            // start from is skipped.
            if (!Card_CheckProgress(kDemoRecord + 4)) {
                std::fprintf(stderr, "title: demo file %u skipped (progress out of range)\n", file);
                MenuStep() = 3;
                // Ends the round as a finished demo would, which also moves on to the next number,
                // so the same file is not tried again in the next demo round.
                DemoEnd(w);
                break;
            }
            // The record starts with the random state in its first two bytes, and the progress
            // block follows at offset 4.
            g_write(VSN_GS_ADDR(progress), g_ptr(kDemoRecord + 4), kProgressBlockSize);
            g_set_u16(kRand8State, g_u16(kDemoRecord));
            w.pad_entry = kDemoPadStream;
            Flag_Set(kFlagMusicOff, 1);
            gs.option_settings.flashes_off = 1;
            for (u32 i = 0; i < 3; ++i) gs.entry_pos[i] = gs.progress.saved_pos[i];
            gs.entry_dir = gs.progress.saved_dir;
            // From here on this field counts the demo's frames upwards; in the menu it counts
            // down.
            w.idle = 0;
            gs.game_mode = 0;
            gs.continue_loaded = 1;
            RoutineCall(rid::Game_Init, 0);
            RoutineCall(rid::Game_AreaLoad, 0);
            break;
        }
        case 1:
            MenuStep() = 2;
            // The random state is set a second time because the area load may have drawn numbers
            // since, and the recorded keys fit just the sequence that starts from this value.
            g_set_u16(kRand8State, g_u16(kDemoRecord));
            RoutineCall(rid::Game_RoomEnter, 0);
            Flag_Set(kFlagBusy, 1);
            break;
        case 2: {
            w.idle = static_cast<i16>(w.idle + 1);
            const GuestAddr e = w.pad_entry;
            // The stream has 16 bytes a frame, of which the held and pressed words are read. They
            // must be in place before Game_Play, which then acts on them. Reading goes on during
            // the closing fade, so the stream has to reach beyond the last frame.
            w.pad_entry = e + 16;
            g_set_u16(kPad1HeldOn, g_u16(e));
            g_set_u16(kPad1PressedOn, g_u16(e + 2));
            RoutineCall(rid::Game_Play, 0);
            const i32 frames = w.idle;
            // The player's own buttons are read from the raw word, as the normal ones hold the
            // recorded keys.
            if (frames > kDemoLastFrame || (frames > kDemoFirstPress && (g_u16(kPad1RawPressed) & kDemoStopButtons)))
                Fade_Set(1, 10, 1);
            // Both tests are needed: the running flag is also clear before any fade has begun, and
            // fade kind 1 marks the closing one.
            if (gs.fade_kind == 1 && !Flag_Check(kFlagFadeRunning)) MenuStep() = static_cast<u16>(MenuStep() + 1);
            break;
        }
        case 3: DemoEnd(w); break;
        default: break;
    }
    return 0;
}

void Title_SetAnim(GuestAddr table, u32 index, GuestAddr frame) noexcept {
    TitleAnimEntry& e = g_ref<TitleAnimEntry>(table + sizeof(TitleAnimEntry) * index);
    e.first = frame;
    e.frame = frame;
    // A frame that is not there (the tables hold none of their own) is not shown.
    const bool there = frame >= kGuestLow && u64{frame} + 8 <= kGuestEnd;
    // An absent frame gets no duration and is marked as not shown. Its address is stored all the
    // same, so stepping and drawing test the address again for themselves.
    e.left = there ? g_u8(frame + 5) : 0;
    e.shown = there ? 1 : 0;
}

u32 Title_AnimStep(GuestAddr table, u32 index) noexcept {
    const GuestAddr e = table + sizeof(TitleAnimEntry) * index;
    return Title_FrameStep(e + offsetof(TitleAnimEntry, frame), e + offsetof(TitleAnimEntry, left));
}

u32 Title_FrameStep(GuestAddr frame_at, GuestAddr left_at) noexcept {
    const GuestAddr frame = g_u32(frame_at);
    if (frame < kGuestLow || u64{frame} + 8 > kGuestEnd) return 0;
    const u8 left = g_u8(left_at);
    // A duration of 2 is held for three calls: two count it down to 0 and the third moves on.
    if (left > 0) {
        g_set_u8(left_at, static_cast<u8>(left - 1));
        return 0;
    }
    const u8 a = g_u8(frame + 4);
    if (a & kFrameLast) return 0;
    // Frames lie one after another, so the next one follows the entries of this one: three entries
    // put it 24 bytes on. A frame with the last bit set has been caught above and stays for good.
    const GuestAddr next = frame + 8 * (a & kFrameCount);
    if (u64{next} + 8 > kGuestEnd) return 0;
    g_set_u32(frame_at, next);
    g_set_u8(left_at, g_u8(next + 5));
    // The three flag bits of the new frame are reported just when its duration is 1; in all other
    // cases the result is 0.
    return g_u8(next + 5) == 1 ? (g_u8(next + 4) & 0xE0) : 0;
}

void Title_Draw(i32 x, i32 y, u32 colour, GuestAddr frame) noexcept {
    Title_DrawFrame(x, y, colour, frame, ScreenEntry(), kTitleClut, kTitleTpage);
}

void Title_DrawFrame(i32 x, i32 y, u32 colour, GuestAddr frame, GuestAddr entry, u16 clut, u32 tpage) noexcept {
    const u32 n = FrameEntries(frame);
    if (n == 0 || entry == 0) return;
    // The flags of the first entry hold for the whole frame, so its sprites share one palette and
    // one blending mode.
    const u8 a = g_u8(frame + 4);
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr s = frame + 8 * i;
        SpritePacket p{};
        p.head = PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16),
                          static_cast<u8>((a & kFrameSemi) ? kCodeSprite | kCodeSemi : kCodeSprite)};
        // The entry's offsets are signed bytes: 0xF8 moves a sprite 8 to the left or up.
        p.pos = PacketXyz{static_cast<f32>(x + static_cast<i8>(g_u8(s + 6))),
                          static_cast<f32>(y + static_cast<i8>(g_u8(s + 7))), kTitleDepth};
        p.u = g_u8(s);
        p.v = g_u8(s + 1);
        p.w = g_u8(s + 2);
        p.h = g_u8(s + 3);
        p.clut = static_cast<u16>(clut + ((a & kFramePalette) ? 1 : 0));
        const GuestAddr at = Packet_Alloc<SpritePacket>();
        if (at == 0) return;
        g_write(at, &p, sizeof p);
        OtAdd(entry, at);
    }
    // The page mode is added after the sprites because later additions to an entry are drawn
    // first, so it is in force when they come.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, tpage, 0);
    OtAdd(entry, m);
}

namespace {

VSN_ROUTINE_TABLE(frontend_title, VSN_ROUTINE(TitleTask), VSN_ROUTINE(Title_Init), VSN_ROUTINE(Title_Run),
                  VSN_ROUTINE(Title_Menu), VSN_ROUTINE(Title_Attract), VSN_ROUTINE(Title_Movie),
                  VSN_ROUTINE(Title_Demo), VSN_ROUTINE(Title_NewGame), VSN_ROUTINE(Title_Load),
                  VSN_ROUTINE(Title_Option), VSN_ROUTINE(Title_MenuShow));

// A difficulty text: ASCII letters as units, a blank as 0x0000, then the
// glyph 0x0005 and the end unit.
std::vector<u16> LevelText(std::string_view s) {
    std::vector<u16> t;
    // The character goes through u8 so that a negative char would not spread its sign into the
    // high byte. "a b" becomes 0x61, 0, 0x62, then the two closing units.
    for (char c : s) t.push_back(c == ' ' ? 0 : static_cast<u16>(static_cast<u8>(c)));
    t.push_back(0x0005);
    t.push_back(0xF000);
    return t;
}

VSN_IMAGE_TABLES(frontend_title) {
    // The order is that of TitleStep: 0 runs Title_Init, which adds 1 and so leads to Title_Run.
    b.ids(kTitleTable,
          {rid::Title_Init, rid::Title_Run, rid::Title_Menu, rid::Title_Attract, rid::Title_Movie, rid::Title_Demo});
    // The animation frames are not given: every frame address is 0 (absent).
    static const u8 kNoFrames[48] = {};
    // These 48 bytes are twelve frame addresses of 0. Title_SetAnim marks such frames as not shown
    // and FrameEntries finds no entries in them, so the menu works without drawing its labels.
    b.bytes(kTitleMenuLit, kNoFrames, sizeof kNoFrames);
    const char* texts[3] = {"Not used to playing this type of game", "Used to playing this type of game",
                            "Skilled in playing this type of game"};
    for (u32 i = 0; i < 3; ++i) {
        const std::vector<u16> t = LevelText(texts[i]);
        // The size is in bytes, two for every unit.
        b.bytes(kTitleLevelTexts[i], t.data(), static_cast<u32>(2 * t.size()));
    }
}

}  // namespace
