// The game over and the continue screen. A death freezes the scene under a
// red wash that fades out with the sound, and the game task goes to game
// mode 4. There Game_Continue shows the "continue?" prompt with its animated
// sprites and a yes/no choice: yes restores the last checkpoint and enters
// the area again, no shows the game-over picture and leaves the game. With
// nothing to continue with (the wave mode, or a harder difficulty without a
// recovery item 30) the picture follows at once.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)
// One sprite animation of the continue screen. The reveal counter of the
// prompt shares the layout with mode 1: its limit and counter in the list
// word, the prompt's x in the current word.
struct ContinueAnim {
    u32 list;     // +0: first frame of the frame list
    u32 current;  // +4: the frame shown
    u8 hold;      // +8: frames left on it
    u8 mode;      // +9: 0 an animation, 1 the reveal counter
    u8 unused[2];
};
#pragma pack(pop)
static_assert(sizeof(ContinueAnim) == 12);
static_assert(offsetof(ContinueAnim, hold) == 8);
static_assert(offsetof(ContinueAnim, mode) == 9);

// The continue work records (zero at start).
inline constexpr GuestAddr kContinueCursor = 0x74B178;
inline constexpr GuestAddr kContinueAnimA = 0x74B184;
inline constexpr GuestAddr kContinueReveal = 0x74B190;   // u16 limit, u16 counter at +2
inline constexpr GuestAddr kContinuePromptX = 0x74B194;  // u32: x of the prompt
inline constexpr GuestAddr kContinueAnimB = 0x74B19C;

// The frame lists in the loaded continue data.
inline constexpr GuestAddr kFramesA = 0x6601D0;
inline constexpr GuestAddr kFramesB = 0x65F500;
inline constexpr GuestAddr kFramesContinue = 0x660220;  // cursor on "continue"
inline constexpr GuestAddr kFramesGiveUp = 0x660250;    // cursor on "give up"

// The prompts: difficulty 0, and the others.
inline constexpr GuestAddr kPromptEasy = 0x7275D0;
inline constexpr GuestAddr kPromptHard = 0x7275F6;

inline constexpr u32 kContinueFile = 20;   // CONTINUE.DAT
inline constexpr u32 kGameOverFile = 120;  // GAMEOVER.DAT
inline constexpr u8 kItemContinue = 30;    // the recovery item a continue uses up on harder difficulties
inline constexpr u8 kItemNone = 255;

// The continue steps (GameState +0x666).
enum ContinueStep : u16 { kContArrive = 0, kContReveal = 1, kContChoice = 2, kContPicture = 3, kContLeave = 4 };

// Unless the game mode is already 4, runs the game-over sequence; frames is
// the fade's length (0: 50).
u32 GameOver_Start(u32 frames) noexcept;
// The game-over sequence.
u32 GameOver_Begin(u32 frames) noexcept;
// Game mode 4, once per game-task frame.
u32 Game_Continue(u32 unused = 0) noexcept;
// list := current := frames, hold := the first frame's hold, mode := 0.
void Continue_SetAnim(GuestAddr anim, GuestAddr frames) noexcept;
// Advances an animation by one frame: 0 running, 1 ended, 2 looped.
u32 Continue_AnimStep(GuestAddr anim) noexcept;
// Queues the sprites of one frame at (x, y) in colour 0xBBGGRR.
void Continue_Draw(i32 x, i32 y, u32 colour, GuestAddr frame) noexcept;
// The index of the first used slot of `count` InventorySlots at list holding
// item `id`; 255 when none (or count is 0).
u32 Item_Find(GuestAddr list, u32 count, u32 id) noexcept;
