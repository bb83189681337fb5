#pragma once
// The command-line front: `ribbonfall generate ...`.

#include <iosfwd>

namespace ribbonfall::cli {

// True when the arguments ask for the command line rather than the window.
bool wants_cli(int argc, char** argv);

// Runs the command line; returns the process exit status.
int run_cli(int argc, char** argv);

}  // namespace ribbonfall::cli
