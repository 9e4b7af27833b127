#!/usr/bin/python3
"""Retile job through quarn-cli against the same job in Pillow, same run.

A 4096 by 4096 sheet of 65,536 tiles of 16 by 16 is cut into frames, each
cropped by a border of 2 and laid out 256 per row, and written as one image.
quarn-cli does it with `slice` (to a project) and `sheet`, and in one step
with `sheet --tile`; Pillow with crop and paste. Prints the times (median of the runs) and the ratio, and checks
that both made the same pixels.

usage: retile_bench.py PATH/TO/quarn-cli [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    print("retile_bench: Pillow (python3-pil) is not installed; nothing to compare with")
    sys.exit(0)

SIZE, TILE, BORDER, PER_ROW = 4096, 16, 2, 256


def make_sheet(path):
    # Gradients that differ per tile, so a misplaced tile shows.
    img = Image.new("RGB", (SIZE, SIZE))
    px = img.load()
    for y in range(SIZE):
        for x in range(SIZE):
            px[x, y] = ((x * 7 + y) & 0xFF, (y * 3 + (x >> 4)) & 0xFF, ((x >> 4) ^ (y >> 4)) & 0xFF)
    img.save(path)


def pillow_job(src, dst):
    sheet = Image.open(src)
    sheet.load()
    cols, rows = SIZE // TILE, SIZE // TILE
    inner = TILE - 2 * BORDER
    n = cols * rows
    out = Image.new("RGB", (PER_ROW * inner, ((n - 1) // PER_ROW + 1) * inner), "white")
    for i in range(n):
        x, y = (i % cols) * TILE, (i // cols) * TILE
        tile = sheet.crop((x, y, x + TILE, y + TILE)).crop((BORDER, BORDER, TILE - BORDER, TILE - BORDER))
        out.paste(tile, ((i % PER_ROW) * inner, (i // PER_ROW) * inner))
    out.save(dst)


def cli_job(cli, src, work, dst):
    project = os.path.join(work, "tiles.qrn")
    subprocess.run([cli, "slice", src, "-o", project, "--tile", f"{TILE}x{TILE}"], check=True)
    subprocess.run([cli, "sheet", project, "-o", dst, "--border", str(BORDER), "--per-row", str(PER_ROW)],
                   check=True)


def cli_one_step(cli, src, dst):
    subprocess.run([cli, "sheet", src, "-o", dst, "--tile", f"{TILE}x{TILE}", "--border", str(BORDER),
                    "--per-row", str(PER_ROW)], check=True)


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "sheet.bmp")
        make_sheet(src)
        ours, one, theirs = [], [], []
        for _ in range(runs):
            ours.append(timed(lambda: cli_job(cli, src, work, os.path.join(work, "cli.bmp"))))
            one.append(timed(lambda: cli_one_step(cli, src, os.path.join(work, "one.bmp"))))
            theirs.append(timed(lambda: pillow_job(src, os.path.join(work, "pil.bmp"))))
        a = Image.open(os.path.join(work, "cli.bmp")).convert("RGB")
        b = Image.open(os.path.join(work, "pil.bmp")).convert("RGB")
        c = Image.open(os.path.join(work, "one.bmp")).convert("RGB")
        same = a.size == b.size and a.tobytes() == b.tobytes() and c.tobytes() == b.tobytes()
        t_ours, t_one, t_theirs = statistics.median(ours), statistics.median(one), statistics.median(theirs)
        print(f"Pillow crop + paste:            {t_theirs:.3f} s   (median of {runs}, whole script)")
        print(f"quarn-cli slice, then sheet:    {t_ours:.3f} s   ratio to Pillow {t_ours / t_theirs:.3f}")
        print(f"quarn-cli sheet --tile (1 run): {t_one:.3f} s   ratio to Pillow {t_one / t_theirs:.3f}")
        print(f"same pixels: {'yes' if same else 'NO'}")
        sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
