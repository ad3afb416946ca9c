// The Gig family: start-up, frame, thinking, actions, combos, attack hits and
// the roar's hold on the player (see the header).
#include "creatures/gig.h"

#include <array>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/trex.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/screen_effects.h"

using namespace creature_kit;

namespace {

constexpr u32 kStepSound0 = 48, kStepSound1 = 49;
constexpr u32 kFlags64 = 64;  // the attack animations' start flags
constexpr u32 kTurnFlags = 72;

GigWork& W(GuestAddr a) noexcept { return GigAt(a); }
// Several bits may be passed at once. The word belongs to the view the shared creature routines
// also read, so the bits outside b are kept as they are.
void Bit(GuestAddr g, u32 b, bool on) noexcept {
    W(g).view.own_bits = on ? (W(g).view.own_bits | b) : (W(g).view.own_bits & ~b);
}
// With several bits in b this is true as soon as one of them is set; ChainEnd relies on that to
// test kinds A and B in one call.
bool Has(GuestAddr g, u32 b) noexcept { return (W(g).view.own_bits & b) != 0; }
u32 Frame(GuestAddr g) noexcept { return O(g).anim_frame; }
i32 Mode(GuestAddr g) noexcept { return W(g).mode_word; }

// Step 0 of an act routine: step 1 and the local move zeroed (the walk and
// the run keep their forward speed).
void FirstStep(GuestAddr g, bool keep_speed = false) noexcept {
    // A caller that still needs the old step must read it before this call, as Chain does to tell
    // step 0 from step 2. The variant is left alone, so a choice stored there survives into the
    // attack hit.
    O(g).step = 1;
    O(g).move[0] = 0;
    O(g).move[1] = 0;
    if (!keep_speed) O(g).move[2] = 0;
}

// The signed angle from the facing to the steering point.
i32 SteerAngle(GuestAddr g) noexcept { return Angle_DiffTo(Pos(g), Steer(g), O(g).yaw); }
void Turn(GuestAddr g, i32 rate) noexcept { Obj_TurnToPoint(g, rate, Steer(g)); }
void Turn(GuestAddr g) noexcept { Turn(g, W(g).turn_rate); }

void ShakeFlash(GuestAddr g) noexcept { TRex_ShakeFlash(g, kGigShakeFlash); }
void ShakeAt(GuestAddr g, u32 a, u32 b) noexcept {
    if (Frame(g) == a || Frame(g) == b) ShakeFlash(g);
}
// The footfalls of the walk and the run: shake+flash and a step sound.
void Footsteps(GuestAddr g, u32 first, u32 second) noexcept {
    // The frame that matched picks the sound: with the walk's pair 91 and 43, frame 91 plays sound
    // 48 and frame 43 plays sound 49.
    const u32 f = Frame(g);
    if (f != first && f != second) return;
    ShakeFlash(g);
    Se_Play(g, f == first ? kStepSound0 : kStepSound1);
}

// An attack, the token taken.
u32 Attack(GuestAddr g, u32 state_word) noexcept {
    // The fixed result 1 lets Gig_Decide return this call directly as "an attack was chosen". The
    // token stays taken until Gig_Calm gives it back, so the ways out of an attack have to reach
    // that call.
    Enemy_BiteOn(g);
    O(g).state_word = state_word;
    return 1;
}

// The end of an attack or reaction by mode.
void EndByMode(GuestAddr g) noexcept {
    // The combo bits go together with the token, so the next attack starts unchained.
    Gig_Calm(g);
    O(g).state_word = Mode(g) == 0 ? kGigTurnStep : kGigWalk;
}

// The Gig's own animation set also holds the player's side of its holds: entries 28 and 29 for the
// roar, 32 for the maul and 33 for the snatch are started on the player from here.
GuestAddr AnimEntry(GuestAddr g, u32 n) noexcept { return g_u32(O(g).anim_set + 4 * n); }

// The player sits where the Gig stands, facing its way.
void PlayerToGig(GuestAddr g) noexcept {
    ObjectRecord& p = O(PlayerObj());
    p.x = O(g).x;
    p.y = O(g).y;
    p.z = O(g).z;
    p.yaw = O(g).yaw;
}

// Asked by the roar before it takes hold: a player who is in state 2 or 5, has hit mark bit 0 set,
// or is under the no-grab flag is left alone.
bool PlayerFree() noexcept {
    const ObjectRecord& p = O(PlayerObj());
    return p.state != 2 && p.state != 5 && !(p.hit_marks & 1) && Flag_Check(kFlagNoGrabAttacks) == 0;
}

}  // namespace

// ---- Start-up ------------------------------------------------------------------

u32 Gig_Init(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    const GameState& gs = Gs();
    // The tests run in this order so that a nonzero game_type overrides the room: stage 5, room 3
    // gives mode 1, but with another game type it becomes 2. Mode 0 is the remaining case, and
    // there neither the threat, the maul nor a combo is started.
    i32 mode = 0;
    if (gs.progress.stage == 5 && gs.progress.room == 3) mode = 1;
    if (gs.game_type != 0) mode = 2;
    w.mode_word = mode;
    if (mode == 2) Bit(gig, kGigThreatens, true);
    o.flags = kObjActive | kObjVisible | kObjTargetable;
    Creature_SetHp(gig, 6);
    o.cylinders_b = kGigCylinders;
    o.cylinders_a = kGigBody;
    o.hit_spheres = kGigSpheres;
    MoveZero(gig);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(gig, o.model != 0 ? o.model : kGigModel);
    o.anim_set = kGigAnims;
    Anim_Start(gig, 0, 0, kAnimLoop, 5);
    Obj_SetShadow(gig, 0, 20096, 30096);
    Head_Reset(gig);
    Obj_SetFeet(gig, 14, 10);
    o.head_part = 3;
    o.head_160 = 2;
    o.pitch_step = 16;
    o.yaw_step = 16;
    o.pitch_limit = 0;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = gs.game_type != 0 ? 0 : 7;
    Bit(gig, kGigLooks, true);
    // Replaces the state that brought main to this start-up entry, so that later frames go to the
    // walk.
    o.state_word = kGigWalk;
    o.draw_flags = 3;
    o.fight_flags |= 0x24;
    // Gig_ThinkWalk goes no further than steering while this runs, and Timers takes it down once a
    // frame, so a new Gig walks for about 90 frames before it can choose an attack.
    o.think_delay = 90;
    Flag_Set(kFlagDamageTwice, 1);
    Obj_UpdateMatrix(gig);
    Obj_SavePos(gig);
    return 0;
}

// ---- The frame ----------------------------------------------------------------

namespace {

// Steps 1 to 3 after the position is saved: the turn rate, the feet and the
// bridge.
void BeforeMain(GuestAddr g) noexcept {
    ObjectRecord& o = O(g);
    GigWork& w = W(g);
    // Worked out afresh each frame before main, so the thinking routines turn by this frame's
    // rate. A running combo overrides the mode's 15 or 20 with 30 a few lines below.
    w.turn_rate = w.mode_word == 0 ? 15 : 20;
    // In mode 1 the hit points are refilled before main on each frame, so losses do not add up
    // from one frame to the next and the value Creature_SetHp gave does not last.
    if (w.mode_word == 1) o.health = 30000;
    if (Has(g, kGigCombo)) w.turn_rate = 30;
    const u32 a = o.action;
    // These are the act table's walk, stand, run, swipe, maul and smash. For the other actions the
    // foot mode is 1 or 17, by the animation's frame flag. Renumbering the actions means changing
    // this list too.
    const bool free_feet = a <= 2 || a == 9 || a == 11 || a == 14;
    o.foot_mode = free_feet ? 0 : (Anim_FrameFlag(g) != 0 ? 1 : 17);
    if (w.mode_word == 1) Gig_Bridge(g);
}

// On the bridge the Gig keeps to its line.
void AfterMain(GuestAddr g) noexcept {
    // Runs after the local move and before the floor level is taken, so sideways drift from this
    // frame's step is gone before the floor is looked up.
    if (Has(g, kGigOnBridge)) O(g).x = -3000;
}

// The attack pause, then the count-downs.
void Timers(GuestAddr g) noexcept {
    GigWork& w = W(g);
    // One call of this hook a frame makes the values below frame counts: a roar_pause of 600 lasts
    // 600 frames.
    Gig_Timer(g);
    CountDown(w.flinch_tally);
    CountDown(w.roar_pause);
    CountDown(w.threat_pause);
    CountDown(w.stand_time);
    CountDown(w.immunity);
    CountDown(O(g).think_delay);
    CountDown(w.combo_tally);
}

void SaveFeet(GuestAddr g) noexcept { Obj_SaveFeet(g); }

}  // namespace

// The actions count bounds think, act and attack-hit alike, and hit_entries bounds hit and die, so
// a new action needs an entry in three tables and 16 here. The frame's hooks left out are nullptr
// and run nothing; normal_extra saves the feet before think, ahead of a possible change of
// animation in act.
constexpr CreatureFamily kGigFamily{.name = "Gig",
                                    .kind = 6,
                                    .tables = {kGigMain, kGigThink, kGigAct, kGigHitTab, kGigDieTab, kGigAttackHitTab},
                                    .actions = 15,
                                    .hit_entries = 4,
                                    .character_flag = kGigWorkAt + offsetof(GigWork, character_flag),
                                    .head_limit = 1280,
                                    .head = HeadAim::kAngle,
                                    .floor_level = true,
                                    .token_release = true,
                                    .prev_state = kGigWorkAt + offsetof(GigWork, prev_state),
                                    .before_main = BeforeMain,
                                    .after_main = AfterMain,
                                    .timer = Timers,
                                    .normal_extra = SaveFeet,
                                    .reports = VSN_CREATURE_REPORTS("Gig")};

u32 Gig_Handler(u32 gig) noexcept {
    Creature_FrameOf(gig, kGigFamily);
    return 0;
}

// Main entry 1, reached from Gig_Handler through the table at kGigMain. Think runs before act and
// the action is read again between them, so a state chosen by a think routine is already acted on
// in the same frame.
u32 Gig_Normal(u32 gig) noexcept {
    Creature_Normal(gig, kGigFamily);
    return 0;
}

u32 Gig_Hit(u32 gig) noexcept {
    Creature_Hit(gig, kGigFamily);
    return 0;
}

u32 Gig_Die(u32 gig) noexcept {
    Creature_Die(gig, kGigFamily);
    return 0;
}

// The pause counts down to 0 and no further; while the player reels, is held
// or was hit this frame it stays at 30 (60 on the easy difficulty).
void Gig_Timer(GuestAddr gig) noexcept {
    GigWork& w = W(gig);
    // The countdown comes before the test below, so a frame that sets the pause leaves the full 30
    // or 60, and the real wait begins once the player is out of that state.
    if (w.attack_pause != 0) w.attack_pause -= 1;
    const ObjectRecord& p = O(PlayerObj());
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) {
        w.attack_pause = Gs().progress.difficulty == 0 ? 60 : 30;
    }
}

void Gig_Calm(GuestAddr gig) noexcept {
    // Leaves combo_count as it is: Gig_Combo asks for kGigCombo first, so a leftover count has no
    // effect, and the routines that arm a combo write a new count.
    Enemy_BiteOff(gig);
    Bit(gig, kGigCombo | kGigComboRoar | kGigComboA | kGigComboB, false);
}

// ---- Thinking ------------------------------------------------------------------

u32 Gig_Turn(GuestAddr gig, u32 a) noexcept {
    // Answers 1 when it switched to the turn step. Being lined up, with no token out and no pause,
    // spares the Gig the step only when a is nonzero. At distance 5000 and an angle of 50, the
    // walk (a = 1) carries on, while the stand (a = 0) takes the step.
    const ObjectRecord& o = O(gig);
    if (Has(gig, kGigOnBridge)) return 0;
    if (o.zone_heading == 0 && !Token() && std::abs(SteerAngle(gig)) < 128 && a != 0 && W(gig).attack_pause == 0)
        return 0;
    // Beyond 6999 the step is taken only while the shared kGigArmed bit is set.
    if (o.zone_distance > 6999 && !(CreatureBits() & kGigArmed)) return 0;
    O(gig).state_word = kGigTurnStep;
    return 1;
}

// Returns 1 when an attack state was set, 0 when the caller may go on choosing. The argument f is
// the animation's frame flag; the snatch, the charge and the roar need it to be 0. The random draw
// stands last in its conditions, so it is made only when range, pause and flags already allow the
// attack.
u32 Gig_Decide(GuestAddr gig, u32 f) noexcept {
    const ObjectRecord& o = O(gig);
    const GigWork& w = W(gig);
    // When the bridge rule took over, the 1 is given only if it left the smash as the state;
    // otherwise the caller goes on to its own choice between turning and running.
    if (w.mode_word == 1 && Has(gig, kGigOnBridge) && Gig_BridgeRule(gig) != 0) {
        return o.state_word == kGigSmash ? 1 : 0;
    }
    // An attack needs the Gig lined up: a full turn is 4096 units, so 128 is 11.25 degrees to
    // either side.
    if (o.zone_heading != 0 || Token() || std::abs(SteerAngle(gig)) >= 128) return 0;
    const u32 d = o.zone_distance;
    const ObjectRecord& p = O(PlayerObj());
    const bool no_grabs = Flag_Check(kFlagNoGrabAttacks) != 0;
    // 7. The snatch of a player lying on the ground.
    const auto snatch = [&]() -> u32 {
        // Needs a distance of 9001 to 9999, so at the other distances this fallback answers 0 and
        // no attack is chosen.
        if ((p.hit_marks & 2) && d >= 9001 && d <= 9999 && f == 0 && !no_grabs) return Attack(gig, kGigSnatch);
        return 0;
    };
    // 1. Between attacks it only snatches.
    if (w.attack_pause != 0) return snatch();
    // Mode 0 keeps kRoar, which skips the threat block. kRoarRoll is set for 10000 to 10999 in
    // modes 1 and 2, after the frame flag and the roar pause have been checked.
    enum { kThreat, kRoar, kRoarRoll } at = kRoar;
    if (w.mode_word == 1 || w.mode_word == 2) {
        // 2. In the scene modes the distance picks the maul, the threat, the roar or the snatch.
        if (d <= 7999) {
            // A draw below 32 of 256 is one chance in eight, taken only when the player has half
            // of the maximum health or less.
            if (p.health <= p.max_health / 2 && !no_grabs && R8() < 32) return Attack(gig, kGigMaul);
            at = kThreat;
        } else if (d > 10999) {
            return snatch();
        } else if (d >= 10000) {
            if (f != 0) return 0;
            if (w.roar_pause != 0) return snatch();
            at = kRoarRoll;
        } else {
            at = kThreat;
        }
    } else if (d > 10999) {
        // 3. Outside them, far: the snatch.
        return snatch();
    }
    // 4. The threat, unless its pause runs.
    if (at == kThreat && w.threat_pause == 0) {
        // 200 of 256, about 78 percent, and only with kGigThreatens set. A failed draw falls
        // through to the roar, the charge and the bites.
        if (Has(gig, kGigThreatens) && R8() < 200) return Attack(gig, kGigThreat);
        if (d > 10999) return snatch();
    }
    // 5. The roar or the charge.
    if (f == 0 || at == kRoarRoll) {
        // The roar has a chance of 64 in 256. The charge gets its own draw afterwards, 8 in 256,
        // and only between 7001 and 8999.
        if (w.roar_pause == 0 && R8() < 64) return Attack(gig, kGigRoar);
        if (d >= 7001 && d <= 8999 && R8() < 8) return Attack(gig, kGigCharge);
    }
    // 6. Near: a bite.
    if (d <= 6999) {
        // The two draws follow each other: bite2 comes up 1 time in 8, the bite in half of the
        // remaining 7 in 8, which is 7 in 16, and otherwise no bite is made this frame.
        if (R8() < 32) return Attack(gig, kGigBite2);
        if (!(R8() & 0x80)) return Attack(gig, kGigBite);
    }
    return snatch();
}

u32 Gig_ThinkWalk(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    Turn(gig);
    // Step 1 means Gig_Walk has already started its animation. Without this test a decision could
    // be taken from the frame flag of the animation before it.
    if (o.think_delay != 0 || o.step != 1) return 0;
    if (Gig_Decide(gig, Anim_FrameFlag(gig)) != 0) return 0;
    if (o.zone_distance < 12001) {
        Gig_Turn(gig, 1);
    } else {
        // The top byte is the variant: 1 tells Gig_Run that it comes straight from the walk, so it
        // can match the stride.
        o.state_word = 0x01000000 | kGigRun;
    }
    return 0;
}

u32 Gig_ThinkStand(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step != 1) return 0;
    // Integer halving: the rates 15 and 20 become 7 and 10.
    Turn(gig, W(gig).turn_rate / 2);
    if (W(gig).stand_time != 0) {
        if (o.zone_distance < 12001) {
            Gig_Turn(gig, 0);
        } else {
            o.state_word = kGigRun;
        }
    } else {
        o.state_word = kGigWalk;
    }
    return 0;
}

u32 Gig_ThinkRun(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    // Comes before the steering, so when the bridge rule decides, nothing below turns the Gig or
    // replaces the state.
    if (W(gig).mode_word == 1 && Has(gig, kGigOnBridge) && Gig_BridgeRule(gig) != 0) return 0;
    Turn(gig);
    if (o.step != 1) return 0;
    if (o.zone_distance > 8999) {
        Gig_Turn(gig, 1);
    } else if (o.zone_heading == 0 && !Token() && std::abs(SteerAngle(gig)) < 128 && W(gig).attack_pause == 0) {
        // The swipe is chosen here alone: the run has come within 8999, lined up, with no token
        // out and the pause over. If one of these fails, the Gig drops back to the walk with
        // variant 1 to keep its stride.
        Attack(gig, kGigSwipe);
    } else {
        o.state_word = 0x01000000 | kGigWalk;
    }
    return 0;
}

u32 Gig_ThinkFace(u32 gig) noexcept {
    Turn(gig);
    return 0;
}

u32 Gig_ThinkBite(u32 gig) noexcept {
    // Outside a combo the aim is fixed after frame 14, which leaves the player a chance to step
    // aside; in a combo the Gig keeps steering to the end. Bite, bite2 and lunge share this entry
    // in the think table.
    if (Has(gig, kGigCombo) || Frame(gig) <= 14) Turn(gig);
    return 0;
}

u32 Gig_ThinkSwipe(u32 gig) noexcept {
    if (Frame(gig) < 20) Turn(gig);
    return 0;
}

u32 Gig_ThinkSnatch(u32 gig) noexcept {
    if (O(gig).step == 1) Turn(gig);
    return 0;
}

u32 Gig_ThinkMaul(u32 gig) noexcept {
    if (O(gig).step == 1 && Frame(gig) <= 59) Turn(gig);
    return 0;
}

u32 Gig_ThinkCharge(u32 gig) noexcept {
    if (Has(gig, kGigCombo) || Frame(gig) <= 29) Turn(gig);
    return 0;
}

// ---- Combos --------------------------------------------------------------------

void Gig_Combo(GuestAddr gig, u32 frame) noexcept {
    // Called from Chain during step 1. If the player is beyond 12999 on the one frame tested, no
    // link is made, the animation plays out and ChainEnd closes the combo.
    if (!Has(gig, kGigCombo) || Frame(gig) != frame || O(gig).zone_distance > 12999) return;
    GigWork& w = W(gig);
    // Read from the low byte: top state 1, the action, then step 2. Step 2 makes Chain start at
    // the combo key and keeps Gig_Bite from arming a new combo.
    constexpr u32 kBite = 0x00020701, kBite2 = 0x00020801, kLunge = 0x00020C01, kCharge = 0x00020D01;
    u32 next = 0;
    // 1. The threat combo's fixed order, with two coin tosses.
    if (Has(gig, kGigComboRoar) && w.combo_count >= 1 && w.combo_count <= 9) {
        switch (w.combo_count) {
            case 9:
            case 8: next = kBite; break;
            case 7:
            case 4:
            case 1: next = kCharge; break;
            case 6:
                // The toss also fixes the following link through combo_toggle: bite2 is followed
                // by the lunge, the lunge by the bite. Counts 3 and 2 work alike: bite then bite2,
                // or bite2 then lunge.
                if (R8() & 1) {
                    next = kBite2;
                    w.combo_toggle = 0;
                } else {
                    next = kLunge;
                    w.combo_toggle = 1;
                }
                break;
            case 5: next = w.combo_toggle != 0 ? kBite : kLunge; break;
            case 3:
                if (R8() & 1) {
                    next = kBite;
                    w.combo_toggle = 0;
                } else {
                    next = kBite2;
                    w.combo_toggle = 1;
                }
                break;
            default:  // 2
                if (w.combo_toggle != 0) {
                    next = kLunge;
                    w.combo_toggle = 0;
                } else {
                    next = kBite2;
                    w.combo_toggle = 1;
                }
                break;
        }
        w.combo_count -= 1;
    }
    // 2. Kind A: bites, then the charge.
    if (Has(gig, kGigComboA) && w.combo_count != 0) {
        // Armed with 4, kind A gives the bite at counts 4, 3 and 2 and the charge at 1; at 0
        // nothing follows.
        next = w.combo_count == 1 ? kCharge : kBite;
        w.combo_count -= 1;
    }
    // 3. Kind B: the bite2, then the charge.
    if (Has(gig, kGigComboB) && w.combo_count != 0) {
        // Kind B alone, armed with 2, gives bite2 and then the charge. With both bits set the two
        // blocks share the count: kind A takes it from 2 to 1, this block then sees 1, picks the
        // charge and leaves 0.
        next = w.combo_count == 1 ? kCharge : kBite2;
        w.combo_count -= 1;
    }
    // This happens inside act, so the new action's think and act first run on the next frame.
    if (next != 0) O(gig).state_word = next;
}

namespace {

// The end of a chainable attack: the combo's own end, else by mode.
void ChainEnd(GuestAddr g) noexcept {
    if (!Has(g, kGigCombo)) {
        EndByMode(g);
        return;
    }
    Bit(g, kGigCombo, false);
    W(g).combo_count = 0;
    // The threat combo closes with a roar. The token and kGigComboRoar are kept through it and
    // dropped by Gig_Calm when the roar ends.
    if (Has(g, kGigComboRoar)) {
        O(g).state_word = kGigRoar;
    } else if (Has(g, kGigComboA | kGigComboB)) {
        Bit(g, kGigComboA | kGigComboB, false);
        O(g).state_word = kGigTurnStep;
        Gig_Calm(g);
    } else {
        EndByMode(g);
    }
}

struct ChainAnim {
    u32 anim;
    u32 key, blend;              // the start from step 0
    u32 combo_key, combo_blend;  // the start from a combo (step 2)
    u32 combo_frame;             // Gig_Combo's frame
};

// Steps 0 and 2 start the animation (step 2 at the combo's key); step 1
// follows the root motion while a combo is armed, chains at its frame and ends
// at the animation's end. 1 while step 1 ran on without a change of state.
bool Chain(GuestAddr g, const ChainAnim& c) noexcept {
    ObjectRecord& o = O(g);
    if (o.step == 0 || o.step == 2) {
        // Has to be read before FirstStep, which overwrites the step with 1.
        const bool combo = o.step == 2;
        FirstStep(g);
        Anim_Start(g, c.anim, combo ? c.combo_key : c.key, kFlags64, static_cast<i32>(combo ? c.combo_blend : c.blend));
        Bit(g, kGigLooks, false);
        return false;
    }
    if (o.step != 1) return false;
    const bool end = Advance(g);
    // FirstStep zeroed the forward move, so without a combo this routine adds no forward speed; in
    // a combo the animation's own advance carries the Gig after the player.
    if (Has(g, kGigCombo)) o.move[2] = o.root_move[2];
    // Comparing the whole word also catches a link to the same attack: a bite going on to a bite
    // changes 0x00010701 to 0x00020701, and the step differs though the action does not.
    const u32 before = o.state_word;
    Gig_Combo(g, c.combo_frame);
    if (o.state_word != before) return false;
    if (end) {
        ChainEnd(g);
        return false;
    }
    return true;
}

}  // namespace

// ---- Actions -------------------------------------------------------------------

u32 Gig_Walk(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        u32 key;
        if (o.variant == 1) {
            // Maps the run's 64 frames onto the walk's 94 so that the footfalls meet; the shift by
            // 2 turns frames into keys four frames apart. Run frame 16 gives 30 * 94 >> 6 = 44,
            // plus 3 is 47, key 11, near the walk's footfall at 43. Run frame 48 gives 91, plus 3
            // wraps to 0, key 0. It must be worked out before Anim_Start replaces the frame.
            key = (((((u32{o.anim_frame} + 14) & 63) * 94 >> 6) + 3) % 94) >> 2;
        } else {
            key = Anim_FrameFlag(gig) != 0 ? 0 : 11;
        }
        FirstStep(gig, true);
        Anim_Start(gig, 0, key, kAnimLoop, 20);
        Bit(gig, kGigLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    // Works on from the forward speed FirstStep kept, so a change between walk and run does not
    // begin from a standstill.
    SpeedToward(gig, 20, 120);
    Anim_Step(gig);
    Footsteps(gig, 91, 43);
    return 0;
}

u32 Gig_Stand(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, Anim_FrameFlag(gig) != 0 ? 10 : 9, 0, kAnimLoop, 20);
        Bit(gig, kGigLooks, true);
        // 20 to 29 frames; when they are used up Gig_ThinkStand goes back to the walk.
        W(gig).stand_time = static_cast<i16>(R8() % 10 + 20);
        return 0;
    }
    if (o.step == 1) Anim_Step(gig);
    return 0;
}

u32 Gig_Run(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        u32 key;
        if (o.variant == 1) {
            // The reverse of the walk's mapping: walk frame 43 gives 29, plus 53 is 82, key 20,
            // and the mask leaves 4, which is run frame 16. Walk frame 91 gives 61, then 114, 28
            // and 12, which is frame 48. The starts without variant 1 use the same two keys.
            key = ((u32{o.anim_frame} * 64 / 94 + 53) >> 2) & 15;
        } else {
            key = Anim_FrameFlag(gig) != 0 ? 4 : 12;
        }
        FirstStep(gig, true);
        Anim_Start(gig, 2, key, kAnimLoop, 20);
        Bit(gig, kGigLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    if (Has(gig, kGigOnBridge)) {
        SpeedToward(gig, 50, 350);
    } else {
        SpeedToward(gig, 20, 210);
    }
    Anim_Step(gig);
    Footsteps(gig, 16, 48);
    return 0;
}

u32 Gig_TurnStep(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, Anim_FrameFlag(gig) != 0 ? 6 : 5, 2, kTurnFlags, 20);
        Bit(gig, kGigLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(gig);
    if (Frame(gig) == 17) ShakeFlash(gig);
    // Ends in the stand, which can take another turn step if the player is still near.
    if (Frame(gig) > 27) o.state_word = kGigStand;
    return 0;
}

u32 Gig_Roar(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, 1, 0, kFlags64, 20);
        // The push bit is cleared and the roaring bit set before the player is held, because
        // Gig_RoarStun reads both to tell the phases of the hold apart.
        Bit(gig, kGigLooks | kGigRoarPush, false);
        Bit(gig, kGigRoaring, true);
        w.roar_pause = 600;
        w.stun_time = 10;
        Flash_Play(gig, kGigRoarFlash);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(gig);
    const u32 f = Frame(gig);
    if (f == 44) {
        o.flags &= ~kObjTargetable;
        Shake_Set(4, 0, 46);
        if (PlayerFree()) {
            const GuestAddr pl = PlayerObj();
            // The hold is set up first and its routine is then replaced by Gig_RoarStun, which
            // pushes the player and ends the stun.
            Player_Hold(gig, 0, rid::Anim_Step);
            Anim_Start(pl, AnimEntry(gig, 28), 0, kFlags64, 0);
            Gs().hold_routine = rid::Gig_RoarStun;
        }
        GameState& gs = Gs();
        gs.tint[0] = gs.tint[1] = gs.tint[2] = 128;
        gs.tint_extra[0] = gs.tint_extra[1] = 0;
    }
    // Rewritten each frame, so it is on for frames 44 to 76 and off otherwise.
    Bit(gig, kGigRoarPush, f > 43 && f < 77);
    if (end) {
        Gig_Calm(gig);
        o.state_word = kGigStand;
        Bit(gig, kGigRoaring, false);
        w.threat_pause = 300;
    }
    return 0;
}

u32 Gig_Threat(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, 3, 0, kFlags64, 10);
        Bit(gig, kGigLooks, false);
        w.threat_pause = 300;
        return 0;
    }
    if (!Advance(gig)) return 0;
    if (o.step == 1) {
        // Checked when the threat animation ends: a player beyond 9999, or 128 or more off the
        // line, gets the closing animation and a walk instead of the combo.
        if (o.zone_distance > 9999 || std::abs(SteerAngle(gig)) >= 128) {
            o.step = 2;
            Anim_Start(gig, 4, 0, kFlags64, 10);
        } else {
            Attack(gig, kGigLunge);
            Bit(gig, kGigCombo | kGigComboRoar, true);
            // Nine links after the opening lunge, the last being the charge; ChainEnd then adds
            // the roar.
            w.combo_count = 9;
            w.combo_tally = 0;
        }
    } else if (o.step == 2) {
        Gig_Calm(gig);
        o.state_word = kGigWalk;
    }
    return 0;
}

u32 Gig_Shake(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, 17, 4, kFlags64, 16);
        Bit(gig, kGigLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(gig);
    if (Frame(gig) > 55) o.state_word = kGigWalk;
    return 0;
}

u32 Gig_Bite(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    GigWork& w = W(gig);
    // Only a bite begun from step 0 in mode 1 or 2 can arm. The two tosses are independent, so a
    // quarter of such bites stay single; a second success overwrites the count 4 with 2 but leaves
    // kind A's bit set.
    if (o.step == 0 && Mode(gig) != 0 && !Has(gig, kGigCombo)) {
        // Arming: a first toss for kind A, a second for kind B (which wins).
        if (!(R8() & 0x80)) {
            Bit(gig, kGigCombo | kGigComboA, true);
            w.combo_count = 4;
            w.combo_tally = 0;
        }
        if (!(R8() & 0x80)) {
            Bit(gig, kGigCombo | kGigComboB, true);
            w.combo_count = 2;
            w.combo_tally = 0;
        }
    }
    // The values are the animation, key and blend from step 0, key and blend from a combo, and the
    // link frame 60. Chain gives true only while the bite runs on unchanged, so the shake cannot
    // fire on the frame that starts or leaves it.
    if (Chain(gig, {11, 0, 20, 6, 20, 60}) && Frame(gig) == 44) Shake_Set(4, 0, 30);
    return 0;
}

u32 Gig_Bite2(u32 gig) noexcept {
    Chain(gig, {12, 0, 20, 7, 20, 70});
    return 0;
}

u32 Gig_Lunge(u32 gig) noexcept {
    if (Chain(gig, {15, 0, 10, 3, 30, 60}) && Frame(gig) == 27) ShakeFlash(gig);
    return 0;
}

u32 Gig_Charge(u32 gig) noexcept {
    if (Chain(gig, {16, 0, 30, 10, 20, 80}) && Frame(gig) == 67) ShakeFlash(gig);
    return 0;
}

u32 Gig_Swipe(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        const u32 left = o.anim_frame;
        // The frame at which the last animation was left decides the side, 29 to 59 giving variant
        // 1, so it is read before Anim_Start. Gig_SwipeHit picks its effect by the same variant.
        o.variant = left >= 29 && left <= 59 ? 1 : 0;
        FirstStep(gig);
        Anim_Start(gig, o.variant != 0 ? 8 : 7, 0, kFlags64, 10);
        Bit(gig, kGigLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(gig);
    ShakeAt(gig, 16, 38);
    if (end) EndByMode(gig);
    return 0;
}

u32 Gig_Snatch(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    const GuestAddr pl = PlayerObj();
    switch (o.step) {
        case 0:
            FirstStep(gig);
            Anim_Start(gig, 17, 0, kFlags64, 25);
            Bit(gig, kGigLooks, false);
            break;
        case 1:
            if (!Advance(gig)) break;
            // The player may have got up during the wind-up, so the mark is tested again. If it is
            // gone, the token is given back at once and step 3 plays the recovery.
            if (!(O(pl).hit_marks & 2)) {
                o.step = 3;
                Gig_Calm(gig);
                Anim_Start(gig, 19, 0, kFlags64, 10);
                break;
            }
            o.step = 2;
            o.flags &= ~kObjTargetable;
            Anim_Start(gig, 18, 0, kFlags64, 10);
            Flash_Play(gig, 0x65B314);
            Effect_Attach(gig, 0x659238);
            Player_Hold(gig, 0, rid::Anim_Step);
            O(pl).flags |= 0x30;
            o.flags |= 0x30;
            break;
        case 2: {
            Anim_Step(gig);
            const u32 f = Frame(gig);
            // From here the frames of the Gig's animation 18 time the scene: the player's part
            // starts at 8, the shake comes at 16 and the game over at 80. This step has no way
            // back to the fight.
            if (f == 8) {
                Anim_Start(pl, AnimEntry(gig, 33), 0, kFlags64, 0);
                Flag_Set(kFlagCameraTickOff, 1);
                PlayerToGig(gig);
            }
            if (f == 16) Shake_Set(5, 0, 50);
            if (f == 80) GameOver_Start(0);
            break;
        }
        case 3:
            if (Advance(gig)) EndByMode(gig);
            break;
        default: break;
    }
    return 0;
}

u32 Gig_Maul(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    const GuestAddr pl = PlayerObj();
    switch (o.step) {
        case 0:
            FirstStep(gig);
            Anim_Start(gig, 13, 0, kFlags64, 10);
            Bit(gig, kGigLooks, false);
            break;
        case 1: {
            const bool end = Advance(gig);
            const u32 f = Frame(gig);
            // The window bit is on from frame 96 to 104. A maul that misses stays in step 1 and
            // ends by mode; a hit lets Gig_MaulHit move it to step 2.
            if (f == 96) Bit(gig, kGigMaulWindow, true);
            if (f == 105) Bit(gig, kGigMaulWindow, false);
            if (f == 112) Shake_Set(3, 0, 30);
            if (end) EndByMode(gig);
            break;
        }
        case 2:
            o.step = 3;
            Anim_Step(gig);
            Anim_Start(pl, AnimEntry(gig, 32), 0, kFlags64, 0);
            O(pl).flags |= 0x30;
            o.flags |= 0x30;
            Flag_Set(kFlagCameraTickOff, 1);
            PlayerToGig(gig);
            break;
        case 3:
            // Repeated each frame so that the player stays at the Gig's place and facing until the
            // game over starts at frame 20.
            PlayerToGig(gig);
            Anim_Step(gig);
            if (Frame(gig) == 20) GameOver_Start(0);
            break;
        default: break;
    }
    return 0;
}

u32 Gig_Smash(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step == 0) {
        FirstStep(gig);
        Anim_Start(gig, 20, 2, kFlags64, 10);
        Bit(gig, kGigLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(gig);
    const u32 f = Frame(gig);
    Bit(gig, kGigWindUp, f <= 40);
    if (f == 37) {
        Shake_Set(5, 0, 50);
        Flash_Play(gig, 0x65B330);
    }
    if (f == 40 && Has(gig, kGigBreaks)) {
        // The player's fall is decided before the sections are dropped, and only for a player
        // whose z is still short of the bridge's end.
        if (O(PlayerObj()).z < g_i16(kGigBridgeEnd)) Gig_StartFall(gig);
        Gig_DropSections(gig, 9);
    }
    if (f > 60) {
        Gig_Calm(gig);
        o.state_word = kGigWalk;
    }
    return 0;
}

// ---- Attack hits ---------------------------------------------------------------------

void Gig_HurtPlayer(GuestAddr gig, i32 dy, u32 combo_back, u32 back, u32 combo_front, u32 front) noexcept {
    // dy is the difference of the two facings: near 0 the Gig is behind the player, near 2048 they
    // face each other, and 1024 is a quarter turn. A bite with dy 2048 does 250, or 83 in a combo;
    // with dy 0 it does 300, or 150. Only the hit from behind outside a combo uses reaction 2.
    const bool combo = Has(gig, kGigCombo);
    if (std::abs(dy) >= 1024) {
        Player_Hurt(gig, combo ? combo_front : front, 1, 0);
    } else if (combo) {
        Player_Hurt(gig, combo_back, 1, 0);
    } else {
        Player_Hurt(gig, back, 2, Mode(gig) == 0 ? 100 : 50);
    }
}

namespace {

i32 YawDiff(GuestAddr g) noexcept { return Angle_Diff(O(g).yaw, O(PlayerObj()).yaw); }

// A floor under the point 2000 ahead of the head (no head part: none).
bool FloorAheadOfHead(GuestAddr g) noexcept {
    const ObjectRecord& o = O(g);
    // Part 3 exists only when there are at least four parts.
    if (o.parts == 0 || o.part_count <= 3) return false;
    const GuestAddr head = Obj_Part(o.parts, 3);
    // The scratch space is given back below with the same size, so no return may be placed between
    // the two calls.
    const GuestAddr pt = Scratch_Alloc(8);
    g_set_i16(pt + 0, g_i16(head + offsetof(PartRecord, x)));
    g_set_i16(pt + 2, g_i16(head + offsetof(PartRecord, y)));
    g_set_i16(pt + 4, g_i16(head + offsetof(PartRecord, z)));
    PointAlong(pt, o.yaw, 2000);
    const bool floor = (FloorBelow(pt, 128) & 0xFFFF) != 0;
    Scratch_Free(8);
    return floor;
}

}  // namespace

u32 Gig_BiteHit(u32 gig) noexcept {
    // A hit counts only in step 1, once the animation has been started.
    if (O(gig).step != 1) return 0;
    Flash_Play(gig, 0x65B2B8);
    // The effect is attached only where there is floor ahead of the head, so not over a gap.
    if (FloorAheadOfHead(gig)) Effect_Attach(gig, 0x6586C0);
    Gig_HurtPlayer(gig, YawDiff(gig), 150, 300, 83, 250);
    return 0;
}

u32 Gig_Bite2Hit(u32 gig) noexcept {
    if (O(gig).step != 1) return 0;
    Flash_Play(gig, 0x65B2C8);
    Effect_Attach(gig, 0x65891C);
    Gig_HurtPlayer(gig, YawDiff(gig), 150, 300, 83, 250);
    return 0;
}

u32 Gig_SwipeHit(u32 gig) noexcept {
    if (O(gig).step != 1) return 0;
    Flash_Play(gig, 0x65B2A8);
    Effect_Attach(gig, O(gig).variant != 0 ? 0x65A3D0 : 0x65A264);
    // The swipe is not part of a combo, so it needs just the front and back values and does not go
    // through Gig_HurtPlayer.
    if (std::abs(YawDiff(gig)) >= 1024) {
        Player_Hurt(gig, 250, 1, 0);
    } else {
        Player_Hurt(gig, 300, 2, Mode(gig) == 0 ? 100 : 50);
    }
    return 0;
}

u32 Gig_LungeHit(u32 gig) noexcept {
    if (O(gig).step != 1) return 0;
    Flash_Play(gig, 0x65B2EC);
    Effect_Attach(gig, 0x65AEBC);
    Gig_HurtPlayer(gig, YawDiff(gig), 200, 400, 100, 300);
    return 0;
}

u32 Gig_ChargeHit(u32 gig) noexcept {
    if (O(gig).step != 1) return 0;
    Flash_Play(gig, 0x65B300);
    Effect_Attach(gig, 0x659004);
    Gig_HurtPlayer(gig, YawDiff(gig), 200, 400, 100, 300);
    return 0;
}

u32 Gig_SmashHit(u32 gig) noexcept {
    if (O(gig).step != 1) return 0;
    if (std::abs(YawDiff(gig)) < 1024) {
        Player_Hurt(gig, 400, 2, 100);
    } else {
        Player_Hurt(gig, 300, 1, 0);
    }
    return 0;
}

u32 Gig_MaulHit(u32 gig) noexcept {
    ObjectRecord& o = O(gig);
    if (o.step != 1) return 0;
    // Leaving step 1 keeps a second hit from starting the scene again; Gig_Maul finds step 2 on
    // its next run and brings in the player's animation.
    o.step = 2;
    Anim_Start(gig, 14, 0, kFlags64, 10);
    o.flags &= ~kObjTargetable;
    Flash_Play(gig, 0x65B2D8);
    Effect_Attach(gig, 0x658AD8);
    Player_Hold(gig, 0, rid::Anim_Step);
    return 0;
}

// ---- The roar's hold on the player ------------------------------------------------

u32 Gig_RoarStun(u32 player) noexcept {
    ObjectRecord& p = O(player);
    const GuestAddr g = HolderOf(player);
    if (g == 0) return 0;
    GigWork& w = W(g);
    // Sixteen times the Gig's own rate: at 20 the player turns by up to 320 units a frame.
    Obj_TurnToPoint(player, 16 * w.turn_rate, Pos(g));
    // Variant 0 is the stun itself and 1 the recovery, after which the player gets animation 22
    // back.
    if (p.variant != 0) {
        if (Anim_Step(player) != 0) {
            Anim_Set(player, 22, 0, kAnimLoop, 10);
            Player_AnimReset();
        }
        return 0;
    }
    Anim_Step(player);
    if (!Has(g, kGigRoaring)) {
        p.variant = 1;
        Anim_Start(player, AnimEntry(g, 29), 0, kFlags64, 0);
        return 0;
    }
    if (!Has(g, kGigRoarPush)) return 0;
    PushAlong(player, O(g).yaw, 10);
    Obj_CollideWalls(player);
    const bool aiming = (g_u16(kPad1HeldOn) & kPadAim) && (Gs().progress.weapon_word & 0xF) != 0;
    // Aiming with a weapon in hand puts the count back to 10; otherwise it falls by 1 for each
    // frame of the push. The tenth such frame in a row reaches 0 and brings the stagger below.
    // Further frames go negative, so the test for 0 does not fire again unless aiming has reset
    // the count.
    w.stun_time = aiming ? 10 : static_cast<i16>(w.stun_time - 1);
    if (w.stun_time == 0 && Gs().progress.difficulty != 0) Player_Hurt(g, 0, 3, Mode(g) == 0 ? 100 : 50);
    return 0;
}

// ---- Data and routine table ----------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_gig) {
    // The cylinders and the body record are not known: zero, they push
    // nothing. The spheres hold their parts (3, 2, 0) and more bits with zero
    // offsets and sizes; the fourth slot is zero.
    b.words(kGigCylinders, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.words(kGigBody, {0, 0, 0, 0});
    const u8 parts[3] = {3, 2, 0};
    for (u32 i = 0; i < 3; ++i) {
        // The last half holds the part in its low byte and a 1 above it for the first two spheres:
        // 0x0103, 0x0102 and 0x0000.
        b.halves(kGigSpheres + 12 * i, {0, 0, 0, 0, 0, static_cast<u16>(parts[i] | (i < 2 ? 1 : 0) << 8)});
    }
    b.words(kGigSpheres + 36, {0, 0, 0});
    // The bridge: sections 3-9 span x -1815..2061 from the far end of the one
    // before (section 3 from -3924) to their own; sections 1 and 2 are zero.
    b.words(kGigBridgeQuads, {0, 0, 0, 0, 0, 0, 0, 0});
    constexpr std::array<i16, 8> kEnds{-3924, -1924, 76, 2076, 4076, 6076, 8076, 10056};
    for (u32 j = 3; j <= 9; ++j) {
        // Section 3 takes its far end from kEnds[1], -1924, and its near end from kEnds[0], -3924.
        // Section 9 runs from 8076 to 10056, slightly shorter than the others.
        const auto far = static_cast<u16>(kEnds[j - 2]), near = static_cast<u16>(kEnds[j - 3]);
        const auto left = static_cast<u16>(-1815), right = static_cast<u16>(2061);
        // Four corners of two halves make 16 bytes, so section 3 lands at +32, right behind the
        // eight zero words of sections 1 and 2.
        b.halves(kGigBridgeQuads + 16 * (j - 1), {left, far, right, far, right, near, left, near});
    }
    // Written as one run of 5 main, 15 think, 15 act, 4 hit, 4 die and 15 attack-hit ids, so an id
    // added or left out shifts those after it. Think, act and attack-hit share the action number:
    // 7, for example, is Gig_ThinkBite, Gig_Bite and Gig_BiteHit.
    b.ids(kGigMain,
          {rid::Gig_Init, rid::Gig_Normal, rid::Gig_Hit, rid::Gig_Die, rid::Generic_Step,
           // think
           rid::Gig_ThinkWalk, rid::Gig_ThinkStand, rid::Gig_ThinkRun, rid::Gig_ThinkFace, rid::Gig_ThinkFace,
           rid::Gig_ThinkFace, rid::Gig_ThinkFace, rid::Gig_ThinkBite, rid::Gig_ThinkBite, rid::Gig_ThinkSwipe,
           rid::Gig_ThinkSnatch, rid::Gig_ThinkMaul, rid::Gig_ThinkBite, rid::Gig_ThinkCharge, rid::Nothing,
           // act
           rid::Gig_Walk, rid::Gig_Stand, rid::Gig_Run, rid::Gig_TurnStep, rid::Gig_Roar, rid::Gig_Threat,
           rid::Gig_Shake, rid::Gig_Bite, rid::Gig_Bite2, rid::Gig_Swipe, rid::Gig_Snatch, rid::Gig_Maul,
           rid::Gig_Lunge, rid::Gig_Charge, rid::Gig_Smash,
           // hit
           rid::Gig_Damage, rid::Gig_Flinch, rid::Gig_Stagger, rid::Gig_Down,
           // die
           rid::Nothing, rid::Gig_Dead, rid::Gig_Dead, rid::Gig_Dead,
           // attack-hit
           rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing,
           rid::Gig_BiteHit, rid::Gig_Bite2Hit, rid::Gig_SwipeHit, rid::Nothing, rid::Gig_MaulHit, rid::Gig_LungeHit,
           rid::Gig_ChargeHit, rid::Gig_SmashHit});
}

// Besides the Gig routines named in the run above, the list holds Gig_Handler, Gig_BridgeFall and
// Gig_RoarStun, which Gig_Roar installs by its id as the hold routine.
VSN_ROUTINE_TABLE(creatures_gig, VSN_ROUTINE(Gig_Handler), VSN_ROUTINE(Gig_Init), VSN_ROUTINE(Gig_Normal),
                  VSN_ROUTINE(Gig_Hit), VSN_ROUTINE(Gig_Die), VSN_ROUTINE(Gig_ThinkWalk), VSN_ROUTINE(Gig_ThinkStand),
                  VSN_ROUTINE(Gig_ThinkRun), VSN_ROUTINE(Gig_ThinkFace), VSN_ROUTINE(Gig_ThinkBite),
                  VSN_ROUTINE(Gig_ThinkSwipe), VSN_ROUTINE(Gig_ThinkSnatch), VSN_ROUTINE(Gig_ThinkMaul),
                  VSN_ROUTINE(Gig_ThinkCharge), VSN_ROUTINE(Gig_Walk), VSN_ROUTINE(Gig_Stand), VSN_ROUTINE(Gig_Run),
                  VSN_ROUTINE(Gig_TurnStep), VSN_ROUTINE(Gig_Roar), VSN_ROUTINE(Gig_Threat), VSN_ROUTINE(Gig_Shake),
                  VSN_ROUTINE(Gig_Bite), VSN_ROUTINE(Gig_Bite2), VSN_ROUTINE(Gig_Swipe), VSN_ROUTINE(Gig_Snatch),
                  VSN_ROUTINE(Gig_Maul), VSN_ROUTINE(Gig_Lunge), VSN_ROUTINE(Gig_Charge), VSN_ROUTINE(Gig_Smash),
                  VSN_ROUTINE(Gig_Damage), VSN_ROUTINE(Gig_Flinch), VSN_ROUTINE(Gig_Stagger), VSN_ROUTINE(Gig_Down),
                  VSN_ROUTINE(Gig_Dead), VSN_ROUTINE(Gig_BiteHit), VSN_ROUTINE(Gig_Bite2Hit), VSN_ROUTINE(Gig_SwipeHit),
                  VSN_ROUTINE(Gig_MaulHit), VSN_ROUTINE(Gig_LungeHit), VSN_ROUTINE(Gig_ChargeHit),
                  VSN_ROUTINE(Gig_SmashHit), VSN_ROUTINE(Gig_RoarStun), VSN_ROUTINE(Gig_BridgeFall));
