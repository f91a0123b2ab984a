// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-serve's page in a real browser (Debian's chromium, driven by playwright-core): a
// recorder plays a designed call into a trunk's folder while the page is open; the trunk's row
// follows it change by change (its code and phase texts), then the selected trunk shows the
// call in its table and its diagram, and the page has logged no error. The screenshot stays in
// the output folder. Then a page refused its event stream by a busy service comes again by itself
// once a stream is free.
//
//   node serve_page_test.mjs   with VELTRANO_SERVE, VELTRANO_RECORD, VELTRANO_BROWSER_MODULES
//                              (the node_modules folder) and VELTRANO_BROWSER_OUT set.
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const require = createRequire(path.join(process.env.VELTRANO_BROWSER_MODULES, "/"));
const { chromium } = require("playwright-core");

const kPatience = 15000; // ms for each step of the played call
const kStreamsFound = 60000; // ms until event streams whose clients went are surely found gone
// One R2 call, each state standing long enough to be seen: idle, seizure, acknowledgement,
// answer, a metering pulse, clear-back, clear-forward, idle again. [time, status byte, code,
// phase]: the first change 3 s after the recorder starts.
const kCall = [
  ["10:00:00.00", "20", 2, "idle"],
  ["10:00:03.00", "A0", 10, "seizure"],
  ["10:00:03.60", "B0", 11, "seizure-ack"],
  ["10:00:04.60", "90", 9, "answer"],
  ["10:00:05.60", "80", 8, "metering"],
  ["10:00:05.90", "90", 9, "answer"],
  ["10:00:06.90", "B0", 11, "clear-back"],
  ["10:00:07.90", "30", 3, "clear-forward"],
  ["10:00:08.90", "20", 2, "idle"],
];

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  return "";
}

function started(program, args, log) {
  const out = fs.openSync(log, "w");
  return spawn(program, args, { stdio: ["ignore", out, out] });
}

async function servePort(log) {
  for (let i = 0; i < 200; i++) {
    const m = fs.readFileSync(log, "utf8").match(/on http:\/\/127\.0\.0\.1:(\d+)\//);
    if (m) return Number(m[1]);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("veltrano-serve did not say where it serves: " + fs.readFileSync(log, "utf8"));
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    child.on("exit", (code, signal) => resolve(code ?? 128 + os.constants.signals[signal]));
  });
}

const executable = chromiumPath();
assert.ok(executable, "no chromium on PATH (scripts/install-deps installs Debian's chromium)");
const out = process.env.VELTRANO_BROWSER_OUT;
fs.mkdirSync(out, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "veltrano-browser-"));
const trunks = path.join(scratch, "trunks");
fs.mkdirSync(path.join(trunks, "demo"), { recursive: true });
const trace = path.join(scratch, "call.trace");
fs.writeFileSync(trace, kCall.map(([t, v]) => `${t} ${v}\n`).join(""));

const serveLog = path.join(out, "serve.log");
const serve = started(process.env.VELTRANO_SERVE,
                      ["--system", "1", "--listen", "127.0.0.1:0", trunks], serveLog);
const busyTrunks = path.join(scratch, "busy");
let recorder = null;
let busy = null;
let busyRecorder = null;
let browser = null;
const errors = [];
try {
  const port = await servePort(serveLog);
  browser = await chromium.launch({
    executablePath: executable,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  // A phone's screen: the page must be readable there.
  const page = await browser.newPage({ viewport: { width: 412, height: 915 }, deviceScaleFactor: 2 });
  page.on("console", (message) => {
    if (message.type() === "error") errors.push("console: " + message.text());
  });
  page.on("pageerror", (error) => errors.push("page: " + error.message));
  page.on("response", (response) => {
    if (response.status() >= 400) errors.push("response: " + response.status() + " " + response.url());
  });
  page.on("requestfailed", (request) => {
    // The event stream is cut when the page closes; anything else failing is an error.
    if (!request.url().endsWith("/events")) errors.push("request: " + request.url());
  });
  await page.goto(`http://127.0.0.1:${port}/#trunk=demo`);
  const card = page.locator('.trunk[data-trunk="demo"]');
  await card.waitFor({ timeout: kPatience });
  assert.match(await card.locator(".problem").textContent(), /no recording yet/);

  recorder = started(process.env.VELTRANO_RECORD,
                     ["--daily", "--port", "play:" + trace, path.join(trunks, "demo")],
                     path.join(out, "record.log"));
  const seen = [];
  for (const [, , code, phase] of kCall) {
    await page.waitForFunction(
      ([c, p]) => {
        const row = document.querySelector('.trunk[data-trunk="demo"]');
        return row && row.querySelector(".phase").textContent === "phase " + p &&
               row.querySelector(".code").textContent.startsWith("code " + c + ":");
      },
      [code, phase], { timeout: kPatience, polling: 20 });
    seen.push(phase);
  }
  assert.deepEqual(seen, kCall.map((step) => step[3]));
  // Every lamp says its bit in words beside its colour: idle under R2 is 1-0 1-0.
  assert.deepEqual(await card.locator(".lamp").allTextContents(),
                   ["fwd a 1", "fwd b 0", "bwd a 1", "bwd b 0"]);
  assert.equal(await card.locator(".counts").textContent(), `today ${kCall.length} changes, 1 call`);

  // The call in the selected trunk's table, and its diagram.
  const row = page.locator("#calls tbody tr");
  await row.first().waitFor({ timeout: kPatience });
  assert.equal(await row.count(), 1);
  const cells = await row.first().locator("td").allTextContents();
  assert.equal(cells[0], "1");
  assert.equal(cells[3], "answered");
  // The acknowledgement as the analysis timed the recording (a played trace's times are the
  // machine's, so they are read, not assumed).
  const [call] = await (await fetch(`http://127.0.0.1:${port}/api/trunks/demo/calls`)).json();
  assert.equal(cells[4], (call.seizure_ack_ms / 1000).toFixed(3) + " s");
  assert.equal(cells[2], "–");
  assert.equal(cells[7], "1");
  // The diagram drawn after the last change: the whole call.
  await page.waitForFunction((changes) => {
    const img = document.getElementById("diagram");
    return img.dataset.changes === String(changes) && img.complete && img.naturalWidth > 0;
  }, kCall.length, { timeout: kPatience });
  assert.equal(await page.locator("#diagram-caption").textContent(),
               "the last call and the line since");
  const svg = await page.evaluate(async () =>
    (await fetch(document.getElementById("diagram").src)).text());
  assert.match(svg, /^<\?xml|<svg/);
  await page.screenshot({ path: path.join(out, "serve-page.png"), fullPage: true });
  assert.deepEqual(errors, []);
  console.log("browser test: the page followed " + seen.length + " changes; screenshot " +
              path.join(out, "serve-page.png"));

  // A page whose event stream is refused (a service of 8 connections, all 4 of its streams held)
  // opens it anew by itself once one is free: the held ones let go, and found gone at the next
  // events (a second trunk played).
  fs.mkdirSync(path.join(busyTrunks, "other"), { recursive: true });
  busy = started(process.env.VELTRANO_SERVE,
                 ["--system", "1", "--listen", "127.0.0.1:0", "--max-connections", "8", busyTrunks],
                 path.join(out, "serve-busy.log"));
  const busyPort = await servePort(path.join(out, "serve-busy.log"));
  const held = [];
  for (let i = 0; i < 4; i++) {
    const controller = new AbortController();
    const response = await fetch(`http://127.0.0.1:${busyPort}/events`,
                                 { signal: controller.signal });
    assert.equal(response.status, 200);
    held.push(controller);
  }
  const refused = await browser.newPage();
  await refused.goto(`http://127.0.0.1:${busyPort}/`);
  const linkSays = (text, timeout) => refused.waitForFunction(
    (t) => document.getElementById("link").textContent.startsWith(t), text, { timeout });
  await linkSays("connection lost", kPatience);
  for (const controller of held) controller.abort();
  busyRecorder = started(process.env.VELTRANO_RECORD,
                         ["--daily", "--port", "play:" + trace, path.join(busyTrunks, "other")],
                         path.join(out, "record-busy.log"));
  // A stream whose client went is found gone at the second write to it after: the played
  // trunk's events, or else the heartbeats, 15 s apart.
  const startedAt = Date.now();
  await linkSays("live", kStreamsFound);
  console.log("browser test: live again " + (Date.now() - startedAt) + " ms after the streams went");
  console.log("browser test: a page refused its event stream came again when one was free");
} finally {
  if (browser) await browser.close();
  for (const child of [recorder, busyRecorder]) {
    if (!child) continue;
    child.kill("SIGTERM");
    await ended(child);
  }
  if (busy) {
    busy.kill("SIGTERM");
    await ended(busy);
  }
  serve.kill("SIGTERM");
  const status = await ended(serve);
  fs.rmSync(scratch, { recursive: true, force: true });
  if (status !== 0) {
    console.error("veltrano-serve ended with " + status + ": " + fs.readFileSync(serveLog, "utf8"));
    process.exitCode = 1;
  }
}
