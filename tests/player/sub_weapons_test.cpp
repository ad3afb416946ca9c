// The sub-weapons in the player room: the hand models after each set-up and
// put-back, a swing, a placement on the floor, the lunge and the blast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "effects/spawners.h"
#include "player/player.h"
#include "player/player_weapons.h"
#include "player/sub_weapons.h"
#include "player/weapon_states.h"
#include "state/aot_record.h"
#include "state/effect_object.h"
#include "state/spawn_script.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "sound/sound_fixture.h"
#include "support/player_room.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using namespace player_test;

constexpr u16 kSub = 0x10, kUp = 0x1000;
constexpr u32 kSpareAnim = 60;  // the fixture animation copied to the sub-weapon files' addresses

class SubWeapons : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    ObjEffRecord& Hand(u32 n) { return ObjEffAt(Gs().obj_effects + n * kObjEffSize); }
    GuestAddr Part(u32 n) { return Obj_Part(P().parts, n); }

    // An animation of `frames` frames at a sub-weapon file address.
    void AnimAt(GuestAddr at, u32 frames) {
        SetAnimLength(kSpareAnim, frames);
        std::memcpy(g_ptr(at), g_ptr(kAnimRecords + kAnimBlock * kSpareAnim), kAnimBlock);
    }
    // An animation of n keys of one frame each at a sub-weapon file address
    // (a start key then counts frames).
    void KeyedAnimAt(GuestAddr at, u32 n) {
        const u32 key = (6 * kBodyParts + 19) & ~3u;
        g_fill(at, 0, sizeof(AnimRecord) + n * key);
        g_ref<AnimRecord>(at).key_count = n;
        for (u32 k = 0; k < n; ++k) g_set_i16(at + sizeof(AnimRecord) + k * key + 2, 2);
    }
    // Standing with the sub-weapon and its rounds, the hand model loaded.
    void Ready(u32 sub, i16 rounds = 5, u32 character = 0) {
        SetCharacter(character, static_cast<u16>(sub << 8 | 1));
        Gs().progress.weapons[0] = InventorySlot{1, 1, 0, 0, 10, 99};
        Gs().progress.weapons[1] = InventorySlot{1, static_cast<u8>(0x10 | sub), 0, 0, rounds, 99};
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        ASSERT_EQ(P().state_word, kWsStand);
    }
    // The sub-weapon press and the use's first frame.
    void Use() {
        Run(1, Pad{0, kSub});
        ASSERT_EQ(P().state_word & 0xFFFF, kWsSubUse);
        Run(1);
        ASSERT_EQ(P().step, 1);
    }
};

// ---- Hand models ------------------------------------------------------------------------

struct HandCase {
    u32 sub;
    u32 character;
    GuestAddr model0, model1;  // model1 0: one record
    i16 x, y, z;
    i16 pitch;
    u8 state, trail;
};

TEST_F(SubWeapons, SetUpsAndPutBacksHangTheHandModels) {
    const HandCase cases[] = {
        {1, 1, 0x67C988, 0x67C878, -170, 0, 100, -900, 0, 0}, {7, 1, 0x67C988, 0x67C878, -170, 0, 100, -900, 0, 1},
        {2, 0, 0x67CA00, 0, -120, 0, 40, -900, 1, 0},         {3, 1, 0x67C508, 0, -180, -160, 0, 0, 0, 0},
        {3, 0, 0x67C508, 0, -130, -160, 0, 0, 0, 0},          {4, 1, 0x67C50C, 0, -180, -160, 0, 0, 0, 0},
        {4, 0, 0x67C50C, 0, -130, -110, -50, 0, 0, 0},        {6, 0, 0x67C50C, 0, -130, -110, -50, 0, 0, 0},
        {8, 1, 0x67C50C, 0, -120, 0, 40, -900, 1, 1},         {9, 1, 0x67C508, 0, -180, -60, 0, 0, 0, 0},
        {9, 0, 0x67C508, 0, -130, -110, -50, 0, 0, 0},
    };
    for (const HandCase& c : cases) {
        SetCharacter(c.character, static_cast<u16>(c.sub << 8 | 1));
        EnterPlayer(0, 0, -2000, 0);
        g_fill(Gs().obj_effects, 0, 2 * kObjEffSize);
        Player_LoadWeapons(player());
        const GuestAddr rest = Part(12);
        for (u32 n = 0; n < (c.model1 ? 2u : 1u); ++n) {
            const ObjEffRecord& r = Hand(n);
            EXPECT_EQ(r.flags, 3u) << c.sub << "/" << n;
            EXPECT_EQ(r.mesh, n ? c.model1 : c.model0) << c.sub << "/" << n;
            EXPECT_EQ(r.owner, rest) << c.sub;
            EXPECT_EQ(r.kind, 3) << c.sub;
            EXPECT_EQ(r.state, c.state) << c.sub;
            EXPECT_EQ(r.x, c.x) << c.sub << " character " << c.character;
            EXPECT_EQ(r.y, c.y) << c.sub << " character " << c.character;
            EXPECT_EQ(r.z, c.z) << c.sub << " character " << c.character;
            EXPECT_EQ(r.pitch, c.pitch) << c.sub;
            EXPECT_EQ(r.trail_colour, c.trail) << c.sub;
        }
        if (!c.model1) {
            EXPECT_EQ(Hand(1).flags, 0u) << c.sub;
        }

        // A use moved the model: the put-back returns it. The charges and
        // the grenade only re-attach it; the others rebuild the record.
        ObjEffRecord& r = Hand(0);
        r.mesh = 0x111;
        r.owner = Part(6);
        r.x = 5;
        r.trail_colour = 7;
        r.flags |= 0x8000;
        Flag_Set(kFlagCamZonesOff, 1);
        RoutineCall(g_u32(kSubPutBacks + 4 * c.sub), player());
        const bool attach_only = c.sub == 3 || c.sub == 4 || c.sub == 6;
        EXPECT_EQ(r.owner, rest) << c.sub;
        EXPECT_EQ(r.x, c.x) << c.sub;
        EXPECT_EQ(r.z, c.z) << c.sub;
        EXPECT_EQ(r.mesh, attach_only ? 0x111u : c.model0) << c.sub;
        EXPECT_EQ(r.flags, attach_only ? 0x8003u : 3u) << c.sub;
        // The knives' put-back leaves the trail colour of sub-weapon 7 at 0.
        EXPECT_EQ(r.trail_colour, attach_only ? 7 : (c.sub == 8 ? 1 : 0)) << c.sub;
        const bool clears_flag = c.sub == 1 || c.sub == 7 || c.sub == 2 || c.sub == 8;
        EXPECT_EQ(Flag_Check(kFlagCamZonesOff), clears_flag ? 0u : 1u) << c.sub;
    }
}

// ---- The swing ------------------------------------------------------------------------------

TEST_F(SubWeapons, TheSwingPublishesTheProbeOnFrameFiveAndEndsStanding) {
    struct Case {
        u32 sub;
        GuestAddr anim;
        i16 kind_word;
    } cases[] = {{1, 0x67CB68, 16}, {2, 0x67CEF4, 32}, {7, 0x67CB68, 16}};
    for (const Case& c : cases) {
        AnimAt(c.anim, 24);
        Ready(c.sub);
        Use();
        EXPECT_EQ(P().hit_cooldown, 9) << c.sub;  // 10, counted down at the end of the pass
        EXPECT_EQ(Flag_Check(kFlagCamZonesOff), 1u);
        bool probed = false;
        for (int i = 0; i < 40 && P().state_word != kWsStand; ++i) {
            g_set_i16(kProbeKindWord, 0);
            Flag_Set(kFlagProbe, 0);
            Run(1);
            if (P().state_word == kWsStand) break;
            if (P().anim_frame == 5) {
                probed = true;
                EXPECT_EQ(g_i16(kProbeKindWord), c.kind_word) << c.sub;
                EXPECT_EQ(Flag_Check(kFlagProbe), 1u);
                EXPECT_EQ(g_i16(kProbePoint), P().x);
                EXPECT_EQ(g_i16(kProbePoint + 2), P().y);
                EXPECT_EQ(g_i16(kProbePoint + 4), P().z + 1200);
            } else {
                EXPECT_EQ(Flag_Check(kFlagProbe), 0u) << "frame " << P().anim_frame;
            }
        }
        EXPECT_TRUE(probed) << c.sub;
        EXPECT_EQ(P().state_word, kWsStand) << c.sub;
        EXPECT_EQ(W().idle_timer, 512);
        EXPECT_EQ(Flag_Check(kFlagCamZonesOff), 0u);
        EXPECT_EQ(P().flags & 0x100u, 0u);
        EXPECT_EQ(Hand(0).owner, Part(12)) << c.sub;
    }
}

TEST_F(SubWeapons, UpHeldFromFrameTwentyWalksOffTheSwing) {
    AnimAt(0x67CB68, 30);
    Ready(1);
    Use();
    for (int i = 0; i < 40 && P().state_word == kWsSubUse + 0x10000; ++i) {
        const bool late = P().anim_frame >= 19;
        Run(1, Pad{kUp, 0});
        if (!late) {
            EXPECT_EQ(P().state_word & 0xFFFF, kWsSubUse) << "frame " << P().anim_frame;
        }
    }
    EXPECT_EQ(P().state_word & 0xFFFF, 0x0201u);
    EXPECT_EQ(P().anim_frame, 20);
    EXPECT_EQ(Flag_Check(kFlagCamZonesOff), 0u);
    EXPECT_EQ(Hand(0).owner, Part(12));
}

TEST_F(SubWeapons, TheSwingStrikesADummyInReachWithItsKind) {
    AnimAt(0x67CB68, 24);
    Ready(1);
    const GuestAddr t = MakeTarget(3, 0, 0, -1400);
    Use();
    int hits = 0;
    for (int i = 0; i < 10; ++i) {
        ObjAt(t).hit_kind = 0;
        Run(1);
        if (ObjAt(t).hit_kind == 16) ++hits;
    }
    EXPECT_GT(hits, 1);
}

TEST_F(SubWeapons, TheProbeKindWordFollowsTheWeaponAndSubWeapon) {
    struct Case {
        u16 word;
        i16 kind, dy;
    } cases[] = {{0x000B, 48, 700}, {0x010B, 48, 700}, {0x0701, 16, 0}, {0x0801, 32, 0}, {0x0301, 99, 0}};
    for (const Case& c : cases) {
        SetCharacter(0, c.word);
        EnterPlayer(100, 0, -2000, 1024);  // facing +x
        g_set_i16(kProbeKindWord, 99);
        Flag_Set(kFlagProbe, 0);
        Weapon_Probe(player());
        EXPECT_EQ(g_i16(kProbeKindWord), c.kind) << std::hex << c.word;
        EXPECT_EQ(g_i16(kProbePoint), 100 + 1200) << std::hex << c.word;
        EXPECT_EQ(g_i16(kProbePoint + 2), P().y + c.dy) << std::hex << c.word;
        EXPECT_EQ(g_i16(kProbePoint + 4), -2000) << std::hex << c.word;
        EXPECT_EQ(Flag_Check(kFlagProbe), 1u);
    }
}

// ---- Throws and placements --------------------------------------------------------------------

// The charge as the thrown objects' pass finds it in the frame it is placed
// (its fuse of 0 sets it off in that same pass).
ObjEffRecord g_charge_seen{};
bool g_charge_found = false;
void SeeCharge(const char* what) {
    if (std::string(what) != "Thrown_Update") return;
    for (u32 n = 1; n < kObjEffAllocCount; ++n) {
        const ObjEffRecord& r = ObjEffAt(Gs().obj_effects + kObjEffSize * n);
        if ((r.flags & 1) && r.kind == 3 && r.state == 3) {
            g_charge_seen = r;
            g_charge_found = true;
        }
    }
}

TEST_F(SubWeapons, ASingleChargeIsPlacedOnTheFloorBelowTheHand) {
    AnimAt(0x67CB8C, 20);
    Ready(4, 3);
    Use();
    g_charge_found = false;
    Routine_SetObserver(SeeCharge);
    for (int i = 0; i < 10 && P().anim_frame < 6; ++i) Run(1);
    Routine_SetObserver(nullptr);
    ASSERT_EQ(P().anim_frame, 6);
    ASSERT_TRUE(g_charge_found);
    const ObjEffRecord* charge = &g_charge_seen;
    EXPECT_EQ(charge->flags, 3u);
    EXPECT_EQ(charge->mesh, kChargeModel);
    EXPECT_EQ(charge->owner, 0u);
    EXPECT_EQ(charge->kind, 3);
    EXPECT_EQ(charge->state, 3);
    EXPECT_EQ(charge->counter, 0);
    EXPECT_EQ(charge->pitch, 2048);
    EXPECT_EQ(charge->y, 0);  // on the ground floor
    EXPECT_EQ(Gs().progress.weapons[1].count, 2);
    EXPECT_EQ(Gs().progress.weapons[1].uses, 1);
    for (u32 n = 1; n < kObjEffAllocCount; ++n) EXPECT_EQ(Hand(n).flags & 1, 0u) << "it went off: " << n;
}

TEST_F(SubWeapons, NoFloorBelowTheHandPlacesNothingAndUsesNoRound) {
    AnimAt(0x67CB8C, 20);
    Ready(4, 3);
    Use();
    // Tipped forward the hand's axis runs level and meets no floor.
    for (int i = 0; i < 10 && P().anim_frame < 7; ++i) {
        P().pitch = 1024;
        Run(1);
    }
    ASSERT_GE(P().anim_frame, 7);
    for (u32 n = 1; n < kObjEffAllocCount; ++n) EXPECT_EQ(Hand(n).flags, 0u) << n;
    EXPECT_EQ(Gs().progress.weapons[1].count, 3);
    EXPECT_EQ(Gs().progress.weapons[1].uses, 0);
}

// ---- The lunge and the blast -----------------------------------------------------------------

TEST_F(SubWeapons, TheLungeThrowsBackOnFrameTenAndEasesBy30) {
    KeyedAnimAt(kLungeAnim, 28);
    Ready(5);
    Use();
    for (int i = 0; i < 30 && P().state_word != kWsStand; ++i) {
        Run(1);
        const i32 f = P().anim_frame;
        if (P().state_word == kWsStand) break;
        const i32 want = f < 10 ? 0 : (f <= 18 ? -350 + 30 * (f - 10) : 0);
        EXPECT_EQ(P().move[2], want) << "frame " << f;
    }
    EXPECT_EQ(P().state_word, kWsStand);
    EXPECT_EQ(P().move[2], 0);
}

// The strike of frame 10 starts the muzzle flash: a light slot of the player
// taken in that frame and no other (the slots are cleared before each frame).
TEST_F(SubWeapons, TheLungeStrikesOnFrameTenOnly) {
    KeyedAnimAt(kLungeAnim, 28);
    Ready(5);
    Use();
    std::vector<i32> struck;
    for (int i = 0; i < 30 && P().state_word != kWsStand; ++i) {
        P().lights[0] = LightSlot{};
        P().lights[1] = LightSlot{};
        Run(1);
        if ((P().lights[0].flags | P().lights[1].flags) & kLightInUse) struck.push_back(P().anim_frame);
    }
    EXPECT_EQ(struck, std::vector<i32>{10});
    EXPECT_EQ(P().state_word, kWsStand);
}

TEST_F(SubWeapons, TheBlastTakesAStageEffectFromTheTopOfThePool) {
    for (const bool full : {false, true}) {
        AnimAt(kBlastAnim0, 20);
        Ready(9);
        const GuestAddr pool = Gs().stage_effects;
        const u32 count = StageEffCount();
        ASSERT_NE(pool, 0u);
        ASSERT_GT(count, 2u);
        g_fill(pool, 0, count * kStageEffSize);
        if (full)
            for (u32 n = 0; n < count; ++n) g_ref<StageEffRecord>(pool + n * kStageEffSize).flags |= 1;
        P().x = 300;
        Use();
        for (int i = 0; i < 10 && P().anim_frame < 7; ++i) Run(1);
        ASSERT_EQ(P().anim_frame, 7);
        u32 found = 0;
        GuestAddr at = 0;
        for (u32 n = 0; n < count; ++n) {
            const GuestAddr r = pool + n * kStageEffSize;
            if (g_u8(r + 1) == 22) ++found, at = r;
        }
        if (full) {
            EXPECT_EQ(found, 0u);
            continue;
        }
        ASSERT_EQ(found, 1u);
        EXPECT_EQ(at, pool + (count - 1) * kStageEffSize);
        EXPECT_EQ(g_u8(at) & 1, 1);
        EXPECT_EQ(g_i16(at + 0x10), P().x);
        EXPECT_EQ(g_i16(at + 0x12), P().y);
        EXPECT_EQ(g_i16(at + 0x14), P().z);
    }
}

}  // namespace

namespace {

using namespace player_test;

// The sources of the thrown object's spawners, as their start step reads them.
constexpr u32 kNoteSourceId = 0x4DD880;  // a test id no other player test uses
std::vector<GuestAddr> g_thrown_sources;
u32 NoteSourceThenStart(u32 e) {
    if (EffAt(e).descriptor == kThrownObject) g_thrown_sources.push_back(EffAt(e).source);
    return K2_Emitter2Start(e);
}
VSN_ROUTINE_TABLE(zz_sub_weapons_test, RoutineEntry{kNoteSourceId, NoteSourceThenStart, "Test_NoteSourceThenStart"});

// The throw and the charge line with sound effects 32, 34 and 36 in a
// one-entry bank; each channel records the effect id that started it.
class SubWeaponSounds : public SubWeapons {
   protected:
    void SetUp() override {
        SubWeapons::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        // One entry and one wave for each id, so no effect stands in for another.
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}, {1, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(4000, 550.0),
                              sound_test::ToneWav(4000, 660.0)});
        sound_test::SetDescriptor(32, 0, 1, 0);
        sound_test::SetDescriptor(34, 0, 1, 1);
        sound_test::SetDescriptor(36, 0, 1, 2);
    }
    void TearDown() override {
        Mix_Reset();
        SubWeapons::TearDown();
    }
    // Frames of the use up to animation frame `last`; the effect ids started
    // on each frame, by the frame they started on.
    std::vector<std::vector<u32>> UseTo(i32 last) {
        std::vector<std::vector<u32>> by_frame(static_cast<size_t>(last) + 1);
        for (int i = 0; i < 12 && P().anim_frame < last; ++i) {
            g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
            Run(1);
            std::vector<u32> ids;
            for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
            std::sort(ids.begin(), ids.end());
            const i32 f = P().anim_frame;
            if (f >= 0 && f <= last) by_frame[static_cast<size_t>(f)] = ids;
        }
        EXPECT_EQ(P().anim_frame, last);
        return by_frame;
    }
};

TEST_F(SubWeaponSounds, TheThrowSpawnsFromAPointInPlayerWorkWithItsThreeSounds) {
    g_thrown_sources.clear();
    g_set_u32(kSpawnerStepTable, kNoteSourceId);
    // The spark's and the thrown object's scripts: each its end marker alone.
    g_fill(kThrowSpark, 0, 2 * kSpawnEntrySize);
    g_set_u32(kThrowSpark, kSpawnScriptEnd);
    g_set_u32(kThrownObject, kSpawnScriptEnd);
    AnimAt(0x67C9F4, 20);
    Ready(3, 3);
    P().yaw = 700;
    g_fill(player() + kPlayerWorkOffset + kThrowPointOffset, 0x55, 8);
    Use();
    const auto sounds = UseTo(6);
    for (i32 f = 0; f < 6; ++f) EXPECT_TRUE(sounds[f].empty()) << f;
    EXPECT_EQ(sounds[6], (std::vector<u32>{32, 34, 36}));
    EXPECT_EQ(Gs().progress.weapons[1].count, 2);
    EXPECT_EQ(Gs().progress.weapons[1].uses, 1);
    // The floor point under the hand, with the player's yaw, kept in PlayerWork.
    const GuestAddr p = player() + kPlayerWorkOffset + kThrowPointOffset;
    EXPECT_EQ(g_i16(p + 2), 0);  // on the ground floor
    EXPECT_NE(g_u16(p), 0x5555);
    EXPECT_NE(g_u16(p + 4), 0x5555);
    EXPECT_EQ(g_i16(p + 6), 700);
    // The thrown object's spawner starts with that point as its source
    // (+0xA0), as its first step reads it.
    EXPECT_EQ(g_thrown_sources, std::vector<GuestAddr>{p});
    // Later frames throw nothing more.
    Run(1);
    EXPECT_EQ(Gs().progress.weapons[1].count, 2);
}

TEST_F(SubWeaponSounds, NoFloorBelowTheHandThrowsNothing) {
    AnimAt(0x67C9F4, 20);
    Ready(3, 3);
    const GuestAddr p = player() + kPlayerWorkOffset + kThrowPointOffset;
    Use();
    std::vector<u32> heard;
    for (int i = 0; i < 10 && P().anim_frame < 7; ++i) {
        P().pitch = 1024;  // the hand's axis runs level
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        Run(1);
        for (u32 n : sound_test::ChannelsInUse()) heard.push_back(Effect_Channel(n).group);
    }
    ASSERT_GE(P().anim_frame, 7);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(g_i16(p + 6), 0);  // no yaw written
    EXPECT_EQ(Gs().progress.weapons[1].count, 3);
    EXPECT_EQ(Gs().progress.weapons[1].uses, 0);
}

// A charge line with no object-effect record free places nothing: the use
// shows the sub-weapon panel at its start, uses no round and sounds nothing.
TEST_F(SubWeaponSounds, AChargeLineThatPlacesNothingUsesNoRoundAndSoundsNothing) {
    AnimAt(0x67CB8C, 20);
    Ready(6, 3);
    Gs().weapon_panel_frames = 9;
    Gs().sub_panel_frames = 0;
    for (u32 n = 0; n < kObjEffAllocCount; ++n) {
        if (Hand(n).flags & 1) continue;
        Hand(n).flags = 1;
        Hand(n).kind = 9;  // some other object effect
    }
    Use();
    // Sub_AmmoUse(0) on the use's first frame: the panels, no round.
    EXPECT_EQ(Gs().weapon_panel_frames, 0);
    EXPECT_EQ(Gs().sub_panel_frames, 100);
    const auto sounds = UseTo(7);
    for (const auto& s : sounds) EXPECT_TRUE(s.empty());
    for (u32 n = 1; n < kObjEffAllocCount; ++n) EXPECT_NE(Hand(n).kind, 3) << n;
    EXPECT_EQ(Gs().progress.weapons[1].count, 3);
    EXPECT_EQ(Gs().progress.weapons[1].uses, 0);
}

TEST_F(SubWeaponSounds, ASingleChargeSoundsThirtyTwoAndThirtyFourOnItsFrame) {
    AnimAt(0x67CB8C, 20);
    Ready(4, 3);
    Use();
    const auto sounds = UseTo(6);
    for (i32 f = 0; f < 6; ++f) EXPECT_TRUE(sounds[f].empty()) << f;
    EXPECT_EQ(sounds[6], (std::vector<u32>{32, 34}));
}

}  // namespace
