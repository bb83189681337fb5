#pragma once
// The command-line front: `ribbonfall generate ...`.

#include <iosfwd>

namespace ribbonfall::cli {

// Runs the command line; returns the process exit status.
int run_cli(int argc, char** argv);

}  // namespace ribbonfall::cli
