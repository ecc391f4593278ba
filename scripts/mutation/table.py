"""The named-fault table (scripts/mutations.txt): each fault planted alone in a scratch copy of the
work tree, its module's test program rebuilt and run."""

import os
import shutil
import subprocess
import time
from pathlib import Path

from .common import MUTATE_DIR, ROOT, env
from .modules import MODULES

TABLE = Path(os.environ.get("MUTATE_TABLE", ROOT / "scripts" / "mutations.txt"))
SCRATCH = MUTATE_DIR / "tree"
JOBS = os.environ.get("MUTATE_JOBS", "4")
TEST_JOBS = os.environ.get("MUTATE_TEST_JOBS", "4")


class Fault:
    def __init__(self, module, path, pending, what, changes, where, first=None):
        self.module, self.path, self.pending, self.what = module, path, pending, what
        self.changes, self.where = changes, where  # [(line as it stands, faulty line)]
        self.first = first  # the Google Test filter of the cases that catch it, tried first

    def label(self):
        return f"{self.module}: {self.path}: {self.what}"


def read_table(path):
    faults, errors = [], []
    lines = path.read_text().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.lstrip().startswith("#"):
            i += 1
            continue
        where = f"{path.name}:{i + 1}"
        i += 1
        if not line.startswith("== "):
            errors.append(f"{where}: expected '== <module> <file> [pending] : what', got: {line}")
            continue
        first = None
        if i < len(lines) and lines[i].startswith("@ "):
            first = lines[i][2:].strip()
            i += 1
        changes = []
        while i + 1 < len(lines) and lines[i].startswith("- ") and lines[i + 1].startswith("+ "):
            changes.append((lines[i][2:].strip(), lines[i + 1][2:].strip()))
            i += 2
        head, _, what = line[3:].partition(" : ")
        words = head.split()
        if len(words) not in (2, 3) or (len(words) == 3 and words[2] != "pending") or not what.strip():
            errors.append(f"{where}: bad header: {line}")
        elif words[0] not in MODULES:
            errors.append(f"{where}: unknown module {words[0]}")
        elif not changes:
            errors.append(f"{where}: a header is followed by a '- ' line and a '+ ' line (or several pairs)")
        elif any(before == after for before, after in changes):
            errors.append(f"{where}: a faulty line is the line itself")
        else:
            faults.append(Fault(words[0], words[1], len(words) == 3, what.strip(), changes, where, first))
    return faults, errors


def locate(tree, fault):
    """The indices of the fault's lines in its file, or an error text."""
    file = tree / fault.path
    if not file.is_file():
        return None, f"{fault.where}: no file {fault.path}"
    lines = file.read_text().split("\n")
    indices = []
    for before, _ in fault.changes:
        found = [n for n, l in enumerate(lines) if l.strip() == before]
        if len(found) != 1:
            return None, f"{fault.where}: the line is found {len(found)} times in {fault.path}: {before}"
        indices.append(found[0])
    return indices, None


def plant(text, indices, fault):
    lines = text.split("\n")
    for index, (_, after) in zip(indices, fault.changes):
        indent = lines[index][: len(lines[index]) - len(lines[index].lstrip())]
        lines[index] = indent + after
    return "\n".join(lines)


def sync_tree():
    """Copies the work tree into the scratch tree; unchanged files keep their times, copied ones are new."""
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT, check=True,
                         capture_output=True).stdout.decode()
    wanted = set()
    for rel in out.split("\0"):
        if not rel or rel.startswith("build/"):
            continue
        src = ROOT / rel
        if not src.is_file():
            continue
        wanted.add(rel)
        dst = SCRATCH / rel
        if dst.is_file() and dst.stat().st_size == src.stat().st_size and dst.read_bytes() == src.read_bytes():
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        # A changed file takes the time of the copy, not its own: it may have been edited while
        # the scratch tree was building, and with its own (older) time the build would take the
        # objects made from its previous content for current.
        shutil.copyfile(src, dst)
        shutil.copymode(src, dst)
    for dirpath, dirnames, filenames in os.walk(SCRATCH):
        rel_dir = Path(dirpath).relative_to(SCRATCH)
        if rel_dir == Path("."):
            dirnames[:] = [d for d in dirnames if d not in ("build", ".git")]
        for name in filenames:
            rel = str(rel_dir / name) if rel_dir != Path(".") else name
            if rel not in wanted:
                (Path(dirpath) / name).unlink()


def run(cmd, log):
    with open(log, "w") as f:
        return subprocess.run(["nice", "-n", "10"] + cmd, cwd=SCRATCH, env=env(), stdout=f,
                              stderr=subprocess.STDOUT).returncode


def configure(logs):
    if (SCRATCH / "build" / "release" / "build.ninja").is_file():
        return True
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"] \
        if shutil.which("ccache") else []
    return run(["cmake", "--preset", "release"] + launcher, logs / "configure.log") == 0


def build(module, log):
    return run(["cmake", "--build", "--preset", "release", "--target", MODULES[module], "-j", JOBS], log) == 0


def test_first(module, fault, log):
    """Runs the cases the fault names as its catchers, as CTest would run them (the program's
    environment, a working and a temporary folder of their own); True when they all pass."""
    run_dir = log.parent / "first"
    shutil.rmtree(run_dir, ignore_errors=True)
    (run_dir / "work").mkdir(parents=True)
    (run_dir / "tmp").mkdir()
    program = SCRATCH / "build" / "release" / "tests" / MODULES[module]
    e = env()
    e.update(LP_NUM_THREADS="0", TMPDIR=str(run_dir / "tmp"))
    with open(log, "w") as f:
        try:
            return subprocess.run(["nice", "-n", "10", str(program), "--gtest_brief=1",
                                   f"--gtest_filter={fault.first}"], cwd=run_dir / "work", env=e,
                                  stdout=f, stderr=subprocess.STDOUT, timeout=900).returncode == 0
        except subprocess.TimeoutExpired:
            return False


def test(module, log):
    return run(["ctest", "--test-dir", "build/release", "-R", f"^{module}(_[0-9]+)?$", "-j", TEST_JOBS,
                "--timeout", "900", "--output-on-failure"], log) == 0


def main(argv):
    options = [a for a in argv if a.startswith("-")]
    bad = [a for a in options if a not in ("--strict", "--list")]
    if bad:
        print(f"mutate: unknown option {' '.join(bad)} (see scripts/mutate --help)")
        return 2
    strict = "--strict" in argv
    list_only = "--list" in argv
    wanted = [a for a in argv if not a.startswith("-")]
    unknown = [m for m in wanted if m not in MODULES]
    if unknown:
        print(f"mutate: unknown module {' '.join(unknown)} (modules: {' '.join(MODULES)})")
        return 2
    faults, errors = read_table(TABLE)
    if wanted:
        faults = [f for f in faults if f.module in wanted]
    for fault in faults:
        _, error = locate(ROOT, fault)
        if error:
            errors.append(error)
    for e in errors:
        print(f"mutate: {e}")
    if list_only:
        for f in faults:
            print(f"{f.label()}{' (pending)' if f.pending else ''}")
        print(f"mutate: {len(faults)} faults, {len(errors)} errors")
        return 1 if errors else 0

    SCRATCH.mkdir(parents=True, exist_ok=True)
    logs = SCRATCH.parent / "logs"
    logs.mkdir(exist_ok=True)
    sync_tree()
    if not configure(logs):
        print(f"mutate: configuring the scratch tree failed: {logs / 'configure.log'}")
        return 2
    counts = {"caught": 0, "missed": 0, "pending": 0, "error": len(errors)}
    modules = [m for m in MODULES if any(f.module == m for f in faults)]
    for module in modules:
        started = time.time()
        if not build(module, logs / f"{module}-base-build.log") or not test(module, logs / f"{module}-base-test.log"):
            print(f"mutate: {module}: the unmutated program does not build or pass ({logs}/{module}-base-*.log); "
                  f"its faults are not tried", flush=True)
            counts["error"] += sum(f.module == module for f in faults)
            continue
        print(f"mutate: {module}: the unmutated program passes ({time.time() - started:.0f} s)", flush=True)
        for n, fault in enumerate([f for f in faults if f.module == module]):
            indices, error = locate(SCRATCH, fault)
            if error:
                print(f"ERROR   {fault.label()}: {error}", flush=True)
                counts["error"] += 1
                continue
            file = SCRATCH / fault.path
            original = file.read_bytes()
            started = time.time()
            try:
                file.write_text(plant(original.decode(), indices, fault))
                tag = f"{module}-{n}"
                if not build(module, logs / f"{tag}-build.log"):
                    verdict = "ERROR"
                    note = f"does not build ({logs / (tag + '-build.log')})"
                elif fault.first and not test_first(module, fault, logs / f"{tag}-first.log"):
                    verdict = "caught"
                    note = f"{fault.first} fails" + (" (pending mark can go)" if fault.pending else "")
                elif test(module, logs / f"{tag}-test.log"):
                    verdict = "MISSED"
                    note = "the tests pass" + (" (pending: its test is being written)" if fault.pending else "")
                else:
                    verdict = "caught"
                    note = "a test fails" + (" (pending mark can go)" if fault.pending else "")
            finally:
                file.write_bytes(original)
            if verdict == "ERROR":
                counts["error"] += 1
            elif verdict == "MISSED":
                counts["pending" if fault.pending and not strict else "missed"] += 1
            else:
                counts["caught"] += 1
            print(f"{verdict:7} {fault.label()}: {note} ({time.time() - started:.0f} s)", flush=True)
        # Leave the scratch build matching the tree.
        build(module, logs / f"{module}-restore-build.log")
    total = len(faults)
    print(f"mutate: {total} faults: {counts['caught']} caught, {counts['missed']} missed, "
          f"{counts['pending']} pending missed, {counts['error']} errors")
    return 1 if counts["missed"] or counts["error"] else 0
