// Drop sprites, rain drops, bubbles and stuck pieces.
#include "effects/drops.h"

#include <cstddef>

#include "effects/effect_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"
#include "world/camera_look.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

constexpr u8 kFlagGroupDrops = 8;
constexpr i16 kDropPage = 24;
constexpr i16 kDropClut = 0x7E40;
constexpr i16 kDropSize = 10;
constexpr i16 kRainTop = -10000;
constexpr u8 kNeutral = 128;
constexpr i32 kRainFar = 300;
constexpr u32 kModeList = 116;  // ScreenBuffer: screen entry 1
constexpr i32 kScreenWidth = 320;
constexpr u8 kBubbleType = 10;
constexpr u32 kBubbles = 20;
constexpr i32 kSpringX = -15600, kSpringZ = 14000;
constexpr u8 kStuckAnchorKind = 20;

// Gives 0 to 255. Where several draws feed one formula they are taken in separate statements,
// which fixes the order in which the random sequence is used.
i32 R8() noexcept { return static_cast<i32>(Rand8() & 0xFF); }
EffectObject& E(GuestAddr e) noexcept { return EffAt(e); }

// The four drops of one record: position, colour, phase.
struct Drop {
    u32 pos, colour, phase;
};
// The offsets lie inside the effect object itself. Drops 0 and 2 share the phase at 0x98, drops 1
// and 3 the one at 0x9A, so a shared phase advances twice a frame while both its drops are
// falling.
constexpr Drop kDrops[4] = {{0x40, 0x64, 0x98}, {0x48, 0x54, 0x9A}, {0x7C, 0x68, 0x98}, {0x6C, 0x70, 0x9A}};

// Sets state 1, whose step does nothing, so the sprite stays as set up here until something else
// changes its state.
void StartSprite(GuestAddr e, GuestAddr anim) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    x.tpage = kDropPage;
    x.clut = kDropClut;
    x.size_x = x.size_y = kDropSize;
    x.yaw = x.p5;
    x.draw_flags |= 1;
    x.flags |= kEffVisible;
    K2_SetAnim(e, anim);
}

i16 AddI16(GuestAddr a, i32 d) noexcept {
    const i16 v = static_cast<i16>(g_i16(a) + d);
    g_set_u16(a, static_cast<u16>(v));
    return v;
}

// The player's horizontal distance from the bubbles' spring.
i32 SpringDistance() noexcept {
    const ObjectRecord& p = ObjAt(ObjectSlot(0));
    const i32 dx = p.x - kSpringX, dz = p.z - kSpringZ;
    return SquareRoot0(dx * dx + dz * dz);
}

u32 BubblesInUse() noexcept {
    u32 n = 0;
    for (u32 i = 0; i < EffectCount(); ++i) {
        const EffectObject& x = E(EffectSlot(i));
        // Both tests are needed, since a freed slot can keep its type; K2Bubbles_Keep looks for
        // exactly such slots.
        n += x.type == kBubbleType && (x.flags & kEffInUse) != 0;
    }
    return n;
}

// Zero counts as positive, so a bubble with no speed on an axis still drifts toward plus.
i8 Sign(i16 v) noexcept { return v < 0 ? -1 : 1; }

}  // namespace

// ---- Type 18 ----------------------------------------------------------------------

u32 K2_Drops(u32 e) noexcept {
    // The update below runs after every step, including one that has just unlinked the object.
    Dispatch(kDropsStepTable, kDropsSteps, E(e).state, e, nullptr);
    K2_UpdateHidden(e);
    return 0;
}

u32 K2Drops_Start(u32 e) noexcept {
    // When the flag numbered p6 in group 8 is already set, the object is removed before it is ever
    // shown.
    if (Flag_Check(kFlagGroupDrops, g_u16(e + offsetof(EffectObject, p6))) != 0) {
        K2_Unlink(e);
        return 0;
    }
    StartSprite(e, g_u32(e + 0x98));
    return 0;
}

u32 K2Drops_Back(u32 e) noexcept {
    StartSprite(e, g_u32(e + 0x9C));
    return 0;
}

u32 K2Drops_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    ++x.variant;
    // The object's own sprite is hidden because the drops are drawn as separate tiles.
    x.flags &= ~kEffVisible;
    for (const Drop& d : kDrops) {
        K2Drops_Spawn(e + d.pos, e + d.colour);
        // Spawn puts each drop at -10000; adding 0 to 8160 spreads the first heights down to
        // -1840, so the four do not fall in one row.
        AddI16(e + d.pos + 2, R8() * 32);
    }
    x.p1 = static_cast<i16>(R8());
    x.p2 = static_cast<i16>(R8());
    return 0;
}

void K2Drops_Spawn(GuestAddr position, GuestAddr colour) noexcept {
    const GuestAddr s = Scratch_Alloc(8 + 8 + 32);
    const GuestAddr p = s, v = s + 8, m = s + 16;
    Camera_LookAt(GsAddr(0x7A0), GsAddr(0x7A8), GsAddr(0x798), p);
    // The random offset is -4096 to 4064 on x and y and 0 to 20400 on z, which still fits 16 bits.
    // Turning it by the camera block's angles makes the rain follow the view instead of a fixed
    // place.
    const i32 vx = (R8() - 128) << 5;
    const i32 vy = (R8() - 128) << 5;
    const i32 r1 = R8();
    const i32 r2 = R8();
    g_set_u16(v, static_cast<u16>(vx));
    g_set_u16(v + 2, static_cast<u16>(vy));
    g_set_u16(v + 4, static_cast<u16>((r2 + 4 * r1) << 4));
    g_set_u16(v + 6, 0);
    RotMatrixYXZ(GsAddr(0x798), m);
    ApplyMatrixSV(m, v, position);
    AddI16(position, g_i16(p));
    // The height is overwritten after the turn, so the random y matters only through what the
    // rotation moves into x and z.
    g_set_u16(position + 2, static_cast<u16>(kRainTop));
    AddI16(position + 4, g_i16(p + 4));
    // A respawned drop may have faded on the floor, so its colour goes back to full here.
    g_fill(colour, kNeutral, 3);
    Scratch_Free(8 + 8 + 32);
}

u32 K2Drops_Run(u32 e) noexcept {
    for (const Drop& d : kDrops) K2Drops_Drop(e, e + d.pos, e + d.colour, e + d.phase);
    return 0;
}

// A drop behind the eye (negative depth) counts as too far: its slot would
// lie before the ordering table.
void K2Drops_Drop(GuestAddr, GuestAddr position, GuestAddr colour, GuestAddr phase) noexcept {
    // The player's height serves as the floor for all drops, wherever they fall.
    const i16 floor = ObjAt(ObjectSlot(0)).y;
    if (g_i16(position + 2) < floor) {
        // The phase moves 20 to 51 a step within a 4096 turn, and the sine divided by 512 sways x
        // and z by at most 8.
        const i16 ph = static_cast<i16>((g_i16(phase) + (R8() & 0x1F) + 20) & 0xFFF);
        g_set_u16(phase, static_cast<u16>(ph));
        AddI16(position, rsin(ph) / 512);
        // The mask 0x2F has a gap at bit 4, so the fall is 31 to 46 or 63 to 78 a frame, never
        // between.
        AddI16(position + 2, (R8() & 0x2F) + 31);
        AddI16(position + 4, rsin(ph) / 512);
    } else {
        g_set_u16(position + 2, static_cast<u16>(floor));
        // From 128 the colour reaches 0 on the sixteenth frame on the floor, and the drop then
        // respawns without being drawn. Testing the first component is enough because Spawn sets
        // all three equal.
        for (u32 k = 0; k < 3; ++k) g_set_u8(colour + k, static_cast<u8>(g_u8(colour + k) - 8));
        if (g_u8(colour) < 8) {
            K2Drops_Spawn(position, colour);
            return;
        }
    }
    const GuestAddr s = Scratch_Alloc(16);
    const GuestAddr sxy = s, dq = s + 8, flag = s + 12;
    SetRotMatrix(GsAddr(0x778));
    SetTransMatrix(GsAddr(0x778));
    const i32 z = RotTransPers(position, sxy, dq, flag);
    const i32 d = z >> ((Gs().depth_shift - 2) & 31);
    // The screen point comes as two floats.
    const f32 sx = g_f32(sxy), sy = g_f32(sxy + 4);
    Scratch_Free(16);
    // Depth 0 gives 150 / 35 = 4 and a tile of 6; depth 230 gives 35 / 35 = 1 and a tile of 3.
    // From 231 on the size is 0 and the drop is moved instead of drawn.
    const i32 size = d >= 0 && d <= kRainFar ? ((kRainFar - d) >> 1) / 35 : 0;
    if (size > 0) {
        const GuestAddr t = Packet_Alloc<TilePacket>();
        if (t != 0) {
            Prim_InitTile(t);
            Prim_SetSemi(t, 1);
            TilePacket& tp = g_ref<TilePacket>(t);
            tp.head.r = g_u8(colour);
            tp.head.g = g_u8(colour + 1);
            tp.head.b = g_u8(colour + 2);
            tp.pos.x = sx;
            tp.pos.y = sy;
            tp.w = tp.h = static_cast<i16>(size + 2);
            OtAdd(SceneOt_Addr(g_u32(kBufferIndexWord)) + 4 * static_cast<u32>(d), t);
        }
        const GuestAddr mode = Packet_Alloc<DrawModePacket>();
        if (mode != 0) {
            Prim_InitMode(mode, 1, 0, Tpage_Make(0, 1, 320, 256), 0);
            OtAdd(g_u32(kCurScreenBufferWord) + kModeList, mode);
        }
        // Only the horizontal position is tested; a drop above or below the screen carries on.
        if (sx >= 0.0f && sx <= static_cast<f32>(kScreenWidth)) return;
    }
    // A drop that is too far or off to the side gets a new place in view but keeps its height, so
    // it goes on in mid-fall rather than starting again at the top.
    const i16 y = g_i16(position + 2);
    K2Drops_Spawn(position, colour);
    g_set_u16(position + 2, static_cast<u16>(y));
}

// ---- Bubbles ----------------------------------------------------------------------

u32 K2Bubbles_Start(u32 e) noexcept {
    E(e).state = 8;
    const i32 d = SpringDistance();
    for (u32 i = 0; i < kBubbles; ++i) {
        const GuestAddr b = K2_AllocBack();
        // A full pool just means fewer bubbles.
        if (b == 0) break;
        EffectObject& x = E(b);
        x.type = kBubbleType;
        x.r = static_cast<u8>(R8() & 7);
        x.g = static_cast<u8>((R8() & 0x1F) + 112);
        x.b = static_cast<u8>((R8() & 0x1F) + 112);
        // The farther the player, the more bubbles get draw_flags 0: at distance 100 it is numbers
        // 15 to 19, from 400 on all twenty. The comparison is signed because the right side goes
        // negative beyond that.
        if (static_cast<i32>(i) >= static_cast<i32>(kBubbles) - d / 20) x.draw_flags = 0;
    }
    return 0;
}

// Stops when no bubble slot out of use is left (freed ones may have been
// taken for something else).
u32 K2Bubbles_Keep(u32) noexcept {
    // This is distance / 2000, so 10000 gives 5 and asks for 15 bubbles, with a minimum of 3. The
    // step only tops the number up; it never removes bubbles when the player walks away.
    const i32 q = SpringDistance() * 20 / 40000;
    const u32 want = q > 17 ? 3 : static_cast<u32>(20 - q);
    u32 have = BubblesInUse();
    // next is kept across the outer loop, so the pool is scanned once however many bubbles are
    // revived.
    u32 next = 0;
    while (have < want) {
        for (; next < EffectCount(); ++next) {
            const EffectObject& x = E(EffectSlot(next));
            if (x.type == kBubbleType && (x.flags & kEffInUse) == 0) break;
        }
        if (next >= EffectCount()) break;
        EffectObject& x = E(EffectSlot(next));
        x.flags = kEffInUse;
        x.state = 0;
        ++have;
    }
    return 0;
}

u32 K2Bubble_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.flags |= kEffVisible;
    x.state = 10;
    K2_SetAnim(e, x.sprite_anim);
    // A speed of 240 to 271 in a random direction: length 256 at yaw 1024, a quarter turn, gives
    // vel_x 256 and vel_z 0.
    const i32 len = (R8() & 0x1F) + 240;
    const i32 yaw = R8() << 4;
    x.vel_x = static_cast<i16>(len * rsin(yaw) >> 12);
    x.vel_z = static_cast<i16>(len * rcos(yaw) >> 12);
    x.p1 = -1280;
    x.p3 = 0;
    x.p2 = static_cast<i16>(yaw + 2048);
    g_set_u8(e + 0xA4, static_cast<u8>(Sign(x.vel_x)));
    g_set_u8(e + 0xA5, static_cast<u8>(Sign(x.vel_z)));
    const GuestAddr m = Scratch_Alloc(32);
    // p1 to p3 are read here as the three rotation angles, so they must be set before this call.
    RotMatrixYXZ(e + offsetof(EffectObject, p1), m);
    K2_MatrixAngles(m, e + offsetof(EffectObject, pitch));
    Scratch_Free(32);
    x.vel_y = static_cast<i16>(-(R8() & 0x7F) - 600);
    // p6 is the pull added to vel_y each frame while rising; K2Bubble_Rise later turns it into the
    // sway phase. p5 keeps the starting height, at which sinking ends.
    x.p6 = static_cast<i16>((R8() & 0x3F) + 100);
    x.p5 = x.y;
    g_set_u16(e + 0x46, static_cast<u16>((R8() & 0x3F) + 30));
    x.p4 = static_cast<i16>((R8() & 7) | 8);
    x.step = static_cast<u8>((R8() & 7) | 8);
    x.draw_flags = 1;
    x.parent = GsAddr(0x778);
    x.motion_step = static_cast<u8>(R8() & 3);
    return 0;
}

u32 K2Bubble_Rise(u32 e) noexcept {
    EffectObject& x = E(e);
    x.x = static_cast<i16>(x.x + x.vel_x);
    x.y = static_cast<i16>(x.y + x.vel_y);
    x.z = static_cast<i16>(x.z + x.vel_z);
    // The move above uses the old speed. With vel_y -600 and p6 100 the bubble climbs 2100 in all
    // and changes state on the seventh frame, when the speed first exceeds 0.
    x.vel_y = static_cast<i16>(x.vel_y + x.p6);
    x.vel_x = static_cast<i16>(x.vel_x + static_cast<i8>(g_u8(e + 0xA4)) * (R8() & 7));
    x.vel_z = static_cast<i16>(x.vel_z + static_cast<i8>(g_u8(e + 0xA5)) * (R8() & 7));
    if (x.vel_y > 0) {
        x.state = 11;
        x.p6 = static_cast<i16>(R8() << 5);
    }
    K2_AnimStep(e);
    return 0;
}

u32 K2Bubble_Sink(u32 e) noexcept {
    EffectObject& x = E(e);
    x.p6 = static_cast<i16>((x.p6 + (R8() & 0x1F) + 20) & 0xFFF);
    x.x = static_cast<i16>(x.x + rsin(x.p6) / 256);
    x.z = static_cast<i16>(x.z + rsin(x.p6) / 256);
    x.y = static_cast<i16>(x.y + (R8() & 0x1F) * 2);
    K2_AnimStep(e);
    // Sinking ends below the starting height or when the count at 0x46 is 0, whichever comes
    // first. K2Bubble_Wait then holds the bubble until that count is negative.
    if (x.y > x.p5 || g_i16(e + 0x46) == 0) x.state = 12;
    return 0;
}

u32 K2Bubble_Wait(u32 e) noexcept {
    if (g_i16(e + 0x46) < 0) E(e).state = 13;
    return 0;
}

u32 K2Bubble_Shrink(u32 e) noexcept {
    EffectObject& x = E(e);
    if (x.action == 0) return 0;
    --x.size_y;
    --x.size_x;
    // The test is for exactly 0, so size_x must be above 0 on entry.
    if (x.size_x == 0) x.state = 14;
    return 0;
}

// ---- Stuck pieces -------------------------------------------------------------------

u32 K2_Stuck(u32 e) noexcept {
    Dispatch(kStuckStepTable, kStuckSteps, E(e).state, e, nullptr);
    return 0;
}

u32 K2Stuck_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    GuestAddr anchor = 0;
    // The mask ignores bit 1, so stages 0 and 2 look for an anchor; elsewhere it stays 0 and the
    // piece keeps its own position.
    if ((Gs().stage & 0xFD) == 0) {
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const GuestAddr s = StageEffSlot(i);
            if ((StageEffAt(s).flags & kStageEffInUse) != 0 && StageEffAt(s).kind == kStuckAnchorKind) {
                anchor = s;
                break;
            }
        }
    }
    g_set_u32(e + 0x98, anchor);
    // The scripted position is saved as an offset before K2Stuck_Place overwrites x and y. Placing
    // from the saved offset each time keeps rounding or repeated adding from shifting the piece.
    x.p3 = x.x;
    x.p4 = x.y;
    x.p5 = x.clut;
    K2_SetAnim(e, x.sprite_anim);
    x.flags |= kEffVisible;
    x.draw_flags |= kDraw2D;
    if ((x.draw_flags & kDrawSemiTrans) != 0) x.prim_code |= 2;
    K2Stuck_Place(e);
    x.state = 1;
    return 0;
}

void K2Stuck_Place(GuestAddr e) noexcept {
    EffectObject& x = E(e);
    const GuestAddr anchor = g_u32(e + 0x98);
    if (x.look != 0 || anchor == 0) return;
    x.x = static_cast<i16>(g_i16(anchor + 0x0C) + x.p3);
    x.y = static_cast<i16>(g_i16(anchor + 0x0E) + x.p4);
}

u32 K2Stuck_Run(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_AnimStep(e);
    if (x.look == 2) {
        // The animation has already stepped, so the palette matches the new frame. A frame 40 past
        // the loop start is piece 5 and adds 5 to the base clut; the loop must stay within
        // kStuckPaletteSize steps of 8.
        const u32 piece = (x.anim_frame - x.anim_loop) / 8;
        x.clut = static_cast<i16>(x.p5 + g_u8(kStuckPalette + piece));
    } else if (x.look == 0 && g_u32(e + 0x98) != 0) {
        K2Stuck_Place(e);
    }
    return 0;
}

VSN_ROUTINE_TABLE(effects_drops, VSN_ROUTINE(K2_Drops), VSN_ROUTINE(K2Drops_Start), VSN_ROUTINE(K2Drops_Back),
                  VSN_ROUTINE(K2Drops_Init), VSN_ROUTINE(K2Drops_Run), VSN_ROUTINE(K2Bubbles_Start),
                  VSN_ROUTINE(K2Bubbles_Keep), VSN_ROUTINE(K2Bubble_Init), VSN_ROUTINE(K2Bubble_Rise),
                  VSN_ROUTINE(K2Bubble_Sink), VSN_ROUTINE(K2Bubble_Wait), VSN_ROUTINE(K2Bubble_Shrink),
                  VSN_ROUTINE(K2_Stuck), VSN_ROUTINE(K2Stuck_Init), VSN_ROUTINE(K2Stuck_Run));

VSN_IMAGE_TABLES(effects_drops) {
    // The steps above write these positions as plain numbers (1, 8, 10 to 14), so moving an entry
    // means changing them too.
    b.ids(kDropsStepTable,
          {rid::K2Drops_Start, rid::Nothing, rid::K2Drops_Back, rid::K2_Unlink, rid::K2Drops_Init, rid::K2Drops_Run,
           rid::K2_Unlink, rid::K2Bubbles_Start, rid::K2Bubbles_Keep, rid::K2Bubble_Init, rid::K2Bubble_Rise,
           rid::K2Bubble_Sink, rid::K2Bubble_Wait, rid::K2Bubble_Shrink, rid::K2_Unlink});
    u8 cycle[kStuckPaletteSize];
    // The cycle climbs 0 to 13 and returns to 0 at entry 26: entry 14 is 12, entry 20 is 6.
    // Anything beyond stays 0.
    for (u32 i = 0; i < kStuckPaletteSize; ++i) cycle[i] = static_cast<u8>(i <= 13 ? i : (i < 27 ? 26 - i : 0));
    b.bytes(kStuckPalette, cycle, sizeof cycle);
    b.ids(kStuckStepTable, {rid::K2Stuck_Init, rid::K2Stuck_Run});
}
