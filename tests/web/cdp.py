"""Headless Chromium over the DevTools protocol, with python3-websocket, and a static server
on 127.0.0.1 for the page. Shared by the page's test and its budget script."""

import base64
import email.utils
import hashlib
import http
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import websocket



def end_browser(browser):
    """Closes a browser's socket, ends its process (killed if it will not go) and removes its
    profile; any of them may be missing, as after a start that failed."""
    try:
        browser.socket.close()
    except Exception:
        pass
    if getattr(browser, 'process', None):
        browser.process.terminate()
        try:
            browser.process.wait(10)
        except subprocess.TimeoutExpired:
            browser.process.kill()
            browser.process.wait()
    shutil.rmtree(browser.profile, ignore_errors=True)

class Server:
    """Serves `root` under every folder named in `folders`, each with its own answers for some
    files: {name: bytes}, where b'' is a 404, an HTTPStatus that error, a number announces
    that many bytes and sends none, and a str serves the file as that Content-Type. The
    answers may be changed while it serves. Counts the requests by path, and apart the ones
    answered 304 (asked again by their date and ETag: files may be cached an hour, but never
    used without asking, so the count shows every read)."""

    def __init__(self, root, folders):
        self.folders = folders
        self.counts = {}
        self.unchanged = {}
        self.dates = {}
        lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split('?')[0]
                with lock:
                    outer.counts[path] = outer.counts.get(path, 0) + 1
                folder, _, name = path.strip('/').partition('/')
                name = name or 'index.html'
                if folder not in folders or '..' in name:
                    return self.send_error(404)
                body = folders[folder].get(name)
                types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'}
                kind = types.get(os.path.splitext(name)[1], 'application/octet-stream')
                if isinstance(body, str):
                    kind, body = body, None
                if isinstance(body, http.HTTPStatus):
                    return self.send_error(body)
                if isinstance(body, int):
                    self.send_response(200)
                    self.send_header('Content-Length', str(body))
                    self.end_headers()
                    return
                if body is None:
                    file = os.path.join(root, name)
                    body = open(file, 'rb').read() if os.path.isfile(file) else b''
                if not body:
                    return self.send_error(404)
                tag = '"%s"' % hashlib.sha1(body).hexdigest()
                with lock:
                    # A date a minute on for every new body: HTTP/1.0 answers are asked
                    # again by their date alone.
                    modified = outer.dates.setdefault(tag, email.utils.formatdate(
                        946684800 + 60 * len(outer.dates), usegmt=True))
                if self.headers.get('If-None-Match', tag) == tag and self.headers.get('If-Modified-Since') == modified:
                    with lock:
                        outer.unchanged[path] = outer.unchanged.get(path, 0) + 1
                    self.send_response(304)
                    self.send_header('ETag', tag)
                    self.send_header('Last-Modified', modified)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(body)))
                self.send_header('ETag', tag)
                self.send_header('Last-Modified', modified)
                self.send_header('Cache-Control', 'max-age=3600')
                # Cross-origin isolated, so performance.now() has its finer resolution.
                self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
                self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.base = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def count(self, path):
        return self.counts.get(path, 0)

    def close(self):
        self.httpd.shutdown()


def find_chromium():
    return shutil.which('chromium') or shutil.which('chromium-browser')


class Browser:
    """One headless Chromium; pages are targets attached over the browser's one socket."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix='tarnavel-chromium-')
        args = [find_chromium(), '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                # Containers often have a small /dev/shm.
                '--disable-dev-shm-usage',
                '--user-data-dir=' + self.profile, '--remote-debugging-port=0', 'about:blank']
        if os.geteuid() == 0:
            args.insert(1, '--no-sandbox')
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, 'DevToolsActivePort')
        # A browser that does not come up is not left behind.
        try:
            deadline = time.time() + 20
            while not (os.path.exists(port_file) and len(open(port_file).read().split('\n')) >= 2):
                if time.time() > deadline or self.process.poll() is not None:
                    raise RuntimeError('chromium did not open its DevTools port')
                time.sleep(0.05)
            port, path = open(port_file).read().split('\n')[:2]
            self.socket = websocket.create_connection('ws://127.0.0.1:%s%s' % (port, path), timeout=30)
        except BaseException:
            self.close()
            raise
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None, timeout=15):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        deadline = time.time() + timeout
        while True:
            self.socket.settimeout(max(0.01, deadline - time.time()))
            try:
                reply = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise TimeoutError('no answer to %s within %g s' % (method, timeout))
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError('%s: %s' % (method, reply['error']))
                return reply.get('result', {})
            if 'method' in reply:
                self.events.append(reply)

    def open(self, script=None):
        """A new page (its target id and session); `script` runs before any of its own."""
        target = self.send('Target.createTarget', {'url': 'about:blank'})['targetId']
        session = self.send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
        for domain in ('Page', 'Runtime', 'Log'):
            self.send(domain + '.enable', session=session)
        if script:
            self.send('Page.addScriptToEvaluateOnNewDocument', {'source': script}, session)
        return target, session

    def evaluate(self, session, expression, timeout=15):
        result = self.send('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': True}, session, timeout)
        if 'exceptionDetails' in result:
            raise RuntimeError('%s: %s' % (expression, result['exceptionDetails']))
        return result['result'].get('value')

    def wait_for(self, session, expression, timeout=10):
        """Polls the page until `expression` is true; its value, or None on time-out."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.evaluate(session, expression)
            if value:
                return value
            time.sleep(0.02)
        return None

    def pixels(self, session, x, y, width, height):
        """RGBA bytes of a rectangle of the page's canvas."""
        data = self.evaluate(session, '''(() => {
            const d = document.getElementById('screen').getContext('2d')
                .getImageData(%d, %d, %d, %d).data;
            let s = '';
            for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
            return btoa(s);
        })()''' % (x, y, width, height))
        return base64.b64decode(data)

    def page_events(self, session, method):
        return [e['params'] for e in self.events if e.get('sessionId') == session and e['method'] == method]

    def close(self):
        end_browser(self)
