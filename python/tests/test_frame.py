"""The frame of a reading: exactly the records `skarvel read` prints, in its
columns and dtypes."""
import math
import os
import warnings

import numpy as np
import pandas as pd
import pytest

import skarvel
from conftest import SAMPLE, SOURCE_DIR, frame_records, make_folder, program_records, write_log

DTYPES = {"time": "datetime64[ns]", "tag": "category", "value": "object", "number": "float64", "file": "category"}

# (start, end, tags) as the program takes them and as given to Python.
WINDOWS = [
    ("2016-06-09T05:00", "2016-06-09T09:30", None),
    ("2016-06-09 12:00", "2016-06-10T00:00:00", None),  # a file of another table, skipped
    ("2016-06-08T00:00", "2016-06-11T00:00", ["Boiler temperature", "Füllstand"]),
    ("2016-06-09T06:00", "2016-06-09T06:00", ["Boiler pressure"]),  # both edges included
    ("2016-06-08T00:00", "2016-06-11T00:00", ["no such tag"]),
    ("2016-07-01T00:00", "2016-07-02T00:00", None),  # no file at all
]


def read_with_warnings(read):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = read()
    assert all(issubclass(w.category, skarvel.SkarvelWarning) for w in caught)
    return frame, [str(w.message) for w in caught]


def dtypes(frame):
    return {name: str(dtype) for name, dtype in frame.dtypes.items()}


@pytest.mark.parametrize("start,end,tags", WINDOWS)
def test_the_frame_is_what_the_program_prints(start, end, tags):
    tag_args = [arg for tag in tags or [] for arg in ("--tag", tag)]
    expected, expected_warnings = program_records("examples/unit1", "--from", start, "--to", end, *tag_args,
                                                  cwd=SOURCE_DIR)
    cwd = os.getcwd()
    os.chdir(SOURCE_DIR)
    try:
        frame, messages = read_with_warnings(lambda: skarvel.Folder("examples/unit1").read(start, end, tags))
    finally:
        os.chdir(cwd)
    assert list(frame.columns) == list(DTYPES) and dtypes(frame) == DTYPES
    assert frame_records(frame) == expected
    assert messages == expected_warnings
    assert list(frame.index) == list(range(len(frame)))


def test_the_empty_frame_has_the_columns_and_dtypes():
    frame = skarvel.Folder(SAMPLE).read("2016-07-01T00:00", "2016-07-02T00:00")
    assert frame.empty and list(frame.columns) == list(DTYPES) and dtypes(frame) == DTYPES
    assert dtypes(skarvel.empty_frame()) == DTYPES
    assert dtypes(skarvel.read([SAMPLE], "2016-07-01T00:00", "2016-07-02T00:00")) == {**DTYPES, "folder": "category"}


def test_categories_and_numbers(tmp_path):
    folder = make_folder(tmp_path)
    values = ["70.5", "-1e3", "+2", "5.", ".25", "007", "on", "", "1;5", "inf", "nan", "0x10", "5 V", "+-5", "1e999"]
    expected = [70.5, -1000.0, 2.0, 5.0, 0.25, 7.0] + [math.nan] * 9
    # Tag 102 first, so categories in their order of coming would not be sorted.
    write_log(folder, "2016-06-09-00-00-00_2016-06-09-06-00-00.csv",
              [("2016-06-09 00:00:00", 102, "1")] + [("2016-06-09 01:00:00", 101, v) for v in values])
    frame = skarvel.Folder(folder).read("2016-06-09T00:00", "2016-06-09T06:00")
    assert frame["value"].tolist() == ["1"] + values
    assert all(type(v) is str for v in frame["value"])
    np.testing.assert_array_equal(frame["number"].to_numpy(), [1.0] + expected)
    assert list(frame["tag"].cat.categories) == ["Boiler pressure", "Boiler temperature"]
    assert frame["tag"].tolist() == ["Boiler pressure"] + ["Boiler temperature"] * len(values)
    assert frame["time"].tolist() == [pd.Timestamp("2016-06-09 00:00")] + [pd.Timestamp("2016-06-09 01:00")] * len(values)


def test_a_repeated_value_is_its_own_text_in_every_row(tmp_path):
    # Repeats share one str; a change in between must still show.
    folder = make_folder(tmp_path)
    seq = ["1", "1", "2", "1", "1", "10", "1"]
    write_log(folder, "2016-06-09-00-00-00_2016-06-09-06-00-00.csv",
              [("2016-06-09 00:00:00", 101 + i % 2, v) for i, v in enumerate(seq)])
    write_log(folder, "2016-06-09-06-00-00_2016-06-09-12-00-00.csv", [("2016-06-09 06:00:00", 101, "1")])
    frame = skarvel.Folder(folder).read("2016-06-09T00:00", "2016-06-09T12:00")
    assert frame["value"].tolist() == seq + ["1"]
    assert frame["number"].tolist() == [float(v) for v in seq + ["1"]]


@pytest.mark.skipif(os.name == "nt", reason="Windows names are UTF-16: none is bytes that are not UTF-8")
def test_texts_beyond_ascii_and_names_that_are_not_utf8(tmp_path):
    folder = make_folder(tmp_path, "Kessel\u00e9", "2016-06-01\n101,Gr\u00fc\u00dfe \U0001F600\n")
    values = ["Pumpe \"B\" gestartet", "\u00c4nderung \u2192 \U0001F525", "a\\b"]
    name = os.fsencode(folder) + b"/2016-06-11-00-00-00_2016-06-11-01-00-00\xff.csv"
    with open(name, "wb") as f:
        f.write(b"Test\n2016-06-01\nTime,TagID,Value\n" +
                b"".join(b"575B5480,101," + v.encode("utf-8") + b"\n" for v in values))
    window = ("2016-06-11T00:00", "2016-06-11T01:00")
    expected, _ = program_records(folder, "--from", window[0], "--to", window[1])
    frame = skarvel.Folder(folder).read(*window)
    assert frame_records(frame) == expected
    assert frame["file"].iloc[0] == os.fsdecode(name)
    assert frame["value"].tolist() == values
    assert skarvel.Folder(folder).files(*window) == [os.fsdecode(name)]


def test_read_file_reads_any_name_against_the_folders_table(sample):
    unit = skarvel.Folder(sample)
    current = os.path.join(sample, "current.csv")
    frame = unit.read_file(current)
    assert frame["tag"].tolist() == ["Boiler temperature", "Außentemperatur", "Boiler pressure"]
    assert frame["file"].tolist() == [current] * 3 and dtypes(frame) == DTYPES
    assert unit.read_file(current, "2016-06-10T00:30", None)["tag"].tolist() == ["Außentemperatur",
                                                                                  "Boiler pressure"]
    assert unit.read_file(current, tags=["Boiler pressure"])["value"].tolist() == ["2.35"]
    # A file of the folder's listing gives what the folder's reading gives of it.
    listed = unit.files("2016-06-09T05:00", "2016-06-09T09:30")
    whole = unit.read("2016-06-09T05:00", "2016-06-09T09:30")
    parts, _ = read_with_warnings(lambda: [unit.read_file(p, "2016-06-09T05:00", "2016-06-09T09:30") for p in listed])
    assert frame_records(pd.concat(parts, ignore_index=True)) == frame_records(whole)


def test_read_file_of_a_missing_file_creates_nothing(sample):
    unit = skarvel.Folder(sample)
    before = sorted(os.listdir(sample))
    missing = os.path.join(sample, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv")
    with pytest.raises(FileNotFoundError, match="no such log file"):
        unit.read_file(missing)
    with pytest.raises(IsADirectoryError):
        unit.read_file(sample)
    assert sorted(os.listdir(sample)) == before


def test_several_folders_follow_one_another_with_a_folder_column(sample):
    window = ("2016-06-09T05:00", "2016-06-09T09:30")
    one = skarvel.Folder(SAMPLE).read(*window)
    other = skarvel.Folder(sample).read(*window, tags=["Boiler temperature"])
    assert "folder" not in skarvel.read(SAMPLE, *window).columns
    frame = skarvel.read([SAMPLE, skarvel.Folder(sample)], *window)
    assert list(frame.columns) == list(DTYPES) + ["folder"]
    assert frame["folder"].tolist() == [SAMPLE] * len(one) + [sample] * len(one)
    assert list(frame["folder"].cat.categories) == [SAMPLE, sample]
    assert frame_records(frame) == frame_records(one) + frame_records(skarvel.Folder(sample).read(*window))
    # The union of the folders' categories, tags sorted.
    assert list(frame["tag"].cat.categories) == sorted(set(frame["tag"]))
    tagged = skarvel.read([SAMPLE, sample], *window, tags=["Boiler temperature"])
    assert frame_records(tagged) == frame_records(one[one["tag"] == "Boiler temperature"]) + frame_records(other)
    assert skarvel.read([], *window).empty


def test_with_no_bound_every_record_is_kept():
    expected, _ = program_records(SAMPLE, "--from", "0100-01-01T00:00", "--to", "9999-12-31T23:59:59")
    frame, _ = read_with_warnings(lambda: skarvel.Folder(SAMPLE).read())
    assert frame_records(frame) == expected and len(expected) == 24


def test_many_distinct_values_and_tags_in_changing_order(tmp_path):
    # More distinct values than the value lookup keeps at once, repeats near
    # and far, and tags in an order that changes from round to round.
    folder = make_folder(tmp_path)
    count = 30000
    tags = [101 + (i * i + i // 7) % 3 for i in range(count)]
    values = [str(i % 12000 if i % 5 else i % 7) + ("" if i % 3 else ".5") for i in range(count)]
    body = "".join("%08X,%d,%s\n" % (0x5758B180 + i // 10, tag, value) for i, (tag, value) in enumerate(zip(tags, values)))
    with open(os.path.join(folder, "2016-06-09-00-00-00_2016-06-10-00-00-00.csv"), "w", encoding="utf-8") as f:
        f.write("Test\n2016-06-01\nTime,TagID,Value\n" + body)
    frame = skarvel.Folder(folder).read("2016-06-09T00:00", "2016-06-10T00:00")
    names = {101: "Boiler temperature", 102: "Boiler pressure", 103: "Feed pump"}
    assert frame["tag"].tolist() == [names[t] for t in tags]
    assert frame["value"].tolist() == values
    np.testing.assert_array_equal(frame["number"].to_numpy(), [float(v) for v in values])
    assert (frame["time"].diff().dropna() >= pd.Timedelta(0)).all()


@pytest.mark.parametrize("window", [(None, None), ("2016-06-09T23:59:07", "2016-06-10T00:00:00")])
def test_times_that_change_in_their_seconds_alone_and_beyond(tmp_path, window):
    # Each record's time is read from the last one's where only the seconds
    # changed: forward, back, repeated, and across minutes, hours and days.
    folder = make_folder(tmp_path)
    times = ["2016-06-09 23:59:00", "2016-06-09 23:59:00", "2016-06-09 23:59:07", "2016-06-09 23:59:59",
             "2016-06-09 23:59:06", "2016-06-09 23:59:07", "2016-06-10 00:00:00", "2016-06-09 23:58:59",
             "2016-06-10 00:00:01", "2016-06-10 00:00:00", "2017-06-10 00:00:00", "2016-06-10 00:00:00"]
    write_log(folder, "2016-06-09-00-00-00_2016-06-11-00-00-00.csv", [(t, 101, i) for i, t in enumerate(times)])
    start, end = window
    args = ["--from", start, "--to", end] if start else []
    expected, _ = program_records(folder, *args)
    kept = [t for t in times if start is None or start.replace("T", " ") <= t <= end.replace("T", " ")]
    assert [row[1] for row in expected] == [t.replace(" ", "T") for t in kept]
    frame = skarvel.Folder(folder).read(start, end)
    assert frame_records(frame) == expected
    assert frame["time"].tolist() == [pd.Timestamp(t) for t in kept]
