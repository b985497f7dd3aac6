#!/usr/bin/python3
"""Peer: psd-tools opening a Photoshop file with every pixel layer as an array (and, with
"masks", every layer mask as an array too). Only the reading is timed, inside Python, so the
interpreter's start-up is not counted against it.

Usage: peer_psd_tools <file> <layers|masks> [--reps N] [--threads T]; prints seconds=<median> layers=<n>.
"""
import statistics
import sys
import time


def open_all(path, masks):
    from psd_tools import PSDImage

    psd = PSDImage.open(path)
    layers = 0
    for layer in psd.descendants():
        if layer.kind != "pixel":
            continue
        pixels = layer.numpy()
        if pixels is None:
            raise RuntimeError(f"layer {layer.name} gave no pixels")
        if masks and layer.mask is not None and layer.numpy("mask") is None:
            raise RuntimeError(f"layer {layer.name} gave no mask")
        layers += 1
    return layers


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("layers", "masks"):
        print(__doc__, file=sys.stderr)
        return 2
    path, masks = sys.argv[1], sys.argv[2] == "masks"
    options = dict(zip(sys.argv[3::2], sys.argv[4::2]))
    reps = max(1, int(options.get("--reps", "5")))
    try:
        import psd_tools  # noqa: F401
    except ImportError:
        print("python3-psd-tools is not installed", file=sys.stderr)
        return 1
    times = []
    layers = 0
    # One more run than asked, the first only warming up, as the other peers do.
    for rep in range(reps + 1):
        start = time.perf_counter()
        layers = open_all(path, masks)
        seconds = time.perf_counter() - start
        if rep:
            times.append(seconds)
    print(f"seconds={statistics.median(times)} layers={layers}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
