// The demo program: no command line, no configuration; demo_main ends the process.
#include "demo/demo.h"

int main()
{
    demo_main();
}
