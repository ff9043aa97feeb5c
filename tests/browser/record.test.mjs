// serve --record: a session worked on the page in the browser (picks,
// presses, a press with a command, a revertive, a route, a tick, a parent
// query and the timer's own tick) is written as a script with what each
// event caused; the page's "Save as script" gives the same text; and the
// command the record names in its first lines plays it back with panel-host
// run to the same result, every expectation met. Each test ends the server and the
// browser context it started, passed or failed, within its own time.
import assert from "node:assert/strict";
import {spawn} from "node:child_process";
import {mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join, resolve as absolutePath} from "node:path";
import {after, before, test} from "node:test";

import {findChromium, finish, launchBrowser, newContext, openPanel, release, required,
        startServer, STEP, TEST} from "./harness.mjs";

const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.log("SKIP: no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(77);
}

const folder = mkdtempSync(join(tmpdir(), "panel-host-record-"));
let browser;

before(async () => {
  browser = await launchBrowser(chromiumPath);
}, {timeout: TEST});

after(async () => {
  rmSync(folder, {recursive: true, force: true});
  await finish(browser);
}, {timeout: TEST});

const control = (page, id) => page.locator(`[data-panel="1"][data-control="${id}"]`);

// Waits until the page's trace holds `line` after its first `from` lines.
async function waitForLine(page, line, from) {
  await page.waitForFunction(([wanted, start]) =>
    [...document.querySelectorAll("#trace .line")].slice(start)
      .some((shown) => shown.textContent === wanted), [line, from]);
}

const traceLength = (page) => page.locator("#trace .line").count();

// Runs `command` (a shell's command line) in a process group of its own;
// its exit code and what it printed, or a rejection once a step has passed,
// the group killed.
function runCommand(command) {
  return new Promise((resolve, reject) => {
    const child = spawn("sh", ["-c", command], {detached: true, stdio: ["ignore", "pipe", "pipe"]});
    let output = "";
    let errors = "";
    child.stdout.setEncoding("latin1").on("data", (text) => { output += text; });
    child.stderr.setEncoding("latin1").on("data", (text) => { errors += text; });
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // It has ended meanwhile.
      }
      reject(new Error(`${command} did not end within ${STEP / 1000} s:\n${output}${errors}`));
    }, STEP);
    child.on("close", (code) => {
      clearTimeout(timer);
      resolve({code, output, errors});
    });
  });
}

test("the page's session is written as a script that run plays back to the same result, " +
     "and the page saves the same", {timeout: TEST}, async (t) => {
  const record = join(folder, "bay-session.script");
  const server = await startServer({args: ["--record", record]});
  t.after(() => release(server), {timeout: TEST});
  const context = await newContext(browser, {viewport: {width: 1400, height: 1000},
                                             acceptDownloads: true});
  t.after(() => release(context), {timeout: TEST});
  const page = await openPanel(context, server);
  const from = await traceLength(page);

  // A pick, and the tick of the deselect timer the real clock brings.
  await control(page, "Sources").locator(".entry", {hasText: "VT 1"}).click();
  await waitForLine(page, "[panel]  TP 'select=-1' '1' 'Sources'", from);
  await control(page, "WFM_Mon").click();
  await waitForLine(page, "[panel]  TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'", from);
  await page.locator('#press-form [name="control"]').selectOption({label: "1 · Audio_Mon"});
  await page.locator('#press-form [name="command"]').fill("level=-3 dB");
  await page.locator("#press-form button").click();
  await waitForLine(page, '[host]   button panel "1" id "Audio_Mon" command "level=-3 dB"', from);
  const revertive = page.locator("#revertive-form");
  await revertive.locator('[name="device"]').fill("13");
  await revertive.locator('[name="index"]').fill("40");
  await revertive.locator('[name="text"]').fill("CAM 9 é");
  await revertive.locator("button").click();
  await waitForLine(page, "[panel]  TP 'text=CAM 9 \\xe9' '1' 'video_source'", from);
  const route = page.locator("#route-form");
  await route.locator('[name="device"]').fill("14");
  await route.locator('[name="destination"]').fill("41");
  await route.locator('[name="source"]').fill("10");
  await route.locator("button").click();
  await waitForLine(page, "[panel]  TP 'text=VT 2 AUD' '1' 'audio_source'", from);
  // A tick moves the clock, and the real clock's time before the next
  // event goes with it into the record's tick.
  const clock = Number(await page.locator("#clock").getAttribute("data-ms"));
  await page.locator('#tick-form [name="ms"]').fill("60000");
  await page.locator("#tick-form button").click();
  await page.waitForFunction((ms) => Number(document.querySelector("#clock").dataset.ms) >= ms,
                             clock + 60000);
  await page.locator("#query-form button").click();  // "_events"
  await waitForLine(page, '[host]   parent query "_events"', from);
  const second = await traceLength(page);
  await control(page, "Sources").locator(".entry", {hasText: "GFX 2"}).click();
  await waitForLine(page, '[host]   button panel "1" id "Sources" command "index=8"', second);
  await waitForLine(page, "[panel]  TP 'select=-1' '1' 'Sources'", second);
  await page.waitForFunction(() => document.querySelectorAll("#timers li").length === 0);

  const [download] = await Promise.all([page.waitForEvent("download"),
                                        page.locator("#save-script").click()]);
  assert.equal(download.suggestedFilename(), "bay-session.script");
  const saved = readFileSync(await download.path(), "latin1");

  assert.equal((await server.stop("SIGINT")).code, 0);
  const written = readFileSync(record, "latin1");
  assert.equal(saved, written);
  const lines = written.split("\n");
  assert.equal(lines[0], "# A session of the page of panel-host serve, recorded as a script. " +
                         "To play it back:");
  // Each event as its line, with what it caused; "é" as its one byte.
  for (const wanted of ["button 1 Sources index=5", "button 1 WFM_Mon \"\"",
                        "button 1 Audio_Mon \"level=-3 dB\"", "revertive 13 40 CAM 9 \u00e9",
                        "expect TP 'text=CAM 9 \u00e9' '1' 'video_source'", "route 14 41 10",
                        "expect TP 'text=VT 2 AUD' '1' 'audio_source'", "query _events",
                        "expect-answer notify=*", "button 1 Sources index=8",
                        "expect TP 'select=-1' '1' 'Sources'"]) {
    assert.ok(lines.includes(wanted), `the record has no line ${wanted}:\n${written}`);
  }
  assert.ok(lines.some((line) => /^tick \d+$/.test(line) && Number(line.slice(5)) >= 60000),
            written);
  assert.ok(!lines.includes("quit"), "the teardown is run's, not the record's");

  // Played back by the command it names, as printed there.
  // It starts with the path of the panel-host that serves, which pastes.
  const command = /^# {3}(\S+) run (.*)$/.exec(lines[1]);
  assert.ok(command, lines[1]);
  assert.equal(command[1], absolutePath(required("PANEL_HOST")), lines[1]);
  const launcher = (process.env.PANEL_HOST_LAUNCHER || "").split("|").filter(Boolean);
  const program = [...launcher].map((word) => `'${word}'`).concat(command[1]).join(" ");
  const played = await runCommand(`${program} run ${command[2]}`);
  assert.equal(played.code, 0, played.errors + played.output);
  // The summary is the last message on standard error, below the trace.
  const checked = /no violation of the plug-in contract; (\d+) expectations checked, all met\n$/
    .exec(played.errors);
  assert.ok(checked && Number(checked[1]) > 30, played.errors);
});

test("after a crash the record holds the session before it, and a new panel records anew",
     {timeout: TEST}, async (t) => {
  const record = join(folder, "trouble.script");
  const server = await startServer({library: required("TROUBLE_PANEL"),
                                    facility: required("TROUBLE_FACILITY"),
                                    args: ["--record", record]});
  t.after(() => release(server), {timeout: TEST});
  const context = await newContext(browser, {viewport: {width: 800, height: 600}});
  t.after(() => release(context), {timeout: TEST});
  const page = await openPanel(context, server, '[data-control="count"]');
  await control(page, "count").click();
  await page.waitForFunction(() =>
    document.querySelector('[data-control="count"] .label')?.textContent === "1");
  await control(page, "crash").click();
  await page.locator("#summary #restart").waitFor();
  const crashed = readFileSync(record, "latin1");
  assert.match(crashed, /\nbutton 1 count ""\nexpect TP 'text=1' '1' 'count'\nexpect-end\n$/);
  await page.locator("#summary #restart").click();
  await page.waitForFunction(() => document.querySelector("#connection").textContent === "live");
  await control(page, "count").click();
  await page.waitForFunction(() => [...document.querySelectorAll("#trace .line")].slice(-1)[0]
    ?.textContent === "[panel]  TP 'text=1' '1' 'count'");
  assert.equal((await server.stop("SIGINT")).code, 1);
  const again = readFileSync(record, "latin1");
  assert.equal(again.match(/^# A session of the page/gm).length, 1);
  assert.equal(again.match(/^button 1 count ""$/gm).length, 1);
  assert.ok(!again.includes("crash"), again);
});
