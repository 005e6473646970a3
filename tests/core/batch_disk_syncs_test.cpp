// What a batch run waits for on the disk: each output is written out whole before it takes the
// old one's place, and the folder's new entries once at the end, not once a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Runs "kq5 /ROOT:dir deck /T" in the folder; the program's stops in the kernel for pages (pages
// mapped in by one request are no stops of their own), counted by the kernel from its exec to its
// exit, and the kernel's accounting of the child.
std::uint64_t StopsOfOneJob(const std::filesystem::path& dir, const char* deck, rusage& usage)
{
    const std::string program = test::ProgramPath().string();
    const std::string root = "/ROOT:" + dir.string();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(root.c_str()), const_cast<char*>(deck),
                          const_cast<char*>("/T"), nullptr};
    // The child waits until its counter is set up; counting starts at its exec, so that a forked
    // child's first writes to this process's pages are not counted.
    int go[2];
    if (::pipe(go) != 0) return ~std::uint64_t{0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        const int log = ::open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(go[0]);
    perf_event_attr stops{};
    stops.size = sizeof stops;
    stops.type = PERF_TYPE_SOFTWARE;
    stops.config = PERF_COUNT_SW_PAGE_FAULTS;
    stops.disabled = 1;
    stops.enable_on_exec = 1;
    stops.exclude_kernel = 1;
    stops.exclude_hv = 1;
    const int counter = child > 0 ? static_cast<int>(::syscall(SYS_perf_event_open, &stops, child, -1, -1, 0)) : -1;
    const int counterError = errno;
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << ReadAll(dir / "run.log");
    EXPECT_GE(counter, 0) << "the kernel's page fault counter (perf_event_open) is needed: " << std::strerror(counterError);
    std::uint64_t count = ~std::uint64_t{0};
    if (counter >= 0) {
        EXPECT_EQ(::read(counter, &count, sizeof count), static_cast<ssize_t>(sizeof count));
        ::close(counter);
    }
    return count;
}

// A short job costs little beside its stops in the kernel for fresh pages, and each costs about
// as much as a thousand instructions of the job: the code a job runs lies together and is mapped
// in with the program's data and the first heap at once, and what only a window draws with is
// not made. A large circuit's records go to huge pages, and the small pages before the first of
// them, as many as 512 as the system happens to place the heap, are mapped in at once; the heap a
// circuit of middle size fills is mapped in at once too.
TEST(BatchDiskSyncs, AShortJobStopsForFewFreshPages)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const std::filesystem::path dir = FolderOfTwoDecks("kq5-batch-pages-");
    // Two thousand calls of a small subcircuit: a large build.
    {
        std::ofstream calls(dir / "calls.cir");
        calls << "chained calls\nV1 1 0 PULSE(0 1 0 1n 1n 5u 10u)\n.SUBCKT RRC A B\nR1 A M 1k\nR2 M B 1k\nC1 M 0 1p\n.ENDS\n";
        for (int i = 1; i <= 2000; ++i) calls << "X" << i << ' ' << i << ' ' << i + 1 << " RRC\n";
        calls << "R9 2001 0 1k\n.TRAN 1N 10N\n.END\n";
    }
    // A ladder of 1,000 sections: some 2,000 lines, a circuit of middle size.
    {
        std::ofstream ladder(dir / "ladder.cir");
        ladder << "rc ladder\nV1 1 0 PULSE(0 1 0 1n 1n 5u 10u)\n";
        for (int i = 1; i <= 1000; ++i) ladder << "R" << i << ' ' << i << ' ' << i + 1 << " 1k\n";
        for (int i = 2; i <= 1000; ++i) ladder << "C" << i << ' ' << i << " 0 1p\n";
        ladder << ".TRAN 1N 200N 0 1N\n.END\n";
    }
    rusage usage{};
    const std::uint64_t shortJob = StopsOfOneJob(dir, "a.cir", usage);
    EXPECT_FALSE(test::TableRows(ReadAll(dir / "a.TNO")).empty());
    const long pages = usage.ru_minflt + usage.ru_majflt;
    // The heap of the large build begins anywhere: a few runs of it.
    std::uint64_t largeBuild = 0;
    for (int run = 0; run < 3; ++run) largeBuild = std::max(largeBuild, StopsOfOneJob(dir, "calls.cir", usage));
    const std::uint64_t middleBuild = StopsOfOneJob(dir, "ladder.cir", usage);
#ifndef KQ5_SANITIZED_BUILD
    // A sanitizer build maps its shadow memory and its code lies as it was compiled: the counts
    // say nothing there.
    // About 120 with the pages mapped in ahead; some 220 when each came with a stop of its own.
    EXPECT_LE(shortJob, 150u) << "stops for pages of a one-job batch run";
    // Every page the short job maps, with a stop or ahead: about 300.
    EXPECT_LE(pages, 340) << "pages of a one-job batch run";
    // About 150; between 330 and 830 with the small pages before the first huge one each a stop.
    EXPECT_LE(largeBuild, 260u) << "stops for pages of a batch run of 2,000 subcircuit calls";
    // About 140; some 500 when its heap came in page by page.
    EXPECT_LE(middleBuild, 220u) << "stops for pages of a batch run of a ladder of 1,000 sections";
#endif
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kq5
