// Room background pictures: a self-contained baseline JPEG decoder for exactly
// the pictures the rooms ship (8-bit, three components, luma 2x2 and chroma
// 1x1, one interleaved Huffman scan, no restart intervals), decoding straight
// into 15-bit pixels (red in bits 0-4, green 5-9, blue 10-14).
//
// Decoding runs in two steps: the marker walk and the scan fill three sample
// planes (luma full size, chroma halved), then the conversion upsamples the
// chroma with a triangle filter and writes the pixels row by row. The
// decoder keeps its Huffman tables and the planes of the largest picture
// from call to call (one room picture is decoded at a time); a call that
// finds them in use takes a decoder of its own, and what one picture left
// behind never shows in the next.
#pragma once
#include "guest/loader.h"
#include "guest/types.h"

// The background plate is the picture buffer (guest/loader.h): 320 x 240
// pixels up to 0x6E6CFF.
inline constexpr u32 kBgMaxWidth = 320;
inline constexpr u32 kBgMaxHeight = 240;
// The only decode mode the game uses (15-bit pixels).
inline constexpr u32 kBgModePixels15 = 2;

// Decodes the JPEG of size bytes at guest source into width x height u16
// pixels at guest destination. A mode other than 2, a picture the decoder
// refuses (not baseline or extended sequential 8-bit 4:2:0 in one Huffman
// scan, a restart interval, wider than 320, narrower than 16, taller than
// 240, a damaged table or header) or a source that is not wholly in guest
// memory writes nothing, so the previous background stays. Data that ends
// early still converts: blocks after the end of the data are flat grey.
void Bg_DecodeJpeg(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept;

// The graphics layer's entry for the decoder: forwards to Bg_DecodeJpeg.
void Bg_DecodeJpegJmp(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept;

// The three sample planes of a decoded picture. Plane 0 is luma, planes 1 and
// 2 are Cb and Cr; each is stride x rows bytes, padded to whole MCUs. The
// first (width + 1) / 2 by (height + 1) / 2 chroma samples are the picture's.
struct BgJpegPlanes {
    u32 width = 0;
    u32 height = 0;
    u32 stride[3] = {};
    u32 rows[3] = {};
    u8* plane[3] = {};
};

// Runs the marker walk over size bytes at src and decodes the scan into
// planes. Returns false, with nothing allocated, when the picture is refused
// or holds no frame. Never reads outside [src, src + size).
bool BgJpeg_DecodePlanes(const u8* src, u32 size, BgJpegPlanes* planes) noexcept;
// Converts planes shaped as BgJpeg_DecodePlanes makes them (strides and rows
// of whole MCUs) into width x height 15-bit little-endian pixels at dst
// (2 x width x height bytes, any alignment).
void BgJpeg_ConvertPlanes(const BgJpegPlanes& planes, u8* dst) noexcept;
// Frees the planes of a successful BgJpeg_DecodePlanes.
void BgJpeg_FreePlanes(BgJpegPlanes* planes) noexcept;
