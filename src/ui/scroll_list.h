// The scrolling list of the items screen's key items and of the documents
// screen: six rows of owned entries, a cursor row and the number of owned
// entries before the page, moved by the menu pad word and drawn with the
// page's frames, one label a row by the screen that owns the list.
#pragma once
#include "guest/types.h"

inline constexpr u32 kListRows = 6;

// One move of a list by the menu pad word: up takes the row up, or the page up
// a row once the row is 0; down takes the row down to the last shown row, then
// the page down while owned entries lie below it. Sound 0 when row or first
// changed; returns whether they did.
bool List_Scroll(u16 pad, u8& row, u8& first, u32 count) noexcept;
// The page bytes: the owned ids (flags (9, id) set) from `first_id` below
// `end_id` in rising order, skipping `skip` of them, at most six; the rows
// left over hold 0.
void List_Page(u32 first_id, u32 end_id, u32 skip, u8* page) noexcept;

// Draws the label of the entry `id` on a row whose text starts at y.
using ListLabel = void (*)(u32 id, i32 y);
// The list page of either screen: key items (documents false) or documents,
// from the menu block's cursor, page and count of that list.
void List_Draw(GuestAddr block, bool documents, ListLabel label) noexcept;
// The frames of a list or check page: the header frames, the side frames and
// the lower pair at `lower_y`, the corner frame at `corner_x`.
void List_Frames(bool documents, i32 corner_x, i32 lower_y) noexcept;
