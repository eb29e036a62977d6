// The page around the game: the emulator, the keys, the report to download, the game's end and
// a new game. The game's module calls the object made in startGame (Module.page) from its
// backend (src/platform/web/web_page.cpp).
'use strict';

// eslint-disable-next-line no-unused-vars
function startRecallPage(createProgram, programArguments) {
  const columns = 80;
  const rows = 25;
  const smallestFont = 8;
  const largestFont = 18;

  const terminal = new Terminal({
    cols: columns,
    rows,
    scrollback: 1000,
    screenReaderMode: true,
    cursorBlink: true,
    fontFamily: 'monospace',
    fontSize: largestFont,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  const consoleElement = document.getElementById('console');

  // The width of a cell per point of the font: the emulator's own once it has measured its
  // cells; before that, the same measure it takes, so that it opens at the size it keeps
  // (a change of size once it is open redraws everything, which costs as much as opening).
  function widthPerPoint() {
    const probe = terminal.options.fontSize;
    const cellWidth = terminal._core?._renderService?.dimensions?.css?.cell?.width;
    if (cellWidth) return cellWidth / probe;
    if (typeof OffscreenCanvas === 'function') {
      const context = new OffscreenCanvas(1, 1).getContext('2d');
      context.font = `${probe}px ${terminal.options.fontFamily}`;
      const width = context.measureText('W').width;
      if (width > 0) return width / probe;
    }
    return 0.6;
  }

  // 80 columns whatever the window: the largest font that fits them, down to the smallest.
  function fitFont() {
    const room = consoleElement.parentElement.clientWidth - 4;
    const size = Math.floor(room / (columns * widthPerPoint()));
    terminal.options.fontSize = Math.max(smallestFont, Math.min(largestFont, size));
  }
  window.addEventListener('resize', fitFont);
  fitFont();
  terminal.open(consoleElement);
  fitFont();

  let game = null;

  // Keys wait here until the game asks for one; a game that asks first waits for the next.
  function newGameState() {
    return { keys: [], waiting: null, over: false, failed: false };
  }

  // The emulator parses what is written at once, in the same task, only after input it knows
  // came from the person typing, and otherwise a timer later, which after a key event can be a
  // whole frame. It learns that only of keys it handles itself; the game takes its keys itself,
  // so the page tells the emulator that the next write answers a key (the emulator's own hook,
  // in the version the lock file pins; without it, the write is parsed the ordinary way).
  let answeringKey = false;
  function writeToTerminal(bytes) {
    if (answeringKey) {
      answeringKey = false;
      terminal._core?._writeBuffer?.handleUserInput?.();
    }
    terminal.write(bytes);
  }

  function deliver(event) {
    if (!game || game.over) return;
    answeringKey = true;
    if (game.waiting) {
      const resolve = game.waiting;
      game.waiting = null;
      resolve(event);
    } else {
      game.keys.push(event);
    }
  }

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.getModifierState && event.getModifierState('AltGraph') ? 8 : 0);
  }

  // Keys go to the game as the keyboard named them, with the emulator's own handling off. A
  // paste and the keys that do it are left to the browser, and so is text whose key the page
  // cannot name (a phone's keyboard, a composition): those arrive through onData as text.
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.type !== 'keydown') return false;
    if (event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' ||
        event.key === 'Process') return true;
    const pasteKey = ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'v') ||
      (event.shiftKey && event.key === 'Insert');
    if (pasteKey) return true;
    if (event.metaKey) return true;
    if ((event.ctrlKey && event.key.toLowerCase() === 'c') && terminal.hasSelection()) return true;
    event.preventDefault();
    deliver({ code: event.code, key: event.key, modifiers: modifiersOf(event) });
    return false;
  });

  terminal.onData((data) => {
    for (const character of data) {
      if (character === '\r' || character === '\n') {
        deliver({ code: '', key: 'Enter', modifiers: 0 });
      } else if (character === '\x7f' || character === '\b') {
        deliver({ code: '', key: 'Backspace', modifiers: 0 });
      } else if (character >= ' ') {
        deliver({ code: '', key: character, modifiers: 0 });
      }
    }
  });

  // A phone's keyboard may type its Enter as a line break in the emulator's text area, under a
  // key the page cannot name, which the emulator passes over. A named Enter never gets here: its
  // keydown's default (the line break) is prevented above.
  terminal.textarea.addEventListener('input', (event) => {
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      deliver({ code: '', key: 'Enter', modifiers: 0 });
    }
  });

  const reportSection = document.getElementById('report');
  const reportLink = document.getElementById('report-file');
  const endedSection = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const newGameButton = document.getElementById('new-game');
  let reportUrl = null;

  function offerFile(name, bytes) {
    if (reportUrl) URL.revokeObjectURL(reportUrl);
    reportUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    reportLink.href = reportUrl;
    reportLink.download = name;
    reportLink.textContent = `download ${name}`;
    reportSection.hidden = false;
    return true;
  }

  function ended(status) {
    if (!game || game.over) return;
    game.over = true;
    if (game.waiting) game.waiting(null);
    endedText.textContent = status === 0 ? 'The game has ended.' :
      `The game has ended (exit status ${status}).`;
    endedSection.hidden = false;
    document.body.dataset.status = String(status);
    newGameButton.focus();
  }

  // What the game's code throws to stop: its exit, or a failure of the machine (a trap, the
  // call stack overflowing), which the game reports through its handler of last resort, run
  // anew from a task of its own.
  function isExit(error) {
    return error && error.name === 'ExitStatus';
  }

  function failed(state, module, error) {
    if (state.over || state.failed) return;
    state.failed = true;
    console.error('recall: the game failed:', error);
    setTimeout(() => {
      module.ccall('recall_web_fault', null, [], [], { async: true }).catch((again) => {
        if (!isExit(again)) {
          console.error('recall: the failure report failed:', again);
          ended(1);
        }
      });
    }, 0);
  }

  // The program's WebAssembly, compiled once for every game the page starts, and at once rather
  // than awaited: it is small, and the game then writes its first screen in the task that
  // opened the emulator instead of some tasks later.
  let compiledProgram = null;
  function programCode() {
    if (!compiledProgram) {
      const encoded = createProgram.webAssembly;
      const bytes = typeof Uint8Array.fromBase64 === 'function' ? Uint8Array.fromBase64(encoded) :
        Uint8Array.from(atob(encoded), (character) => character.charCodeAt(0));
      compiledProgram = new WebAssembly.Module(bytes);
    }
    return compiledProgram;
  }

  function startGame() {
    const state = newGameState();
    game = state;
    endedSection.hidden = true;
    reportSection.hidden = true;
    delete document.body.dataset.status;
    const module = {
      arguments: programArguments,
      page: {
        write: writeToTerminal,
        nextKey: () => new Promise((resolve) => {
          if (state.over) resolve(null);
          else if (state.keys.length > 0) resolve(state.keys.shift());
          else state.waiting = resolve;
        }),
        offerFile,
        ended,
      },
      // The exports reach the runtime only through receiveInstance, which readies them for
      // suspending the game (Asyncify's wrappers), and only once this has returned {}: the
      // hook's asynchronous form, the one whose meaning Emscripten has kept. An exports object
      // returned instead is wrapped again by some releases and taken as it is by others, and a
      // receiveInstance called before the return is overwritten by the {}. The game still
      // starts in this task, as its script ends.
      instantiateWasm: (imports, receiveInstance) => {
        let instance;
        try {
          instance = new WebAssembly.Instance(programCode(), imports);
        } catch (error) {
          // No code of the game runs to report it. Thrown on, it would be caught by the runtime,
          // which then waits for exports that never come, or (3.1.69) fetches the WebAssembly
          // itself, which fails from file:// and is not there to be served.
          console.error('recall: the game could not start:', error);
          ended(1);
          return false;
        }
        queueMicrotask(() => runGame(() => receiveInstance(instance)));
        return {};
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      quit: (status, toThrow) => {
        if (!isExit(toThrow)) failed(state, module, toThrow);
        throw toThrow;
      },
    };
    state.module = module;
    // The game runs from its instantiation until it first waits for a key. What it throws on
    // the way is its end, or a failure that its quit has already handed to `failed`.
    function runGame(step) {
      try {
        step();
      } catch (error) {
        if (!isExit(error)) failed(state, module, error);
      }
    }
    runGame(() => createProgram(module));
    terminal.focus();
  }

  window.addEventListener('unhandledrejection', (event) => {
    if (isExit(event.reason)) {
      event.preventDefault();
    } else if (game && (event.reason instanceof WebAssembly.RuntimeError ||
                        event.reason instanceof RangeError)) {
      event.preventDefault();
      failed(game, game.module, event.reason);
    }
  });

  newGameButton.addEventListener('click', () => {
    terminal.reset();
    terminal.clear();
    startGame();
  });

  // For whoever drives the page (its tests, a person at the developer tools).
  window.recallPage = { terminal };
  startGame();
}
