// The stand-alone pieces of the ending scenes: the first scene's strip and
// the third scene's key-frame animation.
#include "frontend/ending_scenes.h"

#include <algorithm>

#include "frontend/title.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "world/game_text.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr u32 kStripColour = 0x808080;
constexpr u16 kStripClut = 0x7F40;
constexpr u32 kStripMode = 0xE100049C;

// Arithmetic on the wrapping 32-bit words of the game.
constexpr i32 Add(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
// The detour through u32 makes an overflow wrap, where plain signed arithmetic would be undefined.
constexpr i32 Sub(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
constexpr i32 Mul(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
// Half of a difference as the game takes it: x 15 / 30, truncated.
constexpr i32 Half(i32 d) noexcept { return Mul(d, 15) / 30; }

constexpr u32 kSceneListOffset = 136;  // screen-list entry 6
constexpr i16 kProjection = 499;
constexpr u32 kMaxTriples = 166;  // 498 of the 500 vertices of a buffer
// Whole triples only: 462 / 3 = 154.
constexpr u32 kEnd3MaxTriples = kEnd3MaxVertices / 3;

// Scene 1's buffers.
constexpr GuestAddr k1Colours = 0x750A28, k1Depths = 0x7511F8, k1Screen = 0x7519D0, k1Uv = 0x752970;
// Scene 2's.
constexpr GuestAddr k2Screen = 0x753E60, k2Depths = 0x753690, k2Colours = 0x752EC0, k2Uv = 0x754E00;
constexpr GuestAddr k2ModelA = 0x600480, k2ModelB = kTitlePicture;
// Scene 3's.
constexpr GuestAddr k3Screen = 0x7581A8, k3Depths = 0x756A38, k3Colours = 0x756268;

// The count is a byte of the model data and could reach 255, or 765 vertices. The cap keeps the
// results inside the fixed screen, depth, colour and texture buffers.
u32 TriplesOf(GuestAddr model, u32 most) noexcept { return std::min<u32>(g_u8(model + kModelTriplesByte), most); }

void LinkSceneTable() noexcept {
    // Everything the scene has queued in its slots is reached through this one link. The results'
    // lines, which go into the same table, are shown by it too.
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    OtAddList(screen + kSceneListOffset, ot + 4 * (kSceneOtSlots - 1), ot);
}

// A draw-mode packet from its raw word at a slot.
void ModeWord(u32 slot, u32 word) noexcept {
    // Callers add this after the sprites of a slot, because a later packet in a slot is executed
    // first and the mode has to be in force when they are drawn.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    g_set_u32(m + 4, word);
    g_set_u32(m + offsetof(DrawModePacket, window), 0);
    OtAdd(Ot_Slot(slot), m);
}

void SetVec(i16* v, i16 x, i16 y, i16 z) noexcept {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Values go in row by row: the fourth, i = 3, lands in row 1, column 0. The comma makes the
// element use i before it is raised. The matrix has room for nine values and no more.
void SetRows(GeomMatrix& m, std::initializer_list<i16> rows) noexcept {
    u32 i = 0;
    for (i16 v : rows) m.m[i / 3][i % 3] = v, ++i;
}

// A matrix whose rows are three light vectors.
void LightRows(GuestAddr out, const i16 (*light)[3]) noexcept {
    // The fill also clears the translation, which the loop does not touch.
    g_fill(out, 0, sizeof(GeomMatrix));
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) g_set_i16(out + 2 * (3 * r + c), light[r][c]);
}

// In this fixed-point format 4096 is 1.0. The diagonal elements are halfwords 0, 4 and 8, so they
// are 8 bytes apart.
void Identity(GuestAddr m) noexcept {
    g_fill(m, 0, sizeof(GeomMatrix));
    for (u32 k = 0; k < 3; ++k) g_set_i16(m + 8 * k, 4096);
}

// gte_ldrgb loads from an address, so the colour passes through a scratch word, which can be
// released as soon as it has been loaded.
void BaseColour(u32 colour) noexcept {
    const GuestAddr c = Scratch_Alloc(4);
    g_set_u32(c, colour);
    gte_ldrgb(c);
    Scratch_Free(4);
}

// The offset puts the centre of projection in the middle of a 320 by 240 screen.
void Projection(i16 h) noexcept {
    SetGeomScreen(h);
    SetGeomOffset(160, 120);
}

// Textured lists of a mesh with one set of draw parameters.
void TexLists(GuestAddr mesh, i16 tpage, i16 clut, u32 colour, GuestAddr screen, GuestAddr depths, GuestAddr colours,
              GuestAddr uv) noexcept {
    // One parameter block serves the quads and the triangles. It is released only after both
    // calls, and with the same size it was allocated with.
    const GuestAddr t = Scratch_Alloc(sizeof(SceneTexture) + 3);
    SceneTexture& tex = g_ref<SceneTexture>(t);
    tex.tpage = tpage;
    tex.clut = clut;
    tex.colour = colour;
    tex.flags = kSceneTexSemi;
    Mesh_TexQuads(mesh, t, screen, depths, colours, uv, 1);
    Mesh_TexTris(mesh, t, screen, depths, colours, uv, 1);
    Scratch_Free(sizeof(SceneTexture) + 3);
}

// The loop of a scene task over its two-entry state table.
void SceneLoop(GuestAddr work, u32 bytes, GuestAddr table, u32 (*init)(u32), u32 (*run)(u32)) noexcept {
    // The zeroed work starts in state 0, so init runs first and run follows from the next pass.
    // The loop never returns, so the return statements of the three scene tasks are not reached;
    // the scene ends when End_Results kills its task.
    g_fill(work, 0, bytes);
    for (;;) {
        // The state is read as the first byte of the work, so state has to stay the first member
        // of each scene's work structure.
        const u8 state = g_u8(work);
        if (state == 0) init(work);
        else if (state == 1) run(work);
        else Dispatch(table, 2, state, work, nullptr);
        Task_Sleep(1);
    }
}

// ---- scene 1's sprites ----

void End1_Backdrop(GuestAddr) noexcept {
    // The second rectangle begins at x = 160, where the first ends. Slot 10 also holds the
    // results' text; as both groups add their own mode packet after their sprites, each is drawn
    // with its own page whichever comes first.
    Scene_Rect(10, 0, 32, 0, 160, 128, 0x7F00);
    Scene_Rect(10, 160, 48, 160, 160, 96, 0x7F00);
    ModeWord(10, 0xE100049A);
}

void End1_Sky(GuestAddr) noexcept {
    // A high slot is drawn early, so the sky lies behind the meshes. Two pieces of 176 and 144
    // pixels make up the 320 of the screen.
    Scene_Rect(1022, 0, 48, 16, 176, 96, 0x7F80);
    Scene_Rect(1022, 176, 48, 128, 144, 96, 0x7F80);
    ModeWord(1022, 0xE100049E);
}

void End3_Logo(GuestAddr work) noexcept {
    // Variant 1 goes to slot 30, close to the front but behind the results' boxes at 20 and text
    // at 10. The other variant goes to slot 1023, behind the rest of the scene.
    if (g_ref<End3Work>(work).variant == 1) {
        Scene_Rect(30, 182, 17, 0, 128, 256, 0x7FC0);
        ModeWord(30, 0xE100048E);
    } else {
        Scene_Rect(1023, 203, 50, 0, 40, 136, 0x7F80);
        ModeWord(1023, 0xE100049E);
    }
}

// A track entry is three halfwords, 6 bytes, so frame 10 starts at byte 60. The track's y and z
// run opposite to the scene's and are negated. The frame is not checked here, so callers must keep
// it within the track.
void End2_Place(End2Flyer& f, i32 frame) noexcept {
    const GuestAddr p = f.track + 6u * static_cast<u32>(frame);
    f.x = g_i16(p);
    f.y = static_cast<i16>(-g_i16(p + 2));
    f.z = static_cast<i16>(-g_i16(p + 4));
}

}  // namespace

// ---- scene 1: the landscape ----

u32 End1Task(u32) noexcept {
    SceneLoop(kEnd1Work, sizeof(End1Work), kEnd1States, End1_Init, End1_Run);
    return 0;
}

// Only light 0 has a direction, so only the first column of the colour matrix has an effect: 4096,
// 0, 0, which adds red on top of the grey back colour. Scene_Camera comes after eye and target
// because it works from them.
u32 End1_Init(u32 work) noexcept {
    End1Work& w = g_ref<End1Work>(work);
    w.state = 1;
    SetVec(w.light[0], -4000, -4000, -200);
    SetVec(w.light[1], 0, 0, 0);
    SetVec(w.light[2], 0, 0, 0);
    SetRows(w.colours, {4096, 4096, 0, 0, 4096, 0, 0, 0, 4096});
    SetVec(w.camera.eye, -390, -615, -233);
    SetVec(w.camera.target, -1633, -1000, -2580);
    Scene_Camera(work + offsetof(End1Work, camera));
    w.projection = kProjection;
    return 0;
}

// The first two words of a model are its vertex and normal lists, the same pair End3_Run passes
// from its own buffers.
void End1_Verts(GuestAddr model) noexcept {
    const u32 triples = TriplesOf(model, kMaxTriples);
    Mesh_Light(triples, g_u32(model), g_u32(model + 4), k1Screen, k1Depths, k1Colours, k1Uv);
    // The shift is added in place to the horizontal texture coordinate, the first byte of each
    // pair, so it must follow Mesh_Light for each model. The byte wraps: 250 + 10 becomes 4.
    const u8 scroll = g_u8(kEnd1Scroll);
    for (u32 v = 0; v < 3 * triples; ++v) g_set_u8(k1Uv + 2 * v, static_cast<u8>(g_u8(k1Uv + 2 * v) + scroll));
}

// Loads camera, lights and projection once, then draws the six models one after the other and adds
// the flat pictures.
u32 End1_Run(u32 work) noexcept {
    End1Work& w = g_ref<End1Work>(work);
    SetBackColor(32, 32, 32);
    Projection(w.projection);
    const GuestAddr m = Scratch_Alloc(2 * sizeof(GeomMatrix));
    const GuestAddr lights = m + sizeof(GeomMatrix);
    // Scene_Matrix works on the matrix it is given, so m has to start as a clean identity.
    Identity(m);
    Scene_Matrix(work + offsetof(End1Work, camera), m, 0, 0, 0);
    SetRotMatrix(m);
    SetTransMatrix(m);
    LightRows(lights, w.light);
    SetLightMatrix(lights);
    SetColorMatrix(work + offsetof(End1Work, colours));
    // The rotation, translation and light matrices have been loaded into the geometry registers by
    // now, so their scratch copies are no longer needed.
    Scratch_Free(2 * sizeof(GeomMatrix));
    // Advanced once per frame, ahead of the loop, so all models share one shift. It runs from 0 to
    // 127 and starts again.
    g_set_u8(kEnd1Scroll, static_cast<u8>((g_u8(kEnd1Scroll) + 1) & 0x7F));
    struct Model {
        GuestAddr header;
        u32 colour;
        bool textured, shaded;
    };
    static constexpr Model kModels[6] = {{0x625800, 0x808080, true, true},  {0x629D94, 0x808080, true, true},
                                         {0x62963C, 0x606060, false, true}, {0x62995C, 0x606060, false, true},
                                         {0x628994, 0x808080, true, false}, {0x62B570, 0x808080, true, false}};
    // The models share one set of buffers. Each must have its lists built before the next
    // End1_Verts overwrites the vertices, so the work cannot be split into one loop for lighting
    // and one for drawing.
    for (const Model& md : kModels) {
        BaseColour(md.colour);
        End1_Verts(md.header);
        const GuestAddr mesh = md.header + kSceneMesh;
        if (md.textured) TexLists(mesh, 174, 0x7FC0, 0x202020, k1Screen, k1Depths, k1Colours, k1Uv);
        if (md.shaded) {
            Mesh_ShadeQuads(mesh, k1Screen, k1Depths, k1Colours, 1, 56);
            Mesh_ShadeTris(mesh, k1Screen, k1Depths, k1Colours, 1, 48);
        }
    }
    End1_Backdrop(work);
    End1_Sky(work);
    End1_Ground(work);
    LinkSceneTable();
    return 0;
}

// ---- scene 2: the flyers ----

u32 End2Task(u32) noexcept {
    SceneLoop(kEnd2Work, sizeof(End2Work), kEnd2States, End2_Init, End2_Run);
    return 0;
}

u32 End2_Init(u32 work) noexcept {
    End2Work& w = g_ref<End2Work>(work);
    w.state = 1;
    // The picture behind the flyers is the plate, switched on here and taken from the picture
    // buffer.
    Flag_Set(kFlagPlateDrawn, 1);
    Gs().plate_picture = kPictureBuffer;
    SetVec(w.camera.eye, 10, 0, 0);
    SetVec(w.camera.target, 0, 0, -15000);
    Scene_Camera(work + offsetof(End2Work, camera));
    w.projection = kProjection;
    w.frame = 0;
    for (u32 k = 0; k < kEnd2Flyers; ++k) {
        End2Flyer& f = w.flyer[k];
        // The track address has to be set before End2_Place, which reads the position through it.
        f.track = kEnd2Tracks + kEnd2TrackStride * k;
        End2_Place(f, 0);
        f.active = 1;
    }
    return 0;
}

u32 End2_Run(u32 work) noexcept {
    End2Work& w = g_ref<End2Work>(work);
    Projection(w.projection);
    g_set_i16(kEnd2Spin, 0);
    g_set_i16(kEnd2Spin + 2, 0);
    // Only the third angle turns. At 256 of 4096 units a frame, a full turn takes 16 frames. The
    // halfword may overflow without a jump, because 65536 is a whole number of turns.
    g_set_i16(kEnd2Spin + 4, static_cast<i16>(g_i16(kEnd2Spin + 4) + 256));
    const GuestAddr spin = Scratch_Alloc(2 * sizeof(GeomMatrix));
    const GuestAddr m = spin + sizeof(GeomMatrix);
    Identity(spin);
    RotMatrix(kEnd2Spin, spin);
    // The frame is raised before it is used, so the first run shows entry 1, entry 0 having been
    // placed by End2_Init. After the last entry the tracks start over.
    if (++w.frame > static_cast<i32>(kEnd2Frames - 1)) w.frame = 0;
    for (End2Flyer& f : w.flyer) {
        // Placed before the test of active, so an inactive flyer still follows its track and is
        // merely not drawn.
        End2_Place(f, w.frame);
        if (f.active == 0) continue;
        // Each flyer starts from a fresh copy of the shared spin, as Scene_Matrix changes the
        // matrix in place; without the copy, one flyer's result would carry into the next.
        g_write(m, g_ptr(spin), sizeof(GeomMatrix));
        Scene_Matrix(work + offsetof(End2Work, camera), m, f.x, f.y, f.z);
        SetRotMatrix(m);
        SetTransMatrix(m);
        BaseColour(0x808080);
        const struct {
            GuestAddr header;
            i16 tpage, clut;
            u32 colour;
        } models[2] = {{k2ModelA, 174, 0x7FC0, 0x808080}, {k2ModelB, 158, 0x7F80, 0xA0A0A0}};
        // Both models are drawn under the same matrix and together make one flyer. They share the
        // buffers, so each one's lists are built before the next is lit.
        for (const auto& md : models) {
            Mesh_Light(TriplesOf(md.header, kMaxTriples), g_u32(md.header), g_u32(md.header + 4), k2Screen, k2Depths, 0,
                       k2Uv);
            TexLists(md.header + kSceneMesh, md.tpage, md.clut, md.colour, k2Screen, k2Depths, k2Colours, k2Uv);
        }
    }
    Scratch_Free(2 * sizeof(GeomMatrix));
    LinkSceneTable();
    return 0;
}

// ---- scene 3: the creature ----

u32 End3Task(u32) noexcept {
    SceneLoop(kEnd3Work, sizeof(End3Work), kEnd3States, End3_Init, End3_Run);
    return 0;
}

u32 End3_Init(u32 work) noexcept {
    End3Work& w = g_ref<End3Work>(work);
    w.state = 1;
    SetVec(w.light[0], -2000, -2000, -2000);
    SetVec(w.light[1], 0, 0, 0);
    SetVec(w.light[2], 0, 0, 0);
    // Only the first column is filled, matching the single light with a direction: 6000, 6000,
    // 5000 is a slightly yellowish white, brighter than 1.0, which is 4096.
    SetRows(w.colours, {6000, 0, 0, 6000, 0, 0, 5000, 0, 0});
    SetVec(w.camera.eye, 3200, -880, 0);
    SetVec(w.camera.target, 30, -1110, -5000);
    Scene_Camera(work + offsetof(End3Work, camera));
    w.projection = kProjection;
    w.back[0] = w.back[1] = w.back[2] = 80;
    SetBackColor(80, 80, 80);
    w.base_colour = 0x808080;
    // The values 11 to 15 choose variant 1, five of the sixteen possible.
    w.variant = (Rand8() & 15) > 10 ? 1 : 0;
    Gs().plate_picture = kPictureBuffer;
    Flag_Set(kFlagPlateDrawn, 1);
    // Unlike the other two scenes, this one draws in its first pass already. The call stands last
    // because End3_Run reads the camera, colours and variant set above.
    End3_Run(work);
    return 0;
}

// Sets up camera and light, advances the animation, then lights and draws the vertices it has just
// produced.
u32 End3_Run(u32 work) noexcept {
    End3Work& w = g_ref<End3Work>(work);
    Projection(w.projection);
    const GuestAddr m = Scratch_Alloc(3 * sizeof(GeomMatrix));
    const GuestAddr rows = m + sizeof(GeomMatrix), lights = rows + sizeof(GeomMatrix);
    Identity(m);
    Scene_Matrix(work + offsetof(End3Work, camera), m, 3500, 0, 0);
    SetRotMatrix(m);
    SetTransMatrix(m);
    // Each light vector l turned by the transposed rotation R^T: the rows l^T R.
    LightRows(rows, w.light);
    // The normals stay in the model's own space, so the light is brought there instead. This needs
    // the finished m, hence the place after Scene_Matrix.
    MulMatrix0(rows, m, lights);
    SetLightMatrix(lights);
    Scratch_Free(3 * sizeof(GeomMatrix));
    SetBackColor(w.back[0], w.back[1], w.back[2]);
    SetColorMatrix(work + offsetof(End3Work, colours));
    // Has to come before the count is read and Mesh_Light runs, since it fills in w.count and both
    // vertex buffers.
    End3_Anim(work);
    BaseColour(w.base_colour);
    // A negative count becomes 0, and a count above 462 is cut to 154 triples, the same limit
    // End3_Interp applies when it writes the buffers.
    const u32 triples = std::min<u32>(static_cast<u32>(std::max(w.count, 0)) / 3, kEnd3MaxTriples);
    Mesh_Light(triples, kEnd3Vertices, kEnd3Normals, k3Screen, k3Depths, k3Colours, 0);
    const GuestAddr mesh = kEnd3Model + kSceneMesh;
    Mesh_ShadeQuads(mesh, k3Screen, k3Depths, k3Colours, 0, 58);
    Mesh_ShadeTris(mesh, k3Screen, k3Depths, k3Colours, 0, 50);
    End3_Logo(work);
    LinkSceneTable();
    return 0;
}

u32 End1_Ground(u32 work) noexcept {
    End1Work& w = g_ref<End1Work>(work);
    // Falls by one each frame and wraps from 0 to 511, so the strip moves one pixel to the right
    // per frame.
    w.scroll = static_cast<u16>((w.scroll - 1) & 0x1FF);
    // The low four bits shift the tiles by pixels, the rest picks the tile column. At scroll 511,
    // fine is 15 and u is 496: the first tile starts at x = -15 and the next one wraps to u = 0.
    // Each row takes 336 / 16 = 21 tiles, one more than 320 pixels need, so the right edge stays
    // covered at every shift.
    const i32 fine = w.scroll & 15;
    const GuestAddr slot = Ot_Slot(kEndStripSlot);
    for (i32 y = 0; y < 128; y += 16) {
        u32 u = w.scroll & 0x1F0u;
        for (i32 x = -fine; x < 336 - fine; x += 16, u = (u + 16) & 0x1FF) {
            SpriteFixedPacket s{};
            s.head = PrimHead{0, static_cast<u8>(kStripColour), static_cast<u8>(kStripColour >> 8),
                              static_cast<u8>(kStripColour >> 16), kCodeSprite16};
            s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
            s.u = static_cast<u8>(u);
            // The strip is 512 texels wide but u is a byte, so its right half is stored below the
            // left one: u = 496 becomes 240 with v starting at 128.
            s.v = static_cast<u8>(u < 256 ? y : 128 + y);
            s.clut = kStripClut;
            const GuestAddr p = Packet_Alloc<SpriteFixedPacket>();
            if (p == 0) return 0;
            g_write(p, &s, sizeof s);
            OtAdd(slot, p);
        }
    }
    // Added last to the slot, so it is executed before the tiles.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return 0;
    g_set_u32(m + 4, kStripMode);
    g_set_u32(m + offsetof(DrawModePacket, window), 0);
    OtAdd(slot, m);
    return 0;
}

// A cubic curve from p1 to p2 with slopes t1 and t2, in fixed point where 16384 is 1.0. At f = 0
// the result is exactly p1; p2 is reached as p1 of the next key. For 0, 0, 100, 100 halfway along,
// s is 8192, both slopes 50, a = 150 and b = -100; the sum 819200 shifted by 14 gives 50.
i16 End3_Spline(i32 p0, i32 p1, i32 p2, i32 p3, u32 f) noexcept {
    const i32 s = static_cast<i32>(f * 16384 / kEnd3KeyFrames);
    const i32 s2 = Mul(s, s) >> 14;
    const i32 s3 = Mul(s, s2) >> 14;
    // A slope is normally half the distance between the neighbours on either side. The first and
    // the last frame of a key use the one-sided difference instead.
    const i32 t1 = f == 0 ? Sub(p2, p1) : Half(Sub(p2, p0));
    const i32 t2 = f == kEnd3KeyFrames - 1 ? Sub(p3, p2) : Half(Sub(p3, p1));
    const i32 a = Sub(Sub(Mul(3, Sub(p2, p1)), Mul(2, t1)), t2);
    const i32 b = Add(Add(Sub(Mul(2, p1), Mul(2, p2)), t1), t2);
    const i32 sum = Add(Add(Mul(a, s2), Mul(b, s3)), Mul(t1, s));
    return static_cast<i16>(Add(p1, sum >> 14));
}

void End3_Interp(GuestAddr work, u32 normals) noexcept {
    const End3Work& w = g_ref<End3Work>(work);
    // The four keys are the one before, the current one and the two after it, wrapping around. The
    // count is added before subtracting 1 so that key 0 yields the last key instead of an unsigned
    // underflow.
    const u32 key = w.key % kEnd3KeyCount;
    const u32 f = w.frame;
    // Each key table entry is a pair of addresses, vertices at byte 0 and normals at byte 4.
    const u32 col = normals != 0 ? 4 : 0;
    GuestAddr frame[4];
    for (u32 i = 0; i < 4; ++i) frame[i] = g_u32(kEnd3Keys + 8 * ((key + kEnd3KeyCount - 1 + i) % kEnd3KeyCount) + col);
    const GuestAddr out = normals != 0 ? kEnd3Normals : kEnd3Vertices;
    // The buffers and key frames hold 462 vertices; a larger count from the
    // model data is cut there.
    const u32 n = w.count <= 0
                      ? 0
                      : (static_cast<u32>(w.count) < kEnd3MaxVertices ? static_cast<u32>(w.count) : kEnd3MaxVertices);
    for (u32 v = 0; v < n; ++v)
        for (u32 c = 0; c < 3; ++c) {
            // A vertex takes 8 bytes, but only its three coordinates are written; the fourth
            // halfword of the output keeps its value.
            const u32 off = 8 * v + 2 * c;
            const i16 r = End3_Spline(g_i16(frame[0] + off), g_i16(frame[1] + off), g_i16(frame[2] + off),
                                      g_i16(frame[3] + off), f);
            g_set_i16(out + off, r);
        }
}

// Vertices and normals are both computed before the frame is raised, so they belong to the same
// moment and the very first call shows frame 0 of key 0. After the last frame of the last key the
// animation starts again.
u32 End3_Anim(u32 work) noexcept {
    End3Work& w = g_ref<End3Work>(work);
    w.count = 3 * static_cast<i32>(g_u8(kEnd3Model + kModelTriplesByte));
    End3_Interp(work, 0);
    End3_Interp(work, 1);
    if (++w.frame > kEnd3KeyFrames - 1) {
        w.frame = 0;
        if (++w.key > kEnd3KeyCount - 1) w.key = 0;
    }
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_ending_scenes, VSN_ROUTINE(End1Task), VSN_ROUTINE(End2Task), VSN_ROUTINE(End3Task),
                  VSN_ROUTINE(End1_Init), VSN_ROUTINE(End1_Run), VSN_ROUTINE(End2_Init), VSN_ROUTINE(End2_Run),
                  VSN_ROUTINE(End3_Init), VSN_ROUTINE(End3_Run), VSN_ROUTINE(End1_Ground), VSN_ROUTINE(End3_Anim));

VSN_IMAGE_TABLES(frontend_ending_scenes) {
    // State 0 has to be the init routine and state 1 the run routine, the same order SceneLoop
    // uses for its direct calls.
    b.ids(kEnd1States, {rid::End1_Init, rid::End1_Run});
    b.ids(kEnd2States, {rid::End2_Init, rid::End2_Run});
    b.ids(kEnd3States, {rid::End3_Init, rid::End3_Run});
    // Writes the vertex and normal address of each key in the 8-byte layout End3_Interp reads.
    for (u32 k = 0; k < kEnd3KeyCount; ++k)
        b.words(kEnd3Keys + 8 * k, {kEnd3VertexFrames + kEnd3KeyStride * k, kEnd3NormalFrames + kEnd3KeyStride * k});
}

}  // namespace
