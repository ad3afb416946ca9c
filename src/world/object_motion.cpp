// Head tracking, feet, update groups and water.
#include "world/object_motion.h"

#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

constexpr u8 kPitchBack = 1u << 0;  // head_back bits: the axis follows the animation
constexpr u8 kYawBack = 1u << 1;
constexpr u8 kLookAtPosition = 255;
constexpr u32 kPos = offsetof(ObjectRecord, x);

// The head part of the object's body, or 0.
GuestAddr HeadPart(const ObjectRecord& o) noexcept { return Obj_Part(o.parts, o.head_part); }

// Keeps a 12-bit angle within -limit..limit: the back half beyond -limit
// becomes 4096 - limit, the front half beyond limit becomes limit.
i32 ClampHead(i32 a, i32 limit) noexcept {
    if (a >= 2048 && a <= 4095 - limit) return 4096 - limit;
    if (a >= limit + 1 && a <= 2047) return limit;
    return a;
}

// One axis of Head_Relax: the tracked angle approaches the animation's angle
// until it meets it, then follows it. Returns the angle the part takes.
i16 RelaxAxis(i16 tracked, i16 part_angle, i32 limit, i32 step, u8* back, u8 bit) noexcept {
    if (limit == 0 || (*back & bit) != 0) return part_angle;
    tracked = static_cast<i16>((tracked + Angle_Approach(tracked, step, part_angle)) & 0xFFF);
    if (tracked == (part_angle & 0xFFF)) *back = static_cast<u8>(*back | bit);
    return tracked;
}

}  // namespace

VSN_IMAGE_TABLES(world_head) {
    b.ids(kHeadRoutineTable,
          {rid::Nothing, rid::Head_Relax, rid::Head_LookAtObj, rid::Head_LookAtPoint, rid::Head_Turn});
}

VSN_ROUTINE_TABLE(world_head, VSN_ROUTINE(Head_Relax), VSN_ROUTINE(Head_LookAtObj), VSN_ROUTINE(Head_LookAtPoint),
                  VSN_ROUTINE(Head_Turn));

// Everything the head routines track, back to rest.
void Head_Reset(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.look_at[0] = o.look_at[1] = o.look_at[2] = 0;
    o.head_pitch = o.head_yaw = 0;
    o.wanted_pitch = o.wanted_yaw = 0;
    o.head_word = 0;
    o.head_mode = 0;
    o.head_mode_rest[0] = o.head_mode_rest[1] = o.head_mode_rest[2] = 0;
}

// The common head set-up of the figures that look about.
void Obj_MoveReset(GuestAddr object, u32 mode) noexcept {
    Head_Reset(object);
    ObjectRecord& o = ObjAt(object);
    o.head_160 = 0;
    o.head_mode = static_cast<u8>(mode + 1);
    o.head_part = 7;
    o.pitch_step = o.yaw_step = 80;
    o.pitch_limit = 512;
    o.yaw_limit = 768;
}

// Characters 2 to 4 outside versus never look at a part; the mode's routine
// comes from the guest table.
void Head_Update(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GameState& gs = Gs();
    if (gs.game_type != 2 && gs.progress.character >= 2 && gs.progress.character <= 4) o.look_part = 0;
    if (o.head_mode >= kHeadModes) return;
    RoutineCall(g_u32(kHeadRoutineTable + 4 * o.head_mode), object);
}

// Pitch with bit 0, yaw with bit 1.
u32 Head_Relax(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GuestAddr head = HeadPart(o);
    if (head == 0) return 0;
    PartRecord& p = PartAt(head);
    u8 back = o.head_back;
    o.head_pitch = p.pitch = RelaxAxis(o.head_pitch, p.pitch, o.pitch_limit, o.pitch_step, &back, kPitchBack);
    o.head_yaw = p.yaw = RelaxAxis(o.head_yaw, p.yaw, o.yaw_limit, o.yaw_step, &back, kYawBack);
    o.head_back = back;
    return 0;
}

// The look-at point follows the watched object (or one of its parts).
u32 Head_LookAtObj(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.head_back = 0;
    if (HeadPart(o) == 0) return 0;
    const GuestAddr target = ObjectSlot(o.look_slot);
    GuestAddr point = target + kPos;
    if (o.look_part != kLookAtPosition) {
        const GuestAddr part = Obj_Part(ObjAt(target).parts, o.look_part);
        if (part == 0) return 0;
        point = part + kPos;
    }
    for (int k = 0; k < 3; ++k) o.look_at[k] = g_i16(point + 2 * k);
    return Head_LookAtPoint(object);
}

// The wanted angles from the look-at point toward the head part, then the turn.
u32 Head_LookAtPoint(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GuestAddr head = HeadPart(o);
    if (head == 0) return 0;
    const GuestAddr angles = Scratch_Alloc(8);
    Angles_LookAt(object + offsetof(ObjectRecord, look_at), head + kPos, angles);
    o.wanted_pitch = g_i16(angles);
    o.wanted_yaw = g_i16(angles + 2);
    Scratch_Free(8);
    return Head_Turn(object);
}

// Pitch toward the wanted pitch the short way, yaw toward the wanted yaw
// (made relative to the body) never across the back; both kept in limits.
u32 Head_Turn(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GuestAddr head = HeadPart(o);
    if (head == 0) return 0;
    PartRecord& p = PartAt(head);
    if (o.pitch_limit != 0) {
        const i32 limit = o.pitch_limit;
        i32 pitch = (o.head_pitch + Angle_Approach(o.head_pitch, o.pitch_step, o.wanted_pitch)) & 0xFFF;
        pitch = ClampHead(pitch, limit);
        o.head_pitch = static_cast<i16>(pitch);
        p.pitch = static_cast<i16>(pitch);
    }
    if (o.yaw_limit != 0) {
        const i32 limit = o.yaw_limit;
        o.wanted_yaw = static_cast<i16>((o.wanted_yaw - o.yaw) & 0xFFF);
        i32 yaw = (o.head_yaw + Angle_ApproachLim(o.head_yaw, o.yaw_step, o.wanted_yaw, limit)) & 0xFFF;
        yaw = ClampHead(yaw, limit);
        o.head_yaw = static_cast<i16>(yaw);
        p.yaw = static_cast<i16>(yaw);
    }
    return 0;
}

// The shadow is drawn, placed and sized as asked.
void Obj_SetShadow(GuestAddr object, u32 placement, u32 size_x, u32 size_z) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.shadow = static_cast<u8>(placement | 0x80);
    o.shadow_size_x = static_cast<u16>(size_x);
    o.shadow_size_z = static_cast<u16>(size_z);
}

// Feet by part number; anchoring waits for the caller to switch it on.
void Obj_SetFeet(GuestAddr object, u32 a, u32 b) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.foot_a = Obj_Part(o.parts, a);
    o.foot_b = Obj_Part(o.parts, b);
    o.foot_mode = 0;
}

// The foot's slide since its saved position is taken off the whole body and
// off the object's position; the wall shifts move only the parts.
u32 Obj_AnchorFoot(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.foot_mode == 0) return 0;
    const u32 which = (o.foot_mode >> 4) & 3;
    if (which > 1) return 0;
    const GuestAddr foot = which == 0 ? o.foot_a : o.foot_b;
    if (foot == 0) return 0;
    const PartRecord& f = PartAt(foot);
    const i32 dx = f.x - f.saved[0];
    const i32 dz = f.z - f.saved[2];
    const i32 part_dx = dx + o.wall_dx;
    const i32 part_dz = dz + o.wall_dz;
    GuestAddr part = o.parts;
    for (u32 guard = PartCount() + 1; part != 0 && guard != 0; --guard) {
        PartRecord& p = PartAt(part);
        p.x = static_cast<i16>(p.x - part_dx);
        p.z = static_cast<i16>(p.z - part_dz);
        part = p.next;
    }
    o.x = static_cast<i16>(o.x - dx);
    o.z = static_cast<i16>(o.z - dz);
    return 1;
}

// Group 1 unless it already has more active members than group 0 (the
// object itself counted where it stands).
void Obj_PickGroup(GuestAddr object) noexcept {
    u32 group[2] = {0, 0};
    const u32 count = ObjectCount();
    for (u32 n = 0; n < count; ++n) {
        const ObjectRecord& o = ObjAt(ObjectSlot(n));
        if ((o.flags & kObjActive) != 0 && o.update_group < 2) ++group[o.update_group];
    }
    ObjAt(object).update_group = group[0] >= group[1] ? 1 : 0;
}

// Water surfaces in slot order: the corner and the corner plus the three
// edge offsets, turned by the surface's yaw.
i32 Water_Level(GuestAddr point) noexcept {
    const u32 count = StageEffCount();
    for (u32 i = 0; i < count; ++i) {
        const StageEffRecord& s = StageEffAt(StageEffSlot(i));
        if (s.kind != kStageKindWater) continue;
        const i32 unit = s.water.unit * 500;
        const i16 w = static_cast<i16>(s.water.width * unit);
        const i16 d = static_cast<i16>(s.water.depth * unit);
        const GuestAddr quad = Scratch_Alloc(16);
        const GuestAddr v = Scratch_Alloc(8);
        const i16 offsets[3][2] = {{0, d}, {w, d}, {w, 0}};
        g_set_i16(quad, s.water.x);
        g_set_i16(quad + 2, s.water.z);
        for (u32 k = 0; k < 3; ++k) {
            g_set_i16(v, offsets[k][0]);
            g_set_i16(v + 2, 0);
            g_set_i16(v + 4, offsets[k][1]);
            if (s.water.yaw != 0) Vec_RotY(v, v, s.water.yaw);
            g_set_i16(quad + 4 * (k + 1), static_cast<i16>(s.water.x + g_i16(v)));
            g_set_i16(quad + 4 * (k + 1) + 2, static_cast<i16>(s.water.z + g_i16(v + 4)));
        }
        const bool inside = PointInQuad(point, quad) != 0;
        Scratch_Free(8);
        Scratch_Free(16);
        if (inside) return s.water.level * 100;
    }
    return kNoWater;
}
