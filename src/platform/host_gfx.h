// The host's table of draw operations, HostGfxOps, and the records the
// graphics device hands to it: the packed draw state, the texture record and
// the transformed-and-lit vertex. The graphics layer reaches the window and
// OpenGL only through this table, so tests can swap in a recording one.
// This header knows nothing of SDL or OpenGL.
#pragma once
#include <cstddef>

#include <cstdint>

// The vertex is packed: the device also reads vertex arrays straight from
// guest memory, at any address.
#pragma pack(push, 1)

// One transformed-and-lit vertex: position in pixels of the 640 x 480
// picture, depth 0..1 and its reciprocal w, colours and texture coordinates.
struct TlVertex {
    float x, y;              // pixels of the picture
    float z;                 // 0 (near) .. 1 (far)
    float rhw;               // 1 / w
    std::uint32_t diffuse;   // ARGB: A in bits 24-31, R 16-23, G 8-15, B 0-7
    std::uint32_t specular;  // its alpha byte is the fog value: 255 = no fog
    float u, v;
};
static_assert(sizeof(TlVertex) == 32);
static_assert(offsetof(TlVertex, rhw) == 12);
static_assert(offsetof(TlVertex, diffuse) == 16);
static_assert(offsetof(TlVertex, specular) == 20);
static_assert(offsetof(TlVertex, u) == 24);

#pragma pack(pop)

// The draw-state and texture records are native records whose natural
// layout is the one pinned below.

// The device's render states packed for one draw. Blend factors and
// comparison functions keep Direct3D's numbers.
struct HostDrawState {
    std::uint8_t blend;          // nonzero: blending on
    std::uint8_t src_blend;      // Direct3D blend number 1..11
    std::uint8_t dst_blend;      // Direct3D blend number 1..11
    std::uint8_t alpha_test;     // nonzero: alpha test on
    std::uint8_t alpha_ref;      // 0..255
    std::uint8_t alpha_func;     // Direct3D comparison 1..8
    std::uint8_t depth_test;     // nonzero: depth test on
    std::uint8_t depth_write;    // nonzero: depth writes on
    std::uint8_t depth_func;     // Direct3D comparison 1..8
    std::uint8_t flat;           // nonzero: flat shading (first vertex), 0: smooth
    std::uint8_t fog;            // nonzero: fog on
    std::uint8_t fog_by_depth;   // nonzero: fog from the fragment depth; 0: from the vertex fog value
    std::uint8_t modulate2x;     // nonzero: texture x colour x 2
    std::uint8_t linear_filter;  // nonzero: linear texture filtering, 0: nearest
    std::uint8_t reserved[2];    // 0
    std::uint32_t fog_color;     // 0xRRGGBB
    float fog_start;
    float fog_end;
};
static_assert(sizeof(HostDrawState) == 28);
static_assert(offsetof(HostDrawState, depth_func) == 8);
static_assert(offsetof(HostDrawState, linear_filter) == 13);
static_assert(offsetof(HostDrawState, fog_color) == 16);
static_assert(offsetof(HostDrawState, fog_start) == 20);
static_assert(offsetof(HostDrawState, fog_end) == 24);

// The texture bound to a draw. The host keeps one GL texture per handle and
// uploads the pixels again whenever the version differs from the one it
// uploaded last.
struct HostTexture {
    std::uint32_t handle;   // surface handle (for an alias, the surface it stands for)
    std::uint32_t version;  // raised by the device whenever the pixels change
    std::uint32_t width, height;
    std::uint32_t bytes_per_pixel;  // 2: 1-5-5-5 with alpha in bit 15; 4: bytes B, G, R, A
    std::uint32_t pitch;            // bytes per row
    const void* pixels;             // rows top first
};
static_assert(sizeof(void*) == 8, "the texture record carries a 64-bit pointer");
static_assert(sizeof(HostTexture) == 32);
static_assert(offsetof(HostTexture, pitch) == 20);
static_assert(offsetof(HostTexture, pixels) == 24);

// Direct3D primitive types as the draw operation takes them.
enum : std::uint32_t {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// The nine operations, in this order.
struct HostGfxOps {
    // 0: called by the device once at start and after every flip; does nothing.
    void (*frame_hook)();
    // 1: clears the colour buffer (colour nonzero) to 0xRRGGBB and/or the
    // depth buffer (depth nonzero) to 1.0.
    void (*clear)(std::uint32_t colour, std::uint32_t depth, std::uint32_t rgb);
    // 2: draws count vertices as a Direct3D primitive type with a draw state
    // and a texture (nullptr: untextured).
    void (*draw)(std::uint32_t type, const TlVertex* vertices, std::uint32_t count, const HostDrawState* state,
                 const HostTexture* texture);
    // 3: shows the picture.
    void (*present)();
    // 4: delivers the current picture as 16-bit pixels (bit 15 set, red in
    // bits 10-14, green 5-9, blue 0-4), top row first, scaled to width x height.
    void (*read_back)(void* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t pitch);
    // 5: forgets the GL texture of a handle.
    void (*delete_texture)(std::uint32_t handle);
    // 6: limits the draws that follow to the rectangle (x, y) w x h of the
    // picture, in the vertices' pixels; a width or height of 0 draws on the
    // whole picture again. Clears are limited too.
    void (*scissor)(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    // 7: copies a picture into the top left width x height of dst's texture
    // without the pixels passing through memory: src nullptr copies the
    // current picture scaled to width x height by nearest pixels exactly as
    // read_back delivers it (each channel's top five bits, bit 15 set); else
    // the top left width x height of src's texture, one to one. dst and src
    // are bound as a draw binds them (uploaded when the host's copy is older).
    // Afterwards the host counts dst's texture as holding version new_version;
    // the device's own pixels of that rectangle are not written. 1 when done,
    // 0 when it could not copy (nothing changed: the caller copies by memory).
    // Only 2-byte destinations are copied. May be nullptr.
    std::uint32_t (*copy_to_texture)(const HostTexture* dst, std::uint32_t new_version, const HostTexture* src,
                                     std::uint32_t width, std::uint32_t height);
    // 8: delivers the top left width x height of the host's texture of a
    // handle as 16-bit pixels (1-5-5-5), top row first. 1 when done, 0 when the
    // host holds no such texture. May be nullptr.
    std::uint32_t (*read_texture)(std::uint32_t handle, void* buffer, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t pitch);
};

// Counters of the back end, one record per process.
struct HostStats {
    std::uint32_t frame;     // presents so far
    std::uint32_t draws;     // draw calls since the last present
    std::uint32_t vertices;  // vertices since the last present
    std::uint32_t uploads;   // texture uploads so far
    std::uint32_t draw_log;  // nonzero: every draw prints its line (set per pass by the frame loop)
    void (*present_hook)(const HostStats* stats);  // called before each present, or nullptr
    std::uint32_t gl_draws;  // draws sent to the GL since the last present (consecutive like draws go as one)
};

// The back end's HostStats record.
HostStats* Gl_Stats() noexcept;
