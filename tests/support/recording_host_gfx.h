// A HostGfxOps table that records every call instead of drawing, for tests
// of the device and the walker: what was drawn, with which state, texture
// and vertices, in order.
#pragma once
#include <map>
#include <vector>

#include "guest/types.h"
#include "platform/host_gfx.h"

enum class HostCall { FrameHook, Clear, Draw, Present, ReadBack, DeleteTexture, Scissor, CopyToTexture, ReadTexture };

struct RecordedHostCall {
    HostCall kind = HostCall::FrameHook;
    // Clear: colour, depth, rgb. ReadBack: width, height, pitch. DeleteTexture: handle.
    // Scissor: x, y, w, h (as i32 bits). CopyToTexture: destination handle,
    // source handle (0: the picture), width, height. ReadTexture: handle,
    // width, height, pitch.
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
    // On: copy_to_texture copies into a texture store of its own (the picture
    // is read_back_pixel everywhere), read_texture reads from it, and a draw
    // of a texture the store holds at its version records the store's pixels
    // (as the GL would draw them). Off: copy_to_texture fails unrecorded, so the
    // device copies by memory.
    bool host_copies = false;
    // The texture store: the 16-bit pixels and the version of each handle's texture.
    struct StoredTexture {
        u32 version = 0;
        u32 width = 0, height = 0;
        std::vector<u16> pixels;
    };
    std::map<u32, StoredTexture> textures;
};
