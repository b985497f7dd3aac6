#pragma once

// The facts about this computer a crash report carries, read from the files
// Linux keeps them in. Every reader takes the root folder ("/" for the real
// system) so a test can hand it a made-up one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SystemReport {

// A missing fact is none.
struct Facts {
    std::optional<std::string> os;
    std::optional<std::string> cpu;
    std::optional<std::vector<std::string>> gpu;
    std::optional<double> ramGB;
    std::optional<std::vector<std::string>> displays;
    bool empty() const { return !os && !cpu && !gpu && !ramGB && !displays; }
};

// PRETTY_NAME of etc/os-release (else usr/lib/os-release), else NAME and
// VERSION; none without either file.
std::optional<std::string> os(const std::string& root = "/");

// "Brand (n cores; model)" from proc/cpuinfo and the board's product name;
// "Brand (n cores)" when neither names a model.
std::string cpu(const std::string& root = "/");

// Display controllers (PCI class 0x03) named through pci.ids, each once.
std::vector<std::string> gpus(const std::string& root = "/");

// MemTotal of proc/meminfo in GiB, one decimal, halves away from zero.
std::optional<double> ramGB(const std::string& root = "/");

// The displays, as the application describes them ("2880x1800 at 200%
// (main)"): the core knows no screens, so the application sets displayLister
// before crash capture is installed; without it the list is empty.
extern std::function<std::vector<std::string>()> displayLister;
std::vector<std::string> displays();

// All five facts, taken now.
Facts describe(const std::string& root = "/");

// Where pci.ids is looked for under the root, in order.
inline const char* const pciIdsFiles[] = {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"};

} // namespace vintor::SystemReport
