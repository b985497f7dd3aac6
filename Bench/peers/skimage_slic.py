"""SLIC of scikit-image on a working image of L*a*b* cells; prints seconds=<median> regions=<n>.

Usage: skimage_slic.py <float32 file, h x w x 3> <w> <h> <segments> <reps>
"""
import statistics
import sys
import time

import numpy as np
from skimage.segmentation import slic


def main():
    path, w, h, segments, reps = sys.argv[1], *map(int, sys.argv[2:6])
    lab = np.fromfile(path, dtype=np.float32).reshape(h, w, 3)
    times = []
    regions = 0
    # One more run than asked, the first only warming up, as the other peers do.
    for rep in range(reps + 1):
        start = time.perf_counter()
        labels = slic(lab, n_segments=segments, compactness=12, max_num_iter=6, convert2lab=False,
                      enforce_connectivity=True, start_label=0, channel_axis=-1)
        seconds = time.perf_counter() - start
        if rep:
            times.append(seconds)
        regions = int(labels.max()) + 1
    print(f"seconds={statistics.median(times)} regions={regions}", flush=True)


if __name__ == "__main__":
    main()
