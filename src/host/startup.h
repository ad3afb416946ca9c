// Host start-up: brings up guest memory and the rest of the system, runs the
// frame loop and ends the process with its exit code.
#pragma once

int Host_Main(int argc, char** argv);
