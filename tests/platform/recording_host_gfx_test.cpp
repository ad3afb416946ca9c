// The recording host table that device and walker tests draw into.
#include <gtest/gtest.h>

#include <vector>

#include "support/recording_host_gfx.h"

namespace {

// Drives the recorder through its function table as a device would, then reads the log back. The
// seven calls are logged in order, so calls[1] is the clear and calls[5] the present.
TEST(RecordingHostGfx, RecordsEveryCallWithCopiesOfItsData) {
    RecordingHostGfx rec;
    const HostGfxOps* ops = rec.ops();
    std::vector<u8> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const HostTexture tex{0x1005, 3, 2, 1, 4, 8, pixels.data()};
    HostDrawState st{};
    st.fog_color = 0x123456;
    const TlVertex v[2] = {{1, 2, 0.5f, 1, 0xFF00FF00, 0xFF000000, 0, 0}, {3, 4, 0.5f, 1, 0, 0, 1, 1}};
    ops->frame_hook();
    ops->clear(1, 0, 0xABCDEF);
    ops->draw(kPrimLineList, v, 2, &st, &tex);
    ops->draw(kPrimPointList, v, 1, &st, nullptr);
    pixels[0] = 99;  // the recording keeps what was drawn
    // Two rows of three u16. The pitch of 6 bytes holds two 2-byte pixels and 2 bytes of padding,
    // so back[2] belongs to no pixel.
    u16 back[6] = {};
    rec.read_back_pixel = 0x801F;
    ops->read_back(back, 2, 2, 6);
    ops->present();
    ops->delete_texture(0x1005);

    ASSERT_EQ(rec.calls.size(), 7u);
    EXPECT_EQ(rec.calls[1].kind, HostCall::Clear);
    EXPECT_EQ(rec.calls[1].c, 0xABCDEFu);
    const auto draws = rec.Of(HostCall::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->type, kPrimLineList);
    ASSERT_EQ(draws[0]->vertices.size(), 2u);
    EXPECT_EQ(draws[0]->vertices[1].x, 3.0f);
    EXPECT_EQ(draws[0]->state.fog_color, 0x123456u);
    EXPECT_TRUE(draws[0]->has_texture);
    EXPECT_EQ(draws[0]->texture.handle, 0x1005u);
    // The source byte is 99 by now, so a 1 here proves that the pixels were copied and not just
    // pointed to.
    EXPECT_EQ(draws[0]->pixels[0], 1);
    EXPECT_FALSE(draws[1]->has_texture);
    EXPECT_EQ(back[0], 0x801F);
    EXPECT_EQ(back[1], 0x801F);
    EXPECT_EQ(back[2], 0) << "the row padding is left alone";
    EXPECT_EQ(back[3], 0x801F);
    EXPECT_EQ(rec.Last(HostCall::DeleteTexture)->a, 0x1005u);
    // Last gives a pointer into `calls` itself, so the addresses can be compared.
    EXPECT_EQ(rec.Last(HostCall::Present), &rec.calls[5]);
}

}  // namespace
