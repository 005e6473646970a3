#pragma once
// The kq5 program built beside the tests, run on a command file as a user runs a batch, and the
// value tables of the numeric output files it writes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kq5::test {

// The kq5 program beside the running test executable; empty when it is not there.
inline std::filesystem::path ProgramPath()
{
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kq5";
    return std::filesystem::exists(exe) ? exe : std::filesystem::path();
}

// Runs "kq5 @commandFile" in the directory, its output into run.log there; the exit status. The
// directory is the data root too, so that a settings file beside the program cannot change a run.
// A run that does not end within ten minutes is stopped and fails.
inline int RunProgramOnCommandFile(const std::filesystem::path& directory, const std::string& commandFile)
{
    const std::string command = "cd '" + directory.string() + "' && timeout -k 10 600 '" + ProgramPath().string() + "' /ROOT:'" +
                                directory.string() + "' @" + commandFile + " > run.log 2>&1";
    return std::system(command.c_str());
}

// ngspice in batch mode on a deck (given without its .END) in the directory, as ng.cir there;
// what it printed on both streams.
inline std::string RunNgspice(const std::filesystem::path& directory, const std::string& deck)
{
    std::ofstream(directory / "ng.cir") << deck << ".end\n";
    std::string log;
    if (FILE* pipe = ::popen(("cd '" + directory.string() + "' && ngspice -b ng.cir 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) log += buffer;
        ::pclose(pipe);
    }
    return log;
}

// ngspice's values of vectors (real ones: v(2), vr(3), vi(3), i(v1)) after the analysis
// command of a control block added to the deck: per point the scale, then each vector. Empty
// when ngspice did not run the deck.
inline std::vector<std::vector<double>> NgspiceRows(const std::filesystem::path& directory, const std::string& deck,
                                                    const std::string& analysis, const std::vector<std::string>& vectors)
{
    std::string list;
    for (const std::string& v : vectors) list += " " + v;
    std::filesystem::remove(directory / "ng.txt");
    RunNgspice(directory, deck + ".control\n" + analysis + "\nwrdata ng.txt" + list + "\n.endc\n");
    // wrdata writes the scale before each vector's column.
    std::vector<std::vector<double>> rows;
    std::ifstream in(directory / "ng.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream cells(line);
        std::vector<double> pairs;
        for (double v = 0.0; cells >> v;) pairs.push_back(v);
        if (pairs.size() != 2 * vectors.size() || pairs.empty()) continue;
        std::vector<double>& row = rows.emplace_back(1, pairs[0]);
        for (std::size_t k = 1; k < pairs.size(); k += 2) row.push_back(pairs[k]);
    }
    return rows;
}

// One value table of a numeric output file: the temperature line above it (empty when none),
// the names of its columns and its rows of numbers.
struct ValueTable {
    std::string temperatureLine;
    std::vector<std::string> names;
    std::vector<std::string> units;  // "(V)", "(mA)", "(us)": the scale of each column ("" none)
    std::vector<std::vector<double>> rows;
};

// A line of words that are all in brackets: "(V)   (mA)".
inline bool IsUnitsLine(const std::string& line)
{
    std::istringstream words(line);
    int count = 0;
    for (std::string w; words >> w; ++count)
        if (w.size() < 2 || w.front() != '(' || w.back() != ')') return false;
    return count > 0;
}

// Every value table of the text, in order. A table starts at the line of units in brackets
// below its names.
inline std::vector<ValueTable> ValueTables(const std::string& text)
{
    std::vector<ValueTable> tables;
    std::istringstream lines(text);
    std::string line, previous, temperature;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("Temperature") != std::string::npos) {
            temperature = line.substr(line.find("Temperature"));
            while (!temperature.empty() && temperature.back() == ' ') temperature.pop_back();
            inTable = false;
        } else if (!inTable && IsUnitsLine(line)) {
            inTable = true;
            ValueTable& t = tables.emplace_back();
            t.temperatureLine = temperature;
            // Names and units are right-aligned on their columns; a column without a unit
            // (a quantity of no dimension) has none below its name.
            std::vector<std::size_t> ends;
            for (std::size_t at = previous.find_first_not_of(' '); at != std::string::npos;) {
                const std::size_t end = std::min(previous.find(' ', at), previous.size());
                t.names.push_back(previous.substr(at, end - at));
                ends.push_back(end);
                at = previous.find_first_not_of(' ', end);
            }
            t.units.assign(t.names.size(), std::string());
            for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
                const std::size_t end = std::min(line.find(' ', at), line.size());
                const auto column = std::find(ends.begin(), ends.end(), end);
                if (column != ends.end()) t.units[static_cast<std::size_t>(column - ends.begin())] = line.substr(at, end - at);
                else t.units.push_back(line.substr(at, end - at));  // not under a name: kept as it stood
                at = line.find_first_not_of(' ', end);
            }
        } else if (inTable) {
            std::istringstream cells(line);
            std::vector<double> row;
            for (double v = 0.0; cells >> v;) row.push_back(v);
            if (!row.empty()) tables.back().rows.push_back(row);
        }
        previous = line;
    }
    return tables;
}

// The factor of a column's scale letter: "(mV)" 1e-3, "(MEGHz)" 1e6, "(V)" 1, "(K)" 1e3 (a
// quantity without a unit name).
inline double UnitFactor(const std::string& unit)
{
    const std::string u = unit.size() >= 2 ? unit.substr(1, unit.size() - 2) : std::string();
    if (u.rfind("MEG", 0) == 0 && u.size() > 3) return 1e6;
    static const std::string letters = "fpnumKGT";
    static const double factors[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1e3, 1e9, 1e12};
    const std::size_t at = !u.empty() ? letters.find(u[0]) : std::string::npos;
    return at == std::string::npos ? 1.0 : factors[at];
}

// The rows of every value table of the text, joined.
inline std::vector<std::vector<double>> TableRows(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    for (ValueTable& t : ValueTables(text)) rows.insert(rows.end(), t.rows.begin(), t.rows.end());
    return rows;
}

// The same rows with every column brought from its printed scale to plain units (volts, seconds).
inline std::vector<std::vector<double>> PlainUnitRows(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    for (ValueTable& t : ValueTables(text))
        for (std::vector<double>& row : t.rows) {
            for (std::size_t c = 0; c < row.size() && c < t.units.size(); ++c) row[c] *= UnitFactor(t.units[c]);
            rows.push_back(row);
        }
    return rows;
}

}  // namespace kq5::test
