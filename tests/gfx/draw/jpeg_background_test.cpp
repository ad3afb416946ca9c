// Room background JPEG decoder: against libjpeg-turbo's float IDCT decode of
// pictures libjpeg made, exact samples and pixels of crafted coefficient
// pictures, every refusal, and truncated data placed at the very end of guest
// memory, where one byte read too far faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gfx/draw/jpeg_background.h"
#include "guest/memory.h"
#include "support/guest_machine.h"
#include "support/jpeg_maker.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr GuestAddr kSource = 0x1000000;
constexpr GuestAddr kPlateEnd = 0x6E6D00;  // next guest data after the 320 x 240 plate
constexpr u8 kPattern = 0xA5;              // 0xA5A5 has bit 15 set: never a decoded pixel
constexpr u16 kGrey = 0x4210;              // Y = Cb = Cr = 128

// A 5-bit channel of one of our pixels (0 red, 1 green, 2 blue).
int Channel(u16 px, int c) { return (px >> (5 * c)) & 31; }

class JpegBackground : public GuestTest {
   protected:
    // Covers the plate and a margin on both sides with the pattern.
    void FillPlate() { g_fill(kPictureBuffer - 64, kPattern, kPlateEnd - kPictureBuffer + 128); }

    // Whether every byte of the plate and its margins still holds the pattern.
    bool PlateUntouched() const {
        for (GuestAddr a = kPictureBuffer - 64; a < kPlateEnd + 64; ++a) {
            if (g_u8(a) != kPattern) return false;
        }
        return true;
    }

    // Copies a JPEG into guest memory at `at` and decodes it onto the plate.
    void DecodeAt(const Bytes& jpeg, GuestAddr at, u32 mode = kBgModePixels15) {
        if (!jpeg.empty()) g_write(at, jpeg.data(), static_cast<u32>(jpeg.size()));
        Bg_DecodeJpegJmp(kPictureBuffer, at, static_cast<u32>(jpeg.size()), mode);
    }
    void Decode(const Bytes& jpeg, u32 mode = kBgModePixels15) { DecodeAt(jpeg, kSource, mode); }
    // Places the JPEG so that its last byte is the last byte of guest memory.
    void DecodeAtGuestEnd(const Bytes& jpeg) { DecodeAt(jpeg, kGuestEnd - static_cast<u32>(jpeg.size())); }

    // Every pixel within one step of each 5-bit channel of the reference, and
    // not a byte written past width x height pixels.
    void ExpectWithinOneStepOfLibjpeg(const Bytes& jpeg, int width, int height, const std::string& name) {
        const RgbPicture ref = JpegReferenceDecode(jpeg);
        FillPlate();
        Decode(jpeg);
        long differing = 0;
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const u16 px = Pixel(width, x, y);
                ASSERT_EQ(px & 0x8000, 0) << name << ": pixel " << x << "," << y << " not written";
                bool differs = false;
                for (int c = 0; c < 3; ++c) {
                    const int want = ref.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] >> 3;
                    const int d = std::abs(Channel(px, c) - want);
                    worst = std::max(worst, d);
                    differs |= d != 0;
                }
                differing += differs;
            }
        }
        EXPECT_LE(worst, 1) << name;
        const double share = 100.0 * differing / (width * height);
        std::printf("  %s: %.2f%% of pixels differ from libjpeg by one 5-bit step\n", name.c_str(), share);
        RecordProperty("differing_pixel_percent_" + name, std::to_string(share));
        EXPECT_LT(share, 15.0) << name;
        for (GuestAddr a = kPictureBuffer + 2 * width * height; a < kPlateEnd + 64; ++a) {
            ASSERT_EQ(g_u8(a), kPattern) << name << ": written past the picture at " << std::hex << a;
        }
    }

    u16 Pixel(int w, int x, int y) const { return g_u16(kPictureBuffer + 2 * (y * w + x)); }
    std::vector<u16> Plate(int w, int h) const {
        std::vector<u16> px(static_cast<size_t>(w) * h);
        g_read(kPictureBuffer, px.data(), static_cast<u32>(2 * px.size()));
        return px;
    }
};

// ---- Against libjpeg-turbo ------------------------------------------------

struct ReferenceCase {
    const char* name;
    int width, height;
    JpegOptions options;
};

class JpegBackgroundReference : public JpegBackground, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(JpegBackgroundReference, EveryChannelWithinOneStepOfLibjpeg) {
    const ReferenceCase& k = GetParam();
    const RgbPicture picture = MakeTestPicture(k.width, k.height, static_cast<uint32_t>(k.width * 7 + k.height));
    const Bytes jpeg = JpegEncode(picture, k.options);
    if (k.options.wide_quant) {  // the file really holds an extended frame and a 16-bit table
        ASSERT_GE(JpegFindMarker(jpeg, 0xC1), 0);
        const long dqt = JpegFindMarker(jpeg, 0xDB);
        ASSERT_GE(dqt, 0);
        ASSERT_EQ(jpeg[static_cast<size_t>(dqt) + 4] >> 4, 1);
    }
    ExpectWithinOneStepOfLibjpeg(jpeg, k.width, k.height, k.name);
}

// The room picture set the benchmark measures: each picture within one step
// of libjpeg, and the set holding the kinds it promises (both sizes, every
// quality from 8 to 95, both table kinds, 16-bit quantisers where named).
TEST_F(JpegBackground, RoomPictureSetWithinOneStepOfLibjpeg) {
    int sizes[2] = {}, tables[2] = {}, wide[2] = {}, lowest = 100, highest = 0;
    for (const RoomSetPicture& pic : RoomPictureSet()) {
        const bool q16 = pic.name.find("_q16_") != std::string::npos;
        const long dqt = JpegFindMarker(pic.jpeg, 0xDB);
        ASSERT_GE(dqt, 0) << pic.name;
        // The luma table comes first, and it is the one past 255 where any is.
        EXPECT_EQ(pic.jpeg[static_cast<size_t>(dqt) + 4] >> 4, q16 ? 1 : 0) << pic.name;
        EXPECT_GE(JpegFindMarker(pic.jpeg, q16 ? 0xC1 : 0xC0), 0) << pic.name;
        ++sizes[pic.width == 320];
        ++tables[pic.options.optimise];
        ++wide[q16];
        lowest = std::min(lowest, pic.options.quality);
        highest = std::max(highest, pic.options.quality);
        ExpectWithinOneStepOfLibjpeg(pic.jpeg, pic.width, pic.height, pic.name);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(sizes[i], 10);
        EXPECT_GE(tables[i], 10);
        EXPECT_GE(wide[i], 5);
    }
    EXPECT_EQ(lowest, 8);
    EXPECT_EQ(highest, 95);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, JpegBackgroundReference,
    ::testing::Values(ReferenceCase{"q75_320x240", 320, 240, {.quality = 75}},
                      ReferenceCase{"q30_320x240", 320, 240, {.quality = 30}},
                      ReferenceCase{"q95_optimised_320x240", 320, 240, {.quality = 95, .optimise = true}},
                      ReferenceCase{"q100_320x240", 320, 240, {.quality = 100}},
                      ReferenceCase{"q85_optimised_319x239", 319, 239, {.quality = 85, .optimise = true}},
                      ReferenceCase{"wide_quant_sof1_320x240", 320, 240, {.wide_quant = true}},
                      ReferenceCase{"q75_17x17", 17, 17, {.quality = 75}},
                      ReferenceCase{"q90_optimised_33x31", 33, 31, {.quality = 90, .optimise = true}},
                      ReferenceCase{"q50_100x7", 100, 7, {.quality = 50}},
                      ReferenceCase{"q60_16x1", 16, 1, {.quality = 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// The planes straight from the inverse DCT: libjpeg rounds x / 8 half up,
// this decoder truncates x first, then (v + 4) >> 3, so a negative
// non-integer output just below a rounding step comes out one higher here
// (about 1 sample in 16). Float rounding of the folded multipliers moves a
// handful of samples at a step by one either way; nothing else differs.
TEST(JpegBackgroundPlanes, InverseDctMatchesLibjpegUpToTruncation) {
    for (int quality : {30, 75, 95, 100}) {
        const Bytes jpeg = JpegEncode(MakeTestPicture(320, 240, 5), {.quality = quality});
        const JpegReferencePlanes ref = JpegReferenceRawPlanes(jpeg);
        BgJpegPlanes ours;
        ASSERT_TRUE(BgJpeg_DecodePlanes(jpeg.data(), static_cast<u32>(jpeg.size()), &ours));
        long samples = 0, higher = 0, lower = 0;
        for (int c = 0; c < 3; ++c) {
            const int w = c ? (ref.width + 1) / 2 : ref.width;
            const int h = c ? (ref.height + 1) / 2 : ref.height;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int d = ours.plane[c][y * ours.stride[c] + x] - ref.plane[c][y * ref.stride[c] + x];
                    ASSERT_LE(std::abs(d), 1) << "quality " << quality << " component " << c << " at " << x << "," << y;
                    higher += d > 0;
                    lower += d < 0;
                    ++samples;
                }
            }
        }
        BgJpeg_FreePlanes(&ours);
        const double up = 100.0 * higher / samples, down = 100.0 * lower / samples;
        std::printf("  quality %d: %.2f%% of samples one above libjpeg's, %.4f%% one below\n", quality, up, down);
        EXPECT_GT(up, 1.0);  // the truncation is really there
        EXPECT_LT(up, 10.0);
        EXPECT_LT(down, 0.05);
    }
}

// ---- Exact samples and pixels ---------------------------------------------

// A 32 x 32 picture whose blocks are flat: one DC value per component.
Bytes FlatPicture(int y_dc, int cb_dc, int cr_dc, uint16_t q0 = 1) {
    std::array<uint16_t, 64> quant;
    quant.fill(1);
    quant[0] = q0;
    return JpegEncodeCoefficients(32, 32, quant, [=](int c, int, int, JpegBlock& b) {
        b[0] = static_cast<int16_t>(c == 0 ? y_dc : c == 1 ? cb_dc : cr_dc);
    });
}

TEST(JpegBackgroundPlanes, DcEightyGives138AndAZeroBlockGives128) {
    // Coefficient 8 times multiplier 10 is 80: (80 + 4) >> 3 = 10, sample 138.
    const Bytes jpeg = FlatPicture(8, 0, 0, 10);
    BgJpegPlanes p;
    ASSERT_TRUE(BgJpeg_DecodePlanes(jpeg.data(), static_cast<u32>(jpeg.size()), &p));
    for (u32 i = 0; i < p.stride[0] * p.rows[0]; ++i) ASSERT_EQ(p.plane[0][i], 138) << i;
    for (int c = 1; c < 3; ++c) {
        for (u32 i = 0; i < p.stride[c] * p.rows[c]; ++i) ASSERT_EQ(p.plane[c][i], 128) << i;
    }
    BgJpeg_FreePlanes(&p);
}

struct FlatCase {
    const char* name;
    int y_dc, cb_dc, cr_dc;
    u16 pixel;
};

class JpegBackgroundFlat : public JpegBackground, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(JpegBackgroundFlat, GivesThePixel) {
    const FlatCase& k = GetParam();
    Decode(FlatPicture(k.y_dc, k.cb_dc, k.cr_dc));
    const std::vector<u16> px = Plate(32, 32);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], k.pixel) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, JpegBackgroundFlat,
    ::testing::Values(FlatCase{"y76_cb85_cr255_red", -416, -344, 1016, 0x001F},  // red 254, green 0, blue 0
                      FlatCase{"y255_white", 1016, 0, 0, 0x7FFF}, FlatCase{"v250_clamps_white", 2000, 0, 0, 0x7FFF},
                      FlatCase{"y0_black", -1024, 0, 0, 0x0000},
                      FlatCase{"zero_blocks_grey", 0, 0, 0, kGrey},  // 128 everywhere
                      FlatCase{"y138", 80, 0, 0, 0x4631}),           // 17 in every channel
    [](const auto& info) { return std::string(info.param.name); });

// ---- Upsampling and colour conversion -------------------------------------

// The pixel of Y, Cb, Cr by the integer formulas, written out as the oracle.
u16 OraclePixel(int y, int cb, int cr) {
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int u = cb - 128, v = cr - 128;
    const int r = clamp(y + ((91881 * v + 32768) >> 16));
    const int g = clamp(y + ((32768 - 22554 * u - 46802 * v) >> 16));
    const int b = clamp(y + ((116130 * u + 32768) >> 16));
    return static_cast<u16>(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
}

// Sample-plane storage shaped as the decoder makes it (whole MCUs).
struct OwnedPlanes {
    BgJpegPlanes p;
    std::vector<uint8_t> data[3];
    OwnedPlanes(u32 w, u32 h) {
        p.width = w;
        p.height = h;
        for (int c = 0; c < 3; ++c) {
            const u32 f = c == 0 ? 2 : 1;
            p.stride[c] = f * 8 * ((w + 15) / 16);
            p.rows[c] = f * 8 * ((h + 15) / 16);
            data[c].assign(p.stride[c] * p.rows[c], 0);
            p.plane[c] = data[c].data();
        }
    }
};

// Every Y with every Cb and Cr: flat chroma upsamples to itself.
TEST(JpegBackgroundConvert, EveryYCbCrGivesTheFormulaPixel) {
    OwnedPlanes o(256, 1);
    for (u32 x = 0; x < 256; ++x) o.data[0][x] = static_cast<uint8_t>(x);
    std::vector<uint8_t> out(2 * 256);
    for (int cb = 0; cb < 256; ++cb) {
        std::fill(o.data[1].begin(), o.data[1].end(), static_cast<uint8_t>(cb));
        for (int cr = 0; cr < 256; ++cr) {
            std::fill(o.data[2].begin(), o.data[2].end(), static_cast<uint8_t>(cr));
            BgJpeg_ConvertPlanes(o.p, out.data());
            for (int y = 0; y < 256; ++y) {
                const u16 px = static_cast<u16>(out[2 * y] | out[2 * y + 1] << 8);
                if (px != OraclePixel(y, cb, cr)) {
                    FAIL() << "Y " << y << " Cb " << cb << " Cr " << cr << ": " << std::hex << px;
                }
            }
        }
    }
}

// The triangle filter written out: chroma row n = j / 2 and its neighbour
// toward j, then columns 2i and 2i + 1 from column sums i and its neighbour.
u8 OracleChroma(const BgJpegPlanes& p, int c, int x, int j) {
    const int rows = static_cast<int>(p.height + 1) / 2, w = static_cast<int>(p.width + 1) / 2;
    const int n = j / 2;
    const int near_row = std::min(n, rows - 1);
    const int far_row = std::clamp((j & 1) ? n + 1 : n - 1, 0, rows - 1);
    auto sum = [&](int i) {
        return 3 * p.plane[c][near_row * p.stride[c] + i] + p.plane[c][far_row * p.stride[c] + i];
    };
    const int i = x / 2;
    if (x == 0) return static_cast<u8>((4 * sum(0) + 8) >> 4);
    if (x == 2 * w - 1) return static_cast<u8>((4 * sum(w - 1) + 7) >> 4);
    if (x & 1) return static_cast<u8>((3 * sum(i) + sum(i + 1) + 7) >> 4);
    return static_cast<u8>((3 * sum(i) + sum(i - 1) + 8) >> 4);
}

TEST(JpegBackgroundConvert, RandomPlanesGiveTheFilteredPixels) {
    uint32_t seed = 1;
    const std::pair<u32, u32> sizes[] = {{320, 240}, {319, 239}, {17, 17}, {33, 31}, {16, 1}, {100, 7}, {24, 2}};
    for (auto [w, h] : sizes) {
        OwnedPlanes o(w, h);
        for (auto& d : o.data) {
            for (auto& b : d) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        }
        std::vector<uint8_t> out(2 * w * h + 2, 0xEE);
        BgJpeg_ConvertPlanes(o.p, out.data());
        for (u32 j = 0; j < h; ++j) {
            for (u32 x = 0; x < w; ++x) {
                const u16 px = static_cast<u16>(out[2 * (j * w + x)] | out[2 * (j * w + x) + 1] << 8);
                const u16 want = OraclePixel(o.data[0][j * o.p.stride[0] + x], OracleChroma(o.p, 1, x, j),
                                             OracleChroma(o.p, 2, x, j));
                ASSERT_EQ(px, want) << w << "x" << h << " at " << x << "," << j;
            }
        }
        EXPECT_EQ(out[2 * w * h], 0xEE);
    }
}

// DC-only blocks give whole inverse-DCT outputs, where libjpeg's rounding and
// ours agree: then the upsampled, converted picture equals libjpeg's exactly.
TEST(JpegBackgroundConvert, DcOnlyPicturesEqualLibjpegExactly) {
    for (auto [w, h] : {std::pair{320, 240}, std::pair{17, 33}, std::pair{45, 9}}) {
        uint32_t seed = static_cast<uint32_t>(w * h);
        std::array<uint16_t, 64> quant;
        quant.fill(1);
        const Bytes jpeg = JpegEncodeCoefficients(w, h, quant, [&](int, int, int, JpegBlock& b) {
            seed = seed * 1664525u + 1013904223u;
            b[0] = static_cast<int16_t>(static_cast<int>(seed >> 20) % 2040 - 1020);  // differences stay within 11 bits
        });
        const RgbPicture ref = JpegReferenceDecode(jpeg);
        BgJpegPlanes p;
        ASSERT_TRUE(BgJpeg_DecodePlanes(jpeg.data(), static_cast<u32>(jpeg.size()), &p));
        std::vector<uint8_t> out(2 * static_cast<size_t>(w) * h);
        BgJpeg_ConvertPlanes(p, out.data());
        BgJpeg_FreePlanes(&p);
        for (int i = 0; i < w * h; ++i) {
            const u16 px = static_cast<u16>(out[2 * i] | out[2 * i + 1] << 8);
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(Channel(px, c), ref.rgb[3 * i + c] >> 3)
                    << w << "x" << h << " pixel " << i << " channel " << c;
            }
        }
    }
}

// ---- Refusals -------------------------------------------------------------

// A plain 4:2:0 picture every refusal starts from.
const Bytes& Good() {
    static const Bytes jpeg = JpegEncode(MakeTestPicture(48, 32, 1), {.quality = 80});
    return jpeg;
}

// Good() with the byte at a marker's offset + delta replaced.
Bytes Patched(uint8_t marker, int delta, uint8_t value) {
    Bytes j = Good();
    const long at = JpegFindMarker(j, marker);
    if (at < 0) return {};
    j[static_cast<size_t>(at + delta)] = value;
    return j;
}

// A whole segment FF marker len body.
Bytes Segment(uint8_t marker, const Bytes& body) {
    const size_t len = body.size() + 2;
    Bytes s(len + 2);
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = static_cast<uint8_t>(len >> 8);
    s[3] = static_cast<uint8_t>(len);
    std::copy(body.begin(), body.end(), s.begin() + 4);
    return s;
}

// A DHT body {class and id, counts, symbols} with `symbols` symbol bytes.
Bytes DhtBody(uint8_t tc_th, const std::vector<uint8_t>& counts, size_t symbols) {
    Bytes b{tc_th};
    for (int i = 0; i < 16; ++i) b.push_back(i < static_cast<int>(counts.size()) ? counts[i] : 0);
    for (size_t i = 0; i < symbols; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

struct RefusalCase {
    const char* name;
    Bytes (*make)();
};

class JpegBackgroundRefusal : public JpegBackground, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JpegBackgroundRefusal, WritesNothing) {
    const Bytes jpeg = GetParam().make();
    ASSERT_FALSE(jpeg.empty());
    FillPlate();
    DecodeAtGuestEnd(jpeg);
    EXPECT_TRUE(PlateUntouched());
    BgJpegPlanes p;
    EXPECT_FALSE(BgJpeg_DecodePlanes(jpeg.data(), static_cast<u32>(jpeg.size()), &p));
}

Bytes Picture(int w, int h, JpegOptions o) { return JpegEncode(MakeTestPicture(w, h, 2), o); }

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegBackgroundRefusal,
    ::testing::Values(
        RefusalCase{"progressive_sof2", [] { return Picture(48, 32, {.progressive = true}); }},
        RefusalCase{"arithmetic_sof9", [] { return Picture(48, 32, {.arithmetic = true}); }},
        RefusalCase{"sampling_444", [] { return Picture(48, 32, {.luma_h = 1, .luma_v = 1}); }},
        RefusalCase{"sampling_422", [] { return Picture(48, 32, {.luma_h = 2, .luma_v = 1}); }},
        RefusalCase{"greyscale", [] { return Picture(48, 32, {.greyscale = true}); }},
        RefusalCase{"width_15", [] { return Picture(15, 32, {}); }},
        RefusalCase{"wider_than_plate_321", [] { return Picture(321, 240, {}); }},
        RefusalCase{"taller_than_plate_241", [] { return Picture(320, 241, {}); }},
        RefusalCase{"restart_interval_4", [] { return Picture(48, 32, {.restart_interval = 4}); }},
        RefusalCase{"precision_12", [] { return Patched(0xC0, 4, 12); }},
        RefusalCase{"second_frame",
                    [] {
                        const Bytes& g = Good();
                        const long at = JpegFindMarker(g, 0xC0);
                        const size_t len = 2 + (static_cast<size_t>(g[at + 2]) << 8 | g[at + 3]);
                        return JpegSpliceSegment(g, 0, Bytes(g.begin() + at, g.begin() + at + len));
                    }},
        RefusalCase{"scan_id_not_the_frames", [] { return Patched(0xDA, 7, 0x77); }},
        RefusalCase{"scan_of_one_component", [] { return Patched(0xDA, 4, 1); }},
        RefusalCase{"dht_counts_past_256",
                    [] {
                        return JpegSpliceSegment(Good(), 0,
                                                 Segment(0xC4, DhtBody(0x00, std::vector<uint8_t>(16, 17), 272)));
                    }},
        RefusalCase{"dht_oversubscribed",
                    [] { return JpegSpliceSegment(Good(), 0, Segment(0xC4, DhtBody(0x10, {3}, 3))); }},
        RefusalCase{
            "dht_oversubscribed_long_codes",
            [] {
                return JpegSpliceSegment(Good(), 0, Segment(0xC4, DhtBody(0x01, {2, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3)));
            }},
        RefusalCase{"dht_symbols_past_segment",
                    [] {
                        Bytes body = DhtBody(0x00, {0, 12}, 5);
                        return JpegSpliceSegment(Good(), 0, Segment(0xC4, body));
                    }},
        RefusalCase{"dqt_short_8bit", [] { return JpegSpliceSegment(Good(), 0, Segment(0xDB, Bytes(33, 1))); }},
        RefusalCase{"dqt_short_16bit",
                    [] {
                        Bytes body(65, 1);
                        body[0] = 0x10;
                        return JpegSpliceSegment(Good(), 0, Segment(0xDB, body));
                    }},
        RefusalCase{
            "sof_shorter_than_three_components",
            [] {
                return JpegSpliceSegment(Good(), 0xC0, Segment(0xC0, {8, 0, 32, 0, 48, 3, 1, 0x22, 0, 2, 0x11, 1}));
            }},
        RefusalCase{"sos_without_spectral_bytes",
                    [] {
                        return JpegSpliceSegment(Good(), 0xDA, Segment(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11}));
                    }},
        RefusalCase{"dri_interval_without_body", [] { return JpegSpliceSegment(Good(), 0, Segment(0xDD, {})); }},
        RefusalCase{"dri_interval_1",
                    [] {
                        return JpegSpliceSegment(Good(), 0, Segment(0xDD, {0, 1}));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every unsupported frame kind is refused; SOF1 decodes as SOF0 does.
TEST_F(JpegBackground, UnsupportedFrameMarkersAreRefused) {
    for (uint8_t m : {0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        FillPlate();
        Decode(Patched(0xC0, 1, m));
        EXPECT_TRUE(PlateUntouched()) << std::hex << int(m);
    }
    Decode(Good());
    const std::vector<u16> sof0 = Plate(48, 32);
    FillPlate();
    Decode(Patched(0xC0, 1, 0xC1));
    EXPECT_EQ(Plate(48, 32), sof0);
}

TEST_F(JpegBackground, ModesOtherThanTwoWriteNothing) {
    for (u32 mode : {0u, 1u, 3u, 0x102u}) {
        FillPlate();
        Decode(Good(), mode);
        EXPECT_TRUE(PlateUntouched()) << mode;
    }
}

// A length that runs past the end of guest memory is a bad camera file.
TEST_F(JpegBackground, SourcePastGuestMemoryWritesNothing) {
    const Bytes& g = Good();
    const GuestAddr at = kGuestEnd - static_cast<u32>(g.size());
    g_write(at, g.data(), static_cast<u32>(g.size()));
    FillPlate();
    Bg_DecodeJpeg(kPictureBuffer, at, static_cast<u32>(g.size()) + 1, kBgModePixels15);
    Bg_DecodeJpeg(kPictureBuffer, at, 0xFFFFFFFFu, kBgModePixels15);
    Bg_DecodeJpeg(kPictureBuffer, 0x100, 64, kBgModePixels15);
    EXPECT_TRUE(PlateUntouched());
}

// ---- What the walk accepts ------------------------------------------------

// A 320 x 240 picture fills exactly the plate, 153,600 bytes.
TEST_F(JpegBackground, FullPictureFillsExactlyThePlate) {
    FillPlate();
    Decode(JpegEncode(MakeTestPicture(320, 240, 9)));
    for (GuestAddr a = kPictureBuffer - 64; a < kPictureBuffer; ++a) ASSERT_EQ(g_u8(a), kPattern);
    for (GuestAddr a = kPictureBuffer; a < kPlateEnd; a += 2) ASSERT_EQ(g_u16(a) & 0x8000, 0) << std::hex << a;
    for (GuestAddr a = kPlateEnd; a < kPlateEnd + 64; ++a) ASSERT_EQ(g_u8(a), kPattern);
}

// A DRI of interval 0, fill bytes before markers and comments change nothing.
TEST_F(JpegBackground, DriZeroFillBytesAndCommentsDecodeTheSame) {
    Decode(Good());
    const std::vector<u16> plain = Plate(48, 32);
    const Bytes variants[] = {
        JpegSpliceSegment(Good(), 0, Segment(0xDD, {0, 0})),
        JpegSpliceSegment(Good(), 0, Segment(0xFE, {0xFF, 0xD9, 0xFF, 0xC2, 'h', 'i'})),
        JpegSpliceSegment(Good(), 0, Bytes{0xFF, 0xFF, 0xFF}),
        JpegSpliceSegment(Good(), 0, Bytes{0x00, 0x12, 0x34}),
    };
    for (const Bytes& v : variants) {
        FillPlate();
        Decode(v);
        EXPECT_EQ(Plate(48, 32), plain);
    }
}

// The walk goes on after the scan data: restart markers and comments there
// are passed over, an unsupported frame there still refuses the picture.
TEST_F(JpegBackground, WalkResumesAfterTheScan) {
    Decode(Good());
    const std::vector<u16> plain = Plate(48, 32);
    auto before_eoi = [](const Bytes& tail) {
        Bytes j = Good();
        j.insert(j.end() - 2, tail.begin(), tail.end());
        return j;
    };
    FillPlate();
    Decode(before_eoi({0xFF, 0xD0, 0xFF, 0xFE, 0x00, 0x04, 0xFF, 0xC2, 0xFF, 0xFF}));
    EXPECT_EQ(Plate(48, 32), plain);
    FillPlate();
    Decode(before_eoi({0xFF, 0xD3, 0xFF, 0xC2, 0x00, 0x02}));
    EXPECT_TRUE(PlateUntouched());
}

// ---- Truncated data -------------------------------------------------------

// Offset of the first scan byte after the SOS segment.
size_t ScanStart(const Bytes& j) {
    const long at = JpegFindMarker(j, 0xDA);
    return static_cast<size_t>(at) + 2 + (static_cast<size_t>(j[at + 2]) << 8 | j[at + 3]);
}

TEST_F(JpegBackground, MissingEoiStillConverts) {
    const Bytes full = JpegEncode(MakeTestPicture(320, 240, 4));
    Decode(full);
    const std::vector<u16> want = Plate(320, 240);
    FillPlate();
    DecodeAtGuestEnd(Bytes(full.begin(), full.end() - 2));
    EXPECT_EQ(Plate(320, 240), want);
}

// Cut inside the scan: the MCUs before the cut are as in the whole picture,
// the MCUs that start after the data ran out are flat grey.
TEST_F(JpegBackground, CutScanGivesGreyMcusAfterTheData) {
    const Bytes full = JpegEncode(MakeTestPicture(320, 240, 6));
    Decode(full);
    const std::vector<u16> whole = Plate(320, 240);
    const size_t scan = ScanStart(full);
    for (double part : {0.2, 0.55, 0.9}) {
        const size_t cut = scan + static_cast<size_t>(part * (full.size() - scan));
        FillPlate();
        DecodeAtGuestEnd(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
        const std::vector<u16> px = Plate(320, 240);
        int first = 240;
        for (int y = 0; y < 240 && first == 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (px[y * 320 + x] != whole[y * 320 + x]) {
                    first = y;
                    break;
                }
            }
        }
        ASSERT_LT(first, 240) << part;
        EXPECT_GT(first, static_cast<int>(part * 240) - 48) << part;  // the data before the cut was used
        // The MCU row holding the cut, then one row of upsampling from it.
        const int grey_from = ((first + 1) / 16 + 1) * 16 + 1;
        for (int y = grey_from; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) ASSERT_EQ(px[y * 320 + x], kGrey) << part << " " << x << "," << y;
        }
        EXPECT_LT(grey_from, 240) << part;
    }
}

// The data ends inside the scan header: the frame converts all grey. It ends
// right after the header: the first MCU decodes from filler zeros (no bit was
// missing when it started), every later one is grey.
TEST_F(JpegBackground, DataEndingBeforeTheScanGivesGrey) {
    const Bytes full = JpegEncode(MakeTestPicture(320, 240, 8));
    const size_t sos = static_cast<size_t>(JpegFindMarker(full, 0xDA));
    for (size_t cut : {sos + 5, ScanStart(full)}) {
        const int first_mcu = cut == ScanStart(full) ? 17 : 0;  // with one pixel of upsampling
        FillPlate();
        DecodeAtGuestEnd(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (x < first_mcu && y < first_mcu) continue;
                ASSERT_EQ(Pixel(320, x, y), kGrey) << cut << ": " << x << "," << y;
            }
        }
    }
}

// Every prefix of a picture, and every one of its bytes spoiled, ending at the
// last byte of guest memory: the decoder never reads past the data (a read
// past faults) and never writes past the picture.
TEST_F(JpegBackground, EveryPrefixAndSpoiledByteStaysInside) {
    const Bytes full = JpegEncode(MakeTestPicture(32, 32, 3), {.quality = 90});
    for (size_t n = 0; n <= full.size(); ++n) {
        FillPlate();
        DecodeAtGuestEnd(Bytes(full.begin(), full.begin() + static_cast<long>(n)));
        for (GuestAddr a = kPictureBuffer + 2 * 32 * 32; a < kPictureBuffer + 2 * 32 * 32 + 64; ++a)
            ASSERT_EQ(g_u8(a), kPattern) << n;
    }
    for (size_t i = 2; i < full.size(); ++i) {
        for (uint8_t v : {uint8_t(0xFF), uint8_t(full[i] ^ 0x5A)}) {
            Bytes spoiled = full;
            spoiled[i] = v;
            FillPlate();
            DecodeAtGuestEnd(spoiled);
            for (GuestAddr a = kPictureBuffer + 2 * 320 * 240; a < kPlateEnd + 64; ++a)
                ASSERT_EQ(g_u8(a), kPattern) << i;
        }
    }
}

// ---- The kept decoder -------------------------------------------------------

// The decoder keeps its tables and planes from call to call: what a picture
// gives must not depend on the picture decoded before it, even where it
// defines no tables of its own, is cut short or is refused after its tables.
TEST_F(JpegBackground, APictureDecodesTheSameWhateverCameBefore) {
    const Bytes dense = JpegEncode(MakeTestPicture(320, 240, 1), {.quality = 95, .wide_quant = true});
    const Bytes sparse = JpegEncode(MakeRoomPicture(304, 224, 2), {.quality = 8, .optimise = true});
    const Bytes base = JpegEncode(MakeTestPicture(64, 48, 9), {.quality = 70});
    const Bytes comment = {0xFF, 0xFE, 0x00, 0x02};
    auto without = [&](uint8_t marker) {
        Bytes s = base;
        for (Bytes t = JpegSpliceSegment(s, marker, comment); t != s; t = JpegSpliceSegment(s, marker, comment)) s = t;
        return s;
    };
    Bytes cut = base;
    cut.resize(base.size() * 2 / 3);
    const Bytes restarts = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x05};
    const std::pair<const char*, Bytes> cases[] = {
        {"whole", base},
        {"without Huffman tables", without(0xC4)},
        {"without quantisation tables", without(0xDB)},
        {"cut in the scan", cut},
        {"refused after its tables", JpegSpliceSegment(base, 0xDA, restarts)},
    };
    for (const auto& [name, jpeg] : cases) {
        const bool refused = std::string(name) == "refused after its tables";
        if (std::string(name) != "whole") {
            ASSERT_NE(jpeg, base) << name;  // the change was made
        }
        std::vector<u8> after[2];
        int k = 0;
        for (const Bytes* before : {&dense, &sparse}) {
            FillPlate();
            Decode(*before);
            FillPlate();
            Decode(jpeg);
            after[k].resize(kPlateEnd - kPictureBuffer + 128);
            g_read(kPictureBuffer - 64, after[k].data(), static_cast<u32>(after[k].size()));
            ++k;
        }
        EXPECT_TRUE(after[0] == after[1]) << name << ": the pixels differ with the picture before";
        EXPECT_EQ(PlateUntouched(), refused) << name;
    }
}

// A decode that finds the kept decoder in use (here on another thread, as a
// decode begun inside another would) takes a decoder of its own and gives
// the same pixels.
TEST_F(JpegBackground, TwoDecodesAtOnceEachGiveTheirOwnPicture) {
    struct Job {
        Bytes jpeg;
        GuestAddr source, destination;
        std::vector<u8> want;
        int wrong = 0;
    };
    Job jobs[2] = {{RoomPictureSet().front().jpeg, kSource, kPictureBuffer, {}},
                   {RoomPictureSet().back().jpeg, kSource + 0x100000, 0x1800000, {}}};
    constexpr u32 kBytes = 2 * 320 * 240;
    for (Job& job : jobs) {
        g_write(job.source, job.jpeg.data(), static_cast<u32>(job.jpeg.size()));
        Bg_DecodeJpeg(job.destination, job.source, static_cast<u32>(job.jpeg.size()), kBgModePixels15);
        job.want.resize(kBytes);
        g_read(job.destination, job.want.data(), kBytes);
    }
    std::atomic<int> ready{0};
    auto run = [&](Job& job) {
        std::vector<u8> got(kBytes);
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (int i = 0; i < 60; ++i) {
            g_fill(job.destination, kPattern, kBytes);
            Bg_DecodeJpeg(job.destination, job.source, static_cast<u32>(job.jpeg.size()), kBgModePixels15);
            g_read(job.destination, got.data(), kBytes);
            job.wrong += got != job.want;
        }
    };
    std::thread other(run, std::ref(jobs[1]));
    run(jobs[0]);
    other.join();
    EXPECT_EQ(jobs[0].wrong, 0);
    EXPECT_EQ(jobs[1].wrong, 0);
}

}  // namespace
