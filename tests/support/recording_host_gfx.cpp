// The recording HostGfxOps table.
#include "support/recording_host_gfx.h"

#include <cassert>
#include <cstring>

namespace {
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
        c.texture = *tex;
        if (tex->pixels != nullptr && (g_rec == nullptr || g_rec->copy_pixels)) {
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
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                std::memcpy(static_cast<u8*>(buffer) + size_t{y} * pitch + size_t{x} * 2, &g_rec->read_back_pixel, 2);
    }
    Add(std::move(c));
}

void RecDeleteTexture(u32 handle) {
    RecordedHostCall c = Make(HostCall::DeleteTexture);
    c.a = handle;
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

const HostGfxOps kRecOps = {RecFrameHook, RecClear, RecDraw, RecPresent, RecReadBack, RecDeleteTexture, RecScissor};
}  // namespace

RecordingHostGfx::RecordingHostGfx() {
    assert(g_rec == nullptr && "one RecordingHostGfx at a time");
    g_rec = this;
}

RecordingHostGfx::~RecordingHostGfx() {
    if (g_rec == this) g_rec = nullptr;
}

const HostGfxOps* RecordingHostGfx::ops() const { return &kRecOps; }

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
