// The effect-object sprites of the busy-room benchmarks and the effect-object
// pass the game frame runs over them.
#pragma once
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"

namespace bench {

inline constexpr GuestAddr kSpriteAnim = 0x5F0000;

// Look 3's animation: three frames of two pieces each, the last looping back.
inline void SpriteAnimation() {
    for (u32 f = 0; f < 3; ++f) {
        for (u32 k = 0; k < 2; ++k) {
            SpritePiece& p = g_ref<SpritePiece>(kSpriteAnim + 16 * f + 8 * k);
            p = SpritePiece{static_cast<u8>(16 * k), 0, 16, 16, 0, 0, static_cast<i8>(-8 + 8 * k), -8};
        }
        g_ref<SpritePiece>(kSpriteAnim + 16 * f).control = static_cast<u8>(((f == 2 ? 2 : 0) << 5) | 2);
        g_ref<SpritePiece>(kSpriteAnim + 16 * f).duration = 3;
    }
    g_set_u32(0x721668 + 8 * 3 + 4, kSpriteAnim);  // look 3's animation
}

// Every part of the room's pool marked in use, each with an identity rotation.
inline void MarkAllParts() {
    const u32 parts = PartCount();
    for (u32 n = 0; n < parts; ++n) {
        PartRecord& p = PartAt(PartSlot(n));
        p.flags = 1;
        p.world.m[0][0] = p.world.m[1][1] = p.world.m[2][2] = 4096;
        p.x = static_cast<i16>(n * 10);
    }
}

// `count` live type-3 sprites of look 3, uncounted (the loop never ends
// them): half attached to the parts in use in turn, motion steps 0, 3, 4
// and 6 in turn.
inline void LoopingSprites(u32 count) {
    std::vector<GuestAddr> parts;
    for (u32 n = 0; n < PartCount(); ++n)
        if (PartAt(PartSlot(n)).flags != 0) parts.push_back(PartSlot(n));
    const u8 steps[4] = {0, 3, 4, 6};
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        x.type = 3;
        x.look = 3;
        x.draw_flags = kDrawUncounted;
        x.motion_step = steps[i % 4];
        x.p1 = 1;
        x.p4 = 1;
        x.size_x = x.size_y = 16;
        if (i % 2 == 0 && !parts.empty()) x.parent = parts[(i / 2) % parts.size()];
    }
}

// The effect objects in use, each through its type's routine, as the game frame runs them.
inline void EffectObjectPass() {
    const u32 count = EffectCount();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
}

}  // namespace bench
