#!/usr/bin/env python3
"""The help, the manual page, the README and the page's menus name the same
options, formats and defaults.

The help is written from the engine's tables (fields, timeline targets, video
and comment formats), so it is taken as what the program does; the manual page
packaging/ribbonfall.1, the README and web/src/lib/engine-tables.json must
agree with it. Usage: docs_agree.py RIBBONFALL SOURCE_DIR
"""
import json
import re
import subprocess
import sys
from pathlib import Path

problems = []


def fail(message):
    problems.append(message)


def help_of(binary, command):
    return subprocess.run([binary, command, "--help"], capture_output=True, text=True, check=True).stdout


def listed(text, before, after):
    """The names of "a, b, c or d" between `before` and `after` in `text`."""
    found = re.search(re.escape(before) + r"(.*?)" + re.escape(after), text, re.S)
    if not found:
        fail(f"the help has no list after {before!r}")
        return []
    words = re.split(r",\s*|\s+or\s+", " ".join(found.group(1).split()))
    return [w for w in words if w]


def options_of(help_text):
    """Each long option of the help with its line: {"--gap": "--gap EM  Lanes: ..."}."""
    options = {}
    current = None
    for line in help_text.splitlines():
        found = re.match(r"^\s{2,}(?:-\w, ?)?(--[a-z0-9][a-z0-9-]*)\b(.*)$", line)
        if found:
            current = found.group(1)
            options[current] = found.group(0).strip()
        elif current and line.startswith(" " * 20):
            options[current] += " " + line.strip()
        else:
            current = None
    return options


def default_of(line):
    """The default an option's help line names: "[200]", "(default 0.15)", "(default 'OPPO Sans 4.0')"."""
    for pattern in (r"\[([^\]]+)\]", r"\(default '([^']+)'\)", r"\(default ([^);]+?)[);]"):
        found = re.search(pattern, line)
        if found:
            return found.group(1)
    return None


# The manual page as plain text, entry by entry.
ALTERNATING = {".BR", ".BI", ".IR", ".RB", ".RI", ".IB"}


def man_words(line):
    line = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"').replace("\\(mu", "x")
    line = re.sub(r"\\f[BIRP]", "", line).replace("\\ ", " ")
    if not line.startswith("."):
        return line
    macro, _, rest = line.partition(" ")
    tokens = re.findall(r'"([^"]*)"|(\S+)', rest)
    words = [a or b for a, b in tokens]
    return ("" if macro in ALTERNATING else " ").join(words) if macro in ALTERNATING | {".B", ".I"} else ""


def man_entries(text):
    """{section title: [(head, body)]}: each .TP entry (with its .TQ heads) of
    each .SH/.SS section; a list indented inside an entry (.RS to .RE) is part
    of its body."""
    sections = {}
    section = None
    entry = None
    depth = 0
    for raw in text.splitlines():
        if raw.startswith(".SH") or raw.startswith(".SS"):
            section = raw[4:].strip().strip('"')
            sections[section] = []
            entry = None
            depth = 0
            continue
        if section is None:
            continue
        if raw.startswith(".RS"):
            depth += 1
            continue
        if raw.startswith(".RE"):
            depth = max(depth - 1, 0)
            continue
        if depth > 0:
            if entry is not None:
                entry["body"].append(man_words(raw))
            continue
        if raw.startswith(".TP"):
            entry = {"head": None, "body": []}
            sections[section].append(entry)
            continue
        if raw.startswith(".TQ"):
            if entry is not None:
                entry["head"] += " ;"
                entry["more"] = True
            continue
        if raw.startswith(".PP"):
            entry = None
            continue
        words = man_words(raw)
        if entry is None or not words:
            continue
        if entry["head"] is None or entry.pop("more", False):
            entry["head"] = (entry["head"] or "") + " " + words
        else:
            entry["body"].append(words)
    return {
        name: [(e["head"] or "", " ".join(e["body"])) for e in entries] for name, entries in sections.items()
    }


def flags_in(head):
    return set(re.findall(r"--[a-z0-9][a-z0-9-]*", head))


def entry_for(entries, flag):
    for head, body in entries:
        if flag in flags_in(head):
            return head + " " + body
    return None


def main():
    binary, source = sys.argv[1], Path(sys.argv[2])
    generate = help_of(binary, "generate")
    render = help_of(binary, "render")
    manual = (source / "packaging/ribbonfall.1").read_text()
    readme = (source / "README.md").read_text()
    page = json.loads((source / "web/src/lib/engine-tables.json").read_text())

    targets = listed(generate, "The file's format: ", " (default")
    videos = listed(render, "The video's format: ", " (default")
    comments = listed(generate, "Read FILE as ", " (default")
    gen_options = options_of(generate)
    ren_options = options_of(render)

    sections = man_entries(manual)
    gen_man = sections.get("Options of ribbonfall generate", [])
    ren_man = sections.get("Options of ribbonfall render", [])
    if not gen_man or not ren_man:
        fail("the manual page has no section of generate's or render's options")
    description = " ".join(man_words(line) for line in manual.split(".SH OPTIONS")[0].splitlines())

    # Options: the manual describes each option the help lists, and no other.
    for flag in gen_options:
        if flag not in ("--help",) and entry_for(gen_man, flag) is None:
            fail(f"the manual page does not describe generate's {flag}")
    for head, _ in gen_man:
        for flag in flags_in(head) - set(gen_options):
            fail(f"the manual page describes generate's {flag}, which the help does not list")
    for flag in ren_options:
        if flag != "--help" and entry_for(ren_man, flag) is None and entry_for(gen_man, flag) is None:
            fail(f"the manual page does not describe render's {flag}")
    for head, _ in ren_man:
        for flag in flags_in(head) - set(ren_options):
            fail(f"the manual page describes render's {flag}, which the help does not list")

    # Defaults: each one the help names is the manual's.
    for flag, line in gen_options.items():
        default = default_of(line)
        entry = entry_for(gen_man, flag)
        shown = r"(?<![\w.:])" + re.escape(default or "") + r"(?![\w:]|\.\d)"
        if default and entry is not None and not re.search(shown, entry):
            fail(f"generate --help gives {flag} the default {default!r}; the manual page does not")

    # Formats: each table's every name in the manual's list of it, the README's and the page's menu.
    def every(names, text, where, what, form="{}"):
        for name in names:
            if not re.search(r"(?<![\w-])" + re.escape(form.format(name)) + r"(?![\w-])", text):
                fail(f"{where} does not name the {what} {name}")

    every(targets, entry_for(gen_man, "--to") or "", "the manual's --to", "timeline format")
    every(targets, description, "the manual's description", "timeline format", ".{}")
    every(targets, readme, "the README's table of --to", "timeline format", "| `{0}` | `.{0}` |")
    every(videos, entry_for(ren_man, "--format") or "", "the manual's render --format", "video format")
    every(videos, readme, "the README", "video format", "`{}`")
    for section, entries in (("generate", gen_man), ("render", ren_man)):
        every(comments, entry_for(entries, "--import-format") or "", f"the manual's {section} --import-format",
              "comment format")
    every(comments, readme, "the README's table of --import-format", "comment format", "| `{}` |")

    for key, names in (("timeline_formats", targets), ("video_formats", videos), ("comment_formats", comments)):
        menu = [row["id"] for row in page.get(key, [])]
        if menu != names:
            fail(f"the page's {key} menu {menu} is not the help's {names}")
    for key, row in page.get("fields", {}).items():
        if row.get("option") and row["option"] not in gen_options:
            fail(f"the page names {row['option']} for {key}; generate --help has no such option")
    frame = gen_options.get("--frame", "")
    every(page.get("frame_presets", {}).keys(), frame, "generate --help's --frame", "frame preset")
    every(page.get("frame_presets", {}).keys(), entry_for(gen_man, "--frame") or "", "the manual's --frame",
          "frame preset")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
