// Our stand-in for the first DirectDraw interfaces, limited to what the display
// device uses: the records with their published field order (so sizes match the
// real ones on 32-bit targets), the flags, and the interfaces as abstract structs
// whose methods keep their real relative order. Failures are negative HRESULTs.
#pragma once

#include <windows.h>

// Signed 32 bits, so that FAILED can test the sign.
typedef LONG HRESULT;

// Every DDERR_ value below has its top bit set, so it reads as a negative LONG and FAILED holds
// for it; DD_OK, which is 0, passes.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define DD_OK 0
#define DDERR_GENERIC static_cast<HRESULT>(0x80004005u)
#define DDERR_INVALIDPARAMS static_cast<HRESULT>(0x80070057u)
#define DDERR_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define DDERR_INVALIDMODE static_cast<HRESULT>(0x88760050u)
#define DDERR_NOEXCLUSIVEMODE static_cast<HRESULT>(0x887600E1u)
#define DDERR_NOTFOUND static_cast<HRESULT>(0x887600FFu)
#define DDERR_SURFACELOST static_cast<HRESULT>(0x887601C2u)

// SetCooperativeLevel
#define DDSCL_FULLSCREEN 0x00000001u
// Each flag is a separate bit, so flags combine with |.
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u

// DDSURFACEDESC.dwFlags: which fields are valid
#define DDSD_CAPS 0x00000001u
// These flags tell a call which DDSURFACEDESC fields to read; a field whose flag is clear is
// ignored.
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_BACKBUFFERCOUNT 0x00000020u

// DDSCAPS.dwCaps
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_VIDEOMEMORY 0x00004000u

// DDPIXELFORMAT.dwFlags
#define DDPF_RGB 0x00000040u

// Lock and Flip share the value 1 for their wait flag, but Blt's wait flag is a different, high
// bit, so these flags are not interchangeable between calls.
#define DDLOCK_WAIT 0x00000001u
#define DDFLIP_WAIT 0x00000001u
#define DDBLT_WAIT 0x01000000u

// These types are declared but never defined, so they can be used only through pointers.
struct GUID;
struct DDBLTFX;
typedef DDBLTFX* LPDDBLTFX;

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

struct DDSCAPS {
    DWORD dwCaps;
};
typedef DDSCAPS* LPDDSCAPS;

// dwSize must hold sizeof(DDSURFACEDESC) before the record is passed in. After Lock, lpSurface and
// lPitch locate pixels: row y starts lPitch * y bytes past lpSurface, and lPitch can exceed the
// width times the bytes per pixel.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC* LPDDSURFACEDESC;

// Eight DWORDs make 32 bytes.
static_assert(sizeof(DDPIXELFORMAT) == 32);
// Checked only for 4-byte pointers: nine 4-byte fields, a 4-byte lpSurface, four 8-byte colour
// keys, the 32-byte pixel format and a 4-byte DDSCAPS add up to 108.
static_assert(sizeof(void*) != 4 || sizeof(DDSURFACEDESC) == 108);

// Only Release is declared; each interface obtained is released once when it is no longer needed.
struct IUnknown {
    virtual ULONG Release() = 0;
};

struct IDirectDrawClipper : IUnknown {
    virtual HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) = 0;
};
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

// Pixels are reached between Lock and Unlock. A call that returns DDERR_SURFACELOST needs Restore
// before the surface can be used again.
struct IDirectDrawSurface : IUnknown {
    virtual HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags,
                        LPDDBLTFX lpDDBltFx) = 0;
    virtual HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) = 0;
    virtual HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps, IDirectDrawSurface** lplpDDAttachedSurface) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) = 0;
    virtual HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) = 0;
    virtual HRESULT Unlock(LPVOID lpSurfaceData) = 0;
};
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

// SetCooperativeLevel comes before SetDisplayMode and before creating the primary surface.
struct IDirectDraw : IUnknown {
    virtual HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE* lplpDDSurface,
                                  IUnknown* pUnkOuter) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    virtual HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) = 0;
};
typedef IDirectDraw* LPDIRECTDRAW;

// Loaded at run time: reach it through LoadLibraryA("ddraw.dll") and
// GetProcAddress(module, "DirectDrawCreate").
HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter);
