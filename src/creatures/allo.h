// The Allo family (object kind 8) on the newer creature scheme: its six
// EnemyStateTables and shape lists in the data image, the private fields of
// its record from +0x1C0, and its routines. The family writes no handler
// frame of its own: Allo_Handler runs the shared creature frame with the
// Allo's hooks (the mode-1 scene before the position is saved, the rage tint
// after main, the timers after the collisions, the scene bit at removal).
// allo.cpp holds the family, its thinking and its moves; allo_attacks.cpp
// the attacks, their hit routines and the hold; allo_reactions.cpp the
// damage step, the reactions and the deaths.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Allo's private area, ObjectRecord +0x1C0..+0x210.
struct AlloView {
    CreatureView view;  // +0x1C0: OwnBits, kAllo* bits
    i32 mode_word;      // +0x1C4: 0 story, 1 the running-off scene, 2 an extra mode
    u32 prev_state;     // +0x1C8: StateWord at the end of the previous frame
    u8 unused1cc[4];    // +0x1CC
    i32 stagger_sum;    // +0x1D0: damage taken in staggers (counts down by 1 a frame)
    i32 fall_timer;     // +0x1D4: 180 after every fall, counts down
    i32 recovery;       // +0x1D8: the player-recovery timer
    i32 struggle;       // +0x1DC: the held player's struggle sum
    u8 unused1e0[6];    // +0x1E0
    i16 turn_made;      // +0x1E6: turn already made by a turn animation
    u8 unused1e8[6];    // +0x1E8
    i16 turn_step;      // +0x1EE: yaw correction per frame of a turn
    u8 unused1f0[6];    // +0x1F0
    i16 landing_y;      // +0x1F6: height at which a leap lands
    i16 guard;          // +0x1F8: rage guard points
    i16 wall_timer;     // +0x1FA: wall-avoidance timer
    i16 run_lock;       // +0x1FC: run-start lock
    i16 no_run;         // +0x1FE: no-run time after a roar
    i16 no_turn;        // +0x200: no-turn time after backing away
    i16 tint;           // +0x202: rage tint level 0..30
    i16 rage_timer;     // +0x204
    u8 seizes;          // +0x206: seizes and tosses in this rage
    u8 wall_dir;        // +0x207: wall-contact byte kept from +0x11A
    i16 turn_lock;      // +0x208
    i16 dash_lock;      // +0x20A
    i16 roar_lock;      // +0x20C
    i16 stuck;          // +0x20E: frames of wall push in a row
    u8 character;       // +0x210: the playable character is not 0
};
#pragma pack(pop)

static_assert(sizeof(AlloView) == 0x51);
static_assert(offsetof(AlloView, mode_word) == 0x1C4 - 0x1C0);
static_assert(offsetof(AlloView, prev_state) == 0x1C8 - 0x1C0);
static_assert(offsetof(AlloView, stagger_sum) == 0x1D0 - 0x1C0);
static_assert(offsetof(AlloView, fall_timer) == 0x1D4 - 0x1C0);
static_assert(offsetof(AlloView, recovery) == 0x1D8 - 0x1C0);
static_assert(offsetof(AlloView, struggle) == 0x1DC - 0x1C0);
static_assert(offsetof(AlloView, turn_made) == 0x1E6 - 0x1C0);
static_assert(offsetof(AlloView, turn_step) == 0x1EE - 0x1C0);
static_assert(offsetof(AlloView, landing_y) == 0x1F6 - 0x1C0);
static_assert(offsetof(AlloView, guard) == 0x1F8 - 0x1C0);
static_assert(offsetof(AlloView, wall_timer) == 0x1FA - 0x1C0);
static_assert(offsetof(AlloView, run_lock) == 0x1FC - 0x1C0);
static_assert(offsetof(AlloView, no_run) == 0x1FE - 0x1C0);
static_assert(offsetof(AlloView, no_turn) == 0x200 - 0x1C0);
static_assert(offsetof(AlloView, tint) == 0x202 - 0x1C0);
static_assert(offsetof(AlloView, rage_timer) == 0x204 - 0x1C0);
static_assert(offsetof(AlloView, seizes) == 0x206 - 0x1C0);
static_assert(offsetof(AlloView, wall_dir) == 0x207 - 0x1C0);
static_assert(offsetof(AlloView, turn_lock) == 0x208 - 0x1C0);
static_assert(offsetof(AlloView, dash_lock) == 0x20A - 0x1C0);
static_assert(offsetof(AlloView, roar_lock) == 0x20C - 0x1C0);
static_assert(offsetof(AlloView, stuck) == 0x20E - 0x1C0);
static_assert(offsetof(AlloView, character) == 0x210 - 0x1C0);

inline constexpr u32 kAlloViewAt = 0x1C0;
// The family's descriptor (allo.cpp).
extern const CreatureFamily kAlloFamily;
inline AlloView& AlloAt(GuestAddr allo) noexcept { return g_ref<AlloView>(allo + kAlloViewAt); }

// OwnBits.
inline constexpr u32 kAlloLooks = 1u << 1;      // the head may follow the aim point
inline constexpr u32 kAlloAttacking = 1u << 2;  // the attack frames of the act run: a hit knocks it down
inline constexpr u32 kAlloRage = 1u << 3;
inline constexpr u32 kAlloAngryUp = 1u << 4;     // angry get-up after a second fall
inline constexpr u32 kAlloOverload = 1u << 5;    // stagger overload
inline constexpr u32 kAlloNoTurnBack = 1u << 6;  // back away without turning
inline constexpr u32 kAlloLightShot = 1u << 7;   // the last hit came from weapon 1, 2, 16 or 17
inline constexpr u32 kAlloRunOff = 1u << 8;      // running off in the mode-1 scene
inline constexpr u32 kAlloEntryLeap = 1u << 9;   // wall test kept off during an entry leap

// CreatureBits the family uses besides the token.
inline constexpr u32 kCreatureAlloDied = 1u << 1;    // an Allo already died in the mode-1 scene
inline constexpr u32 kCreatureAlloFlinch = 1u << 2;  // a flinch runs: the next one starts later

// The data image.
inline constexpr GuestAddr kAlloMain = 0x720FB8, kAlloThink = 0x720FCC, kAlloAct = 0x72100C, kAlloHitTab = 0x72104C,
                           kAlloDieTab = 0x72105C, kAlloAttackHit = 0x72106C, kAlloTablesEnd = 0x7210AC;
inline constexpr GuestAddr kAlloCylinders = 0x720F48, kAlloBody = 0x720F78, kAlloSpheres = 0x720F88;
inline constexpr GuestAddr kAlloModel = 0x638000, kAlloAnims = 0x63AD4C;
inline constexpr GuestAddr kAlloInitWord = 0x74AFA0;  // cleared by every Allo start-up

u32 Allo_Handler(u32 allo) noexcept;
u32 Allo_Init(u32 allo) noexcept;
u32 Allo_Normal(u32 allo) noexcept;
u32 Allo_Hit(u32 allo) noexcept;
u32 Allo_Die(u32 allo) noexcept;

u32 Allo_ThinkIdle(u32 allo) noexcept;
u32 Allo_ThinkWalk(u32 allo) noexcept;
u32 Allo_ThinkRun(u32 allo) noexcept;
u32 Allo_ThinkBack(u32 allo) noexcept;
u32 Allo_ThinkLunge(u32 allo) noexcept;
// The shared step of the walk and run think routines: 1 when it chose.
u32 Allo_Steer(GuestAddr allo) noexcept;
// 1 when the attack should be given up (Rand8 drawn first on every call).
u32 Allo_FrameFar(GuestAddr allo, i32 frame, i32 distance) noexcept;

u32 Allo_Idle(u32 allo) noexcept;
u32 Allo_Walk(u32 allo) noexcept;
u32 Allo_Run(u32 allo) noexcept;
u32 Allo_Leap(u32 allo) noexcept;
u32 Allo_Turn(u32 allo) noexcept;
u32 Allo_Back(u32 allo) noexcept;
u32 Allo_Roar(u32 allo) noexcept;
u32 Allo_Enter(u32 allo) noexcept;
u32 Allo_Anger(u32 allo) noexcept;
u32 Allo_Bite(u32 allo) noexcept;
u32 Allo_Lunge(u32 allo) noexcept;
u32 Allo_SnapUp(u32 allo) noexcept;
u32 Allo_Snap(u32 allo) noexcept;
u32 Allo_Toss(u32 allo) noexcept;
u32 Allo_Sidestep(u32 allo) noexcept;
u32 Allo_Dash(u32 allo) noexcept;

u32 Allo_LeapHit(u32 allo) noexcept;
u32 Allo_BiteHit(u32 allo) noexcept;
u32 Allo_LungeHit(u32 allo) noexcept;
u32 Allo_SnapUpHit(u32 allo) noexcept;
u32 Allo_SnapHit(u32 allo) noexcept;
u32 Allo_SideHit(u32 allo) noexcept;

u32 Allo_Damage(u32 allo) noexcept;
u32 Allo_Flinch(u32 allo) noexcept;
u32 Allo_Stagger(u32 allo) noexcept;
u32 Allo_Fall(u32 allo) noexcept;
u32 Allo_DieA(u32 allo) noexcept;
u32 Allo_DieB(u32 allo) noexcept;

// The player's routine while thrown (GameState +0x92C); argument the player.
u32 Allo_Thrown(u32 player) noexcept;
void Allo_Timer(GuestAddr allo) noexcept;
void Allo_Tint(GuestAddr allo) noexcept;
// The player let go.
void Allo_ReleasePlayer(GuestAddr player) noexcept;
