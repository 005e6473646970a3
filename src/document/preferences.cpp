/*
 * Runs the preferences dialog and keeps the preference values that go with it: operational and
 * printout options, number formats, the node recalc threshold, the palette, and the default
 * colours and fonts of circuits, analyses, Monte Carlo and 3D graphs, plus the colours and fonts
 * of each open circuit window. BuildPreferenceRows lays these out as a flat vector of rows, where
 * group rows own the children that follow them, and VisiblePreferenceRows drops the children of
 * collapsed groups to fill the owner-drawn list. Each row edits a working FontSpec copy.
 * ConfirmPreferences writes the copies back to PreferenceSettings, to Settings or to the document
 * fields they point at, and Cancel drops them. PreferencesSection reads and writes the same values
 * as keys of a settings section. SetPreferenceDefaults sets the starting values.
 */
#include "document/preferences.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "ui/dialog_services.h"
#include "ui/color_dialog.h"
#include "ui/color_table.h"
#include "ui/preference_values.h"
#include "ui/program_settings.h"
#include "ui/settings_font.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "core/format.h"
#include "core/key_file.h"
#include "platform/common_dialogs_color.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/font_select.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/system.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "platform/win_messages.h"
#include "platform/window.h"

namespace kq5 {

// Settings key names of the named attributes, indexed like defaultAttributes: the Child targets
// below and the loops over kNamedAttributeCount use the same index for both.
const std::array<const char*, 51> ColorKeyNames = {
    "Component", "Wire", "Node Number", "Select", "Pin", "Select Box", "Node Voltage", "Grid Text", "Text Area",
    "Circuit Object", "MC Bar Front", "Digital Path", "Analysis Grid", "Analysis Graph Background", "Analysis Text",
    "Attribute Text", "Waveform 1", "Waveform 2", "Waveform 3", "Waveform 4", "Waveform 5", "Waveform 6",
    "Waveform 7", "Waveform 8", "Waveform 9", "Waveform 10", "Help Bar Text", "Analysis Object",
    "Analysis Window Background", "Digital 0", "Digital R", "Digital F", "Digital 1", "Digital X", "Digital Z",
    "MC Font", "MC Grid", "MC Graph Background", "MC Bar Top/Side", "MC Window Background", "3D Font", "3D Grid",
    "3D Wire Grid Color", "3D Window Background", "3D X Axis Plain Color", "3D Y Axis Plain Color",
    "3D Z Axis Plain Color", "Text Area Comment", "Circuit Background", "Text Area Background", "Title Block"};

namespace {

// The option bits in the order of the check boxes 19700 to 19711, then 19715 and 19716.
constexpr std::array<std::uint32_t, 14> kOptionBits = {
    kOptionSound,         kOptionFileWarning,   kOptionQuitWarning,      kOptionFloatingNodes, kOptionTextIncrement,
    kOptionNodeSnap,      kOptionSelectMode,    kOptionAutoShowModel,    kOptionLockToolBar,   kOptionPrintBackground,
    kOptionRubberbanding, kOptionInertialCancellation, kOptionTimeStamp, kOptionDateStamp};

// Maps an index into kOptionBits to its check box: 0 to 11 are consecutive from kFirstOptionBox,
// and 12 and 13 go to the time stamp box and the one after it.
int OptionBoxId(int i) { return i < 12 ? kFirstOptionBox + i : kTimeStampBox + (i - 12); }

// Returns the string for format i, where i runs from 0 to kFormatCount - 1, in the same order as
// kFormatKeys and the dialog's format fields. The array is rebuilt on each call, but its pointers
// go into the PreferenceSettings object, so writes through them last.
std::string* FormatField(int i)
{
    PreferenceValues& p = PreferenceSettings();
    std::array<std::string*, kFormatCount> formats = {&p.tagFormat,       &p.nodeVoltageFormat, &p.operatingPointFormat,
                                                      &p.scaleFormat,     &p.valueFormat,       &p.pathDelayFormat,
                                                      &p.calculatorFormat};
    return formats[static_cast<std::size_t>(i)];
}
// Settings keys of the format strings, indexed like FormatField.
constexpr std::array<const char*, kFormatCount> kFormatKeys = {"TagFormat",   "NodeVoltageFormat", "OperatingPointFormat",
                                                               "ScaleFormat", "ValueFormat",       "PathDelayFormat",
                                                               "CalculatorFormat"};
// Index of valueFormat in FormatField's order, the only format that NormalizeFormatText reads as
// width.decimals, as in the default "5.3".
constexpr int kValueFormatIndex = 4;

// Expand or collapse state of the list's groups, kept in a function-local static so that it
// outlives a single run of the dialog and the next run opens the same way.
struct Groups {
    std::map<const CircuitDocument*, bool> windows;  // open flags of the window groups
    bool circuit = false;
    bool analysis = false;
    bool monteCarlo = false;
    bool graph3d = false;
    int lastRow = 0;  // the row selected when the dialog was last closed
};
// The one Groups object shared by the dialog, BuildPreferenceRows and
// ResetPreferenceGroupsForTests.
Groups& DefaultGroups()
{
    static Groups groups;
    return groups;
}

// One fixed child row of a defaults group: its label, what it edits and its kRow flags.
struct Child {
    const char* text;
    // Index into defaultAttributes and ColorKeyNames, for example 48 is "Circuit Background". It
    // is -1 for the check box rows, which keep a bool in work.color instead.
    int target;
    unsigned flags;
};

// Short names for the flags of a colour-only row and of a colour-and-font row.
constexpr unsigned kC = kRowColor;
constexpr unsigned kCF = kRowColor | kRowFont;

// The order here must match CircuitFields, because CopyDefaultCircuitAttributes and
// AddWindowGroups pair both arrays by position.
constexpr std::array<Child, 16> kCircuitChildren = {{{"Background", 48, kC},
                                                    {"Grid Text", 7, kCF},
                                                    {"Graphical Object", 9, kC},
                                                    {"Text Area Background", 49, kC},
                                                    {"Text Area Text", 8, kCF | kRowFixedPitch},
                                                    {"Text Area Comment", 47, kC},
                                                    {"Title Block", 50, kCF},
                                                    {"Component", 0, kCF},
                                                    {"Attribute Text", 15, kCF},
                                                    {"Wire", 1, kC},
                                                    {"Digital Path Color", 11, kC},
                                                    {"Select", 3, kC},
                                                    {"Node Number", 2, kCF},
                                                    {"Node Voltage", 6, kCF},
                                                    {"Pin Connection", 4, kC},
                                                    {"Select Box", 5, kC}}};
// The two -1 rows are check boxes whose state is taken from and given back to sameYScales and
// scaleColor.
constexpr std::array<Child, 23> kAnalysisChildren = {{{"Object", 27, kC},
                                                     {"Grid", 12, kC},
                                                     {"Graph Background", 13, kC},
                                                     {"Window Background", 28, kC},
                                                     {"Font ", 14, kCF},
                                                     {"Same Y Scales", -1, kRowSameYScales},
                                                     {"Scale Color", -1, kRowScaleColor},
                                                     {"Waveform 1", 16, kC},
                                                     {"Waveform 2", 17, kC},
                                                     {"Waveform 3", 18, kC},
                                                     {"Waveform 4", 19, kC},
                                                     {"Waveform 5", 20, kC},
                                                     {"Waveform 6", 21, kC},
                                                     {"Waveform 7", 22, kC},
                                                     {"Waveform 8", 23, kC},
                                                     {"Waveform 9", 24, kC},
                                                     {"Waveform 10", 25, kC},
                                                     {"Digital 0", 29, kC},
                                                     {"Digital R", 30, kC},
                                                     {"Digital F", 31, kC},
                                                     {"Digital 1", 32, kC},
                                                     {"Digital X", 33, kC},
                                                     {"Digital Z", 34, kC}}};
// Monte Carlo and 3D fonts are marked TrueType only, so FontClick limits the font chooser to
// TrueType faces.
constexpr std::array<Child, 6> kMonteCarloChildren = {{{"Font", 35, kCF | kRowTrueType},
                                                       {"Grid", 36, kC},
                                                       {"Bar Front", 10, kC},
                                                       {"Bar Top/Side", 38, kC},
                                                       {"Graph Background", 37, kC},
                                                       {"Window Background", 39, kC}}};
constexpr std::array<Child, 7> kGraph3dChildren = {{{"Font", 40, kCF | kRowTrueType},
                                                    {"Grid Color", 41, kC},
                                                    {"Wire Grid Color", 42, kC},
                                                    {"X Axis Plain Color", 44, kC},
                                                    {"Y Axis Plain Color", 45, kC},
                                                    {"Z Axis Plain Color", 46, kC},
                                                    {"Window Background", 43, kC}}};

// Appends a group row and then one row per child. The children record the group's index as parent,
// which is how VisiblePreferenceRows and the drawing code find their group.
template <std::size_t N>
void AddGroup(std::vector<PreferenceRow>& rows, const char* text, bool* expanded, const std::array<Child, N>& children)
{
    PreferenceRow group;
    group.text = text;
    group.flags = kRowGroup;
    group.expanded = expanded;
    // The child count is used later to scroll an expanded group into view.
    group.children = static_cast<int>(N);
    rows.push_back(group);
    // The group's index is taken after the push, so it is the index of the row just added.
    const int parent = static_cast<int>(rows.size()) - 1;
    const PreferenceValues& p = PreferenceSettings();
    for (std::size_t i = 0; i < N; ++i) {
        PreferenceRow row;
        row.text = children[i].text;
        row.target = children[i].target;
        row.flags = children[i].flags;
        row.parent = parent;
        // Only the final child is flagged, so it gets the corner glyph and a shortened stem.
        row.lastChild = i + 1 == N;
        // The working copy starts from the stored default. The check box rows instead hold 1 or 0
        // in work.color.
        if (row.target >= 0) row.work = p.defaultAttributes[static_cast<std::size_t>(row.target)];
        else if (row.flags & kRowSameYScales) row.work.color = p.sameYScales ? 1 : 0;
        else if (row.flags & kRowScaleColor) row.work.color = p.scaleColor ? 1 : 0;
        rows.push_back(row);
    }
}

// The fields of a schematic document that the circuit rows edit, in the order of
// kCircuitChildren: a font (whose colour counts) or a colour.
struct CircuitField {
    // Exactly one of font and color is set. A font field also carries the colour, so the row's
    // whole FontSpec goes into it.
    FontSpec* font;
    std::int32_t* color;
};
// Returns pointers into doc in the order of kCircuitChildren. The pointers stay valid only as long
// as doc does.
std::array<CircuitField, kCircuitChildren.size()> CircuitFields(CircuitDocument& doc)
{
    return {{{nullptr, &doc.backgroundColor},
             {&doc.gridTextFont, nullptr},
             {&doc.circuitObjectFont, nullptr},
             {nullptr, &doc.textBackgroundColor},
             {&doc.numOutFont, nullptr},
             {nullptr, &doc.textCommentColor},
             {&doc.titleBlockFont, nullptr},
             {&doc.componentFont, nullptr},
             {&doc.attributeFont, nullptr},
             {&doc.wireFont, nullptr},
             {nullptr, &doc.digitalPathColor},
             {&doc.selectFont, nullptr},
             {&doc.nodeNumberFont, nullptr},
             {&doc.nodeVoltageFont, nullptr},
             {&doc.pinFont, nullptr},
             {&doc.boxRegionFont, nullptr}}};
}

// The rows of one open window: its own colours and fonts.
void AddWindowGroups(std::vector<PreferenceRow>& rows)
{
    // Only records that have both a window and a document, and that are schematic or text circuit
    // windows, get a group. Other kinds are skipped.
    for (const auto& owned : WindowRecords().records) {
        WindowRecord* record = owned.get();
        // Also skips null records, so every later use of record and doc is on a live object.
        if (!record || !record->window || !record->document) continue;
        if (record->kind != kWindowSchematic && record->kind != kWindowTextCircuit) continue;
        CircuitDocument& doc = *record->document;
        struct WindowChild {
            const char* text;
            FontSpec* font;
            std::int32_t* color;
            unsigned flags;
        };
        std::vector<WindowChild> children;
        std::string title;
        // Schematic windows reuse the labels and flags of the circuit defaults and pair them with
        // CircuitFields. Text windows get three rows of their own.
        if (record->kind == kWindowSchematic) {
            // The "[+]" prefix lets PreferenceRowText switch it to "[-]" and lets FitRowLabel keep
            // it while the path is shortened.
            title = "[+]" + GetRecordTitle(record) + " Circuit";
            const auto fields = CircuitFields(doc);
            for (std::size_t i = 0; i < fields.size(); ++i)
                children.push_back({kCircuitChildren[i].text, fields[i].font, fields[i].color, kCircuitChildren[i].flags});
        } else {
            title = "[+]" + GetRecordTitle(record) + " Text/Spice";
            children = {{"Text Area Comment", nullptr, &doc.textCommentColor, kC},
                        {"Window Text", &doc.numOutFont, nullptr, kCF | kRowFixedPitch},
                        {"Text Background", nullptr, &doc.textBackgroundColor, kC}};
        }
        PreferenceRow group;
        group.text = title;
        group.flags = kRowGroup;
        // The expanded flag is keyed by document. operator[] creates it as false on first use, so
        // a new window's group starts collapsed, and windows that share a document share the flag.
        group.expanded = &DefaultGroups().windows[&doc];
        group.children = static_cast<int>(children.size());
        rows.push_back(group);
        const int parent = static_cast<int>(rows.size()) - 1;
        for (std::size_t i = 0; i < children.size(); ++i) {
            PreferenceRow row;
            row.text = children[i].text;
            row.flags = children[i].flags;
            row.parent = parent;
            row.lastChild = i + 1 == children.size();
            // These rows write back through the pointers in ConfirmPreferences rather than through
            // a defaults index. A colour-only row copies just the integer colour, narrowed to a
            // byte, into its work.
            row.fontTarget = children[i].font;
            row.intTarget = children[i].color;
            if (row.fontTarget) row.work = *row.fontTarget;
            else row.work.color = static_cast<std::uint8_t>(*row.intTarget);
            rows.push_back(row);
        }
    }
}

// State of one run of the dialog. It lives on RunPreferencesDialog's stack and is reached from the
// dialog procedure through DWLP_USER.
struct PreferencesDialog {
    std::vector<PreferenceRow> rows;
    std::vector<int> visible;
    int current = 0;  // row index
    // The palette button last drawn as the current colour, or -1 if none. DrawPaletteButton is
    // given it so the old highlight can be cleared.
    int lastDrawn = -1;
    win::HFONT sampleFont = nullptr;
};

// The sample shows the row's font: a new font for it, the old one deleted once replaced.
void UpdateSample(win::HWND dialog, PreferencesDialog& d)
{
    // The sample control is optional. Without it nothing is created, so no font leaks.
    win::HWND sample = win::GetDlgItem(dialog, kPreferencesSample);
    if (!sample) return;
    const PreferenceRow& row = d.rows[static_cast<std::size_t>(d.current)];
    // A row without a font flag sends a null font, which returns the control to its default font.
    win::HFONT font = (row.flags & kRowFont) ? CreateFontFromSpec(row.work) : nullptr;
    win::SendMessage(sample, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(font), 0);
    // The old font is deleted only after the control has been given the new one, so the control
    // never holds a deleted handle.
    if (d.sampleFont) win::DeleteObject(d.sampleFont);
    d.sampleFont = font;
    win::InvalidateRect(sample, nullptr, win::TRUE);
}

// The pointer stored at WM_INITDIALOG. Messages sent before that see whatever DWLP_USER held,
// which is why the handlers check for null.
PreferencesDialog* DialogOf(win::HWND dialog)
{
    return reinterpret_cast<PreferencesDialog*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
}

// Rebuilds the list from the visible rows and keeps d.current selected if it is still visible.
// Otherwise it falls back to the first visible row, and d.current follows the selection.
void FillList(win::HWND dialog, PreferencesDialog& d)
{
    d.visible = VisiblePreferenceRows(d.rows);
    win::HWND list = win::GetDlgItem(dialog, kPreferencesList);
    win::SendMessage(list, win::LB_RESETCONTENT, 0, 0);
    int selection = 0;
    for (std::size_t i = 0; i < d.visible.size(); ++i) {
        const std::string text = PreferenceRowText(d.rows[static_cast<std::size_t>(d.visible[i])]);
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
        // visible holds row indexes, so the list position of the current row is i, not the row
        // index.
        if (d.visible[i] == d.current) selection = static_cast<int>(i);
    }
    win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(selection), 0);
    // With nothing visible, current is set to 0 and the listbox gets a selection of 0.
    d.current = d.visible.empty() ? 0 : d.visible[static_cast<std::size_t>(selection)];
}

// Shows or hides a control by id. Ids that the template does not have are ignored.
void Show(win::HWND dialog, int id, bool show)
{
    if (win::HWND item = win::GetDlgItem(dialog, id)) win::ShowWindow(item, show ? win::SW_SHOW : win::SW_HIDE);
}

// Switches the right-hand page to the controls the current row's flags call for, then refreshes
// the palette highlight and the font sample.
void ShowPage(win::HWND dialog, PreferencesDialog& d)
{
    const PreferenceRow& row = d.rows[static_cast<std::size_t>(d.current)];
    const unsigned f = row.flags;
    for (int i = 0; i < 12; ++i) Show(dialog, kFirstOptionBox + i, f & kRowOptions);
    Show(dialog, kTimeStampBox, f & kRowPrintout);
    Show(dialog, kDateStampBox, f & kRowPrintout);
    for (int i = 0; i < kFormatCount; ++i) {
        Show(dialog, kFirstFormatLabel + i, f & kRowFormats);
        Show(dialog, kFirstFormatField + i, f & kRowFormats);
    }
    Show(dialog, kRecalcField, f & kRowRecalc);
    Show(dialog, kRecalcLabel, f & kRowRecalc);
    const bool color = (f & kRowColor) != 0;
    // A colour row shows every palette button. The Palettes row hides the buttons below
    // kFirstPaletteColor and shows the rest for editing.
    for (int i = 0; i < kPaletteButtonCount; ++i)
        Show(dialog, kFirstPaletteButton + i, color && (i >= kFirstPaletteColor || !(f & kRowPalette)));
    // The font button is shown on colour-only rows as well, but it is enabled only for font rows.
    Show(dialog, kPreferencesFontButton, color || (f & kRowFont));
    Show(dialog, kPreferencesSample, f & kRowFont);
    win::EnableWindow(win::GetDlgItem(dialog, kPreferencesFontButton), (f & kRowFont) ? win::TRUE : win::FALSE);
    Show(dialog, kScaleColorBox, f & kRowScaleColor);
    Show(dialog, kSameYScaleBox, f & kRowSameYScales);
    // Check box rows keep their state in work.color, so the boxes are set from the row rather than
    // from PreferenceSettings.
    if (f & kRowScaleColor) win::CheckDlgButton(dialog, kScaleColorBox, row.work.color ? 1 : 0);
    if (f & kRowSameYScales) win::CheckDlgButton(dialog, kSameYScaleBox, row.work.color ? 1 : 0);
    // Repaints the button that last had the highlight and the one for the row's colour, so that
    // the marker moves. work.color is taken as a palette button offset.
    if (d.lastDrawn >= 0)
        if (win::HWND b = win::GetDlgItem(dialog, kFirstPaletteButton + d.lastDrawn)) win::InvalidateRect(b, nullptr, win::FALSE);
    if (color && !(f & kRowPalette))
        if (win::HWND b = win::GetDlgItem(dialog, kFirstPaletteButton + row.work.color)) win::InvalidateRect(b, nullptr, win::FALSE);
    UpdateSample(dialog, d);
}

// The palette buttons and the palette edit are set up before any row is shown, because ShowPage
// and WM_DRAWITEM draw those buttons.
void InitPreferences(win::HWND dialog, PreferencesDialog& d)
{
    CreatePaletteButtons(dialog, 0, kFirstPaletteButton);
    BeginPaletteEdit(dialog);
    d.rows = BuildPreferenceRows();
    Groups& g = DefaultGroups();
    // The rows can differ from the last run as windows open and close, so the saved row is clamped
    // into range. It may then name a different row.
    d.current = std::clamp(g.lastRow, 0, static_cast<int>(d.rows.size()) - 1);
    const PreferenceRow& last = d.rows[static_cast<std::size_t>(d.current)];
    // A remembered child of a collapsed group would not be in the list, so its group is selected
    // instead.
    if (last.parent >= 0 && !*d.rows[static_cast<std::size_t>(last.parent)].expanded) d.current = last.parent;
    FillList(dialog, d);
    // Each of the 14 boxes is checked from its bit in kOptionBits. Options and printout boxes
    // share one loop through OptionBoxId.
    const std::uint32_t options = Settings().operationalOptions;
    for (int i = 0; i < 14; ++i) win::CheckDlgButton(dialog, OptionBoxId(i), (options & kOptionBits[static_cast<std::size_t>(i)]) ? 1 : 0);
    for (int i = 0; i < kFormatCount; ++i) {
        win::SendDlgItemMessage(dialog, kFirstFormatField + i, win::EM_LIMITTEXT, kFormatTextMax, 0);
        win::SetDlgItemText(dialog, kFirstFormatField + i, FormatField(i)->c_str());
    }
    win::SetDlgItemInt(dialog, kRecalcField, static_cast<win::UINT>(PreferenceSettings().nodeRecalc), win::FALSE);
    ShowPage(dialog, d);
}

// Copies every row's working value to its destination, reads back the check boxes, formats and
// threshold, commits the palette and repaints every window so the new colours show.
void ConfirmPreferences(win::HWND dialog, PreferencesDialog& d)
{
    PreferenceValues& p = PreferenceSettings();
    for (const PreferenceRow& row : d.rows) {
        // The check box rows are tested first because their target is -1 and they have no
        // pointers. The remaining rows go to a defaults entry, a document font or a document
        // colour, in that order.
        if (row.flags & kRowSameYScales) p.sameYScales = row.work.color != 0;
        else if (row.flags & kRowScaleColor) p.scaleColor = row.work.color != 0;
        else if (row.target >= 0) p.defaultAttributes[static_cast<std::size_t>(row.target)] = row.work;
        else if (row.fontTarget) *row.fontTarget = row.work;
        else if (row.intTarget) *row.intTarget = row.work.color;
    }
    // Options are rebuilt from the boxes alone, so bits that are not in kOptionBits end up
    // cleared.
    std::uint32_t options = 0;
    for (int i = 0; i < 14; ++i)
        if (win::IsDlgButtonChecked(dialog, OptionBoxId(i))) options |= kOptionBits[static_cast<std::size_t>(i)];
    Settings().operationalOptions = options;
    for (int i = 0; i < kFormatCount; ++i) {
        // Text is cut to kFormatTextMax, matching the EM_LIMITTEXT set at init, and then
        // normalised. Only valueFormat keeps a width.decimals form.
        std::string text = win::GetDlgItemText(dialog, kFirstFormatField + i);
        if (text.size() > kFormatTextMax) text.resize(kFormatTextMax);
        *FormatField(i) = NormalizeFormatText(text, i == kValueFormatIndex);
    }
    win::BOOL ok = win::FALSE;
    // The field is read as signed. If it does not parse, the old nodeRecalc stays.
    const int recalc = static_cast<int>(win::GetDlgItemInt(dialog, kRecalcField, &ok, win::TRUE));
    if (ok) p.nodeRecalc = recalc;
    // Makes the edited palette entries permanent. Cancel calls EndPaletteEdit instead.
    CommitPaletteEdit();
    for (const auto& record : WindowRecords().records)
        if (record && record->window) win::InvalidateRect(record->window, nullptr, win::TRUE);
}

// A window's group row names the window by its whole path, wider than the list: its middle
// gives way to "...", so that the file's name and the kind of the group at the end stay readable.
void FitRowLabel(win::HDC dc, std::string& label, int width)
{
    // Measures with the font that is selected into dc, the one the row is drawn with.
    const auto fits = [&](const std::string& text) {
        win::SIZE size{};
        win::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx <= width;
    };
    // A "[+]" or "[-]" prefix of 3 characters is kept in front of the ellipsis.
    const std::size_t keep = label.rfind("[+]", 0) == 0 || label.rfind("[-]", 0) == 0 ? 3 : 0;
    // Labels that already fit, or that have at most 4 characters after the prefix, are left alone.
    if (fits(label) || label.size() <= keep + 4) return;
    std::string tail = label.substr(keep);
    // Drops one character at a time from the front of the rest until prefix + "..." + rest fits.
    // For example "[+]C:\a\b\file Circuit" can become "[+]...\file Circuit". If nothing fits, the
    // label is unchanged and DT_END_ELLIPSIS trims it when drawn.
    while (tail.size() > 1) {
        tail.erase(0, 1);
        const std::string shorter = label.substr(0, keep) + "..." + tail;
        if (fits(shorter)) {
            label = shorter;
            return;
        }
    }
}

// One row of the list: a child indented behind a branch of the tree (a corner for the last
// child); a row with a colour ends in a swatch of the colour it will get.
void DrawPreferenceRow(const PreferencesDialog& d, const win::DRAWITEMSTRUCT& item)
{
    // Draws one listbox item: the selection background and system colours, branch lines for a
    // child, and the label, which FitRowLabel shortens.
    win::HDC dc = item.hDC;
    const bool selected = (item.itemState & win::ODS_SELECTED) != 0;
    const auto index = static_cast<std::size_t>(item.itemID);
    // Drawn only for a real item within visible and for a full draw or selection change. A
    // focus-only change just toggles the focus rectangle below.
    if (item.itemID != static_cast<win::UINT>(-1) && index < d.visible.size() && (item.itemAction & (win::ODA_DRAWENTIRE | win::ODA_SELECT))) {
        const PreferenceRow& row = d.rows[static_cast<std::size_t>(d.visible[index])];
        const win::RECT& r = item.rcItem;
        win::FillRect(dc, &r, win::GetSysColorBrush(selected ? win::COLOR_HIGHLIGHT : win::COLOR_WINDOW));
        const win::COLORREF ink = win::GetSysColor(selected ? win::COLOR_HIGHLIGHTTEXT : win::COLOR_WINDOWTEXT);
        std::string label = PreferenceRowText(row);
        int x = r.left + 2;
        if (row.parent >= 0) {
            // Drops the first character of the text PreferenceRowText prefixed to the child,
            // because the branch is drawn with lines instead.
            label.erase(0, 1);
            const int stem = x + 6, middle = (r.top + r.bottom) / 2;
            win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, ink);
            win::HGDIOBJ old = win::SelectObject(dc, pen);
            win::MoveToEx(dc, stem, r.top, nullptr);
            // The stem runs the full height for a middle child. For the last child it stops just
            // past the middle, which with the 7-pixel tick forms a corner. With r.left = 0, the
            // stem is at x = 8 and the text starts at 18.
            win::LineTo(dc, stem, row.lastChild ? middle + 1 : r.bottom);
            win::MoveToEx(dc, stem, middle, nullptr);
            win::LineTo(dc, stem + 7, middle);
            win::SelectObject(dc, old);
            win::DeleteObject(pen);
            x = stem + 10;
        }
        win::RECT textRect{x, r.top, r.right - 2, r.bottom};
        // Fitted to the text rectangle, which is narrower for children by their indent.
        FitRowLabel(dc, label, textRect.right - textRect.left);
        win::SetBkMode(dc, win::TRANSPARENT);
        win::SetTextColor(dc, ink);
        win::DrawText(dc, label.c_str(), static_cast<int>(label.size()), &textRect,
                      win::DT_LEFT | win::DT_VCENTER | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_END_ELLIPSIS);
    }
    if (item.itemState & win::ODS_FOCUS) win::DrawFocusRect(dc, &item.rcItem);
}

// Invalidates just the selected item's rectangle, so the listbox redraws that row through
// WM_DRAWITEM after its colour or font changes.
void RedrawCurrentRow(win::HWND dialog)
{
    win::HWND list = win::GetDlgItem(dialog, kPreferencesList);
    win::RECT r;
    // LB_GETCURSEL returns a negative value when nothing is selected, and then nothing is
    // invalidated.
    const win::LRESULT at = win::SendMessage(list, win::LB_GETCURSEL, 0, 0);
    if (at >= 0 && win::SendMessage(list, win::LB_GETITEMRECT, static_cast<win::WPARAM>(at), reinterpret_cast<win::LPARAM>(&r)) != win::LB_ERR)
        win::InvalidateRect(list, &r, win::FALSE);
}

// Handles a click on palette button index. On the Palettes row it edits that palette entry. On a
// colour row it picks the entry as the row's colour. Other rows ignore it.
void PaletteClick(win::HWND dialog, PreferencesDialog& d, int index)
{
    PreferenceRow& row = d.rows[static_cast<std::size_t>(d.current)];
    // The colour chooser starts at the entry's current colour and shares customColors with the
    // stored preferences, so the custom colours it edits last across runs.
    if (row.flags & kRowPalette) {
        win::CHOOSECOLOR cc;
        cc.hwndOwner = dialog;
        cc.rgbResult = PaletteColor(index, true);
        cc.lpCustColors = reinterpret_cast<win::CustomColors*>(&PreferenceSettings().customColors);
        cc.Flags = win::CC_FULLOPEN | win::CC_RGBINIT;
        if (win::ChooseColor(&cc)) {
            SetEditedPaletteEntry(index, cc.rgbResult, dialog);
            if (win::HWND b = win::GetDlgItem(dialog, kFirstPaletteButton + index)) win::InvalidateRect(b, nullptr, win::FALSE);
        }
        return;
    }
    // Rows without a colour, such as options or formats, do nothing on a palette click.
    if (!(row.flags & kRowColor)) return;
    // The old button is invalidated before the colour changes, since afterwards the index of the
    // old highlight would be lost.
    if (win::HWND b = win::GetDlgItem(dialog, kFirstPaletteButton + row.work.color)) win::InvalidateRect(b, nullptr, win::FALSE);
    row.work.color = static_cast<std::uint8_t>(index);
    if (win::HWND b = win::GetDlgItem(dialog, kFirstPaletteButton + index)) win::InvalidateRect(b, nullptr, win::FALSE);
    // The sample takes its text colour from WM_CTLCOLORSTATIC, so repainting it shows the new
    // colour.
    if (win::HWND sample = win::GetDlgItem(dialog, kPreferencesSample)) win::InvalidateRect(sample, nullptr, win::TRUE);
    RedrawCurrentRow(dialog);
}

// Opens the font chooser on a copy of the row's work and limits it by the row's flags. Only a
// confirmed choice changes any row.
void FontClick(win::HWND dialog, PreferencesDialog& d)
{
    PreferenceRow& row = d.rows[static_cast<std::size_t>(d.current)];
    if (!(row.flags & kRowFont)) return;
    // Colour rows let the chooser edit the colour too. Fixed-pitch and TrueType flags narrow the
    // faces it offers.
    unsigned options = (row.flags & kRowColor) ? kFontWithColor : 0;
    if (row.flags & kRowFixedPitch) options |= kFontFixedPitchOnly;
    if (row.flags & kRowTrueType) options |= kFontTrueTypeOnly;
    FontSpec spec = row.work;
    if (!ChooseSettingsFont(dialog, spec, options)) return;
    // The node voltages are drawn in the node numbers' font: a font chosen on the "Node Voltage"
    // row goes to the row just above it, its colour stays with the row.
    if (row.text == "Node Voltage" && d.current > 0 && d.rows[static_cast<std::size_t>(d.current - 1)].text == "Node Number") {
        PreferenceRow& numbers = d.rows[static_cast<std::size_t>(d.current - 1)];
        const std::uint8_t keep = numbers.work.color;
        numbers.work = spec;
        numbers.work.color = keep;
        row.work.color = spec.color;
    } else {
        row.work = spec;
    }
    UpdateSample(dialog, d);
    RedrawCurrentRow(dialog);  // the font chooser may have changed the colour too
}

// Dialog procedure. It stores the PreferencesDialog at WM_INITDIALOG and sends list, palette,
// font, check box, OK, Cancel and help commands to the helpers above.
win::INT_PTR PreferencesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    PreferencesDialog* d = DialogOf(dialog);
    switch (msg) {
    case win::WM_INITDIALOG:
        // lParam is the pointer RunPreferencesDialog passed in. It is stored so that later
        // messages find it through DialogOf.
        d = reinterpret_cast<PreferencesDialog*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        InitPreferences(dialog, *d);
        return win::TRUE;
    case win::WM_DRAWITEM: {
        if (!d) return win::FALSE;
        const auto& item = *reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID == kPreferencesList) {
            DrawPreferenceRow(*d, item);
            return win::TRUE;
        }
        // Any owner-drawn item other than the list is a palette button. The current row's colour
        // is highlighted only on colour rows that are not the Palettes row; -1 means no highlight.
        const PreferenceRow& row = d->rows[static_cast<std::size_t>(d->current)];
        const int current = (row.flags & kRowColor) && !(row.flags & kRowPalette) ? row.work.color : -1;
        DrawPaletteButton(item, current, d->lastDrawn, QueryCtlColorBrush(dialog, 0, item.hDC), kFirstPaletteButton);
        return win::TRUE;
    }
    case win::WM_CTLCOLORSTATIC: {
        // Only the font sample is coloured here. Other static controls get default handling.
        if (!d || reinterpret_cast<win::HWND>(lParam) != win::GetDlgItem(dialog, kPreferencesSample)) return win::FALSE;
        const PreferenceRow& row = d->rows[static_cast<std::size_t>(d->current)];
        auto dc = reinterpret_cast<win::HDC>(wParam);
        RealizeAppPalette(dc);
        // The text takes the palette colour of the row's colour index. The brush returned paints
        // the background in the button face colour.
        win::SetTextColor(dc, PaletteColor(row.work.color, true));
        win::SetBkMode(dc, win::TRANSPARENT);
        return reinterpret_cast<win::INT_PTR>(win::GetSysColorBrush(win::COLOR_BTNFACE));
    }
    case win::WM_DESTROY:
        // The font is detached from the sample before it is deleted, so the control is never left
        // with a deleted handle.
        if (d && d->sampleFont) {
            win::SendDlgItemMessage(dialog, kPreferencesSample, win::WM_SETFONT, 0, 0);
            win::DeleteObject(d->sampleFont);
            d->sampleFont = nullptr;
        }
        return win::FALSE;
    case win::WM_COMMAND: {
        if (!d) return win::FALSE;
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id >= kFirstPaletteButton && id < kFirstPaletteButton + kPaletteButtonCount) {
            PaletteClick(dialog, *d, id - kFirstPaletteButton);
            return win::TRUE;
        }
        switch (id) {
        case kPreferencesList: {
            // List positions map to rows through visible. An out-of-range or missing selection is
            // ignored.
            const int sel = static_cast<int>(win::SendDlgItemMessage(dialog, kPreferencesList, win::LB_GETCURSEL, 0, 0));
            if (sel < 0 || sel >= static_cast<int>(d->visible.size())) return win::TRUE;
            d->current = d->visible[static_cast<std::size_t>(sel)];
            PreferenceRow& row = d->rows[static_cast<std::size_t>(d->current)];
            if (code == win::LBN_DBLCLK && (row.flags & kRowGroup)) {
                *row.expanded = !*row.expanded;
                // A double click on a group toggles its flag, which lives in Groups and outlasts
                // the dialog, and then rebuilds the list with the group still current.
                FillList(dialog, *d);
                // When expanding, the list scrolls its top to sel + children - 9, but not below 0.
                // A group at position 6 with 16 children puts position 13 at the top, toward its
                // last child at 22.
                if (*row.expanded)
                    win::SendDlgItemMessage(dialog, kPreferencesList, win::LB_SETTOPINDEX,
                                            static_cast<win::WPARAM>(std::max(0, sel + row.children - 9)), 0);
            }
            if (code == win::LBN_SELCHANGE || code == win::LBN_DBLCLK) ShowPage(dialog, *d);
            return win::TRUE;
        }
        case kScaleColorBox:
        case kSameYScaleBox:
            // Both check boxes store their state in the current row's work.color. It reaches
            // PreferenceSettings only on OK.
            d->rows[static_cast<std::size_t>(d->current)].work.color = win::IsDlgButtonChecked(dialog, id) ? 1 : 0;
            return win::TRUE;
        case kPreferencesFontButton:
            FontClick(dialog, *d);
            return win::TRUE;
        case win::IDOK:
            ConfirmPreferences(dialog, *d);
            // The selected row is saved on OK and on Cancel alike, so the next run opens on it.
            DefaultGroups().lastRow = d->current;
            win::EndDialog(dialog, 1);
            return win::TRUE;
        case win::IDCANCEL:
            // Ends the palette edit without CommitPaletteEdit. The row copies are not written
            // back.
            EndPaletteEdit();
            DefaultGroups().lastRow = d->current;
            win::EndDialog(dialog, 0);
            return win::TRUE;
        // Command id 9 shows the help of the preferences template.
        case 9:
            ShowDialogHelp(kPreferencesTemplate);
            return win::TRUE;
        default:
            return win::FALSE;
        }
    }
    default:
        return win::FALSE;
    }
}

}  // namespace

// Resets every preference to its built-in value: formats, threshold, flags, operational options
// and all default attributes.
void SetPreferenceDefaults()
{
    PreferenceValues& p = PreferenceSettings();
    p.tagFormat = "3";
    p.nodeVoltageFormat = "3";
    p.operatingPointFormat = "2e";
    p.scaleFormat = "2";
    p.valueFormat = "5.3";
    p.pathDelayFormat = "3";
    p.calculatorFormat = "16e";
    p.nodeRecalc = 1000000;
    p.sameYScales = true;
    p.scaleColor = true;
    p.helpBarAtStart = true;
    Settings().operationalOptions = kDefaultOperationalOptions;

    // h is the negated SystemFontHeight, and every attribute starts at that height in Arial with
    // style and colour 0.
    const int h = -SystemFontHeight();
    const auto arial = static_cast<std::int16_t>(FindFontFace("Arial"));
    const auto courier = static_cast<std::int16_t>(FindFontFace("Courier New"));
    for (FontSpec& f : p.defaultAttributes) f = FontSpec{static_cast<std::int16_t>(h), arial, 0, 0};
    const auto set = [&](int entry, int height, int color) {
        FontSpec& f = p.defaultAttributes[static_cast<std::size_t>(entry)];
        f.height = static_cast<std::int16_t>(height);
        f.color = static_cast<std::uint8_t>(color);
    };
    // One colour per named attribute, indexed like ColorKeyNames.
    constexpr std::array<int, 51> kColors = {12, 2,  13, 9,  9,  4, 0,  9,  4,  4,  15, 9,  8,  15, 12, 2, 12,
                                             9,  2,  13, 0,  12, 9, 2,  13, 0,  0,  4,  15, 0,  11, 11, 9, 7,
                                             8,  12, 8,  15, 7,  15, 12, 8, 0,  15, 15, 15, 15, 8,  15, 15, 0};
    // The five calls after the loop override both height and colour of their entry. With a
    // SystemFontHeight of 16, h is -16, so 3/4 gives -12, 2/3 gives -10 (integer division
    // truncates toward zero) and h + 2 gives -14.
    for (int i = 0; i < kNamedAttributeCount; ++i) set(i, h, kColors[static_cast<std::size_t>(i)]);
    set(2, h * 3 / 4, 13);
    set(4, h * 2 / 3, 9);
    set(7, h * 3 / 4, 9);
    set(15, h * 3 / 4, 2);
    set(26, h + 2, 0);
    // The text area attribute, index 8, is the only one given Courier New.
    p.defaultAttributes[8].face = courier;
}

// Gives a circuit document the current circuit defaults. Font fields take the whole FontSpec and
// colour fields take only its colour.
void CopyDefaultCircuitAttributes(CircuitDocument& doc)
{
    const PreferenceValues& p = PreferenceSettings();
    const auto fields = CircuitFields(doc);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Pairs CircuitFields with kCircuitChildren by position. For example, field 0 is
        // backgroundColor and takes the colour of entry 48.
        const FontSpec& value = p.defaultAttributes[static_cast<std::size_t>(kCircuitChildren[i].target)];
        if (fields[i].font) *fields[i].font = value;
        else *fields[i].color = value.color;
    }
}

// Returns a cleaned format string. With an E or e it gives leading digits plus that letter. With
// decimals allowed it gives width.decimals. Otherwise it gives a plain number from 0 to 16.
std::string NormalizeFormatText(const std::string& text, bool decimalsAllowed)
{
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const auto leadingNumber = [&](const std::string& s) {
        std::size_t n = 0;
        while (n < s.size() && digit(s[n])) ++n;
        return s.substr(0, n);
    };
    // An upper-case E is searched for first. The letter kept is whichever was found, and the
    // number is always the digits at the start of the text.
    std::size_t letterAt = text.find('E');
    if (letterAt == std::string::npos) letterAt = text.find('e');
    if (letterAt != std::string::npos) {
        const char letter = text[letterAt];
        const std::string number = leadingNumber(text);
        // An exponent format without leading digits becomes "3e". "20e" gives "16e", and "123E" is
        // capped at 17 by its length and so gives "16E".
        if (number.empty()) return "3e";
        // Compared as text length first, so that a long run of digits cannot overflow.
        const int value = number.size() > 2 ? 17 : std::atoi(number.c_str());
        return std::to_string(std::min(value, 16)) + letter;
    }
    // strtol stops at the first non-digit, so "5.3" gives 5 and 3, "20.x" gives "16.0", and a
    // negative part, as in "-1.2", becomes 3, giving "3.2".
    if (decimalsAllowed) {
        long width = 0;
        long decimals = 0;
        const std::size_t dot = text.find('.');
        width = std::strtol(text.substr(0, dot).c_str(), nullptr, 10);
        if (dot != std::string::npos) decimals = std::strtol(text.c_str() + dot + 1, nullptr, 10);
        const auto fix = [](long v) { return v < 0 ? 3L : std::min(v, 16L); };
        return std::to_string(fix(width)) + "." + std::to_string(fix(decimals));
    }
    // Longer than three characters, any text gives "16", including text with no digits. Within
    // three characters, no leading digits gives "3", for example "" or "x", and "12" stays "12".
    if (text.size() > 3) return "16";
    const std::string number = leadingNumber(text);
    if (!number.empty() && std::atoi(number.c_str()) > 16) return "16";
    // A text of at most three characters whose own number is above 16 ("17x") is "16" too.
    if (std::atoi(text.c_str()) > 16) return "16";
    return number.empty() ? "3" : number;
}

// Writes or reads the preference keys of one settings section, depending on section.writing.
// Reading applies only the keys that are present and leaves the other values as they are.
void PreferencesSection(SettingsKeys& section)
{
    PreferenceValues& p = PreferenceSettings();
    // Writing puts out options, flags, formats and the threshold, then each named attribute as
    // "Height=..,FStyle=..,Color=..,Name=..", then the 16 custom colours.
    if (section.writing) {
        section.Add("Operational Options", static_cast<long long>(Settings().operationalOptions));
        section.AddYesNo("Same Y Scales", p.sameYScales);
        section.AddYesNo("Scale Color", p.scaleColor);
        section.AddYesNo("Help Bar", p.helpBarAtStart);
        for (int i = 0; i < kFormatCount; ++i) section.Add(kFormatKeys[static_cast<std::size_t>(i)], *FormatField(i));
        section.Add("NodeRecalc", static_cast<long long>(p.nodeRecalc));
        section.AddComment("Default Attributes");
        for (int i = 0; i < kNamedAttributeCount; ++i) {
            const FontSpec& f = p.defaultAttributes[static_cast<std::size_t>(i)];
            section.Add(ColorKeyNames[static_cast<std::size_t>(i)],
                        StrPrintf("Height=%d,FStyle=%d,Color=%d,Name=%s", f.height, f.style, f.color,
                                  FaceName(f.face).c_str()));
        }
        for (int i = 0; i < 16; ++i)
            section.Add("CUSTOM_COLOR_" + std::to_string(i), static_cast<long long>(p.customColors[static_cast<std::size_t>(i)]));
        return;
    }
    // Each key is tried first as an attribute name, then as a custom colour, then as a scalar or
    // format key. A key that matches none is ignored.
    for (const auto& [key, value] : section.keys) {
        bool done = false;
        // The first attribute name that matches wins, and the key is not checked further.
        for (int i = 0; i < kNamedAttributeCount && !done; ++i)
            if (SettingsKeyIs(key, ColorKeyNames[static_cast<std::size_t>(i)])) {
                ReadKeyFont(value, p.defaultAttributes[static_cast<std::size_t>(i)]);
                done = true;
            }
        if (done) continue;
        if (SettingsKeyStartsWith(key, "CUSTOM_COLOR_")) {
            // 13 is the length of "CUSTOM_COLOR_". Only one or two digits are taken:
            // "CUSTOM_COLOR_7" sets entry 7, "CUSTOM_COLOR_99" is past 15 and skipped, and
            // "CUSTOM_COLOR_123" is rejected by its length.
            const std::string digits = key.substr(13);
            if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c)) != 0;
                }))
                continue;
            const int index = std::atoi(digits.c_str());
            if (index < 16) p.customColors[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(SettingsNumber(value, 0));
            continue;
        }
        // Numbers are read through SettingsNumber with the current value as the default argument.
        // Format strings are stored as read, without NormalizeFormatText.
        if (SettingsKeyIs(key, "Operational Options"))
            Settings().operationalOptions = static_cast<std::uint32_t>(SettingsNumber(value, Settings().operationalOptions));
        else if (SettingsKeyIs(key, "Same Y Scales")) p.sameYScales = SettingsYes(value);
        else if (SettingsKeyIs(key, "Scale Color")) p.scaleColor = SettingsYes(value);
        else if (SettingsKeyIs(key, "Help Bar")) p.helpBarAtStart = SettingsYes(value);
        else if (SettingsKeyIs(key, "NodeRecalc")) p.nodeRecalc = static_cast<int>(SettingsNumber(value, p.nodeRecalc));
        else
            for (int i = 0; i < kFormatCount; ++i)
                if (SettingsKeyIs(key, kFormatKeys[static_cast<std::size_t>(i)])) *FormatField(i) = value;
    }
}

// Builds all rows: six top-level rows at indexes 0 to 5, then the four defaults groups from index
// 6 on, then one group per open circuit window.
std::vector<PreferenceRow> BuildPreferenceRows()
{
    std::vector<PreferenceRow> rows;
    // Adds a top-level row. Its work is copied from the defaults only when a target is given, as
    // for the help bar text at entry 26.
    const auto main = [&](const char* text, unsigned flags, int target = -1) {
        PreferenceRow row;
        row.text = text;
        row.flags = flags;
        row.target = target;
        if (target >= 0) row.work = PreferenceSettings().defaultAttributes[static_cast<std::size_t>(target)];
        rows.push_back(row);
    };
    main("Operational Options", kRowOptions);
    main("Palettes", kRowPalette | kRowColor);
    main("Printout Options", kRowPrintout);
    main("Format", kRowFormats);
    main("Help Bar Text", kRowColor | kRowFont, 26);
    main("Nodes Recalc Threshold", kRowRecalc);
    Groups& g = DefaultGroups();
    AddGroup(rows, "[+]Circuit Defaults", &g.circuit, kCircuitChildren);
    AddGroup(rows, "[+]Analysis/Performance Defaults", &g.analysis, kAnalysisChildren);
    AddGroup(rows, "[+]Monte Carlo Defaults", &g.monteCarlo, kMonteCarloChildren);
    AddGroup(rows, "[+]Graph3D Defaults", &g.graph3d, kGraph3dChildren);
    // Window groups come last, so the indexes of the fixed rows stay the same whatever windows are
    // open.
    AddWindowGroups(rows);
    return rows;
}

// Returns the indexes of the rows the list shows: every top-level and group row, and a child only
// while its group's expanded flag is true.
std::vector<int> VisiblePreferenceRows(const std::vector<PreferenceRow>& rows)
{
    std::vector<int> visible;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PreferenceRow& row = rows[i];
        // A group's expanded pointer is dereferenced here without a check, so every row that is
        // used as a parent needs one.
        if (row.parent >= 0 && !*rows[static_cast<std::size_t>(row.parent)].expanded) continue;
        visible.push_back(static_cast<int>(i));
    }
    return visible;
}

// Returns a row's list text. A child gets the corner or branch prefix. An expanded group whose
// text starts with "[+]" shows "[-]" instead, so "[+]Circuit Defaults" reads "[-]Circuit
// Defaults".
std::string PreferenceRowText(const PreferenceRow& row)
{
    if (row.parent >= 0) return (row.lastChild ? kTreeCorner : kTreeBranch) + row.text;
    std::string text = row.text;
    // Only the copy is changed. The stored text keeps "[+]", so the test is the same on every
    // call.
    if ((row.flags & kRowGroup) && row.expanded && *row.expanded && text.compare(0, 3, "[+]") == 0) text[1] = '-';
    return text;
}

// Runs the modal dialog and returns EndDialog's value: 1 after OK, 0 after Cancel.
int RunPreferencesDialog(win::HWND parent)
{
    // The dialog state lives on this stack frame. DialogBoxParam returns only after the dialog has
    // been destroyed, so the pointer held in DWLP_USER stays valid for every message.
    PreferencesDialog d;
    return static_cast<int>(win::DialogBoxParam(win::GetModuleHandle(nullptr), kPreferencesTemplate, parent, PreferencesDlgProc,
                                                reinterpret_cast<win::LPARAM>(&d)));
}

// Puts every group back to collapsed, clears the per-document flags and sets the remembered row to
// 0.
void ResetPreferenceGroupsForTests() { DefaultGroups() = Groups{}; }

}  // namespace kq5
