// The spawner and the emitter: two players of spawn scripts.
#include "effects/spawners.h"

#include <cstddef>
#include <cstdint>

#include "effects/effect_core.h"
#include "effects/stage_effects.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Plays spawn scripts, rows of entries that each name a frame, and makes an effect object for each
// entry in range whose frame equals the player's clock. A walk handles the entries due, stops at
// the first one ahead and then advances the clock. One player (type 6) draws objects from the back
// of the pool and places them by its flags; the other (type 5) fills consecutive fixed slots or
// draws from the back. At the end marker both either rewind or move their state on to the unlink
// step.
constexpr u8 kStarted = 1;  // type 6: K2_StepNext; type 5: K2_EmitterStep
constexpr u8 kSpawnerWalk = 2;
constexpr u8 kSpawnerEnd = 3;
constexpr u32 kScaleOne = 4096;
constexpr u32 kFixedFlags = kEffInUse | kEffVisible;
constexpr u8 kCodeSemiTrans = 2;
constexpr u32 kObjInUse = 1;  // ObjectRecord / ObjEffRecord flags bit 0

// Guest bytes from one place to another.
void g_copy(GuestAddr to, GuestAddr from, u32 n) noexcept {
    // The buffer bounds n: no caller may copy more than one GeomMatrix.
    u8 buf[sizeof(GeomMatrix)];
    g_read(from, buf, n);
    g_write(to, buf, n);
}

// Script addresses come from data: an entry outside guest memory (or one the
// walk reaches past its end) reads as an end marker due before every clock,
// one that does not repeat.
i32 FrameOf(GuestAddr entry) noexcept { return SpawnEntryOk(entry) ? SpawnEntryAt(entry).frame : INT32_MIN; }
bool AtEnd(GuestAddr entry) noexcept { return !SpawnEntryOk(entry) || SpawnEntryIsEnd(entry); }
bool Repeats(bool flag, GuestAddr entry) noexcept { return flag && SpawnEntryOk(entry); }

// The entry's common fields into the new object.
void CopyEntry(EffectObject& n, const SpawnScriptEntry& s) noexcept {
    // Colour, size, palette and parent are left to the callers, since the two players derive them
    // differently.
    n.type = s.type;
    n.x = s.x;
    n.y = s.y;
    n.z = s.z;
    n.attach_count = s.attach_count;
    n.vel_x = s.vel_x;
    n.vel_y = s.vel_y;
    n.vel_z = s.vel_z;
    n.look = s.look;
    n.motion_step = s.motion_step;
    n.draw_flags = s.draw_flags;
    n.p1 = s.p1;
    n.p2 = s.p2;
    n.p3 = s.p3;
    n.p4 = s.p4;
}

// Size by the source's scale (4096 = 1), toward zero.
i16 Scaled(i32 scale, u8 v) noexcept { return static_cast<i16>(i64{scale} * v / kScaleOne); }

// ---- Type 6 ---------------------------------------------------------------------

// One entry into a new object from the back of the pool; false when the pool
// had nothing to give. A source of 0 (a position already taken over, or none
// given) has no position or parts to read: such objects stand free.
bool SpawnOne(GuestAddr e, GuestAddr entry) noexcept {
    const GuestAddr ne = K2_AllocBack();
    if (ne == 0) return false;
    SpawnerView& s = SpawnerAt(e);
    const SpawnScriptEntry& en = SpawnEntryAt(entry);
    EffectObject& n = EffAt(ne);
    const u32 f = s.spawn_flags;
    n.type = en.type;
    // This writes the spawner's own look, not the new object's, so it reflects the latest entry
    // made.
    EffAt(e).look = (en.type == 1 || en.type == 2) ? 1 : 0;
    if ((f & kSpawnHiddenZone) != 0) n.flags |= kEffHiddenTest;
    if ((f & kSpawnColour) != 0) {
        g_set_u32(ne + offsetof(EffectObject, r), s.extra);
    } else {
        g_write(ne + offsetof(EffectObject, r), &en.r, 4);
    }
    // Set after the four-byte colour write, which reaches one byte beyond b.
    n.prim_code = kPrimSprite;
    CopyEntry(n, en);
    // The extra word has two uses: a colour under kSpawnColour, otherwise a palette and page
    // override that counts only if its low half is nonzero.
    if ((f & kSpawnColour) == 0 && (s.extra & 0xFFFF) != 0) g_set_u32(ne + offsetof(EffectObject, clut), s.extra);
    const GuestAddr src = s.source;
    // The placement flags form a priority chain, and the first one set wins. With none set, the
    // object hangs on the source's body part named by the entry.
    if ((f & kSpawnOnSource) != 0) {
        n.parent = src;
    } else if ((f & kSpawnOffset) != 0) {
        if (src != 0) {
            n.x = static_cast<i16>(n.x + g_i16(src + offsetof(ObjectRecord, x)));
            n.y = static_cast<i16>(n.y + g_i16(src + offsetof(ObjectRecord, x) + 2));
            n.z = static_cast<i16>(n.z + g_i16(src + offsetof(ObjectRecord, x) + 4));
        }
        n.parent = 0;
    } else if ((f & kSpawnAtPoint) != 0) {
        const EffectObject& me = EffAt(e);
        n.frame.t[0] = me.x;
        n.frame.t[1] = me.y;
        n.frame.t[2] = me.z;
        // K2_Emitter2Start copied eight bytes over the position, so the point's fourth halfword
        // lies in attach_count and is handed on here.
        g_set_u16(ne + offsetof(EffectObject, p5), g_u16(e + offsetof(EffectObject, attach_count)));
        n.parent = ne;
    } else if ((f & kSpawnSourceFrame) != 0) {
        g_copy(ne + offsetof(EffectObject, frame), e + offsetof(EffectObject, frame), sizeof(GeomMatrix));
        n.parent = ne;
    } else {
        n.parent = src == 0 ? 0 : Obj_Part(ObjAt(src).parts, en.part);
    }
    // Only objects on a body part take the source's scale. A nonzero parent in that case also
    // means src is nonzero, so reading its scale is valid.
    if (n.parent == 0 || (f & (kSpawnOnSource | kSpawnAtPoint | kSpawnSourceFrame)) != 0) {
        n.size_x = en.width;
        n.size_y = en.height;
    } else {
        const i32 scale = ObjAt(src).scale_x;
        n.size_x = Scaled(scale, en.width);
        n.size_y = Scaled(scale, en.height);
    }
    return true;
}

// ---- Type 5 ---------------------------------------------------------------------

enum class Made { Object, Passed, NoObject, Ended };

// The attach target of an entry: false when it is out of use (or past its pool).
bool AttachTo(GuestAddr e, EffectObject& n, const SpawnScriptEntry& en) noexcept {
    // The high four bits of attach_mode choose how to attach: 0x20 gives 2.
    return Effect_AttachParent(en.attach_mode >> 4, EmitterAt(e).target, en.part, n.parent);
}

// One entry at the clock into a fixed slot or a back object.
Made EmitOne(GuestAddr e, GuestAddr entry) noexcept {
    EmitterView& m = EmitterAt(e);
    const bool back = (m.emitter_flags & kEmitBack) != 0;
    GuestAddr ne;
    if (back) {
        ne = K2_AllocBack();
        if (ne == 0) return Made::NoObject;
    } else {
        if (m.slot >= EffectCount()) {
            // A slot past the pool would clear the memory that follows it.
            ++EffAt(e).state;
            return Made::Ended;
        }
        ne = EffectSlot(m.slot);
        // A busy slot is left untouched and the slot number stays, so the next entry tries the
        // same slot.
        if ((EffAt(ne).flags & kEffInUse) != 0) return Made::Passed;
        g_fill(ne, 0, kEffectObjectSize);
        EffAt(ne).flags = kFixedFlags;
        EffAt(ne).prim_code = kPrimSprite;
        // Outside the reuse chain: both links name the slot itself.
        EffAt(ne).chain_older = EffAt(ne).chain_newer = m.slot;
    }
    const SpawnScriptEntry& en = SpawnEntryAt(entry);
    EffectObject& n = EffAt(ne);
    CopyEntry(n, en);
    n.size_x = en.width;
    n.size_y = en.height;
    n.r = en.r;
    n.g = en.g;
    n.b = en.b;
    if ((en.draw_flags & kDrawSemiTrans) != 0) n.prim_code |= kCodeSemiTrans;
    g_set_u32(ne + offsetof(EffectObject, clut), en.clut_page);
    // The bytes from 0xA8 are a colour under kEmitColour, otherwise a palette and page override
    // used when the low half is nonzero. An emitter with kEmitOffset uses neither.
    if ((m.emitter_flags & kEmitOffset) == 0) {
        if ((m.emitter_flags & kEmitColour) != 0) {
            // Two bytes and then one are written, so that prim_code, set above, stays as it is.
            g_set_u16(ne + offsetof(EffectObject, r), g_u16(e + 0xA8));
            n.b = g_u8(e + 0xAA);
        } else if (g_u16(e + 0xA8) != 0) {
            g_set_u32(ne + offsetof(EffectObject, clut), m.override);
        }
    }
    n.sprite_anim = m.anim_base + en.anim_offset;
    if ((m.emitter_flags & kEmitOffset) != 0) {
        n.x = static_cast<i16>(n.x + m.offset[0]);
        n.y = static_cast<i16>(n.y + m.offset[1]);
        n.z = static_cast<i16>(n.z + m.offset[2]);
        n.parent = 0;
    } else if (!AttachTo(e, n, en)) {
        // The half-made object is given back before the emitter ends, or it would stay in the pool
        // without a valid parent.
        K2_Unlink(ne);
        ++EffAt(e).state;
        return Made::Ended;
    }
    ++m.count;
    // The slot number advances in back mode too, because EmitterRewind uses it to count the
    // objects made.
    ++m.slot;
    // Filling the last fixed slot ends the emitter although the object was made: in a pool of 8,
    // slot 7 is the last. Back mode has no such limit.
    if (!back && m.slot >= EffectCount()) {
        ++EffAt(e).state;
        return Made::Ended;
    }
    return Made::Object;
}

// Back to the first slot's entry: one entry per slot made since then.
void EmitterRewind(GuestAddr e, i8 clock) noexcept {
    EmitterView& m = EmitterAt(e);
    // With first_slot 10 and slot 14 the script goes back four entries.
    m.entry = m.entry - kSpawnEntrySize * static_cast<u32>(m.slot - m.first_slot);
    m.slot = m.first_slot;
    m.clock = clock;
}

}  // namespace

// ---- Type 6 ---------------------------------------------------------------------

u32 K2_Emitter2Start(u32 e) noexcept {
    SpawnerView& s = SpawnerAt(e);
    // The start has three modes: take the clock from the first entry so that it plays at once,
    // treat first as a time, or treat first as a number of entries to skip.
    if ((s.spawn_flags & kSpawnFirstFrame) != 0) {
        s.clock = static_cast<i8>(FrameOf(s.entry));
    } else if ((s.spawn_flags & kSpawnStartTime) != 0) {
        s.clock = static_cast<i8>(s.first);
        s.first = 0;
        // Turns the start time into an entry number: with first 20 and frames 0, 10, 20, 30 two
        // entries are skipped, first becomes 2 and the clock stays 20. Reaching the marker ends
        // the spawner with nothing made.
        while (FrameOf(s.entry) < s.clock) {
            if (AtEnd(s.entry)) {
                EffAt(e).state = kSpawnerEnd;
                return 0;
            }
            s.entry += kSpawnEntrySize;
            ++s.first;
        }
    } else {
        s.clock = 0;
        s.entry += kSpawnEntrySize * s.first;
    }
    s.index = s.first;
    // A last that is not above first means no upper limit, so equal values do not select a single
    // entry.
    if (s.first >= s.last) s.last = 255;
    if ((s.spawn_flags & kSpawnAtPoint) != 0) {
        g_copy(e + offsetof(EffectObject, x), s.source, 8);
        // The source was a bare point, not an object. Clearing it keeps K2_Emitter2Step from
        // reading object flags there.
        s.source = 0;
    } else if ((s.spawn_flags & kSpawnSourceFrame) != 0) {
        // The matrix is taken once, so later objects keep the source's pose from the start even if
        // it moves. The source is still watched for being freed.
        g_copy(e + offsetof(EffectObject, frame), s.source + offsetof(ObjectRecord, world), sizeof(GeomMatrix));
        EffectObject& me = EffAt(e);
        for (u32 k = 0; k < 3; ++k) me.frame.t[k] = g_i16(s.source + offsetof(ObjectRecord, x) + 2 * k);
    }
    // Written before the step, because the step may replace it with kSpawnerEnd.
    EffAt(e).state = kStarted;
    return K2_Emitter2Step(e);
}

u32 K2_StepNext(u32 e) noexcept {
    // Spends one call without playing anything, between the step run by the start and the regular
    // walk.
    ++EffAt(e).state;
    return 0;
}

u32 K2_Emitter2Step(u32 e) noexcept {
    SpawnerView& s = SpawnerAt(e);
    // A source that has gone out of use ends the spawner before its parts or position are read.
    if (s.source != 0 && (g_u32(s.source + offsetof(ObjectRecord, flags)) & kObjInUse) == 0) {
        EffAt(e).state = kSpawnerEnd;
        return 0;
    }
    for (;;) {
        const i32 frame = FrameOf(s.entry);
        if (s.clock < frame) {
            ++s.clock;
            return 0;
        }
        if (AtEnd(s.entry)) {
            if (Repeats((s.spawn_flags & kSpawnRepeat) != 0, s.entry)) {
                // The difference is zero or negative, and the unsigned product wraps to a step
                // backward: first 2 and index 6 go back four entries.
                s.entry += kSpawnEntrySize * static_cast<u32>(s.first - s.index);
                s.index = s.first;
                s.clock = 0;
            } else {
                EffAt(e).state = kSpawnerEnd;
                ++s.clock;
            }
            return 0;
        }
        if (frame == s.clock) {
            // Entries outside first to last are counted but not made. When the pool is empty,
            // neither clock nor entry moves, so the same entry is tried again on the next call.
            if (s.first <= s.index && s.index <= s.last && !SpawnOne(e, s.entry)) return 0;
            ++s.index;
        }
        s.entry += kSpawnEntrySize;
    }
}

u32 K2_Emitter2(u32 e) noexcept {
    Dispatch(kSpawnerStepTable, kSpawnerSteps, EffAt(e).state, e, nullptr);
    SpawnerView& s = SpawnerAt(e);
    // The walk returns on anything ahead of the clock, a marker included, so a marker that is next
    // is handled here without waiting for its frame.
    if (AtEnd(s.entry)) {
        if (Repeats((s.spawn_flags & kSpawnRepeat) != 0, s.entry)) {
            s.entry += kSpawnEntrySize * static_cast<u32>(s.first - s.index);
            s.index = s.first;
            // From -1 the next call only raises the clock to 0, so an entry at frame 0 plays one
            // call later.
            s.clock = -1;
        } else {
            EffAt(e).state = kSpawnerEnd;
        }
    }
    return 0;
}

// ---- Type 5 ---------------------------------------------------------------------

u32 K2_EmitterStart(u32 e) noexcept {
    EmitterView& m = EmitterAt(e);
    m.clock = 0;
    m.count = 0;
    m.slot = m.first_slot;
    m.in_use_mark = 1;
    // Set before the step, which may raise it again to reach K2_Unlink.
    EffAt(e).state = kStarted;
    return K2_EmitterStep(e);
}

// The marker met inside the walk ends this frame; the walk also leaves when
// the next entry lies ahead of the clock, and then the clock advances.
u32 K2_EmitterStep(u32 e) noexcept {
    EmitterView& m = EmitterAt(e);
    if (m.clock >= FrameOf(m.entry)) {
        for (;;) {
            if (AtEnd(m.entry)) {
                if (Repeats((m.emitter_flags & kEmitRepeat) != 0, m.entry)) {
                    EmitterRewind(e, 0);
                } else {
                    ++EffAt(e).state;
                }
                return 0;
            }
            if (FrameOf(m.entry) == m.clock) {
                const Made r = EmitOne(e, m.entry);
                // EmitOne has already raised the state, so leaving here keeps the marker check
                // below from raising it twice.
                if (r == Made::Ended) return 0;
                // The entry is not retried as in the other player: the clock still advances below,
                // and the next walk finds this frame behind it and passes over it.
                if (r == Made::NoObject) break;
            }
            m.entry += kSpawnEntrySize;
            if (m.clock < FrameOf(m.entry)) break;
        }
    }
    ++m.clock;
    if (AtEnd(m.entry)) {
        if (Repeats((m.emitter_flags & kEmitRepeat) != 0, m.entry)) {
            // Here -1 leaves the next call idle, while the rewind inside the walk sets 0 and lets
            // frame 0 play on the next call.
            EmitterRewind(e, -1);
        } else {
            ++EffAt(e).state;
        }
    }
    return 0;
}

u32 K2_Emitter(u32 e) noexcept {
    Dispatch(kEmitterStepTable, kEmitterSteps, EffAt(e).state, e, nullptr);
    return 0;
}

VSN_ROUTINE_TABLE(effects_spawners, VSN_ROUTINE(K2_Emitter2), VSN_ROUTINE(K2_Emitter2Start), VSN_ROUTINE(K2_StepNext),
                  VSN_ROUTINE(K2_Emitter2Step), VSN_ROUTINE(K2_Emitter), VSN_ROUTINE(K2_EmitterStart),
                  VSN_ROUTINE(K2_EmitterStep));

VSN_IMAGE_TABLES(effects_spawners) {
    b.ids(kEmitterStepTable, {rid::K2_EmitterStart, rid::K2_EmitterStep, rid::K2_Unlink});
    // Four steps, with the numbers kStarted and kSpawnerEnd pointing at the second and the last,
    // so the constants and this row must change together.
    b.ids(kSpawnerStepTable, {rid::K2_Emitter2Start, rid::K2_StepNext, rid::K2_Emitter2Step, rid::K2_Unlink});
}
