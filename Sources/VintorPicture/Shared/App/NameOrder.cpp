/*
 * Orders file names as a person expects, with numbers by value and case ignored. The locale's
 * collator does the work where it passes a short trial; otherwise the hand-written comparison,
 * which needs no locale, takes over.
 */
#include "VintorPicture/Shared/App/NameOrder.hpp"

#include <QCollator>
#include <optional>

namespace vintor {

int naturalOrder(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0') ++si;
            while (sj + 1 < ej && b[sj] == u'0') ++sj;
            // With zeros skipped, "10" against "9" is settled by length, 2 digits to 1. Only runs
            // of equal length are compared digit by digit, so no number is too long to overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            if (const int c = QStringView(a).sliced(si, ei - si).compare(QStringView(b).sliced(sj, ej - sj)); c != 0)
                return c < 0 ? -1 : 1;
            // Equal values may have runs of different lengths, as "007" and "7" do, so each index
            // jumps to its own end.
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name ran out first and sorts first: "Step" before "Step 2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int fileManagerOrder(const QString& a, const QString& b) {
    // Built and tried out at the first call, then kept for later calls.
    static const std::optional<QCollator> collator = [] {
        QCollator c;
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Some collators (the C locale's) ignore both settings.
        const bool works = c.compare(QStringLiteral("2"), QStringLiteral("10")) < 0 &&
                           c.compare(QStringLiteral("a"), QStringLiteral("B")) < 0 &&
                           c.compare(QStringLiteral("B"), QStringLiteral("c")) < 0;
        return works ? std::optional<QCollator>(c) : std::nullopt;
    }();
    return collator ? collator->compare(a, b) : naturalOrder(a, b);
}

} // namespace vintor
