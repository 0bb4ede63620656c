// The linker sends the program's allocator calls through the counter (allocations.cpp),
// and with them the export Emscripten's own runtime allocates through (Asyncify's
// buffer for each yield): the runtime takes the allocator directly instead, so the
// count is the program's alone.
var _malloc = function (size) { return Module["_web_runtime_malloc"](size); };
