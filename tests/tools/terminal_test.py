"""What a person sees of the skarvel program on a terminal, and what the shell
and the manual show of its command line.

The progress tests run the program with stderr on a pseudo-terminal and replay
the bytes it wrote there through a small terminal emulation (text, "\\r", "\\n"
and ESC[K, rows of a fixed width) at the moments the test samples the screen.

Run by ctest with SKARVEL_PROGRAM (the built program), SKARVEL_COMPLETION (the
bash completion script it wrote) and SKARVEL_MAN_PAGE (its manual page) in the
environment.
"""
import codecs
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import unittest

PROGRAM = os.environ["SKARVEL_PROGRAM"]
COMPLETION = os.environ.get("SKARVEL_COMPLETION", "")
MAN_PAGE = os.environ.get("SKARVEL_MAN_PAGE", "")

PROGRESS = re.compile(r"skarvel: (\d+) of (\d+) files, (\d+) records, \d+\.\d MiB")
WARNING = "skarvel: warning: "
ERASE = b"\r\x1b[K"  # the line taken away, as opposed to drawn: "\r" text ESC[K


class Screen:
    """The rows a terminal of a given width shows for the bytes written to it."""

    def __init__(self, columns):
        self.columns = columns
        self.rows = [[]]
        self.row = 0
        self.col = 0
        self.decoder = codecs.getincrementaldecoder("utf-8")()
        self.pending = ""  # an escape sequence not yet complete
        self.received = b""

    def feed(self, data):
        self.received += data
        for ch in self.decoder.decode(data):
            if self.pending:
                self.pending += ch
                if ch.isalpha():
                    self._escape(self.pending)
                    self.pending = ""
            elif ch == "\x1b":
                self.pending = ch
            elif ch == "\r":
                self.col = 0
            elif ch == "\n":
                self._next_row()
            elif ch.isprintable():
                if self.col >= self.columns:  # the text wraps onto the next row
                    self._next_row()
                    self.col = 0
                row = self.rows[self.row]
                row.extend(" " * (self.col + 1 - len(row)))
                row[self.col] = ch
                self.col += 1
            else:
                raise AssertionError(f"unexpected control character {ch!r} on the terminal")

    def _next_row(self):
        self.row += 1
        if self.row == len(self.rows):
            self.rows.append([])

    def _escape(self, sequence):
        if sequence not in ("\x1b[K", "\x1b[0K"):
            raise AssertionError(f"unexpected escape sequence {sequence!r} on the terminal")
        del self.rows[self.row][self.col:]

    def line(self, index=None):
        return "".join(self.rows[self.row if index is None else index]).rstrip()

    def lines(self):
        return [self.line(i) for i in range(len(self.rows))]


def open_terminal(columns):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    return master, slave


def read_available(master, screen, wait=0.0):
    """Feeds what the terminal has received; waits up to wait seconds for the first of it."""
    while select.select([master], [], [], wait)[0]:
        try:
            data = os.read(master, 65536)
        except OSError:  # the program closed its end
            return False
        if not data:
            return False
        screen.feed(data)
        wait = 0.0
    return True


def write_folder(into, files=20, records=2000, older_table=9):
    """A log folder of hourly files; the file at index older_table is written against another table."""
    folder = os.path.join(into, "unit")
    os.mkdir(folder)
    with open(os.path.join(folder, "TagNameIDTable.csv"), "w") as table:
        table.write("2016-06-01\n101,Boiler temperature\n102,Boiler pressure\n103,Feed pump\n")
    start = 1464739200  # 2016-06-01T00:00:00Z
    for index in range(files):
        begin = start + index * 3600
        name = "2016-06-01-%02d-00-00_2016-06-01-%02d-00-00.csv" % (index, index + 1)
        release = "2016-05-20" if index == older_table else "2016-06-01"
        lines = [f"Unit\n{release}\nTime,TagID,Value\n"]
        lines += ["%08X,%d,%d.%d\n" % (begin + n, 101 + n % 3, n % 90, n % 10) for n in range(records)]
        with open(os.path.join(folder, name), "w") as log:
            log.write("".join(lines))
    return folder


WINDOW = ["--from", "2016-06-01T00:00", "--to", "2016-06-02T00:00"]


class Progress(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.folder = write_folder(self.work)
        # The run without a terminal: the same data, status and messages are expected.
        plain = subprocess.run([PROGRAM, "read", self.folder, *WINDOW], capture_output=True, timeout=120)
        self.expected_status = plain.returncode
        self.expected_out = plain.stdout
        self.expected_messages = plain.stderr.decode().splitlines()
        self.assertTrue(self.expected_messages[0].startswith(WARNING), self.expected_messages)

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_the_line_stays_on_screen_while_the_records_go_to_a_pipe(self):
        """Sampled whenever a piece of the output was taken, the screen shows the line.

        The test takes the output in pieces and waits a little for the
        terminal after each, so the program, blocked on a full pipe between
        pieces, is sampled mid-run however loaded the machine is."""
        for columns in (400, 30):
            with self.subTest(columns=columns):
                master, slave = open_terminal(columns)
                screen = Screen(columns)
                try:
                    program = subprocess.Popen([PROGRAM, "read", self.folder, *WINDOW],
                                               stdout=subprocess.PIPE, stderr=slave)
                    self.addCleanup(program.stdout.close)
                    os.close(slave)
                    out, shown = b"", []
                    while chunk := program.stdout.read1(65536):
                        out += chunk
                        read_available(master, screen, wait=0.02)
                        line = screen.line()
                        if PROGRESS.fullmatch(line) or (columns < 60 and line.startswith("skarvel: ")):
                            shown.append(line)
                        elif shown:
                            # Blank only between the line taken away (for a warning or at the
                            # end) and drawn again.
                            after_erase = screen.received[screen.received.rfind(ERASE) + len(ERASE):]
                            self.assertTrue(ERASE in screen.received and b"\rskarvel: " not in after_erase,
                                            repr(line))
                    self.assertEqual(program.wait(timeout=60), self.expected_status)
                    while read_available(master, screen, wait=1.0):
                        pass
                finally:
                    os.close(master)
                self.assertEqual(out, self.expected_out)
                # Drawn at the start, mid-run and after the warning; gone at the end.
                self.assertGreater(len(shown), 10)
                left = [line for line in screen.lines() if line]
                if columns < 60:  # the warning wraps; no row of the line is left behind
                    self.assertFalse([line for line in left if re.match(r"skarvel: \d+ of", line)], left)
                else:
                    self.assertEqual(left, self.expected_messages)
                self.assertEqual(screen.col, 0)
                # Taken away only for the warning and at the end, never between two draws.
                self.assertEqual(screen.received.count(ERASE), 2)
                if columns < 60:
                    self.assertTrue(all(len(line) < columns for line in shown))
                    continue
                counts = [tuple(map(int, PROGRESS.fullmatch(line).groups())) for line in shown]
                self.assertEqual(counts, sorted(counts))
                self.assertTrue(all(found == 20 for _, found, _ in counts))
                self.assertTrue(any(0 < done < 20 and records > 0 for done, _, records in counts), counts)
                self.assertEqual(screen.line(screen.row - 1), self.expected_messages[-1])

    def test_records_on_the_same_terminal_are_never_written_into_the_line(self):
        master, slave = open_terminal(300)
        screen = Screen(300)
        try:
            program = subprocess.Popen([PROGRAM, "read", self.folder, *WINDOW], stdout=slave, stderr=slave)
            os.close(slave)
            while read_available(master, screen, wait=1.0) or program.poll() is None:
                pass
            self.assertEqual(program.wait(timeout=60), self.expected_status)
        finally:
            os.close(master)
        rows = screen.lines()
        self.assertEqual(rows[-1], "")  # the line is gone at the end
        self.assertEqual([row for row in rows if row.startswith("skarvel: ")], self.expected_messages)
        records = [row for row in rows[:-1] if not row.startswith("skarvel: ")]
        self.assertEqual(records, self.expected_out.decode().splitlines())
        # The line was drawn before the records began, and taken away for them.
        self.assertTrue(PROGRESS.search(screen.received.decode()))

    def test_check_shows_the_line_and_leaves_only_its_messages(self):
        plain = subprocess.run([PROGRAM, "check", self.folder], capture_output=True, timeout=120)
        master, slave = open_terminal(200)
        screen = Screen(200)
        try:
            completed = subprocess.run([PROGRAM, "check", self.folder], stdout=subprocess.PIPE, stderr=slave,
                                       timeout=120)
            os.close(slave)
            while read_available(master, screen, wait=1.0):
                pass
        finally:
            os.close(master)
        self.assertEqual((completed.returncode, completed.stdout), (plain.returncode, plain.stdout))
        self.assertEqual([line for line in screen.lines() if line], plain.stderr.decode().splitlines())
        self.assertEqual(screen.col, 0)
        self.assertTrue(re.search(r"skarvel: \d+ of 20 files", screen.received.decode()))

    def test_nothing_but_data_when_stderr_is_no_terminal(self):
        completed = subprocess.run([PROGRAM, "read", self.folder, *WINDOW], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=120)
        self.assertNotIn(b"\r", completed.stderr)
        self.assertNotIn(b"\x1b", completed.stderr + completed.stdout)


def help_options(*command):
    """Each option of a --help: its names and the name of its value (empty for a flag)."""
    out = subprocess.run([PROGRAM, *command, "--help"], capture_output=True, text=True, timeout=60).stdout
    section = out.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    return [(names.split(","), value or "")
            for names, value in re.findall(r"(?m)^  (-[^\s]+)(?: ([A-Z][A-Z_]*)(?=[\s:=]|$))?", section)]


@unittest.skipUnless(COMPLETION, "no completion script in this build")
class Completion(unittest.TestCase):
    def complete(self, *words):
        """The candidates bash's completion offers for the last word of the command line."""
        script = (f'source "{COMPLETION}"\n'
                  'COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n'
                  '"$(complete -p skarvel | sed -E "s/.*-F ([^ ]+) .*/\\1/")"\n'
                  'printf "%s\\n" "${COMPREPLY[@]}"\n')
        completed = subprocess.run(["bash", "--norc", "-c", script, "skarvel", "skarvel", *words],
                                   capture_output=True, text=True, cwd=self.work, timeout=60)
        self.assertEqual(completed.stderr, "")
        return [word for word in completed.stdout.splitlines() if word]

    def setUp(self):
        self.work = tempfile.mkdtemp()
        os.mkdir(os.path.join(self.work, "unit1"))
        open(os.path.join(self.work, "unit1.csv"), "w").close()

    def tearDown(self):
        shutil.rmtree(self.work)

    def help_options(self, *command):
        return {name for names, _ in help_options(*command) for name in names}

    def test_subcommands_options_and_values(self):
        read_help = subprocess.run([PROGRAM, "read", "--help"], capture_output=True, text=True, timeout=60).stdout
        formats = re.search(r"--format FORMAT:\{([^}]*)\}", read_help).group(1).split(",")
        self.assertIn("jsonl", formats)
        cases = [
            ([""], ["files", "read", "check", "archive", "install-table"]),
            (["re"], ["read"]),
            (["read", "--f"], ["--format", "--from"]),
            (["read", "unit1", "--format", ""], formats),
            (["read", "unit1", "--format", "=", "j"], ["jsonl"]),
            (["--library", "x", "ch"], ["check"]),
            (["files", "un"], ["unit1"]),  # a FOLDER, not the file
            (["archive", "un"], ["unit1", "unit1.csv"]),  # a FILE, among the folders
            (["archive", "unit1.csv", "un"], ["unit1"]),  # then the SAVEFOLDER
            (["read", "unit1", "--from", ""], []),  # a time: nothing to offer
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                candidates = self.complete(*words)
                if words[-1] == "--f":  # more options may begin so
                    self.assertTrue(set(expected) <= set(candidates), candidates)
                else:
                    self.assertEqual(sorted(candidates), sorted(expected))

    def test_every_option_of_the_help_is_completed(self):
        top = self.help_options()
        self.assertEqual(set(self.complete("-")), top)
        for command in ("files", "read", "check", "archive", "install-table"):
            with self.subTest(command=command):
                own = self.help_options(command)
                self.assertIn("--help", own)
                candidates = set(self.complete(command, "-"))
                self.assertTrue(own <= candidates, own - candidates)
                self.assertTrue(candidates <= own | top, candidates - own - top)


@unittest.skipUnless(MAN_PAGE, "no manual page in this build")
class ManPage(unittest.TestCase):
    def test_renders_without_warnings_and_shows_every_option(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        completed = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-P-c", "-P-b", "-P-u", MAN_PAGE],
                                   capture_output=True, text=True, timeout=60)
        self.assertEqual((completed.returncode, completed.stderr), (0, ""))
        page = completed.stdout
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "ENVIRONMENT"):
            self.assertRegex(page, rf"(?m)^{heading}$")
        top = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=60).stdout
        for command in ("files", "read", "check", "archive", "install-table"):
            with self.subTest(command=command):
                section = page.split(f"\n   skarvel {command}\n", 1)[1].split("\n   skarvel ", 1)[0]
                out = subprocess.run([PROGRAM, command, "--help"], capture_output=True, text=True,
                                     timeout=60).stdout
                # The description, and each option with its value's name, as the help gives them.
                self.assertIn(" ".join(out.splitlines()[0].split()), " ".join(section.split()))
                for names, value in help_options(command):
                    tag = ", ".join(names) + (" " + value if value else "")
                    self.assertRegex(section, rf"(?m)^       {re.escape(tag)}( |$)")
        self.assertIn("SKARVEL_LIBRARY", page)
        self.assertIn(top.splitlines()[0].rstrip("."), " ".join(page.split()))


if __name__ == "__main__":
    unittest.main()
