// The heads-up display: gauges, timer, weapon panel, popups and their primitives.
#include "ui/hud.h"

#include <cstddef>
#include <cstdio>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/text_draw.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/inventory_slot.h"
#include "state/item_info.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"
#include "world/game_over.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr i32 kScreenW = 320, kScreenH = 240;
// Pixel length of a full bar. The collapse line in Gauge_Draw starts from 56, half of this, so the
// two numbers have to change together.
constexpr i32 kBarLength = 112;
constexpr u32 kGreyFrame = 0x808080;

// The cast keeps the low 8 bits, so the semi flag in bit 31 of a colour word does not reach a
// channel. Callers can therefore pass colour_semi straight on as the colour.
u8 R(u32 c) noexcept { return static_cast<u8>(c); }
u8 G(u32 c) noexcept { return static_cast<u8>(c >> 8); }
u8 B(u32 c) noexcept { return static_cast<u8>(c >> 16); }
u8 Code(u8 code, bool semi) noexcept { return semi ? static_cast<u8>(code | kCodeSemi) : code; }
PrimHead Head(u32 colour, u8 code) noexcept { return PrimHead{0, R(colour), G(colour), B(colour), code}; }
// Multiplying by 0x010101 copies the level into the three channels: 0x80 gives 0x808080. The mask
// comes first, so a level above 255 wraps instead of carrying into the next channel.
u32 Grey(u32 level) noexcept { return (level & 0xFF) * 0x010101u; }
u32 Rgb(u32 r, u32 g, u32 b) noexcept { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The common exit of the packet builders: the packet is filled in host memory, copied to guest
// memory and linked. The list is checked before the allocation, so no packet is taken when there
// is no screen buffer. A failed allocation drops the primitive silently, and callers get no sign
// of it.
template <typename T>
void Emit(const T& packet) noexcept {
    const GuestAddr list = Hud_List();
    if (list == 0) return;
    const GuestAddr p = Packet_Alloc<T>();
    if (p == 0) return;
    g_write(p, &packet, sizeof packet);
    OtAdd(list, p);
}

void Tile(i32 x, i32 y, i32 w, i32 h, u32 colour, bool semi) noexcept {
    TilePacket t{};
    t.head = Head(colour, Code(kCodeTile, semi));
    t.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    t.w = static_cast<i16>(w);
    t.h = static_cast<i16>(h);
    Emit(t);
}

// A sprite packet carries a CLUT but no texture page, so the page comes from a mode packet.
// Callers link Hud_Mode after their sprites, which puts the mode ahead of them in drawing order.
void Sprite(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, bool semi) noexcept {
    SpritePacket s{};
    s.head = Head(colour, Code(kCodeSprite, semi));
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = static_cast<u16>(clut);
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    Emit(s);
}

// A textured quad over x0..x1, y0..y1 with texels u0..u1, v0..v1.
void Quad(i32 x0, i32 y0, i32 x1, i32 y1, u32 u0, u32 v0, u32 u1, u32 v1, u32 clut, u32 tpage, u32 colour,
          bool semi) noexcept {
    // The corners go top left, top right, bottom left, bottom right, the strip order a four-point
    // polygon needs. Going round the outline instead would cross the two triangles.
    PolyFT4 q{};
    q.head = Head(colour, Code(kCodePolyFT4, semi));
    const f32 fx0 = static_cast<f32>(x0), fx1 = static_cast<f32>(x1);
    const f32 fy0 = static_cast<f32>(y0), fy1 = static_cast<f32>(y1);
    const u8 bu0 = static_cast<u8>(u0), bu1 = static_cast<u8>(u1), bv0 = static_cast<u8>(v0), bv1 = static_cast<u8>(v1);
    q.xyz0 = PacketXyz{fx0, fy0, kDepth};
    q.uv0 = PacketUv{bu0, bv0};
    q.clut = static_cast<u16>(clut);
    q.xyz1 = PacketXyz{fx1, fy0, kDepth};
    q.uv1 = PacketUv{bu1, bv0};
    q.tpage = static_cast<u16>(tpage);
    q.xyz2 = PacketXyz{fx0, fy1, kDepth};
    q.uv2 = PacketUv{bu0, bv1};
    q.xyz3 = PacketXyz{fx1, fy1, kDepth};
    q.uv3 = PacketUv{bu1, bv1};
    Emit(q);
}

// Draws at one texel per pixel. As a textured polygon it names its own page, so unlike Sprite it
// does not depend on a mode packet.
void Glyph(i32 x, i32 y, u32 u, u32 v, u32 clut, u32 colour, bool semi) noexcept {
    Quad(x, y, x + 8, y + 11, u, v, u + 8, v + 11, clut, kHudTpage, colour, semi);
}

// Digit cells of the number drawers.
enum class Cell { Big, Small, Glyph };
// Skipped leading zeros still take up their place, so a number stays aligned to the right. With 4
// digits and zeros not kept, 50 leaves places 0 and 1 blank and draws 5 and 0 at places 2 and 3.
// The last place is exempt from skipping, so a value of 0 shows one 0.
void Digits(Cell cell, i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept {
    const bool semi = (colour_semi & kHudSemi) != 0;
    bool leading = keep_zeros == 0;
    for (i32 place = 0; place < digits; ++place) {
        const u32 d = Menu_DigitOf(value, place, digits);
        if (leading && d == 0 && place != digits - 1) continue;
        leading = false;
        switch (cell) {
            // The 16-pixel cells are set 15 apart, so neighbours overlap by one pixel. Digit 9
            // starts at texel 240 and ends exactly at the page edge, which leaves no room for a
            // further cell in this row.
            case Cell::Big: Sprite(x + 15 * place, y, 16, 11, 96 + 16 * d, 176, kHudClut, colour_semi, semi); break;
            case Cell::Small: Sprite(x + 7 * place, y, 8, 12, 8 * d, 24, kHudClut, colour_semi, semi); break;
            case Cell::Glyph: Glyph(x + 7 * place, y, 8 * d, 0, kHudClut, colour_semi, semi); break;
        }
    }
}

ObjectRecord& Player() noexcept { return g_ref<ObjectRecord>(Gs().objects); }
i16 Bleeding() noexcept { return static_cast<i16>(g_ref<ObjectRecord>(Gs().objects).bleeding); }

// value x 112 / maximum within 0..112; 0 for a maximum of 0 or less.
i32 BarLength(i32 value, i32 maximum) noexcept {
    if (maximum <= 0) return 0;
    // Multiplying before dividing keeps the fraction: 50 of 200 gives 5600 / 200 = 28 pixels,
    // where dividing first would give 0. The clamp then keeps the bar inside its frame.
    const i32 len = value * kBarLength / maximum;
    return len < 0 ? 0 : (len > kBarLength ? kBarLength : len);
}

u32 BarColour(bool danger, i32 value, i32 maximum) noexcept { return Hud_BarColour(danger, value, maximum); }

// Halves each channel separately so that no bit moves into its neighbour: 0x008080 becomes
// 0x004040. It colours the trail behind a falling bar.
u32 Half(u32 c) noexcept { return Rgb(R(c) >> 1, G(c) >> 1, B(c) >> 1); }

// The two halves of the frame come from different texture pages, 12 and 13. They need separate
// Hud_Picture calls because each call links the mode packet for its own sprites.
void FramePictures(i32 x, i32 y, u32 colour) noexcept {
    Hud_Picture(kGaugeFrameRight, x + 64, y + 8, kHudTpage, kHudClut, colour);
    Hud_Picture(kGaugeFrameLeft, x, y, 13, kHudClut, colour);
}

// Both the hit rules of the gauge and the boss bar: the room score words go.
void MarkHit() noexcept {
    Gs().hud_boss_shown = 1;
    Gs().room_kills = 0;
    Gs().last_kill_kind = 0;
}

// The whole state word has to match, not one byte of it. The second state counts as aiming only
// while bit 0x8 of the held pad word is set.
bool Aiming(u16 state_word) noexcept {
    constexpr u16 kAimMain = 0x0501, kAimSub = 0x0A01;
    return state_word == kAimMain || (state_word == kAimSub && (g_u16(kPad1HeldOn) & 0x8) != 0);
}

// Mark 0 leaves Hud_Popup with nothing to draw. The points and the chain length keep their values
// here; Gauge_Reset is what zeroes them.
void PopupEnd() noexcept {
    Gs().hud_points_mark = 0;
    Gs().popup_timer = 0;
    Gs().chain_running = 0;
}

}  // namespace

VSN_ROUTINE_TABLE(ui_hud, VSN_ROUTINE(Hud_Weapon), VSN_ROUTINE(Timer_Draw), VSN_ROUTINE(Gauge_Reset),
                  VSN_ROUTINE(Gauge_Show), VSN_ROUTINE(Gauge_Clear), VSN_ROUTINE(Timer_Set));

// Reads the current buffer anew on each call, so the HUD follows a change of buffer. The zero test
// has to come before the offset is added, or a missing buffer would yield 0x7C and pass the
// callers' test for 0.
GuestAddr Hud_List() noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    return screen == 0 ? 0 : screen + kHudListOffset;
}

// ---- primitives ----------------------------------------------------------------------

void Hud_Tile(GuestAddr rect, u32 colour, u32 semi) noexcept {
    const GfxRect r = g_ref<GfxRect>(rect);
    Tile(r.x, r.y, r.w, r.h, colour, semi != 0);
}

void Hud_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept {
    const GfxRect r = g_ref<GfxRect>(rect);
    Sprite(r.x, r.y, r.w, r.h, u, v, clut, colour, semi != 0);
}

void Hud_Line(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 semi) noexcept {
    LineF2 l{};
    l.head = Head(colour, Code(kCodeLineF2, semi != 0));
    l.xyz0 = PacketXyz{static_cast<f32>(x0), static_cast<f32>(y0), kDepth};
    l.xyz1 = PacketXyz{static_cast<f32>(x1), static_cast<f32>(y1), kDepth};
    Emit(l);
}

void Hud_Glyph(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept {
    const GfxRect r = g_ref<GfxRect>(rect);
    Glyph(r.x, r.y, u, v, clut, colour, semi != 0);
}

// A frame width of 0 stands for 256. The mode packet is linked after the sprites so that it takes
// effect before them, and it is linked even when the picture has no frames.
void Hud_Picture(GuestAddr picture, i32 x, i32 y, u32 tpage, u32 clut, u32 colour_semi) noexcept {
    const bool semi = (colour_semi & kHudSemi) != 0;
    const u32 count = Menu_FrameCount(picture);
    for (u32 i = 0; i < count; ++i) {
        const SpriteFrame f = g_ref<SpriteFrame>(picture + sizeof(SpriteFrame) * i);
        Sprite(x + f.dx, y + f.dy, f.w == 0 ? 256 : f.w, f.h, f.u, f.v, clut, colour_semi, semi);
    }
    Hud_Mode(tpage);
}

// Clips what is drawn after it, which in this list means the primitives linked before it. A
// clipped piece therefore needs two calls: the full screen first, then its primitives, then the
// clip area.
void Hud_DrawArea(i32 x, i32 y, i32 w, i32 h) noexcept {
    const GuestAddr list = Hud_List();
    if (list != 0) Menu_DrawAreaInto(list, x, y, w, h);
}

// The setting lasts until the next mode packet in drawing order. A routine that mixes pages
// therefore links one mode after each group of sprites. The window word is 0, so no texture window
// applies.
void Hud_Mode(u32 tpage) noexcept {
    const GuestAddr list = Hud_List();
    if (list == 0) return;
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    g_set_u32(p + 4, kHudModeWord | (tpage & 0xFFFF));
    g_set_u32(p + offsetof(DrawModePacket, window), 0);
    OtAdd(list, p);
}

// The bar colour: red while in danger, green above half, else yellow.
u32 Hud_BarColour(bool danger, i32 value, i32 maximum) noexcept {
    // Danger is tested first and so overrides the other colours. The last argument sets the pace:
    // a full swing takes 16 frames in red, 64 in green and 32 in yellow.
    if (danger) return Color_Pulse(128, 64, 3);
    // Exactly half counts as yellow: with a maximum of 200, 101 is green and 100 is not.
    if (value > maximum / 2) return Color_Pulse(0x8000, 0x4000, 5);
    return Color_Pulse(0x8080, 0x4040, 4);
}

// Builds a triangle wave from the frame counter and blends the two colours with it. For colours
// 128 and 64 with n = 3, frame 0 gives 64, frame 4 gives 96, frame 8 gives 128 and frame 12 gives
// 96 again. Since the counter is shared, pulses with the same n stay in step wherever they are
// drawn.
u32 Color_Pulse(u32 c0, u32 c1, u32 n) noexcept {
    const u32 bits = n & 31;
    const u32 t = Gs().frame_counter;
    const u32 period = 1u << bits;
    const u32 p = t & (period - 1);
    // The bit just above the period tells the rising half from the falling one. With n = 3, frame
    // 5 gives 5 and frame 11 gives 8 - 3 = 5.
    u32 w = (t >> bits) & 1 ? period - p : p;
    // Scales the weight so that a full period becomes 4096, which is 1.0 for LoadAverageCol: with
    // n = 3, 8 << 9 = 4096. The two weights passed below add up to 4096, so the blend stays
    // between the two colours.
    w = bits <= 12 ? w << (12 - bits) : w >> (bits - 12);
    const GuestAddr s = Scratch_Alloc(12);
    g_set_u32(s, c0);
    g_set_u32(s + 4, c1);
    g_set_u32(s + 8, 0);
    LoadAverageCol(s, s + 4, static_cast<i32>(w), static_cast<i32>(4096 - w), s + 8);
    // The result must be read before the scratch block is given back. The mask clears the top
    // byte, so a pulse colour carries no semi flag unless the caller adds one.
    const u32 out = g_u32(s + 8) & 0xFFFFFF;
    Scratch_Free(12);
    return out;
}

// ---- numbers -----------------------------------------------------------------------------

void Hud_Number(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept {
    Digits(Cell::Big, x, y, digits, keep_zeros, colour_semi, value);
    // The label has a fixed place that suits seven digits (7 x 15 = 105 pixels). It does not move
    // when fewer digits are asked for.
    Sprite(x + 104, y, 24, 11, 72, 176, kHudClut, colour_semi, (colour_semi & kHudSemi) != 0);
    Hud_Mode(kHudTpage);
}

void Hud_SmallNum(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept {
    Digits(Cell::Small, x, y, digits, keep_zeros, colour_semi, value);
    Hud_Mode(kHudTpage);
}

void Hud_GlyphNum(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept {
    Digits(Cell::Glyph, x, y, digits, keep_zeros, colour_semi, value);
    Hud_Mode(kHudTpage);
}

// Millions to units at x 80, 95, ..., 170 and the label at 184.
void Hud_PointsNum(i32 y, u32 colour_semi, u32 points) noexcept { Hud_Number(80, y, 7, 0, colour_semi, points); }

// The tile is linked after the label sprite and so lies behind it. Swapping the two calls would
// cover the label with the tile.
void Hud_ChainLabel(i32 y, u32 label_colour, u32 box_colour) noexcept {
    Sprite(124, y, 64, 8, 152, 168, kHudClut, label_colour, false);
    Tile(132, y, 48, 8, box_colour, false);
    Hud_Mode(kHudTpage);
}

// Shows the last two digits and keeps the leading zero: 7 appears as 07 and 123 as 23.
void Hud_ChainCount(i32 y, u32 colour, u32 n) noexcept {
    Glyph(148, y, 8 * ((n / 10) % 10), 0, kHudClut, colour, false);
    Glyph(155, y, 8 * (n % 10), 0, kHudClut, colour, false);
    Hud_Mode(kHudTpage);
}

// ---- health gauge ----------------------------------------------------------------------------

void Gauge_Draw(i32 x, i32 y) noexcept {
    // Returning here also stops the animation: the timers stand still and the reopening tests
    // below are skipped until the gauge may be shown again.
    if (Flag_Check(kFlagLetterbox) || Flag_Check(kFlagBusy) || !Flag_Check(kFlagGaugeShown)) return;
    GameState& gs = Gs();
    // State 1 shows the full gauge, 2 closes it towards its middle, 3 sets up the line and 4
    // shrinks that line to nothing. State 0 draws nothing and waits for one of the tests below to
    // reopen the gauge.
    switch (gs.gauge_state) {
        case 1:
            // The count runs down to -1, so a timer of 60 gives 61 draws. The last of them also
            // arms state 2 but still shows the full gauge.
            if (--gs.gauge_timer < 0) {
                gs.gauge_state = 2;
                gs.gauge_timer = 8;
            }
            Gauge_Bar(x, y);
            break;
        case 2: {
            if (--gs.gauge_timer < 0) {
                gs.gauge_state = 3;
                gs.gauge_timer = 0;
            }
            const i32 t = gs.gauge_timer;
            // The list is drawn backwards, so this order is needed: the narrow area linked last
            // clips the bar, and the full-screen area linked before the bar then lifts the clip.
            // Without the full-screen area, HUD parts linked earlier would be clipped as well.
            Hud_Mode(kHudTpage);
            Hud_DrawArea(0, 0, kScreenW, kScreenH);
            Gauge_Bar(x, y);
            // The window is 2t high around y + 8, the middle of the 16-pixel bar. With t = 7 it
            // covers y + 1 to y + 15, and it shrinks by a pixel at both ends on each call.
            Hud_DrawArea(x, y - t + 8, kBarLength, 2 * t);
            break;
        }
        case 3:
            gs.gauge_state = 4;
            gs.gauge_timer = 56;
            [[fallthrough]];
        case 4: {
            // The fallthrough makes the first line use 56 - 5 = 51, not 56. The timer goes 51, 46
            // and so on down to 1, then drops below 0 and ends the animation.
            gs.gauge_timer = static_cast<i16>(gs.gauge_timer - 5);
            if (gs.gauge_timer < 0) {
                gs.gauge_state = 0;
                gs.gauge_timer = 0;
            }
            const i32 t = gs.gauge_timer;
            // The line is centred on x + 56. At t = 51 it runs from x + 5 to x + 107.
            Tile(x - t + 56, y + 8, 2 * t, 1, Rgb(128, 240, 128), false);
            break;
        }
        default: break;
    }
    // The gauge opens again while the player is in danger or bleeding, on the
    // hardest difficulty, and when a hit took health.
    const ObjectRecord& pl = Player();
    // Tested after the state machine on each shown frame, so while one of these conditions holds
    // the timer is refilled and the gauge stays open.
    if (pl.health < pl.max_health / 4 || Bleeding() != 0 || gs.progress.difficulty == 2) {
        gs.gauge_state = 1;
        gs.gauge_timer = 120;
    }
    // shown_health trails the real health and moves only in Gauge_Bar or when another routine sets
    // it. A difference together with a hit mark therefore means a loss that the gauge has not
    // finished showing.
    if (pl.hit_marks != 0 && gs.shown_health != pl.health) {
        gs.gauge_state = 1;
        gs.gauge_timer = 120;
        MarkHit();
    }
}

void Gauge_Bar(i32 x, i32 y) noexcept {
    GameState& gs = Gs();
    const ObjectRecord& pl = Player();
    const i32 health = pl.health, maximum = pl.max_health;
    const bool danger = health <= maximum / 4;
    const bool bleeding = Bleeding() != 0;
    // Bit 0x10 of the frame counter blinks the warning frame, 16 frames on and 16 off. Being
    // linked first, it is drawn on top of the rest of the gauge.
    if (danger && (gs.frame_counter & 0x10)) Hud_Picture(kGaugeDangerFrame, x - 2, y - 2, kHudTpage, kHudClut, 128);
    FramePictures(x, y, bleeding ? Color_Pulse(128, 48, 3) : kGreyFrame);
    const u32 colour = BarColour(danger || bleeding, health, maximum);
    Sprite(x, y, BarLength(health, maximum), 16, 112, 80, kHudClut, colour, false);
    // The trail falls by 6 a call until it meets the health. From 130 with health at 100 it is
    // drawn at 124, 118, 112 and 106, then snaps to 100. After healing the shown value is the
    // lower one, so it jumps up at once. The trail is linked after the bar and lies behind it, so
    // just the lost part shows.
    gs.shown_health = static_cast<i16>(gs.shown_health - 6);
    if (health < gs.shown_health)
        Sprite(x, y, BarLength(gs.shown_health, maximum), 16, 112, 80, kHudClut, Half(colour), false);
    else gs.shown_health = static_cast<i16>(health);
    Hud_Mode(kHudTpage);
}

// ---- boss bar ------------------------------------------------------------------------------------

void Boss_Gauge(i32 x, i32 y) noexcept {
    if (Flag_Check(kFlagLetterbox) || !Flag_Check(kFlagGaugeShown)) return;
    // The bar must be drawn before the test, because Boss_Bar moves shown_boss_value. If the
    // values still differ afterwards, the trail is still running, and the hit is marked again on
    // each such frame.
    Boss_Bar(x, y);
    if (Gs().shown_boss_value != Gs().boss_gauge) MarkHit();
}

void Boss_Bar(i32 x, i32 y) noexcept {
    GameState& gs = Gs();
    // This sprite uses page 0x1A, so its own mode packet follows at once. The page 12 mode at the
    // end of the function belongs to the bar and its trail.
    Sprite(x, y, 64, 8, 0, 248, 0x7E8F, kGreyFrame, false);
    Hud_Mode(0x1A);
    FramePictures(x, y, kGreyFrame);
    const i32 value = gs.boss_gauge, maximum = gs.boss_gauge_max;
    const u32 colour = BarColour(value <= maximum / 4, value, maximum);
    Sprite(x, y, BarLength(value, maximum), 16, 112, 80, kHudClut, colour, false);
    gs.shown_boss_value = static_cast<i16>(gs.shown_boss_value - 6);
    if (value < gs.shown_boss_value) {
        // Not clamped: a trail longer than the bar is left out.
        const i32 trail = maximum > 0 ? gs.shown_boss_value * kBarLength / maximum : 0;
        if (trail <= kBarLength) Sprite(x, y, trail < 0 ? 0 : trail, 16, 112, 80, kHudClut, Half(colour), false);
    } else {
        gs.shown_boss_value = static_cast<i16>(value);
    }
    Hud_Mode(kHudTpage);
}

// ---- timer -----------------------------------------------------------------------------------------

u32 Timer_Draw(u32) noexcept {
    GameState& gs = Gs();
    ProgressBlock& p = gs.progress;
    // Counts one per call, so the routine has to run once a frame for the clock to keep time. The
    // hold flag stops the count but not the drawing.
    if (!Flag_Check(kFlagTimerHeld)) p.timer_left -= 1;
    const i32 t = p.timer_left;
    u32 colour = Rgb(0, 128, 16);
    // The limits scale with the starting time: a timer set to 9000 turns yellow below 4500 and red
    // below 900. The tenth has to be tested first, since such a value is below half as well.
    if (t < p.timer_initial / 10) colour = Rgb(128, 16, 16);
    else if (t < p.timer_initial / 2) colour = Rgb(128, 128, 16);
    char text[40];
    // At 30 frames a second, 1800 frames make a minute. The last field is the leftover frames
    // times 3, so it runs from 0 to 87: 2000 frames read 01:06:60.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t / 1800, (t % 1800) / 30, (t % 30) * 3);
    const GuestAddr list = Hud_List();
    for (u32 k = 0; k < 8 && text[k] != 0 && list != 0; ++k) {
        const GuestAddr q = Text_GlyphPacket(static_cast<u8>(text[k]), colour, 100.0 + 14.0 * k, 50.0f);
        if (q != 0) OtAdd(list, q);
    }
    if (p.timer_left <= 0) {
        Flag_Set(kFlagTimerShown, 0);
        Flag_Set(kFlagTimeUp, 1);
    }
    return 0;
}

// Both fields are set because timer_initial is the base for the colour limits in Timer_Draw.
// Passing 0 hides the timer without raising the time-up flag, which is cleared in either case.
u32 Timer_Set(u32 frames) noexcept {
    ProgressBlock& p = Gs().progress;
    p.timer_initial = static_cast<i32>(frames);
    p.timer_left = static_cast<i32>(frames);
    Flag_Set(kFlagTimerShown, frames != 0 ? 1 : 0);
    Flag_Set(kFlagTimeUp, 0);
    return 0;
}

// ---- weapon panel, popup and banner -----------------------------------------------------------------

u32 Hud_Weapon(u32) noexcept {
    GameState& gs = Gs();
    const u32 c = gs.progress.character;
    // Other characters skip the panels but still get the popup and the banner below.
    if (c == 0 || c == 1 || c == 2 || c == 5 || c == 6) {
        const u16 sw = static_cast<u16>(Player().state_word);
        if (gs.weapon_panel_frames != 0) {
            Hud_WeaponPanel(gs.progress.weapon_word & 0xFF, Rgb(32, 128, 16), 0);
            --gs.weapon_panel_frames;
        }
        if (gs.sub_panel_frames != 0) {
            // The low byte of weapon_word is the main item and the high byte counts from item 16:
            // 0x0203 means main item 3 and sub item 18.
            Hud_WeaponPanel(16 + (gs.progress.weapon_word >> 8), Rgb(16, 32, 128), 1);
            --gs.sub_panel_frames;
            // Aiming replaces the sub panel with the main one from the next call on. Leaving state
            // 1 by another way drops both panels.
            if (Aiming(sw)) {
                gs.sub_panel_frames = 0;
                gs.weapon_panel_frames = 1;
            } else if (Player().state != 1) {
                gs.sub_panel_frames = 0;
                gs.weapon_panel_frames = 0;
            }
        }
        // One frame is granted again on each aiming call and used up by the next one. The main
        // panel thus stays up while aiming lasts and goes one call after it ends.
        if (gs.sub_panel_frames == 0 && Aiming(sw)) {
            gs.weapon_panel_frames = 1;
            gs.sub_panel_frames = 0;
        }
    }
    Hud_Popup();
    Hud_Banner();
    return 0;
}

// Lines, count, icon, then the tile behind them all.
void Hud_WeaponPanel(u32 item, u32 frame_colour, u32 sub) noexcept {
    const ItemInfo& info = g_ref<ItemInfo>(ItemInfo_Addr(item));
    Hud_Line(12, 192, 76, 192, frame_colour, 0);
    Hud_Line(12, 192, 12, 216, frame_colour, 0);
    Hud_Line(76, 192, 76, 216, frame_colour, 0);
    Hud_Line(12, 216, 76, 216, frame_colour, 0);
    if (Gs().progress.bonus_bits & 1) {
        Hud_Picture(kUnlimitedMark, 48, 204, kHudTpage, kHudClut, 0x707070);
    } else if (!(info.flags & kItemNoCount)) {
        const GuestAddr weapons = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
        const u32 slot = Item_Find(weapons, kWeaponSlots, item & 0xFF);
        // An item that is not in the weapon slots gives an index past the end, and the panel then
        // shows no count.
        if (slot < kWeaponSlots) {
            const i16 count = g_ref<InventorySlot>(weapons + sizeof(InventorySlot) * slot).count;
            Hud_SmallNum(40, 200, 4, 0, 0x707070, static_cast<u32>(static_cast<i32>(count)));
        }
    }
    if (sub != 0 && (item & 0xFF) == 25) {
        Quad(20, 192, 68, 216, 64, 64, 127, 95, 0x7F00, 155, Rgb(0, 32, 192), false);
    } else {
        // The two icon sizes share one scale: 64 texels fill 48 pixels and 128 fill 96, both three
        // quarters, as do the 32 rows in 24. Sub-weapons use the narrow form whatever their flag
        // says.
        const bool wide = sub == 0 && (info.flags & kItemWideIcon);
        const u32 texels = wide ? 128 : 64;
        Quad(wide ? -4 : 20, 192, wide ? 92 : 68, 216, info.icon_u, info.icon_v, info.icon_u + texels, info.icon_v + 32,
             0x7C80, 141, sub != 0 ? Rgb(0, 32, 192) : Rgb(32, 128, 32), false);
    }
    Tile(12, 192, 64, 24, 0, true);
    Hud_Mode(kHudTpage);
}

void Hud_Popup() noexcept {
    GameState& gs = Gs();
    // A moving boss trail or a player outside state 1 ends the popup outright. It does not resume;
    // the mark has to be set to 1 again.
    if (Player().state != 1 || (Flag_Check(kFlagBossGaugeShown) && gs.shown_boss_value != gs.boss_gauge)) {
        PopupEnd();
        return;
    }
    const u32 points = static_cast<u32>(gs.chain_points);
    const u32 chain = static_cast<u32>(static_cast<i32>(gs.chain_length));
    const bool easy = gs.progress.difficulty == 0;
    i16& timer = gs.popup_timer;
    // Mark 1 chooses the path. Fewer than two kills go to 2, which shows the points and fades
    // them. A chain goes through 3 and 4 (the label flashes up and back), 5 (hold), 6 (slide up
    // with the points) and 7 (the points fade).
    switch (gs.hud_points_mark) {
        case 1:
            if (gs.chain_length < 2) {
                gs.hud_points_mark = 2;
                if (Flag_Check(kFlagLongPopups)) timer = easy ? 468 : 276;
                else timer = easy ? 276 : 212;
            } else {
                gs.hud_points_mark = 3;
                timer = 0;
            }
            break;
        case 2:
            // From 127 down the timer itself is the grey level. The fade therefore starts right
            // beside the steady 0x80 and ends at black without a jump.
            Hud_PointsNum(28, timer < 128 ? Grey(static_cast<u32>(timer)) | kHudSemi : kGreyFrame, points);
            if (--timer < 0) PopupEnd();
            break;
        case 3:
        case 4: {
            // k rises from 0 to 96 and falls back, brightening the label while its box darkens
            // from 208 to 16. At k = 0 the colours equal the fixed ones of mark 5, so the hold
            // joins on smoothly.
            const u32 k = static_cast<u32>(timer) * 3;
            Hud_ChainLabel(28, Rgb(k + 48, k + 48, k + 96), Grey(208 - 2 * k));
            Hud_ChainCount(37, Rgb(k + 96, k + 96, k + 128), chain);
            if (gs.hud_points_mark == 3) {
                if (++timer >= 32) gs.hud_points_mark = 4;
            } else if (--timer <= 0) {
                gs.hud_points_mark = 5;
                // The two factors combine: 32 calls normally, 96 with one of them and 288 with
                // both.
                i32 t = 32;
                if (Flag_Check(kFlagLongPopups)) t *= 3;
                if (easy) t *= 3;
                timer = static_cast<i16>(t);
            }
            break;
        }
        case 5:
            Hud_ChainLabel(28, Rgb(48, 48, 96), 0xD0D0D0);
            Hud_ChainCount(37, Rgb(96, 96, 128), chain);
            if (--timer <= 0) {
                gs.hud_points_mark = 6;
                timer = 0;
            }
            break;
        case 6: {
            // The group rises one pixel a call. The last drawn step is t = 22, which puts the
            // points at 50 - 22 = 28, the row where mark 7 goes on drawing them.
            const i32 t = timer;
            Hud_DrawArea(0, 0, kScreenW, kScreenH);
            Hud_ChainLabel(28 - t, Rgb(48, 48, 96), 0xD0D0D0);
            Hud_ChainCount(37 - t, Rgb(96, 96, 128), chain);
            Hud_PointsNum(50 - t, kGreyFrame, points);
            Hud_DrawArea(0, 0, kScreenW, kScreenH);
            if (++timer >= 23) {
                gs.hud_points_mark = 7;
                timer = 80;
            }
            break;
        }
        case 7:
            Hud_PointsNum(28, Grey(2 * static_cast<u32>(timer)) | kHudSemi, points);
            if (--timer < 0) PopupEnd();
            break;
        default: break;
    }
}

void Hud_Banner() noexcept {
    GameState& gs = Gs();
    i16& timer = gs.banner_timer;
    // Mark 1 starts the banner, 2 slides it in, 3 fades it from the bright colour, 4 holds it and
    // 0 is idle. A new event can restart it at any point by setting 1.
    switch (gs.hud_event_mark) {
        case 1:
            gs.hud_event_mark = 2;
            timer = 0;
            break;
        case 2:
            for (i32 i = 0; i < 8; ++i) {
                // The banner arrives as eight one-pixel rows, each 8 pixels behind the one above,
                // and stops at x = 24. At timer 128 the top row has landed while the lowest is
                // still at -28; by 192 the rows are in line.
                const i32 x = timer - 8 * i - 100;
                Sprite(x < 24 ? x : 24, 28 + i, 64, 1, 152, static_cast<u32>(160 + i), kHudClut, Rgb(224, 160, 0),
                       false);
            }
            Hud_Mode(kHudTpage);
            timer = static_cast<i16>(timer + 8);
            if (timer > 192) {
                gs.hud_event_mark = 3;
                timer = 32;
            }
            break;
        case 3:
        case 4: {
            // At t = 32 the sprite colour is (224, 160, 0), the same as in the slide, so no jump
            // shows. It falls to (128, 64, 0), the colour mark 4 keeps, while the tile behind
            // brightens from black to 224.
            const bool fading = gs.hud_event_mark == 3;
            const u32 t = static_cast<u32>(timer);
            Sprite(24, 28, 64, 8, 152, 160, kHudClut, fading ? Rgb(3 * t + 128, 3 * t + 64, 0) : Rgb(128, 64, 0),
                   false);
            Tile(32, 28, 48, 8, fading ? Grey(224 - 7 * t) : Rgb(255, 255, 255), false);
            Hud_Mode(kHudTpage);
            if (--timer < 0) {
                if (fading) {
                    gs.hud_event_mark = 4;
                    timer = 30;
                } else {
                    gs.hud_event_mark = 0;
                }
            }
            break;
        }
        default: break;
    }
}

// ---- control -----------------------------------------------------------------------------------------------

u32 Gauge_Reset(u32) noexcept {
    GameState& gs = Gs();
    gs.gauge_state = 1;
    gs.gauge_timer = 60;
    Flag_Set(kFlagGaugeShown, 1);
    // Starts the trail level with the real health. An old value left here could show a false trail
    // or count as a fresh hit in Gauge_Draw.
    gs.shown_health = Player().health;
    gs.chain_points = 0;
    gs.hud_entry_word = 0;
    gs.popup_timer = 0;
    gs.banner_timer = 0;
    gs.chain_length = 0;
    gs.hud_entry_byte = 0;
    gs.hud_points_mark = 0;
    gs.hud_event_mark = 0;
    gs.hud_boss_shown = 0;
    gs.weapon_panel_frames = 0;
    gs.sub_panel_frames = 0;
    return 0;
}

// Reopens the gauge for 121 shown frames, whatever state it was in. shown_health is left alone, so
// a trail under way continues.
u32 Gauge_Show(u32) noexcept {
    Gs().gauge_state = 1;
    Gs().gauge_timer = 120;
    Flag_Set(kFlagGaugeShown, 1);
    return 0;
}

// Ends the popup, the banner and both panels. The health gauge keeps its state, timer and flag,
// and the chain counts stay as they are.
u32 Gauge_Clear(u32) noexcept {
    GameState& gs = Gs();
    gs.hud_points_mark = 0;
    gs.popup_timer = 0;
    gs.hud_event_mark = 0;
    gs.banner_timer = 0;
    gs.weapon_panel_frames = 0;
    gs.sub_panel_frames = 0;
    return 0;
}
