#!/usr/bin/env python3
"""The live page of a running tarvikd in headless Chromium: an
identification pushed by an emulated reader appears without a reload, a
stopped reader shows as offline, and the collected events page.
  usage: browser_service_test.py BIN_DIR SUBSTITUTE_SDK_DIR"""

import os
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser_support import chromium, wait_until
from http_support import Tally
from service_support import Site

TOKEN = "page-token"
tally = Tally()
site = Site(sys.argv[1], sys.argv[2], {"north": 23, "south": 3}, TOKEN)
browser = None
try:
    browser = chromium()
    browser.get(f"http://127.0.0.1:{site.port}/")
    browser.execute_script("window.notReloaded = true;")
    tally.check(wait_until(lambda: browser.find_element(By.ID, "live").text == "live"), "the stream opened")

    def state(name):
        return browser.find_element(By.CSS_SELECTOR, f'#readers tr[data-reader="{name}"] .state').text

    tally.check(wait_until(lambda: state("north") == "online" and state("south") == "online"), "both online")

    display = site.push(site.capture(os.path.join(site.folder, "press.fim"), finger=3))
    tally.check(display is not None, "the reader was answered")
    # The service may store it just after answering.
    newest = wait_until(lambda: site.request("GET", "/api/identifications?order=newest&limit=1")[1]["events"])
    ident = newest[0]["id"] if newest else -1
    row = wait_until(lambda: browser.find_element(By.CSS_SELECTOR, f'#identifications tr[data-id="{ident}"]'))
    tally.check(row and "north" in row.text, f"the pushed identification on the page: {row.text if row else None}")

    site.stop_reader("south")
    tally.check(wait_until(lambda: state("south") == "offline"), "the stopped reader shows offline")
    tally.check(state("north") == "online", "the other stays online")

    # The 26 collected events and the identification, in pages of 10.
    def stored():
        every, cursor = [], "0"
        while cursor:
            page = site.request("GET", f"/api/events?limit=1000&after={cursor}")[1]
            every += [e["id"] for e in page["events"]]
            cursor = page["next"]
        return every

    every = wait_until(lambda: len(stored()) == 27 and stored()) or stored()
    tally.check(len(every) == 27, f"events stored: {len(every)}")
    Select(browser.find_element(By.ID, "page-size")).select_by_visible_text("10")
    browser.find_element(By.CSS_SELECTOR, "#filters button").click()

    def ids():
        return [int(r.get_attribute("data-id")) for r in browser.find_elements(By.CSS_SELECTOR, "#events tbody tr")]

    for number, start in enumerate(range(0, len(every), 10), start=1):
        if number > 1:
            browser.find_element(By.ID, "next-page").click()
        tally.check(wait_until(lambda: ids() == every[start:start + 10]), f"page {number}: {ids()}")
        tally.check(wait_until(lambda: browser.find_element(By.ID, "page-number").text == f"page {number}"),
                    f"page {number}'s number")
    tally.check(not browser.find_element(By.ID, "next-page").is_enabled(), "no page after the last")
    browser.find_element(By.ID, "first-page").click()
    tally.check(wait_until(lambda: ids() == every[:10]), "back to the first page")
    tally.check(browser.execute_script("return window.notReloaded === true"), "the page was never reloaded")
    browser.save_screenshot(os.path.join(site.folder, "page.png"))
    print("screenshot:", os.path.join(site.folder, "page.png"))
finally:
    if browser:
        browser.quit()
    site.stop()
if tally.failed:
    print(site.log_text())
tally.finish()
