// Saving never loses the file on disk: a save that fails half-way leaves the old file byte for
// byte, the window modified and the error reported; and the load driver around the readers.
#include "circuit_file_test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>


namespace kq5::testing {
namespace {

// Fixture adding two after-the-fact checks on a save: which names remain in the scratch directory
// dir_, and whether any logged message box carried an error caption.
class CircuitFileSave : public CircuitFileWindowTest {
protected:
    // The names in the scratch directory, for spotting files a save left behind.
    std::vector<std::string> DirectoryNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
        // Sorted so the comparison with an expected vector does not depend on the order
        // directory_iterator yields entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    bool ErrorWasShown() const
    {
        for (const win::MessageBoxEntry& entry : win::MessageBoxLog()) {
            // rfind at position 0 can only match at the start, so this is a prefix test on the
            // caption. The log keeps entries until win::ClearMessageBoxLog, so a later check also
            // sees earlier boxes unless the test clears it first.
            if (entry.caption.rfind("Error", 0) == 0) return true;
        }
        return false;
    }
};

// Makes every write beyond the first bytes of a file fail, as a full disk would.
class FileSizeLimit {
public:
    // Only the soft limit rlim_cur is lowered. The hard limit stays as it was, which lets the
    // destructor raise the soft limit back without privilege.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored before the limit drops. Under the default action, the first write
        // past the limit would end the test process; while it is ignored, the write fails with
        // EFBIG and the save sees an error.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit, then the old signal disposition. Tests hold the object in an inner
    // block, so the checks and any later save run under the normal limit.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    // The limits in force before the constructor ran, put back whole by the destructor.
    rlimit old_{};
    // What signal() returned for SIGXFSZ, reinstated on destruction.
    sighandler_t oldHandler_ = nullptr;
};

TEST_F(CircuitFileSave, WriteErrorHalfWayLeavesTheOldFileAndTheWindowModified)
{
    const std::string path = PathOf("keep.cir");
    const std::string old = "[Main]\nFileType=CIR\nVersion=5.20\n\n[Comp]\nName=Resistor\nGrid=1,1\n";
    WriteFileBytes(path, old);
    BuildRichDocument(record_, resistor_, capacitor_);
    // Set by hand so the test can tell that a failed save leaves the flag alone.
    record_->modified = 1;
    int status = 0;
    {
        FileSizeLimit limit(200);
        // The 200-byte cap lets the save start but not finish; the expected failure relies on the
        // rich document writing more than 200 bytes.
        status = WriteCircuitFile(record_, path, 0);
    }
    // kMsgAlreadyReported means the error box was already shown; ErrorWasShown below confirms it.
    EXPECT_EQ(status, kMsgAlreadyReported);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(record_->modified, 1);
    EXPECT_TRUE(ErrorWasShown());
    // Only the original name remains, so a failed save leaves no partial or extra file beside the
    // target.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.cir"});

    // The same save without the limit goes through and only then clears the flag.
    win::ClearMessageBoxLog();
    // The limit object is gone, so the same record now saves in full, and only this success clears
    // the flag.
    EXPECT_EQ(WriteCircuitFile(record_, path, 0), 0);
    EXPECT_EQ(record_->modified, 0);
    // The file did change here, so the unchanged bytes after the first attempt came from the
    // failure, not from a save that writes nothing.
    EXPECT_NE(ReadFileBytes(path), old);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.cir"});
    EXPECT_FALSE(ErrorWasShown());
}

// The same guarantees for the kWriteBanner write path, with a smaller 64-byte cap.
TEST_F(CircuitFileSave, BannerSaveFailsAsSafely)
{
    const std::string path = PathOf("banner.cir");
    const std::string old = "5.03\nKestrion V\nNorvale Softworks\n\n";
    WriteFileBytes(path, old);
    BuildRichDocument(record_, resistor_, capacitor_);
    record_->modified = 1;
    {
        FileSizeLimit limit(64);
        EXPECT_EQ(WriteCircuitFile(record_, path, kWriteBanner), kMsgAlreadyReported);
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(record_->modified, 1);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"banner.cir"});
}

TEST_F(CircuitFileSave, UnwritableDirectoryKeepsTheOldFile)
{
    // The parent directory does not exist, so nothing can be created there.
    const std::string missing = PathOf("no-such-directory/circuit.cir");
    record_->modified = 1;
    SetRecordTitle(record_, PathOf("old-title.cir"));
    EXPECT_EQ(WriteCircuitFile(record_, missing, 0), kMsgAlreadyReported);
    EXPECT_EQ(record_->modified, 1);
    // The window keeps the name of the file it still belongs to.
    EXPECT_EQ(record_->title, PathOf("old-title.cir"));
    EXPECT_TRUE(ErrorWasShown());

    // Directory permissions do not stop root, so the second half would not fail; the checks of the
    // first half still count.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the super-user";
    const std::string path = PathOf("locked.cir");
    WriteFileBytes(path, "old");
    ::chmod(dir_.c_str(), 0555);
    // With the directory at 0555, locked.cir itself is still writable. Expecting a failure here
    // means the save has to create entries in the directory, not only rewrite the file.
    EXPECT_EQ(WriteCircuitFile(record_, path, 0), kMsgAlreadyReported);
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(record_->modified, 1);
}

// A link that another user made in a folder open to all (as /tmp) is not saved through: the
// circuit went into whatever file of the user's it pointed at. The message names the file.
TEST_F(CircuitFileSave, AnotherUsersLinkInASharedFolderIsNotSavedThrough)
{
    // Giving the link an owner other than the caller needs root, so for any other user the test
    // stops here with a failure.
    ASSERT_EQ(::geteuid(), 0u) << "giving a link another owner takes root";
    WriteFileBytes(PathOf("private.cir"), "old");
    std::filesystem::create_directory(PathOf("shared"));
    // 01777 makes the folder world-writable with the sticky bit set, the mode of a shared folder
    // such as /tmp.
    ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
    std::filesystem::create_symlink(PathOf("private.cir"), PathOf("shared/c.cir"));
    // lchown changes the owner of the link itself, not of private.cir, so the link and its target
    // end up with different owners.
    ASSERT_EQ(::lchown(PathOf("shared/c.cir").c_str(), 54321, 54321), 0);
    record_->modified = 1;
    EXPECT_EQ(WriteCircuitFile(record_, PathOf("shared/c.cir"), 0), kMsgAlreadyReported);
    // The target kept its bytes, so nothing was written through the link.
    EXPECT_EQ(ReadFileBytes(PathOf("private.cir")), "old");
    EXPECT_EQ(record_->modified, 1);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_NE(win::MessageBoxLog()[0].text.find(PathOf("shared/c.cir")), std::string::npos) << win::MessageBoxLog()[0].text;
    EXPECT_NE(win::MessageBoxLog()[0].text.find("another user"), std::string::npos) << win::MessageBoxLog()[0].text;
}

TEST_F(CircuitFileSave, ReplacedFileKeepsItsPermissions)
{
    const std::string path = PathOf("mode.cir");
    WriteFileBytes(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(WriteCircuitFile(record_, path, kWriteQuietly), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits. The mode chmod set before the save must carry
    // over to the file that replaces the old one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CircuitFileSave, LoadDriverOpensReportsAndRefusesBadFiles)
{
    BuildRichDocument(record_, resistor_, capacitor_);
    const std::string path = PathOf("driver.cir");
    ASSERT_EQ(Save(record_, path), 0);

    WindowRecord* out = nullptr;
    // LoadCircuitFile stores the record of the window it opens in out and returns 0 on success.
    ASSERT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadNoConnectivity, out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->title, path);
    EXPECT_FALSE(out->untitled);
    EXPECT_EQ(out->modified, 0);
    EXPECT_EQ(out->document->runStale, (std::array<std::int32_t, 3>{0, 0, 0}));
    ExpectSameDocuments(*record_, *out);

    // A file already open is brought forward, not read again.
    WindowRecord* again = nullptr;
    // Emptying the open window's text list marks that window. A fresh read would bring the texts
    // back, so an empty list after the second load shows the file was not read again.
    ListClear(out->document->gridTextList);
    EXPECT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults, again), 0);
    EXPECT_EQ(again, out);
    EXPECT_EQ(out->document->gridTextList.count, 0);

    // A bad file leaves no window behind; a quiet load hands back the id.
    const std::size_t windows = WindowRecords().records.size();
    const std::string bad = MakeFile("bad.cir", "[Main]\nFileType=TXT\n");
    // Preset to a live record, so the check shows that a failed load writes nullptr into it.
    WindowRecord* failed = out;
    // With kLoadQuiet the message id comes back instead of a box. Without it, in the next call,
    // the box is shown and kMsgAlreadyReported is returned. Neither call leaves a window behind.
    EXPECT_EQ(LoadCircuitFile(nullptr, bad, kFileKindSchematic, kLoadDefaults | kLoadQuiet, failed), kMsgBadFormat);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(WindowRecords().records.size(), windows);
    EXPECT_EQ(LoadCircuitFile(nullptr, bad, kFileKindSchematic, kLoadDefaults, failed), kMsgAlreadyReported);
    EXPECT_TRUE(ErrorWasShown());
    EXPECT_EQ(WindowRecords().records.size(), windows);
}

TEST_F(CircuitFileSave, MissingDefinitionsAndSkippedSectionsAreReportedOnce)
{
    // A and B have no definition, and A is used twice.
    const std::string path = MakeFile("missing.cir", MainSection() + "[Comp]\nName=A\nGrid=1,1\n"
                                                                     "[Comp]\nName=B\nGrid=2,2\n"
                                                                     "[Comp]\nName=A\nGrid=3,3\n"
                                                                     "[Limits]\nAnalysis=Noise\n"
                                                                     "[Comp]\nName=Resistor\nGrid=4,4\n");
    WindowRecord* out = nullptr;
    ASSERT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadNoConnectivity, out), 0);
    ASSERT_NE(out, nullptr);
    // Only the Resistor component is kept; the components with unknown names are dropped.
    EXPECT_EQ(out->document->itemList.count, 1);
    int notFound = 0;
    int skipped = 0;
    for (const win::MessageBoxEntry& entry : win::MessageBoxLog()) {
        if (entry.text.find("'A','B'") != std::string::npos) ++notFound;
        if (entry.text.find("[Limits] Analysis=Noise") != std::string::npos) ++skipped;
    }
    // Each report appears once: both unknown names share a single box, with A listed once although
    // it is used twice.
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(skipped, 1);
}

TEST_F(CircuitFileSave, SaveAsAsksForANameAndRevertRereadsTheFile)
{
    BuildRichDocument(record_, resistor_, capacitor_);
    EXPECT_EQ(SaveWindowAs(record_, 0), 2);  // nobody answered: cancelled
    const std::string path = PathOf("saved-as.cir");
    // Queues the file name that the next save dialog will return.
    PushSaveFileNameAnswer(path);
    // Marked untitled so the test can see the save-as clear it.
    record_->untitled = true;
    EXPECT_EQ(SaveWindowAs(record_, kWriteQuietly), 1);
    EXPECT_FALSE(record_->untitled);
    EXPECT_TRUE(std::filesystem::exists(path));

    WindowRecord* out = nullptr;
    ASSERT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadNoConnectivity, out), 0);
    ListClear(out->document->itemList);
    // Sets a flag bit on the window so the last check can see it carried over to the reverted
    // window.
    out->flags |= 0x4000;
    // Answering no to the revert question leaves the emptied item list as it is.
    win::PushMessageBoxAnswer(win::IDNO);
    RevertToSaved(out);
    EXPECT_EQ(out->document->itemList.count, 0);

    win::PushMessageBoxAnswer(win::IDYES);
    RevertToSaved(out);
    // Looked up again by title rather than through out, so the checks do not depend on revert
    // keeping the same record.
    WindowRecord* reverted = FindRecordByTitle(path);
    ASSERT_NE(reverted, nullptr);
    EXPECT_EQ(reverted->document->itemList.count, record_->document->itemList.count);
    EXPECT_EQ(reverted->flags & 0x4000, 0x4000u);
}

// Revert when the file on disk has been damaged or removed meanwhile: the error is reported and
// the window keeps the circuit it shows, changes and all; nothing is closed.
TEST_F(CircuitFileSave, RevertToADamagedFileKeepsTheWindowAndItsCircuit)
{
    BuildRichDocument(record_, resistor_, capacitor_);
    const std::string path = PathOf("reverted.cir");
    ASSERT_EQ(Save(record_, path), 0);
    WindowRecord* out = nullptr;
    ASSERT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadNoConnectivity, out), 0);
    // One item is removed and the flag is set, so the kept circuit differs from the saved file and
    // a reread would show.
    ListRemove(out->document->itemList, out->document->itemList.head);
    out->modified = 1;
    const std::int32_t items = out->document->itemList.count;

    // Three kinds of damage: a banner file cut short, bytes that are no circuit file, and the
    // empty entry, which takes the branch that removes the file.
    for (const std::string& damage : {std::string("5.03\nKestrion V\nNorvale Softworks\n\n:**** fonts"),
                                      std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe"), std::string()}) {
        if (damage.empty())
            std::filesystem::remove(path);
        else
            WriteFileBytes(path, damage);
        // Cleared each round so ErrorWasShown reflects only this revert.
        win::ClearMessageBoxLog();
        // Confirms the revert question, so a reread is actually attempted.
        win::PushMessageBoxAnswer(win::IDYES);
        RevertToSaved(out);
        EXPECT_TRUE(ErrorWasShown()) << damage;
        WindowRecord* kept = FindRecordByTitle(path);
        // The same record as before, still holding its edited circuit.
        ASSERT_EQ(kept, out) << damage;
        ASSERT_TRUE(kept->document) << damage;
        EXPECT_EQ(kept->document->itemList.count, items) << damage;
        EXPECT_EQ(kept->modified, 1) << damage;
    }
}

}  // namespace
}  // namespace kq5::testing
