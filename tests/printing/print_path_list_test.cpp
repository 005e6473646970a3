// Printing the Path dialog's listing: every sheet headed with its number and the circuit's name,
// read back by pdftotext; an empty listing starts no job.
#include <filesystem>
#include <string>

#include "../app/frame_test_support.h"
#include "../plots/circuit_file_test_support.h"
#include "app/command_routing.h"
#include "app/frame_window.h"
#include "ui/window_record.h"
#include "digital/digital_path_window.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/print.h"
#include "pdf_probe.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// A stimulus driving a buffer that drives an inverter: one path, S1 U1 U2.
std::string ChainCircuit()
{
    // Both gates take the same timing and I/O model attributes, so the string is built once and
    // handed to the buffer and to the inverter.
    const std::string gate = CircuitAttr("TIMING MODEL", "D0_GATE") + CircuitAttr("I/O MODEL", "IO_STD");
    return kCircuitFileHeader +
           CircuitPart("Stim1", 10, 10, "S1",
                       (CircuitAttr("COMMAND", "0NS 0 10NS 1") + CircuitAttr("FORMAT", "1") + CircuitAttr("I/O MODEL", "IO_STD")).c_str()) +
           CircuitPart("Buffer", 15, 10, "U1", gate.c_str()) + CircuitPart("Inverter", 20, 10, "U2", gate.c_str()) +
           "[Limits]\r\nAnalysis=Transient\r\nTRange=100n\r\nNPts=51\r\nTemp=27\r\n\r\n";
}

// Cases run in a started frame whose printer writes PDF files. The Path window is closed and its
// state reset before the base teardown, so no case inherits a Path window from the one before.
class PathListPrint : public WithPdfPrinter<StartedFrame> {
protected:
    void TearDown() override
    {
        ClosePathWindow();
        ResetPathWindowForTests();
        WithPdfPrinter<StartedFrame>::TearDown();
    }
    // The circuit loaded and all its paths listed.
    WindowRecord* ListPaths()
    {
        Start();
        WindowRecord* circuit = WriteAndLoadCircuit(dir_, "chain.cir", ChainCircuit().c_str(), kFileKindSchematic,
                                                    kLoadDefaults | kLoadShowWindow, kDigitalTestModels);
        // The first pump lets the load's queued messages finish before the show-all-paths command
        // is routed. The second lets the Path window fill its list.
        PumpFrameMessages();
        RouteCommand(FrameWindow(), cmd::kShowAllPaths, 0);
        PumpFrameMessages();
        return circuit;
    }
    // The first line with ink of a printed page, without its leading blanks.
    std::string FirstLine(const std::string& pdf, int page)
    {
        std::string text = PageText(pdf, page);
        // pdftotext -layout can begin a page with blanks, newlines or a form feed. For example,
        // "\f  Page 1 chain.cir\n..." becomes "Page 1 chain.cir". On a page with no ink,
        // find_first_not_of gives npos, everything is erased and an empty line comes back.
        text.erase(0, text.find_first_not_of(" \n\f"));
        return text.substr(0, text.find('\n'));
    }
    std::string PageText(const std::string& pdf, int page)
    {
        std::string text;
        const std::string p = std::to_string(page);
        // -f and -l with the same number extract one page, and "-" sends the text to standard
        // output, which is captured. A nonzero exit fails the case, but the text read so far is
        // still returned.
        EXPECT_EQ(win::testing::RunCommand("pdftotext -f " + p + " -l " + p + " -layout '" + pdf + "' -", text), 0);
        return text;
    }
};

TEST_F(PathListPrint, EverySheetIsHeadedWithItsNumberAndTheCircuit)
{
    WindowRecord* circuit = ListPaths();
    ASSERT_NE(circuit, nullptr);
    ASSERT_NE(PathWindow(), nullptr);
    win::HWND list = win::GetDlgItem(PathWindow(), kPathList);
    // At least two lines must be listed before the filler goes in, so the S1 U1 U2 path is among
    // them.
    ASSERT_GE(win::SendMessage(list, win::LB_GETCOUNT, 0, 0), 2);
    // Enough further lines for a second sheet.
    for (int i = 0; i < 150; ++i) {
        const std::string line = "  filler line " + std::to_string(i);
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(line.c_str()));
    }
    const std::string pdf = (dir_ / "paths.pdf").string();
    // The next print job is written to this file instead of a printer.
    win::ScriptPrintOutputFile(pdf);
    win::SendMessage(PathWindow(), win::WM_COMMAND, kPathPrint, 0);
    PumpFrameMessages();
    // Any message box raised while printing fails the case, with its text in the report.
    for (const auto& box : win::MessageBoxLog()) ADD_FAILURE() << box.text;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const int pages = PdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    // Only the file name of the record's title is looked for, so the directory part cannot make
    // the match fail.
    const std::string title = std::filesystem::path(GetRecordTitle(circuit)).filename().string();
    for (int page : {1, pages}) {
        const std::string heading = FirstLine(pdf, page);
        // rfind from position 0 tests for a prefix. On page 2, "Page 2 chain.cir" passes, while a
        // heading starting "Page 12" would not.
        EXPECT_EQ(heading.rfind("Page " + std::to_string(page) + " ", 0), 0u) << heading;
        EXPECT_NE(heading.find(title), std::string::npos) << heading;
    }
    EXPECT_NE(PageText(pdf, 1).find("S1 U1 U2"), std::string::npos);
    // The last filler line on the last page shows that the paging lost no lines.
    EXPECT_NE(PageText(pdf, pages).find("filler line 149"), std::string::npos);
}

TEST_F(PathListPrint, AnEmptyListingPrintsNothing)
{
    ASSERT_NE(ListPaths(), nullptr);
    ASSERT_NE(PathWindow(), nullptr);
    // An emptied list gives the print command nothing to print.
    win::SendDlgItemMessage(PathWindow(), kPathList, win::LB_RESETCONTENT, 0, 0);
    const std::string pdf = (dir_ / "empty.pdf").string();
    win::ScriptPrintOutputFile(pdf);
    win::SendMessage(PathWindow(), win::WM_COMMAND, kPathPrint, 0);
    PumpFrameMessages();
    // No file means no print job was started, and the empty log shows the empty listing raised no
    // message either.
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

}  // namespace
}  // namespace kq5::testing
