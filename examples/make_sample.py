#!/usr/bin/env python3
"""Writes the sample project's BNA files: the zones of the imaginary region
of Varnholm (a 6 by 5 grid of zones with wavy shared borders, a zone with a
lake, a zone around an enclave, two zones with offshore islands), the
zones' centres as points and the roads between neighbouring centres as
lines. Run once; the files are kept in examples/sample/."""
import os
import random

COLUMNS, ROWS, CELL = 6, 5, 10.0
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample")
rng = random.Random(7)

FIRST = ["Ard", "Bel", "Cor", "Dun", "Eld", "Fal", "Gar", "Hol", "Ister", "Kel", "Lor", "Mar", "Nor", "Ost", "Pel"]
LAST = ["bury", "dale", "ford", "holm", "mere", "moor", "ness", "stead", "thorpe", "wick"]


def names(count):
    seen = []
    while len(seen) < count:
        name = rng.choice(FIRST) + rng.choice(LAST)
        if name not in seen:
            seen.append(name)
    return seen


def jitter(scale):
    return round(rng.uniform(-scale, scale), 2)


# Corners and edge midpoints are made once, so neighbours share them exactly.
corner = {(i, j): (i * CELL + (jitter(1.5) if 0 < i < COLUMNS else 0), j * CELL + (jitter(1.5) if 0 < j < ROWS else 0))
          for i in range(COLUMNS + 1) for j in range(ROWS + 1)}


def midpoint(a, b):
    (x0, y0), (x1, y1) = corner[a], corner[b]
    inner = not (a[0] == b[0] and a[0] in (0, COLUMNS)) and not (a[1] == b[1] and a[1] in (0, ROWS))
    return (round((x0 + x1) / 2 + (jitter(1.0) if inner else 0), 2), round((y0 + y1) / 2 + (jitter(1.0) if inner else 0), 2))


mid = {}


def edge_mid(a, b):
    key = tuple(sorted((a, b)))
    if key not in mid:
        mid[key] = midpoint(*key)
    return mid[key]


def cell_ring(i, j):
    """Counter-clockwise from the lower left corner, closed."""
    path = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1), (i, j)]
    ring = []
    for a, b in zip(path, path[1:]):
        ring += [corner[a], edge_mid(a, b)]
    return ring + [corner[(i, j)]]


def square(x, y, half):
    return [(x - half, y - half), (x - half, y + half), (x + half, y + half), (x + half, y - half), (x - half, y - half)]


def text(x):
    return ("%.2f" % x).rstrip("0").rstrip(".")


def obj(label, points):
    lines = ['"%s",%d' % (label, len(points))]
    lines += ["%s,%s" % (text(x), text(y)) for x, y in points]
    return lines


def roads():
    """A road from each grid centre to its right and upper neighbour; the
    roads of the lower rows bend once, so that lengths differ from the
    airline distances."""
    lines = []
    for j in range(ROWS):
        for i in range(COLUMNS):
            x, y = (i + 0.5) * CELL, (j + 0.5) * CELL
            if i + 1 < COLUMNS:
                bend = [(x + CELL / 2, y + (1.5 if j < 2 else 0))] if j < 2 else []
                lines += ['"Road %d-%d E","",%d' % (i, j, -(2 + len(bend)))]
                lines += ["%s,%s" % (text(px), text(py)) for px, py in [(x, y)] + bend + [(x + CELL, y)]]
            if j + 1 < ROWS:
                lines += ['"Road %d-%d N","",-2' % (i, j)]
                lines += ["%s,%s" % (text(px), text(py)) for px, py in [(x, y), (x, y + CELL)]]
    return lines


def main():
    labels = names(COLUMNS * ROWS + 1)
    zones, centres = [], []
    lake_cell, enclave_cell, island_cells = (1, 3), (4, 2), [(5, 0), (0, 4)]
    for j in range(ROWS):
        for i in range(COLUMNS):
            label = labels[j * COLUMNS + i]
            ring = cell_ring(i, j)
            cx, cy = (i + 0.5) * CELL, (j + 0.5) * CELL
            if (i, j) == lake_cell:
                # A lake in the zone's lower left: a hole hooked to its first point.
                ring += square(cx - 1.5, cy - 1.5, 0.9)[::-1] + [ring[0]]
            if (i, j) == enclave_cell:
                ring += square(cx, cy, 1.5)[::-1] + [ring[0]]
                zones += obj(labels[-1], square(cx, cy, 1.5)[::-1])
                centres += obj(labels[-1], [(cx, cy)])
                cy += 2.2
            zones += obj(label, ring)
            centres += obj(label, [(cx, cy)])
            if (i, j) in island_cells:
                # An offshore island: a second polygon of the same zone.
                ix = cx + (CELL if i == COLUMNS - 1 else -CELL)
                zones += obj(label, square(ix, cy, 1.0)[::-1])
    os.makedirs(HERE, exist_ok=True)
    for name, lines in (("region.bna", zones), ("centres.bna", centres), ("roads.bna", roads())):
        with open(os.path.join(HERE, name), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")


main()
