"""The random campaign: mutants nobody chose, each tried alone in one of several scratch trees."""

import fcntl
import json
import os
import signal
import threading
import time
from pathlib import Path

from .common import RANDOM_ROOT, git
from .coverage import Coverage
from .modules import UNIT, UNITS
from .results import key, read_results, relocate, report, write_survivors
from .sites import CompiledLines, pick
from .trees import Runner, Stopped, Tree


class Campaign:
    def __init__(self, args):
        self.args = args
        self.runner = Runner()
        self.trees = [Tree(k, self.runner, args.jobs, args.unity) for k in range(args.copies)]
        self.results = Path(args.results)
        self.lock = threading.Lock()
        self.base = {}  # program -> seconds, unmutated
        self.broken = set()  # programs that fail unmutated
        self.programs = []
        self.closures = {}
        self.kills = {}  # (module, program) -> mutants it killed
        self.coverage = None
        self.done = 0
        self.total = 0

    def log(self, text):
        with self.lock:
            print(text, flush=True)

    def record(self, record):
        with self.lock:
            with open(self.results, "a") as f:
                f.write(json.dumps(record) + "\n")

    def prepare(self, commit, only_first=False):
        """Exports and builds every tree (the first alone: the others find its objects in the cache),
        and runs every program once unmutated in the first (once per commit: the times and the
        failing programs are kept in baseline-<commit>.json)."""
        started = time.time()
        first = self.trees[0]
        if not first.prepare(commit) or first.make(self.targets_all(first), first.logs / "base-build.log") != "built":
            raise SystemExit(f"mutate: the scratch tree does not configure or build: {first.logs}")
        self.programs = first.programs()
        self.log(f"mutate: tree 0 built at {commit[:10]} ({time.time() - started:.0f} s); "
                 f"programs: {' '.join(self.programs)}")
        if only_first:
            self.trees = [first]
            return
        others = []
        for tree in self.trees[1:]:
            t = threading.Thread(target=self.prepare_other, args=(tree, commit))
            t.start()
            others.append(t)
        for program in self.programs:
            self.closures[program] = first.closure(program)
        kept = RANDOM_ROOT / f"baseline-{commit[:12]}.json"
        saved = json.loads(kept.read_text()) if kept.exists() else {}
        if sorted(saved.get("base", {})) == sorted(self.programs):
            self.base, self.broken = saved["base"], set(saved["broken"])
        else:
            for program in sorted(self.programs, key=lambda p: p != "game"):
                t0 = time.time()
                failing = first.test(program, 1800, first.logs / f"base-{program}.log")
                self.base[program] = time.time() - t0
                if failing:
                    self.broken.add(program)
            kept.write_text(json.dumps({"base": self.base, "broken": sorted(self.broken)}))
        for program in sorted(self.broken):
            self.log(f"mutate: {program} fails unmutated ({first.logs}/base-{program}.log): it is left out")
        self.log("mutate: unmutated times: " + ", ".join(f"{p} {s:.0f} s" for p, s in self.base.items()))
        if self.args.coverage:
            coverage = Coverage(self.runner, self.args.jobs * len(self.trees))
            if coverage.load_or_make(commit, [p for p in self.programs if p not in self.broken], self.log):
                self.coverage = coverage
        for t in others:
            t.join()
        self.trees = [t for t in self.trees if getattr(t, "ready", True)]
        if not self.trees:
            raise SystemExit("mutate: no scratch tree is ready")

    def prepare_other(self, tree, commit):
        ok = tree.prepare(commit) and tree.make(self.targets_all(tree), tree.logs / "base-build.log") == "built"
        tree.ready = ok
        if not ok:
            self.log(f"mutate: tree {tree.index} does not configure or build ({tree.logs}); it is not used")

    def targets_all(self, tree):
        if not self.programs:
            self.programs = tree.programs() if (tree.build / "build.ninja").exists() else []
        # Before the first configure the programs are not known: build everything the tests need.
        return [f"test_{p}" for p in self.programs] if self.programs else ["all"]

    def affected(self, mutant, program):
        """Whether the program's build reads the mutated file (so that it may catch the mutant)."""
        unit = UNIT[mutant["module"]]
        closure = self.closures.get(program)
        if closure is None or unit.library is None:
            return True
        if mutant["file"].endswith((".cpp", ".cc", ".c")):
            return mutant["file"] in closure or f"{unit.library}.dir" in closure
        return any(unit.owns(rel) for rel in closure) or f"{unit.library}.dir" in closure

    def timeout(self, program):
        return 4 * self.base.get(program, 300) + 60

    def attempt(self, tree, mutant):
        """Plants the mutant in the tree, builds and tests, and puts the file back."""
        unit = UNIT[mutant["module"]]
        file = tree.path / mutant["file"]
        original = file.read_bytes()
        lines = original.decode(errors="surrogateescape").split("\n")
        if lines[mutant["line"] - 1] != mutant["original"]:
            return "error", "the line is not found as it was picked"
        lines[mutant["line"] - 1] = mutant["mutated"]
        log = tree.logs / "mutant"
        try:
            file.write_bytes("\n".join(lines).encode(errors="surrogateescape"))
            own = unit.program
            built = tree.make([f"test_{own}"], f"{log}-build.log", mutated=True)
            if built != "built":
                return ("not compiled", None) if built == "broken" else ("error", f"the build failed ({log}-build.log)")
            ran = self.coverage.programs_at(mutant["file"], mutant["line"]) if self.coverage else None
            if ran is not None and not ran:
                # The map does not see a process that ends without exiting (the child of a death
                # test): the module's own program, built already, is run all the same.
                if own not in self.broken:
                    failing = tree.test(own, self.timeout(own), f"{log}-test.log")
                    if failing:
                        return "killed", failing
                return "survived", "no test program runs the line"
            if own not in self.broken and (ran is None or own in ran):
                failing = tree.test(own, self.timeout(own), f"{log}-test.log")
                if failing:
                    return "killed", failing
            with self.lock:
                order = sorted((p for p in self.programs if p != own and p not in self.broken and self.affected(mutant, p)),
                               key=lambda p: (-self.kills.get((unit.name, p), 0), self.base.get(p, 0)))
            if ran is not None:
                order = [p for p in order if p in ran]
            if order:
                built = tree.make([f"test_{p}" for p in order], f"{log}-build.log", mutated=True)
                if built != "built":
                    return ("not compiled", None) if built == "broken" else ("error", f"the build failed ({log}-build.log)")
            for program in order:
                failing = tree.test(program, self.timeout(program), f"{log}-test.log")
                if failing:
                    with self.lock:
                        self.kills[(unit.name, program)] = self.kills.get((unit.name, program), 0) + 1
                    return "killed", failing
            return "survived", None
        finally:
            file.write_bytes(original)

    def work(self, tree, pending):
        while not self.runner.stop.is_set():
            with self.lock:
                if not pending:
                    return
                mutant = pending.pop(0)
            started = time.time()
            try:
                status, note = self.attempt(tree, mutant)
            except Stopped:
                return
            record = dict(mutant, status=status, by=note, seconds=round(time.time() - started, 1), tree=tree.index)
            self.record(record)
            with self.lock:
                self.done += 1
                done = self.done
            where = f"{mutant['file']}:{mutant['line']}"
            text = f"{status:12} {mutant['module']:9} {where} {mutant['kind']} ({record['seconds']:.0f} s" + \
                   (f", {note})" if note else ")") + f" [{done}/{self.total}]"
            if status == "survived":
                text += f"\n    - {mutant['original'].strip()}\n    + {mutant['mutated'].strip()}"
            self.log(text)

    def run(self, mutants):
        self.total = len(mutants)
        pending = list(mutants)
        workers = [threading.Thread(target=self.work, args=(tree, pending)) for tree in self.trees]
        for w in workers:
            w.start()
        while any(w.is_alive() for w in workers):
            for w in workers:
                w.join(0.5)


def parse_random_args(argv):
    import argparse
    p = argparse.ArgumentParser(prog="scripts/mutate", description="Random mutants (see the top of scripts/mutate).")
    p.add_argument("--random", type=int, metavar="N", help="N mutants per module")
    p.add_argument("--seed", default=None, help="the seed that picks the sites (default: the time)")
    p.add_argument("--recheck", metavar="FILE", help="try again the survivors of a results file")
    p.add_argument("--report", metavar="FILE", help="print a results file's survivors and scores")
    p.add_argument("--survivors", metavar="DIR", help="with --report: write survivors-<module>.txt there")
    p.add_argument("--results", metavar="FILE", help="the results file (JSON lines; an existing one is resumed)")
    p.add_argument("--commit", default=None, help="the commit tried (default HEAD)")
    p.add_argument("--copies", type=int, default=int(os.environ.get("MUTATE_COPIES", "3")),
                   help="scratch trees side by side (default 3)")
    p.add_argument("--jobs", type=int, default=int(os.environ.get("MUTATE_JOBS", "4")),
                   help="build and test jobs per tree (default 4)")
    p.add_argument("--unity", action="store_true", help="build the module libraries in unity batches")
    p.add_argument("--list", action="store_true", help="print the mutants picked, try none")
    p.add_argument("--no-coverage", dest="coverage", action="store_false",
                   help="try every program that reads the mutated file, whichever lines it runs")
    p.add_argument("modules", nargs="*")
    return p.parse_args(argv)


def main(argv):
    args = parse_random_args(argv)
    if args.report:
        _, records = read_results(args.report)
        report(records)
        if args.survivors:
            write_survivors(records, args.survivors)
        return 0
    unknown = [m for m in args.modules if m not in UNIT]
    if unknown:
        print(f"mutate: unknown module {' '.join(unknown)} (modules: {' '.join(UNIT)})")
        return 2
    RANDOM_ROOT.mkdir(parents=True, exist_ok=True)
    lock = open(RANDOM_ROOT / "lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print(f"mutate: another run is using the scratch trees in {RANDOM_ROOT} (MUTATE_DIR names another place)")
        return 2
    os.nice(10)
    previous = []
    if args.recheck:
        header, survivors = read_results(args.recheck)
        survivors = [r for r in survivors if r["status"] == "survived" and (not args.modules or r["module"] in args.modules)]
        args.results = args.results or str(Path(args.recheck).with_suffix("")) + "-recheck.jsonl"
    else:
        if args.random is None:
            print("mutate: --random N, --recheck FILE or --report FILE")
            return 2
        if args.results and Path(args.results).exists():
            header, previous = read_results(args.results)
            if header and (args.seed is None or str(args.seed) == str(header["seed"])):
                args.seed = header["seed"]
                args.commit = args.commit or header["commit"]
        args.seed = str(args.seed if args.seed is not None else int(time.time()))
        args.results = args.results or str(RANDOM_ROOT / f"results-{args.seed}.jsonl")
    commit = git("rev-parse", args.commit or "HEAD")
    campaign = Campaign(args)
    modules = args.modules or [u.name for u in UNITS]
    started = time.time()

    def interrupted(signum, frame):
        print("mutate: interrupted; the trees' files are being put back", flush=True)
        campaign.runner.interrupt()

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    try:
        campaign.prepare(commit, only_first=args.list)
    except Stopped:
        return 130
    first = campaign.trees[0]
    if args.recheck:
        mutants = []
        for r in survivors:
            moved = relocate(first.path, r, (header or {}).get("commit"), commit)
            if moved is None:
                campaign.record(dict(r, status="gone", by="the line is no longer in the file", seconds=0))
            else:
                mutants.append({k: moved[k] for k in ("module", "file", "line", "kind", "original", "mutated")})
    else:
        compiled = CompiledLines(first.path)
        # One module after another, so that each module's figures are whole once its last mutant
        # has been tried.
        mutants = [m for name in modules for m in pick(first.path, UNIT[name], args.random, args.seed, compiled)]
        done = {key(r) for r in previous if r["status"] != "error"}
        mutants = [m for m in mutants if key(m) not in done]
    if args.list:
        for m in mutants:
            print(f"{m['module']:9} {m['file']}:{m['line']} {m['kind']}\n    - {m['original'].strip()}\n"
                  f"    + {m['mutated'].strip()}")
        return 0
    Path(args.results).parent.mkdir(parents=True, exist_ok=True)
    campaign.record({"run": {"seed": args.seed, "n": args.random, "modules": modules, "commit": commit,
                             "date": time.strftime("%Y-%m-%d %H:%M"), "recheck": args.recheck,
                             "copies": len(campaign.trees), "jobs": args.jobs, "unity": args.unity,
                             "coverage": campaign.coverage is not None}})
    what = f"survivors of {args.recheck}" if args.recheck else f"mutants (seed {args.seed})"
    print(f"mutate: {len(mutants)} {what} to try at {commit[:10]} on {len(campaign.trees)} trees; "
          f"results in {args.results}", flush=True)
    campaign.run(mutants)
    _, records = read_results(args.results)
    report(records, seconds=time.time() - started)
    if campaign.runner.stop.is_set():
        print("mutate: stopped before the end; run the same command again to go on")
        return 130
    return 0
