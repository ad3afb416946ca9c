// A modal error message for the player: SDL's simple message box. It is never
// shown under SDL's offscreen or dummy video drivers, so a run without a
// display (tests, CI) never waits on it.
#pragma once

// True when a message box may be shown under the video driver named (SDL's
// driver name, or empty/null when none is chosen): every driver but
// "offscreen" and "dummy", compared without regard to case.
bool MessageBox_AllowedFor(const char* video_driver) noexcept;
// Shows `text` in an error message box titled `title`, unless the video driver
// in use (or asked for through SDL_VIDEODRIVER) is offscreen or dummy. Returns
// true when a box was shown; a system without a display simply shows none.
bool MessageBox_Error(const char* title, const char* text) noexcept;
