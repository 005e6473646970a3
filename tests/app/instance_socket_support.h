#pragma once
// The socket on which a running program hears its later starts, as another user on the machine
// finds it and speaks to it: its name read from /proc, a connection to it, and a child process
// that gives its rights away to be that other user.
#include <dirent.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kq5::test {

// The name of the instance socket of the process (read as any user reads it: from
// /proc/net/unix, matched against the sockets of that process); empty when it has none.
inline std::string InstanceSocketName(pid_t pid)
{
    std::set<std::string> inodes;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* folder = opendir(fds.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            char target[64] = {};
            const std::string link = fds + "/" + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, std::strlen(target) - 9));
        }
        closedir(folder);
    }
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, count, protocol, flags, type, state, inode, path;
        fields >> slot >> count >> protocol >> flags >> type >> state >> inode >> path;
        if (path.rfind("@kq5-instance-", 0) == 0 && inodes.count(inode)) return path.substr(1);
    }
    return {};
}

inline socklen_t AbstractAddress(const std::string& name, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A connection to the socket of that name without waiting (-1 when it is not taken at once).
inline int ConnectTo(const std::string& name)
{
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(client);
        return -1;
    }
    return client;
}

// Another user on the same machine: the child of a root test gives its rights away.
inline void BecomeNobody()
{
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
}

}  // namespace kq5::test
