"""Folders: what is refused, what is warned about (the rest still read), and
that reading changes nothing in the folder."""
import os
import warnings

import pytest

import skarvel
from conftest import SAMPLE, make_folder, program_records, write_log

FILE_C = "2016-06-09-06-00-00_2016-06-09-12-00-00.csv"  # a short line at line 9
FILE_D = "2016-06-09-12-00-00_2016-06-09-18-00-00.csv"  # written against an older table


def caught_warnings(read):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = read()
    assert all(w.category is skarvel.SkarvelWarning for w in caught)
    return frame, [w.message for w in caught]


def test_a_missing_folder_and_a_path_that_is_no_folder(tmp_path):
    missing = str(tmp_path / "none")
    a_file = os.path.join(SAMPLE, "current.csv")
    for call in (skarvel.Folder, lambda p: skarvel.read(p, None, None), lambda p: skarvel.read([SAMPLE, p])):
        with pytest.raises(FileNotFoundError) as error:
            call(missing)
        assert error.value.filename == missing and "no such folder" in str(error.value)
        with pytest.raises(NotADirectoryError) as error:
            call(a_file)
        assert error.value.filename == a_file
    # A folder gone after it was named.
    folder = make_folder(tmp_path, "gone")
    unit = skarvel.Folder(folder)
    os.remove(os.path.join(folder, "TagNameIDTable.csv"))
    os.rmdir(folder)
    for call in (unit.read, unit.files, lambda: unit.release_date):
        with pytest.raises(FileNotFoundError):
            call()
    assert not os.path.exists(folder)


def test_the_programs_warnings_name_the_file_and_line_and_the_rest_is_read(sample):
    # A folder in place of a log file: it cannot be opened.
    os.mkdir(os.path.join(sample, "2016-06-09-18-00-00_2016-06-09-20-00-00.csv"))
    window = ("2016-06-09T06:00", "2016-06-10T00:00")
    expected, program_warnings = program_records(sample, "--from", window[0], "--to", window[1])
    frame, messages = caught_warnings(lambda: skarvel.Folder(sample).read(*window))
    assert [str(m) for m in messages] == program_warnings
    found = {(m.kind, os.path.basename(m.file), m.line) for m in messages}
    assert found == {("short_line", FILE_C, 9), ("release_date_mismatch", FILE_D, 0),
                     ("not_opened", "2016-06-09-18-00-00_2016-06-09-20-00-00.csv", 0)}
    assert str(messages[0]) == os.path.join(sample, FILE_C) + ":9: short line"
    assert len(frame) == len(expected) == 14
    assert FILE_D not in {os.path.basename(f) for f in frame["file"]}


def test_a_short_line_outside_the_window_or_tags_is_not_warned_about():
    _, messages = caught_warnings(lambda: skarvel.Folder(SAMPLE).read("2016-06-09T06:00", "2016-06-09T11:00",
                                                                      tags=["Boiler temperature"]))
    assert messages == []


def test_a_folder_without_a_table_reads_with_an_empty_one_and_stays_unchanged(tmp_path):
    folder = make_folder(tmp_path, table=None)
    write_log(folder, "2016-06-09-00-00-00_2016-06-09-06-00-00.csv", [("2016-06-09 00:00:00", 101, "1")])
    before = sorted(os.listdir(folder))
    unit = skarvel.Folder(folder)
    assert unit.release_date == ""
    frame, messages = caught_warnings(lambda: unit.read("2016-06-09T00:00", "2016-06-09T06:00"))
    assert [(m.kind, m.file) for m in messages][0] == ("no_tag_table", folder)
    assert str(messages[0]) == f"{folder} holds no TagNameIDTable.csv: an empty tag table is used"
    # Its files were written against a table the folder lacks: skipped, as the program does.
    assert [m.kind for m in messages[1:]] == ["release_date_mismatch"] and frame.empty
    _, messages = caught_warnings(lambda: unit.read_file(os.path.join(folder, before[0])))
    assert messages[0].kind == "no_tag_table"
    assert sorted(os.listdir(folder)) == before


def test_each_call_reads_the_table_as_it_is_now(sample):
    unit = skarvel.Folder(sample)
    assert unit.release_date == "2016-06-01"
    with open(os.path.join(sample, "TagNameIDTable.csv"), "w", encoding="utf-8") as f:
        f.write("2016-05-20\n101,Kesseltemperatur\n")
    assert unit.release_date == "2016-05-20"
    frame, _ = caught_warnings(lambda: unit.read("2016-06-09T12:00", "2016-06-09T18:00"))
    assert frame["tag"].tolist()[:1] == ["Kesseltemperatur"]


def test_files_by_begin_time(sample):
    unit = skarvel.Folder(sample + "//")
    assert unit.path == sample
    names = [os.path.basename(p) for p in unit.files("2016-06-09 12:00", "2016-06-10T00:00:00")]
    assert names == [FILE_C, FILE_D, "2016-06-09-18-00-00_2016-06-10-00-00-00.csv"]
    assert all(p.startswith(sample + os.sep) for p in unit.files())
    assert unit.files("2016-06-11T00:00", "2016-06-12T00:00") == []
    assert len(unit.files()) == 5


@pytest.mark.skipif(os.name == "nt", reason="a named pipe is a POSIX file")
def test_more_of_the_programs_warnings(tmp_path):
    # A last line without its line end, a named pipe named like a log file,
    # and a table that cannot be read: each warned as the program warns it.
    folder = make_folder(tmp_path)
    write_log(folder, "2016-06-09-00-00-00_2016-06-09-06-00-00.csv",
              [("2016-06-09 00:00:00", 101, "1"), "5758B190,102,2"])
    os.mkfifo(os.path.join(folder, "2016-06-09-06-00-00_2016-06-09-12-00-00.csv"))
    window = ("2016-06-09T00:00", "2016-06-09T12:00")
    expected, program_warnings = program_records(folder, "--from", window[0], "--to", window[1])
    frame, messages = caught_warnings(lambda: skarvel.Folder(folder).read(*window))
    assert [str(m) for m in messages] == program_warnings
    assert [(m.kind, m.line) for m in messages] == [("last_line_without_end", 5), ("file_error", 0)]
    assert frame["value"].tolist() == ["1", "2"] and len(expected) == 2

    os.remove(os.path.join(folder, "TagNameIDTable.csv"))
    os.mkdir(os.path.join(folder, "TagNameIDTable.csv"))
    _, program_warnings = program_records(folder, "--from", window[0], "--to", window[1])
    frame, messages = caught_warnings(lambda: skarvel.Folder(folder).read(*window))
    assert [str(m) for m in messages] == program_warnings
    assert messages[0].kind == "table_unreadable" and frame.empty
    with pytest.raises(OSError, match="TagNameIDTable.csv cannot be read: it is a folder"):
        skarvel.Folder(folder).release_date
