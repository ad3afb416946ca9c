// SaveImage building, checking and applying, slot files and the slot scan.
#include "frontend/save_file.h"

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "state/game_state.h"

namespace {

constexpr GuestAddr kProgress = VSN_GS_ADDR(progress);
constexpr GuestAddr kOptions = VSN_GS_ADDR(options);
constexpr u32 kImageProgress = offsetof(SaveImage, progress);

// Image offsets of the title's digit places.
constexpr u32 kTitleSlotDigits = 0x024;
constexpr u32 kTitleHourDigits = 0x02C;
constexpr u32 kTitleMinuteDigits = 0x032;
constexpr u32 kTitleSecondDigits = 0x038;

// Image offsets of the saved player fields (ProgressBlock + 0x184).
constexpr u32 kImgSavedPos = kImageProgress + offsetof(ProgressBlock, saved_pos);
constexpr u32 kImgSavedDir = kImageProgress + offsetof(ProgressBlock, saved_dir);
constexpr u32 kImgHealth0 = kImageProgress + offsetof(ProgressBlock, health0);
constexpr u32 kImgHealth1 = kImageProgress + offsetof(ProgressBlock, health1);
constexpr u32 kImgBleeding = kImageProgress + offsetof(ProgressBlock, bleeding);
constexpr u32 kImgSaveHealth = kImageProgress + 0x176;  // health at save time
constexpr u32 kImgCharacter = kImageProgress + offsetof(ProgressBlock, character);
static_assert(kImgSavedPos == 0x1A4 && kImgSavedDir == 0x1AA && kImgHealth0 == 0x2F0 && kImgHealth1 == 0x2F4);
static_assert(kImgBleeding == 0x2F8 && kImgSaveHealth == 0x2FA && kImgCharacter == 0x187);

// The player object's fields the fix-ups read.
constexpr u32 kObjPos = 0x40, kObjYaw = 0x4A, kObjHealth = 0x108, kObjBleeding = 0x17E;
constexpr u16 kNewGameRoomWord = 0x0101;  // room 1 of stage 1

// The ranges of the ProgressBlock fields that index tables.
constexpr u32 kDifficulties = 3;
constexpr u32 kCharacters = 13;          // playable characters 0..12
constexpr u32 kDestinations = 3;         // destination points 0..2
constexpr u32 kWeapons = 20;             // weapon set-up table: weapons 0..19
constexpr u32 kSubWeapons = 10;          // sub-weapon set-up table: 0 none, 1..9
constexpr u32 kItemIds = 80;             // the item table's entries
constexpr u32 kMapRequestGroup = 0x196;  // flag group of the last map request
constexpr u32 kWeaponWords[] = {offsetof(ProgressBlock, weapon_word), offsetof(ProgressBlock, stored_weapon_words),
                                offsetof(ProgressBlock, stored_weapon_words) + 2,
                                offsetof(ProgressBlock, stored_weapon_words) + 4};

// The summary of each slot in GameState.
GuestAddr SummaryAddr(u32 slot) noexcept { return VSN_GS_ADDR(save_summaries) + 16 * slot; }
SaveSlotFlags& Flags(u32 slot) noexcept { return g_ref<SaveSlotFlags>(SaveSlotFlagsAddr(slot)); }

void PutDigit(GuestAddr image, u32 offset, u32 d) noexcept { g_set_u16(image + offset, g_u16(kSaveDigits + 2 * d)); }
void PutTwoDigits(GuestAddr image, u32 offset, u32 tens, u32 units) noexcept {
    PutDigit(image, offset, tens);
    PutDigit(image, offset + 2, units);
}

bool RoomInRange(u32 stage, u32 room) noexcept { return stage < kStages && room < kRoomsPerStage[stage]; }

// The slot's name, formatted from the guest format into scratch, opened with
// `open`; the slot or -1.
template <typename Open>
i32 OpenSlotFile(u32 slot, Open open) noexcept {
    const GuestAddr name = Scratch_Alloc(kSaveNameScratch);
    Guest_Sprintf(name, kSaveNameFormat, slot);
    const i32 file = open(name);
    Scratch_Free(kSaveNameScratch);
    return file;
}

bool AllZero(GuestAddr a, u32 n) noexcept {
    for (u32 i = 0; i < n; ++i)
        if (g_u8(a + i) != 0) return false;
    return true;
}

}  // namespace

u32 Card_Sum(GuestAddr a, u32 n) noexcept {
    u32 sum = 0;
    for (u32 i = 0; i < n; ++i) sum += g_u8(a + i);
    return sum;
}

void Card_Build(GuestAddr image, GuestAddr work) noexcept {
    const GameState& gs = Gs();
    const u32 f = gs.play_clock;
    const u32 n = g_u32(work + kSaveWorkSlot);
    SaveImage& img = g_ref<SaveImage>(image);

    // Every byte is written: the areas the builder does not fill are zero.
    g_fill(image, 0, kSaveImageSize);
    img.magic[0] = 0x53;
    img.magic[1] = 0x43;
    img.kind = 0x11;
    img.blocks = 0x01;

    // The title: slot number and play time in full-width digits.
    g_write(image + offsetof(SaveImage, title), g_ptr(kSaveTitleTemplate), kSaveTitleBytes);
    img.title[kSaveTitleBytes - 1] = 0;
    PutTwoDigits(image, kTitleSlotDigits, (n / 10) % 10, n % 10);
    PutTwoDigits(image, kTitleHourDigits, f / 2160000, (f / 216000) % 10);
    PutTwoDigits(image, kTitleMinuteDigits, (f % 216000) / 36000, ((f % 216000) / 3600) % 10);
    PutTwoDigits(image, kTitleSecondDigits, (f % 3600) / 600, ((f % 3600) / 60) % 10);

    // The icon of the character's set.
    const u32 c = gs.progress.character;
    const u32 set = (c & ~2u) == 0 ? 0 : c == 1 ? 1 : 2;
    g_write(image + offsetof(SaveImage, icon_palette), g_ptr(kSaveIconSets + kSaveIconSetBytes * set),
            kSaveIconSetBytes);

    // The summary.
    g_write(image + offsetof(SaveImage, summary), g_ptr(kProgress), 6);
    img.summary.unlock_bits = gs.progress.unlock_bits;
    img.summary.bonus_bits = gs.progress.bonus_bits;
    img.summary.play_clock = f;
    g_set_u32(work + kSaveWorkClock, f);
    img.header_word = 0x20000710;

    // The progress, with the player's live position and health.
    g_write(image + kImageProgress, g_ptr(kProgress), kProgressBlockSize);
    if (gs.room_word == kNewGameRoomWord) {
        g_set_i16(image + kImgBleeding, 0);
        g_set_i16(image + kImgHealth0, kSaveFullHealth);
        g_set_i16(image + kImgHealth1, kSaveFullHealth);
    } else {
        const GuestAddr p = gs.objects;
        for (u32 i = 0; i < 3; ++i) g_set_i16(image + kImgSavedPos + 2 * i, g_i16(p + kObjPos + 2 * i));
        g_set_i16(image + kImgSavedDir, g_i16(p + kObjYaw));
        const i16 health = g_i16(p + kObjHealth);
        g_set_i16(image + kImgSaveHealth, health);
        // The played character keeps its health; the other is stored full.
        if (g_u8(image + kImgCharacter) == 1) {
            g_set_i16(image + kImgHealth0, kSaveFullHealth);
            g_set_i16(image + kImgHealth1, health);
        } else {
            g_set_i16(image + kImgHealth1, kSaveFullHealth);
            g_set_i16(image + kImgHealth0, health);
        }
        g_set_i16(image + kImgBleeding, g_i16(p + kObjBleeding));
    }
    g_write(image + offsetof(SaveImage, options), g_ptr(kOptions), kOptionSettingsSize);

    // Both sums, taken while both fields are 0.
    const u32 file_sum = Card_Sum(image, kSaveImageSize);
    const u32 header_sum = Card_Sum(image, kSaveHeaderSumBytes);
    img.file_sum = file_sum;
    img.header_sum = header_sum;
}

bool Card_Verify(GuestAddr image) noexcept {
    SaveImage& img = g_ref<SaveImage>(image);
    const u32 file_sum = img.file_sum, header_sum = img.header_sum;
    img.file_sum = 0;
    img.header_sum = 0;
    if (Card_Sum(image, kSaveImageSize) != file_sum) return false;
    img.file_sum = file_sum;
    img.header_sum = header_sum;
    return true;
}

bool Card_CheckProgress(GuestAddr block) noexcept {
    const ProgressBlock& p = g_ref<ProgressBlock>(block);
    if (p.difficulty >= kDifficulties || p.character >= kCharacters) return false;
    if (!RoomInRange(p.stage, p.room) || p.destination >= kDestinations) return false;
    for (u32 w : kWeaponWords) {
        const u16 word = g_u16(block + w);
        if ((word & 0xFF) >= kWeapons || (word >> 8) >= kSubWeapons) return false;
    }
    for (const InventorySlot& s : p.weapons)
        if (s.used && s.item >= kItemIds) return false;
    for (const InventorySlot& s : p.recovery)
        if (s.used && s.item >= kItemIds) return false;
    return g_u8(block + kMapRequestGroup) < kFlagGroups;
}

void Card_Apply(GuestAddr image) noexcept {
    g_write(kProgress, g_ptr(image + kImageProgress), kProgressBlockSize);
    g_write(kSaveMirror, g_ptr(image + kImageProgress), kProgressBlockSize);
}

u32 Save_FormatName(char* buffer, u32 size, const char* format, u32 slot) noexcept {
    if (!buffer || size == 0) return 0;
    const int n = std::snprintf(buffer, size, format, slot);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<u32>(n) < size ? static_cast<u32>(n) : size - 1;
}

u32 Card_ReadSlot(u32 slot, GuestAddr image) noexcept {
    const i32 file = OpenSlotFile(slot, [](GuestAddr name) noexcept { return Disc_Open(name); });
    if (file < 0) return kCardMissing;
    bool ok = Disc_Size(file) == kSaveImageSize;
    if (ok) ok = Disc_ReadGuest(file, image, kSaveImageSize) == kSaveImageSize;
    Disc_Close(file);
    // An all-zero image sums to its zero sum; no save lacks its magic.
    if (!ok || AllZero(image, kSaveImageSize) || !Card_Verify(image)) return kCardBroken;
    return Card_CheckProgress(image + kImageProgress) ? kCardValid : kCardBroken;
}

u32 Card_WriteSlot(u32 slot, GuestAddr image) noexcept {
    if (slot >= kSaveSlots) return 0;
    const i32 file = OpenSlotFile(slot, [](GuestAddr name) noexcept { return Disc_Create(name); });
    if (file < 0) return 0;
    const bool wrote = Disc_Write(file, image, kSaveImageSize) == kSaveImageSize;
    const bool placed = Disc_Close(file);
    if (!wrote || !placed) return 0;
    // Memory follows the disk: only a save in place changes the summary and mirror.
    g_write(SummaryAddr(slot), g_ptr(image + offsetof(SaveImage, summary)), sizeof(SaveSlotSummary));
    g_write(kSaveMirror, g_ptr(image + kImageProgress), kProgressBlockSize);
    return 1;
}

u32 Save_ScanTask(u32) noexcept {
    g_set_u8(kSaveExistsByte, 0);
    for (u32 n = 0; n < kSaveSlots; ++n) {
        char name[16];
        const u32 len = Save_FormatName(name, sizeof name, "SAVE%02u.DAT", n);
        const GuestAddr scratch = Scratch_Alloc(20);
        g_write(scratch, name, len + 1);
        SaveSlotFlags& flags = Flags(n);
        flags.has_file = flags.is_save = flags.broken = 0;
        const i32 file = Disc_Open(scratch);
        Scratch_Free(20);
        const GuestAddr summary = SummaryAddr(n);
        if (file < 0) {
            g_fill(summary, 0, sizeof(SaveSlotSummary));
            continue;
        }
        bool good = false;
        if (Disc_Size(file) == kSaveImageSize) {
            g_set_u8(kSaveExistsByte, 1);
            good = Disc_SeekStart(file, kSaveHeaderSumBytes) == 0 &&
                   Disc_ReadGuest(file, summary, sizeof(SaveSlotSummary)) == sizeof(SaveSlotSummary);
            // The slot panel names the room: a summary outside the room table is broken.
            const SaveSlotSummary& s = g_ref<SaveSlotSummary>(summary);
            good = good && RoomInRange(s.stage, s.room);
        }
        Disc_Close(file);
        flags.has_file = 1;
        flags.is_save = 1;
        if (!good) {
            // Never hidden: a file of another size or an unreadable summary shows as broken.
            flags.broken = 1;
            g_fill(summary, 0, sizeof(SaveSlotSummary));
        }
    }
    g_set_u32(VSN_GS_ADDR(game_mode), 0);
    for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed}) g_set_u16(pad, 0);
    Task_Change(rid::TitleTask);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_save_file, VSN_ROUTINE(Save_ScanTask));

// The title's Shift-JIS text: the product name padded to twelve full-width
// characters, then " ＮＯ．００ ［００：００：００］" with the digit places
// overwritten by the builder.
std::vector<u8> TitleTemplate() {
    std::vector<u8> t;
    auto wide = [&](u16 c) {
        t.push_back(static_cast<u8>(c >> 8));
        t.push_back(static_cast<u8>(c));
    };
    for (char c : std::string_view("VESSANE")) wide(static_cast<u16>(0x8260 + (c - 'A')));
    for (int i = 0; i < 6; ++i) wide(0x8140);
    wide(0x826D);  // Ｎ
    wide(0x826E);  // Ｏ
    wide(0x8144);  // ．
    wide(0x824F);
    wide(0x824F);
    wide(0x8140);
    wide(0x816D);  // ［
    wide(0x824F);
    wide(0x824F);
    wide(0x8146);  // ：
    wide(0x824F);
    wide(0x824F);
    wide(0x8146);
    wide(0x824F);
    wide(0x824F);
    wide(0x816E);  // ］
    t.push_back(0);
    return t;
}

VSN_IMAGE_TABLES(frontend_save_file) {
    const std::vector<u8> title = TitleTemplate();
    b.bytes(kSaveTitleTemplate, title.data(), static_cast<u32>(title.size()));
    std::vector<u8> digits;
    for (u32 d = 0; d < 10; ++d) {
        digits.push_back(0x82);
        digits.push_back(static_cast<u8>(0x4F + d));
    }
    b.bytes(kSaveDigits, digits.data(), static_cast<u32>(digits.size()));
    // The three icon sets are blank: no icon of the game's own is given.
    static const u8 kBlankIcons[3 * kSaveIconSetBytes] = {};
    b.bytes(kSaveIconSets, kBlankIcons, sizeof kBlankIcons);
    b.string(kSaveNameFormat, "SAVE%02d.DAT");
}

}  // namespace
