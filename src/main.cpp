#include "app/run.hpp"
#include "cli/cli.hpp"

int main(int argc, char** argv) {
    if (ribbonfall::cli::wants_cli(argc, argv)) return ribbonfall::cli::run_cli(argc, argv);
    return ribbonfall::run(argc, argv);
}
