#!/usr/bin/env python3
"""Damaged-input trials of unattended runs.

Builds the sample project once (examples/sample, its Full log replayed), then
makes cases per input family: one damage to one of the files the sample made
(BNA, dBASE, map file set members, distance table members, MIF/MID,
shapefile, MOSS, project file) or to one value of a log, each replayed
through `quorvan /RUN` in a folder of its own. Each case's outcome is one of

    crash          the program died (a signal, an exit status other than 0 and 1)
    hang           no end within the time limit
    false success  exit 0 although the input is damaged
    harmless       exit 0 with the outputs of the sound input: the damage did
                   not touch what the command reads
    valid          exit 0 for a change that leaves the input sound, which the
                   program's rules take as data (a negative weight, a far
                   coordinate within the map range)
    clear          exit 1, the report names the damaged file (or the log key),
                   no "Programming error", every file as it was, nothing left
    unhelpful      exit 1, but the report blames no file or the wrong cause,
                   or says "Programming error", or a file changed or was left

Prints one line per case that is not clear, and the counts.

    bench/damaged_trials.py [--program build/quorvan] [--only FAMILY] [--keep]
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from fulllog import (HEADER, conversion, copy_base, folder_state as state_of, key, label, open_file, sample_folder,
                     section)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OWN = ("case.flg", "case_run.txt", "runtime")


def folder_state(folder):
    return state_of(folder, OWN)


DISSOLVE = section("DISSOLVE", key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "REGIONS8") +
                   key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "JOINED.006"))
AIRLINE = (open_file("open origin file", "REGION01.DBF") + open_file("open destination file", "REGION01.DBF") +
           section("CREATE AIRLINE DISTANCE TABLE", key("SHORTEST DISTANCE:", ".5") +
                   key("IMPEDANCE UNIT:", "Kilometers") + key("FOLDER OUTPUT FILE:", ".") +
                   key("NAME OUTPUT FILE:", "NEW.010")))
EXPORT = open_file("open distance table", "ZONES.011") + conversion(
    "quorvan distance table -> dbase", "ZONES.011", "OUT.DBF",
    key("MINIMUM CUTOFF VALUE:", "[Inactive]") + key("MAXIMUM CUTOFF VALUE:", "MAXIMUM"))


def gravity(**values):
    keys = {"FIELD NAME ORIGIN CONSTRAINTS:": "LONGDIST", "FIELD NAME DESTINATION CONSTRAINTS:": "LONGDIST",
            "DISTANCE DECAY FUNCTION:": "EXPONENTIAL", "DISTANCE DECAY PARAMETER:": ".25",
            "BETA VALUE OPTION:": "FIXED", "CONVERGENCE CRITERION:": ".1",
            "QUORVAN TABLE MODEL RESULTS:": "FIXED"}
    keys.update({k.replace("_", " ") + ":": v for k, v in values.items()})
    return open_file("open distance table", "ZONES.011") + section(
        "MODEL", key("MODEL OPTION:", "doubly constrained gravity model") +
        "".join(key(k, v) for k, v in keys.items()))


def greedy(weight="LONGDIST", result="GREEDY"):
    return open_file("open map file", "region.006") + open_file("open distance table", "ZONES.011") + section(
        "SERVICE LOCATION MODEL", key("MODEL CATEGORY:", "EXPANSION") +
        key("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
        key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") +
        key("WEIGHT:", weight) + key("DISTANCE RANGE:", "[NONE]") +
        key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
        key("STOP CRITERION:", "Number of identified sites reaches 3") + key("RESULT FIELD:", result) +
        key("RUN MODE:", "NOT VISUAL"))


LOGS = {
    "bna_polygon": conversion("bna -> quorvan", "region.bna", "NEWMAP.006", key("OBJECT TYPE:", "polygon")),
    "bna_point": conversion("bna -> quorvan", "centres.bna", "NEWPTS.DBF", key("OBJECT TYPE:", "point")),
    "bna_line": conversion("bna -> quorvan", "roads.bna", "NEWROADS.006", key("OBJECT TYPE:", "line")),
    "map": open_file("open map file", "region.006") + DISSOLVE,
    "airline": AIRLINE,
    "export": EXPORT,
    "gravity": gravity(),
    "greedy": greedy(),
    "mif": conversion("map&info (mif) -> bna", "mixed.MIF", "FROMMIF.bna", label("Label_1", "Char(32)")),
    "shape": conversion("&arcview (shape) -> bna", "areas.shp", "FROMSHP.bna", label("ZONE", "Text")),
    "moss": conversion("&moss -> bna", "roads.ee", "FROMMOSS.bna"),
    "project": open_file("open project", "region.fpf"),
}


# ---- damages -------------------------------------------------------------

def cut(fraction):
    return lambda b: b[:int(len(b) * fraction)]


def empty(_):
    return b""


def garbage(b):
    return bytes((i * 131 + 7) & 0xFF for i in range(len(b)))


def text_replace(old, new, count=1):
    def damage(b):
        assert old in b, old
        return b.replace(old, new, count)
    return damage


def single_at(offset, value):
    def damage(b):
        return b[:offset] + struct.pack("<f", value) + b[offset + 4:]
    return damage


def int_at(offset, value):
    def damage(b):
        return b[:offset] + struct.pack("<i", value) + b[offset + 4:]
    return damage


def double_at(offset, value):
    def damage(b):
        return b[:offset] + struct.pack("<d", value) + b[offset + 8:]
    return damage


def dbf_header(field, value):
    """A dBASE header field: 'records' (4 bytes at 4), 'header' (2 at 8), 'record' (2 at 10)."""
    offset, fmt = {"records": (4, "<I"), "header": (8, "<H"), "record": (10, "<H")}[field]

    def damage(b):
        old = struct.unpack_from(fmt, b, offset)[0]
        new = value(old)
        return b[:offset] + struct.pack(fmt, new) + b[offset + struct.calcsize(fmt):]
    return damage


def dbf_field_type(name, kind):
    def damage(b):
        at = b.index(name.encode().ljust(11, b"\0")[:11])
        # A text field's decimals byte would widen it: it is cleared.
        return b[:at + 11] + kind.encode() + b[at + 12:at + 17] + b"\0" + b[at + 18:]
    return damage


def dbf_cell(field, row, text):
    """Writes `text` right-aligned into `field` of record `row` (from 0)."""
    def damage(b):
        header, length = struct.unpack_from("<H", b, 8)[0], struct.unpack_from("<H", b, 10)[0]
        offset, at = 1, 32
        while b[at] != 0x0D:
            name = b[at:at + 11].rstrip(b"\0").decode()
            width = b[at + 16]
            if name == field:
                start = header + row * length + offset
                cell = text.encode().rjust(width)[:width] if len(text) <= width else text.encode()
                return b[:start] + cell + b[start + width:]
            offset += width
            at += 32
        raise KeyError(field)
    return damage


def line_value(name, value):
    """A distance table header (.010): the value line after `name`."""
    def damage(b):
        lines = b.split(b"\r\n")
        i = lines.index(name.encode())
        lines[i + 1] = value.encode()
        return b"\r\n".join(lines)
    return damage


def family_cases():
    """(family, name, file, damage, log) for every case."""
    cases = []

    def add(family, name, file, damage, log=None, valid=False):
        cases.append((family, name, file, damage, LOGS[log or family], valid))

    for family, file in (("bna_polygon", "region.bna"), ("bna_point", "centres.bna"), ("bna_line", "roads.bna")):
        add(family, "empty", file, empty)
        add(family, "cut in half", file, cut(0.5))
        add(family, "garbage", file, garbage)
        add(family, "coordinate nan", file, text_replace(b"\n5,5\r", b"\nnan,5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\nnan,0\r"))
        add(family, "coordinate inf", file, text_replace(b"\n5,5\r", b"\ninf,5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\ninf,0\r"))
        add(family, "coordinate -1e38", file, text_replace(b"\n5,5\r", b"\n-1e38,5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\n-1e38,0\r"))
        add(family, "coordinate 1e300", file, text_replace(b"\n5,5\r", b"\n1e300,5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\n1e300,0\r"))
        add(family, "coordinate of 2,000,000 digits", file,
            text_replace(b"\n5,5\r", b"\n" + b"9" * 2000000 + b",5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\n" + b"9" * 2000000 + b",0\r"))
        add(family, "coordinate abc", file, text_replace(b"\n5,5\r", b"\nabc,5\r") if family != "bna_polygon"
            else text_replace(b"\n5.05,0\r", b"\nabc,0\r"))
        add(family, "count too large", file, text_replace(b'",9\r', b'",90\r') if family == "bna_polygon"
            else text_replace(b'",1\r', b'",3\r') if family == "bna_point" else text_replace(b'",-3\r', b'",-30\r'))
        add(family, "count 2147483647", file, text_replace(b'",9\r', b'",2147483647\r') if family == "bna_polygon"
            else text_replace(b'",1\r', b'",2147483647\r') if family == "bna_point"
            else text_replace(b'",-3\r', b'",-2147483647\r'))
        add(family, "count abc", file, text_replace(b'",9\r', b'",abc\r') if family == "bna_polygon"
            else text_replace(b'",1\r', b'",abc\r') if family == "bna_point" else text_replace(b'",-3\r', b'",abc\r'))
        add(family, "unclosed quote", file, text_replace(b'",', b',', 1))

    # dBASE location table, as origins and destinations of an airline table and as the greedy model's weights.
    for log in ("airline", "greedy", "gravity"):
        fam = "dbase_" + log
        add(fam, "empty", "REGION01.DBF", empty, log)
        add(fam, "cut inside the header", "REGION01.DBF", lambda b: b[:100], log)
        add(fam, "cut inside the records", "REGION01.DBF", cut(0.7), log)
        add(fam, "header length one too large", "REGION01.DBF", dbf_header("header", lambda v: v + 1), log)
        add(fam, "header length one too small", "REGION01.DBF", dbf_header("header", lambda v: v - 1), log)
        add(fam, "record length one too large", "REGION01.DBF", dbf_header("record", lambda v: v + 1), log)
        add(fam, "record count 10 million", "REGION01.DBF", dbf_header("records", lambda v: 10000000), log)
        add(fam, "record count 0xFFFFFFFF", "REGION01.DBF", dbf_header("records", lambda v: 0xFFFFFFFF), log)
        add(fam, "garbage", "REGION01.DBF", garbage, log)
        add(fam, "no field terminator", "REGION01.DBF", lambda b: b.replace(b"\r", b"X", 1), log)
    add("dbase_airline", "X coordinate abc", "REGION01.DBF", dbf_cell("XCOORD", 1, "abc"), "airline")
    add("dbase_airline", "X coordinate blank", "REGION01.DBF", dbf_cell("XCOORD", 1, ""), "airline")
    add("dbase_airline", "X coordinate nan", "REGION01.DBF", dbf_cell("XCOORD", 1, "nan"), "airline")
    add("dbase_airline", "X coordinate 9999999999999", "REGION01.DBF",
        dbf_cell("XCOORD", 1, "9" * 13), "airline", valid=True)
    add("dbase_greedy", "weight field of type C", "REGION01.DBF", dbf_field_type("LONGDIST", "C"), "greedy")
    add("dbase_greedy", "weight nan", "REGION01.DBF", dbf_cell("LONGDIST", 2, "nan"), "greedy")
    add("dbase_greedy", "weight inf", "REGION01.DBF", dbf_cell("LONGDIST", 2, "inf"), "greedy")
    add("dbase_greedy", "weight 1e308", "REGION01.DBF", dbf_cell("LONGDIST", 2, "1e308"), "greedy")
    add("dbase_greedy", "weight -5", "REGION01.DBF", dbf_cell("LONGDIST", 2, "-5"), "greedy", valid=True)
    add("dbase_gravity", "constraint inf", "REGION01.DBF", dbf_cell("LONGDIST", 2, "inf"), "gravity")
    add("dbase_gravity", "constraint nan", "REGION01.DBF", dbf_cell("LONGDIST", 2, "nan"), "gravity")
    add("dbase_gravity", "constraint 1e308", "REGION01.DBF", dbf_cell("LONGDIST", 2, "1e308"), "gravity")
    add("dbase_gravity", "constraint -5", "REGION01.DBF", dbf_cell("LONGDIST", 2, "-5"), "gravity")
    add("dbase_gravity", "constraint field of type C", "REGION01.DBF", dbf_field_type("LONGDIST", "C"), "gravity")
    # A number field holding what no number is: a value too wide for it, NUL bytes, a lone decimal mark.
    for log in ("greedy", "gravity"):
        add("dbase_" + log, "weight *****", "REGION01.DBF", dbf_cell("LONGDIST", 2, "*****"), log)
        add("dbase_" + log, "weight of NUL bytes", "REGION01.DBF", dbf_cell("LONGDIST", 2, "\0" * 8), log)
        add("dbase_" + log, "weight .", "REGION01.DBF", dbf_cell("LONGDIST", 2, "."), log)

    # Map file set members, opened and dissolved.
    for member in "123456":
        file = "region.00" + member
        add("mapset", file + " empty", file, empty, "map")
        add("mapset", file + " cut in half", file, cut(0.5), "map")
        add("mapset", file + " one byte short", file, lambda b: b[:-1], "map")
        add("mapset", file + " garbage", file, garbage, "map")
        add("mapset", file + " missing", file, None, "map")
    add("mapset", "region.006 object type 9", "region.006", single_at(20, 9.0), "map")
    add("mapset", "region.006 version nan", "region.006", single_at(16, float("nan")), "map")
    add("mapset", "region.006 version 14.8", "region.006", single_at(16, 14.8), "map")
    add("mapset", "region.006 vertex -1e38", "region.006", single_at(40, -1e38), "map")
    add("mapset", "region.002 negative entry", "region.002", int_at(4, -7), "map")
    add("mapset", "region.004 negative entry", "region.004", int_at(8, -70000), "map")
    add("mapset", "region.002 entry beyond", "region.002", int_at(4, 99999), "map")
    add("mapset", "region.004 entry beyond", "region.004", int_at(8, 99999), "map")

    # Distance table members, exported and modelled.
    for log in ("export", "gravity"):
        fam = "distance_" + log
        for member in "0145":
            file = "ZONES.01" + member
            add(fam, file + " empty", file, empty, log)
            add(fam, file + " cut in half", file, cut(0.5), log)
            add(fam, file + " garbage", file, garbage, log)
            add(fam, file + " missing", file, None, log)
        add(fam, "ZONES.010 version nan", "ZONES.010", line_value("version", "nan"), log)
        add(fam, "ZONES.010 version 14.8", "ZONES.010", line_value("version", "14.8"), log)
        add(fam, "ZONES.010 rowrec 99", "ZONES.010", line_value("rowrec", " 99"), log)
        add(fam, "ZONES.010 rowrec -1", "ZONES.010", line_value("rowrec", "-1"), log)
        add(fam, "ZONES.011 cell nan", "ZONES.011", double_at(16 + 8 * 5, float("nan")), log)
        add(fam, "ZONES.011 cell -1e30", "ZONES.011", double_at(16 + 8 * 5, -1e30), log)
        add(fam, "ZONES.014 entry 99", "ZONES.014", int_at(20, 99), log)
        add(fam, "ZONES.015 entry -3", "ZONES.015", int_at(20, -3), log)

    # Foreign formats.
    add("mif", "Columns 0", "mixed.MIF", text_replace(b"Columns 3", b"Columns 0"))
    add("mif", "Columns 99", "mixed.MIF", text_replace(b"Columns 3", b"Columns 99"))
    add("mif", "Columns -1", "mixed.MIF", text_replace(b"Columns 3", b"Columns -1"))
    add("mif", "no Data line", "mixed.MIF", text_replace(b"Data", b"Dat"))
    add("mif", "empty", "mixed.MIF", empty)
    add("mif", "cut in half", "mixed.MIF", cut(0.5))
    add("mif", "garbage", "mixed.MIF", garbage)
    add("mif", "MID missing", "mixed.MID", None)
    add("mif", "MID cut in half", "mixed.MID", cut(0.5))
    add("mif", "Region count huge", "mixed.MIF", text_replace(b"Region 2", b"Region 99999999"))
    add("mif", "label column of another type", "mixed.MIF", text_replace(b"Label_1 Char(32)", b"Label_1 Integer"))
    add("mif", "label column renamed", "mixed.MIF", text_replace(b"Label_1 Char(32)", b"Title_1 Char(32)"))
    for member in ("areas.shp", "areas.shx", "areas.dbf"):
        add("shape", member + " empty", member, empty)
        add("shape", member + " cut in half", member, cut(0.5))
        add("shape", member + " garbage", member, garbage)
        add("shape", member + " missing", member, None)
    add("shape", "areas.shp X 1e300", "areas.shp", double_at(100 + 8 + 44, 1e300))
    add("shape", "areas.shp X nan", "areas.shp", double_at(100 + 8 + 44, float("nan")))
    add("shape", "areas.shp shape type 99", "areas.shp", int_at(32, 99))
    add("shape", "areas.shp part count huge", "areas.shp", int_at(100 + 8 + 36, 0x7FFFFFF0))
    add("moss", "empty", "roads.ee", empty)
    add("moss", "cut in half", "roads.ee", cut(0.5))
    add("moss", "garbage", "roads.ee", garbage)
    add("moss", "long line", "roads.ee", lambda b: b + b"9" * 1000000 + b"\r\n")
    add("project", "empty", "region.fpf", empty)
    add("project", "cut in half", "region.fpf", cut(0.5))
    add("project", "garbage", "region.fpf", garbage)
    add("project", "version nan", "region.fpf", lambda b: b"nan " + b[4:])

    # Values of a log that no run can take.
    for name, value in (("nan", "nan"), ("inf", "inf"), ("1e308", "1e308"), ("-1", "-1"), ("abc", "abc")):
        # A negative decay is a model the rules take: interaction growing with distance.
        cases.append(("log", "decay parameter " + name, None, None, gravity(DISTANCE_DECAY_PARAMETER=value),
                      name == "-1"))
        cases.append(("log", "convergence " + name, None, None, gravity(CONVERGENCE_CRITERION=value), False))
        cases.append(("log", "airline shortest " + name, None, None,
                      AIRLINE.replace(key("SHORTEST DISTANCE:", ".5"), key("SHORTEST DISTANCE:", value)), False))
    cases.append(("log", "convergence 101", None, None, gravity(CONVERGENCE_CRITERION="101"), False))
    cases.append(("log", "scale value 50", None, None, gravity(SCALE_VALUE="50"), False))
    cases.append(("log", "result decimals -1", None, None,
                  gravity(ORIGIN_FIELD_NAME_ATTRACTION_ESTIMATION="ATTR",
                          ORIGIN_FIELD_DECIMALS_ATTRACTION_ESTIMATION="-1"), False))
    cases.append(("log", "result field of 12 characters", None, None, greedy(result="RESULTFIELD12"), False))
    cases.append(("log", "weight field NOSUCH", None, None, greedy(weight="NOSUCH"), False))
    cases += text_number_cases()
    cases += value_cases()
    cases += strict_cases()
    cases.extend(blame_cases())
    cases.extend(number_cases())
    cases.extend(name_cases())
    cases.extend(held_cases())
    return cases + mismatch_cases()


# ---- numbers held as text, and keys a section cannot run without ---------

def as_text(field, value):
    """`field` made a text field of its width, record 3 holding `value`."""
    return lambda b: dbf_cell(field, 2, value)(dbf_field_type(field, "C")(b))


def text_number_cases():
    cases = []
    with_key = lambda log, k, old, new: log.replace(key(k, old), key(k, new))
    runs = (("proximity count", MISMATCH_LOGS["proximity count"], "LONGDIST"),
            ("catchment", LOGS["catchment"], "LONGDIST"),
            ("coverage no-go", with_key(MISMATCH_LOGS["coverage"], "NO-GO LOCATIONS FIELD NAME:", "[NONE]", "RANK15"),
             "RANK15"),
            ("reduction start", with_key(MISMATCH_LOGS["reduction"], "START LOCATIONS:", "[NONE]", "RANK15"),
             "RANK15"))
    for name, log, field in runs:
        for value in ("nan", "inf", "-inf", "1e400", "1e39"):
            cases.append(("text_numbers", "%s, %s as text %s" % (name, field, value), "REGION01.DBF",
                          as_text(field, value), log, False))
    cases.append(("text_numbers", "coverage no-go, RANK15 as text 0x10", "REGION01.DBF", as_text("RANK15", "0x10"),
                  runs[2][1], False))
    # A key left out, or what the menu checks first missing: the last word of each name is in the refusal.
    tessellation = open_file("open map file", "region.006") + section("TESSELLATION", "".join(key(k, v) for k, v in (
        ("TESSELLATION OPTION:", "regular tessellation"), ("TESSELLATION FRAME OPTION:", "ALL AREAS"),
        ("TESSELLATION TYPE:", "SQUARE"), ("NUMBER OF VERTICES INSIDE FRAME:", "2"), ("RADIX LENGTH:", "25"),
        ("OUTPUT FOLDER BNA-FILE:", "."), ("OUTPUT FILENAME BNA-FILE:", "t.bna"),
        ("OUTPUT FOLDER QUORVAN FILE:", "."), ("OUTPUT FILENAME QUORVAN FILE:", "t.006"))))
    for name, log in (
            ("bounding circles without NAME AGGREGATION FIELD",
             open_file("open origin file", "REGION01.DBF") + section("MINIMUM BOUNDING CIRCLE", key(
                 "OPTION:", "centers and radius minimum bounding circle from origin file") +
                 key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", "mbc.dbf") +
                 key("OUTPUT FILE MODE:", "Overwrite"))),
            ("combined flows without a Flow", section("COMBINE FLOWS", key("FOLDER OUTPUT FILE:", ".") +
                                                       key("NAME OUTPUT FILE:", "COMB0001.DBF"))),
            ("flows considered All flows", section("SUBSET", key("SUBSET OPTION:", "select objects flow file") +
                                                   key("SUBSET METHOD:", "FLOW") +
                                                   key("FLOWS CONSIDERED:", "All flows"))),
            ("a tessellation without a view", tessellation),
            ("a view reference 1e308", open_file("open map file", "region.006") + section("VIEW", "".join(
                key(k, v) for k, v in (("VIEW OPTION:", "zoom in and erase"), ("X-MINIMUM:", "-6"),
                                       ("Y-MINIMUM:", "0"), ("X-MAXIMUM:", "66"), ("Y-MAXIMUM:", "50"),
                                       ("REFERENCE:", "1e308")))))):
        # A reference is a text: "1e308" is one.
        cases.append(("missing_keys", name, None, None, log, name.endswith("1e308")))
    return cases


# ---- every key of every section's log with a value no run can take -------

KEY_VALUE = re.compile(r"     # ([^\r\n]+)\r\n        ([^\r\n]*)\r\n")
BAD_VALUES = (("empty", ""), ("word", "abc"), ("negative", "-1"), ("zero", "0"), ("huge", "1e30"),
              ("fractional", "2.5"), ("non-UTF-8", "\udcff\udcfe"), ("long", "9" * 100000))


# Values the rules take as data: a name the user may give an output file
# (any word or number) or a new field (a word), an empty folder, which is the
# workspace, and numbers within what the command's dialog takes.
FILE_NAME_KEYS = ("OUTPUT FILE:", "NAME OUTPUT FILE:", "QUORVAN TABLE MODEL RESULTS:")
FOLDER_KEYS = ("OUTPUT FOLDER:", "INPUT FOLDER:", "FOLDER OUTPUT FILE:", "FOLDER NAME:")
# Keys whose empty value has a meaning of its own: no access field is full
# access, no capacity field is unlimited capacity.
EMPTY_KEYS = FOLDER_KEYS + ("FIELD NAME ACCESS ATTRIBUTE:", "CAPACITY FIELD NAME:")
NUMBERS_TAKEN = {
    "SHORTEST DISTANCE:": ("zero", "fractional"),
    "MULTIPLICATION FACTOR:": ("zero", "fractional"),
    # 0 and a distance beyond the table's longest are no limit.
    "MAXIMUM DISTANCE:": ("zero", "fractional", "huge"),
    "MINIMUM CUTOFF VALUE:": ("zero", "fractional", "huge"),
    "MAXIMUM CUTOFF VALUE:": ("zero", "fractional", "huge"),
    "DISTANCE RANGE:": ("fractional", "huge"),
    # A negative decay is a model the rules take: interaction growing with distance.
    "DISTANCE DECAY PARAMETER:": ("zero", "fractional", "negative"),
    "DISTANCE DECAY PARAMETER BASE MODEL:": ("zero", "fractional", "negative"),
    "DISTANCE DECAY PARAMETER SERVICE MODEL:": ("zero", "fractional", "negative"),
    "MODE 1 DISTANCE DECAY PARAMETER:": ("zero", "fractional"),
    "MODE 2 DISTANCE DECAY PARAMETER:": ("zero", "fractional"),
    "CONVERGENCE CRITERION:": ("fractional",),
    "CONVERGENCE CRITERION BASE MODEL:": ("fractional", "huge"),
    "CONVERGENCE CRITERION SERVICE MODEL:": ("fractional", "huge"),
    "POPULATION RATIO:": ("fractional",),
    "STOP VALUE:": ("fractional", "huge"),
    "CAPACITY:": ("fractional",),
    "OVERWRITE VALUE:": ("fractional",),
}


def value_taken(key_text, kind):
    """Whether the rules take `kind` at `key_text` as data."""
    if key_text in FILE_NAME_KEYS:
        return kind in ("word", "negative", "non-UTF-8", "zero", "fractional", "huge")
    if key_text.startswith("FIELD NAME ") or key_text == "RESULT FIELD:":
        if kind == "word":
            return True
    if key_text.startswith("FIELD DECIMALS ") and kind == "zero":
        return True
    return (key_text in EMPTY_KEYS and kind == "empty") or kind in NUMBERS_TAKEN.get(key_text, ())


def value_cases():
    """Each key's value of each log replaced, one at a time, named "<kind> <KEY>"."""
    cases = []
    for log_name, log in sorted(LOGS.items()):
        for match in KEY_VALUE.finditer(log):
            # A stored question's text is what was asked, no value a command takes.
            if match.group(1).strip() == "BEGIN QUESTION":
                continue
            for kind, value in BAD_VALUES:
                damaged = log[:match.start(2)] + value + log[match.end(2):]
                key_text = match.group(1).strip()
                valid = value_taken(key_text, kind)
                cases.append(("values_" + log_name, "%s %s" % (kind, key_text), None, None, damaged, valid))
    return cases


def value_named(name, report):
    """What a refusal of a value case names: its key, or the value itself."""
    kind, key_text = name.split(" ", 1)
    shown = {"empty": [], "word": ["abc"], "negative": ["-1"], "zero": ["0"], "huge": ["1e30"],
             "fractional": ["2.5"], "non-UTF-8": ["\xff\xfe"], "long": ["9" * 50]}[kind]
    candidates = [key_text.rstrip(":")] + shown
    return next((c for c in candidates if c in report), candidates[0])


# ---- fields, numbers, names and ranges checked where they are read --------

NETWORK_KEYS = [("NAME ATTRIBUTE FILE:", "ROADS003.DBF"), ("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH"),
                ("CONNECT METHOD:", "NODES"), ("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH"),
                ("MULTIPLICATION FACTOR:", "1"), ("SHORTEST DISTANCE:", ".5"), ("IMPEDANCE UNIT:", "Kilometers"),
                ("FOLDER OUTPUT FILE:", "."), ("NAME OUTPUT FILE:", "NETNEW.010")]


def network(factor):
    keys = "".join(key(k, factor if k == "MULTIPLICATION FACTOR:" else v) for k, v in NETWORK_KEYS)
    return (open_file("open map file", "roads.006") + open_file("open origin file", "ORIGINS1.DBF") +
            open_file("open destination file", "DESTS001.DBF") +
            section("CREATE NETWORK DISTANCE TABLE",
                    keys + "     # BEGIN QUESTION\r\n        Do you wish to add the distance matrix to the current "
                    "project?\r\n     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n"))


def view(xmin, xmax):
    corners = (key("X-MINIMUM:", xmin) + key("Y-MINIMUM:", "0") + key("X-MAXIMUM:", xmax) +
               key("Y-MAXIMUM:", "50"))
    return open_file("open map file", "region.006") + section(
        "VIEW", key("VIEW OPTION:", "zoom in and erase") + corners + key("REFERENCE:", "[Manual Zoom In]"))


def gravity_named(result, table="FIXED"):
    return gravity(ORIGIN_FIELD_NAME_SUMMED_INTERACTION=result, ORIGIN_FIELD_DECIMALS_SUMMED_INTERACTION="2",
                   QUORVAN_TABLE_MODEL_RESULTS=table)


LOGS.update({
    "mapfile_bna": open_file("open map file", "region.006") + conversion(
        "quorvan mapfile -> bna", "region.006", "FROMMAP.bna"),
    "network": network("1"),
})


def dbf_field_bytes(name, offset, data):
    """Overwrites bytes of the descriptor of field `name` from `offset` on."""
    def damage(b):
        at = b.index(name.encode().ljust(11, b"\0")[:11])
        return b[:at + offset] + data + b[at + offset + len(data):]
    return damage


def appended(data):
    return lambda b: b + data


def shp_points(record, points):
    """Leaves `points` points (of one part) in record `record` (from 1) of a
    polygon shapefile, keeping its length: the header's counts say so."""
    def damage(b):
        at = 100
        for _ in range(record - 1):
            at += 8 + 2 * struct.unpack_from(">i", b, at + 4)[0]
        content = at + 8
        return b[:content + 36] + struct.pack("<ii", 1, points) + b[content + 44:]
    return damage


def strict_cases():
    """Input that reached a "Programming error" or ran to a false success."""
    cases = []

    def add(family, name, file, damage, log, valid=False):
        cases.append((family, name, file, damage, LOGS[log] if log in LOGS else log, valid))

    # A table's header that no table of this program could hold, read before results are added to it.
    add("strict_dbase", "field name of 11 characters without its end", "REGION01.DBF",
        dbf_field_bytes("SIZE", 0, b"SIZEABCDEFG"), "greedy")
    add("strict_dbase", "two fields of one name", "REGION01.DBF", dbf_field_bytes("RANK15", 0, b"RANK14"), "greedy")
    add("strict_dbase", "20 decimals in a width of 19", "REGION01.DBF", dbf_field_bytes("RANK9", 17, b"\x14"),
        "greedy")
    # A map file set member with one record too many.
    add("strict_mapset", "region.001 one all-zero record more", "region.001", appended(b"\0" * 68), "map")
    add("strict_mapset", "region.006 vertex 1e38", "region.006", single_at(80, 1e38), "mapfile_bna")
    add("strict_mapset", "region.006 vertex 2e18", "region.006", single_at(80, 2e18), "mapfile_bna")
    add("strict_mapset", "region.006 vertex -3e18", "region.006", single_at(80, -3e18), "mapfile_bna")
    # Numbers of a text field of coordinates.
    for text in ("0x10", "1e5x", "1 2", "--1", "1.2.3", "1,2.5"):
        add("strict_number", "X coordinate " + text, "REGION01.DBF", dbf_cell("XCOORD", 1, text), "airline")
    # A point or a comma marks the decimals of a coordinate stored as text.
    for text in ("1.5", "1,5"):
        add("strict_number", "X coordinate " + text, "REGION01.DBF", dbf_cell("XCOORD", 1, text), "airline",
            valid=True)
    # Objects a conversion cannot write as they are.
    add("strict_objects", "areas.shp polygon of one point", "areas.shp", shp_points(1, 1), "shape")
    add("strict_objects", "areas.shp polygon of two points", "areas.shp", shp_points(1, 2), "shape")
    # A line of one point is passed over, as the rules say, and the success message says so.
    add("strict_objects", "roads.bna line of count -1", "roads.bna",
        text_replace(b'"Road 0-0 N","",-2\r\n5,5\r\n5,15\r\n', b'"Road 0-0 N","",-1\r\n5,5\r\n'), "bna_line",
        valid=True)
    # Values of a log no run can take; the value ends the case's name.
    for value in ("-1", "abc", "nan", "1e39"):
        add("strict_log", "network multiplication factor " + value, None, None, network(value))
    add("strict_log", "network multiplication factor 0", None, None, network("0"), valid=True)
    add("strict_log", "view X-MINIMUM above X-MAXIMUM 70", None, None, view("70", "66"))
    long_name = "GRAVITYRESULTSUMMEDINTERACTIONPERORIGIN1"
    add("strict_log", "gravity result field " + long_name, None, None, gravity_named(long_name))
    add("strict_log", "gravity results table " + "T" * 300, None, None, gravity_named("GRAVORIG", "T" * 300))
    add("strict_log", "greedy result field GREEDYRESULTFIELD19", None, None, greedy(result="GREEDYRESULTFIELD19"))
    return cases


# ---- messages that blame the wrong thing ---------------------------------
# Each damage names the member, record, key or output at fault, never a work
# file, a version record read as a coordinate, or the network's connectivity.

ROADS_DISSOLVE = open_file("open map file", "roads.006") + section(
    "DISSOLVE", key("DISSOLVE OPTION:", "pseudo nodes") + key("DISSOLVE FIELD:", "LINE-ID") +
    key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "JOINED.bna"))


def airline_named(name):
    return AIRLINE.replace(key("NAME OUTPUT FILE:", "NEW.010"), key("NAME OUTPUT FILE:", name))


def project_export(value):
    def damage(b):
        return b[:3643] + value + b[3643 + len(value):]
    return damage


def blame_cases():
    cases = []

    def add(family, name, file, damage, log, valid=False):
        cases.append((family, name, file, damage, log, valid))

    m = LOGS["map"]
    add("blame_index", "region.005 edge end before its start", "region.005", int_at(36, 3), m)
    add("blame_index", "region.005 edge starting at a header record", "region.005", int_at(32, 2), m)
    add("blame_index", "region.005 edge starting at the version record", "region.005", int_at(64 + 32, 3), m)
    add("blame_index", "region.001 overlapping ring ranges", "region.001", int_at(68 + 32, 1), m)
    add("blame_index", "region.002 entry -7", "region.002", int_at(4, -7), m)
    add("blame_index", "region.002 entry 12 naming ring 14 again", "region.002", int_at(44, 14), m)
    add("blame_index", "region.006 garbage", "region.006", garbage, m)
    add("blame_index", "region.006 object type 2", "region.006", single_at(20, 2.0), m)
    add("blame_index", "roads.006 object type 1", "roads.006", single_at(20, 1.0), ROADS_DISSOLVE)

    calibrate = dict(BETA_VALUE_OPTION="CALIBRATE", MEAN_TRIP_LENGTH="5")
    add("blame_calibration", "ZONES.010 diameter without a value", "ZONES.010", line_value("diameter", ""),
        gravity(**calibrate))
    add("blame_calibration", "ZONES.010 minimum's value line gone", "ZONES.010",
        lambda b: b.replace(b"minimum\r\n .5\r\n", b"minimum\r\n", 1), gravity(**calibrate))
    for beta in ("1e20", "30"):
        add("blame_calibration", "starting beta " + beta, None, None,
            gravity(DISTANCE_DECAY_PARAMETER=beta, **calibrate))
    # A comma marks the decimals as a point does: 5.5, calibrated to it.
    add("blame_calibration", "mean trip length 5,5", None, None,
        gravity(BETA_VALUE_OPTION="CALIBRATE", MEAN_TRIP_LENGTH="5,5"), valid=True)

    add("blame_weight", "weight field of type L", "REGION01.DBF", dbf_field_type("LONGDIST", "L"), greedy())
    add("blame_weight", "weight field of type D", "REGION01.DBF", dbf_field_type("LONGDIST", "D"), greedy())

    add("blame_output", "results table in a folder not there ../../nowhere/x", None, None,
        gravity(QUORVAN_TABLE_MODEL_RESULTS="../../nowhere/x.DBF"))
    add("blame_output", "output name of 300 characters " + "B" * 300, None, None, airline_named("B" * 300 + ".010"))
    # The rules take a name that leads out of the workspace: the README says so.
    add("blame_output", "output named ../OUTA.010", None, None, airline_named("../OUTA.010"), valid=True)

    add("blame_long", "ZONES.010 minimum of 1,000,000 characters", "ZONES.010",
        line_value("minimum", "x" * 1000000), EXPORT)
    add("blame_long", "ZONES.010 origin file of 1,000,000 characters", "ZONES.010",
        line_value("originfile$", "x" * 1000000), EXPORT)
    add("blame_long", "convergence 9999999999", None, None, gravity(CONVERGENCE_CRITERION="9" * 1000000))
    add("blame_long", "roads.ee line of 1,000,000 digits", "roads.ee", lambda b: b + b"9" * 1000000 + b"\r\n",
        LOGS["moss"])
    add("blame_long", "areas.shx missing", "areas.shx", None, LOGS["shape"])
    add("blame_long", "areas.shp version 999", "areas.shp", lambda b: b[:28] + struct.pack("<i", 999) + b[32:],
        LOGS["shape"])

    add("blame_project", "export file 0xA0, 150 blanks and 0", "region.fpf",
        project_export(b"\xa0" + b" " * 150 + b"0"), LOGS["project"])
    add("blame_project", "export file with a control character", "region.fpf", project_export(b"dr\x01aw.bna"),
        LOGS["project"])
    return cases


# ---- numbers no table holds, distances below any, fields wider than any ----

def dbf_wide_number_field(b):
    """A last field ODDFL, numeric and 255 characters wide, blank in every record."""
    count, header, length = struct.unpack_from("<IHH", b, 4)
    descriptor = b"ODDFL".ljust(11, b"\0") + b"N" + b"\0" * 4 + bytes([255, 0]) + b"\0" * 14
    out = b[:8] + struct.pack("<HH", header + 32, length + 255) + b[12:header - 1] + descriptor + b[header - 1:header]
    for r in range(count):
        out += b[header + r * length:header + (r + 1) * length] + b" " * 255
    return out + b[header + count * length:]


def number_cases():
    cases = []
    # Every log that reads LONGDIST of REGION01.DBF as a weight, capacity,
    # constraint or competition distance; the coordinates of the airline
    # table and the spanning tree; the impedance of the network's lines.
    readers = [(name, "REGION01.DBF", "LONGDIST", log) for name, log in sorted(MISMATCH_LOGS.items())
               if "LONGDIST" in log]
    readers += [(name, "REGION01.DBF", "LONGDIST", LOGS[name]) for name in
                ("lowry", "pareto", "coefficients", "competition", "multimodal", "greedy", "gravity")]
    readers += [("airline", "REGION01.DBF", "XCOORD", LOGS["airline"]),
                ("airline", "REGION01.DBF", "YCOORD", LOGS["airline"]),
                ("spanning tree", "REGION01.DBF", "XCOORD", LOGS["spantree"]),
                ("network", "ROADS003.DBF", "LENGTH", LOGS["network"])]
    for name, file, field, log in readers:
        for value in ("nan", "inf", "-inf"):
            cases.append(("numbers", "%s, %s %s" % (name, field, value), file, dbf_cell(field, 2, value), log, False))
    # A maximum distance below any the table holds reaches no centre: the
    # rules take it as data.
    for name in ("catchment", "pareto", "coefficients", "proximity count"):
        log = LOGS[name] if name in LOGS else MISMATCH_LOGS[name]
        for reach in ("1e-300", "1e-320", "1e-45"):
            cases.append(("tiny_distance", "%s, maximum distance %s" % (name, reach), None, None,
                          log.replace(key("MAXIMUM DISTANCE:", "12"), key("MAXIMUM DISTANCE:", reach)), True))
    # Another program's table: read by every command, refused by one that adds a field to it (the greedy
    # model, the catchment); the airline table and a gravity run into a table of its own add none.
    for name in ("gravity", "greedy", "catchment", "airline"):
        cases.append(("wide_field", "%s, a number field 255 wide" % name, "REGION01.DBF", dbf_wide_number_field,
                      LOGS[name], name in ("gravity", "airline")))
    return cases


# ---- mismatch: a location table changed after its distance table ----------
#
# REGION01.DBF stays a sound dBASE table, but ZONES.011 was built from it as
# it was: its first record flagged deleted, its last record dropped, one
# record appended, records swapped, reversed, moved or replaced; or ZONES.011
# holds another table's cells of the same size. Each is replayed through
# every command that reads the distance table together with the location
# table.

def mismatch_model(option, keys):
    return (open_file("open map file", "region.006") + open_file("open distance table", "ZONES.011") +
            section("MODEL", key("MODEL OPTION:", option) + "".join(key(k, v) for k, v in keys)))


def mismatch_gravity(option, origin, destination):
    return mismatch_model(option, [(origin, "LONGDIST"), (destination, "LONGDIST"),
                                   ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"), ("DISTANCE DECAY PARAMETER:", ".25"),
                                   ("BETA VALUE OPTION:", "FIXED"), ("CONVERGENCE CRITERION:", "1"),
                                   ("QUORVAN TABLE MODEL RESULTS:", "FIXED")])


def mismatch_access(option, keys):
    return mismatch_model(option, [("CLIENT FILE NAME:", "./REGION01.DBF"), ("COUNT OPTION:", "WEIGHT"),
                                   ("WEIGHT FIELD NAME:", "LONGDIST"), ("CENTRE FILE NAME:", "./REGION01.DBF")] +
                          keys + [("FIELD NAME MODEL RESULTS:", "MEASURE"), ("FIELD DECIMALS MODEL RESULTS:", "2")])


def mismatch_service(category, model_type, keys):
    return (open_file("open map file", "region.006") + open_file("open distance table", "ZONES.011") +
            section("SERVICE LOCATION MODEL", key("MODEL CATEGORY:", category) + key("MODEL TYPE:", model_type) +
                    "".join(key(k, v) for k, v in keys) + key("RESULT FIELD:", "SITES") +
                    key("RUN MODE:", "NOT VISUAL")))


GREEDY_KEYS = [("NO-GO LOCATIONS FIELD NAME:", "[NONE]"), ("PARTIAL SOLUTION:", "[NONE]"), ("WEIGHT:", "LONGDIST"),
               ("DISTANCE RANGE:", "12"),
               ("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"),
               ("STOP CRITERION:", "Number of identified sites reaches 3")]
OC, OA = "FIELD NAME ORIGIN CONSTRAINTS:", "FIELD NAME ORIGIN ATTRACTIONS:"
DC, DA = "FIELD NAME DESTINATION CONSTRAINTS:", "FIELD NAME DESTINATION ATTRACTIONS:"
MISMATCH_LOGS = {
    "unconstrained gravity": mismatch_gravity("unconstrained gravity model", OA, DA),
    "origin constrained gravity": mismatch_gravity("origin constrained gravity model", OC, DA),
    "destination constrained gravity": mismatch_gravity("destination constrained gravity model", OA, DC),
    "doubly constrained gravity": mismatch_gravity("doubly constrained gravity model", OC, DC),
    "Garin-Lowry": mismatch_model("integrated gravity model (garin-lowry)", [
        ("FIELD NAME BASIC EMPLOYMENT:", "LONGDIST"), ("FIELD NAME RESIDENTIAL ATTRACTION:", "LONGDIST"),
        ("FIELD NAME SERVICE ATTRACTION:", "LONGDIST"), ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"),
        ("DISTANCE DECAY PARAMETER BASE MODEL:", ".5"), ("DISTANCE DECAY PARAMETER SERVICE MODEL:", ".5"),
        ("BETA VALUE OPTION:", "FIXED"), ("POPULATION RATIO:", "2.9"), ("SERVICE RATIO:", ".25"),
        ("CONVERGENCE CRITERION BASE MODEL:", "1"), ("CONVERGENCE CRITERION SERVICE MODEL:", "1"),
        ("STOP CRITERION:", "PERCENTAGE"), ("STOP VALUE:", "1"),
        ("FIELD NAME ALLOCATED POPULATION:", "LOWRYPOP"), ("FIELD DECIMALS ALLOCATED POPULATION:", "2")]),
    "origin constrained potential": mismatch_model("origin constrained potential model", [
        ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"), ("DISTANCE DECAY PARAMETER:", ".25"),
        ("BETA VALUE OPTION:", "FIXED"), ("SCALE VALUE:", "100"), (OC, "LONGDIST"),
        ("FIELD NAME MODEL RESULTS:", "POTD"), ("FIELD DECIMALS MODEL RESULTS:", "2")]),
    "threshold distance": mismatch_access("regular threshold distance", [("CAPACITY:", "25")]),
    "proximity count": mismatch_access("regular proximity count", [("MAXIMUM DISTANCE:", "12")]),
    "catchment areas": mismatch_model("regular catchment areas", [
        ("CLIENT FILE NAME:", "./REGION01.DBF"), ("COUNT OPTION:", "WEIGHT"), ("WEIGHT FIELD NAME:", "LONGDIST"),
        ("CENTRE FILE NAME:", "./REGION01.DBF"), ("CAPACITY FIELD NAME:", "LONGDIST"), ("MAXIMUM DISTANCE:", "12"),
        ("FIELD NAME ALLOCATED DEMAND:", "CADEMAND"), ("FIELD DECIMALS ALLOCATED DEMAND:", "2"),
        ("FIELD NAME ALLOCATION CENTRE:", "CACENTRE")]),
    "expansion (average)": mismatch_service("EXPANSION", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE", GREEDY_KEYS),
    "coverage": mismatch_service("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", GREEDY_KEYS),
    "reduction": mismatch_service("REDUCTION", "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE", [
        ("FIXED LOCATIONS:", "[NONE]"), ("START LOCATIONS:", "[NONE]"), ("WEIGHT:", "LONGDIST"),
        ("DISTANCE RANGE:", "[NONE]"),
        ("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"),
        ("SOLUTION CONDITION:", "Number of removed sites is 20")]),
    "relocation": mismatch_service("RELOCATION", "BEST AVERAGE OPTIMISATION", [
        ("FIXED LOCATIONS: ", "[NONE]"), ("NO-GO LOCATIONS FIELD NAME:", "[NONE]"), ("MOVABLE LOCATIONS: ", "RANK15"),
        ("WEIGHT:", "LONGDIST"), ("DISTANCE RANGE:", "[NONE]")]),
    "combination": mismatch_service("COMBINATION", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE", GREEDY_KEYS),
    "export to dBASE": EXPORT,
}


# The sections whose values were read as others: the Garin-Lowry stop,
# maximum distances, capacities, a mode's decay, a command's option.
LOGS.update({
    "lowry": MISMATCH_LOGS["Garin-Lowry"],
    "catchment": MISMATCH_LOGS["catchment areas"],
    "pareto": mismatch_model("pareto cover set", [
        ("CLIENT FILE NAME:", "./REGION01.DBF"), ("COUNT OPTION:", "WEIGHT"), ("WEIGHT FIELD NAME:", "LONGDIST"),
        ("CENTRE FILE NAME:", "./REGION01.DBF"), ("MAXIMUM DISTANCE:", "12"),
        ("RETAIN ALL DOMINATING DUPLICATES:", "FALSE"), ("FIELD NAME PARETO DOMINATION RESULTS:", "PARDOMI"),
        ("FIELD DECIMALS PARETO DOMINATION RESULTS:", "2")]),
    "coefficients": mismatch_access("proximity coefficients", [
        ("CAPACITY FIELD NAME:", "LONGDIST"), ("MAXIMUM DISTANCE:", "12"), ("CAPACITY:", "25")]),
    "competition": mismatch_access("threshold distance in competition", [
        ("COMPETITION DISTANCE FIELD NAME:", "LONGDIST"), ("CAPACITY:", "25")]),
    "multimodal": mismatch_model("multi modal", [("NUMBER OF MODES:", "2")] + [
        (k % m, v) for m in (1, 2) for k, v in (
            ("MODE %d DISTANCE TABLE:", "ZONES.011"), ("MODE %d DISTANCE DECAY FUNCTION:", "POWER"),
            ("MODE %d DISTANCE DECAY PARAMETER:", ".5"), ("MODE %d DEMAND FIELD NAME:", "LONGDIST"))] + [
        ("SUPPLY FIELD NAME:", "LONGDIST"), ("FIELD NAME MODEL RESULTS:", "MULTMODE"),
        ("FIELD DECIMALS MODEL RESULTS:", "2")]),
    "intrazonal": open_file("open distance table", "ZONES.011") + section(
        "OVERWRITE INTRAZONAL/MINIMUM DISTANCE", key("REPLACE OPTION:", "raise minimum distance") +
        key("OVERWRITE VALUE:", "1")),
    "spantree": open_file("open distance table", "ZONES.011") + section(
        "CREATE SPANNING TREE", key("OPTION:", "full tree") + key("FOLDER OUTPUT FILE:", ".") +
        key("NAME OUTPUT FILE:", "TREE.BNA")),
})
# The spanning tree draws its links between the places of the location table.
MISMATCH_LOGS["spanning tree"] = LOGS["spantree"]


def dbf_first_deleted(b):
    header = struct.unpack_from("<H", b, 8)[0]
    return b[:header] + b"*" + b[header + 1:]


def dbf_last_dropped(b):
    count, header, length = struct.unpack_from("<IHH", b, 4)
    end = header + count * length
    return b[:4] + struct.pack("<I", count - 1) + b[8:end - length] + b[end:]


def dbf_one_appended(b):
    count, header, length = struct.unpack_from("<IHH", b, 4)
    end = header + count * length
    return b[:4] + struct.pack("<I", count + 1) + b[8:end] + b[end - length:end] + b[end:]


# The same count of records, but other places in the rows and columns.

def dbf_record_bytes(b, k):
    header, length = struct.unpack_from("<HH", b, 8)
    return b[header + k * length:header + (k + 1) * length]


def dbf_put_record(b, k, record):
    header, length = struct.unpack_from("<HH", b, 8)
    return b[:header + k * length] + record + b[header + (k + 1) * length:]


def dbf_field_place(b, record, field):
    header, length = struct.unpack_from("<HH", b, 8)
    at = header + record * length + 1 + sum(b[32 + 32 * f + 16] for f in range(field))
    return at, b[32 + 32 * field + 16]


def dbf_set(b, record, field, text):
    at, width = dbf_field_place(b, record, field)
    value = text[:width].rjust(width) if b[32 + 32 * field + 11:32 + 32 * field + 12] == b"N" else text[:width].ljust(width)
    return b[:at] + value.encode("cp1252") + b[at + width:]


def dbf_first_two_swapped(b):
    first, second = dbf_record_bytes(b, 0), dbf_record_bytes(b, 1)
    return dbf_put_record(dbf_put_record(b, 0, second), 1, first)


def dbf_reversed(b):
    count = struct.unpack_from("<I", b, 4)[0]
    out = b
    for k in range(count):
        out = dbf_put_record(out, k, dbf_record_bytes(b, count - 1 - k))
    return out


def dbf_one_moved(b):
    at, width = dbf_field_place(b, 2, 1)
    return dbf_set(b, 2, 1, "%.2f" % (float(b[at:at + width].decode().strip() or 0) + 5000))


def dbf_coordinates_passed_on(b):
    count = struct.unpack_from("<I", b, 4)[0]
    out = bytearray(b)
    for k in range(count):
        for field in (1, 2):
            at, width = dbf_field_place(b, k, field)
            source, _ = dbf_field_place(b, (k + 1) % count, field)
            out[at:at + width] = b[source:source + width]
    return bytes(out)


def dbf_second_replaced(b):
    return dbf_set(dbf_set(dbf_set(b, 1, 0, "NEWPLACE"), 1, 1, "12345.5"), 1, 2, "23456.5")


def matrix_rows_swapped(b):
    """Rows 1 and 2 of a matrix of doubles exchanged: another table's cells of the same size."""
    cols = int(struct.unpack_from("<d", b, 8)[0])
    row, first = cols * 8, 16
    return b[:first] + b[first + row:first + 2 * row] + b[first:first + row] + b[first + 2 * row:]


def mismatch_cases():
    changes = (("first record flagged deleted", dbf_first_deleted), ("last record dropped", dbf_last_dropped),
               ("one record appended", dbf_one_appended), ("records 1 and 2 swapped", dbf_first_two_swapped),
               ("every record reversed", dbf_reversed), ("a record moved", dbf_one_moved),
               ("every record given another's coordinates", dbf_coordinates_passed_on),
               ("a record replaced", dbf_second_replaced))
    return ([("mismatch", "%s, %s" % (name, change), "REGION01.DBF", damage, log, False)
             for name, log in MISMATCH_LOGS.items() for change, damage in changes] +
            [("mismatch", "%s, ZONES.011 replaced" % name, "ZONES.011", matrix_rows_swapped, log, False)
             for name, log in MISMATCH_LOGS.items()])


# ---- outputs named as an input, and names of no plain file ---------------

LOCATIONS = open_file("open origin file", "REGION01.DBF") + open_file("open destination file", "REGION01.DBF")
TABLE = open_file("open distance table", "ZONES.011")
MAP = open_file("open map file", "region.006")


def spanning_tree(name):
    return MAP + TABLE + section("CREATE SPANNING TREE", key("OPTION:", "full tree") +
                                 key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", name))


def pairs_table(name):
    return LOCATIONS + gravity(DATABASE_TABLE_MODEL_RESULTS=name, DATABASE_TABLE_MODEL_DECIMALS="2")


def name_cases():
    """An output named as a file the command reads or the project holds open,
    named "<what> <value>" (the value the report must name); and a FIFO, a
    folder, a device or a link loop where an output or an input is named, made
    in place of `file` (the report must name it, and no run may wait)."""
    named = [
        ("shape over its table", conversion("&arcview (shape) -> bna", "areas.shp", "areas.dbf",
                                            label("ZONE", "Text")), "areas.dbf"),
        ("shape over itself", conversion("&arcview (shape) -> bna", "areas.shp", "AREAS.SHP",
                                         label("ZONE", "Text")), "AREAS.SHP"),
        ("MIF over its MID", conversion("map&info (mif) -> bna", "mixed.MIF", "mixed.MID",
                                        label("Label_1", "Char(32)")), "mixed.MID"),
        ("MOSS over itself", conversion("&moss -> bna", "roads.ee", "roads.ee"), "roads.ee"),
        ("map over a member", MAP + conversion("quorvan &mapfile -> bna", "region.006", "region.001"), "region.001"),
        ("table text over a member", TABLE + conversion("quorvan distance table -> text file", "ZONES.011",
                                                        "ZONES.014"), "ZONES.014"),
        ("table dBASE over the origins", LOCATIONS + TABLE + conversion(
            "quorvan distance table -> dbase", "ZONES.011", "REGION01.DBF"), "REGION01.DBF"),
        ("pairs over the origins", pairs_table("REGION01.DBF"), "REGION01.DBF"),
        ("pairs over a table member", pairs_table("ZONES.014"), "ZONES.014"),
        ("matrix over the table", gravity(QUORVAN_TABLE_MODEL_RESULTS="ZONES"), "ZONES"),
        ("tree over the table", spanning_tree("ZONES.011"), "ZONES.011"),
        ("table in no folder", airline_named("nosuch/NEW.010"), "nosuch/NEW.010"),
    ]
    cases = [("names", "%s %s" % (what, value), None, None, log, False) for what, log, value in named]
    kinds = [
        ("pairs as FIFO", "PAIRS1.DBF", "fifo", pairs_table("PAIRS1.DBF")),
        ("pairs as folder", "SUB00001.DBF", "folder", pairs_table("SUB00001.DBF")),
        ("conversion onto FIFO", "pipe.bna", "fifo", conversion("&moss -> bna", "roads.ee", "pipe.bna")),
        ("tree onto device", "dev.bna", "device", spanning_tree("dev.bna")),
        ("conversion onto link loop", "loop.bna", "loop", conversion("&moss -> bna", "roads.ee", "loop.bna")),
        ("input FIFO", "pipe.bna", "fifo", conversion("bna -> quorvan", "pipe.bna", "PIPED.DBF",
                                                      key("OBJECT TYPE:", "point"))),
        ("input folder", "roads.ee", "folder", LOGS["moss"]),
        ("input device", "roads.ee", "device", LOGS["moss"]),
        ("input link loop", "roads.ee", "loop", LOGS["moss"]),
        ("MID FIFO", "mixed.MID", "fifo", LOGS["mif"]),
    ]
    # A distance table's header beside the .011 the log names, and the .BAK
    # a model's result fields hold before they are written.
    for kind in ("fifo", "device", "folder", "loop"):
        kinds += [("table header as " + kind, "ZONES.010", kind, gravity()),
                  ("potential's backup as " + kind, "REGION01.BAK", kind,
                   MISMATCH_LOGS["origin constrained potential"]),
                  ("proximity count's backup as " + kind, "REGION01.BAK", kind, MISMATCH_LOGS["proximity count"]),
                  ("catchment's backup as " + kind, "REGION01.BAK", kind, MISMATCH_LOGS["catchment areas"])]
    cases += [("names", "%s %s" % (what, file), file, kind, log, False) for what, file, kind, log in kinds]
    return cases


PROJECT = section("PROJECT", "".join(key(k, v) for k, v in (
    ("PROJECT RESET:", "YES"), ("PROJECT FILE:", "region.fpf"), ("PROJECT FILE VERSION:", "7.4"),
    ("DATABASE MANAGEMENT SYTEM:", "dBASE III;"), ("DATABASE FILE EXTENSION:", "DBF"), ("PROJECT WORK SPACE:", "."),
    ("IMPORT FILE:", "roads.bna"), ("MAP FILE:", "region.006"), ("DISTANCE TABLE:", "[None]"),
    ("ORIGIN FILE:", "ORIGINS1.DBF"), ("DESTINATION FILE:", "ORIGINS1.DBF"), ("FLOW FILE:", "[None]"),
    ("FLOW TABLE:", "[None]"), ("SYMBOLOGY FILE:", "[None]"), ("BACKGROUND BITMAP FILE:", "[None]"),
    ("EXPORT FILE:", "[None]"), ("MAP EXTENT REFERENCE:", "[None]"), ("X-COORDINATE LOWER LEFT CORNER:", "0"),
    ("Y-COORDINATE LOWER LEFT CORNER:", "0"), ("X-COORDINATE UPPER RIGHT CORNER:", "0"),
    ("Y-COORDINATE UPPER RIGHT CORNER:", "0"), ("MAP MEASUREMENT UNIT:", "Kilometers"))))


def held_cases():
    """An output whose writer replaces a file the project holds, or a member of
    a held set, though the log names another file or the file for another
    role: named "<what> <file>" (the file the report must name); every one is
    refused before anything is written."""
    points = key("OBJECT TYPE:", "point")
    held = [
        ("map set over the origins' attribute table", LOCATIONS + conversion(
            "bna -> quorvan", "region.bna", "region0.006", key("OBJECT TYPE:", "polygon")), "REGION01.DBF"),
        ("points over the open location table", open_file("open origin file", "ORIGINS1.DBF") + conversion(
            "bna -> quorvan", "centres.bna", "origins.dbf", points), "ORIGINS1.DBF"),
        ("map BNA over the project file", PROJECT + conversion(
            "quorvan &mapfile -> bna", "region.006", "region.fpf"), "region.fpf"),
        ("line map over the open map", PROJECT + conversion(
            "bna -> quorvan", "roads.bna", "REGION.006", key("OBJECT TYPE:", "line")), "REGION.006"),
    ]
    cases = [("held", "%s %s" % (what, value), None, None, log, False) for what, log, value in held]
    # A conversion to BNA may replace the import file, and clears the selection.
    cases.append(("held", "map BNA over the import file roads.bna", None, None, PROJECT + conversion(
        "quorvan &mapfile -> bna", "region.006", "roads.bna"), True))
    return cases


def put_in_place(path, kind):
    """A FIFO, folder, device (a link to /dev/null) or link loop at `path`."""
    if os.path.lexists(path):
        os.remove(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "device":
        os.symlink("/dev/null", path)
    else:
        os.symlink(os.path.basename(path), path)


# ---- running -------------------------------------------------------------



def classify(status, report, file, before, after, log_value, sound, valid, folder=""):
    if status is None:
        return "hang", ""
    if status not in (0, 1):
        return "crash", "exit status %d" % status
    if status == 0:
        made = {n: h for n, h in after.items() if before.get(n) != h}
        # A damaged log's own run is its sound run: only a damaged file can be harmless.
        if file and made == sound:
            return "harmless", "the damage did not reach the outputs"
        if valid:
            return "valid", "the rules take the value as data"
        return "false success", ""
    if "Programming error" in report:
        return "unhelpful", "Programming error"
    changed = sorted(n for n in before if after.get(n) != before[n])
    left = sorted(n for n in after if n not in before)
    if changed or left:
        return "unhelpful", "changed %s left %s" % (changed, left)
    # What the failing section said: after its "Processing" line, without the loading lines.
    starts = [m.start() for m in re.finditer(r"Processing [A-Z /-]+ SECTION\.\.\.", report)]
    tail = report[starts[-1]:] if starts else report
    halt = "\n".join(l for l in tail.splitlines()
                     if not l.strip().startswith("Loading ") and not re.match(r"Processing [A-Z /-]+ SECTION", l))
    # A message names what the user named: never a hidden work file, never a
    # path upper-cased (no file of that name), never a value copied whole.
    if re.search(r"(^|[/\\ ])\.~\d+-\d+-", halt) or ".tyd" in halt:
        return "unhelpful", "names a work file"
    if folder and folder.upper() != folder and folder.upper() in halt:
        return "unhelpful", "names a path upper-cased"
    if len(report) > 100000:
        return "unhelpful", "report of %d bytes" % len(report)
    named = file.lower() if file else None
    if named and named not in halt.lower():
        return "unhelpful", "does not name " + file
    # A long value is shown by its beginning.
    if not named and (log_value if len(log_value) <= 1024 else log_value[:1000]) not in halt:
        return "unhelpful", "does not name the value"
    return "clear", ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "quorvan"))
    parser.add_argument("--only", default="")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    top = tempfile.mkdtemp(prefix="quorvan-damaged-")
    base = sample_folder(top, "c00000")
    for name in ("mixed.MIF", "mixed.MID", "areas.shp", "areas.shx", "areas.dbf", "roads.ee"):
        shutil.copy(os.path.join(ROOT, "tests", "fixtures", "convert", name), base)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(top, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    subprocess.run([program, "/DIR", base, "/RUN", os.path.join(base, "region.flg"), "/MUTE"], env=env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in os.listdir(base):
        if name.startswith("region") and (name.endswith(".flg") or name.endswith("_run.txt")):
            os.remove(os.path.join(base, name))

    # What each log makes from the sound files.
    sound = {}
    # Only a damaged file's case compares with its log's sound run.
    for log in set(c[4] for c in family_cases() if c[2]):
        folder = os.path.join(top, "c99999")
        copy_base(base, folder)
        with open(os.path.join(folder, "case.flg"), "w", newline="") as f:
            f.write(HEADER + log)
        before = folder_state(folder)
        subprocess.run([program, "/DIR", folder, "/RUN", os.path.join(folder, "case.flg"), "/MUTE"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sound[log] = {n: h for n, h in folder_state(folder).items() if before.get(n) != h}
        shutil.rmtree(folder)

    counts = {}
    cases = [c for c in family_cases() if c[0].startswith(args.only)]
    for number, (family, name, file, damage, log, valid) in enumerate(cases, 1):
        folder = os.path.join(top, "c%05d" % number)
        copy_base(base, folder)
        if file:
            path = os.path.join(folder, file)
            if damage is None:
                os.remove(path)
            elif isinstance(damage, str):
                put_in_place(path, damage)
            else:
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(damage(data))
        with open(os.path.join(folder, "case.flg"), "w", newline="", encoding="utf-8",
                  errors="surrogateescape") as f:
            f.write(HEADER + log)
        before = folder_state(folder)
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        try:
            status = subprocess.run([program, "/DIR", folder, "/RUN", os.path.join(folder, "case.flg"), "/MUTE"],
                                    env=dict(env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=args.timeout).returncode
        except subprocess.TimeoutExpired:
            status = None
        try:
            with open(os.path.join(folder, "case_run.txt"), "rb") as f:
                report = f.read().decode("cp1252", "replace")
        except OSError:
            report = ""
        after = folder_state(folder)
        value = value_named(name, report) if family.startswith("values_") else name.split()[-1]
        outcome, why = classify(status, report, file, before, after, value, sound.get(log, {}), valid, folder)
        counts[outcome] = counts.get(outcome, 0) + 1
        if outcome != "clear" or args.verbose:
            halt = report[report.find("Due to the following error"):] if "Due to" in report else report[-400:]
            print("%-14s %-16s %-40s %s\n    %s" % (outcome, family, name, why,
                                                   " | ".join(l for l in halt.splitlines() if l.strip())[:400]))
        if not args.keep:
            shutil.rmtree(folder)
    print("cases %d: %s" % (len(cases), ", ".join("%s %d" % (k, counts.get(k, 0)) for k in
                                                  ("crash", "hang", "false success", "harmless", "valid", "clear",
                                                   "unhelpful"))))
    if not args.keep:
        shutil.rmtree(top)
    else:
        print("folders kept in", top)


if __name__ == "__main__":
    sys.exit(main())
