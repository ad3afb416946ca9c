// Camera zones, the camera reset and ticks, and loading a camera's block:
// picture, mask tiles and view.
#include "world/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "gfx/core/vram.h"
#include "gfx/device/masks.h"
#include "gfx/draw/jpeg_background.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/lzss.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/camera_records.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

constexpr u32 kCameraBlockFirst = 0x778;  // GameState camera block, zeroed by Camera_Reset
constexpr u32 kCameraBlockEnd = 0x804;
constexpr u32 kCameraNumberAt = 0x4C;  // the current camera, from the block's start
constexpr u32 kProbePart = 8;          // the body part that probes for a player on a part
constexpr u16 kGameModeContinue = 4;
constexpr u8 kObjLightsAgain = 1u << 1;  // ObjectRecord +0xFE: pick the lights again
constexpr u32 kNameBytes = 40;           // the formatted file name on the scratch stack

constexpr GuestAddr CameraBlock() noexcept { return GsAddr(kCameraBlockFirst); }

// The FileTable name of file n into out (at most size - 1 characters); false
// when n has none or it does not fit.
bool FileName(i32 n, char* out, size_t size) noexcept {
    out[0] = '\0';
    if (n < 0 || static_cast<u32>(n) >= kFileCount) return false;
    const GuestAddr a = g_u32(kFileTable + 4 * static_cast<u32>(n));
    if (a < kGuestLow || a >= kGuestEnd) return false;
    const size_t room = std::min<size_t>(size, kGuestEnd - a);
    const char* s = reinterpret_cast<const char*>(g_ptr(a));
    const size_t len = strnlen(s, room);
    if (len == 0 || len >= size) return false;
    std::memcpy(out, s, len);
    out[len] = '\0';
    return true;
}

// Where the parts of a checked block lie, as offsets from its start.
struct BlockLayout {
    u32 list_length;
    u32 jpeg_length;
    bool dumm;
    u32 palette_at;
    u32 texture_at;
};

// Checks a camera block of `got` bytes: the mask list from 0x800 fits and is
// at most 0x8000 bytes, 0x1000 + the picture fits, and unless "dumm" the
// palette fits its 2048 bytes after the picture and the packed texture fits
// after them.
bool CheckBlock(GuestAddr block, u32 got, BlockLayout& out) noexcept {
    if (got < sizeof(CameraBlockHeader)) return false;
    const CameraBlockHeader& h = g_ref<CameraBlockHeader>(block);
    const u64 list = h.mask_list_length;
    if (list > kMaskListMax || kCameraMaskListAt + list > got) return false;
    const u64 jpeg = h.jpeg_length;
    if (kCameraJpegAt + jpeg > got) return false;
    out.list_length = static_cast<u32>(list);
    out.jpeg_length = static_cast<u32>(jpeg);
    out.dumm = std::memcmp(h.tag, "dumm", 4) == 0;
    out.palette_at = 0;
    out.texture_at = 0;
    if (out.dumm) return true;
    const u64 palette_at = kCameraJpegAt + (jpeg + kCameraSector - 1) / kCameraSector * kCameraSector;
    const i64 w = h.palette_rect[2], ht = h.palette_rect[3];
    const u64 palette = w > 0 && ht > 0 ? static_cast<u64>(w * ht * 2) : 0;
    if (palette > kCameraPaletteRoom || palette_at + palette > got) return false;
    const u64 texture_at = palette_at + kCameraPaletteRoom;
    if (texture_at + h.texture_packed > got) return false;
    out.palette_at = static_cast<u32>(palette_at);
    out.texture_at = static_cast<u32>(texture_at);
    return true;
}

// Reads the block of length bytes from sector s of the guest-named file into
// a fresh heap block; the block (0 when the file cannot be opened or the heap
// cannot hold it) and the bytes read.
GuestAddr ReadBlock(GuestAddr name, u32 sector, u32 length, u32& got) noexcept {
    got = 0;
    const i32 slot = Disc_Open(name);
    if (slot < 0) return 0;
    const GuestAddr block = Crt_malloc(length);
    if (block == 0) {
        Disc_Close(slot);
        return 0;
    }
    const u64 offset = u64{sector} * kCameraSector;
    if (offset <= 0x7FFFFFFF && Disc_SeekStart(slot, static_cast<i32>(offset)) == 0)
        got = Disc_ReadGuest(slot, block, length);
    Disc_Close(slot);
    return block;
}

// Steps 5 to 7 of a load from a checked block: mask list, picture, palette
// and texture. Returns the pixel block the masks take (0 none) and its length.
GuestAddr CopyBlock(GuestAddr block, const BlockLayout& l, u32& pixels_length) noexcept {
    GameState& gs = Gs();
    pixels_length = 0;
    g_write(kMaskListCopy, g_ptr(block + kCameraMaskListAt), l.list_length);

    Bg_DecodeJpeg(kPictureBuffer, block + kCameraJpegAt, l.jpeg_length, kBgModePixels15);
    if (gs.game_mode != kGameModeContinue) Flag_Set(kFlagPlateDrawn, 1);
    gs.plate_picture = kPictureBuffer;

    // The old texture block already belongs to the masks.
    gs.mask_texture_block = 0;
    if (l.dumm) return 0;
    const CameraBlockHeader& h = g_ref<CameraBlockHeader>(block);
    Vram_WriteClut(block + offsetof(CameraBlockHeader, palette_rect), block + l.palette_at);
    const GuestAddr packed = block + l.texture_at;
    if (h.texture_to_vram != 0) {
        Lzss_DecodeInto(kCameraTextureWork, packed, h.texture_packed, kCameraTextureWork, kCameraTextureWorkEnd);
        Vram_Write(block + offsetof(CameraBlockHeader, texture_rect), kCameraTextureWork);
        return 0;
    }
    const u32 length = h.texture_length;
    const GuestAddr pixels = length != 0 ? Crt_malloc(length) : 0;
    if (pixels == 0) return 0;
    Lzss_DecodeInto(pixels, packed, h.texture_packed, pixels, pixels + length);
    gs.mask_texture_block = pixels;
    pixels_length = length;
    return pixels;
}

// Step 10: eye, target, projection, angles, matrix, offset and distance from
// the current camera's record.
void SetView() noexcept {
    GameState& gs = Gs();
    const CameraRecord& c = CameraRecordAt(CurrentCameraRecord());
    for (u32 i = 0; i < 3; ++i) {
        gs.camera_eye[i] = c.eye[i];
        gs.camera_target[i] = c.target[i];
    }
    SetGeomScreen(c.projection);
    for (i16& a : gs.camera_angles) a = 0;
    Angles_LookAt(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(camera_eye), VSN_GS_ADDR(camera_angles));
    gs.camera_angles[2] = c.roll;
    const GuestAddr v = Scratch_Alloc(8);
    g_set_i16(v, static_cast<i16>(-gs.camera_angles[0]));
    g_set_i16(v + 2, static_cast<i16>(-gs.camera_angles[1]));
    g_set_i16(v + 4, c.roll);
    g_set_i16(v + 6, 0);
    RotMatrixZXY(v, VSN_GS_ADDR(camera_matrix));
    Scratch_Free(8);
    gs.view_offset[0] = 0;
    gs.view_offset[1] = 0;
    gs.camera_distance = static_cast<u16>(Camera_Distance(VSN_GS_ADDR(camera_eye), VSN_GS_ADDR(camera_target)));
}

}  // namespace

u32 Camera_Reset(u32) noexcept {
    g_fill(GsAddr(kCameraBlockFirst), 0, kCameraBlockEnd - kCameraBlockFirst);
    GameState& gs = Gs();
    gs.camera_angles[0] = -256;
    gs.camera_target[1] = -1500;
    gs.camera_distance = 4096;
    return 0;
}

u32 Camera_Tick(u32) noexcept {
    if (Flag_Check(kFlagCamZonesOff) == 0) CamZones_Check(CameraBlock(), Gs().camera_zones);
    return 0;
}

u32 Camera_ZoneTick(u32) noexcept {
    Camera_Tick();
    Gs().camera_prev = Gs().camera;
    return 0;
}

// The probe is the player's position, or that of its part 8 when the player
// is flagged to stand on a part; the floor level is always the player's own.
void CamZones_Check(GuestAddr camera, GuestAddr first_zone) noexcept {
    GameState& gs = Gs();
    const ObjectRecord& player = ObjAt(gs.objects);
    GuestAddr from = gs.objects + offsetof(ObjectRecord, x);
    if ((player.flags & kObjOnPart) != 0) {
        const GuestAddr part = Obj_Part(player.parts, kProbePart);
        if (part != 0) from = part + offsetof(PartRecord, x);
    }
    const GuestAddr probe = Scratch_Alloc(8);
    g_write(probe, g_ptr(from), 6);
    g_set_i16(probe + 6, 0);

    const i32 level = player.floor_layer;
    const u32 count = gs.camera_zone_count;
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr z = first_zone + kCameraZoneSize * i;
        const CameraZone& zone = CameraZoneAt(z);
        if ((zone.flags & kCameraZoneOff) != 0) continue;
        if (level < zone.level_low || level > zone.level_low + zone.level_span) continue;
        if (PointInQuad(probe, z + offsetof(CameraZone, trigger)) == 0) continue;
        gs.camera_zone = static_cast<u8>(i);
        gs.camera_zone_tag = zone.tag;
        if (zone.camera != g_u8(camera + kCameraNumberAt)) Camera_Switch(zone.camera);
        break;
    }
    Scratch_Free(8);
}

GuestAddr CamZones_FindForCamera(GuestAddr record, GuestAddr first_zone) noexcept {
    const u8 camera = g_u8(record + kCameraNumberAt);
    const u32 count = Gs().camera_zone_count;
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr z = first_zone + kCameraZoneSize * i;
        if (CameraZoneAt(z).camera == camera) return z;
    }
    return 0;
}

void Masks_Setup(GuestAddr list, u32 count, GuestAddr texture) noexcept {
    if (count == 0) return;
    Masks_Alloc(count * kMaskVerticesPerTile, texture);
    for (u32 i = 0; i < count; ++i) {
        const MaskEntry& e = g_ref<MaskEntry>(list + sizeof(MaskEntry) * i);
        Masks_SetQuad(i, e.cell_x * 16, (e.cell_y * 16) & 0xF0, e.depth);
    }
    Masks_Sort();
    Masks_Upload(0);
    g_set_i32(kMaskShiftApplied, 0);
}

u32 Camera_Load(u32) noexcept {
    GameState& gs = Gs();
    // 1. The extra modes keep no camera files.
    if (gs.game_type != 0) {
        SetGeomScreen(kExtraModeProjection);
        return 0;
    }
    // 2. One more camera load.
    g_set_u32(kLoadCounter, g_u32(kLoadCounter) + 1);

    // 3. The wanted camera's place in the room's camera file.
    // Its place and the current camera's record (the view is set from it)
    // are read only where the room's lists lie in guest memory.
    const u64 place = u64{gs.camera_file_positions} + sizeof(CameraFilePos) * gs.camera_wanted;
    const bool listed = Room_Fits(place, sizeof(CameraFilePos)) && Room_Fits(CurrentCameraRecord(), kCameraRecordSize);
    const CameraFilePos pos = listed ? g_ref<CameraFilePos>(static_cast<GuestAddr>(place)) : CameraFilePos{};
    const GuestAddr rec = Room_Record(gs.stage, gs.room);
    if (rec == 0) return 0;
    const i32 file = RoomRecordAt(rec).camera_file;
    char name[kNameBytes];
    char shown[kNameBytes + 16];
    const bool named = FileName(file, name, kNameBytes - 5);
    if (named) std::snprintf(shown, sizeof shown, "%s", name);
    else std::snprintf(shown, sizeof shown, "%d", file);

    if (!listed) {
        std::fprintf(stderr, "Vessane: camera %u of %s is damaged.\n", static_cast<unsigned>(gs.camera_wanted), shown);
        return 0;
    }

    // 4. The block, read whole.
    GuestAddr block = 0;
    u32 got = 0;
    if (named) {
        const GuestAddr path = Scratch_Alloc(kNameBytes);
        // The name holds at most kNameBytes - 6 characters, so the path fits
        // the scratch block; the text buffer is larger only to let the
        // compiler see that nothing is cut.
        char text[kNameBytes + 8];
        std::snprintf(text, sizeof text, "data\\%s", name);
        g_write(path, text, static_cast<u32>(std::min<size_t>(std::strlen(text) + 1, kNameBytes)));
        block = ReadBlock(path, pos.sector, pos.length, got);
        Scratch_Free(kNameBytes);
    }
    if (block == 0) {
        std::fprintf(stderr, "Vessane: camera file %s could not be opened.\n", shown);
        return 0;
    }
    BlockLayout layout{};
    if (!CheckBlock(block, got, layout)) {
        std::fprintf(stderr, "Vessane: camera %u of %s is damaged.\n", static_cast<unsigned>(gs.camera_wanted), shown);
        Crt_free(block);
        return 0;
    }

    // 5 to 8. The mask pixels copied out of the block.
    u32 pixels_length = 0;
    GuestAddr pixels = CopyBlock(block, layout, pixels_length);
    Crt_free(block);

    // 9. The current camera's first zone: its visible area.
    gs.camera_view_zone = CamZones_FindForCamera(CameraBlock(), gs.camera_zones);

    // 10. The view.
    SetView();

    // 11. As many tiles as the list holds, and the pixel block has cells for.
    const u32 entries = layout.list_length >= 4 ? (layout.list_length - 4) / sizeof(MaskEntry) : 0;
    i32 count = layout.list_length >= 2 ? g_i16(kMaskListCopy) : 0;
    count = std::clamp(count, 0, static_cast<i32>(entries));
    if (pixels != 0) count = std::min(count, static_cast<i32>(pixels_length / kMaskCellBytes));
    if (pixels != 0 && count == 0) {
        Crt_free(pixels);
        pixels = 0;
        gs.mask_texture_block = 0;
    }
    gs.mask_count = static_cast<i16>(count);
    gs.mask_list = kMaskEntries;
    Masks_Setup(kMaskEntries, static_cast<u32>(count), pixels);

    // 12. Objects pick their lights again for the new view.
    const u32 objects = ObjectCount();
    for (u32 i = 0; i < objects; ++i) {
        ObjectRecord& o = ObjAt(gs.objects + kObjectSize * i);
        if ((o.flags & kObjActive) != 0) o.draw_flags |= kObjLightsAgain;
    }

    // 13. The cut and the switch are done.
    Flag_Set(kFlagCameraCut, 0);
    Flag_Set(kFlagCameraSwitch, 0);
    gs.resumed_from_shop = 0;
    return 0;
}

VSN_ROUTINE_TABLE(world_camera, VSN_ROUTINE(Camera_Reset), VSN_ROUTINE(Camera_Tick), VSN_ROUTINE(Camera_ZoneTick),
                  VSN_ROUTINE(Camera_Load));
