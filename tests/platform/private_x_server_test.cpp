// The test X server ends within seconds even when it misses the termination request: a journey
// whose server slept on through SIGTERM waited for it until the suite's timeout.
#include "private_x_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace kq5::test {
namespace {

TEST(PrivateXServerTest, AServerDeafToTerminationIsKilledAndTheTestSaysSo)
{
    // A stand-in for Xvfb that reports a display and sleeps through SIGTERM.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kq5-deaf-xvfb-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream fake(dir / "Xvfb");
        fake << "#!/bin/sh\ntrap '' TERM\neval \"echo 99 >&$2\"\nexec sleep 30\n";
    }
    ::chmod((dir / "Xvfb").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    PrivateXServer server;
    const bool started = server.Start();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_EQ(server.Display(), ":99");
    const pid_t pid = server.Pid();

    ::testing::internal::CaptureStderr();
    std::future<void> stopped = std::async(std::launch::async, [&server] { server.Stop(); });
    const bool inTime = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!inTime) {
        ::kill(pid, SIGKILL);
        stopped.wait();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(inTime) << "Stop waited on a server that ignores SIGTERM";
    EXPECT_NE(said.find("killed"), std::string::npos) << said;
    EXPECT_NE(::kill(pid, 0), 0) << "the server is still there";
}

}  // namespace
}  // namespace kq5::test
