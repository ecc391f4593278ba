"""What both tools share: where the tree and the scratch folders are, and the environment of a build."""

import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
MUTATE_DIR = Path(os.environ.get("MUTATE_DIR", ROOT / "build" / "mutate"))
RANDOM_ROOT = MUTATE_DIR / "random"


def env():
    e = dict(os.environ)
    if Path("/work/.ccache").is_dir():
        e.setdefault("CCACHE_DIR", "/work/.ccache")
        e.setdefault("CCACHE_BASEDIR", "/work")
    # The scratch tree's compiles hit the entries of the work tree's own build (same paths
    # relative to the base folder) only when the compiling folder is left out of the hash.
    e.setdefault("CCACHE_NOHASHDIR", "1")
    e.setdefault("SDL_VIDEODRIVER", "offscreen")
    e.setdefault("SDL_AUDIODRIVER", "dummy")
    e["GTEST_FAIL_FAST"] = "1"
    return e


def git(*args, binary=False):
    out = subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True).stdout
    return out if binary else out.decode().strip()
