/*
 * Maps three pages, makes the first and last inaccessible and hands out the middle one; freeing
 * steps back one page from it to unmap all three.
 */
#include "tests/support/guard_pages.h"

#include <sys/mman.h>
#include <unistd.h>

GuardedPage guarded_page_alloc()
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void* const mapping = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return {nullptr, page};
    auto* const first = static_cast<std::uint8_t*>(mapping);
    // If either guard cannot be set, the whole mapping is released and a null page is returned.
    if (mprotect(first, page, PROT_NONE) != 0 || mprotect(first + 2 * page, page, PROT_NONE) != 0) {
        munmap(mapping, 3 * page);
        return {nullptr, page};
    }
    return {first + page, page};
}

void guarded_page_free(GuardedPage page)
{
    if (page.data)
        munmap(page.data - page.size, 3 * page.size);
}
