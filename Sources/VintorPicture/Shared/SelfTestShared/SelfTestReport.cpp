#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"

#include "VintorPicture/Shared/App/SelfCheck.hpp"

#include <fstream>
#include <system_error>

namespace vintor::SelfTest {

std::filesystem::path out = ".";
std::vector<std::string> lines;
std::vector<std::filesystem::path> files;
int64_t checks = 0;
int64_t failures = 0;

namespace {

// What product code puts in the report reaches these lines; set as the
// program starts, before any code of the product runs.
struct ProductLines final : SelfCheck::Report {
    void note(const std::string& text) override { SelfTest::note(text); }
    void fail(const std::string& text) override { SelfTest::check(false, text); }
};
ProductLines productLines;
[[maybe_unused]] const bool productLinesSet = (SelfCheck::setReport(&productLines), true);

} // namespace

std::mutex& reportLock() {
    static std::mutex lock;
    return lock;
}

void check(bool ok, const std::string& text) {
    std::lock_guard hold(reportLock());
    ++checks;
    if (!ok) ++failures;
    lines.push_back((ok ? "ok    " : "FAIL  ") + text);
    flushLocked();
}

void note(const std::string& text) {
    std::lock_guard hold(reportLock());
    lines.push_back("      " + text);
    flushLocked();
}

void section(const std::string& title) {
    std::lock_guard hold(reportLock());
    lines.emplace_back();
    lines.push_back("== " + title);
    flushLocked();
}

void append(const std::string& line) {
    std::lock_guard hold(reportLock());
    lines.push_back(line);
}

void flush() {
    std::lock_guard hold(reportLock());
    flushLocked();
}

void flushLocked() {
    // Rewritten after every line: a sync each time would cost more than the
    // checks themselves, and a lost last line only repeats at the next flush.
    const std::filesystem::path target = out / "report.txt";
    const std::filesystem::path temporary = out / "report.txt.writing";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return;
        for (const std::string& line : lines) {
            file.write(line.data(), std::streamsize(line.size()));
            file.put('\n');
        }
        if (!file) return;
    }
    std::error_code ignored;
    std::filesystem::rename(temporary, target, ignored);
}

} // namespace vintor::SelfTest
