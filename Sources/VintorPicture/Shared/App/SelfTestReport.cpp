#include "VintorPicture/Shared/App/SelfTestReport.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace vintor::SelfTest {

std::filesystem::path out = ".";
std::vector<std::string> lines;
std::vector<std::filesystem::path> files;
int64_t checks = 0;
int64_t failures = 0;

void check(bool ok, const std::string& text) {
    ++checks;
    if (!ok) ++failures;
    lines.push_back((ok ? "ok    " : "FAIL  ") + text);
    flush();
}

void note(const std::string& text) {
    lines.push_back("      " + text);
    flush();
}

void section(const std::string& title) {
    lines.emplace_back();
    lines.push_back("== " + title);
    flush();
}

void flush() {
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
