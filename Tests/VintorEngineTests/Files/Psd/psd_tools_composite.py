"""Writes psd-tools' composite of a Photoshop file as an RGBA PNG.

Usage: psd_tools_composite.py FILE.psd OUT.png

Exits with 77 when psd-tools is not installed, so the caller can skip.
"""

import sys

try:
    from psd_tools import PSDImage
except ImportError:
    sys.exit(77)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    psd = PSDImage.open(sys.argv[1])
    # The composite as psd-tools gives it: from the file's merged image.
    image = psd.composite()
    if image is None:
        sys.stderr.write("psd-tools gave no composite\n")
        return 1
    image.convert("RGBA").save(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
