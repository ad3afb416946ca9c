// The documents screen (screen 3 of the in-game menu): the scrolling list of
// the owned documents and the reader, which types a document page by page
// with its picture, its page counter and a scroll bar.
//
// Document texts are GameTexts with a few units of their own: 0x1nnn picks a
// colour of the reader's palette, 0x2nnn draws the document's picture, 0x4nnn
// is a glyph and a new line, 0x5nnn ends a page, and a glyph unit whose low
// twelve bits are 6 stands for the next digit of the game's code.
#pragma once
#include "guest/types.h"
#include "state/document_entry.h"

// The step table: 5 routine ids, Memos_Init .. Memos_Back.
inline constexpr GuestAddr kMemosSteps = 0x739DBC;
inline constexpr u32 kMemosStepCount = 5;
// f32: the width of the reader's glyph quads.
inline constexpr GuestAddr kMemoGlyphWidth = 0x703454;
inline constexpr u32 kDocumentItemEnd = 128;  // documents: flags (9, 80) .. (9, 127)
inline constexpr i16 kMemoTypedMax = 1000;

// The screen routine and its steps. Id routines.
u32 Screen_Memos(u32 block) noexcept;
u32 Memos_Init(u32 block) noexcept;
u32 Memos_List(u32 block) noexcept;
u32 Memos_Read(u32 block) noexcept;
u32 Memos_None(u32 block) noexcept;
u32 Memos_Back(u32 block) noexcept;

// The document list page and the reader page.
void Memos_Draw(GuestAddr block) noexcept;
void Memos_Frame(GuestAddr block) noexcept;

// Draws page `page` of a text from (x, y), at most `units` units (colour and
// picture units count too): 1 once the page is drawn whole up to its break
// or the end, 0 when the units ran out first. With `arrows` the marks of the
// pages before and after blink at the page's end.
u32 Memo_Type(GuestAddr text, i32 x, i32 y, u32 page, i32 units, u32 colour, u32 slot, u32 arrows) noexcept;
// One text (a title) from x 64 up to its first page break or end, at most
// 100 units, into slot 3; its palette's entry 0 is grey.
void Memo_DrawText(GuestAddr text, i32 y) noexcept;
// 1 + the page breaks before the end.
u32 Text_Pages(GuestAddr text) noexcept;

// Document d's entry; a zero entry (no title, no body) past the 48.
DocumentEntry Document_Get(u32 d) noexcept;
