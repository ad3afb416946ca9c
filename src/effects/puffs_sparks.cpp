// Puffs, the screen glow, lone pieces, spark fields and burst fields.
#include "effects/puffs_sparks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "effects/effect_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Runs five sorts of effect kept in EffectObjects: puffs, a screen glow, lone sprites, and fields
// of spark or burst dots. A kind routine dispatches on the state field, and puffs and lone pieces
// run a motion step before it and follow a parent after it. The first three are animated sprites,
// while the fields hide their sprite, keep their particles at slot offsets inside the same record
// and link one-pixel tiles through LinkDot. Effects counted by an owner must lower its live count
// once when they go, which K2_FreeCounted does. Most random values come from Rand8, so the order
// of the draws shapes the result.
constexpr u16 kPuffClut = 0x7DC0;
constexpr u8 kPuffFloorLook = 5;
constexpr i16 kPuffShrinkDelay = 50;
// Moves that puffs of looks 3 and 4 make at full size before they start to shrink.
constexpr i16 kGlowPage = 43;
constexpr i16 kGlowClut = 0x7DC3;
constexpr GuestAddr kGlowAnim = 0x681E48;
constexpr i16 kGlowX = 163, kGlowY = 124, kGlowSlot = 1;
constexpr u32 kOtSlots = 1024;
constexpr u16 kBurstPage = 53;

EffectObject& E(GuestAddr e) noexcept { return EffAt(e); }
// Signed result of 0..255, so it can be subtracted without unsigned wrap.
i32 R8() noexcept { return static_cast<i32>(Rand8() & 0xFF); }

// An object pool record of the current room, or false.
bool InObjectPool(GuestAddr a) noexcept {
    // Compared in 64 bits, so the end of the pool cannot wrap round.
    const u64 first = Gs().objects;
    return a != 0 && a >= first && a < first + u64{ObjectCount()} * kObjectSize;
}

// The tile and mode packets of one dot, linked at the slot of the current
// buffer's scene table; a slot outside the table draws nothing.
void LinkDot(i32 slot, f32 sx, f32 sy, f32 depth, u8 r, u8 g, u8 b, u16 tpage) noexcept {
    if (slot < 0 || static_cast<u32>(slot) >= kOtSlots) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord)) + 4 * static_cast<u32>(slot);
    const GuestAddr t = Packet_Alloc<TilePacket>();
    // Out of packet space: the dot is simply not drawn this time.
    if (t == 0) return;
    Prim_InitTile(t);
    Prim_SetSemi(t, 1);
    TilePacket& tp = g_ref<TilePacket>(t);
    tp.head.r = r;
    tp.head.g = g;
    tp.head.b = b;
    tp.pos.x = sx;
    tp.pos.y = sy;
    tp.pos.z = depth;
    tp.w = tp.h = 1;
    OtAdd(ot, t);
    // The mode packet carries the texture page and goes into the same slot as the tile. If it
    // cannot be had, the tile stays linked without it.
    const GuestAddr mode = Packet_Alloc<DrawModePacket>();
    if (mode == 0) return;
    Prim_InitMode(mode, 1, 0, tpage, 0);
    OtAdd(ot, mode);
}

// One Rand8 skip: a bound from r % 10, and while fewer values than the bound
// have been dropped, one more is dropped and a new bound drawn.
void Skip() noexcept {
    // The bound is drawn anew after each drop and is at most 9, so the loop ends after nine drops
    // at the latest. It uses up between 1 and 19 random values.
    i32 n = 0;
    i32 bound = R8() % 10;
    while (n < bound) {
        Rand8();
        ++n;
        bound = R8() % 10;
    }
}

void RenewAll(GuestAddr e) noexcept {
    for (const SparkSlot& s : kSparkSlots) K2Spark_New(e + s.block, e + s.r, e + s.g, e + s.b, e + s.timer);
}

}  // namespace

// ---- Shared -----------------------------------------------------------------------

void K2_FreeCounted(GuestAddr e) noexcept {
    // Read before the unlink, after which the record should no longer be relied on.
    const GuestAddr owner = E(e).owner;
    K2_Unlink(e);
    StageEff_LowerLive(owner);
}

void K2_CountDownAlways(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    // Tests the old value, so the detach comes on the step from 1 to 0. A count of 0 is not a
    // stop: it wraps to 255 and detaches on the 256th call.
    const u8 was = x.attach_count;
    x.attach_count = static_cast<u8>(was - 1);
    if (was == 1) K2_Detach(e);
}

void K2_CountDownLive(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    // Here 0 means no countdown and stays 0, unlike K2_CountDownAlways.
    if (x.attach_count == 0) return;
    --x.attach_count;
    if (x.attach_count == 0 && x.parent != 0) K2_Detach(e);
}

void K2_Fly(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    x.x = static_cast<i16>(x.x + x.vel_x);
    x.y = static_cast<i16>(x.y + x.vel_y);
    x.z = static_cast<i16>(x.z + x.vel_z);
}

void K2_KeepPrev(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    x.prev_x = x.x;
    x.prev_y = x.y;
    x.prev_z = x.z;
}

void K2_FollowOwner(GuestAddr e, GuestAddr owner) noexcept {
    // Goes on only when there is an owner and its in-use bit is clear.
    if (owner == 0 || (StageEffAt(owner).flags & kStageEffInUse) != 0) return;
    // Uses a plain unlink, since the owner is gone and has no live count left to lower. Uncounted
    // effects outlive their owner.
    if ((E(e).draw_flags & kDrawUncounted) == 0) K2_Unlink(e);
}

void K2_Identity(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    // 4096 stands for 1.0 in the 12-bit fixed-point matrices.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) x.frame.m[r][c] = static_cast<i16>(r == c ? 4096 : 0);
}

// ---- Puffs ------------------------------------------------------------------------

u32 K2_Puff(u32 e) noexcept {
    // Motion runs before the state step, so the motion step that K2Puff_Init chooses first acts on
    // the next call.
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Dispatch(kPuffStepTable, kPuffSteps, E(e).state, e, nullptr);
    K2_SyncParent(e);
    K2_CountDownAlways(e);
    return 0;
}

// A floor drop needs its source object's first part; without one (a spawn
// script's look-5 puff has no source) the drop is freed before anything is
// read or drawn.
u32 K2Puff_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    K2_Identity(e);
    // The look indexes the table directly and must be below kPuffLookCount.
    const EffectLook& l = g_ref<EffectLook>(kPuffLooks + sizeof(EffectLook) * x.look);
    // Blend goes into bits 5 and 6 over page 11: blend 1 gives 43. With palette 3 the CLUT below
    // becomes 0x7DC3, the same pair the glow uses.
    x.tpage = static_cast<i16>((l.blend << 5) | 11);
    x.clut = static_cast<i16>(kPuffClut + l.palette);
    K2_SetAnim(e, l.animation);
    x.prim_code |= l.code_bits;
    x.flags |= kEffVisible;
    x.p5 = kPuffShrinkDelay;
    if (x.look == kPuffFloorLook) {
        const GuestAddr source = static_cast<GuestAddr>(x.param_a4);
        // The pool test comes first, so a parameter that is not an object's address is never read
        // as one.
        const GuestAddr part = InObjectPool(source) ? Obj_Part(ObjAt(source).parts, 0) : 0;
        if (part == 0) {
            K2_FreeCounted(e);
            return 0;
        }
        x.motion_step = 1;
        x.p1 = 1024;
        x.p2 = x.p3 = 0;
        x.draw_flags |= 1;
        // The spawner's own wait plus 30 calls, counted down by K2Puff_Wait.
        x.p4 = static_cast<i16>(x.p4 + 30);
        x.size_x = x.size_y = static_cast<i16>(x.size_y + (R8() & 3));
        const i16 px = g_i16(part + 0x40), pz = g_i16(part + 0x44);
        // Scatters the drop around the part by -254 to +256 units, in steps of 2, on each axis.
        x.x = static_cast<i16>(px - 2 * R8() + 256);
        x.z = static_cast<i16>(pz - 2 * R8() + 256);
        // The floor query takes a point of four 16-bit values: the scattered x and z, a start
        // height of 1000 and a zero pad.
        const GuestAddr pt = Scratch_Alloc(8);
        g_set_u16(pt, static_cast<u16>(x.x));
        g_set_u16(pt + 2, 1000);
        g_set_u16(pt + 4, static_cast<u16>(x.z));
        g_set_u16(pt + 6, 0);
        x.y = static_cast<i16>(Floor_Height(pt, e + offsetof(EffectObject, x), 0, 0));
        Scratch_Free(8);
        // Goes straight to the wait, so a floor drop never runs K2Puff_Move.
        x.state = 2;
    }
    K2_PushFront(e);
    return 0;
}

// The shrink of looks 3 and 4 ends the step when it frees the puff, so the
// owner counts it once.
u32 K2Puff_Move(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_Fly(e);
    if (x.look == 3 || x.look == 4) {
        // The first 50 calls only count down; the 51st is the first to shrink.
        if (x.p5 != 0) {
            --x.p5;
        } else {
            // The two sizes shrink apart, and the width decides the end. A width of 3 reaches 0 in
            // three calls, and the call after that frees the puff.
            if (x.size_y != 0) --x.size_y;
            if (x.size_x == 0) {
                K2_FreeCounted(e);
                return 0;
            }
            --x.size_x;
        }
    }
    if (K2_AnimStep(e) != 0) K2_FreeCounted(e);
    return 0;
}

u32 K2Puff_Wait(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_AnimStep(e);
    const i16 was = x.p4;
    x.p4 = static_cast<i16>(was - 1);
    if (was == 1) {
        // Keeps the size in sixteenths, so that K2Puff_Shrink can take off less than one unit a
        // call.
        x.p6 = static_cast<i16>(x.size_y * 16);
        x.state = 3;
    }
    return 0;
}

u32 K2Puff_Shrink(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_AnimStep(e);
    x.p6 = static_cast<i16>(x.p6 - 1);
    // Each whole size lasts 16 calls. Size 20 starts at 320, shows 19 from the first call on, and
    // reaches 15, which is size 0, after 305 calls; state 4 then unlinks it.
    x.size_x = x.size_y = static_cast<i16>(x.p6 >> 4);
    if (static_cast<u16>(x.p6) <= 15) x.state = 4;
    return 0;
}

// ---- The glow ---------------------------------------------------------------------

u32 K2_Glow(u32 e) noexcept {
    Dispatch(kGlowStepTable, kGlowSteps, E(e).state, e, nullptr);
    EffectObject& x = E(e);
    // Written after the step on each call, so nothing that moved the record can shift the glow on
    // the screen.
    x.x = kGlowX;
    x.y = kGlowY;
    x.z = kGlowSlot;
    return 0;
}

u32 K2Glow_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.tpage = kGlowPage;
    x.clut = kGlowClut;
    K2_SetAnim(e, kGlowAnim);
    x.flags |= kEffVisible;
    x.prim_code |= 2;
    // Marks the record as 2D, to match the fixed screen position K2_Glow writes.
    x.draw_flags |= kDraw2D;
    x.size_x = x.size_y = 1;
    x.parent = 0;
    x.state = 1;
    return 0;
}

u32 K2Glow_Dim(u32 e) noexcept {
    EffectObject& x = E(e);
    x.r = static_cast<u8>(x.r - 8);
    x.g = static_cast<u8>(x.g - 8);
    x.b = static_cast<u8>(x.b - 8);
    // Only red is tested, and it must hit 0 exactly, so it has to be a multiple of 8. The 96 left
    // by K2Glow_Brighten gets there in 12 calls.
    if (x.r == 0) x.state = 2;
    return 0;
}

u32 K2Glow_Brighten(u32 e) noexcept {
    EffectObject& x = E(e);
    x.r = static_cast<u8>(x.r + 16);
    x.g = static_cast<u8>(x.g + 16);
    x.b = static_cast<u8>(x.b + 16);
    // From 0 red climbs 16 a call and first passes 80 at 96, on the sixth call; then the dimming
    // starts again.
    if (x.r > 80) x.state = 1;
    return 0;
}

// ---- Lone pieces ------------------------------------------------------------------

u32 K2_Lone(u32 e) noexcept {
    // Kept from before the steps, since K2Lone_Init may clear the field and K2_FollowOwner still
    // needs the owner.
    const GuestAddr owner = E(e).owner;
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Dispatch(kLoneStepTable, kLoneSteps, E(e).state, e, nullptr);
    K2_SyncParent(e);
    EffectObject& x = E(e);
    if ((x.flags & kEffHiddenTest) != 0) K2_UpdateHidden(e);
    K2_FollowOwner(e, owner);
    K2_CountDownLive(e);
    return 0;
}

u32 K2Lone_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    K2_Identity(e);
    K2_SetAnim(e, x.sprite_anim);
    x.flags |= kEffVisible;
    // An uncounted piece gives up its place in the owner's count at once. Clearing the owner keeps
    // the count from being lowered again later.
    if (x.owner != 0 && (x.draw_flags & kDrawUncounted) != 0) {
        StageEff_LowerLive(x.owner);
        x.owner = 0;
    }
    return 0;
}

u32 K2Lone_Move(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_Fly(e);
    // A counted piece ends with its animation and is freed on the next call; an uncounted one
    // stays in this state and plays on.
    if (K2_AnimStep(e) != 0 && (x.draw_flags & kDrawUncounted) == 0) x.state = 2;
    return 0;
}

u32 K2Lone_End(u32 e) noexcept {
    K2_FreeCounted(e);
    return 0;
}

// ---- Spark fields -----------------------------------------------------------------

u32 K2_Sparks(u32 e) noexcept {
    // States 0 to 3 are the spark field and 4 to 6 the burst field, both in one list.
    Dispatch(kSparksStepTable, kSparksSteps, E(e).state, e, nullptr);
    return 0;
}

u32 K2Sparks_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    // The record's own sprite is never wanted here; the field draws its dots itself.
    x.flags &= ~kEffVisible;
    // Only the low bytes count as the peak colour, and three zeros select the default of 96, 48,
    // 48.
    u8 c[3] = {static_cast<u8>(x.p1), static_cast<u8>(x.p2), static_cast<u8>(x.p3)};
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
        c[0] = 96;
        c[1] = c[2] = 48;
    }
    g_write(e + kSparkMaxColour, c, 3);
    RenewAll(e);
    return 0;
}

void K2Spark_New(GuestAddr block, GuestAddr r, GuestAddr g, GuestAddr b, GuestAddr timer) noexcept {
    // Start x is 32 to 287. The skips between draws keep neighbouring values of the random
    // sequence from feeding one spark.
    g_set_u16(block, static_cast<u16>(R8() + 32));
    Skip();
    i32 y = R8();
    Skip();
    // An odd depth from 1 to 511, which K2Spark_Draw divides by 4 into slots 0 to 127.
    g_set_u16(block + 4, static_cast<u16>(2 * R8() + 1));
    g_set_u16(block + 6, static_cast<u16>(R8() << 3));
    // Starts black, so that the spark fades in rather than appearing at full colour.
    g_set_u8(r, 0);
    g_set_u8(g, 0);
    g_set_u8(b, 0);
    // 30 to 960 calls in steps of 30 before the fade-out begins.
    g_set_u16(timer, static_cast<u16>((R8() & 0x1F) * 30 + 30));
    // Brings 241..255 back to 1..15, so y stays within 0..240.
    if (y > 240) y -= 240;
    g_set_u16(block + 2, static_cast<u16>(y));
}

u32 K2Sparks_Turn(u32 e) noexcept {
    for (const SparkSlot& s : kSparkSlots) {
        const GuestAddr ph = e + s.block + 6;
        // The phase moves on by 16 to 31 units and wraps at 4096, one full sway.
        g_set_u16(ph, static_cast<u16>((g_i16(ph) + (R8() & 0xF) + 16) & 0xFFF));
    }
    const u8 camera = Gs().camera;
    // Spark positions are screen positions, so a change of camera starts the whole field afresh
    // instead of carrying the old dots over.
    if (camera != g_u8(e + kSparkCamera)) RenewAll(e);
    g_set_u8(e + kSparkCamera, camera);
    return 0;
}

u32 K2Sparks_Draw(u32 e) noexcept {
    for (const SparkSlot& s : kSparkSlots) K2Spark_Draw(e, e + s.block, e + s.r, e + s.g, e + s.b, e + s.timer);
    // Back to K2Sparks_Turn, which never leaves state 1 itself: a draw happens when state 2 is set
    // from elsewhere.
    E(e).state = 1;
    return 0;
}

void K2Spark_Draw(GuestAddr e, GuestAddr block, GuestAddr r, GuestAddr g, GuestAddr b, GuestAddr timer) noexcept {
    const i32 phase = g_i16(block + 6);
    // x sways by up to 4 pixels at twice the phase and y by up to 8, so a dot traces a small
    // figure of eight around its base.
    const i32 sx = g_i16(block) + rcos((2 * phase) & 0xFFE) / 1024;
    const i32 sy = g_i16(block + 2) + rsin(phase) / 512;
    LinkDot(g_i16(block + 4) / 4, static_cast<f32>(sx), static_cast<f32>(sy), 0.01f, g_u8(r), g_u8(g), g_u8(b),
            Tpage_Make(0, 1, 320, 256));
    // While a pause is requested the dot is still drawn, but its timer and colour stand still.
    if (Flag_Check(kFlagPauseRequest) != 0) return;
    const i16 t = static_cast<i16>(g_i16(timer) - 1);
    g_set_u16(timer, static_cast<u16>(t));
    const GuestAddr c[3] = {r, g, b};
    // Until the timer runs out, each colour climbs by 8 to its peak. With the default peak, green
    // and blue are full after 6 calls and red after 12.
    if (t >= 0) {
        for (u32 k = 0; k < 3; ++k) {
            const u32 top = g_u8(e + kSparkMaxColour + k);
            g_set_u8(c[k], static_cast<u8>(std::min<u32>(static_cast<u8>(g_u8(c[k]) + 8), top)));
        }
        return;
    }
    bool black = true;
    for (GuestAddr a : c) {
        const i32 v = std::max(0, static_cast<i32>(g_u8(a)) - 8);
        g_set_u8(a, static_cast<u8>(v));
        black = black && v == 0;
    }
    // The spark is renewed only when all three colours are 0, so its jump to a new place cannot be
    // seen.
    if (black) K2Spark_New(block, r, g, b, timer);
}

u32 K2Sparks_Off(u32 e) noexcept {
    E(e).flags = 0;
    return 0;
}

// ---- Burst fields -----------------------------------------------------------------

u32 K2Bursts_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    g_set_u8(e + kBurstFaded, static_cast<u8>(g_u8(e + kBurstFaded) + 1));
    x.flags &= ~kEffVisible;
    u8 c[3] = {static_cast<u8>(x.p1), static_cast<u8>(x.p2), static_cast<u8>(x.p3)};
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) c[0] = c[1] = c[2] = 128;
    // The three bytes do not lie together in the record, hence single writes instead of the one
    // block write the spark field uses.
    g_set_u8(e + 0x5A, c[0]);
    g_set_u8(e + 0x5B, c[1]);
    g_set_u8(e + 0x64, c[2]);
    const i16 pos[3] = {x.x, x.y, x.z};
    for (const BurstSlot& s : kBurstSlots) g_write(e + s.position, pos, sizeof pos);
    // Seeds the heading with p1. This must come before K2Burst_New, which adds its random part to
    // what is already there.
    for (const BurstSlot& s : kBurstSlots) g_set_u16(e + s.motion + 2, static_cast<u16>(E(e).p1));
    for (const BurstSlot& s : kBurstSlots) K2Burst_New(e + s.motion, e + s.fade, e + s.timer);
    return 0;
}

void K2Burst_New(GuestAddr motion, GuestAddr fade, GuestAddr timer) noexcept {
    // Vertical speed -50 to -113; y grows downwards, so the dots start upwards.
    g_set_u16(motion, static_cast<u16>(-(R8() & 0x3F) - 50));
    // Spreads the heading by -512 to +508 around its seed, a fan of about a quarter turn.
    g_set_u16(motion + 2, static_cast<u16>(g_i16(motion + 2) + 4 * R8() - 512));
    // Horizontal speed 100 to 115. It must stay below 128, because K2Burst_Draw reads the byte as
    // signed.
    g_set_u8(fade + 3, static_cast<u8>((R8() & 0xF) + 100));
    g_set_u16(timer, static_cast<u16>((R8() & 0x1F) * 30 + 300));
}

u32 K2Bursts_Run(u32 e) noexcept {
    const GameState& gs = Gs();
    const GeomMatrix& m = gs.camera_matrix;
    // Rotating the negated camera target and adding the view offset gives the translation of the
    // view transform. It is the same for the whole field, so it is worked out once and kept in the
    // record for K2Burst_Draw.
    const i32 v[3] = {-gs.camera_target[0], -gs.camera_target[1], -gs.camera_target[2]};
    const i32 off[3] = {gs.view_offset[0], gs.view_offset[1], gs.camera_distance};
    for (int r = 0; r < 3; ++r) {
        // Summed in 64 bits, since three products of matrix entries and coordinates may pass 32
        // bits.
        const i64 s = i64{m.m[r][0]} * v[0] + i64{m.m[r][1]} * v[1] + i64{m.m[r][2]} * v[2];
        g_set_u16(e + kBurstCentre + 2 * r, static_cast<u16>(static_cast<i32>(s >> 12) + off[r]));
    }
    for (const BurstSlot& s : kBurstSlots) K2Burst_Draw(e, e + s.position, e + s.motion, e + s.fade, e + s.timer);
    return 0;
}

void K2Burst_Draw(GuestAddr e, GuestAddr position, GuestAddr motion, GuestAddr fade, GuestAddr timer) noexcept {
    // Horizontal speed loses 3 a call: 100 becomes 97, 94 and so on, and is held at 0 from the
    // 34th call.
    i32 hs = static_cast<i8>(g_u8(fade + 3)) - 3;
    i32 vs = g_i16(motion);
    if (hs < 0) {
        hs = 0;
        vs = 1;
    } else {
        vs += 4;
        // The rise slows by 4 a call and is cut short at -9: from -50 it reaches -10 after ten
        // calls, and the eleventh sets 1. From then on the dot sinks one unit a call.
        if (vs >= -9) vs = 1;
    }
    g_set_u8(fade + 3, static_cast<u8>(hs));
    g_set_u16(motion, static_cast<u16>(vs));
    const i32 yaw = g_i16(motion + 2);
    g_set_u16(position, static_cast<u16>(g_i16(position) + (hs * rsin(yaw) >> 12)));
    g_set_u16(position + 2, static_cast<u16>(g_i16(position + 2) + vs));
    g_set_u16(position + 4, static_cast<u16>(g_i16(position + 4) + (hs * rcos(yaw) >> 12)));

    const GameState& gs = Gs();
    // One block for five pieces: matrix 32 bytes, point 8, screen position 8, and two 4-byte
    // outputs.
    const GuestAddr s = Scratch_Alloc(32 + 8 + 8 + 4 + 4);
    const GuestAddr m = s, pt = s + 32, sxy = s + 40, dq = s + 48, flag = s + 52;
    // Works on a copy, because the translation is replaced below and the game state's camera
    // matrix must stay as it is.
    std::memcpy(g_ptr(m), &gs.camera_matrix, sizeof(GeomMatrix));
    for (u32 k = 0; k < 3; ++k)
        g_set_u32(m + offsetof(GeomMatrix, t) + 4 * k, static_cast<u32>(g_i16(e + kBurstCentre + 2 * k)));
    g_write(pt, g_ptr(position), 6);
    g_set_u16(pt + 6, 0);
    SetRotMatrix(m);
    SetTransMatrix(m);
    // RotTransPers returns a quarter of the depth, as in libgte; the shift brings it back to full
    // scale.
    const i32 sz = RotTransPers(pt, sxy, dq, flag) << 2;
    // The results lie in scratch memory and must be read before it is freed.
    const f32 sx = g_f32(sxy), sy = g_f32(sxy + 4);
    Scratch_Free(32 + 8 + 8 + 4 + 4);
    const u32 shift = gs.depth_shift & 31;
    // Far dots are gathered in the last slot, 1023; a negative slot is turned away by LinkDot.
    const i32 l = std::min(sz >> shift, 1023);
    // Scales the slot by the depth shift: with shift 1, slot 512 gives 512 / 4096 = 0.125.
    const f32 depth = static_cast<f32>(l) / static_cast<f32>(1024u << ((shift + 1) & 31));
    LinkDot(l, sx, sy, depth, 128, 128, 128, kBurstPage);

    const i16 t = static_cast<i16>(g_i16(timer) - 1);
    g_set_u16(timer, static_cast<u16>(t));
    if (t >= 0) return;
    bool black = true;
    for (u32 k = 0; k < 3; ++k) {
        const i32 v = std::max(0, static_cast<i32>(g_u8(fade + k)) - 8);
        g_set_u8(fade + k, static_cast<u8>(v));
        black = black && v == 0;
    }
    // Unlike a spark, a black burst is not renewed. It raises the record's counter, and does so
    // again on each later call that finds it black.
    if (black) g_set_u8(e + kBurstFaded, static_cast<u8>(g_u8(e + kBurstFaded) + 1));
}

// ---- Tables -----------------------------------------------------------------------

VSN_ROUTINE_TABLE(effects_puffs_sparks, VSN_ROUTINE(K2_Puff), VSN_ROUTINE(K2Puff_Init), VSN_ROUTINE(K2Puff_Move),
                  VSN_ROUTINE(K2Puff_Wait), VSN_ROUTINE(K2Puff_Shrink), VSN_ROUTINE(K2_Glow), VSN_ROUTINE(K2Glow_Init),
                  VSN_ROUTINE(K2Glow_Dim), VSN_ROUTINE(K2Glow_Brighten), VSN_ROUTINE(K2_Lone), VSN_ROUTINE(K2Lone_Init),
                  VSN_ROUTINE(K2Lone_Move), VSN_ROUTINE(K2Lone_End), VSN_ROUTINE(K2_Sparks), VSN_ROUTINE(K2Sparks_Init),
                  VSN_ROUTINE(K2Sparks_Turn), VSN_ROUTINE(K2Sparks_Draw), VSN_ROUTINE(K2Sparks_Off),
                  VSN_ROUTINE(K2Bursts_Init), VSN_ROUTINE(K2Bursts_Run));

VSN_IMAGE_TABLES(effects_puffs_sparks) {
    // The index is the state the steps write; state 4 unlinks the puff directly.
    b.ids(kPuffStepTable, {rid::K2Puff_Init, rid::K2Puff_Move, rid::K2Puff_Wait, rid::K2Puff_Shrink, rid::K2_Unlink});
    // code bits, blend, palette, animation
    static constexpr u8 kLooks[kPuffLookCount][3] = {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 4}, {0, 0, 4},
                                                     {0, 0, 0}, {2, 1, 3}, {2, 1, 3}, {2, 1, 3}};
    // Row i belongs with row i of kLooks; the two are joined into one EffectLook below.
    static constexpr u32 kAnims[kPuffLookCount] = {0x681BA8, 0x681CA8, 0x681D48, 0x681FB0, 0x681FB8,
                                                   0x681E30, 0x681BA8, 0x681CA8, 0x681D48};
    u8 looks[kPuffLookCount * sizeof(EffectLook)];
    for (u32 i = 0; i < kPuffLookCount; ++i) {
        const EffectLook l{kLooks[i][0], kLooks[i][1], kLooks[i][2], 0, kAnims[i]};
        std::memcpy(looks + sizeof(EffectLook) * i, &l, sizeof l);
    }
    b.bytes(kPuffLooks, looks, sizeof looks);
    b.ids(kGlowStepTable, {rid::K2Glow_Init, rid::K2Glow_Dim, rid::K2Glow_Brighten});
    b.ids(kLoneStepTable, {rid::K2Lone_Init, rid::K2Lone_Move, rid::K2Lone_End});
    // The burst half starts at index 4, and both halves end in the same routine, which clears the
    // flags.
    b.ids(kSparksStepTable, {rid::K2Sparks_Init, rid::K2Sparks_Turn, rid::K2Sparks_Draw, rid::K2Sparks_Off,
                             rid::K2Bursts_Init, rid::K2Bursts_Run, rid::K2Sparks_Off});
}
