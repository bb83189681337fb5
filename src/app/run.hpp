#pragma once

namespace ribbonfall {

// Starts the desktop application and returns only through process exit.
int run(int argc, char** argv);

}  // namespace ribbonfall
