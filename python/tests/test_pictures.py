"""python3 -m skarvel plot and coverage: the pictures written, of the asked
size and format, drawing the data of the frame and of the folder's listing."""

import os
import re
import shutil
import struct
import subprocess
import sys
import warnings
from datetime import datetime

import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")

import skarvel  # noqa: E402
from matplotlib import dates as mdates  # noqa: E402
from conftest import SAMPLE  # noqa: E402
from skarvel import pictures  # noqa: E402

WINDOW = ("2016-06-08T18:00:00", "2016-06-10T00:00:00")
NUMERIC = ["Boiler temperature", "Boiler pressure"]


def run(*arguments):
    return subprocess.run([sys.executable, "-m", "skarvel", *arguments], capture_output=True, text=True, timeout=300)


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", head[16:24])


def svg_size(path):
    text = open(path, encoding="utf-8").read(2000)
    assert "<svg" in text
    tag = text[text.index("<svg"):]
    width = float(tag.split('width="')[1].split("pt")[0])
    height = float(tag.split('height="')[1].split("pt")[0])
    return width, height


def quiet_read(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", skarvel.SkarvelWarning)
        return skarvel.read(*args, **kwargs)


# ---- plot ----

def test_plot_draws_each_tag_from_the_frames_numbers():
    frame = quiet_read(SAMPLE, *WINDOW)
    tags = NUMERIC + ["Operator note", "No such tag"]
    figure, without_numbers = pictures.plot_tags(frame, tags, datetime(2016, 6, 8, 18), datetime(2016, 6, 10))
    assert without_numbers == ["Operator note", "No such tag"]
    axes = figure.axes[0]
    lines = {line.get_label(): line for line in axes.get_lines()}
    assert list(lines) == NUMERIC
    for tag in NUMERIC:
        rows = frame[(frame["tag"] == tag) & frame["number"].notna()]
        assert len(rows) >= 2
        np.testing.assert_array_equal(lines[tag].get_xdata(), rows["time"].to_numpy())
        np.testing.assert_array_equal(lines[tag].get_ydata(), rows["number"].to_numpy())
    assert [text.get_text() for text in axes.get_legend().get_texts()] == NUMERIC
    assert axes.get_xlim() == tuple(mdates.date2num([datetime(2016, 6, 8, 18), datetime(2016, 6, 10)]))


HOURS_MINUTES = r"\d\d:\d\d"


@pytest.mark.parametrize("start, end, labels, offset", [
    # minutes: hh:mm, the day in the offset
    (datetime(2016, 6, 9, 8, 0), datetime(2016, 6, 9, 8, 12), rf"({HOURS_MINUTES} ?)+", "2016-Jun-09"),
    # a day: hours between the dates
    (datetime(2016, 6, 9), datetime(2016, 6, 10), rf"Jun-09 ({HOURS_MINUTES} )+Jun-10", "2016-Jun-10"),
    # months: their names after the year
    (datetime(2016, 1, 1), datetime(2016, 6, 1), "2016 Feb Mar Apr May Jun", ""),
])
def test_plot_time_axis_reads_well_from_minutes_to_months(start, end, labels, offset):
    frame = quiet_read(SAMPLE, *WINDOW)
    figure, _ = pictures.plot_tags(frame, NUMERIC, start, end)
    figure.canvas.draw()
    axes = figure.axes[0]
    formatter = axes.xaxis.get_major_formatter()
    assert isinstance(formatter, mdates.ConciseDateFormatter)
    shown = " ".join(tick.get_text() for tick in axes.get_xticklabels() if tick.get_text())
    assert re.fullmatch(labels, shown), shown
    assert formatter.get_offset() == offset


@pytest.mark.parametrize("name, size", [("tags.png", "640x360"), ("tags.SVG", "1000x500")])
def test_plot_command_writes_the_picture_of_the_asked_size_and_format(tmp_path, name, size):
    output = tmp_path / name
    result = run("plot", SAMPLE, "--from", WINDOW[0], "--to", WINDOW[1], "--tag", NUMERIC[0], "--tag", NUMERIC[1],
                 "--tag", "Operator note", "-o", str(output), "--size", size)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    assert "'Operator note' has no numeric values" in result.stderr
    assert "short line" in result.stderr  # the reading's warnings are told too
    width, height = (int(n) for n in size.split("x"))
    if name.endswith(".png"):
        assert png_size(output) == (width, height)
    else:
        assert svg_size(output) == pytest.approx((width * 0.72, height * 0.72))
    assert os.listdir(tmp_path) == [name]


# ---- coverage ----

def write_log(path, release="2016-06-01"):
    with open(path, "w", newline="") as file:
        file.write(f"Unit 3\r\n{release}\r\nTime,TagID,Value\r\n5758B180,101,1\r\n")


@pytest.fixture
def patchy(tmp_path):
    """Files that meet, a gap, an overlap, one of a kept table and one of
    another table."""
    folder = tmp_path / "patchy"
    folder.mkdir()
    (folder / "TagNameIDTable.csv").write_text("2016-06-01\n101,Flow\n")
    (folder / "TagNameIDTable.2016-04-01.kept").write_text("2016-04-01\n101,Flow\n")
    for name, release in [("2016-06-09-00-00-00_2016-06-09-01-00-00.csv", "2016-06-01"),
                          ("2016-06-09-01-00-00_2016-06-09-02-00-00.csv", "2016-04-01"),
                          ("2016-06-09-03-00-00_2016-06-09-04-00-00.csv", "2016-06-01"),
                          ("2016-06-09-03-30-00_2016-06-09-05-00-00.csv", "2016-06-01"),
                          ("2016-06-09-05-00-00_2016-06-09-06-00-00.csv", "2016-05-20"),
                          ("2016-06-09-07-00-00_2016-06-09-06-30-00.csv", "2016-06-01")]:  # written end first
        write_log(folder / name, release)
    write_log(folder / "current.csv")
    return str(folder)


def at(hour, minute=0):
    return datetime(2016, 6, 9, hour, minute)


def test_coverage_finds_gaps_overlaps_and_other_tables(patchy):
    spans = pictures.coverage_spans(patchy)
    assert [(s.begin, s.end, s.table) for s in spans] == [
        (at(0), at(1), "folder"), (at(1), at(2), "kept"), (at(3), at(4), "folder"), (at(3, 30), at(5), "folder"),
        (at(5), at(6), "other"), (at(6, 30), at(7), "folder")]
    gaps, overlaps = pictures.gaps_and_overlaps(spans)
    assert gaps == [(at(2), at(3)), (at(6), at(6, 30))]
    assert overlaps == [(at(3, 30), at(4))]
    window = pictures.coverage_spans(patchy, "2016-06-09T03:45:00", "2016-06-09T05:00:00")
    assert [s.begin for s in window] == [at(3), at(3, 30), at(5)]


def bars(axes, gid):
    """The (begin, end) of each bar of the collections with this gid."""
    found = []
    for collection in axes.collections:
        if collection.get_gid() == gid:
            for path in collection.get_paths():
                xs = path.vertices[:, 0]
                found.append((mdates.num2date(xs.min()).replace(tzinfo=None),
                              mdates.num2date(xs.max()).replace(tzinfo=None)))
    return sorted(found)


def test_coverage_figure_draws_the_files_and_marks(patchy):
    spans = pictures.coverage_spans(patchy)
    axes = pictures.coverage_figure(spans).axes[0]

    def rounded(pairs):
        return [tuple(t.replace(microsecond=0) if t.microsecond < 500000 else t for t in pair) for pair in pairs]

    assert rounded(bars(axes, "files-matching")) == [(s.begin, s.end) for s in spans if s.table == "folder"]
    assert rounded(bars(axes, "files-kept-table")) == [(at(1), at(2))]
    assert rounded(bars(axes, "files-other-table")) == [(at(5), at(6))]
    assert rounded(bars(axes, "gaps")) == [(at(2), at(3)), (at(6), at(6, 30))]
    assert rounded(bars(axes, "overlaps")) == [(at(3, 30), at(4))]
    legend = [text.get_text() for text in axes.get_legend().get_texts()]
    assert "written against another table (skipped)" in legend and "written against a kept table" in legend and "gap (2)" in legend and "overlap (1)" in legend


@pytest.mark.parametrize("name, window", [("cover.png", []), ("cover.svg", ["--from", "2016-06-09T02:00",
                                                                             "--to", "2016-06-09 06:00:00"])])
def test_coverage_command_writes_the_picture(tmp_path, patchy, name, window):
    output = tmp_path / name
    result = run("coverage", patchy, *window, "-o", str(output), "--size", "900x300")
    assert result.returncode == 0, result.stderr
    if name.endswith(".png"):
        assert png_size(output) == (900, 300)
    else:
        assert svg_size(output) == pytest.approx((648, 216))


# ---- usage errors and failures ----

@pytest.mark.parametrize("arguments, message", [
    (["plot", SAMPLE, "--from", WINDOW[0], "--to", WINDOW[1], "-o", "x.png"], "--tag"),
    (["plot", SAMPLE, "--from", WINDOW[0], "--tag", "A", "-o", "x.png"], "--to"),
    (["plot", SAMPLE, "--from", WINDOW[0], "--to", WINDOW[1], "--tag", "A", "-o", "x.jpg"], ".png or .svg"),
    (["plot", SAMPLE, "--from", "noon", "--to", WINDOW[1], "--tag", "A", "-o", "x.png"], "not a time"),
    (["plot", SAMPLE, "--from", WINDOW[1], "--to", WINDOW[0], "--tag", "A", "-o", "x.png"], "later"),
    (["plot", "no/such/folder", "--from", WINDOW[0], "--to", WINDOW[1], "--tag", "A", "-o", "x.png"], "no such folder"),
    (["coverage", SAMPLE, "--from", WINDOW[0], "-o", "x.png"], "both --from and --to"),
    (["coverage", SAMPLE, "-o", "x.png", "--size", "big"], "WIDTHxHEIGHT"),
    (["coverage", SAMPLE, "-o", "x.png", "--colour"], "unrecognized arguments: --colour"),
    (["coverage", os.path.join(SAMPLE, "current.csv"), "-o", "x.png"], "not a folder"),
    (["draw", SAMPLE], "invalid choice"),
])
def test_usage_errors_exit_with_2_in_one_line(tmp_path, arguments, message):
    result = subprocess.run([sys.executable, "-m", "skarvel", *arguments], capture_output=True, text=True,
                            timeout=300, cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr
    assert len(result.stderr.strip().splitlines()) == 1, result.stderr
    assert os.listdir(tmp_path) == []


def test_a_picture_that_cannot_be_written_exits_with_1_and_leaves_nothing(tmp_path):
    shutil.copytree(SAMPLE, tmp_path / "unit")
    result = run("coverage", str(tmp_path / "unit"), "-o", str(tmp_path / "missing" / "x.png"))
    assert result.returncode == 1
    assert "skarvel: error:" in result.stderr
    assert os.listdir(tmp_path) == ["unit"]
    assert sorted(os.listdir(tmp_path / "unit")) == sorted(os.listdir(SAMPLE))
