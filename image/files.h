// Opening the program's input files, with a refusal that says why in one line.
// Portable C++ only: the decoders and the scene read through this.
#pragma once

#include <cstdio>
#include <span>

// What a path names when it exists and is no regular file, links followed: "it
// is a folder, not a file", "it is a FIFO (named pipe), not a file", "it is a
// device, not a file", ...; nullptr for a regular file or for nothing at all.
const char* file_not_regular(const char* path);

// Opens path for reading ("rb"); on Windows path is UTF-8 (below). A path that
// is no regular file (a folder, a FIFO, a device) is refused before it is
// opened, since it would read as empty, wait for a writer or never end. On
// failure: nullptr, with the line (no newline) in message: "can't open \"<path>\" for reading: <reason>".
std::FILE* file_try_open(const char* path, std::span<char> message);

#ifdef _WIN32
#include <string>
// On Windows paths are UTF-8, so that any name reaches the system whole through
// its wide-character functions; a path that is no valid UTF-8 is taken in the
// ANSI code page, as the system's own narrow functions take it.
std::wstring file_wide_path(const char* path);
#endif
