#!/usr/bin/env python3
"""Checks what a download handed out against what the reader held.

  check_download.py EXPECTED GOT [--admitted N]

EXPECTED: the reader's events, one "reader,type,user,info1..4,extra" line
each, oldest first (tarvik-reader-emulator --list-events). GOT: the lines a
download wrote, in order, over as many runs as it took (header lines and
blank lines are passed over). Every event must be there, none that the
reader did not hold, in the reader's order; an event may be there twice
only as part of a page whose delete went unconfirmed, and N says how many
events such pages held. Exits 1 with the first fault found."""
import sys


def lines(path):
    with open(path) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("reader")]


def main(argv):
    args = argv[1:]
    admitted = 0
    if "--admitted" in args:
        i = args.index("--admitted")
        admitted = int(args[i + 1])
        del args[i:i + 2]
    expected, got = lines(args[0]), lines(args[1])
    position = {event: i for i, event in enumerate(expected)}
    if len(position) != len(expected):
        sys.exit("check_download: the reader's events are not distinct")
    seen, last = set(), -1
    repeated = 0
    for n, event in enumerate(got, 1):
        if event not in position:
            sys.exit(f"check_download: line {n} ({event}) is no event the reader held")
        if event in seen:
            repeated += 1
            continue
        if position[event] != last + 1:
            sys.exit(f"check_download: line {n} ({event}) is event {position[event] + 1}, "
                     f"after event {last + 1}: events {last + 2} to {position[event]} were lost")
        seen.add(event)
        last = position[event]
    if last + 1 != len(expected):
        sys.exit(f"check_download: {len(expected) - last - 1} events never handed out (from event {last + 2})")
    if repeated > admitted:
        sys.exit(f"check_download: {repeated} events handed out twice, only {admitted} admitted "
                 "(pages whose delete went unconfirmed)")
    print(f"check_download: all {len(expected)} events handed out, in order; {repeated} twice ({admitted} admitted)")


if __name__ == "__main__":
    main(sys.argv)
