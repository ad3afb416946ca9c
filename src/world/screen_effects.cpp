// Fades, shakes, the letterbox, the trail of object effect 0, the room's
// ambient and far colours, and the end of a cut-scene.
#include "world/screen_effects.h"

#include <cstddef>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"

namespace {

// The fade record's fields.
#pragma pack(push, 1)
struct FadeRecord {
    i16 x, y, w, h;  // +0x00: the covered rectangle
    i32 step;        // +0x08: 0x1000000 / frames
    i32 level;       // +0x0C: 16.16; the tile intensity is level >> 16
    u8 kind;         // +0x10: bit 0: cover (rises), else uncover (falls)
    u8 frames;       // +0x11: frames left minus one
    u8 mode;         // +0x12: index into the fade routine table
};
#pragma pack(pop)
static_assert(sizeof(FadeRecord) == 19);
static_assert(offsetof(FadeRecord, step) == 0x08);
static_assert(offsetof(FadeRecord, level) == 0x0C);
static_assert(offsetof(FadeRecord, kind) == 0x10);
static_assert(offsetof(FadeRecord, mode) == 0x12);
// The record is laid over GameState from its fade field, so fade_level and fade_draw must stay as
// far from it as level and mode are from the record's start.
static_assert(offsetof(GameState, fade_level) - offsetof(GameState, fade) == 0x0C);
static_assert(offsetof(GameState, fade_draw) - offsetof(GameState, fade) == 0x12);

constexpr GuestAddr kFade = VSN_GS_ADDR(fade);
// Intensity 255 in 16.16, the highest level a tile's colour byte can hold.
constexpr i32 kFadeFull = 0xFF0000;
constexpr u32 kBlendAdd = 1, kBlendSubtract = 2;
constexpr i32 kCentreX = 160, kCentreY = 120;

// Screen entry 2 of the current buffer: the fade's list.
constexpr u32 kFadeScreenEntry = 2;

// Letterbox steps.
constexpr i16 kBarsUp = 6, kBarsDown = 20;

}  // namespace

VSN_IMAGE_TABLES(world_screen_effects) {
    // Mode 0 draws nothing; the other three share one routine, which reads the mode again to
    // choose its tiles.
    b.ids(kFadeRoutineTable, {rid::Nothing, rid::Fade_Draw, rid::Fade_Draw, rid::Fade_Draw});
}

void Fade_Tick() noexcept {
    const u32 mode = g_ref<FadeRecord>(kFade).mode;
    if (mode < kFadeModes) RoutineCall(g_u32(kFadeRoutineTable + 4 * mode), kFade);
}

// Asking for the kind already in the record changes nothing, even after that fade has ended, so a
// repeated request does not restart it. Kinds 0 and 1 set the starting level; another kind carries
// on from the present one. Counts of 1 to 256 fit the frames byte and keep the level between 0 and
// 255.
void Fade_Set(u32 kind, u32 frames, u32 mode) noexcept {
    FadeRecord& f = g_ref<FadeRecord>(kFade);
    if ((kind & 0xFF) == f.kind) return;
    if (frames == 0) frames = 1;  // no step is defined for 0 frames: one frame
    if ((kind & 0xFF) == 0) f.level = kFadeFull;
    else if ((kind & 0xFF) == 1) f.level = 0;
    Flag_Set(kFlagFadeRunning, 1);
    f.kind = static_cast<u8>(kind);
    f.frames = static_cast<u8>(frames - 1);
    f.x = 0;
    f.y = 0;
    f.w = 320;
    f.h = 240;
    // For 16 frames the step is 0x100000, which is 16 intensity levels a frame.
    f.step = static_cast<i32>(0x1000000u / frames);
    f.mode = static_cast<u8>(mode);
}

u32 Fade_Draw(u32 record) noexcept {
    FadeRecord& f = g_ref<FadeRecord>(record);
    // Copied before the step, because the last uncovering frame sets the record's mode to 0 and
    // still has to draw.
    const u32 mode = f.mode;
    // While the world is frozen or a creature is loading the fade holds its level, but its tile is
    // still drawn.
    if (!Flag_Check(kFlagWorldFrozen) && !Flag_Check(kFlagEnemyLoading)) {
        const u8 n = f.frames;
        f.frames = static_cast<u8>(n - 1);
        if (n == 0) Flag_Set(kFlagFadeRunning, 0);
        // A cover of 16 frames reaches 240 on its 15th call; the 16th clears the flag and sets 255
        // exactly. The mode stays set, so the full tile is drawn on every later tick until a new
        // fade replaces it.
        if (f.kind & 1) {
            if (Flag_Check(kFlagFadeRunning)) f.level += f.step;
            else f.level = kFadeFull;
        } else {
            f.level -= f.step;
            // With 16 frames the level is 15 before this last step, which would take it below 0,
            // so it is set to 0 and the mode cleared to end the drawing.
            if (n == 0) {
                f.mode = 0;
                f.level = 0;
            }
        }
    }
    switch (mode) {
        case 1: Fade_Tile(record, 0, kBlendSubtract); break;
        case 2: Fade_Tile(record, 0, kBlendAdd); break;
        case 3:
            Fade_Tile(record, 0, kBlendSubtract);
            Fade_Tile(record, 1, kBlendAdd);
            break;
        default: break;
    }
    return 0;
}

void Fade_Tile(GuestAddr record, u32 red, u32 blend) noexcept {
    const FadeRecord& f = g_ref<FadeRecord>(record);
    const GuestAddr tile = Packet_Alloc<TilePacket>();
    if (tile == 0) return;
    Prim_InitTile(tile);
    Prim_SetSemi(tile, 1);
    TilePacket& t = g_ref<TilePacket>(tile);
    const u8 level = static_cast<u8>(f.level >> 16);
    // Red keeps the level in either case; a nonzero red argument only empties green and blue.
    t.head.r = level;
    t.head.g = red ? 0 : level;
    t.head.b = red ? 0 : level;
    t.pos.x = static_cast<f32>(f.x);
    t.pos.y = static_cast<f32>(f.y);
    t.w = f.w;
    t.h = f.h;
    // The tile is linked only with its mode packet, so it never draws in a
    // blend left over from another primitive.
    const GuestAddr mode = Packet_Alloc<DrawModePacket>();
    if (mode == 0) return;
    Prim_InitMode(mode, 1, 0, Tpage_Make(0, blend, 320, 256), 0);
    const GuestAddr entry = g_u32(kCurScreenBufferWord) + offsetof(ScreenBuffer, screen_list) + 4 * kFadeScreenEntry;
    OtAdd(entry, tile);
    OtAdd(entry, mode);
}

namespace {

// The shake stops: offset 0, the ended byte set, the geometry offset centred.
void ShakeStop() noexcept {
    GameState& gs = Gs();
    Flag_Set(kFlagShakeRunning, 0);
    gs.mask_shift = 0;
    gs.shake_ended = 1;
    SetGeomOffset(kCentreX, kCentreY);
}

}  // namespace

// A negative start stops the shake. Otherwise the offset goes from start to end over duration
// ticks, each cut to a byte. Duration 0 has no end of its own: it keeps the start offset on
// alternate ticks until another call changes it.
void Shake_Set(i32 start, i32 end, i32 duration) noexcept {
    if (start < 0) {
        ShakeStop();
        return;
    }
    GameState& gs = Gs();
    gs.shake_start = static_cast<u8>(start);
    gs.shake_counter = 0;
    gs.shake_end = static_cast<u8>(end);
    gs.shake_frames = static_cast<u8>(duration);
    // The first tick flips this to 0, the phase that applies an offset, so the shake shows at
    // once.
    gs.shake_phase = 1;
    Flag_Set(kFlagShakeRunning, 1);
}

void Shake_Tick() noexcept {
    if (!Flag_Check(kFlagShakeRunning)) return;
    GameState& gs = Gs();
    gs.shake_phase ^= 1;
    // Takes the previous tick's offset, so it must be read before mask_shift is replaced below.
    gs.plate_cut = gs.mask_shift;
    u8 offset = 0;
    if (gs.shake_phase == 0) {
        const u32 d = gs.shake_frames ? gs.shake_frames : 1;
        const u32 c = gs.shake_counter;
        // A blend of start and end weighted by the counter. With start 8, end 0 and 4 frames, the
        // ticks give 8, 0, 4, 0. All inputs are bytes and the counter stays below the frame count,
        // so the product with 65536 fits in 32 bits.
        const u32 mix = (d - c) * gs.shake_start + gs.shake_end * c;
        offset = static_cast<u8>((mix * 65536u / d) >> 16);
    }
    gs.mask_shift = offset;
    SetGeomOffset(kCentreX, kCentreY + offset);
    if (gs.shake_frames != 0) {
        gs.shake_counter = static_cast<u8>(gs.shake_counter + 1);
        // Stopping also centres the picture, undoing any offset this same tick has just set.
        if (gs.shake_counter == gs.shake_frames) ShakeStop();
    }
}

// Clears plate_cut as well, which ShakeStop leaves alone, but not the running flag: a shake still
// under way goes on at the next Shake_Tick.
void Shake_Off() noexcept {
    GameState& gs = Gs();
    gs.mask_shift = 0;
    gs.plate_cut = 0;
    SetGeomOffset(kCentreX, kCentreY);
}

// Four states: 0 waits for the flag, 1 raises the level, 2 holds it, 3 lowers it. States 0 and 2
// go straight on into the next one within the same call. The flag is not looked at while the level
// moves, so a change made then takes effect only once the move is complete.
void Dim_Tick() noexcept {
    GameState& gs = Gs();
    if (gs.letterbox_state == 0) {
        if (!Flag_Check(kFlagLetterbox)) return;
        gs.letterbox = 0;
        gs.letterbox_state = 1;
    }
    if (gs.letterbox_state == 1) {
        const i16 old = gs.letterbox;
        gs.letterbox = static_cast<i16>(old + kBarsUp > 255 ? 255 : old + kBarsUp);
        // From 0 the level reaches 252 on call 42, and call 43 clamps it to 255 and ends the rise.
        if (old > 248) gs.letterbox_state = 2;
        return;
    }
    if (gs.letterbox_state == 2) {
        if (Flag_Check(kFlagLetterbox)) return;
        gs.letterbox = 255;
        gs.letterbox_state = 3;
    }
    if (gs.letterbox_state == 3) {
        const i16 old = gs.letterbox;
        gs.letterbox = static_cast<i16>(old - kBarsDown < 0 ? 0 : old - kBarsDown);
        // From 255 the level is 15 after 12 calls, and the 13th brings it to 0 and back to
        // waiting.
        if (old <= kBarsDown) gs.letterbox_state = 0;
    }
}

// Only the pool's first record is followed. Its slot is 0 while waiting and 1 while recording; the
// call that starts a trail stores no matrix, so history begins on the next one.
void Eff0_Trail() noexcept {
    const GuestAddr pool = Gs().obj_effects;
    if (pool == 0 || g_u32(kObjEffCount) == 0) return;
    ObjEffRecord& e = ObjEffAt(pool);
    if (e.slot == 0) {
        if ((e.flags & kObjEffInUse) && e.kind == 3 && e.state <= 1 && (e.flags & kObjEffTrail)) {
            // A count of -1 becomes 0 with the first stored entry, then climbs to 3 and stays
            // there.
            e.slot = 1;
            e.trail_count = -1;
        }
        return;
    }
    if (e.slot != 1) return;
    constexpr u32 kEntry = sizeof(GeomMatrix);
    // Moves the history back one entry, dropping the oldest, to free entry 0 for this frame. The
    // ranges overlap, so memcpy would not do. Without an owner, entry 0 keeps its former matrix.
    std::memmove(g_ptr(kTrailHistory + kEntry), g_ptr(kTrailHistory), kEntry * (kTrailEntries - 1));
    e.trail_count = static_cast<i16>(e.trail_count + 1 > 3 ? 3 : e.trail_count + 1);
    if (e.owner != 0) {
        const GuestAddr owner_matrix = e.owner + offsetof(ObjectRecord, world);
        MulMatrix0(owner_matrix, pool + offsetof(ObjEffRecord, matrix), kTrailHistory);
        const GuestAddr out = kTrailHistory + offsetof(GeomMatrix, t);
        // The effect's position is relative to its owner: it is turned by the owner's matrix here,
        // and the owner's position is added below.
        ApplyMatrix(owner_matrix, pool + offsetof(ObjEffRecord, x), out);
        const ObjectRecord& o = ObjAt(e.owner);
        GeomMatrix& m = g_ref<GeomMatrix>(kTrailHistory);
        m.t[0] += o.x;
        m.t[1] += o.y;
        m.t[2] += o.z;
    }
    // Tested after storing, so the frame in which the trail flag drops is still recorded.
    if (!(e.flags & kObjEffTrail)) e.slot = 0;
}

void Room_SetLighting() noexcept {
    const GuestAddr lights = Gs().room_lights;
    if (lights == 0) return;  // no room light data loaded
    // The light set opens with the room's red, green and blue bytes.
    SetBackColor(g_u8(lights), g_u8(lights + 1), g_u8(lights + 2));
}

// Red is the low byte: 0x102030 gives r 0x30, g 0x20, b 0x10. Both buffers are set so the clear
// colour does not alternate between frames.
u32 Light_SetFar(u32 colour) noexcept {
    for (u32 b = 0; b < 2; ++b) {
        DrawEnv& d = g_ref<ScreenBuffer>(ScreenBuffer_Addr(b)).draw;
        d.clear_r = static_cast<u8>(colour);
        d.clear_g = static_cast<u8>(colour >> 8);
        d.clear_b = static_cast<u8>(colour >> 16);
    }
    return 0;
}

void Cutscene_End() noexcept {
    // The request is marked idle directly, without waiting for it to finish.
    File_Request().busy = 0;
    if (Flag_Check(kFlagVoicePlaying)) Voice_Stop();
}

// Drops only the in-use bit, from both lights of each active object and from GameState's own
// slots; the other flag bits stay. Without an object pool the slots are still cleared.
void Lights_Unmark() noexcept {
    GameState& gs = Gs();
    if (gs.objects != 0) {
        const u32 count = g_u32(kObjectCount);
        for (u32 i = 0; i < count; ++i) {
            ObjectRecord& o = ObjAt(gs.objects + i * kObjectSize);
            if (!(o.flags & kObjActive)) continue;
            o.lights[0].flags &= static_cast<u8>(~kLightInUse);
            o.lights[1].flags &= static_cast<u8>(~kLightInUse);
        }
    }
    for (LightSlot& s : gs.lights) s.flags &= static_cast<u8>(~kLightInUse);
}

VSN_ROUTINE_TABLE(world_screen_effects, VSN_ROUTINE(Fade_Draw), VSN_ROUTINE(Light_SetFar));
