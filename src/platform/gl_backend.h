// Inside the platform: how the window starts and stops the OpenGL back end
// that serves the HostGfxOps table.
#pragma once
#include <cstdint>
#include "platform/host_gfx.h"

using GlFogCoordFn = void (*)(float);

// Starts the back end on the current context: the base picture size the
// vertices are given in and the glFogCoordf entry point (nullptr: none).
void GlBackend_Start(std::int32_t base_w, std::int32_t base_h, GlFogCoordFn fog_coord) noexcept;
// Deletes every GL texture of the texture table and empties it.
void GlBackend_Stop() noexcept;
// The same for a running back end: for a fresh device on the same context,
// which numbers its handles and versions from the start again, so a kept
// texture of an old handle would pass for the new one's.
void GlBackend_DropTextures() noexcept;
// Whether present hands the frame to the driver after the swap: for a window
// system whose swap does not (SDL's offscreen driver queues every frame's
// commands and memory grows with each pass); off by default, so a windowed
// swap costs nothing more.
void GlBackend_SetFlushAfterSwap(bool on) noexcept;
// The table of the operations.
const HostGfxOps* GlBackend_Ops() noexcept;
// Sends the draws the back end still holds: for GL calls made outside it.
void GlBackend_Flush() noexcept;
// Whether consecutive draws of one primitive type, state and texture go to
// the GL as one vertex-array draw (on at the start); the picture is the same
// either way.
void GlBackend_SetBatching(bool on) noexcept;
// Whether copy_to_texture copies on the GL side: -1 (the start) unless the
// renderer draws on the CPU, where the read-back through memory is cheaper;
// 0 never; 1 whenever the GL offers framebuffer objects and fragment
// programs. It fails otherwise, and the device copies by memory.
void GlBackend_SetTextureCopies(int mode) noexcept;
