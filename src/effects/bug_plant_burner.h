// Three more prop families: the insect drawn to a bleeding player, the
// carnivorous plant that rises and snaps (or spews at whoever stands in
// front of it), and the gas burner that fires a flame on a switch and can
// play a short camera cut.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"

inline constexpr GuestAddr kBurnerSphere = 0x7203E0, kBurnerNormal = 0x7203EC, kBurnerMain = 0x7203F8;
inline constexpr GuestAddr kBugSphere = 0x720408, kBugSpeeds = 0x720414, kBugMain = 0x72041C, kBugBursts = 0x720430;
inline constexpr GuestAddr kPlantRiseScript = 0x720448, kPlantDeathScript = 0x720510;
inline constexpr GuestAddr kPlantCollision = 0x7206C8, kPlantSpheres = 0x7206D4;
inline constexpr GuestAddr kPlantMain = 0x7206E0, kPlantNormal = 0x7206F4;
inline constexpr u32 kBugMainSteps = 5, kPlantMainSteps = 5, kPlantNormalSteps = 4;
inline constexpr u32 kBurnerMainSteps = 4, kBurnerNormalSteps = 3;
inline constexpr u32 kBugParts = 6;
// Loaded data the insect names.
inline constexpr GuestAddr kBugModel = 0x681500, kBugAnim = 0x6819F4;
// The burner's emitter scripts and the cut's effect set, in the room file.
inline constexpr GuestAddr kBurnScriptVariant = 0x5ED530, kBurnScript = 0x5ED924;
inline constexpr GuestAddr kShowScriptVariant = 0x5ED674, kShowScriptLamp = 0x5EDA68, kShowScript = 0x5ED790;
inline constexpr GuestAddr kCutSprites = 0x5EC174, kCutScriptB = 0x5EE4C0, kCutScriptA = 0x5EDC74;

#pragma pack(push, 1)

struct BugView {
    u8 offscreen;  // +0x1C0: frames not drawn
    u8 bob_phase;  // +0x1C1
    u8 unused1c2;
    u8 bob_rate;      // +0x1C3
    u8 buzz_counter;  // +0x1C4
    u8 buzz_toggle;   // +0x1C5: sound 10 or 11
    u8 camera;        // +0x1C6: camera of the last frame
    u8 unused1c7;
    i16 frames;  // +0x1C8: frames in the current state
    u8 unused1ca[2];
    i16 burst_frames;  // +0x1CC
    u8 unused1ce[2];
    i16 burst_dir;  // +0x1D0
    u8 unused1d2[6];
    i16 leave[3];  // +0x1D8: leave point
    u8 unused1de[6];
    i8 burst_rand[6];  // +0x1E4
};

struct PlantView {
    i16 story_flag;   // +0x1C0: flag of group 6, set when killed
    i16 snap_frames;  // +0x1C2
    u8 unused1c4[2];
    u8 spew_counter;  // +0x1C6
    u8 unused1c7;
    GuestAddr keys_living;  // +0x1C8
    GuestAddr keys_dying;   // +0x1CC
    GuestAddr keys;         // +0x1D0: current scale-key table
    i16 bite[4][4];         // +0x1D4: the bite zone's corners (x, y, z, pad)
    i16 zone[8];            // +0x1F4: the trigger zone's x/z corners
    u8 unused204;
    u8 saved_action;  // +0x205
    u8 sound_toggle;  // +0x206
    i8 sound_timer;   // +0x207
    u8 sound_count;   // +0x208
};

struct BurnerView {
    i16 ignite;      // +0x1C0: non-zero ignites; 2 after a burn
    i16 timer;       // +0x1C2: burn or cool timer
    i16 variant;     // +0x1C4: flame variant
    i16 lamp;        // +0x1C6: slot of its lamp effect object (5: camera 39)
    i16 cut_timer;   // +0x1C8
    i16 show_sound;  // +0x1CA
    i16 delay;       // +0x1CC: ignition delay
    u8 back_camera;  // +0x1CE: camera to return to, 0xFF when the cut saved none
};

#pragma pack(pop)

static_assert(offsetof(BugView, frames) == 0x08 && offsetof(BugView, burst_frames) == 0x0C);
static_assert(offsetof(BugView, burst_dir) == 0x10 && offsetof(BugView, leave) == 0x18);
static_assert(offsetof(BugView, burst_rand) == 0x24);
static_assert(offsetof(PlantView, spew_counter) == 0x06 && offsetof(PlantView, keys_living) == 0x08);
static_assert(offsetof(PlantView, keys) == 0x10 && offsetof(PlantView, bite) == 0x14);
static_assert(offsetof(PlantView, zone) == 0x34 && offsetof(PlantView, saved_action) == 0x45);
static_assert(offsetof(PlantView, sound_count) == 0x48);
static_assert(offsetof(BurnerView, cut_timer) == 0x08 && offsetof(BurnerView, back_camera) == 0x0E);

u32 Bug_Handler(u32 o) noexcept;
u32 Bug_Init(u32 o) noexcept;
u32 Bug_Chase(u32 o) noexcept;
u32 Bug_Land(u32 o) noexcept;
u32 Bug_Leave(u32 o) noexcept;
u32 Bug_Die(u32 o) noexcept;
// One frame of flight toward the point (three i16).
void Bug_Fly(GuestAddr o, GuestAddr point) noexcept;

u32 Plant_Handler(u32 o) noexcept;
u32 Plant_Init(u32 o) noexcept;
u32 Plant_Setup(u32 o) noexcept;
u32 Plant_Hit(u32 o) noexcept;
u32 Plant_Normal(u32 o) noexcept;
u32 Plant_Hidden(u32 o) noexcept;
u32 Plant_Rise(u32 o) noexcept;
u32 Plant_Snap(u32 o) noexcept;
u32 Plant_Sink(u32 o) noexcept;
// The body parts' matrices with the per-part scale keys of the current key.
void Plant_Matrix(GuestAddr o) noexcept;

u32 Burner_Handler(u32 o) noexcept;
u32 Burner_Init(u32 o) noexcept;
u32 Burner_Normal(u32 o) noexcept;
u32 Burner_Off(u32 o) noexcept;
u32 Burner_Burn(u32 o) noexcept;
u32 Burner_Cool(u32 o) noexcept;
u32 Burner_Show(u32 o) noexcept;
