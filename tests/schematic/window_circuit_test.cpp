// The circuit windows: what a schematic window is made of, where its scroll messages and focus
// go, the close question, text circuit windows, reusing the start-up window, the model program's
// arguments and the New dialog.
#include "schematic_test_support.h"
#include "../app/model_program_stub.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ui/dialog_services.h"
#include "ui/edit_mode.h"
#include "ui/mode_cursors.h"
#include "ui/frame_state.h"
#include "ui/program_settings.h"
#include "document/text_area.h"
#include "document/circuit_file.h"
#include "platform/control_scrollbar.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "schematic/circuit_window.h"
#include "document/page_tabs.h"
#include "document/pane_seams.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// Tests for the schematic and text circuit windows, each built through the program's own window
// calls and driven by sending it messages. The fixture makes a fresh temporary folder for every
// test and points the working directory at it, so written and loaded circuit files never meet
// between tests. RecordingEditor is put in front of the text area's window procedure, logging each
// message it sees into gEditorMessages before passing it on. Tests that name a start-up window
// rely on TearDown clearing it again. The New dialog test answers its modal dialog from an idle
// handler, and the handler is removed as soon as FileNew returns.
std::vector<win::UINT> gEditorMessages;
// Holds the text area's own procedure while RecordingEditor is installed; it must be set before
// the swap, or the first forwarded message would call through a null pointer.
win::WNDPROC gEditorProc = nullptr;

// Records every message sent to the subclassed editor, then forwards it unchanged, so the editor
// keeps behaving normally while the test checks what reached it.
win::LRESULT RecordingEditor(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    gEditorMessages.push_back(msg);
    return gEditorProc(hwnd, msg, wParam, lParam);
}

class CircuitWindows : public SchematicTest {
protected:
    void SetUp() override
    {
        SchematicTest::SetUp();
        // The log is global, so it is emptied here; otherwise messages from an earlier test would
        // satisfy this test's std::find checks.
        gEditorMessages.clear();
        std::string pattern = (std::filesystem::temp_directory_path() / "kq5-cirwin-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer itself, which is why
        // pattern.data() is passed; a null result means no folder was made, and the test stops
        // there.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The trailing slash is kept because the setting is stored as a folder prefix.
        Settings().workingDirectory = dir_.string() + "/";
    }
    void TearDown() override
    {
        // Only the start-up window test sets this; clearing it first keeps a destroyed window from
        // staying named as the start-up window in the next test.
        Frame().startupWindow = nullptr;
        SchematicTest::TearDown();
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir_, error);
    }
    std::filesystem::path dir_;
};

TEST_F(CircuitWindows, ASchematicWindowHasItsPaneChildren)
{
    WindowRecord* record = NewSchematic();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kWindowSchematic);
    EXPECT_TRUE(record->untitled);
    // Each pane's horizontal bar, vertical bar and tab bar is found as its base control id plus
    // the pane index, 0 to 3.
    for (int pane = 0; pane < 4; ++pane) {
        win::HWND h = win::GetDlgItem(record->window, kPaneHScrollId + pane);
        win::HWND v = win::GetDlgItem(record->window, kPaneVScrollId + pane);
        win::HWND tabs = win::GetDlgItem(record->window, kPaneTabBarId + pane);
        // The pane index is streamed into the message so a failure names the pane that lacks a
        // child.
        ASSERT_TRUE(h && v && tabs) << pane;
        EXPECT_EQ(win::GetClassName(h), "SCROLLBAR");
        EXPECT_EQ(win::GetClassName(tabs), kTabBarClassName);
    }
    ASSERT_NE(record->document->textAreaWindow, nullptr);
    EXPECT_EQ(win::GetDlgCtrlID(record->document->textAreaWindow), kTextAreaControlId);
    // A new document shows one pane, page 1, with the text area hidden.
    EXPECT_EQ(FindVisiblePane(record), 3);
    EXPECT_EQ(TextPaneOf(record), -1);
}

TEST_F(CircuitWindows, TheTextPaneScrollBarsTalkToTheEditor)
{
    WindowRecord* record = NewSchematic();
    ASSERT_NE(record, nullptr);
    win::HWND editor = record->document->textAreaWindow;
    gEditorProc = reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtr(editor, win::GWLP_WNDPROC));
    win::SetWindowLongPtr(editor, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&RecordingEditor));
    // Puts the text area into pane 3, the only visible pane, so that pane's scroll bars belong to
    // the editor rather than to the drawing.
    SetTextAreaPane(record, 3, false);
    ASSERT_EQ(TextPaneOf(record), 3);
    const std::int32_t before = record->document->pages[0].originY[3];
    win::HWND bar = win::GetDlgItem(record->window, kPaneVScrollId + 3);
    // The scroll message goes to the circuit window with the pane's bar as lParam, the way a
    // scroll bar control reports to its parent.
    win::SendMessage(record->window, win::WM_VSCROLL, win::SB_LINEDOWN, reinterpret_cast<win::LPARAM>(bar));
    EXPECT_NE(std::find(gEditorMessages.begin(), gEditorMessages.end(), win::WM_VSCROLL), gEditorMessages.end());
    // The page's vertical origin for pane 3 is unchanged, so the window passed the scroll to the
    // editor instead of scrolling the drawing.
    EXPECT_EQ(record->document->pages[0].originY[3], before);
    // The text area filling the only pane takes the focus of its window.
    gEditorMessages.clear();
    win::SendMessage(record->window, win::WM_SETFOCUS, 0, 0);
    EXPECT_EQ(win::GetFocus(), editor);
    EXPECT_EQ(IsTextEditActive(record), 1);
    // Puts the editor's own procedure back, so RecordingEditor and the global log are no longer in
    // its path after the test.
    win::SetWindowLongPtr(editor, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(gEditorProc));
}

TEST_F(CircuitWindows, CancelInTheSaveQuestionKeepsTheWindow)
{
    WindowRecord* record = NewSchematic();
    ASSERT_NE(record, nullptr);
    win::HWND hwnd = record->window;
    // Marking the document modified is what makes WM_CLOSE ask the save question at all.
    record->modified = 1;
    Frame().closeRefused = false;
    // Queues the answer that the next message box returns, so the question is answered without a
    // dialog being shown.
    win::PushMessageBoxAnswer(win::IDCANCEL);
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    EXPECT_TRUE(win::IsWindow(hwnd));
    // closeRefused records that the close was turned down by Cancel.
    EXPECT_TRUE(Frame().closeRefused);
    // Answering No closes the window without saving.
    win::PushMessageBoxAnswer(win::IDNO);
    win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(hwnd));
}

TEST_F(CircuitWindows, TextCircuitWindowsAreTheirEditor)
{
    WindowRecord* record = NewDocumentWindow(kWindowTextCircuit);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(win::GetClassName(record->window), kTextCircuitClassName);
    EXPECT_EQ(IsTextEditActive(record), 1);
    // Sizes the window to 400 by 300 so the editor's layout can be compared against a known client
    // area.
    win::MoveWindow(record->window, 0, 0, 400, 300, 1);
    win::RECT client{}, editor{};
    win::GetClientRect(record->window, &client);
    win::GetWindowRect(record->document->textAreaWindow, &editor);
    // The client rectangle starts at 0, so its right edge is its width; the editor is one pixel
    // wider and one pixel taller than the client area.
    EXPECT_EQ(editor.right - editor.left, client.right + 1);
    EXPECT_EQ(editor.bottom - editor.top, client.bottom + 1);
    // The editor's change notice marks the document modified.
    win::SendMessage(record->window, win::WM_COMMAND, win::MAKEWPARAM(kTextAreaControlId, 0x300), 0);
    EXPECT_EQ(record->modified, 1);
    // With no record at all, IsTextEditActive reports 0 rather than failing.
    EXPECT_EQ(IsTextEditActive(nullptr), 0);
}

TEST_F(CircuitWindows, OpeningASchematicReusesTheEmptyStartUpWindow)
{
    WindowRecord* source = NewSchematic();
    ASSERT_NE(source, nullptr);
    AddItem(source, kItemWire, 1, 1, 9, 1);
    const std::string path = (dir_ / "ONE.CIR").string();
    // The trailing 0 is passed as it stands; WriteCircuitFile returns 0 when the write succeeds.
    ASSERT_EQ(WriteCircuitFile(source, path, 0), 0);
    // Saving under a new name captions the window with it.
    EXPECT_EQ(win::GetWindowText(source->window), path);

    WindowRecord* startup = NewSchematic();
    ASSERT_NE(startup, nullptr);
    win::HWND startupWindow = startup->window;
    // Marks the empty second window as the start-up window that opening a file may fill.
    Frame().startupWindow = startupWindow;
    // A netlist under a schematic's name is refused and leaves the start-up window standing.
    const std::string netlist = (dir_ / "NETLIST.CIR").string();
    std::ofstream(netlist) << "RC\nR1 1 0 1K\nC1 1 0 1U\n.END\n";
    // A nonzero return from OpenFileOfKind means the open was refused; the netlist text is not a
    // schematic file.
    EXPECT_NE(OpenFileOfKind(netlist, kFileKindSchematic), 0);
    ASSERT_TRUE(win::IsWindow(startupWindow));
    EXPECT_EQ(Frame().startupWindow, startupWindow);
    // No window is titled with the netlist's name, so no half-opened window was left behind.
    EXPECT_EQ(FindRecordByTitle(netlist), nullptr);
    // Opening the real schematic into the empty start-up window fills that same window and then
    // stops treating it as the start-up window.
    EXPECT_EQ(OpenFileOfKind(path, kFileKindSchematic), 0);
    // The same window holds the circuit now (its record may be a new one).
    ASSERT_NE(GetWindowRecord(startupWindow), nullptr);
    // Looked up again through the window handle because the record may have been replaced, so the
    // earlier pointer is not used.
    EXPECT_EQ(GetWindowRecord(startupWindow)->document->itemList.count, 1);
    EXPECT_EQ(Frame().startupWindow, nullptr);

    // Once the start-up window holds something, a new window is made.
    WindowRecord* busy = NewSchematic();
    ASSERT_NE(busy, nullptr);
    AddItem(busy, kItemWire, 1, 1, 2, 1);
    // A start-up window that already has an item must not be filled.
    Frame().startupWindow = busy->window;
    const std::string other = (dir_ / "TWO.CIR").string();
    // The source circuit is written again under a second name to have another file to open.
    ASSERT_EQ(WriteCircuitFile(source, other, 0), 0);
    EXPECT_EQ(OpenFileOfKind(other, kFileKindSchematic), 0);
    // The busy window keeps its single item and stays the start-up window, while the file opens in
    // a window of its own.
    EXPECT_EQ(busy->document->itemList.count, 1);
    EXPECT_EQ(Frame().startupWindow, busy->window);
    EXPECT_NE(FindRecordByTitle(other), nullptr);
}

TEST_F(CircuitWindows, TheModelProgramGetsTheFileNameAsOneArgument)
{
    // The stub model program is written into the temporary folder, and the program directory is
    // pointed there so it is the one that runs.
    Settings().programDirectory = dir_.string() + "/";
    WriteModelProgramStub(dir_);
    // Blanks and quotes in the name must not split it or start anything else.
    const std::string name = (dir_ / "my \"odd\" model; touch x.mod").string();
    WindowRecord* opened = nullptr;
    // No existing record and the quiet flag are passed, so the load itself opens no window, and a
    // return of 0 means it succeeded.
    EXPECT_EQ(LoadCircuitFile(nullptr, name, kFileKindModelFile, kLoadQuiet, opened), 0);
    // Waits for the stub to report the arguments it received.
    const ModelProgramArgs args = WaitForModelProgramArgs(dir_);
    // The argument count arrives as text, so it is compared with "1".
    EXPECT_EQ(args.count, "1");
    EXPECT_EQ(args.first, name);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.mod"));
}

TEST_F(CircuitWindows, TheNewDialogOpensTheChosenKind)
{
    std::string caption;
    int step = 0;
    // Runs while the modal New dialog waits. Step 0 reads the caption and clicks control 1204,
    // step 1 presses OK, and afterwards, or while no dialog is up, it returns false and does
    // nothing.
    win::headless::SetIdleHandler([&] {
        win::HWND dialog = CurrentDialog();
        if (dialog == nullptr || step > 1) return false;
        if (step++ == 0) {
            caption = win::GetWindowText(dialog);
            // A click on the text picture checks "S&pice/Text".
            win::SendMessage(dialog, win::WM_COMMAND, win::MAKEWPARAM(1204, win::STN_CLICKED),
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, 1204)));
        } else {
            // Sending IDOK as the command closes the dialog with the chosen kind.
            win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0);
        }
        return true;
    });
    // Counted before FileNew so the test can check that exactly one window record was added.
    const int before = static_cast<int>(WindowRecords().records.size());
    FileNew();
    // Removed right after FileNew returns so the handler never acts on a later dialog.
    win::headless::SetIdleHandler(nullptr);
    EXPECT_EQ(caption, "New");
    ASSERT_EQ(static_cast<int>(WindowRecords().records.size()), before + 1);
    // The newest record is last in the list, and it is the window the dialog created.
    WindowRecord* made = WindowRecords().records.back().get();
    EXPECT_EQ(made->kind, kWindowTextCircuit);
    // The new text circuit window opens maximized.
    EXPECT_TRUE(win::IsZoomed(made->window));
}

}  // namespace
}  // namespace kq5::testing

namespace kq5::testing {
namespace {

TEST_F(CircuitWindows, UpdatesReachEveryDocumentWindow)
{
    WindowRecord* a = NewSchematic();
    WindowRecord* b = NewSchematic();
    WindowRecord* text = NewDocumentWindow(kWindowTextCircuit);
    ASSERT_TRUE(a && b && text);
    win::ShowWindow(text->window, win::SW_SHOW);
    // Cleared so the test can see the modified update set it again.
    a->document->connectivityStale = 0;
    // A null first argument means the update is applied to the document windows in general instead
    // of one window.
    UpdateDocumentWindows(nullptr, kUpdateModified);
    EXPECT_EQ(a->modified, 1);
    EXPECT_EQ(a->document->connectivityStale, 1);
    // kUpdateModified marks schematic windows only, and text circuit windows are left unmarked.
    EXPECT_EQ(text->modified, 0);  // only schematics
    HideOtherDocumentWindows(a->window);
    EXPECT_TRUE(win::IsWindowVisible(a->window));
    EXPECT_FALSE(win::IsWindowVisible(b->window));
    EXPECT_FALSE(win::IsWindowVisible(text->window));
    // A hidden window keeps a saved placement with a real size, which is used when it is shown
    // again.
    EXPECT_GT(b->document->placements[0].rcNormalPosition.right, 0);
    UpdateDocumentWindows(nullptr, kUpdateShow);
    EXPECT_TRUE(win::IsWindowVisible(b->window));
    // Marks b with flag 0x10, which kUpdateCloseFlag10 acts on.
    b->flags |= 0x10;
    win::HWND bWindow = b->window;
    // Modified is cleared everywhere first, because a modified window asks the save question on
    // close, as the Cancel test shows.
    a->modified = text->modified = 0;
    b->modified = 0;
    UpdateDocumentWindows(nullptr, kUpdateCloseFlag10);
    // Only the flagged window is closed; the handle is kept in advance because b's record is gone
    // afterwards.
    EXPECT_FALSE(win::IsWindow(bWindow));
    EXPECT_TRUE(win::IsWindow(a->window));
}

TEST_F(CircuitWindows, DemoPlaybackNumbersUntitledWindowsFromOne)
{
    // Two names are taken from the normal counter before switching.
    const std::string first = MakeUntitledName(kWindowSchematic);
    const std::string second = MakeUntitledName(kWindowSchematic);
    // With the playback counters swapped in, numbering starts again, so the first name given
    // equals the first normal name.
    SwapUntitledCounters(true);
    EXPECT_EQ(MakeUntitledName(kWindowSchematic), first);
    SwapUntitledCounters(false);
    // Switching back carries on the normal count after second, so third repeats neither earlier
    // name.
    const std::string third = MakeUntitledName(kWindowSchematic);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
}

}  // namespace
}  // namespace kq5::testing

namespace kq5::testing {
namespace {

TEST_F(CircuitWindows, ALoadedCircuitComesBackWithItsPanes)
{
    // A 600 by 400 window is big enough for splitters at 300 and 200 to leave every pane visible.
    WindowRecord* source = NewSchematic(600, 400);
    ASSERT_NE(source, nullptr);
    AddItem(source, kItemWire, 1, 1, 300, 200);
    CircuitDocument& document = *source->document;
    document.splitterX = 300;
    document.splitterY = 200;
    // Pane 1 of page 0 gets its own scroll origin so the reload can prove that per-pane origins
    // were saved.
    document.pages[0].originX[1] = 160;
    document.pages[0].originY[1] = 80;
    const std::string path = (dir_ / "PANES.CIR").string();
    ASSERT_EQ(WriteCircuitFile(source, path, 0), 0);

    WindowRecord* loaded = nullptr;
    // A null first argument makes the load create a new window, and its record comes back through
    // loaded.
    ASSERT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadShowWindow, loaded), 0);
    ASSERT_NE(loaded, nullptr);
    // Resizing to 640 by 480 makes the window lay out its panes before they are checked.
    win::MoveWindow(loaded->window, 0, 0, 640, 480, 1);
    EXPECT_EQ(loaded->document->splitterX, 300);
    EXPECT_TRUE(IsPaneVisible(loaded, 1));
    EXPECT_TRUE(IsPaneVisible(loaded, 3));
    win::HWND h = win::GetDlgItem(loaded->window, kPaneHScrollId + 1);
    win::HWND v = win::GetDlgItem(loaded->window, kPaneVScrollId + 1);
    // The saved origins come back as pane 1's scroll bar positions, 160 across and 80 down.
    EXPECT_EQ(win::GetScrollPos(h, win::SB_CTL), 160);
    EXPECT_EQ(win::GetScrollPos(v, win::SB_CTL), 80);
    int low = 0, high = 0;
    win::GetScrollRange(h, win::SB_CTL, &low, &high);
    EXPECT_GE(high, (300 + 200) * 8);  // past the wire's end
    EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(loaded->window, kPaneTabBarId + 1)));
}

}  // namespace
}  // namespace kq5::testing

namespace kq5::testing {
namespace {

// Shift or Control held over a pane shows the Select cursor (a click then acts in Select mode);
// letting go brings the mode's cursor back. Away from the panes nothing changes.
TEST_F(CircuitWindows, ShiftOrControlShowsTheSelectCursorOverAPane)
{
    // The mode cursors have to be loaded before CursorForMode can return distinct cursors, and
    // DestroyCursors at the end releases them.
    LoadCursors();
    WindowRecord* record = NewSchematic();
    ASSERT_NE(record, nullptr);
    SetEditMode(record, cmd::kModeComponent);
    const win::HCURSOR select = CursorForMode(cmd::kModeSelect), component = CursorForMode(cmd::kModeComponent);
    ASSERT_NE(select, component);
    win::RECT pane{};
    // The pointer is placed at the centre of the visible pane, and ClientToScreen is needed
    // because SetCursorPos takes screen coordinates.
    GetPaneRect(record, FindVisiblePane(record), pane);
    win::POINT inside{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    win::ClientToScreen(record->window, &inside);
    win::SetCursorPos(inside.x, inside.y);
    // Starting from the Component cursor, so any change a key makes can be seen.
    win::SetCursor(component);
    for (const int key : {win::VK_SHIFT, win::VK_CONTROL}) {
        win::SendMessage(record->window, win::WM_KEYDOWN, static_cast<win::WPARAM>(key), 0);
        // Key down over a pane swaps in the Select cursor, and key up restores the cursor of the
        // current mode.
        EXPECT_EQ(win::GetCursor(), select) << key;
        win::SendMessage(record->window, win::WM_KEYUP, static_cast<win::WPARAM>(key), 0);
        EXPECT_EQ(win::GetCursor(), component) << key;
    }
    // Other keys, and the pointer outside every pane, leave the cursor alone.
    win::SendMessage(record->window, win::WM_KEYDOWN, static_cast<win::WPARAM>('A'), 0);
    EXPECT_EQ(win::GetCursor(), component);
    // Minus 50 on both axes lies above and to the left of the client area, so the pointer is
    // outside every pane.
    win::POINT outside{-50, -50};
    win::ClientToScreen(record->window, &outside);
    win::SetCursorPos(outside.x, outside.y);
    win::SendMessage(record->window, win::WM_KEYDOWN, static_cast<win::WPARAM>(win::VK_SHIFT), 0);
    EXPECT_EQ(win::GetCursor(), component);
    DestroyCursors();
}

}  // namespace
}  // namespace kq5::testing
