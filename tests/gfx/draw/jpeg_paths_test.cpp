// The room background decoder's vector code against its scalar code (the
// same source built with VSN_JPEG_NO_SIMD, tests/gfx/draw/jpeg_scalar_build.cpp):
// the program's own build (with its AVX2 kernels where the processor has
// AVX2) and the SSE2 build without them (jpeg_sse2_build.cpp) give the same
// planes and the same pixels as the scalar code, byte for byte, on pictures
// of every kind, on coefficients far outside what an encoder writes, and on
// spoiled and cut files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/draw/jpeg_background.h"
#include "support/jpeg_maker.h"

bool ScalarBgJpeg_DecodePlanes(const u8* src, u32 size, BgJpegPlanes* planes) noexcept;
void ScalarBgJpeg_ConvertPlanes(const BgJpegPlanes& planes, u8* dst) noexcept;
void ScalarBgJpeg_FreePlanes(BgJpegPlanes* planes) noexcept;
bool Sse2BgJpeg_DecodePlanes(const u8* src, u32 size, BgJpegPlanes* planes) noexcept;
void Sse2BgJpeg_ConvertPlanes(const BgJpegPlanes& planes, u8* dst) noexcept;
void Sse2BgJpeg_FreePlanes(BgJpegPlanes* planes) noexcept;

namespace {

using Bytes = std::vector<uint8_t>;

// What one decode gives: whether it was taken, the three planes, the pixels.
struct Decoded {
    bool ok = false;
    std::vector<u8> planes;
    std::vector<u8> pixels;
    bool operator==(const Decoded&) const = default;
};

// One build of the decoder: its three entry points.
struct Build {
    const char* name;
    bool (*decode)(const u8*, u32, BgJpegPlanes*) noexcept;
    void (*convert)(const BgJpegPlanes&, u8*) noexcept;
    void (*free)(BgJpegPlanes*) noexcept;
};
constexpr Build kProgram{"the program's build", BgJpeg_DecodePlanes, BgJpeg_ConvertPlanes, BgJpeg_FreePlanes};
constexpr Build kSse2{"the SSE2 build", Sse2BgJpeg_DecodePlanes, Sse2BgJpeg_ConvertPlanes, Sse2BgJpeg_FreePlanes};
constexpr Build kScalar{"the scalar build", ScalarBgJpeg_DecodePlanes, ScalarBgJpeg_ConvertPlanes,
                        ScalarBgJpeg_FreePlanes};

Decoded Decode(const Bytes& jpeg, const Build& build) {
    Decoded out;
    BgJpegPlanes p;
    out.ok = build.decode(jpeg.data(), static_cast<u32>(jpeg.size()), &p);
    if (!out.ok) return out;
    for (int c = 0; c < 3; ++c) out.planes.insert(out.planes.end(), p.plane[c], p.plane[c] + p.stride[c] * p.rows[c]);
    out.pixels.assign(2 * kBgMaxWidth * kBgMaxHeight, 0xA5);
    build.convert(p, out.pixels.data());
    build.free(&p);
    return out;
}

// The first differing byte of two decodes, for the failure message.
long FirstDifference(const std::vector<u8>& a, const std::vector<u8>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

void ExpectSame(const Bytes& jpeg, const std::string& what) {
    const Decoded scalar = Decode(jpeg, kScalar);
    for (const Build* build : {&kProgram, &kSse2}) {
        const Decoded vec = Decode(jpeg, *build);
        ASSERT_EQ(vec.ok, scalar.ok) << what << ", " << build->name;
        EXPECT_EQ(FirstDifference(vec.planes, scalar.planes), -1) << what << ", " << build->name << ": planes";
        EXPECT_EQ(FirstDifference(vec.pixels, scalar.pixels), -1) << what << ", " << build->name << ": pixels";
    }
}

// Pictures of every size class, quality and table kind the decoder takes.
std::vector<std::pair<std::string, Bytes>> Pictures() {
    struct Case {
        const char* name;
        int w, h;
        JpegOptions o;
    };
    const Case cases[] = {
        {"q10", 320, 240, {.quality = 10}},
        {"q50", 320, 240, {.quality = 50}},
        {"q85", 320, 240, {.quality = 85}},
        {"q95_optimised", 320, 240, {.quality = 95, .optimise = true}},
        {"q100", 320, 240, {.quality = 100}},
        {"wide_quant", 320, 240, {.wide_quant = true}},
        {"restarts", 320, 240, {.quality = 80, .restart_interval = 7}},
        {"odd_319x239", 319, 239, {.quality = 85, .optimise = true}},
        {"17x17", 17, 17, {.quality = 75}},
        {"33x31", 33, 31, {.quality = 90}},
        {"100x7", 100, 7, {.quality = 50}},
        {"16x1", 16, 1, {.quality = 60}},
    };
    std::vector<std::pair<std::string, Bytes>> out;
    for (const Case& k : cases)
        out.emplace_back(k.name, JpegEncode(MakeTestPicture(k.w, k.h, static_cast<uint32_t>(k.w + 3 * k.h)), k.o));
    return out;
}

TEST(JpegPaths, VectorAndScalarCodeGiveTheSameBytes) {
    for (const auto& [name, jpeg] : Pictures()) ExpectSame(jpeg, name);
}

TEST(JpegPaths, RoomPictureSetGivesTheSameBytes) {
    for (const RoomSetPicture& pic : RoomPictureSet()) ExpectSame(pic.jpeg, pic.name);
}

// Coefficients and multipliers no encoder writes: outputs far past the
// sample range (where the wrap of the conversion matters), huge DC sums and
// every sign, through the vector and scalar conversions alike.
TEST(JpegPaths, ExtremeCoefficientsGiveTheSameBytes) {
    uint32_t seed = 11;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 6; ++round) {
        std::array<uint16_t, 64> quant;
        for (uint16_t& q : quant) q = static_cast<uint16_t>(1 + next() % 255);
        const Bytes jpeg = JpegEncodeCoefficients(48, 48, quant, [&](int, int, int, JpegBlock& b) {
            for (int i = 0; i < 64; ++i) {
                const uint32_t r = next();
                if (r % 4 == 0) b[i] = static_cast<int16_t>(static_cast<int>(next() % 2047) - 1023);
            }
        });
        ExpectSame(jpeg, "round " + std::to_string(round));
    }
}

// Spoiled bytes and cut files: the paths agree on refusals and on whatever
// a damaged scan decodes to.
TEST(JpegPaths, SpoiledAndCutFilesGiveTheSameBytes) {
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const Bytes full = JpegEncode(MakeTestPicture(64, 48, 5), {.quality = 90});
    for (int k = 0; k < 200; ++k) {
        Bytes spoiled = full;
        spoiled[2 + next() % (spoiled.size() - 2)] = (k & 1) ? 0xFF : static_cast<uint8_t>(next());
        if (k % 3 == 0) spoiled.resize(2 + next() % (spoiled.size() - 2));
        ExpectSame(spoiled, "spoiled " + std::to_string(k));
    }
}

}  // namespace
