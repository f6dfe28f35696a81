#!/usr/bin/python3
"""Runs one command and reports its peaks, for bench/bounds.

Usage: bounds_measure.py LIMIT_S CURL_LOG OUT -- CMD ARGS...

Runs CMD in a session of its own, its standard output to OUT, and kills it
and everything it started once LIMIT_S seconds have passed. Meanwhile, every
2 ms, it looks through the processes CMD started for files open in a private
folder (DIR/slots.XXXXXX/N) and sums the sizes of the files in each such
folder still there; the largest sum is the folder peak. Other runs' folders
in the same place are never counted: only folders that CMD's processes had
open. CURL_LOG is where the curl stand-in (bench/curl_peak.cc) appends the
peak memory of each curl run.

Prints one line of KEY=VALUE fields:
  wall_ms      the command's wall time
  peak_kib     the largest peak resident memory among CMD and every process
               it waited for (curl): getrusage(RUSAGE_CHILDREN) of this
               process, which waits for nothing else
  curl_kib     the largest peak of the curl runs (CURL_LOG), curl_runs their
               number
  program_kib  CMD's own peak: peak_kib when it exceeds curl's, otherwise
               the last VmHWM sampled (program_exact=0)
  folder_bytes the folder peak; folders the number of folders seen
  answer_bytes the size of OUT; exit the exit status (-9 when killed)
  left         folders still there after CMD ended (removed here)
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import time

limit = float(sys.argv[1])
curl_log, out = sys.argv[2], sys.argv[3]
cmd = sys.argv[5:]
FOLDER = re.compile(r"^(.*/slots\.[A-Za-z0-9]{6})/[0-9]+$")


def kids(pid):
    found = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                found += [int(x) for x in f.read().split()]
    except OSError:
        pass
    return found


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo += kids(p)
    return pids


def hwm_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def open_folders(pid):
    found = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                m = FOLDER.match(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:
                continue
            if m:
                found.add(m.group(1))
    except OSError:
        pass
    return found


def folder_bytes(path):
    total = 0
    try:
        with os.scandir(path) as entries:
            for entry in entries:
                try:
                    total += entry.stat(follow_symlinks=False).st_size
                except OSError:
                    pass
    except OSError:
        return None
    return total


try:
    os.unlink(curl_log)
except OSError:
    pass
folders, peak, program_hwm = set(), 0, 0
start = time.monotonic()
with open(out, "wb") as sink:
    proc = subprocess.Popen(cmd, stdout=sink, start_new_session=True)
killed = False
while proc.poll() is None:
    pids = tree(proc.pid)
    if time.monotonic() - start > limit:
        for p in pids:
            try:
                os.kill(p, 9)
            except OSError:
                pass
        killed = True
        proc.wait()
        break
    program_hwm = max(program_hwm, hwm_kib(proc.pid))
    for p in pids:
        folders |= open_folders(p)
    sizes = [b for b in map(folder_bytes, folders) if b is not None]
    peak = max(peak, sum(sizes))
    time.sleep(0.002)
wall_ms = (time.monotonic() - start) * 1000
peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

curl = []
try:
    with open(curl_log) as f:
        curl = [int(x) for x in f.read().split()]
except OSError:
    pass
curl_kib = max(curl, default=0)
exact = peak_kib > curl_kib
left = [d for d in folders if os.path.isdir(d)]
for d in left:
    shutil.rmtree(d, ignore_errors=True)
print("wall_ms=%.0f peak_kib=%d curl_kib=%d curl_runs=%d program_kib=%d program_exact=%d "
      "folder_bytes=%d folders=%d answer_bytes=%d exit=%d left=%d"
      % (wall_ms, peak_kib, curl_kib, len(curl), peak_kib if exact else program_hwm, int(exact),
         peak, len(folders), os.path.getsize(out), -9 if killed else proc.returncode, len(left)))
os.unlink(out)
