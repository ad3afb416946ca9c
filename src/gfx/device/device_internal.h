// Inside the device: its native state and the helpers its operations share
// (handle records, lazy pixel memory). Only the device's own files include it.
#pragma once
#include "gfx/device/device.h"

struct DeviceState {
    const HostGfxOps* host = nullptr;
    const DeviceOps* ops = nullptr;
    u32 render[kDevRenderStates] = {};
    u32 stage[kDevStages][kDevStageStates] = {};
    u32 texture = 0;              // stage-0 texture handle
    DevHandle* bound = nullptr;   // the surface record it stands for (nullptr: none), while
    bool bound_current = false;   // no record has been taken or freed since it was found
    HostTexture bound_texture{};  // the texture record of bound, made when it was found
    HostDrawState packed{};       // the draw-state record of the states above, while
    bool packed_current = false;  // no state has been set since it was made
    bool draw_ready = false;      // both current, bound (if any) with its pixels, the device's
                                  // own draw slot installed and a host draw: a draw needs nothing
                                  // but the host's draw
    u32 clear_colour = 0;         // 0xRRGGBB
    u32 surface_bytes = 0;
    u32 surface_peak = 0;
    DevHandle handles[kDevHandleCount + 1] = {};  // [0] is never used
};

extern DeviceState g_dev;

// The record of a valid handle that is not free, or nullptr.
DevHandle* Dev_Used(u32 h) noexcept;
// The record of a valid handle of kind 4, or nullptr.
DevHandle* Dev_Surface(u32 h) noexcept;
// Takes the lowest free record for a kind; 0 when none is free (reported once
// per run on stderr).
u32 Dev_TakeHandle(DevKind kind) noexcept;
// Makes a surface's zeroed pixel memory when it has none; false when the
// surface has no size or the memory cannot be made.
bool Dev_EnsurePixels(DevHandle& s) noexcept;
// Makes a surface's pixels current: the rectangle the host's texture alone
// holds is read back from the host into them. False as Dev_EnsurePixels.
bool Dev_SettlePixels(DevHandle& s) noexcept;
// The texture record of a surface as a draw hands it to the host.
HostTexture Dev_TextureRecord(const DevHandle& s) noexcept;
// Bytes of a surface's pixel memory: width x height x bytes per pixel.
u64 Dev_PixelBytes(const DevHandle& s) noexcept;
// Frees every handle's memory and clears the whole state but the log switch.
void Dev_Reset() noexcept;

// The device's own draw slot: TlVertex draws only.
u32 Dev_OwnDrawPrimitive(u32 type, u32 fvf, const TlVertex* v, u32 count, u32 flags);

// The host's draw with the texture of the bound surface r (nullptr:
// untextured), whose pixels are made; the record of r was made when it was
// found, and only its version and pixels move while it stays bound.
[[gnu::always_inline]] inline void Dev_HostDraw(const HostGfxOps& host, u32 type, const TlVertex* vertices, u32 count,
                                                DevHandle* r) noexcept {
    HostTexture& tex = g_dev.bound_texture;
    if (r != nullptr) {
        tex.version = r->version;
        tex.pixels = r->pixels;
    }
    host.draw(type, vertices, count, &g_dev.packed, r != nullptr ? &tex : nullptr);
}

// A ready draw (see draw_ready): the host's draw with the bound surface.
[[gnu::always_inline]] inline void Dev_ReadyDraw(u32 type, const TlVertex* vertices, u32 count) noexcept {
    Dev_HostDraw(*g_dev.host, type, vertices, count, g_dev.bound);
}

// A ready draw straight after another ready draw, with nothing run between
// but the host's own draw (which cannot reach the device): the bound
// surface's record still holds the version and pixels the last draw gave it.
[[gnu::always_inline]] inline void Dev_ReadyDrawAgain(u32 type, const TlVertex* vertices, u32 count) noexcept {
    g_dev.host->draw(type, vertices, count, &g_dev.packed, g_dev.bound != nullptr ? &g_dev.bound_texture : nullptr);
}

// Device_DrawTl in line for the walker when its draw is ready; false, having
// drawn nothing, otherwise.
[[gnu::always_inline]] inline bool Dev_DrawTlReady(u32 type, const TlVertex* vertices, u32 count) noexcept {
    if (!g_dev.draw_ready) return false;
    Dev_ReadyDraw(type, vertices, count);
    return true;
}
