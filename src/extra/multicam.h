// The multi-actor camera of the extra-mode rooms (stage-effect kind 20 of
// area 9): every frame it steers the 3D camera so the player character and
// the creatures (wave mode) or the two fighters (versus) stay in view, with
// one framing per wave byte from the table at 0x71EA30. It does nothing while
// the versus controller drives the camera (7,31).
//
// The eye rule the framings share: d = ReadGeomScreen() x (distance from a
// reference point to the target) / 120, raised to the minimum and then cut
// to the maximum; the eye is the target plus (d, 0, 0) turned by a rotation.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kCamCharMin = 0x71EA14;       // u16 x13: minimum distance by playable character
inline constexpr GuestAddr kCamRoutines = 0x71EA30;      // 6 routine ids by wave byte
inline constexpr GuestAddr kCamAvgRadius = 0x71EA48;     // u32 2500
inline constexpr GuestAddr kCamFollowRadius = 0x71EA4C;  // u32 4000
inline constexpr GuestAddr kCamKeptAverage = 0x7479F8;   // i16 x3: creature average kept across frames

u32 MultiCam(u32 record) noexcept;
u32 MultiCam_Avg(u32 record) noexcept;
u32 MultiCam_Follow(u32 record) noexcept;
u32 MultiCam_Group3(u32 record) noexcept;
u32 MultiCam_Focus4(u32 record) noexcept;
u32 MultiCam_Pair(u32 record) noexcept;
void MultiCam_Group(GuestAddr record, i32 weight) noexcept;
void MultiCam_Focus(GuestAddr record) noexcept;
// The camera matrix from (-pitch, -yaw, 0); the roll word cleared.
void MultiCam_LookAt(GuestAddr matrix) noexcept;
