// The turret sequence (area 0 kind 16): a first-person gun sight over a room
// of flying and swimming creatures. Set-up pins and hides the player and
// turns the camera into the sight; a 90-frame wait shows the frame picture;
// the live step swings the sight with the pad, fires tracer shells, turns
// the player's hit fields into the turret's durability, and pays a bonus from
// the kill chains when the script ends the fight. The drawing is in
// turret_draw.h; the camera helpers below serve the ride sequence too.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/combo_counter.h"

inline constexpr GuestAddr kTurretSway = 0x71E18C;  // 24 i8, sum 0
inline constexpr u32 kTurretSwaySize = 24;
inline constexpr GuestAddr kTurretStepTable = 0x71E1A4;  // Turret_Init, _Wait, _Run, Eff_Off
inline constexpr u32 kTurretSteps = 4;

#pragma pack(push, 1)

// TurretWork: the sequence's own record; one sequence runs at a time.
struct TurretWork {
    i16 shown;           // +0x00: shown durability, follows the real one down
    i16 durability;      // +0x02: 180 at the start, -1 after the fatal hit
    i16 hit_timer;       // +0x04: 240 on a hit, falls by 16 a frame
    u8 unused06;         // +0x06
    u8 sway;             // +0x07: sway index
    i16 counter;         // +0x08: frame counter of the wait, then of the run
    u8 unused0a[2];      // +0x0A
    ComboCounter combo;  // +0x0C: kill chains (Combo_Kill fills it)
    u8 unused18[4];      // +0x18
    GuestAddr right;     // +0x1C: right warning target, 0 none
    GuestAddr left;      // +0x20: left warning target, 0 none
    u8 unused24[8];      // +0x24
    u16 bonus_paid;      // +0x2C
    i16 latch;           // +0x2E: fire latch
    i16 drawn;           // +0x30: counter at the last draw
    u8 unused32[2];      // +0x32
    u8 side[16];         // +0x34: side flags by object slot (bit 0 left, bit 1 right)
};

#pragma pack(pop)

static_assert(sizeof(TurretWork) == 68);
static_assert(offsetof(TurretWork, hit_timer) == 0x04);
static_assert(offsetof(TurretWork, sway) == 0x07);
static_assert(offsetof(TurretWork, counter) == 0x08);
static_assert(offsetof(TurretWork, combo) == 0x0C);
static_assert(offsetof(TurretWork, right) == 0x1C);
static_assert(offsetof(TurretWork, left) == 0x20);
static_assert(offsetof(TurretWork, bonus_paid) == 0x2C);
static_assert(offsetof(TurretWork, latch) == 0x2E);
static_assert(offsetof(TurretWork, drawn) == 0x30);
static_assert(offsetof(TurretWork, side) == 0x34);

inline constexpr GuestAddr kTurretWork = kComboCounter - offsetof(TurretWork, combo);
static_assert(kTurretWork == 0x746E38);
inline TurretWork& Tw() noexcept { return g_ref<TurretWork>(kTurretWork); }

inline constexpr i16 kTurretDurability = 180;
inline constexpr i32 kTurretWaitFrames = 90;
inline constexpr i32 kTurretScreen = 290;         // the sight's projection distance
inline constexpr u32 kTurretCountdownAt = 0x1C8;  // ObjectRecord i16: the attacking families' count-down

u32 Turret(u32 record) noexcept;
u32 Turret_Init(u32 record) noexcept;
u32 Turret_Wait(u32 record) noexcept;
u32 Turret_Run(u32 record) noexcept;
// One tracer shell from the barrel the toggle picks; nothing without a free object.
void Turret_Fire(GuestAddr record) noexcept;
// Side 1 fills the left target word at slot, side 2 the right one.
void Turret_PlaceTargets(GuestAddr slot, u32 side) noexcept;

// ---- helpers the ride sequence shares ----
// The subtractive full-screen overlay: two flat semi-transparent quads of the
// colour into slot 1, then a mode packet that makes them subtract.
void Turret_FramePrim(u32 r, u32 g, u32 b) noexcept;
// An angle taken into -2048..2048.
inline i32 Turret_Signed(i32 a) noexcept {
    a &= 0xFFF;
    return a > 2048 ? a - 4096 : a;
}
// The projection distance H of the current camera record, when that record
// lies in guest memory; else the geometry library's.
i32 Turret_Screen() noexcept;
// Projection distance := h, in the camera record when it lies in guest
// memory, and in the geometry library.
void Turret_SetScreen(i32 h) noexcept;
// The view translation of a world point into the matrix at m (+20):
// camera rotation x (point - look-at point) + view offset; point 0 takes the
// origin.
void Turret_ViewTrans(GuestAddr point, GuestAddr m) noexcept;
