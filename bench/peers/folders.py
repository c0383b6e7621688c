"""A run in a crowded folder against the same run in a bare one: the greedy
coverage of the service-model rows at 3,000 places, replayed in the row's
folder beside 20,000 unrelated empty files, against the program again on the
same inputs in a folder of its own beside 10 ("the peer"). Its ratio is
what the unrelated files cost a run, which lists its folder only a few
times. Both runs' rank fields are compared."""
import os
import shutil

import servicemodels
from _common import link_program, program_in

KERNEL = "greedy coverage radius 1500"
PLACES = 3000
CROWDED, BARE = 20000, 10


def _bare(folder):
    return os.path.join(folder, "bare")


def _unrelated(folder, count):
    for k in range(count):
        open(os.path.join(folder, "unrelated%05d.txt" % k), "w").close()


def _log(folder):
    type_text, reach, p = servicemodels.KERNELS[KERNEL]
    return (servicemodels.HEADER + servicemodels._opens(folder, True) +
            servicemodels._model(type_text, reach, p, "RANK"))


def setup(folder):
    bare = _bare(folder)
    os.makedirs(bare)
    link_program(program_in(folder), bare)
    for at in (folder, bare):
        servicemodels.prepare(at, PLACES)
    with open(os.path.join(bare, "bench.flg"), "w", newline="") as f:
        f.write(_log(bare))
    _unrelated(folder, CROWDED)
    _unrelated(bare, BARE)


def reset(folder):
    # each run adds its result field to the table anew
    for at in (folder, _bare(folder)):
        table = os.path.join(at, "ROWMAP01.DBF")
        shutil.copyfile(table + ".orig", table)


def same_ranks(folder):
    ranks = [servicemodels.field_values(os.path.join(at, "ROWMAP01.DBF"), "RANK") for at in (folder, _bare(folder))]
    return "same RANK field" if ranks[0] and ranks[0] == ranks[1] else "RANK FIELDS DIFFER"


def rows():
    return [dict(kernel="folder of unrelated files", size=f"n = {PLACES}, {CROWDED:,} files", setup=setup,
                 log=_log, peer=f"the same run beside {BARE} files", needs=[], syncs=False, reset=reset,
                 check=same_ranks,
                 command=lambda folder: [program_in(_bare(folder)), "/DIR", _bare(folder), "/RUN",
                                         os.path.join(_bare(folder), "bench.flg"), "/MUTE"],
                 writes=("the rank field RANK added to ROWMAP01.DBF", "the same in its own folder"))]
