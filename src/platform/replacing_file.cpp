// Files written beside the file they replace and put in its place only when complete.
#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string_view>
#include <utility>

namespace win {

namespace {

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporaries are named ".~" + the name of the file replaced (its start, where a long name would
// make the whole too long) + ".kq5-" + the writer's process id + "-" + six letters or digits
// chosen at random: no name a user gives a file of his own.
constexpr std::string_view kTemporaryMark = ".kq5-";
constexpr std::size_t kRandomLength = 6;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsOwnTemporaryName(std::string_view name)
{
    if (name.size() < 2 + 1 + kTemporaryMark.size() + 1 + 1 + kRandomLength || name.substr(0, 2) != ".~") return false;
    const std::string_view random = name.substr(name.size() - kRandomLength);
    if (!std::all_of(random.begin(), random.end(), IsAsciiAlnum)) return false;
    std::string_view rest = name.substr(0, name.size() - kRandomLength);
    if (rest.back() != '-') return false;
    rest.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' && rest[rest.size() - 1 - digits] <= '9') ++digits;
    if (digits == 0 || digits > 10) return false;
    rest.remove_suffix(digits);
    return rest.size() > 2 + kTemporaryMark.size() && rest.substr(rest.size() - kTemporaryMark.size()) == kTemporaryMark;
}

// Removes the temporaries that a replacing write of an earlier run of the program left in the
// folder when it died. Only a file that bears this program's temporary name, is a plain file of
// this user with no other name, and whose lock no writer holds (a writer holds it from creation
// to rename) is taken: any other file is somebody's own.
void SweepStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOwnTemporaryName(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// The longest name the folder takes.
std::size_t LongestNameIn(const std::string& folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

// The name of a temporary beside the target, with the random part left as "XXXXXX" for mkstemp.
// The target's name is cut (at a character's start) where the whole would be longer than the
// folder takes: a file of any name the folder takes can be written.
std::string TemporaryPatternFor(const std::string& target)
{
    const std::string folder = DirectoryOf(target);
    const std::string tail = std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::string(kRandomLength, 'X');
    std::string name = BaseNameOf(target);
    const std::size_t longest = LongestNameIn(folder);
    const std::size_t room = longest > 2 + tail.size() + 1 ? longest - 2 - tail.size() : 1;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return folder + "/.~" + name + tail;
}

// A fresh name for a temporary beside the target.
std::string TemporaryNameFor(const std::string& target)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long counter = 0;
    unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                         static_cast<unsigned long>(std::time(nullptr)) ^ (++counter * 40503UL) ^
                         static_cast<unsigned long>(std::rand());
    std::string name = TemporaryPatternFor(target);
    for (std::size_t i = name.size() - kRandomLength; i < name.size(); ++i) {
        name[i] = kChars[seed % 62];
        seed = seed / 62 + static_cast<unsigned long>(std::rand()) * 7919UL;
    }
    return name;
}

// Gives a file without a name a temporary name beside the target; false with errno set.
bool LinkUnnamedFile(std::FILE* stream, const std::string& target, std::string& temp)
{
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryNameFor(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    temp.clear();
    return false;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The folders whose new entries wait for SyncDeferredFolders, by their whole names (one folder
// reached by two names is written out once).
struct DeferredFolders {
    bool deferring = false;
    std::set<std::string> folders;
};

DeferredFolders& Deferred()
{
    static DeferredFolders deferred;
    return deferred;
}

// The folder of a file just put in place is written out at once (with any whose syncs were
// deferred), or, while syncs are deferred, noted to be written out later, once for all the files
// put in it.
void SyncDirectoryOf(const std::string& path)
{
    DeferredFolders& deferred = Deferred();
    const std::string folder = DirectoryOf(path);
    if (char* whole = ::realpath(folder.c_str(), nullptr)) {
        deferred.folders.insert(whole);
        std::free(whole);
    } else {
        deferred.folders.insert(folder);
    }
    if (!deferred.deferring) SyncDeferredFolders();
}

}  // namespace

std::FILE* CreateReplacingFile(const std::string& target, std::string& tempPath)
{
    tempPath.clear();
    const std::string folder = DirectoryOf(target);
    SweepStaleTemporaries(folder);
    struct stat old;
    mode_t mode;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A file without a name is linked in through /proc.
    static const bool linkable = ::access("/proc/self/fd", F_OK) == 0;
    std::string named;
    int fd = linkable ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd < 0 && (!linkable || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        std::string pattern = TemporaryPatternFor(target);
        fd = ::mkstemp(pattern.data());
        if (fd >= 0) named = std::move(pattern);
    }
    if (fd < 0) return nullptr;
    ::flock(fd, LOCK_EX);
    ::fchmod(fd, mode);
    std::FILE* stream = ::fdopen(fd, "w+");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        if (!named.empty()) ::unlink(named.c_str());
        errno = error;
        return nullptr;
    }
    tempPath = std::move(named);
    return stream;
}

bool CommitReplacingFile(std::FILE* stream, const std::string& tempPath, const std::string& target)
{
    errno = 0;
    bool ok = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
    std::string temp = tempPath;
    if (ok && temp.empty()) ok = LinkUnnamedFile(stream, target, temp);
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno;
        DiscardReplacingFile(temp);
        errno = error;
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

void DeferFolderSyncs(bool defer)
{
    Deferred().deferring = defer;
    if (!defer) SyncDeferredFolders();
}

void SyncDeferredFolders()
{
    const std::set<std::string> folders = std::move(Deferred().folders);
    Deferred().folders.clear();
    for (const std::string& folder : folders) SyncFolder(folder);
}

void DiscardReplacingFile(const std::string& tempPath)
{
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

}  // namespace win
