// POSIX: mkstemp, fsync, rename, and the signal handler that clears up after them.
#include "tools/common/whole_files.h"

#include <dirent.h>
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

#include "image/files.h"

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
std::string owner = "morvain";

void on_signal(int signal)
{
    staged_discard_all();
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // pending until the handler returns, then ends the process as it would have
}

// Every signal whose default action ends the process and that comes from outside
// (a user, a terminal, a timer, a closed pipe). Faults of the program's own
// (SIGSEGV, SIGABRT, ...) are left to their default and to the sanitizers.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                       SIGPROF, SIGIO})
        sigaddset(&set, signal);
#ifdef SIGPWR
    sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
#endif
    return set;
}

void set_handlers()
{
    if (handlers_set)
        return;
    handlers_set = true;
    const sigset_t set = ending_signals();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) != 1)
            continue;
        // A signal the caller ignores (nohup's SIGHUP) stays ignored.
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigfillset(&action.sa_mask);  // one clean-up at a time
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    // A file size limit would end the process in the middle of a write, with the
    // temporary file left; ignored, the write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Holds the ending signals back while a temporary name is made and noted, or
// renamed and forgotten, so that none arrives in between and leaves it behind.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld()
    {
        const sigset_t set = ending_signals();
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Temporary names: ".OWNER-HOST-PID-XXXXXX", a few dozen characters whatever the
// target's name, so that any name the file system takes can be written; and they
// say whose they are, so that a later run can remove what a killed one left.
std::string host_name()
{
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string kept;
    for (const char* c = name; *c && kept.size() < 64; ++c)
        kept += (*c == '/' || *c == '\\') ? '_' : *c;
    return kept;
}

const std::string& temp_prefix()
{
    static const std::string prefix = "." + owner + "-" + host_name() + "-";
    return prefix;
}

std::string temp_name(const std::string& folder)
{
    return (std::filesystem::path(folder) / (temp_prefix() + std::to_string(getpid()) + "-XXXXXX")).string();
}

// Whether name is a temporary of this owner on this host from a process that is
// gone: its PID answers no signal (a PID taken again since is kept, as alive).
bool left_by_a_gone_run(const char* name)
{
    const std::string& prefix = temp_prefix();
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char* digits = name + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *digits < '1' || *digits > '9' || errno != 0 || *end != '-' || std::strlen(end + 1) != 6)
        return false;
    if (pid == long(getpid()) || pid != long(pid_t(pid)))
        return false;
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes what killed runs of this program left in folder, once per folder and
// run: only its own temporaries, owned by this user. Failures change nothing.
void clear_leftovers(const std::string& folder)
{
    static std::string cleared;
    if (cleared == folder)
        return;
    cleared = folder;
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        if (!left_by_a_gone_run(entry->d_name))
            continue;
        const std::string path = (std::filesystem::path(folder) / entry->d_name).string();
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || info.st_uid != geteuid())
            continue;
        std::error_code ignored;
        if (S_ISDIR(info.st_mode))
            fs::remove_all(path, ignored);
        else if (S_ISREG(info.st_mode))
            unlink(path.c_str());
    }
    closedir(listing);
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

void whole_files_owner(const char* program)
{
    owner = program;
}

bool file_stage(const std::string& path, std::span<const std::uint8_t> bytes, StagedFile& staged, std::string& error)
{
    staged.target = follow_links(path);
    // Renaming over a FIFO or a device would put a file in its place.
    if (const char* reason = file_not_regular(staged.target.c_str())) {
        error = "can't write \"" + path + "\": " + reason;
        return false;
    }
    const std::string folder = parent_of(staged.target);
    clear_leftovers(folder);
    std::string temp = temp_name(folder);
    int fd = -1;
    {
        const SignalsHeld held;
        fd = mkstemp(temp.data());
        if (fd < 0)
            return failed(error, "can't write", path, errno);
        remember(temp, false);
    }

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
    const std::string folder = parent_of(staged.target);
    {
        const SignalsHeld held;
        if (rename(staged.temp.c_str(), staged.target.c_str()) != 0) {
            const int code = errno;
            file_discard(staged);
            return failed(error, "can't write", staged.target, code);
        }
        forget(staged.temp);
        staged.temp.clear();
        // Inside a folder that is itself staged, the file goes when the folder does.
        if (is_staged_folder(folder))
            remember(staged.target, false);
    }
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
    const std::string parent = parent_of(path);
    clear_leftovers(parent);
    std::string temp = temp_name(parent);
    {
        const SignalsHeld held;
        if (!mkdtemp(temp.data())) {
            failed(error, "can't create", path, errno);
            return {};
        }
        remember(temp, true);
    }
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0777 & ~mask);  // mkdtemp's 0700 is for the moment of creation only
    return temp;
}

bool folder_commit(std::string& staged, const std::string& path, std::string& error)
{
    {
        const SignalsHeld held;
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
    }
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
