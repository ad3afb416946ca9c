// The process entry: everything else is host start-up.
#include "host/startup.h"
#include "platform/command_line.h"

int main(int argc, char** argv) { return Platform_RunMain(argc, argv, Host_Main); }
