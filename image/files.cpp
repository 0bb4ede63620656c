// What stands at a path, and the system's reason when it can't be opened.
#include "image/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

// Converts a narrow path to wide characters. UTF-8 is tried first with MB_ERR_INVALID_CHARS, so a
// malformed byte makes that attempt fail instead of being replaced; then the ANSI code page is
// tried, whose flags are 0.
std::wstring file_wide_path(const char* path)
{
    for (const UINT code_page : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        // With a null buffer and a length of -1 the call returns the count with the terminating
        // null, so "a.jpg" gives 6; zero means this code page failed, so the next one is tried.
        const int size = MultiByteToWideChar(code_page, flags, path, -1, nullptr, 0);
        if (size <= 0)
            continue;
        std::wstring wide(std::size_t(size), L'\0');
        // The second call must write exactly the counted characters; if it writes any other count,
        // the loop moves on to the next code page.
        if (MultiByteToWideChar(code_page, flags, path, -1, wide.data(), size) == size) {
            wide.pop_back();  // the terminating null, which the count includes
            return wide;
        }
    }
    // Neither code page converted the path, so the result is an empty string.
    return {};
}
#endif

namespace {

#ifdef _WIN32
std::filesystem::path system_path(const char* path)
{
    return file_wide_path(path);
}
std::FILE* open_for_reading(const char* path)
{
    // The wide path goes to _wfopen, so a name outside the ANSI code page still opens.
    return _wfopen(file_wide_path(path).c_str(), L"rb");
}
#else
std::filesystem::path system_path(const char* path)
{
    // On other systems the bytes are passed on unconverted.
    return path;
}
std::FILE* open_for_reading(const char* path)
{
    return std::fopen(path, "rb");
}
#endif

}  // namespace

// For nothing at all, nullptr: then opening it says why.
const char* file_not_regular(const char* path)
{
    namespace fs = std::filesystem;
    // The error_code overload does not throw. A missing path gives not_found, a regular file gives
    // regular, and a failed query gives none; all three reach default and return nullptr, so the
    // open that follows reports the system's reason.
    std::error_code error;
    switch (fs::status(system_path(path), error).type()) {
    case fs::file_type::directory: return "it is a folder, not a file";
    case fs::file_type::fifo: return "it is a FIFO (named pipe), not a file";
    case fs::file_type::character:
    case fs::file_type::block: return "it is a device, not a file";
    case fs::file_type::socket: return "it is a socket, not a file";
    case fs::file_type::unknown: return "it is not a regular file";
    default: return nullptr;
    }
}

std::FILE* file_try_open(const char* path, std::span<char> message)
{
    const char* reason = file_not_regular(path);
    // A path with a reason is never opened, and errno is read only when the open itself failed.
    std::FILE* file = reason ? nullptr : open_for_reading(path);
    if (!file)
        std::snprintf(message.data(), message.size(), "can't open \"%s\" for reading: %s", path,
                      reason ? reason : std::strerror(errno));
    return file;
}
