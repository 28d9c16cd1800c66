// The communication-event wait: what the device reports, sampled or woken
// by poll, until an event of the mask, a stop or a time-out.
#include "platform/CommDevice.h"
#include "platform/CommDeviceInternal.h"
#include "platform/CommKernel.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>

namespace platform::comm {

namespace {

// How often what cannot wake a poll is looked at.
constexpr int kSampleMs = 20;
constexpr int kDrainSampleMs = 10;

struct Received {
    int kernel = 0;  // bytes the tty holds
    int waiting = 0; // those and the ones held back
    bool unheard = false; // some came that no wait has reported
};

// Looks at the received bytes that reads on other threads may cut short
// before the tty is asked under the lock.
constexpr int kLooksCutByReads = 3;

// One look at the received bytes. A read on another thread may fall anywhere
// in it: the count of bytes read is taken before the tty's count, and a read
// that falls in between is counted in neither, so the look is taken again
// (reads count their bytes under the lock, so a look that finds the count
// unchanged there has counted every byte once). Reads that keep falling
// there cannot hold the look off: then the tty is asked under the lock,
// where none can fall. With `report`, what the look found is reported (under
// the lock a purge takes, so that a purge's lowering of the mark is never
// undone by a look from before it).
Received LookAtReceived(Device& d, bool report)
{
    for (int look = 1;; ++look) {
        Received r;
        std::unique_lock lock(d.rxMutex, std::defer_lock);
        if (look <= kLooksCutByReads) {
            const uint64_t moved = d.rxMoved.load();
            const uint64_t taken = d.rxTaken.load();
            if (Kernel().inQueue(d.fd, &r.kernel) != 0 || r.kernel < 0)
                r.kernel = 0;
            lock.lock();
            // Held bytes counted twice, purged ones counted, or read ones
            // counted nowhere: look again.
            if (d.rxMoved.load() != moved || d.rxTaken.load() != taken)
                continue;
        } else {
            lock.lock();
            if (::ioctl(d.fd, FIONREAD, &r.kernel) != 0 || r.kernel < 0)
                r.kernel = 0;
        }
        const uint64_t taken = d.rxTaken.load();
        r.waiting = r.kernel + int(d.rxHeld.size());
        const uint64_t received = taken + uint64_t(r.waiting);
        r.unheard = received > d.rxReported.load();
        if (r.unheard && report)
            d.rxReported = received;
        return r;
    }
}

} // namespace

WaitResult WaitEvent(Handle h, const Event* stop, int timeoutMs, uint32_t* fired)
{
    if (fired)
        *fired = 0;
    auto d = Find(h);
    if (!d)
        return WaitResult::Failed;
    d->maskChanged.Reset();
    const uint32_t mask = d->eventMask;
    if (mask == 0) {
        Fail(EINVAL);
        return WaitResult::Failed;
    }
    const int64_t end = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    const bool wantLines = d->haveModem && (mask & (evbCts | evbDsr | evbRlsd | evbRing));
    const bool wantCounts = d->haveCounts && (mask & (evbBreak | evbErr));
    const uint32_t dataEvents = mask & (evbRxChar | evbRxFlag | evbRx80Full);
    {
        // Bytes read before this wait began were the news of an earlier one.
        std::lock_guard lock(d->rxMutex);
        d->rxReported = std::max(d->rxReported.load(), d->rxTaken.load());
    }
    bool lastLook = false;
    for (;;) {
        // The descriptor lives on while a wait holds the device, and a port
        // opened again reads the same tty: what comes now is not this
        // handle's news.
        if (d->closed.IsSet()) {
            Fail(kErrorOperationAborted);
            return WaitResult::Failed;
        }
        uint32_t events = 0;
        if (mask & evbRxChar)
            d->rxUnheard.Reset(); // before looking, so that no read goes unseen
        // The event character can only be seen by taking the bytes in.
        if ((mask & evbRxFlag) && detail::HoldReceived(*d))
            events |= evbRxFlag;
        // Received data counts once, whoever reads it: what was reported is
        // not reported again (otherwise a wait would fire for ever).
        const Received rx = LookAtReceived(*d, (mask & evbRxChar) != 0);
        const int kernelWaiting = rx.kernel;
        const int waiting = rx.waiting;
        if (waiting == 0)
            d->rx80Reported = false;
        if ((mask & evbRxChar) && rx.unheard)
            events |= evbRxChar;
        if ((mask & evbRx80Full) && !d->rx80Reported && uint64_t(waiting) * 10 >= uint64_t(d->inQueueSize.load()) * 8) {
            events |= evbRx80Full;
            d->rx80Reported = true;
        }
        // The output queue is sampled while it drains: a tty is writable
        // long before its queue is empty, so waiting for "writable" spins.
        bool draining = false;
        if (mask & evbTxEmpty)
            d->written.Reset(); // before looking, so that no write goes unseen
        if ((mask & evbTxEmpty) && d->txPending) {
            int out = 0;
            if (Kernel().outQueue(d->fd, &out) != 0 || out == 0) {
                events |= evbTxEmpty;
                d->txPending = false;
            } else {
                draining = true;
            }
        }
        if (wantLines) {
            int lines = 0;
            if (Kernel().modemLines(d->fd, &lines) == 0) {
                const int changed = lines ^ d->lastModem;
                if ((mask & evbCts) && (changed & TIOCM_CTS))
                    events |= evbCts;
                if ((mask & evbDsr) && (changed & TIOCM_DSR))
                    events |= evbDsr;
                if ((mask & evbRlsd) && (changed & TIOCM_CAR))
                    events |= evbRlsd;
                if ((mask & evbRing) && (changed & TIOCM_RNG) && !(lines & TIOCM_RNG))
                    events |= evbRing; // the trailing edge of a ring
                d->lastModem = lines;
            }
        }
        if (wantCounts) {
            serial_icounter_struct now {};
            if (Kernel().counts(d->fd, &now) == 0) {
                const auto& was = d->lastCounts;
                if ((mask & evbBreak) && now.brk != was.brk)
                    events |= evbBreak;
                if ((mask & evbErr) && (now.frame != was.frame || now.parity != was.parity ||
                                        now.overrun != was.overrun || now.buf_overrun != was.buf_overrun))
                    events |= evbErr;
                d->lastCounts = now;
            }
        }
        if (events) {
            if (fired)
                *fired = events;
            return WaitResult::Fired;
        }
        if (lastLook)
            return WaitResult::TimedOut;

        // Nothing yet: sleep until the device, a stop or a mask change wakes
        // us. Line changes, unread data and a draining output queue are
        // sampled; nothing else wakes an idle port.
        int wait = -1;
        if (wantLines || wantCounts || (waiting > 0 && (mask & (evbRxChar | evbRx80Full))) ||
            ((mask & evbRxFlag) && kernelWaiting > 0))
            wait = kSampleMs;
        // A tty reports "readable" for as long as data waits: ask only
        // while it holds none. Then the count is sampled instead, with or
        // without a time-out: a read on another thread of bytes already
        // reported wakes nobody, and nothing else would wake us for the bytes
        // that come next. (A read of bytes not reported yet wakes us through
        // rxUnheard: a tty that a reader has emptied is no longer readable
        // once we run.)
        const short devEvents = (dataEvents && kernelWaiting == 0) ? POLLIN : 0;
        if (dataEvents && devEvents == 0)
            wait = kSampleMs;
        if (draining)
            wait = kDrainSampleMs;
        if (end >= 0) {
            const int64_t left = std::max<int64_t>(end - NowMs(), 0);
            wait = wait < 0 ? int(std::min<int64_t>(left, 1 << 30)) : int(std::min<int64_t>(left, wait));
        }
        pollfd fds[6] = {{d->fd, devEvents, 0},
                         {d->maskChanged.Fd(), POLLIN, 0},
                         {(mask & evbTxEmpty) ? d->written.Fd() : -1, POLLIN, 0},
                         {stop ? stop->Fd() : -1, POLLIN, 0},
                         {(mask & evbRxChar) ? d->rxUnheard.Fd() : -1, POLLIN, 0},
                         {d->closed.Fd(), POLLIN, 0}};
        const int n = poll(fds, 6, wait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return WaitResult::Failed;
        }
        if (stop && (fds[3].revents & POLLIN))
            return WaitResult::Stopped;
        if (fds[5].revents & POLLIN)
            continue; // closed: ends at the top
        if (fds[1].revents & POLLIN) {
            d->maskChanged.Reset();
            return WaitResult::Fired;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Data that arrived just before the hang-up is still delivered
            // first; after that the wait ends instead of waking for ever.
            if (!(mask & evbRxChar) || !LookAtReceived(*d, false).unheard) {
                Fail(EIO, "The device has gone away (unplugged, or the link was dropped).");
                return WaitResult::Failed;
            }
        }
        // What came since the last sample is news that the deadline does not
        // cut off: one more look, then the wait has timed out.
        if (n == 0 && end >= 0 && NowMs() >= end)
            lastLook = true;
    }
}

} // namespace platform::comm
