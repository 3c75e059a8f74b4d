// The page's own conduct around the program: starting it, full screen on the key F, and what
// the page says in place of the picture once the program has ended or could not start.
// data-status on <body> holds the program's exit status once it has ended.
(function () {
  'use strict';
  var canvas = document.getElementById('screen');
  var message = document.getElementById('message');
  var over = false;
  var errors = [];

  function say(text, status) {
    if (over) return;
    over = true;
    canvas.remove();
    message.textContent = text;
    message.hidden = false;
    if (status !== undefined) document.body.dataset.status = String(status);
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
  }

  // fetch() cannot read files beside a page opened from disk.
  if (location.protocol === 'file:') {
    say('Tarnavel needs to be served by a web server, not opened as a file: for example run ' +
        '"python3 -m http.server -d build/web" and open http://localhost:8000/.');
    return;
  }
  if (typeof WebAssembly !== 'object') {
    say('Tarnavel needs a browser with WebAssembly.');
    return;
  }

  window.Module = {
    // What the program writes on standard error is its report of why it ended.
    printErr: function (line) { errors.push(line); },
    onAbort: function (what) { say('Tarnavel: run-time error: ' + what, 1); },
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

  var program = document.createElement('script');
  program.src = 'tarnavel.js';
  program.onerror = function () { say('Tarnavel could not load tarnavel.js from beside this page.', 1); };
  document.body.appendChild(program);
})();
