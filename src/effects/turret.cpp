// The turret sequence: set-up, wait and the live frame.
#include "effects/turret.h"

#include <algorithm>

#include "effects/stage_effects.h"
#include "effects/turret_draw.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/camera_look.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

constexpr u32 kGradeOffset = 0xC18;  // GameState u16: the grade of the bonus
constexpr i16 kGradeFull = 15;
constexpr i32 kCounterCap = 30000;
// A hit sets the timer to 240 and it falls by 16 a frame, so it lasts 15 frames. Both 240 and 64
// are multiples of 16, so the timer lands exactly on 0, which the tests against 0 rely on.
constexpr i16 kHitFrames = 240, kHitFall = 16, kHitShakeAbove = 48, kHitDestroyed = 64, kNoControl = 20;
constexpr i32 kHitCost = 16, kHitCostHard = 42;
constexpr i16 kSpeedStep = 5, kYawSpeedMax = 35, kPitchSpeedMax = 29;
constexpr i32 kPitchLow = -150, kPitchHigh = 340, kYawHigh = 940, kCamPitchMax = 80;
constexpr i32 kCamPitchBelow = 140, kCamPitchAbove = 90, kCamYawReach = 150;
constexpr u8 kFireCooldown = 4;
constexpr u32 kStandAim = 0x000501;  // top 1, action 5, step 0: the player's aim is left alone
constexpr i32 kPlaceX = 0, kPlaceY = -300, kPlaceZ = -17400, kStartZ = -17500, kLookY = -2600, kShellY = -2250;
constexpr i16 kViewDistance = 200;
// Angles count 4096 to a full turn, so this is 32 units short of level.
constexpr i16 kStartPitch = 4064;
constexpr u8 kShellType = 16, kShellLook = 3;
constexpr i16 kShellLife = 20, kShellSize = 10;
constexpr i32 kProgressFrames = 75, kProgressMax = 56;
constexpr i32 kMarkReach = 2000, kEdge = 120;
// The entries add up to 0, so one full pass through the table brings the pitch back to where it
// began.
constexpr i8 kSway[kTurretSwaySize] = {-2, -2, -1, -1, -1, 0, 0, 1,  1,  1,  1,  2,
                                       2,  3,  3,  2,  1,  0, 0, -1, -1, -2, -3, -3};

StageEffRecord& R(GuestAddr r) noexcept { return StageEffAt(r); }
ObjectRecord& Player() noexcept { return ObjAt(Gs().objects); }
i16 CamPitch() noexcept { return Gs().camera_angles[0]; }
i16 CamYaw() noexcept { return Gs().camera_angles[1]; }
void SetCam(u32 k, i32 v) noexcept { Gs().camera_angles[k] = static_cast<i16>(v); }

// Finds the 16-bit screen distance at +6 of the current camera's 16-byte record; camera 3 gives an
// offset of 54. The result is 0 unless both bytes lie in guest memory, and the callers then rely
// on the geometry setting alone.
GuestAddr CameraRecord() noexcept {
    const GameState& gs = Gs();
    const GuestAddr a = gs.camera_records + 16u * gs.camera + 6;
    return a >= kGuestLow && a + 2 <= kGuestEnd ? a : 0;
}

// The wait body: the player frozen, the counter on; past 90 the run starts
// in the same frame, and this frame is drawn by the wait's routine.
void WaitBody(GuestAddr record) noexcept {
    Flag_Set(kFlagPlayerFrozen, 1);
    TurretWork& w = Tw();
    w.counter = static_cast<i16>(w.counter + 1);
    if (w.counter > kTurretWaitFrames) {
        // Clearing the counter makes the run's progress count from its own first frame, not from
        // the wait.
        w.counter = 0;
        R(record).step = 2;
        Turret_Run(record);
    }
    // This has to follow Turret_Run, which sets the draw routine to Turret_Draw.
    R(record).draw = rid::Turret_DrawWait;
}

// Pays once, when the end mark is set. A durability of 100 gives grade 100 / 36 + 5 = 7; with
// sum_a at 1234 that is 8638 / 100 = 86, times 10, so 860 points. Dividing before multiplying
// keeps the bonus a multiple of ten, and 99990 is its ceiling. The totals are added unsigned so
// that an overflow wraps.
void PayBonus(const StageEffRecord& r) noexcept {
    TurretWork& w = Tw();
    if (r.turret.end == 0 || w.bonus_paid != 0) return;
    w.bonus_paid = 1;
    const i32 grade = w.durability == kTurretDurability ? kGradeFull : w.durability / 36 + 5;
    g_set_u16(GsAddr(kGradeOffset), static_cast<u16>(grade));
    u32 bonus = (static_cast<u32>(grade) * static_cast<u32>(w.combo.sum_a) / 100u) * 10u;
    if (bonus >= 100000u) bonus = 99990u;
    GameState& gs = Gs();
    gs.progress.points = static_cast<i32>(static_cast<u32>(gs.progress.points) + bonus);
    gs.progress.points_earned = static_cast<i32>(static_cast<u32>(gs.progress.points_earned) + bonus);
    gs.room_points = static_cast<i32>(bonus);
}

// A hit costs durability only when the timer is at 0. Marks that arrive during the 15 frames of an
// earlier hit are still cleared, so they are not charged later. A counted hit also ends the
// running combo, but leaves sum_a, which the bonus uses.
void CreatureHit() noexcept {
    TurretWork& w = Tw();
    ObjectRecord& p = Player();
    if ((p.hit_marks & 1) == 0) return;
    if (w.hit_timer == 0) {
        Se_Play(0, 105);
        w.hit_timer = kHitFrames;
        Shake_Set(10, 0, 20);
        const i32 cost = Gs().progress.difficulty == 2 ? kHitCostHard : kHitCost;
        w.durability = static_cast<i16>(w.durability - cost);
        w.combo.sum_b = 0;
        w.combo.count = 0;
        if (w.durability <= 0) {
            w.durability = -1;
            Fade_Set(1, 60, 3);
            GameOver_Start(0);
        }
    }
    p.hit_marks = 0;
    p.state_word = 1;
}

i16 Quarter(i32 v) noexcept { return static_cast<i16>(v / 4); }

// Turns the pad into gun speeds, moves the gun within its limits, then drags the camera along. A
// held direction gains 5 a frame, so the yaw reaches 35 in seven frames. A released one is
// quartered towards zero: 35, 8, 2, 0.
void Aim(StageEffRecord& r) noexcept {
    const u16 pad = g_u16(kPad1HeldOn);
    i32 ys = r.turret.yaw_speed, ps = r.turret.pitch_speed;
    // While the hit timer is 20 or more the pad adds no speed. A direction that is not held is
    // quartered here and again below, so it dies out faster.
    if (Tw().hit_timer >= kNoControl) {
        ys = Quarter(ys);
        ps = Quarter(ps);
    } else {
        if (pad & kPadLeft) ys -= kSpeedStep;
        if (pad & kPadRight) ys += kSpeedStep;
        if (pad & kPadDown) ps -= kSpeedStep;
        if (pad & kPadUp) ps += kSpeedStep;
        ys = std::clamp<i32>(ys, -kYawSpeedMax, kYawSpeedMax);
        ps = std::clamp<i32>(ps, -kPitchSpeedMax, kPitchSpeedMax);
    }
    if ((ys < 0 && !(pad & kPadLeft)) || (ys > 0 && !(pad & kPadRight))) ys = Quarter(ys);
    if ((ps < 0 && !(pad & kPadDown)) || (ps > 0 && !(pad & kPadUp))) ps = Quarter(ps);
    r.turret.yaw_speed = static_cast<i16>(ys);
    r.turret.pitch_speed = static_cast<i16>(ps);
    i32 gp = r.turret.pitch + ps, gy = r.turret.yaw + ys;
    gp = std::max(gp, kPitchLow);
    if (gp > kPitchHigh && gp < 2048) gp = kPitchHigh;
    if (gy > kYawHigh && gy < 2048) gy = kYawHigh;
    gy = std::max(gy, -kYawHigh);
    r.turret.pitch = static_cast<i16>(gp);
    r.turret.yaw = static_cast<i16>(gy);
    // The camera pitch is read signed, so a pitch just below level is not
    // taken for one far above 80.
    i32 cp = std::min(Turret_Signed(CamPitch()), kCamPitchMax);
    // The camera moves only when the gun pushes it out of the band from 140 below to 90 above the
    // gun's pitch. The band comes after the cap of 80 and wins over it: with the gun at 340 the
    // camera is raised to at least 200.
    cp = std::clamp(cp, gp - kCamPitchBelow, gp + kCamPitchAbove);
    SetCam(0, cp);
    SetCam(1, std::clamp(Turret_Signed(CamYaw()), gy - kCamYawReach, gy + kCamYawReach));
}

// The same amount goes to camera and gun, so the sway does not change the aim relative to the
// view. It comes after the limits in Aim, so the pitch may stand slightly outside them until the
// next frame.
void SwayStep(StageEffRecord& r) noexcept {
    TurretWork& w = Tw();
    w.sway = static_cast<u8>(w.sway + 1);
    const i32 s = kSway[w.sway % kTurretSwaySize];
    SetCam(0, CamPitch() + s);
    r.turret.pitch = static_cast<i16>(r.turret.pitch + s);
}

// After a shot four calls only count the cooldown down, so a held button fires on every fifth
// frame. The latch gives one more shot after release. A running hit timer blocks firing, but the
// cooldown still counts and the latch is kept.
void Fire(GuestAddr record) noexcept {
    StageEffRecord& r = R(record);
    TurretWork& w = Tw();
    if (r.turret.cooldown != 0) {
        --r.turret.cooldown;
        return;
    }
    if (w.hit_timer != 0) return;
    if (g_u16(kPad1HeldOn) & kPadFire) {
        w.latch = 1;
    } else if (w.latch != 0) {
        --w.latch;
    } else {
        return;
    }
    Turret_Fire(record);
    r.turret.cooldown = kFireCooldown;
}

}  // namespace

// ---- camera helpers ----------------------------------------------------------------

i32 Turret_Screen() noexcept {
    const GuestAddr a = CameraRecord();
    return a != 0 ? g_i16(a) : ReadGeomScreen();
}

void Turret_SetScreen(i32 h) noexcept {
    const GuestAddr a = CameraRecord();
    if (a != 0) g_set_i16(a, static_cast<i16>(h));
    SetGeomScreen(h);
}

// Fills only the translation of the matrix: the point relative to the camera target, turned by the
// camera matrix, then shifted by the view offset. Depth adds camera_distance, not view_offset[2].
// A null point counts as the world origin.
void Turret_ViewTrans(GuestAddr point, GuestAddr m) noexcept {
    ScratchBlock s(2 * sizeof(LongVector));
    const GuestAddr d = s[0], out = s[sizeof(LongVector)];
    const GameState& gs = Gs();
    for (u32 k = 0; k < 3; ++k) g_set_i32(d + 4 * k, (point != 0 ? g_i16(point + 2 * k) : 0) - gs.camera_target[k]);
    ApplyMatrixLV(GsAddr(offsetof(GameState, camera_matrix)), d, out);
    GeomMatrix& g = g_ref<GeomMatrix>(m);
    g.t[0] = g_i32(out) + gs.view_offset[0];
    g.t[1] = g_i32(out + 4) + gs.view_offset[1];
    g.t[2] = g_i32(out + 8) + gs.camera_distance;
}

// ---- the steps ----------------------------------------------------------------------

u32 Turret(u32 record) noexcept {
    // Cleared ahead of every step, so the flag speaks only for the current frame.
    Flag_Set(kFlagPlateDrawn, 0);
    return Dispatch(kTurretStepTable, kTurretSteps, static_cast<u32>(R(record).step), record, "Turret");
}

u32 Turret_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    GameState& gs = Gs();
    Flag_Set(kFlagWeaponHudOff, 1);
    Flag_Set(kFlagGaugeShown, 0);
    // The work block must be zeroed before the durability is set further down, and a zero counter
    // is where the wait starts.
    g_fill(kTurretWork, 0, sizeof(TurretWork));
    ObjectRecord& p = Player();
    p.flags &= ~kObjVisible;
    Turret_SetScreen(kTurretScreen);
    Flag_Set(kFlagPlateDrawn, 0);
    gs.depth_shift = 9;
    // The scale is 1024 shifted by the same 9 as depth_shift, so the two must be changed together.
    SetDepthScale(static_cast<f32>(1024 << 9));
    r.step = 1;
    r.turret.cloud = 0;
    p.x = 0;
    p.z = static_cast<i16>(kStartZ);
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    gs.view_offset[2] = kViewDistance;
    SetCam(0, kStartPitch);
    SetCam(1, p.yaw);
    // The angle whose tangent is 160 over the screen distance; a distance of 160 would give 512,
    // an eighth of a turn. The distance must already be set when this is read.
    r.turret.half_angle = static_cast<i16>(ratan2(160.0f, static_cast<f32>(Turret_Screen())));
    r.turret.toggle = 0;
    r.turret.cooldown = 0;
    r.turret.pitch = r.turret.yaw = r.turret.progress = 0;
    r.turret.pitch_speed = r.turret.yaw_speed = 0;
    Turret_SetScreen(kTurretScreen);
    Tw().shown = Tw().durability = kTurretDurability;
    g_set_u16(GsAddr(kGradeOffset), static_cast<u16>(kGradeFull));
    // The first wait frame runs within the set-up call, so the counter leaves here at 1.
    WaitBody(record);
    return 0;
}

u32 Turret_Wait(u32 record) noexcept {
    WaitBody(record);
    return 0;
}

u32 Turret_Run(u32 record) noexcept {
    StageEffRecord& r = R(record);
    TurretWork& w = Tw();
    GameState& gs = Gs();
    ObjectRecord& p = Player();
    // 1. The hit shake: one offset from the random state as it stands.
    if (w.hit_timer != 0) {
        w.hit_timer = static_cast<i16>(w.hit_timer - kHitFall);
        if (w.hit_timer > kHitShakeAbove) {
            // The swing narrows as the timer falls: at 224 it is -48..47, at 64 it is -16..15. The
            // divisor cannot be 0, since the timer is above 48 here. Camera and gun take the same
            // offset and shake as one.
            const i32 c = std::min(w.hit_timer / 2, 96);
            const i32 s = static_cast<i32>(g_u16(kRand8State)) % c - c / 2;
            SetCam(0, CamPitch() + s);
            r.turret.pitch = static_cast<i16>(r.turret.pitch + s);
            SetCam(1, CamYaw() + s);
            r.turret.yaw = static_cast<i16>(r.turret.yaw + s);
        }
    }
    // 2-3. The frame counter, the draw routine and the camera on the player.
    w.counter = static_cast<i16>(std::min(w.counter + 1, kCounterCap));
    r.draw = rid::Turret_Draw;
    gs.camera_target[0] = p.x;
    gs.camera_target[1] = static_cast<i16>(kLookY);
    gs.camera_target[2] = p.z;
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    gs.view_offset[2] = kViewDistance;
    // 4-6. The bonus and the combo count.
    PayBonus(r);
    // A combo lasts while its timer runs; at 0 its sum and count are dropped.
    if (w.combo.timer == 0) {
        w.combo.sum_b = 0;
        w.combo.count = 0;
    } else {
        --w.combo.timer;
    }
    // The refill comes before this frame's hit, so a hit's cost stands until the next frame
    // refills it.
    if (Flag_Check(kFlagFullHealth) != 0) w.durability = kTurretDurability;
    // 7-8. The creatures' hits on the turret.
    CreatureHit();
    // Once destroyed, the timer falls from 64 to 48 each frame and is lifted back here. It never
    // reaches 0, so the gun cannot fire, the pad stays without effect and the game over is not
    // started a second time.
    if (w.durability <= 0 && w.hit_timer < kHitDestroyed) w.hit_timer = kHitDestroyed;
    // 9. The targets on both sides.
    for (u8& f : w.side) f = 0;
    Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, left), 1);
    Turret_PlaceTargets(kTurretWork + offsetof(TurretWork, right), 2);
    // 10-11. The player at the gun, aiming.
    p.x = static_cast<i16>(kPlaceX);
    p.y = static_cast<i16>(kPlaceY);
    p.z = static_cast<i16>(kPlaceZ);
    if ((p.state_word & 0xFFFFFFu) != kStandAim) {
        p.yaw = CamYaw();
        const GuestAddr work = g_u32(kPlayerWorkWord);
        // The player's aim pitch is measured half a turn away from the camera's: a camera pitch of
        // 4064 is stored as 2016.
        if (work != 0) g_ref<PlayerWork>(work).aim_pitch = static_cast<i16>((CamPitch() - 2048) & 0xFFF);
    }
    Aim(r);
    p.yaw = r.turret.yaw;
    // 12. The sway, a second step one frame in three.
    SwayStep(r);
    // The remainder is 2 for 85 of the 256 byte values.
    if ((Rand8() & 0xFF) % 3 == 2) SwayStep(r);
    // 13. The camera.
    Camera_Rebuild();
    // 14-15. The shots, the cloud scroll and the progress.
    Fire(record);
    r.turret.cloud = static_cast<i16>(r.turret.cloud - 4);
    // Keeps the scroll in 0..63: from 0 the step gives -4, which becomes 60.
    if (r.turret.cloud < 0) r.turret.cloud = static_cast<i16>(r.turret.cloud + 64);
    r.turret.progress = static_cast<i16>(std::min(w.counter / kProgressFrames, kProgressMax));
    return 0;
}

// Without a free effect slot nothing happens and the side does not alternate. The toggle starts at
// 0 and is flipped before use, so the first shot leaves from the right.
void Turret_Fire(GuestAddr record) noexcept {
    const GuestAddr e = K2_AllocBack();
    if (e == 0) return;
    StageEffRecord& r = R(record);
    ObjectRecord& p = Player();
    Se_Play(Gs().objects, 102);
    r.turret.toggle = static_cast<u8>(r.turret.toggle ^ 1);
    const bool right = (r.turret.toggle & 1) != 0;
    ScratchBlock s(sizeof(GeomMatrix));
    const GuestAddr m = s[0];
    g_fill(m, 0, sizeof(GeomMatrix));
    // 4096 stands for 1.0 in the matrix, so a right-hand shot gets a scale of 1.125 and flies an
    // eighth faster.
    const i16 diag = right ? 4608 : 4096;
    for (u32 i = 0; i < 3; ++i) g_set_i16(m + 8 * i, diag);
    RotMatrixY(-r.turret.yaw, m);
    RotMatrixX(-25 - r.turret.pitch, m);
    const GeomMatrix& g = g_ref<GeomMatrix>(m);
    EffectObject& x = EffAt(e);
    x.look = kShellLook;
    x.type = kShellType;
    const i32 yaw = CamYaw();
    // A step of 300 units square to the camera's heading. At yaw 0 it is (300, 0), which puts the
    // shots at x + 300 and x - 300.
    const i32 dx = rcos(yaw) * 300 / 4096, dz = -rsin(yaw) * 300 / 4096;
    x.x = static_cast<i16>(right ? p.x + dx : p.x - dx);
    x.y = static_cast<i16>(kShellY);
    x.z = static_cast<i16>(right ? p.z + dz : p.z - dz);
    // The velocity is half the third row of the scaled rotation, about 2048 long on the left and
    // 2304 on the right.
    x.vel_x = static_cast<i16>(g.m[2][0] / 2);
    x.vel_y = static_cast<i16>(g.m[2][1] / 2);
    x.vel_z = static_cast<i16>(g.m[2][2] / 2);
    x.p4 = kShellLife;
    x.size_x = x.size_y = kShellSize;
}

// The side flags keep to their 16 bytes: creatures in slots from 16 on still
// count as candidates, without a flag. The side test's sign is taken from the
// exact product.
void Turret_PlaceTargets(GuestAddr slot, u32 side) noexcept {
    // Finds the fighters beyond one side of the view, and leaves in the slot the one with the
    // lowest countdown, or 0 if there is none. The border is a line through the point 120 units to
    // that side of the screen's centre.
    const i32 yaw = CamYaw();
    const i64 sn = rsin(yaw), cs = rcos(yaw), h = Turret_Screen();
    const i64 sign = side == 2 ? 1 : -1;
    const i64 lx = h * sn + sign * kEdge * cs, lz = h * cs - sign * kEdge * sn;
    const ObjectRecord& p = Player();
    g_set_u32(slot, 0);
    const u32 count = ObjectCount();
    for (u32 i = 1; i < count; ++i) {
        const GuestAddr a = ObjectSlot(i);
        const ObjectRecord& o = ObjAt(a);
        if ((o.flags & kObjActive) == 0 || (o.fight_flags & kFightToken) == 0) continue;
        // Adding 2000 units along the view measures from a point that far behind the player. At
        // yaw 0 and a screen distance of 512, a creature 6000 ahead is 8000 away, so the border
        // lies 1875 to the side.
        const i64 mx = (o.x + static_cast<i32>(sn * kMarkReach / 4096) - p.x) / 8;
        const i64 mz = (o.z + static_cast<i32>(cs * kMarkReach / 4096) - p.z) / 8;
        const i64 oy = lz * mx - lx * mz;
        if (!((side == 2 && oy > 0) || (side == 1 && oy < 0))) continue;
        if (i < sizeof(TurretWork::side)) Tw().side[i] = static_cast<u8>(Tw().side[i] | side);
        const GuestAddr cur = g_u32(slot);
        // The strict comparison leaves the earlier slot in place when two countdowns are equal.
        if (cur == 0 || g_i16(a + kTurretCountdownAt) < g_i16(cur + kTurretCountdownAt)) g_set_u32(slot, a);
    }
}

VSN_ROUTINE_TABLE(effects_turret, VSN_ROUTINE(Turret), VSN_ROUTINE(Turret_Init), VSN_ROUTINE(Turret_Wait),
                  VSN_ROUTINE(Turret_Run));

VSN_IMAGE_TABLES(effects_turret) {
    b.bytes(kTurretSway, kSway, sizeof kSway);
    // The order fixes the step numbers: Turret_Init sets 1 for the wait and WaitBody sets 2 for
    // the run.
    b.ids(kTurretStepTable, {rid::Turret_Init, rid::Turret_Wait, rid::Turret_Run, rid::Eff_Off});
}
