// Turns data/model_types.tsv into the C++ source of the model type table, or merges the
// parameter descriptions it holds into the string table's source:
//
//   gen_model_types table     model_types.tsv out.cpp
//   gen_model_types strings   model_types.tsv strings.tsv out.tsv
//   gen_model_types positions model_types.tsv out.h
//
// Fails the build when a row contradicts itself (counts, temperature group, description ids,
// value kinds, range classes, named slots, bin variants) or when the string table already holds
// a description id with another text. The positions header gives the device code its parameter
// and slot positions by name, so that a row inserted in the table moves them all together.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "gen_common.h"

namespace {

using gen::CLiteral;
using gen::SplitTabs;

constexpr int kRowCount = 39;
constexpr int kMaxNameLength = 29;
constexpr int kLastComponentType = 135;

struct Param {
    std::string name;
    std::string defaultText;  // as written
    int kind = 1;             // 1 number, 2 character, 3 text
    bool notGiven = false;
    double number = 0.0;
    int character = 0;
    std::string text;
    char rangeClass = 'A';
    unsigned long flags = 0;
    std::string description;
};

// A slot after the statement parameters that the device set-up fills.
struct NamedSlot {
    long index = 0;
    std::string name;
};

// "positions NAMESPACE FIRST [LAST]": constants for the parameters FIRST to LAST; without LAST
// for the rest of the parameters and the named slots too.
struct Positions {
    std::string space;
    long first = 0, last = -1;  // -1: to the end, slots included
    int line = 0;
};

struct Table {
    std::string name;
    std::vector<Param> params;
    std::vector<NamedSlot> slots;
    std::vector<Positions> positions;
    std::string bins;  // the prefixes of a size-dependent parameter's variants, in order ("LWP")
    int binsLine = 0;
};

struct Row {
    int row = 0;
    std::string name;
    long libraryCount = 0, statementCount = 0, runTimeCount = 0, componentType = 0, temperatureIndex = 0;
    long domain = 0, descriptionBase = 0, unsetTiming = 0;
    std::string table;
};

std::string g_file;
int g_line = 0;

[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << g_file << ":" << g_line << ": " << message << "\n";
    std::exit(1);
}

long ParseLong(const std::string& text, long low, long high, const char* what)
{
    try {
        std::size_t used = 0;
        long v = std::stol(text, &used, 10);
        if (used == text.size() && v >= low && v <= high) return v;
    } catch (...) {
    }
    Fail(std::string("bad ") + what + " '" + text + "'");
}

bool IsUpperName(const std::string& name)
{
    if (name.empty() || static_cast<int>(name.size()) > kMaxNameLength) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

void ParseDefault(Param& p, const std::string& text)
{
    p.defaultText = text;
    if (text == "NG") {
        p.notGiven = true;
        return;
    }
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        p.kind = 2;
        if (text.size() > 3) Fail("a character default holds one character: " + text);
        p.character = text.size() == 3 ? static_cast<unsigned char>(text[1]) : 0;
        return;
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        p.kind = 3;
        p.text = text.substr(1, text.size() - 2);
        return;
    }
    char* end = nullptr;
    p.number = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(p.number)) Fail("bad default '" + text + "'");
}

struct Source {
    std::vector<Row> rows;
    std::map<std::string, Table> tables;
    std::vector<std::string> tableOrder;
};

Source ReadSource(const char* path)
{
    g_file = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read the file");
    Source source;
    Table* current = nullptr;
    std::string line;
    while (gen::NextDataLine(in, line, g_line)) {
        std::vector<std::string> f = SplitTabs(line);
        if (f[0] == "type") {
            if (f.size() != 12) Fail("a type line has 11 fields");
            Row r;
            r.row = static_cast<int>(ParseLong(f[1], 0, kRowCount - 1, "row"));
            if (r.row != static_cast<int>(source.rows.size())) Fail("rows must come in order from 0");
            r.name = f[2];
            if (!IsUpperName(r.name)) Fail("bad type name '" + r.name + "'");
            r.libraryCount = ParseLong(f[3], 0, 1000, "library count");
            r.statementCount = ParseLong(f[4], 0, 1000, "statement count");
            r.runTimeCount = ParseLong(f[5], 0, 1000, "run-time count");
            r.componentType = ParseLong(f[6], 0, kLastComponentType, "component type");
            r.temperatureIndex = ParseLong(f[7], 0, 1000, "temperature index");
            r.domain = ParseLong(f[8], 0, 2, "domain");
            r.descriptionBase = ParseLong(f[9], 1000, 9999, "description base");
            r.unsetTiming = ParseLong(f[10], 0, 1, "unset timing flag");
            r.table = f[11];
            source.rows.push_back(r);
        } else if (f[0] == "table") {
            if (f.size() != 2 && f.size() != 3) Fail("a table line names the table and at most one base");
            if (source.tables.count(f[1])) Fail("table " + f[1] + " defined twice");
            Table t;
            t.name = f[1];
            if (f.size() == 3) {
                auto base = source.tables.find(f[2]);
                if (base == source.tables.end()) Fail("unknown base table " + f[2]);
                t.params = base->second.params;
                t.slots = base->second.slots;
                t.bins = base->second.bins;
            }
            source.tableOrder.push_back(t.name);
            current = &(source.tables[t.name] = std::move(t));
        } else if (f[0] == "set") {
            if (!current || f.size() != 3) Fail("a set line follows a table line and names a parameter and a default");
            bool found = false;
            for (Param& p : current->params)
                if (p.name == f[1]) {
                    int kind = p.kind;
                    p.kind = 1;
                    p.notGiven = false;
                    ParseDefault(p, f[2]);
                    if (p.kind != kind) Fail("set changes the value kind of " + f[1]);
                    found = true;
                }
            if (!found) Fail("set names an unknown parameter " + f[1]);
        } else if (f[0] == "slot") {
            if (!current || f.size() != 3) Fail("a slot line follows a table and names a position and a name");
            NamedSlot slot;
            slot.index = ParseLong(f[1], 0, 999, "slot position");
            slot.name = f[2];
            long after = current->slots.empty() ? static_cast<long>(current->params.size()) - 1
                                                : current->slots.back().index;
            if (slot.index <= after) Fail("slot " + f[2] + " must come after the parameters and the slots before it");
            if (!IsUpperName(slot.name)) Fail("bad slot name '" + slot.name + "'");
            current->slots.push_back(slot);
        } else if (f[0] == "positions") {
            if (!current || f.size() < 3 || f.size() > 4) Fail("a positions line names a namespace, a first and maybe a last parameter");
            Positions p;
            p.space = f[1];
            p.first = ParseLong(f[2], 0, 999, "first position");
            if (f.size() == 4) p.last = ParseLong(f[3], p.first, 999, "last position");
            p.line = g_line;
            current->positions.push_back(p);
        } else if (f[0] == "bins") {
            if (!current || f.size() != 2 || f[1].empty()) Fail("a bins line names the prefixes of the variants");
            current->bins = f[1];
            current->binsLine = g_line;
        } else {
            if (!current) Fail("a parameter line before any table line");
            if (!current->slots.empty()) Fail("parameters come before the slots");
            if (f.size() != 6) Fail("a parameter line has 6 fields");
            long index = ParseLong(f[0], 0, 999, "index");
            if (index != static_cast<long>(current->params.size())) Fail("parameter indices must count up from 0");
            Param p;
            p.name = f[1];
            if (!IsUpperName(p.name)) Fail("bad parameter name '" + p.name + "'");
            for (const Param& other : current->params)
                if (other.name == p.name) Fail("parameter " + p.name + " appears twice");
            ParseDefault(p, f[2]);
            if (f[3].size() != 1 || std::string("+G13LDA").find(f[3][0]) == std::string::npos)
                Fail("bad range class '" + f[3] + "'");
            p.rangeClass = f[3][0];
            p.flags = static_cast<unsigned long>(ParseLong(f[4], 0, 255, "flags"));
            if ((p.rangeClass == 'D') != (p.kind == 2)) Fail(p.name + ": the D class goes with character defaults");
            if (p.notGiven && p.kind != 1) Fail(p.name + ": only numbers can be not given");
            p.description = f[5];
            if (p.description.empty() || p.description.find('\\') != std::string::npos)
                Fail(p.name + ": a description is one plain line");
            current->params.push_back(std::move(p));
        }
    }
    g_line = 0;
    if (source.rows.size() != kRowCount) Fail("the file must hold the rows 0 to 38");
    return source;
}

// Checks every row against its table and returns, by string id, each description.
std::map<long, std::string> Check(const Source& source)
{
    std::map<long, std::string> descriptions;
    std::set<std::string> used;
    for (const Row& r : source.rows) {
        auto it = source.tables.find(r.table);
        std::string where = "row " + std::to_string(r.row) + " " + r.name + ": ";
        if (it == source.tables.end()) Fail(where + "unknown table " + r.table);
        used.insert(r.table);
        const std::vector<Param>& params = it->second.params;
        if (static_cast<long>(params.size()) != r.statementCount)
            Fail(where + "table " + r.table + " has " + std::to_string(params.size()) + " parameters");
        if (r.libraryCount > r.statementCount || r.runTimeCount < r.statementCount)
            Fail(where + "counts must satisfy library <= statement <= run-time");
        if (r.temperatureIndex) {
            static const char* const kGroup[] = {"T_MEASURED", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"};
            for (int k = 0; k < 4; ++k) {
                long i = r.temperatureIndex + k;
                if (i >= r.statementCount || params[static_cast<std::size_t>(i)].name != kGroup[k])
                    Fail(where + "the temperature index does not point at the temperature group");
            }
        }
        for (const NamedSlot& slot : it->second.slots)
            if (slot.index >= r.runTimeCount)
                Fail(where + "slot " + slot.name + " at " + std::to_string(slot.index) + " is past the " +
                     std::to_string(r.runTimeCount) + " run-time slots");
        for (std::size_t i = 0; i < params.size(); ++i) {
            long id = r.descriptionBase + 1 + static_cast<long>(i);
            auto [slot, fresh] = descriptions.emplace(id, params[i].description);
            if (!fresh && slot->second != params[i].description)
                Fail(where + "description id " + std::to_string(id) + " has two texts");
        }
    }
    for (const std::string& name : source.tableOrder)
        if (!used.count(name) && !source.tables.at(name).params.empty()) Fail("table " + name + " is not used");
    return descriptions;
}

std::string FloatLiteral(const Param& p)
{
    if (p.kind == 2) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "std::bit_cast<float>(0x%Xu)", static_cast<unsigned>(p.character));
        return buf;
    }
    if (p.kind == 3) return "0.0f";
    if (p.notGiven) return "ParamNotGiven";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%af", static_cast<double>(static_cast<float>(p.number)));
    return buf;
}

// T_MEASURED -> TMeasured, K3B -> K3b: the spelling the device code uses.
std::string CamelName(const std::string& name)
{
    std::string out;
    bool start = true;
    for (char c : name) {
        if (c == '_') {
            start = true;
            continue;
        }
        out += start ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return out;
}

const char* BinName(char prefix)
{
    switch (prefix) {
    case 'L': return "kBinLength";
    case 'W': return "kBinWidth";
    case 'P': return "kBinCross";
    default: return nullptr;
    }
}

// Every size-dependent parameter P (one followed by its first variant) must be followed by all
// its variants in order, or the bin offsets would read another parameter.
void CheckBins(const Table& t)
{
    if (t.bins.empty()) return;
    g_line = t.binsLine;
    for (char c : t.bins)
        if (!BinName(c)) Fail(std::string("unknown bin variant prefix ") + c);
    const std::vector<Param>& params = t.params;
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const std::string& base = params[i].name;
        if (params[i + 1].name != t.bins[0] + base) continue;
        for (std::size_t k = 0; k < t.bins.size(); ++k) {
            std::size_t at = i + 1 + k;
            if (at >= params.size() || params[at].name != t.bins[k] + base)
                Fail("table " + t.name + ": " + base + " must be followed by " + t.bins[k] + base + " at " +
                     std::to_string(at));
        }
        i += t.bins.size();
    }
    g_line = 0;
}

using Constants = std::vector<std::pair<std::string, long>>;

// The constants of each positions namespace, in the order the namespaces first appear; a
// namespace named by several tables must get the same constants from each.
std::vector<std::pair<std::string, Constants>> CollectPositions(const Source& source)
{
    std::vector<std::pair<std::string, Constants>> out;
    for (const std::string& name : source.tableOrder) {
        const Table& t = source.tables.at(name);
        CheckBins(t);
        for (const Positions& p : t.positions) {
            g_line = p.line;
            long count = static_cast<long>(t.params.size());
            if (p.first >= count || p.last >= count) Fail("positions past the " + std::to_string(count) + " parameters");
            Constants c;
            std::set<std::string> names;
            auto add = [&](const std::string& n, long v) {
                if (!names.insert(n).second) Fail("two positions named " + n + " in " + p.space);
                c.emplace_back(n, v);
            };
            long last = p.last < 0 ? count - 1 : p.last;
            for (long i = p.first; i <= last; ++i) add("k" + CamelName(t.params[static_cast<std::size_t>(i)].name), i);
            if (p.last < 0) {
                for (const NamedSlot& slot : t.slots) add("k" + CamelName(slot.name), slot.index);
                if (!t.slots.empty()) add("kModelSlotCount", t.slots.back().index + 1);
                for (std::size_t k = 0; k < t.bins.size(); ++k) add(BinName(t.bins[k]), static_cast<long>(k) + 1);
            }
            auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == p.space; });
            if (same == out.end())
                out.emplace_back(p.space, std::move(c));
            else if (same->second != c)
                Fail("positions " + p.space + " differ from those another table gives");
        }
    }
    g_line = 0;
    return out;
}

int WritePositions(const Source& source, const char* path)
{
    std::ostringstream out;
    out << "// Generated from data/model_types.tsv by tools/gen_model_types; do not edit.\n"
           "// Positions in the evaluated models' parameters and slots, one namespace per table.\n"
           "#pragma once\n\nnamespace kq5 {\n";
    for (const auto& [space, constants] : CollectPositions(source)) {
        out << "\nnamespace " << space << " {\n";
        for (const auto& [name, value] : constants) out << "inline constexpr int " << name << " = " << value << ";\n";
        out << "}  // namespace " << space << "\n";
    }
    out << "\n}  // namespace kq5\n";
    return gen::WriteOutputFile(path, out.str());
}

std::string Identifier(const std::string& table)
{
    return "kParams" + table;
}

int WriteTable(const Source& source, const char* path)
{
    std::ostringstream out;
    out << "// Generated from data/model_types.tsv by tools/gen_model_types; do not edit.\n"
           "#include <bit>\n\n#include \"netlist/model_types.h\"\n\nnamespace kq5 {\nnamespace {\n\n";
    for (const std::string& name : source.tableOrder) {
        const Table& t = source.tables.at(name);
        if (t.params.empty()) continue;
        out << "const ModelParamDesc " << Identifier(name) << "[] = {\n";
        for (const Param& p : t.params) {
            out << "    {" << CLiteral(p.name) << ", " << FloatLiteral(p) << ", " << p.kind << ", '" << p.rangeClass
                << "', " << p.flags << ", " << CLiteral(p.kind == 3 ? p.text : std::string()) << "},\n";
        }
        out << "};\n\n";
    }
    out << "}  // namespace\n\nconst ModelTypeRow kModelTypeTable[kModelTypeCount] = {\n";
    for (const Row& r : source.rows) {
        bool empty = source.tables.at(r.table).params.empty();
        out << "    {" << r.libraryCount << ", " << r.statementCount << ", " << r.runTimeCount << ", "
            << r.componentType << ", " << (empty ? std::string("nullptr") : Identifier(r.table)) << ", "
            << r.temperatureIndex << ", " << CLiteral(r.name) << ", " << r.domain << ", " << r.descriptionBase
            << ", " << r.unsetTiming << "},\n";
    }
    out << "};\n\n}  // namespace kq5\n";
    return gen::WriteOutputFile(path, out.str());
}

// The string table's source with the descriptions appended; ids already there must hold the
// same text.
int WriteStrings(const std::map<long, std::string>& descriptions, const char* stringsPath, const char* outPath)
{
    g_file = stringsPath;
    g_line = 0;
    std::ifstream in(stringsPath, std::ios::binary);
    if (!in) Fail("cannot read the file");
    std::ostringstream copy;
    std::set<long> present;
    std::string line;
    while (std::getline(in, line)) {
        ++g_line;
        copy << line << "\n";
        std::string plain = line;
        if (!plain.empty() && plain.back() == '\r') plain.pop_back();
        if (plain.empty() || plain[0] == '#') continue;
        std::size_t tab = plain.find('\t');
        if (tab == std::string::npos) continue;  // the string table's own generator reports it
        long id = 0;
        try {
            id = std::stol(plain.substr(0, tab));
        } catch (...) {
            continue;
        }
        auto it = descriptions.find(id);
        if (it == descriptions.end()) continue;
        if (plain.substr(tab + 1) != it->second)
            Fail("id " + std::to_string(id) + " is a model parameter description: '" + it->second + "'");
        present.insert(id);
    }
    std::ostringstream out;
    out << copy.str();
    out << "# Model parameter descriptions, from data/model_types.tsv\n";
    for (const auto& [id, text] : descriptions)
        if (!present.count(id)) out << id << "\t" << text << "\n";
    return gen::WriteOutputFile(outPath, out.str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "table") == 0) {
        Source source = ReadSource(argv[2]);
        Check(source);
        return WriteTable(source, argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "positions") == 0) {
        Source source = ReadSource(argv[2]);
        Check(source);
        return WritePositions(source, argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], "strings") == 0) {
        Source source = ReadSource(argv[2]);
        return WriteStrings(Check(source), argv[3], argv[4]);
    }
    std::cerr << "usage: gen_model_types table model_types.tsv out.cpp\n"
                 "       gen_model_types strings model_types.tsv strings.tsv out.tsv\n"
                 "       gen_model_types positions model_types.tsv out.h\n";
    return 2;
}
