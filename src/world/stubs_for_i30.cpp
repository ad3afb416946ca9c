// Stand-ins for the game-task routines the interface calls.
#include "world/stubs_for_i30.h"

#include "guest/routines.h"

// "No slot holds it": 0 would name slot 0, so the caller would read a count
// the list may not have.
u32 Item_Find(GuestAddr, u32, u32) noexcept {
    Routine_ReportMissing("Item_Find");
    return 255;
}
