// The Tri family (object kind 9): a charging creature of a chase scene along
// the z axis. Every frame the handler carries it 600 toward +z while it runs
// facing -z, so its run speeds hold 600 more than they seem. It steers
// between lanes, weaves, veers off the road through the roadside (throwing
// debris) and comes back, and attacks with a charge, a gore and a swerve.
// Its numbers come from six phases picked by its health and the scene bits
// of CreatureBits: in the first part a beaten Tri runs off and starts the
// second part, where two Tris (slots 1 and 2) share a lead and the first
// death weakens the other. Every hit counts 200, save counter hits during
// its own charge or gore.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The phase numbers loaded into the Tri's record when its phase changes
// (ObjectRecord +0x1FC..+0x23B); the run speeds hold the 600 of the carry.
struct TriParams {
    i16 lateral_target;  // +0x1FC: lateral speed target
    i16 weave_interval;  // +0x1FE: Rand8 % 30 + the phase's base, every frame
    i16 weave_z;         // +0x200: weave: z below which it may change mode
    i16 weave_x;         // +0x202: weave: x bound
    i16 after_time;      // +0x204: after time after a charge or gore
    i16 roar_pause;      // +0x206
    i16 roar_chance;     // +0x208: of 256
    i16 to_follow;       // +0x20A: weave: chance to go to mode 0
    i16 to_lane;         // +0x20C: weave: chance to go to mode 3
    i16 come_back;       // +0x20E: mode 5: chance to go to mode 6
    i16 along_upper;     // +0x210: mode 5: upper z bound
    i16 along_lower;     // +0x212: mode 5: lower z bound
    i16 back_lowest;     // +0x214: mode 6: lowest z
    i16 lead_z;          // +0x216: second part: z below which the lead is claimed
    i16 fall_back;       // +0x218: fall-back time
    i16 lead_hold;       // +0x21A: lead hold time
    i16 run1;            // +0x21C: run speed, mode 1
    i16 run2;            // +0x21E: run speed, mode 2
    i16 run3;            // +0x220: run speed mode 3, gore speed
    i16 run5;            // +0x222: run speed mode 5
    i16 run0;            // +0x224: modes 0, 4, 6; charge, swerve and light-flinch speed
    i16 roar_speed;      // +0x226
    i16 after_speed;     // +0x228
    i16 flinch_speed;    // +0x22A
    i16 knock_speed;     // +0x22C
    i16 fall_speed;      // +0x22E: fall-back speed
    i16 charge_z;        // +0x230: charge: z bound (modes 0, 2)
    i16 charge_z1;       // +0x232: charge: z bound (mode 1)
    i16 gore_z;          // +0x234: gore: z bound (mode 3)
    i16 lane;            // +0x236: lane offset
    i32 tolerance;       // +0x238: flinch tolerance
};

// The Tri's view of its private area (ObjectRecord +0x1C0).
struct TriWork {
    CreatureView view;  // +0x1C0: OwnBits, kTri* bits
    i32 variant;        // +0x1C4: the spawn parameter; 1 the weaker, red-tinted Tri
    u32 prev_state;     // +0x1C8: StateWord at the end of the previous frame
    i32 flinch_tally;   // +0x1CC: +200 a hit, less 1 a frame
    i32 attack_pause;   // +0x1D0: no attack starts until it is 0
    u8 unused1d4[18];   // +0x1D4
    i16 lateral;        // +0x1E6: lateral speed, added to x every frame
    i32 counter_timer;  // +0x1E8: 22 at a charge, 16 at a gore, less 1 a frame in the window
    i16 roar_pause;     // +0x1EC
    i16 after_time;     // +0x1EE
    i16 steer_mode;     // +0x1F0: 0-6
    i16 phase;          // +0x1F2: 0-5
    i16 loaded_phase;   // +0x1F4: phase whose numbers are loaded, -1 at start
    i16 fall_back;      // +0x1F6: fall-back time (second part)
    i16 weave_timer;    // +0x1F8
    i16 side;           // +0x1FA: -128, 0 or 128
    TriParams p;        // +0x1FC
    i16 lead_hold;      // +0x23C: lead hold time
    i16 dust;           // +0x23E: dust counter
    u8 unused240;       // +0x240
    u8 counter_index;   // +0x241: k (0-6) of the last counter hit
    i16 target[3];      // +0x242: steering target point
    u8 unused248[2];    // +0x248
    u8 character_flag;  // +0x24A: 1 for a character other than 0
};
#pragma pack(pop)

static_assert(sizeof(TriParams) == 0x40);
static_assert(offsetof(TriParams, weave_interval) == 0x02);
static_assert(offsetof(TriParams, lead_hold) == 0x1E);
static_assert(offsetof(TriParams, run1) == 0x20);
static_assert(offsetof(TriParams, fall_speed) == 0x32);
static_assert(offsetof(TriParams, lane) == 0x3A);
static_assert(offsetof(TriParams, tolerance) == 0x3C);
static_assert(sizeof(TriWork) == 0x8B);
static_assert(offsetof(TriWork, variant) == 0x04);
static_assert(offsetof(TriWork, prev_state) == 0x08);
static_assert(offsetof(TriWork, flinch_tally) == 0x0C);
static_assert(offsetof(TriWork, attack_pause) == 0x10);
static_assert(offsetof(TriWork, lateral) == 0x26);
static_assert(offsetof(TriWork, counter_timer) == 0x28);
static_assert(offsetof(TriWork, roar_pause) == 0x2C);
static_assert(offsetof(TriWork, steer_mode) == 0x30);
static_assert(offsetof(TriWork, loaded_phase) == 0x34);
static_assert(offsetof(TriWork, side) == 0x3A);
static_assert(offsetof(TriWork, p) == 0x3C);
static_assert(offsetof(TriWork, lead_hold) == 0x7C);
static_assert(offsetof(TriWork, dust) == 0x7E);
static_assert(offsetof(TriWork, counter_index) == 0x81);
static_assert(offsetof(TriWork, target) == 0x82);
static_assert(offsetof(TriWork, character_flag) == 0x8A);

inline constexpr u32 kTriWorkAt = 0x1C0;
inline TriWork& TriAt(GuestAddr tri) noexcept { return g_ref<TriWork>(tri + kTriWorkAt); }

// OwnBits.
inline constexpr u32 kTriToken = 1u << 0;       // holds the one-attacker token
inline constexpr u32 kTriLooks = 1u << 1;       // the head may look at the steering point
inline constexpr u32 kTriNoCarry = 1u << 3;     // no +z carry (no Tri routine sets it)
inline constexpr u32 kTriWindow = 1u << 5;      // the attack's hit window is open
inline constexpr u32 kTriLight = 1u << 7;       // light flinch: it keeps running
inline constexpr u32 kTriSlide = 1u << 8;       // sliding flinch (phase 5)
inline constexpr u32 kTriShortKnock = 1u << 9;  // short knock (phase 2)
inline constexpr u32 kTriLead = 1u << 10;       // holds the lead (second part)
inline constexpr u32 kTriDead = 1u << 11;
inline constexpr u32 kTriDebrisSound = 1u << 12;  // the roadside debris sound was played

// CreatureBits of the scene (bit 0 is the token).
inline constexpr u32 kTriLeadTaken = 1u << 1;
inline constexpr u32 kTriSecondPart = 1u << 2;
inline constexpr u32 kTriOneDied = 1u << 3;
inline constexpr u32 kTriBelowTwoThirds = 1u << 4;

// StateWords (top state, action, step, variant from the low byte up).
inline constexpr u32 kTriRun = 0x0001, kTriAfter = 0x0101, kTriRoar = 0x0201, kTriSwerve = 0x0301, kTriCharge = 0x0401,
                     kTriGore = 0x0501;
inline constexpr u32 kTriFlinch = 0x0102, kTriKnock = 0x0202;
inline constexpr u32 kTriRunOff = 0x0303;

// The family's descriptor (tri.cpp).
extern const CreatureFamily kTriFamily;

// The family's data in the image: one run from the shape lists to the last
// table.
inline constexpr GuestAddr kTriCylinders = 0x7210B0, kTriWall = 0x7210D8, kTriSpheres = 0x7210E8;
inline constexpr GuestAddr kTriMain = 0x72110C, kTriThink = 0x721120, kTriAct = 0x721138, kTriHitTab = 0x721150,
                           kTriDieTab = 0x721160, kTriAttackHitTab = 0x721170;
inline constexpr GuestAddr kTriImageEnd = 0x721188;
inline constexpr GuestAddr kTriModel = 0x650000, kTriAnims = 0x652DC4;
inline constexpr GuestAddr kTriChargeFlash = 0x65EC60, kTriGoreFlash = 0x65EC70;

// The phase table: the numbers of each phase at their record offsets, the
// weave interval bases, and the counter-hit table.
inline constexpr u32 kTriPhases = 6;
struct TriPhaseRow {
    u16 offset;  // ObjectRecord offset
    bool carry;  // stored with the 600 of the carry added
    i32 value[kTriPhases];
};
extern const TriPhaseRow kTriPhaseRows[30];
extern const i16 kTriWeaveBase[kTriPhases];
inline constexpr u32 kTriCounters = 7;
inline constexpr i32 kTriCounterThreshold[kTriCounters] = {12, 8, 5, 4, 2, 1, 0};
inline constexpr u16 kTriCounterDamage[kTriCounters] = {400, 600, 850, 1100, 1400, 2000, 2000};
inline constexpr u16 kTriCounterPoints[kTriCounters] = {200, 400, 600, 900, 1200, 1500, 1500};
inline constexpr i32 kTriCarry = 600;

// Object-kind routine and the main entries.
u32 Tri_Handler(u32 tri) noexcept;
u32 Tri_Init(u32 tri) noexcept;
u32 Tri_Normal(u32 tri) noexcept;
u32 Tri_Hit(u32 tri) noexcept;
u32 Tri_Die(u32 tri) noexcept;

// Direct calls: steering (1 when it started the swerve), the attack choice
// (1 when it started one), the recovery after an attack or hit, the phase,
// the attack pause, the dust and the roadside debris (side 1: thrown to -x).
u32 Tri_Steer(GuestAddr tri) noexcept;
u32 Tri_Decide(GuestAddr tri) noexcept;
void Tri_Recover(GuestAddr tri) noexcept;
void Tri_Phase(GuestAddr tri) noexcept;
void Tri_Timer(GuestAddr tri) noexcept;
void Tri_Dust(GuestAddr tri) noexcept;
void Tri_Debris(GuestAddr tri, u32 side) noexcept;

// Think and act.
u32 Tri_ThinkRun(u32 tri) noexcept;
u32 Tri_ThinkAfter(u32 tri) noexcept;
u32 Tri_Face(u32 tri) noexcept;
u32 Tri_Run(u32 tri) noexcept;
u32 Tri_After(u32 tri) noexcept;
u32 Tri_Roar(u32 tri) noexcept;
u32 Tri_Swerve(u32 tri) noexcept;
u32 Tri_Charge(u32 tri) noexcept;
u32 Tri_Gore(u32 tri) noexcept;

// Attack hits, damage, reactions and death.
u32 Tri_ChargeHit(u32 tri) noexcept;
u32 Tri_GoreHit(u32 tri) noexcept;
u32 Tri_Damage(u32 tri) noexcept;
u32 Tri_Flinch(u32 tri) noexcept;
u32 Tri_Knock(u32 tri) noexcept;
u32 Tri_Dead(u32 tri) noexcept;
u32 Tri_DeadRun(u32 tri) noexcept;
