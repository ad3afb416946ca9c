// What the scene, effect and scene-model drawers share: the model work area
// in guest memory, the ordering-table slot rules and the sized link.
//
// The work area holds one model at a time: per-vertex view depth, lit colour,
// slot and screen position (420 vertices), the frame's camera copies, a
// scratch matrix and vector, the fixed slot word and the four depth copies
// from which the depth modes pick a slot. It is zeroed guest memory, rebuilt
// every frame.
#pragma once
#include <cmath>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"

// ---- the model work area --------------------------------------------------------

inline constexpr u32 kWorkVertices = 420;
inline constexpr GuestAddr kWorkDepth = 0x759F70;         // 420 x u32 view depth (SZ)
inline constexpr GuestAddr kWorkViewTrans = 0x75A600;     // 3 x i32 view translation copy
inline constexpr GuestAddr kWorkCamTarget = 0x75A610;     // 3 x i16 camera target copy
inline constexpr GuestAddr kWorkFixedSlot = 0x75A618;     // i32 slot of the fixed depth mode
inline constexpr GuestAddr kWorkColour = 0x75A61C;        // 420 x {r, g, b, 0} lit colour
inline constexpr GuestAddr kWorkSlot = 0x75ACAC;          // 420 x i16 ordering-table slot
inline constexpr GuestAddr kWorkMatrix = 0x75AFF8;        // GeomMatrix scratch
inline constexpr GuestAddr kWorkVector = 0x75B018;        // LongVector scratch
inline constexpr GuestAddr kWorkScreen = 0x75B028;        // 420 x {f32 x, f32 y}
inline constexpr GuestAddr kDepthCopies = 0x75BD48;       // 4 x i32 d0..d3; d0 gets the slot
inline constexpr GuestAddr kWorkEnd = kDepthCopies + 16;  // one past the area (4 x i32)
static_assert(kWorkDepth + 4 * kWorkVertices == kWorkViewTrans);
static_assert(kWorkColour + 4 * kWorkVertices == kWorkSlot);
static_assert(kWorkSlot + 2 * kWorkVertices <= kWorkMatrix);
static_assert(kWorkScreen + 8 * kWorkVertices == kDepthCopies);

// ---- slots and depths -----------------------------------------------------------

inline constexpr u32 kLastSlot = kSceneOtSlots - 1;

// The depth shift s of the ordering-table slots (GameState +0xB4B).
inline u32 Draw_DepthShift() noexcept { return Gs().depth_shift & 31u; }

// A packet z: depth / (1024 << (s + 1)). The divisor is taken as the float
// power of two 2^(11 + s), which equals the integer for every shift the game
// uses and never overflows; the quotient is exact in double and rounded to
// f32 once.
// 2^-(11 + s) built from its bits (s < 32): its product with a depth is
// exact, as the scaling would be.
inline double Draw_DepthScale(u32 s) noexcept {
    const u64 bits = static_cast<u64>(1023 - 11 - static_cast<i32>(s & 31)) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale;
}
inline f32 Draw_DepthZ(u32 depth, u32 s) noexcept {
    return static_cast<f32>(static_cast<double>(depth) * Draw_DepthScale(s));
}

// True when every one of the n points xy (x, y pairs) lies off one side of
// the 320x240 screen.
inline bool Draw_OffScreen(const f32* xy, u32 n) noexcept {
    bool left = true, right = true, above = true, below = true;
    for (u32 i = 0; i < n; ++i) {
        const f32 x = xy[2 * i], y = xy[2 * i + 1];
        left = left && x < 0.0f;
        right = right && x > 320.0f;
        above = above && y < 0.0f;
        below = below && y > 240.0f;
    }
    return left || right || above || below;
}

// The head word of slot k of the current buffer's scene table.
inline GuestAddr Draw_SceneSlot(u32 k) noexcept { return SceneOt_Addr(g_u32(kBufferIndexWord)) + 4 * k; }

// Links a packet at the head of a list with its size in the top byte
// (tag = head | size << 24, head = packet).
inline void Draw_LinkSized(GuestAddr head, GuestAddr packet, u32 size) noexcept {
    g_set_u32(packet, (g_u32(head) & kLinkAddrMask) | (size << 24));
    g_set_u32(head, packet);
}

// Gives back a packet just taken by Packet_Alloc: the drawers write a
// primitive at the packet pointer and keep it only when it passes its tests.
inline void Draw_DropPacket(GuestAddr packet) noexcept { g_set_u32(kPacketPointerWord, packet); }

// A deferred copy of a band of video-memory rows (a MoveImage packet): the
// rectangle (src_x, row, w, h) to (dst_x, row), linked at the head of list.
// Nothing when no packet is left.
inline void Draw_BandCopy(GuestAddr list, i32 src_x, i32 dst_x, i32 row, i32 w, i32 h) noexcept {
    const GuestAddr p = Packet_Alloc<MoveImagePacket>();
    if (p == 0) return;
    MoveImagePacket m{};
    m.code_word = u32{kCodeMoveImage} << 24;
    m.rect = GfxRect{static_cast<i16>(src_x), static_cast<i16>(row), static_cast<i16>(w), static_cast<i16>(h)};
    m.dest_x = dst_x;
    m.dest_y = row;
    g_write(p, &m, sizeof m);
    OtAdd(list, p);
}

// Entry k of the current ScreenBuffer's screen list, or 0 when none is set.
inline GuestAddr Draw_ScreenEntry(u32 k) noexcept {
    const GuestAddr sb = g_u32(kCurScreenBufferWord);
    return sb == 0 ? 0 : sb + static_cast<GuestAddr>(offsetof(ScreenBuffer, screen_list)) + 4 * k;
}

// The number of records of a list from data that lie wholly inside guest
// memory: count, or fewer when the list would run past its end (0 when the
// list does not start inside it).
inline u32 Draw_ListCount(GuestAddr list, u32 count, u32 record) noexcept {
    if (list < kGuestLow || list >= kGuestEnd) return 0;
    const u32 room = (kGuestEnd - list) / record;
    return count < room ? count : room;
}

// a + b and a - b in 32 bits, wrapping.
inline i32 Draw_Add(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline i32 Draw_Sub(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }

// The view translation copy (x, y sign-extended, z zero-extended) added to
// the three i32 at t.
inline void Draw_AddViewTrans(GuestAddr t) noexcept {
#pragma GCC unroll 3
    for (u32 k = 0; k < 3; ++k) g_set_i32(t + 4 * k, Draw_Add(g_i32(t + 4 * k), g_i32(kWorkViewTrans + 4 * k)));
}

// Rotation of out = rotation register x rotation of in, column by column
// through the IR registers (every product truncated to 16 bits); in and out
// may be the same matrix.
inline void Draw_MulColumns(GuestAddr in, GuestAddr out) noexcept {
    for (u32 c = 0; c < 3; ++c) {
        gte_ldclmv(in + 2 * c);
        gte_rtir();
        gte_stclmv(out + 2 * c);
    }
}
