// Opens an exported spin-viewer page in headless Chromium and prints, as one
// JSON object on stdout, what a user would see and what the keys do. The C++
// test judges the result; this script only drives the page and never waits on
// the clock: the page's own playing is stopped by the first arrow key, and every
// wait is for a condition in the page, bounded by a time-out.
//
//   node check_viewer.js <page.html> [chromium]
//
// Exit status 0 with the result, 2 when the browser could not be driven (the
// message on stderr).

'use strict';

const path = require('path');
const { chromium } = require('playwright-core');

const TIMEOUT_MS = 120000;  // generous for a loaded CI machine, but bounded

async function main() {
  const [page_file, executable = '/usr/bin/chromium'] = process.argv.slice(2);
  if (!page_file) throw new Error('usage: node check_viewer.js <page.html> [chromium]');
  const browser = await chromium.launch({
    executablePath: executable,
    headless: true,
    timeout: TIMEOUT_MS,
    args: ['--disable-gpu', '--disable-dev-shm-usage'],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    page.setDefaultTimeout(TIMEOUT_MS);
    const errors = [];
    page.on('pageerror', (e) => errors.push('page: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
    await page.goto('file://' + path.resolve(page_file), { waitUntil: 'load' });

    const out = { errors };
    out.title = await page.title();
    out.bold = await page.textContent('.bar b');
    out.alt = await page.getAttribute('#img', 'alt');
    out.rings = await page.evaluate('F.length');
    out.frames = await page.evaluate('F.map(function (ring) { return ring.length; })');
    out.ringbox_visible = await page.isVisible('#ringbox');
    out.play_text = await page.textContent('#play');

    // The first frame of every ring, decoded by the browser itself.
    out.widths = await page.evaluate(async () => {
      const widths = [];
      for (const ring of F) {
        const im = new Image();
        im.src = 'data:image/jpeg;base64,' + ring[0];
        try {
          await im.decode();
          widths.push([im.naturalWidth, im.naturalHeight]);
        } catch (e) {
          widths.push([-1, -1]);  // not a picture the browser decodes
        }
      }
      return widths;
    });

    // The page's ring and frame, and whether the image shows that frame.
    const shown = () => page.evaluate(() => ({
      ring: r,
      frame: i,
      shows: document.getElementById('img').getAttribute('src') === 'data:image/jpeg;base64,' + F[r][i],
      counter: document.getElementById('ringn').textContent,
      play: document.getElementById('play').textContent,
    }));

    // The shown image once the browser is done with it (0 wide when broken).
    await page.waitForFunction(() => document.getElementById('img').complete);
    out.img_width = await page.evaluate('document.getElementById("img").naturalWidth');

    // Each key stops playing first, so what follows no longer moves by itself.
    const steps = [];
    const press = async (key) => {
      await page.keyboard.press(key);
      steps.push(Object.assign({ key }, await shown()));
    };
    await press('ArrowRight');
    await press('ArrowRight');
    await press('ArrowLeft');
    await press('ArrowLeft');
    await press('ArrowLeft');
    await press('ArrowUp');
    await press('ArrowUp');
    await press('ArrowDown');
    await press('ArrowDown');
    await press('ArrowDown');
    await press('Space');
    out.playing_after_space = await page.evaluate('playing');
    await press('Space');
    out.steps = steps;
    out.errors = errors;
    process.stdout.write(JSON.stringify(out) + '\n');
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  process.stderr.write('check_viewer: ' + (e && e.stack ? e.stack : String(e)) + '\n');
  process.exit(2);
});
