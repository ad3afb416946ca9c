// The wave mode's creature characters of the second generation share one
// frame and one set-up (object kinds 22, 24, 25 and 26 of area 9): they
// always face a foe (the current target, or themselves without one), their
// pad-control routines choose a move that their action routines carry out,
// their blows are their animations' hit windows tested by Kof_Attack against
// every hittable object, and a hit becomes one of their own reactions.
//
// A character is a constant record (XhFighterRecordB): its work words (each
// character keeps them at its own fixed addresses), its tables with their
// sizes, and its values. The conventions the characters share (the turn to
// the foe, the about-turn with a turn sum, the hit reaction and a
// reaction's end) are the helpers below.
#pragma once
#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

// A character's descriptor: a constexpr in its own file, written with
// designated initialisers; every field left out is 0.
struct XhFighterRecordB {
    GuestAddr pressed = 0;     // u16 copy of pad 1's pressed word
    GuestAddr held = 0;        // u16 copy of its held word; the angle word follows it
    GuestAddr angle = 0;       // i16 angle from the character to its foe
    GuestAddr foe = 0;         // u32 the foe's ObjectRecord
    GuestAddr bits = 0;        // the bit set (Bits_Set / Bits_Check)
    GuestAddr state_copy = 0;  // 4 bytes: the StateWord after the frame
    GuestAddr stun = 0;        // i32 falling by 3 a frame (0: none)
    GuestAddr main = 0;        // routine ids by top state
    GuestAddr ctl = 0;         // pad control by action
    GuestAddr act = 0;         // action routines by action
    GuestAddr atkhit = 0;      // run after a landed blow, by action
    GuestAddr sequence = 0;    // the super move's ComboSequence
    GuestAddr power = 0;       // i16 by action
    GuestAddr attack_id = 0;   // u16 by action
    GuestAddr cylinders = 0;   // for ObjectRecord +0x12C
    GuestAddr body = 0;        // for +0x128
    GuestAddr spheres = 0;     // HitSphere list for +0x134
    i16 health = 0;
    u8 first_anim = 0;
    u8 glow = 0;  // run Xh22_Glow every frame
    u32 shadow_width = 0, shadow_depth = 0;
    u8 head_part = 0, head_160 = 0;
    i16 pitch_step = 0, yaw_step = 0;  // the head's tracking steps
    u32 alternative = 0;               // routine id for pack members (+0x10C = 1), 0 none
    GuestAddr foe_copy = 0;            // 3 x i16 of the foe's position, 0 none
    GuestAddr summon = 0;              // i16 count-down, 0 none
    u8 no_collision = 0;               // never tests against other objects
    u8 angle_after = 0;                // the angle word after the move instead of before it
    u8 shadow_shape = 0;
    u8 keep_light = 0;  // leaves +0xFE alone at set-up
    // Table sizes: entries past them run nothing; power and attack id read past theirs give 0.
    u8 main_entries = 0, ctl_entries = 0, act_entries = 0, atkhit_entries = 0, power_entries = 0;
};

// Bits of the bit set the framework reads.
inline constexpr u32 kXhFreeLook = 1;

// The frame and the set-up of a character.
u32 XhB_Handler(const XhFighterRecordB& r, GuestAddr object) noexcept;
u32 XhB_Init(const XhFighterRecordB& r, GuestAddr object) noexcept;
// The foe: the current target (one more Target_Next when it is 0 or
// inactive), or the object itself; the foe word and +0x15D, +0x15E set from it.
GuestAddr XhB_PickFoe(const XhFighterRecordB& r, GuestAddr object) noexcept;
// MAIN[top] bounded by the record's size; a hold (top 5, Player_Hold's)
// runs the hit entry with the object test back on.
u32 XhB_Main(const XhFighterRecordB& r, GuestAddr object) noexcept;

using XhAnim = FighterAnim;

// TurnToFoe: with the foe the object itself the end state at once; else the
// foe point is kept at `point` (3 x i16), the animation starts and free look
// is on; then the yaw turns toward the point by `rate` a frame, ending after
// 20 frames or when facing it.
void XhB_TurnToFoe(const XhFighterRecordB& r, GuestAddr object, XhAnim anim, GuestAddr point, i32 rate,
                   u32 end_state) noexcept;
// The half turn of form 0 or 1 (the variant): `sum` (i16) grows by 2048 / d
// a frame (form 1 -2048 / d) while the animation runs; at `end_frame` the sum
// is cleared, the body turns half round (form 1 the other way) and Stand follows.
void XhB_TurnAbout(const XhFighterRecordB& r, GuestAddr object, const XhAnim anims[2], GuestAddr sum, i32 d,
                   i32 end_frame) noexcept;

// What one character puts into the shared hit reaction.
struct XhReaction {
    GuestAddr weight;    // i16: the weight class of the last hurt
    GuestAddr turn_sum;  // i16 turn sum added to the yaw and cleared (0 none)
    u32 clear_bits;      // bits of the bit set cleared
    bool dies_at_zero;   // health 0 already kills
    // Writes the reaction's StateWord (top 2 and a reaction action).
    void (*choose)(const XhFighterRecordB& r, GuestAddr object);
};
// The hit reaction: the weight, the window bonus, the character's choice, the
// release, the damage, the dying, and MAIN at once.
u32 XhB_HitReact(const XhFighterRecordB& r, GuestAddr object, const XhReaction& h) noexcept;
// A reaction's end: TurnToFoe (action 2) when the held copy & 0x1008 is 0x08, else Stand.
void XhB_ReactEnd(const XhFighterRecordB& r, GuestAddr object) noexcept;
