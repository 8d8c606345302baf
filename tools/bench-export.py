#!/usr/bin/env python3
"""Whole-process exports of generated schools with talviron-export, each run
paired with the floor: tools/bench-floor.c, a minimal C client that attaches
with the same login, runs the same two statements with the same bound
parameters and fetches every row, reading the text columns in the character
set they are stored in (as talviron-export does), and does nothing else.

    tools/bench-export.py [--build DIR] [--runs N] [--databases DIR] [--sizes P:C,...] [--utf8-floor]
                          [--quick-exit-floor]

Needs the private server (tools/fbserver.sh start; eval "$(tools/fbserver.sh env)")
and an optimised build (RelWithDebInfo or Release) of talviron-export.
The programs alternate in one loop, the first of each round taking turns,
so load on the machine hits them alike. Every timed export replaces its own
previous file (one untimed export first makes it), reading and comparing it
as a school's next export does. Prints per size the medians of the wall
times and of the per-pair ratio talviron-export / floor, and the peak
resident memory (largest of all runs) of both; then the resident memory of
talviron-export --version. --utf8-floor adds a second floor to each round,
one that asks the server for UTF8 and so has it convert every text, and
its median and the export's ratio to it. --quick-exit-floor adds one that
ends right after its detach, without the client library's shutdown at exit
(a fixed 50 ms sleep), as talviron-export does on Linux: the ratio to it is
what the export's own work costs beyond the floor's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(cmd, cwd):
    """Wall time (s), peak RSS (KiB) and stdout of one child process."""
    # Peak RSS through GNU time: a child forked from Python keeps Python's
    # resident size as its own high-water mark across exec, so wait4's
    # ru_maxrss would report at least that; time's own child starts small.
    with tempfile.NamedTemporaryFile("r") as rss:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + cmd, cwd=cwd, capture_output=True)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"bench-export: {cmd[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return elapsed, int(rss.read().split()[-1]), done.stdout.decode(errors="replace")


def build_floor(build):
    floor = os.path.join(build, "bench-floor")
    source = os.path.join(ROOT, "tools", "bench-floor.c")
    if not os.path.exists(floor) or os.path.getmtime(floor) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-I/usr/include/firebird", source, "-lfbclient", "-o", floor], check=True)
    return floor


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def server_and_tool(name, build):
    """The private server's host (its login put into the environment) and
    the build's talviron-export, once GNU time and an optimised build are
    there; exits naming `name` when not."""
    if not os.path.exists("/usr/bin/time"):
        sys.exit(f"{name}: needs GNU time (apt-get install time)")
    if build_type(build) not in ("Release", "RelWithDebInfo"):
        sys.exit(f"{name}: {build} is not an optimised build (Release or RelWithDebInfo)")
    port = os.environ.get("TALVIRON_FB_PORT", "3055")
    os.environ["ISC_USER"] = "SYSDBA"
    os.environ["ISC_PASSWORD"] = os.environ.get("TALVIRON_FB_PASSWORD", "talviron-test")
    return f"127.0.0.1/{port}", os.path.join(build, "cli", "talviron-export")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=7, help="pairs per size")
    ap.add_argument("--databases", help="folder for the generated schools, reused when already there")
    ap.add_argument("--sizes", default="600:12,50000:400,200000:1000", help="pupils:classes,...")
    ap.add_argument("--utf8-floor", action="store_true", help="also time the floor that asks for UTF8")
    ap.add_argument("--quick-exit-floor", action="store_true",
                    help="also time the floor that ends without the client library's shutdown")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)

    host, tool = server_and_tool("bench-export", args.build)
    floor = build_floor(args.build)
    work = tempfile.mkdtemp(prefix="talviron-bench-")
    # The records the export keeps of its files: here, not in the user's own.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    databases = args.databases or work
    os.makedirs(databases, exist_ok=True)

    print(f"load average before: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
    header = (f"{'pupils':>7} {'classes':>7} {'talviron-export':>15} {'floor':>9} {'ratio':>6} "
              f"{'peak RSS':>9} {'floor RSS':>9}")
    if args.utf8_floor:
        header += f" {'UTF8 floor':>10} {'ratio':>6}"
    if args.quick_exit_floor:
        header += f" {'quick floor':>11} {'ratio':>6}"
    print(header)
    for size in args.sizes.split(","):
        pupils, classes = (int(x) for x in size.split(":"))
        db = os.path.join(databases, f"school-{pupils}-{classes}.fdb")
        if not os.path.exists(db):
            subprocess.run([os.path.join(ROOT, "tools", "make-big-school.sh"), db, str(pupils), str(classes)],
                           check=True)
        # A folder of each size's own, with the export's own previous file
        # in it before the first timed run: every timed export reads and
        # compares the file it replaces, as a school's next export does.
        out = os.path.join(work, f"out-{pupils}")
        os.makedirs(out)
        export_cmd = [tool, "--host", host, "--database", db, "--grade", "11", "--first-number", "1",
                      "--series", "AB", "--output-dir", out]
        commands = {"ours": export_cmd, "floor": [floor, f"{host}:{db}", "11"]}
        if args.utf8_floor:
            commands["utf8"] = [floor, "--utf8", f"{host}:{db}", "11"]
        if args.quick_exit_floor:
            commands["quick"] = [floor, "--quick-exit", f"{host}:{db}", "11"]
        run(export_cmd, work)
        times = {name: [] for name in commands}
        ratios = {name: [] for name in commands if name != "ours"}
        rss = {name: 0 for name in commands}
        order = list(commands)
        for i in range(args.runs):
            rotated = order[i % len(order):] + order[:i % len(order)]
            round_ = {name: run(commands[name], work) for name in rotated}
            for name, (elapsed, peak, stdout) in round_.items():
                if name == "ours":
                    if f"({pupils} pupils)" not in stdout:
                        sys.exit(f"bench-export: talviron-export did not write {pupils} pupils")
                elif int(stdout.strip()) != pupils:
                    sys.exit(f"bench-export: the floor did not read {pupils} pupils")
                times[name].append(elapsed)
                rss[name] = max(rss[name], peak)
            for name in ratios:
                ratios[name].append(round_["ours"][0] / round_[name][0])
        line = (f"{pupils:>7} {classes:>7} {statistics.median(times['ours']) * 1000:>12.0f} ms "
                f"{statistics.median(times['floor']) * 1000:>6.0f} ms {statistics.median(ratios['floor']):>6.2f} "
                f"{rss['ours'] / 1024:>6.1f} MB {rss['floor'] / 1024:>6.1f} MB")
        if args.utf8_floor:
            line += f" {statistics.median(times['utf8']) * 1000:>7.0f} ms {statistics.median(ratios['utf8']):>6.2f}"
        if args.quick_exit_floor:
            line += f" {statistics.median(times['quick']) * 1000:>8.0f} ms {statistics.median(ratios['quick']):>6.2f}"
        print(line, flush=True)
    print(f"talviron-export --version: {run([tool, '--version'], work)[1] / 1024:.1f} MB peak RSS")
    print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
