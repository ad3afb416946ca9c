// The run's quit request: a fatal error of the game's data (a data file that
// cannot be read, a heap that cannot hold it, a file that breaks its format)
// is told to the player once, on stderr and in a message box, and ends the
// run. Nothing is unwound: the request stays where it failed, the task
// scheduler stops running tasks, a sleep on the main fiber stops ticking, and
// the frame loop ends in the pass that saw it and returns the exit code
// through the normal shutdown.
#pragma once

// Shows an error text to the player (the host's message box); true when a box
// was shown. Start-up installs it; without one only stderr gets the text.
using QuitMessageBoxFn = bool (*)(const char* title, const char* text) noexcept;

// Installs (or removes, with nullptr) the message box used by Quit_Fatal.
void Quit_SetMessageBox(QuitMessageBoxFn box) noexcept;
// Prints text on stderr, shows it (without its last newline) in the message
// box titled "Vessane", and requests the end of the run with exit code 1.
void Quit_Fatal(const char* text) noexcept;
// Requests the end of the run with an exit code; the first request's code is kept.
void Quit_Request(int exit_code) noexcept;
// True once the end of the run has been requested.
bool Quit_Requested() noexcept;
// The exit code of the run: 0 unless an end was requested with another.
int Quit_ExitCode() noexcept;
// Forgets the request (a fresh machine for tests).
void Quit_Reset() noexcept;
