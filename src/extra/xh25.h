// The wave mode's character 11 (object kind 25 of area 9), the wave twin of
// the KComp fighter: one hit point, a leap, a call that charges the super,
// and a pack of its own kind (+0x10C = 1) that the super brings around the
// foe for 150 frames, each member running at the foe and biting.
//
// It runs on the second generation's frame (extra/wave_chars_b.h) with a
// set-up of its own. Its moves, reactions and pack are the KComp bodies on a
// scheme of its own: its state set at 0x71D5D8 in KComp's layout, its work
// words from 0x746CA8 in KComp's work-block layout up to the foe word, then
// the saved model and animation set, the held copy, the angle word and the
// attack ids; its data file's addresses lie 0x2F98 above KComp side 1's.
#pragma once
#include <cstddef>

#include "extra/kcomp.h"
#include "extra/wave_chars_b.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The character's work words (guest RAM, zero at start; only the set-up clears the pack count).
struct Xh25Work {
    u16 pressed;  // +0x00: pad 1's pressed word of this frame
    u8 unused02[6];
    u32 bits;  // +0x08: bit set: kXhFreeLook
    u8 unused0c[4];
    i16 weight;        // +0x10: weight class of the last hurt
    u8 state_copy[4];  // +0x12: the StateWord after the frame
    u8 unused16[0x16];
    i16 foe_pos[3];  // +0x2C: the foe's position, copied every frame
    u8 unused32[0x0A];
    i16 spin;       // +0x3C: Spin's sum, 0 to 2048
    i16 countdown;  // +0x3E: the summon count-down, 150 when the super starts
    i16 charge;     // +0x40: the call charge, 0 to 5
    u8 unused42[6];
    i16 turn_point[3];  // +0x48: TurnToFoe's point
    u8 unused4e[2];
    i16 pack;  // +0x50: pack members alive
    u8 unused52[2];
    GuestAddr foe;       // +0x54: the foe's ObjectRecord
    GuestAddr model;     // +0x58: the character's model data (+0x60), saved at set-up
    GuestAddr anim_set;  // +0x5C: its animation set (+0x88), saved at set-up
    u16 held;            // +0x60: pad 1's held word of this frame
    i16 angle;           // +0x62: angle from the head to the foe
    i16 attack_id[9];    // +0x64: attack ids by action (nothing writes them)
};
#pragma pack(pop)

static_assert(sizeof(Xh25Work) == 0x76);
static_assert(offsetof(Xh25Work, bits) == offsetof(KCompWork, bits));
static_assert(offsetof(Xh25Work, weight) == 0x10);
static_assert(offsetof(Xh25Work, state_copy) == 0x12);
static_assert(offsetof(Xh25Work, foe_pos) == offsetof(KCompWork, foe_pos));
static_assert(offsetof(Xh25Work, spin) == offsetof(KCompWork, spin));
static_assert(offsetof(Xh25Work, countdown) == offsetof(KCompWork, countdown));
static_assert(offsetof(Xh25Work, charge) == offsetof(KCompWork, calls));
static_assert(offsetof(Xh25Work, turn_point) == offsetof(KCompWork, target));
static_assert(offsetof(Xh25Work, pack) == offsetof(KCompWork, live));
static_assert(offsetof(Xh25Work, foe) == offsetof(KCompWork, foe));
static_assert(offsetof(Xh25Work, model) == 0x58);
static_assert(offsetof(Xh25Work, anim_set) == 0x5C);
static_assert(offsetof(Xh25Work, held) == 0x60);
static_assert(offsetof(Xh25Work, angle) == 0x62);
static_assert(offsetof(Xh25Work, attack_id) == 0x64);

inline constexpr GuestAddr kXh25Work = 0x746CA8;
inline constexpr GuestAddr kXh25Set = 0x71D5D8;  // a KComp FighterStateSet with Xh25 routines
inline constexpr i32 kXh25DataShift = 0x2F98;    // above KComp side 1's data addresses

inline Xh25Work& Xh25WorkOf() noexcept { return g_ref<Xh25Work>(kXh25Work); }

inline constexpr GuestAddr Xh25WorkWord(u32 offset) noexcept { return kXh25Work + offset; }

// The character's constant record.
inline constexpr XhFighterRecordB kXh25Record{
    .pressed = Xh25WorkWord(offsetof(Xh25Work, pressed)),
    .held = Xh25WorkWord(offsetof(Xh25Work, held)),
    .angle = Xh25WorkWord(offsetof(Xh25Work, angle)),
    .foe = Xh25WorkWord(offsetof(Xh25Work, foe)),
    .bits = Xh25WorkWord(offsetof(Xh25Work, bits)),
    .state_copy = Xh25WorkWord(offsetof(Xh25Work, state_copy)),
    .main = kXh25Set + kKCompMain,
    .ctl = kXh25Set + kKCompPick,
    .act = kXh25Set + kKCompAction,
    .atkhit = kXh25Set + kKCompLand,
    .sequence = kXh25Set + kKCompCombo,
    .power = kXh25Set + kKCompPower,
    .attack_id = Xh25WorkWord(offsetof(Xh25Work, attack_id)),
    .cylinders = kXh25Set + kKCompCylinder,
    .body = kXh25Set + kKCompWall,
    .spheres = kXh25Set + kKCompSpheres,
    .health = 1,  // hit points
    .first_anim = 22,
    .shadow_width = 5000,
    .shadow_depth = 5000,
    .head_part = 2,
    .head_160 = 1,
    .pitch_step = 21,
    .yaw_step = 32,
    .alternative = rid::Xh25_Pack,
    .foe_copy = Xh25WorkWord(offsetof(Xh25Work, foe_pos)),
    .summon = Xh25WorkWord(offsetof(Xh25Work, countdown)),
    .no_collision = 1,
    .main_entries = 4,
    .ctl_entries = kKCompActions,
    .act_entries = kKCompActions,
    .atkhit_entries = kKCompActions,
    .power_entries = kKCompActions,
};

// The scheme the KComp bodies run on for the character and its pack.
const KCompScheme& Xh25_Scheme() noexcept;

// One pack member placed around the foe and set up in this frame; nothing
// without a free enemy slot.
u32 Xh25_Summon(u32 object) noexcept;

// The character's routines named by its tables, and the pack's.
#define VSN_XH25_ROUTINES(X) \
    X(Normal, Normal) \
    X(Hit, Hit) \
    X(Die, Die) \
    X(StandCtl, PickStand) \
    X(TurnCtl, PickWalk) \
    X(WalkCtl, PickOn) \
    X(RunCtl, PickRun) \
    X(BackCtl, PickBack) \
    X(TurnPad, Steer8) \
    X(Stand, Stand) \
    X(Turn, Walk) \
    X(TurnToFoe, Turn) \
    X(Walk, On) \
    X(Run, Run) \
    X(Back, Back) \
    X(Spin, Spin) \
    X(Call, Call) \
    X(Leap, Leap) \
    X(Flinch, Flinch) \
    X(Fall, Dying) \
    X(SparkLeap, LandLeap) \
    X(PackInit, PackInit) \
    X(PackRun, PackRun) \
    X(Pack, Pack)

u32 Xh25_Handler(u32 object) noexcept;
u32 Xh25_Init(u32 object) noexcept;
u32 Xh25_HitReact(u32 object) noexcept;
#define VSN_XH25_DECL(Name, Body) u32 Xh25_##Name(u32 object) noexcept;
VSN_XH25_ROUTINES(VSN_XH25_DECL)
#undef VSN_XH25_DECL
