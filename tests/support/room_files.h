// Room files and camera files for tests, from plain descriptions.
//
// A room file is a chunk-directory file whose one copy chunk lands at
// 0x5E0000: the RoomHeader, then the pieces its words point at (light sets,
// zones, collision groups, the camera-zone block, the ScriptBlock, the sound
// remap table, the camera records and the camera file positions) and the
// zeroed RoomPoolBlock, which ends at or below 0x5FA000.
//
// A camera file holds one block per camera on 2048-byte sectors: the header
// words, the mask list at 0x800, the JPEG at 0x1000, then the mask palette
// and the LZSS-packed mask texture (18 x 18 tiles for a heap texture, or an
// image for video memory), or the "dumm" tag without either.
//
//   CameraBlockDesc cam;
//   cam.jpeg = JpegEncode(MakeTestPicture(320, 240, 1));
//   cam.masks = {{2, 3, 40}};
//   cam.pixels = MaskCells(1, 0x801F);
//   std::vector<CameraBlockPlace> places;
//   folder.Add(camera_file_number, CameraFile({cam}, &places));
//   RoomDesc room;
//   room.cameras = {RoomCameraDesc{}};
//   room.zones = {CameraZoneDesc{.camera = 0, .trigger = RectQuad(-1000, -1000, 1000, 1000)}};
//   SetCameraPlaces(room, places);
//   folder.Add(room_file_number, RoomFile(room));
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "guest/types.h"
#include "support/script_assembler.h"

// ---- Room files ----

inline constexpr GuestAddr kRoomFileBase = 0x5E0000;
inline constexpr GuestAddr kRoomFileEnd = 0x5FA000;  // the pool block ends at or below it
inline constexpr u32 kRoomLightSetBytes = 664;       // one camera's light set

using QuadXz = std::array<i16, 8>;
// The quad of the x/z rectangle [x0, x1] x [z0, z1] in the corner order the
// point-in-quad test takes.
QuadXz RectQuad(i16 x0, i16 z0, i16 x1, i16 z1);

struct CameraZoneDesc {
    u8 flags = 0;  // bit 7: the zone is off
    u8 camera = 0;
    u8 tag = 0;  // byte +5
    u8 level_low = 0;
    u8 level_span = 0;
    QuadXz trigger{};
    QuadXz view{};
};

struct RoomCameraDesc {
    std::array<i16, 3> eye{0, -1500, -4000};
    u16 projection = 256;
    std::array<i16, 3> target{0, -1500, 0};
    i16 roll = 0;
    // Where the camera's block lies in the camera file (SetCameraPlaces).
    u32 sector = 0;
    u32 length = 0;
};

struct RoomDesc {
    std::vector<CameraZoneDesc> zones;
    std::vector<RoomCameraDesc> cameras;
    // The zone count word of the camera-zone block when it is not zones.size().
    std::optional<u32> zone_count;
    // Light sets: kRoomLightSetBytes zero bytes per camera unless given.
    std::optional<std::string> lights;
    // Zones and collision groups as their encoders make them (empty: the
    // header word is 0).
    std::string zone_table;
    std::string collision_groups;
    // The ScriptBlock; RoomFile builds it for its load address, so its
    // labels and data can be looked up afterwards.
    ScriptAsm script;
    // The sound remap table (empty: the header word is 0).
    std::string sound_remap;
};

// Where the pieces of a room file land in guest memory.
struct RoomLayout {
    GuestAddr lights = 0;
    GuestAddr zone_table = 0;
    GuestAddr collision_groups = 0;
    GuestAddr camera_zones = 0;  // the count word
    GuestAddr script_block = 0;
    GuestAddr sound_remap = 0;
    GuestAddr cameras = 0;  // the block the header names (records 16 bytes on)
    GuestAddr camera_places = 0;
    GuestAddr pool_block = 0;
    u32 pool_bytes = 0;
    u32 data_bytes = 0;  // the copy chunk's bytes from 0x5E0000
};

// The bytes of the room data as they lie from 0x5E0000 (header included).
std::string RoomData(RoomDesc& room, RoomLayout* layout = nullptr);
// The room file: one copy chunk of RoomData to 0x5E0000.
std::string RoomFile(RoomDesc& room, RoomLayout* layout = nullptr);
// The bytes the RoomPoolBlock of a script's pools takes.
u32 RoomPoolBytes(const ScriptPools& pools);

// ---- Camera files ----

struct MaskTileDesc {
    u8 cell_x = 0;
    u8 cell_y = 0;  // low 4 bits are the row
    i16 depth = 0;
};

enum class MaskTexture { Heap, Vram, Dumm };

struct CameraBlockDesc {
    std::vector<uint8_t> jpeg;
    std::vector<MaskTileDesc> masks;
    std::optional<i16> mask_count;  // the list's count word when not masks.size()
    MaskTexture texture = MaskTexture::Heap;
    std::array<i16, 4> palette_rect{0, 496, 16, 1};
    std::vector<u16> palette;                         // palette_rect's w x h pixels (missing ones 0)
    std::vector<u16> pixels;                          // the unpacked texture: cells or the image
    std::array<i16, 4> texture_rect{640, 0, 64, 32};  // video-memory variant
    // Header words written instead of the true values (damaged blocks).
    std::optional<u32> list_length;
    std::optional<u32> jpeg_length;
    std::optional<u32> packed_length;
    std::optional<u32> texture_length;  // heap variant: the decoded length
    std::optional<std::string> packed;  // the packed texture instead of LzssEncode(pixels)
};

struct CameraBlockPlace {
    u32 sector = 0;
    u32 length = 0;
};

// One camera block's bytes (not padded).
std::string CameraBlock(const CameraBlockDesc& camera);
// The blocks, each on its own sectors; places receives each block's sector
// and length.
std::string CameraFile(const std::vector<CameraBlockDesc>& cameras, std::vector<CameraBlockPlace>* places = nullptr);
// Camera i of the room takes place i.
void SetCameraPlaces(RoomDesc& room, const std::vector<CameraBlockPlace>& places);

// n 18 x 18 mask cells of 16-bit pixels: each cell's inner 16 x 16 in
// colour (bit 15 marks a texel that covers), its border in border.
std::vector<u16> MaskCells(u32 n, u16 colour, u16 border = 0);
