// What stands at a path, and the system's reason when it can't be opened.
#include "image/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// For nothing at all, nullptr: then opening it says why.
const char* file_not_regular(const char* path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(path, error).type()) {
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
    std::FILE* file = reason ? nullptr : std::fopen(path, "rb");
    if (!file)
        std::snprintf(message.data(), message.size(), "can't open \"%s\" for reading: %s", path,
                      reason ? reason : std::strerror(errno));
    return file;
}
