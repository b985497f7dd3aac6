#!/usr/bin/env python3
"""The include order check on made-up include lists and made-up source trees of
the application and the engine: every include that runs back up is refused,
every one that runs down passes, and every include form names its file."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, os.pardir, os.pardir, "scripts", "include-order")
loader = importlib.machinery.SourceFileLoader("include_order", SCRIPT)
spec = importlib.util.spec_from_loader("include_order", loader)
order = importlib.util.module_from_spec(spec)
loader.exec_module(order)

# (including file, included header): each runs down the order, or stays in its folder.
DOWNWARD = [
    ("VintorPicture/main.cpp", "VintorPicture/SelfTest/SelfTest.hpp"),
    ("VintorPicture/main.cpp", "VintorPicture/App/AppDelegate.hpp"),
    ("VintorPicture/SelfTest/QtCheckDriver.cpp", "VintorPicture/App/AppDelegate.hpp"),
    ("VintorPicture/App/AppDelegate.cpp", "VintorPicture/Window/PictureDocument.hpp"),
    ("VintorPicture/Window/EditCommands.cpp", "VintorPicture/Window/Commands.hpp"),
    ("VintorPicture/Window/AdjustCommands.cpp", "VintorPicture/Panels/AdjustmentSheet.hpp"),
    ("VintorPicture/Panels/AdjustmentSheet.cpp", "VintorPicture/Dialogs/SettingsSheet.hpp"),
    ("VintorPicture/Panels/Toolbox.cpp", "VintorPicture/Canvas/CanvasView.hpp"),
    ("VintorPicture/Dialogs/NewGuideDialog.cpp", "VintorPicture/Canvas/Rulers.hpp"),
    ("VintorPicture/Canvas/CanvasView.cpp", "VintorPicture/Controls/Theme.hpp"),
    ("VintorPicture/Controls/Controls.cpp", "VintorPicture/Shared/Commands/CommandRegistry.hpp"),
    ("VintorPicture/Shared/Window/PictureWindowModel.cpp", "VintorPicture/Shared/Tools/Tools.hpp"),
    ("VintorPicture/Shared/SelfTestShared/BaseChecks.cpp", "VintorPicture/Shared/CheckDriver.hpp"),
    ("VintorPicture/Shared/Tools/Tools.cpp", "VintorPicture/Resources/LatticeHash.hpp"),
    ("VintorPicture/Shared/Actions/ActionLibrary.cpp", "VintorPicture/Shared/Window/PictureWindowModel.hpp"),
    ("VintorPicture/Shared/Window/PictureWindowModel.hpp", "VintorPicture/Shared/Tools/Tools.hpp"),
    ("VintorPicture/Shared/Window/CommandNeeds.cpp", "VintorPicture/Shared/Artboards.hpp"),
    ("VintorPicture/Shared/ShortcutList.cpp", "VintorPicture/Shared/Tools/Tools.hpp"),
    ("VintorPicture/Shared/Tools/Tools.hpp", "VintorPicture/Shared/Commands/CommandIds.hpp"),
    ("VintorPicture/Shared/Commands/Shortcuts.cpp", "VintorPicture/Shared/App/NameOrder.hpp"),
    ("VintorPicture/Window/Commands.cpp", "VintorEngine/Files/ImageFiles.hpp"),
    ("VintorEngine/Files/Gif.cpp", "VintorEngine/Render/Compositor.hpp"),
    ("VintorEngine/Files/Psd/PsdTree.cpp", "VintorEngine/Model/Layers.hpp"),
    ("VintorEngine/Edit/Merge.cpp", "VintorEngine/Vector/TextRender.hpp"),
    ("VintorEngine/Render/Compositor.cpp", "VintorEngine/Model/Layers.hpp"),
    ("VintorEngine/Model/Layers.hpp", "VintorEngine/Pixels/Blend.hpp"),
    ("VintorEngine/Develop/Render.cpp", "VintorEngine/Core/Allocation.hpp"),
    ("VintorEngine/Adjust/Tonal.hpp", "VintorEngine/Filters/Filters.hpp"),
    ("VintorEngine/Pixels/Apply.hpp", "VintorEngine/Core/Tiles.hpp"),
    ("VintorEngine/Files/Native/VintorFile.cpp", "VintorEngine/Files/ImageFiles.hpp"),
    ("VintorEngine/Files/Open/SmartDecode.cpp", "VintorEngine/Files/Pdf/PdfPages.hpp"),
    ("VintorEngine/Files/Open/SmartDecode.cpp", "VintorEngine/Files/Svg/SvgRender.hpp"),
    ("VintorEngine/Files/Psd/Psd.cpp", "VintorEngine/Files/Native/VintorFile.hpp"),
    ("VintorEngine/Files/Pdf/PdfPages.cpp", "VintorEngine/Files/Native/VintorFile.hpp"),
    ("VintorEngine/Files/Svg/SvgTree.cpp", "VintorEngine/Files/ImageFiles.hpp"),
    ("VintorEngine/Core/Text.cpp", "VintorBase/UTF8.hpp"),
    ("VintorRelease/UpdateVerify.cpp", "VintorBase/Base64.hpp"),
    ("VintorRelease/UpdateVerify.cpp", "VintorPlatform/SafeFile.hpp"),
    ("VintorPicture/App/AppDelegate.cpp", "VintorRelease/Release.hpp"),
]

# Each runs back up, or reaches a folder the order does not place.
UPWARD = [
    ("VintorPicture/App/AppDelegate.cpp", "VintorPicture/SelfTest/SelfTest.hpp"),
    ("VintorPicture/App/AppDelegate.cpp", "VintorPicture/main.cpp"),
    ("VintorPicture/Window/FileCommands.cpp", "VintorPicture/App/AppDelegate.hpp"),
    ("VintorPicture/Dialogs/WarpTextSheet.cpp", "VintorPicture/Panels/CharacterPanel.hpp"),
    ("VintorPicture/Dialogs/ShortcutListWindow.cpp", "VintorPicture/Window/PictureWindowController.hpp"),
    ("VintorPicture/Canvas/CanvasView.cpp", "VintorPicture/Dialogs/UI.hpp"),
    ("VintorPicture/Canvas/CanvasView.cpp", "VintorPicture/Panels/Toolbox.hpp"),
    ("VintorPicture/Controls/Theme.cpp", "VintorPicture/Canvas/CanvasView.hpp"),
    ("VintorPicture/Shared/Commands/CommandRegistry.cpp", "VintorPicture/Window/Commands.hpp"),
    ("VintorPicture/Shared/SelfTestShared/BaseChecks.cpp", "VintorPicture/SelfTest/QtCheckDriver.hpp"),
    ("VintorPicture/Shared/Tools/Tools.cpp", "VintorPicture/Controls/Controls.hpp"),
    ("VintorPicture/Window/RootView.cpp", "VintorPicture/Develop/DevelopView.hpp"),
    ("VintorPicture/Develop/DevelopView.cpp", "VintorPicture/Shared/Tools/Tools.hpp"),
    ("VintorPicture/Shared/Window/PictureWindowModel.cpp", "VintorPicture/Shared/Actions/ActionRecorder.hpp"),
    ("VintorPicture/Shared/Tools/PerspectiveCrop.cpp", "VintorPicture/Shared/Artboards.hpp"),
    ("VintorPicture/Shared/View/CanvasKeys.hpp", "VintorPicture/Shared/Tools/Tools.hpp"),
    ("VintorPicture/Shared/Commands/Shortcuts.cpp", "VintorPicture/Shared/Files/LibraryFiles.hpp"),
    ("VintorPicture/Shared/Artboards.cpp", "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"),
    ("VintorPicture/Shared/Tools/Tools.cpp", "VintorPicture/Shared/Elsewhere/Thing.hpp"),
    ("VintorEngine/Model/Document.cpp", "VintorEngine/Render/Compositor.hpp"),
    ("VintorEngine/Model/Document.cpp", "VintorEngine/Files/ImageFiles.hpp"),
    ("VintorEngine/Model/Document.cpp", "VintorEngine/Edit/LayerMasks.hpp"),
    ("VintorEngine/Render/SmartObjects.cpp", "VintorEngine/Files/Psd/Psd.hpp"),
    ("VintorEngine/Files/Pdf/PdfPages.cpp", "VintorEngine/Files/Open/SmartDecode.hpp"),
    ("VintorEngine/Files/Gif.cpp", "VintorEngine/Files/Native/VintorFile.hpp"),
    ("VintorEngine/Files/ImageFiles.cpp", "VintorEngine/Files/Psd/Psd.hpp"),
    ("VintorEngine/Files/Native/Zip.cpp", "VintorEngine/Files/Svg/SvgTree.hpp"),
    ("VintorEngine/Files/Svg/SvgTree.cpp", "VintorEngine/Files/Psd/PsdReader.hpp"),
    ("VintorEngine/Files/Elsewhere/Thing.cpp", "VintorEngine/Files/ImageFiles.hpp"),
    ("VintorEngine/Pixels/Impasto.hpp", "VintorEngine/Model/Layers.hpp"),
    ("VintorEngine/Filters/Filters.hpp", "VintorEngine/Adjust/Adjustments.hpp"),
    ("VintorEngine/Core/Text.cpp", "VintorEngine/Pixels/Blend.hpp"),
    ("VintorEngine/Stray/Thing.cpp", "VintorEngine/Core/Text.hpp"),
    ("VintorEngine/Core/Text.cpp", "VintorEngine/Stray/Thing.hpp"),
    ("VintorEngine/Engine.cpp", "VintorEngine/Core/Text.hpp"),
    ("VintorRelease/UpdateFeed.cpp", "VintorEngine/Core/JSON.hpp"),
    ("VintorEngine/Core/Text.cpp", "VintorPicture/Shared/CheckDriver.hpp"),
    ("VintorBase/Base64.cpp", "VintorPlatform/Memory.hpp"),
    ("VintorPlatform/Memory.cpp", "VintorEngine/Core/Numbers.hpp"),
    ("VintorOther/Thing.cpp", "VintorBase/Base64.hpp"),
]


# (including file, include as written, quoted, the file it names relative to Sources).
FORMS = [
    ("VintorPicture/App/AppDelegate.cpp", "VintorPicture/Window/Commands.hpp", True,
     "VintorPicture/Window/Commands.hpp"),
    ("VintorPicture/App/AppDelegate.cpp", "VintorPicture/Window/Commands.hpp", False,
     "VintorPicture/Window/Commands.hpp"),
    ("VintorPicture/App/AppDelegate.cpp", "VintorEngine/Core/Text.hpp", False, "VintorEngine/Core/Text.hpp"),
    ("VintorEngine/Model/Document.cpp", "../Render/Compositor.hpp", True, "VintorEngine/Render/Compositor.hpp"),
    ("VintorEngine/Files/Psd/PsdTree.cpp", "../../Model/Layers.hpp", True, "VintorEngine/Model/Layers.hpp"),
    ("VintorEngine/Model/Document.cpp", "VintorEngine/Core/../Render/Compositor.hpp", True,
     "VintorEngine/Render/Compositor.hpp"),
    ("VintorEngine/Model/Document.cpp", "Layers.hpp", True, "VintorEngine/Model/Layers.hpp"),
    ("VintorEngine/Model/Document.cpp", "nlohmann/json.hpp", False, None),
    ("VintorEngine/Model/Document.cpp", "cairo.h", False, None),
    ("VintorEngine/Model/Document.cpp", "../../../Tests/Support/Temp.hpp", True, None),
]


class IncludeOrderTest(unittest.TestCase):
    def test_every_include_form_names_its_file(self):
        for path, header, quoted, named in FORMS:
            with self.subTest(path=path, header=header, quoted=quoted):
                self.assertEqual(order.resolved(path, header, quoted), named)

    def test_downward_includes_pass(self):
        for path, header in DOWNWARD:
            with self.subTest(path=path, header=header):
                self.assertEqual(order.refusals([(path, 1, header)]), [])

    def test_upward_includes_are_refused(self):
        for path, header in UPWARD:
            with self.subTest(path=path, header=header):
                refused = order.refusals([(path, 7, header)])
                self.assertEqual([(p, line, h) for p, line, h, _ in refused], [(path, 7, header)])

    def test_only_the_wrong_includes_of_a_list_are_named(self):
        listing = [(path, n, header) for n, (path, header) in enumerate(DOWNWARD + UPWARD, 1)]
        named = [(p, h) for p, _, h, _ in order.refusals(listing)]
        self.assertEqual(named, UPWARD)

    def test_a_tree_with_an_upward_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "VintorPicture/Window/FileCommands.cpp": '#include "VintorPicture/Window/Commands.hpp"\n'
                                                         '#include "VintorPicture/App/AppDelegate.hpp"\n',
                "VintorPicture/Window/Commands.hpp":
                    '#include <VintorPicture/Shared/Commands/CommandRegistry.hpp>\n',
                "VintorPicture/App/AppDelegate.hpp": '#include "../Window/Commands.hpp"\n',
                "VintorPicture/Shared/Commands/CommandRegistry.hpp": '#include <VintorEngine/Model/Layers.hpp>\n',
                "VintorEngine/Model/Layers.hpp": '#include "../Pixels/Blend.hpp"\n',
                "VintorEngine/Model/Document.cpp": '#include <VintorEngine/Render/Compositor.hpp>\n'
                                                   '#include "Layers.hpp"\n',
                "VintorEngine/Pixels/Blend.hpp": '#include "VintorEngine/Pixels/../Model/Selection.hpp"\n',
                "VintorEngine/Render/Compositor.hpp": '#include "VintorEngine/Model/Layers.hpp"\n',
            }
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = order.main(["include-order", root])
            self.assertEqual(status, 1)
            self.assertEqual(out.getvalue().splitlines(), [
                "VintorEngine/Model/Document.cpp:1: includes VintorEngine/Render/Compositor.hpp: "
                "Render is above Model",
                "VintorEngine/Pixels/Blend.hpp:1: includes VintorEngine/Model/Selection.hpp: Model is above Pixels",
                "VintorPicture/Window/FileCommands.cpp:2: includes VintorPicture/App/AppDelegate.hpp: "
                "App is above Window",
            ])
            for path in ("VintorPicture/Window/FileCommands.cpp", "VintorEngine/Model/Document.cpp",
                         "VintorEngine/Pixels/Blend.hpp"):
                os.remove(os.path.join(root, path))
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(order.main(["include-order", root]), 0)

    def test_shared_folders_are_told_by_name(self):
        named = order.refusals([
            ("VintorPicture/Shared/Tools/Tools.cpp", 3, "VintorPicture/Shared/Window/WindowHosts.hpp"),
            ("VintorPicture/Shared/Commands/Swatches.cpp", 4, "VintorPicture/Shared/FrameTool.hpp")])
        self.assertEqual([why for _, _, _, why in named],
                         ["Window is above Tools", "the top of Shared is above Commands"])

    def test_files_folders_are_told_by_name(self):
        named = order.refusals([
            ("VintorEngine/Files/Psd/PsdLoader.cpp", 5, "VintorEngine/Files/Open/SmartDecode.hpp"),
            ("VintorEngine/Files/Gif.cpp", 9, "VintorEngine/Files/Native/VintorFile.hpp")])
        self.assertEqual([why for _, _, _, why in named],
                         ["Open is above Psd", "Native is above the top of Files"])


if __name__ == "__main__":
    unittest.main()
