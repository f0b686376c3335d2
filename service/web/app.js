// The live page: readers, today's events and identifications as they come
// (server-sent events), and the events table a page at a time. The token
// for changes stays in this tab's sessionStorage.
'use strict';

const tokenKey = 'tarvik-token';
const keepToday = 200;
let readsOpen = true;

function token() { return sessionStorage.getItem(tokenKey) || ''; }

function say(text, isError) {
  const m = document.getElementById('message');
  m.textContent = text;
  m.className = isError ? 'error' : '';
}

async function api(path, options = {}) {
  const headers = Object.assign({}, options.headers || {});
  if (token()) headers.Authorization = 'Bearer ' + token();
  const response = await fetch(path, Object.assign({}, options, {headers}));
  const body = await response.json().catch(() => ({}));
  if (!response.ok) {
    const error = new Error(body.error || response.statusText);
    error.status = response.status;
    throw error;
  }
  return body;
}

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text === null || text === undefined ? '' : String(text);
  if (className) td.className = className;
  return td;
}

function time(ms) { return ms ? new Date(ms).toLocaleTimeString() : ''; }
function dateTime(ms) { return ms ? new Date(ms).toLocaleString() : ''; }
function isToday(ms) { return new Date(ms).toDateString() === new Date().toDateString(); }

// Readers

let readerList = [];

// One reader's new row, in its place.
function updateReader(reader) {
  const at = readerList.findIndex((r) => r.name === reader.name);
  if (at >= 0) readerList[at] = reader;
  else readerList.push(reader);
  showReaders(readerList);
}

function showReaders(readers) {
  readerList = readers;
  const body = document.querySelector('#readers tbody');
  body.replaceChildren();
  for (const r of readers) {
    const row = body.insertRow();
    row.dataset.reader = r.name;
    cell(row, r.name);
    const state = cell(row, r.state);
    state.innerHTML = '';
    const badge = document.createElement('span');
    badge.className = 'badge state ' + (r.state === 'online' ? 'online' : 'offline');
    badge.textContent = r.state;
    state.appendChild(badge);
    cell(row, dateTime(r.last_contact_ms));
    cell(row, r.last_error, 'error');
    cell(row, r.events_waiting);
    cell(row, r.outbox_pending, 'outbox');
    const button = document.createElement('button');
    button.textContent = 'Set clock';
    button.onclick = () => setClock(r.name);
    row.insertCell().appendChild(button);
  }
}

async function setClock(name) {
  try {
    await api('/api/readers/' + encodeURIComponent(name) + '/clock', {method: 'POST'});
    say('The clock of ' + name + ' will be set from the host\'s.');
  } catch (e) {
    say('Set clock: ' + e.message, true);
  }
}

// Today's lists, newest first

function prependEvent(tableId, event, fill) {
  const body = document.querySelector(tableId + ' tbody');
  if (body.querySelector('tr[data-id="' + event.id + '"]')) return;
  const row = body.insertRow(0);
  row.dataset.id = event.id;
  fill(row, event);
  while (body.rows.length > keepToday) body.deleteRow(-1);
}

function freshRow(tableId, event, fill) {
  prependEvent(tableId, event, fill);
  const row = document.querySelector(tableId + ' tr[data-id="' + event.id + '"]');
  if (row) row.classList.add('fresh');
}

function fillToday(row, e) {
  cell(row, time(e.received_ms));
  cell(row, e.reader);
  cell(row, e.type);
  cell(row, e.user);
  cell(row, e.seq);
}

function fillIdentification(row, e) {
  cell(row, time(e.received_ms));
  cell(row, e.reader);
  cell(row, e.found ? 'yes' : 'no', e.found ? 'found' : 'not-found');
  cell(row, e.user);
  cell(row, e.display_text);
}

async function loadToday() {
  const [events, identifications] = await Promise.all([
    api('/api/events?kind=event&day=today&order=newest&limit=' + keepToday),
    api('/api/identifications?day=today&order=newest&limit=' + keepToday)]);
  document.querySelector('#today tbody').replaceChildren();
  document.querySelector('#identifications tbody').replaceChildren();
  for (const e of events.events.reverse()) prependEvent('#today', e, fillToday);
  for (const e of identifications.events.reverse()) prependEvent('#identifications', e, fillIdentification);
}

// The events table: `cursors` holds the cursor each page began at.

const pages = {cursors: ['0'], next: null};

function filterQuery() {
  const q = new URLSearchParams();
  const reader = document.getElementById('filter-reader').value.trim();
  const kind = document.getElementById('filter-kind').value;
  const day = document.getElementById('filter-day').value;
  if (reader) q.set('reader', reader);
  if (kind) q.set('kind', kind);
  if (day) q.set('day', day);
  q.set('limit', document.getElementById('page-size').value);
  return q;
}

async function showPage() {
  const q = filterQuery();
  q.set('after', pages.cursors[pages.cursors.length - 1]);
  try {
    const page = await api('/api/events?' + q.toString());
    const body = document.querySelector('#events tbody');
    body.replaceChildren();
    for (const e of page.events) {
      const row = body.insertRow();
      row.dataset.id = e.id;
      for (const v of [e.id, dateTime(e.received_ms), e.reader, e.seq, e.kind, e.type, e.user,
        [e.info1, e.info2, e.info3, e.info4].filter((x) => x !== null && x !== undefined).join(' '), e.extra])
        cell(row, v);
    }
    pages.next = page.next;
    document.getElementById('page-number').textContent = 'page ' + pages.cursors.length;
    document.getElementById('next-page').disabled = !page.next;
    document.getElementById('previous-page').disabled = pages.cursors.length < 2;
    document.getElementById('first-page').disabled = pages.cursors.length < 2;
  } catch (e) {
    say('Events: ' + e.message, true);
  }
}

function wirePager() {
  document.getElementById('next-page').onclick = () => {
    if (!pages.next) return;
    pages.cursors.push(pages.next);
    showPage();
  };
  document.getElementById('previous-page').onclick = () => {
    if (pages.cursors.length > 1) pages.cursors.pop();
    showPage();
  };
  document.getElementById('first-page').onclick = () => {
    pages.cursors = ['0'];
    showPage();
  };
  document.getElementById('filters').onsubmit = (ev) => {
    ev.preventDefault();
    pages.cursors = ['0'];
    showPage();
  };
}

// The live stream

function onMessage(type, data) {
  const item = JSON.parse(data);
  if (type === 'readers') showReaders(item);
  else if (type === 'reader') updateReader(item);
  else if (type === 'event' && isToday(item.received_ms)) freshRow('#today', item, fillToday);
  else if (type === 'identification') freshRow('#identifications', item, fillIdentification);
}

function liveState(connected) {
  const badge = document.getElementById('live');
  badge.textContent = connected ? 'live' : 'reconnecting';
  badge.className = 'badge ' + (connected ? 'online' : 'offline');
}

// What the stream missed while it was down is fetched again on each open.
async function resync() {
  try {
    showReaders(await api('/api/readers'));
    await loadToday();
  } catch (e) {
    say(e.message, true);
  }
}

function listenWithEventSource() {
  const source = new EventSource('/api/stream');
  source.onopen = () => {
    liveState(true);
    resync();
  };
  source.onerror = () => liveState(false);
  for (const type of ['readers', 'reader', 'event', 'identification'])
    source.addEventListener(type, (m) => onMessage(type, m.data));
}

// EventSource cannot send a token: where reads need one, the stream is read
// with fetch and parsed here.
async function listenWithToken() {
  for (;;) {
    try {
      const response = await fetch('/api/stream', {headers: {Authorization: 'Bearer ' + token()}});
      if (!response.ok) throw new Error(response.statusText);
      liveState(true);
      resync();
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const {value, done} = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, {stream: true});
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let type = 'message', data = '';
          for (const line of block.split('\n')) {
            if (line.startsWith('event: ')) type = line.slice(7);
            else if (line.startsWith('data: ')) data += line.slice(6);
          }
          if (data) onMessage(type, data);
        }
      }
    } catch (e) {
      say('Live stream: ' + e.message, true);
    }
    liveState(false);
    await new Promise((r) => setTimeout(r, 2000));
  }
}

async function start() {
  document.getElementById('token').value = token();
  document.getElementById('token-form').onsubmit = (ev) => {
    ev.preventDefault();
    sessionStorage.setItem(tokenKey, document.getElementById('token').value);
    say('Token kept for this tab.');
    if (!readsOpen) location.reload();
  };
  wirePager();
  // Asked without the token: whether the stream can be an EventSource.
  readsOpen = (await fetch('/api/readers').catch(() => ({status: 0}))).status !== 401;
  if (!readsOpen && !token()) return say('This service needs the token for reads too: enter it above.', true);
  try {
    showReaders(await api('/api/readers'));
  } catch (e) {
    say(e.message, true);
  }
  showPage();
  if (readsOpen) listenWithEventSource();
  else listenWithToken();
}

start();
