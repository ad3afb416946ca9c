// Fuzz target of the host file API's name mapping. The input is a guest file
// name: mapped with buffers of every telling size (the full path buffer, the
// exact length of the result, one byte less), each allocated to its size so
// that a write past it is caught, and then opened through Disc_Open from the
// top of guest memory, where a name without its terminator runs into the
// end. A mapped path always lies under the base folder or the save folder.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_guest.h"
#include "guest/file_api.h"
#include "support/temp_folder.h"

namespace {

TempFolder* g_root = nullptr;
std::string g_base, g_save;

// Whether path is folder itself or lies inside it without a ".." part.
bool Under(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) return false;
    size_t at = folder.size() + 1;
    while (at <= path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (path.compare(at, end - at, "..") == 0 && end - at == 2) return false;
        at = end + 1;
    }
    return true;
}

// Maps name into a buffer of exactly size bytes; the result or false.
bool MapInto(const char* name, size_t size, std::string* out) {
    std::unique_ptr<char[]> buf(new char[size]);
    const bool ok = MapGuestPath(name, buf.get(), size);
    if (ok) {
        const size_t len = strnlen(buf.get(), size);
        FUZZ_CHECK(len < size, "fuzz: MapGuestPath left no terminator in %zu bytes\n", size);
        *out = buf.get();
    }
    return ok;
}

}  // namespace

// A base folder with the usual layout, a separate save folder, one guest machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = new TempFolder();
    FUZZ_CHECK(!g_root->path().empty(), "fuzz: no temporary folder\n");
    g_base = *g_root / "base";
    g_save = *g_root / "savedir";
    for (const char* f : {"Data/CORE.DAT", "DATA/STAGE1.DAT", "data/x", "Speech/0001.DAT", "movie/OPEN.dat"})
        FUZZ_CHECK(WriteFile(g_base + "/" + f, "x"), "fuzz: cannot make %s\n", f);
    FUZZ_CHECK(WriteFile(g_save + "/SAVE00.DAT", "s") && WriteFile(g_base + "/SAVE01.DAT", "s"),
               "fuzz: cannot make the saves\n");
    FileApi_SetBaseFolder(g_base);
    FileApi_SetSaveFolder(g_save);
    FuzzGuest_Start();
    FuzzGuest_Snapshot();
    return 0;
}

// Maps and opens one name, then checks the results and guest memory.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string path;
    if (MapInto(name.c_str(), kDiscPathMax, &path)) {
        FUZZ_CHECK(Under(path, g_base) || Under(path, g_save), "fuzz: \"%s\" mapped outside the folders: %s\n",
                   name.c_str(), path.c_str());
        std::string again;
        FUZZ_CHECK(MapInto(name.c_str(), path.size() + 1, &again) && again == path,
                   "fuzz: \"%s\" does not map into a buffer of its own length\n", name.c_str());
        FUZZ_CHECK(!MapInto(name.c_str(), path.size(), &again), "fuzz: \"%s\" mapped into too small a buffer\n",
                   name.c_str());
    } else {
        MapInto(name.c_str(), 1 + size % 97, &path);
    }

    const GuestAddr a = FuzzGuest_PlaceInput(data, size);
    const i32 slot = Disc_Open(a);
    if (slot >= 0) Disc_Close(slot);
    FuzzGuest_Check("Disc_Open", {});
    FuzzGuest_Reset();
    return 0;
}
