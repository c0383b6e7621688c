#!/usr/bin/env python3
"""Random kill -9 trials of unattended runs over existing outputs.

A polygon BNA converted over an existing map file set, a point BNA
converted over an existing location table, a service-location model
writing its result field into a location table, an airline distance table
built over an existing one and a gravity model writing its fields and
result tables over those of an earlier run, a calibrated gravity model
whose table of pairs outgrows what is held ("pairs"), a polygon conversion with
loops, or without, over the error report pair of the last one ("errors") and Remove
Fields and Copy Fields over a table and its .BAK ("fields"), each started through
`quorvan /RUN` and killed with SIGKILL at a random moment of its run. After
each kill the files that were there before must be byte for byte as they
were, or (when the kill came after the commit point) the set must be the
complete new one once the next open has finished the commit (for the
distance table and the gravity run: the next open of the table, which the
model of the next run reads). With --between, an unrelated command (Remove
Fields on a table of another folder) runs in the same workspace after each
kill and ends normally, sweeping its work files, before the check. Prints
the counts of each outcome: old kept, new whole, torn (every file old or
new, but not all of one run) and lost (a file that is neither).

With --variants, each kill is followed by what befalls a folder or a
journal before the next command (the next open, or for the kinds without
one only the plain trials run): "moved" (the folder renamed, the command
run in the new place), "copied" (the folder copied with its times, the
command run in the copy, which must leave the original as it was: counted
as lost otherwise), "copied-r" and "tar" (the same, copied as cp -r or
through tar, every file with a new time), "touched" (every file of the folder
given a new time in place), "damaged" (the journal a kill left cut in half: the
command must carry out none of it and leave it in place, so that every
reader of its files is refused, with the files as the kill left them,
"refused") and "putback" (the
old files written back by hand: the set must be whole, the old one or, when
the kill came before any rename and so the bytes are those the commit found,
the new one), "again" (the killed command run again: its result must be
the new one whole, or, where the killed run reached its commit, what two
whole runs one over the other leave, such as a .BAK of the first one's
result) and "journal-lost" (the journal, its markers and the work files gone, as
`rm w/.~*` leaves the folder, or a copy that skips hidden files, `cp w/* x/`:
the next command is counted "refused" when it fails, else by what it leaves;
a map file set, a model's fields and its dBASE table of pairs carry no
prints of each other, so "torn" there counts sets read with exit 0, which
the README says may happen).

    bench/kill_trials.py [--program build/quorvan] [--trials 30] [--seed 1]
                         [--only map|points|model|distances|gravity|fewer|raised|errors|fields|pairs] [--between] [--old-side 3]
                         [--variants plain,moved,copied,copied-r,tar,touched,damaged,putback,journal-lost,again]
                         [--kill-points] [--undo-kills [--shim]]

With --undo-kills, each rename of the run's commits is made to fail in turn
(EACCES) and the run is killed at each step of the undo that follows, or
not at all; the next open must leave the set old or new, and a run that
says it failed must have left it old. With --shim too, the failure and the
kill come from commit_faults_shim.c loaded into the program, not from its
own seams, so that an older revision can be tried the same way.
"""
import argparse
import hashlib
import os
import random
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
import servicemodels  # noqa: E402

HEADER = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"


def key(k, v):
    return "     # %s\r\n        %s\r\n" % (k, v)


def conversion(folder, source, target, kind):
    return (HEADER + "# BEGIN FILE CONVERSION SECTION\r\n" + key("CONVERT OPTION:", "bna -> quorvan") +
            key("INPUT FOLDER:", folder + "/") + key("INPUT FILE:", source) + key("OUTPUT FOLDER:", folder + "/") +
            key("OUTPUT FILE:", target) + key("OUTPUT FILE MODE:", "Overwrite") + key("OBJECT TYPE:", kind) +
            "# END FILE CONVERSION SECTION\r\n")


def open_map(folder, name):
    return (HEADER + "# BEGIN FILE OPEN SECTION\r\n" + key("FILE OPEN OPTION:", "open map file") +
            key("FILE NAME:", name) + key("FOLDER NAME:", folder + "/") + "# END FILE OPEN SECTION\r\n")


def other_table(folder):
    """A table of two fields in `folder`/other, whose second field the
    unrelated command removes."""
    os.makedirs(os.path.join(folder, "other"), exist_ok=True)
    fields = [(b"NAME", b"C", 8), (b"GONE", b"N", 4)]
    header = bytearray(32)
    header[0] = 3
    header[4:8] = (1).to_bytes(4, "little")
    header[8:10] = (32 + 32 * len(fields) + 1).to_bytes(2, "little")
    header[10:12] = (1 + sum(w for _, _, w in fields)).to_bytes(2, "little")
    for name, kind, width in fields:
        header += name.ljust(11, b"\0") + kind + bytes(4) + bytes([width, 0]) + bytes(14)
    header += b"\r" + b" " + b"x".ljust(8) + b"   1" + b"\x1a"
    path = os.path.join(folder, "other", "OTHER.DBF")
    with open(path, "wb") as f:
        f.write(bytes(header))
    return path


def unrelated(folder):
    table = other_table(folder)
    return (HEADER + "# BEGIN REMOVE FIELDS SECTION\r\n" + key("DATABASE FILE:", table) +
            key("NUMBER OF FIELDS TO BE REMOVED:", "1") + key("LIST OF FIELDS TO BE REMOVED:", '"GONE"') +
            "# END REMOVE FIELDS SECTION\r\n")


def classify(now, old, new):
    if now == old:
        return "old kept"
    if now == new:
        return "new whole"
    names = set(old) | set(new) | set(now)
    if all(now.get(n) in (old.get(n), new.get(n)) for n in names):
        return "torn"
    return "lost"


def grid_bna(side, offset=0.0):
    rows = []
    for j in range(side):
        for i in range(side):
            x0, y0 = i + offset, j
            rows.append('"S%d_%d",5\r\n%g,%g\r\n%g,%g\r\n%g,%g\r\n%g,%g\r\n%g,%g\r\n' %
                        (i, j, x0, y0, x0 + 1, y0, x0 + 1, y0 + 1, x0, y0 + 1, x0, y0))
    return "".join(rows)


def points_bna(count):
    return "".join('"P%07d",1\r\n%d,%d.5\r\n' % (i, i % 1000, i // 1000) for i in range(count))


class Workspace:
    def __init__(self, program, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="quorvan-kills-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.program = program

    def start(self, name, log, kill_at=None, fail_at=None, env=None):
        path = os.path.join(self.folder, name)
        with open(path, "w", newline="") as f:
            f.write(log)
        env = dict(env if env is not None else os.environ, XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                   QT_QPA_PLATFORM="offscreen")
        if kill_at:
            env["QUORVAN_KILL_AT"] = kill_at
        if fail_at:
            env["QUORVAN_FAIL_AT"] = fail_at
        return subprocess.Popen([self.program, "/DIR", self.folder, "/RUN", path, "/MUTE"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, name, log):
        return self.start(name, log).wait()

    def kill_at_random(self, name, log, duration, rng):
        """Runs log and kills it at a random moment of about its duration;
        whether it had ended before the kill."""
        process = self.start(name, log)
        time.sleep(rng.uniform(0.0, duration * 1.05))
        ended = process.poll() is not None
        process.send_signal(signal.SIGKILL)
        process.wait()
        return ended

    def files(self, names=None):
        found = {}
        for name in os.listdir(self.folder):
            path = os.path.join(self.folder, name)
            if os.path.isfile(path) and (names is None or name in names) and not name.endswith(".flg"):
                with open(path, "rb") as f:
                    found[name] = hashlib.sha256(f.read()).hexdigest()
        return found

    def work_files(self):
        return [n for n in os.listdir(self.folder) if n.startswith(".~")]

    def put(self, saved):
        for name, data in saved.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)

    def read(self, names):
        out = {}
        for name in names:
            with open(os.path.join(self.folder, name), "rb") as f:
                out[name] = f.read()
        return out


def journal_of(folder):
    """The journal a killed commit left: a marker-named file naming no other."""
    for name in os.listdir(folder):
        if name.startswith(".~") and name.endswith(".commit"):
            with open(os.path.join(folder, name), "rb") as f:
                if not f.read(2) == b"J ":
                    return os.path.join(folder, name)
    return None


def clear_commit_files(ws):
    for name in ws.work_files():
        os.remove(os.path.join(ws.folder, name))


def restore(ws, outputs, old_bytes):
    """The outputs as they were before a trial, with no commit file left."""
    clear_commit_files(ws)
    for name in list(ws.files()):
        if name in outputs:
            os.remove(os.path.join(ws.folder, name))
    ws.put(old_bytes)


def after_kill(ws, variant, recover_log, outputs, old, old_bytes, new_state, twice_state=None):
    """Runs the next command after what `variant` does to the folder; the
    outcome's name. twice_state: the hashes after two whole runs, one over
    the other's result."""
    home = ws.folder
    if variant == "moved":
        moved = home + "-moved"
        os.rename(home, moved)
        ws.folder = moved
        try:
            ws.run("open.flg", recover_log.replace(home, moved))
            return classify(ws.files(outputs), old, new_state)
        finally:
            ws.folder = home
            os.rename(moved, home)
    if variant in ("copied", "copied-r", "tar"):
        copy = home + "-copy"
        before = ws.files()
        if variant == "tar":
            # Through an archive, extracted without its times.
            os.makedirs(copy)
            subprocess.run("tar -C %s --exclude=./bin --exclude=./runtime -cf - . | tar -C %s -xmf -" %
                           (shlex.quote(home), shlex.quote(copy)), shell=True, check=True)
        else:
            # "copied-r": the bytes only, every file with a new time, as cp -r does.
            shutil.copytree(home, copy, symlinks=True, ignore=shutil.ignore_patterns("bin", "runtime"),
                            copy_function=shutil.copy2 if variant == "copied" else shutil.copyfile)
        os.makedirs(os.path.join(copy, "runtime"), mode=0o700)
        ws.folder = copy
        try:
            ws.run("open.flg", recover_log.replace(home, copy))
            outcome = classify(ws.files(outputs), old, new_state)
        finally:
            ws.folder = home
            shutil.rmtree(copy, ignore_errors=True)
        return outcome if ws.files() == before else "lost"
    if variant == "touched":
        # Every file of the folder given a new time, its bytes kept.
        time.sleep(0.01)
        for name in ws.files():
            os.utime(os.path.join(home, name))
        ws.run("open.flg", recover_log)
        return classify(ws.files(outputs), old, new_state)
    if variant == "damaged":
        journal = journal_of(home)
        if journal is None:
            ws.run("open.flg", recover_log)
            return classify(ws.files(outputs), old, new_state)
        os.truncate(journal, os.path.getsize(journal) // 2)
        at_kill = ws.files(outputs)
        ws.run("open.flg", recover_log)
        now = ws.files(outputs)
        # Nothing of it carried out, and it stays to refuse every reader of
        # its files (the command fails when it reads one).
        if now == at_kill and os.path.exists(journal):
            return "refused"
        return classify(now, old, new_state)
    if variant == "again":
        # The killed command run again to its end: its result must be whole.
        # Over the killed run's own result it leaves what a second whole run
        # leaves (a .BAK of that result, a field copied again), over the old
        # files the new result; a commit the kill left unfinished is settled
        # by the run first, so either may then be right.
        found = ws.files(outputs)
        settled = journal_of(home) is None
        ws.run("again.flg", recover_log)
        now = ws.files(outputs)
        if settled and found == new_state:
            right = [twice_state]
        elif settled:
            right = [new_state]
        else:
            right = [new_state, twice_state]
        return "new whole" if now in right else classify(now, old, new_state)
    if variant == "journal-lost":
        clear_commit_files(ws)
        status = ws.run("open.flg", recover_log)
        return "refused" if status != 0 else classify(ws.files(outputs), old, new_state)
    if variant == "putback":
        time.sleep(0.01)
        for name in list(ws.files(outputs)):
            if name not in old_bytes:
                os.remove(os.path.join(home, name))
        ws.put(old_bytes)
        ws.run("open.flg", recover_log)
        # Before any rename the bytes written back are those the commit
        # found, and it is finished: whole either way.
        return classify(ws.files(outputs), old, new_state)
    raise ValueError(variant)


def undo_trials(ws, label, log, outputs, new_state, recover, shim=None):
    """Each rename of the run's commits made to fail (EACCES), and the run
    killed at each step of the undo that follows (or not at all): the next
    open must leave the set old or new, never torn, nothing lost. With
    `shim` (commit_faults_shim.c built), the failure and the kill come from
    that library rather than the program's own seams, which an older
    revision lacks, and each rename or removal after the failure is a step."""
    old_bytes = ws.read(outputs)
    old = ws.files(outputs)
    outcome = {"old kept": 0, "new whole": 0, "torn": 0, "lost": 0, "of which refused": 0,
               "said failed with a change": 0}

    def reset():
        restore(ws, outputs, old_bytes)

    def start(name, failing, kill):
        if shim:
            return ws.start(name, log, env=dict(os.environ, LD_PRELOAD=shim, QSHIM_DIR=ws.folder,
                                                QSHIM_RENAME_FAIL="%d:13" % failing, QSHIM_KILL_AFTER=str(kill)))
        return ws.start(name, log, "undo_step:%d" % kill if kill else None, "rename:%d:13" % failing)

    renames = 0
    while True:
        reset()
        if start("probe.flg", renames + 1, 0).wait() == 0:
            break
        renames += 1
    runs = 0
    for failing in range(1, renames + 1):
        for kill in range(0, failing + (4 if shim else 2)):
            reset()
            code = start("trial.flg", failing, kill).wait()
            runs += 1
            if code > 0 and ws.files(outputs) != old:
                outcome["said failed with a change"] += 1
            if recover and ws.run("open.flg", recover) != 0:
                outcome["of which refused"] += 1
            outcome[classify(ws.files(outputs), old, new_state)] += 1
    reset()
    clear_commit_files(ws)
    print("%s, a failed rename at each of %d renames and a kill at each undo step%s: %d runs: %s; work files left: %d" %
          (label, renames, " (by the library)" if shim else "", runs,
           ", ".join("%s %d" % kv for kv in outcome.items()), len(ws.work_files())), flush=True)
    return outcome


def trials(ws, label, log, outputs, new_state, recover, count, rng, between=False, variant="plain",
           kill_points=False):
    """outputs: names of the old output files; new_state: their hashes after a whole run.
    recover: the log of the next command (the next open of the result), or None."""
    old_bytes = ws.read(outputs)
    old = ws.files(outputs)
    start = time.monotonic()
    assert ws.run("probe.flg", log) == 0, "a whole run fails"
    duration = time.monotonic() - start
    # What a second whole run leaves over the first one's result.
    twice_state = None
    if variant == "again":
        ws.run("twice.flg", log)
        twice_state = ws.files(outputs)
    outcome = {"old kept": 0, "new whole": 0, "refused": 0, "torn": 0, "lost": 0,
               "of which ended before the kill": 0}

    def reset():
        restore(ws, outputs, old_bytes)

    renames = 0
    if kill_points:
        # The commit's kill points: the journal's rename and each of its own.
        while True:
            reset()
            if ws.start("probe.flg", log, "commit_rename:%d" % (renames + 1)).wait() != -signal.SIGKILL:
                break
            renames += 1
        assert renames > 0, "the run commits nothing"
    for _ in range(count):
        reset()
        if kill_points:
            ws.start("trial.flg", log, "commit_rename:%d" % rng.randint(1, renames)).wait()
        elif ws.kill_at_random("trial.flg", log, duration, rng):
            outcome["of which ended before the kill"] += 1
        if between:
            assert ws.run("between.flg", unrelated(ws.folder)) == 0, "the unrelated command fails"
        if variant != "plain":
            outcome[after_kill(ws, variant, log if variant == "again" else recover, outputs, old, old_bytes,
                               new_state, twice_state)] += 1
            continue
        # Old files beside a journal are old only once the next command has
        # settled it: the commit may stand between its journal and its renames.
        if not between and ws.files(outputs) == old and journal_of(ws.folder) is None:
            outcome["old kept"] += 1
            continue
        if recover:
            ws.run("open.flg", recover)
        outcome[classify(ws.files(outputs), old, new_state)] += 1
    clear_commit_files(ws)
    print("%s%s%s: %d kills %s: %s; work files left at the end: %d" %
          (label, " (an unrelated command between kill and check)" if between else "",
           "" if variant == "plain" else ", " + variant, count,
           "at the commit's %d kill points" % renames if kill_points else "over a %.2f s run" % duration,
           ", ".join("%s %d" % kv for kv in outcome.items()), len(ws.work_files())), flush=True)
    return outcome


def run_variants(ws, args, label, log, outputs, new_state, recover, rng):
    if args.undo_kills:
        undo_trials(ws, label, log, outputs, new_state, recover, args.shim)
        return
    old_bytes = ws.read(outputs)
    for variant in args.variants:
        # Each variant starts from the old outputs, whatever the last trial left.
        clear_commit_files(ws)
        for name in list(ws.files()):
            if name in outputs:
                os.remove(os.path.join(ws.folder, name))
        ws.put(old_bytes)
        if variant not in ("plain", "again") and recover is None:
            print("%s, %s: left out (no command that opens the result)" % (label, variant), flush=True)
            continue
        trials(ws, label, log, outputs, new_state, recover, args.trials, rng, args.between, variant,
               args.kill_points)


def conversion_trials(ws, args, rng, label, small, large, target, kind, outputs, recover=None):
    """Converts `small` over nothing, then kills conversions of `large` over it."""
    for name, text in (("small.bna", small), ("large.bna", large)):
        with open(os.path.join(ws.folder, name), "w", newline="") as f:
            f.write(text)
    assert ws.run("old.flg", conversion(ws.folder, "small.bna", target, kind)) == 0
    old = ws.read(outputs)
    big = conversion(ws.folder, "large.bna", target, kind)
    assert ws.run("new.flg", big) == 0
    new_state = ws.files(outputs)
    ws.put(old)
    run_variants(ws, args, label, big, outputs, new_state, recover, rng)


def map_trials(ws, args, rng):
    opener = open_map(ws.folder, "map.006")
    conversion_trials(ws, args, rng, "polygon conversion over a map file set", grid_bna(args.old_side, 1000.0),
                      grid_bna(args.side), "map.006", "polygon",
                      ["map.00%d" % d for d in range(1, 7)] + ["MAP00001.DBF"], opener)


def eight(x):
    """A figure eight at x, whose boundary touches itself: one loop entry."""
    return '"Eight",7\r\n' + "".join("%d,%d\r\n" % p for p in
                                        ((x, 0), (x + 2, 0), (x + 1, 1), (x + 2, 2), (x, 2), (x + 1, 1), (x, 0)))


def error_trials(ws, args, rng):
    """A polygon conversion whose input has loops, over the error report pair
    of an earlier conversion of the same input: the pair is old or new, never
    one of each. (The pair is put in place before the question whether to go
    on, the map file set at the end: a kill between them leaves a new pair
    beside the old set, as the answer No does; "map" checks the set.)"""
    source = os.path.join(ws.folder, "in.bna")
    pair = ["in.err", "in_Err.bna"]
    outputs = ["map.00%d" % d for d in range(1, 7)] + ["MAP00001.DBF"] + pair
    log = conversion(ws.folder, "in.bna", "map.006", "polygon")
    for name, text in (("old", grid_bna(args.old_side, 1000.0) + eight(-10)),
                       ("new", grid_bna(args.side) + eight(-10) + eight(-20))):
        with open(source, "w", newline="") as f:
            f.write(text)
        assert ws.run(name + ".flg", log) == 0, "the %s conversion fails" % name
        assert all(os.path.exists(os.path.join(ws.folder, n)) for n in outputs), "no error pair"
        if name == "old":
            old = ws.read(outputs)
    new_state = ws.files(pair)
    ws.put(old)
    run_variants(ws, args, "polygon conversion with loops over its error report pair", log, pair, new_state,
                 open_map(ws.folder, "map.006"), rng)
    # A conversion that finds no error removes the pair: both or neither.
    with open(source, "w", newline="") as f:
        f.write(grid_bna(args.side))
    ws.put(old)
    run_variants(ws, args, "polygon conversion without loops over an error report pair", log, pair, {},
                 open_map(ws.folder, "map.006"), rng)


def point_trials(ws, args, rng):
    conversion_trials(ws, args, rng, "point conversion over a location table", points_bna(5),
                      points_bna(args.points), "stops.dbf", "point", ["STOPS001.DBF"])


def model_trials(ws, args, rng):
    """A greedy p-median over squares, its ranks written into their table:
    every file of the folder is checked, the table, its map and its
    distance table alike."""
    servicemodels.link_program(ws.program, ws.folder)
    servicemodels.prepare(ws.folder, args.sites)
    log = (servicemodels.HEADER + servicemodels._opens(ws.folder, distances=True) +
           servicemodels._model("GREEDY - BEST EFFECT ON AVERAGE DISTANCE", "[NONE]", args.picks, "RANK"))
    before = sorted(ws.files())
    old_bytes = ws.read(before)
    assert ws.run("model.flg", log) == 0, "a whole model run fails"
    new_state = ws.files(before)
    ws.put(old_bytes)
    run_variants(ws, args, "service-location model over its location table", log, before, new_state, None, rng)


def folder_trials(ws, args, rng, label, log, opener):
    """Kills of `log` over what the folder holds: every file of the folder is
    checked, once the replay of `opener` (the next open of the result) has
    finished a commit the kill interrupted."""
    before = sorted(ws.files())
    old_bytes = ws.read(before)
    old_state = ws.files(before)
    assert ws.run("new.flg", log) == 0, "a whole run fails: " + label
    new_state = ws.files(before)
    assert new_state != old_state, "the run changes nothing: " + label
    ws.put(old_bytes)
    run_variants(ws, args, label, log, before, new_state, opener, rng)


def distance_trials(ws, args, rng):
    """An airline table built over the one of the same name with another
    shortest distance."""
    servicemodels.link_program(ws.program, ws.folder)
    servicemodels.prepare(ws.folder, args.sites)
    build = (servicemodels.HEADER + servicemodels._opens(ws.folder) +
             servicemodels._airline(ws.folder).replace("SHORTEST DISTANCE:\r\n        0\r\n",
                                                       "SHORTEST DISTANCE:\r\n        25\r\n"))
    opener = servicemodels.HEADER + servicemodels._opens(ws.folder, distances=True)
    folder_trials(ws, args, rng, "airline distance table over an existing one", build, opener)


def sampled_blocks(size, sample=64 << 10, samples=256):
    """The byte ranges a sampled print reads of a file over 64 MiB."""
    step = (size - sample) // (samples - 1)
    return [(size - sample if k == samples - 1 else step * k, sample) for k in range(samples)]


def raised_trials(ws, args, rng):
    """A large airline table (--raised-sites places, its matrix over 64 MiB)
    whose intrazonal distances are 500, then its minimum distance raised to
    just above its closest pair: only that pair's two cells change, between
    the blocks a sampled print reads. The next open must find the table
    whole, old or new, never a new header beside the old matrix."""
    import numpy  # noqa: E402
    servicemodels.link_program(ws.program, ws.folder)
    n = args.raised_sites
    servicemodels.prepare(ws.folder, n)
    opens = servicemodels.HEADER + servicemodels._opens(ws.folder, distances=True)

    def replace(option, value):
        return servicemodels._section("OVERWRITE INTRAZONAL/MINIMUM DISTANCE",
                                      servicemodels._key("REPLACE OPTION:", option) +
                                      servicemodels._key("OVERWRITE VALUE:", value))
    assert ws.run("intra.flg", opens + replace("overwrite intrazonal distance", "500")) == 0, "the overwrite fails"
    matrix_path = os.path.join(ws.folder, "ROW.011")
    size = os.path.getsize(matrix_path)
    cell = (size - 16) // (n * n)
    cells = numpy.fromfile(matrix_path, dtype="<f8" if cell == 8 else "<f4", offset=16).reshape(n, n)
    off = cells + numpy.diag(numpy.full(n, numpy.inf))
    order = numpy.sort(off, axis=None)
    closest, next_closest = order[0], order[2]  # each pair twice
    value = "%.6g" % ((closest + next_closest) / 2.0)
    changed = numpy.argwhere(off < float(value))
    offsets = [16 + (int(i) * n + int(j)) * cell for i, j in changed]
    blocks = sampled_blocks(size)
    unseen = all(not (start <= o < start + length) for o in offsets for start, length in blocks)
    print("raised: %d places, matrix of %d bytes; minimum raised to %s changes %d cells, %s the sampled blocks" %
          (n, size, value, len(offsets), "all outside" if unseen else "some inside"), flush=True)
    folder_trials(ws, args, rng, "minimum distance raised on a large table, a change between the samples",
                  opens + replace("raise minimum distance", value), opens)


def gravity_section(decay, result):
    return servicemodels._section("MODEL", "".join(servicemodels._key(k, v) for k, v in (
        ("MODEL OPTION:", "doubly constrained gravity model"), ("FIELD NAME ORIGIN CONSTRAINTS:", "POP"),
        ("FIELD NAME DESTINATION CONSTRAINTS:", "POP"), ("DISTANCE DECAY FUNCTION:", "EXPONENTIAL"),
        ("DISTANCE DECAY PARAMETER:", decay), ("BETA VALUE OPTION:", "FIXED"), ("CONVERGENCE CRITERION:", ".1"),
        ("ORIGIN FIELD NAME ATTRACTION ESTIMATION:", result + "O"),
        ("ORIGIN FIELD DECIMALS ATTRACTION ESTIMATION:", "2"),
        ("DESTINATION FIELD NAME ATTRACTION ESTIMATION:", result + "D"),
        ("DESTINATION FIELD DECIMALS ATTRACTION ESTIMATION:", "2"),
        ("DATABASE TABLE MODEL RESULTS:", result + "F"), ("DATABASE TABLE MODEL DECIMALS:", "2"),
        ("QUORVAN TABLE MODEL RESULTS:", result))))


def gravity_trials(ws, args, rng):
    """A gravity model run over the outputs of an earlier one of other
    parameters: its fields in the location table and its result tables are
    one result, old or new. The next command opens the flow table too."""
    servicemodels.link_program(ws.program, ws.folder)
    servicemodels.prepare(ws.folder, args.sites)
    opens = servicemodels.HEADER + servicemodels._opens(ws.folder, distances=True)
    # Decay parameters inside the range the table's diameter allows.
    assert ws.run("old.flg", opens + gravity_section(".001", "GRAV")) == 0, "the first gravity run fails"
    folder_trials(ws, args, rng, "gravity model over the outputs of an earlier run",
                  opens + gravity_section(".002", "GRAV"),
                  opens + servicemodels.open_section("open flow table", "GRAV.013", ws.folder))


def pairs_trials(ws, args, rng):
    """A calibrated gravity model whose dBASE table of pairs outgrows what is
    held (--pairs-zones places: 1,000 make 84 MB of rows of 84 KB, written as
    they stand and known by the print of their bytes), over that of an earlier
    run with other decimals. The next command opens the flow table."""
    import pairs  # noqa: E402
    servicemodels.link_program(ws.program, ws.folder)
    pairs.zones_setup(args.pairs_zones)(ws.folder)

    def run_log(decimals):
        return pairs.opened(ws.folder) + pairs.model_section([("DATABASE TABLE MODEL RESULTS:", "PAIRS"),
                                                              ("DATABASE TABLE MODEL DECIMALS:", decimals),
                                                              ("QUORVAN TABLE MODEL RESULTS:", "CALIB")])
    assert ws.run("old.flg", run_log("1")) == 0, "the first gravity run fails"
    folder_trials(ws, args, rng, "table of pairs over that of an earlier run", run_log("2"),
                  pairs.opened(ws.folder) + servicemodels.open_section("open flow table", "CALIB.013", ws.folder))


# ---------------------------------------------------------------------------
# A table rebuilt on fewer places, then opened by a model.
#
# An airline table NCG2RAVT built on 100 places is rebuilt on 60 of them and
# the rebuild is killed before each rename of its commit in turn
# (QUORVAN_KILL_AT=commit_rename:<n>, 1 being the journal's own) and at
# random moments; then a gravity model on the 60 places opens the table.
# Every reader of a member finishes the commit first, so the model reads
# the new table whole after any kill after the journal, never a header of
# 100 places beside a matrix of 60 ("... is damaged ... needs to be
# recreated"); after a kill before it, a model on the 100 places reads the
# old one. Counts as the other scenarios, plus the model runs that failed.

FEWER_TABLE = "NCG2RAVT"
FEWER_MEMBERS = [FEWER_TABLE + "." + e for e in ("010", "011", "014", "015")]


def fewer_places(folder, name, count):
    """A location table of the first `count` of 100 places on a 10 x 10 grid."""
    from _common import write_dbf  # noqa: E402 (bench/peers is on the path)
    places = list(range(count))
    write_dbf(os.path.join(folder, name),
              [("LABEL", "C", 8, 0), ("X", "N", 10, 1), ("Y", "N", 10, 1), ("POP", "N", 6, 0)],
              [["P%03d" % k for k in places], [1000.0 * (k % 10) for k in places],
               [1000.0 * (k // 10) for k in places], [1 + (7 * k) % 50 for k in places]])


def fewer_opens(folder, places, distances):
    opens = (servicemodels.open_section("open origin file", places, folder) +
             servicemodels.open_section("open destination file", places, folder))
    if distances:
        opens += servicemodels.open_section("open distance table", FEWER_TABLE + ".011", folder)
    return opens


def fewer_build(folder, places):
    return (servicemodels.HEADER + fewer_opens(folder, places, False) +
            servicemodels._airline(folder).replace("ROW.010", FEWER_TABLE + ".010").replace(
                "matrix ROW ", "matrix " + FEWER_TABLE + " "))


def fewer_model(folder, places):
    return servicemodels.HEADER + fewer_opens(folder, places, True) + gravity_section(".001", "GRAV")


def fewer_trials(ws, args, rng):
    folder = ws.folder
    fewer_places(folder, "ALLPL001.DBF", 100)
    fewer_places(folder, "FEWPL001.DBF", 60)
    assert ws.run("old.flg", fewer_build(folder, "ALLPL001.DBF")) == 0, "the build on 100 places fails"
    old_bytes = ws.read(FEWER_MEMBERS)
    old = ws.files(FEWER_MEMBERS)
    rebuild = fewer_build(folder, "FEWPL001.DBF")
    start = time.monotonic()
    assert ws.run("new.flg", rebuild) == 0, "the build on 60 places fails"
    duration = time.monotonic() - start
    new = ws.files(FEWER_MEMBERS)
    assert new != old, "the rebuild changes nothing"
    assert ws.run("model.flg", fewer_model(folder, "FEWPL001.DBF")) == 0, "a model on the new table fails"
    outcome = {"old kept": 0, "new whole": 0, "torn": 0, "lost": 0, "model failed": 0,
               "of which ended before the kill": 0}
    for trial in range(args.trials):
        ws.put(old_bytes)
        # Half the kills at each rename in turn, half at a random moment.
        if trial % 2 == 0:
            nth = trial // 2 % 5 + 1
            if ws.start("trial.flg", rebuild, "commit_rename:%d" % nth).wait() != -signal.SIGKILL:
                outcome["of which ended before the kill"] += 1
        elif ws.kill_at_random("trial.flg", rebuild, duration, rng):
            outcome["of which ended before the kill"] += 1
        if args.between:
            assert ws.run("between.flg", unrelated(folder)) == 0, "the unrelated command fails"
        # The model on the new places reads the new table; when the kill
        # came before the commit, the old one is the model's on the old places.
        status = ws.run("reader.flg", fewer_model(folder, "FEWPL001.DBF"))
        report = ""
        for name in ("reader_run.txt", "run.err"):
            if os.path.exists(os.path.join(folder, name)):
                with open(os.path.join(folder, name), errors="replace") as f:
                    report += f.read()
        kind = classify(ws.files(FEWER_MEMBERS), old, new)
        if kind == "old kept":
            status = ws.run("reader.flg", fewer_model(folder, "FEWPL001.DBF").replace("FEWPL001", "ALLPL001"))
            report = ""
        outcome[kind] += 1
        if status != 0 or "damaged" in report:
            outcome["model failed"] += 1
    print("table rebuilt on 60 of 100 places, opened by a model%s: %d kills over a %.2f s run: %s; "
          "work files left at the end: %d" %
          (" (an unrelated command between kill and check)" if args.between else "", args.trials, duration,
           ", ".join("%s %d" % kv for kv in outcome.items()), len(ws.work_files())))
    return outcome

# ---------------------------------------------------------------------------


def dbf(path, fields, rows):
    """A dBASE III table of `fields` (name, type, width) and `rows` (tuples of bytes)."""
    header = bytearray(32)
    header[0] = 3
    header[4:8] = len(rows).to_bytes(4, "little")
    header[8:10] = (32 + 32 * len(fields) + 1).to_bytes(2, "little")
    header[10:12] = (1 + sum(w for _, _, w in fields)).to_bytes(2, "little")
    for name, kind, width in fields:
        header += name.ljust(11, b"\0") + kind + bytes(4) + bytes([width, 0]) + bytes(14)
    header += b"\r"
    body = b"".join(b" " + b"".join(v.rjust(w) if k == b"N" else v.ljust(w) for v, (_, k, w) in zip(row, fields))
                    for row in rows)
    with open(path, "wb") as f:
        f.write(bytes(header) + body + b"\x1a")


def field_trials(ws, args, rng):
    """Remove Fields, then Copy Fields, on a table of --points / 10 records
    whose .BAK holds an older table: the table and its .BAK are one result,
    old or new, once the next open of the table has finished a commit."""
    rows = args.points // 10
    mine = [(b"NAME", b"C", 8), (b"GONE", b"N", 8), (b"KEEP", b"N", 8)]
    target = os.path.join(ws.folder, "T.DBF")
    dbf(target, mine, [(b"N%07d" % i, b"%d" % (3 * i), b"%d" % (i + 3)) for i in range(rows)])
    dbf(os.path.join(ws.folder, "T.BAK"), mine, [(b"N%07d" % i, b"%d" % i, b"%d" % i) for i in range(7)])
    dbf(os.path.join(ws.folder, "SRC.DBF"), [(b"NAME", b"C", 8), (b"MORE", b"N", 8)],
        [(b"N%07d" % i, b"%d" % (11 * i)) for i in range(rows, 0, -1)])

    def section(name, *keys):
        return (HEADER + "# BEGIN %s SECTION\r\n" % name + "".join(key(k, v) for k, v in keys) +
                "# END %s SECTION\r\n" % name)
    # The next open of the table: a copy of one of its fields into a table of another folder.
    opener = section("COPY FIELDS", ("TARGET FILE:", other_table(ws.folder)), ("KEY FIELD IN TARGET FILE:", "NAME"),
                     ("SOURCE FILE:", target), ("KEY FIELD IN SOURCE FILE:", "NAME"),
                     ("NUMBER OF SELECTED FIELDS:", "1"), ("LIST OF SELECTED FIELDS:", '"KEEP"'))
    folder_trials(ws, args, rng, "Remove Fields over a table and its .BAK",
                  section("REMOVE FIELDS", ("DATABASE FILE:", target), ("NUMBER OF FIELDS TO BE REMOVED:", "1"),
                          ("LIST OF FIELDS TO BE REMOVED:", '"GONE"')), opener)
    for name in os.listdir(ws.folder):
        if name.endswith("_run.txt"):
            os.remove(os.path.join(ws.folder, name))
    folder_trials(ws, args, rng, "Copy Fields into a table over its .BAK",
                  section("COPY FIELDS", ("TARGET FILE:", target), ("KEY FIELD IN TARGET FILE:", "NAME"),
                          ("SOURCE FILE:", os.path.join(ws.folder, "SRC.DBF")), ("KEY FIELD IN SOURCE FILE:", "NAME"),
                          ("NUMBER OF SELECTED FIELDS:", "1"), ("LIST OF SELECTED FIELDS:", '"MORE"')), opener)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(os.path.dirname(__file__), "..", "build", "quorvan"))
    parser.add_argument("--trials", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--only", choices=["map", "points", "model", "distances", "gravity", "fewer", "raised", "errors", "fields",
                                           "pairs"])
    parser.add_argument("--between", action="store_true",
                        help="run an unrelated command in the workspace between each kill and its check")
    parser.add_argument("--side", type=int, default=250, help="squares per side of the polygon grid")
    parser.add_argument("--old-side", type=int, default=3,
                        help="squares per side of the map file set converted over (its --side: members of one "
                             "shape, whose mix no record check can tell)")
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("--sites", type=int, default=1500, help="locations of the model run")
    parser.add_argument("--picks", type=int, default=40, help="sites the model run chooses")
    parser.add_argument("--raised-sites", type=int, default=3000,
                        help="places of the raised table (3,000 make a matrix of 72 MB, over 64 MiB)")
    parser.add_argument("--pairs-zones", type=int, default=1000,
                        help="places of the table of pairs (1,000 make 84 MB, over 64 MiB)")
    parser.add_argument("--kill-points", action="store_true",
                        help="kill at a random one of the commit's own kill points (QUORVAN_KILL_AT) instead of "
                             "at a random moment")
    parser.add_argument("--undo-kills", action="store_true",
                        help="fail each rename of the commits in turn (QUORVAN_FAIL_AT) and kill the run at each "
                             "step of its undo (QUORVAN_KILL_AT=undo_step:<k>) instead of the trials")
    parser.add_argument("--shim", action="store_true",
                        help="with --undo-kills, fail and kill through commit_faults_shim.c (LD_PRELOAD), so that a "
                             "revision without those seams can be tried")
    parser.add_argument("--variants", default="plain",
                        help="comma-separated: plain, moved, copied, copied-r, tar, touched, damaged, putback, "
                             "journal-lost, again")
    args = parser.parse_args()
    args.variants = [v for v in args.variants.split(",") if v]
    unknown = set(args.variants) - {"plain", "moved", "copied", "copied-r", "tar", "touched", "damaged", "putback",
                                    "journal-lost", "again"}
    if unknown:
        parser.error("unknown variants: " + ", ".join(sorted(unknown)))
    rng = random.Random(args.seed)
    program = os.path.abspath(args.program)
    shim_folder = tempfile.mkdtemp(prefix="quorvan-shim-") if args.shim else None
    if args.shim:
        import commit_fault_trials  # noqa: E402
        args.shim = commit_fault_trials.build_shim(shim_folder)
    for kind, run in (("map", map_trials), ("points", point_trials), ("model", model_trials),
                      ("distances", distance_trials), ("gravity", gravity_trials), ("fewer", fewer_trials),
                      ("raised", raised_trials), ("errors", error_trials), ("fields", field_trials),
                      ("pairs", pairs_trials)):
        if args.only not in (None, kind):
            continue
        ws = Workspace(program)
        try:
            run(ws, args, rng)
        finally:
            shutil.rmtree(ws.folder, ignore_errors=True)
    if shim_folder:
        shutil.rmtree(shim_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
