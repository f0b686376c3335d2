#!/usr/bin/env python3
"""The live page in headless Chromium, over the HTTP side alone with the
database filled as the workers fill it: a new identification and a new
event appear without a reload, a reader going offline shows so, and the
events table pages forward and back; off loopback the page asks for the
token and reads the stream with it.  usage: browser_page_test.py TARVIKD_HTTP_HOST"""

import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser_support import chromium, wait_until
from http_support import Host, Tally

tally = Tally()
host = Host(sys.argv[1], "--token", "page-token")
db = host.db()
db.reader("north", state="online")
db.reader("south", state="online")
for seq in range(1, 13):
    db.event("south", seq)

browser = chromium()
try:
    browser.get(f"http://127.0.0.1:{host.port}/")
    # Set once: a reload would lose it.
    browser.execute_script("window.notReloaded = true;")
    live = wait_until(lambda: browser.find_element(By.ID, "live").text == "live")
    tally.check(live, "the page's stream opened")

    def state(name):
        return browser.find_element(By.CSS_SELECTOR, f'#readers tr[data-reader="{name}"] .state').text

    tally.check(wait_until(lambda: state("north") == "online"), "north shows online")

    ident = db.event("north", 1, kind="identification", found=1, user=21, display="Welcome Ann")
    row = wait_until(lambda: browser.find_element(By.CSS_SELECTOR, f'#identifications tr[data-id="{ident}"]'))
    tally.check(row and "Welcome Ann" in row.text and "yes" in row.text, "the identification arrived on the page")
    event = db.event("north", 2, user=33)
    row = wait_until(lambda: browser.find_element(By.CSS_SELECTOR, f'#today tr[data-id="{event}"]'))
    tally.check(row and "north" in row.text and "33" in row.text, "the event arrived on the page")

    db.execute("UPDATE readers SET state = 'offline', last_error = 'no answer in 3000 ms' WHERE name = 'north'")
    tally.check(wait_until(lambda: state("north") == "offline"), "north shows offline")
    north = browser.find_element(By.CSS_SELECTOR, '#readers tr[data-reader="north"]').text
    tally.check("no answer in 3000 ms" in north, f"north's last error shows: {north!r}")
    tally.check(state("south") == "online", "south still online")

    # 14 events in pages of 10: ids in order, page 2 holds the rest.
    Select(browser.find_element(By.ID, "page-size")).select_by_visible_text("10")
    browser.find_element(By.CSS_SELECTOR, "#filters button").click()

    def ids():
        return [int(r.get_attribute("data-id")) for r in browser.find_elements(By.CSS_SELECTOR, "#events tbody tr")]

    every = [r[0] for r in db.execute("SELECT id FROM events ORDER BY id")]
    tally.check(wait_until(lambda: ids() == every[:10]), f"page 1: {ids()}")
    browser.find_element(By.ID, "next-page").click()
    tally.check(wait_until(lambda: ids() == every[10:]), f"page 2: {ids()}")
    tally.check(not browser.find_element(By.ID, "next-page").is_enabled(), "no page after the last")
    browser.find_element(By.ID, "previous-page").click()
    tally.check(wait_until(lambda: ids() == every[:10]), f"back to page 1: {ids()}")
    browser.find_element(By.ID, "filter-reader").send_keys("north")
    browser.find_element(By.CSS_SELECTOR, "#filters button").click()
    tally.check(wait_until(lambda: ids() == [ident, event]), f"north's events: {ids()}")

    # A change needs the token, kept in the tab's sessionStorage only.
    browser.find_element(By.CSS_SELECTOR, '#readers tr[data-reader="south"] button').click()
    tally.check(wait_until(lambda: "token" in browser.find_element(By.ID, "message").text), "set clock refused")
    browser.find_element(By.ID, "token").send_keys("page-token")
    browser.find_element(By.CSS_SELECTOR, "#token-form button").click()
    browser.find_element(By.CSS_SELECTOR, '#readers tr[data-reader="south"] button').click()
    tally.check(wait_until(lambda: db.execute("SELECT COUNT(*) FROM commands WHERE target = 'south' AND "
                                              "kind = 'set_clock'")[0][0] == 1), "set clock with the token")
    tally.check(browser.get_cookies() == [], "no cookie holds the token")
    tally.check(browser.execute_script("return sessionStorage.getItem('tarvik-token')") == "page-token",
                "the token is in sessionStorage")
    tally.check(browser.execute_script("return window.notReloaded === true"), "the page was never reloaded")
    browser.save_screenshot(host.folder + "/page.png")
    print("screenshot:", host.folder + "/page.png")

    # Off loopback reads need the token too: the page asks for it, and then
    # reads the stream with it.
    guarded = Host(sys.argv[1], "--token", "page-token", "--host", "0.0.0.0")
    try:
        gdb = guarded.db()
        gdb.reader("east", state="online")
        browser.execute_script("sessionStorage.clear();")
        browser.get(f"http://127.0.0.1:{guarded.port}/")
        tally.check(wait_until(lambda: "needs the token" in browser.find_element(By.ID, "message").text),
                    "the page asks for the token")
        browser.find_element(By.ID, "token").send_keys("page-token")
        browser.find_element(By.CSS_SELECTOR, "#token-form button").click()
        tally.check(wait_until(lambda: browser.find_element(By.ID, "live").text == "live"), "the guarded stream opened")
        tally.check(wait_until(lambda: browser.find_element(By.CSS_SELECTOR, '#readers tr[data-reader="east"]')),
                    "the guarded readers show")
        browser.execute_script("window.notReloaded = true;")
        guarded_event = gdb.event("east", 1, kind="identification", found=0, display="UNKNOWN FINGER")
        tally.check(wait_until(lambda: browser.find_element(By.CSS_SELECTOR,
                                                            f'#identifications tr[data-id="{guarded_event}"]')),
                    "an identification through the guarded stream")
        tally.check(browser.execute_script("return window.notReloaded === true"), "no reload on the guarded page")
    finally:
        guarded.stop()
finally:
    browser.quit()
    host.stop()
tally.finish()
