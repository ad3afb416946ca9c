// The Ino family (object kind 14) on the creature protocol: the four-legged
// biter that watches the player from where it stands, turns in place, roars,
// backs off and lunges, bites, catches the player in its jaws and chews him,
// and leaps onto a player lying on the ground. Ordinary hits only make it
// bleed: it loses health while its mouth is open, while it lies, for the
// special hit kinds and weapons, or against the strong characters. It falls
// to its end over a pit and leaves a story room when it strays far outside
// the hidden zone. ino.cpp holds the family, ino_holds.cpp the two holds
// (eat and pounce) and the hold routine run on the player after the eat.
#pragma once
#include "creatures/gig.h"
#include <cstddef>

#include "creatures/allo.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Ino's private area, ObjectRecord +0x1C0..+0x216.
struct InoView {
    CreatureView view;  // +0x1C0: OwnBits, kIno* bits
    u8 unused1c4[4];    // +0x1C4
    u32 prev_state;     // +0x1C8: StateWord at the end of the previous frame
    u8 unused1cc[4];    // +0x1CC
    i32 lying_damage;   // +0x1D0: damage taken while lying, less 1 a frame
    i32 cooldown;       // +0x1D4: attack cool-down (Ptera_Timer)
    i32 struggle;       // +0x1D8: the eaten player's struggle total
    u8 unused1dc[6];    // +0x1DC
    i16 fall_accel;     // +0x1E2: y speed gained a frame in a fall
    u8 unused1e4[8];    // +0x1E4
    i16 saved[3];       // +0x1EC: the position, kept every frame outside a fall
    u8 unused1f2[2];    // +0x1F2
    i16 ledge[3];       // +0x1F4: the saved position when the fall began
    u8 unused1fa[2];    // +0x1FA
    i16 drift[3];       // +0x1FC: horizontal drift of the fall
    u8 fall_state;      // +0x202: top state when the fall began
    u8 fall_action;     // +0x203: action when the fall began
    i16 turn_made;      // +0x204: turn made so far by the turn animation
    i16 turn_step;      // +0x206: yaw correction a frame while turning
    i16 roar_cd;        // +0x208
    i16 turn_cd;        // +0x20A
    i16 stagger_cd;     // +0x20C
    i16 lying_timer;    // +0x20E
    i16 back_off;       // +0x210: frames of the back-off walk
    i16 prop_cd;        // +0x212: prop effect cool-down
    i16 drift_speed;    // +0x214
    u8 character;       // +0x216: 1 when the playable character is not 0
};
#pragma pack(pop)

static_assert(sizeof(InoView) == 0x57);
static_assert(offsetof(InoView, prev_state) == 0x1C8 - 0x1C0);
static_assert(offsetof(InoView, lying_damage) == 0x1D0 - 0x1C0);
static_assert(offsetof(InoView, cooldown) == 0x1D4 - 0x1C0);
static_assert(offsetof(InoView, struggle) == 0x1D8 - 0x1C0);
static_assert(offsetof(InoView, fall_accel) == 0x1E2 - 0x1C0);
static_assert(offsetof(InoView, saved) == 0x1EC - 0x1C0);
static_assert(offsetof(InoView, ledge) == 0x1F4 - 0x1C0);
static_assert(offsetof(InoView, drift) == 0x1FC - 0x1C0);
static_assert(offsetof(InoView, fall_state) == 0x202 - 0x1C0);
static_assert(offsetof(InoView, fall_action) == 0x203 - 0x1C0);
static_assert(offsetof(InoView, turn_made) == 0x204 - 0x1C0);
static_assert(offsetof(InoView, turn_step) == 0x206 - 0x1C0);
static_assert(offsetof(InoView, roar_cd) == 0x208 - 0x1C0);
static_assert(offsetof(InoView, turn_cd) == 0x20A - 0x1C0);
static_assert(offsetof(InoView, stagger_cd) == 0x20C - 0x1C0);
static_assert(offsetof(InoView, lying_timer) == 0x20E - 0x1C0);
static_assert(offsetof(InoView, back_off) == 0x210 - 0x1C0);
static_assert(offsetof(InoView, prop_cd) == 0x212 - 0x1C0);
static_assert(offsetof(InoView, drift_speed) == 0x214 - 0x1C0);
static_assert(offsetof(InoView, character) == 0x216 - 0x1C0);

inline constexpr u32 kInoViewAt = 0x1C0;
inline InoView& InoAt(GuestAddr ino) noexcept { return g_ref<InoView>(ino + kInoViewAt); }

// OwnBits.
inline constexpr u32 kInoLooks = 1u << 1;      // the head may follow the aim point
inline constexpr u32 kInoLying = 1u << 2;      // lying on the ground
inline constexpr u32 kInoEatWindow = 1u << 3;  // its mouth open over the player
inline constexpr u32 kInoWindow = 1u << 4;     // a roar or bite window
inline constexpr u32 kInoHardHit = 1u << 5;    // a hard hit while lying: an early get-up
inline constexpr u32 kInoScored = 1u << 6;     // its kill already scored
// CreatureBits two Inos share: the first to react takes the bit and starts
// its animation at key 0, the others a few keys later.
inline constexpr u32 kCreatureInoDying = 1u << 1;
inline constexpr u32 kCreatureInoReacting = 1u << 2;

// StateWords.
inline constexpr u32 kInoWait = 0x0001, kInoWalk = 0x0101, kInoRoar = 0x0201, kInoTurn = 0x0301, kInoFall = 0x0401,
                     kInoBite = 0x0501, kInoBite2 = 0x0601, kInoEat = 0x0701, kInoPounce = 0x0801;
inline constexpr u32 kInoFlinch = 0x0102, kInoKnock = 0x0202, kInoStagger = 0x0302, kInoDown = 0x0402,
                     kInoHit5 = 0x0502, kInoHit6 = 0x0602, kInoHit7 = 0x0702, kInoHit8 = 0x0802;
inline constexpr u32 kInoLyingDown = 0x00020402, kInoGetUp = 0x00030402;

// The family's descriptor (ino.cpp).
extern const CreatureFamily kInoFamily;

// The data in the image: the shape lists, then the six tables, up to where
// the Allo's lists begin.
inline constexpr GuestAddr kInoCylinders = kGigImageEnd;  // ObjectRecord +0x12C; right after the Gig's tables
inline constexpr GuestAddr kInoBody = 0x720E58;           // ObjectRecord +0x128
inline constexpr GuestAddr kInoSpheres = 0x720E68;        // ObjectRecord +0x134
inline constexpr GuestAddr kInoMain = 0x720E80, kInoThink = 0x720E94, kInoAct = 0x720EB8, kInoHitTab = 0x720EDC,
                           kInoDieTab = 0x720F00, kInoAttackHit = 0x720F24, kInoImageEnd = kAlloCylinders;
inline constexpr GuestAddr kInoModel = kFamilyModel, kInoAnims = 0x642350;
// The player's hold animations in the Ino's set: 30 + k for character 0,
// else 34 + k.
inline constexpr u32 kInoPlayerAnims0 = 30, kInoPlayerAnims = 34;

u32 Ino_Handler(u32 ino) noexcept;
u32 Ino_Init(u32 ino) noexcept;
u32 Ino_Normal(u32 ino) noexcept;
u32 Ino_Hit(u32 ino) noexcept;
u32 Ino_Die(u32 ino) noexcept;
// The shared decision of Wait and Walk: 1 when it chose a new state.
u32 Ino_Decide(GuestAddr ino) noexcept;

u32 Ino_ThinkWait(u32 ino) noexcept;
u32 Ino_ThinkWalk(u32 ino) noexcept;
u32 Ino_ThinkRoar(u32 ino) noexcept;
u32 Ino_ThinkFall(u32 ino) noexcept;
u32 Ino_ThinkBite(u32 ino) noexcept;
u32 Ino_ThinkGrab(u32 ino) noexcept;
u32 Ino_Wait(u32 ino) noexcept;
u32 Ino_Walk(u32 ino) noexcept;
u32 Ino_Roar(u32 ino) noexcept;
u32 Ino_Turn(u32 ino) noexcept;
u32 Ino_Fall(u32 ino) noexcept;
u32 Ino_Bite(u32 ino) noexcept;
u32 Ino_Bite2(u32 ino) noexcept;

u32 Ino_Damage(u32 ino) noexcept;
u32 Ino_Flinch(u32 ino) noexcept;
u32 Ino_Knock(u32 ino) noexcept;
u32 Ino_Stagger(u32 ino) noexcept;
u32 Ino_Down(u32 ino) noexcept;
u32 Ino_Hit5(u32 ino) noexcept;
u32 Ino_Hit6(u32 ino) noexcept;
u32 Ino_Hit7(u32 ino) noexcept;
u32 Ino_Hit8(u32 ino) noexcept;
u32 Ino_Dead(u32 ino) noexcept;
u32 Ino_DeadDown(u32 ino) noexcept;
u32 Ino_DeadFire(u32 ino) noexcept;
u32 Ino_BiteHit(u32 ino) noexcept;
u32 Ino_Bite2Hit(u32 ino) noexcept;

// The holds (ino_holds.cpp).
u32 Ino_Eat(u32 ino) noexcept;
u32 Ino_Pounce(u32 ino) noexcept;
u32 Ino_EatHit(u32 ino) noexcept;
// The player's routine after the eat lets him go (GameState +0x92C).
u32 Ino_EatEnd(u32 player) noexcept;
// The player on the Ino's place and yaw, synced; the Ino moved by the
// player's wall push, then the player on its place.
void Ino_HoldSync(GuestAddr ino, GuestAddr player) noexcept;
void Ino_HoldPos(GuestAddr ino, GuestAddr player) noexcept;
