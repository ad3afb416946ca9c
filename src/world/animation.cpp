// Skeletal animation: starting and stepping, the Hermite interpolation of the
// pose, the blends, sound events, frame flags, root motion and the player's
// two layers.
#include "world/animation.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/object_record.h"

namespace {

constexpr i32 kOne = 4096;                                // weight of all of the second operand
constexpr u32 kKeyPose = 4;                               // the pose vectors' offset in a key
constexpr u32 kPlayerWorkReset = 0x1C0 + 0x1C;            // PlayerWork +0x1C: set to 8 when the player is reset
constexpr u32 kRootMotionStage = 9, kRootMotionRoom = 3;  // the room whose root motion is scaled

// 32-bit wrapping arithmetic of the game.
inline i32 Mul(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
inline i32 Add(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline i32 Sub(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
// Truncating division; a zero divisor gives 0 and INT_MIN / -1 wraps, where
// the game would stop with a division fault on data it was handed.
inline i32 Div(i32 a, i32 b) noexcept {
    if (b == 0) return 0;
    if (a == INT_MIN && b == -1) return INT_MIN;
    return a / b;
}

// The key duration of a key.
inline i32 Duration(GuestAddr key) noexcept { return g_i16(key + offsetof(AnimKey, duration)); }

// The bytes of one key of a body with the given part count.
inline u8 KeySize(u32 parts) noexcept { return static_cast<u8>((6 * parts + 19) & 0xFC); }

// One i16 triple.
struct Triple {
    i32 v[3];
};
inline Triple ReadTriple(GuestAddr a) noexcept { return {{g_i16(a), g_i16(a + 2), g_i16(a + 4)}}; }
inline void WriteTriple(GuestAddr a, const Triple& t) noexcept {
    for (u32 c = 0; c < 3; ++c) g_set_i16(a + 2 * c, static_cast<i16>(t.v[c]));
}
// (a wa + b wb) >> 12 per component, as the geometry library's average.
inline Triple Average(const Triple& a, const Triple& b, i32 wa, i32 wb) noexcept {
    Triple r;
    for (u32 c = 0; c < 3; ++c) r.v[c] = Add(Mul(a.v[c], wa), Mul(b.v[c], wb)) >> 12;
    return r;
}

// An angle moved by a turn toward a reference when the two lie more than a
// half turn apart.
inline i32 Toward(i32 value, i32 reference) noexcept {
    if (value - reference > 2048) return value - 4096;
    if (reference - value > 2048) return value + 4096;
    return value;
}

// Pointer to a record's fields.
inline ObjectRecord& Obj(GuestAddr a) noexcept { return ObjAt(a); }
inline GuestAddr PartOffsetAddr(GuestAddr part) noexcept { return part + offsetof(PartRecord, offset); }
inline GuestAddr PartAnglesAddr(GuestAddr part) noexcept { return part + offsetof(PartRecord, pitch); }

// The player's record, or 0 before a room has its objects.
inline GuestAddr Player() noexcept { return Gs().objects; }

// The message for an animation that is not there, printed once per run.
bool g_no_anim_reported = false;
void ReportNoAnimation(u32 anim, GuestAddr object) noexcept {
    if (g_no_anim_reported) return;
    g_no_anim_reported = true;
    std::fprintf(stderr, "anim: no animation 0x%X for object 0x%06X\n", anim, object);
}

// The animation an argument names: an index into the set +0x88 up to
// 0x4FFFFF, else the address itself. 0 (reported) when it resolves below
// guest memory (an empty entry, a set not loaded), when it has no keys, or
// when its keys would run past the end of guest memory.
GuestAddr ResolveAnimation(GuestAddr object, u32 anim) noexcept {
    const ObjectRecord& o = Obj(object);
    GuestAddr a = anim;
    if (anim <= kAnimIndexMax) {
        const GuestAddr set = o.anim_set;
        const u64 entry = static_cast<u64>(set) + 4ull * anim;
        a = set >= kGuestLow && entry + 4 <= kGuestEnd ? g_u32(static_cast<GuestAddr>(entry)) : 0;
    }
    bool ok = a >= kGuestLow && static_cast<u64>(a) + sizeof(AnimRecord) <= kGuestEnd;
    if (ok) {
        const u64 keys = g_u32(a) & 0xFFFF;
        ok = keys != 0 && static_cast<u64>(a) + sizeof(AnimRecord) + keys * KeySize(o.part_count) <= kGuestEnd;
    }
    if (!ok) {
        ReportNoAnimation(anim, object);
        return 0;
    }
    return a;
}

// Walks a body's chain, at most `parts` links: the pose touches no part past
// the chain's end nor past the object's part count.
template <typename Fn>
void ForEachPart(const ObjectRecord& o, Fn&& fn) noexcept {
    GuestAddr p = o.parts;
    for (u32 k = 0; p != 0 && k < o.part_count; ++k) {
        fn(k, p);
        p = PartAt(p).next;
    }
}

// The blend of one angle triple, through matrices or per component.
inline void BlendAngles(u16 flags, GuestAddr a, GuestAddr b, GuestAddr out, i32 w) noexcept {
    if (flags & kAnimMatrixBlend) Anim_BlendMatrix(a, b, out, w);
    else Anim_BlendLinear(a, b, out, w);
}

// The saved layer pose of a body, or 0 when it would not lie in guest memory.
GuestAddr SavedPose(const ObjectRecord& o) noexcept {
    const GuestAddr p = kAnimSavedPose + 8 * o.part_count;
    u32 parts = 0;
    ForEachPart(o, [&](u32, GuestAddr) { ++parts; });
    const u64 end = static_cast<u64>(p) + 0x18 + 8ull * parts;
    return p >= kGuestLow && end <= kGuestEnd ? p : 0;
}

}  // namespace

u32 Anim_StepSize(u32 flags) noexcept {
    if (flags & kAnimSlow) return 1;
    if (flags & kAnimFast) return 4;
    return 2;
}

// ---- Starting ---------------------------------------------------------------

void Anim_Start(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    const GuestAddr a = ResolveAnimation(object, anim);
    if (a == 0) return;
    ObjectRecord& o = Obj(object);
    const AnimRecord& r = g_ref<AnimRecord>(a);
    o.anim_events = r.events;
    // An attack-box list outside guest memory is no list.
    o.attack_boxes = r.attack_boxes >= kGuestLow && r.attack_boxes < kGuestEnd ? r.attack_boxes : 0;
    o.frame_flags = r.frame_flags;
    const u16 word = static_cast<u16>((flags & ~u32{kAnimNoRootMotion}) |
                                      (flags & kAnimStartNoRootMotion ? kAnimNoRootMotion : 0));

    // A progress start carries the old animation's progress over: its frame
    // scaled by the two key counts and step sizes, unsigned, left to right.
    u32 b = key;
    if (flags & kAnimProgress) {
        const u32 e = flags & kAnimSlow ? 2 : (flags & kAnimFast ? 0 : 1);
        const u32 s_old = Anim_StepSize(o.anim_flags), s_new = Anim_StepSize(flags);
        const u32 scaled = (2 * r.key_count) / s_old * o.anim_frame;
        const u32 divisor = (2 * u32{o.key_count}) / s_new;
        b = e + (divisor != 0 ? scaled / divisor : 0);
    }

    o.anim_flags = word;
    o.key_size = KeySize(o.part_count);
    const u32 n = r.key_count & 0xFFFF;
    o.key_count = static_cast<u16>(n);
    GuestAddr k0 = o.keys[1];
    const GuestAddr first = a + sizeof(AnimRecord);
    o.anim_first_key = first;
    const u64 m = n - 1;
    o.keys[1] = first + static_cast<u32>(std::min<u64>(m, b)) * o.key_size;
    o.keys[2] = first + static_cast<u32>(std::min<u64>(m, u64{b} + 1)) * o.key_size;
    o.keys[3] = first + static_cast<u32>(std::min<u64>(m, u64{b} + 2)) * o.key_size;
    if (k0 == 0) k0 = o.keys[1];
    o.keys[0] = k0;
    o.key_time = 0;
    o.frame_carry = 0;
    o.anim_frame = static_cast<u16>(Mul(static_cast<i32>(b), Duration(o.keys[1])) >> 1);
    o.key_index = static_cast<i16>(b);
    o.blend_left = static_cast<i16>(blend);

    // The first pose, with root motion off for the moment.
    const u32 u = Anim_StepSize(word);
    o.anim_flags = word & ~kAnimRootMotion;
    Anim_Events(object, u);
    Anim_ApplyFrame(object, u);
    o.anim_flags |= word & kAnimRootMotion;
}

void Anim_Set(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    ObjectRecord& o = Obj(object);
    if (o.parts == 0) return;  // no body to anchor on
    const GuestAddr a = ResolveAnimation(object, anim);
    if (a == 0) return;
    PartRecord& root = PartAt(o.parts);
    o.x = root.x;
    o.z = root.z;
    o.y = static_cast<i16>(Mul(o.floor_layer, -1000));
    o.prev_x = root.saved[0];
    o.prev_y = root.saved[1];
    o.prev_z = root.saved[2];
    o.keys[1] = 0;  // so that the new K0 is its own K1
    const GuestAddr key0 = a + sizeof(AnimRecord) + kKeyPose;
    root.offset[0] = g_i16(key0);
    root.offset[1] = static_cast<i16>(root.y - o.y);
    root.offset[2] = g_i16(key0 + 4);
    Anim_Start(object, anim, key, flags, blend);
}

// ---- Stepping ---------------------------------------------------------------

u32 Anim_Step(u32 object) noexcept {
    ObjectRecord& o = Obj(object);
    if (o.keys[1] == 0) return 0;  // never started: there are no keys to read
    if (o.anim_flags & kAnimStopped) return 0;
    const u32 u = Anim_StepSize(o.anim_flags);
    const i32 c = static_cast<i32>(u) + o.frame_carry;
    o.anim_frame = static_cast<u16>(o.anim_frame + c / 2);
    o.frame_carry = static_cast<i16>(c & 1);
    Anim_Events(object, u);
    for (u32 i = 0; i < 3; ++i) o.root_prev[i] = o.root_pos[i];

    const i32 d1 = Duration(o.keys[1]);
    if (o.key_time < d1) {
        Anim_ApplyFrame(object, u);
        if ((o.anim_flags & (kAnimRootMotion | kAnimNoRootMotion)) == kAnimRootMotion) Anim_RootMotion(object);
        return 0;
    }

    // The next key.
    o.key_time = static_cast<i16>(o.key_time - d1);
    const i32 n = o.key_count;
    i32 index = o.key_index + 1;
    i32 after;
    bool done = false;
    if (o.anim_flags & kAnimLoop) {
        if (index >= n) {  // wrapped
            index = 0;
            o.anim_frame = 0;
            o.key_time = 0;
            o.frame_carry = 0;
            done = true;
        }
        after = index + 2 < n ? index + 2 : index + 2 - n;
    } else {
        if (index >= n) {  // ended
            o.anim_frame = static_cast<u16>(o.anim_frame - 1);
            index -= 1;
            done = true;
        }
        after = index + 2 < n ? index + 2 : n - 1;
    }
    o.key_index = static_cast<i16>(index);
    o.keys[0] = o.keys[1];
    o.keys[1] = o.keys[2];
    o.keys[2] = o.keys[3];
    o.keys[3] = o.anim_first_key + (n == 1 ? 0 : static_cast<u32>(Mul(after, o.key_size)));
    Anim_ApplyFrame(object, u);

    if (!done) {
        if ((o.anim_flags & (kAnimRootMotion | kAnimNoRootMotion)) == kAnimRootMotion) Anim_RootMotion(object);
        return 0;
    }
    if (!(o.anim_flags & kAnimLoop)) o.anim_flags |= kAnimStopped;
    return 1;
}

// ---- The pose ---------------------------------------------------------------

namespace {

// A divisor fixed for a whole pose: the plain division unless it is 0 or -1,
// which take Div's answers.
struct Divisor {
    i32 d;
    bool plain;
    explicit Divisor(i32 v) noexcept : d(v), plain(v != 0 && v != -1) {}
    i32 Of(i32 a) const noexcept { return plain ? a / d : Div(a, d); }
};

// The interpolation of one step: the position s in K1 and its powers (Q14),
// the three durations, and where the key index lies.
struct Curve {
    i32 d0, d1, d2;
    Divisor n1, n2;  // d0 + d1 and d1 + d2, the tangents' divisors
    // The weights of the tangents and of the step between the keys:
    // s t1 + s2 (3 dp - 2 t1 - t2) + s3 (t1 + t2 - 2 dp) regrouped, which in
    // wrapping arithmetic is the same sum to the bit.
    i32 w1, w2, wp;
    bool first, last;

    Curve(i32 k0, i32 k1, i32 k2, i32 s, bool at_first, bool at_last) noexcept
        : d0(k0), d1(k1), d2(k2), n1(k0 + k1), n2(k1 + k2), first(at_first), last(at_last) {
        const i32 s2 = Mul(s, s) >> 14, s3 = Mul(s, s2) >> 14;
        w1 = Add(Sub(s, Mul(2, s2)), s3);
        w2 = Sub(s3, s2);
        wp = Sub(Mul(3, s2), Mul(2, s3));
    }

    // The value of one pose component between p1 and p2.
    i32 Value(i32 p0, i32 p1, i32 p2, i32 p3) const noexcept {
        const i32 dp = Sub(p2, p1);
        const i32 t1 = first ? dp : n1.Of(Add(Mul(Sub(p1, p0), d1), Mul(dp, d0)));
        const i32 t2 = last ? Sub(p3, p2) : n2.Of(Add(Mul(Sub(p3, p2), d1), Mul(dp, d2)));
        return Add(p1, Add(Add(Mul(w1, t1), Mul(w2, t2)), Mul(wp, dp)) >> 14);
    }
    // An angle component: the four keys' angles taken modulo 4096 and
    // unwrapped in a chain (p2 toward p1, p0 toward p2, p3 toward p0).
    i32 Angle(i32 p0, i32 p1, i32 p2, i32 p3) const noexcept {
        p0 &= 0xFFF;
        p1 &= 0xFFF;
        p2 &= 0xFFF;
        p3 &= 0xFFF;
        p2 = Toward(p2, p1);
        p0 = Toward(p0, p2);
        p3 = Toward(p3, p0);
        return Value(p0, p1, p2, p3);
    }
};

// Pose vector m of the four keys, interpolated: vectors 0 and 1 as values,
// the rest as angles.
template <bool kAngles>
Triple PoseVector(const Curve& cv, const GuestAddr k[4], u32 m) noexcept {
    const u32 at = kKeyPose + 6 * m;
    Triple out;
    for (u32 c = 0; c < 3; ++c) {
        const i32 p0 = g_i16(k[0] + at + 2 * c), p1 = g_i16(k[1] + at + 2 * c);
        const i32 p2 = g_i16(k[2] + at + 2 * c), p3 = g_i16(k[3] + at + 2 * c);
        out.v[c] = kAngles ? cv.Angle(p0, p1, p2, p3) : cv.Value(p0, p1, p2, p3);
    }
    return out;
}

}  // namespace

void Anim_ApplyFrame(GuestAddr object, u32 step) noexcept {
    ObjectRecord& o = Obj(object);
    const GuestAddr k[4] = {o.keys[0], o.keys[1], o.keys[2], o.keys[3]};
    const i32 d1 = Duration(k[1]);
    const Curve cv(Duration(k[0]), d1, Duration(k[2]), Div(static_cast<i32>(static_cast<u32>(o.key_time) << 14), d1),
                   o.key_index == 0, o.key_index == static_cast<i32>(o.key_count) - 1);

    const bool pose = o.part_count != kAnimNoPose;
    const bool blending = o.blend_left != 0;
    if (pose) {
        // Vectors 0 (root part offset) and 1 (root position), then the angles
        // of each part of the chain.
        const Triple v0 = PoseVector<false>(cv, k, 0), v1 = PoseVector<false>(cv, k, 1);
        if (blending) {
            WriteTriple(kAnimBlendTarget, v0);
            WriteTriple(kAnimBlendTarget + 8, v1);
        } else {
            if (o.parts != 0) WriteTriple(PartOffsetAddr(o.parts), v0);
            WriteTriple(object + offsetof(ObjectRecord, root_pos), v1);
        }
        ForEachPart(o, [&](u32 part, GuestAddr p) {
            const Triple v = PoseVector<true>(cv, k, 2 + part);
            WriteTriple(blending ? kAnimBlendTarget + 8 * (2 + part) : PartAnglesAddr(p), v);
        });
    }

    // Easing in: each step goes 1/B of the remaining way toward the pose.
    if (blending) {
        const i32 w = kOne / o.blend_left;
        if (pose) {
            if (o.parts != 0) {
                const GuestAddr off = PartOffsetAddr(o.parts);
                WriteTriple(off, Average(ReadTriple(off), ReadTriple(kAnimBlendTarget), kOne - w, w));
            }
            WriteTriple(object + offsetof(ObjectRecord, root_pos), ReadTriple(kAnimBlendTarget + 8));
            const u16 flags = o.anim_flags;
            ForEachPart(o, [&](u32 part, GuestAddr p) {
                BlendAngles(flags, PartAnglesAddr(p), kAnimBlendTarget + 8 * (2 + part), PartAnglesAddr(p), w);
            });
        }
        o.blend_left = static_cast<i16>(o.blend_left - 1);
    }
    o.key_time = static_cast<i16>(o.key_time + static_cast<i32>(step));
}

// ---- Blends -----------------------------------------------------------------

void Anim_BlendLinear(GuestAddr a, GuestAddr b, GuestAddr out, i32 weight) noexcept {
    Triple ta = ReadTriple(a), tb = ReadTriple(b);
    for (u32 c = 0; c < 3; ++c) {
        ta.v[c] &= 0xFFF;
        tb.v[c] = Toward(tb.v[c] & 0xFFF, ta.v[c]);
    }
    WriteTriple(b, tb);
    Triple r = Average(ta, tb, kOne - weight, weight);
    for (i32& v : r.v) v &= 0xFFF;
    WriteTriple(out, r);
}

void Anim_BlendMatrix(GuestAddr a, GuestAddr b, GuestAddr out, i32 weight) noexcept {
    constexpr u32 kWork = 8 + 8 + 3 * sizeof(GeomMatrix);
    const GuestAddr va = Scratch_Alloc(kWork);
    const GuestAddr vb = va + 8, ma = va + 16, mb = ma + sizeof(GeomMatrix), mm = mb + sizeof(GeomMatrix);
    Triple ta = ReadTriple(a), tb = ReadTriple(b);
    for (u32 c = 0; c < 3; ++c) {
        ta.v[c] &= 0xFFF;
        tb.v[c] &= 0xFFF;
    }
    WriteTriple(va, ta);
    WriteTriple(vb, tb);
    RotMatrixYXZ(va, ma);
    RotMatrixYXZ(vb, mb);
    for (u32 i = 0; i < 9; ++i) {
        const i32 x = g_i16(ma + 2 * i), y = g_i16(mb + 2 * i);
        g_set_i16(mm + 2 * i, static_cast<i16>(Div(Add(Mul(weight, y), Mul(kOne - weight, x)), kOne)));
    }
    Matrix_ToAngles(mm, va);
    Triple r = ReadTriple(va);
    for (i32& v : r.v) v &= 0xFFF;
    WriteTriple(out, r);
    Scratch_Free(kWork);
}

// y from row 0 and row 2 of the third column, z from the second column;
// then with the yaw taken off (Ry transposed x M = Rx.Rz), x from R's last
// column.
void Matrix_ToAngles(GuestAddr matrix, GuestAddr out) noexcept {
    auto el = [](GuestAddr m, u32 r, u32 c) { return static_cast<f32>(g_i16(m + 2 * (3 * r + c))); };
    const i32 y = -ratan2(-el(matrix, 0, 2), el(matrix, 2, 2));
    const i32 z = -ratan2(-el(matrix, 1, 0), el(matrix, 1, 1));
    const GuestAddr r = Scratch_Alloc(sizeof(GeomMatrix));
    g_write(r, g_ptr(matrix), sizeof(GeomMatrix));
    RotMatrixY(-y, r);
    const i32 x = -ratan2(el(r, 1, 2), el(r, 2, 2));
    Scratch_Free(sizeof(GeomMatrix));
    WriteTriple(out, {{x, y, z}});
}

// ---- Events, flags and root motion --------------------------------------------

void Anim_Events(GuestAddr object, u32 step) noexcept {
    const ObjectRecord& o = Obj(object);
    const GuestAddr list = o.anim_events;
    if (list == 0 || (o.anim_flags & kAnimNoSound)) return;
    if (list < kGuestLow || list > kGuestEnd - 4) return;
    const u32 n = g_u32(list);
    if (n > kAnimMostEvents) return;  // a damaged count: millions of entries visited in every frame
    if (static_cast<u64>(list) + 4 + 4ull * n > kGuestEnd) return;  // a list that runs off guest memory
    const i32 now = static_cast<i32>(u32{o.anim_frame} * 2 / step) + o.frame_carry;
    for (u32 i = n; i-- > 0;) {
        const AnimEvent e = g_ref<AnimEvent>(list + 4 + 4 * i);
        if (static_cast<i32>(u32{e.frame} * 2 / step) == now) Se_Play(object, e.sound);
    }
}

u32 Anim_FrameFlag(GuestAddr object) noexcept {
    const ObjectRecord& o = Obj(object);
    if (o.frame_flags == 0) return 0;
    const u64 word = static_cast<u64>(o.frame_flags) + 4u * (o.anim_frame >> 5);
    if (word < kGuestLow || word + 4 > kGuestEnd) return 0;
    return (g_u32(static_cast<GuestAddr>(word)) >> (o.anim_frame & 31)) & 1;
}

void Anim_RootMotion(GuestAddr object) noexcept {
    ObjectRecord& o = Obj(object);
    for (u32 c = 0; c < 3; ++c) o.root_move[c] = static_cast<i16>(o.root_pos[c] - o.root_prev[c]);
    constexpr u32 kWork = sizeof(GeomMatrix) + sizeof(ShortVector);
    const GuestAddr m = Scratch_Alloc(kWork), v = m + sizeof(GeomMatrix);
    RotMatrix(object + offsetof(ObjectRecord, pitch), m);
    WriteTriple(v, ReadTriple(object + offsetof(ObjectRecord, root_move)));
    ApplyMatrixSV(m, v, v);
    const Triple d = ReadTriple(v);
    Scratch_Free(kWork);
    i16* pos[3] = {&o.x, &o.y, &o.z};
    const i32 scale[3] = {o.scale_x, o.scale_y, o.scale_z};
    const bool scaled = Gs().stage == kRootMotionStage && Gs().room == kRootMotionRoom;
    for (u32 c = 0; c < 3; ++c) {
        const i32 move = scaled ? Mul(d.v[c], scale[c] >> 8) >> 4 : d.v[c];
        *pos[c] = static_cast<i16>(Add(*pos[c], move));
    }
}

// ---- The player's two layers ---------------------------------------------------

namespace {

// The animation fields a LayerRecord carries, in the order they are copied.
struct LayerField {
    u16 offset, size;
};
constexpr LayerField kLayerFields[] = {
    {0x78, 4}, {0x7C, 4}, {0x80, 4}, {0x84, 4}, {0x88, 4}, {0x8C, 4},  {0x90, 2}, {0x92, 2}, {0x94, 2},
    {0x96, 2}, {0xC0, 2}, {0xC2, 2}, {0xC4, 2}, {0xAC, 1}, {0x102, 2}, {0x98, 2}, {0x9A, 2}, {0x9C, 4},
    {0xA0, 4}, {0xA4, 4}, {0xB0, 4}, {0xB4, 4}, {0xB8, 4}, {0xBC, 4},  {0xC8, 2}, {0xCA, 2}, {0xCC, 2},
    {0xAE, 1}, {0xAF, 1}, {0xD0, 2}, {0xD2, 2}, {0xD4, 2}, {0x10E, 2},
};

// Copies the animation fields and the first 15 part offsets between the
// player and a LayerRecord; parts beyond keep their offsets.
void CopyLayer(u32 layer, bool save) noexcept {
    const GuestAddr player = Player();
    if (player == 0 || layer > 1) return;
    const GuestAddr rec = kAnimLayers + kAnimLayerStride * layer;
    for (const LayerField& f : kLayerFields) {
        const GuestAddr from = save ? player + f.offset : rec + f.offset;
        const GuestAddr to = save ? rec + f.offset : player + f.offset;
        g_write(to, g_ptr(from), f.size);
    }
    const GuestAddr offsets = kAnimLayerParts + kAnimLayerPartStride * layer;
    GuestAddr p = Obj(player).parts;
    for (u32 k = 0; p != 0 && k < kAnimLayerMaxParts; ++k, p = PartAt(p).next) {
        if (save) g_write(offsets + 8 * k, g_ptr(PartOffsetAddr(p)), 6);
        else g_write(PartOffsetAddr(p), g_ptr(offsets + 8 * k), 6);
    }
}

}  // namespace

void Anim_SaveLayer(u32 layer) noexcept { CopyLayer(layer, true); }
void Anim_LoadLayer(u32 layer) noexcept { CopyLayer(layer, false); }

void Anim_SavePose(GuestAddr object) noexcept {
    const ObjectRecord& o = Obj(object);
    const GuestAddr pose = SavedPose(o);
    if (pose == 0) return;
    WriteTriple(pose, ReadTriple(object + offsetof(ObjectRecord, root_pos)));
    WriteTriple(pose + 8, ReadTriple(object + offsetof(ObjectRecord, root_prev)));
    if (o.parts != 0) WriteTriple(pose + 0x10, ReadTriple(PartOffsetAddr(o.parts)));
    ForEachPart(o, [&](u32 k, GuestAddr p) { WriteTriple(pose + 0x18 + 8 * k, ReadTriple(PartAnglesAddr(p))); });
}

void Anim_MixLayers(GuestAddr object, i32 weight) noexcept {
    const ObjectRecord& o = Obj(object);
    const GuestAddr pose = SavedPose(o);
    if (pose == 0) return;
    const i32 keep = kOne - weight;
    const GuestAddr root_pos = object + offsetof(ObjectRecord, root_pos);
    const GuestAddr root_prev = object + offsetof(ObjectRecord, root_prev);
    WriteTriple(root_pos, Average(ReadTriple(pose), ReadTriple(root_pos), keep, weight));
    WriteTriple(root_prev, Average(ReadTriple(pose + 8), ReadTriple(root_prev), keep, weight));
    if (o.parts != 0) {
        const GuestAddr off = PartOffsetAddr(o.parts);
        WriteTriple(off, Average(ReadTriple(pose + 0x10), ReadTriple(off), keep, weight));
    }
    const u16 flags = o.anim_flags;
    ForEachPart(o, [&](u32 k, GuestAddr p) {
        BlendAngles(flags, pose + 0x18 + 8 * k, PartAnglesAddr(p), PartAnglesAddr(p), weight);
    });
}

void Anim_StartLayers(u32 anim_a, u32 anim_b, u32 key, u32 flags, i32 blend, i32 weight) noexcept {
    const GuestAddr player = Player();
    if (player == 0) return;
    Anim_SaveLayer(1);
    Anim_Start(player, anim_a, key, flags | kAnimStartNoRootMotion, blend);
    Anim_SaveLayer(0);
    Anim_SavePose(player);
    Anim_LoadLayer(1);
    Anim_Start(player, anim_b, key, flags | kAnimStartNoRootMotion, blend);
    Anim_SaveLayer(1);
    Anim_MixLayers(player, weight);
}

u32 Anim_StepLayers(i32 weight) noexcept {
    const GuestAddr player = Player();
    if (player == 0) return 0;
    ObjectRecord& o = Obj(player);
    Anim_LoadLayer(0);
    o.anim_flags &= ~kAnimStopped;
    Anim_Step(player);
    Anim_SaveLayer(0);
    Anim_SavePose(player);
    Anim_LoadLayer(1);
    o.anim_flags &= ~kAnimStopped;
    const u32 r = Anim_Step(player);
    Anim_SaveLayer(1);
    Anim_MixLayers(player, weight);
    if (r == 0 && (o.anim_flags & kAnimRootMotion)) Anim_RootMotion(player);
    return r;
}

void Player_AnimReset() noexcept {
    const GuestAddr player = Player();
    if (player == 0) return;
    ObjectRecord& o = Obj(player);
    o.state_word = 1;  // Normal, action 0, step 0, variant 0
    g_set_u32(player + kPlayerWorkReset, 8);
    o.hit_marks = 0;
    o.foot_mode = 0;
    o.flags &= ~(kObjNoWalls | kObjNoObjTest);
}

VSN_ROUTINE_TABLE(world_animation, VSN_ROUTINE(Anim_Step));
