// The device through the recording host table: stored states and the packed
// draw-state record, draws from guest memory and vertex buffers, textures and
// aliases, versions, Release, a full handle table, Lock, Flip and the
// forwarders without a table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/device_fixture.h"

using namespace devtest;

namespace {

// ---- states ------------------------------------------------------------------

TEST_F(DeviceTest, StatesOutsideTheirTablesChangeNothing) {
    // The setters below return 0 even for an index they drop, so the return value proves nothing.
    // Both tables are copied first and compared entry by entry afterwards, the stage states as 32
    // * stage + state.
    std::vector<u32> render, stage;
    for (u32 i = 0; i < 256; ++i) render.push_back(Dev_RenderState(i));
    for (u32 s = 0; s < 2; ++s)
        for (u32 i = 0; i < 32; ++i) stage.push_back(Dev_StageState(s, i));

    EXPECT_EQ(Device_SetRenderState(300, 0x1234), 0u);
    // 256 is the first index past the render states, which run from 0 to 255.
    EXPECT_EQ(Device_SetRenderState(256, 0x1234), 0u);
    EXPECT_EQ(Device_SetTextureStageState(2, 1, 0x1234), 0u);
    // State 32 of stage 0 matters because in a flat 32 * stage + state layout it would land on
    // state 0 of stage 1. The comparison below covers both stages and would show such a write.
    EXPECT_EQ(Device_SetTextureStageState(0, 32, 0x1234), 0u);

    for (u32 i = 0; i < 256; ++i) EXPECT_EQ(Dev_RenderState(i), render[i]) << i;
    for (u32 s = 0; s < 2; ++s)
        for (u32 i = 0; i < 32; ++i) EXPECT_EQ(Dev_StageState(s, i), stage[32 * s + i]) << s << "," << i;

    // Inside the tables every value is kept as given, also a repeated one.
    Device_SetRenderState(255, 0xCAFEF00D);
    Device_SetRenderState(255, 0xCAFEF00D);
    Device_SetTextureStageState(1, 31, 0x77);
    // 255 and stage 1, state 31 are the last entries of their tables, so a bound that is one too
    // small fails here.
    EXPECT_EQ(Dev_RenderState(255), 0xCAFEF00Du);
    EXPECT_EQ(Dev_StageState(1, 31), 0x77u);
}

// One state and the draw-state record it gives, everything else 0.
struct PackCase {
    const char* name;
    bool stage_state;  // false: render state
    u32 stage;
    u32 state;
    u32 value;
    HostDrawState expect;  // the fields this state sets
};

// Starts from a zeroed record and sets just the named fields. The result is compared bytewise, so
// a case also fails when its state leaks into a field it does not list. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture.
HostDrawState With(void (*set)(HostDrawState&)) {
    HostDrawState s{};
    set(s);
    return s;
}

TEST_F(DeviceTest, DrawStateRecordIsPackedFromTheStoredStates) {
    // The values are picked to show the conversion. Switches turn any nonzero value into 1 (2, 7
    // and 3 are used), byte fields keep the low 8 bits (0x105 gives 5, 0x180 gives 0x80), the fog
    // colour keeps the low 24 bits, and fog start and end are the float's bits taken over
    // unchanged.
    const PackCase cases[] = {
        {"blend on", false, 0, kRsAlphaBlendEnable, 2, With([](HostDrawState& s) { s.blend = 1; })},
        {"source blend low byte", false, 0, kRsSrcBlend, 0x105, With([](HostDrawState& s) { s.src_blend = 5; })},
        {"destination blend", false, 0, kRsDestBlend, 0x206, With([](HostDrawState& s) { s.dst_blend = 6; })},
        {"alpha test on", false, 0, kRsAlphaTestEnable, 7, With([](HostDrawState& s) { s.alpha_test = 1; })},
        {"alpha reference", false, 0, kRsAlphaRef, 0x180, With([](HostDrawState& s) { s.alpha_ref = 0x80; })},
        {"alpha function", false, 0, kRsAlphaFunc, 0x305, With([](HostDrawState& s) { s.alpha_func = 5; })},
        {"depth test on", false, 0, kRsZEnable, 3, With([](HostDrawState& s) { s.depth_test = 1; })},
        {"depth write on", false, 0, kRsZWriteEnable, 1, With([](HostDrawState& s) { s.depth_write = 1; })},
        {"depth function", false, 0, kRsZFunc, 0x104, With([](HostDrawState& s) { s.depth_func = 4; })},
        {"flat shading", false, 0, kRsShadeMode, 1, With([](HostDrawState& s) { s.flat = 1; })},
        {"gouraud shading", false, 0, kRsShadeMode, 2, HostDrawState{}},
        {"fog on", false, 0, kRsFogEnable, 1, With([](HostDrawState& s) { s.fog = 1; })},
        {"fog by depth", false, 0, kRsFogTableMode, 0x103, With([](HostDrawState& s) { s.fog_by_depth = 3; })},
        {"fog colour without its top byte", false, 0, kRsFogColor, 0xAB123456,
         With([](HostDrawState& s) { s.fog_color = 0x123456; })},
        {"fog start bits", false, 0, kRsFogStart, std::bit_cast<u32>(0.25f),
         With([](HostDrawState& s) { s.fog_start = 0.25f; })},
        {"fog end bits", false, 0, kRsFogEnd, std::bit_cast<u32>(7.5f),
         With([](HostDrawState& s) { s.fog_end = 7.5f; })},
        {"doubled modulation", true, 0, kTssColorOp, 5, With([](HostDrawState& s) { s.modulate2x = 1; })},
        {"plain modulation", true, 0, kTssColorOp, 4, HostDrawState{}},
        {"linear filtering", true, 0, kTssMagFilter, 2, With([](HostDrawState& s) { s.linear_filter = 1; })},
        {"point filtering", true, 0, kTssMagFilter, 1, HostDrawState{}},
        {"stage 1 is not packed", true, 1, kTssColorOp, 5, HostDrawState{}},
    };
    // Every state goes to 0 first, because some start out nonzero (kRsZFunc reads 4 in the
    // forwarder test) and would appear in every record.
    for (u32 i = 0; i < 256; ++i) Device_SetRenderState(i, 0);
    for (u32 s = 0; s < 2; ++s)
        for (u32 i = 0; i < 32; ++i) Device_SetTextureStageState(s, i, 0);

    for (const PackCase& c : cases) {
        if (c.stage_state) Device_SetTextureStageState(c.stage, c.state, c.value);
        else Device_SetRenderState(c.state, c.value);
        // The record is checked as the host receives it with a draw, so each case covers the path
        // from setter to stored state to packed record.
        const RecordedHostCall* d = DrawTriangle();
        ASSERT_NE(d, nullptr) << c.name;
        ASSERT_TRUE(d->has_state) << c.name;
        EXPECT_EQ(std::memcmp(&d->state, &c.expect, sizeof(HostDrawState)), 0) << c.name;
        // Put back to 0 so that the next case again differs from the zero record by one state
        // alone.
        if (c.stage_state) Device_SetTextureStageState(c.stage, c.state, 0);
        else Device_SetRenderState(c.state, 0);
    }
}

// ---- clear and material ----------------------------------------------------------

DevMaterial Material(f32 r, f32 g, f32 b) {
    DevMaterial m{};
    // The structure carries its own size in its first use here, and fields not set below stay 0.
    m.size = sizeof m;
    m.diffuse_r = r;
    m.diffuse_g = g;
    m.diffuse_b = b;
    return m;
}

TEST_F(DeviceTest, MaterialSetsTheClearColourClamped) {
    // Each channel is clamped to 0..1 and scaled to 0..255 with rounding: 1.5 gives FF, 0.5 gives
    // 127.5 and so 80, -1 gives 00, 0.2 gives 51, which is 33. Not-a-number counts as 0 and
    // infinity as 1, so neither reaches the conversion to an integer.
    struct {
        f32 r, g, b;
        u32 colour;
    } const cases[] = {
        {1.5f, 0.5f, -1.0f, 0xFF8000},
        {0.0f, 1.0f, 0.2f, 0x00FF33},
        {std::numeric_limits<f32>::quiet_NaN(), 1.0f, std::numeric_limits<f32>::infinity(), 0x00FFFF},
    };
    for (const auto& c : cases) {
        const DevMaterial m = Material(c.r, c.g, c.b);
        EXPECT_EQ(Device_SetMaterial(g_u32(kDevMaterialWord), &m), 0u);
        // The colour is already worked out when the material is set; the clear further down only
        // passes it on.
        EXPECT_EQ(Dev_ClearColour(), c.colour);
        rec.calls.clear();
        Device_Clear(g_u32(kDevViewportWord), 1, kClearRect, kClearTarget | kClearZBuffer);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].kind, HostCall::Clear);
        // In a recorded clear, a tells whether colour is cleared, b whether depth is, and c holds
        // the colour.
        EXPECT_EQ(rec.calls[0].a, 1u);
        EXPECT_EQ(rec.calls[0].b, 1u);
        EXPECT_EQ(rec.calls[0].c, c.colour);
    }
}

TEST_F(DeviceTest, ClearFlagsChooseColourAndDepth) {
    // Bit 0 selects colour and bit 1 depth, while bit 2 has no effect on either: flags 6 gives a =
    // 0 and b = 1. Flags 0 still sends one clear to the host, with both parts off.
    for (u32 flags = 0; flags < 8; ++flags) {
        rec.calls.clear();
        Device_Clear(0, 0, 0, flags);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].a, flags & 1) << flags;
        EXPECT_EQ(rec.calls[0].b, (flags >> 1) & 1) << flags;
    }
}

// ---- draws -------------------------------------------------------------------------

TEST_F(DeviceTest, DrawReachesTheHostAtOnceWithTheGuestVertices) {
    Device_BeginScene();
    // The draw has to be in the recording before EndScene runs, so a device that gathered draws up
    // to the end of the scene would fail here.
    const RecordedHostCall* d = DrawTriangle();
    ASSERT_NE(d, nullptr) << "drawn before EndScene";
    EXPECT_EQ(d->type, kPrimTriangleList);
    ASSERT_EQ(d->count, 3u);
    // Compared with guest memory itself, so the vertices must arrive byte for byte, with no
    // conversion on the way.
    EXPECT_EQ(std::memcmp(d->vertices.data(), g_ptr(kVertexScratch), 3 * sizeof(TlVertex)), 0);
    Device_EndScene();
    EXPECT_EQ(rec.Of(HostCall::Draw).size(), 1u) << "EndScene adds nothing";

    // Any other vertex format draws nothing.
    rec.calls.clear();
    Device_DrawPrimitive(kPrimTriangleList, 0x144, kVertexScratch, 3, 0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DeviceTest, VertexBufferDrawsOnlyInsideItsCount) {
    // Room for six vertices; the draws below are measured against this count.
    DevVertexBufferDesc desc{sizeof(DevVertexBufferDesc), 0, kDevFvfTl, 6};
    u32 vb = 0;
    ASSERT_EQ(Device_CreateVertexBuffer(&desc, &vb), 0u);
    // Buffers take their handles from the same table as surfaces and aliases, and the kind tells
    // them apart.
    EXPECT_EQ(Dev_Handle(vb)->kind, kDevVertexBuffer);
    TlVertex* v = nullptr;
    ASSERT_EQ(Device_LockVertexBuffer(vb, &v), 0u);
    ASSERT_NE(v, nullptr);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, 0.0f) << "zeroed";
        // x holds the vertex's own index, so a draw shows from its x values which part of the
        // buffer it took.
        v[i] = Vertex(static_cast<f32>(i), 0);
    }
    Device_UnlockVertexBuffer(vb);

    // First 2 and count 4 end exactly at 6, the largest range allowed from there, and must give
    // the x values 2 to 5.
    Device_DrawPrimitiveVB(kPrimTriangleStrip, vb, 2, 4, 0);
    const RecordedHostCall* d = rec.Last(HostCall::Draw);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, kPrimTriangleStrip);
    ASSERT_EQ(d->count, 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(d->vertices[i].x, static_cast<f32>(2 + i));

    rec.calls.clear();
    Device_DrawPrimitiveVB(kPrimTriangleStrip, vb, 3, 4, 0);                             // one past the end
    // In 32 bits 0xFFFFFFFF + 2 is 1, which would pass a plain test of the sum against 6. The
    // range check must therefore hold without relying on that sum.
    Device_DrawPrimitiveVB(kPrimTriangleStrip, vb, 0xFFFFFFFF, 2, 0);                    // first + count wraps
    Device_DrawPrimitiveVB(kPrimTriangleStrip, g_u32(kDevStagingSurfaceWord), 0, 1, 0);  // not a buffer
    Device_DrawPrimitiveVB(kPrimTriangleStrip, 0, 0, 1, 0);
    EXPECT_TRUE(rec.calls.empty());

    TlVertex* none = nullptr;
    // A surface handle is a live record of the wrong kind, so the lock has to look at the kind and
    // not merely at whether the record is in use.
    EXPECT_EQ(Device_LockVertexBuffer(g_u32(kDevStagingSurfaceWord), &none), 1u);
    EXPECT_EQ(Device_LockVertexBuffer(4000, &none), 1u);
}

TEST_F(DeviceTest, AliasTexturesTheDrawWithItsSurface) {
    const u32 surf = NewSurface(4, 2, 2);
    ASSERT_NE(surf, 0u);
    // With 2 bytes per pixel and a pitch of 8, the pixel at x 3, y 1 lies at byte 1 * 8 + 3 * 2 =
    // 14. The low byte 0x1F is expected there and 0x80 at byte 15.
    Put(surf, 3, 1, 0x801F);
    Device_Unlock(surf, nullptr);
    u32 alias = 0;
    // The attached surface is a record of its own that only refers to the surface, so it has a
    // different handle and the kind kDevAlias.
    ASSERT_EQ(Device_GetAttachedSurface(surf, 0x1000, &alias), 0u);
    ASSERT_NE(alias, 0u);
    EXPECT_NE(alias, surf);
    EXPECT_EQ(Dev_Handle(alias)->kind, kDevAlias);

    Device_SetTexture(0, alias);
    Device_SetTexture(1, 0);  // other stages are not kept
    EXPECT_EQ(Dev_TextureHandle(), alias);
    const RecordedHostCall* d = DrawTriangle();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->has_texture);
    EXPECT_EQ(d->texture.handle, surf) << "the alias is resolved";
    // One unlock since the surface was made, so the version is 1.
    EXPECT_EQ(d->texture.version, 1u);
    EXPECT_EQ(d->texture.width, 4u);
    EXPECT_EQ(d->texture.height, 2u);
    EXPECT_EQ(d->texture.bytes_per_pixel, 2u);
    EXPECT_EQ(d->texture.pitch, 8u);
    ASSERT_EQ(d->pixels.size(), 16u);
    EXPECT_EQ(d->pixels[14], 0x1F);
    EXPECT_EQ(d->pixels[15], 0x80);

    // A 4-byte surface bound directly.
    const u32 wide = NewSurface(3, 5, 4);
    Device_SetTexture(0, wide);
    d = DrawTriangle();
    ASSERT_TRUE(d->has_texture);
    EXPECT_EQ(d->texture.handle, wide);
    // The pitch is width times bytes per pixel with no padding, 3 * 4 = 12, even for an odd width.
    EXPECT_EQ(d->texture.pitch, 12u);
    EXPECT_NE(Dev_Handle(wide)->pixels, nullptr) << "made for the draw";

    // Nothing usable: no texture, the draw still goes, and so does the next
    // with nothing changed between (a surface of no size never gets pixels).
    for (u32 h : {0u, 2048u, 0xFFFFFFFFu, g_u32(kDevViewportWord), NewSurface(0, 16, 2)}) {
        Device_SetTexture(0, h);
        // The second draw catches a result remembered from the first: having found no texture once
        // must not turn into a stale one when nothing has changed.
        for (int draw = 0; draw < 2; ++draw) {
            d = DrawTriangle();
            ASSERT_NE(d, nullptr) << h;
            EXPECT_FALSE(d->has_texture) << h << ", draw " << draw;
        }
    }
}

// A draw takes the texture of the stage-0 handle's record as it is at the
// draw: a record released, or taken again for another surface or alias,
// under the handle bound all along.
TEST_F(DeviceTest, ADrawTakesTheBoundRecordAsItIsNow) {
    const u32 a = NewSurface(4, 2, 2), b = NewSurface(8, 4, 2);
    u32 alias = 0;
    ASSERT_EQ(Device_GetAttachedSurface(a, 0x1000, &alias), 0u);
    // From here on the same handle numbers come back for different objects, so a texture
    // remembered by its handle number alone would be out of date at each step.
    Device_SetTexture(0, alias);
    ASSERT_EQ(DrawTriangle()->texture.handle, a);

    Device_Release(alias);
    u32 again = 0;
    ASSERT_EQ(Device_GetAttachedSurface(b, 0x1000, &again), 0u);
    ASSERT_EQ(again, alias) << "the lowest free record";
    // Binds the number that is already bound. The setter cannot treat this as no change, since the
    // record behind the number now leads to b.
    Device_SetTexture(0, alias);
    EXPECT_EQ(DrawTriangle()->texture.handle, b) << "the record taken again for an alias of another surface";

    Device_Release(b);
    EXPECT_FALSE(DrawTriangle()->has_texture) << "the alias's surface released";
    // The new surface gets b's number. The alias still holds that number, so it leads to the new
    // surface without being bound again.
    ASSERT_EQ(NewSurface(16, 16, 2), b);
    EXPECT_EQ(DrawTriangle()->texture.width, 16u) << "the surface's record taken again";

    // The same steps follow for a surface bound directly, without an alias in between.
    Device_SetTexture(0, a);
    EXPECT_EQ(DrawTriangle()->texture.width, 4u);
    Device_Release(a);
    EXPECT_FALSE(DrawTriangle()->has_texture) << "the bound surface released";
    // Taken again with another size and pixel width, so every field of the texture description has
    // to be read anew from the record.
    ASSERT_EQ(NewSurface(2, 2, 4), a);
    const RecordedHostCall* d = DrawTriangle();
    ASSERT_TRUE(d->has_texture);
    EXPECT_EQ(d->texture.width, 2u);
    EXPECT_EQ(d->texture.bytes_per_pixel, 4u);
}

TEST_F(DeviceTest, EveryUnlockIsOneVersionStep) {
    const u32 surf = NewSurface(8, 8, 2);
    Device_SetTexture(0, surf);
    const u32 v0 = DrawTriangle()->texture.version;
    // No pixel is written between the two unlocks. The version counts unlocks, not changes in
    // content, so it still rises by 2.
    Device_Unlock(surf, nullptr);
    Device_Unlock(surf, nullptr);
    const RecordedHostCall* d = DrawTriangle();
    EXPECT_EQ(d->texture.version, v0 + 2);
    EXPECT_EQ(DrawTriangle()->texture.version, v0 + 2) << "a draw alone changes nothing";
    Device_Unlock(0, nullptr);
    Device_Unlock(3000, nullptr);  // invalid handles: nothing
}

// ---- release --------------------------------------------------------------------------

TEST_F(DeviceTest, ReleaseTellsTheHostFirstAndLeavesAliases) {
    const u32 surf = NewSurface(16, 16, 4);
    u32 alias = 0;
    ASSERT_EQ(Device_GetAttachedSurface(surf, 0, &alias), 0u);
    // Surfaces get their memory on first use. Asking for the pixels here makes sure the release
    // has 1024 bytes to give back.
    ASSERT_NE(Pixels(surf), nullptr);
    const u32 bytes = Dev_SurfaceBytes();
    EXPECT_EQ(bytes, 16u * 16 * 4);

    rec.calls.clear();
    EXPECT_EQ(Device_Release(surf), 0u);
    // One call and no more: the host is told to drop the texture it keeps under this handle,
    // before the number can go to another surface.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::DeleteTexture);
    EXPECT_EQ(rec.calls[0].a, surf);
    EXPECT_EQ(Dev_SurfaceBytes(), 0u);
    EXPECT_EQ(Dev_Handle(surf)->kind, kDevFree);
    EXPECT_EQ(Dev_Handle(surf)->pixels, nullptr);
    EXPECT_EQ(Dev_Handle(alias)->kind, kDevAlias);
    // The alias keeps the number of the released surface. Releasing a surface does not look for
    // aliases; the draw finds out that the target is gone.
    EXPECT_EQ(Dev_Handle(alias)->aliased, surf);

    Device_SetTexture(0, alias);
    EXPECT_FALSE(DrawTriangle()->has_texture) << "an alias of a released surface gives no texture";

    // The lowest free record is taken again.
    EXPECT_EQ(NewSurface(2, 2, 2), surf);

    // Released without memory, twice, and records that are not surfaces.
    rec.calls.clear();
    // This surface never had its pixels asked for, yet the host is still told once. The second
    // release finds a free record and does nothing.
    Device_Release(surf);
    Device_Release(surf);
    EXPECT_EQ(rec.Of(HostCall::DeleteTexture).size(), 1u);
    EXPECT_EQ(Dev_SurfaceBytes(), 0u);
    DevVertexBufferDesc desc{sizeof(DevVertexBufferDesc), 0, kDevFvfTl, 3};
    u32 vb = 0;
    Device_CreateVertexBuffer(&desc, &vb);
    rec.calls.clear();
    // Buffers and aliases have no texture on the host, so their records become free without a host
    // call.
    Device_Release(vb);
    Device_Release(alias);
    Device_Release(0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(Dev_Handle(vb)->kind, kDevFree);
    EXPECT_EQ(Dev_Handle(alias)->kind, kDevFree);
}

// ---- a full table ----------------------------------------------------------------------

// Takes every free handle with surfaces.
void FillTable() {
    // Records 1 to 8 are in use when a test starts, and each new surface takes the lowest free
    // one, so the numbers run up from 9 without a gap. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    for (u32 h = 9; h <= kDevHandleCount; ++h) ASSERT_EQ(NewSurface(1, 1, 2), h);
}

TEST_F(DeviceTest, FullTableGivesHandleZeroAndUntexturedDraws) {
    FillTable();
    testing::internal::CaptureStderr();
    const DevSurfaceDesc d = Desc(8, 8, 16);
    // 77 is no result the calls could give here; it shows that a failing call writes 0 to the
    // output rather than leaving it alone.
    u32 out = 77;
    EXPECT_EQ(Device_CreateSurface(&d, &out), 1u);
    EXPECT_EQ(out, 0u);
    DevVertexBufferDesc vd{sizeof(DevVertexBufferDesc), 0, kDevFvfTl, 3};
    out = 77;
    EXPECT_EQ(Device_CreateVertexBuffer(&vd, &out), 1u);
    EXPECT_EQ(out, 0u);
    out = 77;
    // Surface 9 exists, so the only reason for this failure is that there is no record left for
    // the alias.
    EXPECT_EQ(Device_GetAttachedSurface(9, 0, &out), 1u);
    EXPECT_EQ(out, 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.empty() || err == "gfx: no free device handle\n") << err;  // empty when reported earlier

    // Handle 0 is no object to every operation.
    Device_SetTexture(0, out);
    const RecordedHostCall* draw = DrawTriangle();
    ASSERT_NE(draw, nullptr);
    EXPECT_FALSE(draw->has_texture);
    EXPECT_EQ(Device_Lock(0, nullptr, nullptr, 0), 1u);
    EXPECT_EQ(Device_Blt(0, nullptr, 9, nullptr, 0, nullptr), 1u);

    // A released handle is free again.
    Device_Release(100);
    // Handle 100 is the only free record at this point, so the new surface must get exactly that
    // number.
    EXPECT_EQ(NewSurface(4, 4, 2), 100u);
}

using DeviceDeathTest = DeviceTest;
// The suite name has to end in DeathTest: googletest runs such suites before the others. The
// message is written once per process, so a test that had already filled the table in this process
// could have used it up before the child started.
TEST_F(DeviceDeathTest, NoFreeHandleIsReportedOncePerRun) {
    // The statement runs in a child process, which keeps the full table and the exit away from the
    // other tests. Three calls fail there, and the pattern, anchored at both ends, allows the
    // message only once.
    EXPECT_EXIT(
        {
            FillTable();
            const DevSurfaceDesc d = Desc(8, 8, 16);
            u32 out = 0;
            Device_CreateSurface(&d, &out);
            Device_CreateSurface(&d, &out);
            Device_GetAttachedSurface(9, 0, &out);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^gfx: no free device handle\n$");
}

TEST_F(DeviceTest, AttachedSurfaceOfNothingKeepsItsRecord) {
    u32 out = 55;
    // The call fails and gives handle 0, but the record it took, the lowest free one at 9, stays
    // in use as an alias of nothing. The next surface therefore gets 10.
    EXPECT_EQ(Device_GetAttachedSurface(1234, 0, &out), 1u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(Dev_Handle(9)->kind, kDevAlias) << "the record stays taken";
    EXPECT_EQ(Dev_Handle(9)->aliased, 0u);
    EXPECT_EQ(NewSurface(4, 4, 2), 10u);
}

// ---- lock and flip -------------------------------------------------------------------------

TEST_F(DeviceTest, LockOfThePictureReadsItBack) {
    // The recording host answers a read-back with this 16-bit value in each pixel looked at below,
    // which sets host data apart from the surface's own memory.
    rec.read_back_pixel = 0x8421;
    DevSurfaceDesc d{};
    ASSERT_EQ(Device_Lock(g_u32(kDevBackSurfaceWord), nullptr, &d, 1), 0u);
    // The description is packed: its fields are read by value.
    const u32 width = d.width, height = d.height;
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a field of a
    // packed structure, hence the copies.
    const i32 pitch = d.pitch;
    const u8* const p = static_cast<const u8*>(d.surface);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(pitch, 1280);
    ASSERT_NE(p, nullptr);
    const RecordedHostCall* rb = rec.Last(HostCall::ReadBack);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->a, 640u);
    EXPECT_EQ(rb->b, 480u);
    EXPECT_EQ(rb->c, 1280u);
    EXPECT_EQ(p[0] | p[1] << 8, 0x8421);
    // 479 * 1280 + 1278 is the last pixel of the picture, so the read-back has to fill all 614400
    // bytes. The bytes are put together low one first.
    EXPECT_EQ(p[479 * 1280 + 1278] | p[479 * 1280 + 1279] << 8, 0x8421);
    EXPECT_EQ(Dev_SurfaceBytes(), 640u * 480 * 2);

    // A surface that is not the picture: its own memory, no read-back.
    rec.calls.clear();
    ASSERT_EQ(Device_Lock(g_u32(kDevStagingSurfaceWord), nullptr, &d, 1), 0u);
    EXPECT_TRUE(rec.calls.empty());
    const i32 staging_pitch = d.pitch;
    EXPECT_EQ(staging_pitch, 512);
    EXPECT_EQ(static_cast<const u8*>(d.surface)[1000], 0);

    u32 alias = 0;
    Device_GetAttachedSurface(g_u32(kDevStagingSurfaceWord), 0, &alias);
    // Lock does not follow an alias to its surface, unlike a draw, so the alias fails in the same
    // way as a material, handle 0 or a number with no object.
    for (u32 h : {alias, g_u32(kDevMaterialWord), 0u, 2047u, 5000u}) EXPECT_EQ(Device_Lock(h, nullptr, &d, 1), 1u) << h;
    EXPECT_EQ(Device_Lock(NewSurface(0, 0, 2), nullptr, &d, 1), 1u) << "no size, no memory";
}

TEST_F(DeviceTest, FlipPresentsThenCallsTheFrameHook) {
    EXPECT_EQ(Device_Flip(g_u32(kDevFrontSurfaceWord), g_u32(kDevBackSurfaceWord), 1), 0u);
    // Exactly these two calls in this order: the hook runs when the frame has already been
    // presented.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::Present);
    EXPECT_EQ(rec.calls[1].kind, HostCall::FrameHook);
}

// ---- forwarders ------------------------------------------------------------------------------

TEST_F(DeviceTest, ForwardersWithoutATableOrSlot) {
    // All slots of this table are null. A missing table and a missing slot must give the same
    // results.
    const DeviceOps empty{};
    for (const DeviceOps* table : {static_cast<const DeviceOps*>(nullptr), &empty}) {
        Dev_SetTable(table);
        const DevSurfaceDesc d = Desc(8, 8, 16);
        u32 out = 77;
        EXPECT_EQ(Device_CreateSurface(&d, &out), 1u);
        EXPECT_EQ(out, 0u);
        DevVertexBufferDesc vd{sizeof(DevVertexBufferDesc), 0, kDevFvfTl, 3};
        out = 77;
        EXPECT_EQ(Device_CreateVertexBuffer(&vd, &out), 1u);
        EXPECT_EQ(out, 0u);
        out = 77;
        // Without a slot this reports success with handle 0, while the device itself returns 1
        // when it has no surface to give. Callers have to test the handle as well.
        EXPECT_EQ(Device_GetAttachedSurface(4, 0, &out), 0u);
        EXPECT_EQ(out, 0u);
        DevSurfaceDesc ld{};
        EXPECT_EQ(Device_Lock(4, nullptr, &ld, 0), 1u);
        TlVertex* v = nullptr;
        EXPECT_EQ(Device_LockVertexBuffer(1, &v), 1u);
        EXPECT_EQ(Device_SetRenderState(kRsZFunc, 8), 0u);
        EXPECT_EQ(Device_Blt(99, nullptr, 0, nullptr, 0, nullptr), 0u);
        EXPECT_EQ(Device_Release(4), 0u);
        EXPECT_EQ(Device_SetViewport(6, 1), 0u);
        EXPECT_EQ(Device_SetColourKey(4, 8, 0x1234), 0u);
        EXPECT_EQ(Device_Restore(4), 0u);
        Device_DrawPrimitive(kPrimTriangleList, kDevFvfTl, kVertexScratch, 3, 0);
        Device_DrawTl(kPrimTriangleList, kVertexScratch, 3);
        Device_Flip(4, 5, 1);
        EXPECT_TRUE(rec.calls.empty());
        // The loop asked for 8, and the stored value is still the 4 from start-up.
        EXPECT_EQ(Dev_RenderState(kRsZFunc), 4u) << "nothing reached the device";
        // Release(4) returned 0 above, but the record is untouched.
        EXPECT_EQ(Dev_Handle(4)->kind, kDevSurface);
    }
    // The table is shared by all the forwarders, so the device's own has to be installed again
    // after the loop.
    Dev_SetTable(Dev_DeviceOps());
}

// The slots the graphics layer has no use for yet (the viewport selection, the
// colour key, the surface restore) still get their own arguments and give back
// their own results; the device's own do nothing and succeed.
std::vector<std::vector<u32>> g_slot_calls;
TEST_F(DeviceTest, ForwardersReachTheirOwnSlot) {
    // A copy of the device's table with four slots replaced, so the other forwarders still reach
    // the device.
    DeviceOps ops = *Dev_DeviceOps();
    ops.set_viewport = [](u32 viewport, u32 value) -> u32 {
        // The first number of an entry marks the slot that wrote it, and each slot returns a value
        // of its own. Two slots mixed up would show in both the list and the results.
        g_slot_calls.push_back({8, viewport, value});
        return 81;
    };
    ops.restore = [](u32 surface) -> u32 {
        g_slot_calls.push_back({16, surface});
        return 161;
    };
    ops.set_colour_key = [](u32 surface, u32 flags, u32 key) -> u32 {
        g_slot_calls.push_back({17, surface, flags, key});
        return 171;
    };
    // The walker's draws take the installed draw slot too, when it is not the device's own.
    ops.draw_primitive = [](u32 type, u32 fvf, const TlVertex* v, u32 count, u32 flags) -> u32 {
        // The slot receives a host pointer. Subtracting the start of guest memory turns it back
        // into the guest address, which can be compared with kVertexScratch.
        g_slot_calls.push_back(
            {3, type, fvf, static_cast<u32>(reinterpret_cast<const u8*>(v) - g_ptr(0)), count, flags});
        return 31;
    };
    // The list is a global because the slots are plain function pointers and cannot capture. It is
    // emptied here in case the test runs more than once in a process.
    g_slot_calls.clear();
    Dev_SetTable(&ops);
    EXPECT_EQ(Device_SetViewport(6, 0x55), 81u);
    EXPECT_EQ(Device_Restore(4), 161u);
    EXPECT_EQ(Device_SetColourKey(5, 8, 0xABCD), 171u);
    // Device_DrawTl takes no format or flags and fills in kDevFvfTl and 0 itself, as the last
    // expected entry shows.
    Device_DrawTl(kPrimTriangleStrip, kVertexScratch, 4);
    Dev_SetTable(Dev_DeviceOps());
    EXPECT_EQ(g_slot_calls, (std::vector<std::vector<u32>>{{8, 6, 0x55},
                                                           {16, 4},
                                                           {17, 5, 8, 0xABCD},
                                                           {3, kPrimTriangleStrip, kDevFvfTl, kVertexScratch, 4, 0}}));
    EXPECT_EQ(Device_SetViewport(g_u32(kDevViewportWord), 1), 0u);
    EXPECT_EQ(Device_Restore(g_u32(kDevFrontSurfaceWord)), 0u);
    EXPECT_EQ(Device_SetColourKey(g_u32(kDevStagingSurfaceWord), 8, 0), 0u);
    EXPECT_TRUE(rec.calls.empty());
}

// ---- surface memory log ----------------------------------------------------------------------

TEST_F(DeviceTest, SurfaceLogWritesEveryNewPeak) {
    Gfx_SetSurfLog(true);
    testing::internal::CaptureStderr();
    // The first pixels made: 640 * 480 * 2 = 614400 bytes, which is the 600 KB of the first line.
    Pixels(g_u32(kDevBackSurfaceWord));
    const u32 big = NewSurface(256, 256, 4);
    // Adds 256 * 256 * 4 = 262144 bytes, or 256 KB, for a new peak of 856 KB.
    Pixels(big);
    Device_Release(big);
    Pixels(NewSurface(16, 16, 2));  // below the peak: no line
    const std::string err = testing::internal::GetCapturedStderr();
    Gfx_SetSurfLog(false);
    // A line gives the total and then the surfaces that have memory at that moment, as width x
    // height x bytes per pixel.
    EXPECT_EQ(err, "surfaces 600 KB: 640x480x2\nsurfaces 856 KB: 640x480x2 256x256x4\n");
    // The peak stays where it was after the release, while the current total has dropped to the
    // back surface and the 512 bytes of the small one.
    EXPECT_EQ(Gfx_SurfacePeak(), 640u * 480 * 2 + 256 * 256 * 4);
    EXPECT_EQ(Dev_SurfaceBytes(), 640u * 480 * 2 + 16 * 16 * 2);

    // Without the switch nothing is written.
    testing::internal::CaptureStderr();
    // 4 MB is far above the old peak, so the silence comes from the switch and not from the size.
    Pixels(NewSurface(1024, 1024, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
