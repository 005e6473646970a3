/*
 * Plays a scripted demo by feeding made-up input to the program through a journal-playback hook.
 * PlayDemo saves the open circuit, text and model library documents to a temporary directory and
 * closes them, then swaps in the default options, loads the script and installs the hook. Whenever
 * the hook finds its ring queue empty it calls Interpret, which runs script steps through RunStep;
 * each step becomes queued pointer moves, clicks and keys, or direct calls on controls and menus.
 * All the state lives in one DemoPlayerState. A stop sets stopFlag, which drives WindDownStep's
 * closing of boxes and dialogs; stopRequest then makes the hook call StopDemo, which unhooks,
 * closes the demo's documents and reopens the saved ones.
 */
#include "app/demo_player.h"

#include <stdlib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "analog/analysis_start.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "app/demo_script.h"
#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "app/command_routing.h"
#include "ui/help_bar.h"
#include "app/info_dialogs.h"
#include "ui/program_settings.h"
#include "ui/tool_buttons.h"
#include "ui/tool_button_table.h"
#include "document/text_area.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/file_names.h"
#include "core/file_units.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "schematic/circuit_window.h"
#include "document/component_library.h"
#include "document/editor_services.h"
#include "schematic/mouse_input.h"
#include "document/component_definition.h"
#include "document/pane_scroll_bars.h"
#include "core/linked_list.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Ring of queued events. One slot always stays empty so that full and empty can be told apart, so
// at most 1199 events wait at once.
constexpr int kQueueSize = 1200;
// Deepest nesting of script calls; a call beyond it is ignored and the script goes on with the
// next step.
constexpr int kMaxCalls = 30;
// At most this many top-level popups are remembered as starting points for menu walks.
constexpr int kMaxPopups = 20;
// Pixels from each client edge inside which a grid point counts as off view.
constexpr int kViewMargin = 16;
constexpr int kTextBufferMax = 1000;
constexpr const char* kDemoCaption = "Kestrion V Demo";

// One document saved aside: the copy's path, and what reopening needs to give it back as the user
// had it. placed tells whether the window placement could be read.
struct SavedDocument {
    std::string path;
    std::string title;
    bool untitled = false;
    int kind = 0;
    std::int32_t modified = 0;
    int mode = 0;
    bool placed = false;
    win::WINDOWPLACEMENT placement{};  // the window comes back where it was
};

// One script call: the text that "$1" stands for, and the script offset that the return goes back
// to.
struct CallFrame {
    std::string argument;
    std::size_t returnAt = 0;
};

struct DemoPlayerState {
    // True from a successful start until StopDemo; the error-box wrapper and the menu callbacks
    // act only while it is set.
    bool playing = false;
    // Starts the wind-down: Interpret runs WindDownStep instead of script steps.
    bool stopFlag = false;
    // Ends the demo: Interpret is no longer called, and the hook's next HC_SKIP calls StopDemo
    // with restore.
    bool stopRequest = false;
    // True while no demo runs; StopDemo returns at once when it is set, so it acts only once.
    bool stopped = true;
    // The script bytes that follow its two-byte length.
    std::vector<std::uint8_t> script;
    // Offset of the next step; RunStep moves it only when a step succeeds.
    std::size_t at = 0;
    // While set, steps other than labels and END are passed over until the label numbered target
    // is reached.
    bool skipping = false;
    int target = 0;
    // Open calls, innermost last.
    std::vector<CallFrame> calls;
    std::array<win::EVENTMSG, kQueueSize> queue{};
    // The hook plays from readIndex; Queue writes at writeIndex.
    int readIndex = 0;
    int writeIndex = 0;
    // Screen point of the last queued move, which runs ahead of the real cursor.
    win::POINT pointer{};
    win::HWND pointerWindow = nullptr;
    // Pixels per move when MoveTo walks the pointer.
    int pointerStep = 2;
    // When nonzero, waits of zero or more are dropped.
    int fast = 0;
    // Toggled by P or Pause, cleared by Enter; while set, the hook holds each event for a second.
    bool paused = false;
    // Buttons that the played events hold down, so that a stop key turns the next event into their
    // release.
    bool leftDown = false;
    bool rightDown = false;
    // Set between a right press and a right release; GridPoint does not scroll the view meanwhile.
    bool rightDrag = false;
    // Whether a queued Ctrl or Shift press is still unreleased.
    bool ctrl = false;
    bool shift = false;
    // Menu walk.
    int menuTarget = 0;
    // Set by StartMenuWalk while the pointer moves along the menu bar; cleared when the popup
    // holding the target opens.
    bool walking = false;
    // The press that opened the menu still needs its release once the target item is highlighted.
    bool pendingRelease = false;
    // Set when the highlighted popup item leads to the target's submenu, so the pointer moves
    // right into it.
    bool enterSubmenu = false;
    std::vector<std::pair<win::HMENU, win::POINT>> popups;
    // Wind-down progress: 0 nothing yet, then Esc sent, box closed, dialog closed.
    int windDown = 0;
    // True while ShowDemoMessage's box is up; a stop then closes the box first.
    bool messageBoxOpen = false;
    // Text of the next demo box; the box comes up when the frame gets the posted demo-message
    // command.
    std::string textBuffer;
    std::vector<SavedDocument> saved;
    std::string saveDirectory;
    win::HHOOK hook = nullptr;
    // Depth of Interpret calls; while above 0 the hook neither interprets nor plays.
    int nesting = 0;
    // Set from outside through SetDemoHold; while set, the hook holds events the same way a pause
    // does.
    bool hold = false;
    // Whether the demo turned the help bar on, so that only then is it turned off again.
    bool statusShownByDemo = false;
    // Whether SwapUntitledCounters(true) is in force and must be undone.
    bool countersSwapped = false;
    // The user's Preferences option word while the demo plays with the defaults.
    std::optional<std::uint32_t> userOptions;
    // The combo box that the combo step uses, chosen by an earlier step.
    int comboId = 0;
    std::string scriptPathForTests;
};

// One state for the process, made on first use.
DemoPlayerState& Player()
{
    static DemoPlayerState state;
    return state;
}

// The options a user keeps for comfort; every other one changes what the demo's input does
// (Select Mode turns its wire drags into moves, Node Snap and Rubberbanding move its points) or
// what its runs give, so the demo plays with the defaults it was written for.
constexpr std::uint32_t kUserComfortOptions = kOptionSound | kOptionPrintBackground | kOptionTimeStamp | kOptionDateStamp;

void TakeDemoOptions(DemoPlayerState& p)
{
    // Only the first call records the user's word, so a demo restarted while playing never takes
    // the demo's options for the user's.
    if (!p.userOptions) p.userOptions = Settings().operationalOptions;
    // The defaults, with the comfort bits replaced by the user's own: a user with Sound off keeps
    // it off while every other option is the default.
    Settings().operationalOptions =
        (kDefaultOperationalOptions & ~kUserComfortOptions) | (*p.userOptions & kUserComfortOptions);
}

void GiveBackUserOptions(DemoPlayerState& p)
{
    // Acts only when a word was taken, and the reset makes a second call do nothing.
    if (p.userOptions) Settings().operationalOptions = *p.userOptions;
    p.userOptions.reset();
}

// An error box is a step that failed: the demo winds down from it (its Esc closes the box)
// rather than typing its next steps into the box.
void StopDemosAtErrorBoxes()
{
    // The wrapper goes in once per process, and only when a box function exists to wrap.
    static bool installed = false;
    MessageReporterServicesState& services = MessageReporterServices();
    if (installed || !services.showBox) return;
    installed = true;
    // The wrapper keeps the previous function and always calls it, so the box still shows after
    // the stop is asked for.
    services.showBox = [show = services.showBox](const MessageContext& context) {
        if (Player().playing && (context.style & win::MB_ICONHAND)) RequestDemoStop();
        return show(context);
    };
}

// --- the event queue -------------------------------------------------------------------------

void Queue(win::UINT message, win::UINT paramL, win::UINT paramH, int delay, win::HWND window = nullptr)
{
    DemoPlayerState& p = Player();
    // With writeIndex 1199 and readIndex 0 the next index wraps to 0, which equals the read index,
    // so the ring counts as full.
    const int next = (p.writeIndex + 1) % kQueueSize;
    if (next == p.readIndex) {
        // A full ring: nothing sensible is left to play.
        p.readIndex = p.writeIndex = 0;
        p.stopRequest = true;
        return;
    }
    // A negative delay becomes 0. The delay rides in the event's time field until the hook returns
    // it as the wait.
    p.queue[static_cast<std::size_t>(p.writeIndex)] = win::EVENTMSG{message, paramL, paramH, static_cast<win::DWORD>(std::max(delay, 0)), window};
    p.writeIndex = next;
}

bool QueueEmpty() { return Player().readIndex == Player().writeIndex; }

void QueueMove(int delay)
{
    DemoPlayerState& p = Player();
    // Coordinates are screen pixels, taken from pointer, the point MoveTo set.
    Queue(win::WM_MOUSEMOVE, static_cast<win::UINT>(p.pointer.x), static_cast<win::UINT>(p.pointer.y), delay, p.pointerWindow);
}

void QueueButton(win::UINT message)
{
    DemoPlayerState& p = Player();
    Queue(message, static_cast<win::UINT>(p.pointer.x), static_cast<win::UINT>(p.pointer.y), 0, p.pointerWindow);
}

void QueueKey(win::UINT message, int vk)
{
    // The scan code goes above the virtual key's low byte in paramL.
    const win::UINT scan = win::MapVirtualKey(static_cast<win::UINT>(vk), win::MAPVK_VK_TO_VSC);
    Queue(message, static_cast<win::UINT>(vk) | (scan << 8), 1, 0);
}

void Wait(int n)
{
    // In fast mode only negative waits are kept, and at full length, so the wind-down's Wait(-10)
    // still pauses.
    if (Player().fast != 0 && n >= 0) return;
    // Two moves on the spot, each held 50 ms per unit: Wait(5) holds about 250 ms twice.
    const int delay = 50 * std::abs(n);
    QueueMove(delay);
    QueueMove(delay);
}

// Walks the pointer to the screen point in steps, the last move exactly on it.
void MoveTo(win::POINT target, win::HWND window)
{
    DemoPlayerState& p = Player();
    // A step of 0 or a negative step still moves at least one pixel a time.
    const int step = std::max(1, std::abs(p.pointerStep));
    const int dx = target.x - p.pointer.x, dy = target.y - p.pointer.y;
    const int longer = std::max(std::abs(dx), std::abs(dy));
    const win::POINT from = p.pointer;
    p.pointerWindow = window;
    // From (0,0) to (10,4) with step 2 the moves land at (2,1), (4,2), (6,2) and (8,3), and then
    // exactly on (10,4). A target nearer than one step gets only the final move.
    for (int done = step; done < longer; done += step) {
        p.pointer.x = from.x + static_cast<int>(std::lround(static_cast<double>(dx) * done / longer));
        p.pointer.y = from.y + static_cast<int>(std::lround(static_cast<double>(dy) * done / longer));
        QueueMove(20);
    }
    p.pointer = target;
    QueueMove(20);
}

// --- where things are ------------------------------------------------------------------------

// The window of a step: the active schematic or text window.
WindowRecord* StepWindow()
{
    WindowRecord* record = GetActiveChildRecord();
    // Null for any other kind, for an analysis window among them, and for a record whose window is
    // gone.
    if (record && (record->kind == kWindowSchematic || record->kind == kWindowTextCircuit) && record->window) return record;
    return nullptr;
}

// The dialog of a step: the active window, or the active MDI child when the frame is active.
win::HWND StepDialog()
{
    win::HWND active = win::GetActiveWindow();
    // With the frame itself active no dialog is up, so the active MDI child's window is searched.
    if (active == Frame().frame) {
        WindowRecord* child = GetActiveChildRecord();
        return child ? child->window : nullptr;
    }
    return active;
}

win::HWND FindStepControl(int id)
{
    win::HWND dialog = StepDialog();
    if (dialog) {
        if (win::HWND control = win::GetDlgItem(dialog, id)) return control;
        // OK and Yes stand in for whichever closing button a box has.
        if (id == win::IDOK || id == win::IDYES) {
            // The first control with an id from 0 to 9 is taken instead.
            for (int other = 0; other <= 9; ++other)
                if (win::HWND control = win::GetDlgItem(dialog, other)) return control;
        }
    }
    // When the dialog has no such control, the active MDI child is searched, so a circuit window's
    // own controls are found too.
    WindowRecord* child = GetActiveChildRecord();
    if (child && child->window) return win::GetDlgItem(child->window, id);
    return nullptr;
}

win::POINT CentreOf(win::HWND window)
{
    win::RECT r{};
    win::GetWindowRect(window, &r);
    // Screen coordinates, with integer halves.
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool MoveToControl(int id)
{
    win::HWND control = FindStepControl(id);
    // A missing control ends the demo; the caller must not queue a click after a false result.
    if (control == nullptr) {
        Player().stopRequest = true;
        return false;
    }
    MoveTo(CentreOf(control), control);
    Wait(5);
    return true;
}

void ClickHere()
{
    QueueButton(win::WM_LBUTTONDOWN);
    QueueButton(win::WM_LBUTTONUP);
}

void ClickControl(int id)
{
    if (!MoveToControl(id)) return;
    Wait(5);
    ClickHere();
    Wait(5);
}

// The screen point of a grid point of the window, the view moved first when it lies outside
// the window's client area (less a margin).
bool GridPoint(int gx, int gy, win::POINT& screen)
{
    WindowRecord* record = StepWindow();
    // With no schematic or text window with a document to aim at, the demo ends.
    if (record == nullptr || record->document == nullptr) {
        Player().stopRequest = true;
        return false;
    }
    CircuitDocument& document = *record->document;
    const int pane = document.currentPane;
    win::RECT client{};
    win::GetClientRect(record->window, &client);
    win::POINT at = GridToPaneClient(record, gx, gy, pane);
    // Inside means at least 16 pixels from every client edge.
    const bool inside = at.x >= client.left + kViewMargin && at.x < client.right - kViewMargin &&
                        at.y >= client.top + kViewMargin && at.y < client.bottom - kViewMargin;
    // During a right drag the view stays as it is, even when the point lies near or past the edge.
    if (!inside && !Player().rightDrag) {
        // Brings the point to the middle of the pane, as scrolling there would.
        ScrollPaneToAndRedraw(record, pane, gx, gy);
        // The point is worked out again, since the scroll moved the view under it.
        at = GridToPaneClient(record, gx, gy, pane);
    }
    win::ClientToScreen(record->window, &at);
    screen = at;
    return true;
}

// --- menus -------------------------------------------------------------------------------------

bool MenuHolds(win::HMENU menu, int command, int depth = 0)
{
    // The search stops below eight levels of submenus.
    if (menu == nullptr || depth > 8) return false;
    const int count = win::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An item that opens a submenu is searched through and is never matched by its id.
        if (win::HMENU sub = win::GetSubMenu(menu, i)) {
            if (MenuHolds(sub, command, depth + 1)) return true;
        } else if (static_cast<int>(win::GetMenuItemID(menu, i)) == command) {
            return true;
        }
    }
    return false;
}

bool IsTopLevelPopup(win::HMENU popup)
{
    win::HMENU bar = win::GetMenu(Frame().frame);
    const int count = win::GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i)
        if (win::GetSubMenu(bar, i) == popup) return true;
    return false;
}

void StartMenuWalk(int command)
{
    DemoPlayerState& p = Player();
    win::HMENU bar = Frame().frame ? win::GetMenu(Frame().frame) : nullptr;
    // A command that no menu of the frame holds is posted to the frame directly, with no walk.
    if (!MenuHolds(bar, command)) {
        win::PostMessage(Frame().frame, win::WM_COMMAND, static_cast<win::WPARAM>(command), 0);
        return;
    }
    p.menuTarget = command;
    p.walking = true;
    p.pendingRelease = true;
    p.enterSubmenu = false;
    // The walk starts on the menu bar, 4 pixels right of and 4 above the client area's top-left
    // corner.
    win::POINT start{4, -4};
    win::ClientToScreen(Frame().frame, &start);
    // If a top-level popup holding the command was seen before, the walk starts where the pointer
    // was when that popup opened.
    for (const auto& [menu, point] : p.popups) {
        if (MenuHolds(menu, command)) {
            start = point;
            break;
        }
    }
    MoveTo(start, Frame().frame);
    // The press opens the menu; its release is queued by MenuWalkStep once the target is
    // highlighted.
    QueueButton(win::WM_LBUTTONDOWN);
}

// One move of a menu walk; false when no walk is under way.
bool MenuWalkStep()
{
    DemoPlayerState& p = Player();
    // The phases come in order: across the bar (16 pixels a move at or above the screen's top row,
    // 8 below it) or right into a submenu, then down 6 pixels a move until the target is
    // highlighted, then the release.
    if (p.walking || p.enterSubmenu) {
        const bool top = p.pointer.y <= 0;
        p.pointer.x += top ? 16 : 8;
        QueueMove(top ? 25 : 50);
        return true;
    }
    // menuTarget is cleared by DemoMenuSelected when the target item is highlighted; until then
    // the pointer goes down the open popup.
    if (p.menuTarget != 0) {
        p.pointer.y += 6;
        QueueMove(25);
        return true;
    }
    if (p.pendingRelease) {
        p.pendingRelease = false;
        Wait(10);
        // The release selects the highlighted item, and the menu sends its command.
        Queue(win::WM_LBUTTONUP, static_cast<win::UINT>(p.pointer.x), static_cast<win::UINT>(p.pointer.y), 0, Frame().frame);
        Wait(10);
        return true;
    }
    return false;
}

// Palettes 1 to 9 of the View menu are left out when they hold no component.
bool EmptyPaletteCommand(int command)
{
    if (command < cmd::kPalette1 || command > cmd::kPalette9) return false;
    // Palette n is docked bar n; bar 0 is the tool bar.
    const auto& bar = DockedBars()[static_cast<std::size_t>(command - cmd::kPalette1 + 1)];
    return bar.entries.empty();
}

int ComponentIndex(const std::string& name) { return ComponentDefinitionIndex(name); }

bool IsCurrentComponent(const std::string& name)
{
    const ComponentDefinition* chosen = ChosenComponentDefinition();
    WindowRecord* record = StepWindow();
    // True only when the chosen definition has the name, in any case, and the step window is in
    // Component mode; choosing again is then passed over.
    return chosen && EqualsNoCase(chosen->name, name) && record && record->mode == cmd::kModeComponent;
}

void ChooseComponentStep(const std::string& name, bool viaButton)
{
    const int index = ComponentIndex(name);
    // A part that the library does not hold ends the demo.
    if (index < 0) {
        Player().stopRequest = true;
        return;
    }
    if (IsCurrentComponent(name)) return;
    if (viaButton) {
        const int command = FindComponentButton(name);
        // A button not bound to a part of the library chooses nothing: the menu does it then.
        if (command >= 0 && ToolCommandOf(static_cast<std::uint32_t>(command)) >= static_cast<std::uint32_t>(cmd::kComponentMenuFirst)) {
            // Only a visible button on a visible bar is clicked; with none found, the menu walk
            // below chooses the part.
            for (const DockedBar& bar : DockedBars()) {
                if (bar.window == nullptr || !win::IsWindowVisible(bar.window)) continue;
                win::HWND button = win::GetDlgItem(bar.window, command);
                if (button && win::IsWindowVisible(button)) {
                    MoveTo(CentreOf(button), button);
                    Wait(5);
                    ClickHere();
                    Wait(5);
                    return;
                }
            }
        }
    }
    // The Component menu's items follow the library's order, so the part's index picks its item.
    StartMenuWalk(cmd::kComponentMenuFirst + index);
    Wait(10);
}

// --- saving the documents aside --------------------------------------------------------------

bool IsDemoDocumentKind(int kind) { return kind == kWindowSchematic || kind == kWindowTextCircuit || kind == kWindowModelLibrary; }

void PumpUntilClosed(WindowRecord* record)
{
    // Returns when the record is gone, when no message is waiting, or after 1000 messages.
    for (int guard = 0; guard < 1000 && IsLiveWindowRecord(record); ++guard) {
        win::MSG message{};
        if (!win::PeekMessage(&message, nullptr, 0, 0, win::PM_REMOVE)) break;
        win::TranslateMessage(&message);
        win::DispatchMessage(&message);
    }
}

void CloseQuietly(WindowRecord* record)
{
    // The question about unsaved changes is answered No: the document was saved aside, or it
    // belongs to the demo.
    record->modified = 0;
    // The changed flag and the untitled flag are cleared too, so closing asks nothing.
    record->changed = 0;
    record->untitled = false;
    CloseWindowRecord(record);
    // The loop lets the close finish before the next record is looked at.
    PumpUntilClosed(record);
}

void EndAnalysisAndPump()
{
    // With no analysis open, nothing is posted or pumped.
    if (Analysis().analysisKind == kAnalysisNone) return;
    ExitAnalysis();
    for (int guard = 0; guard < 1000 && Analysis().analysisKind != kAnalysisNone; ++guard) {
        win::MSG message{};
        if (!win::PeekMessage(&message, nullptr, 0, 0, win::PM_REMOVE)) break;
        win::TranslateMessage(&message);
        win::DispatchMessage(&message);
    }
}

// A copy is trusted only when it reads back as the kind of file it was written as.
// A text circuit's copy must hold its text; a schematic's must read back as a circuit file.
bool SavedCopyReadable(const SavedDocument& saved, const std::string& text)
{
    std::ifstream in(saved.path, std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    // Byte for byte against the text taken from the window.
    if (saved.kind == kWindowTextCircuit) return content == text;
    // A schematic's copy must open as a unit and pass the circuit file header check.
    const int unit = FindFreeUnit();
    if (unit < 0 || OpenUnitDiskFile(saved.path, unit) != 0) return false;
    std::int32_t version = 0;
    const int status = CheckCircuitFileHeader(unit, version);
    // The unit is closed before the result is returned, whatever the check gave.
    CloseUnit(unit);
    return status == 0 && !content.empty();
}

void RemoveSaveDirectory()
{
    DemoPlayerState& p = Player();
    if (p.saveDirectory.empty()) return;
    std::error_code error;
    // The directory goes with everything in it; errors are ignored.
    std::filesystem::remove_all(p.saveDirectory, error);
    p.saveDirectory.clear();
}

// 0, or a message id (already reported) when a document could not be saved aside; then
// nothing is closed.
int SaveDocumentsAside()
{
    DemoPlayerState& p = Player();
    EndAnalysisAndPump();
    // The calculator is closed with its own close command before anything is saved.
    if (win::HWND calculator = CalculatorWindow()) win::SendMessage(calculator, win::WM_COMMAND, kCalculatorClose, 0);
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    // mkdtemp replaces the X's with a unique name and makes the directory, readable only by its
    // owner.
    std::string pattern = (temporary / "kq5-demo-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
        // System errors are reported as 16000 plus the error number.
        ReportMessage("E", 16000 + (error ? error.value() : errno));
        return kMsgAlreadyReported;
    }
    p.saveDirectory = pattern;
    std::vector<WindowRecord*> documents;
    // The records are gathered first, since closing windows changes the record list.
    for (const auto& record : WindowRecords().records)
        if (IsDemoDocumentKind(record->kind) && record->window) documents.push_back(record.get());
    std::vector<SavedDocument> saved;
    int number = 1;
    for (WindowRecord* record : documents) {
        SavedDocument copy;
        copy.title = GetRecordTitle(record);
        copy.untitled = record->untitled;
        copy.kind = record->kind;
        copy.modified = record->modified;
        copy.mode = record->mode;
        copy.placed = win::GetWindowPlacement(record->window, &copy.placement) != 0;
        // Copies are numbered from 1 in record order: a text circuit second in the list becomes
        // 2.ckt.
        copy.path = p.saveDirectory + "/" + std::to_string(number++) + (record->kind == kWindowTextCircuit ? ".ckt" : ".cir");
        int status = 0;
        std::string text;
        if (record->kind == kWindowTextCircuit) {
            // A text circuit's own save writes to its title, the user's file: the copy is made here.
            std::optional<std::string> content = CopyTextAreaText(record);
            if (!content) {
                ReportMessage("E", kMsgInsufficientMemory);
                status = kMsgAlreadyReported;
            } else if ((status = ReplaceFileContents(copy.path, *content)) != 0) {
                ReportMessage("E", status);
                status = kMsgAlreadyReported;
            }
            text = content.value_or(std::string());
        } else {
            // The title is kept and put back, so that the window still names the user's file and
            // not the copy.
            const std::string title = record->title;
            status = WriteCircuitFile(record, copy.path, kWriteQuietly);
            record->title = title;
        }
        // The save must not change what the window shows as modified or untitled; the copy keeps
        // the values from before it.
        record->modified = copy.modified;
        record->untitled = copy.untitled;
        // One failed copy abandons them all: the directory and every copy in it go, and no window
        // is closed.
        if (status != 0 || !SavedCopyReadable(copy, text)) {
            // A write that reported success but does not read back is reported as an I/O error.
            if (status == 0) ReportMessage("E", 16000 + EIO);
            RemoveSaveDirectory();
            return kMsgAlreadyReported;
        }
        saved.push_back(std::move(copy));
    }
    // Windows close only after every copy has been written and checked.
    for (WindowRecord* record : documents)
        if (IsLiveWindowRecord(record)) CloseQuietly(record);
    p.saved = std::move(saved);
    return 0;
}

void RestoreDocuments()
{
    DemoPlayerState& p = Player();
    for (const SavedDocument& saved : p.saved) {
        WindowRecord* opened = nullptr;
        const int kind = saved.kind == kWindowTextCircuit ? kFileKindTextCircuit : kFileKindSchematic;
        // Reopened with defaults and without a recent-files entry, so the demo leaves the recent
        // list as it was.
        if (LoadCircuitFile(nullptr, saved.path, kind, kLoadDefaults | kLoadNoRecent, opened) == 0 && opened) {
            SetRecordTitle(opened, saved.title);
            opened->untitled = saved.untitled;
            opened->modified = saved.modified;
            opened->mode = saved.mode;
            if (saved.placed && opened->window) win::SetWindowPlacement(opened->window, &saved.placement);
            std::error_code error;
            // A copy is deleted only once its window is open again.
            std::filesystem::remove(saved.path, error);
        }
    }
    p.saved.clear();
    // A copy that could not be opened again stays where it is, for the user to find.
    std::error_code error;
    // When the path is only cleared, the directory stays on disk, and a later RemoveSaveDirectory
    // leaves it alone.
    if (!p.saveDirectory.empty() && std::filesystem::is_empty(p.saveDirectory, error)) RemoveSaveDirectory();
    else p.saveDirectory.clear();
}

// --- steps -------------------------------------------------------------------------------------

// The text operand, with "$1" standing for the innermost call's argument.
std::optional<std::string> ReadText(std::size_t& at, int max)
{
    auto text = DemoScriptReader(Player().script).Text(at, max);
    // Only an operand that is exactly "$1" is replaced; outside any call it stays literal text.
    if (text && *text == "$1" && !Player().calls.empty()) return Player().calls.back().argument;
    return text;
}

void ClickGrid(int gx, int gy)
{
    // Only the pointer moves; the caller queues any click.
    win::POINT screen{};
    if (!GridPoint(gx, gy, screen)) return;
    // StepWindow is not null here, since GridPoint succeeded.
    MoveTo(screen, StepWindow()->window);
}

void DragGrid(int x1, int y1, int x2, int y2)
{
    win::POINT from{}, to{};
    // Press at the first point, then move and release at the second; the second point is worked
    // out after the press, as GridPoint may scroll the view.
    if (!GridPoint(x1, y1, from)) return;
    MoveTo(from, StepWindow()->window);
    QueueButton(win::WM_LBUTTONDOWN);
    if (!GridPoint(x2, y2, to)) return;
    MoveTo(to, StepWindow()->window);
    QueueButton(win::WM_LBUTTONUP);
}

// Runs one step; false when the script is damaged (the caller stops).
bool RunStep()
{
    DemoPlayerState& p = Player();
    const DemoScriptReader reader(p.script);
    // A local offset, so that p.at moves only when the step's operands read in full.
    std::size_t at = p.at;
    const auto code = reader.Byte(at);
    // The end of the script without END is taken as damage.
    if (!code) return false;  // the end of the script without END
    const DemoOpcode* op = FindDemoOpcode(*code);
    if (op == nullptr) return false;
    // While looking for a label, SkipStep passes over the step and its operands; labels and END
    // still run.
    if (p.skipping && *code != kDemoOpLabel && *code != kDemoOpEnd) {
        const auto next = reader.SkipStep(p.at);
        if (!next) return false;
        p.at = *next;
        return true;
    }
    // Operand readers that fail on a short script.
    bool damaged = false;
    // Each reader gives 0 or empty text on a short script and marks the step damaged, which ends
    // the demo after the switch.
    const auto word = [&] {
        auto v = reader.Word(at);
        if (!v) damaged = true;
        return v.value_or(0);
    };
    const auto byte = [&] {
        auto v = reader.Byte(at);
        if (!v) damaged = true;
        return v.value_or(0);
    };
    const auto text = [&](int max) {
        auto v = ReadText(at, max);
        if (!v) damaged = true;
        return v.value_or(std::string());
    };
    // May be null; steps that need it check before use.
    WindowRecord* window = StepWindow();
    switch (*code) {
    // A key press and release; a key with no scan code is passed over.
    case 4: {
        const int key = word();
        if (damaged) break;
        // MapVirtualKey gives 0 for a key with no scan code.
        if (win::MapVirtualKey(static_cast<win::UINT>(key), win::MAPVK_VK_TO_VSC) == 0) break;
        QueueKey(win::WM_KEYDOWN, key);
        QueueKey(win::WM_KEYUP, key);
        break;
    }
    // Brings the top circuit window to the front, or starts the wind-down when there is none.
    case 5:
        if (WindowRecord* top = GetTopCircuitRecord(); top && top->window)
            win::SendMessage(Frame().mdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(top->window), 0);
        else
            p.stopFlag = true;
        break;
    // Brings the analysis window to the front, or starts the wind-down when none is open.
    case 6:
        if (WindowRecord* analysis = RunControl().analysisWindow; analysis && analysis->window)
            win::SendMessage(Frame().mdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(analysis->window), 0);
        else
            p.stopFlag = true;
        break;
    // Clicks the control unless its text is already the wanted text; the byte after the id is read
    // and not used.
    case 8: {
        const int id = word();
        const std::size_t rerun = at;
        byte();
        const std::string wanted = text(100);
        if (damaged) break;
        win::HWND control = FindStepControl(id);
        if (control && win::GetWindowText(control) == wanted) break;
        ClickControl(id);
        Wait(10);
        p.at = rerun;
        return true;
    }
    case 9: {
        const int x1 = word(), y1 = word(), x2 = word(), y2 = word();
        if (damaged) break;
        DragGrid(x1, y1, x2, y2);
        Wait(5);
        break;
    }
    // Clicks a check box or radio button only when it is not yet checked.
    case 10: {
        const int id = word();
        if (damaged) break;
        if (win::IsDlgButtonChecked(StepDialog(), id) != win::BST_CHECKED) ClickControl(id);
        break;
    }
    // Clicks when the button's state differs from the wanted one: wanted 1 on an unchecked box
    // gives a click.
    case 11: {
        const int id = word(), state = byte();
        if (damaged) break;
        if (static_cast<int>(win::IsDlgButtonChecked(StepDialog(), id)) != state) ClickControl(id);
        break;
    }
    case 12: {
        const int condition = byte();
        if (damaged) break;
        if (!DemoConditionHolds(condition)) {
            // As the script format has it: four bytes, not the text, are passed over.
            if (at + 4 > p.script.size()) return false;
            at += 4;
            break;
        }
        // The box itself comes up when the frame handles the posted command, after the queued
        // events have played.
        p.textBuffer = text(kTextBufferMax);
        if (damaged) break;
        win::PostMessage(Frame().frame, win::WM_COMMAND, cmd::kDemoMessage, 0);
        Wait(10);
        break;
    }
    // Moves the pointer to the grid point and waits; no click is made.
    case 13: {
        const int x = word(), y = word(), wait = word();
        if (damaged) break;
        ClickGrid(x, y);
        Wait(wait);
        break;
    }
    case 15: {
        const int n = word();
        if (!damaged) Wait(n);
        break;
    }
    case 17: {
        const std::string name = text(601);
        if (damaged) break;
        // A part missing from the library starts the wind-down.
        if (ComponentIndex(name) < 0) {
            p.stopFlag = true;
            break;
        }
        // The Component menu's item for the part is reached by a menu walk.
        if (!IsCurrentComponent(name)) StartMenuWalk(cmd::kComponentMenuFirst + ComponentIndex(name));
        Wait(10);
        break;
    }
    // Moves to a character cell of the step window.
    case 18: {
        const int cx = word(), cy = word(), wait = word();
        if (damaged || window == nullptr) {
            if (!damaged) p.stopRequest = true;
            break;
        }
        // Cells are 8 pixels and the point is each cell's middle: cell (2,3) is client point
        // (20,28).
        win::POINT point{8 * cx + 4, 8 * cy + 4};
        win::ClientToScreen(window->window, &point);
        MoveTo(point, window->window);
        Wait(wait);
        break;
    }
    // A drag between grid points given as bytes.
    case 21: {
        const int x1 = byte(), y1 = byte(), x2 = byte(), y2 = byte();
        if (!damaged) DragGrid(x1, y1, x2, y2);
        break;
    }
    case 22: p.pointerStep = word(); break;
    case 24: p.fast = word(); break;
    // Moves to a point given in percent of the client area: 50 and 25 on a 400 by 200 area give
    // (200,50).
    case 25: {
        const int px = word(), py = word(), wait = word();
        if (damaged) break;
        // With no schematic or text window active, the active dialog is used.
        win::HWND target = window ? window->window : StepDialog();
        if (target == nullptr) {
            p.stopRequest = true;
            break;
        }
        win::RECT client{};
        win::GetClientRect(target, &client);
        win::POINT point{client.right * px / 100, client.bottom * py / 100};
        win::ClientToScreen(target, &point);
        MoveTo(point, target);
        Wait(wait);
        break;
    }
    // Clicks the tool bar's button for an edit mode, unless the step window is already in that
    // mode.
    case 27: {
        const int command = word();
        if (damaged) break;
        if (window && window->mode == command) break;
        const DockedBar& bar = DockedBars()[0];
        win::HWND button = bar.window ? win::GetDlgItem(bar.window, command) : nullptr;
        // A button missing from bar 0 or hidden ends the demo.
        if (button == nullptr || !win::IsWindowVisible(button)) {
            p.stopRequest = true;
            break;
        }
        MoveTo(CentreOf(button), button);
        Wait(5);
        ClickHere();
        Wait(5);
        break;
    }
    case 28: {
        const int id = word();
        if (!damaged) ClickControl(id);
        break;
    }
    // A left press where the pointer is, then a wait.
    case 29: {
        const int wait = word();
        if (damaged) break;
        QueueButton(win::WM_LBUTTONDOWN);
        Wait(wait);
        break;
    }
    case 30: {
        const int wait = word();
        if (damaged) break;
        QueueButton(win::WM_LBUTTONUP);
        Wait(wait);
        break;
    }
    // The right press starts a drag during which GridPoint does not scroll.
    case 31: {
        const int wait = word();
        if (damaged) break;
        QueueButton(win::WM_RBUTTONDOWN);
        p.rightDrag = true;
        Wait(wait);
        break;
    }
    case 32: {
        const int wait = word();
        if (damaged) break;
        QueueButton(win::WM_RBUTTONUP);
        p.rightDrag = false;
        Wait(wait);
        break;
    }
    // Empties the focused control and marks it modified, as if the user had deleted its text.
    case 33:
        if (win::HWND focus = win::GetFocus()) {
            win::SetWindowText(focus, "");
            win::SendMessage(focus, win::EM_SETMODIFY, 1, 0);
        }
        break;
    case 34: {
        const std::string s = text(500);
        if (damaged) break;
        // The text stands for typing: an edit takes it as typed, so a run or a closing dialog
        // stores it as it stores what the user types.
        if (win::HWND focus = win::GetFocus()) {
            win::SetWindowText(focus, s.c_str());
            win::SendMessage(focus, win::EM_SETMODIFY, 1, 0);
        }
        break;
    }
    // Drags from just inside the mark rectangle's top-left corner to one grid point short of
    // (x,y).
    case 35: {
        const int x = byte(), y = byte();
        if (damaged || window == nullptr) {
            if (!damaged) p.stopRequest = true;
            break;
        }
        DragGrid(window->markRect.left + 1, window->markRect.top + 1, x - 1, y - 1);
        Wait(4);
        break;
    }
    // A menu walk to the command; an empty palette has no menu item, so it is passed over.
    case 36: {
        const int command = word();
        if (damaged) break;
        if (!EmptyPaletteCommand(command)) StartMenuWalk(command);
        Wait(10);
        break;
    }
    // Moves to the grid point, clicks there, then waits.
    case 37: {
        const int x = word(), y = word(), wait = word();
        if (damaged) break;
        ClickGrid(x, y);
        Wait(5);
        ClickHere();
        Wait(wait);
        break;
    }
    // Places the chosen part at a grid point with a given turn.
    case 38: {
        const int x = byte(), y = byte(), orientation = byte();
        if (damaged) break;
        Wait(10);
        ClickGrid(x, y);
        QueueButton(win::WM_LBUTTONDOWN);
        // The press places the chosen part with its definition's last turn.
        if (ComponentDefinition* chosen = ChosenComponentDefinition()) SetDefinitionOrientation(*chosen, orientation & 7);
        Wait(5);
        QueueButton(win::WM_LBUTTONUP);
        Wait(4);
        break;
    }
    // Asks the active window to close.
    case 39:
        if (win::HWND active = win::GetActiveWindow()) win::PostMessage(active, win::WM_CLOSE, 0, 0);
        break;
    // Alt with a key, sent as system keys: Alt down, key down, key up, Alt up.
    case 40: {
        const int key = byte();
        if (damaged) break;
        QueueKey(win::WM_SYSKEYDOWN, win::VK_MENU);
        QueueKey(win::WM_SYSKEYDOWN, key);
        QueueKey(win::WM_SYSKEYUP, key);
        QueueKey(win::WM_SYSKEYUP, win::VK_MENU);
        Wait(5);
        break;
    }
    // A conditional jump forward: when the condition holds, steps are passed over up to the label.
    case 41: {
        const int condition = byte(), label = word();
        if (damaged) break;
        if (DemoConditionHolds(condition)) {
            p.skipping = true;
            p.target = label;
        }
        break;
    }
    // A label ends the search only when it is the one sought; any other label is passed over.
    case 42: {
        const int label = word();
        if (damaged) break;
        if (p.skipping && label == p.target) p.skipping = false;
        break;
    }
    // Selects the entry in a list box by its text, then tells the dialog, as a user's selection
    // change would.
    case 43: {
        const int id = word();
        const std::string s = text(500);
        if (damaged) break;
        win::HWND dialog = StepDialog();
        win::HWND list = dialog ? win::GetDlgItem(dialog, id) : nullptr;
        if (list == nullptr) {
            p.stopRequest = true;
            break;
        }
        // A start index of -1 searches the whole list.
        win::SendMessage(list, win::LB_SELECTSTRING, static_cast<win::WPARAM>(-1), reinterpret_cast<win::LPARAM>(s.c_str()));
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKEWPARAM(id, 1), reinterpret_cast<win::LPARAM>(list));
        break;
    }
    // A call: the return offset is the one after the operands, and the search for the label starts
    // at the top of the script.
    case 44: {
        const int label = word(), has = byte();
        std::string argument;
        if (!damaged && has != 0) argument = text(kDemoCallArgumentMax);
        if (damaged) break;
        // A call past the limit is ignored, and the next step runs.
        if (p.calls.size() < kMaxCalls) {
            p.calls.push_back({argument, at});
            p.target = label;
            p.skipping = true;
            p.at = 0;
            return true;
        }
        break;
    }
    // A return with no open call starts the wind-down.
    case 45:
        if (p.calls.empty()) {
            p.stopFlag = true;
            break;
        }
        p.at = p.calls.back().returnAt;
        p.calls.pop_back();
        return true;
    // Chooses a part by its palette button, or by the menu when no button serves.
    case 46: {
        const std::string name = text(601);
        if (!damaged) ChooseComponentStep(name, true);
        break;
    }
    // Sends the command straight to the frame, with no menu walk.
    case 47: {
        const int command = word();
        if (damaged) break;
        if (!EmptyPaletteCommand(command)) win::PostMessage(Frame().frame, win::WM_COMMAND, static_cast<win::WPARAM>(command), 0);
        Wait(10);
        break;
    }
    // The key-state bits of mouse messages follow the script: Ctrl and Shift are held for real.
    case 48:
        // The press is queued only once; repeated steps queue nothing more.
        if (!p.ctrl) QueueKey(win::WM_KEYDOWN, win::VK_CONTROL);
        p.ctrl = true;
        break;
    case 49:
        if (p.ctrl) QueueKey(win::WM_KEYUP, win::VK_CONTROL);
        p.ctrl = false;
        break;
    case 50:
        if (!p.shift) QueueKey(win::WM_KEYDOWN, win::VK_SHIFT);
        p.shift = true;
        break;
    case 51:
        if (p.shift) QueueKey(win::WM_KEYUP, win::VK_SHIFT);
        p.shift = false;
        break;
    // Remembers the combo box for the next combo step and moves the pointer onto it.
    case 52: {
        const int id = word();
        if (damaged) break;
        p.comboId = id;
        MoveToControl(id);
        break;
    }
    // Selects the entry in the remembered combo box and tells the dialog.
    case 54: {
        const std::string s = text(100);
        if (damaged) break;
        win::HWND dialog = StepDialog();
        win::HWND combo = dialog ? win::GetDlgItem(dialog, p.comboId) : nullptr;
        if (combo == nullptr) {
            p.stopRequest = true;
            break;
        }
        win::HWND focus = win::GetFocus();
        // The focus goes to the combo box for the selection and back to where it was afterwards.
        win::SetFocus(combo);
        win::SendMessage(combo, win::CB_SELECTSTRING, static_cast<win::WPARAM>(-1), reinterpret_cast<win::LPARAM>(s.c_str()));
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKEWPARAM(p.comboId, 1), reinterpret_cast<win::LPARAM>(combo));
        if (focus) win::SetFocus(focus);
        break;
    }
    // END: the wind-down starts.
    case 100: p.stopFlag = true; break;
    default: return false;
    }
    // A damaged step leaves p.at where it was and ends the demo.
    if (damaged) return false;
    p.at = at;
    return true;
}

void CloseDemoMessageBox()
{
    // Only a window other than the frame is closed, so a stop never closes the program.
    win::HWND active = win::GetActiveWindow();
    if (active && active != Frame().frame) win::PostMessage(active, win::WM_CLOSE, 0, 0);
}

// One action of the wind-down after the stop flag.
void WindDownStep()
{
    DemoPlayerState& p = Player();
    // Each call does one stage, so the messages a stage posts are handled before the next looks.
    // Stages 3 to 6 send F3 to an open analysis window, so at most four F3s go out, and the stage
    // after that, or the first one with no analysis, ends the demo.
    switch (p.windDown++) {
    case 0:
        // Two Esc taps close open menus and dialogs.
        for (int i = 0; i < 2; ++i) {
            QueueKey(win::WM_KEYDOWN, win::VK_ESCAPE);
            QueueKey(win::WM_KEYUP, win::VK_ESCAPE);
            // Negative waits still pause in fast mode.
            Wait(-10);
        }
        return;
    case 1:
        if (p.messageBoxOpen) {
            CloseDemoMessageBox();
            Wait(-10);
        }
        return;
    case 2:
        if (win::HWND dialog = CurrentDialog(); dialog && win::IsWindow(dialog)) {
            win::PostMessage(dialog, win::WM_CLOSE, 0, 0);
            Wait(-10);
        }
        return;
    default:
        if (Analysis().analysisKind != kAnalysisNone && RunControl().analysisWindow && RunControl().analysisWindow->window &&
            p.windDown < 8) {
            win::HWND analysis = RunControl().analysisWindow->window;
            win::PostMessage(analysis, win::WM_KEYDOWN, win::VK_F3, 0);
            win::PostMessage(analysis, win::WM_KEYUP, win::VK_F3, 0);
            Wait(-10);
            return;
        }
        p.stopRequest = true;
        return;
    }
}

// Fills the queue with the next step's events (or sets the stop request).
void Interpret()
{
    DemoPlayerState& p = Player();
    // Counting the depth keeps the hook from entering Interpret again or playing events while a
    // step's own calls run.
    ++p.nesting;
    if (p.stopFlag) {
        // A walk that lost its menu (the pointer ran off the screen, the user pressed Esc)
        // would otherwise walk on for ever and the wind-down would never come.
        p.walking = p.enterSubmenu = p.pendingRelease = false;
        p.menuTarget = 0;
    }
    if (MenuWalkStep()) {
        --p.nesting;
        return;
    }
    if (p.stopFlag) {
        WindDownStep();
    } else {
        // Steps passed over while looking for a label run on; any other step runs alone, so
        // that what it posted is handled before the next step looks at the screen.
        for (int guard = 0; guard < 100000 && !p.stopFlag && !p.stopRequest; ++guard) {
            const bool passing = p.skipping;
            if (!RunStep()) {
                p.stopFlag = true;
                break;
            }
            // A step passed over queues nothing, so the search goes on. The label that ends the
            // search still counts as passed over, so the first real step after it runs in the same
            // call.
            if (!passing || !QueueEmpty()) break;
        }
        // An idle move at the pointer, so the hook has something to play and asks again later.
        if (QueueEmpty() && !p.stopRequest) QueueMove(0);
    }
    --p.nesting;
}

// The low bit reports a press since the last call and is cleared by the call, so each press counts
// once; the high bit means the key is down now.
bool KeyPressedSinceLastLook(int vk) { return (win::GetAsyncKeyState(vk) & 0x8001) != 0; }

// A tap of Esc between two looks counts as well: while the program is busy the hook is asked
// only once a second, and a key is rarely held that long.
bool StopKeysPressed()
{
    const bool escape = KeyPressedSinceLastLook(win::VK_ESCAPE);
    // Ctrl+Break counts only with Ctrl down at the moment of the look.
    const bool controlBreak = (win::GetAsyncKeyState(win::VK_CONTROL) & 0x8000) && KeyPressedSinceLastLook(win::VK_CANCEL);
    return escape || controlBreak;
}

// The hook is set for all threads, with no module handle, and its events replace the real input
// while it is in place.
win::HHOOK InstallPlaybackHook() { return win::SetWindowsHookEx(win::WH_JOURNALPLAYBACK, DemoPlaybackHookProc, nullptr, 0); }

// The input that came while the box was up and is still queued (the release of the Enter that
// answered it) is taken in before playback takes over the input again, so that no key stays
// down for the program.
void TakeLeftoverInput()
{
    win::MSG message{};
    // At most 200 waiting keyboard and mouse messages are taken and dropped.
    for (int guard = 0; guard < 200; ++guard) {
        if (!win::PeekMessage(&message, nullptr, win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE) &&
            !win::PeekMessage(&message, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
            break;
    }
}


}  // namespace

void ShowDemoMessage()
{
    DemoPlayerState& p = Player();
    WindowRecord* active = GetActiveChildRecord();
    win::HWND owner = win::GetActiveWindow();
    // With no active window the step window's MDI child owns the box, and with neither the frame
    // does.
    if (owner == nullptr && active) owner = active->window;
    // The box waits for the user: playback lets go of the input while it is up, so that the
    // user's Enter or click answers it, and the script goes on only after that.
    const bool ownHook = p.hook != nullptr;
    if (ownHook) {
        win::UnhookWindowsHookEx(p.hook);
        p.hook = nullptr;
    }
    // Clears the pressed-since bit, so that only an Esc pressed while the box is up stops the
    // demo.
    KeyPressedSinceLastLook(win::VK_ESCAPE);
    p.messageBoxOpen = true;
    win::MessageBox(owner ? owner : Frame().frame, p.textBuffer.c_str(), kDemoCaption, win::MB_OK);
    p.messageBoxOpen = false;
    // Esc answers the box too; the demo takes it as the stop its first box promises.
    if (KeyPressedSinceLastLook(win::VK_ESCAPE)) p.stopFlag = true;
    // The hook goes back only when this call took it off and the demo still plays; a failure ends
    // the demo with everything restored.
    if (ownHook && p.playing && !p.stopped) {
        TakeLeftoverInput();
        p.hook = InstallPlaybackHook();
        if (p.hook == nullptr) StopDemo(true);
    }
}

win::LRESULT DemoPlaybackHookProc(int code, win::WPARAM wParam, win::LPARAM lParam)
{
    DemoPlayerState& p = Player();
    // The system may ask for the same event more than once; the read index moves only on HC_SKIP.
    if (code == win::HC_GETNEXT) {
        auto* event = reinterpret_cast<win::EVENTMSG*>(lParam);
        if (QueueEmpty() && !p.stopRequest && p.nesting == 0) Interpret();
        if (QueueEmpty()) {
            // Nothing to play (a stop is on its way): a pointer move where the pointer is.
            *event = win::EVENTMSG{win::WM_MOUSEMOVE, static_cast<win::UINT>(p.pointer.x), static_cast<win::UINT>(p.pointer.y),
                                   win::GetTickCount(), nullptr};
            return 0;
        }
        win::EVENTMSG& queued = p.queue[static_cast<std::size_t>(p.readIndex)];
        *event = queued;
        // Each event is stamped with the time it is played.
        event->time = win::GetTickCount();
        // Coordinates are compared unsigned, so a negative position also counts as off screen;
        // such a move is dropped as WM_NULL and the wind-down starts.
        if (event->message == win::WM_MOUSEMOVE &&
            (event->paramL > static_cast<win::UINT>(win::GetSystemMetrics(win::SM_CXSCREEN)) ||
             event->paramH > static_cast<win::UINT>(win::GetSystemMetrics(win::SM_CYSCREEN)))) {
            event->message = win::WM_NULL;
            p.stopFlag = true;
        }
        if (event->message == win::WM_LBUTTONDOWN) p.leftDown = true;
        if (event->message == win::WM_LBUTTONUP) p.leftDown = false;
        if (event->message == win::WM_RBUTTONDOWN) p.rightDown = true;
        if (event->message == win::WM_RBUTTONUP) p.rightDown = false;
        // The returned value is the wait before the event. The stored delay is zeroed, so a
        // repeated request for the same event does not wait again.
        win::LRESULT delay = static_cast<win::LRESULT>(queued.time);
        queued.time = 0;
        if (!p.stopFlag) {
            if (KeyPressedSinceLastLook('P') || KeyPressedSinceLastLook(win::VK_PAUSE)) p.paused = !p.paused;
            if (KeyPressedSinceLastLook(win::VK_RETURN)) p.paused = false;
            // A stop key plays at once, and when a button is held the event becomes its release,
            // so that no button stays pressed.
            if (StopKeysPressed()) {
                p.stopFlag = true;
                delay = 0;
                if (p.leftDown) event->message = win::WM_LBUTTONUP;
                else if (p.rightDown) event->message = win::WM_RBUTTONUP;
            } else if (RunControl().running || p.hold || p.nesting > 0 || p.paused) {
                queued.time = 0;
                return 1000;
            }
        }
        return delay;
    }
    if (code == win::HC_SKIP) {
        if (p.stopRequest) {
            // StopDemo removes the hook, so nothing more is played.
            StopDemo(true);
            return 0;
        }
        // Moves to the next event, the one that was just played.
        if (!QueueEmpty()) p.readIndex = (p.readIndex + 1) % kQueueSize;
        if (StopKeysPressed()) p.stopFlag = true;
        return 0;
    }
    // Other hook codes go on down the chain.
    return win::CallNextHookEx(p.hook, code, wParam, lParam);
}

void DemoMenuPopupOpened(win::HMENU popup)
{
    DemoPlayerState& p = Player();
    // Acts only while a menu walk has a target.
    if (!p.playing || p.menuTarget == 0) return;
    if (IsTopLevelPopup(popup)) {
        const bool known = std::any_of(p.popups.begin(), p.popups.end(), [&](const auto& e) { return e.first == popup; });
        // Records where the pointer was when each top-level popup first opened, so later walks to
        // commands in it start there.
        if (!known && static_cast<int>(p.popups.size()) < kMaxPopups) p.popups.emplace_back(popup, p.pointer);
        // The popup holding the target has opened: the walk along the bar ends, and MenuWalkStep
        // moves down through it.
        if (p.walking && MenuHolds(popup, p.menuTarget)) {
            p.walking = false;
            p.pointer.x += 6;
            QueueMove(25);
        }
    }
}

void DemoMenuSelected(win::HMENU menu, unsigned item, unsigned flags)
{
    DemoPlayerState& p = Player();
    // Ignored while the pointer is still on the bar.
    if (!p.playing || p.menuTarget == 0 || p.walking) return;
    win::HMENU bar = Frame().frame ? win::GetMenu(Frame().frame) : nullptr;
    // A popup item inside a popup whose submenu holds the target: the pointer moves right into the
    // submenu.
    if ((flags & win::MF_POPUP) && menu != bar) {
        win::HMENU sub = win::GetSubMenu(menu, static_cast<int>(item));
        if (sub && MenuHolds(sub, p.menuTarget)) {
            p.enterSubmenu = true;
            return;
        }
    }
    p.enterSubmenu = false;
    // The target is highlighted; clearing menuTarget lets MenuWalkStep queue the release.
    if (!(flags & win::MF_POPUP) && static_cast<int>(item) == p.menuTarget) p.menuTarget = 0;
}

void PlayDemo(int startLabel)
{
    DemoPlayerState& p = Player();
    const bool wasPlaying = p.playing;
    // A restart stops without restoring, so the user's documents stay saved aside and the demo's
    // options stay in force.
    if (wasPlaying) StopDemo(false);
    HideVisibleBars(1);
    bool statusShownNow = false;
    // The help bar is turned on only on a first start, and only when it is off.
    if (!wasPlaying && !HelpBarOption()) {
        ToggleStatusBar(FrameHelpBar());
        statusShownNow = true;
    }
    // The state is replaced by a fresh one, apart from what a running demo must still give back:
    // the saved documents, the counters, the options and the help bar.
    const std::string pathForTests = p.scriptPathForTests;
    const auto saved = std::move(p.saved);
    const std::string saveDirectory = p.saveDirectory;
    const bool swapped = p.countersSwapped;
    const std::optional<std::uint32_t> userOptions = p.userOptions;
    const bool statusShown = p.statusShownByDemo || statusShownNow;
    p = DemoPlayerState{};
    p.userOptions = userOptions;
    p.scriptPathForTests = pathForTests;
    p.statusShownByDemo = statusShown;
    p.saved = saved;
    p.saveDirectory = saveDirectory;
    p.countersSwapped = swapped;
    p.stopped = false;
    // The walk starts where the real cursor is.
    win::GetCursorPos(&p.pointer);
    // Documents are saved aside only on a first start; a restart finds them saved already.
    if (!wasPlaying) {
        SwapUntitledCounters(true);
        p.countersSwapped = true;
        // A failed save undoes the counter swap and the hidden bars, and nothing plays.
        if (SaveDocumentsAside() != 0) {
            SwapUntitledCounters(false);
            p.countersSwapped = false;
            RestoreHiddenBars(1);
            p.stopped = true;
            return;
        }
    }
    p.playing = true;
    Settings().demoRunning = true;
    TakeDemoOptions(p);
    StopDemosAtErrorBoxes();
    // Tests may name their own script file.
    const std::string path = !p.scriptPathForTests.empty() ? p.scriptPathForTests : Settings().programDirectory + "demo.kq5";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ReportMessage("E", 16000 + (errno ? errno : ENOENT));
        StopDemo(true);
        return;
    }
    if (Frame().frame) win::ShowWindow(Frame().frame, win::SW_SHOWMAXIMIZED);
    unsigned char count[2] = {};
    in.read(reinterpret_cast<char*>(count), 2);
    // A little-endian 16-bit length: bytes 0x10 and 0x02 give 528, and a length with the top bit
    // set reads as negative and is refused.
    const auto n = static_cast<std::int16_t>(count[0] | (count[1] << 8));
    if (in.gcount() != 2 || n < 0) {
        ReportMessage("E", 16000 + EIO);
        StopDemo(true);
        return;
    }
    p.script.resize(static_cast<std::size_t>(n));
    in.read(reinterpret_cast<char*>(p.script.data()), n);
    // A short file plays what it holds; the reader never passes its end.
    p.script.resize(static_cast<std::size_t>(in.gcount()));
    // A start label other than -1 makes the demo pass over steps until that label.
    if (startLabel != -1) {
        p.skipping = true;
        p.target = startLabel;
    }
    // One read of each key clears its pressed-since bit, so that a press made before the start
    // neither stops nor pauses the demo.
    for (int vk : {win::VK_ESCAPE, win::VK_CONTROL, static_cast<int>('P'), win::VK_PAUSE, win::VK_CANCEL, win::VK_RETURN})
        win::GetAsyncKeyState(vk);
    ResetMouseDragState();
    p.hook = InstallPlaybackHook();
    // Without the hook nothing plays: the script is dropped and the user's options come back.
    if (p.hook == nullptr) {
        p.script.clear();
        p.playing = false;
        Settings().demoRunning = false;
        GiveBackUserOptions(p);
    }
}

void StopDemo(bool restore)
{
    DemoPlayerState& p = Player();
    // Acts once per demo; stopped is cleared again only by PlayDemo.
    if (p.stopped) return;
    p.stopped = true;
    if (p.messageBoxOpen) CloseDemoMessageBox();
    p.stopFlag = true;
    if (p.hook) win::UnhookWindowsHookEx(p.hook);
    p.hook = nullptr;
    p.script.clear();
    p.readIndex = p.writeIndex = 0;
    ResetMouseDragState();
    if (win::HWND dialog = CurrentDialog()) {
        // Three command ids are sent in turn, each only while the same dialog is still the current
        // one.
        for (int id : {win::IDCANCEL, 23, win::IDOK})
            if (win::IsWindow(dialog) && CurrentDialog() == dialog) win::SendMessage(dialog, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0);
    }
    EndAnalysisAndPump();
    // The demo's documents close one at a time, because closing changes the record list.
    for (;;) {
        WindowRecord* open = nullptr;
        for (const auto& record : WindowRecords().records)
            if (IsDemoDocumentKind(record->kind) && record->window) open = record.get();
        if (open == nullptr) break;
        CloseQuietly(open);
        if (IsLiveWindowRecord(open) && open->window) break;  // refused: leave it rather than loop
    }
    p.playing = false;
    Settings().demoRunning = false;
    // A restart passes false and keeps the saved documents, the options and the bars for the new
    // demo.
    if (restore) {
        if (p.countersSwapped) SwapUntitledCounters(false);
        p.countersSwapped = false;
        RestoreHiddenBars(1);
        // The help bar is turned off only when the demo turned it on and it is still on.
        if (p.statusShownByDemo && HelpBarOption()) ToggleStatusBar(FrameHelpBar());
        p.statusShownByDemo = false;
        GiveBackUserOptions(p);
        RestoreDocuments();
    }
    // A quit that came during the demo goes on now that the documents are back.
    if (Frame().quitPending && Frame().frame) win::PostMessage(Frame().frame, win::WM_CLOSE, 0, 0);
}

void RequestDemoStop()
{
    DemoPlayerState& p = Player();
    // Outside a demo nothing happens.
    if (!p.playing) return;
    p.stopFlag = true;
    // The box has playback's hands off the input; it is closed for the wind-down to begin.
    if (p.messageBoxOpen) CloseDemoMessageBox();
}

// While set, the hook holds each event for a second and asks again.
void SetDemoHold(bool hold) { Player().hold = hold; }
bool DemoPlaying() { return Player().playing; }

void SetDemoScriptPathForTests(const std::string& path) { Player().scriptPathForTests = path; }
const std::string& DemoSaveDirectory() { return Player().saveDirectory; }

void ResetDemoPlayerForTests()
{
    DemoPlayerState& p = Player();
    // The hook is removed and the save directory deleted without StopDemo, so no documents are
    // restored.
    if (p.hook) win::UnhookWindowsHookEx(p.hook);
    RemoveSaveDirectory();
    p = DemoPlayerState{};
}

}  // namespace kq5
