// Units that replace a file: what was there stays whole until everything new is on the disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_units.h"
#include "file_test_support.h"

namespace kq5 {
namespace {

class ReplacingUnits : public test::ScratchDirTest {
protected:
    int Open(const std::string& name)
    {
        const int unit = FindFreeUnit();
        EXPECT_GE(unit, 0);
        EXPECT_EQ(CreateReplacingUnit(PathOf(name), unit), 0);
        return unit;
    }

    // Names in the folder other than the given ones: temporary files left behind.
    std::vector<std::string> Strays(std::initializer_list<std::string> known) const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
        }
        return out;
    }
};

TEST_F(ReplacingUnits, TheNewFileTakesThePlaceOnlyAtTheClose)
{
    WriteFile("out.TNO", "old results\n");
    const int unit = Open("out.TNO");
    UnitPrintf(unit, "new %d\n", 1);
    FlushUnit(unit);
    // A program killed now leaves the old file as it was, and no other file.
    EXPECT_EQ(ReadFile("out.TNO"), "old results\n");
    EXPECT_TRUE(Strays({"out.TNO"}).empty());
    EXPECT_EQ(CloseUnit(unit), 0);
    EXPECT_EQ(ReadFile("out.TNO"), "new 1\r\n");
    EXPECT_TRUE(Strays({"out.TNO"}).empty());
}

TEST_F(ReplacingUnits, AFullDiskKeepsTheOldFileAndFailsTheClose)
{
    const std::string old(10000, 'x');
    WriteFile("out.TNO", old);
    const int unit = Open("out.TNO");
    test::RedirectUnitToFullDisk(unit);
    // Less than a buffer: the failure shows only when the text goes to the disk at the close.
    UnitPrintf(unit, "a short table\n");
    EXPECT_NE(CloseUnit(unit), 0);
    EXPECT_EQ(ReadFile("out.TNO"), old);
    EXPECT_TRUE(Strays({"out.TNO"}).empty());

    const int second = Open("out.TNO");
    test::RedirectUnitToFullDisk(second);
    for (int i = 0; i < 2000; ++i) UnitPrintf(second, "row %d of a long table\n", i);
    EXPECT_NE(FlushUnit(second), 0);
    EXPECT_NE(CloseUnit(second), 0);
    EXPECT_EQ(ReadFile("out.TNO"), old);
    EXPECT_TRUE(Strays({"out.TNO"}).empty());
}

TEST_F(ReplacingUnits, AnAbandonedUnitLeavesNothingNew)
{
    const int unit = Open("fresh.DOC");
    UnitPrintf(unit, "partial\n");
    AbandonUnit(unit);
    EXPECT_FALSE(std::filesystem::exists(PathOf("fresh.DOC")));
    EXPECT_TRUE(Strays({}).empty());
}

TEST_F(ReplacingUnits, APlaceThatCannotTakeTheFileFailsAndLeavesNoTemporaryFile)
{
    // A folder where the file should go: the rename fails whoever runs the test.
    std::filesystem::create_directory(PathOf("out.TNO"));
    const int unit = Open("out.TNO");
    UnitPrintf(unit, "rows\n");
    EXPECT_NE(CloseUnit(unit), 0);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("out.TNO")));
    EXPECT_TRUE(Strays({"out.TNO"}).empty());
}

TEST_F(ReplacingUnits, ALinkStaysALinkAndItsFileChanges)
{
    WriteFile("real.DOC", "old");
    std::filesystem::create_symlink(PathOf("real.DOC"), PathOf("link.DOC"));
    const int unit = Open("link.DOC");
    WriteUnitBytes(unit, "new");
    ASSERT_EQ(CloseUnit(unit), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.DOC")));
    EXPECT_EQ(ReadFile("real.DOC"), "new");
}

// In a folder open to all that keeps each one's files his own (as /tmp), a link another user
// made is not followed, nor is one that a link of the user's own leads to: another user would
// have any file the user may write overwritten. The folder owner's link is followed, as open()
// follows it. (Owners are given with lchown, which takes root, as the tests run.)
TEST_F(ReplacingUnits, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    ASSERT_EQ(::geteuid(), 0u) << "giving a link another owner takes root";
    constexpr uid_t kOther = 54321;
    WriteFile("private.txt", "secret");
    std::filesystem::create_directory(PathOf("shared"));
    ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
    std::filesystem::create_symlink(PathOf("private.txt"), PathOf("shared/a.TNO"));
    ASSERT_EQ(::lchown(PathOf("shared/a.TNO").c_str(), kOther, kOther), 0);
    EXPECT_EQ(ReplaceFileBytes(PathOf("shared/a.TNO"), "new"), kMsgLinkNotFollowed);
    std::filesystem::create_symlink(PathOf("shared/a.TNO"), PathOf("mine.TNO"));
    EXPECT_EQ(ReplaceFileBytes(PathOf("mine.TNO"), "new"), kMsgLinkNotFollowed);
    EXPECT_EQ(ReadFile("private.txt"), "secret");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("shared/a.TNO")));
    EXPECT_TRUE(Strays({"private.txt", "shared", "mine.TNO"}).empty());

    ASSERT_EQ(::chown(PathOf("shared").c_str(), kOther, kOther), 0);
    EXPECT_EQ(ReplaceFileBytes(PathOf("mine.TNO"), "new"), 0);
    EXPECT_EQ(ReadFile("private.txt"), "new");
}

// The temporaries of a writer killed with SIGKILL go at the next replacing write in the folder;
// a temporary whose writer still holds it, and every file of the user's, stay.
TEST_F(ReplacingUnits, OnlyTheTemporariesOfADeadWriterGoAtTheNextWriteInTheFolder)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const std::string name = PathOf(".~out.TNO.kq5-" + std::to_string(::getpid()) + "-a1B2c3");
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7) ::_exit(1);
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    const std::string dead = ".~out.TNO.kq5-" + std::to_string(writer) + "-a1B2c3";
    ASSERT_TRUE(std::filesystem::exists(PathOf(dead)));

    const std::string live = ".~jobs.DOC.kq5-" + std::to_string(::getpid()) + "-x9Y8z7";
    WriteFile(live, "held by a program still writing");
    const int held = ::open(PathOf(live).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::vector<std::string> users = {".~notes.backup", ".~draft.v2.ckt", ".~report.2024-1", ".~a.kq5-12-abc",
                                            "notes.~txt"};
    for (const std::string& name : users) WriteFile(name, "the user's own");
    const int unit = Open("out.TNO");
    EXPECT_EQ(CloseUnit(unit), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf(dead)));
    EXPECT_TRUE(std::filesystem::exists(PathOf(live)));
    for (const std::string& name : users) EXPECT_EQ(ReadFile(name), "the user's own") << name;
    ::close(held);
}

}  // namespace
}  // namespace kq5
