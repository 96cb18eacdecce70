"""Log folders of the data-logging application as pandas DataFrames.

A log folder holds log files named by the time range they cover and the tag
name table (TagNameIDTable.csv) their tag numbers refer to. This package reads
them through the skarvel library, with the rules of the ``skarvel`` program:
``Folder.files`` is ``skarvel files`` and ``Folder.read`` is ``skarvel read``.

    >>> import skarvel
    >>> unit = skarvel.Folder("examples/unit1")
    >>> frame = unit.read("2016-06-09 00:00", "2016-06-09 12:00", tags=["Boiler temperature"])
    >>> frame.columns.tolist()
    ['time', 'tag', 'value', 'number', 'file']

A frame has the columns ``time`` (datetime64[ns]), ``tag`` (category),
``value`` (str, as the file has it), ``number`` (float64: the value read as a
number, NaN where it is none) and ``file`` (category), its rows in file order
and then line order.

``skarvel.read`` reads one folder or several; ``archive`` and
``install_table`` move files into folders with the program's rules.

Times are ``datetime.datetime``, ``datetime.date`` (its midnight),
``pandas.Timestamp``, ``numpy.datetime64`` or a text the program accepts
(``2016-06-02T09:30:00``, ``2016-06-02 09:30``, ``2016-06-02-09-30-00``,
``2016/06/02 09:30:00``, a date alone). They are compared as they stand: the
files carry no zone, so a time with a zone is refused, as is a time outside
the years 100 to 9999 (``ValueError``).

What the program warns about (no tag table, a file written against another
table, a file that cannot be read, a short line) is a warning of category
``SkarvelWarning``; the rest is still read. A missing folder is a
``FileNotFoundError``, a path that is no folder a ``NotADirectoryError``.

Threads: the library takes one call at a time. Every call into it holds one
lock, taken after the GIL is released, so several threads may read (even the
same folder) safely; their readings run one after another inside the library
while other Python code goes on.
"""

from __future__ import annotations

import datetime as _dt
import errno
import os
import warnings as _warnings
from typing import Iterable, List, Optional, Sequence, Tuple, Union

import numpy as _np
import pandas as _pd

from . import _skarvel

__all__ = [
    "Folder",
    "SkarvelWarning",
    "TimeLike",
    "archive",
    "empty_frame",
    "install_table",
    "read",
]

#: What a time may be given as.
TimeLike = Union[_dt.datetime, _dt.date, _pd.Timestamp, _np.datetime64, str]
PathLike = Union[str, "os.PathLike[str]"]

COLUMNS = ("time", "tag", "value", "number", "file")


class SkarvelWarning(UserWarning):
    """Something the skarvel program warns about while reading: a folder
    without a tag table, a file skipped (written against another table, or
    not readable) or a short line. The message names the file (and line).

    ``kind`` says which, as the program tells them: ``"no_tag_table"``,
    ``"table_unreadable"``, ``"release_date_mismatch"``, ``"not_opened"``,
    ``"missing"`` (listed, then gone), ``"short_line"``,
    ``"last_line_without_end"`` (read as it stands: it may be part of a line
    still being written), ``"last_line_not_read"``, ``"file_error"`` (the
    system's error while reading; the records before it stand) or
    ``"folder_not_read"``; ``file`` is the path
    (the folder for ``"no_tag_table"``) and ``line`` the line number from 1,
    0 when the warning is about a whole file.
    """

    def __init__(self, message: str, kind: str = "", file: str = "", line: int = 0) -> None:
        super().__init__(message)
        self.kind = kind
        self.file = file
        self.line = line


# ---- Times ----

_EPOCH = _dt.datetime(1970, 1, 1)
_NOT_A_TIME = "(write 2016-06-02T09:30:00 or 2016-06-02 09:30, no zone)"


def _text_of(value: object) -> str:
    return repr(value) if not isinstance(value, str) else value


def _seconds(value: TimeLike, what: str, upper: bool) -> int:
    """The whole seconds of a time, from 1970-01-01 as it stands. A time
    between two seconds becomes the later one for a lower bound and the
    earlier one for an upper bound, so that the window keeps exactly the
    records that lie in it."""
    if isinstance(value, str):
        seconds = _skarvel.parse_time(value)
        if seconds is None:
            raise ValueError(f"{what} is not a time: {value!r} {_NOT_A_TIME}")
        fraction = False
    elif isinstance(value, _dt.datetime):  # pandas.Timestamp too
        if value.tzinfo is not None and value.utcoffset() is not None:
            raise ValueError(
                f"{what} has a zone: {value} (the log files carry none; give the time as it stands, without a zone)")
        value = value.replace(tzinfo=None)
        nanosecond = getattr(value, "nanosecond", 0)
        whole = value.replace(microsecond=0)
        if isinstance(whole, _pd.Timestamp):
            whole = whole.to_pydatetime(warn=False).replace(microsecond=0)
        if not 100 <= whole.year <= 9999:
            raise ValueError(f"{what} {value} lies outside the years 100 to 9999")
        seconds = (whole - _EPOCH) // _dt.timedelta(seconds=1)
        fraction = value.microsecond != 0 or nanosecond != 0
    elif isinstance(value, _dt.date):
        seconds = (_dt.datetime(value.year, value.month, value.day) - _EPOCH) // _dt.timedelta(seconds=1)
        fraction = False
    elif isinstance(value, _np.datetime64):
        if _np.isnat(value):
            raise ValueError(f"{what} is not a time: {value!r}")
        whole = value.astype("datetime64[s]")
        if whole > value:  # a cast to whole seconds rounds toward 1970
            whole -= _np.timedelta64(1, "s")
        seconds = int(whole.astype(_np.int64))
        fraction = bool(whole != value)
    else:
        raise TypeError(
            f"{what} must be a datetime, date, pandas.Timestamp, numpy.datetime64 or str, not {type(value).__name__}")
    if fraction and not upper:
        seconds += 1
    if not _skarvel.EARLIEST <= seconds <= _skarvel.LATEST:
        raise ValueError(f"{what} {_text_of(value)} lies outside the years 100 to 9999")
    return seconds


def _window(start: Optional[TimeLike], end: Optional[TimeLike]) -> Tuple[Optional[int], Optional[int]]:
    low = None if start is None else _seconds(start, "start", upper=False)
    high = None if end is None else _seconds(end, "end", upper=True)
    if low is not None and high is not None and low > high:
        raise ValueError(f"start {_text_of(start)} is later than end {_text_of(end)}")
    return low, high


def _datetime(seconds: Optional[int]) -> Optional[_dt.datetime]:
    return None if seconds is None else _EPOCH + _dt.timedelta(seconds=seconds)


# ---- Paths ----

def _folder_text(path: PathLike) -> str:
    """The folder as the program takes it: trailing separators dropped, since
    the library joins a folder and a name with one."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    separators = os.sep + (os.altsep or "")
    stripped = text.rstrip(separators)
    return stripped if stripped else text[:1]


def _check_folder(path: str) -> None:
    if not os.path.exists(path):
        raise FileNotFoundError(2, "no such folder", path)
    if not os.path.isdir(path):
        raise NotADirectoryError(20, "not a folder", path)
    # A folder that cannot be listed would read as an empty one: the
    # system's reason (PermissionError, say) is raised instead.
    os.scandir(path).close()


def _tags(tags: Optional[Iterable[str]]) -> Optional[List[str]]:
    if tags is None:
        return None
    if isinstance(tags, str):
        return [tags]
    listed = list(tags)
    for tag in listed:
        if not isinstance(tag, str):
            raise TypeError(f"a tag name must be a str, not {type(tag).__name__}")
    return listed


# ---- Frames ----

def _categorical(codes: _np.ndarray, categories: Sequence[str]) -> _pd.Categorical:
    return _pd.Categorical.from_codes(codes, categories=_pd.Index(list(categories), dtype=object))


def _frame(columns: dict, stacklevel: int = 4) -> _pd.DataFrame:
    """The frame of a native reading's columns, its warnings issued at the
    caller stacklevel frames up."""
    for kind, file, line, message in columns["warnings"]:
        _warnings.warn(
            SkarvelWarning(message.decode("utf-8", "backslashreplace"), kind, os.fsdecode(file), line),
            stacklevel=stacklevel)
    tags = list(columns["tags"])
    order = sorted(range(len(tags)), key=tags.__getitem__)
    # Tags as categories in sorted order, whatever order they came in. The
    # codes come out in the narrowest type pandas keeps them in, so that it
    # does not copy them over once more.
    code_type = _np.int8 if len(tags) < 127 else _np.int16 if len(tags) < 32767 else _np.int32
    remap = _np.empty(len(tags), dtype=code_type)
    remap[order] = _np.arange(len(tags), dtype=code_type)
    tag_codes = remap[columns["tag_codes"]] if len(tags) else columns["tag_codes"]
    files = [os.fsdecode(file) for file in columns["files"]]
    return _pd.DataFrame({
        "time": _pd.Series(columns["time"].view("datetime64[ns]"), copy=False),
        "tag": _categorical(tag_codes, [tags[i] for i in order]),
        "value": _pd.Series(columns["value"], dtype=object, copy=False),
        "number": _pd.Series(columns["number"], copy=False),
        "file": _categorical(columns["file_codes"], files),
    }, copy=False)


class Folder:
    """One log folder.

    ``Folder(path)`` raises ``FileNotFoundError`` when there is nothing at
    path and ``NotADirectoryError`` when it is no folder. Each call reads the
    folder as it is then (a new tag table, new files); the table is loaded
    without ever creating a file in the folder.
    """

    def __init__(self, path: PathLike) -> None:
        self._path = _folder_text(path)
        _check_folder(self._path)

    def __repr__(self) -> str:
        return f"skarvel.Folder({self._path!r})"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Folder) and other._path == self._path

    def __hash__(self) -> int:
        return hash(self._path)

    def __fspath__(self) -> str:
        return self._path

    @property
    def path(self) -> str:
        """The folder's path as given, without trailing separators."""
        return self._path

    @property
    def release_date(self) -> str:
        """The release date of the folder's tag name table, the first line of
        TagNameIDTable.csv; the empty text when the folder holds no table.
        Raises ``OSError`` with the reason when the table cannot be read."""
        _check_folder(self._path)
        date = _skarvel.release_date(os.fsencode(self._path))
        return "" if date is None else date

    def files(self, start: Optional[TimeLike] = None, end: Optional[TimeLike] = None) -> List[str]:
        """The paths of the folder's log files whose range shares an instant
        with the window from start to end (both included; None: unbounded),
        by begin time, as ``skarvel files`` lists them."""
        low, high = _window(start, end)
        _check_folder(self._path)
        low = _skarvel.EARLIEST if low is None else low
        high = _skarvel.LATEST if high is None else high
        return [os.fsdecode(path) for path in _skarvel.list_files(os.fsencode(self._path), low, high)]

    def time_range(self, name: PathLike) -> Tuple[Optional[_dt.datetime], Optional[_dt.datetime]]:
        """The begin and end that a log file's name carries, as naive
        datetimes; None for a half the name lacks (current.csv has neither)."""
        begin, end = _skarvel.time_range(os.fsencode(self._path), os.fsencode(os.fspath(name)))
        return _datetime(begin), _datetime(end)

    def read(self, start: Optional[TimeLike] = None, end: Optional[TimeLike] = None,
             tags: Optional[Iterable[str]] = None) -> _pd.DataFrame:
        """The records whose time lies from start to end (both included) and
        whose tag is one of tags (None: every tag), as ``skarvel read``
        prints them: a DataFrame with the columns time, tag, value, number
        and file, rows in file order and then line order.

        With neither start nor end, every record is kept, one without a
        readable time too (its time NaT).
        """
        return self._read(start, end, tags, stacklevel=4)

    def _read(self, start: Optional[TimeLike], end: Optional[TimeLike], tags: Optional[Iterable[str]],
              stacklevel: int) -> _pd.DataFrame:
        low, high = _window(start, end)
        tag_list = _tags(tags)
        _check_folder(self._path)
        return _frame(_skarvel.read_folder(os.fsencode(self._path), low, high, tag_list), stacklevel + 1)

    def read_file(self, path: PathLike, start: Optional[TimeLike] = None, end: Optional[TimeLike] = None,
                  tags: Optional[Iterable[str]] = None) -> _pd.DataFrame:
        """The records of one log file of any name (current.csv too), read
        against this folder's tag table, with the same window and tag
        filters and the same columns as ``read``. A relative path is taken
        from the current folder, as ``open`` takes it. Raises
        ``FileNotFoundError`` when there is no such file (none is created)
        and ``IsADirectoryError`` for a folder."""
        low, high = _window(start, end)
        tag_list = _tags(tags)
        _check_folder(self._path)
        file = os.fspath(path)
        if not os.path.exists(file):
            raise FileNotFoundError(2, "no such log file", file)
        if os.path.isdir(file):
            raise IsADirectoryError(21, "a folder, not a log file", file)
        return _frame(_skarvel.read_file(os.fsencode(self._path), os.fsencode(file), low, high, tag_list), 3)


def read(folders: Union[PathLike, Folder, Sequence[Union[PathLike, Folder]]],
         start: Optional[TimeLike] = None, end: Optional[TimeLike] = None,
         tags: Optional[Iterable[str]] = None) -> _pd.DataFrame:
    """The records of one folder or of several, as ``Folder.read`` gives them.

    Given a list (or tuple) of folders, the frames follow one another in the
    order of the list and a ``folder`` column (category, the folder's path)
    comes last, after ``file``; given one folder, there is no such column.
    """
    if isinstance(folders, (list, tuple)):
        units = [f if isinstance(f, Folder) else Folder(f) for f in folders]
        _window(start, end)  # a bad window is refused before any folder is read
        frames = [unit._read(start, end, tags, stacklevel=4) for unit in units]
        names = [unit.path for unit in units]
        unique = list(dict.fromkeys(names))
        if not frames:
            frame = empty_frame()
            codes = _np.empty(0, dtype=_np.int32)
        else:
            frame = _concat(frames)
            index = {name: i for i, name in enumerate(unique)}
            codes = _np.repeat(_np.array([index[n] for n in names], dtype=_np.int32),
                               [len(f) for f in frames])
        frame["folder"] = _categorical(codes, unique)
        return frame
    unit = folders if isinstance(folders, Folder) else Folder(folders)
    return unit.read(start, end, tags)


def empty_frame() -> _pd.DataFrame:
    """A frame of no records, with the columns and dtypes of a reading."""
    return _frame({"time": _np.empty(0, _np.int64), "tag_codes": _np.empty(0, _np.int32), "tags": [],
                   "value": _np.empty(0, object), "number": _np.empty(0, _np.float64),
                   "file_codes": _np.empty(0, _np.int32), "files": [], "warnings": []})


def _concat(frames: List[_pd.DataFrame]) -> _pd.DataFrame:
    """Frames one after the other; the categories of tag and file are the
    union of theirs (tags sorted, files in order)."""
    if len(frames) == 1:
        return frames[0].copy()
    tags = sorted(set().union(*(f["tag"].cat.categories for f in frames)))
    files = list(dict.fromkeys(c for f in frames for c in f["file"].cat.categories))
    parts = []
    for f in frames:
        f = f.copy()
        f["tag"] = f["tag"].cat.set_categories(tags)
        f["file"] = f["file"].cat.set_categories(files)
        parts.append(f)
    return _pd.concat(parts, ignore_index=True)


# ---- Moving files into folders ----

def _archive_seconds(value: TimeLike, what: str) -> int:
    seconds = _seconds(value, what, upper=False)
    if not 0 <= seconds <= _skarvel.ARCHIVE_LAST:
        raise ValueError(f"{what} {_text_of(value)} is out of range (from 1970-01-01T00:00:00 to 2106-02-07T06:28:15)")
    return seconds


_OVERRIDES = {"target_exists": " (replace=True replaces it)", "not_a_table": " (force=True installs it)"}


def _moved(result: tuple, source: str) -> str:
    """The new path of a move, or the OSError that says why nothing was moved."""
    outcome, new_path, problem, _kept = result
    if outcome == "moved":
        return os.fsdecode(new_path)
    message = "nothing moved: " + os.fsdecode(problem) + _OVERRIDES.get(outcome, "")
    if outcome == "source_missing":
        raise FileNotFoundError(errno.ENOENT, message, source)
    if outcome == "target_exists":
        raise FileExistsError(errno.EEXIST, message, source)
    raise OSError(message)


def archive(file: PathLike, save_folder: PathLike, begin: TimeLike, end: TimeLike, replace: bool = False) -> str:
    """Moves a finished log file into save_folder under the name that carries
    its range, ``<begin>_<end>.csv`` (begin and end in UTC, whole seconds
    from 1970 to 2106), as ``skarvel archive`` does; returns the new path.

    A file that already has that name is replaced only with ``replace=True``
    (else ``FileExistsError``). Raises ``ValueError`` for a time out of range
    or begin after end, ``FileNotFoundError``/``NotADirectoryError`` for a
    save folder that is missing or no folder, and when nothing was moved an
    ``OSError`` with the reason (``FileNotFoundError`` for a missing file).
    """
    source = os.fspath(file)
    folder = _folder_text(save_folder)
    low = _archive_seconds(begin, "begin")
    high = _archive_seconds(end, "end")
    if low > high:
        raise ValueError(f"begin {_text_of(begin)} is later than end {_text_of(end)}")
    _check_folder(folder)
    return _moved(_skarvel.archive(os.fsencode(source), os.fsencode(folder), low, high, bool(replace)), source)


def install_table(file: PathLike, folder: PathLike, force: bool = False) -> str:
    """Moves a tag name table file into a log folder as its
    TagNameIDTable.csv, as ``skarvel install-table`` does; returns the new
    path. The table it replaces is kept beside it as
    ``TagNameIDTable.<release date>.kept``, so that files written against it
    still read. A file that does not look like a tag table is refused unless
    ``force=True``.

    Raises ``FileNotFoundError``/``NotADirectoryError`` for a folder that is
    missing or no folder, and when nothing was moved an ``OSError`` with the
    reason (``FileNotFoundError`` for a missing file)."""
    source = os.fspath(file)
    target = _folder_text(folder)
    _check_folder(target)
    return _moved(_skarvel.install_table(os.fsencode(source), os.fsencode(target), bool(force)), source)
