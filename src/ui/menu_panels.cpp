// The shared panels of the menu pages: header, health, points, weapons,
// gauges, notice and the right-hand panels.
#include "ui/menu_panels.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "world/game_over.h"
#include "world/game_text.h"

// The ticker's texts in the order they are shown.
const GuestAddr kTickerTable[kTickerTexts] = {0x739D48, 0x739D24, 0x739D08, 0x739CF4, 0x739CE0,
                                              0x739CC0, 0x739C98, 0x739C8C, 0x739C58};

namespace {

// Red sits in the low byte, green in the second and blue in the third. That leaves bit 31 free for
// kMenuSemi, which callers or in where a picture should blend.
constexpr u32 kGrey = 0x808080;
constexpr u32 kDim = 0x707070;
constexpr u32 kGreen = 0x68C040;  // (64, 192, 104)
constexpr u32 kWhite = 0xFFFFFF;
constexpr u32 kCellOrange = 0x003080;  // (128, 48, 0)
constexpr u32 kCellBlue = 0x402000;    // (0, 32, 64)
constexpr u16 kClutPanel = 0x7C8E;
constexpr u16 kClutIcon = 0x7C80;
constexpr u32 kPageMenu = 12;
constexpr u32 kPageShade = 13;
constexpr u32 kPageLight = 77;
constexpr u32 kPageIcon = 141;
// Length in pixels of a full health bar. Menu_Health scales the shown health against the maximum
// to this range.
constexpr i32 kBarLength = 112;

u32 Frame() noexcept { return Gs().frame_counter; }

void Pic(GuestAddr list, i32 x, i32 y, u32 page, u32 clut, u32 colour, u32 slot) noexcept {
    Menu_DrawFrames(list, x, y, page, clut, colour, slot);
}

// A sprite through a scratch rectangle; colour bit 31 asks for semi-transparency.
void Spr(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, u32 slot) noexcept {
    // Menu_Sprite takes its rectangle as a guest address, so it is built in scratch memory.
    // Scratch_Free gets a size and no address, so the allocation and the release must name the
    // same size and stay paired.
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    // The flag bit is split from the colour here: kGrey | kMenuSemi goes on as colour 0x808080
    // with semi-transparency 1. Pic, by contrast, hands the word over whole.
    Menu_Sprite(rect, u, v, clut, colour & 0xFFFFFF, (colour & kMenuSemi) != 0 ? 1 : 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

void TileAt(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 blend, u32 slot) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Tile(rect, colour, blend, slot);
    Scratch_Free(sizeof(GfxRect));
}

// Corners top-left, top-right, bottom-left, bottom-right of (x0, y0)-(x1, y1).
void Shade(i32 x0, i32 y0, i32 x1, i32 y1, u32 c0, u32 c1, u32 c2, u32 c3, u32 slot) noexcept {
    const GuestAddr pts = Scratch_Alloc(16);
    // Eight 16-bit values fill the 16 scratch bytes as four x, y pairs. A call with (23, 24, 120,
    // 56) gives (23, 24), (120, 24), (23, 56), (120, 56), so c0 and c1 colour the top edge and c2
    // and c3 the bottom.
    const i16 v[8] = {static_cast<i16>(x0), static_cast<i16>(y0), static_cast<i16>(x1), static_cast<i16>(y0),
                      static_cast<i16>(x0), static_cast<i16>(y1), static_cast<i16>(x1), static_cast<i16>(y1)};
    g_write(pts, v, sizeof v);
    Menu_ShadeQuad(pts, c0, c1, c2, c3, slot);
    Scratch_Free(16);
}

// Sets the texture page for the sprites of a slot, which carry none themselves. Callers here link
// it after those sprites, as suits an ordering table that draws the latest link of a slot first;
// keep that order.
void Mode(u32 slot, u32 page) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // With no packet to be had the page change is dropped instead of being written through address
    // 0.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, page, 0);
    OtAdd(Ot_Slot(slot), p);
}

// The shimmer of the cells: a is 1 while bit 1 of the frame counter is clear,
// b while bit 2 is.
u32 ShimmerA() noexcept { return (Frame() & 2) == 0 ? 1 : 0; }
// Together the pair (a, b) repeats every 8 frames, two frames a step: (1, 1), (0, 1), (1, 0), (0,
// 0).
u32 ShimmerB() noexcept { return (Frame() & 4) == 0 ? 1 : 0; }

ObjectRecord& Player() noexcept { return g_ref<ObjectRecord>(Gs().objects); }

// Item_Find searches guest memory, so it needs the address of the weapon slots inside the progress
// block, not a reference to them.
GuestAddr WeaponList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons); }

// The running highlight's column along the health bar.
i32 g_run_pos = 0;

}  // namespace

std::vector<u16> Menu_TextUnits(std::string_view s) {
    std::vector<u16> out;
    for (char c : s) {
        switch (c) {
            case ' ':
            case '\'':
            case ',': out.push_back(0x0000); break;
            case '.': out.push_back(0x0005); break;
            case '?': out.push_back(0x003F); break;
            case '\n': out.push_back(0x4000); break;
            // The cast through u8 keeps a char above 0x7F in 0x0080 to 0x00FF; where char is
            // signed it would otherwise widen to 0xFF80 and up.
            default: out.push_back(static_cast<u8>(c)); break;
        }
    }
    // An empty text still yields this one unit, so the result can be handed on as a terminated
    // text. "ok?" gives 0x6F, 0x6B, 0x3F and the end unit.
    out.push_back(kGameTextEndUnit);
    return out;
}

u32 Menu_Header(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const GameState& gs = Gs();
    // The six lines form two facing brackets, the left one open from x 38 and the right one from x
    // 105, so the middle of the top and bottom edges stays clear.
    Menu_Line(24, 24, 38, 24, kGrey, 0, 100);
    Menu_Line(24, 87, 38, 87, kGrey, 0, 100);
    Menu_Line(24, 24, 24, 87, kGrey, 0, 100);
    Menu_Line(105, 24, 120, 24, kGrey, 0, 100);
    Menu_Line(105, 87, 120, 87, kGrey, 0, 100);
    Menu_Line(120, 24, 120, 87, kGrey, 0, 100);

    // The phases step on odd frames, one up and one down, so a cycle of 8 takes 16 frames. The
    // mask wraps both ways, 7 + 1 to 0 and 0 - 1 to 7, and on even frames it still brings a stray
    // stored value into range.
    if ((Frame() & 1) != 0) {
        m.sweep_phase[0] = static_cast<i16>((m.sweep_phase[0] + 1) & 7);
        m.sweep_phase[1] = static_cast<i16>((m.sweep_phase[1] - 1) & 7);
    } else {
        m.sweep_phase[0] = static_cast<i16>(m.sweep_phase[0] & 7);
        m.sweep_phase[1] = static_cast<i16>(m.sweep_phase[1] & 7);
    }
    Menu_Sweep(27, 28, m.sweep_phase[0], 1);
    Menu_Sweep(116, 28, m.sweep_phase[1], 255);

    // A character value other than 0 or 1 draws no mark.
    if (gs.progress.character == 1) Pic(0x685138, 72, 23, kPageMenu, kMenuDigitClut, kDim, 2);
    else if (gs.progress.character == 0) Pic(0x685130, 72, 23, kPageMenu, kMenuDigitClut, kDim, 2);

    // ticker[0] is the progress through the current text and grows every fourth frame; ticker[1]
    // is the index of that text.
    if ((Frame() & 3) == 0) ++m.ticker[0];
    // The index is brought into range before it is used to read kTickerTable.
    if (m.ticker[1] >= kTickerTexts) m.ticker[1] = 0;
    if (Menu_SmallText(kTickerTable[m.ticker[1]], 80, 40, m.ticker[0], 0x505050, 100) != 0) {
        m.ticker[0] = 0;
        // Index 8 is the ninth and last text, so the ticker starts over after it.
        if (++m.ticker[1] > 8) m.ticker[1] = 0;
    }

    Spr(24, 24, 64, 64, 64, 0, 0x7CC0, kGrey, 100);
    Mode(100, kPageIcon);
    // Two quads meet at y 56 with the same green, 128, so the shade rises from 16 at the top to
    // 128 and falls back to 16 at y 80 without a seam.
    Shade(23, 24, 120, 56, 0x001000, 0x001000, 0x008000, 0x008000, 200);
    Shade(23, 56, 120, 80, 0x008000, 0x008000, 0x001000, 0x001000, 200);
    Pic(0x6835C8, 72, 24, kPageShade, kClutPanel, kGrey | kMenuSemi, 2);
    return 0;
}

void Menu_Health(i32 x, i32 y) noexcept {
    MenuBlock& m = Mb(kMenuBlock);
    const ObjectRecord& pl = Player();
    const i32 health = pl.health, maximum = pl.max_health;
    i32 length = 0;
    // A maximum of 0 leaves the length at 0 and avoids the division. Otherwise 50 of 200 gives 50
    // * 112 / 200 = 28 pixels, and the clamp holds the result within 0 to 112.
    if (maximum > 0) {
        length = m.health_shown * kBarLength / maximum;
        length = length < 0 ? 0 : (length > kBarLength ? kBarLength : length);
    }
    // Gains climb by 10 a frame while losses show at once: shown 30 with health 45 goes to 40,
    // then 45, but with health 20 it drops straight to 20.
    const i32 shown = m.health_shown + 10 < health ? m.health_shown + 10 : health;
    m.health_shown = static_cast<i16>(shown);

    // Danger is judged on the shown value, so a healing player stays in danger until the bar has
    // climbed past a quarter. With a maximum of 200 that means 50 or less. The frame blinks 16
    // frames on, 16 off.
    const bool danger = shown <= maximum / 4;
    if (danger && (Frame() & 16) != 0) Pic(kGaugeDangerFrame, x - 2, y, kPageMenu, kHudClut, 64, 2);

    const bool bleeding = pl.bleeding != 0;
    u32 frame_colour = kGrey;
    // Bleeding pulses the colour of both frame halves and takes the place of the arrows.
    if (bleeding) frame_colour = Color_Pulse(128, 48, 3);
    else Menu_Arrows(x + 48, y + 8);
    Pic(kGaugeFrameRight, x + 64, y + 8, kPageMenu, kHudClut, frame_colour, 2);
    Pic(kGaugeFrameLeft, x, y, kPageShade, kHudClut, frame_colour, 2);

    // The highlight waits until the bar has settled. Its head moves one pixel every second frame
    // and trails up to 24 columns to the left, fading from 0x484848 down to 0x030303.
    if (shown == health && length > 1) {
        if ((Frame() & 1) != 0) ++g_run_pos;
        // Besides the normal wrap, this catches a head left beyond the end when the bar has become
        // shorter, as g_run_pos outlives the call.
        if (g_run_pos >= length || g_run_pos < 0) g_run_pos = 0;
        for (i32 i = 0; i < 24; ++i) {
            const i32 px = g_run_pos - i;
            if (px < 0) break;
            const u32 level = 0x030303u * static_cast<u32>(24 - i);
            // The texture column moves along with the screen column, so the highlight matches the
            // bar drawn below from u 112.
            Spr(x + px, y, 1, 16, static_cast<u32>(112 + px), 80, kHudClut, level | kMenuSemi, 1);
        }
        Mode(1, kPageMenu);
    }
    const u32 colour = Hud_BarColour(danger || bleeding, shown, maximum);
    Spr(x, y, length, 16, 112, 80, kHudClut, colour | kMenuSemi, 1);
    Mode(1, kPageMenu);
}

void Menu_Points(i32 x, i32 y, u32 colour) noexcept {
    MenuBlock& m = Mb(kMenuBlock);
    const i32 target = Gs().progress.points;
    if (m.points != target) {
        if ((Frame() & 3) == 0) Se_Play(0, 0);
        const i32 d = m.points - target;
        // A third of the gap is closed per frame, so a shown 100 with target 40 goes to 80, then
        // 67. Within 3 of the target the step is 1, because the division would give 0 for a gap of
        // 1 or 2 and the roll would stall. The step carries the sign of the gap, so one
        // subtraction serves both directions.
        const i32 step = (d > 3 || d < -3) ? d / 3 : (d > 0 ? 1 : -1);
        m.points -= step;
    }
    TileAt(x + 24, y, 128, 16, 0x274C11, 1, 3);
    const u32 value = m.points < 0 ? 0u : static_cast<u32>(m.points);
    // Seven cells, 8 pixels apart from x + 72 to x + 120. The digit selects its column in the
    // sheet: a 5 is taken from u 40.
    for (i32 place = 0; place < 7; ++place)
        Spr(x + 72 + 8 * place, y + 4, 8, 11, 8 * Menu_DigitOf(value, place, 7), 0, kMenuDigitClut, colour, 1);
    Spr(x + 132, y + 4, 16, 10, 80, 0, kMenuDigitClut, colour, 1);
    Mode(1, kPageMenu);
    Pic(0x6853C0, x + 8, y, kPageMenu, kClutPanel, kGrey, 2);
    Pic(0x6853C8, x + 152, y, kPageMenu, kClutPanel, kGrey, 2);
    Pic(0x685010, x + 24, y + 1, kPageMenu, kMenuDigitClut, kGrey, 2);
}

void Menu_WeaponIcon(i32 x, u32 u, u32 v, u32 clut, u32 tpage, u32 s, u32 slot) noexcept {
    Spr(x, 40, 64, 32, u, v, clut, kGrey, s + slot);
    Mode(s + slot, tpage);
}

// The item's no-count flag wins over the bonus bit, and both win over the numbers. c1 and c2
// colour the numbers alone; the pictures have their own colours.
void Menu_AmmoCount(u32 flags, u32 slot_index, i32 x, u32 c1, u32 c2) noexcept {
    if ((flags & kItemNoCount) != 0) {
        Pic(0x685CA8, x, 72, kPageMenu, kMenuDigitClut, kDim, 100);
        Pic(0x685CA8, x + 42, 72, kPageMenu, kMenuDigitClut, 0x007070, 100);
        return;
    }
    if ((Gs().progress.bonus_bits & 1) != 0) {
        Pic(kUnlimitedMark, x + 8, 72, kPageMenu, kMenuDigitClut, kDim, 100);
        Pic(kUnlimitedMark, x + 50, 72, kPageMenu, kMenuDigitClut, 0x007070, 100);
        return;
    }
    // The index comes from Item_Find. One at or past kWeaponSlots means that the weapon has no
    // slot to read, so nothing is drawn.
    if (slot_index >= kWeaponSlots) return;
    const InventorySlot& slot = Gs().progress.weapons[slot_index];
    // Negative amounts are shown as 0, since the cast to unsigned would turn them into huge
    // numbers.
    const u32 count = slot.count < 0 ? 0u : static_cast<u32>(slot.count);
    const u32 maximum = slot.maximum < 0 ? 0u : static_cast<u32>(slot.maximum);
    Menu_Number8(x, 72, 4, 0, c1, count, 100);
    Menu_Number8(x + 42, 72, 4, 0, c2, maximum, 100);
}

void Menu_Weapons(GuestAddr, i32 x, i32 y, u32 s) noexcept {
    const GameState& gs = Gs();
    const u32 frame_slot = s + 2;
    Pic(0x6846C8, x + 88, y, kPageShade, kClutPanel, kGrey | kMenuSemi, frame_slot);
    Pic(0x683600, x + 88, y, kPageShade, kClutPanel, kGrey | kMenuSemi, frame_slot);
    Pic(0x683628, x + 88, y + 56, kPageShade, kClutPanel, kGrey | kMenuSemi, frame_slot);
    Pic(0x684FE8, x + 48, y, kPageMenu, kMenuDigitClut, kGreen | kMenuSemi, frame_slot);
    Pic(0x685048, x + 8, y + 8, kPageMenu, kMenuDigitClut, kDim, frame_slot);

    // The word packs two weapons: 0x0203 means main weapon 3 and sub-weapon 2.
    const u32 main = gs.progress.weapon_word & 0xFF;
    const u32 sub = gs.progress.weapon_word >> 8;
    const ItemInfo mi = ItemInfo_Get(main);
    const u32 count_colour = kGrey, max_colour = 0x008080;  // (128, 128, 0)
    // A wide icon takes up both cells, so the sub-weapon is not drawn in this branch even when the
    // word names one.
    if (main != 0 && (mi.flags & kItemWideIcon) != 0) {
        Pic(0x6849D8, x + 88, y + 8, kPageShade, kClutPanel, kGrey | kMenuSemi, s + 400);
        Pic(0x6849D8, x + 88, y + 8, kPageLight, kClutPanel, kWhite, s + 700);
        // The icon and ammunition positions are screen coordinates that do not follow x and y.
        // They fit the panel at (128, 24), where MenuMode_Enter places it.
        Spr(152, 40, 128, 32, mi.icon_u, mi.icon_v, kClutIcon, kGrey, s + 500);
        Mode(s + 500, kPageIcon);
        Pic(0x6857A0, x + 58, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
        Pic(0x685058, x + 80, y + 28, kPageMenu, kClutPanel, kGrey, s + 600);
        Pic(0x6857A8, x + 110, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
        Menu_AmmoCount(mi.flags, Item_Find(WeaponList(), kWeaponSlots, main), 218, count_colour, max_colour);
    } else {
        Pic(0x685050, x + 88, y + 8, kPageMenu, kMenuDigitClut, kDim, s + 400);
        Pic(0x6846D8, x + 88, y + 8, kPageShade, kClutPanel, kGrey | kMenuSemi, s + 400);
        Pic(0x6846D8, x + 88, y + 8, kPageLight, kClutPanel, kWhite, s + 700);
        if (main != 0) {
            Menu_WeaponIcon(144, mi.icon_u, mi.icon_v, kClutIcon, kPageIcon, s, 500);
            Pic(0x6857A0, x + 28, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
            Pic(0x685058, x + 40, y + 28, kPageMenu, kClutPanel, kGrey, s + 600);
            Pic(0x6857A8, x + 60, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
            Menu_AmmoCount(mi.flags, Item_Find(WeaponList(), kWeaponSlots, main), 138, count_colour, max_colour);
        }
        if (sub != 0) {
            // Sub-weapons are items too, numbered from 16: sub 2 is item 18. Sub 9 is item 25,
            // which has its icon on another page with its own palette, while its count still
            // follows the item's flags.
            const u32 sub_id = 16 + sub;
            const ItemInfo si = ItemInfo_Get(sub_id);
            if (sub == 9) Menu_WeaponIcon(224, 64, 64, 0x7F00, 155, s, 500);
            else Menu_WeaponIcon(224, si.icon_u, si.icon_v, kClutIcon, kPageIcon, s, 500);
            Pic(0x6857A0, x + 108, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
            Pic(0x685058, x + 120, y + 28, kPageMenu, kClutPanel, kGrey, s + 600);
            Pic(0x6857A8, x + 140, y + 20, kPageMenu, kClutPanel, kGrey, s + 600);
            Menu_AmmoCount(si.flags, Item_Find(WeaponList(), kWeaponSlots, sub_id), 218, count_colour, max_colour);
        }
    }

    // Each cell is an orange and a blue layer whose texture origins shift with a and b. Orange
    // starts at (176, 128) when both are 0 and at (178, 129) when both are 1, blue at (178, 130)
    // and (179, 132).
    const u32 a = ShimmerA(), b = ShimmerB();
    for (i32 row = 0; row < 2; ++row)
        for (i32 col = 0; col < 4; ++col) {
            const i32 cx = x + 8 + 40 * col, cy = y + 8 + 24 * row;
            Spr(cx, cy, 40, 24, 176 + 2 * a, 128 + b, kClutPanel, kCellOrange | kMenuSemi, s + 800);
            Spr(cx, cy, 40, 24, 178 + b, 130 + 2 * a, kClutPanel, kCellBlue | kMenuSemi, s + 800);
        }
    Mode(s + 800, kPageMenu);
}

void Menu_Gauges(GuestAddr, i32 x, i32 y) noexcept {
    Pic(0x6848B8, x, y + 8, kPageShade, kClutPanel, kGrey, 1);
    const u32 a = ShimmerA(), b = ShimmerB();
    for (i32 row = 0; row < 2; ++row)
        for (i32 dx : {-88, -29, 30}) {
            const i32 cx = x + dx, cy = y + 28 * row;
            Spr(cx, cy, 59, 28, 176 + 2 * a, 128 + b, kClutPanel, kCellOrange | kMenuSemi, 1);
            // 130 - 2a as given (the other panels use 130 + 2a).
            Spr(cx, cy, 59, 28, 178 + b, 130 - 2 * a, kClutPanel, kCellBlue | kMenuSemi, 1);
        }
    Mode(1, kPageMenu);
}

void Menu_Notice(GuestAddr block, GuestAddr text) noexcept {
    TileAt(0, 0, 320, 240, 0x404040, 3, 2);
    Text_Draw(text, static_cast<u32>(Text_Left(text)), 108, 100, kGrey, 1, 0);
    // Around x 160 the cells cover x 72 to 249 and y 96 to 152, so the text at y 108 lies within
    // them.
    Menu_Gauges(block, 160, 96);
}

void Menu_PanelRow(i32 x, i32 step, i32 y, i32 width) noexcept {
    // The bottom edge depends on y being exactly 32. The height should be a multiple of 20, or the
    // last row runs past it: 32 to 112 and 124 to 204 both give four rows.
    const i32 bottom = y == 32 ? 112 : 204;
    const u32 a = ShimmerA(), b = ShimmerB();
    for (i32 col = 0; col < 4; ++col)
        for (i32 cy = y; cy < bottom; cy += 20) {
            const i32 cx = x + step * col;
            Spr(cx, cy, width, 20, 176 + 2 * a, 128 + b, kClutPanel, kCellOrange | kMenuSemi, 800);
            // 0xB2 is 178 and even, so the or gives 178 or 179, the same as 178 + b.
            Spr(cx, cy, width, 20, 0xB2 | b, 130 + 2 * a, kClutPanel, kCellBlue | kMenuSemi, 800);
        }
    Mode(800, kPageMenu);
}

void Menu_Panels() noexcept {
    Pic(0x683600, 216, 24, kPageShade, kClutPanel, kGrey | kMenuSemi, 2);
    Pic(0x684FF8, 176, 24, kPageMenu, kMenuDigitClut, kGreen | kMenuSemi, 2);
    Pic(0x6853B0, 216, 24, kPageMenu, kMenuDigitClut, kGrey, 2);
    Pic(0x683628, 216, 115, kPageShade, kClutPanel, kGrey | kMenuSemi, 2);
    Pic(0x6852D8, 216, 115, kPageMenu, kMenuDigitClut, kGrey, 2);
    Pic(0x684708, 216, 164, kPageShade, kClutPanel, kGrey, 1);
    Pic(0x684938, 216, 205, kPageShade, kClutPanel, kGrey, 1);
    // The upper grid spans x 136 to 296 and the lower, with wider cells, x 128 to 304.
    Menu_PanelRow(136, 40, 32, 40);
    Menu_PanelRow(128, 44, 124, 44);
}

// The header is registered because MenuMode_Enter calls it by routine id; it calls the other
// panels directly.
VSN_ROUTINE_TABLE(ui_menu_panels, VSN_ROUTINE(Menu_Header));
