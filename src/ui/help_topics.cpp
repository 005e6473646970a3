/*
 * Shows help in two ways: through WinHelp with kq5.hlp, and in a built-in dialog that reads topics
 * from help.kq5 in the program directory. In that text file, a line starting with "@topic" lists
 * comma-separated ids and then a title, and "@see <id> <text>" lines add links. FindHelpTopic
 * takes out one topic and joins wrapped paragraph lines. ShowHelpText loads a topic, falling back
 * to the contents, and runs a modal dialog. Its HelpWindowData holds the current topic and a stack
 * of earlier ones for Back, and each topic change refills the controls and fits the dialog to the
 * text.
 */
#include "ui/help_topics.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ui/dialog_services.h"
#include "ui/program_settings.h"
#include "ui/usage_file.h"
#include "ui/window_record.h"
#include "core/message_reporter.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_dc.h"
#include "platform/paint.h"
#include "platform/win_styles.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_messages.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/winhelp.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr std::string_view kTopicMarker = "@topic";
constexpr std::string_view kLinkMarker = "@see ";
constexpr int kMaxLinkRows = 8;
constexpr int kHelpTextWidth = 420;    // pixels the text is wrapped to
constexpr int kMargin = 10;

// Items are split at commas and read with atoi. Empty items are skipped and text that is not a
// number reads as 0, so "12,,30" matches 12 and 30.
bool TopicLineHasId(std::string_view ids, int id)
{
    while (!ids.empty()) {
        const std::size_t comma = ids.find(',');
        const std::string item(ids.substr(0, comma));
        if (!item.empty() && std::atoi(item.c_str()) == id) return true;
        if (comma == std::string_view::npos) break;
        ids.remove_prefix(comma + 1);
    }
    return false;
}

// Drops leading newlines and trailing newlines and spaces, keeping inner empty lines; text of only
// newlines becomes empty.
std::string WithoutEdgeEmptyLines(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == '\n') ++begin;
    std::size_t end = text.size();
    while (end > begin && (text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
    return text.substr(begin, end - begin);
}

// current is the id on screen; shown is a stack pushed by each forward move and popped by Back.
struct HelpWindowData {
    HelpTopic topic;
    std::vector<int> shown;  // the topics shown before, for Back
    int current = 0;
};

// Sizes the dialog to the topic: the text wrapped at a fixed width, the links under it, the
// buttons under them, the whole kept within the work area.
void FitHelpWindow(win::HWND dialog, const HelpTopic& topic)
{
    const std::string& text = topic.text;
    win::HWND item = win::GetDlgItem(dialog, kHelpTextItem);
    win::HWND links = win::GetDlgItem(dialog, kHelpLinksItem);
    win::HWND ok = win::GetDlgItem(dialog, win::IDOK);
    win::HDC dc = win::GetDC(item);
    win::HFONT font = reinterpret_cast<win::HFONT>(win::SendMessage(item, win::WM_GETFONT, 0, 0));
    win::HGDIOBJ old = font != nullptr ? win::SelectObject(dc, font) : nullptr;
    win::RECT r{0, 0, kHelpTextWidth, 0};
    // With DT_CALCRECT nothing is drawn: the text is measured wrapped at 420 pixels, and r.bottom
    // receives its height.
    win::DrawText(dc, text, &r, win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EXPANDTABS | win::DT_NOPREFIX);
    if (old != nullptr) win::SelectObject(dc, old);
    win::ReleaseDC(item, dc);
    win::RECT work{};
    win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work, 0);
    win::RECT okRect{};
    win::GetWindowRect(ok, &okRect);
    const int okWidth = okRect.right - okRect.left;
    const int okHeight = okRect.bottom - okRect.top;
    win::RECT outer{}, client{};
    win::GetWindowRect(dialog, &outer);
    win::GetClientRect(dialog, &client);
    // Frame sizes are the window size minus the client size; they turn the client layout back into
    // a window size.
    const int frameX = (outer.right - outer.left) - client.right;
    const int frameY = (outer.bottom - outer.top) - client.bottom;
    const int rowHeight = std::max(1, static_cast<int>(win::SendMessage(links, win::LB_GETITEMHEIGHT, 0, 0)));
    // At most 8 link rows get height, so a longer list gets no taller. With no links, the list is
    // hidden and its gap dropped.
    const int rows = std::min<int>(static_cast<int>(topic.links.size()), kMaxLinkRows);
    const int linksHeight = rows > 0 ? rows * rowHeight + 4 : 0;
    const int linksGap = rows > 0 ? kMargin : 0;
    // Text height is capped so text, links, buttons and three margins fit the work area, but never
    // below 40. E.g. a 740-pixel work area, frameY 30, okHeight 25, three 16-pixel rows (52) plus
    // a gap of 10, and margins of 30 leave 593.
    const int maxTextHeight =
        std::max(40, (work.bottom - work.top) - frameY - okHeight - linksHeight - linksGap - 3 * kMargin);
    // Text is at least wide enough for the three buttons and the two margins between them.
    const int textWidth = std::max<int>(r.right, 3 * okWidth + 2 * kMargin);
    const int textHeight = std::min<int>(r.bottom, maxTextHeight);
    win::MoveWindow(item, kMargin, kMargin, textWidth, textHeight, win::TRUE);
    win::ShowWindow(links, rows > 0 ? win::SW_SHOW : win::SW_HIDE);
    win::MoveWindow(links, kMargin, kMargin + textHeight + linksGap, textWidth, linksHeight, win::TRUE);
    const int clientWidth = textWidth + 2 * kMargin;
    // Buttons sit below the text and links: a margin at the top, one between text and links, and
    // one above the buttons.
    const int buttonsTop = 2 * kMargin + textHeight + linksGap + linksHeight;
    win::MoveWindow(win::GetDlgItem(dialog, kHelpContentsButton), kMargin, buttonsTop, okWidth, okHeight, win::TRUE);
    win::MoveWindow(win::GetDlgItem(dialog, kHelpBackButton), 2 * kMargin + okWidth, buttonsTop, okWidth, okHeight, win::TRUE);
    // Contents and Back sit at the left and OK at the right edge.
    win::MoveWindow(ok, clientWidth - kMargin - okWidth, buttonsTop, okWidth, okHeight, win::TRUE);
    const int width = clientWidth + frameX;
    const int height = buttonsTop + okHeight + kMargin + frameY;
    // The dialog is centred in the work area, or pinned to its top-left corner when it is larger.
    const int x = work.left + std::max(0, ((work.right - work.left) - width) / 2);
    const int y = work.top + std::max(0, ((work.bottom - work.top) - height) / 2);
    win::MoveWindow(dialog, x, y, width, height, win::TRUE);
    // Controls moved out past the old edge were clipped while they moved: all of it is drawn anew.
    win::RedrawWindow(dialog, nullptr, nullptr, win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN);
}

// A dialog's help opens with OK in focus, so that Enter closes it as it always has; the
// contents, and a topic reached by a link, keep the keyboard on the links.
void ShowTopicInWindow(win::HWND dialog, const HelpWindowData& data, bool onLinks)
{
    win::SetWindowText(dialog, data.topic.title.c_str());
    win::SetDlgItemText(dialog, kHelpTextItem, data.topic.text.c_str());
    win::HWND links = win::GetDlgItem(dialog, kHelpLinksItem);
    win::SendMessage(links, win::LB_RESETCONTENT, 0, 0);
    for (const HelpLink& link : data.topic.links)
        win::SendMessage(links, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(link.text.c_str()));
    // The first link is selected so that Enter or a double-click has a target at once.
    if (!data.topic.links.empty()) win::SendMessage(links, win::LB_SETCURSEL, 0, 0);
    // Back is enabled only with history, and Contents is disabled while the contents are shown.
    win::EnableWindow(win::GetDlgItem(dialog, kHelpBackButton), data.shown.empty() ? win::FALSE : win::TRUE);
    win::EnableWindow(win::GetDlgItem(dialog, kHelpContentsButton), data.current == cmd::kHelpContents ? win::FALSE : win::TRUE);
    FitHelpWindow(dialog, data.topic);
    win::SetFocus(onLinks && !data.topic.links.empty() ? links : win::GetDlgItem(dialog, win::IDOK));
}

// Moves the window to another topic; the one left is remembered for Back unless going back.
void GoToTopic(win::HWND dialog, HelpWindowData& data, int id, bool back)
{
    HelpTopic next;
    // An id that does not load leaves the topic and history unchanged.
    if (!LoadHelpTopic(id, next)) return;
    // Going back does not push the topic left; otherwise Back would only swap between the last two
    // topics.
    if (!back) data.shown.push_back(data.current);
    data.current = id;
    data.topic = std::move(next);
    ShowTopicInWindow(dialog, data, true);
}

void FollowSelectedLink(win::HWND dialog, HelpWindowData& data)
{
    const auto at = win::SendDlgItemMessage(dialog, kHelpLinksItem, win::LB_GETCURSEL, 0, 0);
    // A negative result, meaning no selection, is rejected along with any index past the link
    // list.
    if (at < 0 || static_cast<std::size_t>(at) >= data.topic.links.size()) return;
    GoToTopic(dialog, data, data.topic.links[static_cast<std::size_t>(at)].id, false);
}

win::INT_PTR HelpWindowProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    HelpWindowData* data = DialogData<HelpWindowData>(dialog, message, lParam);
    // Messages with no data yet are left to the default handling.
    if (data == nullptr) return win::FALSE;
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        // The contents are a list to choose from: the keyboard starts on it, so that Enter
        // opens the topic chosen, as the contents say; a dialog's help opens on OK.
        ShowTopicInWindow(dialog, *data, data->current == cmd::kHelpContents);
        return win::FALSE;  // the focus is set
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case win::IDOK:
            // Enter on a link follows it; anywhere else it closes the window.
            if (win::GetFocus() == win::GetDlgItem(dialog, kHelpLinksItem) && !data->topic.links.empty()) {
                FollowSelectedLink(dialog, *data);
                return win::TRUE;
            }
            CloseDialog(dialog, win::IDOK);
            return win::TRUE;
        case win::IDCANCEL:
            CloseDialog(dialog, win::IDCANCEL);
            return win::TRUE;
        case kHelpLinksItem:
            if (win::HIWORD(wParam) == win::LBN_DBLCLK) FollowSelectedLink(dialog, *data);
            return win::TRUE;
        case kHelpContentsButton:
            // The contents are pushed onto the history like a link, so Back returns to the topic
            // before them.
            if (data->current != cmd::kHelpContents) GoToTopic(dialog, *data, cmd::kHelpContents, false);
            return win::TRUE;
        case kHelpBackButton:
            if (!data->shown.empty()) {
                const int previous = data->shown.back();
                data->shown.pop_back();
                GoToTopic(dialog, *data, previous, true);
            }
            return win::TRUE;
        default:
            return win::FALSE;
        }
    default:
        return win::FALSE;
    }
}

}  // namespace

bool FindHelpTopic(std::string_view helpText, int id, HelpTopic& topic)
{
    bool inTopic = false;
    bool lastLineListed = false;
    std::string text;
    std::size_t at = 0;
    // Looping while at <= size reads a last line with no newline. After a final newline it reads
    // one empty line, which the trimming at the end removes.
    while (at <= helpText.size()) {
        std::size_t end = helpText.find('\n', at);
        if (end == std::string_view::npos) end = helpText.size();
        std::string_view line = helpText.substr(at, end - at);
        // A CR left by CRLF line ends is removed, since the file is read in binary mode.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        // "@topic" counts only alone or followed by a space, so "@topics" is ordinary text.
        if (line.substr(0, kTopicMarker.size()) == kTopicMarker &&
            (line.size() == kTopicMarker.size() || line[kTopicMarker.size()] == ' ')) {
            // The next topic line ends the topic found; if an id is on two topic lines, the first
            // wins.
            if (inTopic) break;
            std::string_view rest = line.substr(kTopicMarker.size());
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            const std::size_t blank = rest.find(' ');
            // Ids run up to the first space and the title follows it; e.g. "@topic 5,17 Printing"
            // gives ids "5,17" and title "Printing".
            const std::string_view ids = rest.substr(0, blank);
            if (TopicLineHasId(ids, id)) {
                inTopic = true;
                topic.links.clear();
                topic.title = blank == std::string_view::npos ? std::string() : std::string(rest.substr(blank + 1));
            }
            continue;
        }
        if (inTopic && line.substr(0, kLinkMarker.size()) == kLinkMarker) {
            std::string_view rest = line.substr(kLinkMarker.size());
            const std::size_t blank = rest.find(' ');
            const int target = std::atoi(std::string(rest.substr(0, blank)).c_str());
            // A link needs a nonzero target and text after the space, so "@see 12" alone or "@see
            // x Text" is dropped.
            if (target != 0 && blank != std::string_view::npos) topic.links.push_back({target, std::string(rest.substr(blank + 1))});
            continue;
        }
        if (inTopic) {
            // The file is wrapped for its editor; the window wraps for itself. Lines of one
            // paragraph are joined, while empty lines and lines that begin with a tab (lists)
            // keep their breaks.
            const bool continues = !line.empty() && line.front() != '\t' && !text.empty() && text.back() == '\n' &&
                                   text.size() >= 2 && text[text.size() - 2] != '\n' && !lastLineListed;
            if (continues) text.back() = ' ';
            lastLineListed = !line.empty() && line.front() == '\t';
            text.append(line);
            text += '\n';
        }
    }
    // With no matching topic line, topic is left untouched; otherwise title, links and text are
    // all replaced.
    if (!inTopic) return false;
    topic.text = WithoutEdgeEmptyLines(text);
    return true;
}

std::string HelpTextFilePath() { return Settings().programDirectory + "help.kq5"; }

bool LoadHelpTopic(int id, HelpTopic& topic)
{
    // A missing file gives false. The whole file is read again for every topic loaded, including
    // each link followed and each Back.
    std::ifstream in(HelpTextFilePath(), std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    return FindHelpTopic(text.str(), id, topic);
}

bool ShowHelpText(win::HWND owner, int topicId)
{
    HelpWindowData data;
    data.current = topicId;
    // An id without a topic falls back to the contents; if the contents are missing too, nothing
    // is shown and false is returned.
    if (!LoadHelpTopic(topicId, data.topic)) {
        data.current = cmd::kHelpContents;
        if (!LoadHelpTopic(cmd::kHelpContents, data.topic)) return false;
    }
    CountCommandUse(kUsageHelpWindow);
    // With no owner given, the frame's window becomes the owner when there is a frame record.
    if (owner == nullptr && FrameRecord() != nullptr) owner = FrameRecord()->window;
    // The window's own record marks it as a plain dialog for the routing of keys and commands.
    WindowRecord* record = NewWindowRecord(nullptr, kWindowPlainDialog);
    RunDialogParam(owner, kHelpTextTemplate, &HelpWindowProc, reinterpret_cast<win::LPARAM>(&data));
    // The record is freed after the modal dialog returns; a null record is not freed.
    if (record != nullptr) FreeWindowRecord(record);
    return true;
}

std::string HelpFilePath() { return Settings().programDirectory + "kq5.hlp"; }

void ShowHelpTopic(int commandId, int context)
{
    const std::string file = HelpFilePath();
    int topic = 0;
    // Each command opens the WinHelp file and then the built-in window on the matching topic;
    // Search shows the contents there. Any other command does nothing.
    switch (commandId) {
    case cmd::kHelpContents:
        win::WinHelp(nullptr, file.c_str(), win::HELP_CONTENTS, 1);
        topic = cmd::kHelpContents;
        break;
    case cmd::kHelpSearch:
        win::WinHelp(nullptr, file.c_str(), win::HELP_PARTIALKEY, reinterpret_cast<win::ULONG_PTR>(""));
        topic = cmd::kHelpContents;
        break;
    case cmd::kProductSupport:
        win::WinHelp(nullptr, file.c_str(), win::HELP_CONTEXT, kHelpSupportTopic);
        topic = kHelpSupportTopic;
        break;
    case cmd::kHelpContext:
        win::WinHelp(nullptr, file.c_str(), win::HELP_CONTEXT, static_cast<win::ULONG_PTR>(context));
        topic = context;
        break;
    default:
        return;
    }
    // A null current dialog makes ShowHelpText use the frame window as owner.
    ShowHelpText(CurrentDialog(), topic);
}

void ShowHelpKeyword(WindowRecord* record, std::string_view keyword)
{
    // The keyword is copied into a string because a string_view need not end in a NUL, and c_str()
    // does.
    const std::string key(keyword);
    win::WinHelp(record != nullptr ? record->window : nullptr, HelpFilePath().c_str(), win::HELP_KEY,
                 reinterpret_cast<win::ULONG_PTR>(key.c_str()));
}

int CheckMemory(const void* pointer)
{
    // A non-null pointer returns 0; a null one reports insufficient memory against the frame
    // record and returns 1.
    if (pointer != nullptr) return 0;
    ReportMessage("WE", FrameRecord(), kMsgInsufficientMemory);
    return 1;
}

}  // namespace kq5
