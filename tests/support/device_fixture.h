// A fresh guest machine and a device started on the recording host table,
// with the start-up's own host calls forgotten; small helpers to make
// surfaces, reach their pixels and draw.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device/device.h"
#include "guest/memory.h"
#include "support/guest_machine.h"
#include "support/recording_host_gfx.h"

namespace devtest {

inline constexpr GuestAddr kVertexScratch = 0x600000;

inline DevSurfaceDesc Desc(u32 w, u32 h, u32 bits) {
    DevSurfaceDesc d{};
    d.size = sizeof d;
    d.width = w;
    d.height = h;
    d.format.size = sizeof d.format;
    d.format.bit_count = bits;
    return d;
}

// A surface of w x h with bpp bytes a pixel; 0 when the device refuses it.
inline u32 NewSurface(u32 w, u32 h, u32 bpp) {
    const DevSurfaceDesc d = Desc(w, h, 8 * bpp);
    u32 out = 0xDEAD;
    if (Device_CreateSurface(&d, &out) != 0) return 0;
    return out;
}

// The pixel memory of a surface through Lock (nullptr when the lock fails).
inline u8* Pixels(u32 surface) {
    DevSurfaceDesc d{};
    if (Device_Lock(surface, nullptr, &d, 1) != 0) return nullptr;
    return static_cast<u8*>(d.surface);
}

inline u32 Get(u32 surface, u32 x, u32 y) {
    const DevHandle* s = Dev_Handle(surface);
    u32 v = 0;
    std::memcpy(&v, s->pixels + (y * s->width + x) * s->bytes_per_pixel, s->bytes_per_pixel);
    return v;
}

inline void Put(u32 surface, u32 x, u32 y, u32 v) {
    u8* p = Pixels(surface);
    const DevHandle* s = Dev_Handle(surface);
    std::memcpy(p + (y * s->width + x) * s->bytes_per_pixel, &v, s->bytes_per_pixel);
}

inline TlVertex Vertex(f32 x, f32 y, u32 diffuse = 0xFF808080) {
    return TlVertex{x, y, 0.5f, 1.0f, diffuse, 0xFF000000, 0.25f, 0.75f};
}

class DeviceTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        Gfx_Start(rec.ops(), 640, 480);
        rec.calls.clear();
    }

    // One triangle from guest memory; the host's record of it, or nullptr.
    const RecordedHostCall* DrawTriangle() {
        const TlVertex v[3] = {Vertex(1, 2), Vertex(30, 4), Vertex(5, 60)};
        g_write(kVertexScratch, v, sizeof v);
        const size_t before = rec.Of(HostCall::Draw).size();
        Device_DrawPrimitive(kPrimTriangleList, kDevFvfTl, kVertexScratch, 3, 0);
        return rec.Of(HostCall::Draw).size() > before ? rec.Last(HostCall::Draw) : nullptr;
    }

    RecordingHostGfx rec;
};

}  // namespace devtest
