"""Headless Firefox over WebDriver BiDi, with python3-websocket: as much of a browser as the
page's benchmark and its Firefox check need (open a page, evaluate, click, a screenshot)."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import websocket

from cdp import end_browser


def find_firefox():
    return shutil.which('firefox-esr') or shutil.which('firefox')


class Firefox:
    """One headless Firefox with a profile of its own; every page is a top-level context."""

    def __init__(self, width=1280, height=960):
        self.viewport = {'width': width, 'height': height}
        self.profile = tempfile.mkdtemp(prefix='tarnavel-firefox-')
        self.log = open(os.path.join(self.profile, 'stderr.log'), 'w+')
        self.process = subprocess.Popen(
            [find_firefox(), '--headless', '--no-remote', '--profile', self.profile,
             '--remote-debugging-port=0', 'about:blank'],
            stdout=subprocess.DEVNULL, stderr=self.log)
        # A browser that does not come up is not left behind.
        try:
            deadline = time.time() + 30
            address = None
            while not address:
                if time.time() > deadline or self.process.poll() is not None:
                    raise RuntimeError('firefox did not open its WebDriver BiDi port')
                time.sleep(0.1)
                self.log.seek(0)
                found = re.search(r'WebDriver BiDi listening on (ws://\S+)', self.log.read())
                address = found and found.group(1)
            self.socket = websocket.create_connection(address + '/session', timeout=30, suppress_origin=True)
            self.next_id = 0
            self.send('session.new', {'capabilities': {}})
        except BaseException:
            self.close()
            raise

    def send(self, method, params=None, timeout=15):
        self.next_id += 1
        self.socket.send(json.dumps({'id': self.next_id, 'method': method, 'params': params or {}}))
        deadline = time.time() + timeout
        while True:
            self.socket.settimeout(max(0.01, deadline - time.time()))
            try:
                reply = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise TimeoutError('no answer to %s within %g s' % (method, timeout))
            if reply.get('id') == self.next_id:
                if reply.get('type') == 'error':
                    raise RuntimeError('%s: %s: %s' % (method, reply.get('error'), reply.get('message')))
                return reply.get('result', {})

    def open(self, url, script=None):
        """A new page at `url` with the viewport asked for; its context id. `script` runs
        before any of the page's own."""
        context = self.send('browsingContext.create', {'type': 'tab'})['context']
        self.send('browsingContext.setViewport', {'context': context, 'viewport': self.viewport})
        if script:
            self.send('script.addPreloadScript', {'functionDeclaration': '() => { %s }' % script,
                                                  'contexts': [context]})
        self.send('browsingContext.navigate', {'context': context, 'url': url, 'wait': 'complete'}, 30)
        return context

    def evaluate(self, context, expression, timeout=15):
        result = self.send('script.evaluate', {'expression': expression, 'target': {'context': context},
                                               'awaitPromise': True, 'serializationOptions': {'maxObjectDepth': 4}},
                           timeout)
        if result.get('type') == 'exception':
            raise RuntimeError('%s: %s' % (expression, result['exceptionDetails'].get('text')))
        return plain(result['result'])

    def wait_for(self, context, expression, timeout=10):
        """Polls the page until `expression` is true; its value, or None on time-out."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.evaluate(context, expression)
            if value:
                return value
            time.sleep(0.05)
        return None

    def click(self, context, x, y):
        self.send('input.performActions', {'context': context, 'actions': [{
            'type': 'pointer', 'id': 'mouse', 'actions': [
                {'type': 'pointerMove', 'x': x, 'y': y}, {'type': 'pointerDown', 'button': 0},
                {'type': 'pointerUp', 'button': 0}]}]})

    def screenshot(self, context):
        """The viewport as PNG, base64."""
        return self.send('browsingContext.captureScreenshot', {'context': context})['data']

    def close(self):
        end_browser(self)
        self.log.close()


def plain(value):
    """A BiDi remote value as Python's."""
    kind = value.get('type')
    if kind in ('undefined', 'null'):
        return None
    if kind == 'array':
        return [plain(v) for v in value.get('value', [])]
    if kind == 'object':
        return {k if isinstance(k, str) else plain(k): plain(v) for k, v in value.get('value', [])}
    if kind == 'number' and isinstance(value.get('value'), str):
        return float(value['value'].replace('Infinity', 'inf'))
    return value.get('value')
