// The visible effects of the shots: the type routines pick the family of the
// equipped weapon or sub-weapon every frame; the families share one body
// driven by a row per family.
#include "player/weapon_effects.h"

#include <cstddef>

#include "effects/effect_core.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/screen_effects.h"
#include "world/shot_hits.h"

namespace {

enum class Order : u8 { Common, SyncFirst, StateAndSync };
enum class Attach : u8 { Count, None, SkipKind3 };

// One family: its state table [Init, Fly or Run, K2_Unlink], its effect
// records (8 bytes by kind), the light strength index, whether it is a
// sub-weapon family (light kind 0, every other kind a sprite), whether its
// sprite set-up ORs the code bits into the flags word, and its frame order.
struct Family {
    GuestAddr states;
    GuestAddr records;
    u32 light_index;
    bool sub;
    bool flag_bits;
    Order order;
    Attach attach;
    bool hidden_test;
    u8 freed_lo = 0, freed_hi = 0;  // kinds freed at their first Fly (none when lo is 0)
    u8 highest = 255;               // kinds above it do nothing in Fly
};

enum Fam : u32 {
    kWObj0,
    kWeaponObj1,
    kWObj2,
    kWObj3,
    kWObj4,
    kWObj5,
    kWObj6,
    kWObj7,
    kWObj8,
    kWObj9,
    kWObj10,
    kWObj11,
    kWObj12,
    kSubWObj2,
    kSubWObj3,
    kSubWObj4,
    kSubWObj5,
    kSubWObj6,
    kSubWObj8,
    kSubWObj9,
    kFamilies
};

constexpr Family kFamily[kFamilies] = {
    {0x7220B8, 0x7220A0, 0, false, true, Order::SyncFirst, Attach::Count, false},           // WObj0
    {0x722100, 0x7220C8, 0, false, false, Order::Common, Attach::Count, false, 4, 6, 6},    // WeaponObj1
    {0x722148, 0x722110, 0, false, true, Order::Common, Attach::Count, false, 4, 6, 6},     // WObj2
    {0x722188, 0x722158, 0, false, false, Order::Common, Attach::Count, true, 5, 5, 5},     // WObj3
    {0x7221E8, 0x722198, 0, false, true, Order::Common, Attach::Count, false},              // WObj4
    {0x72222C, 0x7221F8, 0, false, false, Order::StateAndSync, Attach::Count, false},       // WObj5
    {0x722278, 0x722238, 0, false, false, Order::Common, Attach::Count, false, 4, 7, 7},    // WObj6
    {0x722338, 0x722288, 0, false, true, Order::Common, Attach::Count, false, 4, 11, 11},   // WObj7
    {0x722390, 0x722348, 0, false, false, Order::Common, Attach::Count, false, 8, 8, 255},  // WObj8
    {0x7223E8, 0x7223A0, 0, false, true, Order::Common, Attach::Count, false, 4, 8, 8},     // WObj9
    {0x722418, 0x7223F8, 2, false, false, Order::Common, Attach::Count, false, 3, 3, 3},    // WObj10
    {0x722450, 0x722428, 2, false, false, Order::Common, Attach::Count, false, 0, 0, 4},    // WObj11
    {0x722498, 0x722460, 0, false, false, Order::Common, Attach::Count, true, 5, 5, 6},     // WObj12
    {0x721F80, 0x721F60, 0, true, false, Order::Common, Attach::Count, false},              // SubWObj2
    {0x721FB0, 0x721F90, 0, true, false, Order::Common, Attach::None, false},               // SubWObj3
    {0x721FE8, 0x721FC0, 0, true, false, Order::Common, Attach::SkipKind3, false},          // SubWObj4
    {0x722008, 0x721FF8, 0, true, false, Order::Common, Attach::Count, false},              // SubWObj5
    {0x722040, 0x722018, 0, true, false, Order::Common, Attach::SkipKind3, false},          // SubWObj6
    {0x722070, 0x722050, 0, true, false, Order::Common, Attach::Count, false},              // SubWObj8
    {0x722090, 0x722080, 0, true, false, Order::Common, Attach::Count, false},              // SubWObj9
};

constexpr u8 kShellKindId = 3;
constexpr u8 kFireAction = 6, kWeaponAction = 5, kWalkSlot = 5, kBackSlot = 6;
constexpr i16 kFlameHitFrames = 20;
constexpr u32 kFlameAttack = 27;
constexpr u32 kStateCount = 3;
constexpr u8 kInit = 0, kFly = 1, kFree = 2;
constexpr u32 kVisible = 1u << 1, kHiddenTest = 1u << 2;
constexpr u32 kMotionStepsUsed = 10;  // entries 0-9; the family tables follow them
constexpr i16 kPageBase = 10, kPaletteBase = 32264;

EffectObject& E(u32 effect) noexcept { return g_ref<EffectObject>(effect); }
u8 LightKind(const Family& f) noexcept { return f.sub ? 0 : 2; }

void ShellInit(u32 effect, Fam id) noexcept;
struct ShellRule;
const ShellRule* ShellOf(Fam id) noexcept;
void ShellFly(u32 effect, const ShellRule& r) noexcept;

// The family's body: the motion step, the state routine, the parent's frame
// and the attach count, in the family's order.
u32 RunFamily(u32 effect, Fam id) noexcept {
    const Family& f = kFamily[id];
    if (f.order == Order::SyncFirst) RoutineCall(rid::K2_SyncParent, effect);
    if (f.order != Order::StateAndSync)
        Dispatch(kMotionStepTable, kMotionStepsUsed, E(effect).motion_step, effect, nullptr);
    Dispatch(f.states, kStateCount, E(effect).state, effect, "weapon effect state");
    if (f.order != Order::SyncFirst) RoutineCall(rid::K2_SyncParent, effect);
    if (f.order == Order::StateAndSync) return 0;
    EffectObject& e = E(effect);
    const bool count = f.attach == Attach::Count || (f.attach == Attach::SkipKind3 && e.look != 3);
    if (count) {
        const u8 old = e.attach_count;
        e.attach_count = static_cast<u8>(old - 1);
        if (old == 1) RoutineCall(rid::K2_Detach, effect);
    }
    if (f.hidden_test && (E(effect).flags & kHiddenTest)) RoutineCall(rid::K2_UpdateHidden, effect);
    return 0;
}

// The sprite of the effect's kind from the family's records. A record whose
// animation address is 0 (the records are not known) frees the effect: a
// sprite at guest address 0 would be read as an animation.
void SetSprite(u32 effect, const Family& f) noexcept {
    EffectObject& e = E(effect);
    const GuestAddr rec = f.records + 8u * e.look;
    const GuestAddr anim = g_u32(rec + 4);
    if (anim == 0) {
        K2_Unlink(effect);
        return;
    }
    const u8 code = g_u8(rec), page = g_u8(rec + 1), palette = g_u8(rec + 2);
    K2_SetAnim(effect, anim);
    e.tpage = static_cast<i16>(page * 32 + kPageBase);
    e.clut = static_cast<i16>(palette + kPaletteBase);
    e.flags |= kVisible;
    e.prim_code |= code;
    if (f.flag_bits) e.flags |= code;
}

constexpr u32 kInUse = 1u << 0;
constexpr i16 kCrossAngle = 1024, kCrossDrop = 128;

// One copy of all of the piece's bytes in a slot from the back, following
// its parent. Without a slot the piece itself is freed: false.
bool CrossCopy(u32 effect) noexcept {
    const GuestAddr c = K2_AllocBack();
    if (c == 0) {
        K2_Unlink(effect);
        return false;
    }
    u8 bytes[sizeof(EffectObject)];
    g_read(effect, bytes, sizeof bytes);
    g_write(c, bytes, sizeof bytes);
    RoutineCall(rid::K2_SyncParent, c);
    return true;
}

// The animation a crossed-quad word names; 0 (not known) frees the piece.
GuestAddr CrossAnim(u32 effect, GuestAddr word) noexcept {
    const GuestAddr anim = g_u32(word);
    if (anim == 0) K2_Unlink(effect);
    return anim;
}

// A crossed-quad flash: two copies standing at right angles that keep the
// record's sprite, and the piece itself turned flat, moved by `drop` and
// given the word's animation.
void Cross(u32 effect, GuestAddr word, i16 drop = kCrossDrop) noexcept {
    const GuestAddr anim = CrossAnim(effect, word);
    if (anim == 0) return;
    EffectObject& e = E(effect);
    e.roll = kCrossAngle;
    e.yaw = kCrossAngle;
    e.draw_flags |= 1;
    e.attach_count = 0;
    if (!CrossCopy(effect)) return;
    e.yaw = 0;
    if (!CrossCopy(effect)) return;
    e.y = static_cast<i16>(e.y + drop);
    e.pitch = kCrossAngle;
    K2_SetAnim(effect, anim);
}

// Weapon 9's crossed quads turn from the spawner's angles instead.
void RelativeCross(u32 effect, GuestAddr word) noexcept {
    const GuestAddr anim = CrossAnim(effect, word);
    if (anim == 0) return;
    EffectObject& e = E(effect);
    e.motion_step = 0;
    e.draw_flags |= 1;
    e.attach_count = 0;
    e.yaw = static_cast<i16>(e.yaw + kCrossAngle);
    e.roll = static_cast<i16>(e.roll + kCrossAngle);
    if (!CrossCopy(effect)) return;
    e.yaw = static_cast<i16>(e.yaw - kCrossAngle);
    if (!CrossCopy(effect)) return;
    e.roll = static_cast<i16>(e.roll - kCrossAngle);
    e.pitch = static_cast<i16>(e.pitch + kCrossAngle);
    e.y = static_cast<i16>(e.y + kCrossDrop);
    K2_SetAnim(effect, anim);
}

// Weapon 7's two-quad crosses: one copy at the first angle triple of the
// orientation entry +0x98 names, the piece at the second.
void OrientedCross(u32 effect) noexcept {
    EffectObject& e = E(effect);
    const GuestAddr o = kWeapon7Orientations + static_cast<GuestAddr>(24 * static_cast<i32>(e.p1));
    e.pitch = g_i16(o);
    e.yaw = g_i16(o + 2);
    e.roll = g_i16(o + 4);
    e.draw_flags |= 1;
    if (!CrossCopy(effect)) return;
    e.pitch = g_i16(o + 8);
    e.yaw = g_i16(o + 10);
    e.roll = g_i16(o + 12);
}

constexpr GuestAddr kWeapon10CrossWord = 0x722414;
constexpr i16 kWeapon10Page = 123, kWeapon10Palette = 32640;

// Weapon 10's kind 3: two quads with the word's animation on their own page
// and palette, the code bits of record 3.
void LightningCross(u32 effect, const Family& f) noexcept {
    const GuestAddr anim = CrossAnim(effect, kWeapon10CrossWord);
    if (anim == 0) return;
    K2_SetAnim(effect, anim);
    EffectObject& e = E(effect);
    e.tpage = kWeapon10Page;
    e.clut = kWeapon10Palette;
    e.flags |= kVisible;
    e.prim_code |= g_u8(f.records + 8u * 3);
    e.draw_flags |= 1;
    e.roll = kCrossAngle;
    if (!CrossCopy(effect)) return;
    e.yaw = 3 * kCrossAngle;
}

void Weapon9ShellWalls(u32 effect) noexcept;

// What a family does to a kind after the common sprite set-up.
void AfterSprite(u32 effect, Fam id, i16 spawner_page) noexcept {
    EffectObject& e = E(effect);
    const u8 kind = e.look;
    const Family& f = kFamily[id];
    if (kind == kShellKindId && ShellOf(id) != nullptr) {
        ShellInit(effect, id);
        if (id == kWObj9) Weapon9ShellWalls(effect);
        return;
    }
    switch (id) {
        case kWeaponObj1:
            if (kind == 4) Cross(effect, 0x7220F4, -64);
            break;
        case kWObj2:
            if (kind == 4) Cross(effect, 0x72213C);
            break;
        case kWObj6:
            if (kind >= 4 && kind <= 6) Cross(effect, 0x722274);
            break;
        case kWObj7:
            if (kind == 4 || kind == 5) Cross(effect, 0x72229C + 8u * kind);
            if (kind == 8 || kind == 9) OrientedCross(effect);
            break;
        case kWObj9:
            if (kind == 4) RelativeCross(effect, 0x7223E4);
            break;
        case kWObj11:
            if (kind == 3 || kind == 4) {
                e.tpage = static_cast<i16>(g_u8(f.records + 8u * kind + 1) * 32 + 28);
            } else if (kind > 1) {
                e.tpage = spawner_page;
            }
            break;
        case kWObj12:
            if (kind == 6) {
                const bool other_mode = Gs().game_type != 0;
                e.tpage = other_mode ? 55 : 56;
                e.clut = other_mode ? 32578 : 32384;
                if (!Flag_Check(kFlagFadeRunning)) {
                    Gs().fade_kind = 1;
                    Fade_Set(0, 15, 2);
                }
            }
            break;
        case kSubWObj4:
        case kSubWObj6:
            if (kind == 3) {
                e.tpage = static_cast<i16>(g_u8(f.records + 8u * 3 + 1) * 32 + 11);
                e.clut = static_cast<i16>(g_u8(f.records + 8u * 3 + 2) + 32192);
            }
            break;
        case kSubWObj5:
            e.tpage = 58;
            e.clut = 32640;
            break;
        default: break;
    }
}

// Init, common form: the light kind lights the scene and hides the effect;
// other kinds get an identity frame and their sprite.
bool ParentGone(const EffectObject& e) noexcept {
    return e.parent != 0 && (g_u32(e.parent + offsetof(EffectObject, flags)) & 1u) == 0;
}

u32 InitEffect(u32 effect, Fam id) noexcept {
    const Family& f = kFamily[id];
    EffectObject& e = E(effect);
    const bool watches = id == kWObj3 || id == kWObj8 || ((id == kSubWObj4 || id == kSubWObj6) && e.look == 3);
    if (watches && ParentGone(e)) {
        K2_Unlink(effect);
        return 0;
    }
    if (id == kWObj11 || id == kWObj12) e.p6 = 0;
    if (id == kWObj12 && e.look != LightKind(f)) {
        if (e.look == 3 || e.look == 5 || e.look == 6) {
            e.flags &= ~kHiddenTest;
        } else {
            e.flags |= kHiddenTest;
        }
    }
    if (id == kWObj3) {
        e.p6 = 0;
        if (e.look == 3 || e.look == 5) {
            e.flags &= ~kHiddenTest;
        } else {
            e.flags |= kHiddenTest;
        }
    }
    e.state = kFly;
    if (e.look == LightKind(f)) {
        if (id == kWObj0) RoutineCall(rid::K2_Detach, effect);
        K2_Light(effect, f.light_index);
        E(effect).flags &= ~kVisible;
        return 0;
    }
    if (id == kWObj4 && e.look > 2) {  // the spray keeps its matrix and leaves its parent at once
        e.attach_count = 0;
    } else {
        const GuestAddr zero = Scratch_Alloc(8);
        g_fill(zero, 0, 8);
        RotMatrix(zero, effect + offsetof(EffectObject, frame));
        Scratch_Free(8);
    }
    if (id == kWObj10 && e.look == 3) {
        LightningCross(effect, f);
        return 0;
    }
    const i16 spawner_page = e.tpage;
    SetSprite(effect, f);
    if ((E(effect).flags & kInUse) == 0) return 0;
    AfterSprite(effect, id, spawner_page);
    return 0;
}

// Fly, common form: the move, then the sprite kinds animate and end, and the
// light goes out after its one frame.
u32 FlyEffect(u32 effect, Fam id) noexcept {
    const Family& f = kFamily[id];
    EffectObject& e = E(effect);
    e.prev_x = e.x;
    e.prev_y = e.y;
    e.prev_z = e.z;
    if (id != kWObj10) {  // weapon 10's Run keeps its effects still
        e.x = static_cast<i16>(e.x + e.vel_x);
        e.y = static_cast<i16>(e.y + e.vel_y);
        e.z = static_cast<i16>(e.z + e.vel_z);
    }
    const u8 kind = e.look;
    if (kind == LightKind(f)) {
        Gs().scene_light_on = 0;
        K2_Unlink(effect);
        return 0;
    }
    if (kind > f.highest) return 0;
    if (f.freed_lo != 0 && kind >= f.freed_lo && kind <= f.freed_hi) {
        K2_Unlink(effect);
        return 0;
    }
    if (id == kWObj4) {  // every kind but the light animates; kind 9 hits every second frame
        if (kind == 9) {
            e.p5 = static_cast<i16>(e.p5 ^ 1);
            if (e.p5 != 0) {
                // The world position starts as the effect's own: K2_ToWorld
                // writes nothing for a effect without a parent.
                const GuestAddr w = Scratch_Alloc(8);
                g_set_u16(w, static_cast<u16>(e.x));
                g_set_u16(w + 2, static_cast<u16>(e.y));
                g_set_u16(w + 4, static_cast<u16>(e.z));
                K2_ToWorld(effect, w);
                Weapon_Hit(effect + offsetof(EffectObject, frame), w, E(effect).p4 == 0 ? 4 : 3);
                Scratch_Free(8);
            }
        }
        if (RoutineCall(rid::K2_AnimStep, effect) != 0) E(effect).state = kFree;
        return 0;
    }
    if ((id == kWObj3 || id == kWObj8) && kind == 3) {  // a trail that follows its parent
        if (ParentGone(e)) {
            if (id == kWObj3) {
                e.state = kFree;
            } else {
                K2_Unlink(effect);
            }
        } else {
            RoutineCall(rid::K2_AnimStep, effect);
        }
        return 0;
    }
    if (!f.sub && kind == kShellKindId) {
        if (const ShellRule* r = ShellOf(id)) {
            ShellFly(effect, *r);
            return 0;
        }
    }
    if (id == kWObj12 && kind == 3) {  // follows its parent until the parent's flags word is cleared
        if (e.parent != 0 && g_u32(e.parent + offsetof(EffectObject, flags)) == 0) {
            K2_Unlink(effect);
        } else {
            RoutineCall(rid::K2_AnimStep, effect);
        }
        return 0;
    }
    if (id == kSubWObj4) {  // sub-weapons 4 and 6: kind 1 goes at once, kind 3 follows its parent
        if (kind == 1) {
            K2_Unlink(effect);
            return 0;
        }
        if (kind == 3) {
            if (ParentGone(e)) {
                K2_Unlink(effect);
            } else {
                RoutineCall(rid::K2_AnimStep, effect);
            }
            return 0;
        }
    }
    bool sprite = f.sub ? kind != 0 : kind <= 1;
    if (id == kWObj3) sprite = sprite || kind == 4;
    if (id == kWObj11) sprite = sprite || kind == 3 || kind == 4;
    if (id == kWObj12) sprite = sprite || kind == 4 || kind == 6;
    if (sprite && RoutineCall(rid::K2_AnimStep, effect) != 0) E(effect).state = kFree;
    return 0;
}

// ---- Shell casings (kind 3 of the families of weapons 1, 2, 6, 7 and 9) ----

constexpr u8 kShellWallLayer = 16, kShellFloorMask = 16;
constexpr u32 kShellSound = 19;
constexpr u16 kDeepRoom = 0x0402;
constexpr i16 kDeepOffset = 10000;

enum class Bounce : u8 { ThreeFifths, Half };
struct ShellRule {
    Fam family;
    Bounce bounce;
    bool animates;   // steps its sprite in flight
    bool shrink;     // after the life the size runs down
    bool frees;      // ends by freeing at once (else state 2)
    bool deep_room;  // the 10000 offset of room 2 of stage 4
    i16 EffectObject::*life;
};
constexpr ShellRule kShells[] = {
    {kWeaponObj1, Bounce::ThreeFifths, true, true, true, false, &EffectObject::p4},
    {kWObj2, Bounce::ThreeFifths, false, true, true, true, &EffectObject::p5},
    {kWObj6, Bounce::ThreeFifths, false, false, true, true, &EffectObject::p4},
    {kWObj7, Bounce::Half, true, true, false, true, &EffectObject::p4},
    {kWObj9, Bounce::Half, true, true, false, true, &EffectObject::p4},
};
const ShellRule* ShellOf(Fam id) noexcept {
    for (const ShellRule& r : kShells)
        if (r.family == id) return &r;
    return nullptr;
}

// The random number is the low byte of Rand8's value.
i16 RandByte() noexcept { return static_cast<i16>(Rand8() & 0xFF); }
i16 R16() noexcept { return static_cast<i16>(RandByte() / 16); }
i16 R8() noexcept { return static_cast<i16>(RandByte() / 8); }
i16 R4() noexcept { return static_cast<i16>((RandByte() >> 2) & 63); }

void ShellInit(u32 effect, Fam id) noexcept {
    EffectObject& e = E(effect);
    e.wall_layer = kShellWallLayer;
    if (id != kWeaponObj1) e.draw_flags &= static_cast<u8>(~1u);
    switch (id) {
        case kWeaponObj1:
            e.vel_x = static_cast<i16>(12 + R16());
            e.vel_y = static_cast<i16>(-46 + R8());
            e.vel_z = static_cast<i16>(72 + R8());
            e.p4 = 50;
            e.motion_step = 4;
            e.attach_count = 1;
            e.p2 = 10;
            break;
        case kWObj2:
        case kWObj9:
            e.vel_x = static_cast<i16>(e.vel_x + R16() - 8);
            e.vel_y = static_cast<i16>(e.vel_y + R8() - 16);
            e.vel_z = static_cast<i16>(e.vel_z + R8() - 16);
            if (id == kWObj2) e.p5 = 30;
            else e.p4 = 50;
            break;
        case kWObj6:
            e.vel_x = static_cast<i16>(e.vel_x + R16() - 8);
            e.vel_y = static_cast<i16>(e.vel_y + R8() - 16);
            e.vel_z = static_cast<i16>(e.vel_z - R4());
            e.p4 = 25;
            break;
        case kWObj7:
            e.vel_x = static_cast<i16>(e.vel_x + R16() - 8);
            e.vel_y = static_cast<i16>(e.vel_y - R4());
            e.vel_z = static_cast<i16>(e.vel_z - R4());
            e.p4 = static_cast<i16>(30 - RandByte() % 20);
            break;
        default: break;
    }
}

// Weapon 9's shell starts in world coordinates from the player's x and z:
// a wall between them turns its x and y speeds back. The local position is
// kept.
void Weapon9ShellWalls(u32 effect) noexcept {
    EffectObject& e = E(effect);
    const GuestAddr player = Gs().objects;
    if (player != 0) {
        e.prev_x = ObjAt(player).x;
        e.prev_z = ObjAt(player).z;
    }
    const i16 lx = e.x, ly = e.y, lz = e.z;
    const GuestAddr w = Scratch_Alloc(8);
    g_set_u16(w, static_cast<u16>(lx));
    g_set_u16(w + 2, static_cast<u16>(ly));
    g_set_u16(w + 4, static_cast<u16>(lz));
    K2_ToWorld(effect, w);
    e.x = g_i16(w);
    e.y = g_i16(w + 2);
    e.z = g_i16(w + 4);
    Scratch_Free(8);
    e.floor_layer = static_cast<i16>(e.y / -1000);
    if (Eff_WallHit(effect) != 0) {
        e.vel_y = static_cast<i16>(-e.vel_y);
        e.vel_x = static_cast<i16>(-e.vel_x);
    }
    e.x = lx;
    e.y = ly;
    e.z = lz;
}

// The floor and wall tests and the life of a shell, after its move.
void ShellFly(u32 effect, const ShellRule& r) noexcept {
    EffectObject& e = E(effect);
    e.roll = static_cast<i16>(e.roll - 512);
    e.floor_layer = static_cast<i16>(e.y / -1000);
    const bool deep = r.deep_room && Gs().room_word == kDeepRoom && e.y < -kDeepOffset;
    if (deep) {
        e.y = static_cast<i16>(e.y + kDeepOffset);
        e.prev_y = static_cast<i16>(e.prev_y + kDeepOffset);
    }
    const GuestAddr pos = effect + offsetof(EffectObject, x), prev = effect + offsetof(EffectObject, prev_x);
    const u32 cross = Floor_Cross(pos, prev, pos, kShellFloorMask);
    if (cross == kFloorSpecial) {
        if (deep) {
            e.y = static_cast<i16>(e.y - kDeepOffset);
            e.prev_y = static_cast<i16>(e.prev_y - kDeepOffset);
        }
        e.state = kFree;
        return;
    }
    if (cross == 0) {
        e.x = e.prev_x;
        e.y = e.prev_y;
        e.z = e.prev_z;
        if (r.bounce == Bounce::ThreeFifths) {
            e.vel_y = static_cast<i16>(e.vel_y * -3 / 5);
            if (e.p2 + e.vel_y >= 0) e.p2 = e.vel_y = 0;
        } else {
            const i16 u = static_cast<i16>(e.vel_y / 2);
            e.vel_y = static_cast<i16>(-u);
            if (e.p2 >= u) e.p2 = e.vel_y = 0;
        }
        Se_Play(Gs().objects, kShellSound);
    }
    if (Eff_WallHit(effect) != 0) {
        e.x = e.prev_x;
        e.z = e.prev_z;
        e.vel_x = static_cast<i16>(-e.vel_x);
        e.vel_z = static_cast<i16>(-e.vel_z);
        Se_Play(Gs().objects, kShellSound);
    }
    if (deep) {
        e.y = static_cast<i16>(e.y - kDeepOffset);
        e.prev_y = static_cast<i16>(e.prev_y - kDeepOffset);
    }
    if (r.animates) RoutineCall(rid::K2_AnimStep, effect);
    i16& life = E(effect).*(r.life);
    const u16 old = static_cast<u16>(life);
    life = static_cast<i16>(old - 1);
    if (old >= 2 && old <= 32768) return;
    if (!r.shrink) {
        K2_Unlink(effect);
        return;
    }
    const i16 size = E(effect).size_x;
    E(effect).size_x = static_cast<i16>(size - 1);
    if (size != 1) return;
    if (r.frees) {
        K2_Unlink(effect);
    } else {
        E(effect).state = kFree;
    }
}

}  // namespace

VSN_IMAGE_TABLES(weapon_effects) {
    b.ids(kWeaponEffectFamilies,
          {rid::WObj0, rid::WeaponObj1, rid::WObj2, rid::WObj3, rid::WObj4, rid::WObj5, rid::WObj6, rid::WObj7,
           rid::WObj8, rid::WObj9, rid::WObj10, rid::WObj11, rid::WObj12});
    b.ids(kSubEffectFamilies, {0, 0, rid::SubWObj2, rid::SubWObj3, rid::SubWObj4, rid::SubWObj5, rid::SubWObj6, 0,
                               rid::SubWObj8, rid::SubWObj9});
    b.ids(0x7220B8, {rid::WObj0_Init, rid::WObj0_Fly, rid::K2_Unlink});
    b.ids(0x722100, {rid::WeaponObj1_Init, rid::WeaponObj1_Fly, rid::K2_Unlink});
    b.ids(0x722148, {rid::WObj2_Init, rid::WObj2_Fly, rid::K2_Unlink});
    b.ids(0x722188, {rid::WObj3_Init, rid::WObj3_Fly, rid::K2_Unlink});
    b.ids(0x7221E8, {rid::WObj4_Init, rid::WObj4_Fly, rid::K2_Unlink});
    b.ids(0x72222C, {rid::WObj5_Init, rid::WObj5_Fly, rid::K2_Unlink});
    b.ids(0x722278, {rid::WObj6_Init, rid::WObj6_Fly, rid::K2_Unlink});
    b.ids(0x722338, {rid::WObj7_Init, rid::WObj7_Fly, rid::K2_Unlink});
    b.ids(0x722390, {rid::WObj8_Init, rid::WObj8_Fly, rid::K2_Unlink});
    b.ids(0x7223E8, {rid::WObj9_Init, rid::WObj9_Fly, rid::K2_Unlink});
    b.ids(0x722418, {rid::WObj10_Init, rid::WObj10_Run, rid::K2_Unlink});
    b.ids(0x722450, {rid::WObj11_Init, rid::WObj11_Fly, rid::K2_Unlink});
    b.ids(0x722498, {rid::WObj12_Init, rid::WObj12_Fly, rid::K2_Unlink});
    b.ids(0x721F80, {rid::SubWObj2_Init, rid::SubWObj_Fly, rid::K2_Unlink});
    b.ids(0x721FB0, {rid::SubWObj3_Init, rid::SubWObj3_Run, rid::K2_Unlink});
    b.ids(0x721FE8, {rid::SubWObj4_Init, rid::SubWObj4_Fly, rid::K2_Unlink});
    b.ids(0x722008, {rid::SubWObj5_Init, rid::SubWObj_Fly, rid::K2_Unlink});
    b.ids(0x722040, {rid::SubWObj6_Init, rid::SubWObj4_Fly, rid::K2_Unlink});
    b.ids(0x722070, {rid::SubWObj8_Init, rid::SubWObj_Fly, rid::K2_Unlink});
    b.ids(0x722090, {rid::SubWObj9_Init, rid::SubWObj_Fly, rid::K2_Unlink});
    // Weapon 7's orientations: entry k = (1024, 0, 512 + 1024k, 0), (2048, 512 + 1024k, 0, 0), 8 bytes unread.
    for (u16 k = 0; k < 4; ++k) {
        const u16 a = static_cast<u16>(512 + 1024 * k);
        b.halves(kWeapon7Orientations + 24u * k, {1024, 0, a, 0, 2048, a, 0, 0});
    }
}

// Weapon nibbles 13 to 15 have no family (the table ends at 13 entries).
u32 WeaponObj_Type(u32 effect) noexcept {
    const u32 weapon = Gs().progress.weapon_word & 0xF;
    if (weapon >= kWeaponEffectFamilyCount) return 0;
    return RoutineCall(g_u32(kWeaponEffectFamilies + 4 * weapon), effect);
}
// Sub-weapons without a family hold 0 and run nothing.
u32 SubWeaponObj_Type(u32 effect) noexcept {
    const u32 sub = Gs().progress.weapon_word >> 8;
    if (sub >= kSubEffectFamilyCount) return 0;
    const u32 id = g_u32(kSubEffectFamilies + 4 * sub);
    return id != 0 ? RoutineCall(id, effect) : 0;
}

u32 WObj0(u32 effect) noexcept { return RunFamily(effect, kWObj0); }
u32 WObj0_Init(u32 effect) noexcept { return InitEffect(effect, kWObj0); }
u32 WeaponObj1(u32 effect) noexcept { return RunFamily(effect, kWeaponObj1); }
u32 WeaponObj1_Init(u32 effect) noexcept { return InitEffect(effect, kWeaponObj1); }
u32 WObj2(u32 effect) noexcept { return RunFamily(effect, kWObj2); }
u32 WObj2_Init(u32 effect) noexcept { return InitEffect(effect, kWObj2); }
u32 WObj3(u32 effect) noexcept { return RunFamily(effect, kWObj3); }
u32 WObj3_Init(u32 effect) noexcept { return InitEffect(effect, kWObj3); }
u32 WObj4(u32 effect) noexcept { return RunFamily(effect, kWObj4); }
u32 WObj4_Init(u32 effect) noexcept { return InitEffect(effect, kWObj4); }
u32 WObj5(u32 effect) noexcept { return RunFamily(effect, kWObj5); }
u32 WObj5_Init(u32 effect) noexcept {
    E(effect).p6 = 0;
    return InitEffect(effect, kWObj5);
}
u32 WObj6(u32 effect) noexcept { return RunFamily(effect, kWObj6); }
u32 WObj6_Init(u32 effect) noexcept { return InitEffect(effect, kWObj6); }
u32 WObj7(u32 effect) noexcept { return RunFamily(effect, kWObj7); }
// Weapon 7's effects live only while the player fires or walks or backs off
// with the weapon.
u32 WObj7_Init(u32 effect) noexcept {
    const GuestAddr player = Gs().objects;
    bool keep = false;
    if (player != 0) {
        const ObjectRecord& o = ObjAt(player);
        keep = o.action == kFireAction || (o.action == kWeaponAction && (o.step == kWalkSlot || o.step == kBackSlot));
    }
    if (!keep) {
        K2_Unlink(effect);
        return 0;
    }
    return InitEffect(effect, kWObj7);
}
u32 WObj8(u32 effect) noexcept { return RunFamily(effect, kWObj8); }
u32 WObj8_Init(u32 effect) noexcept { return InitEffect(effect, kWObj8); }
u32 WObj9(u32 effect) noexcept { return RunFamily(effect, kWObj9); }
u32 WObj9_Init(u32 effect) noexcept { return InitEffect(effect, kWObj9); }
u32 WObj10(u32 effect) noexcept { return RunFamily(effect, kWObj10); }
u32 WObj10_Init(u32 effect) noexcept { return InitEffect(effect, kWObj10); }
u32 WObj11(u32 effect) noexcept { return RunFamily(effect, kWObj11); }
u32 WObj11_Init(u32 effect) noexcept { return InitEffect(effect, kWObj11); }
u32 WObj12(u32 effect) noexcept { return RunFamily(effect, kWObj12); }
u32 WObj12_Init(u32 effect) noexcept { return InitEffect(effect, kWObj12); }
u32 SubWObj2(u32 effect) noexcept { return RunFamily(effect, kSubWObj2); }
u32 SubWObj2_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj2); }
u32 SubWObj3(u32 effect) noexcept { return RunFamily(effect, kSubWObj3); }
// Sub-weapon 3's mark: the piece is raised 200, leaves its parent for its
// world place, and lies flat there only when no wall stands between its
// former parent and it and the floor under it is at its own height. The
// probe is a cleared block of the scratch stack, given back here.
constexpr u32 kProbeSize = 144;
constexpr u8 kProbeLayer = 16;
constexpr u32 kMarkAttack = 20;

// The frame matrix turned by f about y; flat adds a quarter turn about x
// (applied z, y, x) so the sprite lies on the floor.
void TurnY(u32 effect, i16 f, bool flat) noexcept {
    const GuestAddr a = Scratch_Alloc(8);
    g_fill(a, 0, 8);
    g_set_u16(a + 2, static_cast<u16>(f));
    const GuestAddr m = effect + offsetof(EffectObject, frame);
    if (flat) {
        g_set_u16(a, 1024);
        RotMatrixZYX(a, m);
    } else {
        RotMatrix(a, m);
    }
    Scratch_Free(8);
}

u32 SubWObj3_Init(u32 effect) noexcept {
    EffectObject& e = E(effect);
    if (e.look == LightKind(kFamily[kSubWObj3])) return InitEffect(effect, kSubWObj3);
    e.state = kFly;
    const i16 f = e.p5;
    e.y = static_cast<i16>(e.y - 200);
    TurnY(effect, f, false);
    const GuestAddr probe = Scratch_Alloc(kProbeSize);
    g_fill(probe, 0, kProbeSize);
    EffectObject& p = E(probe);
    p.x = e.x;
    p.y = e.y;
    p.z = e.z;
    K2_ToWorld(effect, probe + offsetof(EffectObject, x));
    e.parent = 0;
    p.floor_layer = static_cast<i16>(p.y / -1000);
    p.prev_x = static_cast<i16>(e.frame.t[0]);
    p.prev_y = static_cast<i16>(e.frame.t[1]);
    p.prev_z = static_cast<i16>(e.frame.t[2]);
    e.x = p.x;
    e.y = p.y;
    e.z = p.z;
    p.wall_layer = kProbeLayer;
    bool keep = false;
    if (Eff_WallHit(probe) == 0) {
        p.prev_x = p.x;
        p.prev_y = 1000;
        p.prev_z = p.z;
        const i16 h = static_cast<i16>(
            Floor_Height(probe + offsetof(EffectObject, prev_x), probe + offsetof(EffectObject, x), kProbeLayer, 0));
        keep = h / 1000 == p.y / 1000;
    }
    Scratch_Free(kProbeSize);
    if (!keep) {
        K2_Unlink(effect);
        return 0;
    }
    TurnY(effect, f, false);
    SetSprite(effect, kFamily[kSubWObj3]);
    if (E(effect).flags & kInUse) TurnY(effect, f, true);
    return 0;
}
u32 SubWObj4(u32 effect) noexcept { return RunFamily(effect, kSubWObj4); }
u32 SubWObj4_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj4); }
u32 SubWObj5(u32 effect) noexcept { return RunFamily(effect, kSubWObj5); }
u32 SubWObj5_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj5); }
u32 SubWObj6(u32 effect) noexcept { return RunFamily(effect, kSubWObj6); }
u32 SubWObj6_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj6); }
u32 SubWObj8(u32 effect) noexcept { return RunFamily(effect, kSubWObj8); }
u32 SubWObj8_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj8); }
u32 SubWObj9(u32 effect) noexcept { return RunFamily(effect, kSubWObj9); }
u32 SubWObj9_Init(u32 effect) noexcept { return InitEffect(effect, kSubWObj9); }
u32 WObj0_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj0); }
u32 WeaponObj1_Fly(u32 effect) noexcept { return FlyEffect(effect, kWeaponObj1); }
u32 WObj2_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj2); }
u32 WObj3_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj3); }
u32 WObj4_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj4); }
// The flame effects of weapon 5: they move without keeping a previous
// position; the flame itself hits what it touches for its first 20 frames,
// spends its distance budget, and when that runs out only every fifth
// becomes a rising smoke puff.
u32 WObj5_Fly(u32 effect) noexcept {
    EffectObject& e = E(effect);
    e.x = static_cast<i16>(e.x + e.vel_x);
    e.y = static_cast<i16>(e.y + e.vel_y);
    e.z = static_cast<i16>(e.z + e.vel_z);
    switch (e.look) {
        case 0:
        case 1:
            Dispatch(kMotionStepTable, kMotionStepsUsed, e.motion_step, effect, nullptr);
            if (RoutineCall(rid::K2_AnimStep, effect) != 0) E(effect).state = kFree;
            return 0;
        case 2: e.state = kFree; return 0;
        case 3: {
            if (RoutineCall(rid::K2_AnimStep, effect) != 0) {
                E(effect).state = kFree;
                return 0;
            }
            e.p6 = static_cast<i16>(e.p6 + 1);
            if (e.p6 > kFlameHitFrames) return 0;
            if (Weapon_Hit(effect, effect + offsetof(EffectObject, x), kFlameAttack) != 0) {
                E(effect).state = kFree;
                return 0;
            }
            e.p5 = static_cast<i16>(e.p5 - e.prev_x);
            if (e.p5 >= 0) return 0;
            const u8 old = g_u8(kFlameSmokeCounter);
            g_set_u8(kFlameSmokeCounter, static_cast<u8>(old + 1));
            if (old <= 3) {
                e.state = kFree;
                return 0;
            }
            e.x = static_cast<i16>(e.x - e.vel_x);
            e.z = static_cast<i16>(e.z - e.vel_z);
            g_set_u8(kFlameSmokeCounter, 0);
            e.state = kInit;
            e.look = 1;
            e.motion_step = 0;
            e.size_y = 15;
            e.size_x = 15;
            e.vel_x = 0;
            e.vel_y = static_cast<i16>(-25 - static_cast<i32>(Rand8() & 31));
            e.vel_z = 0;
            WObj5_Init(effect);
            return 0;
        }
        case 4:
        case 5: {
            const u8 step = e.look == 4 ? 8 : 2;
            e.p1 = static_cast<i16>(e.p1 - 1);
            if (e.p1 < 0) {
                if (e.size_x > 0) --e.size_x;
                if (e.size_y > 0) --e.size_y;
                e.r = static_cast<u8>(e.r - step);
                e.g = static_cast<u8>(e.g - step);
                e.b = static_cast<u8>(e.b - step);
                if (e.r == 0) e.state = kFree;
            }
            RoutineCall(rid::K2_AnimStep, effect);
            return 0;
        }
        default: return 0;
    }
}
u32 WObj6_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj6); }
u32 WObj7_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj7); }
u32 WObj8_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj8); }
u32 WObj9_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj9); }
u32 WObj10_Run(u32 effect) noexcept { return FlyEffect(effect, kWObj10); }
u32 WObj11_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj11); }
u32 WObj12_Fly(u32 effect) noexcept { return FlyEffect(effect, kWObj12); }
u32 SubWObj_Fly(u32 effect) noexcept { return FlyEffect(effect, kSubWObj2); }
// The mark stays where it lies and burns what stands on it every second frame.
u32 SubWObj3_Run(u32 effect) noexcept {
    EffectObject& e = E(effect);
    if (e.look == LightKind(kFamily[kSubWObj3])) {
        Gs().scene_light_on = 0;
        K2_Unlink(effect);
        return 0;
    }
    if (RoutineCall(rid::K2_AnimStep, effect) != 0 && e.look != 2) e.state = static_cast<u8>(e.state + 1);
    e.p5 = static_cast<i16>(e.p5 ^ 1);
    if (e.p5 != 0) Weapon_Hit(effect + offsetof(EffectObject, frame), effect + offsetof(EffectObject, x), kMarkAttack);
    return 0;
}
u32 SubWObj4_Fly(u32 effect) noexcept { return FlyEffect(effect, kSubWObj4); }

VSN_ROUTINE_TABLE(weapon_effects, VSN_ROUTINE(WeaponObj_Type), VSN_ROUTINE(SubWeaponObj_Type), VSN_ROUTINE(WObj0),
                  VSN_ROUTINE(WeaponObj1), VSN_ROUTINE(WObj2), VSN_ROUTINE(WObj3), VSN_ROUTINE(WObj4),
                  VSN_ROUTINE(WObj5), VSN_ROUTINE(WObj6), VSN_ROUTINE(WObj7), VSN_ROUTINE(WObj8), VSN_ROUTINE(WObj9),
                  VSN_ROUTINE(WObj10), VSN_ROUTINE(WObj11), VSN_ROUTINE(WObj12), VSN_ROUTINE(SubWObj2),
                  VSN_ROUTINE(SubWObj3), VSN_ROUTINE(SubWObj4), VSN_ROUTINE(SubWObj5), VSN_ROUTINE(SubWObj6),
                  VSN_ROUTINE(SubWObj8), VSN_ROUTINE(SubWObj9), VSN_ROUTINE(WObj0_Init), VSN_ROUTINE(WeaponObj1_Init),
                  VSN_ROUTINE(WObj2_Init), VSN_ROUTINE(WObj3_Init), VSN_ROUTINE(WObj4_Init), VSN_ROUTINE(WObj5_Init),
                  VSN_ROUTINE(WObj6_Init), VSN_ROUTINE(WObj7_Init), VSN_ROUTINE(WObj8_Init), VSN_ROUTINE(WObj9_Init),
                  VSN_ROUTINE(WObj10_Init), VSN_ROUTINE(WObj11_Init), VSN_ROUTINE(WObj12_Init),
                  VSN_ROUTINE(SubWObj2_Init), VSN_ROUTINE(SubWObj3_Init), VSN_ROUTINE(SubWObj4_Init),
                  VSN_ROUTINE(SubWObj5_Init), VSN_ROUTINE(SubWObj6_Init), VSN_ROUTINE(SubWObj8_Init),
                  VSN_ROUTINE(SubWObj9_Init), VSN_ROUTINE(SubWObj3_Run), VSN_ROUTINE(SubWObj4_Fly),
                  VSN_ROUTINE(SubWObj_Fly), VSN_ROUTINE(WObj0_Fly), VSN_ROUTINE(WObj10_Run), VSN_ROUTINE(WObj11_Fly),
                  VSN_ROUTINE(WObj12_Fly), VSN_ROUTINE(WObj2_Fly), VSN_ROUTINE(WObj3_Fly), VSN_ROUTINE(WObj4_Fly),
                  VSN_ROUTINE(WObj5_Fly), VSN_ROUTINE(WObj6_Fly), VSN_ROUTINE(WObj7_Fly), VSN_ROUTINE(WObj8_Fly),
                  VSN_ROUTINE(WObj9_Fly), VSN_ROUTINE(WeaponObj1_Fly));
