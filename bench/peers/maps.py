#!/usr/bin/env python3
"""Map kernel: open a polygon map file set and draw it uniformly shaded into a
BMP, against one GDAL process burning the same polygons (fill, then outline)
into a raster of the same size in memory and saving it as a BMP; and the open
alone, which splits the time of the first row.

As rows of bench/peers/run.py: rows(). Standalone (alternating runs, medians):
    bench/peers/maps.py [--grid 250] [--runs 5] [--program build/quorvan] [--folder DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _common import PYTHON, link_program, program_in, run_program, timed  # noqa: E402

GRID = 250  # cells per side: 62,500 polygons
HEADER = ("# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
          "# File: {folder}/QVlog001.flg\r\n"
          "# Creation date: 12-12-2026\r\n"
          "# Creation time: 09:10:00\r\n"
          "# ------------------------------------------------------------\r\n")

CONVERT = ("# BEGIN FILE CONVERSION SECTION\r\n"
           "     # CONVERT OPTION:\r\n        bna -> quorvan\r\n"
           "     # INPUT FOLDER:\r\n        {folder}/\r\n"
           "     # INPUT FILE:\r\n        cells.bna\r\n"
           "     # OUTPUT FOLDER:\r\n        {folder}/\r\n"
           "     # OUTPUT FILE:\r\n        cells.006\r\n"
           "     # OUTPUT FILE MODE:\r\n        Overwrite\r\n"
           "     # OBJECT TYPE:\r\n        polygon\r\n"
           "# END FILE CONVERSION SECTION\r\n")

OPEN = ("# BEGIN FILE OPEN SECTION\r\n"
        "     # FILE OPEN OPTION:\r\n        open map file\r\n"
        "     # FILE NAME:\r\n        CELLS.006\r\n"
        "     # FOLDER NAME:\r\n        {folder}/\r\n"
        "# END FILE OPEN SECTION\r\n")

VIEW = ("# BEGIN VIEW SECTION\r\n"
        "     # VIEW OPTION:\r\n        zoom in and erase\r\n"
        "     # X-MINIMUM:\r\n        {xmin}\r\n     # Y-MINIMUM:\r\n        {ymin}\r\n"
        "     # X-MAXIMUM:\r\n        {xmax}\r\n     # Y-MAXIMUM:\r\n        {ymax}\r\n"
        "     # REFERENCE:\r\n        [Manual Zoom In]\r\n        \r\n"
        "# END VIEW SECTION\r\n")

# Palette 0 of the area classes: outline and fill.
DRAW = ("# BEGIN DRAW SECTION\r\n"
        "     # DRAW OPTION:\r\n        uniform shading\r\n"
        "     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        0 \r\n"
        "# END DRAW SECTION\r\n")

SAVE = ("# BEGIN SAVE/PRINT BITMAP SECTION\r\n"
        "     # WINDOW TITLE:\r\n        Quorvan \"#version#\"\r\n"
        "     # SAVE OPTION:\r\n        save quorvan window\r\n"
        "     # SAVE MODE:\r\n        File\r\n"
        "     # SAVE IN FOLDER:\r\n        {folder}/\r\n"
        "     # SAVE AS FILE:\r\n        cells.bmp\r\n"
        "# END SAVE/PRINT BITMAP SECTION\r\n")

ORIGIN_X, ORIGIN_Y, STEP = 250000, 460000, 40  # STEP map units per cell side


def cell_ring(r, c):
    """A cell's closed ring of 9 points: corners and side midpoints, so that
    neighbours share their sides' points."""
    x0, y0 = ORIGIN_X + c * STEP, ORIGIN_Y + r * STEP
    h = STEP // 2
    pts = [(0, 0), (h, 0), (STEP, 0), (STEP, h), (STEP, STEP), (h, STEP), (0, STEP), (0, h), (0, 0)]
    return [(x0 + dx, y0 + dy) for dx, dy in pts]


def write_bna(path, grid):
    with open(path, "w", newline="") as out:
        for r in range(grid):
            for c in range(grid):
                ring = cell_ring(r, c)
                out.write('"cell %d-%d","%d",%d\r\n' % (r, c, r * grid + c, len(ring)))
                out.write("".join("%d,%d\r\n" % p for p in ring))
    return grid * grid * 9


def write_geojson(path, grid, kind, nesting):
    with open(path, "w") as out:
        out.write('{"type":"FeatureCollection","features":[\n')
        for r in range(grid):
            for c in range(grid):
                coords = nesting % ",".join("[%d,%d]" % p for p in cell_ring(r, c))
                sep = "," if r or c else ""
                out.write('%s{"type":"Feature","properties":{},"geometry":{"type":"%s","coordinates":%s}}\n'
                          % (sep, kind, coords))
        out.write("]}\n")


def extent(grid):
    return ORIGIN_X, ORIGIN_Y, ORIGIN_X + grid * STEP, ORIGIN_Y + grid * STEP


def write_peer_inputs(folder, grid):
    """The peer reads shapefiles, its quickest vector input; made once, untimed."""
    for name, kind, nesting in (("cells", "Polygon", "[[%s]]"), ("outlines", "LineString", "[%s]")):
        geojson = os.path.join(folder, name + ".geojson")
        write_geojson(geojson, grid, kind, nesting)
        subprocess.check_call(["ogr2ogr", "-q", "-f", "ESRI Shapefile", os.path.join(folder, name + ".shp"),
                               geojson])
        os.remove(geojson)


def setup(folder, grid, peer):
    """The BNA, the map file set the program converts from it and, with `peer`,
    the peer's shapefiles."""
    vertices = write_bna(os.path.join(folder, "cells.bna"), grid)
    fill = {"folder": folder}
    run_program(folder, HEADER.format(**fill) + CONVERT.format(**fill), "convert.flg")
    if peer:
        write_peer_inputs(folder, grid)
    return vertices


def open_log(folder):
    fill = {"folder": folder}
    return HEADER.format(**fill) + OPEN.format(**fill)


def draw_log(folder, grid):
    xmin, ymin, xmax, ymax = extent(grid)
    view = VIEW.format(xmin=xmin, ymin=ymin, xmax=xmax, ymax=ymax)
    return open_log(folder) + view + DRAW + SAVE.format(folder=folder)


# One GDAL process: both layers burnt into one raster in memory, then saved
# as a BMP of as many bands as the program's picture has colour channels.
GDAL_PEER = """
import sys
from osgeo import gdal, ogr
gdal.UseExceptions()
gdal.SetConfigOption("GDAL_PAM_ENABLED", "NO")
xmin, ymin, xmax, ymax, width, height, bands = (float(v) for v in sys.argv[1:8])
width, height, bands = int(width), int(height), int(bands)
raster = gdal.GetDriverByName("MEM").Create("", width, height, bands, gdal.GDT_Byte)
raster.SetGeoTransform((xmin, (xmax - xmin) / width, 0, ymax, 0, -(ymax - ymin) / height))
for band in range(1, bands + 1):
    raster.GetRasterBand(band).Fill(255)
every = list(range(1, bands + 1))
for name, value in (("cells.shp", 200), ("outlines.shp", 0)):
    source = ogr.Open(name)
    gdal.RasterizeLayer(raster, every, source.GetLayer(), burn_values=[value] * bands)
gdal.GetDriverByName("BMP").CreateCopy("peer.bmp.work", raster)
import os
if os.environ.get("QUORVAN_PEER_SYNC"):
    descriptor = os.open("peer.bmp.work", os.O_RDONLY)
    os.fsync(descriptor)
    os.close(descriptor)
os.replace("peer.bmp.work", "peer.bmp")
"""


def picture_shape(folder):
    """Width, height and colour channels of the program's picture."""
    with open(os.path.join(folder, "cells.bmp"), "rb") as f:
        head = f.read(30)
    width, height = int.from_bytes(head[18:22], "little", signed=True), int.from_bytes(head[22:26], "little",
                                                                                        signed=True)
    bits = int.from_bytes(head[28:30], "little")
    return width, abs(height), 3 if bits >= 24 else 1


def peer_command(folder, grid):
    # The program's picture is made once, untimed, to give the size to draw.
    if not os.path.exists(os.path.join(folder, "shape.txt")):
        run_program(folder, draw_log(folder, grid), "shape.flg")
        with open(os.path.join(folder, "shape.txt"), "w") as f:
            f.write("%d %d %d" % picture_shape(folder))
    with open(os.path.join(folder, "peer.py"), "w") as f:
        f.write(GDAL_PEER)
    width, height, bands = open(os.path.join(folder, "shape.txt")).read().split()
    return [PYTHON, "peer.py"] + [str(v) for v in extent(grid)] + [width, height, bands]


def peer_installed():
    probe = subprocess.run([PYTHON, "-c", "import osgeo.gdal"], capture_output=True)
    return probe.returncode == 0 and bool(shutil.which("ogr2ogr"))


def rows(grid=GRID):
    size = "%s polygons" % format(grid * grid, ",")
    return [
        dict(kernel="map open + shade + BMP", size=size,
             setup=lambda folder: setup(folder, grid, peer_installed()),
             log=lambda folder: draw_log(folder, grid),
             peer="one GDAL process: fill + outline in memory, BMP", needs=["osgeo", "ogr2ogr"],
             command=lambda folder: peer_command(folder, grid), clean=["cells.bmp", "peer.bmp"],
             writes=("the window's picture cells.bmp (opened from the map file set cells.001-.006)",
                     "peer.bmp of the same size and channels (read from shapefiles of the same polygons)")),
        dict(kernel="map open alone", size=size,
             setup=lambda folder: setup(folder, grid, False), log=open_log,
             peer="none (splits the row above)", needs=[], command=lambda folder: None,
             writes=("nothing (the map file set is read)", "-")),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grid", type=int, default=GRID, help="cells per side")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", default="build/quorvan")
    parser.add_argument("--folder", help="work folder (kept); a temporary one otherwise")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder or tempfile.mkdtemp(prefix="maps-bench-"))
    os.makedirs(folder, exist_ok=True)
    link_program(os.path.abspath(args.program), folder)
    peer = peer_installed()
    vertices = setup(folder, args.grid, peer)
    commands = {}
    for name, text in (("open", open_log(folder)), ("program", draw_log(folder, args.grid))):
        path = os.path.join(folder, name + ".flg")
        with open(path, "w", newline="") as out:
            out.write(text)
        commands[name] = [program_in(folder), "/DIR", folder, "/RUN", path, "/MUTE"]
    if peer:
        commands["peer"] = peer_command(folder, args.grid)
    times = {name: [] for name in commands}
    for _ in range(args.runs):  # alternating runs
        for name, argv in commands.items():
            times[name].append(timed(argv, folder, name + ".txt"))
    if not peer:
        print("GDAL's Python module or ogr2ogr is not installed: the peer is skipped")
    print("%d polygons, %d vertices" % (args.grid * args.grid, vertices))
    median = {name: statistics.median(s for s, _ in runs) for name, runs in times.items()}
    for name, runs in times.items():
        print("%-8s %7.3f s  %8.1f MiB" % (name, median[name], max(m for _, m in runs)))
    if peer:
        print("ratio    %7.2f" % (median["program"] / median["peer"]))
    if not args.folder:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
