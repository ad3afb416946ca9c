// The sound chunks of the data files: sound banks and music streams.
// The loader walks a file's chunks and calls these through its handler table.
#pragma once
#include "guest/types.h"

// Loads sound bank 0..7: a heap copy of the data, each wave to a mixer voice.
bool File_SoundBank(GuestAddr entry, GuestAddr data) noexcept;
// Loads music stream channel 0..3 from a heap copy of the MP3 image.
bool File_Stream(GuestAddr entry, GuestAddr data) noexcept;
