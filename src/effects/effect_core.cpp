// The effect-object core: the generic sprite and the splash handler, the
// motion steps, the looks, the sprite stepper, parents and the effect light.
#include "effects/effect_core.h"

#include <cstddef>
#include <cstring>

#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/objects.h"

namespace {

constexpr u8 kNeutral = 128;
constexpr i16 kLightRange = 1536;
constexpr i16 kSizeMax = 255;
// Sprite frames live in committed guest memory only.
constexpr GuestAddr kFrameLowest = kGuestLow;
constexpr GuestAddr kFrameEnd = kGuestEnd;
// Page and CLUT columns of the looks.
constexpr u16 kClutColumn10 = 0x7E08;
constexpr u16 kClutColumn11 = 0x7DC0;

EffectObject& E(GuestAddr e) noexcept { return EffAt(e); }

// An 8-byte sprite piece that lies wholly in committed guest memory.
bool FrameOk(GuestAddr f) noexcept { return f >= kFrameLowest && u64{f} + sizeof(SpritePiece) <= kFrameEnd; }

// The flow value of a frame: its control byte >> 5 as a signed byte.
u32 FlowOf(GuestAddr f) noexcept {
    return static_cast<u32>(static_cast<i32>(static_cast<i8>(g_u8(f + offsetof(SpritePiece, control)))) >> 5);
}

// Freed (owner rule): out of use and out of the chain; a kind-1 owner counts it.
void FreeCounted(GuestAddr e, GuestAddr owner) noexcept {
    K2_Unlink(e);
    StageEff_LowerLive(owner);
}

// A GeomMatrix in guest memory times three i16, >> 12 (rotation only).
struct Vec3 {
    i32 x, y, z;
};
Vec3 Turn(GuestAddr m, i32 x, i32 y, i32 z) noexcept {
    const GeomMatrix& g = g_ref<GeomMatrix>(m);
    auto row = [&](int r) {
        const i64 s = i64{g.m[r][0]} * x + i64{g.m[r][1]} * y + i64{g.m[r][2]} * z;
        return static_cast<i32>(s >> 12);
    };
    return {row(0), row(1), row(2)};
}

// The object's own frame: matrix at +0x20, translation at +0x34.
GuestAddr FrameOf(GuestAddr e) noexcept { return e + offsetof(EffectObject, frame); }

// matrix x position + translation, each to 16 bits.
void LocalToWorld(GuestAddr e, i16 out[3]) noexcept {
    const EffectObject& x = E(e);
    const Vec3 w = Turn(FrameOf(e), x.x, x.y, x.z);
    out[0] = static_cast<i16>(w.x + x.frame.t[0]);
    out[1] = static_cast<i16>(w.y + x.frame.t[1]);
    out[2] = static_cast<i16>(w.z + x.frame.t[2]);
}

// The look's entry, read on past the 16 laid entries as the table lies.
const EffectLook& LookOf(u8 look) noexcept { return g_ref<EffectLook>(kEffectLookTable + sizeof(EffectLook) * look); }

void Column10(EffectObject& x, const EffectLook& l) noexcept {
    x.tpage = static_cast<i16>((l.blend << 5) | 10);
    x.clut = static_cast<i16>(kClutColumn10 + l.palette);
}
void Column11(EffectObject& x, const EffectLook& l) noexcept {
    x.tpage = static_cast<i16>((l.blend << 5) | 11);
    x.clut = static_cast<i16>(kClutColumn11 + l.palette);
}

bool ParentInUse(GuestAddr p) noexcept { return (g_u32(p + offsetof(EffectObject, flags)) & kEffInUse) != 0; }

// A size grown by d: negative stays negative, anything above 255 becomes 255.
i16 Grown(i16 size, i16 d, bool* clamped) noexcept {
    const i16 v = static_cast<i16>(size + d);
    if (v > kSizeMax) {
        *clamped = true;
        return kSizeMax;
    }
    return v;
}

u32 K2_UnlinkRoutine(u32 e) noexcept {
    K2_Unlink(e);
    return 0;
}

}  // namespace

// ---- Type 3 and type 4 --------------------------------------------------------

// The owner is taken before the steps run; the owner, hidden-zone and
// attachment tests also run in the frame the object was freed.
u32 K2_Handler(u32 e) noexcept {
    const GuestAddr owner = E(e).owner;
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Dispatch(kEffectStepTable, kEffectSteps, E(e).state, e, nullptr);
    EffectObject& x = E(e);
    if (x.look == 15 && x.parent != 0 && !ParentInUse(x.parent)) {
        FreeCounted(e, owner);
    } else {
        K2_SyncParent(e);
    }
    if (owner != 0 && (x.draw_flags & kDrawUncounted) == 0) {
        const StageEffRecord& o = StageEffAt(owner);
        if ((o.flags & kStageEffInUse) == 0 && o.kind == kStageKindSlots) K2_Unlink(e);
    }
    if ((x.flags & kEffHiddenTest) != 0) K2_UpdateHidden(e);
    if (x.attach_count != 0) {
        --x.attach_count;
        if (x.attach_count == 0) K2_Detach(e);
    }
    return 0;
}

// Any owner out of use frees the object, whatever its kind, uncounted.
u32 K2_Handler2(u32 e) noexcept {
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Dispatch(kSplashStepTable, kSplashSteps, E(e).state, e, nullptr);
    K2_SyncParent(e);
    const GuestAddr owner = E(e).owner;
    if (owner != 0 && (StageEffAt(owner).flags & kStageEffInUse) == 0) K2_Unlink(e);
    return 0;
}

// ---- Type-3 steps -------------------------------------------------------------

// The translation stays as the spawner set it; only the rotation is reset.
u32 K2_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = kK2Move;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) x.frame.m[r][c] = static_cast<i16>(r == c ? 4096 : 0);
    const EffectLook& l = LookOf(x.look);
    K2_SetAnim(e, l.animation);
    x.flags |= kEffVisible;
    x.prim_code |= l.code_bits;
    if ((x.draw_flags & kDrawUncounted) != 0) StageEff_LowerLive(x.owner);
    switch (x.look) {
        case 0:
        case 1:
            Column10(x, l);
            K2_PushFront(e);
            break;
        case 4: break;
        case 11:
        case 12:
            K2_PushFront(e);
            Column11(x, l);
            break;
        case 13:
        case 14:
            if (x.parent == 0 || ParentInUse(x.parent)) {
                x.flags |= kEffHiddenTest;
                Column10(x, l);
            } else {
                FreeCounted(e, x.owner);
            }
            break;
        case 15:
            x.state = kK2Fade;
            x.owning_object = K2_OwnerObj(e);
            K2_PushFront(e);
            Column11(x, l);
            break;
        default: Column11(x, l); break;
    }
    return 0;
}

// A run-out animation ends the object next frame unless it is uncounted.
u32 K2_Move(u32 e) noexcept {
    EffectObject& x = E(e);
    x.prev_x = x.x;
    x.prev_y = x.y;
    x.prev_z = x.z;
    x.x = static_cast<i16>(x.x + x.vel_x);
    x.y = static_cast<i16>(x.y + x.vel_y);
    x.z = static_cast<i16>(x.z + x.vel_z);
    if ((x.draw_flags & kDrawNoAnim) != 0) return 0;
    if (K2_AnimStep(e) != 0 && (x.draw_flags & kDrawUncounted) == 0) {
        ++x.state;
        StageEff_LowerLive(x.owner);
    }
    return 0;
}

// P1 frames of delay, then the colour and the size fade out.
u32 K2_FadeOut(u32 e) noexcept {
    EffectObject& x = E(e);
    x.p1 = static_cast<i16>(x.p1 - 1);
    if (x.p1 < 0) {
        x.r = static_cast<u8>(x.r - 2);
        x.g = static_cast<u8>(x.g - 2);
        x.b = static_cast<u8>(x.b - 2);
        bool gone = x.r == 0;
        if (x.size_x != 0) --x.size_x;
        if (x.size_y == 0) {
            gone = true;
        } else {
            --x.size_y;
            if (i32{x.size_y} * x.size_x == 0) gone = true;
        }
        if (gone) K2_Unlink(e);
    }
    K2_AnimStep(e);
    return 0;
}

// ---- Motion steps -------------------------------------------------------------

u32 K2Step_SetAngles(u32 e) noexcept {
    EffectObject& x = E(e);
    x.pitch = x.p1;
    x.yaw = x.p2;
    x.roll = x.p3;
    x.motion_step = 0;
    return 0;
}

u32 K2Step_SetYaw(u32 e) noexcept {
    EffectObject& x = E(e);
    x.motion_step = 0;
    x.yaw = x.p1;
    return 0;
}

u32 K2Step_Accel(u32 e) noexcept {
    EffectObject& x = E(e);
    x.vel_x = static_cast<i16>(x.vel_x + x.p1);
    x.vel_y = static_cast<i16>(x.vel_y + x.p2);
    x.vel_z = static_cast<i16>(x.vel_z + x.p3);
    return 0;
}

u32 K2Step_SpinAccel(u32 e) noexcept {
    EffectObject& x = E(e);
    x.roll = static_cast<i16>(x.roll + x.p4);
    return K2Step_Accel(e);
}

// P3 counts the frames; the object ends on its 1 -> 0 step.
u32 K2Step_Rise(u32 e) noexcept {
    EffectObject& x = E(e);
    x.vel_y = static_cast<i16>(x.vel_y + x.p1);
    x.roll = static_cast<i16>(x.roll + x.p2);
    const i16 was = x.p3;
    x.p3 = static_cast<i16>(was - 1);
    if (was == 1) FreeCounted(e, x.owner);
    return 0;
}

u32 K2Step_Grow(u32 e) noexcept {
    EffectObject& x = E(e);
    x.size_y = static_cast<i16>(x.size_y + x.p4);
    x.size_x = static_cast<i16>(x.size_x + x.p4);
    bool gone = false;
    if (x.size_y < 0) {
        x.size_y = 0;
        gone = true;
    }
    if (x.size_x < 0) {
        x.size_x = 0;
        gone = true;
    }
    if (gone) FreeCounted(e, x.owner);
    if (x.size_y > kSizeMax) x.size_y = kSizeMax;
    if (x.size_x > kSizeMax) x.size_x = kSizeMax;
    return K2Step_Accel(e);
}

// The angles once; from then on step 4 accelerates vertically by the old P4.
u32 K2Step_GrowLaterInit(u32 e) noexcept {
    EffectObject& x = E(e);
    x.pitch = x.p1;
    x.yaw = x.p2;
    x.roll = x.p3;
    x.p2 = x.p4;
    x.p1 = x.p3 = x.p4 = 0;
    x.motion_step = 4;
    return 0;
}

// After P1 frames the sizes grow; reaching 255 ends the step.
u32 K2Step_GrowLater(u32 e) noexcept {
    EffectObject& x = E(e);
    x.p1 = static_cast<i16>(x.p1 - 1);
    if (x.p1 >= 0) return 0;
    bool clamped = false;
    x.size_y = Grown(x.size_y, x.p2, &clamped);
    x.size_x = Grown(x.size_x, x.p3, &clamped);
    if (clamped) x.motion_step = 0;
    if (x.size_y < 0 || x.size_x < 0) FreeCounted(e, x.owner);
    return 0;
}

// P4 frames at the angles P1-P3; ends on the 1 -> 0 step.
u32 K2Step_Hold(u32 e) noexcept {
    EffectObject& x = E(e);
    const i16 was = x.p4;
    x.p4 = static_cast<i16>(was - 1);
    x.pitch = x.p1;
    x.yaw = x.p2;
    x.roll = x.p3;
    if (was == 1) FreeCounted(e, x.owner);
    return 0;
}

// ---- Sprite stepper -----------------------------------------------------------

void K2_SetAnim(GuestAddr e, GuestAddr anim) noexcept {
    EffectObject& x = E(e);
    if (!FrameOk(anim)) {
        x.anim_loop = x.anim_frame = 0;
        x.frame_timer = 0;
        return;
    }
    x.anim_loop = x.anim_frame = anim;
    x.frame_timer = g_u8(anim + offsetof(SpritePiece, duration));
    K2_AnimStep(e);
}

// A frame is current for its duration in ticks, counting the tick that
// entered it; its flow value comes on the last. Flow 0 goes N pieces on, 2
// back to the loop point, any other holds the frame for 65536 more ticks.
u32 K2_AnimStep(u32 e) noexcept {
    EffectObject& x = E(e);
    const GuestAddr f = x.anim_frame;
    if (!FrameOk(f)) return 1;
    if (x.frame_timer == 1) {
        x.frame_timer = 0;
        return FlowOf(f);
    }
    if (x.frame_timer != 0) {
        --x.frame_timer;
        return 0;
    }
    const u8 control = g_u8(f + offsetof(SpritePiece, control));
    GuestAddr next;
    switch (control >> 5) {
        case 0: next = f + sizeof(SpritePiece) * (control & 0x1F); break;
        case 2: next = x.anim_loop; break;
        default: x.frame_timer = 0xFFFF; return 0;
    }
    if (!FrameOk(next)) {
        // A run of pieces past guest memory (or a loop point of 0) ends here.
        x.anim_frame = 0;
        return 1;
    }
    x.anim_frame = next;
    x.frame_timer = g_u8(next + offsetof(SpritePiece, duration));
    if (x.frame_timer == 1) {
        x.frame_timer = 0;
        return FlowOf(next);
    }
    --x.frame_timer;
    return 0;
}

// ---- Parents ------------------------------------------------------------------

u32 K2_SyncParent(u32 e) noexcept {
    EffectObject& x = E(e);
    const GuestAddr p = x.parent;
    if (p == 0 || p == e) return 0;
    if (!ParentInUse(p)) {
        x.parent = e;
        return 0;
    }
    GeomMatrix m;
    g_read(p + offsetof(EffectObject, frame), &m, sizeof m);
    g_write(e + offsetof(EffectObject, frame), &m, sizeof m);
    for (u32 k = 0; k < 3; ++k) x.frame.t[k] = g_i16(p + offsetof(EffectObject, x) + 2 * k);
    return 0;
}

u32 K2_Detach(u32 e) noexcept {
    EffectObject& x = E(e);
    if (x.parent == 0) return 0;
    i16 w[3];
    LocalToWorld(e, w);
    x.x = w[0];
    x.y = w[1];
    x.z = w[2];
    const GuestAddr m = FrameOf(e);
    if ((x.draw_flags & kDrawWorldAxes) == 0) {
        const Vec3 v = Turn(m, x.vel_x, x.vel_y, x.vel_z);
        x.vel_x = static_cast<i16>(v.x);
        x.vel_y = static_cast<i16>(v.y);
        x.vel_z = static_cast<i16>(v.z);
    }
    if (x.motion_step == 3) {
        const Vec3 p = Turn(m, x.p1, x.p2, x.p3);
        x.p1 = static_cast<i16>(p.x);
        x.p2 = static_cast<i16>(p.y);
        x.p3 = static_cast<i16>(p.z);
    }
    x.parent = 0;
    return 0;
}

u32 K2_ToWorld(GuestAddr e, GuestAddr out) noexcept {
    if (E(e).parent == 0) return 0;
    i16 w[3];
    LocalToWorld(e, w);
    for (u32 k = 0; k < 3; ++k) g_set_u16(out + 2 * k, static_cast<u16>(w[k]));
    return 1;
}

// Both pools' upper bounds are exclusive, and the walk gives up after as many
// steps as there are parts: a link of 0 or into anything else ends it with 0.
GuestAddr K2_OwnerObj(GuestAddr e) noexcept {
    const GameState& gs = Gs();
    const u64 parts = gs.parts;
    const u64 parts_end = parts + u64{PartCount()} * kPartSize;
    const u64 objects = gs.objects;
    const u64 objects_end = objects + u64{ObjectCount()} * kObjectSize;
    GuestAddr p = E(e).parent;
    auto in_parts = [&](u64 a) { return a >= parts && a < parts_end; };
    if (!in_parts(p)) return 0;
    for (u32 steps = 0; steps <= PartCount(); ++steps) {
        if (p >= objects && p < objects_end) return p;
        if (!in_parts(p)) return 0;
        p = PartAt(p).parent;
    }
    return 0;
}

// ---- The effect light ---------------------------------------------------------

void K2_Light(GuestAddr e, u32 index) noexcept {
    K2_SyncParent(e);
    K2_Detach(e);
    GameState& gs = Gs();
    const EffectObject& x = E(e);
    gs.scene_light_on = 1;
    gs.scene_light_pos[0] = x.x;
    gs.scene_light_pos[1] = x.y;
    gs.scene_light_pos[2] = x.z;
    gs.scene_light_radius = kLightRange;
    gs.scene_light_strength = g_i16(kLightStrengths + 2 * index);
    gs.scene_light_colour[0] = gs.scene_light_colour[1] = gs.scene_light_colour[2] = kNeutral;
}

// ---- The hidden zone ----------------------------------------------------------

// Its own parent: its own frame; another parent: the parent's matrix and
// position; none: the position as it is.
u32 K2_UpdateHidden(u32 e) noexcept {
    EffectObject& x = E(e);
    if ((x.flags & kEffInUse) == 0) return 0;
    i16 w[3] = {x.x, x.y, x.z};
    if (x.parent == e) {
        LocalToWorld(e, w);
    } else if (x.parent != 0) {
        const GuestAddr p = x.parent;
        const Vec3 v = Turn(p + offsetof(EffectObject, frame), x.x, x.y, x.z);
        const GuestAddr pos = p + offsetof(EffectObject, x);
        w[0] = static_cast<i16>(v.x + g_i16(pos));
        w[1] = static_cast<i16>(v.y + g_i16(pos + 2));
        w[2] = static_cast<i16>(v.z + g_i16(pos + 4));
    }
    const GuestAddr pt = Scratch_Alloc(sizeof(ShortVector));
    for (u32 k = 0; k < 3; ++k) g_set_u16(pt + 2 * k, static_cast<u16>(w[k]));
    g_set_u16(pt + 6, 0);
    const bool inside = Pos_Hidden(pt) != 0;
    Scratch_Free(sizeof(ShortVector));
    if (inside) {
        x.flags |= kEffVisible;
    } else {
        x.flags &= ~kEffVisible;
    }
    return 0;
}

// ---- Matrix to angles ---------------------------------------------------------

// The angle vector, the turned matrix and the turned vector on the scratch stack.
void K2_MatrixAngles(GuestAddr m, GuestAddr a) noexcept {
    const GuestAddr s = Scratch_Alloc(48);
    const GuestAddr ang = s;     // ShortVector
    const GuestAddr r = s + 8;   // GeomMatrix
    const GuestAddr v = s + 40;  // ShortVector
    const Vec3 w = Turn(m, 0, 0, 4096);
    i16 ax = g_i16(a), ay = g_i16(a + 2), az = g_i16(a + 4);
    ax = static_cast<i16>(ax - ratan2(static_cast<f32>(w.y), static_cast<f32>(w.z)));
    const i32 yz = (w.y * w.y + w.z * w.z) >> 12;
    ay = static_cast<i16>(ay + ratan2(static_cast<f32>(w.x), static_cast<f32>(SquareRoot12(yz))));
    const Vec3 up = Turn(m, 0, 4096, 0);
    g_set_u16(ang, static_cast<u16>(-ax));
    g_set_u16(ang + 2, static_cast<u16>(-ay));
    g_set_u16(ang + 4, 0);
    g_set_u16(ang + 6, 0);
    RotMatrixZYX(ang, r);
    g_set_u16(v, static_cast<u16>(up.x));
    g_set_u16(v + 2, static_cast<u16>(up.y));
    g_set_u16(v + 4, static_cast<u16>(up.z));
    g_set_u16(v + 6, 0);
    const Vec3 c = Turn(r, g_i16(v), g_i16(v + 2), g_i16(v + 4));
    az = static_cast<i16>(az - ratan2(static_cast<f32>(c.x), static_cast<f32>(c.y)));
    g_set_u16(a, static_cast<u16>(ax));
    g_set_u16(a + 2, static_cast<u16>(ay));
    g_set_u16(a + 4, static_cast<u16>(az));
    Scratch_Free(48);
}

// ---- Tables -------------------------------------------------------------------

VSN_ROUTINE_TABLE(effects_core, VSN_ROUTINE(K2_Handler), VSN_ROUTINE(K2_Handler2), VSN_ROUTINE(K2_Init),
                  VSN_ROUTINE(K2_Move), VSN_ROUTINE(K2_FadeOut), VSN_ROUTINE(K2Step_SetAngles),
                  VSN_ROUTINE(K2Step_SetYaw), VSN_ROUTINE(K2Step_Accel), VSN_ROUTINE(K2Step_SpinAccel),
                  VSN_ROUTINE(K2Step_Rise), VSN_ROUTINE(K2Step_Grow), VSN_ROUTINE(K2Step_GrowLaterInit),
                  VSN_ROUTINE(K2Step_GrowLater), VSN_ROUTINE(K2Step_Hold), VSN_ROUTINE(K2_AnimStep),
                  VSN_ROUTINE(K2_SyncParent), VSN_ROUTINE(K2_Detach), VSN_ROUTINE(K2_UpdateHidden),
                  RoutineEntry{rid::K2_Unlink, K2_UnlinkRoutine, "K2_Unlink"});

VSN_IMAGE_TABLES(effects_core) {
    b.ids(kMotionStepTable,
          {rid::DrawSync, rid::K2Step_SetAngles, rid::K2Step_SetYaw, rid::K2Step_Accel, rid::K2Step_SpinAccel,
           rid::K2Step_Rise, rid::K2Step_Grow, rid::K2Step_GrowLaterInit, rid::K2Step_GrowLater, rid::K2Step_Hold});
    // code bits, blend, palette, 0, animation
    static constexpr u8 kLooks[kEffectLooks][3] = {{2, 3, 2}, {2, 2, 2}, {2, 3, 6}, {2, 1, 3}, {2, 1, 0}, {2, 3, 3},
                                                   {2, 1, 3}, {2, 3, 3}, {2, 1, 3}, {2, 1, 7}, {2, 2, 1}, {2, 1, 3},
                                                   {2, 1, 3}, {2, 3, 2}, {2, 2, 2}, {2, 1, 9}};
    static constexpr u32 kAnims[kEffectLooks] = {0x681EB8, 0x681EB8, 0x681FC0, 0x682160, 0x682248, 0x681FE8,
                                                 0x682140, 0x6821A8, 0x682150, 0x6822B0, 0x681E40, 0x6822D0,
                                                 0x682310, 0x681F60, 0x681F60, 0x682360};
    u8 looks[kEffectLooks * sizeof(EffectLook)];
    for (u32 i = 0; i < kEffectLooks; ++i) {
        EffectLook l{kLooks[i][0], kLooks[i][1], kLooks[i][2], 0, kAnims[i]};
        std::memcpy(looks + sizeof(EffectLook) * i, &l, sizeof l);
    }
    b.bytes(kEffectLookTable, looks, sizeof looks);
    b.ids(kEffectStepTable, {rid::K2_Init, rid::K2_Move, rid::K2_Unlink, rid::K2_FadeOut});
    b.halves(kLightStrengths, {8192, 4096, 1280});
}
