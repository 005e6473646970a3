#pragma once
// The X clipboard for what SDL2 cannot put there: pictures. The program takes the CLIPBOARD
// selection itself and answers other programs' requests for the forms it offers (image/png and,
// when the copy holds text, the usual text targets).
#include <string>
#include <vector>

namespace win {

struct DesktopForm {
    std::string mime;   // "image/png", "text/plain;charset=utf-8", ...
    std::string bytes;
};

// Takes the X clipboard with these forms, replacing whatever it offered before. False when there
// is no X display to serve (the caller then falls back to plain text).
bool OfferOnDesktopClipboard(std::vector<DesktopForm> forms);

}  // namespace win
