// What a batch run waits for on the disk: each output is written out whole before it takes the
// old one's place, and the folder's new entries once at the end, not once a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../analog/program_output_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define KQ5_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ5_SANITIZED_BUILD 1
#endif
#endif

namespace kq5 {
namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder holding two small decks, a.cir and b.cir, for a batch of two jobs.
std::filesystem::path FolderOfTwoDecks(const std::string& tag)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (tag + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* name : {"a", "b"})
        std::ofstream(dir / (std::string(name) + ".cir")) << "deck " << name
                                                          << "\nV1 1 0 DC 1\nR1 1 0 1K\n.TRAN 1US 10US\n.PRINT TRAN V(1)\n.END\n";
    return dir;
}

TEST(BatchDiskSyncs, EveryOutputIsSyncedBeforeItsRenameAndTheFolderOnceForTheWholeBatch)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed to watch the program's syncs";
    const std::filesystem::path dir = FolderOfTwoDecks("kq5-batch-syncs-");
    for (const char* name : {"a", "b"}) std::ofstream(dir / (std::string(name) + ".TNO")) << "results of an earlier run\n";
    std::ofstream(dir / "jobs.txt") << "a.cir /T\nb.cir /T\n";
    std::ofstream(dir / "NOM.LIB") << "* no models\n";

    // LeakSanitizer cannot run under a tracer: a sanitizer build's leak check is left to the
    // other batch tests.
    const std::string command = "cd '" + dir.string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -y -e trace=fsync,fdatasync -o syncs.log '" +
                                test::ProgramPath().string() + "' /ROOT:'" + dir.string() + "' @jobs.txt > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "run.log");
    for (const char* name : {"a.TNO", "b.TNO"}) {
        const std::string text = ReadAll(dir / name);
        EXPECT_EQ(text.find("earlier run"), std::string::npos) << name;
        EXPECT_FALSE(test::TableRows(text).empty()) << name << "\n" << text;
    }
    EXPECT_NE(ReadAll(dir / "jobs.DOC").find("b.cir"), std::string::npos);

    // Each synced descriptor is named with its file: the folder itself, or a file being written
    // (without a name until it is put in place).
    int folderSyncs = 0, fileSyncs = 0;
    std::istringstream log(ReadAll(dir / "syncs.log"));
    for (std::string line; std::getline(log, line);) {
        if (line.find("sync(") == std::string::npos) continue;
        if (line.find("<" + dir.string() + ">") != std::string::npos) ++folderSyncs;
        else ++fileSyncs;
    }
    EXPECT_EQ(fileSyncs, 3) << "a.TNO, b.TNO and jobs.DOC, each before it replaces the old one\n" << ReadAll(dir / "syncs.log");
    EXPECT_EQ(folderSyncs, 1) << ReadAll(dir / "syncs.log");
    std::filesystem::remove_all(dir);
}

// The files a short job makes and the folder searches it does are most of what it costs beside
// starting the program: each output is made once, and a library missing from the circuit's folder
// is searched for there once a job, not once for each question about it; libraries that only some
// circuits need are not loaded for the others.
TEST(BatchDiskSyncs, EachOutputIsMadeOnceAndAMissingLibrarySearchedForOnceAJob)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is needed to watch the program's files";
    const std::filesystem::path dir = FolderOfTwoDecks("kq5-batch-files-");
    std::ofstream(dir / "jobs.txt") << "a.cir /T\nb.cir /T\n";

    const std::string command = "cd '" + dir.string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -e trace=openat -o opens.log '" +
                                test::ProgramPath().string() + "' /ROOT:'" + dir.string() + "' @jobs.txt > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir / "run.log");
    for (const char* name : {"a.TNO", "b.TNO"}) EXPECT_FALSE(test::TableRows(ReadAll(dir / name)).empty()) << name;

    int made = 0, folderSearches = 0, vectorMaths = 0;
    std::istringstream log(ReadAll(dir / "opens.log"));
    for (std::string line; std::getline(log, line);) {
        if (line.find("libmvec") != std::string::npos) ++vectorMaths;
        if (line.find("O_TMPFILE") != std::string::npos) ++made;
        // A folder read (the folder opened to sync it is not one).
        else if (line.find("\"" + dir.string() + "\"") != std::string::npos && line.find("O_NONBLOCK|O_CLOEXEC|O_DIRECTORY") != std::string::npos)
            ++folderSearches;
    }
    EXPECT_EQ(made, 3) << "a.TNO, b.TNO and jobs.DOC\n" << ReadAll(dir / "opens.log");
    // Two for the batch (the settings file, the statistics file's stale temporaries), and three for
    // each job: its output's stale temporaries, NOM.LIB, and the definitions file.
    EXPECT_LE(folderSearches, 2 + 3 * 2) << ReadAll(dir / "opens.log");
    // The vector maths serve BSIM3 devices only: a run without one does not load them.
    EXPECT_EQ(vectorMaths, 0) << ReadAll(dir / "opens.log");
    std::filesystem::remove_all(dir);
}

// A short job costs little beside its page faults, and each stop for a fresh page costs about as
// much as a thousand instructions of the job: the code a job runs lies together, and what only a
// window draws with is not made. The count is the program's own (the kernel's accounting of the
// child), from start to exit.
TEST(BatchDiskSyncs, AShortJobStopsForFewFreshPages)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const std::filesystem::path dir = FolderOfTwoDecks("kq5-batch-pages-");
    const std::string program = test::ProgramPath().string();
    const std::string root = "/ROOT:" + dir.string();
    // Spawned, not forked: a forked child's first writes to this process's pages would count too.
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(root.c_str()), const_cast<char*>("a.cir"),
                          const_cast<char*>("/T"), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << ReadAll(dir / "run.log");
    EXPECT_FALSE(test::TableRows(ReadAll(dir / "a.TNO")).empty());
#ifndef KQ5_SANITIZED_BUILD
    // A sanitizer build maps its shadow memory and its code lies as it was compiled: the count
    // says nothing there.
    // About 225 with the job's code laid together; some 280 with it scattered over the program.
    EXPECT_LE(usage.ru_minflt + usage.ru_majflt, 250) << "page faults of a one-job batch run";
#endif
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kq5
