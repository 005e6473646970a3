/*
 * Builds and tears down device contexts and answers queries about them. Each DC is owned by the
 * program-wide DC table and its handle is the object's own address, so IsValidDC guards every
 * entry point against stale handles. A DC's current selections live in its attribute set and every
 * selected object carries a selection count; SaveDC pushes a copy that takes its own counts, and
 * RestoreDC and DeleteDC hand them back. Memory DCs also hold a bitmap that only one DC may own at
 * a time, and after any change to it the DC's drawing surface is brought back in step with it.
 */
#include "platform/gdi_dc.h"

#include "platform/bitmap.h"
#include "platform/gdi_state.h"
#include "platform/metafile_hooks.h"
#include "platform/screen.h"

namespace win {

namespace {

// The drawable extent of a target in pixels: the screen's size for the unseen screen surface, an
// image surface's own size, and an empty region for a null surface or any other surface type.
Region SurfaceBounds(cairo_surface_t* surface) {
    if (IsUnseenScreenSurface(surface)) {
        const SIZE size = ScreenSize();
        return Region(0, 0, size.cx, size.cy);
    }
    if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return {};
    return Region(0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
}

// Display capabilities at a fixed 96 dpi. Sizes in millimetres round to the nearest: 1024 pixels
// give (1024*254+480)/960 = 271, since 254/960 is the millimetres in one pixel at 96 dpi and
// adding 480 adds half a unit.
DeviceCapsInfo DisplayCaps(cairo_surface_t* surface) {
    DeviceCapsInfo caps;
    RECT b = SurfaceBounds(surface).Bounds();
    caps.technology = DT_RASDISPLAY;
    caps.horzRes = b.right;
    caps.vertRes = b.bottom;
    caps.logPixelsX = 96;
    caps.logPixelsY = 96;
    caps.horzSizeMm = (b.right * 254 + 480) / 960;
    caps.vertSizeMm = (b.bottom * 254 + 480) / 960;
    caps.bitsPixel = 32;
    caps.numColors = -1;
    caps.rasterCaps = RC_BITBLT | RC_BITMAP64 | RC_STRETCHBLT;
    caps.physicalWidth = b.right;
    caps.physicalHeight = b.bottom;
    return caps;
}

// A memory DC lets go of its bitmap so that another DC may select it.
void UnbindBitmap(HDC dc, const DcAttributes& a) {
    // Only clears the link when this DC is the one holding it, so a bitmap another DC has since
    // selected keeps its owner.
    auto* bmp = static_cast<BitmapObject*>(a.bitmap);
    if (bmp != nullptr && bmp->selectedInto == dc) bmp->selectedInto = nullptr;
}

// The table takes ownership; the returned handle stays valid until DeleteDC erases the entry.
HDC AddDC(std::unique_ptr<DeviceContextObject> dc) {
    HDC handle = dc.get();
    Gdi().dcs.emplace(handle, std::move(dc));
    return handle;
}

}  // namespace

bool IsValidDC(HDC dc) { return dc != nullptr && Gdi().dcs.count(dc) != 0; }

HDC CreateWindowDC(cairo_surface_t* target, POINT origin, const Region& visibleClip, HWND window) {
    auto dc = std::make_unique<DeviceContextObject>();
    dc->kind = DeviceKind::Display;
    dc->surface = target;
    dc->origin = origin;
    // Clipped to the surface so drawing never reaches past the target's pixels; a target of
    // unknown type gives an empty visible region.
    dc->visRgn = visibleClip.Intersect(SurfaceBounds(target));
    dc->window = window;
    dc->caps = DisplayCaps(target);
    InitDefaultAttributes(dc->attr, false);
    return AddDC(std::move(dc));
}

HDC CreateDeviceDC(DeviceKind kind, cairo_surface_t* target, const Region& visibleClip, const DeviceCapsInfo& caps) {
    auto dc = std::make_unique<DeviceContextObject>();
    dc->kind = kind;
    dc->surface = target;
    dc->visRgn = visibleClip;
    dc->caps = caps;
    // Only a memory DC starts with a bitmap selected, so only it needs its surface set up from
    // that bitmap once registered.
    InitDefaultAttributes(dc->attr, kind == DeviceKind::Memory);
    HDC handle = AddDC(std::move(dc));
    if (kind == DeviceKind::Memory) SyncMemoryDcSurface(handle);
    return handle;
}

void SetWindowDCVisibleRegion(HDC dc, POINT origin, const Region& visibleClip) {
    if (!IsValidDC(dc)) return;
    dc->origin = origin;
    dc->visRgn = visibleClip.Intersect(SurfaceBounds(dc->surface));
}

HWND WindowFromDC(HDC dc) { return IsValidDC(dc) ? dc->window : nullptr; }

BOOL DeleteDC(HDC dc) {
    if (!IsValidDC(dc)) return FALSE;
    // Every saved attribute set holds its own selection counts, so each one is released along with
    // the current set before the DC is erased.
    UnbindBitmap(dc, dc->attr);
    for (DcAttributes& a : dc->saved) {
        UnbindBitmap(dc, a);
        ReleaseAttributes(a);
    }
    dc->saved.clear();
    ReleaseAttributes(dc->attr);
    Gdi().dcs.erase(dc);
    return TRUE;
}

void DestroyWindowDC(HDC dc) { DeleteDC(dc); }

int SaveDC(HDC dc) {
    // Recorded before the DC is checked, so the metafile hook sees every call.
    RecordMetaSaveDC(dc);
    if (!IsValidDC(dc)) return 0;
    DcAttributes copy = dc->attr;
    // The copy takes its own count on each object, so deleting an object while only a saved state
    // refers to it still defers the deletion.
    for (HGDIOBJ o : {copy.pen, copy.brush, copy.font, copy.bitmap, copy.palette}) RetainSelected(o);
    dc->saved.push_back(std::move(copy));
    // The new depth, which a later RestoreDC can name: the first save returns 1.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int savedDc) {
    RecordMetaRestoreDC(dc, savedDc);
    if (!IsValidDC(dc)) return FALSE;
    int level = static_cast<int>(dc->saved.size());
    // A negative level counts back from the top: with three saves, -1 names level 3 and -3 level
    // 1. Zero, or a level past either end, fails.
    int target = savedDc < 0 ? level + savedDc + 1 : savedDc;
    if (target < 1 || target > level) return FALSE;
    // Later levels are dropped first; with three saves and a target of 2 one is popped, then level
    // 2 becomes current and one save remains.
    while (static_cast<int>(dc->saved.size()) > target) {
        ReleaseAttributes(dc->saved.back());
        dc->saved.pop_back();
    }
    UnbindBitmap(dc, dc->attr);
    ReleaseAttributes(dc->attr);
    dc->attr = std::move(dc->saved.back());
    dc->saved.pop_back();
    // The restored set may select another bitmap than the one just released, so a memory DC's
    // surface is brought back in step with it.
    if (dc->kind == DeviceKind::Memory) SyncMemoryDcSurface(dc);
    return TRUE;
}

// Fields of the DC's capability record are returned where it has one; the rest are fixed answers,
// and an unknown index or an invalid DC gives 0.
int GetDeviceCaps(HDC dc, int index) {
    if (!IsValidDC(dc)) return 0;
    const DeviceCapsInfo& c = dc->caps;
    switch (index) {
        case DRIVERVERSION: return 0x400;
        case TECHNOLOGY: return c.technology;
        case HORZSIZE: return c.horzSizeMm;
        case VERTSIZE: return c.vertSizeMm;
        case HORZRES: return c.horzRes;
        case VERTRES: return c.vertRes;
        case BITSPIXEL: return c.bitsPixel;
        case PLANES: return c.planes;
        case NUMBRUSHES: return -1;
        case NUMPENS: return -1;
        case NUMFONTS: return 0;
        case NUMCOLORS: return c.numColors;
        case RASTERCAPS: return c.rasterCaps;
        case ASPECTX: return 36;
        case ASPECTY: return 36;
        case ASPECTXY: return 51;
        case LOGPIXELSX: return c.logPixelsX;
        case LOGPIXELSY: return c.logPixelsY;
        case SIZEPALETTE: return 0;
        case NUMRESERVED: return 20;
        case COLORRES: return 24;
        case PHYSICALWIDTH: return c.physicalWidth;
        case PHYSICALHEIGHT: return c.physicalHeight;
        case PHYSICALOFFSETX: return c.physicalOffsetX;
        case PHYSICALOFFSETY: return c.physicalOffsetY;
        default: return 0;
    }
}

}  // namespace win
