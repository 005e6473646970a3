#pragma once
// File names on Linux. The program's names come from circuits, libraries, settings and command
// lines written for a file system that ignores case and separates with '\'. Here real paths keep
// their case, both '\' and '/' separate, and a name that is not found as written is looked up
// case-blind, component by component, in its directory.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

struct stat;

namespace kq5 {

// The name with every '\' turned into '/'; case is kept. A backslash that is part of a file's
// name (a file of that name exists, or one of the same name with another extension) is kept.
std::string ToNativeSeparators(std::string_view name);

// The real path of a name, as the file system spells it (UTF-8, see win::DiskFileName): the
// name as written when it exists; otherwise each component that is
// not found as written is replaced by the entry of its directory that matches it case-blind (the
// first in byte order when several do). A component that matches nothing is kept as written, and so
// is everything after it, so a file about to be created lands beside its real siblings.
std::string ResolveFilePath(std::string_view name);

// While one lives, ResolveFilePath answers a name it was asked before from memory: for one search
// that asks after the same file several times (a missing library in each place it may be) and
// makes, renames or removes no file meanwhile. Scopes may nest; the outermost one forgets.
class FileLookupScope {
public:
    FileLookupScope();
    ~FileLookupScope();
    FileLookupScope(const FileLookupScope&) = delete;
    FileLookupScope& operator=(const FileLookupScope&) = delete;
};

// The largest file read as a whole (a circuit, a netlist, an include): no circuit file comes near
// it, and reading on past it would only fill the memory.
inline constexpr long long kLargestReadFile = 1LL << 30;
// The largest text read whole as a circuit, a netlist or a file a circuit names (a stimulus or
// fuse file, a library). The netlist reader takes no file larger, so reading on past it is only
// waiting: a file that claims no size and has no end (/proc/self/pagemap) is given up here, in
// well under a second, rather than read to kLargestReadFile.
inline constexpr long long kLargestTextFile = 256LL << 20;
// The error number of a read refused because the name is not that of a regular file or a folder:
// a named pipe would hold open() until some writer came, a device such as /dev/zero never ends.
inline constexpr int kNotRegularFileError = EMEDIUMTYPE;

// Opens the resolved path with fopen; null with errno set when that fails. A file opened for
// reading only must be a regular file (or a folder) of at most kLargestReadFile bytes: anything
// else is refused without waiting, errno kNotRegularFileError or EFBIG.
std::FILE* OpenResolvedFile(std::string_view name, const char* mode);
// 0 when the file of that status is one OpenResolvedFile reads, else the errno it refuses it with.
int ReadableFileError(const struct stat& st);

// ASCII case-blind comparison of two file names, '\' and '/' counting as the same character.
bool FileNamesEqual(std::string_view a, std::string_view b);

}  // namespace kq5
