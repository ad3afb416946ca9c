// The results screen of the ending, drawn over the running ending scene: the
// nine lines brighten one after the other (11 frames each), the rank letter
// last; a confirm or cancel then fades out and ends the scene task. Every
// picture comes from texture page 5 with CLUT row 0x7C00 (the rank letter
// 0x7C01); each line sits on a dark semi-transparent box.
#include <array>

#include "frontend/boot.h"
#include "frontend/ending.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "world/game_text.h"
#include "world/screen_effects.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr u32 kSeConfirm = 2, kSeLine = 86, kSeItems = 87;
constexpr u16 kLeave = kPadConfirm | kPadCancel;  // confirm or cancel
constexpr u8 kBrightStep = 12, kBrightFull = 120;
constexpr u32 kBoxColour = 0x202020;
constexpr u32 kHoursCap = 99;
// Sixty frames to the second: 60 * 60 = 3600 a minute, 60 * 3600 = 216000 an hour.
constexpr u32 kFramesHour = 216000, kFramesMinute = 3600, kFramesSecond = 60;

EndingWork& W(GuestAddr work) noexcept { return g_ref<EndingWork>(work); }

// Copies the byte into all three colour channels: 120 is 0x78 and gives 0x787878. A byte never
// carries into the next channel.
u32 Grey(u8 b) noexcept { return 0x010101u * b; }

// A textured rectangle of the results' page at slot 10.
void Sprite(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u16 clut, u32 colour) noexcept {
    SpritePacket s{};
    // The colour word is split from its lowest byte upwards into the three channel bytes of the
    // head.
    s.head = PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16),
                      kCodeSprite};
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = clut;
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    // When no packet is left the picture is dropped for this frame and nothing is linked.
    if (p == 0) return;
    g_write(p, &s, sizeof s);
    OtAdd(Ot_Slot(kEndSlotText), p);
}

void Label(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 colour) noexcept {
    Sprite(x, y, w, h, u, v, kEndResultsClut, colour);
}

// The dark box under a line: a blend-1 tile at slot 20.
void Box(i16 x, i16 y, i16 w, i16 h, u32 colour) noexcept {
    // Menu_Tile takes the rectangle by guest address, hence the scratch block of four halfwords.
    // Slot 20 lies behind slot 10, so the box ends up under the text.
    const GuestAddr r = Scratch_Alloc(8);
    g_set_i16(r, x);
    g_set_i16(r + 2, y);
    g_set_i16(r + 4, w);
    g_set_i16(r + 6, h);
    Menu_Tile(r, colour, 1, kEndSlotBox);
    Scratch_Free(8);
}

// Sprites carry no texture page of their own. OtAdd puts a packet ahead of those already in its
// slot, so this one has to be added after the sprites to be executed before them.
void Mode() noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, kEndResultsTpage, 0);
    OtAdd(Ot_Slot(kEndSlotText), p);
}

// The sound a line starts with (0: none).
u32 LineSound(u32 line) noexcept {
    switch (line) {
        case 1:
        case 3:
        case 8:
        case 9: return kSeLine;
        case 5: return kSeItems;
        default: return 0;
    }
}

// The brightness is zero only on a line's first frame, since End_Results raises it straight after
// this call; the sound therefore plays once.
void StartLine(u32 line, u8 bright) noexcept {
    const u32 se = LineSound(line);
    if (bright == 0 && se != 0) Se_Play(0, se);
}

void DrawLine(GuestAddr work, u32 line) noexcept {
    const EndingWork& w = W(work);
    const u32 c = Grey(w.bright[line]);
    switch (line) {
        case 1:
            Label(62, 83, 80, 16, 160, 0, c);
            Box(58, 86, 82, 15, kBoxColour);
            break;
        case 2:
            End_Time(work, c);
            Box(169, 86, 79, 15, kBoxColour);
            break;
        case 3:
            Label(62, 106, 88, 16, 160, 16, c);
            Box(58, 110, 82, 15, kBoxColour);
            break;
        case 4:
            End_Points(work, c);
            Box(169, 110, 77, 15, kBoxColour);
            break;
        case 5:
            Label(62, 139, 80, 16, 0, 32, c);
            Box(58, 143, 77, 15, kBoxColour);
            break;
        case 6:
            End_Files(work, c);
            Box(169, 143, 46, 15, kBoxColour);
            break;
        case 7:
            // Without all eleven items nothing is drawn, yet the line still takes its 11 frames in
            // End_Results. Its colour pulses and ignores the brightness.
            if (w.items != kEndItemCount) break;
            Label(48, 162, 128, 16, 0, 48, Color_Pulse(0x0080C0, 0x004080, 4));
            Box(45, 164, 134, 15, 0);
            break;
        case 8:
            Label(129, 193, 96, 16, 128, 64, c);
            Box(125, 190, 101, 20, kBoxColour);
            break;
        case 9:
            // The letters lie side by side, 48 texels each: rank 2 starts at u = 96, and rank 4 at
            // 192, which still fits the byte.
            Sprite(232, 176, 48, 48, 48u * w.rank, 88, kEndRankClut, c);
            Box(231, 174, 49, 51, kBoxColour);
            break;
        default: break;
    }
}

}  // namespace

// Sub-step 0 waits, 1 to 8 brighten the line of the same number, 9 brightens the rank letter and
// then waits for a button, and 10 waits for the fade. The brightness array is indexed by line
// number, so its entry 0 is not used.
u32 End_Results(u32 work) noexcept {
    EndingWork& w = W(work);
    const u8 sub = w.sub;
    if (sub == 0) {
        // The timer comes from End_MovieDone; 150 frames are two and a half seconds of the bare
        // scene.
        if (--w.timer == 0) w.sub = 1;
        return 0;
    }
    if (sub <= 8) {
        u8& b = w.bright[sub];
        StartLine(sub, b);
        b = static_cast<u8>(b + kBrightStep);
        // Ten steps of 12 reach 120, which is not yet above the limit; the eleventh gives 132, is
        // cut back to 120 and opens the next line.
        if (b > kBrightFull) {
            b = kBrightFull;
            w.sub = static_cast<u8>(sub + 1);
        }
    } else if (sub == 9) {
        u8& b = w.bright[9];
        StartLine(9, b);
        // The letter is not cut back, so it ends at 132, a little brighter than the other lines.
        // Buttons are read only once it is there; an earlier press does nothing.
        if (b <= kBrightFull) {
            b = static_cast<u8>(b + kBrightStep);
        } else if (g_u16(kPad1RawPressed) & kLeave) {
            w.sub = 10;
            Se_Play(0, kSeConfirm);
            Fade_Set(1, 10, 1);
        }
    } else {
        // From here on the lines are no longer drawn. The scene task is killed only after the fade
        // has ended, so the scene does not vanish in plain view, and the bonus screens then have
        // the scene table to themselves.
        if (sub == 10 && !Flag_Check(kFlagFadeRunning)) {
            Task_Kill(2);
            w.step = static_cast<u8>(w.step + 1);
            w.sub = 0;
        }
        return 0;
    }
    // The lines already finished are queued again each frame. The table is not linked here: the
    // scene task started by End_MovieDone links the same one.
    for (u32 line = 1; line <= sub; ++line) DrawLine(work, line);
    Mode();
    return 0;
}

// ---- values ----

void End_Number(i32 x, i32 y, u32 value, u32 colour, u32 font) noexcept {
    // Just the last two digits, with a leading zero: 7 gives 0 and 7, while 125 would give 2 and
    // 5. The fonts differ in spacing, 16, 10 or 8 pixels, and in where their digits lie on the
    // page.
    const std::array<u32, 2> d = {value / 10 % 10, value % 10};
    for (u32 i = 0; i < 2; ++i) {
        switch (font) {
            case 0: Label(x + 16 * static_cast<i32>(i), y, 16, 16, 16 * d[i], 0, colour); break;
            case 1: Label(x + 10 * static_cast<i32>(i), y, 16, 16, 16 * d[i], 16, colour); break;
            case 2: Label(x + 8 * static_cast<i32>(i), y, 8, 8, 8 * d[i] + 128, 48, colour); break;
            default: break;
        }
    }
}

// For 1000000 frames: 4 hours take 864000 and leave 136000; 37 minutes take 133200 and leave 2800,
// which is 46 seconds.
void End_Time(GuestAddr work, u32 colour) noexcept {
    const u32 t = W(work).clock;
    const u32 hours = t > kFramesHour * 100 - 1 ? kHoursCap : t / kFramesHour;
    const u32 rest = t - hours * kFramesHour;
    End_Number(170, 85, hours, colour, 1);
    Label(195, 88, 16, 16, 240, 48, colour);
    End_Number(198, 85, rest / kFramesMinute, colour, 1);
    Label(223, 88, 16, 16, 240, 48, colour);
    End_Number(228, 90, rest % kFramesMinute / kFramesSecond, colour, 2);
}

void End_Points(GuestAddr, u32 colour) noexcept {
    // Each turn divides by a tenth of the previous divisor and keeps the last digit, so leading
    // zeros are drawn: 12345 appears as 0012345. The cap in End_Init keeps larger values from
    // losing their top digits.
    const u32 v = static_cast<u32>(Gs().progress.points_earned);
    u32 div = 1000000;
    for (i32 i = 0; i < 7; ++i, div /= 10) Label(170 + 10 * i, 109, 16, 16, 16 * (v / div % 10), 16, colour);
}

void End_Files(GuestAddr work, u32 colour) noexcept {
    End_Number(170, 142, W(work).items, colour, 1);
    Label(192, 139, 32, 16, 208, 32, colour);
}
