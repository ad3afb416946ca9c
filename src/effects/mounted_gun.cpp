// The mounted gun and the charge blasts.
#include "effects/mounted_gun.h"

#include <algorithm>

#include "creatures/creature_services.h"
#include "effects/stage_effects.h"
#include "effects/turret.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/point_in_quad.h"
#include "gfx/draw/draw_common.h"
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
#include "state/game_state.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/camera_look.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"
#include "world/shot_hits.h"

namespace {

// ---- the gun ----
constexpr i16 kPitchStart = 3949, kPitchMax = 4149, kPitchMin = 3769;
// Angles count 4096 to a full turn. The yaw may go 320 units, or 16 steps of kAimStep, to either
// side of its start. The pitch has 10 steps up and 9 down, and its upper limit of 4149 lies past a
// full turn so that the clamps need no wrapping.
constexpr i16 kYawStart = 2814, kYawMax = 3134, kYawMin = 2494;
constexpr i16 kAimStep = 20;
// A held button fires on every 16th step: 15 steps count down to 0, and the next one fires.
constexpr i16 kShotFrames = 15;
// The gun and its shells share an effect type and are told apart by their look.
constexpr u8 kGunType = 17, kGunLook = 1, kShellLook = 0;
constexpr i16 kShellPos[3] = {7014, -5847, 12073};
constexpr u32 kGunSlot = 80, kSizeFT4 = 9;
constexpr u32 kFlagGunHidden = 23;  // (7,23)
constexpr u32 kFlagGroupTargets = 7, kFirstTarget = 16;

// ---- the blasts ----
constexpr GuestAddr kBlastSprites = kBossFlashSprites;  // the explosion's sprite base
constexpr i16 kChargeFrames = 40;
// A charge arms only while the meter is in step 4, and firing sends the meter back to step 1.
constexpr i8 kMeterHold = 4, kMeterFill = 1;
constexpr u8 kSubCharge = 0, kSubBlast = 1;
constexpr i16 kMainFrames = 15;
// 1365 is a third of a full turn of 4096, rounded down, so the three side blasts stand about 120
// degrees apart.
constexpr i32 kSideReach = 2500, kSideTurn = 1365, kSideBlasts = 3;
constexpr u32 kBlastHitKind = 28;
constexpr u32 kFloorMask = 128;

// The target quads, quad i setting flag (7, 16 + i).
constexpr i16 kQuadPoints[kTargetQuadCount * 8] = {1600,  8900,  1600,  2300,   -3100,  2300,   -3132,  8800,   //
                                                   6000,  13000, 10800, 6500,   7700,   3900,   2900,   10700,  //
                                                   -5500, -4500, -5500, -9700,  -12200, -9600,  -12200, -4400,  //
                                                   5000,  -8000, 5700,  -15600, 1900,   -16600, 400,    -9200};

StageEffRecord& R(GuestAddr r) noexcept { return StageEffAt(r); }

// The identity rotation at m, translation left as it is.
void Identity(GuestAddr m) noexcept {
    // Indices 0, 4 and 8 of the nine values are the diagonal, set to 4096 for 1.0.
    for (u32 i = 0; i < 9; ++i) g_set_i16(m + 2 * i, static_cast<i16>(i % 4 == 0 ? 4096 : 0));
}

// Stage-effect record 1, which the room gives the recharge meter; 0 when the
// pool holds fewer than two records.
GuestAddr MeterRecord() noexcept { return StageEffCount() < 2 ? 0 : StageEffSlot(1); }

// The first target quad holding the point (i16 x at +0, z at +4) whose flag is
// still clear: its flag bit 16..19, or 0.
i16 TargetAt(GuestAddr point) noexcept {
    for (u32 i = 0; i < kTargetQuadCount; ++i) {
        // Each quad is four points of two i16, hence the stride of 16 bytes.
        if (PointInQuad(point, kTargetQuads + 16 * i) == 0) continue;
        // A quad whose flag is already set is passed over, but the search goes on, so a later quad
        // that also holds the point can still be found.
        if (Flag_Check(kFlagGroupTargets, kFirstTarget + i) != 0) continue;
        return static_cast<i16>(kFirstTarget + i);
    }
    // Zero can stand for no target because the smallest valid result is 16.
    return 0;
}

// A blast record from the top of the pool: the charge's kind, sub-kind 1, at
// the point, with the sound word; 0 when none is free.
GuestAddr NewBlast(const StageEffRecord& charge, const i16 (&pos)[3], i16 sound) noexcept {
    const GuestAddr b = Light_Alloc();
    if (b == 0) return 0;
    StageEffRecord& r = R(b);
    r.kind = charge.kind;
    // With the charge's kind, this value makes Fx_Blasts send the new record to Fx_Blast.
    // Countdown and target are left to the caller, which may also raise step to skip the wait.
    r.param = kSubBlast;
    for (u32 k = 0; k < 3; ++k) BlastOf(r).pos[k] = pos[k];
    BlastOf(r).sound = sound;
    return b;
}

}  // namespace

// ---- Gun ------------------------------------------------------------------------

u32 Gun(u32 record) noexcept {
    return Dispatch(kGunStepTable, kGunSteps, static_cast<u32>(R(record).step), record, "Gun");
}

u32 Gun_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    r.draw = rid::Gun_Draw;
    r.step = 1;
    GunOf(r).pitch = kPitchStart;
    GunOf(r).yaw = kYawStart;
    const GuestAddr e = K2_AllocBack();
    // Without a free slot the object stays 0. Gun_Draw then draws nothing, but Gun_Step still
    // steers and fires.
    if (e != 0) {
        EffectObject& x = EffAt(e);
        x.flags = 3;
        x.type = kGunType;
        x.look = kGunLook;
    }
    GunOf(r).object = e;
    return 0;
}

u32 Gun_Step(u32 record) noexcept {
    StageEffRecord& r = R(record);
    const u16 pad = g_u16(kPad1HeldOn);
    // Up wins over down and right over left, while the two axes are independent, so the gun can
    // move diagonally. The clamp follows each step, so the angles cannot leave their range.
    if (pad & kPadUp) GunOf(r).pitch = std::min<i16>(static_cast<i16>(GunOf(r).pitch + kAimStep), kPitchMax);
    else if (pad & kPadDown) GunOf(r).pitch = std::max<i16>(static_cast<i16>(GunOf(r).pitch - kAimStep), kPitchMin);
    if (pad & kPadRight) GunOf(r).yaw = std::min<i16>(static_cast<i16>(GunOf(r).yaw + kAimStep), kYawMax);
    else if (pad & kPadLeft) GunOf(r).yaw = std::max<i16>(static_cast<i16>(GunOf(r).yaw - kAimStep), kYawMin);
    Camera_Rebuild();
    // The button is looked at only once the countdown has run out; a press during it is not
    // remembered.
    if (GunOf(r).countdown != 0) --GunOf(r).countdown;
    else if (pad & kPadConfirm) Gun_Fire(record);
    return 0;
}

void Gun_Fire(GuestAddr record) noexcept {
    StageEffRecord& r = R(record);
    const GuestAddr e = K2_AllocBack();
    // A full effect pool costs only the shell. The shake, sound, flash and reload countdown below
    // happen all the same.
    if (e != 0) {
        ScratchBlock m(sizeof(GeomMatrix));
        Identity(m[0]);
        // The negated angles build the inverse of the aiming rotation. A rotation's inverse is its
        // transpose, so the third row read below is the gun's forward axis, with 4096 as length 1.
        RotMatrixY(-GunOf(r).yaw, m[0]);
        RotMatrixX(-GunOf(r).pitch, m[0]);
        EffectObject& x = EffAt(e);
        const GeomMatrix& g = g_ref<GeomMatrix>(m[0]);
        x.vel_x = g.m[2][0];
        x.vel_y = g.m[2][1];
        x.vel_z = g.m[2][2];
        x.size_x = x.size_y = 10;
        // Shells start from a fixed point in the world, whatever the aim and even if the gun
        // object is missing.
        x.x = kShellPos[0];
        x.y = kShellPos[1];
        x.z = kShellPos[2];
        x.type = kGunType;
        x.look = kShellLook;
        // The shell's angles are the aim less a quarter turn of 1024. The velocity above comes
        // from the aim itself and is not affected.
        x.pitch = static_cast<i16>(GunOf(r).pitch - 1024);
        x.yaw = static_cast<i16>(GunOf(r).yaw - 1024);
        x.roll = 1024;
        // Builds the object's matrix from its angles, so pitch, yaw and roll must all be set
        // first.
        RotMatrixYXZ(e + offsetof(EffectObject, pitch), e + offsetof(EffectObject, frame));
    }
    Shake_Set(5, 0, 5);
    Se_PlayFlat(111, 80, 64);
    Flash_Play(0, kGunFlash);
    GunOf(r).countdown = kShotFrames;
}

// Without a gun object, or with its frame outside guest memory, nothing is
// drawn.
u32 Gun_Draw(u32 record) noexcept {
    if (Flag_Check(kFlagGroupTargets, kFlagGunHidden) != 0) return 0;
    const GuestAddr e = GunOf(R(record)).object;
    if (e == 0) return 0;
    const EffectObject& x = EffAt(e);
    const GuestAddr f = x.anim_frame;
    // Checks that the eight bytes of the sprite frame can be read before they are used below.
    if (Draw_ListCount(f, 1, 8) == 0) return 0;
    ScratchBlock s(sizeof(GeomMatrix) + 3 * sizeof(ShortVector));
    const GuestAddr view = s[0], corners = s[sizeof(GeomMatrix)];
    RotMatrix(e + offsetof(EffectObject, pitch), e + offsetof(EffectObject, frame));
    Turret_ViewTrans(e + offsetof(EffectObject, x), view);
    // MulMatrix0 writes only the rotation, so the translation that Turret_ViewTrans has just put
    // into the same matrix survives.
    MulMatrix0(GsAddr(offsetof(GameState, camera_matrix)), e + offsetof(EffectObject, frame), view);
    SetRotMatrix(view);
    SetTransMatrix(view);
    const i32 u = g_u8(f), v = g_u8(f + 1), w = g_u8(f + 2), h = g_u8(f + 3);
    // The offsets are signed, so the sprite can extend to both sides of its origin: 0xF0 is -16,
    // and with a width of 32 and a scale of 10 the quad runs from -160 to 160.
    const i32 fx = static_cast<i8>(g_u8(f + 6)), fy = static_cast<i8>(g_u8(f + 7));
    const i32 W = x.size_x, H = x.size_y;
    const GuestAddr p = Packet_Alloc<PolyFT4>();
    // Tested before any corner is projected, as the projected points are stored straight into the
    // packet.
    if (p == 0) return 0;
    auto put = [&](u32 k, i32 cx, i32 cy) {
        g_set_i16(corners + 8 * k, static_cast<i16>(cx));
        g_set_i16(corners + 8 * k + 2, static_cast<i16>(cy));
        g_set_i16(corners + 8 * k + 4, 0);
    };
    put(0, W * fx, H * fy);
    put(1, W * (fx + w), H * fy);
    put(2, W * fx, H * (fy + h));
    gte_ldv3c(corners);
    gte_rtpt();
    gte_stsxy3_g3(p);
    // The GTE projects three vertices at once, so the fourth reuses the first corner's place and
    // is projected alone. The first three results must already be in the packet.
    put(0, W * (fx + w), H * (fy + h));
    gte_ldv0(corners);
    gte_rtps();
    gte_stsxy(p + offsetof(PolyFT4, xyz3));
    PC_stsz4_g4(p);
    PolyFT4& q = g_ref<PolyFT4>(p);
    // Copies the object's colour and the primitive code next to it as one word. The
    // semi-transparency bit has to be added afterwards, or this write would erase it.
    g_set_u32(p + 4, g_u32(e + offsetof(EffectObject, r)));
    q.head.code = static_cast<u8>(q.head.code | kCodeSemi);
    q.uv0 = PacketUv{static_cast<u8>(u), static_cast<u8>(v)};
    q.uv1 = PacketUv{static_cast<u8>(u + w - 1), static_cast<u8>(v)};
    q.uv2 = PacketUv{static_cast<u8>(u), static_cast<u8>(v + h - 1)};
    q.uv3 = PacketUv{static_cast<u8>(u + w - 1), static_cast<u8>(v + h - 1)};
    q.clut = static_cast<u16>(x.clut);
    q.tpage = static_cast<u16>(x.tpage | kTpageNoDepth);
    // The gun goes into a fixed slot and not one taken from its depth, so its place in the drawing
    // order does not change with the view.
    Draw_LinkSized(Draw_SceneSlot(kGunSlot), p, kSizeFT4);
    return 0;
}

// ---- Fx_Blasts --------------------------------------------------------------------

u32 Fx_Blasts(u32 record) noexcept {
    // Two levels of choice: the param picks charge or blast here, and the routine picked then
    // dispatches on the step.
    return Dispatch(kBlastKindTable, kBlastSteps, R(record).param, record, "Fx_Blasts");
}

u32 Fx_Charge(u32 record) noexcept {
    return Dispatch(kChargeStepTable, kBlastSteps, static_cast<u32>(R(record).step), record, "Fx_Charge");
}

u32 Fx_Blast(u32 record) noexcept {
    return Dispatch(kBlastStepTable, kBlastSteps, static_cast<u32>(R(record).step), record, "Fx_Blast");
}

u32 Fx_Charge_Arm(u32 record) noexcept {
    const GuestAddr meter = MeterRecord();
    // A charge started while the meter is missing or in another step removes itself at once and
    // has no effect.
    if (meter == 0 || R(meter).step != kMeterHold) return Eff_Off(record);
    BlastOf(R(record)).countdown = kChargeFrames;
    R(record).step = 1;
    return 0;
}

u32 Fx_Charge_Fire(u32 record) noexcept {
    StageEffRecord& c = R(record);
    if (BlastOf(c).countdown != 0) {
        --BlastOf(c).countdown;
        return 0;
    }
    // Looked up again because the countdown has passed since arming. If the record is gone, the
    // charge ends without a blast.
    const GuestAddr meter = MeterRecord();
    if (meter == 0) return Eff_Off(record);
    // The fired mark keeps later charges from sending the meter back again while it is still set.
    if (R(meter).meter.fired == 0) {
        R(meter).step = kMeterFill;
        R(meter).meter.fired = 1;
    }
    Se_PlayFlat(102, 80, 64);
    const GuestAddr pos = record + kStageEffData + offsetof(BlastView, pos);
    // At most one blast of the group carries a target. The main point is tried first, and the side
    // blasts search only if nothing was found there.
    i16 found = TargetAt(pos);
    const i16 at[3] = {BlastOf(c).pos[0], BlastOf(c).pos[1], BlastOf(c).pos[2]};
    const GuestAddr main = NewBlast(c, at, 1);
    if (main != 0) BlastOf(R(main)).countdown = kMainFrames;
    if (main != 0 && found != 0) {
        BlastOf(R(main)).target = found;
        // A blast with a target starts in Fx_Blast_Go and so skips the hit test of Fx_Blast_Wait;
        // its countdown still runs there.
        R(main).step = 1;
    }
    // The first side blast is placed by the yaw of the first object in the list, and the others
    // follow at thirds of a turn.
    i32 a = ObjAt(Gs().objects).yaw;
    ScratchBlock s(sizeof(GeomMatrix) + 2 * sizeof(ShortVector));
    const GuestAddr m = s[0], v = s[sizeof(GeomMatrix)], point = s[sizeof(GeomMatrix) + sizeof(ShortVector)];
    for (i32 j = 0; j < kSideBlasts; ++j, a += kSideTurn) {
        // The vector is used twice per pass, first as angles and then as the offset of 2500 along
        // x, so it must be cleared before the next yaw goes in.
        g_fill(v, 0, 2 * sizeof(ShortVector));
        g_set_i16(v + 2, static_cast<i16>(a));
        RotMatrix(v, m);
        g_set_i16(v, static_cast<i16>(kSideReach));
        g_set_i16(v + 2, 0);
        ApplyMatrixSV(m, v, point);
        for (u32 k = 0; k < 3; ++k)
            g_set_i16(point + 2 * k, static_cast<i16>(BlastOf(c).pos[k] + g_i16(point + 2 * k)));
        // Replaces the height with that of the floor under the point, so side blasts follow uneven
        // ground. The height added above only serves as input to this lookup.
        g_set_i16(point + 2, static_cast<i16>(Floor_Height(point, point, kFloorMask, 0)));
        // Copied out of scratch for NewBlast. The sound word given there is j & 1, so only the
        // middle side blast is heard besides the main one.
        const i16 side[3] = {g_i16(point), g_i16(point + 2), g_i16(point + 4)};
        // The countdown is drawn only for a blast that got a record.
        const GuestAddr b = NewBlast(c, side, static_cast<i16>(j & 1));
        if (b == 0) continue;
        // Gives 15 to 29 steps, so side blasts go off at uneven times: a random 44 leaves 14 and
        // waits 29.
        BlastOf(R(b)).countdown = static_cast<i16>((Rand8() & 0xFF) % 15 + 15);
        if (found == 0) {
            found = TargetAt(point);
            if (found != 0) {
                BlastOf(R(b)).target = found;
                R(b).step = 1;
            }
        }
    }
    return Eff_Off(record);
}

u32 Fx_Blast_Wait(u32 record) noexcept {
    StageEffRecord& b = R(record);
    if (BlastOf(b).countdown != 0) {
        --BlastOf(b).countdown;
        return 0;
    }
    ScratchBlock s(sizeof(GeomMatrix) + sizeof(ShortVector));
    const GuestAddr m = s[0], angles = s[sizeof(GeomMatrix)];
    g_fill(angles, 0, sizeof(ShortVector));
    g_set_i16(angles, 2048);
    RotMatrix(angles, m);
    Turret_ViewTrans(record + kStageEffData + offsetof(BlastView, pos), m);
    // A nonzero result removes the blast here, without the explosion, sound or shake of
    // Fx_Blast_Go.
    if (Weapon_Hit(m, record + kStageEffData + offsetof(BlastView, pos), kBlastHitKind) != 0) return Eff_Off(record);
    // The countdown is already 0, so Fx_Blast_Go sets off the explosion on the next call.
    b.step = 1;
    return 0;
}

u32 Fx_Blast_Go(u32 record) noexcept {
    StageEffRecord& b = R(record);
    // Matters for blasts that carry a target, which enter here directly with their countdown still
    // to run.
    if (BlastOf(b).countdown != 0) {
        --BlastOf(b).countdown;
        return 0;
    }
    // Setting the flag marks the target as hit, and TargetAt passes over its quad from then on.
    if (BlastOf(b).target != 0) Flag_Set(kFlagGroupTargets, static_cast<u32>(BlastOf(b).target), 1);
    const GuestAddr s = Light_Alloc();
    // The explosion's picture is a separate record. If none is free, the sound and shake still
    // follow and the blast still ends.
    if (s != 0) {
        StageEffRecord& l = R(s);
        l.kind = kStageKindSlots;
        l.param = kSlotsAlloc | kSlotsOffset;
        l.slots.base = kBlastSprites;
        l.slots.entry = kBlastScript;
        for (u32 k = 0; k < 3; ++k) l.slots.offset[k] = BlastOf(b).pos[k];
    }
    if (BlastOf(b).sound != 0) Se_PlayFlat(103, 100, 64);
    Shake_Set(5, 0, 5);
    return Eff_Off(record);
}

// Only routines reached by id are listed. Gun_Fire is called directly from Gun_Step and has no
// entry.
VSN_ROUTINE_TABLE(effects_mounted_gun, VSN_ROUTINE(Gun), VSN_ROUTINE(Gun_Init), VSN_ROUTINE(Gun_Step),
                  VSN_ROUTINE(Gun_Draw), VSN_ROUTINE(Fx_Blasts), VSN_ROUTINE(Fx_Charge), VSN_ROUTINE(Fx_Blast),
                  VSN_ROUTINE(Fx_Charge_Arm), VSN_ROUTINE(Fx_Charge_Fire), VSN_ROUTINE(Fx_Blast_Wait),
                  VSN_ROUTINE(Fx_Blast_Go));

VSN_IMAGE_TABLES(effects_mounted_gun) {
    b.ids(kGunStepTable, {rid::Gun_Init, rid::Gun_Step});
    b.bytes(kTargetQuads, kQuadPoints, sizeof kQuadPoints);
    // Entry order must match the step values: 0 waits or arms, and 1 fires.
    b.ids(kChargeStepTable, {rid::Fx_Charge_Arm, rid::Fx_Charge_Fire});
    b.ids(kBlastStepTable, {rid::Fx_Blast_Wait, rid::Fx_Blast_Go});
    // Indexed by param, so the charge must stay at 0 and the blast at 1, as in kSubCharge and
    // kSubBlast.
    b.ids(kBlastKindTable, {rid::Fx_Charge, rid::Fx_Blast});
}
