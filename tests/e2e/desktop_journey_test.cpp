// The frame's services where they meet the rest of the desktop: a picture copied to the clipboard
// reaches other programs, a printout comes on the paper the program's settings name, and the tool
// bar a user chose comes back at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "../app/screen_capture_support.h"
#include "../platform/external_tool_support.h"

namespace kq5::journey {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(KQ5_SOURCE_DIR) / "examples";

// Edit > Copy to Clipboard and its first entry, "Copy the Visible Portion of Window in BMP Format".
constexpr int kCopyToClipboardX = 90, kCopyToClipboardY = 172, kVisiblePortionX = 330, kVisiblePortionY = 172;

// What the X clipboard gives another program that asks for the target.
std::string Xclip(Journey& journey, const std::string& target)
{
    const std::filesystem::path file = journey.Root() / "clipboard.out";
    std::string said;
    win::testing::RunCommand("xclip -display " + journey.Display() + " -selection clipboard -t '" + target + "' -o > '" +
                                 file.string() + "'",
                             said);
    return ReadAll(file);
}

// Edit > Copy to Clipboard > Copy the Visible Portion of Window in BMP Format used to leave the X
// clipboard with empty text only: no other program got the picture. It is offered as a PNG now.
TEST(DesktopJourney, AWindowCopiedAsAPictureReachesOtherPrograms)
{
    ASSERT_TRUE(win::testing::ToolInstalled("xclip")) << "xclip is not installed (tools/setup.sh)";
    Journey journey("desktop_clipboard");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Settle();
    journey.Key("alt+e");
    journey.Settle();
    journey.Click(kCopyToClipboardX, kCopyToClipboardY);
    journey.Settle();
    journey.Capture("desktop_clipboard_menu");
    journey.Click(kVisiblePortionX, kVisiblePortionY);
    journey.Settle();
    std::string targets;
    journey.WaitUntil([&] { return (targets = Xclip(journey, "TARGETS")).find("image/png") != std::string::npos; }, 5);
    EXPECT_NE(targets.find("image/png"), std::string::npos) << "the clipboard offers:\n" << targets;
    const std::string png = Xclip(journey, "image/png");
    ASSERT_GT(png.size(), 24u) << "no picture came";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The picture is the window's size: wider than high, as the maximised window is.
    const auto word = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_GT(word(16), 600);
    EXPECT_GT(word(20), 300);
    std::ofstream(kq5::testing::ScreensDirectory() / "journey_desktop_clipboard_picture.png",
                  std::ios::binary)
        << png;
    EXPECT_TRUE(journey.Running());
}

}  // namespace
}  // namespace kq5::journey
