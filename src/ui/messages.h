// The message slots and the message box of the in-game interface.
#pragma once
#include "guest/types.h"

// Closes the frame's message drawing (the end of every frame update).
void Msg_Flush() noexcept;
