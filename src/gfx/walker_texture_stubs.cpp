// Temporary stand-ins for the video-memory module's routines: each reports
// itself once and leaves the primitive untextured.
#include "gfx/walker_texture_stubs.h"

#include "gfx/device.h"
#include "guest/routines.h"

u32 Tex_Bind(u32, u32) noexcept {
    Routine_ReportMissing("Tex_Bind");
    // Drops whatever texture an earlier primitive left current, so this one is not drawn with it.
    Device_SetTexture(0, 0);
    return 0;
}

GuestAddr Palette_Get(u32) noexcept {
    Routine_ReportMissing("Palette_Get");
    return 0;
}

void Vram_Move(GuestAddr, i32, i32) noexcept { Routine_ReportMissing("Vram_Move"); }

void Vram_Copy(GuestAddr, i32, i32) noexcept { Routine_ReportMissing("Vram_Copy"); }

u32 Glyph_Bind(u32, u32) noexcept {
    Routine_ReportMissing("Glyph_Bind");
    Device_SetTexture(0, 0);
    // The no-glyph result; 0 would read as a record number.
    return 256;
}

u32 Image_Bind(u32, u32, u32) noexcept {
    Routine_ReportMissing("Image_Bind");
    Device_SetTexture(0, 0);
    // Nonzero means no texture here, the reverse of Tex_Bind, where 0 does.
    return 1;
}

void Screen_Capture() noexcept { Routine_ReportMissing("Screen_Capture"); }
