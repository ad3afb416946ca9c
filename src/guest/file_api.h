// The host file API: the game names its files with relative Windows paths held
// in guest memory ("data\\CORE.DAT", "SAVE03.DAT"). MapGuestPath turns such a
// name into a host path under the base folder (or, for save names, the save
// folder), and the Disc_ calls give the game 16 file slots over buffered
// streams whose reads are retried on short counts.
//
// Every part of a name is looked up without regard to case, so the folder on
// disk may be "Data" or "DATA" and the names upper or lower case. A part ".."
// or a drive letter opens nothing, so a name from data never leaves its
// folder, and a name whose host path does not fit its buffer opens nothing
// instead of a cut-off name.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "guest/types.h"

inline constexpr i32 kDiscSlots = 16;
inline constexpr size_t kDiscNameMax = 64;     // bytes of a slot's name with its terminator
inline constexpr size_t kDiscPartMax = 255;    // characters of one part of a mapped name
inline constexpr size_t kDiscPathMax = 4096;   // bytes of a host path built for an open
inline constexpr size_t kGuestNameMax = 1024;  // bytes of a guest file name with its terminator

// The folders names are opened under (start-up sets them once). An empty save
// folder means none: save names then go under the base folder too.
void FileApi_SetBaseFolder(const std::string& folder);
void FileApi_SetSaveFolder(const std::string& folder);
const std::string& FileApi_BaseFolder() noexcept;

// Writes the host path of a guest file name into out (size bytes): the save
// folder for a name without any separator whose first four characters are
// "save" in any case, else the base folder; then "/part" for each part of the
// name (runs of '\\' and '/' separate parts and make no empty ones; a part is
// cut after 255 characters, the rest becoming the next part), each part
// spelled as the matching entry on disk, or as given when there is none.
// False, with nothing usable in out, for a ".." or drive-letter part or when
// the path does not fit.
bool MapGuestPath(const char* name, char* out, size_t size) noexcept;

// Opens the guest-named file at guest address a for reading in the first free
// slot: the slot 0..15, or -1 when there is no free slot or no such file.
i32 Disc_Open(GuestAddr a) noexcept;
// Reads n bytes into guest memory at a (DiscRead); the bytes read. A range
// running past the end of guest memory is cut there, with one stderr line.
u32 Disc_ReadGuest(i32 slot, GuestAddr a, u32 n) noexcept;
// Size of the slot's file in bytes, all 64 bits of it (0 for a closed slot
// or a stream that cannot seek); its position does not change.
u64 Disc_Size(i32 slot) noexcept;
// Seeks from the start (0), the current position (1) or the end (2); 0 on
// success.
i32 Disc_Seek(i32 slot, i32 offset, i32 whence) noexcept;
i32 Disc_SeekStart(i32 slot, i32 offset) noexcept;
// Closes the slot's stream when open, frees the slot and clears its name.
// A slot of Disc_Create is flushed, synced and closed and its temporary file
// moved over the final name; any failure there (or a short write before)
// removes the temporary and leaves the old file. True when a read slot was
// open or a written file is in place.
bool Disc_Close(i32 slot) noexcept;
// Opens a file for writing in the first free slot and keeps the guest name
// (at most 63 characters) with it; -1 on failure. Nothing is written under
// the final name: the bytes go to "<final name>.tmp" beside it (the final
// name matched without regard to case, else the spelling given), and only
// Disc_Close puts them in place.
i32 Disc_Create(GuestAddr a) noexcept;
// Writes n bytes from guest memory at a; the bytes written, 0 when the slot
// is not open. A range running past the end of guest memory is cut there.
// A short count is remembered: the close then refuses the file.
u32 Disc_Write(i32 slot, GuestAddr a, u32 n) noexcept;

// Reads n bytes, retrying a short read up to 4 times from the same position
// while the stream is not at its end; "disc: a read of %u bytes failed\n" on
// stderr when the error persists. Returns the count of the last read.
size_t DiscRead(void* buffer, size_t n, std::FILE* stream) noexcept;

// Read retries so far.
u32 Disc_RetryCount() noexcept;
// The guest name kept with a slot opened by Disc_Create ("" otherwise).
const char* Disc_SlotName(i32 slot) noexcept;
// Closes every slot (a fresh file table for tests).
void Disc_CloseAll() noexcept;
