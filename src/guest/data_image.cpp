// Building the data image from the modules' table builders, and loading it.
#include "guest/data_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guest/memory.h"

namespace {
// Gathers the table builders that modules register from static constructors, and turns them into
// one list of addressed byte chunks. The first request for the chunks runs the builders in name
// order against a single shared ImageBuilder, which owns the bytes, the id table records and the
// string pool. Later requests reuse that result, and loading writes it to guest memory, so a
// builder registered after the first request is left out.
struct Reg {
    const char* module;
    ImageTablesFn fn;
};

// A function-local static exists before its first use, whichever source file's registration object
// is constructed first.
std::vector<Reg>& Registry() {
    static std::vector<Reg> regs;
    return regs;
}
}  // namespace

ImageTablesReg::ImageTablesReg(const char* module, ImageTablesFn fn) noexcept { Registry().push_back({module, fn}); }

void ImageBuilder::bytes(GuestAddr a, const void* data, u32 n) {
    const u8* p = static_cast<const u8*>(data);
    chunks_.push_back({a, std::vector<u8>(p, p + n)});
}

void ImageBuilder::bytes(GuestAddr a, std::initializer_list<u8> v) { bytes(a, v.begin(), static_cast<u32>(v.size())); }

void ImageBuilder::halves(GuestAddr a, std::initializer_list<u16> v) {
    std::vector<u8> d(v.size() * 2);
    size_t i = 0;
    for (u16 h : v) {
        // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
        d[i++] = static_cast<u8>(h);
        d[i++] = static_cast<u8>(h >> 8);
    }
    chunks_.push_back({a, std::move(d)});
}

void ImageBuilder::words(GuestAddr a, std::span<const u32> v) {
    std::vector<u8> d(v.size() * 4);
    size_t i = 0;
    for (u32 w : v) {
        for (int k = 0; k < 4; ++k) d[i++] = static_cast<u8>(w >> (8 * k));
    }
    chunks_.push_back({a, std::move(d)});
}

void ImageBuilder::words(GuestAddr a, std::initializer_list<u32> v) {
    words(a, std::span<const u32>(v.begin(), v.size()));
}

void ImageBuilder::ids(GuestAddr a, std::span<const u32> v) {
    words(a, v);
    id_fields(a, static_cast<u32>(v.size()), 4);
}

void ImageBuilder::ids(GuestAddr a, std::initializer_list<u32> v) { ids(a, std::span<const u32>(v.begin(), v.size())); }

// Records only where the ids lie and writes no bytes; module_ must already name the running
// builder.
void ImageBuilder::id_fields(GuestAddr first, u32 count, u32 stride) {
    id_tables_.push_back({module_, first, count, stride});
}

void ImageBuilder::string(GuestAddr a, std::string_view s) {
    std::vector<u8> d(s.begin(), s.end());
    d.push_back(0);
    chunks_.push_back({a, std::move(d)});
}

GuestAddr ImageBuilder::pool_string(std::string_view s) {
    for (const auto& [text, addr] : pool_)
        if (text == s) return addr;
    const u32 n = static_cast<u32>(s.size()) + 1;
    // n counts the terminator, and a text may end exactly at kPoolEnd. Texts are packed unaligned:
    // after "cat" at 0x4E0000 the next starts at 0x4E0004.
    if (pool_next_ + n > kPoolEnd) {
        std::fprintf(stderr, "data image: string pool full\n");
        std::abort();
    }
    const GuestAddr a = pool_next_;
    string(a, s);
    pool_.emplace_back(std::string(s), a);
    pool_next_ += n;
    return a;
}

// The returned entries point into chunks_, so the builder must outlive them.
std::vector<ImageChunk> ImageBuilder::chunks() const {
    std::vector<ImageChunk> out;
    out.reserve(chunks_.size());
    for (const auto& c : chunks_) out.push_back({c.addr, static_cast<u32>(c.data.size()), c.data.data()});
    return out;
}

namespace {
ImageBuilder& ImageBuilderOfTheImage() {
    static ImageBuilder builder;
    return builder;
}
}  // namespace

// Runs every module's builder in the order of the module names.
const std::vector<ImageChunk>& Image_Chunks() {
    ImageBuilder& builder = ImageBuilderOfTheImage();
    static const std::vector<ImageChunk> chunks = [&builder] {
        std::vector<Reg> regs = Registry();
        // Registration order across source files is not fixed, and pool addresses depend on build
        // order, hence the sort by text.
        std::stable_sort(regs.begin(), regs.end(),
                         [](const Reg& a, const Reg& b) { return std::strcmp(a.module, b.module) < 0; });
        for (const Reg& r : regs) {
            builder.set_module(r.module);
            r.fn(builder);
        }
        return builder.chunks();
    }();
    return chunks;
}

const std::vector<ImageIdTable>& Image_IdTables() {
    // Makes sure the builders have run; before that the id list is empty.
    Image_Chunks();
    return ImageBuilderOfTheImage().id_tables();
}

void Image_Load() noexcept {
    // Chunks go out in build order, so where two overlap the later one wins.
    for (const ImageChunk& c : Image_Chunks()) g_write(c.addr, c.bytes, c.length);
}
