#pragma once
// A test case that needs an X server (and mostly a window manager: one that
// frames, places, maximizes and restores windows, which the offscreen
// platform never does) runs again in a process of its own, on an X server of
// its own with a 1024 x 768 screen (support/XServer.h).
#include "support/XServer.h"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

// In that process: true, with the X server there. Elsewhere: runs the
// current test case there, with a window manager or without, on a screen of
// 1024 x 768 or the size asked for, expects it to pass, and returns false.
inline bool OnOwnXServer(bool windowManager = true, int width = 1024, int height = 768)
{
    if (std::getenv(kOwnXServerVariable))
        return QGuiApplication::platformName() == "xcb";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string output;
    const int status = RunOnOwnXServer(std::string(test->test_suite_name()) + "." + test->name(), width, height,
                                       windowManager, 240, output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return false;
}

} // namespace testsupport
