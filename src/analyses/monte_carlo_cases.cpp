// "Open MC": the failed cases of a Monte Carlo analysis, read back from the failure reports of
// its numeric output file, each rebuilt as a new circuit window whose perturbed models are new
// AKO statements and whose parts use them.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analyses/monte_carlo.h"
#include "document/file_dialogs.h"
#include "document/text_area.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/file_names.h"
#include "document/schematic_item.h"
#include "document/component_types.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/spice_sources.h"

namespace kq5 {

namespace {

constexpr const char* kOpenTitle = "Open MC";
// A filter in description|patterns| form, offering the three numeric output extensions.
constexpr const char* kOpenFilter = "Monte Carlo (*.tno;*.ano;*.dno)|*.tno;*.ano;*.dno|";

// One failed model as the report lists it: the part names from its "model for:" line and the
// .MODEL statement on the line after.
struct PerturbedModel {
    std::vector<std::string> parts;
    std::string statement;  // ".MODEL name type (...)"
};

// One failure heading and the models listed under it. header is the last Temperature line read
// before the heading, and it is empty if there was none.
struct FailedCase {
    std::string header;  // the run's temperature line
    std::vector<PerturbedModel> models;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Scans every position in turn; an empty part matches at once.
bool ContainsNoCase(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

// Strips leading blanks and tabs, and trailing blanks, tabs and CRs. An all-blank line gives an
// empty string, and so does a line holding only a CR, because last becomes npos and npos - 0 + 1
// wraps to 0.
std::string TrimmedCopy(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The failure reports of a numeric output file, case by case. The report was written with the
// spelling "occured"; a corrected spelling is read as well.
int ReadFailedCases(const std::string& name, std::vector<FailedCase>& cases)
{
    const int unit = FindFreeUnit();
    // No free unit is returned as insufficient memory.
    if (unit < 0) return kMsgInsufficientMemory;
    if (const int status = OpenUnit(name, unit); status != 0) {
        CloseUnit(unit);
        return status;
    }
    std::string header;
    std::string line;
    // Set after a "model for:" line: the next line must be that model's .MODEL statement.
    bool statementNext = false;
    while (SourceHasMoreLines(unit)) {
        // A read error ends the scan, but the cases read so far are still returned with status 0.
        if (ReadLogicalLine(unit, line) != 0) break;
        const std::string text = TrimmedCopy(line);
        if (statementNext) {
            statementNext = false;
            if (StartsWithNoCase(text, ".MODEL")) {
                cases.back().models.back().statement = text;
                continue;
            }
            // Any other line drops the pending model and is then read as an ordinary line, so a
            // heading right after a "model for:" line still opens its case.
            cases.back().models.pop_back();
        }
        if (ContainsNoCase(text, "occured for the following parameters") ||
            ContainsNoCase(text, "occurred for the following parameters")) {
            // Each heading opens a case, even if no model follows it.
            cases.push_back({header, {}});
        } else if (StartsWithNoCase(text, "Temperature")) {
            header = text;
        } else if (StartsWithNoCase(text, "model for:") && !cases.empty()) {
            PerturbedModel model;
            // 10 is the length of "model for:". The rest splits at blanks and tabs into part
            // names, so "model for: Q1 Q2" gives Q1 and Q2.
            std::size_t at = 10;
            while (at < text.size()) {
                const std::size_t start = text.find_first_not_of(" \t", at);
                if (start == std::string::npos) break;
                const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
                model.parts.push_back(text.substr(start, end - start));
                at = end;
            }
            cases.back().models.push_back(std::move(model));
            statementNext = true;
        }
    }
    CloseUnit(unit);
    // A file that ends right after a "model for:" line drops that model too.
    if (statementNext && !cases.empty()) cases.back().models.pop_back();
    return 0;
}

// The circuit written from its open window into a temporary file of its own beside it, so that
// what is loaded is what the user sees; empty when that fails (reported).
std::string WriteOpenCircuitToTemporaryFile(WindowRecord* open, const std::string& circuit)
{
    std::filesystem::path dir = std::filesystem::path(circuit).parent_path();
    // A circuit named without a directory gets its temporary file in the working directory.
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / "T$XXXXXX.CIR").string();
    // mkstemps fills in the six X's, keeps the four-character ".CIR" suffix and creates the file
    // exclusively, so no existing file is overwritten. The descriptor is closed at once, and the
    // file is written again by name below.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        ReportFileWriteFailure(pattern, 16000 + errno);
        return {};
    }
    ::close(fd);
    // A text window is written verbatim from its text area; a schematic is saved as a circuit file
    // with a banner, without messages.
    const int status = open->kind == kWindowTextCircuit ? ReplaceFileContents(pattern, open->textArea)
                                                        : WriteCircuitFile(open, pattern, kWriteBanner | kWriteQuietly);
    if (status != 0) {
        ReportFileWriteFailure(pattern, status);
        std::error_code error;
        // The partly written file is removed, and a failed removal is ignored.
        std::filesystem::remove(pattern, error);
        return {};
    }
    return pattern;
}

// Counts up from the case number until the name is neither on disk nor the title of an open
// window. For AMP.CIR and case 2, with AMP2.CIR already present, it gives AMP3.CIR; a name without
// an extension gets CIR.
std::string FreeCaseName(const std::string& circuit, int caseNumber)
{
    std::string base = circuit;
    const std::optional<std::string> extension = StripExtension(base);
    for (int n = caseNumber;; ++n) {
        std::string name = base + std::to_string(n) + "." + extension.value_or("CIR");
        std::error_code error;
        if (!std::filesystem::exists(ResolveFilePath(name), error) && !FindRecordByTitle(name)) return name;
    }
}

// The attribute that names a part's model of this type.
AttributeKey ModelAttributeOf(const SchematicItem* item, int modelType)
{
    if (modelType == kModelUio) return AttributeKey(kAttrIoModel);
    const ComponentTypeRow* row = FindComponentTypeRow(ItemComponentType(item));
    if (row && row->domain == kDomainDigital) return AttributeKey(kAttrTimingModel);
    return AttributeKey(kAttrModel);
}

// Gives each listed part the new model, where its attribute named the perturbed one.
void RetargetCaseParts(WindowRecord* record, const PerturbedModel& model, int modelType, const std::string& oldName,
                       const std::string& newName)
{
    for (SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
        if (!item.IsComponent()) continue;
        // Part names are compared without regard to case.
        const std::string& part = GetAttributeText(&item, AttributeKey(kAttrPart));
        bool listed = false;
        for (const std::string& name : model.parts) listed = listed || EqualsNoCase(name, part);
        if (!listed) continue;
        const AttributeKey key = ModelAttributeOf(&item, modelType);
        // A listed part whose attribute names a different model is left alone.
        if (EqualsNoCase(GetAttributeText(&item, key), oldName)) SetAttribute(record, &item, key, newName);
    }
}

// In a text circuit the parts are element lines: the model token of each listed part's line
// takes the new name.
void RetargetTextParts(std::string& text, const PerturbedModel& model, const std::string& oldName,
                       const std::string& newName)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::size_t first = text.find_first_not_of(" \t", lineStart);
        if (first < lineEnd) {
            // The first token of a line is the element name; lines whose name is not listed are
            // passed over.
            const std::size_t nameEnd = std::min(text.find_first_of(" \t\r", first), lineEnd);
            const std::string_view part(text.data() + first, nameEnd - first);
            bool listed = false;
            for (const std::string& name : model.parts) listed = listed || EqualsNoCase(name, part);
            // Only the first token after the name that equals the old model name is replaced, at
            // most once per line.
            for (std::size_t at = nameEnd; listed && at < lineEnd;) {
                const std::size_t start = text.find_first_not_of(" \t\r", at);
                if (start >= lineEnd) break;
                const std::size_t end = std::min(text.find_first_of(" \t\r", start), lineEnd);
                if (EqualsNoCase(std::string_view(text.data() + start, end - start), oldName)) {
                    text.replace(start, end - start, newName);
                    // Moves the line end by the change in length so the next line starts in the
                    // right place: renaming QN to QN_2 in "Q1 C B E QN" moves it by 2.
                    lineEnd += newName.size() - (end - start);
                    break;
                }
                at = end;
            }
        }
        // On a last line without a newline, this steps past the end and stops the loop.
        lineStart = lineEnd + 1;
    }
}

// One case's circuit window: loaded from the circuit, renamed, its models added and its parts
// retargeted. False when the circuit could not be loaded (reported).
bool OpenCase(const std::string& source, const std::string& circuit, int kind, const FailedCase& failed,
              int caseNumber)
{
    WindowRecord* record = nullptr;
    if (LoadCircuitFile(nullptr, source, kind, kLoadDefaults, record) != 0 || !record || !record->document)
        return false;
    SetRecordTitle(record, FreeCaseName(circuit, caseNumber));
    // Uses the window's text copy, or its text area when no copy is given.
    std::string text = CopyTextAreaText(record).value_or(record->textArea);
    std::string added;
    for (const PerturbedModel& model : failed.models) {
        std::string name, ako, type;
        // Skips the six characters of ".MODEL"; ReadFailedCases keeps only statements that start
        // with it.
        const std::string_view body = std::string_view(model.statement).substr(6);
        const std::size_t after = ParseModelNameAko(body, name, ako, type);
        const int modelType = FindModelType(CopyUpperCase(type));
        // A statement without a name or a type is skipped.
        if (name.empty() || type.empty()) continue;
        const std::string newName = StrPrintf("%s_%d", name.c_str(), caseNumber);
        // Model QN in case 3 becomes QN_3, written as .MODEL QN_3 AKO:QN with its type and the
        // text that followed the type. The original model stays in the circuit as the base.
        added += "\n;****\n.MODEL " + newName + " AKO:" + name + " " + type + std::string(body.substr(after)) + "\n";
        // Text circuits are renamed in their element lines, schematics in their part attributes.
        if (kind == kFileKindTextCircuit)
            RetargetTextParts(text, model, name, newName);
        else
            RetargetCaseParts(record, model, modelType, name, newName);
    }
    if (kind == kFileKindTextCircuit)
        text.insert(TextInsertPoint(text), added.substr(1));
    else
        text += added;
    if (SetTextAreaText(record, text) != 0) return false;
    // Marked modified, so the case window counts as unsaved.
    MarkModified(record);
    return true;
}

}  // namespace

int OpenMonteCarloCasesFrom(const std::string& numericOutputFile)
{
    std::string circuit = numericOutputFile;
    // The circuit is looked for under the output file's name with the CIR extension.
    ReplaceExtension(circuit, "CIR");
    circuit = ResolveFilePath(circuit);
    std::vector<FailedCase> cases;
    if (const int status = ReadFailedCases(numericOutputFile, cases); status != 0) {
        ReportMessage("E", status);
        return -1;
    }
    if (cases.empty()) {
        ReportMessage("E", kMsgNoMonteCarloFailures);
        return -1;
    }
    std::string source = circuit;
    std::string temporary;
    // If the circuit is open in a window, it is loaded from that window's current content rather
    // than from the saved file.
    if (WindowRecord* open = FindRecordByTitle(circuit)) {
        temporary = WriteOpenCircuitToTemporaryFile(open, circuit);
        if (temporary.empty()) return -1;
        source = temporary;
    }
    // Whether the source is a schematic or a text circuit is decided from the start of its
    // content.
    const int kind = StartsLikeSchematic(source) ? kFileKindSchematic : kFileKindTextCircuit;
    int opened = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (OpenCase(source, circuit, kind, cases[i], static_cast<int>(i) + 1)) ++opened;
    std::error_code error;
    // The temporary copy is removed once every case is loaded; a failed removal is ignored.
    if (!temporary.empty()) std::filesystem::remove(temporary, error);
    return opened;
}

int OpenMonteCarloCase()
{
    std::string path, directory, name;
    if (AskOpenFileName(CurrentRecord(), kOpenTitle, kOpenFilter, path, directory, name) != 1) return 0;
    // A cancelled file dialog returns 0; a failure, already reported, returns kMsgAlreadyReported.
    return OpenMonteCarloCasesFrom(path) < 0 ? kMsgAlreadyReported : 0;
}

}  // namespace kq5
