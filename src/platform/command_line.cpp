// The process's arguments in UTF-8.
#include "platform/command_line.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include <string>
#include <vector>

#include "platform/win_utf8.h"

int Platform_RunMain(int argc, char** argv, int (*host_main)(int, char**)) {
    // The standard streams carry the texts exactly as written, '\n' without
    // a '\r' added, as on the other systems.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return host_main(argc, argv);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(Win_Utf8(wide[i]));
    LocalFree(wide);
    std::vector<char*> args;
    for (std::string& t : texts) args.push_back(t.data());
    args.push_back(nullptr);
    return host_main(n, args.data());
}
#else
int Platform_RunMain(int argc, char** argv, int (*host_main)(int, char**)) { return host_main(argc, argv); }
#endif
