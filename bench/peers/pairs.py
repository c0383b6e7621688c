"""Rows of bench/peers for the tables that grow with the pairs of places: a
calibrated gravity model's pairs table (SCORE, LABEL1, LABEL2) and the
distance table exported to dBASE (DISTANCE, ORIGIN, DESTIN), at 3,000 and
10,000 places. The peer is a compiled block writer (blockwriter.c, built
here with the system's C compiler): blocks of origins formatted on every
core and each written with one write(), synced under QUORVAN_PEER_SYNC and
put in place. For the pairs table it writes from the flows of the same
model run by the program with only its matrix of flows. The check compares
the two tables byte for byte after the header's date."""
import hashlib
import os
import shlex
import shutil
import subprocess

from _common import HEADER, conversion_section, open_section, program_in, reply, run_program, section
from kernels import GRAVITY_CRITERION, GRAVITY_START, GRAVITY_TARGET, write_zones

HERE = os.path.dirname(os.path.abspath(__file__))
COMPILER = "cc"


def build_writer(folder):
    """The block writer, built in the row's folder as the compiler makes it
    for this machine (none without a compiler: the row's peer is skipped)."""
    target = os.path.join(folder, "blockwriter")
    if not shutil.which(COMPILER):
        return None
    subprocess.run([COMPILER, "-O2", "-march=native", "-o", target, os.path.join(HERE, "blockwriter.c"), "-lpthread",
                    "-lm"], check=True)
    return target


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


def zones_setup(n):
    """The zones and their airline table, made by the program, and the peer."""
    def setup(folder):
        write_zones(os.path.join(folder, "ZONES001.DBF"), n)
        build_writer(folder)
        run_program(folder, airline(folder))
    return setup


def model_section(tables):
    return section(
        "MODEL", [("MODEL OPTION:", "doubly constrained gravity model"), ("FIELD NAME ORIGIN CONSTRAINTS:", "O"),
                  ("FIELD NAME DESTINATION CONSTRAINTS:", "D"), ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"),
                  ("DISTANCE DECAY PARAMETER:", ".001"), ("BETA VALUE OPTION:", "CALIBRATE"),
                  ("DISTANCE DECAY PARAMETER:", str(GRAVITY_START)), ("MEAN TRIP LENGTH:", str(GRAVITY_TARGET)),
                  ("CONVERGENCE CRITERION:", str(GRAVITY_CRITERION / 10))] + tables)


def pairs_row(n):
    def log(folder):
        return opened(folder) + model_section([("DATABASE TABLE MODEL RESULTS:", "PAIRS"),
                                               ("DATABASE TABLE MODEL DECIMALS:", "2"),
                                               ("QUORVAN TABLE MODEL RESULTS:", "CALIB")])

    def command(folder):
        # The same model with only its matrix of flows, then the table from it.
        flg = os.path.join(folder, "peer.flg")
        with open(flg, "w", newline="") as f:
            f.write(opened(folder) + model_section([("QUORVAN TABLE MODEL RESULTS:", "PEER")]))
        model = [program_in(folder), "/DIR", folder, "/RUN", flg, "/MUTE"]
        table = [os.path.join(folder, "blockwriter"), "pairs", str(n), "PEER.013", "peer.DBF"]
        return ["/bin/sh", "-c", shlex.join(model) + " >/dev/null && " + shlex.join(table)]

    return dict(kernel="gravity, pairs table", size=f"{n} zones, {n * n // 1000000}M pairs",
                setup=zones_setup(n), log=log,
                peer="the program's model with only its .013, then the compiled block writer",
                needs=[COMPILER], command=command,
                clean=["CALIB.010", "CALIB.013", "PAIRS.DBF", "PEER.010", "PEER.013", "peer.DBF"],
                check=lambda folder: same_after_date(folder, "PAIRS.DBF", "peer.DBF"),
                writes=(f"CALIB.010/.013 and the pairs table PAIRS.DBF ({n} x {n} records of 84 bytes at most)",
                        "PEER.010/.013 and peer.DBF of the same layout"))


def export_row(n):
    def log(folder):
        return opened(folder) + conversion_section("Quorvan Distance Table -> &dBASE", folder, "ZONES.011",
                                                   "DIST.DBF").replace(
            "# END FILE CONVERSION", "     # MINIMUM CUTOFF VALUE:\r\n        [Inactive]\r\n"
                                     "     # MAXIMUM CUTOFF VALUE:\r\n        [Inactive]\r\n# END FILE CONVERSION")

    return dict(kernel="distance table -> dBASE", size=f"{n} zones, {n * n // 1000000}M pairs",
                setup=zones_setup(n), log=log, peer="the compiled block writer",
                needs=[COMPILER],
                command=lambda folder: [os.path.join(folder, "blockwriter"), "export", str(n), "ZONES.011",
                                        "peer.DBF"],
                clean=["DIST.DBF", "peer.DBF"],
                check=lambda folder: same_after_date(folder, "DIST.DBF", "peer.DBF"),
                writes=(f"DIST.DBF ({n} x {n} records of 81 bytes)", "peer.DBF of the same bytes"))


def rows():
    return [pairs_row(3000), pairs_row(10000), export_row(3000), export_row(10000)]
