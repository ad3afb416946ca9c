// Executable, base and save folders; the old-save move; case-blind names.
#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/win_utf8.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
bool IsSep(char c) noexcept { return c == '/' || c == '\\'; }

// Position of the last '/' or '\\' of a text, or npos.
size_t LastSep(const std::string& s) noexcept { return s.find_last_of("/\\"); }

// A text cut to the folder buffers' length.
std::string Bounded(const char* s) { return std::string(s, strnlen(s, kFolderMax)); }

#ifndef _WIN32
bool Exists(const std::string& path) noexcept {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
#endif

// Renames a file; false when it cannot, or (on Windows) when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to) noexcept {
#ifdef _WIN32
    return MoveFileExW(Win_Wide(from).c_str(), Win_Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}
}  // namespace

// The text before the last separator; "" for a leading one; "." for none.
std::string Folders_ExeFolderOf(const char* exe_path) {
    if (!exe_path) return ".";
    const std::string s = Bounded(exe_path);
    const size_t sep = LastSep(s);
    if (sep == std::string::npos) return ".";
    return s.substr(0, sep);
}

// The running executable's own path, argv[0] when the system gives none.
std::string Folders_ExeFolder(const char* argv0) {
#ifdef _WIN32
    // The wide form: the ANSI one cannot give a folder outside the code page.
    wchar_t wide[1024] = {};
    DWORD n = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
    if (n >= sizeof wide / sizeof wide[0]) n = 0;  // cut off: not a usable path
    const std::string path = Win_Utf8(wide, static_cast<int>(n));
    if (!path.empty() && path.size() <= kFolderMax) return Folders_ExeFolderOf(path.c_str());
#else
    char buf[1024] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof buf)) n = 0;
    buf[n] = '\0';
    if (buf[0] != '\0') return Folders_ExeFolderOf(buf);
#endif
    return Folders_ExeFolderOf(argv0);
}

// The parent of the Data folder argument, or the folder [Assets] Path names.
std::string Folders_BaseFolder(const char* data_arg, const std::string& path, const std::string& exe_folder) {
    if (data_arg) {
        std::string s = Bounded(data_arg);
        while (s.size() > 1 && IsSep(s.back())) s.pop_back();
        const size_t sep = LastSep(s);
        if (sep == std::string::npos) return ".";
        if (sep == 0) return "/";
        return s.substr(0, sep);
    }
    if (path.empty()) return exe_folder.substr(0, kFolderMax);
    if (IsSep(path[0]) || (path.size() >= 2 && path[1] == ':')) return path.substr(0, kFolderMax);
    return (exe_folder + "/" + path).substr(0, kFolderMax);
}

std::string Folders_DefaultSaveFolder(const std::string& base_folder) { return base_folder + "/saves"; }

// mkdir with an existing folder counted as success.
bool Folders_MakeDir(const std::string& folder) noexcept {
#ifdef _WIN32
    const std::wstring w = Win_Wide(folder);
    if (CreateDirectoryW(w.c_str(), nullptr)) return true;
    // The caller reports errno, as mkdir leaves it on Linux; the Windows call sets none.
    const DWORD error = GetLastError();
    switch (error) {
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: errno = EACCES; break;
        case ERROR_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO; break;
    }
    // Already there counts only when it is a folder (a file of that name is not).
    if (error != ERROR_ALREADY_EXISTS) return false;
    const DWORD attr = GetFileAttributesW(w.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
#else
    if (mkdir(folder.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Moves each old SAVE%02d.DAT of the base folder that the save folder lacks.
// Both sides are looked up case-blind: a "save03.dat" already in the saves
// folder counts as present, so the older file never shadows it.
std::int32_t Folders_MoveOldSaves(const std::string& base_folder, const std::string& save_folder) {
    std::int32_t moved = 0;
    for (int slot = 0; slot < 100; ++slot) {
        char name[16];
        std::snprintf(name, sizeof name, "SAVE%02d.DAT", slot);
        if (!Folders_FindCaseBlind(save_folder, name).empty()) continue;
        const std::string old_name = Folders_FindCaseBlind(base_folder, name);
        if (old_name.empty()) continue;
        const std::string from = base_folder + "/" + old_name;
        const std::string to = save_folder + "/" + name;
        if (RenameNoReplace(from, to)) {
            std::fprintf(stderr, "save SAVE%02d.DAT moved into %s\n", slot, save_folder.c_str());
            ++moved;
        }
    }
    return moved;
}

// Exact name first; otherwise the smallest entry equal to it without regard to case.
std::string Folders_FindCaseBlind(const std::string& folder, const std::string& name) {
    if (name.empty()) return {};
#ifdef _WIN32
    // The file system is case-blind already; the entry's own spelling is
    // asked for, as on Linux. A wildcard would make it a pattern: no match.
    if (name.find_first_of("*?") != std::string::npos) return {};
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(Win_Wide(folder + "/" + name).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    return Win_Utf8(found.cFileName);
#else
    if (Exists(folder + "/" + name)) return name;
    const std::string dir = folder.empty() ? std::string("/") : folder;
    DIR* d = opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    closedir(d);
    return best;
#endif
}

bool Folders_CommitFile(std::FILE* f) noexcept {
    if (!f) return false;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    return std::fclose(f) == 0 && ok;
}

bool Folders_ReplaceFile(const std::string& from, const std::string& to) noexcept {
#ifdef _WIN32
    return MoveFileExW(Win_Wide(from).c_str(), Win_Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The folder entry itself is asked to reach the disk. The file is in place
    // once the rename has succeeded, so a folder that cannot be opened or
    // synced (some file systems refuse a folder's fsync) is only reported.
    const size_t slash = to.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!synced)
        std::fprintf(stderr, "%s is in place, but its folder could not be synced: %s\n", to.c_str(),
                     std::strerror(error));
    return true;
#endif
}

std::FILE* Folders_CreateTemporary(const std::string& path) noexcept {
    // An old temporary goes first: a link is removed, never followed; a
    // folder is never removed.
#ifdef _WIN32
    if (_wunlink(Win_Wide(path).c_str()) != 0 && errno != ENOENT) {
#else
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
#endif
        std::fprintf(stderr, "%s cannot be removed: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
#ifdef _WIN32
    const int fd = _wopen(Win_Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
    if (fd < 0) {
        std::fprintf(stderr, "%s cannot be created: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
#ifdef _WIN32
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
#else
    std::FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
#endif
    return f;
}

namespace {
// Opens a file to read without waiting on the entry. A regular file reads as
// usual; anything else is refused when `regular_only`, else kept (non-blocking
// on Linux, so a FIFO reads as empty instead of waiting for a writer).
std::FILE* OpenToRead(const std::string& path, bool regular_only) noexcept {
#ifdef _WIN32
    std::FILE* f = Folders_Open(path, "rb");
    if (!f && !regular_only) {
        // Windows opens no folder as a file. Where Linux opens one and its
        // reads fail, a folder here reads as the empty device, so a folder
        // named like a save shows as a broken save on both, never as a free
        // slot.
        const DWORD attr = GetFileAttributesW(Win_Wide(path).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) f = _wfopen(L"NUL", L"rb");
    }
    if (!f || !regular_only) return f;
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(f);
        return nullptr;
    }
    return f;
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || (regular_only && !S_ISREG(st.st_mode))) {
        close(fd);
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
#endif
}
}  // namespace

std::FILE* Folders_OpenRead(const std::string& path) noexcept { return OpenToRead(path, false); }

std::FILE* Folders_OpenRegular(const std::string& path) noexcept { return OpenToRead(path, true); }

std::FILE* Folders_Open(const std::string& path, const char* mode) noexcept {
#ifdef _WIN32
    return _wfopen(Win_Wide(path).c_str(), Win_Wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool Folders_Remove(const std::string& path) noexcept {
#ifdef _WIN32
    return _wremove(Win_Wide(path).c_str()) == 0;
#else
    return std::remove(path.c_str()) == 0;
#endif
}

std::int64_t Folders_Tell(std::FILE* f) noexcept {
    if (!f) return -1;
#ifdef _WIN32
    return _ftelli64(f);
#else
    static_assert(sizeof(off_t) == 8, "64-bit file offsets");
    return ftello(f);
#endif
}

bool Folders_Seek(std::FILE* f, std::int64_t offset, int origin) noexcept {
    if (!f) return false;
#ifdef _WIN32
    return _fseeki64(f, offset, origin) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), origin) == 0;
#endif
}

// Tell, seek to the end, tell, seek back.
std::int64_t Folders_StreamSize(std::FILE* f) noexcept {
    const std::int64_t here = Folders_Tell(f);
    if (here < 0 || !Folders_Seek(f, 0, SEEK_END)) return -1;
    const std::int64_t end = Folders_Tell(f);
    Folders_Seek(f, here, SEEK_SET);
    return end;
}
