// The wave mode's regenerating creature (see the header).
#include "extra/xh26.h"

#include "extra/krap.h"
#include "guest/data_image.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player.h"

// Runs the KIno fighter's machine as a separate instance on pad 1. The handler and the set-up go
// to the shared XhB code with kXh26Record, while the macro-made routines forward to KIno bodies
// with kXh26Side. The image block writes their ids into the state set whose tables the record
// points at, and the routine table ties each id to its function.
u32 Xh26_Handler(u32 a) noexcept { return XhB_Handler(kXh26Record, a); }
u32 Xh26_Init(u32 a) noexcept { return XhB_Init(kXh26Record, a); }

// X(Punch, Bite), for example, becomes Xh26_Punch, which returns KIno_Bodies().Bite(kXh26Side, a).
#define VSN_XH26_BODY(Name, Body) \
    u32 Xh26_##Name(u32 a) noexcept { return KIno_Bodies().Body(kXh26Side, a); }
VSN_XH26_ROUTINES(VSN_XH26_BODY)
#undef VSN_XH26_BODY

// ---- Data and routine table -------------------------------------------------------------

static_assert(kXh26Set + kKInoSetBytes == kKRapSet1, "the block ends where KRap's set begins");
// Literal addresses pin KIno's layouts: 0x722518 is the set's base plus 0x50, so a shifted field
// stops the build.
static_assert(kXh26Record.sequence == 0x722518 && kXh26Record.attack_id == 0x722614);
static_assert(kXh26Record.foe == 0x74B1F8 && kXh26Record.state_copy == 0x74B1BA);
static_assert(kPlayerModel + kKInoAnimSet + kXh26DataShift == kAnimSetWeapon,
              "KIno's animation set lands on the stage's");

VSN_IMAGE_TABLES(extra_xh26) {
    const GuestAddr s = kXh26Set;
    KIno_PutSetRows(b, s);
    const u32 N = rid::Nothing;
    b.ids(s + kKInoMain, {rid::Xh26_Init, rid::Xh26_Normal, rid::Xh26_Hit, rid::Xh26_Die});
    // Indexed like the action table below: entry 8 pairs KickCtl with Kick, and actions 2, 5 and 6
    // get no control routine.
    b.ids(s + kKInoPick, {rid::Xh26_StandCtl, rid::Xh26_TurnCtl, N, rid::Xh26_WalkCtl, rid::Xh26_BackCtl, N, N,
                          rid::Xh26_TurnPad, rid::Xh26_KickCtl, rid::Xh26_TurnPad9});
    b.ids(s + kKInoAction, {rid::Xh26_Stand, rid::Xh26_Turn, rid::Xh26_TurnToFoe, rid::Xh26_Walk, rid::Xh26_Back,
                            rid::Xh26_Dodge, rid::Xh26_TurnAbout, rid::Xh26_Punch, rid::Xh26_Kick, rid::Xh26_Spin});
    const u32 react = rid::Xh26_HitReact, fall = rid::Xh26_Fall;
    b.ids(s + kKInoHitTab,
          {react, react, react, react, react, react, react, react, rid::Xh26_Flinch, rid::Xh26_Flinch2});
    b.ids(s + kKInoDieTab, {N, N, N, N, N, N, N, N, fall, fall});
    // Only the three strikes, actions 7 to 9, have a landing routine.
    b.ids(s + kKInoLand, {N, N, N, N, N, N, N, rid::Xh26_SparkPunch, rid::Xh26_SparkKick, rid::Xh26_SparkSpin});
}

#define VSN_XH26_ENTRY(Name, Body) VSN_ROUTINE(Xh26_##Name),
// The two TurnPad entries of the pad-control table are two ids of one routine.
VSN_ROUTINE_TABLE(extra_xh26, VSN_ROUTINE(Xh26_Handler), VSN_ROUTINE(Xh26_Init),
                  VSN_XH26_ROUTINES(VSN_XH26_ENTRY) RoutineEntry{rid::Xh26_TurnPad9, Xh26_TurnPad, "Xh26_TurnPad9"});
#undef VSN_XH26_ENTRY
