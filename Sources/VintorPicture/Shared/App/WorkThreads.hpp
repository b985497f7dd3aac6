#pragma once

// The threads our long jobs run on (opening files, filters, busy sheets,
// exports). Qt's painting splits smooth scaling over its global thread pool
// and waits for it, so a long job there can stall every window's drawing
// until it ends; our jobs keep to a pool of their own.

class QThreadPool;

namespace vintor {

QThreadPool& workThreads();

} // namespace vintor
