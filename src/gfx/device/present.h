// Frame presentation and the background plate.
//
// At the end of a frame the current display and draw descriptions are copied
// into the layer's own state (a new display position presents the finished
// picture and clears the target), the room picture is drawn as the backmost
// layer, and then the walker draws the frame's lists.
//
// The plate: the 320x240 room picture is converted into a 512x256 texture
// whenever its sample of 300 words changes, and drawn as one triangle strip
// with no blending, alpha test, depth or fog.
#pragma once
#include "gfx/device/device.h"
#include "guest/types.h"

// The layer's copies of the current display and draw descriptions.
inline constexpr GuestAddr kDisplayEnvCopy = 0x87BAC0;  // 20 bytes
inline constexpr GuestAddr kDrawEnvCopy = 0x87BAE0;     // 92 bytes

// The plate's guest words.
inline constexpr GuestAddr kPlateTexWidth = 0x75CE90;
inline constexpr GuestAddr kPlateTexHeight = 0x75CE98;
inline constexpr GuestAddr kPlateSetUp = 0x75CE9C;       // 0 until the first Bg_DrawPlate
inline constexpr GuestAddr kPlateSampleSum = 0x75CEA0;   // i32: sum of the picture last uploaded
inline constexpr GuestAddr kPlateSurface = 0x75CEA4;     // 320x240 system-memory surface
inline constexpr GuestAddr kPlateTexSurface = 0x75CEA8;  // the texture surface
inline constexpr GuestAddr kPlateTexture = 0x75CEB0;     // its texture handle
inline constexpr GuestAddr kPlateStrip = 0x73B798;       // 4 x TlVertex

inline constexpr u32 kPlateWidth = 320;
inline constexpr u32 kPlateHeight = 240;

// Flips the picture to the window (a lost front surface is restored), then
// clears the target: colour and depth when the draw description asks for a
// clear, else depth only.
void Gfx_Present() noexcept;
// Presents when the display description's y differs from the current
// copy's, then copies it.
void Gfx_SetDisplay(GuestAddr env) noexcept;
// Sets the device clear colour when the draw description's colour differs
// from the current copy's, then copies it.
void Gfx_SetDrawEnv(GuestAddr env) noexcept;
// Uploads the 320x240 picture when its sample changed and draws it, moved up
// by shift rows, behind everything.
void Bg_DrawPlate(GuestAddr picture, u32 shift) noexcept;

// A 15-bit picture pixel (red bits 0-4, green 5-9, blue 10-14) in a device
// pixel format, without its alpha bits.
u32 Plate_ConvertPixel(u32 pixel, const GuestPixelFormat& format) noexcept;
