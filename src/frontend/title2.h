// The title shown after a cleared game: five entries (new game, continue,
// extra modes, load, options) drawn from the title's sprite animations of
// TITLE2.DAT, no attract sequence. New game offers difficulties 1 and 2 and
// keeps the clear count, unlock word and bonus bits of the last saved or
// loaded progress; continue resumes that progress.
//
// Task 0 runs Title2Task; each pass runs the routine of the title step; the
// menu routine works by its sub-step, each choice by its choice step.
#pragma once
#include <cstddef>

#include "frontend/title.h"
#include "guest/loader.h"
#include "guest/types.h"

#pragma pack(push, 1)
struct Title2Work {
    u8 cursor;      // +0x00: 0 new game, 1 continue, 2 extra modes, 3 load, 4 options
    u8 difficulty;  // +0x01: difficulty cursor, 1 or 2
    u8 unused02[2];
    TitleAnimEntry anim[5];  // +0x04
};
#pragma pack(pop)
static_assert(sizeof(Title2Work) == 64);
static_assert(offsetof(Title2Work, difficulty) == 0x01);
static_assert(offsetof(Title2Work, anim) == 0x04);

inline constexpr GuestAddr kTitle2Work = 0x759F30;
inline constexpr GuestAddr kTitle2Anims = kTitle2Work + offsetof(Title2Work, anim);
// Frame addresses: the menu entries (5 each) and the difficulty entries (3 each).
inline constexpr GuestAddr kTitle2MenuLit = 0x73B290;
inline constexpr GuestAddr kTitle2MenuDim = 0x73B2A4;
inline constexpr GuestAddr kTitle2LevelLit = 0x73B2B8;
inline constexpr GuestAddr kTitle2LevelDim = 0x73B2C4;
inline constexpr GuestAddr kTitle2Table = 0x73B2D0;  // 2 routine ids by title step
inline constexpr GuestAddr kTitle2Texts[5] = {0x7292CA, 0x729314, 0x729352, 0x729384, 0x729386};

u32 Title2Task(u32 unused = 0) noexcept;
u32 Title2_Init(u32 work) noexcept;
u32 Title2_Run(u32 work) noexcept;
u32 Title2_NewGame(u32 work) noexcept;
u32 Title2_ClearGame(u32 unused = 0) noexcept;
u32 Title2_Extra(u32 unused = 0) noexcept;
u32 Title2_Load(u32 unused = 0) noexcept;
u32 Title2_Option(u32 unused = 0) noexcept;
u32 Title2_NewState(u32 unused = 0) noexcept;
u32 Title2_AnimAll(u32 work) noexcept;
u32 Title2_DrawAll(u32 work) noexcept;
