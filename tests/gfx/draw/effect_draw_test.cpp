// Effect drawing: the depth modes, the screen-rejection test, the object
// effects' meshes by depth mode, the effect objects' 2D sprites and 3D sprite
// quads, free matrices into the view and the trail ribbon. Expected packets
// are worked out here from the drawing rules and the test camera.
#include "gfx/draw/effect_draw.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"

using namespace drawtest;
using ottest::Linked;

namespace {

// The tests share one pattern. A helper writes a record into guest memory (a mesh, an object
// effect, a sprite frame or an effect object), one of the drawers runs, and the test reads the
// packets back through Scene(), or straight from kPacketArea0 when the drawing order fixes the
// address. Drawing twice without NextFrame() in between adds to the same lists, so tests that draw
// repeatedly clear them first wherever earlier packets would spoil the count. The depth and
// rejection tests skip the drawers and call the primitive helpers on bare memory.
class EffectDraw : public DrawTest {};

// Fills the four consecutive words from which the depth modes read their corner depths. The words
// are unsigned, so a negative depth such as -7 goes in as its bit pattern and has to be read back
// as signed to end in slot 0.
void SetDepths(u32 d0, u32 d1, u32 d2, u32 d3) {
    const u32 d[4] = {d0, d1, d2, d3};
    for (u32 i = 0; i < 4; ++i) g_set_u32(kDepthCopies + 4 * i, d[i]);
}

TEST_F(EffectDraw, DepthModesPickTheirSlot) {
    struct Case {
        u32 mode;
        i32 d0, d1, d2, d3;
        u32 s;
        u32 fixed;
        u32 want;
    };
    // Each wanted slot is the chosen depth shifted right by s, then capped at 1023: the minimum
    // 300 with s = 2 gives 75, and the maximum 5000 gives 312 with s = 4 but 1250, hence 1023,
    // with s = 2.
    const Case cases[] = {
        {rid::Z_Min3, 900, 300, 600, 10, 0, 0, 300},  // d3 is not one of the three
        {rid::Z_Min3, 900, 300, 600, 10, 2, 0, 75},      {rid::Z_Min4, 900, 300, 600, 10, 0, 0, 10},
        {rid::Z_Max3, 900, 300, 600, 5000, 0, 0, 900},   {rid::Z_Max3, 2000, 300, 600, 0, 0, 0, 1023},  // capped
        {rid::Z_Max4, 900, 300, 600, 5000, 2, 0, 1023},  {rid::Z_Max4, 900, 300, 600, 5000, 4, 0, 312},
        {rid::Z_Fixed, 1, 2, 3, 4, 4, 700, 700},  // no shift
        {rid::Z_Fixed, 1, 2, 3, 4, 0, 1500, 1023},       {rid::Z_Fixed, 1, 2, 3, 4, 0, 1023, 1023},
        {rid::kDuelDrawNone, 5000, 0, 0, 0, 0, 0, 1023},  // not one of the five: d0 kept in the table
        {rid::kDuelDrawNone, -7, 0, 0, 0, 0, 0, 0},      {rid::kDuelDrawNone, 640, 0, 0, 0, 0, 0, 640},
    };
    for (const Case& c : cases) {
        // Has to be written again for each case, because the call overwrites d0 with its answer.
        SetDepths(static_cast<u32>(c.d0), static_cast<u32>(c.d1), static_cast<u32>(c.d2), static_cast<u32>(c.d3));
        Gs().depth_shift = static_cast<u8>(c.s);
        g_set_u32(kWorkFixedSlot, c.fixed);
        EXPECT_EQ(Prim_DepthSlot(c.mode), c.want) << std::hex << c.mode << std::dec << " d0 " << c.d0 << " s " << c.s;
        EXPECT_EQ(g_u32(kDepthCopies), c.want) << "d0 receives the slot";
        // The cap is also written back to the fixed-slot word itself, so a value of 1500 does not
        // survive the call. That is why the loop stores the word afresh for each case.
        if (c.mode == rid::Z_Fixed && c.fixed >= 1024) {
            EXPECT_EQ(g_u32(kWorkFixedSlot), 1023u);
        }
    }
    // The five as routines by id.
    SetDepths(800, 400, 200, 100);
    // With no shift the answer is the bare minimum of the four, 100. It must come back both as the
    // routine's result and in d0, as in the direct calls.
    Gs().depth_shift = 0;
    EXPECT_EQ(RoutineCall(rid::Z_Min4, 0), 100u);
    EXPECT_EQ(g_u32(kDepthCopies), 100u);
}

// Rejection asks for all vertices to lie strictly outside the same edge: x < 0, x > 320, y < 0 or
// y > 240. A vertex exactly on an edge still counts as on screen, and vertices outside different
// edges do not add up to a rejection.
TEST_F(EffectDraw, RejectionNeedsEveryVertexBeyondOneEdge) {
    struct Case {
        f32 xy[3][2];
        u32 want;
    };
    const Case cases[] = {
        {{{-1, 10}, {-0.5f, 100}, {-100, 300}}, 1},                                                  // all left
        {{{0, 10}, {-0.5f, 100}, {-100, 300}}, 0},                                                   // one on x = 0
        {{{321, 10}, {400, 100}, {320.5f, 300}}, 1},                                                 // all right
        {{{320, 10}, {400, 100}, {320.5f, 300}}, 0},                                                 // one on x = 320
        {{{10, -1}, {100, -50}, {500, -0.1f}}, 1},                                                   // all above
        {{{10, 0}, {100, -50}, {500, -0.1f}}, 0},     {{{10, 241}, {-100, 300}, {500, 240.5f}}, 1},  // all below
        {{{10, 240}, {-100, 300}, {500, 240.5f}}, 0}, {{{-10, -10}, {330, 250}, {-10, 250}}, 0},     // spans the screen
        {{{0, 0}, {320, 240}, {0, 240}}, 0},
    };
    // No real packet is needed: the clip test gets an address and a table of byte offsets to each
    // vertex's x, with y four bytes later. The 84 bytes cleared for each case cover the largest
    // layout used here.
    const GuestAddr p = kMeshes;
    for (const Case& c : cases) {
        g_fill(p, 0, 84);
        for (u32 k = 0; k < 3; ++k) {
            g_set_f32(p + kClipGT3[k], c.xy[k][0]);
            g_set_f32(p + kClipGT3[k] + 4, c.xy[k][1]);
        }
        EXPECT_EQ(Prim_ClipTri(p, kClipGT3), c.want) << c.xy[0][0] << "," << c.xy[0][1];
        // The same three with a fourth vertex of the quad layouts inside the screen.
        for (const u32(*offsets)[4] : {&kClipGT4, &kClipFT4}) {
            // Cleared again because the two quad layouts keep their vertices at different offsets,
            // and coordinates left by the previous layout could otherwise be mistaken for this
            // one's.
            g_fill(p, 0, 84);
            for (u32 k = 0; k < 3; ++k) {
                g_set_f32(p + (*offsets)[k], c.xy[k][0]);
                g_set_f32(p + (*offsets)[k] + 4, c.xy[k][1]);
            }
            // The centre of the screen is inside all four edges, so this one vertex must keep the
            // quad whatever the other three do.
            g_set_f32(p + (*offsets)[3], 160);
            g_set_f32(p + (*offsets)[3] + 4, 120);
            EXPECT_EQ(Prim_ClipQuad(p, *offsets), 0u);
            // Repeating the third vertex as the fourth adds no new position, so the quad must now
            // get the same answer as the triangle.
            g_set_f32(p + (*offsets)[3], c.xy[2][0]);
            g_set_f32(p + (*offsets)[3] + 4, c.xy[2][1]);
            EXPECT_EQ(Prim_ClipQuad(p, *offsets), c.want);
        }
    }
}

// ---- object effects ----------------------------------------------------------

constexpr GuestAddr kMeshHeader = kMeshes;
// A triangle record is 40 bytes: three 8-byte vertices, the texture page and CLUT at 24 and 26,
// then three colour words from 28.
constexpr GuestAddr kMeshTris = kMeshes + 0x100;
// A quad record is 52 bytes: four 8-byte vertices, the texture page and CLUT at 32 and 34, then
// four colour words from 36.
constexpr GuestAddr kMeshQuads = kMeshes + 0x200;

// Writes one 8-byte mesh vertex. The texel pair fills the two bytes after z, so vertices can be
// packed back to back.
void PutVertex(GuestAddr a, i16 x, i16 y, i16 z, u8 u, u8 v) {
    g_set_i16(a, x);
    g_set_i16(a + 2, y);
    g_set_i16(a + 4, z);
    g_set_u8(a + 6, u);
    g_set_u8(a + 7, v);
}

// One quad facing the camera (z offsets give the corners depths 1000, 1000,
// 1000 + bl, 1000 + br at the effect's view translation (0, 0, 1000)) and
// one triangle over its first three corners.
void BuildMesh(i16 bl = 200, i16 br = 400, i16 tri_c = 200) {
    // The corners go in strip order: upper left, upper right, lower left, lower right. The fourth
    // is therefore diagonal to the first, and the winding decides whether the quad faces the
    // camera.
    PutVertex(kMeshQuads, -100, -100, 0, 0, 0);
    PutVertex(kMeshQuads + 8, 100, -100, 0, 63, 0);
    PutVertex(kMeshQuads + 16, -100, 100, bl, 0, 63);
    PutVertex(kMeshQuads + 24, 100, 100, br, 63, 63);
    g_set_u16(kMeshQuads + 32, 0x000A);
    g_set_u16(kMeshQuads + 34, 0x7800);
    // The top byte of the first colour word is not colour but code bits. The 0x02 here is what
    // turns the drawn quad's code from 0x3C into 0x3E; the triangle's first word has zero there
    // and comes out as plain 0x34.
    g_set_u32(kMeshQuads + 36, 0x02112233);
    g_set_u32(kMeshQuads + 40, 0x00445566);
    g_set_u32(kMeshQuads + 44, 0x00778899);
    g_set_u32(kMeshQuads + 48, 0x00AABBCC);
    PutVertex(kMeshTris, -100, -100, 0, 1, 2);
    PutVertex(kMeshTris + 8, 100, -100, 0, 3, 4);
    PutVertex(kMeshTris + 16, -100, 100, tri_c, 5, 6);
    g_set_u16(kMeshTris + 24, 0x0005);
    g_set_u16(kMeshTris + 26, 0x7840);
    g_set_u32(kMeshTris + 28, 0x00102030);
    g_set_u32(kMeshTris + 32, 0x00405060);
    g_set_u32(kMeshTris + 36, 0x00708090);
    // The header holds the triangle list's address, then the quad list's, then two 16-bit counts,
    // both 1 here.
    g_set_u32(kMeshHeader, kMeshTris);
    g_set_u32(kMeshHeader + 4, kMeshQuads);
    g_set_u16(kMeshHeader + 8, 1);
    g_set_u16(kMeshHeader + 10, 1);
}

// Object effect i, shown, free-standing, at view (0, 0, 1000).
ObjEffRecord& ShowEffect(u32 i, u16 mode, u16 fixed = 0) {
    // The count is raised but never lowered, so showing effect 0 again keeps any later effects in
    // range.
    g_set_u32(kObjEffCount, std::max(ObjEffCount(), i + 1));
    ObjEffRecord& e = ObjEffAt(ObjEff(i));
    e.flags = kObjEffInUse | kObjEffVisible;
    e.mesh = kMeshHeader;
    // The field is signed, so the mode 0xFFFF is stored as -1.
    e.depth_mode = static_cast<i16>(mode);
    e.fixed_slot = static_cast<i16>(fixed);
    g_ref<GeomMatrix>(ObjEff(i)) = Matrix(4096, 4096, 4096, 0, 0, 1000);
    return e;
}

// With all corner offsets zero, both polygons lie flat at depth 1000, where one unit is one pixel:
// x = -100 lands on 160 - 100 = 60 and y = 100 on 120 + 100 = 220.
TEST_F(EffectDraw, MeshPacketsFollowTheirRecords) {
    BuildMesh(0, 0, 0);
    ShowEffect(0, 0);
    Eff_DrawAll();
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u);
    // These are bytes in the packet area, 84 for the textured Gouraud quad and 64 for the
    // triangle. The sizes checked below, 12 and 9, are the lengths the packets carry in the list
    // and not byte counts divided by four.
    EXPECT_EQ(PacketBytes(), 84u + 64u);
    // Both at slot 1000 >> 4; the quad was drawn first, so it lies lower in the area.
    const GuestAddr quad = kPacketArea0, tri = kPacketArea0 + 84;
    EXPECT_EQ(s[0].slot, 62u);
    EXPECT_EQ(s[0].at, tri) << "the triangle, linked later into the same slot, is walked first";
    EXPECT_EQ(s[0].size, 9u);
    EXPECT_EQ(s[1].at, quad);
    EXPECT_EQ(s[1].size, 12u);

    const PolyGT4& q = g_ref<PolyGT4>(quad);
    EXPECT_EQ(q.head.code, 0x3E) << "the record's code byte OR 0x3C";
    EXPECT_EQ(g_u32(quad + 4) & 0xFFFFFF, 0x112233u);
    // Colour words sit 20 bytes apart, at 4, 24, 44 and 64. Only the first carries the packet code
    // in its top byte, so the others must equal the record's words exactly.
    EXPECT_EQ(g_u32(quad + 24), 0x00445566u);
    EXPECT_EQ(g_u32(quad + 44), 0x00778899u);
    EXPECT_EQ(g_u32(quad + 64), 0x00AABBCCu);
    // The record's page 0x000A arrives with 0x2000 set; the triangle's 0x0005 becomes 0x2005 in
    // the same way.
    EXPECT_EQ(q.tpage, 0x200A);
    EXPECT_EQ(q.clut, 0x7800);
    const PacketXyz want[4] = {{60, 20, 0}, {260, 20, 0}, {60, 220, 0}, {260, 220, 0}};
    const PacketXyz got[4] = {q.xyz0, q.xyz1, q.xyz2, q.xyz3};
    const PacketUv uv[4] = {q.uv0, q.uv1, q.uv2, q.uv3};
    const u8 want_uv[4][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(got[k].x, want[k].x) << k;
        EXPECT_EQ(got[k].y, want[k].y) << k;
        // Dividing by a power of two is exact in a float here, so plain equality is enough.
        EXPECT_EQ(got[k].z, 1000.0f / 32768.0f) << k << ": depth over the depth scale";
        EXPECT_EQ(uv[k].u, want_uv[k][0]) << k;
        EXPECT_EQ(uv[k].v, want_uv[k][1]) << k;
    }
    const PolyGT3& t = g_ref<PolyGT3>(tri);
    EXPECT_EQ(t.head.code, 0x34);
    EXPECT_EQ(g_u32(tri + 4), 0x34102030u);
    EXPECT_EQ(g_u32(tri + 24), 0x00405060u);
    EXPECT_EQ(g_u32(tri + 44), 0x00708090u);
    EXPECT_EQ(t.tpage, 0x2005);
    EXPECT_EQ(t.clut, 0x7840);
    EXPECT_EQ(t.uv0.u, 1);
    EXPECT_EQ(t.uv1.v, 4);
    EXPECT_EQ(t.uv2.u, 5);
    EXPECT_EQ(t.xyz2.x, 60.0f);
    EXPECT_EQ(t.xyz2.y, 220.0f);
}

TEST_F(EffectDraw, EachDepthModeDrawsItsKindsAtItsSlots) {
    // Corner depths: quad 1000, 1000, 1200, 1400; triangle 1000, 1000, 1200.
    struct Case {
        u16 mode;
        u16 fixed;
        u32 quad_slot, tri_slot;
        u8 quad_code;
    };
    // With a shift of 4, depth 1000 gives slot 62, 1200 gives 75 and 1400 gives 87. The
    // farthest-corner modes therefore part the quad from the triangle, while the nearest-corner
    // and origin modes put both in slot 62. Mode 2 takes the record's slot without shifting it.
    const Case cases[] = {
        {0, 0, 62, 62, 0x3E},                               // nearest corner
        {1, 0, 87, 75, 0x3E},                               // farthest
        {2, 1500, 1023, 1023, 0x3E},                        // the record's fixed slot, capped
        {2, 300, 300, 300, 0x3E},    {3, 0, 62, 62, 0x3E},  // the origin's depth 1000
        {4, 0, 87, 75, 0x2C},                               // flat quads in neutral colour
    };
    BuildMesh();
    for (const Case& c : cases) {
        NextFrame();
        ShowEffect(0, c.mode, c.fixed);
        Eff_DrawAll();
        const std::vector<Linked> s = Scene();
        ASSERT_EQ(s.size(), 2u) << "mode " << c.mode;
        // The walk order changes with the mode: the triangle comes first when both share a slot,
        // the quad when it lies deeper. The address tells them apart, since the quad is drawn
        // first and so starts the packet area.
        const Linked& quad = s[0].at == kPacketArea0 ? s[0] : s[1];
        const Linked& tri = s[0].at == kPacketArea0 ? s[1] : s[0];
        EXPECT_EQ(quad.slot, c.quad_slot) << "mode " << c.mode;
        EXPECT_EQ(tri.slot, c.tri_slot) << "mode " << c.mode;
        EXPECT_EQ(Prim_Code(quad.at), c.quad_code) << "mode " << c.mode;
        EXPECT_EQ(Prim_Code(tri.at), 0x34) << "mode " << c.mode;
        if (c.mode == 4) {
            const PolyFT4& f = g_ref<PolyFT4>(quad.at);
            EXPECT_EQ(g_u32(quad.at + 4), 0x2C808080u) << "the record's colours are ignored";
            EXPECT_EQ(quad.size, 9u);
            EXPECT_EQ(f.tpage, 0x200A);
            EXPECT_EQ(f.clut, 0x7800);
            EXPECT_EQ(f.uv1.u, 63);
            EXPECT_EQ(f.uv3.v, 63);
            EXPECT_EQ(f.xyz1.x, 260.0f);
            EXPECT_EQ(f.xyz3.z, 1400.0f / 32768.0f);
            EXPECT_EQ(PacketBytes(), 72u + 64u);
        }
    }
    // The mesh is still the one that drew two packets in each mode above, so an empty table here
    // is due to the mode alone.
    for (u16 mode : {5, 9, 0xFFFF}) {
        NextFrame();
        ShowEffect(0, mode);
        Eff_DrawAll();
        EXPECT_TRUE(Scene().empty()) << "mode " << mode;
        EXPECT_EQ(PacketBytes(), 0u);
    }
}

TEST_F(EffectDraw, OnlyTheFirstThreeVerticesAreTestedForTheEye) {
    // The quad's fourth corner 2000 behind the eye; the triangle's third.
    BuildMesh(0, -2000, -2000);
    // The effect stands at depth 1000, so an offset of -2000 puts a corner at 1000 - 2000 = -1000.
    // The quad's first three corners stay at 1000 and let it through; the triangle's third is
    // among those tested, so it is dropped.
    ShowEffect(0, 1);
    Eff_DrawAll();
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].at, kPacketArea0);
    EXPECT_EQ(Prim_Code(s[0].at), 0x3E) << "the quad is drawn";
    EXPECT_EQ(PacketBytes(), 84u) << "the triangle's packet is given back";
}

TEST_F(EffectDraw, HiddenOwnersBackFacesAndMissingMeshesDrawNothing) {
    BuildMesh(0, 0, 0);
    ObjEffRecord& e = ShowEffect(0, 0);
    ObjectRecord& owner = ObjAt(Obj(0));
    e.owner = Obj(0);
    // Active but without the visible bit: the effect's own flags still say visible, so only the
    // owner can stop it.
    owner.flags = kObjActive;
    Eff_DrawAll();
    EXPECT_TRUE(Scene().empty()) << "owner hidden";
    owner.flags = kObjActive | kObjVisible;
    Eff_DrawAll();
    EXPECT_EQ(Scene().size(), 2u) << "owner visible";

    // The two packets of the visible case are still linked and would hide whether the next draw
    // added nothing.
    NextFrame();
    e.mesh = 0;
    Eff_DrawAll();
    EXPECT_TRUE(Scene().empty()) << "no mesh header";

    // Mirrored: both polygons face away.
    NextFrame();
    e.mesh = kMeshHeader;
    // Negating the x axis reverses the winding on screen without moving the effect in depth. The
    // zero byte count below shows that rejected polygons leave no space taken in the packet area.
    g_ref<GeomMatrix>(ObjEff(0)) = Matrix(-4096, 4096, 4096, 0, 0, 1000);
    Eff_DrawAll();
    EXPECT_TRUE(Scene().empty());
    EXPECT_EQ(PacketBytes(), 0u);
}

// ---- effect objects --------------------------------------------------------------

constexpr GuestAddr kFrame = kMeshes + 0x1000;

// Writes one 8-byte sprite frame entry; byte 5 is left as it was. The count is read from a frame's
// first entry, so later entries can pass 0. The offsets are signed and are stored as their byte
// patterns.
void PutFrameEntry(u32 k, u8 u, u8 v, u8 w, u8 h, u8 count, i8 dx, i8 dy) {
    const GuestAddr f = kFrame + 8 * k;
    g_set_u8(f, u);
    g_set_u8(f + 1, v);
    g_set_u8(f + 2, w);
    g_set_u8(f + 3, h);
    g_set_u8(f + 4, count);
    g_set_u8(f + 6, static_cast<u8>(dx));
    g_set_u8(f + 7, static_cast<u8>(dy));
}

// Draw flag 0x80 selects the 2D path, which places sprites by x, y and z; without it the effect's
// matrix and sizes place a quad in 3D. The parent field is not touched here, so a test that needs
// one sets it afterwards.
EffectObject& ShowSprite(u32 i, u8 draw_flags) {
    g_set_u32(kEffectCount, std::max(EffectCount(), i + 1));
    EffectObject& e = EffAt(Effect(i));
    e.flags = kEffInUse | kEffVisible;
    e.draw_flags = draw_flags;
    e.anim_frame = kFrame;
    e.r = 10;
    e.g = 20;
    e.b = 30;
    e.prim_code = 0x2E;
    e.clut = 0x7A00;
    e.tpage = 0x1F;
    return e;
}

TEST_F(EffectDraw, TwoDSpritesSitAtTheirSlotBehindTheirModePacket) {
    PutFrameEntry(0, 8, 16, 32, 24, 0xE2, -4, 6);  // count 2 in bits 0-4
    PutFrameEntry(1, 40, 16, 8, 8, 0, 10, -2);
    EffectObject& e = ShowSprite(0, 0x80);
    e.x = 100;
    e.y = 50;
    e.z = 900;
    // The shift must make no difference: a 2D sprite's z is already a slot number, not a depth.
    for (u8 s : {0, 1, 4, 8, 31}) {
        NextFrame();
        Gs().depth_shift = s;
        Prop_DrawAll();
        const std::vector<Linked> got = Scene();
        ASSERT_EQ(got.size(), 3u) << "shift " << +s;
        for (const Linked& l : got) EXPECT_EQ(l.slot, 900u) << "shift " << +s;
        EXPECT_EQ(g_u32(got[0].at + 4), 0xE801001Fu) << "mode packet first: draw-to-display, no dither, page";
        EXPECT_EQ(g_u32(got[0].at + 8), 0u);
        // Packets linked into one slot are walked in reverse, so the first frame entry is last in
        // the list and the mode packet, linked after both sprites, comes first.
        const SpritePacket& a = g_ref<SpritePacket>(got[2].at);
        const SpritePacket& b = g_ref<SpritePacket>(got[1].at);
        EXPECT_EQ(got[2].size, 4u);
        EXPECT_EQ(a.head.code, 0x66) << "sprite code with the effect's semi-transparency bit";
        EXPECT_EQ(a.head.r, 10);
        EXPECT_EQ(a.head.b, 30);
        // The effect's position plus the entry's signed offset: 100 - 4 = 96 and 50 + 6 = 56. The
        // second entry gives 110 and 48.
        EXPECT_EQ(a.pos.x, 96.0f);
        EXPECT_EQ(a.pos.y, 56.0f);
        EXPECT_EQ(a.pos.z, 0.01f);
        EXPECT_EQ(a.u, 8);
        EXPECT_EQ(a.v, 16);
        EXPECT_EQ(a.w, 32);
        EXPECT_EQ(a.h, 24);
        EXPECT_EQ(a.clut, 0x7A00);
        EXPECT_EQ(b.pos.x, 110.0f);
        EXPECT_EQ(b.pos.y, 48.0f);
        EXPECT_EQ(b.w, 8);
    }
    // Slots from data outside the table are kept inside it.
    for (const auto& [z, slot] : {std::pair<i16, u32>{1500, 1023}, {-5, 0}, {1023, 1023}}) {
        NextFrame();
        e.z = z;
        // Clears the semi-transparency bit that 0x2E carried, so the sprite code drops from 0x66
        // to 0x64.
        e.prim_code = 0x2C;
        Prop_DrawAll();
        const std::vector<Linked> got = Scene();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].slot, slot) << z;
        EXPECT_EQ(Prim_Code(got[1].at), 0x64);
    }
}

TEST_F(EffectDraw, ThreeDSpriteQuadsTakeTheirSlotFromTheCornerDepths) {
    PutFrameEntry(0, 10, 20, 30, 40, 1, -5, -6);
    EffectObject& e = ShowSprite(0, 0);
    e.size_x = 2;
    e.size_y = 3;
    g_ref<GeomMatrix>(Effect(0)) = Matrix(4096, 4096, 4096, 0, 0, 2000);
    struct Case {
        u8 s;
        u8 draw_flags;
        u32 slot;
    };
    // Corner depths are all 2000: sum >> 4 = 500, or the farthest 2000, then >> (s - 2).
    const Case cases[] = {{4, 0, 125},     {4, 0x04, 500}, {8, 0, 7},   {2, 0, 500},
                          {3, 0x04, 1000}, {1, 0, 0},      {0, 0x04, 0}};
    // The four depths sum to 8000, and 8000 >> 4 = 500. A shift of 4 then takes two more bits,
    // giving 125, and a shift of 8 takes six, giving 7. With flag 0x04 the farthest depth is used
    // instead: 2000 >> 2 = 500. Shifts below 2 end in slot 0.
    for (const Case& c : cases) {
        NextFrame();
        Gs().depth_shift = c.s;
        e.draw_flags = c.draw_flags;
        Prop_DrawAll();
        const std::vector<Linked> got = Scene();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].slot, c.slot) << "shift " << +c.s << " flags " << +c.draw_flags;
        EXPECT_EQ(got[0].size, 9u);
    }
    // NextFrame() rewinds the packet area for each case, so its start holds the quad of the last
    // one. Position, colour and texels do not depend on the shift or flag that the cases vary.
    const PolyFT4& q = g_ref<PolyFT4>(kPacketArea0);
    EXPECT_EQ(g_u32(kPacketArea0 + 4), 0x2E1E140Au) << "the colour word with its code, unchanged";
    EXPECT_EQ(q.tpage, 0x41F) << "depth test off";
    EXPECT_EQ(q.clut, 0x7A00);
    // Corners (2 dx, 3 dy), (2 (dx + w), ...) at depth 2000.
    const f32 want[4][2] = {{155, 111}, {185, 111}, {155, 171}, {185, 171}};
    const PacketXyz got[4] = {q.xyz0, q.xyz1, q.xyz2, q.xyz3};
    // The far texel is inclusive, start plus size minus one: 10 + 30 - 1 = 39 and 20 + 40 - 1 =
    // 59.
    const u8 uv[4][2] = {{10, 20}, {39, 20}, {10, 59}, {39, 59}};
    const PacketUv guv[4] = {q.uv0, q.uv1, q.uv2, q.uv3};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(got[k].x, want[k][0]) << k;
        EXPECT_EQ(got[k].y, want[k][1]) << k;
        EXPECT_EQ(got[k].z, 2000.0f / 32768.0f) << k;
        EXPECT_EQ(guv[k].u, uv[k][0]) << k;
        EXPECT_EQ(guv[k].v, uv[k][1]) << k;
    }
    // Products are kept to 16 bits: 300 x 120 = 36000 wraps to -29536.
    NextFrame();
    PutFrameEntry(0, 0, 0, 0, 0, 1, 120, 0);
    e.size_x = 300;
    Prop_DrawAll();
    EXPECT_EQ(g_ref<PolyFT4>(kPacketArea0).xyz0.x, ScreenX(-29536, 2000));
}

TEST_F(EffectDraw, EffectObjectsWithoutFrameOrWithAHiddenParentDrawNothing) {
    PutFrameEntry(0, 0, 0, 8, 8, 1, 0, 0);
    EffectObject& e = ShowSprite(0, 0x80);
    e.anim_frame = 0;
    Prop_DrawAll();
    EXPECT_TRUE(Scene().empty());
    e.anim_frame = kFrame;
    EffectObject& parent = ShowSprite(1, 0x80);
    // Without a frame the parent draws nothing itself, so any packet found below belongs to the
    // child.
    parent.anim_frame = 0;
    e.parent = Effect(1);
    parent.flags = kEffInUse;
    Prop_DrawAll();
    EXPECT_TRUE(Scene().empty());
    parent.flags = kEffInUse | kEffVisible;
    Prop_DrawAll();
    // One sprite and its mode packet, both from the child.
    EXPECT_EQ(Scene().size(), 2u);
}

// ---- free matrices and the trail ---------------------------------------------------

TEST_F(EffectDraw, MatToViewTurnsAFreeMatrixIntoTheView) {
    GameState& gs = Gs();
    // The whole matrix is replaced, because the fixture's identity would otherwise leave its
    // diagonal in place beside the turned axes.
    gs.camera_matrix = GeomMatrix{};
    gs.camera_matrix.m[0][2] = 4096;  // the camera turned a quarter about y
    gs.camera_matrix.m[1][1] = 4096;
    gs.camera_matrix.m[2][0] = -4096;
    gs.camera_target[0] = 100;
    gs.view_offset[0] = -3;
    gs.view_offset[2] = -1;  // read as 65535
    const GuestAddr in = kMeshes, out = kMeshes + 0x40;
    g_ref<GeomMatrix>(in) = Matrix(4096, 2048, 4096, 1000, 200, 3000);
    Mat_ToView(in, out);
    const GeomMatrix& m = g_ref<GeomMatrix>(out);
    EXPECT_EQ(m.m[0][2], 4096);
    EXPECT_EQ(m.m[1][1], 2048);
    EXPECT_EQ(m.m[2][0], -4096);
    EXPECT_EQ(m.m[0][0], 0);
    // The target is taken off first, giving (900, 200, 3000). The camera's rows then turn this
    // into (3000, 200, -900), and the view offset is added last.
    EXPECT_EQ(m.t[0], 3000 - 3);
    EXPECT_EQ(m.t[1], 200);
    // The z offset is read as unsigned 16 bits, so -1 adds 65535, whereas the x offset of -3 above
    // keeps its sign.
    EXPECT_EQ(m.t[2], -900 + 65535);
}

// Builds the state in which the trail is drawn: the flag on, object 0 visible and object effect 0
// marked as a trail of two segments. Each test then changes what it needs.
class Trail : public EffectDraw {
   protected:
    void SetUp() override {
        // Must run first, since it starts a fresh guest machine and would wipe anything written
        // before it.
        EffectDraw::SetUp();
        Flag_Set(3, 2, 1);
        g_set_u32(kObjEffCount, 1);
        g_set_u32(kObjectCount, 1);
        ObjAt(Obj(0)).flags = kObjActive | kObjVisible;
        ObjEffRecord& e = ObjEffAt(ObjEff(0));
        e.flags = kObjEffInUse | kObjEffVisible | kObjEffTrail;
        e.trail_count = 2;
        // Four matrices give at most three segments, because each segment spans two neighbouring
        // ones. Their depths run from 1000 to 1300 in steps of 100, so segments differ in depth
        // alone.
        for (u32 i = 0; i < 4; ++i)
            g_ref<GeomMatrix>(kTrailMatrices + 32 * i) = Matrix(4096, 4096, 4096, 0, 0,
                                                                1000 + 100 * static_cast<i32>(i));
    }
};

TEST_F(Trail, SegmentsFadeTowardTheEndBehindAdditiveModePackets) {
    Rope_Draw();
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(PacketBytes(), 2u * (68 + 12));
    // Segment 1 ends deeper (its last vertex is edge B of matrix 2: 1206 + 100).
    EXPECT_EQ(s[0].slot, (1200u + 106) >> 4);
    EXPECT_EQ(s[2].slot, (1100u + 106) >> 4);
    for (u32 seg = 0; seg < 2; ++seg) {
        const Linked& mode = s[2 * seg];
        const Linked& quad = s[2 * seg + 1];
        EXPECT_EQ(g_u32(mode.at + 4), 0xE80100A5u) << "additive mode packet walked first";
        EXPECT_EQ(quad.size, 8u);
        const u32 i = 1 - seg;  // segment index
        // The colour step is multiplied by the segments still to go. Segment 0 fades from 0x404040
        // to 0x202020 and segment 1 from 0x202020 to black, so neighbours match where they meet.
        const u32 near = (0x202020u * (2 - i)) | 0x3A000000u, far = (0x202020u * (1 - i)) | 0x3A000000u;
        const PolyG4& g = g_ref<PolyG4>(quad.at);
        EXPECT_EQ(g_u32(quad.at + 4), near) << i;
        EXPECT_EQ(g_u32(quad.at + 20), near) << i;
        EXPECT_EQ(g_u32(quad.at + 36), far) << i;
        EXPECT_EQ(g_u32(quad.at + 52), far) << i;
        // The ribbon's two edges are offset 606 and 106 in z from the matrix. Vertices 0 and 1 use
        // matrix i, and vertices 2 and 3 the next one, 100 deeper.
        const double za = 1000 + 100.0 * i + 606, zb = 1000 + 100.0 * i + 106;
        EXPECT_FLOAT_EQ(g.xyz0.x, ScreenX(37, za));
        EXPECT_FLOAT_EQ(g.xyz0.y, ScreenY(88, za));
        EXPECT_FLOAT_EQ(g.xyz1.x, ScreenX(37, zb));
        EXPECT_FLOAT_EQ(g.xyz2.x, ScreenX(37, za + 100));
        EXPECT_FLOAT_EQ(g.xyz3.y, ScreenY(88, zb + 100));
        EXPECT_EQ(g.xyz3.z, static_cast<f32>((zb + 100) / 32768.0));
    }
}

TEST_F(Trail, TheOtherSelectorAndStep) {
    ObjEffRecord& e = ObjEffAt(ObjEff(0));
    // The state picks the edge offsets and the colour field picks the step. Vertex 1 now sits at y
    // 35 and depth 1000 + 154, and the step is 0x201020 instead of 0x202020.
    e.state = 1;
    e.trail_colour = 1;
    e.trail_count = 1;
    Rope_Draw();
    const std::vector<Linked> s = Scene();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(g_u32(s[1].at + 4), 0x3A201020u);
    // With one segment the far edge is already the end of the trail, so its colour is zero and
    // only the packet code is left.
    EXPECT_EQ(g_u32(s[1].at + 36), 0x3A000000u);
    EXPECT_FLOAT_EQ(g_ref<PolyG4>(s[1].at).xyz1.y, ScreenY(35, 1154));
}

TEST_F(Trail, DrawsOnlyUnderItsFourConditionsAndAtMostThreeSegments) {
    struct Case {
        const char* what;
        void (*change)();
        u32 packets;
    };
    // A segment costs two packets, its quad and its mode packet, so the two set up give 4. A count
    // of 9 is held to three segments, giving 6, and the count is signed, so -4 draws nothing.
    const Case cases[] = {
        {"as set up", [] {}, 4},
        {"flag (3, 2) off", [] { Flag_Set(3, 2, 0); }, 0},
        {"no object effects", [] { g_set_u32(kObjEffCount, 0); }, 0},
        {"record 0 not a trail", [] { ObjEffAt(ObjEff(0)).flags &= ~kObjEffTrail; }, 0},
        {"record 0 hidden", [] { ObjEffAt(ObjEff(0)).flags &= ~kObjEffVisible; }, 0},
        {"player hidden", [] { ObjAt(Obj(0)).flags = kObjActive; }, 0},
        {"no segments", [] { ObjEffAt(ObjEff(0)).trail_count = 0; }, 0},
        {"negative count", [] { ObjEffAt(ObjEff(0)).trail_count = -4; }, 0},
        {"count past the history", [] { ObjEffAt(ObjEff(0)).trail_count = 9; }, 6},
    };
    for (const Case& c : cases) {
        // Rebuilds the guest for each case, so one case's change, such as a cleared flag, cannot
        // carry over and the lists start empty.
        SetUp();
        c.change();
        Rope_Draw();
        EXPECT_EQ(Scene().size(), c.packets) << c.what;
    }
}

}  // namespace
