// A room file whose header names lists outside guest memory: a new game
// enters the room through the game task. The room is reported (the loader's
// line for the room file, the run ending) and nothing reads outside guest
// memory; a list that ends exactly at the end of guest memory is taken.
// Before these checks each row stopped the process with a wild read (the
// player's set-up over pools that were refused, the wall test over the
// collision list, the camera zones, the zone search and the room's lights).
#include <gtest/gtest.h>

#include <string>

#include "game_task_fixture.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "player/player.h"
#include "state/camera_records.h"
#include "state/collision_data.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "world/pool_carving.h"
#include "support/collision_data.h"
#include "support/room_files.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/lights.h"

using namespace gametest;

namespace {

class SpoiledRoom : public GameTaskTest {
   protected:
    // Room (1, 1) with its header word at `off` set to `value`.
    void AddSpoiledRoom(u32 off, u32 value) {
        AddRoom(1, 1);
        RoomDesc d;
        d.cameras.resize(1);
        std::string data = RoomData(d);
        for (u32 i = 0; i < 4; ++i) data[off + i] = static_cast<char>(value >> (8 * i));
        folder.Add(static_cast<u32>(RoomFileNumber()), ChunkFile({CopyChunk(kRoomFileBase, data)}));
    }
    static i16 RoomFileNumber() { return RoomRecordAt(Room_Record(1, 1)).room_file; }
    // A new game into room (1, 1) and a few passes in it (fewer when the run ends).
    static void Play() {
        Gs().progress.stage = 1;
        Gs().progress.room = 1;
        Start(rid::GameTask);
        for (int i = 0; i < 30 && !Quit_Requested(); ++i) Pass();
    }
};

TEST_F(SpoiledRoom, AListOutsideGuestMemoryReportsTheRoomFile) {
    struct Row {
        const char* what;
        u32 off;
    } rows[] = {
        {"lighting", offsetof(RoomHeader, lighting)},
        {"zones", offsetof(RoomHeader, zones)},
        {"collision groups", offsetof(RoomHeader, collision)},
        {"camera zones", offsetof(RoomHeader, camera_zones)},
        {"script block (no pools carved)", offsetof(RoomHeader, script_block)},
        {"pool block (no pools carved)", offsetof(RoomHeader, pool_block)},
    };
    const u32 values[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100, kGuestEnd - 2};
    for (const Row& r : rows)
        for (u32 v : values) {
            SCOPED_TRACE(testing::Message() << r.what << " at 0x" << std::hex << v);
            Task_EndAll();
            Quit_Reset();
            FreshGuest();
            AddSpoiledRoom(r.off, v);
            testing::internal::CaptureStderr();
            Play();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(Quit_Requested());
            EXPECT_EQ(Quit_ExitCode(), 1);
            EXPECT_NE(err.find("Vessane: data file " + std::to_string(RoomFileNumber()) +
                               " (ST101.DAT) could not be read."),
                      std::string::npos)
                << err;
        }
}

// The collision list is taken exactly as far as guest memory goes: its head,
// its offset words and each group's header, flags and points.
TEST_F(SpoiledRoom, TheCollisionListFitsOnlyInsideGuestMemory) {
    const std::string one = EncodeCollisionGroups({Polyline({{0, 0}, {100, 0}, {100, 100}})});
    const u32 size = static_cast<u32>(one.size());
    const auto place = [](GuestAddr at, const std::string& bytes) {
        g_write(at, bytes.data(), static_cast<u32>(bytes.size()));
        return at;
    };
    EXPECT_TRUE(Coll_ListFits(0)) << "no list";
    EXPECT_TRUE(Coll_ListFits(place(kGuestEnd - size, one))) << "ending at the end of guest memory";
    EXPECT_FALSE(Coll_ListFits(place(kGuestEnd - size + 1, one.substr(0, size - 1)))) << "its last point past the end";
    EXPECT_FALSE(Coll_ListFits(0x100)) << "below guest memory";
    EXPECT_FALSE(Coll_ListFits(kGuestEnd - 4)) << "its head past the end";

    // A group's offset word that leaves guest memory.
    const GuestAddr list = place(0x600000, one);
    EXPECT_TRUE(Coll_ListFits(list));
    g_set_u32(list + 8, kGuestEnd - list);
    EXPECT_FALSE(Coll_ListFits(list));
    g_set_u32(list + 8, 0x80000000u);
    EXPECT_FALSE(Coll_ListFits(list));
    // A count byte that names groups whose offset words are not there.
    const GuestAddr tail = place(kGuestEnd - 8 - 4 * 254, std::string(8 + 4 * 254, '\0'));
    g_set_u8(tail, 255);
    EXPECT_FALSE(Coll_ListFits(tail)) << "255 groups, room for 254 offsets";
}

// Without carved pools (a refused room) the player's slot is 0, and a pool
// block near the top of the address space puts it outside guest memory: no
// record is set up.
TEST_F(SpoiledRoom, ThePlayersSetUpOfASlotOutsideGuestMemoryTouchesNothing) {
    for (GuestAddr objects : {0u, 0x7FFFFFFFu, kGuestEnd - 4}) {
        Gs().objects = objects;
        EXPECT_EQ(Player_Setup(ObjectSlot(0)), 0u) << std::hex << objects;
    }
}

// A camera whose light set runs outside guest memory lights nothing; the
// set of camera 0 ending at the end of guest memory is read.
TEST_F(SpoiledRoom, ALightSetOutsideGuestMemoryLeavesThePartsLightsBlack) {
    const GuestAddr part = Crt_malloc(kPartSize);
    ASSERT_NE(part, 0u);
    g_fill(part, 0, kPartSize);
    PartAt(part).flags = 3;
    const GuestAddr sets = kGuestEnd - kLightSetSize;
    g_fill(sets, 0, kLightSetSize);
    LightSet& set = g_ref<LightSet>(sets);
    set.fixed_bits = 1;
    set.fixed1_colour[0] = 200;
    Gs().room_lights = sets;
    Gs().camera = 0;
    Part_Lights(part, 0);
    EXPECT_NE(PartAt(part).light_colour.m[0][0], 0) << "camera 0's fixed light";

    Gs().camera = 1;
    Part_Lights(part, 0);
    EXPECT_EQ(PartAt(part).light_colour.m[0][0], 0);

    // Camera 0's point lists named past the end of guest memory.
    Gs().camera = 0;
    set.fixed_bits = 0;
    set.count_a = 40;
    Part_Lights(part, 0);
    EXPECT_EQ(PartAt(part).light_colour.m[0][0], 0);
}

// A camera whose file place or record lies outside guest memory is told as
// damaged and not loaded.
TEST_F(SpoiledRoom, ACameraPlaceOrRecordOutsideGuestMemoryIsADamagedCamera) {
    struct Row {
        const char* what;
        GuestAddr places, records;
    } rows[] = {
        {"file places", 0x7FFFFFF0, 0x600000},
        {"camera records", 0x600000, 0x7FFFFFF0},
        {"records at the end of guest memory", 0x600000, kGuestEnd - kCameraRecordSize + 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Gs().game_type = 0;
        Gs().progress.stage = 1;
        Gs().progress.room = 1;
        Gs().camera_file_positions = r.places;
        Gs().camera_records = r.records;
        Gs().camera = 0;
        Gs().camera_wanted = 0;
        testing::internal::CaptureStderr();
        Camera_Load(0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Vessane: camera 0 of ST101.DBS is damaged."), std::string::npos) << err;
    }
}

}  // namespace
