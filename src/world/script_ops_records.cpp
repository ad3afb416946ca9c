// The script's object and record opcodes: the selected record and its field
// codes, the record set-ups (object effects, effect objects, stage effects,
// objects), sounds at a record, animations, switching records on and off,
// links to body parts, holding the creatures and the room's enemy set; and
// the camera routines the camera fields run.
//
// The thread's selected record is a kind and a signed index (op 0x12). Ops
// 0x1E and 0x1F take the kind modulo 9 (kind 10 acts as 1) and reach each
// field through the tables below; the other ops compare the raw kind. Every
// record a script names goes through Script_RecordAddr / Script_SelObj, so an
// index outside its pool stops the thread with one line.
#include <cstddef>

#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "sound/sound_effects.h"
#include "state/camera_records.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/camera_look.h"
#include "world/script.h"
#include "world/script_op_support.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/enemy_sets.h"
#include "world/game_task.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"

using namespace script_ops;

namespace {

// ---- Field codes ------------------------------------------------------------

enum class Width : u8 { U8, I8, I16, U16, U32 };
enum : u8 { kGet = 1, kSet = 2, kBoth = 3 };

// What a write does besides storing the value.
enum class Extra : u8 {
    None,
    FloorFromY,    // object y: the floor level follows
    AllScales,     // object scale: all three scale words
    BothSizes,     // effect-object size: +0x6C and +0x6E
    DepthShift,    // the depth scale follows the shift
    Camera,        // the camera is rebuilt
    CameraScreen,  // word +6 of the camera record: the projection distance follows
    Timer,         // the HUD timer is started instead
};

// Codes first..last: the field at `at` + stride x (code - first). `at` is an
// offset in the record, or for the game fields a guest address (the camera
// record's word: its offset in the record).
struct FieldRange {
    u8 first, last;
    u32 at;
    u8 stride;
    Width width;
    u8 access;
    Extra extra = Extra::None;
};

constexpr u32 G(u32 offset) noexcept { return GsAddr(offset); }
constexpr u32 Pb(u32 offset) noexcept { return GsAddr(offsetof(GameState, progress) + offset); }

constexpr FieldRange kObjectFields[] = {
    {0, 3, offsetof(ObjectRecord, state), 1, Width::U8, kBoth},
    {4, 4, offsetof(ObjectRecord, x), 0, Width::I16, kBoth},
    {5, 5, offsetof(ObjectRecord, y), 0, Width::I16, kBoth, Extra::FloorFromY},
    {6, 6, offsetof(ObjectRecord, z), 0, Width::I16, kBoth},
    {7, 9, offsetof(ObjectRecord, pitch), 2, Width::I16, kBoth},
    {10, 10, offsetof(ObjectRecord, spawn_param), 0, Width::U16, kBoth},
    {11, 13, offsetof(ObjectRecord, move), 2, Width::I16, kBoth},
    {14, 14, offsetof(ObjectRecord, flags), 0, Width::U32, kBoth},
    {15, 24, offsetof(ObjectRecord, family), 2, Width::I16, kBoth},
    {30, 30, offsetof(ObjectRecord, family), 0, Width::U32, kGet},
    {31, 31, offsetof(ObjectRecord, floor_layer), 0, Width::I16, kBoth},
    {32, 32, offsetof(ObjectRecord, health), 0, Width::I16, kBoth},
    {33, 33, offsetof(ObjectRecord, scale_x), 0, Width::U32, kBoth, Extra::AllScales},
    {34, 34, offsetof(ObjectRecord, shadow), 0, Width::U8, kBoth},
    {35, 35, offsetof(ObjectRecord, foot_mode), 0, Width::U8, kBoth},
    {36, 36, offsetof(ObjectRecord, anim_set), 0, Width::U32, kSet},
    {37, 37, offsetof(ObjectRecord, draw_flags), 0, Width::U8, kSet},
    {38, 38, offsetof(ObjectRecord, anim_flags), 0, Width::U16, kBoth},
    {39, 39, offsetof(ObjectRecord, hit_marks), 0, Width::U16, kBoth},
};

constexpr FieldRange kObjEffFields[] = {
    {0, 1, offsetof(ObjEffRecord, slot), 1, Width::I8, kBoth},
    {4, 6, offsetof(ObjEffRecord, x), 2, Width::I16, kBoth},
    {7, 9, offsetof(ObjEffRecord, pitch), 2, Width::I16, kBoth},
    {10, 10, offsetof(ObjEffRecord, state), 0, Width::I8, kBoth},
    {11, 13, offsetof(ObjEffRecord, vel_x), 2, Width::I16, kBoth},
    {14, 14, offsetof(ObjEffRecord, flags), 0, Width::U32, kBoth},
    {30, 30, offsetof(ObjEffRecord, depth_mode), 0, Width::U16, kBoth},
    {31, 31, offsetof(ObjEffRecord, fixed_slot), 0, Width::U16, kBoth},
};

constexpr FieldRange kEffectObjectFields[] = {
    {0, 0, offsetof(EffectObject, state), 0, Width::U8, kBoth},
    {4, 6, offsetof(EffectObject, x), 2, Width::I16, kBoth},
    {7, 9, offsetof(EffectObject, pitch), 2, Width::I16, kSet},
    {10, 10, offsetof(EffectObject, look), 0, Width::U8, kBoth},
    {14, 14, offsetof(EffectObject, flags), 0, Width::U32, kBoth},
    {15, 24, offsetof(EffectObject, param), 2, Width::I16, kBoth},
    {30, 30, offsetof(EffectObject, sprite_anim), 0, Width::U32, kSet},
    {31, 31, offsetof(EffectObject, clut), 0, Width::I16, kSet},
    {32, 32, offsetof(EffectObject, tpage), 0, Width::I16, kSet},
    {33, 33, offsetof(EffectObject, size_x), 0, Width::I16, kSet, Extra::BothSizes},
    {34, 36, offsetof(EffectObject, r), 1, Width::U8, kBoth},
    {37, 37, offsetof(EffectObject, size_x), 0, Width::U16, kBoth},
    {38, 38, offsetof(EffectObject, size_y), 0, Width::U16, kBoth},
    {39, 39, offsetof(EffectObject, draw_flags), 0, Width::U8, kBoth},
};

constexpr u32 kStageEffParams = offsetof(StageEffRecord, data) + 4;  // six i16 parameter words

constexpr FieldRange kStageEffFields[] = {
    {0, 0, offsetof(StageEffRecord, step), 0, Width::I8, kBoth},
    {10, 10, offsetof(StageEffRecord, param), 0, Width::U8, kBoth},
    {14, 14, offsetof(StageEffRecord, flags), 0, Width::U8, kBoth},
    {15, 24, kStageEffParams, 2, Width::I16, kBoth},
    {25, 25, offsetof(StageEffRecord, kind), 0, Width::U8, kBoth},
};

constexpr u32 kCameraRecordScreen = 6;  // word +6 of the current camera record

constexpr FieldRange kGameFields[] = {
    {30, 30, Pb(offsetof(ProgressBlock, prev_room)), 0, Width::U16, kGet},
    {31, 31, G(offsetof(GameState, camera_prev)), 0, Width::U8, kGet},
    {32, 32, Pb(offsetof(ProgressBlock, weapon_word)), 0, Width::U16, kGet},
    {33, 33, kObjectCount, 0, Width::U32, kBoth},
    {34, 34, Pb(offsetof(ProgressBlock, character)), 0, Width::U8, kGet},
    {35, 35, G(offsetof(GameState, depth_shift)), 0, Width::U8, kBoth, Extra::DepthShift},
    {36, 36, G(offsetof(GameState, camera)), 0, Width::U8, kGet},
    {37, 39, G(offsetof(GameState, tint)), 1, Width::U8, kBoth},
    {40, 42, G(offsetof(GameState, camera_eye)), 2, Width::I16, kBoth, Extra::Camera},
    {43, 45, G(offsetof(GameState, camera_target)), 2, Width::I16, kBoth, Extra::Camera},
    {46, 48, G(offsetof(GameState, camera_angles)), 2, Width::I16, kBoth, Extra::Camera},
    {49, 50, G(offsetof(GameState, view_offset)), 2, Width::I16, kBoth, Extra::Camera},
    {51, 51, G(offsetof(GameState, camera_distance)), 0, Width::U16, kBoth, Extra::Camera},
    {52, 52, kCameraRecordScreen, 0, Width::U16, kBoth, Extra::CameraScreen},
    {53, 53, G(offsetof(GameState, tint_extra)), 0, Width::U8, kBoth},
    {54, 57, Pb(offsetof(ProgressBlock, code_digits)), 1, Width::U8, kBoth},
    {58, 58, G(offsetof(GameState, script_word)), 0, Width::U32, kBoth},
    {59, 59, kFrameDividerWord, 0, Width::U32, kSet},
    {60, 60, Pb(offsetof(ProgressBlock, difficulty)), 0, Width::I8, kGet},
    {61, 61, Pb(offsetof(ProgressBlock, creature_level)), 0, Width::I16, kBoth},
    {62, 63, Pb(offsetof(ProgressBlock, destination)), 0, Width::I8, kGet},
    {65, 65, Pb(offsetof(ProgressBlock, destination)), 0, Width::I8, kBoth},
    {66, 66, G(offsetof(GameState, tint_extra)) + 1, 0, Width::U8, kBoth},
    {67, 67, G(offsetof(GameState, script_byte)), 0, Width::I8, kBoth},
    {68, 68, kScriptFrameCounter, 0, Width::I16, kBoth},
    {69, 69, Pb(offsetof(ProgressBlock, timer_left)), 0, Width::U32, kBoth, Extra::Timer},
    {70, 71, G(offsetof(GameState, chosen_character)), 1, Width::U8, kBoth},
    {72, 72, Pb(offsetof(ProgressBlock, raptor_special)), 0, Width::I16, kBoth},
};

constexpr FieldRange kCameraZoneFields[] = {
    {30, 30, 4, 0, Width::U8, kBoth},
    {31, 31, 6, 0, Width::U8, kBoth},
    {32, 32, 5, 0, Width::U8, kBoth},
};

constexpr FieldRange kCollisionGroupFields[] = {
    {30, 30, 3, 0, Width::U8, kBoth},
};

struct FieldTable {
    const FieldRange* ranges;
    u32 count;
};

template <size_t N>
constexpr FieldTable Table(const FieldRange (&r)[N]) noexcept {
    return {r, static_cast<u32>(N)};
}

// The field table of each kind 0..8 (kinds 4 and 7 have none).
constexpr FieldTable kKindFields[9] = {
    Table(kObjectFields),     Table(kObjEffFields), Table(kEffectObjectFields),
    Table(kStageEffFields),   {nullptr, 0},         Table(kGameFields),
    Table(kCameraZoneFields), {nullptr, 0},         Table(kCollisionGroupFields),
};

constexpr u32 kKindGame = 5;
constexpr u32 kRecordKinds = 9;

// A field found for a code and direction.
struct Field {
    GuestAddr addr;
    Width width;
    Extra extra;
};

// The range of `code` in the kind's table that allows `access`, or nullptr.
const FieldRange* FindRange(u32 kind, i32 code, u8 access) noexcept {
    const FieldTable& t = kKindFields[kind];
    for (u32 i = 0; i < t.count; ++i) {
        const FieldRange& r = t.ranges[i];
        if (code >= r.first && code <= r.last) return (r.access & access) ? &r : nullptr;
    }
    return nullptr;
}

inline u32 FieldSize(Width w) noexcept {
    switch (w) {
        case Width::U8:
        case Width::I8: return 1;
        case Width::I16:
        case Width::U16: return 2;
        case Width::U32: return 4;
    }
    return 4;
}

i32 ReadField(GuestAddr a, Width w) noexcept {
    switch (w) {
        case Width::U8: return g_u8(a);
        case Width::I8: return static_cast<i8>(g_u8(a));
        case Width::I16: return g_i16(a);
        case Width::U16: return g_u16(a);
        case Width::U32: return g_i32(a);
    }
    return 0;
}

void WriteField(GuestAddr a, Width w, i32 v) noexcept {
    switch (w) {
        case Width::U8:
        case Width::I8: g_set_u8(a, static_cast<u8>(v)); break;
        case Width::I16:
        case Width::U16: g_set_u16(a, static_cast<u16>(v)); break;
        case Width::U32: g_set_u32(a, static_cast<u32>(v)); break;
    }
}

// The selected record of ops 0x1E/0x1F for a kind taken modulo 9: its address
// (0 for the game fields and kinds without records). False when the thread
// stopped.
bool SelectedRecord(GuestAddr t, u32 kind, GuestAddr* rec) noexcept {
    const i32 index = Th(t).sel_index;
    *rec = 0;
    switch (kind) {
        case kScriptRecObject:
        case kScriptRecObjEff:
        case kScriptRecEffectObject:
        case kScriptRecStageEff:
        case kScriptRecCameraZone:
        case kScriptRecCollisionGroup: *rec = Script_RecordAddr(t, kind, index); return *rec != 0;
        default: return true;
    }
}

// The field of `code` of the selected record for `access`: false when the
// kind does not list it in that direction, or when the thread stopped.
bool FindField(GuestAddr t, u32 kind, GuestAddr rec, i32 code, u8 access, Field* f) noexcept {
    const FieldRange* r = FindRange(kind, code, access);
    if (!r) return false;
    GuestAddr a = r->at + static_cast<u32>(r->stride) * static_cast<u32>(code - r->first);
    if (r->extra == Extra::CameraScreen) {
        const u64 word = u64{CurrentCameraRecord()} + a;
        if (!AddrFits(t, word, 2)) return false;
        a = static_cast<GuestAddr>(word);
    } else if (kind != kKindGame) {
        a += rec;
    }
    *f = {a, r->width, r->extra};
    return true;
}

// The object's own matrix: the rotation of its angles scaled by its scale
// words (the first step of the matrix update, for an object without a body).
void ObjectOwnMatrix(GuestAddr obj) noexcept {
    RotMatrixYXZ(obj + offsetof(ObjectRecord, pitch), obj + offsetof(ObjectRecord, world));
    ScaleMatrix(obj + offsetof(ObjectRecord, world), obj + offsetof(ObjectRecord, scale_x));
}

// After any write to an object: matrix, previous position, saved part positions.
void AfterObjectWrite(GuestAddr obj) noexcept {
    ObjectRecord& o = ObjAt(obj);
    if (o.parts) Obj_UpdateMatrix(obj);
    else ObjectOwnMatrix(obj);
    o.prev_x = o.x;
    o.prev_y = o.y;
    o.prev_z = o.z;
    Obj_SyncLinks(obj);
}

// Floor level of a height: -(y / 1000), truncated toward zero.
inline i16 FloorOf(i16 y) noexcept { return static_cast<i16>(y / -1000); }

void WriteWithExtra(const Field& f, i32 v) noexcept {
    switch (f.extra) {
        case Extra::Timer: RoutineCall(rid::Timer_Set, static_cast<u32>(v)); return;
        case Extra::AllScales:
            for (u32 i = 0; i < 3; ++i) g_set_u32(f.addr + 4 * i, static_cast<u32>(v));
            return;
        case Extra::BothSizes:
            g_set_u16(f.addr, static_cast<u16>(v));
            g_set_u16(f.addr + 2, static_cast<u16>(v));
            return;
        default: break;
    }
    WriteField(f.addr, f.width, v);
    switch (f.extra) {
        case Extra::FloorFromY: {
            const GuestAddr obj = f.addr - offsetof(ObjectRecord, y);
            ObjAt(obj).floor_layer = FloorOf(ObjAt(obj).y);
            break;
        }
        case Extra::DepthShift:
            SetDepthScale(static_cast<f32>(static_cast<i32>(1024u << (static_cast<u32>(v) & 31))));
            break;
        case Extra::Camera: Camera_Rebuild(); break;
        case Extra::CameraScreen: SetGeomScreen(v); break;
        default: break;
    }
}

// ---- Chains and records -------------------------------------------------------

// Sizes of the EnemySet record that must lie in guest memory: the header and
// its zones (the zone count is byte +0).
constexpr u32 kEnemySetHeader = 0x10;
constexpr u32 kEnemySetZone = 32;
constexpr u32 kEnemySetGeneration = 7;
constexpr u32 kEnemySetKind = 1;
constexpr u32 kEnemySetVariant = 4;

bool EnemySetFits(GuestAddr t, GuestAddr set) noexcept {
    if (!AddrFits(t, set, kEnemySetHeader)) return false;
    return AddrFits(t, set, kEnemySetHeader + u64{g_u8(set)} * kEnemySetZone);
}

// Rooms that keep a kill count and a set generation.
constexpr u32 kKillRooms = 92;
constexpr u32 kLastStoryArea = 9;

// The current room's global index when it has a kill count, else -1.
i32 CurrentKillRoom() noexcept {
    const GameState& gs = Gs();
    if (gs.stage > kLastStoryArea) return -1;
    const u32 g = Room_GlobalIndex(gs.stage, gs.room);
    return g < kKillRooms ? static_cast<i32>(g) : -1;
}

// Flag (2,20): a creature is present. Creature kinds are 0..15.
constexpr u32 kFlagCreature[2] = {2, 20};
constexpr u8 kLastCreatureKind = 15;
constexpr u32 kKillFlagGroup = 4;
constexpr i32 kFirstAnimSet = kPoolEnd;  // values from here (past the string pool) are GuestAddrs of animation sets

// The 96 bytes of an object's head that Se_Play reads.
constexpr u32 kObjectHead = 0x60;
constexpr u32 kHoldSlots = 32;

}  // namespace

// ---- Chain walk ---------------------------------------------------------------

GuestAddr script_ops::ChainPart(GuestAddr t, GuestAddr first, i32 k, bool* stopped) noexcept {
    *stopped = false;
    GuestAddr p = first;
    if (k > static_cast<i32>(kMaxChainSteps)) {
        Script_Stop(t, ScriptStop::Index, k);
        *stopped = true;
        return 0;
    }
    for (i32 i = 0; i < k && p; ++i) {
        if (!AddrFits(t, u64{p} + offsetof(PartRecord, next), 4)) {
            *stopped = true;
            return 0;
        }
        p = PartAt(p).next;
    }
    return p;
}

// ---- Camera -------------------------------------------------------------------

void Camera_LookAt(GuestAddr position, GuestAddr offset, GuestAddr angles, GuestAddr out) noexcept {
    const GuestAddr m = Scratch_Alloc(40);
    const GuestAddr v = m + sizeof(GeomMatrix);
    RotMatrixYXZ(angles, m);
    for (u32 i = 0; i < 3; ++i) g_set_i16(v + 2 * i, static_cast<i16>(-g_i16(offset + 2 * i)));
    ApplyMatrixSV(m, v, v);
    const i16 p[3] = {g_i16(position), g_i16(position + 2), g_i16(position + 4)};
    for (u32 i = 0; i < 3; ++i) g_set_i16(out + 2 * i, static_cast<i16>(p[i] + g_i16(v + 2 * i)));
    Scratch_Free(40);
}

void Camera_Rebuild() noexcept {
    GameState& gs = Gs();
    for (i16& a : gs.camera_angles) a = static_cast<i16>(a & 0xFFF);
    Camera_LookAt(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(view_offset), VSN_GS_ADDR(camera_angles),
                  VSN_GS_ADDR(camera_eye));
    const GuestAddr turned = Scratch_Alloc(8);
    g_set_i16(turned, static_cast<i16>(-gs.camera_angles[0]));
    g_set_i16(turned + 2, static_cast<i16>(-gs.camera_angles[1]));
    g_set_i16(turned + 4, gs.camera_angles[2]);
    RotMatrix(turned, VSN_GS_ADDR(camera_matrix));
    Scratch_Free(8);
}

// ---- Opcodes ------------------------------------------------------------------

// Selected kind = low byte of s1, index = low byte of s0.
u32 ScrOp_ObjSelect(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    Th(t).sel_kind = static_cast<u8>(s[1]);
    Th(t).sel_index = static_cast<i8>(s[0]);
    return Next(t);
}

// Field s1 of the selected record = s0; every write to an object then
// rebuilds its matrix, resets its previous position and syncs its parts.
u32 ScrOp_ObjSet(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    const u32 kind = Th(t).sel_kind % kRecordKinds;
    GuestAddr rec;
    if (!SelectedRecord(t, kind, &rec)) return 1;
    Field f;
    if (FindField(t, kind, rec, s[1], kSet, &f)) WriteWithExtra(f, s[0]);
    if (Script_Stopped()) return 1;
    if (kind == kScriptRecObject) AfterObjectWrite(rec);
    return Next(t);
}

// r0 = field s0 of the selected record (0 for a code its kind cannot read);
// value test.
u32 ScrOp_ObjGet(GuestAddr t) noexcept {
    i32 code;
    if (!Script_Args(t, 1, &code)) return 1;
    const u32 kind = Th(t).sel_kind % kRecordKinds;
    GuestAddr rec;
    if (!SelectedRecord(t, kind, &rec)) return 1;
    Field f;
    i32 v = 0;
    if (FindField(t, kind, rec, code, kGet, &f)) v = ReadField(f.addr, f.width);
    if (Script_Stopped()) return 1;
    Th(t).reg[0] = v;
    Script_SetCond(t, v);
    return Next(t);
}

// Object effect s14 (+ 12) set up afresh: kind, depth words, mesh, position, angles.
u32 ScrOp_EffectInit(GuestAddr t) noexcept {
    i32 s[15];
    if (!Script_Args(t, 15, s)) return 1;
    const GuestAddr rec = Script_RecordAddr(t, kScriptRecObjEff, s[14]);
    if (!rec) return 1;
    g_fill(rec, 0, kObjEffSize);
    ObjEffRecord& e = ObjEffAt(rec);
    e.flags = kObjEffInUse | kObjEffVisible | kObjEffViewTest;
    e.kind = static_cast<i8>(s[13]);
    e.depth_mode = static_cast<i16>(s[12]);
    e.fixed_slot = static_cast<i16>(s[11]);
    e.mesh = static_cast<GuestAddr>(s[10]);
    e.x = static_cast<i16>(s[9]);
    e.y = static_cast<i16>(s[8]);
    e.z = static_cast<i16>(s[7]);
    e.pitch = static_cast<i16>(s[6]);
    e.yaw = static_cast<i16>(s[5]);
    e.roll = static_cast<i16>(s[4]);
    return Next(t);
}

// Effect object s10 set up afresh as a 30 x 30 sprite of type s9 at
// (s8, s7, s6) with six parameter words.
u32 ScrOp_Obj14Init(GuestAddr t) noexcept {
    i32 s[11];
    if (!Script_Args(t, 11, s)) return 1;
    const GuestAddr rec = Script_RecordAddr(t, kScriptRecEffectObject, s[10]);
    if (!rec) return 1;
    g_fill(rec, 0, kEffectObjectSize);
    EffectObject& e = EffAt(rec);
    e.flags = kEffInUse;
    e.size_x = 30;
    e.size_y = 30;
    e.prim_code = kPrimSprite;
    e.r = e.g = e.b = 128;
    e.type = static_cast<u8>(s[9]);
    e.x = static_cast<i16>(s[8]);
    e.y = static_cast<i16>(s[7]);
    e.z = static_cast<i16>(s[6]);
    for (u32 i = 0; i < 6; ++i) e.param[i] = static_cast<i16>(s[5 - i]);
    return Next(t);
}

// Stage effect s7 (+ 1) set up afresh: in use, kind s6, six parameter words.
u32 ScrOp_Obj44Init(GuestAddr t) noexcept {
    i32 s[8];
    if (!Script_Args(t, 8, s)) return 1;
    const GuestAddr rec = Script_RecordAddr(t, kScriptRecStageEff, s[7]);
    if (!rec) return 1;
    g_fill(rec, 0, kStageEffSize);
    StageEffRecord& e = StageEffAt(rec);
    e.flags = kStageEffInUse;
    e.kind = static_cast<u8>(s[6]);
    for (u32 i = 0; i < 6; ++i) g_set_i16(rec + kStageEffParams + 2 * i, static_cast<i16>(s[5 - i]));
    return Next(t);
}

// Places object s9 of kind s8 (see the steps in the comments), unless the
// kill flag s0 says the creature was killed before.
u32 ScrOp_ObjSpawn(GuestAddr t) noexcept {
    i32 s[10];
    if (!Script_Args(t, 10, s)) return 1;
    if (s[0] != 0) {
        if (!Script_FlagFits(t, kKillFlagGroup, static_cast<u32>(s[0]))) return 1;
        if (Flag_Check(kKillFlagGroup, static_cast<u32>(s[0]))) return Next(t);
    }
    const GuestAddr obj = Script_RecordAddr(t, kScriptRecObject, s[9]);
    if (!obj) return 1;
    const bool anim_set = s[2] >= kFirstAnimSet;
    if (anim_set && !AddrFits(t, static_cast<u32>(s[2]), 4)) return 1;
    if (s[3] != 0 && !AddrFits(t, static_cast<u32>(s[3]), sizeof(ModelHeader))) return 1;

    Enemy_LoadModel(static_cast<u32>(s[8]), static_cast<u32>(s[2]));
    Obj_Init(static_cast<u32>(s[9]));
    ObjectRecord& o = ObjAt(obj);
    o.kind = static_cast<u8>(s[8]);
    o.x = o.prev_x = static_cast<i16>(s[7]);
    o.y = o.prev_y = static_cast<i16>(s[6]);
    o.z = o.prev_z = static_cast<i16>(s[5]);
    o.yaw = static_cast<i16>(s[4]);
    o.floor_layer = FloorOf(o.y);
    o.model = static_cast<GuestAddr>(s[3]);
    if (anim_set) o.anim_set = static_cast<GuestAddr>(s[2]);
    else o.spawn_param = static_cast<i16>(s[2]);
    g_set_u16(obj + offsetof(ObjectRecord, family), static_cast<u16>(s[1]));
    g_set_u8(obj + offsetof(ObjectRecord, kill_flag), static_cast<u8>(s[0]));
    if (o.kind <= kLastCreatureKind) Flag_Set(kFlagCreature[0], kFlagCreature[1], 1);
    RoutineCall(Kind_Routine(KindTable::Objects, o.kind), obj);
    return Next(t);
}

// Sound effect s0 at the selected record. An object plays from its first body
// part (a copy of its head carries the part's position); any other record
// from itself; kinds above 3 without a place.
u32 ScrOp_ObjCall(GuestAddr t) noexcept {
    i32 id;
    if (!Script_Args(t, 1, &id)) return 1;
    const ScriptThread& th = Th(t);
    GuestAddr rec = 0;
    if (th.sel_kind <= kScriptRecStageEff) {
        const u32 kind = th.sel_kind == kScriptRecObjEff ? u32{kScriptRecObjEffFromStart} : u32{th.sel_kind};
        rec = Script_RecordAddr(t, kind, th.sel_index);
        if (!rec) return 1;
    }
    const GameState& gs = Gs();
    const u32 count = ObjectCount();
    const u64 last = u64{gs.objects} + (count ? u64{count - 1} * kObjectSize : 0);
    if (rec && count && rec >= gs.objects && rec <= last) {
        const GuestAddr head = Scratch_Alloc(kObjectHead);
        g_write(head, g_ptr(rec), kObjectHead);
        const GuestAddr part = ObjAt(rec).parts;
        if (part) {
            if (!AddrFits(t, part, offsetof(PartRecord, z) + 2)) {
                Scratch_Free(kObjectHead);
                return 1;
            }
            g_write(head + offsetof(ObjectRecord, x), g_ptr(part + offsetof(PartRecord, x)), 6);
        }
        Se_Play(head, static_cast<u32>(id));
        Scratch_Free(kObjectHead);
    } else {
        Se_Play(rec, static_cast<u32>(id));
    }
    return Next(t);
}

// Animation s3 of object s4 from key s1 with flags s2 over s0 blend frames;
// without a blend the key before is cleared first.
u32 ScrOp_AnimSet(GuestAddr t) noexcept {
    i32 s[5];
    if (!Script_Args(t, 5, s)) return 1;
    const GuestAddr obj = Script_RecordAddr(t, kScriptRecObject, s[4]);
    if (!obj) return 1;
    if (s[0] == 0) ObjAt(obj).keys[1] = 0;
    Anim_Start(obj, static_cast<u32>(s[3]), static_cast<u32>(s[1]), static_cast<u32>(s[2]), s[0]);
    return Next(t);
}

// Animation s3 of the selected object from key s1 with flags s2 over s0 frames.
u32 ScrOp_ObjAnim(GuestAddr t) noexcept {
    i32 s[4];
    if (!Script_Args(t, 4, s)) return 1;
    const GuestAddr obj = Script_SelObj(t);
    if (Script_Stopped()) return 1;
    if (obj) Anim_Start(obj, static_cast<u32>(s[3]), static_cast<u32>(s[1]), static_cast<u32>(s[2]), s[0]);
    return Next(t);
}

// The model of a creature family: s1 a family with s0 its variant, or (from
// 0x500000) an EnemySet record whose kind and variant bytes are taken.
u32 ScrOp_LoadModel(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    if (s[1] < kFirstAnimSet) {
        Enemy_LoadModel(static_cast<u32>(s[1]), static_cast<u32>(s[0]));
    } else {
        const GuestAddr set = static_cast<GuestAddr>(s[1]);
        if (!EnemySetFits(t, set)) return 1;
        Enemy_LoadModel(g_u8(set + kEnemySetKind), g_u8(set + kEnemySetVariant));
    }
    return Next(t);
}

// Object s3's ground shadow: placement s2, sizes s1 and s0.
u32 ScrOp_ObjMove(GuestAddr t) noexcept {
    i32 s[4];
    if (!Script_Args(t, 4, s)) return 1;
    const GuestAddr obj = Script_RecordAddr(t, kScriptRecObject, s[3]);
    if (!obj) return 1;
    Obj_SetShadow(obj, static_cast<u32>(s[2]), static_cast<u16>(s[1]), static_cast<u16>(s[0]));
    return Next(t);
}

// The selected object's head tracking reset with the head mode of s4.
u32 ScrOp_CamMove(GuestAddr t) noexcept {
    i32 s[6];
    if (!Script_Args(t, 6, s)) return 1;
    const GuestAddr obj = Script_SelObj(t);
    if (Script_Stopped()) return 1;
    if (obj) {
        switch (s[4]) {
            case 0: Obj_MoveReset(obj, static_cast<u8>(s[2])); break;
            case 1: Obj_MoveReset(obj, 1); break;
            case 2: Obj_MoveReset(obj, 2); break;
            case 3: Obj_MoveReset(obj, static_cast<u8>(s[5])); break;
            case 4: Obj_MoveReset(obj, 4); break;
            default: break;  // the head routine table has modes 0 to 4
        }
    }
    return Next(t);
}

// Record s1 of kind s2 on (s0 = 1) or off.
u32 ScrOp_ObjEnable(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    const u32 kind = static_cast<u32>(s[2]);
    const bool on = s[0] == 1;
    switch (kind) {
        case kScriptRecObject: {
            const GuestAddr obj = Script_RecordAddr(t, kind, s[1]);
            if (!obj) return 1;
            ObjectRecord& o = ObjAt(obj);
            if (on || !(o.flags & kObjActive)) break;
            // The whole chain is checked before anything changes.
            u32 steps = 0;
            for (GuestAddr p = o.parts; p; p = PartAt(p).next) {
                if (!AddrFits(t, p, kPartSize)) return 1;
                if (++steps > kMaxChainSteps) {
                    Script_Stop(t, ScriptStop::Index, static_cast<i32>(steps));
                    return 1;
                }
            }
            o.flags = 0;
            for (GuestAddr p = o.parts; p; p = PartAt(p).next) PartAt(p).flags = 0;
            o.parts = 0;
            break;
        }
        case kScriptRecObjEff:
        case kScriptRecEffectObject:
        case kScriptRecStageEff:
        case kScriptRecArea:
        case kScriptRecCameraZone:
        case kScriptRecCollisionGroup: {
            const GuestAddr rec = Script_RecordAddr(t, kind, s[1]);
            if (!rec) return 1;
            if (kind == kScriptRecObjEff) {
                const u32 bits = kObjEffInUse | kObjEffVisible | kObjEffViewTest;
                ObjEffAt(rec).flags = on ? ObjEffAt(rec).flags | bits : ObjEffAt(rec).flags & ~bits;
            } else if (kind == kScriptRecEffectObject) {
                const u32 bits = kEffInUse | kEffVisible;
                EffAt(rec).flags = on ? EffAt(rec).flags | bits : EffAt(rec).flags & ~bits;
            } else if (kind == kScriptRecStageEff || kind == kScriptRecArea) {
                g_set_u8(rec, on ? g_u8(rec) | 0x01 : g_u8(rec) & 0xFE);
            } else if (kind == kScriptRecCameraZone) {
                g_set_u8(rec, on ? g_u8(rec) & 0x7F : g_u8(rec) | 0x80);
            } else {
                g_set_u8(rec + 3, on ? g_u8(rec + 3) & 0x03 : g_u8(rec + 3) | 0xFC);
            }
            break;
        }
        default: break;  // 5, 7 and kinds above 8
    }
    return Next(t);
}

// Links the selected object effect (its owner) or effect object (its parent)
// to body part s0 of object s1's chain (s2 = 0) or to the record s0 links on
// from object effect s1 (s2 = 1).
u32 ScrOp_LinkPart(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    const ScriptThread& th = Th(t);
    u32 dest_field;
    if (th.sel_kind == kScriptRecObjEff) dest_field = offsetof(ObjEffRecord, owner);
    else if (th.sel_kind == kScriptRecEffectObject) dest_field = offsetof(EffectObject, parent);
    else return Next(t);
    if (s[2] != 0 && s[2] != 1) return Next(t);
    const GuestAddr dest = Script_SelObj(t);
    if (!dest) return 1;
    GuestAddr src;
    if (s[2] == 0) {
        const GuestAddr obj = Script_RecordAddr(t, kScriptRecObject, s[1]);
        if (!obj) return 1;
        src = ObjAt(obj).parts;
    } else {
        src = Script_RecordAddr(t, kScriptRecObjEff, s[1]);
        if (!src) return 1;
    }
    if (s[0] > static_cast<i32>(kMaxChainSteps)) {
        Script_Stop(t, ScriptStop::Index, s[0]);
        return 1;
    }
    for (i32 i = 0; i < s[0]; ++i) {
        if (!AddrFits(t, u64{src} + offsetof(PartRecord, next), 4)) return 1;
        src = g_u32(src + offsetof(PartRecord, next));
    }
    g_set_u32(dest + dest_field, src);
    return Next(t);
}

// Detaches the selected object effect or effect object from what it hangs on.
u32 ScrOp_Op52(GuestAddr t) noexcept {
    const u8 kind = Th(t).sel_kind;
    if (kind != kScriptRecObjEff && kind != kScriptRecEffectObject) return Next(t);
    const GuestAddr rec = Script_SelObj(t);
    if (!rec) return 1;
    if (kind == kScriptRecObjEff) Eff_Detach(rec);
    else RoutineCall(rid::K2_Detach, rec);
    return Next(t);
}

// Holds (s0 not 1) or restores (s0 = 1) the creatures after the first-enemy
// reserve: their flags words go to the save area and back. At most 32 are
// held; objects after those are left alone.
u32 ScrOp_ObjsHold(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const u64 first = u64{Gs().first_enemy_slot} + 1;
    const u64 count = ObjectCount();
    if (first < count) {
        const u64 n = count - first < kHoldSlots ? count - first : kHoldSlots;
        // The last object held names the farthest record: when it exists, all do.
        if (!Script_RecordAddr(t, kScriptRecObject, static_cast<i32>(first + n - 1))) return 1;
        ScriptControl& c = g_ref<ScriptControl>(kScriptControl);
        for (u32 i = 0; i < n; ++i) {
            ObjectRecord& o = ObjAt(Gs().objects + static_cast<u32>(first + i) * kObjectSize);
            if (s0 == 1) {
                o.flags = c.save[i];
            } else {
                c.save[i] = o.flags;
                o.flags = 0;
            }
        }
    }
    return Next(t);
}

// Shows (s0 = 1) or hides the polygons of body part s1 of the selected object.
u32 ScrOp_PartHide(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    const GuestAddr obj = Script_SelObj(t);
    if (Script_Stopped()) return 1;
    if (obj) {
        bool stopped;
        const GuestAddr part = ChainPart(t, ObjAt(obj).parts, s[1], &stopped);
        if (stopped) return 1;
        if (part) {
            if (!AddrFits(t, part, kPartSize)) return 1;
            PartRecord& p = PartAt(part);
            p.flags = s[0] == 1 ? p.flags & ~kPartHidePolygons : p.flags | kPartHidePolygons;
        }
    }
    return Next(t);
}

// The room's enemy set becomes s0 (0 none): a new set generation clears the
// room's kill count, the set's work area starts afresh and the set's creature
// model is loaded.
u32 ScrOp_EnemySet(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    GameState& gs = Gs();
    const GuestAddr set = static_cast<GuestAddr>(s0);
    if (set == gs.enemy_set) return Next(t);
    if (set && !EnemySetFits(t, set)) return 1;
    gs.enemy_set = set;
    if (set) {
        const i32 room = CurrentKillRoom();
        ProgressBlock& pb = gs.progress;
        const u8 generation = g_u8(set + kEnemySetGeneration);
        if (room >= 0 && pb.set_generations[room] != generation) {
            pb.set_generations[room] = generation;
            pb.room_kills[room] = 0;
        }
    }
    EnemySet_ClearWork();
    if (set) Enemy_LoadModel(g_u8(set + kEnemySetKind), g_u8(set + kEnemySetVariant));
    return Next(t);
}

VSN_SCRIPT_OP_TABLE(script_records, VSN_SCRIPT_OP(0x12, ScrOp_ObjSelect), VSN_SCRIPT_OP(0x13, ScrOp_EffectInit),
                    VSN_SCRIPT_OP(0x14, ScrOp_Obj14Init), VSN_SCRIPT_OP(0x1A, ScrOp_ObjSpawn),
                    VSN_SCRIPT_OP(0x1B, ScrOp_ObjCall), VSN_SCRIPT_OP(0x1E, ScrOp_ObjSet),
                    VSN_SCRIPT_OP(0x1F, ScrOp_ObjGet), VSN_SCRIPT_OP(0x21, ScrOp_AnimSet),
                    VSN_SCRIPT_OP(0x23, ScrOp_LoadModel), VSN_SCRIPT_OP(0x2B, ScrOp_ObjMove),
                    VSN_SCRIPT_OP(0x40, ScrOp_CamMove), VSN_SCRIPT_OP(0x44, ScrOp_Obj44Init),
                    VSN_SCRIPT_OP(0x45, ScrOp_ObjEnable), VSN_SCRIPT_OP(0x46, ScrOp_ObjAnim),
                    VSN_SCRIPT_OP(0x47, ScrOp_LinkPart), VSN_SCRIPT_OP(0x4F, ScrOp_EnemySet),
                    VSN_SCRIPT_OP(0x52, ScrOp_Op52), VSN_SCRIPT_OP(0x54, ScrOp_ObjsHold),
                    VSN_SCRIPT_OP(0x58, ScrOp_PartHide));
