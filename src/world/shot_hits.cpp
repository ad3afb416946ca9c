// The shot test, its sort and cone tests, and the attack kinds' table.
#include "world/shot_hits.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/fight_latch.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/zones.h"

namespace {

// The sort borrows this memory and the pivot's below, so a sort of two or more entries overwrites
// the start of both areas; nothing there survives a call to Weapon_Hit that gathers several
// spheres.
constexpr GuestAddr kSortSwap = kTargetList;      // Hit_Sort's swap buffer
constexpr GuestAddr kSortPivot = kAnimSavedPose;  // and its copy of the pivot
constexpr i16 kFlameReachMax = 2200;
constexpr u8 kQuietKind = 23;  // objects of this kind byte sound 104 when struck
constexpr u32 kStruckSound = 104;

// Rows are indexed by attack kind, so they must stay in place and unused kinds keep a row of
// zeros. Rows 29 and 30 repeat 16 and 17 with damage 400 in place of 100. Where a row's flags
// choose the class by their low byte, that byte also indexes the three damages and has to stay
// within 0 to 2.
constexpr AttackRecord kAttacks[kAttackKinds] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0},
    {0, 30000, 400, 8000, 500, 6000, 0, 2000, 8000, 15000, {600, 400, 300}, -20, 116, 398, 0},
    {0, 30000, 350, 2500, 550, 2000, 0x0A02, 3000, 9000, 30000, {400, 400, 400}, -14, 51, 179, 0},
    {0, 400, 200, 200, 200, 200, 0x0800, 1, 1, 1, {1500, 1500, 1500}, 0, 0, -200, 0},
    {0, 1600, 800, 800, 800, 800, 0x0800, 1, 1, 1, {1500, 1500, 1500}, 0, 0, -800, 0},
    {0, 1, 300, 500, 200, 600, 0x00020400, 1, 1, 1, {500, 400, 300}, 20, 100, 749, 0},
    {0, 30000, 400, 1000, 400, 1000, 0x0E02, 3000, 9000, 30000, {200, 200, 200}, 30, 115, 376, 0},
    {0, 30000, 200, 6000, 400, 4000, 0x0E01, 3000, 11000, 30000, {800, 800, 800}, -29, 128, 692, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0},
    {0, 30000, 400, 8000, 500, 6000, 0x0100, 0, 0, 0, {1600, 1600, 1600}, -35, 208, 642, 0},
    {0, 30000, 400, 8000, 500, 6000, 0, 3000, 9000, 30000, {600, 500, 400}, 0, 140, 635, 0},
    {0, 30000, 350, 2800, 400, 1700, 0, 0, 0, 0, {0, 0, 0}, -30, -75, 942, 0},
    {0, 30000, 600, 2500, 1200, 2000, 0x0200, 3000, 9000, 30000, {1000, 1000, 1000}, -14, 51, 179, 0},
    {0, 500, 250, 300, 200, 400, 0x0801, 1, 1, 1, {120, 120, 120}, 0, 100, 150, 0},
    {0, 300, 250, 300, 450, 450, 0x00050801, 1, 1, 1, {80, 80, 80}, 0, 0, 0, 1},
    {0, 500, 300, 400, 350, 400, 0x0800, 1, 1, 1, {120, 120, 120}, 0, -500, 0, 2},
    {0, 300, 290, 290, 50, 100, 0x00010801, 1, 1, 1, {100, 100, 100}, -350, 50, -200, 0},
    {0, 300, 200, 200, 50, 100, 0x00050801, 1, 1, 1, {100, 100, 100}, -250, 50, -200, 0},
    {0, 4000, 1000, 2000, 1000, 2000, 0, 1, 1, 1, {0, 0, 0}, 0, 0, 300, 0},
    {0, 1400, 700, 700, 700, 700, 0x00020000, 1, 1, 1, {600, 600, 600}, 0, 350, -700, 0},
    {0, 500, 500, 500, 900, 900, 0x00020000, 1, 1, 1, {100, 100, 100}, 0, 1000, -150, 0},
    {0, 700, 450, 450, 400, 400, 0x00020100, 1, 1, 1, {3000, 3000, 3000}, 0, 0, 0, 0},
    {0, 700, 200, 200, 150, 150, 0x00020100, 1, 1, 1, {1600, 1600, 1600}, 0, 0, 0, 0},
    {0, 500, 450, 450, 400, 400, 0x0100, 1, 1, 1, {2100, 2100, 2100}, 0, 0, 0, 0},
    {0, 200, 200, 200, 200, 200, 0, 1, 1, 1, {400, 400, 400}, 0, 0, 0, 0},
    {0, 5000, 350, 2500, 550, 2000, 0x00020000, 1, 1, 1, {5000, 5000, 5000}, 0, 0, 400, 0},
    {0, 700, 200, 200, 150, 150, 0x0100, 1, 1, 1, {0, 0, 0}, 0, 0, 0, 0},
    {0, 700, 450, 450, 400, 400, 0x00020000, 1, 1, 1, {300, 300, 300}, 0, 0, 0, 0},
    {0, 3000, 1000, 1000, 1000, 1000, 0x00020100, 1, 1, 1, {10000, 10000, 10000}, 0, 0, 0, 0},
    {0, 300, 290, 290, 50, 100, 0x00010801, 1, 1, 1, {400, 400, 400}, -350, 50, -200, 0},
    {0, 300, 200, 200, 50, 100, 0x00050801, 1, 1, 1, {400, 400, 400}, -250, 50, -200, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0},
    {0, 5000, 450, 450, 400, 400, 0x1200, 1, 1, 1, {1600, 1600, 1600}, 0, 0, 0, 0},
    {0, 1000, 400, 1000, 500, 600, 0, 1, 1, 1, {1000, 1000, 1000}, 0, 500, 1650, 0},
    {0, 500, 300, 400, 350, 400, 0x0801, 1, 1, 1, {120, 120, 120}, 0, -500, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0},
};
static_assert(sizeof kAttacks == kAttackKinds * sizeof(AttackRecord));

GuestAddr Pos(GuestAddr record) noexcept { return record + static_cast<u32>(offsetof(ObjectRecord, x)); }

// The record a sphere hangs on: its part of the object's chain, or the
// object itself (part 255, or a chain shorter than the index).
GuestAddr SphereFrame(GuestAddr object, const HitSphere& s) noexcept {
    if (s.part == 255) return object;
    const GuestAddr p = Obj_Part(ObjAt(object).parts, s.part);
    return p != 0 ? p : object;
}

// The world position of a sphere: its offset turned by its frame's matrix
// plus the frame's position, into the ShortVector at out.
void SphereWorld(GuestAddr object, GuestAddr sphere, GuestAddr out) noexcept {
    const GuestAddr frame = SphereFrame(object, g_ref<HitSphere>(sphere));
    // The sphere's own address is passed as the vector, so its offset has to remain the first
    // thing in HitSphere.
    ApplyMatrixSV(frame + static_cast<u32>(offsetof(ObjectRecord, world)), sphere, out);
    const ObjectRecord& f = ObjAt(frame);
    // The sums keep 16 bits, so a sphere's world position has to fit -32768 to 32767 on each axis.
    g_set_i16(out, static_cast<i16>(g_i16(out) + f.x));
    g_set_i16(out + 2, static_cast<i16>(g_i16(out + 2) + f.y));
    g_set_i16(out + 4, static_cast<i16>(g_i16(out + 4) + f.z));
}

// The address of sphere n of an object's list.
GuestAddr SphereAt(GuestAddr object, u32 n) noexcept {
    return ObjAt(object).hit_spheres + static_cast<u32>(sizeof(HitSphere)) * n;
}

// Each half is sign-extended on the way out, so negative ranges and widths survive packing:
// Pack(-5, 300) is 0x012CFFFB, and LowS gives -5 back.
i32 LowS(u32 packed) noexcept { return static_cast<i16>(packed & 0xFFFF); }
i32 HighS(u32 packed) noexcept { return static_cast<i16>(packed >> 16); }
u32 Pack(i16 low, i16 high) noexcept {
    // Going through u16 first keeps the sign bits of a negative low half from flooding the high
    // half.
    return static_cast<u16>(low) | (static_cast<u32>(static_cast<u16>(high)) << 16);
}

// (y - apex depth) / ((span / (spread + 1)) + 1), with a zero divisor giving no
// taper: a record whose far width is one below its near width would divide by 0.
i32 Taper(i32 y, i32 az, i32 span, i32 spread) noexcept {
    const i32 d1 = spread + 1;
    if (d1 == 0) return 0;
    // Integer arithmetic makes the taper a divisor: depth units per unit of widening. With span
    // 30001 and spread 7600, 30001 / 7601 is 3 and the divisor 4, so a point 10000 deep gains
    // 2500. The added 1 also limits a widening cone to one unit per unit of depth, as the divisor
    // is 1 when the spread is not less than the span.
    const i32 d2 = span / d1 + 1;
    if (d2 == 0) return 0;
    return (y - az) / d2;
}

// Copies n guest bytes (the areas may overlap).
void Copy(GuestAddr dst, GuestAddr src, u32 n) noexcept { std::memmove(g_guest_base + dst, g_guest_base + src, n); }

void SwapEntries(GuestAddr a, GuestAddr b) noexcept {
    Copy(kSortSwap, a, sizeof(HitEntry));
    Copy(a, b, sizeof(HitEntry));
    Copy(b, kSortSwap, sizeof(HitEntry));
}

u32 KeyAt(GuestAddr list, i32 i) noexcept {
    // The key is read as the entry's first four bytes and unsigned, so it has to stay the first
    // field of HitEntry.
    return g_u32(list + static_cast<u32>(sizeof(HitEntry)) * static_cast<u32>(i));
}

// Kept for the whole run, not per shot, so the overflow message appears once however many shots
// overflow.
bool g_overflow_reported = false;

}  // namespace

// The array above is only the starting content: the tests read the guest copy at kAttackTable,
// which Hit_FlameReach changes during play.
VSN_IMAGE_TABLES(world_shot_hits) { b.bytes(kAttackTable, kAttacks, sizeof kAttacks); }

u32 Cone_HitX(u32 range, u32 widths, GuestAddr apex, GuestAddr point) noexcept {
    const i32 n = LowS(range), f = HighS(range), wn = LowS(widths), wf = HighS(widths);
    const i32 ax = g_i16(apex), az = g_i16(apex + 4);
    const i32 x = g_i16(point), y = g_i16(point + 2), r = g_i16(point + 6);
    // The depth limits are widened by the radius, once at the near end and twice at the far end.
    // With the apex at depth 0, range 0 to 500 and radius 100, depths from -100 to 701 pass.
    if (n + az > y + r) return 0;
    if (az + r + f + 1 < y - r) return 0;
    // The half-width at the point's depth, plus its radius. Near width 400, far width 8000, range
    // 0 to 30000, radius 100 and a point 10000 beyond the apex give 400 + 100 + 2500 = 3000 to
    // either side of the apex.
    const i32 w = wn + r + Taper(y, az, f + 1 - n, wf - wn);
    return (ax - w <= x && x <= ax + w) ? 1 : 0;
}

u32 Cone_HitZ(u32 range, u32 heights, GuestAddr apex, GuestAddr point) noexcept {
    const i32 n = LowS(range), f = HighS(range), hn = LowS(heights), hf = HighS(heights);
    const i32 ay = g_i16(apex + 2), az = g_i16(apex + 4);
    const i32 y = g_i16(point + 2), v = g_i16(point + 4);
    // Neither the depth range nor the radius is checked here: Hit_InCone runs Cone_HitX first to
    // limit the depth, and shifts the point by the half height itself.
    const i32 h = hn + Taper(y, az, f - n + 1, hf - hn);
    return (ay - h <= v && v <= ay + h) ? 1 : 0;
}

// Quicksort around the middle entry: the low index passes keys below the
// pivot, the high index keys above it, and the two swap while not crossed;
// the lower part recurses and the upper part loops.
void Hit_Sort(GuestAddr list, i32 first, i32 last) noexcept {
    // Recursing on one part and looping on the other saves stack depth. Entries with equal keys
    // may change order, so callers can't rely on the gathering order among them.
    while (first < last) {
        const i32 mid = first + (last - first) / 2;
        Copy(kSortPivot, list + static_cast<u32>(sizeof(HitEntry)) * static_cast<u32>(mid), sizeof(HitEntry));
        // The pivot's key is held in a local because the recursion reuses the shared pivot buffer,
        // and because the swaps may move the middle entry itself.
        const u32 pivot = g_u32(kSortPivot);
        i32 i = first, j = last;
        while (i <= j) {
            while (KeyAt(list, i) < pivot) ++i;
            while (KeyAt(list, j) > pivot) --j;
            if (i <= j) {
                if (i != j) {
                    SwapEntries(list + static_cast<u32>(sizeof(HitEntry)) * static_cast<u32>(i),
                                list + static_cast<u32>(sizeof(HitEntry)) * static_cast<u32>(j));
                }
                ++i;
                --j;
            }
        }
        if (first < j) Hit_Sort(list, first, j);
        first = i;
    }
}

void Stat_Shot() noexcept { Gs().hits = Gs().hits + 1; }

u32 Weapon_Hit(GuestAddr matrix, GuestAddr origin, u32 kind) noexcept {
    GameState& gs = Gs();

    // 1. The flame's reach follows its jet.
    Hit_FlameReach(kind);

    // 2. Every sphere of every hittable object into the shot's frame.
    HitGathering g;
    // Takes scratch memory that only Hit_GatherEnd gives back, so every way out from here has to
    // pass through that call; the loops below leave by break, not return.
    Hit_GatherBegin(g, matrix, origin);
    const GuestAddr probe = g.probe;
    const GuestAddr objects = gs.objects;
    const u32 count = ObjectCount();
    // Slot 0 is the player, so the search starts at 1.
    for (u32 l = 1; l < count; ++l) {
        const ObjectRecord& o = ObjAt(objects + kObjectSize * l);
        // The cooldown is set to 1 on a hit below, so an object already struck is left out of
        // later shots until it is cleared.
        if (o.hit_spheres == 0 || !(o.flags & kObjTargetable) || o.hit_cooldown != 0) continue;
        if (!Hit_GatherObject(g, objects, l)) break;
    }
    // Read only after gathering, since the list may have moved to a scratch block.
    const GuestAddr list = g.list;
    const u32 n = g.n;

    // 3. Nearest first.
    if (n > 1) Hit_Sort(list, 0, static_cast<i32>(n) - 1);

    // 4. Each entry nearest first.
    const bool wall_kind = kind <= 15 || kind == 31 || kind == 34;
    u32 hit = 0;
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr entry = list + sizeof(HitEntry) * i;
        const HitEntry& e = g_ref<HitEntry>(entry);
        // Key 0 marks the remaining spheres of an object that this shot has already struck.
        if (e.key == 0) continue;

        // a. The cone, laterally, then vertically at the top, the bottom or across.
        if (!Hit_InCone(entry, kind, probe)) continue;

        // b. Walls for the guns and blows; the sounds of the sub-weapons.
        const GuestAddr object = objects + kObjectSize * e.object;
        const GuestAddr sphere = SphereAt(object, e.sphere);
        if (wall_kind) {
            if (hit == 0) Stat_Shot();
            // The probe held the cone test's point until now; it is reused for the sphere's world
            // position, which the wall test needs because the entry holds shot-frame coordinates.
            SphereWorld(object, sphere, probe);
            if (Wall_Between(origin, probe)) continue;
        } else if (kind == 16 || kind == 29) {
            Se_Play(object, ObjAt(object).kind == kQuietKind ? kStruckSound : 37);
        } else if (kind == 17 || kind == 30) {
            Se_Play(object, ObjAt(object).kind == kQuietKind ? kStruckSound : 39);
            Effect_Attach(objects, kSubHitEffect);
        }

        // c. The hit fields.
        const GuestAddr part = SphereFrame(object, g_ref<HitSphere>(sphere));
        // Taken as unsigned, like in the sort: a sphere reaching behind the origin has a negative
        // key, which becomes a huge number, sorts last and falls in class 2 when distance decides.
        const u32 key = static_cast<u32>(g_ref<HitEntry>(entry).key);
        const u32 sphere_index = g_ref<HitEntry>(entry).sphere;
        ObjectRecord& t = ObjAt(object);
        t.hit_marks = static_cast<i16>(t.hit_marks | 1);
        // Counts from 0 in the order struck, which is by sorted key.
        t.hit_order = static_cast<u8>(hit);
        t.hit_direction = static_cast<i16>(Angle_XZ(origin, Pos(part)));
        const AttackRecord& r = AttackAt(kind);
        u32 f;
        // The class is either fixed by the record or picked by distance, limits included in the
        // nearer class. With limits 2000 and 8000, key 2000 gives 0, 8000 gives 1 and 8001 gives
        // 2. Without a knock flag the knock class then runs the other way: 2 near, 1 in the
        // middle, 0 far.
        if (r.flags & kAttackClassByte) f = r.flags & 0xFF;
        else if (key <= r.class_near) f = 0;
        else if (key > r.class_mid) f = 2;
        else f = 1;
        t.hit_class = static_cast<u8>(f);
        // The upper half of the record's flags goes to the object unchanged: 0x00050801 leaves 5.
        t.hit_flags = static_cast<i16>(r.flags >> 16);
        if (r.flags & kAttackKnock4) t.knock_class = 4;
        else if (r.flags & kAttackKnock3) t.knock_class = 3;
        else if (r.flags & kAttackKnock5) t.knock_class = 5;
        else t.knock_class = static_cast<i16>(2 - static_cast<i32>(f));
        // 36 is the byte size of a table record and 2 that of one damage value; both must follow
        // AttackRecord if it changes.
        i32 damage = g_i16(kAttackTable + 36 * kind + static_cast<u32>(offsetof(AttackRecord, damage)) + 2 * f);

        // d. The wave mode's creature characters strike five times as hard.
        const u32 c = gs.progress.character;
        if (gs.game_type == 1 && (c == 4 || c > 6)) {
            damage *= 5;
            FightLatchRef().cancel[0] = 10;
        }
        // e. Weapon 2's lucky shot.
        if (kind == 2 && (Rand8() & 0xFF) >= 240) {
            damage *= 2;
            ObjAt(object).knock_class = 2;
        }
        // Saturated: 10000 x 5 would wrap to a negative damage.
        if (damage > 32767) damage = 32767;
        ObjectRecord& u = ObjAt(object);
        u.hit_damage = static_cast<u16>(damage);

        // f.
        u.hit_kind = static_cast<u8>(kind);
        u.hit_cooldown = 1;
        u.state_word = 0x00000002;
        u.hit_sphere = static_cast<u8>(sphere_index);
        ++hit;

        // g. One object only, or each object at most once.
        if (r.flags & kAttackFirstOnly) break;
        const u8 which = g_ref<HitEntry>(entry).object;
        // Only later entries need clearing, as the loop never goes back.
        for (u32 j = i + 1; j < n; ++j) {
            HitEntry& other = g_ref<HitEntry>(list + sizeof(HitEntry) * j);
            if (other.object == which) other.key = 0;
        }
    }

    Hit_GatherEnd(g);
    return hit;
}

void Hit_FlameReach(u32 kind) noexcept {
    const GameState& gs = Gs();
    if (kind != 5 || gs.stage_effects == 0) return;
    const i16 jet = g_ref<StageEffRecord>(gs.stage_effects).flame.jet;
    // Writes the live table, so it must run before the cone tests read the reach. A jet of 900
    // gives 900, one of 3000 gives 2200; with no stage effects the last value stays.
    AttackAt(kind).far_end = jet > kFlameReachMax ? kFlameReachMax : jet;
}

void Hit_GatherBegin(HitGathering& g, GuestAddr matrix, GuestAddr origin) noexcept {
    // The reset also points the list back at its fixed place and empties it, so one HitGathering
    // can be reused after Hit_GatherEnd.
    g = HitGathering{};
    g.frame = Scratch_Alloc(sizeof(GeomMatrix));
    g.sv = Scratch_Alloc(sizeof(ShortVector));
    g.lv = Scratch_Alloc(sizeof(LongVector));
    g.probe = Scratch_Alloc(sizeof(ShortVector));
    TransposeMatrix(matrix, g.frame);
    g.ox = g_i16(origin);
    g.oy = g_i16(origin + 2);
    g.oz = g_i16(origin + 4);
}

bool Hit_GatherObject(HitGathering& g, GuestAddr objects, u32 slot) noexcept {
    const GuestAddr object = objects + kObjectSize * slot;
    for (u32 s = 0;; ++s) {
        const GuestAddr sphere = SphereAt(object, s);
        // Checked before the write, so entry 33 never lands past the fixed room. The block is
        // sized for the full 512 entries at once, so the list moves at most once per gathering.
        if (g.n == kHitListRoom && g.block == 0) {
            g.block = kHitListMax * sizeof(HitEntry);
            const GuestAddr moved = Scratch_Alloc(g.block);
            Copy(moved, g.list, g.n * sizeof(HitEntry));
            g.list = moved;
        }
        if (g.n == kHitListMax) {
            if (!g_overflow_reported) {
                g_overflow_reported = true;
                std::fprintf(stderr, "player: a shot gathered more than 512 hit spheres; the rest are skipped\n");
            }
            // Spheres of this object that were added before the list filled stay in it and are
            // still tested.
            return false;
        }
        SphereWorld(object, sphere, g.sv);
        LongVector& d = g_ref<LongVector>(g.lv);
        // The difference is taken in 32 bits, since two 16-bit coordinates can lie up to 65535
        // apart.
        d.x = g_i16(g.sv) - g.ox;
        d.y = g_i16(g.sv + 2) - g.oy;
        d.z = g_i16(g.sv + 4) - g.oz;
        ApplyMatrixLV(g.frame, g.lv, g.lv);
        const HitSphere& h = g_ref<HitSphere>(sphere);
        HitEntry& e = g_ref<HitEntry>(g.list + sizeof(HitEntry) * g.n);
        // The depth of the sphere's near side, so a large sphere can sort before a smaller one
        // whose centre is closer: depth 1000 with radius 300 gives 700, ahead of depth 900 with
        // radius 100 at 800.
        e.key = g_ref<LongVector>(g.lv).y - h.radius;
        e.x = static_cast<i16>(g_ref<LongVector>(g.lv).x);
        e.y = static_cast<i16>(g_ref<LongVector>(g.lv).y);
        e.z = static_cast<i16>(g_ref<LongVector>(g.lv).z);
        e.radius = h.radius;
        e.half_height = h.half_height;
        // Slot and sphere number are stored as bytes, so both have to stay below 256.
        e.object = static_cast<u8>(slot);
        e.sphere = static_cast<u8>(s);
        ++g.n;
        // Bit 0 says another sphere follows. The first sphere is read before any test, so the
        // object needs a list of at least one, ending in a sphere with the bit clear.
        if (!(h.more & 1)) return true;
    }
}

void Hit_GatherEnd(HitGathering& g) noexcept {
    // Scratch memory is a stack freed by size alone, so the order mirrors Hit_GatherBegin: the
    // block taken last goes first, then probe, long vector, short vector and matrix.
    if (g.block != 0) Scratch_Free(g.block);
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(LongVector));
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(GeomMatrix));
    g.block = 0;
}

bool Hit_InCone(GuestAddr entry, u32 kind, GuestAddr probe) noexcept {
    const AttackRecord& a = AttackAt(kind);
    const u32 range = Pack(a.near_end, a.far_end);
    const u32 widths = Pack(a.width_near, a.width_far);
    const u32 heights = Pack(a.height_near, a.height_far);
    const GuestAddr apex = kAttackTable + 36 * kind + static_cast<u32>(offsetof(AttackRecord, apex_lateral));
    const HitEntry& e = g_ref<HitEntry>(entry);
    // Cone_HitX reads four i16 from here, so x, y, z and radius must stay adjacent and in that
    // order in HitEntry.
    const GuestAddr point = entry + static_cast<u32>(offsetof(HitEntry, x));
    if (!Cone_HitX(range, widths, apex, point)) return false;
    Copy(probe, point, 6);
    g_set_i16(probe + 4, static_cast<i16>(e.z + e.half_height));
    if (Cone_HitZ(range, heights, apex, probe)) return true;
    g_set_i16(probe + 4, static_cast<i16>(e.z - e.half_height));
    if (Cone_HitZ(range, heights, apex, probe)) return true;
    // Catches a sphere taller than the cone, whose top and bottom both lie outside: centre 0 and
    // half height 500 against a cone height of 200 fails both tests above but spans the frame's
    // zero height.
    return e.z + e.half_height > 0 && e.z - e.half_height < 0;
}

GuestAddr Hit_SphereFrame(GuestAddr object, u32 sphere) noexcept {
    // The object must have a sphere list and the index must lie within it; neither is checked
    // here.
    return SphereFrame(object, g_ref<HitSphere>(SphereAt(object, sphere)));
}

namespace {
FoeHitFn g_foe_hit = nullptr;
}  // namespace

// Passing null unsets the function, and Shot_HitFoe goes back to reporting it and returning 0.
void Shot_SetFoeHit(FoeHitFn fn) noexcept { g_foe_hit = fn; }
FoeHitFn Shot_FoeHit() noexcept { return g_foe_hit; }

i32 Shot_HitFoe(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe_slot) noexcept {
    if (g_foe_hit == nullptr) {
        Routine_ReportMissing("Kof_HitFoe");
        return 0;
    }
    return g_foe_hit(matrix, origin, kind, foe_slot);
}
