// DocumentEntry: the document table (guest 0x704628, 48 entries of 8 bytes),
// entry d for document item id 80 + d: the GameText of its title and of its
// body. The documents screen reads it; the pick-up screen files a document
// by its number.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct DocumentEntry {
    GuestAddr title;  // +0: GameText of the title
    GuestAddr body;   // +4: GameText of the body
};

#pragma pack(pop)

static_assert(sizeof(DocumentEntry) == 8);
static_assert(offsetof(DocumentEntry, title) == 0);
static_assert(offsetof(DocumentEntry, body) == 4);

inline constexpr GuestAddr kDocumentTable = 0x704628;
inline constexpr u32 kDocumentEntries = 48;
inline constexpr u32 kFirstDocumentItem = 80;  // item id of document 0

// The guest address of document d's entry (d taken as a byte, as the menu block holds it).
constexpr GuestAddr DocumentEntry_Addr(u32 d) noexcept { return kDocumentTable + sizeof(DocumentEntry) * (d & 0xFF); }
