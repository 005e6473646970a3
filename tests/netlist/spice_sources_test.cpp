// Logical lines, the source stack and the text pass.
#include <string>

#include "core/file_units.h"
#include "netlist/spice_sources.h"
#include "netlist/spice_tokens.h"
#include "spice_test_support.h"

namespace kq5::testing {
namespace {

// Reads text through the logical-line reader, either from a file on a file unit or from a text
// window's loaded text. lastLineCount_ keeps the unit's physical line count after the last read,
// so tests can check that comment and continuation lines were counted.
class LogicalLineTest : public SpiceTest {
protected:
    // Opens the text as a file unit and reads its logical lines.
    std::vector<std::string> FileLines(const std::string& text, unsigned flags = 0)
    {
        WriteFile("lines.txt", text);
        // Each read must return 0. The loop stops on SourceHasMoreLines, not on an empty line,
        // because a line holding only a comment comes back as "".
        const int unit = FindFreeUnit();
        EXPECT_EQ(OpenUnit(PathOf("lines.txt"), unit), 0);
        std::vector<std::string> lines;
        std::string line;
        while (SourceHasMoreLines(unit)) {
            EXPECT_EQ(ReadLogicalLine(unit, line, flags), 0);
            lines.push_back(line);
        }
        // Taken before CloseUnit, while the slot still holds this reader's count.
        lastLineCount_ = GetFileUnit(unit)->lineNumber;
        CloseUnit(unit);
        return lines;
    }
    // The same text as a memory text (a text window's loaded text).
    std::vector<std::string> MemoryLines(const std::string& text, unsigned flags = 0)
    {
        // A memory text needs no file: the unit is marked as reading, pointed at the window
        // record, and loaded whole with kLoadToEnd before the first read.
        record_->textArea = text;
        const int unit = FindFreeUnit();
        FileUnit& slot = *GetFileUnit(unit);
        slot.mode = kUnitReading;
        slot.textWindow = record_;
        EXPECT_EQ(LoadUnitText(unit, 0, 0, kLoadToEnd), 0);
        std::vector<std::string> lines;
        std::string line;
        while (SourceHasMoreLines(unit)) {
            EXPECT_EQ(ReadLogicalLine(unit, line, flags), 0);
            lines.push_back(line);
        }
        lastLineCount_ = slot.lineNumber;
        CloseUnit(unit);
        return lines;
    }
    int lastLineCount_ = 0;
};

TEST_F(LogicalLineTest, CommentsContinuationsAndCaseFolding)
{
    // The ';' comment is cut off together with the blank before it.
    EXPECT_EQ(FileLines("R1 1 2 1K ; load\n"), std::vector<std::string>{"R1 1 2 1K"});
    // The line break and the blank of the '+' stand beside the blank already written.
    EXPECT_EQ(FileLines("R1 1 2\n* note\n+ 1K\n"), std::vector<std::string>{"R1 1 2   1K"});
    // Three physical lines went into one logical line, and the '*' comment line between them is
    // still counted.
    EXPECT_EQ(lastLineCount_, 3);
    // A line that is only a comment gives one empty logical line, not none.
    EXPECT_EQ(FileLines("; only a comment\n"), std::vector<std::string>{""});
    // A leading '*' line comes back folded to upper case; it is not dropped at this level.
    EXPECT_EQ(FileLines("* Title line\n"), std::vector<std::string>{"* TITLE LINE"});
    // Tabs become single blanks, the CR of a CRLF ending is dropped, and letters fold to upper
    // case.
    EXPECT_EQ(FileLines("v1\t1 0\tdc 5\r\n"), std::vector<std::string>{"V1 1 0 DC 5"});
}

TEST_F(LogicalLineTest, MemoryTextsJoinLikeFiles)
{
    const std::vector<std::string> lines = MemoryLines("TITLE\nr1 1 2\r\n+ 1k ; c\nc1 2 0 1u\n");
    ASSERT_EQ(lines.size(), 3u);
    // The joined line is padded with blanks, so only its start and its last token are checked:
    // find_last_not_of gives the index of the 'K', and one back is the start of "1K".
    EXPECT_EQ(lines[1].substr(0, 6), "R1 1 2");
    EXPECT_EQ(lines[1].substr(lines[1].find_last_not_of(' ') - 1), "1K");
    EXPECT_EQ(lines[2], "C1 2 0 1U");
    // Four physical lines are counted even though the CRLF line and its '+' line make one logical
    // line.
    EXPECT_EQ(lastLineCount_, 4);
    // Dot-lines-only mode skips everything else.
    const std::vector<std::string> dots = MemoryLines("R1 1 2 1K\n.MODEL D1 D\nC1 1 0 1U\n", kReadDotLines);
    // Non-dot lines still come back as empty strings, so the three physical lines give three
    // entries.
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0], "");
    EXPECT_EQ(dots[1], ".MODEL D1 D");
}

TEST_F(LogicalLineTest, RawModeKeepsTheTextAsWritten)
{
    // Raw mode joins the continuation but keeps its line break, its '+', the lower case and the
    // comment.
    const std::vector<std::string> lines = FileLines("r1 1 2\n+ 1k ; c\n", kReadRaw);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "r1 1 2\n+ 1k ; c");
}

TEST_F(LogicalLineTest, LongLinesAreNeverSplit)
{
    std::string value(5000, '1');
    const std::vector<std::string> lines = FileLines("R1 1 2 " + value + "\nR2 2 0 1\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "R1 1 2 " + value);
    // Token indices start at 0, so token 3 is the 5000-digit value, which arrives whole.
    ASSERT_EQ(TokenizeNetlistLine(lines[0]), 0);
    EXPECT_EQ(Token(3), value);
}

TEST_F(SpiceTest, TitleLineIsNeverDispatched)
{
    // Read takes the first line as the title, so R1 there never becomes a part.
    ASSERT_EQ(Read("R1 1 0 1K\nR2 1 0 2K\n.END\n"), 0);
    EXPECT_EQ(Part("R1"), nullptr);
    EXPECT_NE(Part("R2"), nullptr);
}

TEST_F(SpiceTest, TextAfterEndIsNotRead)
{
    ASSERT_EQ(Read("title\nR1 1 0 1K\n.END\nthis is no statement\n"), 0);
    // No message box means the line after .END was never looked at.
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

TEST_F(SpiceTest, IncludesNestToFourteenFilesAndEndReturnsToTheIncludingText)
{
    // Each of the 14 files includes the next and ends with .END and an RAFTER line. .END inside an
    // included file returns to the including text, so every RAFTER line is skipped while RLAST
    // after the top-level include is read.
    for (int level = 1; level <= 14; ++level) {
        std::string text = "R" + std::to_string(level) + " " + std::to_string(level) + " 0 1K\n";
        if (level < 14) text += ".INCLUDE inc" + std::to_string(level + 1) + ".lib\n";
        text += ".END\nRAFTER" + std::to_string(level) + " 1 0 1\n";
        WriteFile("inc" + std::to_string(level) + ".lib", text);
    }
    ASSERT_EQ(Read("title\n.INCLUDE inc1.lib\nRLAST 1 0 1\n"), 0) << LastMessage();
    for (int level = 1; level <= 14; ++level) EXPECT_NE(Part("R" + std::to_string(level)), nullptr) << level;
    EXPECT_EQ(Part("RAFTER3"), nullptr);
    EXPECT_NE(Part("RLAST"), nullptr);
}

TEST_F(SpiceTest, AFifteenthNestedIncludeIsRefusedWithItsLine)
{
    for (int level = 1; level <= 15; ++level)
        WriteFile("deep" + std::to_string(level) + ".lib",
                  ".INC deep" + std::to_string(level + 1) + ".lib\n");
    EXPECT_EQ(Read("title\n.INC deep1.lib\n"), kMsgAlreadyReported);
    EXPECT_EQ(LastCaption(), "Error 10907");
    EXPECT_NE(LastMessage().find("Source:\t" + PathOf("deep14.lib")), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("Line:\t1"), std::string::npos);
}

TEST_F(SpiceTest, MissingIncludeNamesTheFileAndLine)
{
    // The quoted name holds a blank; the message shows it without the quotes.
    EXPECT_EQ(Read("title\nR1 1 0 1\n.INCLUDE \"no such.lib\"\n"), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Text:\tno such.lib"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("Line:\t3"), std::string::npos) << LastMessage();
}

TEST_F(SpiceTest, SubcircuitBodiesAreSkippedInThePass)
{
    // The pass skips the whole body of A, including the nested B and RA2 after B's .ENDS. Only the
    // named .ENDS A ends the skip.
    ASSERT_EQ(Read("title\n.SUBCKT A 1 2\nRA 1 2 1\n.SUBCKT B 1\nRB 1 0 1\n.ENDS\nRA2 1 2 1\n.ENDS A\n"
                   "R1 1 0 1\n"),
              0);
    EXPECT_EQ(Part("RA"), nullptr);
    EXPECT_EQ(Part("RB"), nullptr);
    EXPECT_EQ(Part("RA2"), nullptr);
    EXPECT_NE(Part("R1"), nullptr);
}

TEST_F(SpiceTest, AStrayEndsDoesNotHideTheRestOfTheNetlist)
{
    // An .ENDS with no open body does not start a skip.
    ASSERT_EQ(Read("title\n.ENDS\nR1 1 0 1\n"), 0);
    EXPECT_NE(Part("R1"), nullptr);
}

TEST_F(SpiceTest, ProgressIsShownOnlyForLongNetlists)
{
    // The status bar is marked shown with "Ready" so the test can see whether the reader leaves it
    // as it found it.
    StatusText().shown = true;
    SetStatusText("Ready");
    std::string text = "title\n";
    for (int i = 1; i < 1000; ++i) text += "R" + std::to_string(i) + " 1 0 1\n";
    ASSERT_EQ(Read(text), 0);
    EXPECT_EQ(GetStatusText(), "Ready");
    text += "R1000 1 0 1\n";
    // The first read's parts are freed and cleared, so the second read does not meet R1 to R999
    // again.
    FreeNetlistReaderBuild();
    ListClear(record_->document->itemList);
    ASSERT_EQ(Read(text), 0);
    // The saved text comes back at the end of the pass.
    EXPECT_EQ(GetStatusText(), "Ready");
}

}  // namespace
}  // namespace kq5::testing
