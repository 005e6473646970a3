/*
 * Looks up model types and their parameters in a static table, maps other simulators' spellings
 * onto table entries, and checks parameter values against per-parameter rules. Every row and
 * parameter lookup goes through FindModelTypeRow, which bounds the type number. Name lookup
 * upper-cases once, tries the row's own names and then per-type aliases, some of which recurse to
 * resolve a second spelling. Character-valued parameters live in float slots by bit pattern, so
 * the checks and messages convert them back first. CheckModelParamValue applies the index-0 level
 * rule, then the descriptor's range class, and reports through ReportNetlistMessage.
 */
#include "netlist/model_types.h"

#include <array>
#include <cstring>

#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "netlist/model_statements.h"
#include "netlist/spice_messages.h"

namespace kq5 {

namespace {

// Longer names are rejected before upper-casing, so no table name or alias may exceed this length.
constexpr std::size_t kMaxParamNameLength = 29;

struct ParamAlias {
    const char* name;
    int index;
};

// Names other simulators use for bipolar parameters, tried after the table's own names.
constexpr std::array<ParamAlias, 13> kBipolarAliases = {{
    {"VA", 3}, {"IK", 4}, {"C2", 5}, {"VB", 9}, {"C4", 11}, {"PE", 19}, {"ME", 20},
    {"PC", 22}, {"MC", 23}, {"CCS", 25}, {"PS", 26}, {"MS", 27}, {"PT", 37},
}};

// Spice3 names the length and width terms of the BSIM1 and BSIM2 parameters VFB, PHI, K1 and K2
// with a leading L or W (LVFB) where this program appends it (VFBL).
int SpiceBsimTermIndex(int type, const std::string& upper)
{
    // Needs a prefix plus at least two letters, so "LK1" is the shortest accepted. "LVFB" becomes
    // "VFBL", and the result is whatever the table gives for that spelling.
    if (upper.size() < 3 || (upper[0] != 'L' && upper[0] != 'W')) return -1;
    const std::string_view base = std::string_view(upper).substr(1);
    if (base != "VFB" && base != "PHI" && base != "K1" && base != "K2") return -1;
    return FindModelParamIndex(type, std::string(base) + upper[0]);
}

// Reads the integer after "LEVEL", its blanks and '='; false when no digit follows.
bool ReadLevelAfter(std::string_view text, std::size_t pos, long& level)
{
    while (pos < text.size() && (HasCharClass(text[pos], kCharSpace) || text[pos] == '=')) ++pos;
    // A sign may follow the blanks and '='. "LEVEL = -2" yields -2.
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    if (pos >= text.size() || !HasCharClass(text[pos], kCharDigit)) return false;
    long value = 0;
    // Digits stop accumulating once the value reaches a million, so a long digit run cannot
    // overflow the long.
    while (pos < text.size() && HasCharClass(text[pos], kCharDigit) && value < 1000000)
        value = value * 10 + (text[pos++] - '0');
    level = negative ? -value : value;
    return true;
}

// Returns 0 when the value is allowed for the type, else a message id. Types not listed accept any
// value.
int LevelRuleMessage(int type, float value)
{
    switch (type) {
    case kModelDiode:
        return value == 1.0f || value == 2.0f ? 0 : 14081;
    case kModelNmos:
    case kModelPmos:
        return value >= 1.0f && value <= 3.0f ? 0 : 14077;
    case kModelNmos4:
    case kModelPmos4:
        return value == 4.0f ? 0 : 14078;
    case kModelNmos5:
    case kModelPmos5:
        return value == 5.0f ? 0 : 14079;
    case kModelNmos8:
    case kModelPmos8:
        return value == 8.0f ? 0 : 14080;
    default:
        return 0;
    }
}

bool IsDigitalStateCharacter(char c)
{
    // The zero character is accepted alongside the listed state letters.
    return c == 0 || c == '0' || c == '1' || c == 'R' || c == 'F' || c == 'X' || c == 'Z';
}

// The message of a failed range class; 0 when the value is accepted.
int RangeClassMessage(char rangeClass, float value)
{
    // Unknown range classes accept every value.
    switch (rangeClass) {
    case '+':
        return value > 0.0f ? 0 : 14071;
    case 'G':
        return value >= 0.0f ? 0 : 14072;
    case '1':
        return value >= 0.0f && value <= 1.0f ? 0 : 14073;
    case '3':
        return value >= 0.0f && value <= 3.0f ? 0 : 14074;
    case 'L':
        return value >= 1.0f && value <= 3.0f ? 0 : 14075;
    case 'D':
        // The slot is read as a character, not compared as a number.
        return IsDigitalStateCharacter(CharacterOfSlot(value)) ? 0 : 14076;
    default:
        return 0;
    }
}

}  // namespace

// Puts the character's byte into the float's bit pattern. 'A' gives bits 0x41, a tiny denormal,
// not 65.0f.
float MakeCharacterSlot(char c)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<unsigned char>(c)));
}

char CharacterOfSlot(float slot)
{
    // Only the low byte is kept, which undoes MakeCharacterSlot.
    return static_cast<char>(std::bit_cast<std::uint32_t>(slot) & 0xFFu);
}

std::span<const ModelTypeRow> ModelTypeTable() { return {kModelTypeTable, kModelTypeCount}; }

const ModelTypeRow* FindModelTypeRow(int type)
{
    // Negative or too-large type numbers give null rather than reading outside the table.
    if (type < 0 || type >= kModelTypeCount) return nullptr;
    return &kModelTypeTable[type];
}

const ModelParamDesc* FindModelParamDesc(int type, int index)
{
    const ModelTypeRow* row = FindModelTypeRow(type);
    // index is bounded by the row's statementCount, not by the size of its params.
    if (!row || index < 0 || index >= row->statementCount) return nullptr;
    return &row->params[index];
}

int FindModelType(std::string_view name)
{
    // Table names are matched exactly as given, with no upper-casing, before the alias names
    // below.
    for (int type = 0; type < kModelTypeCount; ++type)
        if (name == kModelTypeTable[type].name) return type;
    // Spice3's names of the resistor, capacitor, inductor, GaAs MESFET and lossy line models, so
    // that its netlists read (a SPICE export of this program's among them).
    if (name == "LTRA") return kModelTrn;
    if (name == "R") return kModelRes;
    if (name == "C") return kModelCap;
    if (name == "L") return kModelInd;
    if (name == "NMF") return kModelGasfet;
    return -1;
}

int FindModelParamIndex(int type, std::string_view name)
{
    const ModelTypeRow* row = FindModelTypeRow(type);
    // Unknown types and overlong names give -1.
    if (!row || name.size() > kMaxParamNameLength) return -1;
    const std::string upper = CopyUpperCase(name);
    for (int i = 0; i < row->statementCount; ++i)
        if (upper == row->params[i].name) return i;
    // Aliases are consulted only after no table name matched, so a table entry with the same
    // spelling always wins.
    switch (type) {
    case kModelTrn:
        if (upper == "Z0") return 0;
        break;
    case kModelNpn:
    case kModelPnp:
    case kModelLpnp:
        for (const ParamAlias& alias : kBipolarAliases)
            if (upper == alias.name) return alias.index;
        break;
    case kModelNmos4:
    case kModelPmos4:
        if (upper == "WDF") return 2;
        if (upper == "TEMP") return 29;
        return SpiceBsimTermIndex(type, upper);
    case kModelNmos5:
    case kModelPmos5:
        // Resolves through the table spelling, so the index follows the table's position for
        // "LETA".
        if (upper == "LETA0") return FindModelParamIndex(type, "LETA");
        if (upper == "WETA0") return FindModelParamIndex(type, "WETA");
        return SpiceBsimTermIndex(type, upper);
    case kModelRes:
    case kModelCap:
    case kModelInd:
        // Spice3 names the temperature the values were measured at TNOM.
        if (upper == "TNOM") return row->temperatureIndex;
        break;
    case kModelGasfet:
        // The gate junction potential as the MESFET models of Spice3 name it.
        if (upper == "PB") return FindModelParamIndex(type, "VBI");
        // ngspice's MESFET cards write the threshold with a zero.
        if (upper == "VT0") return FindModelParamIndex(type, "VTO");
        break;
    default:
        break;
    }
    return -1;
}

// An empty string for an unknown type or index.
std::string GetModelParamName(int type, int index)
{
    const ModelParamDesc* desc = FindModelParamDesc(type, index);
    return desc ? std::string(desc->name) : std::string();
}

int ModelParamDescriptionId(int type, int index)
{
    const ModelTypeRow* row = FindModelTypeRow(type);
    // Checking the descriptor first also guarantees that row is non-null below.
    if (!FindModelParamDesc(type, index)) return 0;
    // Descriptions are numbered from one past the row's base: index 0 gives descriptionBase + 1.
    return row->descriptionBase + 1 + index;
}

// Maps each level-specific MOS row back to its base NMOS or PMOS row. Other rows pass through.
int FoldMosRow(int row)
{
    switch (row) {
    case kModelNmos4:
    case kModelNmos5:
    case kModelNmos8:
        return kModelNmos;
    case kModelPmos4:
    case kModelPmos5:
    case kModelPmos8:
        return kModelPmos;
    default:
        return row;
    }
}

int MosRowForLevel(int type, std::string_view paramText)
{
    // Only the base MOS rows are refined. Every other type is returned unchanged.
    if (type != kModelNmos && type != kModelPmos) return type;
    // Only the first occurrence of "LEVEL" is read. The +5 below skips those letters.
    const std::size_t at = paramText.find("LEVEL");
    long level = 0;
    if (at == std::string_view::npos || !ReadLevelAfter(paramText, at + 5, level)) return type;
    // Each PMOS variant is taken to be numbered one past its NMOS variant. "LEVEL=5" on PMOS gives
    // kModelNmos5 + 1.
    const int pmos = type == kModelPmos ? 1 : 0;
    switch (level) {
    case 4:
        return kModelNmos4 + pmos;
    case 5:
        return kModelNmos5 + pmos;
    case 8:
        return kModelNmos8 + pmos;
    default:
        // Levels without a dedicated row, and a missing or digitless LEVEL, keep the base row.
        return type;
    }
}

int CheckModelParamValue(const ModelReportTarget* target, float value, int type, int index)
{
    const ModelParamDesc* desc = FindModelParamDesc(type, index);
    if (!desc) return 0;
    // A numeric parameter that was not given is never checked.
    if (desc->valueKind == kParamNumber && IsParamNotGiven(value)) return 0;
    // The level rule applies only to the parameter at index 0, and a failure there takes
    // precedence over the range class.
    int message = index == 0 ? LevelRuleMessage(type, value) : 0;
    if (!message) message = RangeClassMessage(desc->rangeClass, value);
    if (!message) return 0;
    if (target) {
        // A character is shown by its code: the message has a number in that place.
        const double shown = desc->valueKind == kParamCharacter ? static_cast<double>(CharacterOfSlot(value))
                                                                : static_cast<double>(value);
        ReportNetlistMessage("WLtE", target->window, target->scope, target->text, message, desc->name, shown);
    }
    // Returned on every failure, even when target is null and nothing was reported.
    return kMsgAlreadyReported;
}

void InitModelTypeDefaults()
{
    // Empties every list of evaluated models.
    for (LinkedList& list : Models().evaluated) ListClear(list);
}

}  // namespace kq5
