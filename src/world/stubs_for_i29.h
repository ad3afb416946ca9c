// Routines of the trigger areas, enemy sets, lights and screen effects that
// the game task calls, declared with their real signatures. Until they are in
// the tree, stubs_for_i29.cpp stands in: each reports itself once as not
// rewritten yet and does nothing.
#pragma once
#include "guest/types.h"

// The trigger areas of the room, once per game frame.
u32 Aot_Tick() noexcept;
// The room's enemy set, once per game frame.
u32 EnemySet_Tick() noexcept;
// The small creatures of the enemy set, once per game frame.
u32 EnemySet_Small() noexcept;
// The dimming of the scene, once per game frame.
u32 Dim_Tick() noexcept;
// The trail of effect 0, once per game frame.
u32 Eff0_Trail() noexcept;
// The screen shake, once per game frame.
u32 Shake_Tick() noexcept;
// The room's lights at room entry.
u32 Room_SetLighting() noexcept;
// The lights of each object picked for this frame.
u32 Obj_PickLights() noexcept;
