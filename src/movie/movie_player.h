// The movie player.
#pragma once
#include "guest/types.h"

// Releases everything of the current movie and removes the mixer's capture
// hook; nothing happens without an open movie.
void Movie_Close() noexcept;
