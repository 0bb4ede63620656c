// POSIX: mkstemp, fsync, rename, and the signal handler that clears up after them.
#include "tools/common/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// What is staged and not yet committed: files first removed, then folders.
// Plain pointers to copies of the paths, so that the signal handler reads them
// without allocating.
struct Staged {
    char* path;
    bool folder;
};
std::array<Staged, 32> staged_paths{};
bool handlers_set;

void on_signal(int signal)
{
    staged_discard_all();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void set_handlers()
{
    if (handlers_set)
        return;
    handlers_set = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, on_signal);
    // A file size limit would end the process in the middle of a write, with the
    // temporary file left; ignored, the write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

void remember(const std::string& path, bool folder)
{
    set_handlers();
    for (Staged& entry : staged_paths)
        if (!entry.path) {
            entry.folder = folder;
            entry.path = strdup(path.c_str());
            return;
        }
}

void forget(const std::string& path)
{
    for (Staged& entry : staged_paths)
        if (entry.path && path == entry.path) {
            char* copy = entry.path;
            entry.path = nullptr;
            std::free(copy);
        }
}

bool is_staged_folder(const std::string& path)
{
    for (const Staged& entry : staged_paths)
        if (entry.path && entry.folder && path == entry.path)
            return true;
    return false;
}

bool failed(std::string& error, const char* what, const std::string& path, int code)
{
    error = std::string(what) + " \"" + path + "\": " + std::strerror(code);
    return false;
}

// The file a path names, through any symbolic links: writing replaces the
// link's target and keeps the link.
std::string follow_links(const std::string& path)
{
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(p, error)))
            break;
        const fs::path link = fs::read_symlink(p, error);
        if (error)
            break;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return p.string();
}

std::string parent_of(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// After a rename: the folder's entry reaches the disk too. Some file systems
// cannot sync a folder; the rename has happened either way, so this is not reported.
void sync_folder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The mode a new file gets: the one it replaces, or what the umask leaves of rw-rw-rw-.
mode_t new_file_mode(const std::string& target)
{
    struct stat info;
    if (stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool file_stage(const std::string& path, std::span<const std::uint8_t> bytes, StagedFile& staged, std::string& error)
{
    staged.target = follow_links(path);
    const fs::path target(staged.target);
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temp = (target.parent_path() / name).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return failed(error, "can't write", path, errno);
    remember(temp, false);

    int code = fchmod(fd, new_file_mode(staged.target)) == 0 ? 0 : errno;
    for (std::size_t done = 0; code == 0 && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            code = errno;
    }
    if (code == 0 && fsync(fd) != 0)
        code = errno;
    if (close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        unlink(temp.c_str());
        forget(temp);
        return failed(error, "can't write", path, code);
    }
    staged.temp = temp;
    return true;
}

bool file_commit(StagedFile& staged, std::string& error)
{
    if (rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
        const int code = errno;
        file_discard(staged);
        return failed(error, "can't write", staged.target, code);
    }
    forget(staged.temp);
    staged.temp.clear();
    const std::string folder = parent_of(staged.target);
    // Inside a folder that is itself staged, the file goes when the folder does.
    if (is_staged_folder(folder))
        remember(staged.target, false);
    sync_folder(folder);
    return true;
}

void file_discard(StagedFile& staged)
{
    if (staged.temp.empty())
        return;
    unlink(staged.temp.c_str());
    forget(staged.temp);
    staged.temp.clear();
}

std::string folder_stage(const std::string& path, std::string& error)
{
    std::string temp = path + ".new-XXXXXX";
    if (!mkdtemp(temp.data())) {
        failed(error, "can't create", path, errno);
        return {};
    }
    remember(temp, true);
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0777 & ~mask);  // mkdtemp's 0700 is for the moment of creation only
    return temp;
}

bool folder_commit(std::string& staged, const std::string& path, std::string& error)
{
    if (rename(staged.c_str(), path.c_str()) != 0) {
        const int code = errno;
        folder_discard(staged);
        return failed(error, "can't create", path, code);
    }
    for (Staged& entry : staged_paths)
        if (entry.path && !entry.folder && parent_of(entry.path) == staged)
            forget(entry.path);
    forget(staged);
    staged.clear();
    sync_folder(parent_of(path));
    return true;
}

void folder_discard(std::string& staged)
{
    if (staged.empty())
        return;
    for (Staged& entry : staged_paths)
        if (entry.path && !entry.folder && parent_of(entry.path) == staged)
            forget(entry.path);
    std::error_code ignored;
    fs::remove_all(staged, ignored);
    forget(staged);
    staged.clear();
}

void staged_discard_all()
{
    // unlink and rmdir only: this also runs in a signal handler.
    for (const Staged& entry : staged_paths)
        if (entry.path && !entry.folder)
            unlink(entry.path);
    for (const Staged& entry : staged_paths)
        if (entry.path && entry.folder)
            rmdir(entry.path);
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

char** program_arguments(int, char** argv)
{
    return argv;
}

int path_stat(const std::string& path, struct stat& info)
{
    return stat(path.c_str(), &info);
}

int path_unlink(const std::string& path)
{
    return unlink(path.c_str());
}

std::string path_parent(const std::string& path)
{
    return fs::path(path).parent_path().string();
}
