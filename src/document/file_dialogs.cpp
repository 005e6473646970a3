/*
 * Runs the program's open and save dialogs and the Delete File command over the platform's common
 * file dialogs, and tells a file's kind from its name and first line. FileDialogByKind fills an
 * OPENFILENAME and passes a FileDialogContext, which lives on its stack, through lCustData.
 * FileDialogHookProc reads that context back on each message. In an open dialog for schematics, a
 * change of list selection loads the file into a preview window; in a save dialog, OK is refused
 * when the typed name lacks the kind's required extension. The preview is closed by the hook on OK
 * or Cancel and again after the dialog returns, so it does not outlive the call.
 */
#include "document/file_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "ui/dialog_services.h"
#include "core/error_context.h"
#include "ui/help_topics.h"
#include "ui/program_settings.h"
#include "document/settings_file.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/message_args.h"
#include "core/message_reporter.h"
#include "document/circuit_file.h"
#include "platform/common_dialogs_file.h"
#include "platform/controls.h"
#include "platform/paint.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/win_messages.h"
#include "platform/disk_file_names.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// One row of the extension table: the extension, compared without case, the kind it opens as, and
// whether a save of that kind must carry it.
struct FileKindRow {
    const char* extension;
    int kind;
    bool enforced;
};

// RequiredExtension takes the first enforced row of a kind, and each enforced kind (1, 3, 4) has
// exactly one such row. CKT, LIB and STM all map to kind 2 with nothing enforced, so a text save
// accepts any name.
constexpr FileKindRow kFileKinds[] = {
    {"CIR", 1, true},  {"LBR", 3, true},  {"CKT", 2, false},           {"LIB", 2, false},
    {"STM", 2, false}, {"WMF", kFileKindPicture, false}, {"MDL", 4, true},
};

// Values of the mode argument and of FileDialogContext::mode.
constexpr int kModeOpen = 1;
constexpr int kModeSave = 2;
// Asks whether to delete the listed names; composed with the names as its one argument.
constexpr int kMsgDeleteFiles = 13512;

// What the hook needs to know of the dialog it serves.
struct FileDialogContext {
    int mode = kModeOpen;
    // The kind given to FileDialogByKind: compared with kWindowSchematic for the preview and
    // looked up for the required extension.
    int kind = 0;
    WindowRecord* preview = nullptr;  // the schematic shown while the open dialog's list moves
};

// Load options of the preview: quiet, no connectivity, not a recent file, missing parts dropped.
constexpr LoadOptions kPreviewLoadOptions = 0x981;

// Shows the schematic selected in the open dialog's list in the preview window (made the first
// time). The data directory is the user's setting and must not follow the preview.
void ShowSchematicPreview(FileDialogContext& context, const std::string& path)
{
    // Copied before the load and written back after it, whether or not the load succeeded.
    const std::string dataDirectory = SettingsFile().dataDirectory;
    // The user goes on choosing in the dialog: the keys stay with it.
    const win::HWND focus = win::GetFocus();
    // A preview the user has already closed is no longer a live record; passing null then makes
    // the load open a new window instead of reusing a destroyed one.
    WindowRecord* target = IsLiveWindowRecord(context.preview) ? context.preview : nullptr;
    WindowRecord* shown = nullptr;
    // Only a successful load with a window to show replaces the stored preview; on failure the
    // earlier preview stays as it was.
    if (LoadCircuitFile(target, path, kWindowSchematic, kPreviewLoadOptions, shown) == 0 && shown != nullptr) {
        context.preview = shown;
        win::ShowWindow(shown->window, win::SW_SHOWMAXIMIZED);
        win::InvalidateRect(shown->window, nullptr, win::TRUE);
        win::UpdateWindow(shown->window);
    }
    SettingsFile().dataDirectory = dataDirectory;
    // The focused control is checked again, because it may have gone while the load ran, before
    // its parent is activated and focus goes back to it.
    if (focus != nullptr && win::IsWindow(focus)) {
        win::SetActiveWindow(win::GetParent(focus));
        win::SetFocus(focus);
    }
}

// The preview goes when the dialog does, without the question about saving changes.
void ClosePreview(FileDialogContext& context)
{
    // modified is cleared first so that destroying the window does not raise the save-changes
    // question; a record that is already gone is skipped.
    if (IsLiveWindowRecord(context.preview) && context.preview->window != nullptr) {
        context.preview->modified = 0;
        win::DestroyWindow(context.preview->window);
    }
    // Cleared in every case, so the second call (the hook on OK, then FileDialogByKind after the
    // dialog returns) does nothing.
    context.preview = nullptr;
}

// Full path of the list's selected entry, built from the list text and the folder shown in the
// dialog; empty when nothing is selected and LB_GETCURSEL gives a negative index.
std::string SelectedListPath(win::HWND dialog)
{
    const win::LRESULT index = win::SendDlgItemMessage(dialog, win::kFileList, win::LB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    const win::LRESULT length = win::SendDlgItemMessage(dialog, win::kFileList, win::LB_GETTEXTLEN, static_cast<win::WPARAM>(index), 0);
    // One extra byte for the terminator that LB_GETTEXT writes; the resize below drops it.
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    win::SendDlgItemMessage(dialog, win::kFileList, win::LB_GETTEXT, static_cast<win::WPARAM>(index),
                            reinterpret_cast<win::LPARAM>(name.data()));
    name.resize(static_cast<std::size_t>(length));
    std::string folder = win::GetDlgItemText(dialog, win::kFolderPath);
    // Example: folder "circuits" and entry "amp.cir" give "circuits/amp.cir"; an empty folder
    // leaves the bare name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

// The extension without its dot, taken from the last component only: "a.b/c" has none, "x.CIR"
// gives "CIR" and "x." gives an empty view.
std::string_view ExtensionOf(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

// Directory of the first schematic or text-circuit window, in record order, whose title holds a
// separator; untitled windows are passed over, and when none qualifies the working directory from
// the settings is used.
std::string ActiveCircuitDirectory()
{
    for (const auto& record : WindowRecords().records) {
        if (record->kind != kWindowSchematic && record->kind != kWindowTextCircuit) continue;
        const std::string title = GetRecordTitle(record.get());
        const std::size_t slash = title.find_last_of("/\\");
        if (slash != std::string::npos) return title.substr(0, slash);
    }
    return Settings().workingDirectory;
}

// A null owner means the frame window; the result is null when there is no frame record either.
win::HWND OwnerWindow(WindowRecord* owner)
{
    if (owner == nullptr) owner = FrameRecord();
    return owner != nullptr ? owner->window : nullptr;
}

std::string FilterText(int kind) { return std::string(LoadResString(10120 + kind)); }

}  // namespace

// Linear search of kFileKinds; kind 2 and the picture kind have no enforced row and so give an
// empty view.
std::string_view RequiredExtension(int kind)
{
    for (const FileKindRow& row : kFileKinds)
        if (row.kind == kind && row.enforced) return row.extension;
    return {};
}

bool StartsLikeSchematic(std::string_view name)
{
    // Through the program's open, which waits on no named pipe and reads no device.
    FileStream in(OpenResolvedFile(name, "rb"));
    std::string line;
    if (!in) return false;
    // At most 64 characters of the first line are read, so a long or binary first line costs
    // little; a truncated line fails both tests below.
    for (int c; (c = std::fgetc(in.get())) != EOF && c != '\n' && line.size() < 64;) line += static_cast<char>(c);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (EqualsNoCase(line, "[Main]")) return true;
    // Version line: exactly four characters, made of a 4 or 5, a dot and two digits. Trailing CR
    // and spaces are already gone, so "5.03\r" passes, while "5.0" and "6.00" do not.
    return line.size() == 4 && (line[0] == '4' || line[0] == '5') && line[1] == '.' && std::isdigit(static_cast<unsigned char>(line[2])) &&
           std::isdigit(static_cast<unsigned char>(line[3]));
}

// mode is ignored. Example: "amp.CIR" that ReadsAsTextCircuit accepts gives kFileKindTextCircuit;
// "notes.txt", or a name with no extension, falls to the first-line test and gives 1 or -1.
int DetectFileKind(std::string_view name, int /*mode*/)
{
    const std::string_view extension = ExtensionOf(name);
    for (const FileKindRow& row : kFileKinds) {
        if (!EqualsNoCase(extension, row.extension)) continue;
        // SPICE users name their netlists .cir too.
        if (row.kind == kFileKindSchematic && ReadsAsTextCircuit(std::string(name))) return kFileKindTextCircuit;
        return row.kind;
    }
    return StartsLikeSchematic(name) ? 1 : -1;
}

win::UINT_PTR FileDialogHookProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // The context travels in the dialog's own data, so that a dialog opened over another keeps
    // its own.
    const win::LPARAM data = message == win::WM_INITDIALOG ? reinterpret_cast<const win::OPENFILENAME*>(lParam)->lCustData : 0;
    // Only WM_INITDIALOG carries the OPENFILENAME, so only then is its lCustData handed to
    // DialogData; each use of context below allows for a null result.
    FileDialogContext* context = DialogData<FileDialogContext>(dialog, message, data);
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        return win::TRUE;
    case win::WM_COMMAND:
        if (context != nullptr && context->mode == kModeOpen) {
            // The preview runs only in schematic open dialogs, on a selection change in the file
            // list; FALSE leaves the message to the dialog's own handling.
            if (win::LOWORD(wParam) == win::kFileList && win::HIWORD(wParam) == win::LBN_SELCHANGE &&
                context->kind == kWindowSchematic) {
                const std::string path = SelectedListPath(dialog);
                if (!path.empty()) ShowSchematicPreview(*context, path);
                return win::FALSE;
            }
            // OK or Cancel in an open dialog closes the preview before the dialog ends; the
            // message then falls through to the default handling.
            if (win::LOWORD(wParam) == win::IDOK || win::LOWORD(wParam) == win::IDCANCEL) ClosePreview(*context);
        }
        if (win::LOWORD(wParam) == win::kFileHelpButton) {
            ShowHelpTopic(cmd::kHelpContext, kFileDialogHelpTopic);
            return win::TRUE;
        }
        // Save dialogs only: after the warning, TRUE is returned so the dialog does not accept the
        // name and the user can correct it, while FALSE lets the name through.
        if (win::LOWORD(wParam) == win::IDOK && context != nullptr && context->mode == kModeSave) {
            const std::string_view required = RequiredExtension(context->kind);
            const std::string typed = win::GetDlgItemText(dialog, win::kFileNameEdit);
            // Patterns and folders typed into the field change the listing; only names count.
            if (required.empty() || typed.empty() || typed.find_first_of("*?") != std::string::npos) return win::FALSE;
            // Example: for kind 1, "amp.cir" passes because case is ignored, while "amp" or
            // "amp.txt" bring the warning naming CIR.
            if (EqualsNoCase(ExtensionOf(typed), required)) return win::FALSE;
            const std::string text = ComposeErrorText(kMsgExtensionRequired, MakeMessageArgs(std::string(required)));
            win::MessageBox(dialog, text.c_str(), "Warning", win::MB_OK | win::MB_ICONEXCLAMATION);
            return win::TRUE;
        }
        return win::FALSE;
    default:
        return win::FALSE;
    }
}

int FileDialogByKind(WindowRecord* owner, std::string& path, int mode, std::string_view filter, int kind)
{
    // Lives on this stack frame for the whole modal dialog; the hook reaches it through lCustData.
    FileDialogContext context{mode, kind};
    win::OPENFILENAME ofn;
    ofn.hwndOwner = OwnerWindow(owner);
    ofn.lpstrFilter = std::string(filter);
    // The filter's last character is its separator, as in "Circuits|*.cir|". Each occurrence
    // becomes a NUL, which gives the list of pairs the dialog expects; an empty filter stays
    // empty.
    if (!ofn.lpstrFilter.empty()) {
        const char separator = ofn.lpstrFilter.back();
        std::replace(ofn.lpstrFilter.begin(), ofn.lpstrFilter.end(), separator, '\0');
    }
    // An open starts with an empty name box; a save keeps the caller's path as the suggested name.
    if (mode == kModeOpen) path.clear();
    ofn.lpstrFile = path;
    ofn.lpstrInitialDir = SettingsFile().dataDirectory;
    ofn.Flags = win::OFN_ENABLEHOOK | win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST | win::OFN_SHOWHELP;
    if (mode == kModeOpen) ofn.Flags |= win::OFN_FILEMUSTEXIST;
    // No overwrite question while a demo plays, so a scripted save is not held up by a box.
    if (mode == kModeSave && !Settings().demoRunning) ofn.Flags |= win::OFN_OVERWRITEPROMPT;
    ofn.lpfnHook = &FileDialogHookProc;
    ofn.lCustData = reinterpret_cast<win::LPARAM>(&context);
    const bool chosen = mode == kModeSave ? win::GetSaveFileName(&ofn) : win::GetOpenFileName(&ofn);
    ClosePreview(context);  // also when the dialog ended another way
    if (!chosen) return -1;
    path = ofn.lpstrFile;
    // A save reports the kind it was asked for, and an open reports the detected kind. That kind
    // can be -1 even though a file was chosen.
    return mode == kModeSave ? kind : DetectFileKind(path, 1);
}

int AskOpenFileNameByKind(WindowRecord* owner, std::string& path, int kind)
{
    // A chosen file whose kind DetectFileKind cannot tell also gives 0, the same as a cancel.
    return FileDialogByKind(owner, path, kModeOpen, FilterText(kind), kind) >= 0 ? 1 : 0;
}

int AskOpenFileName(WindowRecord* owner, std::string_view title, std::string_view filter, std::string& path,
                    std::string& directory, std::string& name)
{
    win::OPENFILENAME ofn;
    ofn.hwndOwner = OwnerWindow(owner);
    ofn.lpstrTitle = std::string(title);
    ofn.lpstrFilter = std::string(filter);
    // Unlike FileDialogByKind, the separator here is always '|'.
    std::replace(ofn.lpstrFilter.begin(), ofn.lpstrFilter.end(), '|', '\0');
    ofn.lpstrFile = path;
    // No hook and no Help flag: the preview, the extension rule and the Help button do not apply
    // here.
    ofn.Flags = win::OFN_HIDEREADONLY | win::OFN_FILEMUSTEXIST;
    if (!win::GetOpenFileName(&ofn)) return 0;
    path = ofn.lpstrFile;
    const std::size_t slash = path.find_last_of("/\\");
    // Example: "data/amp.cir" gives directory "data" and name "amp.cir"; a path without a
    // separator gives an empty directory and the whole path as the name.
    directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return 1;
}

void DeleteFileCommand()
{
    win::OPENFILENAME ofn;
    ofn.hwndOwner = OwnerWindow(nullptr);
    // The two filter texts are joined as they are, so the first must end with its '|' for the
    // pairs to line up after the replacement.
    ofn.lpstrFilter = LoadResString(kMainFilesFilter) + LoadResString(kAllFilesFilter);
    std::replace(ofn.lpstrFilter.begin(), ofn.lpstrFilter.end(), '|', '\0');
    ofn.lpstrInitialDir = ActiveCircuitDirectory();
    ofn.lpstrTitle = "Delete File";
    // Several files may be picked; ChosenFilePaths turns the result into one path per file.
    ofn.Flags = win::OFN_ALLOWMULTISELECT | win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!win::GetOpenFileName(&ofn)) return;
    const std::vector<std::string> paths = win::ChosenFilePaths(ofn);
    std::string names;
    for (const std::string& chosen : paths) {
        const std::size_t slash = chosen.find_last_of('/');
        if (!names.empty()) names += ' ';
        // The question lists the bare names separated by spaces, as in "a.cir b.cir".
        names += slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    }
    const std::string question = ComposeErrorText(kMsgDeleteFiles, MakeMessageArgs(names));
    // Anything but Yes, including closing the box, deletes nothing.
    if (win::MessageBox(ofn.hwndOwner, question.c_str(), "Delete File", win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return;
    for (const std::string& chosen : paths) {
        // Files are removed in the order chosen through their disk names; the first failure stops
        // the loop, so the files after it stay.
        if (std::remove(win::DiskFileName(chosen).c_str()) != 0) {
            // A file that stays must not pass for deleted.
            ReportMessage("Et", kMsgFileErrorBase + errno, chosen.c_str());
            return;
        }
    }
}

}  // namespace kq5
