"""skarvel.dask.read: the partitions it plans, its meta, and the frame it gives
on a local cluster of worker processes and on a scheduler and workers started
as programs of their own, against skarvel.read."""

import os
import shutil
import signal
import subprocess
import sys
import time
import warnings

import pandas as pd
import pytest

import skarvel
import skarvel.dask
from conftest import SAMPLE
from skarvel.dask import Partition, plan_partitions

distributed = pytest.importorskip("distributed")

WHOLE = ("2016-06-01T00:00:00", "2016-07-01T00:00:00")
# Generous: the machine may be loaded.
START_TIMEOUT = 180


# ---- fixtures: folders ----

def write_log(path, records, release="2016-06-01"):
    with open(path, "w", newline="") as file:
        file.write(f"Unit 2\r\n{release}\r\nTime,TagID,Value\r\n")
        for line in records:
            file.write(line + "\r\n")


@pytest.fixture(scope="module")
def fleet(tmp_path_factory):
    """Two folders: the sample one, and one of eight hourly files of known
    sizes (one large) with a short line and a file of another table."""
    root = tmp_path_factory.mktemp("fleet")
    unit1 = root / "unit1"
    shutil.copytree(SAMPLE, unit1)
    unit2 = root / "unit2"
    unit2.mkdir()
    (unit2 / "TagNameIDTable.csv").write_text("2016-06-01\n1,Flow\n2,Level\n3,State\n")
    base = 0x5758B180  # 2016-06-09 00:00:00
    for hour in range(8):
        name = f"2016-06-09-{hour:02d}-00-00_2016-06-09-{hour + 1:02d}-00-00.csv"
        count = 400 if hour == 3 else 20
        records = [f"{base + hour * 3600 + i * 5:08X},{1 + i % 4},{'Running' if i % 4 == 2 else i * 0.5}"
                   for i in range(count)]
        if hour == 5:
            records[6] = f"{base + hour * 3600 + 30:08X},2,"  # a short line: line 10 of the file
        write_log(unit2 / name, records, release="2016-05-20" if hour == 6 else "2016-06-01")
    return str(unit1), str(unit2)


def categories_as_values(frame):
    """The frame with its categorical columns as plain values, index from 0."""
    frame = frame.reset_index(drop=True)
    for column in frame.columns:
        if isinstance(frame[column].dtype, pd.CategoricalDtype):
            frame[column] = frame[column].astype(object)
    return frame


def assert_same_frame(dask_frame, expected):
    got = dask_frame.compute()
    assert list(got.columns) == list(expected.columns)
    assert [str(t) if not isinstance(t, pd.CategoricalDtype) else "category" for t in got.dtypes] == \
           [str(t) if not isinstance(t, pd.CategoricalDtype) else "category" for t in expected.dtypes]
    pd.testing.assert_frame_equal(categories_as_values(got), categories_as_values(expected))
    # The computed frame keeps the categories the meta announced.
    for column in ("tag", "file", "folder"):
        if column in got:
            assert list(got[column].cat.categories) == list(dask_frame._meta[column].cat.categories)


def quiet_read(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", skarvel.SkarvelWarning)
        return skarvel.read(*args, **kwargs)


# ---- partitions ----

@pytest.mark.parametrize("files, budget, expected", [
    # consecutive files up to the budget, in their order
    ([("a", 30), ("b", 30), ("c", 30), ("d", 10)], 60, [("a", "b"), ("c", "d")]),
    # a file exactly filling the budget, then the next starts anew
    ([("a", 60), ("b", 1)], 60, [("a",), ("b",)]),
    # a file larger than the budget is alone, before and after
    ([("a", 10), ("big", 500), ("b", 10), ("c", 10)], 60, [("a",), ("big",), ("b", "c")]),
    ([], 60, []),
])
def test_partitions_take_consecutive_files_up_to_the_budget(files, budget, expected):
    partitions = plan_partitions([("f", files)], budget, file_cost=0)
    assert [p.files for p in partitions] == expected
    assert [p.bytes for p in partitions] == [sum(dict(files)[name] for name in group) for group in expected]


def test_tiny_files_count_as_the_cost_of_opening_them():
    files = [(f"f{i}", size) for i, size in enumerate([0, 5, 0, 300, 0, 0, 0])]
    partitions = plan_partitions([("f", files)], 300, file_cost=100)
    assert [p.files for p in partitions] == [("f0", "f1", "f2"), ("f3",), ("f4", "f5", "f6")]
    assert [p.bytes for p in partitions] == [5, 300, 0]
    # at the defaults, a million empty hourly files make about a thousand tasks
    million = [("f", [(str(i), 0) for i in range(1_000_000)])]
    assert len(plan_partitions(million)) == 1_000_000 // (skarvel.dask.DEFAULT_PARTITION_BYTES
                                                          // skarvel.dask.FILE_COST_BYTES) + 1


def test_partitions_never_span_two_folders():
    partitions = plan_partitions([("x", [("x1", 10), ("x2", 10)]), ("y", [("y1", 10)])], 1000, file_cost=0)
    assert partitions == [Partition("x", ("x1", "x2"), 20), Partition("y", ("y1",), 10)]
    with pytest.raises(ValueError, match="partition_bytes"):
        plan_partitions([("x", [])], 0)


def test_read_plans_partitions_from_the_listing_and_file_sizes(fleet):
    unit1, unit2 = fleet
    files = skarvel.Folder(unit2).files(*WHOLE)
    sizes = [os.path.getsize(f) for f in files]
    budget = max(s for i, s in enumerate(sizes) if i != 3) * 2  # two small files fit, the large one not
    frame = skarvel.dask.read([unit1, unit2], *WHOLE, partition_bytes=budget)
    planned = plan_partitions([(unit1, [(f, os.path.getsize(f)) for f in skarvel.Folder(unit1).files(*WHOLE)]),
                               (unit2, list(zip(files, sizes)))], budget, file_cost=skarvel.dask.FILE_COST_BYTES)
    assert frame.npartitions == len(planned)
    assert any(p.files == (files[3],) for p in planned)
    # one task per partition, not per file
    assert len(frame.__dask_graph__()) == frame.npartitions
    assert skarvel.dask.read(unit2, *WHOLE).npartitions == 1


# ---- meta ----

def test_meta_has_the_columns_dtypes_and_known_categories(fleet):
    unit1, unit2 = fleet
    frame = skarvel.dask.read([unit1, unit2], *WHOLE)
    meta = frame._meta
    assert list(meta.columns) == ["time", "tag", "value", "number", "file", "folder"]
    assert [str(meta[c].dtype) for c in ("time", "value", "number")] == ["datetime64[ns]", "object", "float64"]
    assert list(meta["tag"].cat.categories) == sorted(
        ["", "Boiler temperature", "Boiler pressure", "Feed pump", "Außentemperatur", "Débit vapeur",
         "Füllstand", "Operator note", "Flow", "Level", "State"])
    assert list(meta["folder"].cat.categories) == [unit1, unit2]
    assert list(meta["file"].cat.categories) == skarvel.Folder(unit1).files(*WHOLE) + skarvel.Folder(unit2).files(*WHOLE)
    assert list(skarvel.dask.read(unit1, *WHOLE, tags=["Flow", "Feed pump"])._meta["tag"].cat.categories) == \
           ["Feed pump", "Flow"]
    assert "folder" not in skarvel.dask.read(unit1, *WHOLE).columns


def test_tag_categories_hold_every_name_the_library_gives(tmp_path):
    # Lines split as the library splits them; each ID logged once, plus one
    # the table lacks. The names read must be exactly the categories.
    table = ["2016-06-01", "101,Boiler temperature", "103 , Feed pump ", "101,Old name", "108,Flow,l/h",
             ",106,Drain valve", "104", "\t112 ", ",Spare", "105,,Spare", "107, ", "109,Wärme\xa0 ",
             "110," + "x" * 300, "", ",,,", "111,Kessel \udcff"]
    raw = "\r\n".join(table).encode("utf-8", "surrogateescape")
    (tmp_path / "TagNameIDTable.csv").write_bytes(raw)
    ids = ["101", "103", "108", "106", "104", "112", "Spare", "105", "107", "109", "110", "111", "999"]
    write_log(tmp_path / "2016-06-09-00-00-00_2016-06-09-01-00-00.csv",
              [f"{0x5758B180 + i:08X},{tag_id},{i}" for i, tag_id in enumerate(ids)])
    expected = quiet_read(str(tmp_path), *WHOLE)
    assert len(expected) == len(ids)
    meta = skarvel.dask.read(str(tmp_path), *WHOLE)._meta
    assert list(meta["tag"].cat.categories) == sorted(set(expected["tag"].astype(object)))


def test_files_read_with_a_kept_table_keep_its_names(tmp_path):
    # The folder's table replaced by one of 2016-05-20: the old one is kept
    # beside it and still reads the files written against it.
    shutil.copytree(SAMPLE, tmp_path / "unit")
    folder = str(tmp_path / "unit")
    (tmp_path / "older.csv").write_text("2016-05-20\n101,Kessel alt\n102,Druck alt\n103,Pumpe alt\n")
    skarvel.install_table(str(tmp_path / "older.csv"), folder)
    expected = quiet_read(folder, *WHOLE)
    assert {"Kessel alt", "Boiler temperature"} <= set(expected["tag"])
    frame = skarvel.dask.read(folder, *WHOLE, partition_bytes=1)
    assert list(frame._meta["tag"].cat.categories) == sorted(
        ["", "Kessel alt", "Druck alt", "Pumpe alt", "Boiler temperature", "Boiler pressure", "Feed pump",
         "Außentemperatur", "Débit vapeur", "Füllstand", "Operator note"])
    assert_same_frame(frame, expected)


def test_folder_without_a_table_has_the_empty_name_only(tmp_path):
    write_log(tmp_path / "2016-06-09-00-00-00_2016-06-09-01-00-00.csv", ["5758B180,1,2"], release="")
    frame = skarvel.dask.read(str(tmp_path), *WHOLE)
    assert list(frame._meta["tag"].cat.categories) == [""]
    with pytest.warns(skarvel.SkarvelWarning, match="table"):
        got = frame.compute(scheduler="sync")
    assert got["value"].tolist() == ["2"]
    assert not (tmp_path / "TagNameIDTable.csv").exists()


# ---- errors, without a cluster ----

def test_errors_are_raised_on_the_client(tmp_path, fleet):
    with pytest.raises(FileNotFoundError):
        skarvel.dask.read(str(tmp_path / "missing"), *WHOLE)
    with pytest.raises(NotADirectoryError):
        skarvel.dask.read(os.path.join(fleet[0], "TagNameIDTable.csv"), *WHOLE)
    with pytest.raises(ValueError, match="later"):
        skarvel.dask.read(fleet[0], WHOLE[1], WHOLE[0])
    with pytest.raises(ValueError, match="not a time"):
        skarvel.dask.read(fleet[0], "soon", WHOLE[1])
    with pytest.raises(ValueError, match="partition_bytes"):
        skarvel.dask.read(fleet[0], *WHOLE, partition_bytes=-1)


def test_a_table_replaced_after_planning_fails_the_read_rather_than_losing_names(tmp_path):
    shutil.copytree(SAMPLE, tmp_path / "unit", dirs_exist_ok=True)
    folder = str(tmp_path / "unit")
    frame = skarvel.dask.read(folder, *WHOLE)
    table = tmp_path / "unit" / "TagNameIDTable.csv"
    table.write_text(table.read_text().replace("Boiler temperature", "Kesseltemperatur"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", skarvel.SkarvelWarning)
        with pytest.raises(ValueError, match="Kesseltemperatur"):
            frame.compute(scheduler="sync")


def test_a_file_gone_since_planning_is_a_warning_and_not_created(tmp_path):
    shutil.copytree(SAMPLE, tmp_path / "unit", dirs_exist_ok=True)
    folder = str(tmp_path / "unit")
    frame = skarvel.dask.read(folder, *WHOLE)
    gone = skarvel.Folder(folder).files(*WHOLE)[0]
    os.unlink(gone)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = frame.compute(scheduler="sync")
    assert any(w.message.kind == "missing" and w.message.file == gone for w in caught)
    assert not os.path.exists(gone)
    assert gone not in set(got["file"])
    assert_same_frame(frame, quiet_read(folder, *WHOLE).assign(
        file=lambda f: f["file"].cat.add_categories([gone])))


def test_an_empty_window_gives_an_empty_frame_with_the_dtypes(fleet):
    for folders in (fleet[0], list(fleet)):
        frame = skarvel.dask.read(folders, "2030-01-01T00:00", "2030-01-02T00:00")
        got = frame.compute(scheduler="sync")
        expected = skarvel.read(folders, "2030-01-01T00:00", "2030-01-02T00:00")
        assert len(got) == 0
        assert list(got.columns) == list(expected.columns)
        assert [str(t) for t in got.dtypes] == [str(t) for t in expected.dtypes]


# ---- on clusters ----

CASES = [
    # folders, window, tags, partition_bytes
    ("both", WHOLE, None, 64 << 20),
    ("both", WHOLE, None, 300),
    ("unit2", ("2016-06-09T02:30:00", "2016-06-09T05:00:10"), ["Flow", "State"], 1000),
    ("unit1", ("2016-06-09T05:59:59", "2016-06-09T12:00:00"), None, 1),
    ("twice", WHOLE, ["Level"], 500),
]


def folders_of(case, fleet):
    return {"both": list(fleet), "unit1": fleet[0], "unit2": fleet[1], "twice": [fleet[1], fleet[0], fleet[1]]}[case]


def check_cases(fleet):
    for case, window, tags, budget in CASES:
        folders = folders_of(case, fleet)
        assert_same_frame(skarvel.dask.read(folders, *window, tags=tags, partition_bytes=budget),
                          quiet_read(folders, *window, tags=tags))


def wait_for_warnings(caught, expected, timeout=60):
    """Warnings from workers arrive as events on the client: waits until each
    expected (kind, file, line) has come, and returns what came."""
    deadline = time.monotonic() + timeout
    while True:
        came = {(w.message.kind, w.message.file, w.message.line) for w in list(caught)
                if isinstance(w.message, skarvel.SkarvelWarning)}
        if expected <= came or time.monotonic() > deadline:
            return came
        time.sleep(0.1)


def check_warnings_reach_the_client(fleet):
    unit1, unit2 = fleet
    expected = {
        ("short_line", os.path.join(unit2, "2016-06-09-05-00-00_2016-06-09-06-00-00.csv"), 10),
        ("short_line", os.path.join(unit1, "2016-06-09-06-00-00_2016-06-09-12-00-00.csv"), 9),
        ("release_date_mismatch", os.path.join(unit2, "2016-06-09-06-00-00_2016-06-09-07-00-00.csv"), 0),
        ("release_date_mismatch", os.path.join(unit1, "2016-06-09-12-00-00_2016-06-09-18-00-00.csv"), 0),
    }
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        skarvel.dask.read(list(fleet), *WHOLE, partition_bytes=1).compute()
        assert wait_for_warnings(caught, expected) == expected


@pytest.fixture(scope="module")
def local_cluster(tmp_path_factory):
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1",
                                       local_directory=str(tmp_path_factory.mktemp("local-cluster")))
    try:
        with distributed.Client(cluster) as client:
            client.wait_for_workers(2, timeout=START_TIMEOUT)
            yield client
    finally:
        cluster.close()


def test_local_cluster_gives_the_frame_of_skarvel_read(fleet, local_cluster):
    check_cases(fleet)
    workers = {w for w in local_cluster.run(os.getpid).values()}
    assert len(workers) == 2 and os.getpid() not in workers


def test_local_cluster_brings_the_warnings_to_the_client(fleet, local_cluster):
    check_warnings_reach_the_client(fleet)


def start_process(arguments, log):
    # A session of its own, so that the whole group is stopped at the end.
    return subprocess.Popen([sys.executable, "-m", *arguments], stdout=log, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, start_new_session=True)


def stop_process(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=30)


@pytest.fixture(scope="module")
def scheduler_and_workers(tmp_path_factory):
    """`dask scheduler` and two `dask worker` processes on 127.0.0.1, ports
    chosen by the system; all stopped at the end, whatever happened."""
    folder = tmp_path_factory.mktemp("cluster")
    address_file = folder / "scheduler.json"
    processes = []
    log = open(folder / "cluster.log", "wb")
    try:
        processes.append(start_process(
            ["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
             "--scheduler-file", str(address_file)], log))
        deadline = time.monotonic() + START_TIMEOUT
        while not address_file.exists() or address_file.stat().st_size == 0:
            if processes[0].poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the scheduler did not start: " + (folder / "cluster.log").read_text())
            time.sleep(0.1)
        time.sleep(0.2)  # the file is written whole, but let it settle
        for number in range(2):
            processes.append(start_process(
                ["distributed.cli.dask_worker", "--scheduler-file", str(address_file), "--host", "127.0.0.1",
                 "--nthreads", "1", "--no-nanny", "--no-dashboard", "--memory-limit", "0",
                 "--name", f"skarvel-test-{number}", "--local-directory", str(folder / f"worker-{number}")], log))
        with distributed.Client(scheduler_file=str(address_file), timeout=START_TIMEOUT) as client:
            client.wait_for_workers(2, timeout=START_TIMEOUT)
            yield client
    finally:
        for process in reversed(processes):
            stop_process(process)
        log.close()


def test_scheduler_and_worker_processes_give_the_frame_of_skarvel_read(fleet, scheduler_and_workers):
    client = scheduler_and_workers
    assert client.scheduler.address.startswith("tcp://127.0.0.1:")
    check_cases(fleet)
    check_warnings_reach_the_client(fleet)
    # The tasks ran in the worker programs.
    assert len(client.run(os.getpid)) == 2
