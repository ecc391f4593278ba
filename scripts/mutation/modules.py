"""The modules faults are planted in: the named-fault table's, with their test targets, and the
random campaign's, with their folders, test program and library."""

# module -> its test target (its CTest tests are the module's name, or the name and a shard number)
MODULES = {m: f"test_{m}" for m in (
    "input", "game", "runtime", "stdlib", "host", "data", "world", "assets", "render", "devices",
    "audio", "video", "anim", "skeleton", "fx", "net", "rollback", "physics", "platform", "gamedata",
    "docs")}


class Unit:
    """A module of the random mode: its folders, its own test program and its library."""

    def __init__(self, name, dirs, program, library=None, exclude=()):
        self.name, self.dirs, self.program, self.library, self.exclude = name, dirs, program, library, exclude

    def owns(self, rel):
        inside = lambda d: rel == d or rel.startswith(d + "/")
        return any(inside(d) for d in self.dirs) and not any(inside(e) for e in self.exclude)


UNITS = [Unit(n, [f"src/{n}"], n, f"zanther_{n}") for n in (
    "runtime", "platform", "data", "net", "world", "assets", "stdlib", "render", "audio", "video",
    "devices", "fx", "anim", "skeleton", "physics", "rollback", "host")]
UNITS += [
    # The bounds-checked reader of game-data images (headers only: every program may meet it).
    Unit("gamedata", ["src/gamedata"], "gamedata"),
    # The game-data writer: test fixtures, the stand-in game and the demo data are made with it.
    Unit("writer", ["tools/gamedata"], "gamedata", "zanther_gamedata_writer"),
    Unit("input", ["input"], "input", "zanther_input"),
    Unit("game", ["game"], "game", "zanther_game"),
]
UNIT = {u.name: u for u in UNITS}
