// The pictures of the page in docs/, run by scripts/serve-screenshot; the
// first argument is the folder to write them in.
//   serve-car-bay.png          Korvel on the example bay after a pick of
//                              "VT 1" (routed, the revertives shown, the
//                              selection cleared by the deselect timer) and a
//                              press of "WFM_Mon"
//   serve-large-bay.png        Korvel on a bay of 60 entries and 30 controls
//   serve-large-bay-small.png  (large-bay.facility) at 1400 x 1000 and, the
//                              whole page, at 800 x 600, after a pick, a press,
//                              a press with a command and a parent query
//   serve-crash.png            the trouble panel of the tests after a crash, at
//                              1400 x 1000: the report, and the button that
//                              starts the panel again
import {join} from "node:path";

import {findChromium, launchBrowser, newContext, openPanel, startServer} from "./harness.mjs";

const folder = process.argv[2];
const largeBay = process.argv[3];
const trouble = {library: process.argv[4], facility: process.argv[5]};
if (!folder || !largeBay || !trouble.library || !trouble.facility) {
  console.error("usage: node screenshot.mjs FOLDER LARGE-BAY.facility TROUBLE-PANEL TROUBLE.facility");
  process.exit(2);
}
const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.error("no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(1);
}

// Waits for a trace line after the first `from` that matches `pattern`
// whole, a regular expression's source.
const lineAfter = (page, from, pattern) => page.waitForFunction(([start, wanted]) =>
  [...document.querySelectorAll("#trace .line")].slice(start)
    .some((line) => new RegExp(`^${wanted}$`).test(line.textContent)), [from, pattern]);
const lineCount = (page) => page.locator("#trace .line").count();

async function pickAndPress(page, entry) {
  const from = await lineCount(page);
  await page.locator('[data-control="Sources"] .entry', {hasText: entry}).click();
  await lineAfter(page, from, "\\[panel\\]  TP 'select=-1' '1' 'Sources'");
  await page.locator('[data-control="WFM_Mon"]').click();
  await lineAfter(page, from, "\\[panel\\]  TP 'statesheet=ZQ_Tally_\\w+' '1' 'VideoEnable'");
}

async function picture(page, file, fullPage = false) {
  await page.mouse.move(0, 0);
  await page.evaluate(() => document.activeElement?.blur());
  // The buttons' flash is over.
  await new Promise((resolve) => setTimeout(resolve, 700));
  await page.screenshot({path: join(folder, file), fullPage});
  console.log(`wrote ${join(folder, file)}`);
}

const browser = await launchBrowser(chromiumPath);
try {
  const example = await startServer();
  try {
    const context = await newContext(browser, {viewport: {width: 1400, height: 820}});
    const page = await openPanel(context, example);
    await pickAndPress(page, "VT 1");
    await picture(page, "serve-car-bay.png");
  } finally {
    await example.stop("SIGINT");
  }

  const large = await startServer({facility: largeBay});
  try {
    for (const [file, viewport, fullPage] of [
      ["serve-large-bay.png", {width: 1400, height: 1000}, false],
      ["serve-large-bay-small.png", {width: 800, height: 600}, true]]) {
      const context = await newContext(browser, {viewport});
      const page = await openPanel(context, large);
      await pickAndPress(page, "VT 2");
      const from = await lineCount(page);
      await page.locator('#press-form [name="control"]').selectOption({label: "1 · ActionAll"});
      await page.locator('#press-form [name="command"]').fill("alarm=2");
      await page.locator("#press-form button").click();
      await lineAfter(page, from, '\\[host\\]   button panel "1" id "ActionAll" command "alarm=2"');
      await page.locator("#query-form button").click();
      await lineAfter(page, from, '\\[host\\]   parent query "return=VideoEnable"');
      await page.locator('[data-control="Sources"] .entry[data-entry="18"]').scrollIntoViewIfNeeded();
      await page.evaluate(() => {
        window.scrollTo(0, 0);
        document.getElementById("work").scrollTop = 0;
      });
      await picture(page, file, fullPage);
      await context.close();
    }
  } finally {
    await large.stop("SIGINT");
  }

  const crashing = await startServer(trouble);
  try {
    const context = await newContext(browser, {viewport: {width: 1400, height: 1000}});
    const page = await openPanel(context, crashing, '[data-control="count"]');
    await page.locator('[data-control="count"]').click();
    await page.locator('[data-control="crash"]').click();
    await page.locator("#summary #restart").waitFor();
    await picture(page, "serve-crash.png");
  } finally {
    await crashing.stop("SIGINT");
  }
} finally {
  await browser.close();
}
