// The pause task and its drawing.
#include "frontend/pause.h"

#include <algorithm>

#include "frontend/options.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/scene_draw.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "ui/menu_draw.h"
#include "world/screen_effects.h"

namespace {

// Holds the game in a pause loop: each pass draws the box, its entries and the inset picture
// through the screen-list entries, presents them, then advances the counter and inset and reads
// pad 1. The state lives in guest memory rather than locals: Pause_Task writes the inset that
// Pause_Back draws with, and the choice picks the entry colours. Pause_Task stops the clock, ducks
// the sound and forces the flashes off at the start, and Resume with FlashesFromOptions undoes
// that before GameTask takes over. The options way out undoes none of it.
constexpr u16 kUpDown = kPadUp | kPadDown, kPauseOrCancel = kPadPause | kPadCancel;
constexpr u8 kCounterMax = 11;
constexpr i16 kInsetMax = 2;
constexpr f32 kDepth = 0.01f;
constexpr u8 kCopyCode = kCodeScreenCopy | kCodeSemi;  // 0x8E

// The mode packet {tag, 0xE1000409, 0} after a list.
void ModePacket(GuestAddr entry) noexcept {
    // The entry must be non-zero; both callers test it first.
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    g_set_u32(p + 4, kPauseModeWord);
    g_set_u32(p + 8, 0);
    OtAdd(entry, p);
}

// One entry's list at (x, y), every frame through Pause_Sprite, then its mode packet.
void DrawEntry(GuestAddr list, i32 x, i32 y, u32 colour) noexcept {
    const u32 count = Menu_FrameCount(list);
    const GuestAddr r = Scratch_Alloc(8);
    for (u32 i = 0; i < count; ++i) {
        const SpriteFrame f = g_ref<SpriteFrame>(list + sizeof(SpriteFrame) * i);
        // A frame width of 0 stands for 256. The rectangle only carries the values to
        // Pause_Sprite, so one scratch block serves all frames and is freed after the loop.
        Gfx_SetRect(r, static_cast<u32>(x + f.dx), static_cast<u32>(y + f.dy), f.w == 0 ? 256u : f.w, f.h);
        Pause_Sprite(r, f.u, f.v, kPauseClut, colour, 0);
    }
    Scratch_Free(8);
    if (const GuestAddr entry = Draw_ScreenEntry(kPauseEntry)) ModePacket(entry);
}

// Clears the pad words as well, so that the press that closed the pause is not taken as a game
// action. The task change comes last, once the flags and sound are back.
void Resume() noexcept {
    Snd_Unduck();
    Flag_Set(kFlagPauseRequest, 0);
    Flag_Set(kFlagClockStopped, 0);
    g_set_u16(kPad1PressedOn, 0);
    g_set_u16(kPad1HeldOn, 0);
    g_set_u16(kPad1Held, 0);
    g_set_u16(kPad1Pressed, 0);
    Task_Change(rid::GameTask);
}

// Takes the flag from the player's setting instead of clearing it, because the pause sets it
// whatever the setting is.
void FlashesFromOptions() noexcept { Flag_Set(kFlagFlashesOff, Gs().option_settings.flashes_off); }

}  // namespace

bool Pause_NoOptionsRoom() noexcept {
    const u16 w = Gs().room_word;
    return w == 0x080A || w == 0x0001;
}

void Pause_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kPauseEntry);
    if (entry == 0) return;
    const GfxRect r = g_ref<GfxRect>(rect);
    SpritePacket s{};
    // The colour is packed low byte first: 0xC0C0 gives the bytes 0xC0, 0xC0, 0.
    s.head = PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16),
                      static_cast<u8>(semi != 0 ? kCodeSprite | kCodeSemi : kCodeSprite)};
    s.pos = PacketXyz{static_cast<f32>(r.x), static_cast<f32>(r.y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = static_cast<u16>(clut);
    s.w = r.w;
    s.h = r.h;
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    g_write(p, &s, sizeof s);
    OtAdd(entry, p);
}

void Pause_Box(i32 y) noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kPauseEntry);
    if (entry == 0) return;
    const u32 count = Menu_FrameCount(kPauseBoxList);
    for (u32 i = 0; i < count; ++i) {
        const SpriteFrame f = g_ref<SpriteFrame>(kPauseBoxList + sizeof(SpriteFrame) * i);
        SpritePacket s{};
        s.head = PrimHead{0, 0xD1, 0x37, 0x15, kCodeSprite};
        s.pos = PacketXyz{static_cast<f32>(106 + f.dx), static_cast<f32>(y + f.dy), kDepth};
        s.u = f.u;
        s.v = f.v;
        s.clut = kPauseClut;
        s.w = static_cast<i16>(f.w == 0 ? 256 : f.w);
        s.h = f.h;
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        // When packets run out, the rest of the box and its mode packet are dropped for this pass.
        if (p == 0) return;
        g_write(p, &s, sizeof s);
        OtAdd(entry, p);
    }
    ModePacket(entry);
}

void Pause_Back() noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kPauseBackEntry);
    if (entry == 0) return;
    const i32 k = g_i16(kPauseInset);
    struct Quarter {
        i32 x, y;
        u16 u;
        u8 v;
    };
    // The inset moves only the outer edges. With k = 2 the first quarter runs from (2, 2) to (160,
    // 120) and the last from (160, 120) to (318, 238), so the quarters still meet in the middle
    // while each squeezes a 160 x 120 source into 158 x 118.
    const Quarter q[4] = {{k, k, 0, 0}, {160, k, 160, 0}, {k, 120, 0, 120}, {160, 120, 160, 120}};
    for (const Quarter& c : q) {
        ScreenCopyPacket s{};
        s.head = PrimHead{0, 128, 128, 128, kCopyCode};
        s.x = static_cast<f32>(c.x);
        s.y = static_cast<f32>(c.y);
        s.u = c.u;
        s.v = c.v;
        s.blend = 0;
        s.w = static_cast<u16>(160 - k);
        s.h = static_cast<u16>(120 - k);
        s.src_w = 160;
        s.src_h = 120;
        const GuestAddr p = Packet_Alloc<ScreenCopyPacket>();
        if (p == 0) return;
        g_write(p, &s, sizeof s);
        OtAdd(entry, p);
    }
}

u32 Pause_Task(u32) noexcept {
    Flag_Set(kFlagClockStopped, 1);
    Flag_Set(kFlagActPressed, 0);
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagFlashesOff, 1);
    Lights_Unmark();
    g_set_u16(kPauseInset, 0);
    // Must come before the choice is set, since this store covers that byte too.
    g_set_u32(kPauseBytes, 0);  // latch, choice, unused byte and counter in one store
    const bool resume_only = Pause_NoOptionsRoom();
    g_set_u8(kPauseChoice, resume_only ? 1 : 0);
    Snd_Duck();
    Shake_Off();
    for (;;) {
        const u8 choice = g_u8(kPauseChoice);
        if (resume_only) {
            Pause_Box(112);
        } else {
            Pause_Box(80);
            DrawEntry(kPauseOptionsList, 120, 108, choice == 0 ? 0xC0C0 : 0x303030);
            DrawEntry(kPauseResumeList, 138, 122, choice == 1 ? 0xC0C0 : 0x303030);
        }
        Pause_Back();
        Frame_Draw();
        // The cap keeps the byte from wrapping to 0 in a long pause, which would shut out input
        // again for two passes.
        const u8 counter = static_cast<u8>(std::min<u32>(g_u8(kPauseCounter) + 1u, kCounterMax));
        g_set_u8(kPauseCounter, counter);
        // Stepped after drawing, so the first pass shows the picture at full size.
        g_set_u16(kPauseInset, static_cast<u16>(std::min<i32>(g_i16(kPauseInset) + 1, kInsetMax)));
        // The counter is raised before this test: from 0 it reads 1, 2, then 3, and the third pass
        // is the first to take input.
        if (counter > 2) {
            const u16 p = g_u16(kPad1Pressed);
            // Direction presses win over pause or cancel, and those over confirm, when several
            // arrive in one pass.
            if (p & kUpDown) {
                if (resume_only) {
                    g_set_u8(kPauseChoice, 1);
                } else {
                    // With two entries, up and down both just flip the choice. The new colours
                    // show on the next pass, as this one is already drawn.
                    g_set_u8(kPauseCounter, 0);
                    Se_Play(0, 0);
                    g_set_u8(kPauseChoice, static_cast<u8>(g_u8(kPauseChoice) ^ 1));
                }
            } else if (p & kPauseOrCancel) {
                FlashesFromOptions();
                Se_Play(0, 1);
                Resume();
            } else if (p & kPadConfirm) {
                Se_Play(0, 2);
                // In a resume-only room the choice stays 1, so confirm cannot reach the options
                // branch.
                if (g_u8(kPauseChoice) == 1) {
                    FlashesFromOptions();
                    Resume();
                } else {
                    Gs().screen_data_mark = 1;
                    g_set_u8(kOptLatch, 0);
                    Task_Change(rid::Opt_ToGame);
                }
            }
        }
        Task_Sleep(1);
    }
}

namespace {
VSN_ROUTINE_TABLE(frontend_pause, VSN_ROUTINE(Pause_Task));
}  // namespace
