// The emulated Direct3D-style device: a fixed table of 22 operations
// (DeviceOps) over 2047 native handles (surfaces, texture aliases, vertex
// buffers, a viewport and a material), built on the host's HostGfxOps table.
//
// Surfaces are plain memory, made on first need. Every draw goes to the host at
// once with a packed copy of the render states and the bound texture; the host
// uploads a texture again whenever the version the device keeps for it changes
// (every Unlock and every Blt into the surface raises it).
//
// Operations return 0 for success and 1 for failure; handle 0 means no object.
// Render-state, texture-stage-state, blend-factor, comparison and primitive
// numbers are Direct3D's. The device stores every state value it is given:
// setting a state only when it changes is the walker's business.
//
// The graphics layer reaches the operations through the Device_ forwarders,
// which go through the installed table (Gfx_Start installs the device's own).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "platform/host_gfx.h"

// ---- numbers --------------------------------------------------------------------

inline constexpr u32 kDevHandleCount = 2047;  // handles 1..2047
inline constexpr u32 kDevRenderStates = 256;
inline constexpr u32 kDevStages = 2;
inline constexpr u32 kDevStageStates = 32;
inline constexpr u32 kDevFvfTl = 0x1C4;             // the one vertex format: TlVertex
inline constexpr u32 kDevSurfaceLost = 0x887601C2;  // the lost-surface result of a flip

// Kinds of a handle record.
enum DevKind : u8 {
    kDevFree = 0,
    kDevPlaceholder1 = 1,  // 1..3: made at start and never used again
    kDevPlaceholder2 = 2,
    kDevPlaceholder3 = 3,
    kDevSurface = 4,
    kDevAlias = 5,  // a surface's texture interface
    kDevViewport = 6,
    kDevMaterial = 7,
    kDevVertexBuffer = 8,
};

// Direct3D render states the device and its users name.
enum : u32 {
    kRsTexturePerspective = 4,
    kRsZEnable = 7,
    kRsShadeMode = 9,  // 1 flat, 2 gouraud
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
};

// Direct3D texture-stage states.
enum : u32 {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssAddress = 12,
    kTssMagFilter = 16,
    kTssMinFilter = 17,
};

// Flags of Clear and Blt.
inline constexpr u32 kClearTarget = 1;   // colour
inline constexpr u32 kClearZBuffer = 2;  // depth
inline constexpr u32 kBltColorFill = 0x400;
inline constexpr u32 kBltWait = 0x1000000;

// DirectDraw's description flags and caps of the surfaces the graphics layer makes.
inline constexpr u32 kDevDescFlags = 0x1007;         // caps, height, width and pixel format given
inline constexpr u32 kDevCapsTexture = 0x1000;       // a texture (also the caps of its texture interface)
inline constexpr u32 kDevCapsSystemMemory = 0x1800;  // an off-screen plain surface in system memory

// ---- records exchanged with the device -----------------------------------------

#pragma pack(push, 1)

struct DevRect {
    i32 left, top, right, bottom;
};
static_assert(sizeof(DevRect) == 16);

// DirectDraw's pixel format.
struct DevPixelFormat {
    u32 size;   // 32
    u32 flags;  // 0x41: RGB with alpha
    u32 four_cc;
    u32 bit_count;
    u32 r_mask, g_mask, b_mask, a_mask;
};
static_assert(sizeof(DevPixelFormat) == 32);

// DirectDraw's surface description. CreateSurface reads the height, width and
// bit count (above 16: 4 bytes per pixel); Lock writes the height, width,
// pitch and pixel pointer.
struct DevSurfaceDesc {
    u32 size;               // +0
    u32 flags;              // +4
    u32 height;             // +8
    u32 width;              // +12
    i32 pitch;              // +16
    u32 back_buffers;       // +20
    u32 refresh;            // +24
    u32 alpha_depth;        // +28
    u32 reserved;           // +32
    void* surface;          // +36: the pixels, 8 bytes
    u8 colour_keys[28];     // +44
    DevPixelFormat format;  // +72
    u32 caps[4];            // +104
    u32 texture_stage;      // +120
};
static_assert(sizeof(DevSurfaceDesc) == 124);
static_assert(offsetof(DevSurfaceDesc, pitch) == 16);
static_assert(offsetof(DevSurfaceDesc, surface) == 36);
static_assert(offsetof(DevSurfaceDesc, format) + offsetof(DevPixelFormat, bit_count) == 84);

// DirectDraw's blit effects; only the fill colour is read.
struct DevBltFx {
    u32 size;
    u8 unused0[76];
    u32 fill_colour;  // +80
    u8 unused1[16];
};
static_assert(sizeof(DevBltFx) == 100);
static_assert(offsetof(DevBltFx, fill_colour) == 80);

// Direct3D's material; only the diffuse red, green and blue are read.
struct DevMaterial {
    u32 size;
    f32 diffuse_r, diffuse_g, diffuse_b, diffuse_a;  // +4
    u8 unused[60];
};
static_assert(sizeof(DevMaterial) == 80);
static_assert(offsetof(DevMaterial, diffuse_r) == 4);

// Direct3D's vertex-buffer description; only the vertex count is read.
struct DevVertexBufferDesc {
    u32 size;
    u32 caps;
    u32 fvf;
    u32 vertex_count;  // +12
};
static_assert(sizeof(DevVertexBufferDesc) == 16);

// The guest pixel-format record (64 bytes): how a 15-bit video-memory colour
// becomes a device colour, ((channel5 << 19) >> shift) AND mask per channel,
// followed by the DirectDraw form that surface descriptions copy.
struct GuestPixelFormat {
    u16 zero;           // +0
    u8 bits;            // +2: bits per pixel
    u8 bytes;           // +3: bytes per pixel
    u32 r_shift;        // +4
    u32 g_shift;        // +8
    u32 b_shift;        // +12
    u32 r_mask;         // +16
    u32 g_mask;         // +20
    u32 b_mask;         // +24
    u32 a_mask;         // +28
    DevPixelFormat dd;  // +32
};
static_assert(sizeof(GuestPixelFormat) == 64);
static_assert(offsetof(GuestPixelFormat, r_shift) == 4);
static_assert(offsetof(GuestPixelFormat, a_mask) == 28);
static_assert(offsetof(GuestPixelFormat, dd) == 32);

#pragma pack(pop)

// ---- guest words written by Gfx_Start ---------------------------------------------

inline constexpr GuestAddr kPixelFormatTexture = 0x87BB40;
inline constexpr GuestAddr kPixelFormatSecond = 0x87BB80;
inline constexpr GuestAddr kPixelFormatPicture = 0x87BBC0;

inline constexpr GuestAddr kDevPlaceholder1Word = 0x865EBC;
inline constexpr GuestAddr kDevFrontSurfaceWord = 0x865EC0;
inline constexpr GuestAddr kDevBackSurfaceWord = 0x865EC4;
inline constexpr GuestAddr kDevStagingSurfaceWord = 0x865ECC;  // 256x256, 2 bytes per pixel
inline constexpr GuestAddr kDevPlaceholder2Word = 0x865ED4;
inline constexpr GuestAddr kDevPlaceholder3Word = 0x865ED8;
inline constexpr GuestAddr kDevViewportWord = 0x865EDC;
inline constexpr GuestAddr kDevMaterialWord = 0x865EE0;

inline constexpr GuestAddr kRendererModeWord = 0x75DEF0;  // cleared with the 4 bytes before it
inline constexpr GuestAddr kTexelTable = 0x865940;        // 256 f32: i / 256 + 0.002
inline constexpr GuestAddr kTexSizeFlags = 0x865E44;      // byte: 2 = power-of-two sizes
inline constexpr GuestAddr kTexMinWidth = 0x865E6C;
inline constexpr GuestAddr kTexMinHeight = 0x865E70;
inline constexpr GuestAddr kTexMaxWidth = 0x865E74;
inline constexpr GuestAddr kTexMaxHeight = 0x865E78;
inline constexpr GuestAddr kRendererByte = 0x87BAF8;    // set to 1
inline constexpr GuestAddr kClearRect = 0x73B660;       // {i32 0, 0, width, height}
inline constexpr GuestAddr kScreenRect = 0x75BE58;      // {i32 0, 0, width, height}
inline constexpr GuestAddr kScaleY = 0x8644B8;          // f32 height / 240
inline constexpr GuestAddr kScaleX = 0x8644BC;          // f32 width / 320
inline constexpr GuestAddr kWalkerVertices = 0x8658C0;  // 4 x TlVertex

// ---- surface descriptions ----------------------------------------------------------

// The description CreateSurface takes for a w x h surface of the given caps in
// the DirectDraw part of the pixel-format record at format (kPixelFormatTexture
// for textures, kPixelFormatPicture for copies of the window's picture).
DevSurfaceDesc Dev_SurfaceDesc(u32 w, u32 h, GuestAddr format, u32 caps) noexcept;

// ---- the table ---------------------------------------------------------------------

// The 22 operations, in slot order.
struct DeviceOps {
    u32 (*begin_scene)();                                                               // 0
    u32 (*end_scene)();                                                                 // 1
    u32 (*set_render_state)(u32 state, u32 value);                                      // 2
    u32 (*draw_primitive)(u32 type, u32 fvf, const TlVertex* v, u32 count, u32 flags);  // 3
    u32 (*draw_primitive_vb)(u32 type, u32 buffer, u32 first, u32 count, u32 flags);    // 4
    u32 (*set_texture)(u32 stage, u32 handle);                                          // 5
    u32 (*set_texture_stage_state)(u32 stage, u32 state, u32 value);                    // 6
    u32 (*clear)(u32 count, const DevRect* rects, u32 flags);                           // 7
    u32 (*set_viewport)(u32 viewport, u32 value);                                       // 8
    u32 (*set_material)(u32 handle, const DevMaterial* material);                       // 9
    u32 (*create_surface)(const DevSurfaceDesc* desc, u32* handle_out);                 // 10
    u32 (*get_attached_surface)(u32 surface, u32 caps, u32* handle_out);                // 11
    u32 (*release)(u32 handle);                                                         // 12
    u32 (*blt)(u32 dst, const DevRect* dst_rect, u32 src, const DevRect* src_rect, u32 flags,
               const DevBltFx* fx);                                                      // 13
    u32 (*flip)(u32 front, u32 back, u32 flags);                                         // 14
    u32 (*lock)(u32 surface, const DevRect* rect, DevSurfaceDesc* desc_out, u32 flags);  // 15
    u32 (*restore)(u32 surface);                                                         // 16
    u32 (*set_colour_key)(u32 surface, u32 flags, u32 key);                              // 17
    u32 (*unlock)(u32 handle, const DevRect* rect);                                      // 18
    u32 (*create_vertex_buffer)(const DevVertexBufferDesc* desc, u32* handle_out);       // 19
    u32 (*lock_vertex_buffer)(u32 buffer, TlVertex** vertices_out);                      // 20
    u32 (*unlock_vertex_buffer)(u32 buffer);                                             // 21
};
static_assert(sizeof(DeviceOps) == 22 * sizeof(void*));

// The device's own table.
const DeviceOps* Dev_DeviceOps() noexcept;
// The table the forwarders use (nullptr until Gfx_Start), and its setter.
const DeviceOps* Dev_Table() noexcept;
void Dev_SetTable(const DeviceOps* ops) noexcept;
// The host table given to Gfx_Start.
const HostGfxOps* Dev_Host() noexcept;

// ---- the forwarders -------------------------------------------------------------------
// Each forwards to its slot. A missing table or slot gives 0, except that
// CreateSurface and CreateVertexBuffer then store handle 0 and give 1, Lock
// and LockVertexBuffer give 1, and GetAttachedSurface always stores handle 0
// before anything else.

u32 Device_BeginScene() noexcept;
u32 Device_EndScene() noexcept;
// Straight to the host's scissor: the draws that follow land only inside
// (x, y) w x h of the picture, in the vertices' pixels; w or h 0 lifts it.
void Device_SetScissor(i32 x, i32 y, i32 w, i32 h) noexcept;
u32 Device_SetRenderState(u32 state, u32 value) noexcept;
// The vertices are a guest address.
u32 Device_DrawPrimitive(u32 type, u32 fvf, GuestAddr vertices, u32 count, u32 flags) noexcept;
// The same of TlVertex vertices without flags or a result: the walker's draws.
void Device_DrawTl(u32 type, GuestAddr vertices, u32 count) noexcept;
u32 Device_DrawPrimitiveVB(u32 type, u32 buffer, u32 first, u32 count, u32 flags) noexcept;
u32 Device_SetTexture(u32 stage, u32 handle) noexcept;
u32 Device_SetTextureStageState(u32 stage, u32 state, u32 value) noexcept;
// The viewport handle is dropped; the rectangles are a guest address (0: none).
u32 Device_Clear(u32 viewport, u32 count, GuestAddr rects, u32 flags) noexcept;
u32 Device_SetViewport(u32 viewport, u32 value) noexcept;
u32 Device_SetMaterial(u32 handle, const DevMaterial* material) noexcept;
u32 Device_CreateSurface(const DevSurfaceDesc* desc, u32* handle_out) noexcept;
u32 Device_GetAttachedSurface(u32 surface, u32 caps, u32* handle_out) noexcept;
u32 Device_Release(u32 handle) noexcept;
u32 Device_Blt(u32 dst, const DevRect* dst_rect, u32 src, const DevRect* src_rect, u32 flags,
               const DevBltFx* fx) noexcept;
u32 Device_Flip(u32 front, u32 back, u32 flags) noexcept;
u32 Device_Lock(u32 surface, const DevRect* rect, DevSurfaceDesc* desc_out, u32 flags) noexcept;
u32 Device_Restore(u32 surface) noexcept;
u32 Device_SetColourKey(u32 surface, u32 flags, u32 key) noexcept;
u32 Device_Unlock(u32 handle, const DevRect* rect) noexcept;
u32 Device_CreateVertexBuffer(const DevVertexBufferDesc* desc, u32* handle_out) noexcept;
u32 Device_LockVertexBuffer(u32 buffer, TlVertex** vertices_out) noexcept;
u32 Device_UnlockVertexBuffer(u32 buffer) noexcept;

// ---- the device's own operations ------------------------------------------------------

// Hands one draw to the host at once: the packed draw state and the stage-0
// texture (an alias resolved to its surface), or no texture.
void Dev_Submit(u32 type, const TlVertex* vertices, u32 count) noexcept;
// Slot 13: colour fill, copy, scaled copy and 2/4-byte conversion between
// surfaces; into the window's picture it clears or draws the source image.
u32 Dev_Blt(u32 dst, const DevRect* dst_rect, u32 src, const DevRect* src_rect, u32 flags, const DevBltFx* fx) noexcept;
// Slot 15: the surface's pixels (made when missing); a picture surface first
// gets the current picture read back into it.
u32 Dev_Lock(u32 surface, const DevRect* rect, DevSurfaceDesc* desc_out, u32 flags) noexcept;

// Draws a pixel image stretched over the window rectangle (x0, y0)-(x1, y1)
// as one host draw, with linear filtering and nothing else switched on.
// Nothing is drawn without a host draw operation, pixels or a size.
void Gfx_DrawImage(u32 id, u32 version, const void* pixels, u32 width, u32 height, u32 bytes_per_pixel, i32 x0, i32 y0,
                   i32 x1, i32 y1) noexcept;

// Builds the device on a host table for a window of width x height and sets
// every guest word the graphics layer starts from.
void Gfx_Start(const HostGfxOps* host, u32 width, u32 height) noexcept;

// The peak number of surface bytes in use.
u32 Gfx_SurfacePeak() noexcept;
// VSN_SURFLOG: every new peak writes the surface list to stderr.
void Gfx_SetSurfLog(bool on) noexcept;

// ---- inspection (read-only) -------------------------------------------------------------

// One handle record.
struct DevHandle {
    u8 kind;   // DevKind
    u8 frame;  // 1: the surface stands for the window's picture
    u32 width;
    u32 height;
    u32 bytes_per_pixel;  // 2 or 4
    u32 version;
    u32 aliased;         // kind 5: the surface it stands for
    u8* pixels;          // made on first need
    TlVertex* vertices;  // kind 8
    u32 vertex_count;    // kind 8
    // Nonzero: the top left host_w x host_h of the surface's picture is held
    // only by the host's texture of it (a copy made on the GL side); the
    // pixels there are read back from the host before anything reads them.
    u32 host_w;
    u32 host_h;
};

// The record of handle h (1..2047), or nullptr for any other number.
const DevHandle* Dev_Handle(u32 h) noexcept;
// A stored render state (0 beyond 255) and texture-stage state (0 beyond 1, 31).
u32 Dev_RenderState(u32 state) noexcept;
u32 Dev_StageState(u32 stage, u32 state) noexcept;
// The stage-0 texture handle and the clear colour 0xRRGGBB.
u32 Dev_TextureHandle() noexcept;
u32 Dev_ClearColour() noexcept;
// Surface bytes in use now.
u32 Dev_SurfaceBytes() noexcept;
