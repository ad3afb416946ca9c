// A room for the creature tests, on the player room: creatures with a part
// chain of a chosen length, attack-box lists, a shot injector, and the probe
// family: six EnemyStateTables in a heap block whose entries are routine ids
// of this fixture's own, each logging its call ("main1", "think2", ...) and
// then running what the protocol gives that entry (main 1..3 run Normal, Hit
// and Die; hit 0 runs the damage step with the probe's rules). A test may
// take over any entry with `on_call`. The probe's hooks log their step too
// ("pre_save", "before_main", "after_main", "timer", "removal").
//
// For the family tests: a body maker, a family's start-up run with its model
// at the family's fixed address for the start-up only, frame-flag bitmaps
// of the room's animations, and the random draws: the next ones read
// without using them, a search for a seed whose next draws pass a test, and
// how many draws a step used.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "support/player_room.h"

namespace creature_test {

// Whether a family's six tables follow each other in the image from its
// main table on, each as long as its descriptor counts them (main
// kMainEntries, think, act and attack-hit `actions`, hit and die
// `hit_entries`), the last ending at `end`.
::testing::AssertionResult TablesChained(const CreatureFamily& family, GuestAddr end);

inline constexpr u32 kProbeActions = 12;
inline constexpr u32 kProbeHitEntries = 4;
inline constexpr u32 kCreatureParts = 20;

class CreatureRoomTest : public player_test::PlayerRoomTest {
   public:
    // The probe routines' calls back into the fixture.
    void Log(std::string what) { log_.push_back(std::move(what)); }
    bool Call(CreatureTable table, u32 index, GuestAddr creature) {
        return on_call ? on_call(table, index, creature) : false;
    }
    void RunDefault(CreatureTable table, u32 index, GuestAddr creature);

   protected:
    void SetUp() override;
    void TearDown() override;

    // An active, visible, targetable creature in slot `slot` with a body of
    // `parts` parts (each 100 above the one before), its matrices built; in
    // top state 1 action 0.
    GuestAddr MakeCreature(u32 slot, i16 x, i16 y, i16 z, i16 yaw = 0, u32 parts = kCreatureParts);
    // The attack-box list (the more bytes set here) on the creature.
    void SetBoxes(GuestAddr creature, std::vector<AttackBox> boxes);
    // A shot as the shot test leaves it: hit fields and StateWord 0x2.
    void Shoot(GuestAddr creature, u16 damage, i16 kind = 2, i16 direction = 0, u16 attack_flags = 0);
    // One probe frame of the creature.
    void ProbeFrame(GuestAddr creature) { Creature_FrameOf(creature, probe_); }

    // A body of `parts` parts at `model`, each hanging from the one before
    // 100 above it.
    static void MakeBody(GuestAddr model, u32 parts);
    // Runs a family's start-up on the creature with a body of `parts` parts
    // at the family's fixed model address and the word at `set_word` (the
    // family's fixed animation set) zero, for the call only: what the room
    // keeps there (the player room's animations) is put back afterwards.
    // The creature's parts are freed first, as the start-up makes its own.
    void StartUpWithModel(GuestAddr creature, GuestAddr model, u32 parts, GuestAddr set_word, u32 (*start_up)(u32));
    // The frame-flag bit of every frame of the room's animation n (0 or 1).
    static void SetFrameFlag(u32 n, u32 bit);
    // The next n draws of Rand8, the state left as it was.
    static std::vector<u32> Draws(u32 n);
    // Seeds the random state with the first seed from 1 on whose next n
    // draws pass the test, and gives it (0 and a failure when none does).
    static u16 SeedWhere(u32 n, const std::function<bool(const std::vector<u32>&)>& ok);
    // How many draws lie between a state and the current one (up to 16; 99
    // when none fits).
    static u32 DrawsSince(u16 before);

    // What each probe entry does; return true to skip the protocol's default.
    std::function<bool(CreatureTable table, u32 index, GuestAddr creature)> on_call;
    CreatureFamily probe_{};
    DamageRules rules_{};
    std::vector<std::string> log_;
    GuestAddr tables_ = 0;
};

}  // namespace creature_test
