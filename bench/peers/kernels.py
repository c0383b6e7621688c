"""Rows of bench/peers for the table, import and model kernels: the airline
table with its sort indexes, the location file load, the BNA line import,
the calibrated doubly constrained gravity model, the network distance table
and the convex hulls of groups."""
import array
import json
import math
import os
import sys

from _common import (HEADER, PYTHON, conversion_section, open_section, reply, run_program, section, write_dbf,
                     write_python)
from areas import same_rings
from imports import LINE_PEER


def grid_points(n):
    xs = [float((k * 7919) % 10007) for k in range(n)]
    ys = [float((k * 104729) % 9973) for k in range(n)]
    return xs, ys


def write_locations(path, n):
    xs, ys = grid_points(n)
    write_dbf(path, [("LABEL", "C", 8, 0), ("X", "N", 12, 3), ("Y", "N", 12, 3)],
              [[f"L{k}" for k in range(n)], xs, ys])


# Airline table: distances of n x n locations with both sort indexes.

# What the peers of this file start with: the shared helpers on the path.
PRELUDE = f"""
import os, sys
sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
from _peerlib import put_in_place
"""

AIRLINE_PEER = PRELUDE + """
from concurrent.futures import ThreadPoolExecutor
import numpy as np
n, shortest = int(sys.argv[1]), np.float32(sys.argv[2])
k = np.arange(n)
x = ((k * 7919) % 10007).astype(np.float64)
y = ((k * 104729) % 9973).astype(np.float64)
# Singles, as the program holds its cells, the shortest distance on the
# diagonal and as the least of any cell; each thread a band of rows.
d = np.empty((n, n), dtype=np.float32)
index = np.empty((n, n), dtype=np.int32)
def band(bounds):
    a, b = bounds
    dx = x[a:b, None] - x[None, :]
    dy = y[a:b, None] - y[None, :]
    block = np.sqrt(dx * dx + dy * dy).astype(np.float32)
    np.maximum(block, shortest, out=block)
    block[np.arange(b - a), np.arange(a, b)] = shortest
    d[a:b] = block
    # Quicksort: equal cells may come in any order, which the check allows.
    index[a:b] = np.argsort(block, axis=1)
    index[a:b] += 1
edges = list(range(0, n, 64)) + [n]
with ThreadPoolExecutor(os.cpu_count()) as pool:
    list(pool.map(band, zip(edges[:-1], edges[1:])))
with open("peer.011.work", "wb") as f:
    np.zeros(2).tofile(f)
    for a in range(0, n, 1024):
        d[a:a + 1024].astype(np.float64).tofile(f)
put_in_place("peer.011.work", "peer.011")
# The table is symmetric: the column index holds the bytes of the row index.
mark = np.array([65, 0], dtype=np.int32)
for name in ("peer.015", "peer.014"):
    with open(name + ".work", "wb") as f:
        mark.tofile(f); index.tofile(f)
    put_in_place(name + ".work", name)
"""


def airline_row(n):
    def setup(folder):
        write_locations(os.path.join(folder, "ORIGS001.DBF"), n)
        write_locations(os.path.join(folder, "DESTS001.DBF"), n)
        write_python(folder, "peer.py", AIRLINE_PEER)

    def log(folder):
        return (HEADER + open_section("open origin file", "ORIGS001.DBF", folder) +
                open_section("open destination file", "DESTS001.DBF", folder) +
                section("CREATE AIRLINE DISTANCE TABLE",
                        [("SHORTEST DISTANCE:", ".5"), ("IMPEDANCE UNIT:", "Meters"),
                         ("FOLDER OUTPUT FILE:", folder + "/"), ("NAME OUTPUT FILE:", "OD.010")]).replace(
                             "# END CREATE", reply(["Airline distance matrix OD successfully created."], "No") +
                             "# END CREATE"))

    return dict(kernel="airline table + indexes", size=f"n = {n}", setup=setup, log=log,
                peer="numpy singles and quicksort argsort on all cores", needs=["numpy"],
                command=lambda folder: [PYTHON, "peer.py", str(n), ".5"],
                check=lambda folder: same_table(folder, "OD", "peer", n),
                clean=["OD.010", "OD.011", "OD.014", "OD.015", "peer.011", "peer.014", "peer.015"],
                writes=(f"OD.010 (header), OD.011 ({n} x {n} doubles) and the sort indexes OD.014/.015",
                        "peer.011, peer.014 and peer.015 of the same bytes (no header)"))


# The same table's files written bare: as many bytes to each, from memory,
# to a file beside its name renamed over it, as the program writes them.

BARE_WRITE_PEER = """
import json, os, sys
sizes = json.load(open("sizes.json"))
block = bytes(8 << 20)
for name, size in sizes.items():
    work = "bare-" + name + ".work"
    with open(work, "wb", buffering=0) as f:
        left = size
        while left > 0:
            left -= f.write(memoryview(block)[:min(left, len(block))])
    os.rename(work, "bare-" + name)
"""


def airline_bare_row(n):
    plain = airline_row(n)
    outputs = ["OD.010", "OD.011", "OD.014", "OD.015"]

    def setup(folder):
        plain["setup"](folder)
        write_python(folder, "peer.py", BARE_WRITE_PEER)
        # one untimed run gives the sizes to write
        run_program(folder, plain["log"](folder), "sizes.flg")
        sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in outputs}
        with open(os.path.join(folder, "sizes.json"), "w") as f:
            json.dump(sizes, f)

    return dict(kernel="airline table, bare write", size=f"n = {n}", setup=setup, log=plain["log"],
                peer="the same number of bytes written to the same files", needs=[],
                command=lambda folder: [PYTHON, "peer.py"],
                clean=outputs + ["bare-" + name for name in outputs],
                writes=("OD.010/.011/.014/.015 with their contents, synced to the disk before they are renamed",
                        "as many bytes to four files, from memory, renamed with no sync"))


# Location file load: an origin file of n points.

LOCATION_PEER = """
import sys, numpy as np
n = int(sys.argv[1])
raw = open("ORIGS001.DBF", "rb").read()
head = int.from_bytes(raw[8:10], "little")
rows = np.frombuffer(raw, dtype=[("del", "S1"), ("label", "S8"), ("x", "S12"), ("y", "S12")], count=n, offset=head)
x = rows["x"].astype(np.float32); y = rows["y"].astype(np.float32)
order = np.argsort(np.char.upper(np.char.rstrip(rows["label"])), kind="stable")
print(len(order), float(x.min()), float(y.max()))
"""


def location_row(n):
    def setup(folder):
        write_locations(os.path.join(folder, "ORIGS001.DBF"), n)
        write_python(folder, "peer.py", LOCATION_PEER)

    return dict(kernel="location file load", size=f"{n} records", setup=setup,
                log=lambda folder: HEADER + open_section("open origin file", "ORIGS001.DBF", folder),
                peer="numpy parse + label sort", needs=["numpy"], syncs=False,
                command=lambda folder: [PYTHON, "peer.py", str(n)],
                writes=("nothing (the table loaded and indexed by label)",
                        "nothing (the table parsed and sorted by label)"))


# BNA line import: a street grid of lines of `points` points each.

def write_streets(path, points, vertices):
    # Crossings on a square grid joined by lines of `points` points, the
    # interior points bent a little off the straight line.
    lines_wanted = vertices // points
    side = 2
    while 2 * side * (side - 1) < lines_wanted:
        side += 1
    spacing = 100.0
    out = []
    made = 0
    for r in range(side):
        for c in range(side):
            x, y = 250000.0 + c * spacing, 460000.0 + r * spacing
            for x1, y1 in ((x + spacing, y), (x, y + spacing)):
                if made == lines_wanted or x1 > 250000.0 + (side - 1) * spacing or y1 > 460000.0 + (
                        side - 1) * spacing:
                    continue
                out.append(f'"street {made // 7}","{made}",{-points}\r\n')
                for i in range(points):
                    t = i / (points - 1)
                    bend = 0.0 if i in (0, points - 1) else 3.0 * (i % 2)
                    px = x + (x1 - x) * t + (bend if y1 != y else 0.0)
                    py = y + (y1 - y) * t + (bend if x1 != x else 0.0)
                    out.append(f"{px:.7g},{py:.7g}\r\n")
                made += 1
    with open(path, "w", newline="") as f:
        f.write("".join(out))


def bna_row(points, vertices):
    def setup(folder):
        write_streets(os.path.join(folder, "streets.bna"), points, vertices)
        write_python(folder, "peer.py", LINE_PEER)

    return dict(kernel="BNA line import", size=f"{vertices // 1000}k vertices, {points}-pt",
                setup=setup,
                log=lambda folder: HEADER + conversion_section("bna -> quorvan", folder, "streets.bna",
                                                               "streets.006").replace(
                    "# END FILE CONVERSION", "     # OBJECT TYPE:\r\n        line\r\n# END FILE CONVERSION"),
                peer="numpy parse, merged ends, lengths", needs=["numpy"],
                command=lambda folder: [PYTHON, "peer.py"],
                check=lambda folder: "vertices " + ("equal" if same_bytes(folder, "streets.006", "peer.006", 0) else
                                                    "DIFFER") + ", " + ("as many edges" if os.path.getsize(
                                                        os.path.join(folder, "streets.005")) == os.path.getsize(
                                                        os.path.join(folder, "peer.005")) else "EDGES DIFFER"),
                clean=["streets.003", "streets.004", "streets.005", "streets.006", "STREETS3.DBF", "peer.003",
                       "peer.004", "peer.005", "peer.006", "peer3.DBF"],
                writes=("the map file set streets.003-.006 (nodes, edge lists, edges, vertices) and STREETS3.DBF "
                        "(id, label, length, second label)",
                        "peer.003-.006 of the same records and sizes and peer3.DBF of the same fields"))


# Doubly constrained gravity model, exponential decay, beta calibrated to a
# mean trip length, on the airline table of n zones.

GRAVITY_TARGET = 3000
GRAVITY_CRITERION = 1.0  # tenths of a percent, as the model section holds it
GRAVITY_START = 0.001  # the beta the calibration starts from

GRAVITY_PEER = PRELUDE + """
import numpy as np
import numexpr as ne  # exp and the cell products on all cores
n, target, criterion, beta = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
# The distance table the program reads, held in singles as the program holds
# it, and the masses of the zone table.
d = np.fromfile("ZONES.011", dtype="<f8", offset=16, count=n * n).astype(np.float32).reshape(n, n)
raw = np.fromfile("ZONES001.DBF", dtype=np.uint8)
head, width = int(raw[8:10].view("<u2")[0]), int(raw[10:12].view("<u2")[0])
fields, at = {}, 1
for pos in range(32, head - 1, 32):
    name, size = bytes(raw[pos:pos + 11]).split(b"\\0")[0].decode(), int(raw[pos + 16])
    fields[name] = (at, size)
    at += size
rows = raw[head:head + n * width].reshape(n, width)
def column(name):
    start, size = fields[name]
    return np.ascontiguousarray(rows[:, start:start + size]).view("S%d" % size).ravel().astype(np.float32)
o, w = column("O"), column("D")
f = np.empty_like(d)
fd = np.empty_like(d)
# The program's rule: the factors carried over from one beta to the next, a
# side no longer swept once all its factors have settled; the sweeps are
# BLAS matrix-vector products in singles (OpenBLAS on all cores).
a = np.ones(n, dtype=np.float32)
b = np.ones(n, dtype=np.float32)
sweeps = 0
def balance(beta):
    global a, b, sweeps
    minus = np.float32(-beta)
    ne.evaluate("exp(minus * d)", out=f)
    settled_a = settled_b = False
    while not (settled_a and settled_b):
        sweeps += 1
        if not settled_a:
            new = 1 / (f @ (b * w))
            settled_a = bool(np.all(np.abs(a - new) <= criterion * a / 1000))
            a = new
        if not settled_b:
            new = 1 / ((a * o) @ f)
            settled_b = bool(np.all(np.abs(b - new) <= criterion * b / 1000))
            b = new
    return (a * o).astype(np.float64), (b * w).astype(np.float64)
def mtl(ao, bw):
    ne.evaluate("f * d", out=fd)
    return float(ao @ (fd @ bw).astype(np.float64)) / float(ao @ (f @ bw).astype(np.float64))
# The secant on beta, started as the program starts it, stopped by the same rule.
previous_beta = previous = None
for _ in range(50):
    ao, bw = balance(beta)
    estimate = mtl(ao.astype(np.float32), bw.astype(np.float32))
    if abs(estimate - target) * 100 / target <= criterion / 10:
        break
    if previous is None:
        next_beta = beta * estimate / target
    else:
        next_beta = ((target - previous) * beta - (target - estimate) * previous_beta) / (estimate - previous)
    previous_beta, previous, beta = beta, estimate, next_beta
# The flow table: the cells after a record of the row and column counts, and its header.
ao2, bw2 = ao[:, None], bw[None, :]
flows = ne.evaluate("f * ao2 * bw2")
with open("peer.013.work", "wb") as out:
    np.array([n, n], dtype="<f8").tofile(out); flows.tofile(out)
with open("peer.010.work", "w", newline="") as out:
    out.write("beta\\r\\n %.7g\\r\\nmtl\\r\\n %.7g\\r\\nzobstot\\r\\n %.7g\\r\\n" % (beta, estimate, flows.sum()))
put_in_place("peer.013.work", "peer.013")
put_in_place("peer.010.work", "peer.010")
print(sweeps, "sweeps, beta", beta)
"""


def write_zones(path, n):
    xs, ys = grid_points(n)
    o = [100 + (k * 37) % 900 for k in range(n)]
    w = [100 + (k * 53) % 700 for k in range(n)]
    scale = sum(o) / sum(w)
    write_dbf(path, [("LABEL", "C", 8, 0), ("X", "N", 12, 3), ("Y", "N", 12, 3), ("O", "N", 12, 2),
                     ("D", "N", 14, 4)], [[f"Z{k}" for k in range(n)], xs, ys, o, [v * scale for v in w]])


def gravity_row(n):
    def opened(folder):
        return (open_section("open origin file", "ZONES001.DBF", folder) +
                open_section("open destination file", "ZONES001.DBF", folder))

    def setup(folder):
        write_zones(os.path.join(folder, "ZONES001.DBF"), n)
        write_python(folder, "peer.py", GRAVITY_PEER)
        run_program(folder, HEADER + opened(folder) + section(
            "CREATE AIRLINE DISTANCE TABLE",
            [("SHORTEST DISTANCE:", ".5"), ("IMPEDANCE UNIT:", "Meters"), ("FOLDER OUTPUT FILE:", folder + "/"),
             ("NAME OUTPUT FILE:", "ZONES.010")]).replace(
                 "# END CREATE", reply(["Airline distance matrix ZONES successfully created."], "No") + "# END CREATE"))

    def log(folder):
        return (HEADER + opened(folder) + open_section("open distance table", "ZONES.011", folder) +
                section("MODEL", [("MODEL OPTION:", "doubly constrained gravity model"),
                                  ("FIELD NAME ORIGIN CONSTRAINTS:", "O"),
                                  ("FIELD NAME DESTINATION CONSTRAINTS:", "D"),
                                  ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"), ("DISTANCE DECAY PARAMETER:", ".001"),
                                  ("BETA VALUE OPTION:", "CALIBRATE"), ("DISTANCE DECAY PARAMETER:", str(GRAVITY_START)),
                                  ("MEAN TRIP LENGTH:", str(GRAVITY_TARGET)),
                                  ("CONVERGENCE CRITERION:", str(GRAVITY_CRITERION / 10)),
                                  ("QUORVAN TABLE MODEL RESULTS:", "CALIB")]))

    def same_beta(folder):
        def value(path, key):
            lines = open(os.path.join(folder, path), newline="").read().split("\r\n")
            return float(lines[lines.index(key) + 1])
        ours, theirs = value("CALIB.010", "modpar.beta"), value("peer.010", "beta")
        a, b = doubles(folder, "CALIB.013"), doubles(folder, "peer.013")
        flows = max((abs(x - y) for x, y in zip(a, b)), default=0.0) if len(a) == len(b) else float("nan")
        return (f"beta {ours:.7g} against {theirs:.7g} ({abs(ours - theirs) * 100 / theirs:.2f} % apart), "
                f"flows within {flows:.1e}")

    return dict(kernel="gravity, calibrated", size=f"{n} zones", setup=setup, log=log,
                peer="numpy Furness in singles (factors carried over, settled sides left; threaded BLAS, numexpr) in a secant on beta",
                needs=["numpy", "numexpr"],
                command=lambda folder: [PYTHON, "peer.py", str(n), str(GRAVITY_TARGET), str(GRAVITY_CRITERION),
                                        str(GRAVITY_START)],
                clean=["CALIB.010", "CALIB.013", "peer.010", "peer.013"], check=same_beta,
                writes=(f"the flow table CALIB.013 ({n} x {n} doubles) and its header CALIB.010",
                        f"the flow table peer.013 ({n} x {n} doubles) and a header peer.010"))


# Convex hulls of the groups of an origin file.

HULL_PEER = PRELUDE + """
import numpy as np
from scipy.spatial import ConvexHull
n = int(sys.argv[1])
raw = open("ORIGS001.DBF", "rb").read()
head = int.from_bytes(raw[8:10], "little")
rows = np.frombuffer(raw, dtype=[("del", "S1"), ("label", "S8"), ("x", "S12"), ("y", "S12"), ("grp", "S4")],
                     count=n, offset=head)
x = rows["x"].astype(np.float64); y = rows["y"].astype(np.float64); g = rows["grp"].astype(np.int32)
# The groups by one sort rather than a pass over all points for each.
order = np.argsort(g, kind="stable")
groups, starts = np.unique(g[order], return_index=True)
p_all = np.stack([x[order], y[order]], axis=1)
with open("peer.bna.work", "w") as out:
    for group, a, b in zip(groups, starts, list(starts[1:]) + [len(order)]):
        p = p_all[a:b]
        hull = p[ConvexHull(p).vertices]
        out.write(f'"{group}","",{len(hull) + 1}\\n')
        for px, py in list(hull) + [hull[0]]:
            out.write(f"{px},{py}\\n")
put_in_place("peer.bna.work", "peer.bna")
"""


def hull_row(n, groups):
    def setup(folder):
        xs, ys = [], []
        for k in range(n):
            # Points in discs around 100 centres.
            a, r = (k * 0.618034) % 1 * 6.283185307179586, ((k * 0.754877) % 1) ** 0.5 * 400
            c = k % groups
            xs.append(250000 + (c % 10) * 1000 + r * math.cos(a))
            ys.append(460000 + (c // 10) * 1000 + r * math.sin(a))
        write_dbf(os.path.join(folder, "ORIGS001.DBF"),
                  [("LABEL", "C", 8, 0), ("X", "N", 12, 3), ("Y", "N", 12, 3), ("GRP", "N", 4, 0)],
                  [[f"P{k}" for k in range(n)], xs, ys, [k % groups for k in range(n)]])
        write_python(folder, "peer.py", HULL_PEER)

    def log(folder):
        return (HEADER + open_section("open origin file", "ORIGS001.DBF", folder) +
                section("CREATE HULL", [("OPTION:", "boundary hull around origin file"),
                                        ("NAME AGGREGATION FIELD:", "GRP"), ("FOLDER OUTPUT FILE:", folder + "/"),
                                        ("NAME OUTPUT FILE:", "Hull.BNA"), ("OUTPUT FILE MODE:", "Overwrite")]))

    return dict(kernel="convex hulls of groups", size=f"{n} points, {groups} groups", setup=setup, log=log,
                peer="scipy ConvexHull per group", needs=["numpy", "scipy"],
                command=lambda folder: [PYTHON, "peer.py", str(n)], clean=["Hull.BNA", "peer.bna"],
                # the program holds its hulls' corners as singles, written to seven digits
                check=lambda folder: same_rings(folder, "Hull.BNA", "peer.bna", 7),
                writes=(f"the {groups} hulls as the BNA file Hull.BNA", f"the {groups} hulls as the BNA file peer.bna"))


# Network distance table on a street grid of 2-point lines, between
# locations on crossings.

NETWORK_PEER = PRELUDE + """
from multiprocessing import Pool
import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra
from scipy.spatial import cKDTree


def dbf(path):
    # The records of a dBASE table as one byte array, and its fields.
    raw = np.fromfile(path, dtype=np.uint8)
    count = int(raw[4:8].view("<u4")[0])
    head, width = int(raw[8:10].view("<u2")[0]), int(raw[10:12].view("<u2")[0])
    fields, at = {}, 1
    for pos in range(32, head - 1, 32):
        name = bytes(raw[pos:pos + 11]).split(b"\\0")[0].decode()
        fields[name] = (at, int(raw[pos + 16]))
        at += int(raw[pos + 16])
    return raw[head:head + count * width].reshape(count, width), fields


def numbers(table, name):
    rows, fields = table
    at, size = fields[name]
    return np.ascontiguousarray(rows[:, at:at + size]).view("S%d" % size).ravel().astype(np.float64)


# The network as the map file set holds it, its costs from the attribute table.
edges = np.fromfile("streets.005", dtype=[("label", "S32"), ("v", "<i4", 2), ("n", "<i4", 2), ("box", "<f4", 4)])
nodes = np.fromfile("streets.003", dtype=[("label", "S32"), ("first", "<i4"), ("last", "<i4"), ("pos", "<i4", 2)])
xy = np.fromfile("streets.006", dtype="<f4").reshape(-1, 2)
attributes = dbf("STREETS3.DBF")
cost = np.full(len(edges), -1.0)
ids = numbers(attributes, "LINE-ID").astype(np.int64)
cost[ids - 1] = numbers(attributes, "LENGTH")
a, b = edges["n"][:, 0] - 1, edges["n"][:, 1] - 1
a, b, w = np.concatenate([a, b]), np.concatenate([b, a]), np.concatenate([cost, cost])
keep = w >= 0
a, b, w = a[keep], b[keep], w[keep]
# The cheapest of parallel edges.
order = np.lexsort((w, b, a))
a, b, w = a[order], b[order], w[order]
first = np.ones(len(a), dtype=bool)
first[1:] = (a[1:] != a[:-1]) | (b[1:] != b[:-1])
graph = csr_matrix((w[first], (a[first], b[first])), shape=(len(nodes), len(nodes)))
# Centres to their nearest nodes through a k-d tree.
tree = cKDTree(xy[nodes["pos"][:, 0] - 1].astype(np.float64))
def snap(path):
    table = dbf(path)
    leg, node = tree.query(np.stack([numbers(table, "X"), numbers(table, "Y")], axis=1))
    return node, leg
origin, origin_leg = snap("ORIGS001.DBF")
destination, destination_leg = snap("DESTS001.DBF")
sources = np.unique(origin)


def paths(part):
    return dijkstra(graph, indices=part)[:, destination]


if __name__ == "__main__":
    with Pool(os.cpu_count()) as pool:
        parts = np.array_split(sources, os.cpu_count() * 2)
        rows = np.concatenate(pool.map(paths, [p for p in parts if len(p)]))
    d = rows[np.searchsorted(sources, origin)] + origin_leg[:, None] + destination_leg[None, :]
    d = np.maximum(d, float(sys.argv[1]))
    mark = np.array([65, 0], dtype=np.int32)
    with open("peer.012.work", "wb") as f:
        np.zeros(2).tofile(f); d.tofile(f)
    put_in_place("peer.012.work", "peer.012")
    for name, axis in (("peer.015", 1), ("peer.014", 0)):
        index = (np.argsort(d, axis=axis) + 1).astype(np.int32)
        with open(name + ".work", "wb") as f:
            mark.tofile(f); (index if axis == 1 else index.T).tofile(f)
        put_in_place(name + ".work", name)
"""


def doubles(folder, name):
    """The cells of a table of doubles after its first record (this runs
    under the bench's own interpreter, which need not have numpy)."""
    cells = array.array("d")
    with open(os.path.join(folder, name), "rb") as f:
        cells.frombytes(f.read())
    if sys.byteorder != "little":
        cells.byteswap()
    return cells[2:]


def same_cells(folder, ours, theirs):
    """How far the peer's cells lie from the program's."""
    a, b = doubles(folder, ours), doubles(folder, theirs)
    if len(a) != len(b):
        return f"cells differ in number ({len(a)} against {len(b)})"
    worst = max((abs(x - y) / max(abs(x), 1) for x, y in zip(a, b)), default=0.0)
    return f"cells {'equal' if worst <= 1e-6 else 'apart'} (largest relative difference {worst:.1e})"


def same_bytes(folder, ours, theirs, skip):
    """Whether two files agree after their first `skip` bytes."""
    with open(os.path.join(folder, ours), "rb") as a, open(os.path.join(folder, theirs), "rb") as b:
        a.seek(skip)
        b.seek(skip)
        while True:
            x, y = a.read(1 << 22), b.read(1 << 22)
            if x != y:
                return False
            if not x:
                return True


def same_order(folder, table, ours, theirs, n, by_rows):
    """Whether two sort indexes of an n x n table (its cells `table`) order
    it alike: where they differ, the cells they name are equal (ties, which
    the program orders its own way)."""
    a, b = array.array("i"), array.array("i")
    with open(os.path.join(folder, ours), "rb") as f:
        a.frombytes(f.read())
    with open(os.path.join(folder, theirs), "rb") as f:
        b.frombytes(f.read())
    if len(a) != len(b) or len(a) != n * n + 2:
        return False
    for p in range(2, len(a)):
        if a[p] != b[p]:
            line = (p - 2) // n
            cell = (lambda k: table[line * n + k - 1]) if by_rows else (lambda k: table[(k - 1) * n + line])
            if cell(a[p]) != cell(b[p]):
                return False
    return True


def same_table(folder, ours, theirs, n):
    """Cells and both sort indexes of a table against the peer's."""
    cells = same_cells(folder, ours + ".011", theirs + ".011")
    table = doubles(folder, ours + ".011")
    orders = (same_order(folder, table, ours + ".015", theirs + ".015", n, True) and
              same_order(folder, table, ours + ".014", theirs + ".014", n, False))
    return cells + (", indexes order alike" if orders else ", INDEXES ORDER OTHERWISE")


def network_row(edges, count):
    side = 2
    while 2 * side * (side - 1) < edges:
        side += 1

    def setup(folder):
        write_streets(os.path.join(folder, "streets.bna"), 2, 2 * 2 * side * (side - 1))
        places = [(k * 7919) % (side * side) for k in range(count)]
        for name in ("ORIGS001.DBF", "DESTS001.DBF"):
            write_dbf(os.path.join(folder, name), [("LABEL", "C", 8, 0), ("X", "N", 12, 3), ("Y", "N", 12, 3)],
                      [[f"N{k}" for k in range(count)], [250000.0 + (p % side) * 100 for p in places],
                       [460000.0 + (p // side) * 100 for p in places]])
        write_python(folder, "peer.py", NETWORK_PEER)
        run_program(folder, HEADER + conversion_section("bna -> quorvan", folder, "streets.bna", "streets.006").replace(
            "# END FILE CONVERSION", "     # OBJECT TYPE:\r\n        line\r\n# END FILE CONVERSION"))

    def log(folder):
        return (HEADER + open_section("open map file", "STREETS.006", folder) +
                open_section("open origin file", "ORIGS001.DBF", folder) +
                open_section("open destination file", "DESTS001.DBF", folder) +
                section("CREATE NETWORK DISTANCE TABLE",
                        [("NAME ATTRIBUTE FILE:", "STREETS3.DBF"), ("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH"),
                         ("CONNECT METHOD:", "NODES"), ("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH"),
                         ("MULTIPLICATION FACTOR:", " 1"), ("SHORTEST DISTANCE:", ".5"),
                         ("IMPEDANCE UNIT:", "Meters"), ("FOLDER OUTPUT FILE:", folder + "/"),
                         ("NAME OUTPUT FILE:", "NT.010")]).replace(
                             "# END CREATE",
                             reply(["Do you wish to add the distance matrix to the current project?"], "Yes") +
                             "# END CREATE"))

    return dict(kernel="network distance table", size=f"{2 * side * (side - 1) // 1000}k edges, {count}x{count}",
                setup=setup, log=log, peer="map set + DBF read, k-d snap, scipy dijkstra on all cores",
                needs=["numpy", "scipy"], command=lambda folder: [PYTHON, "peer.py", ".5"],
                check=lambda folder: same_cells(folder, "NT.012", "peer.012"),
                clean=["NT.010", "NT.012", "NT.014", "NT.015", "peer.012", "peer.014", "peer.015"],
                writes=(f"NT.010 (header), NT.012 ({count} x {count} doubles) and the sort indexes NT.014/.015",
                        "peer.012, peer.014 and peer.015 of the same layout (no header), from the same inputs"))


def rows():
    # The network table at 2M edges only when asked (QUORVAN_BENCH_LARGE=1):
    # converting its streets alone takes a while.
    large = [network_row(2000000, 100)] if os.environ.get("QUORVAN_BENCH_LARGE") else []
    return [
        airline_row(5000),
        airline_row(10000),
        airline_bare_row(10000),
        location_row(300000),
        location_row(1000000),
        bna_row(23, 1000000),
        bna_row(2, 2000000),
        gravity_row(1000),
        gravity_row(3000),
        hull_row(300000, 100),
        hull_row(1000000, 100),
        network_row(250000, 100),
        network_row(1000000, 100),
    ] + large
