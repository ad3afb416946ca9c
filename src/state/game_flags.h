// The game flags the world, player and interface share, by name: each is a
// (group, bit) pair of the twelve flag groups (guest/flags.h). Code sets and
// tests them through these constants, never through bare pairs.
//
// Groups 1, 2, 3, 7 and 10 lie in the RoomState and groups 4, 5, 6, 8, 9 and
// 11 in the ProgressBlock, so only the latter are saved and restored with a
// checkpoint; group 0 lies just before the RoomState.
#pragma once
#include "guest/flags.h"
#include "guest/types.h"

struct GameFlag {
    u8 group;
    u8 bit;
};

inline void Flag_Set(GameFlag f, u32 v) noexcept { Flag_Set(f.group, f.bit, v); }
inline u32 Flag_Check(GameFlag f) noexcept { return Flag_Check(f.group, f.bit); }

// The groups, by what they hold.
inline constexpr u32 kFlagGroupUpdate = 1;      // per-frame update switches
inline constexpr u32 kFlagGroupPlay = 2;        // requests and modes of play
inline constexpr u32 kFlagGroupDraw = 3;        // drawing switches
inline constexpr u32 kFlagGroupKills = 4;       // creatures killed (saved)
inline constexpr u32 kFlagGroupFloorItems = 5;  // (5, b): floor item b taken (saved)
inline constexpr u32 kFlagGroupStory = 6;       // story progress (saved)
inline constexpr u32 kFlagGroupDoors = 8;       // (8, d): door d unlocked (saved)
inline constexpr u32 kFlagGroupItems = 9;       // items owned (saved)
inline constexpr u32 kFlagGroupRooms = 11;      // (11, r): global room r visited (saved)

// Group 0: room-time switches.
inline constexpr GameFlag kFlagFullHealth{0, 11};  // the player's health is refilled every frame

// Group 1: per-frame update switches.
inline constexpr GameFlag kFlagInputOff{1, 0};       // input off: the pad words read as zero
inline constexpr GameFlag kFlagCameraTickOff{1, 1};  // the camera's own tick is skipped
inline constexpr GameFlag kFlagObjectsFrozen{1, 2};  // objects other than the player stand still
inline constexpr GameFlag kFlagPlayerFrozen{1, 3};
inline constexpr GameFlag kFlagEffectObjectsFrozen{1, 4};
inline constexpr GameFlag kFlagLightPickOff{1, 5};
inline constexpr GameFlag kFlagScriptTickOff{1, 6};
inline constexpr GameFlag kFlagStageEffectsFrozen{1, 7};
inline constexpr GameFlag kFlagTriggerTickOff{1, 8};
// (1,9), (1,10) and (1,16) each make play ignore the menu and map buttons
// (pause is still taken).
inline constexpr GameFlag kFlagAirborne{1, 9};      // set for the whole of a jump
inline constexpr GameFlag kFlagCamZonesOff{1, 10};  // also stops the camera-zone check
inline constexpr GameFlag kFlagMenuOff{1, 16};
inline constexpr GameFlag kFlagEnemySetsOff{1, 11};
inline constexpr GameFlag kFlagWeaponHudOff{1, 12};
inline constexpr GameFlag kFlagObjEffectsFrozen{1, 13};
inline constexpr GameFlag kFlagTimerHeld{1, 14};  // the countdown timer does not count

// Group 2: requests and modes of play.
inline constexpr GameFlag kFlagVoicePlaying{2, 0};  // a voice-over line plays
inline constexpr GameFlag kFlagActPressed{2, 1};    // the act button was pressed this frame
inline constexpr GameFlag kFlagCameraSwitch{2, 2};  // a camera switch waits for its picture
inline constexpr GameFlag kFlagFlashesOff{2, 4};    // mirror of OptionSettings +4
inline constexpr GameFlag kFlagResetRequest{2, 5};
inline constexpr GameFlag kFlagFadeRunning{2, 6};
inline constexpr GameFlag kFlagLetterbox{2, 7};      // the cinematic bars are requested (the HUD hides)
inline constexpr GameFlag kFlagMenuRequest{2, 8};    // in-game menu requested
inline constexpr GameFlag kFlagProbe{2, 10};         // a thrown object or noise set the probe point this frame
inline constexpr GameFlag kFlagTimeUp{2, 11};        // the countdown timer ran out
inline constexpr GameFlag kFlagShakeRunning{2, 12};  // a screen shake runs
inline constexpr GameFlag kFlagActHeld{2, 13};       // the act button is held
inline constexpr GameFlag kFlagNoAutoTarget{2, 14};  // mirror of OptionSettings +5: no targeting or cycling
inline constexpr GameFlag kFlagBusy{2, 15};          // play takes no button request
inline constexpr GameFlag kFlagPauseRequest{2, 16};
inline constexpr GameFlag kFlagShopRequest{2, 17};      // the shop opens when play resumes
inline constexpr GameFlag kFlagDrawSync{2, 18};         // the frame end waits for the drawing
inline constexpr GameFlag kFlagCreaturePresent{2, 20};  // a creature was placed in the room
inline constexpr GameFlag kFlagEnemyLoading{2, 22};     // a creature model file is being loaded
inline constexpr GameFlag kFlagFileTickOff{2, 23};
inline constexpr GameFlag kFlagCameraCut{2, 24};      // a camera switch cut the picture (the death fade waits for it)
inline constexpr GameFlag kFlagNoise{2, 25};          // cleared each game frame
inline constexpr GameFlag kFlagNoGrabAttacks{2, 26};  // creatures make no grab attacks in this room
inline constexpr GameFlag kFlagEndingRequest{2, 27};
inline constexpr GameFlag kFlagStepMode{2, 28};          // mirror of OptionSettings +6: dodge on cancel
inline constexpr GameFlag kFlagWorldFrozen{2, 29};       // no game-frame updates
inline constexpr GameFlag kFlagCharacterKind{2, 32};     // Stage_Load: the character is 3, 4 or 7..12
inline constexpr GameFlag kFlagVersusRoom{2, 33};        // room entered in the versus mode
inline constexpr GameFlag kFlagClockStopped{2, 34};      // the play clock stands
inline constexpr GameFlag kFlagFromLoadedGame{2, 35};    // room entered from a loaded game
inline constexpr GameFlag kFlagMenuHandled{2, 37};       // a menu request is handled this frame
inline constexpr GameFlag kFlagDamageTwice{2, 38};       // difficulty 2 doubles the player's damage, not triples
inline constexpr GameFlag kFlagDamageTwoAndHalf{2, 39};  // difficulty 2 takes it x 2.5

// Group 3: drawing switches.
inline constexpr GameFlag kFlagPlateDrawn{3, 0};  // the background plate
inline constexpr GameFlag kFlagDrawObjects{3, 1};
inline constexpr GameFlag kFlagDrawObjEffects{3, 2};
inline constexpr GameFlag kFlagDrawShadows{3, 3};
inline constexpr GameFlag kFlagDrawEffectObjects{3, 4};
inline constexpr GameFlag kFlagDrawMasks{3, 5};
inline constexpr GameFlag kFlagGaugeShown{3, 7};  // the health gauge and the boss bar
inline constexpr GameFlag kFlagDrawStageEffects{3, 8};
inline constexpr GameFlag kFlagTimerShown{3, 9};  // countdown timer
inline constexpr GameFlag kFlagAllHidden{3, 10};  // every point counts as inside the hidden zone
inline constexpr GameFlag kFlagBossGaugeShown{3, 11};

// Group 7.
inline constexpr GameFlag kFlagWaveCharacter3{7, 17};  // wave mode with character 3
inline constexpr u32 kFlagGroupRoom7 = 7;
inline constexpr u32 kFlagTRexGateFirst = 16;      // (7, 16..18): the TRex broke gate 0..2
inline constexpr GameFlag kFlagTRexHurt{7, 19};    // the TRex's health fell below 90 %
inline constexpr GameFlag kFlagPlesioDead{7, 21};  // the Plesio's body is fading
inline constexpr GameFlag kFlagTRexDown{7, 31};    // the TRex lies knocked down

// Saved groups.
inline constexpr GameFlag kFlagDoor25Unlocked{8, 25};  // set at a new game
inline constexpr GameFlag kFlagHalfDamage{9, 51};      // the half-damage item is owned
inline constexpr GameFlag kFlagDoublePoints{9, 54};    // kill, hit and event points doubled
inline constexpr GameFlag kFlagInfiniteAmmo{9, 53};    // bonus bit 0
inline constexpr GameFlag kFlagLongPopups{9, 57};      // the kill-score popups stay longer
inline constexpr GameFlag kFlagStoryStock{9, 116};     // the story's start stock was given
inline constexpr GameFlag kFlagDocumentsFirst{9, 80};  // (9, 80..127): documents owned
inline constexpr u32 kFlagDocumentsCount = 48;
inline constexpr u32 kFlagAreaMapFirstBit = 117;  // (11, 117 + s): map of sound area s owned
