#!/usr/bin/env python3
"""Map kernel: open a polygon map file set and draw it uniformly shaded into an
800 x 600 BMP, against gdal_rasterize burning the same polygons (fill, then
outline) into an 800 x 600 raster; and the open alone, which splits the time
of the first row.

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
from _common import link_program, program_in, run_program, timed  # noqa: E402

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


def peer_command(folder, grid):
    box = "-te %d %d %d %d" % extent(grid)
    cells, outlines, target = (os.path.join(folder, name) for name in ("cells.shp", "outlines.shp", "cells.tif"))
    # The fill makes the raster anew; the outline is burnt over it.
    return ["sh", "-c", "gdal_rasterize -q -burn 200 -ot Byte -ts 800 600 %s '%s' '%s' && "
            "gdal_rasterize -q -burn 0 '%s' '%s'" % (box, cells, target, outlines, target)]


def peer_installed():
    return bool(shutil.which("gdal_rasterize") and shutil.which("ogr2ogr"))


def rows(grid=GRID):
    size = "%s polygons" % format(grid * grid, ",")
    return [
        dict(kernel="map open + shade + BMP", size=size,
             setup=lambda folder: setup(folder, grid, peer_installed()),
             log=lambda folder: draw_log(folder, grid),
             peer="gdal_rasterize fill + outline", needs=["gdal_rasterize", "ogr2ogr"],
             command=lambda folder: peer_command(folder, grid), clean=["cells.bmp", "cells.tif"]),
        dict(kernel="map open alone", size=size,
             setup=lambda folder: setup(folder, grid, False), log=open_log,
             peer="none (splits the row above)", needs=[], command=lambda folder: None),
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
        print("gdal_rasterize or ogr2ogr is not installed: the peer is skipped")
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
