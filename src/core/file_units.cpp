#include "core/file_units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "core/batch_log.h"
#include "core/error_context.h"
#include "core/file_paths.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "platform/disk_file_names.h"
#include "platform/replacing_file.h"

namespace kq5 {

namespace {

// The error of an operation on a number that names no unit, or on a unit without a stream.
int BadUnitError() { return kMsgFileErrorBase + EBADF; }

// The message id of a runtime failure whose error number may be missing: a failure is never
// allowed to read as success.
int FailureId(int error, int fallback)
{
    int id = ErrnoToMessageId(error);
    return id != 0 ? id : fallback;
}

// Common preparation of every open: the unit is closed, the runtime's error number cleared, and
// the unit takes its mode and a copy of the name.
int PrepareUnit(const std::string& name, int unit, int mode)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr) return BadUnitError();
    CloseUnit(unit);
    errno = 0;
    if (name.empty()) return kMsgMissingFileName;
    slot->mode = mode;
    slot->lineNumber = 0;
    slot->name = name;
    return 0;
}

// Opens the unit's disk file; on failure the slot is freed and the mapped error returned.
int OpenUnitStream(int unit, const char* mode)
{
    FileUnit& slot = *GetFileUnit(unit);
    SetErrorContext(slot.name);
    slot.stream.reset(OpenResolvedFile(slot.name, mode));
    if (slot.stream) return 0;
    int error = FailureId(errno, kMsgFileErrorBase);
    slot = FileUnit{};
    return error;
}

// The text window holding the named file; null when none does or no window layer is present.
WindowRecord* FindTextWindowOf(const std::string& name)
{
    const TextWindowFileServices& windows = TextWindowFiles();
    return windows.findWindow ? windows.findWindow(name) : nullptr;
}

int TextWindowLineTotal(WindowRecord* record)
{
    const TextWindowFileServices& windows = TextWindowFiles();
    return windows.lineTotal ? windows.lineTotal(record) : 0;
}

int StoreWriteError(FileUnit& slot, int fallback)
{
    slot.lastError = FailureId(errno, fallback);
    return slot.lastError;
}

int LoadDiskRange(FileUnit& slot, int line, long start, long end)
{
    std::FILE* stream = slot.stream.get();
    slot.lineNumber = line == -1 ? 0 : line;
    slot.ownedText.clear();
    slot.ownsMemoryText = false;
    slot.borrowedText = nullptr;
    slot.rangeStart = slot.readPosition = slot.textLength = 0;
    if (std::fseek(stream, start, SEEK_SET) != 0) return FailureId(errno, kMsgFileErrorBase);
    if (end == kLoadToEnd) end = std::max(FileLengthOfStream(stream) - 1, 1L);
    if (end <= start) return 0;
    try {
        slot.ownedText.assign(static_cast<std::size_t>(end - start + 1), '\0');
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // The range may reach past the end of the file: the text is what was actually read.
    std::size_t got = std::fread(slot.ownedText.data(), 1, slot.ownedText.size(), stream);
    if (got < slot.ownedText.size() && std::ferror(stream)) {
        int error = FailureId(errno, kMsgFileErrorBase);
        slot.ownedText.clear();
        return error;
    }
    slot.ownedText.resize(got);
    slot.ownsMemoryText = true;
    slot.rangeStart = static_cast<int>(start);
    slot.textLength = static_cast<int>(got);
    return 0;
}

int LoadWindowRange(FileUnit& slot, int line, long start)
{
    WindowRecord* record = slot.textWindow;
    slot.ownedText.clear();
    slot.ownsMemoryText = false;
    const TextWindowFileServices& windows = TextWindowFiles();
    slot.borrowedText = windows.windowText ? windows.windowText(record) : nullptr;
    slot.textLength = slot.borrowedText ? static_cast<int>(slot.borrowedText->size()) : 0;
    slot.lineTotal = TextWindowLineTotal(record);
    slot.rangeStart = 0;
    slot.readPosition = static_cast<int>(start);
    if (line == -1) line = windows.lineOfPosition ? windows.lineOfPosition(record, start) : 0;
    slot.lineNumber = line;
    return 0;
}

FileStream OpenRawStream(const std::string& name, const char* mode)
{
    SetErrorContext(name);
    return FileStream(OpenResolvedFile(name, mode));
}

// Whether open() would follow the link (its lstat) that lies in the folder, by the kernel's rule
// for links in shared folders: in a folder that everybody may write and that keeps each one's
// files his own (sticky), only a link of the user's own or of the folder's owner is followed.
// Another user could otherwise point the user's output at any file the user may write.
bool MayFollowLink(const struct stat& link, const std::string& folder)
{
    if (link.st_uid == ::geteuid()) return true;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return st.st_uid == link.st_uid;
}

enum class LinkWalk { Resolved, Unresolved, Refused };

// The real path of the name, every link on the way resolved as realpath() resolves it, but a link
// followed only where MayFollowLink allows. Unresolved where realpath() would fail (a part
// missing, a loop of links).
LinkWalk ResolveLinksAsOpenWould(const std::string& name, std::string& real)
{
    std::vector<std::string> parts;  // still to walk, the next one last
    const auto push = [&parts](const std::string& path) {
        std::vector<std::string> split;
        for (std::size_t pos = 0; pos <= path.size();) {
            std::size_t slash = path.find('/', pos);
            if (slash == std::string::npos) slash = path.size();
            split.push_back(path.substr(pos, slash - pos));
            pos = slash + 1;
        }
        parts.insert(parts.end(), split.rbegin(), split.rend());
    };
    std::string resolved = "/";
    if (name.empty() || name.front() != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (here == nullptr) return LinkWalk::Unresolved;
        resolved = here;
        std::free(here);
    }
    push(name);
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            const std::size_t slash = resolved.find_last_of('/');
            resolved.erase(slash == 0 ? 1 : slash);
            continue;
        }
        const std::string next = resolved == "/" ? "/" + part : resolved + "/" + part;
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) return LinkWalk::Unresolved;
        if (S_ISLNK(st.st_mode)) {
            if (!MayFollowLink(st, resolved)) return LinkWalk::Refused;
            std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
            const ssize_t got = ::readlink(next.c_str(), to.data(), to.size());
            if (got <= 0 || static_cast<std::size_t>(got) >= to.size() || ++links > 40) return LinkWalk::Unresolved;
            to.resize(static_cast<std::size_t>(got));
            if (to.front() == '/') resolved = "/";
            push(to);
            continue;
        }
        if (!parts.empty() && !S_ISDIR(st.st_mode)) return LinkWalk::Unresolved;
        resolved = next;
    }
    real = resolved;
    return LinkWalk::Resolved;
}

// The file a replacing write changes, in target: a link is followed, so the link stays and its
// file changes, where open() would follow it; 0, or the message id of a link it would not follow.
// A link that leads nowhere is replaced itself.
int ReplacedTarget(const std::string& name, std::string& target)
{
    target = ResolveFilePath(name);
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string real;
    switch (ResolveLinksAsOpenWould(target, real)) {
    case LinkWalk::Resolved: target = real; return 0;
    case LinkWalk::Refused: return kMsgLinkNotFollowed;
    case LinkWalk::Unresolved: return 0;
    }
    return 0;
}

// A device or a pipe cannot be replaced: it is written as it is. It is opened without following
// a link, which somebody may have put in its place since it was looked at.
int OpenUnitInPlace(int unit)
{
    FileUnit& slot = *GetFileUnit(unit);
    errno = 0;
    const int fd = ::open(slot.name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        const int error = FailureId(errno, kMsgFileErrorBase);
        if (fd >= 0) ::close(fd);
        slot = FileUnit{};
        return error;
    }
    slot.stream.reset(stream);
    slot.crlfLineEnds = true;
    return 0;
}

// The last step of a replacing write, with the temporary still open (and so still locked): the
// temporary takes the target's place when all went well, and is removed otherwise.
int FinishReplacing(std::FILE* stream, const std::string& temp, const std::string& target, int status)
{
    if (status != 0) {
        win::DiscardReplacingFile(temp);
        return status;
    }
    if (!win::CommitReplacingFile(stream, temp, target)) return FailureId(errno, kMsgCloseFailed);
    return 0;
}

}  // namespace

std::string_view FileUnit::MemoryText() const
{
    if (ownsMemoryText) return ownedText;
    if (borrowedText != nullptr) return *borrowedText;
    return {};
}

TextWindowFileServices& TextWindowFiles()
{
    static TextWindowFileServices services;
    return services;
}

FileUnitTable& FileUnits()
{
    static FileUnitTable table;
    return table;
}

void ResetFileUnitsForTests()
{
    for (int unit = 0; unit < kFileUnitCount; ++unit) CloseUnit(unit);
    ClearProgramEndRequest();
}

FileUnit* GetFileUnit(int unit)
{
    if (unit < 0 || unit >= kFileUnitCount) return nullptr;
    return &FileUnits().units[unit];
}

int ErrnoToMessageId(int error)
{
    if (error == -1) return kMsgCannotAccess;
    if (error < 0) return kMsgFileNotFound;
    if (error == 0) return 0;
    return kMsgFileErrorBase + error;
}

int OpenUnit(const std::string& name, int unit)
{
    if (int status = PrepareUnit(name, unit, kUnitReading)) return status;
    FileUnit& slot = *GetFileUnit(unit);
    // A file open in a text window is read from the window, edits not yet saved included.
    if (WindowRecord* record = FindTextWindowOf(name)) {
        slot.textWindow = record;
        slot.lineTotal = TextWindowLineTotal(record);
        return 0;
    }
    return OpenUnitStream(unit, "r");
}

int OpenUnitDiskFile(const std::string& name, int unit)
{
    if (int status = PrepareUnit(name, unit, kUnitReading)) return status;
    return OpenUnitStream(unit, "r");
}

int CreateUnit(const std::string& name, int unit)
{
    if (int status = PrepareUnit(name, unit, kUnitWriting)) return status;
    int status = OpenUnitStream(unit, "w+");
    if (status == 0) FileUnits().units[unit].crlfLineEnds = true;
    return status;
}

int FindFreeUnit()
{
    FileUnitTable& table = FileUnits();
    for (int unit = 0; unit < kFileUnitCount; ++unit) {
        if (table.units[unit].IsFree()) {
            table.units[unit] = FileUnit{};
            return unit;
        }
    }
    return -1;
}

int CloseUnit(int unit)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr) return 0;
    int closeError = 0;
    const bool replacing = slot->replacing;
    int finishStatus = 0;
    if (slot->stream) {
        if (replacing) finishStatus = FinishReplacing(slot->stream.get(), slot->replacingTemp, slot->name, slot->lastError);
        errno = 0;
        // The close writes what was still buffered: its error (a full disk) is the reason.
        if (std::fclose(slot->stream.release()) != 0) closeError = FailureId(errno, kMsgCloseFailed);
    }
    int lastError = slot->lastError;
    *slot = FileUnit{};
    if (replacing) return finishStatus;
    return closeError != 0 ? closeError : lastError;
}

int WriteTargetOf(const std::string& name, std::string& target) { return ReplacedTarget(name, target); }

bool IsOtherUsersLink(const std::string& name)
{
    // Only a link is looked into: asking after every file's folders would cost a short job.
    struct stat link {};
    std::string target;
    return ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
           ReplacedTarget(name, target) == kMsgLinkNotFollowed;
}

int CreateReplacingUnit(const std::string& name, int unit)
{
    if (int status = PrepareUnit(name, unit, kUnitWriting)) return status;
    FileUnit& slot = *GetFileUnit(unit);
    if (const int refused = ReplacedTarget(name, slot.name)) {
        SetErrorContext(name);
        slot = FileUnit{};
        return refused;
    }
    SetErrorContext(win::FileNameFromDisk(slot.name));
    struct stat st;
    if (::lstat(slot.name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return OpenUnitInPlace(unit);
    std::string temp;
    std::FILE* stream = win::CreateReplacingFile(slot.name, temp);
    if (stream == nullptr) {
        const int status = FailureId(errno, kMsgFileErrorBase);
        slot = FileUnit{};
        return status;
    }
    slot.stream.reset(stream);
    slot.replacing = true;
    slot.replacingTemp = std::move(temp);
    slot.crlfLineEnds = true;
    return 0;
}

int ReplaceFileBytes(const std::string& name, std::string_view bytes)
{
    const int unit = FindFreeUnit();
    if (unit < 0) return kMsgFileErrorBase + EMFILE;
    if (int status = CreateReplacingUnit(name, unit)) return status;
    WriteUnitBytes(unit, bytes);
    return CloseUnit(unit);
}

void AbandonUnit(int unit)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr) return;
    // A replacing unit with an error keeps the old file; the error itself is not wanted here.
    if (slot->lastError == 0) slot->lastError = kMsgCloseFailed;
    CloseUnit(unit);
}

void ReportFileWriteFailure(const std::string& name, int status)
{
    if (status == 0 || status == kMsgAlreadyReported) return;
    // The name may be the file system's own (a unit's resolved name): messages show the program's.
    ReportMessage("E", kMsgFileNotWritten, win::FileNameFromDisk(name).c_str(), ComposeErrorText(status).c_str());
}

void ReportFileReadFailure(WindowRecord* over, const std::string& name, int status)
{
    if (status == 0 || status == kMsgAlreadyReported) return;
    if (status > kMsgFileErrorBase && status < kMsgFileErrorBase + 1000)
        ReportMessage("WE", over, kMsgFileNotRead, name.c_str(), RuntimeErrorText(status - kMsgFileErrorBase).c_str());
    else
        ReportMessage("WE", over, status, name.c_str());
}

int CheckFileNameFree(WindowRecord* record, const std::string& name)
{
    WindowRecord* holder = FindTextWindowOf(name);
    if (holder == nullptr || holder == record) return 0;
    ReportMessage("WE", record, kMsgFileNameInUse, name.c_str());
    const TextWindowFileServices& windows = TextWindowFiles();
    if (record != nullptr && windows.focusWindow) windows.focusWindow(record);
    return kMsgAlreadyReported;
}

namespace {

// Writes the bytes, with each "\n" as CR LF when the unit is a text file.
int WriteToUnit(FileUnit& slot, std::string_view text, bool translate)
{
    if (text.empty()) return 0;
    std::string converted;
    if (translate && slot.crlfLineEnds && text.find('\n') != std::string_view::npos) {
        converted.reserve(text.size() + text.size() / 16 + 2);
        for (char c : text) {
            if (c == '\n') converted += '\r';
            converted += c;
        }
        text = converted;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), slot.stream.get()) != text.size())
        return StoreWriteError(slot, kMsgCloseFailed);
    return 0;
}

}  // namespace

int UnitPrintf(int unit, const char* format, ...)
{
    FileUnit* slot = GetFileUnit(unit);
    // Writers pass -1 for an output that is not open (no numeric output file, no batch log).
    if (slot == nullptr) return 0;
    if (!slot->stream) return slot->lastError = BadUnitError();
    va_list args;
    va_start(args, format);
    std::string text = VStrPrintf(format, args);
    va_end(args);
    WriteToUnit(*slot, text, true);
    return slot->lastError;
}

int UnitPrintIndented(int unit, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = VStrPrintf(format, args);
    va_end(args);
    int width = OutputPageWidth();
    if (width <= 1) width = 0;
    int field = width / 2 + static_cast<int>(text.size()) / 2;
    return UnitPrintf(unit, "%*s\n", field, text.c_str());
}

int WriteUnitText(int unit, std::string_view text)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr || text.empty()) return 0;
    if (!slot->stream) return slot->lastError = BadUnitError();
    return WriteToUnit(*slot, text, true);
}

int WriteUnitBytes(int unit, std::string_view bytes)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr || bytes.empty()) return 0;
    if (!slot->stream) return slot->lastError = BadUnitError();
    return WriteToUnit(*slot, bytes, false);
}

int FlushUnit(int unit)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr || !slot->stream) return 0;
    errno = 0;
    if (std::fflush(slot->stream.get()) != 0) return StoreWriteError(*slot, kMsgCloseFailed);
    return slot->lastError;
}

int LoadUnitText(int unit, int line, long start, long end)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr) return BadUnitError();
    if (slot->textWindow != nullptr) return LoadWindowRange(*slot, line, start);
    if (!slot->stream) return BadUnitError();
    return LoadDiskRange(*slot, line, start, end);
}

long FileLengthOfStream(std::FILE* stream)
{
    if (stream == nullptr) return -1;
    long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return length;
}

FileStream OpenFileRead(const std::string& name) { return OpenRawStream(name, "rb"); }
FileStream OpenFileWrite(const std::string& name) { return OpenRawStream(name, "wb"); }
FileStream OpenFileCreateRW(const std::string& name) { return OpenRawStream(name, "wb+"); }
FileStream OpenFileReadWrite(const std::string& name) { return OpenRawStream(name, "rb+"); }

namespace {
constexpr long long kUnsizedFileLimit = 16LL << 20;
}  // namespace

int ReadStreamText(std::FILE* stream, std::string& text, long long limit)
{
    text.clear();
    if (stream == nullptr) return BadUnitError();
    try {
        // Taken at its size at once where it tells one: a netlist of megabytes would otherwise
        // be copied through every doubling of the text on its way in.
        struct stat status {};
        if (::fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) return kMsgFileErrorBase + EISDIR;
        // A file that tells no size but has text (one of /proc or /sys) holds no netlist: it is
        // given up at a few megabytes, not read on to the limit of real files.
        if (S_ISREG(status.st_mode) && status.st_size == 0) limit = std::min(limit, kUnsizedFileLimit);
        if (status.st_size > limit) return kMsgFileErrorBase + EFBIG;
        if (status.st_size > 0) text.reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        for (;;) {
            if (StopRequested()) {
                text.clear();
                return kMsgStoppedByUser;
            }
            const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
            // A file that grows while it is read, or one that claims no size and has no end,
            // stops at the limit.
            if (static_cast<long long>(text.size() + got) > limit) {
                text.clear();
                return kMsgFileErrorBase + EFBIG;
            }
            text.append(buffer, got);
            if (got < sizeof buffer) break;
        }
    } catch (const std::bad_alloc&) {
        text.clear();
        return kMsgInsufficientMemory;
    }
    if (std::ferror(stream)) {
        text.clear();
        return FailureId(errno, kMsgFileErrorBase + EIO);
    }
    return 0;
}

int ReadFileText(const std::string& name, std::string& text, long long limit)
{
    text.clear();
    errno = 0;
    FileStream stream = OpenRawStream(name, "rb");
    if (!stream) return FailureId(errno, kMsgFileErrorBase + ENOENT);
    return ReadStreamText(stream.get(), text, limit);
}

std::time_t FileTimeOf(const std::string& name)
{
    struct stat st;
    if (::stat(ResolveFilePath(name).c_str(), &st) != 0) return 0;
    return st.st_mtime;
}

}  // namespace kq5
