// Programs run under node (the web build's tests and benchmark) see node's MORVAIN_*
// variables: Emscripten's C library starts with an environment of its own.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name in process.env)
    if (name.indexOf('MORVAIN_') === 0) ENV[name] = process.env[name];
});
