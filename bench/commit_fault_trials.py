#!/usr/bin/env python3
"""A gravity model's commit made to fail, by a library loaded into the program.

commit_faults_shim.c (compiled here with cc, loaded with LD_PRELOAD, so that
any revision can be tried, with its own seams or none) fails a chosen rename
of a file of the set or every link with a chosen errno, kills the program a
chosen number of renames and removals after the first failure it injects,
or stops it before a rename while another user acts. Each case is run on
the gravity model (its fields in the location table, its .BAK and its
result tables are one set), and the next open of the set follows. Printed
per case: runs, torn sets (not wholly old or new) and lost files (a file
whose old bytes are nowhere in the folder while the set is not new) after
the next open, sets the next open refused ("blocked") and messages that are
not true. A message is true when a success left the set new, a failure left
it as it was (or says that the next use finishes it, and the end-of-run
sweep or the next open does), it names the file whose rename failed, calls
an I/O fault one, and is not a "programming error", a "write-protected"
drive or two sentences spliced into one.

As root in a folder of its own: a failed rename (EACCES) at each member
with a kill at each step of the undo that follows, an undo whose own
rename fails, an I/O error at each member, links refused (EMLINK, ENOSPC,
EPERM) with the last rename failed, the removals of the commit's own files
refused after a failed rename, an immutable target, a kill at each
undo step with the journal removed after it, then the next open and a model
run. As users 65534
(the runner, over its earlier run's outputs but the last file its commit
renames) and 65533 in a shared folder (1777), only when run as root: a file
of mode 644 planted before the run at that new name,
second names taken as they appear and the member planted after the check,
the journal's
name taken after the check, a member's name planted and removed in a
tight loop during the run.

    bench/commit_fault_trials.py --program PATH [--sites 200] [--loops 20]
"""
import argparse
import ctypes
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
import kill_trials  # noqa: E402
import servicemodels  # noqa: E402
import shared_folder_trials as shared  # noqa: E402
from _common import open_section  # noqa: E402

SHIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "commit_faults_shim.c")


def build_shim(where):
    out = os.path.join(where, "commit_faults_shim.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", out, SHIM, "-ldl", "-lpthread"], check=True)
    os.chmod(where, 0o755)
    return out


class Place:
    """A folder with the gravity model's inputs and an earlier run's outputs;
    runs as root (own folder) or as the users of a shared one."""

    def __init__(self, program, shim, sites, users):
        self.users = users
        self.shim = shim
        if users:
            self.folder = shared.Folder(program, True, sites)
            self.path = self.folder.path
        else:
            self.ws = kill_trials.Workspace(program)
            self.path = self.ws.folder
            servicemodels.link_program(program, self.path)
            servicemodels.prepare(self.path, sites)
        opens = servicemodels.HEADER + servicemodels._opens(self.path, distances=True)
        self.first = opens + kill_trials.gravity_section(".001", "GRAV")
        self.second = opens + kill_trials.gravity_section(".002", "GRAV")
        # The next open: of the flow table, or where a member was not there
        # before (its table not whole while the set is old), the location
        # table's, a member too.
        self.opener = opens if users else opens + open_section("open flow table", "GRAV.013", self.path)
        self.log = os.path.join(self.path, "bin", "shim.log")

    def start(self, who, name, log, shim_env=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QSHIM_", "QUORVAN_"))}
        if shim_env is not None:
            env.update(LD_PRELOAD=self.shim, QSHIM_DIR=self.path, QSHIM_LOG=self.log, **shim_env)
        if self.users:
            return self.folder.start(who, name, log, env=env)
        return self.ws.start(name + ".flg", log, env=env)

    def run(self, who, name, log, shim_env=None):
        return self.start(who, name, log, shim_env).wait()

    def report(self, who, name):
        path = os.path.join(self.path, ("%s-%d_run.txt" % (name, who)) if self.users else name + "_run.txt")
        try:
            text = open(path, "rb").read().decode("latin-1").replace("\r", "")
        except OSError:
            return ""
        at = text.find("non-fatal error:")
        return text[at + 16:].split("Error in batchfile")[0].strip() if at >= 0 else text[-400:]

    def files(self):
        """name -> (owner, print) of every file of the set and beside it."""
        if self.users:
            return {n: v for n, v in self.folder.files().items() if not n.endswith(".txt")}
        out = {}
        for name, digest in self.ws.files().items():
            if not name.endswith(".txt") and name != "shim.log":
                out[name] = (os.lstat(os.path.join(self.path, name)).st_uid, digest)
        return out

    def put(self, state, saved):
        if self.users:
            self.folder.put(state, saved)
            return
        for name in list(self.files()):
            if name not in state:
                os.remove(os.path.join(self.path, name))
        self.ws.put(saved)

    def read_all(self):
        return {n: open(os.path.join(self.path, n), "rb").read() for n in self.files()}

    def calls(self):
        try:
            lines = open(self.log).read().splitlines()
        except OSError:
            return []
        return [line.split(" ") for line in lines]

    def clear_log(self):
        if os.path.exists(self.log):
            os.remove(self.log)
        if self.users:
            # The runner writes it.
            open(self.log, "w").close()
            os.chmod(self.log, 0o666)


def outcome(now, old, new, other):
    """'old', 'new', 'torn' or 'lost' of the runner's files (another user's aside)."""
    mine = {n: v for n, v in now.items() if v[0] != other and not n.startswith(".~")}
    return kill_trials.classify(mine, old, new).split(" ")[0].replace("kept", "old")


def message_true(code, said, after, failed, injected, left_journal, reopened):
    if code < 0:
        return True  # killed: nothing said
    if code == 0:
        return after == "new"
    if "Programming error" in said or "WRITE-protected" in said or re.search(r"[a-z]\. (is|are) ", said):
        return False
    if failed and failed not in said:
        return False
    if injected == errno.EIO and "I/O error" not in said:
        return False
    if "next use" in said:
        # The end-of-run sweep is a next use too.
        return after in ("old", "new") or (left_journal and reopened in ("old", "new"))
    return after == "old"


class Case:
    def __init__(self, label):
        self.label = label
        self.counts = {"runs": 0, "torn": 0, "lost files": 0, "blocked": 0, "message not true": 0}
        self.examples = []

    def add(self, final, lost, blocked, true, said):
        self.counts["runs"] += 1
        self.counts["torn"] += final in ("torn", "lost")
        self.counts["lost files"] += lost
        self.counts["blocked"] += blocked
        if not true:
            self.counts["message not true"] += 1
            if len(self.examples) < 2:
                self.examples.append(said.replace("\n", " ")[:300])

    def show(self):
        print("%-70s %s" % (self.label, ", ".join("%s %d" % kv for kv in self.counts.items())), flush=True)
        for example in self.examples:
            print("    e.g. %s" % example, flush=True)


class Trials:
    """The runner's set over an earlier run's outputs; with `drop_last`, the
    last file its commit renames was not there before (a new name)."""

    def __init__(self, place, runner, other, drop_last):
        self.p, self.runner, self.other = place, runner, other
        assert place.run(runner, "old", place.first) == 0, "the first gravity run fails"
        self.old_state, self.saved = place.files(), place.read_all()
        self.log = place.second
        place.clear_log()
        assert place.run(runner, "probe", self.log, {}) == 0, "a run with the library loaded fails"
        # The run's report is put in place by a rename too, before the set's:
        # it is no member, and the shim counts it first.
        renamed = [os.path.basename(c[3]) for c in place.calls()
                   if c[1] == "rename" and not os.path.basename(c[3]).startswith(".~")]
        assert renamed and renamed[0].endswith("_run.txt"), "the report is not put in place first: %s" % renamed
        self.skipped = 1
        self.members = [os.path.join(place.path, name) for name in renamed[1:]]
        if drop_last:
            name = os.path.basename(self.members[-1])
            del self.old_state[name], self.saved[name]
        self.old = {n: v for n, v in self.old_state.items() if not n.startswith(".~")}
        self.reset()
        assert place.run(runner, "new", self.log) == 0, "a whole run fails"
        self.new = {n: v for n, v in place.files().items() if not n.startswith(".~")}
        self.reset()

    def rename(self, k):
        """The shim's count of the kth member's rename."""
        return k + self.skipped

    def reset(self):
        self.p.put(self.old_state, self.saved)
        for name in os.listdir(self.p.path):
            if name.endswith("_run.txt"):
                os.remove(os.path.join(self.p.path, name))

    def trial(self, case, shim_env, failed=None, injected=None, meanwhile=None, before=None, after_run=None):
        self.reset()
        self.p.clear_log()
        if before:
            before()
        process = self.p.start(self.runner, "trial", self.log, shim_env)
        if meanwhile:
            _, status = os.waitpid(process.pid, os.WUNTRACED)
            if os.WIFSTOPPED(status):
                meanwhile()
                os.kill(process.pid, signal.SIGCONT)
                code = process.wait()
            else:
                process.returncode = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
                code = process.returncode
        else:
            code = process.wait()
        if after_run:
            after_run()
        said = self.p.report(self.runner, "trial")
        now = self.p.files()
        after = outcome(now, self.old, self.new, self.other)
        left_journal = any(n.startswith(".~") and n.endswith(".commit") for n in now)
        # A file said to be left behind stands under the name it is given
        # when the run has ended.
        named_stand = all(os.path.basename(item.split(" (")[0]) in now or
                          os.path.lexists(item.split(" (")[0])
                          for listed in re.findall(r"left behind: (.*?); remove them", said.replace("\n", " "))
                          for item in listed.split(", "))
        blocked = self.p.run(self.runner, "open", self.p.opener) != 0
        last = self.p.files()
        final = outcome(last, self.old, self.new, self.other)
        # A file whose old bytes are nowhere while the set is not new.
        kept = {v[1] for v in last.values()}
        lost = 0 if final == "new" else sum(1 for n, v in self.old.items() if v[1] not in kept)
        true = message_true(code, said, after, failed and os.path.basename(failed), injected, left_journal, final)
        true = true and named_stand
        case.add(final, lost, blocked, true, "exit %d, set %s: %s" % (code, after, said))

    def as_other(self, act):
        """Runs act() in a child acting as the other user."""
        child = os.fork()
        if child == 0:
            try:
                os.setgroups([])
                os.setgid(self.other)
                os.setuid(self.other)
                act()
            finally:
                os._exit(0)
        os.waitpid(child, 0)

    def other_looping(self, act):
        """Starts act() over and over in a child acting as the other user;
        what stops it."""
        child = os.fork()
        if child == 0:
            os.setgroups([])
            os.setgid(self.other)
            os.setuid(self.other)
            # Ends with this process, whatever ends it (set once the user is
            # changed, which clears it).
            ctypes.CDLL(None).prctl(1, signal.SIGKILL)
            while True:
                act()

        def stop():
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
        return stop

    def remove_others(self):
        for name, (owner, _) in self.p.files().items():
            if owner == self.other:
                os.remove(os.path.join(self.p.path, name))


def plant(path, mode=0o644):
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
        os.write(fd, b"planted")
        os.close(fd)
    except OSError:
        pass


def root_cases(t):
    n = len(t.members)
    case = Case("a failed rename (EACCES) at each member, a kill at each undo step")
    for failing in range(1, n + 1):
        for kill in range(0, failing + 3):
            t.trial(case, {"QSHIM_RENAME_FAIL": "%d:%d" % (t.rename(failing), errno.EACCES), "QSHIM_KILL_AFTER": str(kill)},
                    t.members[failing - 1] if kill == 0 else None)
    case.show()
    case = Case("a failed rename at each member, and the undo's rename of each before it")
    for failing in range(2, n + 1):
        for back in range(1, failing):
            t.trial(case, {"QSHIM_RENAME_FAIL": "%d:%d,%d:%d" % (t.rename(failing), errno.EACCES,
                                                                   t.rename(failing + back), errno.EACCES)})
    case.show()
    case = Case("an I/O error (EIO) at each member's rename")
    for failing in range(1, n + 1):
        t.trial(case, {"QSHIM_RENAME_FAIL": "%d:%d" % (t.rename(failing), errno.EIO)}, t.members[failing - 1], errno.EIO)
    case.show()
    case = Case("every link refused (EMLINK, ENOSPC, EPERM) and the last rename failed")
    for refusal in (errno.EMLINK, errno.ENOSPC, errno.EPERM):
        t.trial(case, {"QSHIM_LINK_FAIL": str(refusal), "QSHIM_RENAME_FAIL": "%d:%d" % (t.rename(n), errno.EACCES)},
                t.members[-1])
    case.show()
    case = Case("a failed rename at each member, and every removal of the commit's own files refused after it")
    for failing in range(1, n + 1):
        for refusal in (errno.EIO, errno.EACCES):
            t.trial(case, {"QSHIM_RENAME_FAIL": "%d:%d" % (t.rename(failing), errno.EACCES),
                           "QSHIM_UNLINK_FAIL": str(refusal)}, t.members[failing - 1])
    case.show()
    case = Case("an immutable target")
    target = t.members[-1]
    marked = subprocess.run(["chattr", "+i", target], stderr=subprocess.DEVNULL).returncode == 0
    subprocess.run(["chattr", "-i", target], stderr=subprocess.DEVNULL)
    if marked:
        t.trial(case, {}, target, before=lambda: subprocess.run(["chattr", "+i", target]),
                after_run=lambda: subprocess.run(["chattr", "-i", target]))
        case.show()
    else:
        print("an immutable target: skipped, no immutable mark on this file system", flush=True)


def journal_gone_cases(t):
    """A kill at each step of the undo after a failed rename, then the set's
    journal removed (as another member of a group folder may): the next open
    must put the old bytes back or refuse, naming what stands, and a model
    run after it must not sweep away the second names that hold them."""
    n = len(t.members)
    journal = os.path.join(t.p.path, ".~%s.commit" % os.path.basename(t.members[0]).upper())
    case = Case("a kill at each undo step, the journal then removed, the next open and a model run")
    for failing in range(2, n + 1):
        for kill in range(1, failing + 2):
            t.reset()
            t.p.clear_log()
            t.p.run(t.runner, "trial", t.log, {"QSHIM_RENAME_FAIL": "%d:%d" % (t.rename(failing), errno.EACCES),
                                               "QSHIM_KILL_AFTER": str(kill)})
            if not os.path.exists(journal):
                continue
            os.remove(journal)
            standing = sorted(n for n in os.listdir(t.p.path) if n.startswith(".~"))
            opened = t.p.run(t.runner, "open", t.p.opener)
            said = t.p.report(t.runner, "open")
            state = outcome(t.p.files(), t.old, t.new, t.other)
            t.p.run(t.runner, "again", t.log)
            last = t.p.files()
            kept = {v[1] for v in last.values()}
            final = outcome(last, t.old, t.new, t.other)
            lost = 0 if final == "new" else sum(1 for name, v in t.old.items() if v[1] not in kept)
            # Read as whole while torn is a torn set used; a refusal must
            # name a file that stood when it was made.
            used = "torn" if opened == 0 and state not in ("old", "new") else state
            true = opened == 0 or any(name in said for name in standing)
            case.add(used, lost, opened != 0, true, "open exit %d, set %s, standing %s: %s" %
                     (opened, state, standing, said))
    case.show()


def user_cases(t, loops):
    new_names = [m for m in t.members if os.path.basename(m) not in t.old]
    case = Case("another user's file (mode 644) at each new name before the run")
    for target in new_names:
        t.trial(case, {}, target, before=lambda: t.as_other(lambda: plant(target)), after_run=t.remove_others)
    case.show()

    # The old scheme's second names, each work file's name with ".was",
    # taken as the work files appear; the new member planted after the check.
    def take_second_names():
        for name in os.listdir(t.p.path):
            if name.startswith(".~w") and name.endswith(".tyd"):
                plant(os.path.join(t.p.path, name + ".was"))
    taking = []

    def stop_taking():
        taking.pop()()
        t.remove_others()
    case = Case("second names taken as they appear and the new member planted after the check")
    t.trial(case, {"QSHIM_STOP": "member:%d" % t.rename(1)}, new_names[-1],
            before=lambda: taking.append(t.other_looping(take_second_names)),
            meanwhile=lambda: t.as_other(lambda: plant(new_names[-1])), after_run=stop_taking)
    case.show()
    journal = os.path.join(t.p.path, ".~%s.commit" % os.path.basename(t.members[0]).upper())
    case = Case("the journal's name taken after the check")
    t.trial(case, {"QSHIM_STOP": "mark:1"}, None, meanwhile=lambda: t.as_other(lambda: plant(journal)),
            after_run=t.remove_others)
    case.show()
    case = Case("a new member's name planted and removed in a tight loop")

    def plant_and_remove(target):
        try:
            os.close(os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
            os.unlink(target)
        except OSError:
            pass
    for target in new_names:
        for _ in range(loops):
            t.trial(case, {}, target, before=lambda: taking.append(t.other_looping(lambda: plant_and_remove(target))),
                    after_run=stop_taking)
    case.show()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(os.path.dirname(__file__), "..", "build", "quorvan"))
    parser.add_argument("--sites", type=int, default=200)
    parser.add_argument("--loops", type=int, default=20, help="runs with a name planted in a loop")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    where = tempfile.mkdtemp(prefix="quorvan-shim-")
    try:
        shim = build_shim(where)
        print("%s, as root in a folder of its own, over an earlier run's outputs:" % program, flush=True)
        place = Place(program, shim, args.sites, False)
        try:
            trials = Trials(place, 0, -1, False)
            root_cases(trials)
            journal_gone_cases(trials)
        finally:
            shutil.rmtree(place.path, ignore_errors=True)
        if os.geteuid() != 0:
            print("the cases of two users in a shared folder: skipped, only root can act as them", flush=True)
            return
        print("as user %d (over its earlier run's outputs, the last file renamed new) with user %d in a shared "
              "folder (1777):" % (shared.USER, shared.OTHER),
              flush=True)
        place = Place(program, shim, args.sites, True)
        try:
            user_cases(Trials(place, shared.USER, shared.OTHER, True), args.loops)
        finally:
            shutil.rmtree(place.path, ignore_errors=True)
    finally:
        shutil.rmtree(where, ignore_errors=True)


if __name__ == "__main__":
    main()
