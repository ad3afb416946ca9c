// OptionSettings: the player's option bytes (GameState +0x14EC, 16 bytes),
// saved in every save file. Start-up copies the defaults {1, 15, 15, 0, ...}
// over them; each room entry copies bytes +4, +5 and +6 into game flags.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct OptionSettings {
    u8 stereo;           // +0x00: bit 0: 1 stereo, 0 monaural
    u8 music_volume;     // +0x01: 0..15
    u8 effect_volume;    // +0x02: 0..15
    u8 pad_layout;       // +0x03: 0..2
    u8 flashes_off;      // +0x04: light flashes off; mirrored in flag (2,4)
    u8 auto_target_off;  // +0x05: no automatic targeting; mirrored in flag (2,14)
    u8 step_mode;        // +0x06: the dodge on cancel; mirrored in flag (2,28)
    u8 unused7[9];       // +0x07: not used
};

#pragma pack(pop)

inline constexpr u32 kOptionSettingsSize = 16;
static_assert(sizeof(OptionSettings) == kOptionSettingsSize);

// Byte offsets for code that reads the record as bytes.
inline constexpr u32 kOptStereo = offsetof(OptionSettings, stereo);
inline constexpr u32 kOptMusicVolume = offsetof(OptionSettings, music_volume);
inline constexpr u32 kOptEffectVolume = offsetof(OptionSettings, effect_volume);
inline constexpr u32 kOptPadLayout = offsetof(OptionSettings, pad_layout);
inline constexpr u32 kOptFlashesOff = offsetof(OptionSettings, flashes_off);
inline constexpr u32 kOptAutoTargetOff = offsetof(OptionSettings, auto_target_off);
inline constexpr u32 kOptStepMode = offsetof(OptionSettings, step_mode);
static_assert(kOptStereo == 0 && kOptMusicVolume == 1 && kOptEffectVolume == 2 && kOptPadLayout == 3);
static_assert(kOptFlashesOff == 4 && kOptAutoTargetOff == 5 && kOptStepMode == 6);
