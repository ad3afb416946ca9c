// The road's Data folder.
#include "support/road_folder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>

#include "creatures/compso.h"
#include "creatures/ino.h"
#include "creatures/gig.h"
#include "creatures/mosa.h"
#include "creatures/ovi.h"
#include "creatures/ptera.h"
#include "creatures/plesio.h"
#include "creatures/ples11.h"
#include "creatures/raptor.h"
#include "creatures/raptor_attacks.h"
#include "creatures/raptor_reactions.h"
#include "creatures/trex.h"
#include "creatures/tri.h"
#include "effects/effect_core.h"
#include "extra/kallo.h"
#include "extra/kcomp.h"
#include "extra/kino.h"
#include "extra/kovi.h"
#include "extra/krap.h"
#include "extra/krex.h"
#include "extra/ktri.h"
#include "extra/hum.h"
#include "extra/vehicle.h"
#include "extra/wave_chars_a.h"
#include "extra/xh24.h"
#include "extra/xh26.h"
#include "extra/waves.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "movie/movie_player.h"
#include "player/weapon_fire.h"
#include "sound/music.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/progress_block.h"
#include "state/room_records.h"
#include "state/stage_eff_record.h"
#include "ui/menu_task.h"
#include "world/animation.h"
#include "world/enemy_sets.h"
#include "world/game_task.h"
#include "world/new_game.h"
#include "world/room_load.h"
#include "support/audio_makers.h"
#include "support/data_files.h"
#include "support/guest_machine.h"
#include "support/jpeg_maker.h"
#include "support/movie_maker.h"
#include "support/room_files.h"
#include "support/script_assembler.h"
#include "support/temp_folder.h"

// The save image is built by the game's own builder where this build has it.
#if __has_include("frontend/save_file.h")
#include "frontend/boot.h"
#include "frontend/extra_menu.h"
#include "frontend/save_file.h"
#include "frontend/wave_results.h"
#define VSN_ROAD_HAS_CARD_BUILD 1
#endif

namespace {

constexpr GuestAddr kSeDescriptorTable = 0x6EED00;  // 8 bytes per effect id
constexpr GuestAddr kDoorFileTable = 0x71FEB0;      // u16 data-file number per door kind
constexpr GuestAddr kTitlePicture = 0x600000;       // where TITLE.DAT unpacks its picture

// CLUT words to video-memory positions: x / 16 in bits 0-5, y above.
constexpr u32 ClutX(u16 clut) { return (clut & 0x3Fu) * 16; }
constexpr u32 ClutY(u16 clut) { return clut >> 6; }
constexpr u16 kGlyphClut = 0x7DCC;
constexpr u16 kCursorClut = 0x7DCD;
// Texture page 43: column 11 (bits 0-3) of the upper half (bit 4 clear); the
// cursor sprites sit at v 240.
constexpr u32 kCursorPage = 43;
constexpr u32 kCursorX = (kCursorPage & 15) * 64;
constexpr u32 kCursorY = ((kCursorPage & 16) ? 256 : 0) + 240;

// The HUD's texture page 12: column 12 of the upper half.
constexpr u32 kHudPage = 12;
constexpr u32 kHudPageX = (kHudPage & 15) * 64;
constexpr u16 kHudClut = 0x7C8F;

constexpr u32 kGlyphs = 128;
constexpr u32 kGlyphBytes = 392;  // 28 lines of 14 bytes, two 4-bit pixels a byte

// A flag nobody sets: room 2's thread waits on it for ever.
constexpr i32 kNeverGroup = 8, kNeverBit = 30;

std::string FlatPixels(u32 count, u16 colour) { return PixelBytes(std::vector<u16>(count, colour)); }

std::string Tone(double hz) {
    return WavImage(kRoadToneRate, audio_makers::TonePcm(kRoadToneRate, 1, kRoadToneFrames, {hz}, 8000.0));
}

// The GameText of a string of letters: glyph units, then the given units.
std::vector<u8> GameText(const std::string& s, std::initializer_list<u16> tail) {
    std::vector<u8> b;
    auto unit = [&](u16 u) {
        b.push_back(static_cast<u8>(u));
        b.push_back(static_cast<u8>(u >> 8));
    };
    for (char c : s) unit(static_cast<u16>(static_cast<u8>(c)));
    for (u16 u : tail) unit(u);
    return b;
}

// Room 1's thread 0: the typed message with its prompt, the wait for its
// answer, tone A, then the door area placed ahead of the entry (type 2: it
// opens while act is held in it); op 0x3E runs it at once when asked.
// The blinking quad's face: four vertices round the record's origin over
// the whole HUD page, neutral colour, opaque.
std::vector<u8> BlinkQuad() {
    std::vector<u8> q(52, 0);
    auto put16 = [&](size_t at, u16 v) {
        q[at] = static_cast<u8>(v);
        q[at + 1] = static_cast<u8>(v >> 8);
    };
    const i16 h = kRoadBlinkHalf;
    const i16 xy[4][2] = {{static_cast<i16>(-h), static_cast<i16>(-h)},
                          {h, static_cast<i16>(-h)},
                          {static_cast<i16>(-h), h},
                          {h, h}};
    for (size_t k = 0; k < 4; ++k) {
        put16(8 * k, static_cast<u16>(xy[k][0]));
        put16(8 * k + 2, static_cast<u16>(xy[k][1]));
        q[8 * k + 6] = (k & 1) ? 63 : 0;
        q[8 * k + 7] = (k & 2) ? 63 : 0;
    }
    put16(32, kHudPage);
    put16(34, kHudClut);
    for (size_t k = 0; k < 4; ++k) q[36 + 4 * k] = q[37 + 4 * k] = q[38 + 4 * k] = 0x80;
    return q;
}

// The mesh header of one quad at `quad`.
std::vector<u8> BlinkHeader(GuestAddr quad) {
    std::vector<u8> h(12, 0);
    for (size_t k = 0; k < 4; ++k) h[4 + k] = static_cast<u8>(quad >> (8 * k));
    h[10] = 1;
    return h;
}

// Object effect 0 as the blinking quad, its flags without the view test and
// its level; the mesh's header names the quad at `quad` (found by a first
// assembly, as the layout does not change with the value).
void BlinkQuadOps(ScriptAsm& a, GuestAddr quad, ScriptAsm::Data* quad_data, ScriptAsm::Data* header) {
    *quad_data = a.AddData(BlinkQuad());
    *header = a.AddData(BlinkHeader(quad));
    const i16* p = kRoadBlinkPos;
    a.GameOp(0x13, {0, 4, 2, 8, *header, p[0], p[1], p[2], 0, 0, 0, 0, 0, 0, 0}, true);
    a.GameOp(0x12, {1, 0}, true);
    a.GameOp(0x1E, {14, 3}, true);
    a.GameOp(0x1E, {10, kRoadBlinkLevel}, true);
}

// The effect sprite's controller script: its entry (a look-3 2D sprite at
// (0, 0) in front, neutral colour, nothing attached, of the given frame) and
// the end marker after it.
std::vector<u8> SpriteEntries(u8 frame) {
    std::vector<u8> e(80, 0);
    e[0] = 3;     // type
    e[3] = 0x80;  // draw flags: 2D
    e[4] = e[5] = e[6] = 0x80;
    e[12] = 10;  // z: the ordering-table slot
    e[15] = frame;
    e[28] = 3;                                        // look
    e[30] = 0x10;                                     // attach nibble 1: nothing attached
    for (size_t k = 0; k < 4; ++k) e[40 + k] = 0xFF;  // the end marker, frame 255
    e[40 + 15] = 0xFF;
    return e;
}

// The enemy-shot run's entry instead: an enemy shot of the look at
// kRoadEShotStart flying kRoadEShotVelocity, nothing attached, of frame 0.
std::vector<u8> EShotEntries(u8 look) {
    std::vector<u8> e = SpriteEntries(0);
    e[0] = 7;  // type: the enemy shot
    e[3] = 0;  // draw flags: a 3D sprite
    for (size_t k = 0; k < 3; ++k) {
        const u16 p = static_cast<u16>(kRoadEShotStart[k]), v = static_cast<u16>(kRoadEShotVelocity[k]);
        e[8 + 2 * k] = static_cast<u8>(p);
        e[9 + 2 * k] = static_cast<u8>(p >> 8);
        e[16 + 2 * k] = static_cast<u8>(v);
        e[17 + 2 * k] = static_cast<u8>(v >> 8);
    }
    e[28] = look;
    return e;
}

// The pools, op 0x44 with the entry's address (found by a first assembly),
// then twice the sprite's ticks of waiting.
void SpriteOps(ScriptAsm& a, const RoadOptions& options, GuestAddr entry, ScriptAsm::Data* data) {
    // The room's effect objects, no front reserve, its stage effects and one
    // of them for the script (ScriptBlock bytes +4 to +7).
    a.pools.effect_objects = 16;
    a.pools.front_effects = 0;
    a.pools.stage_effects = 4;
    a.pools.script_stage_effects = 1;
    *data = a.AddData(options.enemy_shot ? EShotEntries(options.enemy_shot_look)
                                         : SpriteEntries(options.effect_sprite_frame));
    a.GameOp(0x44, {0, 1, 0, 0, static_cast<i32>(entry & 0xFFFF), static_cast<i32>(entry >> 16), 0, 0}, true);
    a.Wait(static_cast<i32>(2 * kRoadSpriteTicks));
}

// The pools of a room script that places one stage effect (ScriptBlock
// bytes +6 and +7).
void OneStageEffect(ScriptAsm& a) {
    a.pools.stage_effects = 4;
    a.pools.script_stage_effects = 1;
}

// The tint run: stage effect 0 placed as the tint kind with its colour
// (+0x0C..+0x11), its maxima (+0x12..+0x14) and minima (+0x16, +0x17: the
// op reaches no further, the blue minimum, the rates and the blend stay 0),
// the wait, then its step 2.
void TintOps(ScriptAsm& a, u8 kind) {
    OneStageEffect(a);
    const RoadRgb c = kRoadTintRgb;
    a.GameOp(0x44, {0, kind, c.r, c.g, c.b, c.r | c.g << 8, c.b, c.r | c.g << 8}, true);
    a.Wait(kRoadTintWait);
    a.GameOp(0x12, {3, 0}, true);
    a.GameOp(0x1E, {0, 2}, true);
}

// The water run: stage effect 0 as a water grid at the corner (+0x0C,
// +0x0E), columns and rows (+0x10), level 0 and its speed (+0x12), yaw 0,
// the slot by depth.
void WaterOps(ScriptAsm& a, i8 columns) {
    OneStageEffect(a);
    const i32 size = static_cast<u8>(columns) | static_cast<u8>(kRoadWaterRows) << 8;
    a.GameOp(0x44, {0, kStageKindWater, kRoadWaterCorner[0], kRoadWaterCorner[1], size, kRoadWaterSpeed << 8, 0, 0},
             true);
}

// The enemy set of the enemy-set run: one zone of kind 2 on the walk with one
// spawn point, one creature in all, the variants' row 0. The wave run's sets
// spawn `count` raptors, one alive at a time, in a zone of its own.
std::vector<u8> RaptorSet(u8 count = 1, const i16 (&area)[4] = kRoadSetZone, const i16 (&at)[4] = kRoadSetPoint,
                          u8 arrival = kRoadSetEntryMode) {
    constexpr u32 kZoneAt = sizeof(EnemySet), kPointAt = kZoneAt + sizeof(EnemyZone);
    std::vector<u8> b(kPointAt + sizeof(SpawnPoint), 0);
    EnemySet set{};
    set.zone_count = 1;
    set.kind = 2;
    set.spawn_limit = count;
    set.kill_cap = 255;
    set.generation = 1;
    EnemyZone zone{};
    const QuadXz q = RectQuad(area[0], area[1], area[2], area[3]);
    for (u32 k = 0; k < 8; ++k) zone.quad[k] = static_cast<i16>(q[k]);
    zone.points = static_cast<u16>(kPointAt);
    zone.point_count = 1;
    zone.alive_limit = 1;
    zone.zone_limit = count;
    zone.base_wait = 1;
    SpawnPoint point{};
    point.x = at[0];
    point.y = at[1];
    point.z = at[2];
    point.yaw = at[3];
    point.arrival = arrival;
    std::memcpy(b.data(), &set, sizeof set);
    std::memcpy(b.data() + kZoneAt, &zone, sizeof zone);
    std::memcpy(b.data() + kPointAt, &point, sizeof point);
    return b;
}

// The rows room 1's thread 0 places: the placed-creature run's (or the
// biting Mosa), then the area-0 room's.
std::vector<const RoadCreature*> PlacedRows(const RoadOptions& options) {
    std::vector<const RoadCreature*> rows;
    if (options.mosa) rows.push_back(&Road_BitingMosa());
    else if (const RoadCreature* c = Road_Creature(options.placed)) rows.push_back(c);
    if (options.area0 && options.pt2) rows.push_back(Road_Area0Creature(24));
    if (options.area0 && options.compso) rows.push_back(Road_Area0Creature(13));
    return rows;
}

// The bird run: the bird on its perch with its one-part model from the
// script's data, then its option byte (field 15), speed (16) and way points
// (17 to 22).
void BirdOps(ScriptAsm& a, u8 option) {
    ModelHeader header{};
    header.part_count = 1;
    ModelPartEntry part{};
    part.parent = -1;
    std::vector<u8> body(sizeof header + sizeof part);
    std::memcpy(body.data(), &header, sizeof header);
    std::memcpy(body.data() + sizeof header, &part, sizeof part);
    const ScriptAsm::Data model = a.AddData(body);
    const i16* p = kRoadBirdPerch;
    // Slot, kind, x, y, z, yaw (toward the first point), model, spawn
    // parameter, family word, kill flag.
    a.GameOp(0x1A,
             {static_cast<i32>(kRoadBirdSlot), static_cast<i32>(kRoadBirdKind), p[0], p[1], p[2], 0, model, 0, 0, 0},
             true);
    a.GameOp(0x12, {0, static_cast<i32>(kRoadBirdSlot)}, true);
    const i32 fields[8] = {option,
                           kRoadBirdSpeed,
                           kRoadBirdFirst[0],
                           kRoadBirdFirst[1],
                           kRoadBirdFirst[2],
                           kRoadBirdSecond[0],
                           kRoadBirdSecond[1],
                           kRoadBirdSecond[2]};
    for (i32 k = 0; k < 8; ++k) a.GameOp(0x1E, {15 + k, fields[k]}, true);
}

void Room1Script(ScriptAsm& a, u32 text_offset, const RoadOptions& options, ScriptAsm::Data* text, GuestAddr quad = 0,
                 ScriptAsm::Data* quad_data = nullptr, ScriptAsm::Data* header = nullptr, GuestAddr sprite_entry = 0,
                 ScriptAsm::Data* sprite_data = nullptr, GuestAddr set_at = 0, ScriptAsm::Data* set_data = nullptr) {
    *text = a.AddData(GameText("Hello", {0x6000, 0xF000}));
    a.Sub(0);
    for (const RoadCreature* c : PlacedRows(options)) {
        if (c->all_in_view) a.FlagSet(3, 10, 1);
        if (c->place_wait > 0) a.Wait(c->place_wait);
        // The family's model first (family, variant 0), when the kind's own file has no body.
        if (c->load_family != 0) a.GameOp(0x23, {static_cast<i32>(c->load_family), 0}, true);
        // Slot, kind, x, y, z, yaw, model, spawn parameter, family word, kill flag.
        a.GameOp(0x1A,
                 {static_cast<i32>(c->slot), static_cast<i32>(c->kind), c->pos[0], c->pos[1], c->pos[2], c->yaw, 0,
                  c->spawn, c->word, 0},
                 true);
    }
    if (options.bird) BirdOps(a, options.bird_option);
    if (options.raptor_set) {
        // The set's record (found by a first assembly, as the layout does not
        // change with the value): its model loaded, then the set started.
        *set_data = a.AddData(RaptorSet());
        a.GameOp(0x23, {static_cast<i32>(set_at), 0}, true);
        a.GameOp(0x4F, {static_cast<i32>(set_at)}, true);
    }
    a.GameOp(0x11, {static_cast<i32>(text_offset)}, true);
    a.Op(0x20);
    a.GameOp(0x2E, {static_cast<i32>(kRoadToneAId), 127, 64}, true);
    if (options.ending_request) a.FlagSet(2, 27, 1);
    // The shop a second after tone A has ended: menu kind 2 (the argument
    // the op reads last).
    if (options.shop) {
        a.Wait(kRoadShopWait);
        a.GameOp(0x2C, {2, 0, 0, 0, 0}, true);
    }
    // The destination screen likewise: menu kind 4, first argument 0.
    if (options.destination) {
        a.Wait(kRoadShopWait);
        a.GameOp(0x2C, {4, 0, 0, 0, 0}, true);
    }
    if (options.effect_sprite || options.enemy_shot) SpriteOps(a, options, sprite_entry, sprite_data);
    if (options.tint_kind != 0) TintOps(a, options.tint_kind);
    if (options.water_grid) WaterOps(a, options.water_columns);
    const QuadXz q = RectQuad(kRoadDoorQuad[0], kRoadDoorQuad[1], kRoadDoorQuad[2], kRoadDoorQuad[3]);
    a.GameOp(0x30,
             {0, 0, 0, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 0, 0, 0, 0,
              static_cast<i32>(kRoadDoorDestination), kRoadDoorKind | (kRoadDoorLight << 8), 0, 0},
             true);
    if (options.blink_quad) BlinkQuadOps(a, quad, quad_data, header);
    if (options.room1_runs_door) a.GameOp(0x3E, {0}, true);
    if (options.low_health) {
        // The player (kind 0, index 0) selected, its health (field 32) set.
        a.GameOp(0x12, {0, 0}, true);
        a.GameOp(0x1E, {32, kRoadLowHealth}, true);
    }
    if (options.item_area) {
        // Touch type, level 0, no floor flag, one of the item, no marker.
        const QuadXz iq = RectQuad(kRoadItemQuad[0], kRoadItemQuad[1], kRoadItemQuad[2], kRoadItemQuad[3]);
        a.GameOp(0x35,
                 {kRoadItemArea, kAotTouch, 0, iq[0], iq[1], iq[2], iq[3], iq[4], iq[5], iq[6], iq[7], 0, kRoadItemId,
                  1, 0, 255, 0},
                 true);
    }
    if (options.key_item_area) {
        // The key item owned, and a touch wait area round the entry for it:
        // using the item there starts subroutine 1 on thread 1.
        a.FlagSet(9, kRoadKeyItemId, 1);
        const QuadXz kq = RectQuad(kRoadItemQuad[0], kRoadItemQuad[1], kRoadItemQuad[2], kRoadItemQuad[3]);
        a.GameOp(0x39,
                 {kRoadKeyItemArea, kAotTouch, 0, kq[0], kq[1], kq[2], kq[3], kq[4], kq[5], kq[6], kq[7],
                  kRoadKeyItemId, 1, 1},
                 true);
    }
    const ScriptAsm::Label end = a.Here();
    a.Wait(1);
    a.Branch(kCondAlways, end);
    if (options.key_item_area) {
        // The used key item's answer: tone B.
        a.Sub(1);
        a.GameOp(0x2E, {static_cast<i32>(kRoadToneBId), 127, 64}, true);
        a.Return();
    }
}

// Room 2's thread 0: tone B, then a flag wait that never ends at `wait`.
// ST905's script: both fighters' families loaded, the fighters, the hit
// dispatcher and the three stage effects placed, then an endless wait.
void VersusRoomScript(ScriptAsm& a, const RoadVersusPair& pair, bool record) {
    a.pools.stage_effects = 4;
    a.pools.script_stage_effects = 3;
    a.pools.obj_effects = 48;  // the captions are records 13 to 40
    a.Sub(0);
    for (u32 side = 0; side < 2; ++side) a.GameOp(0x23, {static_cast<i32>(pair.side[side].load_family), 0}, true);
    for (u32 side = 0; side < 2; ++side) {
        const RoadCreature& c = pair.side[side];
        a.GameOp(0x1A,
                 {static_cast<i32>(c.slot), static_cast<i32>(c.kind), c.pos[0], c.pos[1], c.pos[2], c.yaw, 0, 0, 0, 0},
                 true);
    }
    a.GameOp(0x1A, {3, 17, 0, 0, 0, 0, 0, 0, 0, 0}, true);
    for (i32 kind : {20, 21, 22}) {
        if (kind == 21 && !record) continue;
        a.GameOp(0x44, {kind - 20, kind, 0, 0, 0, 0, 0, 0}, true);
    }
    const ScriptAsm::Label end = a.Here();
    a.Wait(1);
    a.Branch(kCondAlways, end);
}

// ST905's script in wave mode: the HUD timer, the road's weapon (unless the
// character has its own), the raptor's model, wave 1's set, then the wave
// controller (kind 19, unless `record` is false), the cameras (20), the
// fight companion (22) and with `meter` the Meter (17), and an endless wait.
// The wave-character runs' spawn point: straight ahead of the entry, facing it.
constexpr i16 kWaveCharPoint[4] = {0, 0, kRoadWaveCharZ, 2048};

std::string RaptorSetBytes(u8 count, const RoadOptions& options) {
    const bool ahead = options.wave_character != 0;
    std::vector<u8> b = RaptorSet(count, kRoadWaveZone, ahead ? kWaveCharPoint : kRoadSetPoint,
                                  options.wave_walk_in ? kRoadWaveWalkInMode : kRoadSetEntryMode);
    // A kill cap of 255 clears the room's kill count every frame, and the
    // wave controller counts those kills: any cap above the quota.
    b[offsetof(EnemySet, kill_cap)] = 254;
    return std::string(b.begin(), b.end());
}

void WavesRoomScript(ScriptAsm& a, bool record, bool meter, bool own_weapon) {
    a.pools.stage_effects = meter ? 5 : 4;  // the script's index k is record k + 1
    a.pools.script_stage_effects = meter ? 4 : 3;
    a.Sub(0);
    a.GameOp(0x26, {kRoadWaveTimerSeconds}, true);
    // A wave character keeps the weapon Player_Setup gave it.
    if (!own_weapon) a.GameOp(0x29, {kRoadWaveWeaponWord}, true);
    const i32 first = static_cast<i32>(g_u32(kWaveSets));
    a.GameOp(0x23, {first, 0}, true);
    a.GameOp(0x4F, {first}, true);
    i32 slot = 0;
    for (i32 kind : {19, 20, 22, 17}) {
        if ((kind == 19 && !record) || (kind == 17 && !meter)) continue;
        a.GameOp(0x44, {slot++, kind, 0, 0, 0, 0, 0, 0}, true);
    }
    const ScriptAsm::Label end = a.Here();
    a.Wait(1);
    a.Branch(kCondAlways, end);
}

// M_RESULT.DAT: the trophies' span zeroed (models without vertices, drawing
// nothing) up to the label frames, which follow: one sprite each, 16 x 16 at
// u = 16 x (the frame's place), v 0.
// The span of the results' label frames, as the image's tables name them.
std::pair<GuestAddr, GuestAddr> WaveFrameSpan() {
    FreshGuest();
    GuestAddr low = 0xFFFFFFFFu, high = 0;
    for (const GuestAddr table : {kResultGradeFrames, kResultRankFrames})
        for (u32 k = 0; k < kRanks; ++k) {
            low = std::min(low, g_u32(table + 4 * k));
            high = std::max(high, g_u32(table + 4 * k) + 8);
        }
    return {low, high};
}

std::string WaveResultDat() {
    const auto [low, high] = WaveFrameSpan();
    if (low < kRoomFileBase || high <= low) return Road_EmptyDirectory();
    std::string frames(high - low, '\0');
    for (u32 k = 0; k * 8 < frames.size(); ++k) {
        frames[8 * k] = static_cast<char>(Road_WaveLabelU(k));
        frames[8 * k + 2] = frames[8 * k + 3] = 16;
        frames[8 * k + 4] = 1;
    }
    return ChunkFile({CopyChunk(kRoomFileBase, std::string(low - kRoomFileBase, '\0')), CopyChunk(low, frames)});
}

}  // namespace

i32 Road_WaveFrameU(u32 rank_frame, u32 grade) {
    const GuestAddr low = WaveFrameSpan().first;
    const GuestAddr frame = g_u32((rank_frame != 0 ? kResultRankFrames : kResultGradeFrames) + 4 * (grade % kRanks));
    FreshGuest();
    return frame >= low ? Road_WaveLabelU((frame - low) / 8) : -1;
}

namespace {

void Room2Script(ScriptAsm& a, ScriptAsm::Label* wait) {
    a.Sub(0);
    a.GameOp(0x2E, {static_cast<i32>(kRoadToneBId), 127, 64}, true);
    a.Push(Imm(kNeverGroup)).Push(Imm(kNeverBit)).Push(Imm(1));
    *wait = a.Here();
    a.Op(0x28);
    a.Return();
}

// The room file and camera file of one room; the script is set by the caller.
void RoomFiles(RoomDesc& room, RoadRgb rgb, std::string* camera_file) {
    CameraBlockDesc cam;
    cam.jpeg = Road_RoomJpeg(rgb);
    cam.texture = MaskTexture::Dumm;
    std::vector<CameraBlockPlace> places;
    *camera_file = CameraFile({cam}, &places);
    room.cameras = {RoomCameraDesc{}};
    room.zones = {CameraZoneDesc{.camera = 0, .trigger = RectQuad(-8000, -8000, 8000, 8000)}};
    SetCameraPlaces(room, places);
}

// ENDING.DAT: the results' page 5 (x 320, 4-bit) all index 1, and CLUT
// rows 0x7C00 and 0x7C01 (x 0 and 16 of line 496) with index 1 white.
std::string EndingDat() {
    std::vector<u16> clut(32, 0);
    clut[1] = clut[17] = 0x7FFF;
    return ChunkFile({TilesChunk(320, 0, 64, 256, TileImage(64, 256, std::vector<u16>(64 * 256, 0x1111))),
                      ClutChunk(0, 496, 32, 1, PixelBytes(clut))});
}

// RES00.DAT: scene 1's backdrop page (26: x 640 of the lower half) and sky
// page (30: x 896), 8-bit texels all index 0, and their 256-entry CLUTs
// 0x7F00 (line 508) and 0x7F80 (line 510) all green.
std::string Res00Dat() {
    const std::string page = TileImage(128, 256, std::vector<u16>(128 * 256, 0));
    const std::string green = PixelBytes(std::vector<u16>(256, kRoadEndingGreen));
    return ChunkFile({TilesChunk(640, 256, 128, 256, page), TilesChunk(896, 256, 128, 256, page),
                      ClutChunk(0, 508, 256, 1, green), ClutChunk(0, 510, 256, 1, green)});
}

// A movie of one flat colour, 320 x 160 at 30 frames a second with a quiet
// tone, made by the ffmpeg command; false when it could not be made.
bool FlatMovie(const std::string& path, RoadRgb c) {
    char cmd[600];
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -hide_banner -loglevel error -y -f lavfi -i 'color=c=0x%02X%02X%02X:size=320x160:rate=30:"
                  "duration=1' -f lavfi -i 'aevalsrc=0.01*sin(2*PI*300*t):s=44100:d=1' -c:v mpeg1video -b:v 1000k "
                  "-c:a mp2 -b:a 192k -f mpeg '%s'",
                  c.r, c.g, c.b, path.c_str());
    return movie_maker::Run(cmd);
}

// The file name of movie n as the image's table gives it.
std::string MovieName(u32 n) {
    const GuestAddr name = g_u32(kMovieTable + sizeof(MovieEntry) * n);
    std::string s;
    for (GuestAddr a = name; name != 0 && g_u8(a) != 0 && s.size() < 32; ++a) s += static_cast<char>(g_u8(a));
    return s;
}

// A body of `parts` parts at `at`, each hanging from the one before
// `spacing` above it, without triangles or quads (nothing to draw, all to
// animate): its bytes, left in guest memory.
std::string BodyBytes(GuestAddr at, u32 parts, i16 spacing, u32 ahead_part = 0, i16 ahead = 0) {
    const u32 bytes = sizeof(ModelHeader) + parts * sizeof(ModelPartEntry);
    g_fill(at, 0, bytes);
    ModelAt(at).part_count = parts;
    for (u32 j = 0; j < parts; ++j) {
        ModelPartEntry& e = ModelPartAt(at, j);
        e.offset[1] = static_cast<i16>(j ? -spacing : 0);
        if (j != 0 && j == ahead_part) e.offset[2] = ahead;
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
    std::string b(bytes, '\0');
    std::memcpy(b.data(), g_ptr(at), bytes);
    return b;
}

// An animation set laid in guest memory: `count` entry words at `set`, then
// (16-aligned) one record a block, each of two keys of a body of `parts`
// parts, the first lasting `frames` frames.
struct AnimSetLayout {
    u32 key = 0;            // a key's bytes
    u32 block = 0;          // a record's bytes with its keys
    GuestAddr records = 0;  // the first record
    GuestAddr end = 0;      // the byte after the last record
};
// `keys` keys: all but the last (the end key of one frame) last `frames`.
AnimSetLayout LayAnimSet(GuestAddr set, u32 count, u32 parts, u32 frames, u32 keys = 2) {
    AnimSetLayout l;
    l.key = (6 * parts + 19) & ~3u;
    l.block = (sizeof(AnimRecord) + keys * l.key + 15) & ~15u;
    l.records = (set + 4 * count + 15) & ~15u;
    l.end = l.records + l.block * count;
    g_fill(set, 0, l.end - set);
    for (u32 n = 0; n < count; ++n) {
        const GuestAddr a = l.records + l.block * n;
        g_set_u32(set + 4 * n, a);
        g_ref<AnimRecord>(a).key_count = keys;
        for (u32 k = 0; k < keys; ++k)
            g_set_i16(a + sizeof(AnimRecord) + k * l.key + 2, static_cast<i16>(k + 1 < keys ? 2 * frames : 2));
    }
    return l;
}

// The player's body (parts hanging one from the other, 100 apart) and more chunks.
std::string CharacterDatWith(std::vector<DataChunk> more) {
    FreshGuest();
    const std::string body = BodyBytes(kPlayerModel, kRoadBodyParts, 100);
    FreshGuest();
    more.insert(more.begin(), CopyChunk(kPlayerModel, body));
    return ChunkFile(more);
}

// The water grid's texels: page 0x417 (column 7 of the lower half, 4-bit),
// its first 128 x 256 texels index 1, and CLUT 0x7E80 with index 1
// kRoadWaterColour.
std::vector<DataChunk> WaterTexels() {
    constexpr u16 kWaterPage = 0x417, kWaterClut = 0x7E80;
    constexpr u32 x = (kWaterPage & 15u) * 64, y = (kWaterPage & 16u) ? 256 : 0;
    std::vector<u16> clut(16, 0);
    clut[1] = kRoadWaterColour;
    return {TilesChunk(x, y, 32, 256, TileImage(32, 256, std::vector<u16>(32 * 256, 0x1111))),
            ClutChunk(ClutX(kWaterClut), ClutY(kWaterClut), 16, 1, PixelBytes(clut))};
}

}  // namespace

// The first FileTable entry with that name.
i32 Road_FileNumber(const std::string& name) {
    for (u32 n = 0; n < kFileCount; ++n) {
        const char* s = File_DefaultName(n);
        if (s && name == s) return static_cast<i32>(n);
    }
    return -1;
}

// The player's body: parts hanging one from the other, 100 apart, without
// triangles or quads (nothing to draw, all to animate).
std::string Road_CharacterDat() { return CharacterDatWith({}); }

// The body's copy chunk and, from look 3's entry in the image, its
// animation (frames of one 160 x 120 piece at (0, 0) of the page, the last
// ending it) at the look's address, the page's first 160 x 120 texels index
// 1 and the CLUT with index 1 kRoadSpriteColour; with `shot_script` also the
// handgun's spawn script.
std::string Road_CharacterDatWithSprite(RoadFolder* road, bool shot_script) {
    FreshGuest();
    const GuestAddr look = kEffectLookTable + 8 * 3;
    const u8 blend = g_u8(look + 1), palette = g_u8(look + 2);
    road->sprite_anim = g_u32(look + 4);
    road->sprite_page = static_cast<u16>((blend << 5) | 11);  // column 11 of the upper half
    road->sprite_clut = static_cast<u16>(0x7DC0 + palette);   // column 11's CLUTs
    std::string anim;
    for (size_t k = 0; k < std::size(kRoadSpriteDurations); ++k) {
        const u8 flow = k + 1 == std::size(kRoadSpriteDurations) ? 1 : 0;
        const u8 piece[8] = {0, 0, 160, 120, static_cast<u8>(flow << 5 | 1), kRoadSpriteDurations[k], 0, 0};
        anim.append(reinterpret_cast<const char*>(piece), sizeof piece);
    }
    std::vector<u16> clut(16, 0);
    clut[1] = kRoadSpriteColour;
    const u32 page_x = (road->sprite_page & 15u) * 64;
    // The body as Road_CharacterDat lays it.
    const std::string model = BodyBytes(kPlayerModel, kRoadBodyParts, 100);
    FreshGuest();
    std::vector<DataChunk> chunks = {CopyChunk(kPlayerModel, model), CopyChunk(road->sprite_anim, anim),
                                     TilesChunk(page_x, 0, 40, 120,
                                                TileImage(40, 120, std::vector<u16>(40 * 120, 0x1111))),
                                     ClutChunk(ClutX(road->sprite_clut), ClutY(road->sprite_clut), 16, 1,
                                               PixelBytes(clut))};
    if (shot_script) {
        // One type-3 entry of frame 0: look 3 on body part 3, 16 x 16, the
        // sprite code; then the end marker.
        std::string e(80, '\0');
        e[0] = 3;
        e[1] = e[2] = 16;
        e[4] = static_cast<char>(kRoadShotRgb.r);
        e[5] = static_cast<char>(kRoadShotRgb.g);
        e[6] = static_cast<char>(kRoadShotRgb.b);
        e[7] = 0x2C;
        e[28] = 3;
        e[31] = 3;
        for (size_t k = 0; k < 4; ++k) e[40 + k] = '\xFF';
        e[40 + 15] = '\xFF';
        chunks.push_back(CopyChunk(kHandgunShotScript, e));
    }
    return ChunkFile(chunks);
}

// The weapon's animation set: every entry an animation of two keys of the
// body, the first lasting kRoadAnimFrames frames, the records after the set.
std::string Road_WeaponDat(bool arm_ahead) {
    FreshGuest();
    const AnimSetLayout set = LayAnimSet(kRoadAnimSet, kRoadAnimCount, kRoadBodyParts, kRoadAnimFrames);
    // Part 1's first angle: after the key's head and the root's two vectors.
    for (u32 n = 0; arm_ahead && n < kRoadAnimCount; ++n) {
        const GuestAddr a = set.records + set.block * n;
        for (u32 k = 0; k < 2; ++k) g_set_i16(a + sizeof(AnimRecord) + k * set.key + 4 + 12 + 6, 1024);
    }
    std::string b(set.end - kRoadAnimSet, '\0');
    std::memcpy(b.data(), g_ptr(kRoadAnimSet), b.size());
    FreshGuest();
    return ChunkFile({CopyChunk(kRoadAnimSet, b)});
}

// Every effect descriptor a raptor's reaction or death attaches, from the
// family's tables and its single ones.
static std::vector<GuestAddr> RaptorDescriptors() {
    std::vector<GuestAddr> d = {kRaptorKnockDownBlood, kRaptorAirBlood, kRaptorAirBloodHeavy, kRaptorDeathEffect};
    for (GuestAddr table : {kRaptorSparks, kRaptorDownBlood, kRaptorKnockBlood, kRaptorBlowBlood}) {
        const u32 n = table == kRaptorSparks ? 8 : 4;
        for (u32 i = 0; i < n; ++i) d.push_back(g_u32(table + 4 * i));
    }
    return d;
}

// And those its landed blows spawn, for a raptor whose blows reach.
static std::vector<GuestAddr> StrikingRaptorDescriptors() {
    std::vector<GuestAddr> d = RaptorDescriptors();
    d.insert(d.end(), {kRaptorLungeEffect, kRaptorLeapEffect, kRaptorTailEffect, kRaptorBiteEffect});
    return d;
}

// Every effect descriptor a Plesio attaches or spawns.
static std::vector<GuestAddr> PlesioDescriptors() {
    return {kPlesioSwimSpray,   kPlesioFlinchSpray, kPlesioDeathSpray, kPlesioBiteSpawn, kPlesioLungeSpawn0,
            kPlesioLungeSpawn1, kPlesioSideSpawn0,  kPlesioSideSpawn1, kPlesioRiseSpawn};
}

// Every effect descriptor the Ples11 attaches: its splashes, sprays and
// the thrown player's.
static std::vector<GuestAddr> Ples11Descriptors() {
    return {0x6578D4, 0x6579F0, 0x657ABC, 0x657BB0, 0x657CA4, 0x657D98, 0x657FA4, 0x658278, 0x658394,
            0x658550, 0x6586E4, 0x6588C8, 0x658A5C, 0x659028, 0x6592D4, 0x6594E0, 0x6596C4, 0x6597B8,
            0x6598AC, 0x659E28, 0x659EF4, 0x65A038, 0x65A21C, 0x65A428, 0x65A634, 0x65AB38, 0x65AC2C,
            0x65AD48, 0x65AF2C, 0x65B160, 0x65B394, 0x65B61C, 0x65B828, 0x65BBEC, 0x65BCE0, 0x65C0F4};
}

// Every effect descriptor the area-1 KAllo's reactions and dyings use, on
// side 2's model.
static std::vector<GuestAddr> KAlloSideDescriptors(u32 side) {
    const GuestAddr m = KAllo_Side(side).model;
    std::vector<GuestAddr> d = {m + kKAlloHurtSpark, m + kKAlloKnockDust, m + kKAlloRoarBreath, m + kKAlloBiteHit};
    for (u32 v = 0; v < 2; ++v) {
        d.push_back(m + kKAlloStartHeavy[v]);
        d.push_back(m + kKAlloStartLight[v]);
        d.push_back(m + kKAlloSideSecond[v]);
    }
    return d;
}
static std::vector<GuestAddr> KAlloDescriptors() { return KAlloSideDescriptors(1); }
static std::vector<GuestAddr> KAllo1Descriptors() { return KAlloSideDescriptors(0); }

// The effects a cruising or biting Mosa attaches.
static std::vector<GuestAddr> MosaDescriptors() { return {kMosaRushTrail, kMosaBiteTrail}; }

// The effects the Ptera's strikes and pin attach.
static std::vector<GuestAddr> PteraDescriptors() { return {0x65C4E0, 0x65C69C, 0x65C880, 0x65C924}; }

// The effects the Ino's bites, eat and pounce attach.
static std::vector<GuestAddr> InoDescriptors() { return {0x65DAC0, 0x65D5DC, 0x65E8E0, 0x65D720, 0x65D88C}; }

// One box on the body on each of the animations, its window the whole
// animation, of this radius and half height.
static std::vector<RoadAttackBoxes> WholeAnimBoxes(i16 reach, std::initializer_list<u32> anims) {
    AttackBox box{};
    box.radius = reach;
    box.half_height = reach;
    box.first = 0;
    box.last = 255;
    box.part = 255;
    std::vector<RoadAttackBoxes> lists;
    for (u32 anim : anims) lists.push_back({.anim = anim, .boxes = {box}});
    return lists;
}

// Boxes big enough to reach the player standing at the entry from where the
// strike or bite begins.
static std::vector<RoadAttackBoxes> RoadReachingBoxes(std::initializer_list<u32> anims) {
    return WholeAnimBoxes(kRoadReachingBox, anims);
}

// The blood a shot Gig's plain reactions attach, both sides.
static std::vector<GuestAddr> GigDescriptors() {
    std::vector<GuestAddr> d;
    for (const auto& side : kGigBlood) d.insert(d.end(), std::begin(side), std::end(side));
    return d;
}

// One row per family the road can place; the models and sets at the
// addresses the families' start-ups use.
const std::vector<RoadCreature>& Road_Creatures() {
    static const std::vector<RoadCreature> rows = {
        {.family = "TRex",
         .kind = 3,
         .slot = 1,
         .model = kTRexModel,
         .parts = 17,
         .spacing = 300,
         .anims = kTRexAnims,
         .anim_count = 36},
        {.family = "Ovi",
         .kind = 7,
         .slot = 1,
         .model = kOviModel,
         .parts = 14,
         .spacing = 300,
         .anims = kOviAnims,
         .anim_count = 112,
         .variant_files = kVariantFiles7},
        {.family = "Raptor",
         .kind = 2,
         .slot = 2,
         .spawn = kRoadRaptorSpawn,
         .word = kRoadRaptorDelay,
         .model = kRaptorModel,
         .parts = 14,
         .spacing = 100,
         .anims = kRaptorAnims,
         .anim_count = 70,
         .variant_files = kVariantFiles2,
         .end_markers = RaptorDescriptors,
         .tone_c = true},
        // The Ptera flies in at cruising height: 8 parts, 41 animations (the
        // player's hold animations among them).
        {.family = "Ptera",
         .kind = 4,
         .slot = 1,
         .pos = {0, -5000, 20000},
         .model = kPteraModel,
         .parts = 8,
         .spacing = 100,
         .anims = kPteraAnims,
         .anim_count = 41,
         .attack_boxes = RoadReachingBoxes({8, 0, 24}),
         .end_markers = PteraDescriptors},
        // The Ino stands within reach ahead: 6 parts, 38 animations (30 to
        // 37 the player's), each longer than the chewing loop's 100 frames.
        {.family = "Ino",
         .kind = 14,
         .slot = 1,
         .pos = {0, 0, kRoadInoZ},
         .model = kInoModel,
         .parts = 6,
         .spacing = 100,
         .anims = kInoAnims,
         .anim_count = 38,
         .anim_frames = kRoadInoAnimFrames,
         .attack_boxes = RoadReachingBoxes({6, 7, 12}),
         .end_markers = InoDescriptors},
        {.family = "Plesio",
         .kind = 5,
         .slot = 1,
         .pos = {-5000, 0, 9000},
         .yaw = 0,
         .model = kPlesioModel,
         .parts = 11,
         .spacing = 300,
         .anims = kPlesioAnims,
         .anim_count = 11,
         .end_markers = PlesioDescriptors},
        {.family = "Ples11",
         .kind = 11,
         .slot = 1,
         .pos = {0, 0, 8000},
         .model = kPlesModel,
         .parts = 16,
         .spacing = 300,
         .anims = kPles11Anims,
         .anim_count = 37,
         .end_markers = Ples11Descriptors,
         .all_in_view = true},
        {.family = "KAllo",
         .kind = 13,
         .slot = 2,
         .pos = {0, 0, kRoadKAlloZ},
         .yaw = 0,
         .model = KAllo_Side(1).model,
         .parts = 18,
         .spacing = 100,
         .anims = KAllo_Side(1).model + kKAlloAnimSet,
         .anim_count = 27,
         .end_markers = KAlloDescriptors,
         .load_family = 34},
        // The Mosa swims in below the surface: 14 parts, 38 animations (the
        // player's hold animations among them).
        {.family = "Mosa",
         .kind = 10,
         .slot = 1,
         .pos = {0, -1000, 20000},
         .model = kMosaModel,
         .parts = 14,
         .spacing = 100,
         .anims = kMosaAnims,
         .anim_count = 38,
         .end_markers = MosaDescriptors},
        // The weaker Tri of the chase (spawn parameter 1): 13 parts, 9
        // animations, carried toward +z while it runs at the player.
        {.family = "Tri",
         .kind = 9,
         .slot = 1,
         .spawn = 1,
         .model = kTriModel,
         .parts = 13,
         .spacing = 100,
         .anims = kTriAnims,
         .anim_count = 9},
        // The story Gig (mode 0, model word 0): 15 parts, 35 animations, its
        // variant file empty, an end marker at each blood its reactions attach.
        {.family = "Gig",
         .kind = 6,
         .slot = 1,
         .model = kGigModel,
         .parts = 15,
         .spacing = 300,
         .anims = kGigAnims,
         .anim_count = 35,
         .variant_files = kVariantFiles6,
         .end_markers = GigDescriptors},
    };
    return rows;
}

const std::vector<RoadCreature>& Road_Area0Creatures() {
    static const std::vector<RoadCreature> rows = {
        {.family = "Pt2",
         .kind = 24,
         .slot = 1,
         .pos = {0, -5000, 15000},
         .model = kPt2Model,
         .parts = 8,
         .spacing = 100,
         .anims = kPt2Anims,
         .anim_count = 41,
         .in_room_file = true},
        {.family = "Compso",
         .kind = 13,
         .slot = 2,
         .pos = {kRoadCompsoPos[0], kRoadCompsoPos[1], kRoadCompsoPos[2]},
         .model = kCompsoModel,
         .parts = 2,
         .spacing = 100,
         .anims = kCompsoAnims,
         .anim_count = 1},
    };
    return rows;
}

const RoadCreature* Road_Area0Creature(u32 kind) {
    for (const RoadCreature& c : Road_Area0Creatures())
        if (c.kind == kind) return &c;
    return nullptr;
}

const RoadCreature& Road_BitingMosa() {
    static const RoadCreature row = [] {
        RoadCreature c = *Road_Creature(10);
        c.pos[2] = kRoadMosaBiteZ;
        c.place_wait = kRoadMosaPlaceWait;
        c.attack_boxes = WholeAnimBoxes(kRoadMosaBiteReach, {4});
        return c;
    }();
    return row;
}

// A fighter of the versus run: 18 parts at its side's model, `keys` keys
// of `key_frames` frames an animation (the last the end key), facing the
// foe across its side's gap.
static RoadCreature VersusFighter(const char* family, u32 kind, u32 side, i16 gap, GuestAddr model, GuestAddr anims,
                                  u32 anim_count, std::vector<RoadAttackBoxes> boxes,
                                  std::vector<GuestAddr> (*end_markers)(), u32 keys = kRoadVersusKeys,
                                  u32 key_frames = kRoadVersusKeyFrames) {
    RoadCreature c;
    c.family = family;
    c.kind = kind;
    c.slot = side + 1;
    c.pos[2] = static_cast<i16>(kRoadVersusSide1Z + (side == 0 ? 0 : gap));
    c.yaw = side == 0 ? 0 : 2048;
    c.model = model;
    c.parts = 18;
    c.spacing = 100;
    c.anims = anims;
    c.anim_count = anim_count;
    c.anim_frames = key_frames;
    c.anim_keys = keys;
    c.attack_boxes = std::move(boxes);
    c.end_markers = end_markers;
    c.load_family = kind;
    return c;
}

// One attack box on the body of radius kRoadVersusReach for all the frames
// of each animation.
static std::vector<RoadAttackBoxes> VersusReach(std::initializer_list<u32> anims) {
    return WholeAnimBoxes(kRoadVersusReach, anims);
}

// The effect descriptors the versus fighters' hits, reactions and dyings
// attach, on the side they fight on.
static std::vector<GuestAddr> Offsets(GuestAddr model, std::initializer_list<u32> offsets) {
    std::vector<GuestAddr> d;
    for (u32 o : offsets) d.push_back(model + o);
    return d;
}
static std::vector<GuestAddr> KRap1Descriptors() {
    std::vector<GuestAddr> d = Offsets(KRap_Side(0).model, {kKRapClawEffect, kKRapLeapEffect, kKRapBiteEffect});
    for (u32 o : kKRapHitEffects) d.push_back(KRap_Side(0).model + o);
    return d;
}
static std::vector<GuestAddr> KOvi2Descriptors() {
    const GuestAddr m = KOvi_Side(1).side.model;
    std::vector<GuestAddr> d = Offsets(m,
                                       {kKOviShotEffect, kKOviHitEffect, kKOviLightEffects[0], kKOviLightEffects[1]});
    for (u32 o : kKOviHitEffects) d.push_back(m + o);
    return d;
}
static std::vector<GuestAddr> KIno1Descriptors() {
    return Offsets(KIno_Side(0).model, {kKInoFlinchEffect, kKInoDyingEffect, kKInoBiteEffect, kKInoBite2Effect});
}
static std::vector<GuestAddr> KComp2Descriptors() { return Offsets(KComp_Side(1).model, {kKCompLeapEffect}); }
static std::vector<GuestAddr> KTri1Descriptors() { return {kKTriHornHit, kKTriSwipeHits[0], kKTriSwipeHits[1]}; }
// Side 2's KRex reads side 1's addresses moved by its data shift.
static std::vector<GuestAddr> KRex2Descriptors() {
    const FighterSide& s = KRex_Side(1);
    std::vector<GuestAddr> d;
    const auto add = [&](std::span<const GuestAddr> list) {
        for (GuestAddr a : list) d.push_back(s.model + static_cast<u32>(s.data_shift) + (a - KRex_Side(0).model));
    };
    add(kKRexHitEffects);
    add(kKRexFlinchEffects);
    add(kKRexStaggerEffects);
    add(kKRexDyingEffects);
    return d;
}

const std::vector<RoadVersusPair>& Road_VersusPairs() {
    static const std::vector<RoadVersusPair> rows = [] {
        std::vector<RoadVersusPair> r;
        // The tail swing (animation 11, from its key 1) reaches the foe across the gap.
        r.push_back(
            {"KAllo",
             {8, 8},
             {VersusFighter("KAllo1", 33, 0, kRoadVersusGap, KAllo_Side(0).model, KAllo_Side(0).model + kKAlloAnimSet,
                            27, VersusReach({11, 15}), KAllo1Descriptors),
              VersusFighter("KAllo2", 34, 1, kRoadVersusGap, KAllo_Side(1).model, KAllo_Side(1).model + kKAlloAnimSet,
                            27, VersusReach({11, 15}), KAlloDescriptors)}});
        // The KRap (entry 6) against the KOvi (entry 5): the claws test the
        // claw part itself, no attack box.
        RoadCreature krap = VersusFighter("KRap1", 29, 0, kRoadVersusGap, KRap_Side(0).model,
                                          KRap_Side(0).model + kKRapAnimSet, 27, {}, KRap1Descriptors, kRoadKRapKeys,
                                          1);
        krap.ahead_part = kRoadKRapClawPart;
        krap.ahead = kRoadKRapClawAhead;
        r.push_back({"KRapKOvi",
                     {6, 5},
                     {krap, VersusFighter("KOvi2", 32, 1, kRoadVersusGap, KOvi_Side(1).side.model,
                                          KOvi_Side(1).side.model + kKOviAnimSet, 27, {}, KOvi2Descriptors,
                                          kRoadKRapKeys, 1)}});
        // The KIno (entry 7) against the KComp (entry 11): the bite's
        // animation 7 reaches across the gap.
        r.push_back({"KInoKComp",
                     {7, 11},
                     {VersusFighter("KIno1", 41, 0, kRoadVersusGap, KIno_Side(0).model,
                                    KIno_Side(0).model + kKInoAnimSet, 27, VersusReach({7}), KIno1Descriptors),
                      VersusFighter("KComp2", 40, 1, kRoadVersusGap, KComp_Side(1).model,
                                    KComp_Side(1).model + kKCompAnimSet, 27, {}, KComp2Descriptors)}});
        // The KTri (entry 10) against the KRex (entry 9), whose set lies as
        // the story TRex's in its model, moved by side 2's data shift: the
        // gore's animation 5 reaches across the gap.
        r.push_back({"KTriKRex",
                     {10, 9},
                     {VersusFighter("KTri1", 37, 0, kRoadVersusGap, KTri_Side(0).model,
                                    KTri_Side(0).model + kKTriAnimSet, 27, VersusReach({5}), KTri1Descriptors),
                      VersusFighter("KRex2", 36, 1, kRoadVersusGap, KRex_Side(1).model,
                                    KRex_Side(1).model + KRex_Side(1).data_shift + (kTRexAnims - kTRexModel), 27, {},
                                    KRex2Descriptors)}});
        return r;
    }();
    return rows;
}

// The effect descriptors the wave characters' landed blows, reactions and
// dyings attach, in their data files. The Hum's lie at its KRex twin's
// plus its data shift; the Xh20's and Xh21's reactions pick theirs from the
// image's tables.
static std::vector<GuestAddr> HumDescriptors() {
    std::vector<GuestAddr> d = {0x676E4C, 0x676F68, 0x6778B8, 0x677A4C, 0x677218, 0x677568,  // the guns' sparks
                                0x678F10, 0x679144};                                         // the machete's
    const auto add = [&](std::span<const GuestAddr> list) {
        for (GuestAddr a : list) d.push_back(a + static_cast<u32>(kHumDataShift));
    };
    add(kKRexHitEffects);
    add(kKRexFlinchEffects);
    add(kKRexStaggerEffects);
    add(kKRexDyingEffects);
    return d;
}
static std::vector<GuestAddr> VgunDescriptors() { return {kVehicleFx1}; }
// The generation-B twins' data files lie as their families' side-1 files
// moved by the character's data shift, descriptors and all.
static std::vector<GuestAddr> Shifted(std::vector<GuestAddr> d, i32 shift) {
    for (GuestAddr& a : d) a = static_cast<GuestAddr>(static_cast<i64>(a) + shift);
    return d;
}
static std::vector<GuestAddr> Xh24Descriptors() { return Shifted(KTri1Descriptors(), kXh24DataShift); }
static std::vector<GuestAddr> Xh26Descriptors() { return Shifted(KIno1Descriptors(), kXh26DataShift); }
static std::vector<GuestAddr> XhADescriptors() {
    std::vector<GuestAddr> d = {0x67A304, 0x67A380, 0x67A58C,             // Xh20's sparks
                                0x6796C4, 0x677410, 0x678A4C, 0x678FE8};  // Xh21's
    for (const GuestAddr table : {kXh20LightEffects, kXh21DownEffects, kXh21FallEffects})
        for (u32 i = 0; i < 4; ++i) d.push_back(g_u32(table + 4 * i));
    return d;
}

// The wave characters' bodies and sets: bodies hanging one from the other;
// the versus fighters' keys for the twins of the versus families, two-frame
// keys for the twins of the KRap and the KOvi, whose blows start at keys up
// to 17 and whose windows and ends run by the frame up to 36.
inline constexpr u32 kXhAKeys = 21, kXhAKeyFrames = 2;
inline constexpr u32 kXh24Keys = 24;
static RoadCreature WaveBody(u32 parts, u32 anim_count, std::vector<RoadAttackBoxes> boxes,
                             std::vector<GuestAddr> (*end_markers)() = nullptr, u32 keys = kRoadVersusKeys,
                             u32 key_frames = kRoadVersusKeyFrames) {
    // A versus fighter's body and set at the player's addresses; no family
    // loads it.
    RoadCreature c = VersusFighter("", 0, 0, 0, kPlayerModel, kAnimSetWeapon, anim_count, std::move(boxes), end_markers,
                                   keys, key_frames);
    c.parts = parts;
    c.load_family = 0;
    return c;
}

const std::vector<RoadWaveCharacter>& Road_WaveCharacters() {
    static const std::vector<RoadWaveCharacter> rows = [] {
        std::vector<RoadWaveCharacter> r;
        // The armed vehicle: the hull (part 0) and the turret (part 1); its
        // gun tests AttackRecord 12 and needs no box; 23 animations up to
        // the stand's 22, which Stage_Load starts.
        r.push_back({"Vgun", 3, 12, WaveBody(2, 23, {}, VgunDescriptors)});
        // The KRap's twin: its punch strikes from part 4, which reaches
        // before the body as the KRap's claw does; 23 animations up to the
        // stand's 22, and parts up to the feet's 12 and the spin's 16.
        RoadCreature xh20 = WaveBody(17, 23, {}, XhADescriptors, kXhAKeys, kXhAKeyFrames);
        xh20.ahead_part = kRoadKRapClawPart;
        xh20.ahead = kRoadKRapClawAhead;
        r.push_back({"Xh20", 4, 13, xh20});
        RoadCreature xh21 = xh20;
        r.push_back({"Xh21", 7, 14, xh21});
        // The generation-B characters: a box on the named blow's animation
        // (Xh22's Shot 11, Xh24's Burst 5, Xh26's Punch 7); Xh25 holds nothing.
        r.push_back({"Xh22", 8, 15, WaveBody(18, 27, VersusReach({11}))});
        // The KRex's twin: its first gun's animations of both variants.
        r.push_back({"Hum", 9, 16, WaveBody(18, 27, VersusReach({8, 9}), HumDescriptors)});
        // Xh24's Burst starts at key 12 and leaves past frame 41: two-frame
        // keys, enough of them to run from frame 24 past 41.
        r.push_back({"Xh24", 10, 17, WaveBody(18, 27, VersusReach({5}), Xh24Descriptors, kXh24Keys, kXhAKeyFrames)});
        r.push_back({"Xh25", 11, 18, WaveBody(18, 27, {})});
        r.push_back({"Xh26", 12, 19, WaveBody(18, 27, VersusReach({7}), Xh26Descriptors)});
        return r;
    }();
    return rows;
}

const RoadWaveCharacter* Road_WaveCharacter(u32 character) {
    for (const RoadWaveCharacter& row : Road_WaveCharacters())
        if (row.character == character) return &row;
    return nullptr;
}

i32 Road_WaveSelectEntry(u32 character) {
    FreshGuest();
    i32 entry = -1;
    for (u32 e = 0; e < kExtraCharCount && entry < 0; ++e)
        if (ExtraCharAt(e).character == character) entry = static_cast<i32>(e);
    FreshGuest();
    return entry;
}

const RoadVersusPair& Road_VersusPairAt(u32 n) {
    const std::vector<RoadVersusPair>& rows = Road_VersusPairs();
    return rows[n < rows.size() ? n : 0];
}

u16 Road_VersusUnlock(const RoadVersusPair& p) {
    return static_cast<u16>((1u << (p.entry[0] & 15)) | (1u << (p.entry[1] & 15)));
}

u32 Road_VersusSpeciesVoice(u32 kind) {
    // One voice for both sides of a species, kinds 29 to 42 two by two.
    constexpr u32 kVoices[7] = {1018, 1019, 1015, 1014, 1016, 1020, 1017};
    return kind >= 29 && kind <= 42 ? kVoices[(kind - 29) / 2] : 0;
}

double Road_VoiceHz(u32 voice) {
    switch (voice) {
        case 1007: return kRoadVoice1007Hz;
        case 1003: return kRoadVoice1003Hz;
        case 1014: return 495.0;
        case 1015: return 605.0;
        case 1016: return 715.0;
        case 1017: return 935.0;
        case 1018: return 1045.0;
        case 1019: return 1155.0;
        case 1020: return 1210.0;
        default: return 0.0;
    }
}

const RoadCreature& Road_VersusFighter(u32 side) { return Road_VersusPairAt(0).side[side & 1]; }

const RoadCreature* Road_Creature(u32 kind) {
    for (const RoadCreature& c : Road_Creatures())
        if (kind != 0 && c.kind == kind) return &c;
    return nullptr;
}

// The body at its model address and the animation set at its set address,
// the records after the set and the attack-box lists after the records; an
// end marker at every descriptor the row names; tone C in bank 1 for the
// reactions' effects.
std::string Road_CreatureDat(const RoadCreature& c) { return ChunkFile(Road_CreatureChunks(c)); }

std::vector<DataChunk> Road_CreatureChunks(const RoadCreature& c) {
    FreshGuest();
    const std::string model = BodyBytes(c.model, c.parts, c.spacing, c.ahead_part, c.ahead);
    const AnimSetLayout set = LayAnimSet(c.anims, c.anim_count, c.parts, c.anim_frames, c.anim_keys);
    GuestAddr end = set.end;
    for (const RoadAttackBoxes& list : c.attack_boxes) {
        if (list.anim >= c.anim_count || list.boxes.empty()) continue;
        g_ref<AnimRecord>(set.records + set.block * list.anim).attack_boxes = end;
        for (size_t i = 0; i < list.boxes.size(); ++i) {
            AttackBox box = list.boxes[i];
            box.more = i + 1 < list.boxes.size() ? 1 : 0;
            g_ref<AttackBox>(end) = box;
            end += sizeof(AttackBox);
        }
    }
    std::string anims(end - c.anims, '\0');
    std::memcpy(anims.data(), g_ptr(c.anims), anims.size());
    std::vector<GuestAddr> descriptors = c.end_markers ? c.end_markers() : std::vector<GuestAddr>{};
    FreshGuest();
    std::vector<DataChunk> chunks = {CopyChunk(c.model, model), CopyChunk(c.anims, anims)};
    std::sort(descriptors.begin(), descriptors.end());
    descriptors.erase(std::unique(descriptors.begin(), descriptors.end()), descriptors.end());
    const std::string end_marker(4, '\xFF');
    for (GuestAddr d : descriptors) chunks.push_back(CopyChunk(d, end_marker));
    if (c.tone_c) {
        // Bank 1: list 0 empty, tone C as list 1's first entry (16 entries
        // of 8 bytes a list); effects 72, 73 and 75 play it.
        std::string entries(256, '\0');
        const size_t at = 16 * 8;
        entries[at] = 1;        // wave 1
        entries[at + 2] = 127;  // level
        entries[at + 3] = 64;   // pan: centre
        const std::string silence = WavImage(kRoadToneRate, std::vector<i16>(64, 0));
        const std::string tone_c = WavImage(kRoadToneRate, audio_makers::TonePcm(kRoadToneRate, 1, kRoadToneCFrames,
                                                                                 {kRoadToneCHz}, 8000.0));
        chunks.push_back(BankChunk(kRoadCreatureBank, BankData({silence, tone_c}, entries)));
        std::string desc(8, '\0');
        desc[1] = static_cast<char>(kRoadCreatureBank);
        desc[2] = 1;       // list 1
        desc[3] = 0 << 4;  // first entry 0
        for (u32 id : kRoadToneCIds) chunks.push_back(CopyChunk(kSeDescriptorTable + 8 * id, desc));
    }
    return chunks;
}

std::string Road_CreatureFile(u32 kind) {
    FreshGuest();
    const char* name = File_DefaultName(g_ref<CreatureModelEntry>(kCreatureModels + 8 * kind).file);
    return name != nullptr ? name : "";
}

std::string Road_CreatureBodyFile(const RoadCreature& c) {
    return Road_CreatureFile(c.load_family != 0 ? c.load_family - kFighterEntryOffset : c.kind);
}

// The variant file of the spawn parameter's variant at the new game's
// creature level (0).
std::string Road_CreatureVariantFile(const RoadCreature& c) {
    if (c.variant_files == 0) return "";
    FreshGuest();
    const char* name = File_DefaultName(g_u32(c.variant_files + 4 * (static_cast<u32>(c.spawn) & 15)));
    return name != nullptr ? name : "";
}

// Glyphs, CLUTs, cursor, sound bank 0 and the two tones' descriptors.
std::string Road_CoreDat(bool map_tones) { return Road_CoreDat(map_tones, false); }

std::string Road_CoreDat(bool map_tones, bool start_tone, bool turret_tone) {
    std::vector<DataChunk> chunks;
    chunks.push_back(PcBufferChunk(std::string(kGlyphs * kGlyphBytes, '\x11')));
    std::vector<u16> clut(16, 0x7FFF);
    clut[0] = 0;  // colour 0 is transparent
    chunks.push_back(ClutChunk(ClutX(kGlyphClut), ClutY(kGlyphClut), 16, 1, PixelBytes(clut)));
    chunks.push_back(ClutChunk(ClutX(kCursorClut), ClutY(kCursorClut), 16, 1, PixelBytes(clut)));
    // 32 words = 128 texels of 4 bits, 16 lines: both cursor sprites (u 0 and u 16).
    chunks.push_back(TilesChunk(kCursorX, kCursorY, 32, 16, TileImage(32, 16, std::vector<u16>(32 * 16, 0x1111))));

    // The HUD's texture page 12 (all texels index 1) and its CLUT 0x7C8F
    // (index 1 white): the health bar draws from them.
    chunks.push_back(TilesChunk(kHudPageX, 0, 64, 256, TileImage(64, 256, std::vector<u16>(64 * 256, 0x1111))));
    std::vector<u16> hud_clut(16, 0);
    hud_clut[1] = 0x7FFF;
    chunks.push_back(ClutChunk(ClutX(kHudClut), ClutY(kHudClut), 16, 1, PixelBytes(hud_clut)));

    // List 0 empty, so every zero descriptor plays nothing; list 1: tone A,
    // tone B, the menu's opening and closing tones.
    std::string entries(256, '\0');
    const auto entry = [&](u32 list, u32 index, u8 wave) {
        const size_t at = (list * 16 + index) * 8;
        entries[at] = static_cast<char>(wave);
        entries[at + 2] = 127;  // level
        entries[at + 3] = 64;   // pan: centre
    };
    entry(1, 0, 1);
    entry(1, 1, 2);
    entry(1, 2, 3);
    entry(1, 3, 4);
    const std::string silence = WavImage(kRoadToneRate, std::vector<i16>(64, 0));
    std::vector<std::string> waves = {silence, Tone(kRoadToneAHz), Tone(kRoadToneBHz), Tone(kRoadMenuOpenHz),
                                      Tone(kRoadMenuCloseHz)};
    if (map_tones) {
        entry(1, 4, 5);
        entry(1, 5, 6);
        waves.push_back(Tone(kRoadMapTickHz));
        waves.push_back(Tone(kRoadMapBackHz));
    }
    constexpr u32 kStartToneEntry = 6;
    if (start_tone) {
        entry(1, kStartToneEntry, static_cast<u8>(waves.size()));
        waves.push_back(Tone(kRoadTitle2StartHz));
    }
    constexpr u32 kTurretToneEntry = 7;
    if (turret_tone) {
        entry(1, kTurretToneEntry, static_cast<u8>(waves.size()));
        waves.push_back(
            WavImage(kRoadToneRate, audio_makers::TonePcm(kRoadToneRate, 1, kRoadToneCFrames, {kRoadToneDHz}, 8000.0)));
    }
    chunks.push_back(BankChunk(0, BankData(waves, entries)));

    std::string desc(8 * (kRoadToneBId + 1), '\0');
    desc[8 * kRoadToneAId + 2] = 1;       // bank 0, list 1
    desc[8 * kRoadToneAId + 3] = 0 << 4;  // first entry 0
    desc[8 * kRoadToneBId + 2] = 1;
    desc[8 * kRoadToneBId + 3] = 1 << 4;  // first entry 1
    desc[8 * kRoadMenuOpenId + 2] = 1;
    desc[8 * kRoadMenuOpenId + 3] = 2 << 4;
    desc[8 * kRoadMenuCloseId + 2] = 1;
    desc[8 * kRoadMenuCloseId + 3] = 3 << 4;
    if (map_tones) {
        desc[8 * kRoadMapTickId + 2] = 1;
        desc[8 * kRoadMapTickId + 3] = 4 << 4;
        desc[8 * kRoadMapBackId + 2] = 1;
        desc[8 * kRoadMapBackId + 3] = 5 << 4;
    }
    if (start_tone) {
        desc[8 * kRoadTitle2StartId + 2] = 1;
        desc[8 * kRoadTitle2StartId + 3] = kStartToneEntry << 4;
    }
    if (turret_tone) {
        desc[8 * kRoadTurretShotId + 2] = 1;
        desc[8 * kRoadTurretShotId + 3] = kTurretToneEntry << 4;
    }
    chunks.push_back(CopyChunk(kSeDescriptorTable, desc));
    return ChunkFile(chunks);
}

std::string Road_Picture(u16 colour) { return FlatPixels(kRoadPictureBytes / 2, colour); }

std::string Road_TitleDat() {
    return ChunkFile({UnpackChunk(kTitlePicture, LzssEncode(Road_Picture(kRoadTitleColour)))});
}

std::string Road_EmptyDirectory() { return ChunkFile({}); }

// Texture pages 5 and 6 (x 320 and 384) all index 0, palette 0x7C4E
// (x 224, y 497) all white.
std::string Road_LoadDat() {
    const std::string page = TileImage(64, 256, std::vector<u16>(64 * 256, 0));
    return ChunkFile({TilesChunk(320, 0, 64, 256, page), TilesChunk(384, 0, 64, 256, page),
                      ClutChunk(224, 497, 16, 1, PixelBytes(std::vector<u16>(16, 0x7FFF)))});
}

// Pages 0 to kRoadItemId of 0x2800 bytes: a 64 x 64 word icon of one index
// and its 256-entry palette, that index magenta.
std::string Road_ItemDat() {
    std::string page = TileImage(64, 64, std::vector<u16>(64 * 64, 0x1111 * kRoadItemIconIndex));
    std::vector<u16> clut(256, 0);
    clut[kRoadItemIconIndex] = kRoadItemIconColour;
    page += PixelBytes(clut);
    page.resize(0x2800, '\0');
    std::string file;
    for (u32 p = 0; p <= kRoadItemId; ++p) file += page;
    return file;
}

// A seed, a new game's ProgressBlock (the game's own Game_NewState: stage 1
// room 1, its character, weapons and health, so the demo's player loads the
// same files as a new game's), idle pad entries.
std::string Road_DemoRecord() {
    std::string s(4, '\0');
    s[0] = 0x2B;  // any seed
    FreshGuest();
    Game_NewState();
    ProgressBlock p = Gs().progress;
    p.stage = 1;
    p.room = 1;
    FreshGuest();
    s.append(reinterpret_cast<const char*>(&p), sizeof p);
    s.append(kRoadDemoPadEntries * 16, '\0');
    return s;
}

std::vector<uint8_t> Road_RoomJpeg(RoadRgb c) {
    RgbPicture pic;
    pic.width = 320;
    pic.height = 240;
    pic.rgb.resize(320 * 240 * 3);
    for (size_t i = 0; i < pic.rgb.size(); i += 3) {
        pic.rgb[i] = c.r;
        pic.rgb[i + 1] = c.g;
        pic.rgb[i + 2] = c.b;
    }
    return JpegEncode(pic);
}

// Card_Build over a fresh machine whose ProgressBlock is a new game's in
// room 1 of stage 1, for slot 3.
std::string Road_SaveImage(i32 points) { return Road_SaveImage(points, kRoadSaveSlot, 1, 1, 0); }

std::string Road_Title2Dat() {
    return ChunkFile({UnpackChunk(kPictureBuffer, LzssEncode(Road_Picture(kRoadTitle2Colour)))});
}

std::string Road_SaveImage(i32 points, u32 slot, u8 stage, u8 room, u8 clears, u8 difficulty, i32 points_earned,
                           u16 unlock_bits) {
#ifdef VSN_ROAD_HAS_CARD_BUILD
    FreshGuest();
    constexpr GuestAddr kImage = 0x900000, kWork = 0x910000;
    ProgressBlock& p = Gs().progress;
    std::memset(&p, 0, sizeof p);
    p.difficulty = difficulty;
    p.character = 1;
    p.stage = stage;
    p.room = room;
    p.clear_count = clears;
    p.unlock_bits = unlock_bits;
    p.points = points;
    p.points_earned = points_earned;
    // Outside room 1 of stage 1 the save takes the player's position and
    // health from the player's record: a zeroed one at the origin, full health.
    constexpr GuestAddr kPlayer = 0x920000;
    g_fill(kPlayer, 0, sizeof(ObjectRecord));
    g_ref<ObjectRecord>(kPlayer).health = kSaveFullHealth;
    Gs().objects = kPlayer;
    g_set_u32(kWork + kSaveWorkSlot, slot);
    Card_Build(kImage, kWork);
    std::string s(kSaveImageSize, '\0');
    std::memcpy(s.data(), g_ptr(kImage), s.size());
    FreshGuest();
    return s;
#else
    return {};
#endif
}

// The turret run's room: the files of the image's first stage-0 record, a
// script whose thread 0 places the turret as stage effect 0 (op 0x44, kind
// 16) and waits for ever, the frame pages and their CLUT; and the save of a
// game in that room.
template <typename Add>
void TurretRoom(RoadFolder& road, const Add& add) {
    const RoomRecord& rec = g_ref<RoomRecord>(Room_Record(0, 0));
    const char* dat_name = File_DefaultName(static_cast<u32>(rec.room_file));
    const char* dbs_name = File_DefaultName(static_cast<u32>(rec.camera_file));
    if (dat_name == nullptr || dbs_name == nullptr) {
        if (road.error.empty()) road.error = "the image's first stage-0 room names no files";
        return;
    }
    RoomDesc room;
    std::string dbs;
    RoomFiles(room, kRoadRoom2Rgb, &dbs);
    ScriptAsm& a = room.script;
    OneStageEffect(a);
    a.pools.effect_objects = 64;  // the shells and backdrop sprites in flight
    a.Sub(0);
    a.GameOp(0x44, {0, 16, 0, 0, 0, 0, 0, 0}, true);
    a.Push(Imm(kNeverGroup)).Push(Imm(kNeverBit)).Push(Imm(1));
    a.Op(0x28);
    a.Return();
    const std::string page = TileImage(64, 256, std::vector<u16>(64 * 256, 0x1111));
    std::vector<u16> clut(16, 0);
    clut[1] = kRoadFrameColour;
    add(dat_name, ChunkFile({CopyChunk(kRoomFileBase, RoomData(room)), TilesChunk(384, 256, 64, 256, page),
                             TilesChunk(448, 256, 64, 256, page), ClutChunk(64, 505, 16, 1, PixelBytes(clut))}));
    add(dbs_name, dbs);
    road.turret_room = dat_name;
    const std::string save = Road_SaveImage(0, kRoadTurretSlot, 0, 0, 0);
    if (save.empty()) {
        road.save_missing = "Card_Build is not in this build";
    } else if (!WriteFile(road.saves + "/SAVE0" + std::to_string(kRoadTurretSlot) + ".DAT", save)) {
        if (road.error.empty()) road.error = "cannot write the turret's save";
    } else {
        road.save_written = true;
    }
}

// Flat pictures of the picture table's numbers, in the given colours.
template <typename Add>
void AddPictures(RoadFolder& road, const Add& add, std::initializer_list<std::pair<u32, u16>> pictures) {
    for (const auto& [n, colour] : pictures) {
        const char* name = File_DefaultName(g_u32(kPictureTable + 4 * n) & 0xFFFF);
        if (name == nullptr) {
            if (road.error.empty()) road.error = "the image names no picture " + std::to_string(n);
            continue;
        }
        add(name, Road_Picture(colour));
    }
}

// The wave character's files: its core file with the body, the weapon file
// with the set (the one file both Player_Setup's weapon-model table and
// Stage_Load's base file give) and the sub-weapon file of sub-weapon 0.
template <typename Add>
void WaveCharacterFiles(RoadFolder& road, u32 character, const Add& add) {
    const RoadWaveCharacter* row = Road_WaveCharacter(character);
    if (row == nullptr || character >= kCharacters || row->weapon < 12) {
        if (road.error.empty()) road.error = "no wave character " + std::to_string(character);
        return;
    }
    FreshGuest();
    const u32 weapon_file = kWeaponBaseFile[character] + row->weapon;
    const u32 model_file = static_cast<u16>(g_i16(kWeaponModelFiles + 2 * (row->weapon - 12u)));
    const char* weapon_name = File_DefaultName(weapon_file);
    if (model_file != weapon_file || weapon_name == nullptr) {
        if (road.error.empty())
            road.error = "character " + std::to_string(character) + "'s weapon file is not Player_Setup's";
        return;
    }
    char core[16];
    std::snprintf(core, sizeof core, "CORE%02u.DAT", character);
    std::vector<DataChunk> chunks = Road_CreatureChunks(row->body);
    add(core, ChunkFile({chunks.front()}));
    chunks.erase(chunks.begin());
    add(weapon_name, ChunkFile(chunks));
    add("WEP_SUB0.DAT", Road_EmptyDirectory());
}

// The wave run's files: the menu's, the select's, ST905 with the five sets,
// the raptor's and the results'.
template <typename Add>
void WavesFiles(RoadFolder& road, const RoadOptions& options, const Add& add) {
    FreshGuest();
    add("M_TITLE.DAT", Road_EmptyDirectory());
    add("M_RESULT.DAT", WaveResultDat());
    FreshGuest();
    AddPictures(road, add, {{6, kRoadExtraMenuColour}, {2, kRoadWaveSelectColour}, {0, kRoadWaveResultColour}});
    // The select's texture files of the unlocked entries.
    for (u32 e = 0; e < kExtraCharCount; ++e) {
        if ((options.title2_unlock >> e & 1) == 0) continue;
        FreshGuest();
        const char* textures = File_DefaultName(ExtraCharAt(e).file);
        if (textures == nullptr) {
            if (road.error.empty()) road.error = "the select table names no texture file of entry " + std::to_string(e);
            continue;
        }
        add(textures, Road_EmptyDirectory());
    }
    RoadCreature raptor = *Road_Creature(2);
    if (options.wave_raptor_strikes) {
        for (const u32 anim : kRoadRaptorAttackAnims)
            for (RoadAttackBoxes& list : RoadReachingBoxes({anim})) raptor.attack_boxes.push_back(std::move(list));
        raptor.end_markers = StrikingRaptorDescriptors;
    }
    add(Road_CreatureBodyFile(raptor), Road_CreatureDat(raptor));
    // A raptor whose blows reach can end the game: the game over's file.
    if (options.wave_raptor_strikes) add(File_DefaultName(kFileGameOver), Road_EmptyDirectory());
    // The sets' variant file (base 0 at level 0).
    FreshGuest();
    if (const char* name = File_DefaultName(Waves_VariantFile(2, 0)); name != nullptr) add(name, Road_EmptyDirectory());
    FreshGuest();
    std::vector<DataChunk> sets;
    for (u32 w = 0; w < kWaves; ++w)
        sets.push_back(
            CopyChunk(g_u32(kWaveSets + 4 * w), RaptorSetBytes(static_cast<u8>(g_u32(kWaveQuotas + 4 * w)), options)));
    const GuestAddr first_set = g_u32(kWaveSets);
    RoomDesc room;
    std::string dbs;
    RoomFiles(room, kRoadRoom1Rgb, &dbs);
    WavesRoomScript(room.script, options.waves_record, options.wave_meter, options.wave_character != 0);
    std::string data = RoomData(room);
    if (kRoomFileBase + data.size() > first_set && road.error.empty())
        road.error = "ST905's room runs into the wave sets";
    std::vector<DataChunk> chunks = {CopyChunk(kRoomFileBase, std::move(data))};
    for (DataChunk& c : sets) chunks.push_back(std::move(c));
    add("ST905.DAT", ChunkFile(chunks));
    add("ST905.DBS", dbs);
    if (options.wave_character != 0) WaveCharacterFiles(road, options.wave_character, add);
}

RoadFolder WriteRoadFolder(const std::string& base, const RoadOptions& options) {
    RoadFolder road;
    road.base = base;
    road.data = base + "/data";
    road.saves = base + "/saves";
    FreshGuest();

    std::error_code ec;
    std::filesystem::create_directories(road.data, ec);
    std::filesystem::create_directories(road.saves, ec);
    if (ec) {
        road.error = "cannot make " + road.saves;
        return road;
    }
    const auto add = [&](const std::string& name, const std::string& bytes) {
        const i32 n = Road_FileNumber(name);
        if (n < 0) {
            if (road.error.empty()) road.error = name + " has no FileTable number";
            return;
        }
        if (!WriteFile(road.data + "/" + name, bytes) && road.error.empty()) road.error = "cannot write " + name;
        road.files[name] = static_cast<u32>(n);
    };

    const bool map_files = options.map_files || options.destination;
    add("CORE.DAT", Road_CoreDat(map_files, options.title2, options.turret));
    if (options.title2) add("TITLE2.DAT", Road_Title2Dat());
    add("WARNINGE.PXL", Road_Picture(kRoadWarningColour));
    add("ZORLOGO.PXL", Road_Picture(kRoadLogoColour));
    add("TITLE.DAT", Road_TitleDat());
    add("OPENING.DAT", Road_EmptyDirectory());
    for (int d = 0; d < 4; ++d) add("DEMO0" + std::to_string(d) + ".TRG", Road_DemoRecord());
    const u32 door_file = g_u16(kDoorFileTable + 2 * kRoadDoorKind);
    if (door_file != 0) {
        const char* name = File_DefaultName(door_file);
        if (name) add(name, Road_EmptyDirectory());
    }
    // The player's set-up of a new game (character 1 with weapon 1 and
    // sub-weapon 1) loads its character's common file (the body), its weapon
    // file (the animation set) and its sub-weapon file (read, not used).
    add(kRoadPlayerFiles[0], Road_CharacterDat());
    add(kRoadPlayerFiles[1], Road_WeaponDat(options.arm_ahead));
    add(kRoadPlayerFiles[2], Road_EmptyDirectory());
    if (options.effect_sprite || options.shot_sprite)
        add(kRoadPlayerFiles[0], Road_CharacterDatWithSprite(&road, options.shot_sprite));
    if (options.water_grid) add(kRoadPlayerFiles[0], CharacterDatWith(WaterTexels()));
    for (const std::string& name : options.placeholders) add(name, Road_EmptyDirectory());
    if (options.item_area || options.low_health || options.key_item_area) add("ITEM.DAT", Road_ItemDat());
    if (options.shop || options.ending_save) add("SAVE.DAT", Road_LoadDat());
    if (map_files) {
        // The sheet of room 1's area, the destination screen's data (empty
        // directories: the screens draw without them) and the menu picture.
        const auto mode_file = [&](u32 n) -> std::string {
            const char* name = File_DefaultName(g_ref<GameModeEntry>(kGameModeTable + 8 * n).file);
            return name != nullptr ? name : "";
        };
        const auto name_of = [&](u32 file) -> std::string {
            const char* name = File_DefaultName(file);
            return name != nullptr ? name : "";
        };
        const std::string sheet = mode_file(5 + Area_SoundArea(1, 1)), dest = mode_file(4);
        const std::string picture = name_of(kMenuScreenFile);
        if (sheet.empty() || dest.empty() || picture.empty()) {
            if (road.error.empty()) road.error = "the image names no map sheet, destination or menu picture file";
        } else {
            add(sheet, Road_EmptyDirectory());
            if (dest != sheet) add(dest, Road_EmptyDirectory());
            add(picture, FlatPixels(kRoadPictureBytes / 2, 0x4210));
        }
    }
    // The placed creature's files, and the raptor's for the enemy set's raptor.
    std::vector<const RoadCreature*> with_files = PlacedRows(options);
    if (options.raptor_set) with_files.push_back(Road_Creature(2));
    for (const RoadCreature* c : with_files) {
        if (c == nullptr || c->in_room_file) continue;
        const std::string name = Road_CreatureBodyFile(*c), variant = Road_CreatureVariantFile(*c);
        if (name.empty() || (c->variant_files != 0 && variant.empty())) {
            if (road.error.empty())
                road.error = "the image names no model or variant file of kind " + std::to_string(c->kind);
            continue;
        }
        add(name, Road_CreatureDat(*c));
        if (!variant.empty() && variant != name) add(variant, Road_EmptyDirectory());
    }
    if (options.ending) {
        add("ENDING.DAT", EndingDat());
        add("RES00.DAT", Res00Dat());
        add("EX_GET.PXL", Road_Picture(kRoadBonusColour));
        add("ENTRY.DAT", Road_EmptyDirectory());  // the shop's file after the bonus screens
        const std::string folder = base + "/movie";
        std::filesystem::create_directories(folder, ec);
        const std::string m7 = MovieName(7), m8 = MovieName(8);
        if (m7.empty() || m8.empty()) {
            if (road.error.empty()) road.error = "the image names no movies 7 and 8";
        } else if (!FlatMovie(folder + "/" + m7 + ".dat", kRoadMovie7Rgb) ||
                   !FlatMovie(folder + "/" + m8 + ".dat", kRoadMovie8Rgb)) {
            if (road.error.empty()) road.error = "the ffmpeg command made no movies";
        } else {
            road.movie7 = m7;
            road.movie8 = m8;
        }
    }
    if (options.load_screen || options.area0) {
        add("LOAD.DAT", Road_LoadDat());
        // The save's player has weapon 0 and sub-weapon 0: the same set, an empty directory.
        add("WEP_P100.DAT", Road_WeaponDat());
        add("WEP_SUB0.DAT", Road_EmptyDirectory());
    }

    // Room 1: the text offset is known only after a first assembly, so it is
    // assembled twice; the layout does not change with the offset's value.
    {
        RoomDesc room;
        std::string dbs;
        RoomFiles(room, kRoadRoom1Rgb, &dbs);
        ScriptAsm::Data text, quad, header, sprite, set;
        Room1Script(room.script, 0, options, &text, 0, &quad, &header, 0, &sprite, 0, &set);
        RoomData(room);
        const u32 offset = room.script.TableOffset(text);
        const GuestAddr quad_at = options.blink_quad ? room.script.AddrOf(quad) : 0;
        const GuestAddr sprite_at = options.effect_sprite || options.enemy_shot ? room.script.AddrOf(sprite) : 0;
        const GuestAddr set_at = options.raptor_set ? room.script.AddrOf(set) : 0;
        RoomDesc again;
        RoomFiles(again, kRoadRoom1Rgb, &dbs);
        Room1Script(again.script, offset, options, &text, quad_at, &quad, &header, sprite_at, &sprite, set_at, &set);
        RoomLayout layout;
        const std::string dat = RoomFile(again, &layout);
        if (again.script.TableOffset(text) != offset && road.error.empty()) road.error = "room 1's text moved";
        if (options.blink_quad) {
            if (again.script.AddrOf(quad) != quad_at && road.error.empty()) road.error = "room 1's quad moved";
            road.blink_mesh = again.script.AddrOf(header);
        }
        if (options.effect_sprite || options.enemy_shot) {
            if (again.script.AddrOf(sprite) != sprite_at && road.error.empty()) road.error = "room 1's sprite moved";
            road.sprite_entry = sprite_at;
        }
        road.room1_script = layout.script_block;
        road.room1_text = again.script.AddrOf(text);
        road.room1_text_offset = offset;
        add("ST101.DAT", dat);
        add("ST101.DBS", dbs);
        if (options.area0) {
            // The same room as stage 0's room 0, with the bodies and sets of
            // the creatures no file of their own brings.
            std::vector<DataChunk> chunks = {CopyChunk(kRoomFileBase, RoomData(again))};
            for (const RoadCreature* c : PlacedRows(options))
                if (c->in_room_file)
                    for (DataChunk& chunk : Road_CreatureChunks(*c)) chunks.push_back(std::move(chunk));
            add("ST000.DAT", ChunkFile(chunks));
            add("ST000.DBS", dbs);
        }
    }
    {
        RoomDesc room;
        std::string dbs;
        RoomFiles(room, kRoadRoom2Rgb, &dbs);
        ScriptAsm::Label wait;
        Room2Script(room.script, &wait);
        RoomLayout layout;
        const std::string dat = RoomFile(room, &layout);
        road.room2_script = layout.script_block;
        road.room2_wait = room.script.AddrOf(wait);
        road.room2_wait_op = 0x28;
        add("ST102.DAT", dat);
        add("ST102.DBS", dbs);
    }

    if (options.versus) {
        add("M_TITLE.DAT", Road_EmptyDirectory());
        // The select's texture files of the two entries (the carousel loads
        // each one again as it turns).
        const RoadVersusPair& pair = Road_VersusPairAt(options.versus_pair);
        FreshGuest();
        std::vector<std::string> textures;
        for (u32 e : pair.entry) {
            const char* name = e < kExtraCharCount ? File_DefaultName(ExtraCharAt(e).file) : nullptr;
            textures.push_back(name != nullptr ? name : "");
        }
        AddPictures(road, add, {{6, kRoadExtraMenuColour}, {3, kRoadSelect1Colour}, {4, kRoadSelect2Colour}});
        for (size_t k = 0; k < textures.size(); ++k) {
            if (textures[k].empty()) {
                if (road.error.empty())
                    road.error = "the select table names no texture file of entry " + std::to_string(pair.entry[k]);
            } else if (k == 0 || textures[k] != textures[0]) {
                add(textures[k], Road_EmptyDirectory());
            }
        }
        for (const RoadCreature& c : pair.side) {
            add(Road_CreatureBodyFile(c), Road_CreatureDat(c));
        }
        RoomDesc room;
        std::string dbs;
        RoomFiles(room, kRoadRoom1Rgb, &dbs);
        VersusRoomScript(room.script, pair, options.versus_record);
        add("ST905.DAT", RoomFile(room));
        add("ST905.DBS", dbs);
        const std::string speech = base + "/Speech";
        std::filesystem::create_directories(speech, ec);
        for (u32 n : {1007u, 1003u, Road_VersusSpeciesVoice(pair.side[0].kind)}) {
            if (n == 0) continue;
            const std::string wav = WavImage(kRoadToneRate, audio_makers::TonePcm(kRoadToneRate, 1, kRoadToneFrames,
                                                                                  {Road_VoiceHz(n)}, 8000.0));
            if (!WriteFile(speech + "/" + std::to_string(n) + ".DAT", wav) && road.error.empty())
                road.error = "cannot write voice " + std::to_string(n);
        }
    }
    if (options.waves) WavesFiles(road, options, add);
    if (options.turret) TurretRoom(road, add);
    if (options.save || options.area0) {
        // The area-0 runs' game was saved in stage 0 room 0.
        const u8 at = options.area0 ? 0 : 1;
        const std::string save = Road_SaveImage(options.save_points < 0 ? 0 : options.save_points, kRoadSaveSlot, at,
                                                at, 0, options.save_difficulty, options.save_points_earned);
        if (save.empty()) {
            road.save_missing = "Card_Build is not in this build";
        } else if (!WriteFile(road.saves + "/SAVE0" + std::to_string(kRoadSaveSlot) + ".DAT", save)) {
            if (road.error.empty()) road.error = "cannot write the save";
        } else {
            road.save_written = true;
        }
    }
    if (options.title2) {
        const std::string save = Road_SaveImage(0, kRoadTitle2Slot, 1, 2, options.title2_clears, 1, 0,
                                                options.title2_unlock);
        if (save.empty()) {
            road.save_missing = "Card_Build is not in this build";
        } else if (!WriteFile(road.saves + "/SAVE0" + std::to_string(kRoadTitle2Slot) + ".DAT", save)) {
            if (road.error.empty()) road.error = "cannot write the cleared-game save";
        } else {
            road.save_written = true;
        }
    }
    FreshGuest();
    return road;
}
