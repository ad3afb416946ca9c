// The built-in data image: the initial contents of guest memory, every table
// the game keeps there at its address. Each module declares its own tables
// next to the code that uses them:
//
//   VSN_IMAGE_TABLES(flags) {
//       b.words(0x723C40, {...});
//   }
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

class ImageBuilder {
public:
    void bytes(GuestAddr a, std::initializer_list<u8> v);
    void bytes(GuestAddr a, const void* data, u32 n);
    void halves(GuestAddr a, std::initializer_list<u16> v);
    void words(GuestAddr a, std::initializer_list<u32> v);
    void words(GuestAddr a, std::span<const u32> v);
    // A text with its terminating zero at a fixed address.
    void string(GuestAddr a, std::string_view s);
    // A text in the string pool; returns its address. Equal texts share one copy.
    GuestAddr pool_string(std::string_view s);

    std::vector<ImageChunk> chunks() const;

private:
    struct Chunk {
        GuestAddr addr;
        std::vector<u8> data;
    };
    std::vector<Chunk> chunks_;
    GuestAddr pool_next_ = kPoolFirst;
    std::vector<std::pair<std::string, GuestAddr>> pool_;
};

using ImageTablesFn = void (*)(ImageBuilder&);

// Registers a module's table builder; used through VSN_IMAGE_TABLES.
struct ImageTablesReg {
    ImageTablesReg(const char* module, ImageTablesFn fn) noexcept;
};

#define VSN_IMAGE_TABLES(module)                                                   \
    static void module##_ImageTables(ImageBuilder& b);                             \
    static const ImageTablesReg module##_image_reg(#module, module##_ImageTables); \
    static void module##_ImageTables(ImageBuilder& b)

// Every chunk of the image, built on first use and kept.
const std::vector<ImageChunk>& Image_Chunks();
// Copies every chunk to its guest address.
void Image_Load() noexcept;
