#pragma once

// Names in the order a file manager lists them: letter case ignored, runs of
// digits compared by their value ("Step 2" before "Step 10").

#include <QString>

namespace vintor {

// Negative, 0 or positive as a comes before, with or after b; 0 also for names
// that differ only in case or in leading zeros, so a stable sort keeps their order.
int naturalOrder(const QString& a, const QString& b);

// The order a file manager shows: the locale's collation with numbers by
// value where the locale's collator can do that, else naturalOrder.
int fileManagerOrder(const QString& a, const QString& b);

} // namespace vintor
