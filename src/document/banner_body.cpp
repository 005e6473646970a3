// The blocks of the banner circuit file after the components block, from "grid text" to
// "text page". Each block routine both writes and reads; the order is the file's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "document/text_area.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/field_stream.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/banner_file.h"
#include "document/banner_stream.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/import_v4.h"
#include "document/node_flags.h"
#include "document/section_stream.h"
#include "results/curve_record.h"
#include "document/limits_rows.h"
#include "results/plot_view_settings.h"
#include "document/page_array.h"

namespace kq5 {

namespace {

// Kind k uses message kMsgAnalysisNameFirst + k. Lowercased with " monitor" appended, this gives
// each monitor block's marker.
constexpr int kMsgAnalysisNameFirst = 5352;  // "Transient Analysis", then AC and DC
constexpr std::int32_t kLimitsRowTexts = 6;   // X, Y, X range, Y range, value format, plot group
constexpr int kDspKinds = 2;                  // transient and AC
// The most analysis elements a file may declare before the read fails.
constexpr std::int32_t kMaxAnalysisElements = 100000;
// Colour fields read from a file are checked against or clamped to 0..63.
constexpr std::int32_t kLastColorIndex = 63;

// Colour indices read from a file must name one of the colour table's entries.
bool IsColor(std::int32_t index) { return index >= 0 && index <= kLastColorIndex; }

// What every block routine needs. `plot` and `document` refer to the objects that `record` points
// at.
struct Body {
    BannerStream& s;
    WindowRecord* record;
    CircuitDocument& document;
    PlotRecord& plot;
};

// When writing, the list's count and records go out as they stand. When reading, each record is
// read into a local, checked, and only then appended to the record's list, so a bad entry adds
// nothing.
void TransferGridTexts(Body& b)
{
    BannerStream& s = b.s;
    std::int32_t count = b.document.gridTextList.count;
    s.Marker("grid text").Count(count, kMaxBannerItems);
    if (s.Writing()) {
        for (GridText& text : ListRecords<GridText>(b.document.gridTextList)) {
            // The number is written as a 16-bit value.
            std::int16_t number = static_cast<std::int16_t>(text.number);
            s.Int(text.x).Int(text.y).Short(number).Short(text.page).Font(text.font, false).Byte(text.flags);
            s.Text(text.text);
        }
        return;
    }
    for (std::int32_t i = 0; i < count && s.Ok(); ++i) {
        // Old files go through ReadOldGridTextRecord, whose status goes to Fail. The loop
        // condition then stops on error.
        if (s.Old()) {
            s.Fail(ReadOldGridTextRecord(b.record, s.Unit(), s.Options()));
            continue;
        }
        GridText read;
        // The document's grid-text font is the base that the font read below starts from.
        read.font = b.document.gridTextFont;
        std::int16_t number = -1;
        s.Int(read.x).Int(read.y).Short(number).Short(read.page).Font(read.font, false).Byte(read.flags);
        s.Text(read.text);
        // Point and page are validated before any list entry is made.
        if (s.Ok()) s.Fail(ValidateItemPoint(s.Options(), read.x, read.y));
        if (s.Ok()) s.Fail(ValidatePage(read.page));
        if (!s.Ok()) break;
        GridText* text = NewGridText(b.record);
        if (text == nullptr) {
            s.Fail(kMsgInsufficientMemory);
            break;
        }
        text->x = read.x;
        text->y = read.y;
        text->number = number;
        text->page = read.page;
        text->font = read.font;
        // Of the flags read, only kGridTextIsFlag is kept.
        text->flags = read.flags & kGridTextIsFlag;
        text->text = std::move(read.text);
        // Called after the text is in place, because the flag depends on it.
        UpdateNodeLabelFlag(*text);
    }
}

std::span<std::string> LimitsTexts(CircuitDocument& document, int kind)
{
    // Kind 0 is transient and kind 1 is AC; any other kind gets the DC texts.
    if (kind == 0) return document.limits.transient;
    if (kind == 1) return document.limits.ac;
    return document.limits.dc;
}

void TransferAnalysisLimits(Body& b)
{
    BannerStream& s = b.s;
    s.Marker("analysis limits");
    for (int kind = 0; kind < kAnalysisKindCount && s.Ok(); ++kind) {
        std::span<std::string> texts = LimitsTexts(b.document, kind);
        // The index of the last text; an empty span gives -1.
        std::int32_t last = static_cast<std::int32_t>(texts.size()) - 1;
        s.Int(last, true).Check(last >= -1 && last < kMaxBannerTexts);
        for (std::int32_t i = 0; i <= last && s.Ok(); ++i) {
            std::string dropped;
            // Texts beyond the span go into a throwaway string. A span of 4 with last=6 in the
            // file drops entries 4 to 6. On writing, last always fits the span.
            s.Text(static_cast<std::size_t>(i) < texts.size() ? texts[static_cast<std::size_t>(i)] : dropped);
        }
    }
}

void TransferAnalysisOptions(Body& b)
{
    BannerStream& s = b.s;
    PlotViewSettings& view = PlotViewOf(b.record->plot);
    s.Marker("analysis options");
    for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
        // Old files store each option word as text, converted per kind. Newer ones store the word,
        // passed through OptionWordAsRead on reading.
        if (s.Old() && s.Reading()) {
            std::string text;
            s.Text(text);
            if (s.Ok()) view.optionWord[static_cast<std::size_t>(kind)] = static_cast<std::int32_t>(OldOptionTextToWord(text, kind));
        } else {
            std::int32_t& word = view.optionWord[static_cast<std::size_t>(kind)];
            s.Int(word, kind == kAnalysisKindCount - 1);
            if (s.Reading()) word = OptionWordAsRead(kind, word);
        }
    }
    // Old files end the block after the option words.
    if (s.Old()) return;
    // The rest of the analysis settings that the circuit keeps, one line per analysis kind and
    // one for the animation.
    CircuitDocument& d = b.document;
    for (std::size_t kind = 0; kind < kAnalysisKindCount; ++kind) {
        PrintPreview& preview = d.analysisPrintPreview[kind];
        s.Int(view.saveForFuture[kind]).Int(d.reduceDisplay[kind]).Int(d.reduceSave[kind]).Int(d.printAutoTile[kind]);
        s.Int(d.printBlackBorder[kind]).Int(preview.on);
        for (std::size_t i = 0; i < preview.values.size(); ++i) s.Double(preview.values[i], i + 1 == preview.values.size());
        // Reduction factors below 1 fail the read.
        s.Check(d.reduceDisplay[kind] >= 1 && d.reduceSave[kind] >= 1);
    }
    s.Int(d.animateWait).Int(d.animateWaitTime).Int(view.sameYScales, true);
}

void TransferLimitsRow(BannerStream& s, LimitsRow& row)
{
    // On writing, all six texts always go out.
    std::int32_t last = kLimitsRowTexts - 1;
    s.Int(last, true).Check(last >= -1 && last < kMaxBannerTexts);
    // The plot group is a single character, carried as a one-character text; 0 means none.
    std::string group = row.plotGroup ? std::string(1, row.plotGroup) : std::string();
    std::string* texts[kLimitsRowTexts] = {&row.xExpression, &row.yExpression, &row.xRange,
                                           &row.yRange,      &row.yValueFormat, &group};
    for (std::int32_t i = 0; i <= last && s.Ok(); ++i) {
        std::string dropped;
        s.Text(i < kLimitsRowTexts ? *texts[i] : dropped);
    }
    std::int32_t options = row.options;
    std::int32_t color = row.color;
    // The 16-bit options and colour travel through 32-bit locals and are narrowed only on reading.
    s.Int(options).Int(color).Int(row.lineWidth).Int(row.enabled, true);
    s.Text(row.xValueFormat, kLimitsFormatLength).Text(row.xScaleFormat, kLimitsFormatLength);
    s.Text(row.yScaleFormat, kLimitsYScaleFormatLength);
    // Writing needs none of the fixes below, and a failed read applies none of them.
    if (!s.Ok() || s.Writing()) return;
    row.plotGroup = group.empty() ? 0 : group.front();
    row.options = static_cast<std::uint16_t>(options);
    // A colour of 70 becomes 63, and -1 becomes 0.
    row.color = static_cast<std::uint16_t>(std::clamp(color, 0, kLastColorIndex));
    if (row.lineWidth < 1) row.lineWidth = 1;
    // Expressions from old files are rewritten only after the whole row has been read.
    if (s.Old()) {
        row.xExpression = ConvertOldLimitsExpression(row.xExpression);
        row.yExpression = ConvertOldLimitsExpression(row.yExpression);
    }
}

// When reading, all rows are freed first, and SetLimitsRowCount is told each kind's count before
// the loop. The loop transfers whatever rows the vector holds.
void TransferMonitors(Body& b)
{
    BannerStream& s = b.s;
    if (s.Reading()) FreeAllLimitsRows(b.record);
    for (int kind = 0; kind < kAnalysisKindCount && s.Ok(); ++kind) {
        std::string name = LoadResString(kMsgAnalysisNameFirst + kind) + " monitor";
        for (char& c : name) c = ToLowerChar(c);
        std::vector<LimitsRow>& rows = b.document.limitsRows[static_cast<std::size_t>(kind)];
        std::int32_t count = static_cast<std::int32_t>(rows.size());
        s.Marker(name).Count(count, kMaxBannerRows);
        if (s.Ok() && s.Reading()) s.Fail(SetLimitsRowCount(b.record, kind, count));
        for (LimitsRow& row : rows) {
            if (!s.Ok()) break;
            TransferLimitsRow(s, row);
        }
    }
}

void TransferPlotObject(BannerStream& s, PlotObject& object)
{
    // The style goes through a local and is stored back, so on reading the value just read decides
    // below whether a text follows.
    std::uint16_t style = object.style;
    s.Word(style).Int(object.w).Int(object.w2).Short(object.analysisKind);
    s.Double(object.x1).Double(object.y1).Double(object.x2).Double(object.y2);
    s.Byte(object.color).Byte(object.fillColor).Double(object.measured).Font(object.font, true);
    object.style = style;
    // Only text objects carry a text field.
    if ((style & kStyleKindMask) == kObjectText) s.Text(object.text);
}

void TransferMonteCarlo(Body& b)
{
    BannerStream& s = b.s;
    s.Marker("monte carlo");
    for (MonteCarloOptions& options : b.document.monteCarlo) {
        std::int32_t word = static_cast<std::int32_t>(options.options);
        s.Int(word, true).Text(options.runs, kMonteCarloRunsLength).Text(options.performance);
        // Options are 32 bits unsigned in memory and carried as a signed int in the file.
        options.options = static_cast<std::uint32_t>(word);
    }
    LinkedList& objects = b.plot.objects;
    std::int32_t count = objects.count;
    s.Count(count, kMaxBannerItems);
    if (s.Writing()) {
        for (PlotObject& object : ListRecords<PlotObject>(objects)) TransferPlotObject(s, object);
        return;
    }
    for (std::int32_t i = 0; i < count && s.Ok(); ++i) {
        // Each object read is appended before its fields are read.
        PlotObject* object = ListAppendAs<PlotObject>(objects, kKindPlotObject);
        if (object == nullptr) {
            s.Fail(kMsgInsufficientMemory);
            break;
        }
        TransferPlotObject(s, *object);
        // Colour bytes above 63 are clamped down to 63.
        object->color = std::min<std::uint8_t>(object->color, kLastColorIndex);
        object->fillColor = std::min<std::uint8_t>(object->fillColor, kLastColorIndex);
    }
}

void TransferDsp(Body& b)
{
    BannerStream& s = b.s;
    s.Marker("dsp");
    // Only transient and AC have DSP settings, not all kAnalysisKindCount kinds.
    for (int kind = 0; kind < kDspKinds; ++kind) {
        DspSettings& dsp = b.document.dsp[static_cast<std::size_t>(kind)];
        s.Int(dsp.on, true).Text(dsp.max, kDspTextLength).Text(dsp.min, kDspTextLength).Text(dsp.nPts, kDspTextLength);
    }
}

void TransferStepping(Body& b)
{
    BannerStream& s = b.s;
    s.Marker("stepping");
    for (SteppingSlot& slot : b.document.stepping) {
        std::int32_t flags = static_cast<std::int32_t>(slot.flags);
        s.Text(slot.name).Text(slot.param).Text(slot.from).Text(slot.to).Text(slot.value);
        s.Int(flags).Int(slot.deviceIndex, true);
        slot.flags = static_cast<std::uint32_t>(flags);
    }
    s.Int(b.document.steppingSimultaneous, true);
}

// Blocks the program keeps no values for: written empty, read and dropped.
void TransferAnalysisElements(Body& b)
{
    // The count starts at 0, so writing emits an empty block. Reading consumes each declared
    // element into locals, up to kMaxAnalysisElements.
    BannerStream& s = b.s;
    std::int32_t count = 0;
    s.Marker("analysis elements").Count(count, kMaxAnalysisElements);
    for (std::int32_t i = 0; i < count && s.Ok(); ++i) {
        std::int32_t first = 0, second = 0;
        double low = 0.0, high = 0.0;
        std::int16_t third = 0, fourth = 0;
        std::string text;
        s.Int(first).Double(low).Double(high).Int(second).Short(third).Short(fourth, true).Text(text);
    }
    // Written as 0, read and ignored.
    std::int32_t optimize = 0;
    s.Marker("analysis optimize").Int(optimize, true);
}

void TransferPlacements(Body& b)
{
    BannerStream& s = b.s;
    s.Marker("window placement");
    for (win::WINDOWPLACEMENT& placement : b.document.placements) {
        // Each placement is transferred by TransferWindowPlacement on the same unit, with a stream
        // of its own.
        if (s.Ok()) s.Fail(TransferWindowPlacement(s.Unit(), placement));
    }
}

// Where a circuit had no look of its own, older writers stored a block of fonts and colours as
// zeros: every height and every colour 0, black on black. Read so, the block leaves the window
// the look it has, the one a new circuit gets.
class LookBlock {
public:
    // The current values are saved at construction, so the object must be made before the block's
    // fields are transferred.
    LookBlock(BannerStream& s, std::vector<FontSpec*> fonts, std::vector<std::int32_t*> colors = {},
              std::vector<std::uint8_t*> colorBytes = {})
        : s_(s), fonts_(std::move(fonts)), colors_(std::move(colors)), colorBytes_(std::move(colorBytes))
    {
        for (const FontSpec* font : fonts_) savedFonts_.push_back(*font);
        for (const std::int32_t* color : colors_) savedColors_.push_back(*color);
        for (const std::uint8_t* color : colorBytes_) savedColorBytes_.push_back(*color);
    }
    // After the block's fields were transferred.
    void KeepLookWhenEmpty()
    {
        if (!s_.Reading() || !s_.Ok()) return;
        // Every font must have height and colour 0, and every colour field must be 0; a single
        // nonzero field keeps the values read.
        const bool empty = std::all_of(fonts_.begin(), fonts_.end(), [](const FontSpec* f) { return f->height == 0 && f->color == 0; }) &&
                           std::all_of(colors_.begin(), colors_.end(), [](const std::int32_t* c) { return *c == 0; }) &&
                           std::all_of(colorBytes_.begin(), colorBytes_.end(), [](const std::uint8_t* c) { return *c == 0; });
        if (!empty) return;
        // Restores each field to the value saved at construction.
        for (std::size_t i = 0; i < fonts_.size(); ++i) *fonts_[i] = savedFonts_[i];
        for (std::size_t i = 0; i < colors_.size(); ++i) *colors_[i] = savedColors_[i];
        for (std::size_t i = 0; i < colorBytes_.size(); ++i) *colorBytes_[i] = savedColorBytes_[i];
    }

private:
    BannerStream& s_;
    std::vector<FontSpec*> fonts_;
    std::vector<std::int32_t*> colors_;
    std::vector<std::uint8_t*> colorBytes_;
    std::vector<FontSpec> savedFonts_;
    std::vector<std::int32_t> savedColors_;
    std::vector<std::uint8_t> savedColorBytes_;
};

void TransferWindowFonts(Body& b)
{
    BannerStream& s = b.s;
    PlotViewSettings& view = PlotViewOf(b.record->plot);
    CircuitDocument& d = b.document;
    s.Marker("window font colors");
    std::vector<FontSpec*> fonts = {&d.analysisPlotFont, &view.textFont, &view.objectFont, &d.nodeNumberFont, &d.nodeVoltageFont};
    // The circuit-object and title-block fonts exist only in files of version kBannerFileVersion
    // or later.
    if (s.Version() >= kBannerFileVersion) {
        fonts.push_back(&d.circuitObjectFont);
        fonts.push_back(&d.titleBlockFont);
    }
    LookBlock look(s, fonts);
    for (FontSpec* font : fonts) s.Font(*font, true);
    look.KeepLookWhenEmpty();
}

void TransferSchematicOptions(Body& b)
{
    BannerStream& s = b.s;
    CircuitDocument& d = b.document;
    // The node-voltages bit is never written, and it is cleared again after reading.
    std::int32_t view = static_cast<std::int32_t>(d.viewOptions & ~kViewNodeVoltages);
    s.Marker("schematic options").Double(d.zoomFactor).Double(d.printerScale).Int(view, true);
    // Zoom and printer scale must be finite and positive.
    s.Check(std::isfinite(d.zoomFactor) && d.zoomFactor > 0.0 && std::isfinite(d.printerScale) && d.printerScale > 0.0);
    if (s.Ok() && s.Reading()) d.viewOptions = static_cast<std::uint32_t>(view) & ~kViewNodeVoltages;
}

void TransferQuads(Body& b)
{
    BannerStream& s = b.s;
    CircuitDocument& d = b.document;
    s.Marker("quads");
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const auto p = static_cast<std::size_t>(pane);
        s.Int(d.panePage[p]).Int(d.paneFirstTab[p]).Int(d.paneTabWidth[p], true);
        // Each pane's page is validated as it is read.
        if (s.Ok() && s.Reading()) s.Fail(ValidatePage(d.panePage[p]));
    }
    std::int32_t current = d.currentPane;
    s.Int(d.splitterX).Int(d.splitterY, true).Int(d.textAreaPane).Int(current, true);
    // The text-area pane may carry kTextAreaHidden, which is masked off before its range check.
    s.Check(current >= 0 && current < kPaneCount && (d.textAreaPane & ~kTextAreaHidden) >= 0 &&
            (d.textAreaPane & ~kTextAreaHidden) < kPaneCount);
    // currentPane is read into a local and stored only after the check passes.
    if (s.Ok()) d.currentPane = current;
}

void TransferCircuitFonts(Body& b)
{
    BannerStream& s = b.s;
    PlotViewSettings& view = PlotViewOf(b.record->plot);
    CircuitDocument& d = b.document;
    s.Marker("circuit fonts and colors");
    const std::vector<FontSpec*> fonts = {&d.componentFont, &d.elementFont, &d.wireFont,      &d.selectFont,
                                          &d.pinFont,       &d.boxRegionFont, &d.attributeFont, &d.gridTextFont};
    // The look saved here covers eight fonts, five int colours and two byte colours.
    LookBlock look(s, fonts, {&d.digitalPathColor, &d.backgroundColor, &d.drawingColor, &view.windowBackground, &view.scaleColor},
                   {&view.gridColor, &view.graphBackground});
    for (FontSpec* font : fonts) s.Font(*font, true);
    s.Int(d.digitalPathColor).Int(d.backgroundColor).Int(d.drawingColor).Byte(view.gridColor).Byte(view.graphBackground);
    s.Int(view.windowBackground).Int(view.scaleColor, true);
    s.Check(IsColor(d.digitalPathColor) && IsColor(d.backgroundColor) && IsColor(d.drawingColor) &&
            IsColor(view.windowBackground) && IsColor(view.gridColor) && IsColor(view.graphBackground));
    look.KeepLookWhenEmpty();
    // Ten further fields follow in the file and are transferred by TransferEmptyFields.
    if (s.Ok()) s.Fail(TransferEmptyFields(s.Unit(), 10));
}

void TransferTextPageData(Body& b)
{
    BannerStream& s = b.s;
    // The look is saved before the marker and the fields are transferred.
    LookBlock look(s, {&b.document.numOutFont}, {&b.document.textCommentColor, &b.document.textBackgroundColor});
    s.Marker("text page data").Font(b.document.numOutFont, true);
    s.Int(b.document.textCommentColor).Int(b.document.textBackgroundColor, true);
    s.Check(IsColor(b.document.textCommentColor) && IsColor(b.document.textBackgroundColor));
    look.KeepLookWhenEmpty();
}

void TransferPage(BannerStream& s, PageRecord& page)
{
    s.Text(page.name);
    for (int pane = 0; pane < kPaneCount; ++pane) s.Int(page.originX[static_cast<std::size_t>(pane)]);
    // Each group of values ends its line at its last member.
    for (int pane = 0; pane < kPaneCount; ++pane) s.Int(page.originY[static_cast<std::size_t>(pane)], pane == kPaneCount - 1);
    s.Int(page.extent.left).Int(page.extent.top).Int(page.extent.right).Int(page.extent.bottom, true);
    s.Int(page.grid[0]).Int(page.grid[1], true);
    for (PrintPreview& preview : page.printPreview) {
        s.Int(preview.on);
        for (std::size_t i = 0; i < preview.values.size(); ++i) s.Double(preview.values[i], i + 1 == preview.values.size());
    }
}

// The text area's text: its length on a line, the bytes as they are, then a line end.
void TransferTextAreaBody(Body& b)
{
    BannerStream& s = b.s;
    // When writing, the length written is the text area's current length. When reading, the value
    // read replaces it.
    std::int32_t length = static_cast<std::int32_t>(TextAreaLength(b.record));
    s.Int(length, true);
    if (!s.Ok()) return;
    if (s.Writing()) {
        s.Fail(WriteUnitBytes(s.Unit(), b.record->textArea));
        if (s.Ok()) s.Fail(UnitPrintf(s.Unit(), "\n"));
        return;
    }
    FileUnit* slot = GetFileUnit(s.Unit());
    std::FILE* stream = slot ? slot->stream.get() : nullptr;
    const long here = stream ? std::ftell(stream) : -1;
    const long size = stream ? FileLengthOfStream(stream) : -1;
    // The text must fit in what remains of the file. With a size of 1000 at offset 900, a length
    // of 150 fails.
    s.Check(stream != nullptr && length >= 0 && here >= 0 && length <= size - here);
    if (!s.Ok()) return;
    std::string text;
    try {
        // A length that cannot be allocated fails the read with the memory message instead of
        // throwing.
        text.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        s.Fail(kMsgInsufficientMemory);
        return;
    }
    // A short read fails the stream.
    s.Check(std::fread(text.data(), 1, text.size(), stream) == text.size());
    if (!s.Ok()) return;
    s.Fail(SetTextAreaText(b.record, text));
    if (!s.Ok()) return;
    std::string rest;
    ReadUnitRawLine(s.Unit(), rest);  // the line end after the text; the file may end without one
}

void TransferTextPage(Body& b)
{
    BannerStream& s = b.s;
    std::vector<PageRecord>& pages = b.document.pages;
    std::int32_t count = static_cast<std::int32_t>(pages.size());
    s.Marker("text page").Count(count, kMaxPageCount);
    // A count of 0 frees the page array; any other count resizes it before the pages are read.
    if (s.Ok() && s.Reading()) {
        if (count == 0)
            FreePageArray(b.record);
        else
            s.Fail(ResizePageArray(b.record, count));
    }
    for (PageRecord& page : pages) {
        if (!s.Ok()) break;
        TransferPage(s, page);
    }
    // The text area's text follows the pages.
    TransferTextAreaBody(b);
}

}  // namespace

int TransferWindowPlacement(int unit, win::WINDOWPLACEMENT& placement)
{
    // A stream of its own at the current version, with no load options.
    BannerStream s(unit, kBannerFileVersion, 0);
    std::int32_t flags = static_cast<std::int32_t>(placement.flags);
    std::int32_t show = static_cast<std::int32_t>(placement.showCmd);
    s.Int(flags).Int(show).Int(placement.ptMinPosition.x).Int(placement.ptMinPosition.y);
    s.Int(placement.ptMaxPosition.x).Int(placement.ptMaxPosition.y);
    win::RECT& r = placement.rcNormalPosition;
    s.Int(r.left).Int(r.top).Int(r.right).Int(r.bottom, true);
    if (s.Ok() && s.Reading()) {
        placement.flags = static_cast<win::UINT>(flags);
        placement.showCmd = static_cast<win::UINT>(show);
        // A normal-position rectangle with no width marks the placement as unset by leaving length
        // 0.
        placement.length = r.right != r.left ? sizeof(win::WINDOWPLACEMENT) : 0;
    }
    return s.Status();
}

int TransferBannerFont(int unit, FontSpec& font, std::int32_t version, bool endsLine)
{
    BannerStream s(unit, version, 0);
    // Transfers one font alone and returns the stream's status.
    return s.Font(font, endsLine).Status();
}

int TransferBannerBody(WindowRecord* record, int unit, BannerLoadOptions options, std::int32_t version)
{
    // With no record or no document, nothing is read or written, and 0 is returned.
    if (record == nullptr || !record->document) return 0;
    BannerStream s(unit, version, options);
    // When the refuse option is set, old files are refused before anything is read.
    if (s.Reading() && s.Old() && (options & kLoadRefuseOld)) return kMsgOldMacroRefused;
    // A plot record is made when there is none, so that Body can refer to it.
    if (!record->plot) {
        try {
            record->plot = std::make_shared<PlotRecord>();
        } catch (const std::bad_alloc&) {
            return kMsgInsufficientMemory;
        }
    }
    Body body{s, record, *record->document, *record->plot};
    // The blocks run in the file's order, and the sequence stops at the first failure.
    for (void (*block)(Body&) : {TransferGridTexts, TransferAnalysisLimits, TransferAnalysisOptions, TransferMonitors,
                                 TransferMonteCarlo, TransferDsp, TransferStepping, TransferAnalysisElements,
                                 TransferPlacements, TransferWindowFonts, TransferSchematicOptions, TransferQuads,
                                 TransferCircuitFonts, TransferTextPageData, TransferTextPage}) {
        if (!s.Ok()) break;
        block(body);
    }
    // The conversions below run only after a successful read of an old file.
    if (!s.Ok() || s.Writing() || !s.Old()) return s.Status();
    // Colours are converted first, then limits rows; the circuit conversion's status becomes the
    // result.
    ConvertOldObjectColours(record);
    ConvertOldLimitsRows(record);
    return ConvertOldCircuit(record);
}

}  // namespace kq5
