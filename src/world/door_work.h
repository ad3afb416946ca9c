// The door scene's records: DoorWork, the scene's own work area (its three
// objects, thirty parts, the door light and the step bytes of the scene, the
// door routine and the score box), and the built-in tables the scene reads
// (door kinds, door cameras, door lights, door files, chain bonuses).
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/aot_record.h"
#include "state/object_record.h"

#pragma pack(push, 1)

// The door record of the door trigger area that fired (14 bytes).
struct DoorDest {
    i16 pos[3];       // +0x0: entry position in the next room
    i16 dir;          // +0x6: entry direction
    u16 destination;  // +0x8: low byte room, high byte area
    u8 kind;          // +0xA: door kind 0..91
    u8 light;         // +0xB: door light 0..19
    u8 lock_message;  // +0xC
    u8 flag_bit;      // +0xD
};
static_assert(sizeof(DoorDest) == 14);
static_assert(offsetof(DoorDest, destination) == 0x8);
static_assert(offsetof(DoorDest, kind) == 0xA);

// The door light as GameState +0x0C holds it (20 bytes).
struct DoorLight {
    u8 r, g, b;    // +0x00
    u8 on;         // +0x03: 1
    i16 pos[3];    // +0x04: x, y, z
    i16 radius;    // +0x0A
    i16 zero0c;    // +0x0C
    i16 strength;  // +0x0E
    u8 zero10[4];  // +0x10
};
static_assert(sizeof(DoorLight) == 20);
static_assert(offsetof(DoorLight, strength) == 0x0E);

inline constexpr u32 kSceneObjects = 3;
inline constexpr u32 kSceneParts = 30;
inline constexpr u32 kObjEffArea = 1328;

struct DoorWork {
    u8 obj_effects[kObjEffArea];          // +0x0000: the object-effect area of the scene
    ObjectRecord objects[kSceneObjects];  // +0x0530: scene player, door model 0, door model 1
    PartRecord parts[kSceneParts];        // +0x0C50
    u8 back_rgb[3];                       // +0x2438: background colour
    u8 back_set;                          // +0x243B: 1 once set
    u8 unused243c[4];                     // +0x243C
    u32 cleared[3];                       // +0x2440
    DoorLight light;                      // +0x244C: copied to GameState +0x0C
    u8 unused2460[20];                    // +0x2460
    u8 step;                              // +0x2474: 0 Door_Init, 1 Door_Run, 2 Door_End
    u8 sub_step;                          // +0x2475: Door_Init's sub-step, then the loading step
    u8 load_state;                        // +0x2476: state of the current loading step
    u8 kind_step;                         // +0x2477: step of the door routine
    u8 dest_room;                         // +0x2478: destination room
    u8 dest_area;                         // +0x2479: destination area
    u16 room_left;                        // +0x247A: room and stage being left
    u8 kind_byte;                         // +0x247C: the door routine's own byte
    u8 done_bits;                         // +0x247D: bit 0 music ready, bit 4 score box done
    u8 anim_ended;                        // +0x247E: the scene player's animation ended this frame
    u8 cam_variant;                       // +0x247F: stairs camera variant
    u8 kind;                              // +0x2480: door kind
    u8 light_index;                       // +0x2481: door light
    u8 unused2482[2];                     // +0x2482
    u32 bonus_shown;                      // +0x2484
    u16 box_frames;                       // +0x2488: frame counter of the score box
    u16 kills_shown;                      // +0x248A
    u32 points_shown;                     // +0x248C
    u8 unused2490;                        // +0x2490
    u8 score_step;                        // +0x2491: 5 at the start, down to 0
    u8 score_shown;                       // +0x2492: 1 when the score box is shown
    u8 music_taken;                       // +0x2493: the room's music code has been read this scene
    i16 name_x;                           // +0x2494: x of the centred room name
    u16 music_code;                       // +0x2496: the music code read for this scene
    GuestAddr name;                       // +0x2498: GameText of the destination room's name
    GuestAddr kept_anim_set;              // +0x249C: the player's animation set
};

// One door kind (32 bytes).
struct DoorKind {
    GuestAddr anim_set;  // +0x00: player animation set of the scene, 0 none
    GuestAddr model0;    // +0x04: door model 0, 0 none
    GuestAddr model1;    // +0x08: door model 1, 0 none
    u32 routine;         // +0x0C: routine id of the door routine
    i16 model1_x;        // +0x10
    u8 yaw0;             // +0x12: y angle of model 0 in sixteenths
    u8 yaw1;             // +0x13: y angle of model 1 in sixteenths
    u8 camera;           // +0x14: door camera 0..22
    char label[6];       // +0x15: not read
    u8 zero1b[5];        // +0x1B
};

// One door camera (20 bytes).
struct DoorCamera {
    i16 target[3];  // +0x00
    i16 eye[3];     // +0x06
    i16 player[3];  // +0x0C
    i16 unused12;   // +0x12
};

// One door light record (16 bytes).
struct DoorLightRecord {
    u8 back[3];    // +0x00: background colour
    u8 colour[3];  // +0x03: light colour
    i16 words[4];  // +0x06: x, y, z, radius
    i16 strength;  // +0x0E
};

// One chain bonus row (6 bytes).
struct ChainBonus {
    u16 lower_bonus;   // +0: bonus at the lower count
    u16 higher_bonus;  // +2: bonus at the higher count
    u8 lower_count;    // +4
    u8 higher_count;   // +5
};

#pragma pack(pop)

static_assert(sizeof(DoorWork) == 9376);
static_assert(offsetof(DoorWork, objects) == 0x0530);
static_assert(offsetof(DoorWork, parts) == 0x0C50);
static_assert(offsetof(DoorWork, back_rgb) == 0x2438);
static_assert(offsetof(DoorWork, back_set) == 0x243B);
static_assert(offsetof(DoorWork, cleared) == 0x2440);
static_assert(offsetof(DoorWork, light) == 0x244C);
static_assert(offsetof(DoorWork, step) == 0x2474);
static_assert(offsetof(DoorWork, sub_step) == 0x2475);
static_assert(offsetof(DoorWork, load_state) == 0x2476);
static_assert(offsetof(DoorWork, kind_step) == 0x2477);
static_assert(offsetof(DoorWork, dest_room) == 0x2478);
static_assert(offsetof(DoorWork, room_left) == 0x247A);
static_assert(offsetof(DoorWork, kind_byte) == 0x247C);
static_assert(offsetof(DoorWork, done_bits) == 0x247D);
static_assert(offsetof(DoorWork, anim_ended) == 0x247E);
static_assert(offsetof(DoorWork, cam_variant) == 0x247F);
static_assert(offsetof(DoorWork, kind) == 0x2480);
static_assert(offsetof(DoorWork, light_index) == 0x2481);
static_assert(offsetof(DoorWork, bonus_shown) == 0x2484);
static_assert(offsetof(DoorWork, box_frames) == 0x2488);
static_assert(offsetof(DoorWork, kills_shown) == 0x248A);
static_assert(offsetof(DoorWork, points_shown) == 0x248C);
static_assert(offsetof(DoorWork, score_step) == 0x2491);
static_assert(offsetof(DoorWork, score_shown) == 0x2492);
static_assert(offsetof(DoorWork, name_x) == 0x2494);
static_assert(offsetof(DoorWork, name) == 0x2498);
static_assert(offsetof(DoorWork, kept_anim_set) == 0x249C);
static_assert(sizeof(DoorKind) == 32);
static_assert(offsetof(DoorKind, routine) == 0x0C);
static_assert(offsetof(DoorKind, model1_x) == 0x10);
static_assert(offsetof(DoorKind, camera) == 0x14);
static_assert(offsetof(DoorKind, label) == 0x15);
static_assert(sizeof(DoorCamera) == 20);
static_assert(sizeof(DoorLightRecord) == 16);
static_assert(sizeof(ChainBonus) == 6);

inline constexpr GuestAddr kDoorWork = 0x748A60;
inline constexpr GuestAddr kCurrentDoorWord = kDoorRecordWord;  // GuestAddr of the door record passed
inline constexpr GuestAddr kDoorSteps = 0x71FFC4;               // 3 routine ids by scene step
inline constexpr GuestAddr kDoorLoadSteps = 0x71FFD0;           // 3 routine ids by loading step
inline constexpr GuestAddr kDoorKinds = 0x71F1F0;               // DoorKind[92]
inline constexpr u32 kDoorKindCount = 92;
inline constexpr GuestAddr kDoorFiles = 0x71FEB0;    // u16[92]
inline constexpr GuestAddr kDoorCameras = 0x71F020;  // DoorCamera[23]
inline constexpr u32 kDoorCameraCount = 23;
inline constexpr GuestAddr kDoorLights = 0x71FD70;  // DoorLightRecord[20]
inline constexpr u32 kDoorLightCount = 20;
inline constexpr GuestAddr kChainBonuses = 0x71FF68;  // ChainBonus[15]
inline constexpr u32 kChainKinds = 15;
inline constexpr GuestAddr kDoorMessageText1 = 0x728A66;  // Door_Message's text for destination 1
inline constexpr GuestAddr kDoorMessageText = 0x728ABC;   // and for every other
inline constexpr GuestAddr kEmptyLightList = 0x74B5D0;    // 20 bytes: an empty room light list

inline DoorWork& Dw(GuestAddr a = kDoorWork) noexcept { return g_ref<DoorWork>(a); }
inline DoorKind& DoorKindAt(u32 kind) noexcept { return g_ref<DoorKind>(kDoorKinds + sizeof(DoorKind) * kind); }
inline DoorCamera& DoorCameraAt(u32 n) noexcept { return g_ref<DoorCamera>(kDoorCameras + sizeof(DoorCamera) * n); }
inline GuestAddr SceneObject(GuestAddr work, u32 n) noexcept {
    return work + offsetof(DoorWork, objects) + sizeof(ObjectRecord) * n;
}
