// Writes the road's Data folder to a base folder, to be played by hand:
//
//   make_road_folder /tmp/road [--save] [--door-run]
//   tools/run /tmp/road/data
#include <cstdio>
#include <cstring>
#include <string>

#include "support/road_folder.h"

// Turns the arguments into RoadOptions, lets WriteRoadFolder do the work and prints what it
// reports. An argument that is neither option is passed on as a placeholder. The exit code is 2
// without a base folder and 1 when the writer reports an error.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <base folder> [--save] [--door-run]\n", argv[0]);
        return 2;
    }
    RoadOptions options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save") == 0) options.save = true;
        else if (std::strcmp(argv[i], "--door-run") == 0) options.room1_runs_door = true;
        else options.placeholders.push_back(argv[i]);
    }
    const RoadFolder road = WriteRoadFolder(argv[1], options);
    if (!road.error.empty()) {
        std::fprintf(stderr, "make_road_folder: %s\n", road.error.c_str());
        return 1;
    }
    for (const auto& [name, n] : road.files) std::printf("%3u %s\n", n, name.c_str());
    // A save that was asked for but not written is only reported; the exit code stays 0.
    if (options.save && !road.save_written) std::printf("no save: %s\n", road.save_missing.c_str());
    std::printf("play it with: tools/run %s\n", road.data.c_str());
    return 0;
}
