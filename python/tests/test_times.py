"""The forms a time is given in, the windows they make, and the times they refuse."""
import contextlib
import datetime as dt
import warnings

import numpy as np
import pandas as pd
import pytest

import skarvel
from conftest import SAMPLE, frame_records

# Around the sample's records at 05:00:00 and 05:59:59 of 2016-06-09.
FORMS = [
    ("2016-06-09T05:00:00", "2016-06-09T09:30:00"),
    ("2016-06-09 05:00", "2016-06-09 09:30"),
    ("2016-06-09-05-00-00", "2016-06-09-09-30-00"),
    ("2016/06/09 05:00:00", "2016/06/09 09:30:00"),
    (dt.datetime(2016, 6, 9, 5), dt.datetime(2016, 6, 9, 9, 30)),
    (pd.Timestamp("2016-06-09 05:00"), pd.Timestamp("2016-06-09 09:30")),
    (np.datetime64("2016-06-09T05:00"), np.datetime64("2016-06-09T09:30:00.000000000")),
]


@pytest.fixture(scope="module")
def unit():
    return skarvel.Folder(SAMPLE)


@contextlib.contextmanager
def _quiet():
    """The sample's short line and skipped file are not what these tests look at."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", skarvel.SkarvelWarning)
        yield


@pytest.mark.parametrize("start,end", FORMS)
def test_every_form_gives_the_same_window(unit, start, end):
    with _quiet():
        expected = frame_records(unit.read(*FORMS[0]))
        assert frame_records(unit.read(start, end)) == expected
        assert unit.files(start, end) == unit.files(*FORMS[0])
    assert len(expected) == 8


def test_a_date_is_its_midnight(unit):
    with _quiet():
        expected = frame_records(unit.read("2016-06-09T00:00", "2016-06-10T00:00"))
        assert frame_records(unit.read(dt.date(2016, 6, 9), dt.date(2016, 6, 10))) == expected
        assert frame_records(unit.read("2016-06-09", "2016-06-10")) == expected
        assert len(expected) == 20


@pytest.mark.parametrize("start,end,expected", [
    # Between two seconds: a start takes the next whole second, an end the last one.
    (dt.datetime(2016, 6, 9, 5, 59, 58, 500000), "2016-06-09T05:59:59", ["2016-06-09 05:59:59"]),
    (dt.datetime(2016, 6, 9, 5, 59, 59, 1), "2016-06-09T06:00:00", ["2016-06-09 06:00:00"] * 2),
    ("2016-06-09T05:59:00", dt.datetime(2016, 6, 9, 5, 59, 59, 999999), ["2016-06-09 05:59:59"]),
    ("2016-06-09T05:59:00", dt.datetime(2016, 6, 9, 5, 59, 58, 999999), []),
    ("2016-06-09T05:59:30", pd.Timestamp("2016-06-09 05:59:59.000000001"), ["2016-06-09 05:59:59"]),
    (np.datetime64("2016-06-09T05:59:59.5"), np.datetime64("2016-06-09T06:00:00.5"), ["2016-06-09 06:00:00"] * 2),
])
def test_times_between_seconds_keep_exactly_the_records_inside(unit, start, end, expected):
    with _quiet():
        assert unit.read(start, end)["time"].tolist() == [pd.Timestamp(t) for t in expected]


class Zone(dt.tzinfo):
    def utcoffset(self, _):
        return dt.timedelta(hours=1)


@pytest.mark.parametrize("start,end,error", [
    (dt.datetime(2016, 6, 9, tzinfo=dt.timezone.utc), "2016-06-10T00:00", r"^start has a zone: 2016-06-09 00:00:00\+00:00"),
    ("2016-06-09T00:00", pd.Timestamp("2016-06-10", tz="Europe/Berlin"), r"^end has a zone"),
    (dt.datetime(2016, 6, 9, tzinfo=Zone()), None, r"^start has a zone"),
    ("2016-06-09T00:00+01:00", None, r"^start is not a time: '2016-06-09T00:00\+01:00' \(write"),
    ("2016-02-30T00:00", None, r"^start is not a time"),
    ("yesterday", None, r"^start is not a time"),
    (dt.datetime(99, 12, 31, 23, 59, 59), None, r"^start 0099-12-31 23:59:59 lies outside the years 100 to 9999"),
    (None, np.datetime64("0099-12-31T23:59:59"), r"^end .* lies outside the years 100 to 9999"),
    (None, np.datetime64("10000-01-01T00:00"), r"^end .* lies outside the years 100 to 9999"),
    (dt.date(99, 1, 1), None, r"^start .* lies outside the years 100 to 9999"),
    ("0099-12-31T00:00", None, r"^start 0099-12-31T00:00 lies outside the years 100 to 9999"),
    (np.datetime64("NaT"), None, r"^start is not a time"),
    ("2016-06-10T00:00", "2016-06-09T23:59:59",
     r"^start 2016-06-10T00:00 is later than end 2016-06-09T23:59:59$"),
    (dt.datetime(2016, 6, 9, 0, 0, 0, 1), dt.datetime(2016, 6, 9), r"is later than end"),
])
def test_refused_times(unit, start, end, error):
    calls = [lambda: unit.read(start, end), lambda: unit.files(start, end), lambda: skarvel.read([SAMPLE], start, end),
             lambda: unit.read_file(SAMPLE + "/current.csv", start, end)]
    for call in calls:
        with pytest.raises(ValueError, match=error):
            call()


def test_the_oldest_and_latest_times_are_taken(unit):
    assert unit.files(dt.datetime(100, 1, 1), np.datetime64("9999-12-31T23:59:59")) == unit.files()
    assert unit.files("0100-01-01T00:00", "9999-12-31T23:59:59") == unit.files()


def test_a_time_of_another_type_is_a_type_error(unit):
    with pytest.raises(TypeError, match="start must be a datetime, date, pandas.Timestamp, numpy.datetime64 or str"):
        unit.read(1465430400, None)


@pytest.mark.parametrize("name,expected", [
    ("2016-06-09-00-00-00_2016-06-09-06-00-00.csv", (dt.datetime(2016, 6, 9), dt.datetime(2016, 6, 9, 6))),
    (SAMPLE + "/2016-06-09-18-00-00_2016-06-10-00-00-00.csv", (dt.datetime(2016, 6, 9, 18), dt.datetime(2016, 6, 10))),
    ("current.csv", (None, None)),
    ("2016-06-09-00-00-00_x.csv", (dt.datetime(2016, 6, 9), None)),
    ("x_2016-06-10-00-00-00.csv", (None, dt.datetime(2016, 6, 10))),
])
def test_time_range_of_a_name(unit, name, expected):
    assert unit.time_range(name) == expected
