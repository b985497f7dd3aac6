/*
 * Installs the build into a staging folder and reads back what landed there. Child programs, cmake
 * and the validators alike, go through one runner that gathers their output and serves the event
 * loop while it waits. A stage saves the build's manifest, installs, reads the new manifest and
 * then puts the old one back, in that order. The parsers work on text already in memory, so a
 * caller first finds a file in the stage and reads it. Failures are reported in the results: a
 * status, an empty list or a package marked as not valid.
 */
#include "VintorPicture/Shared/SelfTestShared/InstallStage.hpp"

#include "VintorPicture/Shared/SelfTestShared/InstallBuild.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace vintor::InstallStage {

namespace fs = std::filesystem;

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments, double seconds,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
    QProcess process;
    // The extra variables are laid over the parent's environment, so the child keeps PATH and the
    // rest, and a name given twice takes the later value.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [key, value] : environment) env.insert(QString::fromStdString(key), QString::fromStdString(value));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A child that asks for input meets the end of it at once and does not wait for a keyboard
    // until the time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    QStringList args;
    for (const auto& argument : arguments) args << QString::fromStdString(argument);
    process.start(QString::fromStdString(program), args);
    ToolResult result;
    // A program that cannot be started leaves the result at its defaults, status -1 and no output.
    if (!process.waitForStarted(10'000)) return result;
    // The limit counts from the moment the child has started, on a clock that changes of the
    // system time do not move. Waiting for the start, and for the end after a kill, comes on top
    // of it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    while (process.state() != QProcess::NotRunning) {
        if (std::chrono::steady_clock::now() >= deadline) {
            process.kill();
            process.waitForFinished(5'000);
            // What the child wrote before it was stopped is kept, so the log shows how far it got.
            result.output += process.readAll().toStdString();
            result.status = -2;
            return result;
        }
        // Short slices, so timers and events of the main thread are served meanwhile.
        process.waitForFinished(50);
        result.output += process.readAll().toStdString();
        // Event handlers of the program may run inside this call, so a caller must be ready for
        // its own objects to change meanwhile. Without an application object there is no loop to
        // serve.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    // Picks up what arrived between the last slice and the child's end.
    result.output += process.readAll().toStdString();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Built on the first call and kept for the program's life, so the reference stays good. The prefix
// is fixed here, while the other values come from the build's configuration.
const Build& thisBuild() {
    static const Build build{.cmake = InstallBuild::cmake,
                             .folder = InstallBuild::folder,
                             .mimeSchema = InstallBuild::mimeSchema,
                             .prefix = "/usr/local",
                             .binDir = InstallBuild::binDir,
                             .dataDir = InstallBuild::dataDir,
                             .desktopId = InstallBuild::desktopId,
                             .program = InstallBuild::program};
    return build;
}

// Reads the bytes unchanged, without converting line ends. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Tells a file that is not there, nullopt, from an empty one, which readText cannot. The stage
// needs the difference to decide between putting a manifest back and removing it.
std::optional<std::string> readIfThere(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return readText(file);
}

} // namespace

Stage::Stage(const Build& build, fs::path folder, double seconds) : root(std::move(folder)), prefix(build.prefix) {
    std::error_code ec;
    // Everything already in the folder is deleted, so it must be one that belongs to the stage
    // alone.
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    const fs::path manifest = build.folder / "install_manifest.txt";
    // Has to be read before the install runs, because the install writes its own manifest over
    // this file.
    const std::optional<std::string> kept = readIfThere(manifest);
    // DESTDIR is put in front of the prefix: with the root /tmp/s and the prefix /usr/local, files
    // land under /tmp/s/usr/local.
    const ToolResult run =
        runTool(build.cmake.string(), {"--install", build.folder.string(), "--prefix", build.prefix}, seconds,
                {{"DESTDIR", root.string()}});
    status = run.status;
    log = run.output;
    // The manifest names the files as installed; a DESTDIR in front is left off.
    if (const auto listed = readIfThere(manifest)) {
        std::istringstream lines(*listed);
        const std::string stage = root.string();
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            // With the stage /tmp/s, "/tmp/s/usr/local/bin/x" becomes "/usr/local/bin/x". The
            // slash in the comparison keeps a neighbour such as /tmp/s2 from matching, and it is
            // not erased, so the path stays absolute.
            if (line.starts_with(stage + "/")) line.erase(0, stage.size());
            written.push_back(line);
        }
        std::sort(written.begin(), written.end());
    }
    // Runs after a failed install too. If there was no manifest before, the new one is removed, so
    // none is left that names files of the stage.
    try {
        if (kept)
            writeSafely(manifest, kept->data(), kept->size());
        else
            fs::remove(manifest, ec);
    } catch (const std::exception&) {
        // A manifest that cannot be put back leaves the next uninstall to the last one.
    }
}

Stage::~Stage() {
    // The error code form is used so that a folder that cannot be removed does not throw out of
    // the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

fs::path Stage::file(const std::string& underPrefix) const {
    // The prefix loses its leading slash first, since joining an absolute path would replace the
    // root altogether. For the same reason underPrefix must be relative.
    return root / fs::path(prefix).relative_path() / underPrefix;
}

std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The link itself is looked at and not its target, so a link that points nowhere is still
        // listed. Folders are walked into but not listed, and a walk that fails half way gives
        // what was found until then.
        const auto kind = it->symlink_status(ec).type();
        if (kind == fs::file_type::regular || kind == fs::file_type::symlink)
            out.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, std::string> desktopEntry(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // The header must match exactly. Any other one closes the group, so keys of an
            // action's group do not mix with the main ones.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // Only the first equals sign divides the line: "Exec=env A=1 tool" gives the key Exec and
        // the value "env A=1 tool".
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        auto trimmed = [](std::string s) {
            const auto first = s.find_first_not_of(" \t");
            const auto last = s.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
        };
        // With a key that appears twice, emplace keeps the first value.
        keys.emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return keys;
}

std::vector<std::string> entryList(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i < value.size(); ++i) {
        // For example, "a\;b;c;" gives "a;b" and "c". A backslash before any other character is
        // kept as it stands.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    // The last item counts even when no semicolon closes it.
    if (!item.empty()) items.push_back(item);
    return items;
}

MimePackage mimePackage(std::string_view xml) {
    static const QString space = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
    MimePackage package;
    QXmlStreamReader reader(QByteArray(xml.data(), qsizetype(xml.size())));
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("mime-info") ||
        reader.namespaceUri() != space)
        return package;
    // Each element must be read to its end before the next call, by a skip or by reading its text;
    // otherwise the reader would go on inside it and take its children for siblings.
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("mime-type")) {
            reader.skipCurrentElement();
            continue;
        }
        MimeType type;
        type.type = reader.attributes().value(QLatin1String("type")).toString().toStdString();
        while (reader.readNextStartElement()) {
            const auto name = reader.name();
            const auto attributes = reader.attributes();
            if (name == QLatin1String("glob"))
                type.globs.push_back(attributes.value(QLatin1String("pattern")).toString().toStdString());
            else if (name == QLatin1String("sub-class-of"))
                type.parents.push_back(attributes.value(QLatin1String("type")).toString().toStdString());
            else if (name == QLatin1String("alias"))
                type.aliases.push_back(attributes.value(QLatin1String("type")).toString().toStdString());
            // Reading the text already moves past the comment's end, so this branch must not reach
            // the skip below, which would swallow the rest of the type. A translated comment also
            // marks the type as described, but only the first one without a language is kept as
            // its text.
            if (name == QLatin1String("comment")) {
                type.described = true;
                const bool translated = attributes.hasAttribute(QLatin1String("http://www.w3.org/XML/1998/namespace"),
                                                                QLatin1String("lang"));
                const std::string text = reader.readElementText().toStdString();
                if (!translated && type.comment.empty()) type.comment = text;
                continue;
            }
            reader.skipCurrentElement();
        }
        package.types.push_back(std::move(type));
    }
    while (!reader.atEnd()) reader.readNext();
    // The rest of the document is read first, so an error after the last type is found too. Any
    // error throws away the types gathered so far.
    if (reader.hasError()) return MimePackage{};
    package.valid = true;
    return package;
}

// The extension is given without its dot: "PNG" finds the pattern "*.png". The pointer leads into
// the package, so it holds only while the package lives and its types are unchanged.
const MimeType* typeForExtension(const MimePackage& package, std::string_view extension) {
    const QString glob = QStringLiteral("*.") + QString::fromUtf8(extension.data(), qsizetype(extension.size()));
    for (const MimeType& type : package.types)
        for (const std::string& pattern : type.globs)
            if (QString::fromStdString(pattern).compare(glob, Qt::CaseInsensitive) == 0) return &type;
    return nullptr;
}

// A status of -1 or -2 means the validator did not run to its end, which is not the same as
// refusing the file.
ToolResult validateEntry(const fs::path& entry, double seconds) {
    return runTool("desktop-file-validate", {entry.string()}, seconds);
}

ToolResult validatePackage(const fs::path& package, const fs::path& schema, double seconds) {
    // The document itself is not printed, so the output holds just the messages, and nothing is
    // fetched over the network.
    return runTool("xmllint", {"--noout", "--nonet", "--schema", schema.string(), package.string()}, seconds);
}

} // namespace vintor::InstallStage
