#!/usr/bin/env python3
"""Trials of a set of files in a folder that several users share (run as root).

Three users act as a shared folder's users would: the user (65534) whose
outputs are the set, another user (65533) and root. Two scenarios, each for
a gravity model run (its fields in the location table and its result
tables) and an airline distance table rebuild:

"planted": before the user's first run, the other user puts a plain file of
mode 666 at one of the names the run will create, one name a trial. In a
folder with the sticky bit (1777) the run must fail with every file as it
was, byte for byte and owner, and nothing of a commit left; once the other
user removes the file, the user's next run and the next open must succeed.
In a group folder (2775, files 664) the user may replace the file, and the
run succeeds. Counted: refused clean, succeeded, torn (a file changed), left
(a commit's file left), blocked (the run after the removal failed).

"second owner": after the user's run, root (sticky folder) or the other user
(group folder) runs the same command over the user's outputs with other
parameters and is killed before each rename of its commit in turn
(QUORVAN_KILL_AT=commit_rename:<n>). Then the user opens the set; when it is
refused, the one who ran the command opens it, then the user again. The set
must end old or new whole, and the user's last open must succeed. Counted:
settled by the user, settled by the maker after the user was refused, torn,
blocked (the user refused at the end).

    bench/shared_folder_trials.py [--program build/quorvan] [--sites 200] [--only gravity|distances]
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
import servicemodels  # noqa: E402
from _common import open_section, program_in  # noqa: E402

USER, OTHER, ROOT = 65534, 65533, 0
GROUP = 65530


class Folder:
    def __init__(self, program, sticky, sites):
        self.sticky = sticky
        self.path = tempfile.mkdtemp(prefix="quorvan-shared-")
        servicemodels.link_program(program, self.path)
        servicemodels.prepare(self.path, sites)
        for name in os.listdir(self.path):
            if name.endswith(".flg") or name.endswith(".txt") or name.startswith(".~"):
                os.remove(os.path.join(self.path, name))
        for user in (USER, OTHER, ROOT):
            for kind in ("runtime", "home"):
                place = os.path.join(self.path, "%s-%d" % (kind, user))
                os.makedirs(place, mode=0o700)
                os.chown(place, user, user)
        shutil.rmtree(os.path.join(self.path, "runtime"), ignore_errors=True)
        # The program keeps its settings beside itself: a folder each user may write.
        os.chmod(os.path.join(self.path, "bin"), 0o1777)
        for name in self.files():
            os.chown(os.path.join(self.path, name), USER, GROUP if not sticky else USER)
            os.chmod(os.path.join(self.path, name), 0o664 if not sticky else 0o644)
        if sticky:
            os.chmod(self.path, 0o1777)
        else:
            os.chown(self.path, ROOT, GROUP)
            os.chmod(self.path, 0o2775)
        walk = self.path
        while walk not in ("/", ""):
            os.chmod(walk, os.stat(walk).st_mode | 0o011)
            walk = os.path.dirname(walk)
            if walk == tempfile.gettempdir():
                break

    def files(self):
        """Every file of the folder but the program's and the logs: name -> (owner, print)."""
        out = {}
        for name in os.listdir(self.path):
            path = os.path.join(self.path, name)
            if name in ("bin",) or name.endswith((".flg", "_run.txt")) or name.startswith(("runtime-", "home-")):
                continue
            st = os.lstat(path)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    out[name] = (st.st_uid, hashlib.sha256(f.read()).hexdigest())
            else:
                out[name] = (st.st_uid, "not a file")
        return out

    def run(self, user, name, log, kill_at=None):
        """Runs `log` as `user`; its exit status (negative: the signal that ended it)."""
        return self.start(user, name, log, kill_at).wait()

    def start(self, user, name, log, kill_at=None, env=None):
        """Starts `log` as `user` (in `env`, else this one's); the process."""
        path = os.path.join(self.path, "%s-%d.flg" % (name, user))
        with open(path, "w", newline="") as f:
            f.write(log)
        os.chmod(path, 0o644)
        env = {k: v for k, v in (env if env is not None else os.environ).items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(self.path, "runtime-%d" % user),
                   HOME=os.path.join(self.path, "home-%d" % user))
        env.pop("QUORVAN_KILL_AT", None)
        if kill_at:
            env["QUORVAN_KILL_AT"] = kill_at

        def become():
            os.setgroups([] if self.sticky else [GROUP])
            os.setgid(user if self.sticky else GROUP)
            os.setuid(user)
            os.umask(0o022 if self.sticky else 0o002)
        return subprocess.Popen([program_in(self.path), "/DIR", self.path, "/RUN", path, "/MUTE"], cwd=self.path,
                                env=env, preexec_fn=become, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def put(self, state, saved):
        """Makes the folder's files those of `state` again (bytes in `saved`)."""
        for name in list(self.files()):
            if name not in state:
                path = os.path.join(self.path, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
        for name, (owner, _) in state.items():
            path = os.path.join(self.path, name)
            if os.path.lexists(path):
                os.remove(path)
            with open(path, "wb") as f:
                f.write(saved[name])
            os.chown(path, owner, GROUP if not self.sticky else owner)
            os.chmod(path, 0o664 if not self.sticky else 0o644)

    def read_all(self):
        out = {}
        for name in self.files():
            with open(os.path.join(self.path, name), "rb") as f:
                out[name] = f.read()
        return out


def commands(folder, kind, sites):
    """The first run, the second (other parameters) and the next open, as logs."""
    opens = servicemodels.HEADER + servicemodels._opens(folder, distances=True)
    if kind == "gravity":
        from kill_trials import gravity_section  # noqa: E402
        return (opens + gravity_section(".001", "GRAV"), opens + gravity_section(".002", "GRAV"),
                opens + open_section("open flow table", "GRAV.013", folder))
    build = (servicemodels.HEADER + servicemodels._opens(folder) +
             servicemodels._airline(folder).replace("NAME OUTPUT FILE:\r\n        ROW.010",
                                                    "NAME OUTPUT FILE:\r\n        NEW.010"))
    return (build, build.replace("SHORTEST DISTANCE:\r\n        0\r\n", "SHORTEST DISTANCE:\r\n        25\r\n"),
            servicemodels.HEADER + servicemodels._opens(folder) +
            open_section("open distance table", "NEW.011", folder))


def planted_trials(program, kind, sticky, sites):
    f = Folder(program, sticky, sites)
    try:
        first, _, opener = commands(f.path, kind, sites)
        before, saved = f.files(), f.read_all()
        assert f.run(USER, "probe", first) == 0, "a whole run fails"
        made = sorted(n for n in f.files() if n not in before and not n.startswith(".~"))
        counts = {"refused clean": 0, "succeeded": 0, "torn": 0, "left": 0, "blocked": 0}
        for name in made:
            f.put(before, saved)
            path = os.path.join(f.path, name)
            with open(path, "w") as out:
                out.write("planted")
            os.chown(path, OTHER, OTHER)
            os.chmod(path, 0o666)
            planted = f.files()
            status = f.run(USER, "first", first)
            now = f.files()
            if any(n.startswith(".~") for n in now):
                counts["left"] += 1
            if status != 0:
                counts["refused clean" if {n: v for n, v in now.items() if not n.startswith(".~")} == planted
                       else "torn"] += 1
                os.remove(path)
                if f.run(USER, "again", first) != 0 or f.run(USER, "open", opener) != 0:
                    counts["blocked"] += 1
            else:
                counts["succeeded"] += 1
                if f.run(USER, "open", opener) != 0:
                    counts["blocked"] += 1
        print("%s, %s folder, a file of another user at each of its %d new names: %s" %
              (kind, "shared (1777)" if sticky else "group (2775)", len(made),
               ", ".join("%s %d" % kv for kv in counts.items())), flush=True)
    finally:
        shutil.rmtree(f.path, ignore_errors=True)


def second_owner_trials(program, kind, sticky, sites):
    f = Folder(program, sticky, sites)
    maker = ROOT if sticky else OTHER
    try:
        first, second, opener = commands(f.path, kind, sites)
        assert f.run(USER, "first", first) == 0, "the user's run fails"
        old, old_bytes = f.files(), f.read_all()
        assert f.run(maker, "second", second) == 0, "the second run fails"
        new = {n: v[1] for n, v in f.files().items()}
        f.put(old, old_bytes)
        renames = 0
        while f.run(maker, "second", second, "commit_rename:%d" % (renames + 1)) < 0:
            renames += 1
            f.put(old, old_bytes)
        counts = {"settled by the user": 0, "settled by the maker after the user was refused": 0, "torn": 0,
                  "blocked": 0, "left": 0}
        outputs = [n for n in old]
        for k in range(1, renames + 1):
            f.put(old, old_bytes)
            f.run(maker, "second", second, "commit_rename:%d" % k)
            if f.run(USER, "open", opener) == 0:
                counts["settled by the user"] += 1
            else:
                f.run(maker, "open", opener)
                if f.run(USER, "open", opener) == 0:
                    counts["settled by the maker after the user was refused"] += 1
                else:
                    counts["blocked"] += 1
            now = f.files()
            prints = {n: now[n][1] for n in outputs if n in now}
            if prints != {n: old[n][1] for n in outputs} and prints != {n: new[n] for n in outputs}:
                counts["torn"] += 1
            left = sorted(n for n in now if n.startswith(".~"))
            if left:
                counts["left"] += 1
                print("  killed before rename %d: left %s" % (k, ", ".join(left)), flush=True)
        print("%s, %s folder, %s's run over the user's killed before each of its %d renames: %s" %
              (kind, "shared (1777)" if sticky else "group (2775)", "root" if maker == ROOT else "another user",
               renames, ", ".join("%s %d" % kv for kv in counts.items())), flush=True)
    finally:
        shutil.rmtree(f.path, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(os.path.dirname(__file__), "..", "build", "quorvan"))
    parser.add_argument("--sites", type=int, default=200)
    parser.add_argument("--only", choices=["gravity", "distances"])
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("only root can act as the three users")
    program = os.path.abspath(args.program)
    for kind in ("gravity", "distances"):
        if args.only not in (None, kind):
            continue
        for sticky in (True, False):
            planted_trials(program, kind, sticky, args.sites)
            second_owner_trials(program, kind, sticky, args.sites)


if __name__ == "__main__":
    main()
