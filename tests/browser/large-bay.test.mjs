// The page of panel-host serve as a session grows, at a large window and at
// a small one: Korvel on a bay of 60 entries and 30 controls
// (large-bay.facility, with one entry named anew in 20 KB), where nothing
// may be wider than the window, every name is whole or wrapped between its
// words (only a text too long for any card is shortened, its start in the
// tooltip), the list scrolls in a pane of its own beside the other controls
// and grows with the window, the tick field holds its largest value, the
// trace keeps its height, follows its newest line and holds where the
// engineer scrolled back, and filters by kind and text; a press carries a
// command, the pick shows on the list, and each property is drawn by what it
// is. Then AlarmSummary, a panel with no routers and a running timer, whose
// words stay whole too; and the page once the host has stopped, its banner
// and its trace inside the window. Screenshots go to SCREENSHOTS, if set.
// Each test and hook has its own time; whatever fails, the servers and the
// browser end.
import assert from "node:assert/strict";
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {after, before, describe, test} from "node:test";

import {findChromium, finish, insideTheWindow, launchBrowser, namesNotWhole, newContext,
        openPanel, release, required, scaled, startServer, TEST} from "./harness.mjs";

const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.log("SKIP: no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(77);
}

const hugeName = "OUTSIDE_BROADCAST_RETURN_".repeat(820);  // 20,500 bytes, no space in it
const folder = mkdtempSync(join(tmpdir(), "panel-host-large-bay-"));
const facility = join(folder, "large-bay.facility");
writeFileSync(facility, readFileSync(required("LARGE_BAY_FACILITY"), "latin1")
  .replace(/^name 11 0 60 .*$/m, `name 11 0 60 "${hugeName}"`), "latin1");

let browser;
let server;

before(async () => {
  browser = await launchBrowser(chromiumPath);
  server = await startServer({facility});
}, {timeout: TEST});

after(async () => {
  try {
    await release(browser);
    if (server?.running()) {
      assert.equal((await server.stop("SIGINT")).code, 0);
    }
  } finally {
    rmSync(folder, {recursive: true, force: true});
    await finish(browser);
  }
}, {timeout: TEST});

const control = (page, id) => page.locator(`[data-panel="1"][data-control="${id}"]`);
const traceLines = (page) => page.locator("#trace .line");

async function screenshot(page, name) {
  if (process.env.SCREENSHOTS) {
    await page.mouse.move(0, 0);
    await page.screenshot({path: join(process.env.SCREENSHOTS, name)});
  }
}

// Waits for a trace line of exactly `text` after the first `from` lines.
async function waitForLine(page, text, from = 0) {
  await page.waitForFunction(([wanted, start]) =>
    [...document.querySelectorAll("#trace .line")].slice(start)
      .some((line) => line.textContent === wanted), [text, from]);
}

// The elements that reach past the right edge of the window, and how far
// the page scrolls sideways.
function overflow(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const past = [];
    for (const shown of document.querySelectorAll("body *")) {
      const box = shown.getBoundingClientRect();
      if (box.width > 0 && (box.right > width + 0.5 || box.left < -0.5)) {
        past.push(`${shown.tagName}.${shown.className} ${Math.round(box.left)}..${Math.round(box.right)}`);
      }
    }
    const sideways = [document.documentElement, ...document.querySelectorAll("#trace, .entries")]
      .filter((box) => box.scrollWidth > box.clientWidth + 1)
      .map((box) => `${box.id || box.className} scrolls sideways`);
    return [...past.slice(0, 10), ...sideways];
  });
}

// The words (runs of letters, digits and '_') of the trace's shown lines
// that are broken across two lines though they would fit on one (the lines
// after a line's first are indented). A line may wrap at a space or after a
// mark such as '/', as text does.
function wordsBroken(page) {
  return page.evaluate(() => {
    const broken = [];
    for (const line of document.querySelectorAll("#trace .line:not([hidden])")) {
      const text = line.firstChild;
      const room = line.clientWidth - parseFloat(getComputedStyle(line).paddingLeft);
      for (const word of text ? text.data.matchAll(/\w+/g) : []) {
        const range = document.createRange();
        range.setStart(text, word.index);
        range.setEnd(text, word.index + word[0].length);
        const boxes = [...range.getClientRects()].filter((box) => box.width > 0);
        const width = boxes.reduce((sum, box) => sum + box.width, 0);
        if (new Set(boxes.map((box) => Math.round(box.top))).size > 1 && width < room - 1) {
          broken.push(word[0]);
        }
      }
    }
    return broken;
  });
}

for (const [size, viewport] of [["large", {width: 1400, height: 1000}],
                                ["small", {width: 800, height: 600}]]) {
  describe(`at ${viewport.width} x ${viewport.height}`, () => {
    let context;
    let page;
    const failed = [];

    before(async () => {
      context = await newContext(browser, {viewport});
      page = await context.newPage();
      page.on("response", (response) => {
        if (response.status() >= 400) {
          failed.push(`${response.status()} ${response.url()}`);
        }
      });
      await page.goto(server.url);
      await page.locator('[data-control="Sources"] .entry').first().waitFor();
      // Korvel's start-up has set the video label (to the bars, at first).
      await page.waitForFunction(() =>
        document.querySelector('[data-control="video_source"] .label:not(.empty)'));
    }, {timeout: TEST});

    after(() => release(context), {timeout: TEST});

    test("nothing is wider than the window, a 20 KB name and a 12 KB revertive neither",
         {timeout: TEST}, async () => {
      assert.deepEqual(await overflow(page), []);
      const from = await traceLines(page).count();
      const revertive = page.locator("#revertive-form");
      await revertive.locator('[name="device"]').fill("13");
      await revertive.locator('[name="index"]').fill("40");
      await revertive.locator('[name="text"]').fill("W".repeat(12000));
      await revertive.locator("button").click();
      await page.waitForFunction(() => document.querySelector('[data-control="video_source"] .label')
        ?.textContent.length === 12000);
      await waitForLine(page, `[panel]  TP 'text=${"W".repeat(12000)}' '1' 'video_source'`, from);
      assert.deepEqual(await overflow(page), []);
      // A text too long for any card is shortened on it, and its tooltip
      // holds its first 200 characters.
      const label = await control(page, "video_source").evaluate((card) => {
        const shown = card.querySelector(".label");
        return {cut: shown.scrollHeight > shown.clientHeight + 1, height: card.offsetHeight,
                title: card.title.split("\n")[1]};
      });
      assert.deepEqual([label.cut, label.title], [true, `text=${"W".repeat(195)}\u2026`]);
      assert.ok(label.height < 150, `the card is ${label.height} px tall`);

      // The entry of the 20 KB name, scrolled into view in its pane, a few
      // lines tall.
      const entry = page.locator('[data-control="Sources"] .entry[data-entry="60"]');
      await entry.scrollIntoViewIfNeeded();
      assert.equal(await entry.getAttribute("title"), `${hugeName.slice(0, 200)}\u2026\n(entry 60)`);
      const entryBox = await entry.boundingBox();
      assert.ok(entryBox.height < 100, `the entry is ${entryBox.height} px tall`);
      const paneBox = await page.locator('[data-control="Sources"] .entries').boundingBox();
      assert.ok(entryBox.x + entryBox.width <= paneBox.x + paneBox.width + 0.5);
      assert.deepEqual(await overflow(page), []);
      await page.locator('[data-control="Sources"] .entries').evaluate((pane) => { pane.scrollTop = 0; });

      // A text is shown as text, never as markup.
      const markup = "<img src=x onerror=\"window.drawnAsMarkup=1\"><b>CAM</b>";
      await revertive.locator('[name="text"]').fill(markup);
      await revertive.locator("button").click();
      await page.waitForFunction((text) => document.querySelector(
        '[data-control="video_source"] .label')?.textContent === text, markup);
      assert.equal(await page.locator("#panels img, #panels b, #trace img").count(), 0);
      assert.equal(await page.evaluate(() => window.drawnAsMarkup), undefined);

      // The long id wraps where its words meet, whole, and whole in the
      // tooltip.
      const longId = "Extra_Control_With_A_Long_Ident_That_Does_Not_Fit_On_Any_Card";
      const id = control(page, longId).locator(".control-id");
      const wrapped = await id.evaluate((shown) => ({
        text: shown.textContent,
        cut: shown.scrollWidth > shown.clientWidth || shown.scrollHeight > shown.clientHeight,
        lines: Math.round(shown.clientHeight / parseFloat(getComputedStyle(shown).lineHeight))}));
      assert.deepEqual([wrapped.text, wrapped.cut], [longId, false]);
      assert.ok(wrapped.lines >= 2, `the id stands on ${wrapped.lines} line`);
      assert.ok((await control(page, longId).getAttribute("title")).startsWith(`${longId} (panel 1)`));
    });

    test("every name is whole, wrapped between its words where the window has no room",
         {timeout: TEST}, async () => {
      assert.deepEqual(await namesNotWhole(page), []);
      // Those of a list's head and its pick too, with a pick shown.
      const list = page.locator('[data-control="Sources"]');
      const from = await traceLines(page).count();
      await list.locator('.entry[data-entry="59"]').click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Sources\" command \"index=59\"", from);
      await page.waitForFunction(() => document.querySelector(
        '[data-control="Sources"] .list-head .picked').textContent === "picked OB TRUCK 2 RETURN");
      await list.locator(".entries").evaluate((pane) => { pane.scrollTop = pane.scrollHeight; });
      assert.deepEqual(await namesNotWhole(page), []);
      await list.locator(".entries").evaluate((pane) => { pane.scrollTop = 0; });
    });

    test("the list pane grows with the window", {timeout: TEST}, async () => {
      const pane = page.locator('[data-control="Sources"]');
      // Wider by 200 px, in the same layout: the pane takes its part.
      const before = (await pane.boundingBox()).width;
      await page.setViewportSize({width: viewport.width + 200, height: viewport.height});
      try {
        await page.waitForFunction((width) => document.querySelector('[data-control="Sources"]')
          .getBoundingClientRect().width > width + 30, before);
        assert.deepEqual(await namesNotWhole(page), []);
        assert.deepEqual(await overflow(page), []);
      } finally {
        await page.setViewportSize(viewport);
      }
      assert.ok(before >= 15 * 14, `the list pane is ${before} px wide`);
    });

    test("the tick field holds the largest tick whole", {timeout: TEST}, async () => {
      const ms = page.locator('#tick-form [name="ms"]');
      await ms.fill("2147483647");
      assert.ok(await ms.evaluate((field) => field.scrollWidth <= field.clientWidth),
                "the field scrolls its digits");
      await ms.fill("");
    });

    test("the list scrolls in a pane of its own, and the other controls stay together",
         {timeout: TEST}, async () => {
      const pane = page.locator('[data-control="Sources"] .entries');
      const scrolls = await pane.evaluate((box) => ({
        overflow: getComputedStyle(box).overflowY, more: box.scrollHeight > box.clientHeight}));
      assert.deepEqual(scrolls, {overflow: "auto", more: true});
      const top = async (id) => (await control(page, id).boundingBox()).y;
      const height = (await control(page, "video_source").boundingBox()).height;
      const first = await top("video_source");
      for (const id of ["audio_source", "VideoEnable", "AudioEnable", "WFM_Mon", "Audio_Mon"]) {
        assert.ok(await top(id) - first <= 2 * height, `${id} is ${await top(id) - first} px below`);
      }
      // The list is no taller than the controls beside it, nor than the window.
      const list = await page.locator('[data-control="Sources"]').boundingBox();
      const controls = await page.locator(".controls").boundingBox();
      assert.ok(list.height <= Math.max(controls.height, 0.62 * viewport.height) + 1,
                `the list is ${list.height} px tall beside ${controls.height} px of controls`);
      assert.ok(list.height <= 0.85 * viewport.height + 1);
      // Its scroll moves nothing else, and a new state keeps it.
      const pageScroll = await page.evaluate(() => window.scrollY);
      await pane.evaluate((box) => { box.scrollTop = box.scrollHeight; });
      assert.equal(await page.evaluate(() => window.scrollY), pageScroll);
      assert.equal(await top("video_source"), first);
      const scrolled = await pane.evaluate((box) => box.scrollTop);
      const from = await traceLines(page).count();
      await control(page, "Cut").click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Cut\" command \"\"", from);
      assert.equal(await pane.evaluate((box) => box.scrollTop), scrolled);
      await pane.evaluate((box) => { box.scrollTop = 0; });
    });

    test("a pick shows on the list, and a press carries a command and value to the panel",
         {timeout: TEST}, async () => {
      const list = page.locator('[data-control="Sources"]');
      let from = await traceLines(page).count();
      await list.locator(".entry", {hasText: "VT 2"}).click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Sources\" command \"index=18\"", from);
      // Korvel clears the selection at its timer's tick; the pick stays shown.
      await waitForLine(page, "[panel]  TP 'select=-1' '1' 'Sources'", from);
      await page.waitForFunction(() =>
        document.querySelector('[data-control="Sources"] .list-head .picked').textContent ===
        "picked VT 2");
      assert.deepEqual(await list.locator(".entry.picked").allTextContents(), ["18VT 2"]);
      assert.equal(await list.locator('.entry[aria-selected="true"]').count(), 0);
      await screenshot(page, `serve-large-bay-${size}.png`);

      // A click on a control chooses it in the Button form; a command goes with it.
      await control(page, "ActionAll").click();
      assert.equal(await page.locator('#press-form [name="control"] option:checked').textContent(),
                   "1 · ActionAll");
      from = await traceLines(page).count();
      await page.locator('#press-form [name="command"]').fill("alarm=2");
      await page.locator("#press-form button").click();
      await waitForLine(page, "[host]   button panel \"1\" id \"ActionAll\" command \"alarm=2\"", from);
      await page.locator('#press-form [name="control"]').selectOption({label: "1 · Gain"});
      await page.locator('#press-form [name="command"]').fill("gain=-3 dB");
      await page.locator("#press-form button").click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Gain\" command \"gain=-3 dB\"", from);
      assert.equal(await page.locator("#request-error").textContent(), "");
    });

    test("each property is drawn by what it is, and a bare control as a button",
         {timeout: TEST}, async () => {
      assert.equal(await control(page, "Bay_Name").locator(".label").textContent(), "CAR 3");
      const colour = (id) => control(page, id).locator(".tally")
        .evaluate((tally) => getComputedStyle(tally).backgroundColor);
      assert.equal(await colour("Tally_PVW"), "rgb(32, 192, 64)");
      assert.equal(await colour("Tally_PGM"), "rgb(255, 0, 0)");
      assert.equal(await control(page, "Tally_PVW").locator(".sheet").textContent(), "ZQ_Tally_Green");
      assert.ok(await control(page, "Extra_Control_With_A_Long_Ident_That_Does_Not_Fit_On_Any_Card")
        .locator(".tally.unknown").isVisible());
      assert.deepEqual(await control(page, "Level_L").locator(".property").allTextContents(),
                       ["level=-18", "unit=dBFS"]);
      assert.deepEqual(await control(page, "alm_1").locator(".property").allTextContents(),
                       ["alarm=\"\"", "value=1"]);
      // A text or a statesheet is no key=value; a list's select is its highlight.
      assert.equal(await control(page, "Bay_Name").locator(".property").count(), 0);
      assert.equal(await control(page, "Tally_PVW").locator(".property").count(), 0);
      assert.equal(await page.locator('[data-control="Sources"] .property').count(), 0);
      // A control with no property wears its id on a raised face.
      const face = await control(page, "WFM_Mon").evaluate((button) => ({
        tag: button.tagName, face: button.querySelector(".face")?.textContent,
        cursor: getComputedStyle(button).cursor,
        raised: getComputedStyle(button).boxShadow !== "none"}));
      assert.deepEqual(face, {tag: "BUTTON", face: "WFM_Mon", cursor: "pointer", raised: true});
    });

    test("the trace keeps its height, follows the newest line, and holds when scrolled back",
         {timeout: TEST}, async () => {
      const trace = page.locator("#trace");
      const height = (await trace.boundingBox()).height;
      const atEnd = () => trace.evaluate((box) =>
        box.scrollTop + box.clientHeight >= box.scrollHeight - 8);
      let from = await traceLines(page).count();
      for (let i = 0; i < 12; ++i) {
        await control(page, i % 2 === 0 ? "Aux_1" : "Aux_2").click();
      }
      await page.waitForFunction((start) => document.querySelectorAll("#trace .line").length >=
                                            start + 12, from);
      assert.equal((await trace.boundingBox()).height, height);
      assert.ok(await trace.evaluate((box) => box.scrollHeight > box.clientHeight));
      assert.ok(await atEnd());
      assert.ok(await page.locator("#trace-follow").isHidden());

      // Scrolled back, it stays where the engineer is and counts what came.
      await trace.evaluate((box) => { box.scrollTop = 0; });
      await page.locator("#trace-follow").waitFor();
      from = await traceLines(page).count();
      await control(page, "Cut").click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Cut\" command \"\"", from);
      assert.equal(await trace.evaluate((box) => box.scrollTop), 0);
      await page.waitForFunction(() =>
        document.querySelector("#trace-follow").textContent.startsWith("1 new line"));
      await page.locator("#trace-follow").click();
      assert.ok(await atEnd());
      assert.ok(await page.locator("#trace-follow").isHidden());
      from = await traceLines(page).count();
      await control(page, "Cut").click();
      await waitForLine(page, "[host]   button panel \"1\" id \"Cut\" command \"\"", from);
      assert.ok(await atEnd());
      assert.deepEqual(await wordsBroken(page), []);
      assert.deepEqual(await overflow(page), []);
    });

    test("the trace shows the kinds and the text asked for", {timeout: TEST}, async () => {
      const shown = () => page.locator("#trace .line:not([hidden])");
      for (const kind of ["command", "reply", "release", "answer", "violation", "note", "failure",
                          "state", "info"]) {
        await page.locator(`#trace-kinds input[data-kind="${kind}"]`).uncheck();
      }
      const kinds = await shown().evaluateAll((lines) => [...new Set(lines.map((line) =>
        line.dataset.kind))]);
      assert.deepEqual(kinds, ["host"]);
      await page.locator("#trace-text").fill("wfm_mon");
      const pressed = await shown().count();
      assert.equal(await page.locator("#trace-count").textContent(),
                   `${pressed} of ${await traceLines(page).count()} lines`);
      await control(page, "WFM_Mon").click();
      await page.waitForFunction((least) =>
        document.querySelectorAll("#trace .line:not([hidden])").length > least, pressed);
      assert.deepEqual([...new Set(await shown().allTextContents())],
                       ["[host]   button panel \"1\" id \"WFM_Mon\" command \"\""]);
      await page.locator('#trace-kinds input[data-kind="command"]').check();
      await page.locator("#trace-text").fill("ZQ_TALLY_BLACK");
      const texts = await shown().allTextContents();
      assert.ok(texts.length > 0);
      for (const text of texts) {
        assert.match(text, /^\[panel\] .*ZQ_Tally_Black/);
      }
      // Back to everything: the trace follows its newest line again.
      await page.locator("#trace-text").fill("");
      for (const box of await page.locator("#trace-kinds input").all()) {
        await box.check();
      }
      assert.equal(await shown().count(), await traceLines(page).count());
      await control(page, "WFM_Mon").click();  // back as it was
      await page.waitForFunction(() => document.querySelector(
        '[data-control="VideoEnable"] .sheet')?.textContent === "ZQ_Tally_Red");
    });

    test("the query and its defaults come from the facility, the clock follows the host's",
         {timeout: TEST}, async () => {
      assert.ok(await page.locator("#routers-box").isVisible());
      assert.equal(await page.locator('#query-form [name="text"]').inputValue(), "return=VideoEnable");
      assert.deepEqual(await page.locator("#queries option").evaluateAll((options) =>
        options.map((option) => option.value)), ["return=VideoEnable", "_events", "_commands"]);
      const clock = () => page.locator("#clock").evaluate((shown) => Number(shown.dataset.ms));
      // It runs while nothing happens, and a tick moves it on from there.
      const start = await clock();
      await page.waitForFunction((ms) => Number(document.querySelector("#clock").dataset.ms) > ms,
                                 start + 300);
      const before = await clock();
      const sentAt = Date.now();
      await page.locator('#tick-form [name="ms"]').fill("60000");
      await page.locator("#tick-form button").click();
      // Ahead from where it was: not from where it was when the panel last
      // had an event.
      await page.waitForFunction((ms) => Number(document.querySelector("#clock").dataset.ms) >=
                                         ms, before + 60000, {timeout: scaled(10000)});
      const after = await clock();
      assert.ok(after <= before + 60000 + (Date.now() - sentAt) + 1000,
                `the clock went from ${before} to ${after} ms`);
      await page.locator('#tick-form [name="ms"]').fill("");
      // Every file the page asked for came, its icon too.
      assert.equal(failed.length, 0, failed.join("\n"));
      for (const icon of ["/favicon.ico", "/favicon.svg"]) {
        assert.deepEqual(await page.evaluate(async (address) => {
          const answer = await fetch(address);
          return [answer.status, answer.headers.get("Content-Type")];
        }, icon), [200, "image/svg+xml"]);
      }
    });
  });
}

describe("a panel with no routers and a running timer (AlarmSummary)", () => {
  let alarms;
  let context;
  let page;

  before(async () => {
    alarms = await startServer({library: required("ALARM_PANEL"),
                                facility: required("ALARM_FACILITY")});
    context = await newContext(browser, {viewport: {width: 800, height: 600}});
    page = await openPanel(context, alarms, '[data-panel="2"][data-control="ActionAll"]');
  }, {timeout: TEST});

  after(async () => {
    await release(context);
    if (alarms?.running()) {
      assert.equal((await alarms.stop("SIGINT")).code, 0);
    }
  }, {timeout: TEST});

  test("the routers box is left out; the tick is the timer's, the query the common one",
       {timeout: TEST}, async () => {
    // Its summary's words stay whole on its card, "acknowledged" too.
    await page.waitForFunction(() => document.querySelector('[data-control="summary"] .label')
      ?.textContent.includes("acknowledged"));
    assert.deepEqual(await namesNotWhole(page), []);
    assert.ok(await page.locator("#routers-box").isHidden());
    assert.equal(await page.locator('#tick-form [name="ms"]').inputValue(), "1000");
    assert.equal(await page.locator("#tick-hint").textContent(), "timer 1 ticks every 1,000 ms");
    assert.equal(await page.locator('#query-form [name="text"]').inputValue(), "_events");
    assert.match(await page.locator("#timers").textContent(), /^timer 1 every 1,000 ms/);
  });

  test("ActionAll with alarm=2 raises every alarm control of panel 1",
       {timeout: TEST}, async () => {
    await page.locator('#press-form [name="control"]').selectOption({label: "2 · ActionAll"});
    await page.locator('#press-form [name="command"]').fill("alarm=2");
    await page.locator("#press-form button").click();
    for (const id of ["alm_1", "alm_2", "alm_3"]) {
      await page.waitForFunction((alarm) => [...document.querySelectorAll(
        `[data-panel="1"][data-control="${alarm}"] .property`)].map((chip) => chip.textContent)
        .join(" ") === "alarm=2 value=2", id);
    }
    await screenshot(page, "serve-alarm-summary-small.png");
  });
});

test("once the host has stopped, its banner and the trace stay inside the window",
     {timeout: TEST}, async (t) => {
  const pages = [];
  for (const viewport of [{width: 1400, height: 1000}, {width: 800, height: 600}]) {
    const context = await newContext(browser, {viewport});
    t.after(() => release(context), {timeout: TEST});
    pages.push(await openPanel(context, server));
  }
  assert.equal((await server.stop("SIGINT")).code, 0);
  for (const page of pages) {
    await page.waitForFunction(() =>
      document.querySelector("#connection").textContent === "the host has stopped");
    await insideTheWindow(page);
    assert.deepEqual(await namesNotWhole(page), []);
  }
  await screenshot(pages[0], "serve-large-bay-stopped-large.png");
});
