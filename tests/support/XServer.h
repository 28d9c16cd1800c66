#pragma once
// An X server of the caller's own: Xvfb on the first free display and, when
// asked, openbox managing it, so that windows are framed and placed as on a
// desktop. DISPLAY and QT_QPA_PLATFORM (xcb) point at it; both processes end
// with the object. Also used by the benchmarks, so without gtest.
#include <string>
#include <sys/types.h>

namespace testsupport {

class XServer {
public:
    XServer(int width, int height, bool windowManager);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return server_ > 0 && (manager_ > 0 || !windowManager_); }

private:
    bool windowManager_;
    pid_t server_ = 0;
    pid_t manager_ = 0;
};

// Set to "WIDTHxHEIGHT" in a test program's environment: its main starts an
// X server of that size with a window manager before the application (with
// "WIDTHxHEIGHT bare", without one).
constexpr const char* kOwnXServerVariable = "KVT_TEST_X_SERVER";

// Runs this test program again with `gtestFilter` and none of this run's
// test-runner settings (shard, repeat, result file), on an X server of its
// own `width` x `height`, with a window manager or without; returns its exit
// status (-1 when it did not end within `seconds`), with what it wrote in
// `output`.
int RunOnOwnXServer(const std::string& gtestFilter, int width, int height, bool windowManager, int seconds,
                    std::string& output);

} // namespace testsupport
