// The door routines and the door-kind table of the data image.
#include "world/door_kinds.h"

#include <cstddef>
#include <cstdlib>

#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/door_scene.h"
#include "world/door_work.h"
#include "world/messages.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

// ---- Data image ----

struct KindRow {
    // One of the `rid` ids, not a function pointer; the image stores it in `DoorKind::routine`.
    u32 routine;
    // Index for `DoorCameraAt`; its users clamp it to the last camera when it is past the end.
    u8 camera;
    u16 file;
};

// Routine, door camera and door file of every kind.
constexpr KindRow kKindRows[kDoorKindCount] = {
    {rid::Door_StairsDown, 0, 41},   {rid::Door_StairsUp, 1, 40},     {rid::Door_DoubleA, 2, 42},       // 0
    {rid::Door_DoubleB, 3, 42},      {rid::Door_StairsDown, 0, 44},   {rid::Door_StairsUp, 1, 43},      // 3
    {rid::Door_SwingA, 12, 45},      {rid::Door_SwingB, 13, 45},      {rid::Door_SwingA, 12, 46},       // 6
    {rid::Door_SwingB, 13, 46},      {rid::Door_SwingA, 12, 47},      {rid::Door_SwingB, 13, 47},       // 9
    {rid::Door_DoubleA, 2, 48},      {rid::Door_DoubleB, 3, 48},      {rid::Door_SwingA, 12, 49},       // 12
    {rid::Door_SwingB, 13, 49},      {rid::Door_DoubleA, 2, 50},      {rid::Door_DoubleA, 2, 50},       // 15
    {rid::Door_ShutterFast, 15, 51}, {rid::Door_ShutterFast, 15, 51}, {rid::Door_DoubleB, 3, 52},       // 18
    {rid::Door_DoubleA, 2, 52},      {rid::Door_Double2B, 8, 53},     {rid::Door_Double2C, 8, 53},      // 21
    {rid::Door_DoubleC, 4, 54},      {rid::Door_DoubleC, 4, 54},      {rid::Door_ShutterSlow, 14, 46},  // 24
    {rid::Door_ShutterSlow, 14, 46}, {rid::Door_SwingA, 12, 55},      {rid::Door_SwingB, 13, 55},       // 27
    {rid::Door_SwingA, 12, 56},      {rid::Door_SwingB, 13, 56},      {rid::Door_ShutterSlow, 14, 57},  // 30
    {rid::Door_ShutterSlow, 14, 57}, {rid::Door_SwingA, 12, 58},      {rid::Door_SwingB, 13, 58},       // 33
    {rid::Door_SlideR, 16, 59},      {rid::Door_SlideL, 16, 59},      {rid::Door_DoubleA, 5, 60},       // 36
    {rid::Door_DoubleB, 5, 60},      {rid::Door_SwingA, 12, 61},      {rid::Door_SwingB, 13, 61},       // 39
    {rid::Door_SwingA, 12, 62},      {rid::Door_SwingB, 13, 62},      {rid::Door_SlideL, 16, 63},       // 42
    {rid::Door_SlideR, 16, 63},      {rid::Door_SwingA, 12, 64},      {rid::Door_SwingB, 13, 64},       // 45
    {rid::Door_LiftDown, 18, 65},    {rid::Door_LiftUp, 19, 65},      {rid::Door_Double2B, 10, 66},     // 48
    {rid::Door_Double2B, 10, 66},    {rid::Door_DoubleB, 5, 68},      {rid::Door_DoubleA, 5, 68},       // 51
    {rid::Door_Double2B, 11, 69},    {rid::Door_Double2C, 11, 69},    {rid::Door_SwingA, 12, 70},       // 54
    {rid::Door_SwingB, 13, 70},      {rid::Door_SwingA, 12, 71},      {rid::Door_SwingB, 13, 71},       // 57
    {rid::Door_DoubleB, 5, 72},      {rid::Door_DoubleB, 5, 72},      {rid::Door_Double2A, 6, 73},      // 60
    {rid::Door_Double2A, 6, 73},     {rid::Door_ShutterFast, 14, 74}, {rid::Door_ShutterFast, 14, 74},  // 63
    {rid::Door_Drop, 17, 75},        {rid::Door_Drop, 17, 75},        {rid::Door_DoubleC, 4, 76},       // 66
    {rid::Door_DoubleC, 4, 76},      {rid::Door_ShutterFast, 15, 77}, {rid::Door_ShutterFast, 15, 77},  // 69
    {rid::Door_SwingA, 12, 78},      {rid::Door_SwingB, 13, 78},      {rid::Door_SwingA, 12, 79},       // 72
    {rid::Door_SwingB, 13, 79},      {rid::Door_SwingA, 12, 80},      {rid::Door_SwingB, 13, 80},       // 75
    {rid::Door_Walk, 20, 81},        {rid::Door_Walk, 20, 81},        {rid::Door_Wait, 21, 82},         // 78
    {rid::Door_Wait, 21, 82},        {rid::Door_DoubleA, 5, 83},      {rid::Door_DoubleA, 5, 83},       // 81
    {rid::Door_Double2B, 9, 84},     {rid::Door_Double2B, 9, 84},     {rid::Door_DoubleA, 5, 85},       // 84
    {rid::Door_DoubleB, 5, 85},      {rid::Door_WaitHidden, 22, 0},   {rid::Door_Message, 22, 0},       // 87
    {rid::Door_Double2A, 7, 86},     {rid::Door_Double2A, 7, 86},                                       // 90
};

// The kinds' animation sets, models, model placement and labels are not
// given: those bytes stay 0 (absent, Door_KindRoutine).
VSN_IMAGE_TABLES(world_door_kinds) {
    // Zero-filled first, so the fields that `kKindRows` does not give read as absent.
    // `Door_KindRoutine` relies on this when it tests `anim_set == 0`.
    DoorKind kinds[kDoorKindCount] = {};
    u16 files[kDoorKindCount] = {};
    for (u32 k = 0; k < kDoorKindCount; ++k) {
        kinds[k].routine = kKindRows[k].routine;
        kinds[k].camera = kKindRows[k].camera;
        files[k] = kKindRows[k].file;
    }
    b.bytes(kDoorKinds, kinds, sizeof kinds);
    // The routine fields are named to the builder apart from the plain bytes: the first one's
    // address, then the count and the stride of one `DoorKind`.
    b.id_fields(kDoorKinds + offsetof(DoorKind, routine), kDoorKindCount, sizeof(DoorKind));
    b.bytes(kDoorFiles, files, sizeof files);
}

// `kSoundDoor` also serves as the footstep in `Door_Walk` and the start of the lift.
constexpr u32 kSoundDoor = 120, kSoundClose = 121, kSoundDrop = 122;
constexpr u32 kWalkAnim = 26, kWalkKey = 3, kWalkFlags = 25, kWalkBlend = 10;
// Added to the player's z once per call by the door kinds with a walk, so the distance covered
// follows the number of calls and not the animation frame.
constexpr i32 kWalkStep = 27;
// 17 is bits 0 and 4 together. The test is for equality, so one of the two alone is not enough,
// and a further bit would also hold the scene.
constexpr u8 kDoneAll = 17;
constexpr u32 kWaitFrames = 60;
constexpr u32 kStairsCamera1 = 1;
constexpr u32 kStairsFile0 = 489, kStairsFileOther = 505;

// One call's view of the scene.
struct Scene {
    GuestAddr work;
    DoorWork& w;
    ObjectRecord& player;
    ObjectRecord& leaf0;
    ObjectRecord& leaf1;
    u8& step;
    // Built anew on each call. The members are references into the guest records, so writing
    // `step` writes `kind_step` in the door work, which is how a routine resumes at the right step
    // on the next call.
    explicit Scene(GuestAddr a) noexcept
        : work(a),
          w(Dw(a)),
          player(ObjAt(SceneObject(a, 0))),
          leaf0(ObjAt(SceneObject(a, 1))),
          leaf1(ObjAt(SceneObject(a, 2))),
          step(Dw(a).kind_step) {}
    GuestAddr PlayerAddr() const noexcept { return SceneObject(work, 0); }
    i32 Frame() const noexcept { return player.anim_frame; }
};

bool FadeRunning() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }
void Sound(u32 id) noexcept { Se_Play(0, id); }
// First argument 0 here opens the scene; the routines pass 1 for the closing fade that
// `FreezeAfterFade` waits on.
void FadeIn() noexcept { Fade_Set(0, 20, 1); }

// The kept animation set back and the walking animation started.
void StartWalk(Scene& s) noexcept {
    // The set goes back before the start because `Anim_Start` is given only the object and an
    // animation number, and number 26 is meant in the kept set.
    s.player.anim_set = s.w.kept_anim_set;
    Anim_Start(s.PlayerAddr(), kWalkAnim, kWalkKey, kWalkFlags, kWalkBlend);
}

// After the fade out: the scene player frozen.
bool FreezeAfterFade(Scene& s) noexcept {
    // Can be called each frame: it does nothing until the fade has ended, then sets the flag and
    // advances once. Callers test the following step right after it, so a true result carries on
    // within the same call.
    if (FadeRunning()) return false;
    Flag_Set(kFlagPlayerFrozen, 1);
    ++s.step;
    return true;
}

// The last step: at done bits 17 the scene step advances.
bool AdvanceWhenDone(Scene& s) noexcept {
    if (s.w.done_bits != kDoneAll) return false;
    // This is the step of the whole scene, not the kind's own `s.step`, which stays at its last
    // value.
    ++s.w.step;
    return true;
}

// Steps 0 and 1: the fade in, then the door's sound once it is done and on
// to step 2. False while the fade runs.
bool FadeInThenSound(Scene& s) noexcept {
    // The two tests are chained, so the fade is polled in the same call that starts it. From step
    // 2 on both are skipped and the result is true, which lets callers run this at the top of each
    // call.
    if (s.step == 0) {
        FadeIn();
        s.step = 1;
    }
    if (s.step == 1) {
        if (FadeRunning()) return false;
        Sound(kSoundDoor);
        s.step = 2;
    }
    return true;
}

// The walk through, steps `at` and at + 1: step `at` lasts until frame 6 of
// the walk, step at + 1 after it; either ends when the player's z reaches
// `through`, with the door's sound, on to step at + 2. False while it lasts.
bool WalkThrough(Scene& s, u8 at, i32 through) noexcept {
    // The callers add `kWalkStep` to z only from step `at` + 1, so the player stays in place for
    // the first frames of the walk. With `at` = 4 in `Slide`, frame 6 gives step 5, and z 144
    // gives step 6.
    if (s.step == at) {
        if (s.Frame() >= 6) s.step = static_cast<u8>(at + 1);
        // Tested after the frame, so a player already at `through` goes straight to `at` + 2 and
        // skips the middle step; the sound then comes from here and not from the block below.
        if (s.player.z >= through) {
            s.step = static_cast<u8>(at + 2);
            Sound(kSoundDoor);
        }
        if (s.step == at) return false;
    }
    if (s.step == at + 1) {
        if (s.player.z < through) return false;
        s.step = static_cast<u8>(at + 2);
        Sound(kSoundDoor);
    }
    return true;
}

i32 Abs(i32 v) noexcept { return v < 0 ? -v : v; }
// The sum is made in 32 bits and cut back to i16, so a coordinate past 32767 wraps to the negative
// side.
void AddX(ObjectRecord& o, i32 d) noexcept { o.x = static_cast<i16>(o.x + d); }
void AddY(ObjectRecord& o, i32 d) noexcept { o.y = static_cast<i16>(o.y + d); }
void AddZ(ObjectRecord& o, i32 d) noexcept { o.z = static_cast<i16>(o.z + d); }

// ---- Swing doors ----

struct SwingKind {
    // Animation numbers for character 0 and for the others; character 2 starts neither. `turn` is
    // added to the leaf's yaw on each call of step 3.
    u32 anim_char0, anim_other;
    i32 turn;
    bool inclusive;  // the frame tests take "or more" rather than "above"
};

u32 Swing(u32 work, const SwingKind& k) noexcept {
    Scene s(work);
    // The same limits give windows one frame apart: with 10 and 28, `Door_SwingA` begins at frame
    // 11 and ends at 29, `Door_SwingB` begins at 10 and ends at 28.
    auto reached = [&](i32 t) { return k.inclusive ? s.Frame() >= t : s.Frame() > t; };
    if (s.step == 0) {
        FadeIn();
        s.step = 1;
    }
    if (s.step == 1) {
        if (FadeRunning()) return 0;
        // Character 2 goes directly to the turning step, without a new animation and without the
        // sound of step 2. The later frame and end tests then read whatever animation the player
        // already has.
        if (Gs().progress.character == 2) {
            s.step = 3;
            s.w.kind_byte = 2;
        } else {
            s.step = 2;
            const u32 a = Gs().progress.character == 0 ? k.anim_char0 : k.anim_other;
            Anim_Start(s.PlayerAddr(), a, 0, 24, 10);
        }
    }
    if (s.step == 2) {
        if (!reached(10)) return 0;
        s.step = 3;
        Sound(kSoundDoor);
    }
    if (s.step == 3) {
        // The turn is made before the limit is tested, so the last call turns too. At one frame
        // per call `Door_SwingA` turns 19 times, 19 x 20 = 380 yaw units, and `Door_SwingB` 19 x
        // 18 = 342.
        s.leaf0.yaw = static_cast<i16>(s.leaf0.yaw + k.turn);
        const GuestAddr leaf = SceneObject(work, 1);
        // A changed yaw does not show in the world matrix until it is rebuilt from the three
        // angles that start at `pitch`. The sliding and shutter kinds move only positions and need
        // no such call.
        RotMatrix(leaf + offsetof(ObjectRecord, pitch), leaf + offsetof(ObjectRecord, world));
        if (!reached(28)) return 0;
        s.step = 5;
    }
    if (s.step == 5) {
        // The fade waits for the player's animation to finish, not for the leaf, which stopped
        // turning at step 3.
        if (s.w.anim_ended == 0) return 0;
        Fade_Set(1, 20, 1);
        s.step = 6;
    }
    if (s.step == 6 && !FreezeAfterFade(s)) return 0;
    // The closing sound is tied to the advance, so it plays in the call where the done bits are
    // complete and not while waiting for them.
    if (s.step == 7 && AdvanceWhenDone(s)) Sound(kSoundClose);
    return 0;
}

// ---- Shutters ----

u32 Shutter(u32 work, i32 speed) noexcept {
    Scene s(work);
    // Placed before the steps, so the player keeps walking through the closing and the fade. A
    // call that reaches step 4 moves the player only from the next call on.
    if (s.step >= 4) AddZ(s.player, kWalkStep);
    if (!FadeInThenSound(s)) return 0;
    if (s.step == 2) {
        // Opening lowers y. From y 0, speed 80 takes 25 calls to reach -2000 exactly; speed 30
        // takes 67 and ends at -2010.
        AddY(s.leaf0, -speed);
        if (s.leaf0.y > -2000) return 0;
        s.step = 3;
        StartWalk(s);
    }
    if (!WalkThrough(s, 3, 1)) return 0;
    if (s.step == 5) {
        // Closing starts in the same call in which the player gets through. From -2010 at speed 30
        // it takes 34 calls to reach -990, where the fade starts with the leaf still short of y 0.
        AddY(s.leaf0, speed);
        if (s.leaf0.y < -1000) return 0;
        Fade_Set(1, 20, 1);
        s.step = 6;
    }
    if (s.step == 6) {
        // The leaf goes on closing behind the fade. The call that starts the fade also runs this
        // line, so it moves the leaf twice.
        AddY(s.leaf0, speed);
        if (!FreezeAfterFade(s)) return 0;
    }
    if (s.step == 7) AdvanceWhenDone(s);
    return 0;
}

// ---- Sliding and double doors ----

// d0, d1: the opening moves of leaf 0 and leaf 1 (d1 0 for one leaf).
struct SlideKind {
    i32 d0, d1;
    // Distances of leaf 0 from x 0, compared without sign, so one pair serves doors that open
    // either way. Leaf 1 is not tested; it moves in step with leaf 0.
    i32 open_at, close_at;
};

u32 Slide(u32 work, const SlideKind& k) noexcept {
    Scene s(work);
    auto move = [&](i32 sign) {
        AddX(s.leaf0, sign * k.d0);
        // For a one-leaf door `d1` is 0 and the third scene object is left untouched.
        if (k.d1 != 0) AddX(s.leaf1, sign * k.d1);
    };
    if (s.step >= 5) AddZ(s.player, kWalkStep);
    if (!FadeInThenSound(s)) return 0;
    if (s.step == 2) {
        move(1);
        // From x 0, `Door_DoubleA` at 50 per call is open after 20 calls. Closing from 1000 to its
        // limit of 800 takes 4, and the rest of the way is made during the fade.
        if (Abs(s.leaf0.x) < k.open_at) return 0;
        s.step = 3;
    }
    if (s.step == 3) {
        // A step of its own, entered in the call that finishes the opening, so the walk is started
        // once and `WalkThrough` can then watch its frames.
        StartWalk(s);
        s.step = 4;
    }
    if (!WalkThrough(s, 4, 144)) return 0;
    if (s.step == 6) {
        move(-1);
        if (Abs(s.leaf0.x) > k.close_at) return 0;
        Fade_Set(1, 15, 1);
        s.step = 7;
    }
    if (s.step == 7) {
        move(-1);
        if (!FreezeAfterFade(s)) return 0;
    }
    if (s.step == 8) AdvanceWhenDone(s);
    return 0;
}

// ---- Opening double doors ----

u32 Double2(u32 work, i32 d0) noexcept {
    Scene s(work);
    // The leaves move apart from step 2 to the end, with no stop and no closing; the limits below
    // only time the walk and the fade. From x 0 at 25 per call, 600 comes after 24 calls and 1400
    // after 56.
    if (s.step >= 2) {
        AddX(s.leaf0, d0);
        AddX(s.leaf1, -d0);
    }
    if (s.step >= 5) AddZ(s.player, kWalkStep);
    if (!FadeInThenSound(s)) return 0;
    if (s.step == 2) {
        if (Abs(s.leaf0.x) < 600) return 0;
        s.step = 3;
    }
    if (s.step == 3) {
        StartWalk(s);
        s.step = 4;
    }
    if (s.step == 4) {
        if (s.Frame() < 6) return 0;
        s.step = 5;
    }
    if (s.step == 5) {
        // The fade follows the leaf's distance and not the player's z, unlike the doors that use
        // `WalkThrough`.
        if (Abs(s.leaf0.x) < 1400) return 0;
        Fade_Set(1, 15, 1);
        s.step = 7;
    }
    if (s.step == 7 && !FreezeAfterFade(s)) return 0;
    if (s.step == 8) AdvanceWhenDone(s);
    return 0;
}

// ---- Stairs ----

u32 Stairs(u32 work, bool down) noexcept {
    // Movement and camera run before the step tests, so they continue through the waits and the
    // closing fade. On the first call they also run before `Door_StairsLoad` has chosen
    // `cam_variant`.
    Scene s(work);
    GameState& gs = Gs();
    // Every frame.
    gs.camera_eye[0] = static_cast<i16>(gs.camera_eye[0] + 4);
    const u16 f = s.player.anim_frame;
    // The player moves 18 units per call, and 19 on frames 0, 12 and 24. Over frames 0 to 23, one
    // call each, that is 24 x 18 + 2 = 434.
    const i32 dy = 18 + (f == 0 || f == 12 || f == 24 ? 1 : 0);
    AddY(s.player, down ? -dy : dy);
    // The eye moves are made before `Door_CamTarget`, which re-aims the camera from both points,
    // so they take effect in the same frame. In variant 1 going up the target keeps x 256 and z 0
    // and follows only the player's y.
    if (down) {
        if (s.w.cam_variant == 1) gs.camera_eye[1] = static_cast<i16>(gs.camera_eye[1] - 16);
        Door_CamTarget(s.player.x, s.player.y - 256, s.player.z);
    } else if (s.w.cam_variant == 1) {
        gs.camera_eye[1] = static_cast<i16>(gs.camera_eye[1] + 8);
        Door_CamTarget(256, s.player.y - 256, 0);
    } else {
        Door_CamTarget(s.player.x, s.player.y - 192, s.player.z + 64);
    }

    if (s.step == 0) {
        // This also sets `kind_step` to 1, which `s.step` refers to; that is why the block assigns
        // no step and still runs only once.
        Door_StairsLoad(work, s.PlayerAddr());
        if (s.w.cam_variant == 1) {
            // A kind past the table reads row 0, and a camera past the end becomes the last one,
            // so neither index leaves its table. Going up the camera is fixed and does not depend
            // on the kind.
            const u32 camera = down ? DoorKindAt(s.w.kind < kDoorKindCount ? s.w.kind : 0).camera : kStairsCamera1;
            const DoorCamera& c = DoorCameraAt(camera < kDoorCameraCount ? camera : kDoorCameraCount - 1);
            for (u32 k = 0; k < 3; ++k) gs.camera_eye[k] = c.target[k];
        } else if (!down) {
            s.leaf0.yaw = static_cast<i16>(s.leaf0.yaw + 2048);
        }
        // Character 0 needs its own start position. Going down it is absolute and replaces the
        // move already made in this call; going up it is an offset added to it.
        if (gs.progress.character == 0) {
            if (down) {
                s.player.z = -336;
                s.player.y = -1286;
            } else {
                AddY(s.player, -64);
                AddZ(s.player, 80);
            }
        }
        FadeIn();
    }
    if (s.step == 1) {
        if (FadeRunning()) return 0;
        s.step = 2;
    }
    if (s.step == 2) {
        // Down waits for y -2750 or lower, up for -2000 or higher. Character 0 starts down at
        // -1286, so the 1464 units take about 80 calls.
        if (down ? s.player.y >= -2749 : s.player.y < -2000) return 0;
        s.step = 3;
    }
    if (s.step == 3) {
        if (s.w.anim_ended == 0) return 0;
        Fade_Set(1, 20, 1);
        s.step = 4;
    }
    if (s.step == 4 && !FreezeAfterFade(s)) return 0;
    if (s.step == 5) AdvanceWhenDone(s);
    return 0;
}

// ---- Waits ----

u32 Wait(u32 work, bool hidden) noexcept {
    Scene s(work);
    if (s.step == 0) {
        FadeIn();
        // With a count of 0, a walk over the object list by this count finds nothing; this is the
        // only difference between the two waits.
        if (hidden) g_set_u32(kObjectCount, 0);
        s.step = 1;
    }
    if (s.step == 1) {
        if (FadeRunning()) return 0;
        // The byte becomes the frame counter. Step 2 follows in the same call and counts it as 1,
        // so the closing fade starts on the 60th call from here.
        s.w.kind_byte = 0;
        s.step = 2;
    }
    if (s.step == 2) {
        ++s.w.kind_byte;
        if (s.w.kind_byte < kWaitFrames) return 0;
        s.step = 3;
    }
    if (s.step == 3) {
        Fade_Set(1, 20, 1);
        s.step = 4;
    }
    // The player is not frozen here: the fade and then the done bits are simply awaited, both at
    // step 4.
    if (s.step == 4 && !FadeRunning()) AdvanceWhenDone(s);
    return 0;
}

// The camera aimed from the block's target and eye, and its matrix.
void AimCamera() noexcept {
    // Works on the values in the game state, so the callers must store the eye or target first.
    // The matrix comes second because it depends on the angles and offset made here.
    Camera_Aim(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(camera_eye), VSN_GS_ADDR(camera_angles),
               VSN_GS_ADDR(view_offset));
    Door_CameraMatrix();
}

bool IsSwingOrStairs(u32 routine) noexcept {
    // These kinds start an animation of the door's own set and wait for `anim_ended`, so
    // `Door_KindRoutine` must not let them run without a set.
    return routine == rid::Door_SwingA || routine == rid::Door_SwingB || routine == rid::Door_StairsDown ||
           routine == rid::Door_StairsUp;
}

}  // namespace

// ---- The routines ----

u32 Door_SwingA(u32 work) noexcept { return Swing(work, {3, 2, 20, false}); }
u32 Door_SwingB(u32 work) noexcept { return Swing(work, {1, 0, 18, true}); }
u32 Door_ShutterSlow(u32 work) noexcept { return Shutter(work, 30); }
u32 Door_ShutterFast(u32 work) noexcept { return Shutter(work, 80); }
// The values are the moves of leaf 0 and leaf 1, then the open and close limits. The L and R or A
// and B forms differ only in sign.
u32 Door_SlideL(u32 work) noexcept { return Slide(work, {50, 0, 1000, 600}); }
u32 Door_SlideR(u32 work) noexcept { return Slide(work, {-50, 0, 1000, 600}); }
u32 Door_DoubleA(u32 work) noexcept { return Slide(work, {50, -50, 1000, 800}); }
u32 Door_DoubleB(u32 work) noexcept { return Slide(work, {-50, 50, 1000, 800}); }
u32 Door_DoubleC(u32 work) noexcept { return Slide(work, {-30, 30, 600, 400}); }
u32 Door_Double2A(u32 work) noexcept { return Double2(work, 20); }
u32 Door_Double2B(u32 work) noexcept { return Double2(work, 25); }
u32 Door_Double2C(u32 work) noexcept { return Double2(work, -25); }

u32 Door_LiftDown(u32 work) noexcept {
    GameState& gs = Gs();
    // Changed before `Door_LiftMove`, whose last act is to aim the camera, so the new eye counts
    // in this frame.
    gs.camera_eye[0] = static_cast<i16>(gs.camera_eye[0] + 24);
    Door_LiftMove(work, -48);
    return 0;
}

u32 Door_LiftUp(u32 work) noexcept {
    GameState& gs = Gs();
    // Tests y before this call's move. Below 3297 the eye only moves along z; after that z slows
    // to 8 per call and x starts to move by -16.
    if (ObjAt(SceneObject(work, 0)).y < 3297) {
        gs.camera_eye[2] = static_cast<i16>(gs.camera_eye[2] + 32);
    } else {
        gs.camera_eye[2] = static_cast<i16>(gs.camera_eye[2] + 8);
        gs.camera_eye[0] = static_cast<i16>(gs.camera_eye[0] - 16);
    }
    Door_LiftMove(work, 48);
    return 0;
}

void Door_LiftMove(GuestAddr work, i32 d) noexcept {
    Scene s(work);
    GameState& gs = Gs();
    // Player, leaf and light move by the same amount, which keeps them in place relative to each
    // other. They move on each call, also while a fade runs.
    AddY(s.player, d);
    AddY(s.leaf0, d);
    gs.scene_light_pos[1] = static_cast<i16>(gs.scene_light_pos[1] + d);
    // The steps sit in a lambda so that their early returns leave only the steps; the camera call
    // after it must run each frame to follow the player.
    [&] {
        if (s.step == 0) {
            s.w.kind_byte = 0;
            FadeIn();
            Sound(kSoundDoor);
            s.step = 1;
        }
        if (s.step == 1) {
            if (FadeRunning()) return;
            s.step = 2;
        }
        if (s.step == 2) {
            // The sign of `d` picks the limit. From y 0 at 48 per call it is passed after 167
            // calls, at 8016.
            if (d < 0 ? s.player.y > -8000 : s.player.y < 8000) return;
            s.step = 3;
        }
        if (s.step == 3) {
            Fade_Set(1, 20, 1);
            Sound(kSoundClose);
            s.step = 4;
        }
        if (s.step == 4 && !FreezeAfterFade(s)) return;
        if (s.step == 5) AdvanceWhenDone(s);
    }();
    Door_CamTarget(s.player.x, s.player.y - 1024, s.player.z);
}

u32 Door_Drop(u32 work) noexcept {
    Scene s(work);
    GameState& gs = Gs();
    // The fall is made by moving the eye, not the player. From y 0 it takes 235 calls to pass the
    // limit of step 2, at -30080.
    gs.camera_eye[1] = static_cast<i16>(gs.camera_eye[1] - 128);
    [&] {
        if (s.step == 0) {
            FadeIn();
            Sound(kSoundDrop);
            s.step = 1;
        }
        if (s.step == 1) {
            s.w.kind_byte = 0;
            if (FadeRunning()) return;
            s.step = 2;
        }
        if (s.step == 2) {
            if (gs.camera_eye[1] >= -29999) return;
            s.step = 3;
            // The falling sound is stopped before the landing sound starts.
            Se_StopGroup(kSoundDrop);
            Sound(kSoundClose);
        }
        if (s.step == 3) {
            Fade_Set(1, 20, 1);
            s.step = 4;
        }
        if (s.step == 4 && !FreezeAfterFade(s)) return;
        if (s.step == 5) AdvanceWhenDone(s);
    }();
    // Stores the same eye back; the call is made for its aiming, which has to follow the change of
    // y at the top. It stands outside the lambda so that a waiting step does not skip it.
    Door_CamEye(gs.camera_eye[0], gs.camera_eye[1], gs.camera_eye[2]);
    return 0;
}

u32 Door_StairsDown(u32 work) noexcept { return Stairs(work, true); }
u32 Door_StairsUp(u32 work) noexcept { return Stairs(work, false); }

void Door_StairsLoad(GuestAddr work, GuestAddr player) noexcept {
    DoorWork& w = Dw(work);
    GameState& gs = Gs();
    const u32 file = gs.progress.character != 0 ? kStairsFileOther : kStairsFile0;
    Room_LoadFile(file);
    gs.loaded_weapon_file = static_cast<i16>(file);
    // Moves `Stairs` past its step 0, since its `step` is a reference to this byte.
    w.kind_step = 1;
    ObjectRecord& p = ObjAt(player);
    // Read before `Obj_Free`, because the record is given up there and then set up again at the
    // same address with the same model. `p` therefore stays usable for the lines below.
    const GuestAddr model = p.model;
    Obj_Free(player);
    Model_Setup(player, model);
    p.draw_flags = 3;
    Anim_Start(player, gs.progress.character == 0 ? 1 : 0, 0, 1, 0);
    // Done after `Anim_Start`, so that the start cannot put the bit back.
    p.anim_flags = static_cast<u16>(p.anim_flags & ~0x10u);
    // 0 or 1 at random, chosen once per scene; `Stairs` uses it to pick the camera movement.
    w.cam_variant = static_cast<u8>(Rand8() & 1);
}

u32 Door_Walk(u32 work) noexcept {
    Scene s(work);
    if (s.step >= 4) AddZ(s.player, kWalkStep);
    // Footsteps: every entry of the list whose frame matches this frame.
    const GuestAddr list = s.player.anim_events;
    // The address comes from the record, so it must leave room for the count word before that is
    // read.
    if (list >= kGuestLow && list <= kGuestEnd - 4) {
        const u32 n = g_u32(list);
        // Worked out in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
        // the test.
        if (static_cast<u64>(list) + 4 + 4ull * n <= kGuestEnd) {
            // Time in half frames. Frame 12 with carry 0 gives 24 and matches an entry of 12; with
            // carry 1 it gives 25, which no doubled entry can equal, so the step does not sound
            // again on the half frame.
            const i32 now = s.player.frame_carry + 2 * i32{s.player.anim_frame};
            for (u32 i = 0; i < n; ++i)
                if (2 * i32{g_u16(list + 4 + 4 * i)} == now) Sound(kSoundDoor);
        }
    }
    if (s.step == 0) {
        FadeIn();
        s.step = 1;
    }
    if (s.step == 1) {
        if (FadeRunning()) return 0;
        s.step = 2;
    }
    if (s.step == 2) {
        StartWalk(s);
        s.step = 3;
    }
    if (s.step == 3) {
        if (s.Frame() < 6) return 0;
        s.step = 4;
    }
    if (s.step == 4) {
        // The fade starts at z 768 or more. From z 0 at 27 per call that is the 29th call, at 783,
        // and the player walks on behind the fade.
        if (s.player.z <= 767) return 0;
        Fade_Set(1, 20, 1);
        s.step = 5;
    }
    if (s.step == 5 && !FreezeAfterFade(s)) return 0;
    if (s.step == 6) AdvanceWhenDone(s);
    return 0;
}

u32 Door_Wait(u32 work) noexcept { return Wait(work, false); }
u32 Door_WaitHidden(u32 work) noexcept { return Wait(work, true); }

u32 Door_Message(u32 work) noexcept {
    Scene s(work);
    if (s.step == 0) {
        Msg_Reset();
        // Area in the high byte and room in the low one, so area 2 room 5 gives 0x205. The value
        // 1, area 0 room 1, has its own text.
        const u16 dest = static_cast<u16>(s.w.dest_room | s.w.dest_area << 8);
        s.w.name = dest == 1 ? kDoorMessageText1 : kDoorMessageText;
        Message_Show(0, 0, s.w.name, 2);
        g_set_u32(kObjectCount, 0);
        s.step = 1;
    }
    if (s.step == 1) {
        // The routine drives the message itself, once per call, and tests the box flag afterwards,
        // so the call that closes the box also moves on. This kind uses no fade.
        Msg_Tick();
        if (Flag_Check(kBoxFlagGroup, kBoxFlagBit) != 0) return 0;
        s.step = 2;
    }
    if (s.step == 2) AdvanceWhenDone(s);
    return 0;
}

void Door_CamTarget(i32 x, i32 y, i32 z) noexcept {
    GameState& gs = Gs();
    // The arguments are i32 so that callers can pass sums such as y - 256; they are cut to i16
    // here.
    gs.camera_target[0] = static_cast<i16>(x);
    gs.camera_target[1] = static_cast<i16>(y);
    gs.camera_target[2] = static_cast<i16>(z);
    AimCamera();
}

void Door_CamEye(i32 x, i32 y, i32 z) noexcept {
    GameState& gs = Gs();
    gs.camera_eye[0] = static_cast<i16>(x);
    gs.camera_eye[1] = static_cast<i16>(y);
    gs.camera_eye[2] = static_cast<i16>(z);
    AimCamera();
}

// Where the table does not give a kind's door data, the scene plays the
// wait-hidden door in its place: a door camera whose eye is its target, or a
// swing or stairs kind without an animation set, would look at nothing from
// inside the player or wait for an animation frame that never comes. A kind
// past the table has no data at all.
u32 Door_KindRoutine(GuestAddr work) noexcept {
    const DoorWork& w = Dw(work);
    // Tested first, because `DoorKindAt` may only be asked for a kind inside the table.
    if (w.kind >= kDoorKindCount) return rid::Door_WaitHidden;
    const DoorKind& k = DoorKindAt(w.kind);
    // These two do not use the door camera, so they are returned before the camera test, which
    // could otherwise replace the message door.
    if (k.routine == rid::Door_WaitHidden || k.routine == rid::Door_Message) return k.routine;
    const DoorCamera& c = DoorCameraAt(k.camera < kDoorCameraCount ? k.camera : kDoorCameraCount - 1);
    const bool no_camera = c.eye[0] == c.target[0] && c.eye[1] == c.target[1] && c.eye[2] == c.target[2];
    if (no_camera || (IsSwingOrStairs(k.routine) && k.anim_set == 0)) return rid::Door_WaitHidden;
    return k.routine;
}

// Each routine named in `kKindRows` has its entry here. `Door_LiftMove`, `Door_StairsLoad`,
// `Door_CamTarget` and `Door_CamEye` are called directly and have none.
VSN_ROUTINE_TABLE(world_door_kinds, VSN_ROUTINE(Door_SwingA), VSN_ROUTINE(Door_SwingB), VSN_ROUTINE(Door_ShutterSlow),
                  VSN_ROUTINE(Door_ShutterFast), VSN_ROUTINE(Door_SlideL), VSN_ROUTINE(Door_SlideR),
                  VSN_ROUTINE(Door_DoubleA), VSN_ROUTINE(Door_DoubleB), VSN_ROUTINE(Door_DoubleC),
                  VSN_ROUTINE(Door_Double2A), VSN_ROUTINE(Door_Double2B), VSN_ROUTINE(Door_Double2C),
                  VSN_ROUTINE(Door_LiftDown), VSN_ROUTINE(Door_LiftUp), VSN_ROUTINE(Door_Drop),
                  VSN_ROUTINE(Door_StairsDown), VSN_ROUTINE(Door_StairsUp), VSN_ROUTINE(Door_Walk),
                  VSN_ROUTINE(Door_Wait), VSN_ROUTINE(Door_WaitHidden), VSN_ROUTINE(Door_Message));
