// The kit the pad-driven creature fighters are built on. A family is a set
// of tables in its FighterStateSet (guest data) laid out as its
// FighterLayout says, a work block per side, and one body per routine that
// takes the side: VSN_FIGHTER_TWIN gives the two entries (Family1_Name for
// side 1, Family2_Name for side 2) the guest tables name. No body holds a
// side's address of its own, so a family's bodies can run on any side
// (another mode places one at its own addresses).
//
// A side (FighterSide) names its work block, state set, model data, foe
// slot and pad words; model-relative addresses (effect descriptors, flash
// records, the animation set) are model + offset + data shift.
#pragma once
#include <initializer_list>

#include "creatures/creature_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

struct FighterSide {
    GuestAddr work;         // the side's work block
    GuestAddr state_set;    // its FighterStateSet
    GuestAddr model;        // its loaded model data
    u32 foe_slot;           // the foe's object slot
    GuestAddr pad_pressed;  // u16 pad word of newly pressed bits
    GuestAddr pad_held;     // u16 pad word of held bits
    u32 family[2];          // two family words
    i32 data_shift;         // added to every model-relative address (0 for the versus sides)
};

enum FighterTable : u32 { kFtMain, kFtPick, kFtAction, kFtHit, kFtDie, kFtLand, kFighterTables };

// Where a family keeps its tables and work words.
struct FighterLayout {
    const char* name;                     // the family, for reports
    u16 table[kFighterTables];            // state-set offsets of main, Pick, Action, Hit, Die, Land
    u8 entries[kFighterTables];           // their sizes
    u16 cylinders, wall, spheres;         // state-set offsets of the shape lists
    u16 combo, power, attack_id;          // the super's sequence; i16 power and attack id by action
    // Work-block offsets.
    u8 pressed, held, foe, angle, bits, state_copy, turn;
    u8 glow, super_frames;                // glow level, super frames left (both i16)
    const char* reports[kFighterTables];  // the bound reports' names
};

// Work bits (a bit array at the layout's `bits`).
inline constexpr u32 kFighterHeadOn = 1;     // the head may track the foe
inline constexpr u32 kFighterCommitted = 2;  // a hit now knocks the fighter down
inline constexpr u32 kFighterSuper = 3;      // the super move runs

// Model-relative address of the side's data.
inline GuestAddr Fighter_Model(const FighterSide& s, u32 offset) noexcept {
    return static_cast<GuestAddr>(static_cast<i64>(s.model) + offset + s.data_shift);
}
inline bool Fighter_Bit(const FighterSide& s, const FighterLayout& l, u32 bit) noexcept;
void Fighter_SetBit(const FighterSide& s, const FighterLayout& l, u32 bit, bool on) noexcept;

// Entry `index` of one of the side's tables with the object, bounded by the
// table's size.
u32 Fighter_Run(const FighterSide& s, const FighterLayout& l, FighterTable t, u32 index, GuestAddr object) noexcept;
// The foe's ObjectRecord; the object itself when the slot lies past the room's objects.
GuestAddr Fighter_Foe(const FighterSide& s, GuestAddr object) noexcept;
// +0x15D := the foe's slot, +0x15E := the part of its first hit sphere (0 without a list).
void Fighter_FoeFields(GuestAddr object, GuestAddr foe) noexcept;
// Angle from the head part (+0x15F) to the foe relative to the yaw; 0 without the part.
i32 Fighter_HeadAngle(GuestAddr object, GuestAddr foe) noexcept;
// yaw + step while right (0x2000) is held, - step while left (0x8000) is held.
void Fighter_Steer(GuestAddr object, u16 held, i32 step) noexcept;
// Variant 1 when the foe lies at angle <= 0, else 0.
inline u32 Fighter_SideVariant(i32 angle) noexcept { return angle <= 0 ? 1 : 0; }
// The forward speed (+0xF4) toward target by step.
void Fighter_Speed(GuestAddr object, i32 step, i32 target) noexcept;
// The super move's glow and count-down, every frame.
void Fighter_Glow(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// The start of a dying: next step, the animation, untargetable, still, head off, no shadow bit.
void Fighter_DieStart(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim) noexcept;
// The last dying animation: shake, sink, the prop at the drop frame, and the
// next step at the animation's end.
void Fighter_DyingStep(GuestAddr object, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept;
// The final dying step: the versus bout ends (7,30), else the game is over.
void Fighter_DeadEnd() noexcept;
// hp - loss, never below -32768: the creatures' saturating loss under the
// kit's name.
inline i16 Fighter_LessHp(i32 hp, u32 loss) noexcept { return creature_kit::HpLess(hp, loss); }

inline bool Fighter_Bit(const FighterSide& s, const FighterLayout& l, u32 bit) noexcept {
    return ((g_u32(s.work + l.bits) >> bit) & 1) != 0;
}

// Small steps the families' bodies share.
// A StateWord (top, action, step, variant).
constexpr u32 Fighter_StateWord(u32 top, u32 action, u32 step = 0, u32 variant = 0) noexcept {
    return top | action << 8 | step << 16 | variant << 24;
}
// A Pick's choice: (1, action, 0, variant).
void Fighter_Choose(GuestAddr object, u32 action, u32 variant = 0) noexcept;
// The local move (+0xF0..+0xF4) cleared.
void Fighter_Stop(GuestAddr object) noexcept;
// An action's enter step: on step 0, step 1 and the animation started (the
// local move left alone); true when it entered.
bool Fighter_Enter(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// A running turn's frame: the yaw by at most `step` toward the point,
// variant + 1; true when the turn is over (variant past 19 or facing it).
bool Fighter_TurnStep(GuestAddr object, GuestAddr point, i32 step) noexcept;
// The end of a half turn: the first body part (when there is one) turns
// back by `turn` while the object turns by it, and the stance starts again.
void Fighter_AboutEnd(GuestAddr object, i32 turn) noexcept;
// An animation start.
struct FighterAnim {
    u8 anim, key, flags, blend;
};
// A half turn of form 0 or 1 (the variant byte): on entry the form's
// animation with the local move cleared, look bit `look` of the bit set at
// `bits` off and the turn sum (i16 at `sum`) cleared; then the sum grows by
// 2048 / d a frame (form 1: -2048 / d) and at `end_frame` it is cleared and
// the half turn ends (Fighter_AboutEnd by 2048, form 1 -2048).
void Fighter_HalfTurn(GuestAddr object, GuestAddr bits, u32 look, GuestAddr sum, const FighterAnim anims[2], i32 d,
                      i32 end_frame) noexcept;
// The blow's damage (+0x176) raised by half while the own attack window is
// open, saturating at 0xFFFF instead of wrapping to a small blow; the damage.
u16 Fighter_WindowDamage(GuestAddr object) noexcept;
// Head_Reset, then the head-tracking parts and steps (pitch not tracked, yaw within 512).
void Fighter_HeadSetUp(GuestAddr object, u8 part, u8 second, i16 pitch_step, i16 yaw_step) noexcept;
// A wave character's arrival: flags 3 (not targetable yet), placed at the
// room's entry point and direction, then its weapon files loaded by the
// weapon word (Stage_Load), after DrawSync(0) where its set-up waits for the
// drawing first.
void Fighter_WaveEntry(GuestAddr object, bool draw_sync) noexcept;
// A frame's start: the pad copies and the foe into the work block, the foe
// fields, health refilled under (0,11), the foe's position into +0xD8. The foe.
GuestAddr Fighter_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// RotMatrixYXZ of the angles into the matrix, then the local move.
void Fighter_Move(GuestAddr object) noexcept;
// The head mode (2 only while the foe lies within 1280 of the yaw, is not
// the object itself and look is on; else 1), Head_Update, Obj_UpdateMatrix.
void Fighter_Head(const FighterSide& s, const FighterLayout& l, GuestAddr object, GuestAddr foe, i32 angle) noexcept;
// Kof_Attack of this frame's action against the foe, Land[action] when a window landed.
void Fighter_Attack(const FighterSide& s, const FighterLayout& l, GuestAddr object, i16 power, u16 attack_id) noexcept;

// The player's duty of the wave-mode characters: every object's flash
// frames (+0x17B) down by one when not 0.
void Fighter_ObjectsCountDown() noexcept;

// One 12-byte entry of a state set's cylinder or hit-sphere list.
struct FighterShape {
    i16 x, y, z, radius, half_height;
    u8 part;
};
class ImageBuilder;
// The entries at `at` in the data image, each but the last marked "more".
void Fighter_PutShapes(ImageBuilder& b, GuestAddr at, std::initializer_list<FighterShape> shapes);

#define VSN_FIGHTER_TWIN_DECL(Family, Name)   \
    u32 Family##1_##Name(u32 object) noexcept; \
    u32 Family##2_##Name(u32 object) noexcept
// The two entries over Family_Name(const FighterSide&, GuestAddr); the sides
// are Family##_Side(0) and Family##_Side(1).
#define VSN_FIGHTER_TWIN(Family, Name)                                                    \
    u32 Family##1_##Name(u32 object) noexcept { return Family##_##Name(Family##_Side(0), object); } \
    u32 Family##2_##Name(u32 object) noexcept { return Family##_##Name(Family##_Side(1), object); }
