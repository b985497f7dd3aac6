#!/usr/bin/env python3
"""The include order check on made-up include lists and a made-up source tree:
every include that runs back up is refused, every one that runs down passes."""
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
    ("main.cpp", "SelfTest/SelfTest.hpp"),
    ("main.cpp", "App/AppDelegate.hpp"),
    ("SelfTest/QtCheckDriver.cpp", "App/AppDelegate.hpp"),
    ("App/AppDelegate.cpp", "Window/PictureDocument.hpp"),
    ("Window/EditCommands.cpp", "Window/Commands.hpp"),
    ("Window/AdjustCommands.cpp", "Panels/AdjustmentSheet.hpp"),
    ("Panels/AdjustmentSheet.cpp", "Dialogs/SettingsSheet.hpp"),
    ("Panels/Toolbox.cpp", "Canvas/CanvasView.hpp"),
    ("Dialogs/NewGuideDialog.cpp", "Canvas/Rulers.hpp"),
    ("Canvas/CanvasView.cpp", "Controls/Theme.hpp"),
    ("Controls/Controls.cpp", "Shared/Commands/CommandRegistry.hpp"),
    ("Shared/Window/PictureWindowModel.cpp", "Shared/Tools/Tools.hpp"),
    ("Shared/SelfTestShared/BaseChecks.cpp", "Shared/CheckDriver.hpp"),
    ("Shared/Tools/Tools.cpp", "Resources/LatticeHash.hpp"),
    ("Shared/Actions/ActionsCore.cpp", "Shared/Window/PictureWindowModel.hpp"),
    ("Shared/Window/PictureWindowModel.hpp", "Shared/Tools/Tools.hpp"),
    ("Shared/Window/CommandNeeds.cpp", "Shared/ArtboardCommands.hpp"),
    ("Shared/ShortcutList.cpp", "Shared/Tools/Tools.hpp"),
    ("Shared/Tools/Tools.hpp", "Shared/Commands/CommandIds.hpp"),
    ("Shared/Commands/Shortcuts.cpp", "Shared/App/NameOrder.hpp"),
]

# Each runs back up, or reaches a folder the order does not place.
UPWARD = [
    ("App/AppDelegate.cpp", "SelfTest/SelfTest.hpp"),
    ("App/AppDelegate.cpp", "main.cpp"),
    ("Window/FileCommands.cpp", "App/AppDelegate.hpp"),
    ("Dialogs/WarpTextSheet.cpp", "Panels/CharacterPanel.hpp"),
    ("Dialogs/ShortcutListWindow.cpp", "Window/PictureWindowController.hpp"),
    ("Canvas/CanvasView.cpp", "Dialogs/UI.hpp"),
    ("Canvas/CanvasView.cpp", "Panels/Toolbox.hpp"),
    ("Controls/Theme.cpp", "Canvas/CanvasView.hpp"),
    ("Shared/Commands/CommandRegistry.cpp", "Window/Commands.hpp"),
    ("Shared/SelfTestShared/BaseChecks.cpp", "SelfTest/QtCheckDriver.hpp"),
    ("Shared/Tools/Tools.cpp", "Controls/Controls.hpp"),
    ("Window/RootView.cpp", "Develop/DevelopView.hpp"),
    ("Develop/DevelopView.cpp", "Shared/Tools/Tools.hpp"),
    ("Shared/Window/PictureWindowModel.cpp", "Shared/Actions/ActionsCore.hpp"),
    ("Shared/Tools/PerspectiveCrop.cpp", "Shared/ArtboardCommands.hpp"),
    ("Shared/View/CanvasKeys.hpp", "Shared/Tools/Tools.hpp"),
    ("Shared/Commands/Shortcuts.cpp", "Shared/Files/LibraryFiles.hpp"),
    ("Shared/ArtboardCommands.cpp", "Shared/SelfTestShared/CheckDriver.hpp"),
    ("Shared/Tools/Tools.cpp", "Shared/Elsewhere/Thing.hpp"),
]


class IncludeOrderTest(unittest.TestCase):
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
                "Window/FileCommands.cpp": '#include "VintorPicture/Window/Commands.hpp"\n'
                                           '#include "VintorPicture/App/AppDelegate.hpp"\n',
                "Window/Commands.hpp": '#include "VintorPicture/Shared/Commands/CommandRegistry.hpp"\n',
                "App/AppDelegate.hpp": '#include "VintorPicture/Window/Commands.hpp"\n',
                "Shared/Commands/CommandRegistry.hpp": "#pragma once\n",
            }
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = order.main(["include-order", root])
            self.assertEqual(status, 1)
            self.assertEqual(out.getvalue().splitlines(),
                             [os.path.join("Window", "FileCommands.cpp") +
                              ":2: includes App/AppDelegate.hpp: App is above Window"])
            os.remove(os.path.join(root, "Window", "FileCommands.cpp"))
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(order.main(["include-order", root]), 0)

    def test_shared_folders_are_told_by_name(self):
        named = order.refusals([("Shared/Tools/Tools.cpp", 3, "Shared/Window/WindowHosts.hpp"),
                                ("Shared/Commands/Swatches.cpp", 4, "Shared/FrameTool.hpp")])
        self.assertEqual([why for _, _, _, why in named],
                         ["Window is above Tools", "the top of Shared is above Commands"])


if __name__ == "__main__":
    unittest.main()
