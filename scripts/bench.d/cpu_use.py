#!/usr/bin/env python3
"""Runs a command (the load) and reports the CPU time each named part of a
set-up used meanwhile, as CPUs busy on average: the benchmark shows with it
which part was the limit. A part is a list of root processes; each counts
with every process below it (PostgreSQL's backends, nginx's workers).

  cpu_use.py OUT NAME=PID[,PID...]... -- COMMAND...

OUT gets one line "NAME CPUS USER SYS" per part, then "load CPUS USER SYS"
for the command itself (its children included).
"""
import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def stat_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    # The name may hold spaces and parentheses: fields follow the last ')'.
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]), int(fields[12])  # ppid, utime, stime


def snapshot():
    procs = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = stat_of(int(entry))
            if s:
                procs[int(entry)] = s
    return procs


def tree_times(procs, roots):
    children = {}
    for pid, (ppid, _, _) in procs.items():
        children.setdefault(ppid, []).append(pid)
    seen, todo = set(), [r for r in roots if r in procs]
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        todo.extend(children.get(pid, []))
    return {pid: procs[pid][1:] for pid in seen}


def main():
    args = sys.argv[1:]
    split = args.index("--")
    out, parts, command = args[0], args[1:split], args[split + 1:]
    groups = []
    for part in parts:
        name, _, pids = part.partition("=")
        groups.append((name, [int(p) for p in pids.split(",") if p]))
    before = snapshot()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.execvp(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    after = snapshot()
    wall = time.monotonic() - start
    with open(out, "w") as f:
        for name, roots in groups:
            a, b = tree_times(after, roots), tree_times(before, roots)
            # A process that went during the run counts for nothing.
            user = sum(t[0] - b.get(p, (0, 0))[0] for p, t in a.items()) / TICK
            sys_ = sum(t[1] - b.get(p, (0, 0))[1] for p, t in a.items()) / TICK
            f.write(f"{name} {(user + sys_) / wall:.2f} {user / wall:.2f} {sys_ / wall:.2f}\n")
        f.write(f"load {(usage.ru_utime + usage.ru_stime) / wall:.2f} {usage.ru_utime / wall:.2f} "
                f"{usage.ru_stime / wall:.2f}\n")
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
