"""Which test programs run each line of the tree, so that a mutant is tried only on those."""

import json
import os
import subprocess
import time

from .common import RANDOM_ROOT
from .modules import UNITS
from .trees import export_commit


class Coverage:
    """Which test programs run each line: a tree of the commit built with coverage counters
    (unoptimised, so that counts fall on the lines they belong to), every program run once alone,
    and the counts read back with gcov. A mutant on a line that has code can change only the
    programs that run that line; a line no program runs changes none. Lines without code of their
    own (a constant, a declaration, a default argument) are not in the map, and their mutants are
    tried as before. A program that fails in the coverage tree has no trustworthy counts: it is
    always tried. (A process killed before it exits leaves no counts: a line only such a process
    ran counts as not run by its program, so a mutant on a line no program runs is still tried on
    its module's own program.) Kept in coverage-<commit>.json, made once per commit."""

    def __init__(self, runner, jobs):
        self.runner, self.jobs = runner, jobs
        self.path = RANDOM_ROOT / "coverage"
        self.build = self.path / "build" / "release"
        self.logs = RANDOM_ROOT / "logs" / "coverage"
        self.lines = {}         # file -> {line: set of programs that ran it}
        self.incomplete = set()  # programs whose counts are not kept

    def load_or_make(self, commit, programs, log):
        kept = RANDOM_ROOT / f"coverage-{commit[:12]}.json"
        if kept.exists():
            data = json.loads(kept.read_text())
            if sorted(data["programs"]) == sorted(programs):
                self.read(data)
                return True
        started = time.time()
        if not self.make(commit, programs, log):
            return False
        data = {"programs": sorted(programs), "incomplete": sorted(self.incomplete),
                "lines": {f: {str(n): sorted(ps) for n, ps in lines.items()} for f, lines in self.lines.items()}}
        kept.write_text(json.dumps(data))
        log(f"mutate: coverage of {len(programs)} programs at {commit[:10]} made in {time.time() - started:.0f} s"
            + (f"; no counts kept for {' '.join(sorted(self.incomplete))}" if self.incomplete else ""))
        return True

    def read(self, data):
        self.incomplete = set(data["incomplete"])
        self.lines = {f: {int(n): set(ps) for n, ps in lines.items()} for f, lines in data["lines"].items()}

    def make(self, commit, programs, log):
        self.path.mkdir(parents=True, exist_ok=True)
        self.logs.mkdir(parents=True, exist_ok=True)
        export_commit(commit, self.path)
        flags = "-O0 -g0 --coverage -DNDEBUG"
        configure = ["cmake", "--preset", "release", "-DZANTHER_BENCH=OFF", "-DZANTHER_UNITY=OFF",
                     f"-DCMAKE_C_FLAGS_RELWITHDEBINFO={flags}", f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={flags}",
                     "-DCMAKE_EXE_LINKER_FLAGS=--coverage", "-DCMAKE_SHARED_LINKER_FLAGS=--coverage"]
        if self.runner.run(configure, self.path, self.logs / "configure.log") != 0:
            log(f"mutate: the coverage tree does not configure ({self.logs}); mutants are tried without it")
            return False
        targets = [f"test_{p}" for p in programs]
        if self.runner.run(["ninja", "-C", str(self.build), "-j", str(self.jobs), *targets], self.path,
                           self.logs / "build.log") != 0:
            log(f"mutate: the coverage tree does not build ({self.logs}); mutants are tried without it")
            return False
        for program in programs:
            for old in self.build.rglob("*.gcda"):
                old.unlink()
            status = self.runner.run(["ctest", "--test-dir", str(self.build), "-R", f"^{program}(_[0-9]+)?$",
                                      "-j", str(self.jobs), "--timeout", "3600"],
                                     self.path, self.logs / f"test-{program}.log")
            if status != 0:
                self.incomplete.add(program)
                continue
            self.count(program)
        return True

    def count(self, program):
        """Adds the lines the program ran, from the counters its run left in the build tree."""
        data = sorted(str(p) for p in self.build.rglob("*.gcda"))
        root = str(self.path) + "/"
        for start in range(0, len(data), 64):
            out = subprocess.run(["gcov", "--json-format", "--stdout", *data[start:start + 64]], cwd=self.build,
                                 capture_output=True, text=True).stdout
            for item in out.split("\n"):
                if not item.strip():
                    continue
                record = json.loads(item)
                cwd = record.get("current_working_directory", str(self.build))
                for f in record.get("files", []):
                    path = os.path.normpath(os.path.join(cwd, f["file"]))
                    if not path.startswith(root):
                        continue
                    rel = path[len(root):]
                    if not any(u.owns(rel) for u in UNITS):
                        continue
                    lines = self.lines.setdefault(rel, {})
                    for line in f["lines"]:
                        ran = lines.setdefault(line["line_number"], set())
                        if line["count"] > 0:
                            ran.add(program)

    def programs_at(self, rel, line):
        """The programs that ran the line (an empty set: none did), or None when the map cannot
        tell (a line without code of its own, a file it has no counts of)."""
        lines = self.lines.get(rel)
        if lines is None or line not in lines:
            return None
        return lines[line] | self.incomplete
