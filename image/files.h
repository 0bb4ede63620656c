// Opening the program's input files, with a refusal that says why in one line.
// Portable C++ only: the decoders and the scene read through this.
#pragma once

#include <cstdio>
#include <span>

// Opens path for reading ("rb"). A path that is no regular file (a folder, a
// FIFO, a device) is refused before it is opened, since it would read as empty,
// wait for a writer or never end. On failure: nullptr, with the line (no
// newline) in message: "can't open \"<path>\" for reading: <reason>".
std::FILE* file_try_open(const char* path, std::span<char> message);
