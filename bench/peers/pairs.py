"""Rows of bench/peers for the tables that grow with the pairs of places: a
calibrated gravity model's pairs table (SCORE, LABEL1, LABEL2) and the
distance table exported to dBASE (DISTANCE, ORIGIN, DESTIN), at 3,000 and
10,000 places. The peers write the same dBASE bytes from numpy, a block of
rows at a time on all cores, and put the table in place as the program does
(synced first under QUORVAN_PEER_SYNC). The check compares the two tables
byte for byte after the header's date."""
import hashlib
import os

from _common import HEADER, PYTHON, conversion_section, open_section, reply, run_program, section, write_python
from kernels import (GRAVITY_CRITERION, GRAVITY_PEER, GRAVITY_START, GRAVITY_TARGET, PRELUDE, write_zones)

# The dBASE writer the peers share: records made a block of origins at a
# time on a pool of threads (numpy lets go of the interpreter in its
# loops), written in order, the count put in the header at the end.
DBF_WRITER = """
import datetime, struct
from concurrent.futures import ThreadPoolExecutor
import numpy as np

def dbf_header(fields, count):
    record = 1 + sum(width for _, width in fields)
    today = datetime.date.today()
    head = bytearray(struct.pack("<BBBBIHH", 3, today.year - 1900, today.month, today.day, count,
                                 32 + 32 * len(fields) + 1, record) + bytes(20))
    head[29] = 3
    offset = 1
    for name, width in fields:
        head += struct.pack("<11scIBB14x", name.encode(), b"C", offset, width, 0)
        offset += width
    return bytes(head + b"\\r")

def digits_into(out, column, number, count):
    # The decimal digits of `number` (count of them each) from `column` on.
    for pos in range(int(count.max(initial=0))):
        inside = pos < count
        power = 10 ** np.maximum(count - 1 - pos, 0)
        out[inside, column[inside] + pos] = 48 + (number[inside] // power[inside]) % 10

def digit_count(number, at_least):
    # How many digits a whole number shows, at least `at_least`.
    count = np.zeros(number.shape, dtype=np.int64)
    power = 1
    for _ in range(19):
        count += number >= power
        power *= 10
    return np.maximum(count, at_least)

def write_table(path, fields, blocks, make):
    work = path + ".work"
    count = 0
    with open(work, "wb") as out:
        out.write(dbf_header(fields, 0))
        with ThreadPoolExecutor(os.cpu_count()) as pool:
            for records in pool.map(make, blocks):
                records.tofile(out)
                count += len(records)
        out.write(b"\\x1a")
        out.seek(0)
        out.write(dbf_header(fields, count))
    put_in_place(work, path)
"""

PAIRS_PEER = GRAVITY_PEER + DBF_WRITER + """
# The pairs table: every pair whose score, shown with two decimals, is
# above 0, origin by origin; the scores as the program shows them ("12.",
# "0.5", "3.25"), left in a field of 19.
labels = np.frombuffer(b"".join(("Z%d" % k).ljust(32).encode() for k in range(n)), dtype=np.uint8).reshape(n, 32)
def make(rows):
    top, bottom = rows
    t = (f[top:bottom] * ao2[top:bottom] * bw2).astype(np.float32).astype(np.float64)
    cents = np.floor(t * 100 + 0.5).astype(np.int64).ravel()
    keep = np.flatnonzero(cents > 0)
    cents = cents[keep]
    whole, part = cents // 100, cents % 100
    count = digit_count(whole, 1)
    out = np.full((len(cents), 84), 32, dtype=np.uint8)
    digits_into(out, np.ones(len(cents), dtype=np.int64), whole, count)
    at = np.arange(len(cents))
    out[at, 1 + count] = ord(".")
    tens, ones = part // 10, part % 10
    some = part > 0
    out[at[some], 2 + count[some]] = 48 + tens[some]
    some = ones > 0
    out[at[some], 3 + count[some]] = 48 + ones[some]
    out[:, 20:52] = labels[top + keep // n]
    out[:, 52:84] = labels[keep % n]
    return out
step = max(1, (1 << 19) // n)
write_table("peer.DBF", [("SCORE", 19), ("LABEL1", 32), ("LABEL2", 32)],
            [(a, min(n, a + step)) for a in range(0, n, step)], make)
"""

EXPORT_PEER = PRELUDE + DBF_WRITER + """
n = int(sys.argv[1])
# The cells as the program reads them, singles; a file of doubles or of
# singles after its record of the counts.
size = os.path.getsize("ZONES.011")
cell = 8 if size >= 8 * n * n else 4
cells = np.memmap("ZONES.011", dtype="<f8" if cell == 8 else "<f4", mode="r", offset=2 * cell, shape=(n, n))
labels = np.frombuffer(b"".join(("Z%d" % k).ljust(32).encode() for k in range(n)), dtype=np.uint8).reshape(n, 32)
# Every distance of the grid lies between a ten-thousandth and 1e10: seven
# decimals at most, trailing zeros dropped, no 0 before the point (".5").
def make(rows):
    top, bottom = rows
    d = np.asarray(cells[top:bottom]).astype(np.float32).astype(np.float64).ravel()
    units = np.floor(d * 1e7 + 0.5).astype(np.int64)
    whole, part = units // 10000000, units % 10000000
    count = digit_count(whole, 0)
    out = np.full((len(d), 81), 32, dtype=np.uint8)
    at = np.arange(len(d))
    digits_into(out, np.ones(len(d), dtype=np.int64), whole, count)
    out[at, 1 + count] = ord(".")
    # The decimals without their trailing zeros.
    kept = np.full(len(d), 7, dtype=np.int64)
    rest = part.copy()
    for _ in range(7):
        zero = (rest % 10 == 0) & (kept > 0)
        kept -= zero
        rest = np.where(zero, rest // 10, rest)
    digits_into(out, 2 + count, rest, kept)
    pairs = np.arange(top * n, bottom * n)
    out[:, 17:49] = labels[pairs // n]
    out[:, 49:81] = labels[pairs % n]
    return out
step = max(1, (1 << 19) // n)
write_table("peer.DBF", [("DISTANCE", 16), ("ORIGIN", 32), ("DESTIN", 32)],
            [(a, min(n, a + step)) for a in range(0, n, step)], make)
"""


def same_after_date(folder, ours, theirs):
    """Whether two tables hold the same bytes after the header's date."""
    digests = []
    for name in (ours, theirs):
        h = hashlib.md5()
        with open(os.path.join(folder, name), "rb") as f:
            f.seek(4)
            while block := f.read(8 << 20):
                h.update(block)
        digests.append(h.hexdigest())
    sizes = [os.path.getsize(os.path.join(folder, name)) for name in (ours, theirs)]
    return f"{'same bytes' if digests[0] == digests[1] else 'BYTES DIFFER'} ({sizes[0]} and {sizes[1]} bytes)"


def airline(folder):
    return (HEADER + open_section("open origin file", "ZONES001.DBF", folder) +
            open_section("open destination file", "ZONES001.DBF", folder) + section(
                "CREATE AIRLINE DISTANCE TABLE",
                [("SHORTEST DISTANCE:", ".5"), ("IMPEDANCE UNIT:", "Meters"), ("FOLDER OUTPUT FILE:", folder + "/"),
                 ("NAME OUTPUT FILE:", "ZONES.010")]).replace(
                     "# END CREATE", reply(["Airline distance matrix ZONES successfully created."], "No") +
                     "# END CREATE"))


def opened(folder):
    return (HEADER + open_section("open origin file", "ZONES001.DBF", folder) +
            open_section("open destination file", "ZONES001.DBF", folder) +
            open_section("open distance table", "ZONES.011", folder))


def zones_setup(n, peer):
    """The zones and their airline table, made by the program, and the peer."""
    def setup(folder):
        write_zones(os.path.join(folder, "ZONES001.DBF"), n)
        write_python(folder, "peer.py", peer)
        run_program(folder, airline(folder))
    return setup


def pairs_row(n):
    def log(folder):
        return opened(folder) + section(
            "MODEL", [("MODEL OPTION:", "doubly constrained gravity model"), ("FIELD NAME ORIGIN CONSTRAINTS:", "O"),
                      ("FIELD NAME DESTINATION CONSTRAINTS:", "D"), ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"),
                      ("DISTANCE DECAY PARAMETER:", ".001"), ("BETA VALUE OPTION:", "CALIBRATE"),
                      ("DISTANCE DECAY PARAMETER:", str(GRAVITY_START)), ("MEAN TRIP LENGTH:", str(GRAVITY_TARGET)),
                      ("CONVERGENCE CRITERION:", str(GRAVITY_CRITERION / 10)),
                      ("DATABASE TABLE MODEL RESULTS:", "PAIRS"), ("DATABASE TABLE MODEL DECIMALS:", "2"),
                      ("QUORVAN TABLE MODEL RESULTS:", "CALIB")])

    return dict(kernel="gravity, pairs table", size=f"{n} zones, {n * n // 1000000}M pairs",
                setup=zones_setup(n, PAIRS_PEER), log=log,
                peer="the numpy gravity peer, then the pairs table from numpy in blocks of rows on all cores",
                needs=["numpy", "numexpr"],
                command=lambda folder: [PYTHON, "peer.py", str(n), str(GRAVITY_TARGET), str(GRAVITY_CRITERION),
                                        str(GRAVITY_START)],
                clean=["CALIB.010", "CALIB.013", "PAIRS.DBF", "peer.010", "peer.013", "peer.DBF"],
                check=lambda folder: same_after_date(folder, "PAIRS.DBF", "peer.DBF") + " (flows of two models)",
                writes=(f"CALIB.010/.013 and the pairs table PAIRS.DBF ({n} x {n} records of 84 bytes at most)",
                        "peer.010/.013 and peer.DBF of the same layout"))


def export_row(n):
    def log(folder):
        return opened(folder) + conversion_section("Quorvan Distance Table -> &dBASE", folder, "ZONES.011",
                                                   "DIST.DBF").replace(
            "# END FILE CONVERSION", "     # MINIMUM CUTOFF VALUE:\r\n        [Inactive]\r\n"
                                     "     # MAXIMUM CUTOFF VALUE:\r\n        [Inactive]\r\n# END FILE CONVERSION")

    return dict(kernel="distance table -> dBASE", size=f"{n} zones, {n * n // 1000000}M pairs",
                setup=zones_setup(n, EXPORT_PEER), log=log, peer="numpy records in blocks of rows on all cores",
                needs=["numpy"],
                command=lambda folder: [PYTHON, "peer.py", str(n)],
                clean=["DIST.DBF", "peer.DBF"],
                check=lambda folder: same_after_date(folder, "DIST.DBF", "peer.DBF"),
                writes=(f"DIST.DBF ({n} x {n} records of 81 bytes)", "peer.DBF of the same bytes"))


def rows():
    return [pairs_row(3000), pairs_row(10000), export_row(3000), export_row(10000)]
