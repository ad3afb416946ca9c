// The TRex family (object kind 3) on the creature protocol: a pursuer that
// never dies (mode 0, with three gate areas it breaks and fixed points it
// roams between), a scripted set piece that bursts in, snatches and can be
// knocked down (mode 1, stage 9 room 3), and a plain killable creature of the
// extra modes (mode 2). The handler is the protocol's frame with four hooks of
// this family; trex.cpp holds the start-up, the frame, the thinking and the
// actions with their attack hits and the two hold routines run on the player,
// trex_damage.cpp the damage, the reactions, the knock-down and the death.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/player_work.h"

#pragma pack(push, 1)
// The TRex's view of its private area (ObjectRecord +0x1C0).
struct TRexWork {
    CreatureView view;  // +0x1C0: OwnBits, kTRex* bits (bit 0: it took the token)
    i32 mode_word;      // +0x1C4: 0 pursuer, 1 set piece, 2 extra modes
    u32 prev_state;     // +0x1C8: StateWord at the end of the previous frame
    i32 flinch_tally;   // +0x1CC: damage taken, less 1 a frame
    u8 unused1d0[4];    // +0x1D0
    i32 stagger_tally;  // +0x1D4: damage taken in mode 1, less 1 a frame
    i32 attack_pause;   // +0x1D8: no attack starts until it is 0
    u8 unused1dc[10];   // +0x1DC
    i16 gate;           // +0x1E6: gate point (0-2) of a gate charge
    u8 unused1e8[8];    // +0x1E8
    i16 wander[3];      // +0x1F0: the wander point
    u8 unused1f6[2];    // +0x1F6
    i16 snatch_pause;   // +0x1F8: 240 when a snatch starts
    u8 unused1fa[2];    // +0x1FA
    i16 look_time;      // +0x1FC
    i16 wander_time;    // +0x1FE: 90 when a wander point is chosen
    i16 wander_rest;    // +0x200: 60 once the wander time runs out
    i16 gate_pause;     // +0x202: 60 after a gate charge starts
    i16 stagger_hold;   // +0x204: frames of the stagger's middle phase
    u8 character_flag;  // +0x206: 1 for a character other than 0
    u8 knock_downs;     // +0x207: 0-4
};
#pragma pack(pop)

static_assert(sizeof(TRexWork) == 0x48);
static_assert(offsetof(TRexWork, mode_word) == 0x04);
static_assert(offsetof(TRexWork, prev_state) == 0x08);
static_assert(offsetof(TRexWork, flinch_tally) == 0x0C);
static_assert(offsetof(TRexWork, stagger_tally) == 0x14);
static_assert(offsetof(TRexWork, attack_pause) == 0x18);
static_assert(offsetof(TRexWork, gate) == 0x26);
static_assert(offsetof(TRexWork, wander) == 0x30);
static_assert(offsetof(TRexWork, snatch_pause) == 0x38);
static_assert(offsetof(TRexWork, look_time) == 0x3C);
static_assert(offsetof(TRexWork, wander_time) == 0x3E);
static_assert(offsetof(TRexWork, wander_rest) == 0x40);
static_assert(offsetof(TRexWork, gate_pause) == 0x42);
static_assert(offsetof(TRexWork, stagger_hold) == 0x44);
static_assert(offsetof(TRexWork, character_flag) == 0x46);
static_assert(offsetof(TRexWork, knock_downs) == 0x47);

inline constexpr u32 kTRexWorkAt = 0x1C0;
inline TRexWork& TRexAt(GuestAddr trex) noexcept { return g_ref<TRexWork>(trex + kTRexWorkAt); }

// OwnBits.
inline constexpr u32 kTRexLooks = 1u << 1;        // the head may look at the steering point
inline constexpr u32 kTRexSnatching = 1u << 2;    // a snatch runs (the held player reads it)
inline constexpr u32 kTRexPushing = 1u << 3;      // the snatch pushes the held player
inline constexpr u32 kTRexBurstCue = 1u << 4;     // mode 1: camera 12 was seen
inline constexpr u32 kTRexBurstDone = 1u << 5;    // mode 1: the burst has started
inline constexpr u32 kTRexSecondDone = 1u << 6;   // mode 1: the second appearance (camera 16) ran
inline constexpr u32 kTRexToStagger = 1u << 8;    // the hard flinch turns into a stagger
inline constexpr u32 kTRexAtGate = 1u << 9;       // the charge runs at a gate point
inline constexpr u32 kTRexLying = 1u << 10;       // knocked down
inline constexpr u32 kTRexGateCharge = 1u << 12;  // the charge holds nobody

// StateWords (top state, action, step, variant from the low byte up).
inline constexpr u32 kTRexStand = 0x0001, kTRexWalk = 0x0101, kTRexRoar = 0x0201, kTRexLook = 0x0301,
                     kTRexSnatch = 0x0401, kTRexRecoil = 0x0501, kTRexBurst = 0x0601, kTRexStagger = 0x0701,
                     kTRexBite = 0x0801, kTRexWalkBite = 0x0901, kTRexCharge = 0x0A01, kTRexLunge = 0x0B01;
inline constexpr u32 kTRexFlinch = 0x0102, kTRexFlinchHard = 0x0202, kTRexReel = 0x0302;
inline constexpr u32 kTRexDown = 0x0103, kTRexDead = 0x0203;

// The family's descriptor (trex.cpp).
extern const CreatureFamily kTRexFamily;

// The family's data in the image: one run from the shape lists to the last
// table.
inline constexpr GuestAddr kTRexCylinders = 0x7200A8, kTRexCylinders1 = 0x7200D8;
inline constexpr GuestAddr kTRexBody = 0x7200E8, kTRexBody1 = 0x7200F8;
inline constexpr GuestAddr kTRexSpheres = 0x720108, kTRexSpheres1 = 0x720138;
inline constexpr GuestAddr kTRexGateQuads = 0x720068;   // + 16 i for gate flags i = 16..18
inline constexpr GuestAddr kTRexGatePoints = 0x720198;  // + 8 k, k = 0..2
inline constexpr GuestAddr kTRexMain = 0x7201B0, kTRexThink = 0x7201C4, kTRexAct = 0x7201F4, kTRexHitTab = 0x720224,
                           kTRexDieTab = 0x720234, kTRexAttackHitTab = 0x720244;
inline constexpr GuestAddr kTRexImageEnd = kTRexAttackHitTab + 4 * 12;  // an attack-hit entry for each action
inline constexpr GuestAddr kTRexModel = kFamilyModel, kTRexAnims = 0x642C84;

// The species' shape lists for its full-size model, 12-byte entries: the
// story TRex's mode 0 and 2 lists and the versus KRex fighters' state sets
// both take them from here.
inline constexpr HitSphere kRexCylinderRows[4] = {{{0, 0, 200}, 1000, 1100, 2, 1},
                                                  {{0, 0, 400}, 600, 900, 3, 1},
                                                  {{0, 1200, 0}, 1400, 2200, 0, 1},
                                                  {{0, 0, -800}, 800, 1000, 16, 0}};
inline constexpr HitSphere kRexWallRow = {{0, 1200, 0}, 1400, 2200, 0, 0};
inline constexpr HitSphere kRexSphereRows[4] = {{{0, 0, 600}, 1300, 1300, 2, 1},
                                                {{0, 0, 900}, 1000, 1100, 3, 1},
                                                {{0, 1200, 0}, 1500, 2400, 0, 1},
                                                {{0, 0, -800}, 900, 1200, 16, 0}};

// Object-kind routine and the main entries.
u32 TRex_Handler(u32 trex) noexcept;
u32 TRex_Init(u32 trex) noexcept;
u32 TRex_Normal(u32 trex) noexcept;
u32 TRex_Hit(u32 trex) noexcept;
u32 TRex_Die(u32 trex) noexcept;

// Direct calls of the frame and the think routines: 1 when they changed the
// StateWord (or, for the event, set a cue).
u32 TRex_Script(GuestAddr trex) noexcept;
u32 TRex_Event(GuestAddr trex) noexcept;
u32 TRex_Target(GuestAddr trex) noexcept;
u32 TRex_Gates(GuestAddr trex) noexcept;
u32 TRex_Decide(GuestAddr trex) noexcept;
u32 TRex_Timer(GuestAddr trex) noexcept;
// The wander point of a stand near its target.
void TRex_ChooseWander(GuestAddr trex) noexcept;

// Think and act.
u32 TRex_ThinkStand(u32 trex) noexcept;
u32 TRex_ThinkWalk(u32 trex) noexcept;
u32 TRex_ThinkRoar(u32 trex) noexcept;
u32 TRex_ThinkLook(u32 trex) noexcept;
u32 TRex_ThinkSnatch(u32 trex) noexcept;
u32 TRex_ThinkBite(u32 trex) noexcept;
u32 TRex_ThinkWalkBite(u32 trex) noexcept;
u32 TRex_ThinkCharge(u32 trex) noexcept;
u32 TRex_Stand(u32 trex) noexcept;
u32 TRex_Walk(u32 trex) noexcept;
u32 TRex_Roar(u32 trex) noexcept;
u32 TRex_Look(u32 trex) noexcept;
u32 TRex_Snatch(u32 trex) noexcept;
u32 TRex_Recoil(u32 trex) noexcept;
u32 TRex_Burst(u32 trex) noexcept;
u32 TRex_Bite(u32 trex) noexcept;
u32 TRex_WalkBite(u32 trex) noexcept;
u32 TRex_Charge(u32 trex) noexcept;
u32 TRex_Lunge(u32 trex) noexcept;

// Attack hits and the hold routines run on the player.
void TRex_BiteDamage(GuestAddr trex, GuestAddr flash, GuestAddr effect, u32 back, u32 front) noexcept;
u32 TRex_BiteHit(u32 trex) noexcept;
u32 TRex_WalkBiteHit(u32 trex) noexcept;
u32 TRex_ChargeHit(u32 trex) noexcept;
u32 TRex_LungeHit(u32 trex) noexcept;
u32 TRex_PlSnatched(u32 player) noexcept;
u32 TRex_PlBitten(u32 player) noexcept;

// Damage, reactions, knock-down and death (trex_damage.cpp).
u32 TRex_Damage(u32 trex) noexcept;
u32 TRex_Flinch(u32 trex) noexcept;
u32 TRex_FlinchHard(u32 trex) noexcept;
u32 TRex_Reel(u32 trex) noexcept;
u32 TRex_Stagger(u32 trex) noexcept;
u32 TRex_Down(u32 trex) noexcept;
u32 TRex_Dead(u32 trex) noexcept;
void TRex_FlinchStart(GuestAddr trex) noexcept;
void TRex_FallStart(GuestAddr trex) noexcept;
// The damage of a mode-2 hit by the playable character, at most 0xFFFF.
u32 TRex_CharacterDamage(u32 damage, u32 character) noexcept;
// Shake+flash: the screen shakes and the creature's flash record plays (the
// TRex's own by default; the Gig passes its own).
inline constexpr GuestAddr kTRexShakeFlash = 0x65B9EC;
void TRex_ShakeFlash(GuestAddr creature, GuestAddr record = kTRexShakeFlash) noexcept;
