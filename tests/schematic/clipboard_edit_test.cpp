/*
 * Tests for the schematic editor's clipboard and undo commands, run against a live system
 * clipboard. The fixture extends EditTest with two readers: the clipboard's CF_TEXT and the count
 * of the document's item list. Each test builds items with the EditTest helpers (Text, Wire, Comp,
 * Object) and marks some as selected. It then runs copy, cut, clear, paste, box edit or select all
 * on a window record and checks the item counts, the coordinates, the record's undoKind and what
 * reached the clipboard. Every Undo is expected to flip between two states, so calling it twice
 * returns to the edited state.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "document/item_transfer.h"
#include "document/selection.h"
#include "edit_test_support.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "platform/clipboard.h"
#include "platform/gdi_draw.h"
#include "platform/global_memory.h"
#include "platform/metafile.h"
#include "schematic/edit_commands.h"
#include "schematic/sheet_bounds.h"

namespace kq5 {
namespace {

class ClipboardEditTest : public testing::EditTest {
protected:
    // Returns an empty string when the clipboard cannot be opened or holds no CF_TEXT. The
    // clipboard is closed only after a successful open.
    std::string SystemClipboardText()
    {
        std::string text;
        if (!win::OpenClipboard(nullptr)) return text;
        // The text is copied into a std::string while the clipboard is still open, before
        // CloseClipboard runs.
        if (win::ClipboardHandle data = win::GetClipboardData(win::CF_TEXT)) text = std::string(win::GlobalText(data));
        win::CloseClipboard();
        return text;
    }
    // Counts every item in the document's list, on any page.
    int Count() const { return doc->itemList.count; }
};

TEST_F(ClipboardEditTest, TwoSelectedTextsMakeAnExactClipboardBlock)
{
    Text("A", 3, 3)->selection = kSelected;
    Text("unselected", 4, 4);
    Text("B", 5, 5)->selection = kSelected;
    // Each selected text is preceded by CRLF and unselected texts are left out, so "A" and "B"
    // give "\r\nA\r\nB".
    EXPECT_EQ(GridTextClipboardText(record), "\r\nA\r\nB");
    CopyTextsToClipboard(record);
    EXPECT_EQ(SystemClipboardText(), "\r\nA\r\nB");

    // Many texts, each with line breaks: the block is exactly as long as its text.
    ListClear(doc->gridTextList);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        Text("x\r\ny" + std::to_string(i), 1, 1)->selection = kSelected;
        // A line break inside a text is written as CRLF plus a leading "+", so "x\r\ny0" becomes
        // "\r\nx\r\n+y0".
        expected += "\r\nx\r\n+y" + std::to_string(i);
    }
    EXPECT_EQ(GridTextClipboardText(record), expected);
    CopyTextsToClipboard(record);
    EXPECT_EQ(SystemClipboardText(), expected);
}

TEST_F(ClipboardEditTest, AMultiLineTextComesBackAsOneText)
{
    Text("X\r\nY", 3, 3)->selection = kSelected;
    const std::string block = GridTextClipboardText(record);
    EXPECT_EQ(block, "\r\nX\r\n+Y");
    // Splitting reverses the "+" continuation: a "+" line is joined to the previous text with
    // CRLF. A block with no leading break comes back as a single text.
    EXPECT_EQ(SplitClipboardTexts(block), (std::vector<std::string>{"X\r\nY"}));
    EXPECT_EQ(SplitClipboardTexts("\r\nA\r\nB"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SplitClipboardTexts("one line"), (std::vector<std::string>{"one line"}));
    // Lines of a hand-made file end in LF alone.
    EXPECT_EQ(SplitClipboardTexts("* a\n* b\n+c\r\n* d"), (std::vector<std::string>{"* a", "* b\r\nc", "* d"}));
    // The copy and paste round trip must rebuild one two-line text, not two separate texts.
    CopyTextsToClipboard(record);
    PasteTextsFromClipboard(record);
    ASSERT_EQ(DocumentServices().clipboardGridTexts.count, 1);
    EXPECT_EQ(ListHead<GridText>(DocumentServices().clipboardGridTexts)->text, "X\r\nY");
}

TEST_F(ClipboardEditTest, CutAndUndoToggle)
{
    SchematicItem* r = Comp(Resistor(), 10, 10);
    r->selection = kSelected;
    Wire(0, 0, 5, 0);
    EditCut(record);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(record->undoKind, kUndoCut);
    // Before this undo, only the unselected wire is left in the list.
    EditUndo(record);  // pastes the cut part back where it was
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(record->undoKind, kUndoPasted);
    // The restored part is expected at the list's tail. With only one item left, back stays null
    // and the assertion below stops the test.
    const SchematicItem* back = ListHead<SchematicItem>(doc->itemList)->next ? static_cast<SchematicItem*>(doc->itemList.tail) : nullptr;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->x1, 10);
    EXPECT_EQ(back->y1, 10);
    EditUndo(record);  // and cuts it again
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(record->undoKind, kUndoCut);
}

TEST_F(ClipboardEditTest, ClearAndUndoToggleBetweenOneAndTwo)
{
    Wire(0, 0, 5, 0)->selection = kSelected;
    Wire(0, 2, 5, 2);
    EditClear(record);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(record->undoKind, kUndoCleared);
    EditUndo(record);
    EXPECT_EQ(Count(), 2);
    // Undoing a clear places the items back, which is recorded as kUndoPlaceItems, so the next
    // Undo clears them again.
    EXPECT_EQ(record->undoKind, kUndoPlaceItems);
    EditUndo(record);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(record->undoKind, kUndoCleared);
}

TEST_F(ClipboardEditTest, BoxEditUndoExchangesTheWholeDrawing)
{
    SchematicItem* wire = Wire(0, 0, 5, 0);
    record->markRect = {0, 0, 5, 5};
    // Saves the drawing and markRect as they are now. The wire edit and the new rectangle
    // afterwards are what Undo swaps against.
    BeginBoxEdit(record);
    wire->x2 = 9;
    record->markRect = {1, 1, 6, 6};
    EditUndo(record);
    EXPECT_EQ(Wires(), (std::vector<std::vector<int>>{{0, 0, 5, 0}}));
    EXPECT_EQ(record->markRect.left, 0);
    // The kind stays kUndoBoxEdit, so the second Undo swaps back to x2 = 9 and left = 1.
    EXPECT_EQ(record->undoKind, kUndoBoxEdit);
    EditUndo(record);
    EXPECT_EQ(Wires(), (std::vector<std::vector<int>>{{0, 0, 9, 0}}));
    EXPECT_EQ(record->markRect.left, 1);
}

TEST_F(ClipboardEditTest, PasteAtThePointAndRefusedBeyondTheSheet)
{
    Wire(2, 2, 12, 2)->selection = kSelected;
    Text("T", 2, 6)->selection = kSelected;
    EditCopy(record);
    // Only the wire is counted in clipboardItems, even though the text was selected too.
    EXPECT_EQ(DocumentServices().clipboardItems.count, 1);

    EditStateOf(record).lastPoint = {100, 200};
    EXPECT_EQ(EditPaste(record), 0);
    EXPECT_EQ(Count(), 2);
    const auto* pasted = static_cast<SchematicItem*>(doc->itemList.tail);
    // The copied wire's top-left (2,2) moves to the last point (100,200), an offset of (98,198),
    // so x2 becomes 12 + 98 = 110.
    EXPECT_EQ(pasted->x1, 100);
    EXPECT_EQ(pasted->y1, 200);
    EXPECT_EQ(pasted->x2, 110);
    EXPECT_EQ(pasted->selection & kSelected, kSelected);
    EXPECT_EQ(ListHead<SchematicItem>(doc->itemList)->selection & kSelected, 0);
    EXPECT_EQ(record->undoKind, kUndoPasted);

    // 31995 + 10 passes 32000: refused, nothing changes.
    EditStateOf(record).lastPoint = {31995, 5};
    // A nonzero return means the paste was refused, and the count stays at 2.
    EXPECT_EQ(EditPaste(record), 13557);
    EXPECT_EQ(Count(), 2);
    // 31990 + 10 reaches exactly 32000 and the wire's y of 31996 stays inside, so the paste is
    // accepted and returns 0.
    EditStateOf(record).lastPoint = {31990, 31996};
    EXPECT_EQ(EditPaste(record), 0);
    for (const SchematicItem& item : ListRecords<SchematicItem>(doc->itemList)) EXPECT_TRUE(ItemOnSheet(item));
}

TEST_F(ClipboardEditTest, SelectAllTakesTheCurrentPageOnly)
{
    Wire(0, 0, 5, 0);
    // The extra argument 1 puts this wire on another page, so Select All must skip it.
    Wire(0, 0, 5, 0, 1);
    EditSelectAll(record);
    EXPECT_EQ(CountSelectedItems(record, kMaskItems), 1);
}

TEST_F(ClipboardEditTest, ASelectedMetafilePictureGoesOnTheClipboardAsAPicture)
{
    const std::string path = ::testing::TempDir() + "edit_picture.wmf";
    win::HDC dc = win::CreateMetaFile(nullptr);
    win::Rectangle(dc, 0, 0, 100, 50);
    win::HMETAFILE made = win::CloseMetaFile(dc);
    const win::RECT bounds{0, 0, 1000, 500};
    // The 1000 by 500 bounds at 1000 units per inch describe a 1 by 0.5 inch picture.
    ASSERT_TRUE(win::WriteMetaFileFile(path, made, &bounds, 1000));
    win::DeleteMetaFile(made);
    SchematicItem* picture = Object(kObjectPicture, 2, 2, 12, 7);
    SetAttribute(record, picture, kAttrFile, path);
    picture->selection = kSelected;
    Text("A", 3, 3)->selection = kSelected;
    EditCopy(record);
    EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_METAFILEPICT));
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::ClipboardHandle data = win::GetClipboardData(win::CF_METAFILEPICT);
    ASSERT_TRUE(data);
    const auto* pict = reinterpret_cast<const win::METAFILEPICT*>(win::GlobalBytes(data).data());
    // METAFILEPICT extents are in hundredths of a millimetre, so 1 inch is 2540 and 0.5 inch is
    // 1270.
    EXPECT_EQ(pict->xExt, 2540);  // one inch
    EXPECT_EQ(pict->yExt, 1270);
    win::CloseClipboard();
    std::remove(path.c_str());
}

TEST_F(ClipboardEditTest, PlotObjectsOfAnAnalysisWindowAreClearedCutAndUndone)
{
    WindowRecord* analysis = NewWindowRecord(nullptr, kWindowAnalysis);
    analysis->flags |= kRecordHoldsPlotObjects;
    analysis->plot = std::make_shared<PlotRecord>();
    // Two text objects, at x 10 and x 30, both with y1 = 10. Only the first is selected.
    for (int i = 0; i < 2; ++i) {
        auto* object = ListAppendAs<PlotObject>(analysis->plot->objects, kKindPlotObject);
        object->analysisKind = static_cast<std::int16_t>(Analysis().analysisKind + 1);
        object->style = kObjectText;
        object->x1 = 10 + 20 * i;
        object->y1 = 10;
        object->x2 = 15 + 20 * i;
        object->y2 = 15;
        object->selection = i == 0 ? kSelected : 0;
    }
    EditClear(analysis);
    EXPECT_EQ(analysis->plot->objects.count, 1);
    EXPECT_EQ(analysis->undoKind, kUndoCleared);
    // Undo restores the cleared object, so Select All and Cut below take both objects onto the
    // clipboard.
    EditUndo(analysis);
    EXPECT_EQ(analysis->plot->objects.count, 2);
    EditSelectAll(analysis);
    EditCut(analysis);
    EXPECT_EQ(analysis->plot->objects.count, 0);
    EXPECT_EQ(DocumentServices().clipboardObjects.count, 2);
    // Pasted with their top-left at the last click; Undo cuts them again, and back.
    EditStateOf(analysis).lastPoint = {100, 50};
    EditPaste(analysis);
    ASSERT_EQ(analysis->plot->objects.count, 2);
    // Starts from large values so the loop finds the smallest x1 and y1 among the pasted objects.
    double left = 1e9, top = 1e9;
    for (const PlotObject& object : ListRecords<PlotObject>(analysis->plot->objects)) {
        left = std::min(left, object.x1);
        top = std::min(top, object.y1);
    }
    // The group's top-left (10,10) moves to (100,50), so every object shifts by (90,40).
    EXPECT_EQ(left, 100);
    EXPECT_EQ(top, 50);
    EXPECT_EQ(analysis->undoKind, kUndoPasted);
    EditUndo(analysis);
    EXPECT_EQ(analysis->plot->objects.count, 0);
    // The second Undo pastes the objects back again, returning the count to 2.
    EditUndo(analysis);
    EXPECT_EQ(analysis->plot->objects.count, 2);
}

}  // namespace
}  // namespace kq5
