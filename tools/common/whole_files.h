// Files the tools write, whole or not at all: each goes under a temporary name
// into its target's folder, is flushed to the disk, then renamed over the
// target; on any failure the temporary file is removed and the target left as
// it was. The system calls for this live in whole_files.cpp only, so that a
// port to another system swaps that one file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

// Names the program in its temporary files' names (".PROGRAM-HOST-PID-XXXXXX",
// short whatever the target's name): a later run of the same program removes
// those that a killed run of it left in the folders it writes to. Call first.
void whole_files_owner(const char* program);

// A file written under a temporary name beside its target.
struct StagedFile {
    std::string target;  // the path asked for, symbolic links followed: a link keeps pointing at it
    std::string temp;    // empty once committed or discarded
};

// Writes bytes to a new temporary file beside path's target and syncs it. On
// failure: false, nothing left behind, and the line (no program name, no
// newline) in error: "can't write \"<path>\": <reason>". A target that exists and
// is no regular file (a FIFO, a device, a folder) is refused as what it is.
bool file_stage(const std::string& path, std::span<const std::uint8_t> bytes, StagedFile& staged, std::string& error);
// Renames the staged file over its target and syncs the folder.
bool file_commit(StagedFile& staged, std::string& error);
// Removes the staged file, if any.
void file_discard(StagedFile& staged);
// Stage and commit: path then holds bytes, or is as it was.
inline bool file_write_whole(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    StagedFile staged;
    return file_stage(path, bytes, staged, error) && file_commit(staged, error);
}

// A new folder with a temporary name beside path: the place to fill before it
// is renamed to path. Empty on failure, with the line in error.
std::string folder_stage(const std::string& path, std::string& error);
// Renames the filled folder to path (which must not exist) and syncs its parent.
bool folder_commit(std::string& staged, const std::string& path, std::string& error);
// Removes the staged folder and what it holds.
void folder_discard(std::string& staged);

// Removes every staged file and folder not yet committed: after a failure the
// program cannot otherwise recover from (memory). Every signal from outside
// whose default ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGALRM, SIGUSR1, ...) does the same first, unless the program was started
// with it ignored; SIGXFSZ is ignored, so that a file too large fails its write.
void staged_discard_all();

// Writes the text on stdout and flushes it. A stream that can't take it (a full
// disk, a closed pipe) gives "<program>: can't write the help text: <reason>" on
// stderr and status 1; otherwise status 0.
int print_help(const char* program, const char* text);

// The program's arguments as its paths are held: on Windows UTF-8, from the wide
// command line, so that names outside the ANSI code page arrive whole; elsewhere
// argv itself. The result lives as long as the program.
char** program_arguments(int argc, char** argv);
// stat() and unlink() on such a path (on Windows stat fills st_mode and st_size only).
int path_stat(const std::string& path, struct stat& info);
int path_unlink(const std::string& path);
// The folder that holds path, as std::filesystem has it: "" for a bare name.
std::string path_parent(const std::string& path);
