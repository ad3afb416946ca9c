// A guest machine for the door scene: the real loader over a Data folder,
// buffer 0 current with empty lists, a room whose player has a one-part model
// and an animation set, and a door record the current-door word names.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/runtime.h"
#include "load_fixture.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "state/game_flags.h"
#include "state/screen_buffer.h"
#include "world/objects.h"
#include "world/door_kinds.h"
#include "world/door_scene.h"
#include "world/door_score.h"
#include "world/door_work.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "support/frame_buffers.h"

namespace doortest {

inline constexpr GuestAddr kRoomObjects = 0x600000;  // the room's objects, the player first
inline constexpr GuestAddr kRoomParts = 0x608000;
inline constexpr GuestAddr kModel = 0x640000;    // a one-part model
inline constexpr GuestAddr kAnim = 0x630000;     // one animation of 1 part
inline constexpr GuestAddr kAnimSet = 0x660000;  // 32 entries, all kAnim
inline constexpr GuestAddr kDoor = 0x615000;     // the door record
inline constexpr GuestAddr kW = kDoorWork;
inline constexpr u32 kAnimKeys = 30;

inline DoorWork& W() { return Dw(kW); }
inline ObjectRecord& Scene(u32 n) { return ObjAt(SceneObject(kW, n)); }

class DoorTest : public loadtest::LoadTest {
   protected:
    void SetUp() override {
        LoadTest::SetUp();
        requests.clear();
        UseDrawBuffer(0);

        ModelHeader& m = ModelAt(kModel);
        m.part_count = 1;
        ModelPartAt(kModel, 0).parent = -1;
        std::vector<anim_test::Key> keys;
        for (u32 k = 0; k < kAnimKeys; ++k)
            keys.push_back(anim_test::MakeKey(4, 1, {}, {}, {}));  // key 3 starts at frame 6
        anim_test::MakeAnim(kAnim, 1, keys);
        for (u32 i = 0; i < 32; ++i) g_set_u32(kAnimSet + 4 * i, kAnim);

        GameState& gs = Gs();
        gs.objects = kRoomObjects;
        gs.parts = kRoomParts;
        ObjectRecord& p = ObjAt(kRoomObjects);
        p.model = kModel;
        p.anim_set = kAnimSet;
        p.health = 150;
        g_set_i16(kRoomObjects + 0x17E, 7);
        gs.tables_area = 0;
        gs.loaded_music_file = -1;
        gs.loaded_room_file = -1;
        g_set_u16(0x87DE10, 0);  // the random state

        SetDoor(88, 0, 0, 1);
        g_set_u32(kCurrentDoorWord, kDoor);
    }
    // The door record: kind, light, destination area and room, entry at (10, 20, 30) facing 1024.
    static void SetDoor(u32 kind, u32 light, u32 area, u32 room) {
        DoorDest& d = g_ref<DoorDest>(kDoor);
        d.pos[0] = 10;
        d.pos[1] = 20;
        d.pos[2] = 30;
        d.dir = 1024;
        d.destination = static_cast<u16>(area << 8 | room);
        d.kind = static_cast<u8>(kind);
        d.light = static_cast<u8>(light);
    }
    // The room file of (area, room), added to the Data folder.
    u32 AddRoomFile(u32 area, u32 room) const {
        const u32 f = static_cast<u16>(RoomRecordAt(Room_Record(area, room)).room_file);
        AddEmpty(f);
        return f;
    }
    // One frame of the loader: what it was asked for this frame is read. A
    // fade started in the frame is run to its end (the scene's timing is
    // counted in door frames, not fade frames).
    std::vector<u32> requests;
    void LoaderFrame() {
        if (File_IsBusy() != 0) requests.push_back(File_Request().file);
        File_Tick();
        FinishFade();
    }
    // Runs the fade in progress to its end, as the frames it takes would.
    static void FinishFade() {
        for (u32 i = 0; i < 256 && Flag_Check(kFlagFadeRunning) != 0; ++i) Fade_Tick();
    }
    // Runs Door_Init frames (with the loader) until the scene step is 1; the frame count.
    u32 InitScene(u32 limit = 40) {
        u32 n = 0;
        while (W().step == 0 && n < limit) {
            Door_Init(kW);
            LoaderFrame();
            ++n;
        }
        return n;
    }
};

}  // namespace doortest
