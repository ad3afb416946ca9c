// The wave mode's character 10 on the KTri machine (see the header).
#include "extra/xh24.h"

#include <cstddef>

#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "world/room_load.h"

namespace {

// The side the KTri bodies run on: the work block, the state set, pad 1,
// the player's model with its data shifted, and the still entry of the
// strikes. No foe slot: the framework's blows test every hittable object.
constexpr FighterSide kSide = {
    kXh24Work, kXh24Set, kPlayerModel, 0, kPad1PressedOn, kPad1HeldOn, {kKTriStillStrikeEntry, 0}, kXh24DataShift};

// CTL, ACT, ATKHIT, power and attack id by the ten actions; HIT and DIE
// run through the KTri bodies, bounded by the KTri layout's eleven.
constexpr u32 kActions = 10;

constexpr XhFighterRecordB kRecord{
    .pressed = kXh24Work + offsetof(HeavyWork, pressed),
    .held = kXh24Work + offsetof(KTriWork, held),
    .angle = kXh24Work + offsetof(KTriWork, angle),
    .foe = kXh24Work + offsetof(KTriWork, foe),
    .bits = kXh24Work + offsetof(HeavyWork, bits),
    .state_copy = kXh24Work + offsetof(HeavyWork, state_copy),
    .stun = kXh24Work + offsetof(KTriWork, acc),  // the stun sum
    .main = kXh24Set + kKTriMain,
    .ctl = kXh24Set + kKTriPick,
    .act = kXh24Set + kKTriAction,
    .atkhit = kXh24Set + kKTriLand,
    .sequence = kXh24Set + kKTriCombo,
    .power = kXh24Set + kKTriPower,
    .attack_id = kXh24Set + kKTriAttackId,
    .cylinders = kXh24Set + kKTriCylinders,
    .body = kXh24Set + kKTriWall,
    .spheres = kXh24Set + kKTriSpheres,
    .health = kXh24Health,
    .first_anim = 4,
    .shadow_width = 20000,
    .shadow_depth = 30000,
    .head_part = 12,
    .head_160 = 8,
    .pitch_step = 21,
    .yaw_step = 32,
    .main_entries = 4,
    .ctl_entries = kActions,
    .act_entries = kActions,
    .atkhit_entries = kActions,
    .power_entries = kActions,
};

}  // namespace

const FighterSide& Xh24_Side() noexcept { return kSide; }
const XhFighterRecordB& Xh24_Record() noexcept { return kRecord; }

u32 Xh24_Handler(u32 a) noexcept { return XhB_Handler(kRecord, a); }
u32 Xh24_Init(u32 a) noexcept { return XhB_Init(kRecord, a); }

#define VSN_XH24_BODY(Name, Body) \
    u32 Xh24_##Name(u32 a) noexcept { return KTri_Bodies().Body(kSide, a); }
VSN_XH24_ROUTINES(VSN_XH24_BODY)
#undef VSN_XH24_BODY

// ---- Data and routine table -------------------------------------------------------------

VSN_IMAGE_TABLES(extra_xh24) {
    const GuestAddr s = kXh24Set;
    KTri_PutSetRows(b, s);
    const u32 N = rid::Nothing;
    b.ids(s + kKTriMain, {rid::Xh24_Init, rid::Xh24_Normal, rid::Xh24_Hit, rid::Xh24_Die});
    b.ids(s + kKTriPick,
          {rid::Xh24_StandCtl, rid::Xh24_TurnCtl, N, rid::Xh24_WalkCtl, rid::Xh24_RunCtl, rid::Xh24_BackCtl,
           rid::Xh24_TurnPad, rid::Xh24_TurnPad2, rid::Xh24_TurnPad3, rid::Xh24_SuperCtl});
    b.ids(s + kKTriAction, {rid::Xh24_Stand, rid::Xh24_Turn, rid::Xh24_TurnToFoe, rid::Xh24_Walk, rid::Xh24_Run,
                            rid::Xh24_Back, rid::Xh24_Shot, rid::Xh24_Burst, rid::Xh24_SideShot, rid::Xh24_Super});
    const u32 react = rid::Xh24_HitReact, fall = rid::Xh24_Fall;
    b.ids(s + kKTriHitTab, {react, react, react, react, react, react, react, react, rid::Xh24_Flinch, rid::Xh24_Flinch2,
                            rid::Xh24_Down});
    b.ids(s + kKTriDieTab, {N, N, N, N, N, N, N, N, fall, fall, fall});
    b.ids(s + kKTriLand,
          {N, N, N, N, rid::Xh24_SparkShot, N, N, rid::Xh24_SparkBurst, rid::Xh24_SparkSide, rid::Xh24_SparkBurst});
}

// The TurnPad's three entries are three ids of one routine.
#define VSN_XH24_ENTRY(Name, Body) VSN_ROUTINE(Xh24_##Name),
VSN_ROUTINE_TABLE(extra_xh24, VSN_ROUTINE(Xh24_Handler), VSN_ROUTINE(Xh24_Init),
                  VSN_XH24_ROUTINES(VSN_XH24_ENTRY) RoutineEntry{rid::Xh24_TurnPad2, Xh24_TurnPad, "Xh24_TurnPad2"},
                  RoutineEntry{rid::Xh24_TurnPad3, Xh24_TurnPad, "Xh24_TurnPad3"});
#undef VSN_XH24_ENTRY
