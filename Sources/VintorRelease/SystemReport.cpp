/*
 * Gathers a short description of the computer from text files under a given root folder. Each
 * reader takes its file through readFact, which gives the whole content or nothing, then picks out
 * lines with eachLine and small parsers that return none for what they can't read. A missing or
 * odd file therefore costs one fact and not the report. describe() runs all the readers in turn;
 * the displays alone come from a callback and not from files.
 */
#include "VintorRelease/SystemReport.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace vintor::SystemReport {

// A plain global with no lock around it, so it has to be set before another thread can call
// displays().
std::function<std::vector<std::string>()> displayLister;

namespace {

// Fact files are small; pci.ids is a few megabytes at most.
constexpr std::int64_t factFileBytes = 1 << 20;
constexpr std::int64_t pciIdsBytes = 16 << 20;
// Bounds the work in gpus(), which searches pci.ids once for each device kept.
constexpr std::size_t maxGpuDevices = 64;
constexpr std::size_t maxFactChars = 200;

// System files: links followed (os-release is usually one), /proc's files
// read to their end although they claim no size, at most maxBytes.
std::optional<std::string> readFact(const std::string& path, std::int64_t maxBytes) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
    // regular file then turns such a thing away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string bytes;
        char chunk[65536];
        bool failed = false;
        // Sizes from fstat aren't used, as /proc files report 0. The loop stops once the limit is
        // passed, and the check after it then drops the content: a file that is too long gives
        // none, not a shortened text.
        while (std::int64_t(bytes.size()) <= maxBytes) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            bytes.append(chunk, std::size_t(n));
        }
        if (!failed && std::int64_t(bytes.size()) <= maxBytes) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

// Callers give the path without a leading slash.
std::string underRoot(const std::string& root, const std::string& path) { return ReleaseFiles::join(root, path); }

// The casts matter: isspace is undefined for a negative char, which a byte of UTF-8 text can be.
std::string_view trimBlank(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Calls line(text) for every line of the bytes.
template <typename Line>
void eachLine(std::string_view bytes, Line line) {
    // The callback returns false to stop early. A last line without a line feed is still handed
    // over, and a feed at the very end adds no empty line after it.
    while (!bytes.empty()) {
        std::size_t feed = bytes.find('\n');
        if (!line(bytes.substr(0, feed))) return;
        if (feed == std::string_view::npos) return;
        bytes.remove_prefix(feed + 1);
    }
}

// A shell-style value of os-release: quotes and backslash escapes removed.
std::string releaseValue(std::string_view raw) {
    raw = trimBlank(raw);
    // Quotes go only when both ends carry the same one. Backslashes are escapes inside double
    // quotes alone, as in a shell, so "a\"b" gives a"b while the same text in single quotes keeps
    // its backslash.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        char quote = raw.front();
        raw = raw.substr(1, raw.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
            out += raw[i];
        }
        return out;
    }
    return std::string(raw);
}

// cpu() bounds the brand and the model one by one, so a very long brand can't push out the core
// count behind it.
std::string bounded(std::string text) { return ReleaseFiles::cut(text, maxFactChars); }

// The value after "key:" in a cpuinfo line, or none.
std::optional<std::string_view> cpuValue(std::string_view line, std::string_view key) {
    // The whole trimmed text before the first colon has to equal the key, case included: "model
    // name" doesn't answer to "Model" or "model".
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trimBlank(line.substr(0, colon)) != key) return std::nullopt;
    return trimBlank(line.substr(colon + 1));
}

// The prefix is removed by hand because from_chars doesn't accept it. All of the text must be hex
// digits that fit an unsigned: "0x030000" with a line feed gives 0x030000, while "12g" or empty
// text gives none.
std::optional<unsigned> hexValue(std::string_view text) {
    text = trimBlank(text);
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

struct PciDevice {
    unsigned vendor = 0, device = 0;
};

// "Vendor Device" from pci.ids, or none when the vendor is not listed.
std::optional<std::string> pciName(std::string_view ids, const PciDevice& pci) {
    // In pci.ids a vendor starts in the first column, its devices follow after one tab and their
    // subsystems after two. The scan remembers whether it is inside the wanted vendor, as device
    // numbers mean something only under their vendor.
    std::string vendorName, deviceName;
    bool inVendor = false;
    eachLine(ids, [&](std::string_view line) {
        if (line.empty() || line[0] == '#') return true;
        if (line[0] != '\t') {
            if (inVendor) return false;  // the vendor's devices are over
            if (line.starts_with("C ")) return false;  // device classes follow the vendors
            if (line.size() > 6 && hexValue(line.substr(0, 4)) == pci.vendor) {
                inVendor = true;
                vendorName = std::string(trimBlank(line.substr(4)));
            }
            return true;
        }
        // A second tab marks a subsystem line, which must not be taken for a device.
        if (inVendor && line.size() > 6 && line[1] != '\t' && hexValue(line.substr(1, 4)) == pci.device) {
            deviceName = std::string(trimBlank(line.substr(5)));
            return false;
        }
        return true;
    });
    // A known vendor with an unknown device still gives the vendor's name.
    if (vendorName.empty()) return std::nullopt;
    return deviceName.empty() ? vendorName : vendorName + " " + deviceName;
}

std::string hex4(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    // Filled from the last digit back, so small numbers keep their leading zeros: 0x3ea becomes
    // "03ea". Only the low 16 bits are shown.
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) out[std::size_t(i)] = digits[value & 15];
    return out;
}

} // namespace

// The second file is tried when the first can't be read and also when it holds neither a
// PRETTY_NAME nor a NAME. If a key is repeated, its last value counts.
std::optional<std::string> os(const std::string& root) {
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        auto bytes = readFact(underRoot(root, file), factFileBytes);
        if (!bytes) continue;
        std::string pretty, name, version;
        eachLine(*bytes, [&](std::string_view line) {
            std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) return true;
            std::string_view key = trimBlank(line.substr(0, equals));
            std::string value = releaseValue(line.substr(equals + 1));
            if (key == "PRETTY_NAME") pretty = value;
            else if (key == "NAME") name = value;
            else if (key == "VERSION") version = value;
            return true;
        });
        if (!pretty.empty()) return bounded(pretty);
        if (!name.empty()) return bounded(version.empty() ? name : name + " " + version);
    }
    return std::nullopt;
}

// Takes the first non-empty value of the listed brand keys in file order, since architectures name
// the processor differently. This reader never gives none: without cpuinfo it still reports
// "unknown processor" and a core count.
std::string cpu(const std::string& root) {
    std::string brand, model;
    long cores = 0;
    if (auto bytes = readFact(underRoot(root, "proc/cpuinfo"), factFileBytes)) {
        eachLine(*bytes, [&](std::string_view line) {
            // There is one such line for each logical processor, so hardware threads are counted
            // separately.
            if (cpuValue(line, "processor")) ++cores;
            for (std::string_view key : {"model name", "Hardware", "cpu model", "uarch"})
                if (auto value = cpuValue(line, key); value && brand.empty() && !value->empty()) brand = *value;
            if (auto value = cpuValue(line, "Model"); value && model.empty() && !value->empty()) model = *value;
            return true;
        });
    }
    if (model.empty()) {
        if (auto product = readFact(underRoot(root, "sys/devices/virtual/dmi/id/product_name"), 4096))
            model = trimBlank(*product);
    }
    // sysconf can answer -1; the maximum keeps the count at 1 or more.
    if (cores == 0) cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    // A machine that names no model (a virtual one, often) gets no placeholder for it.
    return bounded(brand.empty() ? "unknown processor" : brand) + " (" + std::to_string(cores) + " cores" +
           (model.empty() ? std::string() : "; " + bounded(model)) + ")";
}

std::vector<std::string> gpus(const std::string& root) {
    const std::string folder = underRoot(root, "sys/bus/pci/devices");
    std::vector<std::string> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
            if (entries.size() > 4096) break;
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting by device address keeps the report the same from one run
    // to the next.
    std::sort(entries.begin(), entries.end());
    std::vector<PciDevice> devices;
    for (const std::string& entry : entries) {
        auto read = [&](const char* name) -> std::optional<unsigned> {
            auto bytes = readFact(ReleaseFiles::join(ReleaseFiles::join(folder, entry), name), 64);
            return bytes ? hexValue(*bytes) : std::nullopt;
        };
        auto kind = read("class");
        // The class file holds three bytes, with the base class on top: 0x030200 shifted by 16 is
        // 0x03 and is kept, 0x020000 gives 0x02 and is skipped.
        if (!kind || (*kind >> 16) != 0x03) continue;
        auto vendor = read("vendor"), device = read("device");
        if (vendor && device) devices.push_back({*vendor & 0xFFFF, *device & 0xFFFF});
        if (devices.size() >= maxGpuDevices) break;
    }
    std::vector<std::string> names;
    if (devices.empty()) return names;
    std::optional<std::string> ids;
    // The large name list is read only now that there is a device to name, once for all of them.
    // The first file that can be read is used.
    for (const char* file : pciIdsFiles)
        if ((ids = readFact(underRoot(root, file), pciIdsBytes))) break;
    for (const PciDevice& pci : devices) {
        std::optional<std::string> name = ids ? pciName(*ids, pci) : std::nullopt;
        std::string text = bounded(name ? *name : "PCI device " + hex4(pci.vendor) + ":" + hex4(pci.device));
        // Compares the finished texts, so two cards of the same model are listed once.
        if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
    }
    return names;
}

std::optional<double> ramGB(const std::string& root) {
    auto bytes = readFact(underRoot(root, "proc/meminfo"), factFileBytes);
    if (!bytes) return std::nullopt;
    std::optional<double> gb;
    eachLine(*bytes, [&](std::string_view line) {
        auto value = cpuValue(line, "MemTotal");
        if (!value) return true;
        // The value looks like "16316412 kB", where kB means 1024 bytes. Dividing 16316412 by
        // 1048576 gives 15.5605, which times ten rounds to 156 and so becomes 15.6.
        std::string_view number = value->substr(0, value->find(' '));
        std::uint64_t kib = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), kib);
        // A number of 2^50 KiB or more is taken as nonsense and leaves the fact out.
        if (ec == std::errc() && end == number.data() + number.size() && kib < (std::uint64_t(1) << 50))
            gb = std::round(double(kib) / double(1 << 20) * 10.0) / 10.0;
        return false;
    });
    return gb;
}

std::vector<std::string> displays() {
    if (!displayLister) return {};
    std::vector<std::string> list = displayLister();
    // At most eight displays go into the report.
    if (list.size() > 8) list.resize(8);
    return list;
}

// cpu, gpu and displays are set even when their lists are empty, so here an empty list means
// nothing was found; os and ramGB can be none.
Facts describe(const std::string& root) {
    Facts facts;
    facts.os = os(root);
    facts.cpu = cpu(root);
    facts.gpu = gpus(root);
    facts.ramGB = ramGB(root);
    facts.displays = displays();
    return facts;
}

} // namespace vintor::SystemReport
