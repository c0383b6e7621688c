#!/usr/bin/env python3
"""Map kernel: open a polygon map file set and draw it uniformly shaded into an
800 x 600 BMP, against gdal_rasterize burning the same polygons (fill, then
outline) into an 800 x 600 raster.

Standalone:  bench/peers/maps.py [--grid 250] [--runs 5] [--program build/quorvan]
As a module: prepare(folder, grid, program) builds the inputs once (the BNA,
the map file set converted by the program, the GeoJSON for the peer) and
returns a dict with the commands: 'program' (open, draw, save the BMP),
'open' (the open alone) and 'peer' (None when gdal_rasterize is absent).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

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


def program_args(program, folder, log):
    # Its own runtime folder: one running copy holds the lock there.
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return ["env", "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen",
            program, "/DIR", folder, "/RUN", log, "/MUTE"]


def run_log(program, folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", newline="") as out:
        out.write(text)
    status = subprocess.call(program_args(program, folder, path))
    if status != 0:
        raise SystemExit("%s failed with exit %d" % (name, status))
    return path


def prepare(folder, grid=250, program="build/quorvan"):
    program = os.path.abspath(program)
    os.makedirs(folder, exist_ok=True)
    vertices = write_bna(os.path.join(folder, "cells.bna"), grid)
    fill = {"folder": folder}
    run_log(program, folder, "convert.flg", HEADER.format(**fill) + CONVERT.format(**fill))
    xmin, ymin, xmax, ymax = extent(grid)
    view = VIEW.format(xmin=xmin, ymin=ymin, xmax=xmax, ymax=ymax)
    logs = {
        "open": HEADER.format(**fill) + OPEN.format(**fill),
        "program": HEADER.format(**fill) + OPEN.format(**fill) + view + DRAW + SAVE.format(**fill),
    }
    commands = {"polygons": grid * grid, "vertices": vertices}
    for key, text in logs.items():
        path = os.path.join(folder, key + ".flg")
        with open(path, "w", newline="") as out:
            out.write(text)
        commands[key] = program_args(program, folder, path)
    commands["peer"] = None
    if shutil.which("gdal_rasterize") and shutil.which("ogr2ogr"):
        # The peer reads shapefiles, its quickest vector input; made once, untimed.
        sources = {}
        for name, kind, nesting in (("cells", "Polygon", "[[%s]]"), ("outlines", "LineString", "[%s]")):
            geojson = os.path.join(folder, name + ".geojson")
            write_geojson(geojson, grid, kind, nesting)
            sources[name] = os.path.join(folder, name + ".shp")
            subprocess.check_call(["ogr2ogr", "-q", "-f", "ESRI Shapefile", sources[name], geojson])
            os.remove(geojson)
        target = os.path.join(folder, "cells.tif")
        box = "-te %d %d %d %d" % (xmin, ymin, xmax, ymax)
        # The fill makes the raster anew; the outline is burnt over it.
        commands["peer"] = ["sh", "-c", "gdal_rasterize -q -burn 200 -ot Byte -ts 800 600 %s '%s' '%s' && "
                            "gdal_rasterize -q -burn 0 '%s' '%s'" % (box, sources["cells"], target,
                                                                    sources["outlines"], target)]
    return commands


def timed(args):
    """Wall seconds and peak memory (KiB) of one whole process."""
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-v"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    wall = time.monotonic() - start
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    if result.returncode != 0:
        raise SystemExit("%s failed:\n%s" % (args, result.stderr[-2000:]))
    return wall, int(peak.group(1)) if peak else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--grid", type=int, default=250, help="cells per side")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", default="build/quorvan")
    parser.add_argument("--folder", help="work folder (kept); a temporary one otherwise")
    args = parser.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="maps-bench-")
    folder = os.path.abspath(folder)
    commands = prepare(folder, args.grid, args.program)
    names = ["open", "program"] + (["peer"] if commands["peer"] else [])
    times = {name: [] for name in names}
    for _ in range(args.runs):  # alternating runs
        for name in names:
            times[name].append(timed(commands[name]))
    if not commands["peer"]:
        print("gdal_rasterize or ogr2ogr is not installed: the peer is skipped")
    median = lambda rows, i: sorted(r[i] for r in rows)[len(rows) // 2]
    print("%d polygons, %d vertices" % (commands["polygons"], commands["vertices"]))
    for name in names:
        print("%-8s %7.3f s  %8.1f MiB" % (name, median(times[name], 0), median(times[name], 1) / 1024))
    if commands["peer"]:
        print("ratio    %7.2f" % (median(times["program"], 0) / median(times["peer"], 0)))
    if not args.folder:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
