// The generic figure (object kind 1) and its state routines.
#include "world/generic_handler.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

constexpr i16 kHealth = 1200;
constexpr u32 kShadowPlacement = 8;  // with the draw bit: shadow byte 0x88
constexpr u32 kShadowSize = 4096;
constexpr u32 kFootA = 11, kFootB = 14;
constexpr u32 kStepState = 4;  // StateWord 4, 0, 0, 0

// The head tracking of a figure.
constexpr i16 kHeadStep = 96;
constexpr u8 kHeadPart = 7;
constexpr u8 kLookSlot = 1;
constexpr i16 kWantedPitch = 512, kPitchLimit = 512;
constexpr i16 kWantedYaw = 768, kYawLimit = 768;
constexpr u8 kGenericHeadClass = 5;

}  // namespace

VSN_IMAGE_TABLES(world_generic) {
    b.ids(kGenericStates, {rid::Generic_Init, rid::Generic_Step, rid::Generic_Step, rid::Generic_Step,
                           rid::Generic_Step, rid::Generic_Step, rid::Generic_StepCb});
}

// Position saved (the parts are not synced), state routine, matrix and move,
// head, feet, then the object test unless flags bit 5 and the wall test
// unless bit 4. A top state past the table runs no state routine.
u32 Generic_Handler(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.prev_x = o.x;
    o.prev_y = o.y;
    o.prev_z = o.z;
    if (o.state < kGenericStateCount) RoutineCall(g_u32(kGenericStates + 4 * o.state), object);
    RotMatrix(object + offsetof(ObjectRecord, pitch), object + offsetof(ObjectRecord, world));
    Obj_MoveLocal(object, object + offsetof(ObjectRecord, move));
    Obj_UpdateMatrix(object);
    Head_Update(object);
    Obj_AnchorFoot(object);
    if (!(ObjAt(object).flags & kObjNoObjTest)) RoutineCall(rid::Obj_CollideObjs, object);
    if (!(ObjAt(object).flags & kObjNoWalls)) RoutineCall(rid::Obj_CollideWalls, object);
    return 0;
}

u32 Generic_Init(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.flags = kObjActive | kObjVisible;
    o.health = kHealth;
    o.cylinders_a = kGenericCylinders;
    o.cylinders_b = kGenericCylindersLow;
    Model_Setup(object, o.model);
    Obj_SetShadow(object, kShadowPlacement, kShadowSize, kShadowSize);
    Head_Reset(object);
    o.pitch_step = kHeadStep;
    o.yaw_step = kHeadStep;
    o.head_part = kHeadPart;
    o.look_slot = kLookSlot;
    o.wanted_pitch = kWantedPitch;
    o.wanted_yaw = kWantedYaw;
    o.pitch_limit = kPitchLimit;
    o.yaw_limit = kYawLimit;
    o.head_class = kGenericHeadClass;
    Obj_SetFeet(object, kFootA, kFootB);
    o.state_word = kStepState;
    return 0;
}

u32 Generic_Step(u32 object) noexcept { return Anim_Step(object); }

u32 Generic_StepCb(u32 object) noexcept {
    RoutineCall(Gs().eater_routine, object);
    return Anim_Step(object);
}

VSN_ROUTINE_TABLE(world_generic, VSN_ROUTINE(Generic_Handler), VSN_ROUTINE(Generic_Init), VSN_ROUTINE(Generic_Step),
                  VSN_ROUTINE(Generic_StepCb));
