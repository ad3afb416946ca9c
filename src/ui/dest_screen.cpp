// The destination screen: the choice, its confirmation, the panels of the
// targets, the six routes with their readouts and log, and the way out.
#include "ui/dest_screen.h"

#include <vector>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/map_screen.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "world/game_over.h"
#include "world/game_text.h"

namespace {

// Mask over the four top pad bits; Dest_Choose treats them alike, since with two choices a step in
// either direction is the same flip.
constexpr u16 kDirections = 0xF000;
// Byte offsets into the menu block: the yes/no answer (0 is yes) and which of the two offered
// targets is picked.
constexpr u32 kAnswer = 0x4E, kChoice = 0x4F;
// Offsets of 16-bit words in the same block. kCount is progress along the route and stops at its
// end, while kCounter goes on counting frames.
constexpr u32 kCount = 0x80, kCounter = 0x82, kFlicker = 0x8E, kCleared90 = 0x90;
// These words drive the growing callout and the picture cycle. They must stay inside the range
// that ResetPanels clears.
constexpr u32 kPhase = 0x92, kDiagonal = 0x94, kHorizontal = 0x96, kCaption = 0x98, kCycle = 0x9A;
constexpr u16 kClut = 0x7C0E;

// Guest addresses of the two prompts, zero until the image tables below have been built.
GuestAddr g_text_set = 0, g_text_sure = 0;

// Reads a block word with its sign, so the comparisons and the arithmetic on it are done in signed
// 32 bits.
i16 W(GuestAddr block, u32 off) noexcept { return g_i16(block + off); }
// Stores only the low 16 bits of the value.
void SetW(GuestAddr block, u32 off, i32 v) noexcept { g_set_u16(block + off, static_cast<u16>(v)); }

struct Line {
    i16 x0, y0, x1, y1;
};
// A point with its callout at full length. The start of the first line doubles as the point's
// position on the picture: Dest_DrawRoute begins the route there.
struct DestPoint {
    GuestAddr marker;
    i16 x, y;
    Line first, second;
    GuestAddr caption;
    i16 cx, cy;
    GuestAddr frame;
    i16 fx, fy;
};
// Indexed by point: 0 is a, 1 is b, 2 is c. The destination byte is ordered differently (0 is c, 1
// is a, 2 is b), so the two must not be used for each other.
constexpr DestPoint kPoints[3] = {
    {0x65F528, 40, 42, {120, 76, 104, 60}, {24, 60, 104, 60}, kDestTextA, 28, 62, 0x65F768, 29, 51},
    {0x65F530, 163, 88, {173, 91, 189, 75}, {189, 75, 269, 75}, kDestTextB, 193, 77, 0x65F758, 194, 56},
    {0x65F520, 189, 48, {199, 111, 215, 127}, {215, 127, 295, 127}, kDestTextC, 219, 129, 0x65F770, 220, 118}};

// The same callout in a form that can grow: a start and direction for the diagonal, a start for
// the horizontal line, then the caption, frame, map title and three pictures given by their
// texture corners.
struct DestPanel {
    i16 dx, dy;
    i8 sx, sy;
    i16 hx, hy;
    GuestAddr caption;
    i16 cx, cy;
    GuestAddr frame;
    i16 fx, fy;
    u32 title_map;
    i16 px, py;
    u8 uv[3][2];
    u16 clut, tpage;
    u8 last_frame;
};
// Indexed by point like kPoints, and the grown lines must end where that table has them. Panel 0
// runs from (120, 76) by 16 steps of (-1, -1) to (104, 60), then 80 to the left to (24, 60).
constexpr DestPanel kPanels[3] = {{120,
                                   76,
                                   -1,
                                   -1,
                                   104,
                                   60,
                                   kDestTextA,
                                   28,
                                   62,
                                   0x65F768,
                                   29,
                                   51,
                                   1,
                                   41,
                                   68,
                                   {{0, 0}, {64, 0}, {0, 64}},
                                   0x7C40,
                                   135,
                                   0},
                                  {173,
                                   91,
                                   1,
                                   -1,
                                   189,
                                   75,
                                   kDestTextB,
                                   193,
                                   77,
                                   0x65F758,
                                   194,
                                   56,
                                   7,
                                   216,
                                   82,
                                   {{64, 64}, {0, 128}, {64, 128}},
                                   0x7C40,
                                   135,
                                   1},
                                  {199,
                                   111,
                                   1,
                                   1,
                                   215,
                                   127,
                                   kDestTextC,
                                   219,
                                   129,
                                   0x65F770,
                                   220,
                                   118,
                                   10,
                                   218,
                                   68,
                                   {{0, 128}, {64, 128}, {0, 192}},
                                   0x7C00,
                                   134,
                                   0}};

// The colour field is a code: 0 and 1 belong to choice 0, 2 and 3 to choice 1, and 4 marks the
// current destination. Within a pair, even and odd select different colours.
struct DestMark {
    GuestAddr list;
    i16 x, y;
    u8 tpage, colour;
};
// One row for each current destination. The targets behind codes 0-1 and 2-3 must agree with
// kPanelOf in Body and kStep in Dest_Route, or the highlighted mark would differ from the panel
// shown or the route taken.
constexpr DestMark kMarks[3][5] = {{{0x65F720, 120, 75, 38, 0},
                                    {0x65F528, 40, 42, 37, 1},
                                    {0x65F738, 170, 95, 38, 2},
                                    {0x65F530, 163, 88, 37, 3},
                                    {0x65F520, 189, 48, 37, 4}},
                                   {{0x65F718, 124, 72, 38, 0},
                                    {0x65F520, 189, 48, 37, 1},
                                    {0x65F730, 124, 64, 38, 2},
                                    {0x65F530, 163, 88, 37, 3},
                                    {0x65F528, 40, 42, 37, 4}},
                                   {{0x65F740, 171, 98, 38, 0},
                                    {0x65F520, 189, 48, 37, 1},
                                    {0x65F728, 122, 65, 38, 2},
                                    {0x65F528, 40, 42, 37, 3},
                                    {0x65F530, 163, 88, 37, 4}}};

// Sets the texture page for a slot. Packets linked later into a slot are drawn earlier, so callers
// link this after the primitives that depend on it.
void ModePacket(u32 tpage, u32 slot) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // Without room for a packet the mode change is dropped and the frame goes on.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(Ot_Slot(slot), p);
}

// The colour argument also carries the kMenuSemi flag, which is split off here into a separate
// argument. The rectangle lives in scratch memory for the duration of the call, and the amount
// freed must equal the amount allocated.
void Sprite(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour_semi, u32 slot) noexcept {
    const GuestAddr r = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(r) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Sprite(r, u, v, clut, colour_semi & ~kMenuSemi, (colour_semi & kMenuSemi) ? 1 : 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

// Clears the six words from 0x92 to 0x9C, so the callout grows from nothing and the pictures start
// again at the first. Needed whenever the choice changes, because the other panel uses the same
// counters.
void ResetPanels(GuestAddr block) noexcept {
    for (u32 off = kPhase; off <= 0x9C; off += 2) SetW(block, off, 0);
}

// The point of each destination: 0 is point c, 1 point a, 2 point b.
constexpr u32 kPointOfDest[3] = {2, 0, 1};

// The three route dots, the current destination's in blue.
void Dots(u32 d) noexcept {
    // Ordered by destination, not by point, so the index can be compared with d directly.
    static constexpr i16 kDots[3][2] = {{200, 112}, {120, 76}, {174, 92}};
    for (u32 i = 0; i < 3; ++i)
        Menu_DrawFrames(0x65F708, kDots[i][0], kDots[i][1], 5, kClut, i == d ? 0x000080 : 0x008000, 30);
}

// Pulses the marks of the picked target, dims those of the other one and keeps the current
// destination's mark steady.
void Marks(GuestAddr block, u32 d) noexcept {
    const u32 choice = g_u8(block + kChoice) & 1;
    for (const DestMark& k : kMarks[d]) {
        u32 colour;
        if (k.colour >= 4) {
            colour = 0x005050 | kMenuSemi;
        } else if (k.colour / 2u == choice) {
            colour = (k.colour & 1) == 0 ? Color_Pulse(0x80A0C040, 0x80607030, 4)
                                         : Color_Pulse(0x80000070, 0x80000030, 5);
            colour |= kMenuSemi;
        } else {
            colour = ((k.colour & 1) == 0 ? 0x203010u : 0x000020u) | kMenuSemi;
        }
        // Marks from page 38 go into slot 260, the others into slot 200.
        Menu_DrawFrames(k.list, k.x, k.y, k.tpage, kClut, colour, k.tpage == 38 ? 260 : 200);
    }
}

void Picture(GuestAddr block) noexcept {
    Sprite(32, 32, 256, 136, 0, 0, 0x7C0D, 0x808080, 500);
    ModePacket(5, 500);
    Menu_DrawFrames(kFramesB, 272, 104, 5, kClut, 0xB0C040 | kMenuSemi, 300);
    Menu_DrawFrames(0x65F510, 16, 104, 5, kClut, 0xB0C040 | kMenuSemi, 300);
    (void)block;
}

// The lowercase letter block in 4 x 4 letters.
void Letters() noexcept {
    const GuestAddr list = Ot_Slot(260);
    (void)list;
    const GuestAddr r = Scratch_Alloc(sizeof(GfxRect));
    i32 x = 16, y = 80;
    // The text ends at a zero byte; the limit of 1000 stops the loop if there is none.
    for (u32 i = 0; i < 1000; ++i) {
        const u32 c = g_u8(kDestLetters + i);
        if (c == 0) break;
        if (c == '\n') {
            x = 16;
            y += 4;
            continue;
        }
        // Glyph cells are 8 x 8, 13 to a row, from v 128 down. 'o' gives 14, so column 1 of row 1:
        // u 8, v 136. Characters outside the alphabet are not skipped: a space wraps to 191 and
        // takes the cell at u 72, v 240.
        const u32 k = (c - 'a') & 0xFF;
        g_ref<GfxRect>(r) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), 4, 4};
        Menu_Sprite(r, 8 * (k % 13), 8 * (k / 13) + 128, kMenuSheetClut, 0x606060, 1, 260);
        x += 4;
    }
    Scratch_Free(sizeof(GfxRect));
    ModePacket(40, 260);
}

// kPanelOf turns the current destination and the choice into a point. At destination 0 (point c)
// the choices are a and b, hence {0, 1}.
void Body(GuestAddr block, u32 d) noexcept {
    const u32 choice = g_u8(block + kChoice) & 1;
    Dots(d);
    static constexpr u32 kPanelOf[3][2] = {{0, 1}, {2, 1}, {2, 0}};
    Dest_DrawPanel(block, kPanelOf[d][choice]);
    Marks(block, d);
}

}  // namespace

VSN_IMAGE_TABLES(ui_dest_screen) {
    // The position in this list is the value of m.step: 0 to 3 are the dialogue, 4 to 9 the routes
    // and 10 the exit. Steps are set as plain numbers throughout, so reordering the list breaks
    // them.
    b.ids(kDestSteps,
          {rid::Dest_Init, rid::Dest_Choose, rid::Dest_Confirm, rid::Dest_Route, rid::Dest_Route4, rid::Dest_Route5,
           rid::Dest_Route6, rid::Dest_Route7, rid::Dest_Route8, rid::Dest_Route9, rid::Dest_Leave});
    b.string(kDestTextC, "target point c");
    b.string(kDestTextA, "target point a");
    b.string(kDestTextB, "target point b");
    b.bytes(kDestLetters, {0});
    // Passes the 16-bit units on as raw bytes with an explicit length, since a unit may contain a
    // zero byte that would otherwise end the string.
    auto text = [&b](std::vector<u16> u) {
        return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
    };
    g_text_set = text(Menu_TextUnits("Set the destination."));
    g_text_sure = text(Menu_TextUnits("Are you sure?"));
}

GuestAddr Dest_TextSet() noexcept { return g_text_set; }
GuestAddr Dest_TextSure() noexcept { return g_text_sure; }

// The result indexes tables of three rows, so an unknown value has to be replaced here. The stored
// byte itself is left alone.
u32 Dest_Current() noexcept {
    const u32 d = Gs().progress.destination;
    return d > 2 ? 0 : d;
}

// Runs the current step first and adds the grid and noise afterwards, so a flicker started by a
// step shows in the same frame.
u32 MenuMode_Dest(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    m.close_delay = 2;
    Dispatch(kDestSteps, kDestStepCount, m.step, block, "MenuMode_Dest");
    for (i32 x = 16; x <= 288; x += 16) Menu_Line(x, 0, x, 240, 0x101010, 1, 10);
    for (i32 y = 16; y <= 224; y += 16) Menu_Line(0, y, 320, y, 0x101010, 1, 10);
    ModePacket(37, 10);
    const i32 n = W(block, kFlicker);
    // The flicker fades by drawing three lines fewer each frame: 90 at a count of 30, then 87,
    // down to 3.
    if (n != 0) {
        for (i32 i = 0; i < 3 * n; ++i) {
            const i32 b = static_cast<i32>(Rand8() & 0xFF);
            // Folds 256 random values onto the picture's rows 32 to 167: 0-135 give 32-167, and
            // 136-255 give 32-151.
            const i32 y = b < 136 ? b + 32 : b - 104;
            // A shift from -2 to 1.
            const i32 shift = static_cast<i32>(Rand8() & 3) - 2;
            Menu_NoiseLine(shift, y);
        }
        SetW(block, kFlicker, n - 1);
    }
    return 0;
}

// Runs once as step 0 and already draws a frame, so the screen is not empty while the step
// changes.
u32 Dest_Init(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    m.step = 1;
    g_set_u8(block + kChoice, 0);
    g_set_u8(block + kAnswer, 0);
    ResetPanels(block);
    SetW(block, kFlicker, 30);
    SetW(block, kCount, 0);
    SetW(block, kCounter, 0);
    SetW(block, kCleared90, 0);
    Dest_Frame(block);
    return 0;
}

u32 Dest_Choose(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pressed = g_u16(kPad1Pressed);
    // Directions are tested first, so a direction arriving together with cancel or confirm wins
    // and the button is ignored in that frame.
    if ((m.pad & kDirections) != 0) {
        Se_Play(0, 13);
        g_set_u8(block + kChoice, g_u8(block + kChoice) ^ 1);
        ResetPanels(block);
        SetW(block, kFlicker, 30);
    } else if ((pressed & kPadCancel) != 0) {
        // Closing returns before the prompt and the picture are drawn; only the grid and any
        // remaining noise of MenuMode_Dest follow.
        g_set_u32(block, kMenuWordClose);
        m.kind = 0;
        return 0;
    } else if ((pressed & kPadConfirm) != 0) {
        SetW(block, kFlicker, 30);
        m.step = 2;
        g_set_u8(block + kAnswer, 0);
        Se_Play(0, 2);
    }
    Text_Draw(g_text_set, 32, 188, 100, 0x808080, 2, 0);
    Dest_Frame(block);
    return 0;
}

// Draws before reading the pad, so a changed answer becomes visible in the next frame.
u32 Dest_Confirm(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Text_Draw(g_text_sure, 32, 188, 100, 0x808080, 2, 0);
    Menu_YesNo(180, 204, g_u8(block + kAnswer), 2);
    Dest_Frame(block);
    const u16 pressed = g_u16(kPad1Pressed);
    // Tests bits 15 and 13 of the pad word, two of the four directions; the other two do nothing
    // here.
    if (((m.pad >> 8) & 0xA0) != 0) {
        Se_Play(0, 0);
        g_set_u8(block + kAnswer, g_u8(block + kAnswer) ^ 1);
    } else if ((pressed & kPadCancel) != 0) {
        SetW(block, kFlicker, 30);
        Se_Play(0, 1);
        m.step = 1;
    } else if ((pressed & kPadConfirm) != 0) {
        // Going back to the choice is the default; the two branches for a yes overwrite it.
        m.step = 1;
        if (g_u8(block + kAnswer) != 0) {
            Se_Play(0, 1);
        } else if (m.arg[0] != 0) {
            Se_Play(0, 2);
            // With arg[0] set the route is skipped: the destination is stored at once and step 10
            // closes the menu.
            Gs().progress.destination = (g_u8(block + kChoice) & 1) ? 2 : 0;
            m.step = 10;
        } else {
            m.step = 3;
        }
    }
    return 0;
}

// Picks the route from the current destination and the choice. Both counters must be zero before
// the first route frame, because Dest_DrawRoute only counts them up.
u32 Dest_Route(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    SetW(block, kCount, 0);
    SetW(block, kCounter, 0);
    const u32 choice = g_u8(block + kChoice) & 1;
    // Values are step numbers, four above the index in kDestRoutes. At destination 0 with choice 1
    // the step is 7, so route 3, from point 2 (c) to point 1 (b).
    static constexpr u8 kStep[3][2] = {{6, 7}, {4, 5}, {9, 8}};
    m.step = kStep[Dest_Current()][choice];
    Dest_Frame(block);
    return 0;
}

// The dispatcher passes a step only the block, so each route gets a function of its own that
// supplies the index.
#define VSN_DEST_ROUTE(n) \
    u32 Dest_Route##n(u32 block) noexcept { \
        Dest_DrawRoute(block, n - 4); \
        return 0; \
    }
VSN_DEST_ROUTE(4)
VSN_DEST_ROUTE(5)
VSN_DEST_ROUTE(6)
VSN_DEST_ROUTE(7)
VSN_DEST_ROUTE(8)
VSN_DEST_ROUTE(9)
#undef VSN_DEST_ROUTE

u32 Dest_Leave(u32 block) noexcept {
    g_set_u32(block, kMenuWordClose);
    return 0;
}

void Dest_Frame(GuestAddr block) noexcept {
    switch (W(block, kPhase)) {
        case 0: {
            const i32 v = W(block, kDiagonal) + 1;
            SetW(block, kDiagonal, v >= 16 ? 16 : v);
            if (v >= 16) SetW(block, kPhase, 1);
            break;
        }
        case 1: {
            const i32 v = W(block, kHorizontal) + 4;
            SetW(block, kHorizontal, v >= 80 ? 80 : v);
            if (v >= 80) SetW(block, kPhase, 2);
            break;
        }
        case 2: {
            const i32 v = W(block, kCaption) + 1;
            SetW(block, kCaption, v >= 100 ? 100 : v);
            if (v >= 100) SetW(block, kPhase, 3);
            break;
        }
        default: break;
    }
    Picture(block);
    Body(block, Dest_Current());
    Dest_Frames();
    Letters();
}

// Draws as much of the callout as the counters allow. It also advances kCycle, so a second call on
// the same block within a frame would make the pictures change twice as fast.
void Dest_DrawPanel(GuestAddr block, u32 panel) noexcept {
    if (panel > 2) return;
    const DestPanel& p = kPanels[panel];
    const i32 diag = W(block, kDiagonal), horiz = W(block, kHorizontal), cap = W(block, kCaption);
    if (diag > 0) Menu_Line(p.dx, p.dy, p.dx + diag * p.sx, p.dy + diag * p.sy, 0x0000C0, 0, 50);
    // The horizontal line continues to the side the diagonal went, so the sign of sx serves for
    // both.
    if (horiz > 0) Menu_Line(p.hx, p.hy, p.hx + (p.sx < 0 ? -horiz : horiz), p.hy, 0x0000C0, 0, 50);
    ModePacket(12, 50);
    if (cap > 0) {
        Menu_SmallText(p.caption, p.cx, p.cy, cap, 0x808080, 1);
        Menu_DrawFrames(p.frame, p.fx, p.fy, 38, kClut, 0x808080, 100);
    }
    Text_Draw(Map_Title(p.title_map), 112, 168, 100, 0x808080, 10, 0);

    // The cycle runs from 0 to 600 inclusive and shows each picture for 200 frames.
    i32 h = W(block, kCycle) + 1;
    if (h > 600) h = 0;
    SetW(block, kCycle, h);
    const u32 frame = h < 200 ? 0 : h < 400 ? 1 : 2;
    // The extra count 600 would show the third picture at the start of a new fade. Panels with
    // last_frame 0 omit the picture for that one frame.
    if (h == 600 && p.last_frame == 0) return;
    const u32 t = static_cast<u32>(h % 200);
    // Each picture fades in over 32 frames, semi-transparent: t = 10 gives 0x282828, t = 31 gives
    // 0x7C7C7C. From 32 on it is solid at 0x808080.
    const u32 colour = t < 32 ? (4 * t) * 0x010101u | kMenuSemi : 0x808080;
    Sprite(p.px, p.py, 64, 48, p.uv[frame][0], p.uv[frame][1], p.clut, colour, 100);
    ModePacket(p.tpage, 100);
}

// This and the next three draw the body for a fixed destination instead of the stored one; the
// choice still comes from the block.
void Dest_PanelPair(GuestAddr block) noexcept { Body(block, 2); }
void Dest_Panel0(GuestAddr block) noexcept { Body(block, 0); }
void Dest_Panel1(GuestAddr block) noexcept { Body(block, 1); }
void Dest_Panel2(GuestAddr block) noexcept { Dest_PanelPair(block); }
// The three views draw a single panel by its point index, without dots or marks.
void Dest_View1(GuestAddr block) noexcept { Dest_DrawPanel(block, 0); }
void Dest_View2(GuestAddr block) noexcept { Dest_DrawPanel(block, 1); }
void Dest_View3(GuestAddr block) noexcept { Dest_DrawPanel(block, 2); }

void Dest_Frames() noexcept {
    Menu_DrawFrames(0x65F748, 240, 19, 6, 0x7C0F, 0x808080, 200);
    Menu_DrawFrames(0x65F750, 16, 174, 6, 0x7C0F, 0x808080, 200);
    const u32 c = 0xB0C040 | kMenuSemi;
    Menu_DrawFrames(0x65F538, 216, 16, 5, kClut, c, 200);
    Menu_DrawFrames(0x65F558, 112, 16, 5, kClut, c, 200);
    Menu_DrawFrames(0x65F628, 8, 178, 5, kClut, c, 200);
    Menu_DrawFrames(0x65F680, 208, 178, 5, kClut, c, 200);
    Menu_DrawFrames(0x65F6D8, 96, 204, 5, kClut, c, 280);
    Menu_DrawFrames(0x65F6D8, 232, 204, 5, kClut, c, 280);
}

void Dest_Base(GuestAddr block) noexcept {
    Picture(block);
    Dest_Frames();
}

// Draws a callout at full length at once, unlike Dest_DrawPanel; n affects only the caption.
// Points above 2 are ignored.
void Dest_Point(u32 point, i32 n) noexcept {
    if (point > 2) return;
    const DestPoint& p = kPoints[point];
    Menu_DrawFrames(p.marker, p.x, p.y, 37, kClut, 0x008080 | kMenuSemi, 200);
    Menu_Line(p.first.x0, p.first.y0, p.first.x1, p.first.y1, 0x0000C0, 0, 50);
    Menu_Line(p.second.x0, p.second.y0, p.second.x1, p.second.y1, 0x0000C0, 0, 50);
    Menu_SmallText(p.caption, p.cx, p.cy, n, 0x808080, 1);
    Menu_DrawFrames(p.frame, p.fx, p.fy, 38, kClut, 0x808080, 100);
}

// Draws one frame of a route and then advances it. The route is fixed by the step, so changing the
// destination byte on the way cannot divert it.
void Dest_DrawRoute(GuestAddr block, u32 route) noexcept {
    if (route > 5) return;
    MenuBlock& m = Mb(block);
    GameState& gs = Gs();
    const DestRoute& r = kDestRoutes[route];
    // Where start is not -1 it equals end, so the new destination is in place from the first
    // frame; route 0 stores it only on leaving.
    if (r.start != -1) gs.progress.destination = static_cast<u8>(r.start);
    // Nothing advances kCaption during a route, so the caption of point c stays at the length it
    // had reached before.
    const i32 cap = W(block, kCaption);
    Dest_Point(r.from, r.from == 2 ? cap : 100);
    Dest_Point(r.to, r.to == 2 ? cap : 100);
    Dest_Base(block);

    const i32 g = W(block, kCount);
    // Multiplied before dividing to keep the fraction until the end. Route 0 at g = 64 gives 64 *
    // 79 / 128 = 39 and 64 * 35 / 128 = 17; at 128 it gives (79, 35), which leads from (120, 76)
    // exactly to point c at (199, 111).
    const i32 ox = g * r.dx / r.divisor, oy = g * r.dy / r.divisor;
    const i32 sx = kPoints[r.from].first.x0, sy = kPoints[r.from].first.y0;
    const i32 mx = sx + ox, my = sy + oy;
    Menu_DrawFrames(0x65F710, mx, my, 5, kClut, Color_Pulse(0x808080, 0x202020, 4), 30);
    // Routes with negative offsets set sign, so the readouts count upwards: -39 is shown as 39.
    const i32 vx = r.sign ? -ox : ox, vy = r.sign ? -oy : oy;
    Menu_Number8(mx, my + (r.from == 1 ? 17 : 16), 4, 1, 0x707070, static_cast<u32>(vx), 30);
    Menu_Number8(mx + 16, my - 6, 4, 1, 0x707070, static_cast<u32>(vy), 30);

    Menu_Line(sx, sy, mx, my, 0x800000, 0, 50);
    // A box of 16 x 16 around the moving position, followed by cross lines through it.
    Menu_Line(mx - 8, my - 8, mx + 8, my - 8, 0xC0C0C0, 1, 50);
    Menu_Line(mx + 8, my - 8, mx + 8, my + 8, 0xC0C0C0, 1, 50);
    Menu_Line(mx + 8, my + 8, mx - 8, my + 8, 0xC0C0C0, 1, 50);
    Menu_Line(mx - 8, my + 8, mx - 8, my - 8, 0xC0C0C0, 1, 50);
    Menu_Line(0, my, 320, my, 0x808080, 1, 50);
    Menu_Line(mx, 32, mx, 168, 0x808080, 1, 50);
    ModePacket(5, 50);

    // The log, clipped to its window: the full-screen area is linked first so
    // it is drawn after the digits, the window's area last so it comes first.
    Menu_DrawArea(0, 0, 320, 240, 2);
    // Nine rows of two fit the window; past 18 entries the log moves up a row
    // for each new row so the newest entry stays in sight.
    const i32 up = g > 18 ? 8 * ((g + 1) / 2 - 9) : 0;
    // Begins at the oldest entry each time; rows that have moved above the window are cut off by
    // the drawing area. With 19 entries up is 8, so the newest row stays at y 158, where the ninth
    // row was.
    for (i32 i = 0; i < g; ++i) {
        // The remainder keeps the number within four digits, 0 to 9998.
        const u32 v = g_u16(kDestLog + 2 * static_cast<u32>(i)) % 9999u;
        Menu_Number8((i & 1) ? 80 : 48, 94 + 8 * (i / 2) - up, 4, 1, 0x606060 | kMenuSemi, v, 2);
    }
    Menu_DrawArea(48, 96, 72, 72, 2);

    // The sound plays only while the position moves. Route 0 moves for 128 frames, then stands
    // still until the counter passes 200, which happens on frame 201.
    const i32 n = W(block, kCounter);
    if (n < r.travel) Se_Play(0, 12);
    // Progress is stored after drawing, so the first frame shows the start point, and the limit
    // holds the marker on the target during the wait.
    SetW(block, kCount, g + 1 > r.travel ? r.travel : g + 1);
    SetW(block, kCounter, n + 1);
    if (n + 1 > r.leave) {
        m.step = 10;
        gs.progress.destination = r.end;
    }
}

VSN_ROUTINE_TABLE(ui_dest_screen, VSN_ROUTINE(MenuMode_Dest), VSN_ROUTINE(Dest_Init), VSN_ROUTINE(Dest_Choose),
                  VSN_ROUTINE(Dest_Confirm), VSN_ROUTINE(Dest_Route), VSN_ROUTINE(Dest_Route4),
                  VSN_ROUTINE(Dest_Route5), VSN_ROUTINE(Dest_Route6), VSN_ROUTINE(Dest_Route7),
                  VSN_ROUTINE(Dest_Route8), VSN_ROUTINE(Dest_Route9), VSN_ROUTINE(Dest_Leave));
