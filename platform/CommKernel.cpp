/*
 * Builds the kernel calls of the serial layer from plain ioctl, tcflush and open calls, and keeps
 * one table of them that every caller of Kernel shares.
 */
#include "platform/CommKernel.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace platform::comm {

KernelCalls RealKernel()
{
    // Aggregate initialisation: the lambdas must stay in the order of the KernelCalls members.
    return {[](int fd, int* count) { return ioctl(fd, TIOCOUTQ, count); },
            [](int fd, int* lines) { return ioctl(fd, TIOCMGET, lines); },
            [](int fd, int queue) { return tcflush(fd, queue); },
            [](int fd, bool on, int lines) { return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines); },
            [](int fd, serial_icounter_struct* counts) { return ioctl(fd, TIOCGICOUNT, counts); },
            [](int fd, bool on) { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK); },
            [](int fd, int* count) { return ioctl(fd, FIONREAD, count); },
            [](const char* path, int flags) { return ::open(path, flags); }};
}

KernelCalls& Kernel()
{
    // Filled once, on the first call, and returned by reference, so a replacement made through it
    // reaches every later caller.
    static KernelCalls calls = RealKernel();
    return calls;
}

} // namespace platform::comm
