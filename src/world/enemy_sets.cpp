// Enemy sets: spawning by zones, limits and timers, the small creatures, the
// spawn cries and lights.
#include "world/enemy_sets.h"

#include <cstdlib>
#include <string_view>

#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/game_task.h"
#include "world/objects.h"

namespace {

constexpr GameFlag kFlagSetSpawned{7, 31};   // a creature spawned for the stand-in's scene
constexpr GameFlag kFlagSetZoneFull{7, 30};  // the zone has spawned its limit
constexpr GameFlag kFlagKillCap{2, 21};      // the room's kill cap is reached
constexpr GameFlag kFlagCreature{2, 20};     // a creature is present
constexpr u8 kKindRaptor = 2, kKindSeven = 7, kKindSmall = 27;
constexpr u8 kNoZone = 255;
constexpr u32 kKillRooms = 92;
constexpr u32 kLastStoryArea = 9;
// Index of the ninth part, so a body needs at least nine parts for FindGroup to test it.
constexpr u32 kTestedPart = 8;
constexpr u32 kCryChannels = 4;
constexpr u8 kStageEffLight = 4;
// Starting distance in PickPoint; it stays when no creature of the set's kind is active, so the
// points tie and point 0 wins.
constexpr u32 kFarthest = 0x0FFFFFFF;
constexpr u32 kBleedFrames = 0x17E;  // ObjectRecord i16: the player's bleeding counter

EnemySet& Set() noexcept { return g_ref<EnemySet>(Gs().enemy_set); }
// The zones lie directly behind the EnemySet header. A zone's points field, used below, is an
// offset from the start of the set, not from the zone.
GuestAddr ZoneAddr(u32 z) noexcept { return Gs().enemy_set + sizeof(EnemySet) + z * sizeof(EnemyZone); }
EnemyZone& Zone(u32 z) noexcept { return g_ref<EnemyZone>(ZoneAddr(z)); }
GuestAddr PointAddr(const EnemyZone& z, u32 i) noexcept { return Gs().enemy_set + z.points + i * sizeof(SpawnPoint); }
GuestAddr ObjSlot(u32 n) noexcept { return Gs().objects + n * kObjectSize; }
u32 ObjCount() noexcept { return g_u32(kObjectCount); }
bool Hard() noexcept { return Gs().progress.difficulty == 2; }

// The room's kill count, or nullptr for a room without one.
u8* KillCount() noexcept {
    GameState& gs = Gs();
    if (gs.stage > kLastStoryArea) return nullptr;
    const u32 g = Room_GlobalIndex(gs.stage, gs.room);
    // Bounds the index so that a count outside the room_kills table is neither read nor written.
    return g < kKillRooms ? &gs.progress.room_kills[g] : nullptr;
}

// Living objects (index 1 up) of a kind.
u32 Living(u8 kind) noexcept {
    u32 n = 0;
    // Slot 0 is the player, so the count starts at 1.
    for (u32 i = 1; i < ObjCount(); ++i) {
        const ObjectRecord& o = ObjAt(ObjSlot(i));
        if ((o.flags & kObjActive) && o.kind == kind) ++n;
    }
    return n;
}

// The highest free object slot above the front reserve; 0 when none.
u32 FreeSlot() noexcept {
    const u32 floor = Gs().first_enemy_slot;
    // With 20 objects and a reserve of 5 this tests slots 19 down to 6. The lowest candidate is at
    // least 1, which leaves 0 free to mean none.
    for (u32 i = ObjCount(); i-- > floor + 1;)
        if (!(ObjAt(ObjSlot(i)).flags & kObjActive)) return i;
    return 0;
}

// The return wait armed: 10 the first time, 60 more each later time; the
// spawn timer takes it.
void ArmReturnWait() noexcept {
    GameState& gs = Gs();
    // Blocks further arming until Tick clears it at the next spawn; otherwise the wait would grow
    // on each tick that asks for it.
    gs.set_return_armed = 1;
    // Successive armings give 10, 70, 130 until EnterZone sets the wait back to 0.
    gs.set_return_wait = static_cast<i16>(gs.set_return_wait == 0 ? 10 : gs.set_return_wait + 60);
    gs.set_spawn_timer = gs.set_return_wait;
}

// Step 8: another zone entered.
void EnterZone(u32 z) noexcept {
    GameState& gs = Gs();
    const EnemyZone& zone = Zone(z);
    // set_prev_zone still holds the zone before the current one here, so equality means the player
    // went from A to B and back to A. Such a return is made to wait; a move to some other zone
    // forgets the wait.
    if (z != gs.set_prev_zone) gs.set_return_wait = 0;
    else if (!gs.set_return_armed) ArmReturnWait();
    // The order matters: the comparison above needs the old set_prev_zone, and set_zone must be
    // saved before it is overwritten.
    gs.set_prev_zone = gs.set_zone;
    gs.set_zone = static_cast<u8>(z);
    gs.set_outside = 0;
    // With no zone to come from there is no direction of travel, so set_way is left alone and a
    // fresh timer is drawn instead. Otherwise the timer keeps its remaining or newly armed value.
    if (gs.set_prev_zone != kNoZone) {
        EnemySet_Way(ZoneAddr(gs.set_prev_zone), ZoneAddr(z), VSN_GS_ADDR(set_way));
    } else {
        gs.set_spawn_timer = static_cast<i16>(zone.base_wait + (Rand8() & 15));
    }
    // Entering a zone shortens the wait by 7, so 10 becomes 3. A timer of 5 would give -2 and is
    // redrawn as 0 to 3.
    gs.set_spawn_timer = static_cast<i16>(gs.set_spawn_timer - 7);
    if (gs.set_spawn_timer < 0) gs.set_spawn_timer = static_cast<i16>(Rand8() & 3);
    u32 alive = zone.alive_limit;
    if (zone.chance != 0) {
        const u32 sum = (Rand8() + Rand8()) & 0xFF;
        // A chance of 3 gives d = 2, so an odd sum lowers the limit by one and an even sum leaves
        // it. A chance of 0 skips both random draws.
        const i32 d = 5 - static_cast<i32>(zone.chance);
        // 5 - u of 0 (u = 5) would divide by zero: like 4, it never lowers the limit.
        if (d != 0 && static_cast<i32>(sum) % d != 0) alive -= 1;
    }
    // set_small_limit is written by EnemySet_Small; while it is nonzero, a newly entered zone
    // allows at most two of the set's creatures alive.
    if (gs.set_small_limit != 0 && alive > 2) alive = 2;
    gs.set_alive_limit = static_cast<u8>(alive);
}

// Step 13: the spawn point among the zone's d points.
u32 PickPoint(const EnemyZone& zone, u32 d) noexcept {
    GameState& gs = Gs();
    // Both draws are made before the mode is looked at, so mode 2 uses up two random numbers as
    // well although it ignores them.
    const u32 r1 = Rand8(), r2 = Rand8();
    const u8 mode = Set().point_mode;
    // Steps to the following point, and from the last one back to the one before it: with d = 4, 1
    // gives 2 and 3 gives 2. It needs d of at least 2, which its callers check.
    const auto next = [d](u32 i) { return i + 1 < d ? i + 1 : d - 2; };
    // Mode 2 takes the point whose nearest living creature of the set's kind is farthest away,
    // measured as |dx| + |dz|. With nearest distances of 300, 900 and 500 it returns point 1; on a
    // tie the lower index stays.
    if (mode == 2 && d > 1) {
        u32 best = 0, best_far = 0;
        for (u32 i = 0; i < d; ++i) {
            const SpawnPoint& p = g_ref<SpawnPoint>(PointAddr(zone, i));
            u32 nearest = kFarthest;
            for (u32 k = 1; k < ObjCount(); ++k) {
                const ObjectRecord& o = ObjAt(ObjSlot(k));
                if (!(o.flags & kObjActive) || o.kind != Set().kind) continue;
                const u32 dist = static_cast<u32>(std::abs(p.x - o.x) + std::abs(p.z - o.z));
                if (dist < nearest) nearest = dist;
            }
            if (i == 0 || nearest > best_far) {
                best = i;
                best_far = nearest;
            }
        }
        return best;
    }
    // d must not be 0; Tick returns earlier for a zone without points. Draws of 200 and 100 sum to
    // 300, wrap to 44, and with d = 5 give point 4.
    u32 i = ((r1 + r2) & 0xFF) % d;
    if (mode == 3 && d > 1) {
        const SpawnPoint& p = g_ref<SpawnPoint>(PointAddr(zone, i));
        const ObjectRecord& pl = ObjAt(gs.objects);
        // Dot product of the player-to-point vector with the last zone-to-zone direction. A
        // negative value means the point lies behind the way the player moved, and the pick steps
        // on once without being tested again.
        const i32 side = (p.z - pl.z) * gs.set_way[2] + (p.x - pl.x) * gs.set_way[0];
        if (side < 0) i = next(i);
    }
    // Keeps modes 1 and 3 from using the same point twice running. In mode 3 this can be a second
    // step after the one above.
    if ((mode == 1 || mode == 3) && d > 1 && i == gs.set_last_point) i = next(i);
    return i;
}

// Steps 16 to 18: the creature's variant, bytes and kind routine.
void SetUpCreature(GuestAddr obj, const SpawnPoint& p, u32 z) noexcept {
    GameState& gs = Gs();
    const EnemySet& set = Set();
    const u8 kind = set.kind;
    // Row number before clamping: level 2 with base 1 gives row 7, and each level moves three rows
    // on.
    const i32 r = gs.progress.creature_level * 3 + set.variant_base;
    u32 v = set.variant_base;
    i32 column = -1;
    GuestAddr row = 0;
    if (kind == kKindRaptor && gs.progress.raptor_special != 0) {
        v = 5;
        // Counts off the special raptors: 1 becomes 2 after the first, and 2 becomes 0 after the
        // second, which ends the special case.
        gs.progress.raptor_special = static_cast<i16>(gs.progress.raptor_special == 1 ? 2 : 0);
    } else if (kind == kKindRaptor || kind == kKindSeven) {
        const i32 last = kind == kKindRaptor ? 9 : 8;
        // The last rows, 9 and 8, match the ten and nine rows of the tables below; a larger table
        // needs these limits raised too.
        const i32 n = r < 0 ? 0 : (r > last ? last : r);  // a negative row uses row 0
        row = (kind == kKindRaptor ? kSetRaptorVariants : kKind7Variants) + 4 * static_cast<u32>(n);
        column = static_cast<i32>(Rand8() & 1);
        v = g_u8(row + static_cast<u32>(column));
    }
    ObjectRecord& o = ObjAt(obj);
    // The variant goes in the high four bits and the arrival in the low four: variant 5 with
    // arrival 4 gives 0x54.
    o.spawn_mode = static_cast<u8>(v * 16 | (p.arrival & 15));
    o.spawn_param = 32;
    o.think_delay = p.think_delay;
    o.hit_cooldown = p.byte_17b;
    o.spawn_18e = p.byte_18e;
    o.spawn_zone = static_cast<u8>(z);
    o.kind = kind;
    const bool family = kind == kKindRaptor || kind == kKindSeven;
    if (family && p.arrival != 0) o.flags |= 0x810;
    // The kind routine receives the finished record, so the position and the spawn fields must be
    // written before this call.
    RoutineCall(Kind_Routine(KindTable::Objects, kind), obj);
    if (!family) return;
    // Applies to the second column of a row whose third byte is 0, such as raptor row 7 (2, 4, 0,
    // 0) when variant 4 was drawn. The special raptor has column -1, so its row address of 0 is
    // not read.
    if (column == 1 && g_u8(row + 2) == 0) {
        // Set after the kind routine has run, so these values replace whatever it left in the two
        // fields.
        ObjAt(obj).spawn_param = 156;
        ObjAt(obj).shadow_height = 32640;
    }
    if (p.arrival == 4) {
        ObjAt(obj).floor_layer = static_cast<i16>(ObjAt(obj).floor_layer - 2);
        const u32 first = kind == kKindRaptor ? 66 : 58;
        Se_Play(obj, first + (Rand8() & 1));
    }
}

// Places a fresh object at a spawn point.
void PlaceAt(GuestAddr obj, const SpawnPoint& p) noexcept {
    ObjectRecord& o = ObjAt(obj);
    // The previous position is set as well, so the new object does not appear to have moved from
    // its slot's old coordinates.
    o.x = o.prev_x = p.x;
    o.y = o.prev_y = p.y;
    o.z = o.prev_z = p.z;
    o.yaw = p.yaw;
}

}  // namespace

VSN_IMAGE_TABLES(world_enemy_sets) {
    // Cry lists: {sound, delay} pairs, the last with delay 0, which ends the string.
    const std::string_view cries[6] = {
        {"\x5A\x03\x59", 3},
        {"\x58\x06\x59\x07\x58", 5},
        {"\x58\x05\x58\x06\x59", 5},
        {"\x59\x05\x59\x03\x5A\x03\x5B", 7},
        {"\x5B\x03\x5A\x06\x5A\x04\x5B", 7},
        {"\x5B\x05\x5A\x03\x5B\x13\x5A\x02\x5B", 9},
    };
    // The strings have odd lengths and end on a sound byte; the terminating zero serves as the
    // last pair's delay. The table holds one address per list.
    for (u32 i = 0; i < 6; ++i) b.words(kCryTable + 4 * i, {b.pool_string(cries[i])});
    // Four bytes a row: the first two are the variants SetUpCreature draws between, and the third
    // is its test for the second column.
    b.bytes(kSetRaptorVariants, {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 6, 6, 1, 0, 2, 3, 0, 0,
                                 3, 3, 1, 0, 4, 4, 1, 0, 2, 4, 0, 0, 4, 4, 1, 0, 5, 5, 1, 0});
    b.bytes(kKind7Variants, {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1,
                             0, 0, 1, 1, 1, 0, 2, 2, 1, 0, 2, 3, 0, 0, 3, 3, 1, 0});
}

// Returns the index of the first zone, in set order, that has the tested body's floor and contains
// its point, or 255 for none. Where zones overlap, the lower index wins.
u32 EnemySet_FindGroup(GuestAddr zones, u32 count) noexcept {
    const GameState& gs = Gs();
    const GuestAddr obj = gs.player_standin != 0 ? gs.player_standin : gs.objects;
    const ObjectRecord& o = ObjAt(obj);
    GuestAddr point = obj + offsetof(ObjectRecord, x);
    if (o.flags & kObjOnPart) {
        // A body of fewer than nine parts stands for itself.
        if (const GuestAddr part = o.parts ? Obj_Part(o.parts, kTestedPart) : 0) point = part + offsetof(PartRecord, x);
    }
    if (count > kMaxSetZones) count = kMaxSetZones;
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr z = zones + i * sizeof(EnemyZone);
        // The zone's floor byte is read as signed, so 0xFF matches floor layer -1.
        if (static_cast<i8>(g_ref<EnemyZone>(z).floor) != o.floor_layer) continue;
        if (PointInQuad(point, z)) return i;
    }
    return kNoZone;
}

// Writes the vector from the centre of zone a to the centre of zone b as four i16: x, 0, z, 0.
// Centres at x 1000 and 400 give -600. The length is not normalised; PickPoint uses only the sign
// of its product.
void EnemySet_Way(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    const EnemyZone& za = g_ref<EnemyZone>(a);
    const EnemyZone& zb = g_ref<EnemyZone>(b);
    const auto centre = [](const EnemyZone& z, u32 c) {
        // The corners are stored as x, z pairs, so c = 0 averages the x values and c = 1 the z
        // values.
        return (z.quad[c] + z.quad[c + 2] + z.quad[c + 4] + z.quad[c + 6]) / 4;
    };
    g_set_i16(out, static_cast<i16>(centre(zb, 0) - centre(za, 0)));
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, static_cast<i16>(centre(zb, 1) - centre(za, 1)));
    g_set_i16(out + 6, 0);
}

// Starts a list on the first channel. A channel is four bytes: object slot (0 when free),
// sequence, index of the next pair, and delay. A sequence of 0 or above 6 is silent.
void EnemySet_Cry(u32 sequence, u32 creature) noexcept {
    if (sequence < 1 || sequence > 6) return;
    const GuestAddr ch = VSN_GS_ADDR(set_cries);
    // While the channel is still playing a list, a new cry is dropped, not queued.
    if (g_u8(ch) != 0) return;
    const GuestAddr list = g_u32(kCryTable + 4 * (sequence - 1));
    g_set_u8(ch + 1, static_cast<u8>(sequence));
    g_set_u8(ch + 2, 0);
    // The first sound is played from the player's object; EnemySet_Cries plays the later ones from
    // the creature's own slot.
    Se_Play(Gs().objects, g_u8(list));
    const u8 delay = g_u8(list + 1);
    if (delay != 0) {
        // The channel is claimed only when another pair follows, so a list of one sound leaves it
        // free.
        g_set_u8(ch, static_cast<u8>(creature));
        g_set_u8(ch + 2, 1);
        g_set_u8(ch + 3, delay);
    }
}

void EnemySet_Cries(GuestAddr channels) noexcept {
    for (u32 n = 0; n < kCryChannels; ++n) {
        const GuestAddr ch = channels + 4 * n;
        const u8 object = g_u8(ch);
        if (object == 0) continue;
        const u8 delay = g_u8(ch + 3);
        // A delay of 3 is counted down over three calls and the sound plays on the fourth.
        if (delay != 0) {
            g_set_u8(ch + 3, static_cast<u8>(delay - 1));
            continue;
        }
        const u8 sequence = g_u8(ch + 1);
        // Frees the channel instead of reading an address from outside the six-entry table.
        if (sequence < 1 || sequence > 6) {
            g_set_u8(ch, 0);
            continue;
        }
        const GuestAddr pair = g_u32(kCryTable + 4 * (sequence - 1)) + 2u * g_u8(ch + 2);
        Se_Play(ObjSlot(object), g_u8(pair));
        const u8 next = g_u8(pair + 1);
        if (next != 0) {
            g_set_u8(ch + 2, static_cast<u8>(g_u8(ch + 2) + 1));
            g_set_u8(ch + 3, next);
        } else {
            g_set_u8(ch, 0);
        }
    }
}

void EnemySet_Light(GuestAddr point) noexcept {
    const SpawnPoint& p = g_ref<SpawnPoint>(point);
    // The point's light is stored one higher than the value passed on, so that 0 can mean no
    // light: 3 is written as 2.
    if (p.light == 0) return;
    const GuestAddr r = Light_Alloc();
    // With no free stage-effect slot the creature simply appears without its light.
    if (r == 0) return;
    g_set_u8(r + 1, kStageEffLight);
    g_set_u8(r + 2, static_cast<u8>(p.light - 1));
    g_set_i16(r + 0x0C, p.x);
    g_set_i16(r + 0x0E, p.y);
    g_set_i16(r + 0x10, p.z);
    g_set_i16(r + 0x12, 0);
    g_set_i16(r + 0x14, 0);
    g_set_i16(r + 0x16, p.yaw);
    g_set_i16(r + 0x18, 0);
}

void EnemySet_ClearWork() noexcept {
    g_fill(VSN_GS_ADDR(set_state), 0, kSetWorkBytes);
    // Zone 0 is a real zone, so a cleared byte would read as already standing in it. 0xFF makes
    // the next Tick that finds a zone call EnterZone with no previous zone.
    Gs().set_zone = 0xFF;
    Gs().set_small_zone = 0xFF;
}

// One tick of the set: a chain of gates, each returning early, with at most one creature spawned
// at the end. The order is part of the behaviour, since a gate that returns also holds back the
// timer and the random draws below it.
void EnemySet_Tick() noexcept {
    GameState& gs = Gs();
    if (gs.player_standin != 0) {
        Flag_Set(kFlagSetSpawned, 0);
        Flag_Set(kFlagSetZoneFull, 0);
    }
    // Runs ahead of the gates, so a cry already started finishes even when spawning has stopped.
    EnemySet_Cries(VSN_GS_ADDR(set_cries));
    if (gs.enemy_set == 0 || Set().zone_count == 0) return;
    EnemySet& set = Set();
    // 3. The special raptor rule.
    if (set.kind == kKindRaptor && gs.progress.raptor_special != 0) {
        gs.set_raptor_rule = 1;
        // Special value 1 allows two raptors. If the first came in an earlier visit, the value is
        // 2 with nothing spawned yet, and only the one left over is allowed.
        set.spawn_limit = gs.progress.raptor_special == 2 && gs.set_spawned == 0 ? 1 : 2;
    }
    // 4. The room's kill cap.
    u8* kills = KillCount();
    // 255 means no cap, and the room's kill count is also set back to 0 on each tick that gets
    // here.
    if (set.kill_cap == 255) {
        if (kills) *kills = 0;
    } else {
        u32 cap = set.kill_cap;
        // Hard raises the cap by 20 but holds it to 250, within the range of a byte: 10 becomes 30
        // and 240 becomes 250.
        if (Hard()) cap = (cap < 230 ? cap : 230) + 20;
        if (kills && *kills >= cap) {
            Flag_Set(kFlagKillCap, 1);
            return;
        }
    }
    // 5. The spawn limit.
    u32 limit = set.spawn_limit;
    // Ten more on hard, held to 250. The special raptor rule keeps its exact count of one or two.
    if (Hard() && !gs.set_raptor_rule) limit = (limit < 240 ? limit : 240) + 10;
    if (gs.set_spawned >= limit) return;
    // 6. Camera zones off: the timer only counts down.
    if (Flag_Check(kFlagCamZonesOff)) {
        // A timer that reaches 0 here stays there, so the next tick that passes the gates in the
        // same zone can spawn at once.
        if (gs.set_spawn_timer > 0) --gs.set_spawn_timer;
        return;
    }
    // 7, 8. The zone.
    const u32 z = EnemySet_FindGroup(ZoneAddr(0), set.zone_count);
    if (z == kNoZone) {
        // The spawn timer stands still while the player is outside the zones.
        gs.set_outside = 1;
        return;
    }
    if (z != gs.set_zone) EnterZone(z);
    else if (gs.set_outside == 1 && !gs.set_return_armed) ArmReturnWait();
    // 9. Spawn points and the zone's limit.
    const EnemyZone& zone = Zone(z);
    const u32 d = zone.point_count;
    if (d == 0) return;
    if (gs.set_zone_spawned[z] >= zone.zone_limit) {
        if (gs.player_standin != 0) Flag_Set(kFlagSetZoneFull, 1);
        return;
    }
    // 10. The alive limit.
    if (Living(set.kind) >= gs.set_alive_limit) {
        // The results are dropped; the calls only move the random sequence on. The timer is not
        // counted down while the zone is full.
        Rand8();
        Rand8();
        return;
    }
    // 11. The timer.
    if (gs.set_spawn_timer != 0) --gs.set_spawn_timer;
    // In this room the full zone limit replaces any reduction made by EnterZone; the alive check
    // above sees it from the next tick.
    if (gs.stage == 0 && gs.room == 1) gs.set_alive_limit = zone.alive_limit;
    if (gs.set_spawn_timer != 0) return;
    // 12. Spawn: the next timer.
    gs.set_return_armed = 0;
    if (gs.player_standin != 0) Flag_Set(kFlagSetSpawned, 1);
    // A base of 20 with a draw of 9 gives 26, or 6 on hard. The result is at least 5.
    i32 t = static_cast<i32>(zone.base_wait) + static_cast<i32>(Rand8() & 15) - 3;
    if (t < 0) t = static_cast<i32>(Rand8() & 3);
    if (Hard()) t /= 4;
    if (t <= 4) t = 5;
    gs.set_spawn_timer = static_cast<i16>(t);
    // 13, 14. The point and the object.
    const u32 i = PickPoint(zone, d);
    gs.set_last_point = static_cast<u8>(i);
    const u32 n = FreeSlot();
    // The new timer is already set, so a failed search waits a full interval before another try.
    // The spawn counts are not touched.
    if (n == 0) return;
    Obj_Init(n);
    // 15. Placed, counted, heard and lit.
    const GuestAddr obj = ObjSlot(n);
    const GuestAddr point = PointAddr(zone, i);
    const SpawnPoint& p = g_ref<SpawnPoint>(point);
    // Counted only once a slot has been found; these totals feed the set limit and the zone limit
    // above.
    gs.set_spawned = static_cast<u8>(gs.set_spawned + 1);
    gs.set_zone_spawned[z] = static_cast<u8>(gs.set_zone_spawned[z] + 1);
    Flag_Set(kFlagCreature, 1);
    PlaceAt(obj, p);
    EnemySet_Cry(p.cry, n);
    EnemySet_Light(point);
    SetUpCreature(obj, p, z);
}

// Spawns the small creatures while the player bleeds. It shares the set's zones and points but has
// its own timer and limit, and does not add to the set's spawn counts.
void EnemySet_Small() noexcept {
    GameState& gs = Gs();
    if (gs.objects == 0) return;
    const i16 bleeding = g_i16(gs.objects + kBleedFrames);
    if (bleeding == 0) return;
    if (gs.player_standin != 0) {
        Flag_Set(kFlagSetSpawned, 0);
        Flag_Set(kFlagSetZoneFull, 0);
        return;
    }
    if (gs.enemy_set == 0 || Set().zone_count == 0 || Set().small_allowed == 0) return;
    const EnemySet& set = Set();
    u32 z;
    if (Flag_Check(kFlagCamZonesOff)) {
        z = gs.set_small_zone;
        if (z >= set.zone_count) return;  // a zone byte past the zones is none
    } else {
        z = EnemySet_FindGroup(ZoneAddr(0), set.zone_count);
        if (z == kNoZone) return;
    }
    const EnemyZone& zone = Zone(z);
    const u32 d = zone.point_count;
    if (d == 0) return;
    // Stored before the return below, so EnterZone sees a nonzero limit even when the bleeding
    // counter is too high for a spawn.
    gs.set_small_limit = Living(set.kind) < 3 ? 5 : 1;
    if (bleeding > 1050) return;
    // The limit falls by one for every 210 on the counter: 100 allows 5, 420 allows 3, 1049 allows
    // 1. At 1050 it is 0 and nothing spawns; the return above keeps it from going negative.
    const i32 cap = 5 - bleeding / 210;
    if (static_cast<i32>(gs.set_small_limit) > cap) gs.set_small_limit = static_cast<u8>(cap);
    if (Living(kKindSmall) >= gs.set_small_limit) {
        Rand8();
        Rand8();
        return;
    }
    if (gs.set_small_timer > 0) --gs.set_small_timer;
    if (gs.set_small_timer != 0) return;
    // Gives 15 to 46 ticks, or 7 to 23 on hard.
    i32 t = static_cast<i32>(Rand8() & 31) + 15;
    if (Hard()) {
        t /= 2;
        if (t < 5) t = 5;
    }
    gs.set_small_timer = static_cast<i16>(t);
    const u32 r1 = Rand8(), r2 = Rand8();
    const u32 a = ((r1 + r2) & 0xFF) % d;
    gs.set_small_point = static_cast<u8>(a);
    const u32 n = FreeSlot();
    if (n == 0) return;
    Obj_Init(n);
    const GuestAddr obj = ObjSlot(n);
    const SpawnPoint& p = g_ref<SpawnPoint>(PointAddr(zone, a));
    PlaceAt(obj, p);
    ObjectRecord& o = ObjAt(obj);
    o.spawn_param = 0;
    o.kind = kKindSmall;
    // Turns the creature 256 to 511 units below the point's own angle. It must follow PlaceAt,
    // which writes the plain yaw.
    o.yaw = static_cast<i16>(p.yaw + static_cast<i32>(Rand8() & 255) - 511);
    RoutineCall(Kind_Routine(KindTable::Objects, kKindSmall), obj);
}
