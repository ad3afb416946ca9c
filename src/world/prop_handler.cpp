// The scripted prop (object kind 16) and its state and action routines.
#include "world/prop_handler.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

constexpr i16 kHealth = 1000;
constexpr u8 kPropDrawFlags = 3;  // every part lit in its own frame

}  // namespace

VSN_IMAGE_TABLES(world_prop) {
    b.ids(kPropStates, {rid::Prop_Init, rid::Prop_Run, rid::Obj_Disable});
    b.ids(kPropActions, {rid::Prop_Play, rid::Nothing, rid::Prop_PlayTimed});
}

// Position saved, state routine, matrix and move, parts, feet; a prop that
// asked to be switched off is switched off in the same frame.
u32 Prop_Handler(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    // Saved before the state routine and the move, so prev_x, prev_y and prev_z hold where the
    // frame began.
    o.prev_x = o.x;
    o.prev_y = o.y;
    o.prev_z = o.z;
    // A state of 3 or more calls nothing, but the matrix, move and foot steps below still run.
    if (o.state < kPropStateCount) RoutineCall(g_u32(kPropStates + 4 * o.state), object);
    RotMatrix(object + offsetof(ObjectRecord, pitch), object + offsetof(ObjectRecord, world));
    Obj_MoveLocal(object, object + offsetof(ObjectRecord, move));
    Obj_UpdateMatrix(object);
    Obj_AnchorFoot(object);
    // Prop_PlayTimed may have set this bit during the state call above, by way of Prop_Run.
    if (ObjAt(object).flags & kObjDisableRequest) Obj_Disable(object);
    return 0;
}

u32 Prop_Init(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.health = kHealth;
    o.flags |= kObjVisible;
    // The division drops the fraction: y = -2500 gives layer 2, and y = -999 gives 0.
    o.floor_layer = static_cast<i16>(o.y / -1000);
    g_set_u32(object + kPropAnimEnded, 0);
    Model_Setup(object, o.model);
    o.draw_flags = kPropDrawFlags;
    // The handler has already picked this frame's routine, so Prop_Run first runs on the next
    // call.
    o.state = 1;
    // Overwrites whatever action was there, so a timed prop must be given action 2 after this has
    // run.
    o.action = 0;
    return 0;
}

u32 Prop_Run(u32 object) noexcept {
    const ObjectRecord& o = ObjAt(object);
    if (o.action < kPropActionCount) RoutineCall(g_u32(kPropActions + 4 * o.action), object);
    return 0;
}

u32 Prop_Play(u32 object) noexcept {
    g_set_u32(object + kPropAnimEnded, Anim_Step(object));
    return 0;
}

u32 Prop_PlayTimed(u32 object) noexcept {
    Prop_Play(object);
    // The test uses the value from before the countdown: a life of 2 is seen as 2, 1, 0, so the
    // third call asks for the switch-off.
    const i16 life = g_i16(object + kPropLife);
    g_set_i16(object + kPropLife, static_cast<i16>(life - 1));
    if (life == 0) ObjAt(object).flags |= kObjDisableRequest;
    return 0;
}

VSN_ROUTINE_TABLE(world_prop, VSN_ROUTINE(Prop_Handler), VSN_ROUTINE(Prop_Init), VSN_ROUTINE(Prop_Run),
                  VSN_ROUTINE(Prop_Play), VSN_ROUTINE(Prop_PlayTimed));
