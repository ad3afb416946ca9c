// A real window and OpenGL context for tests, on SDL's offscreen driver
// (Mesa's llvmpipe): opened once per test program and kept open.
//
// The offscreen driver keeps the GL surface at the size the window was
// created with; a later SDL_SetWindowSize only changes the size SDL reports.
// A test that draws into a bigger picture therefore opens the platform at
// that scale (HeadlessGl_Open reopens when the scale differs).
#pragma once
#include <gtest/gtest.h>

#include "guest/types.h"
#include "platform/host_gfx.h"

// Opens the platform at a scale (640 x scale by 480 x scale, windowed),
// reopening it when it is open at another scale; an open one forgets the
// back end's textures (a test's fresh device numbers its handles anew).
// nullptr when it fails.
const HostGfxOps* HeadlessGl_Open(i32 scale = 1);
// Closes the platform (the next HeadlessGl_Open opens it again).
void HeadlessGl_Close();
// One pixel of the picture as 0xRRGGBB, x and y in viewport pixels from the
// picture's top left.
u32 HeadlessGl_Pixel(i32 x, i32 y);
// One pixel of the whole drawable as 0xRRGGBB, GL's origin (bottom left).
u32 HeadlessGl_DrawablePixel(i32 x, i32 y);

// Fixture: the platform open at Scale(), the window at its base size,
// the draw log and present hook off, colour and depth cleared to black.
class HeadlessGlTest : public ::testing::Test {
   protected:
    virtual i32 Scale() const { return 1; }
    void SetUp() override;
    const HostGfxOps* gl = nullptr;
};
