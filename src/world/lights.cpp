// Light picking for the models' parts and the light-slot runners.
#include "world/lights.h"

#include <cstddef>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/geometry_extended.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/pool_carving.h"

namespace {

// Bit 1 of a slot's flags is the index into the runner table: clear for Light_Run0, set for
// Light_Run1.
constexpr u8 kLightRunner = 0x02;
constexpr u8 kLightSeqA = 0x40;
constexpr u8 kLightSeqB = 0x80;
constexpr u8 kPickEveryPart = 0x01;
// A one-shot request in draw_flags: Obj_PickLights clears it when it honours it.
constexpr u8 kPickAgain = 0x02;
constexpr u32 kSceneLightSlot = 2;

// The colour column n of a part's colour matrix := the colour x 128.
void SetColour(PartRecord& p, const u8* rgb, u32 n) noexcept {
    // A shift of 7 keeps the brightest byte inside an i16: 255 becomes 32640.
    for (u32 row = 0; row < 3; ++row) p.light_colour.m[row][n] = static_cast<i16>(rgb[row] << 7);
}

// The scene light, when it is on, tried as light 2.
void SceneLight(GuestAddr part) noexcept {
    if (Gs().scene_light_on & 1) Light_Try(part, VSN_GS_ADDR(scene_light), kSceneLightSlot);
}

// The first point light of a list that is on and reaches the part, as light n.
void FromList(GuestAddr part, GuestAddr first, u32 count, u32 n) noexcept {
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr light = first + i * sizeof(PointLight);
        // List order decides, not distance: the search ends at the first light that reaches the
        // part, even if a later one is nearer.
        if ((g_ref<PointLight>(light).on & 1) && Light_Try(part, light, n)) return;
    }
}

}  // namespace

VSN_IMAGE_TABLES(world_lights) { b.ids(kLightRunnerTable, {rid::Light_Run0, rid::Light_Run1}); }

// Spreads the work over two calls: update_group flips on each one, so a drawn object gets the full
// pick on one call and only the scene light on the next. Objects that are hidden or have no parts
// keep their phase.
u32 Obj_PickLights(u32) noexcept {
    const GameState& gs = Gs();
    if (gs.objects == 0) return 0;
    const u32 count = g_u32(kObjectCount);
    for (u32 i = 0; i < count; ++i) {
        ObjectRecord& o = ObjAt(gs.objects + i * kObjectSize);
        if (!(o.flags & kObjVisible) || o.parts == 0) continue;
        o.update_group ^= 1;
        u32 phase = o.update_group & 1;
        if (o.draw_flags & kPickAgain) {
            o.draw_flags &= static_cast<u8>(~kPickAgain);
            // Forces the full pick on this call whatever the phase; update_group itself stays as
            // flipped.
            phase = 0;
        }
        if (!(o.draw_flags & kPickEveryPart)) {
            // Without kPickEveryPart only the first part of the chain is lit here.
            Part_Lights(o.parts, phase);
            continue;
        }
        GuestAddr part = o.parts;
        // The walk ends at the part count or at the end of the chain, whichever comes first.
        for (u32 k = 0; k < o.part_count && part != 0; ++k) {
            Part_Lights(part, phase);
            part = PartAt(part).next;
        }
    }
    return 0;
}

void Part_Lights(GuestAddr part, u32 phase) noexcept {
    // In this phase nothing is cleared, so lights 0 and 1 keep what the last full pick gave them.
    if (phase != 0) {
        SceneLight(part);
        return;
    }
    PartRecord& p = PartAt(part);
    // The colours must be black before the tries, because Light_Try leaves its column untouched
    // when the light does not reach the part. The directions are not reset.
    for (auto& row : p.light_colour.m)
        for (i16& c : row) c = 0;
    const GameState& gs = Gs();
    // Without light data, or with a camera whose set (and its point lights)
    // runs outside guest memory, lights 0 and 1 stay black.
    const u64 at = u64{gs.room_lights} + u64{kLightSetSize} * gs.camera;
    // The order of the tests matters: the set must lie in memory before its two counts are read to
    // size the point lights behind it.
    const bool fits = gs.room_lights != 0 && Room_Fits(at, sizeof(LightSet)) &&
                      Room_Fits(at + sizeof(LightSet), (u64{g_ref<LightSet>(static_cast<GuestAddr>(at)).count_a} +
                                                        g_ref<LightSet>(static_cast<GuestAddr>(at)).count_b) *
                                                           sizeof(PointLight));
    if (fits) {
        const GuestAddr s = static_cast<GuestAddr>(at);
        const LightSet& set = g_ref<LightSet>(s);
        const GuestAddr list = s + sizeof(LightSet);
        // A fixed light replaces the search of its list: its colour and its 8-byte direction are
        // copied with no distance test.
        if (set.fixed_bits & 1) {
            SetColour(p, set.fixed1_colour, 0);
            std::memmove(g_ptr(part + offsetof(PartRecord, light_dirs)), g_ptr(s + offsetof(LightSet, fixed1_dir)), 8);
        } else {
            FromList(part, list, set.count_a, 0);
        }
        if (set.fixed_bits & 2) {
            SetColour(p, set.fixed2_colour, 1);
            std::memmove(g_ptr(part + offsetof(PartRecord, light_dirs) + 8), g_ptr(s + offsetof(LightSet, fixed2_dir)),
                         8);
        } else {
            // The second list lies right behind the first, so count_a is skipped over even when
            // fixed light 1 left the first list unused.
            FromList(part, list + set.count_a * sizeof(PointLight), set.count_b, 1);
        }
    }
    SceneLight(part);
}

// Lights a part only when it is within the radius, and returns 1 then so that FromList can stop.
// On 0 neither colour nor direction has been changed.
u32 Light_Try(GuestAddr part, GuestAddr light, u32 n) noexcept {
    const PointLight& l = g_ref<PointLight>(light);
    PartRecord& p = PartAt(part);
    const i32 dx = static_cast<i16>(l.x - p.x);
    const i32 dy = static_cast<i16>(l.y - p.y);
    const i32 dz = static_cast<i16>(l.z - p.z);
    const i32 d2 = dx * dx + dy * dy + dz * dz;
    const i32 r2 = l.radius * l.radius;
    // Squares are compared to avoid a root for lights out of reach. The edge counts as reached:
    // offsets 60, 80, 0 against radius 100 give 10000 on both sides.
    if (static_cast<u32>(r2) < static_cast<u32>(d2)) return 0;
    // SetColour reads three bytes from r onwards, so g and b must follow r directly in PointLight.
    SetColour(p, &l.r, n);
    ShortVector& dir = p.light_dirs[n];
    // Radius 0 gets here only at distance 0. Returning now avoids the division by the radius
    // below, and comes before the scratch memory is taken, so there is nothing to free.
    if (l.radius == 0) {  // the light sits on the part: no direction
        dir.x = dir.y = dir.z = 0;
        return 1;
    }
    // 48 bytes of scratch: the angles, the matrix and the turned vector.
    const GuestAddr scratch = Scratch_Alloc(48);
    // 8 bytes of angles, 32 of matrix and 8 of vector fill the 48 exactly.
    const GuestAddr angles = scratch, matrix = scratch + 8, v = scratch + 40;
    Angles_LookAt(light + offsetof(PointLight, x), part + offsetof(PartRecord, x), angles);
    g_set_i16(angles + 6, 0);
    RotMatrixYXZ(angles, matrix);
    g_set_i16(v, 0);
    g_set_i16(v + 2, 0);
    // The vector starts as (0, 0, strength) and is turned by the look-at matrix, so its length
    // carries the light's strength.
    g_set_i16(v + 4, l.strength);
    g_set_i16(v + 6, 0);
    ApplyMatrixSV(matrix, v, v);
    using geom::GeomExt;
    // The factor is distance over radius, 0 to 1: at distance 50 of radius 100 the direction is
    // halved, and at the edge it keeps its full strength.
    const GeomExt q = GeomExt::FromI32(SquareRoot0(d2)) / GeomExt::FromI32(l.radius);
    dir.x = static_cast<i16>((GeomExt::FromI32(g_i16(v)) * q).TruncI32());
    dir.y = static_cast<i16>((GeomExt::FromI32(g_i16(v + 2)) * q).TruncI32());
    dir.z = static_cast<i16>((GeomExt::FromI32(g_i16(v + 4)) * q).TruncI32());
    // The size must match the Scratch_Alloc above; this is the one way out after it.
    Scratch_Free(48);
    return 1;
}

namespace {

// Slots not in use are skipped, so a runner ends its own light by clearing kLightInUse.
void RunSlot(GuestAddr slot) noexcept {
    const u8 flags = g_ref<LightSlot>(slot).flags;
    if (flags & kLightInUse) RoutineCall(g_u32(kLightRunnerTable + 4 * ((flags & kLightRunner) >> 1)), slot);
}

// Sequence A: a level toggled after each duration of the list, repeats times.
void StepA(LightSlot& s) noexcept {
    // State 0 loads the script and falls through, so the loading call already counts as the first
    // tick; 1 is running and 2 is ended. This relies on TakeSlot having zeroed the slot.
    if (s.state_a == 0) {
        s.state_a = 1;
        s.level_a = g_u8(s.script + 3);
        s.repeats_a = g_u8(s.script + 1);
        s.countdown_a = g_u8(s.cursor_a);
    } else if (s.state_a != 1) {
        // The sequence bit goes one call after the end was reached, which is what lets Light_Run0
        // free the slot.
        s.flags &= static_cast<u8>(~kLightSeqA);
        return;
    }
    if (s.countdown_a != 0) {
        --s.countdown_a;
        return;
    }
    // The last duration ends the sequence without a toggle and without reading another byte of the
    // list.
    if (--s.repeats_a == 0) {
        s.state_a = 2;
        return;
    }
    s.countdown_a = g_u8(s.cursor_a + 1);
    s.level_a ^= 1;
    ++s.cursor_a;
    // The toggling call is itself the first tick of the new duration: a 3 leaves 2 here, and the
    // level holds for three calls.
    --s.countdown_a;
}

// Sequence B: ramps in 8.8 from level to level over each pair's duration.
void StepB(LightSlot& s) noexcept {
    if (s.state_b == 0) {
        s.state_b = 1;
        s.segments_b = g_u8(s.script + 2);
        const u8 d = g_u8(s.cursor_b);
        s.countdown_b = d;
        // The first ramp rises from 0: level 2 over 4 ticks gives 512 / 4 = 128 a tick. A duration
        // of 0 skips the division and goes straight on to the next pair below.
        if (d != 0) s.step_b = static_cast<i16>(g_u8(s.cursor_b + 1) * 256 / d);
        s.level_b = 0;
    } else if (s.state_b != 1) {
        s.flags &= static_cast<u8>(~kLightSeqB);
        return;
    }
    if (s.countdown_b == 0) {
        if (--s.segments_b == 0) {
            s.state_b = 2;
            return;
        }
        // Read before the cursor moves on, since the new ramp starts from the level of the pair
        // just finished.
        const i32 previous = g_u8(s.cursor_b + 1);
        s.cursor_b += 2;
        const u8 f = g_u8(s.cursor_b);
        const i32 level = g_u8(s.cursor_b + 1);
        if (f == 0) {
            s.step_b = 0;
            // A duration of 0 is a jump: one tick is set so that the countdown below reaches 0 in
            // this call and stores the new level at once.
            s.countdown_b = 1;
        } else {
            s.step_b = static_cast<i16>((level - previous) * 256 / f);
            s.countdown_b = f;
        }
    }
    --s.countdown_b;
    // The last tick stores the exact level, making up for the truncated step: level 1 over 3 ticks
    // steps by 85, giving 85, 170 and then 256 instead of 255.
    if (s.countdown_b == 0) s.level_b = static_cast<i16>(g_u8(s.cursor_b + 1) * 256);
    else s.level_b = static_cast<i16>(s.level_b + s.step_b);
}

}  // namespace

u32 Lights_Run(u32) noexcept {
    GameState& gs = Gs();
    if (gs.objects != 0) {
        const u32 count = g_u32(kObjectCount);
        for (u32 i = 0; i < count; ++i) {
            const GuestAddr o = gs.objects + i * kObjectSize;
            // Active objects have their two slots run even when they are not visible.
            if (!(ObjAt(o).flags & kObjActive)) continue;
            RunSlot(o + offsetof(ObjectRecord, lights));
            RunSlot(o + offsetof(ObjectRecord, lights) + sizeof(LightSlot));
        }
    }
    // Ten slots, the same number Flash_Alloc hands out; the two counts must stay equal, or a light
    // would be taken and never run.
    for (u32 k = 0; k < 10; ++k) RunSlot(VSN_GS_ADDR(lights) + k * sizeof(LightSlot));
    return 0;
}

u32 Light_Run0(u32 slot) noexcept {
    LightSlot& s = g_ref<LightSlot>(slot);
    if (s.flags & kLightSeqA) StepA(s);
    if (s.flags & kLightSeqB) StepB(s);
    // Checked after both steps, so the slot is freed in the very call in which its last sequence
    // bit goes.
    if (!(s.flags & (kLightSeqA | kLightSeqB))) s.flags &= static_cast<u8>(~kLightInUse);
    return 0;
}

u32 Light_Run1(u32 slot) noexcept {
    LightSlot& s = g_ref<LightSlot>(slot);
    const u8 old = s.countdown_a;
    s.countdown_a = static_cast<u8>(old - 1);
    // The old value is tested, so a countdown of 2 is seen as 2, 1, 0 and the slot is freed on the
    // third run.
    if (old == 0) s.flags &= static_cast<u8>(~kLightInUse);
    return 0;
}

namespace {

constexpr u8 kLightFlashScriptOff = 4;  // sequence A starts after the record's four header bytes
constexpr u8 kLightKeepBits = 0x3C;     // bits 2..5 of the slot flags stay
constexpr u8 kLightAOn = 0x40, kLightBOn = 0x80;
constexpr u8 kFlashTimed = 0x04;  // the flash was started at a level of its own

// The first free slot of n at base, cleared and marked in use; 0 when all
// are taken or flashes are off.
GuestAddr TakeSlot(GuestAddr base, u32 n) noexcept {
    if (Flag_Check(kFlagFlashesOff)) return 0;
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + i * sizeof(LightSlot);
        LightSlot& s = g_ref<LightSlot>(a);
        if (s.flags & kLightInUse) continue;
        // Clears what the last light left behind; the sequences start only from state 0.
        s = LightSlot{};
        s.flags = kLightInUse;
        return a;
    }
    return 0;
}

// A free slot of the object, or of GameState for object 0.
GuestAddr SlotFor(GuestAddr object) noexcept { return object != 0 ? Flash_AllocObj(object) : Flash_Alloc(); }

}  // namespace

GuestAddr Flash_Alloc() noexcept { return TakeSlot(VSN_GS_ADDR(lights), 10); }

GuestAddr Flash_AllocObj(GuestAddr object) noexcept { return TakeSlot(object + offsetof(ObjectRecord, lights), 2); }

// Starts the scripted light of a record: byte 0 is the offset of sequence B, byte 1 the repeats of
// A, byte 2 the segments of B and byte 3 the first level of A. The slot keeps the record's address
// and reads from it on every run, so the record must stay in place while the light plays.
GuestAddr Flash_Play(GuestAddr object, GuestAddr record) noexcept {
    const GuestAddr s = SlotFor(object);
    if (s == 0) return 0;
    LightSlot& l = g_ref<LightSlot>(s);
    l.script = record;
    l.cursor_a = record + kLightFlashScriptOff;
    l.cursor_b = record + g_u8(record);
    // The runner bit is not among the kept bits, so Light_Run0 runs this slot.
    u8 f = static_cast<u8>((l.flags & kLightKeepBits) | kLightInUse);
    // A sequence whose count is 0 never gets its bit, so its step is not run; with both counts 0
    // the slot is freed on its first run.
    if (g_u8(record + 1) != 0) f |= kLightAOn;
    if (g_u8(record + 2) != 0) f |= kLightBOn;
    l.flags = f;
    return s;
}

GuestAddr Flash_Start(GuestAddr object, u32 frames) noexcept {
    const GuestAddr a = SlotFor(object);
    if (a == 0) return 0;
    LightSlot& s = g_ref<LightSlot>(a);
    s.countdown_a = static_cast<u8>(frames);
    // Byte 1 of level_b is the whole part of its 8.8 value in little-endian order, so this sets
    // level 1.0.
    g_set_u8(a + offsetof(LightSlot, level_b) + 1, 1);
    // Clears the low three bits, kFlashTimed among them, then selects the plain countdown of
    // Light_Run1.
    s.flags = static_cast<u8>((s.flags & 0xF8) | kLightInUse | kLightRunner);
    return a;
}

// Like Flash_Start, but with the caller's level, cut to a byte, and with kFlashTimed set to mark
// it.
GuestAddr Flash_StartFor(GuestAddr object, u32 frames, u32 level) noexcept {
    const GuestAddr a = SlotFor(object);
    if (a == 0) return 0;
    LightSlot& s = g_ref<LightSlot>(a);
    g_set_u8(a + offsetof(LightSlot, level_b) + 1, static_cast<u8>(level));
    s.flags |= kLightInUse | kLightRunner | kFlashTimed;
    s.countdown_a = static_cast<u8>(frames);
    return a;
}

VSN_ROUTINE_TABLE(world_lights, VSN_ROUTINE(Lights_Run), VSN_ROUTINE(Light_Run0), VSN_ROUTINE(Light_Run1));
