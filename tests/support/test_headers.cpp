// Holds the headers the suites share, parsed once for all of them.
