// The Component Editor driven by clicks and keys on the headless screen: the tree, the fields,
// the size checks, the buttons, pin dragging in the third preview and the three ways of closing.
// Its screen goes to build/screens/.
#include "../app/settings_dialog_test_support.h"
#include <filesystem>

#include "ui/prompt_dialog.h"
#include "core/char_classes.h"
#include "document/circuit_document.h"
#include "document/schematic_item.h"
#include "document/component_types.h"
#include "schematic/component_editor.h"
#include "document/component_library.h"
#include "document/editor_services.h"
#include "document/shape_library.h"
#include "old_component_file.h"
#include "platform/common_dialogs_file.h"
#include "shape_test_support.h"

namespace kq5 {
namespace {

using testing::SaveScreen;
using win::testing::InputScript;

// Fixture that builds a four-part scratch library in a temporary directory and writes it to disk.
// It also opens a schematic window holding one placed R1. Each test can then drive the editor and
// check what a close with Yes or No left behind.
class ComponentEditorTest : public testing::SettingsDialogTest {
protected:
    void SetUp() override
    {
        // The base setup runs first. The resets after it clear document, schematic and editor
        // state that an earlier test may have left. The built libraries are loaded only so their
        // shape indices can be copied.
        SettingsDialogTest::SetUp();
        InitCharClasses();
        ResetDocumentStateForTests();
        ResetSchematicEditorForTests();
        ResetComponentEditorForTests();
        testing::LoadBuiltLibraries();
        // Shapes of the built library's parts, in a small library of our own in a scratch file.
        std::map<int, int> shapeOfType;
        // Collects each type's shape index from the built library before that library is reset. A
        // type not found here gives index 0, through std::map's operator[] in the add lambda.
        for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions))
            shapeOfType.emplace(d.type, d.shapeIndex);
        ResetComponentLibraryForTests();
        // mkdtemp replaces the trailing XXXXXX in place, so afterwards the buffer holds the
        // created directory's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "kq5-editor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ComponentLibraryState& library = ComponentLibrary();
        library.path = (dir_ / "comp.kq5").string();
        library.root.name = "Components";
        // Passive, with id 0, is the only group. Parts added with group 0 go into it, while M1 and
        // AND1 are given group 7.
        library.root.children.push_back(ComponentGroup{.name = "Passive", .id = 0, .children = {}});
        // Adds a definition with the given pin count and spaces its pins 4 units apart along dx,
        // so pin i sits at dx 4*i and two pins sit at 0 and 4. Every part gets the same placement
        // flags.
        const auto add = [&](const char* name, int type, int group, int pins) {
            ComponentDefinition* d = AddComponentDefinition(name, type, shapeOfType[type]);
            d->groupId = static_cast<std::uint16_t>(group);
            d->pins.resize(static_cast<std::size_t>(pins));
            for (int i = 0; i < pins; ++i) d->pins[static_cast<std::size_t>(i)].dx = static_cast<std::int16_t>(4 * i);
            d->placementFlags = kDefShowPart | 1;
            return d;
        };
        r1_ = add("R1", kComponentResistor, 0, 2);
        add("C1", kComponentCapacitor, 0, 2);
        macro_ = add("M1", kComponentMacro, 7, 2);
        // M1's pins are named so that a later paste can be checked for carrying the names over.
        SetDefinitionPin(*macro_, 0, 'a', "IN", "");
        SetDefinitionPin(*macro_, 1, 'd', "OUT", "");
        and_ = add("AND1", kComponentAnd, 7, 3);
        // AND1 starts with two inputs; the gate test later sets three and expects four pins.
        and_->sizeA = 2;
        // A close with No reloads this written file, so any editor changes that were not saved
        // disappear back to this state.
        ASSERT_EQ(WriteComponentLibrary(library), 0);
        SetChosenComponentDefinition(r1_);
        // The placed R1 makes R1 count as in use. That is why deleting it, once renamed R2, is
        // refused, and why a reload must rebind the item.
        record_ = NewWindowRecord(nullptr, kWindowSchematic, true);
        SchematicItem* placed = ListAppendAs<SchematicItem>(record_->document->itemList, kKindSchematicItem);
        placed->itemKind = kItemComponent;
        placed->definition = r1_;
        placed_ = placed;
    }
    void TearDown() override
    {
        // Editor and document state are cleared before the libraries. The scratch directory is
        // removed with an error_code, so a failed delete does not throw.
        ResetComponentEditorForTests();
        ResetSchematicEditorForTests();
        ResetDocumentStateForTests();
        ResetShapeLibraryForTests();
        ResetComponentLibraryForTests();
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
        SettingsDialogTest::TearDown();
    }
    // Finds the editor's tree row whose definition or group has exactly this name, and returns -1
    // when no row matches.
    static int RowOf(const std::string& name)
    {
        const auto& rows = ComponentEditor().rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if ((rows[i].definition && rows[i].definition->name == name) || (rows[i].group && rows[i].group->name == name))
                return static_cast<int>(i);
        return -1;
    }
    // A click on the row of the tree list.
    static void ClickRow(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        // Rows are taken as 14 pixels high, so the click lands mid-row, 20 pixels from the left:
        // row 2 is clicked at y 35.
        win::testing::ClickClient(Item(kComponentTreeList), 20, row * 14 + 7);
    }
    static void TypeAndLeave(int id, const std::string& text)
    {
        // The Tab moves focus out of the field, so the editor validates and applies the typed
        // text.
        Type(id, text);
        Press(win::VK_TAB);
    }
    // Where pin 0 of the current part (at its origin) is drawn in the third preview, on screen.
    static win::POINT OriginOnScreen()
    {
        // Mirrors how the preview centres the part: its bounding box is centred in the client
        // area. Drawing x then maps to pixel (x - ox) / scale, so the origin lies at -ox / scale.
        ComponentEditorState& s = ComponentEditor();
        win::HWND frame = Item(kComponentPinPreview);
        win::RECT rect;
        win::GetClientRect(frame, &rect);
        // This writes into the editor's own preview state, so the bounds taken next are those of
        // the turned part.
        s.preview.orientation = 1;  // the third preview shows the part turned once
        const win::RECT box = GetItemBounds(s.preview);
        // Worked example: a box from -10 to 30 has centre 10. A 200-pixel client at scale 0.5
        // spans 100 units, so ox is 10 - 50 = -40 and the origin is drawn at pixel 40 / 0.5 = 80.
        const int ox = static_cast<int>((box.left + box.right) / 2 - rect.right * s.scale / 2);
        const int oy = static_cast<int>((box.top + box.bottom) / 2 - rect.bottom * s.scale / 2);
        return win::testing::ScreenPointOf(frame, static_cast<int>(-ox / s.scale), static_cast<int>(-oy / s.scale));
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        // Names come in the library's list order, which is the order the tests compare against.
        for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions)) out.push_back(d.name);
        return out;
    }
    // Runs the editor through the script's steps and closes it, answering No to saving.
    void RunClosingWithNo(InputScript& script)
    {
        // No is queued for the save question before the close click, so the answer is waiting when
        // the box appears.
        script.Then([] {
            win::PushMessageBoxAnswer(win::IDNO);
            Click(23);
        });
        script.Install();
        // Clearing the log after installing the script means only boxes shown during this editor
        // run are counted.
        win::ClearMessageBoxLog();
        // Runs the editor modally; its message loop plays the installed steps until the close step
        // ends it.
        ComponentEditorCommand(frame_);
    }
    static std::vector<std::string> MessageIds()
    {
        std::vector<std::string> out;
        // Only captions are kept, because the error and warning numbers the tests check are in the
        // captions.
        for (const win::MessageBoxEntry& box : win::MessageBoxLog()) out.push_back(box.caption);
        return out;
    }
    std::filesystem::path dir_;
    ComponentDefinition* r1_ = nullptr;
    ComponentDefinition* macro_ = nullptr;
    ComponentDefinition* and_ = nullptr;
    WindowRecord* record_ = nullptr;
    SchematicItem* placed_ = nullptr;
};

TEST_F(ComponentEditorTest, FieldsButtonsAndSaveOnClose)
{
    // Holds the scale reached after the clicks in each direction.
    std::vector<double> scales;
    InputScript script;
    script.Then([] { SaveScreen("component_editor"); })
        // Preview scale: "+" halves down to 0.25, "-" doubles up to 1.0.
        .Then([&] {
            // Starting from 0.5, the first "+" gives 0.25 and the next two stay at that floor. The
            // three "-" clicks then go to 0.5, then 1.0, then stay at 1.0.
            for (int i = 0; i < 3; ++i) Click(12333);
        })
        .Then([&] {
            scales.push_back(ComponentEditor().scale);
            for (int i = 0; i < 3; ++i) Click(12332);
        })
        .Then([&] { scales.push_back(ComponentEditor().scale); })
        // Another part's name in other case is used; a free name renames.
        .Then([] { TypeAndLeave(12301, "c1"); })
        .Then([] { TypeAndLeave(12301, "R2"); })
        // Sizes of a gate: 0 inputs is refused, 3 gives 4 pins.
        .Then([] { ClickRow("AND1"); })
        .Then([] { TypeAndLeave(12306, "0"); })
        .Then([] { TypeAndLeave(12306, "3"); })
        .Then([] { SaveScreen("component_editor_gate"); })
        .Then([] { Click(12311); })  // Add Component: new_1 after AND1
        .Then([] { ClickRow("M1"); })
        .Then([] { Click(12324); })  // Copy
        .Then([] { Click(12325); })  // Paste: new_2, a Macro with M1's pins
        .Then([] { ClickRow("Passive"); })
        .Then([] { Click(12312); })  // Add Group under Passive
        .Then([] { Click(25); })     // the new group is empty: deleted
        .Then([] { ClickRow("Passive"); })
        .Then([] { Click(25); })     // holds components: refused
        .Then([] { ClickRow("R2"); })
        .Then([] { Click(25); })     // placed in the open schematic: refused
        .Then([] { ClickRow("new_1"); })
        .Then([] { Click(25); })
        .Then([] {
            // Yes to the save question writes the library file, which the end of the test reads
            // back.
            win::PushMessageBoxAnswer(win::IDYES);
            Click(23);
        });
    script.Install();
    win::ClearMessageBoxLog();
    ComponentEditorCommand(frame_);

    EXPECT_EQ(scales, (std::vector<double>{0.25, 1.0}));
    const std::vector<std::string> expected{"Error 13621", "Error 13627", "Error 13623", "Error 13622", "Component Editor"};
    // The four refusals come in step order: the name clash, the zero input count, the group
    // holding components, then the placed part. The last box is the save question.
    ASSERT_GE(win::MessageBoxLog().size(), 4u);
    EXPECT_EQ(MessageIds()[0], "Error 13621");
    EXPECT_EQ(MessageIds()[1], "Error 13627");
    EXPECT_EQ(MessageIds()[2], "Error 13623");
    EXPECT_EQ(MessageIds()[3], "Error 13622");
    EXPECT_EQ(win::MessageBoxLog().back().text.rfind("Save changes?", 0), 0u);

    // new_1 was deleted after it was added, so only the pasted new_2 remains, appended after the
    // original four. R1 keeps its place under its new name.
    EXPECT_EQ(Names(), (std::vector<std::string>{"R2", "C1", "M1", "AND1", "new_2"}));
    EXPECT_EQ(and_->sizeA, 3);
    EXPECT_EQ(and_->pins.size(), 4u);
    const ComponentDefinition* pasted = FindComponentDefinition("new_2");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->type, kComponentMacro);
    ASSERT_EQ(pasted->pins.size(), 2u);
    EXPECT_EQ(pasted->pins[1].name, "OUT");
    // The group added under Passive was deleted while empty, which leaves Passive with no
    // subgroups.
    EXPECT_TRUE(ComponentLibrary().root.children[0].children.empty());

    // Saved: a fresh read of the file has the edits.
    ComponentLibraryState reread;
    // Reads into a separate state so the comparison is against the file on disk, not the edited
    // library in memory.
    ASSERT_EQ(ReadComponentLibrary(ComponentLibrary().path, reread, true), 0);
    std::vector<std::string> names;
    for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(reread.definitions)) names.push_back(d.name);
    EXPECT_EQ(names, Names());
}

TEST_F(ComponentEditorTest, TypeChangeGivesDefaultPinsAndPinsDragInTheThirdPreview)
{
    std::vector<win::POINT> pinAt;
    InputScript script;
    script.Then([] { ClickRow("AND1"); })
        .Then([] {
            // The Definition combo set to Resistor.
            win::HWND combo = Item(12303);
            // CB_FINDSTRINGEXACT with -1 searches the whole list from the start. CB_SETCURSEL does
            // not notify the parent, so the selection change is sent to the dialog by hand.
            const int at = static_cast<int>(win::SendMessage(combo, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                                             reinterpret_cast<win::LPARAM>("Resistor")));
            win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
            // The answer is queued before the notification is sent, because the question is asked
            // while that notification is handled.
            win::PushMessageBoxAnswer(win::IDYES);  // the AND gate's pins go: asked first
            win::SendMessage(Dialog(), win::WM_COMMAND, win::MAKEWPARAM(12303, win::CBN_SELCHANGE), reinterpret_cast<win::LPARAM>(combo));
        })
        .Then([] {})
        .Then([] {
            // Drag pin 0 (at the origin) by 40 pixels right and 16 down: at scale 0.5 that is
            // 20 and 8 drawing units of the turned part, (1, -2.5) grid units of the part.
            const win::POINT pin = OriginOnScreen();
            // The mouse moves in two steps so the editor sees movement while the button is held,
            // not just the end point.
            win::headless::MoveMouse(pin.x, pin.y);
            win::headless::MouseDown();
            win::headless::MoveMouse(pin.x + 20, pin.y + 8);
            win::headless::MoveMouse(pin.x + 40, pin.y + 16);
            win::headless::MouseUp();
        })
        .Then([&] {
            // Checked while the editor is still open, since the close with No below reloads the
            // file and replaces these edits.
            EXPECT_EQ(and_->type, kComponentResistor);
            EXPECT_EQ(and_->pins.size(), 2u);
            pinAt.push_back({and_->pins[0].dx, and_->pins[0].dy});
            SaveScreen("component_editor_pins");
        })
        .Then([] {
            win::PushMessageBoxAnswer(win::IDNO);
            Click(23);
        });
    script.Install();
    ComponentEditorCommand(frame_);
    ASSERT_EQ(pinAt.size(), 1u);
    EXPECT_EQ(pinAt[0].x, 1);
    EXPECT_EQ(pinAt[0].y, -3);  // halves round away from zero
    // Close → No: the file's library again, and the placed component on its reloaded record.
    EXPECT_EQ(FindComponentDefinition("AND1")->type, kComponentAnd);
    // The placed item now points at the R1 record loaded from the file, found by name.
    EXPECT_EQ(placed_->definition, FindComponentDefinition("R1"));
}

TEST_F(ComponentEditorTest, ClickingAMacroPinNamesItAndFixedPinNamesAreRefused)
{
    // Prompt dialogs are shown so the script's steps can type into them and click them.
    SetPromptDialogsShownHeadless(true);
    InputScript script;
    script.Then([] { ClickRow("M1"); })
        .Then([] { win::testing::ClickScreen(OriginOnScreen()); })
        .Then([] { Type(10, "CLK"); })
        .Then([] { Click(201); })
        .Then([] { Click(208); })
        .Then([] { Type(205, "VDD"); })
        .Then([] { SaveScreen("component_editor_pin_name"); })
        .Then([] { Click(win::IDOK); })
        .Then([] { ClickRow("C1"); })
        .Then([] { win::testing::ClickScreen(OriginOnScreen()); })
        .Then([] {
            win::PushMessageBoxAnswer(win::IDYES);
            Click(23);
        });
    script.Install();
    win::ClearMessageBoxLog();
    ComponentEditorCommand(frame_);
    // Prompt state is cleared so it cannot leak into later tests.
    ClearPromptDialogs();
    ASSERT_EQ(macro_->pins.size(), 2u);
    EXPECT_EQ(macro_->pins[0].name, "CLK");
    EXPECT_EQ(macro_->pins[0].typeLetter, 'D');  // hidden: upper case, joined to its node
    EXPECT_EQ(macro_->pins[0].secondText, "VDD");
    EXPECT_EQ(PinTextLength(*macro_, macro_->pins[0]), 8);
    ASSERT_FALSE(win::MessageBoxLog().empty());
    EXPECT_EQ(win::MessageBoxLog().front().caption, "Warning 13625");
}

TEST_F(ComponentEditorTest, MergeAddsAGroupThatCloseWithNoTakesBack)
{
    const std::string old = (dir_ / "older.kq4").string();
    // Writes three parts in the older format: OLDR and ZZQ with two and three pin entries, and
    // NOSHAPEX with the null type.
    testing::WriteBytes(old, testing::OldFile({{kComponentResistor, "OLDR", {}, {1, 2}}, {kComponentNpn, "ZZQ", {}, {1, 2, 3}}, {kComponentNull, "NOSHAPEX"}}));
    win::SetCommonDialogsShownHeadless(false);
    std::string selected;
    InputScript script;
    script.Then([&] {
            // The file dialog's answer is scripted before the merge click opens the dialog.
            win::ScriptFileDialogAnswer(old);
            Click(12314);
        })
        .Then([&] {
            ComponentEditorState& s = ComponentEditor();
            const ComponentGroup* group = FindGroupById(ComponentLibrary().root, s.groupId);
            // Captured while the editor is still open: the group the editor selected after the
            // merge, read by its id.
            selected = s.groupSelected && group ? group->name : std::string();
            SaveScreen("component_editor_merged");
        });
    RunClosingWithNo(script);
    EXPECT_EQ(selected, "KQ4 Group");
    // Shapes are found by the part's or its type's name; NOSHAPEX finds neither.
    ASSERT_FALSE(win::MessageBoxLog().empty());
    EXPECT_EQ(win::MessageBoxLog().front().caption, "Warning 13630");
    EXPECT_NE(win::MessageBoxLog().front().text.find("NOSHAPEX"), std::string::npos);
    // No: the file's library, without the merged parts.
    EXPECT_EQ(FindComponentDefinition("OLDR"), nullptr);
    // Only Passive is left at the top level, so the merged group went with the reload.
    EXPECT_EQ(ComponentLibrary().root.children.size(), 1u);
}

TEST_F(ComponentEditorTest, DraggingARowMovesTheComponentIntoTheGroupDroppedOn)
{
    // Gives the screen point of a row's middle. It is recomputed for each drag because moving a
    // part changes the row positions.
    const auto rowPoint = [](const std::string& name) {
        return win::testing::ScreenPointOf(Item(kComponentTreeList), 20, RowOf(name) * 14 + 7);
    };
    InputScript script;
    script.Then([&] {
            const win::POINT from = rowPoint("AND1"), to = rowPoint("Passive");
            win::headless::MoveMouse(from.x, from.y);
            win::headless::MouseDown();
            win::headless::MoveMouse(to.x, to.y);
            win::headless::MouseUp();
        })
        .Then([&] {
            // And back to the top level by dropping it on the root's row.
            const win::POINT from = rowPoint("AND1"), to = rowPoint("Components");
            // After the first drop, AND1 belongs to Passive, the root's first child.
            EXPECT_EQ(GroupOfDefinition(*and_), &ComponentLibrary().root.children[0]);
            win::headless::MoveMouse(from.x, from.y);
            win::headless::MouseDown();
            win::headless::MoveMouse(to.x, to.y);
            win::headless::MouseUp();
        })
        .Then([] {
            win::PushMessageBoxAnswer(win::IDYES);
            Click(23);
        });
    script.Install();
    ComponentEditorCommand(frame_);
    // Dropping on the root's row leaves the part with no group.
    EXPECT_EQ(GroupOfDefinition(*and_), nullptr);
    // The tree rows are emptied when the editor closes.
    EXPECT_EQ(ComponentEditor().rows.size(), 0u);
}

TEST_F(ComponentEditorTest, FindComponentTakesANameOrAChoiceAmongTheMatches)
{
    // With nothing chosen, the command has to ask for a name.
    SetChosenComponentDefinition(nullptr);
    {
        InputScript script;
        // c1 matches only C1, regardless of case, so C1 is chosen directly and the command returns
        // 1.
        script.Then([] { Type(10, "c1"); }).Then([] { Click(win::IDOK); });
        script.Install();
        EXPECT_EQ(FindComponentCommand(frame_), 1);
        EXPECT_EQ(ChosenComponentDefinition()->name, "C1");
    }
    {
        std::string listed;
        InputScript script;
        // The prompt offers the last name found.
        script.Then([&] { listed = win::GetDlgItemText(Dialog(), 10); })
            .Then([] { Type(10, "1"); })
            .Then([] { Click(win::IDOK); })
            .Then([] { SaveScreen("find_component_choice"); })
            .Then([&] {
                win::HWND list = Item(207);
                // R1, C1, M1 and AND1 each contain "1", so four matches are listed; index 3 picks
                // AND1, fourth in list order.
                EXPECT_EQ(win::SendMessage(list, win::LB_GETCOUNT, 0, 0), 4);
                win::SendMessage(list, win::LB_SETCURSEL, 3, 0);
                Click(win::IDOK);
            });
        script.Install();
        EXPECT_EQ(FindComponentCommand(frame_), 1);
        EXPECT_EQ(listed, "C1");
        EXPECT_EQ(ChosenComponentDefinition(), and_);
    }
}

TEST_F(ComponentEditorTest, AStimOfNoneOrMoreThan32NodesIsRefusedAndKeepsItsSize)
{
    ComponentDefinition* stim = AddComponentDefinition("STIM8", kComponentStim, r1_->shapeIndex);
    ASSERT_NE(stim, nullptr);
    // Default sizes give the stim its starting width and pins; both are recorded to show the
    // refusals change neither.
    ApplyDefaultSizes(*stim);
    const std::uint16_t width = stim->sizeB;
    const std::size_t pins = stim->pins.size();
    std::vector<std::uint16_t> sizes;
    InputScript script;
    // Widths of 0 and 33 are each refused with Error 13624. The sizeB, the pin count and the field
    // text all stay at the old width.
    script.Then([] { ClickRow("STIM8"); })
        .Then([] { TypeAndLeave(12308, "0"); })
        .Then([&] { sizes.push_back(stim->sizeB); })
        .Then([] { TypeAndLeave(12308, "33"); })
        .Then([&] {
            sizes.push_back(stim->sizeB);
            EXPECT_EQ(stim->pins.size(), pins);
            EXPECT_EQ(win::GetDlgItemText(Dialog(), 12308), std::to_string(width));
        });
    RunClosingWithNo(script);
    EXPECT_EQ(sizes, (std::vector<std::uint16_t>{width, width}));
    ASSERT_GE(MessageIds().size(), 2u);
    EXPECT_EQ(MessageIds()[0], "Error 13624");
    EXPECT_EQ(MessageIds()[1], "Error 13624");
}

TEST_F(ComponentEditorTest, DefinitionChangeDropsPinsForTheNewTypesDefaults)
{
    // Each step clears the pins before ApplyDefaultSizes, so the new type's default pins are built
    // from nothing. An NPN gets three pins, a stim gets width 1 with one pin, and an AND with both
    // sizes zeroed gets three pins.
    ComponentDefinition d;
    d.type = kComponentMacro;
    d.pins.resize(5);
    d.type = kComponentNpn;
    d.pins.clear();
    ApplyDefaultSizes(d);
    EXPECT_EQ(d.pins.size(), 3u);
    d.type = kComponentStim;
    d.pins.clear();
    ApplyDefaultSizes(d);
    EXPECT_EQ(d.sizeB, 1);
    EXPECT_EQ(d.pins.size(), 1u);
    d.type = kComponentAnd;
    d.sizeA = d.sizeB = 0;
    d.pins.clear();
    ApplyDefaultSizes(d);
    EXPECT_EQ(d.pins.size(), 3u);
}

}  // namespace
}  // namespace kq5
