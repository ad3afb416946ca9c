// Writes the seed corpora of the fuzz targets, made by the tests' own fixture
// makers: JPEG pictures from libjpeg, WAV images from their parts, MPEG audio
// from the ffmpeg command and the bit-by-bit layer I maker, names and
// configuration texts written here, and the game's own data (saves, room and
// camera files, scripts, models, demos) from the road's Data folder maker.
// Nothing comes from the game's own files.
//
//   fuzz_seeds CORPUS [target]   writes CORPUS/<target>/seed-* (every target without one)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/save_file.h"
#include "fuzz/fuzz_play_split.h"
#include "guest/loader.h"
#include "state/progress_block.h"
#include "state/save_records.h"
#include "support/audio_makers.h"
#include "support/data_files.h"
#include "support/jpeg_maker.h"
#include "support/movie_maker.h"
#include "support/road_folder.h"
#include "support/room_files.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<u8>;
using Seeds = std::vector<Bytes>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Configuration: config.ini, then the numeric variables and the arguments,
// each after a zero byte.
Seeds ConfigSeeds() {
    const auto join = [](std::vector<std::string> pieces) {
        std::string s;
        for (size_t i = 0; i < pieces.size(); ++i) s += (i ? std::string(1, '\0') : "") + pieces[i];
        return Text(s);
    };
    return {
        join({"[Display]\nScale=3\nFullScreen=1\n[Assets]\nPath=Game\n[Game]\nOriginal=1\n"}),
        join({"[display]\r\n  scale = 4 ; c\r\n# x\n[Assets]\nPath = C:\\Games\\Set  \n", "2", "100", "5", "3"}),
        join({"[Display\nScale=99999999999\n[Game]\nOriginal=-2147483649\n", " -7x", "+3", "", "2147483648"}),
        join({"[Assets]\nPath=" + std::string(1100, 'p') + "\n" + std::string(1200, ';') + "\nScale=2\n"}),
        join({"", "1", "2", "3", "4", "/games/set/Data", "600", "100:20", "200-260:800", "5-:1", "x:1"}),
        join({"[Assets]\nPath=/abs", "", "", "", "", "Data", "-3", "1-2:ffffffffff", "99999999999:1"}),
    };
}

// Room background pictures: the decoder's own kind at several sizes and
// settings, and the kinds it refuses.
Seeds JpegSeeds() {
    Seeds s;
    const auto add = [&](int w, int h, JpegOptions o) { s.push_back(JpegEncode(MakeTestPicture(w, h, w + h), o)); };
    add(320, 240, {});
    add(16, 16, {.quality = 95});
    add(64, 48, {.quality = 40, .optimise = true});
    add(33, 17, {.quality = 60});
    add(48, 32, {.wide_quant = true});
    add(32, 32, {.restart_interval = 2});
    add(32, 32, {.progressive = true});
    add(32, 32, {.greyscale = true});
    add(32, 32, {.luma_h = 1, .luma_v = 1});
    std::array<uint16_t, 64> quant;
    quant.fill(1);
    s.push_back(JpegEncodeCoefficients(32, 16, quant, [](int c, int bx, int by, JpegBlock& b) {
        b.fill(0);
        b[0] = static_cast<int16_t>(c ? -1000 : 1000);
        b[63] = static_cast<int16_t>(bx - by);
    }));
    Bytes cut = s[0];
    cut.resize(cut.size() / 2);
    s.push_back(cut);
    return s;
}

// WAV images: canonical ones and the header oddities the loader tolerates.
Seeds WavSeeds() {
    using namespace audio_makers;
    const Bytes mono = PcmBytes(TonePcm(22050, 1, 200, {440}, 8000));
    Seeds s;
    s.push_back(PcmWav(TonePcm(22050, 1, 200, {440}, 8000), 22050, 1));
    s.push_back(PcmWav(TonePcm(44100, 2, 150, {300, 500}, 9000), 44100, 2));
    WavParts w;
    w.bits = 8;
    w.data = Bytes(300, 0x90);
    s.push_back(BuildWav(w));
    w = {};
    w.fmt_size = 18;
    w.before = {{"LIST", Bytes(10, 'a')}, {"fact", Bytes(4, 0)}};
    w.data = mono;
    s.push_back(BuildWav(w));
    w = {};
    w.channels = 0;
    w.rate = 0;
    w.data = mono;
    w.data_size = 0x7FFFFFF0u;
    s.push_back(BuildWav(w));
    w = {};
    w.has_data = false;
    s.push_back(BuildWav(w));
    w = {};
    w.channels = 7;
    w.bits = 24;
    w.data = Bytes(100, 1);
    s.push_back(BuildWav(w));
    Bytes header = PcmWav({0, 0}, 22050, 1);
    header.resize(36);
    s.push_back(header);
    return s;
}

// MPEG audio: layer I made bit by bit, layers II and III from the ffmpeg
// command (skipped with a note when it cannot be run), and a change of layer.
Seeds Mp3Seeds() {
    using namespace audio_makers;
    Seeds s;
    s.push_back(Layer1Image(4, 7));
    if (!HaveFfmpeg()) {
        std::fprintf(stderr, "fuzz_seeds: no ffmpeg command: only layer I seeds for mp3\n");
        return s;
    }
    const auto encode = [&](u32 rate, u16 channels, const std::string& args) {
        const Bytes wav = PcmWav(TonePcm(rate, channels, rate / 8, {440, 660}, 8000), rate, channels);
        if (auto b = FfmpegEncode(wav, args)) s.push_back(*b);
    };
    encode(22050, 1, Mp3Args(32));
    encode(44100, 2, Mp3Args(64));
    encode(16000, 1, Mp3Args(8));   // MPEG-2 layer III
    encode(11025, 1, Mp3Args(8));   // MPEG-2.5 layer III
    encode(32000, 2, Mp2Args(64));  // layer II
    if (s.size() > 2) {
        Bytes mixed = s[0];
        mixed.insert(mixed.end(), s[1].begin(), s[1].end());
        mixed.insert(mixed.end(), s[0].begin(), s[0].end());
        s.push_back(mixed);
    }
    return s;
}

// Guest file names: the game's own kinds and the ones that must be refused.
Seeds GuestPathSeeds() {
    Seeds s;
    for (const char* n :
         {"data\\CORE.DAT", "DATA\\stage1.dat", "data\\X", "SAVE03.DAT", "save00.dat", "SAVE01.DAT", "Speech\\0001.DAT",
          "movie\\open.dat", "..\\x", "data\\..\\..\\etc\\passwd", "C:\\WINDOWS\\x", "\\\\server\\share\\x",
          "data//\\\\x", ".\\data\\.\\CORE.DAT", "data\\CORE.DAT\\more", "save\\x", "/etc/passwd"}) {
        Bytes b = Text(n);
        b.push_back(0);
        s.push_back(b);
    }
    s.push_back(Text("data\\CORE.DAT"));  // no terminator: runs into the end of guest memory
    s.push_back(Text("data\\" + std::string(300, 'a') + "\\b"));
    s.push_back(Text("x" + std::string(1100, '\\')));
    s.push_back(Text(std::string(1023, 'n') + std::string(1, '\0')));
    return s;
}

// Directory files with every chunk kind, as the loader's tests make them.
Seeds LoaderSeeds() {
    const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    std::vector<u16> pixels(64 * 40);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u16>(i * 37);
    std::vector<i16> tone(100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<i16>(i * 300 - 15000);
    const std::string bank = BankData({WavImage(22050, tone), WavImage(11025, {1, 2, 3})});
    const Bytes layer1 = audio_makers::Layer1Image(3, 5);
    const std::string mp3(layer1.begin(), layer1.end());
    std::string text;
    for (int i = 0; i < 60; ++i) text += "packed data packs well, ";
    Seeds s;
    s.push_back(bytes(ChunkFile({CopyChunk(0x600000, "core data"), TilesChunk(0, 0, 64, 32, TileImage(64, 32, pixels)),
                                 ClutChunk(0, 500, 256, 1, PixelBytes(std::vector<u16>(256, 0x7FFF))),
                                 BankChunk(2, bank), StreamChunk(1, mp3, 1), UnpackChunk(0x640000, LzssEncode(text)),
                                 TextureChunk(256, 256, 64, 40, LzssEncode(TileImage(64, 40, pixels))),
                                 PcBufferChunk(std::string(392 * 3, 'g'))})));
    s.push_back(bytes(ChunkFile({TilesChunk(832, 640, 64, 64, TileImage(64, 64, std::vector<u16>(64 * 64, 5))),
                                 TilesChunk(768, 0, 128, 256, std::string(2048, 'r'))},
                                false)));
    s.push_back(bytes(
        ChunkFile({CopyChunk(0x610000, "a"), {9, 0, 0, std::string(10, 'k'), 0x10000}, CopyChunk(0x620000, "tail")},
                  false)));
    std::vector<DataChunk> many;
    for (u32 i = 0; i < kChunkEntries; ++i) many.push_back(CopyChunk(0x600000 + 16 * i, std::string(1, 'a' + i % 26)));
    s.push_back(bytes(ChunkFile(many, false)));
    s.push_back(bytes(ChunkFile({UnpackChunk(0x7F0000, std::string("\x00\x01\xF0\x01\xF0", 5))}, false)));
    s.push_back(bytes(ChunkFile({})));
    Bytes one = bytes(ChunkFile({CopyChunk(0x600000, "x")}, false));
    s.push_back(one);
    return s;
}

// Short movies from the ffmpeg command: sizes, rates, with and without
// sound, sound alone, and one cut short.
Seeds MovieSeeds() {
    namespace mm = movie_maker;
    Seeds s;
    if (!mm::HaveFfmpeg()) {
        std::fprintf(stderr, "fuzz_seeds: no ffmpeg command: no seeds for movie\n");
        return s;
    }
    TempFolder tmp;
    const auto make = [&](mm::MovieRecipe recipe) {
        const std::string path = tmp / "m.mpg";
        if (!mm::MakeMovie(path, recipe)) return;
        const std::string b = ReadFile(path);
        s.push_back(Bytes(b.begin(), b.end()));
    };
    make({.width = 64, .height = 48, .seconds = 0.5, .audio_rate = 32000, .audio_channels = 1, .video_kbps = 200});
    make({.width = 320, .height = 240, .seconds = 0.2, .audio_rate = 44100, .video_kbps = 300});
    make({.width = 32, .height = 32, .fps = 15, .seconds = 0.5, .audio_rate = 0, .video_kbps = 100});
    make({.seconds = 0.3, .audio_rate = 32000, .video = false});
    if (!s.empty()) {
        Bytes cut = s[0];
        cut.resize(cut.size() / 2);
        s.push_back(cut);
    }
    return s;
}

// The same bytes cut short and grown by a zero byte.
void AddCutAndGrown(Seeds& s, Bytes b) {
    s.push_back(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2)));
    Bytes grown = b;
    grown.push_back(0);
    s.push_back(grown);
}

// Saves from the game's own builder: rooms, clear counts, difficulties and
// points; then a broken sum, one cut short, one grown, all zero.
Seeds SaveSeeds() {
    Seeds s;
    const auto add = [&](std::string b) {
        if (!b.empty()) s.push_back(Bytes(b.begin(), b.end()));
    };
    add(Road_SaveImage(0, 5, 1, 1, 0));
    add(Road_SaveImage(1500, 5, 1, 2, 1, 2, 9000));
    add(Road_SaveImage(7, 5, 2, 3, 3, 0, 7));
    if (s.empty()) return s;
    Bytes bad = s[0];
    bad[600] ^= 0x40;
    s.push_back(bad);
    AddCutAndGrown(s, s[0]);
    s.push_back(Bytes(kSaveImageSize, 0));
    return s;
}

// The road's Data folders of a few runs, written once for every target that
// takes its files.
struct RoadSeedFolder {
    TempFolder base;
    RoadFolder road;
};
const std::vector<std::unique_ptr<RoadSeedFolder>>& RoadSeedFolders() {
    static std::vector<std::unique_ptr<RoadSeedFolder>> folders;
    if (!folders.empty()) return folders;
    std::vector<RoadOptions> runs(5);
    runs[1].item_area = runs[1].low_health = true;
    runs[2].placed = 2;
    runs[3].blink_quad = runs[3].key_item_area = true;
    runs[4].effect_sprite = runs[4].destination = true;
    for (const RoadOptions& o : runs) {
        auto f = std::make_unique<RoadSeedFolder>();
        f->road = WriteRoadFolder(f->base.path(), o);
        if (f->road.error.empty()) folders.push_back(std::move(f));
        else std::fprintf(stderr, "fuzz_seeds: a road folder could not be made: %s\n", f->road.error.c_str());
    }
    return folders;
}
Bytes RoadFile(const std::unique_ptr<RoadSeedFolder>& f, const std::string& name) {
    const std::string b = ReadFile(f->road.data + "/" + name);
    return Bytes(b.begin(), b.end());
}

// Room scripts: each road room's script block, from its place in the room file on.
Seeds ScriptSeeds() {
    Seeds s;
    for (const auto& f : RoadSeedFolders()) {
        for (const auto& [name, at] :
             {std::pair{"ST101.DAT", f->road.room1_script}, {"ST102.DAT", f->road.room2_script}}) {
            const Bytes file = RoadFile(f, name);
            const size_t from = kChunkAlign + (at - kRoomFileBase);
            if (at >= kRoomFileBase && from < file.size())
                s.push_back(Bytes(file.begin() + static_cast<std::ptrdiff_t>(from), file.end()));
        }
    }
    return s;
}

// Room and camera files of the road's rooms, joined as the room target splits them.
Seeds RoomSeeds() {
    Seeds s;
    for (const auto& f : RoadSeedFolders())
        for (const char* room : {"ST101", "ST102"}) {
            const Bytes dat = RoadFile(f, std::string(room) + ".DAT"), dbs = RoadFile(f, std::string(room) + ".DBS");
            const std::string joined = FuzzPlay_Join(std::string(dat.begin(), dat.end()),
                                                     std::string(dbs.begin(), dbs.end()));
            s.push_back(Bytes(joined.begin(), joined.end()));
        }
    if (!s.empty()) AddCutAndGrown(s, s[0]);
    return s;
}

// Creature model files: the raptor's, and the TRex's and the Ovi's in its place.
Seeds ModelSeeds() {
    Seeds s;
    for (const RoadCreature& c : Road_Creatures()) {
        const std::string b = Road_CreatureDat(c);
        s.push_back(Bytes(b.begin(), b.end()));
    }
    AddCutAndGrown(s, s[0]);
    return s;
}

// Demo files: the road's still one, one walking and turning with presses, one
// in room 2, one cut short.
Seeds DemoSeeds() {
    Seeds s;
    const std::string still = Road_DemoRecord();
    s.push_back(Bytes(still.begin(), still.end()));
    Bytes walk = s[0];
    for (size_t e = 4 + 1120, i = 0; e + 16 <= walk.size(); e += 16, ++i) {
        const u16 held = static_cast<u16>(i % 90 < 60 ? 0x1000 : 0x8000),
                  pressed = static_cast<u16>(i % 37 == 0 ? 0x20 : 0);
        std::memcpy(&walk[e], &held, 2);
        std::memcpy(&walk[e + 2], &pressed, 2);
    }
    s.push_back(walk);
    Bytes room2 = s[0];
    room2[4 + offsetof(ProgressBlock, room)] = 2;
    s.push_back(room2);
    AddCutAndGrown(s, s[0]);
    return s;
}

// Every target and its seeds.
const std::vector<std::pair<const char*, std::function<Seeds()>>>& Targets() {
    static const std::vector<std::pair<const char*, std::function<Seeds()>>> t = {
        {"config", ConfigSeeds},        {"jpeg", JpegSeeds},     {"wav", WavSeeds},     {"mp3", Mp3Seeds},
        {"guest_path", GuestPathSeeds}, {"loader", LoaderSeeds}, {"movie", MovieSeeds}, {"save", SaveSeeds},
        {"script", ScriptSeeds},        {"room", RoomSeeds},     {"model", ModelSeeds}, {"demo", DemoSeeds},
    };
    return t;
}

// Writes one target's seeds as seed-000, seed-001, ...
bool WriteSeeds(const std::string& folder, const Seeds& seeds) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%03zu", i);
        std::ofstream f(folder + name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        if (!f) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS [target]\n");
        return 2;
    }
    bool known = false;
    for (const auto& [name, make] : Targets()) {
        if (argc == 3 && std::strcmp(argv[2], name) != 0) continue;
        known = true;
        if (!WriteSeeds(std::string(argv[1]) + "/" + name, make())) {
            std::fprintf(stderr, "fuzz_seeds: cannot write the seeds of %s\n", name);
            return 1;
        }
    }
    if (!known) {
        std::fprintf(stderr, "fuzz_seeds: no target %s\n", argv[2]);
        return 2;
    }
    return 0;
}
