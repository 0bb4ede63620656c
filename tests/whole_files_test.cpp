// Writing files whole or not at all, at the level of the tools' shared code: the
// temporary names, their removal when the final rename fails, and the removal of
// what killed runs left. The tools' own tests send the signals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/common/whole_files.h"

namespace {

class WholeFiles : public ::testing::Test {
protected:
    void SetUp() override { whole_files_owner("morvain-test"); }
    void TearDown() override { remove_tree(dir); }
    std::string dir = make_temp_dir();
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
};

// A rename that fails after the file was staged (the target became a folder in
// the meantime) reports the target and leaves nothing of the write behind.
TEST_F(WholeFiles, AFailedRenameLeavesNoTemporary)
{
    const std::string path = dir + "/out.bin";
    StagedFile staged;
    std::string error;
    ASSERT_TRUE(file_stage(path, bytes, staged, error)) << error;
    ASSERT_EQ(list_folder(dir).size(), 1u);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    write_file(path + "/inside", bytes);

    EXPECT_FALSE(file_commit(staged, error));
    EXPECT_EQ(error, "can't write \"" + path + "\": Is a directory");
    EXPECT_EQ(list_folder(dir), std::vector<std::string>{"out.bin"});
    EXPECT_TRUE(staged.temp.empty());
}

// The longest name the file system takes, as a file and as a folder: the
// temporary name must not add to it.
TEST_F(WholeFiles, AnyNameTheSystemTakesCanBeWritten)
{
    const long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(name_max, 16);
    const std::string name(std::size_t(name_max), 'n');
    std::string error;
    EXPECT_TRUE(file_write_whole(dir + "/" + name, bytes, error)) << error;
    EXPECT_EQ(read_file(dir + "/" + name), bytes);

    const std::string folder_name(std::size_t(name_max), 'f');
    std::string staged = folder_stage(dir + "/" + folder_name, error);
    ASSERT_FALSE(staged.empty()) << error;
    EXPECT_TRUE(folder_commit(staged, dir + "/" + folder_name, error)) << error;
    EXPECT_EQ(list_folder(dir), (std::vector<std::string>{folder_name, name}));
}

// What killed runs of the same program on this host left goes at the next write
// into that folder; a live run's, another program's and other files stay.
TEST_F(WholeFiles, LeftoversOfGoneRunsOfTheSameProgramAreRemoved)
{
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const auto temp = [&](const char* program, pid_t pid, const char* suffix) {
        std::string name = ".";
        for (const std::string& part : {std::string(program), std::string(host), std::to_string(pid)})
            name += part + "-";
        return name + suffix;
    };

    const std::string gone_file = temp("morvain-test", gone, "a1b2c3");
    const std::string gone_folder = temp("morvain-test", gone, "d4e5f6");
    const std::vector<std::string> kept = {
        temp("morvain-test", getppid(), "g7h8i9"),  // a run still going
        temp("morvain-other", gone, "j1k2l3"),      // another program's
        temp("morvain-test", gone, "toolong"),      // not one of the names it makes
        "plain",
    };
    write_file(dir + "/" + gone_file, bytes);
    ASSERT_EQ(mkdir((dir + "/" + gone_folder).c_str(), 0755), 0);
    write_file(dir + "/" + gone_folder + "/sx.jrc", bytes);
    for (const std::string& name : kept)
        write_file(dir + "/" + name, bytes);

    std::string error;
    ASSERT_TRUE(file_write_whole(dir + "/out.bin", bytes, error)) << error;
    std::vector<std::string> expected = kept;
    expected.push_back("out.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_folder(dir), expected);
}

}  // namespace
