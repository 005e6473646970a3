/*
 * Tests for schematic connectivity. A fixture places components, wires, labels and text into one
 * window's document, BuildConnectivity numbers the nets, and the tests read the results back
 * through PinNodeNumber, the schematic node table, connection dots and wire labels. Each test
 * starts from reset global state (window records, connectivity, analysis, digital simulator,
 * stored states, preferences), since these functions read process-wide data. A randomized test
 * rebuilds the expected nets with a small union-find and compares node numbers round by round.
 * Later tests cover when a rebuild runs, applying stored state variables, formatting node labels
 * and name lookups in a NodeTable.
 */
#include "document/connectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/analysis_state.h"
#include "document/stored_state_variables.h"
#include "ui/preference_values.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "document/component_types.h"
#include "document/netlist_state.h"
#include "document/scope_table.h"
#include "document/component_definition.h"

namespace kq5 {
namespace {

class ConnectivityTest : public ::testing::Test {
protected:
    // Resets every global module these tests touch, then opens a fresh schematic window. The
    // randomized test calls it again each round, so it must work when run repeatedly.
    void SetUp() override
    {
        ResetWindowRecordsForTests();
        ResetConnectivityStateForTests();
        ResetAnalysisStateForTests();
        ResetDigitalSimulatorForTests();
        ResetStoredStatesForTests();
        ResetPreferenceValuesForTests();
        record = NewWindowRecord(nullptr, kWindowSchematic, true);
        doc = record->document.get();
        // A view that shares another window's lists: connectivity runs without a window.
        record->flags |= kRecordSharesLists;
    }
    void TearDown() override { ResetWindowRecordsForTests(); }

    // Definitions live in a deque because items keep raw pointers to them, and emplace_back on a
    // deque never moves existing elements. Pin offsets are given relative to the item's origin,
    // before orientation is applied.
    ComponentDefinition* Def(int type, std::vector<std::pair<int, int>> pins, int inputs = 0)
    {
        ComponentDefinition& def = defs.emplace_back();
        def.type = static_cast<std::uint16_t>(type);
        def.inputPinCount = static_cast<std::int16_t>(inputs);
        for (auto [dx, dy] : pins) {
            DefinitionPin& pin = def.pins.emplace_back();
            pin.dx = static_cast<std::int16_t>(dx);
            pin.dy = static_cast<std::int16_t>(dy);
        }
        return &def;
    }
    // In orientation 0, a resistor at (x,y) has pins at (x,y) and (x+4,y), the sums the tests'
    // coordinate comments use.
    ComponentDefinition* Resistor() { return Def(kComponentResistor, {{0, 0}, {4, 0}}); }
    ComponentDefinition* Ground() { return Def(kComponentGround, {{0, 0}}); }
    ComponentDefinition* TieDef() { return Def(kComponentTie, {{0, 0}}); }

    // The part attribute is set only for a nonempty name, so "" gives an unnamed item, and an
    // unnamed tie joins nothing.
    SchematicItem* Comp(ComponentDefinition* def, int x, int y, int page = 0, int orientation = 0,
                        const std::string& part = {})
    {
        SchematicItem* item = ListAppendAs<SchematicItem>(doc->itemList, kKindSchematicItem);
        item->itemKind = kItemComponent;
        item->definition = def;
        item->x1 = x;
        item->y1 = y;
        item->page = static_cast<std::int16_t>(page);
        item->orientation = static_cast<OrientationCode>(orientation);
        if (!part.empty()) SetAttribute(nullptr, item, kAttrPart, part);
        return item;
    }
    SchematicItem* Wire(int x1, int y1, int x2, int y2, int page = 0)
    {
        SchematicItem* item = ListAppendAs<SchematicItem>(doc->itemList, kKindSchematicItem);
        item->itemKind = kItemWire;
        item->x1 = x1;
        item->y1 = y1;
        item->x2 = x2;
        item->y2 = y2;
        item->page = static_cast<std::int16_t>(page);
        return item;
    }
    // Plain text: its flags are cleared so it is neither a label nor a flag, the form the .tie
    // statements below take.
    GridText* Text(const std::string& text, int x, int y)
    {
        GridText* plain = Label(text, x, y);
        plain->flags = 0;
        return plain;
    }
    // number starts at -1, the value a label keeps when it sits on no connection point.
    GridText* Label(const std::string& text, int x, int y, int page = 0, bool flag = false)
    {
        GridText* label = ListAppendAs<GridText>(doc->gridTextList, kKindGridText);
        label->text = text;
        label->x = x;
        label->y = y;
        label->page = static_cast<std::int16_t>(page);
        label->number = -1;
        label->flags = flag ? kGridTextIsFlag : kGridTextValidLabel;
        return label;
    }
    // An ASSERT inside a helper returns only from the helper, so the calling test carries on after
    // a failed build.
    void Build() { ASSERT_EQ(BuildConnectivity(record), 0); }
    int Node(const SchematicItem* item, int pin) { return PinNodeNumber(*doc, *item, pin); }
    // Returns the highest flag among dots at that point and page, leaving out node-label dots. -1
    // means no dot at all, so a result of 0 means a dot record with flag 0.
    int DotFlagAt(int x, int y, int page = 0)
    {
        int flag = -1;
        for (const ConnectionDot& dot : doc->connectionDots)
            if (dot.key == ConnectionKey(x, y) && dot.page == page && dot.flag != kDotNodeLabel)
                flag = std::max(flag, static_cast<int>(dot.flag));
        return flag;
    }

    WindowRecord* record = nullptr;
    CircuitDocument* doc = nullptr;
    std::deque<ComponentDefinition> defs;
};

TEST(ConnectivityGeometry, OrientationTurnsAndMirrorsPinOffsets)
{
    // Codes 0 to 3 turn the offset by quarter turns; code 1 maps (dx,dy) to (-dy,dx). Codes 4 to 7
    // first flip dy, so code 4 gives (2,-3) and code 5 gives (-3,-2).
    const std::pair<int, int> expected[8] = {{2, 3}, {-3, 2}, {-2, -3}, {3, -2},
                                             {2, -3}, {-3, -2}, {-2, 3}, {3, 2}};
    for (int code = 0; code < 8; ++code) {
        const win::POINT p = TransformByOrientation(code, 2, 3);
        EXPECT_EQ(p.x, expected[code].first) << code;
        EXPECT_EQ(p.y, expected[code].second) << code;
    }
}

TEST_F(ConnectivityTest, PinPositionFollowsOrientation)
{
    ComponentDefinition* def = Def(kComponentResistor, {{2, 0}, {0, 3}});
    // Pin (2,0) turned by code 1 becomes (0,2), so it sits at (10,22).
    const win::POINT turned = GetPinPosition(Comp(def, 10, 20, 0, 1), 0);
    EXPECT_EQ(turned.x, 10);
    EXPECT_EQ(turned.y, 22);
    // Pin (0,3) flipped by code 4 becomes (0,-3), so it sits at (10,17).
    const win::POINT mirrored = GetPinPosition(Comp(def, 10, 20, 0, 4), 1);
    EXPECT_EQ(mirrored.x, 10);
    EXPECT_EQ(mirrored.y, 17);
    // Without a definition, and for a pin index past the end, the position comes back as zero.
    SchematicItem* bare = Comp(nullptr, 5, 5);
    EXPECT_EQ(GetPinPosition(bare, 0).x, 0);
    EXPECT_EQ(GetPinPosition(Comp(def, 1, 1), 2).y, 0);  // no such pin
    // A ground reports no pins through ItemPinCount, although its definition holds one.
    EXPECT_EQ(ItemPinCount(Comp(Ground(), 0, 0)), 0);
    EXPECT_EQ(ItemPinCount(Comp(def, 0, 0)), 2);
}

TEST_F(ConnectivityTest, NumbersFollowFirstAnalogAppearanceAndGroundIsZero)
{
    SchematicItem* r1 = Comp(Resistor(), 10, 10);   // pins (10,10) (14,10)
    Wire(14, 10, 20, 10);
    SchematicItem* r2 = Comp(Resistor(), 20, 10);   // pins (20,10) (24,10)
    Comp(Ground(), 24, 10);
    SchematicItem* lone = Comp(Resistor(), 40, 40);  // touches nothing
    Build();
    // r1's left pin is the first analog point met, so it gets 1. Its right pin, the wire and r2's
    // left pin share 2; r2's right pin meets the ground and gets 0; the lone resistor's pins take
    // 3 and 4.
    EXPECT_EQ(Node(r1, 0), 1);
    EXPECT_EQ(Node(r1, 1), 2);
    EXPECT_EQ(Node(r2, 0), 2);
    EXPECT_EQ(Node(r2, 1), 0);
    EXPECT_EQ(Node(lone, 0), 3);
    EXPECT_EQ(Node(lone, 1), 4);
    EXPECT_EQ(doc->nodeCount, 4);
    EXPECT_EQ(doc->analysisNodeCounts[0], 4);
    // pinNodes entries index schematicNodeTable. The row gives that net's kind and a position,
    // here (14,10), r1's right pin.
    const SchematicNodeRow& row = doc->schematicNodeTable[static_cast<std::size_t>(r1->pinNodes[1])];
    EXPECT_EQ(row.kind, kNodeAnalog);
    EXPECT_EQ(row.x, 14);
    EXPECT_EQ(row.y, 10);
}

TEST_F(ConnectivityTest, GroundSurvivesEveryMerge)
{
    // The net is joined before the ground is seen, and a later wire merges it with another net.
    Wire(0, 0, 4, 0);
    Wire(4, 0, 8, 0);
    SchematicItem* r1 = Comp(Resistor(), 20, 0);  // (20,0) (24,0)
    Wire(24, 0, 30, 0);
    // The ground lands on a net that two wires have already joined.
    Comp(Ground(), 4, 0);
    // This wire merges r1's right-pin net into the grounded net, which must stay 0.
    Wire(8, 0, 30, 0);
    Build();
    EXPECT_EQ(Node(r1, 1), 0);
    EXPECT_EQ(Node(r1, 0), 1);
    // Only r1's left pin takes a number; the merged net is ground and has no number of its own.
    EXPECT_EQ(doc->nodeCount, 1);
}

TEST_F(ConnectivityTest, JunctionDots)
{
    Wire(0, 0, 4, 0);
    Wire(4, 0, 8, 0);  // end to end: no dot
    Wire(0, 10, 4, 10);
    Wire(4, 10, 8, 10);
    Wire(4, 10, 4, 14);  // three ends
    Wire(0, 20, 4, 20);
    Wire(4, 20, 8, 20);
    Comp(Resistor(), 4, 20);  // two wire ends and a pin
    Build();
    // Two wire ends meeting leave a dot record with flag 0. Three ends, or two ends plus a pin,
    // give kDotJunction. A lone wire end such as (0,0) also reads 0.
    EXPECT_EQ(DotFlagAt(4, 0), 0);
    EXPECT_EQ(DotFlagAt(4, 10), kDotJunction);
    EXPECT_EQ(DotFlagAt(4, 20), kDotJunction);
    EXPECT_EQ(DotFlagAt(0, 0), 0);
}

TEST_F(ConnectivityTest, TiesJoinNetsAcrossPagesByName)
{
    SchematicItem* r1 = Comp(Resistor(), 10, 10, 0);
    Wire(14, 10, 20, 10, 0);
    // Ties at different points on two pages, named "A" and "a"; the names match regardless of
    // case.
    Comp(TieDef(), 20, 10, 0, 0, "A");
    SchematicItem* r2 = Comp(Resistor(), 10, 10, 1);  // same coordinates on page 1
    Wire(14, 10, 30, 10, 1);
    Comp(TieDef(), 30, 10, 1, 2, "a");
    SchematicItem* r3 = Comp(Resistor(), 50, 50, 1);
    Wire(54, 50, 60, 50, 1);
    // Unnamed ties join nothing, on either page.
    Comp(TieDef(), 60, 50, 1, 0, "");
    Comp(TieDef(), 70, 70, 0, 0, "");
    Build();
    EXPECT_EQ(Node(r1, 1), Node(r2, 1));
    EXPECT_NE(Node(r1, 0), Node(r2, 0));  // same point, other page
    EXPECT_NE(Node(r3, 1), Node(r1, 1));
    // Five nets: r1's left pin, the tied net, r2's left pin and r3's two pins. The lone unnamed
    // tie on page 0 touches no pin and gets no number.
    EXPECT_EQ(doc->nodeCount, 5);
}

TEST_F(ConnectivityTest, LabelsAndFlagsOfOneNameAreOneNode)
{
    SchematicItem* r1 = Comp(Resistor(), 0, 0);
    Wire(4, 0, 10, 0);
    SchematicItem* r2 = Comp(Resistor(), 0, 20, 2);
    SchematicItem* r3 = Comp(Resistor(), 0, 40);
    GridText* a = Label("OUT", 10, 0);          // on a wire end
    GridText* b = Label("out", 4, 20, 2);       // on a pin only, another page
    GridText* lost = Label("OUT", 90, 90);      // in empty space
    GridText* flag = Label("Sense", 4, 40, 0, true);
    // "SENSE" at r1's left pin matches the flag's name apart from case, so r3's right pin and r1's
    // left pin become one node.
    Label("SENSE", 0, 0);                       // a plain label meeting the flag's name
    Build();
    EXPECT_EQ(Node(r1, 1), Node(r2, 1));
    EXPECT_EQ(Node(r3, 1), Node(r1, 0));
    EXPECT_NE(Node(r1, 1), Node(r1, 0));
    EXPECT_EQ(a->number, r1->pinNodes[1]);
    EXPECT_EQ(b->number, r1->pinNodes[1]);
    // A label away from every point keeps -1 and joins nothing.
    EXPECT_EQ(lost->number, -1);
    EXPECT_EQ(flag->number, r3->pinNodes[1]);
    int labelDots = 0;
    for (const ConnectionDot& dot : doc->connectionDots) labelDots += dot.flag == kDotNodeLabel;
    // Four labels sit on connection points and each gets a node-label dot; the lost one does not.
    EXPECT_EQ(labelDots, 4);
}

TEST_F(ConnectivityTest, TieStatementsJoinNamedPins)
{
    SchematicItem* r1 = Comp(Resistor(), 0, 0, 0, 0, "R1");
    SchematicItem* r2 = Comp(Resistor(), 0, 10, 0, 0, "R2");
    SchematicItem* r3 = Comp(Resistor(), 0, 20, 0, 0, "R3");
    SchematicItem* r4 = Comp(Resistor(), 0, 30, 0, 0, "R10");
    // A statement gives the type, the pin name, then part names, all matched regardless of case;
    // listing R1 twice joins nothing extra.
    Text(".tie resistor minus r1 R2 R1", 50, 50);
    Text(".TIE Resistor Nowhere R3 R4", 50, 60);  // no such pin
    Text(".TIE Gizmo Plus", 50, 70);              // no such type
    Build();
    EXPECT_EQ(Node(r1, 1), Node(r2, 1));
    EXPECT_NE(Node(r1, 0), Node(r2, 0));
    EXPECT_NE(Node(r3, 1), Node(r1, 1));
    EXPECT_NE(Node(r4, 1), Node(r1, 1));  // "R1" does not match "R10"
    // Eight pins minus the one join of the R1 and R2 minus pins gives 7; the two bad statements
    // change nothing.
    EXPECT_EQ(doc->nodeCount, 7);
    // "emitter" is pin 2 of an NPN, and an AND has no pin named "A".
    EXPECT_EQ(FindPinIndexByName(kComponentNpn, "emitter"), 2);
    EXPECT_EQ(FindPinIndexByName(kComponentAnd, "A"), -1);
}

TEST_F(ConnectivityTest, DigitalPinsOnAnalogNodesGetInterfaceNodes)
{
    // Pins at (0,0) and (0,2), output at (4,1), with inputPinCount 2.
    ComponentDefinition* gate = Def(kComponentAnd, {{0, 0}, {0, 2}, {4, 1}}, 2);
    // Output on an analog node: digital to analog.
    SchematicItem* load = Comp(Resistor(), 4, 1);       // pin 0 at the gate's output (4,1)
    SchematicItem* g1 = Comp(gate, 0, 0);
    // Inputs only on an analog node: analog to digital.
    SchematicItem* source = Comp(Resistor(), 20, 0);    // (20,0) (24,0)
    SchematicItem* g2 = Comp(gate, 24, 0);              // input (24,0)
    // Purely digital net between two gates.
    SchematicItem* g3 = Comp(gate, 40, 0);
    SchematicItem* g4 = Comp(gate, 44, 1);              // input at g3's output
    Build();
    const int analogOut = Node(load, 0);
    // The load is the first analog appearance, so its pin takes 1 even though the gate drives it.
    EXPECT_EQ(analogOut, 1);
    const int dtoa = Node(g1, 2);
    // The interface node is numbered after every analog node, so it lies above source's right pin.
    EXPECT_GT(dtoa, Node(source, 1));
    EXPECT_NE(dtoa, analogOut);
    const int atod = Node(g2, 0);
    // g2's input gets its own interface node instead of sharing source's analog node.
    EXPECT_NE(atod, Node(source, 1));
    EXPECT_EQ(Node(g3, 2), Node(g4, 0));

    std::map<int, const SchematicNodeRow*> byNumber;
    for (const SchematicNodeRow& row : doc->schematicNodeTable)
        if (row.nodeNumber) byNumber[row.nodeNumber] = &row;
    // Each numbered row has its own number, and with nodeCount of them and the largest equal to
    // nodeCount, no number is skipped.
    ASSERT_EQ(byNumber.size(), static_cast<std::size_t>(doc->nodeCount));
    EXPECT_EQ(byNumber.rbegin()->first, doc->nodeCount);  // no gaps
    const std::string dtoaText = FormatNodeLabel(*byNumber[dtoa], kNodeLabelNumber);
    EXPECT_EQ(dtoaText, std::to_string(dtoa) + "$DTOA");
    EXPECT_EQ(FormatNodeLabel(*byNumber[atod], kNodeLabelNumber), std::to_string(atod) + "$ATOD");
    EXPECT_EQ(byNumber[Node(g3, 2)]->kind, kNodeDigital);
    // Analog numbers come first.
    for (const auto& [number, row] : byNumber) {
        if (row->kind == kNodeAnalog) {
            EXPECT_LT(number, dtoa);
        }
    }
}

TEST_F(ConnectivityTest, GlobalPinsJoinByNodeName)
{
    ComponentDefinition* block = Def(kComponentSubckt, {{0, 0}, {0, 4}, {0, 8}});
    // Two pins are marked 'G', each carrying a node name in secondText.
    block->pins[1].typeLetter = 'G';
    block->pins[1].secondText = "VCC";
    block->pins[2].typeLetter = 'G';
    block->pins[2].secondText = "VDD";
    SchematicItem* sub = Comp(block, 0, 0);
    SchematicItem* supply = Comp(Resistor(), 30, 0);
    // The label "vcc" sits on supply's right pin (34,0) and names that net, which VCC matches
    // regardless of case.
    Label("vcc", 34, 0);
    Build();
    EXPECT_EQ(Node(sub, 1), Node(supply, 1));
    // No net is named VDD, so pin 2 stays -1, and Connectivity records the item and the name it
    // could not resolve.
    EXPECT_EQ(Node(sub, 2), -1);
    EXPECT_EQ(Connectivity().unresolvedGlobalPinItem, sub);
    EXPECT_EQ(Connectivity().unresolvedGlobalPinName, "VDD");
}

// Independent model of the node rules over (point, page) elements.
struct UnionFind {
    std::vector<int> parent;
    int Add()
    {
        // Each new element starts as its own root.
        parent.push_back(static_cast<int>(parent.size()));
        return parent.back();
    }
    // Find points every element on the path straight at the root as it returns.
    int Find(int a) { return parent[a] == a ? a : parent[a] = Find(parent[a]); }
    // Join hangs a's root under b's root.
    void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

TEST_F(ConnectivityTest, RandomSchematicsMatchAnIndependentUnionFind)
{
    // The seed is fixed, so the rounds are the same on every run, and SCOPED_TRACE names the round
    // that fails.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // SetUp gives each round reset globals and a fresh record, and the definitions of the
        // previous round are dropped after it.
        SetUp();
        defs.clear();
        // Maps each (x,y,page) lazily to a union-find element, so equal points on one page share
        // an element.
        std::map<std::tuple<int, int, int>, int> elementOf;
        UnionFind uf;
        auto element = [&](int x, int y, int page) {
            auto [it, added] = elementOf.try_emplace({x, y, page}, 0);
            if (added) it->second = uf.Add();
            return it->second;
        };
        std::set<int> inTable;   // elements that are connection points of the table
        std::set<int> grounded;
        // Even coordinates from 0 to 12, seven values, so points collide often. Resistor pins lie
        // 4 apart in every orientation, so they stay on the same grid.
        auto coord = [&] { return static_cast<int>(random() % 7) * 2; };
        auto page = [&] { return static_cast<int>(random() % 2); };

        ComponentDefinition* resistor = Resistor();
        ComponentDefinition* ground = Ground();
        ComponentDefinition* tie = TieDef();
        std::vector<SchematicItem*> resistors;
        std::map<std::string, std::vector<int>> tiesByName;
        std::vector<std::pair<std::string, int>> labels;
        // Labels mostly land on points where something else already is.
        std::vector<std::tuple<int, int, int>> points;
        auto remember = [&](int x, int y, int p) { points.emplace_back(x, y, p); };
        const int items = 4 + static_cast<int>(random() % 24);
        for (int i = 0; i < items; ++i) {
            // Of the 12 kinds, 0 to 3 make a wire, 4 to 6 a resistor, 7 a ground, 8 a tie and 9 to
            // 11 a label.
            const int kind = static_cast<int>(random() % 12);
            const int x = coord(), y = coord(), p = page();
            if (kind < 4) {
                const int x2 = coord(), y2 = coord();
                Wire(x, y, x2, y2, p);
                const int a = element(x, y, p), b = element(x2, y2, p);
                // The model joins only the two ends of a wire, never a point along it.
                uf.Join(a, b);
                inTable.insert(a);
                inTable.insert(b);
                remember(x, y, p);
                remember(x2, y2, p);
            } else if (kind < 7) {
                const int orientation = static_cast<int>(random() % 8);
                // A resistor joins nothing; its two pins stay separate nets unless something else
                // meets them.
                resistors.push_back(Comp(resistor, x, y, p, orientation));
                for (int pin = 0; pin < 2; ++pin) {
                    const win::POINT at = GetPinPosition(resistors.back(), pin);
                    remember(at.x, at.y, p);
                }
            } else if (kind == 7) {
                Comp(ground, x, y, p);
                grounded.insert(element(x, y, p));
                inTable.insert(element(x, y, p));
                remember(x, y, p);
            } else if (kind == 8) {
                // Two ties in three are named T0 or T1. Unnamed ones are not recorded and join
                // nothing.
                const std::string name = random() % 3 ? "T" + std::to_string(random() % 2) : "";
                Comp(tie, x, y, p, 0, name);
                if (!name.empty()) tiesByName[name].push_back(element(x, y, p));
                remember(x, y, p);
            } else {
                // When no point exists yet, or one time in five, the label goes to its own random
                // point; otherwise it reuses a remembered point.
                auto [lx, ly, lp] = points.empty() || random() % 5 == 0 ? std::make_tuple(x, y, p)
                                                                          : points[random() % points.size()];
                const std::string name = "N" + std::to_string(random() % 2);
                Label(name, lx, ly, lp);
                labels.emplace_back(name, element(lx, ly, lp));
            }
        }
        // Ties of one name join the first tie of that name. A named tie enters inTable only when
        // another tie shares its name.
        for (auto& [name, points] : tiesByName)
            for (std::size_t i = 1; i < points.size(); ++i) {
                uf.Join(points[0], points[i]);
                inTable.insert(points[0]);
                inTable.insert(points[i]);
            }
        std::vector<std::vector<int>> pinElements;
        for (SchematicItem* r : resistors) {
            std::vector<int> pins;
            for (int pin = 0; pin < 2; ++pin) {
                const win::POINT at = GetPinPosition(r, pin);
                pins.push_back(element(at.x, at.y, r->page));
            }
            pinElements.push_back(pins);
        }
        std::set<int> pinSet;
        for (auto& pins : pinElements) pinSet.insert(pins.begin(), pins.end());
        std::map<std::string, int> firstLabel;
        // A label counts only on a table point or a resistor pin, and the first counting label of
        // each name anchors the later ones.
        for (auto& [name, e] : labels) {
            if (!inTable.count(e) && !pinSet.count(e)) continue;
            auto [it, added] = firstLabel.try_emplace(name, e);
            uf.Join(e, it->second);
        }
        std::set<int> groundRoots;
        // Ground roots are taken after every join, so a ground merged in late still grounds the
        // whole net.
        for (int g : grounded) groundRoots.insert(uf.Find(g));

        Build();
        // Expected numbers walk the resistors in creation order, pin 0 then pin 1. An unseen root
        // takes the next number and a grounded root takes 0. For example, r0's pins on roots p and
        // q, then r1's pin 0 on q, give 1, 2, 2.
        std::map<int, int> numberOfRoot;
        int next = 0;
        for (std::size_t i = 0; i < resistors.size(); ++i)
            for (int pin = 0; pin < 2; ++pin) {
                const int root = uf.Find(pinElements[i][static_cast<std::size_t>(pin)]);
                int expected = 0;
                if (!groundRoots.count(root)) {
                    auto [it, added] = numberOfRoot.try_emplace(root, next + 1);
                    if (added) ++next;
                    expected = it->second;
                }
                ASSERT_EQ(Node(resistors[i], pin), expected) << "resistor " << i << " pin " << pin;
            }
        // Only resistor pins take numbers here, so nodeCount must equal the count of numbers
        // handed out.
        EXPECT_EQ(doc->nodeCount, next);
    }
}

TEST_F(ConnectivityTest, RebuildRunsOnlyWhenStaleAndWanted)
{
    SchematicItem* r = Comp(Resistor(), 0, 0);
    PreferenceSettings().nodeRecalc = 0;  // no automatic rebuild by size
    doc->viewOptions = 0;
    // With node numbers off and no forced rebuild, the call returns 0 without building: the
    // document is still stale and has no nodes.
    EXPECT_EQ(RebuildNetlistIfNeeded(record, false), 0);
    EXPECT_EQ(doc->connectivityStale, 1);
    EXPECT_EQ(doc->nodeCount, 0);

    doc->viewOptions = kViewNodeNumbers;
    Analysis().analysisKind = kAnalysisTransient;
    // Showing node numbers during a transient analysis still does not trigger an unforced rebuild.
    // Forcing one builds the resistor's two nodes and clears the stale flag.
    EXPECT_EQ(RebuildNetlistIfNeeded(record, false), 0);
    EXPECT_EQ(doc->connectivityStale, 1);
    EXPECT_EQ(RebuildNetlistIfNeeded(record, true), 0);
    EXPECT_EQ(doc->connectivityStale, 0);
    EXPECT_EQ(doc->nodeCount, 2);

    // Not stale: nothing changes even when forced.
    r->pinNodes.clear();
    EXPECT_EQ(RebuildNetlistIfNeeded(record, true), 0);
    EXPECT_TRUE(r->pinNodes.empty());

    // A previous-generation load rewires first and marks the numbers stale.
    Analysis().analysisKind = kAnalysisNone;
    doc->viewOptions = 0;
    PreferenceSettings().nodeRecalc = 1000;
    doc->connectivityMode = 3;
    // The rebuild resets connectivityMode from 3 to 0, and the resistor again reports two pins.
    EXPECT_EQ(RebuildNetlistIfNeeded(record, false), 0);
    EXPECT_EQ(doc->connectivityMode, 0);
    EXPECT_EQ(r->PinCount(), 2);

    // A record without a window (and not a shared view) is left alone.
    record->flags = 0;
    doc->connectivityStale = 1;
    EXPECT_EQ(RebuildNetlistIfNeeded(record, true), 0);
    EXPECT_EQ(doc->connectivityStale, 1);
}

TEST_F(ConnectivityTest, WiresTakeTheLabelsOfWhatTheyTouch)
{
    ComponentDefinition* gate = Def(kComponentBuf, {{0, 0}, {4, 0}}, 1);
    SchematicItem* r = Comp(Resistor(), 0, 0);
    SchematicItem* w1 = Wire(4, 0, 4, 6);   // on the resistor's pin
    SchematicItem* w2 = Wire(4, 6, 9, 6);   // only through w1
    SchematicItem* g = Comp(gate, 20, 0);
    SchematicItem* w3 = Wire(24, 0, 24, 9);  // on the buffer's output
    SchematicItem* w4 = Wire(50, 50, 55, 50);  // touches nothing
    Comp(TieDef(), 9, 6, 0, 0, "X");
    SchematicItem* w5 = Wire(70, 3, 80, 3, 1);
    Comp(TieDef(), 70, 3, 1, 0, "x");
    Build();
    // Runs after Build, since the wire labels come from the nodes just built.
    ASSERT_EQ(PropagateWireNodes(record), 0);
    // Both the wire on the resistor's right pin and the wire reaching that pin only through it
    // take that pin's entry.
    EXPECT_EQ(w1->wireLabel, r->pinNodes[1]);
    EXPECT_EQ(w2->wireLabel, r->pinNodes[1]);
    EXPECT_EQ(w3->wireLabel, g->pinNodes[1]);
    // A wire on a digital output is styled digital; a wire on an analog pin is not.
    EXPECT_TRUE(w3->style & kStyleWireDigital);
    EXPECT_FALSE(w1->style & kStyleWireDigital);
    EXPECT_EQ(w4->wireLabel, kNoLabel);
    EXPECT_EQ(w5->wireLabel, r->pinNodes[1]);  // through the tie named X
}

TEST_F(ConnectivityTest, StoredStateVariablesAreCheckedBeforeUse)
{
    // Six solution entries at 9.0 and three digital states; the rows marked out of range below
    // fall outside these sizes.
    Analysis().solution.real.assign(6, 9.0);
    DigitalSimulator().current.assign(3, 0);
    DigitalSimulator().previous.assign(3, 0);
    DigitalSimulator().scheduled.assign(3, 0);
    doc->analysisNodeCounts = {4, 4};
    SetCurrentDocument(record);
    StoredStateVariables& stored = StoredStates();
    stored.rows = {
        {'V', 1.5, 0, -1, 2, 3},     // node 2, clears node 3
        {'I', 0.25, 0, 1, 0, 0},     // branch 1 sits at 4 + 1
        {'D', 0, 3, -1, 2, 0},       // state 1 at node 2
        {'V', 7.0, 0, -1, 6, 0},     // node past the solution
        {'V', 7.0, 0, -1, -3, 0},
        {'I', 7.0, 0, 1000000, 0, 0},
        {'D', 0, 3, -1, 40, 0},
        {'Q', 7.0, 0, -1, 1, 0},     // ignored letter
    };
    stored.read = true;
    stored.toBeUsed = false;
    // With toBeUsed false, nothing is applied even though rows were read.
    EXPECT_EQ(ApplyStoredStateVariables(), 0);
    EXPECT_EQ(Analysis().solution.real[2], 9.0);

    stored.toBeUsed = true;
    EXPECT_EQ(ApplyStoredStateVariables(), 4);
    const std::vector<double>& v = Analysis().solution.real;
    EXPECT_EQ(v[2], 1.5);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(v[5], 0.25);
    // Entry 1 stays at 9.0 because no row wrote it.
    EXPECT_EQ(v[1], 9.0);
    // A digital row's state goes into both current and scheduled.
    EXPECT_EQ(DigitalSimulator().current[2], 3 | 0x1F8);
    EXPECT_EQ(DigitalSimulator().scheduled[2], 3 | 0x1F8);
    // Clears the current document so that later tests do not see this record.
    SetCurrentDocument(nullptr);
}

TEST_F(ConnectivityTest, NodeLabelTexts)
{
    SchematicNodeRow row;
    row.nodeNumber = 3;
    row.kind = kNodeAnalog;
    row.voltage = 1.25;
    // Number and value are joined with a colon; the value alone is the formatted voltage.
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelNumber | kNodeLabelValue), "3:" + FormatNumber(1.25, "3", 0));
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelValue), FormatNumber(1.25, "3", 0));
    Analysis().analysisKind = kAnalysisTransient;
    Analysis().solution.real.assign(5, 0.0);
    Analysis().solution.real[3] = 2.5;
    // With the live flag during a transient analysis, the value comes from solution.real at the
    // node number (2.5), not from the row.
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelValue | kNodeLabelLive), FormatNumber(2.5, "3", 0));
    // Another circuit's node of the same number keeps its own value.
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelValue), FormatNumber(1.25, "3", 0));
    row.kind = kNodeDigital;
    row.direction = kInterfaceDtoA;
    // The simulator numbers digital nets apart: the build named schematic node 3 its net 2.
    CircuitNodeTable().rows = {{"0", 0, 0, 0}, {"3", 2, 0, 1}, {"99", 99, 0, 1}};
    DigitalSimulator().current.assign(5, 0);
    DigitalSimulator().current[2] = 3 | 0x1F8;
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelNumber | kNodeLabelValue | kNodeLabelLive), "3$DTOA:1");
    row.nodeNumber = 99;  // past the state array: no strength, reads Z
    EXPECT_EQ(FormatNodeLabel(row, kNodeLabelValue | kNodeLabelLive), "Z");
    // The node table is global, so it is emptied for later tests.
    CircuitNodeTable().rows.clear();
}

TEST(NodeNames, LookupsByNumberAndByName)
{
    ResetNetlistStateForTests();
    // One scope, with part name X1, for the scoped rows.
    ASSERT_EQ(ResizeScopeTable(1), 0);
    SetScopePart(1, "X1");
    NodeTable table;
    table.rows = {{"0", 0, 0, 0}, {"IN", 1, 0, 0}, {"X1.OUT", 2, 1, 0}, {"OUT", 2, 0, 0}, {"CLK", 3, 0, 1},
                  {"X1.IN", 1, 1, 0}};
    EXPECT_EQ(FindNodeName(table, 2, 1, 0), "OUT");      // scoped row, after its last dot
    EXPECT_EQ(FindNodeName(table, 2, 5, 0), "X1.OUT");   // any scope: the whole name
    // Searching from the end finds the last row numbered 1, X1.IN, whole; searching from the start
    // finds IN.
    EXPECT_EQ(FindNodeNameFromEnd(table, 1, 7, 0), "X1.IN");
    EXPECT_EQ(FindNodeName(table, 1, 7, 0), "IN");
    EXPECT_EQ(FindNodeName(table, 3, 0, 0), "");         // other domain
    // Ground "0" is found whichever domain is asked for; other names are found only in their own
    // domain, and names match regardless of case.
    EXPECT_EQ(LookupNodeNumber(table, "0", 0, 1), 0);
    EXPECT_EQ(LookupNodeNumber(table, "out", 1, 0), 2);
    EXPECT_EQ(LookupNodeNumber(table, "clk", 0, 1), 3);
    EXPECT_EQ(LookupNodeNumber(table, "clk", 0, 0), -1);
    ResetNetlistStateForTests();
}

// A row keeps a short name in itself and a longer one apart: names on both sides of that limit
// come back whole through copies, moves and the growth of the table, and are found by name.
TEST(NodeNames, NamesOfEveryLengthSurviveTheTable)
{
    NodeTable table;
    std::vector<std::string> names;
    for (std::size_t length = 0; length <= 20; ++length) {
        std::string name;
        // Each length starts at a different letter, so length 3 gives "DEF"; the names are
        // distinct, and each name's number is its length plus 1.
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('A' + (length + i) % 26);
        names.push_back(name);
        table.rows.push_back({name, static_cast<std::int32_t>(length) + 1, 0, 0});
    }
    // A copy, then a move, then an insert at the front that shifts every row and may move the rows
    // in memory.
    const NodeTable copy = table;
    NodeTable moved = std::move(table);
    moved.rows.insert(moved.rows.begin(), NodeNameRow{"0", 0, 0, 0});
    // Length 0 is left out, so the empty name is never looked up.
    for (std::size_t length = 1; length <= 20; ++length) {
        EXPECT_EQ(copy.rows[length].name, names[length]);
        EXPECT_EQ(moved.rows[length + 1].name.view(), names[length]);
        EXPECT_EQ(LookupNodeNumber(moved, names[length], 0, 0), static_cast<std::int32_t>(length) + 1);
        EXPECT_EQ(FindNodeName(copy, static_cast<std::int32_t>(length) + 1, 0, 0), names[length]);
    }
    // Assigning a name from another row, and assigning one from a std::string, both give back the
    // whole text.
    NodeNameRow row = copy.rows[20];
    row.name = copy.rows[3].name;
    EXPECT_EQ(row.name, names[3]);
    row.name = std::string("A_LONGER_NAME");
    EXPECT_EQ(row.WholeName(), "A_LONGER_NAME");
}

}  // namespace
}  // namespace kq5
