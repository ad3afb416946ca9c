// The script opcodes that place trigger areas (0x30 to 0x3B) and run one
// at once (0x3E). Every area index and every index an area stores is checked
// through Script_RecordAddr, and every flag through Script_FlagFits: a bad one
// stops the thread and places nothing.
#include <cstddef>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/aot_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/obj_eff_record.h"
#include "world/script.h"
#include "world/script_op_support.h"
#include "world/trigger_areas.h"

using namespace script_ops;

namespace {

constexpr u8 kAotDoorFlags = 0x09;  // active, type 2 (a script's type 1 becomes type 3)
constexpr u8 kKindItem = 5;
constexpr i32 kNoMarker = 255;
constexpr u8 kLockHits = 3;

// Places area s[base]: flags s[base - 1] | 1 (| extra), level s[base - 2], the
// quad from s[base - 3] (x0) down to s[base - 10] (z3), the kind; its data
// cleared. 0 (the thread stopped) for a bad index.
GuestAddr Place(GuestAddr t, const i32* s, u32 base, u8 kind, u8 extra = 0) noexcept {
    const GuestAddr area = Script_RecordAddr(t, kScriptRecArea, s[base]);
    if (area == 0) return 0;
    AotRecord& a = AotAt(area);
    a.flags = static_cast<u8>(s[base - 1] | 1 | extra);
    a.kind = kind;
    a.level = static_cast<u8>(s[base - 2]);
    for (u32 k = 0; k < 8; ++k) a.quad[k] = static_cast<i16>(s[base - 3 - k]);
    return area;
}

}  // namespace

// Door area: six door words, the lock message and the door flag bit.
u32 ScrOp_AotDoor(GuestAddr t) noexcept {
    i32 s[19];
    if (!Script_Args(t, 19, s)) return 1;
    if (!Script_FlagFits(t, kFlagGroupDoors, static_cast<u8>(s[0]))) return 1;
    const GuestAddr area = Place(t, s, 18, 0, kAotDoorFlags);
    if (area == 0) return 1;
    for (u32 k = 0; k < 6; ++k) g_set_i16(area + 0x14 + 2 * k, static_cast<i16>(s[7 - k]));
    g_set_u8(area + 0x20, static_cast<u8>(s[1]));
    g_set_u8(area + 0x21, static_cast<u8>(s[0]));
    return Next(t);
}

// Event area: a thread and its subroutine.
u32 ScrOp_Aot31(GuestAddr t) noexcept {
    i32 s[13];
    if (!Script_Args(t, 13, s)) return 1;
    const GuestAddr area = Place(t, s, 12, 1);
    if (area == 0) return 1;
    g_set_u8(area + 0x14, static_cast<u8>(s[1]));
    g_set_u32(area + 0x18, static_cast<u32>(s[0]));
    return Next(t);
}

// Message area: a text offset from the subroutine table.
u32 ScrOp_Aot32(GuestAddr t) noexcept {
    i32 s[13];
    if (!Script_Args(t, 13, s)) return 1;
    const GuestAddr area = Place(t, s, 12, 2);
    if (area == 0) return 1;
    g_set_u32(area + 0x14, static_cast<u32>(s[1]));
    return Next(t);
}

// Flag area: group, bit and value.
u32 ScrOp_Aot33(GuestAddr t) noexcept {
    i32 s[14];
    if (!Script_Args(t, 14, s)) return 1;
    if (!Script_FlagFits(t, static_cast<u8>(s[2]), static_cast<u8>(s[1]))) return 1;
    const GuestAddr area = Place(t, s, 13, 3);
    if (area == 0) return 1;
    g_set_u8(area + 0x14, static_cast<u8>(s[2]));
    g_set_u8(area + 0x15, static_cast<u8>(s[1]));
    g_set_u8(area + 0x16, static_cast<u8>(s[0]));
    return Next(t);
}

// Item area, unless the item is taken; with a marker, the turning pick-up
// model stands over the middle of the quad.
u32 ScrOp_AotItem(GuestAddr t) noexcept {
    i32 s[17];
    if (!Script_Args(t, 17, s)) return 1;
    if (s[5] != 0) {
        if (!Script_FlagFits(t, kFlagGroupFloorItems, static_cast<u32>(s[5]))) return 1;
        if (Flag_Check(kFlagGroupFloorItems, static_cast<u32>(s[5]))) return Next(t);
    }
    GuestAddr marker = 0;
    if (s[1] != kNoMarker) {
        marker = Script_RecordAddr(t, kScriptRecObjEff, s[1]);
        if (marker == 0) return 1;
    }
    const GuestAddr area = Place(t, s, 16, kKindItem);
    if (area == 0) return 1;
    g_set_i16(area + 0x18, static_cast<i16>(s[5]));
    g_set_u32(area + 0x14, static_cast<u32>(s[4]));
    g_set_u8(area + 0x1A, static_cast<u8>(s[3]));
    g_set_u8(area + 0x1B, static_cast<u8>(s[1] + 12));
    if (marker != 0) {
        const AotRecord& a = AotAt(area);
        ObjEffRecord& m = ObjEffAt(marker);
        m.flags = 7;
        m.kind = 1;
        m.depth_mode = 0;
        m.fixed_slot = 10;
        m.slot = static_cast<u8>(s[2]);
        m.mesh = static_cast<u32>(s[0]);
        m.x = static_cast<i16>((a.quad[0] + a.quad[2] + a.quad[4] + a.quad[6]) / 4);
        m.z = static_cast<i16>((a.quad[1] + a.quad[3] + a.quad[5] + a.quad[7]) / 4);
        m.y = static_cast<i16>(static_cast<i8>(a.level) * -1000 - 100);
    }
    return Next(t);
}

// Object-effect area: the effect index past the allocator's twelve.
u32 ScrOp_Aot36(GuestAddr t) noexcept {
    i32 s[12];
    if (!Script_Args(t, 12, s)) return 1;
    if (Script_RecordAddr(t, kScriptRecObjEff, s[0]) == 0) return 1;
    const GuestAddr area = Place(t, s, 11, 6);
    if (area == 0) return 1;
    g_set_u32(area + 0x14, static_cast<u32>(s[0] + 12));
    return Next(t);
}

// Areas without data: kind 7 (the threads stop) and kind 8 (the shop).
u32 ScrOp_Aot37(GuestAddr t) noexcept {
    i32 s[11];
    if (!Script_Args(t, 11, s)) return 1;
    return Place(t, s, 10, 7) ? Next(t) : 1;
}

u32 ScrOp_Aot38(GuestAddr t) noexcept {
    i32 s[11];
    if (!Script_Args(t, 11, s)) return 1;
    return Place(t, s, 10, 8) ? Next(t) : 1;
}

// Wait area: answer value, thread and subroutine.
u32 ScrOp_Aot39(GuestAddr t) noexcept {
    i32 s[14];
    if (!Script_Args(t, 14, s)) return 1;
    const GuestAddr area = Place(t, s, 13, 9);
    if (area == 0) return 1;
    g_set_u8(area + 0x19, static_cast<u8>(s[2]));
    g_set_u8(area + 0x18, static_cast<u8>(s[1]));
    g_set_u32(area + 0x14, static_cast<u32>(s[0]));
    return Next(t);
}

// Lock area of three hits, unless the door is open already (a type-1 lock
// then shows green).
u32 ScrOp_Aot3A(GuestAddr t) noexcept {
    i32 s[15];
    if (!Script_Args(t, 15, s)) return 1;
    if (!Script_FlagFits(t, kFlagGroupDoors, static_cast<u8>(s[2]))) return 1;
    // The door flag comes first: an open door reads its EffectObject only to
    // show a type-1 lock green.
    if (Flag_Check(kFlagGroupDoors, static_cast<u8>(s[2]))) {
        if (s[3] == 1) {
            const GuestAddr shown = Script_RecordAddr(t, kScriptRecEffectObject, s[1]);
            if (shown == 0) return 1;
            EffAt(shown).r = 0;
            EffAt(shown).g = 255;
            EffAt(shown).b = 0;
        }
        return Next(t);
    }
    if (Script_RecordAddr(t, kScriptRecEffectObject, s[1]) == 0) return 1;
    if (Script_RecordAddr(t, kScriptRecEffectObject, static_cast<u8>(s[0])) == 0) return 1;
    const GuestAddr area = Place(t, s, 14, 10);
    if (area == 0) return 1;
    g_set_u8(area + 0x14, static_cast<u8>(s[3]));
    g_set_u8(area + 0x15, static_cast<u8>(s[2]));
    g_set_u32(area + 0x18, static_cast<u32>(s[1]));
    g_set_u8(area + 0x16, kLockHits);
    g_set_u8(area + 0x17, static_cast<u8>(s[0]));
    return Next(t);
}

// Lock-message area: the door flag bit.
u32 ScrOp_Aot3B(GuestAddr t) noexcept {
    i32 s[12];
    if (!Script_Args(t, 12, s)) return 1;
    if (!Script_FlagFits(t, kFlagGroupDoors, static_cast<u8>(s[0]))) return 1;
    const GuestAddr area = Place(t, s, 11, 11);
    if (area == 0) return 1;
    g_set_u8(area + 0x14, static_cast<u8>(s[0]));
    return Next(t);
}

// Runs area s0's kind routine at once; an item area yields.
u32 ScrOp_AotRun(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const GuestAddr area = Script_RecordAddr(t, kScriptRecArea, s0);
    if (area == 0) return 1;
    const u8 kind = AotAt(area).kind;
    RoutineCall(g_u32(kAotKindTable + 4 * kind), area);
    return kind == kKindItem ? NextYield(t) : Next(t);
}

VSN_SCRIPT_OP_TABLE(script_areas, VSN_SCRIPT_OP(0x30, ScrOp_AotDoor), VSN_SCRIPT_OP(0x31, ScrOp_Aot31),
                    VSN_SCRIPT_OP(0x32, ScrOp_Aot32), VSN_SCRIPT_OP(0x33, ScrOp_Aot33),
                    VSN_SCRIPT_OP(0x35, ScrOp_AotItem), VSN_SCRIPT_OP(0x36, ScrOp_Aot36),
                    VSN_SCRIPT_OP(0x37, ScrOp_Aot37), VSN_SCRIPT_OP(0x38, ScrOp_Aot38),
                    VSN_SCRIPT_OP(0x39, ScrOp_Aot39), VSN_SCRIPT_OP(0x3A, ScrOp_Aot3A),
                    VSN_SCRIPT_OP(0x3B, ScrOp_Aot3B), VSN_SCRIPT_OP(0x3E, ScrOp_AotRun));
