// The Mosa family (object kind 10) on the creature protocol: the fast sea
// creature that swims in three dimensions between the bottom and the
// surface, steering with separate yaw and pitch rates toward the zone
// tracker's point, and attacks with a dash bite, a leap that seizes and
// throws the player, and a seize that carries a lying player off and drops
// him. The handler is the protocol's frame with the family's hooks (the
// floor under it before main, the roll cleared after it, the head aim, the
// depth and pitch limits with the timers); the damage step is its own.
#pragma once
#include "creatures/tri.h"
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Mosa's private area, ObjectRecord +0x1C0..+0x20F.
struct MosaView {
    CreatureView view;  // +0x1C0: OwnBits, kMosa* bits
    u8 unused1c4[4];    // +0x1C4
    u8 prev_state[4];   // +0x1C8: StateWord at the end of the previous frame
    i32 damage_sum;     // +0x1CC: damage taken, less 1 a frame
    i32 attack_wait;    // +0x1D0: no attack choice while not 0
    u8 unused1d4[4];    // +0x1D4
    i16 pitch_rate;     // +0x1D8: pitch turn per frame
    i16 yaw_rate;       // +0x1DA: yaw turn per frame
    u8 unused1dc[0xA];  // +0x1DC
    i16 dive_time;      // +0x1E6
    u8 unused1e8[6];    // +0x1E8
    i16 depth_margin;   // +0x1EE: 300, 150 after death
    u8 unused1f0[2];    // +0x1F0
    i16 roam_point[3];  // +0x1F2
    u8 unused1f8[2];    // +0x1F8
    i16 close_delay;    // +0x1FA: frames near the player before it roams off
    i16 roam_time;      // +0x1FC
    i16 bob_speed;      // +0x1FE: added to y while diving
    i16 bob_rising;     // +0x200: 1 the bob speed grows, 0 it shrinks
    i16 death_counter;  // +0x202
    i16 landing_y;      // +0x204: where a thrown player lands
    u8 character_flag;  // +0x206
    u8 unused207;       // +0x207
    i16 sound_timer;    // +0x208
    i16 held_part[3];   // +0x20A: the held player's root part position
};
#pragma pack(pop)

static_assert(sizeof(MosaView) == 0x50);
static_assert(offsetof(MosaView, prev_state) == 0x1C8 - 0x1C0);
static_assert(offsetof(MosaView, damage_sum) == 0x1CC - 0x1C0);
static_assert(offsetof(MosaView, attack_wait) == 0x1D0 - 0x1C0);
static_assert(offsetof(MosaView, pitch_rate) == 0x1D8 - 0x1C0);
static_assert(offsetof(MosaView, yaw_rate) == 0x1DA - 0x1C0);
static_assert(offsetof(MosaView, dive_time) == 0x1E6 - 0x1C0);
static_assert(offsetof(MosaView, depth_margin) == 0x1EE - 0x1C0);
static_assert(offsetof(MosaView, roam_point) == 0x1F2 - 0x1C0);
static_assert(offsetof(MosaView, close_delay) == 0x1FA - 0x1C0);
static_assert(offsetof(MosaView, roam_time) == 0x1FC - 0x1C0);
static_assert(offsetof(MosaView, bob_speed) == 0x1FE - 0x1C0);
static_assert(offsetof(MosaView, bob_rising) == 0x200 - 0x1C0);
static_assert(offsetof(MosaView, death_counter) == 0x202 - 0x1C0);
static_assert(offsetof(MosaView, landing_y) == 0x204 - 0x1C0);
static_assert(offsetof(MosaView, character_flag) == 0x206 - 0x1C0);
static_assert(offsetof(MosaView, sound_timer) == 0x208 - 0x1C0);
static_assert(offsetof(MosaView, held_part) == 0x20A - 0x1C0);

inline constexpr u32 kMosaViewAt = 0x1C0;
inline MosaView& MosaAt(GuestAddr mosa) noexcept { return g_ref<MosaView>(mosa + kMosaViewAt); }
// The floor height under the Mosa, measured before main every frame.
inline constexpr u32 kMosaFloorAt = 0x10E;

// OwnBits.
inline constexpr u32 kMosaCruising = 1u << 1;   // Swim and Rush; the head looks only then
inline constexpr u32 kMosaRoaming = 1u << 2;    // heading for the roam point, no head look
inline constexpr u32 kMosaSubmerged = 1u << 3;  // a hit gives the submerged reactions
inline constexpr u32 kMosaEngaged = 1u << 4;    // no attack choice

// StateWords.
inline constexpr u32 kMosaSwim = 0x0001, kMosaRush = 0x0101, kMosaTurn = 0x0201, kMosaPitch = 0x0301,
                     kMosaDive = 0x0401, kMosaLunge = 0x00030501, kMosaLeap = 0x0601, kMosaSeize = 0x0701;
inline constexpr u32 kMosaFlinch = 0x0102, kMosaFlinch2 = 0x0202, kMosaHitDive = 0x0302, kMosaKnock = 0x0402,
                     kMosaKnock2 = 0x0502, kMosaHitDive2 = 0x0602;
inline constexpr u32 kPlayerGettingUp = 0x00030202;

// The family's descriptor (mosa.cpp).
extern const CreatureFamily kMosaFamily;

// The family's data in the image, back to back from the shapes to the
// attack-hit table.
inline constexpr GuestAddr kMosaCylinders = kTriImageEnd;  // ObjectRecord +0x12C; right after the Tri's tables
inline constexpr GuestAddr kMosaBody = 0x7211A0, kMosaBodyDead = 0x7211B0;  // +0x128
inline constexpr GuestAddr kMosaSpheres = 0x7211C0;                         // +0x134
inline constexpr GuestAddr kMosaMain = 0x7211E4, kMosaThink = 0x7211F8, kMosaAct = 0x721218, kMosaHitTab = 0x721238,
                           kMosaDieTab = 0x721254, kMosaAttackHit = 0x721270;
inline constexpr GuestAddr kMosaImageEnd = kMosaAttackHit + 4 * 8;  // where the Ovi's lists begin
inline constexpr GuestAddr kMosaModel = kFamilyModel, kMosaAnims = 0x643100;
// The rush's trail and the dash bite's effect, and the bite's flash record.
inline constexpr GuestAddr kMosaRushTrail = 0x65D600, kMosaBiteTrail = 0x65D6F4, kMosaBiteFlash = 0x65F270;

// The held player's animations: entries of the Mosa's set.
inline constexpr u32 kMosaHeldLeap = 29, kMosaHeldGround = 31, kMosaHeldCarried = 32, kMosaHeldDropped = 33,
                     kMosaHeldThrown = 35, kMosaHeldLanding = 36, kMosaHeldShaken = 37;

u32 Mosa_Handler(u32 mosa) noexcept;
u32 Mosa_Init(u32 mosa) noexcept;
u32 Mosa_Normal(u32 mosa) noexcept;
u32 Mosa_Hit(u32 mosa) noexcept;
u32 Mosa_Die(u32 mosa) noexcept;

// 1 when it wrote a new StateWord: the roam, the steering, the attack choice
// and the steering states.
u32 Mosa_Decide(GuestAddr mosa) noexcept;
// The attack wait after this frame's update.
i32 Mosa_Timer(GuestAddr mosa) noexcept;
// The pitch from `from` toward the point 1000 above `point`.
i32 Mosa_AimAngles(GuestAddr from, GuestAddr point) noexcept;
// Takes the token and engages.
void Mosa_Bite(GuestAddr mosa) noexcept;
// Gives the token back; disengages when it held it.
void Mosa_Release(GuestAddr mosa) noexcept;
// The held player's animation k (an entry of the Mosa's set).
GuestAddr Mosa_HeldAnim(GuestAddr mosa, u32 k) noexcept;
// The pitch approaches level by 40.
void Mosa_Level(GuestAddr mosa) noexcept;
// The end of every attack: the release, Swim, a roam of 60 frames.
void Mosa_EndAttack(GuestAddr mosa) noexcept;

u32 Mosa_ThinkSwim(u32 mosa) noexcept;
u32 Mosa_ThinkRush(u32 mosa) noexcept;
u32 Mosa_ThinkTurn(u32 mosa) noexcept;
u32 Mosa_ThinkPitch(u32 mosa) noexcept;
u32 Mosa_Swim(u32 mosa) noexcept;
u32 Mosa_Rush(u32 mosa) noexcept;
u32 Mosa_Turn(u32 mosa) noexcept;
u32 Mosa_Pitch(u32 mosa) noexcept;
u32 Mosa_Dive(u32 mosa) noexcept;

u32 Mosa_Damage(u32 mosa) noexcept;
u32 Mosa_Flinch(u32 mosa) noexcept;
u32 Mosa_Flinch2(u32 mosa) noexcept;
u32 Mosa_HitDive(u32 mosa) noexcept;
u32 Mosa_Knock(u32 mosa) noexcept;
u32 Mosa_Knock2(u32 mosa) noexcept;
u32 Mosa_HitDive2(u32 mosa) noexcept;
u32 Mosa_Dead(u32 mosa) noexcept;
u32 Mosa_Dead2(u32 mosa) noexcept;

// The attacks and holds (mosa_attacks.cpp).
u32 Mosa_ThinkLunge(u32 mosa) noexcept;
u32 Mosa_ThinkSeize(u32 mosa) noexcept;
u32 Mosa_Lunge(u32 mosa) noexcept;
u32 Mosa_Leap(u32 mosa) noexcept;
u32 Mosa_Seize(u32 mosa) noexcept;
u32 Mosa_LungeHit(u32 mosa) noexcept;
u32 Mosa_SeizeHit(u32 mosa) noexcept;
// The held player's routines (GameState +0x92C); argument the player.
u32 Mosa_PlThrown(u32 player) noexcept;
u32 Mosa_PlDrop(u32 player) noexcept;
