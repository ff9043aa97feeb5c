// panel-host serve in a real browser: Korvel on the example bay, drawn from
// the facility, worked by clicks, followed live by more than one page, safe
// against requests that are not its page's, and torn down by Ctrl-C. The
// tests share one server and one page, in this order; each ends what it
// started besides, passed or failed, within its own time.
import assert from "node:assert/strict";
import {request as httpRequest} from "node:http";
import {after, before, test} from "node:test";

import {findChromium, finish, launchBrowser, newContext, openPanel, release, required,
        startServer, STEP, TEST} from "./harness.mjs";

const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.log("SKIP: no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(77);
}

let server;
let browser;
let context;
let first;

before(async () => {
  server = await startServer();
  browser = await launchBrowser(chromiumPath);
  context = await newContext(browser, {viewport: {width: 1400, height: 900}});
  first = await openPanel(context, server);
}, {timeout: TEST});

after(() => finish(browser), {timeout: TEST});

// --- what the page shows ---------------------------------------------------

const control = (page, id) => page.locator(`[data-panel="1"][data-control="${id}"]`);
const label = (page, id) => control(page, id).locator(".label");

async function tallyColour(page, id) {
  return control(page, id).locator(".tally")
    .evaluate((tally) => getComputedStyle(tally).backgroundColor);
}

// Waits until the page's trace holds each of `lines`, in this order, after
// its line number `from`; gives the number of the line after the last.
async function waitForTrace(page, lines, from = 0) {
  const handle = await page.waitForFunction(([wanted, start]) => {
    const shown = [...document.querySelectorAll("#trace .line")].map((line) => line.textContent);
    let at = start;
    for (const line of wanted) {
      at = shown.indexOf(line, at);
      if (at < 0) {
        return false;
      }
      at += 1;
    }
    return at;
  }, [lines, from]);
  return handle.jsonValue();
}

const traceLength = (page) => page.locator("#trace .line").count();

// The page draws the panel anew from each state, so each look finds the
// element again.
async function waitForText(locator, text) {
  const deadline = Date.now() + STEP;
  let shown;
  while ((shown = await locator.textContent({timeout: STEP})) !== text) {
    assert.ok(Date.now() < deadline, `still ${JSON.stringify(shown)}, not ${JSON.stringify(text)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function noTimerRuns(page) {
  await page.waitForFunction(() => document.querySelectorAll("#timers li").length === 0);
}

// --- raw HTTP, with any Host and Origin --------------------------------------

function send({method = "GET", path = "/", headers = {}, body = ""}) {
  return new Promise((resolve, reject) => {
    const outgoing = httpRequest({host: "127.0.0.1", port: server.port, method, path,
                                  headers: {Host: `127.0.0.1:${server.port}`,
                                            ...server.keyHeaders, ...headers}},
                                 (response) => {
      let text = "";
      response.setEncoding("latin1");
      response.on("data", (chunk) => { text += chunk; });
      response.on("end", () => resolve({status: response.statusCode, body: text}));
    });
    outgoing.on("error", reject);
    outgoing.setTimeout(STEP, () => outgoing.destroy(
      new Error(`no answer to ${method} ${path} within ${STEP / 1000} s`)));
    outgoing.end(body);
  });
}

async function pageToken() {
  const page = await send({});
  return /name="panel-token" content="([0-9a-f]{32})"/.exec(page.body)[1];
}

function postEvent(kind, body, headers = {}) {
  return send({method: "POST", path: `/api/${kind}`, body,
               headers: {"Content-Type": "application/x-www-form-urlencoded", ...headers}});
}

// --- the tests -----------------------------------------------------------------

test("the page draws the panel as the facility declares it", {timeout: TEST}, async () => {
  const entries = await control(first, "Sources").locator(".entry-name").allTextContents();
  assert.deepEqual(entries, ["CAM 1", "CAM 2", "CAM 3", "CAM 4", "VT 1", "VT 2", "GFX 1", "GFX 2",
                             "PRES MIC", "MUSIC", "STUDIO PGM", "REMOTE 1"]);
  await waitForText(label(first, "video_source"), "BARS");
  assert.equal(await label(first, "audio_source").textContent(), "TONE");
  assert.equal(await tallyColour(first, "VideoEnable"), "rgb(255, 0, 0)");
  assert.equal(await control(first, "VideoEnable").locator(".sheet").textContent(), "ZQ_Tally_Red");
  assert.equal(await control(first, "WFM_Mon").locator(".face").textContent(), "WFM_Mon");
  assert.match(await first.locator(".panel-title").textContent(), /Panel 1.*bay\/Korvel\.vorn_ui/);
  assert.match(await first.locator('#routers tr[data-router="13"]').textContent(), /BARS \(99\)/);
  await waitForTrace(first, ["[host]   load_vorn_client_script(host, \"bay\")",
                             "[panel]  PS '1' 'bay/Korvel.vorn_ui'", "[panel]  RR 13 40 40"]);
});

test("a pick routes the source, the labels follow the revertives, the timer ticks on its own",
     {timeout: TEST}, async () => {
  const from = await traceLength(first);
  await control(first, "Sources").locator(".entry", {hasText: "VT 1"}).click();
  await waitForTrace(first, [
    "[host]   button panel \"1\" id \"Sources\" command \"index=5\"",
    "[panel]  RN 12 0 5", "[reply]  \"7,9\"", "[back]   \"7,9\"",
    "[panel]  RC 13 7 40 ',' 0", "[panel]  RC 14 9 41 ',' 0", "[panel]  ET 1 250",
    "[host]   revertive device 13 index 40 text \"VT 1\"", "[panel]  TP 'text=VT 1' '1' 'video_source'",
    "[host]   revertive device 14 index 41 text \"VT 1 AUD\"",
    "[panel]  TP 'text=VT 1 AUD' '1' 'audio_source'",
  ], from);
  await waitForText(label(first, "video_source"), "VT 1");
  await waitForText(label(first, "audio_source"), "VT 1 AUD");
  assert.match(await first.locator('#routers tr[data-router="13"]').textContent(), /VT 1 \(7\)/);
  // Nothing ticks the clock but the real one.
  await waitForTrace(first, ["[panel]  ET 1", "[panel]  TP 'select=-1' '1' 'Sources'"], from);
  await noTimerRuns(first);
});

test("WFM_Mon turns the video tally black, and back to red", {timeout: TEST}, async () => {
  await control(first, "WFM_Mon").click();
  await first.waitForFunction(() => document.querySelector(
    '[data-control="VideoEnable"] .sheet')?.textContent === "ZQ_Tally_Black");
  assert.equal(await tallyColour(first, "VideoEnable"), "rgb(0, 0, 0)");
  assert.equal(await tallyColour(first, "AudioEnable"), "rgb(255, 0, 0)");
});

test("a second page shows the same panel and follows what the first does", {timeout: TEST},
     async (t) => {
  const second = await openPanel(context, server);
  t.after(() => release(second), {timeout: TEST});
  await waitForText(label(second, "video_source"), "VT 1");
  assert.equal(await tallyColour(second, "VideoEnable"), "rgb(0, 0, 0)");
  // The trace so far, from the start.
  await waitForTrace(second, ["[panel]  PS '1' 'bay/Korvel.vorn_ui'",
                              "[panel]  TP 'statesheet=ZQ_Tally_Black' '1' 'VideoEnable'"]);
  await control(first, "Audio_Mon").click();
  await second.waitForFunction(() => document.querySelector(
    '[data-control="AudioEnable"] .sheet')?.textContent === "ZQ_Tally_Black");
  assert.equal(await tallyColour(second, "AudioEnable"), "rgb(0, 0, 0)");
  await second.close();
});

test("the forms send a revertive, a parent query and a tick", {timeout: TEST}, async () => {
  const from = await traceLength(first);
  const revertive = first.locator("#revertive-form");
  await revertive.locator('[name="device"]').fill("13");
  await revertive.locator('[name="index"]').fill("40");
  await revertive.locator('[name="text"]').fill("CAM 9 é");
  await revertive.locator("button").click();
  await waitForText(label(first, "video_source"), "CAM 9 é");
  // The form sends "é" as the byte 0xe9, which the label shows as itself
  // and the trace, as the terminal's, as a byte of no UTF-8 character.
  await waitForTrace(first, ["[host]   revertive device 13 index 40 text \"CAM 9 \\xe9\""], from);

  await first.locator("#query-form button").click();  // "_events" is filled in
  await waitForTrace(first, ["[host]   parent query \"_events\""], from);
  await first.waitForFunction((start) => [...document.querySelectorAll("#trace .line")]
    .slice(start).some((line) => line.dataset.kind === "answer"), from);

  const before = Number(await first.locator("#clock").getAttribute("data-ms"));
  await first.locator('#tick-form [name="ms"]').fill("60000");
  await first.locator("#tick-form button").click();
  await first.waitForFunction(
    (start) => Number(document.querySelector("#clock").dataset.ms) >= start + 60000, before);
});

test("the route form sets a crosspoint from outside, the revertive follows", {timeout: TEST},
     async () => {
  const from = await traceLength(first);
  const route = first.locator("#route-form");
  await route.locator('[name="device"]').fill("13");
  await route.locator('[name="destination"]').fill("40");
  await route.locator('[name="source"]').fill("12");
  await route.locator("button").click();
  await waitForText(label(first, "video_source"), "GFX 2");
  await waitForTrace(first, ["[host]   route 13 40 12", "[host]   revertive device 13 index 40 text \"GFX 2\"",
                             "[panel]  TP 'text=GFX 2' '1' 'video_source'"], from);
  await waitForText(first.locator('#routers tr[data-router="13"][data-destination="40"] .source'),
                    "GFX 2 (12)");
  // A source the facility does not know is refused, and the panel never
  // hears of it.
  await route.locator('[name="source"]').fill("5");
  await route.locator("button").click();
  await waitForText(first.locator("#request-error"),
                    "route: the facility knows no source 5 of router 13 (name it with a source line)");
});

test("events sent at once are all carried out, one after the other", {timeout: TEST}, async () => {
  const from = await traceLength(first);
  await first.evaluate(async () => {
    const token = document.querySelector('meta[name="panel-token"]').content;
    // The key the page keeps, which it sends with each of its requests.
    const key = sessionStorage.getItem("panel-host-key");
    await Promise.all([1, 2, 3, 4, 5, 6, 7, 8].map((entry) => fetch("/api/pick", {
      method: "POST",
      headers: {"Content-Type": "application/x-www-form-urlencoded", "X-Panel-Token": token,
                "X-Panel-Key": key},
      body: `panel=1&id=Sources&entry=${entry}`,
    })));
  });
  await first.waitForFunction((start) => [...document.querySelectorAll("#trace .line")].slice(start)
    .filter((line) => line.textContent.startsWith("[host]   button")).length === 8, from);
  const lines = (await first.locator("#trace .line").allTextContents()).slice(from);
  // Each pick's name query follows its own button event, before the next one.
  const steps = lines.filter((line) => line.startsWith("[host]   button") ||
                                       line.startsWith("[panel]  RN 12 0"));
  assert.equal(steps.length, 16);
  for (let i = 0; i < steps.length; i += 2) {
    const entry = /index=(\d+)/.exec(steps[i])[1];
    assert.equal(steps[i + 1], `[panel]  RN 12 0 ${entry}`);
  }
  await noTimerRuns(first);
});

test("a request for another host, or from another site, is refused", {timeout: TEST}, async () => {
  const token = await pageToken();
  const elsewhere = await send({headers: {Host: `attacker.example:${server.port}`}});
  assert.equal(elsewhere.status, 403);
  assert.match(JSON.parse(elsewhere.body).error, /refused: the request is for host/);
  const foreign = await postEvent("press", "panel=1&id=WFM_Mon",
                                  {"X-Panel-Token": token, Origin: "http://attacker.example"});
  assert.equal(foreign.status, 403);
  assert.match(JSON.parse(foreign.body).error, /comes from "http:\/\/attacker.example"/);
  const tokenless = await postEvent("press", "panel=1&id=WFM_Mon");
  assert.equal(tokenless.status, 403);
  const aliased = await send({headers: {Host: `localhost:${server.port}`}});
  assert.equal(aliased.status, 200);
});

test("a bad request is answered 400 with the reason and leaves the panel as it was",
     {timeout: TEST}, async () => {
  await noTimerRuns(first);
  const token = {"X-Panel-Token": await pageToken()};
  const stateBefore = (await send({path: "/api/state"})).body;
  const from = await traceLength(first);
  const bad = [
    ["pick", "panel=1&id=Sources&entry=5x", token, 400, /entry "5x" is not a whole number/],
    ["press", "panel=1&id=NoSuchControl", token, 400, /no control "NoSuchControl"/],
    ["press", "panel=1&id=WFM_Mon&id=WFM_Mon", token, 400, /given twice/],
    ["press", "panel=1&id=WFM_Mon&colour=red", token, 400, /has no field "colour"/],
    ["revertive", "device=13&index=40&text=%zz", token, 400, /%XX/],
    ["tick", "ms=-5", token, 400, /from 0 to 2147483647/],
    ["query", "text=a%00b", token, 400, /NUL byte/],
    ["launch", "x=1", token, 404, /nothing is served/],
    ["query", "text=" + "a".repeat(20000), token, 413, /larger than 16384 bytes/],
  ];
  for (const [kind, body, headers, status, reason] of bad) {
    const answer = await postEvent(kind, body, headers);
    assert.equal(answer.status, status, `${kind} ${body.slice(0, 40)}`);
    assert.match(JSON.parse(answer.body).error, reason);
  }
  const wrongType = await send({method: "POST", path: "/api/press", body: "panel=1&id=WFM_Mon",
                                headers: {...token, "Content-Type": "text/plain"}});
  assert.equal(wrongType.status, 400);
  const inTheAddress = await postEvent("press?panel=1&id=WFM_Mon", "", token);
  assert.equal(inTheAddress.status, 400);

  assert.equal((await send({path: "/api/state"})).body, stateBefore);
  // A good event after them: its lines are the first the panel gave since.
  assert.equal((await postEvent("query", "text=after", token)).status, 202);
  await first.waitForFunction((start) => document.querySelectorAll("#trace .line").length > start,
                              from);
  assert.equal((await first.locator("#trace .line").allTextContents())[from],
               "[host]   parent query \"after\"");
});

test("a second server on the same port is refused", {timeout: TEST}, async () => {
  const refusal = await startServer({args: ["--listen", `127.0.0.1:${server.port}`]}).then(
    async (second) => {
      await second.stop("SIGKILL");
      return null;
    },
    (error) => error);
  assert.ok(refusal !== null, "a second server shares the port");
  assert.equal(refusal.code, 2);
  assert.match(refusal.stderr, new RegExp(`cannot listen on 127.0.0.1:${server.port}`));
});

test("Ctrl-C destroys the panel with AS and the checks, and the page says the host stopped",
     {timeout: TEST}, async () => {
  const {code, stdout, stderr} = await server.stop("SIGINT");
  assert.equal(code, 0, stdout + stderr);
  assert.match(stdout, /\[host\] {3}destroy the panel\n\[panel\] {2}RU 13\n\[panel\] {2}RU 14\n\[panel\] {2}AS\n$/);
  assert.match(stderr, /\npanel-host: no violation of the plug-in contract\n$/);
  await first.waitForFunction(() => document.querySelector("#connection")?.textContent ===
                                    "the host has stopped");
  assert.deepEqual(await first.locator("#summary div").allTextContents(),
                   ["panel-host: no violation of the plug-in contract", "The host has stopped."]);
  // Nothing on the page sends any more.
  assert.ok(await control(first, "WFM_Mon").isDisabled());
  assert.ok(await first.locator("#query-form button").isDisabled());
});

test("a panel that breaks the contract ends serve with status 1 and the count", {timeout: TEST},
     async (t) => {
  const broken = await startServer({library: required("BROKEN_PANEL"),
                                    environment: {BROKEN_PANEL_FAULT: "keep-reply"}});
  t.after(() => release(broken), {timeout: TEST});
  const {code, stdout, stderr} = await broken.stop("SIGTERM");
  assert.equal(code, 1);
  assert.match(stdout, /!! violation: the reply to "XI '1' ''" was not handed back/);
  assert.match(stderr, /panel-host: 1 violation of the plug-in contract\n$/);
});
