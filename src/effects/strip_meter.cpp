// The scrolling strip and the recharge meter.
#include "effects/strip_meter.h"

#include <algorithm>

#include "effects/stage_effects.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/player_work.h"
#include "state/stage_eff_record.h"

namespace {

// ---- the strip ----
constexpr i32 kStripX = 448, kCopyX = 480, kStripY = 256, kStripW = 32, kStripH = 256;
constexpr u32 kLastOffset = 254;  // the offset after 255 is 0

// Vram_Move takes its source rectangle as a guest address, so x, y, w and h are written as four
// 16-bit words into scratch memory first.
void MoveRect(i32 x, i32 y, i32 w, i32 h, i32 to_x, i32 to_y) noexcept {
    ScratchBlock s(8);
    g_set_i16(s[0], static_cast<i16>(x));
    g_set_i16(s[2], static_cast<i16>(y));
    g_set_i16(s[4], static_cast<i16>(w));
    g_set_i16(s[6], static_cast<i16>(h));
    Vram_Move(s[0], to_x, to_y);
}

// ---- the meter ----
constexpr u8 kAreaRide = 8, kAreaExtra = 9;
constexpr u32 kPlayerWorkCharges = 0x7C;  // PlayerWork byte: charge icons shown
constexpr u32 kSizeSprite = 4;
constexpr i16 kFillFull = 96, kFillTop = 160;
// The second piece is only drawn above 48, so letting it run down to below -32 leaves a stretch of
// frames with the gauge empty before the rise begins.
constexpr i8 kSecondLow = -32;
constexpr i16 kBright = 128;
constexpr i8 kBrightStep = -16;

// The values index kMeterStepTable, so their order must match the ids written at the end of the
// file.
enum : i8 { kStepInit = 0, kStepFill = 1, kStepFade = 2, kStepRise = 3, kStepHold = 4 };

u32 Area() noexcept { return Gs().tables_area; }
bool FastModes() noexcept { return Gs().game_type != 0; }

// The player's PlayerWork, 0 before the player's handler has set it.
GuestAddr Work() noexcept { return g_u32(kPlayerWorkWord); }

struct Sprite {
    i32 x, y, u, v, w, h;
};

// Texture coordinates are cut to 8 bits, so a negative one wraps: with U at 16, the label's U - 96
// is -80 and becomes 176. When no packet can be had, the sprite is left out of the frame.
void PutSprite(GuestAddr entry, const Sprite& s, u8 cr, u8 cg, u8 cb, u16 clut) noexcept {
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    SpritePacket& q = g_ref<SpritePacket>(p);
    Prim_InitSprite(p);
    q.head.r = cr;
    q.head.g = cg;
    q.head.b = cb;
    q.pos.x = static_cast<f32>(s.x);
    q.pos.y = static_cast<f32>(s.y);
    q.u = static_cast<u8>(s.u);
    q.v = static_cast<u8>(s.v);
    q.clut = clut;
    q.w = static_cast<i16>(s.w);
    q.h = static_cast<i16>(s.h);
    Draw_LinkSized(entry, p, kSizeSprite);
}

// The label's brightness takes its step, clamped to 0..128 with the step turned.
void StepBrightness(StageEffRecord& r) noexcept {
    // From 128 with a step of -16 it reaches 0 after eight calls. The ninth gives -16, which is
    // clamped to 0 and turns the step to +16, so each end is held for one extra call.
    i32 b = r.meter.brightness + r.meter.bright_step;
    if (b < 0 || b > kBright) {
        b = std::clamp<i32>(b, 0, kBright);
        r.meter.bright_step = static_cast<i8>(-r.meter.bright_step);
    }
    r.meter.brightness = static_cast<i16>(b);
}

}  // namespace

// ---- VScroll --------------------------------------------------------------------

u32 VScroll(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kVScrollStepTable, kVScrollSteps, static_cast<u32>(step), record, nullptr);
}

// The copy has to be taken before the first step, because VScroll_Step writes over the strip and
// reads only from the copy. The offset word is not reset, so the scroll goes on from wherever it
// stood.
u32 VScroll_Init(u32 record) noexcept {
    MoveRect(kStripX, kStripY, kStripW, kStripH, kCopyX, kStripY);
    StageEffAt(record).step = 1;
    return VScroll_Step(record);
}

u32 VScroll_Step(u32) noexcept {
    const u32 a = g_u16(kScrollOffset);
    const i32 ai = static_cast<i32>(a);
    // Two moves rebuild the strip, rotated down by the offset. At offset 3, rows 0..252 of the
    // copy land on rows 3..255, and rows 253..255 (from y 509) land on rows 0..2.
    MoveRect(kCopyX, kStripY, kStripW, kStripH - ai, kStripX, kStripY + ai);
    MoveRect(kCopyX, 2 * kStripH - ai, kStripW, ai, kStripX, kStripY);
    g_set_u16(kScrollOffset, static_cast<u16>(a > kLastOffset ? 0 : a + 1));
    return 0;
}

// ---- Meter ----------------------------------------------------------------------

u32 Meter(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kMeterStepTable, kMeterSteps, static_cast<u32>(step), record, nullptr);
}

u32 Meter_Init(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    // The gauge starts at rest with both pieces full, not in the fill step.
    r.step = kStepHold;
    r.draw = rid::Meter_Draw;
    const i32 x = r.meter.tex_x, y = r.meter.tex_y;
    // The texture position is split into a page and an offset within it: x 400, y 300 gives 6 + 16
    // = 22, with 0x20 set 0x36, and leaves 16 and 44. The split overwrites its own input, so it
    // must run once per record.
    r.meter.page = static_cast<u16>((x / 64 + (y / 256) * 16) | 0x20);
    r.meter.tex_x = static_cast<i16>(x % 64);
    r.meter.tex_y = static_cast<i16>(y - 256);
    r.meter.fill = kFillFull;
    r.meter.second = kFillFull;
    r.meter.brightness = kBright;
    r.meter.bright_step = kBrightStep;
    return 0;
}

// Counts on from the resting 96 until the value passes 160. At rate 10 that takes seven frames
// (166), at 11 six (162) and at 20 four (176). Meter_Draw shows it as the first piece leaving to
// the left.
u32 Meter_Fill(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const i32 rate = Area() == kAreaExtra ? (FastModes() ? 20 : 11) : 10;
    r.meter.fill = static_cast<i16>(r.meter.fill + rate);
    if (r.meter.fill > kFillTop) {
        r.meter.brightness = kBright;
        r.meter.bright_step = kBrightStep;
        r.step = kStepFade;
    }
    return 0;
}

// Runs the second piece down from 96. At rate 5 it takes 26 frames to reach -34, at 6 it takes 22
// and at 10 it takes 13. The lowest results stay well inside the signed byte they are cast to.
u32 Meter_Fade(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const i32 rate = Area() == kAreaExtra ? (FastModes() ? 10 : 6) : 5;
    r.meter.second = static_cast<i8>(r.meter.second - rate);
    if (r.meter.second < kSecondLow) {
        r.meter.fill = 0;
        r.meter.second = 0;
        r.step = kStepRise;
    }
    return 0;
}

// Both pieces climb together from 0 to 96, in 32 frames at rate 3 or 24 at rate 4.
u32 Meter_Rise(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const i32 rate = Area() == kAreaExtra && FastModes() ? 4 : 3;
    r.meter.fill = static_cast<i16>(r.meter.fill + rate);
    if (r.meter.fill >= kFillFull) {
        r.meter.fill = kFillFull;
        r.step = kStepHold;
        r.meter.fired = 0;
        // Meter_Hold starts the next fill when it finds this gate at 0, so it must be set again as
        // the hold begins.
        if (Area() == kAreaExtra && Work() != 0) g_ref<PlayerWork>(Work()).fire_gate = 1;
    }
    r.meter.second = static_cast<i8>(r.meter.fill);
    return 0;
}

u32 Meter_Hold(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    if (Area() == kAreaExtra && Work() != 0 && g_ref<PlayerWork>(Work()).fire_gate == 0) r.step = kStepFill;
    return 0;
}

u32 Meter_Draw(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    // In area 8 the gauge shows only while the busy flag is clear and the weapon word lies in
    // 0x900..0x9FF.
    if (Area() == kAreaRide) {
        const u32 weapon = Gs().progress.weapon_word;
        if (Flag_Check(kFlagBusy) != 0 || weapon < 0x900 || weapon > 0x9FF) return 0;
    }
    const GuestAddr entry = Draw_ScreenEntry(3);
    if (entry == 0) return 0;
    const i32 X = r.meter.screen_x, Y = r.meter.screen_y, U = r.meter.tex_x, V = r.meter.tex_y;
    const i32 L = r.meter.fill, K = r.meter.second;
    const u16 clut = r.meter.clut;
    const bool filling = r.step == kStepFill || r.step == kStepFade;
    auto grey = [&](const Sprite& s) { PutSprite(entry, s, 128, 128, 128, clut); };
    grey({X, Y, U + 16, V, 96, 24});
    if (filling) {
        // The first piece keeps moving left but is cut at X: the width shrinks while the texture
        // start advances by the same amount. At 106 it is 38 wide, and from 144 on nothing is
        // left.
        if (144 - L > 0) grey({X, Y + 8, U + 16 + L, V, 144 - L, 8});
    } else if (L != 0) {
        // The piece grows out of the right edge at X + 96 until it is 48 wide, then slides left.
        // At 30 it covers X + 66..X + 96, at 96 it covers X..X + 48.
        grey({X - L + 96, Y + 8, U + 112, V, std::min(L, 48), 8});
    }
    // The second piece keeps its right end at X + 96. At 60 it is 12 wide, and at 48 or less its
    // width is 0.
    grey({X - K + 144, Y + 8, U + 112, V + 8, K > 48 ? K - 48 : 0, 8});
    if (r.step == kStepFill || r.step == kStepHold) {
        PutSprite(entry, {X, Y - 8, U - 96, V, 32, 8}, 128, 0, 0, clut);
    } else {
        // The pulse advances in the draw routine, so it also stands still while the clock is
        // stopped.
        if (Flag_Check(kFlagClockStopped) == 0) StepBrightness(r);
        const u8 b = static_cast<u8>(r.meter.brightness);
        PutSprite(entry, {X, Y - 8, U - 96, V + 8, 56, 8}, b, b, b, clut);
    }
    if (r.param == 1 && Work() != 0) {
        // Icons are laid from right to left, the first at X + 80 and the second at X + 64.
        const u32 icons = g_u8(Work() + kPlayerWorkCharges);
        for (u32 n = 1; n <= icons; ++n)
            PutSprite(entry, {X + 96 - 16 * static_cast<i32>(n), Y + 24, U - 16, V + 16, 16, 16}, 128, 128, 0,
                      static_cast<u16>(clut + 1));
    }
    // The sprites carry no texture page of their own; this packet supplies the one worked out in
    // Meter_Init.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return 0;
    Prim_InitMode(m, 1, 0, r.meter.page, 0);
    OtAdd(entry, m);
    return 0;
}

VSN_ROUTINE_TABLE(effects_strip_meter, VSN_ROUTINE(VScroll), VSN_ROUTINE(VScroll_Init), VSN_ROUTINE(VScroll_Step),
                  VSN_ROUTINE(Meter), VSN_ROUTINE(Meter_Init), VSN_ROUTINE(Meter_Fill), VSN_ROUTINE(Meter_Fade),
                  VSN_ROUTINE(Meter_Rise), VSN_ROUTINE(Meter_Hold), VSN_ROUTINE(Meter_Draw));

VSN_IMAGE_TABLES(effects_strip_meter) {
    b.ids(kVScrollStepTable, {rid::VScroll_Init, rid::VScroll_Step, rid::Eff_Off});
    b.ids(kMeterStepTable, {rid::Meter_Init, rid::Meter_Fill, rid::Meter_Fade, rid::Meter_Rise, rid::Meter_Hold});
}
