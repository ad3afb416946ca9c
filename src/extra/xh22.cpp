// The wave mode's character 8 (see the header).
#include "extra/xh22.h"

#include <cstddef>

#include "extra/pad_fighters.h"
#include "frontend/save_file.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"

namespace {

// Binds one character to two shared cores: the XhB frame and set-up through kRecord, and the KAllo
// bodies through kSide. Both descriptions point at the same work block and table set, so what the
// frame stores is what the bodies read. Xh22_Handler enters XhB_Handler, which dispatches through
// the id tables written below to the Xh22 wrappers, and these pass kSide to the shared bodies.
constexpr FighterSide kSide = {kXh22Work, kXh22Set, kVsModel1, 0, kPad1PressedOn, kPad1HeldOn, {0, 0}, kXh22DataShift};

constexpr GuestAddr Work(size_t offset) noexcept { return kXh22Work + static_cast<GuestAddr>(offset); }

// Fields left out are 0, which switches off the stun and summon counts, the foe copy and the
// pack-member routine in XhB_Handler, and has the angle computed before MAIN.
constexpr XhFighterRecordB kRecord{
    .pressed = Work(offsetof(KAlloWork, pressed)),
    .held = Work(offsetof(KAlloWork, held)),
    .angle = Work(offsetof(KAlloWork, angle)),
    .foe = Work(offsetof(KAlloWork, foe)),
    .bits = Work(offsetof(KAlloWork, bits)),
    .state_copy = Work(offsetof(KAlloWork, state_copy)),
    .main = kXh22Set + kKAlloMain,
    .ctl = kXh22Set + kKAlloPick,
    .act = kXh22Set + kKAlloAction,
    .atkhit = kXh22Set + kKAlloLand,
    .sequence = kXh22Set + kKAlloCombo,
    .power = kXh22Set + kKAlloPower,
    .attack_id = kXh22Set + kKAlloAttackId,
    .cylinders = kXh22Set + kKAlloCylinders,
    .body = kXh22Set + kKAlloWall,
    .spheres = kXh22Set + kKAlloSpheres,
    .health = kXh22Health,
    .first_anim = 22,
    .glow = 1,  // the glow runs every frame
    .shadow_width = 10096,
    .shadow_depth = 20096,
    .head_part = 3,
    .head_160 = 2,
    .pitch_step = 64,
    .yaw_step = 64,
    .main_entries = 4,
    .ctl_entries = 16,
    .act_entries = 16,
    .atkhit_entries = 16,
    .power_entries = 16,
};

static_assert(kRecord.held + 2 == kRecord.angle);
// The set must end exactly where the save name's pattern begins; a larger set would overwrite it,
// so a size change stops the build.
static_assert(kXh22Set + kKAlloSetBytes == kSaveNameFormat);  // the save name's pattern follows

}  // namespace

const FighterSide& Xh22_Side() noexcept { return kSide; }
const XhFighterRecordB& Xh22_Record() noexcept { return kRecord; }

u32 Xh22_Handler(u32 a) noexcept { return XhB_Handler(kRecord, a); }
u32 Xh22_Init(u32 a) noexcept { return XhB_Init(kRecord, a); }
// Reached by id from XhB_Handler, after MAIN and before the move, because the record sets glow.
u32 Xh22_Glow(u32 a) noexcept {
    KAllo_Glow(kSide, a);
    return 0;
}

// The same list generates the wrappers here and their registrations below, so a routine added to
// it gets both.
#define VSN_XH22_BODY(Name, Body) \
    u32 Xh22_##Name(u32 a) noexcept { return KAllo_Bodies().Body(kSide, a); }
VSN_XH22_ROUTINES(VSN_XH22_BODY)
#undef VSN_XH22_BODY

// ---- Data and routine table -------------------------------------------------------------

VSN_IMAGE_TABLES(extra_xh22) {
    const GuestAddr s = kXh22Set;
    KAllo_PutSetRows(b, s);
    const u32 N = rid::Nothing;
    b.ids(s + kKAlloMain, {rid::Xh22_Init, rid::Xh22_Normal, rid::Xh22_Hit, rid::Xh22_Die});
    // Indexed by action. N marks actions without pad control, such as 2 and 6, the turn to the foe
    // and the about-turn.
    b.ids(s + kKAlloPick, {rid::Xh22_StandCtl, rid::Xh22_TurnCtl, N, rid::Xh22_WalkCtl, rid::Xh22_RunCtl,
                           rid::Xh22_BackCtl, N, rid::Xh22_GuardCtl, rid::Xh22_StepCtl, N, N, N, rid::Xh22_ShotCtl,
                           rid::Xh22_TurnPad, rid::Xh22_TurnPad14, N});
    // Entry 2 must stay TurnToFoe, since XhB_ReactEnd enters it by that number.
    b.ids(s + kKAlloAction,
          {rid::Xh22_Stand, rid::Xh22_Turn, rid::Xh22_TurnToFoe, rid::Xh22_Walk, rid::Xh22_Run, rid::Xh22_Back,
           rid::Xh22_TurnAbout, rid::Xh22_Guard, rid::Xh22_SideStep, rid::Xh22_Pose, rid::Xh22_Super, rid::Xh22_Roll,
           rid::Xh22_Lunge, rid::Xh22_Dash, rid::Xh22_Shot, rid::Xh22_Kick});
    const u32 hurt = rid::Xh22_HitReact, fall = rid::Xh22_Fall;
    // Entries 0 to 7 all lead to the hit reaction; 8 to 11 are the reactions themselves.
    b.ids(s + kKAlloHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, rid::Xh22_Flinch, rid::Xh22_Flinch2,
                             rid::Xh22_Thrown, rid::Xh22_Blocked});
    // Parallel to the hit table: a death in reaction 10, Thrown, runs FallThrown.
    b.ids(s + kKAlloDieTab, {N, N, N, N, N, N, N, N, fall, fall, rid::Xh22_FallThrown, fall});
    // Only actions 12 to 15 have a routine for a landed blow.
    b.ids(s + kKAlloLand, {N, N, N, N, N, N, N, N, N, N, N, N, rid::Xh22_SparkShot, rid::Xh22_SparkShot,
                           rid::Xh22_SparkShot2, rid::Xh22_SparkKick});
}

#define VSN_XH22_ENTRY(Name, Body) VSN_ROUTINE(Xh22_##Name),
// TurnPad14 is a second id for the Xh22_TurnPad function, so its entry is written out by hand.
VSN_ROUTINE_TABLE(extra_xh22, VSN_ROUTINE(Xh22_Handler), VSN_ROUTINE(Xh22_Init), VSN_ROUTINE(Xh22_Glow),
                  RoutineEntry{rid::Xh22_TurnPad14, Xh22_TurnPad, "Xh22_TurnPad14"}, VSN_XH22_ROUTINES(VSN_XH22_ENTRY));
#undef VSN_XH22_ENTRY
