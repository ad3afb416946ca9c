// Room background JPEG decoder: marker walk, Huffman scan into sample planes,
// float AAN inverse DCT, triangle chroma upsampling and the integer YCbCr
// tables, straight into 15-bit pixels.
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/jpeg_kernels.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// SSE2 (every x86-64) runs the inverse DCT four lanes at a time and the
// conversion eight pixels at a time; the results are the scalar code's, bit
// for bit. VSN_JPEG_NO_SIMD builds the scalar code alone (the tests compare
// the two).
#if !defined(VSN_JPEG_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define VSN_JPEG_SSE2 1
// The AVX2 kernels, where the build made them (jpeg_background_avx2.cpp),
// run the inverse DCT and the conversion twice as wide on processors with AVX2.
#if defined(VSN_JPEG_AVX2_KERNELS)
#define VSN_JPEG_AVX2 1
#endif
#endif

#include "guest/memory.h"

namespace {

using bg_jpeg::Butterfly;
using bg_jpeg::ButterflyLow;

#if VSN_JPEG_AVX2
// Whether the processor runs AVX2 and BMI2, asked once: the AVX2 kernels
// and the scan's own build for such processors take both.
bool HasAvx2() noexcept {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    return has;
}
#endif

// Natural (row-major) position of each zigzag index.
constexpr u8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr u32 kMaxSymbols = 256;
// Bits of the Huffman lookahead: codes of up to this many bits decode in one lookup.
constexpr u32 kLookBits = 10;
constexpr u32 kLookSize = 1u << kLookBits;
// A DC size above this cannot occur in a valid picture; longer ones read 16 bits.
constexpr u32 kMaxDcBits = 16;

// One Huffman table: a kLookBits lookahead and the canonical codes by length
// for longer codes, about 2.5 KB. Each lookahead entry is one of:
// - kFused | value << 8 | run << 4 | bits: a symbol whose code and value bits
//   together fit the lookahead and whose value fits 7 bits (an AC symbol with
//   a size, or a DC size up to 6): run zeros, then the value, taking bits;
// - length << 8 | symbol: a code of at most kLookBits bits;
// - 0: a longer code (or none).
// AC tables carry the zigzag order too, so the scan finds it from the same
// register as the table.
constexpr u32 kFused = 0x8000;
constexpr u32 kMaxFusedSize = 6;
struct HuffTable {
    u16 lookahead[kLookSize];
    u8 natural[64];     // kZigzag, for the AC loop
    i32 maxcode[18];    // largest code of each length 1..16, -1 when none; [17] sentinel
    i32 valoffset[17];  // code + valoffset[len] = index into symbols
    u8 symbols[kMaxSymbols];
};

// One frame component and where its samples go.
struct Component {
    u8 id;
    u8 quant;  // quantisation table (id & 3)
    u8 dc;     // DC and AC tables of the scan (each & 3)
    u8 ac;
    i32 predictor;
    u32 stride;
    u32 rows;
    u8* plane;
};

// The scan's bit reader: a 64-bit buffer, the next bit in bit 63. Filler
// zeros only ever follow the data, so the data ran out once fewer bits are
// buffered than filler bits were fed.
struct BitReader {
    const u8* start;  // the scan's first byte
    const u8* cur;
    const u8* end;
    u64 buf;
    u32 count;    // buffered bits
    u64 filler;   // filler zero bits fed so far
    bool marker;  // a marker was reached: only zeros are fed from now on
};

// The sample planes of the largest picture, one after another.
constexpr size_t kMaxPlaneBytes = kBgMaxWidth * kBgMaxHeight + 2 * (kBgMaxWidth / 2) * (kBgMaxHeight / 2);

// The decoder context of one call. The tables stay from call to call in the
// kept decoder; what says which of them this picture defined is reset.
struct Decoder {
    const u8* begin;
    const u8* end;
    bool eoi_seen;
    bool frame;
    bool scanned;  // a scan wrote every sample of the planes
    bool dc_defined[4];
    bool ac_defined[4];
    bool quant_defined[4];
    u32 width;
    u32 height;
    u32 mcus_x;
    u32 mcus_y;
    u8* plane_store;  // kMaxPlaneBytes for the planes, or null to allocate them
    Component comp[3];
    alignas(32) f32 mult[4][64];
    HuffTable dc[4];
    HuffTable ac[4];

    // Starts a call over size bytes at src: no tables, no frame.
    void Reset(const u8* src, u32 size, u8* planes) noexcept {
        begin = src;
        end = src + size;
        eoi_seen = frame = scanned = false;
        for (u32 i = 0; i < 4; ++i) dc_defined[i] = ac_defined[i] = quant_defined[i] = false;
        width = height = mcus_x = mcus_y = 0;
        plane_store = planes;
        for (Component& k : comp) k = Component{};
    }
};

// What a table no DHT defined gives: no codes, every lookup symbol 0.
struct EmptyHuff {
    HuffTable t{};
    EmptyHuff() noexcept {
        for (u32 len = 1; len <= 16; ++len) t.maxcode[len] = -1;
        t.maxcode[17] = INT32_MAX;
        for (u32 k = 0; k < 64; ++k) t.natural[k] = kZigzag[k];
    }
};
const EmptyHuff kEmptyHuff;

// What a quantisation table no DQT defined gives: every product 0.
alignas(32) const f32 kZeroMult[64] = {};

// Integer YCbCr to RGB tables (16.16 fixed point) and the output clamp.
struct ColourTables {
    i32 red_cr[256];
    i32 blue_cb[256];
    i32 green_cr[256];
    i32 green_cb[256];
    u8 clamp[768];  // index sum + 256 for sums -256..511
    // The clamp with the >> 3 and each channel's place in the pixel folded in.
    u16 red5[768];
    u16 green5[768];
    u16 blue5[768];
    // Builds every table once.
    ColourTables() noexcept {
        for (i32 i = 0; i < 256; ++i) {
            const i32 x = i - 128;
            red_cr[i] = (91881 * x + 32768) >> 16;
            blue_cb[i] = (116130 * x + 32768) >> 16;
            green_cr[i] = -46802 * x;
            green_cb[i] = 32768 - 22554 * x;
        }
        for (i32 i = 0; i < 768; ++i) {
            const i32 v = i - 256;
            clamp[i] = static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
            red5[i] = static_cast<u16>(clamp[i] >> 3);
            green5[i] = static_cast<u16>((clamp[i] >> 3) << 5);
            blue5[i] = static_cast<u16>((clamp[i] >> 3) << 10);
        }
    }
};

// The colour tables, built on the first decode and kept.
const ColourTables& Tables() noexcept {
    static const ColourTables tables;
    return tables;
}

// Big-endian u16 of two bytes.
inline u32 Be16(const u8* p) noexcept { return static_cast<u32>(p[0]) << 8 | p[1]; }

// ---- Quantisation tables -------------------------------------------------

// The AAN scale factors: 1, then cos(k pi / 16) x sqrt(2).
struct AanScale {
    f64 s[8];
    AanScale() noexcept {
        s[0] = 1.0;
        for (int k = 1; k < 8; ++k) s[k] = std::cos(k * 3.14159265358979323846 / 16.0) * std::sqrt(2.0);
    }
};

const AanScale& Aan() noexcept {
    static const AanScale scale;
    return scale;
}

// a x b rounded once from the exact product to the nearest f32, ties to even.
// Only a double product lying exactly half-way between two floats (its 29
// bits below a float's precision 1000...) can round otherwise than the exact
// product, which lies on the same side of every other half-way point as its
// double (the products here are normal floats). Such a product is settled
// by its exact error term.
f32 RoundProductF32(f64 a, f64 b) noexcept {
    const f64 p = a * b;
    const f32 f = static_cast<f32>(p);
    if ((std::bit_cast<u64>(p) & 0x1FFFFFFFu) != 0x10000000u) return f;
    const f64 e = std::fma(a, b, -p);
    if (e == 0.0 || static_cast<f64>(f) == p) return f;
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 g = std::nextafter(f, static_cast<f64>(f) < p ? inf : -inf);
    if ((static_cast<f64>(f) + static_cast<f64>(g)) * 0.5 != p) return f;  // not a tie
    const f32 lo = f < g ? f : g;
    const f32 hi = f < g ? g : f;
    return e > 0.0 ? hi : lo;
}

// Reads a DQT body: any number of 8- or 16-bit tables in zigzag order.
bool ReadQuantTables(Decoder& d, const u8* s, u32 n) noexcept {
    const AanScale& aan = Aan();
    while (n > 0) {
        const u32 pq = s[0];
        const bool wide = pq > 15;
        const u32 need = 1 + 64 * (wide ? 2 : 1);
        if (n < need) return false;
        const u32 id = pq & 3;
        for (u32 k = 0; k < 64; ++k) {
            const u32 q = wide ? Be16(s + 1 + 2 * k) : s[1 + k];
            const u32 r = kZigzag[k] / 8, c = kZigzag[k] % 8;
            d.mult[id][kZigzag[k]] = RoundProductF32(RoundProductF32(q, aan.s[c]), aan.s[r]);
        }
        d.quant_defined[id] = true;
        s += need;
        n -= need;
    }
    return true;
}

// ---- Huffman tables ------------------------------------------------------

// Sets n entries from at to v, n a power of two and at a multiple of n
// entries into the table: eight bytes at a time where n allows.
inline void FillEntries(u16* at, u32 n, u16 v) noexcept {
    if (n < 4) {
        for (u32 i = 0; i < n; ++i) at[i] = v;
        return;
    }
    const u64 four = v * 0x0001000100010001ull;
    for (u32 i = 0; i < n; i += 4) std::memcpy(at + i, &four, 8);
}

// Fills the lookahead entries of one code of len (at most kLookBits) bits
// for symbol sym, from its first entry at: fused where its value bits fit
// too, so that each value takes its own part of the code's entries.
void FillLookahead(u16* at, u32 len, u32 sym, bool ac) noexcept {
    const u32 run = ac ? sym >> 4 : 0;
    const u32 size = ac ? sym & 15 : sym;
    const u32 span = 1u << (kLookBits - len);
    if ((ac && size == 0) || size > kMaxFusedSize || len + size > kLookBits) {
        FillEntries(at, span, static_cast<u16>(len << 8 | sym));
        return;
    }
    const u32 part = span >> size;
    for (u32 bits = 0; bits < (1u << size); ++bits) {
        const i32 b = static_cast<i32>(bits);
        const i32 v = size == 0 ? 0 : b < (1 << (size - 1)) ? b + 1 - (1 << size) : b;
        FillEntries(at + bits * part, part,
                    static_cast<u16>(kFused | (static_cast<u32>(v) & 0x7F) << 8 | run << 4 | (len + size)));
    }
}

// Builds the canonical codes of one table. False when the codes do not fit
// their lengths (an over-subscribed table).
bool BuildHuffTable(HuffTable& t, const u8* counts, const u8* symbols, u32 total, bool ac) noexcept {
    if (total) std::memcpy(t.symbols, symbols, total);
    std::memset(t.symbols + total, 0, kMaxSymbols - total);
    // Codes of at most kLookBits fill the lookahead from its start without
    // a gap, in the order of their codes; the rest of it is longer codes.
    u32 filled = 0;
    u32 code = 0;
    u32 k = 0;
    for (u32 len = 1; len <= 16; ++len) {
        const u32 n = counts[len - 1];
        t.valoffset[len] = static_cast<i32>(k) - static_cast<i32>(code);
        for (u32 i = 0; i < n; ++i, ++code, ++k) {
            if (len <= kLookBits && code < (1u << len)) {
                FillLookahead(t.lookahead + (code << (kLookBits - len)), len, t.symbols[k], ac);
                filled = (code + 1) << (kLookBits - len);
            }
        }
        t.maxcode[len] = n ? static_cast<i32>(code) - 1 : -1;
        if (code > (1u << len)) return false;
        code <<= 1;
    }
    t.maxcode[17] = INT32_MAX;
    std::memset(t.lookahead + filled, 0, sizeof(u16) * (kLookSize - filled));
    for (u32 z = 0; z < 64; ++z) t.natural[z] = kZigzag[z];
    return true;
}

// Reads a DHT body: any number of tables {class and id, 16 counts, symbols}.
bool ReadHuffTables(Decoder& d, const u8* s, u32 n) noexcept {
    while (n > 0) {
        if (n < 17) return false;
        u32 total = 0;
        for (u32 i = 1; i <= 16; ++i) total += s[i];
        if (total > kMaxSymbols || 17 + total > n) return false;
        const bool ac = s[0] >= 16;
        HuffTable& t = ac ? d.ac[s[0] & 3] : d.dc[s[0] & 3];
        if (!BuildHuffTable(t, s + 1, s + 17, total, ac)) return false;
        (ac ? d.ac_defined : d.dc_defined)[s[0] & 3] = true;
        s += 17 + total;
        n -= 17 + total;
    }
    return true;
}

// ---- Frame ----------------------------------------------------------------

// Reads a SOF0/SOF1 body and places the planes in the decoder's store, or
// allocates them where it has none. False refuses the picture.
bool ReadFrame(Decoder& d, const u8* s, u32 n) noexcept {
    if (n < 6 || d.frame) return false;
    const u32 precision = s[0];
    const u32 height = Be16(s + 1);
    const u32 width = Be16(s + 3);
    const u32 count = s[5];
    if (precision != 8 || count != 3 || n < 6 + 3 * count) return false;
    if (width < 16 || width > kBgMaxWidth || height > kBgMaxHeight) return false;
    if (s[7] != 0x22 || s[10] != 0x11 || s[13] != 0x11) return false;
    d.width = width;
    d.height = height;
    d.mcus_x = (width + 15) / 16;
    d.mcus_y = (height + 15) / 16;
    u8* store = d.plane_store;
    for (u32 c = 0; c < 3; ++c) {
        Component& k = d.comp[c];
        k.id = s[6 + 3 * c];
        k.quant = s[8 + 3 * c] & 3;
        const u32 blocks = c == 0 ? 2 : 1;
        k.stride = blocks * d.mcus_x * 8;
        k.rows = blocks * d.mcus_y * 8;
        const size_t bytes = static_cast<size_t>(k.stride) * k.rows;
        if (store) {
            k.plane = store;
            store += bytes;
        } else {
            k.plane = static_cast<u8*>(std::malloc(bytes ? bytes : 1));
            if (!k.plane) return false;
        }
    }
    d.frame = true;
    return true;
}

// ---- Bit reader -----------------------------------------------------------

// Feeds one byte the slow way: 0xFF 0x00 is a data 0xFF; extra 0xFF fill
// bytes are skipped; any other byte after 0xFF is a marker, where the cursor
// stops and only zeros follow. The end of the data feeds zeros too.
[[gnu::noinline, gnu::cold]] void FeedSlow(BitReader& b) noexcept {
    if (!b.marker && b.cur < b.end) {
        const u8* at = b.cur;
        u64 byte = *at;
        if (byte != 0xFF) {
            b.cur = at + 1;
        } else {
            const u8* q = at + 1;
            while (q < b.end && *q == 0xFF) ++q;
            if (q < b.end && *q == 0x00) {
                at = q - 1;
                b.cur = q + 1;
            } else {
                b.marker = true;
                b.cur = q - 1;
                at = nullptr;
            }
        }
        if (at) {
            b.buf |= byte << (56 - b.count);
            b.count += 8;
            return;
        }
    }
    b.count += 8;
    b.filler += 8;
}

// The code longer than the lookahead that starts the 16 bits bits16, as
// length << 8 | symbol; no code matching gives symbol 0 and takes 16 bits.
[[gnu::noinline]] u32 LongCode(const HuffTable& t, u32 bits16) noexcept {
    for (u32 len = kLookBits + 1; len <= 16; ++len) {
        const i32 code = static_cast<i32>(bits16 >> (16 - len));
        if (code <= t.maxcode[len]) return len << 8 | t.symbols[static_cast<u32>(code + t.valoffset[len]) & 0xFF];
    }
    return 16u << 8;
}

// The reader's hot fields as locals of the scan, which the compiler keeps in
// registers: through the reader itself (whose address the slow feed takes)
// they would go to memory and back around every symbol. The reader is only
// brought up to date for the slow feed and at the end of the scan.
struct LiveBits {
    BitReader& r;
    u64 buf;
    u32 count;
    const u8* cur;

    explicit LiveBits(BitReader& reader) noexcept : r(reader), buf(reader.buf), count(reader.count), cur(reader.cur) {}

    // Writes the locals back into the reader.
    void Save() noexcept {
        r.buf = buf;
        r.count = count;
        r.cur = cur;
    }

    // Tops the buffer up to more than 56 bits. Where eight bytes remain and
    // those it takes hold no 0xFF, they go in at once; else byte by byte,
    // plain data bytes the quick way (after a marker the cursor rests on an
    // 0xFF, so neither quick way takes it).
    [[gnu::always_inline]] void Fill() noexcept {
        if (count > 56) return;
        // The end stays in the reader: the scan's loop has no register to spare for it.
        const u8* const end = r.end;
        if (end - cur >= 8) {
            u64 w;
            std::memcpy(&w, cur, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
            const u32 n = (64 - count) >> 3;
            const u64 taken = ~u64{0} << (64 - 8 * n);
            // The 0xFF bytes of w are the zero bytes of ~w; the test may also
            // flag a byte above a real one, which only sends it the slow way.
            const u64 inv = ~w;
            const u64 ff = (inv - 0x0101010101010101u) & ~inv & 0x8080808080808080u;
            if ((ff & taken) == 0) {
                buf |= (w & taken) >> count;
                count += 8 * n;
                cur += n;
                return;
            }
        }
        while (count <= 56) {
            const u8* at = cur;
            if (at < end && *at != 0xFF) {
                buf |= static_cast<u64>(*at) << (56 - count);
                cur = at + 1;
                count += 8;
            } else {
                Save();
                FeedSlow(r);
                buf = r.buf;
                count = r.count;
                cur = r.cur;
            }
        }
    }

    // Whether more bits were taken than the data held.
    bool Exhausted() const noexcept { return r.filler > count; }

    // Drops n (1..16) buffered bits.
    void Skip(u32 n) noexcept {
        buf <<= n;
        count -= n;
    }

    // Reads n (0..16) buffered bits and sign-extends them as a magnitude category.
    i32 ReceiveExtend(u32 n) noexcept {
        if (n == 0) return 0;
        const i32 v = static_cast<i32>(buf >> (64 - n));
        Skip(n);
        return v < (1 << (n - 1)) ? v + 1 - (1 << n) : v;
    }

    // The lookahead entry of the next bits.
    u32 Peek(const HuffTable& t) const noexcept { return t.lookahead[buf >> (64 - kLookBits)]; }

    // Decodes one Huffman symbol whose lookahead entry e is not fused, from
    // at least 16 buffered bits: a short code, else longer codes up to 16
    // bits; no code matching gives symbol 0 and takes 16 bits.
    u32 DecodeSymbol(const HuffTable& t, u32 e) noexcept {
        if (e) {
            Skip(e >> 8);
            return e & 0xFF;
        }
        return DecodeLong(t);
    }

    // A fused entry's value: its bits 8 to 14, signed.
    static i32 FusedValue(u32 e) noexcept { return static_cast<i16>(e << 1) >> 9; }

    // Decodes one DC difference from at least 32 buffered bits.
    i32 DecodeDc(const HuffTable& t) noexcept {
        const u32 e = Peek(t);
        if (e & kFused) {
            Skip(e & 15);
            return FusedValue(e);
        }
        u32 s = DecodeSymbol(t, e);
        if (s > kMaxDcBits) s = kMaxDcBits;
        return ReceiveExtend(s);
    }

    // A code longer than the lookahead.
    u32 DecodeLong(const HuffTable& t) noexcept {
        const u32 e = LongCode(t, static_cast<u32>(buf >> 48));
        Skip(e >> 8);
        return e & 0xFF;
    }
};

// The first source byte the bit reader fed but did not use, found walking
// back from the cursor over the data bytes not used: a data 0xFF stands as
// 0xFF 0x00 with any fill 0xFF bytes before it, fill bytes before a marker
// are left behind the cursor, and no other byte is 0xFF.
const u8* FirstUnusedByte(const BitReader& b) noexcept {
    u64 unused = b.count > b.filler ? (b.count - b.filler) / 8 : 0;
    const u8* p = b.cur;
    if (unused == 0) return p;
    while (p > b.start && p[-1] == 0xFF) --p;  // the fill before a marker
    const u8* data = p;
    for (; unused > 0; --unused) {
        if (p - b.start >= 2 && p[-1] == 0x00 && p[-2] == 0xFF) {
            p -= 2;
            data = p;
            while (p > b.start && p[-1] == 0xFF) --p;
        } else {
            data = --p;
        }
    }
    return data;
}

// ---- Inverse DCT ----------------------------------------------------------

// Truncates toward zero as the x86 conversion does: out of range gives INT32_MIN.
inline i32 TruncToI32(f32 x) noexcept {
#if VSN_JPEG_SSE2
    return _mm_cvttss_si32(_mm_set_ss(x));
#else
    if (x > -2147483904.0f && x < 2147483648.0f) return static_cast<i32>(x);
    return INT32_MIN;
#endif
}

// The sample of a row-pass output: v = (trunc(x) + 4) >> 3, then with
// m = v mod 1024: m + 128 for m 0..127, 255 for 128..511, 0 for 512..895,
// m - 896 for 896..1023. Shifting by 128 first makes that one range:
// t = (v + 128) mod 1024 is the sample below 256, 255 below 640, else 0.
inline u8 SampleOf(f32 x) noexcept {
    const u32 t = static_cast<u32>(((TruncToI32(x) + 4) >> 3) + 128) & 1023;
    return static_cast<u8>(t < 256 ? t : t < 640 ? 255 : 0);
}

// A block whose only input is the DC term: both passes give x everywhere.
void FlatDct(i32 dc, const f32* mult, u8* dst, u32 stride) noexcept {
    const u8 v = SampleOf(static_cast<f32>(dc) * mult[0]);
    for (u32 r = 0; r < 8; ++r) std::memset(dst + r * stride, v, 8);
}

#if VSN_JPEG_SSE2

// Transposes the 4x4 tile of rows a..d in place.
inline void Transpose4(__m128& a, __m128& b, __m128& c, __m128& d) noexcept { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Eight samples of one row from its eight row-pass outputs (two vectors).
// (v + 4) >> 3 then + 128 is (v + 4 + 1024) >> 3; where the sum wraps, it
// wraps by 2^32, which the shift makes 2^29: nothing mod 1024.
inline void StoreRow(__m128 lo, __m128 hi, u8* dst) noexcept {
    const __m128i bias = _mm_set1_epi32(4 + 1024), m1023 = _mm_set1_epi32(1023);
    const __m128i a = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(lo), bias), 3), m1023);
    const __m128i b = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(hi), bias), 3), m1023);
    __m128i t = _mm_packs_epi32(a, b);
    const __m128i over = _mm_cmpgt_epi16(t, _mm_set1_epi16(639));
    t = _mm_andnot_si128(over, _mm_min_epi16(t, _mm_set1_epi16(255)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(t, t));
}

// The inverse DCT of the rows of one block, columns first, then rows. Where
// the bottom four rows of coefficients are zero the column pass takes the
// short butterfly; where the right four columns are, their half of the
// column pass gives zeros and is left out, and the row pass takes the short
// butterfly.
template <bool kBottomZero, bool kRightZero>
void InverseDctOf(const __m128i* rows, i32 dc, const f32* mult, u8* dst, u32 stride) noexcept {
    constexpr u32 kRows = kBottomZero ? 4 : 8;
    constexpr u32 kHalves = kRightZero ? 1 : 2;
    // Column pass: lane j of half h is column 4h + j; ws[r][h] holds row r.
    __m128 ws[8][2];
#pragma GCC unroll 8
    for (u32 h = 0; h < kHalves; ++h) {
        __m128 d[8];
#pragma GCC unroll 8
        for (u32 r = 0; r < kRows; ++r) {
            __m128i v = h == 0 ? _mm_unpacklo_epi16(rows[r], rows[r]) : _mm_unpackhi_epi16(rows[r], rows[r]);
            v = _mm_srai_epi32(v, 16);
            if (r == 0 && h == 0) v = _mm_add_epi32(v, _mm_cvtsi32_si128(dc));  // the block's own DC place holds 0
            d[r] = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_load_ps(mult + r * 8 + 4 * h));
        }
        auto out = [&](u32 r, __m128 v) { ws[r][h] = v; };
        if constexpr (kBottomZero) {
            ButterflyLow(d, out);
        } else {
            Butterfly(d, out);
        }
    }
    // Row pass on the transpose: lane j of half h is row 4h + j.
    __m128 cols[8][2];
#pragma GCC unroll 8
    for (u32 rh = 0; rh < 2; ++rh) {
#pragma GCC unroll 8
        for (u32 ch = 0; ch < kHalves; ++ch) {
            __m128 a = ws[4 * rh][ch], b = ws[4 * rh + 1][ch], c = ws[4 * rh + 2][ch], e = ws[4 * rh + 3][ch];
            Transpose4(a, b, c, e);
            cols[4 * ch][rh] = a;
            cols[4 * ch + 1][rh] = b;
            cols[4 * ch + 2][rh] = c;
            cols[4 * ch + 3][rh] = e;
        }
    }
#pragma GCC unroll 8
    for (u32 rh = 0; rh < 2; ++rh) {
        __m128 d[8], o[8];
#pragma GCC unroll 8
        for (u32 c = 0; c < 4 * kHalves; ++c) d[c] = cols[c][rh];
        auto out = [&](u32 c, __m128 v) { o[c] = v; };
        if constexpr (kRightZero) {
            ButterflyLow(d, out);
        } else {
            Butterfly(d, out);
        }
        Transpose4(o[0], o[1], o[2], o[3]);
        Transpose4(o[4], o[5], o[6], o[7]);
#pragma GCC unroll 8
        for (u32 j = 0; j < 4; ++j) StoreRow(o[j], o[4 + j], dst + (4 * rh + j) * stride);
    }
}

// Inverse DCT of one block of AC coefficients and its DC term, dequantised
// by mult, into 8x8 samples; the block is left zeroed.
void InverseDct(i16* coef, i32 dc, const f32* mult, u8* dst, u32 stride) noexcept {
    // Each row is zeroed as it is read: a loop of its own would go out as a
    // string store, slower than the block's whole decode here.
    __m128i rows[8];
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
    for (u32 r = 0; r < 8; ++r) {
        __m128i* at = reinterpret_cast<__m128i*>(coef + r * 8);
        rows[r] = _mm_load_si128(at);
        _mm_store_si128(at, zero);
    }
    const __m128i bottom = _mm_or_si128(_mm_or_si128(rows[4], rows[5]), _mm_or_si128(rows[6], rows[7]));
    const __m128i all = _mm_or_si128(_mm_or_si128(_mm_or_si128(rows[0], rows[1]), _mm_or_si128(rows[2], rows[3])),
                                     bottom);
    const bool bottom_zero = _mm_movemask_epi8(_mm_cmpeq_epi8(bottom, zero)) == 0xFFFF;
    const bool right_zero = (_mm_movemask_epi8(_mm_cmpeq_epi8(all, zero)) & 0xFF00) == 0xFF00;
    if (bottom_zero) {
        if (right_zero) {
            InverseDctOf<true, true>(rows, dc, mult, dst, stride);
        } else {
            InverseDctOf<true, false>(rows, dc, mult, dst, stride);
        }
    } else if (right_zero) {
        InverseDctOf<false, true>(rows, dc, mult, dst, stride);
    } else {
        InverseDctOf<false, false>(rows, dc, mult, dst, stride);
    }
}

#else

// Inverse DCT of one block of AC coefficients and its DC term, dequantised
// by mult, into 8x8 samples; the block is left zeroed. Columns first, then rows.
void InverseDct(i16* coef, i32 dc, const f32* mult, u8* dst, u32 stride) noexcept {
    f32 ws[64];
    for (u32 c = 0; c < 8; ++c) {
        f32 d[8];
        for (u32 r = 0; r < 8; ++r) {
            const i32 v = r == 0 && c == 0 ? dc : coef[r * 8 + c];
            d[r] = static_cast<f32>(v) * mult[r * 8 + c];
        }
        Butterfly(d, [&](u32 r, f32 v) { ws[r * 8 + c] = v; });
    }
    std::memset(coef, 0, 64 * sizeof(i16));
    for (u32 r = 0; r < 8; ++r) {
        u8* out = dst + r * stride;
        Butterfly(ws + r * 8, [&](u32 c, f32 x) { out[c] = SampleOf(x); });
    }
}

#endif

// ---- Scan -----------------------------------------------------------------

// Reads a SOS body: three components matching the frame's, with their tables.
bool ReadScanHeader(Decoder& d, const u8* s, u32 n) noexcept {
    if (!d.frame || n < 1 || s[0] != 3 || n < 1 + 2 * 3 + 3) return false;
    for (u32 c = 0; c < 3; ++c) {
        if (s[1 + 2 * c] != d.comp[c].id) return false;
        d.comp[c].dc = (s[2 + 2 * c] >> 4) & 3;
        d.comp[c].ac = s[2 + 2 * c] & 3;
    }
    return true;
}

// One step of a block's AC coefficients: decodes the next symbol, moves pos
// over its run and gives its value in v. kStore: v goes at pos; kZeros: a run
// of sixteen zeros; kEnd: the block ends (end of block, or past 63).
enum class AcStep { kStore, kZeros, kEnd };
[[gnu::always_inline]] inline AcStep NextAc(LiveBits& b, const HuffTable& t, u32& pos, i32& v) noexcept {
    if (b.count < 32) b.Fill();
    const u32 e = b.Peek(t);
    if (e & kFused) {
        pos += (e >> 4) & 15;
        b.Skip(e & 15);
        v = LiveBits::FusedValue(e);
    } else {
        const u32 sym = b.DecodeSymbol(t, e);
        const u32 run = sym >> 4;
        const u32 size = sym & 15;
        if (size == 0) {
            if (run != 15) return AcStep::kEnd;
            pos += 16;
            return pos > 63 ? AcStep::kEnd : AcStep::kZeros;
        }
        pos += run;
        v = b.ReceiveExtend(size);
    }
    return pos > 63 ? AcStep::kEnd : AcStep::kStore;
}

// Decodes one block's AC coefficients into coef (all zero on entry), in
// natural order; the inverse DCT dequantises them. Returns false when none
// was stored. Up to the first store and after it are two loops, so that no
// flag has to be carried through the one that runs most.
[[gnu::always_inline]] inline bool DecodeAc(LiveBits& b, const HuffTable& t, i16* coef) noexcept {
    u32 pos = 1;
    i32 v = 0;
    for (;;) {
        const AcStep step = NextAc(b, t, pos, v);
        if (step == AcStep::kEnd) return false;
        if (step == AcStep::kStore) break;
    }
    for (;;) {
        coef[t.natural[pos]] = static_cast<i16>(v);
        if (++pos > 63) return true;
        AcStep step;
        do {
            step = NextAc(b, t, pos, v);
        } while (step == AcStep::kZeros);
        if (step == AcStep::kEnd) return true;
    }
}

// Decodes the scan's MCUs from data into the planes; returns where the
// marker walk resumes. kAvx2: the build for processors with AVX2 and BMI2,
// whose shifts by a register count leave the count register free.
template <bool kAvx2>
[[gnu::always_inline]] inline const u8* DecodeScanOf(Decoder& d, const u8* data) noexcept {
    BitReader reader{};
    reader.start = data;
    reader.cur = data;
    reader.end = d.end;
    LiveBits b(reader);
    for (Component& k : d.comp) k.predictor = 0;
    d.scanned = true;  // every MCU below is written, decoded or flat
    // The tables of each of the MCU's six blocks, as this picture defined them.
    const HuffTable* dc_table[3];
    const HuffTable* ac_table[3];
    const f32* mult[3];
    for (u32 c = 0; c < 3; ++c) {
        const Component& k = d.comp[c];
        dc_table[c] = d.dc_defined[k.dc] ? &d.dc[k.dc] : &kEmptyHuff.t;
        ac_table[c] = d.ac_defined[k.ac] ? &d.ac[k.ac] : &kEmptyHuff.t;
        mult[c] = d.quant_defined[k.quant] ? d.mult[k.quant] : kZeroMult;
    }
    // The MCU's six blocks are all decoded before any is transformed: the
    // transform reads each block whole, which would stall on the decode's
    // stores to it were they still on their way to the cache.
    alignas(32) i16 coef[6][64] = {};
    i32 dc[6];
    bool any[6];
    for (u32 my = 0; my < d.mcus_y; ++my) {
        for (u32 mx = 0; mx < d.mcus_x; ++mx) {
            // An MCU that starts after the data ran out comes out flat grey.
            const bool flat = b.Exhausted();
            if (!flat) {
                // Unrolled, each block's coefficients lie at a fixed place in
                // the frame, which frees the register a block pointer would hold.
#pragma GCC unroll 6
                for (u32 i = 0; i < 6; ++i) {
                    const u32 c = i < 4 ? 0 : i - 3;
                    b.Fill();
                    d.comp[c].predictor += b.DecodeDc(*dc_table[c]);
                    dc[i] = d.comp[c].predictor;
                    any[i] = DecodeAc(b, *ac_table[c], coef[i]);
                }
            }
            for (u32 i = 0; i < 6; ++i) {
                const u32 c = i < 4 ? 0 : i - 3;
                const Component& k = d.comp[c];
                const u32 bx = i < 4 ? 2 * mx + (i & 1) : mx;
                const u32 by = i < 4 ? 2 * my + (i >> 1) : my;
                u8* at = k.plane + (by * 8) * k.stride + bx * 8;
                if (flat) {
                    for (u32 r = 0; r < 8; ++r) std::memset(at + r * k.stride, 128, 8);
                    continue;
                }
                if (!any[i]) {
                    FlatDct(dc[i], mult[c], at, k.stride);
                    continue;
                }
#if VSN_JPEG_AVX2
                if constexpr (kAvx2) {
                    bg_jpeg::Avx2InverseDct(coef[i], dc[i], mult[c], at, k.stride);
                    continue;
                }
#endif
                InverseDct(coef[i], dc[i], mult[c], at, k.stride);
            }
        }
    }
    // Resume at the first 0xFF followed by neither 0x00 nor a restart marker.
    b.Save();
    for (const u8* p = FirstUnusedByte(reader); p + 1 < d.end; ++p) {
        if (p[0] == 0xFF && p[1] != 0x00 && (p[1] < 0xD0 || p[1] > 0xD7)) return p;
    }
    return d.end;
}

#if VSN_JPEG_AVX2
[[gnu::target("avx2,bmi2")]] const u8* DecodeScanAvx2(Decoder& d, const u8* data) noexcept {
    return DecodeScanOf<true>(d, data);
}
#endif

// The scan in the build the processor runs best.
const u8* DecodeScan(Decoder& d, const u8* data) noexcept {
#if VSN_JPEG_AVX2
    if (HasAvx2()) return DecodeScanAvx2(d, data);
#endif
    return DecodeScanOf<false>(d, data);
}

// ---- Marker walk ----------------------------------------------------------

enum class WalkEnd { kNormal, kFailed };

// Whether a frame marker is one of the unsupported kinds.
inline bool IsUnsupportedFrame(u32 m) noexcept {
    return m == 0xC2 || m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// Walks the markers from the first byte, reading tables and decoding scans.
WalkEnd WalkMarkers(Decoder& d) noexcept {
    const u8* p = d.begin;
    while (p < d.end) {
        if (p[0] != 0xFF) {
            ++p;
            continue;
        }
        if (p + 1 >= d.end) break;
        const u32 m = p[1];
        if (m == 0xFF) {
            ++p;
            continue;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
            continue;
        }
        if (m == 0xD9) {
            d.eoi_seen = true;
            break;
        }
        if (d.end - p < 4) break;
        const u32 len = Be16(p + 2);
        if (len < 2 || len > static_cast<size_t>(d.end - (p + 2))) break;
        const u8* body = p + 4;
        const u32 n = len - 2;
        const u8* next = p + 2 + len;
        switch (m) {
            case 0xC0:
            case 0xC1:
                if (!ReadFrame(d, body, n)) return WalkEnd::kFailed;
                break;
            case 0xC4:
                if (!ReadHuffTables(d, body, n)) return WalkEnd::kFailed;
                break;
            case 0xDB:
                if (!ReadQuantTables(d, body, n)) return WalkEnd::kFailed;
                break;
            case 0xDD:
                if (n < 2 || Be16(body) != 0) return WalkEnd::kFailed;
                break;
            case 0xDA:
                if (!ReadScanHeader(d, body, n)) return WalkEnd::kFailed;
                next = DecodeScan(d, next);
                break;
            default:
                if (IsUnsupportedFrame(m)) return WalkEnd::kFailed;
                break;
        }
        p = next;
    }
    return WalkEnd::kNormal;
}

// Frees the planes held by a decoder, where it allocated them.
void FreeDecoderPlanes(Decoder& d) noexcept {
    for (Component& k : d.comp) {
        if (!d.plane_store) std::free(k.plane);
        k.plane = nullptr;
    }
}

// Runs the marker walk of a reset decoder. True when the picture is taken,
// its planes wholly written; false (any allocated planes freed) on refusal.
bool RunDecoder(Decoder& d) noexcept {
    const bool ok = WalkMarkers(d) == WalkEnd::kNormal && d.frame;
    if (ok && !d.scanned) {
        // Without a scan the picture is flat grey.
        for (const Component& k : d.comp) std::memset(k.plane, 128, static_cast<size_t>(k.stride) * k.rows);
    }
    if (!ok) FreeDecoderPlanes(d);
    return ok;
}

// The planes of a decoder that took its picture.
BgJpegPlanes PlanesOf(const Decoder& d) noexcept {
    BgJpegPlanes planes;
    planes.width = d.width;
    planes.height = d.height;
    for (u32 c = 0; c < 3; ++c) {
        planes.stride[c] = d.comp[c].stride;
        planes.rows[c] = d.comp[c].rows;
        planes.plane[c] = d.comp[c].plane;
    }
    return planes;
}

// ---- The kept decoder ------------------------------------------------------

// The decoder with its tables and the planes of the largest picture, kept
// from call to call: one room picture is decoded at a time, and nothing is
// allocated, zeroed or faulted in per picture. A call that finds them in use
// (a decode begun inside another, or on a second thread) takes a decoder of
// its own from the heap; every call resets what it reads of the decoder.
struct KeptDecoder {
    Decoder decoder;
    alignas(64) u8 planes[kMaxPlaneBytes];
};
KeptDecoder g_kept;
std::atomic_flag g_kept_busy = ATOMIC_FLAG_INIT;

// One call's decoder: the kept one where it is free, else one of its own.
class DecoderLease {
   public:
    DecoderLease() noexcept {
        if (!g_kept_busy.test_and_set(std::memory_order_acquire)) {
            decoder_ = &g_kept.decoder;
            kept_ = true;
        } else {
            // The decoder's tables are read with aligned vector loads: plain
            // malloc gives only 16 bytes of alignment.
            decoder_ = static_cast<Decoder*>(
                ::operator new (sizeof(Decoder), std::align_val_t{alignof(Decoder)}, std::nothrow));
        }
    }
    ~DecoderLease() {
        if (kept_) {
            g_kept_busy.clear(std::memory_order_release);
        } else {
            ::operator delete (decoder_, std::align_val_t{alignof(Decoder)});
        }
    }
    DecoderLease(const DecoderLease&) = delete;
    DecoderLease& operator=(const DecoderLease&) = delete;

    // The decoder, or null when there was no memory for one.
    Decoder* get() const noexcept { return decoder_; }
    // The kept planes where the decoder is the kept one, else null.
    u8* PlaneStore() const noexcept { return kept_ ? g_kept.planes : nullptr; }

   private:
    Decoder* decoder_ = nullptr;
    bool kept_ = false;
};

// ---- Conversion -----------------------------------------------------------

// Column sums of chroma row j: c[i] = 3 x near[i] + far[i] for i = 0..w-1,
// with near row min(j / 2, rows - 1) and far row j / 2 + 1 for odd j,
// j / 2 - 1 for even j, clamped. c[-1] and c[w] repeat the edge sums, so one
// rule gives every output: out[2i] = (3 c[i] + c[i-1] + 8) >> 4 and
// out[2i+1] = (3 c[i] + c[i+1] + 7) >> 4 (the edges become (4 c + 8) >> 4
// and (4 c + 7) >> 4).
void ColumnSums(const u8* plane, u32 stride, u32 rows, u32 w, u32 j, i16* c) noexcept {
    const u32 n = j / 2;
    const u32 near_row = n < rows ? n : rows - 1;
    i32 far_row = (j & 1) ? static_cast<i32>(n) + 1 : static_cast<i32>(n) - 1;
    if (far_row < 0) far_row = 0;
    if (far_row > static_cast<i32>(rows) - 1) far_row = static_cast<i32>(rows) - 1;
    const u8* nr = plane + near_row * stride;
    const u8* fr = plane + static_cast<u32>(far_row) * stride;
    u32 i = 0;
#if VSN_JPEG_AVX2
    if (HasAvx2()) i = bg_jpeg::Avx2ColumnSums(nr, fr, stride, w, c);
#endif
#if VSN_JPEG_SSE2
    // Whole groups of 8 stay inside the row: strides are whole MCUs.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= stride && i < w; i += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(nr + i)), zero);
        const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fr + i)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_add_epi16(_mm_add_epi16(a, _mm_slli_epi16(a, 1)), f));
    }
#endif
    for (; i < w; ++i) c[i] = static_cast<i16>(3 * nr[i] + fr[i]);
    c[-1] = c[0];
    c[w] = c[w - 1];
}

// One pixel from its Y, Cb and Cr through the integer tables.
inline u16 PixelOf(const ColourTables& t, i32 y, u32 cb, u32 cr) noexcept {
    // R = clamp(Y + red-from-Cr), G = clamp(Y + (green-from-Cb + green-from-Cr) >> 16),
    // B = clamp(Y + blue-from-Cb), each stored as its top five bits.
    return static_cast<u16>(t.red5[256 + y + t.red_cr[cr]] |
                            t.green5[256 + y + ((t.green_cb[cb] + t.green_cr[cr]) >> 16)] |
                            t.blue5[256 + y + t.blue_cb[cb]]);
}

#if VSN_JPEG_SSE2
// Eight pixels from eight Y, Cb, Cr (16-bit lanes), exactly as PixelOf: each
// table is its 16.16 product split so that every factor fits 16 bits:
// red-from-Cr = v + ((26345 v + 2 x 16384) >> 16) (91881 = 65536 + 26345),
// blue-from-Cb = 2u + ((-14942 u + 2 x 16384) >> 16) (116130 = 131072 - 14942),
// green sum = -22554 u - 14034 v - 32768 v + 2 x 16384 (46802 = 32768 + 14034).
inline __m128i Pixels8(__m128i y, __m128i cb, __m128i cr) noexcept {
    const __m128i c128 = _mm_set1_epi16(128), two = _mm_set1_epi16(2);
    const __m128i u = _mm_sub_epi16(cb, c128), v = _mm_sub_epi16(cr, c128);
    const __m128i kr = _mm_set1_epi32(static_cast<i32>(16384u << 16 | 26345u));
    const __m128i kb = _mm_set1_epi32(static_cast<i32>(16384u << 16 | static_cast<u16>(-14942)));
    const __m128i kg = _mm_set1_epi32(
        static_cast<i32>(static_cast<u32>(static_cast<u16>(-14034)) << 16 | static_cast<u16>(-22554)));
    const __m128i kv = _mm_set1_epi32(static_cast<i32>(16384u << 16 | static_cast<u16>(-32768)));
    const __m128i v2l = _mm_unpacklo_epi16(v, two), v2h = _mm_unpackhi_epi16(v, two);
    const __m128i u2l = _mm_unpacklo_epi16(u, two), u2h = _mm_unpackhi_epi16(u, two);
    const __m128i uvl = _mm_unpacklo_epi16(u, v), uvh = _mm_unpackhi_epi16(u, v);
    const __m128i red = _mm_add_epi16(v, _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(v2l, kr), 16),
                                                         _mm_srai_epi32(_mm_madd_epi16(v2h, kr), 16)));
    const __m128i blue = _mm_add_epi16(_mm_add_epi16(u, u),
                                       _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(u2l, kb), 16),
                                                       _mm_srai_epi32(_mm_madd_epi16(u2h, kb), 16)));
    const __m128i gl = _mm_add_epi32(_mm_madd_epi16(uvl, kg), _mm_madd_epi16(v2l, kv));
    const __m128i gh = _mm_add_epi32(_mm_madd_epi16(uvh, kg), _mm_madd_epi16(v2h, kv));
    const __m128i green = _mm_packs_epi32(_mm_srai_epi32(gl, 16), _mm_srai_epi32(gh, 16));
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    auto top5 = [&](__m128i sum) { return _mm_srli_epi16(_mm_max_epi16(_mm_min_epi16(sum, k255), zero), 3); };
    const __m128i r5 = top5(_mm_add_epi16(y, red));
    const __m128i g5 = top5(_mm_add_epi16(y, green));
    const __m128i b5 = top5(_mm_add_epi16(y, blue));
    return _mm_or_si128(r5, _mm_or_si128(_mm_slli_epi16(g5, 5), _mm_slli_epi16(b5, 10)));
}
#endif

// The chroma sample at x of a row from its column sums c (see ColumnSums).
inline u32 UpsampledAt(const i16* c, u32 x) noexcept {
    const i16* m = c + x / 2;
    return static_cast<u32>((x & 1) ? (3 * m[0] + m[1] + 7) >> 4 : (3 * m[0] + m[-1] + 8) >> 4);
}

#if VSN_JPEG_SSE2
// The triangle filter over eight column sums c[0..7]: the even samples
// 2i and the odd ones 2i + 1 of each, in 16-bit lanes.
inline void Upsample8(const i16* c, __m128i& even, __m128i& odd) noexcept {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c - 1));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 1));
    const __m128i m3 = _mm_add_epi16(m, _mm_slli_epi16(m, 1));
    even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m3, l), _mm_set1_epi16(8)), 4);
    odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m3, r), _mm_set1_epi16(7)), 4);
}
#endif

// Converts one row of Y with the column sums of its Cb and Cr (see
// ColumnSums) into pixels: the chroma is upsampled on the way, in registers.
void ConvertRow(const ColourTables& t, const u8* y, const i16* cb, const i16* cr, u32 width, u8* dst) noexcept {
    u32 x = 0;
#if VSN_JPEG_AVX2
    if (HasAvx2()) x = bg_jpeg::Avx2ConvertRow(y, cb, cr, width, dst);
#endif
#if VSN_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        __m128i be, bo, re, ro;
        Upsample8(cb + x / 2, be, bo);
        Upsample8(cr + x / 2, re, ro);
        const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x),
                         Pixels8(_mm_unpacklo_epi8(yy, zero), _mm_unpacklo_epi16(be, bo), _mm_unpacklo_epi16(re, ro)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x + 16),
                         Pixels8(_mm_unpackhi_epi8(yy, zero), _mm_unpackhi_epi16(be, bo), _mm_unpackhi_epi16(re, ro)));
    }
#endif
    for (; x < width; ++x) {
        const u16 px = PixelOf(t, y[x], UpsampledAt(cb, x), UpsampledAt(cr, x));
        std::memcpy(dst + 2 * x, &px, 2);
    }
}

}  // namespace

// Marker walk and scan into planes of their own; false (nothing kept) on refusal.
bool BgJpeg_DecodePlanes(const u8* src, u32 size, BgJpegPlanes* planes) noexcept {
    DecoderLease lease;
    Decoder* d = lease.get();
    if (!d) return false;
    d->Reset(src, size, nullptr);
    if (!RunDecoder(*d)) return false;
    *planes = PlanesOf(*d);
    return true;
}

// Upsamples the chroma and converts every row into 15-bit pixels.
void BgJpeg_ConvertPlanes(const BgJpegPlanes& p, u8* dst) noexcept {
    if (p.width > kBgMaxWidth || p.height > kBgMaxHeight || p.width == 0) return;
    const ColourTables& t = Tables();
    const u32 cw = (p.width + 1) / 2;
    const u32 crows = (p.height + 1) / 2;
    // Column sums with the repeated edge sum before and after them.
    i16 cb[kBgMaxWidth / 2 + 32];
    i16 cr[kBgMaxWidth / 2 + 32];
    for (u32 j = 0; j < p.height; ++j) {
        ColumnSums(p.plane[1], p.stride[1], crows, cw, j, cb + 1);
        ColumnSums(p.plane[2], p.stride[2], crows, cw, j, cr + 1);
        ConvertRow(t, p.plane[0] + j * p.stride[0], cb + 1, cr + 1, p.width,
                   dst + 2 * static_cast<size_t>(j) * p.width);
    }
}

// Frees the three planes.
void BgJpeg_FreePlanes(BgJpegPlanes* planes) noexcept {
    for (u8*& plane : planes->plane) {
        std::free(plane);
        plane = nullptr;
    }
}

// Decodes a guest JPEG into guest pixels; mode 2 only.
void Bg_DecodeJpeg(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept {
    if (mode != kBgModePixels15) return;
    // The length comes from the room's camera file: the picture must lie in guest memory.
    if (source < kGuestLow || source > kGuestEnd || size > kGuestEnd - source) return;
    DecoderLease lease;
    Decoder* d = lease.get();
    if (!d) return;
    d->Reset(g_ptr(source), size, lease.PlaneStore());
    if (!RunDecoder(*d)) return;
    BgJpeg_ConvertPlanes(PlanesOf(*d), g_ptr(destination));
    FreeDecoderPlanes(*d);
}

// One-jump entry of the graphics layer's table.
void Bg_DecodeJpegJmp(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept {
    Bg_DecodeJpeg(destination, source, size, mode);
}
