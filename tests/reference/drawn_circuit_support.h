#pragma once
// Drawn circuits written as the program saves them: components with their attributes, node
// labels, grounds, the text area and the transient limits with the printed waveforms.
#include <string>
#include <utility>
#include <vector>

#include "core/format.h"

namespace kq5::reference {

// A component with its part name and value, at a grid point.
inline std::string DrawnComponent(const char* name, int x, int y, const char* part = nullptr, const char* value = nullptr)
{
    std::string text = StrPrintf("[Comp]\nName=%s\nGrid=%d,%d\n\n", name, x, y);
    if (part) text += StrPrintf("[Attr]\nONV=8,8,PART,%s\nStyle=8192\n\n", part);
    if (value) text += StrPrintf("[Attr]\nONV=8,8,VALUE,%s\nStyle=8192\n\n", value);
    return text;
}

// A further attribute of the component written last.
inline std::string DrawnAttribute(const std::string& name, const std::string& value)
{
    return StrPrintf("[Attr]\nONV=8,22,%s,%s\n\n", name.c_str(), value.c_str());
}

inline std::string DrawnLabel(const char* text, int x, int y)
{
    return StrPrintf("[Grid Text]\nText=%s\nGrid=%d,%d\n\n", text, x, y);
}

// The transient limits (time range, number of points, temperature) and one printed waveform
// of each expression.
inline std::string DrawnTransient(const std::string& range, int points, const std::string& temperature,
                                  const std::vector<std::string>& printed)
{
    std::string text = StrPrintf("[Limits]\nAnalysis=Transient\nTRange=%s\nTStep=0\nNPts=%d\nTemp=%s\nOPT=120\n\n",
                                 range.c_str(), points, temperature.c_str());
    for (const std::string& y : printed)
        text += StrPrintf("[WaveForm]\nAnalysis=Transient\nOptions=OUTPUT,LINEARX,LINEARY\nPlt=1\nXExp=T\nYExp=%s\n"
                          "XRng=Auto\nYRng=Auto\n\n",
                          y.c_str());
    return text;
}

// The file around the body, with its text area and its limits (none when empty).
inline std::string DrawnFile(const std::string& body, const std::string& textArea, const std::string& limits)
{
    std::string text = "[Main]\nFileType=CIR\nVersion=5.20\nProgram=Kestrion V\nScreen=1264,976\nKQ5Version=2.1.2\n\n";
    text += body + "[Schematic]\nPage 0=0\nTabSize 0=320\n\n[Page]\nIndex=0\nName=Page 1\nGrid=0,0\n\n";
    text += StrPrintf("[Text Area]\nLen=%zu\n%s\n", textArea.size(), textArea.c_str());
    return text + limits;
}

// A drawing made part by part: each part at a place of its own, each of its pins on the net
// named, by a label there (a ground for the net "0").
class Drawing {
public:
    // The pin places of the library's components, from their placement point.
    static std::vector<std::pair<int, int>> Pins(const std::string& component)
    {
        if (component == "Resistor" || component == "Inductor") return {{0, 0}, {6, 0}};
        if (component == "Capacitor" || component == "Diode") return {{0, 0}, {4, 0}};
        if (component == "Battery" || component == "Pulse Source" || component == "V") return {{0, 0}, {0, 6}};
        if (component == "NMOS" || component == "PMOS") return {{3, -3}, {0, 0}, {3, 3}, {3, 0}};
        if (component == "S") return {{0, 0}, {6, 0}, {0, 3}, {6, 3}};
        if (component == "W") return {{0, 0}, {6, 0}};
        if (component == "Inverter") return {{0, 0}, {5, 0}};
        if (component == "K") return {};
        return {{3, -3}, {0, 0}, {3, 3}};  // the three-pin transistors
    }

    Drawing& Part(const std::string& component, const std::vector<std::string>& nets, const char* part,
                  const char* value = nullptr, const std::vector<std::pair<std::string, std::string>>& attributes = {})
    {
        const int x = x_, y = 20;
        x_ += 14;
        body_ += DrawnComponent(component.c_str(), x, y, part, value);
        for (const auto& [name, text] : attributes) body_ += DrawnAttribute(name, text);
        const std::vector<std::pair<int, int>> pins = Pins(component);
        for (std::size_t i = 0; i < pins.size() && i < nets.size(); ++i) {
            const int px = x + pins[i].first, py = y + pins[i].second;
            body_ += nets[i] == "0" ? DrawnComponent("Ground", px, py) : DrawnLabel(nets[i].c_str(), px, py);
        }
        return *this;
    }

    const std::string& Body() const { return body_; }

private:
    std::string body_;
    int x_ = 10;
};

}  // namespace kq5::reference
