// The game's sound routines. Not rewritten yet: each reports itself once.
#include "sound/sound_routines.h"

#include "guest/routines.h"

// Stands in until the sound routines land; reports once, does nothing.
void Snd_Tick() noexcept { Routine_ReportMissing("Snd_Tick"); }
