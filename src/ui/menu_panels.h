// The panels every menu page shows: the header with its ticker, the health
// bar, the points counter, the equipped weapons with their ammunition, the
// gauges and notice of the empty screens, and the right-hand panels of the
// equipment, items, documents and shop screens. Each draws once per frame
// through the menu drawing kit and keeps its animation in the MenuBlock.
#pragma once
#include <string_view>
#include <vector>

#include "guest/types.h"

// The header ticker: nine short lowercase texts, shown one after the other.
inline constexpr u32 kTickerTexts = 9;
extern const GuestAddr kTickerTable[kTickerTexts];

// The header box, its two sweeps, the character mark and the ticker. Id routine.
u32 Menu_Header(u32 block) noexcept;
// The status-page health bar at (x, y).
void Menu_Health(i32 x, i32 y) noexcept;
// The shown points rolling toward the spendable points, at (x, y) in colour.
void Menu_Points(i32 x, i32 y, u32 colour) noexcept;
// The weapon panels at (x, y) from slot base s.
void Menu_Weapons(GuestAddr block, i32 x, i32 y, u32 s) noexcept;
// A 64 x 32 weapon icon at (x, 40) into slot s + slot, then its page.
void Menu_WeaponIcon(i32 x, u32 u, u32 v, u32 clut, u32 tpage, u32 s, u32 slot) noexcept;
// The count and maximum of the weapon slot, or the pictures that stand for them.
void Menu_AmmoCount(u32 flags, u32 slot_index, i32 x, u32 c1, u32 c2) noexcept;
void Menu_Gauges(GuestAddr block, i32 x, i32 y) noexcept;
// A darkened screen with a centred text and the gauges under it.
void Menu_Notice(GuestAddr block, GuestAddr text) noexcept;
void Menu_Panels() noexcept;
// Four columns of shimmering cells of `width` x 20 from y down to 112 (y 32)
// or 204.
void Menu_PanelRow(i32 x, i32 step, i32 y, i32 width) noexcept;

// The GameText units of a plain text: letters and digits as their codes, a
// blank 0, '.' 5, '?' 0x3F, '\n' a line break; the apostrophe and the comma,
// which have no glyph code of their own, a blank; then the end unit.
std::vector<u16> Menu_TextUnits(std::string_view s);
