"""Rows of bench/peers for the BNA imports with topology: the polygon import
(a grid of cells whose neighbours share their sides) against a numpy peer
that merges the vertices, finds the shared edges, walks them into edges
between nodes, finds the rings that enclose others, works out the areas and
writes binary files and a dBASE table; and the numpy peer of the line
import, which merges the line ends into nodes and writes the same kinds of
files."""
import os
import struct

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
ring_of = np.repeat(np.arange(rings), counts - 1)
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
# Nodes: vertices where other than two sides meet, and the rings' first points.
degree = np.bincount(np.concatenate([unique // len(points), unique % len(points)]), minlength=len(points))
starts = vertex[first]
node = degree != 2
node[starts] = True
# Node numbers: the rings' first points in file order, then the other nodes
# in point order (the order in which the program numbers them).
first_start = np.unique(starts, return_index=True)
seen_at = np.unique(vertex, return_index=True)[1]
others = np.flatnonzero(node)
others = others[np.isin(others, first_start[0], assume_unique=True, invert=True)]
number = np.zeros(len(points), dtype=np.int64)
number[first_start[0][np.argsort(first_start[1])]] = np.arange(1, len(first_start[0]) + 1)
number[others[np.argsort(seen_at[others])]] = len(first_start[0]) + 1 + np.arange(len(others))
# Walk the sides of each ring from its first point into runs between nodes.
begins = node[a]
run_first = np.flatnonzero(begins)
run_last = np.concatenate([run_first[1:], [len(k)]]) - 1
run_length = run_last - run_first + 1
s_node, e_node = number[a[run_first]], number[b[run_last]]
# Each edge is walked from both of its rings: keep it once, named by its least side.
name = np.minimum.reduceat(segment, run_first)
edges, edge_run, edge_of_run = np.unique(name, return_index=True, return_inverse=True)
# Edges numbered in walk order, each stored from its end with the lower node.
kept_runs = np.sort(edge_run)
record_of_edge = np.empty(len(edges), dtype=np.int64)
record_of_edge[edge_of_run[kept_runs]] = np.arange(len(kept_runs))
reverse = s_node[kept_runs] >= e_node[kept_runs]
chain = np.flatnonzero(np.repeat(np.isin(np.arange(len(run_first)), kept_runs), run_length))
ends_at = np.cumsum(run_length[kept_runs])
walked = np.insert(a[chain], ends_at, b[chain[ends_at - 1]])
edge_start = ends_at - run_length[kept_runs] + np.arange(len(kept_runs))
edge_end = ends_at + np.arange(len(kept_runs))
edge_no = np.repeat(np.arange(len(kept_runs)), run_length[kept_runs] + 1)
offset = np.arange(len(walked)) - edge_start[edge_no]
flip = reverse[edge_no]
edge_vertices = walked[np.where(flip, edge_end[edge_no] - offset, edge_start[edge_no] + offset)]
edge_side = name[kept_runs]
# Rings as lists of signed edges: negative where the walk runs against the
# stored order; a ring on a single node keeps the sign of its first walk.
first_walk = kept_runs[record_of_edge[edge_of_run]]
sign = np.where(s_node < e_node, 1, -1)
same = s_node == e_node
sign[same] = np.where(segment[run_first[same]] == segment[run_first[first_walk[same]]], 1, -1)
ring_edges = sign * (record_of_edge[edge_of_run] + 1)
ring_runs = np.bincount(ring_of[run_first], minlength=rings)
ring_last = np.cumsum(ring_runs)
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
# Areas: the rings of one label, in label order (labels padded with blanks).
padded = names.view(np.uint8).reshape(rings, 32).copy()
padded[padded == 0] = 32
padded = padded.view("S32").ravel()
by_label = np.argsort(padded, kind="stable")
sorted_labels = padded[by_label]
area_first = np.flatnonzero(np.concatenate([[True], sorted_labels[1:] != sorted_labels[:-1]]))
areas = len(area_first)
area_of_ring = np.empty(rings, dtype=np.int64)
area_of_ring[by_label] = np.repeat(np.arange(areas), np.diff(np.concatenate([area_first, [rings]])))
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
# A ring inside another ring of its own area is embedded in it.
embedded = (enclosed_by >= 0) & (area_of_ring[np.maximum(enclosed_by, 0)] == area_of_ring)
# Label points: the centroids of the rings, weighted by size over each area.
centre = np.zeros((rings, 2))
for c, v in ((0, x), (1, y)):
    moment = np.zeros(len(xy))
    moment[k] = (v[k] + v[k + 1]) * cross[k]
    centre[:, c] = np.add.reduceat(moment, first) / (6 * area)
size = np.where(embedded, -1, 1) * np.abs(area)
area_size = np.add.reduceat(size[by_label], area_first)
area_centre = np.stack([np.add.reduceat((size * centre[:, c])[by_label], area_first) for c in (0, 1)], axis=1)
area_centre /= np.where(area_size == 0, 1, area_size)[:, None]
area_box = np.stack([op.reduceat(box[by_label, c], area_first) for op, c in
                     ((np.minimum, 0), (np.minimum, 1), (np.maximum, 2), (np.maximum, 3))], axis=1)
# The files.
vertices = np.empty((len(edge_vertices) + 3, 2), dtype="<f4")
vertices[0], vertices[1], vertices[2] = points.min(axis=0), points.max(axis=0), (7.4, 1)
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
ring_record = np.zeros(rings, dtype=[("label", "S32"), ("first", "<i4"), ("last", "<i4"), ("xy", "<f4", 2)])
ring_record["first"], ring_record["last"] = ring_last - ring_runs + 1, ring_last
ring_record["xy"] = xy[first]
with Replacing("peer.003") as f:
    ring_record.tofile(f)
with Replacing("peer.002") as f:
    (np.where(embedded, -1, 1) * (np.arange(rings) + 1))[by_label].astype("<i4").tofile(f)
area_record = np.zeros(areas, dtype=[("label", "S32"), ("rings", "<i4", 2), ("size", "<f4"), ("box", "<f4", 4),
                                     ("centre", "<f4", 2)])
area_record["label"] = sorted_labels[area_first]
area_record["rings"] = np.stack([area_first + 1, np.concatenate([area_first[1:], [rings]])], axis=1)
area_record["size"] = np.abs(area_size)
area_record["box"] = area_box
area_record["centre"] = area_centre
with Replacing("peer.001") as f:
    area_record.tofile(f)
last_of_area = by_label[np.concatenate([area_first[1:], [rings]]) - 1]
write_dbf("peer001.DBF.work", [("LABEL", "C", 32, 0, names[by_label[area_first]]),
                                ("XCOORD", "N", 13, 0, area_centre[:, 0]), ("YCOORD", "N", 13, 0, area_centre[:, 1]),
                                ("SIZE", "N", 16, 0, np.abs(area_size)),
                                ("PERIMETER", "N", 16, 2, np.add.reduceat(perimeter[by_label], area_first)),
                                ("LABEL2", "C", 32, 0, np.array(ids, dtype="S32")[last_of_area])])
put_in_place("peer001.DBF.work", "peer001.DBF")
print(areas, "areas", len(edges), "edges", int(node.sum()), "nodes", int(embedded.sum()), "embedded")
"""

POLYGON_OUTPUTS = ["cells.00%d" % k for k in range(1, 7)] + ["CELLS001.DBF"]


# The fields the polygon import maintains, member by member: (record
# length, [(offset, width)]); None compares the whole member. The label
# points are compared apart: the peer sums its moments in another order.
MAINTAINED = {1: (68, [(0, 60)]), 2: None, 3: (48, [(32, 8)]), 4: None, 5: (64, [(32, 8)]), 6: None}


def _fields(data, length, spans):
    return [data[i + o:i + o + w] for i in range(0, len(data), length) for o, w in spans]


def same_content(folder):
    """Whether the peer's map files hold what the program's hold: the same
    sizes, the same maintained fields, label points within a millionth."""
    differ = []
    for k, layout in MAINTAINED.items():
        ours = open(os.path.join(folder, f"cells.00{k}"), "rb").read()
        theirs = open(os.path.join(folder, f"peer.00{k}"), "rb").read()
        if len(ours) != len(theirs):
            differ.append(f".00{k} (size)")
        elif layout and _fields(ours, *layout) != _fields(theirs, *layout) or not layout and ours != theirs:
            differ.append(f".00{k}")
        elif k == 1:
            points = [struct.unpack("<2f", p) for data in (ours, theirs) for p in _fields(data, 68, [(60, 8)])]
            half = len(points) // 2
            if any(abs(u - v) > 1e-6 * max(1.0, abs(u)) for p, q in zip(points[:half], points[half:])
                   for u, v in zip(p, q)):
                differ.append(".001 (label points)")
    return "members agree" if not differ else "MEMBERS DIFFER: " + " ".join(differ)


def polygon_row(grid):
    def setup(folder):
        maps.write_bna(os.path.join(folder, "cells.bna"), grid)
        write_python(folder, "peer.py", POLYGON_PEER)

    def log(folder):
        return HEADER + conversion_section("bna -> quorvan", folder, "cells.bna", "cells.006").replace(
            "# END FILE CONVERSION", "     # OBJECT TYPE:\r\n        polygon\r\n# END FILE CONVERSION")

    return dict(kernel="BNA polygon import", size=f"{grid * grid:,} polygons, {grid * grid * 9:,} pts", setup=setup,
                log=log, peer="numpy topology, enclosures, areas", needs=["numpy"],
                command=lambda folder: [PYTHON, "peer.py"], check=same_content,
                clean=POLYGON_OUTPUTS + ["peer.00%d" % k for k in range(1, 7)] + ["peer001.DBF"],
                writes=("the map file set cells.001-.006 (areas, ring list, rings, edge lists, edges, vertices) "
                        "and CELLS001.DBF (label, label point, size, second label)",
                        "peer.001-.006 of the same layouts and numbering (areas in label order with box and label "
                        "point; ring list; rings; signed edge lists; edges with hands and box; vertices) and "
                        "peer001.DBF (label, label point, size, perimeter, second label)"))


def rows():
    return [polygon_row(maps.GRID)]
