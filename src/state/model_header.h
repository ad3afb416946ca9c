// ModelHeader: the head of a body model in the guest data loaded with an
// object's file, followed by one 20-byte entry per part. Model set-up builds
// the part chain from the entries; the scene drawing reads the vertex and
// normal lists and the entries' remaining bytes.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct ModelHeader {
    GuestAddr vertices;  // +0x00: vertex list
    GuestAddr normals;   // +0x04: normal list
    u8 unused08[0x0C];   // +0x08
    u32 part_count;      // +0x14: 1 to 31 in well-formed data
    u16 tpage;           // +0x18: texture page, copied to the object
    u16 clut;            // +0x1A: CLUT, copied to the object
};

struct ModelPartEntry {
    i16 offset[3];      // +0x00: offset from the parent
    i8 parent;          // +0x06: index of the parent entry; negative: the object itself
    u8 vertex_triples;  // +0x07: copied to PartRecord +0x62
    GuestAddr tris;     // +0x08: triangle list (12-byte records)
    GuestAddr quads;    // +0x0C: quad list (16-byte records)
    u16 tri_count;      // +0x10
    u16 quad_count;     // +0x12
};

#pragma pack(pop)

static_assert(sizeof(ModelHeader) == 0x1C);
static_assert(offsetof(ModelHeader, part_count) == 0x14);
static_assert(offsetof(ModelHeader, tpage) == 0x18);
static_assert(offsetof(ModelHeader, clut) == 0x1A);
static_assert(sizeof(ModelPartEntry) == 20);
static_assert(offsetof(ModelPartEntry, parent) == 6);
static_assert(offsetof(ModelPartEntry, vertex_triples) == 7);
static_assert(offsetof(ModelPartEntry, tris) == 8);
static_assert(offsetof(ModelPartEntry, quads) == 12);
static_assert(offsetof(ModelPartEntry, tri_count) == 16);
static_assert(offsetof(ModelPartEntry, quad_count) == 18);

inline constexpr u32 kModelMaxParts = 31;

// The part entry j of a model.
inline GuestAddr ModelPartEntryAddr(GuestAddr model, u32 j) noexcept {
    return model + sizeof(ModelHeader) + j * sizeof(ModelPartEntry);
}
inline ModelHeader& ModelAt(GuestAddr a) noexcept { return g_ref<ModelHeader>(a); }
inline ModelPartEntry& ModelPartAt(GuestAddr model, u32 j) noexcept {
    return g_ref<ModelPartEntry>(ModelPartEntryAddr(model, j));
}
