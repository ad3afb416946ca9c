// The burst at a point (stage-effect kind 4): one of two fixed spawn scripts
// of sixteen sprites, played from its first entry every frame. Script 0
// throws its sprites up at once; script 1 lets them go on its fourteenth
// frame, turned by the record's angles. The enemy sets place it where a
// creature comes out; room scripts place it with op 0x44.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// A burst script at a point (kind 4): its bytes of the StageEffRecord from +0x08.
struct BurstView {
    u8 unused08[4];
    i16 pos[3];  // +0x0C: where the burst stands
    u8 unused12[2];
    i16 angles[3];  // +0x14: script 1's turn; +0x16 is added to each second parameter
    u8 unused1a[2];
    i16 counter;  // +0x1C: frame counter
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(BurstView, pos) == 0x0C);
static_assert(kStageEffData + offsetof(BurstView, angles) == 0x14);
static_assert(kStageEffData + offsetof(BurstView, counter) == 0x1C);
inline BurstView& BurstOf(StageEffRecord& r) noexcept { return StageEffView<BurstView>(r); }
inline const BurstView& BurstOf(const StageEffRecord& r) noexcept { return StageEffView<BurstView>(r); }

inline constexpr GuestAddr kBurstScripts = 0x71E1D0;  // two scripts of 17 entries
inline constexpr u32 kBurstScriptSize = 680;
inline constexpr u32 kBurstScriptCount = 2;

// The whole kind, once per frame; the record frees itself after 256 frames.
u32 FxBurst(u32 record) noexcept;
