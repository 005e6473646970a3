// The Component Editor in a user's hands: another component library merged through the file
// dialog, its new component taken in, the editor closed; a new component named; the previews
// showing a part whole, with its texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace component_editor_journey {

// Places on the program's screen, read from its captures (the frame maximised, as it starts).
constexpr int kMergeX = 714, kMergeY = 590;  // the Component Editor's "Merge"
constexpr int kCloseX = 543, kCloseY = 619;  // its "&Close"
constexpr int kAddX = 543, kAddY = 559;      // its "&Add Component"
constexpr int kNameX = 620, kNameY = 331;    // its Name field
// The Definition field, and places in the large preview of a resistor's shape: its two ends and
// a place beside it.
constexpr int kDefinitionX = 646, kDefinitionY = 383;
constexpr int kPinOneX = 834, kPinOneY = 493, kPinTwoX = 834, kPinTwoY = 589, kPinThreeX = 900, kPinThreeY = 620;
constexpr int kPreviewLeft = 756, kPreviewTop = 427, kPreviewRight = 952, kPreviewBottom = 656;
constexpr int kNameLeft = 805, kNameRight = 829, kInTop = 488, kInBottom = 525, kOutTop = 590, kOutBottom = 655;
// The merged component's line in the tree, and the Shape field.
constexpr int kMergedRowX = 355, kMergedRowY = 455;
constexpr int kShapeLeft = 550, kShapeTop = 350, kShapeRight = 700, kShapeBottom = 365;
// Where a message box over the editor shows, and the editor's tree beside it.
constexpr int kBoxLeft = 520, kBoxTop = 450, kBoxRight = 740, kBoxBottom = 530;
constexpr int kTreeLeft = 312, kTreeTop = 325, kTreeRight = 490, kTreeBottom = 655;

// A preview's frame, inside its border, shows a drawing (at least `ink` pixels not white) that
// keeps off its edge: the two outer rings of pixels are white but for the frame's corners.
void ExpectDrawnInside(const Shot& shot, int left, int top, int right, int bottom, int ink)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const int width = right - left, height = bottom - top;
    const int inside = shot.Count(left, top, right, bottom, kWhite);
    const int core = shot.Count(left + 2, top + 2, right - 2, bottom - 2, kWhite);
    EXPECT_GT(width * height - inside, ink) << "nothing drawn in the preview at " << left << "," << top;
    EXPECT_EQ(inside - core, 2 * (width + height) * 2 - 16) << "the drawing reaches the edge of the preview at " << left << "," << top;
}

// A component that joins a group of the same name ("Tlinx", another library's copy of the
// transmission line, goes to "Passive") is a change like any other: closing the editor asks
// whether to save it. Such a merge used to count as no merge at all: the editor closed without a
// word and the component, with the shapes brought in for it, was never saved. The shape it
// brings in ("TLINX") is named in its Shape field; the field used to stay empty, the list
// knowing only the shapes there were when the editor opened.
TEST(ComponentEditorJourney, AComponentMergedIntoAGroupOfTheSameNameIsOfferedForSaving)
{
    Journey journey("component_merge");
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string theirs = ReadAll(program / "comp.kq5");
    const std::size_t at = theirs.find("Tline");
    ASSERT_NE(at, std::string::npos);
    theirs.replace(at, 5, "Tlinx");
    std::ofstream(journey.Root() / "compx.kq5", std::ios::binary) << theirs;
    std::string shapes = ReadAll(program / "shape.kq5");
    const std::size_t shape = shapes.find("TLINE");
    ASSERT_NE(shape, std::string::npos);
    shapes.replace(shape, 5, "TLINX");
    std::ofstream(journey.Root() / "SHAPEx.kq5", std::ios::binary) << shapes;
    const std::string stored = ReadAll(program / "comp.kq5");

    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("alt+c Return");
    journey.Settle();
    const Shot editor = journey.Capture("component_merge_editor");

    journey.Click(kMergeX, kMergeY);
    journey.Settle();
    journey.Type((journey.Root() / "compx.kq5").string());
    journey.Key("Return");
    journey.Settle();
    journey.Click(kMergedRowX, kMergedRowY);
    journey.Settle();
    const Shot merged = journey.Capture("component_merge_merged");
    EXPECT_GT(merged.Count(kShapeLeft, kShapeTop, kShapeRight, kShapeBottom, 0x000000), 0) << "the Shape field is empty";

    journey.Click(kCloseX, kCloseY);
    journey.Settle();
    const Shot asked = journey.Capture("component_merge_close");
    const bool open = asked.SameAs(merged, kTreeLeft, kTreeTop, kTreeRight, kTreeBottom);
    EXPECT_TRUE(open) << "the editor closed without asking";
    EXPECT_FALSE(asked.SameAs(editor, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom)) << "closing asked nothing";
    // Not saved here: the library beside the program stays as the other journeys know it.
    if (open) {
        journey.Key("n");
        journey.Settle();
    }
    EXPECT_EQ(ReadAll(program / "comp.kq5"), stored);
    EXPECT_TRUE(journey.Running());
}

// A name is taken without the blanks around it, as a circuit file gives it back: "Resistor " is
// the resistor's name and is refused as used. It used to be taken as a name of its own, and a
// circuit that placed the part lost it when it was read again.
TEST(ComponentEditorJourney, ANameIsTakenWithoutBlanksAround)
{
    Journey journey("component_name");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("alt+c Return");
    journey.Settle();
    journey.Click(kAddX, kAddY);
    journey.Settle();
    const Shot added = journey.Capture("component_name_added");
    journey.Retype(kNameX, kNameY, "Resistor ");
    journey.Key("Tab");
    journey.Settle();
    const Shot refused = journey.Capture("component_name_refused");
    const bool asked = !refused.SameAs(added, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
    EXPECT_TRUE(asked) << "a used name with a blank behind it was taken";
    if (asked) {
        journey.Key("Return");
        journey.Settle();
    }
    // Out without saving: the library beside the program stays as the other journeys know it.
    journey.Click(kCloseX, kCloseY);
    journey.Settle();
    journey.Key("n");
    journey.Settle();
    EXPECT_TRUE(journey.Running());
}

// The three previews of the resistor, which shows its PART and VALUE texts: nothing is cut off at
// their edges; and the frame's help bar under the editor tells nothing of what the pointer passed
// on its way. The texts used to run out of the frames ("VALU" in the large one, the VALUE line
// under the small ones) and the small ones cut the resistor's leads.
TEST(ComponentEditorJourney, ThePreviewsShowThePartWithItsTexts)
{
    struct Frame {
        int left, top, right, bottom;  // inside the frame's border
    };
    constexpr Frame kFrames[] = {{756, 323, 850, 419}, {858, 323, 952, 419}, {756, 427, 952, 656}};
    constexpr int kPrintButtonX = 104, kPrintButtonY = 48;
    Journey journey("component_previews");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    // On the way to the menu the pointer passes the tool bar's Print button: the frame's help bar
    // says "Prints the active window.", which used to stay under the editor all the while.
    journey.Move(kPrintButtonX, kPrintButtonY);
    journey.Settle();
    const Shot told = journey.Capture();
    journey.Key("alt+c Return");
    journey.Settle();
    const Shot shown = journey.Capture("component_previews");
    const auto helpBarInk = [](const Shot& shot) { return shot.Count(0, shot.height - 20, shot.width / 2, shot.height, 0x000000); };
    ASSERT_GT(helpBarInk(told), 0) << "the help bar said nothing over the Print button";
    EXPECT_EQ(helpBarInk(shown), 0) << "the frame's help bar still describes the Print button";
    for (const Frame& f : kFrames) ExpectDrawnInside(shown, f.left, f.top, f.right, f.bottom, 50);
    journey.Click(kCloseX, kCloseY);
    journey.Settle();
    EXPECT_TRUE(journey.Running());
}

// A new component defined as a Macro (as a subckt) gets its pins from clicks in the large preview: each click
// away from the pins opens "Pin Name" for a pin there, OK keeps it with its name, Cancel leaves
// none; a click on a pin opens the dialog again, whose Delete takes the pin away. A new subckt or
// Macro used to have no pins and no way to add one.
TEST(ComponentEditorJourney, ANewMacroGetsThePinsClickedInItsPreview)
{
    Journey journey("component_pins");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("alt+c Return");
    journey.Settle();
    journey.Click(kAddX, kAddY);
    journey.Settle();
    journey.Click(kDefinitionX, kDefinitionY);
    journey.Settle();
    journey.Type("m");  // the one type whose name begins with M: Macro
    journey.Key("Return");
    journey.Settle();
    journey.Key("y");  // the pins the new component took from the one it was copied from go
    journey.Settle();
    const Shot none = journey.Capture("component_pins_macro");
    journey.Click(kPinOneX, kPinOneY);
    journey.Settle();
    journey.Capture("component_pins_dialog");
    journey.Type("IN");
    journey.Key("Return");
    journey.Settle();
    journey.Click(kPinTwoX, kPinTwoY);
    journey.Settle();
    journey.Type("OUT");
    journey.Key("Return");
    journey.Settle();
    const Shot two = journey.Capture("component_pins_two");
    journey.Click(kPinThreeX, kPinThreeY);
    journey.Settle();
    journey.Key("Escape");
    journey.Settle();
    const Shot cancelled = journey.Capture("component_pins_cancelled");
    journey.Click(kPinOneX, kPinOneY);
    journey.Settle();
    journey.Key("alt+d");
    journey.Settle();
    const Shot deleted = journey.Capture("component_pins_deleted");
    // The names stand beside their pins, left of the shape's line, in the large preview.
    const auto inName = [](const Shot& shot) { return shot.Count(kNameLeft, kInTop, kNameRight, kInBottom, 0x000000); };
    const auto outName = [](const Shot& shot) { return shot.Count(kNameLeft, kOutTop, kNameRight, kOutBottom, 0x000000); };
    EXPECT_EQ(inName(none) + outName(none), 0) << "the new Macro shows pins before any was clicked";
    EXPECT_GT(inName(two), 10) << "no pin IN where the first click was";
    EXPECT_GT(outName(two), 10) << "no pin OUT where the second click was";
    EXPECT_TRUE(cancelled.SameAs(two, kPreviewLeft, kPreviewTop, kPreviewRight, kPreviewBottom)) << "a cancelled pin was kept";
    EXPECT_EQ(inName(deleted), 0) << "Delete left the pin IN";
    EXPECT_EQ(outName(deleted), outName(two)) << "Delete took the wrong pin";
    journey.Click(kCloseX, kCloseY);
    journey.Settle();
    journey.Key("n");
    journey.Settle();
    EXPECT_TRUE(journey.Running());
}

// A look through the open Definition list changes nothing: Down and Esc leave the component its
// type and its pins (the large preview as it was) and the editor closes without "Save changes?".
// A type chosen (Down, Return) asks before it drops the pins, and No keeps them. Down in the open
// list used to change the type at once and drop the pins, which Esc did not bring back.
TEST(ComponentEditorJourney, ALookThroughTheDefinitionsKeepsThePins)
{
    Journey journey("component_definition_look");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Settle();
    const Shot start = journey.Capture();
    journey.Key("alt+c Return");
    journey.Settle();
    const Shot before = journey.Capture("component_definition_before");
    journey.Click(kDefinitionX, kDefinitionY);
    journey.Settle();
    journey.Key("Down");
    journey.Settle();
    journey.Capture("component_definition_looked");
    journey.Key("Escape");
    journey.Settle();
    const Shot looked = journey.Capture("component_definition_escaped");
    EXPECT_TRUE(looked.SameAs(before, kPreviewLeft, kPreviewTop, kPreviewRight, kPreviewBottom))
        << "a look through the definitions changed the component";

    journey.Click(kDefinitionX, kDefinitionY);
    journey.Settle();
    journey.Key("Down");
    journey.Key("Return");
    journey.Settle();
    const Shot asked = journey.CaptureScreen("component_definition_asked");
    EXPECT_FALSE(asked.SameAs(before, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom)) << "no question before the pins go";
    journey.Key("n");
    journey.Settle();
    const Shot kept = journey.Capture("component_definition_kept");
    EXPECT_TRUE(kept.SameAs(before, kPreviewLeft, kPreviewTop, kPreviewRight, kPreviewBottom)) << "No did not keep the pins";
    journey.Click(kCloseX, kCloseY);
    journey.Settle();
    const Shot closed = journey.Capture("component_definition_closed");
    EXPECT_TRUE(closed.SameAs(start, 0, 0, closed.width, closed.height - 30)) << "the editor did not close, or asked to save";
    journey.Key("Escape");
    EXPECT_TRUE(journey.Running());
}

// The large preview starts at a scale that shows the part with its PART and VALUE texts and its
// pin names whole: a pin OUTPUT1 clicked into the Macro part's preview below its VALUE text,
// another part chosen and the Macro again, the name that runs down from the pin stays inside the
// frame. The preview used to start at one scale for every part, which cut the name at its edge.
TEST(ComponentEditorJourney, TheLargePreviewShowsLongPinNamesWhole)
{
    constexpr int kMacrosGroupX = 360, kMacrosGroupY = 484, kOpampRowY = 498, kMacroRowY = 512, kRowX = 355;
    constexpr int kNewPinX = 800, kNewPinY = 600;
    Journey journey("component_pin_names");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("alt+c Return");
    journey.Settle();
    journey.DoubleClick(kMacrosGroupX, kMacrosGroupY);  // the Analog Macros group opened
    journey.Settle();
    journey.Tap(kRowX, kMacroRowY);
    journey.Tap(kNewPinX, kNewPinY);  // "Pin Name" for a new pin there, offered as PinC
    journey.Capture("component_pin_names_dialog");
    journey.Key("End BackSpace BackSpace BackSpace BackSpace");
    journey.Type("OUTPUT1");
    journey.Press("Return");
    journey.Tap(kRowX, kOpampRowY);
    journey.Tap(kRowX, kMacroRowY);
    const Shot shown = journey.Capture("component_pin_names");
    ExpectDrawnInside(shown, kPreviewLeft, kPreviewTop, kPreviewRight, kPreviewBottom, 300);
    // Out without saving: the library beside the program stays as the other journeys know it.
    journey.Tap(kCloseX, kCloseY);
    journey.Press("n");
    EXPECT_TRUE(journey.Running());
}

}  // namespace component_editor_journey
}  // namespace
}  // namespace kq5::journey
