// Fuzz target of the movie player: the input is a movie file, written as
// movie\FUZZ.dat under the base folder, opened through its guest name (which
// lies at the top of guest memory) and played for its first passes with its
// soundtrack mixed, the frames drawn on a host that reads every pixel it is
// handed (a frame buffer smaller than the picture it claims is caught). The
// player writes no guest memory of its own.
#include <string>

#include "fuzz/fuzz_guest.h"
#include "gfx/device/device.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "movie/movie_player.h"
#include "audio/mixer.h"
#include "platform/host_gfx.h"
#include "support/temp_folder.h"

namespace {

constexpr char kName[] = "movie\\FUZZ.dat";
constexpr u32 kPasses = 12;        // the open and the first frames
constexpr u32 kMaxPicture = 4095;  // the largest size a sequence header can give

TempFolder* g_base = nullptr;
volatile u32 g_pixel_sum = 0;

// The host's draw: reads each texture byte, rows of pitch bytes.
void HostDraw(u32, const TlVertex*, u32, const HostDrawState*, const HostTexture* tex) {
    if (!tex || !tex->pixels) return;
    FUZZ_CHECK(tex->pitch >= tex->width * tex->bytes_per_pixel, "fuzz: a texture pitch of %u for width %u\n",
               tex->pitch, tex->width);
    const u8* p = static_cast<const u8*>(tex->pixels);
    u32 sum = 0;
    for (size_t i = 0, n = static_cast<size_t>(tex->pitch) * tex->height; i < n; ++i) sum += p[i];
    g_pixel_sum = sum;
}
void HostNothing() {}
void HostClear(u32, u32, u32) {}
void HostReadBack(void*, u32, u32, u32) {}
void HostDeleteTexture(u32) {}
const HostGfxOps kHost = {HostNothing,       HostClear, HostDraw, HostNothing, HostReadBack,
                          HostDeleteTexture, nullptr,   nullptr,  nullptr};

}  // namespace

// A base folder, the device on the reading host, one guest machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_base = new TempFolder();
    FUZZ_CHECK(!g_base->path().empty(), "fuzz: no temporary folder\n");
    FileApi_SetBaseFolder(g_base->path());
    FileApi_SetSaveFolder("");
    FuzzGuest_Start();
    Mix_Reset();
    Movie_SetAllSkipped(false);
    Gfx_Start(&kHost, 640, 480);
    g_set_u32(kFrameDividerWord, 2);
    FuzzGuest_Snapshot();
    return 0;
}

// Opens one input as a movie, plays its first passes and checks the player.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (!WriteFile(*g_base / "movie/FUZZ.dat", std::string(reinterpret_cast<const char*>(data), size)))
        Fuzz_Fail("fuzz: cannot write the movie file\n");
    const GuestAddr name = FuzzGuest_PlaceInput(reinterpret_cast<const u8*>(kName), sizeof kName);
    const u32 opened = Movie_Open(name, 0, 40);
    FUZZ_CHECK(opened == kMovieReady || opened == kMovieNoSequence, "fuzz: Movie_Open gave %u\n", opened);
    if (opened == kMovieReady) {
        const MovieView v = Movie_GetView();
        FUZZ_CHECK(v.open && v.width >= 1 && v.width <= kMaxPicture && v.height >= 1 && v.height <= kMaxPicture,
                   "fuzz: a movie of %u x %u\n", v.width, v.height);
        Movie_AudioOn();
        for (u32 pass = 0; pass < kPasses; ++pass) {
            const u32 ended = Movie_Advance();
            Mix_Frame(2);
            if (ended) break;
        }
    } else {
        FUZZ_CHECK(!Movie_GetView().open, "fuzz: a refused movie stayed open\n");
    }
    Movie_Close();
    FuzzGuest_Check("the movie player", {});
    Mix_Reset();
    FuzzGuest_Reset();
    return 0;
}
