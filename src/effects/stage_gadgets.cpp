// The small stage gadgets.
#include "effects/stage_gadgets.h"

#include <cstddef>

#include "effects/camera_object.h"
#include "effects/effect_core.h"
#include "effects/object_effects.h"
#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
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
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/trigger_areas.h"

namespace {

// Runs a set of small room effects, each driven by one stage-effect record whose bytes from +0x0C
// on hold its parameters and working state. Most of them choose a routine by the step byte through
// a table: the first step prepares the record, the second works or idles, and a third, where there
// is one, switches the record off. Others do their work in a single call and switch themselves
// off. Effects that draw install a separate draw routine, which reads what the step routine left
// in the record. Several write straight into the player, room objects or object effects.
constexpr u32 kObjEffFixed = 12;  // object effects counted after the allocator's twelve
constexpr u8 kPieceKind = 9;      // the thrown-piece object-effect kind
constexpr u32 kPieces = 6;
constexpr u32 kPieceSound = 108;
constexpr u8 kFootType = 15;
constexpr u32 kFootBlendChoices = 4;
constexpr u8 kHitState = 2;
constexpr i16 kFaceZ = 9776;
constexpr u32 kScreenEntryFront = 6;  // ScreenBuffer +136: walked after the scene table
constexpr u32 kTintSlot = 3;
constexpr u32 kTintSize = 5;
constexpr u32 kWaveSize = 2;
constexpr u32 kBobObjEffs = 5;
constexpr u8 kBobPieceKind = 3;
constexpr u32 kShadeFirst = 12, kShadeLast = 17;
constexpr u8 kCopyCode = 0x8E;
constexpr u8 kFlatQuadSemi = 0x2A;

inline StageEffRecord& R(GuestAddr a) noexcept { return StageEffAt(a); }
inline GuestAddr Player() noexcept { return ObjectSlot(0); }

u32 StepOf(GuestAddr record, GuestAddr table, u32 entries) noexcept {
    return Dispatch(table, entries, static_cast<u32>(i32{R(record).step}), record, nullptr);
}

// Object n of the room, or 0 when n lies outside the pool: the indices come
// from op 0x44 and a write through one past the pool lands in the next pool.
GuestAddr ObjectAtIndex(i32 n) noexcept {
    return n >= 0 && static_cast<u32>(n) < ObjectCount() ? ObjectSlot(static_cast<u32>(n)) : 0;
}
GuestAddr ObjEffAtIndex(i64 n) noexcept {
    return n >= 0 && n < i64{ObjEffCount()} ? ObjEffSlot(static_cast<u32>(n)) : 0;
}

// The vector (0, 0, length) turned by RotMatrix of the angles at `angles`,
// x and z into out[0], out[1].
void AheadXZ(GuestAddr angles, i16 length, i32 out[2]) noexcept {
    // Scratch_Free takes a size and no address, so the blocks are released in the reverse order of
    // their allocation, after the result is read. The vector is both input and output of the
    // matrix call.
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(8);
    RotMatrix(angles, m);
    g_set_i16(v, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, length);
    ApplyMatrixSV(m, v, v);
    out[0] = g_i16(v);
    out[1] = g_i16(v + 4);
    Scratch_Free(8);
    Scratch_Free(sizeof(GeomMatrix));
}

// Adding 512 rounds to the nearest quarter of a 4096-unit turn: 1000 gives 1, 3700 wraps to 0 and
// -600 gives 3.
i32 Quadrant(i32 angle) noexcept { return ((angle + 512) >> 10) & 3; }

}  // namespace

// ---- Steps shared by several kinds -----------------------------------------------

u32 Fx_Step1(u32 record) noexcept {
    R(record).step = 1;
    return 0;
}

// ---- Fx_Pieces --------------------------------------------------------------------

u32 Fx_Pieces(u32 record) noexcept {
    // Works in one call and then switches the record off. The index counts room objects when param
    // is set, otherwise object effects after the first twelve, so 2 means slot 14. A source
    // outside its pool ends the effect without pieces or sound.
    const StageEffRecord& r = R(record);
    const i16 index = g_i16(record + 0x10);
    const GuestAddr source = r.param != 0 ? ObjectAtIndex(index) : ObjEffAtIndex(i64{index} + kObjEffFixed);
    if (source == 0) return Eff_Off(record);
    const i16 sx = g_i16(source + 0x40), sz = g_i16(source + 0x44);
    for (u32 i = 0; i < kPieces; ++i) {
        const GuestAddr o = Eff_AllocBack();
        // A piece that gets no record is left out. The loop goes on, and the others keep their own
        // number and placement.
        if (o == 0) continue;
        ObjEffRecord& p = ObjEffAt(o);
        p.flags = 7;
        p.kind = static_cast<i8>(kPieceKind);
        p.depth_mode = 3;
        p.fixed_slot = 0;
        p.state = static_cast<u8>(i);
        p.mesh = g_u32(record + 0x0C);
        p.x = sx;
        p.z = sz;
        // Height and roll come from the placement table, while x and z come from the source; the
        // pieces share one spot on the ground plane and differ in height and turn.
        p.y = g_i16(kPiecePlacements + 8 * i);
        p.roll = g_i16(kPiecePlacements + 8 * i + 2);
    }
    // A non-zero half at +0x12 keeps the effect silent.
    if (g_u16(record + 0x12) == 0) Se_Play(source, kPieceSound);
    return Eff_Off(record);
}

// ---- Fx_PlBurst and K2_Script ------------------------------------------------------

u32 Fx_PlBurst(u32 record) noexcept { return StepOf(record, kPlBurstSteps, 3); }

// Does not change the step, so the record keeps watching for footfalls. The foot is stored first
// because K2_Script reads it back from +0x14 to choose the body part.
u32 Fx_PlBurst_Wait(u32 record) noexcept {
    const u32 foot = FootSplash_Latch(0);
    g_set_u8(record + 0x14, static_cast<u8>(foot));
    if (foot == 1 || foot == 2) K2_Script(record, kFootScript);
    return 0;
}

void K2_Script(GuestAddr record, GuestAddr script) noexcept {
    const u32 foot = g_u8(record + 0x14);
    const GuestAddr parts = ObjAt(Player()).parts;
    // Foot 1 takes the first table entry, part 11, and foot 2 the second, part 14. Another value
    // falls back to part 0.
    const u16 part = foot >= 1 && foot <= 2 ? g_u16(kFootParts + 2 * (foot - 1)) : 0;
    // A blend choice from op 0x44 past the four bytes would read routine ids.
    const u32 choice = g_u16(record + 0x16);
    const u8 blend = choice < kFootBlendChoices ? g_u8(kFootBlends + choice) : 0;
    // The frame of an entry is not looked at: the whole script spawns in one call. When the pool
    // runs out, the remaining entries are dropped.
    for (GuestAddr e = script; !SpawnEntryIsEnd(e); e += kSpawnEntrySize) {
        const GuestAddr ne = K2_AllocBack();
        if (ne == 0) return;
        const SpawnScriptEntry& s = SpawnEntryAt(e);
        EffectObject& n = EffAt(ne);
        n.type = kFootType;
        n.size_x = s.width;
        n.size_y = s.height;
        n.draw_flags = s.draw_flags;
        n.r = s.r;
        n.g = s.g;
        n.b = s.b;
        n.x = s.x;
        n.y = s.y;
        n.z = s.z;
        n.attach_count = 0;
        // CLUT word and sprite base come from the record, so one script can serve different
        // textures.
        g_set_u32(ne + offsetof(EffectObject, clut), g_u32(record + 0x10));
        n.sprite_anim = g_u32(record + 0x0C) + s.anim_offset;
        // The script parameters are used as starting angles here, unlike in SpawnEntry_Fill, which
        // copies them to P1 to P4.
        n.pitch = s.p1;
        n.yaw = s.p2;
        n.roll = s.p3;
        g_set_i16(ne + 0x4E, s.p4);
        n.prim_code |= blend;
        // K2_SyncParent works from the parent, so the parent is set before it, and K2_Detach has
        // to come last.
        n.parent = Obj_Part(parts, part);
        K2_SyncParent(ne);
        K2_Detach(ne);
    }
}

// ---- Fx_Walk2 ---------------------------------------------------------------------

u32 Fx_Walk2(u32 record) noexcept {
    // The object's variant byte holds the walk state: 0 resets the point index, 1 turns towards
    // the point, 2 walks, 3 ends. The point index is kept in the object at +0x1D0, not in the
    // record.
    static constexpr i16 kPoints[2][3] = {{11372, -5000, -4023}, {11516, -5000, -3770}};
    const GuestAddr o = ObjectAtIndex(g_i16(record + 0x0C));
    if (o == 0) return Eff_Off(record);
    ObjectRecord& ob = ObjAt(o);
    const GuestAddr index_at = o + 0x1D0;
    u8 state = ob.variant;
    if (state == 0) {
        g_set_u16(index_at, 0);
        state = 1;
    }
    // Only two points exist: a walk told to go past them ends as after the second.
    if ((state == 1 || state == 2) && g_u16(index_at) >= 2) state = 3;
    if (state == 1 || state == 2) {
        const GuestAddr point = Scratch_Alloc(8);
        const i16* p = kPoints[g_u16(index_at)];
        for (u32 k = 0; k < 3; ++k) g_set_i16(point + 2 * k, p[k]);
        const GuestAddr pos = o + offsetof(ObjectRecord, x);
        // The heading is set once per point, and the same call goes on to take the first step of
        // 128 units along it.
        if (state == 1) {
            ob.yaw = static_cast<i16>(Angle_XZ(pos, point) & 4095);
            state = 2;
        }
        i32 d[2];
        AheadXZ(o + offsetof(ObjectRecord, pitch), 128, d);
        ob.x = static_cast<i16>(ob.x + d[0]);
        ob.z = static_cast<i16>(ob.z + d[1]);
        // The limit is one below 500 squared, so a point counts as reached when the object is less
        // than 500 units away on the ground plane.
        if (Dist2_XZ(pos, point) <= 249999) {
            const u16 next = static_cast<u16>(g_u16(index_at) + 1);
            g_set_u16(index_at, next);
            // After the first point next is 1 and the state becomes 1, turn again. After the
            // second, next is 2 and (2 & 2) | 1 gives 3.
            state = static_cast<u8>((next & 2) | 1);
        }
        Scratch_Free(8);
        ob.variant = state;
        return 0;
    }
    ob.variant = state;
    // State 3 was stored by the previous call, so the object is disabled one call after it reaches
    // the last point.
    if (state == 3) {
        Obj_Disable(o);
        Eff_Off(record);
    }
    return 0;
}

// ---- The holders --------------------------------------------------------------------

u32 Fx_Idle(u32 record) noexcept { return StepOf(record, kIdleSteps, 3); }

// Step 1 in the table is an empty routine, so after this the record just stays in use until its
// step is changed from elsewhere.
u32 Fx_Idle_Init(u32 record) noexcept {
    g_set_u8(record + 0x0C, 0);
    g_set_u8(record + 0x0D, 0);
    R(record).step = 1;
    return 0;
}

u32 Fx_Hold(u32 record) noexcept { return StepOf(record, kHoldSteps, 3); }

// ---- Fx_Bob -------------------------------------------------------------------------

u32 Fx_Bob(u32 record) noexcept {
    // The bob stands still, hold counter included, while flag (1, 3) is set and flag (2, 15) is
    // clear.
    if (!Flag_Check(2, 15) && Flag_Check(1, 3)) return 0;
    return StepOf(record, kBobSteps, 2);
}

namespace {
GuestAddr BobHolds(const StageEffRecord& r) noexcept { return r.param == 1 ? kBobHoldsShort : kBobHolds; }
}  // namespace

u32 Fx_Bob_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    BobOf(r).offset = 0;
    BobOf(r).phase = 0;
    // Loads the hold of phase 0, because the step routine loads a hold only when it moves to a new
    // phase.
    BobOf(r).hold = g_u8(BobHolds(r));
    r.step = 1;
    return 0;
}

u32 Fx_Bob_Step(u32 record) noexcept {
    StageEffRecord& r = R(record);
    const i32 raw = static_cast<i8>(g_u8(kBobOffsets + (BobOf(r).phase & 15)));
    // The height is computed afresh from the table and not added up, so it cannot drift: offset 4
    // gives -5900 and offset -4 gives -6100. It replaces whatever height the objects had.
    const i16 y = static_cast<i16>(raw * 25 - 6000);
    ObjAt(Player()).y = y;
    if (ObjectCount() > 1) ObjAt(ObjectSlot(1)).y = y;
    for (u32 k = 0; k < kBobObjEffs && k < ObjEffCount(); ++k) {
        ObjEffRecord& e = ObjEffAt(ObjEffSlot(k));
        // Among the first five object effects, those with both kind 3 and state 3 move with the
        // player.
        if (e.kind == kBobPieceKind && e.state == kBobPieceKind) e.y = y;
    }
    BobOf(r).offset = static_cast<i16>(raw);
    if (BobOf(r).hold != 0) {
        // The hold is tested before it is lowered, so a phase lasts one step longer than its table
        // value: 5 gives six steps and 120 gives 121.
        --BobOf(r).hold;
    } else {
        BobOf(r).phase = static_cast<u8>((BobOf(r).phase + 1) & 15);
        BobOf(r).hold = g_u8(BobHolds(r) + BobOf(r).phase);
    }
    return 0;
}

// ---- Fx_Pulse -------------------------------------------------------------------------

namespace {
// 64 / period toward zero; a period of 0 (never given by the scripts) keeps
// the pulse black instead of dividing by zero.
i8 PulseStep(i16 period, bool negative) noexcept {
    if (period == 0) return 0;
    const i32 s = 64 / period;
    return static_cast<i8>(negative ? -s : s);
}
}  // namespace

u32 Fx_Pulse(u32 record) noexcept { return StepOf(record, kPulseSteps, 3); }

u32 Fx_Pulse_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    // Green and blue are cleared here and the step routine changes just red, so the pulse is a red
    // one.
    PulseOf(r).r = PulseOf(r).g = PulseOf(r).b = 0;
    PulseOf(r).countdown = PulseOf(r).period;
    PulseOf(r).delta = PulseStep(PulseOf(r).period, false);
    r.draw = rid::Fx_Pulse_Draw;
    r.step = 1;
    return 0;
}

u32 Fx_Pulse_Step(u32 record) noexcept {
    StageEffRecord& r = R(record);
    --PulseOf(r).countdown;
    // The step that turns the direction leaves the colour alone. With period 8, eight steps of 8
    // raise red from 0 to 64, the ninth turns, and eight more bring it back to 0. Red cannot pass
    // 64, as period times 64 / period never exceeds it.
    if (PulseOf(r).countdown < 0) {
        PulseOf(r).countdown = PulseOf(r).period;
        PulseOf(r).delta = PulseStep(PulseOf(r).period, PulseOf(r).delta >= 0);
    } else {
        PulseOf(r).r = static_cast<u8>(PulseOf(r).r + PulseOf(r).delta);
    }
    return 0;
}

u32 Fx_Pulse_Draw(u32 record) noexcept {
    const StageEffRecord& r = R(record);
    const GuestAddr entry = Draw_ScreenEntry(kScreenEntryFront);
    if (entry == 0) return 0;
    const GuestAddr tile = Packet_Alloc<TilePacket>();
    if (tile == 0) return 0;
    Prim_InitTile(tile);
    Prim_SetSemi(tile, 1);
    TilePacket& t = g_ref<TilePacket>(tile);
    t.head.r = PulseOf(r).r;
    t.head.g = PulseOf(r).g;
    t.head.b = PulseOf(r).b;
    t.pos.x = 0.0f;
    t.pos.y = 0.0f;
    t.w = 320;
    t.h = 240;
    OtAdd(entry, tile);
    // Linked after the tile, because the packet linked last into an ordering table entry is drawn
    // first, and the blend mode must be set before the tile is drawn. If no packet is left, the
    // tile stays linked without it.
    const GuestAddr mode = Packet_Alloc<DrawModePacket>();
    if (mode == 0) return 0;
    Prim_InitMode(mode, 1, 0, Tpage_Make(0, 1, 320, 256), 0);
    OtAdd(entry, mode);
    return 0;
}

// ---- Tint ------------------------------------------------------------------------------

u32 Tint(u32 record) noexcept { return StepOf(record, kTintSteps, 3); }

u32 Tint_Init(u32 record) noexcept {
    StageEffRecord& r = R(record);
    r.draw = rid::Tint_Draw;
    r.step = 1;
    // From here on the values are in tenths of a colour level, so a rate of 1 needs ten steps to
    // change the colour by one. This must run once only, which the step set above ensures.
    for (i16& v : TintOf(r).value) v = static_cast<i16>(v * 10);
    Flag_Set(kFlagDrawStageEffects, 1);
    return 0;
}

namespace {
// One channel: the rate added, turned back at either limit (in tens).
void TintChannel(i16& v, i8& rate, u8 max, u8 min) noexcept {
    // With a maximum of 20 and a rate of 7, 196 becomes 203, is cut to 200, and the rate turns to
    // -7. Equal limits hold the channel at that value while the rate flips at each step.
    v = static_cast<i16>(v + rate);
    if (v >= max * 10) {
        v = static_cast<i16>(max * 10);
        rate = static_cast<i8>(-rate);
    } else if (v <= min * 10) {
        v = static_cast<i16>(min * 10);
        rate = static_cast<i8>(-rate);
    }
}
}  // namespace

u32 Tint_Step(u32 record) noexcept {
    auto& t = TintOf(R(record));
    TintChannel(t.value[0], t.rate_r, t.max[0], t.min[0]);
    TintChannel(t.value[1], t.rate_g, t.max[1], t.min[1]);
    TintChannel(t.value[2], t.rate_b, t.max[2], t.min[2]);
    return 0;
}

u32 Tint_Draw(u32 record) noexcept {
    const auto& t = TintOf(R(record));
    const GuestAddr p = Packet_Alloc<PolyF4>();
    if (p == 0) return 0;
    PolyF4& q = g_ref<PolyF4>(p);
    // Back from tenths to a colour byte. The limits are bytes, so once clamped the quotient lies
    // between 0 and 255.
    q.head.r = static_cast<u8>(t.value[0] / 10);
    q.head.g = static_cast<u8>(t.value[1] / 10);
    q.head.b = static_cast<u8>(t.value[2] / 10);
    q.head.code = kFlatQuadSemi;
    q.xyz0 = PacketXyz{0.0f, 0.0f, 0.01f};
    q.xyz1 = PacketXyz{320.0f, 0.0f, 0.01f};
    q.xyz2 = PacketXyz{0.0f, 240.0f, 0.01f};
    q.xyz3 = PacketXyz{320.0f, 240.0f, 0.01f};
    const GuestAddr slot = Draw_SceneSlot(kTintSlot);
    Draw_LinkSized(slot, p, kTintSize);
    const GuestAddr mode = Packet_Alloc<DrawModePacket>();
    if (mode == 0) return 0;
    // The blend mode comes from the record, so the same quad can lighten or darken the scene.
    Prim_InitMode(mode, 1, 0, static_cast<u16>(Tpage_Make(0, t.blend, 320, 256) | 0x400), 0);
    OtAdd(slot, mode);
    return 0;
}

// ---- Fx_Face and Fx_Count ------------------------------------------------------------

u32 Fx_Face(u32 record) noexcept {
    // Puts the player into the hit state without damage. The direction is relative to where the
    // player faces: a requested angle of 2048 and a yaw of 1024 give 2 - 1 = 1, and the mask turns
    // a negative difference such as -3 into 1.
    ObjectRecord& p = ObjAt(Player());
    p.hit_direction = static_cast<i16>((Quadrant(g_i16(record + 0x0C)) - Quadrant(p.yaw)) & 3);
    p.hit_damage = 0;
    p.z = kFaceZ;
    p.state = kHitState;
    // Action and step restart at 0 so the hit state begins at its first step and not at the
    // position of the previous state.
    p.action = 0;
    p.step = 0;
    return Eff_Off(record);
}

u32 Fx_Count(u32 record) noexcept {
    StageEffRecord& r = R(record);
    // After the first call this routine does nothing; the counting is done by the draw routine.
    if (r.step != 0) return 0;
    g_set_u16(record + 0x18, 0);
    r.step = 1;
    r.draw = rid::Fx_Count_Draw;
    return 0;
}

u32 Fx_Count_Draw(u32 record) noexcept {
    const u16 n = g_u16(record + 0x18);
    // Counts draws and stops at 2, so the value tells none, one, or at least two, and cannot wrap
    // back to 0.
    if (n < 2) g_set_u16(record + 0x18, static_cast<u16>(n + 1));
    return 0;
}

// ---- Fx_Shades -------------------------------------------------------------------------

void Fx_Shade(GuestAddr record, i32 level, i32 scale) noexcept {
    const GuestAddr mesh = ObjEffAt(record).mesh;
    if (!MeshInside(mesh)) return;
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    auto value = [&](u32 i) {
        // The factor runs from 15 to 30 and repeats after 16 faces, so neighbouring faces differ
        // in brightness. At level 128 face 0 gets 60 and face 15 gets 120; a scale of 256 keeps
        // these values and 128 halves them.
        const i32 shade = static_cast<i8>(static_cast<u8>((static_cast<i32>((i & 15) + 15) * level) >> 5));
        return static_cast<u8>((shade * scale) >> 8);
    };
    auto paint = [](GuestAddr colours, u32 words, u8 v) {
        // Writes three bytes of each four-byte colour word and keeps the fourth. A triangle has
        // three such words and a quad four, with the same value at each corner, so a face is
        // evenly shaded.
        for (u32 w = 0; w < words; ++w)
            for (u32 c = 0; c < 3; ++c) g_set_u8(colours + 4 * w + c, v);
    };
    for (u32 i = 0; i < m.tri_count; ++i)
        paint(m.tris + sizeof(ObjEffTri) * i + offsetof(ObjEffTri, colour), 3, value(i));
    for (u32 i = 0; i < m.quad_count; ++i)
        paint(m.quads + sizeof(ObjEffQuad) * i + offsetof(ObjEffQuad, colour), 4, value(i));
}

u32 Fx_Shades(u32 record) noexcept {
    const i16 index = g_i16(record + 0x0C);
    // Index -1 clears four 256-pixel rows of video memory, 0 leaves textures alone, and another
    // index gives that room object a new CLUT. The repainting below runs in each case.
    if (index == -1) {
        const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
        for (u32 k = 0; k < 4; ++k) {
            // Waits for drawing to finish before the upload changes video memory.
            DrawSync(0);
            Gfx_SetRect(rect, 320, 507 + k, 256, 1);
            Vram_Write(rect, kShadeZeros);
        }
        Scratch_Free(sizeof(GfxRect));
    } else if (index != 0) {
        if (g_i16(record + 0x0E) < 0) g_set_i16(record + 0x0E, 0);
        if (const GuestAddr o = ObjectAtIndex(index)) {
            // Packs a CLUT position into its id: x 320 and y 480 give 20 | 30720 = 30740. The x
            // was raised to at least 0 above, since a negative one would set the high bits and
            // spoil the y part.
            ObjAt(o).clut = static_cast<i16>((g_i16(record + 0x0E) >> 4) | (g_i16(record + 0x10) * 64));
        }
    }
    const i32 scale = g_i16(record + 0x12);
    for (u32 k = kShadeFirst; k <= kShadeLast && k < ObjEffCount(); ++k) {
        const GuestAddr o = ObjEffSlot(k);
        if ((ObjEffAt(o).flags & kObjEffInUse) == 0) continue;
        const i16 level = g_i16(o + 0x60);
        // The half at +0x62 remembers the level last painted, so a mesh is rewritten just when its
        // level changes. A new scale alone does not cause a repaint.
        if (level == g_i16(o + 0x62)) continue;
        g_set_i16(o + 0x62, level);
        Fx_Shade(o, level, scale);
    }
    return 0;
}

// ---- Fx_Wave ---------------------------------------------------------------------------

u32 Fx_Wave(u32 record) noexcept {
    StageEffRecord& r = R(record);
    if (r.step == 0) {
        r.step = 1;
        r.draw = rid::Fx_Wave_Draw;
        g_set_u32(kFrameDividerWord, 3);
    }
    // Also runs in the first call. The phase wraps at one full turn of 4096, about 205 steps.
    g_set_u16(record + 0x0C, static_cast<u16>((g_u16(record + 0x0C) + 20) & 4095));
    return 0;
}

u32 Fx_Wave_Draw(u32 record) noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kScreenEntryFront);
    if (entry == 0) return 0;
    const i32 phase = g_i16(record + 0x0C);
    i32 b[5] = {0, 0, 0, 0, 240};
    // Each inner edge moves by at most 4 lines, and the sevenths of a turn keep the three edges
    // out of step. The outer edges stay at 0 and 240, so the screen remains covered, and a band is
    // 52 to 68 lines high, never empty or inverted.
    for (i32 k = 1; k <= 3; ++k) b[k] = 60 * k + (rsin(phase + 4096 * k / 7) >> 10);
    // Five columns of 64 by four bands make twenty copies. Each takes a source strip of 60 lines
    // and stretches or squeezes it to the height of its band. When packets run out, the copies
    // linked so far still stand.
    for (u32 x = 0; x < 320; x += 64) {
        for (u32 k = 0; k < 4; ++k) {
            const GuestAddr p = Packet_Alloc<ScreenCopyPacket>();
            if (p == 0) return 0;
            ScreenCopyPacket s{};
            s.head = PrimHead{0, 128, 128, 128, kCopyCode};
            s.x = static_cast<f32>(x);
            s.y = static_cast<f32>(b[k]);
            s.u = static_cast<u16>(x);
            s.v = static_cast<u8>(60 * k);
            s.w = 64;
            s.h = static_cast<u16>(b[k + 1] - b[k]);
            s.src_w = 64;
            s.src_h = 60;
            g_write(p, &s, sizeof s);
            Draw_LinkSized(entry, p, kWaveSize);
        }
    }
    return 0;
}

VSN_ROUTINE_TABLE(effects_stage_gadgets, VSN_ROUTINE(Fx_Step1), VSN_ROUTINE(Fx_Pieces), VSN_ROUTINE(Fx_PlBurst),
                  VSN_ROUTINE(Fx_PlBurst_Wait), VSN_ROUTINE(Fx_Walk2), VSN_ROUTINE(Fx_Idle), VSN_ROUTINE(Fx_Idle_Init),
                  VSN_ROUTINE(Fx_Hold), VSN_ROUTINE(Fx_Bob), VSN_ROUTINE(Fx_Bob_Init), VSN_ROUTINE(Fx_Bob_Step),
                  VSN_ROUTINE(Fx_Pulse), VSN_ROUTINE(Fx_Pulse_Init), VSN_ROUTINE(Fx_Pulse_Step),
                  VSN_ROUTINE(Fx_Pulse_Draw), VSN_ROUTINE(Tint), VSN_ROUTINE(Tint_Init), VSN_ROUTINE(Tint_Step),
                  VSN_ROUTINE(Tint_Draw), VSN_ROUTINE(Fx_Face), VSN_ROUTINE(Fx_Count), VSN_ROUTINE(Fx_Count_Draw),
                  VSN_ROUTINE(Fx_Shades), VSN_ROUTINE(Fx_Wave), VSN_ROUTINE(Fx_Wave_Draw));

namespace {

// The foot-effect script: five sprites and a terminator.
void FootScript(ImageBuilder& b) {
    struct Row {
        u8 size;
        u16 sprite;
        i16 ax, ay, az;
    };
    // Size, sprite offset and three angles, where 1024 is a quarter turn.
    static constexpr Row kRows[5] = {{10, 0, 0, 0, 0},
                                     {10, 0, 0, 1024, 0},
                                     {16, 680, 1024, 0, 0},
                                     {10, 376, 1024, -1536, 1024},
                                     {10, 376, 1024, -512, 1024}};
    SpawnScriptEntry e[6]{};
    for (u32 i = 0; i < 5; ++i) {
        SpawnScriptEntry& s = e[i];
        s.width = s.height = kRows[i].size;
        s.draw_flags = 0x41;
        s.r = s.g = s.b = 128;
        s.y = 112;
        s.anim_offset = kRows[i].sprite;
        s.clut_page = 0x00387E80;
        s.p1 = kRows[i].ax;
        s.p2 = kRows[i].ay;
        s.p3 = kRows[i].az;
    }
    SpawnScriptEntry& end = e[5];
    // The sixth entry is the end marker K2_Script stops at; without it the loop would run on past
    // the script.
    end.type = end.width = end.height = end.draw_flags = 0xFF;
    end.frame = 0xFF;
    b.bytes(kFootScript, e, sizeof e);
}

}  // namespace

VSN_IMAGE_TABLES(effects_stage_gadgets) {
    static constexpr i16 kPlace[6][2] = {{-1500, 0},    {-1800, 0},    {-1000, 0},
                                         {-1000, 2048}, {-1000, 1024}, {-1000, 3072}};
    u8 place[6 * 8]{};
    for (u32 i = 0; i < 6; ++i) {
        // Each value is stored low byte first: -1500 is 0xFA24 and becomes 0x24, 0xFA. The last
        // four bytes of each eight-byte row stay 0.
        place[8 * i] = static_cast<u8>(kPlace[i][0]);
        place[8 * i + 1] = static_cast<u8>(static_cast<u16>(kPlace[i][0]) >> 8);
        place[8 * i + 2] = static_cast<u8>(kPlace[i][1]);
        place[8 * i + 3] = static_cast<u8>(static_cast<u16>(kPlace[i][1]) >> 8);
    }
    b.bytes(kPiecePlacements, place, sizeof place);
    b.ids(kTintSteps, {rid::Tint_Init, rid::Tint_Step, rid::Eff_Off});
    FootScript(b);
    b.halves(kFootParts, {11, 14});
    b.ids(kPlBurstSteps, {rid::CamFx_Next, rid::Fx_PlBurst_Wait, rid::Eff_Off});
    b.bytes(kFootBlends, {2, 0, 0, 0});
    b.ids(kIdleSteps, {rid::Fx_Idle_Init, rid::Nothing, rid::Eff_Off});
    // Sixteen signed offsets, so 0xFF is -1: up to 4, down to -4 and back to 0. The phase mask of
    // 15 depends on this length, and so do the hold tables.
    b.bytes(kBobOffsets, {1, 2, 3, 4, 3, 2, 1, 0, 0xFF, 0xFE, 0xFD, 0xFC, 0xFD, 0xFE, 0xFF, 0});
    // The long holds of 120 fall on phases 3 and 11, the highest and lowest offsets, so the motion
    // rests at both ends.
    b.bytes(kBobHolds, {5, 7, 9, 120, 9, 7, 5, 3, 5, 7, 9, 120, 9, 7, 5, 3});
    b.bytes(kBobHoldsShort, {5, 7, 9, 30, 9, 7, 5, 3, 5, 7, 9, 30, 9, 7, 5, 3});
    b.ids(kBobSteps, {rid::Fx_Bob_Init, rid::Fx_Bob_Step});
    b.ids(kPulseSteps, {rid::Fx_Pulse_Init, rid::Fx_Pulse_Step, rid::Eff_Off});
    b.ids(kHoldSteps, {rid::Fx_Step1, rid::Nothing, rid::Eff_Off});
}
