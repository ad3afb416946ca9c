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
