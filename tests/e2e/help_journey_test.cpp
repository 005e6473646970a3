// Help as a user asks for it: F1 in the dialog in front opens the help on that dialog, Alt+F1 in a
// netlist the help on the statement under the caret, the help bar tells what is under the pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace help_journey {

constexpr std::uint32_t kActiveCaption = 0x000080;

// The dark pixels of the help bar's text, along the left half of the frame's bottom row.
int HelpBarText(const Shot& shot)
{
    constexpr std::uint32_t kText = 0x000000;
    return shot.Count(0, shot.height - 20, shot.width / 2, shot.height, kText);
}

// The top row of the active window's caption (the only caption drawn in the active colour while
// a dialog is in front); -1 when there is none.
int ActiveCaptionRow(const Shot& shot)
{
    for (int y = 0; y < shot.height; ++y)
        if (shot.Count(0, y, shot.width, y + 1, kActiveCaption) > 150) return y;
    return -1;
}

// Opens a dialog by its keys, presses F1 and then Return: the help window comes in front of the
// dialog and its OK gives the dialog back.
void ExpectF1OpensHelpOver(Journey& journey, const std::string& openKeys, const std::string& name)
{
    journey.Press(openKeys);
    const int dialogCaption = ActiveCaptionRow(journey.Capture(name));
    ASSERT_GE(dialogCaption, 0) << name << ": the dialog did not open";
    journey.Press("F1");
    const int helpCaption = ActiveCaptionRow(journey.Capture(name + "_help"));
    EXPECT_GE(helpCaption, 0) << name << ": nothing in front after F1";
    EXPECT_NE(helpCaption, dialogCaption) << name << ": F1 opened no help window";
    journey.Press("Return");
    EXPECT_EQ(ActiveCaptionRow(journey.Capture()), dialogCaption) << name << ": the dialog is not back in front";
    journey.Press("Escape");
}

// The help's own contents tell the user to press F1 in any dialog for help on it. F1 in a modal
// dialog used to do nothing at all, in a dialog with a Help button as in the About box and the
// Statistics.
TEST(HelpJourney, F1InADialogOpensItsHelp)
{
    Journey journey("help_f1");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    ExpectF1OpensHelpOver(journey, "alt+f b", "help_f1_title_block");
    ExpectF1OpensHelpOver(journey, "alt+h a", "help_f1_about");
    ExpectF1OpensHelpOver(journey, "alt+z", "help_f1_statistics");
    EXPECT_TRUE(journey.Running());
}

// Alt+F1 in a netlist shows the syntax of the statement under the caret, in a help window of its
// own size, not the contents that F1 shows. It used to show nothing at all.
TEST(HelpJourney, AltF1ShowsTheHelpOfTheStatementUnderTheCaret)
{
    Journey journey("help_statement");
    std::ofstream(journey.Root() / "rc.ckt", std::ios::binary) << "RC low pass\n"
                                                               "V1 IN 0 PULSE 0 1 0 1U 1U 1M 2M\n"
                                                               "R1 IN OUT 1K\n"
                                                               "C1 OUT 0 1U\n"
                                                               ".TRAN 10U 5M\n"
                                                               ".END\n";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Press("ctrl+o");
    journey.Type("rc.ckt");
    journey.Press("Return");
    journey.Press("ctrl+Home Down Down Down Down");  // the caret on the .TRAN line
    journey.Press("alt+F1");
    const int statementHelp = ActiveCaptionRow(journey.Capture("help_statement_tran"));
    ASSERT_GE(statementHelp, 0) << "Alt+F1 opened no help window";
    journey.Press("Escape");
    journey.Press("F1");
    const int contents = ActiveCaptionRow(journey.Capture("help_statement_contents"));
    ASSERT_GE(contents, 0) << "F1 opened no help window";
    EXPECT_GT(statementHelp, contents) << "Alt+F1 showed the contents, not the help on .TRAN";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// A stimulus in a netlist: Alt+F1 on its line shows the stimulus language (there was no such
// help; the U line went to the help of the first U type, which had none either), and a loop
// whose GOTO comes back at the time of its last value, so that the value lasts no time, is
// refused with a message naming the part where it used to play one edge without a word.
TEST(HelpJourney, TheStimulusLanguageHasItsHelpAndALoopItCannotPlayIsRefused)
{
    Journey journey("help_stimulus");
    std::ofstream(journey.Root() / "stim.ckt", std::ios::binary)
        << "square wave\n"
           "U1 STIM(1,1) $G_DPWR $G_DGND A IO_STM\n"
           "+ LABEL=START +5NS 1 +5NS 0 +0NS GOTO START -1 TIMES\n"
           ".MODEL IO_STM UIO (DRVH=50 DRVL=50)\n"
           ".TRAN 1N 100N\n"
           ".END\n";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Press("ctrl+o");
    journey.Type("stim.ckt");
    journey.Press("Return");
    // The netlist's own text is drawn in the captions' navy: the windows' captions are looked
    // for below it.
    const auto captionBelowText = [](const Shot& shot) {
        for (int y = 250; y < shot.height; ++y)
            if (shot.Count(0, y, shot.width, y + 1, kActiveCaption) > 150) return y;
        return -1;
    };
    journey.Press("F1");
    const Shot contents = journey.Capture();
    ASSERT_GE(captionBelowText(contents), 0) << "F1 opened no help window";
    journey.Press("Escape");
    journey.Press("ctrl+Home Down");  // the caret on the STIM line
    journey.Press("alt+F1");
    const Shot stimulusHelp = journey.Capture("help_stimulus_topic");
    ASSERT_GE(captionBelowText(stimulusHelp), 0) << "Alt+F1 opened no help window";
    EXPECT_FALSE(stimulusHelp.SameAs(contents, 0, 250, contents.width, contents.height))
        << "Alt+F1 on a STIM line showed the contents, not the stimulus language";
    journey.Press("Escape");

    journey.Press("alt+1");
    journey.Press("F2");
    journey.WaitUntil([&] { return captionBelowText(journey.Capture()) >= 0; }, 20);
    EXPECT_GE(captionBelowText(journey.Capture("help_stimulus_refused")), 0) << "no message came up";
    EXPECT_EQ(ReadAll(journey.Root() / "stim.TNO").find("Transient Analysis of"), std::string::npos)
        << "the run went on";
    journey.Press("Return");
    EXPECT_TRUE(journey.Running());
}

// The help bar over a schematic's drawing tells the edit mode a click works in, and follows a
// change of mode; over the pane's scroll bar it names it. It used to stay empty over the whole
// window, borders aside.
TEST(HelpJourney, TheHelpBarOverASchematicTellsTheEditMode)
{
    Journey journey("help_bar_schematic");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Move(600, 400);
    journey.Settle();
    const Shot select = journey.Capture("help_bar_select_mode");
    EXPECT_GT(HelpBarText(select), 50) << "the help bar says nothing over the drawing";
    journey.Press("alt+m w Return");  // Mode > Wire
    journey.Move(610, 410);
    journey.Settle();
    const Shot wire = journey.Capture("help_bar_wire_mode");
    EXPECT_GT(HelpBarText(wire), 50);
    EXPECT_FALSE(wire.SameAs(select, 0, wire.height - 20, wire.width / 2, wire.height)) << "the help bar did not follow the mode";
    journey.Move(select.width - 8, 400);  // the pane's vertical scroll bar
    journey.Settle();
    EXPECT_FALSE(journey.Capture("help_bar_scroll_bar").SameAs(wire, 0, wire.height - 20, wire.width / 2, wire.height))
        << "the help bar did not name the scroll bar";
    EXPECT_TRUE(journey.Running());
}

// The help bar tells of the frame only while the pointer is over it: over the Calculator, which
// opens over the frame's top left, it is empty, after the pointer has crossed the frame's
// caption ("Caption") or the tool bar on its way; and it keeps no menu item's text under the Shape
// Editor opened from the menu. Before, both texts stayed, as if they told of the dialog.
TEST(HelpJourney, TheHelpBarTellsNothingOfTheFrameOverADialog)
{
    constexpr int kCalculatorButtonX = 831, kButtonY = 49, kCaptionX = 600, kCaptionY = 8;
    constexpr int kOverCalculatorX = 157, kOverCalculatorY = 123, kComponentMenuX = 87, kMenuBarY = 28;
    Journey journey("help_bar_dialogs");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Tap(kCalculatorButtonX, kButtonY);
    journey.Move(kCaptionX, kCaptionY);
    journey.Settle();
    EXPECT_GT(HelpBarText(journey.Capture("help_bar_caption")), 20) << "the help bar names nothing of the frame";
    journey.Move(kOverCalculatorX, kOverCalculatorY);
    journey.Settle();
    journey.CaptureScreen("help_bar_calculator");
    EXPECT_EQ(HelpBarText(journey.Capture()), 0) << "the help bar tells of the frame over the Calculator";
    journey.Press("Escape");
    journey.Tap(kComponentMenuX, kMenuBarY);
    journey.Press("s");  // Shape Editor
    journey.Move(600, 500);
    journey.Settle();
    journey.CaptureScreen("help_bar_shape_editor");
    EXPECT_EQ(HelpBarText(journey.Capture()), 0) << "the help bar keeps a menu item's text under the Shape Editor";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// Behind a modal editor the frame takes no click, and its help bar tells nothing of the tool
// bar: the pointer moved onto the Print button beside the Shape Editor, and beside the Component
// Editor, leaves the bar empty. The bar used to give the button's hint, as if it could be used.
TEST(HelpJourney, TheHelpBarTellsNoToolBarHintBehindAModalEditor)
{
    constexpr int kPrintButtonX = 104, kButtonY = 48, kComponentMenuX = 87, kMenuBarY = 28;
    Journey journey("help_bar_modal_editors");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Move(kPrintButtonX, kButtonY);
    journey.Settle();
    ASSERT_GT(HelpBarText(journey.Capture("help_bar_print_button")), 20) << "no hint over the Print button";
    const auto overPrintButton = [&](const std::string& png) {
        journey.Move(kPrintButtonX + 200, kButtonY + 300);
        journey.Settle();
        journey.Move(kPrintButtonX, kButtonY);
        journey.Settle();
        journey.CaptureScreen(png);
        return HelpBarText(journey.Capture());
    };
    journey.Tap(kComponentMenuX, kMenuBarY);
    journey.Press("s");  // Shape Editor
    EXPECT_EQ(overPrintButton("help_bar_modal_shape_editor"), 0) << "the Print button's hint shows behind the Shape Editor";
    journey.Press("Escape");
    journey.Press("alt+c Return");  // Component Editor
    EXPECT_EQ(overPrintButton("help_bar_modal_component_editor"), 0) << "the Print button's hint shows behind the Component Editor";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// The help bar describes the component under the pointer in a palette and in the Component
// menu: its name, model keyword and definition. Both used to leave the bar empty.
TEST(HelpJourney, TheHelpBarDescribesTheComponentUnderThePointer)
{
    Journey journey("help_bar_components");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Press("ctrl+1");  // the analog palette
    journey.Move(137, 178);   // its "Capacitor"
    journey.Settle();
    const Shot palette = journey.Capture("help_bar_palette_capacitor");
    EXPECT_GT(HelpBarText(palette), 150) << "the help bar does not describe the palette's component";
    journey.Press("alt+c Down Down Right Right");  // Component > Analog > Passive > Resistor
    const Shot menu = journey.Capture("help_bar_menu_resistor");
    EXPECT_GT(HelpBarText(menu), 150) << "the help bar does not describe the menu's component";
    EXPECT_FALSE(menu.SameAs(palette, 0, menu.height - 20, menu.width / 2, menu.height)) << "two components, one text";
    journey.Press("Escape Escape Escape Escape");
    EXPECT_TRUE(journey.Running());
}

// A link followed from the contents to a wider topic shows the help window whole: its OK button
// at the right of the bottom row is drawn, not left as a sliver of its edge where the window had
// grown past it.
TEST(HelpJourney, ALinkFollowedShowsTheWholeHelpWindow)
{
    constexpr std::uint32_t kBlack = 0x000000;
    Journey journey("help_link");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Press("F1");
    journey.Press("Return");  // the first link of the contents, where the keyboard starts
    const Shot shot = journey.Capture("help_link_new");
    const int caption = ActiveCaptionRow(shot);
    ASSERT_GE(caption, 0) << "no help window";
    int right = 0;
    for (int x = 0; x < shot.width; ++x)
        if (shot.At(x, caption + 3) == kActiveCaption) right = x;
    // The OK button: the bottom right of the window, under the topic's text and links.
    const int okBlack = shot.Count(right - 100, caption + 100, right + 1, caption + 140, kBlack);
    EXPECT_GT(okBlack, 150) << "the OK button is not drawn (" << okBlack << " dark pixels)";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// The contents tell the user to choose a topic and press Enter: Enter shows the topic the list
// holds chosen (the first), and Down twice and Enter on it the third, where Enter closed the
// help window (the keyboard was on OK, not on the list).
TEST(HelpJourney, EnterOpensTheTopicChosenInTheContents)
{
    Journey journey("help_contents_enter");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    const int frameCaption = ActiveCaptionRow(journey.Capture());
    journey.Press("F1");
    const Shot contents = journey.Capture("help_contents");
    ASSERT_NE(ActiveCaptionRow(contents), frameCaption) << "F1 opened no help window";
    journey.Press("Return");
    const Shot first = journey.Capture("help_contents_first");
    EXPECT_NE(ActiveCaptionRow(first), frameCaption) << "Enter closed the help window";
    EXPECT_FALSE(first.SameAs(contents)) << "Enter did not show the chosen topic";
    journey.Press("alt+c");  // back to the contents
    journey.Press("Down");
    journey.Press("Down");
    journey.Press("Return");
    const Shot third = journey.Capture("help_contents_third");
    EXPECT_NE(ActiveCaptionRow(third), frameCaption) << "Enter closed the help window";
    EXPECT_FALSE(third.SameAs(first)) << "Enter did not show the chosen topic";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// The parts of the frame are told in words a user reads, not by their internal names
// ("Caption", "Menu").
TEST(HelpJourney, TheHelpBarTellsTheFramePartsInWords)
{
    constexpr int kCaptionX = 600, kCaptionY = 8, kMenuBarX = 700, kMenuBarY = 28;
    constexpr int kSentence = 300;  // black pixels of a sentence; "Caption" has some 90
    Journey journey("help_bar_frame_parts");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Move(kCaptionX, kCaptionY);
    journey.Settle();
    EXPECT_GT(HelpBarText(journey.Capture("help_bar_frame_caption")), kSentence) << "the caption is not described";
    journey.Move(kMenuBarX, kMenuBarY);
    journey.Settle();
    EXPECT_GT(HelpBarText(journey.Capture("help_bar_frame_menu")), kSentence) << "the menu bar is not described";
    EXPECT_TRUE(journey.Running());
}

}  // namespace help_journey
}  // namespace
}  // namespace kq5::journey
