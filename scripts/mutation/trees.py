"""The random campaign's scratch trees: a commit exported into each, its release build, and the
commands run there."""

import os
import re
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

from .common import RANDOM_ROOT, ROOT, env, git


def export_commit(commit, tree):
    """Makes the tree (build/ aside) the commit's files; unchanged files keep their times."""
    listing = git("ls-tree", "-r", "-z", "--full-tree", commit, binary=True).decode().split("\0")
    entries = []
    for item in listing:
        if not item:
            continue
        meta, rel = item.split("\t", 1)
        mode, kind, sha = meta.split()
        if kind == "blob":
            entries.append((rel, mode, sha))
    cat = subprocess.Popen(["git", "cat-file", "--batch"], cwd=ROOT, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    wanted = set()
    for rel, mode, sha in entries:
        cat.stdin.write(sha.encode() + b"\n")
        cat.stdin.flush()
        size = int(cat.stdout.readline().split()[2])
        data = cat.stdout.read(size)
        cat.stdout.read(1)
        wanted.add(rel)
        dst = tree / rel
        if mode == "120000":
            if dst.is_symlink() and os.readlink(dst) == data.decode():
                continue
            dst.parent.mkdir(parents=True, exist_ok=True)
            if dst.exists() or dst.is_symlink():
                dst.unlink()
            os.symlink(data.decode(), dst)
            continue
        if dst.is_file() and not dst.is_symlink() and dst.stat().st_size == size and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        if dst.is_symlink():
            dst.unlink()
        dst.write_bytes(data)
        os.chmod(dst, 0o755 if mode == "100755" else 0o644)
    cat.stdin.close()
    cat.wait()
    for dirpath, dirnames, filenames in os.walk(tree):
        rel_dir = Path(dirpath).relative_to(tree)
        if rel_dir == Path("."):
            dirnames[:] = [d for d in dirnames if d != "build"]
        for name in filenames:
            rel = str(rel_dir / name) if rel_dir != Path(".") else name
            if rel not in wanted:
                (Path(dirpath) / name).unlink()


class Stopped(Exception):
    pass


class Runner:
    """Runs commands in the scratch trees, each in a process group of its own so that a timeout or
    an interrupt ends everything it started."""

    def __init__(self):
        self.stop = threading.Event()
        self.groups = set()
        self.lock = threading.Lock()

    def run(self, cmd, cwd, log, timeout=None, extra_env=None):
        """The command's exit status, or None when it ran past its timeout."""
        if self.stop.is_set():
            raise Stopped()
        e = env()
        e.update(extra_env or {})
        with open(log, "w") as f:
            p = subprocess.Popen(cmd, cwd=cwd, env=e, stdout=f, stderr=subprocess.STDOUT, start_new_session=True)
            with self.lock:
                self.groups.add(p.pid)
            try:
                return p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.end(p.pid)
                p.wait()
                return None
            finally:
                with self.lock:
                    self.groups.discard(p.pid)
                if self.stop.is_set():
                    raise Stopped()

    @staticmethod
    def end(pid):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(pid, sig)
            except ProcessLookupError:
                return
            time.sleep(2)

    def interrupt(self):
        """Ends every process group under way: asked to stop, then killed two seconds later. The
        kill is sent here, before the run can end: a test that outlives its ctest (one that takes
        no notice of the request to stop) would otherwise keep running with nothing to end it."""
        self.stop.set()
        with self.lock:
            groups = list(self.groups)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in groups:
                try:
                    os.killpg(pid, sig)
                except ProcessLookupError:
                    pass
            if sig == signal.SIGTERM and groups:
                time.sleep(2)


class Tree:
    """One scratch tree with its release build."""

    def __init__(self, index, runner, jobs, unity):
        self.index, self.runner, self.jobs, self.unity = index, runner, jobs, unity
        self.path = RANDOM_ROOT / f"tree-{index}"
        self.build = self.path / "build" / "release"
        self.logs = RANDOM_ROOT / "logs" / f"tree-{index}"

    def prepare(self, commit):
        self.path.mkdir(parents=True, exist_ok=True)
        self.logs.mkdir(parents=True, exist_ok=True)
        export_commit(commit, self.path)
        launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"] \
            if shutil.which("ccache") else []
        unity = "ON" if self.unity else "OFF"
        status = self.runner.run(["cmake", "--preset", "release", *launcher, "-DZANTHER_BENCH=OFF",
                                  f"-DZANTHER_UNITY={unity}"], self.path, self.logs / "configure.log")
        return status == 0

    def make(self, targets, log, mutated=False):
        """'built', 'broken' (a compile or link error) or 'error' (the build failed otherwise)."""
        # A mutant's objects are not worth a place in the shared compiler cache; the restored
        # file's objects are found there.
        status = self.runner.run(["ninja", "-C", str(self.build), "-j", str(self.jobs), *targets], self.path, log,
                                 extra_env={"CCACHE_READONLY": "1"} if mutated else None)
        if status == 0:
            return "built"
        text = Path(log).read_text(errors="replace")
        if re.search(r"\berror:|undefined reference|undefined symbol", text):
            return "broken"
        return "error"

    def test(self, program, timeout, log):
        """None when the program passes, else the name of the first failing CTest test (or
        'timeout <program>')."""
        failed = self.build / "Testing" / "Temporary" / "LastTestsFailed.log"
        if failed.exists():
            failed.unlink()
        status = self.runner.run(["ctest", "--test-dir", str(self.build), "-R", f"^{program}(_[0-9]+)?$",
                                  "-j", str(self.jobs), "--stop-on-failure", "--output-on-failure"],
                                 self.path, log, timeout=timeout)
        if status is None:
            return f"timeout {program}"
        if status == 0:
            return None
        if failed.exists():
            names = [l.split(":", 1)[1] for l in failed.read_text().split("\n") if ":" in l]
            if names:
                return names[0]
        return program

    def programs(self):
        out = subprocess.run(["ctest", "--test-dir", str(self.build), "-N"], capture_output=True, text=True).stdout
        names = re.findall(r"Test\s+#\d+: (\S+)", out)
        programs = []
        for name in names:
            p = re.sub(r"_[0-9]+$", "", name)
            if p not in programs:
                programs.append(p)
        return programs

    def closure(self, program):
        """Source paths (relative to the tree, or library markers) that the program's build reads."""
        out = subprocess.run(["ninja", "-C", str(self.build), "-t", "inputs", f"test_{program}"],
                             capture_output=True, text=True).stdout
        found = set()
        for line in out.split("\n"):
            line = line.strip()
            if not line:
                continue
            path = os.path.normpath(os.path.join(str(self.build), line))
            if path.startswith(str(self.path) + "/"):
                rel = path[len(str(self.path)) + 1:]
                found.add(rel)
                m = re.search(r"/(\w+)\.dir/Unity/", rel)
                if m:
                    found.add(m.group(1) + ".dir")
        return found
