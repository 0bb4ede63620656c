// A page that can be read and written between two that fault on any access: a run
// placed at its start or against its end faults on the first byte touched outside it.
#pragma once

#include <cstddef>
#include <cstdint>

struct GuardedPage {
    std::uint8_t* data;  // size bytes; nullptr when the mapping could not be had
    std::size_t size;    // the system's page size
};

GuardedPage guarded_page_alloc();
void guarded_page_free(GuardedPage page);
