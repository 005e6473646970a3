// The first phase of a circuit build: the reader's state, the scope table, the optional default
// definitions file DEF.KQ5, and the definitions the circuit's own texts make (defines,
// parameters, models, libraries).
#include <array>
#include <new>
#include <string>

#include "ui/program_settings.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/grid_text.h"
#include "netlist/build_errors.h"
#include "document/component_types.h"
#include "netlist/circuit_build.h"
#include "netlist/defines.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "document/scope_table.h"
#include "netlist/spice_dot_commands.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/spice_sources.h"
#include "netlist/spice_text_pass.h"
#include "netlist/subcircuit_scopes.h"

namespace kq5 {

namespace {

// One keyword of the dot-command table with its length. Each length is the character count of its
// literal, so matching never has to measure the text.
struct DotKeyword {
    const char* text;
    std::size_t length;
};

// Rows are addressed by number through the kDot constants. A short form must sit in the row just
// after its long form, as .INC follows .INCLUDE, .OPT follows .OPTIONS and .LIB follows .LIBRARY,
// because MatchWithShortForm tries row + 1 for those three.
constexpr std::array<DotKeyword, 16> kDotKeywordTable = {{
    {"POLY", 4},     {".INCLUDE", 8}, {".INC", 4},     {".PARAMETERS", 11}, {".DEFINE", 7}, {".IC", 3},
    {".NODESET", 8}, {".OPTIONS", 8}, {".OPT", 4},     {".SKIP_L_LOOP", 12}, {".MODEL", 6}, {".LIBRARY", 8},
    {".LIB", 4},     {".MACRO", 6},   {".PARAM", 6},   {".LOADOP", 7},
}};

bool KeywordEndsAt(std::string_view text, std::size_t length)
{
    // A keyword counts only when the text ends with it or a separator, blank or list delimiter
    // follows it. So ".INCX" does not match ".INC", while ".INC file" does.
    return length >= text.size() || HasCharClass(text[length], kCharSeparator | kCharSpace | kCharListDelim);
}

std::size_t MatchRow(std::string_view text, int row, bool caseBlind)
{
    // A row outside the table gives 0, the same as no match.
    if (row < 0 || row >= static_cast<int>(kDotKeywordTable.size())) return 0;
    const DotKeyword& keyword = kDotKeywordTable[static_cast<std::size_t>(row)];
    if (text.size() < keyword.length) return 0;
    const std::string_view head = text.substr(0, keyword.length);
    const bool equal = caseBlind ? EqualsNoCase(head, keyword.text) : head == keyword.text;
    // Gives the number of characters the keyword takes, or 0 when it does not match.
    return equal && KeywordEndsAt(text, keyword.length) ? keyword.length : 0;
}

std::size_t MatchWithShortForm(std::string_view text, int row, bool caseBlind)
{
    // The long form is tried first. For ".lib x" with the library row, ".LIBRARY" fails at the
    // blank in place of its 'R', so the next row ".LIB" is tried and gives 4.
    if (std::size_t length = MatchRow(text, row, caseBlind)) return length;
    if (row == kDotInclude || row == kDotOptions || row == kDotLibrary) return MatchRow(text, row + 1, caseBlind);
    return 0;
}

// True when the line opens a .SUBCKT block: the keyword in any case, then a blank.
bool OpensSubcircuit(std::string_view line)
{
    return line.size() > 7 && EqualsNoCase(line.substr(0, 7), ".SUBCKT") && HasCharClass(line[7], kCharSpace);
}

bool ClosesSubcircuit(std::string_view line)
{
    // ".ENDS" alone, or ".ENDS" followed by a blank, closes a block; ".ENDSX" does not.
    return line.size() >= 5 && EqualsNoCase(line.substr(0, 5), ".ENDS") &&
           (line.size() == 5 || HasCharClass(line[5], kCharSpace));
}

// A unit reading the text of a schematic's text area.
int OpenTextAreaUnit(WindowRecord* record)
{
    // A missing slot gives -1, which callers take as out of memory. The unit points at the
    // record's text area instead of copying it, so the record must stay alive until the unit is
    // closed.
    const int unit = FindFreeUnit();
    FileUnit* slot = GetFileUnit(unit);
    if (!slot) return -1;
    slot->mode = kUnitReading;
    slot->name = GetRecordTitle(record);
    slot->borrowedText = &record->textArea;
    slot->ownsMemoryText = false;
    slot->readPosition = 0;
    slot->textLength = static_cast<int>(record->textArea.size());
    slot->lineNumber = 0;
    return unit;
}

int SourceKindOf(const WindowRecord* record, const NetlistTextObject& text)
{
    // A text that came from a file counts as such whatever window holds it. Otherwise a null
    // record or a schematic gives the schematic kind.
    if (!text.sourceFile.empty()) return kModelSourceTextFile;
    return record && record->kind == kWindowTextCircuit ? kModelSourceTextWindow : kModelSourceSchematic;
}

// The first pass over the enabled text objects: defines, parameters, flags and includes.
int CollectTextDefinitions()
{
    NetlistReaderState& reader = NetlistReader();
    for (NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects())) {
        // Once the build has failed, the remaining texts are skipped and the failure is returned
        // after the loop.
        if (text.disabled || CircuitBuildFailed()) continue;
        // These two flags are set before the text is parsed, so a statement that later fails still
        // sets them.
        if (MatchDotKeyword(text.text, kDotSkipLLoop)) reader.skipInductorLoopCheck = true;
        if (MatchDotKeyword(text.text, kDotLoadop)) reader.loadOperatingPoint = true;
        DefineOrigin origin;
        origin.text = &text;
        origin.kind = text.origin == kTextOriginNone ? kOriginNone : kOriginSchematic;
        // Every enabled text goes through the define parser with its own scope. The first failure
        // stops the pass; the parser has already reported it.
        if (ParseDefineStatement(text.text, text.scope, origin) != 0) return kMsgAlreadyReported;
        if (MatchDotKeyword(text.text, kDotParam) && EvaluateParamText(text) != 0) return kMsgAlreadyReported;
        if (MatchDotKeyword(text.text, kDotInclude) && ReadIncludeDefinitions(text.text, text.scope) != 0)
            return kMsgAlreadyReported;
    }
    return CircuitBuildFailed() ? kMsgAlreadyReported : 0;
}

// The second pass: models and libraries.
int RegisterTextModels(WindowRecord* record)
{
    // Unlike the first pass, a bad model or library only flags the build and the loop goes on, so
    // the later texts are still parsed.
    const std::string title = GetRecordTitle(record);
    for (NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects())) {
        if (text.disabled) continue;
        if (MatchDotKeyword(text.text, kDotModel)) {
            // A model's source is the file its text came from, or else the window's title.
            const std::string& source = text.sourceFile.empty() ? title : text.sourceFile;
            if (ParseModelStatement(text.text, text.scope, text.lineNumber, SourceKindOf(record, text), source, &text))
                FlagCircuitBuildError();
        } else if (std::size_t length = MatchDotKeyword(text.text, kDotLibrary)) {
            std::string line;
            // Defines are substituted before the library name is parsed. A failure here skips just
            // this text.
            if (SubstituteDefinesKeepingCase(line, text.scope, text.text) != 0) {
                FlagCircuitBuildError();
                continue;
            }
            std::string name;
            // The keyword length found in the unsubstituted text cuts the substituted line;
            // std::min keeps a line shorter than that length from throwing.
            if (ParseIncludeFileName(name, line.substr(std::min(length, line.size()))) != 0 ||
                RegisterCircuitLibrary(name) != 0)
                FlagCircuitBuildError();
        }
    }
    return CircuitBuildFailed() ? kMsgAlreadyReported : 0;
}

// The schematic's dot commands become text objects of the top level (its node labels name
// their nets in the expansion).
int SeedSchematicTextObjects(const WindowRecord* record)
{
    const CircuitDocument* document = record ? record->document.get() : nullptr;
    // A text circuit has no grid texts to seed, and a null record or document gives nothing to do.
    if (!document || record->kind == kWindowTextCircuit) return 0;
    for (const GridText& grid : ListRecords<GridText>(document->gridTextList)) {
        std::string_view text = grid.text;
        SkipSpace(text);
        if (text.empty() || text.front() != '.') continue;
        NetlistTextObject* object = AddCircuitTextObject(text, 0, 0);
        if (!object) return FlagCircuitBuildOutOfMemory();
        object->origin = 0;
        object->gridText = &grid;
    }
    return 0;
}

}  // namespace

int BeginCircuitBuild(bool skipDefinitionsFile)
{
    WindowRecord* record = CurrentRecord();
    NetlistReaderState& reader = NetlistReader();
    reader.digitalConstantNodes.fill(-1);
    reader.loadOperatingPoint = false;
    reader.skipInductorLoopCheck = false;
    // The error flag, warnings, defines and text objects are all cleared before the scope table is
    // rebuilt. Otherwise definitions from the previous build would leak into this one.
    ClearCircuitBuildError();
    ClearDeferredWarnings();
    ClearDefineTable();
    ClearCircuitTextObjects();
    InitNetlistReader();

    FreeScopeTable();
    if (int rc = ResizeScopeTable(0)) return rc;
    // Scope 0 is the top level: it takes the window's title as its file name and the window
    // itself.
    if (SubcktScope* top = FindScopeForEdit(0)) {
        top->fileName = GetRecordTitle(record);
        SetScopeWindow(0, record);
    }
    if (ScopeExpansion* top = ScopeExpansionOf(0)) {
        // A text circuit's top level is a subcircuit and a schematic's is a macro. The macro's
        // base name is the document name up to its first '.', so "amp.cir" gives "amp"; a name
        // without a dot is kept whole.
        top->kind = record && record->kind == kWindowTextCircuit ? kComponentSubckt : kComponentMacro;
        const std::string& name = record && record->document ? record->document->name : std::string();
        if (top->kind == kComponentMacro) top->Macro().baseName = name.substr(0, name.find('.'));
    }
    // Seeding comes before any definitions are read, so the schematic's own dot commands are in
    // the text objects that the definition passes walk.
    if (int rc = SeedSchematicTextObjects(record)) return rc;

    // The default definitions file is read before the circuit's own definitions, when the caller
    // has not asked to skip it.
    if (!skipDefinitionsFile)
        if (int rc = ReadDefaultDefinitionsFile()) return rc;
    if (int rc = ReadCircuitDefinitions()) return rc;

    if (record) {
        if (int rc = RegisterCircuitLibrary(GetRecordTitle(record))) return rc;
        // A schematic registers an empty library name as well as its title; a text circuit
        // registers only its title.
        if (record->kind != kWindowTextCircuit)
            if (int rc = RegisterCircuitLibrary({})) return rc;
    }
    // Global options are reset only while the build has not failed.
    if (!CircuitBuildFailed()) SetGlobalOptionsToDefaults();
    return 0;
}

// Matches the keyword in any letter case.
std::size_t MatchDotKeyword(std::string_view text, int row) { return MatchWithShortForm(text, row, true); }

// Matches only the keyword's exact letter case.
std::size_t MatchDotKeywordCase(std::string_view text, int row) { return MatchWithShortForm(text, row, false); }

std::string MakeDefaultDefinitionsPath()
{
    std::string directory = Settings().programDirectory;
    // A '/' is added unless the directory already ends in either slash. An empty directory leaves
    // the file name bare.
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
    return directory + kDefaultDefinitionsFile;
}

// Keeps every .DEFINE, in scope 0, and turns each other dot command outside .SUBCKT blocks into a
// top-level text object. After ".SUBCKT A 1 2", depth is 1, so a ".MODEL" line is skipped until
// ".ENDS" brings depth back to 0; a .DEFINE inside the block is still parsed. Lines that do not
// start with '.' are ignored.
int ReadDefinitionLines(int unit)
{
    int depth = 0;
    std::string line;
    while (!CircuitBuildFailed() && SourceHasMoreLines(unit)) {
        // A failed read is treated as running out of memory.
        if (ReadLogicalLine(unit, line) != 0) return FlagCircuitBuildOutOfMemory();
        std::string_view text = line;
        SkipSpace(text);
        if (text.empty() || text.front() != '.') continue;
        // A stray .ENDS must not open a block that never closes.
        if (ClosesSubcircuit(text)) {
            if (depth > 0) --depth;
            continue;
        }
        if (OpensSubcircuit(text)) {
            ++depth;
            continue;
        }
        // Where the statement starts, not where reading stopped after its continuation lines.
        const int lineNumber = LogicalLineStart();
        if (MatchDotKeyword(text, kDotDefine)) {
            // A define keeps no text object: its error points at its line through the reader's
            // location.
            const FileUnit* slot = GetFileUnit(unit);
            // A missing slot leaves the source name empty.
            SetErrorSourceLine(slot ? slot->name : std::string(), lineNumber);
            DefineOrigin origin;
            const int status = ParseDefineStatement(text, 0, origin);
            // The location is cleared before the status is checked, so later messages do not carry
            // this line.
            ClearErrorSourceLine();
            if (status != 0) {
                FlagCircuitBuildError();
                return kMsgAlreadyReported;
            }
            continue;
        }
        if (depth > 0) continue;
        NetlistTextObject* object = AddCircuitTextObject(text, lineNumber, 0);
        if (!object) return FlagCircuitBuildOutOfMemory();
        // The origin marks these texts as coming from a definitions text rather than the
        // schematic, which CollectTextDefinitions uses for their define origin.
        object->origin = kTextOriginNone;
    }
    return CircuitBuildFailed() ? kMsgAlreadyReported : 0;
}

int ReadDefaultDefinitionsFile()
{
    std::string path;
    {
        // The lookup scope lives only for resolving the path and probing it. The probe is closed
        // at once and the file is opened again as a unit.
        const FileLookupScope lookup;
        path = ResolveFilePath(MakeDefaultDefinitionsPath());
        std::FILE* probe = OpenResolvedFile(path, "rb");
        if (!probe) return 0;  // no definitions file is not an error
        std::fclose(probe);
    }
    const int unit = FindFreeUnit();
    // Having no free unit counts as out of memory.
    if (unit < 0) return FlagCircuitBuildOutOfMemory();
    int rc = OpenUnit(path, unit);
    // The whole file is loaded into the unit before its lines are read.
    if (rc == 0) rc = LoadUnitText(unit, 0, 0, kLoadToEnd);
    if (rc != 0) {
        CloseUnit(unit);
        // The open or load error is reported with the current window, then the build is flagged.
        ReportMessage("WE", CurrentRecord(), rc);
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    rc = ReadDefinitionLines(unit);
    CloseUnit(unit);
    return rc;
}

int ReadCircuitDefinitions()
{
    WindowRecord* record = CurrentRecord();
    // Only a schematic with a non-empty text area has definitions there; they are added as text
    // objects before the text objects are collected.
    if (record && record->kind == kWindowSchematic && !record->textArea.empty()) {
        const int unit = OpenTextAreaUnit(record);
        if (unit < 0) return FlagCircuitBuildOutOfMemory();
        const int rc = ReadDefinitionLines(unit);
        CloseUnit(unit);
        if (rc) return rc;
    }
    // The steps run in order: the text objects' defines and includes, then the bodies of the
    // defines in scope 0, then models and libraries. Each later step runs only while no error has
    // been flagged.
    if (CollectTextDefinitions() != 0) {
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    if (!CircuitBuildFailed() && ExpandDefineBodies(0) != 0) FlagCircuitBuildError();
    if (!CircuitBuildFailed()) RegisterTextModels(record);
    return CircuitBuildFailed() ? kMsgAlreadyReported : 0;
}

}  // namespace kq5
