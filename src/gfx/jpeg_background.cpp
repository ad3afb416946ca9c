// Room background JPEG decoder: marker walk, Huffman scan into sample planes,
// float AAN inverse DCT, triangle chroma upsampling and the integer YCbCr
// tables, straight into 15-bit pixels.
#include "gfx/jpeg_background.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "guest/memory.h"

namespace {

// Natural (row-major) position of each zigzag index.
constexpr u8 kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr u32 kMaxSymbols = 256;
// A DC size above this cannot occur in a valid picture; longer ones read 16 bits.
constexpr u32 kMaxDcBits = 16;

// One Huffman table: canonical codes by length plus an 8-bit lookahead.
struct HuffTable {
    u8 symbols[kMaxSymbols];
    i32 maxcode[18];    // largest code of each length 1..16, -1 when none; [17] sentinel
    i32 valoffset[17];  // code + valoffset[len] = index into symbols
    u16 lookahead[256]; // length << 8 | symbol for codes of at most 8 bits, 0 = longer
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

// The scan's bit reader: a 32-bit buffer, the next bit in bit 31.
struct BitReader {
    const u8* cur;
    const u8* end;
    u32 buf;
    i32 count;  // buffered bits
    i32 real;   // buffered bits that came from the data (the rest are filler zeros)
    const u8* ring[8];  // source positions of the last data bytes fed
    u32 fed;
    bool marker;     // a marker was reached: only zeros are fed from now on
    bool exhausted;  // more bits were taken than the data held
};

// The decoder context of one call.
struct Decoder {
    const u8* begin;
    const u8* end;
    bool eoi_seen;
    bool frame;
    u32 width;
    u32 height;
    u32 mcus_x;
    u32 mcus_y;
    u16 quant[4][64];
    f32 mult[4][64];
    HuffTable dc[4];
    HuffTable ac[4];
    Component comp[3];
};

// Integer YCbCr to RGB tables (16.16 fixed point) and the output clamp.
struct ColourTables {
    i32 red_cr[256];
    i32 blue_cb[256];
    i32 green_cr[256];
    i32 green_cb[256];
    u8 clamp[768];  // index sum + 256 for sums -256..511
    u8 range[1024]; // IDCT output (v mod 1024) to a sample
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
        }
        for (i32 m = 0; m < 1024; ++m) {
            range[m] = static_cast<u8>(m < 128 ? m + 128 : m < 512 ? 255 : m < 896 ? 0 : m - 896);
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
// The double product is corrected by its exact error term, so a product that
// lands on a half-way point between two floats is settled by the true value.
f32 RoundProductF32(f64 a, f64 b) noexcept {
    const f64 p = a * b;
    const f64 e = std::fma(a, b, -p);
    const f32 f = static_cast<f32>(p);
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
            d.quant[id][kZigzag[k]] = static_cast<u16>(q);
        }
        for (u32 r = 0; r < 8; ++r) {
            for (u32 c = 0; c < 8; ++c) {
                const f32 rc = RoundProductF32(d.quant[id][r * 8 + c], aan.s[c]);
                d.mult[id][r * 8 + c] = RoundProductF32(rc, aan.s[r]);
            }
        }
        s += need;
        n -= need;
    }
    return true;
}

// ---- Huffman tables ------------------------------------------------------

// Builds the canonical codes of one table. False when the codes do not fit
// their lengths (an over-subscribed table).
bool BuildHuffTable(HuffTable& t, const u8* counts, const u8* symbols, u32 total) noexcept {
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.symbols, symbols, total);
    u32 code = 0;
    u32 k = 0;
    for (u32 len = 1; len <= 16; ++len) {
        const u32 n = counts[len - 1];
        t.valoffset[len] = static_cast<i32>(k) - static_cast<i32>(code);
        if (n) {
            // Codes of at most 8 bits fill every lookahead entry they prefix.
            for (u32 i = 0; i < n; ++i, ++code, ++k) {
                if (len <= 8 && code < (1u << len)) {
                    const u32 first = code << (8 - len);
                    const u32 span = 1u << (8 - len);
                    for (u32 x = 0; x < span; ++x) {
                        u16& e = t.lookahead[first + x];
                        if (!e) e = static_cast<u16>(len << 8 | t.symbols[k]);
                    }
                }
            }
            t.maxcode[len] = static_cast<i32>(code) - 1;
        } else {
            t.maxcode[len] = -1;
        }
        if (code > (1u << len)) return false;
        code <<= 1;
    }
    t.maxcode[17] = INT32_MAX;
    return true;
}

// Reads a DHT body: any number of tables {class and id, 16 counts, symbols}.
bool ReadHuffTables(Decoder& d, const u8* s, u32 n) noexcept {
    while (n > 0) {
        if (n < 17) return false;
        u32 total = 0;
        for (u32 i = 1; i <= 16; ++i) total += s[i];
        if (total > kMaxSymbols || 17 + total > n) return false;
        HuffTable& t = s[0] < 16 ? d.dc[s[0] & 3] : d.ac[s[0] & 3];
        if (!BuildHuffTable(t, s + 1, s + 17, total)) return false;
        s += 17 + total;
        n -= 17 + total;
    }
    return true;
}

// ---- Frame ----------------------------------------------------------------

// Reads a SOF0/SOF1 body and allocates the planes. False refuses the picture.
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
    for (u32 c = 0; c < 3; ++c) {
        Component& k = d.comp[c];
        k.id = s[6 + 3 * c];
        k.quant = s[8 + 3 * c] & 3;
        const u32 blocks = c == 0 ? 2 : 1;
        k.stride = blocks * d.mcus_x * 8;
        k.rows = blocks * d.mcus_y * 8;
        const size_t bytes = static_cast<size_t>(k.stride) * k.rows;
        k.plane = static_cast<u8*>(std::malloc(bytes ? bytes : 1));
        if (!k.plane) return false;
        // Samples not reached by the scan stay flat grey.
        std::memset(k.plane, 128, bytes);
    }
    d.frame = true;
    return true;
}

// ---- Bit reader -----------------------------------------------------------

// Feeds bytes while at most 24 bits are buffered. 0xFF 0x00 is a data 0xFF;
// extra 0xFF fill bytes are skipped; any other byte after 0xFF is a marker,
// where the cursor stops and only zeros follow. The end of the data feeds
// zeros too.
inline void Fill(BitReader& b) noexcept {
    while (b.count <= 24) {
        u32 byte = 0;
        if (!b.marker && b.cur < b.end) {
            const u8* at = b.cur;
            if (*at != 0xFF) {
                byte = *at;
                b.cur = at + 1;
            } else {
                const u8* q = at + 1;
                while (q < b.end && *q == 0xFF) ++q;
                if (q < b.end && *q == 0x00) {
                    byte = 0xFF;
                    at = q - 1;
                    b.cur = q + 1;
                } else {
                    b.marker = true;
                    b.cur = q - 1;
                    at = nullptr;
                }
            }
            if (at) {
                b.ring[b.fed & 7] = at;
                ++b.fed;
                b.real += 8;
            }
        }
        b.buf |= byte << (24 - b.count);
        b.count += 8;
    }
}

// Takes n (1..16) buffered bits, counting them against the real data.
inline u32 Take(BitReader& b, u32 n) noexcept {
    const u32 v = b.buf >> (32 - n);
    b.buf <<= n;
    b.count -= static_cast<i32>(n);
    b.real -= static_cast<i32>(n);
    if (b.real < 0) {
        b.exhausted = true;
        b.real = 0;
    }
    return v;
}

// Reads n (0..16) bits and sign-extends them as a JPEG magnitude category.
inline i32 ReceiveExtend(BitReader& b, u32 n) noexcept {
    if (n == 0) return 0;
    Fill(b);
    const i32 v = static_cast<i32>(Take(b, n));
    return v < (1 << (n - 1)) ? v + 1 - (1 << n) : v;
}

// Decodes one Huffman symbol: the 8-bit lookahead, else longer codes up to
// 16 bits; no code matching gives symbol 0 and takes 16 bits.
inline u32 DecodeSymbol(BitReader& b, const HuffTable& t) noexcept {
    Fill(b);
    const u16 e = t.lookahead[b.buf >> 24];
    if (e) {
        Take(b, e >> 8);
        return e & 0xFF;
    }
    const u32 bits16 = b.buf >> 16;
    for (u32 len = 9; len <= 16; ++len) {
        const i32 code = static_cast<i32>(bits16 >> (16 - len));
        if (code <= t.maxcode[len]) {
            Take(b, len);
            return t.symbols[static_cast<u32>(code + t.valoffset[len]) & 0xFF];
        }
    }
    Take(b, 16);
    return 0;
}

// The first source byte the bit reader fed but did not use.
const u8* FirstUnusedByte(const BitReader& b) noexcept {
    const u32 unused = static_cast<u32>(b.real) / 8;
    if (unused == 0) return b.cur;
    return b.ring[(b.fed - unused) & 7];
}

// ---- Inverse DCT ----------------------------------------------------------

// Truncates toward zero as the x86 conversion does: out of range gives INT32_MIN.
inline i32 TruncToI32(f32 x) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
    return _mm_cvttss_si32(_mm_set_ss(x));
#else
    if (x > -2147483904.0f && x < 2147483648.0f) return static_cast<i32>(x);
    return INT32_MIN;
#endif
}

// The floating-point AAN butterfly over eight inputs at in[0], in[step], ...
// writing eight outputs at out[0], out[ostep], ...
template <typename Out>
inline void Butterfly(const f32* in, u32 step, Out&& out) noexcept {
    const f32 d0 = in[0 * step], d1 = in[1 * step], d2 = in[2 * step], d3 = in[3 * step];
    const f32 d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
    const f32 t10 = d0 + d4;
    const f32 t11 = d0 - d4;
    const f32 t13 = d2 + d6;
    const f32 t12 = (d2 - d6) * 1.4142135f - t13;
    const f32 a0 = t10 + t13;
    const f32 a3 = t10 - t13;
    const f32 a1 = t11 + t12;
    const f32 a2 = t11 - t12;
    const f32 z13 = d5 + d3;
    const f32 z10 = d5 - d3;
    const f32 z11 = d1 + d7;
    const f32 z12 = d1 - d7;
    const f32 b7 = z11 + z13;
    const f32 b11 = (z11 - z13) * 1.4142135f;
    const f32 z5 = (z10 + z12) * 1.847759f;
    const f32 b10 = z12 * 1.0823922f - z5;
    const f32 b12 = z10 * -2.613126f + z5;
    const f32 b6 = b12 - b7;
    const f32 b5 = b11 - b6;
    const f32 b4 = b10 + b5;
    out(0, a0 + b7);
    out(1, a1 + b6);
    out(2, a2 + b5);
    out(3, a3 - b4);
    out(4, a3 + b4);
    out(5, a2 - b5);
    out(6, a1 - b6);
    out(7, a0 - b7);
}

// Inverse DCT of one block of dequantised coefficients into 8x8 samples.
void InverseDct(const f32* blk, u8* dst, u32 stride) noexcept {
    f32 ws[64];
    for (u32 c = 0; c < 8; ++c) {
        const f32* col = blk + c;
        if (col[8] == 0 && col[16] == 0 && col[24] == 0 && col[32] == 0 && col[40] == 0 &&
            col[48] == 0 && col[56] == 0) {
            for (u32 r = 0; r < 8; ++r) ws[r * 8 + c] = col[0];
            continue;
        }
        Butterfly(col, 8, [&](u32 r, f32 v) { ws[r * 8 + c] = v; });
    }
    const u8* range = Tables().range;
    for (u32 r = 0; r < 8; ++r) {
        u8* out = dst + r * stride;
        Butterfly(ws + r * 8, 1, [&](u32 c, f32 x) {
            const i32 v = (TruncToI32(x) + 4) >> 3;
            out[c] = range[static_cast<u32>(v) & 1023];
        });
    }
}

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

// Decodes one block's coefficients (dequantised) into blk.
void DecodeBlock(Decoder& d, BitReader& b, Component& k, f32* blk) noexcept {
    const f32* mult = d.mult[k.quant];
    std::memset(blk, 0, 64 * sizeof(f32));
    u32 s = DecodeSymbol(b, d.dc[k.dc]);
    if (s > kMaxDcBits) s = kMaxDcBits;
    k.predictor += ReceiveExtend(b, s);
    blk[0] = static_cast<f32>(k.predictor) * mult[0];
    const HuffTable& ac = d.ac[k.ac];
    for (u32 pos = 1; pos <= 63;) {
        const u32 sym = DecodeSymbol(b, ac);
        const u32 run = sym >> 4;
        const u32 size = sym & 15;
        if (size == 0) {
            if (run != 15) break;
            pos += 16;
            continue;
        }
        pos += run;
        const i32 v = ReceiveExtend(b, size);
        if (pos > 63) break;
        const u32 at = kZigzag[pos];
        blk[at] = static_cast<f32>(v) * mult[at];
        ++pos;
    }
}

// Decodes the scan's MCUs from data into the planes; returns where the
// marker walk resumes.
const u8* DecodeScan(Decoder& d, const u8* data) noexcept {
    BitReader b{};
    b.cur = data;
    b.end = d.end;
    for (Component& k : d.comp) k.predictor = 0;
    alignas(16) f32 blk[64];
    for (u32 my = 0; my < d.mcus_y; ++my) {
        for (u32 mx = 0; mx < d.mcus_x; ++mx) {
            // An MCU that starts after the data ran out comes out flat grey.
            const bool flat = b.exhausted;
            for (u32 i = 0; i < 6; ++i) {
                Component& k = d.comp[i < 4 ? 0 : i - 3];
                const u32 bx = i < 4 ? 2 * mx + (i & 1) : mx;
                const u32 by = i < 4 ? 2 * my + (i >> 1) : my;
                u8* at = k.plane + (by * 8) * k.stride + bx * 8;
                if (flat) {
                    for (u32 r = 0; r < 8; ++r) std::memset(at + r * k.stride, 128, 8);
                    continue;
                }
                DecodeBlock(d, b, k, blk);
                InverseDct(blk, at, k.stride);
            }
        }
    }
    // Resume at the first 0xFF followed by neither 0x00 nor a restart marker.
    for (const u8* p = FirstUnusedByte(b); p + 1 < d.end; ++p) {
        if (p[0] == 0xFF && p[1] != 0x00 && (p[1] < 0xD0 || p[1] > 0xD7)) return p;
    }
    return d.end;
}

// ---- Marker walk ----------------------------------------------------------

enum class WalkEnd { kNormal, kFailed };

// Whether a frame marker is one of the unsupported kinds.
inline bool IsUnsupportedFrame(u32 m) noexcept {
    return m == 0xC2 || m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
           (m >= 0xCD && m <= 0xCF);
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

// Frees the planes held by a decoder.
void FreeDecoderPlanes(Decoder& d) noexcept {
    for (Component& k : d.comp) {
        std::free(k.plane);
        k.plane = nullptr;
    }
}

// ---- Conversion -----------------------------------------------------------

// Upsamples chroma row j of a component to full width with the triangle filter.
void UpsampleRow(const u8* plane, u32 stride, u32 rows, u32 w, u32 j, u8* out) noexcept {
    const u32 n = j / 2;
    const u32 near_row = n < rows ? n : rows - 1;
    i32 far_row = (j & 1) ? static_cast<i32>(n) + 1 : static_cast<i32>(n) - 1;
    if (far_row < 0) far_row = 0;
    if (far_row > static_cast<i32>(rows) - 1) far_row = static_cast<i32>(rows) - 1;
    const u8* nr = plane + near_row * stride;
    const u8* fr = plane + static_cast<u32>(far_row) * stride;
    i32 prev = 3 * nr[0] + fr[0];
    out[0] = static_cast<u8>((4 * prev + 8) >> 4);
    for (u32 i = 1; i < w; ++i) {
        const i32 cur = 3 * nr[i] + fr[i];
        out[2 * i - 1] = static_cast<u8>((3 * prev + cur + 7) >> 4);
        out[2 * i] = static_cast<u8>((3 * cur + prev + 8) >> 4);
        prev = cur;
    }
    out[2 * w - 1] = static_cast<u8>((4 * prev + 7) >> 4);
}

}  // namespace

// Marker walk and scan into planes; false (nothing kept) on refusal.
bool BgJpeg_DecodePlanes(const u8* src, u32 size, BgJpegPlanes* planes) noexcept {
    Decoder* d = static_cast<Decoder*>(std::calloc(1, sizeof(Decoder)));
    if (!d) return false;
    d->begin = src;
    d->end = src + size;
    const bool ok = WalkMarkers(*d) == WalkEnd::kNormal && d->frame;
    if (ok) {
        planes->width = d->width;
        planes->height = d->height;
        for (u32 c = 0; c < 3; ++c) {
            planes->stride[c] = d->comp[c].stride;
            planes->rows[c] = d->comp[c].rows;
            planes->plane[c] = d->comp[c].plane;
        }
    } else {
        FreeDecoderPlanes(*d);
    }
    std::free(d);
    return ok;
}

// Upsamples the chroma and converts every row into 15-bit pixels.
void BgJpeg_ConvertPlanes(const BgJpegPlanes& p, u8* dst) noexcept {
    if (p.width > kBgMaxWidth || p.height > kBgMaxHeight) return;
    const ColourTables& t = Tables();
    const u8* clamp = t.clamp + 256;
    const u32 cw = (p.width + 1) / 2;
    const u32 crows = (p.height + 1) / 2;
    u8 cb[kBgMaxWidth + 16];
    u8 cr[kBgMaxWidth + 16];
    u16 row[kBgMaxWidth];
    for (u32 j = 0; j < p.height; ++j) {
        UpsampleRow(p.plane[1], p.stride[1], crows, cw, j, cb);
        UpsampleRow(p.plane[2], p.stride[2], crows, cw, j, cr);
        const u8* y = p.plane[0] + j * p.stride[0];
        for (u32 x = 0; x < p.width; ++x) {
            const i32 Y = y[x];
            const u32 r = clamp[Y + t.red_cr[cr[x]]];
            const u32 g = clamp[Y + ((t.green_cb[cb[x]] + t.green_cr[cr[x]]) >> 16)];
            const u32 b = clamp[Y + t.blue_cb[cb[x]]];
            row[x] = static_cast<u16>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
        }
        std::memcpy(dst + 2 * static_cast<size_t>(j) * p.width, row, 2 * static_cast<size_t>(p.width));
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
    BgJpegPlanes planes;
    if (!BgJpeg_DecodePlanes(g_ptr(source), size, &planes)) return;
    BgJpeg_ConvertPlanes(planes, g_ptr(destination));
    BgJpeg_FreePlanes(&planes);
}

// One-jump entry of the graphics layer's table.
void Bg_DecodeJpegJmp(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept {
    Bg_DecodeJpeg(destination, source, size, mode);
}
