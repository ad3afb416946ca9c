// Object effects: the kind routines of the ObjEffRecords (small meshes that
// turn, blink, fall, fly, ride in the player's hand, burst into effects or
// take a shade) and their steps.
//
// Each kind runs one step routine chosen by the record's step byte (+0x46)
// from its step list. The lists lie back to back in one block of the data
// image, with the piece tables and the light script between them; a step
// byte past a kind's own list runs what lies further on in the block (turning
// step 3 blinks, debris steps 2 and 3 are the held item's), but never past
// the block's end, where step routines of other code begin.
#pragma once
#include "guest/types.h"
#include "world/opening.h"

// The block of step lists, piece tables and the light script.
inline constexpr GuestAddr kObjEffStepBlock = 0x73776C;
inline constexpr GuestAddr kObjEffStepBlockEnd = kOpeningSteps;

inline constexpr GuestAddr kTurningSteps = kObjEffStepBlock;
inline constexpr GuestAddr kBlinkSteps = 0x737778;
inline constexpr GuestAddr kThrownMeshOffsets = 0x737784;  // 3 x u32
inline constexpr GuestAddr kThrownPieces = 0x737790;       // 8 x 5 bytes: divisor, spin, -, gravity, mesh
inline constexpr GuestAddr kThrownSteps = 0x7377B8;
inline constexpr GuestAddr kDebrisPieces = 0x7377C4;  // 8 x 5 bytes: divisor, x spin, y spin, fall start, mesh
inline constexpr GuestAddr kDebrisSteps = 0x7377EC;
inline constexpr GuestAddr kInHandSteps = 0x7377F4;
inline constexpr GuestAddr kLightScript = 0x737808;  // spawn script of the light controller
inline constexpr GuestAddr kLitSteps = 0x7378A8;
inline constexpr GuestAddr kFlungSteps = 0x7378BC;
inline constexpr GuestAddr kShadedSteps = 0x7378C8;
inline constexpr GuestAddr kHurlSteps = 0x7378D4;
inline constexpr GuestAddr kBurst1Steps = 0x7378E0;
inline constexpr GuestAddr kBurst2Steps = 0x7378F0;
inline constexpr GuestAddr kBurst3Steps = 0x737900;

inline constexpr u32 kPieceRows = 8;
inline constexpr u32 kPieceRowBytes = 5;
// Debris mesh offsets by the piece's mesh number (no table in the image).
inline constexpr u32 kDebrisMeshOffsets[3] = {0, 872, 1504};

// The spawn scripts of the burst ends, in the areas' loaded effect data.
inline constexpr GuestAddr kBurst1Script = 0x646A80;
inline constexpr GuestAddr kBurst2Script = 0x65F2E0;
inline constexpr GuestAddr kBurst3Script = 0x64CE28;
inline constexpr u32 kBurstSpawnFlags = 32;         // the spawner's source is a position
inline constexpr u32 kBurstSpawnClut = 0x00387EC0;  // CLUT 0x7EC0, page 0x38
inline constexpr u32 kLightClutPage = 0x00397EC1;   // CLUT 0x7EC1, page 57

// Kind routines.
u32 ObjEff_Turning(u32 record) noexcept;
u32 ObjEff_Blink(u32 record) noexcept;
u32 ObjEff_Thrown(u32 record) noexcept;
u32 ObjEff_Debris(u32 record) noexcept;
u32 ObjEff_InHand(u32 record) noexcept;
u32 ObjEff_Lit(u32 record) noexcept;
u32 ObjEff_Flung(u32 record) noexcept;
u32 ObjEff_Shaded(u32 record) noexcept;
u32 ObjEff_Hurl(u32 record) noexcept;
u32 ObjEff_Burst1(u32 record) noexcept;
u32 ObjEff_Burst2(u32 record) noexcept;
u32 ObjEff_Burst3(u32 record) noexcept;

// Step routines.
u32 ObjEff_Turn(u32 record) noexcept;
u32 ObjEff_BlinkMove(u32 record) noexcept;
u32 ObjEff_BlinkDark(u32 record) noexcept;
u32 ObjEff_BlinkLit(u32 record) noexcept;
u32 ObjEff_ThrownInit(u32 record) noexcept;
u32 ObjEff_ThrownMove(u32 record) noexcept;
u32 ObjEff_DebrisInit(u32 record) noexcept;
u32 ObjEff_DebrisMove(u32 record) noexcept;
u32 ObjEff_InHandInit(u32 record) noexcept;
u32 ObjEff_InHandHold(u32 record) noexcept;
u32 ObjEff_Attach(u32 record) noexcept;
u32 ObjEff_Carry(u32 record) noexcept;
u32 ObjEff_Move(u32 record) noexcept;
u32 ObjEff_AddLight(u32 record) noexcept;
u32 ObjEff_FlungInit(u32 record) noexcept;
u32 ObjEff_FlungMove(u32 record) noexcept;
u32 ObjEff_Gone(u32 record) noexcept;
u32 ObjEff_ShadeSkip(u32 record) noexcept;
u32 ObjEff_ShadeOff(u32 record) noexcept;
u32 ObjEff_ShadeKind(u32 record) noexcept;
u32 ObjEff_HurlInit(u32 record) noexcept;
u32 ObjEff_HurlMove(u32 record) noexcept;
u32 ObjEff_Burst1End(u32 record) noexcept;
u32 ObjEff_Burst2End(u32 record) noexcept;
u32 ObjEff_Burst3End(u32 record) noexcept;

// The mesh header and both face lists of an object effect's mesh lie in
// guest memory (an empty list covers nothing).
bool MeshInside(GuestAddr mesh) noexcept;

// Sets the red, green and blue bytes of every vertex colour of every face of
// the record's mesh to value (each word's fourth byte kept). Nothing is
// written unless the header and both face lists lie in guest memory.
void ObjEff_Shade(GuestAddr record, u32 value) noexcept;
