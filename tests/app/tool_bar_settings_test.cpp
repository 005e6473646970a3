/*
 * Tests for writing and reading the Tool Windows, Tool Buttons and Tool Bitmaps sections of the
 * settings file. Each test starts from reset platform, file unit, row and bar state with the
 * default settings, and uses its own temporary file that TearDown removes. Write emits each
 * section header and its keys through a file unit and returns the text. Read writes the given text
 * to the file and passes each key line to the reader of the section it follows, the way the
 * settings loader does.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/component_buttons.h"
#include "app/tool_bar_settings.h"
#include "ui/tool_button_table.h"
#include "ui/tool_buttons.h"
#include "core/file_units.h"
#include "core/key_file.h"
#include "platform/backend.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

namespace fs = std::filesystem;

class ToolBarSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::ResetPlatformForTests(1024, 768);
        ResetFileUnitsForTests();
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
        SetDefaultToolBarSettings();
        // The process id and the test name keep parallel test runs from sharing a file.
        file_ = fs::temp_directory_path() / ("kq5_toolbars_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    }
    void TearDown() override
    {
        fs::remove(file_);
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
        ResetFileUnitsForTests();
    }

    std::string Write()
    {
        int unit = FindFreeUnit();
        EXPECT_EQ(CreateUnit(file_.string(), unit), 0);
        EXPECT_EQ(WriteSection(unit, "Tool Windows"), 0);
        EXPECT_EQ(WriteToolWindowsSection(unit), 0);
        EXPECT_EQ(WriteSection(unit, "Tool Buttons"), 0);
        EXPECT_EQ(WriteToolButtonsSection(unit), 0);
        EXPECT_EQ(WriteSection(unit, "Tool Bitmaps"), 0);
        EXPECT_EQ(WriteToolBitmapsSection(unit), 0);
        EXPECT_EQ(CloseUnit(unit), 0);
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        // Compared with LF line ends whatever the file uses.
        std::string lf;
        // Carriage returns are dropped, so the expected text can use plain \n.
        for (char c : text.str())
            if (c != '\r') lf += c;
        return lf;
    }

    // Reads the sections back the way the settings file hands their keys over.
    void Read(const std::string& content)
    {
        {
            std::ofstream out(file_, std::ios::binary);
            out << content;
        }
        int unit = FindFreeUnit();
        ASSERT_EQ(OpenUnit(file_.string(), unit), 0);
        std::string line, key, value, section;
        // Reading stops at the first failed read or the first empty line, so an input must not
        // contain blank lines.
        while (ReadKeyLine(unit, line) == 0 && !line.empty()) {
            // A header line is kept whole, brackets included, and compared as such below.
            if (line.front() == '[') {
                section = line;
                continue;
            }
            SplitKeyLine(line, key, value);
            // Window positions are checked against an 800 by 600 client rectangle.
            if (section == "[Tool Windows]") ReadToolWindowsKey(key, value, win::RECT{0, 0, 800, 600});
            else if (section == "[Tool Buttons]") ReadToolButtonsKey(key, value);
            else if (section == "[Tool Bitmaps]") ReadToolBitmapsKey(key, value);
        }
        CloseUnit(unit);
    }

    // The command must be in the button table, because FindToolButton's result is used as an index
    // without a check.
    static ToolButtonRow& Row(std::uint32_t command)
    {
        return ToolButtonRows()[static_cast<std::size_t>(FindToolButton(command))];
    }

    fs::path file_;
};

TEST_F(ToolBarSettingsTest, SectionsAreWrittenInTheirFormat)
{
    std::string text = Write();
    // Slot 0's default line reads 4,1,80,80 and slot 1's reads 0,0,100,100.
    EXPECT_NE(text.find("[Tool Windows]\n;Pos,Visible,x,y\nTool_0=4,1,80,80\nTool_1=0,0,100,100\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tool_9=0,0,260,260\n"), std::string::npos);
    EXPECT_NE(text.find("\nROTATE=Schematic=On, Analysis=Off\n"), std::string::npos);
    EXPECT_NE(text.find("\nOPENFILE=Schematic="), std::string::npos);  // the File group too
    EXPECT_NE(text.find("\nTCOMP20=Schematic=Off, Analysis=Off\n"), std::string::npos);
    EXPECT_NE(text.find("BITMAP_COLS=24\nBITMAP_ROWS=22\nBITMAP_NAME_1=GROUND\nBITMAP_DATA_1="), std::string::npos);
    EXPECT_EQ(text.find("BITMAP_NAME_9"), std::string::npos);  // empty names are left out
    EXPECT_EQ(text.find("BITMAP_DATA_9"), std::string::npos);
}

TEST_F(ToolBarSettingsTest, LayoutChoiceAndPicturesSurviveARoundTrip)
{
    DockedBars()[0].pos = kBarRight;
    DockedBars()[0].visible = 0;
    DockedBars()[4].pos = kBarFloating;
    DockedBars()[4].visible = 1;
    DockedBars()[4].x = 300;
    DockedBars()[4].y = 200;
    Row(cmd::kRotate).onSchematic = 0;
    Row(cmd::kDataPoints).onAnalysis = 0;
    Row(cmd::kSelectAll).onSchematic = 1;
    auto& pictures = ComponentButtons().current;
    pictures[10].name = "OPAMP";
    pictures[10].rows.fill(0);
    pictures[10].rows[0] = 0x1FFFFC;
    pictures[10].rows[16] = 0x80000004;
    const auto saved = pictures;
    std::string text = Write();

    // Everything is reset before reading, so each check shows that the value came from the file.
    ResetDockedBarsForTests();
    ResetToolButtonRowsForTests();
    ResetComponentButtonPictures(false);
    Read(text);
    EXPECT_EQ(DockedBars()[0].pos, kBarRight);
    EXPECT_EQ(DockedBars()[0].visible, 0);
    EXPECT_EQ(DockedBars()[4].pos, kBarFloating);
    EXPECT_EQ(DockedBars()[4].visible, 1);
    EXPECT_EQ(DockedBars()[4].x, 300);
    EXPECT_EQ(DockedBars()[4].y, 200);
    EXPECT_EQ(Row(cmd::kRotate).onSchematic, 0);
    EXPECT_EQ(Row(cmd::kDataPoints).onAnalysis, 0);
    EXPECT_EQ(Row(cmd::kSelectAll).onSchematic, 1);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(pictures[i].name, saved[i].name) << i;
        EXPECT_EQ(pictures[i].rows, saved[i].rows) << i;
    }
}

TEST_F(ToolBarSettingsTest, ReadingIsCaseBlindAndIgnoresWhatItCannotUse)
{
    // Key names are matched without regard to case, and each bad line is skipped on its own.
    Read("[Tool Windows]\n"
         "tool_2=1,1,5000,-400\n"   // kept inside the client area
         "Tool_10=1,1,1,1\n"        // no such slot
         "Tool_x=1,1,1,1\n"
         "Tool_3=1,1,abc,4\n"       // a bad number leaves the slot as it was
         "[Tool Buttons]\n"
         "rotate=Analysis=On\n"     // only the item given changes
         "NOSUCH=Schematic=Off, Analysis=Off\n"
         "[Tool Bitmaps]\n"
         "BITMAP_COLS=99\n"
         "BITMAP_NAME_21=TOO FAR\n"
         "BITMAP_NAME_0=NONE\n");
    EXPECT_EQ(DockedBars()[2].pos, kBarFloating);
    // x = 5000 is pulled back to 800 - 30 = 770, and y = -400 is raised to 0.
    EXPECT_EQ(DockedBars()[2].x, 800 - 30);
    EXPECT_EQ(DockedBars()[2].y, 0);
    // The whole Tool_3 line is rejected, so x and visible keep their defaults.
    EXPECT_EQ(DockedBars()[3].x, 140);
    EXPECT_EQ(DockedBars()[3].visible, 0);
    // Schematic keeps its default of On, because the line set only Analysis.
    EXPECT_EQ(Row(cmd::kRotate).onSchematic, 1);
    EXPECT_EQ(Row(cmd::kRotate).onAnalysis, 1);
    // Names are counted from 1, so BITMAP_NAME_0 changes nothing and picture 0 keeps GROUND.
    EXPECT_EQ(ComponentButtons().current[0].name, "GROUND");
}

TEST_F(ToolBarSettingsTest, ShortPictureDataLeavesTheOtherRowsUnchanged)
{
    auto before = ComponentButtons().current[2].rows;
    // BITMAP_DATA_3 fills picture index 2, starting at its first row.
    Read("[Tool Bitmaps]\nBITMAP_DATA_3=7,8,9\n");
    auto after = ComponentButtons().current[2].rows;
    EXPECT_EQ(after[0], 7u);
    EXPECT_EQ(after[1], 8u);
    EXPECT_EQ(after[2], 9u);
    for (std::size_t r = 3; r < after.size(); ++r) EXPECT_EQ(after[r], before[r]) << r;
    // More than 17 values: the rest are ignored.
    Read("[Tool Bitmaps]\nBITMAP_DATA_3=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,5,5,5\n");
    // The first 17 values fill every row, and the three 5s are dropped.
    for (std::uint32_t word : ComponentButtons().current[2].rows) EXPECT_EQ(word, 1u);
}

TEST_F(ToolBarSettingsTest, NoToolButtonsSectionGivesTheDefaultSets)
{
    Row(cmd::kRotate).onSchematic = 0;
    // The defaults are restored before reading, and with no Tool Buttons section the read leaves
    // them in place.
    SetDefaultToolBarSettings();
    Read("[Tool Windows]\nTool_0=5,1,0,0\n");
    EXPECT_EQ(Row(cmd::kRotate).onSchematic, 1);
    EXPECT_EQ(Row(cmd::kModeWire).onSchematic, 1);
    EXPECT_EQ(Row(cmd::kModeLine).onSchematic, 0);  // LINE is one of the thirty hidden
    // A Tool_0 position of 5 docks the main bar at the bottom.
    EXPECT_EQ(DockedBars()[0].pos, kBarBottom);
}

}  // namespace
}  // namespace kq5
