// The page's side of the engine's workers: one answers questions about the game (always
// quickly), the other searches. A search that is no longer wanted (the game was taken back or
// started anew while the engine thought, or the player asked for the move now) is ended by
// dropping its worker. The engine is fetched and compiled once, when the page opens: every
// worker, the ones started after a dropped search too, gets the compiled module.

// Why the engine cannot start, in words for the player.
export class CannotStart extends Error {
  constructor(message) {
    super(message)
    this.name = "CannotStart"
  }
}

async function fetched(path) {
  let response
  try {
    response = await fetch(path)
  } catch (e) {
    throw new CannotStart(`${path} could not be fetched (${e.message})`)
  }
  if (!response.ok) throw new CannotStart(`${path} could not be fetched: ${response.status} ${response.statusText}`)
  return response
}

// The response with its body counted on the way: onProgress(bytes so far, bytes in all, or 0
// when the server does not say).
function counted(response, onProgress) {
  if (!onProgress || !response.body || typeof TransformStream !== "function") return response
  const total = Number(response.headers.get("Content-Length")) || 0
  let loaded = 0
  onProgress(0, total)
  const body = response.body.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      loaded += chunk.byteLength
      onProgress(loaded, total)
      controller.enqueue(chunk)
    }
  }))
  return new Response(body, {status: response.status, statusText: response.statusText, headers: response.headers})
}

// The engine's WebAssembly, compiled. As it arrives when the server gives it WebAssembly's
// type (application/wasm); from a copy of the whole file when the server does not know it.
// onProgress is told the bytes as they come.
async function compileEngine(onProgress) {
  const response = counted(await fetched("engine/tobrik.wasm"), onProgress)
  const type = (response.headers.get("Content-Type") || "").split(";")[0].trim()
  try {
    if (type === "application/wasm" && WebAssembly.compileStreaming) return await WebAssembly.compileStreaming(response)
    return await WebAssembly.compile(await response.arrayBuffer())
  } catch (e) {
    throw new CannotStart(`the engine (engine/tobrik.wasm) could not be compiled: ${e.message}`)
  }
}

// The engine's script, as an address of the page's own: the workers load it from there
// whatever type the server gave the file.
async function engineScript() {
  const text = await (await fetched("engine/tobrik.js")).text()
  return URL.createObjectURL(new Blob([text], {type: "text/javascript"}))
}

// The engine as every worker starts it: its script and its compiled module.
export async function loadEngine(onProgress) {
  if (typeof WebAssembly !== "object" || typeof Worker !== "function")
    throw new CannotStart("this browser runs no WebAssembly in a worker")
  const [script, module] = await Promise.all([engineScript(), compileEngine(onProgress)])
  return {script, module}
}

class EngineWorker {
  // A worker that starts loading at once, and starts the engine once it has come (a promise
  // of loadEngine's answer).
  constructor(engine) {
    this.worker = new Worker("worker.js")
    this.pending = new Map()
    this.nextId = 1
    this.ready = new Promise((resolve, reject) => {
      this.worker.onmessage = (event) => {
        const message = event.data
        if (message.type === "ready") {
          this.version = message.version
          resolve(message.version)
        } else if (message.type === "failed") {
          reject(new CannotStart(message.error))
        } else if (message.type === "iteration" || message.type === "progress" || message.type === "analysis") {
          const job = this.pending.get(message.id)
          if (job && job.reports[message.type]) job.reports[message.type](message.info)
        } else if (message.type === "answer") {
          const job = this.pending.get(message.id)
          this.pending.delete(message.id)
          if (job) job.resolve(message.reply)
        }
      }
      this.worker.onerror = (event) => {
        // A worker whose script did not load tells no more than that it failed.
        const error = event.message ? new Error(event.message)
          : new CannotStart("the engine's worker (worker.js) did not start: the server must send it as JavaScript")
        reject(error)
        for (const job of this.pending.values()) job.reject(error)
        this.pending.clear()
      }
    })
    this.ready.catch(() => {})  // told to whoever waits for it; no error of the page's own
    engine.then((files) => this.worker.postMessage({type: "start", ...files}), () => {})
  }

  // Asks a question; reports {iteration, progress} are told the search's reports on the way.
  ask(question, reports = {}) {
    const id = this.nextId++
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, reports})
      this.worker.postMessage({id, ...question})
    })
  }

  terminate() {
    this.worker.terminate()
    for (const job of this.pending.values()) job.reject(new Cancelled())
    this.pending.clear()
  }
}

// What a dropped search's promise is rejected with.
export class Cancelled extends Error {
  constructor() {
    super("cancelled")
    this.name = "Cancelled"
  }
}

export class Engine {
  // onProgress(bytes, total) is told the engine's download as it comes.
  constructor({onProgress} = {}) {
    this.engine = loadEngine(onProgress)
    this.rules = new EngineWorker(this.engine)
    this.searcher = new EngineWorker(this.engine)
    // A worker fails to start only when the engine did not come or the worker did not load:
    // the engine's own failure tells more.
    this.ready = this.engine.then(() => Promise.all([this.rules.ready, this.searcher.ready]).then(([version]) => version))
  }

  // The game: variant "chess" or "knightmate", the FEN it starts from, its coordinate moves.
  async game(variant, fen, moves) {
    await this.ready
    return this.rules.ask({type: "game", variant, fen, moves})
  }

  // The engine's move in the game: limits {movetime} in milliseconds, or {depth} and the most
  // it may take in movetime; with {elo} at that level (800 to 2000; 0 full strength), with
  // {clock, increment} (milliseconds) the time taken from the clock of the side to move.
  // Reports {iteration, progress} as the worker's ask takes them.
  async search(variant, fen, moves, limits, seed, reports) {
    await this.ready
    return this.searcher.ask({type: "search", variant, fen, moves, seed, ...limits}, reports)
  }

  // Analyses the position without playing: the best `lines` moves, depth after depth, each
  // finished depth told to reports.analysis, until stop() ends it (or the search can go no
  // deeper).
  async analyse(variant, fen, moves, lines, seed, reports) {
    await this.ready
    return this.searcher.ask({type: "analyse", variant, fen, moves, lines, seed}, reports)
  }

  // Ends a running search at once; its promise is rejected with Cancelled.
  stop() {
    this.searcher.terminate()
    this.searcher = new EngineWorker(this.engine)
    return this.searcher.ready
  }
}
