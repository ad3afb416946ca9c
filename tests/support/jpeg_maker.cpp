// JPEG test pictures through libjpeg and the reference decode.
#include "support/jpeg_maker.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// Every test process runs libjpeg-turbo without SIMD unless told otherwise;
// the variable must be there before the first libjpeg call of a thread.
const bool g_no_simd_at_start = [] {
    // Runs during static initialisation and overwrites a value inherited from the shell, so
    // JpegSetSimd is the way to turn SIMD on.
    setenv("JSIMD_FORCENONE", "1", 1);
    return true;
}();

// libjpeg error handling: errors jump back to the caller, warnings are quiet.
struct JpegErrors {
    // Must stay the first member: libjpeg keeps a pointer to mgr, and OnJpegError casts that
    // pointer back to the whole JpegErrors.
    jpeg_error_mgr mgr;
    // Filled by setjmp in each encode or decode function before its first libjpeg object is
    // created, since any later call may jump here.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Records the message and jumps back to the call that set up the handler.
[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    // libjpeg requires error_exit not to return. The jump makes the caller's setjmp return 1,
    // which leads to its clean-up and throw.
    std::longjmp(e->jump, 1);
}

// Drops warnings (a truncated test file makes libjpeg complain).
void OnJpegMessage(j_common_ptr) {}

void InstallErrors(JpegErrors& e) {
    // Fills in every handler, so the two replacements below have to come after it.
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = OnJpegError;
    e.mgr.output_message = OnJpegMessage;
    e.message[0] = 0;
}

// Takes libjpeg's in-memory output and frees its buffer.
std::vector<uint8_t> TakeOutput(unsigned char*& buf, unsigned long size) {
    // Call this after jpeg_finish_compress, which settles the final buffer address and size.
    // jpeg_mem_dest allocates with malloc, hence free and not delete.
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    buf = nullptr;
    return out;
}

// The standard luma table (the JPEG standard's example) at quality 80,
// with every high-frequency entry above 255 so the table is 16-bit.
void AddWideLumaTable(jpeg_compress_struct& c) {
    static const unsigned int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    unsigned int table[64];
    for (int i = 0; i < 64; ++i) {
        const int r = i / 8, col = i % 8;
        // Quality 80 means a scale of 40 percent: the first entry becomes (16 * 40 + 50) / 100 =
        // 6. From the ninth diagonal on, entries run from 256 + 40 * 9 = 616 up to 816.
        table[i] = r + col >= 9 ? 256 + 40 * (r + col) : (base[i] * 40 + 50) / 100;
        if (table[i] == 0) table[i] = 1;
    }
    // Scale 100 keeps the entries as computed, and FALSE stops libjpeg from clipping them to 255,
    // which would lose the 16-bit table.
    jpeg_add_quant_table(&c, 0, table, 100, FALSE);
}

}  // namespace

// Mixes gradients, a few hard-edged shapes, a fine checker and noise.
RgbPicture MakeTestPicture(int width, int height, uint32_t seed) {
    RgbPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    // All the noise comes from this one 32-bit state, which wraps by design of the type, so equal
    // sizes and seeds give equal pictures.
    uint32_t s = seed * 2654435761u + 12345u;
    auto noise = [&s]() {
        s = s * 1664525u + 1013904223u;
        return static_cast<int>(s >> 27) - 16;  // -16..15
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Reaches exactly 255 in the last column; the test on width keeps a one-pixel-wide
            // picture from dividing by zero. The next line does the same for height.
            int r = 255 * x / (width > 1 ? width - 1 : 1);
            int g = 255 * y / (height > 1 ? height - 1 : 1);
            // The mask makes blue wrap from 255 to 0, a sawtooth whose jumps add diagonal edges.
            int b = (x * 3 + y * 5 + static_cast<int>(seed)) & 255;
            // A saturated disc and a dark bar give hard colour edges.
            const int dx = x - width / 3, dy = y - height / 2;
            // The radius is a quarter of the height: at height 240 the limit is 3600, or 60
            // squared. The bar and the checker below overwrite the disc where they meet it.
            if (dx * dx + dy * dy < (height * height) / 16) r = 250, g = 20, b = 30;
            if (x > 2 * width / 3 && x < 2 * width / 3 + width / 10) r = g = b = 5;
            // A fine checker in the lower right: high frequencies.
            if (x > width / 2 && y > height / 2 && ((x ^ y) & 2)) r = g = b = 230;
            // The comma operator fixes the order of the three draws, so each channel gets the same
            // noise on every compiler. The sums can leave 0..255 (5 - 16 = -11), hence the clamps
            // below.
            r += noise(), g += noise(), b += noise();
            uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            px[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            px[2] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    }
    return p;
}

namespace {

// A smooth random texture: values 0..255 on a grid of cell x cell pixels,
// blended bilinearly in between.
class ValueNoise {
   public:
    // Two extra columns, because At also reads the grid point to the right. With width 320 and
    // cell 6 there are 55 columns, and x = 319 reads columns 53 and 54.
    ValueNoise(int width, int height, int cell, uint32_t seed) : cell_(cell), cols_(width / cell + 2) {
        const int rows = height / cell + 2;
        grid_.resize(static_cast<size_t>(cols_) * rows);
        uint32_t s = seed * 2246822519u + 7u;
        for (uint8_t& g : grid_) {
            s = s * 1664525u + 1013904223u;
            // Takes the top byte, as the low bits of such a generator repeat after short periods.
            g = static_cast<uint8_t>(s >> 24);
        }
    }
    int At(int x, int y) const {
        const int gx = x / cell_, gy = y / cell_, fx = x % cell_, fy = y % cell_;
        auto g = [&](int cx, int cy) { return static_cast<int>(grid_[static_cast<size_t>(cy) * cols_ + cx]); };
        const int top = g(gx, gy) * (cell_ - fx) + g(gx + 1, gy) * fx;
        const int bottom = g(gx, gy + 1) * (cell_ - fx) + g(gx + 1, gy + 1) * fx;
        // Both row sums carry a weight of cell_ and this blend adds another, so dividing by its
        // square brings the result back to 0..255. On a grid point it is the stored value itself.
        return (top * (cell_ - fy) + bottom * fy) / (cell_ * cell_);
    }

   private:
    int cell_;
    int cols_;
    std::vector<uint8_t> grid_;
};

}  // namespace

// Walls above a horizon, a floor of tiles below it, boxes standing on the
// floor; the seed picks the colours, the horizon and the boxes.
RgbPicture MakeRoomPicture(int width, int height, uint32_t seed) {
    RgbPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    uint32_t s = seed * 2654435761u + 99u;
    // Returns 0 to n - 1, so n must be positive. The calls share one state: adding, removing or
    // moving a call changes everything drawn after it for the same seed.
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    };
    // Puts the horizon at 35 to 54 percent of the height, rows 84 to 129 of 240.
    const int horizon = height * (35 + next(20)) / 100;
    // Braced lists evaluate left to right, so the order of the draws is fixed here and for tile_a.
    const int wall[3] = {90 + next(120), 70 + next(120), 50 + next(120)};
    const int tile_a[3] = {40 + next(160), 40 + next(160), 40 + next(160)};
    const int tile_b[3] = {tile_a[0] / 2, tile_a[1] / 2 + 10, tile_a[2] / 2};
    const int panel = 24 + next(32);
    struct Box {
        int x0, x1, y0, y1, rgb[3];
    } boxes[4];
    for (Box& b : boxes) {
        // Needs a width above 40. The right edge may lie beyond the picture; the pixel loop visits
        // only real columns, so such a box is simply cut off.
        b.x0 = next(width - 40);
        b.x1 = b.x0 + 20 + next(60);
        // The foot lies at least 10 rows below the horizon and at most on the last row. The height
        // must exceed the horizon by more than 10, or next gets no positive range.
        b.y1 = horizon + 10 + next(height - horizon - 10);
        b.y0 = b.y1 - 15 - next(60);
        for (int& c : b.rgb) c = 30 + next(200);
    }
    // The 6-pixel cells give fine grain, the 29-pixel cells broad stains; the second seed keeps
    // the two patterns from matching.
    const ValueNoise texture(width, height, 6, seed);
    const ValueNoise stains(width, height, 29, seed + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int rgb[3];
            if (y < horizon) {
                // Light falls from the top left; dark seams between the panels.
                const int light = 150 - 40 * y / (horizon + 1) - 30 * x / width + (stains.At(x, y) - 128) / 4;
                // Seams are two pixels wide, upright ones every panel columns and level ones every
                // twice that, so the panels stand taller than wide.
                const int seam = (x % panel < 2 || y % (panel * 2) < 2) ? -50 : 0;
                const int grain = (texture.At(x, y) - 128) / 6;
                for (int c = 0; c < 3; ++c) rgb[c] = wall[c] * light / 128 + seam + grain;
            } else {
                // Tiles in perspective, darker toward the horizon.
                const int depth = y - horizon + 1;
                // Depth starts at 1, so the division is defined on the horizon row. At depth 64
                // one pixel moves u by 1 and a tile of 32 units spans about 32 pixels; at depth
                // 128 it spans about 64.
                const int u = (x - width / 2) * 64 / depth + 4096;
                const int v = 4096 * 16 / depth;
                // Bit 5 changes every 32 units; combining the column and row parities makes the
                // tiles alternate in both directions.
                const bool odd = ((u >> 5) ^ (v >> 5)) & 1;
                // Here 128 stands for the full tile colour: the shade starts near 60 at the
                // horizon and stays just below 128 at the bottom.
                const int shade = 60 + 68 * depth / (height - horizon + 1);
                const int grain = (texture.At(x, y) - 128) / 10;
                for (int c = 0; c < 3; ++c) rgb[c] = (odd ? tile_a[c] : tile_b[c]) * shade / 128 + grain;
            }
            // There is no early exit, so where boxes overlap the last one in the array shows.
            for (const Box& b : boxes) {
                if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) {
                    // The left and top edges are lit and the right edge is darkened; with the
                    // darker right half below, this matches light from the left.
                    const int edge = (x == b.x0 || y == b.y0) ? 40 : (x == b.x1 - 1) ? -40 : 0;
                    const int side = x > (b.x0 + b.x1) / 2 ? -25 : 0;
                    for (int c = 0; c < 3; ++c) rgb[c] = b.rgb[c] + edge + side + (texture.At(x, y) - 128) / 8;
                }
            }
            uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // Adds -3 to 3 to each channel separately, so even flat areas carry some chroma
                // noise, then clamps to a byte.
                const int v = rgb[c] + next(7) - 3;
                px[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return p;
}

// Two pictures for each of 14 qualities (320 x 240 with the standard tables
// and 304 x 224 with optimised ones, room scene and test picture taking
// turns), then 16-bit quantisers: three low qualities whose tables pass 255
// and three with the wide luma table.
const std::vector<RoomSetPicture>& RoomPictureSet() {
    // Built once, on the first call, which encodes every picture; later calls return the same
    // vector, so references into it stay valid.
    static const std::vector<RoomSetPicture> set = [] {
        struct Kind {
            int quality;
            bool optimise;
            bool wide_quant;
            bool baseline;
            bool big;
        };
        std::vector<Kind> kinds;
        for (int q : {8, 12, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 92, 95}) {
            kinds.push_back({q, false, false, true, true});
            kinds.push_back({q, true, false, true, false});
        }
        // With baseline off, jpeg_set_quality may pass 255: quality 20 scales by 250 percent, so
        // the standard luma entry 121 becomes 302.
        kinds.push_back({8, false, false, false, false});
        kinds.push_back({12, true, false, false, true});
        kinds.push_back({20, true, false, false, false});
        // Baseline stays on here, since the 16-bit entries come from AddWideLumaTable, which
        // replaces the luma table after the quality is set.
        kinds.push_back({50, true, true, true, true});
        kinds.push_back({75, false, true, true, false});
        kinds.push_back({90, true, true, true, true});
        std::vector<RoomSetPicture> out;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const Kind& k = kinds[i];
            RoomSetPicture pic;
            pic.width = k.big ? 320 : 304;
            pic.height = k.big ? 240 : 224;
            pic.options = {.quality = k.quality,
                           .optimise = k.optimise,
                           .wide_quant = k.wide_quant,
                           .baseline = k.baseline};
            const uint32_t seed = 101 + static_cast<uint32_t>(i);
            // Runs room, test, test, room and repeats. Plain i % 2 would tie each kind of scene to
            // one size and one table type in the quality pairs.
            const bool room = (i / 2 + i) % 2 == 0;
            const RgbPicture rgb = room ? MakeRoomPicture(pic.width, pic.height, seed)
                                        : MakeTestPicture(pic.width, pic.height, seed);
            pic.jpeg = JpegEncode(rgb, pic.options);
            const bool q16 = k.wide_quant || !k.baseline;
            // The first entry, for example, is named q8_std_q8_room_320x240.
            pic.name = "q" + std::to_string(k.quality) + (k.optimise ? "_opt" : "_std") + (q16 ? "_q16_" : "_q8_") +
                       (room ? "room_" : "test_") + std::to_string(pic.width) + "x" + std::to_string(pic.height);
            out.push_back(std::move(pic));
        }
        return out;
    }();
    return set;
}

// Encodes through libjpeg's ordinary compressor.
std::vector<uint8_t> JpegEncode(const RgbPicture& picture, const JpegOptions& o) {
    jpeg_compress_struct c;
    JpegErrors e;
    InstallErrors(e);
    c.err = &e.mgr;
    // A null buffer tells jpeg_mem_dest to allocate its own and grow it as needed.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Declared ahead of setjmp so that an error jump does not skip the destructor of a vector
    // created after it.
    std::vector<uint8_t> grey;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        throw std::runtime_error(std::string("libjpeg encode: ") + e.message);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(picture.width);
    c.image_height = static_cast<JDIMENSION>(picture.height);
    c.input_components = o.greyscale ? 1 : 3;
    c.in_color_space = o.greyscale ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space and resets the other parameters, so the colour space is set before it
    // and every option after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, o.baseline ? TRUE : FALSE);
    // Must follow jpeg_set_quality, which would otherwise overwrite the wide table.
    if (o.wide_quant) AddWideLumaTable(c);
    if (!o.greyscale) {
        // Chroma keeps its default factors of 1 x 1, so luma factors of 2 and 2 give a 4:2:0
        // picture.
        c.comp_info[0].h_samp_factor = o.luma_h;
        c.comp_info[0].v_samp_factor = o.luma_v;
    }
    c.optimize_coding = o.optimise ? TRUE : FALSE;
    c.restart_interval = static_cast<unsigned int>(o.restart_interval);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (o.greyscale) {
        grey.resize(static_cast<size_t>(picture.width) * picture.height);
        // Takes the green channel as the grey value; no weighted luma is computed.
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = picture.rgb[3 * i + 1];
    }
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (c.next_scanline < c.image_height) {
        const size_t y = c.next_scanline;
        JSAMPROW row = o.greyscale ? &grey[y * picture.width]
                                   : const_cast<uint8_t*>(&picture.rgb[y * picture.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return TakeOutput(buf, size);
}

// Writes given coefficients through libjpeg's transcoder.
std::vector<uint8_t> JpegEncodeCoefficients(int width, int height, const std::array<uint16_t, 64>& quant,
                                            const JpegBlockFiller& fill) {
    jpeg_compress_struct c;
    JpegErrors e;
    InstallErrors(e);
    c.err = &e.mgr;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        throw std::runtime_error(std::string("libjpeg coefficient encode: ") + e.message);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    // The given coefficients are already in YCbCr, and for this colour space the defaults give 2 x
    // 2 luma sampling, which the block arrays below rely on.
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    unsigned int table[64];
    for (int i = 0; i < 64; ++i) table[i] = quant[i];
    // TRUE limits the entries to 1..255, so a quantiser of 300 is written as 255.
    jpeg_add_quant_table(&c, 0, table, 100, TRUE);
    // The defaults point chroma at table 1; this makes all three components use the caller's
    // table.
    for (int ci = 0; ci < 3; ++ci) c.comp_info[ci].quant_tbl_no = 0;
    c.optimize_coding = TRUE;
    // Arrays of whole MCUs: 2x2 luma blocks and one chroma block per MCU.
    const int mcus_x = (width + 15) / 16, mcus_y = (height + 15) / 16;
    jvirt_barray_ptr arrays[3];
    // Width 17 needs 2 MCUs: 4 luma blocks across but 2 per chroma component. All arrays have to
    // be requested before realize_virt_arrays allocates them, and accessed only after it.
    for (int ci = 0; ci < 3; ++ci) {
        const int f = ci == 0 ? 2 : 1;
        arrays[ci] = (*c.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                                   static_cast<JDIMENSION>(mcus_x * f),
                                                   static_cast<JDIMENSION>(mcus_y * f), static_cast<JDIMENSION>(f));
    }
    (*c.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&c));
    for (int ci = 0; ci < 3; ++ci) {
        const int f = ci == 0 ? 2 : 1;
        for (int by = 0; by < mcus_y * f; ++by) {
            JBLOCKARRAY rows = (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c), arrays[ci],
                                                            static_cast<JDIMENSION>(by), 1, TRUE);
            for (int bx = 0; bx < mcus_x * f; ++bx) {
                // Starts at zero each time, so the filler need set only the coefficients it wants.
                JpegBlock block{};
                fill(ci, bx, by, block);
                // libjpeg keeps coefficients in natural order, k = 8 * row + column, not in zigzag
                // order; the filler's block is copied index for index.
                for (int k = 0; k < 64; ++k) rows[0][bx][k] = block[k];
            }
        }
    }
    // Takes the place of jpeg_start_compress. The blocks are read and coded in
    // jpeg_finish_compress, so the arrays must live until then.
    jpeg_write_coefficients(&c, arrays);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return TakeOutput(buf, size);
}

// Decodes to RGB: float IDCT, fancy upsampling, no merged upsampler.
RgbPicture JpegReferenceDecode(const std::vector<uint8_t>& jpeg) {
    RgbPicture out;
    JpegReferenceDecodeInto(jpeg, out);
    return out;
}

// Decodes into a picture whose buffer is kept when the size matches.
void JpegReferenceDecodeInto(const std::vector<uint8_t>& jpeg, RgbPicture& out) {
    jpeg_decompress_struct d;
    JpegErrors e;
    InstallErrors(e);
    d.err = &e.mgr;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error(std::string("libjpeg decode: ") + e.message);
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // Sets the decoder's defaults from the header, so the choices below belong between this call
    // and jpeg_start_decompress.
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&d);
    out.width = static_cast<int>(d.output_width);
    out.height = static_cast<int>(d.output_height);
    // The output size is known only after jpeg_start_decompress. If decoding fails later, out
    // keeps its new size and the rows decoded so far.
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out.rgb[static_cast<size_t>(d.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

// Decodes the component planes straight from the float IDCT.
JpegReferencePlanes JpegReferenceRawPlanes(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct d;
    JpegErrors e;
    InstallErrors(e);
    d.err = &e.mgr;
    JpegReferencePlanes out;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error(std::string("libjpeg raw decode: ") + e.message);
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // The row layout below assumes 16 luma rows to 8 chroma rows. This throw does not pass through
    // the setjmp branch, so it destroys the decoder itself.
    if (d.num_components != 3 || d.comp_info[0].h_samp_factor != 2 || d.comp_info[0].v_samp_factor != 2) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error("libjpeg raw decode: not a 4:2:0 picture");
    }
    // Hands out the component samples before upsampling and colour conversion.
    d.raw_data_out = TRUE;
    d.out_color_space = JCS_YCbCr;
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    out.width = static_cast<int>(d.image_width);
    out.height = static_cast<int>(d.image_height);
    const int mcus_x = (out.width + 15) / 16, mcus_y = (out.height + 15) / 16;
    for (int ci = 0; ci < 3; ++ci) {
        const int f = ci == 0 ? 2 : 1;
        // Planes cover whole MCUs, so they can be larger than the picture: a width of 17 gives
        // strides of 32 and 16. Use stride and not width to step between rows.
        out.stride[ci] = mcus_x * f * 8;
        out.rows[ci] = mcus_y * f * 8;
        out.plane[ci].assign(static_cast<size_t>(out.stride[ci]) * out.rows[ci], 0);
    }
    // Each pass reads one MCU row. jpeg_read_raw_data wants room for all 16 luma lines even at the
    // bottom, which the rounded-up planes provide.
    for (int band = 0; band < mcus_y; ++band) {
        JSAMPROW y_rows[16], cb_rows[8], cr_rows[8];
        for (int r = 0; r < 16; ++r) y_rows[r] = &out.plane[0][static_cast<size_t>(band * 16 + r) * out.stride[0]];
        for (int r = 0; r < 8; ++r) {
            cb_rows[r] = &out.plane[1][static_cast<size_t>(band * 8 + r) * out.stride[1]];
            cr_rows[r] = &out.plane[2][static_cast<size_t>(band * 8 + r) * out.stride[2]];
        }
        JSAMPARRAY image[3] = {y_rows, cb_rows, cr_rows};
        jpeg_read_raw_data(&d, image, 16);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// JSIMD_FORCENONE and JSIMD_FORCESSE2 for threads that have not called libjpeg yet.
void JpegSetSimd(JpegSimd simd) {
    // Each variable is set or removed on every call, so no earlier choice lingers; for a value
    // other than kOff and kSse2 both are removed and libjpeg-turbo chooses by itself.
    if (simd == JpegSimd::kOff) {
        setenv("JSIMD_FORCENONE", "1", 1);
    } else {
        unsetenv("JSIMD_FORCENONE");
    }
    if (simd == JpegSimd::kSse2) {
        setenv("JSIMD_FORCESSE2", "1", 1);
    } else {
        unsetenv("JSIMD_FORCESSE2");
    }
}

// Walks the header segments after SOI up to and including SOS.
long JpegFindMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    size_t p = 2;
    // Four bytes must remain, the marker and its length, before they are read; anything other than
    // 0xFF here ends the search.
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
        // Tested ahead of the SOS check, so SOS itself can be found. Coded data follows SOS, where
        // this walk by lengths no longer works.
        if (jpeg[p + 1] == marker) return static_cast<long>(p);
        if (jpeg[p + 1] == 0xDA) return -1;
        // The length counts its own two bytes but not the marker: bytes 00 43 mean 67, so the next
        // segment starts 69 bytes on.
        p += 2 + (static_cast<size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    }
    return -1;
}

// Replaces a header segment, or inserts one after SOI.
std::vector<uint8_t> JpegSpliceSegment(const std::vector<uint8_t>& jpeg, uint8_t marker,
                                       const std::vector<uint8_t>& segment) {
    std::vector<uint8_t> out;
    // Marker 0 means insert. The segment goes in as given, so it must bring its own marker and
    // length; the input needs at least the two SOI bytes.
    if (marker == 0) {
        out.assign(jpeg.begin(), jpeg.begin() + 2);
        out.insert(out.end(), segment.begin(), segment.end());
        out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
        return out;
    }
    const long at = JpegFindMarker(jpeg, marker);
    // With no such marker in the header the result is an unchanged copy, not an error.
    if (at < 0) return jpeg;
    // Covers the marker and its segment, so the tail copied below starts at the next marker; only
    // the first match is replaced.
    const size_t len = 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    out.assign(jpeg.begin(), jpeg.begin() + at);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + at + static_cast<long>(len), jpeg.end());
    return out;
}
