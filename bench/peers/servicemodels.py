"""Greedy service-location models against numpy and scipy greedies: for the
p-median the plain one and one on single distances in row blocks on a pool of
threads; for coverage one that finds the pairs in reach with a k-d tree; and
for each a greedy that reads the program's airline table instead of working
out the distances, in row blocks on a pool of threads.

Generates n square locations with weights, lets the program convert them
and build their airline table (not timed), then times whole processes:
`quorvan /RUN` of a Full log that opens the files and the airline table and
runs one SERVICE LOCATION MODEL section, against `python3` running a greedy
(distances included) on the same centres and weights: for p-median a numpy
greedy over the whole matrix, for coverage the pairs in reach found by a k-d
tree (scipy) and an incremental greedy on their sparse matrix. The sites
each chooses are compared. rows() gives the rows of bench/peers/run.py; run_all(program) or this file
runs them alone:

    python3 bench/peers/servicemodels.py build/quorvan [--alone] [--repeat N] [--kernel TEXT] [sizes...]

(--alone times the program without the peers, with its CPU seconds: the
scaling of each kernel with n). The program and each peer run in
alternation, at least 7 times a side, the peer syncing its output before it
renames it into place as the program does.

    python3 bench/peers/servicemodels.py build/quorvan --against OTHER --kernel p-median 20000

(--against times the program against another build of it, OTHER, in
alternation on the same inputs: the medians of each, the median of the
pairs' ratios, the peak of each, and whether every run of either wrote the
same table, byte for byte, as the first run of the program.)

    python3 bench/peers/servicemodels.py build/quorvan --beside-load [--settle S] --kernel p-median 12000

(--beside-load times the program alone, in alternation on the machine as it
is and beside a load of twice the cores, busy processes that take every
core: the user and system CPU seconds of each with the spread of the system
seconds, the minor faults and the largest resident size, and the ratio of
the system seconds, loaded to quiet. Each run waits --settle seconds first,
10 unless told: on a virtual machine the host takes back memory the guest
freed, gradually over some seconds, and a run that first touches such
memory is charged seconds of system time for it. Touching 864 MiB of fresh
memory here cost 0.2-0.3 s of system time right after it was freed, 0.4-2.2
s after 3 s, and 3-6 s from 8 s on: a pause on the rising part of that curve
charges each run for whatever the runs and the other programs before it
happened to leave behind, which swings more than any load does.)
"""

import json
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _common import PYTHON, link_program, open_section, prepared, program_in, run_program, timed, write_python  # noqa: E402

KERNELS = {
    # name: (model type text, distance range, stop criterion)
    "greedy p-median p=15": ("GREEDY - BEST EFFECT ON AVERAGE DISTANCE", "[NONE]", 15),
    "greedy coverage radius 1500": ("GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", "1500", 15),
}
SIZES = {"greedy p-median p=15": (300, 1000, 3000, 8000, 12000),
         "greedy coverage radius 1500": (1000, 3000, 8000, 12000)}
# 20,000 places only when asked (QUORVAN_BENCH_LARGE=1): its airline table
# and sort indexes take 4.8 GB of disk, and the program and the peers each
# hold gigabytes.
LARGE_SIZES = (20000,)


def sizes_of(name):
    return SIZES[name] + (LARGE_SIZES if os.environ.get("QUORVAN_BENCH_LARGE") else ())


# The peers of a kernel: for p-median the plain greedy that scores every site
# anew each step, and the greedy on single distances in row blocks on a pool
# of threads, each block a minimum and a single-precision matrix-vector
# product; for coverage the greedy that finds the pairs in reach with a k-d
# tree, never the whole matrix, scores each site once and then lowers the
# scores by the weights of the clients each step newly covers.
# Each kernel has a peer that reads the program's airline table instead of
# working out the distances ("table"): the p-median's row blocks on its
# cells, the coverage's pairs in reach found in its rows.
PEERS = {"greedy p-median p=15": ("plain", "blocks", "table"),
         "greedy coverage radius 1500": ("kdtree", "table")}
PEER_NAMES = {"plain": "numpy greedy, one BLAS product a step",
              "blocks": "numpy greedy, float32 row blocks on threads, sgemv a block",
              "kdtree": "scipy k-d tree pairs in reach, incremental greedy on a sparse matrix",
              "table": "the airline table read by numpy in row blocks on threads, then the greedy"}
PEER_NEEDS = {"plain": ["numpy"], "blocks": ["numpy"], "kdtree": ["numpy", "scipy"], "table": ["numpy", "scipy"]}
# The plain greedy holds two double matrices: not run beyond this size.
PLAIN_LARGEST = 3000

# The airline table's cells (ROW.011 in the working folder): a record of the
# counts, then the rows of doubles or of singles.
TABLE_CELLS = r'''
def table_cells(n):
    size = os.path.getsize("ROW.011")
    cell = 8 if size >= 8 * n * n else 4
    return np.memmap("ROW.011", dtype="<f8" if cell == 8 else "<f4", mode="r", offset=2 * cell, shape=(n, n))
'''

PEER = r'''
import json, os, sys
# One BLAS thread: at n = 1000 a matrix-vector product is done before more
# threads would have started; the row blocks make their own threads.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
sys.path.insert(0, sys.argv[3])
import numpy as np
from _peerlib import put_in_place
data = json.load(open(sys.argv[1]))
kind, reach, p = data["kind"], data["reach"], data["p"]
variant = sys.argv[4] if len(sys.argv) > 4 else "plain"
x = np.array(data["x"]); y = np.array(data["y"]); w = np.array(data["w"], dtype=np.float64)
''' + TABLE_CELLS + r'''
if variant not in ("blocks", "table"):
    # distance of site s to client k, single precision as an airline table holds it
    d = np.hypot(x[:, None] - x[None, :], y[:, None] - y[None, :]).astype(np.float32).astype(np.float64)
n = len(x)
chosen = []
open_ = np.zeros(n, dtype=bool)
if variant in ("blocks", "table"):
    import threading
    from concurrent.futures import ThreadPoolExecutor
    # Each thread takes a stretch of rows (four a thread, for an even share
    # under load) and walks it in blocks of about 256 KiB of singles: the
    # minimum's buffer stays in the cache for the product that reads it.
    # numpy lets go of the lock in each block's arithmetic and product.
    threads = os.cpu_count() or 1
    stretch = -(-n // (4 * threads))
    stretches = [(lo, min(n, lo + stretch)) for lo in range(0, n, stretch)]
    rows = max(1, (1 << 16) // n)
    pool = ThreadPoolExecutor(threads)
    d = np.empty((n, n), dtype=np.float32)

    # The distances in blocks of about 256 KiB of doubles, into buffers kept
    # by each thread: no temporary large enough to be mapped afresh.
    fill_rows = max(1, (1 << 15) // n)
    local = threading.local()

    def fill(part):
        lo, hi = part
        if getattr(local, "dx", None) is None:
            local.dx = np.empty((fill_rows, n)); local.dy = np.empty((fill_rows, n))
        for a in range(lo, hi, fill_rows):
            b = min(hi, a + fill_rows)
            dx, dy = local.dx[:b - a], local.dy[:b - a]
            np.subtract(x[a:b, None], x[None, :], out=dx)
            np.subtract(y[a:b, None], y[None, :], out=dy)
            np.hypot(dx, dy, out=dx)
            d[a:b] = dx

    def read(part):
        # The distances as the program reads them: the airline table's cells.
        lo, hi = part
        d[lo:hi] = cells[lo:hi]

    if variant == "table":
        cells = table_cells(n)
        list(pool.map(read, stretches))
    else:
        list(pool.map(fill, stretches))
    wf = w.astype(np.float32)
    current = np.full(n, np.inf, dtype=np.float32)
    total = np.empty(n, dtype=np.float32)

    def score(part):
        lo, hi = part
        nearer = getattr(local, "nearer", None)
        if nearer is None:
            nearer = local.nearer = np.empty((rows, n), dtype=np.float32)
        for a in range(lo, hi, rows):
            b = min(hi, a + rows)
            block = nearer[:b - a]
            np.minimum(d[a:b], current, out=block)
            np.dot(block, wf, out=total[a:b])

    for _ in range(p):
        list(pool.map(score, stretches))
        total[open_] = np.inf
        s = int(np.argmin(total))  # the first of equal scores: labels sort as indexes
        chosen.append(s); open_[s] = True
        np.minimum(current, d[s], out=current)
    pool.shutdown()
elif kind == "median":
    current = np.full(n, d.max())
    nearer = np.empty_like(d)
    for _ in range(p):
        # Each site's weighted distance sum were it added: the nearer of
        # it and the present sites, weighted by a matrix-vector product.
        np.minimum(d, current[None, :], out=nearer)
        total = nearer @ w
        total[open_] = np.inf
        s = int(np.argmin(total))  # the first of equal scores: labels sort as indexes
        chosen.append(s); open_[s] = True
        np.minimum(current, d[s], out=current)
else:
    # The reach as numbers once, so that each step is one product.
    near = (d <= reach).astype(np.float64)
    uncovered = w.copy()
    for _ in range(p):
        score = near @ uncovered
        score[open_] = -1
        s = int(np.argmax(score))
        if score[s] <= 0:
            break
        chosen.append(s); open_[s] = True
        uncovered[near[s] > 0] = 0
with open(sys.argv[2] + ".work", "w") as out:
    json.dump(chosen, out)
put_in_place(sys.argv[2] + ".work", sys.argv[2])
'''


KDTREE_PEER = r'''
import json, os, sys
sys.path.insert(0, sys.argv[3])
import numpy as np
from scipy.sparse import csr_matrix
from _peerlib import put_in_place
data = json.load(open(sys.argv[1]))
reach, p = data["reach"], data["p"]
variant = sys.argv[4] if len(sys.argv) > 4 else "kdtree"
x = np.array(data["x"]); y = np.array(data["y"]); w = np.array(data["w"], dtype=np.float64)
n = len(x)
every = np.arange(n)
''' + TABLE_CELLS + r'''
if variant == "table":
    # The pairs in reach read from the airline table, a block of rows at a
    # time on a pool of threads (numpy lets go of the lock in its compares).
    from concurrent.futures import ThreadPoolExecutor
    cells = table_cells(n)
    step = max(1, (1 << 20) // n)

    def in_reach(top):
        rows, cols = np.nonzero(cells[top:top + step].astype(np.float32) <= np.float32(reach))
        return rows + top, cols

    with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        found = list(pool.map(in_reach, range(0, n, step)))
    i = np.concatenate([f[0] for f in found]); j = np.concatenate([f[1] for f in found])
    near = csr_matrix((np.ones(len(i)), (i, j)), shape=(n, n))
else:
    from scipy.spatial import cKDTree
    # The pairs in reach from a k-d tree, searched a little wider and then
    # kept by their distance in single precision, as an airline table holds it.
    pairs = cKDTree(np.column_stack((x, y))).query_pairs(reach * (1 + 1e-6) + 1e-3, output_type="ndarray")
    i, j = pairs[:, 0], pairs[:, 1]
    kept = np.hypot(x[i] - x[j], y[i] - y[j]).astype(np.float32) <= np.float32(reach)
    i, j = i[kept], j[kept]
    # near[s, k]: site s reaches client k (itself included); symmetric.
    near = csr_matrix((np.ones(2 * len(i) + n), (np.concatenate((i, j, every)), np.concatenate((j, i, every)))),
                      shape=(n, n))
start, column = near.indptr, near.indices
score = near @ w
covered = np.zeros(n, dtype=bool)
open_ = np.zeros(n, dtype=bool)
chosen = []
for _ in range(p):
    score[open_] = -1
    s = int(np.argmax(score))  # the first of equal scores: labels sort as indexes
    if score[s] <= 0:
        break
    chosen.append(s); open_[s] = True
    reached = column[start[s]:start[s + 1]]
    newly = reached[~covered[reached]]
    covered[newly] = True
    # Every site that reaches a newly covered client loses its weight.
    counts = start[newly + 1] - start[newly]
    sites = np.concatenate([column[start[k]:start[k + 1]] for k in newly]) if len(newly) else every[:0]
    score -= np.bincount(sites, weights=np.repeat(w[newly], counts), minlength=n)
with open(sys.argv[2] + ".work", "w") as out:
    json.dump(chosen, out)
put_in_place(sys.argv[2] + ".work", sys.argv[2])
'''


def _key(k, v):
    return "     # %s\r\n        %s\r\n" % (k, v)


def _section(name, body):
    return "# BEGIN %s SECTION\r\n%s# END %s SECTION\r\n" % (name, body, name)


def _airline(folder):
    return _section("CREATE AIRLINE DISTANCE TABLE",
                    _key("SHORTEST DISTANCE:", "0") + _key("IMPEDANCE UNIT:", "Kilometers") +
                    _key("FOLDER OUTPUT FILE:", folder + "/") + _key("NAME OUTPUT FILE:", "ROW.010") +
                    "     # BEGIN QUESTION\r\n        Airline distance matrix ROW successfully created.\r\n"
                    "        \r\n        Do you wish to add the distance matrix to the current project?\r\n"
                    "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n")


def _model(type_text, reach, p, result):
    return _section("SERVICE LOCATION MODEL",
                    _key("MODEL CATEGORY:", "EXPANSION") + _key("MODEL TYPE:", type_text) +
                    _key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + _key("PARTIAL SOLUTION:", "[NONE]") +
                    _key("WEIGHT:", "POP") + _key("DISTANCE RANGE:", reach) +
                    _key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
                    _key("STOP CRITERION:", "Number of identified sites reaches %d" % p) +
                    _key("RESULT FIELD:", result) + _key("RUN MODE:", "NOT VISUAL"))


HEADER = ("# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n# File: bench.flg\r\n"
          "# Creation date: 12-12-2026\r\n# Creation time: 12:00:00\r\n"
          "# ------------------------------------------------------------\r\n")


def _opens(folder, distances=False):
    return (open_section("open map file", "ROWMAP.006", folder) +
            open_section("open origin file", "ROWMAP01.DBF", folder) +
            open_section("open destination file", "ROWMAP01.DBF", folder) +
            (open_section("open distance table", "ROW.011", folder) if distances else ""))


def make_inputs(folder, n, seed=2026):
    """n squares of side 10 in distinct cells of a 200 m grid over 20 km x 20 km
    (scaled with n), weights 1..50; returns the lower left corners and weights."""
    rnd = random.Random(seed)
    side = max(2, int((n * 2.0) ** 0.5) + 1)
    cell = 20000.0 / (1000 * 2.0) ** 0.5 * 1.0
    cells = rnd.sample(range(side * side), n)
    corners, weights = [], []
    bna = []
    for k, c in enumerate(cells):
        x = cell * (c % side) + rnd.uniform(0, cell - 10)
        y = cell * (c // side) + rnd.uniform(0, cell - 10)
        corners.append((x, y))
        weights.append(rnd.randint(1, 50))
        bna.append('"L%d","%d",5\r\n' % (1000 + k, k + 1))
        for px, py in ((x, y), (x + 10, y), (x + 10, y + 10), (x, y + 10), (x, y)):
            bna.append("%.3f,%.3f\r\n" % (px, py))
    with open(os.path.join(folder, "grid.bna"), "w", newline="") as f:
        f.write("".join(bna))
    return corners, weights


def read_dbf(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<IHH", data[4:12])
    fields, offset = [], 1
    for pos in range(32, header - 1, 32):
        if data[pos] == 0x0D:
            break
        name = data[pos:pos + 11].split(b"\0")[0].decode("latin-1")
        width = data[pos + 16]
        fields.append((name, chr(data[pos + 11]), width, data[pos + 17], offset))
        offset += width
    rows = [data[header + i * length:header + (i + 1) * length] for i in range(count)]
    return data, fields, rows


def add_numeric_field(path, name, values):
    """Appends a numeric field (10 wide, 2 decimals) to a dBASE table."""
    data, fields, rows = read_dbf(path)
    count, header, length = struct.unpack("<IHH", data[4:12])
    descriptors = data[32:32 + 32 * len(fields)]
    new = name.encode().ljust(11, b"\0") + b"N" + struct.pack("<I", length) + bytes([10, 2]) + bytes(14)
    head = bytearray(data[:32])
    head[8:12] = struct.pack("<HH", header + 32, length + 10)
    body = b"".join(r + ("%10.2f" % v).encode() for r, v in zip(rows, values))
    with open(path, "wb") as f:
        f.write(bytes(head) + descriptors + new + b"\r" + body + b"\x1a")


def field_values(path, name):
    _, fields, rows = read_dbf(path)
    for fname, _, width, _, offset in fields:
        if fname.upper() == name.upper():
            return [r[offset:offset + width].decode("latin-1").strip() for r in rows]
    return None


def prepare(folder, n):
    """Converts the squares, adds the weights and builds the airline table with
    the program linked into `folder`; returns what the peer reads."""
    corners, weights = make_inputs(folder, n)
    run_program(folder, HEADER + _section("FILE CONVERSION",
                                          _key("CONVERT OPTION:", "bna -> quorvan") + _key("INPUT FOLDER:", folder) +
                                          _key("INPUT FILE:", "grid.bna") + _key("OUTPUT FOLDER:", folder) +
                                          _key("OUTPUT FILE:", "ROWMAP.006") + _key("OUTPUT FILE MODE:", "Overwrite") +
                                          _key("OBJECT TYPE:", "polygon")), "prep.flg")
    table = os.path.join(folder, "ROWMAP01.DBF")
    add_numeric_field(table, "POP", weights)
    # the airline table with its sort indexes, which the model runs read
    run_program(folder, HEADER + _opens(folder) + _airline(folder), "airline.flg")
    # the peer reads the centres as the table holds them
    xs = [float(v) for v in field_values(table, "XCOORD")]
    ys = [float(v) for v in field_values(table, "YCOORD")]
    labels = field_values(table, "LABEL")
    shutil.copyfile(table, table + ".orig")
    return xs, ys, weights, labels


def row(name, n, peer="plain"):
    type_text, reach, p = KERNELS[name]

    def setup(folder):
        xs, ys, weights, _ = prepare(folder, n)
        with open(os.path.join(folder, "peer.json"), "w") as f:
            json.dump({"kind": "median" if "median" in name else "coverage",
                       "reach": float(reach) if reach != "[NONE]" else 0.0, "p": p,
                       "x": xs, "y": ys, "w": weights}, f)
        write_python(folder, "peer.py", KDTREE_PEER if "coverage" in name else PEER)

    def reset(folder):
        # each run adds its result field to the table anew
        table = os.path.join(folder, "ROWMAP01.DBF")
        shutil.copyfile(table + ".orig", table)

    return dict(kernel=name, size="n = %d" % n, setup=setup,
                log=lambda folder: HEADER + _opens(folder, True) + _model(type_text, reach, p, "RANK"),
                peer=PEER_NAMES[peer], needs=PEER_NEEDS[peer], reset=reset, check=same_sites,
                writes=("the rank field RANK added to ROWMAP01.DBF", "the chosen sites as chosen.json"),
                command=lambda folder: [PYTHON, "peer.py", "peer.json", "chosen.json",
                                         os.path.dirname(os.path.abspath(__file__)), peer])


def chosen_sites(folder):
    """The sites in the order each chose them: (the program's, the peer's)."""
    ranks = field_values(os.path.join(folder, "ROWMAP01.DBF"), "RANK") or []
    ours = [k for _, k in sorted((float(r), k) for k, r in enumerate(ranks) if r and float(r) > 0)]
    with open(os.path.join(folder, "chosen.json")) as f:
        return ours, json.load(f)


def same_sites(folder):
    ours, theirs = chosen_sites(folder)
    if ours == theirs:
        return "same %d sites" % len(theirs)
    return "SITES DIFFER (%d against %d)" % (len(ours), len(theirs))


def runs(name, n):
    """The peers of kernel `name` at size n."""
    return [peer for peer in PEERS[name] if not (peer == "plain" and "median" in name and n > PLAIN_LARGEST)]


def rows():
    return [row(name, n, peer) for name in SIZES for n in sizes_of(name) for peer in runs(name, n)]


# Runs a side, the program and the peer in alternation: a loaded machine's
# swings fall on both.
REPEATS = 7


def run_kernel(program, folder, name, n, repeats=REPEATS, peer="plain"):
    """Times one row; peer None times the program alone (its CPU seconds too).
    The peer syncs its output before renaming it into place, as the program
    does."""
    link_program(program, folder)
    r = row(name, n, peer or "plain")
    prepared(r["setup"], folder)
    log = os.path.join(folder, "model.flg")
    with open(log, "w", newline="") as f:
        f.write(r["log"](folder))
    prog, peers, user, system = [], [], [], []
    for _ in range(repeats):
        r["reset"](folder)
        before = os.times()
        prog.append(timed([program_in(folder), "/DIR", folder, "/RUN", log, "/MUTE"], folder, "program.txt"))
        after = os.times()
        user.append(after.children_user - before.children_user)
        system.append(after.children_system - before.children_system)
        if peer:
            peers.append(timed(r["command"](folder), folder, "peer.txt", {"QUORVAN_PEER_SYNC": "1"}))
    result = {"kernel": name, "size": n, "peer": peer, "program_s": statistics.median(t for t, _ in prog),
              "program_cpu": statistics.median(u + s for u, s in zip(user, system)),
              "program_user": statistics.median(user), "program_system": statistics.median(system),
              "program_mib": max(m for _, m in prog)}
    if peer:
        ours, theirs = chosen_sites(folder)
        qt = statistics.median(t for t, _ in peers)
        result.update(peer_s=qt, peer_mib=max(m for _, m in peers),
                      ratio=result["program_s"] / qt if qt > 0 else float("inf"), same_sites=ours == theirs,
                      sites=len(theirs))
    return result


def run_against(program, other, folder, name, n, repeats=REPEATS):
    """Times one row with `program` and `other` in alternation on one folder;
    the table each run writes is compared with the program's first."""
    import filecmp
    link_program(program, folder)
    for side, binary in (("a", program), ("b", other)):
        os.makedirs(os.path.join(folder, side, "bin"), exist_ok=True)
        target = os.path.join(folder, side, "bin", "quorvan")
        try:
            os.link(binary, target)
        except OSError:
            shutil.copy2(binary, target)
    r = row(name, n)
    prepared(r["setup"], folder)
    log = os.path.join(folder, "model.flg")
    with open(log, "w", newline="") as f:
        f.write(r["log"](folder))
    table = os.path.join(folder, "ROWMAP01.DBF")
    first = os.path.join(folder, "first.dbf")
    seen = {"a": [], "b": []}
    same = True
    for _ in range(repeats):
        for side in ("a", "b"):
            r["reset"](folder)
            seen[side].append(timed([os.path.join(folder, side, "bin", "quorvan"), "/DIR", folder, "/RUN", log,
                                     "/MUTE"], folder, "program-%s.txt" % side))
            if not os.path.exists(first):
                shutil.copyfile(table, first)
            else:
                same = same and filecmp.cmp(table, first, shallow=False)
    ratios = [a[0] / b[0] for a, b in zip(seen["a"], seen["b"])]
    return {"kernel": name, "size": n, "program_s": statistics.median(t for t, _ in seen["a"]),
            "other_s": statistics.median(t for t, _ in seen["b"]), "ratio": statistics.median(ratios),
            "program_mib": max(m for _, m in seen["a"]), "other_mib": max(m for _, m in seen["b"]),
            "same_table": same, "pairs": repeats}


def busy_load(count):
    """`count` processes that each keep a core busy until stopped."""
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def stop_load(load):
    for process in load:
        process.kill()
    for process in load:
        process.wait()


def run_beside_load(program, folder, name, n, repeats=REPEATS, settle=10.0):
    """Times the program alone at size n, each round once quiet and once
    beside a load of twice the cores; medians of wall, user and system
    seconds of each."""
    link_program(program, folder)
    r = row(name, n)
    prepared(r["setup"], folder)
    log = os.path.join(folder, "model.flg")
    with open(log, "w", newline="") as f:
        f.write(r["log"](folder))
    burners = 2 * (os.cpu_count() or 1)
    seen = {False: [], True: []}
    for _ in range(repeats):
        for loaded in (False, True):
            r["reset"](folder)
            time.sleep(settle)
            load = busy_load(burners) if loaded else []
            try:
                # The busy processes take the cores first; the quiet run waits
                # as long, so that both find as much of the memory freed before
                # them taken back by the host.
                time.sleep(0.5)
                before, faults = os.times(), resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt
                wall, mib = timed([program_in(folder), "/DIR", folder, "/RUN", log, "/MUTE"], folder, "program.txt")
                after, faults = os.times(), resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt - faults
            finally:
                stop_load(load)
            seen[loaded].append((wall, after.children_user - before.children_user,
                                 after.children_system - before.children_system, faults, mib))
    result = {"kernel": name, "size": n, "burners": burners}
    for loaded, key in ((False, "quiet"), (True, "loaded")):
        for index, measure in enumerate(("wall", "user", "system", "faults")):
            result[key + "_" + measure] = statistics.median(run[index] for run in seen[loaded])
        # The spread of the system seconds: the first touch of fresh memory
        # swings with how much of it the host had taken back.
        result[key + "_system_range"] = (min(run[2] for run in seen[loaded]), max(run[2] for run in seen[loaded]))
        result[key + "_mib"] = max(run[4] for run in seen[loaded])
    result["system_ratio"] = (result["loaded_system"] / result["quiet_system"] if result["quiet_system"] > 0
                              else float("inf"))
    return result


def _beside_load_side(r, key):
    """One side of a --beside-load row: medians, the system seconds' spread,
    minor faults and the largest resident size."""
    low, high = r[key + "_system_range"]
    return "%6.3f s (user %6.3f, system %6.3f, %.3f-%.3f; %d minor faults, max RSS %.0f MiB)" % (
        r[key + "_wall"], r[key + "_user"], r[key + "_system"], low, high, r[key + "_faults"], r[key + "_mib"])


def run_all(program, sizes=None, repeats=REPEATS, alone=False, only=None):
    """Every kernel at its own sizes, or at `sizes`; `alone` leaves the peers
    out. Yields each row as it is timed."""
    if not alone and subprocess.run([PYTHON, "-c", "import numpy"], stderr=subprocess.DEVNULL).returncode != 0:
        print("servicemodels: numpy is not installed; the greedy peers are skipped")
        return
    for name in KERNELS:
        if only and only not in name:
            continue
        for n in sizes or sizes_of(name):
            for peer in (None,) if alone else runs(name, n):
                with tempfile.TemporaryDirectory(prefix="qv-peers-") as folder:
                    yield run_kernel(os.path.abspath(program), folder, name, n, repeats, peer)


def main(argv):
    """servicemodels.py PROGRAM [--alone] [--repeat N] [--kernel TEXT] [sizes...]:
    --alone times the program alone, with its CPU seconds, as for the scaling
    of a kernel with n; --kernel keeps the kernels whose name holds TEXT."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/quorvan")
    parser.add_argument("sizes", nargs="*", type=int)
    parser.add_argument("--alone", action="store_true")
    parser.add_argument("--repeat", type=int, default=REPEATS, help="runs a side, at least %d" % REPEATS)
    parser.add_argument("--kernel")
    parser.add_argument("--beside-load", action="store_true",
                        help="the program alone, quiet and beside a load of twice the cores in alternation")
    parser.add_argument("--against", help="another build of the program, timed in alternation with it")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds of pause before each run beside load")
    args = parser.parse_intermixed_args(argv[1:])
    if args.beside_load:
        print("load average %.2f %.2f %.2f on %d cores; %d rounds, each a run quiet and one beside %d busy "
              "processes, %.1f s apart; medians" % (*os.getloadavg(), os.cpu_count() or 0, max(args.repeat, REPEATS),
                                                     2 * (os.cpu_count() or 1), args.settle), flush=True)
        for name in KERNELS:
            if args.kernel and args.kernel not in name:
                continue
            for n in tuple(args.sizes) or sizes_of(name):
                with tempfile.TemporaryDirectory(prefix="qv-peers-") as folder:
                    r = run_beside_load(os.path.abspath(args.program), folder, name, n, max(args.repeat, REPEATS),
                                        args.settle)
                print("%-28s n=%-5d quiet %s  beside load of %d %s  system loaded/quiet %5.2f  load %.2f" % (
                    name, n, _beside_load_side(r, "quiet"), r["burners"], _beside_load_side(r, "loaded"),
                    r["system_ratio"], os.getloadavg()[0]), flush=True)
        return
    if args.against:
        print("load average %.2f %.2f %.2f on %d cores; %d pairs in alternation, medians" % (
            *os.getloadavg(), os.cpu_count() or 0, args.repeat), flush=True)
        for name in KERNELS:
            if args.kernel and args.kernel not in name:
                continue
            for n in tuple(args.sizes) or sizes_of(name):
                with tempfile.TemporaryDirectory(prefix="qv-peers-") as folder:
                    r = run_against(os.path.abspath(args.program), os.path.abspath(args.against), folder, name, n,
                                    args.repeat)
                print("%-28s n=%-5d program %6.3f s %6.1f MiB  other %6.3f s %6.1f MiB  ratio %5.2fx (median of "
                      "%d pairs)  same table: %s  load %.2f" % (
                          name, n, r["program_s"], r["program_mib"], r["other_s"], r["other_mib"], r["ratio"],
                          r["pairs"], "yes" if r["same_table"] else "NO", os.getloadavg()[0]), flush=True)
        return
    print("load average %.2f %.2f %.2f on %d cores; %d runs a side in alternation, the peers synced, medians"
          % (*os.getloadavg(), os.cpu_count() or 0, max(args.repeat, REPEATS)), flush=True)
    for r in run_all(args.program, tuple(args.sizes) or None, max(args.repeat, REPEATS), args.alone, args.kernel):
        # The system's share is mostly the kernel clearing fresh pages: on a
        # virtual machine it swings with whether the host still backs them.
        text = "%-28s n=%-5d program %6.3f s (CPU %6.3f s: user %6.3f, system %6.3f) %6.1f MiB" % (
            r["kernel"], r["size"], r["program_s"], r["program_cpu"], r["program_user"], r["program_system"],
            r["program_mib"])
        if r["peer"]:
            text += "  %s %6.3f s %6.1f MiB  ratio %5.2fx  same sites: %s (%d)" % (
                r["peer"], r["peer_s"], r["peer_mib"], r["ratio"], "yes" if r["same_sites"] else "NO", r["sites"])
        print(text + "  load %.2f" % os.getloadavg()[0], flush=True)


if __name__ == "__main__":
    main(sys.argv)
