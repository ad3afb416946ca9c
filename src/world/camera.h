// The room's fixed cameras. Camera zones on the floor pick the camera that
// shows the player: every game frame the player's position is tested against
// them in table order and the first zone that counts selects its camera.
// Loading a camera reads its block of the room's camera file: the background
// picture (a JPEG decoded into the plate), the mask tiles that let the
// picture cover models behind it, and the camera's eye, target and
// projection, from which the view matrix is built.
//
// A camera block is outside input: it is checked whole against the bytes
// actually read before anything is written, and a block that breaks a rule
// is reported and changes nothing, as a file that cannot be opened.
#pragma once
#include <cstddef>

#include "guest/loader.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The head of a camera block (the first 0x800 bytes; the rest is not read).
struct CameraBlockHeader {
    u8 unused000[4];
    u32 mask_list_length;  // +0x004: bytes of the mask list at +0x800
    u8 unused008[0x1C];
    u32 jpeg_length;  // +0x024: bytes of the picture at +0x1000
    u8 unused028[0x18];
    u8 tag[4];  // +0x040: "dumm" when the camera has no mask texture
    u8 unused044[4];
    i16 palette_rect[4];  // +0x048: video-memory rectangle of the mask palette
    u8 unused050[0x10];
    u32 texture_to_vram;  // +0x060: nonzero: the texture goes to video memory
    u32 texture_packed;   // +0x064: LZSS length of the mask texture
    union {
        i16 texture_rect[4];  // +0x068: its video-memory rectangle (texture_to_vram set)
        u32 texture_length;   // +0x068: or its decoded length (texture_to_vram 0)
    };
};
// One mask tile of the list.
struct MaskEntry {
    u8 cell_x;  // the tile's column (16 pixels each)
    u8 cell_y;  // its row, low 4 bits
    i16 depth;  // ordering-table slot
};
#pragma pack(pop)
static_assert(offsetof(CameraBlockHeader, mask_list_length) == 0x004);
static_assert(offsetof(CameraBlockHeader, jpeg_length) == 0x024);
static_assert(offsetof(CameraBlockHeader, tag) == 0x040);
static_assert(offsetof(CameraBlockHeader, palette_rect) == 0x048);
static_assert(offsetof(CameraBlockHeader, texture_to_vram) == 0x060);
static_assert(offsetof(CameraBlockHeader, texture_packed) == 0x064);
static_assert(offsetof(CameraBlockHeader, texture_rect) == 0x068);
static_assert(sizeof(CameraBlockHeader) == 0x070);
static_assert(sizeof(MaskEntry) == 4);

inline constexpr u32 kCameraMaskListAt = 0x800;  // offsets in a camera block
inline constexpr u32 kCameraJpegAt = 0x1000;
inline constexpr u32 kCameraSector = 2048;
inline constexpr u32 kCameraPaletteRoom = 2048;       // bytes between the palette and the texture
inline constexpr u32 kMaskListMax = 0x8000;           // the room before the picture
inline constexpr GuestAddr kMaskListCopy = 0x6B9500;  // i16 count, 2 bytes, the entries
inline constexpr GuestAddr kMaskEntries = 0x6B9504;
inline constexpr GuestAddr kCameraTextureWork = kTextureWork;  // a video-memory texture is unpacked here
inline constexpr GuestAddr kCameraTextureWorkEnd = kTextureWorkEnd;
inline constexpr u32 kExtraModeProjection = 230;

// Zeroes the camera block (GameState +0x778..+0x803); angle x -256, target y
// -1500, distance 4096.
u32 Camera_Reset(u32 unused = 0) noexcept;
// Unless flag (1,10): the camera-zone check of the game frame.
u32 Camera_Tick(u32 unused = 0) noexcept;
// The same check, then the previous camera becomes the current one.
u32 Camera_ZoneTick(u32 unused = 0) noexcept;
// Selects the camera by the player's position: the first zone that is on,
// whose floor levels hold the player's level and whose trigger quad holds the
// probe point sets +0x7C5 and +0x7C7 and switches to its camera when that is
// not the current one (the camera number at +0x4C of the camera block).
void CamZones_Check(GuestAddr camera, GuestAddr first_zone) noexcept;
// The first zone whose camera is the one at +0x4C of the record; 0 when no
// zone belongs to it.
GuestAddr CamZones_FindForCamera(GuestAddr record, GuestAddr first_zone) noexcept;
// Loads the current camera: its picture, masks and view.
u32 Camera_Load(u32 unused = 0) noexcept;
// Builds count mask tiles from the list over the texture block (0 none);
// count 0 does nothing.
void Masks_Setup(GuestAddr list, u32 count, GuestAddr texture) noexcept;
