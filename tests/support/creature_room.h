// A room for the creature tests, on the player room: creatures with a part
// chain of a chosen length, attack-box lists, a shot injector, and the probe
// family: six EnemyStateTables in a heap block whose entries are routine ids
// of this fixture's own, each logging its call ("main1", "think2", ...) and
// then running what the protocol gives that entry (main 1..3 run Normal, Hit
// and Die; hit 0 runs the damage step with the probe's rules). A test may
// take over any entry with `on_call`. The probe's hooks log their step too
// ("pre_save", "before_main", "after_main", "timer", "removal").
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "support/player_room.h"

namespace creature_test {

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

    // What each probe entry does; return true to skip the protocol's default.
    std::function<bool(CreatureTable table, u32 index, GuestAddr creature)> on_call;
    CreatureFamily probe_{};
    DamageRules rules_{};
    std::vector<std::string> log_;
    GuestAddr tables_ = 0;
};

}  // namespace creature_test
