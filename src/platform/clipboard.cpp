#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/desktop_selection.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_mapping.h"
#include "platform/paint.h"
#include "platform/gdi_objects.h"
#include "platform/global_memory.h"
#include "platform/metafile.h"
#include "platform/module_state.h"
#include "platform/sdl_library.h"

namespace win {

namespace {

// Asking the desktop can take a round trip to another program; it is done at most this often.
constexpr DWORD kDesktopCheckMs = 250;


void FreeData(UINT format, ClipboardHandle h) {
    if (format == CF_BITMAP) {
        if (IsValidGdiObject(h.Bitmap())) DeleteObject(h.Bitmap());
        return;
    }
    if (format == CF_METAFILEPICT && GlobalSize(h.Global()) >= sizeof(METAFILEPICT)) {
        METAFILEPICT pict;
        std::memcpy(&pict, GlobalBytes(h.Global()).data(), sizeof pict);
        DeleteMetaFile(pict.hMF);
    }
    GlobalFree(h.Global());
}

void FreeAll(ClipboardState& s) {
    for (auto& [format, h] : s.data) FreeData(format, h);
    s.data.clear();
}

// Data the program freed behind the clipboard's back is dropped rather than handed out.
bool StillValid(UINT format, ClipboardHandle h) {
    return format == CF_BITMAP ? GdiCast<GdiObject>(h.Bitmap(), GdiKind::Bitmap) != nullptr : IsValidGlobal(h.Global());
}

// A text block always ends in a zero byte, so readers that stop at it never run off the end.
bool EnsureTerminated(HGLOBAL mem) {
    std::span<std::byte> b = GlobalBytes(mem);
    if (std::find(b.begin(), b.end(), std::byte{0}) != b.end()) return true;
    GlobalMemoryObject* block = mem;
    try {
        const std::size_t units = (b.size() + 1) / sizeof(std::max_align_t) + 1;
        auto grown = std::make_unique<std::max_align_t[]>(units);
        std::memset(grown.get(), 0, units * sizeof(std::max_align_t));
        std::memcpy(grown.get(), b.data(), b.size());
        block->storage = std::move(grown);
        block->size = b.size() + 1;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DesktopBridged() { return CurrentBackendKind() == BackendKind::Sdl; }

// CR LF pairs become LF for the desktop; text goes to UTF-8.
std::string ToDesktop(std::string_view text) {
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf.push_back(text[i]);
    }
    return Cp1252ToUtf8(lf);
}

// Line ends of every kind become CR LF, as the program's text expects.
std::string FromDesktop(std::string_view utf8) {
    std::string text = Utf8ToCp1252(utf8);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool OfferPicture(std::string png, std::string wmf, const std::string& text) {
    std::vector<DesktopForm> forms{{"image/png", std::move(png)}};
    if (!wmf.empty()) forms.push_back({"image/x-wmf", std::move(wmf)});
    if (!text.empty()) forms.push_back({"text/plain;charset=utf-8", text});
    return OfferOnDesktopClipboard(std::move(forms));
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string BitmapPng(HBITMAP handle) {
    BitmapObject* bitmap = GdiCast<BitmapObject>(handle, GdiKind::Bitmap);
    if (bitmap == nullptr || bitmap->surface == nullptr) return {};
    cairo_surface_flush(bitmap->surface);
    std::string png;
    if (cairo_surface_write_to_png_stream(bitmap->surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS) return {};
    return png;
}

// A bitmap on the clipboard as a PNG file's bytes; empty when there is none.
std::string BitmapPng(const ClipboardState& s) {
    auto it = s.data.find(CF_BITMAP);
    return it == s.data.end() ? std::string() : BitmapPng(it->second.Bitmap());
}

// A metafile picture for other programs: played into a bitmap of its size on the screen, as a
// Picture object plays one (PNG), and as a placeable metafile of that size (WMF). Empty when the
// clipboard holds none.
std::string MetafilePng(const ClipboardState& s, std::string& wmf) {
    auto it = s.data.find(CF_METAFILEPICT);
    if (it == s.data.end() || GlobalSize(it->second.Global()) < sizeof(METAFILEPICT)) return {};
    METAFILEPICT pict;
    std::memcpy(&pict, GlobalBytes(it->second.Global()).data(), sizeof pict);
    if (!IsValidMetaFile(pict.hMF)) return {};
    HDC screen = GetDC(nullptr);
    // The extents are in hundredths of a millimetre of the screen the picture was taken on.
    const int width = std::clamp(MulDiv(static_cast<int>(pict.xExt), GetDeviceCaps(screen, HORZRES),
                                        std::max(1, 100 * GetDeviceCaps(screen, HORZSIZE))), 1, 8000);
    const int height = std::clamp(MulDiv(static_cast<int>(pict.yExt), GetDeviceCaps(screen, VERTRES),
                                         std::max(1, 100 * GetDeviceCaps(screen, VERTSIZE))), 1, 8000);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr || dc == nullptr) {
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return {};
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The picture's records set up its own window; the viewport maps it onto the bitmap.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, width, height, nullptr);
    SetViewportExtEx(dc, width, height, nullptr);
    PlayMetaFile(dc, pict.hMF);
    SelectObject(dc, old);
    DeleteDC(dc);
    std::string png = BitmapPng(bitmap);
    DeleteObject(bitmap);
    const std::vector<BYTE> bytes = PlaceableMetaFileBytes(pict.hMF, all, static_cast<WORD>(std::clamp(dpi, 1, 0xFFFF)));
    wmf.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return png;
}

void SendToDesktop(ClipboardState& s) {
    auto it = s.data.find(CF_TEXT);
    std::string text = it != s.data.end() ? ToDesktop(GlobalText(it->second.Global())) : std::string();
    // SDL puts only text on the desktop's clipboard; a picture is served by the program itself.
    std::string wmf;
    std::string png = BitmapPng(s);
    if (png.empty()) png = MetafilePng(s, wmf);
    if (png.empty() || !OfferPicture(std::move(png), std::move(wmf), text)) Sdl().SetClipboardText(text.c_str());
    s.desktopText = text;
    s.desktopChecked = false;
}

// Text copied in another program replaces what the clipboard holds here.
void TakeFromDesktop(ClipboardState& s) {
    if (!DesktopBridged() || s.open) return;
    const DWORD now = Sdl().GetTicks();
    if (s.desktopChecked && now - s.desktopCheckedAt < kDesktopCheckMs) return;
    s.desktopChecked = true;
    s.desktopCheckedAt = now;
    char* raw = Sdl().GetClipboardText();
    std::string text = raw ? raw : "";
    Sdl().free(raw);
    if (text == s.desktopText) return;
    s.desktopText = text;
    if (text.empty()) return;
    HGLOBAL mem = GlobalAllocText(FromDesktop(text));
    if (mem == nullptr) return;
    FreeAll(s);
    s.data[CF_TEXT] = mem;
    s.owner = nullptr;
}

}  // namespace

ClipboardState& Clipboard() { return ModuleState<ClipboardState>(); }

void ResetClipboardStateForTests() {
    if (auto& s = ModuleStateSlot<ClipboardState>()) FreeAll(*s);
    ResetModuleState<ClipboardState>();
}

BOOL OpenClipboard(HWND owner) {
    ClipboardState& s = Clipboard();
    if (s.open && s.openedBy != owner) return FALSE;
    TakeFromDesktop(s);
    s.open = true;
    s.openedBy = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& s = Clipboard();
    if (!s.open) return FALSE;
    s.open = false;
    s.openedBy = nullptr;
    if (s.changed && DesktopBridged()) SendToDesktop(s);
    s.changed = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& s = Clipboard();
    if (!s.open) return FALSE;
    FreeAll(s);
    s.owner = s.openedBy;
    s.changed = true;
    return TRUE;
}

ClipboardHandle SetClipboardData(UINT format, ClipboardHandle data) {
    ClipboardState& s = Clipboard();
    if (!s.open || !data) return nullptr;
    if (format == CF_BITMAP) {
        if (GdiCast<GdiObject>(data.Bitmap(), GdiKind::Bitmap) == nullptr) return nullptr;
    } else {
        if (!IsValidGlobal(data.Global())) return nullptr;
        if (format == CF_METAFILEPICT && GlobalSize(data.Global()) < sizeof(METAFILEPICT)) return nullptr;
        if ((format == CF_TEXT || format == CF_OEMTEXT) && !EnsureTerminated(data.Global())) return nullptr;
    }
    auto it = s.data.find(format);
    if (it != s.data.end() && (it->second.Global() != data.Global() || it->second.Bitmap() != data.Bitmap())) {
        FreeData(format, it->second);
    }
    s.data[format] = data;
    s.changed = true;
    return data;
}

ClipboardHandle GetClipboardData(UINT format) {
    ClipboardState& s = Clipboard();
    if (!s.open) return nullptr;
    auto it = s.data.find(format);
    if (it == s.data.end()) return nullptr;
    if (!StillValid(format, it->second)) {
        s.data.erase(it);
        return nullptr;
    }
    return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& s = Clipboard();
    TakeFromDesktop(s);
    auto it = s.data.find(format);
    return it != s.data.end() && StillValid(format, it->second) ? TRUE : FALSE;
}

HWND GetClipboardOwner() { return Clipboard().owner; }

HWND GetOpenClipboardWindow() {
    const ClipboardState& s = Clipboard();
    return s.open ? s.openedBy : nullptr;
}

}  // namespace win
