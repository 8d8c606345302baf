#!/usr/bin/env python3
"""What the comparison with the previous file costs a whole export: the same
generated school exported with talviron-export into three folders, one run
of each per round, in turns:

  none     no previous file (removed before each run): nothing to compare;
  same     the previous file is this export's own: compared, nothing changed;
  changed  a previous file with CHANGES pupils changed every way the
           comparison tells apart (added, removed, renamed in place, sex,
           moved), numbered afresh as an export numbers them; made by this
           script, so no record of it: pupils are known by names;
  hostile  with --hostile-mb N: a previous file of N MB that no export
           wrote, every pupil of it with long names of their own (the most
           the comparison can be made to keep), up to the most pupils it
           reads back;
  junk     with --junk-classes N: the export's own file followed by N
           classes of one pupil each that no export wrote (every list of
           classes the comparison tells as long as it can be made).

    tools/bench-compare.py [--build DIR] [--runs N] [--databases DIR]
                           [--pupils P] [--classes C] [--changes N] [--save-previous FILE]
                           [--hostile-mb N] [--junk-classes N] [--save-junk FILE]

Needs the private server (tools/fbserver.sh start; eval "$(tools/fbserver.sh env)"),
an optimised build (RelWithDebInfo or Release) and GNU time, like
tools/bench-export.py, whose helpers it uses. Prints per folder the median
wall time, its ratio to "none" (median of the per-round ratios) and the
largest peak RSS, and the line talviron-export printed for the changes.
--save-previous keeps the changed previous file, --save-junk the one with
junk classes, for bench_findings_window.
"""
import argparse
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
spec = importlib.util.spec_from_file_location("bench_export", os.path.join(ROOT, "tools", "bench-export.py"))
bench_export = importlib.util.module_from_spec(spec)
spec.loader.exec_module(bench_export)


def changed_previous(document, changes):
    """The export's document with about `changes` pupils changed, spread over
    the whole file, positions and numbers laid out again as an export would."""
    classes = list(document.items())
    pupils = [(key, pupil) for key, members in classes for pupil in members.values()]
    step = max(len(pupils) // changes, 1)
    kept = []
    for i, (key, pupil) in enumerate(pupils):
        kind = (i // step) % 5 if i % step == 0 else None
        if kind == 0:
            continue  # the new export adds this one
        pupil = dict(pupil)
        if kind == 1:
            kept.append((key, dict(pupil, prizv=pupil["prizv"] + "-Стара")))  # renamed in place
        elif kind == 2:
            kept.append((key, dict(pupil, sex="1" if pupil["sex"] == "2" else "2")))
        elif kind == 3:
            other = classes[(classes.index((key, document[key])) + 1) % len(classes)][0]
            kept.append((other, pupil))  # the new export has it in `key`: moved
            continue
        else:
            kept.append((key, pupil))
        if kind == 4:
            kept.append((key, dict(pupil, prizv="Вибула-" + str(i))))  # the new export removes this one
    grouped = {key: [] for key, _ in classes}
    for key, pupil in kept:
        grouped[key].append(pupil)
    first = int(pupils[0][1]["rnum"])
    out, number = {}, first
    for key, members in grouped.items():
        out[key] = {}
        for position, pupil in enumerate(members, 1):
            out[key][str(position)] = dict(pupil, rnum=str(number))
            number += 1
    return json.dumps(out, ensure_ascii=False, separators=(",", ":"))


def hostile_previous(path, megabytes):
    """About `megabytes` MB of pupils whose names are all different and long,
    in classes of 30, written a class at a time."""
    limit = megabytes * 1024 * 1024
    written, i = 0, 0
    with open(path, "w", encoding="utf-8") as f:
        f.write("{")
        while written < limit:
            if i:
                f.write(",")
            members = []
            for position in range(1, 31):
                n = i * 30 + position
                members.append(f'"{position}":{{"prizv":"Прізвище{n:09d}{"я" * 40}","uname":"Ім{n:09d}{"ю" * 20}",'
                               f'"pobat":"Побатькові{n:09d}","sex":"{1 + n % 2}","rnum":"{n}"}}')
            piece = f'"Клас-{i:06d}":{{' + ",".join(members) + "}"
            f.write(piece)
            written += len(piece.encode("utf-8"))
            i += 1
        f.write("}")
    return os.path.getsize(path)


def junk_previous(path, export, classes):
    """The export's own file, then `classes` classes of one pupil each, every
    one of them gone from the next export."""
    with open(export, "rb") as f:
        own = f.read().decode("utf-8")
    own = own.rstrip()
    assert own.endswith("}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(own[:-1])
        for i in range(classes):
            f.write(f',"Сміття-{i:07d}":{{"1":{{"prizv":"Зайвий{i:07d}","uname":"Учень","pobat":"Іванович",'
                    f'"sex":"1","rnum":"{1000000 + i}","seriya":"AB"}}}}')
        f.write("}")
    return os.path.getsize(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=9, help="rounds")
    ap.add_argument("--databases", help="folder for the generated school, reused when already there")
    ap.add_argument("--pupils", type=int, default=50000)
    ap.add_argument("--classes", type=int, default=400)
    ap.add_argument("--changes", type=int, default=2500, help="pupils changed in the previous file")
    ap.add_argument("--save-previous", help="keep a copy of the changed previous file here")
    ap.add_argument("--hostile-mb", type=int, default=0, help="also a hostile previous file of this many MB")
    ap.add_argument("--junk-classes", type=int, default=0,
                    help="also the export's own file followed by this many one-pupil classes")
    ap.add_argument("--save-junk", help="keep a copy of the file with junk classes here")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)

    host, tool = bench_export.server_and_tool("bench-compare", args.build)
    work = tempfile.mkdtemp(prefix="talviron-bench-compare-")
    databases = args.databases or work
    os.makedirs(databases, exist_ok=True)
    db = os.path.join(databases, f"school-{args.pupils}-{args.classes}.fdb")
    if not os.path.exists(db):
        subprocess.run([os.path.join(ROOT, "tools", "make-big-school.sh"), db, str(args.pupils), str(args.classes)],
                       check=True)

    # The records the export keeps of its files: here, not in the user's own.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    names = ("none", "same", "changed") + (("hostile",) if args.hostile_mb else ()) + \
        (("junk",) if args.junk_classes else ())
    folders = {name: os.path.join(work, name) for name in names}
    for folder in folders.values():
        os.makedirs(folder)
    cmd = [tool, "--host", host, "--database", db, "--grade", "11", "--first-number", "1", "--series", "AB"]
    target = lambda name: os.path.join(folders[name], "11students.json")
    bench_export.run(cmd + ["--output-dir", folders["same"]], work)
    with open(target("same"), encoding="utf-8") as f:
        document = json.load(f)
    previous = os.path.join(work, "previous.json")
    with open(previous, "w", encoding="utf-8") as f:
        f.write(changed_previous(document, args.changes))
    if args.save_previous:
        shutil.copyfile(previous, args.save_previous)
    hostile = os.path.join(work, "hostile.json")
    if args.hostile_mb:
        size = hostile_previous(hostile, args.hostile_mb)
        print(f"hostile previous file: {size / 1e6:.0f} MB")
    junk = os.path.join(work, "junk.json")
    if args.junk_classes:
        size = junk_previous(junk, target("same"), args.junk_classes)
        print(f"previous file with {args.junk_classes} junk classes: {size / 1e6:.0f} MB")
        if args.save_junk:
            shutil.copyfile(junk, args.save_junk)

    def prepare(name):
        if name == "none" and os.path.exists(target(name)):
            os.remove(target(name))
        elif name == "changed":
            shutil.copyfile(previous, target(name))
        elif name == "hostile":
            shutil.copyfile(hostile, target(name))
        elif name == "junk":
            shutil.copyfile(junk, target(name))

    def summary(name):
        done = subprocess.run(cmd + ["--output-dir", folders[name]], capture_output=True)
        lines = [l for l in done.stderr.decode(errors="replace").splitlines() if "попередн" in l.lower()]
        return lines[-1] if lines else "(no comparison)"

    times = {name: [] for name in folders}
    ratios = {name: [] for name in folders}
    rss = {name: 0 for name in folders}
    print(f"load average before: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
    order = list(folders)
    for i in range(args.runs):
        rotated = order[i % len(order):] + order[:i % len(order)]
        round_times = {}
        for name in rotated:
            prepare(name)
            elapsed, peak, out = bench_export.run(cmd + ["--output-dir", folders[name]], work)
            if f"({args.pupils} pupils)" not in out:
                sys.exit(f"bench-compare: the export into {name} did not write {args.pupils} pupils")
            round_times[name] = elapsed
            times[name].append(elapsed)
            rss[name] = max(rss[name], peak)
        for name in folders:
            ratios[name].append(round_times[name] / round_times["none"])
    print(f"{args.pupils} pupils, {args.classes} classes, {args.runs} rounds")
    print(f"{'previous':>9} {'median':>9} {'/ none':>7} {'peak RSS':>9} {'- none':>8}")
    for name in folders:
        print(f"{name:>9} {statistics.median(times[name]) * 1000:>6.0f} ms {statistics.median(ratios[name]):>7.3f} "
              f"{rss[name] / 1024:>6.1f} MB {(rss[name] - rss['none']) / 1024:>5.1f} MB")
    for name in [n for n in ("changed", "hostile", "junk") if n in folders]:
        prepare(name)
        print(f"{name}: {summary(name)}")
    if args.junk_classes:
        # --changes: every list bounded, whatever the previous file holds.
        prepare("junk")
        elapsed, peak, _ = bench_export.run(cmd + ["--output-dir", folders["junk"], "--changes"], work)
        prepare("junk")
        done = subprocess.run(cmd + ["--output-dir", folders["junk"], "--changes"], capture_output=True)
        lines = done.stderr.decode(errors="replace").splitlines()
        print(f"junk --changes: {elapsed * 1000:.0f} ms, {peak / 1024:.1f} MB, {len(lines)} lines on stderr")
    print(f"load average after: {os.getloadavg()[0]:.2f}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
