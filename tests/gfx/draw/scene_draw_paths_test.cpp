// The object model drawer against the same drawing made with the library's
// one-triple and one-polygon calls, as the drawer once made it: on rooms of
// many random models (several parts, lights per part or per body, hidden
// parts, vertices behind the eye, off the screen and past the last slot,
// back faces, indices past the work area, models larger than the work
// area, vertices read from the work area as it is written, a packet area
// that runs full) guest memory must end byte for byte the same: packets,
// links, the work area and the registers. So must it for lists that lie
// over what the drawer writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "draw_fixture.h"
#include "gfx/draw/effect_draw.h"
#include "gfx/draw/scene_draw.h"

using namespace drawtest;

namespace {

// ---- the reference: the drawer written on the register calls ----------------------

constexpr u32 kRefSizeGT3 = 9, kRefSizeGT4 = 12;

void RefLights(GuestAddr part) {
    TransposeMatrix(part + offsetof(PartRecord, world), kWorkMatrix);
    SetRotMatrix(kWorkMatrix);
    gte_ldv3c(part + offsetof(PartRecord, light_dirs));
    gte_rtv0();
    gte_stsv(kWorkMatrix);
    gte_rtv1();
    gte_stsv(kWorkMatrix + 6);
    gte_rtv2();
    gte_stsv(kWorkMatrix + 12);
    SetLightMatrix(kWorkMatrix);
    SetColorMatrix(part + offsetof(PartRecord, light_colour));
}

void RefTriple(GuestAddr vertices, GuestAddr normals, u32 v, u32 s) {
    gte_ldv3c(vertices + 8 * v);
    gte_rtpt();
    gte_stsxy3c(kWorkScreen + 8 * v);
    gte_stsz3(kWorkDepth + 4 * v);
    gte_ldv3c(normals + 8 * v);
    gte_ncct();
    gte_strgb3(kWorkColour + 4 * v);
    for (u32 k = v; k < v + 3; ++k) {
        u32 depth = g_u32(kWorkDepth + 4 * k);
        if ((depth >> s) >= kSceneOtSlots) {
            depth = kLastSlot << s;
            g_set_u32(kWorkDepth + 4 * k, depth);
        }
        g_set_i16(kWorkSlot + 2 * k, static_cast<i16>(depth >> s));
    }
}

// A polygon's vertices, or false when it is dropped.
template <size_t N>
bool RefPolygon(const u32 (&idx)[N], u32 (&slot)[N]) {
    for (size_t k = 0; k < N; ++k)
        if (idx[k] >= kWorkVertices) return false;
    const i32 opz = Gte_NormalClip3(kWorkScreen + 8 * idx[0], kWorkScreen + 8 * idx[1], kWorkScreen + 8 * idx[2]);
    g_set_i32(kWorkVector, opz);
    if (opz < 0) return false;
    f32 xy[2 * N];
    for (size_t k = 0; k < N; ++k) {
        xy[2 * k] = g_f32(kWorkScreen + 8 * idx[k]);
        xy[2 * k + 1] = g_f32(kWorkScreen + 8 * idx[k] + 4);
        slot[k] = static_cast<u32>(std::clamp<i32>(g_i16(kWorkSlot + 2 * idx[k]), 0, kLastSlot));
    }
    if (Prim_Rejected(xy, N)) return false;
    for (size_t k = 0; k < N; ++k)
        if (g_u32(kWorkDepth + 4 * idx[k]) == 0) return false;
    return true;
}

// Triangles (N = 3: texel pairs at +8, +10, +6) or quads (+8 + 2k).
template <size_t N>
void RefList(GuestAddr list, u32 count, u32 texture) {
    constexpr u32 kRecord = N == 4 ? 16 : 12;
    constexpr u32 kUv[4] = {8, 10, N == 4 ? 12u : 6u, 14};
    count = Draw_ListCount(list, count, kRecord);
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr r = list + kRecord * i;
        u32 idx[N], slot[N];
        for (size_t k = 0; k < N; ++k) idx[k] = g_u16(r + 2 * k);
        if (!RefPolygon(idx, slot)) continue;
        const GuestAddr p = Packet_Alloc(N == 4 ? sizeof(PolyGT4) : sizeof(PolyGT3));
        if (p == 0) return;
        for (size_t k = 0; k < N; ++k) g_set_u32(p + 4 + 20 * k, g_u32(kWorkColour + 4 * idx[k]));
        for (size_t k = 0; k < N; ++k) {
            g_set_f32(p + 8 + 20 * k, g_f32(kWorkScreen + 8 * idx[k]));
            g_set_f32(p + 12 + 20 * k, g_f32(kWorkScreen + 8 * idx[k] + 4));
            g_set_f32(p + 16 + 20 * k, Draw_DepthZ(g_u32(kWorkDepth + 4 * idx[k]), s));
        }
        for (size_t k = 0; k < N; ++k) g_set_u16(p + 20 + 20 * k, g_u16(r + kUv[k]));
        g_set_u8(p + kPacketCodeOffset, g_u8(p + kPacketCodeOffset) | (N == 4 ? kCodePolyGT4 : kCodePolyGT3));
        g_set_u16(p + offsetof(PolyGT3, tpage), static_cast<u16>(texture | kTpageFog));
        g_set_u16(p + offsetof(PolyGT3, clut), static_cast<u16>(texture >> 16));
        Draw_LinkSized(Draw_SceneSlot(*std::max_element(slot, slot + N)), p, N == 4 ? kRefSizeGT4 : kRefSizeGT3);
    }
}

void RefObject(GuestAddr a, u32 s) {
    const ObjectRecord& o = ObjAt(a);
    if (o.model == 0 || o.parts == 0) return;
    const ModelHeader& mh = ModelAt(o.model);
    const u32 limit = std::min(
        {kWorkVertices, Draw_ListCount(mh.vertices, kWorkVertices, 8), Draw_ListCount(mh.normals, kWorkVertices, 8)});
    RefLights(o.parts);
    u32 mask = ~0u, k = 0;
    for (GuestAddr p = o.parts; p != 0; p = PartAt(p).next, ++k)
        if ((PartAt(p).flags & kPartHidePolygons) && k < 32) mask &= ~(1u << k);
    u32 v = 0;
    bool full = false;
    for (GuestAddr p = o.parts; p != 0 && !full; p = PartAt(p).next) {
        if (o.draw_flags & 1) RefLights(p);
        gte_ldrgb(p + offsetof(PartRecord, r));
        SetRotMatrix(p);
        SetTransMatrix(p);
        for (u32 j = 0; j < PartAt(p).vertex_triples; ++j, v += 3) {
            if (v + 3 > limit) {
                full = true;
                break;
            }
            RefTriple(mh.vertices, mh.normals, v, s);
        }
    }
    const u32 parts = std::min(ModelAt(o.model).part_count, 32u);
    for (u32 j = 0; j < parts; ++j) {
        if (!(mask & (1u << j))) continue;
        const ModelPartEntry& e = ModelPartAt(o.model, j);
        RefList<3>(e.tris, e.tri_count, u32{o.clut} << 16 | o.tpage);
        RefList<4>(e.quads, e.quad_count, u32{o.clut} << 16 | o.tpage);
    }
}

void RefDrawAll() {
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < ObjectCount(); ++i) {
        const GuestAddr a = Obj(i);
        if ((ObjAt(a).flags & (kObjActive | kObjVisible)) == (kObjActive | kObjVisible)) RefObject(a, s);
    }
}

// ---- random rooms -----------------------------------------------------------------------

constexpr u32 kRoomObjects = 12, kPartsEach = 4, kRoomModels = 5;
constexpr u32 kModelBytes = 0xA000;

class SceneDrawPaths : public DrawTest {
   protected:
    std::mt19937 rng{103};

    i32 Between(i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); }

    // Model m: parts of random triples (a few models pass the work area's
    // 420 vertices), vertices spread around the origin, normals of any
    // direction, lists naming any vertex (now and then one past the work
    // area), random texel pairs.
    GuestAddr BuildModel(u32 m) {
        const GuestAddr model = kModels + kModelBytes * m;
        const GuestAddr verts = model + 0x200, norms = verts + 8 * 480, tris = norms + 8 * 480;
        const u32 parts = 1 + rng() % kPartsEach;
        ModelHeader& h = ModelAt(model);
        h.vertices = verts;
        h.normals = norms;
        h.part_count = parts;
        for (u32 i = 0; i < 480; ++i) {
            SetShort(verts + 8 * i, static_cast<i16>(Between(-400, 400)), static_cast<i16>(Between(-400, 400)),
                     static_cast<i16>(Between(-400, 400)));
            SetShort(norms + 8 * i, static_cast<i16>(Between(-4096, 4096)), static_cast<i16>(Between(-4096, 4096)),
                     static_cast<i16>(Between(-4096, 4096)));
            g_set_u16(verts + 8 * i + 6, static_cast<u16>(rng()));
        }
        GuestAddr list = tris;
        const u32 triples = m == 3 ? 160 : 140;  // model 3 runs past the work area
        for (u32 j = 0; j < parts; ++j) {
            ModelPartEntry& e = ModelPartAt(model, j);
            e.vertex_triples = static_cast<u8>(j + 1 == parts ? triples / parts + triples % parts : triples / parts);
            // n records of `corners` vertex indices and then texel pairs, `words` u16 each.
            auto records = [&](u32 n, u32 corners, u32 words) {
                const GuestAddr at = list;
                for (u32 i = 0; i < words * n; ++i) {
                    const bool index = i % words < corners;
                    g_set_u16(list + 2 * i, static_cast<u16>(!index            ? rng()
                                                             : rng() % 50 == 0 ? 420 + rng() % 80
                                                                               : rng() % 420));
                }
                list += 2 * words * n;
                return at;
            };
            e.tri_count = static_cast<u16>(rng() % 120);
            e.tris = records(e.tri_count, 3, 6);
            e.quad_count = static_cast<u16>(rng() % 120);
            e.quads = records(e.quad_count, 4, 8);
        }
        return model;
    }

    // The room: every object a random model (one whose vertices lie over
    // the work area now and then), its parts turned and placed from
    // behind the eye to past the last slot, random colours and lights.
    void BuildRoom(const GuestAddr (&models)[kRoomModels]) {
        g_set_u32(kObjectCount, kRoomObjects);
        for (u32 i = 0; i < kRoomObjects; ++i) {
            ObjectRecord& o = ObjAt(Obj(i));
            o.flags = rng() % 8 == 0 ? kObjActive : kObjActive | kObjVisible;
            o.model = models[rng() % kRoomModels];
            o.tpage = static_cast<u16>(rng());
            o.clut = static_cast<u16>(rng());
            o.draw_flags = static_cast<u8>(rng() % 2);
            o.parts = Part(kPartsEach * i);
            for (u32 j = 0; j < kPartsEach; ++j) {
                const GuestAddr pa = Part(kPartsEach * i + j);
                PartRecord& p = PartAt(pa);
                p.next = j + 1 < kPartsEach ? Part(kPartsEach * i + j + 1) : 0;
                p.flags = kPartUsed | kPartVisible | (rng() % 6 == 0 ? kPartHidePolygons : 0);
                p.vertex_triples = ModelPartAt(o.model, j).vertex_triples;
                p.r = static_cast<u8>(rng()), p.g = static_cast<u8>(rng()), p.b = static_cast<u8>(rng());
                const i16 angles[3] = {static_cast<i16>(rng()), static_cast<i16>(rng()), static_cast<i16>(rng())};
                g_write(kMeshes, angles, sizeof angles);
                RotMatrix(kMeshes, pa);
                RotMatrix(kMeshes, pa + offsetof(PartRecord, world));
                g_set_i32(pa + 20, Between(-3000, 3000));
                g_set_i32(pa + 24, Between(-2000, 2000));
                g_set_i32(pa + 28, rng() % 6 == 0 ? Between(-800, 600) : Between(300, 40000));
                for (u32 k = 0; k < 3; ++k)
                    p.light_dirs[k] = ShortVector{static_cast<i16>(Between(-4096, 4096)),
                                                  static_cast<i16>(Between(-4096, 4096)),
                                                  static_cast<i16>(Between(-4096, 4096)),
                                                  {0, 0}};
                for (u32 k = 0; k < 16; ++k)
                    g_set_u16(pa + offsetof(PartRecord, light_colour) + 2 * k, static_cast<u16>(Between(0, 4096)));
            }
        }
        SetBackColor(Between(0, 255), Between(0, 255), Between(0, 255));
    }
};

// Model 4 is model 0 with its vertices and normals read from the work area,
// which the transform writes as it goes.
GuestAddr OverWorkArea(GuestAddr model0) {
    const GuestAddr model = kModels + kModelBytes * 4;
    g_write(model, g_ptr(model0), 0x200);
    ModelAt(model).vertices = kWorkDepth - 8 * 60;
    ModelAt(model).normals = kWorkColour + 4;
    return model;
}

// What the drawer may write and what it reads: the packet areas, the
// room's records and models, the work area and the lists and registers.
constexpr GuestAddr kWindows[][2] = {{kPacketArea1, kPacketArea0 + kPacketAreaSize},
                                     {0x600000, 0x680000},
                                     {0x740000, 0x880000}};

std::vector<u8> Memory() {
    std::vector<u8> m;
    for (const auto& w : kWindows) {
        const size_t at = m.size();
        m.resize(at + (w[1] - w[0]));
        g_read(w[0], m.data() + at, w[1] - w[0]);
    }
    return m;
}

void PutMemory(const std::vector<u8>& m) {
    size_t at = 0;
    for (const auto& w : kWindows) {
        g_write(w[0], m.data() + at, w[1] - w[0]);
        at += w[1] - w[0];
    }
}

// The guest address of byte i of a Memory() copy.
GuestAddr AddressOf(size_t i) {
    for (const auto& w : kWindows) {
        if (i < w[1] - w[0]) return w[0] + static_cast<GuestAddr>(i);
        i -= w[1] - w[0];
    }
    return 0;
}

// The room drawn by the reference and, from the same guest memory, by
// Obj_DrawAll: the first address where they leave memory different.
std::optional<GuestAddr> DrawAllDiffers() {
    const std::vector<u8> start = Memory();
    RefDrawAll();
    const std::vector<u8> want = Memory();
    PutMemory(start);
    Obj_DrawAll();
    const std::vector<u8> got = Memory();
    if (got == want) return std::nullopt;
    return AddressOf(static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin()));
}

TEST_F(SceneDrawPaths, ModelPacketsAreThoseOfTheRegisterCalls) {
    GuestAddr models[kRoomModels];
    for (u32 m = 0; m + 1 < kRoomModels; ++m) models[m] = BuildModel(m);
    models[4] = OverWorkArea(models[0]);
    testing::internal::CaptureStderr();
    u32 packets = 0, rooms_full = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        BuildRoom(models);
        const u8 shifts[] = {4, 0, 6, 4};
        Gs().depth_shift = shifts[round % 4];
        NextFrame();
        // Every fourth room starts with the packet area nearly full.
        if (round % 4 == 3) g_set_u32(kPacketPointerWord, kPacketArea0 + kPacketAreaSize - 40000 - 4 * round);
        if (const std::optional<GuestAddr> at = DrawAllDiffers())
            FAIL() << "guest memory differs first at 0x" << std::hex << *at;
        packets += static_cast<u32>(Scene().size());
        rooms_full += kPacketArea0 + kPacketAreaSize - g_u32(kPacketPointerWord) < sizeof(PolyGT4);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(packets, 10000u) << "the rooms draw";
    EXPECT_GT(rooms_full, 0u) << "some rooms fill their packet area";
}

// Into a packet area already full, models whose draw shows nowhere are left
// out; guest memory must still end as the drawing of every model leaves it.
// Each case gives every other object of random rooms a model that keeps
// the one before it from being left out: fewer vertices (the next lists
// read the rest), vertices read from the work area, lists that reach no
// normal clip or every part hidden (the clip's result and scratch vector
// stay), one triple (the first depth register stays).
TEST_F(SceneDrawPaths, AFullAreaEndsAsIfEveryModelWereDrawn) {
    GuestAddr models[kRoomModels];
    for (u32 m = 0; m + 1 < kRoomModels; ++m) models[m] = BuildModel(m);
    models[4] = models[1];
    const GuestAddr over_work = OverWorkArea(models[0]);
    // Model 0 again, every list record naming a vertex past the work area.
    const GuestAddr no_clip = over_work + 0x1000, far_list = over_work + 0x2000;
    g_write(no_clip, g_ptr(models[0]), 0x200);
    for (u32 i = 0; i < 8 * 120; ++i) g_set_u16(far_list + 2 * i, static_cast<u16>(kWorkVertices + i % 9));
    for (u32 j = 0; j < ModelAt(no_clip).part_count; ++j) {
        ModelPartAt(no_clip, j).tris = far_list;
        ModelPartAt(no_clip, j).quads = far_list;
    }
    enum Kind { kAlike, kFewer, kReadsWork, kNoClip, kAllHidden, kOneTriple };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"models alike", kAlike},
                 {"fewer vertices", kFewer},
                 {"vertices from the work area", kReadsWork},
                 {"no list reaches a clip", kNoClip},
                 {"every part hidden", kAllHidden},
                 {"one triple", kOneTriple}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            BuildRoom(models);
            for (u32 i = 1; i < kRoomObjects; i += 2) {
                ObjectRecord& o = ObjAt(Obj(i));
                if (c.kind == kReadsWork) o.model = over_work;
                if (c.kind == kNoClip) o.model = no_clip;
                u32 k = 0;
                for (GuestAddr p = o.parts; p != 0; p = PartAt(p).next, ++k) {
                    if (c.kind == kFewer) PartAt(p).vertex_triples = static_cast<u8>(3 + k);
                    if (c.kind == kOneTriple) PartAt(p).vertex_triples = k == 0 ? 1 : 0;
                    if (c.kind == kAllHidden) PartAt(p).flags |= kPartHidePolygons;
                }
            }
            NextFrame();
            g_set_u32(kPacketPointerWord, kPacketArea0 + kPacketAreaSize - 8 * round);
            if (const std::optional<GuestAddr> at = DrawAllDiffers())
                ADD_FAILURE() << "guest memory differs first at 0x" << std::hex << *at;
        }
    }
}

// Lists that lie over what the drawer writes, drawn from a work area of
// 420 vertices at one point on the screen (every normal clip 0, every
// polygon kept): each record must be read after the packets and the clips
// before it. At the packet pointer, the list's own packets overwrite the
// records ahead of them, and the one being drawn. Over the registers, the
// last record's third index is the low half of OPZ, which the clips before
// it make 0 (the register starts at 0xFFFF, an index past the work area);
// the records before it lie in unused register bytes, the first two
// indices of the last one in RGBC.
TEST_F(SceneDrawPaths, ListsOverWhatTheyWriteAreReadInTurn) {
    constexpr GuestAddr kOpz = 0x87B6F0, kRgbc = 0x87B6EC;
    struct Case {
        const char* name;
        GuestAddr list;
        u32 count;
        bool quads;
    };
    const Case cases[] = {
        {"triangles at the packet pointer", kPacketArea0, 200, false},
        {"quads at the packet pointer", kPacketArea0, 200, true},
        {"triangles over the registers up to OPZ", kRgbc - 12 * 20, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextFrame();
        for (u32 v = 0; v < kWorkVertices; ++v) {
            g_set_f32(kWorkScreen + 8 * v, 100.0f);
            g_set_f32(kWorkScreen + 8 * v + 4, 120.0f);
            g_set_u32(kWorkDepth + 4 * v, 1000 + 37 * v);
            g_set_u32(kWorkColour + 4 * v, static_cast<u32>(rng()) & 0xFFFFFF);
            g_set_i16(kWorkSlot + 2 * v, static_cast<i16>(rng() % 1024));
        }
        const u32 words = c.quads ? 8 : 6, corners = c.quads ? 4 : 3;
        for (u32 i = 0; i < words * c.count; ++i)
            g_set_u16(c.list + 2 * i, static_cast<u16>(i % words < corners ? rng() % 420 : rng()));
        g_set_u32(kOpz, 0xFFFF);
        g_set_u32(kRgbc, 5 | 7 << 16);
        const std::vector<u8> start = Memory();
        if (c.quads) RefList<4>(c.list, c.count, 0x12345678);
        else RefList<3>(c.list, c.count, 0x12345678);
        const std::vector<u8> want = Memory();
        PutMemory(start);
        if (c.quads) Model_Quads(c.list, c.count, 0x12345678);
        else Model_Tris(c.list, c.count, 0x12345678);
        const std::vector<u8> got = Memory();
        if (got != want) {
            const auto at = std::mismatch(got.begin(), got.end(), want.begin());
            ADD_FAILURE() << "guest memory differs first at 0x" << std::hex << AddressOf(at.first - got.begin());
        }
    }
}

}  // namespace
