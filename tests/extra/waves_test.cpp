// The wave controller and the fight companion: their image rows, the
// controller's steps frame by frame against a loader held busy by the test,
// the variant files with their clamp, the finish's resets, the result
// percent and the missing-kills drawing; the companion's flash, its cancel
// window beside the versus controller, the same-species palette row and the
// versus toggle. On the player room (eight object slots).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extra/duel.h"
#include "extra/fight_core.h"
#include "extra/versus.h"
#include "extra/waves.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "state/fight_latch.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "state/screen_buffer.h"
#include "support/player_room.h"
#include "world/enemy_sets.h"
#include "world/room_load.h"

namespace {

using player_test::PlayerRoomTest;

TEST(WavesImage, TablesBackToBack) {
    FreshGuest();
    const u32 duel[] = {rid::Duel_Init, rid::Duel_Step, rid::Nothing};
    const u32 sets[] = {0x5F0FEC, 0x5F111C, 0x5F124C, 0x5F132C, 0x5F140C};
    const u32 quotas[] = {10, 8, 3, 2, 1};
    const u32 steps[] = {rid::Waves_Init, rid::Waves_Count, rid::Waves_Clear, rid::Waves_Load, rid::Waves_End};
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g_u32(0x71ECA8 + 4 * i), duel[i]);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(g_u32(0x71ECB4 + 4 * i), sets[i]);
        EXPECT_EQ(g_u32(0x71ECC8 + 4 * i), quotas[i]);
        EXPECT_EQ(g_u32(0x71ECDC + 4 * i), steps[i]);
    }
    EXPECT_EQ(0x71ECDCu + 20, kVsStepTable);  // the versus steps follow
    EXPECT_EQ(g_u32(kVsStepTable), rid::Vs_Init);
}

// The wave room's five set records at their addresses in the room file.
class WavesTest : public PlayerRoomTest {
   protected:
    GuestAddr rec_ = 0;
    std::vector<u32> requests_;

    void SetUp() override {
        PlayerRoomTest::SetUp();
        rec_ = Crt_malloc(52);
        g_fill(rec_, 0, 52);
        WavesAt(rec_).kind = 19;
        Gs().stage = 9;
        Gs().room = 5;
        Gs().game_type = 1;
        for (u32 w = 0; w < kWaves; ++w) SetRecord(w, 2, 0);
        for (u32 n = 1; n < ObjectCount(); ++n) ObjAt(objects_ + n * kObjectSize).flags = 0;
    }
    void SetRecord(u32 wave, u8 kind, u8 base) {
        const GuestAddr r = g_u32(kWaveSets + 4 * wave);
        g_fill(r, 0, sizeof(EnemySet));
        g_ref<EnemySet>(r).zone_count = 1;
        g_ref<EnemySet>(r).kind = kind;
        g_ref<EnemySet>(r).variant_base = base;
    }
    WavesRecord& W() { return WavesAt(rec_); }
    u8& Kills() { return *g_ptr(Waves_KillByte()); }
    // One frame; a request the step makes is noted and left busy.
    void Frame() {
        const bool was = File_IsBusy() != 0;
        Waves(rec_);
        if (!was && File_IsBusy()) requests_.push_back(File_Request().file);
    }
    void Idle() { File_Request().busy = 0; }
};

// Count: the quota against the room's kill byte; Clear: 31 frames after
// the fade, then the empty field; the wave after the fifth ends the mode.
TEST_F(WavesTest, CountAndClearPerFrame) {
    struct Case {
        u8 wave, kills;
        bool alive;
        i8 step;
        u8 wave_after;
    };
    const Case cases[] = {
        {0, 9, false, 1, 0},                        // below the quota: counting goes on
        {0, 10, false, 3, 1},                       // met, the field empty: the next wave loads
        {0, 12, true, 2, 0},                        // met, a creature still fading out: waits
        {3, 2, false, 3, 4},  {4, 1, false, 4, 4},  // the last wave: the end
    };
    for (const Case& c : cases) {
        g_fill(rec_, 0, 52);
        Gs().wave_byte = c.wave;
        Gs().enemy_set = 0x5F0FEC;
        Flag_Set(kFlagTimerHeld, 0);
        Kills() = c.kills;
        ObjAt(objects_ + 3 * kObjectSize).flags = c.alive ? kObjDisableRequest : 0;
        Frame();  // Init
        EXPECT_EQ(W().draw, rid::Waves_Draw);
        Frame();  // Count
        if (c.kills < g_u32(kWaveQuotas + 4 * c.wave)) {
            EXPECT_EQ(W().step, 1);
            EXPECT_EQ(Gs().enemy_set, 0x5F0FECu);
            continue;
        }
        EXPECT_EQ(Gs().enemy_set, 0u);
        ASSERT_EQ(W().step, 2);
        for (u32 f = 0; f < 32; ++f) {  // the fade's frame, then 31 more
            Frame();
            EXPECT_EQ(W().step, 2) << f;
        }
        EXPECT_EQ(W().sub, 2);
        Frame();
        EXPECT_EQ(W().step, c.step) << int(c.wave);
        EXPECT_EQ(Gs().wave_byte, c.wave_after);
        EXPECT_EQ(Flag_Check(kFlagTimerHeld) != 0, c.step == 4);
        if (c.step != 2) {
            EXPECT_EQ(W().sub, 0);
        }
    }
    EXPECT_TRUE(requests_.empty());
}

// Load: each request between two idle tests of the loader, the busy flag
// meanwhile; the variant only for kinds 2 and 7; kinds without a model file
// ask for nothing.
TEST_F(WavesTest, LoadRequestsInOrder) {
    auto model = [](u32 k) { return static_cast<u32>(g_ref<CreatureModelEntry>(kCreatureModels + 8 * k).file); };
    struct Case {
        u8 kind, base;
        std::vector<u32> files;
        u32 frames;  // frames to the finish with the loader answering at once
    };
    const Case cases[] = {
        {2, 1, {model(2), g_u32(kVariantFiles2 + 4)}, 3},
        {7, 0, {model(7), g_u32(kVariantFiles7)}, 3},
        {5, 0, {model(5)}, 3},
        {0, 0, {}, 3},   // entry 0 names no file
        {40, 0, {}, 3},  // past the table
    };
    ASSERT_NE(model(5), 0u);
    for (const Case& c : cases) {
        requests_.clear();
        g_fill(rec_, 0, 52);
        W().step = 3;
        Gs().wave_byte = 1;
        SetRecord(1, c.kind, c.base);
        File_Request().busy = 1;  // an earlier load still runs
        Frame();
        EXPECT_EQ(W().sub, 0);
        EXPECT_FALSE(Flag_Check(kFlagBusy));
        Idle();
        u32 n = 0;
        for (; n < 10 && W().step == 3; ++n) {
            Frame();
            if (W().step == 3) {
                EXPECT_TRUE(Flag_Check(kFlagBusy));
            }
            if (n == 0 && !c.files.empty()) {  // the loader busy: the next request waits
                Frame();
                EXPECT_EQ(requests_.size(), 1u);
            }
            Idle();
        }
        EXPECT_EQ(requests_, c.files) << int(c.kind);
        EXPECT_EQ(n, c.frames) << int(c.kind);
        EXPECT_EQ(W().step, 0);
        EXPECT_FALSE(Flag_Check(kFlagBusy));
        EXPECT_EQ(Gs().enemy_set, g_u32(kWaveSets + 4));
    }
}

TEST_F(WavesTest, VariantFileClamp) {
    for (i16 level = -1; level <= 3; ++level) {
        Gs().progress.creature_level = level;
        for (u32 b = 0; b < 16; ++b) {
            const u32 v = (b & 15) + 3 * static_cast<u32>(static_cast<i32>(level));
            EXPECT_EQ(Waves_VariantFile(2, b | 0xF0), g_u32(kVariantFiles2 + 4 * (v > 9 ? 9 : v))) << b << " " << level;
            EXPECT_EQ(Waves_VariantFile(7, b), g_u32(kVariantFiles7 + 4 * (v > 8 ? 8 : v))) << b << " " << level;
            EXPECT_EQ(Waves_VariantFile(5, b), 0u);
        }
    }
    Gs().progress.creature_level = 0;
    EXPECT_EQ(Waves_VariantFile(2, 3), 95u);
    EXPECT_EQ(Waves_VariantFile(7, 8), 114u);
}

TEST_F(WavesTest, FinishStartsTheSetAfresh) {
    W().step = 3;
    W().sub = 3;
    Gs().wave_byte = 2;
    SetRecord(2, 5, 0);
    Kills() = 7;
    g_fill(VSN_GS_ADDR(set_state), 0x5A, 0x52);
    Flag_Set(kFlagBusy, 1);
    Frame();
    EXPECT_EQ(W().step, 0);
    EXPECT_EQ(W().sub, 0);
    EXPECT_EQ(Gs().enemy_set, 0x5F124Cu);
    EXPECT_EQ(Kills(), 0);
    EXPECT_FALSE(Flag_Check(kFlagBusy));
    for (u32 i = 0; i < 72; ++i)
        if (0xA80 + i != 0xA89) {
            EXPECT_EQ(Gs().set_state[i], 0) << i;
        }
    EXPECT_EQ(Gs().set_zone, 0xFF);
    EXPECT_EQ(Gs().set_state[72], 0x5A);  // +0xAC8 on is not the work area
    EXPECT_EQ(Gs().set_small_zone, 0xFF);
}

TEST_F(WavesTest, EndPercentAndShots) {
    struct Case {
        i16 health, max;
        u8 character;
        i16 percent;
        i32 shots;
    };
    const Case cases[] = {
        {1200, 1200, 1, 100, 90},
        {600, 1200, 0, 50, 30},
        {5, 0, 6, 0, 30},
        {-50, 1200, 2, 0, 90},
    };
    for (const Case& c : cases) {
        g_fill(rec_, 0, 52);
        W().step = 4;
        ObjAt(objects_).health = c.health;
        ObjAt(objects_).max_health = c.max;
        Gs().progress.character = c.character;
        Gs().shots_fired = 90;
        Frame();
        EXPECT_EQ(Gs().wave_result, c.percent) << c.health << "/" << c.max;
        EXPECT_EQ(Gs().shots_fired, c.shots);
        EXPECT_EQ(W().sub, 1);
        EXPECT_TRUE(Flag_Check(kFlagFadeRunning));
        Frame();  // the fade still runs: nothing more
        EXPECT_EQ(W().sub, 1);
        EXPECT_EQ(Gs().shots_fired, c.shots);
    }
}

// The sprite, the mode packet and the two digits of what is missing.
TEST_F(WavesTest, DrawShowsTheMissingKills) {
    auto draw = [&](i8 step, u8 wave, u8 kills) {
        W().step = step;
        Gs().wave_byte = wave;
        Kills() = kills;
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        g_set_u32(ScreenList_Entry(0, 6), kOtEndNode);
        g_set_u32(ScreenList_Entry(0, 1), kOtEndNode);
        Waves_Draw(rec_);
        std::vector<GuestAddr> out;
        for (GuestAddr p = g_u32(ScreenList_Entry(0, 6)) & 0xFFFFFF; p != (kOtEndNode & 0xFFFFFF) && out.size() < 8;
             p = g_u32(p) & 0xFFFFFF)
            out.push_back(p);
        return out;
    };
    for (i8 step : {0, 3, 4}) EXPECT_TRUE(draw(step, 0, 0).empty()) << int(step);
    const std::vector<GuestAddr> p = draw(1, 0, 3);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(g_u8(p[0] + 7), 0xE8);  // the mode packet heads the entry
    const SpritePacket& s = g_ref<SpritePacket>(p[1]);
    EXPECT_EQ(s.head.code, 0x64);
    EXPECT_EQ(s.pos.x, 125.0f);
    EXPECT_EQ(s.pos.y, 180.0f);
    EXPECT_EQ(s.w, 48);
    EXPECT_EQ(s.h, 32);
    EXPECT_EQ(s.clut, 0x7E80);
    EXPECT_EQ(s.head.r, 128);
}

// The number handed to the digits: quota - kills, 0 once the kills pass the
// quota (told apart by the packet bytes the digits take).
TEST_F(WavesTest, DrawnNumberNeverBelowZero) {
    std::vector<u32> drawn;
    auto digits = [&](u8 wave, u8 kills) {
        W().step = 2;
        Gs().wave_byte = wave;
        Kills() = kills;
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        g_set_u32(ScreenList_Entry(0, 1), kOtEndNode);
        g_set_u32(ScreenList_Entry(0, 6), kOtEndNode);
        Waves_Draw(rec_);
        const u32 n = g_u32(kPacketPointerWord) - PacketArea_Addr(0);
        return n;
    };
    const u32 seven = digits(0, 3), zero = digits(0, 10), past = digits(0, 14), twelve = digits(0, 0);
    EXPECT_EQ(past, zero);  // drawn as 0, one digit
    EXPECT_GT(twelve, seven);
}

// ---- the fight companion ------------------------------------------------------------------

class DuelTest : public WavesTest {
   protected:
    // The flash word sits at an odd half: read it by value.
    static u32 Flash() { return g_u32(kSuperMove + offsetof(SuperMoveRecord, flash)); }
    GuestAddr duel_ = 0;
    void SetUp() override {
        WavesTest::SetUp();
        duel_ = Crt_malloc(52);
        g_fill(duel_, 0, 52);
        g_set_u8(duel_ + 1, 22);
        g_fill(kSuperMove, 0, sizeof(SuperMoveRecord));
    }
};

TEST_F(DuelTest, InitClearsTheSuperRecordsWords) {
    SuperMove().press_counter = 3;
    SuperMove().shock_turn = 9;
    SuperMove().palette_mark = 1;
    SuperMove().flash = 0x00010002;
    SuperMove().size_class = 2;
    Duel(duel_);
    EXPECT_EQ(g_u8(duel_ + 3), 1);
    EXPECT_EQ(g_u32(duel_ + 4), rid::kDuelDrawNone);
    EXPECT_EQ(SuperMove().press_counter, 0);
    EXPECT_EQ(SuperMove().shock_turn, 0);
    EXPECT_EQ(SuperMove().palette_mark, 0);
    EXPECT_EQ(Flash(), 0u);
    EXPECT_EQ(SuperMove().size_class, 2);  // not the companion's
}

// The flash: two frames out and thirty in, the busy flag throughout, each
// fade waiting for a fade that already runs.
TEST_F(DuelTest, FlashWaitsForRunningFades) {
    g_set_u8(duel_ + 3, 1);
    SuperMove().flash = kSuperFlashStart;
    Flag_Set(kFlagFadeRunning, 1);  // a fade that was running already
    Duel(duel_);
    EXPECT_EQ(Flash(), 0x00010001u);
    EXPECT_TRUE(Flag_Check(kFlagBusy));
    Duel(duel_);
    EXPECT_EQ(Flash(), 0x00010001u);  // waits
    Flag_Set(kFlagFadeRunning, 0);
    Duel(duel_);
    EXPECT_EQ(Flash(), 0x00010002u);
    EXPECT_TRUE(Flag_Check(kFlagFadeRunning));
    Duel(duel_);
    EXPECT_EQ(Flash(), 0x00010002u);
    Flag_Set(kFlagFadeRunning, 0);
    Duel(duel_);
    EXPECT_EQ(Flash(), 0u);
    EXPECT_FALSE(Flag_Check(kFlagBusy));
}

// Entry [0] for slot 0 with reload 30 and no foe gate; beside a versus
// record both step the entry, so a window of 10 is gone in 5 frames.
TEST_F(DuelTest, CancelWindowOfEntryZero) {
    g_set_u8(duel_ + 3, 1);
    FightLatch& l = FightLatchRef();
    l.latched[0] = 0x20;
    Duel(duel_);
    EXPECT_EQ(l.latch_timer[0], kDuelLatchReload);  // no foe gate: the timer starts at once
    EXPECT_EQ(l.latched[0], 0x20);
    l.latch_timer[0] = 2;
    Duel(duel_);
    EXPECT_EQ(l.latched[0], 0);
    // A cancel of the player's action inside the window.
    l = FightLatch{};
    l.cancel[0] = 10;
    ObjAt(objects_).state_word = 0x00030201;
    g_set_u16(kPad1PressedOn, 0x20);
    Duel(duel_);
    EXPECT_EQ(ObjAt(objects_).state_word, 1u);
    EXPECT_EQ(l.latched[0], 0x20);
    g_set_u16(kPad1PressedOn, 0);
}

// Beside the versus controller both step entry [0] every frame, in either
// order: side 1's window of 10 is gone in 5 frames and its latch still frees.
TEST_F(DuelTest, BesideTheVersusController) {
    for (GuestAddr f : {objects_ + kObjectSize, objects_ + 2 * kObjectSize}) {
        ObjAt(f).flags = kObjActive | kObjNoObjTest | kObjNoWalls;
        ObjAt(f).state_word = 0x00000201;  // busy in an action: no cancel
        ObjAt(f).health = ObjAt(f).max_health = 600;
    }
    const GuestAddr vs = Crt_malloc(52);
    for (bool duel_first : {true, false}) {
        g_fill(vs, 0, 52);
        VersusAt(vs).step = 2;
        VersusAt(vs).step_word = 2;
        VersusAt(vs).clock = 900;
        g_set_u8(duel_ + 3, 1);
        FightLatch& l = FightLatchRef();
        l = FightLatch{};
        l.cancel[0] = 10;
        for (u32 f = 0; f < 5; ++f) {
            if (duel_first) Duel(duel_);
            Versus(vs);
            if (!duel_first) Duel(duel_);
            if (f < 4) {
                EXPECT_NE(l.cancel[0], 0) << f;
            }
        }
        EXPECT_EQ(l.cancel[0], 0) << duel_first;
        l.latched[0] = 0x40;
        for (u32 f = 0; f < 40 && l.latched[0] != 0; ++f) {
            if (duel_first) Duel(duel_);
            Versus(vs);
            if (!duel_first) Duel(duel_);
        }
        EXPECT_EQ(l.latched[0], 0) << duel_first;
    }
}

TEST_F(DuelTest, PictureRowOnceForTheSameSpecies) {
    struct Case {
        u8 character, kind, game_type;
        bool written;
    };
    const Case cases[] = {
        {9, 3, 1, true},  {12, 14, 1, true}, {8, 8, 1, true},   {7, 7, 1, true},
        {9, 3, 2, false}, {9, 3, 0, false},  {9, 14, 1, false}, {1, 3, 1, false},
    };
    const GuestAddr rows[] = {0x5F31F4, 0x5F33FC, 0x5F3604, 0x5F380C};
    for (u32 r = 0; r < 4; ++r)
        for (u32 i = 0; i < 256; ++i) g_set_u16(rows[r] + 8 + 2 * i, static_cast<u16>(0x100 * (r + 1) + i));
    for (const Case& c : cases) {
        g_fill(kSuperMove, 0, sizeof(SuperMoveRecord));
        g_set_u16(Vram_Addr(0, 511), 0x7FFF);
        Gs().progress.character = c.character;
        Gs().game_type = c.game_type;
        for (u32 n = 1; n < ObjectCount(); ++n) ObjAt(objects_ + n * kObjectSize).flags = 0;
        ObjAt(objects_ + 2 * kObjectSize).flags = kObjActive;
        ObjAt(objects_ + 2 * kObjectSize).kind = c.kind;
        Duel_Picture();
        EXPECT_EQ(SuperMove().palette_mark, c.written ? 1 : 0) << int(c.character) << " " << int(c.kind);
        if (!c.written) {
            EXPECT_EQ(g_u16(Vram_Addr(0, 511)), 0x7FFF);
            continue;
        }
        u32 r = 0;
        while (g_u16(rows[r] + 8) != g_u16(Vram_Addr(0, 511)) && r < 3) ++r;
        EXPECT_EQ(g_u16(Vram_Addr(255, 511)), static_cast<u16>(0x100 * (r + 1) + 255));
        // Once: a later call writes nothing.
        g_set_u16(Vram_Addr(0, 511), 0x7FFF);
        Duel_Picture();
        EXPECT_EQ(g_u16(Vram_Addr(0, 511)), 0x7FFF);
    }
}

// A non-matching creature in the first active slot blocks a matching one behind it.
TEST_F(DuelTest, FirstActiveCreatureDecides) {
    Gs().progress.character = 9;
    ObjAt(objects_ + 1 * kObjectSize).flags = kObjActive;
    ObjAt(objects_ + 1 * kObjectSize).kind = 2;
    ObjAt(objects_ + 4 * kObjectSize).flags = kObjActive;
    ObjAt(objects_ + 4 * kObjectSize).kind = 3;
    Duel_Picture();
    EXPECT_EQ(SuperMove().palette_mark, 0);
    ObjAt(objects_ + 1 * kObjectSize).flags = kObjVisible;  // no longer active
    Duel_Picture();
    EXPECT_EQ(SuperMove().palette_mark, 1);
}

TEST_F(DuelTest, ToggleFollowsTheHealthFlag) {
    SuperMove().press_counter = 4;
    Flag_Set(kFlagVsClockHeld, 1);  // out of step: the new state comes from (0,11) alone
    Duel_Toggle();
    EXPECT_TRUE(Flag_Check(kFlagFullHealth));
    EXPECT_TRUE(Flag_Check(kFlagVsClockHeld));
    EXPECT_EQ(SuperMove().press_counter, 0);
    Duel_Toggle();
    EXPECT_FALSE(Flag_Check(kFlagFullHealth));
    EXPECT_FALSE(Flag_Check(kFlagVsClockHeld));
}

}  // namespace
