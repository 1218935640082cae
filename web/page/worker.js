// The engine in a worker of its own, so that the page stays live while it searches. The first
// message brings the engine as the page fetched and compiled it once for all its workers (the
// compiled WebAssembly module and the address of its script); every later one carries a whole
// question (the game from its start position, and what to do with it). A search runs to its
// end and cannot be interrupted, so the page drops a worker that it no longer needs and
// starts another.
/* global importScripts, createTobrik */

let engine = null
let current = 0 // the id of the question being answered, for the search's reports
const waiting = []

function answer(message) {
  const {id, type} = message
  current = id
  try {
    if (type === "game") {
      const reply = engine.game(message.variant, message.fen, message.moves.join(" "))
      postMessage({id, type: "answer", reply: JSON.parse(reply)})
    } else if (type === "search" && (message.elo || message.clock !== undefined)) {
      // At a level, or on a clock: the levels' search, its time from the clock when one runs.
      const reply = engine.play(message.variant, message.fen, message.moves.join(" "), message.elo | 0,
        message.movetime || 0, message.depth || 0, message.clock === undefined ? -1 : Math.max(0, message.clock | 0),
        message.increment | 0, message.seed | 0)
      postMessage({id, type: "answer", reply: JSON.parse(reply)})
    } else if (type === "analyse") {
      const reply = engine.analyse(message.variant, message.fen, message.moves.join(" "), message.lines | 0, message.seed | 0)
      postMessage({id, type: "answer", reply: JSON.parse(reply)})
    } else if (type === "search") {
      const reply = engine.search(message.variant, message.fen, message.moves.join(" "),
        message.movetime || 0, message.depth || 0, message.seed | 0)
      postMessage({id, type: "answer", reply: JSON.parse(reply)})
    } else {
      postMessage({id, type: "answer", reply: {ok: false, error: "unknown question " + type}})
    }
  } catch (e) {
    postMessage({id, type: "answer", reply: {ok: false, error: String(e)}})
  }
}

// The reports of a running search: a finished iteration (kind 0), its progress (kind 1), or
// an analysis's finished iteration with all its lines (kind 2).
const REPORT_TYPES = ["iteration", "progress", "analysis"]

function start({script, module}) {
  importScripts(script)
  createTobrik({
    // The module is compiled already: each worker only makes its own instance of it.
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
        (error) => postMessage({type: "failed", error: "the engine could not be started: " + error}))
      return {}
    },
    onReport: (kind, json) => postMessage({id: current, type: REPORT_TYPES[kind], info: JSON.parse(json)})
  }).then((tobrik) => {
    const variantNumber = (variant) => (variant === "knightmate" ? 1 : 0)
    const game = tobrik.cwrap("tobrik_game", "string", ["number", "string", "string"])
    const search = tobrik.cwrap("tobrik_search", "string",
      ["number", "string", "string", "number", "number", "number"])
    const play = tobrik.cwrap("tobrik_play", "string",
      ["number", "string", "string", "number", "number", "number", "number", "number", "number"])
    const analyse = tobrik.cwrap("tobrik_analyse", "string", ["number", "string", "string", "number", "number"])
    engine = {
      analyse: (variant, fen, moves, lines, seed) => analyse(variantNumber(variant), fen, moves, lines, seed),
      game: (variant, fen, moves) => game(variantNumber(variant), fen, moves),
      search: (variant, fen, moves, movetime, depth, seed) =>
        search(variantNumber(variant), fen, moves, movetime, depth, seed),
      play: (variant, fen, moves, elo, movetime, depth, clock, increment, seed) =>
        play(variantNumber(variant), fen, moves, elo, movetime, depth, clock, increment, seed)
    }
    postMessage({type: "ready", version: JSON.parse(tobrik.ccall("tobrik_version", "string", [], []))})
    while (waiting.length) answer(waiting.shift())
  }, (error) => {
    postMessage({type: "failed", error: "the engine could not be started: " + error})
  })
}

onmessage = (event) => {
  if (event.data.type === "start") {
    try {
      start(event.data)
    } catch (error) {
      postMessage({type: "failed", error: "the engine could not be started: " + error})
    }
  } else if (engine) {
    answer(event.data)
  } else {
    waiting.push(event.data)
  }
}
