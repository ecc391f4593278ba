"""Picking random mutants: a module's code lines read as C++, the mutations each line allows, and
which lines the release build compiles."""

import concurrent.futures
import json
import os
import random
import re
import shlex
import subprocess
import threading
from pathlib import Path

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl")


def mask_source(text):
    """The text with comments blanked and literals masked, same length and line breaks: comment
    characters become spaces, a string literal's characters '"', a character literal's "'"."""
    out = list(text)
    n = len(text)
    i = 0

    def fill(a, b, ch):
        for k in range(a, b):
            if text[k] != "\n":
                out[k] = ch

    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            fill(i, j, " ")
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            fill(i, j, " ")
            i = j
        elif c.isalnum() or c == "_":
            j = i
            number = c.isdigit()
            while j < n and (text[j].isalnum() or text[j] == "_" or
                             (number and text[j] == "'" and j + 1 < n and text[j + 1].isalnum())):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word in ("R", "u8R", "uR", "UR", "LR"):
                open_paren = text.find("(", j)
                delimiter = text[j + 1:open_paren]
                end = text.find(")" + delimiter + '"', open_paren)
                end = n if end < 0 else end + len(delimiter) + 2
                fill(i, end, '"')
                i = end
            elif j < n and text[j] in "\"'" and word in ("u8", "u", "U", "L"):
                i = literal_end(text, j)
                fill(j - len(word), i, text[j])
            else:
                i = j
        elif c in "\"'":
            end = literal_end(text, i)
            fill(i, end, c)
            i = end
        else:
            i += 1
    return "".join(out)


def literal_end(text, i):
    quote = text[i]
    j = i + 1
    while j < len(text) and text[j] != quote and text[j] != "\n":
        j += 2 if text[j] == "\\" else 1
    return min(j + 1, len(text))


TOKEN = re.compile(r"""(?P<str>"+)|(?P<chr>'+)|(?P<num>\.?\d(?:[eEpP][+-]|[\w'.])*)|(?P<id>[A-Za-z_]\w*)|
                       (?P<op><=>|<<=|>>=|->\*|\.\.\.|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||\+=|-=|\*=|/=|%=|
                            &=|\|=|\^=|::|[^\s\w"'])""", re.X)
INTEGER = re.compile(r"^(0[xX][0-9a-fA-F']+|0[bB][01']+|[1-9][\d']*|0)([uUlLzZ]*)$")
# Calls whose arguments may be swapped without changing anything.
COMMUTATIVE = {"min", "max", "fmin", "fmax", "hypot", "swap"}
KEYWORDS_NOT_CALLS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "alignof", "decltype",
                      "static_assert", "noexcept", "alignas", "typeid", "co_return", "throw"}
STATEMENT_KEYWORDS = ("if", "for", "while", "switch", "else", "do", "case", "default", "return", "goto",
                      "try", "catch", "public", "private", "protected", "template", "using", "typedef",
                      "namespace", "struct", "class", "enum", "union", "static_assert", "extern", "friend",
                      "delete", "throw", "co_return")
# A declaration: a type word first, or "Type name =", "Type* name(", ... (a removed declaration
# leaves its uses unbuilt, so no mutant is made of it).
DECLARATION = re.compile(r"^(?:(?:static|const|constexpr|inline|thread_local|volatile|unsigned|signed|mutable)\s+)*"
                         r"(?:(?:auto|bool|char|int|long|short|float|double|size_t|ptrdiff_t|u?int\d+_t|void)\b|"
                         r"[A-Za-z_][\w:]*(?:<.*>)?(?:\s*[*&]+\s*|\s+)[*&]*[A-Za-z_]\w*\s*(?:=|\{|;|\(|\[|:|,))")
# A macro's use (ZSC_DEFINE_VARIABLE(v, "name"), an event's head): a declaration, not a call.
MACRO = re.compile(r"^[A-Z][A-Z0-9_]+\(")
# A compiled script's line marker: only a stack trace's line number.
LINE_MARKER = re.compile(r"(ZSC_LINE|(\w+\.)?line)\(\d+\);")


PARAMETER = re.compile(r"^\s*(?:\.\.\.|(?:const\s+|struct\s+|unsigned\s+)*[\w:]+(?:<.*>)?(?:\s*[*&]+\s*|\s+)[*&]*\w+(?:\s*=.*)?)\s*$")


def tokens(masked):
    return [(m.lastgroup, m.start(), m.end(), m.group()) for m in TOKEN.finditer(masked)]


def spaced(line, start, end):
    return start > 0 and line[start - 1] == " " and (end == len(line) or line[end] == " ")


def indentation(line):
    return len(line) - len(line.lstrip())


class Source:
    """One file's lines with their masked forms and which of them are preprocessor lines."""

    def __init__(self, text):
        self.lines = text.split("\n")
        self.masked = mask_source(text).split("\n")
        self.directive = [False] * len(self.lines)
        going = False
        for n, line in enumerate(self.lines):
            going = going or self.masked[n].lstrip().startswith("#")
            self.directive[n] = going
            going = going and line.endswith("\\")

    def code_lines(self):
        """Indices of the lines a mutant may be made of: not blank, not a comment, not a preprocessor
        line, with a word or number outside literals (so not braces or literals alone), and not a
        bare line marker of compiled scripts (ZSC_LINE(n): only a stack trace's line number)."""
        for n, masked in enumerate(self.masked):
            s = masked.strip()
            if self.directive[n] or not re.search(r"\w", s) or LINE_MARKER.fullmatch(s):
                continue
            if s.startswith("static_assert"):
                continue
            yield n

    def previous_code(self, n):
        for j in range(n - 1, -1, -1):
            s = self.masked[j].strip()
            if s and not self.directive[j]:
                return s
        return ""

    def statement(self, n):
        """Whether line n holds one whole statement (not a declaration), starting a statement."""
        s = self.masked[n].strip()
        if not s.endswith(";") or "{" in s or "}" in s or s.startswith("~") or s.count("(") != s.count(")") or s.count("[") != s.count("]"):
            return False
        first = re.match(r"[A-Za-z_]\w*", s)
        if first and first.group() in STATEMENT_KEYWORDS:
            return False
        if (DECLARATION.match(s) and not s.startswith(("break", "continue"))) or re.search(r"=\s*(delete|default);$", s) \
                or MACRO.match(s):
            return False
        before = self.previous_code(n)
        return before == "" or before[-1] in ";{}:" or re.match(r"(\}\s*)?(else|do)\b", before) is not None or \
            (before.endswith(")") and re.match(r"(\}\s*)?(if|for|while|else\s+if)\b", before) is not None)

    def exits(self, n):
        """The early exits that build at line n: 'break' inside a loop or switch, 'return' forms for
        the enclosing function's return type (void, bool)."""
        found = []
        indent = indentation(self.masked[n])
        for j in range(n - 1, -1, -1):
            s = self.masked[j].strip()
            if not s or self.directive[j] or indentation(self.masked[j]) >= indent or not s.endswith("{"):
                continue
            indent = indentation(self.masked[j])
            head = s
            k = j
            while k > 0 and not re.search(r"[;{}]$", self.masked[k - 1].strip()) and self.masked[k - 1].strip() \
                    and not self.directive[k - 1] and j - k < 4:
                k -= 1
                head = self.masked[k].strip() + " " + head
            head = re.sub(r"^(\}\s*)", "", head)
            if re.match(r"(for|while|do|switch)\b", head):
                if "break;" not in found:
                    found.append("break;")
                continue
            if re.match(r"(if|else|try|catch)\b", head) or head == "{":
                continue
            if re.search(r"\]\s*(\(|\{|mutable|->)", head) or re.match(r"(namespace|struct|class|enum|union|extern)\b", head) \
                    or re.search(r"=\s*\{$", head) or re.match(r"[\w:<>]+\s*\{$", head):
                break
            head = re.sub(r"^(template\s*<[^{]*?>\s*)?((static|inline|constexpr|virtual|explicit|\[\[[^\]]*\]\])\s+)*", "", head)
            if head.startswith(("void ", "ZSC_")) or re.match(r"([\w]+::)+~?\w+\s*\(", head):
                found.append("return;")
            elif head.startswith("bool "):
                found += ["return false;", "return true;"]
            break
        return found


def mutations(src, n):
    """Every mutant of line n: [(kind, mutated line)]."""
    line, masked = src.lines[n], src.masked[n]
    toks = tokens(masked)
    out = []

    def at(start, end, text):
        return line[:start] + text + line[end:]

    relational = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"]}
    for i, (kind, start, end, text) in enumerate(toks):
        if kind != "op":
            continue
        if text in relational and spaced(line, start, end):
            for other in relational[text]:
                out.append(("relational", at(start, end, other)))
            bound = operand_end(toks, i + 1)
            if bound is not None and not (bound == i + 2 and toks[i + 1][0] == "num"):
                a, b = toks[i + 1][1], toks[bound - 1][2]
                operand = line[a:b]
                if bound - (i + 1) > 1 and any(t[0] == "op" and t[3] in ("<<", ">>", "&", "|", "^") for t in toks[i + 1:bound]):
                    operand = f"({operand})"
                for sign in ("+", "-"):
                    out.append(("bound", line[:a] + f"{operand} {sign} 1" + line[b:]))
        elif text in ("==", "!="):
            out.append(("relational", at(start, end, "!=" if text == "==" else "==")))
        elif text in ("&&", "||") and spaced(line, start, end):
            out.append(("logical", at(start, end, "||" if text == "&&" else "&&")))
        elif text == "!":
            out.append(("negation", at(start, end, "")))
        elif text in ("+", "-") and spaced(line, start, end) and i > 0 and \
                (toks[i - 1][0] in ("id", "num", "str", "chr") or toks[i - 1][3] in (")", "]")):
            out.append(("arithmetic", at(start, end, "-" if text == "+" else "+")))
        elif text in ("+=", "-="):
            out.append(("arithmetic", at(start, end, "-=" if text == "+=" else "+=")))
        elif text in ("++", "--"):
            out.append(("arithmetic", at(start, end, "--" if text == "++" else "++")))
    # An array's size in a declaration and an alignment are left alone: a larger buffer or
    # alignment seldom changes anything a test could see.
    sizes = DECLARATION.match(masked.strip()) is not None
    for i, (kind, start, end, text) in enumerate(toks):
        m = INTEGER.match(text) if kind == "num" else None
        if not m or (start > 0 and masked[start - 1] == ".") or masked[end:end + 1] == ".":
            continue
        if i > 0 and ((sizes and toks[i - 1][3] == "[") or (i > 1 and toks[i - 2][3] == "alignas")):
            continue
        digits, suffix = m.group(1).replace("'", ""), m.group(2)
        value = int(digits, 0)
        for changed in (value + 1, value - 1):
            if changed < 0 and not digits.isdigit():
                continue
            if digits[:2] in ("0x", "0X"):
                written = digits[:2] + (f"{changed:X}" if digits[2:].isupper() else f"{changed:x}")
            elif digits[:2] in ("0b", "0B"):
                written = digits[:2] + f"{changed:b}"
            else:
                written = str(changed)
            out.append(("constant", at(start, end, written + suffix)))
    if not MACRO.match(masked.strip()):
        out += [("arguments", swapped) for swapped in argument_swaps(line, masked, toks)]
    if src.statement(n):
        indent = line[:indentation(line)]
        first = toks[0][3] if toks else ""
        if first != "return":
            out.append(("statement", indent + ";"))
        if first not in ("return", "break", "continue"):
            out += [("exit", indent + e) for e in src.exits(n)]
        elif first == "continue" and "break;" in src.exits(n):
            out.append(("exit", indent + "break;"))
    return [(k, m) for k, m in out if m != line]


def operand_end(toks, i):
    """The token index just past the operand that starts at token i (a comparison's right side),
    or None when it runs past the line."""
    depth = 0
    for j in range(i, len(toks)):
        text = toks[j][3]
        if text in ("(", "[", "{"):
            depth += 1
        elif text in (")", "]", "}"):
            if depth == 0:
                return j if j > i else None
            depth -= 1
        elif depth == 0 and text in ("<", "<=", ">", ">="):
            return None  # a template's brackets or a chained comparison: no plain operand
        elif depth == 0 and text in (";", ",", "&&", "||", "?", ":", "==", "!=", "="):
            return j if j > i else None
    return None


def argument_swaps(line, masked, toks):
    """The line with two neighbouring arguments of one call swapped, for each such pair."""
    out = []
    for i, (kind, start, end, text) in enumerate(toks):
        if text != "(" or i == 0 or toks[i - 1][0] != "id" or toks[i - 1][3] in KEYWORDS_NOT_CALLS:
            continue
        depth, commas, close = 0, [], None
        for j in range(i + 1, len(toks)):
            t = toks[j][3]
            if t in ("(", "[", "{"):
                depth += 1
            elif t in (")", "]", "}"):
                if depth == 0:
                    close = j
                    break
                depth -= 1
            elif t == "," and depth == 0:
                commas.append(toks[j][1])
        if close is None or not commas or toks[i - 1][3] in COMMUTATIVE:
            continue
        bounds = [end] + [c + 1 for c in commas]
        ends = commas + [toks[close][1]]
        args = [(a, b) for a, b in zip(bounds, ends)]
        if any(PARAMETER.match(masked[a:b]) for a, b in args):
            continue  # a declaration's parameters, not a call's arguments
        for (a1, b1), (a2, b2) in zip(args, args[1:]):
            first, second = line[a1:b1], line[a2:b2]
            if first.strip() == second.strip():
                continue
            lead1, lead2 = first[:len(first) - len(first.lstrip())], second[:len(second) - len(second.lstrip())]
            out.append(line[:a1] + lead1 + second.strip() + first[len(first.rstrip()):] + "," +
                       lead2 + first.strip() + second[len(second.rstrip()):] + line[b2:])
    return out


# -- which lines a build compiles ------------------------------------------------------------------

class CompiledLines:
    """The lines of a file that the release build compiles (outside inactive preprocessor branches,
    in a file some target compiles): read from the preprocessor's line markers for a translation
    unit that includes the file."""

    def __init__(self, tree):
        self.tree = tree
        self.build = tree / "build" / "release"
        self.commands = {}  # source path -> compile entry
        self.includer = {}  # file path -> source path of a unit that includes it
        self.cache = {}
        self.lock = threading.Lock()
        entries = json.loads((self.build / "compile_commands.json").read_text())
        by_object = {}
        for e in entries:
            path = os.path.normpath(os.path.join(e["directory"], e["file"]))
            self.commands[path] = e
            words = shlex.split(e["command"])
            if "-o" in words:
                by_object[os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1]))] = path
            if "/Unity/unity_" in path:
                for m in re.finditer(r'#include "([^"]+)"', Path(path).read_text()):
                    self.includer.setdefault(os.path.normpath(m.group(1)), path)
            else:
                self.includer.setdefault(path, path)
        deps = subprocess.run(["ninja", "-C", str(self.build), "-t", "deps"], capture_output=True, text=True).stdout
        current = None
        for line in deps.split("\n"):
            if line and not line.startswith(" "):
                obj = line.split(":")[0]
                current = by_object.get(os.path.normpath(os.path.join(str(self.build), obj)))
            elif line.strip() and current:
                self.includer.setdefault(os.path.normpath(os.path.join(str(self.build), line.strip())), current)

    def of(self, rel):
        with self.lock:
            if rel in self.cache:
                return self.cache[rel]
        target = os.path.normpath(str(self.tree / rel))
        source = self.includer.get(target)
        found = set()
        if source:
            e = self.commands[source]
            words, command = shlex.split(e["command"]), []
            skip = False
            for w in words:
                if skip:
                    skip = False
                elif w in ("-o", "-MF", "-MT", "-MQ"):
                    skip = True
                elif w not in ("-MD", "-MMD"):
                    command.append("-E" if w == "-c" else w)
            out = subprocess.run(command, cwd=e["directory"], capture_output=True, text=True, errors="replace").stdout
            current, number = None, 0
            for line in out.split("\n"):
                m = re.match(r'# (\d+) "(.*)"', line)
                if m:
                    current, number = os.path.normpath(m.group(2)), int(m.group(1))
                    continue
                if current == target and line.strip():
                    found.add(number)
                number += 1
        with self.lock:
            self.cache[rel] = found
        return found


# -- picking mutants -------------------------------------------------------------------------------

def unit_files(tree, unit):
    out = []
    for d in unit.dirs:
        for path in sorted((tree / d).rglob("*")):
            rel = str(path.relative_to(tree))
            if path.is_file() and path.suffix in SOURCE_SUFFIXES and unit.owns(rel):
                out.append(rel)
    return out


def pick(tree, unit, count, seed, compiled):
    """count mutants of the module, the same ones for the same tree and seed."""
    rng = random.Random(f"{seed}/{unit.name}")
    sources = {rel: Source((tree / rel).read_text(errors="replace")) for rel in unit_files(tree, unit)}
    sites = [(rel, n) for rel, src in sources.items() for n in src.code_lines()]
    rng.shuffle(sites)
    picked = []
    position = 0
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        while len(picked) < count and position < len(sites):
            # The next sites that have mutants, their files preprocessed side by side.
            batch = []
            while position < len(sites) and len(batch) < 2 * (count - len(picked)):
                rel, n = sites[position]
                position += 1
                found = mutations(sources[rel], n)
                if found:
                    batch.append((rel, n, found))
            list(pool.map(compiled.of, sorted({rel for rel, _, _ in batch})))
            for rel, n, found in batch:
                if len(picked) == count:
                    break
                if (n + 1) not in compiled.of(rel):
                    continue
                kind = rng.choice(sorted({k for k, _ in found}))
                mutated = rng.choice([m for k, m in found if k == kind])
                picked.append({"module": unit.name, "file": rel, "line": n + 1, "kind": kind,
                               "original": sources[rel].lines[n], "mutated": mutated})
    return picked
