/*
 * Turns non-blocking socket calls into ones that wait: each function tries the call, waits without
 * a time limit when nothing can move, and gives up once the stop signal is raised.
 */
#include "tests/support/loopback_listener.h"

namespace quillpost::test {

NativeSocket LoopbackListener::Accept() {
    for (;;) {
        if (WaitOnSocket(socket_, SocketWait::Readable, -1, stop_) == WaitOutcome::Woken) return kNoSocket;
        const NativeSocket accepted = AcceptOn(socket_);
        // The connection may be gone again by the time it is taken; then the loop waits for the
        // next one.
        if (accepted != kNoSocket) return accepted;
    }
}

bool SendAll(NativeSocket socket, std::string_view bytes, const WakeSignal& stop) {
    while (!bytes.empty()) {
        const Transfer sent = SendSome(socket, bytes.data(), bytes.size());
        if (sent.bytes > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent.bytes));
        } else if (!sent.wouldBlock && !sent.interrupted) {
            // Neither a full send buffer nor an interrupted call: the connection cannot carry
            // more.
            return false;
        } else if (!sent.interrupted) {
            const WaitOutcome outcome = WaitOnSocket(socket, SocketWait::Writable, -1, stop);
            if (outcome == WaitOutcome::Woken || outcome == WaitOutcome::Failed) return false;
        }
    }
    return true;
}

std::size_t ReceiveWaiting(NativeSocket socket, char* into, std::size_t size, const WakeSignal& stop) {
    for (;;) {
        const Transfer got = ReceiveSome(socket, into, size);
        if (got.bytes > 0) return static_cast<std::size_t>(got.bytes);
        if (got.bytes == 0 || (!got.wouldBlock && !got.interrupted)) return 0;
        // An interrupted call says nothing about readiness, so it is repeated without a wait.
        if (got.interrupted) continue;
        const WaitOutcome outcome = WaitOnSocket(socket, SocketWait::Readable, -1, stop);
        if (outcome == WaitOutcome::Woken || outcome == WaitOutcome::Failed) return 0;
    }
}

}  // namespace quillpost::test
