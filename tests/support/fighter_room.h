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

class FighterRoomTest : public player_test::PlayerRoomTest {
protected:
    void SetUp() override;

    // Model data of `parts` parts at `model` whose animation set (at model +
    // set_offset) names the fixture's 27 animations.
    void MakeFighterModel(GuestAddr model, u32 set_offset = kFighterAnimSet, u32 parts = kFighterParts);
    // Animation n: every key lasts `frames` frames; it carries the windows (more bytes set here).
    void SetFighterAnim(u32 n, u32 frames, std::vector<AttackBox> windows = {});
    // Animation n with `keys` keys (at most 30) of `frames` frames each and the windows.
    void SetFighterKeys(u32 n, u32 frames, u32 keys, std::vector<AttackBox> windows = {});
    // Object slot `slot` cleared and put at (x, y, z) facing yaw, kind byte
    // `kind`, in StateWord 0 (its init runs first).
    GuestAddr PlaceFighter(u32 slot, u8 kind, i16 x, i16 y, i16 z, i16 yaw = 0);
    // n frames: pads(i) written, then each handler of `handlers` (routine ids) on its slot.
    void RunFighters(u32 frames, const std::vector<std::pair<u32, GuestAddr>>& handlers,
                     const std::function<Pads(u32)>& pads = {});

    GuestAddr Slot(u32 n) const { return objects_ + 608 * n; }
};

}  // namespace fighter_test
