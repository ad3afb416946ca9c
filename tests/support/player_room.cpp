// The player tests' room (see the header).
#include "support/player_room.h"

#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "player/player.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace player_test {

namespace {

constexpr GuestAddr kScriptBlock = 0x5E1000;
constexpr GuestAddr kPoolBlock = 0x900000;
constexpr u32 kAnimCount = kSetAnims + 31;  // the two sets overlap by 31 entries
constexpr u32 kCoreFirst = 22, kSubFirst = 531;
constexpr GuestAddr kTargetModel = 0x672000;
constexpr GuestAddr kPad1RawPressed = 0x87DC12;  // the raw pad record's newly-pressed word

// The size of one key: 16 bytes plus 6 per part, rounded up to a multiple of 4. Three parts need
// 34 bytes, and (18 + 19) & ~3 gives 36.
u32 KeyBytes(u32 parts) { return (6 * parts + 19) & ~3u; }

// A model of n parts, each hanging from the one before.
void MakeModel(GuestAddr at, u32 n) {
    ModelAt(at).part_count = n;
    for (u32 j = 0; j < n; ++j) {
        ModelPartEntry& e = ModelPartAt(at, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.offset[2] = 0;
        // The signed cast comes before the subtraction, so part 0 gets parent -1 and is the root.
        // Three parts get parents -1, 0, 1.
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
}

}  // namespace

// The two floors meet at z = kLedgeZ and together cover the area inside the walls. The lower one
// has layer bit 0 and the raised one bit 2, while the ledge line along their seam is on layer 0
// only.
std::vector<CollGroupDesc> RoomGroups(u8 ledge_flags) {
    std::vector<CollGroupDesc> g;
    // Walls around the room on layers 0 to 2.
    CollGroupDesc walls = Outline({{-5000, -5000}, {-5000, 5000}, {5000, 5000}, {5000, -5000}}, 0x0007);
    walls.mask = kCollMaskNotFloor;
    g.push_back(walls);
    // Floors: flat, their outline no wall.
    CollGroupDesc ground = Outline({{-5000, -5000}, {-5000, kLedgeZ}, {5000, kLedgeZ}, {5000, -5000}}, 0x0001);
    ground.kind = 0x41;
    ground.flags.assign(4, 0);
    g.push_back(ground);
    CollGroupDesc raised = Outline({{-5000, kLedgeZ}, {-5000, 5000}, {5000, 5000}, {5000, kLedgeZ}}, 0x0004);
    raised.kind = 0x41;
    raised.flags.assign(4, 0);
    g.push_back(raised);
    // The ledge, met from its front by a player at z below it.
    CollGroupDesc ledge = Polyline({{5000, kLedgeZ}, {-5000, kLedgeZ}}, 0x0001);
    ledge.mask = kCollMaskNotFloor;
    // Two points make one segment, so there is one flag entry, where the four-sided outlines take
    // four.
    ledge.flags = {SegFlags(ledge_flags)};
    g.push_back(ledge);
    return g;
}

// A wider room without a ledge: the walls and a single floor on layer 0.
std::vector<CollGroupDesc> OpenRoomGroups() {
    std::vector<CollGroupDesc> g;
    CollGroupDesc walls = Outline({{-20000, -20000}, {-20000, 20000}, {20000, 20000}, {20000, -20000}}, 0x0007);
    walls.mask = kCollMaskNotFloor;
    g.push_back(walls);
    CollGroupDesc ground = Outline({{-20000, -20000}, {-20000, 20000}, {20000, 20000}, {20000, -20000}}, 0x0001);
    ground.kind = 0x41;
    ground.flags.assign(4, 0);
    g.push_back(ground);
    return g;
}

void PlayerRoomTest::SetUp() {
    GuestTest::SetUp();
    Quit_Reset();
    RoomHeader& h = RoomHeaderAt(kRoomHeader);
    // The header must point at the script block, and the block's counts must be filled in, before
    // Room_AllocObjects is given the header. Only after that call is the object array's address
    // read into objects_.
    h.script_block = kScriptBlock;
    h.pool_block = kPoolBlock;
    ScriptBlockHeader& s = ScriptBlockAt(kScriptBlock);
    s.objects_minus1 = 7;
    s.enemy_slot_floor = 1;
    s.effect_objects = 16;
    s.stage_effects_minus1 = 3;
    s.obj_effects_minus12 = 0;
    Room_AllocObjects(kRoomHeader);
    Area0_SetTables();
    objects_ = Gs().objects;

    // The body and the two animation sets.
    MakeModel(kPlayerModelAddr, kBodyParts);
    for (u32 n = 0; n < kAnimCount; ++n) {
        // Table entry n points at block n, the same block SetAnimLength fills, so a test can
        // change a length later without touching the table.
        g_set_u32(kSetWeapon + 4 * n, kAnimRecords + kAnimBlock * n);
        SetAnimLength(n, 10);
    }
    SetCharacter(0);
    SetCollisionGroups(RoomGroups());
}

void PlayerRoomTest::TearDown() { Quit_Reset(); }

// The player is slot 0, the start of the object array. The address is valid only once SetUp has
// run.
GuestAddr PlayerRoomTest::player() const { return objects_; }

// Records which files count as loaded, without reading any. The low byte of weapon_word picks the
// weapon file and the high byte the sub file: character 1 with 0x0203 gives core file 23, the
// second weapon base plus 3, and sub file 533.
void PlayerRoomTest::SetCharacter(u32 character, u16 weapon_word, u32 game_type) {
    GameState& gs = Gs();
    gs.progress.character = static_cast<u8>(character);
    gs.progress.weapon_word = weapon_word;
    gs.game_type = static_cast<u8>(game_type);
    gs.loaded_core_file = static_cast<i16>(kCoreFirst + character);
    gs.loaded_weapon_file = static_cast<i16>(kWeaponBaseFile[character % kCharacters] + (weapon_word & 0xFF));
    gs.loaded_sub_file = static_cast<i16>(kSubFirst + (weapon_word >> 8));
}

// Two keys of the body: the first lasts the frames, the second ends it.
void PlayerRoomTest::SetAnimLength(u32 n, u32 frames) {
    const GuestAddr at = kAnimRecords + kAnimBlock * n;
    // Clearing the whole block leaves nothing of an earlier length behind.
    g_fill(at, 0, kAnimBlock);
    AnimRecord& r = g_ref<AnimRecord>(at);
    r.key_count = 2;
    // Times are stored at two units a frame, so 10 frames are written as 20. Above 16383 frames
    // the value no longer fits the 16-bit word.
    g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(2 * frames));
    // The second key's place depends on the body's part count, so KeyBytes must be given the same
    // count as the player's model.
    g_set_i16(at + sizeof(AnimRecord) + KeyBytes(kBodyParts) + 2, 2);
}

void PlayerRoomTest::EnterPlayer(i16 x, i16 y, i16 z, i16 yaw) {
    GameState& gs = Gs();
    gs.entry_pos[0] = x;
    gs.entry_pos[1] = y;
    gs.entry_pos[2] = z;
    gs.entry_dir = yaw;
    gs.progress.health0 = gs.progress.health1 = 1200;
    // A fresh slot, as every room entry gives.
    if (ObjAt(player()).parts != 0) Obj_Free(player());
    // The clearing has to follow Obj_Free, since it also wipes the parts field that tells whether
    // there is anything to free.
    g_fill(player(), 0, kObjectSize);
    Obj_Init(0);
    // This is the handler's first pass over the new record; the frames of a later Run come on top
    // of it.
    Player_Handler(player());
}

// Slot 0 is the player's, so a target needs slot 1 or higher. All targets share one model address,
// which each call rewrites with the same three parts.
GuestAddr PlayerRoomTest::MakeTarget(u32 slot, i16 x, i16 y, i16 z, u8 sphere_part) {
    const GuestAddr t = objects_ + kObjectSize * slot;
    Obj_Init(slot);
    ObjectRecord& o = ObjAt(t);
    o.flags = kObjActive | kObjVisible | 0x8;
    o.x = o.prev_x = x;
    o.y = o.prev_y = y;
    o.z = o.prev_z = z;
    // Layers go up as y goes down, one per 1000: y = -2000 gives layer 2, the raised floor's. The
    // division drops the remainder, so -1999 is still layer 1.
    o.floor_layer = static_cast<i16>(-(y / 1000));
    MakeModel(kTargetModel, 3);
    Model_Setup(t, kTargetModel);
    Obj_UpdateMatrix(t);
    const GuestAddr spheres = Crt_malloc(sizeof(HitSphere));
    HitSphere& s = g_ref<HitSphere>(spheres);
    s = HitSphere{{0, 0, 0}, 300, 800, sphere_part, 0};
    ObjAt(t).hit_spheres = spheres;
    return t;
}

PlayerRoomTest::ShotFrame PlayerRoomTest::ShotAlongZ() {
    const ShotFrame f{Crt_malloc(sizeof(GeomMatrix)), Crt_malloc(8)};
    GeomMatrix& m = g_ref<GeomMatrix>(f.matrix);
    m = GeomMatrix{};
    // The three equal entries keep x and swap y with z, so a vector along y comes out along z.
    m.m[0][0] = 4096;
    m.m[1][2] = 4096;
    m.m[2][1] = 4096;
    g_fill(f.origin, 0, 8);
    return f;
}

// The pad function is asked once a frame, counting from 0 in each Run. Only the player's handler
// is called, so other objects do not act. The newly pressed buttons are taken as given, not worked
// out from the held ones.
void PlayerRoomTest::Run(u32 frames, const std::function<Pad(u32)>& pad) {
    for (u32 i = 0; i < frames; ++i) {
        const Pad p = pad(i);
        // The words are written directly, without the input layer, so every copy the player code
        // may read is set here. They keep their last values after Run returns.
        g_set_u16(kPad1Held, p.held);
        g_set_u16(kPad1Pressed, p.pressed);
        g_set_u16(kPad1HeldOn, p.held);
        g_set_u16(kPad1PressedOn, p.pressed);
        g_set_u16(kPad1RawPressed, p.pressed);
        Player_Handler(player());
    }
}

}  // namespace player_test
