/*
 * Tests the dialog services: the help text's topic format, the help window's links and history,
 * the list-select and prompt dialogs, file-kind detection, open and save dialogs by kind with
 * their extension checks and schematic preview, and Delete File. Many tests drive modal dialogs
 * through an InputScript whose steps are installed before the call that opens the dialog; each
 * step acts on the dialog then showing, and the tests expect Done() to hold once the call returns.
 * Other tests answer the file dialogs and message boxes from queued answers instead. The fixture
 * resets the shared program state before and after each test and gives it a directory of its own
 * that holds a copy of the shipped help text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screen_capture_support.h"
#include "../platform/control_test_support.h"
#include "ui/app_state.h"
#include "ui/dialog_services.h"
#include "document/circuit_file.h"
#include "document/file_dialogs.h"
#include "ui/help_topics.h"
#include "ui/program_settings.h"
#include "ui/prompt_dialog.h"
#include "document/save_file_dialog.h"
#include "document/settings_file.h"
#include "ui/usage_file.h"
#include "ui/window_record.h"
#include "platform/common_dialogs.h"
#include "platform/common_dialogs_file.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/winhelp.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

namespace fs = std::filesystem;
using win::testing::InputScript;

// Reads the whole file in binary mode, so "\r\n" stays as written. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using testing::SaveScreen;

// Each test gets a fresh per-process directory that serves as both the program directory and the
// data directory, and an 800 by 600 top-level window to own its dialogs.
class DialogServicesTest : public win::testing::PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // All of this state is global and would otherwise carry queued answers, logs, counts and
        // settings from one test into the next.
        ResetAppStateForTests();
        ResetSettingsFileForTests();
        ResetUsageForTests();
        ClearPromptDialogs();
        ResetSaveFileDialogForTests();
        win::ResetCommonDialogsForTests();
        win::ClearMessageBoxLog();
        win::ResetHelpStateForTests();
        // The process id keeps concurrent runs apart. The remove_all clears what a run that died
        // before TearDown left behind.
        dir_ = fs::temp_directory_path() / ("kq5_dialogs_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The help text is read from the program directory. A test deletes this copy to see how
        // help behaves without it.
        fs::copy_file(fs::path(KQ5_SOURCE_DIR) / "data" / "help.kq5", dir_ / "help.kq5");
        // The program directory keeps a trailing slash and the data directory has none. The
        // open-dialog tests compare the shown folder with dir_ exactly.
        Settings().programDirectory = dir_.string() + "/";
        SettingsFile().dataDirectory = dir_.string();
        owner_ = TopLevel(0, 0, 800, 600);
    }
    void TearDown() override
    {
        // Some tests switch the common dialogs to being shown. Switching back here means the next
        // test gets scripted answers again.
        win::SetCommonDialogsShownHeadless(false);
        win::ResetCommonDialogsForTests();
        win::ClearMessageBoxLog();
        ClearPromptDialogs();
        fs::remove_all(dir_);
        PlatformTest::TearDown();
    }
    // The full path the dialogs hand back. For example, Path("amp2.cir") is dir_/amp2.cir.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    win::HWND owner_ = nullptr;
};

// Covers the format: ';' starts a comment line, "@topic" takes comma-separated ids and then a
// title, and tab-indented lines keep their line breaks. A blank line splits paragraphs, and "@see
// id text" adds a link instead of text.
TEST(HelpTopics, TopicsAreFoundByAnyOfTheirIds)
{
    const std::string text =
        "; comment\n@topic 1,2 First\n\nline one\n\tline two\n\tline three\n@see 3 To three\n\n@topic 3 Third\nthree\n"
        "@topicx 4 No\n\nnext paragraph\n";
    HelpTopic topic;
    ASSERT_TRUE(FindHelpTopic(text, 2, topic));
    EXPECT_EQ(topic.title, "First");
    EXPECT_EQ(topic.text, "line one\n\tline two\n\tline three");
    ASSERT_EQ(topic.links.size(), 1u);
    EXPECT_EQ(topic.links[0].id, 3);
    EXPECT_EQ(topic.links[0].text, "To three");
    // The lines of a paragraph are one line for the window to wrap.
    ASSERT_TRUE(FindHelpTopic(text, 3, topic));
    // "@topicx" is no directive, so its line joins the paragraph as text. The blank line survives
    // as "\n\n".
    EXPECT_EQ(topic.text, "three @topicx 4 No\n\nnext paragraph");
    EXPECT_TRUE(topic.links.empty());
    // Id 4 appears only after the non-directive "@topicx", so no topic has it.
    EXPECT_FALSE(FindHelpTopic(text, 4, topic));
    EXPECT_FALSE(FindHelpTopic(text, 12, topic));  // "12" is no "1" or "2"
}

TEST(HelpTopics, TheShippedHelpCoversTheDialogsAndTheHelpCommands)
{
    const std::string text = ReadAll(fs::path(KQ5_SOURCE_DIR) / "data" / "help.kq5");
    HelpTopic topic;
    // Topics of commands, and four more.
    std::set<int> ids{cmd::kHelpContents, cmd::kHelpSearch, cmd::kDeleteFile, cmd::kStatistics, cmd::kColor, cmd::kAbout,
                      cmd::kToolBar, 3, 1536, 3015, 3016};
    // Every dialog of the program with a Help button (the system's own common dialogs aside,
    // whose Help the program does not offer).
    for (const auto& entry : fs::directory_iterator(fs::path(KQ5_SOURCE_DIR) / "data" / "dialogs")) {
        // Common dialogs are skipped by their "common_" file prefix, apart from common_file.dlg.
        if (entry.path().filename().string().rfind("common_", 0) == 0 && entry.path().filename() != "common_file.dlg") continue;
        std::istringstream lines(ReadAll(entry.path()));
        int dialog = 0;
        for (std::string line; std::getline(lines, line);) {
            // The id follows the seven characters of "DIALOG ", and atoi stops at the first
            // character that is not a digit.
            if (line.rfind("DIALOG ", 0) == 0) dialog = std::atoi(line.c_str() + 7);
            if (dialog != 0 && (line.find("\"&Help") != std::string::npos || line.find("\"Help...\"") != std::string::npos))
                ids.insert(dialog);
        }
    }
    // The set starts with 11 ids, so more than 40 shows that the dialog files were actually found
    // and read.
    ASSERT_GT(ids.size(), 40u);
    for (int id : ids) {
        ASSERT_TRUE(FindHelpTopic(text, id, topic)) << id;
        EXPECT_FALSE(topic.text.empty()) << id;
        // A link that leads nowhere would drop the user at the contents.
        HelpTopic target;
        for (const HelpLink& link : topic.links) EXPECT_TRUE(FindHelpTopic(text, link.id, target)) << id << " -> " << link.id;
    }
    ASSERT_TRUE(FindHelpTopic(text, cmd::kHelpContents, topic));
    // The contents must carry many links, and no "@see" line may leak into its text as raw text.
    EXPECT_GT(topic.links.size(), 15u);
    EXPECT_EQ(topic.text.find("@see"), std::string::npos);
    // A new user's first questions: placing, wiring, grounding and running (the topic of the
    // Component and Wire modes and of Ground), digital gates and flip-flops with their pins,
    // and stimuli; each reached from the contents too.
    const std::vector<std::pair<int, std::string>> firstSteps{
        {cmd::kModeComponent, "Mode > Wire"}, {cmd::kModeWire, "ground"}, {6018, "Run"}, {6094, "PREB"}, {6094, "$D_HI"},
        {6058, "TIMING MODEL"}, {6096, "latch"}, {6117, "COMMAND"}};
    // Each pair names a topic and words its text must contain.
    for (const auto& [id, words] : firstSteps) {
        ASSERT_TRUE(FindHelpTopic(text, id, topic)) << id;
        EXPECT_NE(topic.text.find(words), std::string::npos) << id << " does not tell of " << words;
    }
    ASSERT_TRUE(FindHelpTopic(text, cmd::kHelpContents, topic));
    for (int id : {cmd::kModeComponent, 6094, 6117})
        EXPECT_TRUE(std::any_of(topic.links.begin(), topic.links.end(), [&](const HelpLink& l) { return l.id == id; })) << id;
}

// Expected path through the help window: the dialog's topic, its second link, Back, Contents, the
// first contents link by double click, then Back again. Esc closes the window.
TEST_F(DialogServicesTest, HelpLeadsFromADialogToLinkedTopicsAndBack)
{
    std::vector<std::string> titles;
    // Records the caption of the help window each step finds, so the whole path can be checked at
    // the end.
    auto keep = [&] { titles.push_back(win::GetWindowText(CurrentDialog())); };
    InputScript script;
    script.Then([&] {
        keep();
        SaveScreen("help_topic_with_links");
        // Tab to the links, down to the second, Enter follows it.
        win::headless::PressKey(win::VK_TAB);
        win::headless::PressKey(win::VK_DOWN);
        win::headless::PressKey(win::VK_RETURN);
    }).Then([&] {
        keep();
        // 'B' with the modifier flag set is the Back accelerator, and 'C' below is Contents.
        win::headless::PressKeyWithModifiers('B', false, false, true);  // Back
    }).Then([&] {
        keep();
        win::headless::PressKeyWithModifiers('C', false, false, true);  // Contents
    }).Then([&] {
        keep();
        SaveScreen("help_contents");
        // A double click on a link of the contents.
        win::HWND links = win::GetDlgItem(CurrentDialog(), kHelpLinksItem);
        // Half a row below two pixels under the list's top edge lands within the first row, whose
        // link leads to "Drawing and Running a Circuit".
        const int row = static_cast<int>(win::SendMessage(links, win::LB_GETITEMHEIGHT, 0, 0));
        win::RECT r{};
        win::GetWindowRect(links, &r);
        win::headless::DoubleClick(r.left + 10, r.top + 2 + row / 2);
    }).Then([&] {
        keep();
        win::headless::PressKeyWithModifiers('B', false, false, true);
    }).Then([&] {
        keep();
        win::headless::PressKey(win::VK_ESCAPE);
    });
    script.Install();
    // The Help button of the Transient Analysis Limits dialog.
    ShowDialogHelp(16061);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(titles, (std::vector<std::string>{"Transient Analysis Limits", "Analysis Plot Characteristics",
                                                "Transient Analysis Limits", "Contents",
                                                "Drawing and Running a Circuit", "Contents"}));
    EXPECT_EQ(CurrentDialog(), nullptr);
}

// Opening help counts one use under the usage key "More" and logs a request to the help engine.
TEST_F(DialogServicesTest, HelpCommandsOpenTheirTopicsAndAreLogged)
{
    std::string title, text;
    InputScript script;
    script.Then([&] {
        win::HWND dialog = CurrentDialog();
        ASSERT_NE(dialog, nullptr);
        title = win::GetWindowText(dialog);
        text = win::GetDlgItemText(dialog, kHelpTextItem);
        SaveScreen("help_text_window");
        // The keyboard is on the contents' links, where Enter opens a topic: Esc closes.
        win::headless::PressKey(win::VK_ESCAPE);
    });
    script.Install();
    // The window opens on the contents topic.
    ShowHelpTopic(cmd::kHelpContents, 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(title, "Contents");
    EXPECT_NE(text.find("Kestrion V draws electronic circuits"), std::string::npos) << text;
    EXPECT_EQ(CurrentDialog(), nullptr);
    EXPECT_EQ(CommandUseCountOfKey("More"), 1u);
    ASSERT_EQ(win::Help().requests.size(), 1u);
    EXPECT_EQ(win::Help().requests[0].command, win::HELP_CONTENTS);

    // A dialog's help context; an unknown one shows the contents; other ids do nothing.
    InputScript more;
    more.Then([&] {
        title = win::GetWindowText(CurrentDialog());
        win::headless::PressKey(win::VK_ESCAPE);
    }).Then([&] {
        title += "|" + win::GetWindowText(CurrentDialog());
        win::headless::PressKey(win::VK_ESCAPE);
    });
    more.Install();
    // 3009 opens the Pin Name topic, and the unknown 99999 falls back to the contents. Each call
    // logs one request.
    ShowHelpTopic(cmd::kHelpContext, 3009);
    ShowHelpTopic(cmd::kHelpContext, 99999);
    EXPECT_EQ(title, "Pin Name|Contents");
    // kAbout is no help command: the request count stays at three (contents, 3009, 99999).
    ShowHelpTopic(cmd::kAbout, 0);
    EXPECT_EQ(win::Help().requests.size(), 3u);
    EXPECT_EQ(win::Help().requests[1].data, 3009u);

    // Without a help text nothing opens and nothing is counted.
    fs::remove(dir_ / "help.kq5");
    // With help.kq5 gone the call returns false. The usage count stays at the three opens made so
    // far.
    EXPECT_FALSE(ShowHelpText(nullptr, cmd::kHelpContents));
    EXPECT_EQ(CommandUseCountOfKey("More"), 3u);
}

// The descriptor's selection presets the list and receives the result on OK. Here the preset index
// 1, moved Down, comes back as index 2.
TEST_F(DialogServicesTest, ListSelectIsFilledConfirmedAndCancelled)
{
    ListSelectDesc desc;
    desc.caption = "Choose a Model";
    desc.items = {"Q2N2222", "Q2N3904", "Q2N3906"};
    desc.selection = {1};
    std::string caption;
    int shownSelection = -1;
    InputScript script;
    script.Then([&] {
        win::HWND dialog = CurrentDialog();
        caption = win::GetWindowText(dialog);
        shownSelection = static_cast<int>(win::SendDlgItemMessage(dialog, kListSelectList, win::LB_GETCURSEL, 0, 0));
        SaveScreen("list_select");
        // Focus must be on the list for Down to move its selection.
        win::SetFocus(win::GetDlgItem(dialog, kListSelectList));
        win::headless::PressKey(win::VK_DOWN);
    }).Then([&] { win::headless::PressKey(win::VK_RETURN); });
    script.Install();
    EXPECT_EQ(RunListSelectDialog(desc), win::IDOK);
    EXPECT_EQ(caption, "Choose a Model");
    EXPECT_EQ(shownSelection, 1);
    EXPECT_EQ(desc.selection, std::vector<int>{2});

    InputScript cancel;
    cancel.Then([&] { win::headless::PressKey(win::VK_ESCAPE); });
    cancel.Install();
    EXPECT_EQ(RunListSelectDialog(desc), win::IDCANCEL);
    // Cancel keeps the selection OK returned earlier.
    EXPECT_EQ(desc.selection, std::vector<int>{2});
}

// Runs every pin-name template. Only 3013 and 3014 carry the second field. OK returns 1, Cancel 2,
// and Delete kPromptDelete.
TEST_F(DialogServicesTest, PinNamePromptsAreFilledConfirmedAndCancelled)
{
    SetPromptDialogsShownHeadless(true);
    for (int id = kPinNameFirstTemplate; id <= kPinNameLastTemplate; ++id) {
        PromptDialogDesc desc;
        desc.templateId = id;
        desc.caption = "Pin Name";
        desc.text = "OLD";
        // The expectations read desc.flags after the run, so the flag is set per template here.
        desc.flags = (id == 3013 || id == 3014) ? kPromptHasSecond : 0;
        desc.secondText = "B";
        desc.choice = id == 3011 ? 'i' : (id == 3009 ? 'a' : 'e');
        InputScript script;
        script.Then([&] {
            win::HWND dialog = CurrentDialog();
            SaveScreen("prompt_" + std::to_string(id));
            win::headless::TypeText("CLK");  // the name field has the focus, its text selected
            // Radio buttons 200 and 201 stand for the first and second of the template's choice
            // letters. Checking 201 must give letters[1].
            if (!PromptChoiceLetters(id).empty()) win::CheckRadioButton(dialog, 200, 201, 201);
            win::CheckDlgButton(dialog, kPromptCheck, win::BST_CHECKED);
            if (desc.flags & kPromptHasSecond) win::SetDlgItemText(dialog, kPromptSecondField, "CLKB");
        }).Then([&] { win::headless::PressKey(win::VK_RETURN); });
        script.Install();
        EXPECT_EQ(RunPromptDialog(desc), 1) << id;
        EXPECT_EQ(desc.text, "CLK") << id;
        EXPECT_EQ(desc.check, 1) << id;
        const std::string letters = PromptChoiceLetters(id);
        if (!letters.empty()) {
            EXPECT_EQ(desc.choice, letters[1]) << id;
        }
        if (desc.flags & kPromptHasSecond) {
            EXPECT_EQ(desc.secondText, "CLKB") << id;
        }

        // Cancel and Delete leave the descriptor as it was.
        InputScript cancel;
        cancel.Then([] { win::headless::TypeText("XYZ"); }).Then([] { win::headless::PressKey(win::VK_ESCAPE); });
        cancel.Install();
        // The typed "XYZ" is discarded: desc.text keeps the "CLK" set by the OK run.
        EXPECT_EQ(RunPromptDialog(desc), 2) << id;
        EXPECT_EQ(desc.text, "CLK");
        InputScript remove;
        remove.Then([] { win::SendMessage(CurrentDialog(), win::WM_COMMAND, kPromptDelete, 0); });
        remove.Install();
        EXPECT_EQ(RunPromptDialog(desc), kPromptDelete) << id;
    }
}

// Help from inside a prompt opens the prompt's own topic over it. Closing help returns to the same
// prompt with its state intact.
TEST_F(DialogServicesTest, HelpOverAPromptShowsItsTopicAndThePromptGoesOn)
{
    SetPromptDialogsShownHeadless(true);
    PromptDialogDesc desc;
    desc.templateId = 3011;
    desc.text = "IN";
    desc.choice = 'o';
    std::string helpTitle;
    win::HWND prompt = nullptr, currentAfterHelp = nullptr;
    InputScript script;
    script.Then([&] {
        prompt = CurrentDialog();
        // Posted rather than sent, so this step returns before the help window opens and the next
        // step finds help current.
        win::PostMessage(prompt, win::WM_COMMAND, kDialogHelpButton, 0);
    })
        .Then([&] {
            helpTitle = win::GetWindowText(CurrentDialog());
            win::headless::PressKey(win::VK_ESCAPE);
        })
        .Then([&] {
            currentAfterHelp = CurrentDialog();
            win::headless::PressKey(win::VK_RETURN);
        });
    script.Install();
    EXPECT_EQ(RunPromptDialog(desc), 1);
    EXPECT_EQ(helpTitle, "Pin Name");
    EXPECT_EQ(currentAfterHelp, prompt);
    EXPECT_EQ(desc.choice, 'o');
    // The last help request carries the prompt's template id as its context.
    EXPECT_EQ(win::Help().requests.back().data, 3011u);
}

// Kinds come from the extension: .cir gives 1, .lib and .stm give 2, .lbr 3, .mdl 4, and .wmf a
// picture, in any case. Other files are judged by their first line, and unreadable or unknown ones
// give -1.
TEST_F(DialogServicesTest, FileKindsByExtensionAndFirstLine)
{
    // /x/Amp.cir does not exist, yet its extension alone yields 1.
    EXPECT_EQ(DetectFileKind("/x/Amp.cir", 1), 1);
    EXPECT_EQ(DetectFileKind("nom.LIB", 1), 2);
    EXPECT_EQ(DetectFileKind("a.stm", 1), 2);
    EXPECT_EQ(DetectFileKind("a.lbr", 1), 3);
    EXPECT_EQ(DetectFileKind("a.mdl", 1), 4);
    EXPECT_EQ(DetectFileKind("pic.WMF", 1), kFileKindPicture);
    // A "[Main]" section with FileType=CIR, or a version line followed by the program name, marks
    // a schematic whatever the extension.
    std::ofstream(dir_ / "sectioned.sch") << "[Main]\r\nFileType=CIR\r\n";
    std::ofstream(dir_ / "banner.old") << "5.03\nKestrion\n";
    std::ofstream(dir_ / "notes.txt") << "hello\n";
    EXPECT_EQ(DetectFileKind(Path("sectioned.sch"), 1), 1);
    EXPECT_EQ(DetectFileKind(Path("banner.old"), 1), 1);
    EXPECT_EQ(DetectFileKind(Path("notes.txt"), 1), -1);
    EXPECT_EQ(DetectFileKind(Path("missing.txt"), 1), -1);
    // A .cir is a SPICE netlist unless its first line claims it for a schematic: a damaged or an
    // outdated schematic still goes to the schematic reader, which names its fault.
    std::ofstream(dir_ / "rc.cir") << "\n; comment\nRC low pass\nR1 1 2 1K\n.END\n";
    std::ofstream(dir_ / "damaged.cir") << "[Main]\nFileType=XYZ\n";
    std::ofstream(dir_ / "outdated.cir") << "; saved long ago\n3.10\nKestrion III\n";
    std::ofstream(dir_ / "empty.cir") << "";
    // rc.cir opens with a blank line and a ';' comment before its title line, and these are passed
    // over before judging.
    EXPECT_EQ(DetectFileKind(Path("rc.cir"), 1), kFileKindTextCircuit);
    EXPECT_EQ(DetectFileKind(Path("damaged.cir"), 1), kFileKindSchematic);
    EXPECT_EQ(DetectFileKind(Path("outdated.cir"), 1), kFileKindSchematic);
    // An empty .cir has no line claiming SPICE, so it is taken for a schematic.
    EXPECT_EQ(DetectFileKind(Path("empty.cir"), 1), kFileKindSchematic);
}

// With filter index 1, a schematic name must end in .CIR: the refused name raises one warning, and
// the next queued answer is taken. SPICE kinds accept any extension.
TEST_F(DialogServicesTest, SavingASchematicNeedsItsExtensionASpiceFileDoesNot)
{
    std::string path = "amp.cir";
    win::ScriptFileDialogAnswer("amp.txt");  // refused: the dialog stays open
    win::ScriptFileDialogAnswer("amp2.cir");
    EXPECT_EQ(FileDialogByKind(nullptr, path, 2, "Schematic (*.CIR)|*.CIR|", 1), 1);
    // The relative answer is resolved into the data directory.
    EXPECT_EQ(path, Path("amp2.cir"));
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].caption, "Warning");
    EXPECT_EQ(win::MessageBoxLog()[0].text, "File name must have an 'CIR' extension.");

    win::ClearMessageBoxLog();
    path = "net.ckt";
    win::ScriptFileDialogAnswer("net.txt");
    EXPECT_EQ(FileDialogByKind(nullptr, path, 2, "SPICE (*.CKT;*.LIB;*.STM)|*.CKT;*.LIB;*.STM|", 2), 2);
    EXPECT_EQ(path, Path("net.txt"));
    EXPECT_TRUE(win::MessageBoxLog().empty());

    // Cancelled: -1 and nothing chosen.
    win::ScriptFileDialogAnswer(std::nullopt);
    // A cancelled dialog returns -1.
    EXPECT_EQ(FileDialogByKind(nullptr, path, 1, "Schematic (*.CIR)|*.CIR|", 1), -1);
}

// With the dialogs really shown, every kind opens in the data directory. Cancel returns 0 and
// empties the path for Open, and gives an empty name for Save.
TEST_F(DialogServicesTest, OpenAndSaveByKindAreShownInTheDataDirectory)
{
    std::ofstream(dir_ / "amp.cir") << "[Main]\n";
    std::ofstream(dir_ / "lib.ckt") << "* x\n";
    win::SetCommonDialogsShownHeadless(true);
    for (int kind : {1, 2, 3, 4}) {
        std::string shownFolder;
        InputScript script;
        script.Then([&] {
            win::HWND dialog = win::CurrentCommonDialogWindow();
            shownFolder = win::GetDlgItemText(dialog, win::kFolderPath);
            SaveScreen("open_kind_" + std::to_string(kind));
            win::headless::PressKey(win::VK_ESCAPE);
        });
        script.Install();
        std::string path = "x";
        EXPECT_EQ(AskOpenFileNameByKind(nullptr, path, kind), 0);
        EXPECT_EQ(path, "");
        EXPECT_EQ(shownFolder, dir_.string()) << kind;
    }
    for (int kind : {1, 2, 3, 4}) {
        InputScript script;
        script.Then([&] {
            SaveScreen("save_kind_" + std::to_string(kind));
            win::headless::PressKey(win::VK_ESCAPE);
        });
        script.Install();
        EXPECT_EQ(AskSaveFileNameByKind(nullptr, "untitled", kind), "");
    }

    InputScript open;
    open.Then([&] {
        win::HWND dialog = win::CurrentCommonDialogWindow();
        win::SetFocus(win::GetDlgItem(dialog, win::kFileNameEdit));
        // Selects the whole file name field so the typed name replaces it.
        win::SendMessage(win::GetFocus(), win::EM_SETSEL, 0, -1);
        win::headless::TypeText("AMP.CIR");
        win::headless::PressKey(win::VK_RETURN);
    });
    open.Install();
    std::string path;
    EXPECT_EQ(AskOpenFileNameByKind(nullptr, path, 1), 1);
    // The name is typed in capitals, but the path returned is the file's name as it is on disk.
    EXPECT_EQ(path, Path("amp.cir"));
}

// Counts only schematic records that still have a live window.
int SchematicWindowCount()
{
    int count = 0;
    for (const auto& record : WindowRecords().records)
        if (record->kind == kWindowSchematic && record->window != nullptr) ++count;
    return count;
}

// Selecting a schematic in the Open dialog shows it in one preview window, reused as the selection
// moves. The preview is gone when the dialog returns, and the data directory is unchanged.
TEST_F(DialogServicesTest, TheOpenDialogPreviewsTheSelectedSchematicAndClosesItAfter)
{
    const fs::path sample = fs::path(KQ5_SOURCE_DIR) / "tests" / "circuits" / "rc_filter.cir";
    fs::copy_file(sample, dir_ / "amp.cir");
    fs::copy_file(sample, dir_ / "filter.cir");
    win::SetCommonDialogsShownHeadless(true);
    int previews = -1, previewsAfterSecond = -1;
    std::string previewTitle;
    InputScript script;
    auto clickItem = [](int index) {
        win::HWND list = win::GetDlgItem(win::CurrentCommonDialogWindow(), win::kFileList);
        win::RECT r{};
        // LB_GETITEMRECT gives the row in the list's client coordinates, which ClickClient takes,
        // so the click lands at the row's center.
        win::SendMessage(list, win::LB_GETITEMRECT, static_cast<win::WPARAM>(index), reinterpret_cast<win::LPARAM>(&r));
        win::testing::ClickClient(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    script.Then([&] { clickItem(0); })
        .Then([&] {
            previews = SchematicWindowCount();
            for (const auto& record : WindowRecords().records)
                if (record->kind == kWindowSchematic && record->window != nullptr) previewTitle = GetRecordTitle(record.get());
            SaveScreen("open_preview");
            clickItem(1);
        })
        .Then([&] {
            previewsAfterSecond = SchematicWindowCount();
            win::headless::PressKey(win::VK_RETURN);
        });
    script.Install();
    std::string path;
    EXPECT_EQ(AskOpenFileNameByKind(nullptr, path, 1), 1);
    EXPECT_EQ(path, Path("filter.cir"));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(previewTitle, Path("amp.cir"));
    // The preview shows the first file selected, amp.cir, under its full path.
    EXPECT_EQ(previewsAfterSecond, 1);  // the one preview window is reused
    EXPECT_EQ(SchematicWindowCount(), 0);
    EXPECT_EQ(SettingsFile().dataDirectory, dir_.string());
}

// Delete File asks with a Yes/No box naming the file. Only IDYES removes it, and other files in
// the folder stay.
TEST_F(DialogServicesTest, DeleteFileAsksAndDeletesOnlyOnYes)
{
    std::ofstream(dir_ / "old.cir") << "[Main]\n";
    std::ofstream(dir_ / "keep.cir") << "[Main]\n";
    Settings().workingDirectory = dir_.string();
    win::ScriptFileDialogAnswer("old.cir");
    win::PushMessageBoxAnswer(win::IDNO);
    DeleteFileCommand();
    EXPECT_TRUE(fs::exists(dir_ / "old.cir"));
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].text, "Are you sure you want to delete this file(s) 'old.cir'?");

    win::ScriptFileDialogAnswer("old.cir");
    win::PushMessageBoxAnswer(win::IDYES);
    DeleteFileCommand();
    EXPECT_FALSE(fs::exists(dir_ / "old.cir"));
    EXPECT_TRUE(fs::exists(dir_ / "keep.cir"));

    // The shown dialog, for its picture.
    win::SetCommonDialogsShownHeadless(true);
    InputScript script;
    script.Then([&] {
        SaveScreen("delete_file");
        win::headless::PressKey(win::VK_ESCAPE);
    });
    script.Install();
    DeleteFileCommand();
    EXPECT_TRUE(fs::exists(dir_ / "keep.cir"));
}

TEST(DialogHelpers, SignumAndMessageTexts)
{
    // Signum gives -1, 0 or 1 by the argument's sign. Even 1e-300 counts as positive.
    EXPECT_EQ(Signum(-2.5), -1.0);
    EXPECT_EQ(Signum(0.0), 0.0);
    EXPECT_EQ(Signum(1e-300), 1.0);
    EXPECT_EQ(MessageTextStatic(5351), "Kestrion V");
    // An id with no message text gives an empty string.
    EXPECT_EQ(MessageTextStatic(1), "");
}

}  // namespace
}  // namespace kq5
