// The Gig's damage and reactions (flinch, stagger, the knock-down of attack
// kind 25, death) and the bridge chase of mode 1 with the player's fall.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/gig.h"
#include "creatures/scoring.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/lights.h"
#include "world/screen_effects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

constexpr u32 kFlags64 = 64;
constexpr u16 kFallEndFrame = 70;   // the bridge fall's game over
constexpr i32 kFallGain = 20;       // the fall speed's gain a frame
constexpr u8 kKnockDownKind = 25;   // the attack kind that can knock a mode-0 Gig down
constexpr u32 kFreshClear = 0x1FE;  // OwnBits 1-8
constexpr GameFlag kFlagBridgeScene{6, 141};
constexpr u32 kFlagSectionBase = 15;  // (7, 15 + j): section j has fallen
constexpr GameFlag kFlagLastSection{kFlagGroupRoom7, kFlagSectionBase + 9};
constexpr GameFlag kFlagHoldCamera{1, 1};
constexpr GuestAddr kBridgeBreak = 0x65B028;

GigWork& W(GuestAddr a) noexcept { return GigAt(a); }
u32 Frame(GuestAddr g) noexcept { return O(g).anim_frame; }
bool Has(GuestAddr g, u32 b) noexcept { return (W(g).view.own_bits & b) != 0; }

// The side the blow came from against the facing.
i32 BlowSide(GuestAddr g) noexcept { return Angle_Diff((O(g).hit_direction - 2048) & 4095, O(g).yaw); }

// The wound prop of a shot that leaves one (never attack kind 25).
void WoundProp(GuestAddr g) noexcept {
    const ObjectRecord& o = O(g);
    if ((o.hit_flags & kHitFlagProp) && o.hit_kind != kKnockDownKind)
        Prop_Attach(g, BlowSide(g) > 0 ? 0x65AB44 : 0x65AD28);
}

// Mode 0 takes a third of every blow but kind 25's.
u32 Modify(GuestAddr g, u32 d) noexcept {
    if (W(g).mode_word == 0 && O(g).hit_kind != kKnockDownKind) d /= 3;
    return d;
}

// Steps 4 to 7 of the damage (the StateWord already back to the one before
// the hit): the wind-up's flinch, the tallies, the combo that goes on and the
// knock-down of kind 25.
void Choose(GuestAddr g) noexcept {
    ObjectRecord& o = O(g);
    GigWork& w = W(g);
    const i32 max = o.max_health;
    const u32 prev = w.prev_state;
    const i32 d = o.hit_damage;
    const u32 f = Anim_FrameFlag(g);
    if (Has(g, kGigWindUp)) {
        w.view.own_bits &= ~kGigWindUp;
        w.flinch_tally = 0;
        o.state_word = f << 24 | kGigFlinch;
    }
    if (Has(g, kGigMaulWindow)) {
        if (o.knock_class == 3) {
            o.state_word = 0x01000000 | kGigStagger;
        } else {
            w.flinch_tally += d;
            if (w.flinch_tally > max / 30) {
                w.flinch_tally = 0;
                o.state_word = kGigStagger;
            }
        }
    } else if (w.immunity == 0) {
        w.flinch_tally += o.knock_class == 3 ? d : d / 2;
        if (w.flinch_tally > max / 11) {
            w.flinch_tally = 0;
            o.state_word = f << 24 | kGigFlinch;
        }
    }
    if (Has(g, kGigCombo)) {
        w.combo_tally += d;
        if (w.combo_tally > max / 4) {
            w.combo_tally = 0;
        } else {
            o.state_word = prev;
        }
    }
    if (w.mode_word == 0) {
        u32 bits = CreatureBits() & ~kGigMortal;
        if (o.hit_kind == kKnockDownKind) {
            if (bits & kGigArmed) {
                o.state_word = kGigDown;
                bits |= kGigMortal;
                if (f != 0) bits |= kGigDownFlag;
            } else {
                o.hit_damage = 0;
                o.state_word = prev;
            }
        }
        CreatureBits_Put(bits);
    }
}

// A fresh reaction: the outside arming goes, the roar sounds stop, and two
// seconds pass before hits count toward the tally again.
void Fresh(GuestAddr g) noexcept {
    CreatureBits_Put(CreatureBits() & ~kGigArmed);
    Se_StopGroup(56);
    Se_StopGroup(57);
    Se_StopGroup(60);
    W(g).immunity = 60;
}

// The blood of a plain hit by its side, one of three; a shot that leaves a
// prop leaves the wound prop instead.
GuestAddr Blood(GuestAddr g) noexcept {
    if (O(g).hit_flags & kHitFlagProp) {
        WoundProp(g);
        return 0;
    }
    return kGigBlood[BlowSide(g) <= 0 ? 1 : 0][R8() % 3];
}

// Mode 1 never dies: at or below 0 it keeps 1 and scores what it lost.
void BridgeScore(GuestAddr g, i32 loss, bool) noexcept {
    ObjectRecord& o = O(g);
    const i32 before = o.health + loss;
    if (o.health <= 0) o.health = 1;
    Score_Hit(g, static_cast<u32>(before - o.health) / 5);
}

// Mode 0 scores and dies only after the kind-25 knock-down; the dead stays
// dead in this room for good.
void StoryScore(GuestAddr g, i32 loss, bool) noexcept {
    ObjectRecord& o = O(g);
    if (!(CreatureBits() & kGigMortal)) return;
    if (o.health > 0) {
        Score_Hit(g, static_cast<u32>(loss) / 5);
        return;
    }
    o.flags &= ~kObjTargetable;
    o.health = -1;
    o.state_word = 3u | static_cast<u32>(o.action) << 8;
    Score_Kill(g);
    Flag_Set(kFlagGroupKills, o.kill_flag, 1);
}

constexpr DamageRules kCommon{.modify = Modify,
                              .choose = Choose,
                              .flash_plain = 10,
                              .flash_fresh = 10,
                              .own_clear = kFreshClear,
                              .fresh = Fresh,
                              .blood_by_side = Blood};

constexpr DamageRules WithMode(DamageRules r, u32 mode) noexcept {
    if (mode != 2) {
        r.fresh_death = DeathTest::kNever;
        r.kill = KillRoutine::kNone;
        r.fresh_score = mode == 0 ? StoryScore : BridgeScore;
    }
    return r;
}

constexpr DamageRules kModeRules[3] = {WithMode(kCommon, 0), WithMode(kCommon, 1), WithMode(kCommon, 2)};

// The end of a reaction: the turn step in mode 0, the stand otherwise.
void ReactionEnd(GuestAddr g) noexcept { O(g).state_word = W(g).mode_word == 0 ? kGigTurnStep : kGigStand; }

}  // namespace

u32 Gig_Damage(u32 gig) noexcept {
    const i32 mode = W(gig).mode_word;
    Creature_Damage(gig, kGigFamily, kModeRules[mode == 1 || mode == 2 ? mode : 0]);
    return 0;
}

u32 Gig_Flinch(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        o.step = 1;
        Anim_Start(gig, 23 + (o.variant != 0 ? 1 : 0), 0, kFlags64, 2);
        Effect_Attach(gig, Anim_FrameFlag(gig) != 0 ? 0x659A60 : 0x659804);
        WoundProp(gig);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(gig);
    if (Frame(gig) > 20) ReactionEnd(gig);
    return 0;
}

u32 Gig_Stagger(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        o.step = 1;
        Anim_Start(gig, 25 + (o.variant != 0 ? 1 : 0), 0, kFlags64, 2);
        Effect_Attach(gig, Anim_FrameFlag(gig) != 0 ? 0x65A3D0 : 0x65A264);
        return 0;
    }
    if (o.step == 1 && Advance(gig)) ReactionEnd(gig);
    return 0;
}

u32 Gig_Down(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        o.step = 1;
        o.hit_cooldown = 150;
        Anim_Start(gig, 21 + (Anim_FrameFlag(gig) != 0 ? 1 : 0), 0, kFlags64, 2);
        return 0;
    }
    if (o.step == 1 && Advance(gig)) {
        o.state_word = W(gig).mode_word == 0 ? kGigTurnStep : kGigWalk;
        CreatureBits_Put(CreatureBits() & ~kGigMortal);
    }
    return 0;
}

u32 Gig_Dead(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        o.step = 1;
        Anim_Start(gig, 27, 0, kFlags64, 2);
        o.flags &= ~kObjTargetable;
        MoveZero(gig);
        Flash_Play(gig, 0x65B344);
        W(gig).view.own_bits &= ~kGigLooks;
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(gig);
    if (Frame(gig) == 133) {
        Shake_Set(5, 0, 50);
        Prop_SpawnC(1, Pos(gig), 2, 120, 1, 0);
    }
    if (end) {
        // The body stays where it fell.
        o.step = 2;
        o.flags |= 0x30;
        Layers_Assign();
    }
    return 0;
}

// ---- The bridge -----------------------------------------------------------------

namespace {

GuestAddr Quad(u32 j) noexcept { return kGigBridgeQuads + 16 * (j - 1); }
i16 FarEnd(u32 j) noexcept { return g_i16(Quad(j) + 2); }

void Place(ObjectRecord& o, i16 x, i16 y, i16 z) noexcept {
    o.x = x;
    o.y = y;
    o.z = z;
    o.yaw = 0;
}

}  // namespace

void Gig_StartFall(GuestAddr gig) noexcept {
    const GuestAddr pl = PlayerObj();
    Player_Hold(gig, 0, rid::Anim_Step);
    Anim_Start(pl, g_u32(O(gig).anim_set + 4 * 34), 10, kFlags64, 0);
    Gs().hold_routine = rid::Gig_BridgeFall;
    W(gig).fall_speed = 0;
    Obj_ShadowOff(pl);
    Flag_Set(kFlagHoldCamera, 1);
}

void Gig_DropSections(GuestAddr gig, u32 j) noexcept {
    for (u32 k = 1; k <= j; ++k) Flag_Set(kFlagGroupRoom7, kFlagSectionBase + k, 1);
    Effect_Attach(gig, kBridgeBreak);
}

u32 Gig_Bridge(GuestAddr gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    if (w.mode_word != 1) return 0;
    const GuestAddr pl = PlayerObj();
    ObjectRecord& p = O(pl);
    // 1. The scene starts.
    if (Flag_Check(kFlagBridgeScene) != 0 && !Has(gig, kGigBridgeStarted)) {
        w.view.own_bits |= kGigBridgeStarted | kGigOnBridge;
        Player_Release(gig);
        Gig_Calm(gig);
        MoveZero(gig);
        w.view.own_bits &= ~kFreshClear;
        CreatureBits_Put(CreatureBits() & ~kGigArmed);
        w.flinch_tally = o.max_health / 11;
        Anim_Start(gig, 17, 0, kFlags64, 0);
        o.state_word = kGigShake;
        p.hit_marks = 0;
        p.flags &= ~0x930u;
        Anim_Start(pl, 22, 0, kAnimLoop, 0);
        p.state_word = 1;
        Place(o, -3000, 0, -4500);
        Place(p, 0, -4000, -3000);
        w.bridge_target[0] = -3000;
        w.bridge_target[1] = 0;
        w.bridge_target[2] = 20000;
    }
    // 2. Past the bridge's end the player is safe and the Gig cannot be hit.
    if (p.z > g_i16(kGigBridgeEnd)) w.view.own_bits |= kGigCrossed;
    if (Has(gig, kGigCrossed) && Has(gig, kGigOnBridge)) o.hit_cooldown = 10;
    // 3. Only on the bridge: the Gig heads for its bridge point.
    if (!Has(gig, kGigOnBridge)) return 0;
    Zone_TrackPoint(gig, gig + kGigWorkAt + offsetof(GigWork, bridge_target));
    // 4. The first standing section its attack reaches falls with all before it.
    for (u32 j = 9; j >= 3; --j) {
        if (Flag_Check(kFlagGroupRoom7, kFlagSectionBase + j) != 0) continue;
        if (Enemy_AttackInQuad(gig, Quad(j)) < 0) continue;
        if (p.z < FarEnd(j)) Gig_StartFall(gig);
        Gig_DropSections(gig, j);
        return 1;
    }
    return 0;
}

u32 Gig_BridgeRule(GuestAddr gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    // 1. The last section is down: off the bridge, and it may threaten.
    if (Flag_Check(kFlagLastSection) != 0) {
        w.view.own_bits = (w.view.own_bits & ~kGigOnBridge) | kGigThreatens;
        return 0;
    }
    // 2. A player well ahead is chased, not smashed.
    if (O(PlayerObj()).z - o.z >= 500 && o.z <= 4000) return 1;
    // 3. The smash.
    Enemy_BiteOn(gig);
    o.state_word = kGigSmash;
    if (o.z > 3000) {
        w.view.own_bits |= kGigBreaks;
        MoveZero(gig);
    }
    return 1;
}

u32 Gig_BridgeFall(u32 player) noexcept {
    ObjectRecord& p = O(player);
    const GuestAddr g = HolderOf(player);
    if (g == 0) return 0;
    GigWork& w = W(g);
    const u16 before = p.anim_frame;
    const bool ended = Anim_Step(player) != 0;
    // The game over starts once: on the step that brings the frame to 70 or
    // past it, or on the one that ends an animation too short to get there.
    // The fall's first step (its speed still 0) counts as coming from below.
    if ((before < kFallEndFrame || w.fall_speed == 0) && (p.anim_frame >= kFallEndFrame || ended)) GameOver_Start(0);
    if (Gs().game_mode != 4) {
        // The speed stops at its largest value instead of wrapping round.
        w.fall_speed = static_cast<i16>(std::min(w.fall_speed + kFallGain, i32{INT16_MAX}));
        p.y = static_cast<i16>(p.y + w.fall_speed);
        p.z = static_cast<i16>(p.z + 130);
        p.roll = static_cast<i16>(p.roll + 16);
    }
    return 0;
}
