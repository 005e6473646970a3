#include "core/file_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/disk_file_names.h"

namespace kq5 {

namespace {

char FoldFileNameChar(char c)
{
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& directory, std::string_view component)
{
    if (directory.empty()) return std::string(component);
    std::string out = directory;
    if (out.back() != '/') out += '/';
    out += component;
    return out;
}

// The entry of the directory whose name equals the component case-blind; empty when none.
std::string FindEntryCaseBlind(const std::string& directory, std::string_view component)
{
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::string();
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (FileNamesEqual(name, component)) matches.emplace_back(name);
    }
    ::closedir(dir);
    if (matches.empty()) return std::string();
    return *std::min_element(matches.begin(), matches.end());
}

struct LookupMemo {
    int depth = 0;
    std::map<std::string, std::string, std::less<>> answers;
};

LookupMemo& Memo()
{
    static LookupMemo memo;
    return memo;
}

std::string ResolveUnremembered(std::string_view name);

}  // namespace

FileLookupScope::FileLookupScope() { ++Memo().depth; }

FileLookupScope::~FileLookupScope()
{
    if (--Memo().depth == 0) Memo().answers.clear();
}

std::string ResolveFilePath(std::string_view name)
{
    LookupMemo& memo = Memo();
    if (memo.depth == 0) return ResolveUnremembered(name);
    if (auto known = memo.answers.find(name); known != memo.answers.end()) return known->second;
    std::string answer = ResolveUnremembered(name);
    memo.answers.emplace(std::string(name), answer);
    return answer;
}

namespace {

// A backslash separates folders in the names written for the other system; on this one it may be
// part of a file's name ("a\\b.ckt"). It is when a file of that name exists, or, for a file about
// to be made, when one of the same name with another extension does (the outputs of "a\\b.ckt").
bool BackslashInName(std::string_view name)
{
    if (name.find('\\') == std::string_view::npos) return false;
    const std::string disk = win::ExistingDiskFileName(name);
    if (PathExists(disk)) return true;
    const std::size_t slash = disk.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : disk.substr(0, slash == 0 ? 1 : slash);
    const std::string file = slash == std::string::npos ? disk : disk.substr(slash + 1);
    if (file.find('\\') == std::string::npos) return false;
    const std::size_t dot = file.rfind('.');
    const std::string stem = file.substr(0, dot == std::string::npos ? file.size() : dot + 1);
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return false;
    bool sibling = false;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::string_view(entry->d_name).rfind(stem, 0) == 0) {
            sibling = true;
            break;
        }
    }
    ::closedir(directory);
    return sibling;
}

}  // namespace

std::string ToNativeSeparators(std::string_view name)
{
    std::string out(name);
    if (BackslashInName(name)) return out;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

namespace {

std::string ResolveUnremembered(std::string_view name)
{
    std::string path = ToNativeSeparators(win::ExistingDiskFileName(ToNativeSeparators(name)));
    if (path.empty() || PathExists(path)) return path;

    std::string resolved = path.front() == '/' ? "/" : "";
    bool lost = false;  // once a component matches nothing, the rest cannot exist either
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string_view component(path.data() + pos, slash - pos);
        pos = slash + 1;
        if (component.empty()) continue;
        std::string candidate = JoinPath(resolved, component);
        if (lost || component == "." || component == ".." || PathExists(candidate)) {
            resolved = std::move(candidate);
            continue;
        }
        std::string match = FindEntryCaseBlind(resolved, component);
        if (match.empty()) {
            lost = true;
            resolved = std::move(candidate);
        } else {
            resolved = JoinPath(resolved, match);
        }
    }
    return resolved;
}

}  // namespace

int ReadableFileError(const struct stat& st)
{
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kNotRegularFileError;
    return st.st_size > kLargestReadFile ? EFBIG : 0;
}

std::FILE* OpenResolvedFile(std::string_view name, const char* mode)
{
    const std::string path = ResolveFilePath(name);
    if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr) return std::fopen(path.c_str(), mode);
    // Opened without waiting, and looked at through the open file itself, so that what is read
    // is what was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all: it is refused as what it is, not as a missing device.
        struct stat st;
        if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) errno = kNotRegularFileError;
        return nullptr;
    }
    struct stat st;
    int error = ::fstat(fd, &st) != 0 ? errno : ReadableFileError(st);
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    std::FILE* file = error == 0 ? ::fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        if (error == 0) error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool FileNamesEqual(std::string_view a, std::string_view b)
{
    // The same spelling, by far the most frequent answer, needs no folding.
    return a.size() == b.size() &&
           (a == b || std::equal(a.begin(), a.end(), b.begin(),
                                 [](char x, char y) { return FoldFileNameChar(x) == FoldFileNameChar(y); }));
}

}  // namespace kq5
