// The ride sequence (area 8 kind 16): the player sits in a vehicle and steers
// a gun while the room's scenery object effects stream past the camera and
// wrap round behind it. The sequence keeps its own 1200-point health, turns
// the player's hit fields into a hit timer with a red flash, and sets the fog
// and far colour from its parameters.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// The ride sequence (area 8 kind 16): its bytes of the StageEffRecord from +0x08.
struct RideView {
    u8 unused08[4];
    u8 mode;              // +0x0C: 0 start, 2 riding, 3 end, else the outside view
    u8 camera;            // +0x0D: camera of the outside view
    u8 red, green, blue;  // +0x0E: fog and far colour, 5 bits each
    u8 unused11;
    u8 cooldown;  // +0x12: fire cool-down (22 after a shot)
    u8 unused13[5];
    i16 yaw_speed;   // +0x18: gun yaw speed
    i16 shot_pitch;  // +0x1A
    i16 gun_yaw;     // +0x1C: signed, -940..940
    u8 unused1e[2];
    i16 health;  // +0x20: the player's own health while riding
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(RideView, mode) == 0x0C);
static_assert(kStageEffData + offsetof(RideView, camera) == 0x0D);
static_assert(kStageEffData + offsetof(RideView, red) == 0x0E);
static_assert(kStageEffData + offsetof(RideView, blue) == 0x10);
static_assert(kStageEffData + offsetof(RideView, cooldown) == 0x12);
static_assert(kStageEffData + offsetof(RideView, yaw_speed) == 0x18);
static_assert(kStageEffData + offsetof(RideView, shot_pitch) == 0x1A);
static_assert(kStageEffData + offsetof(RideView, gun_yaw) == 0x1C);
static_assert(kStageEffData + offsetof(RideView, health) == 0x20);
inline RideView& RideOf(StageEffRecord& r) noexcept { return StageEffView<RideView>(r); }
inline const RideView& RideOf(const StageEffRecord& r) noexcept { return StageEffView<RideView>(r); }

inline constexpr GuestAddr kRideStepTable = 0x71E9E8;  // Ride_Init, Ride_Step, Eff_Off
inline constexpr u32 kRideSteps = 3;
inline constexpr GuestAddr kRideModelsA = 0x71E958;  // 4 model addresses by variant (slots 15-18)
inline constexpr GuestAddr kRideModelsB = 0x71E97C;  // 4 more (slots 19-32)
inline constexpr u32 kRideModels = 4;
inline constexpr GuestAddr kRideFogColour = 0x7479F0;   // u32 0x00RRGGBB
inline constexpr GuestAddr kRideFogWidened = 0x747880;  // u8: the fog range has been widened
inline constexpr GuestAddr kRideClearBlock = 0x747888;  // 360 bytes cleared at set-up
inline constexpr u32 kRideClearSize = 360;

#pragma pack(push, 1)

// RideWork: the sequence's own record; one ride runs at a time.
struct RideWork {
    i16 hit_timer;    // +0x00: 240 on a hit, falls by 8 a frame
    u8 unused02[6];   // +0x02
    i16 extra_speed;  // +0x08: 824 - hit timer during a hit, else 0
    u8 game_over;     // +0x0A: the game over has been started
    u8 unused0b;      // +0x0B
    i16 lamp_level;   // +0x0C: reload lamp 0..128
    i16 lamp_step;    // +0x0E: -16 at first, turns at each end
    u8 unused10[8];   // +0x10
    u8 sway;          // +0x18: view sway index
    u8 unused19;      // +0x19
    u8 companion;     // +0x1A: next shot companion 0..2
    u8 unused1b;      // +0x1B
};

#pragma pack(pop)

static_assert(sizeof(RideWork) == 28);
static_assert(offsetof(RideWork, extra_speed) == 0x08);
static_assert(offsetof(RideWork, game_over) == 0x0A);
static_assert(offsetof(RideWork, lamp_level) == 0x0C);
static_assert(offsetof(RideWork, lamp_step) == 0x0E);
static_assert(offsetof(RideWork, sway) == 0x18);
static_assert(offsetof(RideWork, companion) == 0x1A);

inline constexpr GuestAddr kRideWork = 0x87FFC0;
inline RideWork& Rw() noexcept { return g_ref<RideWork>(kRideWork); }

// The view sway: the camera pitch of the next frame by sway index & 7.
inline constexpr i16 kRideSway[8] = {4064, 4058, 4056, 4054, 4057, 4051, 4060, 4067};

// Object-effect slots the ride moves.
inline constexpr u32 kRideCompanionFirst = 12, kRideCompanionLast = 14;
inline constexpr u32 kRideSceneryFirst = 15, kRideSceneryLast = 32;
inline constexpr u32 kRideFarFirst = 35, kRideFarLast = 55;

u32 Ride(u32 record) noexcept;
u32 Ride_Init(u32 record) noexcept;
u32 Ride_Step(u32 record) noexcept;
u32 Ride_Draw(u32 record) noexcept;
// One shot from the gun; nothing without a free effect object.
void Ride_Shoot(GuestAddr record) noexcept;
// The red hit tint while the hit timer runs.
void Ride_Flash() noexcept;
// The reload gauge at level b (0..255) into screen entry 3.
void Ride_GaugePrim(u32 b) noexcept;
