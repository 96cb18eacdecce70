"""archive and install_table: the file moved and its new path, or OSError with
the reason and nothing moved."""
import datetime as dt
import os
import warnings

import pytest

import skarvel


def test_archive_moves_a_file_that_files_then_lists(sample):
    source = os.path.join(sample, "current.csv")
    archived = skarvel.archive(source, sample + "/", "2016-06-10T00:00", dt.datetime(2016, 6, 10, 1))
    assert archived == os.path.join(sample, "2016-06-10-00-00-00_2016-06-10-01-00-00.csv")
    assert os.path.isfile(archived) and not os.path.exists(source)
    unit = skarvel.Folder(sample)
    assert unit.files("2016-06-10T00:30", "2016-06-10T00:45") == [archived]
    assert unit.read("2016-06-10T00:30", "2016-06-10T00:45")["tag"].tolist() == ["Außentemperatur"]


def test_archive_refusals(sample, tmp_path):
    source = os.path.join(sample, "current.csv")
    missing = os.path.join(sample, "none.csv")
    # A folder in the way of the target name.
    os.mkdir(os.path.join(str(tmp_path), "2016-06-10-00-00-00_2016-06-10-01-00-00.csv"))
    times = ("2016-06-10T00:00", "2016-06-10T01:00")
    cases = [
        ((missing, sample, *times), FileNotFoundError, f"nothing moved: {missing} does not exist"),
        ((source, str(tmp_path), *times), FileExistsError,
         f"nothing moved: {tmp_path}/2016-06-10-00-00-00_2016-06-10-01-00-00.csv exists \\(replace=True replaces it\\)"),
        ((source, os.path.join(sample, "none"), *times), FileNotFoundError, "no such folder"),
        ((source, source, *times), NotADirectoryError, "not a folder"),
        ((source, sample, "2016-06-10T01:00", "2016-06-10T00:00"), ValueError,
         "begin 2016-06-10T01:00 is later than end 2016-06-10T00:00"),
        ((source, sample, "1969-12-31T23:59:59", "2016-06-10T00:00"), ValueError,
         r"begin 1969-12-31T23:59:59 is out of range \(from 1970-01-01T00:00:00 to 2106-02-07T06:28:15\)"),
        ((source, sample, "2016-06-10T00:00", "2106-02-07T06:28:16"), ValueError, "end .* is out of range"),
        ((source, sample, "2016-06-10T00:00", dt.datetime(2016, 6, 10, tzinfo=dt.timezone.utc)), ValueError,
         "end has a zone"),
    ]
    for args, error, message in cases:
        with pytest.raises(error, match=message) as raised:
            skarvel.archive(*args)
        assert isinstance(raised.value, OSError) or error is ValueError
    # Asked to replace: the library cannot put a file where a folder is.
    with pytest.raises(OSError, match=f"nothing moved: {source} could not be moved into {tmp_path}$"):
        skarvel.archive(source, str(tmp_path), *times, replace=True)
    assert os.path.isfile(source)
    # The last count the names carry is taken.
    assert skarvel.archive(source, sample, "2106-02-07T06:28:15", "2106-02-07T06:28:15").endswith(
        "2106-02-07-06-28-15_2106-02-07-06-28-15.csv")


def test_archive_replaces_an_archived_file_only_when_asked(sample):
    times = ("2016-06-09T00:00", "2016-06-09T06:00")  # the name of a file the folder holds
    source = os.path.join(sample, "current.csv")
    with pytest.raises(FileExistsError):
        skarvel.archive(source, sample, *times)
    target = skarvel.archive(source, sample, *times, replace=True)
    assert not os.path.exists(source)
    assert skarvel.Folder(sample).read_file(target)["tag"].tolist()[0] == "Boiler temperature"


def test_install_table_keeps_the_table_it_replaces(sample, tmp_path):
    table = os.path.join(str(tmp_path), "new-table.csv")
    with open(table, "w", encoding="utf-8") as f:
        f.write("2016-05-20\n101,Kesseltemperatur\n")
    assert skarvel.install_table(table, sample) == os.path.join(sample, "TagNameIDTable.csv")
    assert not os.path.exists(table)
    assert os.path.isfile(os.path.join(sample, "TagNameIDTable.2016-06-01.kept"))
    unit = skarvel.Folder(sample)
    assert unit.release_date == "2016-05-20"
    # Each file reads with the table of its own release date: the new one or the kept one.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = unit.read("2016-06-09 12:00", "2016-06-10T00:00:00")
    assert not [w for w in caught if w.message.kind == "release_date_mismatch"]
    assert frame[frame["tag"] == "Kesseltemperatur"]["value"].tolist() == ["75.0"]
    assert "Boiler temperature" in set(frame["tag"])


def test_install_table_refusals(sample, tmp_path):
    missing = os.path.join(str(tmp_path), "none.csv")
    with pytest.raises(FileNotFoundError, match=f"nothing moved: {missing} does not exist"):
        skarvel.install_table(missing, sample)
    with pytest.raises(FileNotFoundError, match="no such folder"):
        skarvel.install_table(os.path.join(sample, "current.csv"), os.path.join(sample, "none"))
    # A log file is no table, unless forced.
    log_file = os.path.join(sample, "current.csv")
    with pytest.raises(OSError, match=r"nothing moved: .*current.csv is no tag table: it has the shape of a log "
                                      r"file .* \(force=True installs it\)$"):
        skarvel.install_table(log_file, sample)
    assert skarvel.Folder(sample).release_date == "2016-06-01"
    assert skarvel.install_table(log_file, sample, force=True).endswith("TagNameIDTable.csv")
    assert skarvel.Folder(sample).release_date == "Unit 1 boiler house"
