"""Pictures of a log folder, drawn with matplotlib: tags' numeric values over
time, and the time the folder's log files cover.

The functions build a :class:`matplotlib.figure.Figure` without pyplot (no
global state, no window); ``python3 -m skarvel plot`` and ``coverage`` save
what they return.
"""

from __future__ import annotations

import os
from datetime import datetime
from typing import TYPE_CHECKING, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from matplotlib import dates as mdates
from matplotlib.figure import Figure

if TYPE_CHECKING:
    import matplotlib.axes

#: Width and height in pixels of a picture unless asked otherwise.
DEFAULT_SIZE = (1200, 600)
#: Pixels per inch: a picture of W x H pixels is W/100 x H/100 inches.
DPI = 100

# Colours of the coverage picture.
_MATCHING = "#3b75af"
_KEPT_TABLE = "#8fbbd9"
_OTHER_TABLE = "#ef8636"
_UNREADABLE = "#9a9a9a"
_GAP = "#d62728"
_OVERLAP = "#9467bd"


def _new_figure(size: Tuple[int, int]) -> Tuple[Figure, matplotlib.axes.Axes]:
    width, height = size
    figure = Figure(figsize=(width / DPI, height / DPI), dpi=DPI)
    axes = figure.add_subplot()
    return figure, axes


def _time_axis(axes, start: Optional[datetime], end: Optional[datetime]) -> None:
    """A time axis that reads well whether it spans minutes or months."""
    locator = mdates.AutoDateLocator(minticks=3, maxticks=10)
    axes.xaxis.set_major_locator(locator)
    axes.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    if start is not None and end is not None and start < end:
        axes.set_xlim(start, end)


def plot_tags(
    frame: pd.DataFrame,
    tags: Sequence[str],
    start: Optional[datetime] = None,
    end: Optional[datetime] = None,
    size: Tuple[int, int] = DEFAULT_SIZE,
    title: str = "",
) -> Tuple[Figure, List[str]]:
    """One line per tag of ``tags`` over time, from the frame's numeric values.

    ``frame`` is a frame of :func:`skarvel.read`; each line is the ``number``
    of the tag's records where it is a number, against their ``time``, in the
    frame's order; the line's label is the tag. Returns the figure and the
    tags that had no numeric value (not drawn). The time axis spans the
    window when both ``start`` and ``end`` are given.
    """
    figure, axes = _new_figure(size)
    without_numbers = []
    for tag in dict.fromkeys(tags):
        rows = frame[(frame["tag"] == tag) & frame["number"].notna()]
        if rows.empty:
            without_numbers.append(tag)
            continue
        axes.plot(
            rows["time"].to_numpy(),
            rows["number"].to_numpy(),
            label=tag,
            marker="." if len(rows) <= 200 else None,
            linewidth=1.2,
        )
    _time_axis(axes, start, end)
    if len(axes.get_lines()):
        # Beside the axes: "best" would search every point for a free corner.
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small", borderaxespad=0)
    else:
        axes.text(0.5, 0.5, "no numeric values in the window", ha="center", va="center", transform=axes.transAxes)
    axes.grid(True, alpha=0.3)
    if title:
        axes.set_title(title, fontsize="medium")
    figure.tight_layout()
    return figure, without_numbers


class FileSpan(NamedTuple):
    """A log file and the range its name carries (begin <= end)."""

    path: str
    begin: datetime
    end: datetime
    # The table it was written against: "folder" (the folder's table),
    # "kept" (another, kept in the folder, which reads it), "other" (another,
    # not kept: the file is skipped) or "unreadable" (its header could not be read).
    table: str


def _decode(raw: bytes) -> str:
    # As the library reads text: UTF-8, a byte outside valid UTF-8 as the
    # character of the same value.
    from skarvel.dask import _decode_line

    return _decode_line(raw)


def _header_line(path: str, number: int) -> Optional[str]:
    """Line number (1 or 2) of a file without its line end; None when the
    file cannot be read."""
    try:
        with open(path, "rb") as file:
            for _ in range(number - 1):
                file.readline()
            line = file.readline()
    except OSError:
        return None
    if line.endswith(b"\n"):
        line = line[:-2] if line.endswith(b"\r\n") else line[:-1]
    if number == 1 and line.startswith(b"\xef\xbb\xbf"):
        line = line[3:]
    return _decode(line)


def _kept_release_dates(folder: str) -> set:
    """The release dates of the tables kept in the folder."""
    try:
        names = [n for n in os.listdir(folder) if n.startswith("TagNameIDTable.") and n.endswith(".kept")]
    except OSError:
        return set()
    return {date for date in (_header_line(os.path.join(folder, n), 1) for n in names) if date is not None}


def coverage_spans(folder, start=None, end=None) -> List[FileSpan]:
    """The folder's log files of the window (every file when no window is
    given) with their ranges, by begin time, each marked by the table it was
    written against (the second line of its header)."""
    import skarvel

    if not isinstance(folder, skarvel.Folder):
        folder = skarvel.Folder(folder)
    release = folder.release_date
    kept = _kept_release_dates(folder.path)
    spans = []
    for path in folder.files(start, end):
        begin, finish = folder.time_range(os.path.basename(path))
        begin = begin if begin is not None else finish
        finish = finish if finish is not None else begin
        if begin is None:
            continue
        if finish < begin:
            begin, finish = finish, begin
        line = _header_line(path, 2)
        table = "unreadable" if line is None else "folder" if line == release else "kept" if line in kept else "other"
        spans.append(FileSpan(path, begin, finish, table))
    spans.sort(key=lambda span: (span.begin, span.end, span.path))
    return spans


def gaps_and_overlaps(spans: Sequence[FileSpan]) -> Tuple[List[tuple], List[tuple]]:
    """The stretches between consecutive files that no file covers, and those
    that a file shares with the ones before it, each as (begin, end).

    Files that meet (one ends when the next begins) leave neither.
    """
    gaps, overlaps = [], []
    covered_to = None
    for span in sorted(spans, key=lambda s: (s.begin, s.end)):
        if covered_to is not None:
            if span.begin > covered_to:
                gaps.append((covered_to, span.begin))
            elif span.begin < covered_to:
                overlaps.append((span.begin, min(covered_to, span.end)))
        covered_to = span.end if covered_to is None else max(covered_to, span.end)
    return gaps, [overlap for overlap in overlaps if overlap[0] < overlap[1]]


def _lanes(spans: Sequence[FileSpan]) -> List[int]:
    """A row for each file: the first whose files end before this one begins,
    so that files that follow one another share a row and overlapping ones
    stack."""
    ends: List[datetime] = []
    lanes = []
    for span in spans:
        for lane, lane_end in enumerate(ends):
            if lane_end <= span.begin:
                ends[lane] = span.end
                lanes.append(lane)
                break
        else:
            ends.append(span.end)
            lanes.append(len(ends) - 1)
    return lanes


def _numbers(times) -> np.ndarray:
    return mdates.date2num(np.array(times, dtype="datetime64[us]")) if len(times) else np.array([])


def coverage_figure(
    spans: Sequence[FileSpan],
    start: Optional[datetime] = None,
    end: Optional[datetime] = None,
    size: Tuple[int, int] = DEFAULT_SIZE,
    title: str = "",
) -> Figure:
    """The files as bars along time, gaps and overlaps marked, files written
    against another table in another colour.

    The bars of each kind are one collection per row whose gid says the
    kind: ``files-matching``, ``files-kept-table``, ``files-other-table``,
    ``files-unreadable``; the marks
    are ``gaps`` and ``overlaps`` (spanning every row).
    """
    figure, axes = _new_figure(size)
    lanes = _lanes(spans)
    rows = max(lanes) + 1 if lanes else 1
    height = 0.7
    kinds = [
        ("files-matching", "folder", _MATCHING, "written against the folder's table"),
        ("files-kept-table", "kept", _KEPT_TABLE, "written against a kept table"),
        ("files-other-table", "other", _OTHER_TABLE, "written against another table (skipped)"),
        ("files-unreadable", "unreadable", _UNREADABLE, "header could not be read"),
    ]
    for gid, table, colour, label in kinds:
        chosen = [(span, lane) for span, lane in zip(spans, lanes) if span.table == table]
        if not chosen:
            continue
        for lane in sorted({lane for _, lane in chosen}):
            in_lane = [span for span, l in chosen if l == lane]
            begins = _numbers([span.begin for span in in_lane])
            widths = _numbers([span.end for span in in_lane]) - begins
            bars = axes.broken_barh(
                list(zip(begins, widths)),
                (lane - height / 2, height),
                facecolors=colour,
                edgecolors="white",
                linewidth=0.5,
                label=label,
            )
            bars.set_gid(gid)
            label = "_nolegend_"
        instants = [(span, lane) for span, lane in chosen if span.begin == span.end]
        if instants:
            axes.scatter(
                _numbers([span.begin for span, _ in instants]),
                [lane for _, lane in instants],
                marker="|",
                s=200,
                color=colour,
            )
    gaps, overlaps = gaps_and_overlaps(spans)
    for gid, marks, colour, label in (("gaps", gaps, _GAP, "gap"), ("overlaps", overlaps, _OVERLAP, "overlap")):
        if not marks:
            continue
        begins = _numbers([mark[0] for mark in marks])
        widths = _numbers([mark[1] for mark in marks]) - begins
        band = axes.broken_barh(
            list(zip(begins, widths)), (-0.5, rows), facecolors=colour, alpha=0.25, label=f"{label} ({len(marks)})"
        )
        band.set_gid(gid)
    axes.set_ylim(rows - 0.5, -0.5)
    axes.set_yticks(range(rows))
    axes.set_yticklabels([""] * rows)
    axes.tick_params(axis="y", length=0)
    if not spans:
        axes.text(0.5, 0.5, "no log files", ha="center", va="center", transform=axes.transAxes)
    _time_axis(axes, start, end)
    if start is None and spans:
        axes.set_xlim(min(span.begin for span in spans), max(span.end for span in spans))
    if axes.get_legend_handles_labels()[0]:
        # Beside the bars, which fill the axes.
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small", borderaxespad=0)
    axes.grid(True, axis="x", alpha=0.3)
    if title:
        axes.set_title(title, fontsize="medium")
    figure.tight_layout()
    return figure


def save(figure: Figure, path: str) -> None:
    """Writes the figure as PNG or SVG by the name's extension, through a
    temporary file beside it, so that the name never shows a partial picture."""
    kind = picture_format(path)
    directory = os.path.dirname(os.path.abspath(path))
    temporary = os.path.join(directory, f".{os.path.basename(path)}.{os.getpid()}.tmp")
    try:
        figure.savefig(temporary, format=kind, dpi=DPI)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def picture_format(path: str) -> str:
    """"png" or "svg" from the file name's extension (any letter case)."""
    extension = os.path.splitext(path)[1].lower()
    if extension not in (".png", ".svg"):
        raise ValueError(f"{path}: the picture's name must end in .png or .svg")
    return extension[1:]
