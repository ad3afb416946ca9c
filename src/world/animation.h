// Skeletal animation of the objects' bodies. An animation is a run of keys;
// each key holds a duration and one pose: the root part's offset, the root
// position and an angle triple per body part in chain order. Per step the
// pose between the current key K1 and the next key K2 is a cubic Hermite
// curve whose tangents weigh the neighbouring keys K0 and K3 by their
// durations, optionally eased in from the previous pose over a number of
// frames. Sound events fire on given frames, a bitmap flags frames, and the
// root's movement moves the object (root motion). The player can run two
// animations at once, each in a LayerRecord, and mix their poses by a weight.
//
// Everything is read in place from guest memory: the animation records in
// the model files, the ObjectRecord's animation fields (+0x78..+0xD5, flags
// +0x102), the scratch pose buffers at 0x6F0000 and the two LayerRecords.
// Weights are 0..4096 (4096 = all of the second operand).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/attack_record.h"

#pragma pack(push, 1)
// The head of an animation record; N keys follow at +0x14.
struct AnimRecord {
    u32 key_count;           // +0x00: number of keys N (the low 16 bits count)
    GuestAddr events;        // +0x04: event list, 0 when none
    GuestAddr attack_boxes;  // +0x08: AttackBox list, copied to the object
    GuestAddr frame_flags;   // +0x0C: frame-flag bitmap, 0 when none
    u32 unused10;            // +0x10
};
// The head of a key; the pose vectors (3 x i16 each) follow at +4.
struct AnimKey {
    i16 unused0;   // +0
    i16 duration;  // +2: time units (a normal step advances 2)
};
// One entry of an event list (after its u32 count).
struct AnimEvent {
    u16 frame;
    u16 sound;  // sound-effect id
};
#pragma pack(pop)
static_assert(sizeof(AnimRecord) == 0x14);
static_assert(sizeof(AnimKey) == 4);
static_assert(sizeof(AnimEvent) == 4);

// ObjectRecord +0x102 bits.
inline constexpr u16 kAnimLoop = 1u << 0;
inline constexpr u16 kAnimFast = 1u << 2;     // step 4
inline constexpr u16 kAnimSlow = 1u << 3;     // step 1
inline constexpr u16 kAnimNoSound = 1u << 4;  // no sound events
inline constexpr u16 kAnimStopped = 1u << 5;
inline constexpr u16 kAnimRootMotion = 1u << 6;
inline constexpr u16 kAnimProgress = 1u << 7;      // start flag: continue the old animation's progress
inline constexpr u16 kAnimMatrixBlend = 1u << 8;   // blend part angles through matrices
inline constexpr u16 kAnimNoRootMotion = 1u << 9;  // stored from start-flags bit 31
inline constexpr u32 kAnimStartNoRootMotion = 1u << 31;

// An animation argument up to this is an index into the object's set.
inline constexpr u32 kAnimIndexMax = 0x4FFFFF;
// Part count of a body whose pose is never written.
inline constexpr u32 kAnimNoPose = 0xFFFFFFFE;  // -2

// Scratch pose buffers: the blend target (vector m at +8m) and the saved
// layer pose at kAnimSavedPose + 8 x parts (+0 root position, +8 previous
// root position, +0x10 root part offset, +0x18 + 8k part k's angles).
inline constexpr GuestAddr kAnimBlendTarget = kTargetList;
inline constexpr GuestAddr kAnimSavedPose = 0x6F0010;

// The player's two LayerRecords (ObjectRecord mirrors of which only the
// animation fields are used) and their saved part offsets.
inline constexpr GuestAddr kAnimLayers = 0x7598D8;      // + 608 n
inline constexpr GuestAddr kAnimLayerParts = 0x759D98;  // + 120 n, 8 bytes per part
inline constexpr u32 kAnimLayerStride = 608;
inline constexpr u32 kAnimLayerPartStride = 120;
inline constexpr u32 kAnimLayerMaxParts = 15;

// The step size of a flags word: 1 slow, 4 fast, else 2.
u32 Anim_StepSize(u32 flags) noexcept;

// Starts an animation (index into the set +0x88 up to 0x4FFFFF, else its
// address) at key b with the flags (bit 31: no root motion) and blend frames,
// and applies its first pose. An animation below 0x400000 starts nothing.
void Anim_Start(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// Re-anchors the object on its root part (x, z of the root part, y on its
// floor level), then starts the animation with K0 = its own K1.
void Anim_Set(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// One step: 1 when a looping animation wrapped or a non-looping one ended
// (once), else 0. Routine-id form: guest tables and GameState name it.
u32 Anim_Step(u32 object) noexcept;
// Writes the interpolated pose (or the blend toward it) and advances the time.
void Anim_ApplyFrame(GuestAddr object, u32 step) noexcept;
// Plays the sound events of the current frame.
void Anim_Events(GuestAddr object, u32 step) noexcept;
// The most entries an event list holds; a longer count is a damaged list,
// which plays nothing (its count is taken as 0).
inline constexpr u32 kAnimMostEvents = 256;
// The frame-flag bit of the current frame; 0 without a bitmap.
u32 Anim_FrameFlag(GuestAddr object) noexcept;
// Moves the object by the root movement of the step, turned by its angles.
void Anim_RootMotion(GuestAddr object) noexcept;
// Per-component blend of two angle triples (b is rewritten unwrapped toward a).
void Anim_BlendLinear(GuestAddr a, GuestAddr b, GuestAddr out, i32 weight) noexcept;
// Blend of two angle triples through their rotation matrices.
void Anim_BlendMatrix(GuestAddr a, GuestAddr b, GuestAddr out, i32 weight) noexcept;
// The YXZ angles of a rotation matrix (GeomMatrix) into a triple of i16.
void Matrix_ToAngles(GuestAddr matrix, GuestAddr out) noexcept;

// The player's animation state to or from LayerRecord 0 or 1.
void Anim_SaveLayer(u32 layer) noexcept;
void Anim_LoadLayer(u32 layer) noexcept;
// The current pose into the saved layer pose.
void Anim_SavePose(GuestAddr object) noexcept;
// The current pose = the saved pose mixed with it by the weight.
void Anim_MixLayers(GuestAddr object, i32 weight) noexcept;
// Starts animations A and B on the player, one per layer, and mixes them.
void Anim_StartLayers(u32 anim_a, u32 anim_b, u32 key, u32 flags, i32 blend, i32 weight) noexcept;
// Steps both layers of the player and mixes them; layer B's result.
u32 Anim_StepLayers(i32 weight) noexcept;

// The player back to normal: StateWord 1, 0, 0, 0; PlayerWork +0x1C = 8;
// hit marks cleared; foot anchoring off; object flags 0x30 cleared.
void Player_AnimReset() noexcept;
