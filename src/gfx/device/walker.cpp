// The ordering-table walker: the walk itself, the common steps (vertices,
// colours, blending, depth, fog, shading) and one converter per packet code.
#include "gfx/device/walker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "gfx/device/device.h"
#include "gfx/device/device_internal.h"
#include "gfx/device/fog.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/masks.h"
#include "gfx/core/packets.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"

namespace {

constexpr u32 kDepthFuncLessEqual = 4;
constexpr u32 kDepthFuncAlways = 8;
constexpr u32 kColourOpModulate = 4;
constexpr u32 kShadeFlat = 1;
constexpr u32 kShadeGouraud = 2;
constexpr u32 kMaskDrawFlags = 20;

// Blend factors by semi-transparency mode; mode 0 is also the opaque state.
struct BlendRow {
    u8 src, dst;
};
constexpr BlendRow kBlendTable[4] = {{5, 6}, {2, 2}, {1, 4}, {5, 2}};

// ---- the walk's own state -----------------------------------------------------------

struct WalkScale {
    f32 x = 2.0f, y = 2.0f;
};
WalkScale g_scale;
bool g_stop_reported = false;
bool g_clipped = false;  // a drawing area of this walk limits the draws

// The texture, depth, blend and shade states a gouraud-textured packet set,
// by its tpage, CLUT and semi-transparency bit; kNoStates when the packet
// walked last was of another kind or its texture was not kept. A packet of
// the same key straight after it would set the same states again and
// change nothing, so it leaves them as they stand.
constexpr u64 kNoStates = ~u64{0};
u64 g_textured_states = kNoStates;

// True while gouraud-textured packets follow each other straight (no other
// packet between, pure links aside) and the last of them, one of the key
// g_textured_states, found the texture modulated and fog switched off and
// had its draw ready. Since then only the host's draw has run, which lies
// below guest memory and the device and changes neither: the texture is
// still modulated, fog still off, the draw still ready and the texture
// record as that draw left it, so the next packet of that key reads no guest
// word and goes straight to the host.
bool g_quiet_run = false;

// Vertex slot i (0..3) of the current primitive.
TlVertex& Slot(u32 i) noexcept { return g_ref<TlVertex>(kWalkerVertices + sizeof(TlVertex) * i); }

// The walker's current tpage.
u32 CurrentTpage() noexcept { return g_u16(kWalkerTpage); }

// True when n bytes from a lie in guest memory.
bool InGuest(GuestAddr a, u32 n) noexcept { return a >= kGuestLow && a <= kGuestEnd && n <= kGuestEnd - a; }

// Bytes of a node the walker reads, by code AND 0xFC: the packet sizes, 8 for
// ignored codes (only the code is read).
constexpr u8 PacketSize(u32 code) noexcept {
    switch (code) {
        case kCodePolyF3: return 44;
        case kCodePolyFT3: return 56;
        case kCodePolyF4: return 56;
        case kCodePolyFT4: return 72;
        case kCodePolyG3: return 52;
        case kCodePolyGT3: return 64;
        case kCodePolyG4: return 68;
        case kCodePolyGT4: return 84;
        case kCodeLineF2: return 32;
        case kCodeLineF3: return 44;
        case kCodeLineF4: return 56;
        case kCodeLineG2: return 36;
        case kCodeLineG3: return 52;
        case kCodeLineG4: return 68;
        case kCodeTile: return 24;
        case kCodeSprite: return 28;
        case kCodeTile1: return 20;
        case kCodeGlyphQuad: return 56;
        case kCodeSprite8: return 24;
        case kCodeSprite16: return 24;
        case kCodeSpriteHalf: return 28;
        case kCodeImageSprite: return 32;
        case kCodeMaskRun: return 16;
        case kCodeScreenCopy: return 28;
        case kCodeDrawModeE0: return 12;
        case kCodeDrawMode: return 12;
        case kCodeMoveImage: return 24;
        case kCodeTexWindow: return 12;
        case kCodeDrawArea: return 12;
        case kCodeMoveClut: return 24;
        default: return 8;
    }
}

// ---- common steps ---------------------------------------------------------------------

// Position of a vertex slot from a packet's xyz: scaled to the window (a
// loop passes the walk's scale read once), rhw 0.1 / z.
void PutXyz(TlVertex& v, const PacketXyz& p, WalkScale scale = g_scale) noexcept {
    v.x = p.x * scale.x;
    v.y = p.y * scale.y;
    v.z = p.z;
    v.rhw = 0.1f / p.z;
}

// A texel byte (or sum) as a texture coordinate: its texel-table entry. Sums
// outside the table take its nearest end.
f32 Texel(i32 t) noexcept {
    if (t < 0) t = 0;
    if (t > 255) t = 255;
    return g_f32(kTexelTable + 4 * static_cast<u32>(t));
}

// Texture coordinates of a slot from a texel pair.
void PutUv(TlVertex& v, const PacketUv& uv) noexcept {
    v.u = Texel(uv.u);
    v.v = Texel(uv.v);
}

// How a packet's code and tpage turn its colour bytes into diffuse ARGB:
// alpha from the semi-transparency mode of tpage, textured channels doubled
// (white for a raw texture). Worked out once a packet.
class Tint {
   public:
    constexpr Tint() noexcept = default;
    constexpr Tint(u32 code, u32 tpage) noexcept {
        u32 alpha = 0xFF;
        if ((code & kCodeSemi) != 0) {
            const u32 mode = (tpage >> 5) & 3;
            if (mode == 0) alpha = 0x80;
            if (mode == 3) alpha = 0x40;
        }
        alpha_ = alpha << 24;
        const bool textured = (code & kCodeTextured) != 0;
        white_ = textured && (code & kCodeRaw) != 0 ? 0xFFFFFF : 0;
        doubled_ = textured && white_ == 0 ? ~0u : 0;
    }
    u32 operator()(u32 r, u32 g, u32 b) const noexcept { return Word(r | g << 8 | b << 16); }
    u32 operator()(const PacketRgb& c) const noexcept { return (*this)(c.r, c.g, c.b); }
    // The same of the colour bytes read as one word.
    u32 Word(const PacketRgb& c) const noexcept {
        u32 rgb;
        std::memcpy(&rgb, &c, sizeof rgb);
        return Word(rgb);
    }
    // The same of a packet's colour word r | g << 8 | b << 16 (its top byte
    // not read): the three channels doubled side by side, a channel from
    // 128 up made 255 (a saturating byte add of the word to itself); red
    // and blue change places by a byte swap, which shifts the top byte out.
    u32 Word(u32 rgb) const noexcept {
        u32 c = rgb | white_;
#if defined(__SSE2__)
        const __m128i v = _mm_cvtsi32_si128(static_cast<i32>(c));
        c = static_cast<u32>(
            _mm_cvtsi128_si32(_mm_adds_epu8(v, _mm_and_si128(v, _mm_cvtsi32_si128(static_cast<i32>(doubled_))))));
#else
        if (doubled_ != 0) c = (c & 0x7F7F7F) << 1 | ((c & 0x808080) >> 7) * 0xFF;
#endif
        return alpha_ | __builtin_bswap32(c) >> 8;
    }

    // The same as Tint(code, tpage), from a table of every code's three
    // tint bits and every semi-transparency mode.
    static const Tint& Of(u32 code, u32 tpage) noexcept;
    // Its place in that table.
    static constexpr u32 Index(u32 code, u32 tpage) noexcept;

    constexpr u32 Alpha() const noexcept { return alpha_; }
    constexpr u32 White() const noexcept { return white_; }
    constexpr u32 Doubled() const noexcept { return doubled_; }

   private:
    u32 alpha_ = 0;    // in the top byte
    u32 white_ = 0;    // 0xFFFFFF for a raw texture
    u32 doubled_ = 0;  // ~0 when the channels are doubled, else 0
};

// Index: the code's raw, semi-transparent and textured bits, then the mode.
constexpr u32 kTintBits = kCodeRaw | kCodeSemi | kCodeTextured;
static_assert(kTintBits == 7);
constexpr auto kTints = [] {
    std::array<Tint, 32> t{};
    for (u32 i = 0; i < t.size(); ++i) t[i] = Tint(i & kTintBits, (i >> 3) << 5);
    return t;
}();

constexpr u32 Tint::Index(u32 code, u32 tpage) noexcept { return (code & kTintBits) | ((tpage >> 5) & 3) << 3; }
const Tint& Tint::Of(u32 code, u32 tpage) noexcept { return kTints[Index(code, tpage)]; }

#if defined(__SSE2__)
// A tint's three words, each in all four lanes, so that four colours take
// them straight from memory; 64 bytes, so that its place is found by a shift.
struct alignas(64) TintLanes {
    u32 white[4], doubled[4], alpha[4];

    // The tint of Tint::Of(code, tpage).
    static const TintLanes& Of(u32 code, u32 tpage) noexcept;

    // Tint::Word of four colour words side by side. Swapping the two 16-bit
    // halves of each lane puts blue in byte 0 and red in byte 2; green stays
    // in byte 1 of the colour itself.
    __m128i Words(__m128i rgb) const noexcept {
        const auto lanes = [](const u32(&w)[4]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); };
        __m128i c = _mm_or_si128(rgb, lanes(white));
        c = _mm_adds_epu8(c, _mm_and_si128(c, lanes(doubled)));
        const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xB1), 0xB1);
        const __m128i br = _mm_and_si128(swapped, _mm_set1_epi32(0xFF00FF));
        return _mm_or_si128(_mm_or_si128(br, _mm_and_si128(c, _mm_set1_epi32(0xFF00))), lanes(alpha));
    }
};
constexpr auto kTintLanes = [] {
    std::array<TintLanes, kTints.size()> t{};
    for (u32 i = 0; i < t.size(); ++i) {
        for (u32 k = 0; k < 4; ++k) {
            t[i].white[k] = kTints[i].White();
            t[i].doubled[k] = kTints[i].Doubled();
            t[i].alpha[k] = kTints[i].Alpha();
        }
    }
    return t;
}();
const TintLanes& TintLanes::Of(u32 code, u32 tpage) noexcept { return kTintLanes[Tint::Index(code, tpage)]; }
#endif

// Makes sure the device modulates the texture by the diffuse colour.
void ModulateTexture() noexcept {
    if (g_u32(kCacheColourOp) != 1) {
        Device_SetTextureStageState(0, kTssColorOp, kColourOpModulate);
        g_set_u32(kCacheColourOp, 1);
    }
}

// The diffuse ARGB of a packet colour (see Tint); makes sure the device
// modulates the texture by it.
u32 Colour(u32 r, u32 g, u32 b, u32 code, u32 tpage) noexcept {
    const u32 c = Tint::Of(code, tpage)(r, g, b);
    ModulateTexture();
    return c;
}

// Colour of the first colour bytes.
u32 HeadColour(const PrimHead& h, u32 code, u32 tpage) noexcept { return Colour(h.r, h.g, h.b, code, tpage); }

// One diffuse colour for the first count slots.
void PutDiffuse(u32 count, u32 diffuse) noexcept {
    for (u32 i = 0; i < count; ++i) Slot(i).diffuse = diffuse;
}

// Source and destination blend of a semi-transparent code by the mode of
// tpage; the opaque state (mode 0's factors) for any other code.
void Blend(u32 code, u32 tpage) noexcept {
    const u32 mode = (code & kCodeSemi) != 0 ? (tpage >> 5) & 3 : 0;
    if (g_u32(kCacheBlend) == mode) return;
    Device_SetRenderState(kRsSrcBlend, kBlendTable[mode].src);
    Device_SetRenderState(kRsDestBlend, kBlendTable[mode].dst);
    g_set_u32(kCacheBlend, mode);
}

// Depth write, function and test under a cache key, set only on a new key.
void DepthStates(u32 key, u32 write, u32 func, u32 test) noexcept {
    if (g_u32(kCacheDepth) == key) return;
    g_set_u32(kCacheDepth, key);
    Device_SetRenderState(kRsZWriteEnable, write);
    Device_SetRenderState(kRsZFunc, func);
    Device_SetRenderState(kRsZEnable, test);
}

// Tpage bit 0x400: no depth test or write; bit 0x800: the test always passes.
void DepthByTpage(u32 tpage) noexcept {
    const u32 key = tpage & (kTpageNoDepth | kTpageDepthAlways);
    const bool off = (key & kTpageNoDepth) != 0;
    u32 func = off ? kDepthFuncAlways : kDepthFuncLessEqual;
    if ((key & kTpageDepthAlways) != 0) func = kDepthFuncAlways;
    DepthStates(key, off ? 0 : 1, func, off ? 0 : 1);
}

// Normal depth (key 0) and no depth for 2D primitives (key 1024).
void DepthNormal() noexcept { DepthStates(kDepthKeyNormal, 1, kDepthFuncLessEqual, 1); }
void Depth2d() noexcept { DepthStates(kDepthKey2d, 0, kDepthFuncAlways, 0); }

// The fog factor of a depth: 255 at the fog start (no fog), 0 from the end on.
u32 FogFactor(f32 z, f32 start, f32 end) noexcept {
    const f32 f = (end - 10.0f * z) / (end - start) * 255.0f;
    if (!(f > 0.0f)) return 0;
    if (f > 255.0f) return 255;
    return static_cast<u32>(f);
}

// With fog switched on, a tpage with bit 0x2000 gets a factor in the specular
// word of all four slots and the device's fog on; one without it fog off.
// In line: every polygon asks, and with fog off that is one test. True when
// fog is switched on.
[[gnu::always_inline]] inline bool FogByTpage(u32 tpage) noexcept {
    if (g_u32(kFogOnWord) == 0) return false;
    const u32 bits = tpage & kTpageFog;
    if (bits != 0) {
        const f32 start = g_f32(kFogStart);
        const f32 end = g_f32(kFogEnd);
        for (u32 i = 0; i < 4; ++i) Slot(i).specular = FogFactor(Slot(i).z, start, end) << 24;
    }
    if (g_u32(kCacheFog) != bits) {
        g_set_u32(kCacheFog, bits);
        Device_SetRenderState(kRsFogEnable, bits != 0 ? 1 : 0);
    }
    return true;
}

// Fog off for a primitive that has none (only while fog is switched on).
void FogOff() noexcept {
    if (g_u32(kFogOnWord) == 0 || g_u32(kCacheFog) == 0) return;
    g_set_u32(kCacheFog, 0);
    Device_SetRenderState(kRsFogEnable, 0);
}

// Flat (1) or gouraud (2) shading.
void Shade(u32 mode) noexcept {
    if (g_u32(kCacheShade) == mode) return;
    Device_SetRenderState(kRsShadeMode, mode);
    g_set_u32(kCacheShade, mode);
}

// One primitive from the walker's slots; a draw that is ready goes to the
// host here.
[[gnu::always_inline]] inline void Draw(u32 type, u32 count) noexcept {
    if (!Dev_DrawTlReady(type, &Slot(0), count)) Device_DrawTl(type, kWalkerVertices, count);
}

// 2D primitives: no depth, no fog, the blend of code and tpage, flat.
void Draw2d(u32 code, u32 tpage, u32 type, u32 count) noexcept {
    Depth2d();
    FogOff();
    Blend(code, tpage);
    Shade(kShadeFlat);
    Draw(type, count);
}

// ---- polygons and lines ---------------------------------------------------------------

// Vertex n of a packet whose vertex records are stride bytes apart from +8.
const PacketXyz& XyzAt(GuestAddr p, u32 stride, u32 n) noexcept { return g_ref<PacketXyz>(p + 8 + stride * n); }

// Flat untextured triangles, quads (depth by the current tpage) and lines (normal depth).
void FlatUntextured(GuestAddr p, u32 code, u32 n, u32 type, bool depth_by_tpage) noexcept {
    const PrimHead& h = g_ref<PrimHead>(p);
    const u32 tpage = CurrentTpage();
    for (u32 i = 0; i < n; ++i) PutXyz(Slot(i), XyzAt(p, 12, i));
    PutDiffuse(n, HeadColour(h, code, tpage));
    Device_SetTexture(0, 0);
    if (depth_by_tpage) DepthByTpage(tpage);
    else DepthNormal();
    FogOff();
    Blend(code, tpage);
    Shade(kShadeFlat);
    Draw(type, n);
}

// Gouraud untextured triangles, quads and lines: a colour per vertex, the
// first in the head and each further one in front of its xyz.
void GouraudUntextured(GuestAddr p, u32 code, u32 n, u32 type) noexcept {
    const u32 tpage = CurrentTpage();
    const Tint& tint = Tint::Of(code, tpage);  // the first colour sets the colour operation, as in GouraudTextured
    for (u32 i = 0; i < n; ++i) {
        PutXyz(Slot(i), XyzAt(p, 16, i));
        Slot(i).diffuse = i == 0 ? HeadColour(g_ref<PrimHead>(p), code, tpage) : tint(g_ref<PacketRgb>(p + 4 + 16 * i));
    }
    Device_SetTexture(0, 0);
    DepthNormal();
    FogOff();
    Blend(code, tpage);
    Shade(kShadeGouraud);
    Draw(type, n);
}

// The colour of a PolyFT3's single texel, from the 4-bit reading of its page
// and the CLUT's converted palette, back in 8-bit channels.
void TexelChannels(u32 tpage, u32 clut, u32 u, u32 v, u32 out[3]) noexcept {
    const u32 line = 256 * ((tpage >> 4) & 1) + v;
    const u8 byte = g_u8(kVram + kVramPitch * line + 128 * (tpage & 15) + u / 2);
    const u32 index = (u & 1) != 0 ? byte >> 4 : byte & 15;
    const GuestPixelFormat& f = g_ref<GuestPixelFormat>(kPixelFormatTexture);
    const u32 bpp = f.bytes == 4 ? 4 : 2;
    const GuestAddr palette = Palette_Get(clut);
    u32 c = 0;
    if (InGuest(palette, 16 * bpp)) c = bpp == 4 ? g_u32(palette + 4 * index) : g_u16(palette + 2 * index);
    out[0] = ((c & f.r_mask) << (f.r_shift & 31)) >> 16;
    out[1] = ((c & f.g_mask) << (f.g_shift & 31)) >> 16;
    out[2] = ((c & f.b_mask) << (f.b_shift & 31)) >> 16;
}

// A packet colour byte scaled by a texel channel (128 = unchanged).
u8 ScaledByte(u32 channel, u32 b) noexcept {
    const u32 v = channel * b / 128;
    return static_cast<u8>(v > 255 ? 255 : v);
}

// A PolyFT3 whose three texel pairs are equal shows one texel: its colour is
// folded into the packet's, the packet becomes untextured and is drawn so.
bool OneTexel(GuestAddr p) noexcept {
    PolyFT3& q = g_ref<PolyFT3>(p);
    const u16 w0 = g_u16(p + offsetof(PolyFT3, uv0));
    if (g_u16(p + offsetof(PolyFT3, uv1)) != w0 || g_u16(p + offsetof(PolyFT3, uv2)) != w0) return false;
    u32 ch[3];
    TexelChannels(q.tpage, q.clut, q.uv0.u, q.uv0.v, ch);
    q.head.r = ScaledByte(ch[0], q.head.r);
    q.head.g = ScaledByte(ch[1], q.head.g);
    q.head.b = ScaledByte(ch[2], q.head.b);
    q.head.code = static_cast<u8>(q.head.code & ~kCodeTextured);
    return true;
}

// Flat textured triangles and quads: packed as xyz, uv and a word, 16 bytes a vertex.
void FlatTextured(GuestAddr p, u32 n, u32 type) noexcept {
    const bool one_texel = n == 3 && OneTexel(p);
    const PrimHead& h = g_ref<PrimHead>(p);
    const u32 code = h.code;
    const u32 tpage = g_u16(p + offsetof(PolyFT3, tpage));
    for (u32 i = 0; i < n; ++i) {
        PutXyz(Slot(i), XyzAt(p, 16, i));
        PutUv(Slot(i), g_ref<PacketUv>(p + 20 + 16 * i));
    }
    PutDiffuse(n, HeadColour(h, code, tpage));
    if (one_texel) Device_SetTexture(0, 0);
    else Tex_Bind(tpage, g_u16(p + offsetof(PolyFT3, clut)));
    DepthByTpage(tpage);
    FogByTpage(tpage);
    Blend(code, tpage);
    Shade(kShadeFlat);
    Draw(type, n);
}

// One vertex of a gouraud-textured packet, from +4: its colour bytes (the
// first in the head), xyz, texel pair and a word (CLUT, tpage or nothing).
#pragma pack(push, 1)
struct GouraudTexturedVertex {
    PacketRgb rgb;
    PacketXyz xyz;
    PacketUv uv;
    u16 word;
};
#pragma pack(pop)
static_assert(sizeof(GouraudTexturedVertex) == offsetof(PolyGT3, rgb1) - 4);
static_assert(offsetof(PolyGT3, xyz1) == 4 + sizeof(GouraudTexturedVertex) + offsetof(GouraudTexturedVertex, xyz));
static_assert(offsetof(PolyGT3, uv1) == 4 + sizeof(GouraudTexturedVertex) + offsetof(GouraudTexturedVertex, uv));

#if defined(__SSE2__)
// The slots' positions and colours of N (3 or 4) gouraud-textured vertices,
// four lanes at once: the colour and depth columns taken from the vertices'
// rows (colour, x, y, z), rhw 0.1 / z, the colours tinted; each vertex's x
// and y read as a pair and scaled by scale (sx, sy, 0, 0), and joined with
// its z and rhw into the slot's row (x, y, z, rhw). A triangle's fourth lane
// repeats its third vertex and is not stored. The same single operations as
// one vertex at a time, so the same bits; no lane multiplies a colour or a
// texel word.
template <u32 N>
void PutGouraudLanes(TlVertex* slot, const GouraudTexturedVertex* vertex, const TintLanes& tint,
                     __m128 scale) noexcept {
    const auto row = [vertex](u32 i) { return _mm_loadu_ps(reinterpret_cast<const float*>(&vertex[i])); };
    const __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(N == 4 ? 3 : 2);
    const __m128 c = _mm_movelh_ps(_mm_unpacklo_ps(r0, r1), _mm_unpacklo_ps(r2, r3));
    const __m128 z = _mm_movehl_ps(_mm_unpackhi_ps(r2, r3), _mm_unpackhi_ps(r0, r1));
    const __m128 rhw = _mm_div_ps(_mm_set1_ps(0.1f), z);
    const __m128 zr01 = _mm_unpacklo_ps(z, rhw), zr23 = _mm_unpackhi_ps(z, rhw);
    const __m128i d = tint.Words(_mm_castps_si128(c));
    const auto xy = [vertex, scale](u32 i) {
        return _mm_mul_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&vertex[i].xyz))), scale);
    };
    const __m128 xy0 = xy(0), xy1 = xy(1), xy2 = xy(2),
                 xy3 = xy(N == 4 ? 3 : 2);  // all read before any slot is written
    const auto put = [slot](u32 i, __m128 position, __m128i diffuse) {
        _mm_storeu_ps(&slot[i].x, position);
        slot[i].diffuse = static_cast<u32>(_mm_cvtsi128_si32(diffuse));
    };
    put(0, _mm_movelh_ps(xy0, zr01), d);
    put(1, _mm_shuffle_ps(xy1, zr01, _MM_SHUFFLE(3, 2, 1, 0)), _mm_shuffle_epi32(d, 1));
    put(2, _mm_movelh_ps(xy2, zr23), _mm_shuffle_epi32(d, 2));
    if constexpr (N == 4) put(3, _mm_shuffle_ps(xy3, zr23, _MM_SHUFFLE(3, 2, 1, 0)), _mm_shuffle_epi32(d, 3));
}

// The walk's scale as the lanes (sx, sy, 0, 0) a vertex's x and y are multiplied by.
__m128 g_scale_lanes;
#endif

// Gouraud textured triangles and quads (N vertices): colour, xyz, uv and a
// word, 20 bytes a vertex.
template <u32 N>
void GouraudTextured(GuestAddr p, u32 code, u32 type) noexcept {
    const bool quiet = g_quiet_run;
    const u32 tpage = g_u16(p + offsetof(PolyGT3, tpage));
    // The colours need the device to modulate the texture; the walker's
    // slots lie apart from its cache word, so setting it first is setting
    // it with the first colour.
#if defined(__SSE2__)
    const TintLanes& tint = TintLanes::Of(code, tpage);
    if (!quiet) ModulateTexture();
    const auto* const vertex = reinterpret_cast<const GouraudTexturedVertex*>(g_ptr(p) + 4);
    TlVertex* const slot = &Slot(0);
    PutGouraudLanes<N>(slot, vertex, tint, g_scale_lanes);
#pragma GCC unroll 4
    for (u32 i = 0; i < N; ++i) PutUv(slot[i], vertex[i].uv);
#else
    const Tint& tint = Tint::Of(code, tpage);
    if (!quiet) ModulateTexture();
    const WalkScale scale = g_scale;
    const auto* const vertex = reinterpret_cast<const GouraudTexturedVertex*>(g_ptr(p) + 4);
    TlVertex* const slot = &Slot(0);
#pragma GCC unroll 4
    for (u32 i = 0; i < N; ++i) {
        PutXyz(slot[i], vertex[i].xyz, scale);
        PutUv(slot[i], vertex[i].uv);
        slot[i].diffuse = tint.Word(vertex[i].rgb);
    }
#endif
    const u32 clut = g_u16(p + offsetof(PolyGT3, clut));
    const u64 states = tpage | clut << 16 | u64{code & kCodeSemi} << 32;
    if (states == g_textured_states) {
        if (quiet) return Dev_ReadyDrawAgain(type, slot, N);
        const bool fog = FogByTpage(tpage);  // the fog factors are the vertices' own
        const bool ready = Dev_DrawTlReady(type, slot, N);
        if (!ready) Device_DrawTl(type, kWalkerVertices, N);
        g_quiet_run = ready && !fog;
        return;
    }
    // The states set from here on may call other slots of the device's table.
    g_quiet_run = false;
    Tex_Bind(tpage, clut);
    const bool kept = Tex_BindKept();
    DepthNormal();
    FogByTpage(tpage);
    Blend(code, tpage);
    Shade(kShadeGouraud);
    g_textured_states = kept ? states : kNoStates;
    Draw(type, N);
}

// ---- 2D primitives ----------------------------------------------------------------------

// Four corners of a rectangle of w x h drawing units at (x, y), all at depth z.
void PutRect(f32 x, f32 y, f32 w, f32 h, f32 z, f32 rhw) noexcept {
    const f32 x0 = x * g_scale.x, x1 = (x + w) * g_scale.x;
    const f32 y0 = y * g_scale.y, y1 = (y + h) * g_scale.y;
    const f32 xs[4] = {x0, x1, x0, x1};
    const f32 ys[4] = {y0, y0, y1, y1};
    for (u32 i = 0; i < 4; ++i) {
        TlVertex& v = Slot(i);
        v.x = xs[i];
        v.y = ys[i];
        v.z = z;
        v.rhw = rhw;
    }
}

// Texture coordinates of a rectangle: corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
void PutRectUv(f32 left, f32 right, f32 top, f32 bottom) noexcept {
    const f32 us[4] = {left, right, left, right};
    const f32 vs[4] = {top, top, bottom, bottom};
    for (u32 i = 0; i < 4; ++i) {
        Slot(i).u = us[i];
        Slot(i).v = vs[i];
    }
}

// A plain rectangle in one colour.
void TileRect(GuestAddr p, u32 code) noexcept {
    const TilePacket& t = g_ref<TilePacket>(p);
    const u32 tpage = CurrentTpage();
    PutRect(t.pos.x, t.pos.y, t.w, t.h, t.pos.z, 0.1f / t.pos.z);
    PutDiffuse(4, HeadColour(t.head, code, tpage));
    Device_SetTexture(0, 0);
    Draw2d(code, tpage, kPrimTriangleStrip, 4);
}

// A single point.
void TilePoint(GuestAddr p, u32 code) noexcept {
    const Tile1Packet& t = g_ref<Tile1Packet>(p);
    const u32 tpage = CurrentTpage();
    PutXyz(Slot(0), t.pos);
    Slot(0).diffuse = HeadColour(t.head, code, tpage);
    Device_SetTexture(0, 0);
    Draw2d(code, tpage, kPrimPointList, 1);
}

// A textured rectangle of w x h drawing units showing texels (u, v) up to
// (u + s w - 1, v + s h - 1) of the current tpage.
void SpriteRect(GuestAddr p, u32 code, f32 w, f32 h, i32 tw, i32 th, u32 step) noexcept {
    const SpriteFixedPacket& s = g_ref<SpriteFixedPacket>(p);
    const u32 tpage = CurrentTpage();
    PutRect(s.pos.x, s.pos.y, w, h, s.pos.z, 0.1f / s.pos.z);
    const i32 u = s.u, v = s.v;
    PutRectUv(Texel(u), Texel(u + static_cast<i32>(step) * tw - 1), Texel(v),
              Texel(v + static_cast<i32>(step) * th - 1));
    PutDiffuse(4, HeadColour(s.head, code | kCodeTextured, tpage));
    Tex_Bind(tpage, s.clut);
    Draw2d(code, tpage, kPrimTriangleStrip, 4);
}

// A sprite of the packet's own size (Sprite, and SpriteHalf with step 2).
void SpriteSized(GuestAddr p, u32 code, u32 step) noexcept {
    const SpritePacket& s = g_ref<SpritePacket>(p);
    SpriteRect(p, code, s.w, s.h, s.w, s.h, step);
}

// A text glyph: four corners at depth 0.01, texture coordinates in 2-texel
// steps of the 32x32 glyph texture, drawn with the opaque blend state.
void GlyphQuad(GuestAddr p, u32 code) noexcept {
    const GlyphQuadPacket& q = g_ref<GlyphQuadPacket>(p);
    for (u32 i = 0; i < 4; ++i) {
        const GlyphCorner& c = q.corner[i];
        TlVertex& v = Slot(i);
        v.x = c.x * g_scale.x;
        v.y = c.y * g_scale.y;
        v.z = 0.01f;
        v.rhw = 0.1f;
        v.u = static_cast<f32>(c.u) * 2.0f / 32.0f;
        v.v = static_cast<f32>(c.v) * 2.0f / 32.0f;
    }
    PutDiffuse(4, HeadColour(q.head, code, 0));
    Glyph_Bind(q.corner[1].word, q.corner[0].word);  // unbinds the texture when it has none
    Draw2d(0, 0, kPrimTriangleStrip, 4);
}

// a / b, or 0 for a texture of no size.
f32 Ratio(f32 a, u32 b) noexcept { return b != 0 ? a / static_cast<f32>(b) : 0.0f; }

// A composed image: the box of the bound image scaled and placed at (x, y),
// mirrored by tpage bit 10, its texels sampled at their centres.
void ImageSprite(GuestAddr p, u32 code) noexcept {
    const ImageSpritePacket& q = g_ref<ImageSpritePacket>(p);
    Image_Bind(q.first_tile, q.tile_count, q.clut);  // unbinds the texture when it has none
    const ComposedImage& img = g_ref<ComposedImage>(kComposedImageAddr);
    PutDiffuse(4, HeadColour(q.head, code, q.tpage));
    const f32 gl = img.left * q.scale_x, gr = img.right * q.scale_x;
    const bool mirror = (q.tpage & kImageSpriteMirror) != 0;
    const f32 x0 = (mirror ? q.x - gl : q.x + gl) * g_scale.x;
    const f32 x1 = (mirror ? q.x - gr : q.x + gr) * g_scale.x;
    const f32 y0 = (img.top * q.scale_y + q.y) * g_scale.y;
    const f32 y1 = (img.bottom * q.scale_y + q.y) * g_scale.y;
    const f32 xs[4] = {x0, x1, x0, x1};
    const f32 ys[4] = {y0, y0, y1, y1};
    for (u32 i = 0; i < 4; ++i) {
        TlVertex& v = Slot(i);
        v.x = xs[i];
        v.y = ys[i];
        v.z = 0.01f;
        v.rhw = 0.1f;
    }
    PutRectUv(Ratio(0.5f, img.tex_width), Ratio(img.width - 0.5f, img.tex_width), Ratio(0.5f, img.tex_height),
              Ratio(img.height - 0.5f, img.tex_height));
    Depth2d();
    // The slots' specular words hold no factor of this image: fog stays off.
    FogOff();
    Blend(code, q.tpage);
    Shade(kShadeFlat);
    Draw(kPrimTriangleStrip, 4);
}

// A run of background mask tiles from the mask vertex buffer, opaque, with no
// depth test, so that texels with the alpha bit hide what lies behind.
void MaskRun(GuestAddr p) noexcept {
    const MaskRunPacket& m = g_ref<MaskRunPacket>(p);
    if (g_u32(kMaskVertexBufferWord) == 0) {
        Device_EndScene();
        Masks_Upload(0);
        Device_BeginScene();
    }
    Device_EndScene();
    Device_BeginScene();
    Depth2d();
    // The tiles' specular words carry their cell data, not fog factors.
    FogOff();
    Shade(kShadeFlat);
    Blend(0, 0);
    Device_SetTexture(0, g_u32(kMaskTextureWords + 4 * u32{m.mask_page}));
    Device_DrawPrimitiveVB(kPrimTriangleList, g_u32(kMaskVertexBufferWord), m.first_vertex, m.vertex_count,
                           kMaskDrawFlags);
}

// A rectangle of the previous frame's picture; nothing until a capture exists.
void ScreenCopy(GuestAddr p, u32 code) noexcept {
    g_set_u16(kScreenCopyMetWord, 1);
    if (g_u16(kCaptureExistsWord) == 0) return;
    const ScreenCopyPacket& s = g_ref<ScreenCopyPacket>(p);
    PutDiffuse(4, HeadColour(s.head, code, s.blend));
    PutRect(s.x, s.y, s.w, s.h, 0.99f, 0.1f);
    for (u32 i = 0; i < 4; ++i) Slot(i).specular = 0;
    const f32 k = g_f32(kCaptureScale);
    const u32 tw = g_u16(kScreenCopyTexWidth), th = g_u16(kScreenCopyTexHeight);
    PutRectUv(Ratio(s.u * k, tw), Ratio((s.u + s.src_w) * k, tw), Ratio(s.v * k, th), Ratio((s.v + s.src_h) * k, th));
    Device_SetTexture(0, g_u32(kScreenCopyTextureWord));
    Draw2d(code, s.blend, kPrimTriangleStrip, 4);
}

// ---- mode packets ----------------------------------------------------------------------

// The current texture window from a guest rectangle; false when it does not lie in guest memory.
bool LoadWindow(GuestAddr rect) noexcept {
    if (!InGuest(rect, sizeof(GfxRect))) return false;
    g_write(kWalkerTexWindow, g_ptr(rect), sizeof(GfxRect));
    return true;
}

// A drawing-area packet: the corners (10 bits each, the bottom-right one
// inclusive) in the code word's low bits and the next word, in video-memory
// rows of the buffer being drawn (buffer 1 lies 256 rows down). The draws
// that follow land only inside it, scaled to the window like the vertices; a
// rectangle that is empty or leaves nothing of the screen, or covers all of
// it, lifts the clip.
void DrawArea(GuestAddr p) noexcept {
    constexpr i32 kScreenW = 320, kScreenH = 240, kBuffer1Rows = 256;
    const DrawAreaPacket& a = g_ref<DrawAreaPacket>(p);
    const i32 rows = (g_u32(kBufferIndexWord) & 1) != 0 ? kBuffer1Rows : 0;
    const i32 x0 = static_cast<i32>(a.code_word & 0x3FF), y0 = static_cast<i32>((a.code_word >> 10) & 0x3FF) - rows;
    const i32 x1 = static_cast<i32>(a.area & 0x3FF), y1 = static_cast<i32>((a.area >> 10) & 0x3FF) - rows;
    const i32 l = std::max(x0, 0), t = std::max(y0, 0);
    const i32 r = std::min(x1 + 1, kScreenW), b = std::min(y1 + 1, kScreenH);
    g_clipped = true;
    if (r <= l || b <= t || (l == 0 && t == 0 && r == kScreenW && b == kScreenH)) {
        Device_SetScissor(0, 0, 0, 0);
        return;
    }
    const auto sx = [](i32 v) { return static_cast<i32>(std::lround(v * g_scale.x)); };
    const auto sy = [](i32 v) { return static_cast<i32>(std::lround(v * g_scale.y)); };
    Device_SetScissor(sx(l), sy(t), sx(r) - sx(l), sy(b) - sy(t));
}

// Every code that draws nothing: draw modes, texture windows, video-memory
// moves; the rest is ignored. False when the packet carries a bad address.
bool ModePacket(GuestAddr p, u32 code) noexcept {
    switch (code) {
        case kCodeDrawModeE0:
        case kCodeDrawMode: {
            const DrawModePacket& m = g_ref<DrawModePacket>(p);
            if (m.window != 0 && !InGuest(m.window, sizeof(GfxRect))) return false;
            g_set_u16(kWalkerTpage, m.tpage);
            g_set_u8(kWalkerOnDisplay, m.flags & kDrawModeOnDisplay);
            g_set_u8(kWalkerDither, (m.flags & kDrawModeDither) >> 1);
            if (m.window != 0) LoadWindow(m.window);
            return true;
        }
        case kCodeMoveImage: {
            const MoveImagePacket& m = g_ref<MoveImagePacket>(p);
            Vram_Move(p + offsetof(MoveImagePacket, rect), m.dest_x, m.dest_y);
            return true;
        }
        case kCodeTexWindow: return LoadWindow(g_ref<TexWindowPacket>(p).window);
        case kCodeDrawArea: DrawArea(p); return true;
        case kCodeMoveClut: {
            const MoveImagePacket& m = g_ref<MoveImagePacket>(p);
            Vram_Copy(p + offsetof(MoveImagePacket, rect), m.dest_x, m.dest_y);
            return true;
        }
        default: return true;
    }
}

// One primitive packet by its code; false when it carries a bad address.
bool DrawPacket(GuestAddr p, u32 code) noexcept {
    // Gouraud-textured polygons are most of a scene: their two codes differ
    // in one bit, which picks the converter without the table of codes.
    constexpr u32 kTriangleOrQuad = kCodePolyGT3 ^ kCodePolyGT4;
    static_assert(kTriangleOrQuad == 8 && (kCodePolyGT3 & kTriangleOrQuad) == 0);
    if ((code & (kCodeKindMask & ~kTriangleOrQuad)) == kCodePolyGT3) {
        if ((code & kTriangleOrQuad) != 0) {
            GouraudTextured<4>(p, code, kPrimTriangleStrip);
        } else {
            GouraudTextured<3>(p, code, kPrimTriangleList);
        }
        return true;
    }
    g_textured_states = kNoStates;
    g_quiet_run = false;
    const u32 kind = code & kCodeKindMask;
    switch (kind) {
        case kCodePolyF3: FlatUntextured(p, code, 3, kPrimTriangleList, true); return true;
        case kCodePolyFT3: FlatTextured(p, 3, kPrimTriangleList); return true;
        case kCodePolyF4: FlatUntextured(p, code, 4, kPrimTriangleStrip, true); return true;
        case kCodePolyFT4: FlatTextured(p, 4, kPrimTriangleStrip); return true;
        case kCodePolyG3: GouraudUntextured(p, code, 3, kPrimTriangleList); return true;
        case kCodePolyG4: GouraudUntextured(p, code, 4, kPrimTriangleStrip); return true;
        case kCodeLineF2: FlatUntextured(p, code, 2, kPrimLineStrip, false); return true;
        case kCodeLineF3: FlatUntextured(p, code, 3, kPrimLineStrip, false); return true;
        case kCodeLineF4: FlatUntextured(p, code, 4, kPrimLineStrip, false); return true;
        case kCodeLineG2: GouraudUntextured(p, code, 2, kPrimLineStrip); return true;
        case kCodeLineG3: GouraudUntextured(p, code, 3, kPrimLineStrip); return true;
        case kCodeLineG4: GouraudUntextured(p, code, 4, kPrimLineStrip); return true;
        case kCodeTile: TileRect(p, code); return true;
        case kCodeSprite: SpriteSized(p, code, 1); return true;
        case kCodeTile1: TilePoint(p, code); return true;
        case kCodeGlyphQuad: GlyphQuad(p, code); return true;
        case kCodeSprite8: SpriteRect(p, code, 8.0f, 8.0f, 8, 8, 1); return true;
        case kCodeSprite16: SpriteRect(p, code, 16.0f, 16.0f, 16, 16, 1); return true;
        case kCodeSpriteHalf: SpriteSized(p, code, 2); return true;
        case kCodeImageSprite: ImageSprite(p, code); return true;
        case kCodeMaskRun: MaskRun(p); return true;
        case kCodeScreenCopy: ScreenCopy(p, code); return true;
        default: return ModePacket(p, code & kCodeKindMask);
    }
}

// A list that cannot be followed further: reported once per run.
void ReportStop(GuestAddr node) noexcept {
    if (g_stop_reported) return;
    g_stop_reported = true;
    std::fprintf(stderr, "gfx: ordering-table walk stopped at 0x%06X\n", node);
}

// The most bytes PacketSize gives.
constexpr u32 LargestPacket() noexcept {
    u32 most = 0;
    for (u32 code = 0; code < 256; ++code) most = std::max<u32>(most, PacketSize(code));
    return most;
}
constexpr u32 kLargestPacket = LargestPacket();

// Follows the list from start to the end node, drawing every primitive. A
// node that lies far enough inside guest memory holds the largest packet
// whole, so its link, code and size pass their checks without asking.
void WalkList(GuestAddr start) noexcept {
    GuestAddr node = start;
    for (u32 visited = 0;; ++visited) {
        const bool inside = node - kGuestLow <= kGuestSize - kLargestPacket;
        if (!inside && !InGuest(node, 4)) return ReportStop(node);
        const u32 link = g_u32(node);
        if (link == kLinkEnd) return;
        if (visited >= kWalkMaxNodes) return ReportStop(node);
        if (!Link_IsPrim(link)) {
            node = Link_Next(link);
            continue;
        }
        if (!inside && !InGuest(node, 8)) return ReportStop(node);
        const u32 code = g_u8(node + kPacketCodeOffset);
        if (!inside && !InGuest(node, PacketSize(code & kCodeKindMask))) return ReportStop(node);
        if (!DrawPacket(node, code)) return ReportStop(node);
        node = Link_Next(g_u32(node));  // as the packet left it
    }
}

}  // namespace

// Skipped when drawing into the displayed area is off; otherwise the list is
// drawn between a BeginScene and an EndScene, and a ScreenCopy met on the way
// has the finished picture captured for the next frame.
void OtDraw(GuestAddr start) noexcept {
    if (g_u8(kWalkerOnDisplay) == 0) return;
    g_set_u16(kScreenCopyMetWord, 0);
    g_scale.x = g_f32(kScaleX);
    g_scale.y = g_f32(kScaleY);
#if defined(__SSE2__)
    g_scale_lanes = _mm_setr_ps(g_scale.x, g_scale.y, 0.0f, 0.0f);
#endif
    g_clipped = false;
    g_textured_states = kNoStates;
    g_quiet_run = false;
    Device_BeginScene();
    WalkList(start);
    // The next walk, and whatever draws between, starts on the whole screen.
    if (g_clipped) Device_SetScissor(0, 0, 0, 0);
    g_clipped = false;
    Device_EndScene();
    Glyph_ClearUsed();
    if (g_u16(kScreenCopyMetWord) != 0) {
        Screen_Capture();
        g_set_u16(kCaptureExistsWord, 1);
    } else {
        g_set_u16(kCaptureExistsWord, 0);
    }
}
