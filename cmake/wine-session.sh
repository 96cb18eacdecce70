#!/bin/sh
# Runs a cross-built Windows program under Wine (the tests' emulator), in a Wine
# session that is up and booted before the program starts. A program started
# into a session that is not booted yet races the boot that the session's first
# programs begin (wineboot and the services start meanwhile, and take over the
# standard streams of the program that started them), and one started while an
# idle server shuts down races that; either can make a test fail with nothing
# wrong in what it tests. So the first program of a session starts the server
# with a persistence of 60 s (longer than any pause between a suite's tests, so
# that the session ends by itself after the suite) and boots it, its streams
# closed, while every other one waits on a lock in the prefix.
set -eu
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"
(
  flock 9
  # Exit status 0 only when no server was running for the prefix. The server
  # and the services outlive this step: they must not inherit the lock.
  if wineserver -p60 >/dev/null 2>&1 </dev/null 9>&-; then
    wine wineboot -i >/dev/null 2>&1 </dev/null 9>&-
  fi
) 9>"$prefix/.skarvel-session.lock"
exec wine "$@"
