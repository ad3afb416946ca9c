// Room and stage loading, the room header's pointers, the camera-zone start
// and the camera switch, with the stage, room, creature-model, door, armour
// and music tables of the data image.
#include "world/room_load.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "guest/data_image.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/camera_records.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_records.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/lights.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/zones.h"

const u16 kWeaponBaseFile[kCharacters] = {489, 505, 511, 517, 514, 505, 505, 512, 508, 512, 513, 506, 506};

namespace {

constexpr u32 kCoreFileFirst = 22;  // CORE00.DAT + character
constexpr u32 kSubFileFirst = 531;  // WEP_SUB0.DAT + sub-weapon
constexpr u32 kArmorExtra0 = 541;   // character 0's extra file + weapon (flag (9,51))
constexpr u32 kArmorExtra1 = 551;   // character 1's
constexpr u32 kPlayerStandAnim = 22;
constexpr u32 kPlayerStandFlags = 9;
constexpr u32 kFirstFighterFamily = 29;
constexpr u32 kLastFamily = 42;
constexpr u32 kResidentVariantBit = 1u << 30;
constexpr u32 kNoFile = 0xFFFFFFFF;  // a variant table value without a file

// ---- Data image ----

// Door records 1..50 name SC01.DAT onward (file 248 + n), record 60 file 299.
// Which model memory each door file covers is not given beyond its widest
// range; every record but the three that cover none holds that range, so a
// door file makes every model it could overwrite load again.
constexpr GuestAddr kDoorWidestStart = 0x5FA000;
constexpr GuestAddr kDoorWidestEnd = 0x65F35C;
constexpr GuestAddr kDoorNoModel = 0x80100000;

struct ModelRow {
    u32 entry;
    u16 file;
    GuestAddr start;
};
constexpr ModelRow kModelRows[] = {
    {2, 87, 0x633000},   {3, 98, 0x640000},   {4, 99, 0x640000},   {5, 100, 0x640000},  {6, 103, 0x63F500},
    {7, 111, 0x63D000},  {8, 108, 0x638000},  {9, 109, 0x650000},  {10, 110, 0x640000}, {11, 101, 0x640000},
    {12, 102, 0x640000}, {13, 115, 0x640000}, {14, 107, 0x640000}, {15, 122, 0x662500}, {16, 123, 0x633000},
    {17, 132, 0x662500}, {18, 133, 0x633000}, {19, 128, 0x662500}, {20, 129, 0x638000}, {21, 124, 0x662500},
    {22, 125, 0x638000}, {23, 130, 0x662500}, {24, 131, 0x638000}, {25, 134, 0x662500}, {26, 135, 0x638000},
    {27, 126, 0x662500}, {28, 127, 0x638000},
};

VSN_IMAGE_TABLES(world_room_load) {
    // The stages: each AreaRecord names its RoomRecords and its kind-table routine.
    AreaRecord areas[kStages] = {};
    u32 first_room = 0;
    for (u32 s = 0; s < kStages; ++s) {
        areas[s].rooms = kRoomRecords + kRoomRecordSize * first_room;
        areas[s].set_tables = rid::Area0_SetTables + 0x40 * s;
        first_room += kRoomsPerStage[s];
    }
    b.bytes(kAreaRecords, areas, sizeof areas);
    b.id_fields(kAreaRecords + offsetof(AreaRecord, set_tables), kStages, sizeof(AreaRecord));

    // The rooms, in one chunk at an address of this program's choosing: each
    // names its room file and camera file (300 + 2 x its index over all
    // stages, as the FileTable names them). Entry positions, names and the
    // per-room records are not given: a new game starts at the origin facing
    // 0 and the room script places the player; rooms have no name to draw.
    std::vector<RoomRecord> rooms(kRoomCount);
    for (u32 i = 0; i < kRoomCount; ++i) {
        rooms[i].one = 1;
        rooms[i].room_file = static_cast<i16>(kFirstRoomFile + 2 * i);
        rooms[i].camera_file = static_cast<i16>(kFirstRoomFile + 2 * i + 1);
    }
    b.bytes(kRoomRecords, rooms.data(), static_cast<u32>(rooms.size() * sizeof(RoomRecord)));

    CreatureModelEntry models[kCreatureModelEntries] = {};
    for (const ModelRow& r : kModelRows) models[r.entry] = {r.file, 0, r.start};
    b.bytes(kCreatureModels, models, sizeof models);
    b.words(kVariantFiles2, {88, 88, 88, 95, 90, 95, 97, 91, 97, 92});
    b.words(kVariantFiles7, {112, 113, 114, 112, 113, 114, 112, 113, 114});
    b.words(kVariantFiles6, {104, 106});

    // The room music lists are not given: every list word 0, so a room loads
    // no music data file of its own.
    const std::vector<u32> lists(kRoomMusicListCount, 0);
    b.words(kRoomMusicLists, lists);

    DoorRecord doors[kDoorRecordCount] = {};
    for (u32 n = 1; n < kDoorRecordCount; ++n) {
        if (n > 50 && n < 60) continue;
        doors[n].file = static_cast<i16>(n == 60 ? 299 : 248 + n);
        const bool none = n == 13 || n == 24 || n == 48;
        doors[n].start = none ? kDoorNoModel : kDoorWidestStart;
        doors[n].end = none ? kDoorNoModel : kDoorWidestEnd;
    }
    b.bytes(kDoorRecords, doors, sizeof doors);

    b.halves(kArmorFiles, {15, 0, 16, 0});
}

// ---- The load step ----

// Sleeps a frame at a time while the loader is busy. A run that is ending
// keeps its failed request busy for ever: nothing waits for it then.
void WaitIdle() noexcept {
    while (File_IsBusy() != 0 && !Quit_Requested()) Task_Sleep(1);
}

GameState& G() noexcept { return Gs(); }

// The wanted variant w limited to the entries of family f's table (w = -1,
// no variant file, stays): at most 9 for family 2, at most 8 for family 7,
// 0 or 1 for family 6, 0 for the others.
i32 LimitVariant(u32 family, i32 w) noexcept {
    if (w == -1) return -1;
    switch (family) {
        case 2: return std::clamp(w, 0, 9);
        case 7: return std::clamp(w, 0, 8);
        case 6: return w == 0 ? 0 : 1;
        default: return 0;
    }
}

// The variant file of w for families 2, 6 and 7, loaded (and counted) unless
// w is -1 or the table names no file.
void LoadVariant(u32 family, i32 w) noexcept {
    if (w == -1) return;
    const i32 k = LimitVariant(family, w);
    GuestAddr table = 0;
    if (family == 2) table = kVariantFiles2;
    if (family == 7) table = kVariantFiles7;
    if (family == 6) table = kVariantFiles6;
    if (table == 0) return;
    const u32 file = g_u32(table + 4 * static_cast<u32>(k));
    if (file == kNoFile) return;
    Room_LoadFile(file);
    g_set_u32(kVariantLoadCount, g_u32(kVariantLoadCount) + 1);
}

bool HasVariants(u32 family) noexcept { return family == 2 || family == 6 || family == 7; }

// The lists of a room header that every pass walks, each checked against
// guest memory as far as its readers go: the zone table's head and the zones
// they use (at most 16), the first light set (the room's own colour), the camera-zone block's count word and its zones,
// and the collision list whole. 0 names no list and is kept.
bool ZonesFit(GuestAddr table) noexcept {
    if (table == 0) return true;
    if (!Room_Fits(table, kZoneTableHeader)) return false;
    const u32 used = static_cast<u32>(std::clamp<i32>(g_i16(table), 0, kZoneNodeCount));
    return Room_Fits(table, kZoneTableHeader + u64{used} * sizeof(ZoneRecord));
}
bool CameraZonesFit(GuestAddr block) noexcept {
    return Room_Fits(block, 4) && Room_Fits(block, 4 + u64{g_u32(block)} * kCameraZoneSize);
}

// A list that does not fit is the room file's fault: the player is told once
// (the run ends) and the word names no list for the rest of the pass.
GuestAddr Refused() noexcept {
    if (!Quit_Requested()) File_ReportUnreadable(static_cast<u16>(G().loaded_room_file));
    return 0;
}

}  // namespace

void Room_LoadFile(u32 n) noexcept {
    WaitIdle();
    File_RequestLoad(n);
    WaitIdle();
}

GuestAddr Room_Record(u32 stage, u32 room) noexcept {
    if (stage >= kStages || room >= kRoomsPerStage[stage]) {
        char text[96];
        std::snprintf(text, sizeof text, "Vessane: room ST%X%02X does not exist.\n", stage, room);
        Quit_Fatal(text);
        return 0;
    }
    return AreaAt(stage).rooms + kRoomRecordSize * room;
}

GuestAddr Room_MusicEntry(u32 code) noexcept {
    const u32 list = (code & 0xFFFF) >> 8;
    if (list >= kRoomMusicListCount) return 0;
    const GuestAddr files = g_u32(kRoomMusicLists + 4 * list);
    if (files == 0) return 0;
    return files + 2 * (code & 0xFF);
}

u32 Room_LoadDat(u32) noexcept {
    GameState& gs = G();
    const GuestAddr rec = Room_Record(gs.stage, gs.room);
    if (rec == 0) return 0;
    const i16 file = RoomRecordAt(rec).room_file;
    if (file == gs.loaded_room_file) return 0;
    Room_LoadFile(static_cast<u16>(file));
    gs.loaded_room_file = file;
    return 0;
}

u32 Room_SetPointers(u32 header) noexcept {
    const RoomHeader& h = RoomHeaderAt(header);
    GameState& gs = G();
    gs.room_lights = h.lighting;
    gs.zones = h.zones;
    gs.collision_groups = h.collision;
    gs.camera_zones = h.camera_zones;
    gs.room_header_word4 = h.kept10;
    gs.script_block = h.script_block;
    gs.sound_zones = h.sound_zones;
    gs.camera_records = h.cameras + 16;
    gs.camera_file_positions = h.camera_positions;
    gs.enemy_set = 0;
    if (gs.room_lights != 0 && !Room_Fits(gs.room_lights, kLightSetSize)) gs.room_lights = Refused();
    if (!ZonesFit(gs.zones)) gs.zones = Refused();
    if (!CameraZonesFit(gs.camera_zones)) gs.camera_zones = Refused();
    if (!Coll_ListFits(gs.collision_groups)) gs.collision_groups = Refused();
    // A refused room carves no pools: the counts stay 0 and no slot is set up.
    if (!Quit_Requested()) Room_AllocObjects(header);
    return 0;
}

u32 Room_LoadExtra(u32 code) noexcept {
    const GuestAddr entry = Room_MusicEntry(code);
    if (entry == 0) return 0;
    GameState& gs = G();
    const i16 file = g_i16(entry);
    if (file == gs.loaded_music_file) return 0;
    Room_LoadFile(static_cast<u16>(file));
    gs.loaded_music_file = file;
    return 0;
}

u32 CamZones_Init(u32) noexcept {
    GameState& gs = G();
    // A refused block (0) has no zones.
    gs.camera_zone_count = gs.camera_zones != 0 ? g_u32(gs.camera_zones) : 0;
    if (gs.camera_zones != 0) gs.camera_zones += 4;
    gs.camera = kNoCamera;
    gs.camera_wanted = kNoCamera;
    gs.camera_loaded = kNoCamera;
    gs.camera_zone_tag = 0;
    return 0;
}

u32 Camera_Switch(u32 n) noexcept {
    GameState& gs = G();
    gs.camera_prev = gs.camera;
    gs.camera = static_cast<u8>(n);
    gs.camera_wanted = static_cast<u8>(n);
    if (gs.resumed_from_shop == 0) Flag_Set(kFlagCameraCut, 1);
    Flag_Set(kFlagActPressed, 0);
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagCameraSwitch, 1);
    return 0;
}

void Stage_Load(u32 weapon, u32 sub) noexcept {
    GameState& gs = G();
    const u32 character = gs.progress.character;
    if (character >= kCharacters) {
        char text[80];
        std::snprintf(text, sizeof text, "Vessane: character %u does not exist.\n", character);
        Quit_Fatal(text);
        return;
    }

    // 1. The weapon objects, spawners and the first object effects go.
    Eff_KillKind(1);
    Eff_KillKind(2);
    Eff_KillKind(6);
    Eff_FreeAll();

    // 2. The character kind flag.
    const bool kind = character == 3 || character == 4 || character >= 7;
    Flag_Set(kFlagCharacterKind, kind ? 1 : 0);

    // 3. The character's core file.
    const i16 core = static_cast<i16>(kCoreFileFirst + character);
    if (core != gs.loaded_core_file) {
        Room_LoadFile(static_cast<u16>(core));
        gs.loaded_core_file = core;
    }

    // 4. The weapon model and the files that go with it.
    const u32 weapon_file = kWeaponBaseFile[character] + weapon;
    if (static_cast<i16>(weapon_file) != gs.loaded_weapon_file) {
        Room_LoadFile(weapon_file & 0xFFFF);
        gs.loaded_weapon_file = static_cast<i16>(weapon_file);
        gs.progress.weapon_word = static_cast<u16>((gs.progress.weapon_word & 0xFF00) | (weapon & 0xFF));
        if (Flag_Check(kFlagHalfDamage) != 0 && character <= 1)
            Room_LoadFile((character == 0 ? kArmorExtra0 : kArmorExtra1) + weapon);
        if (character == 6) Room_LoadFile(weapon == 5 ? 561 : 562);
        if (character == 5) Room_LoadFile(weapon == 3 ? 563 : 564);
    }

    // 5. The sub-weapon.
    const u32 sub_file = kSubFileFirst + sub;
    if (static_cast<i16>(sub_file) != gs.loaded_sub_file) {
        Room_LoadFile(sub_file & 0xFFFF);
        gs.loaded_sub_file = static_cast<i16>(sub_file);
        gs.progress.weapon_word = static_cast<u16>((gs.progress.weapon_word & 0x00FF) | (sub & 0xFF) << 8);
    }

    // 6. The player's model again, standing.
    const GuestAddr player = gs.objects;
    if (ObjAt(player).parts != 0) Obj_Free(player);
    Model_Setup(player, kPlayerModel);
    RoutineCall(rid::Player_LoadWeapons, player);
    Anim_Start(player, kPlayerStandAnim, 0, kPlayerStandFlags, 0);
    ObjAt(player).state_word = 1;
    Obj_UpdateMatrix(player);
    Obj_SavePos(player);
    gs.weapon_panel_frames = 0;
    gs.sub_panel_frames = 0;
}

void Enemy_LoadModel(u32 family, u32 v) noexcept {
    GameState& gs = G();
    if (family < 2 || family > kLastFamily || (family >= 16 && family < kFirstFighterFamily)) return;

    // 1. The extra modes' fighters: always loaded, the variant word kept as given.
    if (family >= kFirstFighterFamily) {
        const u32 entry = family - kFighterEntryOffset;
        Room_LoadFile(g_ref<CreatureModelEntry>(kCreatureModels + 8 * entry).file);
        gs.loaded_enemy_family = static_cast<i16>(family - kFirstFighterFamily);
        gs.loaded_enemy_variant = static_cast<i16>(v);
        return;
    }

    // 2. The story's families, with the loading flag up for the duration.
    Flag_Set(kFlagEnemyLoading, 1);
    const i32 level = gs.progress.creature_level;
    i32 w = 0;
    if ((v & kResidentVariantBit) != 0) {
        w = gs.loaded_enemy_variant;
    } else if (family == 2) {
        w = gs.progress.raptor_special != 0 ? 9 : static_cast<i32>(v & 15) + 3 * level;
    } else if (family == 7) {
        w = static_cast<i32>(v & 15) + 3 * level;
    } else if (family == 6) {
        w = static_cast<i32>(v & 15);
    }

    const bool resident = gs.loaded_enemy_family == static_cast<i16>(family);
    if (resident && w == gs.loaded_enemy_variant) {
        // 3. Nothing more.
    } else if (resident) {
        // 4. Only the variant changes.
        if (HasVariants(family)) LoadVariant(family, w);
    } else {
        // 5. The base file, then the variant.
        gs.loaded_enemy_variant = -1;
        Room_LoadFile(g_ref<CreatureModelEntry>(kCreatureModels + 8 * family).file);
        if (HasVariants(family)) LoadVariant(family, w);
    }
    // 6. The loaded family and variant.
    gs.loaded_enemy_family = static_cast<i16>(family);
    gs.loaded_enemy_variant = static_cast<i16>(LimitVariant(family, w));
    Flag_Set(kFlagEnemyLoading, 0);
}

u32 Door_Load(u32 n) noexcept {
    if (n >= kDoorRecordCount) return 0;
    const DoorRecord& d = g_ref<DoorRecord>(kDoorRecords + 12 * n);
    GameState& gs = G();
    if (d.start != d.end && gs.loaded_enemy_family != -1) {
        const i32 f = gs.loaded_enemy_family;
        // A family word outside the table names no memory it is known to
        // keep: it is marked gone too (at worst one more load).
        const bool in_table = f >= 0 && f < static_cast<i32>(kCreatureModelEntries);
        if (!in_table || g_ref<CreatureModelEntry>(kCreatureModels + 8 * static_cast<u32>(f)).start < d.end)
            gs.loaded_enemy_family = -1;
    }
    Room_LoadFile(static_cast<u16>(d.file));
    return 0;
}

u32 Armor_Load(u32 n) noexcept {
    if (n >= kArmorFileCount) return 0;
    Room_LoadFile(static_cast<u16>(g_i16(kArmorFiles + 4 * n)));
    return 0;
}

VSN_ROUTINE_TABLE(world_room_load, VSN_ROUTINE(Room_LoadDat), VSN_ROUTINE(Room_SetPointers),
                  VSN_ROUTINE(Room_LoadExtra), VSN_ROUTINE(CamZones_Init), VSN_ROUTINE(Camera_Switch),
                  VSN_ROUTINE(Door_Load), VSN_ROUTINE(Armor_Load));
