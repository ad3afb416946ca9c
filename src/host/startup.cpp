// Process start-up and shutdown.
#include "host/startup.h"

#include "guest/data_image.h"
#include "guest/memory.h"

// Allocates guest memory and fills it from the data image.
int Host_Main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    Guest_Init();
    Image_Load();
    return 0;
}
