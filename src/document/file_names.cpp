/*
 * Handles file names and files for documents. It splits and rebuilds paths, finds a named file in
 * the working or program directory or along an environment search path, and makes names full. It
 * also keeps the recent-files list and moves text between text windows and disk. Path helpers
 * accept both '/' and '\\'. Disk failures come back as message numbers, kMsgFileErrorBase plus an
 * errno, as CheckFileAccess and ErrnoMessage produce them. Text windows are filled by
 * ReloadTextWindowFromFile and saved by ReplaceFileContents through a numbered file unit.
 */
#include "document/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "ui/recent_names.h"
#include "ui/program_settings.h"
#include "document/text_area.h"
#include "ui/window_record.h"
#include "core/error_context.h"
#include "core/field_stream.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "core/text_edit.h"
#include "document/document_services.h"
#include "document/document_windows.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/disk_file_names.h"
#include "platform/window.h"

namespace kq5 {

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr std::string_view kRecentFilePrefix = "FILE_";

// Example: "C:/work/amp.v2.cir" splits into "C:", "/work/", "amp.v2" and ".cir"; the four fields
// joined give the path back.
struct PathParts {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and including the last separator
    std::string name;       // without extension
    std::string extension;  // with its dot
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// 2 for a leading letter and colon, as in "C:", otherwise 0; such a prefix counts only at the
// start.
std::size_t DriveLength(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' ? 2 : 0;
}

PathParts SplitPath(std::string_view path)
{
    PathParts parts;
    const std::size_t drive = DriveLength(path);
    parts.drive.assign(path.substr(0, drive));
    std::string_view rest = path.substr(drive);
    const std::size_t lastSeparator = rest.find_last_of(kSeparators);
    if (lastSeparator != std::string_view::npos) {
        parts.directory.assign(rest.substr(0, lastSeparator + 1));
        rest.remove_prefix(lastSeparator + 1);
    }
    // A name whose only dot comes first, as in ".profile", gives an empty name and the whole as
    // its extension.
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name.assign(rest);
    } else {
        parts.name.assign(rest.substr(0, dot));
        parts.extension.assign(rest.substr(dot));
    }
    return parts;
}

// The directory joined with a file name, with one separator between them.
std::string JoinDirectory(std::string_view directory, std::string_view file)
{
    std::string out(directory);
    // "work" and "amp.cir" give "work/amp.cir"; "work/" keeps its own separator, and an empty
    // directory gives the bare name.
    if (!out.empty() && !IsSeparator(out.back())) out += '/';
    out += file;
    return out;
}

// kLocateProgram searches the program directory; any other value searches the working directory.
std::string SearchDirectory(int where)
{
    return where == kLocateProgram ? Settings().programDirectory : Settings().workingDirectory;
}

// Any message from CheckFileAccess, including a refused pipe or device, counts as absent.
bool FileExists(std::string_view path) { return CheckFileAccess(path) == 0; }

// The directory that holds the file: the current directory, then those of the environment
// variable; empty when none does.
std::optional<std::string> SearchPathFor(std::string_view file, const char* variable)
{
    // A failure to read the current directory skips that step instead of ending the search.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    const std::string here = win::FileNameFromDisk(current.string());
    if (!error && FileExists(JoinDirectory(here, file))) return here;
    const char* list = std::getenv(variable);
    if (list == nullptr) return std::nullopt;
    std::string_view rest(list);
    // Entries are split on ';'; empty ones, as in "a;;b" or after a trailing ';', are skipped, and
    // the first directory that holds the file wins.
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        std::string_view directory = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        if (!directory.empty() && FileExists(JoinDirectory(directory, file))) return std::string(directory);
    }
    return std::nullopt;
}

// An errno of 0 becomes EIO, so the result is never the bare base.
int ErrnoMessage(int error) { return kMsgFileErrorBase + (error != 0 ? error : EIO); }

}  // namespace

// A dot before the last separator belongs to a directory: "dir.v1/amp" gives npos, while
// "dir/amp.cir" gives the index of the dot.
std::size_t FindExtensionDot(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const std::size_t lastSeparator = path.find_last_of(kSeparators);
    if (lastSeparator != std::string_view::npos && dot < lastSeparator) return std::string_view::npos;
    return dot;
}

// Gives the extension without its dot and cuts the dot and extension from the path; with no
// extension, the path is untouched and nullopt comes back.
std::optional<std::string> StripExtension(std::string& path)
{
    const std::size_t dot = FindExtensionDot(path);
    if (dot == std::string::npos) return std::nullopt;
    std::string extension = path.substr(dot + 1);
    path.erase(dot);
    return extension;
}

// Example: "amp.net" with "CIR" becomes "amp.CIR", and so does "amp"; the extension is given
// without its dot.
std::string& ReplaceExtension(std::string& path, std::string_view extension)
{
    StripExtension(path);
    path += '.';
    path += extension;
    return path;
}

std::string GetFileBaseName(std::string_view path) { return SplitPath(path).name; }

std::string StripDirectory(std::string_view path)
{
    PathParts parts = SplitPath(path);
    return parts.name + parts.extension;
}

std::string GetFileExtension(std::string_view path) { return SplitPath(path).extension; }

// 0 when the file can be stat'ed and ReadableFileError accepts its type; otherwise a file-error
// message number from the errno.
int CheckFileAccess(std::string_view path)
{
    const std::string resolved = ResolveFilePath(ToNativeSeparators(path));
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) return ErrnoMessage(errno);
    // Named as a circuit, a named pipe or a device would be waited on or read for ever.
    const int refused = ReadableFileError(st);
    return refused != 0 ? ErrnoMessage(refused) : 0;
}

// Returns 1 and leaves only the trimmed path when no full name can be made (empty, drive letter,
// unreadable current directory); otherwise it returns 0 and replaces the path.
int GetUpperFullPath(std::string& path, int where)
{
    Trim(path);
    if (path.empty()) return 1;
    // A drive letter means nothing on this system: such a name cannot be made full.
    if (DriveLength(path) != 0) return 1;
    std::string full = path;
    // A bare name is first placed in the search directory; a name with any separator is taken as
    // given.
    if (full.find_first_of(kSeparators) == std::string::npos) full = JoinDirectory(SearchDirectory(where), full);
    std::filesystem::path native(ToNativeSeparators(full));
    // A relative result is anchored at the current directory before it is normalized, so "." and
    // ".." segments collapse against a real base.
    if (native.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (error) return 1;
        native = std::filesystem::path(win::FileNameFromDisk(current.string())) / native;
    }
    // The name as the program holds its texts: it becomes a window's title.
    path = win::FileNameFromDisk(ResolveFilePath(native.lexically_normal().string()));
    return 0;
}

int LocateFile(std::string& out, std::string_view name, int where, bool full)
{
    std::string copy(name);
    Trim(copy);
    const PathParts parts = SplitPath(copy);
    // A name with a drive or directory is not searched for. When full is asked, it is made full
    // and checked for access, so a missing file gives a message number.
    if (!parts.drive.empty() || !parts.directory.empty()) {
        out = copy;
        if (!full) return 0;
        GetUpperFullPath(out, where);
        return CheckFileAccess(out);
    }
    // A bare name is tried in the search directory, then, unless the program directory was asked
    // for, in the current directory and along TMP or KQ5DATA. When none holds it, out keeps the
    // search-directory path.
    const std::string file = parts.name + parts.extension;
    out = JoinDirectory(SearchDirectory(where), file);
    if (!FileExists(out) && where != kLocateProgram) {
        const char* variable = where == kLocateWorkingTmp ? "TMP" : "KQ5DATA";
        if (std::optional<std::string> directory = SearchPathFor(file, variable)) out = JoinDirectory(*directory, file);
    }
    // Existence is not checked here: the result is GetUpperFullPath's 0 or 1, so a name found
    // nowhere still gives 0.
    return full ? GetUpperFullPath(out, where) : 0;
}

int ResolveFileName(std::string& out, std::string_view name, bool circuit)
{
    std::string copy(name);
    // Example: "amp.net" is sought as "amp.CIR", through the working directory and KQ5DATA, and
    // made full.
    if (circuit) ReplaceExtension(copy, "CIR");
    return LocateFile(out, copy, kLocateWorkingData, true);
}

void AddRecentFile(std::string_view name)
{
    // Batch runs and demos leave the recent list untouched.
    if (Settings().batchRun || Settings().demoRunning) return;
    PushRecentName(DocumentServices().recentFiles, name);
}

void FreeRecentFiles() { FreeStringArray(DocumentServices().recentFiles); }

int TransferRecentFiles(int unit, std::string& pendingLine, std::int32_t settingsVersion)
{
    auto& names = DocumentServices().recentFiles;
    const FileUnit* slot = GetFileUnit(unit);
    const bool writing = slot != nullptr && slot->mode == kUnitWriting;
    // Writing, and reading any version but the old one, go through the shared prefixed-list code;
    // only an old-version read takes the count-then-names layout below.
    if (writing || settingsVersion != kOldSettingsVersion)
        return ReadWriteRecentList(unit, pendingLine, kRecentFilePrefix, names);
    std::string line;
    if (int status = ReadUnitLineText(unit, line)) return status;
    const std::int32_t count = TextToInt(line);
    // Each counted line is read so the unit stays in step with what follows, but names past
    // kRecentFileCount are dropped; a count of zero or less reads nothing more.
    for (std::int32_t i = 0; i < count; ++i) {
        if (int status = ReadUnitLineText(unit, line)) return status;
        if (i < kRecentFileCount) names[static_cast<std::size_t>(i)] = line;
    }
    return 0;
}

int OpenWriteStream(int unit, const std::string& name) { return CreateReplacingUnit(name, unit); }

void ShowFileInTextWindow(const std::string& name)
{
    if (Settings().demoRunning) return;
    WindowRecord* shown = nullptr;
    for (const auto& record : WindowRecords().records) {
        // An open text-circuit window whose title names the same file, by FileNamesEqual, is
        // reused instead of opening a second one.
        if (record->window && record->kind == kWindowTextCircuit && FileNamesEqual(record->title, name)) {
            shown = record.get();
            break;
        }
    }
    const bool made = shown == nullptr;
    if (made) shown = NewDocumentWindow(kWindowTextCircuit, name);
    if (shown == nullptr) return;
    // A failed reload closes only a window made here; a window that already existed keeps its old
    // text.
    if (ReloadTextWindowFromFile(shown) == 0) {
        win::ShowWindow(shown->window, win::SW_SHOWMAXIMIZED);
        win::SetActiveWindow(shown->window);
    } else if (made) {
        win::SendMessage(shown->window, win::WM_CLOSE, 0, 0);
    }
}

int CloseUnitAndShowText(int unit)
{
    FileUnit* slot = GetFileUnit(unit);
    if (slot == nullptr) return 0;
    // The position is read before the close; a stream at position 0 or unreadable is closed
    // without showing a window.
    const long written = slot->stream ? std::ftell(slot->stream.get()) : 0;
    const std::string name = slot->name;
    const int closeError = CloseUnit(unit);
    if (closeError != 0) {
        ReportFileWriteFailure(name, closeError);
        // The failure is already reported here, so callers get kMsgAlreadyReported and should not
        // report it again.
        return kMsgAlreadyReported;
    }
    if (written > 0) ShowFileInTextWindow(name);
    return 0;
}

int ReloadTextWindowFromFile(WindowRecord* record)
{
    if (record == nullptr) return kMsgAlreadyReported;
    const std::string path = GetRecordTitle(record);
    FileStream stream = OpenFileRead(path);
    std::string text;
    // No circuit is larger than the netlist reader takes (kLargestTextFile).
    int error = stream ? ReadStreamText(stream.get(), text) : ErrnoMessage(errno);
    if (error != 0) {
        if (FrameRecord() && FrameRecord()->window) win::InvalidateRect(FrameRecord()->window, nullptr, 1);
        // Named: a box that says only "File too large" leaves the user to guess which file.
        if (error != kMsgStoppedByUser) ReportFileReadFailure(record, path, error);
        return kMsgAlreadyReported;
    }
    // An empty file empties the window too: keeping the old text would show what is not on disk.
    if (int status = SetTextAreaText(record, text)) return status;
    record->untitled = false;
    return 0;
}

int WriteTextWindowToFile(WindowRecord* record)
{
    // A null record counts as written, whereas the reload above gives kMsgAlreadyReported for one.
    if (record == nullptr) return 0;
    const std::string path = GetRecordTitle(record);
    std::optional<std::string> text = CopyTextAreaText(record);
    if (!text) return kMsgInsufficientMemory;
    if (const int status = ReplaceFileContents(path, *text); status != 0) {
        // Why, as a drawn circuit's save says it: a full disk, a folder not to be written, ...
        ReportMessage("WE", record, kMsgFileNotWritten, path.c_str(), ComposeErrorText(status).c_str());
        return kMsgAlreadyReported;
    }
    return 0;
}

int ReplaceFileContents(const std::string& path, std::string_view text)
{
    if (path.empty()) return kMsgMissingFileName;
    const int unit = FindFreeUnit();
    // With no free unit, the result is the too-many-open-files message.
    if (unit < 0) return ErrnoMessage(EMFILE);
    if (int status = CreateReplacingUnit(ToNativeSeparators(path), unit)) return status;
    WriteUnitBytes(unit, text);
    // The result of CloseUnit is the result of the replace, 0 on success.
    return CloseUnit(unit);
}

}  // namespace kq5
