// The Mosa's room for its tests: the creature room with water: walls round
// +-20000, a bottom at y = 0 over all of it and a surface at y = -5000 over
// x < 0 (mask 128, left out of the held player's queries), every room
// animation 20 frames long, and a Mosa made by its own start-up with a
// 14-part body and the room's set (entries 29 to 37 are player animations).
#pragma once
#include <vector>

#include "creatures/mosa.h"
#include "guest/runtime.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "support/player_room.h"

namespace creature_test {

inline constexpr GuestAddr kMosaTestSet = 0x665D00;  // the room's set: entry n is animation n
inline constexpr u32 kMosaParts = 14;

class MosaTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        FrameBuffers();  // a game over started by a hold draws its fade
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        SetCollisionGroups(WaterGroups());
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
        CreatureBits_Put(0);
    }
    static std::vector<CollGroupDesc> WaterGroups() {
        std::vector<CollGroupDesc> g;
        CollGroupDesc walls = Outline({{-20000, -20000}, {-20000, 20000}, {20000, 20000}, {20000, -20000}}, 0x0007);
        walls.mask = kCollMaskNotFloor;
        g.push_back(walls);
        CollGroupDesc bottom = Outline({{-20000, -20000}, {-20000, 20000}, {20000, 20000}, {20000, -20000}}, 0x0001);
        bottom.kind = 0x41;
        bottom.flags.assign(4, 0);
        g.push_back(bottom);
        CollGroupDesc surface = Outline({{-20000, -20000}, {-20000, 20000}, {0, 20000}, {0, -20000}}, 1u << 5);
        surface.kind = 0x41;
        surface.mask = 128;
        surface.flags.assign(4, 0);
        g.push_back(surface);
        return g;
    }
    // A Mosa by its start-up at (x, y, z) facing yaw in slot 1.
    GuestAddr MakeMosa(i16 x, i16 y, i16 z, i16 yaw = 0) {
        const GuestAddr a = MakeCreature(1, x, y, z, yaw, 0);
        ObjectRecord& o = ObjAt(a);
        o.state_word = 0;
        o.kind = 10;
        StartUpWithModel(a, kMosaModel, kMosaParts, kMosaAnims + 8, Mosa_Init);
        o.anim_set = kMosaTestSet;
        return a;
    }
    // The steering point 1000 ahead at the angle `aim` off the yaw and 1000
    // below the Mosa (a level aim), with the route distance and heading.
    void AimAt(GuestAddr a, i32 aim, u32 dist, u8 heading = 0) {
        ObjectRecord& o = ObjAt(a);
        o.zone_target[0] = o.x;
        o.zone_target[1] = static_cast<i16>(o.y + 1000);
        o.zone_target[2] = static_cast<i16>(o.z + 1000);
        o.yaw = static_cast<i16>(-aim & 4095);
        o.zone_distance = dist;
        o.zone_heading = heading;
    }
    ObjectRecord& P() { return ObjAt(player()); }
    MosaView& V(GuestAddr a) { return MosaAt(a); }
};

}  // namespace creature_test
