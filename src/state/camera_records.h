// The camera records a room file carries: the camera zones on the floor that
// pick the camera showing the player (each with the camera's visible area),
// one record per camera with its eye, target, projection and roll, and where
// each camera's block lies in the room's camera file.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"

#pragma pack(push, 1)

// One camera zone (44 bytes). The zone table is a u32 count followed by them.
struct CameraZone {
    u8 flags;        // +0x00: bit 7 the zone is off
    u8 unused01[3];  // +0x01
    u8 camera;       // +0x04: the camera it selects
    u8 tag;          // +0x05: copied to GameState +0x7C7 when it selects
    u8 level_low;    // +0x06: lowest floor level
    u8 level_span;   // +0x07: levels above the lowest that still count
    u8 unused08[4];  // +0x08
    i16 trigger[8];  // +0x0C: trigger quad, four corners of (x, z)
    i16 view[8];     // +0x1C: the camera's visible-area quad, same form
};

// One camera (16 bytes).
struct CameraRecord {
    i16 eye[3];      // +0x00
    u16 projection;  // +0x06: projection distance
    i16 target[3];   // +0x08
    i16 roll;        // +0x0E
};

// Where a camera's block lies in the camera file (8 bytes).
struct CameraFilePos {
    u32 sector;  // +0x00: first 2048-byte sector
    u32 length;  // +0x04: bytes
};

#pragma pack(pop)

static_assert(sizeof(CameraZone) == 44);
static_assert(offsetof(CameraZone, camera) == 0x04);
static_assert(offsetof(CameraZone, tag) == 0x05);
static_assert(offsetof(CameraZone, level_low) == 0x06);
static_assert(offsetof(CameraZone, level_span) == 0x07);
static_assert(offsetof(CameraZone, trigger) == 0x0C);
static_assert(offsetof(CameraZone, view) == 0x1C);
static_assert(sizeof(CameraRecord) == 16);
static_assert(offsetof(CameraRecord, projection) == 0x06);
static_assert(offsetof(CameraRecord, target) == 0x08);
static_assert(offsetof(CameraRecord, roll) == 0x0E);
static_assert(sizeof(CameraFilePos) == 8);

inline constexpr u32 kCameraZoneSize = sizeof(CameraZone);
inline constexpr u32 kCameraRecordSize = sizeof(CameraRecord);
inline constexpr u8 kCameraZoneOff = 0x80;  // CameraZone::flags
inline constexpr u8 kNoCamera = 255;        // current, wanted and loaded camera: none

inline CameraZone& CameraZoneAt(GuestAddr a) noexcept { return g_ref<CameraZone>(a); }
inline CameraRecord& CameraRecordAt(GuestAddr a) noexcept { return g_ref<CameraRecord>(a); }

// The current camera's record: the room's records (GameState +0x7B8) indexed
// by the current camera byte (+0x7C4). The view is built from it, and what
// writes its words writes this record.
inline GuestAddr CurrentCameraRecord() noexcept {
    const GameState& gs = Gs();
    return gs.camera_records + kCameraRecordSize * gs.camera;
}
