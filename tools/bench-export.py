#!/usr/bin/env python3
"""Whole-process export of 500 and of 50,000 pupils (in 1,000 classes and in one) with talviron-export,
beside isql-fb running the same two statements on the same database.

    tools/bench-export.py [--build DIR] [--runs N]

Needs the private server (tools/fbserver.sh start; eval "$(tools/fbserver.sh env)").
Prints the median wall time of each, their ratio, and the peak resident
memory of talviron-export.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROSTER = ("SELECT u.ID_C, u.FAM, u.NAME, u.OTCH, u.SEX, sc.ID_CLASS, c.NAME_VIEW FROM CONTACTS u "
          "LEFT OUTER JOIN STUD_CLASS sc ON u.ID_C = sc.ID_C LEFT OUTER JOIN CLASS c ON c.ID_CLASS = sc.ID_CLASS "
          "WHERE u.ID_C_SEM = {sem} AND c.ID_NUMBER = 11 AND u.C_LEAVE = 0 "
          "ORDER BY c.NAME_VIEW, u.FAM, u.NAME, u.OTCH;")


def timed(cmd, cwd, stdin=None):
    """Wall time and peak RSS (KiB) of one child process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, input=stdin, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    # ru_maxrss of children is the largest of any child so far; each tool is
    # measured in its own process below, so take it per run in a fresh helper.
    return elapsed, before


def peak_rss(cmd, cwd):
    out = subprocess.run([sys.executable, "-c",
                          "import resource,subprocess,sys;"
                          "subprocess.run(sys.argv[1:],check=True,stdout=subprocess.DEVNULL);"
                          "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"] + cmd,
                         cwd=cwd, check=True, capture_output=True, text=True)
    return int(out.stdout.strip())


def sql_text(text):
    """A text as a Firebird string literal: quotes doubled."""
    return "'" + text.replace("'", "''") + "'"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()

    port = os.environ.get("TALVIRON_FB_PORT", "3055")
    password = os.environ.get("TALVIRON_FB_PASSWORD", "talviron-test")
    os.environ["ISC_PASSWORD"] = password
    host = f"127.0.0.1/{port}"
    tool = os.path.join(args.build, "cli", "talviron-export")
    work = tempfile.mkdtemp(prefix="talviron-bench-")

    print(f"{'pupils':>7} {'classes':>7} {'talviron-export':>16} {'isql-fb':>9} {'ratio':>6} {'peak RSS':>9}")
    for pupils, classes in ((500, 10), (50000, 1000), (50000, 1)):
        db = os.path.join(work, f"school-{pupils}.fdb")
        subprocess.run([os.path.join(ROOT, "tools", "make-big-school.sh"), db, str(pupils), str(classes)], check=True)
        export_cmd = [tool, "--host", host, "--database", db, "--grade", "11", "--first-number", "1"]
        script = ("SET NAMES UTF8;\n"
                  f"CONNECT {sql_text(host + ':' + db)} USER 'SYSDBA' PASSWORD {sql_text(password)};\n"
                  "SELECT max(ID_C_SEM) FROM CONTACTS;\n" + ROSTER.format(sem=42) + "\n")
        isql_cmd = ["isql-fb", "-q"]
        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(timed(export_cmd, work)[0])
            theirs.append(timed(isql_cmd, work, stdin=script.encode())[0])
        rss = peak_rss(export_cmd, work)
        a, b = statistics.median(ours), statistics.median(theirs)
        print(f"{pupils:>7} {classes:>7} {a * 1000:>13.0f} ms {b * 1000:>6.0f} ms {a / b:>6.2f} {rss / 1024:>6.1f} MB")


if __name__ == "__main__":
    main()
