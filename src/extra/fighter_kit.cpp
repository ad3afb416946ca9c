// The fighter kit (see the header).
#include "extra/fighter_kit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "extra/fight_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "player/player.h"
#include "player/targeting.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/game_over.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "world/zones.h"

namespace {

using creature_kit::O;
using creature_kit::Pos;

// The Gs().game_type value for which Fighter_DeadEnd raises kFlagFighterDone instead of starting
// the game over.
constexpr u32 kVersus = 2;
// Bit of the shadow byte that Fighter_SetUpBodyAt sets and Fighter_DieStart clears; the byte's
// other bits are left alone.
constexpr u8 kShadowFighter = 0x20;
constexpr u32 kDeadFlags = 0x30;  // no walls, no object test
// Glow level at which the super's tint stops growing; Fighter_Glow moves by one a call, so the
// full ramp takes 30 calls each way.
constexpr i16 kGlowTop = 30;

}  // namespace

// ---- The frame -------------------------------------------------------------------------

u32 Fighter_FrameOf(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    // This runs first because the steps below use the pad copies, steering point and foe fields it
    // refreshes. The foe address is kept for the whole frame, so a target change made by main
    // counts from the next frame on.
    const GuestAddr foe = Fighter_FrameStart(s, l, a);
    const GuestAddr angle = s.work + l.angle;
    // Both places write the same word. With angle_after_move set, main still sees the angle left
    // by the previous frame.
    if (!l.angle_after_move) g_set_i16(angle, static_cast<i16>(Fighter_HeadAngle(a, foe)));
    Obj_SavePos(a);
    Fighter_Run(s, l, kFtMain, l.wave_player ? Fighter_MainTop(a) : O(a).state, a);
    if (l.after_main) l.after_main(s, a);
    Fighter_Move(a);
    if (l.angle_after_move) g_set_i16(angle, static_cast<i16>(Fighter_HeadAngle(a, foe)));
    // The bit is read after main, so a routine that clears kFighterHeadOn stops the tracking in
    // the same frame. Angles run 4096 to a turn, so the limit of 1280 is 112.5 degrees to either
    // side.
    Fighter_HeadMode(a, Fighter_HeadTracks(g_i16(angle), foe, a) && Fighter_Bit(s, l, kFighterHeadOn));
    if (l.before_tests) l.before_tests(s, a);
    // Set again every frame, after main, so that the clear Fighter_MainTop makes for a hold does
    // not bring the object test back in such a layout.
    if (l.no_object_test) O(a).flags |= kObjNoObjTest;
    Fighter_Collide(a);
    if (l.wave_player) {
        // The two branches exclude each other: the duties already count down hit_cooldown across
        // the object array, and a second count here would take the player's own record down twice
        // a frame.
        Fighter_PlayerDuties(a);
        PlayerWork& pw = PlayerWorkOf(a);
        pw.frames = static_cast<i16>(pw.frames + 1);
    } else {
        creature_kit::CountDown(O(a).hit_cooldown);
    }
    Fighter_AttackStep(s, l, a);
    // Copied after the attack step, so the copy includes a StateWord changed by Land.
    if (l.state_copy != 0) Fighter_KeepState(s.work + l.state_copy, a);
    if (l.after_attack) l.after_attack(s, a);
    return 0;
}

GuestAddr Fighter_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    // The copies are made before the foe is picked, so a pick hook can read this frame's keys from
    // the work block.
    Fighter_CopyPads(s.work + l.held, s.work + l.pressed, s.pad_held, s.pad_pressed);
    // Written before the pick, so the hook already finds the word naming this object's block.
    if (l.wave_player) g_set_u32(kPlayerWorkWord, a + kPlayerWorkOffset);
    const GuestAddr foe = l.pick_foe ? l.pick_foe(s, a) : Fighter_Foe(s, a);
    g_set_u32(s.work + l.foe, foe);
    Fighter_FoeFields(a, foe);
    // The refill comes before main, so with the training flag set main starts from full health.
    Fighter_Refill(a);
    Fighter_FoePoint(a, foe);
    // Must follow Fighter_FoePoint: the copy is taken from the object's own steering point, not
    // from the foe.
    if (l.foe_copy != 0) Fighter_CopyPoint(s.work + l.foe_copy, a);
    return foe;
}

void Fighter_AttackStep(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    // Read once, after main has run. The blow and the Land entry both use this value, even if the
    // attack hook changes the object's action.
    const u32 action = O(a).action;
    FighterBlow blow{Fighter_Power(s, l, action), Fighter_AttackId(s, l, action), l.attack_kind};
    if (l.attack) l.attack(s, a, action, blow);
    // The blow goes to the side's foe slot, not to the foe a pick hook returned; the two can
    // differ for a wave character.
    Kof_Attack(a, s.foe_slot, blow.power, blow.attack_id, blow.kind);
    // The results 254 (missed) and 255 (no window) read as -2 and -1 in the signed field, so this
    // test passes for a window index alone.
    if (O(a).attack_hit >= 0) Fighter_Run(s, l, kFtLand, action, a);
}

// ---- The frame's steps -------------------------------------------------------------------

void Fighter_CopyPads(GuestAddr held_to, GuestAddr pressed_to, GuestAddr pad_held, GuestAddr pad_pressed) noexcept {
    g_set_u16(held_to, g_u16(pad_held));
    g_set_u16(pressed_to, g_u16(pad_pressed));
}

void Fighter_SetBit(const FighterSide& s, const FighterLayout& l, u32 bit, bool on) noexcept {
    Bits_Set(s.work + l.bits, bit, on ? 1 : 0);
}

u32 Fighter_Run(const FighterSide& s, const FighterLayout& l, FighterTable t, u32 index, GuestAddr object) noexcept {
    // The offset, size and report name share the index t, so a layout must fill all three arrays
    // in the order of FighterTable.
    return Dispatch(s.state_set + l.table[t], l.entries[t], index, object, l.reports[t]);
}

GuestAddr Fighter_Foe(const FighterSide& s, GuestAddr object) noexcept {
    const GuestAddr objects = Gs().objects;
    // Slots count from 0, so with two objects slot 2 is already past the end. Falling back to the
    // object itself spares callers a null test, and Fighter_HeadTracks refuses a foe equal to the
    // object.
    if (objects == 0 || s.foe_slot >= ObjectCount()) return object;
    return objects + kObjectSize * s.foe_slot;
}

void Fighter_FoeFields(GuestAddr object, GuestAddr foe) noexcept {
    ObjectRecord& o = O(object);
    const ObjectRecord& f = O(foe);
    o.look_slot = f.slot;
    o.look_part = f.hit_spheres != 0 ? g_ref<HitSphere>(f.hit_spheres).part : 0;
}

GuestAddr Fighter_TargetFoe(GuestAddr a, u16 held, u16 pressed, FighterTargetKeys keys) noexcept {
    PlayerWork& pw = PlayerWorkOf(a);
    const bool find = (pressed & kFighterFace) != 0, next = (held & kFighterFace) && (pressed & kPadNext);
    if (find) Target_Find(a, 2048);
    // When both keys are newly pressed, kFindOrNext keeps the target just found, while
    // kFindThenNext steps on from it, since pw.target is read after Target_Find.
    if (next && (keys == FighterTargetKeys::kFindThenNext || !find)) Target_Next(pw.target);
    const GuestAddr t = pw.target;
    // One extra step is taken, not a search loop. With no target, t is 0 and the step starts from
    // slot 1.
    if (t == 0 || !(O(t).flags & kObjActive)) Target_Next(t);
    const GuestAddr target = pw.target;
    return target != 0 ? target : a;
}

void Fighter_Refill(GuestAddr object) noexcept { Fighter_Refill(object, O(object).max_health); }
void Fighter_Refill(GuestAddr object, i16 health) noexcept {
    if (Flag_Check(kFlagFullHealth)) O(object).health = health;
}

void Fighter_CopyPoint(GuestAddr to, GuestAddr object) noexcept {
    for (u32 i = 0; i < 3; ++i) g_set_i16(to + 2 * i, O(object).zone_target[i]);
}

void Fighter_FoePoint(GuestAddr object, GuestAddr foe) noexcept {
    ObjectRecord& o = O(object);
    const ObjectRecord& f = O(foe);
    o.zone_target[0] = f.x;
    o.zone_target[1] = f.y;
    o.zone_target[2] = f.z;
}

GuestAddr Fighter_Part(GuestAddr object, u32 n) noexcept {
    const GuestAddr parts = O(object).parts;
    return parts != 0 ? Obj_Part(parts, n) : 0;
}

i32 Fighter_HeadAngle(GuestAddr object, GuestAddr foe) noexcept {
    const ObjectRecord& o = O(object);
    const GuestAddr head = Fighter_Part(object, o.head_part);
    // Without a head part the angle is 0, which lies inside the head limit; the head bit and the
    // foe test then decide the tracking.
    if (head == 0) return 0;
    return Angle_DiffTo(Pos(head), Pos(foe), o.yaw);
}

u32 Fighter_MainTop(GuestAddr object) noexcept {
    ObjectRecord& o = O(object);
    // Just the table index is changed: the stored state stays 5, so code that looks at the
    // StateWord still sees the hold.
    if (o.state != kFighterTopHold) return o.state;
    o.flags &= ~kObjNoObjTest;
    return kFighterTopHit;
}

void Fighter_Move(GuestAddr object) noexcept {
    // The matrix is rebuilt first so that a yaw changed by main this frame already steers this
    // frame's move.
    RotMatrixYXZ(object + static_cast<u32>(offsetof(ObjectRecord, pitch)),
                 object + static_cast<u32>(offsetof(ObjectRecord, world)));
    Obj_MoveLocal(object, object + static_cast<u32>(offsetof(ObjectRecord, move)));
}

void Fighter_HeadMode(GuestAddr object, bool track) noexcept {
    O(object).head_mode = track ? 2 : 1;
    Head_Update(object);
    Obj_UpdateMatrix(object);
}

void Fighter_Collide(GuestAddr object) noexcept {
    if (!(O(object).flags & kObjNoObjTest)) Obj_CollideObjs(object);
    // The flags are read afresh here, so a change made during the object test would already count
    // for the walls.
    if (!(O(object).flags & kObjNoWalls)) Obj_CollideWalls(object);
}

void Fighter_PlayerDuties(GuestAddr object) noexcept {
    if (!(O(object).flags & kObjNoZoneUpdate)) Zone_Update(object);
    Player_Breath(object);
    Fighter_ObjectsCountDown();
}

i16 Fighter_ByAction(GuestAddr table, u32 entries, u32 action) noexcept {
    // Entries are two bytes wide, so action 3 reads at table + 6. Callers pass the Action table's
    // size, so the power and id tables need at least as many entries as it has.
    return action < entries ? g_i16(table + 2 * action) : 0;
}
i16 Fighter_Power(const FighterSide& s, const FighterLayout& l, u32 action) noexcept {
    return Fighter_ByAction(s.state_set + l.power, l.entries[kFtAction], action);
}
u16 Fighter_AttackId(const FighterSide& s, const FighterLayout& l, u32 action) noexcept {
    const GuestAddr table = (l.ids_in_work ? s.work : s.state_set) + l.attack_id;
    // The trip through i16 keeps the bits: an id of 0xFFFE becomes -2 and then 0xFFFE again.
    return static_cast<u16>(Fighter_ByAction(table, l.entries[kFtAction], action));
}

void Fighter_KeepState(GuestAddr to, GuestAddr object) noexcept { g_set_u32(to, O(object).state_word); }

// ---- Small steps -------------------------------------------------------------------------

void Fighter_Steer(GuestAddr object, u16 held, i32 step) noexcept {
    ObjectRecord& o = O(object);
    i32 yaw = o.yaw;
    if (held & kPadRight) yaw += step;
    if (held & kPadLeft) yaw -= step;
    // The mask wraps the angle into 0..4095: a yaw of 10 less a step of 32 is -22 and becomes
    // 4074. With both keys held the steps cancel.
    o.yaw = static_cast<i16>(yaw & 0xFFF);
}

void Fighter_Speed(GuestAddr object, i32 step, i32 target) noexcept { creature_kit::SpeedToward(object, step, target); }

void Fighter_Glow(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept {
    const GuestAddr glow = s.work + l.glow, frames = s.work + l.super_frames;
    i32 g = g_i16(glow);
    if (Fighter_Bit(s, l, kFighterSuper)) g = std::min<i32>(g + 1, kGlowTop);
    else g = std::max<i32>(g - 1, 0);
    g_set_i16(glow, static_cast<i16>(g));
    if (g != 0) {
        // The division truncates: level 15 gives 136, 112, 116 and the top level 30 gives 144, 96,
        // 104, a shift toward red.
        const u8 r = static_cast<u8>(128 + g * 16 / 30), gr = static_cast<u8>(128 - g * 32 / 30),
                 b = static_cast<u8>(128 - g * 24 / 30);
        // The bound ends the walk after 256 parts, even if the chain links back on itself.
        u32 guard = 0;
        for (GuestAddr p = O(object).parts; p != 0 && guard < 256; p = PartAt(p).next, ++guard) {
            PartRecord& pr = PartAt(p);
            pr.r = r;
            pr.g = gr;
            pr.b = b;
        }
    }
    i16 f = g_i16(frames);
    if (f != 0) g_set_i16(frames, f = static_cast<i16>(f - 1));
    // The bit is cleared on every call that finds the count at 0, so whatever starts a super must
    // set both the bit and a count above 0. A count of 1 ends the super in this call, and the glow
    // starts to fade in the next.
    if (f == 0) Fighter_SetBit(s, l, kFighterSuper, false);
}

void Fighter_DieStart(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim) noexcept {
    ObjectRecord& o = O(object);
    o.step = static_cast<u8>(o.step + 1);
    Anim_Start(object, anim, 0, kAnimRootMotion, 2);
    o.flags &= ~kObjTargetable;
    creature_kit::MoveZero(object);
    // Fighter_FrameOf reads this bit after main, so the head stops tracking in the same frame.
    Fighter_SetBit(s, l, kFighterHeadOn, false);
    o.shadow = static_cast<u8>(o.shadow & ~kShadowFighter);
}

void Fighter_DyingStep(GuestAddr object, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept {
    // The end of the animation is handled before the frame tests, which still run in this call. It
    // sets the dead flags too, so they are set even if the drop frame was never met.
    if (creature_kit::Advance(object)) {
        ObjectRecord& o = O(object);
        o.step = static_cast<u8>(o.step + 1);
        o.flags |= kDeadFlags;
        Layers_Assign();
    }
    ObjectRecord& o = O(object);
    const i32 f = o.anim_frame;
    if (f == shake) Shake_Set(4, 0, 40);
    if (f >= sink_from) {
        // Both ends count: a range of 40 to 49 spans ten frames and, at one call a frame, lowers
        // the body by 60.
        if (f <= sink_to) o.y = static_cast<i16>(o.y + 6);
        // Nested under sink_from, so a drop frame earlier than that never spawns the prop; one
        // after sink_to still does.
        if (f == drop) {
            Prop_SpawnC(1, Pos(object), 2, 60, 1, 0);
            O(object).flags |= kDeadFlags;
        }
    }
}

void Fighter_DeadEnd() noexcept {
    if (Gs().game_type == kVersus) Flag_Set(kFlagFighterDone, 1);
    else GameOver_Start(0);
}

void Fighter_Stop(GuestAddr object) noexcept { creature_kit::MoveZero(object); }

bool Fighter_Entering(GuestAddr object) noexcept {
    // The step byte is the latch. A StateWord written with step 0, as Fighter_Choose does, arms
    // the entry again.
    if (O(object).step != 0) return false;
    O(object).step = 1;
    return true;
}

bool Fighter_Enter(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    if (!Fighter_Entering(object)) return false;
    Anim_Start(object, anim, key, flags, blend);
    return true;
}

bool Fighter_EnterStill(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    // Tested here as well because the move must be cleared on entry alone; later calls leave the
    // action's own speed untouched. The step is still 0 when Fighter_Enter tests it.
    if (O(object).step != 0) return false;
    Fighter_Stop(object);
    return Fighter_Enter(object, anim, key, flags, blend);
}

void Fighter_CountAttack() noexcept { Gs().shots_fired = Gs().shots_fired + 1; }

bool Fighter_TurnToYaw(GuestAddr object, i32 yaw, i32 step) noexcept {
    return creature_kit::TurnToward(object, yaw, step) == 0;
}

bool Fighter_TurnStep(GuestAddr object, GuestAddr point, i32 step) noexcept {
    const i32 want = static_cast<i32>(Angle_XZ(Pos(object), point));
    creature_kit::TurnToward(object, want, step);
    ObjectRecord& o = O(object);
    o.variant = static_cast<u8>(o.variant + 1);
    // The turn ends on facing the point or on the twentieth call counted from variant 0. At step
    // 64 a turn of 1000 takes 16 calls; at step 32 it stops after 640, short of the point.
    return o.variant > 19 || o.yaw == want;
}

void Fighter_AboutEnd(GuestAddr object, i32 turn) noexcept {
    ObjectRecord& o = O(object);
    // The opposite turns cancel, so the body keeps its drawn direction while the object's yaw
    // catches up: a part at 0x800 goes to 0 as a yaw of 0x300 goes to 0xB00. Turns of 0x800 and
    // -0x800 give the same yaw after the mask.
    if (o.parts != 0) PartAt(o.parts).yaw = static_cast<i16>((PartAt(o.parts).yaw - turn) & 0xFFF);
    o.yaw = static_cast<i16>((o.yaw + turn) & 0xFFF);
    Anim_Set(object, 0, 0, kAnimLoop, 10);
    O(object).state_word = Fighter_StateWord(1, 0);
}

void Fighter_HalfTurn(GuestAddr object, GuestAddr bits, u32 look, GuestAddr sum, const FighterAnim anims[2], i32 d,
                      i32 end_frame) noexcept {
    ObjectRecord& o = O(object);
    // The form is read from the variant on every call, so the variant must not change while the
    // turn runs.
    const u32 form = o.variant & 1;
    const FighterAnim& an = anims[form];
    if (Fighter_EnterStill(object, an.anim, an.key, an.flags, an.blend)) {
        Bits_Set(bits, look, 0);
        g_set_i16(sum, 0);
        return;
    }
    creature_kit::Advance(object);
    const i32 turn = form ? -0x800 : 0x800;
    // A d of 0 adds nothing instead of dividing by zero. The quotient truncates: with d 30 each
    // call adds 68, or 2040 after 30 calls. The yaw loses nothing by this, as Fighter_AboutEnd
    // applies the full 2048.
    g_set_i16(sum, static_cast<i16>(g_i16(sum) + (d != 0 ? turn / d : 0)));
    if (Fighter_Frame(object) >= end_frame) {
        g_set_i16(sum, 0);
        Fighter_AboutEnd(object, turn);
    }
}

void Fighter_ObjectsCountDown() noexcept {
    const GuestAddr objects = Gs().objects;
    if (objects == 0) return;
    const u32 count = ObjectCount();
    for (u32 i = 0; i < count; ++i) creature_kit::CountDown(O(objects + kObjectSize * i).hit_cooldown);
}

void Fighter_PutShapes(ImageBuilder& b, GuestAddr at, std::initializer_list<FighterShape> shapes) {
    u32 left = static_cast<u32>(shapes.size());
    for (const FighterShape& e : shapes) {
        // The count drops before the test, so the last entry gets 0. An empty list writes nothing,
        // not even an end mark.
        const u16 more = --left != 0 ? 1 : 0;
        // Six halves make the 12 bytes of an entry. The last holds the part in its low byte and
        // the mark in its high byte: part 3 with more to follow is 0x0103.
        b.halves(at, {static_cast<u16>(e.x), static_cast<u16>(e.y), static_cast<u16>(e.z), static_cast<u16>(e.radius),
                      static_cast<u16>(e.half_height), static_cast<u16>(e.part | more << 8)});
        at += 12;
    }
}

void Fighter_Init(const FighterSide& s, const FighterLayout& l, GuestAddr a, GuestAddr model,
                  const FighterSetUp& v) noexcept {
    O(a).flags = 0x0B;
    Model_Setup(a, model);
    // Resolved against the side's own model and data shift, whatever address `model` holds, and
    // set before Fighter_SetUpBody starts the first animation.
    O(a).anim_set = Fighter_Model(s, v.anim_set);
    Fighter_SetUpBody(s, l, a, v, Fighter_Foe(s, a));
}

void Fighter_SetUpBody(const FighterSide& s, const FighterLayout& l, GuestAddr a, const FighterSetUp& v,
                       GuestAddr foe) noexcept {
    Fighter_SetUpBodyAt(a, v, s.state_set + l.cylinders, s.state_set + l.wall, s.state_set + l.spheres, s.work + l.bits,
                        foe);
}

void Fighter_SetUpBodyAt(GuestAddr a, const FighterSetUp& v, GuestAddr cylinders, GuestAddr wall, GuestAddr spheres,
                         GuestAddr bits, GuestAddr foe) noexcept {
    ObjectRecord& r = O(a);
    r.health = r.max_health = v.health;
    r.cylinders_b = cylinders;
    r.cylinders_a = wall;
    r.hit_spheres = spheres;
    Fighter_Stop(a);
    r.floor_layer = static_cast<i16>(r.y / creature_kit::kFloorDivisor);
    r.zone_part = 0;
    Anim_Start(a, v.first_anim, 0, kAnimLoop, 0);
    Obj_SetShadow(a, v.placement, v.size_x, v.size_z);
    // Must come before the two limits below, because it writes its own defaults of 0 and 512 into
    // them.
    Fighter_HeadSetUp(a, v.head_part, v.head_160, v.pitch_step, v.yaw_step);
    ObjectRecord& h = O(a);
    h.pitch_limit = v.pitch_limit;
    h.yaw_limit = v.yaw_limit;
    Fighter_FoeFields(a, foe);
    // The head starts untracked; the family's own code has to set the bit before Fighter_FrameOf
    // lets the head follow the foe.
    Bits_Set(bits, kFighterHeadOn, 0);
    h.shadow = static_cast<u8>(h.shadow | kShadowFighter);
    if (v.lit) h.draw_flags = 3;
    h.state_word = Fighter_StateWord(1, 0);
    // The matrix and the saved position come last, so the first frame starts from the finished
    // set-up.
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
}

void Fighter_HeadSetUp(GuestAddr object, u8 part, u8 second, i16 pitch_step, i16 yaw_step) noexcept {
    // The reset goes first so that it cannot undo the fields written below.
    Head_Reset(object);
    ObjectRecord& h = O(object);
    h.head_part = part;
    h.head_160 = second;
    h.pitch_step = pitch_step;
    h.yaw_step = yaw_step;
    h.pitch_limit = 0;
    h.yaw_limit = 512;
}

void Fighter_WaveEntry(GuestAddr object, bool draw_sync) noexcept {
    const GameState& g = Gs();
    ObjectRecord& o = O(object);
    o.flags = 3;
    // The previous position is set along with the current one, so the arrival does not look like a
    // move from wherever the record stood before.
    o.x = o.prev_x = g.entry_pos[0];
    o.y = o.prev_y = g.entry_pos[1];
    o.z = o.prev_z = g.entry_pos[2];
    o.yaw = g.entry_dir;
    if (draw_sync) DrawSync(0);
    const u16 weapon = g.progress.weapon_word;
    // The low byte is the first argument and the high byte the second: 0x0203 gives Stage_Load(3,
    // 2).
    Stage_Load(weapon & 0xFF, weapon >> 8);
}

u16 Fighter_WindowDamage(GuestAddr object) noexcept {
    ObjectRecord& o = O(object);
    u32 d = o.hit_damage;
    // Worked out in 32 bits so that the cap can act: 50000 becomes 75000 and is cut to 65535.
    // Halves round down, so 15 becomes 22.
    if (o.fight_flags & kFightWindow) d = std::min<u32>(d + d / 2, 0xFFFF);
    // The raised value is stored back, so call this once for each blow: a second call in the same
    // window would take 100 to 150 and then to 225.
    o.hit_damage = static_cast<u16>(d);
    return o.hit_damage;
}
