// Guest file names to host paths, and the 16 file slots.
#include "guest/file_api.h"

#include <cctype>
#include <cstring>

#include "guest/memory.h"
#include "platform/folders.h"

namespace {
struct FileSlot {
    std::FILE* stream = nullptr;
    char name[kDiscNameMax] = {};
    // A write slot writes "<final>.tmp" and moves it over the final name at its close.
    bool writing = false;
    bool short_write = false;
    std::string temp_path;
    std::string final_path;
};

FileSlot g_slots[kDiscSlots];
u32 g_retries = 0;

std::string& BaseFolder() {
    static std::string folder = ".";
    return folder;
}
std::string& SaveFolder() {
    static std::string folder;
    return folder;
}

bool IsSep(char c) noexcept { return c == '\\' || c == '/'; }

// A save name: no folder part and "save" in any case at its start.
bool IsSaveName(const char* name) noexcept {
    if (std::strpbrk(name, "\\/")) return false;
    static const char kSave[] = "save";
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kSave[i]) return false;
    return true;
}

// A part that would leave the folder or name a drive.
bool IsRefusedPart(const std::string& part) noexcept { return part == ".." || (part.size() >= 2 && part[1] == ':'); }

FileSlot* OpenSlot(i32 slot) noexcept {
    if (slot < 0 || slot >= kDiscSlots || !g_slots[slot].stream) return nullptr;
    return &g_slots[slot];
}

i32 FreeSlot() noexcept {
    for (i32 i = 0; i < kDiscSlots; ++i)
        if (!g_slots[i].stream) return i;
    return -1;
}

// The part of [a, a + n) inside usable guest memory; a range that runs past
// its end (or starts outside it) is cut, with one stderr line per call.
u32 ClampGuestRange(const char* what, GuestAddr a, u32 n) noexcept {
    const bool inside = a >= kGuestLow && a < kGuestEnd;
    const u32 ok = !inside ? 0 : (n < kGuestEnd - a ? n : kGuestEnd - a);
    if (ok != n)
        std::fprintf(stderr, "disc: a %s of %u bytes at guest %08X cut to %u bytes (%s guest memory)\n", what, n, a, ok,
                     inside ? "end of" : "outside");
    return ok;
}

// Copies the guest text at a into buf; false when it starts outside guest
// memory, runs past its end or does not fit.
bool ReadGuestName(GuestAddr a, char* buf, size_t size) noexcept {
    if (a < kGuestLow || a >= kGuestEnd) {
        std::fprintf(stderr, "disc: a file name at guest %08X lies outside guest memory\n", a);
        return false;
    }
    const size_t avail = kGuestEnd - a;
    const size_t len = strnlen(reinterpret_cast<const char*>(g_ptr(a)), avail < size ? avail : size);
    if (len == avail) {
        std::fprintf(stderr, "disc: a file name at guest %08X runs past the end of guest memory\n", a);
        return false;
    }
    if (len >= size) return false;
    std::memcpy(buf, g_ptr(a), len + 1);
    return true;
}

// Maps the guest name at a and opens it to read; the stream or nullptr.
std::FILE* OpenGuestName(GuestAddr a, char* name, size_t name_size) noexcept {
    if (!ReadGuestName(a, name, name_size)) return nullptr;
    char path[kDiscPathMax];
    if (!MapGuestPath(name, path, sizeof path)) return nullptr;
    return Folders_OpenRead(path);
}
}  // namespace

void FileApi_SetBaseFolder(const std::string& folder) { BaseFolder() = folder; }
void FileApi_SetSaveFolder(const std::string& folder) { SaveFolder() = folder; }
const std::string& FileApi_BaseFolder() noexcept { return BaseFolder(); }

// Folder, then each part looked up on disk; refused parts and overlong paths fail.
bool MapGuestPath(const char* name, char* out, size_t size) noexcept {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if (!name) return false;
    const bool save = !SaveFolder().empty() && IsSaveName(name);
    std::string path = save ? SaveFolder() : BaseFolder();
    const char* p = name;
    while (*p) {
        while (IsSep(*p)) ++p;
        if (!*p) break;
        size_t len = 0;
        while (p[len] && !IsSep(p[len])) ++len;
        // A part longer than kDiscPartMax goes on as the next part.
        for (size_t at = 0; at < len; at += kDiscPartMax) {
            const std::string part(p + at, len - at < kDiscPartMax ? len - at : kDiscPartMax);
            if (IsRefusedPart(part)) return false;
            const std::string found = Folders_FindCaseBlind(path, part);
            path += '/';
            path += found.empty() ? part : found;
            if (path.size() >= size) return false;
        }
        p += len;
    }
    if (path.size() >= size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

i32 Disc_Open(GuestAddr a) noexcept {
    const i32 slot = FreeSlot();
    if (slot < 0) return -1;
    char name[kGuestNameMax];
    std::FILE* f = OpenGuestName(a, name, sizeof name);
    if (!f) return -1;
    g_slots[slot].stream = f;
    g_slots[slot].name[0] = '\0';
    return slot;
}

u32 Disc_ReadGuest(i32 slot, GuestAddr a, u32 n) noexcept {
    FileSlot* s = OpenSlot(slot);
    if (!s) return 0;
    n = ClampGuestRange("read", a, n);
    if (n == 0) return 0;
    return static_cast<u32>(DiscRead(g_ptr(a), n, s->stream));
}

// The whole 64-bit size: a caller checks it against what it can hold.
u64 Disc_Size(i32 slot) noexcept {
    FileSlot* s = OpenSlot(slot);
    if (!s) return 0;
    const i64 size = Folders_StreamSize(s->stream);
    return size < 0 ? 0 : static_cast<u64>(size);
}

i32 Disc_Seek(i32 slot, i32 offset, i32 whence) noexcept {
    FileSlot* s = OpenSlot(slot);
    if (!s) return -1;
    int origin;
    switch (whence) {
        case 0: origin = SEEK_SET; break;
        case 1: origin = SEEK_CUR; break;
        case 2: origin = SEEK_END; break;
        default: return -1;
    }
    return Folders_Seek(s->stream, offset, origin) ? 0 : -1;
}

i32 Disc_SeekStart(i32 slot, i32 offset) noexcept { return Disc_Seek(slot, offset, 0); }

bool Disc_Close(i32 slot) noexcept {
    if (slot < 0 || slot >= kDiscSlots) return false;
    FileSlot& s = g_slots[slot];
    bool ok = s.stream != nullptr;
    if (s.writing) {
        // The file is in place only when every byte reached the disk and the
        // move succeeded; otherwise the old file stays and the temporary goes.
        ok = Folders_CommitFile(s.stream) && ok && !s.short_write;
        ok = ok && Folders_ReplaceFile(s.temp_path, s.final_path);
        if (!ok) Folders_Remove(s.temp_path);
    } else if (s.stream) {
        std::fclose(s.stream);
    }
    s = FileSlot{};
    return ok;
}

i32 Disc_Create(GuestAddr a) noexcept {
    const i32 slot = FreeSlot();
    if (slot < 0) return -1;
    char name[kGuestNameMax];
    if (!ReadGuestName(a, name, sizeof name)) return -1;
    char path[kDiscPathMax];
    if (!MapGuestPath(name, path, sizeof path)) return -1;
    FileSlot& s = g_slots[slot];
    s.final_path = path;
    s.temp_path = s.final_path + ".tmp";
    std::FILE* f = Folders_CreateTemporary(s.temp_path);
    if (!f) {
        s = FileSlot{};
        return -1;
    }
    s.stream = f;
    s.writing = true;
    const size_t len = strnlen(name, kDiscNameMax - 1);
    std::memcpy(s.name, name, len);
    s.name[len] = '\0';
    return slot;
}

u32 Disc_Write(i32 slot, GuestAddr a, u32 n) noexcept {
    FileSlot* s = OpenSlot(slot);
    if (!s) return 0;
    const u32 asked = n;
    n = ClampGuestRange("write", a, n);
    const u32 wrote = n == 0 ? 0 : static_cast<u32>(std::fwrite(g_ptr(a), 1, n, s->stream));
    if (wrote < asked) s->short_write = true;
    return wrote;
}

// One read, then up to 4 more from the same position while not at the end.
size_t DiscRead(void* buffer, size_t n, std::FILE* stream) noexcept {
    if (!stream) return 0;
    const i64 p = Folders_Tell(stream);
    size_t got = std::fread(buffer, 1, n, stream);
    if (got >= n) return got;
    if (p >= 0) {
        for (int retry = 0; retry < 4 && !std::feof(stream); ++retry) {
            ++g_retries;
            std::clearerr(stream);
            if (!Folders_Seek(stream, p, SEEK_SET)) break;
            got = std::fread(buffer, 1, n, stream);
            if (got >= n) return got;
        }
    } else if (!std::feof(stream)) {
        ++g_retries;
        std::clearerr(stream);
    }
    if (std::ferror(stream)) std::fprintf(stderr, "disc: a read of %u bytes failed\n", static_cast<u32>(n));
    return got;
}

u32 Disc_RetryCount() noexcept { return g_retries; }

const char* Disc_SlotName(i32 slot) noexcept {
    if (slot < 0 || slot >= kDiscSlots) return "";
    return g_slots[slot].name;
}

void Disc_CloseAll() noexcept {
    for (i32 i = 0; i < kDiscSlots; ++i) Disc_Close(i);
}
