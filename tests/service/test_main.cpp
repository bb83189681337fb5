#include <gtest/gtest.h>

#include "service/http_client.hpp"

int main(int argc, char** argv) {
    // As in the program: libcurl is set up once before anything else runs.
    if (!ribbonfall::service::http_global_init()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
