"""The package's public face: every name documented and typed, help() readable."""
import inspect
import pydoc

import skarvel


def test_every_public_name_has_a_docstring_and_hints():
    for name in skarvel.__all__:
        item = getattr(skarvel, name)
        if name == "TimeLike":
            continue
        assert inspect.getdoc(item), name
        members = [m for n, m in vars(item).items() if not n.startswith("_")] if inspect.isclass(item) else [item]
        for member in members:
            function = member.fget if isinstance(member, property) else member
            if callable(function):
                assert inspect.getdoc(function), f"{name}.{function.__name__}"
                assert "return" in function.__annotations__, f"{name}.{function.__name__}"


def test_help_shows_the_api():
    text = pydoc.render_doc(skarvel, renderer=pydoc.plaintext)
    for name in ("Folder", "read_file", "time_range", "release_date", "archive", "install_table", "SkarvelWarning",
                 "datetime64[ns]", "Threads:", "empty_frame"):
        assert name in text, name
