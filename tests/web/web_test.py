#!/usr/bin/env python3
"""The page in headless Chromium, served from 127.0.0.1 and driven over the DevTools protocol:
the folder deployed, its first frame against the headless display's, the animation and its
rate line, a hidden tab, the click that ends it, a missing and a garbled strip, the pages that
say what is needed, the picture's scaling and name, the note when the strip is gone on coming
back, the loading line, the strip asked again on a second visit, the words and the strip a
page asks for in its query, and in headless Firefox over WebDriver BiDi the first frame, the
animation and the click. Usage: web_test.py BUILD_DIR WEB_REFERENCE [CASE...] (the page is BUILD_DIR/page; all
cases, or those named). Exit 77 when chromium or python3-websocket is missing."""

import base64
import http
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIP = 77
try:
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import bidi
    import cdp
except ImportError as e:
    print('skipped: %s (python3-websocket)' % e)
    sys.exit(SKIP)

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
# The frame's geometry, as the shell tests have it: the NAME=NUMBER lines of script_lib.sh.
with open(os.path.join(SOURCE, 'tests', 'script_lib.sh')) as f:
    GEOMETRY = {k: int(v) for k, v in re.findall(r'^(\w+)=(\d+)$', f.read(), re.M)}
BANNER = tuple(GEOMETRY[k] for k in ('banner_x', 'banner_y', 'banner_width', 'banner_height'))
FRAME = (GEOMETRY['frame_width'], GEOMETRY['frame_height'])
ENDED = 'Tarnavel has ended. Reload the page to see it again.'
GARBLED = b'BM' + b'\xa5' * 200
# The words a page's query asks for, and markup that must only ever be text.
WORDS = 'Café Łódź Ærø'
MARKUP = '<img src=x onerror="window.pwned=1">'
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


# The files the page is, and nothing else beside them.
PAGE_FILES = {'index.html', 'page.js', 'tarnavel.js', 'tarnavel.wasm', 'tarnavel.ico', 'texture.bmp'}

# The strip gone when the tab comes back: how it is taken away, what the program would say.
# The desktop's words for a file it may not read are the system's; here, the browser's.
STRIP_GONE = {
    '404': lambda run, url: run.native_report(b'').replace('{DIR}/texture.bmp', url),
    'garbled': lambda run, url: run.native_report(GARBLED).replace('{DIR}/texture.bmp', url),
    'offline': lambda run, url: "Tarnavel: error '75': Path/File access error: %s: Failed to fetch" % url,
}

# A frame as the window shows it, against the frame scaled to the canvas's place smoothly and
# sampled (every pixel a block): each the mean difference per channel over the rate line's
# band where the two differ. `shot` is a PNG of the window, `frame` the canvas's RGBA (base64
# both).
COMPARE_SCALED = r'''(async (shot, frame, band) => {
  const canvas = document.getElementById('screen'), w = canvas.width, h = canvas.height;
  const box = canvas.getBoundingClientRect(), scale = Math.min(box.width / w, box.height / h);
  // The browser puts the picture on whole pixels, and smooths it bilinearly.
  const left = Math.round(box.left + (box.width - w * scale) / 2);
  const top = Math.round(box.top + (box.height - h * scale) / 2);
  const bytes = s => Uint8ClampedArray.from(atob(s), c => c.charCodeAt(0));
  const source = new OffscreenCanvas(w, h);
  source.getContext('2d').putImageData(new ImageData(bytes(frame), w, h), 0, 0);
  const image = await createImageBitmap(new Blob([bytes(shot)], {type: 'image/png'}));
  const pixels = (draw) => {
    const c = new OffscreenCanvas(image.width, image.height), g = c.getContext('2d');
    draw(g);
    return g.getImageData(0, 0, image.width, image.height).data;
  };
  const seen = pixels(g => g.drawImage(image, 0, 0));
  const scaled = smooth => pixels(g => {
    g.fillStyle = '#000';
    g.fillRect(0, 0, image.width, image.height);
    g.imageSmoothingEnabled = smooth;
    g.imageSmoothingQuality = 'low';
    g.drawImage(source, left, top, w * scale, h * scale);
  });
  const [y0, y1] = [Math.floor(top + band[0] * scale), Math.ceil(top + (band[0] + band[2]) * scale)];
  const [x0, x1] = [Math.floor(left), Math.ceil(left + band[1] * scale)];
  const smooth = scaled(true), sharp = scaled(false), sums = {smooth: 0, sharp: 0};
  let n = 0;
  // Only where the two ways differ: elsewhere (black, the middle of wide strokes) both agree.
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++)
      for (let k = 0, i = (y * image.width + x) * 4; k < 3; k++, i++)
        if (Math.abs(smooth[i] - sharp[i]) > 16) {
          sums.smooth += Math.abs(seen[i] - smooth[i]);
          sums.sharp += Math.abs(seen[i] - sharp[i]);
          n++;
        }
  return {smooth: sums.smooth / n, sharp: sums.sharp / n, scale: scale * devicePixelRatio, n: n};
})'''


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
        strip = open(os.path.join(self.page, 'texture.bmp'), 'rb').read()
        folders = {'ok': {}, 'missing': {'texture.bmp': b''},
                   'chosen': {'texture.bmp': b'', 'strips/mine.bmp': strip},
                   'garbled': {'texture.bmp': GARBLED},
                   'huge': {'texture.bmp': HUGE},
                   'refused': {'texture.bmp': http.HTTPStatus.FORBIDDEN},
                   'nowasm': {'tarnavel.wasm': b''},
                   'mistyped': {'tarnavel.wasm': 'text/plain', 'texture.bmp': b''},
                   'revisited': {}, 'slow': {}}
        folders.update({'gone-' + case: {} for case in STRIP_GONE})
        self.server = cdp.Server(self.page, folders)
        self.browser = cdp.Browser()

    def close(self):
        self.browser.close()
        self.server.close()

    def load(self, folder, script=INSTRUMENT, query=None):
        target, session = self.browser.open(script)
        url = self.server.base + folder + '/' + ('?' + urllib.parse.urlencode(query) if query else '')
        self.browser.send('Page.navigate', {'url': url}, session)
        return target, session

    def reference_first(self, words):
        """The headless display's first frame with the person's words, base64."""
        with tempfile.TemporaryDirectory() as folder:
            frames = os.path.join(folder, 'reference.json')
            subprocess.run([self.reference, 'frames', self.page, frames, words], check=True)
            return json.load(open(frames))['first']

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
        return self.first_flip_is(session, self.expected['first'], 'web-first-frame-ACTUAL.ppm')

    def first_flip_is(self, session, expected, name, browser=None):
        first = (browser or self.browser).wait_for(session, 'window.__test?.first')
        if not first:
            return 'no frame was put within 10 s'
        got = base64.b64decode(first)
        want = rgba_of_565(base64.b64decode(expected))
        width = self.expected['width']
        if got == want:
            return None
        wrong = [i // 4 for i in range(0, min(len(got), len(want)), 4) if got[i:i + 4] != want[i:i + 4]]
        actual = os.path.join(self.out, name)
        with open(actual, 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (width, len(got) // 4 // width))
            f.write(bytes(b for i, b in enumerate(got) if i % 4 != 3))
        return '%d pixels differ, the first at (%d, %d); the canvas is in %s' % (
            len(wrong), wrong[0] % width, wrong[0] // width, actual) if wrong else 'sizes differ'

    def query_words_and_strip_show(self):
        # The folder has no texture.bmp: only the strip the query names can be shown.
        _, session = self.load('chosen', query={'text': WORDS, 'texture': 'strips/mine.bmp'})
        fault = self.first_flip_is(session, self.reference_first(WORDS), 'web-query-frame-ACTUAL.ppm')
        if fault:
            return fault
        if self.server.count('/chosen/strips/mine.bmp') != 1 or self.server.count('/chosen/texture.bmp'):
            return 'fetched %d of the query\'s strip and %d of texture.bmp' % (
                self.server.count('/chosen/strips/mine.bmp'), self.server.count('/chosen/texture.bmp'))
        return None

    def query_words_are_never_markup(self):
        _, session = self.load('ok', query={'text': MARKUP})
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 5)
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        markup = self.browser.evaluate(session, 'document.querySelectorAll("img").length + '
                                       '(window.pwned === undefined ? 0 : 100)')
        if status != '1' or MARKUP not in text or markup != 0:
            return 'status %r, the page says %r, %r elements or handlers from the words' % (
                status, text, markup)
        return None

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
        banner = lambda: self.browser.pixels(session, *BANNER)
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
        if largest * 2 > FRAME[0] * FRAME[1]:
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
        banner = self.browser.pixels(session, *BANNER)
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

    def deployed_folder_holds_only_the_page(self):
        found = set(os.listdir(self.page))
        if found != PAGE_FILES:
            return 'page/ holds %s besides and lacks %s' % (sorted(found - PAGE_FILES), sorted(PAGE_FILES - found))
        return None

    def without_javascript_the_text_shows_in_the_window(self):
        _, session = self.browser.open()
        self.browser.send('Emulation.setScriptExecutionDisabled', {'value': True}, session)
        self.browser.send('Page.navigate', {'url': self.server.base + 'ok/'}, session)
        # The text is in the window and nothing covers its middle.
        seen = self.browser.wait_for(session, '''(() => {
            const p = document.querySelector('noscript p'), r = p?.getBoundingClientRect();
            if (!r || !r.width || r.bottom > innerHeight || r.right > innerWidth) return null;
            const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return at === p || p.contains(at) ? p.textContent : null;
        })()''', 5)
        if not seen or 'needs JavaScript' not in seen:
            return 'no text in the window with JavaScript off; the page shows %r' % self.browser.evaluate(
                session, 'document.body.innerText')
        return None

    def scaled_smoothly_below_1_to_1_and_sharp_from_it(self):
        top, width, height = self.expected['band']
        for size, sharp in (((390, 844), False), ((1280, 960), True)):
            _, session = self.browser.open()
            self.browser.send('Emulation.setDeviceMetricsOverride', {
                'width': size[0], 'height': size[1], 'deviceScaleFactor': 1, 'mobile': False}, session)
            self.browser.send('Page.navigate', {'url': self.server.base + 'ok/'}, session)
            if not self.wait_flips(session, 5):
                return '%dx%d: fewer than 5 flips within 5 s' % size
            # The band between two reads of the canvas, so the shot is of that frame's band.
            for _ in range(5):
                before = self.browser.pixels(session, 0, 0, *FRAME)
                shot = self.browser.send('Page.captureScreenshot', {'format': 'png'}, session)['data']
                after = self.browser.pixels(session, 0, 0, *FRAME)
                rows = slice(top * FRAME[0] * 4, (top + height) * FRAME[0] * 4)
                if before[rows] == after[rows]:
                    break
            else:
                return '%dx%d: the rate line changed under every screenshot' % size
            got = self.browser.evaluate(session, '%s(%s, %s, %s)' % (
                COMPARE_SCALED, json.dumps(shot), json.dumps(base64.b64encode(before).decode()),
                json.dumps([top, width, height])))
            want, other = ('sharp', 'smooth') if sharp else ('smooth', 'sharp')
            if not got['n'] or got[want] * 2 > got[other]:
                return '%dx%d (scale %.2f): the rate line differs from the frame scaled %s by %.1f, %s by %.1f' % (
                    size + (got['scale'], want, got[want] or 0, other, got[other] or 0))
        return None

    def mistyped_wasm_and_missing_strip_show_only_the_error_line(self):
        _, session = self.load('mistyped')
        status = self.browser.wait_for(session, 'document.body?.dataset.status', 5)
        text = self.browser.evaluate(session, 'document.body.innerText').strip()
        want = self.native_report(b'').replace('{DIR}', self.server.base + 'mistyped')
        if status != '1' or text != want:
            return 'status %r, the page says %r, not %r' % (status, text, want)
        warnings = [' '.join(str(a.get('value')) for a in e['args'])
                    for e in self.browser.page_events(session, 'Runtime.consoleAPICalled') if e['type'] == 'warning']
        if not any('text/plain' in w and 'application/wasm' in w for w in warnings):
            return 'the console was not told of the type: %r' % warnings
        return None

    def canvas_is_named(self):
        _, session = self.load('ok')
        if not self.wait_flips(session, 1):
            return 'no flip within 5 s'
        document = self.browser.send('DOM.getDocument', {}, session)['root']['nodeId']
        canvas = self.browser.send('DOM.querySelector', {'nodeId': document, 'selector': '#screen'}, session)['nodeId']
        node = self.browser.send('Accessibility.getPartialAXTree', {'nodeId': canvas, 'fetchRelatives': False},
                                 session)['nodes'][0]
        role, name = node.get('role', {}).get('value'), node.get('name', {}).get('value', '')
        if role != 'image' or not name.startswith('Tarnavel: '):
            return 'the canvas is a %r named %r' % (role, name)
        return None

    def come_back(self, target, session, offline=False):
        """Hides the tab and shows it again, which reads the strip; whether the server saw the
        read (offline, none can reach it: whether the tab was shown)."""
        path = '/%s/texture.bmp' % self.browser.evaluate(session, 'location.pathname.split("/")[1]')
        fetched = self.server.count(path)
        other, _ = self.browser.open()
        self.browser.send('Target.activateTarget', {'targetId': other})
        self.browser.wait_for(session, 'document.hidden', 3)
        self.browser.send('Target.activateTarget', {'targetId': target})
        self.browser.send('Target.closeTarget', {'targetId': other})
        if offline:
            return bool(self.browser.wait_for(session, '!document.hidden', 3))
        deadline = time.time() + 5
        while self.server.count(path) == fetched and time.time() < deadline:
            time.sleep(0.02)
        return self.server.count(path) > fetched

    def strip_gone_on_return_is_a_note_beside_the_picture(self):
        note = 'document.getElementById("note")'
        for case, words in STRIP_GONE.items():
            folder = 'gone-' + case
            url = self.server.base + folder + '/texture.bmp'
            target, session = self.load(folder)
            if not self.wait_flips(session, 5):
                return '%s: fewer than 5 flips within 5 s' % case

            def take(gone):
                if case == 'offline':
                    self.browser.send('Network.enable', {}, session)
                    self.browser.send('Network.emulateNetworkConditions', {
                        'offline': gone, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1}, session)
                else:
                    self.server.folders[folder]['texture.bmp'] = (b'' if case == '404' else GARBLED) if gone else None
            want = words(self, url)
            # Gone, back, and gone again: the note comes, goes once the strip is read, and comes back.
            for gone in (True, False, True):
                take(gone)
                if not self.come_back(target, session, case == 'offline' and gone):
                    return '%s: the strip was not read on coming back' % case
                if gone:
                    text = self.browser.wait_for(session, '!%s.hidden && %s.textContent' % (note, note), 3)
                    if not text or want not in text.split('\n') or 'click' not in text:
                        return '%s: the note says %r, not the line %r and that a click ends it' % (case, text, want)
                    apart = self.browser.evaluate(session, '''(() => {
                        const n = %s.getBoundingClientRect(), c = document.getElementById('screen');
                        const b = c.getBoundingClientRect(), s = Math.min(b.width / c.width, b.height / c.height);
                        const top = b.top + (b.height - c.height * s) / 2;
                        return n.bottom <= top || n.top >= top + c.height * s;
                    })()''' % note)
                    if not apart:
                        return '%s: the note covers the picture' % case
                elif not self.browser.wait_for(session, note + '.hidden', 3) or not self.wait_flips(session, 5):
                    return '%s: the note stayed, or no flips, once the strip was read again' % case
            logged = [' '.join(str(a.get('value')) for a in e['args'])
                      for e in self.browser.page_events(session, 'Runtime.consoleAPICalled') if e['type'] == 'error']
            if want not in logged:
                return '%s: the console was not told %r: %r' % (case, want, logged)
            for kind in ('mousePressed', 'mouseReleased'):
                self.browser.send('Input.dispatchMouseEvent',
                                  {'type': kind, 'x': 200, 'y': 300, 'button': 'left', 'clickCount': 1}, session)
            status = self.browser.wait_for(session, 'document.body?.dataset.status', 3)
            take(False)
            if status != '0':
                return '%s: status %r after the click' % (case, status)
        return None

    def slow_link_shows_progress_before_the_first_frame(self):
        _, session = self.browser.open(INSTRUMENT)
        self.browser.send('Network.enable', {}, session)
        self.browser.send('Network.emulateNetworkConditions', {
            'offline': False, 'latency': 400, 'downloadThroughput': 250 * 1024, 'uploadThroughput': -1}, session)
        self.browser.send('Page.navigate', {'url': self.server.base + 'slow/'}, session)
        lines = []
        deadline = time.time() + 20
        while time.time() < deadline:
            seen = self.browser.evaluate(session, '[document.getElementById("progress")?.hidden === false ? '
                                         'document.getElementById("progress").textContent : null, '
                                         '!!window.__test?.first]')
            if seen[1]:
                break
            if seen[0] and (not lines or lines[-1] != seen[0]):
                lines.append(seen[0])
            time.sleep(0.05)
        else:
            return 'no frame within 20 s'
        if not self.browser.evaluate(session, 'document.getElementById("progress").hidden'):
            return 'the progress line stayed after the first frame'
        for name in ('tarnavel.wasm', 'texture.bmp'):
            counts = [line for line in lines if line.startswith('Loading %s: ' % name) and ' of ' in line]
            if len(counts) < 2:
                return 'no progress for %s; the lines were %r' % (name, lines)
        return None

    def second_visit_revalidates_the_strip(self):
        path = '/revisited/texture.bmp'
        for visit in (1, 2):
            _, session = self.load('revisited')
            if not self.wait_flips(session, 2):
                return 'visit %d: fewer than 2 flips within 5 s' % visit
        if self.server.count(path) != 2 or self.server.unchanged.get(path, 0) != 1:
            return '%d reads of the strip in two visits, %d of them asked again and answered 304; not 2 and 1' % (
                self.server.count(path), self.server.unchanged.get(path, 0))
        return None

    def in_firefox_too_the_first_frame_the_animation_and_the_click(self):
        if not bidi.find_firefox():
            return 'no firefox-esr or firefox on the PATH'
        firefox = bidi.Firefox(*FRAME)
        try:
            context = firefox.open(self.server.base + 'ok/', INSTRUMENT)
            fault = self.first_flip_is(context, self.expected['first'], 'web-firefox-frame-ACTUAL.ppm', firefox)
            if fault:
                return fault
            flips = 'Module.presentStats.frames'
            start = firefox.evaluate(context, flips)
            time.sleep(1)
            rate = firefox.evaluate(context, flips) - start
            if not 50 <= rate <= 70:
                return '%d flips in a second' % rate
            firefox.click(context, 200, 150)
            status = firefox.wait_for(context, 'document.body.dataset.status', 3)
            text = firefox.evaluate(context, 'document.body.innerText').strip()
            if status != '0' or text != ENDED:
                return 'status %r after the click, the page says %r' % (status, text)
        finally:
            firefox.close()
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
    Run.deployed_folder_holds_only_the_page,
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
    Run.query_words_and_strip_show,
    Run.query_words_are_never_markup,
    Run.without_its_wasm_it_says_so,
    Run.from_a_file_it_asks_for_a_server,
    Run.without_webassembly_it_says_so,
    Run.without_javascript_the_text_shows_in_the_window,
    Run.scaled_smoothly_below_1_to_1_and_sharp_from_it,
    Run.mistyped_wasm_and_missing_strip_show_only_the_error_line,
    Run.canvas_is_named,
    Run.strip_gone_on_return_is_a_note_beside_the_picture,
    Run.slow_link_shows_progress_before_the_first_frame,
    Run.second_visit_revalidates_the_strip,
    Run.in_firefox_too_the_first_frame_the_animation_and_the_click,
]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    cases = [c for c in CASES if not sys.argv[3:] or c.__name__ in sys.argv[3:]]
    if not cdp.find_chromium():
        print('skipped: no chromium')
        return SKIP
    run = Run(sys.argv[1], sys.argv[2])
    failed = 0
    try:
        for case in cases:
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
