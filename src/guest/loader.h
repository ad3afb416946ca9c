// The data-file loader. The game's data lives in the files of the Data
// folder, named by number (0..564) through the FileTable. A routine asks for a
// file with one of the request calls; the next file tick of the frame update
// reads the whole file (or one page of it) into a guest heap block in one go,
// walks its chunk directory and hands each chunk to the handler of its kind:
// copies into guest memory, images and palettes into video memory, sound
// banks and music to the mixer, LZSS-packed data, textures and the glyph
// image block. Only one request is held at a time; callers sleep a frame at a
// time while File_IsBusy says the loader is busy.
//
// Everything a file says (sizes, counts, destinations, rectangles, bank and
// stream numbers) is checked before it is used. A file that cannot be had
// (no FileTable name, missing, no heap block for it) or that breaks a rule is
// reported once, "Vessane: data file %u (%s) could not be read.", on stderr
// and in the message box, and ends the run (guest/quit.h): the request stays
// busy, so nothing waiting for it goes on with data that is not there.
#pragma once
#include <cstddef>

#include "guest/types.h"

inline constexpr GuestAddr kFileTable = 0x71B230;        // u32[565]: guest address of each file's name, or 0
inline constexpr u32 kFileCount = 565;                   // file numbers 0..564
inline constexpr GuestAddr kFileRequestAddr = 0x87FFE0;  // FileRequest
inline constexpr GuestAddr kLoadCounter = 0x87DC9C;      // u32, increased by every request
inline constexpr GuestAddr kChunkDirectory = 0x6E6D00;   // ChunkEntry[64]
inline constexpr u32 kChunkEntries = 64;
inline constexpr u32 kChunkAlign = 2048;                // chunk data occupies whole 2048-byte units
inline constexpr GuestAddr kPcBufferWord = 0x87F944;    // the kept glyph image block, 0 = none yet
inline constexpr GuestAddr kRelocBlockWord = 0x746CA0;  // saved video memory of a relocated image
inline constexpr GuestAddr kTextureWork = 0x5A0000;     // File_Texture's 256 KB work area
inline constexpr GuestAddr kTextureWorkEnd = 0x5E0000;
// The picture buffer: 320 x 240 15-bit pixels up to the chunk directory. The
// backgrounds, the title and ending pictures and the menu's room picture are
// decoded or loaded here.
inline constexpr GuestAddr kPictureBuffer = 0x6C1500;
inline constexpr u32 kDummKind = 0x6D6D7564;  // "dumm": the end mark a request writes

// The files the request calls name.
inline constexpr u32 kFileItemIcons = 121;  // ITEM.DAT
inline constexpr u32 kFileMapPages = 138;   // MAP.DAT
inline constexpr u32 kFilePictures = 119;   // FILE.DAT
inline constexpr u32 kFileGameOver = 120;   // GAMEOVER.DAT
inline constexpr u32 kFileExtraMenu = 236;  // M_TITLE.DAT

// The room files: stage s has kRoomsPerStage[s] rooms, and each room, stage by
// stage, takes two numbers from kFirstRoomFile on: its room file "ST%X%02X.DAT"
// and its camera file "ST%X%02X.DBS".
inline constexpr u32 kStages = 10;
inline constexpr u32 kRoomsPerStage[kStages] = {6, 17, 6, 7, 12, 5, 9, 8, 12, 7};
inline constexpr u32 kRoomCount = 89;  // all stages together
inline constexpr u32 kFirstRoomFile = 300;
static_assert([] {
    u32 n = 0;
    for (u32 r : kRoomsPerStage) n += r;
    return n;
}() == kRoomCount);

// FileRequest +0xE: how the file is read. A directory-file request ORs its bit
// into the mode, so the directory bit is tested first.
enum FileMode : u16 {
    kModeRaw = 0,        // the whole file copied to one address
    kModeDirectory = 1,  // the file starts with its 2048-byte chunk directory
    kModeIcon = 2,       // one 0x2800-byte page of ITEM.DAT
    kModeMap = 4,        // one 0x10800-byte page of MAP.DAT
    kModePicture = 8,    // one 0x3800-byte page of FILE.DAT
};

enum ChunkKind : u32 {
    kChunkCopy = 0,
    kChunkImage = 1,
    kChunkClut = 2,
    kChunkBank = 3,
    kChunkStream = 4,
    kChunkUnpack = 5,
    kChunkTexture = 6,
    kChunkPcBuffer = 7,
};

#pragma pack(push, 1)
// The one request the loader holds.
struct FileRequest {
    GuestAddr cursor;  // +0x0: the chunk directory entry being walked
    u32 amount;        // +0x4: bytes to read, then bytes left to hand out during the walk
    u16 file;          // +0x8: file number
    u16 busy;          // +0xA: 1 from the request until it has been carried out
    u16 page;          // +0xC: page number of icon, map and picture requests
    u16 mode;          // +0xE: FileMode bits
};
static_assert(sizeof(FileRequest) == 16);
static_assert(offsetof(FileRequest, amount) == 0x4);
static_assert(offsetof(FileRequest, file) == 0x8);
static_assert(offsetof(FileRequest, busy) == 0xA);
static_assert(offsetof(FileRequest, page) == 0xC);
static_assert(offsetof(FileRequest, mode) == 0xE);

// One entry of the chunk directory.
struct ChunkEntry {
    u32 kind;       // +0x00: ChunkKind; any other value has no handler
    u32 size;       // +0x04: bytes of data; the data occupies size rounded up to 2048
    u32 dest;       // +0x08: destination address, bank or stream number, or u16 x, u16 y
    u32 extent;     // +0x0C: u16 w, u16 h in 16-bit units, or the stream's loop word
    u8 unused[16];  // +0x10

    u32 x() const noexcept { return dest & 0xFFFF; }
    u32 y() const noexcept { return dest >> 16; }
    u32 w() const noexcept { return extent & 0xFFFF; }
    u32 h() const noexcept { return extent >> 16; }
};
static_assert(sizeof(ChunkEntry) == 32);
static_assert(offsetof(ChunkEntry, size) == 0x04);
static_assert(offsetof(ChunkEntry, dest) == 0x08);
static_assert(offsetof(ChunkEntry, extent) == 0x0C);
static_assert(offsetof(ChunkEntry, unused) == 0x10);
#pragma pack(pop)

// The request in guest memory.
FileRequest& File_Request() noexcept;
// Tells the player that data file n cannot be used ("Vessane: data file %u
// (%s) could not be read.") and ends the run through Quit_Fatal: the loader's
// own failure, and the text of a loaded file whose contents break its layout.
void File_ReportUnreadable(u32 n) noexcept;

// Requests. Each returns 0 and changes nothing while a request is busy, else
// increases the load counter, sets busy and returns 1.
// Directory file n (the directory bit is ORed into the mode).
u32 File_RequestLoad(u32 n) noexcept;
// Whole file n copied to guest address a: exactly the file's size lands there.
// The destination holds limit bytes: a larger file is a bad data file,
// reported like any other, and nothing is written.
u32 File_RequestRaw(u32 n, GuestAddr a, u32 limit) noexcept;
// The same, the limit taken from the known destinations (the background
// picture at 0x6C1500 holds 153,600 bytes), else the end of committed guest
// memory.
u32 File_RequestRaw(u32 n, GuestAddr a) noexcept;
// Page p of ITEM.DAT: a 64 x 64 image to (768, 192) and its palette to (0, 497).
u32 Item_LoadIcon(u32 p) noexcept;
// Page p of MAP.DAT: two 64 x 256 images to (448, 0) and (384, 0), the palette to (0, 500).
u32 Map_LoadPage(u32 p) noexcept;
// Page p of FILE.DAT: a 64 x 96 image to (384, 256) and its palette to (0, 497).
u32 File_LoadPicture(u32 p) noexcept;
// The busy word.
u32 File_IsBusy(u32 unused = 0) noexcept;
// Once per frame and from a sleep on the main fiber: carries out a busy
// request, or with nothing busy steps the Rand8 state once. A request that
// failed is not tried again. Returns 0.
u32 File_Tick(u32 unused = 0) noexcept;
// Carries out the request completely: reads the file, walks the chunks,
// frees the block and clears busy; on failure reports it and keeps busy.
u32 File_Process(u32 unused = 0) noexcept;

// The chunk handlers, each given the guest addresses of its directory entry
// and of its data in the loaded image. The walk has checked that the data
// holds size bytes; each handler checks the rest of what it uses and returns
// false, having written nothing outside its region, when the chunk breaks a
// rule or a heap block cannot be had.
using ChunkHandler = bool (*)(GuestAddr entry, GuestAddr data) noexcept;
inline constexpr u32 kChunkKinds = 8;  // kinds 0..7 have handlers; others are skipped

// The loader's own kinds. Copies size bytes to the destination (anywhere in
// committed guest memory).
bool File_Copy(GuestAddr entry, GuestAddr data) noexcept;
// LZSS-decodes the data to the destination (anywhere in committed guest memory).
bool File_Unpack(GuestAddr entry, GuestAddr data) noexcept;

// The kinds of images, palettes, textures and the glyph block, sound banks and
// music streams belong to the modules above this layer: each registers its
// handler once, at static initialisation, as module routine tables do:
//
//   VSN_CHUNK_HANDLER(kChunkBank, File_SoundBank);
//
// A kind whose handler was never registered is skipped with one line.
struct ChunkHandlerReg {
    ChunkHandlerReg(u32 kind, ChunkHandler handler) noexcept;
};
#define VSN_CHUNK_HANDLER(kind, fn) static const ChunkHandlerReg fn##_chunk_reg(kind, fn)

// The fog switch the PC fixes turn off before the game-over file loads,
// registered by the graphics layer that owns it.
struct FogSwitchReg {
    explicit FogSwitchReg(void (*fn)(u32 on) noexcept) noexcept;
};

// A heap copy of a chunk's data for handlers that keep it; 0 when the heap
// cannot hold it.
GuestAddr File_HeapCopy(GuestAddr data, u32 size) noexcept;

// The frame loop's load-file trace for pass p: while a request is busy,
// "frame %4d: load file %u %s\n" on stdout when its file number differs from
// the last one printed (the name "?" for a number without one).
void File_TraceLoad(i32 frame) noexcept;
// The FileTable name the data image gives file n, or nullptr when it has none.
const char* File_DefaultName(u32 n) noexcept;
// Forgets the loader's native state (a failed request, the trace): a fresh
// machine for tests. Guest memory is cleared separately.
void File_Reset() noexcept;
