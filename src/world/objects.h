// Object services every object family calls: slot initialisation, the part
// pool, building a body from a model, the per-frame matrix update of an
// object and its parts, position saving, freeing, the per-frame visibility
// test and the room kill counter. A body is a chain of PartRecords in model
// entry order, parents before children, so one pass places every part.
#pragma once
#include "guest/types.h"

// Clears object slot n: own index, scale 1.0, active, neutral colour, +0xFC 5.
void Obj_Init(u32 n) noexcept;
// The first unused part slot, cleared and marked used and visible; 0 when
// every part slot is used.
GuestAddr Part_Alloc() noexcept;
// Builds the object's body from the model. At most 31 parts are built; a pool
// that runs out ends the chain with the parts made; a model of 0 parts gives
// no body. Each case is reported once per run.
void Model_Setup(GuestAddr object, GuestAddr model) noexcept;
// Part n of the chain starting at first (n = 0 gives first); 0 when the chain
// ends before n links.
GuestAddr Obj_Part(GuestAddr first, u32 n) noexcept;
// The object's matrix from its angles and scale, then each part's matrix
// (parent x own) and world position (parent position + parent rotation x
// offset).
void Obj_UpdateMatrix(GuestAddr object) noexcept;
// Unless the object is in top state 0, every part's position is saved.
void Obj_SyncLinks(GuestAddr object) noexcept;
// The position becomes the previous position, then Obj_SyncLinks.
void Obj_SavePos(GuestAddr object) noexcept;
// Returns the object's parts to the pool and forgets its body.
void Obj_Free(GuestAddr object) noexcept;
// An active object is switched off and its parts returned (prop state table).
u32 Obj_Disable(u32 object) noexcept;
// Visibility of every object and of every free-standing object effect.
void Hidden_UpdateAll() noexcept;
// Visibility of one object and its parts.
void Obj_UpdateHidden(GuestAddr object) noexcept;
// Visibility of one object effect.
void Eff_UpdateHidden(GuestAddr record) noexcept;
// 1 when the point is visible: flag (3,10) set, or inside the view quad of the
// current camera's zone record; 0 without one.
u32 Pos_Hidden(GuestAddr point) noexcept;
// Adds 1 to the current room's kill count and returns it (8 bits).
u32 Room_CountUp() noexcept;
