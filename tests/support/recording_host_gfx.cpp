// The recording HostGfxOps table.
#include "support/recording_host_gfx.h"

#include <cassert>
#include <cstring>

namespace {
// The table's entries take no recorder argument, so they reach the live recorder through this
// pointer, which the constructor sets and the destructor clears. While it is null, Add drops the
// call and Stored finds nothing.
RecordingHostGfx* g_rec = nullptr;

RecordedHostCall Make(HostCall kind) {
    RecordedHostCall c;
    c.kind = kind;
    return c;
}

void Add(RecordedHostCall c) {
    if (g_rec != nullptr) g_rec->calls.push_back(std::move(c));
}

void RecFrameHook() { Add(Make(HostCall::FrameHook)); }

void RecClear(u32 colour, u32 depth, u32 rgb) {
    RecordedHostCall c = Make(HostCall::Clear);
    c.a = colour;
    c.b = depth;
    c.c = rgb;
    Add(std::move(c));
}

// The store's texture of a handle, or nullptr.
RecordingHostGfx::StoredTexture* Stored(u32 handle) {
    if (g_rec == nullptr) return nullptr;
    // A find, not operator[], so that looking up an unknown handle leaves no empty entry in the
    // store.
    const auto it = g_rec->textures.find(handle);
    return it != g_rec->textures.end() ? &it->second : nullptr;
}

void RecDraw(u32 type, const TlVertex* v, u32 count, const HostDrawState* st, const HostTexture* tex) {
    RecordedHostCall c = Make(HostCall::Draw);
    c.type = type;
    c.count = count;
    if (v != nullptr) c.vertices.assign(v, v + count);
    if (st != nullptr) {
        c.has_state = true;
        c.state = *st;
    }
    if (tex != nullptr) {
        c.has_texture = true;
        // The copied record still carries the caller's pixel pointer, so tests should read
        // c.pixels, which stays as it was at the draw.
        c.texture = *tex;
        const RecordingHostGfx::StoredTexture* held = Stored(tex->handle);
        // At an equal version the store wins, because a host copy changes only the store and
        // leaves the record's own memory as it was.
        if (held != nullptr && held->version == tex->version && g_rec->copy_pixels) {
            const u8* p = reinterpret_cast<const u8*>(held->pixels.data());
            // Stored rows are packed: a 100 x 10 texture with a pitch of 256 gives 2000 bytes
            // here, but 2560 from the record's memory below.
            c.pixels.assign(p, p + held->pixels.size() * 2);
        } else if (tex->pixels != nullptr && (g_rec == nullptr || g_rec->copy_pixels)) {
            const u8* p = static_cast<const u8*>(tex->pixels);
            c.pixels.assign(p, p + size_t{tex->pitch} * tex->height);
        }
    }
    Add(std::move(c));
}

void RecPresent() { Add(Make(HostCall::Present)); }

void RecReadBack(void* buffer, u32 width, u32 height, u32 pitch) {
    RecordedHostCall c = Make(HostCall::ReadBack);
    c.a = width;
    c.b = height;
    c.c = pitch;
    if (g_rec != nullptr && buffer != nullptr) {
        // The pitch counts bytes, so pixel (3, 2) at a pitch of 640 lands at byte 1286; bytes
        // between a row's end and the pitch stay untouched.
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                std::memcpy(static_cast<u8*>(buffer) + size_t{y} * pitch + size_t{x} * 2, &g_rec->read_back_pixel, 2);
    }
    Add(std::move(c));
}

void RecDeleteTexture(u32 handle) {
    RecordedHostCall c = Make(HostCall::DeleteTexture);
    c.a = handle;
    if (g_rec != nullptr) g_rec->textures.erase(handle);
    Add(std::move(c));
}

void RecScissor(i32 x, i32 y, i32 w, i32 h) {
    RecordedHostCall c = Make(HostCall::Scissor);
    c.a = static_cast<u32>(x);
    c.b = static_cast<u32>(y);
    c.c = static_cast<u32>(w);
    c.d = static_cast<u32>(h);
    Add(std::move(c));
}

// The store's texture of a record, taken from its pixels when the store holds
// no texture of the handle or an older version (as the GL uploads it).
RecordingHostGfx::StoredTexture& Bound(const HostTexture& t) {
    // Needs a live recorder. A new handle gets an empty entry here, which the test below then
    // fills.
    RecordingHostGfx::StoredTexture& s = g_rec->textures[t.handle];
    if (s.pixels.empty() || s.version != t.version) {
        s.version = t.version;
        s.width = t.width;
        s.height = t.height;
        // Zeroed first, so a record without pixels yields a texture of zeros.
        s.pixels.assign(size_t{t.width} * t.height, 0);
        for (u32 y = 0; y < t.height && t.pixels != nullptr; ++y)
            std::memcpy(&s.pixels[size_t{y} * t.width], static_cast<const u8*>(t.pixels) + size_t{y} * t.pitch,
                        size_t{t.width} * 2);
    }
    return s;
}

// Off, the copy fails before it is recorded: the call sequence is the one of
// a host without it.
u32 RecCopyToTexture(const HostTexture* dst, u32 new_version, const HostTexture* src, u32 width, u32 height) {
    if (g_rec == nullptr || !g_rec->host_copies) return 0;
    RecordedHostCall c = Make(HostCall::CopyToTexture);
    c.a = dst != nullptr ? dst->handle : 0;
    c.b = src != nullptr ? src->handle : 0;
    c.c = width;
    c.d = height;
    // Recorded before the checks below, so a recorded copy may still have returned 0.
    Add(std::move(c));
    if (dst == nullptr || dst->bytes_per_pixel != 2) return 0;
    if (width > dst->width || height > dst->height) return 0;
    if (src != nullptr && (src->bytes_per_pixel != 2 || width > src->width || height > src->height)) return 0;
    std::vector<u16> from;
    // Taken by value before the destination is bound: if both records name one handle at different
    // versions, binding the destination refills the entry the source was read from.
    if (src != nullptr) from = Bound(*src).pixels;
    RecordingHostGfx::StoredTexture& to = Bound(*dst);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            to.pixels[size_t{y} * to.width + x] = src != nullptr ? from[size_t{y} * src->width + x]
                                                                 : g_rec->read_back_pixel;
    // Moves the store from the record's version to the new one: after a copy from 4 to 5, a draw
    // at 5 gets the stored pixels, while one at 4 falls back to its record's memory.
    to.version = new_version;
    return 1;
}

u32 RecReadTexture(u32 handle, void* buffer, u32 width, u32 height, u32 pitch) {
    RecordedHostCall c = Make(HostCall::ReadTexture);
    c.a = handle;
    c.b = width;
    c.c = height;
    c.d = pitch;
    Add(std::move(c));
    const RecordingHostGfx::StoredTexture* s = Stored(handle);
    // No version is compared: whatever the store holds for the handle is read, and a request
    // larger than the texture fails instead of being clipped.
    if (s == nullptr || buffer == nullptr || width > s->width || height > s->height) return 0;
    for (u32 y = 0; y < height; ++y)
        std::memcpy(static_cast<u8*>(buffer) + size_t{y} * pitch, &s->pixels[size_t{y} * s->width], size_t{width} * 2);
    return 1;
}

// Filled by position, so the order must follow HostGfxOps; swapping RecFrameHook and RecPresent,
// which share a signature, would still compile.
const HostGfxOps kRecOps = {RecFrameHook,     RecClear,   RecDraw,          RecPresent,    RecReadBack,
                            RecDeleteTexture, RecScissor, RecCopyToTexture, RecReadTexture};
}  // namespace

RecordingHostGfx::RecordingHostGfx() {
    assert(g_rec == nullptr && "one RecordingHostGfx at a time");
    g_rec = this;
}

RecordingHostGfx::~RecordingHostGfx() {
    if (g_rec == this) g_rec = nullptr;
}

const HostGfxOps* RecordingHostGfx::ops() const { return &kRecOps; }

// The pointers lead into calls, so a call recorded later may invalidate them; fetch them again
// after more drawing.
std::vector<const RecordedHostCall*> RecordingHostGfx::Of(HostCall kind) const {
    std::vector<const RecordedHostCall*> out;
    for (const RecordedHostCall& c : calls)
        if (c.kind == kind) out.push_back(&c);
    return out;
}

const RecordedHostCall* RecordingHostGfx::Last(HostCall kind) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}
