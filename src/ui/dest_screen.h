// The destination screen (menu screen 7): three destination points on a
// navigation picture; the player picks one of the two others, confirms, and
// watches the route drawn with running readouts before the menu closes. The
// result is the ProgressBlock's destination byte.
#pragma once
#include "guest/loader.h"
#include "guest/types.h"

inline constexpr GuestAddr kDestSteps = 0x73AF80;  // 11 routine ids
inline constexpr u32 kDestStepCount = 11;
inline constexpr GuestAddr kDestTextC = 0x73AFAC, kDestTextA = 0x73AFBC, kDestTextB = 0x73AFCC;
inline constexpr GuestAddr kDestLetters = 0x73AFDC;    // lowercase block, at most 1000 letters
inline constexpr GuestAddr kDestLog = kPictureBuffer;  // words shown in the route log

u32 MenuMode_Dest(u32 block) noexcept;
u32 Dest_Init(u32 block) noexcept;
u32 Dest_Choose(u32 block) noexcept;
u32 Dest_Confirm(u32 block) noexcept;
u32 Dest_Route(u32 block) noexcept;
u32 Dest_Route4(u32 block) noexcept;
u32 Dest_Route5(u32 block) noexcept;
u32 Dest_Route6(u32 block) noexcept;
u32 Dest_Route7(u32 block) noexcept;
u32 Dest_Route8(u32 block) noexcept;
u32 Dest_Route9(u32 block) noexcept;
u32 Dest_Leave(u32 block) noexcept;

void Dest_Frame(GuestAddr block) noexcept;
void Dest_DrawPanel(GuestAddr block, u32 panel) noexcept;
void Dest_PanelPair(GuestAddr block) noexcept;
void Dest_Frames() noexcept;
void Dest_Base(GuestAddr block) noexcept;
void Dest_Point(u32 point, i32 n) noexcept;
void Dest_DrawRoute(GuestAddr block, u32 route) noexcept;
void Dest_View1(GuestAddr block) noexcept;
void Dest_View2(GuestAddr block) noexcept;
void Dest_View3(GuestAddr block) noexcept;
void Dest_Panel0(GuestAddr block) noexcept;
void Dest_Panel1(GuestAddr block) noexcept;
void Dest_Panel2(GuestAddr block) noexcept;

// The destination byte, read as 0 when it holds no known destination.
u32 Dest_Current() noexcept;
GuestAddr Dest_TextSet() noexcept;
GuestAddr Dest_TextSure() noexcept;

#pragma pack(push, 1)
struct DestRoute {
    i8 start;     // destination written every frame (-1 none)
    u8 from, to;  // points 0 a, 1 b, 2 c
    u8 end;       // destination written at the end
    i16 dx, dy;
    i16 divisor;
    u8 sign;  // 1: readouts negated
    u8 zero;
    i16 travel;
    i16 leave;
};
static_assert(sizeof(DestRoute) == 16);
#pragma pack(pop)
inline constexpr DestRoute kDestRoutes[6] = {{-1, 0, 2, 0, 79, 35, 128, 0, 0, 128, 200},
                                             {2, 0, 1, 2, 53, 15, 90, 0, 0, 90, 160},
                                             {1, 2, 0, 1, -79, -35, 128, 1, 0, 128, 200},
                                             {2, 2, 1, 2, -26, -20, 32, 1, 0, 32, 100},
                                             {1, 1, 0, 1, -53, -15, 90, 1, 0, 90, 160},
                                             {0, 1, 2, 0, 26, 20, 32, 0, 0, 32, 90}};
