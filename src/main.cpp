// The process entry: everything else is host start-up.
#include "host/startup.h"

int main(int argc, char** argv) { return Host_Main(argc, argv); }
