// Scene drawing: the frame sequence, the view-matrix pass, the object model
// drawer with its lighting, the ground shadows and the letterbox bars.
#include "gfx/draw/scene_draw.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/device/masks.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/effect_draw.h"
#include "gfx/draw/text_draw.h"
#include "gfx/draw/world_calls.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"

namespace {

constexpr u32 kVisibleBits = kObjActive | kObjVisible;
constexpr u32 kFlagsOffset = offsetof(ObjectRecord, flags);  // the same in every record with a body
constexpr u32 kLightEveryPart = 0x01;                        // ObjectRecord +0xFE
constexpr u8 kEffWorldOriented = 0x01;                       // EffectObject draw flags
constexpr u8 kEff2dSprites = 0x80;

constexpr u32 kModelTriBytes = 12;
constexpr u32 kModelQuadBytes = 16;
constexpr u32 kSizeGT3 = 9, kSizeGT4 = 12, kSizeFT4 = 9;
constexpr u32 kMaskBits = 32;  // part mask: one bit per part entry

// Shadows.
constexpr u8 kShadowOn = 0x80;
constexpr u8 kShadowHeight = 0x30;  // height source bits
constexpr u8 kShadowOwnY = 0x10;
constexpr u8 kShadowFloor = 0x20;
constexpr u8 kShadowPart = 0x0F;
constexpr u32 kShadowColour = 0x2E202020;  // textured quad, semi-transparent, colour 32
constexpr u16 kShadowClut = 0x7DC1;
constexpr u16 kShadowTpage = 0x44B;  // depth test off, subtractive, page x 704
constexpr i16 kShadowCorner = 400;
constexpr u32 kShadowScratch = 56;  // angles 8, scale 16, corners 32

// Letterbox.
constexpr f32 kBarHeight = 28.0f;
constexpr f32 kLowerBarY = 212.0f;
constexpr i16 kBarWidth = 320;

// The view rotation of the camera.
GuestAddr CameraMatrix() noexcept { return VSN_GS_ADDR(camera_matrix); }

bool Shown(u32 flags) noexcept { return (flags & kVisibleBits) == kVisibleBits; }

u32 RecordFlags(GuestAddr a) noexcept { return g_u32(a + kFlagsOffset); }

// Light matrix rows = the part's world rotation transposed x each of its three
// light directions (through the rotation register, 16-bit results), colour
// matrix = the part's light colour matrix.
void SetUpLights(GuestAddr part) noexcept {
    TransposeMatrix(part + offsetof(PartRecord, world), kWorkMatrix);
    SetRotMatrix(kWorkMatrix);
    gte_ldv3c(part + offsetof(PartRecord, light_dirs));
    gte_rtv0();
    gte_stsv(kWorkMatrix);
    gte_rtv1();
    gte_stsv(kWorkMatrix + 6);
    gte_rtv2();
    gte_stsv(kWorkMatrix + 12);
    SetLightMatrix(kWorkMatrix);
    SetColorMatrix(part + offsetof(PartRecord, light_colour));
}

// Loads and stores through one base pointer held in a register: the
// drawers below store into packets between their loads, and through the
// guest accessors each store would make the base be read again.
struct Mem {
    u8* const base = g_ptr(0);
    template <typename T>
    T Get(GuestAddr a) const noexcept {
        T v;
        std::memcpy(&v, base + a, sizeof v);
        return v;
    }
    template <typename T>
    void Put(GuestAddr a, T v) const noexcept {
        std::memcpy(base + a, &v, sizeof v);
    }
};

// `triples` triples of the model from vertex v through the part's registers
// into the work area: screen points, depths (a depth past slot 1023 made
// 1023 << s), slots and lit colours. The library transforms and lights the
// run; its depths are then capped and slotted. Where the model's lists lie
// over the work area, a triple's vertices must be read after the triple
// before it is slotted, so the run goes one triple at a time.
void TransformTriples(GuestAddr vertices, GuestAddr normals, u32 v, u32 triples, u32 s) noexcept {
    const u64 first = u64{vertices} + 8 * v, n = u64{triples} * 24;
    auto over_work = [](u64 a, u64 bytes) { return a < kWorkEnd && kWorkDepth < a + bytes; };
    const u32 run = over_work(first, n) || over_work(u64{normals} + 8 * v, n) ? 1 : triples;
    for (u32 done = 0; done < triples; done += run) {
        const u32 at = v + 3 * done;
        Gte_TransformLitTriples(run, vertices + 8 * at, normals + 8 * at, kWorkScreen + 8 * at, kWorkDepth + 4 * at,
                                kWorkColour + 4 * at);
        const Mem m;
        u32 k = at;
#if defined(__SSE2__)
        // Four at a time: a depth whose slot is past the last is replaced
        // (the others stored as they are), then the slots, every one under
        // 1024 and so packed exactly.
        const __m128i shift = _mm_cvtsi32_si128(static_cast<i32>(s));
        const __m128i flip = _mm_set1_epi32(static_cast<i32>(0x80000000u));
        const __m128i last = _mm_set1_epi32(static_cast<i32>(kLastSlot ^ 0x80000000u));
        const __m128i capped = _mm_set1_epi32(static_cast<i32>(kLastSlot << s));
        for (; k + 4 <= at + 3 * run; k += 4) {
            __m128i* const at_depth = reinterpret_cast<__m128i*>(m.base + kWorkDepth + 4 * k);
            __m128i depth = _mm_loadu_si128(at_depth);
            const __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(_mm_srl_epi32(depth, shift), flip), last);
            depth = _mm_or_si128(_mm_and_si128(over, capped), _mm_andnot_si128(over, depth));
            _mm_storeu_si128(at_depth, depth);
            const __m128i slot = _mm_srl_epi32(depth, shift);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(m.base + kWorkSlot + 2 * k), _mm_packs_epi32(slot, slot));
        }
#endif
        for (; k < at + 3 * run; ++k) {
            u32 depth = m.Get<u32>(kWorkDepth + 4 * k);
            if ((depth >> s) >= kSceneOtSlots) {
                depth = kLastSlot << s;
                m.Put<u32>(kWorkDepth + 4 * k, depth);
            }
            m.Put<i16>(kWorkSlot + 2 * k, static_cast<i16>(depth >> s));
        }
    }
}

// What a polygon takes from one work-area vertex: the 16 bytes a packet
// holds for it, in their packet order (colour word, point, z: a depth past
// the eye's plane as the packet takes it), the byte offset of its slot's
// entry in the table (the slot kept inside the table) and its cull bits:
// one for each side of the screen it lies off, and kInFront when its depth
// is not 0 (a depth of 0 is at or behind the eye).
// A polygon is kept where the cull bits of its vertices ANDed are kInFront.
struct alignas(32) PolyVertex {
    u32 colour;
    ScreenPoint xy;
    f32 z;
    u32 entry;
    u32 cull;
};
static_assert(offsetof(PolyVertex, xy) == 4 && offsetof(PolyVertex, z) == 12 && sizeof(PolyVertex) == 32);

constexpr u32 kOffLeft = 1, kOffRight = 2, kOffAbove = 4, kOffBelow = 8, kInFront = 16;

// The work-area vertices of one call's lists: those the transform has just
// written taken all at once (Fill), any other read the first time a polygon
// names it. The lists write packets, links, the registers and the clip's
// scratch vector, never the work area, so a vertex read once stays as the
// work area holds it for every list of the call.
class WorkVertices {
   public:
    explicit WorkVertices(const Mem& m, u32 s) noexcept : m_(m), s_(s) {
        if (++generation_ == 0) {  // wrapped: no stamp may match by chance
            std::fill(std::begin(stamp_), std::end(stamp_), 0u);
            generation_ = 1;
        }
    }
    // Vertices 0 .. n - 1 (n at most kWorkVertices) read now, four at a
    // time where the vector steps are at hand.
    void Fill(u32 n) noexcept {
        u32 v = 0;
#if defined(__SSE2__)
        for (; v + 4 <= n; v += 4) ReadFour(v);
#endif
        for (; v < n; ++v) Read(v);
        filled_ = n;
    }
    // How many vertices Fill took.
    u32 Filled() const noexcept { return filled_; }
    // Vertex v, below kWorkVertices.
    const PolyVertex& operator[](u32 v) noexcept {
        if (v >= filled_ && stamp_[v] != generation_) {
            stamp_[v] = generation_;
            Read(v);
        }
        return vertex_[v];
    }
    // Vertex v, below Filled().
    const PolyVertex& Taken(u32 v) const noexcept { return vertex_[v]; }
    // Vertex v, below kWorkVertices, out of line: for the polygons that name one past Filled().
    [[gnu::noinline]] const PolyVertex& Lookup(u32 v) noexcept { return (*this)[v]; }

   private:
    void Read(u32 v) noexcept {
        PolyVertex& w = vertex_[v];
        const f32 x = m_.Get<f32>(kWorkScreen + 8 * v), y = m_.Get<f32>(kWorkScreen + 8 * v + 4);
        const u32 depth = m_.Get<u32>(kWorkDepth + 4 * v);
        w.xy = ScreenPoint{x, y};
        w.z = Draw_DepthZ(depth, s_);
        w.colour = m_.Get<u32>(kWorkColour + 4 * v);
        w.entry = 4 * static_cast<u32>(std::clamp<i32>(m_.Get<i16>(kWorkSlot + 2 * v), 0, kLastSlot));
        w.cull = (x < 0.0f ? kOffLeft : 0) | (x > 320.0f ? kOffRight : 0) | (y < 0.0f ? kOffAbove : 0) |
                 (y > 240.0f ? kOffBelow : 0) | (depth != 0 ? kInFront : 0);
    }

#if defined(__SSE2__)
    // Read(v) .. Read(v + 3) side by side: the same comparisons, and the
    // same exact product of the depth and the power of two rounded once.
    void ReadFour(u32 v) noexcept {
        const u8* const b = m_.base;
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const f32*>(b + kWorkScreen + 8 * v));       // x0 y0 x1 y1
        const __m128 c = _mm_loadu_ps(reinterpret_cast<const f32*>(b + kWorkScreen + 8 * v + 16));  // x2 y2 x3 y3
        const __m128 x = _mm_shuffle_ps(a, c, _MM_SHUFFLE(2, 0, 2, 0)),
                     y = _mm_shuffle_ps(a, c, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128i depth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + kWorkDepth + 4 * v));
        const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + kWorkColour + 4 * v));
        __m128i slot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + kWorkSlot + 2 * v));
        slot = _mm_min_epi16(_mm_max_epi16(slot, _mm_setzero_si128()), _mm_set1_epi16(static_cast<i16>(kLastSlot)));
        slot = _mm_unpacklo_epi16(_mm_slli_epi16(slot, 2), _mm_setzero_si128());  // 4 x 1023 fits in 16 bits
        // The depths as unsigned: flipped into the signed range, widened, and 2^31 added back.
        const __m128i flipped = _mm_xor_si128(depth, _mm_set1_epi32(static_cast<i32>(0x80000000u)));
        const __m128d bias = _mm_set1_pd(2147483648.0), scale = _mm_set1_pd(Draw_DepthScale(s_));
        const __m128d lo = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(flipped), bias), scale);
        const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(flipped, 8)), bias), scale);
        const __m128 z = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        const __m128 zero = _mm_setzero_ps();
        auto bits = [](__m128 mask, u32 bit) {
            return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(static_cast<i32>(bit)));
        };
        __m128i cull = _mm_or_si128(bits(_mm_cmplt_ps(x, zero), kOffLeft),
                                    bits(_mm_cmpgt_ps(x, _mm_set1_ps(320.0f)), kOffRight));
        cull = _mm_or_si128(cull, _mm_or_si128(bits(_mm_cmplt_ps(y, zero), kOffAbove),
                                               bits(_mm_cmpgt_ps(y, _mm_set1_ps(240.0f)), kOffBelow)));
        cull = _mm_or_si128(cull, _mm_andnot_si128(_mm_cmpeq_epi32(depth, _mm_setzero_si128()),
                                                   _mm_set1_epi32(static_cast<i32>(kInFront))));
        // Four vertices' (colour, x, y, z) rows out of the four columns.
        const __m128 cx0 = _mm_unpacklo_ps(_mm_castsi128_ps(colour), y);  // c0 y0 c1 y1
        const __m128 cx1 = _mm_unpackhi_ps(_mm_castsi128_ps(colour), y);  // c2 y2 c3 y3
        const __m128 xz0 = _mm_unpacklo_ps(x, z);                         // x0 z0 x1 z1
        const __m128 xz1 = _mm_unpackhi_ps(x, z);                         // x2 z2 x3 z3
        const __m128i sc0 = _mm_unpacklo_epi32(slot, cull), sc1 = _mm_unpackhi_epi32(slot, cull);
        PolyVertex* const w = vertex_ + v;
        _mm_store_ps(reinterpret_cast<f32*>(&w[0]), _mm_unpacklo_ps(cx0, xz0));
        _mm_store_ps(reinterpret_cast<f32*>(&w[1]), _mm_unpackhi_ps(cx0, xz0));
        _mm_store_ps(reinterpret_cast<f32*>(&w[2]), _mm_unpacklo_ps(cx1, xz1));
        _mm_store_ps(reinterpret_cast<f32*>(&w[3]), _mm_unpackhi_ps(cx1, xz1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&w[0].entry), sc0);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&w[1].entry), _mm_srli_si128(sc0, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&w[2].entry), sc1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&w[3].entry), _mm_srli_si128(sc1, 8));
    }

#endif

    const Mem& m_;
    const u32 s_;
    u32 filled_ = 0;
    static inline u32 generation_ = 0;
    static inline u32 stamp_[kWorkVertices] = {};
    static inline PolyVertex vertex_[kWorkVertices];
};

// The normal clips of a list: the registers take the three points and the
// result of each, as Gte_NormalClip3 leaves them, and kWorkVector the
// result. Where the list lies over the registers each clip goes through
// them; elsewhere a clip is worked out from the points at hand and only
// the last one of the list is made through the registers.
class ListClips {
   public:
    ListClips(GuestAddr list, u32 bytes) noexcept
        : through_registers_(list < kGeomRegistersEnd && kGeomRegisters < u64{list} + bytes) {}
    ~ListClips() {
        if (last_[0] != kNone)
            Gte_NormalClip3(kWorkScreen + 8 * last_[0], kWorkScreen + 8 * last_[1], kWorkScreen + 8 * last_[2]);
    }
    template <size_t N>
    i32 operator()(const Mem& m, const u32 (&idx)[N], const PolyVertex* const (&w)[N]) noexcept {
        i32 opz;
        if (through_registers_) {
            opz = Gte_NormalClip3(kWorkScreen + 8 * idx[0], kWorkScreen + 8 * idx[1], kWorkScreen + 8 * idx[2]);
        } else {
            opz = Gte_NormalClipOf(w[0]->xy, w[1]->xy, w[2]->xy);
            for (size_t k = 0; k < 3; ++k) last_[k] = idx[k];
        }
        m.Put<i32>(kWorkVector, opz);
        return opz;
    }

   private:
    static constexpr u32 kNone = ~0u;
    const bool through_registers_;
    u32 last_[3] = {kNone, kNone, kNone};
};

// The packet pointer of one list in a local: a list takes its packets one
// after the other and nothing it calls reads or writes the pointer, so it
// is read once and written back when the list ends. A packet that does not
// fit, or a pointer outside its area, goes through Packet_Alloc, which
// refuses it as it refuses every other.
class ListPackets {
   public:
    explicit ListPackets(const Mem& m) noexcept : m_(m) {
        const u32 b = m.Get<u32>(kBufferIndexWord);
        const GuestAddr start = PacketArea_Addr(b), end = start + kPacketAreaSize;
        next_ = m.Get<u32>(kPacketPointerWord);
        end_ = b <= 1 && next_ >= start && next_ <= end ? end : 0;
    }
    ~ListPackets() { m_.Put<u32>(kPacketPointerWord, next_); }
    ListPackets(const ListPackets&) = delete;
    ListPackets& operator=(const ListPackets&) = delete;

    // Packet_Alloc(size) with the pointer at hand.
    GuestAddr Take(u32 size) noexcept {
        if (u64{next_} + size <= end_) [[likely]] {
            const GuestAddr p = next_;
            next_ += size;
            if (p == 0) __builtin_unreachable();  // a packet in the area: the areas lie above 0
            static_assert(kPacketArea0 != 0 && kPacketArea1 != 0);
            return p;
        }
        const Refusal r = Refused(next_, size);
        next_ = r.next;
        return r.packet;
    }

   private:
    // Where the area has no room left, or the pointer lies outside it: the
    // packet Packet_Alloc gives (0) and the pointer after it, out of line
    // and by value, so that the pointer stays in a register.
    struct Refusal {
        GuestAddr packet, next;
    };
    [[gnu::noinline]] static Refusal Refused(GuestAddr next, u32 size) noexcept {
        g_set_u32(kPacketPointerWord, next);
        const GuestAddr p = Packet_Alloc(size);
        return {p, g_u32(kPacketPointerWord)};
    }

    const Mem& m_;
    GuestAddr next_;
    u64 end_;  // the end of the area, 0 for a pointer outside it
};

// One model polygon's vertices from the work area; false when it is
// dropped: a vertex past the work area (not transformed), a back face (the
// normal clip), every point off one side of the screen (Draw_OffScreen), or
// a depth of 0.
template <size_t N>
bool LoadPolygon(const Mem& m, WorkVertices& work, ListClips& clip, const u32 (&idx)[N],
                 const PolyVertex* (&w)[N]) noexcept {
#pragma GCC unroll 4
    for (size_t k = 0; k < N; ++k)
        if (idx[k] >= kWorkVertices) return false;
#pragma GCC unroll 4
    for (size_t k = 0; k < N; ++k) w[k] = &work[idx[k]];
    if (clip(m, idx, w) < 0) return false;
    u32 cull = ~0u;
#pragma GCC unroll 4
    for (size_t k = 0; k < N; ++k) cull &= w[k]->cull;
    return cull == kInFront;
}

// The gouraud-textured packets of a triangle (N = 3) or quad list from the
// work area. A record is N vertex indices, then texel pairs: a triangle's
// at +8, +10, +6 for its vertices, a quad's at +8 + 2k. Vertex k of the
// packet has its colour word at +4 + 20k (the first one's top byte is the
// code), its point at +8 + 20k and its texel pair at +20 + 20k. The fields
// are stored in the order of the packet's rules: colours, points, texel
// pairs read from the record one by one, code, page and palette.
template <size_t N>
void ModelListInTurn(const Mem& m, WorkVertices& work, GuestAddr list, u32 count, u32 texture) noexcept {
    constexpr u32 kRecord = N == 4 ? kModelQuadBytes : kModelTriBytes;
    constexpr u32 kSize = N == 4 ? kSizeGT4 : kSizeGT3;
    constexpr u32 kBytes = N == 4 ? sizeof(PolyGT4) : sizeof(PolyGT3);
    constexpr u8 kCode = N == 4 ? kCodePolyGT4 : kCodePolyGT3;
    constexpr u32 kUv[4] = {8, 10, N == 4 ? 12u : 6u, 14};
    ListClips clip(list, kRecord * count);
    ListPackets packets(m);
    const GuestAddr table = Draw_SceneSlot(0);
    const u16 tpage = static_cast<u16>(texture | kTpageFog), clut = static_cast<u16>(texture >> 16);
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr r = list + kRecord * i;
        u32 idx[N];
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) idx[k] = m.Get<u16>(r + 2 * k);
        const PolyVertex* w[N];
        if (!LoadPolygon(m, work, clip, idx, w)) continue;
        const GuestAddr p = packets.Take(kBytes);
        if (p == 0) return;
        u32 entry = 0;
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) {
            m.Put<u32>(p + 4 + 20 * k, w[k]->colour);
            entry = std::max(entry, w[k]->entry);
        }
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) {
            m.Put(p + 8 + 20 * k, w[k]->xy);
            m.Put(p + 16 + 20 * k, w[k]->z);
        }
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) m.Put<u16>(p + 20 + 20 * k, m.Get<u16>(r + kUv[k]));
        m.Put<u8>(p + kPacketCodeOffset, m.Get<u8>(p + kPacketCodeOffset) | kCode);
        m.Put<u16>(p + offsetof(PolyGT3, tpage), tpage);
        m.Put<u16>(p + offsetof(PolyGT3, clut), clut);
        Draw_LinkSized(table + entry, p, kSize);
    }
}

// True when n bytes at a lie over none of what a polygon list writes: the
// packet areas, the scene tables, the packet pointer, the registers and the
// clip's scratch vector.
bool ListApart(GuestAddr a, u32 n) noexcept {
    auto over = [a, n](GuestAddr b, u32 bn) { return a < u64{b} + bn && b < u64{a} + n; };
    return !over(kPacketArea0, kPacketAreaSize) && !over(kPacketArea1, kPacketAreaSize) &&
           !over(kSceneOt0, kSceneOtStride + 4 * kSceneOtSlots) && !over(kPacketPointerWord, 4) &&
           !over(kGeomRegisters, kGeomRegistersEnd - kGeomRegisters) && !over(kWorkVector, 4);
}

// ModelListInTurn for a list that lies over nothing it writes, so that the
// order of its stores cannot show: a record read whole, the cull bits
// before the normal clip, and of the clip only its sign, the last polygon's
// clip made through the registers and into kWorkVector when the list ends;
// each vertex's 16 packet bytes stored as one.
template <size_t N>
void ModelListApart(const Mem& m, WorkVertices& work, GuestAddr list, u32 count, u32 texture) noexcept {
    constexpr u32 kRecord = N == 4 ? kModelQuadBytes : kModelTriBytes;
    constexpr u32 kSize = N == 4 ? kSizeGT4 : kSizeGT3;
    constexpr u32 kBytes = N == 4 ? sizeof(PolyGT4) : sizeof(PolyGT3);
    typedef u32 Block __attribute__((vector_size(16)));
    const Block code = {u32{N == 4 ? kCodePolyGT4 : kCodePolyGT3} << 24, 0, 0, 0};
    ListPackets packets(m);
    u8* const base = m.base;
    u8* const table = base + Draw_SceneSlot(0);
    const u32 filled = work.Filled();
    const u32 clut = texture >> 16 << 16, tpage = (texture | kTpageFog) << 16;
    const u8* const first = base + list;
    const u8* const end = first + kRecord * count;
    const u8* clipped = nullptr;  // the record of the last polygon to reach the normal clip
    for (const u8* r = first; r != end; r += kRecord) {
        // A triangle's record: three indices and the third texel pair, then
        // the first two; a quad's: four indices, then the four pairs.
        u64 head;
        std::memcpy(&head, r, 8);
        u32 idx[N];
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) idx[k] = static_cast<u32>(head >> (16 * k)) & 0xFFFF;
        u32 top = idx[0];
#pragma GCC unroll 4
        for (size_t k = 1; k < N; ++k) top = std::max(top, idx[k]);
        const PolyVertex* w[N];
        if (top < filled) [[likely]] {
#pragma GCC unroll 4
            for (size_t k = 0; k < N; ++k) w[k] = &work.Taken(idx[k]);
        } else if (top < kWorkVertices) {
#pragma GCC unroll 4
            for (size_t k = 0; k < N; ++k) w[k] = &work.Lookup(idx[k]);
        } else {
            continue;  // a vertex past the work area: the polygon reaches no clip
        }
        clipped = r;
        u32 cull = w[0]->cull;
#pragma GCC unroll 4
        for (size_t k = 1; k < N; ++k) cull &= w[k]->cull;
        if (cull != kInFront || !Gte_NormalClipKeeps(w[0]->xy, w[1]->xy, w[2]->xy)) continue;
        const GuestAddr p = packets.Take(kBytes);
        if (p == 0) break;
        u8* const q = base + p;
        u32 uv[N];
        if constexpr (N == 4) {
            u64 pairs;
            std::memcpy(&pairs, r + 8, 8);
            for (size_t k = 0; k < 4; ++k) uv[k] = static_cast<u32>(pairs >> (16 * k)) & 0xFFFF;
        } else {
            u32 pairs;
            std::memcpy(&pairs, r + 8, 4);
            uv[0] = pairs & 0xFFFF;
            uv[1] = pairs >> 16;
            uv[2] = static_cast<u32>(head >> 48);
        }
        Block b[N];
#pragma GCC unroll 4
        for (size_t k = 0; k < N; ++k) std::memcpy(&b[k], w[k], 16);
        b[0] |= code;
        const u32 uv0 = uv[0] | clut, uv1 = uv[1] | tpage;
        std::memcpy(q + 4, &b[0], 16);
        std::memcpy(q + 20, &uv0, 4);
        std::memcpy(q + 24, &b[1], 16);
        std::memcpy(q + 40, &uv1, 4);
#pragma GCC unroll 4
        for (size_t k = 2; k < N; ++k) {
            std::memcpy(q + 4 + 20 * k, &b[k], 16);
            const u16 t = static_cast<u16>(uv[k]);
            std::memcpy(q + 20 + 20 * k, &t, 2);
        }
        u32 entry = w[0]->entry;
#pragma GCC unroll 4
        for (size_t k = 1; k < N; ++k) entry = std::max(entry, w[k]->entry);
        u8* const at = table + entry;
        u32 link;
        std::memcpy(&link, at, 4);
        link = (link & kLinkAddrMask) | kSize << 24;
        std::memcpy(q, &link, 4);
        std::memcpy(at, &p, 4);
    }
    if (clipped != nullptr) {
        u64 head;
        std::memcpy(&head, clipped, 8);
        const GuestAddr a = kWorkScreen + 8 * static_cast<u32>(head & 0xFFFF);
        const GuestAddr b = kWorkScreen + 8 * static_cast<u32>(head >> 16 & 0xFFFF);
        const GuestAddr c = kWorkScreen + 8 * static_cast<u32>(head >> 32 & 0xFFFF);
        m.Put<i32>(kWorkVector, Gte_NormalClip3(a, b, c));
    }
}

// A list of records that lie wholly in guest memory, apart from what it
// writes or not.
template <size_t N>
void ModelList(const Mem& m, WorkVertices& work, GuestAddr list, u32 count, u32 texture) noexcept {
    constexpr u32 kRecord = N == 4 ? kModelQuadBytes : kModelTriBytes;
    count = Draw_ListCount(list, count, kRecord);
    if (count == 0) return;  // an empty list writes nothing, not even the packet pointer
    if (ListApart(list, kRecord * count)) ModelListApart<N>(m, work, list, count, texture);
    else ModelListInTurn<N>(m, work, list, count, texture);
}

// Per part entry whose mask bit is set: its triangles, then its quads.
void DrawGroups(const Mem& m, WorkVertices& work, GuestAddr model, u32 part_mask, u32 texture) noexcept {
    const u32 parts = std::min(ModelAt(model).part_count, kMaskBits);
    for (u32 j = 0; j < parts; ++j) {
        if (!(part_mask & (1u << j))) continue;
        const ModelPartEntry& e = ModelPartAt(model, j);
        if (e.tri_count != 0) ModelList<3>(m, work, e.tris, e.tri_count, texture);
        if (e.quad_count != 0) ModelList<4>(m, work, e.quads, e.quad_count, texture);
    }
}

// Objects and their part chains.
void ObjectMatrices() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (!Shown(RecordFlags(a))) continue;
        Obj_ToView(a, a + offsetof(ObjectRecord, world));
        for (GuestAddr p = ObjAt(a).parts; p != 0; p = PartAt(p).next) Obj_ToView(p, p + offsetof(PartRecord, world));
    }
}

// Object effects: free-standing ones from the camera; those of a visible
// owner in the owner's view frame; those of a hidden owner keep their matrix.
void ObjEffMatrices() noexcept {
    const GuestAddr base = Gs().obj_effects;
    const u32 n = ObjEffCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjEffSize * i;
        const ObjEffRecord& e = ObjEffAt(a);
        if (!Shown(e.flags)) continue;
        if (e.owner == 0) {
            SetRotMatrix(CameraMatrix());
            Obj_ToView(a, a + offsetof(ObjEffRecord, matrix));
            continue;
        }
        if (!(RecordFlags(e.owner) & kObjVisible)) continue;
        SetRotMatrix(e.owner);
        gte_ldv0(a + offsetof(ObjEffRecord, x));
        gte_rtv0();
        gte_stlvnl(kWorkVector);
        for (u32 k = 0; k < 3; ++k)
            g_set_i32(a + 20 + 4 * k, Draw_Add(g_i32(kWorkVector + 4 * k), g_i32(e.owner + 20 + 4 * k)));
        MulMatrix0(e.owner, a + offsetof(ObjEffRecord, matrix), a);
    }
}

// Effect objects other than 2D sprites: rotation from the angles, placed at
// the world point (in the parent's frame when there is one); turned into the
// world by draw flag bit 0, else left screen-aligned.
void EffectMatrices() noexcept {
    const GuestAddr rc = CameraMatrix();
    const GuestAddr base = Gs().effect_objects;
    const u32 n = EffectCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kEffectObjectSize * i;
        const EffectObject& e = EffAt(a);
        if (!Shown(e.flags) || (e.draw_flags & kEff2dSprites)) continue;
        const GuestAddr frame = a + offsetof(EffectObject, frame);
        RotMatrix(a + offsetof(EffectObject, pitch), a);
        if (e.parent == 0) {
            g_set_i32(kWorkVector, e.x);
            g_set_i32(kWorkVector + 4, e.y);
            g_set_i32(kWorkVector + 8, e.z);
        } else {
            ApplyMatrix(frame, a + offsetof(EffectObject, x), kWorkVector);
            for (u32 k = 0; k < 3; ++k)
                g_set_i32(kWorkVector + 4 * k, Draw_Add(g_i32(kWorkVector + 4 * k), g_i32(frame + 20 + 4 * k)));
        }
        for (u32 k = 0; k < 3; ++k)
            g_set_i32(kWorkVector + 4 * k, Draw_Sub(g_i32(kWorkVector + 4 * k), g_i16(kWorkCamTarget + 2 * k)));
        ApplyMatrixLV(rc, kWorkVector, a + 20);
        Draw_AddViewTrans(a + 20);
        if (e.draw_flags & kEffWorldOriented) {
            if (e.parent != 0) {
                SetRotMatrix(frame);
                Draw_MulColumns(a, a);
            }
            SetRotMatrix(rc);
            Draw_MulColumns(a, a);
        }
    }
}

// True when the current packet area has less than a triangle's packet left
// and a refusal would print nothing more.
bool PolygonAreaFull() noexcept {
    const u32 b = g_u32(kBufferIndexWord);
    const GuestAddr start = PacketArea_Addr(b), end = start + kPacketAreaSize;
    const GuestAddr p = g_u32(kPacketPointerWord);
    return b <= 1 && p >= start && p <= end && end - p < sizeof(PolyGT3) && Packet_FullReported();
}

// The vertices of a model that are transformed at most: those that fit the
// work area and whose vertex and normal lie in guest memory.
u32 VertexLimit(const ModelHeader& mh) noexcept {
    return std::min(
        {kWorkVertices, Draw_ListCount(mh.vertices, kWorkVertices, 8), Draw_ListCount(mh.normals, kWorkVertices, 8)});
}

// The triples transformed of a part whose vertices start at v: all of them
// while they fit under the limit, else those that fit, and then the parts
// after it none (full is set).
u32 TriplesThatFit(u32 v, u32 triples, u32 limit, bool& full) noexcept {
    if (v + 3 * triples <= limit) return triples;
    full = true;
    return (limit - v) / 3;
}

// The part mask of a part chain: a bit cleared for each part that hides its polygons.
u32 PartMask(GuestAddr first) noexcept {
    u32 mask = ~0u;
    u32 k = 0;
    for (GuestAddr p = first; p != 0; p = PartAt(p).next, ++k)
        if ((PartAt(p).flags & kPartHidePolygons) && k < kMaskBits) mask &= ~(1u << k);
    return mask;
}

// The vertices DrawObject transforms for a model and its part chain.
u32 TransformedVertices(const ModelHeader& mh, GuestAddr first) noexcept {
    const u32 limit = VertexLimit(mh);
    u32 v = 0;
    bool full = false;
    for (GuestAddr p = first; p != 0 && !full; p = PartAt(p).next)
        v += 3 * TriplesThatFit(v, PartAt(p).vertex_triples, limit, full);
    return v;
}

// One object's model: lights, part mask, every part's triples into the work
// area (420 vertices at most), then the polygons.
void DrawObject(GuestAddr a, u32 s) noexcept {
    const ObjectRecord& o = ObjAt(a);
    const GuestAddr model = o.model;
    const GuestAddr first = o.parts;
    if (model == 0 || first == 0) return;
    const ModelHeader& mh = ModelAt(model);
    const u32 limit = VertexLimit(mh);
    SetUpLights(first);
    const u32 mask = PartMask(first);
    u32 v = 0;
    bool full = false;
    for (GuestAddr p = first; p != 0 && !full; p = PartAt(p).next) {
        if (o.draw_flags & kLightEveryPart) SetUpLights(p);
        gte_ldrgb(p + offsetof(PartRecord, r));
        SetRotMatrix(p);
        SetTransMatrix(p);
        const u32 triples = TriplesThatFit(v, PartAt(p).vertex_triples, limit, full);
        TransformTriples(mh.vertices, mh.normals, v, triples, s);
        v += 3 * triples;
    }
    const Mem m;
    WorkVertices work(m, Draw_DepthShift());
    // Into a full area each list stops at its first kept polygon: only the
    // vertices its polygons name up to there are read.
    if (!PolygonAreaFull()) work.Fill(v);
    DrawGroups(m, work, model, mask, u32{o.clut} << 16 | o.tpage);
}

// ---- a full packet area ----------------------------------------------------------
//
// Once the packet area cannot take a polygon's packet, a model's lists give
// no packets: each stops at its first kept polygon, refused. What a model
// drawn then leaves is only the work area, the registers (those of its last
// triple and its last normal clip) and the clip's scratch vector, and the
// next model's draw overwrites all of it when it transforms as many
// vertices and reaches a normal clip. So such a model is not drawn at all.

// True when n bytes at a lie over nothing a model drawn into a full area
// writes: the work area and the registers.
bool ApartFromModelDraw(GuestAddr a, u64 n) noexcept {
    auto over = [a, n](GuestAddr b, GuestAddr e) { return a < e && b < u64{a} + n; };
    return !over(kWorkDepth, kWorkEnd) && !over(kGeomRegisters, kGeomRegistersEnd);
}

// True when a list of the model reaches a normal clip: a record whose
// vertices all lie in the work area.
template <size_t N>
bool ListReachesClip(GuestAddr list, u32 count) noexcept {
    constexpr u32 kRecord = N == 4 ? kModelQuadBytes : kModelTriBytes;
    for (u32 i = 0; i < count; ++i) {
        u32 top = 0;
        for (size_t k = 0; k < N; ++k) top = std::max<u32>(top, g_u16(list + kRecord * i + 2 * k));
        if (top < kWorkVertices) return true;
    }
    return false;
}

// True when drawing object b, which transforms v vertices, into a full
// packet area right after an earlier model that transforms `earlier`
// vertices, leaves nothing of the
// earlier draw: b reads nothing the earlier draw writes (its record, part
// chain, model, vertices, normals and lists lie apart from the work area and
// the registers, and it transforms at least as many vertices, so those its
// lists name past its own were not written by the earlier one either),
// transforms two triples or more (so every depth register is its own) and
// its lists reach a normal clip.
bool Overdraws(GuestAddr b, u32 v, u32 earlier) noexcept {
    const ObjectRecord& o = ObjAt(b);
    const GuestAddr first = o.parts;
    if (!ApartFromModelDraw(o.model, sizeof(ModelHeader))) return false;
    const ModelHeader& mh = ModelAt(o.model);
    const u32 parts = std::min(mh.part_count, kMaskBits);
    if (!ApartFromModelDraw(ModelPartEntryAddr(o.model, 0), u64{sizeof(ModelPartEntry)} * parts)) return false;
    for (GuestAddr p = first; p != 0; p = PartAt(p).next)
        if (!ApartFromModelDraw(p, kPartSize)) return false;
    if (v < std::max(earlier, 6u) || !ApartFromModelDraw(mh.vertices, u64{8} * v) ||
        !ApartFromModelDraw(mh.normals, u64{8} * v))
        return false;
    const u32 mask = PartMask(first);
    bool clips = false;
    for (u32 j = 0; j < parts; ++j) {
        if (!(mask & (1u << j))) continue;
        const ModelPartEntry& e = ModelPartAt(o.model, j);
        const u32 tris = Draw_ListCount(e.tris, e.tri_count, kModelTriBytes);
        const u32 quads = Draw_ListCount(e.quads, e.quad_count, kModelQuadBytes);
        if (!ApartFromModelDraw(e.tris, u64{kModelTriBytes} * tris) ||
            !ApartFromModelDraw(e.quads, u64{kModelQuadBytes} * quads))
            return false;
        clips = clips || ListReachesClip<3>(e.tris, tris) || ListReachesClip<4>(e.quads, quads);
    }
    return clips;
}

bool HasModel(GuestAddr a) noexcept {
    const ObjectRecord& o = ObjAt(a);
    return Shown(o.flags) && o.model != 0 && o.parts != 0;
}

// One object's shadow quad, its view matrix laid flat under part P.
void DrawShadow(u32 index, GuestAddr a, GuestAddr scratch, u32 s) noexcept {
    ObjectRecord& o = ObjAt(a);
    const GuestAddr first = o.parts;
    if (first == 0) return;
    const GuestAddr angles = scratch, scale = scratch + 8, corners = scratch + 24;
    g_set_i16(angles, 0);
    g_set_i16(angles + 2, static_cast<i16>(o.yaw + PartAt(first).yaw));
    g_set_i16(angles + 4, 0);
    RotMatrix(angles, kWorkMatrix);
    g_set_i32(scale, o.shadow_size_x);
    g_set_i32(scale + 4, 0);
    g_set_i32(scale + 8, o.shadow_size_z);
    ScaleMatrix(kWorkMatrix, scale);
    const GuestAddr part = Draw_WorldCalls().obj_part(first, o.shadow & kShadowPart);
    if (part == 0) return;  // no such part: nothing to lie under
    const PartRecord& pr = PartAt(part);
    i32 h;
    switch (o.shadow & kShadowHeight) {
        case kShadowOwnY: h = o.y; break;
        case kShadowFloor: {
            const u32 mask = (o.flags & kObjWallClass20) ? 32 : index == 0 ? 128 : 64;
            const GuestAddr at = part + offsetof(PartRecord, x);
            h = Draw_WorldCalls().floor_height(at, at, mask, 0);
            o.shadow_height = static_cast<i16>(h);
            break;
        }
        default: h = o.floor_layer * -1000; break;  // 0x00, and 0x30 taken as 0x00
    }
    const GuestAddr rc = CameraMatrix();
    MulMatrix0(rc, kWorkMatrix, a);
    g_set_i32(kWorkVector, Draw_Sub(pr.x, g_i16(kWorkCamTarget)));
    g_set_i32(kWorkVector + 4, Draw_Sub(h, g_i16(kWorkCamTarget + 2)));
    g_set_i32(kWorkVector + 8, Draw_Sub(pr.z, g_i16(kWorkCamTarget + 4)));
    ApplyMatrixLV(rc, kWorkVector, a + 20);
    Draw_AddViewTrans(a + 20);

    const GuestAddr p = Packet_Alloc<PolyFT4>();
    if (p == 0) return;
    SetRotMatrix(a);
    SetTransMatrix(a);
    gte_ldv3c(corners);
    gte_rtpt();
    gte_stsxy3_g3(p);
    gte_ldv0(corners + 24);
    gte_rtps();
    gte_stsxy(p + offsetof(PolyFT4, xyz3));
    PC_stsz4_g4(p);
    g_set_u32(p + 4, kShadowColour);
    PolyFT4& q = g_ref<PolyFT4>(p);
    q.uv0 = PacketUv{0, 72};
    q.uv1 = PacketUv{47, 72};
    q.uv2 = PacketUv{0, 119};
    q.uv3 = PacketUv{47, 119};
    q.clut = kShadowClut;
    q.tpage = kShadowTpage;
    gte_stsz4(kDepthCopies);
    u32 deepest = 0;
    for (u32 k = 0; k < 4; ++k) deepest = std::max(deepest, g_u32(kDepthCopies + 4 * k));
    Draw_LinkSized(Draw_SceneSlot(std::min(deepest >> s, kLastSlot)), p, kSizeFT4);
}

}  // namespace

// ---- view matrices ---------------------------------------------------------------

void Obj_ToView(GuestAddr out, GuestAddr m) noexcept {
    MulMatrix0(CameraMatrix(), m, out);
    for (u32 k = 0; k < 3; ++k)
        g_set_i32(kWorkVector + 4 * k, Draw_Sub(g_i16(out + 0x40 + 2 * k), g_i16(kWorkCamTarget + 2 * k)));
    ApplyRotMatrixLV(kWorkVector, out + 20);
    Draw_AddViewTrans(out + 20);
}

// The camera rotation in the register and the frame's camera copies, then
// the four kinds of record.
void World_Matrices() noexcept {
    const GameState& gs = Gs();
    SetRotMatrix(CameraMatrix());
    for (u32 k = 0; k < 3; ++k) g_set_i16(kWorkCamTarget + 2 * k, gs.camera_target[k]);
    g_set_i32(kWorkViewTrans, gs.view_offset[0]);
    g_set_i32(kWorkViewTrans + 4, gs.view_offset[1]);
    g_set_i32(kWorkViewTrans + 8, static_cast<u16>(gs.view_offset[2]));
    ObjectMatrices();
    ObjEffMatrices();
    EffectMatrices();
}

// ---- models ----------------------------------------------------------------------

void Obj_DrawAll() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    const u32 s = Draw_DepthShift();
    auto vertices = [](GuestAddr a) { return TransformedVertices(ModelAt(ObjAt(a).model), ObjAt(a).parts); };
    // The vertices of the model after a skipped one (counted, 0 for none),
    // kept for its own turn: nothing is written between.
    GuestAddr counted = 0;
    u32 count = 0;
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (!HasModel(a)) continue;
        if (PolygonAreaFull()) {
            // The next model to draw, the records up to it apart from what this draw writes.
            u32 j = i + 1;
            while (j < n && !HasModel(base + kObjectSize * j)) ++j;
            const GuestAddr b = base + kObjectSize * j;
            if (j < n && ApartFromModelDraw(a, u64{kObjectSize} * (j + 1 - i))) {
                const u32 earlier = counted == a ? count : vertices(a);
                counted = b;
                count = vertices(b);
                if (Overdraws(b, count, earlier)) continue;
            }
        }
        counted = 0;
        DrawObject(a, s);
    }
}

void Model_DrawGroups(GuestAddr model, u32 part_mask, u32 texture) noexcept {
    const Mem m;
    WorkVertices work(m, Draw_DepthShift());
    DrawGroups(m, work, model, part_mask, texture);
}

void Model_Tris(GuestAddr list, u32 count, u32 texture) noexcept {
    const Mem m;
    WorkVertices work(m, Draw_DepthShift());
    ModelList<3>(m, work, list, count, texture);
}

void Model_Quads(GuestAddr list, u32 count, u32 texture) noexcept {
    const Mem m;
    WorkVertices work(m, Draw_DepthShift());
    ModelList<4>(m, work, list, count, texture);
}

// ---- shadows and bars --------------------------------------------------------------

void Obj_DrawShadows() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    const u32 s = Draw_DepthShift();
    const GuestAddr scratch = Scratch_Alloc(kShadowScratch);
    static constexpr i16 kCorners[4][2] = {{-kShadowCorner, kShadowCorner},
                                           {kShadowCorner, kShadowCorner},
                                           {-kShadowCorner, -kShadowCorner},
                                           {kShadowCorner, -kShadowCorner}};
    for (u32 k = 0; k < 4; ++k) {
        const GuestAddr c = scratch + 24 + 8 * k;
        g_set_i16(c, kCorners[k][0]);
        g_set_i16(c + 2, 0);
        g_set_i16(c + 4, kCorners[k][1]);
        g_set_i16(c + 6, 0);
    }
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (Shown(RecordFlags(a)) && (ObjAt(a).shadow & kShadowOn)) DrawShadow(i, a, scratch, s);
    }
    Scratch_Free(kShadowScratch);
}

void Dim_Bars() noexcept {
    const i16 a = Gs().letterbox;
    const GuestAddr entry = Draw_ScreenEntry(2);
    if (a == 0 || entry == 0) return;
    const u8 c = static_cast<u8>(a);
    for (const f32 y : {0.0f, kLowerBarY}) {
        const GuestAddr p = Packet_Alloc<TilePacket>();
        if (p == 0) return;
        TilePacket& t = g_ref<TilePacket>(p);
        t.head = PrimHead{0, c, c, c, 0};
        Prim_InitTile(p);
        Prim_SetSemi(p, 1);
        t.pos.x = 0.0f;
        t.pos.y = y;
        t.w = kBarWidth;
        t.h = static_cast<i16>(kBarHeight);
        OtAdd(entry, p);
    }
    // Linked last, so walked first: subtractive blending for the bars.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, Tpage_Make(0, 2, 320, 256), 0);
    OtAdd(entry, m);
}

u32 Nothing(u32) noexcept { return 0; }

// ---- the frame ----------------------------------------------------------------------

void Frame_Draw() noexcept {
    World_Matrices();
    if (Flag_Check(2, 18)) DrawSync(0);
    Dim_Bars();
    if (Flag_Check(3, 5)) Masks_Draw(CameraMatrix(), Gs().mask_shift);
    if (Flag_Check(3, 1)) Obj_DrawAll();
    if (Flag_Check(3, 3)) Obj_DrawShadows();
    if (Flag_Check(3, 2)) Eff_DrawAll();
    if (Flag_Check(3, 4)) Prop_DrawAll();
    Text_DrawAll();
    if (Flag_Check(3, 8)) {
        // A draw routine may change the table or its count: both are read again after each call.
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const GuestAddr a = Gs().stage_effects + kStageEffSize * i;
            const StageEffRecord& r = StageEffAt(a);
            if ((r.flags & kStageEffInUse) && r.draw != 0) RoutineCall(r.draw, a);
        }
    }
    Rope_Draw();
    const GuestAddr entry6 = Draw_ScreenEntry(6);
    if (entry6 != 0) {
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(entry6, ot + 4 * kLastSlot, ot);
    }
}

VSN_ROUTINE_TABLE(gfx_scene_draw, VSN_ROUTINE(Nothing));
