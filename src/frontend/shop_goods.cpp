// The weapon, recovery-item and special-item sub-shops: their wrappers, state
// routines, the goods rings and panels (see shop.h).
#include <cstddef>

#include "frontend/shop.h"
#include "frontend/shop_kit.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/inventory_slot.h"
#include "world/ascii_text.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "world/game_over.h"
#include "world/game_text.h"
#include "world/item_stock.h"

using namespace shop_kit;

namespace {

constexpr u32 kPageItemIcons = 149, kPageFileIcons = 135;
constexpr u16 kItemIconClut = 0x7C40, kFileIconClut = 0x7D00;
constexpr u32 kHighlightNarrow = kMenuHighlightNarrow, kHighlightWide = kMenuHighlightWide;
// The bought states test ++counter > kHandOver, so with the counter starting at 0 the goods change
// hands on the 61st call. kFillFull is both the cap of the growing stat bars and the value a state
// writes to show them fully grown at once.
constexpr i16 kHandOver = 60, kFillFull = 100;
constexpr i32 kSideRow = 168;  // the side ornaments' row
constexpr u32 kMessageBytes = 512;

// The guest addresses of a work record's two goods lists.
GuestAddr WeaponsOf(GuestAddr work) noexcept { return work + offsetof(ShopWork, weapons); }
// The recovery and special-item sub-shops share this one list. Their wrappers refill it before
// they dispatch a state, so a state routine sees its own goods there and must not expect entries
// to outlast the call.
GuestAddr GoodsOf(GuestAddr work) noexcept { return work + offsetof(ShopWork, goods); }
GameState& G() noexcept { return Gs(); }
GuestAddr WeaponList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons); }
GuestAddr RecoveryList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery); }
// The index is not checked. Callers pass a loop index below the slot count, or a find result
// already compared with kNoSlot.
InventorySlot& SlotAt(GuestAddr list, u32 k) noexcept { return g_ref<InventorySlot>(list + sizeof(InventorySlot) * k); }
u32 CharacterBit() noexcept { return Item_CharMask(G().progress.character); }

// Prices are compared unsigned: equal points buy and leave 0.
bool Afford(u32 price) noexcept { return static_cast<u32>(G().progress.points) >= price; }

// The browse keys. The delay after a move swallows every key; returns the
// key that acted (0 none).
u16 BrowseKeys(ShopWork& w, u8& cursor, u32 count, bool sound_on_change) noexcept {
    // The countdown runs before the pad is read, and nothing is remembered: after a move the next
    // 16 calls (kBrowseDelay) return 0, and a press made in them is lost rather than queued.
    if (w.delay != 0) {
        --w.delay;
        return 0;
    }
    const u16 p = Pressed();
    const u8 before = cursor;
    // A direction outranks cancel and confirm pressed in the same frame, and right outranks left,
    // so a call either moves the cursor or leaves the list, not both. Callers rely on this when
    // they read the chosen entry before calling.
    if (p & (kPadRight | kPadLeft)) {
        // With sound_on_change false the press itself sounds, even when a list of one leaves the
        // cursor where it was. With it true the sound waits until the cursor has really changed.
        if (!sound_on_change) Se_Play(0, kSeTurn);
        w.delay = kBrowseDelay;
        // Right wraps at the end: with count 3 and cursor 2, 3 >= 3 gives 0. The >= also brings a
        // cursor beyond a shortened list back to 0. Left wraps from 0 to count - 1, and an empty
        // list keeps 0 so that the subtraction cannot run below zero.
        if (p & kPadRight) cursor = cursor + 1u >= count ? 0 : static_cast<u8>(cursor + 1);
        else cursor = cursor == 0 ? static_cast<u8>(count == 0 ? 0 : count - 1) : static_cast<u8>(cursor - 1);
        if (sound_on_change && cursor != before) Se_Play(0, kSeTurn);
        return (p & kPadRight) ? kPadRight : kPadLeft;
    }
    if (p & kPadCancel) return kPadCancel;
    if (p & kPadConfirm) return kPadConfirm;
    return 0;
}

// The yes/no keys of a question: 0, or the confirm or cancel that acted.
u16 QuestionKeys(ShopWork& w) noexcept {
    // A change of answer returns 0, so the calling state stays on the question. Confirm is
    // returned for both answers, so the caller must then look at w.answer, where 0 leads on to the
    // purchase.
    const u16 p = Pressed();
    if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, kSeMove);
        // There are two answers, so left and right both flip the low bit, and the choice wraps by
        // itself.
        w.answer ^= 1;
        return 0;
    }
    if (p & kPadCancel) {
        Se_Play(0, kSeCancel);
        return kPadCancel;
    }
    if (p & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        return kPadConfirm;
    }
    return 0;
}

// The row is fixed at 172. Passing a growing counter as `units` makes the text type itself out,
// two units a call for 2 * counter, while a large constant such as 256 shows it at once.
void Message(GuestAddr text, i32 x, i32 units, u32 colour) noexcept {
    Text_Draw(text, static_cast<u32>(x), 172, units, colour, 1, 1);
}

// "You bought the", the goods' name and the closing text, typed.
void BoughtMessage(u32 item, i32 units) noexcept {
    // The sentence is put together again on each call. The second Msg_Concat has buf as both
    // target and first source, so it appends the closing text to what the first one built.
    const GuestAddr buf = Scratch_Alloc(kMessageBytes);
    Msg_Concat(buf, kShopTextBought, ItemInfo_Get(item).name);
    Msg_Concat(buf, buf, kShopTextClosing);
    Message(buf, 32, units, kGrey);
    Scratch_Free(kMessageBytes);
}

// The confirm states call this after QuestionKeys, so an answer flipped in this frame is already
// the one marked.
void WillBuy(const ShopWork& w) noexcept {
    Message(kShopTextWillBuy, 32, 256, kGrey);
    Menu_YesNo(148, 188, w.answer, 1);
}

// A back-to-browse of the message states.
void BackToBrowse(ShopWork& w) noexcept {
    // kSubBrowse serves the weapon, recovery and special-item sub-shops alike, so their browse
    // states must keep the same number. Clearing fill and counter makes the stat bars grow and the
    // next message type from the start. The caller goes on to draw its message once more in this
    // frame.
    Se_Play(0, kSeCancel);
    w.sub_state = kSubBrowse;
    w.fill = 0;
    w.counter = 0;
}

// Unlike BackToBrowse this changes the state of the shop itself, not the sub-state, so the
// sub-shop is left altogether.
void BackToMenu(GuestAddr work) noexcept {
    ShopWork& w = W(work);
    Se_Play(0, kSeCancel);
    Shop_SetState(work, kShopAtMenu);
    w.fill = 0;
    w.counter = 0;
}

// The cursor comes in by reference because weapons and special items keep separate ones. Once
// bought, the goods drop out of the list that the wrapper builds on its next call, so the old
// index could lie past the end. Entry 0 with angle 0 is a matching pair, so the ring does not have
// to turn.
void ResetAfterPurchase(ShopWork& w, u8& cursor) noexcept {
    cursor = 0;
    w.angle = 0;
    w.answer = 0;
    w.fill = 0;
    w.counter = 0;
    w.sub_state = kSubBrowse;
}

// The count is signed in the work record. Without the clamp a negative value would turn into a
// huge unsigned one and pass the bounds test of Shop_Entry.
u32 ItemCount(const ShopWork& w) noexcept { return static_cast<u32>(w.item_count < 0 ? 0 : w.item_count); }
ShopGoodsEntry Weapon(GuestAddr work) noexcept {
    // The entry is looked up from the cursor on every call and not kept between frames. A purchase
    // that runs over many frames therefore depends on the cursor and the list order staying as
    // they were.
    const ShopWork& w = W(work);
    return Shop_Entry(WeaponsOf(work), w.count, w.cursor);
}
ShopGoodsEntry Item(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    return Shop_Entry(GoodsOf(work), ItemCount(w), w.cursor);
}
ShopGoodsEntry File(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    return Shop_Entry(GoodsOf(work), w.file_count, w.file_cursor);
}

// The frame lists of an icon: 64 x 32 when narrow, else 128 x 32.
void Icon(const ItemInfo& info, i32 x_narrow, i32 x_wide, i32 y, u16 clut, u32 page, u32 colour, u32 slot) noexcept {
    // The two x values let the caller centre either width: around 160, x - 32 puts a narrow icon
    // at 128 to 192 and x - 64 puts a wide one at 96 to 224.
    const bool narrow = (info.flags & kItemNarrowIcon) != 0;
    Shop_Sprite(slot, narrow ? x_narrow : x_wide, y, narrow ? 64 : 128, 32, info.icon_u, info.icon_v, clut, page,
                colour);
}

}  // namespace

// ---- shared pieces ----

void Shop_Sprite(u32 slot, i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u16 clut, u32 tpage, u32 colour) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    // `colour` carries two things: the low 24 bits are the tint, and the kMenuSemi bit is split
    // off as the semi-transparency argument.
    Menu_Sprite(rect, u, v, clut, colour & 0xFFFFFF, (colour & kMenuSemi) != 0, slot);
    Scratch_Free(sizeof(GfxRect));
    // The page's mode packet after the sprite: drawn first within the slot.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, tpage, 0);
    OtAdd(Ot_Slot(slot), m);
}

void Shop_PointsMark(i32 x, i32 y, u32 colour, u32 slot) noexcept {
    Shop_Sprite(slot, x, y, 16, 10, 80, 0, kFrameClut, kPagePanel, colour);
}

// The list holds guest addresses of entries, four bytes apiece, not the entries themselves. The
// limit of 16 matches the one the wrappers fill up to. An index out of range or a zero address
// gives a default entry, so callers can use the result without a test of their own.
ShopGoodsEntry Shop_Entry(GuestAddr list, u32 count, u32 k) noexcept {
    if (k >= count || k >= 16) return ShopGoodsEntry{};
    const GuestAddr e = g_u32(list + 4 * k);
    return e == 0 ? ShopGoodsEntry{} : g_ref<ShopGoodsEntry>(e);
}

// ---- the rings ----

i32 Shop_RingTurn(u32 count, u32 cursor, GuestAddr angle) noexcept {
    // Angles run to 4096 for a full turn. The early return keeps an empty ring away from the
    // division below.
    if (count == 0) return 0;
    const u16 a = static_cast<u16>(4096 / count);
    // The ring turns against the cursor to bring the chosen entry to the front at angle 0. With
    // four goods the spacing is 1024, so cursor 1 asks for -1024, which is 3072 once masked to a
    // full turn.
    const i32 target = -static_cast<i32>(cursor * (a & 0xFFFu));
    const i32 now = g_i16(angle);
    // The rate handed over is a sixteenth of the spacing, 64 for four goods, in keeping with the
    // 16 calls for which BrowseKeys ignores the pad after a move.
    i32 step = Angle_Approach(now, (a >> 4) & 0xFF, target);
    // Exactly half a turn away both directions are equally short, so the held left key decides.
    // This happens with two goods, whose spacing is 2048 = 0x800. After the first step the
    // distance is no longer a half, so the test does not reverse the turn again.
    if (((target - now) & 0xFFF) == 0x800 && (g_u16(kPad1Held) & kPadLeft) != 0) step = -step;
    // The stored angle stays within 0 to 4095, so reading it back as a signed 16-bit value cannot
    // make it negative. The step is returned so that callers can tell a resting ring (0) from a
    // turning one.
    g_set_i16(angle, static_cast<i16>((now + step) & 0xFFF));
    return step;
}

// Places the goods on a circle in space. The camera matrix holds the pitch, the current turn and
// the distance, while a second matrix holds the fixed place of an entry on the circle. Each point
// is projected, and r.item draws the goods at the screen position and depth that come out. The
// result is the turn made in this call.
i32 Shop_Ring3D(GuestAddr work, const ShopRing& r) noexcept {
    if (r.count == 0) return 0;
    const i32 step = Shop_RingTurn(r.count, r.cursor, r.angle);
    const u16 a = static_cast<u16>(4096 / r.count);
    const GuestAddr camera = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr ring = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
    const GuestAddr point = Scratch_Alloc(sizeof(ShortVector));
    const GuestAddr sxy = Scratch_Alloc(16);  // the point (two f32), the depth cue, the flag
    g_fill(camera, 0, sizeof(GeomMatrix));
    // The ring's current angle goes into the camera, so turning the ring means changing this one
    // matrix while the entries keep their places. Shop_RingTurn has already stored the new angle
    // by this point.
    g_ref<ShortVector>(angles) = ShortVector{r.pitch, g_i16(r.angle), 0, 0};
    RotMatrix(angles, camera);
    GeomMatrix& cam = g_ref<GeomMatrix>(camera);
    cam.t[0] = 0;
    cam.t[1] = r.lift;
    cam.t[2] = r.distance;
    // The arrows are held back while the ring is moving and when there is nothing else to turn to.
    if (r.arrows && step == 0 && r.count > 1) {
        Shop_ArrowsL(r.left_x, r.arrows_y);
        Shop_ArrowsR(r.right_x, r.arrows_y);
    }
    for (u32 k = 0; k < r.count; ++k) {
        // Entry k sits at k spacings: 0, 1024, 2048 and 3072 for four goods. With three the
        // division gives 1365, leaving one unit of the full turn over.
        g_ref<ShortVector>(angles) = ShortVector{0, static_cast<i16>(k * a), 0, 0};
        g_fill(ring, 0, sizeof(GeomMatrix));
        RotMatrix(angles, ring);
        // ApplyMatrixSV writes its result over its input, so the starting point on the z axis has
        // to be set again for each entry.
        g_ref<ShortVector>(point) = ShortVector{0, 0, r.radius, 0};
        ApplyMatrixSV(ring, point, point);
        SetRotMatrix(camera);
        SetTransMatrix(camera);
        const i32 d = RotTransPers(point, sxy, sxy + 8, sxy + 12);
        const ScreenPoint p = g_ref<ScreenPoint>(sxy);
        if (r.item != nullptr) r.item(work, k, static_cast<i32>(p.x), static_cast<i32>(p.y), d);
    }
    // Scratch_Free is told a size, not an address, so the frees mirror the allocations in reverse
    // order. A new buffer needs its free at the mirrored place.
    Scratch_Free(16);
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(sizeof(GeomMatrix));
    return step;
}

// The angle is handed over by guest address because the ring writes the turned angle back into the
// work record.
void WS_Carousel(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    const ShopRing r{w.count, w.cursor, static_cast<GuestAddr>(work + offsetof(ShopWork, angle)),
                     2432,    -288,     832,
                     440,     true,     200,
                     120,     118,      WS_Item};
    Shop_Ring3D(work, r);
}

// Uses the same geometry as the weapon ring but its own count, cursor and drawing callback. The
// angle field is shared, which is why the sub-shops' init states set it to 0.
void FS_Carousel(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    const ShopRing r{w.file_count, w.file_cursor, static_cast<GuestAddr>(work + offsetof(ShopWork, angle)),
                     2432,         -288,          832,
                     440,          true,          200,
                     120,          118,           FS_Item};
    Shop_Ring3D(work, r);
}

// The cursor's highlight, pulsing, semi-transparent.
static void Highlight(bool narrow, i32 x, i32 y, u32 slot) noexcept {
    Frames(narrow ? kHighlightNarrow : kHighlightWide, x, y, Color_Pulse(0xC0C0C0, 0x606060, 5) | kMenuSemi, slot,
           kPagePanel);
}

void WS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept {
    const ShopWork& w = W(work);
    const ShopGoodsEntry e = Shop_Entry(WeaponsOf(work), w.count, k);
    const ItemInfo info = ItemInfo_Get(e.item);
    const bool narrow = (info.flags & kItemNarrowIcon) != 0;
    // Goods further back are darker: depth 100 gives 192 - 50 = 142 and depth 200 gives 92. Grey
    // keeps just the low byte, so the formula needs a depth no greater than 385; past that the
    // level would go below 0 and wrap round to bright.
    const u32 h = Grey(192 - d / 2);
    const u32 slot = static_cast<u32>(d);
    // The depth doubles as the ordering slot, and higher slots lie further back. The highlight
    // therefore goes one slot behind the icon, and the price below goes one slot in front of it.
    if (k == w.cursor) Highlight(narrow, x, y, slot + 1);
    Icon(info, x - 32, x - 64, y + 12, kWeaponIconClut, kPageWeaponIcons, h, slot);
    // A weapon's price comes from the price table, not from its shop entry, and an item number
    // beyond the table counts as 0. WS_Confirm charges by the same expression; the two must stay
    // equal or the price shown is not the price paid.
    const u32 price = e.item < kShopPricedWeapons ? Shop_WeaponPrice(e.item).price : 0;
    Menu_Number11(x - 32, y + 40, 6, 0, h, price, slot - 1);
    // The mask keeps the middle byte, which is green, so the mark is a green that fades with depth
    // along with the grey of the digits.
    Shop_PointsMark(x + 16, y + 40, h & 0xFF00, slot - 1);
}

void FS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept {
    const ShopWork& w = W(work);
    const ShopGoodsEntry e = Shop_Entry(GoodsOf(work), w.file_count, k);
    const ItemInfo info = ItemInfo_Get(e.item);
    const u32 h = Grey(192 - d / 2);
    const u32 slot = static_cast<u32>(d);
    // The icons here are drawn 64 wide whatever the item's flags say, so the narrow highlight is
    // passed as a constant.
    if (k == w.file_cursor) Highlight(true, x, y, slot + 1);
    Shop_Sprite(slot, x - 32, y + 12, 64, 32, info.icon_u, info.icon_v, kFileIconClut, kPageFileIcons, h);
    // For special items the price is read from the shop entry itself, the same field that
    // FS_Confirm charges.
    Menu_Number11(x - 32, y + 40, 6, 0, h, e.price, slot - 1);
    Shop_PointsMark(x + 16, y + 40, h & 0xFF00, slot - 1);
}

// This ring is flat: the entries are turned about the vertical axis, and the resulting x and z are
// used directly as screen offsets, with no projection. The panel of owned recovery items beside it
// is drawn even when nothing is on sale.
void IS_Carousel(GuestAddr work) noexcept {
    ShopWork& w = W(work);
    const u32 count = ItemCount(w);
    if (count != 0) {
        const i32 step = Shop_RingTurn(count, w.cursor, work + offsetof(ShopWork, angle));
        if (step == 0) {
            Shop_ArrowsL(128, 120);
            Shop_ArrowsR(48, 120);
        }
        const u16 a = static_cast<u16>(4096 / count);
        const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
        const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
        const GuestAddr point = Scratch_Alloc(sizeof(ShortVector));
        for (u32 k = 0; k < count; ++k) {
            g_fill(m, 0, sizeof(GeomMatrix));
            // Here the turn is added to each entry's own angle, as there is no camera matrix. The
            // angle is read from the work record after Shop_RingTurn has updated it, so the
            // drawing matches this frame's step.
            g_ref<ShortVector>(angles) = ShortVector{0, static_cast<i16>(W(work).angle + k * a), 0, 0};
            RotMatrix(angles, m);
            g_ref<ShortVector>(point) = ShortVector{0, 0, 45, 0};
            ApplyMatrixSV(m, point, point);
            const ShortVector p = g_ref<ShortVector>(point);
            // The ring is centred on (88, 60) with a radius of 45. An entry at angle 0 keeps z =
            // 45 and lands at (88, 105), the lowest point, which serves as the front. A quarter
            // turn away z is 0, so that entry lies level with the centre at y 60.
            IS_Item(work, k, 88 + p.x, 60 + p.z);
        }
        Scratch_Free(sizeof(ShortVector));
        Scratch_Free(sizeof(ShortVector));
        Scratch_Free(sizeof(GeomMatrix));
    }
    // The stock beside the ring.
    Frames(0x65F5B8, 240, 41, kGrey, 15);
    Frames(0x684FF0, 208, 41, kGrey, 15);
    const GuestAddr text = Scratch_Alloc(16);
    for (u32 k = 0; k < kRecoverySlots; ++k) {
        // Rows are 18 apart and names start at 51. IS_Bought draws its blinking name with the same
        // figures, so a change here has to be made there too.
        const i32 row = static_cast<i32>(18 * k);
        Frames(0x65F600, 232, 49 + row, kGrey, 15);
        const InventorySlot& s = SlotAt(RecoveryList(), k);
        // An empty slot keeps its row frame but gets no name or count.
        if (s.used == 0) continue;
        Text_Draw(ItemInfo_Get(s.item).name, 184, static_cast<u32>(51 + row), 256, kGrey, 15, 0);
        // Two i16 values: at most 14 bytes with the zero.
        Guest_Sprintf(text, kShopCountFormat, static_cast<u32>(static_cast<i32>(s.count)),
                      static_cast<u32>(static_cast<i32>(s.maximum)));
        Text_Ascii(280, 58 + row, 0, text);
    }
    Scratch_Free(16);
    Frames(0x65F710, 232, 159, kGrey, 15);
}

void IS_Item(GuestAddr work, u32 k, i32 x, i32 y) noexcept {
    const ShopWork& w = W(work);
    const ShopGoodsEntry e = Shop_Entry(GoodsOf(work), ItemCount(w), k);
    const ItemInfo info = ItemInfo_Get(e.item);
    const bool mine = k == w.cursor;
    // With no depth to go by, the chosen entry stands out by colour and slot: full grey in slot 50
    // against a quarter of that brightness in slot 55, which lies further back.
    const u32 colour = mine ? kGrey : 0x202020;
    const u32 slot = mine ? 50 : 55;
    if (mine) Highlight(true, x, y, slot);
    Shop_Sprite(slot, x - 32, y + 4, 64, 32, info.icon_u, info.icon_v, kItemIconClut, kPageItemIcons, colour);
    Menu_Number11(x - 32, y + 36, 6, 0, colour, e.price, slot);
    Shop_PointsMark(x + 16, y + 36, colour & 0xFF00, slot);
}

// ---- panels ----

void WS_Stats(GuestAddr work, u32 weapon) noexcept {
    ShopWork& w = W(work);
    Frames(0x685018, 24, 88, kGrey, 2, kPagePanel);
    Menu_LineFlat(58, 98, 58, 144, 0x68C040, 2);
    // The panel animates itself: every call adds 4, so the bars need 25 calls from 0 to 100. A
    // state that wants them full at once sets w.fill to kFillFull first.
    w.fill = static_cast<i16>(w.fill + 4 > kFillFull ? kFillFull : w.fill + 4);
    static constexpr u32 kColours[3] = {0x4040C0, 0x40C040, 0xC04040};
    static constexpr GuestAddr kLabels[3] = {0x685418, 0x685420, 0x685428};
    static constexpr i32 kLabelX[3] = {6, 24, 0};
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    // The products below are unsigned, so a negative fill has to become 0 before it is used.
    const u32 fill = static_cast<u32>(w.fill < 0 ? 0 : w.fill);
    for (u32 k = 0; k < 3; ++k) {
        const u32 stat = Weapon_Rating(weapon, k);
        const i16 y = static_cast<i16>(102 + 16 * k);
        // At fill 100 a bar is half its rating in pixels, while the number shows the rating
        // itself. For a rating of 80 at fill 50, the bar is 80 * 50 / 200 = 20 wide and the number
        // reads 50 * 80 / 100 = 40; both reach their end, 40 and 80, together.
        g_ref<GfxRect>(rect) = GfxRect{59, y, static_cast<i16>(stat * fill / 200), 10};
        Menu_Tile(rect, kColours[k], 2, 2);
        Frames(kLabels[k], kLabelX[k], static_cast<i32>(100 + 16 * k), kColours[k], 2);
        Menu_Number8(24, static_cast<i32>(108 + 16 * k), 3, 0, kGrey, fill * stat / 100, 100);
    }
    Scratch_Free(sizeof(GfxRect));
    const ItemInfo info = ItemInfo_Get(weapon);
    Icon(info, 56, 24, 48, kWeaponIconClut, kPageWeaponIcons, kGrey, 10);
    Text_Draw(info.name, 132, 48, 256, kNameColour, 10, 0);
    Text_Draw(info.description, 132, 72, 1000, kGrey, 10, 0);
}

void FS_Info(GuestAddr, GuestAddr entry) noexcept {
    // Takes the entry by guest address, with 0 standing for no entry. FileEntryAddr returns that 0
    // when the cursor is outside the list, and a default entry is then shown.
    const ShopGoodsEntry e = entry == 0 ? ShopGoodsEntry{} : g_ref<ShopGoodsEntry>(entry);
    const ItemInfo info = ItemInfo_Get(e.item);
    Icon(info, 72, 40, 48, kFileIconClut, kPageFileIcons, kGrey, 10);
    Menu_Number11(40, 80, 6, 0, kGrey, e.price, 10);
    Shop_PointsMark(88, 80, kGrey & 0xFF00, 10);
    Text_Draw(info.name, 112, 64, 256, kNameColour, 10, 0);
    Text_Draw(info.description, 32, 96, 1000, kGrey, 10, 0);
}

// ---- wrappers ----

u32 Shop_Weapons(u32 work) noexcept {
    // Each call rebuilds the offers, runs the state routine chosen by sub_state, then draws the
    // surroundings that the states share. A state that changes sub_state still finishes its own
    // drawing, and the new one runs on the next call. The states depend on the list built here.
    ShopWork& w = W(work);
    w.count = 0;
    w.new_weapons = 0;
    const u32 bit = CharacterBit();
    // A weapon is offered only while a weapon slot is free to take it.
    const bool room = Item_FindFree(WeaponList(), kWeaponSlots) != kNoSlot;
    // An entry whose first 16 bits are 0 ends the table. The second test keeps the list within its
    // 16 places.
    for (GuestAddr a = kShopWeaponOffers; g_i16(a) != 0 && w.count < 16; a += sizeof(ShopGoodsEntry)) {
        const ShopGoodsEntry e = g_ref<ShopGoodsEntry>(a);
        // An offer needs its story flag set, must not be in the weapon slots already, and must
        // carry the current character's bit. The list holds the address of the offer, not a copy.
        if (!room || Flag_Check(kFlagGroupStory, e.story) == 0) continue;
        if (Item_Find(WeaponList(), kWeaponSlots, e.item) != kNoSlot) continue;
        if ((ItemInfo_Get(e.item).flags & bit) == 0) continue;
        w.weapons[w.count++] = a;
    }
    // Set on every call, so an empty list overrides whatever state was stored, and browsing is not
    // dispatched without goods. A weapon being bought stays listed meanwhile, because WS_Bought
    // fills the slot in its last frame.
    if (w.count == 0) w.sub_state = kWsSoldOut;
    Dispatch(kShopWeaponStates, kWsStates, W(work).sub_state, work, "Shop_Weapons");
    Frames(0x65F510, 160, 24, 0x80C0C0C0, 15);
    Menu_Points(16, 152, kGrey);
    SideFrames(kSideRow);
    Shop_Title(work);
    return 0;
}

u32 Shop_Items(u32 work) noexcept {
    ShopWork& w = W(work);
    // Recovery items pass no story or ownership test, so they stay on sale after a purchase, and
    // there is no sold-out state to force.
    w.item_count = 0;
    for (GuestAddr a = kShopRecovery; g_i16(a) != 0 && w.item_count < 16; a += sizeof(ShopGoodsEntry))
        w.goods[w.item_count++] = a;
    const u8 difficulty = G().progress.difficulty;
    // On difficulties 1 and 2 one more entry goes on the end, which leaves the positions of the
    // others unchanged.
    if ((difficulty == 1 || difficulty == 2) && w.item_count < 16) w.goods[w.item_count++] = kShopRecoveryExtra;
    Dispatch(kShopItemStates, kIsStates, w.sub_state, work, "Shop_Items");
    Frames(0x65F518, 160, 24, 0x80C0C0C0, 15);
    Menu_Points(8, 152, kGrey);
    Menu_LineFlat(16, 168, 304, 168, 0x802020, 15);
    Menu_LineFlat(16, 214, 304, 214, 0x802020, 15);
    Shop_Title(work);
    return 0;
}

u32 Shop_Files(u32 work) noexcept {
    ShopWork& w = W(work);
    w.file_count = 0;
    w.new_files = 0;
    for (GuestAddr a = kShopSpecials; g_i16(a) != 0 && w.file_count < 16; a += sizeof(ShopGoodsEntry)) {
        const ShopGoodsEntry e = g_ref<ShopGoodsEntry>(a);
        // FS_Bought sets the item flag tested here, and that is what takes a special item off
        // sale.
        if (Flag_Check(kFlagGroupStory, e.story) != 0 && Flag_Check(kFlagGroupItems, e.item) == 0)
            w.goods[w.file_count++] = a;
    }
    // As with the weapons, an empty list forces the sold-out state before the dispatch, whatever
    // the stored state was.
    if (w.file_count == 0) w.sub_state = kFsSoldOut;
    Dispatch(kShopFileStates, kFsStates, W(work).sub_state, work, "Shop_Files");
    Frames(0x65FC68, 160, 24, 0x80C0C0C0, 15, kPageCaption);
    Menu_Points(16, 152, kGrey);
    SideFrames(kSideRow);
    Shop_Title(work);
    return 0;
}

// ---- the weapon sub-shop ----

u32 WS_Init(u32 work) noexcept {
    // Also serves as IS_Init, since weapons and recovery items share w.cursor. The special items
    // have a cursor of their own and therefore need FS_Init.
    ShopWork& w = W(work);
    w.sub_state = kSubBrowse;
    w.cursor = 0;
    w.angle = 0;
    w.answer = 0;
    return 0;
}

u32 WS_Browse(u32 work) noexcept {
    ShopWork& w = W(work);
    // The keys are handled before anything is drawn, so the ring, the name and the two remarks
    // below it belong to the cursor as just moved. Leaving for another state still draws this
    // frame.
    switch (BrowseKeys(w, w.cursor, w.count, false)) {
        case kPadCancel:
            Se_Play(0, kSeCancel);
            w.sub_state = kWsBack;
            break;
        case kPadConfirm:
            Se_Play(0, kSeConfirm);
            w.sub_state = kWsConfirm;
            // The question opens on answer 0, the one that buys.
            w.answer = 0;
            w.counter = 0;
            break;
        default: break;
    }
    WS_Carousel(work);
    const ItemInfo info = ItemInfo_Get(Weapon(work).item);
    Text_Draw(info.name, 32, 170, 256, kNameColour, 1, 0);
    Text_Draw((info.flags & kItemTwoHanded) ? kShopTextDoubleHanded : kShopTextSingleHanded, 48, 186, 256, kGrey, 1, 0);
    Text_Draw((info.flags & kItemMainWeapon) ? kShopTextMainWeapon : kShopTextSubWeapon, 164, 186, 256, 0x808000, 1, 0);
    return 0;
}

u32 WS_Confirm(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = Weapon(work);
    switch (QuestionKeys(w)) {
        case kPadCancel:
            w.fill = 0;
            w.sub_state = kWsBrowse;
            break;
        case kPadConfirm:
            // Browse is set first, so answering no needs nothing more; the yes branch overwrites
            // it with the state that fits the outcome.
            w.sub_state = kWsBrowse;
            w.fill = 0;
            if (w.answer == 0) {
                if ((ItemInfo_Get(e.item).flags & CharacterBit()) != 0) {
                    const u32 price = e.item < kShopPricedWeapons ? Shop_WeaponPrice(e.item).price : 0;
                    if (!Afford(price)) {
                        w.sub_state = kWsNoPoints;
                    } else {
                        // Points are taken here, but the weapon is put into its slot by WS_Bought
                        // some 60 frames later. Anything that would leave that state early would
                        // separate the payment from the goods.
                        Pay(price);
                        w.sub_state = kWsBought;
                    }
                    // The states that follow show the same stats panel, and a full fill keeps its
                    // bars from growing a second time.
                    w.fill = kFillFull;
                } else {
                    w.sub_state = kWsNotYours;
                }
                // The message states type by this counter and WS_Bought also times the hand-over
                // with it, so it has to start from 0.
                w.counter = 0;
            }
            break;
        default: break;
    }
    WillBuy(w);
    WS_Stats(work, e.item);
    return 0;
}

u32 WS_Bought(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = Weapon(work);
    WS_Stats(work, e.item);
    BoughtMessage(e.item, 2 * w.counter);
    // No keys are read in this state, so the cursor still points at the paid weapon until the
    // delay is over.
    if (++w.counter > kHandOver) {
        const u32 k = Item_FindFree(WeaponList(), kWeaponSlots);
        if (k != kNoSlot && e.item < kShopPricedWeapons) {
            const ShopWeaponEntry& p = Shop_WeaponPrice(e.item);
            InventorySlot& s = SlotAt(WeaponList(), k);
            s.used = 1;
            s.item = static_cast<u8>(e.item);
            s.reserved2 = 0;
            s.uses = 0;
            // The new weapon comes loaded: its ammunition and capacity both come from the price
            // table, which is why the item number is checked against the table's size first.
            s.count = p.ammo;
            s.maximum = p.capacity;
        }
        ResetAfterPurchase(w, w.cursor);
    }
    return 0;
}

u32 WS_NoPoints(u32 work) noexcept {
    ShopWork& w = W(work);
    // Cancel is the one way out. The message goes on typing two units a call until CountTo stops
    // the counter at 100.
    if (Pressed() & kPadCancel) BackToBrowse(w);
    WS_Stats(work, Weapon(work).item);
    Message(kShopTextNoPoints, 24, 2 * w.counter, kAlarm);
    CountTo(w);
    return 0;
}

u32 WS_SoldOut(u32 work) noexcept {
    // Shop_Weapons forces this state for an empty list, so cancel goes to the shop's menu; a
    // return to browsing would be overridden on the next call.
    if (Pressed() & kPadCancel) BackToMenu(work);
    Message(kShopTextNothing, 24, 2 * W(work).counter, kAlarm);
    CountTo(W(work));
    return 0;
}

u32 WS_NotYours(u32 work) noexcept {
    ShopWork& w = W(work);
    if (Pressed() & kPadCancel) BackToBrowse(w);
    WS_Carousel(work);
    // A text of its own, made of one blank unit and the end unit, four bytes in all. It is joined
    // on both sides of the name message to set it off with blanks.
    const GuestAddr blank = Scratch_Alloc(4);
    g_set_u16(blank, 0);
    g_set_u16(blank + 2, kGameTextEndUnit);
    const GuestAddr buf = Scratch_Alloc(kMessageBytes);
    Msg_Concat(buf, blank, G().progress.character != 0 ? kShopTextNameOther : kShopTextNameNone);
    Msg_Concat(buf, buf, blank);
    Message(buf, 24, 2 * w.counter, kAlarm);
    Scratch_Free(kMessageBytes);
    Scratch_Free(4);
    CountTo(w);
    return 0;
}

u32 WS_Back(u32 work) noexcept {
    // WS_Browse has already played the cancel sound, so this changes the state silently and does
    // not go through BackToMenu.
    Shop_SetState(work, kShopAtMenu);
    return 0;
}

// ---- the recovery-item sub-shop ----

u32 IS_Init(u32 work) noexcept { return WS_Init(work); }

u32 IS_Browse(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = Item(work);
    switch (BrowseKeys(w, w.cursor, ItemCount(w), false)) {
        case kPadCancel:
            Se_Play(0, kSeCancel);
            w.sub_state = kIsBack;
            break;
        case kPadConfirm:
            Se_Play(0, kSeConfirm);
            // Room is checked before the question is asked, so IS_Confirm has just the points left
            // to test. The search takes the item number because the purchase adds to the count of
            // the slot it finds.
            if (Item_FindRoom(RecoveryList(), kRecoverySlots, e.item) == kNoSlot) {
                w.sub_state = kIsFull;
                w.fill = 0;
                w.counter = 0;
            } else {
                w.sub_state = kIsConfirm;
                w.answer = 0;
            }
            break;
        default: break;
    }
    IS_Carousel(work);
    // Looked up again, because BrowseKeys may have moved the cursor since `e` was read. `e` is
    // still right for the confirm above, as a call that confirms does not move.
    const ShopGoodsEntry now = Item(work);
    const ItemInfo info = ItemInfo_Get(now.item);
    Text_Draw(info.name, 24, 178, 256, kNameColour, 1, 0);
    Text_Draw(info.description, 136, 167, 1000, now.item == 30 ? 0x3030B0 : kGrey, 1, 0);
    return 0;
}

u32 IS_Confirm(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = Item(work);
    switch (QuestionKeys(w)) {
        case kPadCancel: w.sub_state = kIsBrowse; break;
        case kPadConfirm:
            w.sub_state = kIsBrowse;
            if (w.answer == 0) {
                if (!Afford(e.price)) {
                    w.sub_state = kIsNoPoints;
                } else {
                    // As with weapons, the payment comes first and the item follows in IS_Bought
                    // when its counter runs out.
                    Pay(e.price);
                    w.sub_state = kIsBought;
                }
                w.counter = 0;
            }
            break;
        default: break;
    }
    IS_Carousel(work);
    WillBuy(w);
    return 0;
}

u32 IS_Bought(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = Item(work);
    IS_Carousel(work);
    // The slot is searched for in every frame, before the item is added, so the blinking name
    // stands in the row that is about to receive it.
    const u32 k = Item_FindRoom(RecoveryList(), kRecoverySlots, e.item);
    // Bit 3 of the counter blinks the name: hidden for counts 0 to 7, shown for 8 to 15, and so
    // on.
    if (k != kNoSlot && (w.counter & 8) != 0)
        Text_Draw(ItemInfo_Get(e.item).name, 184, 51 + 18 * k, 256, kNameColour, 14, 0);
    if (++w.counter > kHandOver) {
        if (k != kNoSlot) {
            static constexpr i16 kMaximum[3] = {5, 2, 1};
            const u8 difficulty = G().progress.difficulty;
            InventorySlot& s = SlotAt(RecoveryList(), k);
            s.used = 1;
            // Adds to what the slot holds, so a slot newly taken into use must start with a count
            // of 0. The other fields are written the same way for a new and a partly filled slot.
            s.count = static_cast<i16>(s.count + 1);
            s.item = static_cast<u8>(e.item);
            s.reserved2 = 0;
            s.uses = 0;
            // The most a slot can hold falls with difficulty: 5 at 0, 2 at 1 and 1 at 2. Larger
            // values are read as 2 to stay inside the table.
            s.maximum = kMaximum[difficulty < 3 ? difficulty : 2];
        }
        // The cursor and angle are left alone, unlike after a weapon or special item, because the
        // goods stay on sale and can be bought again straight away.
        w.counter = 0;
        w.sub_state = kIsBrowse;
    }
    return 0;
}

u32 IS_Full(u32 work) noexcept {
    ShopWork& w = W(work);
    // A full stock leads back to the shop's menu rather than to the ring, and the text types one
    // unit a call.
    if (Pressed() & kPadCancel) BackToMenu(work);
    IS_Carousel(work);
    Message(kShopTextFull, 24, W(work).counter, kAlarm);
    CountTo(w);
    return 0;
}

u32 IS_NoPoints(u32 work) noexcept {
    ShopWork& w = W(work);
    if (Pressed() & kPadCancel) BackToBrowse(w);
    IS_Carousel(work);
    Message(kShopTextNoPoints, 24, 2 * w.counter, kAlarm);
    CountTo(w);
    return 0;
}

// ---- the special-item sub-shop ----

u32 FS_Init(u32 work) noexcept {
    ShopWork& w = W(work);
    w.sub_state = kFsBrowse;
    w.file_cursor = 0;
    w.angle = 0;
    w.answer = 0;
    return 0;
}

u32 FS_Browse(u32 work) noexcept {
    ShopWork& w = W(work);
    // Passes true, so turning a ring of one special item makes no sound.
    switch (BrowseKeys(w, w.file_cursor, w.file_count, true)) {
        case kPadCancel:
            Se_Play(0, kSeCancel);
            w.sub_state = kFsBack;
            break;
        case kPadConfirm:
            Se_Play(0, kSeConfirm);
            w.sub_state = kFsConfirm;
            w.answer = 0;
            w.counter = 0;
            break;
        default: break;
    }
    FS_Carousel(work);
    Text_Draw(ItemInfo_Get(File(work).item).name, 32, 170, 256, kNameColour, 1, 0);
    return 0;
}

namespace {
GuestAddr FileEntryAddr(const ShopWork& w) noexcept {
    // Applies the same limits as Shop_Entry but returns the address instead of a copy, as FS_Info
    // expects; 0 means there is no such entry.
    return w.file_cursor < w.file_count && w.file_cursor < 16 ? w.goods[w.file_cursor] : 0;
}
}  // namespace

u32 FS_Confirm(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = File(work);
    switch (QuestionKeys(w)) {
        case kPadCancel:
            w.fill = 0;
            w.sub_state = kFsBrowse;
            break;
        case kPadConfirm:
            w.sub_state = kFsBrowse;
            w.fill = 0;
            if (w.answer == 0) {
                if (!Afford(e.price)) {
                    w.sub_state = kFsNoPoints;
                } else {
                    Pay(e.price);
                    w.sub_state = kFsBought;
                }
                w.fill = kFillFull;
                w.counter = 0;
            }
            break;
        default: break;
    }
    WillBuy(w);
    FS_Info(work, FileEntryAddr(w));
    return 0;
}

namespace {
// The sub-weapon byte of the weapon word at `word`: from `from` to `to` when
// the word's high byte is `from`.
void SubWeapon(GuestAddr word, u8 from, u8 to) noexcept {
    // The word packs two weapons: the high byte is changed and the low byte kept. With `from` 1
    // and `to` 7, 0x0103 becomes 0x0703, while 0x0203 stays as it is.
    const u16 v = g_u16(word);
    if ((v >> 8) == from) g_set_u16(word, static_cast<u16>((v & 0xFF) | to << 8));
}
// The weapon slot holding `from` becomes `to`; nothing without one.
void Upgrade(u8 from, u8 to) noexcept {
    const u32 k = Item_Find(WeaponList(), kWeaponSlots, from);
    // Just the item number changes, so the upgraded weapon keeps the ammunition count and maximum
    // of the old one.
    if (k != kNoSlot) SlotAt(WeaponList(), k).item = to;
}
}  // namespace

u32 FS_Bought(u32 work) noexcept {
    ShopWork& w = W(work);
    const ShopGoodsEntry e = File(work);
    FS_Info(work, FileEntryAddr(w));
    BoughtMessage(e.item, 2 * w.counter);
    if (++w.counter > kHandOver) {
        const u8 character = G().progress.character;
        const GuestAddr current = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapon_word);
        const GuestAddr stored = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, stored_weapon_words);
        // From the next call on, this flag keeps the item out of the list that Shop_Files builds.
        Flag_Set(kFlagGroupItems, e.item, 1);
        // Items 55 and 56 upgrade a weapon in the slots and in a packed weapon word. The word is
        // the current one when the character it belongs to is being played (1 for item 55, 0 for
        // item 56); otherwise it is that character's stored word, two bytes apiece, at stored + 2
        // or stored.
        if (e.item == 55) {
            Upgrade(17, 23);
            SubWeapon(character == 1 ? current : stored + 2, 1, 7);
        } else if (e.item == 56) {
            Upgrade(18, 24);
            SubWeapon(character == 0 ? current : stored, 2, 8);
        }
        // Item 51 raises this too, although it changes no slot or weapon word here.
        if (e.item == 51 || e.item == 55 || e.item == 56) G().reload_weapons = 1;
        ResetAfterPurchase(w, w.file_cursor);
    }
    return 0;
}

u32 FS_NoPoints(u32 work) noexcept {
    ShopWork& w = W(work);
    if (Pressed() & kPadCancel) BackToBrowse(w);
    FS_Info(work, FileEntryAddr(w));
    Message(kShopTextNoPoints, 24, 2 * w.counter, kAlarm);
    CountTo(w);
    return 0;
}

u32 FS_SoldOut(u32 work) noexcept {
    if (Pressed() & kPadCancel) BackToMenu(work);
    Message(kShopTextNothing, 24, W(work).counter, kAlarm);
    CountTo(W(work));
    return 0;
}

namespace {
VSN_ROUTINE_TABLE(frontend_shop_goods, VSN_ROUTINE(WS_Init), VSN_ROUTINE(WS_Browse), VSN_ROUTINE(WS_Confirm),
                  VSN_ROUTINE(WS_Bought), VSN_ROUTINE(WS_NoPoints), VSN_ROUTINE(WS_SoldOut), VSN_ROUTINE(WS_NotYours),
                  VSN_ROUTINE(WS_Back), VSN_ROUTINE(IS_Init), VSN_ROUTINE(IS_Browse), VSN_ROUTINE(IS_Confirm),
                  VSN_ROUTINE(IS_Bought), VSN_ROUTINE(IS_Full), VSN_ROUTINE(IS_NoPoints), VSN_ROUTINE(FS_Init),
                  VSN_ROUTINE(FS_Browse), VSN_ROUTINE(FS_Confirm), VSN_ROUTINE(FS_Bought), VSN_ROUTINE(FS_NoPoints),
                  VSN_ROUTINE(FS_SoldOut));
}  // namespace
