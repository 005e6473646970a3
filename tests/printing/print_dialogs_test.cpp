// The Print Setup and Print dialogs driven by keys, as the Print commands show them.
#include <filesystem>

#include "../app/settings_dialog_test_support.h"
#include "app/printing.h"
#include "document/circuit_document.h"
#include "platform/common_dialogs_print.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_objects.h"
#include "platform/gdi_draw.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "platform/print.h"
#include "document/page_array.h"
#include "pdf_probe.h"

namespace kq5::testing {
namespace {

using win::testing::InputScript;

// Each case starts with the print state reset, the print setup freed and common dialogs shown
// headless, so that key scripts can drive them; each case also gets its own temporary directory
// for output.
class PrintDialogs : public SettingsDialogTest {
protected:
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        RequirePoppler();
        // Resetting and freeing both here and in TearDown keeps one case's printer, paper or
        // orientation from reaching the next.
        win::ResetPrintStateForTests();
        PrintFreeSetup();
        win::SetCommonDialogsShownHeadless(true);
        // The process id in the name keeps test processes running side by side from sharing a
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("kq5_print_dialogs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        // This undoes SetUp in reverse order, so the base fixture is torn down last.
        PrintFreeSetup();
        win::ResetPrintStateForTests();
        std::filesystem::remove_all(dir_);
        SettingsDialogTest::TearDown();
    }
    // Presses the key with only the last modifier flag set, reaching the dialog control whose
    // mnemonic is that letter.
    static void Alt(char key) { win::headless::PressKeyWithModifiers(key, false, false, true); }
    std::filesystem::path dir_;
};

TEST_F(PrintDialogs, SetupTakesTheOrientationAndCancelKeepsIt)
{
    // Starting from 1, Alt+L and Return must leave 2 and a printer DC that is wider than high.
    TitleBlockFields().orientation = 1;
    InputScript script;
    script.Then([] { Alt('L'); }).Then([] {
        SaveScreen("print_setup");
        Press(win::VK_RETURN);
    });
    script.Install();
    // Accepting with Return makes RunPrintSetup return 1; the Escape case below returns 0.
    EXPECT_EQ(RunPrintSetup(frame_), 1);
    EXPECT_EQ(TitleBlockFields().orientation, 2);
    // A landscape sheet is wider than high.
    win::HDC dc = CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_GT(win::GetDeviceCaps(dc, win::HORZRES), win::GetDeviceCaps(dc, win::VERTRES));
    win::DeleteDC(dc);

    InputScript cancel;
    // Alt+R changes the choice in the dialog, but Escape discards it, so the orientation stays 2.
    cancel.Then([] { Alt('R'); }).Then([] { Press(win::VK_ESCAPE); });
    cancel.Install();
    EXPECT_EQ(RunPrintSetup(frame_), 0);
    EXPECT_EQ(TitleBlockFields().orientation, 2);
}

TEST_F(PrintDialogs, ThePrintDialogChoosesThePages)
{
    WindowRecord* record = NewWindowRecord(frame_, kWindowSchematic, true);
    ASSERT_NE(record, nullptr);
    // Three pages, so that a range of 2 to 3 selects two of them.
    ASSERT_EQ(ResizePageArray(record, 3), 0);
    SetRecordTitle(record, (dir_ / "three.cir").string());
    const std::string pdf = (dir_ / "pages.pdf").string();
    win::ScriptPrintOutputFile(pdf);
    std::string range;
    InputScript script;
    // The mnemonics reach the range controls: 2 is typed as the first page and 3 as the last.
    script.Then([] { Alt('P'); })
        .Then([] { Alt('F'); })
        .Then([] { win::headless::TypeText("2"); })
        .Then([] { Alt('T'); })
        .Then([] { win::headless::TypeText("3"); })
        .Then([&] {
            // This is read before Return closes the dialog, because the dialog's items are gone
            // once it has closed.
            range = win::GetDlgItemText(Dialog(), win::kPrinterName);
            SaveScreen("print_dialog");
            Press(win::VK_RETURN);
        });
    script.Install();
    PrintWindowRecord(record);
    EXPECT_NE(range.find("PDF"), std::string::npos) << range;
    // Pages 2 to 3 of three give a two-page PDF.
    EXPECT_EQ(PdfPageCount(pdf), 2);

    // Escape prints nothing.
    const std::string none = (dir_ / "none.pdf").string();
    win::ScriptPrintOutputFile(none);
    InputScript cancel;
    cancel.Then([] { Press(win::VK_ESCAPE); });
    cancel.Install();
    PrintWindowRecord(record);
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_TRUE(win::MessageBoxLog().empty());
    win::ResetPrintStateForTests();
}

}  // namespace
}  // namespace kq5::testing

namespace kq5::testing {
namespace {

TEST_F(PrintDialogs, AWindowPartlyOffTheScreenPrintsItsVisiblePart)
{
    // A window reaching 200 pixels past the screen's left edge, painted red.
    win::MoveWindow(frame_, -200, 100, 500, 300, 1);
    win::SetActiveWindow(frame_);
    win::HDC dc = win::GetWindowDC(frame_);
    win::RECT all{0, 0, 500, 300};
    win::HBRUSH red = win::CreateSolidBrush(win::RGB(255, 0, 0));
    win::FillRect(dc, &all, red);
    win::DeleteObject(red);
    win::ReleaseDC(frame_, dc);
    const std::string pdf = (dir_ / "picture.pdf").string();
    win::ScriptPrintOutputFile(pdf);
    PrintActiveWindowPicture();
    PdfRaster page;
    ASSERT_TRUE(page.Load(pdf, 1));
    const auto bands = page.Bands();
    ASSERT_EQ(bands.size(), 1u);
    // 300 by 300 screen pixels at 300 / 96 printer pixels each, centred on the sheet.
    const int side = 300 * win::kPrinterDpi / 96;
    EXPECT_NEAR(bands[0].right - bands[0].left + 1, side, 4);
    EXPECT_NEAR(bands[0].bottom - bands[0].top + 1, side, 4);
    // The band's midpoint must match the middle of the sheet across and down.
    EXPECT_NEAR((bands[0].left + bands[0].right) / 2, page.width / 2, 4);
    EXPECT_NEAR((bands[0].top + bands[0].bottom) / 2, page.height / 2, 4);
}

}  // namespace
}  // namespace kq5::testing
