// The splash (type 4): thrown up with a random spin, it falls under a
// weakening gravity, then floats down swaying until it passes below the
// height it started from. A splash marked in +0xA2 bit 0 draws nothing and
// only sets the texture every later splash takes.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kSplashLooks = 0x7216F8;  // 2 EffectLooks
inline constexpr u32 kSplashLookCount = 2;
inline constexpr GuestAddr kSplashTexturePage = 0x721708;  // u16, changed at run time
inline constexpr GuestAddr kSplashTextureClut = 0x72170A;  // u16
inline constexpr GuestAddr kSplashActionTable = 0x721718;  // by the action byte
inline constexpr u32 kSplashActions = 3;

u32 K2_SplashInit(u32 e) noexcept;
u32 K2_Splash(u32 e) noexcept;
u32 K2_SplashFall(u32 e) noexcept;
u32 K2_FloatA(u32 e) noexcept;
u32 K2_FloatB(u32 e) noexcept;
// The float's drift: the horizontal speed damped to 2/3, a sway by P2 and
// P3, the tilt bounced between low and high; past the start height it ends.
void K2_FloatStep(GuestAddr e, i32 direction, i32 low, i32 high) noexcept;
