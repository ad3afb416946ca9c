// The script's world and presentation opcodes: the waits, the message box
// and its answer, the character switch, kill counts, music streams and the
// room sound table, the cut-scene camera, the speech line, the armour
// pictures and the movie pair.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "gfx/core/vram.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/routines.h"
#include "movie/movie_player.h"
#include "sound/music.h"
#include "sound/sound_fixture.h"
#include "support/temp_folder.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/room_load.h"
#include "script_ops_fixture.h"

namespace {

using namespace script_ops_test;

constexpr u32 kTestPlayerKind = 0x4DD904;
u32 g_kind_calls = 0;
u32 PlayerKindForTests(u32) {
    ++g_kind_calls;
    return 0;
}

}  // namespace

VSN_ROUTINE_TABLE(zz_script_world_test, RoutineEntry{kTestPlayerKind, PlayerKindForTests, "Test_PlayerKind"});

namespace {

class ScriptWorld : public ScriptOps {
   protected:
    void Reset() {
        a = ScriptAsm{};
        SetUp();
    }
    // Thread 0 after its first frame: args pushed, the op, then a mark in
    // global 1 that shows whether it went on in the same frame.
    ScriptAsm::Label OpThenMark(u32 op, std::initializer_list<ScriptAsm::Arg> args) {
        for (const auto& arg : args) a.PushArg(arg);
        ScriptAsm::Label at = a.Here();
        a.Op(op);
        a.Load(1, Imm(1)).Store(1, Global(1));
        a.Wait(100);
        return at;
    }
};

// ---- Waits ----------------------------------------------------------------

struct WaitCase {
    const char* what;
    u32 op;
    std::vector<i32> args;
    std::function<void()> not_met, met;
    bool yields_after;  // once met: pc + 2 and yield instead of going on
    i32 r0 = -1;        // r0 once met (-1: not looked at)
};

std::vector<WaitCase> WaitCases() {
    GameState& gs = Gs();
    ScriptControl& c = g_ref<ScriptControl>(kScriptControl);
    auto flag = [](u32 g, u32 b, u32 v) { return [=] { Flag_Set(g, b, v); }; };
    return {
        {"0x20 message answer", 0x20, {}, [&] { c.answer = 0xFF; }, [&] { c.answer = 2; }, false, 2},
        {"0x24 menu answer", 0x24, {}, [&] { gs.item_used = 0xFF; }, [&] { gs.item_used = 7; }, false, 7},
        {"0x2C menu during a fade", 0x2C, {3, 1, 2, 3, 4}, flag(2, 6, 1), flag(2, 6, 0), true},
        {"0x41 until a voice plays", 0x41, {1}, flag(2, 0, 0), flag(2, 0, 1), false},
        {"0x41 while a voice plays", 0x41, {0}, flag(2, 0, 1), flag(2, 0, 0), false},
        {"0x41 while a switch is pending", 0x41, {0}, flag(2, 2, 1), flag(2, 2, 0), false},
        {"0x42 while a switch is pending", 0x42, {1, -1}, flag(2, 2, 1), flag(2, 2, 0), false},
        {"0x4A while a voice plays", 0x4A, {3}, flag(2, 0, 1), flag(2, 0, 0), false},
        {"0x4A camera -1", 0x4A, {-1}, flag(2, 0, 1), flag(2, 0, 0), true},
        {"0x4B camera unchanged", 0x4B, {}, [&] { gs.camera = 0xFF; }, [&] { gs.camera = 4; }, false, 4},
        {"0x4E loader busy",
         0x4E,
         {},
         [] { g_set_u16(kFileRequestAddr + 0xA, 1); },
         [] { g_set_u16(kFileRequestAddr + 0xA, 0); },
         false},
        {"0x51 movie plays", 0x51, {}, flag(2, 23, 1), flag(2, 23, 0), true},
    };
}

TEST_F(ScriptWorld, WaitsStayUntilTheirConditionHolds) {
    for (const WaitCase& w : WaitCases()) {
        SCOPED_TRACE(w.what);
        Reset();
        for (i32 arg : w.args) a.PushArg(arg);
        ScriptAsm::Label at = a.Here();
        a.Op(w.op);
        a.Store(0, Global(2)).Load(1, Imm(1)).Store(1, Global(1));
        a.Wait(100);
        Begin();
        const GuestAddr op = a.AddrOf(at);
        g_set_i32(kMovieCurrent, -1);  // no movie: its tick does nothing
        w.not_met();
        for (int i = 0; i < 2; ++i) {
            Frame();
            EXPECT_EQ(T(0).pc, op);
            EXPECT_EQ(State0(), kThreadRunning);
            EXPECT_EQ(G(1), 0);
        }
        w.met();
        Frame();
        if (w.yields_after) {
            EXPECT_EQ(T(0).pc, op + 2);
            EXPECT_EQ(G(1), 0);
            Frame();
        }
        EXPECT_EQ(G(1), 1);
        if (w.r0 >= 0) {
            EXPECT_EQ(G(2), w.r0);
        }
    }
}

// The message answer stays for the next wait; the menu answer is consumed.
TEST_F(ScriptWorld, AnswersStayOrAreConsumed) {
    a.Op(0x20).Store(0, Global(2)).Op(0x24).Store(0, Global(3)).Return();
    Begin();
    g_ref<ScriptControl>(kScriptControl).answer = 1;
    Gs().item_used = 6;
    Frame();
    EXPECT_EQ(G(2), 1);
    EXPECT_EQ(G(3), 6);
    EXPECT_EQ(g_ref<ScriptControl>(kScriptControl).answer, 1);
    EXPECT_EQ(Gs().item_used, 0xFF);
}

// A thread just started has seen camera 0xFF: the camera wait returns at once.
TEST_F(ScriptWorld, CameraWaitRightAfterAStartReturnsAtOnce) {
    a.Op(0x4B).Store(0, Global(2)).Op(0x4B).Store(0, Global(3)).Return();
    Begin();
    Gs().camera = 5;
    Frame();
    EXPECT_EQ(G(2), 5);
    EXPECT_EQ(T(0).last_camera, 5);
    EXPECT_EQ(G(3), 0);  // the second one waits for another camera
    EXPECT_EQ(State0(), kThreadRunning);
    Gs().camera = 6;
    Frame();
    EXPECT_EQ(G(3), 6);
}

// ---- Messages ------------------------------------------------------------------

TEST_F(ScriptWorld, MessageOpensTheBoxWithTheBlocksText) {
    a.GameOp(0x11, {0x40}, true).Return();
    Begin();
    g_ref<ScriptControl>(kScriptControl).answer = 3;
    Frame();
    EXPECT_EQ(g_u8(0x87FF80) & 1, 1);  // the box is open
    EXPECT_EQ(g_u32(0x87FF84), a.TableAddr() + 0x40);
    EXPECT_EQ(g_u8(0x87FF82), 0);  // a kind-2 box starts in state 0
    EXPECT_EQ(g_ref<ScriptControl>(kScriptControl).answer, 0xFF);
}

TEST_F(ScriptWorld, AMessageOutsideGuestMemoryStopsTheThread) {
    a.GameOp(0x11, {0x7FFFFFF0}, true).Return();
    Begin();
    g_ref<ScriptControl>(kScriptControl).answer = 3;
    const std::string err = StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
    EXPECT_EQ(g_u8(0x87FF80) & 1, 0);
    EXPECT_EQ(g_ref<ScriptControl>(kScriptControl).answer, 3);
}

// ---- The character switch -------------------------------------------------------

struct CharacterCase {
    u8 c;
    i32 code;
};

TEST_F(ScriptWorld, CharacterAndWeaponSwitch) {
    const u16 kStored[3] = {0x0101, 0x0404, 0x0505};
    constexpr u16 kWeapon = 0x0203;
    for (u8 c = 0; c <= 3; ++c)
        for (i32 code : {5, -1, -2, -3}) {
            SCOPED_TRACE(testing::Message() << "character " << int(c) << " code " << code);
            Reset();
            a.GameOp(0x29, {code}, true).Return();
            Begin();
            Area0_SetTables();
            const KindTableSpan span = Area_KindTable(0, KindTable::Objects);
            for (u32 k : {0u, 2u, 15u}) g_set_u32(span.addr + 4 * k, kTestPlayerKind);
            g_kind_calls = 0;
            ProgressBlock& pb = Gs().progress;
            pb.character = c;
            pb.weapon_word = kWeapon;
            std::memcpy(pb.stored_weapon_words, kStored, sizeof kStored);
            pb.bleeding = 77;
            pb.flags8[0] = 0x12345678;
            pb.flags8[1] = 0xFFFFFFFF;
            ObjectRecord& p = ObjAt(Obj(0));
            p.flags = kObjActive;
            p.kind = 2;
            p.health = 300, p.max_health = 400;
            g_set_u16(Obj(0) + 0x17E, 9);
            p.state_word = 0x00000A01;
            p.yaw = 0x1234;
            const std::vector<u8> gs_before = Bytes(kGameState, kGameStateSize);
            const std::vector<u8> p_before = Bytes(Obj(0), kObjectSize);
            Frame();
            EXPECT_EQ(State0(), kThreadEnded);

            const bool refused = (code == -1 && c >= 2) || (code == -2 && c == 3);
            if (refused) {
                EXPECT_EQ(Bytes(kGameState, kGameStateSize), gs_before);
                EXPECT_EQ(Bytes(Obj(0), kObjectSize), p_before);
                EXPECT_EQ(g_kind_calls, 0u);
                continue;
            }
            u8 to = c;
            u16 weapon = kWeapon, stored[3] = {kStored[0], kStored[1], kStored[2]};
            u8 kind = 2;
            bool health = false, bleed = false, state = false;
            if (code == 5) {
                weapon = 5;
            } else if (code == -1) {
                stored[c] = kWeapon, to = static_cast<u8>(1 - c), weapon = stored[to];
                health = bleed = true;
            } else if (code == -2) {
                stored[c] = kWeapon, to = c == 0 ? 2 : 0, weapon = stored[to];
                bleed = true;
            } else if (c == 1) {
                stored[1] = kWeapon, to = 3, kind = 15, weapon = 12;
                health = bleed = state = true;
            } else {
                to = 1, weapon = stored[1], kind = 0;
                health = bleed = state = true;
            }
            EXPECT_EQ(pb.character, to);
            EXPECT_EQ(pb.weapon_word, weapon);
            for (u32 i = 0; i < 3; ++i) EXPECT_EQ(pb.stored_weapon_words[i], stored[i]) << i;
            EXPECT_EQ(pb.weapons[0].used, 0);  // the first InventorySlot is not a stored word
            EXPECT_EQ(p.kind, kind);
            EXPECT_EQ(p.health, health ? 1200 : 300);
            EXPECT_EQ(p.max_health, health ? 1200 : 400);
            EXPECT_EQ(pb.bleeding, bleed ? 0 : 77);
            EXPECT_EQ(g_u16(Obj(0) + 0x17E), bleed ? 0 : 9);
            // Stage_Load (every character but 3) stands the player up again.
            EXPECT_EQ(p.state_word, to != 3 ? 1u : state ? 0u : 0x00000A01u);
            EXPECT_EQ(pb.flags8[1], code == -1 ? 0u : 0xFFFFFFFFu);
            EXPECT_EQ(pb.flags8[0], 0x12345678u);
            EXPECT_EQ(g_kind_calls, 1u);  // the player is active
            EXPECT_EQ(p.yaw, 0x234);
        }
}

TEST_F(ScriptWorld, AnInactivePlayerRunsNoKindRoutine) {
    a.GameOp(0x29, {7}, true).Return();
    Begin();
    Area0_SetTables();
    g_set_u32(Area_KindTable(0, KindTable::Objects).addr, kTestPlayerKind);
    g_kind_calls = 0;
    ObjAt(Obj(0)).yaw = 0x1234;
    Frame();
    EXPECT_EQ(g_kind_calls, 0u);
    EXPECT_EQ(ObjAt(Obj(0)).yaw, 0x1234);
    EXPECT_EQ(Gs().progress.weapon_word, 7);
}

// ---- Kill counts and room words ---------------------------------------------------

TEST_F(ScriptWorld, RoomResetClearsKillCounts) {
    struct Case {
        i32 word;
        u32 area, room;  // the room it names (all: area 0xFF)
    } cases[] = {{0xFFFF, 0xFF, 0}, {-1, 0xFF, 0}, {0x0203, 2, 3}, {0x0A01, 10, 1}, {0x09FF, 9, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Reset();
        a.GameOp(0x2D, {c.word}, true).Return();
        Begin();
        for (u8& k : Gs().progress.room_kills) k = 5;
        Gs().progress.set_generations[0] = 5;
        const std::vector<u8> gs = Bytes(kGameState, kGameStateSize);
        Frame();
        std::vector<u8> want = gs;
        const u32 kills = offsetof(GameState, progress) + offsetof(ProgressBlock, room_kills);
        if (c.area == 0xFF) {
            for (u32 i = 0; i < 92; ++i) want[kills + i] = 0;
        } else if (c.area <= 9) {
            const u32 g = Room_GlobalIndex(c.area, c.room);
            if (g < 92) want[kills + g] = 0;
        }
        EXPECT_EQ(Bytes(kGameState, kGameStateSize), want);
    }
}

TEST_F(ScriptWorld, SoundSlotWritesTheRoomsSoundEntry) {
    a.GameOp(0x49, {0x0102, 0x12345, -2}, true).GameOp(0x56, {}, false).Return();
    Begin();
    Gs().loaded_enemy_family = 4;
    Frame();
    const GuestAddr entry = Room_SoundSlot(1, 2);
    EXPECT_EQ(g_u16(entry), 0x2345);
    EXPECT_EQ(g_u16(entry + 2), 0xFFFE);
    EXPECT_EQ(Gs().loaded_enemy_family, -1);
}

// ---- Music streams -------------------------------------------------------------------

using namespace sound_test;

// A stream chunk as the loader leaves it in channel n (inactive).
void LoadStream(u32 n) {
    const std::vector<u8> image = audio_makers::Layer1Image(40, n + 1);
    const GuestAddr block = Crt_malloc(static_cast<u32>(image.size()));
    ASSERT_NE(block, 0u);
    g_write(block, image.data(), static_cast<u32>(image.size()));
    StreamChannel& c = Stream_Channel(n);
    c = StreamChannel{};
    c.source = block;
    c.slot = Strm_OpenMp3Image(block, static_cast<i32>(image.size()), 1);
    ASSERT_GE(c.slot, 0);
}

class ScriptMusic : public ScriptWorld {
   protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        Mix_Reset();
    }
    void TearDown() override { Mix_Reset(); }
    void Streams() {
        SetOptions(1, 15, 15);
        for (u32 n = 0; n < 4; ++n) LoadStream(n);
        Gs().stage = 1, Gs().room = 2;
        g_set_u16(Room_SoundSlot(1, 2) + 2, 0x24);  // bits 2 and 5: channels 2 and 1
    }
};

TEST_F(ScriptMusic, EachBitOfTheSoundOp) {
    struct Case {
        u8 flags;
        i32 word;
        std::function<void()> before;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {0x01, 0x0300, nullptr, [] { EXPECT_EQ(Stream_Channel(3).active, 1); }},
        {0x02, 0x0300, [] { Strm_Start(3); }, [] { EXPECT_EQ(Stream_Channel(3).active, 0); }},
        {0x04, 0x0100, nullptr,
         [] {
             const StreamChannel& c = Stream_Channel(1);
             EXPECT_EQ(c.fade_target, 0);
             EXPECT_EQ(c.fade_flags, 0x80);
             EXPECT_EQ(c.fade_step, 3);
         }},
        {0x10, 0x0000, nullptr,
         [] {
             for (u32 n : {1u, 2u}) {
                 EXPECT_EQ(Stream_Channel(n).fade_target, 0) << n;
                 EXPECT_EQ(g_u16(StreamChannelAddr(n) + 0x10), 0x0280) << n;
             }
             EXPECT_EQ(Stream_Channel(0).fade_flags, 0);
             EXPECT_EQ(Stream_Channel(3).fade_flags, 0);
         }},
        {0x08, 0x0000, nullptr,
         [] {
             EXPECT_EQ(Stream_Channel(1).active, 1);
             EXPECT_EQ(Stream_Channel(2).active, 1);
             EXPECT_EQ(Stream_Channel(0).active, 0);
         }},
        // Bit 4 fades the room's channels before bit 3 starts them: a halt
        // pending on a started channel turns into a rise back.
        {0x18, 0x0000, [] { Strm_Start(1); },
         [] {
             EXPECT_EQ(Stream_Channel(1).fade_flags, 2);
             EXPECT_EQ(Stream_Channel(1).fade_target, 127);
             EXPECT_EQ(Stream_Channel(2).active, 1);
         }},
        // A channel above 3 is left to the stream routines, which refuse it.
        {0x07, 0x0500, nullptr,
         [] {
             for (u32 n = 0; n < 4; ++n) EXPECT_EQ(Stream_Channel(n).fade_flags, 0) << n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        Reset();
        Mix_Reset();
        a.GameOp(0x43, {c.flags, c.word}, true).Return();
        Begin();
        Streams();
        if (c.before) c.before();
        std::vector<std::pair<i32, u32>> kept;
        for (u32 n = 0; n < 4; ++n) kept.push_back({Stream_Channel(n).slot, Stream_Channel(n).source});
        Frame();
        c.check();
        for (u32 n = 0; n < 4; ++n) {
            EXPECT_EQ(Stream_Channel(n).slot, kept[n].first) << n;
            EXPECT_EQ(Stream_Channel(n).source, kept[n].second) << n;
        }
    }
}

// ---- Speech -----------------------------------------------------------------------

TEST_F(ScriptMusic, CutsceneOpPlaysASpeechLine) {
    TempFolder base;
    ASSERT_FALSE(base.path().empty());
    std::filesystem::create_directory(base / "Speech");
    ASSERT_TRUE(audio_makers::WriteFile(base / "Speech/0042.DAT", ToneWav(3000)));
    FileApi_SetBaseFolder(base.path());
    a.GameOp(0x42, {1, 42}, true).Return();
    Begin();
    SetOptions(1, 15, 15);
    Frame();
    EXPECT_EQ(Flag_Check(2, 0), 1u);
    EXPECT_TRUE(Mix_VoiceSlot(0)->playing);
    Voice_Stop();
    FileApi_SetBaseFolder(".");
}

// ---- The cut-scene camera ---------------------------------------------------------

TEST_F(ScriptWorld, CutsceneCameraTakesAndGivesBackTheCamera) {
    for (const i32 cam : {4, 3, 0x10003}) {  // another camera, the current one, a 16-bit 3
        SCOPED_TRACE(cam);
        Reset();
        OpThenMark(0x4A, {cam});
        Begin();
        Gs().camera = 3;
        g_set_i16(kScriptFrameCounter, 40);
        Frame();
        EXPECT_EQ(Flag_Check(1, 10), 1u);
        EXPECT_EQ(Flag_Check(1, 1), 1u);
        EXPECT_EQ(g_i16(kScriptFrameCounter), 1);  // cleared, then the frame's step
        EXPECT_EQ(G(1), 1);                        // went on
    }
    Reset();
    OpThenMark(0x4A, {-2});
    Begin();
    Flag_Set(1, 10, 1);
    Flag_Set(1, 1, 1);
    g_set_i16(kScriptFrameCounter, 40);
    Frame();
    EXPECT_EQ(Flag_Check(1, 10), 0u);
    EXPECT_EQ(Flag_Check(1, 1), 0u);
    EXPECT_EQ(g_i16(kScriptFrameCounter), 1);
    EXPECT_EQ(G(1), 0);  // yielded
}

// ---- Armour pictures ------------------------------------------------------------------

class ScriptArmour : public ScriptWorld {
   protected:
    // Picture and palette in the places the armour file fills.
    void Pictures() {
        for (u32 i = 0; i < 128 * 256; ++i) g_set_u16(0x6C1500 + 2 * i, static_cast<u16>(i * 7 + 1));
        for (u32 i = 0; i < 256; ++i) g_set_u16(0x6D1500 + 2 * i, static_cast<u16>(0x8000 | i));
    }
    std::vector<u16> ReadVram(i16 x, i16 y, i16 w, i16 h) {
        const GuestAddr rect = kFree, out = 0x1800000;
        const i16 r[4] = {x, y, w, h};
        g_write(rect, r, 8);
        g_fill(out, 0, static_cast<u32>(w * h * 2));
        Vram_Read(rect, out);
        std::vector<u16> v(static_cast<size_t>(w * h));
        g_read(out, v.data(), static_cast<u32>(v.size() * 2));
        return v;
    }
};

TEST_F(ScriptArmour, PicturesGoToVideoMemoryWhileTheFlagIsSet) {
    a.GameOp(0x59, {1, 512, 128, 300}, true).Return();
    Begin();
    Pictures();
    Flag_Set(9, 51, 1);
    const u32 depth = Scratch_Depth();
    Frame();
    const std::vector<u16> picture = ReadVram(512, 128, 128, 256);
    for (u32 i = 0; i < picture.size(); i += 97) EXPECT_EQ(picture[i], static_cast<u16>(i * 7 + 1)) << i;
    const std::vector<u16> row = ReadVram(0, 300, 256, 1);
    for (u32 i = 0; i < 256; ++i) EXPECT_EQ(row[i], 0x8000 | i) << i;
    EXPECT_EQ(Scratch_Depth(), depth);
}

TEST_F(ScriptArmour, WithoutTheFlagNothingHappens) {
    a.GameOp(0x59, {1, 512, 128, 300}, true).Return();
    Begin();
    Pictures();
    Frame();
    for (u16 v : ReadVram(512, 128, 128, 256)) ASSERT_EQ(v, 0);
    for (u16 v : ReadVram(0, 300, 256, 1)) ASSERT_EQ(v, 0);
}

// At the edges: a picture past the right or bottom edge is refused whole; the
// palette row is clipped to the image.
TEST_F(ScriptArmour, PicturesAtTheEdges) {
    a.GameOp(0x59, {0, 960, 256, 511}, true).GameOp(0x59, {0, 0, 257, 510}, true).Wait(1);
    a.GameOp(0x59, {0, 896, 256, 600}, true).Return();
    Begin();
    Pictures();
    Flag_Set(9, 51, 1);
    Frame();
    for (u16 v : ReadVram(960, 256, 64, 256)) ASSERT_EQ(v, 0);  // 960 + 128 passes 1024
    for (u16 v : ReadVram(0, 257, 128, 253)) ASSERT_EQ(v, 0);   // 257 + 256 passes 512 (rows 510, 511: palettes)
    EXPECT_EQ(ReadVram(0, 510, 256, 1)[7], 0x8007);
    Frame();
    const std::vector<u16> fits = ReadVram(896, 256, 128, 256);  // 896 + 128 = 1024, 256 + 256 = 512
    EXPECT_EQ(fits[0], 1);
    EXPECT_EQ(fits.back(), static_cast<u16>((128 * 256 - 1) * 7 + 1));
    const std::vector<u16> row = ReadVram(0, 511, 256, 1);
    EXPECT_EQ(row[5], 0x8005);
}

}  // namespace

namespace {

// A flash record outside guest memory stops the thread before the flash.
TEST_F(ScriptWorld, AFlashRecordOutsideGuestMemoryStopsTheThread) {
    a.GameOp(0x4C, {static_cast<i32>(kGuestEnd - 2)}, true).Load(0, Imm(1)).Store(0, Global(1)).Return();
    Begin();
    const std::string err = StderrOf([&] { Frame(); });
    EXPECT_NE(err.find("address outside guest memory"), std::string::npos) << err;
    EXPECT_EQ(G(1), 0);
}

// Body ops on a selection that names no object do nothing and go on.
TEST_F(ScriptWorld, BodyOpsWithoutAnObjectGoOn) {
    a.GameOp(0x12, {5, 0}, true);
    a.GameOp(0x58, {0, 0}, true).GameOp(0x46, {1, 2, 3, 4}, true).GameOp(0x40, {0, 0, 0, 0, 0, 0}, true);
    a.Load(0, Imm(1)).Store(0, Global(1)).Return();
    Begin();
    const std::vector<u8> gs = Bytes(kGameState, kGameStateSize);
    Frame();
    EXPECT_EQ(G(1), 1);
    EXPECT_EQ(Bytes(kGameState, kGameStateSize), gs);
}

}  // namespace
