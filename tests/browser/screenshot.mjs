// The README's picture of the page: Korvel on the example bay after a pick
// of "VT 1" (routed, the revertives shown, the selection cleared by the
// deselect timer) and a press of "WFM_Mon". Run by scripts/serve-screenshot;
// the first argument is the PNG file to write.
import {findChromium, launchBrowser, openPanel, startServer} from "./harness.mjs";

const file = process.argv[2];
if (!file) {
  console.error("usage: node screenshot.mjs FILE.png");
  process.exit(2);
}
const chromiumPath = findChromium();
if (chromiumPath === null) {
  console.error("no Chromium to drive (install Debian's chromium, or set CHROMIUM)");
  process.exit(1);
}

const server = await startServer();
const browser = await launchBrowser(chromiumPath);
try {
  const context = await browser.newContext({viewport: {width: 1400, height: 820}});
  const page = await openPanel(context, server);
  const lines = (count) => page.waitForFunction(
    (least) => document.querySelectorAll("#trace .line").length >= least, count);
  const shown = await page.locator("#trace .line").count();
  await page.locator('[data-control="Sources"] .entry', {hasText: "VT 1"}).click();
  await page.waitForFunction(() => [...document.querySelectorAll("#trace .line")]
    .some((line) => line.textContent === "[panel]  TP 'select=-1' '1' 'Sources'"));
  await page.locator('[data-control="WFM_Mon"]').click();
  await lines(shown + 16);
  await page.mouse.move(0, 0);
  await page.screenshot({path: file});
  console.log(`wrote ${file}`);
} finally {
  await browser.close();
  await server.stop("SIGINT");
}
