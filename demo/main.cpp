// The demo program: no configuration, and no command line but --help; demo_main
// ends the process.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo/demo.h"

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        errno = 0;
        if (std::fputs("usage: morvain (no options; shows the model from images/ full screen until Escape)\n",
                       stdout) == EOF ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "morvain: can't write the help text: %s\n", std::strerror(errno ? errno : EIO));
            return 1;
        }
        return 0;
    }
    demo_main();
}
