// Process start-up and shutdown, step by step in the order the rest of the
// system relies on.
#include "host/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "guest/frame_words.h"
#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "gfx/device/device.h"
#include "frontend/video_modes.h"
#include "host/config.h"
#include "host/crash_guard.h"
#include "host/diagnostics.h"
#include "frontend/display.h"
#include "host/frame_loop.h"
#include "frontend/pc_input.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window.h"
#include "movie/movie_player.h"
#include "audio/mixer.h"
#include "sound/sound_effects.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "frontend/video_start.h"
#include "world/screen_effects.h"
#include "host/wav_sink.h"

namespace {

// The modes of the options screen's video-mode list.
constexpr VideoMode kModes[] = {{640, 480}, {1280, 960}, {1920, 1440}, {2560, 1920}};
constexpr i32 kModeCount = 4;

// The host table of the window, kept for the graphics layer's start.
const HostGfxOps* g_gfx_ops = nullptr;

// Steps 4 and 5: guest memory filled from the data image (cleared first
// when it held a game), the heap empty, the default keys.
void StartGuest(bool again) {
    Guest_Init();
    if (again) {
        Guest_Clear();
        Heap_Reset();
    }
    Image_Load();
    Heap_SetLog(Host_Config().env.heaplog);

    // step 5: the default key bindings and pad layout.
    PcIn_DefaultKeys();
    PcIn_DefaultPad();
}

// The entry of kModes the window is in, -1 when none.
i32 CurrentModeIndex() noexcept {
    const DisplayMode m = Display_Current();
    for (i32 i = 0; i < kModeCount; ++i)
        if (kModes[i].width == m.width && kModes[i].height == m.height) return i;
    return -1;
}

// Steps 18 to 22: the graphics layer, the game state, the video-mode list of
// the window's mode, the fade and sound state, task 0 at the root task.
void StartGame() {
    // step 18: the graphics layer on the window's host table.
    Gfx_Start(g_gfx_ops, 640, 480);

    // step 19: the GameState pointer word, then the start-up video state.
    g_set_u32(kGameStatePtrWord, kGameState);
    Video_Start();

    // step 20: the video-mode list of the options screen.
    Options_VideoModes("OpenGL", 1, kModes, kModeCount, CurrentModeIndex(), Display_Current().full_screen,
                       Display_Apply);

    // step 21: the screen covered in one frame before task 0 starts, so the
    // boot's first uncover takes effect; then every effect channel released.
    Fade_Set(1, 1, 1);
    Snd_ReleaseAll();

    // step 22: task 0 starts at the root task.
    Task_Start(0, rid::RootTask);
}

// VSN_SAVEDIR unchanged when set (an empty one counts as unset: it would put
// the saves at the file system's root); else "<base>/saves", created, with the
// old save files of the base folder moved into it. A folder that cannot be
// made leaves its line in `problem`, said once the Data folder is found (a
// missing base folder is the Data folder's message alone).
std::string ResolveSaveFolder(const HostConfig& cfg, std::string& problem) {
    if (cfg.env.savedir_set && !cfg.env.savedir.empty()) return cfg.env.savedir;
    const std::string saves = Folders_DefaultSaveFolder(cfg.base_folder);
    if (!Folders_MakeDir(saves))
        problem = "Vessane: the save folder " + saves + " cannot be made: " + std::strerror(errno) + "\n";
    Folders_MoveOldSaves(cfg.base_folder, saves);
    return saves;
}

// Opens "data\\CORE.DAT" as a test of the Data folder; on failure both texts
// go out and start-up ends. Only a regular file passes: a FIFO of that name
// would hold start-up for ever, so it is not found, as a missing file is.
bool CheckDataFolder() {
    char path[kDiscPathMax];
    const bool mapped = MapGuestPath("data\\CORE.DAT", path, sizeof path);
    if (mapped) {
        if (std::FILE* f = Folders_OpenRegular(path)) {
            std::fclose(f);
            return true;
        }
    } else {
        std::snprintf(path, sizeof path, "%s/data/CORE.DAT", FileApi_BaseFolder().c_str());
    }
    std::fputs(Startup_DataFolderError(path).c_str(), stderr);
    MessageBox_Error("Vessane", Startup_DataFolderBoxText(path).c_str());
    return false;
}

// After a normal end of the frame loop: the WAV header gets its final count
// and, under VSN_HEAPSTAT, the memory peaks are printed. The exit code is 1
// when the run ended on a fatal data error, else 0.
int Shutdown() {
    Wav_Finish();
    if (Host_Config().env.heapstat)
        std::printf("heap peak %u KB of %u KB, surfaces peak %u KB, sound voices now %u KB\n", Crt_HeapPeak() / 1024,
                    32768u, Gfx_SurfacePeak() / 1024, static_cast<u32>(Mix_VoiceBytes() / 1024));
    return Quit_ExitCode();
}
}  // namespace

std::string Startup_DataFolderError(const char* host_path) {
    return std::string("Vessane: the game's Data folder was not found (") + host_path +
           ").\nPut Data next to the executable, set [Assets] Path in config.ini, or give DATA_DIR.\n";
}

std::string Startup_DataFolderBoxText(const char* host_path) {
    char text[1300];
    std::snprintf(text, sizeof text,
                  "The game's Data folder was not found:\n%s\n\nPut Data next to the executable or set "
                  "[Assets] Path in config.ini.",
                  host_path);
    return text;
}

// main: steps 1 to 24, then the shutdown.
int Host_Main(int argc, char** argv) {
    // step 1: line-buffered standard output, so traces interleave with stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    HostConfig& cfg = Host_ConfigForStartup();
    const char* data_arg = argc > 1 ? argv[1] : nullptr;

    // step 2: the executable's folder.
    cfg.exe_folder = Folders_ExeFolder(argc > 0 ? argv[0] : nullptr);

    // step 3: config.ini (a missing file is no error); the VSN_ variables are
    // read here once for every later step.
    Config_LoadIni(cfg);
    Config_ReadEnv(cfg.env);

    // steps 4 and 5: guest memory, filled from the data image; the default
    // key bindings and pad layout. Fatal data errors are shown to the player
    // in a message box as well.
    Quit_SetMessageBox(MessageBox_Error);
    StartGuest(false);

    // step 6: the base folder, given to the file API.
    cfg.base_folder = Folders_BaseFolder(data_arg, cfg.path, cfg.exe_folder);
    FileApi_SetBaseFolder(cfg.base_folder);

    // step 7: FixesOn.
    cfg.fixes_on = Config_FixesOn(cfg);
    g_fixes_on = cfg.fixes_on;

    // step 8: the save folder, given to the file API.
    std::string save_folder_problem;
    cfg.save_folder = ResolveSaveFolder(cfg, save_folder_problem);
    FileApi_SetSaveFolder(cfg.save_folder);

    // step 9: the frame limit.
    cfg.frame_limit = Config_FrameLimit(argc, argv);

    // step 10: the Data folder test.
    if (!CheckDataFolder()) return 1;
    std::fputs(save_folder_problem.c_str(), stderr);

    // step 11: scripted pad input.
    Config_ReadPadArgs(argc, argv, cfg.pad);

    // step 12: the trace switch.
    cfg.trace = cfg.env.trace;

    // step 13: window and OpenGL at the window scale; exit 1 when it fails.
    cfg.window_scale = cfg.env.scale_set ? cfg.env.scale : cfg.scale;
    const HostGfxOps* gfx_ops = Platform_Init(640, 480, cfg.window_scale, cfg.fullscreen);
    if (!gfx_ops) return 1;
    Platform_SetResizeHandler(Gl_Viewport);
    Startup_SetHostGfx(gfx_ops);
    // The window's mode as the video-mode list sees it (a scale below 1 opens it at 1).
    const i64 scale = std::clamp<i64>(cfg.window_scale, 1, 1 << 16);
    Display_SetCurrent({static_cast<i32>(640 * scale), static_cast<i32>(480 * scale), cfg.fullscreen != 0 ? 1 : 0});

    // step 14: VSN_STATS: the statistics line before every present.
    if (cfg.env.stats) {
        Stats_SetGfx(gfx_ops);
        Gl_Stats()->present_hook = Stats_Frame;
    }

    // step 15: the audio device unless muted; the mixer feeds its queue.
    Mix_SetLog(cfg.env.sndlog);
    if (Audio_Start(cfg.env.mute)) Mix_SetOutput(44100, Audio_Sink);

    Movie_SetAllSkipped(cfg.env.nomovies);

    // step 16: the first draw-log pass.
    cfg.drawlog_first = cfg.env.drawlog_set ? cfg.env.drawlog : -1;

    // step 17: WAV output in place of the audio device.
    if (cfg.env.wav_set && Wav_Open(cfg.env.wav.c_str())) {
        Mix_SetOutput(44100, Wav_Sink);
    }

    // steps 18 to 22: the graphics layer on the table of step 13 (with the
    // surface log when asked for), the game state, the video-mode list, fade
    // and sound, task 0 at the root task.
    Gfx_SetSurfLog(cfg.env.surflog);
    StartGame();

    // step 23: the crash guard, reading the pass number for its line.
    CrashGuard_SetFrameSource(Frame_NumberSource());

    // The loop's reset releases the machine and then starts it again here.
    static FrameCalls calls = Frame_RealCalls();
    calls.reset_machine = Startup_Reset;
    Frame_SetCalls(&calls);

    // step 24: the frame loop under the guard until quit, the frame limit or
    // no task left; a fault ends the run at once with 2.
    if (CrashGuard_Run(Frame_Loop, nullptr) == 2) return 2;
    return Shutdown();
}

void Startup_SetHostGfx(const HostGfxOps* ops) noexcept { g_gfx_ops = ops; }

// A reset: steps 4, 5 and 18 to 22 again on the open window and audio device.
void Startup_Restart() noexcept {
    StartGuest(true);
    StartGame();
}

void Startup_Reset() noexcept {
    Frame_ReleaseMachine();
    Startup_Restart();
}
