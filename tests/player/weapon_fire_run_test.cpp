// Weapon 7's burst through the real frame loop: the pads come from the
// loop's poll through the input layer's words, and a test task runs the
// player's frame once a pass, as the game task does. Each shot hits the
// dummy ahead, spends a round, counts a shot and starts the weapon's two
// effects; the burst ends on the last round in Hold without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/pad_frame_loop.h"
#include "support/player_room.h"
#include "world/animation.h"

namespace {

using namespace player_test;

constexpr u32 kBurstTaskId = 0x4DD91C;
constexpr u16 kAim = 0x08, kFire = 0x20;
constexpr GuestAddr kEffects[] = {0x67C264, 0x67C290};

GuestAddr g_player = 0;
u32 g_fire_from = ~0u;  // the first pass whose pad holds fire too

u32 BurstTask(u32) {
    for (;;) {
        Player_Handler(g_player);
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_weapon_fire_run_test, RoutineEntry{kBurstTaskId, BurstTask, "Test_BurstTask"});

// Part 0 of every key of every animation of both sets turned a quarter
// about x: the body, and the gun part's axis with it, lie along the facing.
void LayBodiesForward() {
    const u32 key = (6 * kBodyParts + 19) & ~3u;
    for (const GuestAddr set : {kSetWeapon, kSetHeavy}) {
        for (u32 n = 0; n < kSetAnims / 2; ++n) {
            const GuestAddr a = g_u32(set + 4 * n);
            for (u32 k = 0; k < g_ref<AnimRecord>(a).key_count; ++k)
                g_set_i16(a + sizeof(AnimRecord) + k * key + 4 + 12, 1024);
        }
    }
}

class WeaponFireRun : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCollisionGroups(OpenRoomGroups());
        SetCharacter(0, 7);
        LayBodiesForward();
        EnterPlayer(0, 0, -8000, 0);
        Run(1);
        Gs().progress.weapons[0] = InventorySlot{1, 7, 0, 0, 5, 99};
        for (const GuestAddr d : kEffects) g_set_u32(d, 0xFFFFFFFF);  // empty spawn scripts
        g_player = player();
        g_fire_from = ~0u;
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        sound_test::SetDescriptor(16, 0, 1, 0);
        sound_test::SetDescriptor(17, 0, 1, 0);
    }
    void TearDown() override {
        pad_loop::Stop();
        Mix_Reset();
        PlayerRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }
    u32 State() { return P().state_word & 0xFFFFFF; }
    static std::vector<GuestAddr> Spawned() {
        std::vector<GuestAddr> v;
        for (u32 k = 0; k < EffectCount(); ++k) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + k * kEffectObjectSize);
            if (e.descriptor != 0) v.push_back(e.descriptor);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<u32> Sounds() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        return ids;
    }
};

TEST_F(WeaponFireRun, AShotEveryThirdPassHitsTheDummyAndTheLastEndsInHoldWithoutAClick) {
    const GuestAddr t = MakeTarget(2, 0, 0, -4000);
    pad_loop::Start([](u32 pass) -> u16 { return pass < g_fire_from ? kAim : u16{kAim | kFire}; });
    Task_Start(0, kBurstTaskId);
    u32 pass = 0;
    for (; pass < 30 && State() != kWsHold; ++pass) ASSERT_TRUE(Frame_Pass());
    ASSERT_EQ(State(), kWsHold) << "aim alone raises the weapon to Hold";
    g_fire_from = pad_loop::g_polls;

    std::vector<u32> shots;
    bool clicked = false;
    for (u32 k = 0; k < 60 && (k == 0 || State() != kWsHold); ++k) {
        g_fill(Gs().effect_objects, 0, EffectCount() * kEffectObjectSize);
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        ObjAt(t).hit_kind = 0;
        ObjAt(t).hit_cooldown = 0;
        const i32 counted = Gs().shots_fired;
        const i16 rounds = Gs().progress.weapons[0].count;
        ASSERT_TRUE(Frame_Pass());
        const std::vector<u32> sounds = Sounds();
        clicked = clicked || std::find(sounds.begin(), sounds.end(), 17u) != sounds.end();
        if (Gs().shots_fired == counted) {
            EXPECT_EQ(ObjAt(t).hit_kind, 0) << k;
            continue;
        }
        shots.push_back(k);
        EXPECT_EQ(Gs().shots_fired, counted + 1) << k;
        EXPECT_EQ(Gs().progress.weapons[0].count, rounds - 1) << k;
        EXPECT_EQ(ObjAt(t).hit_kind, 7) << k;
        EXPECT_EQ(Spawned(), (std::vector<GuestAddr>{0x67C264, 0x67C290})) << k;
        EXPECT_EQ(sounds, std::vector<u32>{16}) << k;
    }
    ASSERT_EQ(shots.size(), 5u);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], 3u) << i;
    EXPECT_EQ(State(), kWsHold);
    EXPECT_EQ(Gs().progress.weapons[0].count, 0);
    EXPECT_FALSE(clicked);
    // Fire held on in Hold without rounds: still no click, as no new press comes.
    for (int k = 0; k < 3; ++k) {
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        ASSERT_TRUE(Frame_Pass());
        EXPECT_TRUE(Sounds().empty());
    }
}

}  // namespace
