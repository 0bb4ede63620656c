// Counts the program's heap allocations (the linker sends every call of the C
// library's allocators here), so that a test on the page can see that the frame
// loop makes none: the page reads the count through _web_allocations.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>

namespace {
std::uint32_t allocations = 0;
}

extern "C" {

void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);

void* __wrap_malloc(std::size_t size)
{
    ++allocations;
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size)
{
    ++allocations;
    return __real_realloc(block, size);
}

int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    ++allocations;
    return __real_posix_memalign(block, alignment, size);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
    ++allocations;
    return __real_aligned_alloc(alignment, size);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t web_allocations()
{
    return allocations;
}

// Emscripten's runtime allocates here, uncounted (runtime_malloc.js).
EMSCRIPTEN_KEEPALIVE void* web_runtime_malloc(std::size_t size)
{
    return __real_malloc(size);
}
}
