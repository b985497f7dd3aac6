// The release check's install staging and its file checks: child programs with
// their limits, a build staged through DESTDIR and removed after, the desktop
// entry and MIME package read back, and the desktop's validators over them.

#include "VintorPicture/Shared/SelfTestShared/InstallStage.hpp"
#include "TempFolder.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders and replaces any earlier content. The stream is a temporary that closes
// at the end of its statement, so the file is complete before a tool or a check reads it.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The desktop files are read from the source tree, so they can be checked without installing
// anything.
const fs::path desktopDir = testfiles::sourceFolder() / "Sources/VintorPicture/Resources/Desktop";

struct ToolCase {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    // The time the child may take, after which it counts as running too long.
    double seconds;
    std::vector<std::pair<std::string, std::string>> environment;
    // The child's own exit status, or -1 when it could not start or crashed, and -2 when it ran
    // past its limit.
    int status;
    std::string output;
};

} // namespace

TEST(InstallStage, RunToolGivesTheStatusOutputAndItsLimits) {
    // The first case writes to both streams and wants "made" and "said" in that order, so standard
    // error must land in the same output as standard output. In the crash case the shell sends the
    // signal to itself, which must not be mistaken for an ordinary exit status.
    const std::vector<ToolCase> cases = {
        {"exit status and output", "sh", {"-c", "echo made; echo said >&2; exit 3"}, 30, {}, 3, "made\nsaid\n"},
        {"environment", "sh", {"-c", "printf %s \"$VINTOR_STAGE_TEST\""}, 30, {{"VINTOR_STAGE_TEST", "staged"}}, 0,
         "staged"},
        {"cannot start", "/nonexistent/vintor-tool", {}, 30, {}, -1, ""},
        {"crashes", "sh", {"-c", "kill -SEGV $$"}, 30, {}, -1, ""},
        {"runs too long", "sleep", {"20"}, 0.3, {}, -2, ""},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = InstallStage::runTool(c.program, c.arguments, c.seconds, c.environment);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        // The last child would sleep for 20 seconds with a limit of 0.3. Coming back within 10
        // shows that it was not waited for to its end.
        EXPECT_LT(took, 10.0) << c.name;
    }
}

TEST(InstallStage, ReadsTheDesktopEntryGroupOnly) {
    // The wanted group stands between two others that also hold keys. Inside it are Windows line
    // ends, spaces around an equals sign, a commented key and a line with no equals sign, none of
    // which may disturb the result.
    const auto keys = InstallStage::desktopEntry("# a comment\n[Other Group]\nName=Wrong\n\n[Desktop Entry]\r\n"
                                                 "Type=Application\r\nName = Vintorcraft Picture\nName[de]=Bild\n"
                                                 "#Exec=commented\nMimeType=a/b;c/d;\nno equals sign\n"
                                                 "[Desktop Action New]\nExec=other\n");
    // The whole map is compared, so a stray key fails as well: Exec appears only in a comment and
    // in the later group and must be absent. The translated name stays a key of its own and does
    // not replace Name.
    const std::map<std::string, std::string> expected = {{"Type", "Application"},
                                                         {"Name", "Vintorcraft Picture"},
                                                         {"Name[de]", "Bild"},
                                                         {"MimeType", "a/b;c/d;"}};
    EXPECT_EQ(keys, expected);
    // A key before any group header belongs to no group and is dropped.
    EXPECT_TRUE(InstallStage::desktopEntry("Type=Application\n").empty());
}

TEST(InstallStage, SplitsListValuesAtUnescapedSemicolons) {
    // A closing semicolon adds no empty item, and empty items between two semicolons are dropped.
    // An escaped semicolon stays in its item without the backslash, so one\;two;;three; gives
    // "one;two" and "three".
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a/b;c/d;", {"a/b", "c/d"}},
        {"a/b;c/d", {"a/b", "c/d"}},
        {"one\\;two;;three;", {"one;two", "three"}},
        {"", {}},
        {";;", {}},
    };
    for (const auto& [value, items] : cases) EXPECT_EQ(InstallStage::entryList(value), items) << value;
}

TEST(InstallStage, ReadsTheMimePackagesTypesGlobsParentsAliasesAndComment) {
    const auto package = InstallStage::mimePackage(
        R"(<?xml version="1.0"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-own">
    <comment xml:lang="de">Eigenes</comment>
    <comment>Own document</comment>
    <alias type="application/x-own-before"/>
    <sub-class-of type="application/zip"/>
    <glob pattern="*.own"/>
    <glob pattern="*.OWN2"/>
  </mime-type>
  <mime-type type="image/jpeg"><glob pattern="*.jfif"/></mime-type>
</mime-info>)");
    ASSERT_TRUE(package.valid);
    ASSERT_EQ(package.types.size(), 2u);
    EXPECT_EQ(package.types[0].type, "application/x-own");
    // The patterns keep the case they are written in; only the lookup by extension further down
    // ignores it.
    EXPECT_EQ(package.types[0].globs, (std::vector<std::string>{"*.own", "*.OWN2"}));
    EXPECT_EQ(package.types[0].parents, std::vector<std::string>{"application/zip"});
    EXPECT_TRUE(package.types[0].described);
    // The untranslated comment, whichever comes first.
    EXPECT_EQ(package.types[0].comment, "Own document");
    EXPECT_EQ(package.types[0].aliases, std::vector<std::string>{"application/x-own-before"});
    EXPECT_EQ(package.types[1].type, "image/jpeg");
    // The second type has no comment element, so it is not described and its comment is empty.
    EXPECT_FALSE(package.types[1].described);
    EXPECT_TRUE(package.types[1].comment.empty());
    EXPECT_TRUE(package.types[1].aliases.empty());
    EXPECT_TRUE(package.types[1].parents.empty());

    // The lookup ignores case in both directions: own2 finds *.OWN2, and JFIF finds *.jfif.
    const auto* own = InstallStage::typeForExtension(package, "own2");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type, "application/x-own");
    ASSERT_NE(InstallStage::typeForExtension(package, "JFIF"), nullptr);
    EXPECT_EQ(InstallStage::typeForExtension(package, "JFIF")->type, "image/jpeg");
    // The whole extension has to match, so the beginning of "own" finds nothing.
    EXPECT_EQ(InstallStage::typeForExtension(package, "ow"), nullptr);
    // Only patterns in this package count. It names image/jpeg, but for jfif alone, so jpg is not
    // found.
    EXPECT_EQ(InstallStage::typeForExtension(package, "jpg"), nullptr);
}

TEST(InstallStage, RefusesAPackageThatIsNotOneOfTheDesktops) {
    // Each case but the empty one carries an a/b type, so what gets it refused is its namespace,
    // its root element or its broken nesting, not a lack of types.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another namespace", R"(<mime-info xmlns="urn:other"><mime-type type="a/b"/></mime-info>)"},
        {"no namespace", R"(<mime-info><mime-type type="a/b"/></mime-info>)"},
        {"another root",
         R"(<mime-types xmlns="http://www.freedesktop.org/standards/shared-mime-info"><mime-type type="a/b"/></mime-types>)"},
        {"not well-formed",
         R"(<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info"><mime-type type="a/b"></mime-info>)"},
        {"empty", ""},
    };
    for (const auto& [name, xml] : cases) {
        const auto package = InstallStage::mimePackage(xml);
        EXPECT_FALSE(package.valid) << name;
        // A refused package holds no types either, so nothing half read is passed on.
        EXPECT_TRUE(package.types.empty()) << name;
    }
}

TEST(InstallStage, ListsFilesAndLinksUnderAFolder) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    writeText(root / "b/two.txt", "2");
    writeText(root / "a.txt", "1");
    fs::create_directories(root / "empty");
    // The link points nowhere, so it can only be listed as a link and not by following it.
    fs::create_symlink("/nowhere", root / "b/link");
    // The paths are relative to the root and sorted, although b/two.txt was written before a.txt.
    // The empty folder does not appear, since only files and links are listed.
    EXPECT_EQ(InstallStage::filesUnder(root), (std::vector<std::string>{"a.txt", "b/link", "b/two.txt"}));
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(InstallStage::filesUnder(root / "missing").empty());
}

TEST(InstallStage, TheDesktopsValidatorsJudgeTheFiles) {
    const fs::path schema = InstallStage::thisBuild().mimeSchema;
    EXPECT_EQ(InstallStage::validateEntry(desktopDir / "com.vintorcraft.picture.desktop").status, 0);
    EXPECT_EQ(InstallStage::validatePackage(desktopDir / "com.vintorcraft.picture.xml", schema).status, 0);
    // The system's own package is of the same form.
    if (fs::exists("/usr/share/mime/packages/freedesktop.org.xml")) {
        EXPECT_EQ(InstallStage::validatePackage("/usr/share/mime/packages/freedesktop.org.xml", schema).status, 0);
    }

    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // The entry lacks Type and Name, which the desktop entry format requires.
    writeText(root / "broken.desktop", "[Desktop Entry]\nExec=vintorcraft-picture %F\n");
    EXPECT_NE(InstallStage::validateEntry(root / "broken.desktop").status, 0);
    const std::string space = "http://www.freedesktop.org/standards/shared-mime-info";
    // Each body is placed in a proper root element with the right namespace, so it is the body
    // that the validator must object to.
    const std::vector<std::pair<const char*, std::string>> rejected = {
        {"unknown element", R"(<mime-type type="a/b"><extension>own</extension></mime-type>)"},
        {"glob without a pattern", R"(<mime-type type="a/b"><glob/></mime-type>)"},
        {"type that is no media type", R"(<mime-type type="nothing"><glob pattern="*.n"/></mime-type>)"},
        {"no types", ""},
    };
    for (const auto& [name, body] : rejected) {
        writeText(root / "package.xml", "<mime-info xmlns=\"" + space + "\">" + body + "</mime-info>");
        EXPECT_NE(InstallStage::validatePackage(root / "package.xml", schema).status, 0) << name;
    }
    // The same wrapper around a correct body must pass. This shows that the refusals above did not
    // come from the wrapper.
    writeText(root / "package.xml", "<mime-info xmlns=\"" + space +
                                        "\"><mime-type type=\"image/jpeg\"><glob pattern=\"*.jfif\" weight=\"60\"/>"
                                        "</mime-type></mime-info>");
    EXPECT_EQ(InstallStage::validatePackage(root / "package.xml", schema).status, 0);
}

namespace {

// A small project whose install lays out two files, configured in build.
InstallStage::Build smallBuild(const fs::path& root) {
    // The project names no languages, so configuring it needs no compiler.
    writeText(root / "source/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(Staged NONE)\n"
                                              "install(FILES entry.txt DESTINATION share/staged)\n"
                                              "install(PROGRAMS tool.sh DESTINATION bin)\n");
    writeText(root / "source/entry.txt", "entry\n");
    writeText(root / "source/tool.sh", "#!/bin/sh\n");
    // Starts from the settings of the running build, such as its cmake, and changes only the
    // folder. The staged install is then the small project's and not the program's own.
    InstallStage::Build build = InstallStage::thisBuild();
    build.folder = root / "build";
    const auto configured = InstallStage::runTool(
        build.cmake.string(), {"-S", (root / "source").string(), "-B", build.folder.string()}, 120);
    // The output of cmake is shown on failure, because the function still returns the build and
    // the stage made from it would fail later with less to go on.
    EXPECT_EQ(configured.status, 0) << configured.output;
    return build;
}

} // namespace

TEST(InstallStage, StagesTheInstallAndPutsTheManifestBack) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const InstallStage::Build build = smallBuild(root);
    const fs::path manifest = build.folder / "install_manifest.txt";
    const fs::path folder = root / "stage";
    // An older stage in the way is replaced.
    writeText(folder / "left/over.txt", "old");
    // An install writes its manifest into the build folder, where one from a real install may
    // already lie. The first round checks that such a manifest is restored, the second that none
    // is left where there was none. The older stage is in the way in the first round only, since
    // the folder is gone after it.
    for (const bool manifestBefore : {true, false}) {
        SCOPED_TRACE(manifestBefore ? "with a manifest" : "without one");
        if (manifestBefore)
            writeText(manifest, "/usr/local/share/real/install.txt\n");
        else
            fs::remove(manifest);
        {
            // The constructor runs the install and the destructor removes the folder, so
            // everything about the staged files has to be checked inside this block.
            InstallStage::Stage stage(build, folder, 120);
            EXPECT_EQ(stage.status, 0) << stage.log;
            EXPECT_EQ(stage.folder(), folder);
            // These are the paths as installed, without the stage folder in front. The files
            // themselves lie below that folder, as the next check shows.
            EXPECT_EQ(stage.written,
                      (std::vector<std::string>{"/usr/local/bin/tool.sh", "/usr/local/share/staged/entry.txt"}));
            EXPECT_EQ(InstallStage::filesUnder(folder),
                      (std::vector<std::string>{"usr/local/bin/tool.sh", "usr/local/share/staged/entry.txt"}));
            // The path given is relative to the install prefix; the stage adds its folder and
            // usr/local in front.
            EXPECT_EQ(stage.file("share/staged/entry.txt"), folder / "usr/local/share/staged/entry.txt");
            EXPECT_EQ(InstallStage::readText(stage.file("share/staged/entry.txt")), "entry\n");
            const auto mode = fs::status(stage.file("bin/tool.sh")).permissions();
            // The script was written as an ordinary text file, so its permission to run comes from
            // the install rule for programs.
            EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
            if (manifestBefore) {
                EXPECT_EQ(InstallStage::readText(manifest), "/usr/local/share/real/install.txt\n");
            } else {
                EXPECT_FALSE(fs::exists(manifest));
            }
        }
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(InstallStage, AFailedInstallStillRemovesItsFolder) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    InstallStage::Build build = InstallStage::thisBuild();
    // This folder was never configured, so the install has nothing to work from and must fail.
    build.folder = root / "no-build";
    const fs::path folder = root / "stage";
    {
        InstallStage::Stage stage(build, folder, 60);
        EXPECT_NE(stage.status, 0);
        EXPECT_FALSE(stage.log.empty());
        EXPECT_TRUE(stage.written.empty());
        // Even a failed install leaves its folder in place while the stage lives; it goes when the
        // block ends.
        EXPECT_TRUE(fs::exists(folder));
        EXPECT_FALSE(fs::exists(build.folder / "install_manifest.txt"));
    }
    EXPECT_FALSE(fs::exists(folder));
    // An unreadable cmake is a failure of its own.
    build.cmake = root / "no-cmake";
    {
        InstallStage::Stage stage(build, folder, 60);
        // A cmake that cannot be started gives -1, the same status runTool gives for a program it
        // cannot start.
        EXPECT_EQ(stage.status, -1);
    }
    EXPECT_FALSE(fs::exists(folder));
}

// The package installed with the program names both native kinds after the
// program, and the older one still answers to the MIME name it had before.
TEST(InstallStage, ThePackageNamesBothNativeKindsAfterTheProgram) {
    const auto package = InstallStage::mimePackage(InstallStage::readText(desktopDir / "com.vintorcraft.picture.xml"));
    ASSERT_TRUE(package.valid);
    std::vector<std::string> comments, oldAliases;
    // Comments are gathered for the two native types only, so a type missing from the package
    // would leave the list too short and fail the check below.
    for (const auto& type : package.types) {
        if (type.type == "application/x-vintorcraft-vcpic" || type.type == "application/x-vintorcraft-vinpic")
            comments.push_back(type.comment);
        if (type.type == "application/x-vintorcraft-vinpic") oldAliases = type.aliases;
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"Vintorcraft Picture document", "Vintorcraft Picture document"}));
    // The whole list is compared, so the older kind must have this alias and no other.
    EXPECT_EQ(oldAliases, std::vector<std::string>{"application/x-vintor-picture"});
}
