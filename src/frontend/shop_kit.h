// The kit of the shop's own files: the shop and its sub-shops open with
// `using namespace shop_kit;` and take from here the sounds, colours and
// pages they share, the work record, the frame lists drawn on the shop's
// clut, the grey of a level, the message counter, and the payment.
#pragma once
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"
#include "state/shop_work.h"
#include "ui/menu_draw.h"

namespace shop_kit {

inline constexpr u32 kSeMove = 0, kSeCancel = 1, kSeConfirm = 2, kSeTurn = 8;
inline constexpr u32 kGrey = 0x808080, kNameColour = 0x008080, kAlarm = 0x8080C0;
inline constexpr u16 kFrameClut = 0x7C8F, kWeaponIconClut = 0x7C80;
inline constexpr u32 kPageFrames = 22, kPagePanel = 12, kPageSides = 13, kPageCaption = 6, kPageWeaponIcons = 141;
inline constexpr u8 kBrowseDelay = 16;
inline constexpr i16 kCounterMax = 100;  // a message's counter stops here

inline ShopWork& W(GuestAddr work) noexcept { return g_ref<ShopWork>(work); }
inline u16 Pressed() noexcept { return g_u16(kPad1Pressed); }

// A frame list at (x, y) on the shop's clut, from the frames' page by default.
inline void Frames(GuestAddr list, i32 x, i32 y, u32 colour, u32 slot, u32 page = kPageFrames) noexcept {
    Menu_DrawFrames(list, x, y, page, kFrameClut, colour, slot);
}

// The grey of level h (its low byte in each channel).
inline u32 Grey(i32 h) noexcept {
    const u32 b = static_cast<u32>(h) & 0xFF;
    return b | b << 8 | b << 16;
}

// One more frame of a message's counter, up to its most.
inline void CountTo(ShopWork& w) noexcept {
    if (w.counter < kCounterMax) ++w.counter;
}

// Prices are taken unsigned: equal points buy and leave 0.
inline void Pay(u32 price) noexcept {
    Gs().progress.points = static_cast<i32>(static_cast<u32>(Gs().progress.points) - price);
}

// The side ornaments of a sub-shop's screen, on the row y.
inline void SideFrames(i32 y) noexcept {
    Frames(0x683AB8, 80, y, 0x80808080, 15, kPageSides);
    Frames(0x683BB8, 216, y, 0x80808080, 15, kPageSides);
}

}  // namespace shop_kit
