#pragma once
// The window module's entry point. The executable loads the module with
// dlopen and looks this name up; nothing else of the module is visible.

extern "C" {

// Starts the desktop application and returns only through process exit.
__attribute__((visibility("default"))) int ribbonfall_window_main(int argc, char** argv);
}
