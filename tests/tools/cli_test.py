"""End-to-end tests of the skarvel program on the sample folder examples/unit1.

Run by ctest with SKARVEL_PROGRAM (the built program), SKARVEL_SOURCE_DIR (the
repository, whose examples/ the program reads), SKARVEL_PLATFORM (posix or
win32) and SKARVEL_EMULATOR (what runs a cross-built program, or empty) in the
environment.
"""
import csv
import hashlib
import io
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.path.abspath(os.environ["SKARVEL_PROGRAM"])
SOURCE_DIR = os.environ["SKARVEL_SOURCE_DIR"]
WINDOWS = os.environ.get("SKARVEL_PLATFORM") == "win32"
COMMAND = [e for e in [os.environ.get("SKARVEL_EMULATOR", ""), PROGRAM] if e]
# The library joins a folder and a name with the platform's separator.
SEP = "\\" if WINDOWS else "/"
LIBRARY_NAME = "skarvel.dll" if WINDOWS else "libskarvel.so.0"
FOLDER = "examples/unit1"

FILE_A = FOLDER + SEP + "2016-06-08-18-00-00_2016-06-09-00-00-00.csv"
FILE_B = FOLDER + SEP + "2016-06-09-00-00-00_2016-06-09-06-00-00.csv"  # CRLF
FILE_C = FOLDER + SEP + "2016-06-09-06-00-00_2016-06-09-12-00-00.csv"  # a short line
FILE_D = FOLDER + SEP + "2016-06-09-12-00-00_2016-06-09-18-00-00.csv"  # an older table
FILE_E = FOLDER + SEP + "2016-06-09-18-00-00_2016-06-10-00-00-00.csv"  # CRLF

WINDOW_1 = ["--from", "2016-06-09T05:00", "--to", "2016-06-09T09:30"]
WINDOW_2 = ["--from", "2016-06-09 12:00", "--to", "2016-06-10T00:00:00"]


def name_of(path):
    """The name a path the library formed ends in."""
    return path.rsplit(SEP, 1)[-1]


def run(*args, cwd=SOURCE_DIR, env=None):
    completed = subprocess.run([*COMMAND, *args], cwd=cwd, capture_output=True, env=env, timeout=60)
    # stdout is data, its lines ending in LF everywhere; stderr is text for
    # people, with Windows' CRLF there.
    err = completed.stderr.decode("utf-8")
    return completed.returncode, completed.stdout.decode("utf-8"), err.replace("\r\n", "\n") if WINDOWS else err


def run_unprivileged(*args, cwd=SOURCE_DIR, **kwargs):
    """run, as another user when the tests run as root, so that permissions hold."""
    if os.geteuid() == 0:
        kwargs.update(user=65534, group=65534, extra_groups=[])
    completed = subprocess.run([*COMMAND, *args], cwd=cwd, capture_output=True, timeout=60, **kwargs)
    return completed.returncode, completed.stdout.decode("utf-8"), completed.stderr.decode("utf-8")


def open_to_all(temp):
    """A temporary folder the other user of run_unprivileged can enter."""
    os.chmod(temp, 0o755)


def log_file(folder, name, lines, release=b"2016-06-01"):
    """A log file of records (hex time, tag ID, value) under name."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"title\n" + release + b"\nTime,TagID,Value\n" + b"".join(line + b"\n" for line in lines))
    return folder + SEP + name


def copy_sample(into):
    folder = os.path.join(into, "unit1")
    shutil.copytree(os.path.join(SOURCE_DIR, FOLDER), folder)
    return folder


class Files(unittest.TestCase):
    def test_the_files_overlapping_each_window_by_begin_time(self):
        cases = [
            (WINDOW_1, [FILE_B, FILE_C]),
            # Both edges count: C ends and E ends exactly on the window's edges.
            (WINDOW_2, [FILE_C, FILE_D, FILE_E]),
            (["--from", "2016-06-10T00:00", "--to", "2016-06-10T00:00"], [FILE_E]),
            (["--from", "2016-06-11T00:00", "--to", "2016-06-12T00:00"], []),
        ]
        for window, expected in cases:
            with self.subTest(window=window):
                self.assertEqual(run("files", FOLDER, *window), (0, "".join(p + "\n" for p in expected), ""))

    def test_a_trailing_separator_is_not_doubled(self):
        self.assertEqual(run("files", FOLDER + "/", *WINDOW_1), run("files", FOLDER, *WINDOW_1))


class Read(unittest.TestCase):
    def test_csv_of_the_first_window(self):
        status, out, err = run("read", FOLDER, *WINDOW_1)
        self.assertEqual(status, 0)
        self.assertEqual(out, (
            "file,time,tag,value\n"
            f"{FILE_B},2016-06-09T05:00:00,Boiler temperature,71.9\n"
            f"{FILE_B},2016-06-09T05:59:59,Füllstand,64\n"
            f"{FILE_C},2016-06-09T06:00:00,Boiler temperature,73.1\n"
            f"{FILE_C},2016-06-09T06:00:00,Boiler pressure,2.45\n"
            f"{FILE_C},2016-06-09T07:30:00,Feed pump,on\n"
            f'{FILE_C},2016-06-09T08:15:00,Operator note,"Pumpe ""B"" gestartet"\n'
            f"{FILE_C},2016-06-09T09:00:00,Boiler temperature,74.8\n"
            f"{FILE_C},2016-06-09T09:30:00,Boiler pressure,\n"))
        self.assertEqual(err, f"skarvel: warning: {FILE_C}:9: short line\n")

    def test_csv_of_the_second_window_skips_the_file_of_another_table(self):
        status, out, err = run("read", FOLDER, *WINDOW_2)
        self.assertEqual(status, 1)
        self.assertEqual(out, (
            "file,time,tag,value\n"
            f"{FILE_C},2016-06-09T12:00:00,Boiler temperature,75.2\n"
            f"{FILE_E},2016-06-09T18:00:00,Boiler temperature,70.2\n"
            f"{FILE_E},2016-06-09T19:00:00,Außentemperatur,14.0\n"
            f"{FILE_E},2016-06-09T21:00:00,Débit vapeur,3.05\n"
            f"{FILE_E},2016-06-09T22:40:00,Operator note,Störung quittiert\n"
            f"{FILE_E},2016-06-09T23:11:40,Boiler temperature,68.9\n"
            f"{FILE_E},2016-06-09T23:59:59,Boiler pressure,2.36\n"))
        self.assertEqual(err, f"skarvel: warning: skipped {FILE_D}: written against the tag table of "
                              '"2016-05-20", the folder\'s table is of "2016-06-01", and the folder keeps no table of that date\n'
                              "skarvel: 1 file of 3 could not be read, 7 records written\n")

    def test_a_last_line_without_its_line_end_is_read_and_told(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            path = os.path.join(folder, name_of(FILE_A))
            with open(path, "rb+") as file:
                file.truncate(os.path.getsize(path) - 1)  # its last line end
            status, out, err = run("read", folder, "--from", "2016-06-08T22:30", "--to", "2016-06-08T23:59")
            shown = folder + SEP + name_of(FILE_A)
            self.assertEqual(status, 0)
            self.assertEqual(out.splitlines()[-1], f"{shown},2016-06-08T22:30:00,Boiler temperature,70.8")
            self.assertEqual(err, f"skarvel: warning: {shown}:7: the last line has no line end; it is read as "
                                  "it stands, which is part of a line if the file is still being written\n")

    @unittest.skipIf(not hasattr(os, "symlink"), "no symbolic links")
    def test_a_link_that_leads_nowhere_creates_nothing(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            target = os.path.join(temp, "elsewhere", "moved.csv")
            os.mkdir(os.path.dirname(target))
            name = "2016-06-09-07-00-00_2016-06-09-08-00-00.csv"
            os.symlink(target, os.path.join(folder, name))
            before = sorted(os.listdir(folder))
            _, _, read_err = run("read", folder, *WINDOW_1)
            _, check_out, _ = run("check", folder)
            self.assertEqual(os.listdir(os.path.dirname(target)), [])
            self.assertEqual(sorted(os.listdir(folder)), before)
            # Wine lists no link that leads nowhere; Linux does, and says what it is.
            if not WINDOWS:
                self.assertIn(f"skarvel: warning: skipped {folder}/{name}: a symbolic link to a file that does not "
                              "exist\n", read_err)
                self.assertIn(f"  {name}: a symbolic link to a file that does not exist\n", check_out)

    def test_tag_filter(self):
        status, out, _ = run("read", FOLDER, *WINDOW_2, "--tag", "Außentemperatur", "--tag", "Débit vapeur")
        self.assertEqual(status, 1)  # the file of another table
        self.assertEqual(out, (
            "file,time,tag,value\n"
            f"{FILE_E},2016-06-09T19:00:00,Außentemperatur,14.0\n"
            f"{FILE_E},2016-06-09T21:00:00,Débit vapeur,3.05\n"))

    def test_json_lines_parse_back_to_the_csv_records(self):
        for window in (WINDOW_1, WINDOW_2):
            with self.subTest(window=window):
                _, csv_out, _ = run("read", FOLDER, *window)
                status, jsonl_out, err = run("read", FOLDER, *window, "--format", "jsonl")
                self.assertEqual(status, run("read", FOLDER, *window)[0])
                self.assertTrue(err.startswith("skarvel: warning: "))
                rows = list(csv.DictReader(io.StringIO(csv_out, newline="")))
                objects = [json.loads(line) for line in jsonl_out.splitlines()]
                self.assertGreater(len(objects), 1)
                self.assertEqual(objects, rows)
                self.assertTrue(all(list(o) == ["file", "time", "tag", "value"] for o in objects))

    def test_json_escapes(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            with open(os.path.join(folder, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv"), "wb") as f:
                f.write(b'title\n2016-06-01\nTime,TagID,Value\n575B5500,107,a\\b\t"c"\x01\n')
            status, out, _ = run("read", folder, "--from", "2016-06-11T00:00", "--to", "2016-06-11T01:00",
                                 "--format", "jsonl")
            self.assertEqual(status, 0)
            self.assertIn(r'"value":"a\\b\t\"c\"\u0001"}', out)
            self.assertEqual(json.loads(out)["value"], 'a\\b\t"c"\x01')

    @unittest.skipIf(WINDOWS, "Windows names are UTF-16: none is bytes that are not UTF-8")
    def test_a_name_that_is_not_utf8_comes_back_as_its_bytes(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = os.path.join(temp, "Kessel\u00e9")
            shutil.copytree(os.path.join(SOURCE_DIR, FOLDER), folder)
            name = os.fsencode(folder) + b"/2016-06-11-00-00-00_2016-06-11-01-00-00\xff.csv"
            shutil.copy(os.path.join(folder, "current.csv"), name)
            window = ["--from", "2016-06-11T00:00", "--to", "2016-06-11T01:00"]
            listed = subprocess.run([*COMMAND, "files", folder, *window], capture_output=True, timeout=60)
            self.assertEqual((listed.returncode, listed.stdout), (0, name + b"\n"))
            csv_out = subprocess.run([*COMMAND, "read", folder, *window], capture_output=True, timeout=60).stdout
            self.assertEqual(csv_out, b"file,time,tag,value\n")  # current.csv holds 2016-06-10
            with open(name, "ab") as f:
                f.write(b"575B5480,101,1.0\n")
            csv_out = subprocess.run([*COMMAND, "read", folder, *window], capture_output=True, timeout=60).stdout
            self.assertEqual(csv_out, b"file,time,tag,value\n" + name + b",2016-06-11T00:00:00,Boiler temperature,1.0\n")
            jsonl = subprocess.run([*COMMAND, "read", folder, *window, "--format", "jsonl"],
                                   capture_output=True, timeout=60).stdout
            self.assertEqual(os.fsencode(json.loads(jsonl)["file"]), name)

    def test_names_beyond_ascii_travel_unchanged(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = os.path.join(temp, "Kessel\u00e9")
            shutil.copytree(os.path.join(SOURCE_DIR, FOLDER), folder)
            base = "2016-06-11-00-00-00_2016-06-11-01-00-00_Gr\u00fc\u00dfe\U0001F600.csv"
            with open(os.path.join(folder, base), "wb") as f:
                f.write(b"title\n2016-06-01\nTime,TagID,Value\n575B5480,101,1.0\n")
            name = folder + SEP + base
            window = ["--from", "2016-06-11T00:00", "--to", "2016-06-11T01:00"]
            self.assertEqual(run("files", folder, *window), (0, name + "\n", ""))
            self.assertEqual(run("read", folder, *window),
                             (0, f"file,time,tag,value\n{name},2016-06-11T00:00:00,Boiler temperature,1.0\n", ""))


class Check(unittest.TestCase):
    def test_findings_of_the_sample_folder(self):
        status, out, err = run("check", FOLDER)
        self.assertEqual((status, err), (1, ""))
        self.assertEqual(out, (
            "folder   examples/unit1\n"
            "table    TagNameIDTable.csv: release date \"2016-06-01\", 7 entry lines, 140 bytes\n"
            "\n"
            "begin                end                  records  short  unknown  untimed  blank  release  file\n"
            "2016-06-08 18:00:00  2016-06-09 00:00:00        4      0        0        0      0  matches  "
            "2016-06-08-18-00-00_2016-06-09-00-00-00.csv\n"
            "2016-06-09 00:00:00  2016-06-09 06:00:00        6      0        0        0      0  matches  "
            "2016-06-09-00-00-00_2016-06-09-06-00-00.csv\n"
            "2016-06-09 06:00:00  2016-06-09 12:00:00        8      1        0        0      0  matches  "
            "2016-06-09-06-00-00_2016-06-09-12-00-00.csv\n"
            "2016-06-09 12:00:00  2016-06-09 18:00:00        -      -        -        -      -  differs  "
            "2016-06-09-12-00-00_2016-06-09-18-00-00.csv\n"
            "2016-06-09 18:00:00  2016-06-10 00:00:00        6      0        0        0      0  matches  "
            "2016-06-09-18-00-00_2016-06-10-00-00-00.csv\n"
            "\n"
            "problems\n"
            "  2016-06-09-06-00-00_2016-06-09-12-00-00.csv:9: short line\n"
            "  2016-06-09-12-00-00_2016-06-09-18-00-00.csv: written against the tag table of \"2016-05-20\", "
            "the folder's table is of \"2016-06-01\", and the folder keeps no table of that date\n"
            "\n"
            "notes\n"
            "  current.csv: the name carries no readable range; no window lists it\n"
            "\n"
            "2 problems, 1 note\n"))

    def test_a_healthy_folder_passes(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            for name in (name_of(FILE_C), name_of(FILE_D)):
                os.remove(os.path.join(folder, name))
            status, out, _ = run("check", folder)
            # The live file and the gap the removed files left are notes, not problems.
            self.assertEqual(status, 0)
            self.assertTrue(out.endswith("\nno problems, 2 notes\n"), out)

    def test_a_folder_without_table_is_reported_and_left_unchanged(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            os.remove(os.path.join(folder, "TagNameIDTable.csv"))
            before = sorted(os.listdir(folder))
            status, out, _ = run("check", folder)
            self.assertEqual(status, 1)
            self.assertIn("table    TagNameIDTable.csv: missing\n", out)
            self.assertIn("  TagNameIDTable.csv: missing; files are checked against an empty table\n", out)
            self.assertIn("differs  " + name_of(FILE_A), out)
            self.assertEqual(sorted(os.listdir(folder)), before)

    def test_names_with_half_a_range(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            for name in ("_2016-06-10-00-00-00.csv", "x_2016-06-10-00-00-00.csv"):
                shutil.copy(os.path.join(folder, "current.csv"), os.path.join(folder, name))
            _, out, _ = run("check", folder)
            self.assertIn("2016-06-10 00:00:00  -                          3      0        0        0      0  matches  "
                          "_2016-06-10-00-00-00.csv\n"
                          "-                    2016-06-10 00:00:00        3      0        0        0      0  matches  "
                          "x_2016-06-10-00-00-00.csv\n", out)
            self.assertIn("  _2016-06-10-00-00-00.csv: the name carries no readable end\n"
                          "  x_2016-06-10-00-00-00.csv: the name carries no readable begin\n", out)
            self.assertIn("4 problems, 1 note\n", out)


class Moving(unittest.TestCase):
    def test_archive_moves_a_file_that_files_then_lists(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            source = os.path.join(folder, "current.csv")
            status, out, err = run("archive", source, folder, "--begin", "2016-06-10T00:00",
                                   "--end", "2016-06-10 01:00:00")
            archived = folder + SEP + "2016-06-10-00-00-00_2016-06-10-01-00-00.csv"
            self.assertEqual((status, out, err), (0, archived + "\n", ""))
            self.assertFalse(os.path.exists(source))
            window = ["--from", "2016-06-10T00:30", "--to", "2016-06-10T00:45"]
            self.assertEqual(run("files", folder, *window), (0, archived + "\n", ""))
            _, records, _ = run("read", folder, *window, "--format", "jsonl")
            self.assertEqual([json.loads(r)["tag"] for r in records.splitlines()], ["Außentemperatur"])

    def test_nothing_moved(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            source = os.path.join(folder, "current.csv")
            # A folder in the way of the target name.
            os.mkdir(os.path.join(temp, "2016-06-10-00-00-00_2016-06-10-01-00-00.csv"))
            missing = os.path.join(folder, "none.csv")
            cases = [
                (["archive", missing, temp], f"skarvel: nothing moved: {missing} does not exist\n"),
                (["archive", source, temp], f"skarvel: nothing moved: {temp}{SEP}2016-06-10-00-00-00_2016-06-10-01-00-00.csv "
                                            "exists (--replace replaces it)\n"),
                (["archive", source, temp, "--replace"],
                 f"skarvel: nothing moved: {source} could not be moved into {temp}\n"),
                (["install-table", missing, temp], f"skarvel: nothing moved: {missing} does not exist\n"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    times = ["--begin", "2016-06-10T00:00", "--end", "2016-06-10T01:00"] if args[0] == "archive" else []
                    self.assertEqual(run(*args, *times), (1, "", message))
            self.assertTrue(os.path.isfile(source))

    def test_install_table(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            table = os.path.join(temp, "new-table.csv")
            with open(table, "w", encoding="utf-8") as f:
                f.write("2016-05-20\n101,Kesseltemperatur\n")
            kept = folder + SEP + "TagNameIDTable.2016-06-01.kept"
            self.assertEqual(run("install-table", table, folder),
                             (0, folder + SEP + "TagNameIDTable.csv\n", f"skarvel: the table it replaced is kept as {kept}\n"))
            self.assertFalse(os.path.exists(table))
            # Now the older file reads with the new table, the others with the kept one.
            status, out, err = run("read", folder, *WINDOW_2, "--tag", "Kesseltemperatur")
            self.assertEqual(out, f"file,time,tag,value\n{folder}{SEP}{name_of(FILE_D)},"
                                  "2016-06-09T12:30:00,Kesseltemperatur,75.0\n")
            self.assertEqual((status, err), (0, ""))


class Usage(unittest.TestCase):
    def test_each_usage_error_is_one_line_with_status_2(self):
        cases = [
            ([], "skarvel: A subcommand is required; see skarvel --help"),
            (["frobnicate"], "skarvel: unknown subcommand: frobnicate; see skarvel --help"),
            (["read", FOLDER, *WINDOW_1, "--bogus"],
             "skarvel read: unknown option: --bogus; see skarvel read --help"),
            (["files", FOLDER, "--from", "2016-06-09T05:00", "--to", "2016-06-31T00:00"],
             "skarvel files: --to: not a time: 2016-06-31T00:00 (write 2016-06-02T09:30:00, "
             "2016-06-02 09:30 or 2016-06-02, no zone); see skarvel files --help"),
            (["read", FOLDER, "--from", "2016-06-09T05:00Z", "--to", "2016-06-09T06:00"],
             "skarvel read: --from: not a time: 2016-06-09T05:00Z (write 2016-06-02T09:30:00, "
             "2016-06-02 09:30 or 2016-06-02, no zone); see skarvel read --help"),
            (["read", "examples/none", *WINDOW_1],
             "skarvel read: PATH: no such file or folder: examples/none; see skarvel read --help"),
            (["check", "examples/none"], "skarvel check: FOLDER: no such folder: examples/none; see skarvel check --help"),
            (["files", FOLDER, "--from", "2016-06-09T05:00", "--to", "2016-06-09T04:59:59"],
             "skarvel files: --from 2016-06-09T05:00 is later than --to 2016-06-09T04:59:59; "
             "see skarvel files --help"),
            (["read", FOLDER, *WINDOW_1, "--format", "xml"],
             "skarvel read: --format: xml not in {csv,tsv,jsonl}; see skarvel read --help"),
            (["archive", "x.csv", "examples", "--begin", "1969-12-31T23:59:59", "--end", "2016-06-10T00:00"],
             "skarvel archive: --begin: out of range: 1969-12-31T23:59:59 (from 1970-01-01T00:00:00 to "
             "2106-02-07T06:28:15); see skarvel archive --help"),
            (["install-table", "x.csv", "examples/none"],
             "skarvel install-table: FOLDER: no such folder: examples/none; see skarvel install-table --help"),
            (["read", FOLDER, "--from", "0001-01-01T00:00"],
             "skarvel read: --from: out of range: 0001-01-01T00:00 (the years 0100 to 9999 are times of log files); "
             "see skarvel read --help"),
            (["files", FOLDER, "--to", "0099-12-31"],
             "skarvel files: --to: out of range: 0099-12-31 (the years 0100 to 9999 are times of log files); "
             "see skarvel files --help"),
            (["archive", "x.csv", "examples", "--begin", "2016-06-10T01:00", "--end", "2016-06-10T00:00"],
             "skarvel archive: --begin 2016-06-10T01:00 is later than --end 2016-06-10T00:00; "
             "see skarvel archive --help"),
            # An unknown option is named first, whatever else is wrong.
            (["--versoin"], "skarvel: unknown option: --versoin; see skarvel --help"),
            (["read", "--frm", "2016-06-09", FOLDER], "skarvel read: unknown option: --frm; see skarvel read --help"),
            (["files", FOLDER, "--frm", "2016-06-09"], "skarvel files: unknown option: --frm; see skarvel files --help"),
            (["files", FOLDER + "/current.csv"],
             "skarvel files: FOLDER: not a folder: examples/unit1/current.csv; see skarvel files --help"),
            (["read", FOLDER, "--columns", "time,place"],
             "skarvel read: --columns: no such column: place (folder, file, time, tag or value); "
             "see skarvel read --help"),
            (["read", FOLDER, "--columns", "time,tag,time"],
             "skarvel read: --columns: time named twice; see skarvel read --help"),
            (["read", FOLDER, "--time-format", "unix"],
             "skarvel read: --time-format: unix not in {iso,library}; see skarvel read --help"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", message + "\n"))

    def test_time_forms(self):
        cases = [
            ("2016-06-09T05:00:00", [FILE_B]),
            ("2016-06-09 05:00", [FILE_B]),
            ("2016-06-09-05-00-00", [FILE_B]),
            ("2016-6-9T5:00", [FILE_B]),
            # The forms the program writes: records in both time formats, check's table.
            ("2016/06/09 05:00:00", [FILE_B]),
            ("2016-06-09 05:00:00", [FILE_B]),
            # A date alone is its midnight, where one file ends and the next begins.
            ("2016-06-09", [FILE_A, FILE_B]),
            ("2016/06/09", [FILE_A, FILE_B]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(run("files", FOLDER, "--from", text, "--to", text),
                                 (0, "".join(p + "\n" for p in expected), ""))

    def test_the_times_read_prints_are_read_back(self):
        for time_format in ("iso", "library"):
            with self.subTest(time_format=time_format):
                _, out, _ = run("read", FOLDER, *WINDOW_1, "--time-format", time_format, "--format", "jsonl")
                record = json.loads(out.splitlines()[4])
                status, again, _ = run("read", FOLDER, "--from", record["time"], "--to", record["time"],
                                       "--format", "jsonl", "--time-format", time_format)
                self.assertEqual((status, [json.loads(line) for line in again.splitlines()]), (0, [record]))

    def test_help_and_version(self):
        for args in (["--help"], ["files", "--help"], ["read", "--help"], ["check", "--help"],
                     ["archive", "--help"], ["install-table", "--help"]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, err), (0, ""))
                self.assertIn("Usage: skarvel", out)
        status, out, _ = run("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"^skarvel \d+\.\d+\.\d+\n$")


class Faults(unittest.TestCase):
    @unittest.skipIf(WINDOWS, "folder permissions are POSIX modes")
    def test_a_folder_that_cannot_be_listed_or_entered(self):
        with tempfile.TemporaryDirectory() as temp:
            open_to_all(temp)
            folder = copy_sample(temp)
            for mode, problem in ((0o333, "cannot list"), (0o666, "cannot enter"), (0, "cannot list")):
                with self.subTest(mode=oct(mode)):
                    os.chmod(folder, mode)
                    try:
                        status, out, err = run_unprivileged("files", folder)
                        self.assertEqual((status, out), (1, ""))
                        self.assertEqual(err, f"skarvel: {problem} {folder}: Permission denied\n")
                        status, out, err = run_unprivileged("read", folder)
                        self.assertEqual((status, out), (1, "file,time,tag,value\n"))
                        self.assertEqual(err, f"skarvel: warning: {problem} {folder}: Permission denied\n"
                                              "skarvel: 1 folder could not be read, 0 records written\n")
                    finally:
                        os.chmod(folder, 0o755)
            # The other folders of the call are still read.
            os.chmod(folder, 0)
            try:
                status, out, _ = run_unprivileged("read", folder, os.path.join(SOURCE_DIR, FOLDER), *WINDOW_1)
            finally:
                os.chmod(folder, 0o755)
            self.assertEqual((status, len(out.splitlines())), (1, 9))

    @unittest.skipIf(WINDOWS, "permissions and named pipes are POSIX")
    def test_a_file_that_cannot_be_read_is_told_and_the_rest_is_read(self):
        cases = [
            ("unreadable", lambda path: os.chmod(path, 0), r"cannot be opened"),
            # Opened without waiting for a writer, but no file to seek in.
            ("named pipe", os.mkfifo, r"Illegal seek|not a regular file"),
        ]
        for what, make, message in cases:
            with self.subTest(what=what), tempfile.TemporaryDirectory() as temp:
                open_to_all(temp)
                folder = copy_sample(temp)
                name = "2016-06-09-07-00-00_2016-06-09-08-00-00.csv"
                path = os.path.join(folder, name)
                if what == "unreadable":
                    log_file(folder, name, [b"575926F0,101,1.0"])
                make(path)
                status, out, err = run_unprivileged("read", folder, *WINDOW_1)
                self.assertEqual(status, 1)
                self.assertEqual(len(out.splitlines()), 9)  # every record of the other files
                self.assertRegex(err, "skarvel: warning: skipped " + re.escape(folder + SEP + name) +
                                 f": [^\n]*({message})[^\n]*\n")
                self.assertTrue(err.endswith("skarvel: 1 file of 3 could not be read, 8 records written\n"), err)

    def test_every_file_skipped_is_a_failure(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            os.remove(os.path.join(folder, "TagNameIDTable.csv"))
            status, out, err = run("read", folder, *WINDOW_1)
            self.assertEqual((status, out), (1, "file,time,tag,value\n"))
            self.assertTrue(err.startswith(f"skarvel: warning: {folder} holds no TagNameIDTable.csv"), err)
            self.assertTrue(err.endswith("skarvel: 2 files of 2 could not be read, 0 records written\n"), err)

    def test_file_content_in_a_warning_is_quoted_escaped_and_cut(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            cases = [
                (b"2016-06-01 ", '"2016-06-01 "'),  # a blank that shows
                (b"\x1b[2J\x1b]0;owned\x07\"\\", r'"\x1b[2J\x1b]0;owned\x07\"\\"'),
                (b"\xff\xc2\x85", r'"\xff\u0085"'),
                (b"9" * 5_000_000, '"' + "9" * 80 + '"... (5000000 bytes)'),
            ]
            for release, shown in cases:
                with self.subTest(release=release[:20]):
                    path = log_file(folder, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv", [b"575B5480,101,1.0"],
                                    release=release)
                    status, _, err = run("read", folder, "--from", "2016-06-11")
                    self.assertEqual(status, 1)
                    self.assertEqual(err, f"skarvel: warning: skipped {path}: written against the tag table of "
                                          f'{shown}, the folder\'s table is of "2016-06-01", and the folder keeps no '
                                          "table of that date\n"
                                          "skarvel: 1 file of 1 could not be read, 0 records written\n")

    @unittest.skipIf(WINDOWS, "/dev/full and SIGPIPE are POSIX")
    def test_a_write_error_stops_the_program_with_its_reason(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            # Enough output to fill any buffer before the short line's warning is reached.
            log_file(folder, "2016-06-09-00-00-00_2016-06-09-05-00-00.csv", [b"57589680,107," + b"x" * 200] * 5000)
            with open(os.devnull, "rb") as null, open("/dev/full", "wb") as full:
                for args in (["read", folder], ["files", folder], ["--help"], ["read", "--help"], ["--version"]):
                    with self.subTest(args=args):
                        completed = subprocess.run([*COMMAND, *args], stdin=null, stdout=full,
                                                   stderr=subprocess.PIPE, timeout=60)
                        self.assertEqual(completed.returncode, 1)
                        self.assertEqual(completed.stderr.decode().splitlines()[-1],
                                         "skarvel: cannot write the output: No space left on device")
                        self.assertNotIn(b"short line", completed.stderr)
            # A reader that has gone, with SIGPIPE ignored as some shells and services do.
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                completed = subprocess.run([*COMMAND, "read", folder], stdout=write_end, stderr=subprocess.PIPE,
                                           timeout=60, restore_signals=False,
                                           preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            finally:
                os.close(write_end)
            self.assertEqual((completed.returncode, completed.stderr),
                             (1, b"skarvel: cannot write the output: Broken pipe\n"))


class DailyUse(unittest.TestCase):
    def test_shapes_of_the_output(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            path = log_file(folder, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv",
                            [b'575B5480,107,a\tb\\c\rd "e"', b"575B5481,101,1.5"])
            window = ["--from", "2016-06-11"]
            tsv_path = path.replace("\\", "\\\\")
            cases = [
                ([], "file,time,tag,value\n"
                     f'{path},2016-06-11T00:00:00,Operator note,"a\tb\\c\rd ""e"""\n'
                     f"{path},2016-06-11T00:00:01,Boiler temperature,1.5\n"),
                # A backslash is escaped in every field: in a Windows path too.
                (["--format", "tsv"], "file\ttime\ttag\tvalue\n"
                     f'{tsv_path}\t2016-06-11T00:00:00\tOperator note\ta\\tb\\\\c\\rd "e"\n'
                     f"{tsv_path}\t2016-06-11T00:00:01\tBoiler temperature\t1.5\n"),
                (["--columns", "value,time", "--no-header", "--time-format", "library"],
                 '"a\tb\\c\rd ""e""",2016/06/11 00:00:00\n1.5,2016/06/11 00:00:01\n'),
                (["--format", "tsv", "--columns", "tag", "--no-header"], "Operator note\nBoiler temperature\n"),
                (["--format", "jsonl", "--columns", "time,value,folder"],
                 '{"time":"2016-06-11T00:00:00","value":"a\\tb\\\\c\\rd \\"e\\"","folder":'
                 + json.dumps(folder) + "}\n"
                 '{"time":"2016-06-11T00:00:01","value":"1.5","folder":' + json.dumps(folder) + "}\n"),
                (["--format", "jsonl", "--no-header", "--tag", "Boiler temperature"],
                 json.dumps({"file": path, "time": "2016-06-11T00:00:01", "tag": "Boiler temperature",
                             "value": "1.5"}, ensure_ascii=False, separators=(",", ":")) + "\n"),
            ]
            for args, expected in cases:
                with self.subTest(args=args):
                    self.assertEqual(run("read", folder, *window, *args), (0, expected, ""))

    def test_without_a_window_the_whole_folder(self):
        _, everything, _ = run("read", FOLDER, "--format", "jsonl")
        times = [json.loads(line)["time"] for line in everything.splitlines()]
        # Every file with a range but the one of another table.
        self.assertEqual((len(times), times[0], times[-1]), (24, "2016-06-08T18:00:00", "2016-06-09T23:59:59"))
        self.assertEqual(run("files", FOLDER)[1], "".join(p + "\n" for p in (FILE_A, FILE_B, FILE_C, FILE_D, FILE_E)))
        # One bound alone limits that side only.
        self.assertEqual(run("files", FOLDER, "--from", "2016-06-09T19:00")[1], FILE_E + "\n")
        self.assertEqual(run("files", FOLDER, "--to", "2016-06-08T20:00")[1], FILE_A + "\n")

    def test_several_folders_and_single_files(self):
        with tempfile.TemporaryDirectory() as temp:
            other = copy_sample(temp)
            current = other + SEP + "current.csv"
            status, out, _ = run("read", FOLDER, current, *WINDOW_1[:2], "--to", "2016-06-10T00:30")
            self.assertEqual(status, 1)  # the file of another table in FOLDER
            rows = list(csv.reader(io.StringIO(out, newline="")))
            self.assertEqual(rows[0], ["folder", "file", "time", "tag", "value"])
            self.assertEqual(rows[1][:3], [FOLDER, FILE_B, "2016-06-09T05:00:00"])
            # The live file, whatever its name, read against its own folder's table.
            self.assertEqual(rows[-2:], [[other, current, "2016-06-10T00:00:00", "Boiler temperature", "68.4"],
                                         [other, current, "2016-06-10T00:30:00", "Außentemperatur", "11.0"]])
            self.assertEqual(run("files", FOLDER, other, "--from", "2016-06-10")[1],
                             FILE_E + "\n" + other + SEP + name_of(FILE_E) + "\n")
            # One file alone: no folder column; a bare name is a file of the current folder.
            self.assertEqual(run("read", "current.csv", "--columns", "file,tag", cwd=other),
                             (0, "file,tag\ncurrent.csv,Boiler temperature\ncurrent.csv,Außentemperatur\n"
                                 "current.csv,Boiler pressure\n", ""))

    def test_output_into_a_file(self):
        with tempfile.TemporaryDirectory() as temp:
            target = os.path.join(temp, "out.csv")
            with open(target, "w") as f:
                f.write("old\n")
            status, out, err = run("read", FOLDER, *WINDOW_1, "-o", target)
            self.assertEqual((status, out), (0, ""))
            with open(target, encoding="utf-8", newline="") as f:
                self.assertEqual(f.read(), run("read", FOLDER, *WINDOW_1)[1])
            self.assertEqual(os.listdir(temp), ["out.csv"])
            # A folder that does not exist: nothing is made.
            missing = os.path.join(temp, "none", "out.csv")
            status, out, err = run("read", FOLDER, "--output", missing)
            self.assertEqual((status, out), (1, ""))
            self.assertTrue(err.startswith(f"skarvel: cannot write {missing}: "), err)
            self.assertEqual(os.listdir(temp), ["out.csv"])
            # Never over a file that is read: a usage error, the file left as it was.
            folder = copy_sample(temp)
            current = os.path.join(folder, "current.csv")
            table = os.path.join(folder, "TagNameIDTable.csv")
            cases = [([current, "-o", current], current), ([folder, "-o", table], folder + SEP + "TagNameIDTable.csv")]
            for args, replaced in cases:
                with self.subTest(args=args):
                    with open(args[-1], "rb") as f:
                        before = f.read()
                    self.assertEqual(run("read", *args), (2, "", f"skarvel read: -o {args[-1]} would replace "
                                                                 f"{replaced}, which is read; see skarvel read --help\n"))
                    with open(args[-1], "rb") as f:
                        self.assertEqual(f.read(), before)

    @unittest.skipIf(WINDOWS, "a named pipe in a folder is POSIX")
    def test_an_output_that_is_no_regular_file_is_written_into(self):
        with tempfile.TemporaryDirectory() as temp:
            fifo = os.path.join(temp, "records")
            os.mkfifo(fifo)
            # Open for reading first, so that the program's open does not wait;
            # its few records fit in the pipe.
            pipe = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            try:
                completed = subprocess.run([*COMMAND, "read", FOLDER, *WINDOW_1, "-o", fifo], cwd=SOURCE_DIR,
                                           capture_output=True, timeout=60)
                received = b""
                while True:
                    try:
                        chunk = os.read(pipe, 65536)
                    except BlockingIOError:
                        break
                    if not chunk:
                        break
                    received += chunk
            finally:
                os.close(pipe)
            self.assertEqual((completed.returncode, received.decode(), completed.stderr.decode()),
                             run("read", FOLDER, *WINDOW_1))
            # Still the pipe, and nothing beside it.
            self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
            self.assertEqual(os.listdir(temp), ["records"])

    @unittest.skipIf(WINDOWS, "a file size limit is a POSIX resource limit")
    def test_a_failed_output_file_leaves_the_target_as_it_was(self):
        import resource

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        with tempfile.TemporaryDirectory() as temp:
            target = os.path.join(temp, "out.csv")
            with open(target, "w") as f:
                f.write("old\n")
            completed = subprocess.run([*COMMAND, "read", FOLDER, "-o", target], cwd=SOURCE_DIR,
                                       capture_output=True, timeout=60, preexec_fn=limit_file_size,
                                       restore_signals=False)
            self.assertEqual(completed.returncode, 1)
            self.assertEqual(completed.stderr.decode().splitlines()[-1],
                             f"skarvel: cannot write {target}: File too large")
            self.assertEqual(os.listdir(temp), ["out.csv"])
            with open(target) as f:
                self.assertEqual(f.read(), "old\n")


    @unittest.skipIf(WINDOWS, "a signal from outside is POSIX")
    def test_an_output_file_stopped_by_a_signal_leaves_nothing_behind(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            # Warnings enough to fill the pipe of stderr, which is not read: the
            # program waits there, its output file not yet complete.
            log_file(folder, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv", [b"575B5480,101,"] * 5000)
            out = os.path.join(temp, "out")
            os.mkdir(out)
            target = os.path.join(out, "records.csv")
            with open(target, "w") as f:
                f.write("old\n")
            process = subprocess.Popen([*COMMAND, "read", folder, "-o", target], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            try:
                for _ in range(600):
                    if len(os.listdir(out)) == 2:
                        break
                    time.sleep(0.1)
                self.assertEqual(len(os.listdir(out)), 2)  # the temporary file beside the target
                process.terminate()
                self.assertEqual(process.wait(timeout=60), -signal.SIGTERM)
            finally:
                process.kill()
                process.stderr.close()
            self.assertEqual(os.listdir(out), ["records.csv"])
            with open(target) as f:
                self.assertEqual(f.read(), "old\n")


class LargeOutput(unittest.TestCase):
    """Output of many blocks, written while the next records are read."""

    SPECIALS = ['"', "\\", "\t", "\r", "\x01", "\x7f", "\u00e9", "\u20ac", "\U0001f600"]

    def folder_of_texts(self, temp):
        """A folder whose tags and values put every special unit at every
        place of a vector step, and the tags and values expected back."""
        folder = os.path.join(temp, "texts")
        os.mkdir(folder)
        names = {201: "B" * 260, 202: "\u00fc" * 260, 203: "n" * 259 + "\U0001f600", 204: "x" * 17 + "\U0001f600"}
        with open(os.path.join(folder, "TagNameIDTable.csv"), "wb") as f:
            f.write(b"2016-06-01\n" + b"".join(f"{i},{n}\n".encode() for i, n in names.items()))
        # A pair that the 260-unit cut would part is left out whole.
        names[203] = "n" * 259
        # From the second unit on: blanks at a field's start are trimmed.
        values = ["v" * at + special + "w" * 3 for at in range(1, 40) for special in self.SPECIALS]
        values += ["z" * 260, "\u00e4" * 260, "\x01" * 260, "y" * 259 + "\U0001f600"]
        records = [(201 + i % 4, value) for i, value in enumerate(values)]
        lines = [f"575B{5480 + i:04X},{tag},{value}".encode() for i, (tag, value) in enumerate(records)]
        log_file(folder, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv", lines)
        expected = [(names[tag], value if value != "y" * 259 + "\U0001f600" else "y" * 259) for tag, value in records]
        return folder, expected

    def test_long_values_non_ascii_and_escapes_in_each_format(self):
        with tempfile.TemporaryDirectory() as temp:
            folder, expected = self.folder_of_texts(temp)
            columns = ["--columns", "tag,value"]
            status, out, err = run("read", folder, *columns)
            self.assertEqual((status, err), (0, ""))
            rows = list(csv.reader(io.StringIO(out, newline="")))
            self.assertEqual([tuple(row) for row in rows[1:]], expected)
            status, out, err = run("read", folder, *columns, "--format", "tsv", "--no-header")
            unescape = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}
            fields = [[re.sub(r"\\(.)", lambda m: unescape[m.group(1)], field) for field in line.split("\t")]
                      for line in out.split("\n")[:-1]]
            self.assertEqual([tuple(row) for row in fields], expected)
            status, out, err = run("read", folder, *columns, "--format", "jsonl")
            objects = [json.loads(line) for line in out.splitlines()]
            self.assertEqual([(o["tag"], o["value"]) for o in objects], expected)
            self.assertEqual((out.count("\\u0001"), out.count("\\u007f")), (39 + 260, 0))  # controls escaped, DEL not

    def test_each_prefetch_and_copy_gives_the_same_bytes(self):
        # The way the output's lines are asked for ahead, and the width of the
        # reading's copy into the batch, are chosen once from the processor;
        # forced to each, the output of every format and shape is the same.
        with tempfile.TemporaryDirectory() as temp:
            folder, _ = self.folder_of_texts(temp)
            sample = copy_sample(temp)
            log_file(sample, "2016-06-11-00-00-00_2016-06-11-01-00-00.csv",
                     [f"{0x575B5480 + i // 7:X},{101 + i % 8},{i}-{'q' * (i % 50)}".encode() for i in range(30000)])
            shapes = [["--format", f] for f in ("csv", "tsv", "jsonl")] + [["--columns", "value,file,tag,time"]]
            for shape in shapes:
                outputs = {}
                forced = {"write": {"SKARVEL_PREFETCH": "write"}, "read": {"SKARVEL_PREFETCH": "read"},
                          "none": {"SKARVEL_PREFETCH": "none"}, "narrow copy": {"SKARVEL_SIMD": "sse2"}}
                for name, variables in forced.items():
                    target = os.path.join(temp, f"out-{name}")
                    env = dict(os.environ, **variables)
                    status, out, err = run("read", folder, sample, *shape, "-o", target, env=env)
                    with open(target, "rb") as f:
                        written = f.read()
                    # Its length and digest: a diff of megabytes would take minutes.
                    outputs[name] = (status, out, err, len(written), hashlib.sha256(written).hexdigest())
                    if not WINDOWS:
                        # The room taken on the disk ahead of the writes is given back.
                        self.assertLess(os.stat(target).st_blocks * 512, len(written) + (1 << 20), name)
                with self.subTest(shape=shape):
                    self.assertGreater(outputs["none"][3], 2_000_000)
                    for name in forced:
                        self.assertEqual(outputs[name], outputs["write"], name)

    def test_order_and_a_failed_write_across_many_blocks(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            for hour in range(3):
                log_file(folder, f"2016-06-11-{hour:02}-00-00_2016-06-11-{hour + 1:02}-00-00.csv",
                         [f"{0x575B5480 + hour * 3600 + i // 10:X},107,{hour}-{i}-{'p' * 60}".encode()
                          for i in range(20000)])
            target = os.path.join(temp, "out.jsonl")
            status, out, err = run("read", folder, "--from", "2016-06-11", "--format", "jsonl", "-o", target)
            self.assertEqual((status, out, err), (0, "", ""))
            with open(target, encoding="utf-8") as f:
                values = [json.loads(line)["value"] for line in f]
            self.assertEqual(values, [f"{hour}-{i}-{'p' * 60}" for hour in range(3) for i in range(20000)])
            if WINDOWS:
                return
            import resource

            def limit_file_size():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (1_000_000, 1_000_000))

            # The limit is reached blocks into the output: the target stays as it was.
            completed = subprocess.run([*COMMAND, "read", folder, "--from", "2016-06-11", "-o", target],
                                       cwd=SOURCE_DIR, capture_output=True, timeout=60, preexec_fn=limit_file_size,
                                       restore_signals=False)
            self.assertEqual((completed.returncode, completed.stderr.decode()),
                             (1, f"skarvel: cannot write {target}: File too large\n"))
            self.assertEqual(sorted(os.listdir(temp)), ["out.jsonl", "unit1"])
            with open(target, encoding="utf-8") as f:
                self.assertEqual(sum(1 for _ in f), 60000)


class LibraryLookup(unittest.TestCase):
    def test_option_then_setting_then_beside_the_program(self):
        beside = run("files", FOLDER, *WINDOW_1)
        self.assertEqual(beside[0], 0)
        env = dict(os.environ, SKARVEL_LIBRARY="/nonexistent/libskarvel.so.0")
        status, out, err = run("files", FOLDER, *WINDOW_1, env=env)
        self.assertEqual((status, out), (1, ""))
        self.assertTrue(err.startswith("skarvel: cannot load the library"), err)
        self.assertIn("/nonexistent/libskarvel.so.0", err)
        # Built as installed: beside the program on Windows, in ../lib elsewhere.
        library = os.path.join(os.path.dirname(PROGRAM), *([] if WINDOWS else ["..", "lib"]), LIBRARY_NAME)
        self.assertEqual(run("files", FOLDER, *WINDOW_1, "--library", library, env=env), beside)
        self.assertEqual(run("--library", "/nonexistent.so", "check", FOLDER)[0], 1)


if __name__ == "__main__":
    unittest.main()
