// Find, Repeat Last Find, Replace and Replace All in a text window, through the functions and
// through their dialogs; and Find in a schematic.
#include "text_editor_test_support.h"
#include "document/node_flags.h"
#include "document/editor_services.h"
#include "../platform/control_test_support.h"
#include "ui/dialog_services.h"
#include "core/linked_list.h"
#include "document/component_attributes.h"
#include "document/document_windows.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/winhelp.h"
#include "document/component_types.h"
#include "netlist/model_library_lookup.h"
#include "netlist/model_statements.h"
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "document/component_definition.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

using FindText = EditorTest;
using win::testing::InputScript;

// Searches from the caret and selects the match. It returns the match's offset or kSearchNotFound,
// and optionally reports whether the search went past the end and started over.
std::int32_t Search(WindowRecord* record, bool replace = false, bool* wrappedOut = nullptr)
{
    bool wrapped = false;
    const std::int32_t found = SearchTextFromCaret(record, wrapped, true, replace);
    if (wrappedOut) *wrappedOut = wrapped;
    return found;
}

// Counts the "No items found." boxes in the message-box log, so the counts are cumulative within a
// test.
std::size_t NoItemsFoundShown()
{
    std::size_t count = 0;
    for (const auto& box : win::MessageBoxLog())
        if (box.text.find("No items found.") != std::string::npos) ++count;
    return count;
}

// "R1" matches inside "r10" at 0, and then at 12: "r10 1 0 1k" is 10 characters, followed by
// "\r\n".
TEST_F(FindText, MatchesIgnoreCaseAndLieInsideWordsOneAfterTheOther)
{
    SetText("r10 1 0 1k\r\nR1 2 0 2k");
    SetEditorSelection(editor_, 0, 0);
    FindReplace().findWhat = "R1";
    bool wrapped = true;
    EXPECT_EQ(Search(record_, false, &wrapped), 0);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(Selection(), std::make_pair(0, 2));
    EXPECT_EQ(Search(record_, false, &wrapped), 12);
    EXPECT_EQ(Selection(), std::make_pair(12, 14));
    // Past the last match the search starts over from the top.
    EXPECT_EQ(Search(record_, false, &wrapped), 0);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(NoItemsFoundShown(), 0u);
}

// A match starting in the middle of the text, here at offset 2, is found as well.
TEST_F(FindText, AMatchAtOffsetTwoIsAMatch)
{
    SetText("abR1");
    SetEditorSelection(editor_, 0, 0);
    FindReplace().findWhat = "r1";
    EXPECT_EQ(Search(record_), 2);
    EXPECT_EQ(Selection(), std::make_pair(2, 4));
    EXPECT_EQ(NoItemsFoundShown(), 0u);
}

// A failed search shows one box and leaves the caret where it was.
TEST_F(FindText, NothingFoundSaysSoAndLeavesTheCaret)
{
    SetText("R1 1 0 1k");
    SetEditorSelection(editor_, 3, 3);
    FindReplace().findWhat = "C9";
    EXPECT_EQ(Search(record_), kSearchNotFound);
    EXPECT_EQ(NoItemsFoundShown(), 1u);
    EXPECT_EQ(Caret(), 3);
}

// Replace first checks whether the selection matches. If it does, it is replaced and the search
// goes on after the inserted text: "R" at 0 becomes "RR", the next "R" is at 5 and is selected as
// 5 to 6. The third call replaces it and wraps to 0.
TEST_F(FindText, ReplaceGoesOnAfterTheInsertedText)
{
    SetText("R x R");
    SetEditorSelection(editor_, 0, 0);
    FindReplace().findWhat = "R";
    FindReplace().replaceWith = "RR";
    EXPECT_EQ(Search(record_, true), 0);  // nothing selected matched: only found
    EXPECT_EQ(Text(), "R x R");
    EXPECT_EQ(Search(record_, true), 5);  // replaced, then the next one after "RR"
    EXPECT_EQ(Text(), "RR x R");
    EXPECT_EQ(Selection(), std::make_pair(5, 6));
    EXPECT_EQ(Search(record_, true, nullptr), 0);
    EXPECT_EQ(Text(), "RR x RR");
    EXPECT_EQ(record_->modified, 1);
}

// Replace All returns the count of replacements and does not search the inserted text again, so
// "RR" is not replaced once more. "r2" matches too, since case is ignored.
TEST_F(FindText, ReplaceAllEndsAndCountsOnceEachOccurrence)
{
    SetText("R1 1 0 1k\r\nr2 1 0 2k");
    FindReplace().findWhat = "R";
    FindReplace().replaceWith = "RR";
    EXPECT_EQ(ReplaceAllInText(record_), 2);
    EXPECT_EQ(Text(), "RR1 1 0 1k\r\nRR2 1 0 2k");
    EXPECT_EQ(record_->modified, 1);
    FindReplace().findWhat = "1 0";
    FindReplace().replaceWith = "";
    // "1 0" occurs once per line, at offset 4 of "RR1 1 0 1k", and removing it leaves the two
    // spaces around it.
    EXPECT_EQ(ReplaceAllInText(record_), 2);
    EXPECT_EQ(Text(), "RR1  1k\r\nRR2  2k");
    // A text without the word changes nothing and says so.
    FindReplace().findWhat = "XYZ";
    EXPECT_EQ(ReplaceAllInText(record_), 0);
    EXPECT_EQ(Text(), "RR1  1k\r\nRR2  2k");
    EXPECT_EQ(NoItemsFoundShown(), 1u);
}

// Selects the field's whole text first, so the typed text replaces it.
void TypeInto(int id, const std::string& text)
{
    win::HWND field = win::GetDlgItem(CurrentDialog(), id);
    win::SetFocus(field);
    win::SendMessage(field, win::EM_SETSEL, 0, -1);
    win::headless::TypeText(text);
}

// Sends the button's WM_COMMAND straight to the dialog, without focus or a click.
void Press(int id) { win::SendMessage(CurrentDialog(), win::WM_COMMAND, static_cast<win::WPARAM>(id), 0); }

// The dialog's field is preset with the selected "R1", and the search starts from the selection.
// "1k" is found at 17 to 19. The repeat, true, runs without a dialog and finds the next "1k" at 28
// to 30.
TEST_F(FindText, TheFindDialogStartsFromTheSelectionAndRepeatNeedsNoDialog)
{
    SetText("V1 1 0 5\r\nR1 1 2 1k\r\nR2 2 0 1k");
    SetEditorSelection(editor_, 10, 12);  // "R1"
    std::string preset;
    InputScript script;
    script.Then([&] { preset = win::GetDlgItemText(CurrentDialog(), kFindWhatField); })
        .Then([] { TypeInto(kFindWhatField, "1k"); })
        .Then([] { Press(win::IDOK); });
    script.Install();
    FindCommand(record_, false);
    EXPECT_EQ(preset, "R1");
    EXPECT_EQ(Selection(), std::make_pair(17, 19));
    FindCommand(record_, true);
    EXPECT_EQ(Selection(), std::make_pair(28, 30));
}

// Find Next is disabled while the find field is empty and Replace is enabled once it has text. The
// replace text stays in FindReplace() after the dialog closes.
TEST_F(FindText, TheReplaceDialogReplacesAllAndEnablesItsButtonsByTheFindText)
{
    SetText("R1 1 2 1k\r\nR2 2 0 1k");
    bool enabledWhenEmpty = true;
    bool enabledWithText = false;
    InputScript script;
    script.Then([] { TypeInto(kFindWhatField, ""); })
        .Then([&] { enabledWhenEmpty = win::IsWindowEnabled(win::GetDlgItem(CurrentDialog(), kFindNextButton)); })
        .Then([] { TypeInto(kFindWhatField, "1k"); })
        .Then([] { TypeInto(kReplaceWithField, "2.2k"); })
        .Then([&] { enabledWithText = win::IsWindowEnabled(win::GetDlgItem(CurrentDialog(), kReplaceButton)); })
        .Then([] { Press(kReplaceAllButton); })
        .Then([] { Press(kReplaceCloseButton); });
    script.Install();
    ReplaceInTextWindow(record_);
    EXPECT_FALSE(enabledWhenEmpty);
    EXPECT_TRUE(enabledWithText);
    EXPECT_EQ(Text(), "R1 1 2 2.2k\r\nR2 2 0 2.2k");
    EXPECT_EQ(FindReplace().replaceWith, "2.2k");
}

// --- schematics --------------------------------------------------------------------------------

class FindSchematic : public EditorTest {
protected:
    // Each test gets a schematic window titled drawn.cir and two definitions that differ only by
    // name. The definitions are fields so they outlive the items that point at them.
    void SetUp() override
    {
        EditorTest::SetUp();
        schematicWindow_ = CreateMdiChild(kSchematicClassName, "drawn.cir", kWindowSchematic);
        ASSERT_NE(schematicWindow_, nullptr);
        schematic_ = GetWindowRecord(schematicWindow_);
        resistor_.name = "Resistor";
        capacitor_.name = "Capacitor";
    }
    void TearDown() override
    {
        if (win::IsWindow(schematicWindow_)) win::DestroyWindow(schematicWindow_);
        EditorTest::TearDown();
    }
    // Adds an item to the schematic using the given definition, at horizontal position x.
    SchematicItem* Part(ComponentDefinition& definition, int x)
    {
        SchematicItem* item = NewSchematicItem(schematic_);
        item->definition = &definition;
        item->x1 = x;
        return item;
    }
    // Picks the search kind among the radio buttons from kSearchComponentType to kSearchNodeName,
    // types the text and confirms. The dialog path is expected to return 0.
    void Ask(int kind, const std::string& text)
    {
        InputScript script;
        script.Then([kind] { win::CheckRadioButton(CurrentDialog(), kSearchComponentType, kSearchNodeName, kind); })
            .Then([text] { TypeInto(kFindWhatField, text); })
            .Then([] { Press(win::IDOK); });
        script.Install();
        EXPECT_EQ(FindInSchematic(schematic_, false), 0);
    }
    static bool Selected(const SchematicItem* item) { return (item->selection & kSelected) != 0; }

    win::HWND schematicWindow_ = nullptr;
    WindowRecord* schematic_ = nullptr;
    ComponentDefinition resistor_;
    ComponentDefinition capacitor_;
};

// "sis" matches "Resistor" but not "Capacitor". Each repeat selects the next match alone and
// deselects the previous one, and after the last it wraps round to the first.
TEST_F(FindSchematic, ComponentTypesAreFoundOnePerPressAndRoundAgain)
{
    SchematicItem* r1 = Part(resistor_, 10);
    SchematicItem* c1 = Part(capacitor_, 20);
    SchematicItem* r2 = Part(resistor_, 30);
    Ask(kSearchComponentType, "sis");
    EXPECT_TRUE(Selected(r1));
    FindInSchematic(schematic_, true);
    EXPECT_TRUE(Selected(r2));
    EXPECT_FALSE(Selected(r1));
    EXPECT_FALSE(Selected(c1));
    FindInSchematic(schematic_, true);
    EXPECT_TRUE(Selected(r1));
    // The item the next search would start at is deleted: the search starts at the head again.
    ListRemove(schematic_->document->itemList, c1);
    FindInSchematic(schematic_, true);
    EXPECT_TRUE(Selected(r1));
}

// Attribute values and grid texts are searched as well, in any case. Cancel returns 2 and searches
// nothing.
TEST_F(FindSchematic, AttributeTextsAndGridTextsAndNothingFound)
{
    SchematicItem* r1 = Part(resistor_, 10);
    SetAttribute(schematic_, r1, AttributeKey{kAttrValue}, "4.7k");
    GridText* text = NewGridText(schematic_);
    text->text = ".TRAN 1n 100n";
    Ask(kSearchAttributeText, "4.7");
    EXPECT_TRUE(Selected(r1));
    Ask(kSearchGridText, "tran");
    EXPECT_TRUE((text->selection & kSelected) != 0);
    Ask(kSearchComponentType, "Inductor");
    EXPECT_EQ(NoItemsFoundShown(), 1u);
    // Cancel ends without searching.
    InputScript cancel;
    cancel.Then([] { Press(win::IDCANCEL); });
    cancel.Install();
    EXPECT_EQ(FindInSchematic(schematic_, false), 2);
}

// The resistor's second pin lies 4 right of x1 = 6, at (10, 10), where the wire starts. The wire
// ends at (20, 10) under the label "Out", so the pin's node is named Out.
TEST_F(FindSchematic, NodeNamesAreFoundInAnyCaseAndNodeNumbersByTheirDigits)
{
    // A resistor whose right pin meets a wire that ends at the label.
    ComponentDefinition twoPins;
    twoPins.name = "Resistor";
    twoPins.type = static_cast<std::uint16_t>(kComponentResistor);
    twoPins.pins.resize(2);
    twoPins.pins[1].dx = 4;
    SchematicItem* r1 = Part(twoPins, 6);
    r1->itemKind = kItemComponent;
    r1->y1 = 10;
    SchematicItem* wire = NewSchematicItem(schematic_);
    wire->itemKind = kItemWire;
    wire->x1 = 10;
    wire->y1 = 10;
    wire->x2 = 20;
    wire->y2 = 10;
    GridText* label = NewGridText(schematic_);
    label->text = "Out";
    label->x = 20;
    label->y = 10;
    // The text must be flagged as a node label and the netlist marked stale before the node-name
    // search.
    UpdateNodeLabelFlag(*label);
    MarkNetlistStale(schematic_);
    Ask(kSearchNodeName, "oUT");
    EXPECT_TRUE((label->selection & kSelected) != 0);
    EXPECT_EQ(NoItemsFoundShown(), 0u);
    // The search has given the label a node number.
    ASSERT_GE(label->number, 0);
    // A node's number typed as digits is a node name too.
    Ask(kSearchNodeName, std::to_string(label->number));
    EXPECT_EQ(NoItemsFoundShown(), 0u);
    Ask(kSearchNodeName, "IN");
    EXPECT_EQ(NoItemsFoundShown(), 1u);
}

// A part's syntax help asks for context 6000 plus its component type. A dot-command grid text asks
// for its command's own context, here 7020 for .DEFINE.
TEST_F(FindSchematic, HelpClicksShowTheSyntaxOfThePartOrOfTheDotCommand)
{
    win::ResetHelpStateForTests();
    resistor_.type = kComponentResistor;
    SchematicItem* r1 = Part(resistor_, 10);
    ShowComponentSyntaxHelp(schematic_, r1);
    ASSERT_FALSE(win::Help().requests.empty());
    EXPECT_EQ(win::Help().requests.back().data, static_cast<win::ULONG_PTR>(6000 + kComponentResistor));
    GridText* text = NewGridText(schematic_);
    text->text = ".DEFINE RLOAD 1k";
    const std::size_t before = win::Help().requests.size();
    ShowComponentSyntaxHelp(schematic_, text);
    ASSERT_EQ(win::Help().requests.size(), before + 1);
    EXPECT_EQ(win::Help().requests.back().data, 7020u);
}

// A user source's quoted file attribute, given without its extension, opens the .USR file beside
// the schematic as a text window. A .INC line opens the named file from the same folder.
TEST_F(FindSchematic, InfoClicksOpenTheFileBehindASourceAndIncludedFiles)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kq5-info-click-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "stim.USR", std::ios::binary) << "USR\r\nVersion=1\r\n";
    std::ofstream(dir / "parts.lib", std::ios::binary) << "* parts\r\n";
    // The title sets the schematic's folder, against which the relative names are resolved.
    SetRecordTitle(schematic_, (dir / "drawn.cir").string());
    ComponentDefinition user;
    user.name = "User Source";
    user.type = kComponentUserSource;
    SchematicItem* source = Part(user, 10);
    SetAttribute(schematic_, source, AttributeKey{kAttrFile}, "\"stim\"");
    ShowComponentInfo(schematic_, source);
    WindowRecord* opened = FindRecordByTitle((dir / "stim.USR").string());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->kind, kWindowTextCircuit);
    GridText* include = NewGridText(schematic_);
    include->text = ".INC \"parts.lib\"";
    ShowComponentInfo(schematic_, include);
    EXPECT_NE(FindRecordByTitle((dir / "parts.lib").string()), nullptr);
    std::filesystem::remove_all(dir);
}

// Info on a subcircuit call opens the library at its .SUBCKT line, and Info on a .MODEL opens it
// at the library's own .MODEL. Line numbers start at 0.
TEST_F(FindText, InfoOnAStatementOpensTheLibraryAtItsDefinition)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kq5-info-library-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "NOM.LIB", std::ios::binary) << "* library\r\n.MODEL DFAST D (IS=1E-14)\r\n* amplifier\r\n"
                                                         ".SUBCKT AMP 1 2 3\r\nR1 1 3 1K\r\n.ENDS\r\n";
    ::setenv("KQ5DATA", dir.c_str(), 1);
    // The library is looked up in the working directory first: the test's own, not the one
    // the suite runs in (which may hold the program's library).
    const std::string working = Settings().workingDirectory;
    Settings().workingDirectory = dir.string() + "/";
    // Clears what earlier lookups cached, so NOM.LIB is read from this folder.
    ResetLibraryStateForTests();
    ResetModelStateForTests();
    SetText("amp\r\nX1 IN OUT 0 AMP\r\n.MODEL DFAST D(IS=1E-15)\r\n");
    record_->mode = cmd::kModeInfo;  // Info
    win::POINT call = CellPoint(1, 1);
    win::ClientToScreen(editor_, &call);
    win::headless::DoubleClick(call.x, call.y);
    // Processes the double click's messages, which open the library window.
    Pump();
    WindowRecord* library = FindRecordByTitle((dir / "NOM.LIB").string());
    ASSERT_NE(library, nullptr);
    win::HWND libraryEditor = library->document->textAreaWindow;
    std::int32_t start = -1;
    GetEditorSelection(libraryEditor, &start, nullptr);
    EXPECT_EQ(EditorLineOfPos(libraryEditor, start), 3);  // the .SUBCKT line
    win::DestroyWindow(library->window);

    ShowEditorStatementInfo(record_, 2);
    library = FindRecordByTitle((dir / "NOM.LIB").string());
    ASSERT_NE(library, nullptr);
    GetEditorSelection(library->document->textAreaWindow, &start, nullptr);
    EXPECT_EQ(EditorLineOfPos(library->document->textAreaWindow, start), 1);  // the library's .MODEL line
    win::DestroyWindow(library->window);
    ResetLibraryStateForTests();
    ResetModelStateForTests();
    ::unsetenv("KQ5DATA");
    Settings().workingDirectory = working;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kq5::testing
