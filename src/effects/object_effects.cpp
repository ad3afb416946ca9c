// The object-effect kinds and their steps.
#include "effects/object_effects.h"

#include <array>
#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Runs small mesh effects whose state lives in their ObjEffRecord: a kind routine picks a step
// through RunSteps by the record's step byte, and the step does one call's work. A step that is
// finished writes or raises that byte, so the order of ids in the step lists at the end must agree
// with the numbers written here. First steps usually choose a mesh, a start position and speeds,
// later ones add the speeds in 16-bit arithmetic, and the last frees the record or turns it into a
// spawned effect. Blinking and shading write into the mesh data itself, not into the record.
constexpr GameFlag kFlagItemInHand{9, 46};
constexpr u32 kHandPart = 7;           // the player's body part that holds the item
constexpr u32 kPartHidden = 1u << 28;  // PartRecord flags: its polygons are not drawn
constexpr u32 kFlungPart = 3;          // the part of object 1 the flung piece leaves from
// In object 1's own frame; ObjEff_FlungInit rotates it before adding it to the part's position.
constexpr i16 kFlungOffset[3] = {-34, -32, -375};
constexpr i16 kFlungSpeed = 500;
constexpr i16 kFlungMoves = 5;
// Angles count 4096 to a turn, so one full turn takes a little over 85 calls.
constexpr i16 kTurnStep = 48;
// Negative is upward, since y grows downwards.
constexpr i16 kThrownRise = -200;
constexpr i8 kFallMax = 120;
constexpr i32 kHurlFloor = -5000;
constexpr u32 kLightEmitFlags = kEmitCtlOffset;  // add the source's position
constexpr u32 kLightScriptEntries = 3;

ObjEffRecord& Rec(u32 record) noexcept { return ObjEffAt(record); }

// The step of the record's step byte from the list, bounded by the end of the
// block the lists share.
void RunSteps(GuestAddr list, u32 record, const char* name) noexcept {
    // The bound counts 4-byte ids up to the block's end, not this kind's own steps. kTurningSteps
    // lies 12 bytes before kBlinkSteps, so its index 3 is the first blink step.
    Dispatch(list, (kObjEffStepBlockEnd - list) / 4, Rec(record).step, record, name);
}

// One row of a piece table, or nullptr for a piece number past its rows (row
// 8 on would read the step ids that follow as a divisor and a mesh number).
struct PieceRow {
    // Unsigned bytes read in place from the image. Thrown pieces take spin_x times 8, ignore
    // spin_y and use fall as gravity; debris takes both spins as they are and uses fall as the
    // start of its fall counter.
    u8 divisor, spin_x, spin_y, fall, mesh;
};
// The rows are packed 5 bytes apart in the image, so padding in the struct would shift every field
// read after row 0.
static_assert(sizeof(PieceRow) == kPieceRowBytes);

// Callers must test the result before using it; the four piece steps free their record on nullptr.
const PieceRow* Row(GuestAddr table, u8 piece) noexcept {
    if (piece >= kPieceRows) return nullptr;
    return &g_ref<PieceRow>(table + kPieceRowBytes * piece);
}

// A span of n bytes from a lies in guest memory.
bool Inside(GuestAddr a, u64 n) noexcept { return a >= kGuestLow && static_cast<u64>(a) + n <= kGuestEnd; }


// Every face's CLUT word moves by the shift, 16-bit wrap.
void ShiftCluts(GuestAddr mesh, i32 shift) noexcept {
    // Checked before the counts are trusted as loop limits, so a mesh that lies partly outside is
    // left wholly unchanged.
    if (!MeshInside(mesh)) return;
    // The shift stays in the mesh data: a second pass would shift again, and whatever else draws
    // this mesh sees the new palette.
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    for (u32 i = 0; i < m.tri_count; ++i) {
        ObjEffTri& t = g_ref<ObjEffTri>(m.tris + sizeof(ObjEffTri) * i);
        t.clut = static_cast<u16>(t.clut + shift);
    }
    for (u32 i = 0; i < m.quad_count; ++i) {
        ObjEffQuad& q = g_ref<ObjEffQuad>(m.quads + sizeof(ObjEffQuad) * i);
        q.clut = static_cast<u16>(q.clut + shift);
    }
}

// x and z along the heading (+0x4C), each divided toward zero.
void Drift(ObjEffRecord& r, i32 divisor) noexcept {
    // A full sine is 4096, so a larger divisor means a slower piece: 40 gives 102 units a call, 74
    // gives 55. The divisor must not be 0; the table rows hold 40 to 74.
    r.x = static_cast<i16>(r.x + rsin(r.roll) / divisor);
    r.z = static_cast<i16>(r.z + rcos(r.roll) / divisor);
}

// The piece lies below the player (y grows downwards).
bool BelowPlayer(const ObjEffRecord& r) noexcept { return ObjAt(ObjectSlot(0)).y < r.y; }

// position := (carrier rotation x position) >> 12 + carrier position, the
// carrier forgotten. The carrier's rotation and position lie where an
// ObjectRecord keeps them, as in every record that can carry.
void ToCarrierWorld(u32 record) noexcept {
    // The record must have a carrier; both callers test for it first.
    ObjEffRecord& r = Rec(record);
    const GuestAddr c = r.carrier;
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    // The product goes to scratch memory, so the three coordinates are still whole while the
    // carrier's position is added.
    ApplyMatrixSV(c + offsetof(ObjectRecord, world), record + offsetof(ObjEffRecord, x), v);
    const ObjectRecord& o = ObjAt(c);
    r.x = static_cast<i16>(g_i16(v) + o.x);
    r.y = static_cast<i16>(g_i16(v + 2) + o.y);
    r.z = static_cast<i16>(g_i16(v + 4) + o.z);
    Scratch_Free(sizeof(ShortVector));
    // The position is now in world space. With the carrier cleared, a later step cannot rotate and
    // add it a second time.
    r.carrier = 0;
}

// The player's hand part, 0 when the body has fewer parts.
GuestAddr HandPart() noexcept { return Obj_Part(ObjAt(ObjectSlot(0)).parts, kHandPart); }

// The hand part's angles onto the record, the part's polygons hidden.
void FollowHand(ObjEffRecord& r, GuestAddr part) noexcept {
    // The item takes the hand's place, so the part's own polygons are switched off, again on each
    // call.
    PartRecord& p = PartAt(part);
    p.flags |= kPartHidden;
    r.pitch = p.pitch;
    r.yaw = p.yaw;
    r.roll = p.roll;
}

// Keeps the value in 0..255, so the remainders taken from it cannot be negative.
u32 Rand8Low() noexcept { return Rand8() & 0xFF; }

// A random spin step of 0, 16, 32 or 48 added to the angle, 12 bits kept.
i16 Spin(i16 angle) noexcept { return static_cast<i16>((angle + ((Rand8() * 16) & 48)) & 4095); }

// The spawner gets the address of this record's position, so the spawn has to come before the
// record is freed.
u32 BurstEnd(u32 record, GuestAddr script) noexcept {
    Effect_Spawn(record + offsetof(ObjEffRecord, x), script, 0, 0, kBurstSpawnFlags, kBurstSpawnClut);
    Eff_Free(record);
    return 0;
}

// Gives Eff_Free the shape of a step routine, so that step lists can name it directly.
u32 EffFreeRoutine(u32 record) noexcept {
    Eff_Free(record);
    return 0;
}

}  // namespace

// The mesh header and both face lists lie in guest memory (an empty list
// covers nothing).
bool MeshInside(GuestAddr mesh) noexcept {
    // The header must pass first, because the counts and list addresses tested next are read from
    // it.
    if (!Inside(mesh, sizeof(ObjEffMesh))) return false;
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    // The size is worked out in 64 bits, so a huge count cannot wrap round to a small span and
    // pass.
    if (m.tri_count != 0 && !Inside(m.tris, u64{sizeof(ObjEffTri)} * m.tri_count)) return false;
    if (m.quad_count != 0 && !Inside(m.quads, u64{sizeof(ObjEffQuad)} * m.quad_count)) return false;
    return true;
}

// ---- shading ---------------------------------------------------------------------

void ObjEff_Shade(GuestAddr record, u32 value) noexcept {
    const GuestAddr mesh = Rec(record).mesh;
    if (!MeshInside(mesh)) return;
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    // Copies the low byte into the three colour bytes: 0x12 becomes 0x121212. Higher bits of value
    // are dropped.
    const u32 rgb = (value & 0xFF) * 0x010101u;
    auto shade = [rgb](u32& word) { word = (word & 0xFF000000u) | rgb; };
    for (u32 i = 0; i < m.tri_count; ++i) {
        for (u32& w : g_ref<ObjEffTri>(m.tris + sizeof(ObjEffTri) * i).colour) shade(w);
    }
    for (u32 i = 0; i < m.quad_count; ++i) {
        for (u32& w : g_ref<ObjEffQuad>(m.quads + sizeof(ObjEffQuad) * i).colour) shade(w);
    }
}

// ---- kinds -----------------------------------------------------------------------

u32 ObjEff_Turning(u32 record) noexcept {
    // Step 0 never changes the step byte, so a piece goes on turning until something else sets
    // step 1 or 2, which do nothing.
    RunSteps(kTurningSteps, record, "ObjEff_Turning step");
    return 0;
}
// Step 0 runs once, then steps 1 and 2 hand over to each other on each call.
u32 ObjEff_Blink(u32 record) noexcept {
    RunSteps(kBlinkSteps, record, "ObjEff_Blink step");
    return 0;
}
// Init, then moves until the piece is below the player, then freed on the following call.
u32 ObjEff_Thrown(u32 record) noexcept {
    RunSteps(kThrownSteps, record, "ObjEff_Thrown step");
    return 0;
}
u32 ObjEff_Debris(u32 record) noexcept {
    RunSteps(kDebrisSteps, record, "ObjEff_Debris step");
    // Debris has no freeing step of its own: ObjEff_DebrisMove raises the request, and the record
    // is freed here once the step is done with it.
    if (Rec(record).flags & kObjEffFreeRequest) Eff_Free(record);
    return 0;
}
// Init chooses step 1, following the hand, or step 2, idling. These steps never set step 3, which
// frees the record.
u32 ObjEff_InHand(u32 record) noexcept {
    RunSteps(kInHandSteps, record, "ObjEff_InHand step");
    return 0;
}
// Steps 0 and 2 do not advance by themselves: the wait and the flight last until the step byte is
// raised from elsewhere. Steps 1 and 3 each raise it by one.
u32 ObjEff_Lit(u32 record) noexcept {
    RunSteps(kLitSteps, record, "ObjEff_Lit step");
    return 0;
}
u32 ObjEff_Flung(u32 record) noexcept {
    RunSteps(kFlungSteps, record, "ObjEff_Flung step");
    return 0;
}
// Steps 0 and 1 both lead to step 2, which stays and shades the mesh again on each call.
u32 ObjEff_Shaded(u32 record) noexcept {
    RunSteps(kShadedSteps, record, "ObjEff_Shaded step");
    return 0;
}
u32 ObjEff_Hurl(u32 record) noexcept {
    RunSteps(kHurlSteps, record, "ObjEff_Hurl step");
    return 0;
}
// The three bursts share one course: wait, leave the carrier, fly, burst. They differ in the
// script their last step spawns.
u32 ObjEff_Burst1(u32 record) noexcept {
    RunSteps(kBurst1Steps, record, "ObjEff_Burst1 step");
    return 0;
}
u32 ObjEff_Burst2(u32 record) noexcept {
    RunSteps(kBurst2Steps, record, "ObjEff_Burst2 step");
    return 0;
}
u32 ObjEff_Burst3(u32 record) noexcept {
    RunSteps(kBurst3Steps, record, "ObjEff_Burst3 step");
    return 0;
}

// ---- turning and blinking --------------------------------------------------------

u32 ObjEff_Turn(u32 record) noexcept {
    // Not cut to 12 bits: the 16-bit wrap is exactly 16 turns, so the rotation shows no jump.
    Rec(record).yaw = static_cast<i16>(Rec(record).yaw + kTurnStep);
    return 0;
}

// The palette shifts, the level goes up (from 8 when it was 0) and the mesh
// goes dark; then dark and lit take turns.
u32 ObjEff_BlinkMove(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    // Must happen once only, which holds because the blink steps never return to step 0.
    ShiftCluts(r.mesh, r.kind_data);
    // A level of 0 becomes 8 and then 9, so the lit phase shades with 18; a level of 20 gives 21
    // and shades with 42.
    if (r.level == 0) r.level = 8;
    r.level = static_cast<u8>(r.level + 1);
    ObjEff_Shade(record, 0);
    r.step = 1;
    return 0;
}

u32 ObjEff_BlinkDark(u32 record) noexcept {
    ObjEff_Shade(record, 0);
    Rec(record).step = 2;
    return 0;
}

u32 ObjEff_BlinkLit(u32 record) noexcept {
    // Doubled and cut to one byte, so levels from 128 on wrap: 130 gives 4, not 260.
    ObjEff_Shade(record, (Rec(record).level * 2u) & 0xFF);
    Rec(record).step = 1;
    return 0;
}

// ---- thrown pieces and debris ----------------------------------------------------

u32 ObjEff_ThrownInit(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    const PieceRow* row = Row(kThrownPieces, r.piece);
    if (row == nullptr) {
        Eff_Free(record);
        return 0;
    }
    // The offset is added to the mesh address already there, so this step must run only once per
    // piece. Piece 0 has mesh number 2 and moves on by 648 bytes.
    r.mesh += g_u32(kThrownMeshOffsets + 4 * row->mesh);
    r.vel_y = kThrownRise;
    r.step = 1;
    return 0;
}

u32 ObjEff_ThrownMove(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    const PieceRow* row = Row(kThrownPieces, r.piece);
    if (row == nullptr) {
        Eff_Free(record);
        return 0;
    }
    // Piece 0 has spin_x 42 and turns 336 units a call, about a twelfth of a turn.
    r.pitch = static_cast<i16>(r.pitch + row->spin_x * 8);
    Drift(r, row->divisor);
    // Moves before gravity is added, so the first call rises the full 200. With a fall of 9 the
    // piece climbs for 23 calls, the last by 2, and then comes down.
    r.y = static_cast<i16>(r.y + r.vel_y);
    r.vel_y = static_cast<i16>(r.vel_y + row->fall);
    if (BelowPlayer(r)) r.step = 2;
    return 0;
}

u32 ObjEff_DebrisInit(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    const PieceRow* row = Row(kDebrisPieces, r.piece);
    if (row == nullptr) {
        Eff_Free(record);
        return 0;
    }
    r.pitch = 0;
    r.yaw = 0;
    // A mesh number past the three offsets leaves the mesh address as it was.
    if (row->mesh < std::size(kDebrisMeshOffsets)) r.mesh += kDebrisMeshOffsets[row->mesh];
    // Starts the fall counter. A small start makes the piece hop up first, as ObjEff_DebrisMove
    // shows.
    r.kind_data = static_cast<i8>(row->fall);
    r.step = 1;
    // Debris moves in the same call that sets it up, while a thrown piece waits for the next one.
    return ObjEff_DebrisMove(record);
}

u32 ObjEff_DebrisMove(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    const PieceRow* row = Row(kDebrisPieces, r.piece);
    if (row == nullptr) {
        Eff_Free(record);
        return 0;
    }
    r.pitch = static_cast<i16>(r.pitch + row->spin_x);
    r.yaw = static_cast<i16>(r.yaw + row->spin_y);
    if (r.kind_data < kFallMax) ++r.kind_data;
    // The counter sets the speed: below 12 the piece rises, above it falls. A start of 9 gives
    // -20, -10, 0, +10 and so on, up to 1080 a call at the cap of 120.
    r.y = static_cast<i16>(r.y + r.kind_data * 10 - 120);
    Drift(r, row->divisor);
    if (BelowPlayer(r)) r.flags |= kObjEffFreeRequest;
    return 0;
}

// ---- the held item -----------------------------------------------------------------

// The item sits in the player's hand part when the first character holds it
// (flag (9,46)); otherwise it idles hidden. A body without the hand part
// idles too.
u32 ObjEff_InHandInit(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    // Assumes the item is held; the branch below overrides this with the idle step 2.
    r.step = 1;
    const GuestAddr part = Gs().progress.character == 0 && Flag_Check(kFlagItemInHand) ? HandPart() : 0;
    if (part == 0) {
        r.step = 2;
        r.flags &= ~kObjEffVisible;
        return 0;
    }
    FollowHand(r, part);
    const PartRecord& p = PartAt(part);
    // Takes the hand part's own offset and parent, so the item hangs where the part hangs. This
    // position is relative to the carrier and is not turned into world space.
    r.x = p.offset[0];
    r.y = p.offset[1];
    r.z = p.offset[2];
    r.carrier = p.parent;
    // Shown with the view test off, whatever the two bits were before.
    r.flags = (r.flags & ~(kObjEffVisible | kObjEffViewTest)) | kObjEffVisible;
    return 0;
}

u32 ObjEff_InHandHold(u32 record) noexcept {
    // Looked up again on each call, because the body's parts may have changed since the init.
    const GuestAddr part = HandPart();
    if (part == 0) return 0;  // nothing to follow (the body lost its hand part)
    FollowHand(Rec(record), part);
    Rec(record).flags |= kObjEffVisible;
    return 0;
}

// ---- carried pieces, the light and the bursts ------------------------------------

u32 ObjEff_Attach(u32 record) noexcept {
    // Without a carrier the position is taken as it stands, and the step advances either way,
    // unlike ObjEff_Carry.
    if (Rec(record).carrier != 0) ToCarrierWorld(record);
    ++Rec(record).step;
    return 0;
}

u32 ObjEff_Carry(u32 record) noexcept {
    if (Rec(record).carrier == 0) return 0;  // waits for a carrier
    ToCarrierWorld(record);
    ++Rec(record).step;
    return 0;
}

u32 ObjEff_Move(u32 record) noexcept {
    // Leaves the step byte alone: ObjEff_FlungMove counts its own moves, while in the lit and
    // burst lists this step repeats.
    Obj_MoveLocal(record, record + offsetof(ObjEffRecord, vel_x));
    return 0;
}

// An emitter over the light script at this record's position; the light
// controller runs it from the next stage-effect pass.
u32 ObjEff_AddLight(u32 record) noexcept {
    const GuestAddr s = Light_Alloc();
    // When no slot is free the effect goes on without its light; the step below is raised in both
    // cases.
    if (s != 0) {
        StageEffRecord& e = StageEffAt(s);
        e.kind = kStageKindEmit;
        e.emit.entry = kLightScript;
        e.emit.source = record;
        e.emit.override = kLightClutPage;
        e.emit.emit_flags = kLightEmitFlags;
    }
    ++Rec(record).step;
    return 0;
}

u32 ObjEff_Burst1End(u32 record) noexcept { return BurstEnd(record, kBurst1Script); }
u32 ObjEff_Burst2End(u32 record) noexcept { return BurstEnd(record, kBurst2Script); }
u32 ObjEff_Burst3End(u32 record) noexcept { return BurstEnd(record, kBurst3Script); }

u32 ObjEff_Gone(u32 record) noexcept {
    Eff_Free(record);
    return 0;
}

// ---- flung and hurled pieces -----------------------------------------------------

// Leaves from part 3 of object 1, turned to fly along its own frame; freed
// when object 1 or its part is missing.
u32 ObjEff_FlungInit(u32 record) noexcept {
    // Object 1 exists only when there are at least two objects. Both lookups are settled before
    // the record is written.
    const GuestAddr from = ObjectCount() > 1 ? ObjectSlot(1) : 0;
    const GuestAddr part = from != 0 ? Obj_Part(ObjAt(from).parts, kFlungPart) : 0;
    if (part == 0) {
        Eff_Free(record);
        return 0;
    }
    ObjEffRecord& r = Rec(record);
    r.carrier = 0;
    r.roll = 0;
    r.step = 1;
    // Replaces the whole word, so the in-use bit has to be written back together with the visible
    // one.
    r.flags = kObjEffInUse | kObjEffVisible;
    // A quarter turn about each of two axes. The angles and the cleared roll must be set before
    // the matrix is built from them.
    r.pitch = 1024;
    r.yaw = 1024;
    RotMatrixYXZ(record + offsetof(ObjEffRecord, pitch), record + offsetof(ObjEffRecord, matrix));
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    // Turns the offset by object 1's rotation, so the piece leaves from the same spot of the body
    // whichever way it faces.
    RotMatrix(from + offsetof(ObjectRecord, pitch), m);
    for (u32 k = 0; k < 3; ++k) g_set_i16(v + 2 * k, kFlungOffset[k]);
    ApplyMatrixSV(m, v, v);
    const PartRecord& p = PartAt(part);
    r.x = static_cast<i16>(p.x + g_i16(v));
    r.y = static_cast<i16>(p.y + g_i16(v + 2));
    r.z = static_cast<i16>(p.z + g_i16(v + 4));
    // Freed in the reverse order of the two allocations, with the same sizes.
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(GeomMatrix));
    r.vel_y = kFlungSpeed;
    r.countdown = kFlungMoves;
    return 0;
}

u32 ObjEff_FlungMove(u32 record) noexcept {
    ObjEff_Move(record);
    ObjEffRecord& r = Rec(record);
    // Tested after the move, so a countdown of 5 gives six moves: it reads 5, 4, 3, 2, 1 and 0,
    // and the last sets step 2.
    if (r.countdown == 0) {
        r.step = 2;
    } else {
        --r.countdown;
    }
    return 0;
}

u32 ObjEff_HurlInit(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    r.vel_y = 0;
    r.flags = (r.flags & ~(kObjEffVisible | kObjEffViewTest)) | kObjEffVisible;
    // Forward speed 100 to 125 in steps of 5; gravity below is 3 to 7.
    r.vel_z = static_cast<i16>((Rand8Low() % 6) * 5 + 100);
    r.gravity = static_cast<i16>(Rand8Low() % 5 + 3);
    // Piece 0 drifts to negative x by 10 to 30, piece 1 to positive x by the same range, and
    // others fly straight.
    if (r.piece == 0) {
        r.vel_x = static_cast<i16>(-static_cast<i32>(Rand8Low() % 5) * 5 - 10);
    } else if (r.piece == 1) {
        r.vel_x = static_cast<i16>((Rand8Low() % 5) * 5 + 10);
    } else {
        r.vel_x = 0;
    }
    r.step = 1;
    return 0;
}

u32 ObjEff_HurlMove(u32 record) noexcept {
    ObjEffRecord& r = Rec(record);
    r.pitch = Spin(r.pitch);
    r.x = static_cast<i16>(r.x + r.vel_x);
    r.z = static_cast<i16>(r.z + r.vel_z);
    r.yaw = Spin(r.yaw);
    // Gravity is added before the move, the other way round from thrown pieces: with gravity 3 the
    // first call already drops 3.
    r.vel_y = static_cast<i16>(r.vel_y + r.gravity);
    r.y = static_cast<i16>(r.y + r.vel_y);
    // y grows downwards, so this is reached on the way down. A piece that starts at or below the
    // floor ends after one move.
    if (r.y >= kHurlFloor) r.step = 2;
    return 0;
}

// ---- shaded meshes ---------------------------------------------------------------

u32 ObjEff_ShadeSkip(u32 record) noexcept {
    // Lets one call pass with the mesh colours untouched before the shading begins.
    Rec(record).step = 2;
    return 0;
}

u32 ObjEff_ShadeOff(u32 record) noexcept {
    ObjEff_Shade(record, 0);
    Rec(record).step = 2;
    return 0;
}

u32 ObjEff_ShadeKind(u32 record) noexcept {
    // Uses the level as it is, not doubled as the blink does; a changed level shows on the next
    // call.
    ObjEff_Shade(record, Rec(record).level);
    return 0;
}

// Binds the ids used in the step lists to their routines. A new step needs an entry here as well
// as in its list.
VSN_ROUTINE_TABLE(effects_object_effects, VSN_ROUTINE(ObjEff_Turning), VSN_ROUTINE(ObjEff_Blink),
                  VSN_ROUTINE(ObjEff_Thrown), VSN_ROUTINE(ObjEff_Debris), VSN_ROUTINE(ObjEff_InHand),
                  VSN_ROUTINE(ObjEff_Lit), VSN_ROUTINE(ObjEff_Flung), VSN_ROUTINE(ObjEff_Shaded),
                  VSN_ROUTINE(ObjEff_Hurl), VSN_ROUTINE(ObjEff_Burst1), VSN_ROUTINE(ObjEff_Burst2),
                  VSN_ROUTINE(ObjEff_Burst3), VSN_ROUTINE(ObjEff_Turn), VSN_ROUTINE(ObjEff_BlinkMove),
                  VSN_ROUTINE(ObjEff_BlinkDark), VSN_ROUTINE(ObjEff_BlinkLit), VSN_ROUTINE(ObjEff_ThrownInit),
                  VSN_ROUTINE(ObjEff_ThrownMove), VSN_ROUTINE(ObjEff_DebrisInit), VSN_ROUTINE(ObjEff_DebrisMove),
                  VSN_ROUTINE(ObjEff_InHandInit), VSN_ROUTINE(ObjEff_InHandHold), VSN_ROUTINE(ObjEff_Attach),
                  VSN_ROUTINE(ObjEff_Carry), VSN_ROUTINE(ObjEff_Move), VSN_ROUTINE(ObjEff_AddLight),
                  VSN_ROUTINE(ObjEff_FlungInit), VSN_ROUTINE(ObjEff_FlungMove), VSN_ROUTINE(ObjEff_Gone),
                  VSN_ROUTINE(ObjEff_ShadeSkip), VSN_ROUTINE(ObjEff_ShadeOff), VSN_ROUTINE(ObjEff_ShadeKind),
                  VSN_ROUTINE(ObjEff_HurlInit), VSN_ROUTINE(ObjEff_HurlMove), VSN_ROUTINE(ObjEff_Burst1End),
                  VSN_ROUTINE(ObjEff_Burst2End), VSN_ROUTINE(ObjEff_Burst3End),
                  RoutineEntry{rid::Eff_Free, EffFreeRoutine, "Eff_Free"});

namespace {

// The light script: a glow at frame 0, two sparks at frame 3, then the end
// marker. Bytes not set are 0.
std::array<u8, (kLightScriptEntries + 1) * kSpawnEntrySize> LightScript() {
    // One entry more than the script has, for the end marker. The image leaves 160 bytes between
    // kLightScript and kLitSteps, and the script must fit there.
    std::array<u8, (kLightScriptEntries + 1) * kSpawnEntrySize> bytes{};
    struct Entry {
        u8 type, size, draw_flags, look, frame;
        i16 y;
    };
    constexpr Entry kEntries[kLightScriptEntries] = {{3, 16, 0x40, 4, 0, 0},
                                                     {1, 13, 0, 0, 3, -80},
                                                     {1, 10, 0, 0, 3, 64}};
    for (u32 i = 0; i < kLightScriptEntries; ++i) {
        u8* e = bytes.data() + kSpawnEntrySize * i;
        const Entry& s = kEntries[i];
        e[offsetof(SpawnScriptEntry, type)] = s.type;
        e[offsetof(SpawnScriptEntry, width)] = s.size;
        e[offsetof(SpawnScriptEntry, height)] = s.size;
        e[offsetof(SpawnScriptEntry, draw_flags)] = s.draw_flags;
        e[offsetof(SpawnScriptEntry, r)] = e[offsetof(SpawnScriptEntry, g)] = e[offsetof(SpawnScriptEntry, b)] = 128;
        // Stored low byte first: -80 is 0xFFB0 and becomes B0, FF.
        e[offsetof(SpawnScriptEntry, y)] = static_cast<u8>(s.y);
        e[offsetof(SpawnScriptEntry, y) + 1] = static_cast<u8>(static_cast<u16>(s.y) >> 8);
        e[offsetof(SpawnScriptEntry, frame)] = s.frame;
        e[offsetof(SpawnScriptEntry, look)] = s.look;
    }
    u8* end = bytes.data() + kSpawnEntrySize * kLightScriptEntries;
    // The marker sets the first four bytes and the frame byte to 0xFF; its other bytes stay 0.
    for (u32 k = 0; k < 4; ++k) end[k] = 0xFF;
    end[offsetof(SpawnScriptEntry, frame)] = 0xFF;
    return bytes;
}

}  // namespace

// The position of an id in its list is the step number. The lists have fixed addresses and lie
// close together: three turning ids fill exactly the 12 bytes before kBlinkSteps, so a fourth
// would land in the blink list.
VSN_IMAGE_TABLES(effects_object_effects) {
    b.ids(kTurningSteps, {rid::ObjEff_Turn, rid::Nothing, rid::Nothing});
    b.ids(kBlinkSteps, {rid::ObjEff_BlinkMove, rid::ObjEff_BlinkDark, rid::ObjEff_BlinkLit});
    b.words(kThrownMeshOffsets, {0, 324, 648});
    // Rows as in PieceRow. The debris table repeats the divisors, spins and falls and differs in
    // the mesh number alone, because its pieces count into other offsets.
    b.bytes(kThrownPieces, {40, 42, 196, 9,  2, 70, 244, 72,  12, 1, 50, 54,  146, 14, 0, 74, 35,  192, 16, 2,
                            40, 39, 90,  18, 1, 60, 122, 244, 10, 0, 60, 116, 104, 15, 2, 55, 150, 130, 11, 0});
    b.ids(kThrownSteps, {rid::ObjEff_ThrownInit, rid::ObjEff_ThrownMove, rid::Eff_Free});
    b.bytes(kDebrisPieces, {40, 42, 196, 9,  1, 70, 244, 72,  12, 0, 50, 54,  146, 14, 1, 74, 35,  192, 16, 2,
                            40, 39, 90,  18, 0, 60, 122, 244, 10, 1, 60, 116, 104, 15, 2, 55, 150, 130, 11, 0});
    b.ids(kDebrisSteps, {rid::ObjEff_DebrisInit, rid::ObjEff_DebrisMove});
    b.ids(kInHandSteps, {rid::ObjEff_InHandInit, rid::ObjEff_InHandHold, rid::Nothing, rid::Eff_Free});
    const auto light = LightScript();
    b.bytes(kLightScript, light.data(), static_cast<u32>(light.size()));
    b.ids(kLitSteps, {rid::Nothing, rid::ObjEff_Attach, rid::ObjEff_Move, rid::ObjEff_AddLight, rid::Eff_Free});
    b.ids(kFlungSteps, {rid::ObjEff_FlungInit, rid::ObjEff_FlungMove, rid::ObjEff_Gone});
    b.ids(kShadedSteps, {rid::ObjEff_ShadeSkip, rid::ObjEff_ShadeOff, rid::ObjEff_ShadeKind});
    b.ids(kHurlSteps, {rid::ObjEff_HurlInit, rid::ObjEff_HurlMove, rid::ObjEff_Gone});
    b.ids(kBurst1Steps, {rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst1End});
    b.ids(kBurst2Steps, {rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst2End});
    b.ids(kBurst3Steps, {rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst3End});
}
