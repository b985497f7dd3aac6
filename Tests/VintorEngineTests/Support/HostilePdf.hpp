#pragma once

// A small PDF that would take poppler tens of gigabytes: its one page of
// 200 x 100 points nests the graphics state (q) 20 million deep in a
// compressed content stream, and poppler keeps every level.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

inline std::string deepSavesPdf(int64_t levels = 20'000'000) {
    std::string plain;
    plain.reserve(size_t(levels) * 2);
    for (int64_t i = 0; i < levels; ++i) plain += "q\n";
    uLongf size = compressBound(uLong(plain.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), 9) != Z_OK)
        return {};
    packed.resize(size);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::string at = std::to_string(out.size());
        table += std::string(10 - at.size(), '0') + at + " 00000 n \n";
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::string start = std::to_string(out.size());
    return out + table + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           start + "\n%%EOF\n";
}

} // namespace testfiles
