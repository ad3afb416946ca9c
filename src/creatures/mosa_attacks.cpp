// The Mosa's three attacks and its holds on the player: the dash bite, the
// leap that seizes the player, shakes him and throws him (the held player's
// routine Mosa_PlThrown takes him to his landing), and the seize of a lying
// player who is carried toward the most open side and dropped there
// (Mosa_PlDrop lets him fall and get up).
#include <cstddef>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/mosa.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

// SeizeHit and Seize set both bits when the player is caught. LetGo clears both at once, while
// Mosa_PlThrown clears them apart: bit 8 as the throw starts, bit 5 once he is getting up.
constexpr u32 kHeldFlags = 0x120;  // the held player's flags (bits 5 and 8)
constexpr u32 kWaterLayer = 128;   // the layer the held player's floor queries skip
constexpr u32 kOpenWallMask = 192;
// One below 5000 * 5000, so the <= test in Mosa_Seize means strictly nearer than 5000, without a
// square root.
constexpr i32 kCarryNear2 = 24999999;  // within 5000 of the open point
constexpr i16 kRoamTime = 60;

MosaView& V(GuestAddr a) noexcept { return MosaAt(a); }
u32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
// Gives the address inside the Mosa's own view, not a copy, so the zone and wall routines and the
// distance test all work on the same stored point.
GuestAddr Roam(GuestAddr a) noexcept { return a + kMosaViewAt + offsetof(MosaView, roam_point); }
bool Pushed(GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    return o.wall_dx != 0 || o.wall_dy != 0 || o.wall_dz != 0;
}
// The first body part of an object, 0 when it has none.
GuestAddr FirstPart(GuestAddr a) noexcept { return O(a).parts; }
PartRecord& Part(GuestAddr p) noexcept { return g_ref<PartRecord>(p); }

// The player starts the Mosa's held animation k.
void Held(GuestAddr mosa, GuestAddr player, u32 k, u32 key, u32 flags, i32 blend) noexcept {
    Anim_Start(player, Mosa_HeldAnim(mosa, k), key, flags, blend);
}

// The roam toward the most open wall point after a hold.
void RoamOpen(GuestAddr mosa) noexcept {
    Mosa_EndAttack(mosa);
    Wall_Farthest(mosa, Roam(mosa), kOpenWallMask);
}

// The held player let go without a turn: he gets up where he is.
void LetGo(GuestAddr player) noexcept {
    // The flags, the pose and the state word change together. Setting kPlayerGettingUp alone would
    // leave him flagged as held and still in the Mosa's animation.
    ObjectRecord& p = O(player);
    p.flags &= ~kHeldFlags;
    Anim_Set(player, 12, 0, 0, 10);
    Obj_UpdateMatrix(player);
    p.state_word = kPlayerGettingUp;
}

// The object and its first part turn half round.
void TurnHalf(GuestAddr a) noexcept {
    // A full turn is 4096, so 2048 is half, and the mask keeps the result in 0..4095: yaw 1000
    // gives -1048, stored as 3048. An object without parts turns only its own yaw.
    const GuestAddr r = FirstPart(a);
    if (r != 0) Part(r).yaw = static_cast<i16>((Part(r).yaw - 2048) & 4095);
    O(a).yaw = static_cast<i16>((O(a).yaw - 2048) & 4095);
}

}  // namespace

// ---- Think routines -----------------------------------------------------------------

u32 Mosa_ThinkLunge(u32 mosa) noexcept {
    // Only the wind-up steers. From step 2 on the heading is fixed, so the dash runs straight and
    // the player can step out of its way.
    if (O(mosa).step <= 1) Obj_TurnToPoint(mosa, 10, Steer(mosa));
    return 0;
}

u32 Mosa_ThinkSeize(u32 mosa) noexcept {
    const u32 step = O(mosa).step;
    // While the player is carried, the tracker is aimed at the open point that Mosa_Seize stored
    // on contact, so the turn below leads there and no longer to the player. Step 4, the drop,
    // does not turn.
    if (step == 2 || step == 3) Zone_TrackPoint(mosa, Roam(mosa));
    if (step <= 3) Obj_TurnToPoint(mosa, 30, Steer(mosa));
    return 0;
}

// ---- The dash bite ------------------------------------------------------------------

u32 Mosa_Lunge(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    // There are two ways in. Step 3 goes straight to the bite, starting its animation at key 6;
    // step 0 winds up through step 1 and plays the bite from key 0. Both meet in step 2, the only
    // step in which Mosa_LungeHit counts.
    switch (o.step) {
        case 3:
            o.step = 2;
            Start(mosa, 4, 6, 0, 5);
            Effect_Attach(mosa, kMosaBiteTrail);
            V(mosa).view.own_bits &= ~kMosaCruising;
            break;
        case 2:
            if (!Advance(mosa)) {
                // Speed rises by 20 a frame toward 200, so a dash from rest needs ten frames to
                // reach full speed.
                SpeedToward(mosa, 20, 200);
            } else {
                Mosa_EndAttack(mosa);
                // Picked after Mosa_EndAttack has set up the roam, so the Mosa swims off to a
                // random zone point instead of circling the player.
                Zone_RandomPoint(mosa, Roam(mosa));
                o.move[2] = static_cast<i16>(o.move[2] + 80);
            }
            break;
        case 0:
            // Only the first two components are cleared. The third is left for the next step,
            // which brakes the Mosa by 30 a frame instead of stopping it dead.
            o.move[0] = o.move[1] = 0;
            Start(mosa, 6, 0, kAnimRootMotion, 10);
            V(mosa).view.own_bits &= ~kMosaCruising;
            o.step = 1;
            break;
        default:
            SpeedToward(mosa, 30, 0);
            Mosa_Level(mosa);
            if (Advance(mosa)) {
                Start(mosa, 4, 0, 0, 10);
                Effect_Attach(mosa, kMosaBiteTrail);
                o.move[2] = 0;
                o.step = 2;
            }
            break;
    }
    return 0;
}

u32 Mosa_LungeHit(u32 mosa) noexcept {
    // Touching the player during the wind-up does nothing; only the dash itself bites.
    if (O(mosa).step != 2) return 0;
    Flash_Play(mosa, kMosaBiteFlash);
    const ObjectRecord& p = O(PlayerObj());
    if (!PlayerFacesAway(mosa)) {
        Player_Hurt(mosa, 150, 1, 0);
    } else if (p.y == 0) {
        Player_Hurt(mosa, 120, 2, 40);
    } else {
        Player_Hurt(mosa, 120, 1, 0);
    }
    return 0;
}

// ---- The leap and the throw ---------------------------------------------------------

u32 Mosa_Leap(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    const GuestAddr player = PlayerObj();
    // In the shake the player is held for frames 0 to 7 only; after that Mosa_PlThrown alone moves
    // him.
    if (o.step == 4 && Frame(mosa) <= 7) HoldPlayer(mosa, player);
    Mosa_Level(mosa);
    switch (o.step) {
        case 0:
            MoveZero(mosa);
            Start(mosa, 13, 0, kAnimRootMotion | kAnimLoop, 10);
            V(mosa).view.own_bits &= ~kMosaCruising;
            o.step = 1;
            break;
        case 1:
            if (Advance(mosa)) {
                Start(mosa, 5, 0, kAnimRootMotion, 0);
                Effect_Attach(mosa, 0x65D888);
                o.step = 2;
            }
            break;
        case 2:
            Advance(mosa);
            // A miss lets go and swims on; no roam is set up, as none was chosen.
            if (Frame(mosa) > 45) {
                Mosa_Release(mosa);
                O(mosa).state_word = kMosaSwim;
            }
            break;
        // This routine never enters step 3 by itself: Mosa_SeizeHit sets it on contact during step
        // 2. The rest of the leap animation plays out before the shake begins.
        case 3:
            if (Advance(mosa)) {
                Start(mosa, 7, 0, kAnimRootMotion, 0);
                Effect_Attach(mosa, 0x65DA94);
                o.pitch = 0;
                Held(mosa, player, kMosaHeldShaken, 0, kAnimRootMotion, 0);
                SyncHeld(player);
                // From here the player runs on his own routine, stepped by his variant, in place
                // of the plain Anim_Step given at the catch.
                Gs().hold_routine = rid::Mosa_PlThrown;
                const GuestAddr r = FirstPart(player);
                if (r != 0) {
                    // Seeds the previous position for the first floor query in Mosa_PlThrown,
                    // which would otherwise start from an old hold's point. Without a part that
                    // query is skipped, so nothing is lost.
                    for (u32 i = 0; i < 3; ++i) V(mosa).held_part[i] = (&Part(r).x)[i];
                }
                HurtHeld(100);
                Player_Bleed(500);
                Flash_Play(mosa, 0x65F290);
                o.step = 4;
            }
            break;
        default:
            Advance(mosa);
            // The Mosa swims away while the player may still be in his shake, which lasts up to
            // his frame 44. Mosa_PlThrown keeps using held_part and landing_y in this Mosa's view,
            // so the roam must leave them alone.
            if (Frame(mosa) > 20) RoamOpen(mosa);
            break;
    }
    return 0;
}

u32 Mosa_SeizeHit(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    if (o.step != 2) return 0;
    // With the flag set the leap becomes an ordinary hit. The step stays 2, so Mosa_Leap runs on
    // to its miss exit after frame 45.
    if (Flag_Check(kFlagNoGrabAttacks) != 0) {
        Flash_Play(mosa, 0x65F280);
        Player_Hurt(mosa, 120, 1, 0);
        return 0;
    }
    const GuestAddr player = PlayerObj();
    ObjectRecord& p = O(player);
    // Leaving step 2 also makes the test at the top reject further contacts, so the player is not
    // caught twice in one leap.
    o.step = 3;
    o.flags &= ~kObjTargetable;
    Player_Hold(mosa, 120, rid::Anim_Step);
    // His animation joins at half the Mosa's frame, rounded down: a catch at frame 31 starts him
    // at key 15.
    Held(mosa, player, kMosaHeldLeap, Frame(mosa) / 2, kAnimRootMotion, 0);
    Flash_Play(mosa, 0x65F280);
    p.flags |= kHeldFlags;
    // The two meet at the Mosa's x and z but at the player's height. The Mosa then takes on the
    // player's wall push as well, which has to come after this copy or it would be passed back to
    // him.
    p.x = o.x;
    p.z = o.z;
    o.y = p.y;
    p.yaw = o.yaw;
    SyncHeld(player);
    o.x = static_cast<i16>(o.x + p.wall_dx);
    o.y = static_cast<i16>(o.y + p.wall_dy);
    o.z = static_cast<i16>(o.z + p.wall_dz);
    return 0;
}

u32 Mosa_PlThrown(u32 player) noexcept {
    ObjectRecord& p = O(player);
    const GuestAddr mosa = PlayerWorkOf(player).holder;
    MosaView& v = V(mosa);
    const GuestAddr r = FirstPart(player);
    // The variant is the stage: 0 shaken in the jaws, 1 falling, 2 and up landing. The Mosa is
    // found through the holder in the player's work, as the argument is the player.
    switch (p.variant) {
        case 0: {
            // The throw comes when the frame passes 44, or at the end of a
            // shorter shake, which would otherwise hold him on its last frame.
            const bool ended = Anim_Step(player) != 0;
            if (Frame(player) <= 44 && !ended) {
                if (r == 0) break;
                PartRecord& rp = Part(r);
                const GuestAddr probe = Scratch_Alloc(8);
                g_set_i16(probe + 0, rp.x);
                // Heights grow downward, so -31000 starts the probe far above the part. The
                // scratch block is taken after the check for a missing part, so each allocation is
                // freed.
                g_set_i16(probe + 2, -31000);
                g_set_i16(probe + 4, rp.z);
                const i32 s = static_cast<i16>(
                    Floor_Height(probe, mosa + kMosaViewAt + offsetof(MosaView, held_part), kWaterLayer, 0));
                Scratch_Free(8);
                if (rp.y < s) {
                    // Moves him down until the part lies 500 below s. With s = -6000 and the part
                    // at -6200, y grows by 200 + 500 = 700, taking the part to -5500.
                    p.y = static_cast<i16>(p.y + s - rp.y + 500);
                    Obj_UpdateMatrix(player);
                }
                v.held_part[0] = rp.x;
                v.held_part[1] = rp.y;
                v.held_part[2] = rp.z;
            } else {
                p.variant = 1;
                // The part's height is read before Anim_Set changes the pose, then moved into the
                // object's y with the part's offset zeroed. He starts to fall from where he is
                // seen, not from the object's old origin.
                const i16 ry = r != 0 ? Part(r).y : p.y;
                Anim_Set(player, Mosa_HeldAnim(mosa, kMosaHeldThrown), 0, 0, 2);
                p.y = ry;
                if (r != 0) Part(r).offset[1] = 0;
                Obj_UpdateMatrix(player);
                p.flags &= ~0x100u;
            }
            break;
        }
        case 1: {
            const i32 h = static_cast<i16>(Floor_Height(Pos(player), Pos(player), kWaterLayer, 0));
            Anim_Step(player);
            // He falls 64 a frame and stops 500 above the floor. With the floor at 0 and y at -600
            // he passes -536, then -472 is clamped to -500, which becomes landing_y.
            p.y = static_cast<i16>(p.y + 64);
            if (p.y >= h - 500) {
                p.y = static_cast<i16>(h - 500);
                v.landing_y = p.y;
                p.variant = 2;
                Held(mosa, player, kMosaHeldLanding, 0, kAnimRootMotion, 0);
                Effect_Attach(player, 0x65DDE4);
            }
            break;
        }
        default:
            p.y = v.landing_y;
            if (Anim_Step(player) != 0) {
                // The part turns back by 912 as the object turns forward by 912, so their sum is
                // unchanged: 500 and 4000 become 3684 and 816.
                if (r != 0) Part(r).yaw = static_cast<i16>((Part(r).yaw - 912) & 4095);
                p.yaw = static_cast<i16>((p.yaw + 912) & 4095);
                Anim_Set(player, 12, 0, 0, 0);
                p.y = static_cast<i16>(v.landing_y + 100);
                Obj_UpdateMatrix(player);
                p.state_word = kPlayerGettingUp;
                Anim_Start(player, 12, 0, 0, 0);
                Obj_UpdateMatrix(player);
                p.flags &= ~0x20u;
            }
            break;
    }
    return 0;
}

// ---- The seize and the carry --------------------------------------------------------

u32 Mosa_Seize(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    MosaView& v = V(mosa);
    const GuestAddr player = PlayerObj();
    ObjectRecord& p = O(player);
    // Runs before the step's own work, from contact until frame 9 of the drop; afterwards
    // Mosa_PlDrop has him to itself.
    if (o.step == 2 || o.step == 3 || (o.step == 4 && Frame(mosa) <= 9)) HoldPlayer(mosa, player);
    Mosa_Level(mosa);
    switch (o.step) {
        case 0:
            o.flags &= ~kObjTargetable;
            o.move[0] = o.move[1] = 0;
            Start(mosa, 8, 0, 0, 10);
            // The hold begins before the Mosa arrives, which keeps him lying there during the
            // approach. Every way out of step 1 without a catch therefore has to free him.
            Player_Hold(mosa, 0, rid::Anim_Step);
            v.view.own_bits &= ~kMosaCruising;
            // The approach gives up when the roam time runs out first: a wall
            // or the depth limits may keep the Mosa from the player for good.
            v.roam_time = kRoamTime;
            o.step = 1;
            break;
        case 1:
            if (v.roam_time == 0) {
                Mosa_EndAttack(mosa);
                Zone_RandomPoint(mosa, Roam(mosa));
                // Without this he would stay in the hold with no Mosa coming for him.
                LetGo(player);
                break;
            }
            if (Advance(mosa)) {
                Start(mosa, 9, 0, kAnimLoop, 10);
                Se_Play(mosa, 58);
            }
            SpeedToward(mosa, 20, 200);
            // The Mosa sinks or climbs by 20 a frame to 1004 above him, and the remainder is
            // snapped on contact so that the paired animations line up.
            Value_Approach(mosa + offsetof(ObjectRecord, y), 20, p.y - 1004);
            if (o.zone_distance <= 2000) {
                o.y = static_cast<i16>(p.y - 1004);
                MoveZero(mosa);
                Start(mosa, 10, 0, kAnimRootMotion, 10);
                Flash_Play(mosa, 0x65F2A0);
                MoveZero(player);
                Held(mosa, player, kMosaHeldGround, 0, kAnimRootMotion, 0);
                p.flags |= kHeldFlags;
                PlaceHeld(mosa, player);
                // This point serves both the steering in Mosa_ThinkSeize and the distance test
                // that ends the carry, so it must be stored before step 2.
                Wall_Farthest(mosa, Roam(mosa), kOpenWallMask);
                o.step = 2;
            }
            break;
        case 2:
            if (Advance(mosa)) {
                Start(mosa, 11, 0, kAnimRootMotion | kAnimLoop, 10);
                Flash_Play(mosa, 0x65F2B0);
                o.pitch = 0;
                Held(mosa, player, kMosaHeldCarried, 0, kAnimRootMotion | kAnimLoop, 10);
                SyncHeld(player);
                o.step = 3;
            }
            break;
        case 3:
            if (Advance(mosa)) Flash_Play(mosa, 0x65F2B0);
            // A wall push on either body also ends the carry, so an open point that cannot be
            // reached does not keep the player held.
            if (Dist2_XZ(Pos(mosa), Roam(mosa)) <= kCarryNear2 || Pushed(mosa) || Pushed(player)) {
                Start(mosa, 12, 0, kAnimRootMotion, 0);
                Flash_Play(mosa, 0x65F2BC);
                Effect_Attach(mosa, 0x65DC00);
                Held(mosa, player, kMosaHeldDropped, 0, kAnimRootMotion, 0);
                HurtHeld(100);
                Player_Bleed(500);
                SyncHeld(player);
                Gs().hold_routine = rid::Mosa_PlDrop;
                o.step = 4;
            }
            SpeedToward(mosa, 20, 220);
            break;
        default: {
            const bool ended = Advance(mosa);
            if (Frame(mosa) > 10) SpeedToward(mosa, 20, 0);
            if (ended) {
                RoamOpen(mosa);
                TurnHalf(mosa);
                o.move[2] = 164;
                // The same handover of height as in the throw: the part's y goes into the object
                // before the swim loop starts, so the Mosa does not jump.
                const GuestAddr r = FirstPart(mosa);
                const i16 ry = r != 0 ? Part(r).y : o.y;
                Anim_Set(mosa, 2, 0, kAnimLoop, 10);
                o.y = ry;
                if (r != 0) Part(r).offset[1] = 0;
            }
            break;
        }
    }
    return 0;
}

u32 Mosa_PlDrop(u32 player) noexcept {
    ObjectRecord& p = O(player);
    Anim_Step(player);
    const GuestAddr r = FirstPart(player);
    const GuestAddr at = r != 0 ? r + offsetof(PartRecord, x) : Pos(player);
    const i32 h = static_cast<i16>(Floor_Height(at, at, kWaterLayer, 0));
    // The part is tested, not the object, since the animation moves the body away from its origin.
    // He keeps falling only while the part is above the floor and y still changes; a y equal to
    // the last frame's also ends the drop.
    if (g_i16(at + 2) < h && p.y != p.prev_y) return 0;
    MoveZero(player);
    p.floor_layer = static_cast<i16>(h / kFloorDivisor);
    // Turned before LetGo, whose matrix update then already uses the new yaw.
    TurnHalf(player);
    LetGo(player);
    return 0;
}
