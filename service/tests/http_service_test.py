#!/usr/bin/env python3
"""The API of a running tarvikd with emulated readers on TCP: the readers'
health, every collected event once through the cursor, refused requests,
the commands and outbox the workers carry out, an identification pushed by
a reader, /metrics, and a reader that stops.
  usage: http_service_test.py BIN_DIR SUBSTITUTE_SDK_DIR"""

import os
import sys
import time

from http_bad_input import check_bad_input
from http_support import Tally
from service_support import Site

TOKEN = "service-token"
EVENTS = {"north": 40, "south": 7}

tally = Tally()


def wait_until(condition, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return None


def all_events(site, reader, limit):
    got, cursor = [], "0"
    while cursor is not None:
        status, page = site.request("GET", f"/api/events?kind=event&reader={reader}&limit={limit}&after={cursor}")
        if status != 200:
            return None
        got += page["events"]
        cursor = page["next"]
    return got


site = Site(sys.argv[1], sys.argv[2], EVENTS, TOKEN)
try:
    def readers():
        return {r["name"]: r for r in site.request("GET", "/api/readers")[1]}

    tally.check(wait_until(lambda: all(r["state"] == "online" for r in readers().values())),
                f"both readers online: {readers()}")
    # Collected: every event of each reader once, in its order, by any page size.
    for name, count in EVENTS.items():
        tally.check(wait_until(lambda: len(all_events(site, name, 1000)) >= count), f"{name} collected")
        expected = [[int(x) for x in row[1:]] for row in site.reader_events(count)]
        for limit in (1, 6, 1000):
            got = [[e["type"], e["user"], e["info1"], e["info2"], e["info3"], e["info4"], e["extra"]]
                   for e in all_events(site, name, limit)]
            tally.check(got == expected, f"{name}'s events in pages of {limit}: {len(got)} of {len(expected)}")
        tally.check(wait_until(lambda: readers()[name]["events_waiting"] == 0), f"{name} emptied")
    north = readers()["north"]
    tally.check(north["last_contact_ms"] and abs(north["last_contact_ms"] / 1000 - time.time()) < 3600,
                f"north's last contact: {north}")

    check_bad_input(site, TOKEN, tally)

    # The set-clock command is carried out by north's worker.
    status, command = site.request("POST", "/api/readers/north/clock", None, TOKEN)

    def done(id):
        shown = site.request("GET", f"/api/commands/{id}")[1]
        return shown if shown.get("state") != "new" else None

    shown = wait_until(lambda: done(command["command"]))
    tally.check(status == 202 and shown and shown["state"] == "done", f"set clock: {status} {shown}")
    tally.check(readers()["north"]["clock_set_ms"] is not None, "north's clock set")

    # A user goes to every reader's outbox and leaves it when acknowledged.
    status, _ = site.request("POST", "/api/users", {"id": 1003, "name": "Ada", "display_text": "HELLO ADA"}, TOKEN)
    tally.check(status == 201, f"user 1003: {status}")
    tally.check(wait_until(lambda: all(r["outbox_pending"] == 0 for r in readers().values())),
                f"the outboxes emptied: {readers()}")

    # Enrolment on the host's (simulated) scanner, then a reader pushes that finger.
    status, command = site.request("POST", "/api/enrol", {"user": 1003}, TOKEN)
    shown = wait_until(lambda: done(command["command"]))
    tally.check(status == 202 and shown and shown["state"] == "done", f"enrol: {status} {shown}")
    templates = site.request("GET", "/api/users/1003/templates")[1]
    tally.check(len(templates) == 2 and all(len(t["data"]) == 808 for t in templates), f"enrolled: {templates}")
    press = site.capture(os.path.join(site.folder, "press.fim"), finger=3)
    display = wait_until(lambda: site.push(press) == "HELLO ADA")
    tally.check(display, "the pushed finger is answered with the user's text")
    # Pushes before the server took the new templates were answered unknown;
    # the found one may be stored just after its answer.
    found = wait_until(lambda: [e for e in site.request("GET", "/api/identifications?order=newest&limit=1")[1]
                                ["events"] if e["found"]])
    tally.check(found and found[0]["found"] and found[0]["user"] == 1003 and found[0]["display_text"].strip() ==
                "HELLO ADA", f"the identification stored: {found}")
    other = site.capture(os.path.join(site.folder, "other.fim"), finger=8)
    site.push(other)
    missed = wait_until(lambda: [e for e in site.request("GET", "/api/identifications?order=newest&limit=1")[1]
                                 ["events"] if not found or e["id"] != found[0]["id"]])
    tally.check(missed and missed[0]["found"] is False, f"an unknown finger stored too: {missed}")

    status, text = site.request("GET", "/metrics")
    lines = set(text.splitlines())
    for name, count in EVENTS.items():
        tally.check(f'tarvik_events_stored_total{{reader="{name}"}} {count}' in lines, f"{name}'s stored count")
        tally.check(f'tarvik_reader_online{{reader="{name}"}} 1' in lines, f"{name} online in /metrics")
    tally.check(any(line.startswith('tarvik_identifications_total{found="true"} ') and not line.endswith(" 0")
                    for line in lines), "found identifications counted")
    exchanges = [int(line.split()[1]) for line in lines if line.startswith('tarvik_exchanges_total{reader="north"} ')]
    tally.check(exchanges and exchanges[0] > 0, f"north's exchanges counted: {exchanges}")

    site.stop_reader("south")
    south = wait_until(lambda: readers()["south"]["state"] == "offline" and readers()["south"])
    tally.check(south and south["last_error"], f"south offline with its error: {readers()['south']}")
    tally.check(readers()["north"]["state"] == "online", "north still online")
finally:
    site.stop()
tally.check(TOKEN not in site.log_text(), "the token is never logged")
if tally.failed:
    print(site.log_text())
tally.finish()
