// The flame weapon's jet.
#include "effects/flame_jet.h"

#include <cstddef>
#include <cstdint>

#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/object_record.h"
#include "state/stage_eff_record.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

namespace {

// Compared with the low four bits of weapon_word, so the upper bits may change without ending the
// effect.
constexpr u32 kFlameWeapon = 5;
// Action 6 keeps the jet going by itself. Action 5 does so only in step 5 or 6; any other action
// or step ends the burst.
constexpr u8 kActionAim = 6, kActionMove = 5;
constexpr u8 kStepWalk = 5, kStepBack = 6;
constexpr u32 kShotKind = 27;
// Added to the jet's length on each step with a live particle. With no wall in the way, a jet
// starting at 1 reaches 5061 after 23 steps, and Flame_Aim then cuts it to 5000.
constexpr i16 kJetGrowth = 220;
constexpr u32 kNozzlePart = 3;
constexpr u8 kEndFrame = 0xFF;
constexpr u16 kFlameClut = 0x7E0B;
constexpr u16 kFlameTpage = 0x2A;
constexpr u8 kQuadCode = 0x2E;
constexpr u32 kRayMask = 24;

inline GuestAddr Player() noexcept { return ObjectSlot(0); }
inline StageEffRecord& R(GuestAddr a) noexcept { return StageEffAt(a); }

// The nozzle's world position (three i16): part 3 of the player's body. A
// body of fewer parts has no nozzle, and the jet then leaves from the
// player's own position, unturned.
GuestAddr NozzlePos(GuestAddr nozzle) noexcept {
    // Both branches must point at x, y, z as consecutive i16, because callers read +0, +2 and +4
    // without knowing which one they got.
    return nozzle != 0 ? nozzle + offsetof(PartRecord, x) : Player() + offsetof(ObjectRecord, x);
}

GuestAddr EmissionEntry(u32 index) noexcept { return kFlameEmission + kFlameEmissionSize * index; }
// The byte at +6 sits between the position and the velocity of an entry and gives the burst frame
// on which the entry leaves.
u8 EmissionFrame(u32 index) noexcept { return g_u8(EmissionEntry(index) + 6); }

// The horizontal distance between two positions (x at +0, z at +4).
i32 Distance(GuestAddr a, GuestAddr b) noexcept { return static_cast<i32>(Sqrt_Refined(Dist2_XZ(a, b))); }

// A float truncated toward zero into 32 bits; values past the range (a point
// projected from behind the eye) saturate instead of being undefined.
i32 TruncI32(f32 v) noexcept {
    // The negated comparison also catches NaN, for which every ordered comparison is false; v != v
    // then singles it out and gives 0. The upper bound is tested as 2^31 because INT32_MAX has no
    // exact float value.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<i32>(v);
}

// The control byte holds two values: the low five bits say how many entries to move on, and the
// upper three, when not all zero, mark the last frame. For example, 0x21 ends here and carries an
// advance of 1.
bool FrameEnds(const FlameFrame& f) noexcept { return (f.control >> 5) != 0; }

// One particle's sprite time: true when it dies.
bool Animate(FlameParticle& p) noexcept {
    const FlameFrame& f = g_ref<FlameFrame>(p.frame);
    // The last frame ends at 1, not 0, because no following frame will use up the final tick. A
    // first frame of duration 3 that also ends goes 3, 2, 1 and dies on the third call.
    if (p.frames_left == 1 && FrameEnds(f)) return true;
    if (p.frames_left != 0) {
        --p.frames_left;
        return false;
    }
    // The advance is relative to the current entry, so an advance of 0 starts the same frame
    // again.
    p.frame += sizeof(FlameFrame) * (f.control & 31);
    const FlameFrame& next = g_ref<FlameFrame>(p.frame);
    // This call already counts as the new frame's first tick, hence one less than its duration.
    p.frames_left = static_cast<i16>(next.duration - 1);
    // A frame of one tick has no tick left to wait on: its end applies now.
    return next.duration == 1 && FrameEnds(next);
}

// A rising smoke puff where the particle stopped.
void Smoke(const FlameParticle& p) noexcept {
    const GuestAddr e = K2_AllocBack();
    // With no free effect slot the puff is left out, and no random number is drawn for it.
    if (e == 0) return;
    EffectObject& s = EffAt(e);
    s.type = 1;
    s.look = 1;
    s.size_x = 15;
    s.size_y = 15;
    // Negative y is upward. The random part is 0 to 31, so the speed lies between -25 and -56.
    s.vel_y = static_cast<i16>(-25 - static_cast<i32>(Rand8() & 31));
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
}

}  // namespace

// ---- The kind routine and its steps -------------------------------------------------

u32 Flame(u32 record) noexcept {
    StageEffRecord& r = R(record);
    // Step 2 is Eff_Off in kFlameSteps. It is set before the dispatch, so changing the weapon ends
    // the effect in this same call.
    if ((Gs().progress.weapon_word & 0xF) != kFlameWeapon) r.step = 2;
    const ObjectRecord& p = ObjAt(Player());
    // Worked out before the dispatch and kept for the whole call. When Flame_Emit clears on at the
    // end of a burst, this test sees it only on the next call.
    const bool firing = r.flame.on != 0 && (p.action == kActionAim ||
                                            (p.action == kActionMove && (p.step == kStepWalk || p.step == kStepBack)));
    // Rewinds the burst so that the next one begins at entry 0. A sound count of 1 makes that
    // entry bring it to 0, so a new burst is heard at once. Particles already in flight are left
    // to Flame_Step.
    if (!firing) {
        r.flame.counter = 0;
        r.flame.index = 0;
        r.flame.on = 0;
        g_set_u8(kFlameSoundCount, 1);
    }
    // The step runs before aiming and emission, so particles emitted below make their first move
    // on the next call. On the first call it is Flame_Init, which supplies the nozzle and frame
    // list that Flame_Emit needs.
    Dispatch(kFlameSteps, 3, static_cast<u32>(i32{r.step}), record, nullptr);
    if (firing) {
        Flame_Aim(record);
        Flame_Emit(record);
    }
    return 0;
}

u32 Flame_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    r.flame.frames = kFlameFrameList;
    // The part is looked up once and its address kept. Flame_Step and Flame_Emit then read its
    // current position through that address.
    r.flame.nozzle = Obj_Part(ObjAt(Player()).parts, kNozzlePart);
    r.step = 1;
    r.draw = rid::Flame_Draw;
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        // 4096 is 1.0 in this fixed-point format. Flame_Draw later writes only the translation, so
        // the rotation stays the identity and the sprites face the screen whichever way the camera
        // turns.
        GeomMatrix& m = FlameP(k).rot;
        for (u32 i = 0; i < 3; ++i)
            for (u32 j = 0; j < 3; ++j) m.m[i][j] = i == j ? 4096 : 0;
    }
    GameState& gs = Gs();
    // Component 2 gets its value here, while Flame_Step rewrites components 0 and 1 on each step.
    gs.scene_light_colour[1] = 0;
    gs.scene_light_colour[2] = 0;
    gs.scene_light_radius = 2000;
    gs.scene_light_strength = 4096;
    return 0;
}

u32 Flame_Step(u32 record) noexcept {
    StageEffRecord& r = R(record);
    GameState& gs = Gs();
    const GuestAddr player = Player();
    {
        const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
        const GuestAddr v = Scratch_Alloc(8);
        RotMatrixYXZ(player + offsetof(ObjectRecord, pitch), m);
        g_set_i16(v, 0);
        g_set_i16(v + 2, 0);
        // The light sits 800 units from the nozzle along the player's local z axis, so it turns
        // with the player.
        g_set_i16(v + 4, 800);
        ApplyMatrixSV(m, v, v);
        const GuestAddr nozzle = NozzlePos(r.flame.nozzle);
        for (u32 k = 0; k < 3; ++k) gs.scene_light_pos[k] = static_cast<i16>(g_i16(nozzle + 2 * k) + g_i16(v + 2 * k));
        // Scratch_Free is told only a size, so blocks have to be given back in the reverse order
        // of their allocation.
        Scratch_Free(8);
        Scratch_Free(sizeof(GeomMatrix));
    }
    // The light starts each step switched off and black, and every particle that survives the loop
    // below adds to it. It therefore goes out in the first step with no live particle.
    gs.scene_light_on = 0;
    gs.scene_light_colour[0] = 0;
    gs.scene_light_colour[1] = 0;
    bool moved = false;
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        FlameParticle& p = FlameP(k);
        if ((p.flags & kFlameAlive) == 0) continue;
        // Clearing all flags takes the particle out of the hit test, the range countdown and the
        // drawing at once, and it adds nothing to the light.
        if (Animate(p)) {
            p.flags = 0;
            continue;
        }
        p.prev_x = p.x;
        p.prev_z = p.z;
        p.x = static_cast<i16>(p.x + p.vel_x);
        p.y = static_cast<i16>(p.y + p.vel_y);
        p.z = static_cast<i16>(p.z + p.vel_z);
        // The brightness follows the number of live particles. All 32 together give 192 and 96,
        // which still fit in a byte.
        gs.scene_light_colour[0] = static_cast<u8>(gs.scene_light_colour[0] + 6);
        gs.scene_light_colour[1] = static_cast<u8>(gs.scene_light_colour[1] + 3);
        gs.scene_light_on = 1;
        // A particle stopped by its range has zero velocity but still gets here, so the flag
        // really means that at least one particle is alive.
        moved = true;
    }
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        const FlameParticle& p = FlameP(k);
        // Only burst entries 0 and 8 carry the shot mark, which limits the hit tests to two
        // particles per burst. They run after the movement loop and so use the new positions.
        if ((p.flags & kFlameAlive) != 0 && p.shot != 0) {
            const GuestAddr a = FlameParticleAt(k);
            Weapon_Hit(a, a + offsetof(FlameParticle, x), kShotKind);
        }
    }
    if (moved) {
        // The length grows even when the burst has ended, as long as particles remain. Flame_Aim
        // shortens it again when a wall is nearer.
        r.flame.jet = static_cast<i16>(r.flame.jet + kJetGrowth);
    } else {
        r.flame.jet = 1;
        if (r.flame.on == 0) g_set_u8(kFlameSoundCount, 1);
    }
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        FlameParticle& p = FlameP(k);
        if (p.flags == 0) continue;
        // The range is counted down by the forward speed instead of being measured again. From 600
        // at 120 per step it reaches 0 on the fifth step and -120 on the sixth, which is where the
        // particle stops.
        p.range = static_cast<i16>(p.range - p.range_used);
        if (p.range >= 0) continue;
        p.vel_x = p.vel_y = p.vel_z = 0;
        // Zero in both fields keeps a stopped particle at range 0 from now on, so it passes the
        // test above and cannot smoke a second time. It stays visible until its animation ends.
        p.range = 0;
        p.range_used = 0;
        // The toggle is shared by all particles, so every second stop leaves a puff.
        r.flame.smoke ^= 1;
        if (r.flame.smoke == 0) Smoke(p);
    }
    return 0;
}

// ---- Aim and emission ------------------------------------------------------------------

void Flame_Aim(GuestAddr record) noexcept {
    StageEffRecord& r = R(record);
    const GuestAddr player = Player();
    const ObjectRecord& p = ObjAt(player);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(8);
    RotMatrix(player + offsetof(ObjectRecord, pitch), m);
    g_set_i16(v, 0);
    // Under a plain yaw this component has no effect on x or z, which are the only results used
    // below.
    g_set_i16(v + 2, static_cast<i16>(p.y - 1150));
    g_set_i16(v + 4, 3000);
    ApplyMatrixSV(m, v, v);
    FlameRay ray{};
    ray.x1 = p.x;
    ray.z1 = p.z;
    ray.x2 = static_cast<i16>(p.x + g_i16(v));
    ray.z2 = static_cast<i16>(p.z + g_i16(v + 4));
    // Both operands are normally negative and the division truncates: y = 0 gives -1150 / -1000 =
    // 1, and y = -1800 gives -2950 / -1000 = 2.
    ray.layer = (p.y - 1150) / -1000;
    ray.skip_mask = kRayMask;
    Scratch_Free(8);
    Scratch_Free(sizeof(GeomMatrix));
    const u32 wall = Flame_Ray(ray);
    // Flame_Ray returns 0 for no wall, and this turns it into the far limit of 5000.
    r.flame.reach = wall != 0 ? static_cast<i32>(wall) : kFlameFarReach;
    // The jet may not extend past the wall: a length of 2201 with a wall at 1500 becomes 1500, and
    // growth resumes from there.
    if (r.flame.reach < r.flame.jet) r.flame.jet = static_cast<i16>(r.flame.reach);
}

u32 Flame_Ray(const FlameRay& ray) noexcept {
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);
    // Leaves before any scratch memory is taken, so there is nothing to give back.
    if (groups == 0) return 0;
    const GuestAddr player = Player() + offsetof(ObjectRecord, x);
    // Three 8-byte blocks for the ray, the wall and the crossing point, then three vectors of
    // three i32. The free at the end must name the same total.
    const GuestAddr s = Scratch_Alloc(24 + 3 * 12);
    const GuestAddr ray_seg = s, edge = s + 8, cross = s + 16;
    const GuestAddr va = s + 24, vb = s + 36, vo = s + 48;
    coll::WriteSeg(ray_seg, coll::Seg{ray.x1, ray.z1, ray.x2, ray.z2});
    u32 best = 0;
    bool found = false;
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        // A group is passed over as a whole when it is not on the ray's layer or shares a mask bit
        // with the ray. For Flame_Aim's mask of 24 those are bits 8 and 16.
        if (!Coll_OnLayer(h.layers, ray.layer) || (h.mask & ray.skip_mask) != 0) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const CollSegFlags& f = Coll_SegFlags(group, k);
            // Within a group, a segment stops the flame only if it is solid and bit 0x10 of its
            // own mask is clear.
            if ((f.bits & kSegSolid) == 0 || (f.mask & 0x10) != 0) continue;
            const coll::Seg w = coll::GroupSeg(group, h.count, k);
            coll::WriteSeg(edge, w);
            if (Seg_Cross(ray_seg, edge, cross) == 0) continue;
            // Only walls met from their front side count.
            g_set_i32(va, ray.x1 - w.x1);
            g_set_i32(va + 4, 0);
            g_set_i32(va + 8, ray.z1 - w.z1);
            g_set_i32(vb, w.x2 - w.x1);
            g_set_i32(vb + 4, 0);
            g_set_i32(vb + 8, w.z2 - w.z1);
            OuterProduct12(va, vb, vo);
            // The y component of (start - wall start) x (wall direction) tells the side. For a
            // wall from (0, 0) to (4096, 0), a start at z = 4096 gives a positive value and
            // counts, while z = -4096 gives a negative one and is skipped. Zero, a start in line
            // with the wall, counts.
            if (g_i32(vo + 4) < 0) continue;
            // Measured from the player and not from the ray's start. The two agree for Flame_Aim,
            // whose ray begins at the player.
            const u32 d = Sqrt_Refined(Dist2_XZ(player, cross));
            // The found flag is needed because best starts at 0, which no distance could undercut.
            if (!found || d < best) best = d;
            found = true;
        }
    }
    Scratch_Free(24 + 3 * 12);
    return best;
}

// Walks the emission table with index while counter counts calls, filling the next ring slots with
// the entries that are due. It relies on Flame_Aim having set the reach in the same call.
void Flame_Emit(GuestAddr record) noexcept {
    StageEffRecord& r = R(record);
    const GuestAddr player = Player();
    const GuestAddr nozzle = r.flame.nozzle;
    // Several entries may share a frame: at counter 2, entries 2 and 3 both leave in this call.
    // The walk stops at the first mismatch, so the table must be sorted by frame.
    while (EmissionFrame(r.flame.index) == r.flame.counter) {
        const u32 index = r.flame.index;
        const u32 slot = r.flame.slot;
        // The ring wraps from 31 to 0 and takes the next slot even if its particle is still alive.
        // A burst has 16 entries, so the ring has room for two.
        r.flame.slot = static_cast<u8>((slot + 1) & 31);
        FlameParticle& p = FlameP(slot);
        const GuestAddr pa = FlameParticleAt(slot);
        p.shot = index == 0 || index == 8 ? 1 : 0;
        // Entry 0 occurs once per burst, so the count goes down by bursts and not by particles.
        if (index == 0) g_set_u8(kFlameSoundCount, static_cast<u8>(g_u8(kFlameSoundCount) - 1));
        {
            u8 bytes[kFlameEmissionSize];
            // The entry is copied over the particle as raw bytes starting at x, filling position,
            // velocity and both sizes. The particle's layout from x onward must therefore match
            // the 20-byte entry.
            g_read(EmissionEntry(index), bytes, kFlameEmissionSize);
            g_write(pa + offsetof(FlameParticle, x), bytes, kFlameEmissionSize);
        }
        // Taken before the turn below, while y is still the jet's own forward axis. The first
        // entry's speed of 120 thus becomes the range it uses per step; after the turn vel_y would
        // be a world component.
        p.range_used = p.vel_y;
        if (nozzle != 0) {
            const GuestAddr turn = nozzle + offsetof(PartRecord, world);
            ApplyMatrixSV(turn, pa + offsetof(FlameParticle, x), pa + offsetof(FlameParticle, x));
            ApplyMatrixSV(turn, pa + offsetof(FlameParticle, vel_x), pa + offsetof(FlameParticle, vel_x));
        }
        const GuestAddr from = NozzlePos(nozzle);
        // The offset is turned first and moved to the nozzle afterwards, so that it swings around
        // the nozzle and not around the world's origin.
        p.x = static_cast<i16>(p.x + g_i16(from));
        p.y = static_cast<i16>(p.y + g_i16(from + 2));
        p.z = static_cast<i16>(p.z + g_i16(from + 4));
        // What is left of the reach once the distance already covered is taken off: a reach of
        // 1500 and a particle 900 from the player leave 600.
        const i32 range = static_cast<i16>(r.flame.reach) -
                          Distance(player + offsetof(ObjectRecord, x), pa + offsetof(FlameParticle, x));
        p.range = static_cast<i16>(range);
        bool emit = true;
        if (range <= 0) {
            // When the muzzle is already at or past the wall, entry 0 still goes out but stands
            // still, so a particle with the shot mark remains for the hit test. Other entries are
            // not activated.
            if (index == 0) {
                p.range = 0;
                p.range_used = 0;
                p.vel_x = p.vel_y = p.vel_z = 0;
            } else {
                emit = false;
            }
        }
        if (emit) {
            p.flags = kFlameAlive | kFlameDrawn;
            p.frame = r.flame.frames;
            // The full duration is stored, unlike in Animate, because this call's step is already
            // over and the first tick passes on the next one.
            p.frames_left = g_ref<FlameFrame>(r.flame.frames).duration;
        }
        // Looks one entry ahead, so the burst ends in the call that emits its last entry instead
        // of one call later.
        if (EmissionFrame(index + 1) == kEndFrame) {
            r.flame.on = 0;
            r.flame.index = 0;
            // The increment below makes this 255. If on is set again before the next call of
            // Flame, that call matches no entry and wraps the counter to 0, and the burst starts
            // on the call after.
            r.flame.counter = 254;
            break;
        }
        r.flame.index = static_cast<u8>(index + 1);
    }
    r.flame.counter = static_cast<u8>(r.flame.counter + 1);
    if (g_u8(kFlameSoundCount) == 0) {
        // The toggle flips before it is used, so the two sounds alternate, and from 0 the first
        // one played is the second id, 24.
        r.flame.sound ^= 1;
        Se_Play(player, g_u32(kFlameSounds + 4 * (r.flame.sound & 1)));
        // Two bursts must now begin before the next sound, unless the count is put back to 1 when
        // the jet stops.
        g_set_u8(kFlameSoundCount, 2);
    }
}

// ---- Drawing ----------------------------------------------------------------------------

// A particle whose projected scale point lies past its centre has no size a
// quad can take (its half size would be a huge unsigned value), and a slot
// below 0 would link before the ordering table: neither is drawn.
u32 Flame_Draw(u32) noexcept {
    const GameState& gs = Gs();
    // RotTransPers returns a quarter of the depth, so two bits of the shift are already done. The
    // mask keeps the shift count within 0 to 31.
    const u32 shift = (gs.depth_shift - 2u) & 31u;
    const GuestAddr s = Scratch_Alloc(8 + 8 + 8 + 8);
    const GuestAddr centre = s, point = s + 8, sxy = s + 16, dq = s + 24;
    // A zero vector is the sprite's own origin, so projecting it gives the centre on screen.
    g_fill(centre, 0, 8);
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        FlameParticle& p = FlameP(k);
        if ((p.flags & kFlameAlive) == 0) continue;
        // The view position: the camera's turn of (position - target) plus the view offset.
        const GuestAddr t = Scratch_Alloc(12);
        g_set_i32(t, p.x - gs.camera_target[0]);  // i16 differences: no overflow
        g_set_i32(t + 4, p.y - gs.camera_target[1]);
        g_set_i32(t + 8, p.z - gs.camera_target[2]);
        ApplyMatrixLV(VSN_GS_ADDR(camera_matrix), t, t);
        p.rot.t[0] = Draw_Add(g_i32(t), gs.view_offset[0]);
        p.rot.t[1] = Draw_Add(g_i32(t + 4), gs.view_offset[1]);
        // This offset is widened as an unsigned 16-bit value, so 0x9C40 counts as 40000 and not as
        // a negative distance.
        p.rot.t[2] = Draw_Add(g_i32(t + 8), static_cast<u16>(gs.view_offset[2]));
        Scratch_Free(12);
    }
    for (u32 k = 0; k < kFlameParticleCount; ++k) {
        const FlameParticle& p = FlameP(k);
        if ((p.flags & kFlameDrawn) == 0) continue;
        const GuestAddr pa = FlameParticleAt(k);
        const FlameFrame& f = g_ref<FlameFrame>(p.frame);
        // The particle begins with its matrix, so its own address serves as the matrix address
        // here.
        SetRotMatrix(pa);
        SetTransMatrix(pa);
        g_set_i16(point, static_cast<i16>(f.scale_x * p.size_x));
        g_set_i16(point + 2, static_cast<i16>(f.scale_y * p.size_y));
        g_set_i16(point + 4, 0);
        RotTransPers(point, sxy, dq, dq);
        // Both projections write to the same scratch block, so these values must be read before
        // the centre is projected.
        const f32 px = g_f32(sxy), py = g_f32(sxy + 4);
        const i32 depth = RotTransPers(centre, sxy, dq, dq);
        const f32 cx = g_f32(sxy), cy = g_f32(sxy + 4);
        // The half size is centre minus scale point, truncated: 160 and 148.5 give 11. A negative
        // difference such as -3 becomes 4294967293 and fails the test below.
        const u32 hw = static_cast<u32>(TruncI32(cx - px));
        const u32 hh = static_cast<u32>(TruncI32(cy - py));
        const i32 slot = depth >> shift;
        if (hw > 0x7FFFFFFFu || hh > 0x7FFFFFFFu || slot < 0) continue;
        const GuestAddr q = Packet_Alloc<PolyFT4>();
        // Leaves the loop and not the function, so the scratch block below is still given back.
        if (q == 0) break;
        PolyFT4& poly = g_ref<PolyFT4>(q);
        poly.head.r = poly.head.g = poly.head.b = 128;
        poly.head.code = kQuadCode;
        const f32 w = static_cast<f32>(hw), h = static_cast<f32>(hh);
        poly.xyz0.x = cx - w;
        poly.xyz0.y = cy - h;
        poly.xyz1.x = cx + w;
        poly.xyz1.y = cy - h;
        poly.xyz2.x = cx - w;
        poly.xyz2.y = cy + h;
        poly.xyz3.x = cx + w;
        poly.xyz3.y = cy + h;
        PC_stsz_g4_flat(q);
        poly.uv0 = PacketUv{f.u, f.v};
        // The last texel is inclusive. With u = 224 and a width of 32 it is 255, whereas without
        // the -1 it would wrap to 0 in the byte.
        poly.uv1 = PacketUv{static_cast<u8>(f.u + f.width - 1), f.v};
        poly.uv2 = PacketUv{f.u, static_cast<u8>(f.v + f.height - 1)};
        poly.uv3 = PacketUv{static_cast<u8>(f.u + f.width - 1), static_cast<u8>(f.v + f.height - 1)};
        poly.clut = kFlameClut;
        poly.tpage = kFlameTpage;
        // Sprites beyond the table's range are put in its last slot, so distant ones are still
        // drawn.
        OtAdd(Draw_SceneSlot(slot > static_cast<i32>(kLastSlot) ? kLastSlot : static_cast<u32>(slot)), q);
    }
    Scratch_Free(8 + 8 + 8 + 8);
    return 0;
}

// These routines are reached by id: the steps through kFlameSteps and Flame_Draw through the
// record's draw field. Flame_Aim, Flame_Emit and Flame_Ray are called directly and need no entry.
VSN_ROUTINE_TABLE(effects_flame_jet, VSN_ROUTINE(Flame), VSN_ROUTINE(Flame_Init), VSN_ROUTINE(Flame_Step),
                  VSN_ROUTINE(Flame_Draw));

VSN_IMAGE_TABLES(effects_flame_jet) {
    struct Row {
        u8 frame;
        i16 x, y, z, vx, vy, vz, size;
    };
    // Eight rows serve both halves of the burst; the second half takes its frames from
    // kLaterFrames. Entry 11, for example, uses row 3 but leaves on frame 7 instead of 2.
    static constexpr Row kFirst[8] = {{0, -80, 848, 64, 0, 120, 0, 11}, {1, -128, 1184, 240, 0, 90, 10, 10},
                                      {2, 144, 1120, 16, 0, 80, 0, 13}, {2, -224, 1600, 64, 0, 90, 0, 16},
                                      {3, -96, 1152, 96, 0, 70, 0, 12}, {3, -80, 1920, 208, 0, 70, 30, 14},
                                      {4, 16, 1008, 64, 0, 50, 0, 12},  {4, 240, 1360, 256, 0, 90, 10, 13}};
    static constexpr u8 kLaterFrames[8] = {5, 6, 7, 7, 8, 8, 9, 9};
    // Sixteen entries plus a terminator. Bytes that no line below writes stay zero and are copied
    // into particles along with the rest.
    u8 table[17 * kFlameEmissionSize]{};
    auto put16 = [&](u32 at, i16 v) {
        // Low byte first, as the table is later read: -80 is 0xFFB0 and is stored as B0, FF.
        table[at] = static_cast<u8>(v);
        table[at + 1] = static_cast<u8>(static_cast<u16>(v) >> 8);
    };
    for (u32 i = 0; i < 16; ++i) {
        const Row& row = kFirst[i & 7];
        const u32 at = kFlameEmissionSize * i;
        put16(at, row.x);
        put16(at + 2, row.y);
        put16(at + 4, row.z);
        table[at + 6] = i < 8 ? row.frame : kLaterFrames[i - 8];
        put16(at + 8, row.vx);
        put16(at + 0x0A, row.vy);
        put16(at + 0x0C, row.vz);
        put16(at + 0x10, row.size);
        put16(at + 0x12, row.size);
    }
    // The terminator needs only its frame byte, since Flame_Emit looks at that before it would use
    // the entry.
    table[16 * kFlameEmissionSize + 6] = kEndFrame;
    b.bytes(kFlameEmission, table, sizeof table);
    b.bytes(kFlameSoundCount, {1});
    // The order is fixed by the step values: 0 initialises, 1 runs and 2 switches off.
    b.ids(kFlameSteps, {rid::Flame_Init, rid::Flame_Step, rid::Eff_Off});
    b.words(kFlameSounds, {23, 24});
}
