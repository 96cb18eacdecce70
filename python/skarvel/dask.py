"""Log folders into a Dask DataFrame, read in parallel by a Dask cluster.

The client lists each folder's log files (by begin time) and groups
consecutive files of one folder into partitions of about ``partition_bytes``
of log file; each partition is one task, read on a worker file by file as
:meth:`skarvel.Folder.read_file` reads one. A fleet of many small files thus becomes a
few large tasks, and every worker needs only the log share mounted under the
same path and this package installed.
"""

from __future__ import annotations

import codecs
import os
import warnings
from typing import TYPE_CHECKING, Iterable, List, NamedTuple, Optional, Sequence, Union

import numpy as np
import pandas as pd

import skarvel

if TYPE_CHECKING:
    import dask.dataframe

__all__ = ["read", "Partition", "plan_partitions", "meta_frame", "table_tag_names",
           "DEFAULT_PARTITION_BYTES", "FILE_COST_BYTES"]

#: The default amount of log file per partition: 64 MiB.
DEFAULT_PARTITION_BYTES = 64 << 20

#: What a file counts for in a partition's budget at least: opening it and
#: loading its folder's table costs about as much as reading this much of a
#: file, so a partition of tiny files holds at most 1,024 of them by default.
FILE_COST_BYTES = 64 << 10

#: A tag name is cut to this many UTF-16 units by the library.
_TAG_NAME_UNITS = 260

TimeLike = skarvel.TimeLike
FolderLike = Union[str, os.PathLike, "skarvel.Folder"]


class Partition(NamedTuple):
    """Consecutive log files of one folder, read as one task."""

    folder: str
    files: tuple
    bytes: int


def _folder_path(folder: FolderLike) -> str:
    """The folder's path as skarvel.read names it (and checks it)."""
    return (folder if isinstance(folder, skarvel.Folder) else skarvel.Folder(folder)).path


def _file_size(path: str) -> int:
    try:
        return os.stat(path).st_size
    except OSError:
        # A file gone since the listing counts as empty; the worker's read
        # warns about it.
        return 0


def plan_partitions(
    files_by_folder: Sequence[tuple],
    partition_bytes: int = DEFAULT_PARTITION_BYTES,
    file_cost: int = FILE_COST_BYTES,
) -> List[Partition]:
    """Groups each folder's files, in the given order, into partitions.

    ``files_by_folder`` holds ``(folder, [(path, size), ...])`` pairs. A
    partition takes consecutive files of one folder while their sizes (each
    counted as at least ``file_cost``) add up to at most ``partition_bytes``;
    a file larger than that is a partition alone. No partition spans two
    folders. ``Partition.bytes`` is the files' real size.

    >>> plan_partitions([("a", [("a/1", 40), ("a/2", 40), ("a/3", 100)])], 80, file_cost=0)
    [Partition(folder='a', files=('a/1', 'a/2'), bytes=80), Partition(folder='a', files=('a/3',), bytes=100)]
    """
    if partition_bytes <= 0:
        raise ValueError(f"partition_bytes must be positive, not {partition_bytes}")
    partitions: List[Partition] = []
    for folder, files in files_by_folder:
        paths: List[str] = []
        total = counted = 0
        for path, size in files:
            cost = max(size, file_cost)
            if paths and counted + cost > partition_bytes:
                partitions.append(Partition(folder, tuple(paths), total))
                paths, total, counted = [], 0, 0
            paths.append(path)
            total += size
            counted += cost
        if paths:
            partitions.append(Partition(folder, tuple(paths), total))
    return partitions


def _decode_line(raw: bytes) -> str:
    """A line's bytes as the library decodes them: UTF-8, a byte that is not
    part of valid UTF-8 as the character of the same value."""
    return raw.decode("utf-8", errors="skarvel-byte")


def _byte_as_character(error: UnicodeDecodeError):
    return error.object[error.start : error.end].decode("latin-1"), error.end


codecs.register_error("skarvel-byte", _byte_as_character)


def _cut(name: str) -> str:
    """The name as a record carries it: at most 260 UTF-16 units, a surrogate pair never split."""
    if len(name) <= _TAG_NAME_UNITS // 2:
        return name
    units = 0
    for index, character in enumerate(name):
        units += 2 if ord(character) > 0xFFFF else 1
        if units > _TAG_NAME_UNITS:
            return name[:index]
    return name


def _strip(text: str) -> str:
    return text.strip(" \t\n\v\f\r")


def _table_names(path: str) -> List[str]:
    """The tag names one table file gives its IDs, in table order.

    Lines split as the library splits them: the first run of characters other
    than ``,`` is the ID; the name is the ID itself when the ID ends the line,
    empty when a second ``,`` follows at once, else the next run; both
    trimmed, and a line with an empty ID or name gives nothing. The first line
    of an ID wins.
    """
    try:
        with open(path, "rb") as table:
            content = table.read()
    except OSError:
        # Missing or unreadable: the reading uses an empty table (and warns).
        return []
    names = {}
    for raw in content.split(b"\n")[1:]:
        line = _decode_line(raw[:-1] if raw.endswith(b"\r") else raw)
        rest = line.lstrip(",")
        comma = rest.find(",")
        if comma < 0:
            identifier = name = _strip(rest)
        else:
            identifier = _strip(rest[:comma])
            after = rest[comma + 1 :]
            if after.startswith(","):
                name = ""
            else:
                following = after.find(",")
                name = _strip(after if following < 0 else after[:following])
        if identifier and name and identifier not in names:
            names[identifier] = _cut(name)
    return list(dict.fromkeys(names.values()))


def table_tag_names(folder: str) -> List[str]:
    """Every tag name a reading of the folder can give: those of its
    ``TagNameIDTable.csv`` and of the tables kept beside it
    (``TagNameIDTable.<release date>.kept``, which read the files written
    against them), each table in its order."""
    paths = [os.path.join(folder, "TagNameIDTable.csv")]
    try:
        kept = sorted(
            name for name in os.listdir(folder) if name.startswith("TagNameIDTable.") and name.endswith(".kept")
        )
    except OSError:
        kept = []
    paths += [os.path.join(folder, name) for name in kept]
    return list(dict.fromkeys(name for path in paths for name in _table_names(path)))


def meta_frame(tags: Iterable[str], files: Iterable[str], folders: Optional[Iterable[str]]) -> pd.DataFrame:
    """The empty frame that describes a read's partitions: skarvel.read's
    columns and dtypes (``folder`` last, when folders are given), every
    category known."""
    meta = skarvel.empty_frame()
    meta["tag"] = pd.Categorical([], categories=pd.Index(list(tags), dtype=object))
    meta["file"] = pd.Categorical([], categories=pd.Index(list(files), dtype=object))
    if folders is not None:
        meta["folder"] = pd.Categorical([], categories=pd.Index(list(folders), dtype=object))
    return meta


def _relay_warnings(caught) -> None:
    """Warnings of a read on a worker reach every client connected to its
    scheduler; run elsewhere, they are issued here as usual. A warning that
    several files of the partition gave alike (no tag table) is told once."""
    try:
        from distributed import warn
    except ImportError:  # pragma: no cover - dask without distributed
        warn = warnings.warn
    told = set()
    for record in caught:
        message = record.message
        key = (record.category, str(message), getattr(message, "kind", ""), getattr(message, "file", ""))
        if key in told:
            continue
        told.add(key)
        warn(message, record.category)


def _codes_in(codes: np.ndarray, names: List[str], known: dict, what: str, path: str) -> np.ndarray:
    """Codes into names as codes into the known categories (known: name ->
    code); a name used but not known is an error."""
    mapping = np.fromiter((known.get(name, -1) for name in names), dtype=np.int32, count=len(names))
    if (mapping < 0).any():
        used = np.zeros(len(names), dtype=bool)
        used[codes[codes >= 0]] = True
        unknown = sorted(name for name, missing, is_used in zip(names, mapping < 0, used) if missing and is_used)
        if unknown:
            # The categories were fixed on the client from the folders' tables
            # and listings; a table replaced since then gives other names.
            raise ValueError(
                f"{path}: {what} {unknown!r} not among those known when the frame was set up "
                "(was the folder's tag table replaced meanwhile?)"
            )
    if not len(codes):
        return codes.astype(np.int32)
    return np.where(codes >= 0, mapping[codes], -1).astype(np.int32)


def _file_columns(folder: str, path: str, low, high, tags) -> dict:
    """One file's records as the native module gives them (the reading
    behind Folder.read_file), its warnings issued; a file gone since the
    listing is such a warning, and is not created."""
    columns = skarvel._skarvel.read_file(os.fsencode(folder), os.fsencode(path), low, high, tags)
    for kind, file, line, message in columns["warnings"]:
        warnings.warn(
            skarvel.SkarvelWarning(message.decode("utf-8", "backslashreplace"), kind, os.fsdecode(file), line),
            stacklevel=2,
        )
    return columns


def _read_partition(partition: Partition, start, end, tags, meta: pd.DataFrame) -> pd.DataFrame:
    """One partition's records, as the meta describes them (runs on a worker).

    The files' columns are read one after the other and joined into one
    frame: a frame per file would cost more than reading a small file.
    """
    low, high = skarvel._window(start, end)
    skarvel._check_folder(partition.folder)
    tags_known = meta["tag"].cat.categories
    files_known = meta["file"].cat.categories
    parts = []
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        for path in partition.files:
            columns = _file_columns(partition.folder, path, low, high, tags)
            if len(columns["time"]):
                parts.append((path, columns))
    _relay_warnings(caught)
    if not parts:
        return meta.copy()
    joined = {
        name: np.concatenate([columns[name] for _, columns in parts]) for name in ("time", "value", "number")
    }
    tag_code = {name: code for code, name in enumerate(tags_known)}
    file_code = {name: code for code, name in enumerate(files_known)}
    tag_codes = np.concatenate(
        [_codes_in(columns["tag_codes"], list(columns["tags"]), tag_code, "tag names", path) for path, columns in parts]
    )
    file_codes = np.concatenate(
        [
            _codes_in(columns["file_codes"], [os.fsdecode(f) for f in columns["files"]], file_code, "files", path)
            for path, columns in parts
        ]
    )
    result = pd.DataFrame(
        {
            "time": pd.Series(joined["time"].view("datetime64[ns]"), copy=False),
            "tag": pd.Categorical.from_codes(tag_codes, categories=tags_known),
            "value": pd.Series(joined["value"], dtype=object, copy=False),
            "number": pd.Series(joined["number"], copy=False),
            "file": pd.Categorical.from_codes(file_codes, categories=files_known),
        },
        copy=False,
    )
    if "folder" in meta:
        result["folder"] = pd.Categorical.from_codes(
            np.full(len(result), meta["folder"].cat.categories.get_loc(partition.folder), dtype=np.int32),
            categories=meta["folder"].cat.categories,
        )
    return result


def read(
    folders: Union[FolderLike, Sequence[FolderLike]],
    start: Optional[TimeLike] = None,
    end: Optional[TimeLike] = None,
    tags: Optional[Sequence[str]] = None,
    partition_bytes: int = DEFAULT_PARTITION_BYTES,
) -> dask.dataframe.DataFrame:
    """The records of one log folder or of several in a window, as a Dask DataFrame.

    Takes the arguments of :func:`skarvel.read` and gives the same records:
    ``compute()`` returns the frame ``skarvel.read`` does (with a ``folder``
    column when ``folders`` is a list or tuple), except that each
    partition's index starts at 0, as with ``dask.dataframe.read_csv``.

    The client lists each folder's files of the window and makes a partition
    of consecutive files of one folder up to about ``partition_bytes`` of log
    file (a larger file is a partition alone; each file counts as at least
    ``FILE_COST_BYTES``, 64 KiB, about what opening it costs); a worker reads
    each partition file by file, as :meth:`skarvel.Folder.read_file` does. It runs on whichever scheduler is
    in use, such as a ``distributed.Client``'s; every worker must reach the
    folders under the same paths and have ``skarvel`` installed.

    The categories are known when the graph is built: ``tag`` holds the
    tags asked for, or else every name of the folders' tag tables and ``""``
    (a record whose ID the table lacks), sorted; ``file`` the listed files;
    ``folder`` the folders. A partition that meets a tag name outside them
    (its folder's table replaced meanwhile) fails with ``ValueError``.
    Warnings of the reads (:class:`skarvel.SkarvelWarning`) reach the client.
    """
    import dask.dataframe as dd

    several = isinstance(folders, (list, tuple))
    paths = [_folder_path(folder) for folder in (folders if several else [folders])]
    skarvel._window(start, end)  # a bad window is refused here, on the client
    tag_list = skarvel._tags(tags)
    listed = []
    names = set(tag_list) if tag_list else {""}
    for path in dict.fromkeys(paths):
        files = skarvel.Folder(path).files(start, end)
        listed.append((path, [(file, _file_size(file)) for file in files]))
        if not tag_list:
            names.update(table_tag_names(path))
    meta = meta_frame(
        sorted(names),
        list(dict.fromkeys(file for _, files in listed for file, _ in files)),
        list(dict.fromkeys(paths)) if several else None,
    )
    # A folder given twice is read twice, as skarvel.read does.
    by_path = dict(listed)
    partitions = plan_partitions([(path, by_path[path]) for path in paths], partition_bytes)
    if not partitions:
        return dd.from_pandas(meta, npartitions=1)
    return dd.from_map(
        _read_partition,
        partitions,
        args=(start, end, tag_list, meta),
        meta=meta,
        label="skarvel-read",
        enforce_metadata=False,
    )
