// The names a batch run is given and the outputs it writes under them: a circuit in a folder
// with an accented name runs from the command line as from a command file, a link another user
// put in a shared folder is not written through, and a name as long as the folder takes gets
// its outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

const std::string kCafe = "caf\xC3\xA9";               // "café" as the file system spells it
const std::string kCafeProgram = "caf\xE9";            // and as the program writes it in its files
const std::string kFolder = "d\xC3\xA9";                // "dé"
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // "日本": no Windows-1252 form

class BatchFileNames : public test::ScratchDirTest {
protected:
    // Runs kq5 with the arguments in the folder of the scratch folder (its own when empty), the
    // program's messages into run.log there; the exit status.
    int RunIn(const std::string& folder, const std::string& arguments)
    {
        EXPECT_FALSE(test::ProgramPath().empty()) << "the kq5 program must be built beside the tests";
        const std::string command = "cd '" + PathOf(folder) + "' && '" + test::ProgramPath().string() + "' " +
                                    arguments + " > run.log 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void WriteCircuit(const std::string& name) { WriteFile(name, ReadSource("examples/rc_filter.ckt")); }

    static std::string ReadSource(const std::string& name)
    {
        std::ifstream in(std::string(KQ5_SOURCE_DIR) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const
    {
        struct stat st;
        return ::lstat(PathOf(name).c_str(), &st) == 0;
    }

    // Whether the statistics text has a transient row of the circuit.
    static bool HasRow(const std::string& statistics, const std::string& circuit)
    {
        std::istringstream lines(statistics);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(circuit, 0) == 0 && line.find("/T") == std::max<std::size_t>(circuit.size(), 15)) return true;
        return false;
    }

    // The names of the folder's temporaries that a write left behind.
    std::string Strays(const std::string& folder) const
    {
        std::string strays;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder)))
            if (entry.path().filename().string().rfind(".~", 0) == 0) strays += entry.path().filename().string() + " ";
        return strays;
    }
};

// The one-circuit form found no circuit whose path had an accented letter anywhere, the current
// folder's included ("File not found"), though a command file ran the same names; a name with
// letters Windows-1252 lacks, joined to such a folder, was not found either.
TEST_F(BatchFileNames, AccentedNamesRunFromTheCommandLine)
{
    WriteCircuit(kFolder + "/x.ckt");
    EXPECT_EQ(RunIn("", kFolder + "/x.ckt /T"), 0) << ReadText("run.log");
    EXPECT_NE(ReadText(kFolder + "/x.TNO").find("Transient Analysis of x.ckt"), std::string::npos);
    EXPECT_TRUE(HasRow(ReadText(kFolder + "/x.DOC"), "x.ckt")) << ReadText(kFolder + "/x.DOC");

    std::filesystem::remove(PathOf(kFolder + "/x.TNO"));
    EXPECT_EQ(RunIn(kFolder, "x.ckt /T"), 0) << ReadText(kFolder + "/run.log");
    EXPECT_TRUE(Exists(kFolder + "/x.TNO"));

    // The numeric output names the circuit as the program writes names, as a command file's run
    // does; the statistics, read on the terminal, as the terminal shows them.
    WriteCircuit(kCafe + ".ckt");
    EXPECT_EQ(RunIn("", kCafe + ".ckt /T"), 0) << ReadText("run.log");
    EXPECT_NE(ReadText(kCafe + ".TNO").find("Transient Analysis of " + kCafeProgram + ".ckt"), std::string::npos);
    const std::string single = ReadText(kCafe + ".DOC");
    EXPECT_EQ(single.rfind(kCafe + ".ckt ", 0), 0u) << single;
    EXPECT_TRUE(HasRow(single, kCafe + ".ckt")) << single;
    WriteFile("jobs.txt", kCafe + ".ckt /T\n");
    EXPECT_EQ(RunIn("", "@jobs.txt"), 0) << ReadText("run.log");
    EXPECT_TRUE(HasRow(ReadText("jobs.DOC"), kCafe + ".ckt")) << ReadText("jobs.DOC");

    // A command file of an accented name, with a job that fails: its name, the rows and the
    // messages are all in the terminal's encoding. The name used to be one byte 0xE9 among rows
    // of UTF-8.
    WriteFile("jobs " + kCafe + ".txt", kCafe + ".ckt /T\nno" + kCafe + ".ckt /T\n");
    EXPECT_EQ(RunIn("", "'@jobs " + kCafe + ".txt'"), 1) << ReadText("run.log");
    const std::string accented = ReadText("jobs " + kCafe + ".DOC");
    EXPECT_EQ(accented.rfind("jobs " + kCafe + ".txt ", 0), 0u) << accented;
    EXPECT_TRUE(HasRow(accented, kCafe + ".ckt")) << accented;
    EXPECT_NE(accented.find("'no" + kCafe + ".ckt'"), std::string::npos) << accented;
    EXPECT_EQ(accented.find(kCafeProgram), std::string::npos) << "a name in Windows-1252 among UTF-8: " << accented;

    WriteCircuit(kFolder + "/" + kJapanese + ".ckt");
    EXPECT_EQ(RunIn(kFolder, kJapanese + ".ckt /T"), 0) << ReadText(kFolder + "/run.log");
    EXPECT_TRUE(Exists(kFolder + "/" + kJapanese + ".TNO"));

    // A command file in such a folder, and a data root in one.
    WriteFile(kFolder + "/jobs.txt", "x.ckt /T\n");
    std::filesystem::create_directory(PathOf(kCafe));
    EXPECT_EQ(RunIn("", "/ROOT:" + kCafe + " @" + kFolder + "/jobs.txt"), 0) << ReadText("run.log");
    EXPECT_TRUE(HasRow(ReadText(kFolder + "/jobs.DOC"), "x.ckt")) << ReadText(kFolder + "/jobs.DOC");

    // A circuit that is not there is named on the terminal as it was typed.
    EXPECT_EQ(RunIn("", kFolder + "/" + kCafe + ".ckt /T"), 1);
    EXPECT_NE(ReadText("run.log").find(kFolder + "/" + kCafe + ".DOC"), std::string::npos) << ReadText("run.log");
    EXPECT_NE(ReadText(kFolder + "/" + kCafe + ".DOC").find("'" + kFolder + "/" + kCafe + ".ckt'"), std::string::npos)
        << ReadText(kFolder + "/" + kCafe + ".DOC");
}

// A backslash is a letter of a file name on this system: "a\b.ckt" ran as "a/b.ckt", which
// is not there ("No such file ... (a/b.DOC)"). Its outputs are written beside it under its name.
TEST_F(BatchFileNames, ABackslashInAFileNameIsPartOfTheName)
{
    WriteCircuit("a\\b.ckt");
    EXPECT_EQ(RunIn("", "'a\\b.ckt' /T"), 0) << ReadText("run.log");
    EXPECT_NE(ReadText("a\\b.TNO").find("Transient Analysis"), std::string::npos);
    EXPECT_NE(ReadText("a\\b.DOC").find("Total elapsed time"), std::string::npos) << ReadText("run.log");
    EXPECT_FALSE(Exists("a"));
}

// A command file that is no regular file (a device, a named pipe) runs nothing and leaves no
// statistics beside it: "kq5 @/dev/zero" wrote /dev/zero.DOC, and a named pipe held the batch in
// open() until some writer came. "@" alone names no command file and says so; it opened the
// window instead.
TEST_F(BatchFileNames, ACommandFileThatIsNoFileIsRefusedAndNothingWritten)
{
    std::filesystem::create_symlink("/dev/zero", PathOf("zero.txt"));
    ASSERT_EQ(::mkfifo(PathOf("pipe.txt").c_str(), 0644), 0);
    for (const std::string& name : {std::string("zero"), std::string("pipe")}) {
        // A pipe nobody writes held the old program for ever.
        const std::string command = "cd '" + PathOf("") + "' && timeout 20 '" + test::ProgramPath().string() + "' @" +
                                    name + ".txt > run.log 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << name;
        EXPECT_FALSE(Exists(name + ".DOC")) << name;
        EXPECT_NE(ReadText("run.log").find(name + ".txt"), std::string::npos) << ReadText("run.log");
        EXPECT_NE(ReadText("run.log").find("not a regular file"), std::string::npos) << ReadText("run.log");
    }
    const bool strayBefore = std::filesystem::exists("/dev/zero.DOC");
    EXPECT_EQ(RunIn("", "@/dev/zero"), 1);
    if (!strayBefore) {
        EXPECT_FALSE(std::filesystem::exists("/dev/zero.DOC"));
        std::filesystem::remove("/dev/zero.DOC");
    }

    EXPECT_EQ(RunIn("", "@"), 1);
    EXPECT_NE(ReadText("run.log").find("command file is missing"), std::string::npos) << ReadText("run.log");
}

// Another user of the machine is needed to plant a link: made when missing (the tests run as
// root, as CI does).
std::string PeerUser()
{
    const std::string user = "kq5peer";
    if (std::system(("id -u " + user + " > /dev/null 2>&1").c_str()) != 0)
        std::system(("useradd --system --no-create-home --shell /usr/sbin/nologin " + user + " > /dev/null 2>&1").c_str());
    return std::system(("id -u " + user + " > /dev/null 2>&1").c_str()) == 0 ? user : std::string();
}

// In a folder open to all (sticky, as /tmp), another user planted links named as the outputs of
// the user's circuit, to a private file of the user's: the run wrote its numeric output into
// that file. A link is followed only where open() would follow it under the kernel's rule for
// such folders: the user's own, or the folder owner's.
TEST_F(BatchFileNames, AnotherUsersLinkInASharedFolderIsNotWrittenThrough)
{
    ASSERT_EQ(::geteuid(), 0u) << "this test makes a second user and runs as root, as CI does";
    const std::string peer = PeerUser();
    ASSERT_FALSE(peer.empty()) << "useradd could not make a second user";
    ::chmod(dir_.c_str(), 0755);
    WriteFile("private/a.txt", "SECRET\n");
    WriteFile("private/b.txt", "SECRET\n");
    ::chmod(PathOf("private").c_str(), 0700);
    std::filesystem::create_directory(PathOf("shared"));
    ::chmod(PathOf("shared").c_str(), 01777);
    WriteCircuit("shared/rc.ckt");
    const auto plant = [&](const std::string& target, const std::string& link) {
        const std::string command = "runuser -u " + peer + " -- ln -s '" + PathOf(target) + "' '" + PathOf(link) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };

    plant("private/a.txt", "shared/rc.TNO");
    EXPECT_EQ(RunIn("shared", "rc.ckt /T"), 1) << ReadText("shared/run.log");
    EXPECT_TRUE(ReadFile("private/a.txt") == "SECRET\n") << "the numeric output went through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("shared/rc.TNO")));
    const std::string statistics = ReadText("shared/rc.DOC");
    EXPECT_NE(statistics.find("rc.TNO could not be written"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("a link that another user made"), std::string::npos) << statistics;

    // The statistics file: no run at all, and the file is named.
    std::filesystem::remove(PathOf("shared/rc.DOC"));
    plant("private/b.txt", "shared/rc.DOC");
    EXPECT_EQ(RunIn("shared", "rc.ckt /T"), 1);
    EXPECT_TRUE(ReadFile("private/b.txt") == "SECRET\n") << "the statistics went through the link";
    EXPECT_TRUE(ReadFile("private/a.txt") == "SECRET\n") << "the numeric output went through the link";
    EXPECT_NE(ReadText("shared/run.log").find("rc.DOC"), std::string::npos) << ReadText("shared/run.log");
    EXPECT_NE(ReadText("shared/run.log").find("a link that another user made"), std::string::npos)
        << ReadText("shared/run.log");
    EXPECT_EQ(Strays("shared"), "");

    // The run data of a Save and the numeric output of a command file's job: the statistics
    // name the output that was the link. They named the circuit, or no file at all.
    WriteCircuit("shared/st.ckt");
    WriteFile("private/c.txt", "SECRET\n");
    WriteFile("private/d.txt", "SECRET\n");
    plant("private/c.txt", "shared/st.TSA");
    EXPECT_EQ(RunIn("shared", "st.ckt /T /S"), 1) << ReadText("shared/run.log");
    EXPECT_TRUE(ReadFile("private/c.txt") == "SECRET\n") << "the run data went through the link";
    EXPECT_NE(ReadText("shared/st.DOC").find("st.TSA could not be written"), std::string::npos) << ReadText("shared/st.DOC");
    std::filesystem::remove(PathOf("shared/st.TSA"));
    plant("private/d.txt", "shared/st.TNO");
    WriteFile("shared/jobs.txt", "st.ckt /T\n");
    EXPECT_EQ(RunIn("shared", "@jobs.txt"), 1) << ReadText("shared/run.log");
    EXPECT_TRUE(ReadFile("private/d.txt") == "SECRET\n") << "the numeric output went through the link";
    EXPECT_NE(ReadText("shared/jobs.DOC").find("st.TNO could not be written"), std::string::npos)
        << ReadText("shared/jobs.DOC");

    // The user's own link in the same folder is followed: the link stays, its file changes.
    WriteCircuit("shared/own.ckt");
    WriteFile("private/own.txt", "old\n");
    std::filesystem::create_symlink(PathOf("private/own.txt"), PathOf("shared/own.TNO"));
    EXPECT_EQ(RunIn("shared", "own.ckt /T"), 0) << ReadText("shared/run.log");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("shared/own.TNO")));
    EXPECT_NE(ReadText("private/own.txt").find("Transient Analysis of own.ckt"), std::string::npos);
}

// A circuit name of 239 to 255 bytes got no output at all: the temporary each output is written
// to first was named longer than the folder takes ("File name too long").
TEST_F(BatchFileNames, ANameAsLongAsTheFolderTakesGetsItsOutputs)
{
    // The last of accented letters, two bytes each, so that a cut of the name falls inside one.
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";
    for (const std::string& name : {std::string(235, 'a'), std::string(251, 'b'), accented}) {
        WriteCircuit(name + ".ckt");
        EXPECT_EQ(RunIn("", name + ".ckt /T"), 0) << ReadText("run.log");
        EXPECT_NE(ReadText(name + ".TNO").find("Transient Analysis"), std::string::npos) << name.size();
        EXPECT_NE(ReadText(name + ".DOC").find("Total elapsed time"), std::string::npos) << name.size();
        // Written again: each replaces the last.
        EXPECT_EQ(RunIn("", name + ".ckt /T"), 0) << ReadText("run.log");
        EXPECT_EQ(Strays(""), "");
    }
}

}  // namespace
}  // namespace kq5
