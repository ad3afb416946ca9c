// The turret sequence's drawing.
#include "effects/turret_draw.h"

#include <algorithm>
#include <cmath>

#include "effects/turret.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "gfx/draw/draw_common.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

constexpr f32 kNear = 0.01f, kFar = 0.99f;
constexpr u32 kSlotHud = 1, kSlotBack = 1023;
// Lengths handed to Draw_LinkSized, fixed for each packet type and independent of sizeof. A new
// primitive needs its own entry here.
constexpr u32 kSizeFT4 = 9, kSizeF4 = 5, kSizeFT3 = 7, kSizeSprite = 4, kSizeMode = 2, kSizeLine = 3;
constexpr u8 kOpaque = 0x2C, kSemi = 0x2E, kFlatSemi = 0x2A, kTriangle = 0x24, kLine = 0x42;
constexpr u16 kPageFrame0 = 0x436, kPageFrame1 = 0x437, kClutFrame = 0x7E44;
constexpr u16 kPageSky0 = 0x85, kPageSky1 = 0x8E, kClutSky = 0x7F00;
constexpr u16 kPageCloud = 0x18, kClutCloud = 0x7F45;
constexpr u16 kPageHud = 0x418, kClutHud = 0x7F40, kClutBar = 0x7F47, kClutCross = 0x7E41;
constexpr u16 kClutArrow = 0x7F41, kClutArrowFar = 0x7F46;
constexpr u16 kPageMark = 0x438, kClutMark = 0x7F4C;
constexpr u16 kPageGauge = 0x407, kClutMap = 0x7E80, kClutPip = 0x7E82;
constexpr u16 kPageSprites = 0x15, kClutSprites = 0x7E42;
constexpr u32 kSpriteColour = 0x80008080;
constexpr u32 kModeWord = 0xE1000400;
constexpr u32 kSubtract = 0x40, kQuarterAdd = 0x60;
constexpr u8 kLevel = 128;
constexpr i32 kLabelW = 6, kLabelH = 16, kLabelX = 464, kLabelY1 = 256, kLabelY85 = 272, kLabelToX = 432,
              kLabelToY = 384;
constexpr i32 kBackdropEvery = 11;
constexpr i32 kHitGlitches = 48;
constexpr i16 kClampAbove = 38;
constexpr u32 kRouteFlagGroup = 6, kRouteFlagBit = 129;
constexpr u8 kKindLarge = 12;
constexpr i32 kCloudCell = 6000, kCloudCells = 10, kCloudFrom = -30000, kCloudY = -1000;
constexpr i32 kWarnCountdown = 54, kMarkCountdown = 59, kMarkSlots = 9;

StageEffRecord& R(GuestAddr r) noexcept { return StageEffAt(r); }
GuestAddr Hud() noexcept { return Draw_SceneSlot(kSlotHud); }
i32 Cam(u32 k) noexcept { return Gs().camera_angles[k]; }
// A divisor read from data or a setting: 0 counts as 1.
i32 NonZero(i32 v) noexcept { return v == 0 ? 1 : v; }
// Half the vertical view angle, in units of 4096 to a turn: the angle whose tangent is 120 (half
// of 240 rows) over the projection distance. At a distance of 290 it comes to about 256.
i32 VerticalHalf() noexcept { return NonZero(ratan2(120.0f, static_cast<f32>(Turret_Screen()))); }
// True until a draw routine stores the counter in drawn, which both do as their last step. Random
// glitches and the backdrop spawn depend on it, so a repeated draw of the same counter value
// doesn't add them again.
bool NewFrame() noexcept { return Tw().counter != Tw().drawn; }
u8 Low(u32 v) noexcept { return static_cast<u8>(v); }

struct Rect {
    i32 l, t, r, b;
};

// A textured rectangle: screen corners (l, t), (r, t), (l, b), (r, b) at the
// depth, texture bytes the same way round.
GuestAddr QuadPrim(u8 colour, u8 code, Rect s, Rect tex, u16 clut, u16 page, f32 z = kNear) noexcept {
    const GuestAddr p = Packet_Alloc<PolyFT4>();
    // Without packet memory the primitive is dropped. The 0 goes back to the caller, which must
    // not link it.
    if (p == 0) return 0;
    PolyFT4 q{};
    q.head = PrimHead{0, colour, colour, colour, code};
    const f32 l = static_cast<f32>(s.l), t = static_cast<f32>(s.t), r = static_cast<f32>(s.r),
              b = static_cast<f32>(s.b);
    q.xyz0 = PacketXyz{l, t, z};
    q.xyz1 = PacketXyz{r, t, z};
    q.xyz2 = PacketXyz{l, b, z};
    q.xyz3 = PacketXyz{r, b, z};
    // Texture coordinates are single bytes, so 256 would wrap to 0. That is why full-width
    // pictures are passed with 255 as their far edge.
    q.uv0 = PacketUv{Low(static_cast<u32>(tex.l)), Low(static_cast<u32>(tex.t))};
    q.uv1 = PacketUv{Low(static_cast<u32>(tex.r)), Low(static_cast<u32>(tex.t))};
    q.uv2 = PacketUv{Low(static_cast<u32>(tex.l)), Low(static_cast<u32>(tex.b))};
    q.uv3 = PacketUv{Low(static_cast<u32>(tex.r)), Low(static_cast<u32>(tex.b))};
    q.clut = clut;
    q.tpage = page;
    g_write(p, &q, sizeof q);
    return p;
}

void Quad(GuestAddr list, u8 colour, u8 code, Rect s, Rect tex, u16 clut, u16 page, f32 z = kNear) noexcept {
    const GuestAddr p = QuadPrim(colour, code, s, tex, clut, page, z);
    if (p != 0) Draw_LinkSized(list, p, kSizeFT4);
}

void HudQuad(u8 code, Rect s, Rect tex, u16 clut, u16 page = kPageHud, u8 colour = kLevel) noexcept {
    Quad(Hud(), colour, code, s, tex, clut, page);
}

// A flat semi-transparent quad over x left..right, the full height.
void ScreenPoly(u32 r, u32 g, u32 b, i32 left, i32 right) noexcept {
    const GuestAddr p = Packet_Alloc<PolyF4>();
    if (p == 0) return;
    PolyF4 q{};
    q.head = PrimHead{0, Low(r), Low(g), Low(b), kFlatSemi};
    const f32 l = static_cast<f32>(left), rr = static_cast<f32>(right);
    q.xyz0 = PacketXyz{l, 0.0f, kNear};
    q.xyz1 = PacketXyz{rr, 0.0f, kNear};
    q.xyz2 = PacketXyz{l, 240.0f, kNear};
    q.xyz3 = PacketXyz{rr, 240.0f, kNear};
    g_write(p, &q, sizeof q);
    Draw_LinkSized(Hud(), p, kSizeF4);
}

// Untextured primitives carry no page word, so their blend mode has to come from a packet like
// this one. It is linked after the primitives it governs, because a slot's list runs newest first.
void ModePacket(GuestAddr list, u32 page) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, page, 0);
    Draw_LinkSized(list, p, kSizeMode);
}

// One row glitch from three random bytes.
void Glitch() noexcept {
    // The shift runs from -8 to 6. Rows stay within 0..238, since a byte above 238 has 239 taken
    // off (255 becomes 16), and with a height of 1 or 2 the band ends by row 240. A shift of 0
    // draws nothing, but the three random bytes are still used up.
    const i32 b = Low(Rand8()), c = Low(Rand8()), e = Low(Rand8());
    Screen_ShiftRows(c % 15 - 8, b > 238 ? b - 239 : b, (e & 1) + 1);
}

// Both label pictures are moved to the same spot in video memory, so a later copy replaces the
// earlier one. The scratch bytes only hold the rectangle for the call.
void LabelCopy(i32 from_y) noexcept {
    ScratchBlock s(8);
    Gfx_SetRect(s[0], kLabelX, static_cast<u32>(from_y), kLabelW, kLabelH);
    Vram_Move(s[0], kLabelToX, kLabelToY);
}

// The digits of value from the units at x (8 wide) leftward, at least one.
void Digits(u32 value, i32 x, i32 y) noexcept {
    do {
        const i32 d = static_cast<i32>(value % 10);
        HudQuad(kOpaque, {x, y, x + 8, y + 16}, {40 + 8 * d, 104, 48 + 8 * d, 120}, kClutHud);
        value /= 10;
        x -= 8;
    } while (value != 0);
}

// One sky quad, 256 high at the back of the scene.
void SkyQuad(i32 left, i32 top, i32 right, i32 bottom, i32 tl, i32 tr, u16 page) noexcept {
    Quad(Draw_SceneSlot(kSlotBack), kLevel, kOpaque, {left, top, right, bottom}, {tl, 0, tr, 255}, kClutSky, page,
         kFar);
}

// A projected cloud corner into a packet vertex: position, depth scaled as
// the packets' z, texture bytes.
void CloudVertex(GuestAddr xyz, GuestAddr uv, const ClipVertex& c) noexcept {
    const u32 s = Draw_DepthShift();
    // Divides by 2 to the power 11 plus the depth shift, to match the 0..1 depths of the flat
    // quads. With a shift of 0, a z of 1024 becomes 0.5.
    const f32 z = static_cast<f32>(static_cast<double>(c.z) / std::ldexp(1.0, static_cast<int>(11 + s)));
    const PacketXyz at{c.x, c.y, z};
    g_write(xyz, &at, sizeof at);
    g_set_u8(uv, c.u);
    g_set_u8(uv + 1, c.v);
}

// The four indices are in packet order: two corners of one edge, then the two opposite them in the
// same direction. Clipped vertices run round the outline, so a whole cell is passed as 0, 1, 3, 2.
void CloudQuad(const ClipVertex* c, u32 i0, u32 i1, u32 i2, u32 i3) noexcept {
    const GuestAddr p = Packet_Alloc<PolyFT4>();
    if (p == 0) return;
    g_fill(p, 0, sizeof(PolyFT4));
    // One word holds the colour in its low three bytes and the primitive code in the top byte.
    g_set_u32(p + 4, 0x808080u | u32{kOpaque} << 24);
    CloudVertex(p + offsetof(PolyFT4, xyz0), p + offsetof(PolyFT4, uv0), c[i0]);
    CloudVertex(p + offsetof(PolyFT4, xyz1), p + offsetof(PolyFT4, uv1), c[i1]);
    CloudVertex(p + offsetof(PolyFT4, xyz2), p + offsetof(PolyFT4, uv2), c[i2]);
    CloudVertex(p + offsetof(PolyFT4, xyz3), p + offsetof(PolyFT4, uv3), c[i3]);
    g_set_u16(p + offsetof(PolyFT4, clut), kClutCloud);
    g_set_u16(p + offsetof(PolyFT4, tpage), kPageCloud);
    Draw_LinkSized(Draw_SceneSlot(kSlotBack), p, kSizeFT4);
}

void CloudTriangle(const ClipVertex* c, u32 i0, u32 i1, u32 i2) noexcept {
    const GuestAddr p = Packet_Alloc<PolyFT3>();
    if (p == 0) return;
    g_fill(p, 0, sizeof(PolyFT3));
    g_set_u32(p + 4, 0x808080u | u32{kTriangle} << 24);
    CloudVertex(p + offsetof(PolyFT3, xyz0), p + offsetof(PolyFT3, uv0), c[i0]);
    CloudVertex(p + offsetof(PolyFT3, xyz1), p + offsetof(PolyFT3, uv1), c[i1]);
    CloudVertex(p + offsetof(PolyFT3, xyz2), p + offsetof(PolyFT3, uv2), c[i2]);
    g_set_u16(p + offsetof(PolyFT3, clut), kClutCloud);
    g_set_u16(p + offsetof(PolyFT3, tpage), kPageCloud);
    Draw_LinkSized(Draw_SceneSlot(kSlotBack), p, kSizeFT3);
}

u16 ArrowClut(i32 countdown) noexcept {
    // One palette for every six counts: 20 gives 3 and so 0x7F44. Counts 30..35 already reach
    // 0x7F46, the far palette, so there is no jump at 36.
    return countdown > 35 ? kClutArrowFar : static_cast<u16>(kClutArrow + countdown / 6);
}

i16 Countdown(GuestAddr o) noexcept { return g_i16(o + kTurretCountdownAt); }

void Line(i32 x0, i32 y0, i32 x1, i32 y1) noexcept {
    const GuestAddr p = Packet_Alloc<LineF2>();
    if (p == 0) return;
    LineF2 q{};
    q.head = PrimHead{0, 0, 72, 0, kLine};
    q.xyz0 = PacketXyz{static_cast<f32>(x0), static_cast<f32>(y0), kNear};
    q.xyz1 = PacketXyz{static_cast<f32>(x1), static_cast<f32>(y1), kNear};
    g_write(p, &q, sizeof q);
    Draw_LinkSized(Hud(), p, kSizeLine);
}

}  // namespace

// ---- the primitives -------------------------------------------------------------------

void Turret_FramePrim(u32 r, u32 g, u32 b) noexcept {
    ScreenPoly(r, g, b, 0, 255);
    ScreenPoly(r, g, b, 255, 320);
    // Linked last so that it takes effect ahead of the two quads. Without it they would blend in
    // whatever mode was left set.
    ModePacket(Hud(), kSubtract);
}

void Turret_DrawFrame(GuestAddr, i32 a) noexcept {
    const u8 level = Low(static_cast<u32>(a));
    // Texture bytes reach only 255, so the 320-wide picture is split at x 256 and its last 64
    // columns come from a second page.
    HudQuad(kSemi, {0, 0, 256, 256}, {0, 0, 255, 255}, kClutFrame, kPageFrame0, level);
    HudQuad(kSemi, {256, 0, 320, 256}, {0, 0, 64, 255}, kClutFrame, kPageFrame1, level);
    // Strength of the subtractive overlay: 252 from level 128 up, none below 64, and a ramp
    // between, since 4 * a wraps at 256. Level 64 gives 0, 100 gives 144 and 127 gives 252, so
    // both ends join smoothly.
    const u32 o = a >= 128 ? 252u : a < 64 ? 0u : (4u * static_cast<u32>(a)) & 0xFF;
    Turret_FramePrim(o, o, o);
}

void Screen_ShiftRows(i32 shift, i32 row, i32 height) noexcept {
    if (shift == 0) return;
    // The second display buffer starts 256 rows lower in video memory, so the row is moved to
    // match the buffer index.
    const i32 y = row + (g_u32(kBufferIndexWord) == 1 ? 256 : 0);
    // The band is narrowed by the size of the shift to stay inside the 320 columns. A shift of 5
    // gives offset 5 and width 315; a shift of -5 gives offset 0 and the same width.
    const i32 width = 320 - (shift < 0 ? -shift : shift);
    Draw_BandCopy(Hud(), 0, shift > 0 ? shift : 0, y, width, height);
}

void Sprites_Draw(GuestAddr list, i32 x, i32 y, u32 page, u32 clut, u32 colour) noexcept {
    const GuestAddr head = Hud();
    // The first record is tested alone, because its byte 6 supplies the limit for the full count.
    // An empty list must give 0 without using that byte.
    const u32 count = Draw_ListCount(list, 1, 8) == 0 ? 0 : Draw_ListCount(list, g_u8(list + 6), 8);
    // The top bit of the colour word isn't colour: it selects the semi-transparent sprite code.
    const u8 code = (colour & 0x80000000u) != 0 ? kCodeSprite | kCodeSemi : kCodeSprite;
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr f = list + 8 * i;
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        if (p == 0) break;
        SpritePacket s{};
        s.head = PrimHead{0, Low(colour), Low(colour >> 8), Low(colour >> 16), code};
        s.pos = PacketXyz{static_cast<f32>(x + static_cast<i8>(g_u8(f + 4))),
                          static_cast<f32>(y + static_cast<i8>(g_u8(f + 5))), kNear};
        s.u = g_u8(f);
        s.v = g_u8(f + 1);
        s.clut = static_cast<u16>(clut);
        // A byte can't hold 256, so a stored width of 0 stands for it. The height has no such
        // case.
        s.w = static_cast<i16>(g_u8(f + 2) == 0 ? 256 : g_u8(f + 2));
        s.h = g_u8(f + 3);
        g_write(p, &s, sizeof s);
        Draw_LinkSized(head, p, kSizeSprite);
    }
    // One mode packet sets the texture page for the whole list, as sprite packets have no page
    // field. It is linked after them for the same reason as in Turret_FramePrim.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    g_fill(m, 0, sizeof(DrawModePacket));
    g_set_u32(m + 4, kModeWord | page);
    Draw_LinkSized(head, m, kSizeMode);
}

// ---- the parts ------------------------------------------------------------------------

void Turret_DrawCombo(GuestAddr) noexcept {
    const ComboCounter& c = Tw().combo;
    if (c.count == 0) return;
    // Keeps the number centred on x 76: a single digit covers 72..80, while two digits cover
    // 68..84.
    Digits(c.count, c.count < 10 ? 72 : 76, 182);
    Digits(static_cast<u32>(c.sum_b), 76, 200);
    HudQuad(kSemi, {20, 180, 116, 220}, {32, 128, 128, 168}, kClutHud);
}

void Turret_DrawBar(i32 value, i32 palette_step) noexcept {
    const i32 n = Tw().counter & 0xF;
    // Brightness climbs from 128 to 158 over 16 counts and falls back over the next 16, with no
    // jump at the turn.
    const u8 pulse = static_cast<u8>((Tw().counter & 0x10) != 0 ? n * 2 + 128 : 158 - n * 2);
    // The bar shrinks from both ends towards x 160. A value of 90 gives d = 32 and h = 32, so it
    // covers 128..192. The fatal -1 gives 64 and 0, two quads of no width.
    const i32 d = (180 - value) * 64 / 180, h = value * 64 / 180;
    const u16 clut = static_cast<u16>(kClutBar + palette_step);
    HudQuad(kOpaque, {96 + d, 24, 160, 48}, {d, 231, 64, 255}, clut, kPageHud, pulse);
    HudQuad(kOpaque, {160, 24, 160 + h, 48}, {64, 231, 64 + h, 255}, clut, kPageHud, pulse);
}

void Turret_DrawGauge(GuestAddr record) noexcept {
    const i32 b = R(record).turret.progress;
    // The flag picks one of two routes on the map. Each branch turns progress into the moving
    // pip's offset (f, d) and the strip's palette e.
    const bool set = Flag_Check(kRouteFlagGroup, kRouteFlagBit) != 0;
    i32 f, d;
    u16 e;
    if (set) {
        if (b >= 55) {
            f = 33, d = 6, e = 0x7E85;
        } else if (b >= 32) {
            f = 35 * b / 56, d = (f - 20) >> 1, e = b < 42 ? 0x7E84 : 0x7E85;
        } else if (b >= 15) {
            f = 35 * b / 56, d = -1, e = b < 29 ? 0x7E83 : 0x7E84;
        } else {
            f = 35 * b / 56, d = -1, e = 0x7E82;
        }
    } else if (b >= 56) {
        f = 49, d = 15, e = 0x7E86;
    } else if (b >= 17) {
        // At progress 28 this gives f = 25, d = 15 and palette 0x7E84. f is 15 only at progress
        // 17, the first step of this stretch.
        f = 50 * b / 56, d = 15;
        e = f == 15 ? 0x7E83 : b < 31 ? 0x7E84 : b < 43 ? 0x7E85 : 0x7E86;
    } else {
        f = 50 * b / 56, d = f - 1, e = b < 9 ? 0x7E82 : 0x7E83;
    }
    const bool blink = (Tw().counter & 0x10) != 0;
    if (blink) HudQuad(kSemi, {232 + f, 170 + d, 264 + f, 202 + d}, {112, 184, 144, 216}, kClutPip, kPageGauge);
    HudQuad(kSemi, {196, 143, 308, 223}, {0, 128, 112, 208}, kClutMap, kPageGauge);
    // The fixed pip marks the route's end. The moving pip's last offsets land exactly on it: 232 +
    // 49 = 281 = 313 - 32 with the flag clear, 232 + 33 = 265 = 297 - 32 with it set. Change these
    // numbers together.
    const i32 o = set ? 297 : 313, m = set ? 176 : 185;
    HudQuad(kSemi, {o - 32, m, o, m + 32}, {112, 184, 144, 216}, kClutPip, kPageGauge, blink ? 143 : 96);
    HudQuad(kSemi, {228, 167, 340, set ? 191 : 199}, {112, set ? 128 : 152, 224, set ? 152 : 184}, e, kPageGauge);
}

// The tint on every draw (black at timer 0); while the timer is above 38 the
// camera is held within the sight's reach.
void Turret_DrawHit(GuestAddr) noexcept {
    const i32 t = Tw().hit_timer;
    // Red is left at 0, so the overlay takes away only green and blue and the picture turns red,
    // most strongly at the start of a hit.
    Turret_FramePrim(0, static_cast<u32>(t), static_cast<u32>(t));
    if (t <= kClampAbove) return;
    i16* a = Gs().camera_angles;
    const i32 pitch = a[0] & 0xFFF, yaw = a[1] & 0xFFF;
    // Angles are masked to 0..4095, so the upper half stands for negative ones. Pitch is held to
    // -130..200 and yaw to -790..790; a pitch of -200 reads as 3896 and is raised to 3966. Readers
    // must go through Turret_Signed, since the stored value may be the wrapped form.
    a[0] = static_cast<i16>(pitch < 2048 ? std::min(pitch, 200) : std::max(pitch, 3966));
    a[1] = static_cast<i16>(yaw >= 2048 ? std::max(yaw, 3306) : std::min(yaw, 790));
}

void Turret_DrawSky(GuestAddr record) noexcept {
    const i32 a = Turret_Signed(Cam(1));
    // Pixels the sky slides against the turn. With a half_angle of 300, a yaw of 300 gives d =
    // 120, so the middle quad covers -88..168 and the next one continues from 168.
    const i32 d = a * 120 / NonZero(R(record).turret.half_angle);
    const i32 top = Turret_Signed(Cam(0)) * 125 / VerticalHalf() - 113, bottom = top + 256;
    SkyQuad(32 - d, top, 288 - d, bottom, 0, 255, kPageSky0);
    // The middle quad is joined by two more. Beyond 200 either way both lie on the side the view
    // has turned to; otherwise there is one on each side.
    if (a > 200) {
        SkyQuad(544 - d, top, 800 - d, bottom, 0, 255, kPageSky1);
        SkyQuad(288 - d, top, 544 - d, bottom, 255, 0, kPageSky1);
    } else if (a >= -200) {
        SkyQuad(-224 - d, top, 32 - d, bottom, 0, 255, kPageSky1);
        SkyQuad(288 - d, top, 544 - d, bottom, 255, 0, kPageSky1);
    } else {
        SkyQuad(-224 - d, top, 32 - d, bottom, 0, 255, kPageSky1);
        SkyQuad(-480 - d, top, -224 - d, bottom, 255, 0, kPageSky1);
    }
}

void Turret_DrawClouds(GuestAddr record) noexcept {
    // Scratch layout: matrix, four corners, four texture pairs, then room for five clipped
    // vertices. The offsets below depend on this order.
    ScratchBlock s(sizeof(GeomMatrix) + 4 * sizeof(ShortVector) + 8 + 5 * sizeof(ClipVertex));
    const GuestAddr m = s[0], corners = s[sizeof(GeomMatrix)], uv = corners + 4 * sizeof(ShortVector);
    const GuestAddr out = uv + 8;
    // Works on a copy, because Turret_ViewTrans writes the translation into the matrix and the
    // camera's own must stay as it is.
    g_write(m, &Gs().camera_matrix, sizeof(GeomMatrix));
    Turret_ViewTrans(0, m);
    // These two settings outlast the routine: Turret_Mark projects with them later in the same
    // draw.
    SetRotMatrix(m);
    SetTransMatrix(m);
    const i32 sc = R(record).turret.cloud;
    const u8 tex[8] = {128, Low(sc), 191, Low(sc), 128, Low(sc + 64), 191, Low(sc + 64)};
    g_write(uv, tex, sizeof tex);
    for (i32 row = 0; row < kCloudCells; ++row) {
        const i32 z = kCloudFrom + kCloudCell * row;
        for (i32 cell = 0; cell < kCloudCells; ++cell) {
            const i32 x = kCloudFrom + kCloudCell * cell;
            // Corners run from -30000 to 30000 and are stored as i16. More or larger cells would
            // pass 32767 and wrap.
            const i32 pts[4][2] = {{x, z}, {x + kCloudCell, z}, {x, z + kCloudCell}, {x + kCloudCell, z + kCloudCell}};
            for (u32 k = 0; k < 4; ++k) {
                const ShortVector v{static_cast<i16>(pts[k][0]),
                                    static_cast<i16>(kCloudY),
                                    static_cast<i16>(pts[k][1]),
                                    {0, 0}};
                g_write(corners + sizeof(ShortVector) * k, &v, sizeof v);
            }
            // Returns the number of vertices left after clipping. Counts other than 3, 4 and 5
            // draw nothing, so a cell out of view is skipped.
            const i32 n = PC_ClipProject(corners, uv, out, 0, 4);
            ClipVertex c[5];
            for (i32 k = 0; k < n && k < 5; ++k)
                g_read(out + sizeof(ClipVertex) * static_cast<u32>(k), &c[k], sizeof c[k]);
            if (n == 4) {
                CloudQuad(c, 0, 1, 3, 2);
            } else if (n == 3) {
                CloudTriangle(c, 0, 1, 2);
            } else if (n == 5) {
                // Five vertices round the outline are cut along the line from 2 to 4: the quad
                // takes 0, 1, 2, 4 and the triangle 2, 3, 4.
                CloudQuad(c, 0, 1, 4, 2);
                CloudTriangle(c, 2, 3, 4);
            }
        }
    }
}

void Turret_Mark(GuestAddr creature) noexcept {
    const ObjectRecord& o = ObjAt(creature);
    const bool large = o.kind == kKindLarge;
    const GuestAddr part = Obj_Part(o.parts, large ? 16 : 2);
    if (part == 0) return;
    ScratchBlock s(sizeof(ShortVector) + sizeof(ScreenPoint) + 8);
    const PartRecord& pr = PartAt(part);
    const ShortVector v{pr.x, pr.y, pr.z, {0, 0}};
    g_write(s[0], &v, sizeof v);
    // Sets no matrix of its own, so the view set up by Turret_DrawClouds must still be loaded.
    RotTransPers(s[0], s[sizeof(ShortVector)], s[sizeof(ShortVector) + sizeof(ScreenPoint)],
                 s[sizeof(ShortVector) + sizeof(ScreenPoint) + 4]);
    const ScreenPoint sp = g_ref<ScreenPoint>(s[sizeof(ShortVector)]);
    const i32 x = static_cast<i32>(sp.x), y = static_cast<i32>(sp.y);
    const i32 hw = large ? 44 : 24, hh = large ? 40 : 22;
    // Steps through four palettes, two counts each. The cycle of 8 matches the 8 counts for which
    // Turret_Hud shows a slot's mark.
    const u16 clut = static_cast<u16>(kClutMark + ((Tw().counter / 2) & 3));
    HudQuad(kSemi, {x - hw, y - hh, x + hw, y + hh}, {32, 168, 88, 224}, clut, kPageMark);
}

void Turret_Hud(GuestAddr record) noexcept {
    const StageEffRecord& r = R(record);
    const TurretWork& w = Tw();
    // 1. The sight's sprite lists.
    Sprites_Draw(kTurretSightLeft, 128, 128, kPageSprites, kClutSprites, kSpriteColour);
    Sprites_Draw(kTurretSightRight, 288, 128, kPageSprites, kClutSprites, kSpriteColour);
    // 2-3. The crosshair.
    const i32 dx = Turret_Signed(r.turret.yaw - Cam(1)) * 140 / NonZero(r.turret.half_angle);
    const i32 dy = Turret_Signed(r.turret.pitch - Cam(0)) * -104 / VerticalHalf();
    if (r.turret.end == 0) HudQuad(kOpaque, {140 + dx, 100 + dy, 180 + dx, 140 + dy}, {128, 128, 168, 168}, kClutCross);
    // 4. A pip.
    HudQuad(kSemi, {154, 186, 162, 194}, {40, 120, 47, 127}, kClutHud);
    // 5. The heading tape.
    const i32 h = Turret_Signed(Cam(1)), k = h / 12;
    if (h < 12) {
        HudQuad(kSemi, {96 - k, 170, 160 - k, 186}, {24, 72, 120, 88}, kClutHud);
        HudQuad(kSemi, {160 - k, 170, 224, 186}, {24, 72, 120 + k, 88}, kClutHud);
    } else {
        HudQuad(kSemi, {96, 170, 160 - k, 186}, {24 - k, 72, 120, 88}, kClutHud);
        HudQuad(kSemi, {160 - k, 170, 224 - k, 186}, {24, 72, 120, 88}, kClutHud);
    }
    // 6. The second pip.
    HudQuad(kSemi, {15, 120, 23, 128}, {48, 120, 55, 127}, kClutHud);
    // 7. The pitch ladder.
    const i32 L = Turret_Signed(Cam(0)), M = 4 * L / 9;
    if (L < -2) HudQuad(kSemi, {24, 68, 40, 180 + M}, {0, 64 - M, 16, 176}, kClutHud);
    else HudQuad(kSemi, {24, 68 + M, 40, 180}, {0, 64, 16, 176 - M}, kClutHud);
    if (L > 2) HudQuad(kSemi, {24, 68, 40, 68 + M}, {0, 192 - M, 16, 192}, kClutHud);
    // 8. The warning arrows.
    if (w.counter % 10 <= 4) {
        if (w.left != 0 && Countdown(w.left) <= kWarnCountdown)
            HudQuad(kSemi, {54, 48, 118, 112}, {0, 0, 64, 64}, ArrowClut(Countdown(w.left)));
        if (w.right != 0 && Countdown(w.right) <= kWarnCountdown)
            HudQuad(kSemi, {202, 48, 266, 112}, {64, 0, 128, 64}, ArrowClut(Countdown(w.right)));
    }
    // 9. The marks: slots 1 .. 9 within the pool, odd or even by the counter.
    const u32 count = ObjectCount();
    // The empty pool is handled apart because count - 1 is unsigned and would wrap. The limit of 9
    // also keeps i inside the 16 side flags.
    const u32 last = count == 0 ? 0 : std::min<u32>(kMarkSlots, count - 1);
    const u32 parity = (w.counter & 8) != 0 ? 1 : 0;
    for (u32 i = 1; i <= last; ++i) {
        const GuestAddr a = ObjectSlot(i);
        const ObjectRecord& o = ObjAt(a);
        if ((o.flags & kObjActive) == 0 || (o.fight_flags & kFightToken) == 0) continue;
        // Creatures with a side flag get no mark. Odd and even slots take turns of 8 counts, so
        // neighbouring marks flicker alternately.
        if (Countdown(a) > kMarkCountdown || w.side[i] != 0 || (i & 1) != parity) continue;
        Turret_Mark(a);
    }
    // 10. The grid, added at a quarter.
    for (i32 y = 0; y <= 192; y += 16) Line(0, y, 319, y);
    for (i32 x = 0; x <= 272; x += 16) Line(x, 0, x, 239);
    // The lines are untextured too, so this packet sets how they blend and has to follow them.
    ModePacket(Hud(), kQuarterAdd);
}

// ---- the draw routines ---------------------------------------------------------------

u32 Turret_DrawWait(u32 record) noexcept {
    TurretWork& w = Tw();
    if (NewFrame()) {
        if (Low(Rand8()) % 3 != 0) {
            // The value is dropped, but the call moves the random sequence on. Taking it out would
            // change the glitches that follow.
            Rand8();
            for (i32 made = 1;; ++made) {
                Glitch();
                // The chance to stop grows with each glitch, from 1 in 8 after the first to
                // certain after the eighth, so there are between one and eight.
                if ((Low(Rand8()) & 7) < made) break;
            }
        }
        if (w.counter == 1) LabelCopy(kLabelY1);
        else if (w.counter == 85) LabelCopy(kLabelY85);
    }
    Turret_DrawFrame(record, kLevel);
    w.drawn = w.counter;
    return 0;
}

u32 Turret_Draw(u32 record) noexcept {
    TurretWork& w = Tw();
    // Read once at the start, since drawn is overwritten at the end and the answer is needed in
    // two places.
    const bool fresh = NewFrame();
    if (fresh) {
        if (w.hit_timer != 0)
            for (i32 i = 0; i < kHitGlitches; ++i) Glitch();
        if (w.counter < kTurretWaitFrames) {
            // The opening glitches thin out as the run begins: 45 at count 0, 40 at 10, then 25
            // from count 40 until the frame picture is gone.
            const i32 n = (kTurretWaitFrames - std::min<i32>(w.counter, 40)) / 2;
            for (i32 i = 0; i < n; ++i) Glitch();
        }
    }
    if (w.counter < kTurretWaitFrames) {
        if (w.counter == 2) LabelCopy(kLabelY85);
        // The picture fades from 128 to 1 over the first 90 counts. From count 45, level 64, the
        // overlay subtracts nothing and only the picture still fades.
        Turret_DrawFrame(record, (kTurretWaitFrames - w.counter) * 128 / kTurretWaitFrames);
    }
    if (fresh && w.counter % kBackdropEvery == 0) {
        const GuestAddr e = K2_AllocBack();
        // With no free effect slot this backdrop is skipped, and the next try comes 11 counts
        // later.
        if (e != 0) {
            EffectObject& x = EffAt(e);
            x.look = 7;
            x.type = 16;
            x.x = -9000;
            x.y = 0;
            x.z = static_cast<i16>(ObjAt(Gs().objects).z + 7000);
            x.vel_x = x.vel_y = x.vel_z = 0;
            x.size_x = 290;
            x.size_y = 110;
            x.p4 = 20;
        }
    }
    Turret_DrawCombo(record);
    Turret_DrawGauge(record);
    // Runs before the sky and the sight, which read the camera angles it may have just clamped.
    // The clouds in turn come before Turret_Hud, whose marks use their matrix.
    Turret_DrawHit(record);
    Turret_DrawClouds(record);
    Turret_DrawSky(record);
    Turret_Hud(record);
    if (w.counter % 3 == 0 && w.shown > w.durability) --w.shown;
    // The real bar is linked first and so lies over the slower one. At durability 120 and shown
    // 150 they cover 117..202 and 106..213, and the strips at both ends show the recent loss. The
    // palette stays at 0 until shown drops to 68, then moves one step for every 22 points.
    Turret_DrawBar(w.durability, w.shown >= 90 ? 0 : (90 - w.shown) / 22);
    Turret_DrawBar(w.shown, 3);
    w.drawn = w.counter;
    return 0;
}

VSN_ROUTINE_TABLE(effects_turret_draw, VSN_ROUTINE(Turret_DrawWait), VSN_ROUTINE(Turret_Draw));
