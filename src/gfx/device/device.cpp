// The emulated device: handle table, lazy surface memory, stored states, the
// draw hand-over to the host, Release, the DeviceOps table and the forwarders
// the graphics layer calls.
#include "gfx/device/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/device/device_internal.h"
#include "guest/memory.h"

DeviceState g_dev;

namespace {

bool g_surflog = false;
bool g_no_handle_reported = false;

// Handles 1..2047 name records; 0 and anything above name nothing.
bool ValidHandle(u32 h) noexcept { return h >= 1 && h <= kDevHandleCount; }

// VSN_SURFLOG: the total in KB, then every surface with memory in handle order.
void LogSurfaces() noexcept {
    std::string line = "surfaces " + std::to_string(g_dev.surface_bytes / 1024) + " KB:";
    char item[48];
    for (u32 h = 1; h <= kDevHandleCount; ++h) {
        const DevHandle& s = g_dev.handles[h];
        if (s.kind != kDevSurface || s.pixels == nullptr) continue;
        std::snprintf(item, sizeof item, " %ux%ux%u", s.width, s.height, s.bytes_per_pixel);
        line += item;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// ---- slots --------------------------------------------------------------------

// 0, 1: scenes hold nothing back.
u32 Op_BeginScene() { return 0; }
u32 Op_EndScene() { return 0; }

// 2: stores the value of a render state 0..255.
u32 Op_SetRenderState(u32 state, u32 value) {
    if (state < kDevRenderStates) g_dev.render[state] = value;
    g_dev.packed_current = g_dev.draw_ready = false;
    return 0;
}

// The draw itself (Dev_Submit), in line where the walker's draws come in.
[[gnu::always_inline]] inline void Submit(u32 type, const TlVertex* vertices, u32 count) noexcept;
}  // namespace

// 3: TlVertex draws only.
u32 Dev_OwnDrawPrimitive(u32 type, u32 fvf, const TlVertex* v, u32 count, u32 /*flags*/) {
    if (fvf == kDevFvfTl) Submit(type, v, count);
    return 0;
}

namespace {

// 4: a run of a vertex buffer that lies inside its count.
u32 Op_DrawPrimitiveVB(u32 type, u32 buffer, u32 first, u32 count, u32 /*flags*/) {
    DevHandle* b = Dev_Used(buffer);
    if (b == nullptr || b->kind != kDevVertexBuffer || b->vertices == nullptr) return 0;
    if (u64{first} + count > b->vertex_count) return 0;
    Dev_Submit(type, b->vertices + first, count);
    return 0;
}

// 5: stage 0 only.
u32 Op_SetTexture(u32 stage, u32 handle) {
    if (stage == 0 && handle != g_dev.texture) {
        g_dev.texture = handle;
        g_dev.bound_current = g_dev.draw_ready = false;
    }
    return 0;
}

// 6: stages 0 and 1, states 0..31.
u32 Op_SetTextureStageState(u32 stage, u32 state, u32 value) {
    if (stage < kDevStages && state < kDevStageStates) g_dev.stage[stage][state] = value;
    g_dev.packed_current = g_dev.draw_ready = false;
    return 0;
}

// 7: the rectangles are not looked at: the whole picture is cleared.
u32 Op_Clear(u32 /*count*/, const DevRect* /*rects*/, u32 flags) {
    if (g_dev.host != nullptr && g_dev.host->clear != nullptr)
        g_dev.host->clear(flags & 1, (flags >> 1) & 1, g_dev.clear_colour);
    return 0;
}

// 8: viewport selection does nothing.
u32 Op_SetViewport(u32 /*viewport*/, u32 /*value*/) { return 0; }

// One diffuse channel clamped to 0..1 (not a number counts as 0) as a byte.
u32 ChannelByte(f32 c) noexcept {
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 1.0f) c = 1.0f;
    return static_cast<u32>(c * 255.0f + 0.5f);
}

// 9: the clear colour from the material's diffuse colour.
u32 Op_SetMaterial(u32 /*handle*/, const DevMaterial* m) {
    if (m == nullptr) return 0;
    g_dev.clear_colour = ChannelByte(m->diffuse_r) << 16 | ChannelByte(m->diffuse_g) << 8 | ChannelByte(m->diffuse_b);
    return 0;
}

// 10: a surface record of the described size; its memory comes on first need.
u32 Op_CreateSurface(const DevSurfaceDesc* d, u32* out) {
    const u32 h = d != nullptr ? Dev_TakeHandle(kDevSurface) : 0;
    if (out != nullptr) *out = h;
    if (h == 0) return 1;
    DevHandle& s = g_dev.handles[h];
    s.width = d->width;
    s.height = d->height;
    s.bytes_per_pixel = d->format.bit_count > 16 ? 4 : 2;
    return 0;
}

// 11: the alias record is taken first; it stays taken when the surface is not
// valid.
u32 Op_GetAttachedSurface(u32 surface, u32 /*caps*/, u32* out) {
    const u32 h = Dev_TakeHandle(kDevAlias);
    if (h != 0 && Dev_Used(surface) != nullptr) {
        g_dev.handles[h].aliased = surface;
        g_dev.bound_current = g_dev.draw_ready = false;
        if (out != nullptr) *out = h;
        return 0;
    }
    if (out != nullptr) *out = 0;
    return 1;
}

// 12: the host forgets the surface's texture first; aliases of it stay as they are.
u32 Op_Release(u32 handle) {
    DevHandle* r = Dev_Used(handle);
    if (r == nullptr) return 0;
    if (r->kind == kDevSurface) {
        if (g_dev.host != nullptr && g_dev.host->delete_texture != nullptr) g_dev.host->delete_texture(handle);
        if (r->pixels != nullptr) g_dev.surface_bytes -= static_cast<u32>(Dev_PixelBytes(*r));
    }
    std::free(r->pixels);
    std::free(r->vertices);
    *r = DevHandle{};
    g_dev.bound_current = g_dev.draw_ready = false;
    return 0;
}

// 14: the host presents the picture, then runs its frame hook.
u32 Op_Flip(u32 /*front*/, u32 /*back*/, u32 /*flags*/) {
    if (g_dev.host != nullptr) {
        if (g_dev.host->present != nullptr) g_dev.host->present();
        if (g_dev.host->frame_hook != nullptr) g_dev.host->frame_hook();
    }
    return 0;
}

// 16, 17: surfaces are never lost and colour keys are not used.
u32 Op_Restore(u32 /*surface*/) { return 0; }
u32 Op_SetColourKey(u32 /*surface*/, u32 /*flags*/, u32 /*key*/) { return 0; }

// 18: every unlock is a change the host uploads at the next draw.
u32 Op_Unlock(u32 handle, const DevRect* /*rect*/) {
    if (DevHandle* r = Dev_Used(handle)) r->version += 1;
    return 0;
}

// 19: zeroed room for max(count, 1) vertices.
u32 Op_CreateVertexBuffer(const DevVertexBufferDesc* d, u32* out) {
    if (out != nullptr) *out = 0;
    if (d == nullptr) return 1;
    const u32 count = d->vertex_count;
    void* mem = std::calloc(count > 0 ? count : 1, sizeof(TlVertex));
    if (mem == nullptr) return 1;
    const u32 h = Dev_TakeHandle(kDevVertexBuffer);
    if (h == 0) {
        std::free(mem);
        return 1;
    }
    DevHandle& b = g_dev.handles[h];
    b.vertices = static_cast<TlVertex*>(mem);
    b.vertex_count = count;
    if (out != nullptr) *out = h;
    return 0;
}

// 20: the buffer's vertex memory.
u32 Op_LockVertexBuffer(u32 buffer, TlVertex** out) {
    DevHandle* b = Dev_Used(buffer);
    if (b == nullptr || b->kind != kDevVertexBuffer) return 1;
    if (out != nullptr) *out = b->vertices;
    return 0;
}

// 21: nothing to do.
u32 Op_UnlockVertexBuffer(u32 /*buffer*/) { return 0; }

const DeviceOps kDeviceOps = {
    Op_BeginScene,
    Op_EndScene,
    Op_SetRenderState,
    Dev_OwnDrawPrimitive,
    Op_DrawPrimitiveVB,
    Op_SetTexture,
    Op_SetTextureStageState,
    Op_Clear,
    Op_SetViewport,
    Op_SetMaterial,
    Op_CreateSurface,
    Op_GetAttachedSurface,
    Op_Release,
    Dev_Blt,
    Op_Flip,
    Dev_Lock,
    Op_Restore,
    Op_SetColourKey,
    Op_Unlock,
    Op_CreateVertexBuffer,
    Op_LockVertexBuffer,
    Op_UnlockVertexBuffer,
};

// The surface record the stage-0 handle stands for (an alias resolved), or
// nullptr for none; found again only after the handle or a record changed.
DevHandle* BoundSurface() noexcept {
    if (g_dev.bound_current) return g_dev.bound;
    DevHandle* r = Dev_Used(g_dev.texture);
    if (r != nullptr && r->kind == kDevAlias) r = Dev_Used(r->aliased);
    g_dev.bound = r != nullptr && r->kind == kDevSurface ? r : nullptr;
    if (g_dev.bound != nullptr) g_dev.bound_texture = Dev_TextureRecord(*g_dev.bound);
    g_dev.bound_current = true;
    return g_dev.bound;
}

// The draw-state record from the stored states.
HostDrawState PackDrawState() noexcept {
    const u32* rs = g_dev.render;
    HostDrawState s{};
    s.blend = rs[kRsAlphaBlendEnable] != 0;
    s.src_blend = static_cast<u8>(rs[kRsSrcBlend]);
    s.dst_blend = static_cast<u8>(rs[kRsDestBlend]);
    s.alpha_test = rs[kRsAlphaTestEnable] != 0;
    s.alpha_ref = static_cast<u8>(rs[kRsAlphaRef]);
    s.alpha_func = static_cast<u8>(rs[kRsAlphaFunc]);
    s.depth_test = rs[kRsZEnable] != 0;
    s.depth_write = rs[kRsZWriteEnable] != 0;
    s.depth_func = static_cast<u8>(rs[kRsZFunc]);
    s.flat = rs[kRsShadeMode] == 1;
    s.fog = rs[kRsFogEnable] != 0;
    s.fog_by_depth = static_cast<u8>(rs[kRsFogTableMode]);
    s.modulate2x = g_dev.stage[0][kTssColorOp] == 5;
    s.linear_filter = g_dev.stage[0][kTssMagFilter] == 2;
    s.fog_color = rs[kRsFogColor] & 0xFFFFFF;
    std::memcpy(&s.fog_start, &rs[kRsFogStart], 4);
    std::memcpy(&s.fog_end, &rs[kRsFogEnd], 4);
    return s;
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------

// A valid record in use.
DevHandle* Dev_Used(u32 h) noexcept {
    if (!ValidHandle(h) || g_dev.handles[h].kind == kDevFree) return nullptr;
    return &g_dev.handles[h];
}

// A valid surface record.
DevHandle* Dev_Surface(u32 h) noexcept {
    DevHandle* r = Dev_Used(h);
    return r != nullptr && r->kind == kDevSurface ? r : nullptr;
}

// Lowest free record first; a full table is reported once per run.
u32 Dev_TakeHandle(DevKind kind) noexcept {
    for (u32 h = 1; h <= kDevHandleCount; ++h) {
        if (g_dev.handles[h].kind != kDevFree) continue;
        g_dev.handles[h] = DevHandle{};
        g_dev.handles[h].kind = kind;
        g_dev.bound_current = g_dev.draw_ready = false;
        return h;
    }
    if (!g_no_handle_reported) {
        g_no_handle_reported = true;
        std::fputs("gfx: no free device handle\n", stderr);
    }
    return 0;
}

// Width x height x bytes per pixel, without overflow.
u64 Dev_PixelBytes(const DevHandle& s) noexcept { return u64{s.width} * s.height * s.bytes_per_pixel; }

// The size joins the bytes in use; a new peak is logged under VSN_SURFLOG. A
// surface whose memory would take the count past 32 bits is refused.
bool Dev_EnsurePixels(DevHandle& s) noexcept {
    if (s.pixels != nullptr) return true;
    const u64 bytes = Dev_PixelBytes(s);
    if (bytes == 0 || bytes > u64{0xFFFFFFFFu} - g_dev.surface_bytes) return false;
    s.pixels = static_cast<u8*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (s.pixels == nullptr) return false;
    g_dev.surface_bytes += static_cast<u32>(bytes);
    if (g_dev.surface_bytes > g_dev.surface_peak) {
        g_dev.surface_peak = g_dev.surface_bytes;
        if (g_surflog) LogSurfaces();
    }
    return true;
}

HostTexture Dev_TextureRecord(const DevHandle& s) noexcept {
    HostTexture t{};
    t.handle = static_cast<u32>(&s - g_dev.handles);
    t.version = s.version;
    t.width = s.width;
    t.height = s.height;
    t.bytes_per_pixel = s.bytes_per_pixel;
    t.pitch = s.width * s.bytes_per_pixel;
    t.pixels = s.pixels;
    return t;
}

bool Dev_SettlePixels(DevHandle& s) noexcept {
    if (!Dev_EnsurePixels(s)) return false;
    if (s.host_w != 0 && s.host_h != 0 && g_dev.host != nullptr && g_dev.host->read_texture != nullptr)
        g_dev.host->read_texture(static_cast<u32>(&s - g_dev.handles), s.pixels, s.host_w, s.host_h,
                                 s.width * s.bytes_per_pixel);
    s.host_w = 0;
    s.host_h = 0;
    return true;
}

// Frees all memory and clears handles, states and counts; the log switch stays.
void Dev_Reset() noexcept {
    for (DevHandle& r : g_dev.handles) {
        std::free(r.pixels);
        std::free(r.vertices);
        r = DevHandle{};
    }
    g_dev.host = nullptr;
    g_dev.ops = nullptr;
    std::memset(g_dev.render, 0, sizeof g_dev.render);
    std::memset(g_dev.stage, 0, sizeof g_dev.stage);
    g_dev.packed_current = g_dev.draw_ready = false;
    g_dev.texture = 0;
    g_dev.bound_current = g_dev.draw_ready = false;
    g_dev.clear_colour = 0;
    g_dev.surface_bytes = 0;
    g_dev.surface_peak = 0;
}

// ---- the draw ---------------------------------------------------------------------

// BeginScene and EndScene do not hold draws back: each reaches the host here.
// The draw-state record is made again only after a state was set. A surface
// whose picture the host's texture holds is drawn from that texture as it
// is: its version is the one the host counts it at.
void Dev_Submit(u32 type, const TlVertex* vertices, u32 count) noexcept { Submit(type, vertices, count); }

namespace {
// A draw after a state was set, a record taken or freed, or with a bound
// surface that has no pixels yet: the draw-state record and the bound
// surface made current, its pixels made (without them the draw is
// untextured). The draws after it are ready while nothing changes, the
// bound surface has its pixels, the device's own draw slot is installed and
// the host has a draw.
[[gnu::noinline]] void SubmitSettling(u32 type, const TlVertex* vertices, u32 count) noexcept {
    if (!g_dev.packed_current) {
        g_dev.packed = PackDrawState();
        g_dev.packed_current = true;
    }
    DevHandle* const r = BoundSurface();
    const bool textured = r != nullptr && (r->pixels != nullptr || Dev_EnsurePixels(*r));
    const HostGfxOps* const host = g_dev.host;
    const bool drawn = host != nullptr && host->draw != nullptr;
    g_dev.draw_ready = (r == nullptr || textured) && drawn && g_dev.ops != nullptr &&
                       g_dev.ops->draw_primitive == Dev_OwnDrawPrimitive;
    if (drawn) Dev_HostDraw(*host, type, vertices, count, textured ? r : nullptr);
}

// With everything current the host's draw is the only call, and the last.
void Submit(u32 type, const TlVertex* vertices, u32 count) noexcept {
    if (!g_dev.draw_ready) return SubmitSettling(type, vertices, count);
    Dev_ReadyDraw(type, vertices, count);
}
}  // namespace

// The host's scissor, when it has one.
void Device_SetScissor(i32 x, i32 y, i32 w, i32 h) noexcept {
    if (g_dev.host != nullptr && g_dev.host->scissor != nullptr) g_dev.host->scissor(x, y, w, h);
}

// ---- tables and inspection -------------------------------------------------------------

// Tables, counters and read-only views.
const DeviceOps* Dev_DeviceOps() noexcept { return &kDeviceOps; }
const DeviceOps* Dev_Table() noexcept { return g_dev.ops; }
void Dev_SetTable(const DeviceOps* ops) noexcept {
    g_dev.ops = ops;
    g_dev.draw_ready = false;
}
const HostGfxOps* Dev_Host() noexcept { return g_dev.host; }

u32 Gfx_SurfacePeak() noexcept { return g_dev.surface_peak; }
void Gfx_SetSurfLog(bool on) noexcept { g_surflog = on; }

const DevHandle* Dev_Handle(u32 h) noexcept { return ValidHandle(h) ? &g_dev.handles[h] : nullptr; }
u32 Dev_RenderState(u32 state) noexcept { return state < kDevRenderStates ? g_dev.render[state] : 0; }
u32 Dev_StageState(u32 stage, u32 state) noexcept {
    return stage < kDevStages && state < kDevStageStates ? g_dev.stage[stage][state] : 0;
}
u32 Dev_TextureHandle() noexcept { return g_dev.texture; }
u32 Dev_ClearColour() noexcept { return g_dev.clear_colour; }
u32 Dev_SurfaceBytes() noexcept { return g_dev.surface_bytes; }

// ---- surface descriptions ---------------------------------------------------------------

// Size, caps and the DirectDraw form of the pixel-format record; the rest zero.
DevSurfaceDesc Dev_SurfaceDesc(u32 w, u32 h, GuestAddr format, u32 caps) noexcept {
    DevSurfaceDesc d{};
    d.size = sizeof d;
    d.flags = kDevDescFlags;
    d.width = w;
    d.height = h;
    d.format = g_ref<GuestPixelFormat>(format).dd;
    d.caps[0] = caps;
    return d;
}

// ---- forwarders ---------------------------------------------------------------------------

namespace {
// The installed table's slot, or nullptr.
template <typename Fn>
Fn Slot(Fn DeviceOps::*slot) noexcept {
    return g_dev.ops != nullptr ? g_dev.ops->*slot : nullptr;
}
}  // namespace

// Each forwarder calls its slot of the installed table.
u32 Device_BeginScene() noexcept {
    auto f = Slot(&DeviceOps::begin_scene);
    return f != nullptr ? f() : 0;
}

u32 Device_EndScene() noexcept {
    auto f = Slot(&DeviceOps::end_scene);
    return f != nullptr ? f() : 0;
}

u32 Device_SetRenderState(u32 state, u32 value) noexcept {
    auto f = Slot(&DeviceOps::set_render_state);
    return f != nullptr ? f(state, value) : 0;
}

// The vertices are turned from a guest address into a pointer.
u32 Device_DrawPrimitive(u32 type, u32 fvf, GuestAddr vertices, u32 count, u32 flags) noexcept {
    auto f = Slot(&DeviceOps::draw_primitive);
    return f != nullptr ? f(type, fvf, reinterpret_cast<const TlVertex*>(g_ptr(vertices)), count, flags) : 0;
}

// With the device's own slot installed the draw is made here in line, and
// the host's draw is the last call.
void Device_DrawTl(u32 type, GuestAddr vertices, u32 count) noexcept {
    auto f = Slot(&DeviceOps::draw_primitive);
    const TlVertex* const v = reinterpret_cast<const TlVertex*>(g_ptr(vertices));
    if (f == Dev_OwnDrawPrimitive) return Submit(type, v, count);
    if (f != nullptr) f(type, kDevFvfTl, v, count, 0);
}

u32 Device_DrawPrimitiveVB(u32 type, u32 buffer, u32 first, u32 count, u32 flags) noexcept {
    auto f = Slot(&DeviceOps::draw_primitive_vb);
    return f != nullptr ? f(type, buffer, first, count, flags) : 0;
}

u32 Device_SetTexture(u32 stage, u32 handle) noexcept {
    auto f = Slot(&DeviceOps::set_texture);
    return f != nullptr ? f(stage, handle) : 0;
}

u32 Device_SetTextureStageState(u32 stage, u32 state, u32 value) noexcept {
    auto f = Slot(&DeviceOps::set_texture_stage_state);
    return f != nullptr ? f(stage, state, value) : 0;
}

// The viewport handle is dropped; the rectangles become a pointer.
u32 Device_Clear(u32 /*viewport*/, u32 count, GuestAddr rects, u32 flags) noexcept {
    auto f = Slot(&DeviceOps::clear);
    const DevRect* r = rects != 0 ? reinterpret_cast<const DevRect*>(g_ptr(rects)) : nullptr;
    return f != nullptr ? f(count, r, flags) : 0;
}

u32 Device_SetViewport(u32 viewport, u32 value) noexcept {
    auto f = Slot(&DeviceOps::set_viewport);
    return f != nullptr ? f(viewport, value) : 0;
}

u32 Device_SetMaterial(u32 handle, const DevMaterial* material) noexcept {
    auto f = Slot(&DeviceOps::set_material);
    return f != nullptr ? f(handle, material) : 0;
}

// Without the slot: handle 0 and failure.
u32 Device_CreateSurface(const DevSurfaceDesc* desc, u32* handle_out) noexcept {
    auto f = Slot(&DeviceOps::create_surface);
    if (f != nullptr) return f(desc, handle_out);
    if (handle_out != nullptr) *handle_out = 0;
    return 1;
}

// Handle 0 is stored before anything else.
u32 Device_GetAttachedSurface(u32 surface, u32 caps, u32* handle_out) noexcept {
    if (handle_out != nullptr) *handle_out = 0;
    auto f = Slot(&DeviceOps::get_attached_surface);
    return f != nullptr ? f(surface, caps, handle_out) : 0;
}

u32 Device_Release(u32 handle) noexcept {
    auto f = Slot(&DeviceOps::release);
    return f != nullptr ? f(handle) : 0;
}

u32 Device_Blt(u32 dst, const DevRect* dst_rect, u32 src, const DevRect* src_rect, u32 flags,
               const DevBltFx* fx) noexcept {
    auto f = Slot(&DeviceOps::blt);
    return f != nullptr ? f(dst, dst_rect, src, src_rect, flags, fx) : 0;
}

u32 Device_Flip(u32 front, u32 back, u32 flags) noexcept {
    auto f = Slot(&DeviceOps::flip);
    return f != nullptr ? f(front, back, flags) : 0;
}

// Without the slot: failure.
u32 Device_Lock(u32 surface, const DevRect* rect, DevSurfaceDesc* desc_out, u32 flags) noexcept {
    auto f = Slot(&DeviceOps::lock);
    return f != nullptr ? f(surface, rect, desc_out, flags) : 1;
}

u32 Device_Restore(u32 surface) noexcept {
    auto f = Slot(&DeviceOps::restore);
    return f != nullptr ? f(surface) : 0;
}

u32 Device_SetColourKey(u32 surface, u32 flags, u32 key) noexcept {
    auto f = Slot(&DeviceOps::set_colour_key);
    return f != nullptr ? f(surface, flags, key) : 0;
}

u32 Device_Unlock(u32 handle, const DevRect* rect) noexcept {
    auto f = Slot(&DeviceOps::unlock);
    return f != nullptr ? f(handle, rect) : 0;
}

// Without the slot: handle 0 and failure.
u32 Device_CreateVertexBuffer(const DevVertexBufferDesc* desc, u32* handle_out) noexcept {
    auto f = Slot(&DeviceOps::create_vertex_buffer);
    if (f != nullptr) return f(desc, handle_out);
    if (handle_out != nullptr) *handle_out = 0;
    return 1;
}

// Without the slot: failure.
u32 Device_LockVertexBuffer(u32 buffer, TlVertex** vertices_out) noexcept {
    auto f = Slot(&DeviceOps::lock_vertex_buffer);
    return f != nullptr ? f(buffer, vertices_out) : 1;
}

u32 Device_UnlockVertexBuffer(u32 buffer) noexcept {
    auto f = Slot(&DeviceOps::unlock_vertex_buffer);
    return f != nullptr ? f(buffer) : 0;
}
