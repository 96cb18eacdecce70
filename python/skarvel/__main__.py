"""python3 -m skarvel: pictures of a log folder.

  python3 -m skarvel plot FOLDER --from TIME --to TIME --tag NAME [--tag NAME]... -o FILE
  python3 -m skarvel coverage FOLDER [--from TIME --to TIME] -o FILE

FILE ends in .png or .svg. Exit status: 0 done, 1 the work could not be done,
2 a usage error (as the skarvel program).
"""

from __future__ import annotations

import argparse
import sys
import warnings
from typing import List, Optional


def _size(text: str):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected WIDTHxHEIGHT in pixels, such as 1200x600, not {text!r}")
    if not (16 <= width <= 20000 and 16 <= height <= 20000):
        raise argparse.ArgumentTypeError(f"{text}: width and height must lie between 16 and 20000 pixels")
    return width, height


class _Parser(argparse.ArgumentParser):
    """Tells a usage error in one line, as the skarvel program does, and exits with 2."""

    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message} (see --help)\n")


def _parser() -> argparse.ArgumentParser:
    from skarvel.pictures import DEFAULT_SIZE

    parser = _Parser(
        prog="python3 -m skarvel",
        description="Pictures of a skarvel log folder. TIME is a date and time without a zone, "
        "as the skarvel program takes it (2016-06-02T09:30:00, 2016-06-02 09:30, 2016-06-02-09-30-00).",
    )
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND", parser_class=_Parser)
    size_help = f"picture size in pixels (default {DEFAULT_SIZE[0]}x{DEFAULT_SIZE[1]})"

    plot = commands.add_parser(
        "plot",
        help="tags' numeric values over time",
        description="Draws one line per tag over the window from its numeric values, with a legend. "
        "A tag without numeric values in the window is named in a warning.",
    )
    plot.add_argument("folder", metavar="FOLDER")
    plot.add_argument("--from", dest="start", metavar="TIME", required=True)
    plot.add_argument("--to", dest="end", metavar="TIME", required=True)
    plot.add_argument("--tag", dest="tags", metavar="NAME", action="append", required=True,
                      help="a tag to draw; give it once per tag")
    plot.add_argument("-o", "--output", metavar="FILE", required=True, help="the picture: FILE.png or FILE.svg")
    plot.add_argument("--size", type=_size, default=DEFAULT_SIZE, metavar="WxH", help=size_help)

    coverage = commands.add_parser(
        "coverage",
        help="the time the folder's log files cover",
        description="Draws the folder's log files (those of the window, if given) as bars along time, "
        "marks gaps between consecutive files and overlaps, and colours files written against "
        "another tag table apart.",
    )
    coverage.add_argument("folder", metavar="FOLDER")
    coverage.add_argument("--from", dest="start", metavar="TIME")
    coverage.add_argument("--to", dest="end", metavar="TIME")
    coverage.add_argument("-o", "--output", metavar="FILE", required=True, help="the picture: FILE.png or FILE.svg")
    coverage.add_argument("--size", type=_size, default=DEFAULT_SIZE, metavar="WxH", help=size_help)
    return parser


def _say(kind: str, message: str) -> None:
    print(f"skarvel: {kind}: {message}", file=sys.stderr)


def _show_warning(message, category, filename, lineno, file=None, line=None):
    _say("warning", str(message))


def main(argv: Optional[List[str]] = None) -> int:
    """Runs one command with argv (default: the process's arguments); returns
    the exit status. A usage error exits with 2 from within."""
    parser = _parser()
    arguments = parser.parse_args(argv)
    usage_error = parser._subparsers._group_actions[0].choices[arguments.command].error

    import matplotlib

    matplotlib.use("Agg")
    import skarvel
    from skarvel import pictures

    try:
        pictures.picture_format(arguments.output)
    except ValueError as error:
        usage_error(str(error))
    if arguments.command == "coverage" and (arguments.start is None) != (arguments.end is None):
        usage_error("give both --from and --to, or neither")

    warnings.showwarning = _show_warning
    try:
        folder = skarvel.Folder(arguments.folder)
        start, end = arguments.start, arguments.end
        if start is not None:
            # A time that does not parse is a usage error, as in the program.
            low, high = skarvel._window(start, end)
            start, end = skarvel._datetime(low), skarvel._datetime(high)
    except (FileNotFoundError, NotADirectoryError, ValueError) as error:
        usage_error(str(error))

    try:
        if arguments.command == "plot":
            frame = folder.read(start, end, arguments.tags)
            figure, without_numbers = pictures.plot_tags(
                frame, arguments.tags, start, end, arguments.size, title=folder.path
            )
            for tag in without_numbers:
                _say("warning", f"tag {tag!r} has no numeric values in the window; it is not drawn")
        else:
            spans = pictures.coverage_spans(folder, start, end)
            figure = pictures.coverage_figure(
                spans, start, end, arguments.size,
                title=f"{folder.path}: {len(spans)} log files, table of {folder.release_date}",
            )
        pictures.save(figure, arguments.output)
    except OSError as error:
        _say("error", str(error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
