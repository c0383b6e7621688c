"""Rows of bench/peers for the BNA imports with topology: the polygon import
(a grid of cells whose neighbours share their sides) against a numpy peer
that merges the vertices, finds the shared edges, walks them into edges
between nodes, finds the rings that enclose others, works out the areas and
writes binary files and a dBASE table; and the numpy peer of the line
import, which merges the line ends into nodes and writes the same kinds of
files."""
import os

import maps
from _common import HEADER, PYTHON, conversion_section, write_python

HERE = os.path.dirname(os.path.abspath(__file__))

PRELUDE = f"""
import os, sys
sys.path.insert(0, {HERE!r})
import numpy as np
from _peerlib import Replacing, merge_points, put_in_place, read_bna, write_dbf
"""

LINE_PEER = PRELUDE + """
names, ids, counts, xy = read_bna("streets.bna")
counts = np.abs(counts)
first = np.concatenate([[0], np.cumsum(counts)[:-1]])
last = first + counts - 1
# Nodes: the line ends merged where they meet.
ends = np.concatenate([xy[first], xy[last]])
merged, node = merge_points(ends)
# Each node's first end, by one sort rather than an unbuffered ufunc.at.
at = np.unique(node, return_index=True)[1]
lines = len(counts)
start_node, end_node = node[:lines], node[lines:]
# Each node's lines, in node order.
order = np.argsort(node, kind="stable")
refs = (order % lines + 1).astype("<i4")
node_first = np.searchsorted(node[order], np.arange(len(at)))
node_last = np.searchsorted(node[order], np.arange(len(at)), side="right")
# Lengths and boxes of the lines.
step = np.hypot(*np.diff(xy, axis=0).T)
step = np.concatenate([step, [0]])
step[last] = 0
length = np.add.reduceat(step, first)
boxes = [op.reduceat(xy[:, k], first) for op in (np.minimum, np.maximum) for k in (0, 1)]
labels = np.array(names, dtype="S32")
vertices = np.empty((len(xy) + 3, 2), dtype="<f4")
# The extent, then the program's version and the line type.
vertices[0], vertices[1], vertices[2] = xy.min(axis=0), xy.max(axis=0), (7.4, 2)
vertices[3:] = xy
with Replacing("peer.006") as f:
    vertices.tofile(f)
edge = np.zeros(lines, dtype=[("label", "S32"), ("v", "<i4", 2), ("n", "<i4", 2), ("box", "<f4", 4)])
edge["label"] = labels
edge["v"] = np.stack([first + 4, last + 4], axis=1)
edge["n"] = np.stack([start_node + 1, end_node + 1], axis=1)
edge["box"] = np.stack([boxes[0], boxes[1], boxes[2], boxes[3]], axis=1)
with Replacing("peer.005") as f:
    edge.tofile(f)
with Replacing("peer.004") as f:
    refs.tofile(f)
nodes = np.zeros(len(at), dtype=[("label", "S32"), ("first", "<i4"), ("last", "<i4"), ("pos", "<i4", 2)])
nodes["first"], nodes["last"] = node_first + 1, node_last
position = np.where(at < lines, first[at % lines], last[at % lines]) + 4
nodes["pos"] = np.stack([position, position], axis=1)
with Replacing("peer.003") as f:
    nodes.tofile(f)
write_dbf("peer3.DBF.work", [("LINE-ID", "N", 11, 0, np.arange(1, lines + 1)), ("LABEL", "C", 32, 0, labels),
                              ("LENGTH", "N", 19, 7, length), ("LABEL_2", "C", 32, 0, np.array(ids, dtype="S32"))])
put_in_place("peer3.DBF.work", "peer3.DBF")
"""

POLYGON_PEER = PRELUDE + """
names, ids, counts, xy = read_bna("cells.bna")
rings = len(counts)
first = np.concatenate([[0], np.cumsum(counts)[:-1]])
last = first + counts - 1
# Vertices merged where rings meet.
points, vertex = merge_points(xy)
# The sides of the rings; the closing point repeats the first.
side = np.ones(len(xy), dtype=bool)
side[last] = False
k = np.flatnonzero(side)
ring_of = np.repeat(np.arange(rings), counts)[k]
a, b = vertex[k], vertex[k + 1]
low, high = np.minimum(a, b), np.maximum(a, b)
key = low.astype(np.int64) * len(points) + high
# Shared edges: each side kept once, with the ring on each hand.
unique, segment, uses = np.unique(key, return_inverse=True, return_counts=True)
left = np.full(len(unique), -1)
right = np.full(len(unique), -1)
forward = a < b
left[segment[forward]] = ring_of[forward]
right[segment[~forward]] = ring_of[~forward]
# Nodes: vertices where other than two sides meet.
degree = np.bincount(np.concatenate([unique // len(points), unique % len(points)]), minlength=len(points))
node = degree != 2
# Walk the sides of each ring from its first node into runs between nodes.
position = np.arange(len(k)) - np.repeat(np.concatenate([[0], np.cumsum(counts - 1)[:-1]]), counts - 1)
breaks = np.where(node[a], position, np.iinfo(np.int64).max)
ring_start = np.concatenate([[0], np.cumsum(counts - 1)[:-1]])
start = np.minimum.reduceat(breaks, ring_start)
start[start == np.iinfo(np.int64).max] = 0
turned = (position - start[ring_of]) % (counts - 1)[ring_of]
walk = np.lexsort([turned, ring_of])
begins = node[a[walk]] | (turned[walk] == 0)
run_first = np.flatnonzero(begins)
# Each edge is walked from both of its rings: keep it once, named by its least side.
name = np.minimum.reduceat(segment[walk], run_first)
edges, edge_run, edge_of_run = np.unique(name, return_index=True, return_inverse=True)
run_length = np.diff(np.concatenate([run_first, [len(walk)]]))
# The edges in walk order: the sides of each kept run, then its last point.
kept_runs = np.sort(edge_run)
record_of_edge = np.empty(len(edges), dtype=np.int64)
record_of_edge[edge_of_run[kept_runs]] = np.arange(len(kept_runs))
chain = walk[np.repeat(np.isin(np.arange(len(run_first)), kept_runs), run_length)]
ends_at = np.cumsum(run_length[kept_runs])
edge_vertices = np.insert(a[chain], ends_at, b[chain[ends_at - 1]])
edge_start = ends_at - run_length[kept_runs] + np.arange(len(kept_runs))
edge_end = ends_at + np.arange(len(kept_runs))
edge_side = name[kept_runs]
# Rings as lists of signed edges.
ring_edges = np.where(forward[walk[run_first]], 1, -1) * (record_of_edge[edge_of_run] + 1)
# Areas and perimeters of the rings (shoelace).
x, y = xy[:, 0], xy[:, 1]
cross = np.zeros(len(xy))
cross[k] = x[k] * y[k + 1] - x[k + 1] * y[k]
area = np.add.reduceat(cross, first) / 2
length = np.zeros(len(xy))
length[k] = np.hypot(x[k + 1] - x[k], y[k + 1] - y[k])
perimeter = np.add.reduceat(length, first)
box = np.stack([np.minimum.reduceat(x, first), np.minimum.reduceat(y, first), np.maximum.reduceat(x, first),
                np.maximum.reduceat(y, first)], axis=1)
# Enclosures: the rings whose box holds another's box, found through a grid
# of buckets, then whether a point of the inner ring is inside the outer one.
cells = max(1, int(np.sqrt(rings)))
low_corner, span = box[:, :2].min(axis=0), np.maximum(box[:, 2:].max(axis=0) - box[:, :2].min(axis=0), 1e-9)
bucket = lambda v, c: np.minimum(((v - low_corner[c]) / span[c] * cells).astype(np.int64), cells - 1)
bx0, by0, bx1, by1 = bucket(box[:, 0], 0), bucket(box[:, 1], 1), bucket(box[:, 2], 0), bucket(box[:, 3], 1)
wide = bx1 - bx0 + 1
covered = wide * (by1 - by0 + 1)
owner = np.repeat(np.arange(rings), covered)
offset = np.arange(covered.sum()) - np.repeat(np.cumsum(covered) - covered, covered)
cell = (by0[owner] + offset // wide[owner]) * cells + bx0[owner] + offset % wide[owner]
by_cell = np.argsort(cell, kind="stable")
cell, owner = cell[by_cell], owner[by_cell]
probe = bucket(x[first], 0) + cells * bucket(y[first], 1)
lo, hi = np.searchsorted(cell, probe), np.searchsorted(cell, probe, side="right")
inner = np.repeat(np.arange(rings), hi - lo)
outer = owner[np.arange(len(inner)) - np.repeat(np.cumsum(hi - lo) - (hi - lo), hi - lo) + np.repeat(lo, hi - lo)]
strict = (outer != inner) & np.all(box[outer, :2] < box[inner, :2], axis=1) & np.all(box[outer, 2:] > box[inner, 2:], axis=1)
inner, outer = inner[strict], outer[strict]
sides = counts[outer] - 1
pair = np.repeat(np.arange(len(inner)), sides)
s0 = np.repeat(first[outer], sides) + np.arange(sides.sum()) - np.repeat(np.cumsum(sides) - sides, sides)
px, py = x[first[inner]][pair], y[first[inner]][pair]
crosses = ((y[s0] > py) != (y[s0 + 1] > py)) & (
    px < x[s0] + (py - y[s0]) * (x[s0 + 1] - x[s0]) / np.where(y[s0 + 1] == y[s0], 1, y[s0 + 1] - y[s0]))
holds = np.bincount(pair, weights=crosses, minlength=len(inner)) % 2 == 1
enclosed_by = np.full(rings, -1)
enclosed_by[inner[holds]] = outer[holds]
# Label points: the centroids of the rings.
centre = np.zeros((rings, 2))
for c, v in ((0, x), (1, y)):
    moment = np.zeros(len(xy))
    moment[k] = (v[k] + v[k + 1]) * cross[k]
    centre[:, c] = np.add.reduceat(moment, first) / (6 * area)
# The files.
vertices = np.empty((len(edge_vertices) + 3, 2), dtype="<f4")
vertices[0], vertices[1], vertices[2] = points.min(axis=0), points.max(axis=0), (1, 1)
vertices[3:] = points[edge_vertices]
with Replacing("peer.006") as f:
    vertices.tofile(f)
edge_record = np.zeros(len(edges), dtype=[("label", "S32"), ("v", "<i4", 2), ("hands", "<i4", 2), ("box", "<f4", 4)])
edge_record["v"] = np.stack([edge_start, edge_end], axis=1) + 4
edge_record["hands"] = np.stack([left[edge_side], right[edge_side]], axis=1) + 1
along = points[edge_vertices]
edge_record["box"] = np.stack([op.reduceat(along[:, c], edge_start) for op in (np.minimum, np.maximum)
                               for c in (0, 1)], axis=1)
with Replacing("peer.005") as f:
    edge_record.tofile(f)
with Replacing("peer.004") as f:
    ring_edges.astype("<i4").tofile(f)
nodes = np.flatnonzero(node)
node_record = np.zeros(len(nodes), dtype=[("label", "S32"), ("xy", "<f4", 2), ("degree", "<i4", 2)])
node_record["xy"] = points[nodes]
node_record["degree"][:, 0] = degree[nodes]
with Replacing("peer.003") as f:
    node_record.tofile(f)
with Replacing("peer.002") as f:
    (np.arange(rings) + 1).astype("<i4").tofile(f)
labels = np.array(names, dtype="S32")
area_record = np.zeros(rings, dtype=[("label", "S32"), ("rings", "<i4", 2), ("size", "<f4"), ("box", "<f4", 4),
                                     ("centre", "<f4", 2)])
area_record["label"] = labels
area_record["rings"] = np.stack([np.arange(rings), enclosed_by], axis=1) + 1
area_record["size"] = np.abs(area)
area_record["box"] = box
area_record["centre"] = centre
with Replacing("peer.001") as f:
    area_record.tofile(f)
write_dbf("peer001.DBF.work", [("LABEL", "C", 32, 0, labels), ("XCOORD", "N", 13, 0, centre[:, 0]),
                                ("YCOORD", "N", 13, 0, centre[:, 1]), ("SIZE", "N", 16, 0, np.abs(area)),
                                ("PERIMETER", "N", 16, 2, perimeter),
                                ("LABEL2", "C", 32, 0, np.array(ids, dtype="S32"))])
put_in_place("peer001.DBF.work", "peer001.DBF")
print(rings, "areas", len(edges), "edges", len(nodes), "nodes", int((enclosed_by >= 0).sum()), "enclosed")
"""

POLYGON_OUTPUTS = ["cells.00%d" % k for k in range(1, 7)] + ["CELLS001.DBF"]


def same_sizes(folder):
    """Whether the peer's map files hold as many bytes as the program's,
    member by member (the same records of the same layouts)."""
    differ = [f".00{k}" for k in range(1, 7) if os.path.getsize(os.path.join(folder, f"cells.00{k}")) !=
              os.path.getsize(os.path.join(folder, f"peer.00{k}"))]
    return "members of equal sizes" if not differ else "MEMBERS DIFFER IN SIZE: " + " ".join(differ)


def polygon_row(grid):
    def setup(folder):
        maps.write_bna(os.path.join(folder, "cells.bna"), grid)
        write_python(folder, "peer.py", POLYGON_PEER)

    def log(folder):
        return HEADER + conversion_section("bna -> quorvan", folder, "cells.bna", "cells.006").replace(
            "# END FILE CONVERSION", "     # OBJECT TYPE:\r\n        polygon\r\n# END FILE CONVERSION")

    return dict(kernel="BNA polygon import", size=f"{grid * grid:,} polygons, {grid * grid * 9:,} pts", setup=setup,
                log=log, peer="numpy topology, enclosures, areas", needs=["numpy"],
                command=lambda folder: [PYTHON, "peer.py"], check=same_sizes,
                clean=POLYGON_OUTPUTS + ["peer.00%d" % k for k in range(1, 7)] + ["peer001.DBF"],
                writes=("the map file set cells.001-.006 (areas, rings, nodes, edge lists, edges, vertices) "
                        "and CELLS001.DBF (label, label point, size, second label)",
                        "peer.001-.006 (areas with box, label point and enclosing ring; ring list; nodes; signed "
                        "edge lists; edges with hands and box; vertices) and peer001.DBF (label, label point, "
                        "size, perimeter, second label)"))


def rows():
    return [polygon_row(maps.GRID)]
