// Shared main of the test programs: a QApplication on the offscreen platform,
// so port events and form timers have the user-interface thread they expect.
// Its screen is 1024 x 768, the smallest every window of the program must fit.
// A test that needs windows framed and placed runs again in a process of its
// own, on an X server with a window manager (see support/XServer.h).
#include "support/XServer.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#ifndef KVT_TEST_SCREEN
#error "KVT_TEST_SCREEN must name the offscreen platform's screen configuration"
#endif

int main(int argc, char** argv)
{
    std::unique_ptr<testsupport::XServer> xServer; // outlives the application
    if (const char* size = std::getenv(testsupport::kOwnXServerVariable)) {
        int width = 0, height = 0;
        if (std::sscanf(size, "%dx%d", &width, &height) == 2)
            xServer = std::make_unique<testsupport::XServer>(width, height, !std::strstr(size, "bare"));
        if (!xServer || !xServer->Running()) {
            std::fprintf(stderr, "no X server (Xvfb, with openbox unless bare) could be started\n");
            return 2;
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KVT_TEST_SCREEN, 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
