// SPDX-License-Identifier: GPL-3.0-or-later
// The page of veltrano-serve: the trunks' states from /api/trunks, kept live by the "state"
// events of /events; the selected trunk's recent calls and diagram fetched when they change.
"use strict";

const trunks = new Map(); // name -> {state, received, card}
let selected = decodeURIComponent((location.hash.match(/^#trunk=(.*)$/) || [])[1] || "");
let diagramTimer = null;
let diagramLoading = false; // a diagram is on its way: the next waits for it
let diagramShown = -1;
const kDiagramPause = 500; // ms between two loads of the diagram

const $ = (id) => document.getElementById(id);
const apiOf = (name) => "/api/trunks/" + encodeURIComponent(name);

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// "1:02:05", "0:35".
function clock(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? h + ":" + two(m) + ":" + two(r) : m + ":" + two(r);
}
function seconds(ms) {
  return ms === null || ms === undefined ? "" : (ms / 1000).toFixed(ms < 10000 ? 3 : 1) + " s";
}
function timeOf(text) {
  return text ? text.replace(/^.*T/, "") : "";
}

const kLamps = [["forward_a", "fwd a"], ["forward_b", "fwd b"],
                ["backward_a", "bwd a"], ["backward_b", "bwd b"]];

function card(name) {
  const c = el("button", "trunk");
  c.type = "button";
  c.dataset.trunk = name;
  c.addEventListener("click", () => select(name));
  const parts = {};
  c.append(parts.title = el("h2"));
  const lamps = el("div", "lamps");
  parts.lamps = kLamps.map(([key, label]) => {
    const l = el("span", "lamp");
    l.dataset.bit = key;
    l.dataset.label = label;
    lamps.append(l);
    return l;
  });
  c.append(lamps);
  for (const key of ["code", "phase", "call", "finding", "counts", "problem", "span_alarms"]) {
    c.append(parts[key] = el("p", "row " + key));
  }
  c.parts = parts;
  $("grid").append(c);
  return c;
}

function callText(entry) {
  const call = entry.state.call;
  if (!call) return "no call";
  let text = "call " + call.number;
  text += call.digits ? ", digits " + call.digits : ", no digit yet";
  if (call.answered) text += ", answered";
  if (call.metering_pulses) text += ", " + call.metering_pulses + " metering pulses";
  return text + ", " + clock(call.duration_ms + (Date.now() - entry.received));
}

function draw(entry) {
  const s = entry.state, p = entry.card.parts;
  entry.card.setAttribute("aria-pressed", String(s.trunk === selected));
  p.title.textContent = s.trunk + (s.system_name ? " · " + s.system_name : "");
  p.lamps.forEach((l) => {
    const bit = s.bits ? s.bits[l.dataset.bit] : null;
    l.classList.toggle("on", bit === 1);
    l.textContent = l.dataset.label + " " + (bit === null ? "–" : bit);
  });
  p.code.textContent = s.code === null ? "code –" :
    "code " + s.code + (s.meaning ? ": " + s.meaning : " (no meaning in this table)");
  p.phase.textContent = "phase " + s.phase;
  p.call.textContent = callText(entry);
  p.finding.textContent = s.last_finding ?
    "last finding " + timeOf(s.last_finding.time) + " " + s.last_finding.kind + ": " +
    s.last_finding.text : "no finding";
  p.finding.classList.toggle("finding", !!s.last_finding);
  const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  p.counts.textContent = "today " + plural(s.changes_today, "change") + ", " +
    plural(s.calls_today, "call");
  p.problem.textContent = s.problem ? "problem: " + s.problem : "";
  p.problem.hidden = !s.problem;
  p.span_alarms.textContent = s.span_alarms ? "span alarm: " + s.span_alarms : "";
  p.span_alarms.hidden = !s.span_alarms;
}

function update(state) {
  let entry = trunks.get(state.trunk);
  if (!entry) {
    entry = {card: card(state.trunk)};
    trunks.set(state.trunk, entry);
  }
  entry.state = state;
  entry.received = Date.now();
  draw(entry);
  if (state.trunk === selected) showDetail();
}

function select(name) {
  selected = name;
  history.replaceState(null, "", "#trunk=" + encodeURIComponent(name));
  for (const entry of trunks.values()) draw(entry);
  diagramShown = -1;
  showDetail();
  loadCalls();
}

function showDetail() {
  const entry = trunks.get(selected);
  $("detail").hidden = !entry;
  if (!entry) return;
  $("detail-title").textContent = selected;
  const s = entry.state;
  $("diagram-box").hidden = s.code === null;
  if (s.code !== null && s.changes !== diagramShown && diagramTimer === null && !diagramLoading) {
    diagramTimer = setTimeout(() => {
      diagramTimer = null;
      const now = trunks.get(selected);
      if (!now || now.state.code === null) return;
      diagramShown = now.state.changes;
      diagramLoading = true;
      $("diagram").dataset.changes = String(diagramShown);
      $("diagram").src = apiOf(selected) + "/diagram.svg?changes=" + diagramShown;
      $("diagram-caption").textContent = now.state.call ?
        "call " + now.state.call.number + " in progress" : "the last call and the line since";
    }, diagramShown < 0 ? 0 : kDiagramPause);
  }
}

// Once a diagram has come (or failed), the changes that came meanwhile get theirs.
function diagramDone() {
  diagramLoading = false;
  showDetail();
}

async function loadCalls() {
  const name = selected;
  if (!trunks.has(name)) return;
  const response = await fetch(apiOf(name) + "/calls?since=0");
  if (!response.ok || name !== selected) return;
  const calls = await response.json();
  const body = $("calls").tBodies[0];
  body.replaceChildren(...calls.slice().reverse().map((c) => {
    const row = el("tr");
    const outcome = c.answered ? "answered" : c.busy ? "busy" : "not answered";
    for (const text of [c.number, timeOf(c.start), c.digits || "–", outcome + (c.open ? ", open" : ""),
                        seconds(c.seizure_ack_ms), seconds(c.answer_ms),
                        c.answered ? seconds(c.conversation_ms) : "", c.metering_pulses,
                        c.findings]) {
      row.append(el("td", "", String(text)));
    }
    return row;
  }));
  $("calls").hidden = calls.length === 0;
  $("no-calls").hidden = calls.length > 0;
}

const kReconnectPause = 2000; // ms after a refusal (the service asks for 1 s)

function connect() {
  const events = new EventSource("/events");
  events.addEventListener("open", async () => {
    $("link").textContent = "live";
    const response = await fetch("/api/trunks");
    if (!response.ok) return;
    for (const state of await response.json()) update(state);
    if (selected) select(selected);
  });
  events.addEventListener("state", (e) => update(JSON.parse(e.data)));
  events.addEventListener("call", (e) => {
    if (JSON.parse(e.data).trunk === selected) loadCalls();
  });
  events.addEventListener("error", () => {
    $("link").textContent = "connection lost, trying again…";
    // A refusal (503: too many clients) ends the stream for good: it is opened anew.
    if (events.readyState === EventSource.CLOSED) setTimeout(connect, kReconnectPause);
  });
}

$("diagram").addEventListener("load", diagramDone);
$("diagram").addEventListener("error", diagramDone);

setInterval(() => {
  for (const entry of trunks.values()) {
    if (entry.state.call) entry.card.parts.call.textContent = callText(entry);
  }
}, 1000);
connect();
