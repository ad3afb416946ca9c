// Room and stage loading with the real loader in a test task: the built-in
// stage, room, model and door tables, the resident words that spare loads,
// the room header's pointers, the music lists, the creature variants, doors,
// armour and the player's stage files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guest/heap.h"
#include "guest/memory.h"
#include "state/camera_records.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_records.h"
#include "support/room_files.h"
#include "world/room_load.h"
#include "world/load_fixture.h"

using namespace loadtest;

namespace {

using FileList = std::vector<u32>;

// ---- The built-in tables ----

TEST_F(LoadTest, EveryRoomOfEveryStageNamesItsOwnRoomAndCameraFiles) {
    // Runs on across the stages, so the final check ties the sum of kRoomsPerStage to kRoomCount.
    u32 index = 0;
    for (u32 stage = 0; stage < kStages; ++stage) {
        // The set table ids lie 0x40 apart: stage 2 must hold Area0_SetTables + 0x80.
        EXPECT_EQ(AreaAt(stage).set_tables, rid::Area0_SetTables + 0x40 * stage);
        for (u32 room = 0; room < kRoomsPerStage[stage]; ++room, ++index) {
            const GuestAddr a = Room_Record(stage, room);
            // Fatal, because the record is read through this address on the next line.
            ASSERT_NE(a, 0u);
            const RoomRecord& r = RoomRecordAt(a);
            char dat[16], dbs[16];
            // Stage is one hex digit and room two, so stage 1, room 0x0A gives ST10A.DAT.
            std::snprintf(dat, sizeof dat, "ST%X%02X.DAT", stage, room);
            std::snprintf(dbs, sizeof dbs, "ST%X%02X.DBS", stage, room);
            ASSERT_NE(File_DefaultName(static_cast<u32>(r.room_file)), nullptr);
            EXPECT_STREQ(File_DefaultName(static_cast<u32>(r.room_file)), dat);
            EXPECT_STREQ(File_DefaultName(static_cast<u32>(r.camera_file)), dbs);
            EXPECT_EQ(r.one, 1);
            EXPECT_EQ(r.name, 0u) << "names are not given";
        }
    }
    EXPECT_EQ(index, kRoomCount);
    EXPECT_FALSE(Quit_Requested());
}

TEST_F(LoadTest, ModelDoorAndArmourTablesHoldTheirFiles) {
    // Entries are 8 bytes long and indexed by family, so the raptor, family 2, sits 16 bytes in.
    const CreatureModelEntry& raptor = g_ref<CreatureModelEntry>(kCreatureModels + 8 * 2);
    EXPECT_EQ(raptor.file, 87);
    EXPECT_EQ(raptor.start, 0x633000u);
    EXPECT_EQ(g_ref<CreatureModelEntry>(kCreatureModels + 8 * 28).file, 127);
    // Family 1 has no file, which matches the model test below, where asking for it loads nothing.
    EXPECT_EQ(g_ref<CreatureModelEntry>(kCreatureModels + 8 * 1).file, 0);
    // Entry 9 is the file that the special and the clamped raptor get in the model test, and entry
    // 8 of the next table is the one family 7 clamps to.
    EXPECT_EQ(g_u32(kVariantFiles2 + 4 * 9), 92u);
    EXPECT_EQ(g_u32(kVariantFiles7 + 4 * 8), 114u);
    EXPECT_EQ(g_u32(kVariantFiles6 + 4), 106u);
    // Door records are 12 bytes long, with the door number as index.
    const DoorRecord& d1 = g_ref<DoorRecord>(kDoorRecords + 12);
    EXPECT_EQ(d1.file, 249);
    EXPECT_STREQ(File_DefaultName(249), "SC01.DAT");
    EXPECT_EQ(g_ref<DoorRecord>(kDoorRecords + 12 * 60).file, 299);
    EXPECT_EQ(g_ref<DoorRecord>(kDoorRecords + 12 * 55).file, 0);
    // An empty range: loading door 24 as built in covers no model memory.
    EXPECT_EQ(g_ref<DoorRecord>(kDoorRecords + 12 * 24).start, g_ref<DoorRecord>(kDoorRecords + 12 * 24).end);
    // The armour table holds 16-bit file numbers, so 4 bytes in is entry 2.
    EXPECT_STREQ(File_DefaultName(static_cast<u32>(g_i16(kArmorFiles + 4))), "ARMOR10.DAT");
}

// ---- The room file and its header ----

TEST_F(LoadTest, TheRoomFileLoadsOnceWhileItStaysResident) {
    Gs().progress.stage = 1;
    Gs().progress.room = 0x0A;
    // No room file has the number -1, so the first call has to load.
    Gs().loaded_room_file = -1;
    const i16 file = RoomRecordAt(Room_Record(1, 0x0A)).room_file;
    RoomDesc room;
    room.cameras.resize(1);
    folder.Add(static_cast<u32>(file), RoomFile(room));
    const u32 before = LoadCount();
    // Both calls share one task. The first records its file in loaded_room_file, and the second
    // finds it there and requests nothing.
    const auto loads = RunTask([] {
        Room_LoadDat();
        Room_LoadDat();
    });
    EXPECT_EQ(Files(loads), FileList({static_cast<u32>(file)}));
    EXPECT_EQ(LoadCount(), before + 1);
    EXPECT_EQ(Gs().loaded_room_file, file);
    EXPECT_EQ(RoomHeaderAt(kRoomHeader).camera_zones != 0, true) << "the room data is at 0x5E0000";
}

TEST_F(LoadTest, SetPointersCopiesTheHeaderIntoGameState) {
    // Each row pairs a header word with the game state word it must reach. Only the word at 0x24
    // is changed on the way: as word 9 it holds 0x5E1900, and 0x5E1910 must arrive at 0x7B8.
    struct Case {
        u32 header_at;
        u32 gs_at;
        u32 add;
    } cases[] = {{0x00, 0xA3C, 0}, {0x04, 0xA50, 0}, {0x08, 0xA4C, 0},  {0x0C, 0xA44, 0}, {0x10, 0xA58, 0},
                 {0x14, 0xA54, 0}, {0x18, 0xA64, 0}, {0x24, 0x7B8, 16}, {0x28, 0xA6C, 0}};
    // Every word gets a different value, so two pointers copied to each other's places would show.
    for (u32 i = 0; i < 12; ++i) g_set_u32(kRoomHeader + 4 * i, 0x5E1000 + 0x100 * i);
    // Starts non-zero so that the clearing by Room_SetPointers can be seen.
    Gs().enemy_set = 0x123456;
    Room_SetPointers(kRoomHeader);
    for (const Case& c : cases)
        EXPECT_EQ(g_u32(GsAddr(c.gs_at)), g_u32(kRoomHeader + c.header_at) + c.add) << std::hex << c.header_at;
    EXPECT_EQ(Gs().enemy_set, 0u);
}

TEST_F(LoadTest, TheWriterLaysTheRoomOutAsTheHeaderSays) {
    RoomDesc room;
    room.cameras.resize(3);
    // One zone, so the table is a count word of 1 with the zone record 4 bytes after it.
    room.zones = {CameraZoneDesc{.camera = 2, .tag = 7}};
    room.sound_remap = std::string(8, '\x01');
    RoomLayout l;
    const std::string data = RoomData(room, &l);
    // The bytes go straight into guest memory without the loader, and the header is then read in
    // place.
    g_write(kRoomFileBase, data.data(), static_cast<u32>(data.size()));
    const RoomHeader& h = RoomHeaderAt(kRoomHeader);
    EXPECT_EQ(h.lighting, l.lights);
    EXPECT_EQ(h.camera_zones, l.camera_zones);
    EXPECT_EQ(g_u32(h.camera_zones), 1u);
    EXPECT_EQ(CameraZoneAt(h.camera_zones + 4).tag, 7);
    EXPECT_EQ(h.pool_block, l.pool_block);
    // The pool block may end exactly at kRoomFileEnd but not beyond it.
    EXPECT_LE(l.pool_block + l.pool_bytes, kRoomFileEnd);
    EXPECT_EQ(h.zones, 0u) << "no zone table given";
    EXPECT_EQ(h.sound_zones, l.sound_remap);
    // With three cameras the places start 16 + 48 = 64 bytes after the camera table.
    EXPECT_EQ(l.camera_places - l.cameras, 16u + 3 * 16);
}

// ---- Music lists ----

TEST_F(LoadTest, MusicLoadsTheListEntryUnlessResidentOrAbsent) {
    // Only list 3 gets a pointer, and only its entry 2 a file: the pointer is at byte 12 of the
    // table and the 16-bit entry at kList + 4.
    constexpr GuestAddr kList = 0x6A0000;
    g_set_u32(kRoomMusicLists + 4 * 3, kList);
    g_set_i16(kList + 2 * 2, 197);
    AddEmpty(197);
    // The high byte of the code picks the list and the low byte the entry. In 0x10302 bit 16 is
    // dropped, which leaves 0x0302 and so the same file.
    struct Case {
        u32 code;
        i16 resident;
        FileList files;
    } cases[] = {
        {0x0302, -1, {197}},   // list 3, entry 2
        {0x0302, 197, {}},     // resident
        {0x0402, -1, {}},      // list word 0
        {0x1B00, -1, {}},      // list 27 is past the table
        {0x10302, -1, {197}},  // 16 bits of the code
    };
    for (const Case& c : cases) {
        Gs().loaded_music_file = c.resident;
        EXPECT_EQ(Files(RunTask([&] { Room_LoadExtra(c.code); })), c.files) << std::hex << c.code;
        // When nothing is loaded the resident number must stay as it was, even for a list that
        // does not exist.
        EXPECT_EQ(Gs().loaded_music_file, c.files.empty() ? c.resident : 197);
    }
    EXPECT_EQ(Room_MusicEntry(0x0302), kList + 4);
}

// ---- Creature models ----

TEST_F(LoadTest, CreatureModelsLoadTheirBaseAndVariantFiles) {
    // Every file a case can request has to be in the folder. They are empty, since the test looks
    // at which files are asked for and not at their contents.
    for (u32 f : {87u, 88u, 90u, 91u, 92u, 95u, 97u, 103u, 104u, 106u, 111u, 112u, 113u, 114u, 108u, 123u, 127u})
        AddEmpty(f);
    // The base file loads when the family changes and the variant file when the variant does: a
    // raptor going from variant 1 to 3 loads only 95. The fighter families 30 and 42 load their
    // file every time, even when already resident.
    struct Case {
        const char* what;
        i16 family0, variant0;  // resident before
        // With v = 2 the variant follows the level and is held to the table: level 4 gives the
        // raptor entry 9 and level -5 gives entry 0.
        i16 level, special;
        // Bit 30 of v means "use what is resident". With variant 4 in memory 0x40000001 loads
        // nothing, and with none in memory 0x40000003 loads the base file 87 and leaves the
        // variant at -1.
        u32 family, v;
        FileList files;
        // Fighters are recorded as their family less 29, so 30 leaves 1 and 42 leaves 13, with v
        // kept unchanged as the variant. Families without a model leave both words alone.
        i16 family1, variant1;  // resident after
        // Base files do not count: a fresh raptor loads 87 and 88 but adds only 1.
        u32 variants;           // variant files counted
    } cases[] = {
        {"raptor fresh", -1, -1, 0, 0, 2, 1, {87, 88}, 2, 1, 1},
        {"raptor again", 2, 1, 0, 0, 2, 1, {}, 2, 1, 0},
        {"raptor other variant", 2, 1, 0, 0, 2, 3, {95}, 2, 3, 1},
        {"raptor special", -1, -1, 1, 5, 2, 0, {87, 92}, 2, 9, 1},
        {"raptor level 4 clamps", -1, -1, 4, 0, 2, 2, {87, 92}, 2, 9, 1},
        {"raptor negative level clamps", -1, -1, -5, 0, 2, 2, {87, 88}, 2, 0, 1},
        {"raptor resident variant", 2, 4, 0, 0, 2, 0x40000001, {}, 2, 4, 0},
        {"raptor resident none", -1, -1, 0, 0, 2, 0x40000003, {87}, 2, -1, 0},
        {"family 7 clamps", -1, -1, 3, 0, 7, 2, {111, 114}, 7, 8, 1},
        {"family 7 negative", -1, -1, -1, 0, 7, 0, {111, 112}, 7, 0, 1},
        {"family 6 variant", -1, -1, 0, 0, 6, 5, {103, 106}, 6, 1, 1},
        {"family 6 other variant", 6, 0, 0, 0, 6, 7, {106}, 6, 1, 1},
        {"family 8 has no variants", -1, -1, 0, 0, 8, 3, {108}, 8, 0, 0},
        {"family 8 resident", 8, 0, 0, 0, 8, 3, {}, 8, 0, 0},
        {"family 8 stale variant", 8, 5, 0, 0, 8, 3, {}, 8, 0, 0},
        {"fighter 30", -1, -1, 0, 0, 30, 77, {123}, 1, 77, 0},
        {"fighter 30 again", 1, 77, 0, 0, 30, 77, {123}, 1, 77, 0},
        {"fighter 42", -1, -1, 0, 0, 42, 1, {127}, 13, 1, 0},
        {"family 0", 5, 5, 0, 0, 0, 1, {}, 5, 5, 0},
        {"family 1", 5, 5, 0, 0, 1, 1, {}, 5, 5, 0},
        {"family 16", 5, 5, 0, 0, 16, 1, {}, 5, 5, 0},
        {"family 28", 5, 5, 0, 0, 28, 1, {}, 5, 5, 0},
        {"family 43", 5, 5, 0, 0, 43, 1, {}, 5, 5, 0},
        {"family -1", 5, 5, 0, 0, 0xFFFFFFFF, 1, {}, 5, 5, 0},
    };
    for (const Case& c : cases) {
        GameState& gs = Gs();
        gs.loaded_enemy_family = c.family0;
        gs.loaded_enemy_variant = c.variant0;
        gs.progress.creature_level = c.level;
        gs.progress.raptor_special = c.special;
        // Starts at 10 rather than 0, so a counter that was reset instead of raised would be
        // noticed.
        g_set_u32(kVariantLoadCount, 10);
        const auto loads = RunTask([&] { Enemy_LoadModel(c.family, c.v); });
        EXPECT_EQ(Files(loads), c.files) << c.what;
        // The flag must be up during loads for families 2 to 15 and down for the fighters. The
        // family is unsigned, so -1 arrives as 0xFFFFFFFF and falls outside the range.
        const bool story = c.family >= 2 && c.family <= 15;
        for (const Load& l : loads) EXPECT_EQ(l.enemy_flag, story) << c.what << ": flag (2,22) while loading";
        // The flag must be down again once the task is over, also in the cases that loaded
        // nothing.
        EXPECT_FALSE(Flag_Check(kFlagEnemyLoading)) << c.what;
        EXPECT_EQ(gs.loaded_enemy_family, c.family1) << c.what;
        EXPECT_EQ(gs.loaded_enemy_variant, c.variant1) << c.what;
        EXPECT_EQ(g_u32(kVariantLoadCount), 10 + c.variants) << c.what;
    }
    // An unknown family such as 43 is passed over and does not end the run.
    EXPECT_FALSE(Quit_Requested());
}

// ---- Doors and armour ----

TEST_F(LoadTest, ADoorFileMarksTheModelItMayOverwriteGone) {
    for (u32 f : {249u, 299u}) AddEmpty(f);
    // A door file clears the resident family when its end lies above the model's start. The end is
    // exclusive: with the raptor at 0x633000, an end of 0x633001 marks it gone and 0x633000 keeps
    // it.
    struct Case {
        const char* what;
        u32 door;
        GuestAddr end;  // written into the record (0: as built in)
        i16 family;
        FileList files;
        i16 family_after;
    } cases[] = {
        {"end above the model start", 1, 0x633001, 2, {249}, -1},
        {"end at the model start", 1, 0x633000, 2, {249}, 2},
        {"end below the model start", 1, 0x620000, 2, {249}, 2},
        {"the built-in range covers a raptor", 1, 0, 2, {249}, -1},
        {"fighter models at 0x662500 stay", 1, 0, 15, {249}, 15},
        {"record 13 covers no model", 13, 0, 2, {249}, 2},
        {"no model resident", 60, 0, -1, {299}, -1},
        {"door 61 does not exist", 61, 0, 2, {}, 2},
    };
    for (const Case& c : cases) {
        // Brings the built-in door records back, so an end or file written by one case does not
        // reach the next.
        FreshGuest();
        // The end is the third word of the 12-byte record; for door 1 that is 20 bytes into the
        // table.
        if (c.end != 0) g_set_u32(kDoorRecords + 12 * c.door + 8, c.end);
        // Only the file number is replaced, so the case still uses the record's own range.
        if (c.door == 13) g_set_i16(kDoorRecords + 12 * 13, 249);  // its own file has no name
        Gs().loaded_enemy_family = c.family;
        EXPECT_EQ(Files(RunTask([&] { Door_Load(c.door); })), c.files) << c.what;
        EXPECT_EQ(Gs().loaded_enemy_family, c.family_after) << c.what;
    }
}

TEST_F(LoadTest, ArmourFilesZeroAndOneLoadEveryTime) {
    AddEmpty(15);
    AddEmpty(16);
    // Four calls give three loads. Armour 1 loads twice because there is no resident check, and
    // armour 2 loads nothing although the table has a file for it.
    EXPECT_EQ(Files(RunTask([] {
                  Armor_Load(0);
                  Armor_Load(1);
                  Armor_Load(1);
                  Armor_Load(2);
              })),
              FileList({15, 16, 16}));
}

// ---- The player's stage files ----

class StageLoadTest : public LoadTest {
   protected:
    // The room data must be in guest memory before Room_SetPointers reads its header, and the
    // player's address is taken only after that. A fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        LoadTest::SetUp();
        // A room with its pools carved: the player is object slot 0.
        RoomDesc room;
        room.cameras.resize(1);
        const std::string data = RoomData(room);
        g_write(kRoomFileBase, data.data(), static_cast<u32>(data.size()));
        Room_SetPointers(kRoomHeader);
        player = Gs().objects;
        ASSERT_NE(player, 0u);
    }
    // A guest address, not a host pointer; ObjAt turns it into the record.
    GuestAddr player = 0;
};

TEST_F(StageLoadTest, StageFilesLoadUnlessResidentAndTheModelIsAlwaysRebuilt) {
    // Three numbers decide the loads: core file 22 + character, weapon file
    // kWeaponBaseFile[character] + weapon, sub file 531 + sub. Each loads only when it differs
    // from the resident one. Character 1 with weapon 1 and sub 3 thus needs 23, 506 and 534.
    struct Case {
        const char* what;
        u8 character;
        u32 weapon, sub;
        // The item adds a file after the weapon file for characters 0 (541) and 1 (552) only;
        // character 2 gets just 514. Characters 5 and 6 get their extra file by weapon, without
        // the item.
        bool half_damage;
        i16 core0, weapon0, sub0;  // resident before
        // The low byte holds the weapon and the high byte the sub. A byte is rewritten only when
        // its own file loads: a new weapon 2 turns 0x0501 into 0x0502, a new sub 2 turns 0x0502
        // into 0x0202, and with everything resident 0x0902 stays although sub 3 was asked for.
        u16 word0;
        FileList files;
        u16 word1;
        // Raised for characters 3, 4, 7 and 12 in these cases and cleared for the others.
        bool kind_flag;
    } cases[] = {
        {"all resident", 1, 2, 3, false, 23, 507, 534, 0x0902, {}, 0x0902, false},
        {"everything new", 1, 1, 3, false, -1, -1, -1, 0x0000, {23, 506, 534}, 0x0301, false},
        {"a new weapon keeps the sub byte", 0, 2, 0, false, 22, 489, 531, 0x0501, {491}, 0x0502, false},
        {"a new sub keeps the weapon byte", 0, 2, 2, false, 22, 491, 531, 0x0502, {533}, 0x0202, false},
        {"character 0 with the half-damage item", 0, 0, 0, true, 22, -1, 531, 0x0107, {489, 541}, 0x0100, false},
        {"character 1 with the half-damage item", 1, 1, 0, true, 23, -1, 531, 0, {506, 552}, 0x0001, false},
        {"character 2 ignores the item", 2, 3, 0, true, 24, -1, 531, 0, {514}, 0x0003, false},
        {"character 6, weapon 5", 6, 5, 0, false, 28, -1, 531, 0, {510, 561}, 0x0005, false},
        {"character 6, weapon 4", 6, 4, 0, false, 28, -1, 531, 0, {509, 562}, 0x0004, false},
        {"character 5, weapon 3", 5, 3, 0, false, 27, -1, 531, 0, {508, 563}, 0x0003, false},
        {"character 5, weapon 1", 5, 1, 0, false, 27, -1, 531, 0, {506, 564}, 0x0001, false},
        {"character 3 raises the flag", 3, 0, 0, false, 25, 517, 531, 0, {}, 0, true},
        {"character 4", 4, 0, 0, false, 26, 514, 531, 0, {}, 0, true},
        {"character 7", 7, 0, 0, false, 29, 512, 531, 0, {}, 0, true},
        {"character 12", 12, 0, 0, false, 34, 506, 531, 0, {}, 0, true},
    };
    for (const auto& c : cases) {
        for (u32 f : c.files) AddEmpty(f);
        GameState& gs = Gs();
        gs.progress.character = c.character;
        gs.loaded_core_file = c.core0;
        gs.loaded_weapon_file = c.weapon0;
        gs.loaded_sub_file = c.sub0;
        gs.progress.weapon_word = c.word0;
        Flag_Set(kFlagHalfDamage, c.half_damage);
        // Starts at the opposite of the expected value, so both raising and clearing have to be
        // done by the call.
        Flag_Set(kFlagCharacterKind, !c.kind_flag);
        gs.weapon_panel_frames = 9;
        gs.sub_panel_frames = 9;
        // A state other than standing. It must become 1 in every case, even when no file is
        // loaded.
        ObjAt(player).state_word = 0x00000A01;
        testing::internal::CaptureStderr();
        const auto loads = RunTask([&] { Stage_Load(c.weapon, c.sub); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Files(loads), c.files) << c.what;
        EXPECT_EQ(gs.progress.weapon_word, c.word1) << c.what;
        EXPECT_EQ(Flag_Check(kFlagCharacterKind) != 0, c.kind_flag) << c.what;
        EXPECT_EQ(ObjAt(player).state_word, 1u) << c.what << ": standing again";
        EXPECT_EQ(gs.weapon_panel_frames, 0) << c.what;
        EXPECT_EQ(gs.sub_panel_frames, 0) << c.what;
        // The resident words must name the files in use whether or not this call loaded them.
        EXPECT_EQ(gs.loaded_core_file, 22 + c.character) << c.what;
        EXPECT_EQ(gs.loaded_weapon_file, kWeaponBaseFile[c.character] + static_cast<i32>(c.weapon)) << c.what;
        EXPECT_EQ(gs.loaded_sub_file, 531 + static_cast<i32>(c.sub)) << c.what;
    }
    EXPECT_FALSE(Quit_Requested());
}

// ---- Camera zones start and the camera switch ----

TEST_F(LoadTest, CamZonesInitTakesTheCountAndLeavesNoCamera) {
    constexpr GuestAddr kBlock = 0x5E4000;
    // The block begins with its count. CamZones_Init takes it and moves camera_zones past it, so
    // it has to run once per pointer: a second call would take the first zone's word for a count.
    g_set_u32(kBlock, 5);
    GameState& gs = Gs();
    gs.camera_zones = kBlock;
    // The camera words and the tag start at values that differ from the expected ones, so each
    // must really be reset.
    gs.camera = 3;
    gs.camera_wanted = 3;
    gs.camera_loaded = 3;
    gs.camera_zone_tag = 9;
    CamZones_Init();
    EXPECT_EQ(gs.camera_zone_count, 5u);
    EXPECT_EQ(gs.camera_zones, kBlock + 4);
    EXPECT_EQ(gs.camera, kNoCamera);
    EXPECT_EQ(gs.camera_wanted, kNoCamera);
    EXPECT_EQ(gs.camera_loaded, kNoCamera);
    EXPECT_EQ(gs.camera_zone_tag, 0);
}

TEST_F(LoadTest, ASwitchMakesTheCameraCurrentAndWanted) {
    for (u8 resumed : {0, 1}) {
        // The flags raised by the first pass would otherwise still be up in the second, where no
        // cut is expected.
        FreshGuest();
        GameState& gs = Gs();
        gs.camera = 4;
        gs.resumed_from_shop = resumed;
        Flag_Set(kFlagActPressed, 1);
        Flag_Set(kFlagActHeld, 1);
        Camera_Switch(7);
        EXPECT_EQ(gs.camera_prev, 4);
        EXPECT_EQ(gs.camera, 7);
        EXPECT_EQ(gs.camera_wanted, 7);
        // A switch counts as a cut unless play was resumed from the shop.
        EXPECT_EQ(Flag_Check(kFlagCameraCut) != 0, resumed == 0);
        EXPECT_FALSE(Flag_Check(kFlagActPressed));
        EXPECT_FALSE(Flag_Check(kFlagActHeld));
        EXPECT_TRUE(Flag_Check(kFlagCameraSwitch));
        // The switch reads this mark but leaves it set, so clearing it is up to other code.
        EXPECT_EQ(gs.resumed_from_shop, resumed);
    }
}

}  // namespace
