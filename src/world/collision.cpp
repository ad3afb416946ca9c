// Object and wall collision, and the segment arithmetic every collision
// query shares.
#include "world/collision.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/objects.h"
#include "world/pool_carving.h"

// ===========================================================================
// Segment arithmetic

namespace coll {

namespace {

inline i64 Sq(i32 v) noexcept { return static_cast<i64>(v) * v; }
// v within 0..den (den > 0) or den..0 (den < 0).
inline bool WithinDet(i32 v, i32 den) noexcept { return den > 0 ? (v >= 0 && v <= den) : (v <= 0 && v >= den); }
// The x ranges, then the z ranges, overlap (inclusive).
inline bool BoxesMeet(const Seg& a, const Seg& b) noexcept {
    if (std::max(a.x1, a.x2) < std::min(b.x1, b.x2) || std::max(b.x1, b.x2) < std::min(a.x1, a.x2)) return false;
    return !(std::max(a.z1, a.z2) < std::min(b.z1, b.z2) || std::max(b.z1, b.z2) < std::min(a.z1, a.z2));
}

}  // namespace

i32 Div(i32 a, i32 b) noexcept {
    if (b == 0) b = 1;
    if (b == -1) return W(-static_cast<i64>(a));
    return a / b;
}

Seg ReadSeg(GuestAddr a) noexcept { return {g_i16(a), g_i16(a + 2), g_i16(a + 4), g_i16(a + 6)}; }

void WriteSeg(GuestAddr a, const Seg& s) noexcept {
    g_set_i16(a, static_cast<i16>(s.x1));
    g_set_i16(a + 2, static_cast<i16>(s.z1));
    g_set_i16(a + 4, static_cast<i16>(s.x2));
    g_set_i16(a + 6, static_cast<i16>(s.z2));
}

// Points k and k + 1 lie one after the other, so they read as one segment.
Seg GroupSeg(GuestAddr group, u32 n, u32 k) noexcept { return ReadSeg(Coll_PointAddr(group, n, k)); }

Pt Turned(i32 length, i32 yaw) noexcept {
    return {W(static_cast<i64>(rsin(yaw)) * length) >> 12, W(static_cast<i64>(rcos(yaw)) * length) >> 12};
}

i32 Yaw(i32 dx, i32 dz) noexcept { return ratan2(static_cast<f32>(dx), static_cast<f32>(dz)); }

// The determinant of the two directions and both crossing parameters scaled
// by it; the crossing lies on both segments when each parameter is within
// 0..det.
bool HitDet(const Seg& a, const Seg& b, i32& det) noexcept {
    if (!BoxesMeet(a, b)) return false;
    const i32 dxa = a.x2 - a.x1, dza = a.z2 - a.z1, dxb = b.x2 - b.x1, dzb = b.z2 - b.z1;
    const i32 d = W(static_cast<i64>(dxa) * dzb - static_cast<i64>(dza) * dxb);
    if (d == 0) return false;
    const i32 wz = a.z1 - b.z1, wx = a.x1 - b.x1;
    const i32 u = W(static_cast<i64>(dxb) * wz - static_cast<i64>(dzb) * wx);
    const i32 v = W(static_cast<i64>(dxa) * wz - static_cast<i64>(dza) * wx);
    if (!WithinDet(u, d) || !WithinDet(v, d)) return false;
    det = d;
    return true;
}

bool Intersect(const Seg& a, const Seg& b) noexcept {
    i32 det = 0;
    return HitDet(a, b, det);
}

// The parameter along a in 1/1024 steps: the numerator keeps its whole
// 1024ths only, the determinant is divided by 1024 (at least 1).
bool Cross(const Seg& a, const Seg& b, Pt& out) noexcept {
    out = {0, 0};
    const i32 dxa = a.x2 - a.x1, dza = a.z2 - a.z1, dxb = b.x2 - b.x1, dzb = b.z2 - b.z1;
    const i32 den = W(static_cast<i64>(dxa) * dzb - static_cast<i64>(dza) * dxb);
    if (den == 0) return false;
    const i32 wz = a.z1 - b.z1, wx = a.x1 - b.x1;
    const i32 num_a = W(static_cast<i64>(dxb) * wz - static_cast<i64>(dzb) * wx);
    const i32 num_b = W(static_cast<i64>(wz) * dxa - static_cast<i64>(wx) * dza);
    if (!WithinDet(num_a, den) || !WithinDet(num_b, den)) return false;
    i32 q = den >> 10;
    if (q == 0) q = 1;
    const i32 t = Div(static_cast<i32>(static_cast<u32>(num_a) & ~0x3FFu), q);
    out.x = W(a.x1 + (W(static_cast<i64>(dxa) * t) >> 10));
    out.z = W(a.z1 + (W(static_cast<i64>(dza) * t) >> 10));
    return true;
}

bool Side(i32 px, i32 pz, const Seg& w) noexcept {
    return W(static_cast<i64>(pz - w.z1) * (w.x2 - w.x1) - static_cast<i64>(px - w.x1) * (w.z2 - w.z1)) >= 0;
}

// Over an end point first; then, when the circle's centre projects onto the
// segment, its distance from the line against the radius, on halved
// differences. Unlike the rest of the collision arithmetic, these sums are
// 64-bit on purpose: a squared distance wrapped to 32 bits turns negative for
// a wall end more than 46,341 units away, and that wall would read as touching
// (the same holds for the FarFrom filter in front of it, whose bounds stay
// within i16 plus the reach).
u32 CircleSeg(const Seg& w, i32 cx, i32 cz, i32 r) noexcept {
    const i64 r2 = Sq(r);
    if (r2 >= Sq(cx - w.x1) + Sq(cz - w.z1)) return 3;
    if (r2 >= Sq(cx - w.x2) + Sq(cz - w.z2)) return 2;
    const i64 hx = (w.x2 - w.x1) >> 1, hz = (w.z2 - w.z1) >> 1;
    const i64 kx = (cx - w.x1) >> 1, kz = (cz - w.z1) >> 1;
    const i64 dot1 = kx * hx + kz * hz;
    const i64 dot2 = (cx - w.x2) * hx + (cz - w.z2) * hz;
    if ((dot1 < 0) == (dot2 < 0)) return 0;
    const i64 len = SquareRoot0(W(hx * hx + hz * hz));
    const i64 cross = hx * kz - hz * kx;
    return ((r * len) >> 1) >= (cross < 0 ? -cross : cross) ? 1 : 0;
}

// s is the circle's signed distance behind the wall times the wall length m
// (the +1 terms keep a zero-length wall from giving m = 0; m = 0 left anyway
// divides as 1). The normal points to the front side: the wall's direction
// turned back by a quarter.
void WallPush(const Seg& w, i32 cx, i32 cz, i32 r, Pt& out1, Pt& out2) noexcept {
    const i32 dx = w.x1 - w.x2 + 1, dz = w.z2 - w.z1 + 1;
    const i32 m = SquareRoot0(W(Sq(dx) + Sq(dz)));
    const i32 s = W(static_cast<i64>(w.z1) * w.x2 + static_cast<i64>(cz) * dx + static_cast<i64>(dz) * cx -
                    static_cast<i64>(w.z2) * w.x1);
    const i32 d = W(static_cast<i64>(r) + 4 + Div(s, m));
    const i32 yaw = (Yaw(w.x2 - w.x1, w.z2 - w.z1) + 3072) & 0xFFF;
    out2 = Turned(W(static_cast<i64>(r) + 4), yaw);
    out1 = Turned(d, yaw);
}

}  // namespace coll

using coll::Pt;
using coll::Seg;
using coll::W;

u32 Mover_WallClass(GuestAddr obj, bool stand_in_counts) noexcept {
    if (ObjAt(obj).flags & kObjWallClass20) return 0x20;
    if (obj == Gs().objects) return 0x80;
    if (stand_in_counts && obj == Gs().player_standin) return 0x80;
    return 0x40;
}

// ===========================================================================
// Guest forms of the primitives

u32 Seg_Intersect(GuestAddr a, GuestAddr b) noexcept { return coll::Intersect(coll::ReadSeg(a), coll::ReadSeg(b)); }

u32 Seg_Side(GuestAddr p, GuestAddr q, GuestAddr o) noexcept {
    return coll::Side(g_i16(p), g_i16(p + 2), {g_i16(o), g_i16(o + 2), g_i16(q), g_i16(q + 2)});
}

u32 Seg_Cross(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    Pt p;
    const bool hit = coll::Cross(coll::ReadSeg(a), coll::ReadSeg(b), p);
    g_set_i16(out, static_cast<i16>(p.x));
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, static_cast<i16>(p.z));
    g_set_i16(out + 6, 0);
    return hit;
}

u32 Circle_Seg(GuestAddr segment, GuestAddr circle) noexcept {
    return coll::CircleSeg(coll::ReadSeg(segment), g_i16(circle), g_i16(circle + 4), g_i16(circle + 6));
}

namespace {

void StoreXZ(GuestAddr out, const Pt& p) noexcept {
    g_set_i16(out, static_cast<i16>(p.x));
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, static_cast<i16>(p.z));
}

}  // namespace

u32 Wall_Push(GuestAddr segment, GuestAddr circle, GuestAddr out1, GuestAddr out2) noexcept {
    Pt p1, p2;
    coll::WallPush(coll::ReadSeg(segment), g_i16(circle), g_i16(circle + 4), g_i16(circle + 6), p1, p2);
    StoreXZ(out1, p1);
    StoreXZ(out2, p2);
    return 1;
}

// ===========================================================================
// Objects against objects

namespace {

// Longest body chain a model builds (31 parts) with room to spare: a chain
// that loops is walked this far and no farther.
constexpr u32 kMaxChainParts = 32;

struct Cylinder {
    i32 x, y, z, r;
};

// Moves every part of the object's body on x and z.
void ShiftParts(const ObjectRecord& o, i32 dx, i32 dz) noexcept {
    GuestAddr p = o.parts;
    for (u32 i = 0; p != 0 && i < kMaxChainParts; ++i) {
        PartRecord& part = PartAt(p);
        part.x = static_cast<i16>(part.x + dx);
        part.z = static_cast<i16>(part.z + dz);
        p = part.next;
    }
}

void MoveXZ(ObjectRecord& o, i32 dx, i32 dz) noexcept {
    o.x = static_cast<i16>(o.x + dx);
    o.z = static_cast<i16>(o.z + dz);
}

// -1 when the heights are apart (out untouched); 0 when apart on x/z (out
// cleared); 1 and the push of a out of b. In line in the pair loop, where
// nearly every pair is apart.
[[gnu::always_inline]] inline int Cylinders(const Cylinder& a, const Cylinder& b, u32 halves, Pt& out) noexcept {
    const i32 dy = a.y - b.y;
    const i32 reach = (static_cast<i32>(halves) >> 16) + static_cast<i16>(halves & 0xFFFF);
    if ((dy < 0 ? -dy : dy) > reach) return -1;
    const i32 dx = a.x - b.x, dz = a.z - b.z;
    const i32 d2 = W(static_cast<i64>(dx) * dx + static_cast<i64>(dz) * dz);
    const i32 s = a.r + b.r;
    if (W(static_cast<i64>(s) * s) <= d2) {
        out = {0, 0};
        return 0;
    }
    out = coll::Turned(s + 4 - SquareRoot0(d2), coll::Yaw(dx, dz));
    return 1;
}

// A cylinder as its frame (the part it hangs from, or the owner) and its
// offset turned by the frame's matrix: its world centre is the frame's
// position plus that offset, read when a pair is tested, so that a push,
// which moves the object and its parts on x and z and turns nothing, moves
// the centre with them.
struct TurnedCylinder {
    GuestAddr frame;
    i16 offset[3];
    i16 radius;
};

// The part's matrix and position, or the owner's fresh rotation and
// position. A part the chain does not reach (a short chain) leaves the
// cylinder on the owner: `part` is the part the cylinder names, 0 for none
// or the owner. `rot` is the owner's rotation, `work` 8 bytes of scratch
// that receive the turned offset. In line where a list asks for it.
[[gnu::always_inline]] inline TurnedCylinder Turned(GuestAddr owner, GuestAddr part, GuestAddr cyl, GuestAddr rot,
                                                    GuestAddr work) noexcept {
    const GuestAddr frame = part != 0 ? part : owner;
    ApplyMatrixSV(part != 0 ? part + offsetof(PartRecord, world) : rot, cyl, work);
    return {frame, {g_i16(work), g_i16(work + 2), g_i16(work + 4)}, g_ref<CollCylinder>(cyl).radius};
}

// The world centre and radius of a turned cylinder as its frame stands now.
Cylinder Placed(const TurnedCylinder& t) noexcept {
    const ObjectRecord& f = ObjAt(t.frame);  // a part's position sits where an object's does
    return {static_cast<i16>(t.offset[0] + f.x), static_cast<i16>(t.offset[1] + f.y),
            static_cast<i16>(t.offset[2] + f.z), t.radius};
}

// Part n of a chain as Obj_Part finds it: each part walked to is kept by
// its place in the chain, so a list naming its parts out of chain order
// walks the chain once, to the farthest part it names. Nothing a list's
// turns or the pushes between them write changes the chain.
class ChainWalk {
   public:
    explicit ChainWalk(GuestAddr head) noexcept { at_[0] = head; }
    GuestAddr Part(u8 n) noexcept {
        if (n <= walked_) return at_[n];
        u32 i = walked_;
        GuestAddr p = at_[i];
        // A chain that ends before n keeps its end, 0, last.
        while (i < n && p != 0) {
            p = PartAt(p).next;
            at_[++i] = p;
        }
        walked_ = i;
        return p;
    }

   private:
    GuestAddr at_[256];  // at_[0..walked_]: the head and the parts after it
    u32 walked_ = 0;
};

// The cylinders of one object's list turned once each, the first kKept of
// them kept; any further one is turned again at every use. They are asked
// for in list order, each list walk from the first.
class TurnedList {
   public:
    static constexpr u32 kKept = 16;
    TurnedList(GuestAddr owner, GuestAddr rot, GuestAddr work) noexcept
        : owner_(owner), rot_(rot), work_(work), chain_(ObjAt(owner).parts) {}
    // Cylinder i of the list, at cyl.
    const TurnedCylinder& At(u32 i, GuestAddr cyl) noexcept {
        if (i < made_) return *(last_ = &kept_[i]);
        TurnedCylinder& t = i < kKept ? kept_[made_++] : spare_;
        const u8 n = g_ref<CollCylinder>(cyl).part;
        t = Turned(owner_, n != kCylOnObject ? chain_.Part(n) : 0, cyl, rot_, work_);
        return *(last_ = &t);
    }
    // The cylinder asked for last.
    const TurnedCylinder& Last() const noexcept { return *last_; }

   private:
    GuestAddr owner_, rot_, work_;
    ChainWalk chain_;
    u32 made_ = 0;
    TurnedCylinder kept_[kKept];
    TurnedCylinder spare_{};
    const TurnedCylinder* last_ = &spare_;
};

// The rotation RotMatrix makes from an object's angles, kept per slot with
// the angles it was made from. Every object's test asks for the rotation of
// each object near it, and an object's angles change at most once a pass,
// so one made for an earlier pair is copied while its angles hold. The
// rotation is a function of the angles alone (and of the library's fixed
// identity and sine tables).
struct RotationMemo {
    bool made = false;
    i16 angles[3] = {};
    u8 rotation[20] = {};
    i32 largest = 0;  // the largest |entry| of its 3x3 part
};
constexpr u32 kMemoSlots = 256;  // the object pool's most slots
RotationMemo g_rotations[kMemoSlots];

// The memo of slot j (j < kMemoSlots) for its angles as they stand; one made
// afresh is made in m, which then holds it.
[[gnu::always_inline]] inline const RotationMemo& SlotMemo(u32 j, GuestAddr object, GuestAddr m) noexcept {
    const GuestAddr angles = object + offsetof(ObjectRecord, pitch);
    RotationMemo& memo = g_rotations[j];
    i16 now[3];
    g_read(angles, now, sizeof now);
    if (!memo.made || std::memcmp(now, memo.angles, sizeof now) != 0) {
        RotMatrix(angles, m);
        memo.made = true;
        std::memcpy(memo.angles, now, sizeof now);
        g_read(m, memo.rotation, sizeof memo.rotation);
        i16 e[9];
        std::memcpy(e, memo.rotation, sizeof e);
        memo.largest = 0;
        for (const i16 v : e) memo.largest = std::max(memo.largest, v < 0 ? -static_cast<i32>(v) : v);
    }
    return memo;
}

// A box on x and z holding the centres of some cylinders, and the largest
// |radius| among them.
struct CentreBox {
    i32 lo_x, hi_x, lo_z, hi_z, radius;
    void Take(i32 x, i32 z, i32 r) noexcept {
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_z = std::min(lo_z, z);
        hi_z = std::max(hi_z, z);
        radius = std::max(radius, r < 0 ? -r : r);
    }
};
constexpr CentreBox kNoCentres{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0};

// No cylinder of a's box can touch one of b's: on x or z the boxes are
// farther apart than the two largest radii. The pair test squares the
// distance and the radius sum in 32 bits; the box is taken only where
// neither square can wrap (every centre within 32,767 of every other on
// each axis, the radii summing to at most 46,340), so the test's answer for
// every pair is known to be "apart".
[[gnu::always_inline]] inline bool Apart(const CentreBox& a, const CentreBox& b) noexcept {
    const i32 s = a.radius + b.radius;
    if (s > 46340) return false;
    if (std::max(b.hi_x - a.lo_x, a.hi_x - b.lo_x) > 32767 || std::max(b.hi_z - a.lo_z, a.hi_z - b.lo_z) > 32767)
        return false;
    return b.lo_x - a.hi_x > s || a.lo_x - b.hi_x > s || b.lo_z - a.hi_z > s || a.lo_z - b.hi_z > s;
}

// The largest |x| + |y| + |z| of the offsets and the largest |radius| of the
// other object's list, where every cylinder of it hangs from the object and
// the list is no longer than a list keeps. False where that does not hold.
[[gnu::always_inline]] inline bool OnObjectSpan(const ObjectRecord& p, i32& sum, i32& radius) noexcept {
    sum = 0;
    radius = 0;
    GuestAddr c = p.cylinders_b;
    for (u32 i = 0;; ++i, c += sizeof(CollCylinder)) {
        const CollCylinder& k = g_ref<CollCylinder>(c);
        if (k.part != kCylOnObject || i >= TurnedList::kKept) return false;
        sum = std::max(sum, std::abs(static_cast<i32>(k.offset[0])) + std::abs(k.offset[1]) + std::abs(k.offset[2]));
        radius = std::max(radius, k.radius < 0 ? -static_cast<i32>(k.radius) : k.radius);
        if (!(k.flags & kCylMore)) return true;
    }
}

// The box of the other object's centres without turning them, for a list
// OnObjectSpan took: a cylinder turned by a rotation whose entries are at
// most `largest` in size moves at most largest x sum / 4096 + 1 from the
// object on each axis, as long as that product stays within 31 bits and the
// move within 16, and no centre then wraps past the 16-bit edge. False where
// that cannot be told. A larger `largest` only widens the box.
[[gnu::always_inline]] inline bool ReachBox(const ObjectRecord& p, i32 sum, i32 radius, i32 largest,
                                            CentreBox& box) noexcept {
    const i64 span = static_cast<i64>(sum) * largest;
    if (span > INT32_MAX) return false;
    const i32 reach = static_cast<i32>(span >> 12) + 1;
    if (p.x - reach < -32768 || p.x + reach > 32767 || p.z - reach < -32768 || p.z + reach > 32767) return false;
    box = {p.x - reach, p.x + reach, p.z - reach, p.z + reach, radius};
    return true;
}

// Our centres' box with what it tells at once of an object whose list
// OnObjectSpan took, standing within the test range of ours: a reach up to
// `most_reach` and a radius up to `most_radius` leave every wrap check of
// ReachBox and Apart passed (each centre and box edge within 16 bits of the
// other), so Apart's answer is just the widest gap on x or z between our
// box and the other's position against the radii and the reach.
struct OwnBounds {
    CentreBox box;
    i32 most_reach, most_radius;

    // The bounds of `box` as just made, for our position (x, z).
    void Bound(i32 x, i32 z) noexcept {
        const CentreBox& b = box;
        const auto axis = [](i32 at, i32 lo, i32 hi) {
            // The other position lies within at +- kObjTestRange.
            const i32 far = at + kObjTestRange, near = at - kObjTestRange;
            return std::min({32767 - far, near + 32768, 32767 - (far - lo), 32767 - (hi - near)});
        };
        most_reach = std::min(axis(x, b.lo_x, b.hi_x), axis(z, b.lo_z, b.hi_z));
        most_radius = 46340 - b.radius;
    }

    // No cylinder of ours can touch one of the other object's list at p,
    // whose largest offset sum and radius are `sum` and `radius`, turned by
    // a rotation whose largest entry is `largest`.
    [[gnu::always_inline]] bool FarFrom(const ObjectRecord& p, i32 sum, i32 radius, i32 largest) const noexcept {
        const i64 span = static_cast<i64>(sum) * largest;
        if (span > INT32_MAX) return false;
        const i32 reach = static_cast<i32>(span >> 12) + 1;
        if (reach > most_reach || radius > most_radius) {
            CentreBox other;
            return ReachBox(p, sum, radius, largest, other) && Apart(box, other);
        }
        const i32 gap = std::max({p.x - box.hi_x, box.lo_x - p.x, p.z - box.hi_z, box.lo_z - p.z});
        return gap - reach > box.radius + radius;
    }
};

// The box of a list's centres turned exactly, each kept in the list; false
// for a list longer than the list keeps.
bool TurnedBox(TurnedList& list, GuestAddr cylinders, CentreBox& box) noexcept {
    box = kNoCentres;
    GuestAddr c = cylinders;
    for (u32 i = 0;; ++i, c += sizeof(CollCylinder)) {
        if (i >= TurnedList::kKept) return false;
        const Cylinder w = Placed(list.At(i, c));
        box.Take(w.x, w.z, w.r);
        if (!(g_ref<CollCylinder>(c).flags & kCylMore)) return true;
    }
}

// Row r of the offset ApplyMatrixSV makes of v by the 3x3 part of m: the
// row's products summed with a 32-bit wrap, shifted down by 12 and cut to 16
// bits.
[[gnu::always_inline]] inline i16 TurnedRow(const GeomMatrix& m, u32 r, const i16 v[3]) noexcept {
    return static_cast<i16>(W(static_cast<i64>(m.m[r][0]) * v[0] + static_cast<i64>(m.m[r][1]) * v[1] +
                              static_cast<i64>(m.m[r][2]) * v[2]) >>
                            12);
}

// The box TurnedBox makes of the other object's list, with its rotation at
// rot, turned without keeping the cylinders: `last` receives the list's last
// one, as a TurnedList would hand it. False for a list longer than a list
// keeps (box and last then unset). The parts are found as Obj_Part finds
// them (ChainWalk).
bool OtherBox(const ObjectRecord& p, GuestAddr owner, GuestAddr rot, CentreBox& box, TurnedCylinder& last) noexcept {
    box = kNoCentres;
    const GeomMatrix& own = g_ref<GeomMatrix>(rot);
    ChainWalk chain(p.parts);
    GuestAddr c = p.cylinders_b;
    for (u32 i = 0;; ++i, c += sizeof(CollCylinder)) {
        if (i >= TurnedList::kKept) return false;
        const CollCylinder& k = g_ref<CollCylinder>(c);
        GuestAddr frame = owner;
        const GeomMatrix* m = &own;
        const GuestAddr part = k.part != kCylOnObject ? chain.Part(k.part) : 0;
        if (part != 0) {
            frame = part;
            m = &PartAt(part).world;
        }
        const i16 x = TurnedRow(*m, 0, k.offset), z = TurnedRow(*m, 2, k.offset);
        const ObjectRecord& f = ObjAt(frame);
        box.Take(static_cast<i16>(x + f.x), static_cast<i16>(z + f.z), k.radius);
        if (!(k.flags & kCylMore)) {
            // Only the last one's height is kept.
            last = {frame, {x, TurnedRow(*m, 1, k.offset), z}, k.radius};
            return true;
        }
    }
}

// The last cylinder of a list.
GuestAddr LastCylinder(GuestAddr c) noexcept {
    while (g_ref<CollCylinder>(c).flags & kCylMore) c += sizeof(CollCylinder);
    return c;
}

}  // namespace

u32 Obj_CollideObjs(u32 obj) noexcept {
    ObjectRecord& o = ObjAt(obj);
    if (o.cylinders_b == 0 || (o.flags & kObjNoOwnTest)) return 0;
    o.touched = 0;
    constexpr u32 kScratch = 2 * sizeof(GeomMatrix) + 8;
    const GuestAddr own_rot = Scratch_Alloc(kScratch);
    const GuestAddr other_rot = own_rot + sizeof(GeomMatrix), work = other_rot + sizeof(GeomMatrix);
    const GuestAddr base = Gs().objects;
    // Our rotation from our slot's memo where we are one of the pool's.
    const u32 own_at = obj - base;
    if (own_at % kObjectSize == 0 && own_at / kObjectSize < kMemoSlots) {
        const RotationMemo& memo = SlotMemo(own_at / kObjectSize, obj, own_rot);
        g_write(own_rot, memo.rotation, sizeof memo.rotation);
    } else {
        RotMatrix(obj + offsetof(ObjectRecord, pitch), own_rot);
    }
    const u32 count = ObjectCount();
    u32 contacts = 0;
    TurnedList ours(obj, own_rot, work);
    // Our centres' box, made at the first pair in range and again after a
    // push; none where our list is longer than a list keeps.
    OwnBounds own{kNoCentres, 0, 0};
    bool own_boxed = false, own_fresh = false;
    // The last pair in range: its other turned cylinder when it was tested,
    // else its slot, whose rotation and last cylinder are turned at the end.
    TurnedCylinder last{};
    bool tested = false;
    u32 far_slot = 0;
    bool far_last = false;
    for (u32 j = 0; j < count; ++j) {
        const GuestAddr other = base + j * kObjectSize;
        if (other == obj) continue;
        const ObjectRecord& p = ObjAt(other);
        if (!(p.flags & kObjActive) || p.cylinders_b == 0 || (p.flags & kObjNoObjTest)) continue;
        const i32 dx = p.x - o.x, dz = p.z - o.z;
        if (dx < -kObjTestRange || dx > kObjTestRange || dz < -kObjTestRange || dz > kObjTestRange) continue;
        if (!own_fresh) {
            own_boxed = TurnedBox(ours, o.cylinders_b, own.box);
            if (own_boxed) own.Bound(o.x, o.z);
            own_fresh = true;
        }
        const bool memo_slot = j < kMemoSlots;
        if (memo_slot) {
            // A pair whose cylinders cannot touch is passed over: what the
            // test leaves in the scratch is made at the end when it is the
            // last pair in range.
            const RotationMemo& memo = SlotMemo(j, other, other_rot);
            i32 sum = 0, radius = 0;
            if (own_boxed && OnObjectSpan(p, sum, radius) && own.FarFrom(p, sum, radius, memo.largest)) {
                far_slot = j;
                far_last = true;
                continue;
            }
            g_write(other_rot, memo.rotation, sizeof memo.rotation);
        } else {
            RotMatrix(other + offsetof(ObjectRecord, pitch), other_rot);
        }
        if (memo_slot && own_boxed) {
            CentreBox box;
            TurnedCylinder end;
            if (OtherBox(p, other, other_rot, box, end) && Apart(own.box, box)) {
                last = end;
                tested = true;
                far_last = false;
                continue;
            }
        }
        TurnedList theirs(other, other_rot, work);
        u32 ia = 0;
        for (GuestAddr ca = o.cylinders_b;; ca += sizeof(CollCylinder), ++ia) {
            const CollCylinder& a = g_ref<CollCylinder>(ca);
            const TurnedCylinder& ta = ours.At(ia, ca);
            // Each centre as it stands for every pair: a push moves the object
            // and its parts before the next pair is tested.
            Cylinder wa = Placed(ta);
            u32 ib = 0;
            for (GuestAddr cb = p.cylinders_b;; cb += sizeof(CollCylinder), ++ib) {
                const CollCylinder& b = g_ref<CollCylinder>(cb);
                const Cylinder wb = Placed(theirs.At(ib, cb));
                const u32 halves = (static_cast<u32>(static_cast<u16>(a.half_height)) << 16) |
                                   static_cast<u16>(b.half_height);
                Pt push;
                if (Cylinders(wa, wb, halves, push) == 1) {
                    if (!(o.flags & kObjNotPushed)) {
                        if (((a.flags | b.flags) & kCylSoft) || (p.flags & kObjPushesSoftly)) {
                            push.x >>= 4;
                            push.z >>= 4;
                        }
                        MoveXZ(o, push.x, push.z);
                        ShiftParts(o, push.x, push.z);
                        wa = Placed(ta);
                        own_fresh = false;
                    }
                    o.touched |= 1u << (j & 31);
                    ++contacts;
                }
                if (!(b.flags & kCylMore)) break;
            }
            if (!(a.flags & kCylMore)) break;
        }
        last = theirs.Last();
        tested = true;
        far_last = false;
    }
    // The scratch ends holding the last pair's rotation and other offset, as
    // when every pair is tested in full.
    if (far_last) {
        const GuestAddr other = base + far_slot * kObjectSize;
        g_write(other_rot, g_rotations[far_slot].rotation, sizeof g_rotations[far_slot].rotation);
        ApplyMatrixSV(other_rot, LastCylinder(ObjAt(other).cylinders_b), work);
    } else if (tested) {
        g_write(work, last.offset, sizeof last.offset);
    }
    Scratch_Free(kScratch);
    return contacts;
}

u32 Coll_Cylinders(GuestAddr a, GuestAddr b, GuestAddr out, u32 halves) noexcept {
    const Cylinder ca{g_i16(a), g_i16(a + 2), g_i16(a + 4), g_i16(a + 6)};
    const Cylinder cb{g_i16(b), g_i16(b + 2), g_i16(b + 4), g_i16(b + 6)};
    Pt push;
    const int r = Cylinders(ca, cb, halves, push);
    if (r >= 0) StoreXZ(out, push);
    return r == 1;
}

// ===========================================================================
// Objects against walls

namespace {

WallContactRecord& ContactAt(GuestAddr a) noexcept { return g_ref<WallContactRecord>(a); }

Seg RecordSeg(const i16 s[4]) noexcept { return {s[0], s[1], s[2], s[3]}; }
void StoreRecordSeg(i16 s[4], const Seg& v) noexcept {
    s[0] = static_cast<i16>(v.x1);
    s[1] = static_cast<i16>(v.z1);
    s[2] = static_cast<i16>(v.x2);
    s[3] = static_cast<i16>(v.z2);
}
Seg Moved(const Seg& w, const Pt& by, i32 sign) noexcept {
    return {w.x1 + sign * by.x, w.z1 + sign * by.z, w.x2 + sign * by.x, w.z2 + sign * by.z};
}

// One object's correction against one group at a time.
class WallTest {
   public:
    static constexpr u32 kGoOn = 0xFFFFFFFF;

    WallTest(GuestAddr obj, i32 radius, u32 mask, GuestAddr work) noexcept
        : o_(ObjAt(obj)), r_(radius), mask_(mask), work_(work), reporting_((o_.fight_flags & 2) != 0) {}

    // kGoOn, or what a reporting object returns.
    u32 Group(GuestAddr group) noexcept {
        const u32 n = Coll_Header(group).count;
        pushed_once_ = crossed_ = false;
        contacts_ = 0;
        last_ = -1;
        record_ = kWallContacts;
        for (;;) {
            const u32 pass = Pass(group, n);
            if (pass == kRestart) continue;
            if (pass != kGoOn) return pass;
            if (reporting_ && contacts_ != 0) return contacts_;
            if (crossed_ || contacts_ == 0) return kGoOn;
            if (contacts_ >= 2) {
                Corner(n);
                return kGoOn;
            }
            // One wall touched: pushed out when the move came from its front.
            const WallContactRecord& c = ContactAt(kWallContacts);
            if (!c.front) return kGoOn;
            MoveXZ(o_, c.push[0], c.push[1]);
            last_ = c.segment;
            crossed_ = pushed_once_ = true;
            record_ = kWallContacts;
        }
    }

   private:
    static constexpr u32 kRestart = 0xFFFFFFFE;

    // The outward segment of the record being filled serves later crossings.
    void CornerJump(const Seg& own_outward) noexcept {
        Pt p;
        if (coll::Cross(own_outward, RecordSeg(ContactAt(record_).outward), p)) {
            o_.x = static_cast<i16>(p.x);
            o_.z = static_cast<i16>(p.z);
        }
    }

    u32 Pass(GuestAddr group, u32 n) noexcept {
        const Seg move{o_.prev_x, o_.prev_z, o_.x, o_.z};
        for (u32 k = 0; k < n; ++k) {
            const CollSegFlags& f = Coll_SegFlags(group, k);
            if (!(f.bits & kSegSolid)) continue;
            if ((f.bits & kSegPassable) && (o_.flags & kObjPassable)) continue;
            if (f.mask & mask_) continue;
            if (static_cast<i32>(k) == last_) continue;
            const Seg w = coll::GroupSeg(group, n, k);
            if (FarFrom(w, move)) continue;
            const bool front = coll::Side(move.x1, move.z1, w);
            if (front && coll::Intersect(move, w)) {
                if (reporting_) return 1;
                Pt crossing;
                coll::Cross(move, w, crossing);
                g_set_i16(work_, static_cast<i16>(crossing.x));
                g_set_i16(work_ + 4, static_cast<i16>(crossing.z));
                crossed_ = true;
                Pt out1, out2;
                coll::WallPush(w, o_.x, o_.z, r_, out1, out2);
                if (!pushed_once_) {
                    MoveXZ(o_, out1.x, out1.z);
                    CheckRecord();
                    StoreRecordSeg(ContactAt(record_).outward, Moved(w, out2, 1));
                    last_ = static_cast<i32>(k);
                    pushed_once_ = true;
                    return kRestart;
                }
                CornerJump(Moved(w, out2, 1));
            } else if (coll::CircleSeg(w, o_.x, o_.z, r_) != 0) {
                // Once the group is crossed a touch from the front is one
                // more corner; one from behind is ignored.
                if (crossed_ && !front) continue;
                Pt out1, out2;
                coll::WallPush(w, o_.x, o_.z, r_, out1, out2);
                if (crossed_) {
                    ++contacts_;
                    CornerJump(Moved(w, out2, 1));
                    continue;
                }
                CheckRecord();
                WallContactRecord& c = ContactAt(record_);
                c.segment = static_cast<i16>(k);
                c.front = front ? 1 : 0;
                StoreRecordSeg(c.wall, w);
                StoreRecordSeg(c.outward, Moved(w, out2, 1));
                StoreRecordSeg(c.inward, Moved(w, out2, -1));
                c.push[0] = static_cast<i16>(out1.x);
                c.push[1] = static_cast<i16>(out1.z);
                record_ += sizeof(WallContactRecord);
                ++contacts_;
            }
        }
        return kGoOn;
    }

    // A segment whose box is apart from the move's and from the circle's
    // (with room for the halved arithmetic of the touch test) can neither be
    // crossed nor touched: the tests are skipped, their answers are known.
    bool FarFrom(const Seg& w, const Seg& move) const noexcept {
        const i32 reach = (r_ < 0 ? -r_ : r_) + 8;
        const i32 lo_x = std::min({move.x1, move.x2, static_cast<i32>(o_.x)}) - reach;
        const i32 hi_x = std::max({move.x1, move.x2, static_cast<i32>(o_.x)}) + reach;
        const i32 lo_z = std::min({move.z1, move.z2, static_cast<i32>(o_.z)}) - reach;
        const i32 hi_z = std::max({move.z1, move.z2, static_cast<i32>(o_.z)}) + reach;
        return std::max(w.x1, w.x2) < lo_x || std::min(w.x1, w.x2) > hi_x || std::max(w.z1, w.z2) < lo_z ||
               std::min(w.z1, w.z2) > hi_z;
    }

    // Records are filled only in a group's first pass, one per segment at most.
    void CheckRecord() const noexcept {
        assert(record_ < kWallContacts + kWallContactsMax * sizeof(WallContactRecord) &&
               "wall contact records past one per segment");
    }

    void Push(const WallContactRecord& c) noexcept { MoveXZ(o_, c.push[0], c.push[1]); }

    // Away from the corner point v until the circle is radius + 4 from it.
    void Radial(const Pt& v) noexcept {
        const i32 dx = o_.x - v.x, dz = o_.z - v.z;
        const i32 d = SquareRoot0(W(static_cast<i64>(dx) * dx + static_cast<i64>(dz) * dz));
        const Pt p = coll::Turned(r_ + 4 - d, coll::Yaw(dx, dz));
        MoveXZ(o_, p.x, p.z);
    }

    // Two walls touched at once: the first two records, in polyline order.
    void Corner(u32 n) noexcept {
        WallContactRecord a = ContactAt(kWallContacts);
        WallContactRecord b = ContactAt(kWallContacts + sizeof(WallContactRecord));
        if (b.segment == static_cast<i32>(n) - 1 && a.segment == 0) std::swap(a, b);
        const Pt start{o_.prev_x, o_.prev_z};
        const Pt v{a.wall[2], a.wall[3]};
        auto side = [&](const Pt& q) {
            return W(static_cast<i64>(start.z - v.z) * (q.x - v.x) - static_cast<i64>(start.x - v.x) * (q.z - v.z));
        };
        const Seg wa = RecordSeg(a.wall), wb = RecordSeg(b.wall);
        Pt p;
        if (coll::Cross(RecordSeg(a.outward), RecordSeg(b.outward), p)) {
            if (side(p) < 0) {
                Push(b);
                if (coll::CircleSeg(wa, o_.x, o_.z, r_) != 0) SetXZ(p);
                return;
            }
            const i32 yaw_a = coll::Yaw(wa.x2 - wa.x1, wa.z2 - wa.z1) & 0xFFF;
            const i32 yaw_b = coll::Yaw(wb.x2 - wb.x1, wb.z2 - wb.z1) & 0xFFF;
            const i32 yaw_m = coll::Yaw(o_.x - o_.prev_x, o_.z - o_.prev_z) & 0xFFF;
            if (((yaw_b + 2048 - yaw_a) & 0xFFF) > 0x400 && ((yaw_b - yaw_m) & 0xFFF) > 0xBFF) {
                Push(b);
                return;
            }
            Push(a);
            if (coll::CircleSeg(wb, o_.x, o_.z, r_) != 0) SetXZ(p);
            return;
        }
        const i32 px = o_.x - v.x, pz = o_.z - v.z;
        const i32 s_a = W(static_cast<i64>(a.outward[2] - v.x) * pz - static_cast<i64>(a.outward[3] - v.z) * px);
        const i32 s_b = W(static_cast<i64>(b.outward[0] - v.x) * pz - static_cast<i64>(b.outward[1] - v.z) * px);
        if (a.front && !b.front) {
            if (s_a < 0) Radial(v);
            else Push(a);
        } else if (a.front && b.front) {
            if (s_b >= 0 && s_a < 0) {
                Radial(v);
            } else {
                Pt q;
                coll::Cross(RecordSeg(a.inward), RecordSeg(b.inward), q);
                if (side(q) >= 0) Push(b);
                else Push(a);
            }
        } else if (!a.front && !b.front) {
            Radial(v);
        } else {
            if (s_b >= 0) Radial(v);
            else Push(b);
        }
    }

    void SetXZ(const Pt& p) noexcept {
        o_.x = static_cast<i16>(p.x);
        o_.z = static_cast<i16>(p.z);
    }

    ObjectRecord& o_;
    const i32 r_;
    const u32 mask_;
    const GuestAddr work_;
    const bool reporting_;
    bool pushed_once_ = false, crossed_ = false;
    u32 contacts_ = 0;
    i32 last_ = -1;
    GuestAddr record_ = kWallContacts;
};

}  // namespace

u32 Obj_CollideWalls(u32 obj) noexcept {
    ObjectRecord& o = ObjAt(obj);
    if (o.cylinders_a == 0) return 0;
    const GuestAddr work = Scratch_Alloc(kWallScratchSize);
    const CollCylinder& k = g_ref<CollCylinder>(o.cylinders_a);
    const u32 mask = Mover_WallClass(obj, false);

    // A circle on a body part: the part's position and saved position stand
    // in for the object's while the walls are tested.
    bool on_part = false;
    const i16 saved_pos[3] = {o.x, o.y, o.z}, saved_prev[3] = {o.prev_x, o.prev_y, o.prev_z};
    if (k.part != kCylOnObject || (o.flags & kObjOnPart)) {
        const GuestAddr part = Obj_Part(o.parts, k.part != kCylOnObject ? k.part : 0);
        if (part != 0) {
            const PartRecord& pr = PartAt(part);
            on_part = true;
            o.prev_x = pr.saved[0];
            o.prev_y = pr.saved[1];
            o.prev_z = pr.saved[2];
            ApplyMatrixSV(part + offsetof(PartRecord, world), o.cylinders_a, work + 8);
            o.x = static_cast<i16>(g_i16(work + 8) + pr.x);
            o.y = static_cast<i16>(g_i16(work + 10) + pr.y);
            o.z = static_cast<i16>(g_i16(work + 12) + pr.z);
        }
    }
    o.wall_radius = k.radius;
    o.wall_dx = o.x;
    o.wall_dy = o.y;
    o.wall_dz = o.z;

    WallTest test(obj, k.radius, mask, work);
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!Coll_OnLayer(h.layers, o.floor_layer) || (h.mask & mask)) continue;
        const u32 reported = test.Group(group);
        if (reported != WallTest::kGoOn) {
            // A reporting object returns at once: nothing of the last step
            // runs, so +0xE8..+0xEC keep the position before the walls and a
            // circle on a part leaves the part's position in place.
            Scratch_Free(kWallScratchSize);
            return reported;
        }
    }

    const i16 dx = static_cast<i16>(o.x - o.wall_dx), dy = static_cast<i16>(o.y - o.wall_dy),
              dz = static_cast<i16>(o.z - o.wall_dz);
    o.wall_dx = dx;
    o.wall_dy = dy;
    o.wall_dz = dz;
    if (on_part) {
        o.x = static_cast<i16>(saved_pos[0] + dx);
        o.y = static_cast<i16>(saved_pos[1] + dy);
        o.z = static_cast<i16>(saved_pos[2] + dz);
        o.prev_x = saved_prev[0];
        o.prev_y = saved_prev[1];
        o.prev_z = saved_prev[2];
    }
    ShiftParts(o, dx, dz);
    Scratch_Free(kWallScratchSize);
    return 0;
}

bool Coll_ListFits(GuestAddr list) noexcept {
    if (list == 0) return true;
    if (!Room_Fits(list, 8)) return false;
    const u32 groups = Coll_GroupCount(list);
    if (!Room_Fits(list, 8 + 4ull * groups)) return false;
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        if (!Room_Fits(group, sizeof(CollGroupHeader))) return false;
        const u32 n = Coll_Header(group).count;
        // The header, n flag entries and n + 1 points.
        if (!Room_Fits(group, Coll_PointAddr(0, n, n + 1))) return false;
    }
    return true;
}

// ===========================================================================
// Tables

// The generic figure's cylinders: each one entry hung from the object, not soft.
VSN_IMAGE_TABLES(world_collision) {
    b.halves(kGenericCylinders, {0, 0, 0, 460, 840, kCylOnObject});
    b.halves(kGenericCylindersLow, {0, static_cast<u16>(-350), 0, 380, 840, kCylOnObject});
}

VSN_ROUTINE_TABLE(world_collision, VSN_ROUTINE(Obj_CollideObjs), VSN_ROUTINE(Obj_CollideWalls));
