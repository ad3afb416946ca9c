// A host whose draw operations do nothing: what the walker and the device
// cost alone, without a GL behind them.
#pragma once
#include "platform/host_gfx.h"

namespace bench {

inline void NullDraw(u32, const TlVertex*, u32, const HostDrawState*, const HostTexture*) {}
inline void NullNothing() {}
inline void NullClear(u32, u32, u32) {}
inline void NullReadBack(void*, u32, u32, u32) {}
inline void NullDelete(u32) {}
inline constexpr HostGfxOps kNullHost = {NullNothing, NullClear, NullDraw, NullNothing, NullReadBack,
                                         NullDelete,  nullptr,   nullptr,  nullptr};

}  // namespace bench
