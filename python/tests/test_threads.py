"""Threads reading at once: each gets what it gets alone."""
import os
import subprocess
import sys
import threading

import pandas as pd

import skarvel
from conftest import TABLE, make_folder

LINES = 4000


def fill(folder, tag_base):
    """Four files of LINES records, values telling folder, file and line apart."""
    start = 0x5758B180  # 2016-06-09 00:00:00
    for part in range(4):
        name = "2016-06-09-%02d-00-00_2016-06-09-%02d-00-00.csv" % (part * 6, part * 6 + 5)
        body = "".join("%08X,%d,%s-%d-%d\n" % (start + part * 21600 + i, 101 + (i + tag_base) % 3, folder[-1], part, i)
                       for i in range(LINES))
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("Test\n2016-06-01\nTime,TagID,Value\n" + body)


def test_threads_reading_different_folders_and_the_same_one(tmp_path):
    folders = [make_folder(tmp_path, f"unit{i}", TABLE) for i in range(3)]
    for i, folder in enumerate(folders):
        fill(folder, i)
    alone = {folder: skarvel.Folder(folder).read("2016-06-09T00:00", "2016-06-10T00:00") for folder in folders}
    assert all(len(frame) == 4 * LINES for frame in alone.values())

    results, errors = [], []

    def reader(folder, rounds):
        try:
            unit = skarvel.Folder(folder)
            for _ in range(rounds):
                results.append((folder, unit.read("2016-06-09T00:00", "2016-06-10T00:00")))
                results.append((folder + ":files", unit.files()))
        except BaseException as error:  # noqa: B902 - every failure is reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=reader, args=(folder, 3)) for folder in folders + folders[:1]]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=300)
    assert not errors and not any(thread.is_alive() for thread in threads)
    assert len(results) == 2 * 3 * len(threads)
    for key, result in results:
        if key.endswith(":files"):
            assert result == skarvel.Folder(key[:-len(":files")]).files()
        else:
            pd.testing.assert_frame_equal(result, alone[key])


def test_the_library_is_found_from_the_module_or_named_in_skarvel_library(tmp_path):
    """SKARVEL_LIBRARY names the library; without it the module finds its own."""
    env = {k: v for k, v in os.environ.items() if k != "SKARVEL_LIBRARY"}
    code = "import skarvel, sys; sys.stdout.write(skarvel.Folder(sys.argv[1]).release_date)"
    sample = os.path.join(os.environ.get("SKARVEL_SOURCE_DIR", "."), "examples", "unit1")
    done = subprocess.run([sys.executable, "-c", code, sample], env=env, capture_output=True, text=True,
                          cwd=str(tmp_path), timeout=120)
    assert (done.returncode, done.stdout) == (0, "2016-06-01"), done.stderr
    missing = str(tmp_path / "libnone.so")
    done = subprocess.run([sys.executable, "-c", code, sample], env={**env, "SKARVEL_LIBRARY": missing},
                          capture_output=True, text=True, cwd=str(tmp_path), timeout=120)
    assert done.returncode != 0
    assert "ImportError: cannot load the library (give its path in SKARVEL_LIBRARY): " + missing in done.stderr
