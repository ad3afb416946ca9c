// Scene drawing: the object model drawer (work area, culling, packets, part
// mask, lighting through the part's frame), the view-matrix pass, the ground
// shadows, the letterbox bars and the frame sequence with its flags, its
// stage-effect draw routines and the splice into screen entry 6. Expected
// values are worked out here from the drawing rules and the test camera.
#include "gfx/draw/scene_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "draw_fixture.h"
#include "gfx/device/masks.h"
#include "gfx/draw/effect_draw.h"
#include "guest/routines.h"
#include "state/text_slot.h"

using namespace drawtest;
using ottest::Linked;

namespace {

// Every test starts from the same two-part box model, which a test then shows through ShowBox.
// With the back colour full, expected packet colours are the parts' own bytes; the light test sets
// it back to zero.
class SceneDraw : public DrawTest {
   protected:
    void SetUp() override {
        DrawTest::SetUp();
        BuildBox();
        SetBackColor(256, 256, 256);  // no lights: every lit colour is the part's colour
    }
};

// Front quad, side triangle and part 1's triangle of the box at depths 1500 / 1000.
TEST_F(SceneDraw, ModelPolygonsComeFromTheWorkArea) {
    ShowBox(0);
    // The drawer leaves its results in two places that these tests read: packets linked into the
    // scene table, and per-vertex arrays in the work area.
    Obj_DrawAll();
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 3u) << "the back quad faces away";
    EXPECT_EQ(PacketBytes(), 64u + 84u + 64u);
    // Packets are taken from the area in drawing order: part 0's triangle (64 bytes), part 0's
    // quad (84), then part 1's triangle, which puts the last at 64 + 84 = 148.
    const GuestAddr tri0 = kPacketArea0, quad = kPacketArea0 + 64, tri1 = kPacketArea0 + 148;
    // Scene() lists the farthest slot first, and within one slot the packet linked last. That
    // gives slot 125 (2000 >> 4), then part 1's triangle, then the quad, the last two sharing slot
    // 62.
    EXPECT_EQ(s[0].at, tri0);
    EXPECT_EQ(s[0].slot, 2000u >> 4) << "the largest vertex slot";
    EXPECT_EQ(s[0].size, 9u);
    EXPECT_EQ(s[1].at, tri1) << "slot 62, linked after the quad";
    EXPECT_EQ(s[2].at, quad);
    EXPECT_EQ(s[2].slot, 1000u >> 4);
    EXPECT_EQ(s[2].size, 12u);

    const PolyGT4& q = g_ref<PolyGT4>(quad);
    // The colour word holds the code in its top byte, then blue, green and red: 0xC8, 0x96, 0x64
    // is the part colour (100, 150, 200). The later colour words carry zero in place of the code.
    EXPECT_EQ(g_u32(quad + 4), 0x3CC89664u) << "colour of a with code 0x3C";
    EXPECT_EQ(g_u32(quad + 24), 0x00C89664u);
    EXPECT_EQ(g_u32(quad + 64), 0x00C89664u);
    EXPECT_EQ(q.tpage, 0x200C);
    EXPECT_EQ(q.clut, kBoxClut);
    const f32 xy[4][2] = {{60, 20}, {260, 20}, {60, 220}, {260, 220}};
    const PacketXyz v[4] = {q.xyz0, q.xyz1, q.xyz2, q.xyz3};
    const PacketUv uv[4] = {q.uv0, q.uv1, q.uv2, q.uv3};
    const u8 want_uv[4][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, xy[k][0]) << k;
        EXPECT_EQ(v[k].y, xy[k][1]) << k;
        // With the depth shift s = 4 the divisor is 1024 << 5 = 32768.
        EXPECT_EQ(v[k].z, 1000.0f / 32768.0f) << k << ": SZ / (1024 << (s + 1))";
        EXPECT_EQ(uv[k].u, want_uv[k][0]) << k;
        EXPECT_EQ(uv[k].v, want_uv[k][1]) << k;
    }
    const PolyGT3& t = g_ref<PolyGT3>(tri0);
    EXPECT_EQ(t.head.code, 0x34);
    EXPECT_EQ(t.xyz1.x, 110.0f);
    EXPECT_EQ(t.xyz1.z, 2000.0f / 32768.0f);
    EXPECT_EQ(t.uv0.u, 0x00) << "a's texels from +8";
    EXPECT_EQ(t.uv1.u, 0x0F) << "b's from +10";
    EXPECT_EQ(t.uv2.v, 0x3F) << "c's from +6";
    const PolyGT3& t1 = g_ref<PolyGT3>(tri1);
    EXPECT_EQ(g_u32(tri1 + 4), 0x34463C32u) << "part 1 lit with its own colour";
    EXPECT_EQ(t1.xyz2.y, 170.0f);
}

TEST_F(SceneDraw, PartBit28HidesThatPartsPolygonsOnly) {
    ShowBox(0);
    // Only the polygon pass may honour this flag. The vertex pass still has to fill the part's
    // entries, as the checks below show.
    PartAt(Part(1)).flags |= kPartHidePolygons;
    Obj_DrawAll();
    EXPECT_EQ(Scene().size(), 2u);
    EXPECT_EQ(PacketBytes(), 64u + 84u);
    // Work-area entries are numbered on through the parts. Part 0 fills 0 to 8, so part 1's three
    // vertices are 9 to 11, at 8 bytes each for the screen position, 4 for the depth and 2 for the
    // slot.
    EXPECT_EQ(g_f32(kWorkScreen + 8 * 9), 110.0f) << "its vertices are still transformed";
    EXPECT_EQ(g_u32(kWorkDepth + 4 * 11), 1000u);
    EXPECT_EQ(g_i16(kWorkSlot + 2 * 11), 62);
}

TEST_F(SceneDraw, AVertexAtOrBehindTheEyeDropsItsTriangle) {
    ShowBox(0);
    SetShort(kBoxVertices + 8 * 11, -50, 50, -1200);  // part 1's third vertex at view depth -200
    Obj_DrawAll();
    EXPECT_EQ(Scene().size(), 2u);
    // A depth of 0 is what remains of a vertex that can't be projected. The triangle that uses it
    // is dropped whole, not clipped, and part 0's two packets stay.
    EXPECT_EQ(g_u32(kWorkDepth + 4 * 11), 0u);
}

TEST_F(SceneDraw, AVertexPastTheLastSlotIsPutAtIt) {
    for (u8 s : {4, 0, 6}) {
        NextFrame();
        Gs().depth_shift = s;
        // The shifts run left to right, so part 1 is put at 70000, 4375 and 280000 for s = 4, 0
        // and 6. Each is beyond the limit of 1023 << s, which is 16368, 1023 and 65472.
        ShowBox(0, 1500, 70000 << s >> 4);  // part 1 beyond 1023 << s
        Obj_DrawAll();
        const std::vector<Linked> l = Scene();
        ASSERT_FALSE(l.empty());
        // At s = 0 part 0's vertex at depth 2000 is also past 1023 and shares the last slot. Part
        // 1's triangle is still first in the list because it is linked later.
        EXPECT_EQ(l[0].slot, 1023u) << +s;
        EXPECT_EQ(g_u32(kWorkDepth + 4 * 9), 1023u << s) << +s;
        const PolyGT3& t = g_ref<PolyGT3>(l[0].at);
        // The shift cancels out: (1023 << s) / (2048 << s) is 1023 / 2048 for each s, so a vertex
        // held at the last slot gets the same packet depth whatever the shift.
        EXPECT_EQ(t.xyz0.z, static_cast<f32>((1023u << s) / std::ldexp(1.0, 11 + s)));
    }
}

TEST_F(SceneDraw, LightsAreTurnedIntoThePartsFrame) {
    // Without a back colour a normal that gets no light must come out as exactly 0, which the
    // checks for the -z and +x normals need.
    SetBackColor(0, 0, 0);
    ShowBox(0);
    // Part 0 turned a quarter about y; one light along world +x; light
    // colours (4096, 2048, 1024) in column 0.
    PartRecord& p0 = PartAt(Part(0));
    p0.world = GeomMatrix{};
    p0.world.m[0][2] = 4096;
    p0.world.m[1][1] = 4096;
    p0.world.m[2][0] = -4096;
    // The light (4096, 0, 0) multiplied by the columns of the world matrix gives (0, 0, 4096) in
    // the part's frame. That is why the +z normal is the fully lit one, although the light runs
    // along world x.
    p0.light_dirs[0] = ShortVector{4096, 0, 0, {0, 0}};
    p0.light_colour.m[0][0] = 4096;
    p0.light_colour.m[1][0] = 2048;
    p0.light_colour.m[2][0] = 1024;
    // Normals in the part's frame: +z faces the light, -z away, +x across it, half +z.
    SetShort(kBoxNormals + 0, 0, 0, 4096);
    SetShort(kBoxNormals + 8, 0, 0, -4096);
    SetShort(kBoxNormals + 16, 4096, 0, 0);
    SetShort(kBoxNormals + 24, 0, 0, 2048);
    // Normals are indexed like vertices, so entry 9 is the first one of part 1.
    SetShort(kBoxNormals + 8 * 9, 0, 0, 4096);
    Obj_DrawAll();
    EXPECT_EQ(g_u32(kWorkColour + 0), 0x324B64u) << "(100, 150 / 2, 200 / 4)";
    EXPECT_EQ(g_u32(kWorkColour + 4), 0u);
    EXPECT_EQ(g_u32(kWorkColour + 8), 0u);
    // The half-length normal halves the lit colour (100, 75, 50) to (50, 37, 25). The 37.5 is cut
    // down, not rounded up.
    EXPECT_EQ(g_u32(kWorkColour + 12), 0x192532u);
    // Part 1's colour (50, 60, 70) is scaled by 1, 1/2 and 1/4 to (50, 30, 17), with 17.5 cut
    // down.
    EXPECT_EQ(g_u32(kWorkColour + 4 * 9), 0x111E32u) << "part 1 under part 0's lights";

    // +0xFE bit 0: every part under its own lights (part 1 has none).
    NextFrame();
    // Part 1 goes black with this bit set, so the shared lights of part 0 must not be left in
    // place from the part drawn before it.
    ObjAt(Obj(0)).draw_flags = 1;
    Obj_DrawAll();
    EXPECT_EQ(g_u32(kWorkColour + 0), 0x324B64u);
    EXPECT_EQ(g_u32(kWorkColour + 4 * 9), 0u);
}

TEST_F(SceneDraw, HiddenObjectsAndObjectsWithoutAModelAreNotDrawn) {
    ObjectRecord& o = ShowBox(0);
    // Each of the three draws lacks one condition: visible, then active, then a model address. The
    // scene is checked once at the end, since a packet from any of them would still be linked.
    o.flags = kObjActive;
    Obj_DrawAll();
    o.flags = kObjVisible;
    Obj_DrawAll();
    o.flags = kObjActive | kObjVisible;
    o.model = 0;
    Obj_DrawAll();
    EXPECT_TRUE(Scene().empty());
}

// ---- work-area and packet-area limits ----------------------------------------

TEST_F(SceneDraw, ALargeModelStopsAtTheWorkAreasEnd) {
    // 500 vertices in one part (166 triples + 2), every triangle over the last three.
    constexpr GuestAddr kBig = kModels + 0x10000;
    const GuestAddr verts = kBig + 0x100, norms = verts + 8 * 504, tris = norms + 8 * 504;
    for (u32 i = 0; i < 504; ++i) {
        // Vertices form rows of 20, spaced 10 apart. Vertex 419 is the last of row 20, at x = 19 *
        // 10 - 100 = 90, the value used for its screen position below.
        SetShort(verts + 8 * i, static_cast<i16>(i % 20 * 10 - 100), static_cast<i16>(i / 20 * 10 - 100), 0);
        SetShort(norms + 8 * i, 0, 0, -4096);
    }
    // The first three numbers are vertex indices and the last three texels. Vertex 419 is the last
    // one that fits the work area, so the first triangle just fits and the second reaches one too
    // far. Vertices 417 to 419 lie in one row, so the expected packet also needs a triangle
    // without area to pass the culling.
    const u16 t[2][6] = {{417, 418, 419, 0, 0, 0}, {418, 419, 420, 0, 0, 0}};
    for (u32 j = 0; j < 2; ++j)
        for (u32 k = 0; k < 6; ++k) g_set_u16(tris + 12 * j + 2 * k, t[j][k]);
    ModelHeader& h = ModelAt(kBig);
    h.vertices = verts;
    h.normals = norms;
    h.part_count = 1;
    ModelPartEntry& e = ModelPartAt(kBig, 0);
    e.vertex_triples = 168;
    e.tris = tris;
    e.tri_count = 2;
    ObjectRecord& o = ShowBox(0);
    o.model = kBig;
    // The part record carries its own triple count beside the model's, so both are set to 168.
    // Clearing next ends the part chain after part 0, because this model has just one part.
    PartAt(Part(0)).vertex_triples = 168;
    PartAt(Part(0)).next = 0;
    std::vector<u8> after(0x200);
    // Multiplying by the odd number 7 gives 256 different bytes before the pattern repeats, so a
    // stray write of zeros or of one repeated value shows up.
    for (u32 i = 0; i < after.size(); ++i) after[i] = static_cast<u8>(i * 7 + 1);
    g_write(kWorkEnd, after.data(), static_cast<u32>(after.size()));
    Obj_DrawAll();
    std::vector<u8> now(after.size());
    g_read(kWorkEnd, now.data(), static_cast<u32>(now.size()));
    EXPECT_EQ(now, after) << "memory after the work area is untouched";
    EXPECT_EQ(g_f32(kWorkScreen + 8 * 419), ScreenX(90, 1500)) << "vertex 419 transformed";
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 1u) << "the triangle naming vertex 420 is not drawn";
    EXPECT_EQ(s[0].at, kPacketArea0);
}

TEST_F(SceneDraw, AFullPacketAreaDropsTheRestWithOneLine) {
    // 6000 copies of the front quad as triangles: 384000 bytes, more than the area.
    constexpr GuestAddr kMany = kModels + 0x20000;
    for (u32 i = 0; i < 6000; ++i) {
        const u16 t[6] = {0, 1, 2, 0, 0, 0};
        for (u32 k = 0; k < 6; ++k) g_set_u16(kMany + 12 * i + 2 * k, t[k]);
    }
    ModelPartEntry& e = ModelPartAt(kBox, 0);
    e.tris = kMany;
    e.tri_count = 6000;
    e.quad_count = 0;
    ShowBox(0);
    // With part 1 hidden and no quads, only 64-byte triangle packets go into the area, so the
    // number that fits is simply its size divided by 64.
    PartAt(Part(1)).flags |= kPartHidePolygons;
    const u32 guard = 0x5A5A5A5A;
    g_set_u32(kPacketArea0 + kPacketAreaSize, guard);
    testing::internal::CaptureStderr();
    Obj_DrawAll();
    // The second pass starts with the area already full. It must add no packet and no second
    // message.
    Obj_DrawAll();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Scene().size(), kPacketAreaSize / 64);
    EXPECT_LE(g_u32(kPacketPointerWord), kPacketArea0 + kPacketAreaSize);
    EXPECT_EQ(g_u32(kPacketArea0 + kPacketAreaSize), guard) << "nothing past the area";
    // One line per run: printed here unless an earlier test of this program filled an area.
    EXPECT_TRUE(err == "gfx: packet area full\n" || err.empty()) << err;
}

TEST_F(SceneDraw, AFullAreaSaysSoWhenOnlyAnEarlierModelIsRefused) {
    // Object 0's polygons are refused; object 1's, behind the eye, never reach the area.
    ShowBox(0);
    ShowBox(1, -2000, -2000);
    // Only 8 bytes are left, too few for any polygon packet, so object 0 is refused at once.
    g_set_u32(kPacketPointerWord, kPacketArea0 + kPacketAreaSize - 8);
    // Here the message is required, not merely allowed as in the test above, so reporting is
    // switched on just before the drawing and off again before the checks.
    Packet_ReportFull(true);
    testing::internal::CaptureStderr();
    Obj_DrawAll();
    const std::string err = testing::internal::GetCapturedStderr();
    Packet_ReportFull(false);
    EXPECT_EQ(err, "gfx: packet area full\n");
    // A refused request must leave the packet pointer where it was.
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0 + kPacketAreaSize - 8);
}

// ---- view matrices ------------------------------------------------------------------

struct M3 {
    // Rotation entries are fixed-point numbers with 4096 as 1.0, held in 32 bits here. The
    // translation is left out and handled through Apply.
    i32 m[3][3];
};
M3 Rot(const GeomMatrix& g) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = g.m[i][j];
    return r;
}
// The three products are summed before the single shift, and the result is cut to 16 bits. The
// shift rounds down, so a sum of -1 gives -1 and not 0. Expected matrices must therefore be
// multiplied in the same grouping as the code under test, or the last digit can differ.
M3 Mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = static_cast<i16>((a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j]) >> 12);
    return r;
}
// Rounds like Mul but keeps 32 bits, because positions in view space can go beyond 16 bits.
std::array<i32, 3> Apply(const M3& a, i32 x, i32 y, i32 z) {
    return {(a.m[0][0] * x + a.m[0][1] * y + a.m[0][2] * z) >> 12,
            (a.m[1][0] * x + a.m[1][1] * y + a.m[1][2] * z) >> 12,
            (a.m[2][0] * x + a.m[2][1] * y + a.m[2][2] * z) >> 12};
}
void ExpectRot(const GeomMatrix& g, const M3& want, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(g.m[i][j], want.m[i][j]) << what << " [" << i << "][" << j << "]";
}

TEST_F(SceneDraw, WorldMatricesPlaceBodiesEffectsAndEffectObjects) {
    GameState& gs = Gs();
    // The camera: turned about y and x, looking at (100, 50, -20), the view
    // translation's z read unsigned.
    gs.camera_matrix = Matrix();
    RotMatrixX(300, VSN_GS_ADDR(camera_matrix));
    RotMatrixY(700, VSN_GS_ADDR(camera_matrix));
    // The camera rotation is read back after both turns, so the expected values build on the
    // matrix that World_Matrices will read and not on separate sine values.
    const M3 rc = Rot(gs.camera_matrix);
    gs.camera_target[0] = 100, gs.camera_target[1] = 50, gs.camera_target[2] = -20;
    gs.view_offset[0] = 7, gs.view_offset[1] = -3, gs.view_offset[2] = -2;  // z 65534
    const i32 view[3] = {7, -3, 65534};
    // World to view: subtract the camera target, rotate, then add the view offset. The target
    // itself lands on (7, -3, 65534). The + 20 is the subtraction of the target's z, -20.
    auto to_view = [&](i32 x, i32 y, i32 z) {
        std::array<i32, 3> t = Apply(rc, x - 100, y - 50, z + 20);
        for (int k = 0; k < 3; ++k) t[k] += view[k];
        return t;
    };

    // Object 0 shown, with its world matrix turned; object 1 active but hidden.
    ShowBox(0);
    ShowBox(1);
    ObjectRecord& o0 = ObjAt(Obj(0));
    o0.world = Matrix();
    // The world matrix lies at +0x20 of the object record, behind the 32-byte view matrix at its
    // start, which is the one World_Matrices writes.
    RotMatrixY(1024, Obj(0) + 0x20);
    o0.x = 300, o0.y = -40, o0.z = 2500;
    PartRecord& p1 = PartAt(Part(1));
    // Halving x in part 1's own matrix makes it differ from the object's, so using the object's
    // matrix for the part would fail the check.
    p1.world = Matrix(2048, 4096, 4096);
    p1.x = 310, p1.y = -200, p1.z = 2600;
    ObjAt(Obj(1)).flags = kObjActive;
    // A recognisable filling for view matrices that must stay as they are. All 32 bytes are
    // compared afterwards, translation included.
    const GeomMatrix stale = Matrix(1, 2, 3, 4, 5, 6);
    g_ref<GeomMatrix>(Obj(1)) = stale;
    // Each object has two parts here, so Part(2) is the first part of the hidden object 1.
    g_ref<GeomMatrix>(Part(2)) = stale;

    // Object effects: 0 free-standing, 1 on object 0, 2 on the hidden object 1.
    g_set_u32(kObjEffCount, 3);
    for (u32 i = 0; i < 3; ++i) {
        ObjEffRecord& e = ObjEffAt(ObjEff(i));
        e.flags = kObjEffInUse | kObjEffVisible;
        e.matrix = Matrix(4096, 2048, 4096);
        e.x = 40, e.y = -60, e.z = 80;
    }
    ObjEffAt(ObjEff(1)).owner = Obj(0);
    ObjEffAt(ObjEff(2)).owner = Obj(1);
    g_ref<GeomMatrix>(ObjEff(2)) = stale;

    // Effect objects: 0 a billboard, 1 world-oriented in a parent's frame, 2 a 2D sprite.
    g_set_u32(kEffectCount, 3);
    for (u32 i = 0; i < 3; ++i) {
        EffectObject& e = EffAt(Effect(i));
        e.flags = kEffInUse | kEffVisible;
        e.x = 500, e.y = 10, e.z = 900;
        e.pitch = 0, e.yaw = 512, e.roll = 100;
    }
    EffectObject& e1 = EffAt(Effect(1));
    e1.draw_flags = 0x01;
    e1.parent = Obj(0);
    e1.frame = Matrix();
    RotMatrixZ(1024, Effect(1) + 0x20);
    // The effect's x, y, z are relative to this frame. They are turned by it and moved by its
    // translation before the camera transform is applied.
    e1.frame.t[0] = 1000, e1.frame.t[1] = 20, e1.frame.t[2] = 3000;
    EffAt(Effect(2)).draw_flags = 0x80;
    g_ref<GeomMatrix>(Effect(2)) = stale;

    World_Matrices();

    const GeomMatrix& v0 = g_ref<GeomMatrix>(Obj(0));
    ExpectRot(v0, Mul(rc, Rot(o0.world)), "object 0");
    EXPECT_EQ((std::array<i32, 3>{v0.t[0], v0.t[1], v0.t[2]}), to_view(300, -40, 2500));
    const GeomMatrix& vp1 = g_ref<GeomMatrix>(Part(1));
    ExpectRot(vp1, Mul(rc, Rot(p1.world)), "part 1");
    EXPECT_EQ((std::array<i32, 3>{vp1.t[0], vp1.t[1], vp1.t[2]}), to_view(310, -200, 2600));
    EXPECT_EQ(std::memcmp(g_ptr(Obj(1)), &stale, 32), 0) << "a hidden object is not transformed";
    EXPECT_EQ(std::memcmp(g_ptr(Part(2)), &stale, 32), 0) << "nor its parts";
    EXPECT_EQ(std::memcmp(g_ptr(ObjEff(2)), &stale, 32), 0) << "nor re-placed are its object effects";
    EXPECT_EQ(std::memcmp(g_ptr(Effect(2)), &stale, 32), 0) << "2D sprites have no view matrix";

    const GeomMatrix& f0 = g_ref<GeomMatrix>(ObjEff(0));
    ExpectRot(f0, Mul(rc, Rot(Matrix(4096, 2048, 4096))), "free effect");
    EXPECT_EQ((std::array<i32, 3>{f0.t[0], f0.t[1], f0.t[2]}), to_view(40, -60, 80));
    // The expected values start from the owner's finished view matrix, so the owner has to be
    // placed before its effects. The effect's position (40, -60, 80) is an offset in the owner's
    // frame, not a world position.
    const GeomMatrix& f1 = g_ref<GeomMatrix>(ObjEff(1));
    ExpectRot(f1, Mul(Rot(v0), Rot(Matrix(4096, 2048, 4096))), "effect on a visible owner");
    const std::array<i32, 3> r = Apply(Rot(v0), 40, -60, 80);
    EXPECT_EQ((std::array<i32, 3>{f1.t[0], f1.t[1], f1.t[2]}),
              (std::array<i32, 3>{r[0] + v0.t[0], r[1] + v0.t[1], r[2] + v0.t[2]}));

    // Effect objects: rotation from the angles (x, y, z) = (0, 512, 100).
    GeomMatrix angles_rot{};
    // The mesh area, otherwise unused in this test, serves as scratch memory: three 16-bit angles
    // at +0 and the resulting matrix at +8.
    const GuestAddr scratch = kMeshes;
    g_set_i16(scratch, 0), g_set_i16(scratch + 2, 512), g_set_i16(scratch + 4, 100);
    RotMatrix(scratch, scratch + 8);
    angles_rot = g_ref<GeomMatrix>(scratch + 8);
    const GeomMatrix& b0 = g_ref<GeomMatrix>(Effect(0));
    // A billboard keeps the rotation of its angles alone, so the camera's turn must not enter it.
    // Its position still goes through the full view transform.
    ExpectRot(b0, Rot(angles_rot), "billboard");
    EXPECT_EQ((std::array<i32, 3>{b0.t[0], b0.t[1], b0.t[2]}), to_view(500, 10, 900));
    const GeomMatrix& b1 = g_ref<GeomMatrix>(Effect(1));
    const M3 frame = Rot(e1.frame);
    ExpectRot(b1, Mul(rc, Mul(frame, Rot(angles_rot))), "world-oriented in the parent's frame");
    const std::array<i32, 3> wp = Apply(frame, 500, 10, 900);
    EXPECT_EQ((std::array<i32, 3>{b1.t[0], b1.t[1], b1.t[2]}), to_view(wp[0] + 1000, wp[1] + 20, wp[2] + 3000));
}

// ---- shadows ------------------------------------------------------------------------------

class Shadows : public SceneDraw {
   protected:
    // Object i with the box, its shadow under part 1 at (300, -50, 2000).
    ObjectRecord& ShadowObject(u32 i, u8 shadow) {
        ObjectRecord& o = ShowBox(i);
        // Bit 0x80 asks for a shadow, bits 0x30 choose where its height comes from, and the low
        // bits give the number of the part it lies under.
        o.shadow = shadow;
        o.yaw = 1000;
        PartAt(Part(2 * i)).yaw = 24;  // with the object's: a quarter turn
        o.shadow_size_x = 4096;
        o.shadow_size_z = 2048;
        PartRecord& p = PartAt(Part(2 * i + 1));
        p.x = 300, p.y = -50, p.z = 2000;
        return o;
    }
};

TEST_F(Shadows, AShadowQuadLiesFlatUnderItsPart) {
    ObjectRecord& o = ShadowObject(0, 0x80 | 0x20 | 1);
    g_floor_height = -40;
    // A value that no source yields, so the later check proves that the floor height was written
    // back to the object.
    o.shadow_height = 999;
    Obj_DrawShadows();
    ASSERT_EQ(g_floor_queries.size(), 1u);
    EXPECT_EQ(g_floor_queries[0].p1, Part(1) + 0x40) << "a point query at P";
    EXPECT_EQ(g_floor_queries[0].p2, Part(1) + 0x40);
    EXPECT_EQ(g_floor_queries[0].mask, 128u) << "the player's mask";
    EXPECT_EQ(g_floor_queries[0].out, 0u);
    EXPECT_EQ(o.shadow_height, -40);

    // M = RotY(1024) with columns scaled by (1, 0, 1/2): rows (0, 0, 2048), 0, (-4096, 0, 0).
    const GeomMatrix& v = g_ref<GeomMatrix>(Obj(0));
    // This is the same place where World_Matrices puts the object's view matrix, so drawing the
    // shadow overwrites that matrix.
    EXPECT_EQ(v.m[0][2], 2048);
    EXPECT_EQ(v.m[2][0], -4096);
    EXPECT_EQ(v.m[1][1], 0);
    EXPECT_EQ(v.t[0], 300);
    EXPECT_EQ(v.t[1], -40);
    EXPECT_EQ(v.t[2], 2000);

    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].slot, 2400u >> 4) << "the deepest corner";
    EXPECT_EQ(s[0].size, 9u);
    EXPECT_EQ(PacketBytes(), 72u);
    const PolyFT4& q = g_ref<PolyFT4>(s[0].at);
    // The top byte is the code 0x2E, over 0x20 for each of the three colours.
    EXPECT_EQ(g_u32(s[0].at + 4), 0x2E202020u);
    EXPECT_EQ(q.clut, 0x7DC1);
    EXPECT_EQ(q.tpage, 0x44B);
    // Corners (-400, 0, 400), (400, 0, 400), (-400, 0, -400), (400, 0, -400) through M.
    const i32 c[4][2] = {{500, 2400}, {500, 1600}, {100, 2400}, {100, 1600}};
    // For the first corner, x is 400 * 2048 / 4096 + 300 = 500 and z is 400 + 2000 = 2400. The
    // middle row of M is zero, so each corner keeps the height -40.
    const PacketXyz xyz[4] = {q.xyz0, q.xyz1, q.xyz2, q.xyz3};
    const PacketUv uv[4] = {q.uv0, q.uv1, q.uv2, q.uv3};
    const u8 want_uv[4][2] = {{0, 72}, {47, 72}, {0, 119}, {47, 119}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(xyz[k].x, ScreenX(c[k][0], c[k][1])) << k;
        EXPECT_FLOAT_EQ(xyz[k].y, ScreenY(-40, c[k][1])) << k;
        EXPECT_EQ(xyz[k].z, static_cast<f32>(c[k][1] / 32768.0)) << k;
        EXPECT_EQ(uv[k].u, want_uv[k][0]) << k;
        EXPECT_EQ(uv[k].v, want_uv[k][1]) << k;
    }
}

TEST_F(Shadows, HeightSourcesAndFloorMasks) {
    struct Case {
        u8 source;
        u32 index;
        u32 flags;
        i32 height;
        u32 mask;  // 0: no floor query
    };
    // The floor level, the object's y and the query result give three different heights, so the
    // height found tells which source was used. The last three cases differ only in the mask: 128
    // for object 0, 32 for an object with the wall class flag, 64 for another.
    const Case cases[] = {
        {0x00, 0, 0, -2000, 0},  // floor level 2 x -1000
        {0x30, 0, 0, -2000, 0},  // taken as 0x00
        {0x10, 0, 0, -77, 0},    // the object's own y
        {0x20, 0, 0, 123, 128},  // the player
        {0x20, 1, kObjWallClass20, 123, 32},
        {0x20, 2, 0, 123, 64},
    };
    for (const Case& c : cases) {
        SetUp();
        g_set_u32(kObjectCount, 0);
        ObjectRecord& o = ShadowObject(c.index, static_cast<u8>(0x80 | c.source | 1));
        o.flags |= c.flags;
        o.floor_layer = 2;
        o.y = -77;
        g_floor_height = 123;
        // Objects below the tested one are switched off, so the single query and the single packet
        // can only come from the tested object.
        for (u32 i = 0; i < c.index; ++i) ObjAt(Obj(i)).flags = 0;
        Obj_DrawShadows();
        EXPECT_EQ(g_ref<GeomMatrix>(Obj(c.index)).t[1], c.height) << "source " << +c.source;
        EXPECT_EQ(g_floor_queries.size(), c.mask ? 1u : 0u) << "source " << +c.source;
        if (c.mask) {
            EXPECT_EQ(g_floor_queries[0].mask, c.mask) << "object " << c.index;
        }
        EXPECT_EQ(Scene().size(), 1u);
        TearDown();
    }
    // The loop ends with a TearDown, and the test framework runs another after the test. This
    // SetUp gives that one a live fixture to take down.
    SetUp();
}

TEST_F(Shadows, OnlyObjectsAskingForOneGetAShadow) {
    ShadowObject(0, 0x7F);
    Obj_DrawShadows();
    EXPECT_TRUE(Scene().empty());
    ShadowObject(0, 0x80 | 9);  // no part 9
    Obj_DrawShadows();
    EXPECT_TRUE(Scene().empty());
}

// ---- letterbox ----------------------------------------------------------------------------

TEST_F(SceneDraw, LetterboxBarsGoIntoEntryTwoBehindTheirModePacket) {
    // With the level at 0 not even the mode packet is made.
    Gs().letterbox = 0;
    Dim_Bars();
    EXPECT_EQ(PacketBytes(), 0u);
    Gs().letterbox = 96;
    Dim_Bars();
    // The walk starts at entry 7 and passes down through the entries, reaching whatever hangs in
    // entry 2 on the way.
    const std::vector<GuestAddr> w = ottest::Walk(ScreenList_Entry(0, 7));
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(g_u32(w[0] + 4), 0xE8010055u) << "draw-to-display, no dither, Tpage_Make(0, 2, 320, 256)";
    for (u32 k = 1; k < 3; ++k) {
        const TilePacket& t = g_ref<TilePacket>(w[k]);
        EXPECT_EQ(t.head.code, 0x62) << "a tile, semi-transparent";
        // The letterbox level is used directly as the grey of both tiles.
        EXPECT_EQ(t.head.r, 96);
        EXPECT_EQ(t.head.g, 96);
        EXPECT_EQ(t.head.b, 96);
        EXPECT_EQ(t.pos.x, 0.0f);
        EXPECT_EQ(t.pos.z, 0.01f);
        EXPECT_EQ(t.w, 320);
        EXPECT_EQ(t.h, 28);
    }
    EXPECT_EQ(g_ref<TilePacket>(w[1]).pos.y, 212.0f);
    EXPECT_EQ(g_ref<TilePacket>(w[2]).pos.y, 0.0f);
    EXPECT_EQ(g_u32(ScreenList_Entry(0, 2)), w[0]);
}

// ---- the frame ---------------------------------------------------------------------------

constexpr u32 kStageDraw = 0x4DD900;  // a stage effect's draw routine of its own id
// Tells StageDraw which call is the first, so it has to be reset before each frame that a test
// draws.
int g_stage_calls = 0;

// Links a one-point packet at slot 5; the first call adds a second stage effect.
u32 StageDraw(u32 record) {
    const GuestAddr p = Packet_Alloc<Tile1Packet>();
    if (p != 0) {
        g_set_u32(p + 4, (u32{kCodeTile1} << 24) | (record & 0xFF));
        OtAdd(Draw_SceneSlot(5), p);
    }
    if (g_stage_calls++ == 0) {
        // The count is raised while the stage effects are being drawn. The second effect is
        // reached in the same frame only if the drawing loop reads the count again on each turn.
        g_set_u32(kStageEffCount, 2);
        StageEffRecord& r = StageEffAt(kStageEffs + kStageEffSize);
        r.flags = kStageEffInUse;
        r.draw = kStageDraw;
    }
    return 0;
}
// Stage effect records hold a routine id and not a function pointer, so the test routine must be
// in the table to be found through r.draw.
VSN_ROUTINE_TABLE(zz_test_scene_draw, RoutineEntry{kStageDraw, StageDraw, "Test_StageDraw"});

class Frame : public SceneDraw {
   protected:
    void SetUp() override {
        SceneDraw::SetUp();
        for (u32 b : {1, 2, 3, 4, 5, 8}) Flag_Set(3, b, 1);
        g_stage_calls = 0;
        // A body with a shadow.
        ObjectRecord& o = ShowBox(0);
        // Height source 0x10 takes the object's own y, so the shadow needs no floor query.
        o.shadow = 0x80 | 0x10 | 1;
        o.shadow_size_x = o.shadow_size_z = 4096;
        o.world = Matrix();
        o.z = 1500;
        for (u32 k = 0; k < 2; ++k) {
            PartRecord& p = PartAt(Part(k));
            p.world = Matrix();
            p.z = k == 0 ? 1500 : 1000;
        }
        // Object effect 0: a trail with one segment and a mesh.
        g_set_u32(kObjEffCount, 1);
        ObjEffRecord& e = ObjEffAt(ObjEff(0));
        e.flags = kObjEffInUse | kObjEffVisible | kObjEffTrail;
        e.trail_count = 1;
        e.mesh = kMeshes;
        e.matrix = Matrix();
        e.z = 1200;
        // One trail segment lies between two matrices, hence two entries for a trail_count of 1.
        for (u32 i = 0; i < 2; ++i) g_ref<GeomMatrix>(kTrailMatrices + 32 * i) = Matrix(4096, 4096, 4096, 0, 0, 1000);
        const u16 quad_count = 1;
        g_set_u32(kMeshes + 4, kMeshes + 0x40);
        g_set_u16(kMeshes + 10, quad_count);
        const i16 corners[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
        for (u32 k = 0; k < 4; ++k) SetShort(kMeshes + 0x40 + 8 * k, corners[k][0], corners[k][1], 0);
        // This must differ from the box's CLUT, since Kinds tells effect polygons from model
        // polygons by that value alone.
        g_set_u16(kMeshes + 0x40 + 34, 0x1234);  // the effect's CLUT
        // Effect object 0: a 2D sprite at slot 300.
        g_set_u32(kEffectCount, 1);
        EffectObject& s = EffAt(Effect(0));
        s.flags = kEffInUse | kEffVisible;
        s.draw_flags = 0x80;
        s.z = 300;
        s.tpage = 0x1F;
        s.anim_frame = kMeshes + 0x100;
        g_set_u8(kMeshes + 0x104, 1);
        g_set_u8(kMeshes + 0x102, 8);
        // Stage effect 0 with the test draw routine, one more not in use.
        g_set_u32(kStageEffCount, 1);
        StageEffRecord& r = StageEffAt(kStageEffs);
        r.flags = kStageEffInUse;
        r.draw = kStageDraw;
        // One mask tile at slot 10 (a vertex array in guest memory).
        Gs().camera_matrix = Matrix();
        g_set_i16(VSN_GS_ADDR(camera_matrix) + 0x50, 1);
        g_set_u32(kMaskVertexArrayWord, kMeshes + 0x1000);
        g_set_u32(kMaskVertexCountWord, 6);
        g_set_u32(kMeshes + 0x1000 + 2 * 32 + 20, 0);
        // Vertices are 32 bytes apart, and vertices 2, 3 and 4 hold 0, 10 and 6 at +20. The 10 is
        // the slot at which the tile is expected.
        g_set_u32(kMeshes + 0x1000 + 3 * 32 + 20, 10);
        g_set_u32(kMeshes + 0x1000 + 4 * 32 + 20, 6);
        // Letterbox bars and a text.
        Gs().letterbox = 40;
        g_set_u16(kMeshes + 0x2000, 0x41);
        g_set_u16(kMeshes + 0x2002, 0xF000);
        g_ref<TextSlot>(TextSlot_Addr(0)) = TextSlot{kTextSlotInUse, 0, 0, 0, kMeshes + 0x2000, 0x808080, 10, 10};
    }

    // What the scene table holds, by step.
    static std::map<std::string, u32> Kinds() {
        std::map<std::string, u32> n;
        for (const Linked& l : Scene()) {
            const u8 code = Prim_Code(l.at);
            // Read for every packet, but it only means something for the textured polygons, where
            // the CLUT follows the first pair of texel bytes at +20.
            const u16 clut = g_u16(l.at + 22);
            std::string k = "other";
            if (code == kCodeMaskRun) k = "masks";
            else if ((code & 0xFC) == kCodePolyFT4 && clut == 0x7DC1) k = "shadows";
            else if ((code & 0xFC) == kCodePolyGT3 || (code & 0xFC) == kCodePolyGT4)
                k = clut == kBoxClut ? "models" : "effects";
            else if ((code & 0xFC) == kCodeSprite) k = "sprites";
            else if (code == kCodeDrawMode) k = g_u16(l.at + 4) == 0xA5 ? "rope" : "sprites";
            else if ((code & 0xFC) == kCodePolyG4) k = "rope";
            else if (code == kCodeTile1) k = "stage";
            // An unknown packet fails the test at once and prints its code, so a new kind of
            // packet has to be sorted in here.
            if (k == "other") ADD_FAILURE() << "code " << std::hex << +code << " clut " << clut;
            ++n[k];
        }
        return n;
    }
};

TEST_F(Frame, EveryStepRunsAndTheTableGoesIntoEntrySixFarthestFirst) {
    Frame_Draw();
    // Sprites and rope count 2 each because a mode packet goes with the primitive. The models are
    // the box's three polygons.
    const std::map<std::string, u32> want = {{"masks", 1},   {"models", 3}, {"shadows", 1}, {"effects", 1},
                                             {"sprites", 2}, {"stage", 2},  {"rope", 2}};
    EXPECT_EQ(Kinds(), want);
    EXPECT_EQ(g_stage_calls, 2) << "the stage effect added by a draw routine is drawn too";
    const GuestAddr ot = SceneOt_Addr(0);
    EXPECT_EQ(g_u32(ScreenList_Entry(0, 6)), ot + 4 * 1023) << "entry 6 enters at slot 1023";
    EXPECT_EQ(g_u32(ot) & kLinkAddrMask, ScreenList_Entry(0, 5)) << "slot 0 goes on to entry 5";
    EXPECT_EQ(g_u32(ScreenList_Entry(0, 1)), TextOt_Addr(0) + 12) << "the texts";
    // The walk does not stop after the bars but runs on into the entries below, so their three
    // packets are only a lower limit.
    EXPECT_EQ(ottest::Walk(ScreenList_Entry(0, 2)).size() >= 3, true) << "the bars";
    // The walk of the screen list meets the scene's packets farthest first.
    std::vector<GuestAddr> scene;
    for (const Linked& l : Scene()) scene.push_back(l.at);
    std::vector<GuestAddr> walked;
    // The screen list also holds table entries, bars and texts. Keeping just the addresses known
    // from the scene leaves the order in which its packets are met.
    for (GuestAddr a : ottest::Walk(ScreenList_Entry(0, 7)))
        if (a >= kPacketArea0 && std::find(scene.begin(), scene.end(), a) != scene.end()) walked.push_back(a);
    EXPECT_EQ(walked, scene);
}

TEST_F(Frame, EachFlagRemovesExactlyItsStep) {
    const struct {
        u32 bit;
        std::vector<std::string> gone;
    } cases[] = {{1, {"models"}},  {2, {"effects", "rope"}}, {3, {"shadows"}},
                 {4, {"sprites"}}, {5, {"masks"}},           {8, {"stage"}}};
    // The frame with all flags set is the reference. Each case removes the named kinds from it and
    // compares the whole map, so a flag that also changed another step's count would fail.
    Frame_Draw();
    const std::map<std::string, u32> all = Kinds();
    for (const auto& c : cases) {
        SetUp();
        Flag_Set(3, c.bit, 0);
        Frame_Draw();
        std::map<std::string, u32> want = all;
        for (const std::string& k : c.gone) want.erase(k);
        EXPECT_EQ(Kinds(), want) << "flag (3, " << c.bit << ")";
        EXPECT_EQ(g_u32(ScreenList_Entry(0, 1)), TextOt_Addr(0) + 12) << "text always runs";
        TearDown();
    }
    // Replaces the fixture that the last case took down, for the TearDown the framework still
    // runs.
    SetUp();
}

TEST_F(Frame, NothingIsARoutineThatDoesNothing) {
    EXPECT_EQ(Routine_Find(rid::Nothing), &Nothing);
    // The argument is arbitrary. The routine must return 0 whatever it is given and take no
    // packet.
    EXPECT_EQ(RoutineCall(rid::Nothing, 0x1234), 0u);
    EXPECT_EQ(PacketBytes(), 0u);
}

}  // namespace
