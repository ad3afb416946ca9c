// The built-in data image: the initial contents of guest memory, every table
// the game keeps there at its address. Each module declares its own tables
// next to the code that uses them:
//
//   VSN_IMAGE_TABLES(flags) {
//       b.words(0x723C40, {...});
//   }
//
// A table of routine ids is written with b.ids (or, for the id field of a
// table of records, declared with b.id_fields), so that a test can check each
// entry against the routine table.
//
// Strings without a fixed address go to the string pool 0x4E0000..0x4FFFFF.
// Modules are built in the order of their names, so pool addresses are the
// same in every run.
#pragma once
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "guest/types.h"

inline constexpr GuestAddr kImageFirst = 0x7031AB;
inline constexpr GuestAddr kImageLast = 0x743C7F;  // inclusive
inline constexpr GuestAddr kPoolFirst = 0x4E0000;
inline constexpr GuestAddr kPoolEnd = 0x500000;  // one past the pool

struct ImageChunk {
    GuestAddr addr;
    u32 length;
    const u8* bytes;
};

// One table of routine ids in the image: `count` ids from `addr`, `stride`
// bytes apart (4 for a plain table of ids).
struct ImageIdTable {
    const char* module;
    GuestAddr addr;
    u32 count;
    u32 stride;
};

class ImageBuilder {
   public:
    void bytes(GuestAddr a, std::initializer_list<u8> v);
    void bytes(GuestAddr a, const void* data, u32 n);
    void halves(GuestAddr a, std::initializer_list<u16> v);
    void words(GuestAddr a, std::initializer_list<u32> v);
    void words(GuestAddr a, std::span<const u32> v);
    // A table of routine ids: written as words, and declared as a table of
    // ids (Image_IdTables) so that every entry can be checked against the
    // routine table.
    void ids(GuestAddr a, std::initializer_list<u32> v);
    void ids(GuestAddr a, std::span<const u32> v);
    // Declares `count` routine ids already written from `first`, `stride`
    // bytes apart: the id field of each record of a table of records.
    void id_fields(GuestAddr first, u32 count, u32 stride);
    // A text with its terminating zero at a fixed address.
    void string(GuestAddr a, std::string_view s);
    // A text in the string pool; returns its address. Equal texts share one copy.
    GuestAddr pool_string(std::string_view s);

    // The module whose builder runs now: it names the id tables declared.
    void set_module(const char* m) { module_ = m; }
    std::vector<ImageChunk> chunks() const;
    const std::vector<ImageIdTable>& id_tables() const { return id_tables_; }

   private:
    struct Chunk {
        GuestAddr addr;
        std::vector<u8> data;
    };
    std::vector<Chunk> chunks_;
    std::vector<ImageIdTable> id_tables_;
    const char* module_ = "";
    GuestAddr pool_next_ = kPoolFirst;
    std::vector<std::pair<std::string, GuestAddr>> pool_;
};

using ImageTablesFn = void (*)(ImageBuilder&);

// Registers a module's table builder; used through VSN_IMAGE_TABLES.
struct ImageTablesReg {
    ImageTablesReg(const char* module, ImageTablesFn fn) noexcept;
};

#define VSN_IMAGE_TABLES(module) \
    static void module##_ImageTables(ImageBuilder& b); \
    static const ImageTablesReg module##_image_reg(#module, module##_ImageTables); \
    static void module##_ImageTables(ImageBuilder& b)

// Every chunk of the image, built on first use and kept.
const std::vector<ImageChunk>& Image_Chunks();
// Every table of routine ids the modules declared, in the order they were
// built.
const std::vector<ImageIdTable>& Image_IdTables();
// Copies every chunk to its guest address.
void Image_Load() noexcept;
