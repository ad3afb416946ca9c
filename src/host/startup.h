// Host start-up: reads the configuration, resolves the folders, brings up
// guest memory and the rest of the system, runs the frame loop and ends the
// process with its exit code: 0 after a normal end, 1 when start-up fails,
// 2 after the crash guard fired.
#pragma once
#include <string>

#include "platform/host_gfx.h"

int Host_Main(int argc, char** argv);

// The restart after a reset request: guest memory cleared and filled from
// the data image with the heap emptied, the default keys, then the graphics
// layer, the game state, the video-mode list of the window's current mode,
// the fade and sound state and task 0 at the root task, as at start-up. The
// window, the audio device, the WAV file, the configuration and the folders
// stay as they are.
void Startup_Restart() noexcept;
// The reset start-up installs in the frame loop's table: the machine released
// (Frame_ReleaseMachine), then Startup_Restart.
void Startup_Reset() noexcept;
// The host table the graphics layer starts on (the window's, kept at start-up).
void Startup_SetHostGfx(const HostGfxOps* ops) noexcept;

// The two texts shown when "data\\CORE.DAT" cannot be opened: the stderr
// text and the message box text, each naming the host path tried.
std::string Startup_DataFolderError(const char* host_path);
std::string Startup_DataFolderBoxText(const char* host_path);
