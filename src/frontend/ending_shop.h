// The character shop, the last step of the ending: the points earned in all
// buy the playable characters of the extra modes, one unlock bit each. The
// shop's state runs on CostumeWork (EndingWork +0x9C) except its last,
// Costume_End, which finishes the ending's step on EndingWork itself. The
// portraits, the owned marks and the cursor are SpriteTable records.
#pragma once
#include "frontend/title.h"
#include "guest/loader.h"
#include "guest/types.h"
#include "state/ending_work.h"

#pragma pack(push, 1)
// One character of the shop (12 at kCostumeTable, entry k for unlock bit k).
struct CostumeEntry {
    GuestAddr list;      // +0x00: the portrait's frame list (shop data file)
    GuestAddr list2;     // +0x04: a second frame list, unused by the shop
    i16 x, y;            // +0x08
    u16 vram_x, vram_y;  // +0x0C: the portrait texture's place in video memory
    u32 price;           // +0x10
    GuestAddr name;      // +0x14: GameText
};
#pragma pack(pop)
static_assert(sizeof(CostumeEntry) == 24);
static_assert(offsetof(CostumeEntry, price) == 0x10);

inline constexpr GuestAddr kCostumeTable = 0x721498;
inline constexpr u32 kCostumeCount = 12;
inline constexpr GuestAddr kCostumeRunStates = 0x7215B8;  // Pick, Buy, Check, Done
inline constexpr GuestAddr kCostumeStates = 0x7215C8;     // Init, Run, Exit, End
inline constexpr GuestAddr kCostumeNameStory1 = 0x7288C8, kCostumeNameStory2 = 0x7288D2, kCostumeNameStory3 = 0x7288DC;
inline constexpr GuestAddr kCostumeAskText = 0x7288E6, kCostumeModeText = 0x728902, kCostumePoorText = 0x728922;
inline constexpr GuestAddr kCostumeCursorList = kTitlePicture, kCostumeMarkList = 0x600068, kCostumeExitList = 0x600070;
inline constexpr u32 kCostumeGameMode = 26;

// The unlock bits a difficulty's shop can offer (0x1F, 0x3FF, 0xFFF).
u32 Costume_DifficultyMask(u32 difficulty) noexcept;

// Ending step 5 (argument: EndingWork's address).
u32 End_Shop(u32 work) noexcept;
// The rest take CostumeWork's address, except Costume_End (EndingWork's).
u32 Costume_Build(u32 cw) noexcept;
u32 Costume_Init(u32 cw) noexcept;
u32 Costume_Run(u32 cw) noexcept;
u32 Costume_Exit(u32 cw) noexcept;
u32 Costume_End(u32 work) noexcept;
u32 Costume_Pick(u32 cw) noexcept;
u32 Costume_Buy(u32 cw) noexcept;
u32 Costume_Check(u32 cw) noexcept;
u32 Costume_Done(u32 cw) noexcept;
