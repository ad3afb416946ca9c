// A model part of 600 polygons for the drawing benchmarks: a bumpy 21 x 20
// sheet facing the camera, 300 quads and 300 triangles over its cells; and
// smaller sheets of the same make.
#pragma once
#include "guest/memory.h"
#include "state/model_header.h"

namespace bench {

inline constexpr u32 kSheetGrid = 21;  // 21 x 20 vertices
inline constexpr u32 kSheetPolys = 600;
inline constexpr u32 kSheetTriples = 140;

// A sheet of `columns` x `rows` vertices (at most 480) 10 apart with a
// quad and a triangle over each of its first `cells` cells (at most 480,
// row by row, columns - 1 a row), as part 0 of the model at `model` (its
// vertices and normals the model's), its lists from `data` on (0x41C0 bytes
// at most). The part count and the other parts stay as they are.
inline void SheetModel(GuestAddr model, GuestAddr data, u32 columns, u32 rows, u32 cells) {
    const GuestAddr verts = data, norms = data + 0xF00, tris = data + 0x1F00, quads = data + 0x2F00;
    auto put = [](GuestAddr a, i32 x, i32 y, i32 z) {
        g_set_i16(a, static_cast<i16>(x));
        g_set_i16(a + 2, static_cast<i16>(y));
        g_set_i16(a + 4, static_cast<i16>(z));
        g_set_i16(a + 6, 0);
    };
    const u32 triples = (columns * rows + 2) / 3;
    for (u32 i = 0; i < 3 * triples; ++i) {
        const i32 x = static_cast<i32>(i % columns) * 10 - 100, y = static_cast<i32>(i / columns) * 10 - 100;
        put(verts + 8 * i, x, y, static_cast<i32>((i * 37) % 11) * 4);
        put(norms + 8 * i, 0, 0, -4096);
    }
    for (u32 c = 0; c < cells; ++c) {
        const u32 a = (c % (columns - 1)) + columns * (c / (columns - 1));
        const u16 q[8] = {static_cast<u16>(a),
                          static_cast<u16>(a + 1),
                          static_cast<u16>(a + columns),
                          static_cast<u16>(a + columns + 1),
                          0,
                          0x3F,
                          0x3F00,
                          0x3F3F};
        for (u32 k = 0; k < 8; ++k) g_set_u16(quads + 16 * c + 2 * k, q[k]);
        const u16 t[6] = {static_cast<u16>(a), static_cast<u16>(a + 1), static_cast<u16>(a + columns), 0x3F00, 0, 0x3F};
        for (u32 k = 0; k < 6; ++k) g_set_u16(tris + 12 * c + 2 * k, t[k]);
    }
    ModelHeader& h = ModelAt(model);
    h.vertices = verts;
    h.normals = norms;
    ModelPartEntry& e = ModelPartAt(model, 0);
    e.vertex_triples = static_cast<u8>(triples);
    e.tris = tris;
    e.tri_count = static_cast<u16>(cells);
    e.quads = quads;
    e.quad_count = static_cast<u16>(cells);
}

// The 600-polygon sheet: 21 x 20 vertices, 300 cells.
inline void SheetModel(GuestAddr model, GuestAddr data) { SheetModel(model, data, kSheetGrid, 20, kSheetPolys / 2); }

}  // namespace bench
