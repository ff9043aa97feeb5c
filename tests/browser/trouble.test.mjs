// The page of panel-host serve when things go wrong: a panel that crashes,
// one the host destroys for touching its memory, and a host that is gone.
// The page says what ended the panel and why, with the event, and nothing
// on it sends any more; after a crash it starts the panel again, and goes
// on. Screenshots of the crash go to SCREENSHOTS, if set.
// Each test ends the server and the browser context it started, passed or
// failed, within its own time.
import assert from "node:assert/strict";
import {join} from "node:path";
import {after, before, test} from "node:test";

import {findChromium, finish, insideTheWindow, launchBrowser, newContext, release, required,
        startServer, STEP, TEST} from "./harness.mjs";

const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.log("SKIP: no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(77);
}

let browser;

before(async () => {
  browser = await launchBrowser(chromiumPath);
}, {timeout: TEST});

after(() => finish(browser), {timeout: TEST});

const control = (page, id) => page.locator(`[data-panel="1"][data-control="${id}"]`);
const summaryLines = (page) => page.locator("#summary div").allTextContents();

// Starts a server and opens a context of the browser, both ended with test `t`.
async function started(t, serverOptions, viewport) {
  const server = await startServer(serverOptions);
  t.after(() => release(server), {timeout: TEST});
  const context = await newContext(browser, {viewport});
  t.after(() => release(context), {timeout: TEST});
  return {server, context};
}

async function openTrouble(t, viewport) {
  const {server, context} = await started(t, {library: required("TROUBLE_PANEL"),
                                              facility: required("TROUBLE_FACILITY")}, viewport);
  const page = await context.newPage();
  await page.goto(server.url);
  await control(page, "count").waitFor();
  return {server, context, page};
}

// Every control of the page that sends is disabled.
async function nothingSends(page) {
  const sending = page.locator("#panels button, #send input, #send button");
  const count = await sending.count();
  assert.ok(count > 0);
  for (let i = 0; i < count; ++i) {
    assert.ok(await sending.nth(i).isDisabled(), `control ${i} still sends`);
  }
}

async function screenshot(page, name) {
  if (process.env.SCREENSHOTS) {
    await page.screenshot({path: join(process.env.SCREENSHOTS, name), fullPage: true});
  }
}

test("the address's key opens the page, then leaves the address bar; a reload needs no key",
     {timeout: TEST}, async (t) => {
  const {server, context, page} = await openTrouble(t, {width: 1400, height: 1000});
  assert.equal(new URL(page.url()).search, "");
  await page.reload();
  await control(page, "count").waitFor();
  const stranger = await newContext(browser);
  t.after(() => release(stranger), {timeout: TEST});
  // The page's files hold nothing of the panel: a stranger gets them, and
  // the page says the server refuses it the panel.
  const strangerPage = await stranger.newPage();
  const refused = await strangerPage.goto(page.url());
  assert.equal(refused.status(), 200);
  await strangerPage.waitForFunction(() =>
    document.querySelector("#connection").textContent === "refused");
  assert.equal(await strangerPage.locator('[data-control="count"]').count(), 0);
  await stranger.close();
  await context.close();
  assert.equal((await server.stop("SIGINT")).code, 0);
});

for (const [size, viewport] of [["large", {width: 1400, height: 1000}],
                                ["small", {width: 800, height: 600}]]) {
  test(`a crashing panel's page names the crash, its event and the trace before it, and ` +
       `starts the panel again (${size})`, {timeout: TEST}, async (t) => {
    const {server, context, page} = await openTrouble(t, viewport);
    await control(page, "count").click();
    await page.waitForFunction(() =>
      document.querySelector('[data-control="count"] .label')?.textContent === "1");
    await control(page, "crash").click();
    await page.waitForFunction(() =>
      document.querySelector("#connection").textContent === "the panel has ended");
    // The signal is the sanitizer's where it takes the crash.
    const [headline, ...rest] = await summaryLines(page);
    assert.match(headline, /^page:2: the panel crashed: signal \d+ \([A-Za-z ]+\)$/);
    assert.deepEqual(rest, [
      "at: button 1 crash \"\"",
      "in the event: [host]   button panel \"1\" id \"crash\" command \"\"",
      "The panel's process has ended; the host runs on. Start the panel again, or Ctrl-C " +
      "stops the host; the trace shows what came before.",
    ]);
    const trace = await page.locator("#trace .line").allTextContents();
    const event = trace.indexOf("[host]   button panel \"1\" id \"crash\" command \"\"");
    assert.ok(event > 0, trace.join("\n"));
    assert.equal(trace[event + 1].split("\n")[0], `FAIL ${headline}`);
    assert.equal(trace.at(-1), "panel-host: the session ended early: crashed");
    await nothingSends(page);
    await insideTheWindow(page);
    await screenshot(page, `serve-crash-${size}.png`);

    // Started again: a new process, the same key and token, and the page
    // goes on where it was, its trace too.
    const restart = page.locator("#summary #restart");
    assert.equal(await restart.textContent(), "Start the panel again");
    await restart.click();
    await page.waitForFunction(() => document.querySelector("#connection").textContent === "live");
    assert.ok(await page.locator("#summary").isHidden());
    await control(page, "count").click();
    await page.waitForFunction(() =>
      document.querySelector('[data-control="count"] .label')?.textContent === "1");
    const again = await page.locator("#trace .line").allTextContents();
    assert.deepEqual(again.slice(0, trace.length), trace);
    assert.equal(again[trace.length], "panel-host: the page starts the panel again");
    assert.ok(again.includes('[host]   load_vorn_client_script(host, "bay")', trace.length));
    assert.equal(again.at(-1), "[panel]  TP 'text=1' '1' 'count'");
    assert.ok(server.running());
    const {code, stdout, stderr} = await server.stop("SIGINT");
    assert.equal(code, 1);
    assert.ok(stderr.includes(`FAIL ${headline}\n`), stderr);
    assert.match(stdout, /\[panel\] {2}AS\n$/);
    assert.match(stderr, /panel-host: no violation of the plug-in contract\n$/);
    await page.waitForFunction(() =>
      document.querySelector("#connection").textContent === "the host has stopped");
    await context.close();
  });
}

test("the trace says how many lines it keeps of those printed, and a page opened later marks " +
     "the earlier lines it does not keep", {timeout: TEST}, async (t) => {
  const {server, context, page} = await openTrouble(t, {width: 1400, height: 1000});
  // Each press is 1,001 lines: its event and 1,000 commands.
  for (let i = 0; i < 6; ++i) {
    await control(page, "chatter").click();
  }
  // The trace's lines as serve printed them, the start-up's with them.
  const printed = () => server.output().split("\n").filter((line) => line.startsWith("[")).length;
  const deadline = Date.now() + STEP;
  while (printed() < 3 + 6 * 1001) {
    assert.ok(Date.now() < deadline, `serve printed ${printed()} lines of the trace`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const total = printed();
  const said = (number) => number.toLocaleString("en-US");
  await page.waitForFunction((wanted) => document.querySelector("#trace-count").textContent ===
                             wanted, `the latest 5,000 of ${said(total)} lines`);
  const earlier = `(${said(total - 5000)} earlier lines are not kept)`;
  const look = (shown) => shown.evaluate(() => {
    const trace = document.querySelector("#trace");
    return {count: document.querySelector("#trace-count").textContent,
            first: trace.firstElementChild.hidden ? null : trace.firstElementChild.textContent,
            lines: trace.querySelectorAll(".line").length,
            last: [...trace.querySelectorAll(".line")].at(-1).textContent};
  });
  const kept = {count: `the latest 5,000 of ${said(total)} lines`, first: earlier, lines: 5000,
                last: "[panel]  TP 'text=0' '1' 'count'"};
  assert.deepEqual(await look(page), kept);
  // A page opened now gets the 5,000 lines serve keeps, and says so.
  const later = await context.newPage();
  await later.goto(server.url);
  await later.waitForFunction((wanted) => document.querySelector("#trace-count").textContent ===
                              wanted, kept.count);
  assert.deepEqual(await look(later), kept);
  // The filter counts among the lines kept.
  await later.locator('#trace-kinds input[data-kind="command"]').uncheck();
  await later.waitForFunction(() => /^\d+ of the latest 5,000 of /.test(
    document.querySelector("#trace-count").textContent));
  await later.close();
  await context.close();
  assert.equal((await server.stop("SIGINT")).code, 0);
});

test("a panel the host destroyed for touching its memory is said to be destroyed, not closed",
     {timeout: TEST}, async (t) => {
  const {server, context} = await started(
    t, {library: required("BROKEN_PANEL"), environment: {BROKEN_PANEL_FAULT: "write-revertive"}},
    {width: 1400, height: 1000});
  const page = await context.newPage();
  await page.goto(server.url);
  const revertive = page.locator("#revertive-form");
  await revertive.locator('[name="device"]').fill("13");
  await revertive.locator('[name="index"]').fill("40");
  await revertive.locator("button").click();
  await page.waitForFunction(() => document.querySelector("#summary:not([hidden])"));
  assert.deepEqual(await summaryLines(page), [
    "The host destroyed the panel: it touched host memory it must not.",
    "The trace stays; Ctrl-C stops the host.",
  ]);
  assert.equal(await page.locator("#violations").textContent(), "1 violation");
  await nothingSends(page);
  await screenshot(page, "serve-destroyed.png");
  const {code} = await server.stop("SIGINT");
  assert.equal(code, 1);
  await page.waitForFunction(() =>
    document.querySelector("#connection").textContent === "the host has stopped");
  assert.deepEqual(await summaryLines(page), [
    "panel-host: 1 violation of the plug-in contract", "The host has stopped."]);
  await context.close();
});

test("a page whose host is gone without a word says so and sends nothing", {timeout: TEST},
     async (t) => {
  const {server, context, page} = await openTrouble(t, {width: 1400, height: 1000});
  await server.stop("SIGKILL");
  await page.waitForFunction(() =>
    document.querySelector("#connection").textContent === "no connection to the host");
  assert.match((await summaryLines(page))[0], /^No connection to the host/);
  await nothingSends(page);
  await context.close();
});
