"""Rows of bench/peers for the area generators: Voronoi polygons of an
origin file over the view, against scipy's Voronoi bounded by four far
points, the cells that reach beyond the frame cut to it, writing the same
BNA file; and the dissolve of a grid of cells into blocks, against
shapely's union of each block writing a BNA file and a dBASE table."""
import os
import random
import struct

import maps
from _common import HEADER, PYTHON, conversion_section, open_section, run_program, section, write_dbf, write_python

FRAME = (0.0, 0.0, 1000.0, 1000.0)
# The program's full-view frame: the view with half a percent of its width
# beyond each side.
CUT_FRAME = (-5.0, -5.0, 1005.0, 1005.0)
HERE = os.path.dirname(os.path.abspath(__file__))


def single(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def ring_areas(path, digits=None):
    """The count of records of a BNA file of closed rings and the sum of
    their areas (pure Python: the bench's interpreter need not have numpy);
    with digits, each coordinate is first held as a single and rounded to
    that many significant digits, as the program's map writer has it."""
    count, total, area, last = 0, 0.0, 0.0, None
    with open(path, newline="") as f:
        for line in f:
            if line.startswith('"'):
                count += 1
                total += abs(area)
                area, last = 0.0, None
                continue
            x, y = (float(v) if digits is None else float("%.*g" % (digits, single(float(v)))) for v in line.split(","))
            if last:
                area += (last[0] * y - x * last[1]) / 2
            last = (x, y)
    return count, total + abs(area)


def same_rings(folder, ours, theirs, digits=None):
    """Whether two BNA files hold as many rings covering the same area (the
    coordinates of both rounded to digits significant digits, if given)."""
    (n, a), (m, b) = ring_areas(os.path.join(folder, ours), digits), ring_areas(os.path.join(folder, theirs), digits)
    apart = abs(a - b) / max(a, 1e-300)
    return ("same %d rings" % n if n == m else "RINGS DIFFER (%d against %d)" % (n, m)) + \
        (", area equal" if apart <= 1e-6 else ", AREA APART (%.1e)" % apart)

VORONOI_PEER = """
import os, sys
sys.path.insert(0, sys.argv[6])
import numpy as np
from scipy.spatial import Voronoi
from _peerlib import bna_records, put_in_place
n = int(sys.argv[1])
xmin, ymin, xmax, ymax = (float(v) for v in sys.argv[2:6])
raw = open("ORIGS001.DBF", "rb").read()
head = int.from_bytes(raw[8:10], "little")
rows = np.frombuffer(raw, dtype=[("del", "S1"), ("label", "S8"), ("x", "S12"), ("y", "S12")], count=n, offset=head)
labels = [label.decode() for label in np.char.strip(rows["label"])]
p = np.stack([rows["x"].astype(np.float64), rows["y"].astype(np.float64)], axis=1)
# Four far points bound every cell; the cells that reach beyond the frame are
# then cut to it side by side.
cx, cy, reach = (xmin + xmax) / 2, (ymin + ymax) / 2, 10 * max(xmax - xmin, ymax - ymin)
far = np.array([[cx - reach, cy - reach], [cx + reach, cy - reach], [cx + reach, cy + reach], [cx - reach, cy + reach]])
v = Voronoi(np.concatenate([p, far]))
vertices = v.vertices
outside = (vertices[:, 0] < xmin) | (vertices[:, 0] > xmax) | (vertices[:, 1] < ymin) | (vertices[:, 1] > ymax)
def cut(ring, axis, limit, keep_below):
    inside = ring[:, axis] <= limit if keep_below else ring[:, axis] >= limit
    out = []
    for k in range(len(ring)):
        a, b = ring[k - 1], ring[k]
        if inside[k] != inside[k - 1]:
            t = (limit - a[axis]) / (b[axis] - a[axis])
            out.append(a + t * (b - a))
        if inside[k]:
            out.append(b)
    return np.array(out)
def cells(first, last):
    rings = []
    for k in range(first, last):
        region = v.regions[v.point_region[k]]
        ring = vertices[region]
        if outside[region].any():
            for axis, limit, below in ((0, xmin, False), (0, xmax, True), (1, ymin, False), (1, ymax, True)):
                ring = cut(ring, axis, limit, below)
        rings.append(np.concatenate([ring, ring[:1]]))
    return bna_records(labels[first:last], rings)
out = [cells(0, n)]
with open("peer.bna.work", "w", newline="") as f:
    f.write("".join(out))
put_in_place("peer.bna.work", "peer.bna")
"""


def voronoi_row(n):
    def setup(folder):
        rnd = random.Random(1)
        xs = [rnd.uniform(FRAME[0], FRAME[2]) for _ in range(n)]
        ys = [rnd.uniform(FRAME[1], FRAME[3]) for _ in range(n)]
        write_dbf(os.path.join(folder, "ORIGS001.DBF"), [("LABEL", "C", 8, 0), ("X", "N", 12, 3), ("Y", "N", 12, 3)],
                  [[f"O{k}" for k in range(n)], xs, ys])
        write_python(folder, "peer.py", VORONOI_PEER)

    def log(folder):
        xmin, ymin, xmax, ymax = FRAME
        return (HEADER + open_section("open origin file", "ORIGS001.DBF", folder) +
                section("VIEW", [("VIEW OPTION:", "zoom in and erase"), ("X-MINIMUM:", "%g" % xmin),
                                 ("Y-MINIMUM:", "%g" % ymin), ("X-MAXIMUM:", "%g" % xmax),
                                 ("Y-MAXIMUM:", "%g" % ymax), ("REFERENCE:", ["[Manual Zoom In]", ""])]) +
                section("TESSELLATION", [("TESSELLATION OPTION:", "voronoi origins"),
                                         ("TESSELLATION FRAME OPTION:", "FULL VIEW"),
                                         ("OUTPUT FOLDER BNA-FILE:", folder + "/"),
                                         ("OUTPUT FILENAME BNA-FILE:", "cells.bna")]))

    return dict(kernel="Voronoi polygons", size=f"{n} origins", setup=setup, log=log,
                peer="scipy Voronoi, edge cells cut, rings formatted whole", needs=["numpy", "scipy"],
                command=lambda folder: [PYTHON, "peer.py", str(n)] + [str(v) for v in CUT_FRAME] + [HERE],
                check=lambda folder: same_rings(folder, "cells.bna", "peer.bna"),
                clean=["cells.bna", "peer.bna"],
                writes=(f"the {n} cells clipped to the view as cells.bna",
                        f"the {n} cells clipped to the same frame as peer.bna"))


DISSOLVE_PEER = """
import os, sys
from multiprocessing import Pool
sys.path.insert(0, sys.argv[1])
import numpy as np
from shapely.geometry import Polygon
from shapely.ops import unary_union
from _peerlib import bna_records, put_in_place, read_bna, write_dbf
names, ids, counts, xy = read_bna("cells.bna")
first = np.concatenate([[0], np.cumsum(counts)[:-1]])
blocks = {}
for k, block in enumerate(ids):
    blocks.setdefault(block, []).append(Polygon(xy[first[k]:first[k] + counts[k]]))
keys = list(blocks)
def union(first, last):
    names, rings, labels, sizes = [], [], [], []
    for block in keys[first:last]:
        merged = unary_union(blocks[block])
        for part in getattr(merged, "geoms", [merged]):
            for ring in [part.exterior] + list(part.interiors):
                names.append(block.decode())
                rings.append(np.asarray(ring.coords))
            labels.append(block)
            sizes.append(part.area)
    return bna_records(names, rings), labels, sizes
# The blocks shared out over a process per core (shapely holds the
# interpreter's lock), each part's text made where it is worked out.
cores = os.cpu_count()
bounds = [len(keys) * p // (4 * cores) for p in range(4 * cores + 1)]
with Pool(cores) as pool:
    parts = pool.starmap(union, zip(bounds[:-1], bounds[1:]))
with open("peer.bna.work", "w", newline="") as f:
    f.write("".join(text for text, _, _ in parts))
put_in_place("peer.bna.work", "peer.bna")
labels = [label for _, part, _ in parts for label in part]
sizes = [size for _, _, part in parts for size in part]
write_dbf("peer001.DBF.work", [("LABEL", "C", 32, 0, np.array(labels, dtype="S32")),
                                ("SIZE", "N", 16, 0, np.array(sizes))])
put_in_place("peer001.DBF.work", "peer001.DBF")
"""


def write_blocks(path, grid, block):
    """The cells of maps.write_bna, each with the name of its block of
    `block` x `block` cells as second name."""
    with open(path, "w", newline="") as out:
        for r in range(grid):
            for c in range(grid):
                ring = maps.cell_ring(r, c)
                out.write('"cell %d-%d","B%d",%d\r\n' % (r, c, (r // block) * (grid // block) + c // block, len(ring)))
                out.write("".join("%d,%d\r\n" % p for p in ring))


def dissolve_row(grid, block):
    def setup(folder):
        write_blocks(os.path.join(folder, "cells.bna"), grid, block)
        write_python(folder, "peer.py", DISSOLVE_PEER)
        run_program(folder, HEADER + conversion_section("bna -> quorvan", folder, "cells.bna", "cells.006").replace(
            "# END FILE CONVERSION", "     # OBJECT TYPE:\r\n        polygon\r\n# END FILE CONVERSION"))

    def log(folder):
        return (HEADER + open_section("open map file", "cells.006", folder) +
                section("DISSOLVE", [("DISSOLVE OPTION:", "boundaries"), ("DISSOLVE FIELD:", "LABEL2"),
                                     ("OUTPUT FOLDER:", folder + "/"), ("OUTPUT FILE:", "diss.006")]))

    here = os.path.dirname(os.path.abspath(__file__))
    blocks = (grid // block) ** 2
    return dict(kernel="dissolve", size=f"{grid * grid:,} cells into {blocks}", setup=setup, log=log,
                peer="shapely union of each block on all cores, rings formatted whole", needs=["numpy", "shapely"],
                command=lambda folder: [PYTHON, "peer.py", here],
                clean=["diss.00%d" % k for k in range(1, 7)] + ["DISS0001.DBF", "peer.bna", "peer001.DBF"],
                writes=(f"the map file set diss.001-.006 of the {blocks} blocks and DISS0001.DBF",
                        f"the {blocks} blocks' rings as peer.bna and peer001.DBF (label, size)"))


def rows():
    return [voronoi_row(10000), voronoi_row(100000), dissolve_row(maps.GRID, 10)]
