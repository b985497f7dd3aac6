#!/usr/bin/env python3
"""Makes the Photoshop files the PSD opening benchmarks read, into the folder given:

    layered-rle.psd   4000 x 3000, 20 pixel layers in two groups, each with a nested group,
                      written by GIMP (PackBits)
    layered-zip.psd   the same written again by ImageMagick with zip compression (ImageMagick
                      keeps the pixel layers but writes neither the groups nor masks)
    masks-rle.psd     the layered file with a gradient layer mask on every pixel layer (GIMP)
    flat-<mode><bits>.psd  10000 x 8000 merged pictures only (PackBits, no layer records),
                      rgb, cmyk and lab at 8 and 16 bits, written by ImageMagick

The content is plasma clouds from fixed seeds (with transparent corners and gradient masks),
so every run makes the same files and the compression has real work. Files already made by
the same version of this script are kept.

Usage: psd_fixtures.py <folder>
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

LAYERED_W, LAYERED_H, LAYERS = 4000, 3000, 20
FLAT_W, FLAT_H = 10000, 8000
FLATS = [(mode, bits) for mode in ("rgb", "cmyk", "lab") for bits in (8, 16)]
# Debian's own programs; an earlier convert in PATH may be something else.
GIMP = "/usr/bin/gimp-console-2.10"
CONVERT = "/usr/bin/convert"
# Lifts Debian's ImageMagick limits, so the big pictures are made in memory.
MAGICK_POLICY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers", "magick-psd")


def layer_boxes():
    """Each pixel layer's (x, y, w, h), bottom first; the bottom one covers the canvas."""
    boxes = []
    for k in range(LAYERS):
        w = LAYERED_W - (k * 97) % 1600
        h = LAYERED_H - (k * 71) % 1200
        boxes.append(((k * 131) % (LAYERED_W - w + 1), (k * 89) % (LAYERED_H - h + 1), w, h))
    return boxes


# Where each pixel layer goes, bottom first: top level, Group A (Group A1 nested in it),
# top level again, Group B (Group B1 nested in it).
PLACES = ["top"] * 3 + ["A"] * 5 + ["A1"] * 4 + ["top"] + ["B"] * 4 + ["B1"] * 3


def script_fu(rle_path, masks_path):
    """Script-Fu that draws the layered picture, saves it, masks every layer and saves again."""
    lines = [
        "(define vb-layers '())",
        "(define (vb-pixel img parent name x y w h seed)",
        "  (let ((layer (car (gimp-layer-new img w h RGBA-IMAGE name 100 LAYER-MODE-NORMAL))))",
        "    (gimp-image-insert-layer img layer parent 0)",
        "    (gimp-layer-set-offsets layer x y)",
        "    (plug-in-plasma RUN-NONINTERACTIVE img layer seed 2.5)",
        "    (if (> seed 1)",
        "        (begin (gimp-image-select-ellipse img CHANNEL-OP-REPLACE x y w h)",
        "               (gimp-selection-invert img)",
        "               (gimp-drawable-edit-clear layer)",
        "               (gimp-selection-none img)))",
        "    (set! vb-layers (cons (list layer x y w h seed) vb-layers))))",
        "(define (vb-group img parent name)",
        "  (let ((group (car (gimp-layer-group-new img))))",
        "    (gimp-item-set-name group name)",
        "    (gimp-image-insert-layer img group parent 0)",
        "    group))",
        "(define (vb-mask spec)",
        "  (let* ((layer (car spec)) (x (cadr spec)) (y (caddr spec)) (w (cadddr spec))",
        "         (h (car (cddddr spec))) (seed (cadr (cddddr spec)))",
        "         (mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))))",
        "    (gimp-layer-add-mask layer mask)",
        "    (gimp-drawable-edit-gradient-fill mask (if (even? seed) GRADIENT-RADIAL GRADIENT-LINEAR)",
        "                                      0 FALSE 1 0 FALSE (+ x (/ w 2)) (+ y (/ h 2)) (+ x w) (+ y h))))",
        f"(define vb-img (car (gimp-image-new {LAYERED_W} {LAYERED_H} RGB)))",
        "(gimp-context-set-foreground '(0 0 0))",
        "(gimp-context-set-background '(255 255 255))",
        "(gimp-context-set-gradient-fg-bg-rgb)",
        "(define vb-parent 0)",
    ]
    opened = {}
    for k, ((x, y, w, h), place) in enumerate(zip(layer_boxes(), PLACES)):
        if place != "top" and place not in opened:
            outer = {"A": "0", "B": "0", "A1": "vb-group-A", "B1": "vb-group-B"}[place]
            lines.append(f'(define vb-group-{place} (vb-group vb-img {outer} "Group {place}"))')
            opened[place] = True
        parent = "0" if place == "top" else f"vb-group-{place}"
        lines.append(f'(vb-pixel vb-img {parent} "Layer {k + 1}" {x} {y} {w} {h} {k + 1})')

    def save(path):
        # PackBits (1), as GIMP always writes.
        return (f'(file-psd-save RUN-NONINTERACTIVE vb-img (car (gimp-image-get-active-drawable vb-img)) '
                f'"{path}" "{path}" 1 0)')

    lines += [save(rle_path), "(for-each vb-mask vb-layers)", save(masks_path), "(gimp-image-delete vb-img)"]
    return "\n".join(lines)


def run(args, **kwargs):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kwargs)


def gimp_files(folder, scratch):
    rle, masks = os.path.join(scratch, "layered-rle.psd"), os.path.join(scratch, "masks-rle.psd")
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    # A fresh profile, so nobody's own GIMP settings enter.
    env = dict(os.environ, HOME=home, GIMP2_DIRECTORY=os.path.join(home, "gimp"), XDG_CONFIG_HOME=home,
               XDG_CACHE_HOME=home, XDG_DATA_HOME=home)
    run([GIMP, "-i", "-d", "-f", "-n", "-b", script_fu(rle, masks), "-b", "(gimp-quit 0)"], env=env,
        stderr=subprocess.DEVNULL)
    for path in (rle, masks):
        if not os.path.exists(path):
            raise RuntimeError(f"GIMP did not write {os.path.basename(path)}")
        fix_profile_date(path)
        shutil.move(path, os.path.join(folder, os.path.basename(path)))


def fix_profile_date(path):
    """GIMP embeds an sRGB profile made at that moment: its creation date is set to a fixed one,
    so each run writes the same bytes."""
    with open(path, "r+b") as f:
        f.seek(26)
        f.seek(struct.unpack(">I", f.read(4))[0], os.SEEK_CUR)
        end = struct.unpack(">I", f.read(4))[0] + f.tell()
        while f.tell() + 12 <= end:
            kind, ident = struct.unpack(">4sH", f.read(6))
            name = f.read(1)[0]
            f.seek(name + (1 - name % 2), os.SEEK_CUR)  # the name and its pad to even
            size = struct.unpack(">I", f.read(4))[0]
            start = f.tell()
            if kind == b"8BIM" and ident == 1039 and size >= 36:
                f.seek(start + 24)
                f.write(struct.pack(">6H", 2000, 1, 1, 0, 0, 0))
                return
            f.seek(start + size + size % 2)


def read_length(f, psb):
    return struct.unpack(">Q" if psb else ">I", f.read(8 if psb else 4))[0]


def without_layers(source, target, lab):
    """Copies a PSD leaving out its layer records (ImageMagick writes the picture as a layer
    too), so only the merged picture is left to read. ImageMagick writes a Lab picture's
    planes as Photoshop stores Lab but marks the file RGB: lab marks it Lab (mode 9)."""
    with open(source, "rb") as f, open(target, "wb") as out:
        header = f.read(26)
        psb = struct.unpack(">H", header[4:6])[0] == 2
        if lab:
            header = header[:24] + struct.pack(">H", 9)
        out.write(header)
        for _ in range(2):  # colour mode data, image resources
            n = struct.unpack(">I", f.read(4))[0]
            out.write(struct.pack(">I", n) + f.read(n))
        f.seek(read_length(f, psb), os.SEEK_CUR)
        out.write(b"\0" * (8 if psb else 4))
        shutil.copyfileobj(f, out, 1 << 24)


def magick_files(folder, scratch):
    layered = os.path.join(folder, "layered-rle.psd")
    run([CONVERT, layered, "-compress", "Zip", os.path.join(folder, "layered-zip.psd")])
    # One 16-bit picture, then each mode and depth made from it.
    master = os.path.join(scratch, "master.miff")
    run([CONVERT, "-seed", "7", "-size", f"{FLAT_W}x{FLAT_H}", "plasma:fractal", "-depth", "16", master])
    colourspaces = {"rgb": "sRGB", "cmyk": "CMYK", "lab": "Lab"}
    for mode, bits in FLATS:
        written = os.path.join(scratch, "with-layer.psd")
        run([CONVERT, master, "-colorspace", colourspaces[mode], "-depth", str(bits), "-compress", "RLE", written])
        without_layers(written, os.path.join(folder, f"flat-{mode}{bits}.psd"), mode == "lab")
        os.remove(written)


def main():
    folder = sys.argv[1]
    names = ["layered-rle.psd", "layered-zip.psd", "masks-rle.psd"] + [f"flat-{m}{b}.psd" for m, b in FLATS]
    with open(__file__, "rb") as f:
        version = hashlib.sha256(f.read()).hexdigest()
    stamp = os.path.join(folder, "made-by")
    if os.path.exists(stamp) and open(stamp).read() == version and all(
            os.path.exists(os.path.join(folder, n)) for n in names):
        return 0
    for program in (GIMP, CONVERT):
        if not os.path.exists(program):
            print(f"psd_fixtures: {program} is missing, so the PSD benchmarks have no files", file=sys.stderr)
            return 0
    print("Making the PSD benchmark files (GIMP and ImageMagick, a few minutes)...", flush=True)
    os.makedirs(folder, exist_ok=True)
    if os.path.exists(stamp):
        os.remove(stamp)
    try:
        with tempfile.TemporaryDirectory(dir=folder) as scratch:
            # ImageMagick's pixel cache for the big flat pictures goes beside them, not to /tmp.
            os.environ["MAGICK_TEMPORARY_PATH"] = scratch
            os.environ["MAGICK_CONFIGURE_PATH"] = MAGICK_POLICY
            gimp_files(folder, scratch)
            magick_files(folder, scratch)
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        # The other benchmarks still run; the PSD ones say which file is missing.
        print(f"psd_fixtures: the PSD benchmark files could not be made: {e}", file=sys.stderr)
        return 0
    with open(stamp, "w") as f:
        f.write(version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
