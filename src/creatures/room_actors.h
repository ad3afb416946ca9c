// Three harmless characters that room data places: Ao20 (stage 8) keeps
// turning to watch the player and walks toward him; Ao25 and Ao28 (stage 4)
// are escorts: each stands in for the player as the creatures' target
// (GameState +0xB50), shows its health in the boss gauge (a signed 16-bit
// value) and ends the game when it dies. Ao25 walks its route to a
// destination, waits for a player left behind, cowers while anything else
// lives in the room and reels when hit; Ao28 stays near a fixed home point.
// Their hits come from creature blows (shots pass them by: their flags lack
// bit 3), the hit direction +0x178 & 3 picking the reaction.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// Ao20's private area from +0x1C0.
struct Ao20View {
    i16 player[3];    // +0x1C0: the player's position, copied every frame (the spawn parameter before Init)
    u8 unused1c6[2];  // +0x1C6
    u8 turning;       // +0x1C8: turning this frame
    u8 turning_prev;  // +0x1C9: turning in the frame before
};

// Ao25's private area from +0x1C0.
struct Ao25View {
    u32 bits;         // +0x1C0: kAo25* bits (the spawn parameter before Init)
    u32 prev_bits;    // +0x1C4: the bits of the previous frame
    u16 push_count;   // +0x1C8: frames in a row pushed from the front
    u16 wait;         // +0x1CA: wait counter
    i16 camera;       // +0x1CC: camera of the camera zone it stands in, -1 none yet
    u8 turning;       // +0x1CE
    u8 turning_prev;  // +0x1CF
    u8 turn_rate;     // +0x1D0: 60 while the gauge is above 900, else 30
};

#pragma pack(pop)

static_assert(sizeof(Ao20View) == 10);
static_assert(offsetof(Ao20View, turning) == 0x08);
static_assert(offsetof(Ao20View, turning_prev) == 0x09);
static_assert(sizeof(Ao25View) == 0x11);
static_assert(offsetof(Ao25View, prev_bits) == 0x04);
static_assert(offsetof(Ao25View, push_count) == 0x08);
static_assert(offsetof(Ao25View, wait) == 0x0A);
static_assert(offsetof(Ao25View, camera) == 0x0C);
static_assert(offsetof(Ao25View, turning) == 0x0E);
static_assert(offsetof(Ao25View, turning_prev) == 0x0F);
static_assert(offsetof(Ao25View, turn_rate) == 0x10);

inline constexpr u32 kAoViewAt = 0x1C0;
inline constexpr u32 kAo25Arrived = 1u << 0;
inline constexpr u32 kAo25TurnAnim = 1u << 1;
inline constexpr u32 kAo25WaitPlayer = 1u << 2;
inline constexpr u32 kAo25Pushed = 1u << 3;

// The image.
inline constexpr GuestAddr kAo20Body = 0x739B38, kAo20Cylinder = 0x739B48;
inline constexpr GuestAddr kAo20Act = 0x739B54, kAo20Main = 0x739B60;
inline constexpr GuestAddr kAo25Dest = 0x739B78, kAo25Body = 0x739B88, kAo25Cylinder = 0x739B98;
inline constexpr GuestAddr kAo25StartTab = 0x739BA4, kAo25NormalTab = 0x739BAC, kAo25React = 0x739BC4,
                           kAo25Main = 0x739BC8;
inline constexpr GuestAddr kAo28Home = 0x739BD8, kAo28Body = 0x739BE0, kAo28Cylinder = 0x739BF0;
inline constexpr GuestAddr kAo28Act = 0x739BFC, kAo28React = 0x739C04, kAo28HitTab = 0x739C08, kAo28Main = 0x739C18;
inline constexpr u32 kAo20MainEntries = 5, kAo20ActEntries = 3;
inline constexpr u32 kAo25MainEntries = 4, kAo25StartEntries = 2, kAo25NormalEntries = 6;
inline constexpr u32 kAo28MainEntries = 4, kAo28ActEntries = 2, kAo28HitEntries = 4;
inline constexpr i16 kEscortGauge = 1800;

inline Ao20View& Ao20At(GuestAddr a) noexcept { return g_ref<Ao20View>(a + kAoViewAt); }
inline Ao25View& Ao25At(GuestAddr a) noexcept { return g_ref<Ao25View>(a + kAoViewAt); }

u32 Ao20_Handler(u32 actor) noexcept;
u32 Ao20_Init(u32 actor) noexcept;
u32 Ao20_Normal(u32 actor) noexcept;
u32 Ao20_Watch(u32 actor) noexcept;
u32 Ao20_Home(u32 actor) noexcept;
u32 Ao20_Away(u32 actor) noexcept;

u32 Ao25_Handler(u32 actor) noexcept;
u32 Ao25_Start(u32 actor) noexcept;
u32 Ao25_Normal(u32 actor) noexcept;
u32 Ao25_Hit(u32 actor) noexcept;
u32 Ao25_Die(u32 actor) noexcept;
u32 Ao25_Init(u32 actor) noexcept;
u32 Ao25_Wait(u32 actor) noexcept;
u32 Ao25_Follow(u32 actor) noexcept;
u32 Ao25_Walk(u32 actor) noexcept;
u32 Ao25_Fright(u32 actor) noexcept;
u32 Ao25_Cower(u32 actor) noexcept;
u32 Ao25_Drop(u32 actor) noexcept;
u32 Ao25_Blocked(u32 actor) noexcept;
// The camera zone under the actor: +0x1CC := its camera.
void Ao25_Zone(GuestAddr actor) noexcept;

u32 Ao28_Handler(u32 actor) noexcept;
u32 Ao28_Init(u32 actor) noexcept;
u32 Ao28_Normal(u32 actor) noexcept;
u32 Ao28_Hit(u32 actor) noexcept;
u32 Ao28_Die(u32 actor) noexcept;
u32 Ao28_Stay(u32 actor) noexcept;
u32 Ao28_Back(u32 actor) noexcept;
u32 Ao28_Hurt(u32 actor) noexcept;
