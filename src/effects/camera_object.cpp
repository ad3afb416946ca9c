// The scripted camera object (stage-effect kind 0): five camera modes that
// rewrite the GameState camera block every frame.
#include "effects/camera_object.h"

#include <cstddef>

#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/ascii_text.h"
#include "gfx/core/motion_math.h"
#include "world/pool_carving.h"

namespace {

constexpr u32 kFollowReach = 6000;  // objects farther from the target are left out
constexpr i32 kRaise = 1000;        // the player's position is taken this much higher
constexpr i32 kZoomDivisor = 120;
// The limits belong to the division by 120, so Zoom has no jump at either end: 480000 / 120 is
// 4000, 600000 / 120 is 5000, and 1800119 / 120 truncates to 15000. Change a near or far distance
// together with its limit.
constexpr i32 kZoomFar = 15000, kZoomFarAbove = 1800119;
constexpr i32 kFollowNear = 4000, kFollowNearBelow = 480000;
constexpr i32 kBetweenNear = 5000, kBetweenNearBelow = 600000;
constexpr i32 kBehindPitch = -256, kBehindBack = -3000;
constexpr i32 kResetDistance = 10000;
constexpr i32 kOverReach = 5000;
// CamFx_Between does not read this constant; its sixteenth is written out as one part new to
// fifteen parts old, so a change of pace has to be made in both places.
constexpr i32 kEase = 16;  // the follow and between modes close 1/16 a frame

// The camera block's guest words.
GuestAddr CamMatrix() noexcept { return VSN_GS_ADDR(camera_matrix); }
GuestAddr CamAngles() noexcept { return VSN_GS_ADDR(camera_angles); }
GuestAddr CamTarget() noexcept { return VSN_GS_ADDR(camera_target); }
GuestAddr CamEye() noexcept { return VSN_GS_ADDR(camera_eye); }

// Each value is cut to 16 bits, so a sum outside the i16 range wraps: 33000 is stored as -32536.
void Put3(GuestAddr p, i32 x, i32 y, i32 z) noexcept {
    g_set_i16(p, static_cast<i16>(x));
    g_set_i16(p + 2, static_cast<i16>(y));
    g_set_i16(p + 4, static_cast<i16>(z));
}
void Copy3(GuestAddr to, GuestAddr from) noexcept {
    for (u32 k = 0; k < 6; k += 2) g_set_i16(to + k, g_i16(from + k));
}
i32 Get(GuestAddr p, u32 k) noexcept { return g_i16(p + 2 * k); }

// The object's point into out; false when it has no parts or no model.
bool ObjPoint(GuestAddr object, GuestAddr out) noexcept {
    const ObjectRecord& o = ObjAt(object);
    if (o.parts == 0 || o.model == 0) return false;
    Put3(out, g_i16(o.parts + 0x40), g_i16(o.model + 0x1E), g_i16(o.parts + 0x44));
    return true;
}

// An object other than the player, in use, with health 0 or more.
bool Living(u32 n) noexcept {
    const ObjectRecord& o = ObjAt(ObjectSlot(n));
    // Health 0 still counts as living; a negative value does not. Slot 0 is not rejected here, so
    // callers start their loops at 1 to keep the player out.
    return (o.flags & kObjActive) != 0 && o.health >= 0;
}

GuestAddr Player() noexcept { return ObjectSlot(0); }

// The player's first part x and z at the height of its position less 1000;
// false without parts or model.
bool PlayerRaised(GuestAddr out) noexcept {
    const ObjectRecord& p = ObjAt(Player());
    if (p.parts == 0 || p.model == 0) return false;
    Put3(out, g_i16(p.parts + 0x40), p.y - kRaise, g_i16(p.parts + 0x44));
    return true;
}

// projection distance x distance, chosen between the near value, 15000 and
// z / 120.
i32 Zoom(u32 dist, i32 near, i32 near_below) noexcept {
    // The product is taken unsigned so that a large one wraps instead of overflowing a signed
    // type. A result that comes out negative falls under near_below and gives the near distance.
    const i32 z = static_cast<i32>(static_cast<u32>(ReadGeomScreen()) * dist);
    if (z < near_below) return near;
    if (z > kZoomFarAbove) return kZoomFar;
    return z / kZoomDivisor;
}

// out := base + (m x v) >> 12 for the ShortVector v at vec.
void Offset(GuestAddr m, GuestAddr base, GuestAddr vec, GuestAddr out, GuestAddr lv) noexcept {
    ApplyMatrix(m, vec, lv);
    for (u32 k = 0; k < 3; ++k) g_set_i16(out + 2 * k, static_cast<i16>(Get(base, k) + g_i32(lv + 4 * k)));
}

// Offsets 0 and the view distance from the eye to the target.
void Settle() noexcept {
    // Call this after both eye and target are written, because the distance is measured from the
    // block itself.
    GameState& gs = Gs();
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    gs.camera_distance = static_cast<u16>(Camera_Distance(CamEye(), CamTarget()));
}

}  // namespace

void CamFx_LookAt(GuestAddr matrix, GuestAddr angles) noexcept {
    ScratchBlock s(8);
    // The negated angles go to scratch, which leaves the caller's x and y as they were.
    Put3(s[0], -Get(angles, 0), -Get(angles, 1), 0);
    RotMatrixZXY(s[0], matrix);
    if (angles == matrix + sizeof(GeomMatrix)) g_set_i16(angles + 4, 0);
}

// Unlike the follow mode's average, this one has no distance limit and leaves the player out. The
// sums are 32-bit because a few 16-bit coordinates added together can already pass the i16 range.
void CamFx_FrameTwo(GuestAddr out, GuestAddr fallback) noexcept {
    ScratchBlock s(8);
    i32 sum[3] = {0, 0, 0};
    i32 count = 0;
    const u32 n = ObjectCount();
    for (u32 i = 1; i < n; ++i) {
        if (!Living(i) || !ObjPoint(ObjectSlot(i), s[0])) continue;
        for (u32 k = 0; k < 3; ++k) sum[k] += Get(s[0], k);
        ++count;
    }
    if (count == 0) {
        Copy3(out, fallback);
        return;
    }
    Put3(out, sum[0] / count, sum[1] / count, sum[2] / count);
}

u32 CamFx(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kCamFxStepTable, kCamFxSteps, static_cast<u32>(step), record, nullptr);
}

// Step 0 of a new record: it moves on to step 1, which does nothing, and the record idles there
// until another step is written. The modes never change the step, so a chosen one keeps running.
u32 CamFx_Next(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    r.step = static_cast<i8>(r.step + 1);
    return 0;
}

u32 CamFx_Follow(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    ScratchBlock s(48);
    const GuestAddr far = s[0], pt = s[8], vec = s[16], lv = s[24], text = s[32];
    const GuestAddr target = CamTarget();
    if (!PlayerRaised(pt)) return 0;
    const ObjectRecord& p = ObjAt(Player());
    // The farthest point starts as the player's true position, while the average below starts with
    // the raised one.
    Put3(far, p.x, p.y, p.z);
    u32 far_dist = Camera_Distance(far, target);
    i32 sum[3] = {Get(pt, 0), Get(pt, 1), Get(pt, 2)};
    // The player is already in the sum, so the divisor is at least 1.
    i32 count = 1;
    const u32 n = ObjectCount();
    for (u32 i = 1; i < n; ++i) {
        if (!Living(i) || !ObjPoint(ObjectSlot(i), pt)) continue;
        const u32 d = Camera_Distance(pt, target);
        // Reach is measured from the current camera target, not from the player, so the target's
        // slow drift also decides which objects join the group.
        if (d > kFollowReach) continue;
        for (u32 k = 0; k < 3; ++k) sum[k] += Get(pt, k);
        ++count;
        if (d > far_dist) {
            Copy3(far, pt);
            far_dist = d;
        }
    }
    for (u32 k = 0; k < 3; ++k) CamOf(r).group[k] = static_cast<i16>(sum[k] / count);
    const i32 dist = Zoom(Camera_Distance(far, target), kFollowNear, kFollowNearBelow);
    Put3(vec, dist, 0, 0);
    // The eye is placed with the matrix and target as they stood before this frame's changes: the
    // matrix is rebuilt on the next line and the target moves last.
    Offset(CamMatrix(), target, vec, CamEye(), lv);
    CamFx_LookAt(CamMatrix(), CamAngles());
    CamOf(r).last_dist = static_cast<u16>(Camera_Distance(CamEye(), target));
    GameState& gs = Gs();
    const i32 view = gs.camera_distance;
    // The division truncates toward zero, so easing stops once the gap is below 16. From 4000
    // toward 4160 the step is 10; from 4000 toward 4015 it is 0. The target below behaves the same
    // way.
    gs.camera_distance = static_cast<u16>(view + (CamOf(r).last_dist - view) / kEase);
    for (u32 k = 0; k < 3; ++k) {
        const i32 t = gs.camera_target[k];
        gs.camera_target[k] = static_cast<i16>(t + (CamOf(r).group[k] - t) / kEase);
    }
    // Format the text only after Offset has run: its third 32-bit result at lv + 8 shares bytes
    // with the start of text.
    Guest_Sprintf1(text, kCamFxFormat, gs.camera_distance);
    Text_Ascii(0, 100, 0xFF00, text);
    return 0;
}

u32 CamFx_Between(u32) noexcept {
    ScratchBlock s(80);
    const GuestAddr a = s[0], b = s[8], vec = s[16], lv = s[24], rot = s[40];
    const GuestAddr target = CamTarget();
    if (!ObjPoint(Player(), a)) return 0;
    // With nobody else alive b becomes a copy of a, and the midpoint is the player's own point.
    CamFx_FrameTwo(b, a);
    Put3(target, (Get(a, 0) + Get(b, 0)) / 2, (Get(a, 1) + Get(b, 1)) / 2, (Get(a, 2) + Get(b, 2)) / 2);
    // The eye offset lies on the local x axis, which puts the shot to the side of the line between
    // the points; the z angle of -256 gives that offset its vertical part.
    Put3(vec, 0, static_cast<i32>(Angle_XZ(a, b)), -256);
    RotMatrixYXZ(vec, rot);
    const i32 dist = Zoom(Camera_Distance(a, target), kBetweenNear, kBetweenNearBelow);
    Put3(vec, dist, 0, 0);
    Offset(rot, target, vec, CamEye(), lv);
    Angles_LookAt(target, CamEye(), vec);
    // rot is reused here, so the eye must already have been placed with its earlier contents.
    CamFx_LookAt(rot, vec);  // N
    const GuestAddr m = CamMatrix();
    for (u32 k = 0; k < 9; ++k) {
        // Only the matrix is eased; eye and target jump at once. An element going from 0 to 4096
        // becomes 4096 * 256 / 4096 = 256 on the first frame, a sixteenth of the way.
        const i32 blended = (g_i16(rot + 2 * k) + 15 * g_i16(m + 2 * k)) * 256;
        g_set_i16(m + 2 * k, static_cast<i16>(blended / 4096));
    }
    VectorNormalS(m, m);
    Settle();
    return 0;
}

u32 CamFx_Behind(u32) noexcept {
    ScratchBlock s(56);
    const GuestAddr target = CamTarget(), vec = s[0], lv = s[8], rot = s[24];
    if (!PlayerRaised(s[0])) return 0;
    // s[0] is also vec, so the player's point has to reach the target before the angles overwrite
    // it.
    Copy3(target, s[0]);
    Put3(vec, kBehindPitch, ObjAt(Player()).yaw, 0);
    RotMatrixYXZ(vec, rot);
    Put3(vec, 0, 0, kBehindBack);
    Offset(rot, target, vec, CamEye(), lv);
    Angles_LookAt(target, CamEye(), CamAngles());
    CamFx_LookAt(CamMatrix(), CamAngles());
    Settle();
    return 0;
}

u32 CamFx_Reset(u32) noexcept {
    ScratchBlock s(8);
    if (!PlayerRaised(s[0])) return 0;
    Copy3(CamTarget(), s[0]);
    GameState& gs = Gs();
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    // The distance is set outright rather than measured, and the eye, angles and matrix keep their
    // last values.
    gs.camera_distance = kResetDistance;
    return 0;
}

u32 CamFx_Over(u32) noexcept {
    ScratchBlock s(72);
    const GuestAddr a = s[0], b = s[8], vec = s[16], lv = s[24], rot = s[40];
    const GuestAddr target = CamTarget(), eye = CamEye();
    if (!ObjPoint(Player(), a)) return 0;
    Put3(vec, 0, 0, 0);
    // vec is the zero point here, so with no other living object the camera aims at x and z 0.
    CamFx_FrameTwo(b, vec);
    Put3(vec, 0, static_cast<i32>(Angle_XZ(b, a)), 0);
    RotMatrixYXZ(vec, rot);
    Put3(vec, 0, 0, kOverReach);
    ApplyMatrix(rot, vec, lv);
    // The heights are crossed: the eye takes the others' height and the target the player's. The
    // turn is about y alone, so the 5000 offset adds nothing to the target's height.
    Put3(eye, Get(a, 0) + g_i32(lv), Get(b, 1), Get(a, 2) + g_i32(lv + 8));
    Put3(target, Get(b, 0), Get(a, 1) + g_i32(lv + 4), Get(b, 2));
    Angles_LookAt(target, eye, CamAngles());
    CamFx_LookAt(CamMatrix(), CamAngles());
    Settle();
    return 0;
}

VSN_ROUTINE_TABLE(effects_camera_object, VSN_ROUTINE(CamFx), VSN_ROUTINE(CamFx_Next), VSN_ROUTINE(CamFx_Follow),
                  VSN_ROUTINE(CamFx_Between), VSN_ROUTINE(CamFx_Behind), VSN_ROUTINE(CamFx_Reset),
                  VSN_ROUTINE(CamFx_Over));

VSN_IMAGE_TABLES(effects_camera_object) {
    // The position in this list is the step number that room scripts write, so the order must not
    // change; step 2 ends the record.
    b.ids(kCamFxStepTable, {rid::CamFx_Next, rid::Nothing, rid::Eff_Off, rid::CamFx_Follow, rid::CamFx_Between,
                            rid::CamFx_Behind, rid::CamFx_Reset, rid::CamFx_Over});
    b.bytes(kCamFxFormat, {'%', 'd', 0, 0});
}
