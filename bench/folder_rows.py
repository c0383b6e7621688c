"""A run beside many unrelated files against the same run beside a few: the
README's sample project, a short greedy p-median (300 places) and, when
asked (QUORVAN_BENCH_LARGE=1), a long one (20,000 places, p = 100), each
replayed in folders holding 10, 1,000, 20,000 and 100,000 unrelated empty
files. Each folder is prepared once for both programs; each timed run first
removes what a run makes and puts its inputs back, by name.

    python3 bench/folder_rows.py prepare ROOT PROGRAM [ROW [FILES...]]
    python3 bench/folder_rows.py command ROOT ROW FILES PROGRAM
    python3 bench/folder_rows.py listing ROOT ROW FILES

`prepare` makes ROOT/<row>-<files>/ for every row and runs it once with
PROGRAM, to know what a run makes; `command` prints the
command line that resets the folder and replays its log with PROGRAM (shell
words: a wrapper may come first), to be
timed whole (two of them in one alternating series); `listing` reads a prepared
folder 31 times and prints the median wall time and the kernel's time of one
reading, what a run beside those files cannot spend less than unless the
reading overlaps its other work."""
import os
import resource
import shlex
import shutil
import subprocess
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
import servicemodels  # noqa: E402
from _common import program_env  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = (10, 1000, 20000, 100000)


def rows():
    listed = {"sample": None, "p-median 300": (300, 15)}
    if os.environ.get("QUORVAN_BENCH_LARGE"):
        listed["p-median 20000"] = (20000, 100)
    return listed


def folder_of(root, row, files):
    return os.path.join(root, "%s-%d" % (row.replace(" ", "-"), files))


def _unrelated(folder, count):
    for k in range(count):
        open(os.path.join(folder, "unrelated%06d.txt" % k), "w").close()


def _prepare_sample(folder):
    sample = os.path.join(SOURCE, "examples", "sample")
    for name in os.listdir(sample):
        shutil.copyfile(os.path.join(sample, name), os.path.join(folder, name))
    return "region.flg"


def _prepare_median(folder, program, n, p):
    servicemodels.link_program(program, folder)
    servicemodels.prepare(folder, n)
    type_text = servicemodels.KERNELS["greedy p-median p=15"][0]
    with open(os.path.join(folder, "bench.flg"), "w", newline="") as f:
        f.write(servicemodels.HEADER + servicemodels._opens(folder, True) +
                servicemodels._model(type_text, "[NONE]", p, "RANK"))
    shutil.rmtree(os.path.join(folder, "bin"))
    return "bench.flg"


def prepare(root, program, only=None, counts=FILES):
    for row, size in rows().items():
        if only and row != only:
            continue
        for files in counts:
            folder = folder_of(root, row, files)
            if os.path.exists(os.path.join(folder, ".done")):
                continue
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            log = _prepare_sample(folder) if size is None else _prepare_median(folder, program, *size)
            # what the run may change is put back before each run
            kept = os.path.join(folder, ".kept")
            os.makedirs(kept)
            # (a model run changes its location table alone; its distance
            # table is gigabytes at 20,000 places)
            for name in os.listdir(folder) if size is None else ["ROWMAP01.DBF"]:
                if os.path.isfile(os.path.join(folder, name)):
                    shutil.copy2(os.path.join(folder, name), os.path.join(kept, name))
            with open(os.path.join(folder, ".log"), "w") as f:
                f.write(log)
            before = set(os.listdir(folder))
            _unrelated(folder, files)
            # one run tells what a run makes, which each timed run removes
            # first by name: a reset that read the folder would cost what
            # the row measures
            subprocess.run(_run(folder, log, program), shell=True, check=True)
            made = [name for name in os.listdir(folder) if not name.startswith((".", "unrelated")) and
                    os.path.isfile(os.path.join(folder, name)) and name not in before]
            with open(os.path.join(folder, ".made"), "w") as f:
                f.write("\n".join(made) + "\n")
            open(os.path.join(folder, ".done"), "w").close()


def _run(folder, log, program):
    env = program_env(folder)
    return "env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=%s %s /DIR %s /RUN %s /MUTE >/dev/null" % (
        shlex.quote(env["XDG_RUNTIME_DIR"]), program, shlex.quote(folder), shlex.quote(os.path.join(folder, log)))


def command(root, row, files, program):
    folder = folder_of(root, row, files)
    log = open(os.path.join(folder, ".log")).read()
    reset = "cd %s && xargs rm -f < .made && cp .kept/* ." % shlex.quote(folder)
    return "sh -c %s" % shlex.quote(reset + " && " + _run(folder, log, program))


def listing(root, row, files, rounds=31):
    folder = folder_of(root, row, files)
    walls, kernel = [], []
    for _ in range(rounds):
        before = resource.getrusage(resource.RUSAGE_SELF).ru_stime
        start = time.perf_counter()
        with os.scandir(folder) as names:
            count = sum(1 for _ in names)
        walls.append(time.perf_counter() - start)
        kernel.append(resource.getrusage(resource.RUSAGE_SELF).ru_stime - before)
    return "%s: %d names, one reading %.1f ms wall, %.1f ms in the kernel (medians of %d)" % (
        folder, count, statistics.median(walls) * 1e3, statistics.median(kernel) * 1e3, rounds)


if __name__ == "__main__":
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3], *sys.argv[4:5], *([tuple(int(n) for n in sys.argv[5:])] if sys.argv[5:] else []))
    elif sys.argv[1] == "listing":
        print(listing(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    else:
        print(command(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]))
