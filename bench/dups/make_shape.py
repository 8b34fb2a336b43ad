#!/usr/bin/env python3
# Makes a tree of one of the duplicate search's hard shapes (bench/dups/run.sh times them):
#
#   ends8m   200 files of 8 MiB, equal but for their last 16 bytes
#   small16  100,000 files of 16 bytes in 50,000 equal pairs (1,000 folders of 100)
#   pairs50m 200 files of 50 MiB, 50 equal pairs, all with the same first and last 64 KiB
#
#   bench/dups/make_shape.py SHAPE FOLDER
import os
import sys

shape, root = sys.argv[1], sys.argv[2]
os.makedirs(root, exist_ok=True)
MiB = 1 << 20

if shape == "ends8m":
    body = os.urandom(8 * MiB - 16)
    for k in range(200):
        with open(os.path.join(root, f"f{k:03d}"), "wb") as f:
            f.write(body)
            f.write(k.to_bytes(16, "little"))
elif shape == "small16":
    for d in range(1000):
        folder = os.path.join(root, f"d{d:03d}")
        os.makedirs(folder, exist_ok=True)
        for k in range(100):
            pair = (d * 100 + k) // 2
            with open(os.path.join(folder, f"f{k:02d}"), "wb") as f:
                f.write(pair.to_bytes(16, "little"))
elif shape == "pairs50m":
    head, tail = os.urandom(64 * 1024), os.urandom(64 * 1024)
    middle = 50 * MiB - 2 * 64 * 1024
    chunk = os.urandom(MiB)
    for k in range(200):
        content = k // 2 if k < 100 else k  # files 0..99 in 50 pairs, the rest alone
        with open(os.path.join(root, f"f{k:03d}"), "wb") as f:
            f.write(head)
            f.write(content.to_bytes(8, "little"))
            left = middle - 8
            while left > 0:
                n = min(left, MiB)
                f.write(chunk[:n])
                left -= n
            f.write(tail)
else:
    sys.exit(f"unknown shape {shape}")
