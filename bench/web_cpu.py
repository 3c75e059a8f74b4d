#!/usr/bin/env python3
"""The page's processor cost beside a peer page's, as figures (no verdicts): one headless
browser for each page (Chromium, or Firefox over WebDriver BiDi), all at once, each with a
viewport of 1280 x 960: the page (or several builds of it, to compare them),
bench/web_peer.html (a whole 640 x 480 putImageData every animation frame), and two pages
that take the page's cost apart: the floor, an animation frame loop that draws nothing, and
the same loop putting what the page puts (the banner's 274 x 24 every third frame). After
SETTLE seconds (20), WINDOWS (3) windows of MEASURE seconds (10) each: the share of one core
taken by each Chromium's renderer and GPU process (utime + stime from /proc, every renderer
of the browser, the idle ones too), or by each Firefox's content processes and the rest of it
(its parent, which composites, and its helpers), the animation frames a second each page
flipped (the page's driver's count of flips) and the sum against the peer's.

Usage: bench/web_cpu.py [--browser chromium|firefox] [PAGE_DIR...]
       (default build/web/page, built with the web preset)"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import bidi  # noqa: E402
import cdp  # noqa: E402

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'web_peer.html')
# The two parts of the page's cost that are the browser's: an animation frame loop that draws
# nothing, and one that puts what the page puts, the banner's 274 x 24 every third frame, on a
# canvas laid out as the page's.
FLOOR = ('<!doctype html><title>Floor</title><script>window.peer = {frames: 0}; '
         'requestAnimationFrame(function f() { window.peer.frames++; requestAnimationFrame(f); });</script>')
PUTS = '''<!doctype html><title>Puts</title><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { display: block; width: 100vw; height: 100vh; object-fit: contain; image-rendering: pixelated; }
</style><canvas id="screen" width="640" height="480"></canvas><script>
const context = document.getElementById('screen').getContext('2d');
const image = context.createImageData(640, 480), pixels = new Uint32Array(image.data.buffer);
window.peer = {frames: 0};
pixels.fill(0xFF000000);
context.putImageData(image, 0, 0);
requestAnimationFrame(function f() {
  if (++window.peer.frames % 3 === 0) {
    for (let y = 230; y < 254; y++)
      for (let x = 183; x < 457; x++) pixels[y * 640 + x] = 0xFF000000 | (x * y + window.peer.frames) * 2654435761;
    context.putImageData(image, 0, 0, 183, 230, 274, 24);
  }
  requestAnimationFrame(f);
});
</script>'''
# Long enough for the browser's second compiler to have finished with the .wasm.
SETTLE = float(os.environ.get('SETTLE', 20))
MEASURE = float(os.environ.get('MEASURE', 10))
WINDOWS = int(os.environ.get('WINDOWS', 3))
HZ = os.sysconf('SC_CLK_TCK')
VIEWPORT = (1280, 960)


def descendants(root):
    """The processes under `root`, by /proc's parent links."""
    children = {}
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                stat = open('/proc/%s/stat' % name).read()
            except OSError:
                continue
            parent = int(stat[stat.rindex(')') + 2:].split()[1])
            children.setdefault(parent, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


def ticks_by_kind(browser, kind_of, kinds):
    """utime + stime of the browser's processes by kind_of(their arguments), in clock ticks."""
    ticks = dict.fromkeys(kinds, 0)
    for pid in descendants(browser.process.pid):
        try:
            words = open('/proc/%d/cmdline' % pid).read().replace('\0', ' ').split()
            stat = open('/proc/%d/stat' % pid).read()
        except OSError:
            continue
        kind = kind_of(words)
        if kind in ticks:
            fields = stat[stat.rindex(')') + 2:].split()
            ticks[kind] += int(fields[11]) + int(fields[12])
    return ticks


class ChromiumPage:
    KINDS = ('renderer', 'gpu-process')

    @staticmethod
    def kind_of(words):
        # Chromium's children write their arguments over their first one.
        return next((w[len('--type='):] for w in words if w.startswith('--type=')), None)

    def __init__(self, name, url, frames):
        self.name, self.frames = name, frames
        self.browser = self.start()
        # A page that does not come up leaves no browser behind.
        try:
            self.session = self.load(url)
            if not self.browser.wait_for(self.session, self.frames, 15):
                raise RuntimeError('%s: no frames within 15 s' % name)
            viewport = self.browser.evaluate(self.session, '[innerWidth, innerHeight, devicePixelRatio]')
            if viewport != [*VIEWPORT, 1]:
                raise RuntimeError('%s: the viewport is %r, not 1280 x 960 at ratio 1' % (name, viewport))
        except BaseException:
            self.browser.close()
            raise

    @staticmethod
    def start():
        return cdp.Browser()

    def load(self, url):
        target, session = self.browser.open()
        # The window's size less what headless Chromium keeps for its own bars is the viewport.
        bars = self.browser.evaluate(session, '[outerWidth - innerWidth, outerHeight - innerHeight]')
        window = self.browser.send('Browser.getWindowForTarget', {'targetId': target})['windowId']
        self.browser.send('Browser.setWindowBounds', {'windowId': window, 'bounds': {
            'width': VIEWPORT[0] + bars[0], 'height': VIEWPORT[1] + bars[1]}})
        self.browser.send('Page.navigate', {'url': url}, session)
        return session

    def sample(self):
        return (time.monotonic(), self.browser.evaluate(self.session, self.frames),
                ticks_by_kind(self.browser, self.kind_of, self.KINDS))

    def close(self):
        self.browser.close()


class FirefoxPage(ChromiumPage):
    # Content processes run the pages; the parent composites (with no GPU process here).
    KINDS = ('content', 'rest')

    @staticmethod
    def kind_of(words):
        return 'content' if words[-1:] == ['tab'] else 'rest'

    @staticmethod
    def start():
        return bidi.Firefox(*VIEWPORT)

    def load(self, url):
        return self.browser.open(url)


def figures(before, after, kinds):
    seconds = after[0] - before[0]
    share = [100.0 * (after[2][k] - before[2][k]) / HZ / seconds for k in kinds]
    return [(after[1] - before[1]) / seconds] + share


def main():
    args = sys.argv[1:]
    browser = 'chromium'
    if args[:1] == ['--browser'] and len(args) > 1:
        browser, args = args[1], args[2:]
    Page = {'chromium': ChromiumPage, 'firefox': FirefoxPage}.get(browser)
    if not Page:
        print(__doc__, file=sys.stderr)
        return 2
    folders = [os.path.abspath(f) for f in args or ['build/web/page']]
    for folder in folders:
        if not os.path.isfile(os.path.join(folder, 'tarnavel.wasm')):
            print('web_cpu.py: %s holds no built page' % folder, file=sys.stderr)
            return 1
    # Every page is served from a folder of its own; the strip's answers are the page's.
    server = cdp.Server(folders[0], {'peer': {'index.html': open(PEER, 'rb').read()},
                                     'floor': {'index.html': FLOOR.encode()},
                                     'puts': {'index.html': PUTS.encode()}})
    for i, folder in enumerate(folders):
        server.folders['page%d' % i] = {name: open(os.path.join(folder, name), 'rb').read()
                                        for name in os.listdir(folder)}
    names = ['page%d' % i for i in range(len(folders))] + ['peer', 'floor', 'puts']
    pages = []
    try:
        for name in names:
            pages.append(Page(name, server.base + name + '/', 'window.Module?.presentStats?.frames'
                              if name.startswith('page') else 'window.peer?.frames'))
        time.sleep(SETTLE)
        print('%g s windows, share of one core, viewport %d x %d, all at once, in %s:' % (
            (MEASURE,) + VIEWPORT + (browser,)))
        for i, folder in enumerate(folders):
            print('  page%d: %s' % (i, folder))
        print('  peer:  bench/web_peer.html (a whole 640 x 480 putImageData every animation frame)')
        print('  floor: an animation frame loop that draws nothing (what any page animating costs)')
        print('  puts:  the floor putting the banner, 274 x 24 every third frame (what the page puts)')
        print('%-7s %-6s %6s %13s %13s %7s %8s' % (('window', 'page', 'fps') + tuple(k + ' %' for k in Page.KINDS)
                                                    + ('sum %', '/ peer')))
        for window in range(WINDOWS):
            before = [p.sample() for p in pages]
            time.sleep(MEASURE)
            after = [p.sample() for p in pages]
            rows = [figures(b, a, Page.KINDS) for b, a in zip(before, after)]
            peer = rows[names.index('peer')]
            for name, (rate, first, second) in zip(names, rows):
                print('%-7d %-6s %6.1f %13.1f %13.1f %7.1f %7.2fx' % (
                    window + 1, name, rate, first, second, first + second, (first + second) / (peer[1] + peer[2])))
    finally:
        for page in pages:
            page.close()
        server.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
