// The Gig family (object kind 6) on the creature protocol: the heaviest
// pursuer, in three modes chosen once at start-up: the story's creature that
// ordinary shots only wear down (mode 0), the bridge chase (mode 1, stage 5
// room 3) and a plain killable creature of the extra modes (mode 2). It
// walks, runs, turns, roars (stunning a player who does not keep aiming),
// threatens and attacks; four of its attacks chain into combos. gig.cpp holds
// the start-up, the frame, the thinking, the actions, the combos, the attack
// hits and the roar's hold on the player; gig_damage.cpp the damage, the
// reactions, the death and the bridge with its fall.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Gig's view of its private area (ObjectRecord +0x1C0).
struct GigWork {
    CreatureView view;     // +0x1C0: OwnBits, kGig* bits
    i32 mode_word;         // +0x1C4: 0 story, 1 bridge chase, 2 extra modes
    u32 prev_state;        // +0x1C8: StateWord at the end of the previous frame
    i32 flinch_tally;      // +0x1CC: damage taken, less 1 a frame
    i32 attack_pause;      // +0x1D0: no attack starts until it is 0
    i32 combo_tally;       // +0x1D4: damage taken in a combo, less 1 a frame
    u8 unused1d8[10];      // +0x1D8
    i16 turn_rate;         // +0x1E2: set every frame by mode
    i16 bridge_target[3];  // +0x1E4: the point the bridge chase runs for
    i16 fall_speed;        // +0x1EA: the falling player's speed
    i16 roar_pause;        // +0x1EC: 600 at a roar
    i16 threat_pause;      // +0x1EE: 300 after a roar or a threat
    i16 combo_toggle;      // +0x1F0
    i16 combo_count;       // +0x1F2
    i16 stun_time;         // +0x1F4: 10 at a roar
    i16 stand_time;        // +0x1F6
    i16 immunity;          // +0x1F8: 60 after a fresh reaction
    u8 character_flag;     // +0x1FA: 1 for a character other than 0
};
#pragma pack(pop)

static_assert(sizeof(GigWork) == 0x3B);
static_assert(offsetof(GigWork, mode_word) == 0x04);
static_assert(offsetof(GigWork, prev_state) == 0x08);
static_assert(offsetof(GigWork, flinch_tally) == 0x0C);
static_assert(offsetof(GigWork, attack_pause) == 0x10);
static_assert(offsetof(GigWork, combo_tally) == 0x14);
static_assert(offsetof(GigWork, turn_rate) == 0x22);
static_assert(offsetof(GigWork, bridge_target) == 0x24);
static_assert(offsetof(GigWork, fall_speed) == 0x2A);
static_assert(offsetof(GigWork, roar_pause) == 0x2C);
static_assert(offsetof(GigWork, threat_pause) == 0x2E);
static_assert(offsetof(GigWork, combo_toggle) == 0x30);
static_assert(offsetof(GigWork, combo_count) == 0x32);
static_assert(offsetof(GigWork, stun_time) == 0x34);
static_assert(offsetof(GigWork, stand_time) == 0x36);
static_assert(offsetof(GigWork, immunity) == 0x38);
static_assert(offsetof(GigWork, character_flag) == 0x3A);

inline constexpr u32 kGigWorkAt = 0x1C0;
inline GigWork& GigAt(GuestAddr gig) noexcept { return g_ref<GigWork>(gig + kGigWorkAt); }

// OwnBits.
inline constexpr u32 kGigToken = 1u << 0;       // it took the token
inline constexpr u32 kGigLooks = 1u << 1;       // the head may look at the steering point
inline constexpr u32 kGigMaulWindow = 1u << 2;  // maul frames 96-104
inline constexpr u32 kGigRoaring = 1u << 3;     // a roar runs
inline constexpr u32 kGigRoarPush = 1u << 4;    // roar frames 44-76
inline constexpr u32 kGigCombo = 1u << 5;       // a combo is armed
inline constexpr u32 kGigComboRoar = 1u << 6;   // the combo ends in a roar (the threat combo)
inline constexpr u32 kGigComboA = 1u << 7;
inline constexpr u32 kGigComboB = 1u << 8;
inline constexpr u32 kGigBridgeStarted = 1u << 9;
inline constexpr u32 kGigOnBridge = 1u << 10;
inline constexpr u32 kGigBreaks = 1u << 11;     // the next smash breaks the bridge
inline constexpr u32 kGigWindUp = 1u << 12;     // smash frames up to 40
inline constexpr u32 kGigThreatens = 1u << 13;  // the threat may start
inline constexpr u32 kGigCrossed = 1u << 14;    // the player is past the bridge's end

// CreatureBits of the Gig.
inline constexpr u32 kGigDownFlag = 1u << 29;  // the knock-down came with the frame flag
inline constexpr u32 kGigMortal = 1u << 30;    // mode 0 may be scored on and killed
inline constexpr u32 kGigArmed = 1u << 31;     // set from outside: kind 25 knocks it down

// StateWords.
inline constexpr u32 kGigWalk = 0x0001, kGigStand = 0x0101, kGigRun = 0x0201, kGigTurnStep = 0x0301, kGigRoar = 0x0401,
                     kGigThreat = 0x0501, kGigShake = 0x0601, kGigBite = 0x0701, kGigBite2 = 0x0801, kGigSwipe = 0x0901,
                     kGigSnatch = 0x0A01, kGigMaul = 0x0B01, kGigLunge = 0x0C01, kGigCharge = 0x0D01,
                     kGigSmash = 0x0E01;
inline constexpr u32 kGigFlinch = 0x0102, kGigStagger = 0x0202, kGigDown = 0x0302;

// The family's descriptor (gig.cpp).
extern const CreatureFamily kGigFamily;

// The family's data in the image: one run from the shape lists to the last
// table.
inline constexpr GuestAddr kGigCylinders = 0x720C48, kGigBody = 0x720C78, kGigSpheres = 0x720C88;
inline constexpr GuestAddr kGigBridgeQuads = 0x720CB8;  // + 16 (j - 1), sections j = 1..9
inline constexpr GuestAddr kGigBridgeEnd = 0x720D3A;    // the i16 far z of section 9
inline constexpr GuestAddr kGigMain = 0x720D48, kGigThink = 0x720D5C, kGigAct = 0x720D98, kGigHitTab = 0x720DD4,
                           kGigDieTab = 0x720DE4, kGigAttackHitTab = 0x720DF4;
inline constexpr GuestAddr kGigImageEnd = 0x720E30;
inline constexpr GuestAddr kGigModel = 0x63F500, kGigAnims = 0x642D84;
inline constexpr GuestAddr kGigShakeFlash = 0x65B284, kGigRoarFlash = 0x65B294;
// The blood of a plain hit, three to a side: [0] for a blow from the right
// (side above 0), [1] for the rest.
inline constexpr GuestAddr kGigBlood[2][3] = {{0x65A71C, 0x65A798, 0x65A814}, {0x65A8E0, 0x65A9AC, 0x65AA78}};

// Object-kind routine and the main entries.
u32 Gig_Handler(u32 gig) noexcept;
u32 Gig_Init(u32 gig) noexcept;
u32 Gig_Normal(u32 gig) noexcept;
u32 Gig_Hit(u32 gig) noexcept;
u32 Gig_Die(u32 gig) noexcept;

// Direct calls: the attack choice from the walk (f the frame flag), the turn
// step when needed, the end of an attack, the combo's chaining frame, the
// attack pause and the shared blow of four attack hits.
u32 Gig_Decide(GuestAddr gig, u32 f) noexcept;
u32 Gig_Turn(GuestAddr gig, u32 a) noexcept;
void Gig_Calm(GuestAddr gig) noexcept;
void Gig_Combo(GuestAddr gig, u32 frame) noexcept;
void Gig_Timer(GuestAddr gig) noexcept;
void Gig_HurtPlayer(GuestAddr gig, i32 dy, u32 combo_back, u32 back, u32 combo_front, u32 front) noexcept;

// Think and act.
u32 Gig_ThinkWalk(u32 gig) noexcept;
u32 Gig_ThinkStand(u32 gig) noexcept;
u32 Gig_ThinkRun(u32 gig) noexcept;
u32 Gig_ThinkFace(u32 gig) noexcept;
u32 Gig_ThinkBite(u32 gig) noexcept;
u32 Gig_ThinkSwipe(u32 gig) noexcept;
u32 Gig_ThinkSnatch(u32 gig) noexcept;
u32 Gig_ThinkMaul(u32 gig) noexcept;
u32 Gig_ThinkCharge(u32 gig) noexcept;
u32 Gig_Walk(u32 gig) noexcept;
u32 Gig_Stand(u32 gig) noexcept;
u32 Gig_Run(u32 gig) noexcept;
u32 Gig_TurnStep(u32 gig) noexcept;
u32 Gig_Roar(u32 gig) noexcept;
u32 Gig_Threat(u32 gig) noexcept;
u32 Gig_Shake(u32 gig) noexcept;
u32 Gig_Bite(u32 gig) noexcept;
u32 Gig_Bite2(u32 gig) noexcept;
u32 Gig_Swipe(u32 gig) noexcept;
u32 Gig_Snatch(u32 gig) noexcept;
u32 Gig_Maul(u32 gig) noexcept;
u32 Gig_Lunge(u32 gig) noexcept;
u32 Gig_Charge(u32 gig) noexcept;
u32 Gig_Smash(u32 gig) noexcept;

// Attack hits and the roar's hold on the player.
u32 Gig_BiteHit(u32 gig) noexcept;
u32 Gig_Bite2Hit(u32 gig) noexcept;
u32 Gig_SwipeHit(u32 gig) noexcept;
u32 Gig_MaulHit(u32 gig) noexcept;
u32 Gig_LungeHit(u32 gig) noexcept;
u32 Gig_ChargeHit(u32 gig) noexcept;
u32 Gig_SmashHit(u32 gig) noexcept;
u32 Gig_RoarStun(u32 player) noexcept;

// Damage, reactions, death and the bridge (gig_damage.cpp).
u32 Gig_Damage(u32 gig) noexcept;
u32 Gig_Flinch(u32 gig) noexcept;
u32 Gig_Stagger(u32 gig) noexcept;
u32 Gig_Down(u32 gig) noexcept;
u32 Gig_Dead(u32 gig) noexcept;
// The bridge scene's frame (mode 1): 1 when a section fell.
u32 Gig_Bridge(GuestAddr gig) noexcept;
// The bridge rule of the think routines: 1 when it decided (nothing or the
// smash), 0 when the Gig thinks normally.
u32 Gig_BridgeRule(GuestAddr gig) noexcept;
// The player falls from the bridge (the smash's frame 40 and a section's break).
void Gig_StartFall(GuestAddr gig) noexcept;
// Sections 1 to j fall.
void Gig_DropSections(GuestAddr gig, u32 j) noexcept;
u32 Gig_BridgeFall(u32 player) noexcept;
