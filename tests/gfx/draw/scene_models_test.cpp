// Model drawing for the ending scenes and the results screen: the scene
// camera and model matrix, the transform passes with their environment
// coordinates and the fixed arrays' bound, the textured and shaded list
// drawers, the per-polygon drawers and the rectangle sprite.
#include "gfx/draw/scene_models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw_fixture.h"

using namespace drawtest;
using ottest::Linked;

namespace {

// Lays out one block of guest memory that the tests below share: the model header, its vertices,
// normals and polygon lists, then the arrays a transform pass fills and the list drawers read. The
// gaps set the limits. The largest mesh here has 600 vertices of 8 bytes, 4800 or 0x12C0 bytes, so
// vertices starting at 0x100 end at 0x13C0, below the normals at 0x2000, and those end at 0x32C0,
// below the polygon lists at 0x4000. A test with more vertices must check these distances first.
constexpr GuestAddr kModel = kModels;
constexpr GuestAddr kVerts = kModels + 0x100;
constexpr GuestAddr kNorms = kModels + 0x2000;
constexpr GuestAddr kTris = kModels + 0x4000;
constexpr GuestAddr kQuads = kModels + 0x4100;
constexpr GuestAddr kTexture = kModels + 0x4200;
constexpr GuestAddr kPos = kModels + 0x5000;  // caller arrays
constexpr GuestAddr kDepth = kModels + 0x6000;
constexpr GuestAddr kColour = kModels + 0x7000;
constexpr GuestAddr kUv = kModels + 0x8000;
constexpr GuestAddr kRgbc = kModels + 0x9000;
constexpr GuestAddr kRegs = kModels + 0x9100;  // matrices for the registers

class SceneModels : public DrawTest {
   protected:
    void SetUp() override {
        // The base set-up has to run first, since everything after it writes into guest memory and
        // the geometry registers.
        DrawTest::SetUp();
        // The registers as a scene loads them: no turn, 1000 ahead, ambient light only.
        g_ref<GeomMatrix>(kRegs) = Matrix(4096, 4096, 4096, 0, 0, 1000);
        SetRotMatrix(kRegs);
        SetTransMatrix(kRegs);
        // An ambient level of 256 in each channel gives back the primary colour unchanged, so a
        // lit vertex is expected to read exactly 0x00C89664 whatever its normal.
        SetBackColor(256, 256, 256);
        // The low byte is red: 0x64 is 100, 0x96 is 150 and 0xC8 is 200.
        g_set_u32(kRgbc, 0x00C89664);  // (100, 150, 200)
        gte_ldrgb(kRgbc);
        ModelHeader& h = ModelAt(kModel);
        h.vertices = kVerts;
        h.normals = kNorms;
        h.part_count = 1;
        ModelPartEntry& m = Mesh();
        m.tris = kTris;
        m.quads = kQuads;
    }
    static ModelPartEntry& Mesh() { return g_ref<ModelPartEntry>(kModel + kSceneMesh); }

    // A quad (0, 1, 2, 3) facing the camera and a triangle (0, 1, 2), or
    // mirrored (facing away).
    static void Polygons(bool away = false) {
        // A quad record is four vertex indices followed by four texel pairs in the same vertex
        // order.
        const u16 q[8] = {0, 1, 2, 3, 0x0201, 0x0403, 0x0605, 0x0807};
        // A triangle record keeps its texels in a different order from its indices: bytes 6 and 7
        // belong to the third vertex, 8 and 9 to the first, 10 and 11 to the second. The three
        // values differ so that a mix-up shows.
        const u16 t[6] = {0, 1, 2, 0x0C0B, 0x0A09, 0x0E0D};  // c's texels, then a's, b's
        for (u32 k = 0; k < 8; ++k) g_set_u16(kQuads + 2 * k, q[k]);
        for (u32 k = 0; k < 6; ++k) g_set_u16(kTris + 2 * k, t[k]);
        if (away) {
            // Swapping the first two indices reverses the winding, which turns the face away. It
            // also makes index 1 the packet's first vertex, so colours and positions are expected
            // in the order 1, 0, 2, 3.
            g_set_u16(kQuads, 1), g_set_u16(kQuads + 2, 0);
            g_set_u16(kTris, 1), g_set_u16(kTris + 2, 0);
        }
        Mesh().quad_count = 1;
        Mesh().tri_count = 1;
    }
    // The screen points of the arrays: the front quad of a 200-wide square.
    static void Positions() {
        // Corners run top left, top right, bottom left, bottom right, the order in which the
        // quad's indices name them.
        const f32 xy[4][2] = {{60, 20}, {260, 20}, {60, 220}, {260, 220}};
        for (u32 k = 0; k < 4; ++k) {
            g_set_f32(kPos + 8 * k, xy[k][0]);
            g_set_f32(kPos + 8 * k + 4, xy[k][1]);
            // Each vertex gets its own colour and coordinate word, so a packet shows which index
            // it was filled from: vertex 2 has colour 0x00300033 and coordinates 0x3330.
            g_set_u32(kColour + 4 * k, 0x00100000u * (k + 1) + 0x33);
            g_set_u16(kUv + 2 * k, static_cast<u16>(0x1110 * (k + 1)));
        }
    }
    // Fills the depth array for the four vertices. Whether the numbers count as raw depths or as
    // finished list slots depends on the drawer and on the slot mode passed to it.
    static void Depths(u32 a, u32 b, u32 c, u32 d) {
        const u32 v[4] = {a, b, c, d};
        for (u32 k = 0; k < 4; ++k) g_set_u32(kDepth + 4 * k, v[k]);
    }
    static void Texture(i16 tpage, i16 clut, u32 colour, u8 flags) {
        g_ref<SceneTexture>(kTexture) = SceneTexture{tpage, clut, colour, flags};
    }
};

TEST_F(SceneModels, TheCameraPutsTheEyeOnTheViewAxisAtTheDistance) {
    constexpr GuestAddr kCam = kModels + 0xA000;
    SceneCamera& c = g_ref<SceneCamera>(kCam);
    // From eye to target is (300, 200, 400), a distance of about 538 that uses all three axes, so
    // both angles are non-zero.
    c.eye[0] = 100, c.eye[1] = -200, c.eye[2] = 300;
    c.target[0] = 400, c.target[1] = 0, c.target[2] = 700;
    Scene_Camera(kCam);
    const u32 distance = Camera_Distance(kCam + offsetof(SceneCamera, target), kCam + offsetof(SceneCamera, eye));
    EXPECT_EQ(c.view[0], 0);
    EXPECT_EQ(c.view[1], 0);
    // The distance is stored in a 16-bit field and compared as unsigned, matching how Scene_Matrix
    // reads it back further down.
    EXPECT_EQ(static_cast<u16>(c.view[2]), distance);
    // The angles are those from the eye to the target, z set to 0, and the
    // rotation is built from them negated.
    TestLookAt(kCam + offsetof(SceneCamera, eye), kCam + offsetof(SceneCamera, target), kRegs + 0x40);
    EXPECT_EQ(c.angles[0], g_i16(kRegs + 0x40));
    EXPECT_EQ(c.angles[1], g_i16(kRegs + 0x42));
    EXPECT_EQ(c.angles[2], 0);
    g_set_i16(kRegs + 0x40, static_cast<i16>(-c.angles[0]));
    g_set_i16(kRegs + 0x42, static_cast<i16>(-c.angles[1]));
    RotMatrixZXY(kRegs + 0x40, kRegs + 0x60);
    // Only the nine 16-bit rotation elements, 18 bytes, are compared; whatever follows them in the
    // camera is left out.
    EXPECT_EQ(std::memcmp(g_ptr(kCam), g_ptr(kRegs + 0x60), 18), 0);

    // A model at the eye sits on the view axis at depth = distance.
    const GuestAddr m = kRegs + 0x80;
    g_ref<GeomMatrix>(m) = Matrix(4096, 2048, 1024);
    // Placing the model at the eye makes its offset from the eye zero, so rotation adds nothing to
    // the translation and only the view's own (0, 0, distance) remains.
    Scene_Matrix(kCam, m, 100, -200, 300);
    const GeomMatrix& v = g_ref<GeomMatrix>(m);
    EXPECT_EQ(v.t[0], 0);
    EXPECT_EQ(v.t[1], 0);
    EXPECT_EQ(v.t[2], static_cast<i32>(distance));
    // The model matrix is diagonal, so each column of the product is the camera's column scaled:
    // by 4096 / 4096 for the first and by 2048 / 4096, one half, for the second.
    EXPECT_EQ(v.m[0][0], static_cast<i16>((c.rotation.m[0][0] * 4096) >> 12));
    EXPECT_EQ(v.m[0][1], static_cast<i16>((c.rotation.m[0][1] * 2048) >> 12));
    // The view translation's third word is read unsigned.
    c.view[2] = -16;
    // Scene_Matrix replaced the matrix with its result, so the model matrix has to be set again
    // before the second call.
    g_ref<GeomMatrix>(m) = Matrix();
    Scene_Matrix(kCam, m, 100, -200, 300);
    // -16 read as an unsigned 16-bit value is 65536 - 16 = 65520.
    EXPECT_EQ(g_ref<GeomMatrix>(m).t[2], 65520);
}

TEST_F(SceneModels, TheTransformPassWritesPointsSlotsColoursAndEnvironmentCoordinates) {
    // Vertices: three ahead at depth 1000 and 20000; normals as the cases below.
    SetShort(kVerts, -100, -100, 0);
    SetShort(kVerts + 8, 100, -100, 0);
    // Depth 1000 + 19000 = 20000; shifted by 4 that is 1250, beyond the last slot, so this vertex
    // exercises the clamp to 1023.
    SetShort(kVerts + 16, 0, 0, 19000);
    SetShort(kNorms, 0, 0, -4096);     // facing the viewer: u = v = 128
    SetShort(kNorms + 8, 0, 4096, 0);  // straight down: u = v = 0
    SetShort(kNorms + 16, -2896, 0, -2896);
    // The 0xEE fill makes an untouched element recognisable, both when an array address is 0 and
    // for vertices past the count.
    g_fill(kColour, 0xEE, 64);
    g_fill(kUv, 0xEE, 64);
    // The count is in triples, so 1 means three vertices. A zero address for the colour or
    // coordinate array leaves that output out, while points and slots are still written.
    Mesh_Light(1, kVerts, kNorms, kPos, kDepth, 0, 0);
    EXPECT_EQ(g_f32(kPos), 60.0f);
    // Points are 8 bytes each, so offset 12 is the second vertex's y: 120 - 100 = 20.
    EXPECT_EQ(g_f32(kPos + 12), 20.0f);
    EXPECT_EQ(g_u32(kDepth), 62u) << "min(depth >> 4, 1023)";
    EXPECT_EQ(g_u32(kDepth + 8), 1023u);
    EXPECT_EQ(g_u32(kColour), 0xEEEEEEEEu) << "no colour array";
    EXPECT_EQ(g_u16(kUv), 0xEEEEu) << "no coordinate array";

    Mesh_Light(1, kVerts, kNorms, kPos, kDepth, kColour, kUv);
    EXPECT_EQ(g_u32(kColour), 0x00C89664u) << "lit colour, code byte 0";
    // With 4096 angle units to a turn, the normal (0, 0, -4096) gives a half turn, 2048 >> 4 =
    // 128, for u, and a quarter turn, 1024 >> 3 = 128, for v.
    EXPECT_EQ(g_u8(kUv), 128);
    EXPECT_EQ(g_u8(kUv + 1), 128);
    EXPECT_EQ(g_u8(kUv + 2), 0);
    EXPECT_EQ(g_u8(kUv + 3), 0);
    // This normal points left and toward the viewer, which makes the angle negative. The shift
    // keeps the sign and the store keeps the low byte: an angle of -1536 would become -96 and be
    // stored as 160.
    const i32 u = ratan2(-2896.0f, -2896.0f);
    ASSERT_LT(u, 0);
    EXPECT_EQ(g_u8(kUv + 4), static_cast<u8>(u >> 4)) << "the byte of the shifted negative angle";
    EXPECT_EQ(g_u8(kUv + 5), static_cast<u8>(ratan2(2896.0f, 0.0f) >> 3));
    // The fourth vertex lies past the single triple, so its coordinates must still hold the fill.
    EXPECT_EQ(g_u16(kUv + 6), 0xEEEEu);
}

// The coordinates a pass gives vertex v under the rotation at kRegs, worked
// out here from the normal: the turned normal in 32-bit sums, then the two
// angle bytes.
u16 ExpectedUv(u32 v) {
    // The rotation is read from guest memory at kRegs, not from the registers. A test that edits
    // this matrix must call SetRotMatrix before its next pass, or this expectation and the pass
    // use different rotations.
    const GeomMatrix& r = g_ref<GeomMatrix>(kRegs);
    i32 n[3];
    for (u32 row = 0; row < 3; ++row) {
        // The sum is kept unsigned so that overflow wraps instead of being undefined; it becomes
        // signed again before the arithmetic shift by 12 and the cut to 16 bits.
        u32 sum = 0;
        for (u32 c = 0; c < 3; ++c)
            sum += static_cast<u32>(r.m[row][c]) * static_cast<u32>(static_cast<i32>(g_i16(kNorms + 8 * v + 2 * c)));
        n[row] = static_cast<i16>(static_cast<i32>(sum) >> 12);
    }
    const u8 u = static_cast<u8>(ratan2(static_cast<f32>(n[0]), static_cast<f32>(n[2])) >> 4);
    // The vertical angle uses the absolute z, so normals facing toward and away from the viewer at
    // the same height share the same v.
    const u8 w = static_cast<u8>(ratan2(static_cast<f32>(std::abs(n[2])), static_cast<f32>(n[1])) >> 3);
    return static_cast<u16>(u | w << 8);
}

TEST_F(SceneModels, ARepeatedPassKeepsTheCoordinatesOfItsOwnRotationAndNormals) {
    // Passes of the same normals under the same rotation take the coordinates
    // worked out before; a changed normal or rotation must not.
    constexpr u32 kTriples = 40;
    // A fixed seed makes every run use the same vertices and normals, so a failing vertex number
    // can be reproduced.
    u32 seed = 7;
    auto next = [&seed](i32 span) {
        seed = seed * 1664525u + 1013904223u;
        // Maps the generator to the range -span to span inclusive: the remainder runs from 0 to 2
        // * span, then span is taken off.
        return static_cast<i16>(static_cast<i32>((seed >> 8) % static_cast<u32>(2 * span + 1)) - span);
    };
    for (u32 v = 0; v < 3 * kTriples; ++v) {
        SetShort(kVerts + 8 * v, next(400), next(400), next(300));
        SetShort(kNorms + 8 * v, next(4096), next(4096), next(4096));
    }
    g_ref<GeomMatrix>(kRegs) = Matrix(4096, 4096, 4096, 0, 0, 1000);
    // The two off-diagonal entries mix the axes, so each coordinate depends on more than one
    // component of the normal.
    g_ref<GeomMatrix>(kRegs).m[0][1] = 1200;
    g_ref<GeomMatrix>(kRegs).m[2][0] = -700;
    SetRotMatrix(kRegs);
    auto check = [](const char* what) {
        for (u32 v = 0; v < 3 * kTriples; ++v) ASSERT_EQ(g_u16(kUv + 2 * v), ExpectedUv(v)) << what << " vertex " << v;
    };
    // The geometry registers are part of the result. A pass that reuses earlier coordinates must
    // still leave the same register bytes as one that works them out, hence this snapshot.
    std::vector<u8> regs_first(kGeomRegistersEnd - kGeomRegisters);
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, 0, kUv);
    check("first pass");
    std::memcpy(regs_first.data(), g_ptr(kGeomRegisters), regs_first.size());
    // 6 bytes a triple covers every coordinate written. Without this fill the second check would
    // pass on the values left by the first pass.
    g_fill(kUv, 0xEE, 6 * kTriples);
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, 0, kUv);
    check("same pass again");
    EXPECT_EQ(std::memcmp(regs_first.data(), g_ptr(kGeomRegisters), regs_first.size()), 0)
        << "the registers end as the first pass left them";
    // Only one normal changes, in place at the same address: vertex 77, the last of triple 25.
    // Recognising a repeated pass by its address and count alone would give stale coordinates
    // here.
    SetShort(kNorms + 8 * 77, 3000, -2000, 100);
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, 0, kUv);
    check("one normal changed");
    g_ref<GeomMatrix>(kRegs).m[1][2] = 900;
    SetRotMatrix(kRegs);
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, kColour, kUv);
    check("rotation changed");
    // Coordinates written over the pass's own normals: each triple turns the
    // normals as they stand when it comes to them, on every pass.
    const u32 bytes = 8 * 3 * kTriples;
    // The normals take 960 bytes and the coordinates 240, so the output starts at byte 720, which
    // is vertex 90. Triples 0 to 3 write bytes 720 to 743, the normals of triple 30, long before
    // the pass reaches that triple.
    const GuestAddr overlap = kNorms + bytes - 2 * 3 * kTriples;
    std::vector<u8> start(bytes), expected(bytes);
    std::memcpy(start.data(), g_ptr(kNorms), bytes);
    for (int pass = 0; pass < 2; ++pass)
        for (u32 j = 0; j < kTriples; ++j) {
            u16 e[3];
            // All three coordinates are worked out before any is stored. The last triple writes
            // bytes 954 to 959, inside its own normals, so storing one at a time would change the
            // expected result.
            for (u32 k = 0; k < 3; ++k) e[k] = ExpectedUv(3 * j + k);
            for (u32 k = 0; k < 3; ++k) g_set_u16(overlap + 2 * (3 * j + k), e[k]);
        }
    std::memcpy(expected.data(), g_ptr(kNorms), bytes);
    // The expectation was worked out in place over the normals, so the original bytes must be put
    // back before the real passes run.
    g_write(kNorms, start.data(), bytes);
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, 0, overlap);
    // The second pass starts from normals the first one has already overwritten, so reusing the
    // first pass's coordinates would give a wrong result.
    Mesh_Light(kTriples, kVerts, kNorms, kPos, kDepth, 0, overlap);
    EXPECT_EQ(std::memcmp(expected.data(), g_ptr(kNorms), bytes), 0) << "overlapping coordinates";
}

TEST_F(SceneModels, EnvMapDrawStaysInsideItsFixedArrays) {
    for (u32 i = 0; i < 600; ++i) {
        SetShort(kVerts + 8 * i, static_cast<i16>(i % 10), static_cast<i16>(i / 10), 0);
        SetShort(kNorms + 8 * i, 0, 0, -4096);
    }
    // 200 triples ask for 600 vertices, more than the arrays take. Filling stops after 166 whole
    // triples, so vertex 497 is the last one written.
    Mesh().vertex_triples = 200;
    const GuestAddr arrays[4] = {kEnvColour, kEnvDepth, kEnvScreen, kEnvUv};
    const u32 sizes[4] = {4, 4, 8, 2};
    // Paints two elements from vertex 498 on in each array; the element sizes differ, so the
    // offsets are scaled per array.
    for (u32 a = 0; a < 4; ++a) g_fill(arrays[a] + sizes[a] * 498, 0xEE, sizes[a] * 2);
    g_fill(kEnvUv + 2 * kEnvVertices, 0xEE, 64);
    EnvMapDraw(kModel);
    for (u32 a = 0; a < 4; ++a) {
        EXPECT_EQ(g_u8(arrays[a] + sizes[a] * 498), 0xEE) << "array " << a << " vertex 498";
        // The second byte is tested because for the values written here it differs from 0xEE in
        // all four arrays; for depth 1000, 0x3E8, it is 3.
        EXPECT_NE(g_u8(arrays[a] + sizes[a] * 497 + 1), 0xEE) << "array " << a << " vertex 497";
    }
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(g_u8(0x750958 + i), 0xEE) << "past 0x750957";
    // Unlike the slots Mesh_Light wrote above, these depths are neither shifted nor clamped, so a
    // drawer reading them has to make the slot itself.
    EXPECT_EQ(g_u32(kEnvDepth), 1000u) << "raw depths";
    EXPECT_EQ(g_u16(kEnvUv), 0x8080u);
}

TEST_F(SceneModels, TexturedListsTakeTheirWordsFromTheParameters) {
    Polygons();
    Positions();
    // Only vertex 0 is deep. Both polygons use it, so both land in slot 3000 >> 4 = 187, while
    // each vertex still keeps its own z.
    Depths(3000, 1000, 1000, 1000);
    Texture(0x001A, 0x7C40, 0x00405060, 0);
    Mesh_TexQuads(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    Mesh_TexTris(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(PacketBytes(), 84u + 64u);
    EXPECT_EQ(s[0].slot, 3000u >> 4) << "slot mode 0: largest raw depth >> 4";
    const PolyGT4& q = g_ref<PolyGT4>(kPacketArea0);
    EXPECT_EQ(s[1].at, kPacketArea0) << "the quad, linked first";
    // The size in the link is not the byte length: the quad has 12 against 84 bytes, the triangle
    // 9 against 64.
    EXPECT_EQ(s[1].size, 12u);
    EXPECT_EQ(s[0].size, 9u);
    EXPECT_EQ(g_u32(kPacketArea0 + 4), 0x3C405060u);
    // Textured vertices are 20 bytes apart, so the colours sit at 4, 24, 44 and 64 and the texels
    // at 20, 40, 60 and 80.
    EXPECT_EQ(g_u32(kPacketArea0 + 64), 0x00405060u) << "the parameter colour for every vertex";
    EXPECT_EQ(q.tpage, 0x001A) << "no fog bit";
    EXPECT_EQ(q.clut, 0x7C40);
    EXPECT_EQ(q.xyz3.x, 260.0f);
    EXPECT_EQ(q.xyz0.z, 3000.0f / 32768.0f);
    EXPECT_EQ(q.xyz1.z, 1000.0f / 32768.0f);
    EXPECT_EQ(g_u16(kPacketArea0 + 80), 0x4440u) << "texels from the coordinate array";
    const PolyGT3& t = g_ref<PolyGT3>(kPacketArea0 + 84);
    EXPECT_EQ(t.head.code, 0x34);
    EXPECT_EQ(g_u16(kPacketArea0 + 84 + 60), 0x3330u);

    // Semi-transparent, per-vertex colours.
    NextFrame();
    Texture(0x001A, 0x7C40, 0x00405060, kSceneTexSemi | kSceneTexVertexColours);
    Mesh_TexQuads(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    // The semi-transparent flag adds 2 to the code, 0x3C to 0x3E, and the colour now comes from
    // the array, here vertex 0's 0x100033.
    EXPECT_EQ(g_u32(kPacketArea0 + 4), 0x3E100033u);
    EXPECT_EQ(g_u32(kPacketArea0 + 64), 0x00400033u);
    NextFrame();
    Mesh_TexTris(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    EXPECT_EQ(Prim_Code(kPacketArea0), 0x36);
}

TEST_F(SceneModels, SlotModeOneUsesTheArrayValueWhateverTheShift) {
    Polygons();
    Positions();
    Depths(700, 10, 650, 0);
    Texture(0, 0, 0, 0);
    for (u8 s : {0, 1, 4, 9}) {
        NextFrame();
        Gs().depth_shift = s;
        Mesh_TexQuads(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 1);
        const std::vector<Linked> l = Scene();
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].slot, 700u) << +s;
        // The slot stays 700 but z must follow the shift: 700 / 2048 with shift 0, 700 / 32768
        // with shift 4.
        EXPECT_EQ(g_ref<PolyGT4>(l[0].at).xyz0.z, static_cast<f32>(700 / std::ldexp(1.0, 11 + s))) << +s;
    }
}

TEST_F(SceneModels, NoPolygonsNoPacketsAndBackFacesAreDropped) {
    Positions();
    Depths(1000, 1000, 1000, 1000);
    Texture(0, 0, 0, 0);
    // No polygon counts have been set yet, so these calls must come before Polygons, which sets
    // both to 1.
    Mesh_TexQuads(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    Mesh_TexTris(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    Mesh_ShadeQuads(kModel + kSceneMesh, kPos, kDepth, kColour, 0, 0x38);
    Model_DrawTex(kModel, 0, 0);
    EXPECT_EQ(PacketBytes(), 0u);
    Polygons(true);
    Mesh_TexQuads(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    Mesh_TexTris(kModel + kSceneMesh, kTexture, kPos, kDepth, kColour, kUv, 0);
    EXPECT_EQ(PacketBytes(), 0u) << "facing away";
}

TEST_F(SceneModels, ShadedListsCullOnlyWhenAsked) {
    Polygons(true);
    Positions();
    // The largest value, 300, belongs to index 1, which both polygons use, so they share a slot
    // and link order alone decides which comes first.
    Depths(100, 300, 200, 50);  // slot values
    Mesh_ShadeQuads(kModel + kSceneMesh, kPos, kDepth, kColour, 1, 0x38);
    Mesh_ShadeTris(kModel + kSceneMesh, kPos, kDepth, kColour, 1, 0x30);
    EXPECT_TRUE(Scene().empty());
    EXPECT_EQ(PacketBytes(), 0u);
    Mesh_ShadeQuads(kModel + kSceneMesh, kPos, kDepth, kColour, 0, 0x3A);
    Mesh_ShadeTris(kModel + kSceneMesh, kPos, kDepth, kColour, 0, 0x32);
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u) << "cull 0 draws back faces";
    // Shaded vertices carry no texel word and are 16 bytes apart: 4 + 4 * 16 = 68 for the quad and
    // 4 + 3 * 16 = 52 for the triangle.
    EXPECT_EQ(PacketBytes(), 68u + 52u);
    EXPECT_EQ(s[0].slot, 300u);
    EXPECT_EQ(s[0].at, kPacketArea0 + 68) << "both at 300, the triangle linked last";
    EXPECT_EQ(s[0].size, 6u);
    EXPECT_EQ(s[1].size, 8u);
    const PolyG4& q = g_ref<PolyG4>(kPacketArea0);
    EXPECT_EQ(q.head.code, 0x3A);
    EXPECT_EQ(g_u32(kPacketArea0 + 4), 0x3A200033u) << "vertex a is index 1";
    EXPECT_EQ(g_u32(kPacketArea0 + 20), 0x00100033u);
    EXPECT_EQ(g_u32(kPacketArea0 + 52), 0x00400033u);
    EXPECT_EQ(q.xyz0.x, 260.0f);
    EXPECT_EQ(q.xyz3.y, 220.0f);
    EXPECT_EQ(q.xyz0.z, 300.0f / 32768.0f) << "z from the slot values";
    const PolyG3& t = g_ref<PolyG3>(kPacketArea0 + 68);
    EXPECT_EQ(t.head.code, 0x32);
    EXPECT_EQ(t.xyz2.x, 60.0f);
    EXPECT_EQ(g_u32(kPacketArea0 + 68 + 36), 0x00300033u);
}

TEST_F(SceneModels, PerPolygonDrawersLightEveryVertexAndTheFourthByItself) {
    // Vertex d stands 2000 behind the others and has the opposite normal, so its depth and its
    // light both show whether it was handled separately from the first three.
    const i16 v[4][3] = {{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 2000}};
    for (u32 k = 0; k < 4; ++k) {
        SetShort(kVerts + 8 * k, v[k][0], v[k][1], v[k][2]);
        SetShort(kNorms + 8 * k, 0, 0, k == 3 ? -4096 : 4096);
    }
    // One light toward -z in red only, no ambient: only d's normal is lit.
    SetBackColor(0, 0, 0);
    GeomMatrix light{};
    // The product with d's normal of -4096 is positive and gives full light; for the other normals
    // it is negative and clamps to no light.
    light.m[0][2] = -4096;
    g_ref<GeomMatrix>(kRegs + 0x40) = light;
    SetLightMatrix(kRegs + 0x40);
    GeomMatrix colour{};
    colour.m[0][0] = 4096;
    g_ref<GeomMatrix>(kRegs + 0x60) = colour;
    SetColorMatrix(kRegs + 0x60);
    Polygons();
    // With a shift of 9 the quad would fall in slot 3000 >> 9 = 5 instead of 187.
    Gs().depth_shift = 9;  // these drawers keep their own shift of 4
    Model_DrawTex(kModel, 0x0123, 0x7E00);
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(PacketBytes(), 84u + 64u);
    const GuestAddr qa = kPacketArea0;
    const PolyGT4& q = g_ref<PolyGT4>(qa);
    EXPECT_EQ(s[0].at, qa);
    EXPECT_EQ(s[0].slot, 3000u >> 4) << "the deepest vertex, d";
    EXPECT_EQ(s[0].size, 12u);
    EXPECT_EQ(q.head.code, 0x3C);
    EXPECT_EQ(g_u32(qa + 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(g_u32(qa + 44), 0u);
    // Full light in red alone leaves the primary colour's red, 100, with green and blue at 0.
    EXPECT_EQ(g_u32(qa + 64), 100u) << "d's normal lit through nccs";
    EXPECT_FLOAT_EQ(q.xyz3.x, ScreenX(100, 3000));
    EXPECT_FLOAT_EQ(q.xyz3.y, ScreenY(100, 3000));
    EXPECT_EQ(q.xyz3.z, 3000.0f / 32768.0f);
    EXPECT_EQ(q.xyz0.z, 1000.0f / 32768.0f);
    EXPECT_EQ(q.tpage, 0x0123);
    EXPECT_EQ(q.clut, 0x7E00);
    EXPECT_EQ(g_u16(qa + 20), 0x0201);
    EXPECT_EQ(g_u16(qa + 80), 0x0807);
    const PolyGT3& t = g_ref<PolyGT3>(qa + 84);
    EXPECT_EQ(s[1].slot, 1000u >> 4);
    EXPECT_EQ(s[1].size, 9u);
    EXPECT_EQ(t.head.code, 0x34);
    EXPECT_EQ(g_u16(qa + 84 + 20), 0x0A09) << "a's texels from +8";
    EXPECT_EQ(g_u16(qa + 84 + 40), 0x0E0D) << "b's from +10";
    EXPECT_EQ(g_u16(qa + 84 + 60), 0x0C0B) << "c's from +6";
    EXPECT_EQ(t.xyz2.y, 220.0f);
}

TEST_F(SceneModels, SetTextureDrawsFromTheFixedArrays) {
    const i16 v[4][3] = {{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 0}};
    for (u32 k = 0; k < 4; ++k) {
        SetShort(kVerts + 8 * k, v[k][0], v[k][1], v[k][2]);
        SetShort(kNorms + 8 * k, 0, 0, -4096);
    }
    // Vertices are transformed in triples, so the quad's four need two triples; these two fill up
    // the second and belong to no polygon.
    SetShort(kVerts + 32, 0, 0, 0), SetShort(kVerts + 40, 0, 0, 0);
    Mesh().vertex_triples = 2;
    Polygons();
    Texture(0x10, 0x20, 0, kSceneTexVertexColours);
    // EnvMapDraw links nothing itself. It fills the fixed arrays that Model_SetTexture then reads,
    // so the two calls must stay in this order.
    EnvMapDraw(kModel);
    Model_SetTexture(kModel, kTexture);
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].slot, 1000u >> 4);
    EXPECT_EQ(g_u32(kPacketArea0 + 4), 0x3CC89664u) << "the lit colours";
    EXPECT_EQ(g_u16(kPacketArea0 + 20), 0x8080u) << "environment coordinates of a normal facing the viewer";
    EXPECT_EQ(g_ref<PolyGT4>(kPacketArea0).xyz3.x, 260.0f);
}

TEST_F(SceneModels, ARectangleIsOneGreySprite) {
    Scene_Rect(700, 12.5f, 30.0f, 64, 100, 40, 0x7F00);
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].slot, 700u);
    EXPECT_EQ(s[0].size, 4u);
    EXPECT_EQ(PacketBytes(), 28u);
    const SpritePacket& p = g_ref<SpritePacket>(s[0].at);
    // The top byte is the sprite code 0x64 and the rest is 128 in each channel, the neutral grey.
    EXPECT_EQ(g_u32(s[0].at + 4), 0x64808080u);
    EXPECT_EQ(p.pos.x, 12.5f);
    EXPECT_EQ(p.pos.y, 30.0f);
    EXPECT_EQ(p.pos.z, 0.01f);
    EXPECT_EQ(p.u, 0);
    EXPECT_EQ(p.v, 64);
    EXPECT_EQ(p.w, 100);
    EXPECT_EQ(p.h, 40);
    EXPECT_EQ(p.clut, 0x7F00);
}

}  // namespace
