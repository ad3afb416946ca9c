// A guest machine drawing through the real OpenGL back end: the headless
// platform, a fresh guest, the device started on a 640 x 480 picture and the
// two screen buffers as the start-up makes them, buffer 0 current. With
// helpers that fill video memory, begin and end frames as the frame loop
// does and read the picture back in drawing units (two pixels a unit).
#pragma once
#include <gtest/gtest.h>

#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/device.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/draw/text_draw.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/screen_buffer.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "support/frame_buffers.h"
#include "world/messages.h"

namespace gltest {

// Where the video-memory helpers write their source rectangle unless told
// otherwise.
constexpr GuestAddr kVramScratch = 0x640000;

// Fills a rectangle of video memory with one pixel value, its source
// rectangle written at `scratch`.
inline void FillVram(GuestAddr scratch, i16 x, i16 y, i16 w, i16 h, u16 pixel) {
    const GfxRect r{x, y, w, h};
    g_write(scratch, &r, sizeof r);
    for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(scratch + 8 + 2 * i, pixel);
    Vram_Write(scratch, scratch + 8);
}

// A 16-entry CLUT at video memory (x, y): entry 1 `colour`, the others 0.
inline void FillClut(GuestAddr scratch, i16 x, i16 y, u16 colour) {
    FillVram(scratch, x, y, 16, 1, 0);
    FillVram(scratch, static_cast<i16>(x + 1), y, 1, 1, colour);
}

// Begins drawing into the current buffer as the frame update does: its
// screen buffer and packet area current, its screen list, scene, message
// and text tables cleared. Returns the buffer's index.
inline u32 BeginFrame() {
    const u32 b = g_u32(kBufferIndexWord);
    UseDrawBuffer(b);
    return b;
}

// Links buffer b's whole scene table into its screen list entry `entry`.
inline void LinkScene(u32 b, u32 entry) {
    OtAddList(ScreenList_Entry(b, entry), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
}

// One frame as play and the menus build it: the lists cleared, the caller's
// drawing, the scene table into screen entry `entry`, the texts and the
// message list, then the end of frame.
template <typename Draw>
void RunTextFrame(u32 entry, Draw draw) {
    const u32 b = BeginFrame();
    draw();
    LinkScene(b, entry);
    Text_DrawAll();
    Msg_Flush();
    Frame_End();
}

// The picture pixel (two per drawing unit) at the centre of unit (x, y).
inline u32 UnitPixel(f32 x, f32 y) {
    return HeadlessGl_Pixel(static_cast<i32>(2 * x) + 1, static_cast<i32>(2 * y) + 1);
}

// The picture pixel inside the solid top left of a glyph drawn at (x, y).
inline u32 GlyphPixel(f32 x, f32 y) {
    return HeadlessGl_Pixel(static_cast<i32>(2 * x) + 4, static_cast<i32>(2 * y) + 10);
}

// A block of 128 glyphs whose every row holds the bytes row_byte(0..13),
// made the image block the text draws from.
template <typename RowByte>
void UseGlyphBlock(RowByte row_byte) {
    const GuestAddr block = Crt_malloc(128 * kGlyphBytes);
    for (u32 g = 0; g < 128; ++g)
        for (u32 row = 0; row < kGlyphSize; ++row)
            for (u32 b = 0; b < 14; ++b) g_set_u8(block + kGlyphBytes * g + 14 * row + b, row_byte(b));
    Gfx_SetImageBlock(block, 128 * kGlyphBytes);
}

}  // namespace gltest

// Fixture: the platform open, a fresh guest, the device started at 640 x 480,
// the screen buffers made and buffer 0 current. A fixture whose guest memory
// holds something at gltest::kVramScratch sets vram_scratch elsewhere.
class GuestGlTest : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
    }

    void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) const { gltest::FillVram(vram_scratch, x, y, w, h, pixel); }
    void WriteClut(i16 x, i16 y, u16 colour) const { gltest::FillClut(vram_scratch, x, y, colour); }

    GuestAddr vram_scratch = gltest::kVramScratch;
};
