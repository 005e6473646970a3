// Reading hand-made sectioned files: the format sniff, section dispatch, value parsing, and the
// checks that keep a damaged file from reaching the document.
#include "circuit_file_test_support.h"

#include <limits>

#include "document/section_analysis.h"
#include "document/section_items.h"
#include "document/section_views.h"
#include "platform/system.h"
#include "platform/win_styles.h"

namespace kq5::testing {
namespace {

using CircuitFileRead = CircuitFileTest;

// Opens the path on a free unit, runs the header check and closes the unit again, so each call
// leaves no unit open. A failed open is flagged by the EXPECT, but the check still runs. The
// version is written by the check, and the tests read it only after a 0 status.
int SniffFile(const std::string& path, std::int32_t& version)
{
    const int unit = FindFreeUnit();
    EXPECT_EQ(OpenUnitDiskFile(path, unit), 0);
    const int status = CheckCircuitFileHeader(unit, version);
    CloseUnit(unit);
    return status;
}

// Two formats are sniffed. One is a sectioned file whose [Main] section carries FileType and
// Version. The other is a banner file of a version line, a product line and a maker line.
TEST_F(CircuitFileRead, HeaderLinesTellTheFormat)
{
    std::int32_t version = 0;
    // The section name matches in any case; a FileType other than this one, or none at all,
    // refuses the file.
    EXPECT_EQ(SniffFile(MakeFile("a.cir", "[mAiN]\nFileType=KQ5.CIR\nVersion=5.20\n"), version), 0);
    EXPECT_EQ(version, kSectionedFileVersion);
    EXPECT_EQ(SniffFile(MakeFile("b.cir", "[Main]\nFileType=TXT\nVersion=5.20\n"), version), kMsgBadFormat);
    EXPECT_EQ(SniffFile(MakeFile("c.cir", "[Main]\nVersion=5.20\n[Comp]\n"), version), kMsgBadFormat);
    // CRLF line ends are accepted, and the product line matches whatever its case. A different
    // product line or maker line refuses the file.
    EXPECT_EQ(SniffFile(MakeFile("d.cir", "5.03\r\nKESTRION V\r\nNorvale Softworks\r\n\r\n"), version), 0);
    EXPECT_EQ(version, kBannerFileVersion);
    EXPECT_EQ(SniffFile(MakeFile("e.cir", "5.03\nSomething Else\nNorvale Softworks\n"), version), kMsgBadFormat);
    EXPECT_EQ(SniffFile(MakeFile("f.cir", "5.03\nKestrion V\nSomeone\n"), version), kMsgBadFormat);
    // Version number and product line must agree. 5.04 with the current product line asks for
    // conversion. 4.00 is accepted only with the older product line, and it gives the
    // previous-generation version.
    EXPECT_EQ(SniffFile(MakeFile("g.cir", "5.04\nKestrion V\nNorvale Softworks\n"), version), kMsgMustConvert);
    EXPECT_EQ(SniffFile(MakeFile("h.cir", "4.00\nKestrion IV\nNorvale Softworks\n"), version), 0);
    EXPECT_EQ(version, kPreviousGenerationVersion);
    EXPECT_EQ(SniffFile(MakeFile("i.cir", "4.00\nKestrion V\nNorvale Softworks\n"), version), kMsgBadFormat);
}

// Of the four component sections only "[COMP]" and "[Comp]" give items (x1 3 and 4). A header is
// matched by its capital first letter, whatever the case of the rest. "[comp]" and the unknown
// "[Extra]" are skipped whole, their keys included.
TEST_F(CircuitFileRead, SectionHeadersAreMatchedByTheirCapitalAndUnknownOnesSkipped)
{
    const std::string path = MakeFile("dispatch.cir", MainSection() +
                                                         "\n[comp]\nName=Resistor\nGrid=1,1\n"
                                                         "\n[Extra]\nName=Resistor\nGrid=2,2\nPage=1\n"
                                                         "\n[COMP]\nName=Resistor\nGrid=3,3\n"
                                                         "\n[Comp]\nName=resistor\nGrid=4,4\nRot=2\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    // Two items load: the lowercase part name "resistor" still loads one, and the Page=1 inside
    // the skipped "[Extra]" adds no page.
    ASSERT_EQ(document_->itemList.count, 2);
    const SchematicItem* first = ListHead<SchematicItem>(document_->itemList);
    EXPECT_EQ(first->x1, 3);
    EXPECT_EQ(first->definition, resistor_);
    EXPECT_EQ(ListNext(first)->x1, 4);
    EXPECT_EQ(ListNext(first)->orientation, 2);
    // The part counters follow the names read.
    EXPECT_EQ(document_->pages.size(), 1u);
}

// The Noise analysis is unknown, so each of its sections is skipped, and the [AObject] after the
// skipped Graph 3D is dropped with it. The later Transient and AC sections still load into their
// slots 0 and 1.
TEST_F(CircuitFileRead, UnknownAnalysisSkipsOnlyItsSection)
{
    const std::string path = MakeFile("noise.cir", MainSection() +
                                                       "\n[Limits]\nAnalysis=Noise\nTRange=9\n"
                                                       "\n[WaveForm]\nAnalysis=Noise\nYExp=v(9)\n"
                                                       "\n[Graph 3D]\nAnalysis=Noise\nTitle=lost\n"
                                                       "\n[AObject]\nObject=Text\nText=orphan\n"
                                                       "\n[Limits]\nAnalysis=Transient\nTRange=1u\n"
                                                       "\n[WaveForm]\nAnalysis=Transient\nOptions=USER,OUTPUT\nYExp=v(1)\n"
                                                       "\n[WaveForm]\nAnalysis=AC\nOptions\n"
                                                       "\n[Comp]\nName=Resistor\nGrid=5,5\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    EXPECT_EQ(document_->limits.transient[0], "1u");
    ASSERT_EQ(document_->limitsRows[0].size(), 1u);
    EXPECT_EQ(document_->limitsRows[0][0].options, kLimitsUser | kLimitsOutput);
    EXPECT_EQ(document_->limitsRows[0][0].yExpression, "v(1)");
    ASSERT_EQ(document_->limitsRows[1].size(), 1u);
    // A WaveForm line "Options" with no '=' leaves the options 0 rather than failing the section.
    EXPECT_EQ(document_->limitsRows[1][0].options, 0);
    EXPECT_EQ(document_->graph3DWindows[0].count + document_->graph3DWindows[1].count, 0);
    // The object of the skipped window went with it, not onto another plot.
    EXPECT_EQ(record_->plot->objects.count, 0);
    EXPECT_EQ(document_->itemList.count, 1);
    // Only the three Noise sections are counted, not the orphan object. The first one skipped is
    // kept as its header followed by its analysis key.
    EXPECT_EQ(CircuitFiles().skippedSections, 3);
    EXPECT_EQ(CircuitFiles().firstSkippedSection, "[Limits] Analysis=Noise");
}

TEST_F(CircuitFileRead, DamagedValuesAreRefusedOrRepairedNeverUsed)
{
    // Orientation: a checking load repairs it, any other load refuses the file.
    const std::string rot = MakeFile("rot.cir", MainSection() + "[Comp]\nName=Resistor\nGrid=10,10\nRot=9\n");
    // kLoadCollectMissing alone refuses the out-of-range Rot=9, while kLoadDefaults loads the same
    // file with orientation 0.
    EXPECT_EQ(ReadInto(NewRecord(), rot, kLoadCollectMissing), kMsgBadFormat);
    WindowRecord* repaired = NewRecord();
    EXPECT_EQ(ReadInto(repaired, rot, kLoadDefaults), 0);
    EXPECT_EQ(ListHead<SchematicItem>(repaired->document->itemList)->orientation, 0);

    // Coordinates: off the sheet with checking becomes (1, 1) and is flagged.
    const std::string far = MakeFile("far.cir", MainSection() + "[Comp]\nName=Resistor\nGrid=0,40000\n"
                                                                "[Flag]\nText=IN\nGrid=-5,7\n");
    WindowRecord* checked = NewRecord();
    // illegalCoordinates is shared state in CircuitFiles(); it is cleared first so that the true
    // below can only come from this load.
    CircuitFiles().illegalCoordinates = false;
    EXPECT_EQ(ReadInto(checked, far, kLoadDefaults), 0);
    EXPECT_TRUE(CircuitFiles().illegalCoordinates);
    const SchematicItem* item = ListHead<SchematicItem>(checked->document->itemList);
    // The component at (0, 40000) lands on (1, 1), and the flag at (-5, 7) gets x 1.
    EXPECT_EQ(item->x1, 1);
    EXPECT_EQ(item->y1, 1);
    EXPECT_EQ(ListHead<GridText>(checked->document->gridTextList)->x, 1);
    // Without checking, points a schematic cannot hold are refused.
    const std::string huge = MakeFile("huge.cir", MainSection() + "[Wire]\nGrids=1,1,99999999,1\n");
    EXPECT_EQ(ReadInto(NewRecord(), huge, kLoadCollectMissing), kMsgBadFormat);
    // A negative page is refused even under kLoadDefaults, the flags that repaired the coordinates
    // above.
    EXPECT_EQ(ReadInto(NewRecord(), MakeFile("pg.cir", MainSection() + "[Wire]\nGrids=1,1,2,2\nPage=-3\n"),
                       kLoadDefaults),
              kMsgBadFormat);

    // A page index that would ask for an absurd page array fails the load instead.
    const std::string pages = MakeFile("pages.cir", MainSection() + "[Page]\nIndex=2000000000\nName=x\n");
    // Pages grow to their index (see the next test), so this index of two billion is refused
    // rather than grown to.
    EXPECT_EQ(ReadInto(NewRecord(), pages), kMsgBadFormat);

    // A text length longer than the file takes what is there.
    const std::string text = MakeFile("len.cir", MainSection() + "[Text Area]\nLen=2000000000\nabc\n");
    WindowRecord* shortText = NewRecord();
    EXPECT_EQ(ReadInto(shortText, text), 0);
    // The Len key asks for two billion characters; the read stops at the end of the file and keeps
    // the line with its newline.
    EXPECT_EQ(shortText->textArea, "abc\n");
}

// The first [Page], with no Index, names page 0. Index=3 grows the list to four pages. The third
// [Page] has no Index and so changes page 3, the last one made.
TEST_F(CircuitFileRead, PagesGrowToTheIndexAndKeysWithoutIndexChangeTheLastPage)
{
    const std::string path = MakeFile("p.cir", MainSection() + "[Page]\nName=First\n"
                                                               "[Page]\nIndex=3\nName=Fourth\nSB 1=120,64\nSB 4=1,1\nSB 10=2,2\n"
                                                               "[Page]\nGrid=7,8\nT.PrintPreview=On,1,2,3,4\n"
                                                               "[Schematic]\nPage 2=3\nScale=1.33\nView=3\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    ASSERT_EQ(document_->pages.size(), 4u);
    EXPECT_EQ(document_->pages[0].name, "First");
    EXPECT_EQ(document_->pages[3].name, "Fourth");
    // "SB 1=120,64" fills slot 1 of both originX and originY. SB 4 and SB 10 load without failing
    // the file.
    EXPECT_EQ(document_->pages[3].originX[1], 120);
    EXPECT_EQ(document_->pages[3].originY[1], 64);
    // Grid=7,8 comes from the section without an index, so it lands on page 3, with its second
    // value in grid[1].
    EXPECT_EQ(document_->pages[3].grid[1], 8);
    EXPECT_EQ(document_->pages[3].printPreview[0].on, 1);
    // "On" sets the flag, and the four numbers after it fill values[0..3], so values[3] is 4.
    EXPECT_EQ(document_->pages[3].printPreview[0].values[3], 4.0);
    EXPECT_EQ(document_->panePage[2], 3);
    // Scale=1.33 reads back as zoom 1.0, and View=3 as view options 1. The NormalizeZoomScale
    // examples take 2.66 to 2.0 and 0.66 to 0.5, and keep 1.5.
    EXPECT_EQ(document_->zoomFactor, 1.0);
    EXPECT_EQ(document_->viewOptions, 1u);
    EXPECT_EQ(NormalizeZoomScale(2.66), 2.0);
    EXPECT_EQ(NormalizeZoomScale(0.66), 0.5);
    EXPECT_EQ(NormalizeZoomScale(1.5), 1.5);
    // Zero, negative, overflowing and NaN scales all fall back to 1.0.
    for (double damaged : {0.0, -3.0, 1e300, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(NormalizeZoomScale(damaged), 1.0) << damaged;
}

// Each [Attr] attaches to the component read before it. Of the two Style keys of the first one,
// the later 8192 is the one kept, and Height, after the ONV, sets its font.
TEST_F(CircuitFileRead, AttributesParseCommasClampOffsetsAndFollowTheirComponent)
{
    const std::string path = MakeFile("attr.cir", MainSection() +
                                                      "[Comp]\nName=Resistor\nGrid=1,1\n"
                                                      "[Attr]\nStyle=4096\nONV=0,-12,VALUE,1k,2%\nStyle=8192\nHeight=9\n"
                                                      "[Attr]\nONV=5000,-5000,MyName\n"
                                                      "[Attr]\nONV=0,0,,dropped\n"
                                                      "[Attr]\nONV=1,1, TEMPPART,t\n"
                                                      "[Comp]\nName=Unknown\nGrid=2,2\n"
                                                      "[Attr]\nONV=0,0,PART,lost\n"
                                                      "[Comp]\nName=Unknown\nGrid=2,2\n"
                                                      "[Comp]\nName=Other\nGrid=2,2\n"
                                                      "[Wire]\nGrids=1,1,5,1\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    ASSERT_EQ(document_->itemList.count, 2);
    const SchematicItem* r = ListHead<SchematicItem>(document_->itemList);
    const ComponentAttribute* value = FindAttribute(r, kAttrValue);
    ASSERT_NE(value, nullptr);
    // Everything after the name's comma stays in the value, commas included: "1k,2%".
    EXPECT_EQ(value->value, "1k,2%");
    EXPECT_EQ(value->textOffsetY, -12);
    EXPECT_EQ(value->display, 8192);
    EXPECT_EQ(value->font.height, 9);
    const ComponentAttribute* mine = FindAttribute(r, "MYNAME");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->value, "");
    // The offsets 5000 and -5000 are clamped to 1000 and -1000. The name MyName is found as
    // MYNAME, and a name with no value reads as empty.
    EXPECT_EQ(mine->textOffsetX, 1000);
    EXPECT_EQ(mine->textOffsetY, -1000);
    // " TEMPPART" still matches despite its leading space.
    EXPECT_EQ(FindAttribute(r, kAttrTempPart) != nullptr, true);
    // The PART attribute after the Unknown component does not fall back onto the resistor.
    EXPECT_EQ(GetAttributeText(r, kAttrPart), "");
    // The missing definitions are listed once each, in order, and the rest of the file loaded.
    EXPECT_EQ(CircuitFiles().missingComponents, "'Unknown','Other'");
    // The wire follows the resistor directly: components with no definition add no item, and the
    // load goes on past them.
    EXPECT_EQ(ListNext(r)->itemKind, kItemWire);

    // Without collecting, a missing definition ends the load with its name as the context.
    EXPECT_EQ(ReadInto(NewRecord(), path, kLoadCheckItems), kMsgMissingDefinition);
}

TEST_F(CircuitFileRead, StyleNamesAndObjectsThatMustStayVisible)
{
    // Unknown style and option names are ignored, spaces and case are tolerated, and an unknown
    // object name gives 0.
    EXPECT_EQ(ParseStyleFlags("ArrowF, arrow,Bogus"), 0x0003);
    EXPECT_EQ(ParseStyleFlags("Dash,dot"), 0x0030);
    EXPECT_EQ(ObjectKindFromName("measureh"), kObjectMeasureH);
    EXPECT_EQ(ObjectKindFromName("Circle"), 0);
    EXPECT_EQ(ParseWaveFormOptions("user,Output,nonsense"), kLimitsUser | kLimitsOutput);
    const std::string path = MakeFile("obj.cir", MainSection() + "[Object]\nObject=Rectangle\nGrids=1,1,9,9\n"
                                                                 "[Object]\nObject=Picture\nGrids=1,1,9,9\n"
                                                                 "[Object]\nStyle=Fill\nGrids=1,1,9,9\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    // The third object has no Object key and adds no item. The rectangle carries an extra style
    // bit that the picture does not.
    ASSERT_EQ(document_->itemList.count, 2);
    const SchematicItem* box = ListHead<SchematicItem>(document_->itemList);
    EXPECT_EQ(box->style, kObjectRectangle | 0x0080);
    EXPECT_EQ(ListNext(box)->style, kObjectPicture);
}

TEST_F(CircuitFileRead, SettingsSectionsReadTheirEdgeValues)
{
    const std::string path = MakeFile("settings.cir", MainSection() +
                                                          "[Stepping]\nMethod=Log\nIndex=0\nMethod=Log\nMethod=linear\n"
                                                          "[Stepping]\nIndex=11\nStatus=On\n"
                                                          "[Stepping]\nIndex=4\nParameter Type=Symbolic\n"
                                                          "[Monte Carlo Options]\nDistribution=Worst Case\nAnalysis=AC\n"
                                                          "Distribution=Linear\nNumber of Runs=25\n"
                                                          "[Monte Carlo Options]\nAnalysis=DC\n"
                                                          "[DSP]\nT.Status=On\nD.Max=9\nA.NPts=12345678901234567890123\n"
                                                          "[Performance WaveForm]\nFunction=Peak\n"
                                                          "[Performance]\nAnalysis=AC\nTitle=P\n"
                                                          "[Performance WaveForm]\nFunction=rise_time\nArg 1=0.5\n"
                                                          "[Performance WaveForm]\nFunction=Bogus\n");
    // Slot 2 is zeroed first, so the distribution 1 found there after the read comes from a
    // section that gives only Analysis=DC.
    document_->monteCarlo[2].options = 0;
    ASSERT_EQ(ReadInto(record_, path), 0);
    // Index 0 and 11 both select the first slot and clear its flags first.
    EXPECT_EQ(document_->stepping[0].flags, kStepOn | kStepLinear | kStepComponent);
    // In slot 0 the last Method=linear wins over both Log keys. Index=4 fills slot 3, where
    // Parameter Type=Symbolic gives Symbolic and Linear and no Component flag.
    EXPECT_EQ(document_->stepping[3].flags, kStepSymbolic | kStepLinear);
    EXPECT_EQ(document_->monteCarlo[1].options & kMonteCarloDistributionMask, 2u);
    EXPECT_EQ(document_->monteCarlo[1].runs, "25");
    EXPECT_EQ(document_->monteCarlo[2].options & kMonteCarloDistributionMask, 1u);
    // DSP keys pick their slot by prefix: T to 0, A to 1, D to 2. The overlong point count is kept
    // as text, cut to its first 19 digits.
    EXPECT_EQ(document_->dsp[0].on, 1);
    EXPECT_EQ(document_->dsp[1].nPts, "1234567890123456789");
    EXPECT_EQ(document_->dsp[2].max, "9");
    // The AC window holds just two functions, so the Peak read before any [Performance] section is
    // not among them. The window keeps rise_time with Arg 1 in args[1], and it marks the unknown
    // name as kNoPerformanceFunction.
    ASSERT_EQ(document_->performanceWindows[1].count, 1);
    const auto* window = ListHead<PerformanceWindowRecord>(document_->performanceWindows[1]);
    ASSERT_EQ(window->functions.size(), 2u);
    EXPECT_EQ(window->functions[0].function, 0);
    EXPECT_EQ(window->functions[0].args[1], 0.5);
    EXPECT_EQ(window->functions[1].function, kNoPerformanceFunction);
}

TEST_F(CircuitFileRead, WindowObjectsAttachToTheirOwnPlot)
{
    const std::string path = MakeFile("objects.cir", MainSection() +
                                                         "[Analysis]\nAnimateWaitTime=100\n"
                                                         "[AObject]\nAnalysis=AC\nObject=Text\nText=peak\nw=2\n"
                                                         "[Graph 3D]\nAnalysis=DC\nXRot=30\nFunction=Peak\nXData=4\n"
                                                         "[AObject]\nObject=Tag\nPos=1,2,3,4\n");
    ASSERT_EQ(ReadInto(record_, path), 0);
    // The [AObject] naming AC goes to the record's own plot.
    ASSERT_EQ(record_->plot->objects.count, 1);
    const PlotObject* text = ListHead<PlotObject>(record_->plot->objects);
    EXPECT_EQ(text->analysisKind, 2);
    EXPECT_EQ(text->text, "peak");
    EXPECT_EQ(text->w, 2);
    const auto* graph = ListHead<Graph3DPlot>(document_->graph3DWindows[2]);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->rotation[0], 30.0);
    EXPECT_EQ(graph->function.function, 2);
    EXPECT_EQ(graph->function.xData, 4);
    // The [AObject] after the [Graph 3D] goes into that graph's plot and takes the graph's
    // analysis kind.
    ASSERT_EQ(graph->view.plot.objects.count, 1);
    const PlotObject* tag = ListHead<PlotObject>(graph->view.plot.objects);
    EXPECT_EQ(tag->analysisKind, 3);
    // With no w key, w stays -1; the fourth Pos value lands in y2.
    EXPECT_EQ(tag->w, -1);
    EXPECT_EQ(tag->y2, 4.0);
}

TEST_F(CircuitFileRead, PlacementsSavedAtAnotherScreenSizeAreDropped)
{
    const std::string placement = "[Window Placement]\nCircuit=0,1, -1,-1, -1,-1, 10,20,300,400\n"
                                  "[Performance]\nAnalysis=AC\nWindow Placement=0,1, 0,0, 0,0, 5,5,50,50\n";
    // The Screen key is written into the Main section. Placements are kept only when it equals the
    // current screen size from GetSystemMetrics.
    const std::string screen = "Screen=" + std::to_string(win::GetSystemMetrics(win::SM_CXSCREEN)) + "," +
                               std::to_string(win::GetSystemMetrics(win::SM_CYSCREEN)) + "\n";
    WindowRecord* same = NewRecord();
    ASSERT_EQ(ReadInto(same, MakeFile("same.cir", MainSection() + screen + placement)), 0);
    EXPECT_NE(same->document->placements[0].length, 0u);
    // The ninth placement value, 300, becomes the right edge of the normal position.
    EXPECT_EQ(same->document->placements[0].rcNormalPosition.right, 300);

    WindowRecord* other = NewRecord();
    ASSERT_EQ(ReadInto(other, MakeFile("other.cir", MainSection() + "Screen=1,1\n" + placement)), 0);
    // With Screen=1,1, both the circuit placement and the performance window's placement are
    // cleared to length 0.
    EXPECT_EQ(other->document->placements[0].length, 0u);
    const auto* window = ListHead<PerformanceWindowRecord>(other->document->performanceWindows[1]);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->view.placement.length, 0u);
}

// A name the file system refuses, or a file with nothing in it, is told with the file's name:
// the runtime's own text ("File name too long") said no name, and an empty file was one to
// "CONVERT".
TEST_F(CircuitFileRead, AFileThatCannotBeReadIsNamedWithTheReason)
{
    // A 300-character file name is too long for the file system, the symlink points at itself, and
    // the empty file holds only a newline.
    const std::string longName = PathOf(std::string(300, 'b') + ".cir");
    const std::string loop = PathOf("loop.cir");
    std::filesystem::create_symlink(loop, loop);
    const std::string empty = MakeFile("empty.cir", "\n");
    for (const auto& [path, reason] : {std::pair{longName, std::string("File name too long")},
                                       std::pair{loop, std::string("Too many levels of symbolic links")},
                                       std::pair{empty, std::string("is empty")}}) {
        // The log is cleared for each file, so the one box counted below belongs to that file.
        win::ClearMessageBoxLog();
        WindowRecord* out = nullptr;
        // The load returns kMsgAlreadyReported after showing its own box, which must hold both the
        // path and the reason.
        EXPECT_EQ(LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadDefaults | kLoadNoConnectivity, out), kMsgAlreadyReported);
        ASSERT_EQ(win::MessageBoxLog().size(), 1u) << path;
        EXPECT_NE(win::MessageBoxLog()[0].text.find(path), std::string::npos) << win::MessageBoxLog()[0].text;
        EXPECT_NE(win::MessageBoxLog()[0].text.find(reason), std::string::npos) << win::MessageBoxLog()[0].text;
    }
}

}  // namespace
}  // namespace kq5::testing
