// The vehicle controller and the blast prop (see the header).
#include "extra/vehicle.h"

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/vram.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Drives a vehicle by moving the player's object, and runs an explosive prop. Vehicle dispatches
// on the record's step, then turns and moves the player by its own angles and local move; the
// running step spins part 1 of the model and scrolls two picture strips in video memory at a rate
// taken from the forward speed. The prop dispatches on its object state: set up, idle, blow up or
// just vanish. Blowing up also puts a linked object into state 2, so a chain of these props goes
// off one after another. Both ways out raise a kill flag and ask for the disable that Ao19_Handler
// carries out in the same frame.
constexpr u32 kVehicleStepCount = 4, kAo19StateCount = 4;
constexpr i16 kPartTilt = 1024;
// Strip units per frame come from the forward speed: 100 / 20 scrolls by 5, and speeds between -19
// and 19 truncate to no scroll.
constexpr i32 kSpeedDivisor = 20;

// Prop values.
constexpr u32 kAo19Flags = 0x1040B;  // active, visible, targetable, bits 10 and 16
// Half size, with 4096 as full scale.
constexpr i32 kAo19Scale = 0x800;
constexpr i16 kTintedParam = 10;
constexpr u8 kTint[3] = {64, 64, 128};
constexpr i32 kBlastRise = 1500;
constexpr u32 kBlastSound = 108;
constexpr u8 kDebrisKind = 6;
constexpr u32 kKillFlagGroup = 4;
constexpr u8 kBlown = 1;  // StateWord step once the explosion has gone off

// The player is the first object of the pool; 0 means there are no objects, and callers must test
// for it.
GuestAddr Player() noexcept { return ObjectCount() > 0 ? Gs().objects : 0; }

// Model part 1 of the player, 0 when the body has none.
GuestAddr PlayerPart1() noexcept {
    const GuestAddr p = Player();
    return p == 0 || ObjAt(p).parts == 0 ? 0 : Obj_Part(ObjAt(p).parts, 1);
}

void MoveStrip(GuestAddr offset_at, i32 s, i32 source_y, i32 dest_y) noexcept {
    // The offset lives in guest memory and is wrapped before it is stored, so it carries over from
    // frame to frame and stays within 0 to kStripSpan.
    const i16 o = Vehicle_Wrap(g_i16(offset_at) + s);
    g_set_i16(offset_at, o);
    Vehicle_Move(o, source_y, dest_y);
}

void MoveRect(GuestAddr r, i32 x, i32 y, i32 w, i32 to_x, i32 to_y) noexcept {
    // The rectangle is four i16 in a row: x, y, width and height. It is rewritten on each call, so
    // one 8-byte block serves both halves of a strip.
    g_set_i16(r, static_cast<i16>(x));
    g_set_i16(r + 2, static_cast<i16>(y));
    g_set_i16(r + 4, static_cast<i16>(w));
    g_set_i16(r + 6, static_cast<i16>(kStripH));
    Vram_Move(r, to_x, to_y);
}

u32 Attach(GuestAddr r, GuestAddr descriptor) noexcept {
    // The step moves on to Vehicle_Step even without a player, so the effect is tried once and not
    // again on later frames.
    if (const GuestAddr p = Player()) Effect_Attach(p, descriptor);
    VehicleAt(r).step = 1;
    return 0;
}

}  // namespace

// ---- the vehicle --------------------------------------------------------------------------

u32 Vehicle(u32 r) noexcept {
    Dispatch(kVehicleSteps, kVehicleStepCount, static_cast<u8>(VehicleAt(r).step), r, "extra: Vehicle");
    const GuestAddr p = Player();
    if (p == 0) return 0;
    // The order matters: the world matrix must hold this frame's angles before Obj_MoveLocal turns
    // the local move by it, and the object's matrix is updated last, from the new position.
    RotMatrixYXZ(p + offsetof(ObjectRecord, pitch), p + offsetof(ObjectRecord, world));
    Obj_MoveLocal(p, p + offsetof(ObjectRecord, move));
    Obj_UpdateMatrix(p);
    return 0;
}

u32 Vehicle_Init(u32 r) noexcept {
    if (const GuestAddr part = PlayerPart1()) {
        PartAt(part).pitch = kPartTilt;
        PartAt(part).roll = 0;
    }
    // Both strips start at 0 and then advance by the same amount, so they scroll in step.
    g_set_i16(kStripOffsetA, 0);
    g_set_i16(kStripOffsetB, 0);
    VehicleAt(r).step = 1;
    return 0;
}

u32 Vehicle_Step(u32 r) noexcept {
    if (const GuestAddr part = PlayerPart1()) {
        // Pitch is set afresh each frame while roll builds up by the record's spin, wrapping as an
        // i16.
        PartAt(part).pitch = kPartTilt;
        PartAt(part).roll = static_cast<i16>(PartAt(part).roll + VehicleAt(r).spin);
    }
    const GuestAddr p = Player();
    const i32 s = p == 0 ? 0 : ObjAt(p).move[2] / kSpeedDivisor;
    MoveStrip(kStripOffsetA, s, 440, 184);
    MoveStrip(kStripOffsetB, s, 476, 220);
    return 0;
}

u32 Vehicle_Fx1(u32 r) noexcept { return Attach(r, kVehicleFx1); }
u32 Vehicle_Fx2(u32 r) noexcept { return Attach(r, kVehicleFx2); }

i16 Vehicle_Wrap(i32 offset) noexcept {
    // This is a reset, not a remainder: 3 past the span gives 0, not 3, and anything below 0 gives
    // the full span. kStripSpan itself is a valid offset.
    if (offset > kStripSpan) return 0;
    if (offset < 0) return static_cast<i16>(kStripSpan);
    return static_cast<i16>(offset);
}

void Vehicle_Move(i32 offset, i32 source_y, i32 dest_y) noexcept {
    ScratchBlock r(8);
    Vehicle_MoveAt(r[0], offset, source_y, dest_y);
}

void Vehicle_MoveAt(GuestAddr rect, i32 offset, i32 source_y, i32 dest_y) noexcept {
    // Scrolls by drawing the strip in two pieces, cut at half the offset. With an offset of 10,
    // the source from column 5 on goes to the left edge, and the first 5 columns follow it on the
    // right. At 0 the second piece has no width, at kStripSpan the first has none.
    const i32 half = offset / 2, rest = (kStripSpan - offset) / 2;
    MoveRect(rect, kStripSourceX + half, source_y, rest, kStripShownX, dest_y);
    MoveRect(rect, kStripSourceX, source_y, half, kStripShownX + rest, dest_y);
}

// ---- the blast prop -----------------------------------------------------------------------

u32 Ao19_Handler(u32 o) noexcept {
    Dispatch(kAo19States, kAo19StateCount, ObjAt(o).state, o, "extra: Ao19_Handler");
    RotMatrix(o + offsetof(ObjectRecord, pitch), o + offsetof(ObjectRecord, world));
    Obj_UpdateMatrix(o);
    // Tested after the dispatch, so a request made by this frame's state routine takes effect at
    // once.
    if (ObjAt(o).flags & kObjDisableRequest) Obj_Disable(o);
    return 0;
}

u32 Ao19_Init(u32 o) noexcept {
    ObjectRecord& a = ObjAt(o);
    // Moves to state 1, which does nothing: the prop waits there until something else changes its
    // state.
    a.state = static_cast<u8>(a.state + 1);
    a.flags = kAo19Flags;
    Model_Setup(o, a.model);
    a.cylinders_b = kAo19Cylinders;
    a.hit_spheres = kAo19Cylinders;
    a.scale_x = a.scale_y = a.scale_z = kAo19Scale;
    if (a.spawn_param == kTintedParam) {
        for (u32 n = 0; n < a.part_count; ++n) {
            // A model without parts, or with fewer than its count says, ends the tinting early.
            const GuestAddr part = a.parts == 0 ? 0 : Obj_Part(a.parts, n);
            if (part == 0) break;
            PartAt(part).r = kTint[0];
            PartAt(part).g = kTint[1];
            PartAt(part).b = kTint[2];
        }
    }
    return 0;
}

i32 Ao19_BlastHeight(i32 scale_y) noexcept {
    // Scales the rise by whole division: a scale of 2048 gives d = 2 and 1500 / 2 = 750, while
    // 3000 gives d = 1 and the full 1500. Above 4096 d is 0, and 8192 gives 1500 * 8192 / 4096 =
    // 3000. The 64-bit product keeps large scales from overflowing, and a scale of 0 gives 0.
    const i32 d = scale_y == 0 ? 0 : 4096 / scale_y;
    if (d == 0) return static_cast<i32>(static_cast<i64>(kBlastRise) * scale_y / 4096);
    return kBlastRise / d;
}

// The explosion, its sound and the linked object's Hit happen once; the
// debris record is asked for every frame until one is free.
u32 Ao19_Blow(u32 o) noexcept {
    ObjectRecord& a = ObjAt(o);
    // Only a prop with spawn_param 0 explodes; others, the tinted one included, stay in this state
    // unchanged.
    if (a.spawn_param != 0) return 0;
    const i32 linked = g_i16(o + 0x1C0);
    // The link is an object index. A negative one, or one past the object count, means no link and
    // must not reach ObjectSlot.
    const bool linked_ok = linked >= 0 && static_cast<u32>(linked) < ObjectCount();
    if (a.step != kBlown) {
        ScratchBlock at(8);
        g_set_i16(at[0], a.x);
        // Up is negative y, so subtracting puts the blast above the prop's origin.
        g_set_i16(at[2], static_cast<i16>(a.y - Ao19_BlastHeight(a.scale_y)));
        g_set_i16(at[4], a.z);
        Effect_Spawn(at[0], kAo19Blast, 0, 0, 32, 0);
        Se_Play(o, kBlastSound);
        if (linked_ok) ObjAt(ObjectSlot(static_cast<u32>(linked))).state = 2;
        // Also stops two props linked to each other from going off twice: the second sets the
        // first back to state 2, but its step still says blown.
        a.step = kBlown;
    }
    if (linked_ok) {
        const GuestAddr d = Light_Alloc();
        // Returns before the disable request, so the prop stays and tries again next frame.
        if (d == 0) return 0;
        StageEffRecord& e = g_ref<StageEffRecord>(d);
        e.kind = kDebrisKind;
        e.param = 1;
        g_set_u32(d + 0x0C, kAo19Debris);
        g_set_i16(d + 0x10, static_cast<i16>(linked));
        g_set_i16(d + 0x12, 1);
    }
    a.flags |= kObjDisableRequest;
    Flag_Set(kKillFlagGroup, a.kill_flag, 1);
    return 0;
}

u32 Ao19_Gone(u32 o) noexcept {
    ObjAt(o).flags |= kObjDisableRequest;
    Flag_Set(kKillFlagGroup, ObjAt(o).kill_flag, 1);
    return 0;
}

// ---- data and routine table ---------------------------------------------------------------

VSN_IMAGE_TABLES(extra_vehicle) {
    // The order is the step value: 1 is the running step, which Vehicle_Init and both effect steps
    // lead to.
    b.ids(kVehicleSteps, {rid::Vehicle_Init, rid::Vehicle_Step, rid::Vehicle_Fx1, rid::Vehicle_Fx2});
    // Two cylinders either side of the prop on part 0, the first marked "more".
    b.halves(kAo19Cylinders, {static_cast<u16>(-1000), 0, 0, 500, 1000});
    // A cylinder record is 12 bytes: five halfwords, then two bytes. The second record therefore
    // starts at +12, with its two bytes at +22.
    b.bytes(kAo19Cylinders + 10, {0, 1});
    b.halves(kAo19Cylinders + 12, {1000, 0, 0, 500, 1000});
    b.bytes(kAo19Cylinders + 22, {0, 0});
    // Indexed by the state byte. Ao19_Blow writes 2 into the linked object as a plain number, so
    // Ao19_Blow must stay third.
    b.ids(kAo19States, {rid::Ao19_Init, rid::Nothing, rid::Ao19_Blow, rid::Ao19_Gone});
}

VSN_ROUTINE_TABLE(extra_vehicle, VSN_ROUTINE(Vehicle), VSN_ROUTINE(Vehicle_Init), VSN_ROUTINE(Vehicle_Step),
                  VSN_ROUTINE(Vehicle_Fx1), VSN_ROUTINE(Vehicle_Fx2), VSN_ROUTINE(Ao19_Handler), VSN_ROUTINE(Ao19_Init),
                  VSN_ROUTINE(Ao19_Blow), VSN_ROUTINE(Ao19_Gone));
