#!/usr/bin/env python3
"""The page in headless Chromium, served from 127.0.0.1 and driven over the DevTools protocol:
its first frame against the headless display's, the animation and its rate line, a hidden
tab, the click that ends it, a missing and a garbled strip, and the pages that say what is
needed. Usage: web_test.py BUILD_DIR WEB_REFERENCE. Exit 77 when chromium or
python3-websocket is missing."""

import base64
import http
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
try:
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import cdp
except ImportError as e:
    print('skipped: %s (python3-websocket)' % e)
    sys.exit(SKIP)

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
ENDED = 'Tarnavel has ended. Reload the page to see it again.'
GARBLED = b'BM' + b'\xa5' * 200
# Past the program's limit for a strip: refused on its announced length, before any is read.
HUGE = 100 << 20

# Puts and animation frames as the page makes them; the first frame put, as base64 RGBA.
INSTRUMENT = r'''(() => {
  const t = window.__test = {puts: [], frames: 0, requests: 0, first: null};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, dx, dy, x, y, w, h) {
    put.apply(this, arguments);
    t.puts.push({frame: t.frames, area: arguments.length > 3 ? w * h : image.width * image.height});
    if (t.first === null) {
      const d = this.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
      let s = '';
      for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
      t.first = btoa(s);
    }
  };
  const request = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    t.requests++;
    return request.call(window, function (time) { t.frames++; callback(time); });
  };
})();'''


def rgba_of_565(data):
    out = bytearray()
    for i in range(0, len(data), 2):
        p = data[i] | data[i + 1] << 8
        r, g, b = p >> 11, (p >> 5) & 63, p & 31
        out += bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255))
    return bytes(out)


class Run:
    def __init__(self, build, reference):
        # The page as it is deployed: its folder, which holds nothing else.
        self.page = os.path.join(os.path.abspath(build), 'page')
        self.reference = reference
        self.out = os.path.join(build, 'test-output')
        os.makedirs(self.out, exist_ok=True)
        with tempfile.TemporaryDirectory() as folder:
            frames = os.path.join(folder, 'reference.json')
            subprocess.run([reference, 'frames', self.page, frames], check=True)
            self.expected = json.load(open(frames))
        self.server = cdp.Server(self.page, {'ok': {}, 'missing': {'texture.bmp': b''},
                                         'garbled': {'texture.bmp': GARBLED},
                                         'huge': {'texture.bmp': HUGE},
                                         'refused': {'texture.bmp': http.HTTPStatus.FORBIDDEN},
                                         'nowasm': {'tarnavel.wasm': b''}})
        self.browser = cdp.Browser()

    def close(self):
        self.browser.close()
        self.server.close()

    def load(self, folder, script=INSTRUMENT):
        target, session = self.browser.open(script)
        self.browser.send('Page.navigate', {'url': self.server.base + folder + '/'}, session)
        return target, session

    def flips(self, session):
        return self.browser.evaluate(session, 'window.Module && Module.presentStats ? Module.presentStats.frames : 0')

    def wait_flips(self, session, more, timeout=5):
        start = self.flips(session) or 0
        return self.browser.wait_for(session, 'window.Module && Module.presentStats && Module.presentStats.frames >= %d'
                                     % (start + more), timeout)

    def rate_line(self, session):
        """The rate the canvas shows, read off its pixels against every rate's picture."""
        top, width, height = self.expected['band']
        pixels = self.browser.pixels(session, 0, top, width, height)
        bits = bytearray(width * height // 8 + 1)
        for i in range(width * height):
            if pixels[4 * i] == 255 and pixels[4 * i + 1] == 255 and pixels[4 * i + 2] == 255:
                bits[i // 8] |= 0x80 >> (i % 8)
        for rate, picture in self.expected['rates'].items():
            if base64.b64decode(picture) == bytes(bits):
                return rate
        return None

    def exceptions(self, session):
        return [e['exceptionDetails'].get('exception', {}).get('description', e['exceptionDetails']['text'])
                for e in self.browser.page_events(session, 'Runtime.exceptionThrown')]

    def console_errors(self, session):
        errors = ['console.' + e['type'] for e in self.browser.page_events(session, 'Runtime.consoleAPICalled')
                  if e['type'] in ('error', 'warning', 'assert')]
        errors += [e['entry']['text'] for e in self.browser.page_events(session, 'Log.entryAdded')
                   if e['entry']['level'] == 'error']
        return errors + self.exceptions(session)

    def native_report(self, strip):
        """The line the program reports on the headless display for this strip, its folder
        spelt as '{DIR}'."""
        with tempfile.TemporaryDirectory() as folder:
            if isinstance(strip, int):
                open(os.path.join(folder, 'texture.bmp'), 'wb').truncate(strip)
            elif strip:
                open(os.path.join(folder, 'texture.bmp'), 'wb').write(strip)
            run = subprocess.run([self.reference, 'report', folder], capture_output=True, text=True)
            return run.stderr.strip().replace(folder, '{DIR}')

    # ---- the cases ----------------------------------------------------------------------

    def first_flip_is_the_headless_first_frame(self):
        _, session = self.load('ok')
        first = self.browser.wait_for(session, 'window.__test?.first')
        if not first:
            return 'no frame was put within 10 s'
        got = base64.b64decode(first)
        want = rgba_of_565(base64.b64decode(self.expected['first']))
        width = self.expected['width']
        if got == want:
            return None
        wrong = [i // 4 for i in range(0, min(len(got), len(want)), 4) if got[i:i + 4] != want[i:i + 4]]
        actual = os.path.join(self.out, 'web-first-frame-ACTUAL.ppm')
        with open(actual, 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (width, len(got) // 4 // width))
            f.write(bytes(b for i, b in enumerate(got) if i % 4 != 3))
        return '%d pixels differ, the first at (%d, %d); the canvas is in %s' % (
            len(wrong), wrong[0] % width, wrong[0] // width, actual) if wrong else 'sizes differ'

    def titled_with_the_icon_as_favicon(self):
        _, session = self.load('ok')
        icon = self.browser.wait_for(session, 'document.title === "Tarnavel" && '
                                     'document.querySelector("link[rel=icon]")?.href')
        if not icon:
            return 'the page is titled %r, with no icon' % self.browser.evaluate(session, 'document.title')
        data = urllib.request.urlopen(icon).read()
        if data != open(os.path.join(SOURCE, 'resources', 'tarnavel.ico'), 'rb').read():
            return '%s is not the program\'s icon' % icon
        return None

    def animates_at_the_browser_rate_putting_only_what_changed(self):
        _, session = self.load('ok')
        if not self.wait_flips(session, 2):
            return 'fewer than 2 flips within 5 s'
        banner = lambda: self.browser.pixels(session, 170, 225, 300, 30)
        before = banner()
        time.sleep(0.2)
        if banner() == before:
            return 'the banner did not change in 0.2 s'
        # The first count spans the page's start; the one after it a whole second.
        rate = None
        deadline = time.time() + 4
        while time.time() < deadline and rate in (None, 'Checking'):
            time.sleep(0.1)
            rate = self.rate_line(session)
        time.sleep(1.1)
        rate = self.rate_line(session)
        if rate in (None, 'Checking') or not 55 <= int(rate) <= 65:
            return 'the rate line shows %s, not 55 to 65' % rate
        puts = self.browser.evaluate(session, 'window.__test.puts')
        flips = {}
        for p in puts[1:]:
            flips[p['frame']] = flips.get(p['frame'], 0) + p['area']
        largest = max(flips.values())
        if largest * 2 > 640 * 480:
            return 'a flip after the first put %d pixels, more than half the canvas' % largest
        return None

    def hidden_tab_is_a_loss_and_coming_back_a_regain(self):
        target, session = self.load('ok')
        if not self.wait_flips(session, 10):
            return 'fewer than 10 flips within 5 s'
        fetched = self.server.count('/ok/texture.bmp')
        other, _ = self.browser.open()
        self.browser.send('Target.activateTarget', {'targetId': other})
        if not self.browser.wait_for(session, 'document.hidden', 3):
            return 'the page was not hidden by activating another tab'
        time.sleep(0.3)
        hidden_flips = self.flips(session)
        time.sleep(0.3)
        if self.flips(session) != hidden_flips:
            return 'frames were put while the tab was hidden'
        self.browser.send('Target.activateTarget', {'targetId': target})
        if not self.browser.wait_for(session, '!document.hidden', 3):
            return 'the page was not shown again'
        if not self.wait_flips(session, 10):
            return 'no frames after the tab was shown again'
        if self.server.count('/ok/texture.bmp') != fetched + 1:
            return 'texture.bmp fetched %d times, not once more on regain' % (
                self.server.count('/ok/texture.bmp') - fetched)
        if self.rate_line(session) is None:
            return 'the rate line is not drawn after the regain'
        banner = self.browser.pixels(session, 170, 225, 300, 30)
        if not any(banner[i] or banner[i + 1] or banner[i + 2] for i in range(0, len(banner), 4)):
            return 'the banner is black after the regain'
        return None

    def click_ends_with_status_0(self):
        _, session = self.load('ok')
        if not self.wait_flips(session, 5):
            return 'fewer than 5 flips within 5 s'
        for kind in ('mousePressed', 'mouseReleased'):
            self.browser.send('Input.dispatchMouseEvent',
                              {'type': kind, 'x': 200, 'y': 150, 'button': 'left', 'clickCount': 1}, session)
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 3)
        if status != '0':
            return 'status %r after the click' % status
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        if text != ENDED:
            return 'the page says %r' % text
        requests = self.browser.evaluate(session, 'window.__test.requests')
        time.sleep(0.3)
        later = self.browser.evaluate(session, 'window.__test.requests')
        if later != requests:
            return '%d animation frames requested after the end' % (later - requests)
        errors = self.console_errors(session)
        return 'console: %s' % errors if errors else None

    def failing_strip(self, folder, strip):
        _, session = self.load(folder)
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 5)
        if status != '1':
            return 'status %r' % status
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        want = self.native_report(strip).replace('{DIR}', self.server.base + folder)
        if text != want:
            return 'the page says %r, the headless run %r' % (text, want)
        exceptions = self.exceptions(session)
        return 'uncaught: %s' % exceptions if exceptions else None

    def missing_strip_is_reported(self):
        return self.failing_strip('missing', b'')

    def garbled_strip_is_reported(self):
        return self.failing_strip('garbled', GARBLED)

    def huge_strip_is_refused_unread(self):
        fault = self.failing_strip('huge', HUGE)
        return fault or (None if self.server.count('/huge/texture.bmp') == 1 else 'fetched more than once')

    def refused_strip_is_an_access_error(self):
        _, session = self.load('refused')
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 5)
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        # The desktop's words for a file it may not read are the system's; here, the server's.
        want = "Tarnavel: error '75': Path/File access error: %srefused/texture.bmp: HTTP 403 Forbidden" % (
            self.server.base)
        if status != '1' or text != want:
            return 'status %r, the page says %r, not %r' % (status, text, want)
        return None

    def full_screen_on_f_and_out_on_escape(self):
        _, session = self.load('ok')
        if not self.wait_flips(session, 5):
            return 'fewer than 5 flips within 5 s'
        fetched = self.server.count('/ok/texture.bmp')
        for key, code, number, expect in (('f', 'KeyF', 70, '!!document.fullscreenElement'),
                                          ('Escape', 'Escape', 27, '!document.fullscreenElement')):
            for kind in ('keyDown', 'keyUp'):
                self.browser.send('Input.dispatchKeyEvent', {'type': kind, 'key': key, 'code': code,
                                                             'windowsVirtualKeyCode': number}, session)
            if not self.browser.wait_for(session, expect, 3):
                return 'not %s after %s' % (expect, key)
            if not self.wait_flips(session, 5):
                return 'no frames after %s' % key
        if self.server.count('/ok/texture.bmp') != fetched:
            return 'full screen was taken for a loss of the display'
        return None

    def without_its_wasm_it_says_so(self):
        _, session = self.load('nowasm')
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 5)
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        if status != '1' or not text.startswith('Tarnavel: run-time error: '):
            return 'status %r, the page says %r' % (status, text)
        return None

    def says_what_is_needed(self, url, script, needed):
        _, session = self.browser.open(script)
        self.browser.send('Page.navigate', {'url': url}, session)
        text = self.browser.wait_for(session, 'document.getElementById("message")?.textContent', 5)
        return None if text and needed in text else 'the page says %r' % text

    def from_a_file_it_asks_for_a_server(self):
        return self.says_what_is_needed('file://' + os.path.join(self.page, 'index.html'), None,
                                        'needs to be served by a web server')

    def without_webassembly_it_says_so(self):
        return self.says_what_is_needed(self.server.base + 'ok/', 'delete window.WebAssembly;',
                                        'needs a browser with WebAssembly')


CASES = [
    Run.first_flip_is_the_headless_first_frame,
    Run.titled_with_the_icon_as_favicon,
    Run.animates_at_the_browser_rate_putting_only_what_changed,
    Run.hidden_tab_is_a_loss_and_coming_back_a_regain,
    Run.click_ends_with_status_0,
    Run.full_screen_on_f_and_out_on_escape,
    Run.missing_strip_is_reported,
    Run.garbled_strip_is_reported,
    Run.huge_strip_is_refused_unread,
    Run.refused_strip_is_an_access_error,
    Run.without_its_wasm_it_says_so,
    Run.from_a_file_it_asks_for_a_server,
    Run.without_webassembly_it_says_so,
]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not cdp.find_chromium():
        print('skipped: no chromium')
        return SKIP
    run = Run(sys.argv[1], sys.argv[2])
    failed = 0
    try:
        for case in CASES:
            start = time.time()
            try:
                fault = case(run)
            except Exception as e:
                fault = '%s: %s' % (type(e).__name__, e)
            failed += fault is not None
            print('%-60s %-4s %5.1f s  %s' % (case.__name__, 'FAIL' if fault else 'ok',
                                              time.time() - start, fault or ''))
            sys.stdout.flush()
    finally:
        run.close()
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
