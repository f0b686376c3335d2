"""Requests the API refuses, each with its status and a word of its reason;
run against the HTTP side alone and against the whole service. The site
has a reader "north" and no user but 9 (which this creates)."""

TEMPLATE = "ab" * 404


def check_bad_input(site, token, tally):
    site.request("POST", "/api/users", {"id": 9, "name": "Nine"}, token)
    t = token
    cases = [
        # method, path, body (str: sent as it is), token, status, reason contains
        ("POST", "/api/users", "{", t, 400, "bad JSON"),
        ("POST", "/api/users", "[1, 2]", t, 400, "JSON object"),
        ("POST", "/api/users", "", t, 400, "bad JSON"),
        ("POST", "/api/users", {"id": 1, "colour": "red"}, t, 400, "unknown field 'colour'"),
        ("POST", "/api/users", {"name": "No id"}, t, 400, "missing field 'id'"),
        ("POST", "/api/users", {"id": "1"}, t, 400, "'id' must be an integer"),
        ("POST", "/api/users", {"id": 1.5}, t, 400, "'id' must be an integer"),
        ("POST", "/api/users", {"id": 0}, t, 400, "from 1 to 65535"),
        ("POST", "/api/users", {"id": 65536}, t, 400, "from 1 to 65535"),
        ("POST", "/api/users", {"id": 18446744073709551615}, t, 400, "from 1 to 65535"),
        ("POST", "/api/users", {"id": 2, "name": "x" * 17}, t, 400, "0 to 16 characters"),
        ("POST", "/api/users", {"id": 2, "display_text": 5}, t, 400, "'display_text' must be a string"),
        ("POST", "/api/users", {"id": 9}, t, 409, "exists"),
        ("PUT", "/api/users/9", {}, t, 400, "nothing to change"),
        ("PUT", "/api/users/9", {"id": 10}, t, 400, "unknown field 'id'"),
        ("PUT", "/api/users/404", {"name": "x"}, t, 404, "no user 404"),
        ("PUT", "/api/users/abc", {"name": "x"}, t, 400, "user number"),
        ("DELETE", "/api/users/404", None, t, 404, "no user 404"),
        ("GET", "/api/users/404", None, None, 404, "no user 404"),
        ("POST", "/api/users/9/templates", {"sample": 0, "data": "zz" * 404}, t, 400, "hexadecimal"),
        ("POST", "/api/users/9/templates", {"sample": 0, "data": "ab" * 403}, t, 400, "must be 404 bytes"),
        ("POST", "/api/users/9/templates", {"sample": 0, "data": "abc"}, t, 400, "hexadecimal"),
        ("POST", "/api/users/9/templates", {"sample": 2, "data": TEMPLATE}, t, 400, "from 0 to 1"),
        ("POST", "/api/users/404/templates", {"sample": 0, "data": TEMPLATE}, t, 404, "no user 404"),
        ("PUT", "/api/users/9/templates/5", {"data": TEMPLATE}, t, 400, "sample"),
        ("DELETE", "/api/users/9/templates/1", None, t, 404, "no sample 1"),
        ("GET", "/api/readers/nowhere", None, None, 404, "no reader 'nowhere'"),
        ("POST", "/api/readers/nowhere/clock", None, t, 404, "no reader 'nowhere'"),
        ("POST", "/api/readers/north/clock", {"when": 1}, t, 400, "unknown field 'when'"),
        ("POST", "/api/enrol", {"user": 404}, t, 404, "no user 404"),
        ("POST", "/api/enrol", {}, t, 400, "missing field 'user'"),
        ("GET", "/api/commands/99999", None, None, 404, "no command 99999"),
        ("GET", "/api/events?limit=0", None, None, 400, "'limit' must be an integer from 1 to 1000"),
        ("GET", "/api/events?limit=ten", None, None, 400, "'limit'"),
        ("GET", "/api/events?after=-1", None, None, 400, "'after'"),
        ("GET", "/api/events?after=1&before=5", None, None, 400, "not both"),
        ("GET", "/api/events?order=sideways", None, None, 400, "'order'"),
        ("GET", "/api/events?order=newest&after=3", None, None, 400, "pages with 'before'"),
        ("GET", "/api/events?kind=coffee", None, None, 400, "'kind'"),
        ("GET", "/api/events?day=2026-13-01", None, None, 400, "'day'"),
        ("GET", "/api/events?day=yesterday", None, None, 400, "'day'"),
        ("GET", "/api/events?day=2026-02-30", None, None, 400, "no day of the calendar"),
        ("GET", "/api/events?day=2026-04-31", None, None, 400, "no day of the calendar"),
        ("GET", "/api/commands/99999999999999999999999", None, None, 404, "no such path"),
        ("GET", "/api/events?colour=red", None, None, 400, "unknown parameter 'colour'"),
        ("GET", "/api/identifications?kind=event", None, None, 400, "unknown parameter 'kind'"),
        ("GET", "/api/readers?x=1", None, None, 400, "unknown parameter 'x'"),
        ("GET", "/api/nothing", None, None, 404, "no such path"),
        # Changes need the token even on loopback.
        ("POST", "/api/users", {"id": 3}, None, 401, "token is needed"),
        ("POST", "/api/users", {"id": 3}, "wrong", 401, "wrong token"),
        ("POST", "/api/users", {"id": 3}, token + "x", 401, "wrong token"),
        ("POST", "/api/users", {"id": 3}, token[:-1], 401, "wrong token"),
        ("POST", "/api/users", {"id": 3}, "", 401, "Bearer"),
        ("DELETE", "/api/users/9", None, None, 401, "token"),
        ("PUT", "/api/users/9/templates/0", {"data": TEMPLATE}, None, 401, "token"),
        ("POST", "/api/readers/north/clock", None, None, 401, "token"),
        ("POST", "/api/enrol", {"user": 9}, None, 401, "token"),
    ]
    for method, path, body, tok, status, reason in cases:
        raw = body if isinstance(body, str) else None
        got, reply = site.request(method, path, None if raw is not None else body, tok, raw)
        said = reply.get("error", "") if isinstance(reply, dict) else str(reply)
        tally.check(got == status and reason in said, f"{method} {path} {body!r}: {got} {said!r}, "
                                                      f"expected {status} with {reason!r}")
    got, reply = site.request("POST", "/api/users", {"id": 3}, headers={"Authorization": "Basic " + token})
    tally.check(got == 401 and "Bearer" in reply["error"], f"a Basic header: {got} {reply}")
