// tools/setup.sh on a machine where another package install holds the package manager's locks
// (a fresh machine's own updates at boot): it waits for them and says so, rather than stopping
// at once with apt-get's "Could not get lock".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteScript(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << "#!/bin/sh\n" << text;
    ::chmod(path.c_str(), 0755);
}

TEST(SetupScriptTest, WaitsForAPackageLockHeldByAnotherInstall)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kq5-setup-lock-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string log = (dir / "apt.log").string();
    // Nothing is installed; sudo runs the command as given.
    WriteScript(dir / "dpkg-query", "exit 1\n");
    WriteScript(dir / "sudo", "exec \"$@\"\n");
    // The other install holds the lists' lock for the first update, and the dpkg lock for as long
    // as an install does not wait for it.
    WriteScript(dir / "apt-get",
                "echo \"$*\" >> " + log + "\n"
                "case \"$*\" in\n"
                "  *update*) if [ ! -e " + dir.string() + "/updated ]; then touch " + dir.string() + "/updated\n"
                "      echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)' >&2; exit 100; fi ;;\n"
                "  *DPkg::Lock::Timeout=*) ;;\n"
                "  *) echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)' >&2; exit 100 ;;\n"
                "esac\n"
                "exit 0\n");
    const std::string command = "PATH=" + dir.string() + ":$PATH timeout 60 bash " KQ5_SOURCE_DIR "/tools/setup.sh 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    std::ifstream in(log);
    const std::string calls((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("Waiting for another package install"), std::string::npos) << output;
    EXPECT_NE(output.find("waits up to"), std::string::npos) << output;
    EXPECT_NE(calls.find("install"), std::string::npos) << calls;
}

}  // namespace
