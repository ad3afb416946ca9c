// The road's Data folder: a whole base folder made from scratch for the real
// executable to play from boot through a door into a second room. Every file
// is written in the game's own formats with the makers of data_files.h,
// jpeg_maker.h, room_files.h and script_assembler.h; every file number and
// table address is read from the data image of a fresh guest machine, never
// repeated here.
//
//   RoadOptions opt;
//   RoadFolder road = WriteRoadFolder(base, opt);   // base/data, base/saves
//   ASSERT_TRUE(road.error.empty()) << road.error;
//
// Flat, far-apart colours and two tones name each stage of the road: the
// warning picture is red, the logo picture green, the title blue, room 1
// yellow and room 2 cyan; room 1's script plays tone A, room 2's tone B.
//
// The road also carries the player's body and animation set and the HUD's
// texture page. Later stages of the road add their files here: put them in
// WriteRoadFolder (or in RoadOptions when a run needs them only sometimes)
// and record what the checks need in RoadFolder.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "guest/types.h"
#include "creatures/creature_records.h"
#include "player/player.h"
#include "support/data_files.h"

// 15-bit colours, red in bits 0-4.
inline constexpr u16 kRoadWarningColour = 0x001F;  // pure red
inline constexpr u16 kRoadLogoColour = 0x03E0;     // pure green
inline constexpr u16 kRoadTitleColour = 0x7C00;    // pure blue
// The rooms' pictures as RGB.
struct RoadRgb {
    u8 r, g, b;
};
inline constexpr RoadRgb kRoadRoom1Rgb{255, 255, 0};  // yellow
inline constexpr RoadRgb kRoadRoom2Rgb{0, 255, 255};  // cyan

inline constexpr double kRoadToneAHz = 440.0;
inline constexpr double kRoadToneBHz = 660.0;
inline constexpr u32 kRoadToneRate = 22050;
inline constexpr u32 kRoadToneFrames = 11025;  // half a second each
// Effect ids of the two tones. The title's own sounds (0, 1, 2, 89) keep
// zero descriptors and play nothing; the door kinds use 120 to 122.
inline constexpr u32 kRoadToneAId = 250;
inline constexpr u32 kRoadToneBId = 251;
// The in-game menu's opening (effect 6) and closing (effect 7) sounds.
inline constexpr double kRoadMenuOpenHz = 880.0;
inline constexpr double kRoadMenuCloseHz = 1100.0;
inline constexpr u32 kRoadMenuOpenId = 6;
inline constexpr u32 kRoadMenuCloseId = 7;
// The map runs' tones: menu effect 12 (the crosshair's and the route's tick)
// and 13 (the map's way back).
inline constexpr double kRoadMapTickHz = 1320.0;
inline constexpr double kRoadMapBackHz = 1760.0;
inline constexpr u32 kRoadMapTickId = 12;
inline constexpr u32 kRoadMapBackId = 13;
// The shop run: the script's frames from tone A to the shop's opening.
inline constexpr i32 kRoadShopWait = 60;

inline constexpr u32 kRoadPictureBytes = 320 * 240 * 2;  // 153,600
inline constexpr u32 kRoadSaveSlot = 3;
inline constexpr u32 kRoadDemoPadEntries = 600;

// The cleared-game run: TITLE2.DAT's picture, the slot of its save and the
// start sound's tone.
inline constexpr u16 kRoadTitle2Colour = 0x7C1F;  // magenta
inline constexpr u32 kRoadTitle2Slot = 4;
inline constexpr double kRoadTitle2StartHz = 990.0;
inline constexpr u32 kRoadTitle2StartId = 89;

// The door of room 1.
inline constexpr u16 kRoadDoorDestination = 0x0102;  // high byte stage 1, low byte room 2
inline constexpr u8 kRoadDoorKind = 0;
inline constexpr u8 kRoadDoorLight = 0;

// The files the player's set-up of a new game reads: the character's common
// file with the body, the weapon file with the animation set, the sub-weapon
// file (an empty directory).
inline constexpr const char* kRoadPlayerFiles[] = {"CORE01.DAT", "WEP_P101.DAT", "WEP_SUB1.DAT"};
inline constexpr u32 kRoadBodyParts = 15;
inline constexpr GuestAddr kRoadAnimSet = kAnimSetWeapon;  // the set the weapon's set-up gives the player
inline constexpr u32 kRoadAnimCount = 62;
inline constexpr u32 kRoadAnimFrames = 10;

// Room 1's door area (x0, z0, x1, z1): ahead of the entry position, which
// is the room's origin facing yaw 0.
inline constexpr i16 kRoadDoorQuad[4] = {-600, 1500, 600, 2700};

// The item area of the pick-up run: a touch area round the entry (the
// player stands in it from the room's start) holding one key item, whose
// ITEM.DAT page is flat.
inline constexpr u16 kRoadItemId = 50;
inline constexpr i16 kRoadItemQuad[4] = {-400, -400, 400, 400};
inline constexpr u8 kRoadItemArea = 1;
inline constexpr u16 kRoadItemIconIndex = 1;        // every texel of the icon
inline constexpr u16 kRoadItemIconColour = 0x7C1F;  // magenta

// The player's health room 1's script sets in the recovery-item run.
inline constexpr i16 kRoadLowHealth = 300;
// The blinking quad of RoadOptions::blink_quad: to the right of the entry, at
// the camera's height, facing it.
inline constexpr i16 kRoadBlinkPos[3] = {1500, -1500, 0};
inline constexpr i16 kRoadBlinkHalf = 1000;
inline constexpr u8 kRoadBlinkLevel = 63;
// The key-item run: room 1's script owns key item 32 and places a wait area
// for it round the entry (the item area's quad); using the item there plays
// tone B.
inline constexpr u16 kRoadKeyItemId = 32;
inline constexpr u8 kRoadKeyItemArea = 2;
// The creature of a placed-creature run (RoadOptions::placed): room 1's
// thread 0 first places it (op 0x1A) in its slot far ahead of the entry,
// facing the player, with its spawn parameter and family word, and its
// model file (Road_CreatureDat) holds a body of `parts` parts hanging one
// from the other `spacing` apart at the kind's model address and
// `anim_count` animations of two keys, the first lasting `anim_frames`
// frames, at the set address its start-up gives it. Each family has one row
// in Road_Creatures; a family that joins the road adds its row there and
// one to the placed-creature run.
struct RoadAttackBoxes {
    u32 anim;                           // the animation whose record names the list
    std::vector<AttackBox> boxes = {};  // the `more` bytes are set by the maker
};
struct RoadCreature {
    const char* family = "";  // as the family's routines are named ("TRex")
    u32 kind = 0;             // object kind: its entry of the creature-model table
    u32 slot = 1;
    i16 pos[3] = {0, 0, 20000};
    i16 yaw = 2048;
    i32 spawn = 0;  // op 0x1A's spawn parameter
    i32 word = 0;   // and family word
    GuestAddr model = 0;
    u32 parts = 0;
    i16 spacing = 100;
    // One part, 0 for none, also sits `ahead` in front of its parent (a
    // claw that reaches out before the body).
    u32 ahead_part = 0;
    i16 ahead = 0;
    GuestAddr anims = 0;
    u32 anim_count = 0;
    u32 anim_frames = 40;
    // Keys of every animation: all but the end key last anim_frames.
    u32 anim_keys = 2;
    // The kind's variant-file table (by the spawn parameter's variant), 0
    // when the kind has none.
    GuestAddr variant_files = 0;
    // Attack-box lists of chosen animations, laid after the records.
    std::vector<RoadAttackBoxes> attack_boxes = {};
    // Effect descriptors that get an end marker (a spawner there ends at
    // once), read from the data image when the file is made.
    std::vector<GuestAddr> (*end_markers)() = nullptr;
    // Sound bank kRoadCreatureBank with tone C, which effects kRoadToneCIds
    // (the reactions' sounds) play.
    bool tone_c = false;
    // Room 1's script sets flag (3,10) first: every point counts as in view.
    bool all_in_view = false;
    // A fighter family (29 and up) whose model file carries the body, 0 for
    // the kind's own: room 1's thread 0 loads it (op 0x23) before placing
    // the creature, and the body is written as that family's file. The
    // kind's own file, which the placing still reads, is then the run's to
    // give (RoadOptions::placeholders).
    u32 load_family = 0;
    // No file loads for the kind: the room file that places it carries its
    // body and set (the area-0 room's ST000.DAT).
    bool in_room_file = false;
    // Passes room 1's thread 0 waits before it places the creature (the
    // room's text and prompt come that much later).
    i32 place_wait = 0;
};
// The TRex (kind 3, slot 1): a body of 17 parts, 36 animations.
// The Ovi (kind 7, slot 1): 14 parts, 112 animations (its own and the
// player's caught ones), entry mode 0: it walks at once.
// The KAllo fighter of area 1 (kind 13, slot 2): the versus family 34's
// body of 18 parts and its 27 animations at side 2's model, loaded by op
// 0x23 from the family's file, standing far ahead with its back to the
// player (no pad 2 moves it), with an end marker at every effect
// descriptor its reactions and dyings use.
inline constexpr i16 kRoadKAlloZ = 12000;
// The raptor (kind 2, slot 2): 14 parts, 70 animations; its spawn parameter
// asks for the walk-in entry with the think delay from the family word, so
// that it walks toward the player at its entry speed for kRoadRaptorDelay
// frames and stays in its entry all that time; its file carries tone C and
// an end marker at every effect descriptor its reactions and death attach.
inline constexpr i32 kRoadRaptorSpawn = 0x10;  // bit 4: the walk-in entry, variant 0
inline constexpr i32 kRoadRaptorDelay = 255;
// The Ples11 (kind 11, slot 1): 16 parts, 37 animations, placed 8000 ahead;
// it rises and swims to its ring round the player, every point in view.
// The Ptera's strikes (animations 8, 0 and 24) and the Ino's bites and
// eat (6, 7 and 12) carry one attack box on the body of this radius and
// half-height over the whole animation.
inline constexpr i16 kRoadReachingBox = 2000;
// The Ino (kind 14, slot 1): 6 parts, 38 animations, every one
// kRoadInoAnimFrames long (the chewing loop's let-go needs frame 100),
// kRoadInoZ ahead of the entry.
inline constexpr i16 kRoadInoZ = 1500;
inline constexpr u32 kRoadInoAnimFrames = 120;
// The Tri (kind 9, slot 1): 13 parts, 9 animations, spawn parameter 1 (the
// weaker Tri of 5333 health).
// The Gig (kind 6, slot 1): 15 parts, 35 animations of 40 frames, model word
// 0, its first variant file empty, an end marker at its six bloods.
const std::vector<RoadCreature>& Road_Creatures();
// The area-0 room's creatures (RoadOptions::area0), by kind:
// the Pt2 (kind 24, slot 1): 8 parts and 41 animations, in ST000.DAT, flying
// ahead at cruising height; the Compso (kind 13 of area 0, slot 2): 2 parts
// and one animation, kRoadCompsoPos ahead above the floor.
inline constexpr i16 kRoadCompsoPos[3] = {0, -2000, 5000};
const std::vector<RoadCreature>& Road_Area0Creatures();
const RoadCreature* Road_Area0Creature(u32 kind);
// The biting Mosa of RoadOptions::mosa (kind 10, slot 1): the Mosa row's
// body and set, placed at kRoadMosaBiteZ straight ahead of the player below
// the surface, facing him, nearer than its leap distance (3600), with one
// attack box on animation 4 (the dash bite) that reaches him from
// kRoadMosaBiteReach.
// It is placed kRoadMosaPlaceWait passes into room 1, so that a status
// line sees it swim in before its bite.
inline constexpr i16 kRoadMosaBiteZ = 3500;
inline constexpr i32 kRoadMosaPlaceWait = 70;
inline constexpr i16 kRoadMosaBiteReach = 4000;
const RoadCreature& Road_BitingMosa();
// The row of an object kind, nullptr when the road places none of it.
const RoadCreature* Road_Creature(u32 kind);

// The bird of RoadOptions::bird (kind 21, slot kRoadBirdSlot): room 1's
// thread 0 places it on its perch beside the walk (op 0x1A), facing its
// first point, with a one-part model carried in room 1's file, then writes
// its option byte, speed and both way points (op 0x12 selects it, op 0x1E
// writes fields 15 to 22), all before tone A. The walk scares it: it flies
// to the first point, then to the second, and vanishes there, all within
// kRoadBirdFlight passes of its take-off. With option bit 0 it waits for a
// trigger word nothing sets and stays perched.
inline constexpr u32 kRoadBirdSlot = 2;
inline constexpr u32 kRoadBirdKind = 21;
inline constexpr i16 kRoadBirdPerch[3] = {2000, -1000, 0};
inline constexpr i16 kRoadBirdFirst[3] = {2000, -3000, 3000};
inline constexpr i16 kRoadBirdSecond[3] = {6000, -3000, 6000};
inline constexpr i16 kRoadBirdSpeed = 100;
inline constexpr int kRoadBirdFlight = 100;

// The enemy set's zone (x0, z0, x1, z1: the walk from the entry to the door
// area) and its spawn point (x, y, z, yaw) off the walk.
inline constexpr i16 kRoadSetZone[4] = {-1000, -1000, 1000, 3000};
inline constexpr i16 kRoadSetPoint[4] = {4000, 0, 1000, 3072};
inline constexpr u8 kRoadSetEntryMode = 5;  // the family word's low byte: the think delay
// The raptor's model file (and any row's with tone_c) also carries sound
// bank 1, whose one entry is tone C, a tenth of a second long (three passes
// of play, so that the tones of shots a few passes apart stay apart), and
// points the reactions' effects at it.
inline constexpr double kRoadToneCHz = 770.0;
inline constexpr u32 kRoadToneCFrames = 2205;
inline constexpr u32 kRoadCreatureBank = 1;
inline constexpr u32 kRoadToneCIds[] = {72, 73, 75};

// The turret run (RoadOptions::turret): a stage-0 room, entered by loading
// the save in slot kRoadTurretSlot, whose script places the turret (op 0x44,
// kind 16); the room file carries the turret's frame pages 0x436 and 0x437
// (4-bit, x 384 and 448 of the lower half) all index 1 and CLUT 0x7E44 with
// index 1 kRoadFrameColour; CORE.DAT plays effect 102 (the turret's shot) as
// tone D, a tenth of a second as tone C.
inline constexpr u32 kRoadTurretSlot = 5;
inline constexpr u16 kRoadFrameColour = 20 | 6 << 5 | 2 << 10;
inline constexpr double kRoadToneDHz = 990.0;
inline constexpr u32 kRoadTurretShotId = 102;

// The sprite of RoadOptions::effect_sprite: the frames' ticks and the texel
// colour (pure blue: added to the yellow room it shows in blue alone).
inline constexpr u8 kRoadSpriteDurations[] = {2, 3};
inline constexpr u32 kRoadSpriteTicks = 5;
inline constexpr u16 kRoadSpriteColour = 0x7C00;
// The enemy shot of RoadOptions::enemy_shot: ahead of the entry at the
// height of the player's middle, flying back toward him.
inline constexpr i16 kRoadEShotStart[3] = {0, -840, 1800};
inline constexpr i16 kRoadEShotVelocity[3] = {0, 0, -150};
// The shot sprite's colour (the quad's vertex colour).
inline constexpr RoadRgb kRoadShotRgb{0x41, 0x52, 0x63};

// The tint run (RoadOptions::tint_kind): a full-screen tint of this colour,
// held by limits of the same colour and rates 0, in blend mode 0 (the half
// mix), freed by room 1's script this many passes after it is placed.
inline constexpr RoadRgb kRoadTintRgb{0, 0, 100};
inline constexpr i32 kRoadTintWait = 20;
// The water run (RoadOptions::water_grid): a grid of kind 3 on room 1's
// floor from this corner (x, z), the given columns and kRoadWaterRows rows
// of 1000 (the kind's default cell), scrolling; its texels are flat, pure
// blue (kRoadWaterColour), in blend mode 0.
inline constexpr i16 kRoadWaterCorner[2] = {-4000, -2000};
inline constexpr i8 kRoadWaterColumns = 8;
inline constexpr i8 kRoadWaterRows = 8;
inline constexpr u8 kRoadWaterSpeed = 100;
inline constexpr u16 kRoadWaterColour = 0x7C00;

// The ending run's colours.
inline constexpr u16 kRoadEndingGreen = 0x03E0;        // the scene's backdrop and sky
inline constexpr RoadRgb kRoadMovie7Rgb{255, 0, 255};  // magenta
inline constexpr RoadRgb kRoadMovie8Rgb{255, 128, 0};  // orange
inline constexpr u16 kRoadBonusColour = 0x4210;        // grey (16, 16, 16)

// The versus run (RoadOptions::versus, its pair of Road_VersusPairs): the
// cleared-game save unlocks the pair's select entries (Road_VersusUnlock;
// row 0's is entry 8 alone, character 8, whose fighter kinds are the KAllo's
// 33 and 34); the extra-modes menu's picture 6 and the select's pictures 3
// (player 1) and 4 (player 2) are flat in these colours; the bout's room
// ST905 loads the two fighters' families, places side 1 in slot 1 and side
// 2 in slot 2 kRoadVersusGap apart facing each other from
// kRoadVersusSide1Z, the hit dispatcher (kind
// 17) in slot 3 and stage effects 20 (the cameras), 21 (the versus
// controller) and 22; voices 1007 (the bout's call), 1003 (side 1's win)
// and side 1's species voice are tones under Speech (Road_VoiceHz).
inline constexpr u16 kRoadExtraMenuColour = 0x021F;  // orange (31, 16, 0)
inline constexpr u16 kRoadSelect1Colour = 0x7E00;    // (0, 16, 31)
inline constexpr u16 kRoadSelect2Colour = 0x7C10;    // (16, 0, 31)
// Side 1 stands far back: each landed blow throws side 2 some 3600 on, and
// the bout runs the length of the stored i16 range without wrapping.
inline constexpr i16 kRoadVersusSide1Z = -30000;
inline constexpr i16 kRoadVersusGap = 3000;
inline constexpr double kRoadVoice1007Hz = 550.0;
inline constexpr double kRoadVoice1003Hz = 825.0;
// The two fighters' model files: families 33 and 34 with the KAllo's
// bodies of 18 parts and 27 animations at the sides' models, each of ten
// keys of kRoadVersusKeyFrames frames and an end key (the attacks start at
// keys up to 8); the tail swing's animation 11 carries one attack box on
// the body of radius kRoadVersusReach for all its frames.
inline constexpr u32 kRoadVersusKeys = 11, kRoadVersusKeyFrames = 6;
inline constexpr i16 kRoadVersusReach = 4000;
// One bout the versus run can play (RoadOptions::versus_pair): the select
// entries players 1 and 2 confirm (the unlock word of the cleared-game save
// holds both bits) and the two fighters' rows, side 1 in slot 1 and side 2
// in slot 2, as ST905's script loads and places them. Row 0 is the KAllo
// pair of select entry 8 above; the others put the fighters of other
// select entries on the road, each body at its side's model with the
// family's animation set, the attack boxes of its blows and an end marker
// at every effect descriptor its hits, reactions and dyings attach.
struct RoadVersusPair {
    const char* name;
    u32 entry[2];
    RoadCreature side[2];
};
const std::vector<RoadVersusPair>& Road_VersusPairs();
// The KRap's claw (the part its claws test) reaches this far before its
// body, past the bodies' push apart.
inline constexpr u32 kRoadKRapClawPart = 4;
inline constexpr i16 kRoadKRapClawAhead = 1200;
// The KRap's and the KOvi's animations are of kRoadKRapKeys keys of one
// frame each: their attacks start at keys up to 21, and their windows and
// chains run by the frame up to 35.
inline constexpr u32 kRoadKRapKeys = 41;
const RoadVersusPair& Road_VersusPairAt(u32 n);  // row 0 for one out of range
u16 Road_VersusUnlock(const RoadVersusPair& p);
// The voice a win by this kind of fighter plays after voice 1003 or 1004
// (the species voice), as a tone of its own under Speech; 0 for none.
u32 Road_VersusSpeciesVoice(u32 kind);
double Road_VoiceHz(u32 voice);
const RoadCreature& Road_VersusFighter(u32 side);  // row 0's: 0 side 1, 1 side 2

// The wave run (RoadOptions::waves): a cleared-game save unlocking select
// entries 0 and 1; the extra-modes menu's picture 6 as in the versus run, the
// select's picture 2 and the results' picture 0 flat in these colours; ST905
// starts the HUD timer of kRoadWaveTimerSeconds, gives the player the road's
// weapon, loads the raptor's model, starts wave 1's set and places stage
// effects 19 (the wave controller), 20 (the cameras) and 22 (the fight
// companion). Its file carries the five wave sets: kind 2, one raptor alive
// at a time standing at kRoadSetPoint (entry mode 5), as many as the wave's
// quota, in a zone over the whole room. M_RESULT.DAT carries the labels'
// frames, one 16 x 16 sprite each at u Road_WaveLabelU(its place from the
// first frame, 8 bytes a place).
inline constexpr u16 kRoadWavesUnlock = 0x3;
inline constexpr u16 kRoadWaveSelectColour = 0x03FF;  // yellow (31, 31, 0)
inline constexpr u16 kRoadWaveResultColour = 0x7C1F;  // magenta (31, 0, 31)
inline constexpr i32 kRoadWaveTimerSeconds = 900;
inline constexpr i32 kRoadWaveWeaponWord = 0x0101;
inline constexpr i16 kRoadWaveZone[4] = {-8000, -8000, 8000, 8000};
constexpr u8 Road_WaveLabelU(u32 place) { return static_cast<u8>(16 * place); }
// The u of the frame the results show for a grade (rank_frame 0) or a rank
// (rank_frame 1) in M_RESULT.DAT; leaves the guest machine fresh.
i32 Road_WaveFrameU(u32 rank_frame, u32 grade);

// The wave-character runs (RoadOptions::wave_character): the select picks
// one of the wave mode's own characters in place of character 1, and the
// folder carries its files as Player_Setup and Stage_Load read them: the
// core file of the character (CORE<character>.DAT) with its body at the
// player's model address, the weapon file of the weapon byte Player_Setup
// gives it (Stage_Load's base file of the character plus the weapon, the
// same number as Player_Setup's weapon-model table) with its animation set
// at kAnimSetWeapon and the attack boxes of its blows, and the sub-weapon
// file. ST905's sets then spawn their raptors kRoadWaveCharZ straight ahead
// of the entry, facing the player: standing (entry mode 5), or with
// RoadOptions::wave_walk_in in entry mode kRoadWaveWalkInMode, in which a
// raptor waits no think delay and walks up to strike (and with
// RoadOptions::wave_raptor_strikes its blows reach). A character that
// joins the wave runs adds its row to Road_WaveCharacters.
struct RoadWaveCharacter {
    const char* name;
    u32 character;  // the playable character number
    u8 weapon;      // the weapon byte Player_Setup gives it
    // The body (model kPlayerModel) and the set (anims kAnimSetWeapon);
    // kind, slot and position are unused.
    RoadCreature body;
};
inline constexpr i16 kRoadWaveCharZ = 3000;
inline constexpr u32 kRoadRaptorAttackAnims[] = {4, 26, 33, 36, 37};
inline constexpr u8 kRoadWaveWalkInMode = 0;
const std::vector<RoadWaveCharacter>& Road_WaveCharacters();
// The row of a character, nullptr when the wave runs have none.
const RoadWaveCharacter* Road_WaveCharacter(u32 character);
// The select entry whose playable character this is, -1 for none.
i32 Road_WaveSelectEntry(u32 character);

struct RoadOptions {
    // SAVE03.DAT in the saves folder (the save run).
    bool save = false;
    // Room 1's thread 0 also runs its door area at once with op 0x3E; by
    // default the player walks into the area and holds act.
    bool room1_runs_door = false;
    // ITEM.DAT and room 1's item area (op 0x35, placed after tone A).
    bool item_area = false;
    // Room 1's key item and its wait area (op 0x39, placed after tone A), and ITEM.DAT.
    bool key_item_area = false;
    // LOAD.DAT (the load screen's background pages 5 and 6 and palette
    // 0x7C4E, all white; the screen tints it blue).
    bool load_screen = false;
    // Room 1's script sets the player's health to kRoadLowHealth after tone A
    // (the recovery-item run).
    bool low_health = false;
    // Room 1's script places object effect 0 after tone A: a blinking quad
    // (kind 4) of kRoadBlinkHalf around kRoadBlinkPos, textured from the HUD's
    // page, drawn at ordering-table slot 8, without the view test, blink
    // level 63.
    bool blink_quad = false;
    // The shop run: the save holds these points (-1: the save's default of
    // 0), room 1's script opens the shop once after tone A (op 0x2C, menu
    // kind 2), and SAVE.DAT (the shop's and the save screen's file) carries
    // the card screens' background pages as LOAD.DAT does.
    i32 save_points = -1;
    bool shop = false;
    // The placed-creature runs: the object kind of Road_Creatures that room
    // 1's thread 0 first places (op 0x1A), 0 for none; the kind's model file
    // and its variant file are written.
    u32 placed = 0;
    // The Mosa bite run: room 1's thread 0 places Road_BitingMosa() in place
    // of `placed`'s row, and its model file is written.
    bool mosa = false;
    // More files the road asks for but does not read, written as an empty
    // chunk directory, by FileTable name.
    std::vector<std::string> placeholders;
    // The map runs: the map sheet file of room 1's area (GameModeTable entry
    // 5 + its map), the destination screen's file (entry 4), the menu
    // picture (file 137, grey), and menu effects 12 and 13 as the tones
    // kRoadMapTickHz and kRoadMapBackHz.
    bool map_files = false;
    // The destination run: room 1's script opens the destination screen
    // (op 0x2C, menu kind 4, first argument 0) kRoadShopWait passes after
    // tone A. Writes the map_files files too.
    bool destination = false;
    // The effect-sprite run: room 1's thread 0, after tone A, places an
    // effect-slot controller (op 0x44: stage slot 0, kind 1, first effect
    // slot 0) whose one entry, of this frame, is a look-3 2D sprite at
    // (0, 0), then waits twice the sprite's ticks before the door ops. The
    // character's common file also carries look 3's animation (one
    // 160 x 120 piece a frame, kRoadSpriteDurations) at the look's address
    // and its texels (page and CLUT from look 3's entry in the image, index
    // 1 kRoadSpriteColour).
    bool effect_sprite = false;
    u8 effect_sprite_frame = 0;
    // The enemy-shot run: the same controller, whose one entry is an enemy
    // shot (type 7, this look, nothing attached) at kRoadEShotStart flying
    // kRoadEShotVelocity at the player standing at the entry.
    bool enemy_shot = false;
    u8 enemy_shot_look = 1;
    // The shot-sprite run: the script the handgun's shot attaches
    // (kHandgunShotScript, from weapon 1's fire row) is ours, one type-3 entry of look 3 on body part 3
    // in kRoadShotRgb, and look 3's animation and texels are laid as for
    // effect_sprite (one chunk serves both).
    bool shot_sprite = false;
    // The enemy-set run: room 1's thread 0 first loads and starts an enemy
    // set of kind 2 (ops 0x23 and 0x4F) whose one zone lies on the walk and
    // whose one spawn point (kRoadSetPoint, off the walk) has entry mode 5,
    // so the raptor it spawns stays in its entry; the raptor's model and
    // variant files are written as for a placed raptor.
    bool raptor_set = false;
    // The cleared-game run: TITLE2.DAT (a flat kRoadTitle2Colour picture at
    // the cleared-game title's picture address), SAVE04.DAT of a game saved
    // in room 2 (stage 1) with this clear count, and effect 89 (the title's
    // start sound) as the tone kRoadTitle2StartHz.
    bool title2 = false;
    u8 title2_clears = 1;
    // The unlock word of that save.
    u16 title2_unlock = 0;
    // The versus run's files (see Road_VersusPairs): M_TITLE.DAT, the
    // select's texture files of the pair's entries, pictures 6, 3 and 4, the
    // fighters' files, ST905 and the three voices; without versus_record the
    // room places no stage effect 21.
    bool versus = false;
    bool versus_record = true;
    u32 versus_pair = 0;  // the bout's row of Road_VersusPairs
    // The wave run's files (see kRoadWavesUnlock); without waves_record the
    // room places no wave controller.
    bool waves = false;
    bool waves_record = true;
    // The wave-character runs (see Road_WaveCharacters): the character
    // whose files the folder carries (0: the road's own character 1); the
    // sets' raptors walking up to strike; ST905 also placing the Meter
    // (stage-effect kind 17), which refills the armed vehicle's fire gate.
    u32 wave_character = 0;
    bool wave_walk_in = false;
    bool wave_meter = false;
    // The raptor's file carries one attack box of kRoadReachingBox on each
    // of its attacks' animations (kRoadRaptorAttackAnims): its blows land.
    bool wave_raptor_strikes = false;
    // The kill runs: every key of the weapon file's animations turns body
    // part 1 a quarter turn about its x axis, so that the parts below it
    // (the hand the shots leave from, part 3) point their y axis, the shot's
    // axis, ahead along the player's facing instead of down into the floor.
    bool arm_ahead = false;
    // The ending run: ENDING.DAT (results page 5 with flat white labels:
    // every texel index 1, CLUTs 0x7C00 and 0x7C01 index 1 white), RES00.DAT
    // (scene 1's backdrop and sky pages with their CLUTs all
    // kRoadEndingGreen), the ending movies 7 and 8 as flat
    // kRoadMovie7Rgb / kRoadMovie8Rgb pictures (made by the ffmpeg command
    // under base/movie), picture 5 (EX_GET.PXL) flat kRoadBonusColour and
    // the shop's ENTRY.DAT (an empty directory).
    bool ending = false;
    // Room 1's script sets the ending request (2,27) with op 0x1C after tone A.
    bool ending_request = false;
    // The difficulty and the points earned in all (the ones the ending's
    // character shop spends) of SAVE03.DAT (save).
    u8 save_difficulty = 1;
    i32 save_points_earned = 0;
    // SAVE.DAT (the save screen's file) with the card screens' background
    // pages as LOAD.DAT has them: the save screen after the ending.
    bool ending_save = false;
    // The tint run: room 1's thread 0, after tone A, places stage effect 0
    // (op 0x44) of this kind (19: area 1's tint) with kRoadTintRgb, the same
    // limits, rates 0 and blend 0, waits kRoadTintWait passes, then writes its
    // step 2 (op 0x12 selects it, op 0x1E sets its field 0); 0 places nothing.
    u8 tint_kind = 0;
    // The water run: room 1's thread 0, after tone A, places stage effect 0
    // as a water grid (op 0x44, kind 3) of water_columns columns at
    // kRoadWaterCorner on the floor, where room 1's camera sees it, and the
    // character's common file carries its texels: page 0x417 (x 448, y 256,
    // 4-bit) all index 1, CLUT 0x7E80 with index 1 kRoadWaterColour.
    bool water_grid = false;
    i8 water_columns = kRoadWaterColumns;
    // The area-0 runs: SAVE03.DAT of a game in stage 0 room 0, the files
    // load_screen writes, and ST000.DAT/.DBS made as room 1's, whose thread
    // 0 places the Pt2 (pt2) and the Compso (compso) of Road_Area0Creatures
    // first; the run loads slot 3 from the title.
    bool area0 = false;
    bool pt2 = false;
    bool compso = false;
    // The turret run: the stage-0 room with the turret, SAVE05.DAT of a game
    // saved there, the frame pages and tone D (kRoadTurretSlot's comment).
    bool turret = false;
    // The bird run: room 1's bird (kRoadBirdSlot's comment) with this option byte.
    bool bird = false;
    u8 bird_option = 0;
};

struct RoadFolder {
    std::string error;  // what could not be made; "" when the folder is whole
    std::string base;
    std::string data;   // base/data
    std::string saves;  // base/saves
    // File name -> file number, of every file written under data/.
    std::map<std::string, u32> files;
    // The glyph CLUTs and the cursor page of CORE.DAT.
    u16 glyph_clut = 0x7DCC;
    u16 cursor_clut = 0x7DCD;
    // Room 2's never-ending wait: its guest address and op code.
    GuestAddr room2_wait = 0;
    u8 room2_wait_op = 0;
    // The script block's load address of each room, and room 1's text.
    GuestAddr room1_script = 0;
    GuestAddr room2_script = 0;
    GuestAddr room1_text = 0;   // the GameText op 0x11 shows
    u32 room1_text_offset = 0;  // op 0x11's argument: from the subroutine table
    GuestAddr blink_mesh = 0;   // the blinking quad's mesh header (blink_quad)
    // The effect sprite (effect_sprite): its entry's address, look 3's
    // animation address, texture page and CLUT word as read from the image.
    GuestAddr sprite_entry = 0;
    GuestAddr sprite_anim = 0;
    u16 sprite_page = 0;
    u16 sprite_clut = 0;
    // Whether SAVE03.DAT was written, and when not, why.
    bool save_written = false;
    std::string save_missing;
    // The ending movies' files (ending), "" when not made.
    std::string movie7, movie8;
    // The turret run's room file name and its room code ("ST0xx").
    std::string turret_room;
};

// The FileTable number of a name (case as the table has it), or -1.
i32 Road_FileNumber(const std::string& name);

// Writes the whole base folder; leaves the guest machine fresh (it is used to
// read the data image and to build the save).
RoadFolder WriteRoadFolder(const std::string& base, const RoadOptions& options = {});

// The single files, for tests that read them back.
// With map_tones, effects 12 and 13 play the map runs' tones.
std::string Road_CoreDat(bool map_tones = false);
// With start_tone also effect 89 as the tone kRoadTitle2StartHz.
// With turret_tone also effect 102 as tone D.
std::string Road_CoreDat(bool map_tones, bool start_tone, bool turret_tone = false);
std::string Road_Picture(u16 colour);  // a raw 320 x 240 picture
std::string Road_TitleDat();
std::string Road_EmptyDirectory();                   // 2048 zero bytes
std::string Road_LoadDat();                          // LOAD.DAT of the load run
std::string Road_ItemDat();                          // ITEM.DAT of the pick-up run
std::string Road_CharacterDat();                     // the player's body at the player's model address
std::string Road_WeaponDat(bool arm_ahead = false);  // the weapon's animation set
// The character's common file with look 3's animation and texels added
// (RoadOptions::effect_sprite); fills the sprite fields of `road`.
// With `shot_script` also our script where the handgun's shot attaches it.
std::string Road_CharacterDatWithSprite(RoadFolder* road, bool shot_script = false);
std::string Road_DemoRecord();
// A creature's model file: its body, its animation set (the records after
// the set, then the attack-box lists), the end markers and tone C its row
// asks for.
std::string Road_CreatureDat(const RoadCreature& creature);
// The same as chunks, for a file that carries more (the area-0 room file).
std::vector<DataChunk> Road_CreatureChunks(const RoadCreature& creature);
// The FileTable names of a kind's model file and of the variant file of a
// spawn parameter ("" when the image has none).
std::string Road_CreatureFile(u32 kind);
// The FileTable name of the file the row's body is written as: its load
// family's model file, else its kind's.
std::string Road_CreatureBodyFile(const RoadCreature& creature);
std::string Road_CreatureVariantFile(const RoadCreature& creature);
std::vector<uint8_t> Road_RoomJpeg(RoadRgb rgb);
// SAVE03.DAT's 1524 bytes made by the game's Card_Build; "" when this build
// has no Card_Build yet.
std::string Road_SaveImage(i32 points = 0);
// A save image of the given slot, room (stage and room), clear count,
// difficulty and points earned in all.
std::string Road_SaveImage(i32 points, u32 slot, u8 stage, u8 room, u8 clears, u8 difficulty = 1, i32 points_earned = 0,
                           u16 unlock_bits = 0);
// TITLE2.DAT of the cleared-game run: the flat kRoadTitle2Colour picture.
std::string Road_Title2Dat();
