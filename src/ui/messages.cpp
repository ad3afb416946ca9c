// Messages. Not rewritten yet: each routine reports itself once.
#include "ui/messages.h"

#include "guest/routines.h"

// Stand-ins until the messages land; each reports once, does nothing.
void Msg_Flush() noexcept { Routine_ReportMissing("Msg_Flush"); }
void Msg_Clear() noexcept { Routine_ReportMissing("Msg_Clear"); }
void Msg_ClearBox() noexcept { Routine_ReportMissing("Msg_ClearBox"); }
