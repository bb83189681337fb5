#pragma once
// Opening the window: the window's code lives in a module of its own, loaded
// only here, so that the command line never maps Qt or the web engine.

namespace ribbonfall {

// Loads the window module and runs it; returns only through process exit.
[[noreturn]] void open_window(int argc, char** argv);

}  // namespace ribbonfall
