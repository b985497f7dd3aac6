#!/usr/bin/env python3
"""The self-check verdict on made-up reports: each reason a run fails, a clean pass,
and a known failure that still fails. The script runs as make selfcheck runs it,
with its own HOME and XDG folders made here."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
VERDICT = os.path.join(HERE, os.pardir, os.pardir, "scripts", "selfcheck-verdict")
HEADER = ["Vintorcraft Picture 1.0 self-test, 2025-01-02 03:04:05 +0000",
          "Linux Debian GNU/Linux 12, 8 cores, 31 GB"]
PRODUCT = "Vintorcraft Picture"


def report(*body, summary=None):
    """A report of the header, the body lines, the timing line and a summary that
    counts the body's checks (or the summary given; "" for none)."""
    oks = sum(1 for line in body if line.startswith("ok    "))
    fails = sum(1 for line in body if line.startswith("FAIL  "))
    if summary is None:
        summary = f"{fails} OF {oks + fails} CHECKS FAILED" if fails else f"ALL CHECKS PASSED ({oks} checks)"
    lines = [*HEADER, "", "== first", *body, "", "Took 12.3 s."]
    if summary:
        lines.append(summary)
    return "\n".join(lines) + "\n"


class VerdictTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        root = self.temp.name
        self.folder = os.path.join(root, "selfcheck")
        self.home = os.path.join(root, "home")
        os.makedirs(self.folder)
        os.makedirs(self.home)
        self.known = os.path.join(root, "known-failures.txt")
        self.write_known("")
        self.env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
        self.env["HOME"] = self.home
        self.env["XDG_CONFIG_HOME"] = os.path.join(root, "config")

    def write_report(self, text):
        with open(os.path.join(self.folder, "report.txt"), "w", encoding="utf-8") as f:
            f.write(text)

    def write_known(self, text):
        with open(self.known, "w", encoding="utf-8") as f:
            f.write(text)

    def verdict(self, status, *extra):
        run = subprocess.run([sys.executable, VERDICT, self.folder, str(status), "--known", self.known, *extra],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        return run.returncode, run.stdout

    def assertFails(self, status, reason, *extra):
        code, out = self.verdict(status, *extra)
        self.assertEqual(code, 1, out)
        self.assertIn(reason, out)
        self.assertIn("selfcheck: FAILED", out)
        return out

    def test_a_clean_pass_passes_and_prints_the_timing_and_the_file_notes(self):
        self.write_report(report("ok    the window opens",
                                 "      could not open broken.png: The file is damaged.",
                                 "      save failed: permission denied",
                                 "      an unrelated note",
                                 "ok    the picture saves"))
        code, out = self.verdict(0)
        self.assertEqual(code, 0, out)
        self.assertIn("Took 12.3 s.", out)
        self.assertIn("could not open broken.png: The file is damaged.", out)
        self.assertIn("save failed: permission denied", out)
        self.assertNotIn("an unrelated note", out)
        self.assertIn("ALL CHECKS PASSED (2 checks)", out)
        self.assertIn("selfcheck: passed", out)

    def test_any_status_but_0_or_1_fails(self):
        cases = [(2, "refused"), (3, "timed out"), (124, "time limit"), (139, "not a self-check result"),
                 (-6, "not a self-check result")]
        self.write_report(report("ok    the window opens"))
        for status, meaning in cases:
            with self.subTest(status=status):
                self.assertIn(meaning, self.assertFails(status, f"status {status} ("))

    def test_a_timed_out_report_fails_and_shows_its_last_line(self):
        self.write_report("\n".join([*HEADER, "", "== first", "ok    the window opens",
                                     "TIMED OUT after 20 minutes"]) + "\n")
        code, out = self.verdict(3)
        self.assertEqual(code, 1, out)
        self.assertIn("TIMED OUT after 20 minutes", out)
        self.assertIn("without a summary line", out)

    def test_a_report_without_its_summary_fails(self):
        cases = {
            "cut short": report("ok    the window opens", summary=""),
            "summary not last": report("ok    the window opens") + "ok    a late check\n",
            "summary misspelt": report("ok    the window opens", summary="ALL CHECKS PASSED"),
            "empty": "",
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.write_report(text)
                self.assertFails(0, "without a summary line")

    def test_a_run_of_no_checks_fails(self):
        cases = [
            (1, report("      not built yet: SelfTest::firstChecks", summary="NO CHECKS RAN")),
            (0, report("      not built yet: SelfTest::firstChecks", summary="ALL CHECKS PASSED (0 checks)")),
        ]
        for status, text in cases:
            with self.subTest(status=status):
                self.write_report(text)
                self.assertFails(status, "ran no checks")

    def test_a_missing_report_fails(self):
        self.assertFails(0, "no report")

    def test_a_summary_that_disagrees_fails(self):
        cases = [
            (0, report("FAIL  the brush paints"), "disagrees with exit status 0"),
            (1, report("ok    the brush paints"), "disagrees with exit status 1"),
            (0, report("ok    the brush paints", summary="ALL CHECKS PASSED (5 checks)"), "1 check lines"),
            (1, report("FAIL  a", "ok    b", summary="2 OF 2 CHECKS FAILED"), "1 of them failed"),
        ]
        self.write_known("a\tnot mended yet\nthe brush paints\tnot mended yet\n")
        for status, text, reason in cases:
            with self.subTest(reason):
                self.write_report(text)
                self.assertFails(status, reason)

    def test_a_failure_not_listed_fails(self):
        self.write_known("the brush paints\tthe tip is not built yet\n")
        self.write_report(report("FAIL  the brush paints", "FAIL  the eraser erases (0x00000000)"))
        code, out = self.verdict(1)
        self.assertEqual(code, 1, out)
        self.assertIn("not among the known ones: the eraser erases (0x00000000)", out)
        self.assertNotIn("known ones: the brush paints", out)

    def test_a_listed_text_must_match_exactly(self):
        self.write_known("the brush paints\tthe tip is not built yet\n")
        self.write_report(report("FAIL  the brush paints (3 px)"))
        self.assertFails(1, "not among the known ones: the brush paints (3 px)")

    def test_a_listed_failure_that_still_fails_passes(self):
        self.write_known("# a comment\n\nthe brush paints\tthe tip is not built yet\n")
        cases = {
            "fails only": report("ok    the window opens", "FAIL  the brush paints"),
            # The same text judged twice, once well: it still fails.
            "fails once of two": report("ok    the brush paints", "FAIL  the brush paints"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.write_report(text)
                code, out = self.verdict(1)
                self.assertEqual(code, 0, out)
                self.assertIn("known failure: the brush paints (the tip is not built yet)", out)

    def test_a_listed_text_that_now_only_passes_fails(self):
        self.write_known("the brush paints\tthe tip is not built yet\nthe later area\tnot run here\n")
        self.write_report(report("ok    the brush paints"))
        code, out = self.verdict(0)
        self.assertEqual(code, 1, out)
        self.assertIn("now passes; take it off the list: the brush paints", out)
        # A listed check the run never reached is no reason to fail.
        self.assertNotIn("the later area", out)

    def test_a_malformed_list_is_refused(self):
        self.write_report(report("ok    the window opens"))
        for text in ["the brush paints\n", "the brush paints\t\n", "\tno text\n", "a\tone\na\ttwo\n"]:
            with self.subTest(text):
                self.write_known(text)
                code, out = self.verdict(0)
                self.assertEqual(code, 2, out)

    def test_a_product_folder_in_the_users_own_folders_fails(self):
        self.write_report(report("ok    the window opens"))
        cases = [
            ("XDG_CONFIG_HOME", os.path.join(self.env["XDG_CONFIG_HOME"], PRODUCT)),
            (None, os.path.join(self.home, ".local", "share", PRODUCT)),
            (None, os.path.join(self.home, ".cache", PRODUCT)),
            (None, os.path.join(self.home, ".local", "state", PRODUCT)),
            (None, os.path.join(self.home, ".local", "share", "applications", "com.vintorcraft.picture.desktop")),
        ]
        for _, path in cases:
            with self.subTest(path):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if path.endswith(".desktop"):
                    open(path, "w").close()
                else:
                    os.makedirs(path)
                self.assertFails(0, f"wrote into the user's own folders: {path}")
                if os.path.isdir(path):
                    os.rmdir(path)
                else:
                    os.remove(path)
        # A relative XDG_DATA_HOME is not a folder; the default under HOME is.
        self.env["XDG_DATA_HOME"] = "relative"
        path = os.path.join(self.home, ".local", "share", PRODUCT)
        os.makedirs(path)
        self.assertFails(0, path)

    def test_a_folder_left_from_before_the_run_counts_only_when_the_run_wrote_into_it(self):
        self.write_report(report("ok    the window opens"))
        product = os.path.join(self.env["XDG_CONFIG_HOME"], PRODUCT)
        os.makedirs(os.path.join(product, "inner"))
        since = time.time() + 5
        code, out = self.verdict(0, "--since", str(since))
        self.assertEqual(code, 0, out)
        settings = os.path.join(product, "inner", "defaults.json")
        open(settings, "w").close()
        os.utime(settings, (since + 1, since + 1))
        self.assertFails(0, product, "--since", str(since))


if __name__ == "__main__":
    unittest.main(verbosity=2)
