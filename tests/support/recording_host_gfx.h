// A HostGfxOps table that records every call instead of drawing, for tests
// of the device and the walker: what was drawn, with which state, texture
// and vertices, in order.
#pragma once
#include <vector>

#include "guest/types.h"
#include "platform/host_gfx.h"

enum class HostCall { FrameHook, Clear, Draw, Present, ReadBack, DeleteTexture, Scissor };

struct RecordedHostCall {
    HostCall kind = HostCall::FrameHook;
    // Clear: colour, depth, rgb. ReadBack: width, height, pitch. DeleteTexture: handle.
    // Scissor: x, y, w, h (as i32 bits).
    u32 a = 0, b = 0, c = 0, d = 0;
    // Draw: primitive type, count, copies of the vertices, state and texture
    // (its pixels copied too: pitch x height bytes).
    u32 type = 0;
    u32 count = 0;
    std::vector<TlVertex> vertices;
    bool has_state = false;
    HostDrawState state{};
    bool has_texture = false;
    HostTexture texture{};
    std::vector<u8> pixels;
};

// While one exists, its table records into it (one at a time).
class RecordingHostGfx {
public:
    RecordingHostGfx();
    ~RecordingHostGfx();
    RecordingHostGfx(const RecordingHostGfx&) = delete;
    RecordingHostGfx& operator=(const RecordingHostGfx&) = delete;

    const HostGfxOps* ops() const;
    // The calls of one kind, in order.
    std::vector<const RecordedHostCall*> Of(HostCall kind) const;
    // The last call of a kind, or nullptr.
    const RecordedHostCall* Last(HostCall kind) const;

    std::vector<RecordedHostCall> calls;
    // Read-back fills every delivered pixel with this value.
    u16 read_back_pixel = 0x8000;
    // Draws copy the bound texture's pixels (off: only the texture record).
    bool copy_pixels = true;
};
