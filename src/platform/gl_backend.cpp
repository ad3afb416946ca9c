// The OpenGL back end behind HostGfxOps: clears, immediate-mode draws of
// transformed-and-lit vertices with the device's packed render state, the
// texture table, present, read-back of the picture and texture deletion.
#include "platform/gl_backend.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/window.h"

namespace {

constexpr std::uint32_t kTextureSlots = 4096;  // indexed by handle & 0xFFF

struct TextureEntry {
    std::uint32_t handle;
    std::uint32_t uploaded;  // version uploaded last
    GLuint name;   // 0: no GL texture
};

struct Backend {
    bool started = false;
    std::int32_t base_w = 640;
    std::int32_t base_h = 480;
    GlFogCoordFn fog_coord = nullptr;
    TextureEntry textures[kTextureSlots] = {};
    std::vector<std::uint8_t> read_buffer;  // BGRA rows of the viewport for the read-back
    std::vector<std::uint32_t> read_columns;  // source column of each delivered column
};
Backend g_gl;
HostStats g_stats;

// Direct3D blend number -> GL blend factor.
GLenum BlendFactor(std::uint32_t d3d) noexcept {
    static constexpr GLenum kMap[12] = {
        GL_ONE,       GL_ZERO,         GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA_SATURATE,
    };
    return d3d < 12 ? kMap[d3d] : GL_ONE;
}

// Direct3D comparison 1..8 -> GL_NEVER..GL_ALWAYS; anything else is GL_ALWAYS.
GLenum CompareFunc(std::uint32_t d3d) noexcept { return d3d >= 1 && d3d <= 8 ? GL_NEVER + d3d - 1 : GL_ALWAYS; }

// Direct3D primitive type 1..6 -> GL mode.
GLenum PrimitiveMode(std::uint32_t type) noexcept {
    static constexpr GLenum kMap[6] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                       GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    return kMap[type - 1];
}

void SetBlend(const HostDrawState& s) noexcept {
    if (s.blend != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(s.src_blend), BlendFactor(s.dst_blend));
    } else {
        glDisable(GL_BLEND);
    }
}

void SetAlphaAndDepth(const HostDrawState& s) noexcept {
    if (s.alpha_test != 0) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(CompareFunc(s.alpha_func), static_cast<GLfloat>(s.alpha_ref) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (s.depth_test != 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(s.depth_func));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(s.depth_write != 0 ? GL_TRUE : GL_FALSE);
    glShadeModel(s.flat != 0 ? GL_FLAT : GL_SMOOTH);
}

// Whether a texture record can be read safely: known pixel size, rows at
// least as long as the width, pixels present.
bool TextureUsable(const HostTexture& t) noexcept {
    if (t.bytes_per_pixel != 2 && t.bytes_per_pixel != 4) return false;
    if (t.width > 0x7FFFFFFF || t.height > 0x7FFFFFFF) return false;
    if (t.width > 0 && t.height > 0 && t.pixels == nullptr) return false;
    return std::uint64_t{t.pitch} >= std::uint64_t{t.width} * t.bytes_per_pixel;
}

// Uploads the whole picture of a texture into the bound GL texture.
void UploadTexture(const HostTexture& t) noexcept {
    const bool packed = t.bytes_per_pixel == 2;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(t.pitch / t.bytes_per_pixel));
    glTexImage2D(GL_TEXTURE_2D, 0, packed ? GL_RGB5_A1 : GL_RGBA8, static_cast<GLsizei>(t.width),
                 static_cast<GLsizei>(t.height), 0, GL_BGRA,
                 packed ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_BYTE, t.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_stats.uploads += 1;
}

// Binds the GL texture of a handle, making and uploading it when its table
// entry holds another handle, no texture, or an older version.
void BindTexture(const HostTexture& t) noexcept {
    TextureEntry& e = g_gl.textures[t.handle & (kTextureSlots - 1)];
    if (e.handle != t.handle || e.name == 0) {
        if (e.handle != t.handle && e.name != 0) glDeleteTextures(1, &e.name);
        e.handle = t.handle;
        glGenTextures(1, &e.name);
        e.uploaded = t.version + 1;  // forces the upload below
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, e.name);
    if (e.uploaded != t.version) {
        UploadTexture(t);
        e.uploaded = t.version;
    }
}

// The texture environment: texture x colour, doubled through the combine
// environment's RGB scale when the state asks for it.
void SetTextureEnv(const HostDrawState& s) noexcept {
    const GLint filter = s.linear_filter != 0 ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (s.modulate2x != 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    }
}

// Linear fog from the fragment depth or from the per-vertex fog coordinate.
// Without glFogCoordf the per-vertex value cannot be given, so that fog is off.
void SetFog(const HostDrawState& s) noexcept {
    const bool by_depth = s.fog_by_depth != 0;
    if (s.fog == 0 || (!by_depth && g_gl.fog_coord == nullptr)) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat colour[4] = {static_cast<GLfloat>((s.fog_color >> 16) & 0xFF) / 255.0f,
                               static_cast<GLfloat>((s.fog_color >> 8) & 0xFF) / 255.0f,
                               static_cast<GLfloat>(s.fog_color & 0xFF) / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
    if (by_depth) {
        if (g_gl.fog_coord != nullptr) glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
        glFogf(GL_FOG_START, s.fog_start);
        glFogf(GL_FOG_END, s.fog_end);
    } else {
        glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
    }
}

// Prints the draw-log line of one draw.
void LogDraw(std::uint32_t type, const TlVertex& v0, std::uint32_t count, const HostDrawState& s, const HostTexture* t) noexcept {
    std::printf(
        "  draw %d x%d blend %d %d/%d atest %d z %d/%d/%d fog %d/%d tex %u %ux%u v0 %.1f,%.1f z %.4f rhw %.4f c %08X "
        "s %08X uv %.3f,%.3f\n",
        static_cast<int>(type), static_cast<int>(count), s.blend, s.src_blend, s.dst_blend, s.alpha_test,
        s.depth_test, s.depth_write, s.depth_func, s.fog, s.fog_by_depth, t != nullptr ? t->handle : 0u,
        t != nullptr ? t->width : 0u, t != nullptr ? t->height : 0u, static_cast<double>(v0.x),
        static_cast<double>(v0.y), static_cast<double>(v0.z), static_cast<double>(v0.rhw), v0.diffuse,
        v0.specular, static_cast<double>(v0.u), static_cast<double>(v0.v));
}

// Sends the vertices one by one, turning picture pixels into clip space with
// w = 1 / rhw. An rhw that is not a finite positive number draws with w = 1:
// a vertex at depth 0 has an infinite rhw, and the device this emulates still
// places it.
void EmitVertices(GLenum mode, const TlVertex* v, std::uint32_t count) noexcept {
    const float sx = 2.0f / static_cast<float>(g_gl.base_w);
    const float sy = 2.0f / static_cast<float>(g_gl.base_h);
    glBegin(mode);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TlVertex& p = v[i];
        const float w = std::isfinite(p.rhw) && p.rhw > 0.0f ? 1.0f / p.rhw : 1.0f;
        glColor4ub(static_cast<GLubyte>(p.diffuse >> 16), static_cast<GLubyte>(p.diffuse >> 8),
                   static_cast<GLubyte>(p.diffuse), static_cast<GLubyte>(p.diffuse >> 24));
        if (g_gl.fog_coord != nullptr) g_gl.fog_coord(1.0f - static_cast<float>(p.specular >> 24) / 255.0f);
        glTexCoord2f(p.u, p.v);
        glVertex4f((p.x * sx - 1.0f) * w, (1.0f - p.y * sy) * w, (p.z * 2.0f - 1.0f) * w, w);
    }
    glEnd();
}

// 0: the frame hook: nothing to do on OpenGL.
void Gl_FrameHook() {}

// 1: clears the colour buffer to 0xRRGGBB and/or the depth buffer to 1.0.
void Gl_Clear(std::uint32_t colour, std::uint32_t depth, std::uint32_t rgb) {
    if (!g_gl.started) return;
    GLbitfield bits = 0;
    if (colour != 0) {
        glClearColor(static_cast<GLfloat>((rgb >> 16) & 0xFF) / 255.0f, static_cast<GLfloat>((rgb >> 8) & 0xFF) / 255.0f,
                     static_cast<GLfloat>(rgb & 0xFF) / 255.0f, 1.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth != 0) {
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits != 0) glClear(bits);
}

// 2: draws a batch of transformed-and-lit vertices.
void Gl_Draw(std::uint32_t type, const TlVertex* vertices, std::uint32_t count, const HostDrawState* state, const HostTexture* texture) {
    if (!g_gl.started || type < 1 || type > 6 || count < 1 || vertices == nullptr) return;
    static const HostDrawState kNoState{};
    const HostDrawState& s = state != nullptr ? *state : kNoState;
    SetBlend(s);
    SetAlphaAndDepth(s);
    if (texture != nullptr && TextureUsable(*texture)) {
        BindTexture(*texture);
        SetTextureEnv(s);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    SetFog(s);
    if (g_stats.draw_log != 0) LogDraw(type, vertices[0], count, s, texture);
    EmitVertices(PrimitiveMode(type), vertices, count);
    g_stats.draws += 1;
    g_stats.vertices += count;
}

// 3: runs the present hook, swaps, counts the frame.
void Gl_Present() {
    if (!g_gl.started) return;
    if (g_stats.present_hook != nullptr) g_stats.present_hook(&g_stats);
    SDL_GL_SwapWindow(Window_Sdl());
    g_stats.frame += 1;
    g_stats.draws = 0;
    g_stats.vertices = 0;
}

// One B, G, R, A pixel as 1-5-5-5 with bit 15 set.
inline void PackPixel(std::uint8_t* to, const std::uint8_t* p) noexcept {
    const std::uint16_t px = static_cast<std::uint16_t>(0x8000 | (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
    std::memcpy(to, &px, 2);
}

// Reads the viewport as BGRA bytes (the framebuffer's own layout, which the
// GL copies without converting) and packs it into 1-5-5-5 rows, top row first,
// by nearest pixel when the sizes differ. The source column of every delivered
// column is worked out once, not per pixel.
void ReadBackScaled(std::uint8_t* out, const GlViewportRect& vp, std::uint32_t width, std::uint32_t height, std::uint32_t pitch) noexcept {
    const std::uint32_t vw = static_cast<std::uint32_t>(vp.width);
    const std::uint32_t vh = static_cast<std::uint32_t>(vp.height);
    const size_t need = size_t{vw} * vh * 4;
    try {
        if (g_gl.read_buffer.size() < need) g_gl.read_buffer.resize(need);
        if (g_gl.read_columns.size() < width) g_gl.read_columns.resize(width);
    } catch (const std::bad_alloc&) {
        return;  // nothing is delivered
    }
    std::uint32_t* columns = g_gl.read_columns.data();
    for (std::uint32_t j = 0; j < width; ++j) columns[j] = static_cast<std::uint32_t>(std::uint64_t{j} * vw / width);
    glReadPixels(vp.x, vp.y, vp.width, vp.height, GL_BGRA, GL_UNSIGNED_BYTE, g_gl.read_buffer.data());
    const std::uint8_t* src = g_gl.read_buffer.data();
    for (std::uint32_t i = 0; i < height; ++i) {
        const std::uint32_t sy = vh - 1 - static_cast<std::uint32_t>(std::uint64_t{i} * vh / height);
        const std::uint8_t* line = src + size_t{sy} * vw * 4;
        std::uint8_t* row = out + size_t{i} * pitch;
        if (width == vw) {
            for (std::uint32_t j = 0; j < width; ++j) PackPixel(row + size_t{j} * 2, line + size_t{j} * 4);
        } else {
            for (std::uint32_t j = 0; j < width; ++j) PackPixel(row + size_t{j} * 2, line + size_t{columns[j]} * 4);
        }
    }
}

// 4: delivers the picture as 16-bit pixels, top row first.
void Gl_ReadBack(void* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t pitch) {
    if (!g_gl.started || buffer == nullptr || width == 0 || height == 0) return;
    if (std::uint64_t{pitch} < std::uint64_t{width} * 2) return;  // rows would overlap
    const GlViewportRect vp = Gl_GetViewport();
    if (vp.width <= 0 || vp.height <= 0) return;
    ReadBackScaled(static_cast<std::uint8_t*>(buffer), vp, width, height, pitch);
}

// 5: deletes the GL texture of a handle when its entry still holds it.
void Gl_DeleteTexture(std::uint32_t handle) {
    if (!g_gl.started) return;
    TextureEntry& e = g_gl.textures[handle & (kTextureSlots - 1)];
    if (e.handle == handle && e.name != 0) {
        glDeleteTextures(1, &e.name);
        e.name = 0;
    }
}

// 6: the scissor rectangle, from picture pixels to the viewport (whose origin
// is its bottom-left corner); its edges round to the nearest window pixel.
void Gl_Scissor(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (!g_gl.started) return;
    if (w <= 0 || h <= 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const GlViewportRect vp = Gl_GetViewport();
    const double kx = static_cast<double>(vp.width) / g_gl.base_w, ky = static_cast<double>(vp.height) / g_gl.base_h;
    const auto edge = [](double v) { return static_cast<GLint>(std::lround(v)); };
    const GLint left = vp.x + edge(x * kx), right = vp.x + edge((x + w) * kx);
    const GLint bottom = vp.y + edge((g_gl.base_h - (y + h)) * ky), top = vp.y + edge((g_gl.base_h - y) * ky);
    glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
    glEnable(GL_SCISSOR_TEST);
}

const HostGfxOps kOps = {Gl_FrameHook, Gl_Clear, Gl_Draw, Gl_Present, Gl_ReadBack, Gl_DeleteTexture, Gl_Scissor};

}  // namespace

HostStats* Gl_Stats() noexcept { return &g_stats; }

// Takes the base size and the fog-coordinate entry point; the table starts empty.
void GlBackend_Start(std::int32_t base_w, std::int32_t base_h, GlFogCoordFn fog_coord) noexcept {
    g_gl.base_w = base_w;
    g_gl.base_h = base_h;
    g_gl.fog_coord = fog_coord;
    g_gl.started = true;
}

// Deletes the GL textures while the context is still current.
void GlBackend_Stop() noexcept {
    if (g_gl.started) {
        for (TextureEntry& e : g_gl.textures)
            if (e.name != 0) glDeleteTextures(1, &e.name);
    }
    for (TextureEntry& e : g_gl.textures) e = TextureEntry{};
    g_gl.started = false;
    g_gl.fog_coord = nullptr;
}

const HostGfxOps* GlBackend_Ops() noexcept { return &kOps; }
