#!/usr/bin/python3
"""Roads trial: one command's output taken as another command's input.

Every kind of file the program writes is listed with the commands that read
it (KINDS, printed with the roads that walk each by --list). Each road is a
Full log whose first sections write a file of one kind with the program and
whose next sections read it with one reader command, replayed through
`quorvan /RUN` in a folder of its own (a copy of the sample project,
examples/sample, its own log replayed once). Some roads walk Knuth's 128
cities and their road miles (bench/data/miles.dat), written by the trial as
BNA points and a dBASE table of every pair. What comes out at the end is
checked independently of the program's code: shapely (areas, lengths, point
in polygon, cells, hulls), GDAL (MIF by ogr, the shapefile it writes, the
lat/lon projection by osr), numpy/scipy (distances, shortest paths, spanning
trees, a model's constraints and form), dbfread (dBASE tables) and the
trial's own BNA, MOSS and text readers. Each check compares labels with
their values, counts every record and tells a changed value from a kept
one; bench/roads_mutations.py shows it the wrong outputs it must refuse.
Each road

    holds    exit 0 and the oracle agrees
    breaks   exit 1, or exit 0 with a result the oracle disagrees with
    crash    the program died (a signal, an exit status other than 0 and 1)
    hang     no end within the time limit
    skipped  its oracle is not installed

Prints one line per road that does not hold, and the counts; exits 1 when a
road breaks, crashes or hangs. Runs with /usr/bin/python3 (numpy and the
other oracles).

    bench/roads_trial.py [--program build/quorvan] [--only KIND] [--keep] [--list]
"""
import argparse
import csv
import datetime
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from fulllog import HEADER, conversion, copy_base, key, label, open_file, sample_folder, section

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Kind written -> the reader commands of that kind. A road's reader is one
# of these, maybe followed by what it walks in brackets.
KINDS = {
    "areas": ["Mapfile -> BNA", "Dissolve", "Generalise", "Tessellation", "Voronoi", "Point in polygon",
              "Centroid network", "Footprints", "Service location model", "Drawing", "Zirodezi"],
    "lines": ["Mapfile -> BNA", "Network distance table", "Flow assignment", "Drawing"],
    "locations": ["Airline distance table", "Origin file -> BNA", "Voronoi", "Point in polygon", "Model",
                  "Service location model", "Drawing"],
    "BNA": ["BNA -> Quorvan", "BNA -> MIF", "BNA -> MOSS", "BNA Lat/Lon -> Planar", "Clean BNA", "Drawing"],
    "MIF": ["MIF -> BNA"],
    "MOSS": ["MOSS -> BNA"],
    "shapefile (made by the trial)": ["Shape -> BNA"],
    "distance table": ["Distance table -> text", "Distance table -> dBASE", "Model", "Spanning tree",
                       "Service location model"],
    "interaction table": ["Distance table -> text", "Combine flows"],
    "pair and flow tables": ["dBASE -> Quorvan table", "Sum interaction", "Aggregate flows", "Flow selection -> BNA",
                             "Combine flows", "Flow drawing", "Trip end ranking", "Flow assignment"],
    "result fields": ["Compute variable", "Service location model", "Model", "Dissolve"],
    "error pairs": ["BNA -> Quorvan"],
    "projects": ["Open project"],
    "symbology": ["Open project"],
    "pictures": [],
    "logs": ["quorvan /RUN"],
}

# Readers the trial does not walk, and why.
NOT_WALKED = {
    "Drawing": "its output is a picture, which no command reads back; the window tests look at it",
    "Flow drawing": "its output is a picture, which no command reads back; the window tests look at it",
    "Zirodezi": "no oracle for a regionalisation outside the program yet",
    "Trip end ranking": "no oracle yet",
    "quorvan /RUN": "an unattended run writes no Full log of its own; logs come from window sessions, "
                    "whose replays the window tests walk",
}


class Skip(Exception):
    pass


class Break(Exception):
    pass


def need(module):
    try:
        return __import__(module, fromlist=["_"])
    except ImportError:
        raise Skip("no " + module.split(".")[0])


# ---- the trial's own readers ---------------------------------------------

def read_bna(path):
    """[(labels, count, [(x, y)])] of a BNA file: a count of 1 a point, 2 an
    ellipse, more a polygon, negative a line."""
    with open(path, encoding="cp1252") as f:
        # The end-of-file marks (Ctrl-Z) some writers add are no object.
        lines = [l.strip() for l in f if l.strip().strip("\x1a")]
    objects, i = [], 0
    while i < len(lines):
        parts = next(csv.reader([lines[i]]))
        count = int(parts[-1])
        points = [tuple(float(v) for v in lines[i + 1 + k].split(",")) for k in range(abs(count))]
        objects.append((parts[:-1], count, points))
        i += 1 + abs(count)
    return objects


def bna_polygons(path):
    """Label -> shapely (multi)polygon of a BNA file's polygons, holes by the
    return to a part's first point."""
    geometry = need("shapely.geometry")
    ops = need("shapely.ops")
    shapes = {}
    for labels, count, points in read_bna(path):
        if count < 3:
            continue
        rings, ring = [], []
        for p in points:
            ring.append(p)
            if len(ring) > 3 and p == ring[0]:
                rings.append(ring)
                ring = []
        # A lone point back to the first ring's start after a hole is no ring.
        rings = [r for r in rings + [ring] if len(r) > 3]
        polygon = geometry.Polygon(rings[0]).buffer(0)
        for r in rings[1:]:
            part = geometry.Polygon(r).buffer(0)
            polygon = polygon.difference(part) if polygon.contains(part) else polygon.union(part)
        shapes[labels[0]] = ops.unary_union([shapes[labels[0]], polygon]) if labels[0] in shapes else polygon
    return shapes


def bna_lines(path):
    geometry = need("shapely.geometry")
    return [(labels[0], geometry.LineString(points)) for labels, count, points in read_bna(path) if count < -1]


def read_moss(path):
    """[(label, [(x, y)])] of a MOSS file: a header line of id, label and
    count, then one point a line."""
    with open(path, encoding="cp1252") as f:
        lines = [l.rstrip("\r\n") for l in f if l.strip().strip("\x1a")]
    objects, i = [], 0
    while i < len(lines):
        head = lines[i]
        count = int(head[-5:].strip() if head[-5:].strip() else head.split()[-1])
        name = head[10:40].strip() if len(head) > 40 else " ".join(head.split()[1:-1])
        points = [tuple(float(v) for v in lines[i + 1 + k].split()) for k in range(count)]
        objects.append((name, points))
        i += 1 + count
    return objects


def dbf(path):
    dbfread = need("dbfread")
    return list(dbfread.DBF(path, char_decode_errors="replace"))


class RawTable:
    """A dBASE III table as its bytes: the header, and each record's bytes
    by field name, to change one field of every record or take records
    away without reading any value."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.path = path
        count, = struct.unpack_from("<I", data, 4)
        header, self.width = struct.unpack_from("<HH", data, 8)
        self.fields, at, pos = {}, 1, 32
        while data[pos] != 0x0D:
            name = data[pos:pos + 11].split(b"\0")[0].decode("ascii").upper()
            self.fields[name] = (at, data[pos + 16], chr(data[pos + 11]), data[pos + 17])
            at += data[pos + 16]
            pos += 32
        self.header = bytearray(data[:header])
        self.records = [bytearray(data[header + k * self.width:header + (k + 1) * self.width]) for k in range(count)]

    def get(self, k, name):
        at, width, _, _ = self.fields[name.upper()]
        return bytes(self.records[k][at:at + width])

    def put(self, k, name, value):
        at, width, kind, _ = self.fields[name.upper()]
        text = value if isinstance(value, bytes) else str(value).encode("cp1252")
        text = text.rjust(width) if kind == "N" else text.ljust(width)
        if len(text) != width:
            raise ValueError("%r does not fit %s" % (text, name))
        self.records[k][at:at + width] = text

    def add_field(self, name, kind, width, decimals, values):
        """A field `name`, the record k holding values[k]."""
        descriptor = struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
        end = 32 + 32 * len(self.fields)
        self.header[end:end] = descriptor
        struct.pack_into("<HH", self.header, 8, len(self.header), self.width + width)
        self.fields[name.upper()] = (self.width, width, kind, decimals)
        self.width += width
        for k, record in enumerate(self.records):
            record += bytes(width)
            self.put(k, name, values[k])

    def save(self, path=None):
        struct.pack_into("<I", self.header, 4, len(self.records))
        with open(path or self.path, "wb") as f:
            f.write(bytes(self.header) + b"".join(self.records) + b"\x1a")


def distance_text(path):
    """(origin, destination) -> distance of a distance table's text form."""
    pairs = {}
    with open(path, encoding="cp1252") as f:
        for line in f:
            m = re.match(r'\s*([-0-9.eE+]+),"(.*)","(.*)"\s*$', line)
            if not m:
                raise Break("not a distance line: %r" % line[:80])
            if (m.group(2), m.group(3)) in pairs:
                raise Break("%s to %s twice" % (m.group(2), m.group(3)))
            pairs[(m.group(2), m.group(3))] = float(m.group(1))
    return pairs


def table_named(folder, stem):
    """The dBASE table of a map file set or location file named `stem`."""
    found = [n for n in os.listdir(folder) if n.upper().endswith(".DBF") and
             n.upper().startswith(stem.upper()[:5]) and n.upper() != stem.upper() + ".DBF"]
    if not found:
        raise Break("no table of " + stem)
    return os.path.join(folder, sorted(found, key=len)[0])


def close(a, b, tolerance=1e-4):
    return abs(a - b) <= tolerance * max(1.0, abs(b))


def places(folder, name):
    rows = dbf(os.path.join(folder, name))
    at = {r["LABEL"]: (float(r["XCOORD"]), float(r["YCOORD"])) for r in rows}
    if len(at) != len(rows):
        raise Break("%s: %d records for %d places" % (name, len(rows), len(at)))
    return at


def airline(points, shortest=0.5):
    return {(o, d): max(shortest, math.dist(points[o], points[d])) for o in points for d in points}


def compare_pairs(got, expected, what):
    if set(got) != set(expected):
        missing = sorted(set(expected) - set(got))[:3]
        raise Break("%s: %d pairs, %d expected; missing %s" % (what, len(got), len(expected), missing))
    for pair, value in expected.items():
        if not close(got[pair], value):
            raise Break("%s: %s to %s is %g, %g expected" % (what, pair[0], pair[1], got[pair], value))


# ---- logs ----------------------------------------------------------------

def to_map(source, target, kind):
    return conversion("bna -> quorvan", source, target, key("OBJECT TYPE:", kind))


def map_to_bna(name, target):
    return open_file("open map file", name) + conversion("Convert &Map File selection to BNA", name, target)


def airline_table(name, shortest=".5"):
    return section("CREATE AIRLINE DISTANCE TABLE", key("SHORTEST DISTANCE:", shortest) +
                   key("IMPEDANCE UNIT:", "Kilometers") + key("FOLDER OUTPUT FILE:", ".") +
                   key("NAME OUTPUT FILE:", name))


def to_text(table, target):
    return conversion("quorvan distance table -> text file", table, target,
                      key("MINIMUM CUTOFF VALUE:", "[Inactive]") + key("MAXIMUM CUTOFF VALUE:", "[Inactive]"))


def locations(name):
    return open_file("open origin file", name) + open_file("open destination file", name)


POINTS = to_map("centres.bna", "towns.dbf", "point")
AREAS = to_map("region.bna", "zones.006", "polygon")
LINES = to_map("roads.bna", "ways.006", "line")


def gravity(origin_field, destination_field, result):
    return section("MODEL", key("MODEL OPTION:", "doubly constrained gravity model") +
                   key("FIELD NAME ORIGIN CONSTRAINTS:", origin_field) +
                   key("FIELD NAME DESTINATION CONSTRAINTS:", destination_field) +
                   key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".25") +
                   key("BETA VALUE OPTION:", "FIXED") + key("CONVERGENCE CRITERION:", ".1") +
                   key("DATABASE TABLE MODEL RESULTS:", result + "F") + key("DATABASE TABLE MODEL DECIMALS:", "4") +
                   key("QUORVAN TABLE MODEL RESULTS:", result))


# The model's places: the sample's centres, SIZE (their polygon areas) the
# origin constraints and ATTR (the next place's SIZE, the same total) the
# destination constraints, over impedances that differ in each direction
# (apart.dbf): flows that a swap of origin and destination would change.
MODEL_BASE = (AREAS + open_file("open map file", "zones.006") + locations("REGION01.DBF") + conversion(
    "dbase -> quorvan table", "apart.dbf", "AIRG.010",
    key("ORIGIN FIELD:", "ORIGIN") + key("DESTINATION FIELD:", "DESTIN") + key("IMPEDANCE FIELD:", "IMPED") +
    key("TABLE TYPE:", "Network Distance") + key("ORIGIN FILE:", "REGION01.DBF") +
    key("DESTINATION FILE:", "REGION01.DBF") + key("DIRECTIONALITY:", "NO")) +
              open_file("open distance table", "AIRG.012") + gravity("SIZE", "ATTR", "GRAV"))


def one_way(a, b, distance):
    """The impedance from a to b: the distance, a fifth longer in one direction."""
    return round(max(0.5, distance) * (1.2 if a < b else 1.0), 3)


def prepare_base(base):
    """The model's inputs beside the sample's own: ATTR in REGION01.DBF and
    the impedances of every pair of its places in apart.dbf."""
    table = RawTable(os.path.join(base, "REGION01.DBF"))
    n = len(table.records)
    table.add_field("ATTR", "N", 16, 5, [b"%.5f" % float(table.get((k + 1) % n, "SIZE")) for k in range(n)])
    table.save()
    xy = places(base, "REGION01.DBF")
    write_dbf(os.path.join(base, "apart.dbf"), [("ORIGIN", "C", 32, 0), ("DESTIN", "C", 32, 0),
                                                ("IMPED", "N", 12, 3)],
              [(a, b, one_way(a, b, math.dist(xy[a], xy[b]))) for a in xy for b in xy])


# ---- checks --------------------------------------------------------------

def check_areas(table, source):
    def check(folder):
        shapes = bna_polygons(os.path.join(folder, source))
        rows = dbf(table_named(folder, table) if not table.upper().endswith(".DBF") else os.path.join(folder, table))
        if len(rows) != len(shapes):
            raise Break("%d areas, %d in %s" % (len(rows), len(shapes), source))
        for r in rows:
            if not close(float(r["SIZE"]), shapes[r["LABEL"]].area, 1e-3):
                raise Break("%s: SIZE %s, area %g" % (r["LABEL"], r["SIZE"], shapes[r["LABEL"]].area))
    return check


def same_polygons(source, target, tolerance=1e-3):
    def check(folder):
        a, b = bna_polygons(os.path.join(folder, source)), bna_polygons(os.path.join(folder, target))
        if set(a) != set(b):
            raise Break("labels %s, expected %s" % (sorted(b)[:3], sorted(a)[:3]))
        for name, shape in a.items():
            if shape.symmetric_difference(b[name]).area > tolerance * max(1.0, shape.area):
                raise Break("%s: area %g, %g expected" % (name, b[name].area, shape.area))
    return check


def same_lines(source, target):
    def check(folder):
        a = sorted((n, round(l.length, 4)) for n, l in bna_lines(os.path.join(folder, source)))
        b = sorted((n, round(l.length, 4)) for n, l in bna_lines(os.path.join(folder, target)))
        if a != b:
            raise Break("lines %s, expected %s" % ([x for x in b if x not in a][:3], [x for x in a if x not in b][:3]))
    return check


def check_line_lengths(folder):
    expected = sorted((n, round(l.length, 3)) for n, l in bna_lines(os.path.join(folder, "roads.bna")))
    got = sorted((r["LABEL"], round(float(r["LENGTH"]), 3)) for r in dbf(table_named(folder, "ways")))
    if got != expected:
        raise Break("lengths %s, expected %s" % ([x for x in got if x not in expected][:3],
                                                 [x for x in expected if x not in got][:3]))


def check_airline(text, location_file):
    def check(folder):
        compare_pairs(distance_text(os.path.join(folder, text)), airline(places(folder, location_file)), text)
    return check


def check_points(target, source):
    def check(folder):
        expected = sorted((labels[0], round(p[0][0], 4), round(p[0][1], 4))
                          for labels, count, p in read_bna(os.path.join(folder, source)) if count == 1)
        got = sorted((r["LABEL"], round(float(r["XCOORD"]), 4), round(float(r["YCOORD"]), 4))
                     for r in dbf(os.path.join(folder, target)))
        if got != expected:
            raise Break("places %s, expected %s" % (got[:3], expected[:3]))
    return check


def check_dissolve(folder):
    """Each dissolved area is the union of the areas of one REGIONS8 value
    (the aggregation's result field), eight of them."""
    ops = need("shapely.ops")
    shapes = bna_polygons(os.path.join(folder, "region.bna"))
    groups = {}
    for r in dbf(os.path.join(folder, "ZONES001.DBF")):
        groups.setdefault(r["REGIONS8"], []).append(shapes[r["LABEL"]])
    out = bna_polygons(os.path.join(folder, "joined.bna"))
    if len(groups) != 8 or set(out) != set(groups):
        raise Break("%d regions %s, %d in the aggregation's field" % (len(out), sorted(out)[:3], len(groups)))
    for name, members in groups.items():
        union = ops.unary_union(members)
        if out[name].symmetric_difference(union).area > 1e-3 * union.area:
            raise Break("%s: area %g, its areas' union %g" % (name, out[name].area, union.area))


def check_generalised(folder, tolerance=0.8):
    """Douglas-Peucker keeps vertices: every vertex out is one of the map's
    and lies on its own area's boundary (a neighbour's node on a shared
    border may be kept in both); every vertex it drops lies within the
    tolerance of what is left of its area's boundary, and at this tolerance
    some are dropped."""
    geometry = need("shapely.geometry")
    shapes = bna_polygons(os.path.join(folder, "region.bna"))
    source = [(labels[0], p) for labels, c, p in read_bna(os.path.join(folder, "region.bna")) if c > 2]
    vertices = {p for _, points in source for p in points}
    out = [(labels[0], p) for labels, c, p in read_bna(os.path.join(folder, "simple.bna")) if c > 2]
    if {n for n, _ in out} != set(shapes):
        raise Break("%d areas out of %d" % (len({n for n, _ in out}), len(shapes)))
    for name, points in out:
        for p in points:
            if not any(math.dist(p, q) < 1e-3 for q in vertices) or \
                    shapes[name].boundary.distance(geometry.Point(p)) > 1e-3:
                raise Break("%s: vertex %s is none of the map's on its boundary" % (name, p))
    kept = bna_polygons(os.path.join(folder, "simple.bna"))
    for name, points in source:
        for p in points:
            if kept[name].boundary.distance(geometry.Point(p)) > tolerance + 1e-6:
                raise Break("%s: vertex %s lies %g from the generalised boundary" % (
                    name, p, kept[name].boundary.distance(geometry.Point(p))))
    if sum(len(p) for _, p in out) >= sum(len(p) for _, p in source):
        raise Break("%d vertices of %d kept" % (sum(len(p) for _, p in out), sum(len(p) for _, p in source)))


def check_tiles(folder):
    """Whole hexagons of radix 5, each with at least two corners on the map."""
    geometry = need("shapely.geometry")
    ops = need("shapely.ops")
    whole = ops.unary_union(list(bna_polygons(os.path.join(folder, "region.bna")).values()))
    hexagon = 3 * math.sqrt(3) / 2 * 25
    objects = [(l[0], p) for l, c, p in read_bna(os.path.join(folder, "TILEX.bna")) if c > 2]
    tiles = dict(objects)
    rows = {r["LABEL"]: r for r in dbf(table_named(folder, "TILEX"))}
    if len(tiles) != len(objects) or set(rows) != set(tiles) or len(dbf(table_named(folder, "TILEX"))) != len(rows) \
            or not tiles:
        raise Break("%d tiles in the table, %d in its BNA" % (len(rows), len(objects)))
    for name, points in tiles.items():
        tile = geometry.Polygon(points)
        if not close(tile.area, hexagon, 1e-3):
            raise Break("tile %s of area %g, a hexagon of radix 5 is %g" % (name, tile.area, hexagon))
        row = rows[name]
        if not close(float(row["SIZE"]), tile.area, 1e-3) or math.dist(
                (float(row["XCOORD"]), float(row["YCOORD"])), tile.centroid.coords[0]) > 1e-3:
            raise Break("tile %s: SIZE %s at (%s, %s) in the table, area %g around %s" % (
                name, row["SIZE"], row["XCOORD"], row["YCOORD"], tile.area, tile.centroid.coords[0]))
        corners = sum(whole.buffer(1e-6).covers(geometry.Point(p)) for p in set(points))
        if corners < 2:
            raise Break("tile %s has %d corners on the map" % (name, corners))


def check_point_in_polygon(folder):
    geometry = need("shapely.geometry")
    shapes = bna_polygons(os.path.join(folder, "region.bna"))
    rows = dbf(os.path.join(folder, "TOWNS001.DBF"))
    towns = sorted(labels[0] for labels, count, _ in read_bna(os.path.join(folder, "centres.bna")) if count == 1)
    if sorted(r["LABEL"] for r in rows) != towns:
        raise Break("%d places in the table, %d in centres.bna" % (len(rows), len(towns)))
    for r in rows:
        point = geometry.Point(float(r["XCOORD"]), float(r["YCOORD"]))
        inside = sorted(n for n, s in shapes.items() if s.covers(point))
        got = (r.get("PIPLABEL") or "").strip()
        if (got or None) not in (inside or [None]):
            raise Break("%s at %s: PIPLABEL %r, inside %s" % (r["LABEL"], point.coords[0], got, inside))


def check_tin(folder):
    """Each line "A/B" joins the places of areas A and B, which share a
    border, and each two areas that share one have their line, once."""
    shapes = bna_polygons(os.path.join(folder, "region.bna"))
    at = places(folder, "REGION01.DBF")
    objects = [(labels[0], p) for labels, c, p in read_bna(os.path.join(folder, "TIN.BNA")) if abs(c) >= 2]
    if not objects:
        raise Break("no lines")
    for name, points in objects:
        a, _, b = name.partition("/")
        if a not in shapes or b not in shapes:
            raise Break("line %s names no two areas" % name)
        if {tuple(round(v, 3) for v in points[0]), tuple(round(v, 3) for v in points[-1])} != \
                {tuple(round(v, 3) for v in at[a]), tuple(round(v, 3) for v in at[b])}:
            raise Break("line %s runs %s to %s, not between its places" % (name, points[0], points[-1]))
        if shapes[a].intersection(shapes[b]).length < 1e-6:
            raise Break("line %s joins areas that share no border" % name)
    bordering = {frozenset((a, b)) for a in shapes for b in shapes
                 if a < b and shapes[a].intersection(shapes[b]).length > 1e-6}
    joined = [frozenset(name.split("/")) for name, _ in objects]
    if len(joined) != len(bordering) or set(joined) != bordering:
        raise Break("%d lines, %d pairs of areas share a border" % (len(joined), len(bordering)))


def check_hull(folder):
    """One aggregation value (ONE), so one hull: the map's convex hull."""
    ops = need("shapely.ops")
    whole = ops.unary_union(list(bna_polygons(os.path.join(folder, "region.bna")).values()))
    hull = ops.unary_union(list(bna_polygons(os.path.join(folder, "hull.bna")).values()))
    objects = [c for _, c, _ in read_bna(os.path.join(folder, "hull.bna"))]
    if len(objects) != 1 or not hull.buffer(1e-6).covers(whole) or not close(hull.area, whole.convex_hull.area, 1e-3):
        raise Break("hull of area %g around a map of %g (convex hull %g)" % (hull.area, whole.area,
                                                                             whole.convex_hull.area))


def check_voronoi(folder):
    """Cells around the places within their own part of an area (its outer
    ring): each cell lies in the part holding its place, no vertex of it
    nearer another place of that part, and the cells of a part fill it; a
    part holding no place has no cell."""
    geometry = need("shapely.geometry")
    ops = need("shapely.ops")
    parts = {}
    for name, shape in bna_polygons(os.path.join(folder, "region.bna")).items():
        for k, part in enumerate(getattr(shape, "geoms", [shape])):
            parts[(name, k)] = part
    cells = bna_polygons(os.path.join(folder, "CELLX.bna"))
    towns = places(folder, "TOWNS001.DBF")
    home = {}
    for name, p in towns.items():
        inside = [a for a, s in parts.items() if s.covers(geometry.Point(p))]
        if inside:
            home[name] = inside[0]
    for name, a in home.items():
        cell = cells.get(name)
        if cell is None:
            raise Break("no cell of " + name)
        if cell.difference(parts[a]).area > 1e-6 * parts[a].area:
            raise Break("%s's cell reaches out of its area %s" % (name, a[0]))
        neighbours = [t for t, b in home.items() if b == a and t != name]
        for v in cell.exterior.coords:
            for t in neighbours:
                if math.dist(v, towns[t]) < math.dist(v, towns[name]) - 1e-3:
                    raise Break("a vertex of %s's cell is nearer %s" % (name, t))
    for a in set(home.values()):
        filled = ops.unary_union([cells[t] for t, b in home.items() if b == a])
        if filled.symmetric_difference(parts[a]).area > 1e-3 * parts[a].area:
            raise Break("the cells of %s cover %g of its %g" % (a[0], filled.area, parts[a].area))


def network_graph(folder):
    """Nodes and edges of the sample's roads: line ends joined by their lengths."""
    nodes, edges = {}, []
    for name, line in bna_lines(os.path.join(folder, "roads.bna")):
        ends = [tuple(round(v, 6) for v in line.coords[0]), tuple(round(v, 6) for v in line.coords[-1])]
        for e in ends:
            nodes.setdefault(e, len(nodes))
        edges.append((nodes[ends[0]], nodes[ends[1]], line.length))
    return nodes, edges


def shortest_paths(folder, location_file):
    """The network's nodes, scipy's shortest path lengths between them and
    the node nearest each place of `location_file`."""
    csgraph = need("scipy.sparse.csgraph")
    sparse = need("scipy.sparse")
    nodes, edges = network_graph(folder)
    n = len(nodes)
    m = sparse.lil_matrix((n, n))
    for a, b, w in edges:
        if a != b and (m[a, b] == 0 or w < m[a, b]):
            m[a, b] = m[b, a] = w
    at = list(nodes)
    xy = places(folder, location_file)
    nearest = {t: min(range(n), key=lambda k: math.dist(at[k], p)) for t, p in xy.items()}
    return at, csgraph.dijkstra(m.tocsr(), directed=False), nearest


def check_network(folder):
    np = need("numpy")
    at, shortest, nearest = shortest_paths(folder, "TOWNS001.DBF")
    towns = places(folder, "TOWNS001.DBF")
    got = distance_text(os.path.join(folder, "net.txt"))
    for (o, d), value in got.items():
        base = shortest[nearest[o], nearest[d]]
        options = [max(0.5, base), max(0.5, base + math.dist(at[nearest[o]], towns[o]) +
                                       math.dist(at[nearest[d]], towns[d]))]
        if o == d:
            continue
        if not any(close(value, v, 1e-3) for v in options) or not np.isfinite(value):
            raise Break("%s to %s: %g, shortest path %s" % (o, d, value, ", ".join("%g" % v for v in options)))
    if len(got) != len(towns) ** 2:
        raise Break("%d pairs of %d" % (len(got), len(towns) ** 2))


def tree_edges(path, at, weight):
    """The pairs of places a spanning tree's lines join: each line labelled
    with its two places (each cut to 15 characters, joined by "-") and its
    weight, from one place to the other; the lines together join every
    place, each once."""
    edges = []
    for labels, count, points in read_bna(path):
        if abs(count) < 2:
            continue
        ends = [min(at, key=lambda n: math.dist(at[n], p)) for p in (points[0], points[-1])]
        if any(math.dist(at[n], p) > 1e-3 for n, p in zip(ends, (points[0], points[-1]))):
            raise Break("a tree line ends at no place: %s" % (points[0],))
        named = {labels[0][:15].strip(), labels[0][16:].strip()}
        if labels[0][15:16] != "-" or named != {n[:15].strip() for n in ends}:
            raise Break("line %r joins %s" % (labels[0], " and ".join(ends)))
        if len(labels) < 2 or not close(float(labels[1]), weight(*ends), 1e-4):
            raise Break("line %r weighs %s, %g between its places" % (labels[0], labels[1:], weight(*ends)))
        edges.append(tuple(ends))
    group = {n: n for n in at}

    def root(n):
        while group[n] != n:
            n = group[n]
        return n
    for a, b in edges:
        group[root(a)] = root(b)
    if len(edges) != len(at) - 1 or len({root(n) for n in at}) != 1:
        raise Break("%d lines joining %d groups of %d places" % (len(edges), len({root(n) for n in at}), len(at)))
    return edges


def check_tree(folder):
    np = need("numpy")
    csgraph = need("scipy.sparse.csgraph")
    towns = places(folder, "TOWNS001.DBF")
    names = sorted(towns)
    matrix = np.array([[math.dist(towns[a], towns[b]) for b in names] for a in names])
    expected = csgraph.minimum_spanning_tree(matrix).sum()
    tree_edges(os.path.join(folder, "tree.bna"), towns, lambda a, b: max(0.0, math.dist(towns[a], towns[b])))
    lines = bna_lines(os.path.join(folder, "tree.bna")) or [
        (l[0], need("shapely.geometry").LineString(p)) for l, c, p in read_bna(os.path.join(folder, "tree.bna"))
        if c == 2]
    total = sum(l.length for _, l in lines)
    if len(lines) != len(names) - 1 or not close(total, expected, 1e-4):
        raise Break("%d lines of total %g; a spanning tree has %d lines of %g" % (len(lines), total, len(names) - 1,
                                                                                   expected))


def model_inputs(folder):
    """The model's places, their constraints (SIZE out, ATTR in) and the
    impedance of each pair as apart.dbf holds it."""
    np = need("numpy")
    rows = dbf(os.path.join(folder, "REGION01.DBF"))
    names = [r["LABEL"] for r in rows]
    impedance = {(r["ORIGIN"], r["DESTIN"]): float(r["IMPED"]) for r in dbf(os.path.join(folder, "apart.dbf"))}
    d = np.array([[impedance[(a, b)] for b in names] for a in names])
    return names, [float(r["SIZE"]) for r in rows], [float(r["ATTR"]) for r in rows], d


def flow_records(path, value="SCORE"):
    """(origin, destination) -> flow of a table of pairs, each pair once."""
    rows = dbf(path)
    got = {(r["LABEL1"], r["LABEL2"]): float(r[value]) for r in rows}
    if len(got) != len(rows):
        raise Break("%s: %d records for %d pairs" % (os.path.basename(path), len(rows), len(got)))
    return got


def check_gravity(names, out_sizes, in_sizes, distance, got, decay, written=4):
    """Flows `got` of a doubly constrained model: each origin's flows add up
    to its constraint, each destination's to its own, to the criterion (0.1
    percent), and every flow has the model's form, log T = a(origin) +
    b(destination) - decay * distance; a pair left out is one whose flow
    rounds to nothing at `written` decimals."""
    np = need("numpy")
    n = len(names)
    strays = set(got) - {(a, b) for a in names for b in names}
    if strays:
        raise Break("flows between no two places: %s" % sorted(strays)[:2])
    for i, o in enumerate(names):
        out = sum(v for (a, _), v in got.items() if a == o)
        into = sum(v for (_, b), v in got.items() if b == o)
        if not close(out, out_sizes[i], 2e-3) or not close(into, in_sizes[i], 2e-3):
            raise Break("flows of %s total %g out, %g in; its constraints %g, %g" % (o, out, into, out_sizes[i],
                                                                                     in_sizes[i]))
    # The form is fitted on the flows above 1, whose decimals suffice.
    pairs = [(i, j) for i in range(n) for j in range(n) if got.get((names[i], names[j]), 0) > 1]
    design = np.zeros((len(pairs), 2 * n))
    target = np.zeros(len(pairs))
    for k, (i, j) in enumerate(pairs):
        design[k, i] = design[k, n + j] = 1
        target[k] = math.log(got[(names[i], names[j])]) + decay * distance[i][j]
    fit = np.linalg.lstsq(design, target, rcond=None)[0]
    off = np.abs(design @ fit - target)
    if off.max() > 1e-3:
        i, j = pairs[int(np.argmax(off))]
        raise Break("%s to %s is off the model's form by %.3g (log)" % (names[i], names[j], off.max()))
    # Every flow, small ones too, as balancing the form to the constraints
    # gives it, to its decimals: within 2 percent, since a run stopped at the
    # criterion leaves its balancing factors that far from their limits.
    decayed = np.exp(-decay * np.array(distance, dtype=float))
    origins, destinations = np.array(out_sizes), np.array(in_sizes)
    a, b = np.ones(n), np.ones(n)
    for _ in range(1000):
        a = 1 / (decayed @ (b * destinations))
        b = 1 / (decayed.T @ (a * origins))
    expected = (a * origins)[:, None] * (b * destinations)[None, :] * decayed
    for i in range(n):
        for j in range(n):
            value = got.get((names[i], names[j]), 0.0)
            if abs(value - expected[i, j]) > 0.6 * 10 ** -written + 2e-2 * expected[i, j]:
                raise Break("%s to %s: %g, the balanced model gives %g" % (names[i], names[j], value,
                                                                           expected[i, j]))


def check_model_flows(folder):
    names, out_sizes, in_sizes, d = model_inputs(folder)
    check_gravity(names, out_sizes, in_sizes, d, flow_records(os.path.join(folder, "GRAVF.DBF")), 0.25)


def check_model_text(folder):
    """The interaction table holds every pair once, its cells the model's
    flows, and the flow file's flows to their 4 decimals."""
    names, out_sizes, in_sizes, d = model_inputs(folder)
    cells = distance_text(os.path.join(folder, "grav.txt"))
    if len(cells) != len(names) ** 2:
        raise Break("%d cells of %d pairs" % (len(cells), len(names) ** 2))
    check_gravity(names, out_sizes, in_sizes, d, cells, 0.25, 7)
    flows = flow_records(os.path.join(folder, "GRAVF.DBF"))
    for pair, value in cells.items():
        if abs(value - flows.get(pair, 0)) > 0.5e-4 + 1e-6 * value:
            raise Break("%s to %s: %g in the table, %g in the flow file" % (pair[0], pair[1], value,
                                                                          flows.get(pair, 0)))


def check_sums(folder):
    """Each place's flows out, in and to itself."""
    flows = flow_records(os.path.join(folder, "GRAVF.DBF"))
    for r in dbf(os.path.join(folder, "REGION01.DBF")):
        out = sum(v for (a, _), v in flows.items() if a == r["LABEL"])
        into = sum(v for (_, b), v in flows.items() if b == r["LABEL"])
        own = flows.get((r["LABEL"], r["LABEL"]), 0.0)
        if not close(float(r["ORIGNSUM1"] or 0), out, 1e-3) or not close(float(r["DESTNSUM1"] or 0), into, 1e-3) \
                or not close(float(r["ORIGINTRA1"] or 0), own, 1e-3):
            raise Break("%s: sums %s, %s, intrazonal %s; flows %g, %g, %g" % (
                r["LABEL"], r["ORIGNSUM1"], r["DESTNSUM1"], r["ORIGINTRA1"], out, into, own))


def check_aggregate(folder):
    zones = {r["LABEL"]: r["REGIONS8"] for r in dbf(os.path.join(folder, "REGION01.DBF"))}
    expected = {}
    for f in dbf(os.path.join(folder, "GRAVF.DBF")):
        pair = (zones[f["LABEL1"]], zones[f["LABEL2"]])
        expected[pair] = expected.get(pair, 0) + float(f["SCORE"])
    rows = dbf(os.path.join(folder, "REGIONS2.DBF"))
    fields = list(rows[0].keys()) if rows else []
    got = {}
    for r in rows:
        # The flow tables' order: size, origin, destination.
        size, origin, destination = list(r.values())[:3]
        got[(origin, destination)] = got.get((origin, destination), 0) + float(size)
    if set(got) != set(expected):
        raise Break("pairs %s (fields %s), expected %s" % (sorted(got)[:2], fields, sorted(expected)[:2]))
    for pair, value in expected.items():
        if abs(got[pair] - value) > 1e-3 * max(1.0, value) + 0.01:
            raise Break("%s: %g, flows sum to %g" % (pair, got[pair], value))


def check_combined(folder):
    """SCORE1 the flow file's flow, SCORE2 the table's rounded to a whole
    number, one record for each pair with either above 0."""
    rows = dbf(os.path.join(folder, "BOTH0001.DBF"))
    flows = flow_records(os.path.join(folder, "GRAVF.DBF"))
    got = {(r["LABEL1"], r["LABEL2"]): (float(r["SCORE1"]), float(r["SCORE2"])) for r in rows}
    if len(got) != len(rows):
        raise Break("%d records for %d pairs" % (len(rows), len(got)))
    if set(got) != {p for p, v in flows.items() if v > 0}:
        raise Break("%d records, %d flows above 0" % (len(got), sum(v > 0 for v in flows.values())))
    for pair, (first, second) in got.items():
        value = flows[pair]
        if abs(first - value) > 1e-4 or (abs(value % 1 - 0.5) > 1e-3 and second != round(value)):
            raise Break("%s to %s: %g, %g; the flow %g" % (pair[0], pair[1], first, second, value))


def check_computed(folder):
    for r in dbf(os.path.join(folder, "REGION01.DBF")):
        if not close(float(r["TWICE"] or 0), 2 * float(r["ORIGNSUM1"] or 0), 1e-3):
            raise Break("%s: TWICE %s, ORIGNSUM1 %s" % (r["LABEL"], r["TWICE"], r["ORIGNSUM1"]))


def check_greedy(folder):
    np = need("numpy")
    rows = dbf(os.path.join(folder, "ZONES001.DBF"))
    xy = np.array([(float(r["XCOORD"]), float(r["YCOORD"])) for r in rows])
    weight = np.array([float(r["SIZE"]) for r in rows])
    d = np.maximum(0.5, np.linalg.norm(xy[:, None, :] - xy[None, :, :], axis=2))
    chosen = []
    for _ in range(3):
        best = min((k for k in range(len(rows)) if k not in chosen),
                   key=lambda k: (weight * d[:, chosen + [k]].min(axis=1)).sum())
        chosen.append(best)
    got = sorted(k for k, r in enumerate(rows) if r["PICK"])
    if got != sorted(chosen):
        raise Break("sites %s, greedy by weighted distance %s" % ([rows[k]["LABEL"] for k in got],
                                                                  [rows[k]["LABEL"] for k in chosen]))


def check_mif(folder):
    ogr = need("osgeo.ogr")
    source = bna_polygons(os.path.join(folder, "zones_out.bna"))
    need("osgeo.gdal").PushErrorHandler("CPLQuietErrorHandler")
    data = ogr.Open(os.path.join(folder, "zones_out.MIF"))
    if data is None:
        raise Break("ogr cannot open zones_out.MIF")
    layer = data.GetLayer(0)
    # Each area by the label its MID row gives it.
    areas = {}
    for f in layer:
        label = f.GetField("Label")
        areas[label] = areas.get(label, 0.0) + f.GetGeometryRef().GetArea()
    if set(areas) != set(source):
        raise Break("MIF labels %s, BNA %s" % (sorted(areas)[:3], sorted(source)[:3]))
    for name, shape in source.items():
        if not close(areas[name], shape.area, 1e-4):
            raise Break("%s: MIF area %g, BNA %g" % (name, areas[name], shape.area))


def check_moss(folder):
    lines = {n: l for n, l in bna_lines(os.path.join(folder, "ways_out.bna"))}
    got = read_moss(os.path.join(folder, "ways_out.ee"))
    if len(got) != len(bna_lines(os.path.join(folder, "ways_out.bna"))):
        raise Break("%d MOSS objects, %d lines" % (len(got), len(lines)))
    geometry = need("shapely.geometry")
    # MOSS names hold 30 characters.
    expected = sorted((n[:30], round(l.length, 3)) for n, l in bna_lines(os.path.join(folder, "ways_out.bna")))
    lengths = sorted((n, round(geometry.LineString(p).length, 3)) for n, p in got)
    if lengths != expected:
        raise Break("MOSS lengths %s, BNA %s" % (lengths[:3], expected[:3]))


def check_shape_areas(folder):
    ogr = need("osgeo.ogr")
    data = ogr.Open(os.path.join(folder, "zones.shp"))
    expected = {f.GetField("NAME"): f.GetGeometryRef().GetArea() for f in data.GetLayer(0)}
    rows = dbf(table_named(folder, "shzones"))
    got = {r["LABEL"]: float(r["SIZE"]) for r in rows}
    if len(rows) != len(expected) or set(got) != set(expected):
        raise Break("%d areas in the table, %d in the shapefile" % (len(rows), len(expected)))
    for name, area in expected.items():
        if name not in got or not close(got[name], area, 1e-3):
            raise Break("%s: SIZE %s, shapefile area %g" % (name, got.get(name), area))


def make_shapefile(folder):
    ogr = need("osgeo.ogr")
    driver = ogr.GetDriverByName("ESRI Shapefile")
    data = driver.CreateDataSource(os.path.join(folder, "zones.shp"))
    layer = data.CreateLayer("zones", geom_type=ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("NAME", ogr.OFTString))
    for name, shape in sorted(bna_polygons(os.path.join(folder, "region.bna")).items()):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("NAME", name)
        feature.SetGeometry(ogr.CreateGeometryFromWkt(shape.wkt))
        layer.CreateFeature(feature)
    data = None


def check_flow_lines(folder):
    """Every flow a line "size/origin/destination" from its origin's place
    to its destination's; the line map made of them keeps each line of some
    length with that length and says how many of no length it passed over."""
    at = places(folder, "REGION01.DBF")
    flows = {(r["LABEL1"], r["LABEL2"]): float(r["SCORE"]) for r in dbf(os.path.join(folder, "GRAVF.DBF"))}
    lines = read_bna(os.path.join(folder, "flows.bna"))
    if len(lines) != len(flows):
        raise Break("%d lines for %d flows" % (len(lines), len(flows)))
    for labels, count, points in lines:
        size, origin, destination = labels[0].split("/")
        if not close(float(size), flows[(origin, destination)], 1e-3) or \
                math.dist(points[0], at[origin]) > 1e-3 or math.dist(points[-1], at[destination]) > 1e-3:
            raise Break("line %s runs %s to %s" % (labels[0], points[0], points[-1]))
    rows = dbf(os.path.join(folder, "FLOWMAP3.DBF"))
    apart = {l[0][0] for l in lines if l[2][0] != l[2][-1]}
    if {r["LABEL"] for r in rows} != apart or len(rows) != len(apart):
        raise Break("%d lines in the map, %d of some length" % (len(rows), len(apart)))
    for r in rows:
        _, origin, destination = r["LABEL"].split("/")
        if not close(float(r["LENGTH"]), math.dist(at[origin], at[destination]), 1e-4):
            raise Break("%s of length %s" % (r["LABEL"], r["LENGTH"]))
    with open(os.path.join(folder, "road_run.txt"), encoding="cp1252", errors="replace") as f:
        if "%d passed over" % (len(lines) - len(apart)) not in f.read():
            raise Break("the report does not say that %d lines of no length were passed over" %
                        (len(lines) - len(apart)))


def check_assignment(folder):
    """Each flow goes along a shortest path between the network nodes
    nearest its places: the flows assigned to the lines times their lengths
    add up to the flows times their path lengths (whichever of equal paths
    is taken)."""
    _, shortest, nearest = shortest_paths(folder, "REGION01.DBF")
    expected = sum(float(r["SCORE"]) * shortest[nearest[r["LABEL1"]], nearest[r["LABEL2"]]]
                   for r in dbf(os.path.join(folder, "GRAVF.DBF")))
    rows = dbf(os.path.join(folder, "WAYS0003.DBF"))
    got = sum(float(r["FAANYDIR"] or 0) * float(r["LENGTH"]) for r in rows)
    if not close(got, expected, 1e-3):
        raise Break("flows times lengths %g on the lines, %g along shortest paths" % (got, expected))


def check_cleaned(folder):
    """The map's export moved by (100, -50), nothing else changed."""
    affinity = need("shapely.affinity")
    source = bna_polygons(os.path.join(folder, "zones_out.bna"))
    cleaned = bna_polygons(os.path.join(folder, "moved.bna"))
    if set(cleaned) != set(source):
        raise Break("labels %s, expected %s" % (sorted(cleaned)[:3], sorted(source)[:3]))
    for name, shape in source.items():
        moved = affinity.translate(shape, 100, -50)
        if moved.symmetric_difference(cleaned[name]).area > 1e-3 * shape.area:
            raise Break("%s is not the area moved by (100, -50)" % name)


def check_tin_flows(folder):
    """The centroid network saved as a flow file: one link of size 1 for
    each two areas sharing a border of some length, and each area's sums
    the count of its links."""
    shapes = bna_polygons(os.path.join(folder, "region.bna"))
    links = [(r["LABEL1"], r["LABEL2"], float(r["SCORE"])) for r in dbf(os.path.join(folder, "TIN.DBF"))]
    bordering = {frozenset((a, b)) for a in shapes for b in shapes
                 if a < b and shapes[a].intersection(shapes[b]).length > 1e-6}
    got = [frozenset((a, b)) for a, b, _ in links]
    if set(got) != bordering or len(got) != len(bordering) or any(size != 1 for _, _, size in links):
        raise Break("%d links, %d pairs of areas share a border; first apart: %s" % (
            len(got), len(bordering), sorted(tuple(sorted(p)) for p in set(got) ^ bordering)[:2]))
    for r in dbf(os.path.join(folder, "ZONES001.DBF")):
        out = sum(1 for a, _, _ in links if a == r["LABEL"])
        into = sum(1 for _, b, _ in links if b == r["LABEL"])
        if float(r["ORIGNSUM1"] or 0) != out or float(r["DESTNSUM1"] or 0) != into:
            raise Break("%s: sums %s, %s; its links %d, %d" % (r["LABEL"], r["ORIGNSUM1"], r["DESTNSUM1"], out, into))


def check_errors(folder):
    errors = [f for f in os.listdir(folder) if f.lower().endswith("_err.bna")]
    if not errors:
        raise Break("no error display file")
    check_points("ERRPTS01.DBF", errors[0])(folder)


def check_project(folder):
    check_airline("again.txt", "TOWNS001.DBF")(folder)


def check_symbology(folder):
    with open(os.path.join(folder, "sym.fpf"), "rb") as f:
        project = f.read().decode("cp1252").lower()
    if "sym.fsf" not in project:
        raise Break("the project does not name its symbology file")
    check_airline("after.txt", "TOWNS001.DBF")(folder)


# ---- Knuth's 128 cities and their road miles -----------------------------

MILES = os.path.join(HERE, "data", "miles.dat")


def read_miles():
    """[(name, latitude, longitude, population)] and the road miles between
    them, as bench/data/miles.dat holds them: each city's miles to the
    cities listed before it, the last listed first."""
    cities, miles = [], {}
    with open(MILES, encoding="ascii") as f:
        lines = [l.rstrip("\n") for l in f if not l.startswith("*")]
    values = []
    for line in lines:
        m = re.match(r"(.+)\[(\d+),(\d+)\](\d+)$", line)
        if m:
            cities.append((m.group(1), int(m.group(2)) / 100, int(m.group(3)) / 100, int(m.group(4))))
            values.append([])
        else:
            values[-1] += [int(v) for v in line.split()]
    for k, row in enumerate(values):
        if len(row) != k:
            raise Break("miles.dat: %s has %d distances, %d expected" % (cities[k][0], len(row), k))
        for back, value in enumerate(row):
            other = cities[k - 1 - back][0]
            miles[(cities[k][0], other)] = miles[(other, cities[k][0])] = value
    return cities, miles


def write_dbf(path, fields, rows):
    """A dBASE III table: fields as (name, "C" or "N", width, decimals)."""
    today = datetime.date.today()
    length = 1 + sum(f[2] for f in fields)
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, today.year - 1900, today.month, today.day, len(rows),
                            32 + 32 * len(fields) + 1, length))
        for name, kind, width, decimals in fields:
            f.write(struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals))
        f.write(b"\r")
        for row in rows:
            f.write(b" ")
            for (name, kind, width, decimals), value in zip(fields, row):
                text = ("%.*f" % (decimals, value)).rjust(width) if kind == "N" else str(value).ljust(width)
                f.write(text.encode("cp1252")[:width])
        f.write(b"\x1a")


def make_cities(folder):
    """The cities as BNA points (longitude west as negative x, latitude as
    y, in degrees) and their road miles as a dBASE table of every pair, a
    city's own 0."""
    cities, miles = read_miles()
    with open(os.path.join(folder, "cities.bna"), "w", newline="") as f:
        for name, lat, lon, _ in cities:
            f.write('"%s",1\r\n%.2f,%.2f\r\n' % (name, -lon, lat))
    write_dbf(os.path.join(folder, "miles.dbf"), [("ORIGIN", "C", 32, 0), ("DESTIN", "C", 32, 0),
                                                  ("MILES", "N", 8, 0)],
              [(a[0], b[0], miles.get((a[0], b[0]), 0)) for a in cities for b in cities])
    # The same miles a fifth longer in one direction, for the model.
    write_dbf(os.path.join(folder, "oneway.dbf"), [("ORIGIN", "C", 32, 0), ("DESTIN", "C", 32, 0),
                                                   ("MILES", "N", 8, 1)],
              [(a[0], b[0], one_way(a[0], b[0], miles.get((a[0], b[0]), 0))) for a in cities for b in cities])
    # The same places with their populations in thousands, as a location
    # table, and the next city's as the other constraint (the same total).
    thousands = [round(people / 1000) for _, _, _, people in cities]
    write_dbf(os.path.join(folder, "cityloc.dbf"), [("LABEL", "C", 32, 0), ("XCOORD", "N", 10, 2),
                                                    ("YCOORD", "N", 10, 2), ("POP", "N", 8, 0), ("ATTR", "N", 8, 0)],
              [(name, -lon, lat, thousands[k], thousands[(k + 1) % len(cities)])
               for k, (name, lat, lon, _) in enumerate(cities)])


def check_city_miles(text):
    def check(folder):
        _, miles = read_miles()
        names = [c[0] for c in read_miles()[0]]
        compare_pairs(distance_text(os.path.join(folder, text)),
                      {(a, b): miles.get((a, b), 0) for a in names for b in names}, text)
    return check


def check_city_tree(folder):
    """The tree over the road miles weighs what scipy's minimum spanning tree does."""
    np = need("numpy")
    csgraph = need("scipy.sparse.csgraph")
    cities, miles = read_miles()
    names = [c[0] for c in cities]
    at = {c[0]: (-c[2], c[1]) for c in cities}
    matrix = np.array([[miles.get((a, b), 0) for b in names] for a in names], dtype=float)
    expected = csgraph.minimum_spanning_tree(matrix).sum()
    lines = tree_edges(os.path.join(folder, "citytree.bna"), at, lambda a, b: miles[(a, b)])
    total = sum(miles[edge] for edge in lines)
    if len(lines) != len(names) - 1 or total != expected:
        raise Break("%d lines of %d miles; the minimum spanning tree has %d lines of %d miles" % (
            len(lines), total, len(names) - 1, expected))


def check_city_tree_flows(folder):
    """The tree over the road miles saved as a flow file (DISTANCE, LABEL1,
    LABEL2), opened with the default fields and summed into the cities: the
    links weigh what scipy's minimum spanning tree does, and each city's
    sums are its links' miles."""
    np = need("numpy")
    csgraph = need("scipy.sparse.csgraph")
    cities, miles = read_miles()
    names = [c[0] for c in cities]
    matrix = np.array([[miles.get((a, b), 0) for b in names] for a in names], dtype=float)
    expected = csgraph.minimum_spanning_tree(matrix).sum()
    links = [(r["LABEL1"], r["LABEL2"], float(r["DISTANCE"])) for r in dbf(os.path.join(folder, "CITYTREE.DBF"))]
    if len(links) != len(names) - 1 or sum(miles[(a, b)] for a, b, _ in links) != expected or \
            any(d != miles[(a, b)] for a, b, d in links):
        raise Break("%d links of %g miles; the minimum spanning tree has %d of %g" % (
            len(links), sum(d for _, _, d in links), len(names) - 1, expected))
    for r in dbf(os.path.join(folder, "CITIES01.DBF")):
        out = sum(d for a, _, d in links if a == r["LABEL"])
        into = sum(d for _, b, d in links if b == r["LABEL"])
        if not close(float(r["ORIGNSUM1"] or 0), out) or not close(float(r["DESTNSUM1"] or 0), into):
            raise Break("%s: sums %s, %s; its links %g, %g" % (r["LABEL"], r["ORIGNSUM1"], r["DESTNSUM1"], out, into))


def check_city_model(folder):
    """Populations (in thousands) leaving, the next city's arriving, over
    the road miles a fifth longer in one direction."""
    names = [c[0] for c in read_miles()[0]]
    rows = {r["LABEL"]: r for r in dbf(os.path.join(folder, "cityloc.dbf"))}
    miles = {(r["ORIGIN"], r["DESTIN"]): float(r["MILES"]) for r in dbf(os.path.join(folder, "oneway.dbf"))}
    check_gravity(names, [float(rows[n]["POP"]) for n in names], [float(rows[n]["ATTR"]) for n in names],
                  [[miles[(a, b)] for b in names] for a in names],
                  flow_records(os.path.join(folder, "ROADMF.DBF")), 0.002)


CITIES = to_map("cities.bna", "cities.dbf", "point") + locations("CITIES01.DBF")


def road_miles(places="CITIES01.DBF", table="miles.dbf"):
    """The road miles of `table` read into a network distance table between `places`."""
    return CITIES + locations(places) + conversion(
        "dbase -> quorvan table", table, "ROADMI.010",
        key("ORIGIN FIELD:", "ORIGIN") + key("DESTINATION FIELD:", "DESTIN") + key("IMPEDANCE FIELD:", "MILES") +
        key("TABLE TYPE:", "Network Distance") + key("ORIGIN FILE:", places) + key("DESTINATION FILE:", places) +
        key("DIRECTIONALITY:", "NO"))


def check_planar(folder):
    """The cities projected by the spherical Lambert azimuthal equal-area
    projection around (-95, 38), the Earth's radius 2E7 / pi meters, in
    kilometers: GDAL's projection of the same points."""
    osr = need("osgeo.osr")
    source, target = osr.SpatialReference(), osr.SpatialReference()
    radius = 2e7 / math.pi
    source.ImportFromProj4("+proj=longlat +R=%r +no_defs" % radius)
    target.ImportFromProj4("+proj=laea +lat_0=38 +lon_0=-95 +R=%r +units=km +no_defs" % radius)
    for ref in (source, target):
        ref.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    transform = osr.CoordinateTransformation(source, target)
    cities = {c[0]: (-c[2], c[1]) for c in read_miles()[0]}
    got = places(folder, "PLANAR01.DBF")
    if set(got) != set(cities):
        raise Break("%d places, %d cities" % (len(got), len(cities)))
    for name, (lon, lat) in cities.items():
        x, y, _ = transform.TransformPoint(lon, lat)
        if math.dist((x, y), got[name]) > 0.01:
            raise Break("%s at %s km, projected (%.3f, %.3f)" % (name, got[name], x, y))


def city_roads():
    return [
        ("BNA", "BNA Lat/Lon -> Planar (128 cities)", to_map("cities.bna", "cities.dbf", "point") + conversion(
            "bna lat/lon -> bna planar", "cities.bna", "planar.bna", key("CONVERSION UNIT:", "kilometers") +
            key("LONGITUDE CENTRE:", "-95") + key("LATITUDE CENTRE:", "38")) +
         to_map("planar.bna", "planar.dbf", "point"), check_planar, make_cities),
        ("locations", "Origin file -> BNA (128 cities, commas in their names)", CITIES + conversion(
            "Convert &Origin File selection to BNA", "CITIES01.DBF", "cities_out.bna") +
         to_map("cities_out.bna", "back.dbf", "point"), check_points("BACK0001.DBF", "cities.bna"), make_cities),
        ("locations", "Airline distance table (128 cities)", CITIES + airline_table("CITYAIR.010") +
         to_text("CITYAIR.011", "cityair.txt"), check_airline("cityair.txt", "CITIES01.DBF"), make_cities),
        ("distance table", "Distance table -> dBASE (road miles, to a table and to text)", road_miles() + conversion(
            "quorvan distance table -> dbase", "ROADMI.012", "pairs2.dbf",
            key("MINIMUM CUTOFF VALUE:", "[Inactive]") + key("MAXIMUM CUTOFF VALUE:", "[Inactive]")) + conversion(
            "dbase -> quorvan table", "PAIRS2.DBF", "AGAIN.010",
            key("ORIGIN FIELD:", "origin") + key("DESTINATION FIELD:", "destin") + key("IMPEDANCE FIELD:", "distance") +
            key("TABLE TYPE:", "Network Distance") + key("ORIGIN FILE:", "CITIES01.DBF") +
            key("DESTINATION FILE:", "CITIES01.DBF") + key("DIRECTIONALITY:", "NO")) +
         to_text("AGAIN.012", "miles.txt"), check_city_miles("miles.txt"), make_cities),
        ("distance table", "Spanning tree (road miles)", road_miles() + open_file("open distance table", "ROADMI.012") +
         section("CREATE SPANNING TREE", key("OPTION:", "full tree") + key("FOLDER OUTPUT FILE:", ".") +
                 key("NAME OUTPUT FILE:", "citytree.bna")), check_city_tree, make_cities),
        ("pair and flow tables", "Sum interaction (a spanning tree over the road miles saved as flow file)",
         road_miles() + open_file("open distance table", "ROADMI.012") + section(
             "CREATE SPANNING TREE", key("OPTION:", "full tree") + key("FOLDER OUTPUT FILE:", ".") +
             key("NAME OUTPUT FILE:", "citytree.dbf")) + open_file("open flow file", "CITYTREE.DBF") + SUM_SECTION,
         check_city_tree_flows, make_cities),
        ("distance table", "Model (road miles, populations)", road_miles("cityloc.dbf", "oneway.dbf") +
         open_file("open distance table", "ROADMI.012") +
         section("MODEL", key("MODEL OPTION:", "doubly constrained gravity model") +
                 key("FIELD NAME ORIGIN CONSTRAINTS:", "POP") + key("FIELD NAME DESTINATION CONSTRAINTS:", "ATTR") +
                 key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".002") +
                 key("BETA VALUE OPTION:", "FIXED") + key("CONVERGENCE CRITERION:", ".1") +
                 key("DATABASE TABLE MODEL RESULTS:", "ROADMF") + key("DATABASE TABLE MODEL DECIMALS:", "4") +
                 key("QUORVAN TABLE MODEL RESULTS:", "ROADM")), check_city_model, make_cities),
    ]


# ---- the roads -----------------------------------------------------------

def roads():
    """(writer kind, reader command, log, check, prepare)"""
    areas_out = AREAS + map_to_bna("zones.006", "zones_out.bna")
    lines_out = LINES + map_to_bna("ways.006", "ways_out.bna")
    out = [
        ("areas", "Mapfile -> BNA", areas_out, same_polygons("region.bna", "zones_out.bna"), None),
        ("areas", "Dissolve (by an aggregation's result field)", AREAS + open_file("open map file", "zones.006") +
         locations("ZONES001.DBF") + section(
             "SPATIAL AGGREGATION", key("AGGREGATION METHOD:", "SHORTEST PERIMETER") +
             key("STOP CRITERION:", "NUMBER OF MAP OBJECTS LEFT") + key("STOP CRITERION VALUE:", "8") +
             key("AGGREGATION RESULTS FIELD NAME:", "REGIONS8")) + section(
             "DISSOLVE", key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "REGIONS8") +
             key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "joined.bna")), check_dissolve, None),
        ("areas", "Generalise", AREAS + open_file("open map file", "zones.006") + section(
            "GENERALIZE", key("GENERALIZE METHOD:", "douglas-peuker(poiker)") + key("GENERALIZE TOLERANCE:", ".8") +
            key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "simple.006")) + map_to_bna("simple.006", "simple.bna"),
         check_generalised, None),
        ("areas", "Tessellation", AREAS + open_file("open map file", "zones.006") + VIEW + section(
            "TESSELLATION", key("TESSELLATION OPTION:", "regular tessellation") +
            key("TESSELLATION FRAME OPTION:", "ALL AREAS") + key("TESSELLATION TYPE:", "HEXAGON") +
            key("NUMBER OF VERTICES INSIDE FRAME:", "2") + key("RADIX LENGTH:", "5") +
            key("OUTPUT FOLDER BNA-FILE:", ".") + key("OUTPUT FILENAME BNA-FILE:", "TILEX.bna") +
            key("OUTPUT FOLDER QUORVAN FILE:", ".") + key("OUTPUT FILENAME QUORVAN FILE:", "TILEX.006")),
         check_tiles, None),
        ("areas", "Point in polygon", AREAS + POINTS + open_file("open map file", "zones.006") +
         locations("TOWNS001.DBF") + section("ADD POLYGON LABEL TO ORIGIN FILE", key("LABEL FIELD NAME:", "PIPLABEL")),
         check_point_in_polygon, None),
        ("areas", "Centroid network", AREAS + open_file("open map file", "zones.006") + locations("REGION01.DBF") +
         section("CENTROID CONNECTING NETWORK", key("SHAPE CONNECTION:", "Across common border") +
                 key("CONTIGUITY RESTRICTION:", "Yes") + key("FOLDER OUTPUT FILE:", ".") +
                 key("NAME OUTPUT FILE:", "TIN.BNA")), check_tin, None),
        ("areas", "Footprints", AREAS + open_file("open map file", "zones.006") + locations("ZONES001.DBF") + ONE + section(
            "CREATE HULL", key("OPTION:", "boundary hull around map file") + key("NAME AGGREGATION FIELD:", "ONE") +
            key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", "hull.bna") +
            key("OUTPUT FILE MODE:", "Overwrite")), check_hull, None),
        ("BNA", "BNA -> Quorvan (a map's export read back)", areas_out + to_map("zones_out.bna", "back.006", "polygon"),
         check_areas("back", "zones_out.bna"), None),
        ("lines", "Mapfile -> BNA", lines_out, same_lines("roads.bna", "ways_out.bna"), None),
        ("BNA", "BNA -> Quorvan (lines, their lengths)", LINES, check_line_lengths, None),
        ("lines", "Network distance table", LINES + POINTS + open_file("open map file", "ways.006") +
         locations("TOWNS001.DBF") + section(
            "CREATE NETWORK DISTANCE TABLE", key("NAME ATTRIBUTE FILE:", "WAYS0003.DBF") +
            key("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH") + key("CONNECT METHOD:", "NODES") +
            key("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH") + key("MULTIPLICATION FACTOR:", "1") +
            key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
            key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", "NET.010")) + to_text("NET.012", "net.txt"),
         check_network, None),
        ("BNA", "BNA -> Quorvan (points)", POINTS, check_points("TOWNS001.DBF", "centres.bna"), None),
        ("locations", "Airline distance table", POINTS + locations("TOWNS001.DBF") + airline_table("AIR.010") +
         to_text("AIR.011", "air.txt"), check_airline("air.txt", "TOWNS001.DBF"), None),
        ("locations", "Origin file -> BNA", POINTS + locations("TOWNS001.DBF") +
         conversion("Convert &Origin File selection to BNA", "TOWNS001.DBF", "towns_out.bna") +
         to_map("towns_out.bna", "again.dbf", "point"), check_points("AGAIN001.DBF", "centres.bna"), None),
        ("locations", "Voronoi", AREAS + POINTS + open_file("open map file", "zones.006") + VIEW +
         locations("TOWNS001.DBF") + section(
             "TESSELLATION", key("TESSELLATION OPTION:", "voronoi origins") +
             key("TESSELLATION FRAME OPTION:", "SAME AREA") + key("OUTPUT FOLDER BNA-FILE:", ".") +
             key("OUTPUT FILENAME BNA-FILE:", "CELLX.bna") + key("OUTPUT FOLDER QUORVAN FILE:", ".") +
             key("OUTPUT FILENAME QUORVAN FILE:", "CELLX.006")), check_voronoi, None),
        ("distance table", "Spanning tree", AREAS + POINTS + open_file("open map file", "zones.006") +
         locations("TOWNS001.DBF") + airline_table("AIR.010", "0") + open_file("open distance table", "AIR.011") +
         section("CREATE SPANNING TREE", key("OPTION:", "full tree") + key("FOLDER OUTPUT FILE:", ".") +
                 key("NAME OUTPUT FILE:", "tree.bna")), check_tree, None),
        ("distance table", "Distance table -> dBASE (then to a table and to text)", POINTS + locations("TOWNS001.DBF") +
         airline_table("AIR.010") + conversion(
             "quorvan distance table -> dbase", "AIR.011", "pairs.dbf",
             key("MINIMUM CUTOFF VALUE:", "[Inactive]") + key("MAXIMUM CUTOFF VALUE:", "[Inactive]")) + conversion(
             "dbase -> quorvan table", "PAIRS.DBF", "BACK.010",
             key("ORIGIN FIELD:", "origin") + key("DESTINATION FIELD:", "destin") + key("IMPEDANCE FIELD:", "distance") +
             key("TABLE TYPE:", "Network Distance") + key("ORIGIN FILE:", "TOWNS001.DBF") +
             key("DESTINATION FILE:", "TOWNS001.DBF") + key("DIRECTIONALITY:", "NO")) + to_text("BACK.012", "back.txt"),
         check_airline("back.txt", "TOWNS001.DBF"), None),
        ("distance table", "Model", MODEL_BASE, check_model_flows, None),
        ("interaction table", "Distance table -> text", MODEL_BASE + to_text("GRAV.013", "grav.txt"),
         check_model_text, None),
        ("interaction table", "Combine flows (the table opened as flow table)", MODEL_BASE + open_file("open flow table", "GRAV.010") +
         open_file("open flow file", "GRAVF.DBF") + section(
             "COMBINE FLOWS", key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", "BOTH0001.DBF")),
         check_combined, None),
        ("pair and flow tables", "Sum interaction (the file opened as flow file)", MODEL_BASE + SUMS, check_sums, None),
        ("pair and flow tables", "Flow selection -> BNA (and on to a line map)", MODEL_BASE + open_file(
            "open flow file", "GRAVF.DBF") + conversion(
            "Convert &Flow File selection to BNA", "GRAVF.DBF", "flows.bna", key("NAME FLOWSIZE FIELD:", "SCORE") +
            key("NAME ORIGIN REFERENCE FIELD:", "LABEL1") + key("NAME DESTINATION REFERENCE FIELD:", "LABEL2") +
            key("MATCHING LOCATIONS FROM:", "Origin File")) + to_map("flows.bna", "flowmap.006", "line"),
         check_flow_lines, None),
        ("pair and flow tables", "Flow assignment", MODEL_BASE + LINES + open_file("open flow file", "GRAVF.DBF") +
         open_file("open map file", "ways.006") + section(
            "FLOW ASSIGNMENT", key("USE FLOWS FROM FILE:", "DATABASE FILE") +
            key("NAME ATTRIBUTE FILE:", "WAYS0003.DBF") + key("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH") +
            key("CONNECT METHOD:", "NODES") + key("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH") +
            key("NAME FLOWSIZE FIELD:", "SCORE") + key("NAME ORIGIN REFERENCE FIELD:", "LABEL1") +
            key("NAME DESTINATION REFERENCE FIELD:", "LABEL2") + key("FIELD NAME FLOW IN ANY DIRECTION:", "FAanydir") +
            key("FIELD DECIMALS FLOW IN ANY DIRECTION:", "4")), check_assignment, None),
        ("pair and flow tables", "Sum interaction (a centroid network saved as flow file)", AREAS + open_file(
            "open map file", "zones.006") + locations("ZONES001.DBF") + section(
            "CENTROID CONNECTING NETWORK", key("SHAPE CONNECTION:", "Across common border") +
            key("CONTIGUITY RESTRICTION:", "Yes") + key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", "tin.dbf")) +
         open_file("open flow file", "TIN.DBF") + SUM_SECTION, check_tin_flows, None),
        ("pair and flow tables", "Aggregate flows", MODEL_BASE + open_file("open flow file", "GRAVF.DBF") + section(
            "AGGREGATE FLOWS", key("NAME FLOWSIZE FIELD:", "SCORE") + key("NAME ORIGIN REFERENCE FIELD:", "LABEL1") +
            key("NAME DESTINATION REFERENCE FIELD:", "LABEL2") + key("AGGREGATE FLOW ORIGIN FILE:", "REGION01.DBF") +
            key("AGGREGATE FLOW ORIGIN FIELD:", "REGIONS8") + key("AGGREGATE FLOW DESTINATION FILE:", "REGION01.DBF") +
            key("AGGREGATE FLOW DESTINATION FIELD:", "REGIONS8") + key("OUTPUT FOLDER:", ".") +
            key("OUTPUT FILE:", "REGIONS2.DBF")), check_aggregate, None),
        ("result fields", "Compute variable", MODEL_BASE + SUMS + section(
            "COMPUTE VARIABLE", key("WRITE RESULTS TO:", "ORIGINS") + key("FORMULA:", "Orignsum1 * 2") +
            key("FIELD NAME:", "TWICE") + key("FIELD DECIMALS:", "4")), check_computed, None),
        ("result fields", "Service location model (weighted by SIZE)", AREAS + open_file("open map file", "zones.006") +
         locations("ZONES001.DBF") + airline_table("SITES.010") + open_file("open distance table", "SITES.011") + section(
             "SERVICE LOCATION MODEL", key("MODEL CATEGORY:", "EXPANSION") +
             key("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
             key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") +
             key("WEIGHT:", "SIZE") + key("DISTANCE RANGE:", "[NONE]") +
             key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
             key("STOP CRITERION:", "Number of identified sites reaches 3") + key("RESULT FIELD:", "PICK") +
             key("RUN MODE:", "NOT VISUAL")), check_greedy, None),
        ("BNA", "BNA -> Quorvan (areas)", AREAS, check_areas("zones", "region.bna"), None),
        ("BNA", "BNA -> MIF", areas_out + conversion("bna -> mapinfo (mif)", "zones_out.bna", "zones_out.MIF",
                                                     key("PROJECTION PARAMETER STRING:", 'CoordSys Nonearth Units "m"')),
         check_mif, None),
        ("BNA", "Clean BNA (a map's export moved)", areas_out + conversion(
            "clean bnafile", "zones_out.bna", "moved.bna", key("SNAP PARAMETER:", "NO SNAPPING") +
            key("SWAP LABELS:", "NO") + key("SPLIT OFF ISLANDS:", "NO") + key("UNIQUE LABELS:", "NO") +
            "     # XY TRANSLATION:\r\n        X COORDINATE OFFSET:\r\n        100\r\n"
            "        Y COORDINATE OFFSET:\r\n        -50\r\n" + key("XY RANDOMISATION:", "NO") +
            key("NODES ONLY:", "NO") + key("HALVE RETRACING LINES:", "NO")), check_cleaned, None),
        ("BNA", "BNA -> MOSS", lines_out + conversion("bna -> moss", "ways_out.bna", "ways_out.ee"), check_moss, None),
        ("MIF", "MIF -> BNA", areas_out + conversion(
            "bna -> mapinfo (mif)", "zones_out.bna", "zones_out.MIF",
            key("PROJECTION PARAMETER STRING:", 'CoordSys Nonearth Units "m"')) + conversion(
            "mapinfo (mif) -> bna", "zones_out.MIF", "zones_back.bna", label("Label", "Char(32)")),
         same_polygons("region.bna", "zones_back.bna"), None),
        ("MOSS", "MOSS -> BNA", lines_out + conversion("bna -> moss", "ways_out.bna", "ways_out.ee") + conversion(
            "moss -> bna", "ways_out.ee", "ways_back.bna", MOSS_REPLY), same_lines("roads.bna", "ways_back.bna"), None),
        ("shapefile (made by the trial)", "Shape -> BNA", conversion("arcview (shape) -> bna", "zones.shp", "shzones.bna",
                                                                label("NAME", "Text")) +
         to_map("shzones.bna", "shzones.006", "polygon"), check_shape_areas, make_shapefile),
        ("error pairs", "BNA -> Quorvan (the error display file as points)", conversion("arcview (shape) -> bna", "areas.shp", "areas.bna",
                                                              label("ZONE", "Text")) +
         to_map("areas.bna", "fixzones.006", "polygon") + to_map("areas_Err.bna", "errpts.dbf", "point"),
         check_errors, "fixtures"),
        ("projects", "Open project", POINTS + project("trial.fpf", "TOWNS001.DBF") + locations("REGION01.DBF") +
         open_file("open project", "trial.fpf") + airline_table("AGAIN.010") + to_text("AGAIN.011", "again.txt"),
         check_project, None),
        ("symbology", "Open project (a project naming it)", POINTS + project("sym.fpf", "TOWNS001.DBF") + section(
            "SAVE SYMBOLOGY FILE", key("SAVE IN FOLDER:", ".") + key("SAVE AS FILE:", "sym.fsf")) +
         locations("REGION01.DBF") + open_file("open project", "sym.fpf") + airline_table("AFTER.010") +
         to_text("AFTER.011", "after.txt"), check_symbology, None),
    ]
    return out + city_roads()


MOSS_REPLY = ("     # BEGIN QUESTION\r\n        In a Moss file no distinction is made between a closed polygon "
              "boundary and a line(road) that begins and ends in the same point\r\n        \r\n        Do you wish "
              "to treat polygons as circular lines?\r\n     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n"
              "     # END REPLY\r\n")
SUM_SECTION = section(
    "SUM INTERACTION", key("SUM ORIGIN FIELD NAME:", "Orignsum1") + key("SUM ORIGIN FIELD DECIMALS:", "4") +
    key("SUM DESTINATION FIELD NAME:", "Destnsum1") + key("SUM DESTINATION FIELD DECIMALS:", "4") +
    key("INTRAZONAL ORIGIN FIELD NAME:", "OrigIntra1") + key("INTRAZONAL ORIGIN FIELD DECIMALS:", "4"))
SUMS = open_file("open flow file", "GRAVF.DBF") + SUM_SECTION
VIEW = section("VIEW", key("VIEW OPTION:", "zoom in and erase") + key("X-MINIMUM:", "-6") + key("Y-MINIMUM:", "0") +
               key("X-MAXIMUM:", "66") + key("Y-MAXIMUM:", "50") + key("REFERENCE:", "[Manual Zoom In]"))
PROJECT_KEYS = [("PROJECT RESET:", "YES"), ("PROJECT FILE:", "trial.fpf"), ("PROJECT FILE VERSION:", "7.4"),
                ("DATABASE MANAGEMENT SYTEM:", "dBASE III;"), ("DATABASE FILE EXTENSION:", "DBF"),
                ("PROJECT WORK SPACE:", "."), ("IMPORT FILE:", "[None]"), ("MAP FILE:", "[None]"),
                ("DISTANCE TABLE:", "[None]"), ("ORIGIN FILE:", "[None]"), ("DESTINATION FILE:", "[None]"),
                ("FLOW FILE:", "[None]"), ("FLOW TABLE:", "[None]"), ("SYMBOLOGY FILE:", "[None]"),
                ("BACKGROUND BITMAP FILE:", "[None]"), ("EXPORT FILE:", "[None]"),
                ("MAP EXTENT REFERENCE:", "[None]"), ("X-COORDINATE LOWER LEFT CORNER:", "0"),
                ("Y-COORDINATE LOWER LEFT CORNER:", "0"), ("X-COORDINATE UPPER RIGHT CORNER:", "0"),
                ("Y-COORDINATE UPPER RIGHT CORNER:", "0"), ("MAP MEASUREMENT UNIT:", "Kilometers")]
ONE = section("COMPUTE VARIABLE", key("WRITE RESULTS TO:", "ORIGINS") + key("FORMULA:", "1") +
              key("FIELD NAME:", "ONE") + key("FIELD DECIMALS:", "0"))


def project(name, places):
    """A PROJECT section that writes the project `name` with `places` as its origins and destinations."""
    values = dict(PROJECT_KEYS, **{"PROJECT FILE:": name, "ORIGIN FILE:": places, "DESTINATION FILE:": places})
    return section("PROJECT", "".join(key(k, v) for k, v in values.items()))


# ---- running -------------------------------------------------------------

def run(program, folder, env, name, log, timeout):
    with open(os.path.join(folder, name + ".flg"), "w", newline="") as f:
        f.write(HEADER + log)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    try:
        status = subprocess.run([program, "/DIR", folder, "/RUN", os.path.join(folder, name + ".flg"), "/MUTE"],
                                env=dict(env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return None, ""
    try:
        with open(os.path.join(folder, name + "_run.txt"), "rb") as f:
            report = f.read().decode("cp1252", "replace")
    except OSError:
        report = ""
    return status, report


def halt_of(report):
    tail = report[report.find("Due to the following error"):] if "Due to" in report else report[-300:]
    return " | ".join(l.strip() for l in tail.splitlines() if l.strip())[:300]


# Roads that walk more than one pair at once: their first pair -> the others.
ALSO = {
    ("locations", "Voronoi"): [("areas", "Voronoi")],
    ("result fields", "Service location model (weighted by SIZE)"): [
        ("areas", "Service location model"), ("locations", "Service location model"),
        ("distance table", "Service location model")],
    ("areas", "Point in polygon"): [("locations", "Point in polygon")],
    ("distance table", "Model"): [("locations", "Model"), ("result fields", "Model")],
    ("areas", "Dissolve (by an aggregation's result field)"): [("result fields", "Dissolve")],
    ("locations", "Airline distance table"): [("distance table", "Distance table -> text")],
    ("distance table", "Distance table -> dBASE (then to a table and to text)"): [
        ("pair and flow tables", "dBASE -> Quorvan table")],
    ("pair and flow tables", "Flow assignment"): [("lines", "Flow assignment")],
    ("interaction table", "Combine flows (the table opened as flow table)"): [
        ("pair and flow tables", "Combine flows")],
}


def pairs_of(road):
    return [road[:2]] + ALSO.get(tuple(road[:2]), [])


def walked(kind, reader, every):
    return [r for r in every for k, name in pairs_of(r)
            if k == kind and (name == reader or name.startswith(reader + " ("))]


def list_roads():
    every = roads()
    for kind, readers in KINDS.items():
        print(kind)
        if not readers:
            print("    (no reader in the program)")
        for reader in readers:
            count = len(walked(kind, reader, every))
            print("    %-26s %s" % (reader, "%d road%s" % (count, "s" * (count != 1)) if count else
                                     "not walked: " + NOT_WALKED.get(reader, "?")))
    strays = [(k, name) for r in every for k, name in pairs_of(r)
              if not any(name == reader or name.startswith(reader + " (") for reader in KINDS.get(k, []))]
    for kind, reader in strays:
        print("road outside the list: %s -> %s" % (kind, reader))
    print("roads %d" % len(every))
    return 1 if strays else 0


def make_base(program, top, env):
    """The sample project in `top`, its own log replayed once (REGION01.DBF
    with its areas' SIZE and aggregated REGIONS8), with the model's inputs."""
    base = sample_folder(top, "r00000")
    runtime = os.path.join(top, "runtime")
    os.makedirs(runtime, mode=0o700)
    subprocess.run([program, "/DIR", base, "/RUN", os.path.join(base, "region.flg"), "/MUTE"],
                   env=dict(env, XDG_RUNTIME_DIR=runtime), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    prepare_base(base)
    return base


def walk(program, base, folder, road, env, timeout):
    """Replays one road in `folder` (a copy of `base`) and checks its end:
    the outcome and why."""
    kind, reader, log, check, prepare = road
    copy_base(base, folder)
    try:
        if prepare == "fixtures":
            for name in ("areas.shp", "areas.shx", "areas.dbf"):
                shutil.copy(os.path.join(ROOT, "tests", "fixtures", "convert", name), folder)
        elif callable(prepare):
            prepare(folder)
        status, report = run(program, folder, env, "road", log, timeout)
        if status is None:
            return "hang", "no end in %g s" % timeout
        if status not in (0, 1):
            return "crash", "exit status %d" % status
        if status == 1:
            return "breaks", "exit 1: " + halt_of(report)
        return verdict(check, folder)
    except Skip as e:
        return "skipped", str(e)


def verdict(check, folder):
    """What `check` says of the end of a road in `folder`."""
    try:
        check(folder)
    except Skip as e:
        return "skipped", str(e)
    except Break as e:
        return "breaks", str(e)
    except (OSError, KeyError, ValueError, IndexError, StopIteration, ZeroDivisionError) as e:
        return "breaks", "%s: %s" % (type(e).__name__, e)
    return "holds", ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "quorvan"))
    parser.add_argument("--only", default="", help="the writer kinds that start so")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--list", action="store_true", help="the kinds, their readers and the roads walked")
    args = parser.parse_args()
    if args.list:
        return list_roads()
    program = os.path.abspath(args.program)
    top = tempfile.mkdtemp(prefix="quorvan-roads-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    base = make_base(program, top, env)

    counts = {}
    chosen = [r for r in roads() if r[0].startswith(args.only)]
    for number, road in enumerate(chosen, 1):
        kind, reader = road[:2]
        folder = os.path.join(top, "r%05d" % number)
        outcome, why = walk(program, base, folder, road, env, args.timeout)
        counts[outcome] = counts.get(outcome, 0) + 1
        if outcome != "holds" or args.verbose:
            print("%-8s %-26s -> %-40s %s" % (outcome, kind, reader, why))
        if not args.keep:
            shutil.rmtree(folder)
    print("roads %d: %s" % (len(chosen), ", ".join("%s %d" % (k, counts.get(k, 0)) for k in
                                                  ("holds", "breaks", "crash", "hang", "skipped"))))
    if args.keep:
        print("folders kept in", top)
    else:
        shutil.rmtree(top)
    return 1 if any(counts.get(k) for k in ("breaks", "crash", "hang")) else 0


if __name__ == "__main__":
    sys.exit(main())
