// Trigger areas: the per-frame scan of the room's 32 AotRecords (state/aot_record.h)
// and the kind routines they run.
//
// Areas of types 0 to 2 test the player's position (or the point 400 ahead) at
// the player's floor level: type 0 on the act button, type 1 on touch, type 2
// on the act-held flag. Type 3 tests the probe point a thrown object or a noise
// leaves. An act (0) or held (2) area that fires ends the scan; touch and probe
// areas let it go on. A door area that opens changes the running task to the
// door scene: the rest of that game frame does not run.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kAotKindTable = 0x738B68;      // 12 routine ids by kind (4 is 0)
inline constexpr GuestAddr kLockDebrisTable = 0x738B98;   // 24 rows {i16 height, i16 angle, u8 variant, u8 0}
inline constexpr GuestAddr kLockMessageTable = 0x738C28;  // GameText of lock messages 0..5
inline constexpr u32 kLockMessages = 6;
inline constexpr GuestAddr kLockText1 = 0x728692;         // lock message 1
inline constexpr GuestAddr kLockReleasedText = 0x72888C;  // the lock has been released

// Per game frame: flag group 10 cleared, the scan when the player is in top
// state 1, then the act, held and probe flags cleared.
u32 Aot_Tick(u32 unused = 0) noexcept;
// The scan of the 32 areas.
void AOT_Check() noexcept;
// The table pointer set and every area's flags cleared.
void Aot_Reset() noexcept;
// The last free object effect above the allocator's and the reserve's,
// cleared with flags 1; 0 when none is free.
GuestAddr Eff_AllocBack() noexcept;

// The kind routines; each takes the AotRecord's address.
u32 AOT_Door(u32 area) noexcept;
u32 AOT_Event(u32 area) noexcept;
u32 AOT_Message(u32 area) noexcept;
u32 AOT_Flag(u32 area) noexcept;
u32 AOT_Item(u32 area) noexcept;
u32 AOT_EffectStart(u32 area) noexcept;
u32 AOT_Kind7(u32 area) noexcept;
u32 AOT_Menu(u32 area) noexcept;
u32 AOT_Wait(u32 area) noexcept;
u32 AOT_Kind10(u32 area) noexcept;
u32 AOT_Kind11(u32 area) noexcept;
