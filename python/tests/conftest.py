"""What the package's tests share: the sample folder, folders written on the
spot, and the skarvel program (SKARVEL_PROGRAM) to compare with.

Run by ctest with PYTHONPATH naming the build tree's python folder,
SKARVEL_PROGRAM the built program and SKARVEL_SOURCE_DIR the repository.
"""
import csv
import datetime as dt
import io
import os
import shutil
import subprocess

import pytest

SOURCE_DIR = os.environ.get("SKARVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.path.abspath(os.environ["SKARVEL_PROGRAM"]) if os.environ.get("SKARVEL_PROGRAM") else ""
SAMPLE = os.path.join(SOURCE_DIR, "examples", "unit1")

TABLE = "2016-06-01\n101,Boiler temperature\n102,Boiler pressure\n103,Feed pump\n"


def hex_time(text):
    """The record time of a log line: seconds from 1970 as they stand, in hex."""
    moment = dt.datetime.fromisoformat(text)
    return "%08X" % ((moment - dt.datetime(1970, 1, 1)) // dt.timedelta(seconds=1))


def write_log(folder, name, lines, release_date="2016-06-01"):
    """A log file of (time text, tag id, value) records or raw line texts."""
    path = os.path.join(folder, name)
    body = "".join(line if isinstance(line, str) else f"{hex_time(line[0])},{line[1]},{line[2]}\n"
                   for line in lines)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(f"Test unit\n{release_date}\nTime,TagID,Value\n{body}")
    return path


def make_folder(parent, name="unit", table=TABLE):
    folder = os.path.join(str(parent), name)
    os.mkdir(folder)
    if table is not None:
        with open(os.path.join(folder, "TagNameIDTable.csv"), "w", encoding="utf-8") as f:
            f.write(table)
    return folder


@pytest.fixture
def sample(tmp_path):
    """A copy of the sample folder that a test may change."""
    folder = os.path.join(str(tmp_path), "unit1")
    shutil.copytree(SAMPLE, folder)
    return folder


def program(*args, cwd=None):
    """The program's status, stdout (bytes) and stderr (text)."""
    if not PROGRAM:
        pytest.skip("SKARVEL_PROGRAM is not set")
    done = subprocess.run([PROGRAM, *args], cwd=cwd, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "backslashreplace")


def program_records(*args, cwd=None):
    """The records `skarvel read` prints as (file, time, tag, value) rows of
    str, bytes decoded as os.fsdecode does, and its warning lines."""
    status, out, err = program("read", *args, cwd=cwd)
    assert status in (0, 1), err  # 1: a file of the window was not read
    rows = list(csv.reader(io.StringIO(out.decode("utf-8", "surrogateescape"), newline="")))
    assert rows[0] == ["file", "time", "tag", "value"]
    warnings = [line[len("skarvel: warning: "):] for line in err.splitlines() if line.startswith("skarvel: warning: ")]
    return [tuple(row) for row in rows[1:]], warnings


def frame_records(frame):
    """A frame's rows in the program's (file, time, tag, value) form."""
    times = frame["time"].dt.strftime("%Y-%m-%dT%H:%M:%S")
    return list(zip(frame["file"].astype(object), times, frame["tag"].astype(object), frame["value"]))
