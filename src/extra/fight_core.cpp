// The fighting core (see the header).
#include "extra/fight_core.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/music.h"
#include "state/attack_record.h"
#include "state/fight_latch.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

// Works out the blows, button sequences, targets and super moves of the fight modes. Kof_Attack
// walks an attack's hit windows, writes each live one into AttackRecord[kind] as a blow and tests
// it with Weapon_Hit or Kof_HitFoe. Kof_HitFoe gathers and sorts the foe's spheres, and LandBlow
// writes the first hit into the target. The attack record is rewritten for each window, so it has
// to be filled before the test. Combo_Input and Fight_CancelStep measure their windows in calls.
constexpr u16 kAnimAttacksOff = 2;
constexpr u8 kBodyPart = 255;
constexpr u8 kFlashFrames = 5;
constexpr u32 kTargetTest = 0x10009, kTargetPass = 9;  // active, targetable, bit 16 clear
constexpr u32 kSphereListMax = 256;                    // a list without an end stops here
constexpr u32 kWaveMode = 1;
constexpr u16 kCancelButtons = kPadMap | kPadTurnBack | kPadNext | kPadAim | kPadSub | kPadConfirm | kPadCancel;

// The blow's landing by attack id 0..3: distance class 2, 1, 0 (with the
// class byte), and id 3's knock class 3; 0 from id 4.
constexpr u32 kIdFlags[4] = {2, 1, 0, kAttackKnock3};
// The size class of a wave-mode character 4..12 (0 leaves it unchanged).
constexpr i16 kCharacterSize[9] = {1, 0, 0, 1, 2, 2, 2, 1, 1};

GuestAddr PosOf(GuestAddr record) noexcept { return record + static_cast<u32>(offsetof(ObjectRecord, x)); }

// The index of the last sphere of an object's list.
u32 LastSphere(GuestAddr list) noexcept {
    u32 k = 0;
    while (k + 1 < kSphereListMax && (g_ref<HitSphere>(list + sizeof(HitSphere) * k).more & 1)) ++k;
    return k;
}

// The blow's origin of a window into out (three i16) and the yaw of the
// part (or, for part 255, the body) it sits on. False when the body lacks
// the part.
bool AttackPoint(GuestAddr attacker, GuestAddr body_matrix, GuestAddr box, GuestAddr centre, GuestAddr out,
                 i32& yaw) noexcept {
    const u8 part = g_ref<AttackBox>(box).part;
    if (!Attack_CentreOf(attacker, body_matrix, part, box, centre, out)) return false;
    yaw = ObjAt(part == kBodyPart ? attacker : Obj_Part(ObjAt(attacker).parts, part)).yaw;
    return true;
}

// AttackRecord[kind] as the scratch description of one window's blow.
void DescribeBlow(u32 kind, const AttackBox& b, i16 power, u16 attack_id) noexcept {
    AttackRecord& a = AttackAt(kind);
    a.near_end = 0;
    // A half_height of 100 gives a reach of 0..200. Kof_Attack takes the same 100 off the origin's
    // y, so the two have to change together.
    a.far_end = static_cast<i16>(2 * b.half_height);
    a.width_near = a.width_far = a.height_near = a.height_far = b.radius;
    // Ids 0, 1 and 2 store classes 2, 1 and 0, which LandBlow uses in place of a distance class.
    // The three damages below are equal, so the class does not change the damage.
    a.flags = kAttackClassByte + (attack_id < 4 ? kIdFlags[attack_id] : 0);
    a.class_near = a.class_mid = a.class_far = 0;
    a.damage[0] = a.damage[1] = a.damage[2] = power;
    a.apex_lateral = a.apex_vertical = a.apex_depth = 0;
    a.fight_word = static_cast<i16>(attack_id);
}

// The hit fields of a landed fighter blow on its target.
void LandBlow(GuestAddr target, const HitEntry& e, GuestAddr origin, u32 kind) noexcept {
    ObjectRecord& t = ObjAt(target);
    const AttackRecord& a = AttackAt(kind);
    t.hit_marks = static_cast<i16>(t.hit_marks | 1);
    t.hit_order = 0;
    const GuestAddr last = Hit_SphereFrame(target, LastSphere(t.hit_spheres));
    t.hit_direction = static_cast<i16>(Angle_XZ(origin, PosOf(last)));
    const u32 key = static_cast<u32>(e.key);
    u32 f;
    // Without the class byte the key decides: with class_near 500 and class_mid 1000, a key of 500
    // is class 0, 700 is class 1 and 1001 is class 2.
    if (a.flags & kAttackClassByte) f = a.flags & 0xFF;
    else if (key <= a.class_near) f = 0;
    else if (key > a.class_mid) f = 2;
    else f = 1;
    if (f > 2) f = 2;  // a class byte past the three damages reads the far one
    t.hit_class = static_cast<u8>(f);
    t.hit_flags = static_cast<i16>(a.flags >> 16);
    // Knock4 wins over Knock3; without either, class 0 gives knock 2 and class 2 gives knock 0.
    if (a.flags & kAttackKnock4) t.knock_class = 4;
    else if (a.flags & kAttackKnock3) t.knock_class = 3;
    else t.knock_class = static_cast<i16>(2 - static_cast<i32>(f));
    u32 damage = static_cast<u16>(a.damage[f]);
    // Bytes 193..255 pass, 63 of the 256 values. The doubled blow's knock class 2 replaces a 3 or
    // 4 set above.
    if (kind == 2 && (Rand8() & 0xFF) > 192) {
        damage *= 2;
        t.knock_class = 2;
    }
    // Doubling can leave 16 bits: 40000 becomes 80000 and is held at 65535 instead of wrapping to
    // 14464.
    t.hit_damage = static_cast<u16>(damage > 0xFFFF ? 0xFFFF : damage);
    t.hit_kind = static_cast<u8>(kind);
    // Kof_HitFoe passes over a target while this is not zero, so the same swing cannot land again
    // at once through it.
    t.hit_cooldown = kFlashFrames;
    t.hit_sphere = e.sphere;
    FighterView& v = FighterViewOf(target);
    v.pending_hit = 1;
    v.attack_id = static_cast<u16>(a.fight_word);
}

bool Targetable(GuestAddr object) noexcept { return (ObjAt(object).flags & kTargetTest) == kTargetPass; }

}  // namespace

// The window shrinks by one per call, and when it runs out the step falls back to 0 before the
// press is tested. Any one button of the current mask is enough, and a wrong one does not reset
// the sequence. With masks A, B and the end mark, A moves to step 1 and returns 0; B in time moves
// to step 2 and returns 1.
i32 Combo_Input(GuestAddr sequence, u16 bits) noexcept {
    ComboSequence& s = g_ref<ComboSequence>(sequence);
    if (s.window != 0) s.window = static_cast<u16>(s.window - 1);
    if (s.window == 0) s.step = 0;
    const GuestAddr mask = sequence + static_cast<u32>(offsetof(ComboSequence, masks));
    if ((bits & g_u16(mask + 2u * s.step)) == 0) return 0;
    s.window = kComboWindow;
    s.step = static_cast<u16>(s.step + 1);
    return g_u16(mask + 2u * s.step) == kComboEnd ? 1 : 0;
}

u32 Kof_Super(u32 attacker) noexcept {
    SuperMoveRecord& s = SuperMove();
    const ObjectRecord& a = ObjAt(attacker);
    s.flash = kSuperFlashStart;
    g_set_u32(kSuperAttacker, attacker);
    s.pos[0] = a.x;
    s.pos[1] = a.y;
    s.pos[2] = a.z;
    s.shock_frames = 25;
    s.shock_phase = 0;
    Flag_Set(kFlagBusy, 1);
    const GameState& gs = Gs();
    if (gs.game_type == kWaveMode) {
        const u32 c = gs.progress.character;
        if (c >= 4 && c <= 12 && kCharacterSize[c - 4] != 0) s.size_class = kCharacterSize[c - 4];
    } else if (a.kind >= 29 && a.kind <= 42) {
        s.size_class = (a.kind >= 33 && a.kind <= 38) ? 2 : 1;
    }
    Voice_Play(1, 1013);
    return 0;
}

void Kof_Attack(GuestAddr attacker, u32 foe_slot, i16 power, u16 attack_id, u32 kind) noexcept {
    ObjectRecord& o = ObjAt(attacker);
    // Cleared before the early return, so an attack that has ended leaves no open window behind.
    o.fight_flags &= ~kFightWindow;
    if (o.attack_boxes == 0 || (o.anim_flags & kAnimAttacksOff) || power == 0 || kind >= kAttackKinds) {
        o.attack_hit = static_cast<i8>(kKofNoWindow);
        return;
    }
    const i32 e = Attack_RateDivisor(o.anim_flags);
    const i32 r = o.anim_frame;
    const GuestAddr body = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr matrix = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr centre = Scratch_Alloc(sizeof(LongVector));
    const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
    const GuestAddr origin = Scratch_Alloc(sizeof(ShortVector));
    RotMatrix(attacker + static_cast<u32>(offsetof(ObjectRecord, pitch)), body);
    u8 result = kKofNoWindow;
    // The creatures' walk: the list comes from animation data.
    u32 i = 0;
    for (GuestAddr box = Attack_FirstBox(o.attack_boxes); box != 0; box = Attack_NextBox(box, i++)) {
        const AttackBox& b = g_ref<AttackBox>(box);
        const i32 early = b.first >= 2 ? b.first - 2 : 0;  // the early flag opens two frames sooner
        if (Attack_InWindow(r, early, b.last, e)) o.fight_flags |= kFightWindow;
        if (Attack_InWindow(r, b.first, b.last, e)) {
            i32 yaw = 0;
            // A window on a part the body lacks is live and tests nothing.
            result = kKofMissed;
            if (AttackPoint(attacker, body, box, centre, origin, yaw)) {
                // Only the yaw goes into the matrix, so a pitched or rolled part does not tilt the
                // blow.
                g_set_i16(angles, 0);
                g_set_i16(angles + 2, static_cast<i16>(yaw));
                g_set_i16(angles + 4, 0);
                RotMatrix(angles, matrix);
                g_set_i16(origin + 2, static_cast<i16>(g_i16(origin + 2) - b.half_height));
                DescribeBlow(kind, b, power, attack_id);
                const u32 hit = foe_slot == 0 ? Weapon_Hit(matrix, origin, kind)
                                              : static_cast<u32>(Kof_HitFoe(matrix, origin, kind, foe_slot));
                if (hit != 0) {
                    // Reports the index of the box that landed and stops at the first window that
                    // hits. If live windows hit nothing, kKofMissed stays.
                    result = static_cast<u8>(i);
                    break;
                }
            }
        }
    }
    // The size has to match the five allocations above, and the loop leaves by break so that this
    // line is reached.
    Scratch_Free(2 * sizeof(ShortVector) + sizeof(LongVector) + 2 * sizeof(GeomMatrix));
    o.attack_hit = static_cast<i8>(result);
}

i32 Kof_HitFoe(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe_slot) noexcept {
    if (kind >= kAttackKinds) return 0;
    Hit_FlameReach(kind);
    const GuestAddr objects = Gs().objects;
    if (objects == 0 || foe_slot >= ObjectCount()) return 0;
    const ObjectRecord& foe = ObjAt(objects + kObjectSize * foe_slot);
    if (foe.hit_spheres == 0 || !(foe.flags & kObjTargetable) || foe.hit_cooldown != 0) return 0;
    HitGathering g;
    Hit_GatherBegin(g, matrix, origin);
    Hit_GatherObject(g, objects, foe_slot);
    if (g.n > 1) Hit_Sort(g.list, 0, static_cast<i32>(g.n) - 1);
    i32 landed = 0;
    for (u32 i = 0; i < g.n; ++i) {
        const GuestAddr entry = g.list + sizeof(HitEntry) * i;
        const HitEntry& e = g_ref<HitEntry>(entry);
        if (e.key == 0) continue;
        if (!Hit_InCone(entry, kind, g.probe)) continue;
        LandBlow(objects + kObjectSize * e.object, e, origin, kind);
        landed = 1;
        // Only the first entry in sorted order that passes the cone lands. Leaving by break, not
        // return, keeps Hit_GatherEnd paired with Hit_GatherBegin.
        break;
    }
    Hit_GatherEnd(g);
    return landed;
}

u32 Target_Next(u32 current) noexcept {
    const GuestAddr objects = Gs().objects;
    const u32 count = ObjectCount();
    if (objects == 0) return 0;
    PlayerWork& pw = PlayerWorkOf(objects);
    u32 from = 0;  // the slot the walk comes back to; 0 starts at slot 1
    if (current >= objects && current < objects + kObjectSize * count) from = (current - objects) / kObjectSize;
    pw.target = 0;
    u32 slot = from;
    for (u32 n = 0; n + 1 < count; ++n) {
        // The walk goes round slots 1..count-1 and skips slot 0. With count 4 and slot 2 current
        // it tries 3, then 1, and stops on coming back to 2, so a lone candidate that is already
        // current leaves the target at 0.
        slot = slot + 1 < count ? slot + 1 : 1;
        if (slot == from) break;
        const GuestAddr o = objects + kObjectSize * slot;
        if (Targetable(o)) {
            pw.target = o;
            break;
        }
    }
    if (pw.target != 0 && !Targetable(pw.target)) pw.target = 0;
    return 0;
}

u32 Fight_CancelStep(u32 side, GuestAddr own, u16 pressed, u8 reload, bool release_open) noexcept {
    FightLatch& l = FightLatchRef();
    side &= 1;
    u32 cancelled = 0;
    if (l.cancel[side] != 0) {
        // The count drops before the press is tested, so a window of 1 still accepts a press in
        // this call.
        l.cancel[side] = static_cast<u8>(l.cancel[side] - 1);
        ObjectRecord& o = ObjAt(own);
        // A press holding any latched button is refused whole, even if another of its buttons is
        // new.
        if (o.state == 1 && (pressed & kCancelButtons) != 0 && (pressed & l.latched[side]) == 0) {
            o.state_word = 1;
            o.y = 0;
            l.cancel[side] = 0;
            l.latched[side] = static_cast<u16>(l.latched[side] | pressed);
            cancelled = 1;
        }
    }
    // Latches are released only with the window closed. A timer at 0 is loaded with reload, then
    // counts down to 1, where it returns to 0 and the latches clear: a reload of 30 takes 30
    // calls. A reload of 1 would start over each time, so it has to be at least 2.
    if (l.cancel[side] == 0 && l.latched[side] != 0 && release_open) {
        u8& t = l.latch_timer[side];
        if (t == 0) {
            t = reload;
        } else {
            t = static_cast<u8>(t - 1);
            if (t == 0) {
                t = reload;
            } else if (t == 1) {
                t = 0;
                l.latched[side] = 0;
            }
        }
    }
    return cancelled;
}

// The shots below reach the foe hit through their hook.
[[maybe_unused]] const bool g_foe_hit_set = (Shot_SetFoeHit(Kof_HitFoe), true);

VSN_ROUTINE_TABLE(extra_fight_core, VSN_ROUTINE(Kof_Super), VSN_ROUTINE(Target_Next));
