#!/usr/bin/env python3
"""Counts every test from the reports the test shards wrote, names each one that
failed, and fails when one failed or a program left no report (it crashed).

    Tests/summary.py <results folder> <ctest status>
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def expected_reports(folder):
    """The report every registered test program was told to write: a program that
    ends early with status 0 (an exit inside a test) writes none and runs no more tests."""
    build = os.path.dirname(os.path.abspath(folder))
    paths = set()
    for testfile in glob.glob(os.path.join(build, "**", "CTestTestfile.cmake"), recursive=True):
        with open(testfile, encoding="utf-8", errors="replace") as f:
            paths.update(re.findall(r'--gtest_output=xml:([^"]+)"', f.read()))
    return sorted(paths)


def skip_reason(case):
    """The message GTEST_SKIP() was given, without the file and line GoogleTest puts first."""
    element = case.find("skipped")
    text = (element.get("message") or element.text or "") if element is not None else ""
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    if lines and re.match(r"^\S+:\d+$", lines[0]):
        lines = lines[1:]
    return lines[0] if lines else "no reason given"


def main():
    folder, status = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0
    reports = sorted(glob.glob(os.path.join(folder, "*.xml")))
    passed = 0
    failed = []
    skipped = []
    for report in reports:
        try:
            root = ET.parse(report).getroot()
        except ET.ParseError:
            failed.append(f"{os.path.basename(report)} (its report is cut short)")
            continue
        for case in root.iter("testcase"):
            name = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None:
                failed.append(name)
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped.append((name, skip_reason(case)))
            elif case.get("status") == "run":
                passed += 1
    total = passed + len(skipped) + len(failed)
    print(f"Tests: {total} in all, {passed} passed, {len(skipped)} skipped, {len(failed)} failed")
    for name in failed:
        print(f"  FAILED {name}")
    for name, reason in skipped:
        print(f"  SKIPPED {name}: {reason}")
    if not reports:
        print("No test reports were written.")
        return 1
    missing = [path for path in expected_reports(folder) if not os.path.exists(path)]
    for path in missing:
        print(f"  NO REPORT {os.path.basename(path)}: its program stopped before its tests were done")
    if missing:
        return 1
    if status != 0 and not failed:
        print("A test program ended without finishing its report (see its output above).")
    return 1 if failed or status != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
