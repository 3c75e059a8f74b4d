// The page's side of the web driver (WebDriver.cpp): the canvas, animation frames, the
// tab's visibility, clicks and fetching files. A waiting program is resumed by `wake`. What
// the page does with the program's lines, a note, the loading line and the first frame is
// its own (page.js: Module.report, note, loading, shown); a page without them still runs.
mergeInto(LibraryManager.library, {
  $web: {
    canvas: null,
    context: null,
    image: null,
    clicks: 0,
    hidden: false,
    frameDue: false,
    frameRequest: 0,
    wake: null,
    waitingForFrame: false,
    timer: 0,
    body: null,
    stats: {frames: 0, totalMs: 0, maxMs: 0},
    tell: function (what) {
      if (Module[what]) Module[what].apply(null, Array.prototype.slice.call(arguments, 1));
    },
    // Why: 'frame' (an animation frame), 'hidden', 'event' (a click, the tab shown again) or
    // 'timeout'. A frame's wait ends on its animation frame or when the tab is hidden, which
    // gets none; a wait for events on anything but an animation frame.
    resume: function (why) {
      if (!web.wake) return;
      if (web.waitingForFrame ? why !== 'frame' && why !== 'hidden' : why === 'frame') return;
      var wakeUp = web.wake;
      web.wake = null;
      clearTimeout(web.timer);
      web.timer = 0;
      wakeUp();
    },
    onPointer: function () {
      web.clicks++;
      web.resume('event');
    },
    onVisibility: function () {
      web.hidden = document.hidden;
      web.resume(web.hidden ? 'hidden' : 'event');
    },
    onFrame: function () {
      web.frameRequest = 0;
      web.frameDue = false;
      web.resume('frame');
    },
    sleep: function (forFrame, timeoutMs) {
      return Asyncify.handleSleep(function (wakeUp) {
        web.wake = wakeUp;
        web.waitingForFrame = forFrame;
        if (timeoutMs >= 0) web.timer = setTimeout(web.resume, timeoutMs, 'timeout');
      });
    },
  },

  web_open__deps: ['$web'],
  web_open: function () {
    web.canvas = document.getElementById('screen');
    if (!web.canvas) return 0;
    web.context = web.canvas.getContext('2d');
    web.hidden = document.hidden;
    document.addEventListener('pointerdown', web.onPointer);
    document.addEventListener('visibilitychange', web.onVisibility);
    Module['presentStats'] = web.stats;
    return 1;
  },

  web_close__deps: ['$web'],
  web_close: function () {
    document.removeEventListener('pointerdown', web.onPointer);
    document.removeEventListener('visibilitychange', web.onVisibility);
    cancelAnimationFrame(web.frameRequest);
    clearTimeout(web.timer);
    web.frameRequest = web.timer = 0;
    web.wake = web.body = web.image = null;
  },

  web_set_size__deps: ['$web'],
  web_set_size: function (width, height) {
    web.canvas.width = width;
    web.canvas.height = height;
    web.image = null;
  },

  web_hidden__deps: ['$web'],
  web_hidden: function () {
    return web.hidden ? 1 : 0;
  },

  web_take_click__deps: ['$web'],
  web_take_click: function () {
    if (!web.clicks) return 0;
    web.clicks--;
    return 1;
  },

  web_frame_due__deps: ['$web'],
  web_frame_due: function () {
    return web.frameDue ? 1 : 0;
  },

  web_something_new__deps: ['$web'],
  web_something_new: function (seenHidden) {
    return web.clicks || web.hidden !== !!seenHidden ? 1 : 0;
  },

  // The two waits always sleep (the program asks only when there is something to wait for):
  // Asyncify calls them again to resume, and that call must find the sleep it left.
  web_wait_frame__deps: ['$web'],
  web_wait_frame: function () {
    return web.sleep(true, -1);
  },

  web_wait_event__deps: ['$web'],
  web_wait_event: function (timeoutMs) {
    return web.sleep(false, timeoutMs);
  },

  // Puts a rectangle of the RGBA frame at `rgba`, as wide as the canvas.
  web_put__deps: ['$web'],
  web_put: function (rgba, x, y, width, height) {
    var w = web.canvas.width, h = web.canvas.height;
    // The view is made again when memory has grown (a new buffer) or the frame moved.
    if (!web.image || web.image.data.buffer !== HEAPU8.buffer || web.image.data.byteOffset !== rgba)
      web.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
    web.context.putImageData(web.image, 0, 0, x, y, width, height);
    if (!web.stats.frames) web.tell('shown');
  },

  web_presented__deps: ['$web'],
  web_presented: function (convertAndPutMs) {
    web.stats.frames++;
    web.stats.totalMs += convertAndPutMs;
    web.stats.maxMs = Math.max(web.stats.maxMs, convertAndPutMs);
    web.frameDue = true;
    if (!web.frameRequest) web.frameRequest = requestAnimationFrame(web.onFrame);
  },

  // The page's query parameter UTF8ToString(name) (index.html?text=...&texture=...) as UTF-8
  // in out: its length in bytes; -1 where the page has none, -2 where it does not fit.
  web_query: function (name, out, size) {
    var value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return -1;
    var bytes = lengthBytesUTF8(value);
    if (bytes >= size) return -2;
    stringToUTF8(value, out, size);
    return bytes;
  },

  web_page_folder: function (out, size) {
    var page = location.href.replace(/[?#].*$/, '');
    var folder = page.substring(0, page.lastIndexOf('/'));
    if (lengthBytesUTF8(folder) >= size) return 0;
    stringToUTF8(folder, out, size);
    return 1;
  },

  // 0: fetched, the body kept for web_fetched and its size in *size; 1: not found; 2: larger
  // than maxBytes (told before the body is read where the server says its length); 3: any
  // other failure. The reason goes to `detail`.
  web_fetch__deps: ['$web'],
  web_fetch: function (url, maxBytes, size, detail, detailSize) {
    return Asyncify.handleSleep(function (wakeUp) {
      web.body = null;
      function done(kind, text) {
        stringToUTF8(text, detail, detailSize);
        wakeUp(kind);
      }
      var address = UTF8ToString(url), name = address.substring(address.lastIndexOf('/') + 1);
      // Asked of the server every time (an unchanged file costs a 304), so a file replaced on
      // the server is seen at the next read.
      fetch(address, {cache: 'no-cache'}).then(function (response) {
        if (response.status === 404 || response.status === 410)
          return done(1, 'HTTP ' + response.status + ' ' + response.statusText);
        if (!response.ok) return done(3, 'HTTP ' + response.status + ' ' + response.statusText);
        var length = Number(response.headers.get('Content-Length'));
        if (length > maxBytes) return done(2, 'file too large (' + length + ' bytes)');
        var reader = response.body.getReader(), chunks = [], total = 0;
        web.tell('loading', name, 0, length);
        function more() {
          return reader.read().then(function (part) {
            if (part.done) {
              var body = new Uint8Array(total), at = 0;
              chunks.forEach(function (chunk) { body.set(chunk, at); at += chunk.length; });
              web.body = body;
              HEAPF64[size >> 3] = total;
              return done(0, '');
            }
            total += part.value.length;
            web.tell('loading', name, total, length);
            if (total > maxBytes) {
              reader.cancel();
              return done(2, 'file too large (over ' + maxBytes + ' bytes)');
            }
            chunks.push(part.value);
            return more();
          });
        }
        return more();
      }).catch(function (error) {
        done(3, String(error && error.message || error));
      });
    });
  },

  web_report__deps: ['$web'],
  web_report: function (line) {
    var text = UTF8ToString(line);
    if (Module['report']) Module['report'](text);
    else err(text);
  },

  web_note__deps: ['$web'],
  web_note: function (name, line) {
    web.tell('note', UTF8ToString(name), UTF8ToString(line));
  },

  web_fetched__deps: ['$web'],
  web_fetched: function (to) {
    HEAPU8.set(web.body, to);
    web.body = null;
  },
});
