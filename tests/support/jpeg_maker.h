// JPEG test pictures made with libjpeg, and libjpeg-turbo's own decode of them
// (float inverse DCT, fancy upsampling) as the reference.
//
// libjpeg-turbo reads JSIMD_FORCENONE and JSIMD_FORCESSE2 once per thread, at
// the thread's first libjpeg call. Loading this file sets JSIMD_FORCENONE=1
// before main, so every test runs the library's plain C code; JpegSetSimd
// changes the variables for threads that have not called libjpeg yet (the
// benchmark's SIMD threads).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An RGB picture, 3 bytes per pixel, rows top to bottom.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// A deterministic picture with smooth gradients, hard edges, fine detail and
// noise: every kind of block a room background holds.
RgbPicture MakeTestPicture(int width, int height, uint32_t seed);
// A deterministic room-like scene: lit walls with panels and a smooth
// texture, a tiled floor in perspective, a few shaded boxes, light noise.
// Sparser in high frequencies than MakeTestPicture.
RgbPicture MakeRoomPicture(int width, int height, uint32_t seed);

struct JpegOptions {
    int quality = 75;
    bool optimise = false;       // optimised Huffman tables
    bool wide_quant = false;     // a 16-bit luma table (high frequencies above 255): SOF1
    bool baseline = true;        // false: low qualities keep quantisers above 255 (16-bit tables, SOF1)
    int restart_interval = 0;    // MCUs per restart interval (DRI and RST markers)
    bool progressive = false;    // SOF2
    bool arithmetic = false;     // SOF9
    bool greyscale = false;      // one component
    int luma_h = 2, luma_v = 2;  // luma sampling; chroma is always 1x1
};

// Encodes a picture with libjpeg. Throws std::runtime_error when libjpeg fails.
std::vector<uint8_t> JpegEncode(const RgbPicture& picture, const JpegOptions& options = {});

// One picture of the room picture set.
struct RoomSetPicture {
    std::string name;  // quality, table kind, quantiser width, size: "q95_opt_q16_304x224"
    int width = 0;
    int height = 0;
    JpegOptions options;
    std::vector<uint8_t> jpeg;
};

// The room-sized picture set that the decoder's tests and its benchmark
// share: 4:2:0 pictures of 304 x 224 and 320 x 240, qualities 8 to 95,
// standard and optimised Huffman tables, 8- and 16-bit quantisers, room
// scenes and busy test pictures. Made once, on the first call.
const std::vector<RoomSetPicture>& RoomPictureSet();

// Natural-order quantised coefficients of one block.
using JpegBlock = std::array<int16_t, 64>;
// Fills the coefficients of block (bx, by) of component c (0 Y, 1 Cb, 2 Cr).
using JpegBlockFiller = std::function<void(int c, int bx, int by, JpegBlock& block)>;

// Encodes a 4:2:0 YCbCr picture given by its quantised coefficients, with
// one quantisation table for all three components (natural order, values up
// to 255 keep the frame baseline).
std::vector<uint8_t> JpegEncodeCoefficients(int width, int height, const std::array<uint16_t, 64>& quant,
                                            const JpegBlockFiller& fill);

// libjpeg's decode to RGB with the float IDCT and fancy upsampling.
RgbPicture JpegReferenceDecode(const std::vector<uint8_t>& jpeg);
// The same into `out`, reusing its buffer when the size is unchanged.
void JpegReferenceDecodeInto(const std::vector<uint8_t>& jpeg, RgbPicture& out);

// libjpeg's float IDCT output before upsampling: stride x rows bytes per
// component, strides and rows padded to whole MCUs.
struct JpegReferencePlanes {
    int width = 0;
    int height = 0;
    int stride[3] = {};
    int rows[3] = {};
    std::vector<uint8_t> plane[3];
};
JpegReferencePlanes JpegReferenceRawPlanes(const std::vector<uint8_t>& jpeg);

// libjpeg-turbo's SIMD: off, held to its SSE2 kernels (as on a processor
// without AVX2), or all the processor has.
enum class JpegSimd { kOff, kSse2, kAll };
// Sets JSIMD_FORCENONE and JSIMD_FORCESSE2 for threads whose first libjpeg
// call is yet to come.
void JpegSetSimd(JpegSimd simd);

// Replaces the first segment with marker code `marker` (FF marker len ...) by
// `segment` (a whole segment from its FF), or inserts `segment` just after SOI
// when `marker` is 0. Returns the file unchanged when there is no such marker.
std::vector<uint8_t> JpegSpliceSegment(const std::vector<uint8_t>& jpeg, uint8_t marker,
                                       const std::vector<uint8_t>& segment);
// The offset of the first FF `marker` in the file's header (before the scan), or -1.
long JpegFindMarker(const std::vector<uint8_t>& jpeg, uint8_t marker);
