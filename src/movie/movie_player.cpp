// The movie player. Not rewritten yet: each routine reports itself once.
#include "movie/movie_player.h"

#include "guest/routines.h"

// Stands in until the movie player lands; reports once, does nothing.
void Movie_Close() noexcept { Routine_ReportMissing("Movie_Close"); }
