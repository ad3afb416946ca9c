// Two small pieces of the area-9 rooms.
//
// The vehicle controller (stage-effect kind 18) drives the player object like
// a vehicle: every frame its local move and matrix, model part 1 tilted and
// spinning, two texture strips in video memory scrolled by the forward speed,
// and on the script's request one of two effects attached.
//
// The blast prop (object kind 19) explodes when a shot puts it in its Hit
// state: an explosion, its sound, the linked object set off, debris pieces
// and its kill flag; then it is removed.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// The controller's view of its StageEffRecord.
struct VehicleRecord {
    u8 flags;        // +0x00
    u8 kind;         // +0x01: 18
    u8 param;        // +0x02
    i8 step;         // +0x03: 0 Init, 1 Step, 2 Fx1, 3 Fx2
    u32 draw;        // +0x04
    u8 unused08[4];  // +0x08
    i16 spin;        // +0x0C: spin speed of model part 1 (the script's first word)
    u8 unused0e[38];
};

#pragma pack(pop)

static_assert(sizeof(VehicleRecord) == 52);
static_assert(offsetof(VehicleRecord, spin) == 0x0C);

inline constexpr GuestAddr kVehicleSteps = 0x71EE80;   // 4 routine ids by step
inline constexpr GuestAddr kStripOffsetA = 0x74815E;   // i16 0..184
inline constexpr GuestAddr kStripOffsetB = 0x74815C;   // i16 0..184
inline constexpr GuestAddr kAo19Cylinders = 0x721348;  // two HitSphere records
inline constexpr GuestAddr kAo19States = 0x721390;     // 4 routine ids by top state
inline constexpr GuestAddr kVehicleFx1 = 0x666D34, kVehicleFx2 = 0x6672BC;
inline constexpr GuestAddr kAo19Blast = 0x667124;   // the explosion's spawn script
inline constexpr GuestAddr kAo19Debris = 0x5E0048;  // the debris description in the room file

// The strips: 92 x 36 pixels at x 640, shown at x 896.
inline constexpr i32 kStripSourceX = 640, kStripShownX = 896, kStripH = 36;
inline constexpr i32 kStripSpan = 184;  // an offset's range, two per pixel

inline VehicleRecord& VehicleAt(GuestAddr a) noexcept { return g_ref<VehicleRecord>(a); }

u32 Vehicle(u32 record) noexcept;
u32 Vehicle_Init(u32 record) noexcept;
u32 Vehicle_Step(u32 record) noexcept;
u32 Vehicle_Fx1(u32 record) noexcept;
u32 Vehicle_Fx2(u32 record) noexcept;
// Copies the strip at source y to destination y rotated left by offset / 2
// pixels (the armed vehicle's strips use it too).
void Vehicle_Move(i32 offset, i32 source_y, i32 dest_y) noexcept;
// The same with the 8-byte rectangle built at `rect`.
void Vehicle_MoveAt(GuestAddr rect, i32 offset, i32 source_y, i32 dest_y) noexcept;
// A strip offset moved by a frame's scroll, wrapped: above the span it
// starts again at 0, below 0 at the span (not modulo).
i16 Vehicle_Wrap(i32 offset) noexcept;

u32 Ao19_Handler(u32 object) noexcept;
u32 Ao19_Init(u32 object) noexcept;
u32 Ao19_Blow(u32 object) noexcept;
u32 Ao19_Gone(u32 object) noexcept;
// The explosion's height above the prop at vertical scale s (4096 = 1).
i32 Ao19_BlastHeight(i32 scale_y) noexcept;
