// Messages. Not rewritten yet: each routine reports itself once.
#include "ui/messages.h"

#include "guest/routines.h"

// Stands in until the messages land; reports once, does nothing.
void Msg_Flush() noexcept { Routine_ReportMissing("Msg_Flush"); }
