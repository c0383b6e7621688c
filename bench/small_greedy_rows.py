"""The small greedy rows in instructions: greedy coverage at 1,000 places and
greedy p-median at 300, each a whole process under callgrind replaying the
Full log of bench/peers/servicemodels.py beside 10 unrelated files, for each
program in turn on the same inputs (prepared once, with the first program).

    python3 bench/small_greedy_rows.py ROOT PROGRAM [PROGRAM...]

Prints each row's instruction count per program and keeps each run's
callgrind file in ROOT for callgrind_annotate."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
import servicemodels  # noqa: E402
from _common import program_env  # noqa: E402

ROWS = {"coverage-1000": ("greedy coverage radius 1500", 1000), "p-median-300": ("greedy p-median p=15", 300)}


def prepare(folder, program, kernel, n):
    if os.path.exists(os.path.join(folder, ".done")):
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    servicemodels.link_program(program, folder)
    servicemodels.prepare(folder, n)
    type_text, reach, p = servicemodels.KERNELS[kernel]
    with open(os.path.join(folder, "bench.flg"), "w", newline="") as f:
        f.write(servicemodels.HEADER + servicemodels._opens(folder, True) +
                servicemodels._model(type_text, reach, p, "RANK"))
    shutil.rmtree(os.path.join(folder, "bin"))
    for k in range(10):
        open(os.path.join(folder, "unrelated%06d.txt" % k), "w").close()
    open(os.path.join(folder, ".done"), "w").close()


def instructions(folder, program, out):
    # what a run makes goes first, and the table it adds its field to comes back
    for name in ("ROWMAP01.BAK", "bench_run.txt"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    shutil.copyfile(os.path.join(folder, "ROWMAP01.DBF.orig"), os.path.join(folder, "ROWMAP01.DBF"))
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program, "/DIR", folder,
                           "/RUN", os.path.join(folder, "bench.flg"), "/MUTE"], env=program_env(folder),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed in %s:\n%s" % (program, folder, done.stderr[-2000:]))
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def main(root, programs):
    for row, (kernel, n) in ROWS.items():
        folder = os.path.join(root, row)
        prepare(folder, os.path.abspath(programs[0]), kernel, n)
        for k, program in enumerate(programs):
            count = instructions(folder, os.path.abspath(program), os.path.join(root, "%s-%d.callgrind" % (row, k)))
            print("%s\t%s\t%.2f M" % (row, program, count / 1e6), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
