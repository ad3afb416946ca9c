// Shots, flares, the swinging piece, the fume, the shell and the sight glow.
#include "effects/shots_flares.h"

#include <cstddef>
#include <vector>

#include "creatures/creature_attacks.h"
#include "effects/bug_plant_burner.h"
#include "effects/effect_core.h"
#include "effects/puffs_sparks.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "gfx/core/motion_math.h"
#include "world/lights.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

namespace {

// Advances flying and attached effect objects, each a record in guest memory that its frame
// routine moves on by one step per call. The step comes from a table indexed by the object's state
// (or look), and steps hand over by writing state, so a change takes effect at the next dispatch.
// Shots and the shell save their position, fly, then test walls, floors and bodies, and end on a
// stop. For shots, the fume and the shell, removal is a table step of its own, so an ended object
// keeps its record until that dispatch.
constexpr GuestAddr kShotAnim = 0x6822B0;
constexpr i16 kShotPage = 43;
constexpr i16 kShotClut = 0x7DC7;
constexpr u8 kShotWallMask = 16;
constexpr u32 kShotFloorMask = 16;
constexpr u32 kEShotDamage = 160;
constexpr u32 kPShotKind = 13;
constexpr u32 kImpactFlags = 32;
constexpr u32 kHitRecordSize = 392;  // the part of an ObjectRecord the hit direction reads
constexpr u32 kPosOffset = offsetof(EffectObject, x);
constexpr GuestAddr kFlareAnim = 0x681E28;
constexpr GuestAddr kSwingAnim = 0x6822A8;
constexpr GuestAddr kShellAnim = kCommonFlashSprites;
constexpr GuestAddr kShellWaterScript = 0x5F0EDC;
constexpr GuestAddr kShellImpactScript = 0x5F05E0;
constexpr u32 kShellKind = 32;
constexpr GuestAddr kSightAnim = 0x5EEA58;
constexpr i32 kSightPlace[3] = {7014, -5847, 12073};

EffectObject& E(GuestAddr e) noexcept { return EffAt(e); }

void Step(GuestAddr table, u32 n, GuestAddr e) noexcept { Dispatch(table, n, E(e).state, e, nullptr); }

// Motion step, the shot table, the parent, the count-down.
void ShotFrame(GuestAddr e, GuestAddr table) noexcept {
    // The motion step runs first, so whatever it changes in the object already counts for this
    // frame's flight and hit tests.
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Step(table, kShotSteps, e);
    K2_SyncParent(e);
    K2_CountDownAlways(e);
}

// A wall, or a floor crossed (only a plain crossing: a flagged floor's -2
// and no crossing fly on).
bool ShotStopped(GuestAddr e) noexcept {
    if (Eff_WallHit(e) != 0) return true;
    // The saved and the new position bound this frame's path, so K2_KeepPrev must have run before
    // the move. A wall hit returns above and leaves the floor untested.
    return Floor_Cross(e + kPosOffset, e + offsetof(EffectObject, prev_x), e + kPosOffset, kShotFloorMask) == 0;
}

void ShotEnd(GuestAddr e, GuestAddr script) noexcept {
    // The impact takes the shot's position, so it is spawned while the record is still live.
    // Raising state from 1 to 2 selects K2_Unlink in both shot tables.
    Effect_Spawn(e + kPosOffset, script, 0, 0, kImpactFlags, 0);
    ++E(e).state;
}

// Inclusive bounds, as the object-effect pool test reads them.
bool InObjEffPool(GuestAddr a) noexcept {
    const u64 first = Gs().obj_effects;
    // The sum is done in 64 bits so that a pool near the top of the 32-bit address space cannot
    // wrap. The address just past the last record still counts as inside.
    return a >= first && a <= first + u64{ObjEffCount()} * kObjEffSize;
}

void SetRotationY(GuestAddr e, i32 yaw) noexcept {
    // Scratch memory is given back by size alone, so allocations must be freed in reverse order
    // and with the same size.
    const GuestAddr a = Scratch_Alloc(8);
    g_set_u16(a, 0);
    g_set_u16(a + 2, static_cast<u16>(yaw));
    g_set_u16(a + 4, 0);
    g_set_u16(a + 6, 0);
    RotMatrix(a, e + offsetof(EffectObject, frame));
    Scratch_Free(8);
}

}  // namespace

// ---- Shots ------------------------------------------------------------------------

u32 K2_EShot(u32 e) noexcept {
    ShotFrame(e, kEShotStepTable);
    return 0;
}

u32 K2_PShot(u32 e) noexcept {
    ShotFrame(e, kPShotStepTable);
    return 0;
}

u32 K2Shot_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_Identity(e);
    x.state = 1;
    K2_SetAnim(e, kShotAnim);
    x.tpage = kShotPage;
    x.flags |= kEffVisible;
    x.prim_code |= 2;
    x.clut = kShotClut;
    x.wall_layer = kShotWallMask;
    // The owner is looked up once, here, for K2PShot_Foe to read later. With a parent in the
    // object-effect pool, param_a4 keeps the value it already had.
    if (!InObjEffPool(x.parent)) x.param_a4 = static_cast<i32>(K2_OwnerObj(e));
    return 0;
}

void K2Shot_Move(GuestAddr e) noexcept {
    // This must come before K2_Fly: the floor test needs the position from before the move.
    K2_KeepPrev(e);
    K2_Fly(e);
    EffectObject& x = E(e);
    // Up is negative y, so layers count upward in steps of 1000, cut toward zero: y of -2500 gives
    // 2, and y of -999 gives 0.
    x.floor_layer = static_cast<i16>(x.y / -1000);
    if (K2_AnimStep(e) != 0 && (x.draw_flags & kDrawUncounted) == 0) ++x.state;
}

u32 K2EShot_Touch(GuestAddr point, GuestAddr target) noexcept {
    const GuestAddr s = Scratch_Alloc(16);
    const ObjectRecord& t = ObjAt(target);
    const i16 a[4] = {g_i16(point), g_i16(point + 2), g_i16(point + 4), 250};
    // Subtracting 840 raises the centre, as up is negative: feet at y 0 put the body's centre at
    // -840.
    const i16 b[4] = {t.x, static_cast<i16>(t.y - 840), t.z, 380};
    g_write(s, a, sizeof a);
    g_write(s + 8, b, sizeof b);
    const u32 hit = Sphere_Hit(s, s + 8, 840, 400);
    Scratch_Free(16);
    return hit;
}

u32 K2EShot_Move(u32 e) noexcept {
    K2Shot_Move(e);
    // A shot of look 0 is only moved and animated; it tests nothing and ends through its
    // animation.
    if (E(e).look == 0) return 0;
    if (!ShotStopped(e)) {
        const GuestAddr point = e + kPosOffset;
        const GuestAddr player = Gs().objects;
        GuestAddr target = 0;
        if ((ObjAt(player).hit_marks & 1) == 0 && K2EShot_Touch(point, player) != 0) {
            Flash_Start(player, 7);
            ObjAt(player).state_word = 0x102;
            target = player;
        } else {
            const GuestAddr standin = Gs().player_standin;
            if (standin != 0 && (ObjAt(standin).hit_marks & 1) == 0 && K2EShot_Touch(point, standin) != 0) {
                ObjAt(standin).state_word = 0x2;
                target = standin;
            }
        }
        // Touching nobody leaves state alone and the shot flies on. A wall or floor stop skips
        // this whole block and goes straight to the impact.
        if (target == 0) return 0;
        // The hit direction comes from a blow aimed at the player, facing
        // from the shot toward the target.
        const GuestAddr rec = Scratch_Alloc(kHitRecordSize);
        g_fill(rec, 0, kHitRecordSize);
        g_set_u16(rec + offsetof(ObjectRecord, yaw), static_cast<u16>(Angle_XZ(point, target + kPosOffset)));
        Enemy_HitDir(rec);
        Scratch_Free(kHitRecordSize);
        ObjectRecord& t = ObjAt(target);
        // This replaces all earlier marks and sets bit 0, which makes later shots pass this target
        // until the mark is cleared.
        t.hit_marks = 1;
        t.hit_damage = kEShotDamage;
        t.hit_flags = -1;
    }
    ShotEnd(e, kEShotImpact);
    return 0;
}

u32 K2PShot_Foe(GuestAddr e) noexcept {
    const GuestAddr firer = static_cast<GuestAddr>(E(e).param_a4);
    return firer != 0 && g_u8(firer + offsetof(ObjectRecord, slot)) == 1 ? 2 : 1;
}

u32 K2PShot_Move(u32 e) noexcept {
    K2Shot_Move(e);
    if (E(e).look == 0) return 0;
    if (!ShotStopped(e)) {
        const GuestAddr m = e + offsetof(EffectObject, frame);
        // Game type 2 picks the test against one chosen foe; other types use the general weapon
        // test. Both take the shot's matrix and position, and nonzero means a hit.
        const bool hit = Gs().game_type == 2 ? Shot_HitFoe(m, e + kPosOffset, kPShotKind, K2PShot_Foe(e)) != 0
                                             : Weapon_Hit(m, e + kPosOffset, kPShotKind) != 0;
        if (!hit) return 0;
    }
    ShotEnd(e, kPShotImpact);
    return 0;
}

// ---- Flares -----------------------------------------------------------------------

u32 K2_Flare(u32 e) noexcept {
    Step(kFlareStepTable, kFlareSteps, e);
    K2_UpdateHidden(e);
    // Only look 0 is tied to the camera view and goes at a cut; other looks live on.
    if (E(e).look == 0 && Flag_Check(kFlagCameraCut) != 0) K2_Unlink(e);
    return 0;
}

// In the extra modes the flare is freed at once; the rest of its set-up
// lands on the freed record, which nothing runs.
u32 K2Flare_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    const bool extra = Gs().game_type != 0;
    if (extra) {
        x.tpage = 43;
        K2_Unlink(e);
    } else {
        x.tpage = 11;
    }
    x.clut = 0x7DC0;
    K2_Identity(e);
    x.prim_code |= 2;
    x.flags |= kEffVisible;
    x.pitch = 1024;
    // Looks 0 and 1 start at nothing and are enlarged by K2Flare_Grow; look 2 starts at its full
    // size p2.
    if (x.look == 0 || x.look == 1) x.size_x = x.size_y = 0;
    if (x.look == 2) x.size_x = x.size_y = x.p2;
    x.draw_flags |= 1;
    K2_SetAnim(e, kFlareAnim);
    x.p6 = 0;
    // Outside game type 0 the wait is p4 times 30 calls, with 3 standing in for 0: p4 of 5 gives
    // 150, and 0 gives 90.
    x.p4 = extra ? static_cast<i16>((x.p4 == 0 ? 3 : x.p4) * 30) : 0;
    return 0;
}

u32 K2Flare_Grow(u32 e) noexcept {
    EffectObject& x = E(e);
    // Only the height is compared, unsigned, and the last step may overshoot: p2 of 100 and p1 of
    // 30 give 30, 60, 90, 120 and then stop.
    if (static_cast<u16>(x.size_y) >= static_cast<u16>(x.p2) || x.look == 2) {
        x.p6 = 0;
        // In game type 0 the state stays here, so the flare holds its full size and never reaches
        // the wait step by itself.
        if (Gs().game_type != 0) x.state = 2;
        return 0;
    }
    x.p6 = static_cast<i16>(x.p6 + 1);
    // Growth happens on every (p3 + 1)th call: with p3 of 2 the counter runs 1, 2, 3, then resets
    // and the size rises by p1.
    if (x.p6 > x.p3) {
        x.p6 = 0;
        x.size_y = static_cast<i16>(x.size_y + x.p1);
        x.size_x = static_cast<i16>(x.size_x + x.p1);
    }
    return 0;
}

u32 K2Flare_Wait(u32 e) noexcept {
    EffectObject& x = E(e);
    x.p6 = static_cast<i16>(x.p6 + 1);
    // K2Flare_Grow left the counter at 0, so a p4 of 90 lets 90 calls pass and moves on to
    // K2Glow_Dim at the 91st.
    if (x.p6 > x.p4) x.state = 3;
    return 0;
}

// ---- The swinging piece -----------------------------------------------------------

namespace {
// Byte offsets of 16-bit fields in the effect object. The direction lies at 0xA4, where a shot
// keeps its firer, so the meaning depends on the object's type.
constexpr u32 kSwingTurn = 0xA0, kSwingBuild = 0xA2, kSwingDir = 0xA4, kSwingYaw = 0xA6, kSwingRock = 0xA8;
constexpr u32 kFreeRequest = 1u << 30;
}  // namespace

u32 K2_Swing(u32 e) noexcept {
    Step(kSwingStepTable, kSwingSteps, e);
    // The unlink waits until the step has returned, so K2Swing_Move never writes to a freed
    // record.
    if ((E(e).flags & kFreeRequest) != 0) K2_Unlink(e);
    return 0;
}

u32 K2Swing_Init(u32 e) noexcept {
    K2_SetAnim(e, kSwingAnim);
    // Only the direction is reset. Turn limit, build count, yaw and rock must already be set when
    // the piece is made.
    g_set_u16(e + kSwingDir, 0);
    E(e).flags |= kEffVisible;
    E(e).state = 1;
    return 0;
}

u32 K2Swing_Move(u32 e) noexcept {
    // The fields from p1 on are read as the point to steer toward, and the turn per call is
    // bounded by the field at 0xA0.
    const i32 yaw = g_i16(e + kSwingYaw) + Angle_TurnMax(e + kPosOffset, e + offsetof(EffectObject, p1),
                                                         g_i16(e + kSwingYaw), g_i16(e + kSwingTurn));
    g_set_u16(e + kSwingYaw, static_cast<u16>(yaw));
    // The matrix must be rebuilt before Obj_MoveLocal, so that the forward speed p4 follows the
    // new heading.
    SetRotationY(e, static_cast<i16>(yaw));
    EffectObject& x = E(e);
    x.vel_x = 0;
    x.vel_y = 0;
    x.vel_z = x.p4;
    Obj_MoveLocal(e, e + offsetof(EffectObject, vel_x));
    const i16 build = g_i16(e + kSwingBuild);
    const i16 rock = g_i16(e + kSwingRock);
    // The rock rises while build lasts, then falls back to 0. With build 3 and rock 0 the roll
    // changes by +4, +8, +12, +8, -4, 0: the direction flips as rock goes from 2 to 1.
    if (build != 0) {
        g_set_u16(e + kSwingBuild, static_cast<u16>(build - 1));
        g_set_u16(e + kSwingRock, static_cast<u16>(rock + 1));
    } else if (rock != 0) {
        g_set_u16(e + kSwingRock, static_cast<u16>(rock - 1));
        if (rock == 2) g_set_u16(e + kSwingDir, g_i16(e + kSwingDir) == 0 ? 1 : 0);
    }
    const i32 swing = 4 * g_i16(e + kSwingRock);
    x.roll = static_cast<i16>(g_i16(e + kSwingDir) == 0 ? x.roll + swing : x.roll - swing);
    // An x of 0 in the target point is the signal to end, so a real target must not have it.
    if (x.p1 == 0) x.flags |= kFreeRequest;
    return 0;
}

// ---- The fume ---------------------------------------------------------------------

u32 K2_Fume(u32 e) noexcept {
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Step(kFumeStepTable, kFumeSteps, e);
    K2_SyncParent(e);
    // The spawner sets this flag from kSpawnHiddenZone; a fume without it is never tested for
    // hiding.
    if ((E(e).flags & kEffHiddenTest) != 0) K2_UpdateHidden(e);
    K2_CountDownLive(e);
    return 0;
}

u32 K2Fume_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_Identity(e);
    x.state = 1;
    x.flags |= kEffVisible;
    // Animation, palette and texture page belong together, so a change to one of them needs the
    // matching other two.
    if (x.p4 == 1) {
        K2_SetAnim(e, 0x5EC23C);
        x.clut = 0x7E41;
        x.tpage = 57;
    } else {
        K2_SetAnim(e, kCutSprites);
        x.clut = 0x7E40;
        x.tpage = 55;
    }
    x.prim_code |= 2;
    return 0;
}

u32 K2_Gone(u32 e) noexcept {
    K2_Unlink(e);
    return 0;
}

// ---- The shell and the sight glow -------------------------------------------------

u32 K2_Flare17(u32 e) noexcept {
    K2_KeepPrev(e);
    Dispatch(kFlare17Table, kFlare17Looks, E(e).look, e, nullptr);
    return 0;
}

u32 K2_FlareShot(u32 e) noexcept {
    // K2_Flare17 has already saved the position, and nothing has moved since, so the second save
    // stores the same values.
    K2_KeepPrev(e);
    Step(kShellStepTable, kShellSteps, e);
    return 0;
}

u32 K2FlareShot_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    x.prim_code |= 2;
    // Plain assignment drops every other flag, kEffVisible included, where the other set-up steps
    // add to the flags.
    x.flags = kEffInUse;
    x.wall_layer = kShotWallMask;
    K2_SetAnim(e, kShellAnim);
    return 0;
}

// The shell's own camera-space matrix goes into its first 32 bytes, the
// same view transform as the scene's, for the shot test.
u32 K2FlareShot_Fly(u32 e) noexcept {
    EffectObject& x = E(e);
    const u8 count = static_cast<u8>(x.p1);
    g_set_u8(e + offsetof(EffectObject, p1), static_cast<u8>(count + 1));
    // The low byte of p1 counts calls. Starting from 0, the tenth call sets the ending state but
    // still flies and tests once more.
    if (count == 9) x.state = 2;
    K2_Fly(e);
    x.floor_layer = static_cast<i16>(x.y / -1000);
    RotMatrixYXZ(e + offsetof(EffectObject, pitch), e);
    const GameState& gs = Gs();
    const i32 d[3] = {x.x - gs.camera_target[0], x.y - gs.camera_target[1], x.z - gs.camera_target[2]};
    const i32 off[3] = {gs.view_offset[0], gs.view_offset[1], gs.camera_distance};
    GeomMatrix& m = x.hit_matrix;
    for (int r = 0; r < 3; ++r) {
        const GeomMatrix& c = gs.camera_matrix;
        // Matrix entries are scaled by 4096, so the sum needs 64 bits: 4096 times 600000 already
        // exceeds 32. The shift removes the scale, rounding down.
        const i64 s = i64{c.m[r][0]} * d[0] + i64{c.m[r][1]} * d[1] + i64{c.m[r][2]} * d[2];
        m.t[r] = static_cast<i32>(s >> 12) + off[r];
    }
    // A weapon hit ends the shell here without the impact light and sound, which belong to floors
    // and walls.
    if (Weapon_Hit(e, e + kPosOffset, kShellKind) != 0) {
        x.state = 2;
        return 0;
    }
    const GuestAddr s = Scratch_Alloc(8);
    const u32 cross = Floor_Cross(e + kPosOffset, e + offsetof(EffectObject, prev_x), s, 8);
    Scratch_Free(8);
    if (cross == kFloorSpecial) {
        K2FlareShot_Light(e, 1);
    } else if (cross == kFloorNone) {
        // Walls are tested only when no floor was crossed. With neither, the shell flies on, or
        // expires silently if its count has run out.
        if (Eff_WallHit(e) == 0) return 0;
        K2FlareShot_Light(e, 0);
    } else {
        K2FlareShot_Light(e, 0);
    }
    E(e).state = 2;
    return 0;
}

void K2FlareShot_Light(GuestAddr e, u32 water) noexcept {
    const GuestAddr s = Light_Alloc();
    if (s != 0) {
        StageEffRecord& r = StageEffAt(s);
        r.kind = kStageKindSlots;
        r.param = kSlotsAlloc | kSlotsOffset;
        r.slots.base = kShellAnim;
        r.slots.entry = water != 0 ? kShellWaterScript : kShellImpactScript;
        // The position is copied by value, so the light keeps its place after the shell's record
        // is gone.
        r.slots.offset[0] = E(e).x;
        r.slots.offset[1] = E(e).y;
        r.slots.offset[2] = E(e).z;
    }
    // The sound plays even when no stage-effect slot was free for the light.
    Se_PlayFlat(water != 0 ? 99 : 112, 100, 64);
}

u32 K2_FlareGlow(u32 e) noexcept {
    // The gun is expected in the second stage-effect record; its angles are read again on every
    // call.
    const GuestAddr gun = Gs().stage_effects + kStageEffSize;
    g_set_u32(e + offsetof(EffectObject, p1), gun);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    g_fill(m, 0, sizeof(GeomMatrix));
    // Byte offsets 0, 8 and 16 are the diagonal of a 3 by 3 matrix of 16-bit entries, and 4096
    // stands for one.
    g_set_u16(m, 4096);
    g_set_u16(m + 8, 4096);
    g_set_u16(m + 16, 4096);
    RotMatrixY(-g_i16(gun + 0x4E), m);
    RotMatrixX(-g_i16(gun + 0x4C), m);
    EffectObject& x = E(e);
    // Set-up falls through to the placement below, so the glow is in position on its first frame.
    if (x.state == 0) {
        x.size_x = x.size_y = 48;
        x.state = 1;
        x.flags = kEffInUse;
        x.draw_flags = 0x40;
        x.pitch = x.yaw = x.roll = 0;
        K2_Identity(e);
        x.tpage = 55;
        x.clut = 0x7E81;
        K2_SetAnim(e, kSightAnim);
    }
    if (x.state <= 1) {
        const GeomMatrix& r = g_ref<GeomMatrix>(m);
        // The third matrix row has length 4096, so the glow sits 12288 units from the base point.
        // With both gun angles 0 it lies at z 12073 + 12288 = 24361, within 16 bits.
        x.x = static_cast<i16>(3 * r.m[2][0] + kSightPlace[0]);
        x.y = static_cast<i16>(3 * r.m[2][1] + kSightPlace[1]);
        x.z = static_cast<i16>(3 * r.m[2][2] + kSightPlace[2]);
    }
    Scratch_Free(sizeof(GeomMatrix));
    return 0;
}

void Lay_ScriptEnd(ImageBuilder& b, GuestAddr a, u32 n) {
    std::vector<u8> bytes(n, 0);
    for (u32 k = 0; k < 4; ++k) bytes[k] = 0xFF;
    bytes[offsetof(SpawnScriptEntry, frame)] = 0xFF;
    b.bytes(a, bytes.data(), n);
}

// ---- Tables -----------------------------------------------------------------------

VSN_ROUTINE_TABLE(effects_shots_flares, VSN_ROUTINE(K2_EShot), VSN_ROUTINE(K2_PShot), VSN_ROUTINE(K2Shot_Init),
                  VSN_ROUTINE(K2EShot_Move), VSN_ROUTINE(K2PShot_Move), VSN_ROUTINE(K2_Flare),
                  VSN_ROUTINE(K2Flare_Init), VSN_ROUTINE(K2Flare_Grow), VSN_ROUTINE(K2Flare_Wait),
                  VSN_ROUTINE(K2_Swing), VSN_ROUTINE(K2Swing_Init), VSN_ROUTINE(K2Swing_Move), VSN_ROUTINE(K2_Fume),
                  VSN_ROUTINE(K2Fume_Init), VSN_ROUTINE(K2_Gone), VSN_ROUTINE(K2_Flare17), VSN_ROUTINE(K2_FlareShot),
                  VSN_ROUTINE(K2FlareShot_Init), VSN_ROUTINE(K2FlareShot_Fly), VSN_ROUTINE(K2_FlareGlow));

VSN_IMAGE_TABLES(effects_shots_flares) {
    // A row's order is its state numbering, which the steps write as plain numbers, so inserting
    // or moving an entry means changing those too.
    b.ids(kEShotStepTable, {rid::K2Shot_Init, rid::K2EShot_Move, rid::K2_Unlink});
    b.ids(kPShotStepTable, {rid::K2Shot_Init, rid::K2PShot_Move, rid::K2_Unlink});
    b.ids(kFlareStepTable, {rid::K2Flare_Init, rid::K2Flare_Grow, rid::K2Flare_Wait, rid::K2Glow_Dim, rid::K2_Unlink});
    // There is no removal step in this row; the piece leaves through kFreeRequest.
    b.ids(kSwingStepTable, {rid::K2Swing_Init, rid::K2Swing_Move});
    b.ids(kFumeStepTable, {rid::K2Fume_Init, rid::K2Lone_Move, rid::K2_Gone});
    b.ids(kShellStepTable, {rid::K2FlareShot_Init, rid::K2FlareShot_Fly, rid::K2_Gone});
    b.ids(kFlare17Table, {rid::K2_FlareShot, rid::K2_FlareGlow});
    // The impact scripts are not known: an end marker each (no pieces).
    Lay_ScriptEnd(b, kEShotImpact, kImpactScriptSize);
    // 0x721740 + 240 + 12 is 0x72183C, the word between the enemy shot's step table and the player
    // shot's impact script.
    b.words(kEShotImpact + kImpactScriptSize + 4 * kShotSteps, {0});  // not given
    Lay_ScriptEnd(b, kPShotImpact, kImpactScriptSize);
}
