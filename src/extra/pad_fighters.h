// The pad-driven scheme of the KRap and KOvi fighters (extra/krap.h,
// extra/kovi.h) and of the wave characters on their machines
// (extra/wave_chars_a.h).
//
// In the scheme each state routine reads the side's pad words itself and
// writes the next StateWord by a fixed order of tests; attacks run by
// animation frame and test the foe directly (PadFighter_HitFoe). A family differs
// from the scheme only by its values (PadScheme), its attack choice and the
// routines it writes itself. Every side value comes from the FighterSide, so
// the bodies run on any side: VSN_FIGHTER_TWIN gives the versus entries.
#pragma once
#include <cstddef>

#include "creatures/raptor.h"
#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "world/room_load.h"

#pragma pack(push, 1)

// A pad-driven side's work block (12 bytes of guest RAM, rewritten at the
// start of every frame).
struct PadWork {
    u16 pressed;  // +0x00: the side's newly pressed pad bits
    u8 unused02[2];
    GuestAddr words;  // +0x04: the fighter's ObjectRecord + 0x1C0 (PadFighterWords)
    u16 held;         // +0x08: the side's held pad bits
    u8 unused0a[2];
};

// The fighter's family words (ObjectRecord +0x1C0).
struct PadFighterWords {
    FighterView hit;  // +0x1C0: pending hit and attack id, as Kof_HitFoe leaves them
    u8 unused04[0xA];
    i16 spin;         // +0x1CE: turn per frame of a running spin
    i16 face_target;  // +0x1D0: the facing that points at the foe
};

#pragma pack(pop)

static_assert(sizeof(PadWork) == 12);
static_assert(offsetof(PadWork, words) == 4);
static_assert(offsetof(PadWork, held) == 8);
static_assert(kFighterViewAt + offsetof(PadFighterWords, spin) == 0x1CE);
static_assert(kFighterViewAt + offsetof(PadFighterWords, face_target) == 0x1D0);

inline PadWork& PadWorkOf(const FighterSide& s) noexcept { return g_ref<PadWork>(s.work); }
inline PadFighterWords& PadFighterWordsOf(GuestAddr object) noexcept {
    return g_ref<PadFighterWords>(object + kFighterViewAt);
}

// The scheme's tables in a family's state set.
enum PadTable : u32 { kPadMain, kPadAction, kPadHurt, kPadAttack, kPadTables };

// The actions of the action table.
enum PadAction : u32 {
    kPadStand,
    kPadWalk,
    kPadRun,
    kPadBack,
    kPadAttackAction,
    kPadTurn,
    kPadSpin,
    kPadTaunt,
    kPadFace8,
    kPadFace9
};

// A moving state's animation and local move: entry starts the animation
// looping from key 0 and clears x and y (and z when set_z, to z); every
// running frame steps it and sets the forward speed when speed is not 0.
struct PadMove {
    u8 anim, blend;
    bool set_z;
    i16 z, speed;
};

// What a pad-driven family sets differently: a constexpr in the family's
// file, written with designated initialisers.
struct PadScheme {
    const char* reports[kPadTables] = {};  // the bound reports' names
    u16 table[kPadTables] = {};            // state-set offsets of main, action, hurt and attack
    u8 entries[kPadTables] = {};
    u16 cylinders = 0, spheres = 0, combo = 0;  // state-set offsets; the body size is the set's start
    i16 health = 0;                             // health, maximum and the training refill
    u32 anim_set = 0;                           // model-relative
    u16 shadow_x = 0, shadow_z = 0;
    i32 turn = 0;  // turn per frame in Walk, Run, Back and Turn
    PadMove walk{}, run{}, back{}, turn_move{};
    u8 face_flags = 0;      // Face8 and Face9's animation flags
    bool taunt_up = false;  // up held makes the taunt the forward one
    bool back_hop = false;  // Back: down held and cancel pressed start the hop
    // The attack choice from the held bits: true when it wrote a StateWord.
    bool (*choice)(GuestAddr object, u16 held) = nullptr;
    // The blow of an attack from the listed body parts (the list ends with
    // 255) with AttackRecord `kind`: not 0 when it hit (PadFighter_HitFoe against
    // the side's foe for the versus fighters).
    i32 (*strike)(const FighterSide& s, GuestAddr object, const u8* parts, u32 kind) = nullptr;
    // Where the held copy lies in the side's work block (the pressed copy is at +0).
    u8 held_at = offsetof(PadWork, held);
    // Normal leaves game flag (7,27) alone instead of clearing it before the sequence.
    bool keeps_super_flag = false;
    // The super move raises game flag (7,27) on every frame it runs.
    bool super_flag = true;
};

inline constexpr u32 kPadMaxParts = 32;  // a strike's part list longer than this is cut

// The side's copies of the pad words, read where the family keeps them.
inline u16 PadFighter_Held(const PadScheme& f, const FighterSide& s) noexcept { return g_u16(s.work + f.held_at); }
inline u16 PadFighter_Pressed(const PadScheme&, const FighterSide& s) noexcept { return g_u16(s.work); }

// ---- The scheme's bodies, shared by the pad-driven families ----------------------

u32 PadFighter_Run(const PadScheme& f, const FighterSide& s, PadTable t, u32 index, GuestAddr object) noexcept;
u32 PadFighter_Handler(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Init(const PadScheme& f, const FighterSide& s, GuestAddr object, u32 first_key) noexcept;
// The set-up past the model and the shapes: the floor level, the shadow,
// the head words, the feet, the idle animation from `first_key` and Stand
// already running, the matrix and the saved position.
void PadFighter_SetUpBody(GuestAddr object, u32 shadow_x, u32 shadow_z, u32 first_key) noexcept;
u32 PadFighter_Normal(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Stand(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Walk(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_RunState(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Back(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Turn(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Taunt(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 PadFighter_Face(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
// An attack's entry: the animation, local move 0, the variant, one more shot fired.
void PadFighter_Begin(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend, u32 variant) noexcept;
// An attack of one running variant: variant 0 begins it (variant 1) and is
// true, as is any variant but 1 (which runs nothing); false for variant 1.
bool PadFighter_Entry(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// Face8 when 0x08 is held, else Stand.
void PadFighter_Idle(GuestAddr object, u16 held) noexcept;
// Keeps the fighter on the floor: +0x5A from the floor under it, y down to
// the floor's rest height by 200 a frame, never above it.
// `mask` picks the floors followed (64 for the versus fighters).
void PadFighter_Floor(GuestAddr object, u32 mask = 64) noexcept;
// A hurt reaction's first frame: the animation, the damage, `frames` flash frames.
void PadFighter_Hurt(const PadScheme& f, GuestAddr object, u32 anim, u8 frames) noexcept;
// A hurt reaction's frame after the floor rule: true on its first frame
// (step 0, the caller's hurt); later the get-up to animation 15 when `get_up`
// (untargetable through it when `untargetable`), and at the last animation's
// end targetable again, Face8 or Stand (and 5 flash frames after a get-up).
bool PadFighter_Reaction(const FighterSide& s, GuestAddr object, bool get_up, bool untargetable) noexcept;
// How a dying ends: the versus bout's (7,30) at the last animation's end
// (and as it starts too, kBoutEarly), or the game over once as it starts.
enum class PadDieEnd : u8 { kBout, kBoutEarly, kGameOver };
// The dying steps by the action byte, on the floors of `mask`.
u32 PadFighter_Die(GuestAddr object, PadDieEnd end, u32 mask = 64) noexcept;
// Kof_HitFoe at each listed body part (the list ends with 255) against the
// side's foe: the last part's result, 0 for an empty list or a part the body
// lacks. The versus sides' strike.
i32 PadFighter_HitFoe(const FighterSide& s, GuestAddr object, const u8* parts, u32 kind) noexcept;
// A blow's frame: the matrix of a quarter turn up at the yaw (its angles at
// `angles`), and the object's own matrix brought up to date.
void PadFighter_BlowMatrix(GuestAddr object, GuestAddr matrix, GuestAddr angles) noexcept;
