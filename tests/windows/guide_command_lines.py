#!/usr/bin/env python3
"""Every command line of the packaged guide (ПРОЧИТАЙ.txt), for one copy of
the program, as tools/windows-tests.sh runs it under Wine:

    guide_command_lines.py GUIDE COPY DATABASE

COPY is "zip" (unpacked into C:\\) or "installed" (the MSI's
C:\\Program Files\\TALVIRON). DATABASE replaces the guide's example
`--database "D:\\VELINOR\\SCHOOL.FDB"` (the test's --host and --database).
Prints one line per command, tab-separated:

    HOW  FOLDER  COMMAND  GRADE  SERIES  FIRST

HOW is "console" (typed into cmd: run as `cmd.exe /s /c "LINE"`), "task"
(Task Scheduler: program and arguments joined, run in its working folder),
"help" or "msiexec" (typed into cmd, in FOLDER); FOLDER is the working
folder (empty for msiexec: the folder holding the MSI); GRADE, SERIES and
FIRST are what an export line asks for ("-" where none), so that the test
can export the same with the Linux program. Exits 1 when the guide holds a
command line of a shape this script does not know: a new line in the guide
must be run by the tests too.
"""

import re
import sys

EXAMPLE = '--database "D:\\VELINOR\\SCHOOL.FDB"'
ZIP_PREFIX = "C:\\talviron-"
INSTALLED = "C:\\Program Files\\TALVIRON"
PROGRAM = "Програма або сценарій:"
ARGUMENTS = "Додати аргументи:"
WORKING = "Робоча папка:"


def copy_of(text):
    if INSTALLED in text:
        return "installed"
    if ZIP_PREFIX in text:
        return "zip"
    return None


def export_args(line):
    def option(name, default):
        m = re.search(r"--" + name + r" (\"[^\"]*\"|\S+)", line)
        return m.group(1).strip('"') if m else default
    series = option("series", "-")
    return option("grade", "11"), series if series else "-", option("first-number", "0")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    guide, wanted, database = sys.argv[1:]
    text = open(guide, encoding="utf-8-sig").read().replace("\r\n", "\n")
    lines = [line.strip() for line in text.split("\n")]
    out, unknown = [], []
    program = working = None
    for line in lines:
        if line.startswith(PROGRAM):
            program = line[len(PROGRAM):].strip()
            continue
        if WORKING in line:
            working = line.split(WORKING, 1)[1].strip()
            continue
        if line.startswith(ARGUMENTS):
            arguments = line[len(ARGUMENTS):].strip()
            command = f"{program} {arguments}"
            if copy_of(command) == wanted:
                out.append(["task", None, command])
            elif copy_of(command) is None:
                unknown.append(line)
            continue
        for m in re.finditer(r"talviron-export\.exe (--help|/\?)", line):
            out.append(["help", None, m.group(0)])
        if line.startswith("msiexec "):
            if wanted == "installed":
                out.append(["msiexec", "", line])
            continue
        if "talviron-export.exe" in line and (line.startswith("C:\\") or line.startswith('"C:\\')):
            if copy_of(line) == wanted:
                out.append(["console", "", line])
            elif copy_of(line) is None:
                unknown.append(line)
    if unknown:
        sys.exit("guide_command_lines.py: the guide has command lines of no known copy:\n" + "\n".join(unknown))
    if not working:
        sys.exit("guide_command_lines.py: the guide names no working folder for Task Scheduler")
    folder = INSTALLED if wanted == "installed" else next(
        re.search(r"C:\\talviron-[^\\ \"]*", c).group(0) for how, _, c in out if copy_of(c) == "zip")
    for row in out:
        how, where, command = row
        if how == "task":
            row[1] = working
        elif how == "help":
            row[1] = folder
        elif how == "console":
            row[1] = "C:\\"
        if EXAMPLE not in command and how in ("task", "console"):
            sys.exit(f"guide_command_lines.py: an export line without the example database: {command}")
        row[2] = command.replace(EXAMPLE, database)
        row.extend(export_args(command) if how in ("task", "console") else ("-", "-", "-"))
        print("\t".join(row))
    if not any(r[0] == "task" for r in out) or not any(r[0] == "console" for r in out):
        sys.exit(f"guide_command_lines.py: the guide lacks a console or a Task Scheduler line for the {wanted} copy")


if __name__ == "__main__":
    main()
