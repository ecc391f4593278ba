"""A random campaign's results file: read back, summed up per module, and its survivors found again
on a later tree."""

import json
import re
import subprocess
from pathlib import Path

from .common import git
from .modules import UNITS
from .sites import indentation


def key(record):
    return (record["module"], record["file"], record["line"], record["mutated"].strip())


def read_results(path):
    header, records = None, []
    for line in Path(path).read_text().split("\n"):
        if not line.strip():
            continue
        item = json.loads(line)
        if "run" in item:
            header = header or item["run"]
        else:
            records.append(item)
    return header, records


def report(records, modules=None, seconds=None):
    """Prints the survivors and the score of each module; a mutant tried twice counts as last tried."""
    latest = {}
    for r in records:
        latest[key(r)] = r
    rows = list(latest.values())
    names = modules or [u.name for u in UNITS if any(r["module"] == u.name for r in rows)]
    survivors = [r for r in rows if r["status"] == "survived"]
    if survivors:
        print("\nSurvivors:")
        for r in survivors:
            print(f"{r['file']}:{r['line']} ({r['module']}, {r['kind']})\n    - {r['original'].strip()}\n"
                  f"    + {r['mutated'].strip()}")
    print("\nmodule     killed/compiled  score  survived  not compiled  errors  time")
    for name in names:
        mine = [r for r in rows if r["module"] == name]
        count = lambda s: sum(r["status"] == s for r in mine)
        killed, survived = count("killed"), count("survived")
        compiled = killed + survived
        score = f"{100 * killed / compiled:.0f}%" if compiled else "-"
        spent = sum(r.get("seconds", 0) for r in mine)
        print(f"{name:10} {killed:>6}/{compiled:<8} {score:>6} {survived:>9} {count('not compiled'):>13} "
              f"{count('error') + count('gone'):>7}  {spent / 60:.0f} min")
    if seconds is not None:
        tried = sum(r["status"] in ("killed", "survived") for r in rows)
        print(f"mutate: {len(rows)} mutants in {seconds / 60:.1f} min of wall time"
              + (f", {sum(r.get('seconds', 0) for r in rows) / max(tried, 1):.0f} s of a tree per compiled mutant"
                 if tried else ""))


def write_survivors(records, folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    latest = {}
    for r in records:
        latest[key(r)] = r
    for unit in UNITS:
        mine = [r for r in latest.values() if r["module"] == unit.name and r["status"] == "survived"]
        if not mine:
            continue
        with open(folder / f"survivors-{unit.name}.txt", "w") as f:
            for r in sorted(mine, key=lambda r: (r["file"], r["line"])):
                f.write(f"{r['file']}:{r['line']} ({r['kind']})\n- {r['original'].strip()}\n+ {r['mutated'].strip()}\n\n")


def line_after(since, commit, rel, line):
    """Where line `line` of the file at commit `since` stands at `commit` (by the diff between
    them), or None when the diff changed that line or the file cannot be compared."""
    try:
        diff = git("diff", "-U0", "--no-color", since, commit, "--", rel)
    except subprocess.CalledProcessError:
        return None
    shift = 0
    for m in re.finditer(r"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@", diff, re.M):
        start, count = int(m.group(1)), int(m.group(2) if m.group(2) is not None else 1)
        added = int(m.group(4) if m.group(4) is not None else 1)
        # A hunk that removes nothing stands after its start line; one that removes lines covers them.
        if count == 0:
            if start < line:
                shift += added
            continue
        if start + count <= line:
            shift += added - count
        elif start <= line:
            return None
    return line + shift


def relocate(tree, record, since=None, commit=None):
    """The survivor's mutant on the tree as it stands now: the same line if it is unchanged, else
    where the diff from the results' commit puts it, else the nearest line with the same text;
    None when the line is gone."""
    path = tree / record["file"]
    if not path.is_file():
        return None
    lines = path.read_text(errors="surrogateescape").split("\n")
    want = record["original"].strip()
    n = record["line"] - 1
    if since and commit and since != commit:
        mapped = line_after(since, commit, record["file"], record["line"])
        if mapped is not None and 0 < mapped <= len(lines) and lines[mapped - 1].strip() == want:
            n = mapped - 1
    if not (n < len(lines) and lines[n].strip() == want):
        found = [i for i, l in enumerate(lines) if l.strip() == want]
        if not found:
            return None
        n = min(found, key=lambda i: abs(i - n))
    indent = lines[n][:indentation(lines[n])]
    return dict(record, line=n + 1, original=lines[n], mutated=indent + record["mutated"].lstrip())
