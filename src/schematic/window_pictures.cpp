/*
 * Turns a window's drawing into a Windows metafile picture and runs the Picture dialog that edits
 * a schematic picture object's file, border, fill and line weight. CopyWindowPicture checks the
 * window kind and, for a file, asks for a ".WMF" name. It records the window through RecordWindow,
 * then passes the closed metafile to WritePlaceableMetafile or PutPictureOnClipboard. Schematic
 * pages are shrunk by a whole divisor to fit 16-bit metafile coordinates, while other windows draw
 * into a fixed 1200-unit square. RunPictureDialog hands PictureDlgProc a working copy, and the
 * item changes only on OK.
 */
#include "schematic/window_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analog/run_control.h"
#include "ui/color_dialog.h"
#include "ui/dialog_services.h"
#include "document/file_dialogs.h"
#include "ui/frame_state.h"
#include "ui/print_layout_services.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/file_units.h"
#include "platform/string_table.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/document_windows.h"
#include "document/file_names.h"
#include "document/schematic_item.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_mapping.h"
#include "platform/global_memory.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/metafile.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "plots/plot_view.h"
#include "schematic/schematic_render.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr int kPictureFilter = 10133;
// The logical square every non-schematic window is drawn into; it is also the picture rectangle of
// a schematic page whose index is out of range.
constexpr int kPlotPictureExtent = 1200;
// Metafile records and the placeable header hold 16-bit coordinates.
constexpr long kMetafileCoordinateLimit = 32767;

// Only these kinds are recorded; CopyWindowPicture returns early for any other window.
bool HasPicture(int kind)
{
    return IsSchematicKind(kind) || kind == kWindowAnalysis || kind == kWindowMonteCarlo || kind == kWindow3D ||
           kind == kWindowPerformance;
}

bool EndsWithWmf(const std::string& name)
{
    // The test ignores case, so "a.wmf" passes; a name under four characters fails before substr
    // is reached.
    return name.size() >= 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".WMF");
}

// The display metrics of the window's screen.
int DisplayCaps(WindowRecord* record, int index)
{
    // A null record gives a null window, so GetDC returns the whole screen's DC.
    win::HWND window = record ? record->window : nullptr;
    win::HDC dc = win::GetDC(window);
    const int value = win::GetDeviceCaps(dc, index);
    win::ReleaseDC(window, dc);
    return value;
}

// The name proposed for the file: the window's title, or for a plot the circuit's, as ".WMF".
std::string ProposedPictureName(WindowRecord* record)
{
    WindowRecord* named = record;
    // A plot takes the circuit window's title when run control has one; otherwise it keeps its
    // own.
    if (!IsSchematicKind(record->kind) && RunControl().circuitWindow) named = RunControl().circuitWindow;
    std::string name = GetRecordTitle(named);
    // An empty title falls back to "picture", so the proposal is never a bare extension.
    if (name.empty()) name = "picture";
    return ReplaceExtension(name, "WMF");
}

// The smallest whole divisor that brings the rectangle within the records' coordinates.
int PictureDivisor(const win::RECT& r)
{
    // Worked example: a largest coordinate of 70000 gives (70000 + 32766) / 32767 = 3, and 70000 /
    // 3 = 23333 fits. A value of 32767 gives 1. An all-zero rectangle is floored at 1, so the
    // divisor is never 0.
    const long largest = std::max({std::labs(r.left), std::labs(r.top), std::labs(r.right), std::labs(r.bottom), 1L});
    return static_cast<int>((largest + kMetafileCoordinateLimit - 1) / kMetafileCoordinateLimit);
}

// Draws the window into the recording DC; the picture's rectangle in its logical units.
win::RECT RecordWindow(WindowRecord* record, win::HDC metafile)
{
    win::RECT picture{0, 0, kPlotPictureExtent, kPlotPictureExtent};
    if (IsSchematicKind(record->kind)) {
        CircuitDocument& document = *record->document;
        const int page = PanePage(document);
        // The page extent is checked and the draw range reset before drawing.
        CheckPageExtent(record, page);
        ResetDrawRange(record);
        const bool known = page >= 0 && static_cast<std::size_t>(page) < document.pages.size();
        if (known) picture = document.pages[static_cast<std::size_t>(page)].extent;
        // Records and the box hold 16-bit coordinates: a page too large for them is recorded
        // at a smaller scale, whole, rather than with wrapped numbers.
        const int divisor = PictureDivisor(picture);
        // The divisor is set before anything is drawn, so every record of the page is scaled by
        // it.
        win::SetMetaFileCoordinateDivisor(metafile, divisor);
        DrawContext context;
        InitDrawContext(metafile, context, record, document.currentPane);
        context.page = page;
        DrawSchematicView(context);
        // The bounds are divided by the same divisor as the drawing so they match it. They are
        // then clamped to 0..32767 with right not left of left and bottom not above top, so the
        // box can never be inverted. Example: {0,0,70000,50000} with divisor 3 becomes
        // {0,0,23333,16666}.
        if (known) {
            // A coordinate divided by the divisor (at least 1) stays within its LONG.
            const auto divided = [divisor](win::LONG v) { return static_cast<win::LONG>(win::DivideCoordinate(v, divisor)); };
            picture = {divided(picture.left), divided(picture.top), divided(picture.right), divided(picture.bottom)};
            picture.left = std::clamp<long>(picture.left, 0, kMetafileCoordinateLimit);
            picture.top = std::clamp<long>(picture.top, 0, kMetafileCoordinateLimit);
            picture.right = std::clamp<long>(picture.right, picture.left, kMetafileCoordinateLimit);
            picture.bottom = std::clamp<long>(picture.bottom, picture.top, kMetafileCoordinateLimit);
        }
        return picture;
    }
    // Non-schematic drawings are mapped onto the 1200-unit square, and the returned rectangle
    // stays that square.
    win::SetWindowExtEx(metafile, kPlotPictureExtent, kPlotPictureExtent, nullptr);
    if (record->kind == kWindowAnalysis) {
        DrawWindowByType(record, metafile);
    } else if (const LayoutWindowServices* services = LayoutServicesOf(record->kind); services && services->draw) {
        services->draw(record, metafile, picture);
    }
    return picture;
}

void PutPictureOnClipboard(WindowRecord* record, win::HMETAFILE metafile, const win::RECT& picture)
{
    // In MM_ANISOTROPIC the extents give the picture's suggested size in HIMETRIC units, converted
    // here from the rectangle's size.
    win::METAFILEPICT block;
    block.mm = win::MM_ANISOTROPIC;
    block.xExt = PixelsToHimetricX(picture.right - picture.left);
    block.yExt = PixelsToHimetricY(picture.bottom - picture.top);
    block.hMF = metafile;
    win::HGLOBAL memory = win::GlobalAllocCopy(std::as_bytes(std::span(&block, 1)));
    // On either failure the memory block and the metafile are freed here, because nothing else
    // will own them.
    if (!memory || !win::OpenClipboard(Frame().frame)) {
        if (memory) win::GlobalFree(memory);
        win::DeleteMetaFile(metafile);
        return;
    }
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_METAFILEPICT, memory);
    win::CloseClipboard();
    (void)record;
}

// The Picture dialog's working copy.
struct PictureDialogData {
    WindowRecord* record = nullptr;
    SchematicItem* item = nullptr;
    int borderColor = 0;
    int fillColor = 0;
    ColorPaletteGroup border;
    ColorPaletteGroup fill;
};

void BrowsePicture(win::HWND dialog, PictureDialogData& d)
{
    std::string path = win::GetDlgItemText(dialog, kPictureFileField);
    std::string directory, name;
    // A plain dialog record owns the question, so the dialog's own record is left alone.
    WindowRecord* owner = NewWindowRecord(dialog, kWindowPlainDialog);
    // The field's text is passed as the starting path and is written back only when a file was
    // chosen.
    const int chosen = AskOpenFileName(owner, "Open Picture", std::string(LoadResString(kPictureFilter)), path, directory, name);
    FreeWindowRecord(owner);
    if (chosen) win::SetDlgItemText(dialog, kPictureFileField, path.c_str());
    (void)d;
}

win::INT_PTR PictureDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Unlike WM_INITDIALOG, the other cases check for data before using it.
    PictureDialogData* d = DialogData<PictureDialogData>(dialog, message, lParam);
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        SchematicItem& item = *d->item;
        win::SendDlgItemMessage(dialog, kPictureFileField, win::EM_LIMITTEXT, 260, 0);
        win::SetDlgItemText(dialog, kPictureFileField, GetAttributeText(&item, kAttrFile).c_str());
        d->borderColor = item.color;
        d->fillColor = item.fillColor;
        InitColorPalette(d->border, dialog, {"Border"}, 0, &d->borderColor, 1, kFirstBorderColorButton, 0);
        InitColorPalette(d->fill, dialog, {"Fill"}, 0, &d->fillColor, 1, kFirstFillColorButton, 0);
        d->border.checkBoxId = kPictureBorderNone;
        d->fill.checkBoxId = kPictureFillNone;
        // A "None" box starts checked when the item's style lacks the border or fill bit.
        d->border.noColor = !(item.style & kPictureBorder);
        d->fill.noColor = !(item.style & kStyleFill);
        win::CheckDlgButton(dialog, kPictureBorderNone, d->border.noColor ? win::BST_CHECKED : win::BST_UNCHECKED);
        win::CheckDlgButton(dialog, kPictureFillNone, d->fill.noColor ? win::BST_CHECKED : win::BST_UNCHECKED);
        win::HWND weight = win::GetDlgItem(dialog, kPictureWeight);
        for (const char* text : {"1", "2", "3"}) win::SendMessage(weight, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text));
        // The weight sits in the style bits from bit 2. Index 0..2 selects "1", "2" or "3".
        win::SendMessage(weight, win::CB_SETCURSEL, static_cast<win::WPARAM>((item.style & kPictureWeightMask) >> 2), 0);
        win::SetFocus(win::GetDlgItem(dialog, kPictureFileField));
        // FALSE keeps the focus set on the file field instead of the default control.
        return win::FALSE;
    }
    case win::WM_DRAWITEM: {
        if (!d) return win::FALSE;
        const auto& drawn = *reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        return DrawColorPaletteItem(d->border, drawn) || DrawColorPaletteItem(d->fill, drawn) ? win::TRUE : win::FALSE;
    }
    case win::WM_COMMAND: {
        if (!d) return win::FALSE;
        const int id = win::LOWORD(wParam);
        // Palette buttons are handled first and never reach the switch.
        if (OnColorPaletteClick(d->border, id) || OnColorPaletteClick(d->fill, id)) return win::TRUE;
        switch (id) {
        case kPictureBrowse:
            BrowsePicture(dialog, *d);
            return win::TRUE;
        case win::IDOK: {
            SchematicItem& item = *d->item;
            SetAttribute(d->record, &item, kAttrFile, win::GetDlgItemText(dialog, kPictureFileField));
            // Only the fill, border and weight bits are cleared; every other style bit is kept.
            std::uint16_t style = item.style & ~(kStyleFill | kPictureBorder | kPictureWeightMask);
            if (win::IsDlgButtonChecked(dialog, kPictureFillNone) != win::BST_CHECKED) style |= kStyleFill;
            if (win::IsDlgButtonChecked(dialog, kPictureBorderNone) != win::BST_CHECKED) style |= kPictureBorder;
            // CB_GETCURSEL gives -1 when nothing is selected, and the clamp turns that into weight
            // 0. Index 2 becomes 2 << 2 = 8 within the mask.
            const long weight = static_cast<long>(win::SendDlgItemMessage(dialog, kPictureWeight, win::CB_GETCURSEL, 0, 0));
            style |= static_cast<std::uint16_t>((std::clamp<long>(weight, 0, 2) << 2) & kPictureWeightMask);
            item.style = style;
            // Both colors are stored as single bytes.
            item.color = static_cast<std::uint8_t>(d->borderColor);
            item.fillColor = static_cast<std::uint8_t>(d->fillColor);
            CloseDialog(dialog, win::IDOK);
            return win::TRUE;
        }
        default:
            // All other ids, including Cancel, go to the shared cancel-or-help handling.
            return CancelOrHelp(dialog, win::LOWORD(wParam), kPictureDialogTemplate);
        }
    }
    default:
        return win::FALSE;
    }
}

}  // namespace

// The result is pixels × screen width in mm × 100 / horizontal resolution, which gives hundredths
// of a millimetre. Example: 1000 pixels on a 1920-pixel, 508 mm screen gives 26458. The max guards
// against a zero resolution.
long PixelsToHimetricX(long pixels)
{
    const long res = std::max(DisplayCaps(nullptr, win::HORZRES), 1);
    return pixels * 100 * DisplayCaps(nullptr, win::HORZSIZE) / res;
}

long PixelsToHimetricY(long pixels)
{
    const long res = std::max(DisplayCaps(nullptr, win::VERTRES), 1);
    return pixels * 100 * DisplayCaps(nullptr, win::VERTSIZE) / res;
}

int WritePlaceableMetafile(win::HMETAFILE metafile, const std::string& fileName, const win::RECT& bounds,
                           int unitsPerInch)
{
    // The header's units-per-inch is a WORD, hence the clamp. Empty bytes mean the conversion
    // failed, so 0 is returned and the file is left alone.
    const std::vector<win::BYTE> bytes =
        win::PlaceableMetaFileBytes(metafile, bounds, static_cast<win::WORD>(std::clamp(unitsPerInch, 0, 0xFFFF)));
    if (bytes.empty()) return 0;
    // A failed write leaves an existing picture as it was.
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Returns 1 once written; on failure the error is reported and 0 returned.
    if (const int status = ReplaceFileBytes(fileName, data); status != 0) {
        ReportFileWriteFailure(fileName, status);
        return 0;
    }
    return 1;
}

void CopyWindowPicture(WindowRecord* record, int command)
{
    if (record == nullptr || !HasPicture(record->kind)) return;
    // A schematic window without a document has nothing to draw.
    if (IsSchematicKind(record->kind) && !record->document) return;
    std::string file;
    if (command == cmd::kCopyWindowToWmfFile) {
        file = ProposedPictureName(record);
        // Any extension passes the dialog; only a ".WMF" name is written.
        if (FileDialogByKind(record, file, 2, LoadResString(kPictureFilter), kFileKindPicture) < 0) return;
        if (!EndsWithWmf(file)) return;
    }
    // A null file name makes the metafile in memory; it is written out only afterwards.
    win::HDC metafile = win::CreateMetaFile(nullptr);
    if (metafile == nullptr) return;
    const win::RECT picture = RecordWindow(record, metafile);
    win::HMETAFILE bits = win::CloseMetaFile(metafile);
    if (bits == nullptr) return;
    if (command == cmd::kCopyWindowToWmfFile) {
        // The window's horizontal pixels per inch become the header's units per inch, so one
        // logical unit is taken as one pixel of that screen.
        WritePlaceableMetafile(bits, file, picture, DisplayCaps(record, win::LOGPIXELSX));
        // On the file path the metafile is deleted whatever the write returned; the clipboard path
        // passes it on instead.
        win::DeleteMetaFile(bits);
    } else {
        PutPictureOnClipboard(record, bits, picture);
    }
    if (record->window) win::InvalidateRect(record->window, nullptr, 1);
}

int RunPictureDialog(WindowRecord* record, SchematicItem* item)
{
    if (record == nullptr || item == nullptr) return 0;
    PictureDialogData d;
    d.record = record;
    d.item = item;
    // Any result other than OK returns 0 and leaves the record unmarked.
    if (RunDialogParam(record->window, kPictureDialogTemplate, PictureDlgProc, reinterpret_cast<win::LPARAM>(&d)) !=
        win::IDOK)
        return 0;
    // Erased first: what the object showed before (another picture, the missing-file notice)
    // is not wholly covered by what it shows now.
    RedrawWindowPartsDefault(record);
    // OK always marks the window changed, even when no field was altered.
    record->changed = 1;
    MarkModified(record);
    return 1;
}

}  // namespace kq5
