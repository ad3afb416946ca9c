// The Ples11 family (object kind 11) on the creature protocol: the smaller
// long-necked creature that rises out of the water where it was placed and
// keeps a ring of 4700 to 5100 round the player at the surface. It bites or
// sweeps at him from the ring, snaps at a nearer player, leaps after swimming
// toward or away from him too long, and follows a knock-down with a lunge
// that ends in a drag and a throw back to where he stood or, when he is
// weak, in eating him. Crowded, straying or out of view it dives and is
// removed, its hit points parked for the next one spawned. The Ples12
// (ples12.h) shares its actions through the PlesActs below.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/plesio.h"
#include "creatures/water_creatures.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Ples11's view of its private area (ObjectRecord +0x1C0); WaterView's
// fields stay where the water services read them.
struct Ples11Work {
    CreatureView view;     // +0x1C0: OwnBits
    u8 family1c4[8];       // +0x1C4: the Ples12's pattern and delay
    u32 prev_state;        // +0x1CC: StateWord at the end of the previous frame
    i32 damage_tally;      // +0x1D0: less 1 a frame while not 0
    i32 stagger_cooldown;  // +0x1D4: less 1 a frame
    i32 attack_wait;       // +0x1D8: Ples_Wait
    u8 unused1dc[0xC];     // +0x1DC
    i16 lunge_target[3];   // +0x1E8: y 0
    i16 far_count;         // +0x1EE: frames beyond 5100
    i16 swim_bonus;        // +0x1F0
    i16 leap_shift;        // +0x1F2
    i32 prev_d2;           // +0x1F4: the player's squared distance at the last decision
    i16 drag_from[3];      // +0x1F8: the player's position when the drag began
    i16 swim_count;        // +0x1FE
    u8 unused200[8];       // +0x200
    i16 water_level;       // +0x208
    i16 sound_cooldown;    // +0x20A: the stagger's sound
    i16 resurface_delay;   // +0x20C
    u8 unused20e[2];       // +0x20E
    GuestAddr ring_a;      // +0x210
    GuestAddr ring_b;      // +0x214
    GuestAddr splash;      // +0x218: the EffectObject of the last splash, 0 none
    u8 family21c[4];       // +0x21C: the Ples12's bubble counter
    i16 side_limit;        // +0x220: the side sweep's time limit
    i16 grace;             // +0x222: no reaction while not 0
    i16 back_count;        // +0x224
    u8 character_flag;     // +0x226
};
#pragma pack(pop)

static_assert(sizeof(Ples11Work) == 0x67);
static_assert(offsetof(Ples11Work, prev_state) == 0x1CC - 0x1C0);
static_assert(offsetof(Ples11Work, damage_tally) == 0x1D0 - 0x1C0);
static_assert(offsetof(Ples11Work, stagger_cooldown) == 0x1D4 - 0x1C0);
static_assert(offsetof(Ples11Work, attack_wait) == offsetof(WaterView, attack_wait));
static_assert(offsetof(Ples11Work, lunge_target) == 0x1E8 - 0x1C0);
static_assert(offsetof(Ples11Work, far_count) == 0x1EE - 0x1C0);
static_assert(offsetof(Ples11Work, swim_bonus) == 0x1F0 - 0x1C0);
static_assert(offsetof(Ples11Work, leap_shift) == offsetof(WaterView, leap_shift));
static_assert(offsetof(Ples11Work, prev_d2) == 0x1F4 - 0x1C0);
static_assert(offsetof(Ples11Work, drag_from) == 0x1F8 - 0x1C0);
static_assert(offsetof(Ples11Work, swim_count) == 0x1FE - 0x1C0);
static_assert(offsetof(Ples11Work, water_level) == offsetof(WaterView, water_level));
static_assert(offsetof(Ples11Work, sound_cooldown) == 0x20A - 0x1C0);
static_assert(offsetof(Ples11Work, resurface_delay) == 0x20C - 0x1C0);
static_assert(offsetof(Ples11Work, ring_a) == offsetof(WaterView, ring_a));
static_assert(offsetof(Ples11Work, ring_b) == offsetof(WaterView, ring_b));
static_assert(offsetof(Ples11Work, splash) == 0x218 - 0x1C0);
static_assert(offsetof(Ples11Work, side_limit) == 0x220 - 0x1C0);
static_assert(offsetof(Ples11Work, grace) == 0x222 - 0x1C0);
static_assert(offsetof(Ples11Work, back_count) == 0x224 - 0x1C0);
static_assert(offsetof(Ples11Work, character_flag) == 0x226 - 0x1C0);

inline Ples11Work& Ples11At(GuestAddr creature) noexcept { return g_ref<Ples11Work>(creature + kCreatureViewAt); }

// OwnBits.
inline constexpr u32 kPlesLooks = 1u << 1;       // set at start-up, cleared by a fresh reaction
inline constexpr u32 kPlesFromBehind = 1u << 2;  // a sweep struck from behind: the lunge may follow
// CreatureBits bit 2: a Ples11 is dying (the next one takes death 24).
inline constexpr u32 kCreaturePlesDying = 1u << 2;

// StateWords (variant in the top byte).
inline constexpr u32 kPlesWait = 0x0001, kPlesWaitStep2 = 0x00020001, kPlesSwim = 0x0101, kPlesBack = 0x0201,
                     kPlesLeap = 0x0301, kPlesDive = 0x0401, kPlesRise = 0x0501, kPlesLunge = 0x0601,
                     kPlesBite = 0x0701, kPlesSide = 0x0801, kPlesDrag = 0x0901, kPlesEat = 0x0A01,
                     kPlesResurface = 0x0B01, kPlesSnap = 0x0C01;
inline constexpr u32 kPlesFlinch = 0x0102, kPlesKnock = 0x0202, kPlesStagger = 0x0302;

// The hit points parked by removed Ples11s: four i16, 0 a free slot.
inline constexpr GuestAddr kParkedHp = 0x74AF80;
inline constexpr u32 kParkedSlots = 4;

// The family's data in the image: the Ples11 from 0x720900, the Ples12 from
// 0x720A40 in the same layout.
inline constexpr GuestAddr kPles11Main = 0x720900;
inline constexpr GuestAddr kPles12Main = 0x720A40;
inline constexpr GuestAddr kPlesModel = kPlesioModel;           // the water creatures share one model place
inline constexpr GuestAddr kPles11Anims = kPlesModel + 0x2348;  // inside the model block every kind loads into

// The family's descriptor (ples11.cpp).
extern const CreatureFamily kPles11Family;

// What the Ples12 changes in the actions the two families share.
struct PlesActs {
    u8 dive_anim, rise_anim, lunge_anim, resurface_anim;
    i16 dive_speed, lunge_speed, resurface_speed;
    u32 rise_flags;                         // the flags the rise and the resurface set
    bool splashes;                          // the actions renew their splashes
    void (*remove)(GuestAddr creature);     // park and remove, or the Ples12's removal
    void (*release)(GuestAddr creature);    // after an attack ends (the Ples12's re-roll), or nullptr
    void (*lunge_end)(GuestAddr creature);  // the lunge ended next to the lying player
};
extern const PlesActs kPles11Acts;

// The shared actions, run by either family's act routines.
void Ples_DiveAct(GuestAddr creature, const PlesActs& acts) noexcept;
void Ples_RiseAct(GuestAddr creature, const PlesActs& acts) noexcept;
void Ples_LungeAct(GuestAddr creature, const PlesActs& acts) noexcept;
void Ples_ResurfaceAct(GuestAddr creature, const PlesActs& acts) noexcept;
// The removal hook of both families: the rings and the splash freed (only
// those that were made), the three words 0, CreatureBits bit 2 cleared.
void Ples_Removal(GuestAddr creature, bool free_splash) noexcept;
// The count-downs of both families' frames.
void Ples_CountDowns(GuestAddr creature) noexcept;
// The attack test's start (`Enemy_BiteOn`) and the end (`Enemy_BiteOff`,
// the family's release, Wait).
void Ples_EndAttack(GuestAddr creature, const PlesActs& acts) noexcept;

// A blow of an attack-hit routine: at its step, the player hurt by the side
// he turns to the creature (from behind below a quarter turn: `back`, and
// OwnBits bit 2 set when `marks_behind`), the flash of that side and the
// effect by variant (0 none).
struct PlesBlow {
    u8 step;
    u16 back[3], front[3];  // damage, kind, variant
    GuestAddr flash_back, flash_front;
    bool marks_behind;
    GuestAddr effect[3];
};
void Ples_Blow(GuestAddr creature, const PlesBlow& blow) noexcept;
// A reaction's entry (the animation, the matrix, the effect if not 0) and
// its end in Wait; the forward speed approaches `speed` by 10 when not 0.
void Ples_React(GuestAddr creature, u32 anim, i32 blend, GuestAddr effect, i16 speed) noexcept;
// One flinch, knock or stagger sound: when the cool-down is over, the sound
// and a cool-down of 10.
void Ples_ReactSound(GuestAddr creature, u32 sound) noexcept;

class ImageBuilder;
using PlesShape = std::array<i16, 6>;  // x, y, z, radius, half-height, part
// The shape run both families lay out after their main table at `main`.
void Ples_PutShapes(ImageBuilder& b, GuestAddr main, std::initializer_list<PlesShape> spheres);

// The start-up both families share, up to the swim bonus (Rand8 & mask)
// and the player's flag; then, for one that stays, the splash, the grace and
// the saved place.
void Ples_SetUp(GuestAddr creature, u32 kind, GuestAddr main, GuestAddr anims, u32 rise_anim, u32 bonus_mask) noexcept;
void Ples_Placed(GuestAddr creature) noexcept;

// Parks the hit points, lets the player's struggle go and removes it.
void Ples11_ParkAndRemove(GuestAddr creature) noexcept;

// Object-kind routine, handler and main entries.
u32 Ples11_Type(u32 creature) noexcept;
u32 Ples11_Handler(u32 creature) noexcept;
u32 Ples11_Init(u32 creature) noexcept;
u32 Ples11_Normal(u32 creature) noexcept;
u32 Ples11_Hit(u32 creature) noexcept;
u32 Ples11_Die(u32 creature) noexcept;
// 0 when it chose an attack, a leap or a dive, else the squared distance.
u32 Ples11_Decide(u32 creature) noexcept;
// The hold routine after the throw (GameState +0x92C).
u32 Ples11_PlayerUp(u32 player) noexcept;

u32 Ples11_ThinkWait(u32 creature) noexcept;
u32 Ples11_ThinkSwim(u32 creature) noexcept;
u32 Ples11_ThinkBack(u32 creature) noexcept;
u32 Ples11_ThinkSide(u32 creature) noexcept;
u32 Ples11_ThinkDrag(u32 creature) noexcept;
u32 Ples11_Wait2(u32 creature) noexcept;
u32 Ples11_Swim(u32 creature) noexcept;
u32 Ples11_Back(u32 creature) noexcept;
u32 Ples11_Leap(u32 creature) noexcept;
u32 Ples11_Dive(u32 creature) noexcept;
u32 Ples11_Rise(u32 creature) noexcept;
u32 Ples11_Lunge(u32 creature) noexcept;
u32 Ples11_Bite(u32 creature) noexcept;
u32 Ples11_Side(u32 creature) noexcept;
u32 Ples11_Drag(u32 creature) noexcept;
u32 Ples11_Eat(u32 creature) noexcept;
u32 Ples11_Resurface(u32 creature) noexcept;
u32 Ples11_Snap(u32 creature) noexcept;
u32 Ples11_Damage(u32 creature) noexcept;
u32 Ples11_Flinch(u32 creature) noexcept;
u32 Ples11_Knock(u32 creature) noexcept;
u32 Ples11_Stagger(u32 creature) noexcept;
u32 Ples11_Dead(u32 creature) noexcept;
u32 Ples11_BiteHit(u32 creature) noexcept;
u32 Ples11_SideHit(u32 creature) noexcept;
u32 Ples11_ResurfaceHit(u32 creature) noexcept;
u32 Ples11_SnapHit(u32 creature) noexcept;
