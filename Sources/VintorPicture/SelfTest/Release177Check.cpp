// The release data of the installed program: which document types its MIME
// package defines and its desktop entry opens, whether every kind the setup
// offers Open With for is offered and every offered kind opens, whether
// kinds the editor cannot read stay out, and whether .jfif files are JPEGs;
// then what `make install` lays out, staged into a folder of its own as a
// package build does. Code signing and disk images have no counterpart on
// this desktop: those two lines fail, as known.

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/InstallStage.hpp"

#include <QCoreApplication>
#include <QMimeDatabase>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace release177Parts {

namespace fs = std::filesystem;

const std::string nativeType = "application/x-vintorcraft-vcpic";
const std::string oldNativeType = "application/x-vintorcraft-vinpic";
const std::array<const char*, 20> openWithExtensions = {"vcpic", "vinpic", "psd", "psb", "png", "jpg", "jpeg",
                                                        "tif",   "tiff",   "gif", "webp", "heic", "avif", "dng",
                                                        "cr3",   "nef",    "arw", "raf", "pdf", "svg"};
const std::array<const char*, 7> unreadableExtensions = {"jxr", "wdp", "qoi", "kdc", "mef", "x3f", "gpr"};

std::string release177Joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : std::string()) + items[i];
    return out;
}

// The desktop's types as the staged install adds to them: the types the
// package defines, and those of the desktop's own database, with the names
// the package adds to them.
struct Kinds {
    const InstallStage::MimePackage& package;
    QMimeDatabase database;

    const InstallStage::MimeType* defined(const std::string& name) const {
        for (const auto& type : package.types)
            if (type.type == name && type.described) return &type;
        return nullptr;
    }
    // The type's own name (an alias gives the type it stands for); empty when
    // neither the package nor the database has it.
    std::string known(const std::string& name) const {
        if (defined(name)) return name;
        const QMimeType type = database.mimeTypeForName(QString::fromStdString(name));
        return type.isValid() ? type.name().toStdString() : std::string();
    }
    // The type and every type it is a kind of.
    std::set<std::string> kindsOf(const std::string& name) const {
        std::set<std::string> out;
        std::deque<std::string> next{name};
        while (!next.empty()) {
            const std::string type = known(next.front());
            next.pop_front();
            if (type.empty() || !out.insert(type).second) continue;
            if (const auto* own = defined(type)) {
                next.insert(next.end(), own->parents.begin(), own->parents.end());
            } else {
                for (const QString& parent : database.mimeTypeForName(QString::fromStdString(type)).allAncestors())
                    next.push_back(parent.toStdString());
            }
        }
        return out;
    }
    bool conforms(const std::string& type, const std::string& to) const {
        const std::string target = known(to);
        return !target.empty() && kindsOf(type).contains(target);
    }
    // The type the desktop gives a file named "a.<extension>": the package's
    // names first, then the database's; empty when neither has one.
    std::string forExtension(const std::string& extension) const {
        if (const auto* own = InstallStage::typeForExtension(package, extension)) return known(own->type);
        const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("a.") + QString::fromStdString(extension));
        return types.isEmpty() ? std::string() : types.front().name().toStdString();
    }
};

// Whether the two files hold the same bytes.
bool release177SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || size != fs::file_size(b, ec) || ec) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> one(1 << 20), two(1 << 20);
    while (first && second) {
        first.read(one.data(), std::streamsize(one.size()));
        second.read(two.data(), std::streamsize(two.size()));
        if (first.gcount() != second.gcount() || !std::equal(one.begin(), one.begin() + first.gcount(), two.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

std::optional<std::string> release177ReadIfThere(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return InstallStage::readText(file);
}

} // namespace release177Parts

void release177(CheckDriver&) {
    using namespace release177Parts;
    section("The installed files and the file types (Vintorcraft Picture 1.76)");

    const InstallStage::Build& build = InstallStage::thisBuild();
    const fs::path manifest = build.folder / "install_manifest.txt";
    const std::optional<std::string> manifestBefore = release177ReadIfThere(manifest);
    // The staging folder goes with the stage, however the checks end.
    InstallStage::Stage stage(build, out / "install-177.stage", 180);
    if (stage.status != 0) {
        std::string last;
        std::istringstream lines(stage.log);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) last = line;
        note("the staged install ended with " + std::to_string(stage.status) + ": " + last);
    }

    const std::string id = build.desktopId;
    const std::string programPath = build.binDir + "/" + build.program;
    const std::string entryPath = build.dataDir + "/applications/" + id + ".desktop";
    const std::string packagePath = build.dataDir + "/mime/packages/" + id + ".xml";
    const std::string iconPath = build.dataDir + "/icons/hicolor/scalable/apps/" + id + ".svg";

    const auto entry = InstallStage::desktopEntry(InstallStage::readText(stage.file(entryPath)));
    const auto value = [&entry](const std::string& key) {
        const auto it = entry.find(key);
        return it == entry.end() ? std::string() : it->second;
    };
    const std::vector<std::string> claimed = InstallStage::entryList(value("MimeType"));
    const InstallStage::MimePackage package = InstallStage::mimePackage(InstallStage::readText(stage.file(packagePath)));
    const Kinds kinds{package, {}};

    // 1. The package defines the two native types, each by its one name, and
    // the entry opens them for editing.
    {
        std::vector<std::string> owned, definedTypes;
        for (const auto& type : claimed)
            if (kinds.defined(type)) owned.push_back(type);
        for (const auto& type : package.types)
            if (type.described) definedTypes.push_back(type.type);
        const auto globsOf = [&kinds](const std::string& type) {
            const auto* own = kinds.defined(type);
            return own ? own->globs : std::vector<std::string>{};
        };
        const std::string exec = value("Exec");
        const bool editsFiles = std::ranges::any_of(std::array{"%F", "%f", "%U", "%u"}, [&exec](const char* code) {
            return exec.find(code) != std::string::npos;
        });
        const std::vector<std::string> natives{nativeType, oldNativeType};
        check(owned == natives && definedTypes == natives && editsFiles &&
                  globsOf(oldNativeType) == std::vector<std::string>{"*.vinpic"} &&
                  globsOf(nativeType) == std::vector<std::string>{"*.vcpic"},
              "1.76: .vcpic and the old .vinpic are Vintorcraft Picture's own (its MIME package defines them and its "
              "desktop entry opens them for editing; Vintorcraft Paint stays in Open With)");
    }

    // 2. Every other kind the entry claims is one the desktop already has: the
    // editor only opens it, and the install makes it nobody's default.
    {
        std::vector<std::string> ranks;
        int64_t others = 0;
        for (const auto& type : claimed) {
            if (kinds.defined(type)) continue;
            ++others;
            ranks.push_back(kinds.known(type).empty() ? "" : "opens");
        }
        const bool allOpen = std::ranges::all_of(ranks, [](const std::string& r) { return r == "opens"; });
        std::ranges::sort(ranks);
        ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
        const auto files = InstallStage::filesUnder(stage.folder());
        const bool noDefaults = std::ranges::none_of(files, [](const std::string& f) {
            const std::string name = fs::path(f).filename().string();
            return name == "mimeapps.list" || name == "defaults.list";
        });
        check(others >= 5 && allOpen && noDefaults,
              "1.76: every other kind is offered in Open With only, never taken as anyone's default (" +
                  std::to_string(others) + " kinds, " + release177Joined(ranks, ", ") + ")");
    }

    std::vector<std::string> offered;
    for (const auto& type : claimed)
        if (const std::string known = kinds.known(type); !known.empty()) offered.push_back(known);
    const auto conformsToOffered = [&](const std::string& type) {
        return std::ranges::any_of(offered, [&](const std::string& o) { return kinds.conforms(type, o); });
    };

    // 3. Each Open With kind of the setup, by the type the desktop gives its name.
    {
        std::vector<std::string> missing;
        for (const char* extension : openWithExtensions) {
            const std::string type = kinds.forExtension(extension);
            if (type.empty() || !conformsToOffered(type)) missing.push_back(extension);
        }
        check(missing.empty(), "1.76: the kinds Vintorcraft Picture's setup offers Open With for (PSD/PSB, PNG, JPEG, TIFF, GIF, "
                               "WebP, HEIC, AVIF, raw, PDF, SVG, .vcpic, .vinpic) are all in the desktop entry (" +
                                   release177Joined(missing, " ") + ")");
    }

    // 4. Each offered kind is one the editor reads, or a drawing it opens.
    {
        std::vector<std::string> readable;
        for (const auto& identifier : ImageFiles::readableTypes())
            if (const auto* row = FileTypes::byIdentifier(identifier))
                for (const auto& extension : row->extensions)
                    if (const std::string type = kinds.forExtension(extension); !type.empty()) readable.push_back(type);
        const std::set<std::string> exempt{nativeType, oldNativeType, kinds.forExtension("psd"),
                                           kinds.forExtension("psb"), kinds.forExtension("jfif")};
        std::vector<std::string> listed;
        for (const auto& type : offered) {
            if (exempt.contains(type) || kinds.conforms(type, "application/pdf") ||
                kinds.conforms(type, "image/svg+xml"))
                continue;
            if (std::ranges::any_of(readable, [&](const std::string& r) {
                    return kinds.conforms(r, type) || kinds.conforms(type, r);
                }))
                continue;
            listed.push_back(type);
        }
        check(listed.empty(),
              "1.76: every kind the desktop entry offers is one Picture opens (" + release177Joined(listed, " ") + ")");
    }

    // 5. The kinds Vintorcraft Picture opens that the editor cannot read are not offered.
    {
        std::vector<std::string> wrong;
        for (const char* extension : unreadableExtensions) {
            if (ImageFiles::canOpen(fs::path(std::string("a.") + extension))) continue;
            const std::string type = kinds.forExtension(extension);
            if (!type.empty() && conformsToOffered(type)) wrong.push_back(extension);
        }
        check(wrong.empty(), "1.76: the kinds this computer cannot read (JPEG XR, QOI, Kodak KDC, "
                             "Mamiya MEF, Sigma X3F and GoPro raw) are not offered (" +
                                 release177Joined(wrong, " ") + ")");
    }

    // 6. The package names .jfif files as JPEGs, and the entry claims them.
    {
        const auto* jfif = InstallStage::typeForExtension(package, "jfif");
        check(jfif && kinds.conforms(jfif->type, "image/jpeg") &&
                  std::ranges::find(claimed, jfif->type) != claimed.end(),
              "1.76: .jfif files are offered and open as the JPEGs they are (Vintorcraft Picture lists them; this desktop has "
              "no type of its own for them)");
    }

    // 7. The installed files, each as the desktop's own tools judge it.
    {
        std::vector<std::string> problems;
        std::error_code ec;
        const fs::path program = stage.file(programPath);
        if (!fs::is_regular_file(program, ec) ||
            (fs::status(program, ec).permissions() & fs::perms::owner_exec) == fs::perms::none)
            problems.push_back("no program");
        if (InstallStage::validateEntry(stage.file(entryPath)).status != 0) problems.push_back("entry rejected");
        if (value("Exec").rfind(build.program + " ", 0) != 0 || value("TryExec") != build.program)
            problems.push_back("entry starts another program");
        if (value("Icon") != id) problems.push_back("entry names another icon");
        if (fs::file_size(stage.file(iconPath), ec) == 0 || ec ||
            InstallStage::runTool("xmllint", {"--noout", "--nonet", stage.file(iconPath).string()}, 60).status != 0)
            problems.push_back("no icon");
        if (!package.valid || InstallStage::validatePackage(stage.file(packagePath), build.mimeSchema).status != 0)
            problems.push_back("MIME package rejected");
        check(problems.empty(), "1.76: the installed program is whole: the program, its desktop entry "
                                "(desktop-file-validate), its icon and its MIME package (xmllint with its schema) (" +
                                    release177Joined(problems, ", ") + ")");
        check(false, "1.76: the installed program's code signature is valid, as its disk image carries it (this "
                     "desktop has no code signing)");
    }

    // 8. The staged install holds exactly what its manifest lists, this very
    // program among it, and leaves the desktop's caches to the package.
    {
        std::vector<std::string> files;
        for (const auto& file : InstallStage::filesUnder(stage.folder())) files.push_back("/" + file);
        const bool asListed = !files.empty() && files == stage.written;
        std::vector<std::string> found;
        for (const auto& path : {programPath, entryPath, iconPath, packagePath})
            if (std::ranges::find(files, (fs::path(build.prefix) / path).string()) != files.end())
                found.push_back(path);
        const bool noCaches = std::ranges::none_of(files, [](const std::string& f) {
            const std::string name = fs::path(f).filename().string();
            return name == "mime.cache" || name == "mimeinfo.cache" || name == "icon-theme.cache";
        });
        const fs::path running = QCoreApplication::applicationFilePath().toStdString();
        const bool thisProgram = release177SameBytes(stage.file(programPath), running);
        const bool manifestKept = release177ReadIfThere(manifest) == manifestBefore;
        check(stage.status == 0 && asListed && found.size() == 4 && noCaches && thisProgram && manifestKept,
              "1.76 (a Linux check): the install, staged as a package makes it, holds this program beside its "
              "desktop entry, icon and MIME package, and refreshes no desktop cache (" +
                  release177Joined(found, ", ") + ")");
        check(false, "1.76 (a desktop check): the disk image, mounted read-only: volume \"Vintorcraft Picture\", this "
                     "program beside a link to the programs folder (this desktop has no disk images)");
    }
}

} // namespace vintor::SelfTest
