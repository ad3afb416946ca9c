// The data-file loader: the FileTable, the requests, the file tick, the
// chunk walk and the chunk handlers.
#include "guest/loader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/heap.h"
#include "guest/lzss.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/runtime.h"

namespace {

// ---- The FileTable's names ----

// Names of every file number, "" where the number has no file.
using NameTable = std::array<std::string, kFileCount>;

// name + (first + i) in `digits` decimal digits + suffix for files n0..n1.
void Run(NameTable& t, u32 n0, u32 n1, const char* prefix, u32 first, int digits, const char* suffix) {
    for (u32 n = n0; n <= n1; ++n) {
        char s[32];
        std::snprintf(s, sizeof s, "%s%0*u%s", prefix, digits, first + (n - n0), suffix);
        t[n] = s;
    }
}

// Single names from a list of {number, name}.
struct Named {
    u16 n;
    const char* name;
};

constexpr Named kSingles[] = {
    {15, "ARMOR00.DAT"},   {16, "ARMOR10.DAT"},   {17, "ZORLOGO.DAT"},   {18, "ZORLOGO.PXL"},   {19, "COMING.DAT"},
    {20, "CONTINUE.DAT"},  {21, "CORE.DAT"},      {40, "DOOR00D.DAT"},   {41, "DOOR00U.DAT"},   {42, "DOOR01.DAT"},
    {43, "DOOR02D.DAT"},   {44, "DOOR02U.DAT"},   {52, "DOOR0A.DAT"},    {53, "DOOR0B.DAT"},    {54, "DOOR0C.DAT"},
    {55, "DOOR0E.DAT"},    {56, "DOOR0F.DAT"},    {67, "DOOR1900.DAT"},  {68, "DOOR1A.DAT"},    {69, "DOOR1B.DAT"},
    {70, "DOOR1C.DAT"},    {71, "DOOR1D.DAT"},    {72, "DOOR1E.DAT"},    {73, "DOOR1F.DAT"},    {84, "DOOR2A.DAT"},
    {85, "DOOR2B.DAT"},    {86, "DOOR2E.DAT"},    {87, "E00.DAT"},       {88, "E00.TEX"},       {89, "E00_01.TEX"},
    {90, "E00_02.TEX"},    {91, "E00_03.TEX"},    {92, "E01.TEX"},       {93, "E01_02.TEX"},    {94, "E01_03.TEX"},
    {95, "E02.TEX"},       {96, "E02_03.TEX"},    {97, "E03.TEX"},       {98, "E10.DAT"},       {99, "E20.DAT"},
    {100, "E30.DAT"},      {101, "E31.DAT"},      {102, "E32.DAT"},      {103, "E40.DAT"},      {104, "E40.TEX"},
    {105, "E40_41.TEX"},   {106, "E41.TEX"},      {107, "E50.DAT"},      {108, "E60.DAT"},      {109, "E70.DAT"},
    {110, "E80.DAT"},      {111, "E90.DAT"},      {112, "E90.TEX"},      {113, "E90_91.TEX"},   {114, "E91.TEX"},
    {115, "EA0.DAT"},      {116, "ENDING.DAT"},   {117, "ENTRY.DAT"},    {118, "EX_GET.PXL"},   {119, "FILE.DAT"},
    {120, "GAMEOVER.DAT"}, {121, "ITEM.DAT"},     {122, "KOF_P00P.DAT"}, {123, "KOF_P01P.DAT"}, {124, "KOF_P10P.DAT"},
    {125, "KOF_P11P.DAT"}, {126, "KOF_P50P.DAT"}, {127, "KOF_P51P.DAT"}, {128, "KOF_P60P.DAT"}, {129, "KOF_P61P.DAT"},
    {130, "KOF_P70P.DAT"}, {131, "KOF_P71P.DAT"}, {132, "KOF_P90P.DAT"}, {133, "KOF_P91P.DAT"}, {134, "KOF_PA0P.DAT"},
    {135, "KOF_PA1P.DAT"}, {136, "LOAD.DAT"},     {137, "MAP.BIN"},      {138, "MAP.DAT"},      {144, "MAP_ST51.DAT"},
    {145, "MAP_ST52.DAT"}, {150, "ME_0300.DAT"},  {151, "ME_0800.DAT"},  {152, "ME_0900.DAT"},  {153, "ME_0A00.DAT"},
    {154, "ME_0B00.DAT"},  {155, "ME_0C00.DAT"},  {156, "ME_0D00.DAT"},  {157, "ME_1200.DAT"},  {158, "ME_1300.DAT"},
    {159, "ME_1500.DAT"},  {160, "ME_1600.DAT"},  {161, "ME_1700.DAT"},  {162, "ME_2000.DAT"},  {163, "ME_2100.DAT"},
    {164, "ME_2200.DAT"},  {165, "MF_0200.DAT"},  {166, "MF_0201.DAT"},  {167, "MF_0202.DAT"},  {168, "MF_02_00.DAT"},
    {169, "MF_02_01.DAT"}, {170, "MF_0300.DAT"},  {171, "MF_0400.DAT"},  {172, "MF_0500.DAT"},  {173, "MF_0600.DAT"},
    {174, "MF_0700.DAT"},  {175, "MF_0A00.DAT"},  {176, "MF_0A01.DAT"},  {177, "MF_0A02.DAT"},  {178, "MF_0A_00.DAT"},
    {179, "MF_0A_01.DAT"}, {193, "MS_0100.DAT"},  {202, "MS_0400.DAT"},  {203, "MS_0401.DAT"},  {204, "MS_0402.DAT"},
    {205, "MS_04_00.DAT"}, {206, "MS_04_01.DAT"}, {207, "MS_0500.DAT"},  {208, "MS_0501.DAT"},  {209, "MS_0600.DAT"},
    {210, "MS_0800.DAT"},  {211, "MS_0801.DAT"},  {212, "MS_08_00.DAT"}, {213, "MS_08_01.DAT"}, {214, "MS_0900.DAT"},
    {215, "MS_0901.DAT"},  {216, "MS_09_00.DAT"}, {217, "MS_09_01.DAT"}, {218, "M_E00.TEX"},    {219, "M_E10.TEX"},
    {220, "M_E50.TEX"},    {221, "M_E60.TEX"},    {222, "M_E70.TEX"},    {223, "M_E90.TEX"},    {224, "M_EA0.TEX"},
    {225, "M_P02.TEX"},    {226, "M_P11.TEX"},    {227, "M_P75.TEX"},    {228, "M_P84.TEX"},    {229, "M_RES00.PXL"},
    {230, "M_RESULT.DAT"}, {231, "M_SEL0.PXL"},   {232, "M_SEL1.PXL"},   {233, "M_SEL2.PXL"},   {235, "M_BRAK.TEX"},
    {236, "M_TITLE.DAT"},  {237, "M_TITLE.PXL"},  {238, "NO_DATA.PXL"},  {239, "OPENING.DAT"},  {240, "OPTION.DAT"},
    {241, "RES00.DAT"},    {242, "RES01.DAT"},    {243, "RES02.DAT"},    {244, "RESULT.DAT"},   {248, "SAVE.DAT"},
    {297, "SC49.DAT"},     {298, "SC50.DAT"},     {299, "SC60.DAT"},     {478, "SUBSCR3.DAT"},  {479, "SUBSCR6.DAT"},
    {480, "TITLE.DAT"},    {481, "TITLE2.DAT"},   {482, "WARNING.DAT"},  {483, "WARNINGE.PXL"}, {484, "WARNINGF.PXL"},
    {485, "WARNINGG.PXL"}, {486, "WARNINGI.PXL"}, {487, "WARNINGJ.PXL"}, {488, "WARNINGS.PXL"}, {489, "WEP_P000.DAT"},
    {491, "WEP_P002.DAT"}, {505, "WEP_P100.DAT"}, {506, "WEP_P101.DAT"}, {508, "WEP_P103.DAT"}, {509, "WEP_P104.DAT"},
    {510, "WEP_P105.DAT"}, {514, "WEP_P109.DAT"}, {521, "WEP_P20A.DAT"}, {522, "WEP_P20B.DAT"}, {523, "WEP_PA0F.DAT"},
    {524, "WEP_PC12.DAT"}, {525, "WEP_PI13.DAT"}, {526, "WEP_PO0E.DAT"}, {527, "WEP_PR0D.DAT"}, {528, "WEP_PR10.DAT"},
    {529, "WEP_PT0C.DAT"}, {530, "WEP_PT11.DAT"}, {541, "WP00A.DAT"},    {543, "WP02A.DAT"},    {546, "WP05A.DAT"},
    {547, "WP06A.DAT"},    {548, "WP07A.DAT"},    {549, "WP08A.DAT"},    {551, "WP10A.DAT"},    {552, "WP11A.DAT"},
    {554, "WP13A.DAT"},    {555, "WP14A.DAT"},    {556, "WP15A.DAT"},    {560, "WP19A.DAT"},    {561, "WP75A.DAT"},
    {562, "WP79A.DAT"},    {563, "WP83A.DAT"},    {564, "WP84A.DAT"},
};

// The whole name table, built once.
const NameTable& Names() {
    static const NameTable table = [] {
        NameTable t;
        for (const Named& s : kSingles) t[s.n] = s.name;
        Run(t, 22, 34, "CORE", 0, 2, ".DAT");
        Run(t, 35, 38, "DEMO", 0, 2, ".TRG");
        Run(t, 45, 51, "DOOR", 3, 2, ".DAT");
        Run(t, 57, 66, "DOOR", 10, 2, ".DAT");
        Run(t, 74, 83, "DOOR", 20, 2, ".DAT");
        Run(t, 139, 143, "MAP_ST", 0, 1, ".DAT");
        Run(t, 146, 149, "MAP_ST", 6, 1, ".DAT");
        Run(t, 180, 186, "MS_00", 0, 2, ".DAT");
        Run(t, 187, 192, "MS_00_", 1, 2, ".DAT");
        Run(t, 194, 197, "MS_03", 0, 2, ".DAT");
        Run(t, 198, 201, "MS_03_", 0, 2, ".DAT");
        Run(t, 249, 260, "SC", 1, 2, ".DAT");
        Run(t, 262, 271, "SC", 14, 2, ".DAT");
        Run(t, 273, 295, "SC", 25, 2, ".DAT");
        Run(t, 494, 497, "WEP_P", 5, 3, ".DAT");
        Run(t, 531, 540, "WEP_SUB", 0, 1, ".DAT");
        u32 n = kFirstRoomFile;
        for (u32 stage = 0; stage < kStages; ++stage) {
            for (u32 room = 0; room < kRoomsPerStage[stage]; ++room) {
                char s[16];
                std::snprintf(s, sizeof s, "ST%X%02X.DAT", stage, room);
                t[n++] = s;
                std::snprintf(s, sizeof s, "ST%X%02X.DBS", stage, room);
                t[n++] = s;
            }
        }
        return t;
    }();
    return table;
}

// ---- Native state ----

bool g_failed = false;  // the busy request was reported and is not tried again
bool g_traced = false;  // a load-file trace line was printed
u32 g_traced_file = 0;  // the file number it printed
u32 g_raw_limit = 0;    // the bytes the busy raw request's destination holds

// The destinations whose size is known, for raw requests that come without
// one: the background picture (320 x 240 15-bit pixels).
struct RawDestination {
    GuestAddr at;
    u32 bytes;
};
constexpr RawDestination kRawDestinations[] = {{kPictureBuffer, 153600}};

// The bytes a raw copy to a may write: the known destination's size, else up
// to the end of committed guest memory (0 when a lies outside it).
u32 RawLimit(GuestAddr a) noexcept {
    for (const RawDestination& d : kRawDestinations)
        if (d.at == a) return d.bytes;
    return a >= kGuestLow && a < kGuestEnd ? kGuestEnd - a : 0;
}

// The request record and directory entry i in guest memory.
FileRequest& Request() noexcept { return g_ref<FileRequest>(kFileRequestAddr); }
ChunkEntry& Entry(u32 i) noexcept { return g_ref<ChunkEntry>(kChunkDirectory + 32 * i); }

// Bytes a chunk of size bytes occupies in its file.
constexpr u64 Occupied(u32 size) noexcept { return (u64{size} + kChunkAlign - 1) / kChunkAlign * kChunkAlign; }

// True when [a, a + n) lies inside committed guest memory.
constexpr bool InGuest(u64 a, u64 n) noexcept { return a >= kGuestLow && a + n <= kGuestEnd; }

// ---- Failure ----

// Copies file n's FileTable name (at most max characters) into out, which
// holds max + 1 bytes; false when the number has no name or its entry points
// outside guest memory.
bool CopyName(u32 n, char* out, u32 max) noexcept {
    out[0] = '\0';
    if (n >= kFileCount) return false;
    const GuestAddr a = g_u32(kFileTable + 4 * n);
    if (a == 0 || !InGuest(a, 1)) return false;
    const u32 room = std::min<u32>(max, kGuestEnd - a);
    const size_t len = strnlen(reinterpret_cast<const char*>(g_ptr(a)), room);
    std::memcpy(out, g_ptr(a), len);
    out[len] = '\0';
    return len > 0;
}

// Tells the player that file n cannot be had and ends the run; the request
// stays busy and is not tried again.
void Fail(u32 n) noexcept {
    g_failed = true;
    File_ReportUnreadable(n);
}

// ---- Reading and walking ----

// The handler of each chunk kind. The loader's own kinds (copies and LZSS)
// are set here; the modules that own the others register theirs.
ChunkHandler g_handlers[kChunkKinds] = {File_Copy, nullptr, nullptr, nullptr, nullptr, File_Unpack, nullptr, nullptr};
bool g_reported_kind[kChunkKinds] = {};
void (*g_fog_switch)(u32 on) noexcept = nullptr;

// Runs the handler of a chunk kind 0..7. A kind whose module registered no
// handler is skipped, with one line the first time.
bool RunHandler(u32 kind, GuestAddr entry, GuestAddr data) noexcept {
    if (ChunkHandler h = g_handlers[kind]) return h(entry, data);
    if (!g_reported_kind[kind]) {
        g_reported_kind[kind] = true;
        std::fprintf(stderr, "loader: no handler for chunk kind %u (skipped)\n", kind);
    }
    return true;
}

// With the PC fixes on, two files set up state before they load: the game-over
// screen switches fog and the far colour off, the extra modes' menu clears
// two state words of its fighters.
void RunFixes(u32 file) noexcept {
    if (!FixesOn()) return;
    if (file == kFileGameOver) {
        if (g_fog_switch) g_fog_switch(0);
        RoutineCall(rid::Light_SetFar, 0);
    } else if (file == kFileExtraMenu) {
        g_set_u32(0x746CE6, 0);  // Xh25_Normal's state word
        g_set_u32(0x74B52E, 0);  // KComp1_Normal's state word
    }
}

// Opens "data\<name>" for the request's file; the slot or -1.
i32 OpenRequestFile(u32 file) noexcept {
    constexpr u32 kPathBytes = 64;
    constexpr u32 kNameMax = 58;
    char name[kNameMax + 1];
    if (!CopyName(file, name, kNameMax)) return -1;
    const GuestAddr path = Scratch_Alloc(kPathBytes);
    g_fill(path, 0, kPathBytes);
    std::memcpy(g_ptr(path), "data\\", 5);
    std::memcpy(g_ptr(path + 5), name, std::strlen(name));
    Request().cursor = kChunkDirectory;
    const i32 slot = Disc_Open(path);
    Scratch_Free(kPathBytes);
    return slot;
}

// What was read of a request: the heap block, its size, the bytes that
// arrived, whether fewer arrived than the file holds (a read error), and how
// many directory entries may be walked.
struct Loaded {
    GuestAddr block = 0;
    u32 amount = 0;
    u32 got = 0;
    bool read_error = false;
    u32 entries = kChunkEntries;
};

// Page size of the page modes (0 for the others).
u32 PageBytes(u16 mode) noexcept {
    if (mode & kModeIcon) return 0x2800;
    if (mode & kModeMap) return 0x10800;
    if (mode & kModePicture) return 0x3800;
    return 0;
}

// Reads the request's file (opened at slot) into a new heap block; false
// when the file breaks a rule or no block can be had. Closes the slot.
bool ReadRequest(i32 slot, Loaded& out) noexcept {
    FileRequest& rq = Request();
    const u64 size = Disc_Size(slot);  // all of it: a file of 4 GiB and more stays too large
    u64 amount = 0, pos = 0;
    u64 expected = 0;  // bytes the file can give for the amount
    if (rq.mode & kModeDirectory) {
        if (size < kChunkAlign) {
            Disc_Close(slot);
            return false;  // no room for its directory
        }
        const u32 dir = Disc_ReadGuest(slot, kChunkDirectory, kChunkAlign);
        out.entries = dir / 32;
        amount = size - kChunkAlign;
        expected = dir == kChunkAlign ? amount : 0;
        out.read_error = dir != kChunkAlign;
    } else if (const u32 page = PageBytes(rq.mode)) {
        amount = page;
        pos = u64{rq.page} * page;
        expected = pos < size && pos <= 0x7FFFFFFF ? std::min<u64>(page, size - pos) : 0;
    } else {
        if (size > g_raw_limit) {
            Disc_Close(slot);
            return false;  // larger than its destination: nothing is written
        }
        Entry(0).size = static_cast<u32>(size);
        amount = Occupied(static_cast<u32>(size));
        expected = size;
    }
    if (amount > kHeapEnd - kHeapFirst) amount = 0xFFFFFFFF;  // more than the heap: refused below
    out.amount = static_cast<u32>(amount);
    rq.amount = out.amount;
    out.block = Crt_malloc(out.amount);
    if (out.block == 0) {
        Disc_Close(slot);
        return false;
    }
    if (expected > 0 && (pos == 0 || Disc_SeekStart(slot, static_cast<i32>(pos)) == 0))
        out.got = Disc_ReadGuest(slot, out.block, out.amount);
    Disc_Close(slot);
    if (out.got < expected) out.read_error = true;
    return true;
}

// Hands each chunk to its handler; false when a chunk breaks a rule. After a
// read error the walk ends quietly at the first chunk that was not read whole.
bool WalkChunks(const Loaded& in) noexcept {
    FileRequest& rq = Request();
    u64 left = in.amount;
    u64 offset = 0;
    for (u32 i = 0; i < in.entries && left != 0; ++i) {
        rq.cursor = kChunkDirectory + 32 * i;
        const u32 kind = Entry(i).kind;
        const u32 size = Entry(i).size;
        if (kind < kChunkKinds) {
            const u64 avail = in.got > offset ? in.got - offset : 0;
            if (size > avail) return in.read_error;
            if (!RunHandler(kind, rq.cursor, in.block + static_cast<u32>(offset))) return false;
        }
        const u64 r = Occupied(size);
        offset += r;
        left = r >= left ? 0 : left - r;
        rq.amount = static_cast<u32>(left);
        rq.cursor += 32;
    }
    return true;
}

// The request's file read, walked and freed; false on any failure.
bool CarryOut(u32 file) noexcept {
    const i32 slot = OpenRequestFile(file);
    if (slot < 0) return false;
    Loaded loaded;
    if (!ReadRequest(slot, loaded)) return false;
    const bool ok = WalkChunks(loaded);
    Crt_free(loaded.block);
    return ok;
}

// Writes a whole directory entry of a request.
// Writes a whole directory entry of a request, its unused bytes zero.
void PutEntry(u32 i, u32 kind, u32 size, u32 dest, u32 extent) noexcept {
    g_fill(kChunkDirectory + 32 * i, 0, 32);
    ChunkEntry& e = Entry(i);
    e.kind = kind;
    e.size = size;
    e.dest = dest;
    e.extent = extent;
}

constexpr u32 Pos(u32 x, u32 y) noexcept { return x | (y << 16); }

// Takes the request when none is busy: load counter, busy.
bool Claim() noexcept {
    FileRequest& rq = Request();
    if (rq.busy) return false;
    g_set_u32(kLoadCounter, g_u32(kLoadCounter) + 1);
    rq.busy = 1;
    return true;
}

// A page request of file n: the mode and page, entries written by the caller.
u32 RequestPage(u32 file, u16 mode, u32 page) noexcept {
    if (!Claim()) return 0;
    FileRequest& rq = Request();
    rq.file = static_cast<u16>(file);
    rq.mode = mode;
    rq.page = static_cast<u16>(page);
    rq.cursor = kChunkDirectory;
    return 1;
}


VSN_ROUTINE_TABLE(guest_loader, VSN_ROUTINE(File_IsBusy), VSN_ROUTINE(File_Tick), VSN_ROUTINE(File_RequestLoad),
                  VSN_ROUTINE(Item_LoadIcon), VSN_ROUTINE(Map_LoadPage), VSN_ROUTINE(File_LoadPicture),
                  VSN_ROUTINE(File_Process));

// The FileTable: each named file's entry points at its name in the string pool.
VSN_IMAGE_TABLES(guest_loader) {
    std::array<u32, kFileCount> table{};
    const NameTable& names = Names();
    for (u32 n = 0; n < kFileCount; ++n)
        if (!names[n].empty()) table[n] = b.pool_string(names[n]);
    b.words(kFileTable, table);
}

}  // namespace

// The request record.
FileRequest& File_Request() noexcept { return Request(); }

// The player is told once, by file number and name, and the run ends.
void File_ReportUnreadable(u32 n) noexcept {
    char name[64];
    const bool named = CopyName(n, name, sizeof name - 1);
    char text[128];
    std::snprintf(text, sizeof text, "Vessane: data file %u (%s) could not be read.\n", n, named ? name : "?");
    Quit_Fatal(text);
}

// ---- Requests ----

// Directory file n: the directory bit joins the mode.
u32 File_RequestLoad(u32 n) noexcept {
    if (!Claim()) return 0;
    FileRequest& rq = Request();
    rq.file = static_cast<u16>(n);
    rq.mode |= kModeDirectory;
    rq.cursor = kChunkDirectory;
    return 1;
}

// Raw copy of file n to a: one copy entry, then the end mark. A file larger
// than limit bytes is a bad file.
u32 File_RequestRaw(u32 n, GuestAddr a, u32 limit) noexcept {
    if (!Claim()) return 0;
    g_raw_limit = limit;
    FileRequest& rq = Request();
    rq.file = static_cast<u16>(n);
    rq.mode = kModeRaw;
    rq.cursor = kChunkDirectory;
    PutEntry(0, kChunkCopy, 0, a, 0);  // the size is the file's, filled at load
    PutEntry(1, kDummKind, 0, 0, 0);
    return 1;
}

// The same with the limit of a known destination.
u32 File_RequestRaw(u32 n, GuestAddr a) noexcept { return File_RequestRaw(n, a, RawLimit(a)); }

// Page p of ITEM.DAT: the icon image and its palette.
u32 Item_LoadIcon(u32 p) noexcept {
    if (!RequestPage(kFileItemIcons, kModeIcon, p)) return 0;
    PutEntry(0, kChunkImage, 8192, Pos(768, 192), Pos(64, 64));
    PutEntry(1, kChunkClut, 512, Pos(0, 497), Pos(256, 1));
    PutEntry(2, kDummKind, 0, 0, 0);
    return 1;
}

// Page p of MAP.DAT: the two halves of the map picture and its palette.
u32 Map_LoadPage(u32 p) noexcept {
    if (!RequestPage(kFileMapPages, kModeMap, p)) return 0;
    PutEntry(0, kChunkImage, 0x8000, Pos(448, 0), Pos(64, 256));
    PutEntry(1, kChunkImage, 0x8000, Pos(384, 0), Pos(64, 256));
    PutEntry(2, kChunkClut, 512, Pos(0, 500), Pos(256, 1));
    PutEntry(3, kDummKind, 0, 0, 0);
    return 1;
}

// Page p of FILE.DAT: the picture and its palette.
u32 File_LoadPicture(u32 p) noexcept {
    if (!RequestPage(kFilePictures, kModePicture, p)) return 0;
    PutEntry(0, kChunkImage, 12288, Pos(384, 256), Pos(64, 96));
    PutEntry(1, kChunkClut, 512, Pos(0, 497), Pos(256, 1));
    PutEntry(2, kDummKind, 0, 0, 0);
    return 1;
}

// The busy word.
u32 File_IsBusy(u32) noexcept { return Request().busy; }

// ---- The tick ----

// Carries out a busy request once; with nothing busy, one Rand8 step.
u32 File_Tick(u32) noexcept {
    if (Request().busy) {
        if (!g_failed) File_Process();
    } else {
        Rand8();
    }
    return 0;
}

// The fixes, then the file read and walked; busy cleared only when all went well.
u32 File_Process(u32) noexcept {
    FileRequest& rq = Request();
    const u32 file = rq.file;
    Heap_SetFileNumber(file);
    RunFixes(file);
    if (!CarryOut(file)) {
        Fail(file);
        return 0;
    }
    rq.busy = 0;
    return 0;
}

// ---- Chunk handlers ----

// size bytes to the destination, when it lies in committed guest memory. An
// empty copy writes nothing and is never an error, whatever its destination
// (a zero entry, such as a spare unit after the last chunk).
bool File_Copy(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    if (e.size == 0) return true;
    if (!InGuest(e.dest, e.size)) return false;
    std::memmove(g_ptr(e.dest), g_ptr(data), e.size);
    return true;
}

// LZSS into committed guest memory.
bool File_Unpack(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    return Lzss_Decode(e.dest, data, e.size).ok;
}

// A heap copy of a chunk's data; 0 when the heap cannot hold it.
GuestAddr File_HeapCopy(GuestAddr data, u32 size) noexcept {
    const GuestAddr block = Crt_malloc(size);
    if (block != 0) std::memmove(g_ptr(block), g_ptr(data), size);
    return block;
}

ChunkHandlerReg::ChunkHandlerReg(u32 kind, ChunkHandler handler) noexcept {
    if (kind < kChunkKinds) g_handlers[kind] = handler;
}

FogSwitchReg::FogSwitchReg(void (*fn)(u32 on) noexcept) noexcept { g_fog_switch = fn; }

// ---- Trace and names ----

// One line per new file number seen busy.
void File_TraceLoad(i32 frame) noexcept {
    const FileRequest& rq = Request();
    if (!rq.busy || (g_traced && g_traced_file == rq.file)) return;
    g_traced = true;
    g_traced_file = rq.file;
    char name[64];
    const bool named = CopyName(rq.file, name, sizeof name - 1);
    std::printf("frame %4d: load file %u %s\n", frame, rq.file, named ? name : "?");
}

// The built-in name table, as the data image lays it out.
const char* File_DefaultName(u32 n) noexcept {
    if (n >= kFileCount || Names()[n].empty()) return nullptr;
    return Names()[n].c_str();
}

// Native state back to its start.
void File_Reset() noexcept {
    g_raw_limit = 0;
    g_failed = false;
    g_traced = false;
    g_traced_file = 0;
    g_raw_limit = 0;
}
