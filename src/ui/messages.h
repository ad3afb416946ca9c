// The message slots and the message box of the in-game interface.
#pragma once
#include "guest/types.h"

// Closes the frame's message drawing (the end of every frame update).
void Msg_Flush() noexcept;
// Switches off all 32 text slots and the message box.
void Msg_Clear() noexcept;
// Clears the message box's text state and its line buffer.
void Msg_ClearBox() noexcept;
