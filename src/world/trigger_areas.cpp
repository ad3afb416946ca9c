// The trigger-area scan and the kind routines of the areas.
#include "world/trigger_areas.h"

#include <cstddef>
#include <cstdio>

#include "gfx/core/geometry.h"
#include "gfx/core/point_in_quad.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/aot_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/script_control.h"
#include "ui/menu_task.h"
#include "world/messages.h"
#include "world/screen_effects.h"
#include "world/script.h"

namespace {

// Each frame the active area records are tested in table order against the player or the probe
// point, and one that fires runs the routine its kind selects in the id table, with the record's
// address as argument. The records are also live state: a lock counts its remaining hits in its
// own data, and zeroing a record's flags takes the area out of later scans. Locks and doors meet
// only through the door flag group: AOT_Kind10 sets a flag there, and AOT_Door and AOT_Kind11 read
// it.
constexpr u8 kTypeAct = 0, kTypeHeld = 2, kTypeProbe = 3;
constexpr u32 kMessageKindAnswer = 3;
constexpr i32 kMessageX = 30, kMessageY = 190;
constexpr u8 kMessageHoldBit = 0x02;  // a held-button area's box waits for the button's release
constexpr i16 kAheadDistance = 400;
constexpr u32 kDebrisRows = 8;
constexpr u32 kSoundLockHit = 38, kSoundLockOpen = 39;
constexpr u8 kScriptRequestStop = 3;

u8 TypeOf(u8 flags) noexcept { return (flags & kAotTypeMask) >> kAotTypeShift; }
u32 AreaNumber(GuestAddr area) noexcept { return (area - kAotTable) / kAotSize; }
GuestAddr Player() noexcept { return Gs().objects; }

// The line for an index of an area's data outside its pool.
void ReportIndex(GuestAddr area, u32 index) noexcept {
    std::fprintf(stderr, "aot: area %d index %d out of range (skipped)\n", static_cast<int>(AreaNumber(area)),
                 static_cast<int>(index));
}

// ObjEffRecord n of the pool, or 0 (reported) when n lies outside it.
GuestAddr ObjEffOf(GuestAddr area, u32 n) noexcept {
    // A pool that is not set up counts as out of range too, so a caller has one test to make, for
    // 0. The index is unsigned, so a negative word from the record is refused by the same
    // comparison.
    if (Gs().obj_effects == 0 || n >= g_u32(kObjEffCount)) {
        ReportIndex(area, n);
        return 0;
    }
    return Gs().obj_effects + n * kObjEffSize;
}

// EffectObject n of the pool, or 0 (reported) when n lies outside it.
GuestAddr EffectOf(GuestAddr area, u32 n) noexcept {
    if (Gs().effect_objects == 0 || n >= g_u32(kEffectCount)) {
        ReportIndex(area, n);
        return 0;
    }
    return Gs().effect_objects + n * kEffectObjectSize;
}

// The message box with an answer; a held-button area's box waits for release.
void ShowAnswer(GuestAddr area, i32 x, i32 y, GuestAddr text) noexcept {
    // The hold bit is ORed into the box's first byte, which keeps the bits already there. A result
    // of 0 leaves no box to mark.
    const GuestAddr m = Message_Show(x, y, text, kMessageKindAnswer);
    if (m != 0 && TypeOf(AotAt(area).flags) == kTypeHeld) g_set_u8(m, g_u8(m) | kMessageHoldBit);
}

// The GameText of lock message n; a number without a text shows message 1's.
GuestAddr LockText(u32 n) noexcept {
    // The range test comes before the read, so numbers of 6 and up never index the table. With the
    // table built below, lock 3 reads 0 and lock 9 is out of range, and both end at message 1's
    // text.
    const GuestAddr text = n < kLockMessages ? g_u32(kLockMessageTable + 4 * n) : 0;
    return text != 0 ? text : kLockText1;
}

// The sub-weapon: the high byte of the weapon word.
u32 SubWeapon() noexcept { return Gs().progress.weapon_word >> 8; }

// The tested point of an area of types 0 to 2 into `point` (3 x i16).
void TestPoint(GuestAddr player, u8 flags, GuestAddr point) noexcept {
    const ObjectRecord& p = ObjAt(player);
    i16 x = p.x, y = p.y, z = p.z;
    if (flags & kAotAhead) {
        // The rotation goes into the player's own world matrix, not into a temporary, so testing
        // an ahead area also refreshes that matrix from the current angles.
        const GuestAddr matrix = player + offsetof(ObjectRecord, world);
        RotMatrix(player + offsetof(ObjectRecord, pitch), matrix);
        const GuestAddr v = Scratch_Alloc(8);
        g_set_i16(v, 0);
        g_set_i16(v + 2, 0);
        // The vector (0, 0, 400) is turned by the player's angles and then added to the position;
        // with all angles 0 the tested point is simply z + 400.
        g_set_i16(v + 4, kAheadDistance);
        g_set_i16(v + 6, 0);
        ApplyMatrixSV(matrix, v, v);
        x = static_cast<i16>(x + g_i16(v));
        y = static_cast<i16>(y + g_i16(v + 2));
        z = static_cast<i16>(z + g_i16(v + 4));
        Scratch_Free(8);
    }
    g_set_i16(point, x);
    g_set_i16(point + 2, y);
    g_set_i16(point + 4, z);
}

// The probe conditions of a type-3 area.
bool ProbeFires(const AotRecord& a, GuestAddr area) noexcept {
    if (!Flag_Check(kFlagProbe)) return false;
    if (!PointInQuad(kProbePoint, area + offsetof(AotRecord, quad))) return false;
    // The height becomes a level by division that truncates toward zero: y = -1800 gives 1, y =
    // -3600 gives 3, and everything from -999 to 999 gives 0.
    if (static_cast<i8>(a.level) != g_i16(kProbePoint + 2) / -1000) return false;
    const u32 kind = a.flags & 0xF0;
    const u32 probe = g_u32(kProbeKindWord);
    // Kinds 0x10 and 0x20 must equal the whole probe word, while 0x30 compares its low byte only:
    // a word of 0x130 fires kind 0x30, but 0x110 does not fire 0x10. Other kinds accept whatever
    // probe is there.
    if (kind == 0x10 || kind == 0x20) return probe == kind;
    if (kind == 0x30) return (probe & 0xFF) == 0x30;
    return true;
}

// True when the tested point of an area of types 0 to 2 lies in its quad.
// The scratch stack is given back before any kind routine runs: a door's
// task change never returns here.
bool PointFires(GuestAddr player, GuestAddr area) noexcept {
    const GuestAddr point = Scratch_Alloc(8);
    TestPoint(player, AotAt(area).flags, point);
    const bool in = PointInQuad(point, area + offsetof(AotRecord, quad)) != 0;
    Scratch_Free(8);
    return in;
}

}  // namespace

VSN_IMAGE_TABLES(world_trigger_areas) {
    // The position in this list is the kind stored in the record, so the 0 at position 4 must stay
    // to keep AOT_Item at 5 and the later kinds in place.
    b.ids(kAotKindTable,
          {rid::AOT_Door, rid::AOT_Event, rid::AOT_Message, rid::AOT_Flag, 0, rid::AOT_Item, rid::AOT_EffectStart,
           rid::AOT_Kind7, rid::AOT_Menu, rid::AOT_Wait, rid::AOT_Kind10, rid::AOT_Kind11});
    // Lock debris: {height offset, angle, variant, 0} for the hits that leave 2, 1 and 0.
    const i16 heights[24] = {-1770, -1610, -1580, -1460, -1300, -1260, -1100, -900,  -1460, -1600, -1550, -1360,
                             -1260, -1260, -1160, -1060, -1770, -1480, -1180, -1360, -1100, -1060, -900,  -700};
    const i16 angles[24] = {1040, 1088, 3056, 3056, 3056, 3040, 3032, 3024, 1008, 1280, 1536, 2528,
                            2656, 2688, 2960, 3040, 1040, 1088, 1152, 3072, 2976, 2992, 2776, 2704};
    const u8 variants[24] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 4, 5, 7, 0, 5, 0, 4, 5, 7, 2, 0, 1, 3, 5, 5};
    // Each row takes 6 bytes, three halves. Row 8, the first of the second hit, lies at offset 48
    // and holds -1460, 1008 and 6.
    for (u32 r = 0; r < 24; ++r)
        b.halves(kLockDebrisTable + 6 * r,
                 {static_cast<u16>(heights[r]), static_cast<u16>(angles[r]), static_cast<u16>(variants[r])});
    // Only lock message 1's text is known; the others hold 0 and show it.
    b.words(kLockMessageTable, {0, kLockText1, 0, 0, 0, 0});
    // The two lock texts' words are not known here: each is an empty text.
    b.halves(kLockText1, {0xF000});
    b.halves(kLockReleasedText, {0xF000});
}

u32 Aot_Tick(u32) noexcept {
    // Clearing group 10 before the scan, not after it, lets the marks AOT_Wait sets stay readable
    // until the next tick.
    g_fill(VSN_GS_ADDR(flags10), 0, 32);
    if (Player() != 0 && ObjAt(Player()).state == 1) AOT_Check();
    // These three are cleared even when the scan was skipped, so a press or probe made in another
    // player state cannot fire an area in a later frame.
    Flag_Set(kFlagActPressed, 0);
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagProbe, 0);
    return 0;
}

void AOT_Check() noexcept {
    const GuestAddr player = Player();
    const ObjectRecord& p = ObjAt(player);
    const u32 sub = SubWeapon();
    // Under action 10 with sub-weapon 3 or 6, only areas that carry kAotRestricted are considered.
    const bool restricted = p.action == 10 && (sub == 3 || sub == 6);
    for (u32 i = 0; i < kAotCount; ++i) {
        const GuestAddr area = kAotTable + i * kAotSize;
        const AotRecord& a = AotAt(area);
        if (!(a.flags & kAotActive)) continue;
        if (restricted && !(a.flags & kAotRestricted)) continue;
        const u8 type = TypeOf(a.flags);
        if (type == kTypeProbe) {
            if (!ProbeFires(a, area)) continue;
        } else {
            if (static_cast<i8>(a.level) != ObjAt(player).floor_layer) continue;
            // The input flag is read again for each area because a kind routine run earlier in the
            // same scan, such as AOT_EffectStart, can switch input off.
            const bool input_on = !Flag_Check(kFlagInputOff);
            if (type == kTypeAct && !(Flag_Check(kFlagActPressed) && input_on)) continue;
            if (type == kTypeHeld && !(Flag_Check(kFlagActHeld) && input_on)) continue;
            if (!PointFires(player, area)) continue;
        }
        RoutineCall(g_u32(kAotKindTable + 4 * a.kind), area);
        // The flags are read after the routine has run. A lock that has just opened has zeroed
        // them, so the scan ends there even if the area was a touch or probe area.
        if (!(AotAt(area).flags & kAotTouch)) break;
    }
}

void Aot_Reset() noexcept {
    Gs().aot_table = kAotTable;
    // Only the flags are cleared; the other fields keep old values, which the scan ignores while
    // kAotActive is off.
    for (u32 i = 0; i < kAotCount; ++i) AotAt(kAotTable + i * kAotSize).flags = 0;
}

GuestAddr Eff_AllocBack() noexcept {
    const GuestAddr pool = Gs().obj_effects;
    const i32 count = static_cast<i32>(g_u32(kObjEffCount));
    // The arithmetic is signed so that a pool smaller than the two shares gives a negative n and
    // no search. With 96 records and shares of 36 together, n is 60 and records 95 down to 36 are
    // tried.
    const i32 n = count - static_cast<i32>(Gs().obj_effect_reserve) - static_cast<i32>(kObjEffAllocCount);
    if (pool == 0) return 0;
    for (i32 k = 0; k < n; ++k) {
        const GuestAddr e = pool + static_cast<u32>(count - 1 - k) * kObjEffSize;
        if (ObjEffAt(e).flags & kObjEffInUse) continue;
        g_fill(e, 0, kObjEffSize);
        ObjEffAt(e).flags = kObjEffInUse;
        return e;
    }
    return 0;
}

// ---- Kind routines ------------------------------------------------------------

u32 AOT_Door(u32 area) noexcept {
    const AotRecord& a = AotAt(area);
    if (TypeOf(a.flags) != kTypeProbe && (a.flags & kAotNoCheckpoint)) Gs().skip_checkpoint = 1;
    const u8 lock = a.data[0x0C];
    const u8 door_bit = a.data[0x0D];
    // Lock number 0 means the door has no lock; otherwise the door's flag must have been set, for
    // example by AOT_Kind10.
    if (lock == 0 || Flag_Check(kFlagGroupDoors, door_bit)) {
        // The word keeps the address of this record's data, not a copy. Clearing the flags of all
        // areas below leaves that data intact for its reader.
        g_set_u32(kDoorRecordWord, area + offsetof(AotRecord, data));
        for (u32 i = 0; i < kAotCount; ++i) AotAt(kAotTable + i * kAotSize).flags = 0;
        Shake_Set(-1, 0, 0);
        Frame_Draw();
        Task_Change(rid::Door_Task);  // does not return inside a task
        return 0;
    }
    // The lock number that kept the door shut also picks the message.
    ShowAnswer(area, 0, 0, LockText(lock));
    return 0;
}

u32 AOT_Event(u32 area) noexcept {
    const AotRecord& a = AotAt(area);
    // Both values are narrowed to signed types, so a byte of 0xFF is passed on as -1.
    Script_StartThread(static_cast<i8>(a.data[0]), static_cast<i16>(g_u32(area + 0x18)));
    return 0;
}

u32 AOT_Message(u32 area) noexcept {
    // The record holds an offset from the start of the script block, not an address.
    ShowAnswer(area, kMessageX, kMessageY, Gs().script_block + g_u32(area + 0x14));
    return 0;
}

// The area's record may have been rewritten since op 0x33 checked it: a flag
// past its group's count is not set.
u32 AOT_Flag(u32 area) noexcept {
    const AotRecord& a = AotAt(area);
    if (Flag_Fits(a.data[0], a.data[1])) Flag_Set(a.data[0], a.data[1], a.data[2]);
    return 0;
}

u32 AOT_Item(u32 area) noexcept {
    const AotRecord& a = AotAt(area);
    // The last argument packs two values: data[7] in the high byte and the area number in the low
    // one, so data[7] = 2 for area 5 gives 517. Area numbers stop at 31 and cannot spill into the
    // high byte.
    Menu_Open(1, g_u32(area + 0x14) & 0xFFFF, a.data[6], static_cast<u32>(g_i16(area + 0x18)),
              a.data[7] * 256u + AreaNumber(area));
    return 0;
}

u32 AOT_EffectStart(u32 area) noexcept {
    // From here on act and held areas are skipped until this flag is cleared.
    Flag_Set(kFlagInputOff, 1);
    const GuestAddr e = ObjEffOf(area, g_u32(area + 0x14));
    if (e == 0) return 0;
    ObjEffAt(e).kind = 2;
    ObjEffAt(e).slot = 1;
    return 0;
}

u32 AOT_Kind7(u32) noexcept {
    Flag_Set(kFlagPlayerFrozen, 1);
    g_ref<ScriptControl>(kScriptControl).request = kScriptRequestStop;
    return 0;
}

u32 AOT_Menu(u32) noexcept {
    Menu_Open(2, 0, 0, 0, 0);
    return 0;
}

u32 AOT_Wait(u32 area) noexcept {
    const AotRecord& a = AotAt(area);
    const u8 answer = a.data[5];
    // The used item is consumed by writing 0xFF, so one use starts the thread once, although the
    // area may fire again in the next frame.
    if (Gs().item_used == answer) {
        Gs().item_used = 0xFF;
        Script_StartThread(static_cast<i8>(a.data[4]), static_cast<i16>(g_u32(area + 0x14)));
    }
    // The mark is set on each firing, whether or not the item matched. The 32 bytes cleared by
    // Aot_Tick hold 256 flags, so every byte value of the answer has its own.
    Flag_Set(10, answer, 1);
    return 0;
}

u32 AOT_Kind10(u32 area) noexcept {
    AotRecord& a = AotAt(area);
    const GuestAddr player = Player();
    const u32 sub = SubWeapon();
    const u8 lock_type = a.data[0];
    const u8 door_bit = a.data[1];
    // Lock type 2 gives way to sub-weapons 1 and 7 after several hits; type 1, further down, opens
    // at once to 2 and 8. Other pairs do nothing.
    if ((sub == 1 || sub == 7) && lock_type == 2) {
        Se_Play(player, kSoundLockHit);
        const u32 hits = a.data[2];
        // data[2] is the number of hits still needed, from 3 down to 1: 3 picks rows 0 to 7, 2
        // picks 8 to 15 and 1 picks 16 to 23.
        const u32 first = (3 - hits) * kDebrisRows;
        for (u32 r = first; r < first + kDebrisRows; ++r) {
            const GuestAddr row = kLockDebrisTable + 6 * r;
            const GuestAddr e = Eff_AllocBack();
            // With no free effect a piece of debris is left out, but the hit still counts.
            if (e == 0) continue;
            ObjEffRecord& d = ObjEffAt(e);
            d.kind = 8;
            d.flags |= 7;
            d.mesh = g_u32(area + 0x18);
            d.x = g_i16(kProbePoint);
            d.y = static_cast<i16>(g_i16(kProbePoint + 2) + g_i16(row));
            d.z = g_i16(kProbePoint + 4);
            // Angles wrap at 4096: a row angle of 3056 with a yaw of 2048 gives 5104, stored as
            // 1008.
            d.roll = static_cast<i16>((g_i16(row + 2) + ObjAt(player).yaw) & 0xFFF);
            d.state = g_u8(row + 4);
        }
        a.data[2] = static_cast<u8>(hits - 1);
        // The last hit sets the door's flag and retires the area. The lock's effect changes state
        // at the first hit of three (2 left) and at the last, and not at the one between.
        if (a.data[2] == 0) {
            Flag_Set(kFlagGroupDoors, door_bit, 1);
            a.flags = 0;
            if (const GuestAddr lock = EffectOf(area, a.data[3])) EffAt(lock).state_word = 3;
        } else if (a.data[2] == 2) {
            if (const GuestAddr lock = EffectOf(area, a.data[3])) EffAt(lock).state_word = 2;
        }
    } else if ((sub == 2 || sub == 8) && lock_type == 1) {
        if (const GuestAddr lock = EffectOf(area, g_u32(area + 0x18))) {
            EffAt(lock).r = 0;
            EffAt(lock).g = 255;
            EffAt(lock).b = 0;
        }
        Se_Play(player, kSoundLockOpen);
        Flag_Set(kFlagGroupDoors, door_bit, 1);
        a.flags = 0;
    }
    return 0;
}

u32 AOT_Kind11(u32 area) noexcept {
    // This calls Message_Show directly, not ShowAnswer, so the box never gets the hold bit, even
    // from a held area.
    const GuestAddr text = Flag_Check(kFlagGroupDoors, AotAt(area).data[0]) ? kLockReleasedText : kLockText1;
    Message_Show(kMessageX, kMessageY, text, kMessageKindAnswer);
    return 0;
}

VSN_ROUTINE_TABLE(world_trigger_areas, VSN_ROUTINE(AOT_Door), VSN_ROUTINE(AOT_Event), VSN_ROUTINE(AOT_Message),
                  VSN_ROUTINE(AOT_Flag), VSN_ROUTINE(AOT_Item), VSN_ROUTINE(AOT_EffectStart), VSN_ROUTINE(AOT_Kind7),
                  VSN_ROUTINE(AOT_Menu), VSN_ROUTINE(AOT_Wait), VSN_ROUTINE(AOT_Kind10), VSN_ROUTINE(AOT_Kind11));
