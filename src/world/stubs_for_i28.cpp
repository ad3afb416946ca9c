// Stand-ins for the routines of the room-loading and game-task modules that
// the script opcodes call: each reports itself once as not rewritten yet and
// does nothing.
#include "world/room_load.h"
#include "world/stubs_for_i28.h"

#include "guest/routines.h"

u32 GameOver_Start(u32) noexcept {
    Routine_ReportMissing("GameOver_Start");
    return 0;
}
