// Room and camera file writers for tests.
#include "support/room_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "state/camera_records.h"
#include "state/effect_object.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/stage_eff_record.h"
#include "support/data_files.h"
#include "world/camera.h"

namespace {

// Turns plain descriptions of rooms and cameras into the byte strings of the files a test loads.
// RoomData appends the pieces one after another, notes the guest address each one lands at, and
// writes those addresses into the header last. CameraBlock lays out one camera's header words,
// masks, picture and texture, and CameraFile joins such blocks on sector boundaries and reports
// their places. SetCameraPlaces carries those places into the room description, so it has to run
// before RoomData or RoomFile.
constexpr u32 kScriptThreadBytes = 164;  // one script thread of the pool block

// Low byte first. It does not grow the string, so at + 2 bytes must already exist.
void Put16(std::string& s, size_t at, u32 v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first: 0x005E0030 is stored as 30 00 5E 00.
void Put32(std::string& s, size_t at, u32 v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}
void Add16(std::string& s, u32 v) {
    s.resize(s.size() + 2);
    Put16(s, s.size() - 2, v);
}
void Add32(std::string& s, u32 v) {
    s.resize(s.size() + 4);
    Put32(s, s.size() - 4, v);
}
// Rounds the size up to a multiple of a with zero bytes: 0x31 becomes 0x40 for a = 16, and 0x40
// stays.
void Align(std::string& s, size_t a) { s.resize((s.size() + a - 1) / a * a, '\0'); }

// Appends a piece at a 16-byte boundary; its guest address, or 0 when empty
// and allowed to be absent.
GuestAddr Place(std::string& data, const std::string& piece, bool zero_when_empty) {
    // Aligning comes before the address is taken, so padding never counts as part of the piece.
    Align(data, 16);
    if (piece.empty() && zero_when_empty) return 0;
    const GuestAddr at = kRoomFileBase + static_cast<GuestAddr>(data.size());
    data += piece;
    return at;
}

std::string Pixels(const std::vector<u16>& p) { return PixelBytes(p); }

}  // namespace

// The corners run round the edge: (x0,z0), (x0,z1), (x1,z1), (x1,z0).
QuadXz RectQuad(i16 x0, i16 z0, i16 x1, i16 z1) { return {x0, z0, x0, z1, x1, z1, x1, z0}; }

u32 RoomPoolBytes(const ScriptPools& p) {
    return p.objects * kObjectSize + p.effect_objects * kEffectObjectSize + p.stage_effects * kStageEffSize +
           p.obj_effects * kObjEffSize + p.threads * kScriptThreadBytes + kPartsPerObject * p.objects * kPartSize;
}

std::string RoomData(RoomDesc& room, RoomLayout* out) {
    RoomLayout l;
    // 0x30 bytes are the twelve header words. Reserving them first puts the pieces behind them at
    // their final addresses.
    std::string data(0x30, '\0');  // the header, filled at the end

    std::string lights = room.lights ? *room.lights : std::string(kRoomLightSetBytes * room.cameras.size(), '\0');
    l.lights = Place(data, lights, false);
    l.zone_table = Place(data, room.zone_table, true);
    l.collision_groups = Place(data, room.collision_groups, true);

    std::string zones;
    // The count word may differ from the records that follow; all records of room.zones are
    // written either way.
    Add32(zones, room.zone_count ? *room.zone_count : static_cast<u32>(room.zones.size()));
    for (const CameraZoneDesc& z : room.zones) {
        std::string r(kCameraZoneSize, '\0');
        r[0] = static_cast<char>(z.flags);
        r[4] = static_cast<char>(z.camera);
        r[5] = static_cast<char>(z.tag);
        r[6] = static_cast<char>(z.level_low);
        r[7] = static_cast<char>(z.level_span);
        for (u32 k = 0; k < 8; ++k) {
            // The trigger quad fills bytes 12 to 27 and the view quad starts at 28; bytes not set
            // here stay zero.
            Put16(r, 12 + 2 * k, static_cast<u16>(z.trigger[k]));
            Put16(r, 28 + 2 * k, static_cast<u16>(z.view[k]));
        }
        zones += r;
    }
    l.camera_zones = Place(data, zones, false);

    Align(data, 16);
    // The script holds absolute guest addresses, so its own address must be fixed before it is
    // built. That is why it is not passed through Place.
    l.script_block = kRoomFileBase + static_cast<GuestAddr>(data.size());
    const std::vector<u8> script = room.script.Build(l.script_block);
    data.append(reinterpret_cast<const char*>(script.data()), script.size());

    l.sound_remap = Place(data, room.sound_remap, true);

    std::string cameras(16, '\0');  // the block starts 16 bytes before record 0
    std::string places;
    for (const RoomCameraDesc& c : room.cameras) {
        // Each record is 16 bytes: three eye words, the projection, three target words and the
        // roll.
        for (i16 v : c.eye) Add16(cameras, static_cast<u16>(v));
        Add16(cameras, c.projection);
        for (i16 v : c.target) Add16(cameras, static_cast<u16>(v));
        Add16(cameras, static_cast<u16>(c.roll));
        Add32(places, c.sector);
        Add32(places, c.length);
    }
    l.cameras = Place(data, cameras, false);
    l.camera_places = Place(data, places, false);

    Align(data, 16);
    l.pool_block = kRoomFileBase + static_cast<GuestAddr>(data.size());
    // The pools come last and are sized from the script's pool counts; their zero bytes count in
    // data_bytes.
    l.pool_bytes = RoomPoolBytes(room.script.pools);
    data.resize(data.size() + l.pool_bytes, '\0');
    EXPECT_LE(kRoomFileBase + data.size(), kRoomFileEnd) << "room data runs past 0x5FA000";

    // Words 4, 7 and 8 name no piece and stay 0.
    const GuestAddr header[12] = {l.lights, l.zone_table,   l.collision_groups, l.camera_zones,
                                  0,        l.script_block, l.sound_remap,      0,
                                  0,        l.cameras,      l.camera_places,    l.pool_block};
    for (u32 i = 0; i < 12; ++i) Put32(data, 4 * i, header[i]);
    l.data_bytes = static_cast<u32>(data.size());
    if (out) *out = l;
    return data;
}

std::string RoomFile(RoomDesc& room, RoomLayout* layout) {
    return ChunkFile({CopyChunk(kRoomFileBase, RoomData(room, layout))});
}

std::string CameraBlock(const CameraBlockDesc& c) {
    // Zero bytes up to the picture, so the header words and the mask list can be written in place
    // in any order.
    std::string b(kCameraJpegAt, '\0');
    // The mask list.
    std::string list;
    // This count is written before the list is cut to its room, so it can name more tiles than are
    // stored. With 4 bytes ahead and 4 per tile, 2048 bytes hold 511 tiles.
    Add16(list, static_cast<u16>(c.mask_count ? *c.mask_count : static_cast<i16>(c.masks.size())));
    Add16(list, 0);
    for (const MaskTileDesc& m : c.masks) {
        list += static_cast<char>(m.cell_x);
        list += static_cast<char>(m.cell_y);
        Add16(list, static_cast<u16>(m.depth));
    }
    // The list has the 2048 bytes up to the picture.
    if (list.size() > kCameraJpegAt - kCameraMaskListAt) list.resize(kCameraJpegAt - kCameraMaskListAt);
    std::memcpy(b.data() + kCameraMaskListAt, list.data(), list.size());
    // Taken after the cut, so by default it is the number of list bytes really stored.
    Put32(b, 0x004, c.list_length ? *c.list_length : static_cast<u32>(list.size()));

    // The picture.
    b.append(reinterpret_cast<const char*>(c.jpeg.data()), c.jpeg.size());
    Put32(b, 0x024, c.jpeg_length ? *c.jpeg_length : static_cast<u32>(c.jpeg.size()));
    if (c.texture == MaskTexture::Dumm) {
        // Without a mask texture the block ends with the picture, unpadded.
        std::memcpy(b.data() + 0x040, "dumm", 4);
        return b;
    }

    // The palette on the next sector, the texture 2048 bytes further.
    Align(b, kCameraSector);
    for (u32 k = 0; k < 4; ++k) Put16(b, 0x048 + 2 * k, static_cast<u16>(c.palette_rect[k]));
    std::vector<u16> palette = c.palette;
    const i32 pw = c.palette_rect[2], ph = c.palette_rect[3];
    // Fills up or cuts to width times height: the default 16 x 1 gives 16 entries, 32 bytes. A
    // rectangle without area leaves the palette as given.
    if (pw > 0 && ph > 0) palette.resize(static_cast<size_t>(pw * ph), 0);
    std::string pal = Pixels(palette);
    // A fixed size, so the packed texture starts at the same distance whatever the palette's
    // length.
    pal.resize(kCameraPaletteRoom, '\0');
    b += pal;

    const std::string packed = c.packed ? *c.packed : LzssEncode(Pixels(c.pixels));
    b += packed;
    Put32(b, 0x064, c.packed_length ? *c.packed_length : static_cast<u32>(packed.size()));
    if (c.texture == MaskTexture::Vram) {
        Put32(b, 0x060, 1);
        for (u32 k = 0; k < 4; ++k) Put16(b, 0x068 + 2 * k, static_cast<u16>(c.texture_rect[k]));
    } else {
        Put32(b, 0x060, 0);
        // Word 0x068 depends on the flag at 0x060: here it is the decoded length, 2 bytes a pixel
        // (648 for one 18 x 18 cell), while the video-memory variant starts its rectangle there.
        Put32(b, 0x068, c.texture_length ? *c.texture_length : static_cast<u32>(2 * c.pixels.size()));
    }
    return b;
}

std::string CameraFile(const std::vector<CameraBlockDesc>& cameras, std::vector<CameraBlockPlace>* places) {
    std::string file;
    if (places) places->clear();
    for (const CameraBlockDesc& c : cameras) {
        Align(file, kCameraSector);
        const std::string b = CameraBlock(c);
        // The file is aligned by now, so the division is exact: after a first block of 5000 bytes
        // the second lies at sector 3. The length leaves out the padding.
        if (places) places->push_back({static_cast<u32>(file.size() / kCameraSector), static_cast<u32>(b.size())});
        file += b;
    }
    Align(file, kCameraSector);
    return file;
}

void SetCameraPlaces(RoomDesc& room, const std::vector<CameraBlockPlace>& places) {
    // Only grows the list; cameras beyond places keep the sector and length they had.
    if (room.cameras.size() < places.size()) room.cameras.resize(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        room.cameras[i].sector = places[i].sector;
        room.cameras[i].length = places[i].length;
    }
}

std::vector<u16> MaskCells(u32 n, u16 colour, u16 border) {
    std::vector<u16> p(static_cast<size_t>(n) * 18 * 18);
    for (u32 k = 0; k < n; ++k)
        for (u32 y = 0; y < 18; ++y)
            for (u32 x = 0; x < 18; ++x) {
                const bool edge = x == 0 || y == 0 || x == 17 || y == 17;
                // Cells follow one another, 324 pixels each, row by row.
                p[k * 324 + 18 * y + x] = edge ? border : colour;
            }
    return p;
}
