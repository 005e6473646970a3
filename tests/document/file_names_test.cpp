// File names: path parts, locating names, temporary paths, the recent-file list and its keys,
// and moving a text window's text to and from its file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/app_state.h"
#include "document/text_area.h"
#include "core/char_classes.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/document_services.h"
#include "document/file_names.h"
#include "platform/backend.h"
#include "platform/message_box.h"

namespace kq5::testing {
namespace {

// Binary mode keeps CR LF pairs as they are in the file; a missing file gives an empty string.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode with trunc leaves the file holding exactly these bytes, with no line-ending
// translation.
void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv can overwrite it; the optional tells "unset" apart
        // from "set to empty", so the destructor restores the exact prior state.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Separate work, data and prog directories let each test tell which search place a name was
// resolved in.
class FileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::ResetPlatformForTests(1024, 768);
        InitCharClasses();
        ResetAppStateForTests();
        ResetDocumentServicesForTests();
        ResetFileUnitsForTests();
        win::ClearMessageBoxLog();
        std::string pattern = (std::filesystem::temp_directory_path() / "kq5-names-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ / "work");
        std::filesystem::create_directories(dir_ / "data");
        std::filesystem::create_directories(dir_ / "prog");
        Settings().workingDirectory = (dir_ / "work").string() + "/";
        Settings().programDirectory = (dir_ / "prog").string() + "/";
    }
    void TearDown() override
    {
        win::ResetPlatformForTests(1024, 768);
        ResetAppStateForTests();
        ResetDocumentServicesForTests();
        ResetFileUnitsForTests();
        win::ClearMessageBoxLog();
        std::error_code error;
        // Owner permissions are restored on the root before removal so remove_all can enter it;
        // both calls report into error instead of throwing.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(dir_, error);
    }

    std::filesystem::path dir_;
};

TEST_F(FileNames, PathParts)
{
    // Only the last path part is searched for a dot, with either slash as separator:
    // "C:\dir.x\name" has its dot in a directory, so npos, while "dir.x/name.cir" has it at index
    // 10.
    EXPECT_EQ(FindExtensionDot("C:\\dir.x\\name"), std::string::npos);
    EXPECT_EQ(FindExtensionDot("dir.x/name.cir"), 10u);
    std::string path = "a\\b.c\\file.cir";
    // StripExtension returns the extension without its dot and cuts it from the path, so a second
    // call finds none.
    EXPECT_EQ(StripExtension(path), "cir");
    EXPECT_EQ(path, "a\\b.c\\file");
    EXPECT_EQ(StripExtension(path), std::nullopt);
    EXPECT_EQ(ReplaceExtension(path, "CKT"), "a\\b.c\\file.CKT");
    // Only the last extension is dropped: "amp.v2.cir" gives "amp.v2"; GetFileExtension keeps the
    // dot and gives an empty string when there is none.
    EXPECT_EQ(GetFileBaseName("C:\\x\\y/amp.v2.cir"), "amp.v2");
    EXPECT_EQ(StripDirectory("C:\\x\\y/amp.v2.cir"), "amp.v2.cir");
    EXPECT_EQ(GetFileExtension("C:\\x\\y/amp.v2.cir"), ".cir");
    EXPECT_EQ(GetFileExtension("noext"), "");
}

TEST_F(FileNames, LocateFileSearchesTheWorkingDirectoryThenTheDataPath)
{
    WriteAll(dir_ / "data" / "Opamp.LIB", "x");
    ScopedEnv data("KQ5DATA", (dir_ / "nowhere").string() + ";" + (dir_ / "data").string());
    std::string out;
    // Spaces around the name are trimmed and matching is case-blind; the data path lists
    // directories separated by ';', and the first one, which does not exist, is passed over.
    EXPECT_EQ(LocateFile(out, "  opamp.lib ", kLocateWorkingData, true), 0);
    EXPECT_EQ(out, (dir_ / "data" / "Opamp.LIB").string());

    // A name found nowhere still returns 0, with out set to the name in the working directory, or
    // in the program directory for kLocateProgram.
    EXPECT_EQ(LocateFile(out, "absent.lib", kLocateWorkingData, true), 0);
    EXPECT_EQ(out, (dir_ / "work" / "absent.lib").string());
    EXPECT_EQ(LocateFile(out, "absent.lib", kLocateProgram, false), 0);
    EXPECT_EQ(out, (dir_ / "prog" / "absent.lib").string());

    const std::string missingDir = (dir_ / "no" / "such.cir").string();
    // With the last argument true, a name whose directory is missing gives kMsgFileErrorBase +
    // ENOENT; with false it returns 0 and the path is kept unchanged.
    EXPECT_EQ(LocateFile(out, missingDir, kLocateWorkingData, true), kMsgFileErrorBase + ENOENT);
    EXPECT_EQ(LocateFile(out, missingDir, kLocateWorkingData, false), 0);
    EXPECT_EQ(out, missingDir);

    // A circuit name takes the circuit extension and is found case-blind.
    WriteAll(dir_ / "work" / "amp.cir", "x");
    // ResolveFileName swaps "ckt" for the circuit extension "cir" and matches "AMP" to "amp" in
    // the working directory.
    EXPECT_EQ(ResolveFileName(out, "AMP.ckt", true), 0);
    EXPECT_EQ(out, (dir_ / "work" / "amp.cir").string());
}

TEST_F(FileNames, FullPathsAndTemporaryPaths)
{
    std::string path = "sub/../x.cir";
    // Relative names resolve against the current directory and ".." is folded away, so the test
    // moves into dir_ first.
    std::filesystem::current_path(dir_);
    EXPECT_EQ(GetUpperFullPath(path, kLocateWorkingTmp), 0);
    EXPECT_EQ(path, (dir_ / "x.cir").string());
    path = "bare.cir";
    EXPECT_EQ(GetUpperFullPath(path, kLocateProgram), 0);
    EXPECT_EQ(path, (dir_ / "prog" / "bare.cir").string());
    path = "   ";
    // A name of blanks only is refused with 1.
    EXPECT_EQ(GetUpperFullPath(path, kLocateWorkingTmp), 1);

    {
        ScopedEnv tmp("TMP", "/first/dir;/second");
        // Only the first ';'-separated entry of TMP is used; with TMP unset the name falls back to
        // the program directory.
        EXPECT_EQ(MakeTempFilePath("T$$$$$$T.CIR"), "/first/dir/T$$$$$$T.CIR");
    }
    ::unsetenv("TMP");
    EXPECT_EQ(MakeTempFilePath("a.tmp"), (dir_ / "prog" / "a.tmp").string());
    // Moving back out keeps later tests from running inside a directory TearDown removes.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

TEST_F(FileNames, RecentFilesMoveToTheFrontAndDropTheOldest)
{
    // The list holds eight names, newest first.
    for (int i = 1; i <= 8; ++i) AddRecentFile("/c/f" + std::to_string(i) + ".cir");
    auto& names = DocumentServices().recentFiles;
    EXPECT_EQ(names[0], "/c/f8.cir");
    // A name already in the list, compared case-blind, moves to the front in its new spelling,
    // shifting the entries before it down one.
    AddRecentFile("/C/F6.CIR");  // third entry, other case
    EXPECT_EQ(names[0], "/C/F6.CIR");
    EXPECT_EQ(names[1], "/c/f8.cir");
    EXPECT_EQ(names[2], "/c/f7.cir");
    EXPECT_EQ(names[7], "/c/f1.cir");
    // A new name pushes out the oldest, f1, from slot 7; in a batch run the list is left as it is.
    AddRecentFile("/c/new.cir");
    EXPECT_EQ(names[0], "/c/new.cir");
    EXPECT_EQ(names[7], "/c/f2.cir");
    Settings().batchRun = true;
    AddRecentFile("/c/batch.cir");
    EXPECT_EQ(names[0], "/c/new.cir");
}

TEST_F(FileNames, RecentFileKeysOfTheSettingsFile)
{
    auto& names = DocumentServices().recentFiles;
    names[0] = "/a.cir";
    names[2] = "/c.cir";
    const std::string path = (dir_ / "settings.dat").string();
    int unit = FindFreeUnit();
    ASSERT_EQ(CreateUnit(path, unit), 0);
    std::string pending;
    // Only nonempty slots are written, as FILE_n with n the slot plus one and CR LF endings.
    EXPECT_EQ(TransferRecentFiles(unit, pending, (5 << 16) | 40), 0);
    EXPECT_EQ(CloseUnit(unit), 0);
    EXPECT_EQ(ReadAll(path), "FILE_1=/a.cir\r\nFILE_3=/c.cir\r\n");

    FreeRecentFiles();
    // Keys are read case-blind; FILE_0, FILE_9 and FILE_X fall outside the eight slots and are
    // skipped, as is OTHER; reading stops at the next section header, which comes back in pending,
    // so FILE_4 after it is never read.
    WriteAll(path, "file_2=/two.cir\nFILE_0=/zero.cir\nFILE_9=/nine.cir\nFILE_X=/x.cir\nOTHER=1\n[Next]\nFILE_4=/no\n");
    unit = FindFreeUnit();
    ASSERT_EQ(OpenUnitDiskFile(path, unit), 0);
    EXPECT_EQ(TransferRecentFiles(unit, pending, (5 << 16) | 40), 0);
    CloseUnit(unit);
    EXPECT_EQ(pending, "[Next]");
    EXPECT_EQ(names[1], "/two.cir");
    for (std::size_t i : {0u, 2u, 3u, 7u}) EXPECT_EQ(names[i], "") << i;

    // The older layout: a count and the names; never more than eight slots.
    FreeRecentFiles();
    // In the older layout the count says nine, but only eight slots exist: old9 is dropped.
    std::string old = "9\n";
    for (int i = 1; i <= 9; ++i) old += "/old" + std::to_string(i) + ".cir\n";
    WriteAll(path, old);
    unit = FindFreeUnit();
    ASSERT_EQ(OpenUnitDiskFile(path, unit), 0);
    EXPECT_EQ(TransferRecentFiles(unit, pending, kOldSettingsVersion), 0);
    CloseUnit(unit);
    EXPECT_EQ(names[0], "/old1.cir");
    EXPECT_EQ(names[7], "/old8.cir");
}

TEST_F(FileNames, TextWindowFilesReloadAndWriteSafely)
{
    WindowRecord* record = NewWindowRecord(nullptr, kWindowTextCircuit, true);
    const std::filesystem::path file = dir_ / "work" / "net.ckt";
    SetRecordTitle(record, file.string());
    record->untitled = true;
    WriteAll(file, "R1 1 0 1k\r\n.end\r\n");
    // The file's bytes are taken as they are, CR LF included, and a successful load clears the
    // untitled flag.
    ASSERT_EQ(ReloadTextWindowFromFile(record), 0);
    EXPECT_EQ(record->textArea, "R1 1 0 1k\r\n.end\r\n");
    EXPECT_FALSE(record->untitled);

    // An empty file empties the window: the old text must not pass for the file's.
    WriteAll(file, "");
    ASSERT_EQ(ReloadTextWindowFromFile(record), 0);
    EXPECT_EQ(record->textArea, "");

    SetTextAreaText(record, "V1 1 0 5\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_EQ(WriteTextWindowToFile(record), 0);
    EXPECT_EQ(ReadAll(file), "V1 1 0 5\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    SetRecordTitle(record, (dir_ / "missing" / "net.ckt").string());
    // Both calls fail with kMsgAlreadyReported, one message box each, and the failed reload leaves
    // the text as it was; a null record writes nothing and returns 0.
    EXPECT_EQ(ReloadTextWindowFromFile(record), kMsgAlreadyReported);
    EXPECT_EQ(record->textArea, "V1 1 0 5\n");
    EXPECT_EQ(WriteTextWindowToFile(record), kMsgAlreadyReported);
    ASSERT_EQ(win::MessageBoxLog().size(), 2u);
    // The file is named, with the reason.
    EXPECT_NE(win::MessageBoxLog()[1].text.find("net.ckt could not be written"), std::string::npos);
    EXPECT_NE(win::MessageBoxLog()[1].text.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(WriteTextWindowToFile(nullptr), 0);
}

TEST_F(FileNames, FailedWriteLeavesTheOldFileAsItWas)
{
    // The last step, putting the new file in place, fails: a directory stands at the name.
    const std::filesystem::path target = dir_ / "work" / "taken.ckt";
    // A directory stands at the target name, so ReplaceFileContents must fail while the directory
    // and its content stay as they were.
    std::filesystem::create_directories(target);
    WriteAll(target / "inside", "kept\n");
    EXPECT_NE(ReplaceFileContents(target.string(), "new text"), 0);
    EXPECT_EQ(ReadAll(target / "inside"), "kept\n");
    // No half-written file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "work"), std::filesystem::directory_iterator()), 1);
}

TEST_F(FileNames, OutputUnitIsShownInATextWindow)
{
    const std::string path = (dir_ / "work" / "out.txt").string();
    const int unit = FindFreeUnit();
    ASSERT_EQ(OpenWriteStream(unit, path), 0);
    UnitPrintf(unit, "result 42\n");
    // The written file opens in a text circuit window titled with its path; the "\n" written to
    // the unit comes back as "\r\n".
    CloseUnitAndShowText(unit);
    WindowRecord* shown = FindRecordByTitle(path);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, kWindowTextCircuit);
    EXPECT_EQ(shown->textArea, "result 42\r\n");

    // Shown again, the same window takes the new text.
    const int again = FindFreeUnit();
    ASSERT_EQ(OpenWriteStream(again, path), 0);
    UnitPrintf(again, "result 43\n");
    CloseUnitAndShowText(again);
    // A second show finds the same window by its title and replaces its text instead of opening
    // another window.
    EXPECT_EQ(FindRecordByTitle(path), shown);
    EXPECT_EQ(shown->textArea, "result 43\r\n");
}

}  // namespace
}  // namespace kq5::testing
