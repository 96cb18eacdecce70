"""The Python package's figures, each measured beside its peer in one run:

- Folder.read of a 5,000,000-line log file against the C++ host loop over the
  same file (skarvel_read_log), and against the pandas script a user would
  write (read_csv of the log file, merge with the tag table, to_datetime);
- the frame's memory per record;
- skarvel.dask.read of a folder of 240 files of 100,000 lines on 4
  single-threaded worker processes against 1;
- the Dask graph of a folder of 100,000 small files: the time to build it and
  its task count.

  /usr/bin/python3 bench/python_bench.py --build build/bench --data-dir /tmp [--quick]

scripts/bench runs it after the library's suite. The data goes into a fresh
folder under --data-dir and is removed at the end.
"""

from __future__ import annotations

import argparse
import gc
import os
import shutil
import subprocess
import sys
import tempfile
import time
from datetime import datetime


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the build folder (bench preset)")
    parser.add_argument("--data-dir", default=tempfile.gettempdir())
    parser.add_argument("--quick", action="store_true", help="smaller data, for trying the script")
    parser.add_argument("--repetitions", type=int, default=3, help="the fastest of this many runs counts")
    return parser.parse_args()


ARGUMENTS = parse_arguments()
BUILD = os.path.abspath(ARGUMENTS.build)
sys.path.insert(0, os.path.join(BUILD, "python"))
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.join(BUILD, "python"), os.environ.get("PYTHONPATH")]))

import pandas as pd  # noqa: E402

import skarvel  # noqa: E402
import skarvel.dask  # noqa: E402

if ARGUMENTS.quick:
    BIG_LINES, DASK_FILES, DASK_LINES, SMALL_FILES = 500_000, 48, 50_000, 10_000
else:
    BIG_LINES, DASK_FILES, DASK_LINES, SMALL_FILES = 5_000_000, 240, 100_000, 100_000
SMALL_LINES = 10
TAGS = 500
WINDOW = (datetime(2000, 1, 1), datetime(2100, 1, 1))


def progress(text):
    print(text, file=sys.stderr, flush=True)


def generate(folder, files, lines):
    subprocess.run(
        [os.path.join(BUILD, "bench", "skarvel_generate_logs"), folder, str(files), str(lines), str(TAGS)], check=True
    )
    # Written back to the disk before anything is timed: the kernel writing
    # the files out during the first runs slows them.
    os.sync()


def fastest(function, repetitions=ARGUMENTS.repetitions):
    """The least wall time of the runs, in seconds, and the last run's result."""
    best, result = float("inf"), None
    for _ in range(repetitions):
        result = None
        gc.collect()
        began = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - began)
    return best, result


def user_pandas_script(path, table):
    """What a user writes without skarvel: the log file and the table with
    read_csv, the names merged in, the hexadecimal times converted."""
    log = pd.read_csv(path, skiprows=3, header=None, names=["hex", "id", "value"], dtype={"id": str, "value": str})
    names = pd.read_csv(table, skiprows=1, header=None, names=["id", "tag"], dtype=str)
    frame = log.merge(names, on="id", how="left")
    frame["time"] = pd.to_datetime(frame["hex"].apply(lambda text: int(text, 16)), unit="s")
    frame["number"] = pd.to_numeric(frame["value"], errors="coerce")
    return frame[["time", "tag", "value", "number"]]


def dask_rate(folder, workers, repetitions, scratch):
    """Seconds for a count over every record of the folder on a cluster of
    this many single-threaded worker processes (the fastest of the runs)."""
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      local_directory=scratch) as cluster:
        with Client(cluster) as client:
            client.wait_for_workers(workers)

            def run():
                frame = skarvel.dask.read(folder, *WINDOW)
                return frame["number"].count().compute()

            run()  # workers import the package and warm up
            return fastest(run, repetitions)


def main():
    base = tempfile.mkdtemp(prefix="skarvel-pybench-", dir=ARGUMENTS.data_dir)
    rows = []
    try:
        cores = len(os.sched_getaffinity(0))
        progress(f"data folder: {base} ({os.cpu_count()} cores, {cores} usable)")
        big = os.path.join(base, "big")
        progress(f"generating a {BIG_LINES}-line log file")
        generate(big, 1, BIG_LINES)
        big_file = skarvel.Folder(big).files(*WINDOW)[0]
        subprocess.run(["cat", big_file], stdout=subprocess.DEVNULL, check=True)

        progress("host loop (skarvel_read_log)")
        reader = [os.path.join(BUILD, "bench", "skarvel_read_log"), big, big_file]
        loop_seconds, _ = fastest(lambda: subprocess.run(reader, stdout=subprocess.DEVNULL, check=True))
        progress("Folder.read")
        folder = skarvel.Folder(big)
        read_seconds, frame = fastest(lambda: folder.read(*WINDOW))
        records = len(frame)
        if records != BIG_LINES:
            raise SystemExit(f"Folder.read gave {records} records, not {BIG_LINES}")
        progress("the pandas script (once: it is slow)")
        pandas_seconds, user_frame = fastest(
            lambda: user_pandas_script(big_file, os.path.join(big, "TagNameIDTable.csv")), 1
        )
        if len(user_frame) != records or not (user_frame["time"].to_numpy() == frame["time"].to_numpy()).all():
            raise SystemExit("the pandas script read other records")
        shallow = frame.memory_usage(deep=False).sum() / records
        # Rows with the same value text share one str: count each object once
        # (memory_usage(deep=True) would count it at every row).
        texts = {id(text): sys.getsizeof(text) for text in frame["value"].to_numpy()}
        deep = shallow + sum(texts.values()) / records
        del user_frame, frame
        rows.append(("records/s, Folder.read, 5,000,000-line file" if not ARGUMENTS.quick else "records/s, Folder.read",
                     f"{records / read_seconds / 1e6:.2f} M", f"host loop: {records / loop_seconds / 1e6:.2f} M",
                     loop_seconds / read_seconds, ">= 0.5"))
        rows.append(("the same against the pandas script", f"{read_seconds:.2f} s",
                     f"pandas: {pandas_seconds:.2f} s", pandas_seconds / read_seconds, ">= 30"))
        rows.append(("frame memory per record", f"{deep:.1f} bytes",
                     f"columns alone: {shallow:.1f} bytes", None, f"{len(texts):,} value texts"))
        shutil.rmtree(big)

        progress(f"generating {DASK_FILES} files of {DASK_LINES} lines")
        many = os.path.join(base, "many")
        generate(many, DASK_FILES, DASK_LINES)
        subprocess.run(["sh", "-c", f"cat '{many}'/*.csv >/dev/null"], check=True)
        progress("dask, 1 worker")
        scratch = os.path.join(base, "dask")
        # More runs: four processes on a shared machine vary more than one.
        one, count_one = dask_rate(many, 1, ARGUMENTS.repetitions + 2, scratch)
        progress("dask, 4 workers")
        four, count_four = dask_rate(many, 4, ARGUMENTS.repetitions + 2, scratch)
        if count_one != count_four or count_one == 0:
            raise SystemExit("the clusters counted other numbers of records")
        partitions = skarvel.dask.read(many, *WINDOW).npartitions
        rows.append((f"Dask, {DASK_FILES} x {DASK_LINES:,} lines, 4 workers ({cores} cores)",
                     f"{DASK_FILES * DASK_LINES / four / 1e6:.2f} M records/s",
                     f"1 worker: {DASK_FILES * DASK_LINES / one / 1e6:.2f} M", one / four,
                     f">= 3 ({partitions} partitions)"))
        shutil.rmtree(many)

        progress(f"generating {SMALL_FILES} files of {SMALL_LINES} lines")
        small = os.path.join(base, "small")
        generate(small, SMALL_FILES, SMALL_LINES)
        progress("the graph of the small files")
        build_seconds, frame = fastest(lambda: skarvel.dask.read(small, *WINDOW))
        tasks = len(frame.__dask_graph__())
        rows.append((f"graph of {SMALL_FILES:,} small files", f"{build_seconds:.2f} s",
                     f"{tasks} tasks, {frame.npartitions} partitions", None, "seconds"))
    finally:
        shutil.rmtree(base, ignore_errors=True)

    print(f"\nSummary ({'quick' if ARGUMENTS.quick else 'full'} sizes; {os.cpu_count()} cores; "
          f"the fastest of {ARGUMENTS.repetitions} runs, of {ARGUMENTS.repetitions + 2} for Dask, "
          "the pandas script once)")
    print(f"{'figure':<48} {'measured':<22} {'baseline':<30} {'ratio':>7}  target")
    for figure, measured, baseline, ratio, target in rows:
        ratio_text = "-" if ratio is None else f"{ratio:.2f}"
        print(f"{figure:<48} {measured:<22} {baseline:<30} {ratio_text:>7}  {target}")


if __name__ == "__main__":
    main()
