// The two water grids: their steps and their draw routine.
#include "effects/water_grids.h"

#include <algorithm>
#include <cstddef>

#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/stage_eff_record.h"

namespace {

// Moves and draws two kinds of scrolling water surface kept in stage-effect records. The record's
// step picks the routine: Init fills in missing settings, names the draw routine and runs the
// first step at once. The step routines change only animation values in the record. The draw
// routines pack those and the fixed look of their grid into a GridLook and share DrawGrid, which
// projects and links one quad per cell.
constexpr i32 kPhaseEnd = 9600;  // the phase runs 0..9599
constexpr i32 kPhasePerTexel = 50;
constexpr i32 kTileRows = 192;  // the texture tile repeats every 192 texels
constexpr i32 kWobbleLimit = 50;
constexpr u8 kCodeFT4Semi = 0x2E;
constexpr u32 kSizeFT4 = 9;

// What tells the two grids apart when drawn.
struct GridLook {
    i32 height;   // world y of the surface
    i32 cell;     // world size of a cell
    i32 wobble;   // height of the first row's near edge
    bool ripple;  // each row's far edge takes the opposite height
    i32 texels;   // texture rows (and columns) of one cell
    u8 r, g, b;
    u16 clut;
    u16 page;  // texture page without the blending bits
};

// Coordinates are cut to 16 bits, so a grid has to stay within 32767 units of its origin: 33
// columns of 1000 would put the last edge at 33000, which is stored as -32536.
void PutCorner(GuestAddr v, i32 x, i32 y, i32 z) noexcept {
    g_set_i16(v, static_cast<i16>(x));
    g_set_i16(v + 2, static_cast<i16>(y));
    g_set_i16(v + 4, static_cast<i16>(z));
}

// The slot of a quad: the fixed one, else the nearest depth of the four
// corners (SZ0..SZ3 at depths) scaled by the depth shift; at most 1023.
u32 QuadSlot(u16 fixed, GuestAddr depths) noexcept {
    if (fixed != 0) return std::min<u32>(fixed, kLastSlot);
    u32 d = g_u32(depths);
    for (u32 k = 1; k < 4; ++k) d = std::min(d, g_u32(depths + 4 * k));
    // The mask keeps the shift within 0..31. A depth of 4000 with a depth_shift of 4 is shifted by
    // 2 and gives slot 1000; with 5 it gives 500.
    const u32 shift = (static_cast<u32>(Gs().depth_shift) - 2) & 31;
    return std::min<u32>(d >> shift, kLastSlot);
}

// The view matrix of the grid (camera x yaw, the origin through the camera
// block's view transform) into the geometry registers.
void LoadGridView(const StageEffRecord& r, i32 height, GuestAddr work) noexcept {
    const GuestAddr local = work, view = work + 32, lv = work + 64, out = work + 80;
    const GameState& gs = Gs();
    PutCorner(lv, 0, r.water.yaw, 0);
    RotMatrix(lv, local);
    MulMatrix0(VSN_GS_ADDR(camera_matrix), local, view);
    g_set_i32(lv, r.water.x - gs.camera_target[0]);
    g_set_i32(lv + 4, height - gs.camera_target[1]);
    g_set_i32(lv + 8, r.water.z - gs.camera_target[2]);
    // The offset is turned by the camera alone, not by the yaw, so the grid rotates about its own
    // origin.
    ApplyMatrixLV(VSN_GS_ADDR(camera_matrix), lv, out);
    GeomMatrix& m = g_ref<GeomMatrix>(view);
    m.t[0] = g_i32(out) + gs.view_offset[0];
    m.t[1] = g_i32(out + 4) + gs.view_offset[1];
    m.t[2] = g_i32(out + 8) + gs.camera_distance;
    SetRotMatrix(view);
    SetTransMatrix(view);
}

void DrawGrid(GuestAddr record, const GridLook& k, i32 phase) noexcept {
    const StageEffRecord& r = StageEffAt(record);
    const i32 cols = r.water.width, rows = r.water.depth;
    if (cols <= 0 || rows <= 0) return;
    ScratchBlock s(144);
    const GuestAddr corners = s[96], depths = s[128];
    LoadGridView(r, k.height, s[0]);
    // 9600 / 50 gives 0..191, exactly one tile, so the texture joins up when the phase wraps.
    const i32 q = phase / kPhasePerTexel;
    const u16 fixed = static_cast<u16>(r.water.slot);
    const u16 page = static_cast<u16>((r.water.blend * 32) | k.page);
    i32 w = k.wobble;
    for (i32 row = 0; row < rows; ++row) {
        // With a wobble of 30 and ripple on, row 0 runs from 30 to -30 and row 1 from -30 to 30.
        // Handing w2 on as the next w makes neighbouring rows meet without a gap.
        const i32 w2 = k.ripple ? -w : w;
        const i32 nz = row * k.cell, fz = (row + 1) * k.cell;
        const u8 vn = static_cast<u8>((q + k.texels + k.texels * row) % kTileRows);
        // For 64 texels and q = 10 the rows start at 74, 138 and 10. The far edge is not wrapped,
        // as it could then fall below vn and reverse the texture; at most it is 191 + 64 = 255,
        // which fits the byte.
        const u8 vf = static_cast<u8>(vn + k.texels);
        for (i32 c = 0; c < cols; ++c) {
            const GuestAddr p = Packet_Alloc<PolyFT4>();
            if (p == 0) return;
            const i32 x0 = c * k.cell, x1 = (c + 1) * k.cell;
            PutCorner(corners, x0, w, nz);
            PutCorner(corners + 8, x1, w, nz);
            PutCorner(corners + 16, x0, w2, fz);
            PutCorner(corners + 24, x1, w2, fz);
            gte_ldv3c(corners);
            gte_rtpt();
            // The first three screen points are saved before gte_rtps pushes them along the
            // register queue. The depth queue holds four entries, so it is read after both
            // projections, when it covers all four corners.
            gte_stsxy3_g3(p);
            gte_ldv0(corners + 24);
            gte_rtps();
            gte_stsxy(p + offsetof(PolyFT4, xyz3));
            PC_stsz4_g4(p);
            gte_stsz4(depths);
            PolyFT4& f = g_ref<PolyFT4>(p);
            f.head.r = k.r;
            f.head.g = k.g;
            f.head.b = k.b;
            f.head.code = kCodeFT4Semi;
            const u8 u1 = static_cast<u8>(k.texels);
            f.uv0 = PacketUv{0, vn};
            f.uv1 = PacketUv{u1, vn};
            f.uv2 = PacketUv{0, vf};
            f.uv3 = PacketUv{u1, vf};
            f.clut = k.clut;
            f.tpage = page;
            Draw_LinkSized(Draw_SceneSlot(QuadSlot(fixed, depths)), p, kSizeFT4);
        }
        w = w2;
    }
}

}  // namespace

u32 Water(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kWaterStepTable, kWaterSteps, static_cast<u32>(step), record, nullptr);
}

u32 Water_Init(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    r.step = 1;
    r.water.phase = 0;
    // A zero rate would leave the wobble standing still and a zero unit would shrink the cells to
    // nothing, so both get a default.
    if (r.water.rate == 0) r.water.rate = 5;
    if (r.water.unit == 0) r.water.unit = 2;
    r.water.palette = 0;
    r.draw = rid::Water_Draw;
    Flag_Set(kFlagDrawStageEffects, 1);
    return Water_Step(record);
}

u32 Water_Step(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    const u8 f = r.water.wflags;
    if ((f & (kWaterRipple | kWaterBob)) != 0) {
        r.water.wobble = static_cast<i8>(r.water.wobble + r.water.rate);
        // The test follows the move, so a rate of 5 carries the wobble from 50 to 55 before it
        // turns back. Each step that ends outside the limits reverses the rate again.
        if (r.water.wobble < -kWobbleLimit || r.water.wobble > kWobbleLimit)
            r.water.rate = static_cast<i8>(-r.water.rate);
    }
    if ((f & kWaterFrozen) == 0) {
        i32 phase = r.water.phase - r.water.speed;
        // Phase 100 with speed 150 gives -50, which becomes 9550 and keeps the scroll even across
        // the wrap.
        if (phase < 0) phase += kPhaseEnd;
        r.water.phase = static_cast<i16>(phase);
    }
    // The count runs 0..63 and Water_Draw divides it by 4, so each of the 16 palettes from 0x7E80
    // to 0x7E8F lasts four steps.
    if ((f & kWaterPalette) != 0) r.water.palette = static_cast<u8>((r.water.palette + 1) & 63);
    return 0;
}

u32 Water_Draw(u32 record) noexcept {
    const StageEffRecord& r = StageEffAt(record);
    const GridLook look{.height = r.water.level * 100,
                        .cell = r.water.unit * 500,
                        .wobble = r.water.wobble,
                        .ripple = (r.water.wflags & kWaterRipple) != 0,
                        .texels = 64,
                        .r = 128,
                        .g = 128,
                        .b = 128,
                        .clut = static_cast<u16>(0x7E80 + r.water.palette / 4),
                        .page = 0x417};
    DrawGrid(record, look, r.water.phase);
    return 0;
}

u32 Water2(u32 record) noexcept {
    const i32 step = StageEffAt(record).step;
    return Dispatch(kWater2StepTable, kWaterSteps, static_cast<u32>(step), record, nullptr);
}

u32 Water2_Init(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    r.step = 1;
    FlatWaterOf(r).phase = 0;
    if (FlatWaterOf(r).unit == 0) FlatWaterOf(r).unit = 4;
    r.draw = rid::Water2_Draw;
    Flag_Set(kFlagDrawStageEffects, 1);
    return Water2_Step(record);
}

u32 Water2_Step(u32 record) noexcept {
    StageEffRecord& r = StageEffAt(record);
    if ((FlatWaterOf(r).wflags & kWaterFrozen) != 0) return 0;
    u32 phase = u32{FlatWaterOf(r).phase} + FlatWaterOf(r).speed;
    // Passing the end restarts at 0 and drops the remainder: 9590 + 20 gives 0, not 10.
    if (phase >= kPhaseEnd) phase = 0;
    FlatWaterOf(r).phase = static_cast<u16>(phase);
    return 0;
}

u32 Water2_Draw(u32 record) noexcept {
    const StageEffRecord& r = StageEffAt(record);
    // A colour of 128 leaves a texture channel as it is, so 64 halves green and blue. 48 texels
    // repeat after four rows, where Water's 64 repeat after three.
    const GridLook look{.height = FlatWaterOf(r).height * 10,
                        .cell = FlatWaterOf(r).unit * 250,
                        .wobble = 0,
                        .ripple = false,
                        .texels = 48,
                        .r = 128,
                        .g = 64,
                        .b = 64,
                        .clut = 0x7F00,
                        .page = 0x418};
    // DrawGrid reads size, yaw, origin, slot and blend through r.water here too, so FlatWaterView
    // has to keep those fields at the same offsets.
    DrawGrid(record, look, FlatWaterOf(r).phase);
    return 0;
}

VSN_ROUTINE_TABLE(effects_water_grids, VSN_ROUTINE(Water), VSN_ROUTINE(Water_Init), VSN_ROUTINE(Water_Step),
                  VSN_ROUTINE(Water_Draw), VSN_ROUTINE(Water2), VSN_ROUTINE(Water2_Init), VSN_ROUTINE(Water2_Step),
                  VSN_ROUTINE(Water2_Draw));

VSN_IMAGE_TABLES(effects_water_grids) {
    b.ids(kWaterStepTable, {rid::Water_Init, rid::Water_Step, rid::Eff_Off});
    b.ids(kWater2StepTable, {rid::Water2_Init, rid::Water2_Step, rid::Eff_Off});
}
