// The generated assets: the model keeps every rule the demo relies on and stays on
// the canvas at every angle, every run (and machine) writes the same bytes, and the
// generator's command line fails with one line and a non-zero status.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/scene/scene.h"
#include "demo/scene/scene_model.h"
#include "image/jpeg.h"
#include "tests/support/test_files.h"

namespace {

const std::string images = MORVAIN_TEST_IMAGES;
const char* const files[] = {"sx.jrc", "sy.jrc", "sz.jrc", "sc.jrc", "txt3.jpg"};

struct Outcome {
    int status;
    std::string out, err;
};

// limits: shell commands run first (ulimit), in the generator's own shell.
Outcome run_generator(const std::string& args, const std::string& limits = "")
{
    const std::string dir = make_temp_dir();
    const std::string command = "(" + limits + " exec '" MORVAIN_ASSETS_TOOL "' " + args + ") >'" + dir +
                                "/out' 2>'" + dir + "/err'";
    const int result = std::system(command.c_str());
    const std::vector<std::uint8_t> out = read_file(dir + "/out"), err = read_file(dir + "/err");
    remove_tree(dir);
    return {WIFEXITED(result) ? WEXITSTATUS(result) : -1, {out.begin(), out.end()}, {err.begin(), err.end()}};
}

TEST(Assets, ModelKeepsTheRulesAndStaysOnTheCanvas)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read_file(images + "/" + files[i]).size(), 4u * MODEL_POINTS) << files[i] << " is not a bare array";

    scene_read_model(images.c_str());
    char message[1024] = "";
    ASSERT_EQ(scene_check_model(images.c_str(), message), 1) << message;
    std::vector<bool> row_used(MODEL_SIDE);
    for (int i = 0; i < MODEL_POINTS; ++i) {
        const int xc = model_x[i] - 256, zc = model_z[i] - 256;
        // Radius under 300: no angle puts a point beyond column 320 +- 301.
        ASSERT_LT(xc * xc + zc * zc, 300 * 300) << "point " << i;
        ASSERT_GE(model_y[i], 21) << "point " << i << " lies above the canvas";
        ASSERT_LE(model_y[i], 500) << "point " << i << " lies below the canvas";
        ASSERT_LE(model_color[i], 256u) << "point " << i << ": brightness above 256 spills into other channels";
        row_used[model_y[i]] = true;
    }
    int rows = 0;
    for (int y = 21; y <= 500; ++y)
        rows += row_used[y];
    EXPECT_GE(rows, 440) << "the model leaves most of the canvas rows empty";

    int width = 0, height = 0;
    std::uint8_t* rgb = nullptr;
    jpeg_load_rgb((images + "/txt3.jpg").c_str(), width, height, rgb);
    std::free(rgb);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
}

// FNV-1a over the four model files: the value every machine must arrive at.
TEST(Assets, ModelBytesAreTheSameOnEveryMachine)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (int i = 0; i < 4; ++i)
        for (const std::uint8_t c : read_file(images + "/" + files[i]))
            hash = (hash ^ std::uint8_t(c)) * 0x100000001B3u;
    EXPECT_EQ(hash, 0x4A1C92ECCCF0A27Au) << std::hex << "the model's bytes are now 0x" << hash
                          << ": if the generator's shape or lighting changed on purpose, put that here;"
                             " otherwise some arithmetic now depends on the machine or the compiler";
}

TEST(Assets, EveryRunWritesTheSameBytes)
{
    const std::string scratch = make_temp_dir();
    const std::string dir = scratch + "/new";  // missing: the generator creates it
    const Outcome run = run_generator("'" + dir + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* file : files)
        EXPECT_TRUE(read_file(dir + "/" + file) == read_file(images + "/" + file)) << file << " differs between runs";
    remove_tree(scratch);
}

TEST(Assets, CommandLine)
{
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/plain-file") << "x";
    mkdir((dir + "/blocked").c_str(), 0777);
    mkdir((dir + "/blocked/sx.jrc").c_str(), 0777);  // a folder where a model file goes
    // A set whose texture has stray bytes after its first segment: libjpeg warns and decodes on.
    const std::string damaged = dir + "/damaged";
    mkdir(damaged.c_str(), 0777);
    for (const char* file : files)
        std::filesystem::copy_file(images + "/" + file, damaged + "/" + file);
    std::vector<std::uint8_t> texture = read_file(images + "/txt3.jpg");
    texture.insert(texture.begin() + 4 + (texture[4] << 8 | texture[5]), {0x01, 0x02, 0x03});
    write_file(damaged + "/txt3.jpg", texture);

    const struct {
        std::string args;
        int status;
        std::string says;  // expected in the usage on stdout, or in the one line on stderr
    } cases[] = {
        {"--help", 0, "usage: morvain-assets [DIR]"},
        {"-h", 0, "usage: morvain-assets [DIR]"},
        {"--frobnicate", 2, "\"--frobnicate\""},
        {"one two", 2, "one folder at most"},
        {"''", 2, "empty"},
        {"'" + dir + "/missing/deeper'", 1, "missing/deeper"},
        {"'" + dir + "/plain-file'", 1, "Not a directory"},
        {"'" + dir + "/blocked'", 1, "blocked/sx.jrc\": it is a folder, not a file"},
        {"--check '" + images + "'", 0, ""},
        {"--check '" + dir + "'", 1, "can't open \"" + dir + "/sx.jrc\" for reading: No such file or directory"},
        {"--check '" + damaged + "'", 1,
         "\"" + damaged + "/txt3.jpg\" is damaged: Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        {"--check a b", 2, "one folder at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = run_generator(c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;  // the usage, or nothing
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.find("morvain-assets: "), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        }
    }
    remove_tree(dir);
}

TEST(Assets, HelpIntoAFullStreamIsAFailure)
{
    const int result = std::system("'" MORVAIN_ASSETS_TOOL "' --help > /dev/full 2> /dev/null");
    EXPECT_EQ(WIFEXITED(result) ? WEXITSTATUS(result) : -1, 1);
}

// A run that fails leaves the old set as it was, or no folder at all where
// there was none: never a cut file, a mixed set or a leftover temporary file.
TEST(Assets, AFailedRunLeavesTheOldSetOrNothing)
{
    const std::string scratch = make_temp_dir();
    const std::string old_set = scratch + "/old";
    mkdir(old_set.c_str(), 0777);
    std::vector<std::vector<std::uint8_t>> before;
    for (const char* file : files) {
        std::filesystem::copy_file(images + "/" + file, old_set + "/" + file);
        before.push_back(read_file(old_set + "/" + file));
    }
    // A stale texture cut short, as a killed run of an earlier version left it.
    std::filesystem::resize_file(old_set + "/txt3.jpg", 5000);
    before.back().resize(5000);

    const struct {
        const char* what;
        std::string limits;
        const char* says;
        bool skip_with_sanitizers;
    } cases[] = {
        {"files larger than the limit, as on a full disk", "ulimit -f 1000;", "File too large", false},
        {"memory short", "ulimit -v 100000;", "out of memory", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef MORVAIN_ASAN
        if (c.skip_with_sanitizers)
            continue;
#endif
        const std::string fresh = scratch + "/fresh";
        for (const std::string& dir : {old_set, fresh}) {
            const Outcome run = run_generator("'" + dir + "'", c.limits);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.find("morvain-assets: "), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        }
        EXPECT_EQ(list_folder(scratch), std::vector<std::string>{"old"}) << "a folder was left";
        EXPECT_EQ(list_folder(old_set), (std::vector<std::string>{"sc.jrc", "sx.jrc", "sy.jrc", "sz.jrc", "txt3.jpg"}));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(read_file(old_set + "/" + files[i]) == before[std::size_t(i)]) << files[i] << " changed";
    }

    // The same run without a limit replaces the damaged set, which the check refused.
    EXPECT_EQ(run_generator("--check '" + old_set + "'").status, 1);
    EXPECT_EQ(run_generator("'" + old_set + "'").status, 0);
    EXPECT_EQ(run_generator("--check '" + old_set + "'").status, 0);
    EXPECT_EQ(list_folder(old_set), (std::vector<std::string>{"sc.jrc", "sx.jrc", "sy.jrc", "sz.jrc", "txt3.jpg"}));
    remove_tree(scratch);
}

// The texture through a symbolic link: the link stays and its target gets the
// new texture, so that the set passes the check.
TEST(Assets, ATextureLinkIsKeptAndItsTargetReplaced)
{
    const std::string scratch = make_temp_dir();
    const std::string set = scratch + "/set", elsewhere = scratch + "/elsewhere";
    mkdir(set.c_str(), 0777);
    mkdir(elsewhere.c_str(), 0777);
    for (int i = 0; i < 4; ++i)
        std::filesystem::copy_file(images + "/" + files[i], set + "/" + files[i]);
    write_file(elsewhere + "/texture.jpg", std::vector<std::uint8_t>{'o', 'l', 'd'});
    ASSERT_EQ(symlink("../elsewhere/texture.jpg", (set + "/txt3.jpg").c_str()), 0);

    const Outcome run = run_generator("'" + set + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(set + "/txt3.jpg")) << "the link was replaced";
    EXPECT_TRUE(read_file(elsewhere + "/texture.jpg") == read_file(images + "/txt3.jpg"));
    EXPECT_EQ(list_folder(elsewhere), std::vector<std::string>{"texture.jpg"});
    EXPECT_EQ(run_generator("--check '" + set + "'").status, 0);
    remove_tree(scratch);
}

// The generator started with every signal at its default, its output on /dev/null.
pid_t start_generator(const std::string& dir)
{
    std::fflush(nullptr);  // the child must not write out the test's buffered output again
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal = 1; signal < NSIG; ++signal)
            std::signal(signal, SIG_DFL);
        if (std::freopen("/dev/null", "w", stdout) && std::freopen("/dev/null", "w", stderr))
            execl(MORVAIN_ASSETS_TOOL, MORVAIN_ASSETS_TOOL, dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Stops the process as soon as a hidden (temporary) entry appears in folder:
// true once it is stopped in the middle of its writes.
bool stop_at_first_temporary(pid_t pid, int watch_fd)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{watch_fd, POLLIN, 0};
        if (poll(&ready, 1, 60000) != 1)
            return false;
        const ssize_t n = read(watch_fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && event->name[0] == '.') {
                kill(pid, SIGSTOP);
                int status = 0;
                return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

// A signal that ends the generator in the middle of its writes: into an existing
// set the staged files go and the old set stays; into a new folder the staged
// folder goes. SIGKILL leaves them, and the next run removes them.
TEST(Assets, ASignalMidWriteLeavesNoTemporaryAndAKilledRunsAreClearedLater)
{
    const struct {
        int signal;
        bool into_new_folder;
    } cases[] = {
        {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},  {SIGQUIT, false}, {SIGPIPE, false},
        {SIGALRM, false}, {SIGUSR1, false}, {SIGUSR2, false}, {SIGXCPU, false}, {SIGTERM, true},
        {SIGKILL, false}, {SIGKILL, true},
    };
    const std::vector<std::string> set_names = {"sc.jrc", "sx.jrc", "sy.jrc", "sz.jrc", "txt3.jpg"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.into_new_folder ? ", into a new folder" : ""));
        const std::string scratch = make_temp_dir();
        const std::string set = scratch + "/set";
        std::vector<std::vector<std::uint8_t>> before;
        if (!c.into_new_folder) {
            mkdir(set.c_str(), 0777);
            for (const char* file : files) {
                std::filesystem::copy_file(images + "/" + file, set + "/" + file);
                before.push_back(read_file(set + "/" + file));
            }
        }
        const std::string watched = c.into_new_folder ? scratch : set;
        const int watch_fd = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch_fd, 0);
        ASSERT_GE(inotify_add_watch(watch_fd, watched.c_str(), IN_CREATE), 0);

        const pid_t pid = start_generator(set);
        ASSERT_GT(pid, 0);
        const bool stopped = stop_at_first_temporary(pid, watch_fd);
        close(watch_fd);
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "no temporary file or folder appeared";
        }
        const std::vector<std::string> mid_write = list_folder(watched);
        EXPECT_TRUE(std::any_of(mid_write.begin(), mid_write.end(), [](const std::string& n) { return n[0] == '.'; }));
        kill(pid, c.signal);
        kill(pid, SIGCONT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;

        const std::vector<std::string> clean = c.into_new_folder ? std::vector<std::string>{} : set_names;
        if (c.signal == SIGKILL) {
            EXPECT_NE(list_folder(watched), clean) << "nothing was left to clear";
            const Outcome next = run_generator("'" + set + "'");
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(list_folder(set), set_names);
            EXPECT_EQ(list_folder(scratch), std::vector<std::string>{"set"});
        } else {
            EXPECT_EQ(list_folder(watched), clean);
            for (std::size_t i = 0; i < before.size(); ++i)
                EXPECT_TRUE(read_file(set + "/" + files[i]) == before[i]) << files[i] << " changed";
        }
        remove_tree(scratch);
    }
}

}  // namespace
