// The OpenGL back end behind HostGfxOps: clears, immediate-mode draws of
// transformed-and-lit vertices with the device's packed render state, the
// texture table, present, read-back of the picture, texture deletion, and
// copies of the picture or of a texture into a texture that stay on the GL side.
#include "platform/gl_backend.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/window.h"

namespace {

constexpr std::uint32_t kTextureSlots = 4096;  // indexed by handle & 0xFFF

struct TextureEntry {
    std::uint32_t handle;
    std::uint32_t uploaded;                        // version uploaded last
    GLuint name;                                   // 0: no GL texture
    std::uint32_t width, height, bytes_per_pixel;  // the GL texture's storage (0: none yet)
};

// The entry points of the GL-side copies: framebuffer objects and the
// assembly fragment programs, looked up on the first copy.
struct CopyProcs {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
    PFNGLGENPROGRAMSARBPROC gen_programs = nullptr;
    PFNGLDELETEPROGRAMSARBPROC delete_programs = nullptr;
    PFNGLBINDPROGRAMARBPROC bind_program = nullptr;
    PFNGLPROGRAMSTRINGARBPROC program_string = nullptr;
};

// What the copies keep between calls.
struct CopyState {
    int ready = 0;      // 0: not tried yet, 1: usable, -1: the GL cannot copy this way
    int wanted = -1;    // -1: unless the renderer is a software one, 0: never, 1: whenever the GL can
    int software = -1;  // whether the renderer draws on the CPU (-1: not asked yet)
    CopyProcs gl;
    GLuint framebuffer = 0;  // the destination texture is attached to it for each copy
    GLuint program = 0;      // samples, keeps each channel's top five bits, alpha 1
    GLuint picture = 0;      // RGBA8 texture the viewport is copied into first
    std::int32_t picture_w = 0, picture_h = 0;
};

// Consecutive draws with one primitive type, draw state and texture, kept
// to be sent as one vertex-array draw: the state is set when the first of
// them comes (and its texture bound and uploaded then, as an unbatched draw
// does), and nothing else reaches the GL until the batch is sent, so the
// picture is the one the draws give one by one. Strips and line strips go as
// one multi-draw of their own runs, triangles, lines and points as one run.
// Fans are drawn as they come: Mesa's software GL gives fans drawn from
// arrays another provoking vertex and other edge pixels than fans drawn one
// by one.
struct Batch {
    bool open = false;
    std::uint32_t type = 0;
    HostDrawState state{};
    bool textured = false;
    std::uint32_t handle = 0, version = 0;
    std::vector<GLfloat> position;  // x, y, z, w
    std::vector<GLfloat> colour;    // r, g, b, a as the GL turns bytes into colours (n / 255)
    std::vector<GLfloat> uv;
    std::vector<GLfloat> fog;
    std::vector<GLint> first;  // each draw's first vertex and count
    std::vector<GLsizei> count;
};

using GlFogCoordPointerFn = void(APIENTRY*)(GLenum, GLsizei, const void*);
using GlMultiDrawArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);

struct Backend {
    bool started = false;
    bool batching = true;  // off: every draw goes to the GL as it comes
    Batch batch;
    GlFogCoordPointerFn fog_coord_pointer = nullptr;
    GlMultiDrawArraysFn multi_draw = nullptr;
    std::int32_t base_w = 640;
    std::int32_t base_h = 480;
    GlFogCoordFn fog_coord = nullptr;
    bool flush_after_swap = false;
    TextureEntry textures[kTextureSlots] = {};
    std::vector<std::uint8_t> read_buffer;    // BGRA rows of the viewport for the read-back
    std::vector<std::uint32_t> read_columns;  // source column of each delivered column
    CopyState copy;
};
Backend g_gl;
HostStats g_stats;

// Direct3D blend number -> GL blend factor.
GLenum BlendFactor(std::uint32_t d3d) noexcept {
    static constexpr GLenum kMap[12] = {
        GL_ONE,
        GL_ZERO,
        GL_ONE,
        GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR,
        GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,
        GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,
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

// Uploads the whole picture of a texture into the bound GL texture: into its
// storage when that has the picture's size and format already (the GL then
// keeps its memory), else into new storage.
void UploadTexture(const HostTexture& t, TextureEntry& e) noexcept {
    const bool packed = t.bytes_per_pixel == 2;
    const GLenum type = packed ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_BYTE;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(t.pitch / t.bytes_per_pixel));
    if (e.bytes_per_pixel == t.bytes_per_pixel && e.width == t.width &&
        e.height == t.height) {  // bpp 0: no storage yet
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), GL_BGRA,
                        type, t.pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, packed ? GL_RGB5_A1 : GL_RGBA8, static_cast<GLsizei>(t.width),
                     static_cast<GLsizei>(t.height), 0, GL_BGRA, type, t.pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        e.width = t.width;
        e.height = t.height;
        e.bytes_per_pixel = t.bytes_per_pixel;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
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
        e.width = e.height = e.bytes_per_pixel = 0;
        e.uploaded = t.version + 1;  // forces the upload below
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, e.name);
    if (e.uploaded != t.version) {
        UploadTexture(t, e);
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
void LogDraw(std::uint32_t type, const TlVertex& v0, std::uint32_t count, const HostDrawState& s,
             const HostTexture* t) noexcept {
    std::printf(
        "  draw %d x%d blend %d %d/%d atest %d z %d/%d/%d fog %d/%d tex %u %ux%u v0 %.1f,%.1f z %.4f rhw %.4f c %08X "
        "s %08X uv %.3f,%.3f\n",
        static_cast<int>(type), static_cast<int>(count), s.blend, s.src_blend, s.dst_blend, s.alpha_test, s.depth_test,
        s.depth_write, s.depth_func, s.fog, s.fog_by_depth, t != nullptr ? t->handle : 0u, t != nullptr ? t->width : 0u,
        t != nullptr ? t->height : 0u, static_cast<double>(v0.x), static_cast<double>(v0.y), static_cast<double>(v0.z),
        static_cast<double>(v0.rhw), v0.diffuse, v0.specular, static_cast<double>(v0.u), static_cast<double>(v0.v));
}

// The clip-space position of a vertex given in picture pixels, with
// w = 1 / rhw. An rhw that is not a finite positive number draws with w = 1:
// a vertex at depth 0 has an infinite rhw, and the device this emulates still
// places it.
inline void ClipPosition(const TlVertex& p, float sx, float sy, GLfloat* out) noexcept {
    const float w = std::isfinite(p.rhw) && p.rhw > 0.0f ? 1.0f / p.rhw : 1.0f;
    out[0] = (p.x * sx - 1.0f) * w;
    out[1] = (1.0f - p.y * sy) * w;
    out[2] = (p.z * 2.0f - 1.0f) * w;
    out[3] = w;
}

// The vertex fog value: 1 - the specular alpha.
inline float FogValue(const TlVertex& p) noexcept { return 1.0f - static_cast<float>(p.specular >> 24) / 255.0f; }

// Sends the vertices one by one.
void EmitVertices(GLenum mode, const TlVertex* v, std::uint32_t count) noexcept {
    const float sx = 2.0f / static_cast<float>(g_gl.base_w);
    const float sy = 2.0f / static_cast<float>(g_gl.base_h);
    glBegin(mode);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TlVertex& p = v[i];
        GLfloat pos[4];
        ClipPosition(p, sx, sy, pos);
        glColor4ub(static_cast<GLubyte>(p.diffuse >> 16), static_cast<GLubyte>(p.diffuse >> 8),
                   static_cast<GLubyte>(p.diffuse), static_cast<GLubyte>(p.diffuse >> 24));
        if (g_gl.fog_coord != nullptr) g_gl.fog_coord(FogValue(p));
        glTexCoord2f(p.u, p.v);
        glVertex4fv(pos);
    }
    glEnd();
    g_stats.gl_draws += 1;
}

// Whether draws can be batched on this GL: vertex arrays are GL 1.1; the fog
// coordinate array and the multi-draw come with the entry points looked up at
// the start.
bool CanBatch() noexcept {
    return g_gl.batching && g_gl.multi_draw != nullptr &&
           (g_gl.fog_coord == nullptr || g_gl.fog_coord_pointer != nullptr);
}

// Sends the open batch, if any, as one draw.
void FlushBatch() noexcept {
    Batch& b = g_gl.batch;
    if (!b.open) return;
    b.open = false;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, b.position.data());
    glColorPointer(4, GL_FLOAT, 0, b.colour.data());
    glTexCoordPointer(2, GL_FLOAT, 0, b.uv.data());
    if (g_gl.fog_coord != nullptr) {
        glEnableClientState(GL_FOG_COORDINATE_ARRAY);
        g_gl.fog_coord_pointer(GL_FLOAT, 0, b.fog.data());
    }
    const GLenum mode = PrimitiveMode(b.type);
    if (b.first.size() == 1) glDrawArrays(mode, b.first[0], b.count[0]);
    else g_gl.multi_draw(mode, b.first.data(), b.count.data(), static_cast<GLsizei>(b.first.size()));
    if (g_gl.fog_coord != nullptr) glDisableClientState(GL_FOG_COORDINATE_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    g_stats.gl_draws += 1;
}

// Whether a draw continues the open batch: the same primitive type, state
// and texture (handle and version: a changed picture is uploaded again).
bool ContinuesBatch(std::uint32_t type, const HostDrawState& s, const HostTexture* t) noexcept {
    const Batch& b = g_gl.batch;
    if (!b.open || b.type != type || std::memcmp(&b.state, &s, sizeof s) != 0) return false;
    if (t == nullptr) return !b.textured;
    return b.textured && b.handle == t->handle && b.version == t->version;
}

// A colour byte as a colour value, as glColor4ub gives it: an array of bytes
// could be widened another way and land a step off.
inline GLfloat ColourByte(std::uint32_t v) noexcept { return static_cast<GLfloat>(v & 0xFF) / 255.0f; }

// Adds a draw's vertices to the open batch; false (the batch as it was) when
// memory runs out.
bool AppendToBatch(const TlVertex* v, std::uint32_t count) noexcept {
    Batch& b = g_gl.batch;
    const float sx = 2.0f / static_cast<float>(g_gl.base_w);
    const float sy = 2.0f / static_cast<float>(g_gl.base_h);
    const size_t at = b.uv.size() / 2;
    if (at + count > 0x7FFFFFFF) return false;
    try {
        b.position.resize((at + count) * 4);
        b.colour.resize((at + count) * 4);
        b.uv.resize((at + count) * 2);
        if (g_gl.fog_coord != nullptr) b.fog.resize(at + count);
        b.first.push_back(static_cast<GLint>(at));
        b.count.push_back(static_cast<GLsizei>(count));
    } catch (const std::bad_alloc&) {
        b.position.resize(at * 4);
        b.colour.resize(at * 4);
        b.uv.resize(at * 2);
        if (g_gl.fog_coord != nullptr) b.fog.resize(at);
        if (b.count.size() > b.first.size()) b.count.pop_back();
        if (b.first.size() > b.count.size()) b.first.pop_back();
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const TlVertex& p = v[i];
        const size_t k = at + i;
        ClipPosition(p, sx, sy, &b.position[k * 4]);
        b.colour[k * 4 + 0] = ColourByte(p.diffuse >> 16);
        b.colour[k * 4 + 1] = ColourByte(p.diffuse >> 8);
        b.colour[k * 4 + 2] = ColourByte(p.diffuse);
        b.colour[k * 4 + 3] = ColourByte(p.diffuse >> 24);
        b.uv[k * 2 + 0] = p.u;
        b.uv[k * 2 + 1] = p.v;
        if (g_gl.fog_coord != nullptr) b.fog[k] = FogValue(p);
    }
    return true;
}

// Opens a batch for a draw whose state has just been set.
void OpenBatch(std::uint32_t type, const HostDrawState& s, const HostTexture* t) noexcept {
    Batch& b = g_gl.batch;
    b.open = true;
    b.type = type;
    b.state = s;
    b.textured = t != nullptr;
    b.handle = t != nullptr ? t->handle : 0;
    b.version = t != nullptr ? t->version : 0;
    b.position.clear();
    b.colour.clear();
    b.uv.clear();
    b.fog.clear();
    b.first.clear();
    b.count.clear();
}

// 0: the frame hook: nothing to do on OpenGL.
void Gl_FrameHook() {}

// 1: clears the colour buffer to 0xRRGGBB and/or the depth buffer to 1.0.
void Gl_Clear(std::uint32_t colour, std::uint32_t depth, std::uint32_t rgb) {
    if (!g_gl.started) return;
    FlushBatch();
    GLbitfield bits = 0;
    if (colour != 0) {
        glClearColor(static_cast<GLfloat>((rgb >> 16) & 0xFF) / 255.0f,
                     static_cast<GLfloat>((rgb >> 8) & 0xFF) / 255.0f, static_cast<GLfloat>(rgb & 0xFF) / 255.0f, 1.0f);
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
void Gl_Draw(std::uint32_t type, const TlVertex* vertices, std::uint32_t count, const HostDrawState* state,
             const HostTexture* texture) {
    if (!g_gl.started || type < 1 || type > 6 || count < 1 || vertices == nullptr) return;
    static const HostDrawState kNoState{};
    const HostDrawState& s = state != nullptr ? *state : kNoState;
    const HostTexture* t = texture != nullptr && TextureUsable(*texture) ? texture : nullptr;
    if (g_stats.draw_log != 0) LogDraw(type, vertices[0], count, s, texture);
    g_stats.draws += 1;
    g_stats.vertices += count;
    const bool batch = CanBatch() && type != kPrimTriangleFan;
    if (batch && ContinuesBatch(type, s, t) && AppendToBatch(vertices, count)) return;
    FlushBatch();
    SetBlend(s);
    SetAlphaAndDepth(s);
    if (t != nullptr) {
        BindTexture(*t);
        SetTextureEnv(s);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    SetFog(s);
    if (batch) {
        OpenBatch(type, s, t);
        if (AppendToBatch(vertices, count)) return;
        g_gl.batch.open = false;  // no memory for the batch: this draw goes alone
    }
    EmitVertices(PrimitiveMode(type), vertices, count);
}

// 3: runs the present hook, swaps, counts the frame.
void Gl_Present() {
    if (!g_gl.started) return;
    FlushBatch();
    if (g_stats.present_hook != nullptr) g_stats.present_hook(&g_stats);
    SDL_GL_SwapWindow(Window_Sdl());
    if (g_gl.flush_after_swap) glFlush();
    g_stats.frame += 1;
    g_stats.draws = 0;
    g_stats.gl_draws = 0;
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
void ReadBackScaled(std::uint8_t* out, const GlViewportRect& vp, std::uint32_t width, std::uint32_t height,
                    std::uint32_t pitch) noexcept {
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
    FlushBatch();
    if (std::uint64_t{pitch} < std::uint64_t{width} * 2) return;  // rows would overlap
    const GlViewportRect vp = Gl_GetViewport();
    if (vp.width <= 0 || vp.height <= 0) return;
    ReadBackScaled(static_cast<std::uint8_t*>(buffer), vp, width, height, pitch);
}

// 5: deletes the GL texture of a handle when its entry still holds it.
void Gl_DeleteTexture(std::uint32_t handle) {
    if (!g_gl.started) return;
    FlushBatch();
    TextureEntry& e = g_gl.textures[handle & (kTextureSlots - 1)];
    if (e.handle == handle && e.name != 0) {
        glDeleteTextures(1, &e.name);
        e.name = 0;
    }
}

// ---- copies on the GL side ----

// Keeps each channel's top five bits of an 8-bit (or 5-bit) texel as a 5-bit
// value k, written as k / 31 so a 1-5-5-5 target stores exactly k; alpha is 1.
// floor(v / 8 + 1/16) is v's top five bits for v = 0..255 with room for the
// sampler's rounding, and k's own 8-bit expansion maps back to k as well.
constexpr char kCopyProgram[] =
    "!!ARBfp1.0\n"
    "TEMP c;\n"
    "TEX c, fragment.texcoord[0], texture[0], 2D;\n"
    "MAD c, c, {31.875, 31.875, 31.875, 0.0}, {0.0625, 0.0625, 0.0625, 1.0};\n"
    "FLR c, c;\n"
    "MUL result.color, c, {0.032258064516129, 0.032258064516129, 0.032258064516129, 1.0};\n"
    "END\n";

template <typename Fn>
bool Lookup(Fn& fn, const char* name) noexcept {
    fn = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

// Whether the GL draws on the CPU. There a copy through a framebuffer object
// costs more than the read-back it saves: every change of the framebuffer
// ends a batch of drawing, and the rasterizer then waits for an earlier batch
// to finish just as the read-back waits for the picture, while the blit and
// the quads cost more to draw than the read-back costs to pack.
bool SoftwareRenderer() noexcept {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (r == nullptr) return true;
    for (const char* name : {"llvmpipe", "softpipe", "Software", "swrast"})
        if (std::strstr(r, name) != nullptr) return true;
    return false;
}

// Keeps the memory a software GL frees in the process's heap. Mesa's
// llvmpipe copies its whole fragment state (tens of kilobytes) into the
// scene's 64 KB data blocks at every change of draw state, thousands of
// blocks a frame, and frees them when the scene has been drawn. With glibc's
// default thresholds the freed top of the heap goes back to the kernel after
// every scene and the next one faults it in, zeroed, page by page again:
// that costs about as much as the drawing itself. Kept, the same pages serve
// every scene. Set once, on the first software context; it holds for the
// whole process (up to 64 MB stay free at the heap's top, blocks up to 32 MB
// come from the heap), and a GPU's driver is left to glibc's defaults.
void KeepHeapForSoftwareGl() noexcept {
#if defined(__GLIBC__)
    static bool set = false;
    if (set || !SoftwareRenderer()) return;
    set = true;
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

// Whether the copies are wanted here and ready: on the first wanted copy it
// looks up the entry points, makes the framebuffer object and the program;
// false for good when the GL offers no framebuffer objects or programs.
bool CopyReady() noexcept {
    CopyState& c = g_gl.copy;
    if (c.software < 0) c.software = SoftwareRenderer() ? 1 : 0;
    if (c.wanted == 0 || (c.wanted < 0 && c.software == 1)) return false;
    if (c.ready != 0) return c.ready > 0;
    c.ready = -1;
    const bool fbo = SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object") == SDL_TRUE;
    const bool fp = SDL_GL_ExtensionSupported("GL_ARB_fragment_program") == SDL_TRUE;
    if (!fbo || !fp) return false;
    CopyProcs& p = c.gl;
    if (!Lookup(p.gen_framebuffers, "glGenFramebuffers") || !Lookup(p.delete_framebuffers, "glDeleteFramebuffers") ||
        !Lookup(p.bind_framebuffer, "glBindFramebuffer") || !Lookup(p.framebuffer_texture, "glFramebufferTexture2D") ||
        !Lookup(p.check_framebuffer, "glCheckFramebufferStatus") || !Lookup(p.blit_framebuffer, "glBlitFramebuffer") ||
        !Lookup(p.gen_programs, "glGenProgramsARB") || !Lookup(p.delete_programs, "glDeleteProgramsARB") ||
        !Lookup(p.bind_program, "glBindProgramARB") || !Lookup(p.program_string, "glProgramStringARB"))
        return false;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    p.gen_programs(1, &c.program);
    p.bind_program(GL_FRAGMENT_PROGRAM_ARB, c.program);
    p.program_string(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(sizeof kCopyProgram - 1), kCopyProgram);
    const bool compiled = glGetError() == GL_NO_ERROR;
    p.bind_program(GL_FRAGMENT_PROGRAM_ARB, 0);
    if (!compiled) {
        p.delete_programs(1, &c.program);
        c.program = 0;
        return false;
    }
    p.gen_framebuffers(1, &c.framebuffer);
    c.ready = 1;
    return true;
}

// Forgets what the copies made, freeing it when the context is still
// current; the wish stays.
void CopyStop(bool context) noexcept {
    CopyState& c = g_gl.copy;
    if (context && c.ready > 0) {
        if (c.framebuffer != 0) c.gl.delete_framebuffers(1, &c.framebuffer);
        if (c.program != 0) c.gl.delete_programs(1, &c.program);
        if (c.picture != 0) glDeleteTextures(1, &c.picture);
    }
    const int wanted = c.wanted;
    c = CopyState{};
    c.wanted = wanted;
}

// Attaches a texture to the copies' framebuffer object, bound for drawing;
// false (nothing bound) when the GL cannot draw into it.
bool AttachTarget(GLuint texture) noexcept {
    CopyState& c = g_gl.copy;
    c.gl.bind_framebuffer(GL_FRAMEBUFFER, c.framebuffer);
    c.gl.framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (c.gl.check_framebuffer(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    c.gl.framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    c.gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
    return false;
}

// Copies the viewport one to one into the picture texture (made or resized to
// the viewport first), turned so its row 0 is the picture's top row. A blit
// with the rows turned is drawn by the GL like any draw, queued behind the
// frame, where a plain copy makes some GLs finish the frame first. The scissor
// test must be off (it limits blits too).
bool CopyViewport(const GlViewportRect& vp) noexcept {
    CopyState& c = g_gl.copy;
    if (c.picture == 0) glGenTextures(1, &c.picture);
    if (c.picture_w != vp.width || c.picture_h != vp.height) {
        glBindTexture(GL_TEXTURE_2D, c.picture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, vp.width, vp.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        c.picture_w = vp.width;
        c.picture_h = vp.height;
    }
    if (!AttachTarget(c.picture)) return false;
    c.gl.bind_framebuffer(GL_READ_FRAMEBUFFER, 0);  // from the window's picture
    c.gl.blit_framebuffer(vp.x, vp.y, vp.x + vp.width, vp.y + vp.height, 0, vp.height, vp.width, 0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    return true;
}

std::uint32_t Gcd(std::uint32_t a, std::uint32_t b) noexcept {
    while (b != 0) {
        const std::uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Texel coordinates at the destination's edges 0 and n for n pixels taken
// from m source texels by nearest pixel, pixel j taking texel floor(j m / n)
// as the read-back does: the coordinate at pixel j's centre is j m / n plus
// half the smallest step of j m / n's fraction, so no rounding of the
// interpolation can carry it into the next texel.
void EdgeTexels(std::uint32_t n, std::uint32_t m, float& at0, float& atn) noexcept {
    const double r = static_cast<double>(m) / n;
    const double e = 0.5 * Gcd(m, n) / n;
    at0 = static_cast<float>(-0.5 * r + e);
    atn = static_cast<float>(m - 0.5 * r + e);
}

// 7: the copy into a texture through a framebuffer object: one quad over the
// destination rectangle, sampled by nearest texel through the program.
std::uint32_t Gl_CopyToTexture(const HostTexture* dst, std::uint32_t new_version, const HostTexture* src,
                               std::uint32_t width, std::uint32_t height) {
    if (!g_gl.started || dst == nullptr || !TextureUsable(*dst) || dst->bytes_per_pixel != 2) return 0;
    if (width == 0 || height == 0 || width > dst->width || height > dst->height) return 0;
    if (dst->handle == 0 || (src != nullptr && (!TextureUsable(*src) || src->handle == dst->handle))) return 0;
    if (src != nullptr && (width > src->width || height > src->height)) return 0;
    FlushBatch();
    const GlViewportRect vp = Gl_GetViewport();
    if (vp.width <= 0 || vp.height <= 0 || !CopyReady()) return 0;
    CopyState& c = g_gl.copy;

    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const auto restore = [&] {
        c.gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
        if (scissor == GL_TRUE) glEnable(GL_SCISSOR_TEST);
    };

    // The source: texel rectangle (sw x sh) and its texture's size; row 0 is
    // the picture's top row in both.
    std::uint32_t sw = width, sh = height, tw = 1, th = 1;
    if (src == nullptr) {
        if (!CopyViewport(vp)) {
            restore();
            return 0;
        }
        c.gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
        sw = static_cast<std::uint32_t>(vp.width);
        sh = static_cast<std::uint32_t>(vp.height);
        tw = sw;
        th = sh;
    } else {
        BindTexture(*src);
        tw = src->width;
        th = src->height;
    }
    const GLuint source = src == nullptr ? c.picture : g_gl.textures[src->handle & (kTextureSlots - 1)].name;

    BindTexture(*dst);
    TextureEntry& out = g_gl.textures[dst->handle & (kTextureSlots - 1)];
    if (!AttachTarget(out.name)) {
        restore();
        return 0;
    }
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glViewport(0, 0, static_cast<GLsizei>(dst->width), static_cast<GLsizei>(dst->height));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    c.gl.bind_program(GL_FRAGMENT_PROGRAM_ARB, c.program);

    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    EdgeTexels(width, sw, u0, u1);
    EdgeTexels(height, sh, v0, v1);
    u0 /= static_cast<float>(tw);
    u1 /= static_cast<float>(tw);
    v0 /= static_cast<float>(th);
    v1 /= static_cast<float>(th);
    // The texture's row 0 (the picture's top row) is the framebuffer's row 0.
    const float x1 = 2.0f * static_cast<float>(width) / static_cast<float>(dst->width) - 1.0f;
    const float y1 = 2.0f * static_cast<float>(height) / static_cast<float>(dst->height) - 1.0f;
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, -1.0f);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u0, v1);
    glVertex2f(-1.0f, y1);
    glEnd();

    c.gl.bind_program(GL_FRAGMENT_PROGRAM_ARB, 0);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    restore();
    glViewport(vp.x, vp.y, vp.width, vp.height);
    out.uploaded = new_version;
    return 1;
}

// 8: reads the whole level of the handle's texture as 1-5-5-5 and delivers
// its top left rectangle.
std::uint32_t Gl_ReadTexture(std::uint32_t handle, void* buffer, std::uint32_t width, std::uint32_t height,
                             std::uint32_t pitch) {
    if (!g_gl.started || buffer == nullptr || width == 0 || height == 0) return 0;
    if (std::uint64_t{pitch} < std::uint64_t{width} * 2) return 0;
    FlushBatch();
    const TextureEntry& e = g_gl.textures[handle & (kTextureSlots - 1)];
    if (e.handle != handle || e.name == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, e.name);
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    if (tw <= 0 || th <= 0 || width > static_cast<std::uint32_t>(tw) || height > static_cast<std::uint32_t>(th))
        return 0;
    const size_t need = size_t{static_cast<std::uint32_t>(tw)} * static_cast<std::uint32_t>(th) * 2;
    try {
        if (g_gl.read_buffer.size() < need) g_gl.read_buffer.resize(need);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, g_gl.read_buffer.data());
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(buffer) + size_t{y} * pitch,
                    g_gl.read_buffer.data() + size_t{y} * static_cast<std::uint32_t>(tw) * 2, size_t{width} * 2);
    return 1;
}

// 6: the scissor rectangle, from picture pixels to the viewport (whose origin
// is its bottom-left corner); its edges round to the nearest window pixel.
void Gl_Scissor(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (!g_gl.started) return;
    FlushBatch();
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

const HostGfxOps kOps = {Gl_FrameHook,     Gl_Clear,   Gl_Draw,          Gl_Present,    Gl_ReadBack,
                         Gl_DeleteTexture, Gl_Scissor, Gl_CopyToTexture, Gl_ReadTexture};

}  // namespace

HostStats* Gl_Stats() noexcept { return &g_stats; }

// Takes the base size and the fog-coordinate entry point; the table starts empty.
void GlBackend_Start(std::int32_t base_w, std::int32_t base_h, GlFogCoordFn fog_coord) noexcept {
    g_gl.base_w = base_w;
    g_gl.base_h = base_h;
    g_gl.fog_coord = fog_coord;
    g_gl.fog_coord_pointer = reinterpret_cast<GlFogCoordPointerFn>(SDL_GL_GetProcAddress("glFogCoordPointer"));
    if (g_gl.fog_coord_pointer == nullptr)
        g_gl.fog_coord_pointer = reinterpret_cast<GlFogCoordPointerFn>(SDL_GL_GetProcAddress("glFogCoordPointerEXT"));
    g_gl.multi_draw = reinterpret_cast<GlMultiDrawArraysFn>(SDL_GL_GetProcAddress("glMultiDrawArrays"));
    if (g_gl.multi_draw == nullptr)
        g_gl.multi_draw = reinterpret_cast<GlMultiDrawArraysFn>(SDL_GL_GetProcAddress("glMultiDrawArraysEXT"));
    KeepHeapForSoftwareGl();
    g_gl.batch.open = false;
    g_gl.started = true;
}

// Deletes the GL textures while the context is still current.
void GlBackend_DropTextures() noexcept {
    if (g_gl.started) {
        FlushBatch();
        for (TextureEntry& e : g_gl.textures)
            if (e.name != 0) glDeleteTextures(1, &e.name);
    }
    for (TextureEntry& e : g_gl.textures) e = TextureEntry{};
}

void GlBackend_Stop() noexcept {
    GlBackend_DropTextures();
    CopyStop(g_gl.started);
    g_gl.started = false;
    g_gl.fog_coord = nullptr;
}

const HostGfxOps* GlBackend_Ops() noexcept { return &kOps; }

void GlBackend_SetFlushAfterSwap(bool on) noexcept { g_gl.flush_after_swap = on; }

void GlBackend_Flush() noexcept {
    if (g_gl.started) FlushBatch();
}

void GlBackend_SetBatching(bool on) noexcept {
    GlBackend_Flush();
    g_gl.batching = on;
}

void GlBackend_SetTextureCopies(int mode) noexcept { g_gl.copy.wanted = mode < 0 ? -1 : mode > 0 ? 1 : 0; }
