/*
 * Routes the Zoom In and Zoom Out commands by window kind. A circuit window that is editing text
 * steps its font height by one. A schematic window changes the view scale that all its panes
 * share, and analysis and performance windows hand the command to ZoomPlot. ZoomSchematic finds
 * the centre of each visible drawing pane at the old scale, then scrolls the pane back to that
 * centre at the new scale, with painting held off until every pane has moved. QuickZoom toggles
 * the scale between 1 and 4, and both zoom paths flag every item so its attribute texts are laid
 * out again.
 */
#include "schematic/zoom.h"

#include <algorithm>
#include <cstdlib>

#include "document/record_font.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/document_windows.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "plots/plot_click_services.h"
#include "schematic/circuit_window.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The height's sign is kept and only its size moves, staying within 2 to kMaxTextZoomHeight; for
// example, -12 with Zoom In becomes -13.
void ZoomTextFont(WindowRecord* record, int command)
{
    FontSpec spec = record->font;
    const int height = std::abs(static_cast<int>(spec.height));
    const int sign = spec.height < 0 ? -1 : 1;
    int changed = height;
    if (command == cmd::kZoomOut && height > 2) changed = height - 1;
    if (command == cmd::kZoomIn && height < kMaxTextZoomHeight) changed = height + 1;
    // At either limit nothing is applied or redrawn.
    if (changed == height) return;
    spec.height = static_cast<std::int16_t>(sign * changed);
    ApplyRecordTextFont(record, spec);
    SetRedrawFlags(record);
}

// Every item's attribute texts are laid out again at the new scale.
void MarkAllItemsMoved(CircuitDocument& document)
{
    for (SchematicItem* item = ListHead<SchematicItem>(document.itemList); item; item = ListNext(item))
        item->attributesChanged = 1;
}

void ZoomSchematic(WindowRecord* record, int command)
{
    CircuitDocument& document = *record->document;
    // A factor of 0 counts as 1.
    const double old = document.zoomFactor != 0.0 ? document.zoomFactor : 1.0;
    // Zoom Out doubles the scroll units per pixel and Zoom In halves them, clamped to 0.25..8. A
    // scale of 8 with Zoom Out stays 8 and returns below, after the items have been flagged.
    const double scale =
        command == cmd::kZoomOut ? std::min(old * 2.0, kMaxViewScale) : std::max(old * 0.5, kMinViewScale);
    MarkAllItemsMoved(document);
    if (scale == old) return;
    // Painting stays off while the panes scroll one by one; ResumeWindowRedraw turns it back on at
    // the end.
    if (record->window) win::SendMessage(record->window, win::WM_SETREDRAW, 0, 0);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (!IsPaneVisible(record, pane) || pane == TextPaneOf(record)) continue;
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        win::POINT topLeft{}, bottomRight{};
        // The factor goes back to the old scale on each pass, because the previous pane's scroll
        // left it at the new one, and ScreenToWorld must measure at the old scale.
        document.zoomFactor = old;
        ScreenToWorld(record, topLeft, 0, 0, pane);
        ScreenToWorld(record, bottomRight, rect.right - rect.left, rect.bottom - rect.top, pane);
        // What the pane shows, cut to the page's extent: its centre stays in place.
        const int page = document.panePage[static_cast<std::size_t>(pane)];
        if (page >= 0 && static_cast<std::size_t>(page) < document.pages.size()) {
            const win::RECT& extent = document.pages[static_cast<std::size_t>(page)].extent;
            // The page extent is in drawing units, so it is divided into grid units before it is
            // compared.
            topLeft.x = std::max<int>(topLeft.x, extent.left / kDrawUnitsPerGrid);
            topLeft.y = std::max<int>(topLeft.y, extent.top / kDrawUnitsPerGrid);
            bottomRight.x = std::min<int>(bottomRight.x, extent.right / kDrawUnitsPerGrid);
            bottomRight.y = std::min<int>(bottomRight.y, extent.bottom / kDrawUnitsPerGrid);
        }
        // The midpoint is kept non-negative; for example, corners (10,20) and (50,60) give a
        // centre of (30,40).
        const int cx = std::max<int>(topLeft.x + (bottomRight.x - topLeft.x) / 2, 0);
        const int cy = std::max<int>(topLeft.y + (bottomRight.y - topLeft.y) / 2, 0);
        // ScrollPaneTo places the centre using the factor, so the new scale must be set first.
        document.zoomFactor = scale;
        ScrollPaneTo(record, pane, cx, cy, false);
    }
    // This is also set when no pane qualified, so the new scale holds either way.
    document.zoomFactor = scale;
    SetRedrawFlags(record);
    ResumeWindowRedraw(record->window);
}

}  // namespace

void ZoomWindow(WindowRecord* record, int command)
{
    // A null record and any other command are ignored.
    if (record == nullptr) return;
    if (command != cmd::kZoomIn && command != cmd::kZoomOut) return;
    const bool circuit = record->kind == kWindowSchematic || record->kind == kWindowTextCircuit;
    if (circuit && IsTextEditActive(record)) {
        ZoomTextFont(record, command);
        return;
    }
    if (record->kind == kWindowSchematic && record->document) ZoomSchematic(record, command);
    // Analysis and performance windows zoom their plots.
    if (record->kind == kWindowAnalysis || record->kind == kWindowPerformance) ZoomPlot(record, command);
}

void QuickZoom(WindowRecord* record, int pane, int gx, int gy)
{
    if (record == nullptr || !record->document) return;
    CircuitDocument& document = *record->document;
    // Any factor other than exactly 1, such as 2 or 4, returns to 1; only 1 goes to 4.
    document.zoomFactor = document.zoomFactor == 1.0 ? 4.0 : 1.0;
    MarkAllItemsMoved(document);
    ScrollPaneToAndRedraw(record, pane, gx, gy);
}

}  // namespace kq5
