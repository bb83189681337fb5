#include "cli/cli.hpp"
#include "window_module.hpp"

// A bare `ribbonfall` opens the window; any argument means the command line.
int main(int argc, char** argv) {
    if (argc > 1) return ribbonfall::cli::run_cli(argc, argv);
    ribbonfall::open_window(argc, argv);
}
