// Whole frames through the frame loop's end of frame on the real OpenGL back
// end (offscreen, llvmpipe): the display and draw descriptions, the
// background plate moved up by a shift, two background masks in front of a
// textured, fogged, semi-transparent quad, a line of text, and the walk of
// the screen list. Every region's colour is checked against values computed
// here from the texture, fog and blend rules.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "gfx/draw/jpeg_background.h"
#include "gfx/device/masks.h"
#include "guest/flags.h"
#include "state/screen_buffer.h"
#include "state/text_slot.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "support/walker_fixture.h"

using gltest::RgbNear;
using namespace walktest;

namespace {

constexpr GuestAddr kCamera = 0x6A0000;
constexpr u32 kShift = 16;    // plate and masks moved up by 16 rows
constexpr u16 kRed = 0x001F;  // picture pixels: red in bits 0-4
constexpr u16 kGrey = 16 | 16 << 5 | 16 << 10;
constexpr u16 kYellow = 0x83FF;                 // mask pixels, opaque (bit 15)
constexpr u16 kTexel = 8 | 16 << 5 | 24 << 10;  // the quad's texture colour
constexpr u16 kQuadClut = 480 << 6;             // CLUT at video-memory line 480
constexpr u16 kQuadTpage = 10;                  // 4-bit page at video-memory x 640
constexpr u32 kFogColour = 0x0000FF;
constexpr u32 kClearRgb = 0x000040;

// A 5-bit channel as the picture shows it.
double Channel8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }

class WalkerGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Both buffers clear to dark blue.
        for (u32 b = 0; b < 2; ++b) g_ref<DrawEnv>(ScreenBuffer_Addr(b) + offsetof(ScreenBuffer, draw)).clear_b = 0x40;
        Flag_Set(3, 0, 1);
        g_set_u32(kGameState + 0x008, kPictureBuffer);
        g_set_u8(kGameState + 0xC26, kShift);
        // The room picture: red on the left half, grey on the right.
        for (u32 y = 0; y < 240; ++y)
            for (u32 x = 0; x < 320; ++x) g_set_u16(kPictureBuffer + 640 * y + 2 * x, x < 160 ? kRed : kGrey);
        // Two mask tiles at picture cells (96, 96) and (112, 96), slot 10: the
        // first opaque all over, the second only in its left half.
        const GuestAddr pixels = Crt_malloc(2 * kMaskCellBytes);
        for (u32 k = 0; k < 2; ++k)
            for (u32 y = 0; y < 18; ++y)
                for (u32 x = 0; x < 18; ++x)
                    g_set_u16(pixels + kMaskCellBytes * k + 2 * (18 * y + x), k == 1 && x > 8 ? 0x7FFF : kYellow);
        Masks_Alloc(12, pixels);
        Masks_SetQuad(0, 96, 96, 10);
        Masks_SetQuad(1, 112, 96, 10);
        Masks_Sort();
        Masks_Upload(0);
        g_set_i16(kCamera + 0x50, 2);
        Fog_SetColor(kFogColour, 1.0f, 10.0f);
        Fog_Enable(1);

        // The quad's texture: every texel index 1 of a 4-bit page, entry 1 of its CLUT kTexel.
        WriteVram(640, 0, 64, 256, 0x1111);
        WriteClut(0, 480, kTexel);
        // The text: glyph 0 solid in its top half, glyph 1 solid all over, in
        // CLUT 0x7DCC (entry 1 white); one slot with the two glyphs at (20, 200).
        WriteClut(192, 503, 0x7FFF);
        const GuestAddr block = Crt_malloc(2 * kGlyphBytes);
        for (u32 i = 0; i < kGlyphBytes; ++i) g_set_u8(block + i, i < kGlyphBytes / 2 ? 0x11 : 0);
        for (u32 i = 0; i < kGlyphBytes; ++i) g_set_u8(block + kGlyphBytes + i, 0x11);
        Gfx_SetImageBlock(block, 2 * kGlyphBytes);
        const GuestAddr text = Crt_malloc(6);
        g_set_u16(text, 0x0000);
        g_set_u16(text + 2, 0x0001);
        g_set_u16(text + 4, 0xF000);
        g_ref<TextSlot>(TextSlot_Addr(0)) = TextSlot{kTextSlotInUse, 0, 0, 0, text, 0x404040, 20, 200};
    }

    // One pass's drawing into the current buffer: the scene table in screen
    // entry 6 holding the quad at slot 500 and the masks at slot 10.
    void BuildFrame() {
        const u32 b = gltest::BeginFrame();
        Masks_Draw(kCamera, kShift);
        const GuestAddr quad = Packet_Alloc<PolyFT4>();
        const f32 z = 0.55f;  // fog factor 127
        g_ref<PolyFT4>(quad) = PolyFT4{Head(kCodePolyFT4 | kCodeSemi, 0x40, 0x40, 0x40),
                                       Xyz(80, 60, z),
                                       {0, 0},
                                       kQuadClut,
                                       Xyz(176, 60, z),
                                       {63, 0},
                                       kTpageFog | kQuadTpage,
                                       Xyz(80, 120, z),
                                       {0, 63},
                                       0,
                                       Xyz(176, 120, z),
                                       {63, 63},
                                       0};
        OtAdd(SceneOt_Addr(b) + 4 * 500, quad);
        gltest::LinkScene(b, 6);
        Text_DrawAll();
    }

    // The quad's colour over a background colour: the texel modulated by the
    // doubled vertex colour 0x80, fogged by 127/255 toward the fog colour,
    // then blended half and half (alpha 0x80).
    static u32 QuadOver(double r, double g, double b) {
        const double f = 127.0 / 255.0, a = 128.0 / 255.0, m = 128.0 / 255.0;
        const double tr = Channel8(kTexel & 31) * m, tg = Channel8((kTexel >> 5) & 31) * m,
                     tb = Channel8(kTexel >> 10) * m;
        const double fr = f * tr + (1 - f) * ((kFogColour >> 16) & 0xFF);
        const double fg = f * tg + (1 - f) * ((kFogColour >> 8) & 0xFF);
        const double fb = f * tb + (1 - f) * (kFogColour & 0xFF);
        return gltest::Rgb(a * fr + (1 - a) * r, a * fg + (1 - a) * g, a * fb + (1 - a) * b);
    }
};

TEST_F(WalkerGl, AFrameOfPlateMasksAndAFoggedSemiTransparentQuad) {
    // Two passes: the second pass's present clears with the colour the first one set.
    for (u32 pass = 0; pass < 2; ++pass) {
        BuildFrame();
        Frame_End();
    }
    EXPECT_EQ(g_u32(kBufferIndexWord), 0u) << "each frame end flips the buffer";

    const double grey = Channel8(16);
    struct Region {
        const char* name;
        i32 x, y;
        u32 want;
    } regions[] = {
        {"plate, red half", 100, 100, gltest::Rgb(Channel8(31), 0, 0)},
        {"plate, grey half", 500, 100, gltest::Rgb(grey, grey, grey)},
        {"below the shifted plate: the clear colour", 100, 470, kClearRgb},
        {"quad over red", 170, 130, QuadOver(Channel8(31), 0, 0)},
        {"quad over grey", 340, 200, QuadOver(grey, grey, grey)},
        {"left of the quad", 150, 200, gltest::Rgb(Channel8(31), 0, 0)},
        {"below the quad", 200, 250, gltest::Rgb(Channel8(31), 0, 0)},
        {"mask 0 in front of the quad", 200, 170, 0xFFFF00},
        {"mask 0, other corner", 220, 188, 0xFFFF00},
        {"mask 1, opaque half", 230, 175, 0xFFFF00},
        {"mask 1, transparent half: the quad", 250, 175, QuadOver(Channel8(31), 0, 0)},
        {"beside the masks, shifted up: the quad", 200, 200, QuadOver(Channel8(31), 0, 0)},
        // Glyph quads of 14 x 14 drawing units from (20, 200): white texels by the doubled 0x40.
        {"first glyph, solid top half", 45, 405, gltest::Rgb(128, 128, 128)},
        {"first glyph, clear bottom half", 45, 422, gltest::Rgb(Channel8(31), 0, 0)},
        {"second glyph", 40 + 2 * static_cast<i32>(Text_Advance(0)) + 10, 422, gltest::Rgb(128, 128, 128)},
        {"after the text", 200, 410, gltest::Rgb(Channel8(31), 0, 0)},
    };
    for (const Region& r : regions)
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(r.x, r.y), r.want, 4)) << r.name << " at " << r.x << "," << r.y;
}

// ---- drawing areas on real GL ----------------------------------------------------------

class DrawAreaGl : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        g_set_u8(kWalkerOnDisplay, 1);
        g_set_u32(kBufferIndexWord, 0);
    }
    // Writes the packets one after another and walks them as one list.
    void WalkPackets(const std::vector<std::pair<const void*, u32>>& packets) {
        GuestAddr at = kPackets, prev = kListStart;
        g_set_u32(kListStart, kOtEndNode);
        for (const auto& [bytes, size] : packets) {
            g_write(at, bytes, size);
            g_set_u32(prev, (g_u32(prev) & 0xFF000000u) | at);
            g_set_u32(at, kLinkPrim | kOtEndNode);
            prev = at;
            at += (size + 15) & ~15u;
        }
        gl->clear(1, 1, 0);
        OtDraw(kListStart);
    }
};

TEST_F(DrawAreaGl, AQuadAfterADrawingAreaLandsOnlyInsideItAndTheNextFrameIsWhole) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const PolyF4 blue{Head(kCodePolyF4, 0, 0, 0xFF), Xyz(10, 10), Xyz(60, 10), Xyz(10, 40), Xyz(60, 40)};
    const PolyF4 green{Head(kCodePolyF4, 0, 0xFF, 0), Xyz(0, 0), Xyz(320, 0), Xyz(0, 240), Xyz(320, 240)};
    // (100, 50) 100 x 100, as the callers write it: corners (100, 50) and (199, 149).
    const DrawAreaPacket area{0, (u32{kCodeDrawArea} << 24) | 100 | (50 << 10), 199 | (149 << 10)};
    const DrawAreaPacket inverted{0, (u32{kCodeDrawArea} << 24) | 199 | (149 << 10), 100 | (50 << 10)};
    const u32 kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

    WalkPackets({{&blue, sizeof blue}, {&area, sizeof area}, {&green, sizeof green}});
    const struct {
        i32 x, y;
        u32 want;
    } clipped[] = {
        {40, 40, kBlue},    {300, 200, kGreen}, {201, 101, kGreen}, {398, 298, kGreen}, {197, 200, kBlack},
        {402, 200, kBlack}, {300, 97, kBlack},  {300, 302, kBlack}, {600, 450, kBlack},
    };
    for (const auto& c : clipped)
        EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(c.x, c.y), c.want, 4)) << c.x << "," << c.y;

    WalkPackets({{&green, sizeof green}});
    EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(600, 450), kGreen, 4)) << "the next frame starts unclipped";
    EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(10, 10), kGreen, 4));

    WalkPackets({{&inverted, sizeof inverted}, {&green, sizeof green}});
    EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(600, 450), kGreen, 4)) << "an inverted rectangle clips to the screen";
    EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(10, 10), kGreen, 4));
}

}  // namespace
