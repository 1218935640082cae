// The page's side of the engine's workers: one answers questions about the game (always
// quickly), the other searches. A search that is no longer wanted (the game was taken back or
// started anew while the engine thought) is ended by dropping its worker.

class EngineWorker {
  constructor() {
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
          reject(new Error(message.error))
        } else if (message.type === "iteration") {
          const job = this.pending.get(message.id)
          if (job && job.onIteration) job.onIteration(message.info)
        } else if (message.type === "answer") {
          const job = this.pending.get(message.id)
          this.pending.delete(message.id)
          if (job) job.resolve(message.reply)
        }
      }
      this.worker.onerror = (event) => {
        reject(new Error(event.message || "the engine could not be loaded"))
        for (const job of this.pending.values()) job.reject(new Error(event.message || "engine error"))
        this.pending.clear()
      }
    })
  }

  ask(question, onIteration = null) {
    const id = this.nextId++
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, onIteration})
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
  constructor() {
    this.rules = new EngineWorker()
    this.searcher = new EngineWorker()
    this.ready = Promise.all([this.rules.ready, this.searcher.ready]).then(([version]) => version)
  }

  // The game: variant "chess" or "knightmate", the FEN it starts from, its coordinate moves.
  game(variant, fen, moves) {
    return this.rules.ask({type: "game", variant, fen, moves})
  }

  // The engine's move in the game: limits {movetime} in milliseconds or {depth}.
  search(variant, fen, moves, limits, seed, onIteration) {
    return this.searcher.ask({type: "search", variant, fen, moves, seed, ...limits}, onIteration)
  }

  // Ends a running search at once; its promise is rejected with Cancelled.
  stop() {
    this.searcher.terminate()
    this.searcher = new EngineWorker()
    return this.searcher.ready
  }
}
