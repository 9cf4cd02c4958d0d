// The test program of the Windows layer and of velmora.exe, run under Wine.

#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--place-window") == 0)
        return wintest::placeWindowAndReport();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
