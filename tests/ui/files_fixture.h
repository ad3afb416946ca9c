// The key-item and document screens frame by frame: a fresh machine with a
// player, the menu block on the items or documents screen, the owned flags
// the test sets, and menu effects 0, 1 and 2 on a test bank so that every
// frame reports the effects it started.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/mixer.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "ui/ui_fixture.h"

namespace filestest {

inline constexpr GuestAddr kObjects = 0x900000;
inline constexpr u16 kUp = 0x1000, kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;

inline ObjectRecord& Pl() { return g_ref<ObjectRecord>(kObjects); }

// A sprite, tile or glyph packet read back.
inline SpritePacket SpriteOf(const uitest::Pkt& p) {
    SpritePacket s{};
    std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), std::min(sizeof s - 4, p.body.size()));
    return s;
}
inline GlyphQuadPacket GlyphOf(const uitest::Pkt& p) {
    GlyphQuadPacket g{};
    std::memcpy(reinterpret_cast<u8*>(&g) + 4, p.body.data(), std::min(sizeof g - 4, p.body.size()));
    return g;
}
inline u32 ColourOf(const PrimHead& h) { return h.r | (h.g << 8) | (h.b << 16); }

class ScreenTest : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        Task_EndAll();
        File_Reset();
        File_Request().busy = 0;
        g_set_u32(kGameStatePtrWord, kGameState);
        g_fill(kObjects, 0, kObjectSize);
        Gs().objects = kObjects;
        Pl().health = 100;
        Pl().max_health = 200;
        Gs().item_used = 0xFF;
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        sound_test::MakeBank(0,
                             {EntrySpec{0, 0, 1, 0, 127, 64}, EntrySpec{0, 1, 2, 0, 127, 64},
                              EntrySpec{0, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(), sound_test::ToneWav()});
        for (u8 id = 0; id < 3; ++id) sound_test::SetDescriptor(id, 0, 0, id);
        heard.clear();
    }
    void TearDown() override {
        File_Request().busy = 0;
        Mix_Reset();
    }
    // Owns exactly the given items (flags (9, id)).
    static void Own(const std::vector<u32>& ids) {
        for (u32 b = 0; b < 128; ++b) Flag_Set(9, b, 0);
        for (u32 id : ids) Flag_Set(9, id, 1);
    }
    // The menu effects started since the last call, in rising order; their channels freed.
    static std::vector<u32> Heard() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) {
            ids.push_back(Effect_Channel(n).group);
            Effect_Channel(n).in_use = 0;
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // One frame of `screen` with the menu pad word (and the pressed word) `pad`.
    template <typename Screen>
    void Frame(Screen screen, u16 pad = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        Mb().pad = pad;
        g_set_u16(0x87DC00, pad);
        screen(kMenuBlock);
        heard.push_back(Heard());
    }
    std::vector<std::vector<u32>> heard;
};

}  // namespace filestest
