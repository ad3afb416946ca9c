// Services of the stage-effect pool and the three effect controllers.
#include "effects/stage_effects.h"

#include <algorithm>
#include <cstddef>

#include "effects/effect_core.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Plays spawn scripts, lists of entries sorted by frame, and turns the entries due at a record's
// counter into effect objects. Kind 1 fills numbered pool slots or takes objects from the back of
// the pool, then waits for its live count to reach zero before switching off. Kind 2 emits on
// behalf of a source record and keeps no such count. The area controller reads no script: it
// claims a range of slots once and runs their routine from its draw hook. The step byte of each
// record selects the routine, so the order of the step tables is part of the logic.
constexpr u32 kObjEffFixed = 12;  // object effects below this are the allocator's
constexpr u8 kAttachObjEff = 4;   // attach-mode bit: an ObjEffRecord
constexpr u32 kInUse = 1;         // ObjectRecord / ObjEffRecord flags bit 0
constexpr u8 kCodeSemiTrans = 2;
constexpr u32 kScaleOne = 4096;
constexpr u8 kAreaTopState = 2;


i32 FrameOf(GuestAddr entry) noexcept { return SpawnEntryAt(entry).frame; }

}  // namespace

// The fields the controllers and the burst take from an entry: type, colour,
// the words +8..+23 (so the frame byte lands in +0x47 and the sprite offset in
// +0x82), look, motion step, draw flags and the parameters +32..+39.
void SpawnEntry_Fill(GuestAddr ne, GuestAddr entry) noexcept {
    // Owner, parent, CLUT word and sprite address are not written here; the callers add them where
    // they need them.
    const SpawnScriptEntry& s = SpawnEntryAt(entry);
    EffectObject& n = EffAt(ne);
    n.type = s.type;
    n.size_x = s.width;
    n.size_y = s.height;
    n.r = s.r;
    n.g = s.g;
    n.b = s.b;
    g_set_u32(ne + offsetof(EffectObject, x), g_u32(entry + 8));
    g_set_u32(ne + offsetof(EffectObject, x) + 4, g_u32(entry + 12));
    g_set_u32(ne + offsetof(EffectObject, vel_x), g_u32(entry + 16));
    g_set_u32(ne + offsetof(EffectObject, vel_x) + 4, g_u32(entry + 20));
    n.look = s.look;
    n.motion_step = s.motion_step;
    n.draw_flags = s.draw_flags;
    g_set_u32(ne + offsetof(EffectObject, p1), g_u32(entry + 32));
    g_set_u32(ne + offsetof(EffectObject, p3), g_u32(entry + 36));
}

namespace {

// Back to the first slot's entry, one entry per slot counted since then.
void SlotsRewind(StageEffRecord& r, i8 counter) noexcept {
    // The distance comes from the slot numbers: with first 20 and next 24 the cursor goes back
    // four entries.
    r.slots.entry -= kSpawnEntrySize * static_cast<u32>(r.slots.next - r.slots.first);
    r.slots.next = r.slots.first;
    r.slots.counter = counter;
}

// Object and Passed both move the cursor to the next entry. Stop ends the scan but still lets the
// counter advance, so the entry that found no free object is behind the counter at the next call
// and is skipped. Return means the step was already raised, and cursor and counter stay as they
// are.
enum class Got { Object, Passed, Stop, Return };

// Step 4 and 5 of the scan for the entry at the counter.
Got SlotsSpawn(GuestAddr rec, GuestAddr entry) noexcept {
    StageEffRecord& r = StageEffAt(rec);
    const bool alloc = (r.param & kSlotsAlloc) != 0;
    GuestAddr ne;
    if (alloc) {
        ne = K2_AllocBack();
        if (ne == 0) return Got::Stop;
        EffAt(ne).owner = rec;
    } else {
        // A slot past the pool would clear the stage effects that follow it.
        if (r.slots.next >= EffectCount()) {
            ++r.step;
            return Got::Return;
        }
        ne = EffectSlot(r.slots.next);
        // A busy slot is left untouched and next does not move, so the following entry tries the
        // same slot.
        if ((EffAt(ne).flags & kEffInUse) != 0) return Got::Passed;
        // A fixed slot does not come from K2_AllocBack, so it is wiped and its flags, primitive
        // code and chain links are set by hand. Both links name the slot itself.
        g_fill(ne, 0, kEffectObjectSize);
        EffectObject& n = EffAt(ne);
        n.flags = kEffInUse | kEffVisible;
        n.prim_code = kPrimSprite;
        n.owner = rec;
        n.chain_older = n.chain_newer = r.slots.next;
    }
    // Counted before the parent is looked up, so the failure path below can lower the count again.
    ++r.slots.live;
    ++r.slots.next;
    SpawnEntry_Fill(ne, entry);
    const SpawnScriptEntry& s = SpawnEntryAt(entry);
    EffectObject& n = EffAt(ne);
    if ((s.draw_flags & kDrawSemiTrans) != 0) n.prim_code |= kCodeSemiTrans;
    // The same record bytes serve as an offset, a colour or a CLUT and page word, depending on
    // param. The offset bit wins over the colour bit, and the word applies when neither is set and
    // its low half is not zero.
    const GuestAddr over = rec + offsetof(StageEffRecord, slots.offset) + 2;  // +0x1C
    g_set_u32(ne + offsetof(EffectObject, clut), s.clut_page);
    if ((r.param & kSlotsOffset) != 0) {
        n.x = static_cast<i16>(n.x + r.slots.offset[0]);
        n.y = static_cast<i16>(n.y + r.slots.offset[1]);
        n.z = static_cast<i16>(n.z + r.slots.offset[2]);
    } else if ((r.param & kSlotsColour) != 0) {
        n.r = g_u8(over);
        n.g = g_u8(over + 1);
        n.b = g_u8(over + 2);
    } else if (g_u16(over) != 0) {
        g_set_u32(ne + offsetof(EffectObject, clut), g_u32(over));
    }
    n.sprite_anim = r.slots.base + s.anim_offset;
    // With an offset the object stands free and no parent is looked up. Otherwise the high nibble
    // gives the mode, so 0x40 means mode 4, an object effect. A missing target ends the spawning,
    // not just this entry.
    if ((r.param & kSlotsOffset) == 0 && !Effect_AttachParent(s.attach_mode >> 4, r.slots.target, s.part, n.parent)) {
        K2_Unlink(ne);
        StageEff_LowerLive(rec);
        ++r.step;
        return Got::Return;
    }
    // Ends the scan as soon as the last pool slot is filled: in a pool of 64, filling slot 63
    // leaves next at 64.
    if (!alloc && r.slots.next >= EffectCount()) {
        ++r.step;
        return Got::Return;
    }
    return Got::Object;
}

void EmitSpawn(GuestAddr rec, GuestAddr entry, GuestAddr ne) noexcept {
    const StageEffRecord& r = StageEffAt(rec);
    EffectObject& n = EffAt(ne);
    n.owner = rec;
    SpawnEntry_Fill(ne, entry);
    const SpawnScriptEntry& s = SpawnEntryAt(entry);
    if ((r.emit.override & 0xFFFF) != 0) g_set_u32(ne + offsetof(EffectObject, clut), r.emit.override);
    const GuestAddr src = r.emit.source;
    const u32 f = r.emit.emit_flags;
    // A source of 0 has no position or parts to read: the object stands free.
    if ((f & kEmitCtlOnSource) != 0) {
        n.parent = src;
    } else if ((f & kEmitCtlOffset) != 0) {
        // The source position is added once, so the object does not follow the source afterwards.
        n.parent = 0;
        if (src != 0) {
            n.x = static_cast<i16>(n.x + g_i16(src + 0x40));
            n.y = static_cast<i16>(n.y + g_i16(src + 0x42));
            n.z = static_cast<i16>(n.z + g_i16(src + 0x44));
        }
    } else {
        n.parent = src == 0 ? 0 : Obj_Part(g_u32(src + offsetof(ObjectRecord, parts)), s.part);
    }
    if (n.parent != 0 && src != 0) {
        // The x scale sizes both sides, with 4096 as 1.0: a width of 40 at scale 8192 becomes 80.
        // The product is taken in 64 bits so a large scale cannot overflow. Free-standing objects
        // keep the script's size.
        const i64 scale = g_i32(src + offsetof(ObjectRecord, scale_x));
        n.size_x = static_cast<i16>(scale * s.width / i64{kScaleOne});
        n.size_y = static_cast<i16>(scale * s.height / i64{kScaleOne});
    }
}

// The area's effect-object type; 0 for an area outside the table.
u8 AreaType() noexcept {
    const u32 area = Gs().tables_area;
    return area < kEffAreaTypes ? g_u8(kEffAreaTypeTable + 4 * area) : 0;
}

// The area record's slots, clipped to the effect-object pool.
template <typename F>
void ForAreaSlots(GuestAddr rec, F f) noexcept {
    const StageEffRecord& r = StageEffAt(rec);
    // With first 60, count 10 and a pool of 64, slots 60 to 63 are visited. A first slot past the
    // pool visits none.
    const u32 end = std::min<u32>(u32{AreaCtlOf(r).first} + AreaCtlOf(r).count, EffectCount());
    for (u32 i = AreaCtlOf(r).first; i < end; ++i) f(EffectSlot(i));
}

}  // namespace

bool Effect_AttachParent(u8 mode, i32 target, u8 part, GuestAddr& parent) noexcept {
    if ((mode & kAttachObjEff) != 0) {
        // The sum is made in 64 bits so that a huge target cannot wrap into range; target 2 gives
        // slot 14, and a negative one is refused.
        const i64 k = i64{kObjEffFixed} + target;
        if (k < kObjEffFixed || k >= ObjEffCount()) return false;
        const GuestAddr o = ObjEffSlot(static_cast<u32>(k));
        if ((ObjEffAt(o).flags & kInUse) == 0) return false;
        parent = o;
    } else if (mode == 0) {
        if (target < 0 || static_cast<u32>(target) >= ObjectCount()) return false;
        const GuestAddr o = ObjectSlot(static_cast<u32>(target));
        if ((ObjAt(o).flags & kInUse) == 0) return false;
        parent = Obj_Part(ObjAt(o).parts, part);
    }
    return true;
}

// The record stays as it is; only its in-use and other flag bits go.
u32 Eff_Off(u32 record) noexcept {
    g_set_u8(record, 0);
    return 0;
}

// ---- Kind 1 ---------------------------------------------------------------------

u32 EffSlots(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kEffSlotsStepTable, kEffSlotsSteps, static_cast<u32>(step), record, nullptr);
}

// The step is set to 1 before the scan because EffSlots_Step raises it to reach the wait. Scanning
// at once lets entries of frame 0 appear in the starting frame.
u32 EffSlots_Start(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    r.slots.counter = 0;
    r.slots.live = 0;
    r.slots.next = r.slots.first;
    r.step = 1;
    return EffSlots_Step(record);
}

u32 EffSlots_Step(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    for (;;) {
        const GuestAddr e = r.slots.entry;
        if (!SpawnEntryOk(e)) {
            ++r.step;
            return 0;
        }
        // Entries are taken in order until one lies in the future. With the counter at 3, the
        // entries for frame 3 spawn, one for frame 5 stops the scan, and the counter becomes 4.
        if (FrameOf(e) > r.slots.counter) break;
        if (SpawnEntryIsEnd(e)) {
            if ((r.param & kSlotsRepeat) != 0) {
                // This return skips the increment below, so the next call scans with the counter
                // at 0.
                SlotsRewind(r, 0);
            } else {
                ++r.step;
            }
            return 0;
        }
        if (FrameOf(e) == r.slots.counter) {
            const Got g = SlotsSpawn(record, e);
            if (g == Got::Return) return 0;
            if (g == Got::Stop) break;
        }
        r.slots.entry = e + kSpawnEntrySize;
    }
    r.slots.counter = static_cast<i8>(r.slots.counter + 1);
    const GuestAddr e = r.slots.entry;
    if (!SpawnEntryOk(e)) {
        ++r.step;
    } else if (SpawnEntryIsEnd(e)) {
        if ((r.param & kSlotsRepeat) != 0) {
            // The counter has already been raised for this call, so -1 gives one call without a
            // spawn before frame 0 comes round again.
            SlotsRewind(r, -1);
        } else {
            ++r.step;
        }
    }
    return 0;
}

u32 EffSlots_Wait(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    // The count falls as the spawned objects end; the next step is Eff_Off, so the record stays in
    // use while it still has objects.
    if (r.slots.live == 0) ++r.step;
    return 0;
}

// ---- Kind 2 ---------------------------------------------------------------------

namespace {
// Run after the dispatched step. A cursor resting on the end marker turns step 1 into step 2, so
// the next call reaches Eff_Off. The address is checked before the marker is read.
void StepOnAtEnd(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    if (SpawnEntryOk(r.emit.entry) && SpawnEntryIsEnd(r.emit.entry)) ++r.step;
}
}  // namespace

u32 Light_Step(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    Dispatch(kEmitStepTable, kEmitSteps, static_cast<u32>(step), record, nullptr);
    StepOnAtEnd(record);
    return 0;
}

u32 Emit_Start(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const GuestAddr start = r.emit.entry;
    // The script start is kept aside, because the first-frame option below takes its frame from
    // the first entry of the script, not from the entry the cursor now points at.
    r.emit.entry = start + kSpawnEntrySize * r.emit.first;
    r.emit.counter = 0;
    if ((r.emit.emit_flags & kEmitCtlFirstFrame) != 0 && SpawnEntryOk(start)) {
        r.emit.counter = static_cast<i8>(FrameOf(start));
    }
    r.emit.next = r.emit.first;
    // A last index not above the first means no upper limit: first 3 and last 3 plays from entry 3
    // on.
    if (r.emit.first >= r.emit.last) r.emit.last = 255;
    r.step = 1;
    return Emit_Run(record);
}

u32 Emit_Run(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    for (;;) {
        const GuestAddr e = r.emit.entry;
        if (!SpawnEntryOk(e)) {
            Eff_Off(record);
            break;
        }
        if (FrameOf(e) > r.emit.counter) break;
        if (SpawnEntryIsEnd(e)) {
            if ((r.emit.emit_flags & kEmitCtlRepeat) != 0) {
                // 255 is -1 in the signed counter, and the increment after the loop brings it to 0
                // for the next call.
                r.emit.counter = static_cast<i8>(255);
                // The difference is zero or negative; as unsigned arithmetic it wraps, and the
                // addition steps the address back.
                r.emit.entry = e + kSpawnEntrySize * static_cast<u32>(r.emit.first - r.emit.next);
                r.emit.next = r.emit.first;
            } else {
                Eff_Off(record);
            }
            break;
        }
        if (FrameOf(e) == r.emit.counter) {
            // Both ends are included, so first 0 and last 4 give five objects. Entries outside the
            // range are still counted in next, which keeps the index in step with the cursor.
            if (r.emit.first <= r.emit.next && r.emit.next <= r.emit.last) {
                const GuestAddr ne = K2_AllocBack();
                if (ne == 0) break;
                EmitSpawn(record, e, ne);
            }
            ++r.emit.next;
        }
        r.emit.entry = e + kSpawnEntrySize;
    }
    r.emit.counter = static_cast<i8>(r.emit.counter + 1);
    return 0;
}

// Repeats both halves of Light_Step on the new record, so its first step runs within this call and
// not at the record's next update.
void Emit_Begin(GuestAddr source, GuestAddr script) noexcept {
    const GuestAddr rec = Light_Alloc();
    if (rec == 0) return;
    StageEffRecord& r = StageEffAt(rec);
    r.kind = kStageKindEmit;
    r.emit.source = source;
    r.emit.entry = script;
    Dispatch(kEmitStepTable, kEmitSteps, static_cast<u32>(i32{r.step}), rec, nullptr);
    StepOnAtEnd(rec);
}

// ---- The area controller --------------------------------------------------------

u32 EffArea_Start(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    if (r.step != 0) return 0;
    r.step = 1;
    // The slots get the in-use flag but not the visible one; their routine is called by
    // EffArea_Run, which is installed as the draw routine once the slots are ready.
    const u8 type = AreaType();
    const u8 p0 = AreaCtlOf(r).p[0], p1 = AreaCtlOf(r).p[1], p2 = AreaCtlOf(r).p[2];
    ForAreaSlots(record, [&](GuestAddr o) {
        g_fill(o, 0, kEffectObjectSize);
        EffectObject& n = EffAt(o);
        n.flags = kEffInUse;
        n.type = type;
        n.p1 = p0;
        n.p2 = p1;
        n.p3 = p2;
    });
    r.draw = rid::EffArea_Run;
    Flag_Set(kFlagDrawStageEffects, 1);
    return 0;
}

u32 EffArea_Run(u32 record) noexcept {
    // Looked up once per draw from the current area, since the slots share one type.
    const u32 routine = Kind_Routine(KindTable::EffectObjects, AreaType());
    ForAreaSlots(record, [&](GuestAddr o) {
        // Written before each call, so a state changed by the routine does not carry over to the
        // next draw.
        EffAt(o).state = kAreaTopState;
        RoutineCall(routine, o);
    });
    return 0;
}

VSN_ROUTINE_TABLE(effects_stage_effects, VSN_ROUTINE(Eff_Off), VSN_ROUTINE(EffSlots), VSN_ROUTINE(EffSlots_Start),
                  VSN_ROUTINE(EffSlots_Step), VSN_ROUTINE(EffSlots_Wait), VSN_ROUTINE(Light_Step),
                  VSN_ROUTINE(Emit_Start), VSN_ROUTINE(Emit_Run), VSN_ROUTINE(EffArea_Start), VSN_ROUTINE(EffArea_Run));

VSN_IMAGE_TABLES(effects_stage_effects) {
    // Positions are step numbers: raising the step leads from spawning to waiting to Eff_Off.
    b.ids(kEffSlotsStepTable, {rid::EffSlots_Start, rid::EffSlots_Step, rid::EffSlots_Wait, rid::Eff_Off});
    b.ids(kEmitStepTable, {rid::Emit_Start, rid::Emit_Run, rid::Eff_Off});
    // Areas 1, 3, 8 and 9 use type 16, area 4 type 18 and area 7 type 17.
    b.words(kEffAreaTypeTable, {0, 16, 0, 16, 18, 0, 0, 17, 16, 16});
}
