// DirectDraw on SDL: one DirectDraw object, surfaces as SDL surfaces in the display's
// own pixel format, and the picture put into SDL window surfaces by Flip and Blt.
// Full screen, where the picture fits the window surface unscaled and in its
// format, that surface itself is lent as the back buffer: a frame is then written
// once, and Flip only shows it. Windows, messages and activation are win32.cpp's.
#include <cstddef>
#include <cstdio>

#include <ddraw.h>
#include <windows.h>

#include "platform/sdl/backend.h"

namespace {

constexpr int SURFACE_COUNT = 8;
constexpr int CLIPPER_COUNT = 2;
constexpr DWORD MAX_BACK_BUFFERS = 3;
constexpr DWORD MAX_SIDE = 16384;

struct Clipper final : IDirectDrawClipper {
    bool used = false;
    HWND window = nullptr;

    ULONG Release() override
    {
        used = false;
        window = nullptr;
        return 0;
    }

    HRESULT SetHWnd(DWORD, HWND hWnd) override
    {
        window = hWnd;
        return DD_OK;
    }
};

enum class Kind {
    none,
    flipping_primary,  // full screen, with back buffers
    screen_primary,    // full screen, alone: shown when unlocked
    desktop_primary,   // the shared desktop: a target for window blits only
    back_buffer,
    offscreen,
};

struct Surface final : IDirectDrawSurface {
    Kind kind = Kind::none;
    SDL_Surface* pixels = nullptr;  // nullptr for the desktop primary
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    Surface* back_buffers[MAX_BACK_BUFFERS] = {};
    DWORD back_buffer_count = 0;
    Clipper* clipper = nullptr;

    ULONG Release() override;
    HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                LPDDBLTFX lpDDBltFx) override;
    HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override;
    HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) override;
    HRESULT Restore() override;
    HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override;
    HRESULT Unlock(LPVOID lpSurfaceData) override;
};

struct DirectDraw final : IDirectDraw {
    ULONG references = 0;

    ULONG Release() override;
    HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) override;
    HRESULT CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
                          IUnknown* pUnkOuter) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override;
    HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override;
};

Surface surfaces[SURFACE_COUNT];
Clipper clippers[CLIPPER_COUNT];
DirectDraw direct_draw;

// The screen as this application holds it.
HWND exclusive_window;
bool mode_set;
int mode_width;
int mode_height;
Uint32 mode_format;
Uint64 last_flip;

// The full-screen window surface as last prepared: the black bars around the
// picture are filled once per surface, mode and picture size, not every frame.
struct Screen {
    SDL_Surface* surface;  // nullptr: nothing prepared
    unsigned generation;   // backend_surface_generation() then
    int picture_width;
    int picture_height;
    SDL_Rect fit;          // where the picture goes, its aspect kept
    SDL_Surface* lent;     // a view of fit, lent as the back buffer; nullptr when scaled or converted
};
Screen screen;
bool drawn_on_screen;  // the back buffer's last Lock handed out the lent view

// The display modes of a server: its own depth only, since the X server cannot
// switch depth; 0 for a depth that has none.
DWORD mode_bits(Uint32 format)
{
    switch (format) {
    case SDL_PIXELFORMAT_RGB888: return 32;  // depth 24: 0xFF0000, 0xFF00, 0xFF in 32 bits
    case SDL_PIXELFORMAT_RGB565: return 16;  // depth 16
    case SDL_PIXELFORMAT_RGB555: return 16;  // depth 15, 5-5-5 in 16 bits
    default: return 0;
    }
}

// A picture beyond the surfaces' largest side can never be shown: say so, once.
bool too_large(DWORD width, DWORD height)
{
    if (width <= MAX_SIDE && height <= MAX_SIDE)
        return false;
    char why[160];
    std::snprintf(why, sizeof why, "the %lu x %lu picture is larger than the %lu x %lu the display can take",
                  static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                  static_cast<unsigned long>(MAX_SIDE), static_cast<unsigned long>(MAX_SIDE));
    backend_no_display(why);
    return true;
}

Surface* new_surface(Kind kind, Uint32 format, int width, int height)
{
    for (Surface& surface : surfaces) {
        if (surface.kind != Kind::none)
            continue;
        SDL_Surface* pixels = nullptr;
        if (width > 0) {
            pixels = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
            if (!pixels)
                return nullptr;
            SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
        }
        surface.kind = kind;
        surface.pixels = pixels;
        surface.format = format;
        surface.back_buffer_count = 0;
        surface.clipper = nullptr;
        return &surface;
    }
    return nullptr;
}

void free_surface(Surface& surface)
{
    SDL_FreeSurface(surface.pixels);
    surface.pixels = nullptr;
    surface.kind = Kind::none;
    surface.clipper = nullptr;
}

Surface* our_surface(IDirectDrawSurface* surface)
{
    for (Surface& entry : surfaces)
        if (&entry == surface && entry.kind != Kind::none)
            return &entry;
    return nullptr;
}

void forget_screen()
{
    SDL_FreeSurface(screen.lent);  // a view: the window's memory stays
    screen = Screen{};
    drawn_on_screen = false;
}

// The window surface for a picture of this size, its bars filled when the surface,
// the mode or the size is new since the last call; nullptr without one. The
// picture goes scaled with its aspect kept and centred on black where sizes
// differ: the X server cannot change its video mode, so the screen keeps its size.
SDL_Surface* screen_for(int picture_width, int picture_height)
{
    BackendWindow* window = backend_window(exclusive_window);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window->sdl) : nullptr;
    if (!surface || picture_width <= 0 || picture_height <= 0) {
        forget_screen();
        return nullptr;
    }
    if (surface == screen.surface && backend_surface_generation() == screen.generation &&
        picture_width == screen.picture_width && picture_height == screen.picture_height)
        return surface;

    forget_screen();
    const Sint64 sw = surface->w, sh = surface->h, pw = picture_width, ph = picture_height;
    SDL_Rect fit;
    if (sw * ph <= sh * pw) {
        fit.w = int(sw);
        fit.h = int(ph * sw / pw);
    } else {
        fit.h = int(sh);
        fit.w = int(pw * sh / ph);
    }
    fit.x = int(sw - fit.w) / 2;
    fit.y = int(sh - fit.h) / 2;
    const SDL_Rect bars[4] = {
        {0, 0, int(sw), fit.y},
        {0, fit.y + fit.h, int(sw), int(sh) - fit.y - fit.h},
        {0, fit.y, fit.x, fit.h},
        {fit.x + fit.w, fit.y, int(sw) - fit.x - fit.w, fit.h},
    };
    SDL_FillRects(surface, bars, 4, 0);
    screen = Screen{surface, backend_surface_generation(), picture_width, picture_height, fit, nullptr};
    if (fit.w == picture_width && fit.h == picture_height && surface->format->format == mode_format) {
        const int bytes = surface->format->BytesPerPixel;
        screen.lent = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t(fit.y) * surface->pitch + std::ptrdiff_t(fit.x) * bytes,
            fit.w, fit.h, SDL_BITSPERPIXEL(mode_format), surface->pitch, mode_format);
    }
    return surface;
}

// Puts the picture into the window surface, copied or scaled, and shows it.
bool show_full_screen(SDL_Surface* picture)
{
    BackendWindow* window = backend_window(exclusive_window);
    SDL_Surface* surface = picture ? screen_for(picture->w, picture->h) : nullptr;
    if (!window || !surface)
        return false;
    SDL_Rect fit = screen.fit;  // the blits clip it in place
    const int result = (fit.w == picture->w && fit.h == picture->h) ? SDL_BlitSurface(picture, nullptr, surface, &fit)
                                                                    : SDL_BlitScaled(picture, nullptr, surface, &fit);
    return result == 0 && SDL_UpdateWindowSurface(window->sdl) == 0;
}

// The first back buffer of the full-screen chain, to which the window surface is lent.
bool is_first_back_buffer(const Surface* surface)
{
    for (const Surface& entry : surfaces)
        if (entry.kind == Kind::flipping_primary && entry.back_buffer_count > 0 && entry.back_buffers[0] == surface)
            return true;
    return false;
}

// Flips keep to the display's refresh where it reports one (an X server without
// a monitor, such as Xvfb, has none).
void wait_for_refresh()
{
    BackendWindow* window = backend_window(exclusive_window);
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window->sdl) : -1;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 period = frequency / Uint64(mode.refresh_rate);
    const Uint64 due = last_flip + period;
    Uint64 now = SDL_GetPerformanceCounter();
    if (now < due) {
        SDL_Delay(Uint32((due - now) * 1000 / frequency));
        now = SDL_GetPerformanceCounter();
    }
    last_flip = now;
}

void leave_full_screen()
{
    forget_screen();
    if (!mode_set)
        return;
    mode_set = false;
    if (BackendWindow* window = backend_window(exclusive_window)) {
        SDL_SetWindowFullscreen(window->sdl, 0);
        SDL_HideWindow(window->sdl);
    }
}

ULONG Surface::Release()
{
    if (kind == Kind::flipping_primary || kind == Kind::screen_primary)
        forget_screen();
    if (kind == Kind::flipping_primary)
        for (DWORD i = 0; i < back_buffer_count; ++i)
            free_surface(*back_buffers[i]);
    free_surface(*this);
    return 0;
}

HRESULT Surface::Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD, LPDDBLTFX)
{
    // Only the window blit: the desktop is reached through the window that the
    // primary's clipper follows.
    Surface* source = our_surface(lpDDSrcSurface);
    BackendWindow* window = (kind == Kind::desktop_primary && clipper) ? backend_window(clipper->window) : nullptr;
    if (!source || !source->pixels || !window)
        return DDERR_INVALIDPARAMS;
    SDL_Surface* screen = SDL_GetWindowSurface(window->sdl);
    if (!screen)
        return DDERR_GENERIC;

    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_Rect to = lpDestRect ? SDL_Rect{lpDestRect->left - x, lpDestRect->top - y, lpDestRect->right - lpDestRect->left,
                                        lpDestRect->bottom - lpDestRect->top}
                             : SDL_Rect{0, 0, screen->w, screen->h};
    SDL_Rect from = lpSrcRect ? SDL_Rect{lpSrcRect->left, lpSrcRect->top, lpSrcRect->right - lpSrcRect->left,
                                         lpSrcRect->bottom - lpSrcRect->top}
                              : SDL_Rect{0, 0, source->pixels->w, source->pixels->h};
    if (to.w <= 0 || to.h <= 0 || from.w <= 0 || from.h <= 0)
        return DD_OK;
    const int result = (to.w == from.w && to.h == from.h) ? SDL_BlitSurface(source->pixels, &from, screen, &to)
                                                          : SDL_BlitScaled(source->pixels, &from, screen, &to);
    if (result != 0 || SDL_UpdateWindowSurface(window->sdl) != 0)
        return DDERR_GENERIC;
    return DD_OK;
}

HRESULT Surface::Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD)
{
    if (kind != Kind::flipping_primary || lpDDSurfaceTargetOverride)
        return DDERR_INVALIDPARAMS;
    wait_for_refresh();
    if (drawn_on_screen) {
        // The frame is in the window surface already, unless that surface was remade
        // since the Lock (then the frame is lost and the next one is drawn anew).
        drawn_on_screen = false;
        const SDL_Surface* drawn = screen.surface;
        BackendWindow* window = backend_window(exclusive_window);
        if (!window || !screen_for(pixels->w, pixels->h))
            return DDERR_GENERIC;
        if (screen.surface != drawn)
            return DD_OK;
        return SDL_UpdateWindowSurface(window->sdl) == 0 ? DD_OK : DDERR_GENERIC;
    }
    // The surfaces keep their roles and pass their memory on: the first back
    // buffer's becomes the front's, and the old front's the last back buffer's.
    SDL_Surface* front = pixels;
    pixels = back_buffers[0]->pixels;
    for (DWORD i = 0; i + 1 < back_buffer_count; ++i)
        back_buffers[i]->pixels = back_buffers[i + 1]->pixels;
    back_buffers[back_buffer_count - 1]->pixels = front;
    return show_full_screen(pixels) ? DD_OK : DDERR_GENERIC;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface)
{
    if (!lpDDSCaps || !lplpDDAttachedSurface)
        return DDERR_INVALIDPARAMS;
    *lplpDDAttachedSurface = nullptr;
    if (kind != Kind::flipping_primary || lpDDSCaps->dwCaps != DDSCAPS_BACKBUFFER)
        return DDERR_NOTFOUND;
    *lplpDDAttachedSurface = back_buffers[0];
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    if (!lpDDPixelFormat || lpDDPixelFormat->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT& out = *lpDDPixelFormat;
    out = DDPIXELFORMAT{};
    out.dwSize = sizeof out;
    out.dwRGBBitCount = SDL_BITSPERPIXEL(format);
    // Palette and packed YUV formats are no RGB formats: their bit masks mean nothing.
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_INDEXED(format) || SDL_ISPIXELFORMAT_FOURCC(format))
        return DD_OK;
    int bits = 0;
    Uint32 alpha = 0;
    SDL_PixelFormatEnumToMasks(format, &bits, &out.dwRBitMask, &out.dwGBitMask, &out.dwBBitMask, &alpha);
    out.dwFlags = DDPF_RGB;
    out.dwRGBBitCount = SDL_BYTESPERPIXEL(format) * 8;  // bits of storage: 5-5-5 counts 16
    out.dwRGBAlphaBitMask = alpha;
    return DD_OK;
}

HRESULT Surface::Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD, HANDLE)
{
    if (lpDestRect || !lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    if (!pixels)
        return DDERR_GENERIC;  // the desktop is not ours to write
    SDL_Surface* memory = pixels;
    if (kind == Kind::back_buffer && is_first_back_buffer(this)) {
        drawn_on_screen = screen_for(pixels->w, pixels->h) && screen.lent;
        if (drawn_on_screen)
            memory = screen.lent;
    }
    DDSURFACEDESC& desc = *lpDDSurfaceDesc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = DWORD(memory->w);
    desc.dwHeight = DWORD(memory->h);
    desc.lPitch = memory->pitch;
    desc.lpSurface = memory->pixels;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    GetPixelFormat(&desc.ddpfPixelFormat);
    return DD_OK;
}

HRESULT Surface::Restore()
{
    return DD_OK;  // memory of our own is never taken away
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    Clipper* found = nullptr;
    for (Clipper& entry : clippers)
        if (&entry == lpDDClipper && entry.used)
            found = &entry;
    if (lpDDClipper && !found)
        return DDERR_INVALIDPARAMS;
    clipper = found;
    return DD_OK;
}

HRESULT Surface::Unlock(LPVOID)
{
    if (kind == Kind::screen_primary && !show_full_screen(pixels))
        return DDERR_GENERIC;
    return DD_OK;
}

ULONG DirectDraw::Release()
{
    if (references == 0 || --references > 0)
        return references;
    // The object takes everything it made with it.
    leave_full_screen();
    for (Surface& surface : surfaces)
        if (surface.kind != Kind::none)
            free_surface(surface);
    for (Clipper& clipper : clippers)
        clipper.Release();
    exclusive_window = nullptr;
    return 0;
}

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter)
{
    if (!lplpDDClipper || pUnkOuter)
        return DDERR_INVALIDPARAMS;
    *lplpDDClipper = nullptr;
    for (Clipper& clipper : clippers) {
        if (!clipper.used) {
            clipper.used = true;
            clipper.window = nullptr;
            *lplpDDClipper = &clipper;
            return DD_OK;
        }
    }
    return DDERR_OUTOFMEMORY;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
                                  IUnknown* pUnkOuter)
{
    if (!lpDDSurfaceDesc || !lplpDDSurface || pUnkOuter || lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    *lplpDDSurface = nullptr;
    const DDSURFACEDESC& desc = *lpDDSurfaceDesc;
    const DWORD caps = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps.dwCaps : 0;

    if (caps & DDSCAPS_PRIMARYSURFACE) {
        for (const Surface& surface : surfaces)
            if (surface.kind == Kind::flipping_primary || surface.kind == Kind::screen_primary ||
                surface.kind == Kind::desktop_primary)
                return DDERR_GENERIC;  // one primary at a time

        if (caps & DDSCAPS_FLIP) {
            const DWORD count = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
            if (!(caps & DDSCAPS_COMPLEX) || count == 0 || count > MAX_BACK_BUFFERS)
                return DDERR_INVALIDPARAMS;
            if (!mode_set)
                return DDERR_NOEXCLUSIVEMODE;
            Surface* primary = new_surface(Kind::flipping_primary, mode_format, mode_width, mode_height);
            if (!primary)
                return DDERR_OUTOFMEMORY;
            for (DWORD i = 0; i < count; ++i) {
                Surface* back = new_surface(Kind::back_buffer, mode_format, mode_width, mode_height);
                if (!back) {
                    primary->Release();
                    return DDERR_OUTOFMEMORY;
                }
                primary->back_buffers[primary->back_buffer_count++] = back;
            }
            *lplpDDSurface = primary;
            return DD_OK;
        }

        Surface* primary = mode_set ? new_surface(Kind::screen_primary, mode_format, mode_width, mode_height)
                                    : new_surface(Kind::desktop_primary, backend_desktop_format(), 0, 0);
        if (!primary)
            return DDERR_OUTOFMEMORY;
        *lplpDDSurface = primary;
        return DD_OK;
    }

    // Any other surface is a plain offscreen one in the display's format.
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc.dwWidth == 0 ||
        desc.dwHeight == 0 || too_large(desc.dwWidth, desc.dwHeight))
        return DDERR_INVALIDPARAMS;
    const Uint32 format = mode_set ? mode_format : backend_desktop_format();
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return DDERR_GENERIC;
    Surface* offscreen = new_surface(Kind::offscreen, format, int(desc.dwWidth), int(desc.dwHeight));
    if (!offscreen)
        return DDERR_OUTOFMEMORY;
    *lplpDDSurface = offscreen;
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode()
{
    leave_full_screen();
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    if (dwFlags & DDSCL_EXCLUSIVE) {
        if (!(dwFlags & DDSCL_FULLSCREEN) || !backend_window(hWnd))
            return DDERR_INVALIDPARAMS;
        exclusive_window = hWnd;
        return DD_OK;
    }
    if ((dwFlags & DDSCL_FULLSCREEN) || !(dwFlags & DDSCL_NORMAL))
        return DDERR_INVALIDPARAMS;
    leave_full_screen();
    exclusive_window = nullptr;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp)
{
    BackendWindow* window = backend_window(exclusive_window);
    if (!window)
        return DDERR_NOEXCLUSIVEMODE;
    const Uint32 format = backend_desktop_format();
    if (mode_bits(format) == 0) {
        // No request can succeed on this server: say so, once.
        char why[160];
        std::snprintf(why, sizeof why, "the X server runs at depth %d; full screen needs depth 24, 16 or 15",
                      backend_x_depth(window->sdl));
        backend_no_display(why);
        // Nor is anything shown: the window would only take the keys from
        // the terminal, where Escape still ends the run.
        SDL_HideWindow(window->sdl);
    }
    if (dwWidth == 0 || dwHeight == 0 || too_large(dwWidth, dwHeight) || dwBpp != mode_bits(format) || dwBpp == 0)
        return DDERR_INVALIDMODE;

    // The mode is the picture's size; the window covers the whole screen, which
    // keeps its own size (see show_full_screen). Without a window manager a
    // full-screen request alone leaves the window as it was, hence the explicit
    // position and size.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        return DDERR_GENERIC;
    SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    SDL_GetWindowSurface(window->sdl);  // made now, not in the first frame
    forget_screen();
    mode_set = true;
    mode_width = int(dwWidth);
    mode_height = int(dwHeight);
    mode_format = format;
    // The application now has the screen, whether or not a focus event follows.
    backend_activate(true);
    return DD_OK;
}

}  // namespace

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter)
{
    if (!lplpDD)
        return DDERR_INVALIDPARAMS;
    *lplpDD = nullptr;
    if (lpGUID || pUnkOuter)  // the default device only
        return DDERR_INVALIDPARAMS;
    if (!backend_video())
        return DDERR_GENERIC;
    ++direct_draw.references;
    *lplpDD = &direct_draw;
    return DD_OK;
}
