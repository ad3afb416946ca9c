// Folders of the process: the executable's own folder, the base folder under
// which the game's files are opened, the save folder, and the one-time move of
// old save files into it. Also the case-blind lookup of one name inside a
// folder, used when the game's upper-case Windows names meet a case-sensitive
// file system.
#pragma once
#include <string>

#include <cstdint>
#include <cstdio>

inline constexpr size_t kFolderMax = 1023;  // characters of a folder (1024-byte buffers)

// The folder part of an executable path: the text before its last '/' or '\\';
// "" when that separator is the first character; "." without one.
std::string Folders_ExeFolderOf(const char* exe_path);
// The executable's folder: from /proc/self/exe, else from argv[0], else ".".
std::string Folders_ExeFolder(const char* argv0);

// The base folder. With a Data folder argument: its parent (trailing separators
// dropped first, never the first character; "/" when the only separator left is
// the first character, "." without one). Without: the exe folder when Path is
// empty, Path itself when it starts with a separator or a drive letter and
// colon, else exe folder + "/" + Path. At most kFolderMax characters.
std::string Folders_BaseFolder(const char* data_arg, const std::string& path, const std::string& exe_folder);

// The default save folder of a base folder: "<base>/saves".
std::string Folders_DefaultSaveFolder(const std::string& base_folder);
// Creates a folder; an existing one is fine. False when it cannot be had.
bool Folders_MakeDir(const std::string& folder) noexcept;
// Moves the old save files "SAVE00.DAT".."SAVE99.DAT" of the base folder into
// the save folder, each only when the save folder has no file of that name
// (so a save there is never overwritten), with one stderr line per file moved.
// Returns the number moved.
std::int32_t Folders_MoveOldSaves(const std::string& base_folder, const std::string& save_folder);

// The entry of a folder named like `name`: `name` itself when it exists, else
// an entry whose name differs only in case (the smallest such name, so the
// choice never depends on the directory order). Empty when there is none.
std::string Folders_FindCaseBlind(const std::string& folder, const std::string& name);

// The end of a safe file write: flushes the stream, syncs it to the disk and
// closes it; false when any of these fails (the stream is closed in any case).
bool Folders_CommitFile(std::FILE* f) noexcept;
// Moves `from` over `to` in one step (rename, replacing an existing file or
// any other non-folder entry) and syncs the folder so the new name lasts;
// false only when the move fails. A folder sync that fails after the move is
// best effort: one stderr line, and the file counts as in place.
bool Folders_ReplaceFile(const std::string& from, const std::string& to) noexcept;
// Creates the temporary of a safe file write: removes any old entry of that
// name (a link itself, never what it points to), then creates the file
// exclusively without following links. nullptr, with one stderr line, when
// the old entry cannot be removed (a folder) or the file cannot be made.
std::FILE* Folders_CreateTemporary(const std::string& path) noexcept;
// Opens a file to read without blocking on it: a FIFO or another entry that
// is not a regular file opens at once and stays non-blocking (it reads as
// empty, so a save of that name shows as broken); nullptr when it cannot be
// opened.
std::FILE* Folders_OpenRead(const std::string& path) noexcept;
// fopen of a UTF-8 path (on Windows through the wide call, so any folder name
// works).
std::FILE* Folders_Open(const std::string& path, const char* mode) noexcept;
// remove of a UTF-8 path.
bool Folders_Remove(const std::string& path) noexcept;
// Opens a regular file to read, never waiting on the entry: a FIFO, a device
// or a folder is refused like a missing file (nullptr).
std::FILE* Folders_OpenRegular(const std::string& path) noexcept;
// An open stream's position in bytes, 64-bit on every platform (ftell's long
// is 32 bits on 64-bit Windows); -1 when it has none.
std::int64_t Folders_Tell(std::FILE* f) noexcept;
// fseek to a 64-bit offset from SEEK_SET, SEEK_CUR or SEEK_END; whether it moved.
bool Folders_Seek(std::FILE* f, std::int64_t offset, int origin) noexcept;
// The size of an open stream's file in bytes, 64-bit on every platform (a
// file of 4 GiB and more keeps its whole size); its position does not
// change. -1 when the stream cannot seek.
std::int64_t Folders_StreamSize(std::FILE* f) noexcept;
