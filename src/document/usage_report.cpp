/*
 * Keeps usage counts across sessions in the file use.kq5 under the settings data path.
 * LoadUsageFile sets the path and a creation-date line, then reads earlier totals into
 * Usage().statistics, the component-type counts and the command rows. RecordRunStatistics adds
 * each counted run to those totals. WriteUsageReport then rewrites the whole file, with lines
 * describing the system, and clears the path. An empty path is the shared sign that nothing may be
 * written, so LoadUsageFile must come before any write.
 */
#include "document/usage_report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "ui/program_settings.h"
#include "ui/usage_file.h"
#include "document/settings_file.h"
#include "ui/user_names.h"
#include "core/char_classes.h"
#include "core/field_stream.h"
#include "core/file_units.h"
#include "core/text_edit.h"
#include "document/circuit_document.h"
#include "document/component_types.h"
#include "platform/system.h"

namespace kq5 {

namespace {

constexpr const char* kProgramVersionText = "2.1.2";
constexpr const char* kCreationDateKey = "CreationDate=";
// Keys of the report: the statistics among them are read back, the rest only written.
constexpr const char* kReportKeys[] = {
    "UserName", "CompanyName",    "LastDate",       "WindowsVersion", "Screen",         "Processor",
    "Devices",  "Version",        "Runs",           "Language",       "Country",        "MaxAnalogNode",
    "MaxDigitalNode", "AvgAnalogNode", "AvgDigitalNode", "CompRuns", "MaxComponentLevel0", "AvgComponentLevel0",
};
// The processor type the program reports for an x86-64 machine.
constexpr int kProcessorAmd64 = 8664;

std::string Today()
{
    return win::GetDateFormat(win::LOCALE_USER_DEFAULT, win::DATE_SHORTDATE, nullptr, "MM/dd/yy");
}

bool IsReportKey(std::string_view key)
{
    for (const char* report : kReportKeys)
        if (EqualsNoCase(key, report)) return true;
    return false;
}

// NaN, infinities and negatives all read as 0, so "-3.5" and "inf" leave an average at 0.
double FiniteOrZero(double value) { return std::isfinite(value) && value >= 0.0 ? value : 0.0; }
int NonNegative(int value) { return value < 0 ? 0 : value; }

// The value is parsed both as an integer and as a real, and only the form that suits the key is
// kept. Report keys that are not statistics, such as UserName, match no branch and are dropped
// here, since the write builds them again.
void ReadStatistic(std::string_view key, const std::string& value, UsageStatistics& s)
{
    const int number = NonNegative(TextToInt(value));
    const double real = FiniteOrZero(std::strtod(value.c_str(), nullptr));
    if (EqualsNoCase(key, "Runs")) s.runs = number;
    else if (EqualsNoCase(key, "CompRuns")) s.compRuns = number;
    else if (EqualsNoCase(key, "MaxAnalogNode")) s.maxAnalogNode = number;
    else if (EqualsNoCase(key, "MaxDigitalNode")) s.maxDigitalNode = number;
    else if (EqualsNoCase(key, "MaxComponentLevel0")) s.maxComponentLevel0 = number;
    else if (EqualsNoCase(key, "AvgAnalogNode")) s.avgAnalogNode = real;
    else if (EqualsNoCase(key, "AvgDigitalNode")) s.avgDigitalNode = real;
    else if (EqualsNoCase(key, "AvgComponentLevel0")) s.avgComponentLevel0 = real;
}

// The system kind by the version word: Win32s, NT before 4, Windows 95, NT 4.
std::string SystemKindName(std::uint32_t version)
{
    // The high bit marks a non-NT system and the low byte is the major version; for example
    // 0x80000004 gives WIN95 and 0x00000003 gives WINNT.
    const bool notNt = (version & 0x80000000u) != 0;
    const int major = static_cast<int>(version & 0xFF);
    if (notNt) return major >= 4 ? "WIN95" : "WIN32S";
    return major >= 4 ? "WINNT4" : "WINNT";
}

// The n-th (from 0) row of the key, compared case-blind; null when the key has fewer rows.
CommandUseRow* NthRowOfKey(std::string_view key, int n)
{
    // The count is decremented after the test, so n = 1 skips the first matching row (n becomes 0)
    // and returns the second.
    for (CommandUseRow& row : Usage().rows)
        if (EqualsNoCase(row.key, key) && n-- == 0) return &row;
    return nullptr;
}

std::string Upper(std::string text)
{
    // Used as the map key so that "model" and "MODEL" share one occurrence counter.
    for (char& c : text) c = ToUpperChar(c);
    return text;
}

std::string ReadWholeFile(const char* name)
{
    std::string text;
    ReadFileText(name, text);
    return text;
}

}  // namespace

void LoadUsageFile()
{
    UsageStatistics& s = Usage().statistics;
    s.path = SettingsFile().dataPath + "/use.kq5";
    // Kept only for a file that is not there yet; a CreationDate line in the file replaces it.
    s.creationDateLine = kCreationDateKey + Today();
    // Read as every file is: a pipe or a device is refused rather than waited on or read without
    // end. A file that is there but cannot be read, or another user's link, is not replaced by
    // this session's counts alone: it is left as it is.
    std::string text;
    if (IsOtherUsersLink(s.path)) {
        // Clearing the path makes WriteUsageReport return 0 without writing anything.
        s.path.clear();
        return;
    }
    if (const int status = ReadFileText(s.path, text); status != 0) {
        // A missing file keeps the path, so the report creates the file; any other read error
        // clears the path.
        if (status != kMsgFileErrorBase + ENOENT) s.path.clear();
        return;
    }
    // A key that stands on several rows ("Model", "Text") is written once per row in table
    // order, so its n-th line belongs to its n-th row.
    std::map<std::string, int> linesOfKey;
    std::string line;
    std::string_view lineText;
    for (std::size_t position = 0; NextTextLine(text, position, lineText);) {
        line.assign(lineText);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        // Only the key is trimmed; leading blanks in the value are left for TextToInt and strtod.
        Trim(key);
        const std::string value = line.substr(equals + 1);
        // The whole line is kept so that it is written back unchanged.
        if (EqualsNoCase(key, "CreationDate")) {
            s.creationDateLine = line;
        } else if (IsReportKey(key)) {
            ReadStatistic(key, value, s);
        } else if (key.size() > 5 && EqualsNoCase(std::string_view(key).substr(0, 5), "COMP_")) {
            const int code = FindComponentTypeByName(std::string_view(key).substr(5));
            if (code >= 1 && code < kUsageComponentTypes)
                s.componentUse[static_cast<std::size_t>(code)] = static_cast<std::uint32_t>(NonNegative(TextToInt(value)));
        } else if (CommandUseRow* row = NthRowOfKey(key, linesOfKey[Upper(key)]++)) {
            // The file's count replaces the row's count, and a negative value becomes 0.
            row->count = static_cast<std::uint32_t>(NonNegative(TextToInt(value)));
        }
    }
}

void RecordRunStatistics(int levelZeroComponents)
{
    // Demo and batch runs are not counted.
    if (Settings().demoRunning || Settings().batchRun) return;
    UsageStatistics& s = Usage().statistics;
    const CircuitDocument* document = CurrentDocument();
    const int analog = document != nullptr ? document->analysisNodeCounts[0] : 0;
    const int digital = document != nullptr ? document->analysisNodeCounts[1] : 0;
    const double runs = s.runs;
    // A running mean: with 3 runs averaging 10 and 14 analog nodes now, the result is (14 + 3·10)
    // / 4 = 11. It uses runs from before the increment.
    s.avgAnalogNode = (analog + runs * s.avgAnalogNode) / (runs + 1.0);
    s.avgDigitalNode = (digital + runs * s.avgDigitalNode) / (runs + 1.0);
    s.maxAnalogNode = std::max(s.maxAnalogNode, analog);
    s.maxDigitalNode = std::max(s.maxDigitalNode, digital);
    ++s.runs;
    const double compRuns = s.compRuns;
    // compRuns has its own divisor because a file may hold a different Runs and CompRuns.
    s.avgComponentLevel0 = (levelZeroComponents + compRuns * s.avgComponentLevel0) / (compRuns + 1.0);
    s.maxComponentLevel0 = std::max(s.maxComponentLevel0, levelZeroComponents);
    ++s.compRuns;
    for (int code = 1; code < kUsageComponentTypes; ++code)
        s.componentUse[static_cast<std::size_t>(code)] += ComponentTypeUseCount(code);
}

std::string DriveReportLines(std::string_view mounts)
{
    // Each kind is reported at most once, however many mounts have a matching type.
    static constexpr std::string_view kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p"};
    static constexpr std::string_view kOptical[] = {"iso9660", "udf"};
    std::string out;
    bool remote = false, optical = false;
    std::istringstream in{std::string(mounts)};
    std::string device, point, type;
    std::string rest;
    // Each /proc/mounts line starts with device, mount point and type; getline throws away the
    // options that follow.
    while (in >> device >> point >> type) {
        std::getline(in, rest);
        for (std::string_view name : kRemote)
            if (type == name && !remote) remote = true, out += "Drive=Remote\n";
        for (std::string_view name : kOptical)
            if (type == name && !optical) optical = true, out += "Drive=CD\n";
    }
    return out;
}

int WriteUsageReport()
{
    UsageStatistics& s = Usage().statistics;
    // The path is empty after a refused read or after an earlier write, and in both cases the call
    // returns 0.
    if (s.path.empty()) return 0;
    std::string text;
    // A line is cut at 511 characters; user and company names are appended directly, so they are
    // never cut.
    auto add = [&text](const char* format, auto... values) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, format, values...);
        text += buffer;
        text += '\n';
    };
    const UserAndCompanyNames& names = UserAndCompanyNamesSetting();
    add("Version=Kestrion V %s", kProgramVersionText);
    text += "UserName=" + names.userName + "\n";
    text += "CompanyName=" + names.companyName + "\n";
    text += s.creationDateLine + "\n";
    add("LastDate=%s", Today().c_str());
    add("ExeDate=%s", kProgramBuildDateText);
    const std::uint32_t version = win::GetVersion();
    add("WindowsVersion=%s %d.%d %x", SystemKindName(version).c_str(), static_cast<int>(version & 0xFF),
        static_cast<int>((version >> 8) & 0xFF), version);
    add("Screen=%d %d", win::GetSystemMetrics(0), win::GetSystemMetrics(1));
    add("Processor=%d", kProcessorAmd64);
    win::MEMORYSTATUS memory;
    win::GlobalMemoryStatus(&memory);
    add("RAM=%luKB", static_cast<unsigned long>(memory.dwTotalPhys / 1024));
    // %.100s limits each locale name to 100 characters.
    add("Language=%.100s", win::GetLocaleInfo(win::LOCALE_USER_DEFAULT, win::LOCALE_SENGLANGUAGE).c_str());
    add("Country=%.100s", win::GetLocaleInfo(win::LOCALE_USER_DEFAULT, win::LOCALE_SENGCOUNTRY).c_str());
    text += DriveReportLines(ReadWholeFile("/proc/mounts"));
    add("Runs=%d", s.runs);
    add("MaxAnalogNode=%d", s.maxAnalogNode);
    add("AvgAnalogNode=%g", s.avgAnalogNode);
    add("MaxDigitalNode=%d", s.maxDigitalNode);
    add("AvgDigitalNode=%g", s.avgDigitalNode);
    add("CompRuns=%d", s.compRuns);
    add("MaxComponentLevel0=%d", s.maxComponentLevel0);
    add("AvgComponentLevel0=%g", s.avgComponentLevel0);
    // Rows are written in table order, so a key that stands on several rows is read back into the
    // same rows by NthRowOfKey. Zero counts are left out.
    for (const CommandUseRow& row : Usage().rows)
        if (row.count != 0) add("%s=%u", row.key, row.count);
    for (int code = 1; code < kUsageComponentTypes; ++code) {
        const std::uint32_t count = s.componentUse[static_cast<std::size_t>(code)];
        const ComponentTypeRow* type = FindComponentTypeRow(code);
        // A type without a name is skipped, because LoadUsageFile could not find it by name.
        if (count != 0 && type != nullptr && type->name[0] != '\0') add("COMP_%s=%u", type->name, count);
    }
    // A failed write keeps the totals of the earlier runs.
    const int status = ReplaceFileBytes(s.path, text);
    // The path is cleared even when the write fails, so no second write happens until
    // LoadUsageFile runs again.
    s.path.clear();
    return status;
}

}  // namespace kq5
