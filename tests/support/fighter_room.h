// A room for the fighter tests, on the player room: the player in slot 0 and
// two fighters' bodies (18 parts each) at the two sides' model addresses,
// with an animation set of 27 animations of chosen lengths, attack windows
// on any of them, and frames of the fighters' handlers with the pad-1 and
// pad-2 words written before each frame. Model addresses and the animation
// set's offset are parameters, so other families place their data where
// their sides say.
#pragma once
#include <functional>
#include <vector>

#include "creatures/creature_records.h"
#include "guest/types.h"
#include "support/player_room.h"

namespace fighter_test {

inline constexpr u32 kFighterParts = 18;
inline constexpr u32 kFighterAnims = 27;
inline constexpr GuestAddr kFighterModel1 = 0x662500, kFighterModel2 = 0x638000;
inline constexpr u32 kFighterAnimSet = 0x2D4C;  // model-relative
inline constexpr GuestAddr kFighterAnimRecords = 0x6A0000;
inline constexpr u32 kFighterAnimBlock = 0x1000;

// Pad words of one frame for both pads.
struct Pads {
    u16 held1 = 0, pressed1 = 0, held2 = 0, pressed2 = 0;
};

// One row of a Pick table: the Pick run alone on a fighter in (1, action,
// 1, 0) at yaw 1000, with the held and pressed copies and the head angle in
// its work block; the StateWord it leaves, (1, want, 0, variant) or the
// same one (kPickStays), and the yaw's change.
struct PickCase {
    u32 pick, action;
    u16 held, pressed;
    i16 angle;
    u32 want, variant;
    i32 turn;
};
inline constexpr u32 kPickStays = 0xFFFFFFFF;
// What one attack did, frame by frame (FighterRoomTest::TraceAttack).
struct AttackTrace {
    std::vector<i32> hits;  // the animation frames on which a blow landed on the foe
    i32 end = -1;           // the frame on which Stand (1, 0, 0, 0) was written
    i32 chain = -1;         // the frame on which another attack replaced it
    i32 turned = 0;         // the yaw's change while it ran (-2048..2047)
};

// A spawn script whose one sprite comes late, so a spawner attached to it is
// still alive when a frame is read.
void LateSpawnScript(GuestAddr script);
// The live spawners running the script at `descriptor` (a spawner reads on
// past the entries it has run); freed when `take`, so the pool never fills.
u32 LiveSpawners(GuestAddr descriptor, bool take = false);

// Expects the words from `at` to be these routine ids, each with a routine.
void ExpectRoutineWords(GuestAddr at, const std::vector<u32>& ids);
// Expects the eight words from `table` to be model + each offset.
void ExpectModelTable(GuestAddr table, GuestAddr model, const std::vector<u32>& offsets);

class FighterRoomTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override;

    // Model data of `parts` parts at `model` whose animation set (at model +
    // set_offset) names the fixture's 27 animations.
    void MakeFighterModel(GuestAddr model, u32 set_offset = kFighterAnimSet, u32 parts = kFighterParts);
    // Animation n: every key lasts `frames` frames; it carries the windows (more bytes set here).
    void SetFighterAnim(u32 n, u32 frames, std::vector<AttackBox> windows = {});
    // Animation n with a key per entry of `frames` (each that many frames
    // long) and an end key; at most 32 keys.
    void SetFighterKeys(u32 n, const std::vector<u32>& frames, std::vector<AttackBox> windows = {});
    // The KIno moves' animations (also the wave twin's), long enough to show
    // their frames; a start at key k shows frame k x that key's length:
    // 1 and 5 of 60 frames, 7 (starting at key 2) from frame 2, 6 (starting
    // at key 14) from frame 14.
    void SetKInoMoveAnims();
    // A wave character's room: fighter model 1 whose animation set lies
    // where Stage_Load puts the weapon set (kAnimSetWeapon), and the room's
    // entry point at the origin facing 0.
    void MakeWaveRoom();
    // Object slot `slot` cleared and put at (x, y, z) facing yaw, kind byte
    // `kind`, in StateWord 0 (its init runs first).
    GuestAddr PlaceFighter(u32 slot, u8 kind, i16 x, i16 y, i16 z, i16 yaw = 0);
    // n frames: pads(i) written, then each handler of `handlers` (routine ids) on its slot.
    void RunFighters(u32 frames, const std::vector<std::pair<u32, GuestAddr>>& handlers,
                     const std::function<Pads(u32)>& pads = {});

    // The room's object pool carved again with `slots` slots, creatures
    // spawning above slot `reserve`, and the player entered again.
    void SetObjectPool(u32 slots, u32 reserve);

    // Each row on `fighter`; `held`, `pressed` and `angle` are the work block's
    // words; `also` checks more after each row.
    void CheckPicks(GuestAddr fighter, GuestAddr held, GuestAddr pressed, GuestAddr angle,
                    const std::vector<PickCase>& cases, const std::function<void(const PickCase&)>& also = {});
    // The attacker's handler from StateWord `state` for up to `frames` frames
    // with the pads, the foe 600 ahead on z (4000 when `far`), neither pushed
    // off the other; before each frame the foe's flash frames and pending hit
    // are cleared. It stops at the first change of the StateWord after the
    // entry frame.
    AttackTrace TraceAttack(u32 handler, GuestAddr attacker, GuestAddr foe, u32 state, u32 frames, Pads pads,
                            bool far = false);

    GuestAddr Slot(u32 n) const { return objects_ + 608 * n; }
};

}  // namespace fighter_test
