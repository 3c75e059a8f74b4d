// The page's own conduct around the program: loading it with a line that says how far it has
// come, starting it, full screen on the key F, a note beside the picture when the driver could
// not load a file again, and what the page says in place of the picture once the program has
// ended or could not start. data-status on <body> holds the program's exit status once it has
// ended. Only the program's own lines reach the page; the loader's go to the console.
(function () {
  'use strict';
  var canvas = document.getElementById('screen');
  var message = document.getElementById('message');
  var progress = document.getElementById('progress');
  var note = document.getElementById('note');
  var over = false;
  var shown = false;
  var errors = [];

  function say(text, status) {
    if (over) return;
    over = true;
    canvas.remove();
    progress.hidden = note.hidden = true;
    message.textContent = text;
    message.hidden = false;
    if (status !== undefined) document.body.dataset.status = String(status);
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
  }

  // fetch() cannot read files beside a page opened from disk.
  if (location.protocol === 'file:') {
    say('Tarnavel needs to be served by a web server, not opened as a file: for example run ' +
        '"python3 -m http.server -d build/web/page" and open http://localhost:8000/.');
    return;
  }
  if (typeof WebAssembly !== 'object') {
    say('Tarnavel needs a browser with WebAssembly.');
    return;
  }

  // Sharp pixels from 1:1 up; below, every pixel sampled would drop rows of the text.
  function fit() {
    var scale = Math.min(canvas.clientWidth / canvas.width, canvas.clientHeight / canvas.height);
    canvas.classList.toggle('smooth', scale * window.devicePixelRatio < 1);
  }
  window.addEventListener('resize', fit);
  new ResizeObserver(fit).observe(canvas);

  function kilobytes(bytes) {
    return Math.ceil(bytes / 1024);
  }

  // The line until the first frame: what is loading and how far. A compressed answer's
  // length is not that of what it unpacks to, so past it only the count shows.
  function loading(name, loaded, total) {
    if (shown || over) return;
    progress.textContent = 'Loading ' + name + (loaded === undefined ? '' : ': ' + kilobytes(loaded) +
        (total && loaded <= total ? ' of ' + kilobytes(total) : '') + ' KB');
    progress.hidden = false;
  }

  // The body of `response`, counted on the progress line as it arrives.
  function counted(name, response) {
    var total = Number(response.headers.get('Content-Length')) || 0;
    var reader = response.body.getReader(), loaded = 0;
    loading(name, 0, total);
    return new Response(new ReadableStream({
      pull: function (controller) {
        return reader.read().then(function (part) {
          if (part.done) return controller.close();
          loaded += part.value.length;
          loading(name, loaded, total);
          controller.enqueue(part.value);
        });
      },
    }), {headers: {'Content-Type': response.headers.get('Content-Type') || ''}});
  }

  function instantiate(imports, receive) {
    fetch('tarnavel.wasm').then(function (response) {
      if (!response.ok) throw new Error('tarnavel.wasm: HTTP ' + response.status + ' ' + response.statusText);
      var type = response.headers.get('Content-Type') || '';
      var body = counted('tarnavel.wasm', response);
      if (type.split(';')[0].trim() === 'application/wasm')
        return WebAssembly.instantiateStreaming(body, imports);
      // Browsers compile while loading only a file served as application/wasm.
      console.warn('Tarnavel: tarnavel.wasm is served as "' + type + '", not "application/wasm": ' +
                   'compiled after loading instead of while loading');
      return body.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
    }).then(function (result) {
      receive(result.instance);
    }, function (error) {
      say('Tarnavel: run-time error: ' + (error && error.message || error), 1);
    });
    return {};
  }

  window.Module = {
    instantiateWasm: instantiate,
    // The program's report of why it ended (the driver's and the console's one line).
    report: function (line) { errors.push(line); },
    // Whatever else is written on standard error is the runtime's and goes to the console.
    printErr: function (line) { console.warn(line); },
    onAbort: function (what) { say('Tarnavel: run-time error: ' + what, 1); },
    loading: loading,
    shown: function () {
      if (shown) return;
      shown = true;
      progress.hidden = true;
    },
    // A file the driver could not read again, as the line the program would end on; '' once
    // it has been read.
    note: function (name, line) {
      if (over) return;
      note.textContent = line ? 'The picture stays as it was: ' + name + ' could not be loaded again. ' +
                                'A click or a touch ends Tarnavel.\n' + line : '';
      note.hidden = !line;
      if (line) console.error(line);
    },
    onRuntimeInitialized: function () {
      window.Module.ccall('main', 'number', ['number', 'number'], [0, 0], {async: true})
        .then(function (status) {
          say(status === 0 ? 'Tarnavel has ended. Reload the page to see it again.'
                           : errors.join('\n'), status);
        }, function (error) {
          say('Tarnavel: run-time error: ' + error, 1);
        });
    },
  };

  document.addEventListener('keydown', function (event) {
    if (over) return;
    // Full screen needs a gesture; a click is the end, so a key it is.
    if ((event.key === 'f' || event.key === 'F') && !document.fullscreenElement)
      document.documentElement.requestFullscreen().catch(function () {});
    else if (event.key === 'Escape' && document.fullscreenElement)
      document.exitFullscreen().catch(function () {});
  });

  loading('tarnavel.js');
  var program = document.createElement('script');
  program.src = 'tarnavel.js';
  program.onerror = function () { say('Tarnavel could not load tarnavel.js from beside this page.', 1); };
  document.body.appendChild(program);
})();
