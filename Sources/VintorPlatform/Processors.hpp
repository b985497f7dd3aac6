#pragma once

#include <vector>

namespace vintor::platform {

// The number of processors this process may run on (its CPU affinity, at least 1).
int activeProcessorCount();

// Marks the upper halves of this thread's vector registers unused. Some of Qt's code
// (making a label, for one) leaves them in use, a thread started then inherits that, and
// on some Intel processors every SSE instruction after it then runs several times slower.
// Heavy work calls this where it starts on a thread; without AVX it does nothing.
void clearUpperVectorHalves();

// Tests pin the count to check how work is split; 0 or less restores the real count.
void setActiveProcessorCountForTesting(int count);

// Gives the calling thread the nice value nice unless it runs at that or nicer
// already: a thread is only ever lowered, so a user's niced run stays nice. A
// system that refuses leaves the thread as it was.
void lowerThreadPriority(int nice);

// The processors the calling thread may run on, in increasing order; empty when unknown.
std::vector<int> allowedProcessors();

// Lets the calling thread run on these processors only; false, and the thread as it
// was, when the system refuses (none of them allowed, say).
bool bindTo(const std::vector<int>& processors);

// Keeps the calling thread on one processor while it lives, then lets it run where it
// could before. A processor the thread may not use, or a system that refuses, leaves
// the thread as it was (bound() says so). Made and ended on the same thread.
class ProcessorBinding {
public:
    explicit ProcessorBinding(int processor);
    ~ProcessorBinding();
    ProcessorBinding(const ProcessorBinding&) = delete;
    ProcessorBinding& operator=(const ProcessorBinding&) = delete;
    bool bound() const { return held; }

private:
    std::vector<int> before;
    bool held = false;
};

} // namespace vintor::platform
