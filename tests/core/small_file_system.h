#pragma once
// A file system of a few hundred kilobytes of its own, mounted on a folder, that a test fills up
// to meet a full disk for real. Mounting needs root, which the CI has: where it cannot mount, the
// test fails rather than pass without having looked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace kq5::test {

class SmallFileSystem {
public:
    SmallFileSystem() = default;
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }

    // Mounts a tmpfs of that many kilobytes on the folder, made when missing.
    ::testing::AssertionResult Mount(const std::filesystem::path& folder, int kilobytes = 512)
    {
        folder_ = folder;
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return ::testing::AssertionFailure() << "cannot mount a small file system on " << folder_ << ": "
                                                 << std::strerror(errno) << " (the test needs root)";
        mounted_ = true;
        return ::testing::AssertionSuccess();
    }

    // Takes every free block: a file grows until the file system refuses more, then small files
    // take the pieces left.
    void Fill()
    {
        const std::string chunk(4096, 'f');
        int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
        for (int i = 0; i < 64; ++i) {
            fd = ::open((folder_ / ("filler" + std::to_string(pieces_++))).c_str(), O_WRONLY | O_CREAT, 0600);
            const bool took = fd >= 0 && ::write(fd, "f", 1) == 1;
            if (fd >= 0) ::close(fd);
            if (!took) break;
        }
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    int pieces_ = 0;
};

}  // namespace kq5::test
