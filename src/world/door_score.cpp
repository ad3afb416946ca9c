// The door score box: its counting steps, its drawing and the chain bonus
// table of the data image.
#include "world/door_score.h"

#include <algorithm>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/progress_block.h"
#include "state/screen_buffer.h"
#include "world/door_work.h"

namespace {

// Counts up and draws the points box for the room just left, one step per frame. Door_Score runs
// score_step from 5 down to 0: it turns the kill count into a bonus, pauses, counts up the bonus,
// the best chain and the points in turn, then holds the box before setting its done bit. The
// drawing half runs on each call after the counting and shows more of the box as the step falls.
// Sprites and mode packets go to the head of one list, so each group is added sprites first and
// mode last, which makes the mode take effect before them.
VSN_IMAGE_TABLES(world_door_score) {
    const ChainBonus rows[kChainKinds] = {
        {0, 0, 0, 0},         {0, 0, 0, 0},         {2000, 6000, 5, 10}, {0, 0, 10, 10},      {4000, 10000, 5, 10},
        {8000, 8000, 1, 1},   {15000, 15000, 1, 1}, {2000, 6000, 5, 10}, {5000, 10000, 1, 5}, {0, 0, 0, 0},
        {6000, 12000, 5, 10}, {4000, 10000, 5, 10}, {0, 0, 0, 0},        {0, 0, 0, 0},        {6000, 12000, 5, 10},
    };
    b.bytes(kChainBonuses, rows, sizeof rows);
}

constexpr u32 kWhite = 0x808080, kGreen = 0x008000;
constexpr u32 kPanelMax = 9999999;
constexpr u8 kCodeSprite = 0x64;
constexpr f32 kDepth = 0.01f;
constexpr u32 kSpriteTag = 4u << 24;
constexpr u8 kDoneScore = 0x10;

GuestAddr PanelList() noexcept { return g_u32(kCurScreenBufferWord) + kPanelListOffset; }

// One sprite linked at the head of the list, its tag's top byte 4.
void Sprite(i32 x, i32 y, u32 u, u32 v, u16 clut, i32 w, i32 h, u32 colour) noexcept {
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    SpritePacket s{};
    const GuestAddr list = PanelList();
    // The new packet takes over the old head's address in its low 24 bits before the head is
    // replaced below; the other order would lose the rest of the list.
    s.head.link = kSpriteTag | (g_u32(list) & 0xFFFFFF);
    // The colour's lowest byte is red, so kGreen, 0x008000, gives red 0, green 0x80 and blue 0.
    s.head.r = static_cast<u8>(colour);
    s.head.g = static_cast<u8>(colour >> 8);
    s.head.b = static_cast<u8>(colour >> 16);
    s.head.code = kCodeSprite;
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = clut;
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    g_write(p, &s, sizeof s);
    g_set_u32(list, p);
}

void Mode(u32 tpage) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // When no packet can be allocated the list is left as it was.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(PanelList(), p);
}

// Digits lie 8 texels apart from u = 0, so 9 is at u = 72. d must be 0 to 9, as u = 80 holds the
// sprite drawn after a number.
void Digit(i32 x, i32 y, u32 d, u32 colour) noexcept { Sprite(x, y, 8 * d, 0, kDigitClut, 8, 16, colour); }

// A count-up by total / 15 + 1 toward total: true when it got there.
bool CountUp(u32& shown, u32 total) noexcept {
    // The step is more than a fifteenth of the total, so the count ends within 15 calls. For 2000
    // the step is 134: 14 calls reach 1876, and the 15th passes the total and is cut back to 2000.
    // A total of 0 finishes at once with 0 shown.
    shown += total / 15 + 1;
    if (shown < total) return false;
    shown = total;
    return true;
}

// The chain bonus of count c and kind k.
u32 ChainBonusOf(u32 c, u32 k) noexcept {
    if (c == 0 || k >= kChainKinds) return 0;
    const ChainBonus& r = g_ref<ChainBonus>(kChainBonuses + sizeof(ChainBonus) * k);
    // The higher threshold is tested first, since a count that meets it also meets the lower one.
    // For kind 2, counts 5 to 9 give 2000 and 10 or more give 6000; 4 gives nothing.
    if (c >= r.higher_count) return r.higher_bonus;
    if (c >= r.lower_count) return r.lower_bonus;
    return 0;
}

}  // namespace

void Door_Score(GuestAddr work) noexcept {
    DoorWork& w = Dw(work);
    GameState& gs = Gs();
    u16& chain = gs.room_kills;
    const u32 room_points = static_cast<u32>(gs.room_points);

    // Counting: one step per frame.
    switch (w.score_step) {
        case 5:
            // From here on room_kills holds the bonus, not the kills. This step must run only
            // once, or the bonus would be looked up as if it were a kill count. The largest bonus,
            // 15000, fits the 16-bit field.
            chain = static_cast<u16>(ChainBonusOf(chain, gs.last_kill_kind));
            w.score_step = 4;
            break;
        case 4:
            // The old value is compared, so starting from 0 the step lasts 12 calls and leaves
            // box_frames at 12.
            if (w.box_frames++ > 10) w.score_step = 3;
            break;
        case 3: {
            const u32 b = chain;
            if (b == 0) {
                w.score_step = 2;
                break;
            }
            u32 shown = w.bonus_shown;
            const bool done = CountUp(shown, b);
            w.bonus_shown = shown;
            // The points are credited only in the call that completes the count, so the bonus is
            // added once however many frames the display takes.
            if (!done) break;
            ProgressBlock& p = gs.progress;
            p.points_earned = static_cast<i32>(static_cast<u32>(p.points_earned) + b);
            // The sum is made in 64 bits so that it cannot overflow before being capped;
            // points_earned above has no cap.
            p.points = static_cast<i32>(std::min<i64>(i64{p.points} + b, kPointsMax));
            // Adding the bonus here makes step 1 count to the full sum: 3000 room points with a
            // 2000 bonus end at 5000.
            gs.room_points = static_cast<i32>(room_points + b);
            w.score_step = 2;
            break;
        }
        case 2: {
            const u32 m = static_cast<u16>(gs.best_chain);  // read unsigned, as the box shows it
            // A best chain of 0 or 1 is not counted up, and kills_shown stays at 0.
            if (m <= 1) {
                w.score_step = 1;
                break;
            }
            u32 shown = w.kills_shown;
            const bool done = CountUp(shown, m);
            w.kills_shown = static_cast<u16>(shown);
            if (done) w.score_step = 1;
            break;
        }
        case 1: {
            u32 shown = w.points_shown;
            const bool done = CountUp(shown, room_points);
            w.points_shown = shown;
            if (done) w.score_step = 0;
            break;
        }
        case 0:
            // box_frames goes on from the 12 left by step 4, so the done bit is set on the 30th
            // call of this step. The box is still drawn after that.
            if (w.box_frames++ > 40) w.done_bits |= kDoneScore;
            break;
        default: break;
    }

    // Drawing.
    const u32 step = w.score_step;
    Panel_Sprite(205, chain != 0 ? 150 : 174, 0, 192, 0, kWhite);
    if (step >= 4) return;
    if (step <= 1) {
        Panel_Sprite(190, 200, 128, 208, 0, kWhite);
        Panel_Number(w.points_shown, 210, kWhite);
    }
    if (step <= 2) Panel_Kills(work);
    if (chain != 0) {
        Panel_Sprite(190, 164, 0, 208, 0, kGreen);
        Panel_Number(w.bonus_shown, 174, kGreen);
    }
}

void Panel_Sprite(i32 x, i32 y, u32 u, u32 v, u32 small, u32 colour) noexcept {
    const bool s = small != 0;
    Sprite(x, y, u, v, kPanelClut, s ? 8 : 96, s ? 8 : 16, colour);
    // Each panel piece brings its own texture page, because digits added to the same list use
    // another one.
    Mode(kPanelTpage);
}

void Panel_Number(u32 n, i32 y, u32 colour) noexcept {
    n = std::min(n, kPanelMax);
    bool leading = true;
    u32 place = 1000000;
    // Seven places from x = 246 to 294 match the cap of 9999999. Leading zeros are skipped without
    // moving the rest, so 2050 puts its 2 at x = 270 and its last 0 at 294. The test on place
    // keeps a single 0 for the number 0.
    for (i32 x = 246; x <= 294; x += 8, place /= 10) {
        const u32 d = n / place % 10;
        if (leading && d == 0 && place != 1) continue;
        leading = false;
        Digit(x, y, d, colour);
    }
    Sprite(302, y, 80, 0, kDigitClut, 16, 16, colour);
    Mode(kDigitTpage);
}

void Panel_Kills(GuestAddr work) noexcept {
    Panel_Sprite(190, 187, 128, 192, 0, kWhite);
    const u32 k = Dw(work).kills_shown;
    // Only two digits are drawn: 123 appears as 23, and below 10 the tens place stays empty.
    if (k >= 10) Digit(286, 187, k / 10 % 10, kWhite);
    Digit(294, 187, k % 10, kWhite);
    Mode(kDigitTpage);
}
