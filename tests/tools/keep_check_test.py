"""End-to-end tests of what the skarvel program keeps and what check reports:
archive and install-table never lose a file, read finds kept tables, and
check tells problems from notes. Small fixtures beside the sample folder.

Run by ctest like cli_test.py, with the same environment.
"""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from cli_test import COMMAND, FOLDER, SEP, SOURCE_DIR, WINDOWS, copy_sample, name_of, run, FILE_A, FILE_C, FILE_D

HEADER = b"Unit 1\n2016-06-01\nTime,TagID,Value\n"
TABLE = b"2016-06-01\n101,Boiler temperature\n"
ALL = ["--from", "2016-01-01T00:00", "--to", "2016-12-31T00:00"]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def bare_folder(temp, files=None, table=TABLE):
    """A folder holding a table and the given log files (name: bytes)."""
    folder = os.path.join(temp, "unit")
    os.makedirs(folder)
    if table is not None:
        write(os.path.join(folder, "TagNameIDTable.csv"), table)
    for name, data in (files or {}).items():
        write(os.path.join(folder, name), data)
    return folder


class Archive(unittest.TestCase):
    def test_an_existing_name_is_replaced_only_when_asked(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            first, second = os.path.join(temp, "first.csv"), os.path.join(temp, "second.csv")
            write(first, HEADER + b"575A0300,101,1\n")
            write(second, HEADER + b"575A0300,101,2\n")
            times = ["--begin", "2016-06-10T00:00", "--end", "2016-06-10T01:00"]
            target = folder + SEP + "2016-06-10-00-00-00_2016-06-10-01-00-00.csv"
            self.assertEqual(run("archive", first, folder, *times), (0, target + "\n", ""))
            self.assertEqual(run("archive", second, folder, *times),
                             (1, "", f"skarvel: nothing moved: {target} exists (--replace replaces it)\n"))
            self.assertEqual(read(target), HEADER + b"575A0300,101,1\n")
            self.assertTrue(os.path.isfile(second))
            self.assertEqual(run("archive", second, folder, *times, "--replace"), (0, target + "\n", ""))
            self.assertEqual(read(target), HEADER + b"575A0300,101,2\n")
            self.assertFalse(os.path.exists(second))


class InstallTable(unittest.TestCase):
    def test_a_file_that_is_no_tag_table_is_refused_unless_forced(self):
        log_file = read(os.path.join(SOURCE_DIR, FOLDER, "current.csv"))
        cases = [
            (b"", "it is empty"),
            (b"\n101,Boiler\n", "its first line, the release date, is empty"),
            (b"101,Boiler temperature\n102,Boiler pressure\n", "its first line holds a comma: an entry, not a release date"),
            (bytes(range(256)) * 4, "its first line holds control characters: it is no text"),
            (b"x" * 5000, "its first line is longer than a release date"),
            (log_file, "it has the shape of a log file (three header lines, then records of a hexadecimal time, "
                       "a tag ID and a value)"),
        ]
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            table = os.path.join(folder, "TagNameIDTable.csv")
            before = read(table)
            candidate = os.path.join(temp, "candidate.csv")
            for data, why in cases:
                with self.subTest(why=why):
                    write(candidate, data)
                    self.assertEqual(run("install-table", candidate, folder),
                                     (1, "", f"skarvel: nothing moved: {candidate} is no tag table: {why} "
                                             "(--force installs it)\n"))
                    self.assertEqual(read(table), before)
                    self.assertEqual(read(candidate), data)
            status, out, _ = run("install-table", candidate, folder, "--force")
            self.assertEqual((status, out), (0, table + "\n"))
            self.assertEqual(read(table), log_file)
            self.assertEqual(read(os.path.join(folder, "TagNameIDTable.2016-06-01.kept")), before)

    def test_the_replaced_table_is_kept_under_a_name_of_its_release_date(self):
        cases = [
            (b"2016-06-01", "TagNameIDTable.2016-06-01.kept"),
            # A trailing blank makes another date, so another name.
            (b"2016-06-01 ", "TagNameIDTable.2016-06-01%20.kept"),
            (b"v1.2+beta_3", "TagNameIDTable.v1.2+beta_3.kept"),
            ("R\u00e9v a/b:c*?%".encode(), "TagNameIDTable.R%C3%A9v%20a%2Fb%3Ac%2A%3F%25.kept"),
            (b"", "TagNameIDTable..kept"),
        ]
        for date, kept in cases:
            with self.subTest(date=date), tempfile.TemporaryDirectory() as temp:
                folder = bare_folder(temp, table=date + b"\r\n101,Old\n")
                new = os.path.join(temp, "new.csv")
                write(new, b"2016-07-01\n101,New\n")
                status, out, err = run("install-table", new, folder)
                self.assertEqual((status, err), (0, f"skarvel: the table it replaced is kept as {folder}{SEP}{kept}\n"))
                self.assertEqual(read(os.path.join(folder, kept)), date + b"\r\n101,Old\n")
                self.assertEqual(sorted(os.listdir(folder)), sorted(["TagNameIDTable.csv", kept]))

    def test_a_long_release_date_gets_a_short_name_of_its_own(self):
        with tempfile.TemporaryDirectory() as temp:
            names = []
            for last in (b"1", b"2"):
                folder = bare_folder(os.path.join(temp, last.decode()), table=b"%:" * 45 + b"d" * 90 + last + b"\n")
                new = os.path.join(temp, "new.csv")
                write(new, b"2016-07-01\n101,New\n")
                self.assertEqual(run("install-table", new, folder)[0], 0)
                kept = [n for n in os.listdir(folder) if n.endswith(".kept")]
                self.assertEqual(len(kept), 1)
                self.assertLess(len(kept[0]), 200)
                names.append(kept[0])
            self.assertNotEqual(names[0], names[1])

    def test_another_table_of_the_same_release_date_is_not_overwritten(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = bare_folder(temp)
            kept = os.path.join(folder, "TagNameIDTable.2016-06-01.kept")
            new = os.path.join(temp, "new.csv")
            # The same table kept already: nothing more to keep.
            write(kept, TABLE)
            write(new, b"2016-07-01\n101,New\n")
            self.assertEqual(run("install-table", new, folder)[0], 0)
            self.assertEqual(read(kept), TABLE)
            # A different table of the same date: nothing moved.
            write(os.path.join(folder, "TagNameIDTable.csv"), b"2016-06-01\n101,Other\n")
            write(new, b"2016-07-01\n101,New\n")
            status, out, err = run("install-table", new, folder)
            self.assertEqual((status, out), (1, ""))
            self.assertIn(f"{kept} differ but carry the same release date", err)
            self.assertEqual(read(kept), TABLE)
            self.assertEqual(read(os.path.join(folder, "TagNameIDTable.csv")), b"2016-06-01\n101,Other\n")
            self.assertTrue(os.path.isfile(new))


class KeptTables(unittest.TestCase):
    def test_read_uses_the_kept_table_of_each_files_release_date(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            new = os.path.join(temp, "new.csv")
            write(new, b"2016-06-20\n101,Kesseltemperatur\n")
            _, before_install, _ = run("read", folder, *ALL)
            self.assertEqual(run("install-table", new, folder)[0], 0)
            before = sorted(os.listdir(folder))
            # The files of 2016-06-01 read as before; the one of 2016-05-20 has no kept table: the one warning.
            status, out, err = run("read", folder, *ALL)
            self.assertEqual(out, before_install)
            self.assertEqual(out.count("\n"), 1 + 4 + 6 + 8 + 6)
            self.assertEqual(err, f"skarvel: warning: {folder}{SEP}{name_of(FILE_C)}:9: short line\n"
                                  f"skarvel: warning: skipped {folder}{SEP}{name_of(FILE_D)}: written against the tag "
                                  'table of "2016-05-20", the folder\'s table is of "2016-06-20", and the folder keeps no '
                                  "table of that date\nskarvel: 1 file of 5 could not be read, 24 records written\n")
            # No listing takes a kept table for a log file, and nothing is created.
            self.assertNotIn(".kept", run("files", folder, *ALL)[1])
            self.assertEqual(sorted(os.listdir(folder)), before)
            status, out, _ = run("check", folder)
            self.assertIn("kept     TagNameIDTable.2016-06-01.kept: release date \"2016-06-01\", 7 entry lines, "
                          f"140 bytes, reads 4 files: {name_of(FILE_A)}, ", out)
            self.assertIn(f"kept     {name_of(FILE_A)}\n", out)
            self.assertNotIn("TagNameIDTable.2016-06-01.kept:", out.split("problems")[-1])

    def test_read_with_a_table_given(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = copy_sample(temp)
            table = os.path.join(temp, "old.csv")
            write(table, b"2016-05-20\n101,Kesseltemperatur\n")
            window = ["--from", "2016-06-09T12:00", "--to", "2016-06-09T18:00"]
            status, out, err = run("read", folder, *window, "--table", table, "--tag", "Kesseltemperatur")
            self.assertEqual(out, f"file,time,tag,value\n{folder}{SEP}{name_of(FILE_D)},"
                                  "2016-06-09T12:30:00,Kesseltemperatur,75.0\n")
            # The folder's own table still reads the files of its date.
            self.assertEqual((status, err), (0, ""))
            self.assertIn("Boiler temperature,75.2", run("read", folder, *window, "--table", table)[1])
            missing = os.path.join(temp, "none.csv")
            self.assertEqual(run("read", folder, *window, "--table", missing),
                             (2, "", f"skarvel read: --table: no such file: {missing}; see skarvel read --help\n"))
            self.assertFalse(os.path.exists(missing))


LOG = "2016-06-09-00-00-00_2016-06-09-01-00-00.csv"
NEXT = "2016-06-09-01-00-00_2016-06-09-02-00-00.csv"


class CheckFindings(unittest.TestCase):

    def test_each_finding_in_a_small_folder(self):
        good = HEADER + b"575A0300,101,1\n"
        cases = [
            # files, table, expected line, status
            ({LOG: HEADER + b"575A0300,999,1\n575A0301,101,2\n575A0302,998,3\n"}, TABLE,
             f"  {LOG}: 2 records with a tag ID the table lacks, the first at line 4\n", 1),
            ({LOG: HEADER + b"575A0300,101,1\nzz,101,2\n ,101,3\n"}, TABLE,
             f"  {LOG}: 2 records with no readable time\n", 1),
            ({LOG: HEADER + b"575A0300,101,1\n\n575A0301,101,2\n"}, TABLE, f"notes\n  {LOG}: 1 blank line\n", 0),
            ({LOG: HEADER + b"575A0300,101,1\n575A0301,101,2"}, TABLE,
             f"  {LOG}: the last line has no line end; it may be cut short\n", 1),
            ({LOG: good, "2016-06-09-03-00-00_2016-06-09-04-00-00.csv": good}, TABLE,
             f"  gap between {LOG} and 2016-06-09-03-00-00_2016-06-09-04-00-00.csv: "
             "from 2016-06-09 01:00:00 to 2016-06-09 03:00:00\n", 0),
            ({LOG: good, NEXT: good}, TABLE, "\nno problems, 0 notes\n", 0),
            ({LOG: good, "2016-06-09-00-30-00_2016-06-09-02-00-00.csv": good}, TABLE,
             f"  2016-06-09-00-30-00_2016-06-09-02-00-00.csv overlaps {LOG}: "
             "from 2016-06-09 00:30:00 to 2016-06-09 01:00:00\n", 0),
            ({LOG: good}, b"2016-06-01\n", "  TagNameIDTable.csv: holds no entries; every tag name is empty\n", 1),
            ({}, TABLE, "notes\n  the folder holds no log files\n", 0),
            ({LOG: good, "current.csv": good}, TABLE,
             "notes\n  current.csv: the name carries no readable range; no window lists it\n", 0),
            # Invisible differences show.
            ({LOG: good}, b"2016-06-01 \n101,x\n",
             f"  {LOG}: written against the tag table of \"2016-06-01\", the folder's table is of \"2016-06-01 \", "
             "and the folder keeps no table of that date\n", 1),
            ({LOG: good}, b"2016-06-01\t\x1b[31m\n101,x\n", "release date \"2016-06-01\\t\\x1b[31m\"", 1),
        ]
        for files, table, expected, status in cases:
            with self.subTest(expected=expected), tempfile.TemporaryDirectory() as temp:
                folder = bare_folder(temp, files, table)
                got_status, out, err = run("check", folder)
                self.assertIn(expected, out)
                self.assertEqual((got_status, err), (status, ""), out)

    def test_a_table_that_cannot_be_read_is_told_so(self):
        with tempfile.TemporaryDirectory() as temp:
            folder = bare_folder(temp, {LOG: HEADER + b"575A0300,101,1\n"}, table=None)
            os.mkdir(os.path.join(folder, "TagNameIDTable.csv"))
            status, out, _ = run("check", folder)
            self.assertEqual(status, 1)
            self.assertIn("table    TagNameIDTable.csv: cannot be read (it is a folder)\n", out)
            self.assertIn(f"  {LOG}: written against the tag table of \"2016-06-01\", the folder's table cannot be "
                          "read, and the folder keeps no table of that date\n", out)
            self.assertNotIn(" 0\"", out)

    def test_json_is_the_same_report(self):
        status, out, _ = run("check", FOLDER, "--format", "json")
        self.assertEqual(status, 1)
        report = json.loads(out)
        _, text, _ = run("check", FOLDER)
        problems = text.split("\nproblems\n")[1].split("\n\n")[0].splitlines()
        self.assertEqual([p["message"] for p in report["problems"]], [p[2:] for p in problems])
        self.assertEqual([n["kind"] for n in report["notes"]], ["no-range"])
        self.assertEqual(report["table"], {"name": "TagNameIDTable.csv", "state": "loaded", "release_date": "2016-06-01",
                                           "entries": 7, "bytes": 140})
        self.assertEqual([(f["name"], f["status"], f.get("records")) for f in report["files"]], [
            (name_of(FILE_A), "read", 4),
            ("2016-06-09-00-00-00_2016-06-09-06-00-00.csv", "read", 6),
            ("2016-06-09-06-00-00_2016-06-09-12-00-00.csv", "read", 8),
            (name_of(FILE_D), "release-date-differs", None),
            ("2016-06-09-18-00-00_2016-06-10-00-00-00.csv", "read", 6)])
        self.assertEqual(report["files"][0]["begin"], "2016-06-08T18:00:00")
        self.assertEqual(report["unlisted"], ["current.csv"])


def as_unprivileged():
    """The command prefix that runs the program without the rights of root,
    or None when that cannot be done here."""
    if WINDOWS:
        return None
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    prefix = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
    probe = subprocess.run([*prefix, *COMMAND, "--version"], capture_output=True, timeout=60)
    return prefix if probe.returncode == 0 else None


@unittest.skipIf(WINDOWS, "POSIX permissions")
class CheckPermissions(unittest.TestCase):
    def test_what_cannot_be_read_is_said_with_the_reason(self):
        prefix = as_unprivileged()
        if prefix is None:
            self.skipTest("cannot run the program without the rights of root")
        cases = [
            # what is made unreadable, its mode, the line expected, where
            ("TagNameIDTable.csv", 0o000, "table    TagNameIDTable.csv: cannot be read (Permission denied)\n", "out"),
            ("", 0o744, "skarvel: cannot enter {folder}: Permission denied\n", "err"),
            ("", 0o311, "skarvel: cannot list {folder}: Permission denied\n", "err"),
        ]
        for name, mode, expected, where in cases:
            with self.subTest(mode=oct(mode)), tempfile.TemporaryDirectory() as temp:
                os.chmod(temp, 0o755)
                folder = copy_sample(temp)
                os.chmod(os.path.join(folder, name) if name else folder, mode)
                try:
                    completed = subprocess.run([*prefix, *COMMAND, "check", folder], capture_output=True, timeout=60)
                finally:
                    os.chmod(os.path.join(folder, name) if name else folder, 0o755)
                self.assertEqual(completed.returncode, 1)
                text = completed.stdout if where == "out" else completed.stderr
                self.assertIn(expected.format(folder=folder), text.decode())


if __name__ == "__main__":
    unittest.main()
