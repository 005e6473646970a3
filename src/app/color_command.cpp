/*
 * Handles the Color command. When a text circuit window is active, or a schematic's text area has
 * the keyboard focus, the picked colour goes to the document's numeric-output font. Otherwise, in
 * a schematic window, one picked colour goes to every selected item, its attributes and every
 * selected grid text, as one undoable edit. The last three functions do nothing, and the loader
 * reports 1.
 */
#include "ui/color_dialog.h"

#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "document/selection.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "schematic/edit_commands.h"

namespace kq5 {

namespace {

bool TextAreaHasFocus(const WindowRecord* record)
{
    const win::HWND focus = win::GetFocus();
    // False when there is no document or no window has the focus, so a null focus never matches a
    // null text-area handle.
    return record->document && focus && focus == record->document->textAreaWindow;
}

void ColorSchematicSelection(WindowRecord* record)
{
    CircuitDocument& doc = *record->document;
    ListNode* lastItem = nullptr;
    ListNode* lastText = nullptr;
    const int items = CountSelectedInList(1, doc.itemList, &lastItem);
    const int texts = CountSelectedInList(2, doc.gridTextList, &lastText);
    if (items + texts == 0) return;
    // The dialog opens on the colour of the last selected grid text, or on that of the last
    // selected item when no text is selected.
    std::uint8_t color = lastText ? static_cast<GridText*>(lastText)->font.color
                                  : static_cast<SchematicItem*>(lastItem)->color;
    // A cancelled dialog returns before any undo state is taken, so nothing changes.
    if (!PickColorIndex(record->window, color)) return;
    // Undo puts the old colours back, as it does a flip's places; the selection stays.
    if (BeginBoxEdit(record) != 0) return;
    for (SchematicItem& item : ListRecords<SchematicItem>(doc.itemList)) {
        if (!(item.selection & kSelected)) continue;
        item.color = color;
        // Outline and fill take the same index, and so does every attribute's font below.
        item.fillColor = color;
        for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) attribute.font.color = color;
    }
    for (GridText& text : ListRecords<GridText>(doc.gridTextList))
        if (text.selection & kSelected) text.font.color = color;
    MarkModified(record);
    if (record->window) win::InvalidateRect(record->window, nullptr, win::TRUE);
}

}  // namespace

int PickTextWindowColor(WindowRecord* record)
{
    if (!record || !record->document) return 0;
    CircuitDocument& doc = *record->document;
    std::uint8_t color = doc.numOutFont.color;
    int changed = 0;
    // A cancelled dialog or the same colour again leaves the selection, the undo state and the
    // font alone, and the result stays 0.
    if (PickColorIndex(record->window, color) && color != doc.numOutFont.color) {
        ClearSelection(record);
        SaveWindowFontForUndo(record);
        doc.numOutFont.color = color;
        if (doc.textAreaWindow) win::InvalidateRect(doc.textAreaWindow, nullptr, win::TRUE);
        changed = 1;
    }
    // The text area gets the focus back whether or not the colour changed.
    if (doc.textAreaWindow) win::SetFocus(doc.textAreaWindow);
    return changed;
}

void OnColorCommand(WindowRecord* activeRecord)
{
    if (!activeRecord || !activeRecord->document) return;
    // A schematic whose text area has the focus counts as a text window here, so the colour goes
    // to the text and not to the drawing.
    if (activeRecord->kind == kWindowTextCircuit ||
        (activeRecord->kind == kWindowSchematic && TextAreaHasFocus(activeRecord))) {
        PickTextWindowColor(activeRecord);
        return;
    }
    if (activeRecord->kind == kWindowSchematic) ColorSchematicSelection(activeRecord);
}

int LoadCtl3d() { return 1; }
void Ctl3dSysColorChange(win::HWND) {}
void UnloadCtl3d() {}

}  // namespace kq5
