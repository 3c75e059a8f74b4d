#!/usr/bin/env python3
"""The page's budgets, as figures (no test asserts a time): each file of the deployed folder
(build/web/page) raw and compressed (gzip -9), everything but the strip against 250 KB; the first frame on the canvas
after navigation from a local server in headless Chromium (putImageData's time on the page's
clock, whose origin is the navigation); the time per frame in the page (convert and put,
the driver's own count); and what Asyncify costs: the .wasm linked again without it, and the
time in each animation frame's callback, which resumes the program (Asyncify's rewind), runs
one pass and yields again (its unwind), and the rewind alone, up to the put it returns to.

Usage: bench/web_budget.py [BUILD_DIR]   (default build/web, built with the web preset)"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import cdp  # noqa: E402

PAGE = ['index.html', 'page.js', 'tarnavel.js', 'tarnavel.wasm', 'tarnavel.ico']
STRIP = 'texture.bmp'
BUDGET_BYTES = 250 * 1024
LOADS = 5

TIMING = r'''(() => {
  const t = window.__bench = {firstPut: 0, callbacks: [], rewinds: [], start: 0};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    const now = performance.now();
    if (!t.firstPut) t.firstPut = now;
    // The first put of a callback comes as soon as the program is back where it waited.
    if (t.start) t.rewinds.push(now - t.start);
    t.start = 0;
    return put.apply(this, arguments);
  };
  const request = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return request.call(window, function (time) {
      const start = t.start = performance.now();
      callback(time);
      t.start = 0;
      t.callbacks.push(performance.now() - start);
    });
  };
})();'''


def gzip9(path):
    return len(subprocess.run(['gzip', '-9', '-c', path], capture_output=True, check=True).stdout)


def sizes(page):
    print('%-16s %10s %10s' % ('file', 'raw', 'gzip -9'))
    total = 0
    for name in PAGE + [STRIP]:
        path = os.path.join(page, name)
        raw, packed = os.path.getsize(path), gzip9(path)
        if name != STRIP:
            total += packed
        print('%-16s %10d %10d' % (name, raw, packed))
    print('%-16s %10s %10d  (budget %d)' % ('all but strip', '', total, BUDGET_BYTES))


def without_asyncify(build):
    """The .wasm's size linked as it is and again without Asyncify (which cannot run)."""
    link = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'tarnavel'], capture_output=True,
                          text=True, check=True).stdout.strip().split('\n')[-1]
    with tempfile.TemporaryDirectory() as out:
        words = [w for w in link.split(' ') if 'ASYNCIFY' not in w]
        words[words.index('-o') + 1] = os.path.join(out, 'plain.js')
        env = dict(os.environ, EM_CACHE=os.path.join(build, 'emcache'), NODE_PATH='/usr/share/nodejs')
        subprocess.run(' '.join(words), shell=True, cwd=build, env=env, check=True, capture_output=True)
        plain = os.path.join(out, 'plain.wasm')
        return os.path.getsize(plain), gzip9(plain)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build/web')
    page = os.path.join(build, 'page')
    sizes(page)
    wasm = os.path.join(page, 'tarnavel.wasm')
    plain, plain_packed = without_asyncify(build)
    print('Asyncify: tarnavel.wasm %d bytes (%d gzip -9), %d (%d) without it: +%.0f%% (+%.0f%%)' % (
        os.path.getsize(wasm), gzip9(wasm), plain, plain_packed,
        100.0 * (os.path.getsize(wasm) - plain) / plain, 100.0 * (gzip9(wasm) - plain_packed) / plain_packed))

    server = cdp.Server(page, {'page': {}})
    browser = cdp.Browser()
    try:
        firsts = []
        for _ in range(LOADS):
            _, session = browser.open(TIMING)
            browser.send('Page.navigate', {'url': server.base + 'page/'}, session)
            firsts.append(browser.wait_for(session, 'window.__bench.firstPut', 10))
        print('first frame after navigation: median %.0f ms, max %.0f ms over %d loads' % (
            statistics.median(firsts), max(firsts), LOADS))
        browser.wait_for(session, 'window.Module && Module.presentStats && Module.presentStats.frames')
        first = browser.evaluate(session, 'Module.presentStats')
        time.sleep(3)
        stats = browser.evaluate(session, 'Module.presentStats')
        callbacks = browser.evaluate(session, 'window.__bench.callbacks')[1:]
        rewinds = browser.evaluate(session, 'window.__bench.rewinds')
        isolated = browser.evaluate(session, 'crossOriginIsolated')
        later = 'no later frame took longer' if stats['maxMs'] == first['maxMs'] else 'a later one %.3f ms' % stats['maxMs']
        print('per frame, convert and put: mean %.3f ms over %d frames; the first (whole) %.3f ms, %s' % (
            stats['totalMs'] / stats['frames'], stats['frames'], first['maxMs'], later))
        print('per frame, the animation frame callback (rewind, one pass, unwind): median %.3f ms, '
              'max %.3f ms' % (statistics.median(callbacks), max(callbacks)))
        print('per frame, Asyncify\'s rewind (the callback\'s start to its put): median %.3f ms, '
              'max %.3f ms%s' % (statistics.median(rewinds), max(rewinds),
                                 '' if isolated else ' (page not isolated: 0.1 ms clock)'))
    finally:
        browser.close()
        server.close()


if __name__ == '__main__':
    main()
