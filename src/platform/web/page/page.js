// The page around the game: the emulator, the keys, the report to download, the game's end and
// a new game. The game's module calls the object made in startGame (Module.page) from its
// backend (src/platform/web/web_page.cpp).
'use strict';

// eslint-disable-next-line no-unused-vars
function startRecallPage(createProgram, programArguments) {
  const columns = 80;
  const rows = 25;
  const fontSize = 18;

  // The font keeps its size whatever the window: a player who zooms wants larger text, and
  // zooming shrinks the window in the page's units, so fitting the font to the window would take
  // the zoom back. Where 80 columns do not fit, the console scrolls sideways (page.css).
  const terminal = new Terminal({
    cols: columns,
    rows,
    scrollback: 1000,
    screenReaderMode: true,
    cursorBlink: true,
    fontFamily: 'monospace',
    fontSize,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  const consoleElement = document.getElementById('console');
  terminal.open(consoleElement);
  // The way out of the console, stated beside it, is read with it.
  terminal.textarea.setAttribute('aria-describedby', 'console-keys');
  // Where the console scrolls sideways, the cursor stays in sight: the game takes the keys
  // that would scroll it. Whether it scrolls is measured when the window changes, not at each
  // key, where the measure would lay the page out anew.
  let scrollsSideways = false;
  const measureConsole = () => {
    scrollsSideways = consoleElement.scrollWidth > consoleElement.clientWidth;
  };
  window.addEventListener('resize', () => requestAnimationFrame(measureConsole));
  requestAnimationFrame(measureConsole);
  let followPending = false;
  terminal.onCursorMove(() => {
    if (!scrollsSideways || followPending) return;
    followPending = true;
    requestAnimationFrame(() => {
      followPending = false;
      terminal.textarea.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    });
  });

  let game = null;

  // Keys wait here until the game asks for one; a game that asks first waits for the next.
  function newGameState() {
    return { keys: [], waiting: null, over: false, failed: false };
  }

  // What page.js reaches inside the emulator, beyond its published interface (in the version
  // the lock file pins; each use is optional, and the tests check that every one is there).
  const emulatorHooks = {
    // Its write buffer, told that the next write answers a key (below).
    writeBuffer: () => terminal._core?._writeBuffer,
    // What a screen reader reads of it: the rows of the screen, and the live region that
    // announces what is written, with what it has yet to announce.
    announcer: () => terminal._core?._accessibilityManager?.value,
  };
  function missingEmulatorHooks() {
    const missing = [];
    if (typeof emulatorHooks.writeBuffer()?.handleUserInput !== 'function') {
      missing.push('_core._writeBuffer.handleUserInput()');
    }
    const announcer = emulatorHooks.announcer();
    if (!announcer) missing.push('_core._accessibilityManager.value');
    if (typeof announcer?._charsToAnnounce !== 'string') missing.push('announcer._charsToAnnounce');
    if (typeof announcer?._liveRegionLineCount !== 'number') {
      missing.push('announcer._liveRegionLineCount');
    }
    if (typeof announcer?._renderRows !== 'function') missing.push('announcer._renderRows()');
    return missing;
  }

  // The emulator parses what is written at once, in the same task, only after input it knows
  // came from the person typing, and otherwise a timer later, which after a key event can be a
  // whole frame. It learns that only of keys it handles itself; the game takes its keys itself,
  // so the page tells the emulator that the next write answers a key (without the hook, the
  // write is parsed the ordinary way).
  let answeringKey = false;
  function writeToTerminal(bytes) {
    if (answeringKey) {
      answeringKey = false;
      emulatorHooks.writeBuffer()?.handleUserInput?.();
    }
    terminal.write(bytes);
  }

  // The emulator's live region announces what is written, and keeps it until a key that the
  // emulator handles itself; the game takes every key. So the page empties it at each key, as
  // the emulator does at its own, and at the clear it also drops what is still to be announced
  // and has the rows of the accessibility tree read again at once (the emulator would, up to a
  // second later): nothing of a cleared screen, the numbers to recall least of all, is left
  // for a screen reader to read.
  // The regions are looked up again only once the emulator has made new ones; one already
  // empty is left alone (at every key, an echo's time counts).
  let liveRegions = [];
  function emptyLiveRegions() {
    if (!liveRegions[0]?.isConnected) liveRegions = [...consoleElement.querySelectorAll('[aria-live]')];
    for (const region of liveRegions) if (region.firstChild) region.textContent = '';
    const announcer = emulatorHooks.announcer();
    if (announcer && announcer._liveRegionLineCount) announcer._liveRegionLineCount = 0;
  }

  let composing = false;
  terminal.textarea.addEventListener('compositionstart', () => { composing = true; });
  terminal.textarea.addEventListener('compositionend', () => { composing = false; });

  let clearedInWrite = false;
  function forgetClearedScreen() {
    const announcer = emulatorHooks.announcer();
    if (announcer) announcer._charsToAnnounce = '';
    emptyLiveRegions();
    // Text a phone's keyboard or an input method put there, typed before the clear.
    if (!composing) terminal.textarea.value = '';
  }
  // The game's clear ends by erasing the scrollback (the whole screen, from another writer).
  terminal.parser.registerCsiHandler({ final: 'J' }, (params) => {
    if (params[0] === 2 || params[0] === 3) {
      forgetClearedScreen();
      clearedInWrite = true;
    }
    return false;
  });
  terminal.onWriteParsed(() => {
    if (!clearedInWrite) return;
    clearedInWrite = false;
    emulatorHooks.announcer()?._renderRows?.(0, terminal.rows - 1);
  });

  const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS']);
  function deliver(event) {
    if (!game || game.over) return;
    answeringKey = true;
    // As the emulator does, not for a modifier alone (which a screen reader's own keys use).
    if (!modifierKeys.has(event.key)) emptyLiveRegions();
    if (game.waiting) {
      const resolve = game.waiting;
      game.waiting = null;
      resolve(event);
    } else {
      game.keys.push(event);
    }
  }

  // Text that came without a key the page could name: each character as the key that types it.
  function typeText(text) {
    for (const character of text) {
      if (character === '\r' || character === '\n') {
        deliver({ code: '', key: 'Enter', modifiers: 0 });
      } else if (character === '\x7f' || character === '\b') {
        deliver({ code: '', key: 'Backspace', modifiers: 0 });
      } else if (character >= ' ') {
        deliver({ code: '', key: character, modifiers: 0 });
      }
    }
  }

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.getModifierState && event.getModifierState('AltGraph') ? 8 : 0);
  }

  // Keys that stay the browser's: neither the game nor the emulator sees them, and the browser
  // does what it does with them. A paste (Ctrl+V, Ctrl+Shift+V, Shift+Insert) reaches the game
  // as typed text through the emulator's paste handling; a copy (Ctrl+C, Ctrl+Insert) only
  // with a selection, and without one Ctrl+C is the game's character 3, as in a console; the
  // Command key's shortcuts. Tab and Shift+Tab take the focus out of the console (the page says
  // so beside it): a console would give Tab's character 9, which the line editor passes over,
  // and at the invitation to press a key any other key does as well, so the game loses nothing.
  function browsersKey(event) {
    const letter = event.key.length === 1 ? event.key.toLowerCase() : '';
    if (event.metaKey) return true;
    if (event.ctrlKey && !event.altKey && letter === 'v') return true;
    if (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === 'Insert') return true;
    if (event.ctrlKey && !event.altKey && (letter === 'c' || event.key === 'Insert') &&
        terminal.hasSelection()) return true;
    // WebKitGTK names Shift+Tab by the key it is on and no more (its keyboard's back-tab).
    const tab = event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab');
    return tab && !event.ctrlKey && !event.altKey;
  }

  // Keys go to the game as the keyboard named them, with the emulator's own handling off. Text
  // whose key the page cannot name (a phone's keyboard, a composition) is left to the emulator,
  // and arrives through onData as text.
  let keyDown = false;
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keyup') keyDown = false;
    if (event.type !== 'keydown') return false;
    keyDown = true;
    if (browsersKey(event)) return false;
    if (event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' ||
        event.key === 'Process') return true;
    event.preventDefault();
    deliver({ code: event.code, key: event.key, modifiers: modifiersOf(event) });
    return false;
  });
  // A key that takes the focus away (Tab) comes up somewhere else.
  terminal.textarea.addEventListener('blur', () => { keyDown = false; });

  terminal.onData(typeText);

  terminal.textarea.addEventListener('input', (event) => {
    // A phone's keyboard may type its Enter as a line break in the emulator's text area, under
    // a key the page cannot name, which the emulator passes over. A named Enter never gets
    // here: its keydown's default (the line break) is prevented above.
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      deliver({ code: '', key: 'Enter', modifiers: 0 });
      return;
    }
    // Text put in with no key at all (dictation, a panel of emoji or characters, an input
    // method that commits without a key), which the emulator passes over in its screen-reader
    // mode: typed as keys, and taken out of the text area again. With a key, the emulator
    // reads the change itself.
    const inserted = event.inputType === 'insertText' || event.inputType === 'insertReplacementText';
    if (inserted && !keyDown && !composing && !event.isComposing &&
        terminal.options.screenReaderMode && event.data) {
      typeText(event.data);
      terminal.textarea.value = '';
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
          console.error(`recall: the game could not start: ${error}`);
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
    forgetClearedScreen();
    startGame();
  });

  // For whoever drives the page (its tests, a person at the developer tools).
  window.recallPage = { terminal, missingEmulatorHooks };
  startGame();
}
