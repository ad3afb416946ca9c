// The process entry's arguments, as UTF-8 on every system. On Linux they are
// handed on as the system gives them; on Windows the wide command line
// (GetCommandLineW, CommandLineToArgvW) is converted, so a Data folder under
// a path with letters outside the system's code page opens, and the standard
// streams are made binary, so their texts are exactly what was written.
#pragma once

// Calls host_main with the process's arguments in UTF-8 and returns what it
// returned. argc and argv are what main was given.
int Platform_RunMain(int argc, char** argv, int (*host_main)(int, char**));
