// The engine in a worker of its own, so that the page stays live while it searches. Every
// message carries a whole question (the game from its start position, and what to do with
// it); a search runs to its end and cannot be interrupted, so the page drops a worker that it
// no longer needs and starts another.
/* global importScripts, createTobrik */
importScripts("engine/tobrik.js")

let engine = null
let current = 0 // the id of the question being answered, for the iteration reports
const waiting = []

function answer(message) {
  const {id, type} = message
  current = id
  try {
    if (type === "game") {
      const reply = engine.game(message.variant, message.fen, message.moves.join(" "))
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

onmessage = (event) => {
  if (engine) answer(event.data)
  else waiting.push(event.data)
}

createTobrik({
  locateFile: (path) => "engine/" + path,
  onIteration: (json) => postMessage({id: current, type: "iteration", info: JSON.parse(json)})
}).then((module) => {
  const variantNumber = (variant) => (variant === "knightmate" ? 1 : 0)
  const game = module.cwrap("tobrik_game", "string", ["number", "string", "string"])
  const search = module.cwrap("tobrik_search", "string",
    ["number", "string", "string", "number", "number", "number"])
  engine = {
    game: (variant, fen, moves) => game(variantNumber(variant), fen, moves),
    search: (variant, fen, moves, movetime, depth, seed) =>
      search(variantNumber(variant), fen, moves, movetime, depth, seed)
  }
  postMessage({type: "ready", version: JSON.parse(module.ccall("tobrik_version", "string", [], []))})
  while (waiting.length) answer(waiting.shift())
}, (error) => {
  postMessage({type: "failed", error: String(error)})
})
