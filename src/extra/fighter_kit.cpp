// The fighter kit (see the header).
#include "extra/fighter_kit.h"

#include <algorithm>
#include <cstddef>

#include "creatures/creature_services.h"
#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "state/game_flags.h"
#include "world/object_motion.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "extra/fight_core.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/game_over.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

constexpr u32 kVersus = 2;
constexpr u8 kShadowFighter = 0x20;
constexpr u32 kDeadFlags = 0x30;  // no walls, no object test
constexpr i16 kGlowTop = 30;
constexpr i32 kHeadLimit = 1280;
constexpr u32 kFighterAttackKind = 31;  // the AttackRecord the fighters' blows describe

GuestAddr PosOf(GuestAddr r) noexcept { return r + static_cast<u32>(offsetof(ObjectRecord, x)); }

}  // namespace

void Fighter_SetBit(const FighterSide& s, const FighterLayout& l, u32 bit, bool on) noexcept {
    Bits_Set(s.work + l.bits, bit, on ? 1 : 0);
}

u32 Fighter_Run(const FighterSide& s, const FighterLayout& l, FighterTable t, u32 index, GuestAddr object) noexcept {
    return Dispatch(s.state_set + l.table[t], l.entries[t], index, object, l.reports[t]);
}

GuestAddr Fighter_Foe(const FighterSide& s, GuestAddr object) noexcept {
    const GuestAddr objects = Gs().objects;
    if (objects == 0 || s.foe_slot >= ObjectCount()) return object;
    return objects + kObjectSize * s.foe_slot;
}

void Fighter_FoeFields(GuestAddr object, GuestAddr foe) noexcept {
    ObjectRecord& o = ObjAt(object);
    const ObjectRecord& f = ObjAt(foe);
    o.look_slot = f.slot;
    o.look_part = f.hit_spheres != 0 ? g_ref<HitSphere>(f.hit_spheres).part : 0;
}

i32 Fighter_HeadAngle(GuestAddr object, GuestAddr foe) noexcept {
    const ObjectRecord& o = ObjAt(object);
    const GuestAddr head = o.parts != 0 ? Obj_Part(o.parts, o.head_part) : 0;
    if (head == 0) return 0;
    return Angle_DiffTo(PosOf(head), PosOf(foe), o.yaw);
}

void Fighter_Steer(GuestAddr object, u16 held, i32 step) noexcept {
    ObjectRecord& o = ObjAt(object);
    i32 yaw = o.yaw;
    if (held & 0x2000) yaw += step;
    if (held & 0x8000) yaw -= step;
    o.yaw = static_cast<i16>(yaw & 0xFFF);
}

void Fighter_Speed(GuestAddr object, i32 step, i32 target) noexcept {
    Value_Approach(object + static_cast<u32>(offsetof(ObjectRecord, move)) + 4, step, target);
}

void Fighter_Glow(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept {
    const GuestAddr glow = s.work + l.glow, frames = s.work + l.super_frames;
    i32 g = g_i16(glow);
    if (Fighter_Bit(s, l, kFighterSuper)) g = std::min<i32>(g + 1, kGlowTop);
    else g = std::max<i32>(g - 1, 0);
    g_set_i16(glow, static_cast<i16>(g));
    if (g != 0) {
        const u8 r = static_cast<u8>(128 + g * 16 / 30), gr = static_cast<u8>(128 - g * 32 / 30),
                 b = static_cast<u8>(128 - g * 24 / 30);
        u32 guard = 0;
        for (GuestAddr p = ObjAt(object).parts; p != 0 && guard < 256; p = PartAt(p).next, ++guard) {
            PartRecord& pr = PartAt(p);
            pr.r = r;
            pr.g = gr;
            pr.b = b;
        }
    }
    i16 f = g_i16(frames);
    if (f != 0) g_set_i16(frames, f = static_cast<i16>(f - 1));
    if (f == 0) Fighter_SetBit(s, l, kFighterSuper, false);
}

void Fighter_DieStart(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.step = static_cast<u8>(o.step + 1);
    Anim_Start(object, anim, 0, 64, 2);
    o.flags &= ~kObjTargetable;
    o.move[0] = o.move[1] = o.move[2] = 0;
    Fighter_SetBit(s, l, kFighterHeadOn, false);
    o.shadow = static_cast<u8>(o.shadow & ~kShadowFighter);
}

void Fighter_DyingStep(GuestAddr object, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept {
    if (Anim_Step(object) != 0) {
        ObjectRecord& o = ObjAt(object);
        o.step = static_cast<u8>(o.step + 1);
        o.flags |= kDeadFlags;
        Layers_Assign();
    }
    ObjectRecord& o = ObjAt(object);
    const i32 f = o.anim_frame;
    if (f == shake) Shake_Set(4, 0, 40);
    if (f >= sink_from) {
        if (f <= sink_to) o.y = static_cast<i16>(o.y + 6);
        if (f == drop) {
            Prop_SpawnC(1, PosOf(object), 2, 60, 1, 0);
            ObjAt(object).flags |= kDeadFlags;
        }
    }
}

void Fighter_DeadEnd() noexcept {
    if (Gs().game_type == kVersus) Flag_Set(kFlagFighterDone, 1);
    else GameOver_Start(0);
}

void Fighter_Choose(GuestAddr object, u32 action, u32 variant) noexcept {
    ObjAt(object).state_word = Fighter_StateWord(1, action, 0, variant);
}

void Fighter_Stop(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.move[0] = o.move[1] = o.move[2] = 0;
}

bool Fighter_Enter(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    if (ObjAt(object).step != 0) return false;
    ObjAt(object).step = 1;
    Anim_Start(object, anim, key, flags, blend);
    return true;
}

bool Fighter_TurnStep(GuestAddr object, GuestAddr point, i32 step) noexcept {
    ObjectRecord& o = ObjAt(object);
    const i32 want = static_cast<i32>(Angle_XZ(PosOf(object), point));
    o.yaw = static_cast<i16>((o.yaw + Angle_Approach(o.yaw, step, want)) & 0xFFF);
    o.variant = static_cast<u8>(o.variant + 1);
    return o.variant > 19 || o.yaw == want;
}

void Fighter_AboutEnd(GuestAddr object, i32 turn) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.parts != 0) PartAt(o.parts).yaw = static_cast<i16>((PartAt(o.parts).yaw - turn) & 0xFFF);
    o.yaw = static_cast<i16>((o.yaw + turn) & 0xFFF);
    Anim_Set(object, 0, 0, 1, 10);
    ObjAt(object).state_word = Fighter_StateWord(1, 0);
}

void Fighter_HalfTurn(GuestAddr object, GuestAddr bits, u32 look, GuestAddr sum, const FighterAnim anims[2], i32 d,
                      i32 end_frame) noexcept {
    ObjectRecord& o = ObjAt(object);
    const u32 form = o.variant & 1;
    const FighterAnim& an = anims[form];
    if (o.step == 0) {
        Fighter_Stop(object);
        Fighter_Enter(object, an.anim, an.key, an.flags, an.blend);
        Bits_Set(bits, look, 0);
        g_set_i16(sum, 0);
        return;
    }
    Anim_Step(object);
    const i32 turn = form ? -0x800 : 0x800;
    g_set_i16(sum, static_cast<i16>(g_i16(sum) + (d != 0 ? turn / d : 0)));
    if (ObjAt(object).anim_frame >= end_frame) {
        g_set_i16(sum, 0);
        Fighter_AboutEnd(object, turn);
    }
}

GuestAddr Fighter_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept {
    g_set_u16(s.work + l.held, g_u16(s.pad_held));
    g_set_u16(s.work + l.pressed, g_u16(s.pad_pressed));
    const GuestAddr foe = Fighter_Foe(s, object);
    g_set_u32(s.work + l.foe, foe);
    Fighter_FoeFields(object, foe);
    ObjectRecord& o = ObjAt(object);
    if (Flag_Check(kFlagFullHealth)) o.health = o.max_health;
    o.zone_target[0] = ObjAt(foe).x;
    o.zone_target[1] = ObjAt(foe).y;
    o.zone_target[2] = ObjAt(foe).z;
    return foe;
}

void Fighter_Move(GuestAddr object) noexcept {
    RotMatrixYXZ(object + static_cast<u32>(offsetof(ObjectRecord, pitch)),
                 object + static_cast<u32>(offsetof(ObjectRecord, world)));
    Obj_MoveLocal(object, object + static_cast<u32>(offsetof(ObjectRecord, move)));
}

void Fighter_Head(const FighterSide& s, const FighterLayout& l, GuestAddr object, GuestAddr foe, i32 angle) noexcept {
    const bool track = angle > -kHeadLimit && angle < kHeadLimit && foe != object && Fighter_Bit(s, l, kFighterHeadOn);
    ObjAt(object).head_mode = track ? 2 : 1;
    Head_Update(object);
    Obj_UpdateMatrix(object);
}

void Fighter_Attack(const FighterSide& s, const FighterLayout& l, GuestAddr object, i16 power, u16 attack_id) noexcept {
    const u32 action = ObjAt(object).action;
    Kof_Attack(object, s.foe_slot, power, attack_id, kFighterAttackKind);
    if (ObjAt(object).attack_hit >= 0) Fighter_Run(s, l, kFtLand, action, object);
}

void Fighter_ObjectsCountDown() noexcept {
    const GuestAddr objects = Gs().objects;
    if (objects == 0) return;
    const u32 count = ObjectCount();
    for (u32 i = 0; i < count; ++i) creature_kit::CountDown(ObjAt(objects + kObjectSize * i).hit_cooldown);
}

void Fighter_PutShapes(ImageBuilder& b, GuestAddr at, std::initializer_list<FighterShape> shapes) {
    u32 left = static_cast<u32>(shapes.size());
    for (const FighterShape& e : shapes) {
        const u16 more = --left != 0 ? 1 : 0;
        b.halves(at, {static_cast<u16>(e.x), static_cast<u16>(e.y), static_cast<u16>(e.z), static_cast<u16>(e.radius),
                      static_cast<u16>(e.half_height), static_cast<u16>(e.part | more << 8)});
        at += 12;
    }
}

void Fighter_HeadSetUp(GuestAddr object, u8 part, u8 second, i16 pitch_step, i16 yaw_step) noexcept {
    Head_Reset(object);
    ObjectRecord& h = ObjAt(object);
    h.head_part = part;
    h.head_160 = second;
    h.pitch_step = pitch_step;
    h.yaw_step = yaw_step;
    h.pitch_limit = 0;
    h.yaw_limit = 512;
}

void Fighter_WaveEntry(GuestAddr object, bool draw_sync) noexcept {
    const GameState& g = Gs();
    ObjectRecord& o = ObjAt(object);
    o.flags = 3;
    o.x = o.prev_x = g.entry_pos[0];
    o.y = o.prev_y = g.entry_pos[1];
    o.z = o.prev_z = g.entry_pos[2];
    o.yaw = g.entry_dir;
    if (draw_sync) DrawSync(0);
    const u16 weapon = g.progress.weapon_word;
    Stage_Load(weapon & 0xFF, weapon >> 8);
}

u16 Fighter_WindowDamage(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    u32 d = o.hit_damage;
    if (o.fight_flags & kFightWindow) d = std::min<u32>(d + d / 2, 0xFFFF);
    o.hit_damage = static_cast<u16>(d);
    return o.hit_damage;
}
