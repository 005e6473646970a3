// Ctrl+PgUp and Ctrl+PgDn step through a pane's page tabs ("Text" first) from the drawing and
// from the text area; Ctrl+Home, Ctrl+End and the Ctrl+arrows scroll a drawing pane.
#include "../app/frame_test_support.h"
#include "schematic_test_support.h"

#include "platform/headless.h"
#include "schematic/circuit_window.h"
#include "document/page_array.h"
#include "schematic/page_keys.h"
#include "document/page_tabs.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// Drives PageKeyCommand, and real Ctrl key presses in the frame, against a schematic window with
// three pages. Each test checks which page tab a pane shows, where keyboard focus goes and where
// the pane's scroll origin lands. SetUp adds pages 1 and 2 to page 0 and shows page 0 in the
// visible pane, so tab 1 is the first page and tab 0 is the text area. Tab and Origin read the
// visible pane's state on every call, so they follow whatever page the previous command left
// showing.
class PageKeys : public SchematicWindowTest {
protected:
    void SetUp() override
    {
        SchematicWindowTest::SetUp();
        // With page 0 and these two pages, the pane's tabs run Text, 0, 1, 2, numbered 0 to 3.
        ASSERT_EQ(AddPage(record_, 1), 0);
        ASSERT_EQ(AddPage(record_, 2), 0);
        // Each test starts on page 0, so the first Tab() reads 1.
        ShowPageInPane(record_, Pane(), 0);
    }
    int Pane() const { return FindVisiblePane(record_); }
    int Tab() const { return SelectedTabOfPane(record_, Pane()); }
    win::POINT Origin() const
    {
        const auto pane = static_cast<std::size_t>(Pane());
        // Origins are kept per page and per pane: the pane's current page is found through
        // panePage, then that page's originX and originY at this pane's index.
        const PageRecord& page = record_->document->pages[static_cast<std::size_t>(record_->document->panePage[pane])];
        return {page.originX[pane], page.originY[pane]};
    }
};

TEST_F(PageKeys, CtrlPageKeysStepThroughTheTabsAndStopAtTheEnds)
{
    EXPECT_EQ(Tab(), 1);
    PageKeyCommand(record_, cmd::kCtrlPageDown);
    EXPECT_EQ(Tab(), 2);
    PageKeyCommand(record_, cmd::kCtrlPageDown);
    EXPECT_EQ(Tab(), 3);
    PageKeyCommand(record_, cmd::kCtrlPageDown);  // the last page stays
    EXPECT_EQ(Tab(), 3);
    PageKeyCommand(record_, cmd::kCtrlPageUp);
    PageKeyCommand(record_, cmd::kCtrlPageUp);
    EXPECT_EQ(Tab(), 1);
    // Tab 1 maps back to page index 0 in panePage, one less than the tab because the Text tab
    // comes first.
    EXPECT_EQ(record_->document->panePage[static_cast<std::size_t>(Pane())], 0);
}

TEST_F(PageKeys, TheTextTabIsOneStepBeforeTheFirstPageAndBackAgain)
{
    const int pane = Pane();
    CircuitDocument& document = *record_->document;
    PageKeyCommand(record_, cmd::kCtrlPageUp);
    EXPECT_EQ(TextPaneOf(record_), pane);
    // Tab 0 is the Text tab: stepping onto it also moves focus to the text area window and turns
    // on text editing.
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(win::GetFocus(), document.textAreaWindow);
    EXPECT_EQ(IsTextEditActive(record_), 1);
    // From the editor: the text area has no tab before it; the next one is the first page again.
    PageKeyCommand(record_, cmd::kCtrlPageUp);
    EXPECT_EQ(Tab(), 0);
    PageKeyCommand(record_, cmd::kCtrlPageDown);
    // TextPaneOf gives -1 once no pane shows the text area, and focus returns to the drawing
    // window.
    EXPECT_EQ(TextPaneOf(record_), -1);
    EXPECT_EQ(document.panePage[static_cast<std::size_t>(pane)], 0);
    EXPECT_EQ(win::GetFocus(), record_->window);
}

TEST_F(PageKeys, CtrlHomeEndAndArrowsScrollTheDrawing)
{
    // One wire large enough that CheckPageExtent makes page 0 wider and taller than the pane, so
    // the Ctrl keys have room to scroll; the scroll bars are then refreshed for that extent.
    AddItem(record_, kItemWire, 10, 10, 900, 700, 0, 0);
    CheckPageExtent(record_, 0);
    UpdatePaneScrollBars(record_);
    win::RECT rect{};
    GetPaneRect(record_, Pane(), rect);
    const win::RECT extent = record_->document->pages[0].extent;
    PageKeyCommand(record_, cmd::kCtrlEnd);
    // Ctrl+End puts the extent's far corner at the pane's bottom-right: the origin is the extent's
    // right and bottom less the pane's width and height.
    EXPECT_EQ(Origin().x, extent.right - (rect.right - rect.left));
    EXPECT_EQ(Origin().y, extent.bottom - (rect.bottom - rect.top));
    PageKeyCommand(record_, cmd::kCtrlHome);
    EXPECT_EQ(Origin().x, 0);
    EXPECT_EQ(Origin().y, 0);
    PageKeyCommand(record_, cmd::kCtrlRight);
    EXPECT_GT(Origin().x, 0);
    EXPECT_EQ(Origin().y, 0);
    PageKeyCommand(record_, cmd::kCtrlDown);
    EXPECT_GT(Origin().y, 0);
    PageKeyCommand(record_, cmd::kCtrlLeft);
    PageKeyCommand(record_, cmd::kCtrlUp);
    EXPECT_EQ(Origin().x, 0);
    EXPECT_EQ(Origin().y, 0);
    // A small drawing: the end is the top-left corner too.
    PageKeyCommand(record_, cmd::kCtrlPageDown);
    PageKeyCommand(record_, cmd::kCtrlEnd);
    EXPECT_EQ(Origin().x, 0);
    EXPECT_EQ(Origin().y, 0);
}

TEST_F(PageKeys, TheTextAreaKeepsItsOwnCtrlKeys)
{
    AddItem(record_, kItemWire, 10, 10, 900, 700, 0, 0);
    CheckPageExtent(record_, 0);
    UpdatePaneScrollBars(record_);
    const int pane = Pane();
    // With the Text tab active the same keys go to the text area, so page 0's origin for this pane
    // stays at 0, 0.
    PageKeyCommand(record_, cmd::kCtrlPageUp);
    ASSERT_EQ(TextPaneOf(record_), pane);
    PageKeyCommand(record_, cmd::kCtrlEnd);
    PageKeyCommand(record_, cmd::kCtrlRight);
    const PageRecord& page = record_->document->pages[0];
    EXPECT_EQ(page.originX[static_cast<std::size_t>(pane)], 0);
    EXPECT_EQ(page.originY[static_cast<std::size_t>(pane)], 0);
}

// The keys reach the schematic through the accelerator tables of the running program.
class PageKeysInTheFrame : public StartedFrame {};

TEST_F(PageKeysInTheFrame, CtrlPgDnAndCtrlPgUpFromTheDrawingAndTheTextArea)
{
    // With page 1 added and page 0 shown, the pane starts on tab 1 and its last tab is 2.
    WindowRecord* schematic = StartWithSchematic();
    ASSERT_NE(schematic, nullptr);
    ASSERT_EQ(AddPage(schematic, 1), 0);
    const int pane = FindVisiblePane(schematic);
    ShowPageInPane(schematic, pane, 0);
    win::SetFocus(schematic->window);
    win::headless::PressKeyWithModifiers(win::VK_NEXT, true, false, false);
    PumpFrameMessages();
    EXPECT_EQ(SelectedTabOfPane(schematic, pane), 2);
    // Two Ctrl+PgUp presses: from tab 2 to tab 1, then onto the Text tab, which takes focus into
    // the text area.
    for (int i = 0; i < 2; ++i) {
        win::headless::PressKeyWithModifiers(win::VK_PRIOR, true, false, false);
        PumpFrameMessages();
    }
    EXPECT_EQ(SelectedTabOfPane(schematic, pane), 0);
    ASSERT_EQ(win::GetFocus(), schematic->document->textAreaWindow);
    // The message box count before the last key press: stepping from the text area back to a page
    // must raise none.
    const std::size_t boxes = win::MessageBoxLog().size();
    win::headless::PressKeyWithModifiers(win::VK_NEXT, true, false, false);
    PumpFrameMessages();
    EXPECT_EQ(SelectedTabOfPane(schematic, pane), 1);
    EXPECT_EQ(win::MessageBoxLog().size(), boxes);
}

}  // namespace
}  // namespace kq5::testing
