// The multi-actor camera (see the header).
#include "extra/multicam.h"

#include <algorithm>
#include <cstddef>

#include "extra/fight_core.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "gfx/core/motion_math.h"

namespace {

constexpr i32 kMaxDistance = 30000;
constexpr i16 kPitch = -256;
// Looked up by MultiCam_Pair with the chosen character less 29 and less 30.
constexpr u16 kFighterMin[11] = {6000, 6000, 7000, 6000, 8000, 6000, 12000, 6000, 9000, 6000, 4000};
constexpr u16 kFighterMinOutside = 6000;
constexpr i32 kPlayerLift = 1000;
constexpr i16 kHeightOfCharacter3 = -3000;

// Wider than the i16 the guest stores, so that sums over many actors and scaled differences do not
// overflow before Write narrows them.
struct Pt {
    i32 x = 0, y = 0, z = 0;
};

auto& Cam(GuestAddr r) noexcept { return g_ref<StageEffRecord>(r).camera; }
GameState& G() noexcept { return Gs(); }
GuestAddr TargetAt() noexcept { return VSN_GS_ADDR(camera_target); }
GuestAddr EyeAt() noexcept { return VSN_GS_ADDR(camera_eye); }
GuestAddr MatrixAt() noexcept { return VSN_GS_ADDR(camera_matrix); }
GuestAddr AnglesAt() noexcept { return VSN_GS_ADDR(camera_angles); }

// Points as three i16 in a scratch block, for the library's routines.
class Scratch {
   public:
    // The block is given back by its size, when the object leaves scope, so nested blocks are
    // released in reverse order. An address from at() must not outlive the object.
    explicit Scratch(u32 n) noexcept : n_(n), a_(Scratch_Alloc(n)) {}
    ~Scratch() { Scratch_Free(n_); }
    GuestAddr at(u32 off) const noexcept { return a_ + off; }

   private:
    u32 n_;
    GuestAddr a_;
};

Pt Read(GuestAddr a) noexcept { return {g_i16(a), g_i16(a + 2), g_i16(a + 4)}; }
// Each value is cut to its low 16 bits, and six bytes are written; points in a scratch block are
// therefore spaced 8 apart.
void Write(GuestAddr a, Pt p) noexcept {
    g_set_i16(a, static_cast<i16>(p.x));
    g_set_i16(a + 2, static_cast<i16>(p.y));
    g_set_i16(a + 4, static_cast<i16>(p.z));
}
u32 Dist(Pt a, Pt b) noexcept {
    Scratch s(16);
    Write(s.at(0), a);
    Write(s.at(8), b);
    return Camera_Distance(s.at(0), s.at(8));
}
u32 AngleXZ(Pt a, Pt b) noexcept {
    Scratch s(16);
    Write(s.at(0), a);
    Write(s.at(8), b);
    return Angle_XZ(s.at(0), s.at(8));
}

// The root part's x and z (the object's own without parts) and a height.
Pt Ground(GuestAddr object, i32 y) noexcept {
    const ObjectRecord& o = ObjAt(object);
    const GuestAddr root = o.parts != 0 ? o.parts : object;
    return {ObjAt(root).x, y, ObjAt(root).z};
}
Pt PlayerLifted() noexcept { return Ground(G().objects, ObjAt(G().objects).y - kPlayerLift); }
// The height rule: -3000 for character 3, else the i16 at the model + 0x1E.
Pt ActorPoint(GuestAddr object) noexcept {
    const ObjectRecord& o = ObjAt(object);
    // The character tested is the player's, yet it sets the height of every actor passed in. An
    // object without a model falls back to its own y.
    const i32 h = G().progress.character == 3 ? kHeightOfCharacter3 : (o.model != 0 ? g_i16(o.model + 0x1E) : o.y);
    return Ground(object, h);
}

template <typename F>
u32 EachLive(F&& f) noexcept {
    const GuestAddr objects = G().objects;
    const u32 count = ObjectCount();
    u32 n = 0;
    // Slot 0 is the player and is left out. Health 0 still counts as live; only a negative value
    // drops a creature.
    for (u32 i = 1; i < count; ++i) {
        const GuestAddr o = objects + kObjectSize * i;
        if ((ObjAt(o).flags & kObjActive) && ObjAt(o).health >= 0) {
            ++n;
            f(o);
        }
    }
    return n;
}
u32 LiveCount() noexcept {
    return EachLive([](GuestAddr) {});
}
bool LiveMean(Pt& mean) noexcept {
    Pt sum;
    const u32 n = EachLive([&](GuestAddr o) {
        const Pt p = ActorPoint(o);
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    });
    if (n == 0) return false;
    // The casts matter: dividing by the unsigned count would turn a negative sum into a huge one,
    // so -200 over 2 would give 2147483548, not -100.
    mean = {sum.x / static_cast<i32>(n), sum.y / static_cast<i32>(n), sum.z / static_cast<i32>(n)};
    return true;
}

// The eye distance from a reference point to the target.
i32 EyeDistance(GuestAddr r, Pt ref) noexcept {
    // With a screen value of 360, a point 2000 from the target gives 6000, and one 1000 away gives
    // 3000, which a minimum of 5000 then raises. The upper limit is applied last and so wins.
    i32 d = ReadGeomScreen() * static_cast<i32>(Dist(ref, Read(TargetAt()))) / 120;
    d = std::max<i32>(d, Cam(r).min_distance);
    return std::min<i32>(d, Cam(r).max_distance);
}
// (d, 0, 0) turned by a matrix.
Pt Turned(GuestAddr matrix, i32 d) noexcept {
    Scratch s(16);
    Write(s.at(0), {d, 0, 0});
    ApplyMatrixSV(matrix, s.at(0), s.at(8));
    return Read(s.at(8));
}
// The weight is out of 4096 and belongs to a: 4096 keeps a, 0 gives b, 2048 the middle.
Pt Blend(Pt a, Pt b, i32 wa) noexcept {
    Scratch s(24);
    Write(s.at(0), a);
    Write(s.at(8), b);
    LoadAverageShort0(s.at(0), s.at(8), wa, 4096 - wa, s.at(16));
    return Read(s.at(16));
}
// The reference point: the player point or the farthest live creature within radius.
Pt Farthest(Pt p, u32 radius) noexcept {
    Pt ref = p;
    // The search starts from the target's own distance, so a creature nearer to the player than
    // that does not become the reference.
    u32 r = Dist(p, Read(TargetAt()));
    EachLive([&](GuestAddr o) {
        const Pt c = ActorPoint(o);
        const u32 dc = Dist(c, p);
        if (dc <= radius && dc > r) {
            ref = c;
            r = dc;
        }
    });
    return ref;
}
void Distances(GuestAddr r) noexcept {
    Cam(r).distance = static_cast<u16>(Dist(Read(EyeAt()), Read(TargetAt())));
    // The shown distance closes a sixteenth of the gap per call. The division drops fractions, so
    // a gap under 16 no longer moves it.
    G().camera_distance = static_cast<u16>(G().camera_distance + (Cam(r).distance - G().camera_distance) / 16);
}
void OffsetFlat() noexcept {
    G().view_offset[0] = 0;
    G().view_offset[1] = 0;
    G().camera_distance = static_cast<u16>(Dist(Read(EyeAt()), Read(TargetAt())));
}

// Orientation toward the eye, blended (new + 15 old) / 16 into the matrix.
void SmoothLook() noexcept {
    Angles_LookAt(TargetAt(), EyeAt(), AnglesAt());
    Angles_LookAt(TargetAt(), EyeAt(), AnglesAt());
    Scratch s(8 + sizeof(GeomMatrix));
    Write(s.at(0), {-G().camera_angles[0], -G().camera_angles[1], 0});
    const GuestAddr fresh = s.at(8);
    RotMatrixZXY(s.at(0), fresh);
    GeomMatrix& m = G().camera_matrix;
    const GeomMatrix& n = g_ref<GeomMatrix>(fresh);
    // An entry going from 0 to 4096 moves by 256 on the first call, so a sudden change of view is
    // spread over many frames.
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) m.m[i][j] = static_cast<i16>((n.m[i][j] + 15 * m.m[i][j]) / 16);
    VectorNormalS(MatrixAt(), MatrixAt());
}
// The side view: target between two points, the eye across the line.
void SideView(GuestAddr r, Pt a, Pt b, Pt target) noexcept {
    // The target must be stored first, because EyeDistance measures from the stored one. With a
    // and b 4000 apart and the target midway, it works from 2000.
    Write(TargetAt(), target);
    Scratch s(8 + sizeof(GeomMatrix));
    Write(s.at(0), {0, static_cast<i32>(AngleXZ(a, b)), kPitch});
    RotMatrixYXZ(s.at(0), s.at(8));
    const Pt off = Turned(s.at(8), EyeDistance(r, a));
    Write(EyeAt(), {target.x + off.x, target.y + off.y, target.z + off.z});
    SmoothLook();
    OffsetFlat();
}

}  // namespace

void MultiCam_LookAt(GuestAddr matrix) noexcept {
    Scratch s(8);
    Write(s.at(0), {-G().camera_angles[0], -G().camera_angles[1], 0});
    RotMatrixZXY(s.at(0), matrix);
    G().camera_angles[2] = 0;
}

// Runs one camera routine per wave value. A new wave sets the step to 0, which makes the next
// routine do its set-up; that also holds between waves 1 and 2, which share MultiCam_Follow.
u32 MultiCam(u32 r) noexcept {
    if (Flag_Check(kFlagVersusCamera)) return 0;
    Flag_Set(kFlagPlateDrawn, 0);
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    const u8 wave = G().wave_byte;
    if (wave != rec.camera.wave) rec.step = 0;
    rec.camera.wave = wave;
    return Dispatch(kCamRoutines, 6, wave, r, "extra: MultiCam");
}

// Frames the player and the creatures near him: the target drifts to their average point, and the
// eye stands back far enough for the farthest of them.
u32 MultiCam_Avg(u32 r) noexcept {
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    const Pt p = PlayerLifted();
    if (rec.step == 0) {
        rec.step = 1;
        G().camera_angles[0] = kPitch;
        G().camera_angles[1] = 0;
        G().camera_angles[2] = 0;
        G().view_offset[0] = 0;
        G().view_offset[1] = 0;
        G().camera_distance = 4000;
        Scratch s(8);
        // Matches what MultiCam_LookAt builds from the angles just set, whose pitch of -256 is
        // negated there, so the first frame and the later ones use the same view.
        Write(s.at(0), {256, 0, 0});
        RotMatrixZXY(s.at(0), MatrixAt());
        Write(TargetAt(), p);
        rec.camera.max_distance = kMaxDistance;
        const u32 c = G().progress.character;
        // The table holds 13 entries; a character beyond them gets no lower limit.
        rec.camera.min_distance = c < 13 ? g_u16(kCamCharMin + 2 * c) : 0;
    }
    const u32 radius = g_u32(kCamAvgRadius);
    Pt sum = p, ref = p;
    // The player is counted from the start, so the division below cannot meet a zero.
    i32 count = 1;
    u32 far = Dist(p, Read(TargetAt()));
    EachLive([&](GuestAddr o) {
        const Pt c = ActorPoint(o);
        const u32 dc = Dist(c, p);
        if (dc > radius) return;
        sum.x += c.x;
        sum.y += c.y;
        sum.z += c.z;
        ++count;
        if (dc > far) {
            ref = c;
            far = dc;
        }
    });
    const Pt avg{sum.x / count, sum.y / count, sum.z / count};
    Write(r + offsetof(StageEffRecord, camera.average), avg);
    // The distance is taken from the target as the last frame left it, before the easing below. A
    // target 1600 away from the average then moves 100.
    const Pt off = Turned(MatrixAt(), EyeDistance(r, ref));
    Pt t = Read(TargetAt());
    t = {t.x + (avg.x - t.x) / 16, t.y + (avg.y - t.y) / 16, t.z + (avg.z - t.z) / 16};
    Write(TargetAt(), t);
    Write(EyeAt(), {t.x + off.x, t.y + off.y, t.z + off.z});
    MultiCam_LookAt(MatrixAt());
    Distances(r);
    return 0;
}

u32 MultiCam_Follow(u32 r) noexcept {
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    const Pt p = PlayerLifted();
    if (rec.step == 0) {
        rec.camera.counter = 0;
        rec.step = 1;
    }
    if (rec.step == 1) {
        const i32 k = rec.camera.counter;
        rec.camera.counter = static_cast<u16>(k + 1);
        if (k >= 64) rec.step = 2;
        // The count k runs from 0 to 64. At 0 the weight is 4096 and the target stays, at 32 it is
        // 2048, and at 64 it is 0, so the target lands on the player as step 2 begins. Each blend
        // starts from the last result, which closes the gap faster than a straight line.
        Write(TargetAt(), Blend(Read(TargetAt()), p, (64 - std::min(k, 64)) * 64));
    } else {
        Write(TargetAt(), p);
    }
    const Pt ref = Farthest(p, g_u32(kCamFollowRadius));
    const Pt off = Turned(MatrixAt(), EyeDistance(r, ref));
    const Pt t = Read(TargetAt());
    Write(EyeAt(), {t.x + off.x, t.y + off.y, t.z + off.z});
    MultiCam_LookAt(MatrixAt());
    Distances(r);
    return 0;
}

// The weight a is the share kept from the stored target and eye: 0 jumps to the new view. With
// nobody live, q stays at the origin.
void MultiCam_Group(GuestAddr r, i32 a) noexcept {
    Pt q;
    LiveMean(q);
    const Pt p = ActorPoint(G().objects);
    Pt t = Blend(Read(TargetAt()), p, a);
    Scratch s(16);
    Write(s.at(0), {0, 0, Cam(r).min_distance});
    Vec_RotY(s.at(8), s.at(0), static_cast<i32>(AngleXZ(q, p)));
    const Pt d = Read(s.at(8));
    Pt e = Blend(Read(EyeAt()), {p.x + d.x, p.y + d.y, p.z + d.z}, a);
    // The target takes the eye's blended height and the eye the target's. At weight 0 both equal
    // the player point's height, since the offset has no y, and the swap changes nothing.
    std::swap(t.y, e.y);
    Write(TargetAt(), t);
    Write(EyeAt(), e);
    Angles_LookAt(TargetAt(), EyeAt(), AnglesAt());
    MultiCam_LookAt(MatrixAt());
    OffsetFlat();
}

u32 MultiCam_Group3(u32 r) noexcept {
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    const bool others = ObjectCount() > 1;
    const u32 n = LiveCount();
    switch (rec.step) {
        case 0:
            if (!others || n == 0) return 0;
            rec.camera.counter = 0;
            rec.step = 1;
            [[fallthrough]];
        case 1:
            // The view holds while exactly one creature lives; any other count starts the move in
            // step 2.
            if (others && n == 1) {
                MultiCam_Group(r, 0);
                return 0;
            }
            rec.step = 2;
            [[fallthrough]];
        case 2: {
            const i32 k = rec.camera.counter;
            rec.camera.counter = static_cast<u16>(k + 1);
            if (k > 15) rec.step = 3;
            // The weight falls by 256 a frame from 4096 to 0 over 17 frames, so the last one
            // matches the weight 0 that step 3 uses.
            MultiCam_Group(r, 4096 - 256 * std::min(k, 16));
            return 0;
        }
        case 3:
            // The step changes, but this frame still draws the group view; the focus view takes
            // over on the next and lasts until the wave changes.
            if (!others || n <= 1) rec.step = 4;
            MultiCam_Group(r, 0);
            return 0;
        case 4: MultiCam_Focus(r); return 0;
        default: return 0;
    }
}

void MultiCam_Focus(GuestAddr r) noexcept {
    const Pt p = ActorPoint(G().objects);
    Pt mean;
    // The mean is stored while anyone lives. After the last creature dies, the view keeps looking
    // between the player and the last stored point.
    if (LiveMean(mean)) Write(kCamKeptAverage, mean);
    const Pt avg = Read(kCamKeptAverage);
    SideView(r, p, avg, {(p.x + avg.x) / 2, (p.y + avg.y) / 2, (p.z + avg.z) / 2});
}

u32 MultiCam_Focus4(u32 r) noexcept {
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    if (rec.step == 0) {
        // Waits for a live creature, since before that no average has been stored by this wave.
        if (LiveCount() == 0) return 0;
        rec.camera.counter = 0;
        rec.step = 1;
    }
    if (rec.step == 1) MultiCam_Focus(r);
    return 0;
}

u32 MultiCam_Pair(u32 r) noexcept {
    StageEffRecord& rec = g_ref<StageEffRecord>(r);
    if (rec.step == 0) {
        rec.step = 1;
        const i32 a = G().chosen_character;
        auto t = [](i32 i) { return (i >= 0 && i <= 10) ? kFighterMin[i] : kFighterMinOutside; };
        // Two neighbouring entries are compared and the larger kept, so the bigger fighter fits.
        // For 35 these are entries 6 and 5, 12000 and 6000, giving 12000; for 29 the second index
        // is -1 and takes the outside value.
        rec.camera.min_distance = std::max(t(a - 29), t(a - 30));
        rec.camera.max_distance = kMaxDistance;
    }
    if (ObjectCount() < 3) return 0;  // the fighters' slots are not there
    const GuestAddr objects = G().objects;
    // Slots 1 and 2 are read without a health test, so a beaten fighter stays in the picture.
    const Pt p1 = ActorPoint(objects + kObjectSize), p2 = ActorPoint(objects + 2 * kObjectSize);
    SideView(r, p1, p2, {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2});
    return 0;
}

VSN_IMAGE_TABLES(extra_multicam) {
    b.halves(kCamCharMin, {5000, 5000, 0, 10000, 6000, 5000, 5000, 7000, 8000, 12000, 9000, 4000, 6000});
    // The row is the wave value, and the six ids must match the count MultiCam passes to Dispatch.
    b.ids(kCamRoutines, {rid::MultiCam_Avg, rid::MultiCam_Follow, rid::MultiCam_Follow, rid::MultiCam_Group3,
                         rid::MultiCam_Focus4, rid::MultiCam_Pair});
    b.words(kCamAvgRadius, {2500, 4000});
}

VSN_ROUTINE_TABLE(extra_multicam, VSN_ROUTINE(MultiCam), VSN_ROUTINE(MultiCam_Avg), VSN_ROUTINE(MultiCam_Follow),
                  VSN_ROUTINE(MultiCam_Group3), VSN_ROUTINE(MultiCam_Focus4), VSN_ROUTINE(MultiCam_Pair));
