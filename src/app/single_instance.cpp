#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>

#include "core/file_units.h"

namespace kq5 {

namespace {

constexpr const char* kLockFileName = "/kq5.lock";
constexpr char kRaiseRequest[] = "raise\n";
// An abstract socket name belongs to whoever binds it first, whoever that is: when another user
// holds ours, the next one of a short row is taken, and a later start looks along the same row.
constexpr int kSocketNames = 8;
// A later start writes its whole request at once and closes; one that says nothing for this long
// is dropped. Meanwhile the frame goes on: a request is read as its bytes arrive.
constexpr auto kRequestPatience = std::chrono::seconds(2);
// How long a later start waits, in all, for room in a listener's queue that it found full.
constexpr auto kFullQueuePatience = std::chrono::seconds(3);
constexpr std::size_t kWaitingRequestsMax = 16;
constexpr std::size_t kRequestBytesMax = 1u << 20;

struct WaitingRequest {
    int socket = -1;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
};

struct InstanceState {
    int lockFile = -1;
    int listener = -1;
    std::vector<WaitingRequest> waiting;
};

InstanceState& State()
{
    static InstanceState state;
    return state;
}

// An abstract socket address (no file to leave behind) named after the data directory and the
// user; the names after the first are the ones taken when another user holds the one before.
socklen_t SocketAddress(const std::string& dataPath, int index, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string name = "kq5-instance-" + std::to_string(std::hash<std::string>{}(dataPath)) + "-" +
                       std::to_string(static_cast<unsigned long>(geteuid()));
    if (index > 0) name += "-" + std::to_string(index);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Abstract sockets have no permissions: anyone may listen on our name or connect to it. Only a
// program of this same user is spoken to or obeyed.
bool SameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

bool WriteAll(int socket, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(socket, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Connects to one of the names; -1 with errno set when that fails. A listener whose queue is full
// (a program that accepts slowly, or one flooded with connections by someone else) is waited for
// until the deadline, when one is given: the kernel lets the connection in as room comes free.
int ConnectToName(const sockaddr_un& address, socklen_t length, const std::chrono::steady_clock::time_point* deadline)
{
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (deadline ? 0 : SOCK_NONBLOCK), 0);
    if (client < 0) return -1;
    if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            close(client);
            errno = EAGAIN;
            return -1;
        }
        timeval wait{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    int result = 0;
    while ((result = connect(client, reinterpret_cast<const sockaddr*>(&address), length)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const int error = errno;
        close(client);
        errno = error;
        return -1;
    }
    return client;
}

// The request: the raise line, then each file's name ended by a zero byte (a name may hold any
// other character). Sent only to a listener of this user; when the names are held by others and
// none by us, this start runs as a program of its own rather than hand them its files. A name
// whose queue stays full is tried again for a while; a start that reaches no program of ours
// answers OtherSilent, and then opens its files itself.
InstanceClaim AskFirstToRaise(const std::string& dataPath, const std::vector<std::string>& files)
{
    bool foreign = false;
    bool full[kSocketNames] = {};
    bool anyFull = false;
    const auto deadline = std::chrono::steady_clock::now() + kFullQueuePatience;
    for (const bool waiting : {false, true}) {
        if (waiting && !anyFull) break;
        for (int index = 0; index < kSocketNames; ++index) {
            if (waiting && !full[index]) continue;
            sockaddr_un address{};
            const socklen_t length = SocketAddress(dataPath, index, address);
            const int client = ConnectToName(address, length, waiting ? &deadline : nullptr);
            if (client < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) full[index] = anyFull = true;
                continue;
            }
            if (!SameUser(client)) {
                foreign = true;
                close(client);
                continue;
            }
            // Ours: the request may wait while the first program is busy, but not for ever.
            const int flags = fcntl(client, F_GETFL);
            if (flags >= 0) fcntl(client, F_SETFL, flags & ~O_NONBLOCK);
            timeval wait{5, 0};
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            std::string request = kRaiseRequest;
            for (const std::string& file : files) request.append(file).push_back('\0');
            const bool sent = WriteAll(client, request);
            close(client);
            return sent ? InstanceClaim::OtherRaised : InstanceClaim::OtherSilent;
        }
    }
    return foreign ? InstanceClaim::First : InstanceClaim::OtherSilent;
}

// The files of a whole request. Only names ended by their zero byte: a request cut short opens
// nothing half-named.
bool ReadRequest(const std::string& bytes, std::vector<std::string>& files)
{
    if (bytes.compare(0, sizeof kRaiseRequest - 1, kRaiseRequest) != 0) return false;
    std::size_t at = sizeof kRaiseRequest - 1;
    for (std::size_t end = bytes.find('\0', at); end != std::string::npos; end = bytes.find('\0', at)) {
        if (end > at) files.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

enum class Arrival { Whole, Waiting, Broken };

// Takes what has arrived of one request without waiting for more.
Arrival ReadArrived(WaitingRequest& request)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(request.socket, buffer, sizeof buffer);
        if (got == 0) return Arrival::Whole;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Arrival::Waiting : Arrival::Broken;
        }
        request.bytes.append(buffer, static_cast<std::size_t>(got));
        if (request.bytes.size() > kRequestBytesMax) return Arrival::Broken;
    }
}

void Listen(const std::string& dataPath)
{
    for (int index = 0; index < kSocketNames; ++index) {
        sockaddr_un address{};
        const socklen_t length = SocketAddress(dataPath, index, address);
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0) return;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener, 16) == 0) {
            State().listener = listener;
            return;
        }
        close(listener);
    }
}

}  // namespace

InstanceClaim ClaimSingleInstance(const std::string& dataPath, bool onlyTry, const std::vector<std::string>& files)
{
    InstanceState& state = State();
    if (state.lockFile >= 0) return InstanceClaim::First;
    // The lock is made as the settings file is written: never through a link that another user
    // put into a shared data folder, which would have the user create or open any file of the
    // user's by that user's choice. What the link check passed is opened without following a
    // link put there since.
    std::string lockPath;
    if (WriteTargetOf(dataPath + kLockFileName, lockPath) != 0) return InstanceClaim::First;
    const int file = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A data directory that cannot hold the lock does not stop the program.
    if (file < 0) return InstanceClaim::First;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        close(file);
        if (onlyTry) return InstanceClaim::OtherSilent;
        return AskFirstToRaise(dataPath, files);
    }
    state.lockFile = file;
    Listen(dataPath);
    return InstanceClaim::First;
}

RaiseRequests TakeRaiseRequests()
{
    InstanceState& state = State();
    RaiseRequests requests;
    if (state.listener < 0) return requests;
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        const int peer = accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        if (!SameUser(peer) || state.waiting.size() >= kWaitingRequestsMax) {
            close(peer);
            continue;
        }
        state.waiting.push_back(WaitingRequest{peer, {}, now + kRequestPatience});
    }
    for (auto request = state.waiting.begin(); request != state.waiting.end();) {
        const Arrival arrival = ReadArrived(*request);
        if (arrival == Arrival::Waiting && now < request->deadline) {
            ++request;
            continue;
        }
        // Whoever asks in full asks for the frame; the files come with the request.
        if (arrival == Arrival::Whole && ReadRequest(request->bytes, requests.files)) requests.raise = true;
        close(request->socket);
        request = state.waiting.erase(request);
    }
    return requests;
}

void ReleaseSingleInstance()
{
    InstanceState& state = State();
    for (const WaitingRequest& request : state.waiting) close(request.socket);
    if (state.listener >= 0) close(state.listener);
    if (state.lockFile >= 0) close(state.lockFile);
    state = InstanceState{};
}

}  // namespace kq5
