// DirectDraw on the page's canvas: one display mode, 32 bits in the canvas's own
// byte order (red, green, blue, alpha in memory), so the display's converter writes
// rows the canvas takes as they are. Flip and the window Blt wait for the browser's
// next animation frame (Asyncify) and put the picture on the canvas, alpha made
// opaque: Pixels carry alpha 0. Windows, messages and activation are win32.cpp's.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

#include <ddraw.h>
#include <windows.h>

#include "platform/web/backend.h"

namespace {

// The pool holds four surfaces at once. A flipping primary with its back buffer takes two of them,
// which leaves two for offscreen surfaces.
constexpr int SURFACE_COUNT = 4;
// Bounds each side of a display mode or offscreen surface. At 8192 x 8192 a surface is 256 MiB,
// and width * 4 still fits the LONG pitch.
constexpr DWORD MAX_SIDE = 8192;
// Red sits in the low byte, so on this little-endian target a pixel's bytes run red, green, blue,
// then the unused top byte. That is the canvas's ImageData order.
constexpr DWORD RED_MASK = 0x000000FF;
constexpr DWORD GREEN_MASK = 0x0000FF00;
constexpr DWORD BLUE_MASK = 0x00FF0000;
// show ORs this into every pixel, so the top byte the canvas reads as alpha becomes 255.
constexpr std::uint32_t OPAQUE = 0xFF000000u;

// Kind decides what puts pixels on the canvas: Flip for flipping_primary, Unlock for
// screen_primary, Blt for desktop_primary. The other two kinds never reach the canvas themselves.
enum class Kind {
    none,
    flipping_primary,  // full screen, with a back buffer: Flip shows it
    screen_primary,    // full screen, alone: shown when unlocked
    desktop_primary,   // windowed: a target for the window blit only
    back_buffer,
    offscreen,
};

// There is a single clipper. While used is set, CreateClipper refuses another, and Release clears
// the flag and ignores reference counts.
struct Clipper final : IDirectDrawClipper {
    bool used = false;
    ULONG Release() override
    {
        used = false;
        return 0;
    }
    HRESULT SetHWnd(DWORD, HWND) override { return DD_OK; }
};

// An entry of the fixed pool; kind none marks a free slot.
struct Surface final : IDirectDrawSurface {
    Kind kind = Kind::none;
    std::uint32_t* pixels = nullptr;  // width x height, rows top to bottom; none for the desktop
    DWORD width = 0;
    DWORD height = 0;
    // Set only on a flipping primary, whose Release also releases it.
    Surface* back = nullptr;

    ULONG Release() override;
    HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                LPDDBLTFX lpDDBltFx) override;
    HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override;
    HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) override;
    HRESULT Restore() override { return DD_OK; }
    HRESULT SetClipper(LPDIRECTDRAWCLIPPER) override { return DD_OK; }
    HRESULT Unlock(LPVOID lpSurfaceData) override;
};

struct DirectDraw final : IDirectDraw {
    ULONG Release() override;
    HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) override;
    HRESULT CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
                          IUnknown* pUnkOuter) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override;
    HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override;
};

Surface surfaces[SURFACE_COUNT];
Clipper clipper;
DirectDraw direct_draw;
// Makes DirectDrawCreate refuse a second object until DirectDraw::Release clears it.
bool created = false;

// Passed to backend_activate, which posts WM_ACTIVATEAPP to this window.
HWND cooperative_window = nullptr;
// Read at each call, so SetCooperativeLevel changes Flip, Unlock, Blt and CreateSurface without
// touching existing surfaces.
bool exclusive = false;
// Zero means no display mode is set.
DWORD mode_width = 0;
DWORD mode_height = 0;

}  // namespace

// Resizing the canvas's backing store drops the cached ImageData, so web_show creates one of the
// new size.
EM_JS(void, web_canvas_size, (int width, int height), {
    const canvas = Module.canvas;
    if (!canvas)
        return;
    canvas.width = width;
    canvas.height = height;
    Module.morvainImage = null;
    if (Module.onCanvasSize)
        Module.onCanvasSize(width, height);
});

// The picture goes up in the next animation frame: the loop runs at the page's refresh rate.
EM_ASYNC_JS(void, web_show, (const std::uint32_t* pixels, int width, int height), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    const canvas = Module.canvas;
    if (!canvas)
        return;
    if (canvas.width != width || canvas.height != height) {
        // A size change clears the canvas, and the old ImageData no longer fits.
        canvas.width = width;
        canvas.height = height;
        Module.morvainImage = null;
    }
    const context = canvas.getContext("2d");
    if (!Module.morvainImage)
        Module.morvainImage = context.createImageData(width, height);
    Module.morvainImage.data.set(HEAPU8.subarray(pixels, pixels + width * height * 4));
    context.putImageData(Module.morvainImage, 0, 0);
    if (Module.onFrame)
        Module.onFrame();
});

namespace {

// Takes the first free slot. A width of 0 allocates no pixels, which is the desktop primary's
// case. Memory comes from calloc, so a new surface is black with top bytes 0. It returns null when
// the pool is full or allocation fails, and the slot stays free.
Surface* new_surface(Kind kind, DWORD width, DWORD height)
{
    for (Surface& surface : surfaces) {
        if (surface.kind != Kind::none)
            continue;
        std::uint32_t* pixels = nullptr;
        if (width > 0) {
            // The product is taken in size_t: 8192 x 8192 gives 67,108,864 pixels.
            pixels = static_cast<std::uint32_t*>(std::calloc(std::size_t(width) * height, sizeof *pixels));
            if (!pixels)
                return nullptr;
        }
        surface.kind = kind;
        surface.pixels = pixels;
        surface.width = width;
        surface.height = height;
        surface.back = nullptr;
        return &surface;
    }
    return nullptr;
}

// Accepts only live entries of the pool, so any other pointer, or a released surface, gives null.
Surface* our_surface(IDirectDrawSurface* surface)
{
    for (Surface& entry : surfaces)
        if (&entry == surface && entry.kind != Kind::none)
            return &entry;
    return nullptr;
}

// The canvas shows what it is given; the alpha the converter left is made opaque first.
void show(Surface& surface)
{
    // The surface's own pixels are changed. For example, 0x00336699 becomes 0xFF336699, which in
    // memory is red 0x99, green 0x66, blue 0x33, alpha 0xFF.
    const std::size_t count = std::size_t(surface.width) * surface.height;
    for (std::size_t i = 0; i < count; ++i)
        surface.pixels[i] |= OPAQUE;
    // The Asyncify call returns only after the next animation frame has drawn.
    web_show(surface.pixels, int(surface.width), int(surface.height));
}

}  // namespace

// Release ignores reference counts: one call frees the pixels and the attached back buffer, and
// returns the slot to the pool.
ULONG Surface::Release()
{
    if (back)
        back->Release();
    // For the desktop primary, pixels is null, and free does nothing with it.
    std::free(pixels);
    *this = Surface{};
    return 0;
}

// Rectangles, flags and effects are ignored: the whole source is shown at its own size.
HRESULT Surface::Blt(LPRECT, IDirectDrawSurface* lpDDSrcSurface, LPRECT, DWORD, LPDDBLTFX)
{
    // The window is the whole canvas: its zoom is the size the page shows it at (win32.cpp).
    Surface* source = our_surface(lpDDSrcSurface);
    if (kind != Kind::desktop_primary || !source || !source->pixels)
        return DDERR_INVALIDPARAMS;
    show(*source);
    return DD_OK;
}

HRESULT Surface::Flip(IDirectDrawSurface*, DWORD)
{
    // Nothing is swapped. The back buffer stays the surface the program draws into, and its
    // picture is copied to the canvas.
    if (kind != Kind::flipping_primary || !back)
        return DDERR_NOTFOUND;
    // Checked on every Flip, because a later SetCooperativeLevel can drop exclusive mode.
    if (!exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    show(*back);
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface)
{
    // Only a request for the back buffer finds it; no other caps are matched.
    if (!back || !(lpDDSCaps->dwCaps & DDSCAPS_BACKBUFFER))
        return DDERR_NOTFOUND;
    *lplpDDAttachedSurface = back;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    *lpDDPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, RED_MASK, GREEN_MASK, BLUE_MASK, 0};
    return DD_OK;
}

// Lock always gives the whole surface and keeps no lock state. The pitch is width * 4 bytes, for
// example 2560 for a width of 640. The desktop primary has no pixels, so it refuses.
HRESULT Surface::Lock(LPRECT, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD, HANDLE)
{
    if (!pixels)
        return DDERR_INVALIDPARAMS;
    lpDDSurfaceDesc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
    lpDDSurfaceDesc->dwWidth = width;
    lpDDSurfaceDesc->dwHeight = height;
    lpDDSurfaceDesc->lPitch = LONG(width * 4);
    lpDDSurfaceDesc->lpSurface = pixels;
    GetPixelFormat(&lpDDSurfaceDesc->ddpfPixelFormat);
    return DD_OK;
}

HRESULT Surface::Unlock(LPVOID)
{
    // A lone full-screen primary reaches the canvas on each Unlock, but only while exclusive.
    if (kind == Kind::screen_primary && exclusive)
        show(*this);
    return DD_OK;
}

ULONG DirectDraw::Release()
{
    // Back buffers are left out because their primary's Release frees them.
    for (Surface& surface : surfaces)
        if (surface.kind != Kind::none && surface.kind != Kind::back_buffer)
            surface.Release();
    clipper.Release();
    // Ends any display mode, which may post a deactivation, before DirectDrawCreate is allowed
    // again.
    RestoreDisplayMode();
    created = false;
    return 0;
}

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown*)
{
    if (clipper.used)
        return DDERR_OUTOFMEMORY;
    clipper.used = true;
    *lplpDDClipper = &clipper;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* lplpDDSurface, IUnknown*)
{
    // Caps count only when DDSD_CAPS says they are present.
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
    Surface* surface = nullptr;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        // In windowed mode the primary has no pixels and is only a Blt target.
        if (!exclusive) {
            surface = new_surface(Kind::desktop_primary, 0, 0);
        } else if (mode_width == 0) {
            return DDERR_INVALIDMODE;
        } else if ((desc->dwFlags & DDSD_BACKBUFFERCOUNT) && desc->dwBackBufferCount > 0) {
            // One back buffer whatever the count: Flip copies it to the canvas.
            surface = new_surface(Kind::flipping_primary, mode_width, mode_height);
            // The back buffer is tried only if the primary was created. If it fails, the primary
            // is released so no slot stays taken.
            Surface* back = surface ? new_surface(Kind::back_buffer, mode_width, mode_height) : nullptr;
            if (!back) {
                if (surface)
                    surface->Release();
                return DDERR_OUTOFMEMORY;
            }
            surface->back = back;
        } else {
            surface = new_surface(Kind::screen_primary, mode_width, mode_height);
        }
    } else {
        const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT;
        // An offscreen surface needs both sides, each from 1 to MAX_SIDE.
        if ((desc->dwFlags & needed) != needed || desc->dwWidth == 0 || desc->dwHeight == 0 ||
            desc->dwWidth > MAX_SIDE || desc->dwHeight > MAX_SIDE)
            return DDERR_INVALIDPARAMS;
        surface = new_surface(Kind::offscreen, desc->dwWidth, desc->dwHeight);
        // In windowed mode each offscreen surface resizes the canvas. For example, 320 x 200 gives
        // a 320 x 200 backing store, which suits a later Blt of that surface.
        if (surface && !exclusive)
            web_canvas_size(int(desc->dwWidth), int(desc->dwHeight));  // the window's canvas
    }
    if (!surface)
        return DDERR_OUTOFMEMORY;
    *lplpDDSurface = surface;
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode()
{
    // Deactivates only when a mode was set, so repeated calls post nothing.
    if (mode_width != 0)
        backend_activate(cooperative_window, false);
    mode_width = mode_height = 0;
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    // Only records the window and the mode; any surfaces created earlier keep their kind.
    cooperative_window = hWnd;
    exclusive = (dwFlags & DDSCL_EXCLUSIVE) != 0;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp)
{
    if (!exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    // Only 32 bits per pixel is accepted, so a request for 640 x 480 x 16 fails.
    if (dwBpp != 32 || dwWidth == 0 || dwHeight == 0 || dwWidth > MAX_SIDE || dwHeight > MAX_SIDE)
        return DDERR_INVALIDMODE;
    mode_width = dwWidth;
    mode_height = dwHeight;
    web_canvas_size(int(dwWidth), int(dwHeight));
    // Activation follows the canvas resize, and is reported as active only if the page is visible.
    backend_activate(cooperative_window, true);
    return DD_OK;
}

// Hands out the single static object; the GUID and the outer unknown are ignored.
HRESULT WINAPI DirectDrawCreate(GUID*, LPDIRECTDRAW* lplpDD, IUnknown*)
{
    if (created)
        return DDERR_GENERIC;  // one DirectDraw object at a time
    created = true;
    *lplpDD = &direct_draw;
    return DD_OK;
}
