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


def main():
    folder, status = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0
    reports = sorted(glob.glob(os.path.join(folder, "*.xml")))
    passed = skipped = 0
    failed = []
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
                skipped += 1
            elif case.get("status") == "run":
                passed += 1
    total = passed + skipped + len(failed)
    print(f"Tests: {total} in all, {passed} passed, {skipped} skipped, {len(failed)} failed")
    for name in failed:
        print(f"  FAILED {name}")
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
