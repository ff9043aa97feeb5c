// The page's key stays with its own server. Another server of the machine,
// on another port of 127.0.0.1 (a small Node server here, as another user's
// would be), visited from the browser that opened the page gets nothing of
// the key, in no header and no cookie; the page, reloaded, still works the
// panel; a stranger's browser without the key is refused, and one with a
// wrong key is shown a page that says what to do, as is a page left open on
// a serve started again with a key of its own; and --no-key says in the
// terminal that every user of the machine may open the page. Each test ends
// the servers and the browser context it started, passed or failed, within
// its own time.
import assert from "node:assert/strict";
import {createServer} from "node:http";
import {after, before, test} from "node:test";

import {findChromium, finish, launchBrowser, newContext, openPanel, release, startServer, STEP,
        TEST, within} from "./harness.mjs";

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
// What a refused page says to do besides.
const afresh = "A serve started again has a key of its own: open the address it printed last, " +
               "which carries its key.";

// A server on a free port of 127.0.0.1 that keeps the head of every request
// it gets and answers each with a small page; `end()` closes it.
async function otherServer() {
  const heard = [];
  const server = createServer((request, response) => {
    heard.push({url: request.url, headers: request.headers});
    response.setHeader("Content-Type", "text/html");
    response.end("<!DOCTYPE html><title>another server</title><p>another server</p>");
  });
  await within(new Promise((resolve) => server.listen(0, "127.0.0.1", resolve)), STEP,
               "the other server did not listen");
  return {
    heard,
    url: `http://127.0.0.1:${server.address().port}/`,
    end: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

test("nothing the browser keeps for the page reaches another port; a reload still works",
     {timeout: TEST}, async (t) => {
  const server = await startServer();
  t.after(() => release(server), {timeout: TEST});
  const other = await otherServer();
  t.after(() => release(other), {timeout: TEST});
  const context = await newContext(browser, {viewport: {width: 1400, height: 900}});
  t.after(() => release(context), {timeout: TEST});
  const page = await openPanel(context, server);
  assert.equal(new URL(page.url()).search, "");
  assert.equal(await page.evaluate(() => sessionStorage.getItem("panel-host-key")), server.key);

  // The browser visits the other server: in a tab of its own, from the
  // page's own tab, and with a request of the other server's page that
  // carries whatever the browser keeps for 127.0.0.1.
  const elsewhere = await context.newPage();
  await elsewhere.goto(`${other.url}tab`);
  await elsewhere.evaluate((url) => fetch(url, {credentials: "include"}), `${other.url}fetched`);
  await page.goto(`${other.url}from-the-page`);
  assert.deepEqual(other.heard.map((request) => request.url).filter((url) => url !== "/favicon.ico"),
                   ["/tab", "/fetched", "/from-the-page"]);
  for (const request of other.heard) {
    assert.equal(request.headers.cookie, undefined, `a cookie came with ${request.url}`);
    assert.ok(!JSON.stringify(request.headers).includes(server.key),
              `the key came with ${request.url}: ${JSON.stringify(request.headers)}`);
  }
  assert.deepEqual(await context.cookies(), []);

  // Back on the page, and reloaded: the key it kept still opens the panel.
  await page.goBack();
  await page.reload();
  await control(page, "Sources").locator(".entry").first().waitFor();
  await control(page, "WFM_Mon").click();
  await page.waitForFunction(() => [...document.querySelectorAll("#trace .line")].some(
    (line) => line.textContent === '[host]   button panel "1" id "WFM_Mon" command ""'));
  assert.equal((await server.stop("SIGINT")).code, 0);
});

test("a stranger without the key is refused the panel, and one with another key the page",
     {timeout: TEST}, async (t) => {
  const server = await startServer();
  t.after(() => release(server), {timeout: TEST});
  const stranger = await newContext(browser, {viewport: {width: 800, height: 600}});
  t.after(() => release(stranger), {timeout: TEST});
  const page = await stranger.newPage();
  const address = `http://127.0.0.1:${server.port}/`;
  assert.equal((await page.goto(address)).status(), 200);  // the page's files hold no secret
  await page.waitForFunction(() => document.querySelector("#connection").textContent === "refused");
  assert.deepEqual(await page.locator("#summary div").allTextContents(), [
    `refused: the page opens only at the address panel-host serve printed, with its key ` +
    `(http://127.0.0.1:${server.port}/?key=...)`, afresh]);
  assert.equal(await page.locator("#panels .control").count(), 0);
  assert.ok(await page.locator("#query-form button").isDisabled());
  const state = await page.evaluate(async () => (await fetch("/api/state")).status);
  assert.equal(state, 403);
  // A wrong key in the address: a page, not the JSON of the page's own
  // requests, that says why and what to do, and runs nothing.
  const wrong = await page.goto(`${address}?key=${"0".repeat(32)}`);
  assert.equal(wrong.status(), 403);
  assert.match(wrong.headers()["content-type"], /^text\/html/);
  assert.equal(await page.locator("h2").textContent(), "This address does not open the panel");
  assert.match(await page.locator("#reason").textContent(), /^refused: the page opens only at /);
  assert.match(await page.locator("main").textContent(),
               new RegExp(`printed in its terminal as it\\s+started, http://127\\.0\\.0\\.1:` +
                          `${server.port}/\\?key=…: its key opens the page`));
  assert.equal(await page.locator("script").count(), 0);
  assert.ok(await page.locator("h1").evaluate((title) =>
    getComputedStyle(title).fontWeight === "700"), "the page's style is not applied");
  assert.equal((await server.stop("SIGINT")).code, 0);
});

test("a page left open on a serve started again, with a key of its own, says what to do",
     {timeout: TEST}, async (t) => {
  const first = await startServer();
  t.after(() => release(first), {timeout: TEST});
  const context = await newContext(browser, {viewport: {width: 1400, height: 1000}});
  t.after(() => release(context), {timeout: TEST});
  const page = await openPanel(context, first);
  // Gone without a word: the page tries its stream again until a server
  // answers at its address, which refuses the first serve's key.
  await first.stop("SIGKILL");
  await page.waitForFunction(() =>
    document.querySelector("#connection").textContent === "no connection to the host");
  const again = await startServer({args: ["--listen", `127.0.0.1:${first.port}`]});
  t.after(() => release(again), {timeout: TEST});
  await page.waitForFunction(() => document.querySelector("#connection").textContent === "refused");
  assert.deepEqual(await page.locator("#summary div").allTextContents(), [
    `refused: the page opens only at the address panel-host serve printed, with its key ` +
    `(http://127.0.0.1:${first.port}/?key=...)`, afresh]);
  // The address the new serve printed opens it.
  await page.goto(again.url);
  await control(page, "Sources").locator(".entry").first().waitFor();
  await page.waitForFunction(() => document.querySelector("#connection").textContent === "live");
  assert.equal((await again.stop("SIGINT")).code, 0);
});

test("--no-key opens the page to every user of the machine, and says so", {timeout: TEST},
     async (t) => {
  const server = await startServer({args: ["--no-key"]});
  t.after(() => release(server), {timeout: TEST});
  assert.equal(server.key, null);
  const context = await newContext(browser);
  t.after(() => release(context), {timeout: TEST});
  await openPanel(context, server);
  const {code, stderr} = await server.stop("SIGINT");
  assert.equal(code, 0);
  assert.match(stderr, /^panel-host: warning: --no-key: the page opens without a key; every user of this machine can open it and work the panel$/m);
});
