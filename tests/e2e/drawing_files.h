#pragma once
// Drawings written as the program saves them, for journeys that open a circuit the user drew:
// the file's sections put together from components at grid places, grid texts, wires and a text
// area; and the printed rows of a numeric output read back.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kq5::journey::drawing {

using Attributes = std::vector<std::pair<std::string, std::string>>;

inline std::string Header()
{
    return "[Main]\nFileType=CIR\nVersion=5.20\nProgram=Kestrion V\nScreen=1264,976\nKQ5Version=2.1.2\n\n";
}

inline std::string Component(const std::string& name, int x, int y, const Attributes& attributes = {})
{
    std::ostringstream out;
    out << "[Comp]\nName=" << name << "\nGrid=" << x << ',' << y << "\n\n";
    for (const auto& [key, value] : attributes) out << "[Attr]\nONV=8,8," << key << ',' << value << "\nStyle=8192\n\n";
    return out.str();
}

inline std::string Text(const std::string& text, int x, int y)
{
    std::ostringstream out;
    out << "[Grid Text]\nText=" << text << "\nGrid=" << x << ',' << y << "\nPage=0\n\n";
    return out.str();
}

inline std::string Wire(int x0, int y0, int x1, int y1)
{
    std::ostringstream out;
    out << "[Wire]\nGrids=" << x0 << ',' << y0 << ',' << x1 << ',' << y1 << "\n\n";
    return out.str();
}

inline std::string TextArea(const std::string& lines)
{
    std::ostringstream out;
    out << "[Schematic]\nPage 0=0\nTabSize 0=320\n\n[Page]\nIndex=0\nName=Page 1\nGrid=0,0\n\n[Text Area]\nLen="
        << lines.size() << '\n' << lines << '\n';
    return out.str();
}

// A transient of 1 ms printing the expressions, so that the run's numeric output holds the
// circuit's operating point at every printed time.
inline std::string TransientLimits(const std::vector<std::string>& printed)
{
    std::string limits = "[Limits]\nAnalysis=Transient\nTRange=1m\nTStep=0\nNPts=11\nTemp=27\nOPT=120\n\n";
    for (const std::string& y : printed)
        limits += "[WaveForm]\nAnalysis=Transient\nOptions=OUTPUT,LINEARX,LINEARY\nPlt=1\nXExp=T\nYExp=" + y +
                  "\nXRng=Auto\nYRng=Auto\n\n";
    return limits;
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The printed row of the time `at` (in the table's unit) of a numeric output: its values after
// the time.
inline std::vector<double> RowAt(const std::string& output, double at)
{
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        double t = 0.0;
        if (!(fields >> t) || t != at) continue;
        std::vector<double> values;
        for (double v = 0.0; fields >> v;) values.push_back(v);
        if (!values.empty()) return values;
    }
    return {};
}

}  // namespace kq5::journey::drawing
