// whole_files.h on Windows: a temporary file beside the target, _commit to flush
// it to the disk, MoveFileEx to put it in the target's place. Paths are UTF-8 and
// reach the system through its wide-character functions (image/files.h).
#include "tools/common/whole_files.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "image/files.h"

#include "image/files.h"

namespace {

struct Staged {
    std::string path;
    bool folder = false;
};
std::array<Staged, 16> staged_paths;
bool handlers_set = false;
unsigned counter = 0;
std::string owner = "morvain";

// Restoring the default and raising the signal again ends the process as the signal would have,
// after the staged names are gone.
void on_signal(int signal)
{
    staged_discard_all();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Handlers are installed on the first remember, that is, only once something exists to remove. A
// slot with an empty path is free.
void remember(const std::string& path, bool folder)
{
    if (!handlers_set) {
        handlers_set = true;
        // Ctrl+C, Ctrl+Break and termination: the signals the C runtime delivers
        // whose default ends the process. One that was ignored stays ignored.
#ifdef SIGBREAK
        for (int signal : {SIGINT, SIGTERM, SIGBREAK})
#else
        for (int signal : {SIGINT, SIGTERM})
#endif
            if (std::signal(signal, on_signal) == SIG_IGN)
                std::signal(signal, SIG_IGN);
    }
    for (Staged& entry : staged_paths)
        if (entry.path.empty()) {
            entry = Staged{path, folder};
            return;
        }
}

// Clears every slot holding path, so a duplicate entry goes too.
void forget(const std::string& path)
{
    for (Staged& entry : staged_paths)
        if (entry.path == path)
            entry.path.clear();
}

// ".OWNER-PID-N" beside path: short whatever path's own name, so that any name
// the file system takes can be written.
std::string unique_name(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string name = "." + owner + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    return (parent / name).string();
}

// Reads GetLastError, so it must run before any other call can change that value.
std::string last_error()
{
    return std::system_category().message(int(GetLastError()));
}

}  // namespace

void whole_files_owner(const char* program)
{
    owner = program;
}

bool file_stage(const std::string& path, std::span<const std::uint8_t> bytes, StagedFile& staged, std::string& error)
{
    // Moving a file over a device or a folder's name would put a file in its place.
    if (const char* reason = file_not_regular(path.c_str())) {
        error = "can't write \"" + path + "\": " + reason;
        return false;
    }
    staged.target = path;
    staged.temp = unique_name(path);
    // With _O_EXCL the open fails, instead of reusing the file, when the name already exists.
    const int fd = _wopen(file_wide_path(staged.temp.c_str()).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = "can't write \"" + path + "\": " + std::strerror(errno);
        staged.temp.clear();
        return false;
    }
    remember(staged.temp, false);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // _write takes an unsigned count and returns an int, so each call writes at most 1 GiB: 3
        // GiB goes out in three calls. A result of 0 or -1 stops the loop.
        const int n = _write(fd, bytes.data() + done, unsigned(std::min<std::size_t>(bytes.size() - done, 1 << 30)));
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    ok = ok && _commit(fd) == 0;
    // errno is saved before _close, which runs even after a failure and could overwrite errno. If
    // the failure was only the close, saved may be 0, and errno from the close is reported.
    const int saved = errno;
    ok = _close(fd) == 0 && ok;
    if (!ok) {
        error = "can't write \"" + path + "\": " + std::strerror(saved ? saved : errno);
        file_discard(staged);
    }
    return ok;
}

bool file_commit(StagedFile& staged, std::string& error)
{
    if (!MoveFileExW(file_wide_path(staged.temp.c_str()).c_str(), file_wide_path(staged.target.c_str()).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The message is built before file_discard so that last_error still sees MoveFileExW's
        // error.
        error = "can't write \"" + staged.target + "\": " + last_error();
        file_discard(staged);
        return false;
    }
    forget(staged.temp);
    staged.temp.clear();
    return true;
}

void file_discard(StagedFile& staged)
{
    if (staged.temp.empty())
        return;
    _wunlink(file_wide_path(staged.temp.c_str()).c_str());
    forget(staged.temp);
    staged.temp.clear();
}

std::string folder_stage(const std::string& path, std::string& error)
{
    const std::string staged = unique_name(path);
    if (_wmkdir(file_wide_path(staged.c_str()).c_str()) != 0) {
        error = "can't create \"" + path + "\": " + std::strerror(errno);
        return {};
    }
    remember(staged, true);
    return staged;
}

bool folder_commit(std::string& staged, const std::string& path, std::string& error)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when path exists, so a folder never
    // replaces another.
    if (!MoveFileExW(file_wide_path(staged.c_str()).c_str(), file_wide_path(path.c_str()).c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
        error = "can't create \"" + path + "\": " + last_error();
        return false;
    }
    forget(staged);
    staged.clear();
    return true;
}

void folder_discard(std::string& staged)
{
    if (staged.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(file_wide_path(staged.c_str())), ignored);
    forget(staged);
    staged.clear();
}

void staged_discard_all()
{
    // Files go first so that each staged folder may be empty when _wrmdir tries it; _wrmdir
    // removes only empty folders.
    for (const Staged& entry : staged_paths)
        if (!entry.path.empty() && !entry.folder)
            _wunlink(file_wide_path(entry.path.c_str()).c_str());
    for (const Staged& entry : staged_paths)
        if (!entry.path.empty() && entry.folder)
            _wrmdir(file_wide_path(entry.path.c_str()).c_str());
}

int print_help(const char* program, const char* text)
{
    errno = 0;
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: can't write the help text: %s\n", program, std::strerror(errno ? errno : EIO));
        return 1;
    }
    return 0;
}

char** program_arguments(int argc, char** argv)
{
    // The C runtime's argv is in the ANSI code page, where any other character is
    // lost ("?"): the wide command line holds every name whole.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    int count = 0;
    // When the wide command line splits into a different count than argc, the runtime's argv is
    // returned unchanged.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide || count != argc) {
        LocalFree(wide);
        return argv;
    }
    texts.assign(std::size_t(count), std::string());
    for (int i = 0; i < count; ++i) {
        // A length of -1 makes the size include the terminating null.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        texts[std::size_t(i)].resize(std::size_t(size > 0 ? size : 1));
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, texts[std::size_t(i)].data(), size, nullptr, nullptr);
        // Cuts the string at its first null, which removes the terminator the conversion wrote.
        texts[std::size_t(i)].resize(std::strlen(texts[std::size_t(i)].c_str()));
    }
    LocalFree(wide);
    pointers.clear();
    for (std::string& text : texts)
        pointers.push_back(text.data());
    // A null pointer ends the array, as it ends argv.
    pointers.push_back(nullptr);
    return pointers.data();
}

int path_stat(const std::string& path, struct stat& info)
{
    struct _stat64 wide_info;
    if (_wstat64(file_wide_path(path.c_str()).c_str(), &wide_info) != 0)
        return -1;
    // Every field other than st_mode and st_size is zero.
    info = {};
    info.st_mode = wide_info.st_mode;
    info.st_size = decltype(info.st_size)(wide_info.st_size);
    return 0;
}

int path_unlink(const std::string& path)
{
    return _wunlink(file_wide_path(path.c_str()).c_str());
}

std::string path_parent(const std::string& path)
{
    // The parent is taken from the wide path, so non-ANSI characters survive, and u8string turns
    // it back into UTF-8 bytes.
    const std::u8string parent = std::filesystem::path(file_wide_path(path.c_str())).parent_path().u8string();
    return std::string(parent.begin(), parent.end());
}
