// Frames per second of the demo's whole loop (key query, clock, render, convert,
// present) on the SDL backend under Xvfb, against the renderer alone in the same
// run, and the present of an unchanged frame alone; wall-clock time, since the X server's share runs in its own process. Without
// --depth it runs itself once at depth 24 and once at depth 16. The model is the
// tests' stand-in (same point count as the demo's).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "demo/scene/scene.h"
#include "display/display.h"
#include "display/display_state.h"
#include "image/slots.h"
#include "runtime/clock.h"
#include "tests/support/bench_report.h"
#include "tests/support/test_files.h"
#include "tests/support/xserver.h"

namespace {

void render_alone(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetAsyncKeyState(VK_ESCAPE));
        scene_render(0, 320, -21, clock_elapsed());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void whole_frame(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetAsyncKeyState(VK_ESCAPE));
        scene_render(0, 320, -21, clock_elapsed());
        display_present(image_slots[0].pixels);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The present of an unchanged frame (convert and flip, with the key query): the
// share of the whole frame that no renderer can shorten.
void present_alone(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetAsyncKeyState(VK_ESCAPE));
        display_present(image_slots[0].pixels);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

int run_at_depth(int depth, int argc, char** argv)
{
    XServer server = xvfb_start(640, 480, depth);
    if (server.display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", server.display.c_str(), 1);
    const std::string folder = make_temp_dir();
    const std::string images = folder + "/images";
    mkdir(images.c_str(), 0755);
    if (!write_demo_assets(images)) {
        std::fprintf(stderr, "cannot write the stand-in model in %s\n", images.c_str());
        return 1;
    }

    // The demo's start-up, step for step.
    slot_reset_all();
    const int opened = display_open("Morvain", 640, 480, 0);
    slot_alloc(0, 640, 480);
    std::memset(image_slots[0].pixels, 0, 640 * 480 * sizeof(Pixel));
    clock_start();
    build_trig_tables();
    scene_prepare(images.c_str());
    for (int i = 0; i < 100 && !display_state.app_active; ++i)
        display_present(image_slots[0].pixels);
    if (!opened || !display_state.app_active) {
        std::fprintf(stderr, "the display did not open at depth %d\n", depth);
        return 1;
    }

    std::printf("Xvfb 640 x 480 at depth %d\n", depth);
    std::fflush(stdout);
    benchmark::RegisterBenchmark("render_alone", render_alone)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("whole_frame", whole_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("present_alone", present_alone)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios({{"whole frame / render alone", "render_alone/real_time", "whole_frame/real_time"},
                           {"present alone / render alone", "render_alone/real_time", "present_alone/real_time"}});
    benchmark::Shutdown();

    display_close();
    remove_tree(folder);
    xvfb_stop(server);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--depth=", 8) == 0) {
            const int depth = std::atoi(argv[i] + 8);
            // Repetitions of the two benchmarks interleaved, so that a busy spell of
            // the machine falls on both; a flag on the command line overrides it.
            static char interleave[] = "--benchmark_enable_random_interleaving=true";
            std::vector<char*> rest(argv, argv + argc);
            rest.erase(rest.begin() + i);
            rest.insert(rest.begin() + 1, interleave);
            int count = int(rest.size());
            rest.push_back(nullptr);
            return run_at_depth(depth, count, rest.data());
        }

    // One process per depth: the display opens once per process.
    int status = 0;
    for (const char* depth : {"--depth=24", "--depth=16"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char*> args(argv, argv + argc);
            args.push_back(const_cast<char*>(depth));
            args.push_back(nullptr);
            execv("/proc/self/exe", args.data());
            _exit(127);
        }
        int child_status = 0;
        waitpid(child, &child_status, 0);
        status |= !WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0;
    }
    return status;
}
