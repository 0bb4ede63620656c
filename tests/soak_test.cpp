// A million frames of the demo's own loop on the quiet scripted platform, over
// more than 2^32 ms of clock and through every state of the display, with every
// heap allocation of this program counted: the loop must take none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/scene/scene.h"
#include "display/display_state.h"
#include "fake_platform/fake_platform.h"
#include "tests/support/test_files.h"

// A sanitizer's runtime owns the heap functions; counting is left to it there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVAIN_COUNTS_ALLOCATIONS 0
#else
#define MORVAIN_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

#if MORVAIN_COUNTS_ALLOCATIONS
// The C library's heap under every allocation of the program (operator new
// included, which takes its memory from malloc), each one counted.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

void free(void* block) noexcept
{
    __libc_free(block);
}
}
#endif

namespace {

constexpr std::uint64_t FRAMES = std::uint64_t(1) << 20;
constexpr std::uint64_t CYCLE = 1024;  // frames of one round through the display's states
constexpr std::uint64_t DRAWN_PER_CYCLE = 48;

// 4,297 ms a frame (odd, so the angles go round all 8,192), from a counter just
// below its wrap: the run passes the wrap, 2^31 and 2^32 ms.
constexpr DWORD CLOCK_START = 0xFFFF0000u;
constexpr DWORD CLOCK_STEP = 4297;
static_assert(FRAMES * CLOCK_STEP > (std::uint64_t(1) << 32));

DWORD clock_reads;
DWORD soak_time()
{
    return CLOCK_START + clock_reads++ * CLOCK_STEP;
}

std::uint64_t key_queries;
std::uint64_t at_loop_start;
std::uint64_t at_loop_end;
std::uint64_t by_the_script;  // what the script below takes to post its messages

// The keyboard: Escape after FRAMES frames. Before each frame the display's
// state for it: reported active and drawn, lost while another application holds
// the screen, drawn again once it gives it back, then inactive.
SHORT soak_key()
{
    const std::uint64_t frame = key_queries++;
    if (frame == 0)
        at_loop_start = allocations.load();
    if (frame == FRAMES) {
        at_loop_end = allocations.load();
        return SHORT(0x8000);
    }
    const std::uint64_t before = allocations.load();
    switch (frame % CYCLE) {
    case 0: fake::post(WM_ACTIVATEAPP, 1, 0); break;
    case 32: fake::take_screen(); break;
    case 48: fake::give_screen_back(); break;
    case 64: fake::post(WM_ACTIVATEAPP, 0, 0); break;
    default: break;
    }
    by_the_script += allocations.load() - before;
    return 0;
}

// Most points in model rows 1 to 3, above the canvas (top row -21), where the
// renderer passes them by; 1,024 in rows 200 to 263, drawn every frame. A frame
// stays cheap with a model of the one size there is.
void write_soak_model(const std::string& dir)
{
    constexpr int DRAWN_ROWS = 64;
    constexpr int PER_ROW = 16;
    constexpr int CELLS = MODEL_SIDE * MODEL_SIDE;
    std::vector<std::int32_t> x, y, z, brightness;
    for (int i = 0; i < MODEL_POINTS - DRAWN_ROWS * PER_ROW; ++i) {
        y.push_back(1 + i / CELLS);
        x.push_back(i % CELLS / MODEL_SIDE);
        z.push_back(i % MODEL_SIDE);
    }
    for (int row = 0; row < DRAWN_ROWS; ++row)
        for (int k = 0; k < PER_ROW; ++k) {
            y.push_back(200 + row);
            x.push_back(56 + k * 25);
            z.push_back(k % 2 ? 356 : 156);
        }
    brightness.assign(x.size(), 200);
    write_model(dir, x, y, z, brightness);
}

TEST(Soak, AMillionFramesOverWeeksOfClockTakeNoHeapMemory)
{
    if (!MORVAIN_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer's runtime owns the heap functions";

    const std::string folder = make_temp_dir();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(mkdir((folder + "/" + DEMO_IMAGES).c_str(), 0755), 0);
    ASSERT_TRUE(write_demo_assets(folder + "/" + DEMO_IMAGES));  // the texture; the model is replaced
    write_soak_model(folder + "/" + DEMO_IMAGES);
    ASSERT_EQ(chdir(folder.c_str()), 0);

    display_state = DisplayState{};
    fake::reset();
    fake::record(false);
    fake::key_source(soak_key);
    fake::time_source(soak_time);
    int status = -1;
    try {
        demo_main();
    } catch (const fake::Exit& exit) {
        status = int(exit.code);
    }
    remove_tree(folder);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(key_queries, FRAMES + 1);
    EXPECT_EQ(fake::shown_count(), FRAMES / CYCLE * DRAWN_PER_CYCLE) << "frames drawn, lost and inactive in turn";
    EXPECT_GT(at_loop_start, 0u) << "start-up's allocations are seen";
    EXPECT_EQ(at_loop_end - at_loop_start - by_the_script, 0u) << "heap allocations in the frame loop";
}

}  // namespace
