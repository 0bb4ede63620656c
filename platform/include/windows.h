// Our stand-in for the subset of the Win32 API that the display device and the
// demo's entry use: same names, types, constants and argument orders, so that
// code written against it also builds against the real headers. A backend
// (platform/sdl/, or the tests' fake) provides the functions; it is picked at link time.
#pragma once

#include <cstdint>

#define WINAPI
#define CALLBACK

// Any nonzero value is true, so a result should be tested against FALSE rather than compared with
// TRUE.
typedef int BOOL;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef short SHORT;
// These types are pointer-sized, so WPARAM and LPARAM can carry a pointer on 64-bit targets;
// WPARAM is unsigned and LPARAM is signed.
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef WORD ATOM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Distinct handle types, so that a window cannot be passed for a menu.
typedef struct HWND_tag* HWND;
// Each handle points to its own incomplete struct and so cannot be dereferenced. HMODULE is an
// alias of HINSTANCE, and HCURSOR of HICON, so each pair is interchangeable.
typedef struct HMENU_tag* HMENU;
typedef struct HINSTANCE_tag* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON_tag* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH_tag* HBRUSH;

// GetProcAddress returns this generic type; it must be cast to the function's real signature
// before it is called.
typedef INT_PTR(WINAPI* FARPROC)();
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define TRUE 1
#define FALSE 0

// The number is cut to 16 bits and carried as a pointer. 32512 fits in a WORD unchanged. The
// result names a resource and must not be read as a string.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))

// right and bottom are exclusive, so the width is right - left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// lpszClassName is the name that CreateWindowExA's lpClassName must match, and the class must be
// registered before the window is created.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// Window and class styles.
#define WS_POPUP 0x80000000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

// Messages.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_KEYDOWN 0x0100
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEWHEEL 0x020A

// WM_MOUSEWHEEL: wParam's high word is the signed rotation, WHEEL_DELTA per notch,
// positive away from the user; lParam holds the pointer's screen position.
#define WHEEL_DELTA 120
// Shifts the high word down, masks it to 16 bits and reads it as a short so that it keeps its
// sign: a wParam of 0xFF880000 gives 0xFF88, which is -120, one notch toward the user.
#define GET_WHEEL_DELTA_WPARAM(wParam) (static_cast<short>(static_cast<WORD>((static_cast<DWORD>(wParam) >> 16) & 0xFFFF)))

// Virtual-key codes. Letters and digits are their upper-case characters ('A', '0').
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// Keypad digit n is VK_NUMPAD0 + n: 0x60 + 7 = 0x67 = VK_NUMPAD7.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function key Fn is VK_F1 + n - 1: F12 = 0x70 + 11 = 0x7B.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// These name one side of a modifier key; VK_SHIFT, VK_CONTROL and VK_MENU match either side.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA       // ;:
#define VK_OEM_PLUS 0xBB    // =+
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF       // /?
#define VK_OEM_3 0xC0       // `~
#define VK_OEM_4 0xDB       // [{
#define VK_OEM_5 0xDC       // \|
#define VK_OEM_6 0xDD       // ]}
#define VK_OEM_7 0xDE       // '"

#define SW_SHOWNORMAL 1
#define MF_STRING 0x00000000u
// This passes through LoadCursorA with a null instance.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// The indices GetSystemMetrics takes for the screen's width and height in pixels.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SWP_NOZORDER 0x0004
#define PM_REMOVE 0x0001
#define SPI_SETSCREENSAVEACTIVE 0x0011

// Windows, classes and messages.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass);
// Returns null when the window cannot be created.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
// Grows a rectangle meant as the client area to the outer size that the style needs, so that the
// client area comes out as asked.
BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
int WINAPI GetSystemMetrics(int nIndex);
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HCURSOR WINAPI SetCursor(HCURSOR hCursor);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
HWND WINAPI WindowFromPoint(POINT Point);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// With PM_REMOVE it takes one pending message and returns nonzero, or returns 0 at once when none
// is waiting; it never waits, so it is called in a loop until it returns 0.
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
// The result is negative (top bit set) while the key or button is down at the moment of the call.
SHORT WINAPI GetAsyncKeyState(int vKey);

// Process and library services.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// Returns null when the module exports no function of that name.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
void WINAPI Sleep(DWORD dwMilliseconds);
// Never returns.
[[noreturn]] void WINAPI ExitProcess(UINT uExitCode);
