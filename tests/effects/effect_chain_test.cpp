// The reuse chain under a random run of sprites of every look: allocations
// from the back (recycling the oldest pushed sprite on a full pool), frames of
// the effect pass, and frees. After every step the chain holds exactly the
// live sprites of the pushed looks (0, 1, 11, 12, 15) that have run their
// init, newest first, each link answered by its neighbour.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"

namespace {

using namespace effect_test;

bool PushedLook(u8 look) { return look == 0 || look == 1 || look == 11 || look == 12 || look == 15; }

class EffectChain : public EffectTest {};

// The chain from the head, every link checked; the members as a set.
std::set<u32> Walk() {
    std::set<u32> members;
    u32 at = Gs().effect_chain_head;
    u32 newer = at;
    while (at != kChainEnd) {
        EXPECT_LT(at, kPool);
        if (at >= kPool) break;
        const EffectObject& x = EffAt(EffectSlot(at));
        EXPECT_EQ(x.chain_newer, newer) << at;
        EXPECT_TRUE(members.insert(at).second) << "cycle at " << at;
        if (members.size() > kPool) break;
        newer = at;
        at = x.chain_older;
    }
    return members;
}

TEST_F(EffectChain, ARandomRunKeepsTheChain) {
    for (u32 look = 0; look < 16; ++look) WriteAnim(g_u32(kEffectLookTable + 8 * look + 4), {{1, 0, 30}, {1, 1, 30}});
    std::mt19937 rng(44);
    u32 full = 0;  // steps that found the pool full (so the allocation recycled)
    for (int step = 0; step < 3000; ++step) {
        const u32 what = rng() % 10;
        if (what < 5) {
            u32 live = 0;
            for (u32 i = kFront; i < kPool; ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
            full += live == kPool - kFront;
            const GuestAddr e = Sprite(static_cast<u8>(rng() % 16));
            // A full pool without a pushed sprite has nothing to give.
            if (e != 0) EffAt(e).p1 = static_cast<i16>(rng() % 8);
        } else if (what < 9) {
            for (u32 i = kFront; i < kPool; ++i) Run(EffectSlot(i));
        } else {
            const GuestAddr e = EffectSlot(kFront + rng() % (kPool - kFront));
            if ((EffAt(e).flags & kEffInUse) != 0) K2_Unlink(e);
        }
        std::set<u32> want;
        for (u32 i = kFront; i < kPool; ++i) {
            const EffectObject& x = EffAt(EffectSlot(i));
            if ((x.flags & kEffInUse) != 0 && x.state != kK2Init && PushedLook(x.look)) want.insert(i);
        }
        ASSERT_EQ(Walk(), want) << "step " << step;
    }
    EXPECT_GT(full, 20u);
}

}  // namespace
