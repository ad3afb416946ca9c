// Effect-slot services: taking and returning slots of the three effect pools.
//
// Effect objects: slots below GameState +0xA70 are the front slots that their
// users place directly; the shared slots above them fill from the front
// (K2_Alloc and the spawners) and from the back (K2_AllocBack, Effect_Drops).
// When the back search finds nothing, the oldest member of the reuse chain is
// recycled. The chain runs newest first through +0x86 (next older, 255 at the
// tail) and +0x87 (next newer; the head names itself), its head slot in
// GameState +0x852; a slot outside the chain names itself in +0x87.
// Stage effects are handed out from the top; object effects 0-11 by the
// object-effect allocator.
#pragma once
#include "guest/types.h"

// Effect-object types the services start or recognise.
inline constexpr u8 kEffTypeWeapon = 1;
inline constexpr u8 kEffTypeSubWeapon = 2;
inline constexpr u8 kEffTypeSpawner = 6;
inline constexpr u8 kEffTypeDrops = 13;

// The first free shared slot from the front, cleared, in use, +0x87 its own
// index; 0 when every shared slot is used.
GuestAddr K2_Alloc() noexcept;
// The last free shared slot from the back, cleared, in use, neutral colour,
// sprite code, both links its own index; when none is free, K2_Reuse.
GuestAddr K2_AllocBack() noexcept;
// The oldest member of the reuse chain, taken out and recycled; 0 when the
// chain is empty or does not end within the pool's count.
GuestAddr K2_Reuse() noexcept;
// Frees the effect object and takes it out of the reuse chain.
void K2_Unlink(GuestAddr effect) noexcept;
// Makes the effect object the head of the reuse chain.
void K2_PushFront(GuestAddr effect) noexcept;
// A spawner (type 6) of the source's position over the descriptor list, run
// once before returning; 0 when no slot is free.
GuestAddr Effect_Attach(GuestAddr source, GuestAddr descriptor) noexcept;
// As Effect_Attach with the spawner's bytes +0x9C, +0x9D and words +0xA4, +0xA8.
GuestAddr Effect_Spawn(GuestAddr source, GuestAddr descriptor, u32 b1, u32 b2, u32 w1, u32 w2) noexcept;
// As Effect_Attach with +0xA4 = 1.
GuestAddr Effect_SpawnAt(GuestAddr source, GuestAddr descriptor) noexcept;
// A drop effect (type 13) from the back: count (3 for 0), look 5, parent and
// value; run once before returning; 0 when nothing could be had.
GuestAddr Effect_Drops(GuestAddr parent, u32 count, u32 value) noexcept;
// Frees every shared effect object of the type, switching its owner off; for
// the weapon objects also the scene light and, unless the flame is in hand,
// the flame.
void Eff_KillKind(u32 type) noexcept;
// Frees the shared effect objects of the room by the clean-up class of their
// type, then the scene light and the flame.
void Eff_KillRoom() noexcept;
// Switches every flame particle and the flame weapon's stage effect off.
void Lights_Off() noexcept;
// A free stage-effect slot from the top, above the script's slots, cleared
// and in use; 0 when none.
GuestAddr Light_Alloc() noexcept;
// Turns an attached object effect into a free-standing one where it stands.
void Eff_Detach(GuestAddr record) noexcept;
// The first free object effect of the first 12, cleared, its index in +0x46,
// in use; 0 when all 12 are used.
GuestAddr Eff_Alloc() noexcept;
// Frees an object effect.
void Eff_Free(GuestAddr record) noexcept;
// Frees the first 12 object effects.
void Eff_FreeAll() noexcept;
