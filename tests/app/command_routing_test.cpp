// Command routing: every id of the menus, keys and tool buttons reaches its handler or goes on to
// the active window.
#include <gtest/gtest.h>

#include "app/command_routing.h"
#include "app/tool_windows.h"
#include "document/component_definition.h"
#include "document/component_library.h"
#include "document/editor_services.h"
#include "ui/font_select.h"
#include "app/info_dialogs.h"
#include "ui/preference_values.h"
#include "core/engineering_numbers.h"
#include "core/message_reporter.h"
#include "ui/usage_file.h"
#include "platform/common_dialogs_font.h"
#include "document/circuit_document.h"
#include "document/document_windows.h"
#include "frame_test_support.h"
#include "analog/run_windows.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// Fixture on a started frame with one schematic open. Each test routes ids through the frame's
// router, as a menu, key or button would.
class CommandRouting : public StartedFrame {
protected:
    void SetUp() override
    {
        StartedFrame::SetUp();
        // The schematic becomes the active child, so ids that go on to the active window land on
        // it. The ASSERT stops the test before any Route if the schematic could not be made.
        schematic_ = StartWithSchematic();
        ASSERT_NE(schematic_, nullptr);
    }

    // Routes one id with lParam 0, then pumps the frame's queue so that posted follow-ups such as
    // activation, closing and focus have happened before the test checks. The tests read 0 as
    // taken and 1 as passed on.
    int Route(int id)
    {
        const int result = RouteCommand(FrameWindow(), static_cast<win::WPARAM>(id), 0);
        PumpFrameMessages();
        return result;
    }

    WindowRecord* schematic_ = nullptr;
};

TEST_F(CommandRouting, IdsThatOnlyNameDialogsGoOnToTheActiveWindow)
{
    // Dialog templates and their controls, never sent by a menu, key or button.
    for (int id : {17159, 17161, 17162, 17164, 17165, 17168, 17169, 17170, 17172, 17180, 17214, 14583, 14584, 14586,
                   14587, 14599}) {
        // Cleared for each id, so a box left by an earlier id cannot make a later one look as if
        // it warned.
        win::ClearMessageBoxLog();
        EXPECT_EQ(Route(id), 1) << id;
        EXPECT_TRUE(win::MessageBoxLog().empty()) << id;
    }
}

TEST_F(CommandRouting, TheNotAvailableWarningNamesTheCommandByItsShortName)
{
    win::ClearMessageBoxLog();
    WarnNotAvailable(cmd::kAddModelStatements);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_NE(win::MessageBoxLog()[0].text.find("'" + CommandShortName(cmd::kAddModelStatements) + "' is not available in this build."),
              std::string::npos);
    EXPECT_EQ(CommandShortName(cmd::kAddModelStatements), "Add Model Statements");
    // An id with no short name falls back to its decimal digits.
    EXPECT_EQ(CommandShortName(999999), "999999");
}

TEST_F(CommandRouting, ViewCommandsToggleTheirBitOnTheSchematic)
{
    CircuitDocument& document = *schematic_->document;
    // Relies on the view ids being consecutive from kViewAttributeText to kViewGrid. Each id must
    // flip exactly its own bit (the XOR with the old value), and a second route must flip it back.
    for (int id = cmd::kViewAttributeText; id <= cmd::kViewGrid; ++id) {
        const std::uint32_t before = document.viewOptions;
        EXPECT_EQ(Route(id), 0);
        EXPECT_EQ(document.viewOptions ^ before, ViewOptionBit(id)) << id;
        Route(id);
        EXPECT_EQ(document.viewOptions, before) << id;
    }
    EXPECT_EQ(ViewOptionBit(cmd::kViewNodeVoltages), 0x2u);
    // An id outside the view range maps to no bit.
    EXPECT_EQ(ViewOptionBit(17410), 0u);
}

TEST_F(CommandRouting, EditModesGoToTheActiveWindowButTextWaitsForTheAnalysisToEnd)
{
    EXPECT_EQ(Route(cmd::kModeLine), 0);
    EXPECT_EQ(schematic_->mode, cmd::kModeLine);
    // While a transient analysis is set, the text mode is refused and the line mode stays.
    // Resetting to kAnalysisNone lets the same command through.
    Analysis().analysisKind = kAnalysisTransient;
    Route(cmd::kModeText);
    EXPECT_EQ(schematic_->mode, cmd::kModeLine);
    Analysis().analysisKind = kAnalysisNone;
    Route(cmd::kModeText);
    EXPECT_EQ(schematic_->mode, cmd::kModeText);
}

TEST_F(CommandRouting, CloseAndWindowArrangementReachTheMdiClient)
{
    WindowRecord* second = NewDocumentWindow(kWindowTextCircuit);
    ASSERT_NE(second, nullptr);
    win::ShowWindow(second->window, win::SW_SHOW);
    PumpFrameMessages();
    // Tiling is checked by geometry: the two window rectangles must not overlap.
    EXPECT_EQ(Route(cmd::kTileVertical), 0);  // tile vertical: both windows side by side
    win::RECT a{}, b{};
    win::GetWindowRect(schematic_->window, &a);
    win::GetWindowRect(second->window, &b);
    EXPECT_FALSE(RectsIntersect(a, b));

    // Activation is done directly and then pumped, so that Close targets the second window and not
    // the schematic.
    ActivateWindowRecord(second, false);
    PumpFrameMessages();
    ASSERT_EQ(GetActiveChildRecord(), second);
    EXPECT_EQ(Route(cmd::kClose), 0);
    EXPECT_FALSE(IsLiveWindowRecord(second));
    // Closing the active child hands activation back to the schematic.
    EXPECT_EQ(GetActiveChildRecord(), schematic_);
}

TEST_F(CommandRouting, UnknownIdsAndTheEmptyComponentMenuGoOnToTheActiveWindow)
{
    EXPECT_EQ(Route(cmd::kFunctionDb), 1);   // function menu of the text window
    // Past the component list the component menu has no entry.
    EXPECT_EQ(Route(cmd::kComponentMenuFirst + ComponentDefinitionCount()), 1);
    EXPECT_EQ(Route(60000), 1);
    // Only the low word is the id.
    EXPECT_EQ(RouteCommand(FrameWindow(), (1u << 16) | 17403u, 0), 0);
    EXPECT_EQ(schematic_->document->viewOptions & 0x1u, 0x1u ^ (kDefaultViewOptions & 0x1u));
}

TEST_F(CommandRouting, AComponentMenuEntryChoosesThePartToPlace)
{
    ASSERT_GT(ComponentDefinitionCount(), 1);
    SetChosenComponentDefinition(nullptr);
    EXPECT_EQ(Route(cmd::kModeSelect), 0);
    ASSERT_EQ(schematic_->mode, cmd::kModeSelect);
    // This entry chooses the library's second definition (head->next) and switches the schematic
    // to component mode.
    EXPECT_EQ(Route(42001), 0);
    const auto* second = static_cast<ComponentDefinition*>(ComponentLibrary().definitions.head->next);
    EXPECT_EQ(ChosenComponentDefinition(), second);
    EXPECT_EQ(schematic_->mode, cmd::kModeComponent);
    // A palette pick does the same by name; an unknown name changes nothing.
    ASSERT_TRUE(static_cast<bool>(PaletteHooks().pickComponent));
    const auto* first = static_cast<ComponentDefinition*>(ComponentLibrary().definitions.head);
    // The palette hook picks by name; the unknown name below leaves the earlier choice in place.
    PaletteHooks().pickComponent(first->name);
    EXPECT_EQ(ChosenComponentDefinition(), first);
    PaletteHooks().pickComponent("no such part");
    EXPECT_EQ(ChosenComponentDefinition(), first);
}

TEST_F(CommandRouting, EveryCommandIsCountedOnceTakenOrNot)
{
    // A handled command, one that does nothing here, and one that goes on to the window.
    for (int id : {cmd::kViewNodeNumbers, cmd::kAddModelStatements, cmd::kAutoScale}) {
        // Compared with the count read just before the route, so only this one use is measured.
        const std::uint32_t before = CommandUseCount(static_cast<std::uint32_t>(id));
        Route(id);
        EXPECT_EQ(CommandUseCount(static_cast<std::uint32_t>(id)), before + 1) << id;
    }
    const std::uint32_t probe = CommandUseCount(cmd::kProbeRemove);
    // The count still rises even though the router returns 1.
    EXPECT_EQ(Route(cmd::kProbeRemove), 1);  // a probe menu item without a probe run is not taken
    EXPECT_EQ(CommandUseCount(cmd::kProbeRemove), probe + 1);
}

TEST_F(CommandRouting, TheFontCommandGivesTheActiveWindowItsFont)
{
    win::FontDialogAnswer answer;
    answer.face = "Courier New";
    answer.size = "14";
    answer.bold = true;
    // The scripted answer is what the font dialog returns when the routed command opens it.
    win::ScriptFontDialogAnswer(answer);
    EXPECT_EQ(Route(cmd::kFont), 0);
    EXPECT_EQ(FaceName(schematic_->font.face), "Courier New");
    EXPECT_NE(schematic_->font.style & kFontBold, 0);
    ASSERT_NE(schematic_->fontHandle, nullptr);
    // After the font is set, focus goes to the document's text area.
    EXPECT_EQ(win::GetFocus(), schematic_->document->textAreaWindow);
    // Cancelled, nothing changes.
    const win::HFONT kept = schematic_->fontHandle;
    // nullopt scripts a cancel. The handle must stay the same object, so no new font is made.
    win::ScriptFontDialogAnswer(std::nullopt);
    Route(cmd::kFont);
    EXPECT_EQ(schematic_->fontHandle, kept);
}

TEST_F(CommandRouting, TheCalculatorStillCalculatesAfterAnErrorWasShown)
{
    // The calculator must still give its result after an error box. The expected text uses the
    // same format setting that the calculator reads.
    ReportMessage("E", kMsgInsufficientMemory);  // any error box marks the circuit build failed
    std::string text = "2*3";
    EXPECT_EQ(EvaluateCalculatorText(text), FormatNumber(6.0, PreferenceSettings().calculatorFormat, 0));
}

TEST_F(CommandRouting, AnEmptyRecentFileEntryDoesNothing)
{
    win::ClearMessageBoxLog();
    // Every recent-file slot in the range is empty here. Each one is taken (0) and none opens a
    // box.
    for (int id = cmd::kRecentFileFirst; id <= cmd::kRecentFileLast; ++id) EXPECT_EQ(Route(id), 0);
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

}  // namespace
}  // namespace kq5::testing
