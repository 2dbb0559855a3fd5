#pragma once

#include <chrono>
#include <cstddef>

// How the WinMM backend uses the system, filled in with designated
// initializers; the defaults are for real devices.
struct SWinMMOptions {
    // Receive buffers kept queued on an open input, and the size of each. The
    // system drops bytes that arrive with no buffer queued, and Wine fills
    // the queued buffers from its own thread ahead of the callback that
    // queues them again, cutting a message longer than all of them together:
    // one buffer holds a reply far longer than any of the module's, and while
    // the callback handles it the others take what follows.
    std::size_t nInputBuffers = 3;
    std::size_t nInputBufferSize = 2'097'152;
    // Longest wait for the system to finish one outgoing message: 4,096 bytes
    // take 1.3 s at 31.25 kbaud.
    std::chrono::milliseconds sendTimeout{5000};
    // Longest wait for the system to hand back the receive buffers on close.
    std::chrono::milliseconds closeTimeout{1000};
};
