// When the road's presses fall: the passes each stage of the road takes from
// boot through the title and a new game into room 1, and the plan of one run
// (menu choice, difficulty, the prompt's answer, the walk, act and the door)
// laid out by them. A run plays it by passing Press(...) texts to the
// executable ("pass:bits").
#pragma once
#include <cstdio>
#include <string>

#include "guest/types.h"

inline constexpr u32 kConfirm = 0x20;  // also the act button in play

// Boot (start-up's one covered frame makes the first fade-in take effect):
// CORE.DAT is asked for in pass 0 and seen read in pass 1; each picture then
// takes one pass for its file, 20 fade-in passes, 180 hold passes and 20
// fade-out passes, and each state runs on the next task turn: the warning
// starts in pass 2, the logo one pass after the warning ends, and the boot
// hands task 0 to the save scan in the pass after the logo's last.
inline constexpr int kPictureLoad = 1, kPictureFade = 20, kPictureHold = 180;
inline constexpr int kPicturePasses = kPictureLoad + kPictureFade + kPictureHold + kPictureFade;  // 221
inline constexpr int kWarningStart = 2;
inline constexpr int kBootEnd = kWarningStart + kPicturePasses + 1 + kPicturePasses;  // 445: root mode 3
// The title: the hand-over, the save scan, the title's first step, TITLE.DAT,
// the missing title movie and the menu's show, all within this bound; then
// its 10-pass fade-in.
inline constexpr int kTitleBound = 20;
inline constexpr int kTitleFade = 10;
inline constexpr int kNewGameFade = 150;
// The opening, the area load and the room entry up to room 1's first play pass.
inline constexpr int kRoomEntryBound = 40;
// Typing "Hello" from the box's opening values (speed 24, 32 a glyph): the
// prompt unit is read in the 7th pass.
inline constexpr int kTypingPasses = 7;
// From the prompt's answer to tone A: the answer sends the box back to
// typing, whose accumulator restarts at 0 (24 is below a glyph's 32) so the
// end unit is read a pass later, the box closes in the next, and op 0x20 sees
// the answer in the pass after that and runs on into op 0x2E.
inline constexpr int kPromptToToneA = 4;
// Passes a load trace may lie from its cause (loads depend on file sizes).
inline constexpr int kLoadBound = 8;
// The door scene: its fade, the room file's load and the new room's entry.
inline constexpr int kDoorBound = 160;
// The walk: each pass with up held moves the player 130 along its facing
// (yaw 0: +z), the walk's first pass included; the status line of pass p
// shows the passes before p. Sixteen passes end at z 2080, inside the door
// area (z 1500 to 2700); the walk's StateWord is 0x10201 (top state 1,
// walking step 2), standing's 0x10001.
inline constexpr int kWalkSpeed = 130;
inline constexpr int kWalkPasses = 16;
inline constexpr int kStatusEvery = 50;
inline constexpr int kActPasses = 11;

struct RoadPlan {
    int menu_press = kBootEnd + kTitleBound + kTitleFade + 10;
    int difficulty_press = menu_press + 20;
    int prompt_press = difficulty_press + kNewGameFade + kRoomEntryBound + kTypingPasses + 10;
    // Up held from a few passes before a status line, act held after the walk.
    int walk_first = (prompt_press + kPromptToToneA + kStatusEvery) / kStatusEvery * kStatusEvery - 9;
    int walk_last = walk_first + kWalkPasses - 1;
    int act_first = walk_last + 4;
    int act_last = act_first + kActPasses - 1;
    int frames = act_first + kDoorBound + 40;
    int dump() const { return frames - 2; }
    // The status pass inside the walk and the player's z there.
    int walk_status() const { return (walk_first + kStatusEvery - 1) / kStatusEvery * kStatusEvery; }
    int walk_status_z() const { return kWalkSpeed * (walk_status() - walk_first); }
};

// One press text of the command line: the pad bits held in one pass.
inline std::string Press(int frame, u32 bits) {
    char s[32];
    std::snprintf(s, sizeof s, "%d:%X", frame, bits);
    return s;
}
