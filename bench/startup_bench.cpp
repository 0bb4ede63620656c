// Time to the first frame: from starting the demo program (fork and exec) under
// Xvfb (640 x 480, depth 24) until its first picture is on the screen, against
// scene_prepare alone in this process on the same generated model. Wall-clock
// time: the start-up runs in other processes.
// Usage: morvain-bench-startup [--images=DIR] [benchmark flags]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "demo/scene/scene.h"
#include "image/slots.h"
#include "tests/support/bench_report.h"
#include "tests/support/test_files.h"
#include "tests/support/xserver.h"

namespace {

std::string images = MORVAIN_BENCH_IMAGES;
std::string display_name;
std::string folder;  // holds images/, a link to the generated model: the demo's working folder
Display* x = nullptr;

// The cloud is up once many pixels are neither black nor the empty root
// window's white: the demo's window starts black and the root is a weave of both.
bool picture_up()
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image)
        return false;
    int lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int col = 0; col < 640; col += 2) {
            const unsigned long v = XGetPixel(image, col, y) & 0xFFFFFF;
            lit += v != 0 && v != 0xFFFFFF;
        }
    XDestroyImage(image);
    return lit > 1000;
}

void BM_FirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Process demo = process_start({MORVAIN_DEMO}, display_name, folder);
        bool up = false;
        while (!(up = picture_up()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto shown = std::chrono::steady_clock::now();
        kill(demo.pid, SIGTERM);
        process_wait(demo, 10000);
        if (!up) {
            state.SkipWithError("the demo's picture did not come up");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        // Let the server take the empty root back before the next start.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void BM_PrepareAlone(benchmark::State& state)
{
    for (auto _ : state)
        scene_prepare(images.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = bench_arguments(argc, argv, images);

    XServer server = xvfb_start(640, 480, 24);
    if (server.display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    display_name = server.display;
    x = XOpenDisplay(display_name.c_str());
    folder = make_temp_dir();
    if (!x || folder.empty() || symlink(images.c_str(), (folder + "/images").c_str()) != 0) {
        std::fprintf(stderr, "cannot reach the X server or link %s\n", images.c_str());
        xvfb_stop(server);
        return 1;
    }
    slot_reset_all();

    benchmark::RegisterBenchmark("startup/first_frame", BM_FirstFrame)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/scene_prepare", BM_PrepareAlone)->UseRealTime()->Unit(benchmark::kMillisecond);
    const int status = bench_main_with_ratios(
        int(args.size()), args.data(),
        {{"scene_prepare's share of the time to the first frame", "startup/first_frame/iterations:1/manual_time",
          "startup/scene_prepare/real_time"}});

    XCloseDisplay(x);
    remove_tree(folder);
    xvfb_stop(server);
    return status;
}
