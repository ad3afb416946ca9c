// Object slots, bodies, matrices and visibility.
#include "world/objects.h"

#include <cstdio>

#include "gfx/core/geometry.h"
#include "gfx/core/point_in_quad.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/object_motion.h"
#include "world/pool_carving.h"

namespace {

constexpr i32 kScaleOne = 4096;
constexpr u8 kColourNeutral = 128;
constexpr u8 kInitMark = 5;
constexpr u8 kDrawFlagsModel = 2;
constexpr i32 kDepthLimit = 32000;  // objects beyond |z| are never visible
constexpr u32 kViewTestMask = kObjActive | kObjViewTest;

// Offsets that the geometry routines take by address.
constexpr u32 kWorld = offsetof(ObjectRecord, world);
constexpr u32 kAngles = offsetof(ObjectRecord, pitch);
constexpr u32 kScale = offsetof(ObjectRecord, scale_x);
constexpr u32 kPos = offsetof(ObjectRecord, x);
constexpr u32 kPartOffset = offsetof(PartRecord, offset);

bool g_reported_big_model = false;
bool g_reported_pool_full = false;

// Sets or clears bit 1 of every part of the chain.
void SetPartsVisible(GuestAddr part, bool visible) noexcept {
    for (u32 guard = PartCount() + 1; part != 0 && guard != 0; --guard) {
        PartRecord& p = PartAt(part);
        p.flags = visible ? (p.flags | kPartVisible) : (p.flags & ~kPartVisible);
        part = p.next;
    }
}

}  // namespace

VSN_ROUTINE_TABLE(world_objects, VSN_ROUTINE(Obj_Disable));

// A fresh slot: zeroes, then the few fields every object starts with.
void Obj_Init(u32 n) noexcept {
    const GuestAddr a = ObjectSlot(n);
    g_fill(a, 0, kObjectSize);
    ObjectRecord& o = ObjAt(a);
    o.slot = static_cast<u8>(n);
    o.scale_x = o.scale_y = o.scale_z = kScaleOne;
    o.flags = kObjActive;
    o.r = o.g = o.b = kColourNeutral;
    o.init_mark = kInitMark;
}

// Searches from slot 0; the light colour matrix starts with its first column 1.0.
GuestAddr Part_Alloc() noexcept {
    const u32 count = PartCount();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr a = PartSlot(i);
        if ((PartAt(a).flags & kPartUsed) != 0) continue;
        g_fill(a, 0, kPartSize);
        PartRecord& p = PartAt(a);
        p.light_colour.m[0][0] = p.light_colour.m[1][0] = p.light_colour.m[2][0] = kScaleOne;
        p.flags = kPartUsed | kPartVisible;
        return a;
    }
    return 0;
}

// One part per model entry, each hung from the object or from the part of an
// earlier entry, linked in entry order.
void Model_Setup(GuestAddr object, GuestAddr model) noexcept {
    const u32 declared = ModelAt(model).part_count;
    u32 n = declared;
    if (n > kModelMaxParts) {
        n = kModelMaxParts;
        if (!g_reported_big_model) {
            g_reported_big_model = true;
            std::fprintf(stderr, "world: model 0x%06X has %u parts, 31 used\n", model, declared);
        }
    }
    GuestAddr made[kModelMaxParts] = {};
    GuestAddr first = 0, last = 0;
    for (u32 j = 0; j < n; ++j) {
        const GuestAddr a = Part_Alloc();
        if (a == 0) {
            if (!g_reported_pool_full) {
                g_reported_pool_full = true;
                std::fprintf(stderr, "world: part pool full for model 0x%06X\n", model);
            }
            break;
        }
        const ModelPartEntry& e = ModelPartAt(model, j);
        PartRecord& p = PartAt(a);
        for (int k = 0; k < 3; ++k) p.offset[k] = e.offset[k];
        const bool from_part = e.parent >= 0 && static_cast<u32>(e.parent) < j;
        p.parent = from_part ? made[e.parent] : object;
        p.vertex_triples = e.vertex_triples;
        p.r = p.g = p.b = kColourNeutral;
        made[j] = a;
        if (last != 0) PartAt(last).next = a;
        else first = a;
        last = a;
    }

    ObjectRecord& o = ObjAt(object);
    o.model = model;
    o.parts = first;
    o.part_count = n;
    o.scale_x = o.scale_y = o.scale_z = kScaleOne;
    o.key_size = static_cast<u8>(((36 * n + 31) >> 5) * 4 + 12);
    o.r = o.g = o.b = kColourNeutral;
    o.init_mark = kInitMark;
    Obj_PickGroup(object);
    o.draw_flags = kDrawFlagsModel;
    o.tpage = ModelAt(model).tpage;
    o.clut = ModelAt(model).clut;
}

// Follows the next links; a chain that ends early gives 0.
GuestAddr Obj_Part(GuestAddr first, u32 n) noexcept {
    GuestAddr p = first;
    for (u32 i = 0; i < n && p != 0; ++i) p = PartAt(p).next;
    return p;
}

// The object's rotation from its angles, scaled; then every part in chain
// order: own rotation, offset turned by the parent, matrix parent x own, the
// parent's position added with 16-bit wrap.
void Obj_UpdateMatrix(GuestAddr object) noexcept {
    RotMatrixYXZ(object + kAngles, object + kWorld);
    // A scale of one in every column gives back every element as it is
    // ((m x 4096) >> 12 = m for a 16-bit m), so it is not applied.
    const ObjectRecord& o = ObjAt(object);
    if (o.scale_x != kScaleOne || o.scale_y != kScaleOne || o.scale_z != kScaleOne) {
        ScaleMatrix(object + kWorld, object + kScale);
    }
    GuestAddr part = o.parts;
    for (u32 guard = PartCount() + 1; part != 0 && guard != 0; --guard) {
        PartRecord& p = PartAt(part);
        const GuestAddr parent = p.parent;
        RotMatrixYXZ(part + kAngles, part + kWorld);
        ApplyMatrixSV(parent + kWorld, part + kPartOffset, part + kPos);
        MulMatrix0(parent + kWorld, part + kWorld, part + kWorld);
        p.x = static_cast<i16>(p.x + g_i16(parent + kPos));
        p.y = static_cast<i16>(p.y + g_i16(parent + kPos + 2));
        p.z = static_cast<i16>(p.z + g_i16(parent + kPos + 4));
        part = p.next;
    }
}

// Positions of the parts saved while the object is past its init state.
void Obj_SyncLinks(GuestAddr object) noexcept {
    if (ObjAt(object).state == 0) return;
    GuestAddr part = ObjAt(object).parts;
    for (u32 guard = PartCount() + 1; part != 0 && guard != 0; --guard) {
        PartRecord& p = PartAt(part);
        p.saved[0] = p.x;
        p.saved[1] = p.y;
        p.saved[2] = p.z;
        part = p.next;
    }
}

// Previous position, then the parts.
void Obj_SavePos(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.prev_x = o.x;
    o.prev_y = o.y;
    o.prev_z = o.z;
    Obj_SyncLinks(object);
}

// Every part of the chain is marked unused; the body pointer is cleared.
void Obj_Free(GuestAddr object) noexcept {
    GuestAddr part = ObjAt(object).parts;
    for (u32 guard = PartCount() + 1; part != 0 && guard != 0; --guard) {
        PartRecord& p = PartAt(part);
        p.flags = 0;
        part = p.next;
    }
    ObjAt(object).parts = 0;
}

// Only an active object is switched off.
u32 Obj_Disable(u32 object) noexcept {
    if ((ObjAt(object).flags & kObjActive) == 0) return 0;
    ObjAt(object).flags = 0;
    Obj_Free(object);
    return 0;
}

// Objects in slot order, then the object effects.
void Hidden_UpdateAll() noexcept {
    const u32 objects = ObjectCount();
    for (u32 n = 0; n < objects; ++n) Obj_UpdateHidden(ObjectSlot(n));
    const u32 effects = ObjEffCount();
    for (u32 n = 0; n < effects; ++n) Eff_UpdateHidden(ObjEffSlot(n));
}

// With the view test on, the camera's quad and the depth limit decide; without
// it the parts take the object's own visible bit.
void Obj_UpdateHidden(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    bool visible = (o.flags & kObjVisible) != 0;
    if ((o.flags & kViewTestMask) == kViewTestMask) {
        visible = o.z >= -kDepthLimit && o.z <= kDepthLimit && Pos_Hidden(object + kPos) != 0;
        o.flags = visible ? (o.flags | kObjVisible) : (o.flags & ~kObjVisible);
    }
    SetPartsVisible(o.parts, visible);
}

// Only a free-standing object effect with the view test is changed.
void Eff_UpdateHidden(GuestAddr record) noexcept {
    ObjEffRecord& e = ObjEffAt(record);
    if ((e.flags & (kObjEffInUse | kObjEffViewTest)) != (kObjEffInUse | kObjEffViewTest) || e.owner != 0) return;
    e.flags &= ~kObjEffVisible;
    if (Pos_Hidden(record + offsetof(ObjEffRecord, x)) != 0) e.flags |= kObjEffVisible;
}

// Flag (3,10) shows everything; otherwise the current camera zone's view quad
// (its second quad, at +0x1C) decides.
u32 Pos_Hidden(GuestAddr point) noexcept {
    if (Flag_Check(3, 10) != 0) return 1;
    const GuestAddr zone = Gs().camera_view_zone;
    if (zone == 0) return 0;
    return PointInQuad(point, zone + 0x1C) != 0 ? 1 : 0;
}

// The byte of the current stage and room, wrapping at 8 bits.
u32 Room_CountUp() noexcept {
    const GameState& gs = Gs();
    const GuestAddr a = GsAddr(offsetof(GameState, progress.room_kills)) + Room_GlobalIndex(gs.stage, gs.room);
    const u8 count = static_cast<u8>(g_u8(a) + 1);
    g_set_u8(a, count);
    return count;
}

// Does nothing.
