#include "cli/cli.hpp"

int main(int argc, char** argv) {
    return ribbonfall::cli::run_cli(argc, argv);
}
