// What the browser tests share: the page served on 127.0.0.1 by a plain static server,
// Debian's chromium driven by puppeteer-core, an independent judge of the rules
// (fairy-stockfish), and the page read and clicked as a person would.
import {execFileSync, spawn} from "node:child_process"
import {accessSync, constants, mkdirSync, mkdtempSync, readFile, rmSync} from "node:fs"
import {createServer} from "node:http"
import {tmpdir} from "node:os"
import path from "node:path"
import {createInterface} from "node:readline"
import {fileURLToPath} from "node:url"
import puppeteer from "puppeteer-core"

const here = path.dirname(fileURLToPath(import.meta.url))
export const root = path.resolve(here, "../..")
export const buildDir = path.join(root, "build-web")
export const site = path.join(buildDir, "web", "site")
export const screenshots = path.join(buildDir, "screenshots")

export const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

// The first program of that name on the path.
export function onPath(name) {
  for (const dir of (process.env.PATH || "").split(":")) {
    const file = path.join(dir || ".", name)
    try {
      accessSync(file, constants.X_OK)
      return file
    } catch {
      // not here
    }
  }
  return null
}

// Serves the built page with python's http.server on a free port of 127.0.0.1.
export async function serve() {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site],
    {stdio: ["ignore", "pipe", "pipe"]})
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the static server did not start")), 10000)
    createInterface({input: server.stdout}).on("line", (line) => {
      const m = /port (\d+)/.exec(line)
      if (m) {
        clearTimeout(timer)
        resolve(Number(m[1]))
      }
    })
    server.on("exit", (code) => reject(new Error("the static server ended: " + code)))
  })
  server.stderr.resume()
  return {url: `http://127.0.0.1:${port}/`, close: () => server.kill()}
}

// Serves the built page on a free port of 127.0.0.1 with the content type typeOf(path) gives
// each file (a server that does not know the types of the page's files); a file typeOf gives
// no type is not found.
export async function serveWithTypes(typeOf) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/\/$/, "/index.html")
    const file = path.join(site, path.normalize(name))
    if (!file.startsWith(site)) {
      response.writeHead(404).end()
      return
    }
    const type = typeOf(name)
    readFile(file, (error, data) => {
      if (error || !type) response.writeHead(404).end()
      else response.writeHead(200, {"Content-Type": type}).end(data)
    })
  })
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve))
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()}
}

// Headless chromium with a profile of its own, away from the network.
export async function launch() {
  const executablePath = onPath("chromium")
  if (!executablePath) throw new Error("chromium is not on the path")
  const profile = mkdtempSync(path.join(tmpdir(), "tobrik-chromium-"))
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${profile}`]
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox")
  const browser = await puppeteer.launch({executablePath, headless: true, args, protocolTimeout: 120000})
  const close = browser.close.bind(browser)
  browser.close = async () => {
    await close()
    rmSync(profile, {recursive: true, force: true})
  }
  return browser
}

// fairy-stockfish over UCI: the legal moves of a position and its FEN.
export class Judge {
  constructor() {
    this.process = spawn("/usr/games/fairy-stockfish", [], {stdio: ["pipe", "pipe", "ignore"]})
    this.lines = []
    this.waiters = []
    createInterface({input: this.process.stdout}).on("line", (line) => {
      this.lines.push(line)
      this.wake()
    })
    this.variant = null
  }

  wake() {
    for (const w of this.waiters.splice(0)) w()
  }

  send(text) {
    this.process.stdin.write(text + "\n")
  }

  // The lines up to and including the first that passes the test.
  async until(test) {
    const out = []
    for (;;) {
      while (this.lines.length) {
        const line = this.lines.shift()
        out.push(line)
        if (test(line)) return out
      }
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("fairy-stockfish did not answer")), 20000)
        this.waiters.push(() => { clearTimeout(timer); resolve() })
      })
    }
  }

  async setPosition(variant, fen, moves) {
    if (this.variant !== variant) {
      this.send(`setoption name UCI_Variant value ${variant === "knightmate" ? "knightmate" : "chess"}`)
      this.variant = variant
    }
    this.send("isready")
    await this.until((l) => l === "readyok")
    // fairy-stockfish's Knightmate knows the king-stepping piece as M only.
    if (variant === "knightmate") {
      const [placement, ...rest] = fen.split(" ")
      fen = [placement.replace(/N/g, "M").replace(/n/g, "m"), ...rest].join(" ")
    }
    this.send(`position fen ${fen}${moves.length ? " moves " + moves.join(" ") : ""}`)
  }

  async legalMoves(variant, fen, moves) {
    await this.setPosition(variant, fen, moves)
    this.send("go perft 1")
    const out = await this.until((l) => l.startsWith("Nodes searched"))
    return out.map((l) => /^([a-h][1-8][a-h][1-8][a-z]?): 1$/.exec(l)).filter((m) => m).map((m) => m[1])
  }

  // The FEN of the position and whether the side to move is in check.
  async describe(variant, fen, moves) {
    await this.setPosition(variant, fen, moves)
    this.send("d")
    const out = await this.until((l) => l.startsWith("Checkers:"))
    const fenLine = out.find((l) => l.startsWith("Fen: "))
    return {fen: fenLine.slice(5), check: out[out.length - 1].trim() !== "Checkers:"}
  }

  close() {
    this.send("quit")
    this.process.stdin.end()
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// What a file of browser tests sets up before its tests: a server of the site, a browser, the
// judge and a page open on the site, each written into session as it comes.
export async function openSession(session) {
  session.server = await serve()
  session.browser = await launch()
  session.judge = new Judge()
  session.page = await openPage(session.browser, session.server.url)
  return session
}

// Takes down what openSession set up, as far as it got.
export async function closeSession(session) {
  if (session.browser) await session.browser.close()
  if (session.server) session.server.close()
  if (session.judge) session.judge.close()
}

// Starts a game from a FEN with the player on colour ("w" or "b") and waits until the page
// has taken it (its PGN is another) or refused the text: the page asks its engine about the
// text first, so nothing after reads the last game's page.
export async function setUpGame(page, variant, colour, fen) {
  const pgnBefore = await page.$eval("#pgn", (e) => e.value)
  await page.select("#variant", variant)
  await page.select("#colour", colour)
  await page.$eval("#fen-input", (e, v) => { e.value = v }, fen)
  await page.click("#setup")
  await page.waitForFunction((before) => document.getElementById("pgn").value !== before ||
    document.getElementById("fen-error").textContent !== "", {timeout: 30000}, pgnBefore)
}

// A page of the served site, its errors kept for the test to look at.
export async function openPage(browser, url, before = null) {
  const page = await browser.newPage()
  if (before) await before(page)
  await page.setViewport({width: 1200, height: 920})
  page.errors = []
  page.on("pageerror", (e) => page.errors.push(e.message))
  page.on("console", (m) => { if (m.type() === "error") page.errors.push(m.text()) })
  page.on("response", (r) => { if (r.status() >= 400) page.errors.push(`${r.status()} ${r.url()}`) })
  await page.goto(url, {waitUntil: "load"})
  await page.waitForSelector("body[data-ready=true]", {timeout: 30000})
  return page
}

export async function clickSquare(page, square) {
  // The board draws its squares anew when it turns; the square is looked up as it stands,
  // and brought into sight (a field lower on the page may have scrolled it away).
  const centre = await page.waitForFunction((s) => {
    const e = document.querySelector(`#board .board [data-square="${s}"]`)
    if (e) e.scrollIntoView({block: "nearest"})
    const r = e && e.getBoundingClientRect()
    return r && r.width > 0 ? {x: r.x + r.width / 2, y: r.y + r.height / 2} : null
  }, {timeout: 5000}, square)
  const {x, y} = await centre.jsonValue()
  await page.mouse.click(x, y)
}

async function squareCentre(page, square) {
  return page.$eval(`#board .board [data-square="${square}"]`, (e) => {
    const r = e.getBoundingClientRect()
    return {x: r.x + r.width / 2, y: r.y + r.height / 2}
  })
}

// Plays a move by dragging its piece to the square, the mouse held down on the way.
export async function dragMove(page, uci) {
  const from = await squareCentre(page, uci.slice(0, 2)), to = await squareCentre(page, uci.slice(2, 4))
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, {steps: 4})
  await page.mouse.move(to.x, to.y, {steps: 4})
  await page.mouse.up()
}

// Plays a coordinate move on the board by clicking its two squares (and the piece in the
// promotion dialog).
export async function clickMove(page, uci) {
  await clickSquare(page, uci.slice(0, 2))
  await clickSquare(page, uci.slice(2, 4))
  if (uci.length === 5) {
    const letter = uci[4] === "m" ? "n" : uci[4]
    const button = await page.waitForSelector(`.promotion-dialog-button[data-piece$="${letter}"]`, {timeout: 5000})
    const box = await button.boundingBox()
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
  }
}

// Waits until the page has the game's state settled: the player to move, or the game over.
export async function settled(page, timeout = 30000) {
  await page.waitForFunction(() => ["your-move", "over", "error"].includes(document.getElementById("status").dataset.state),
    {timeout})
  return status(page)
}

// Settled, and the board done moving its pieces to the position the page's FEN names: a
// person sees the move before making the next one.
export async function settledBoard(page, timeout = 30000) {
  const state = await settled(page, timeout)
  await page.waitForFunction(() => document.getElementById("board").dataset.drawn === document.getElementById("fen").value,
    {timeout: 5000}).catch(() => {})
  const fen = await page.$eval("#fen", (e) => e.value)
  const placement = fen.split(" ")[0].replace(/m/g, "n").replace(/M/g, "N")
  if (await boardShows(page, placement) !== placement) throw new Error("the board does not show " + fen)
  return state
}

export async function status(page) {
  return page.$eval("#status", (e) => ({state: e.dataset.state, result: e.dataset.result, reason: e.dataset.reason,
    text: e.textContent}))
}

// The moves of the move list: coordinates and SAN.
export async function moveList(page) {
  return page.$$eval("#moves .move[data-uci]", (spans) => spans.map((s) => ({uci: s.dataset.uci, san: s.textContent})))
}

// The placement the board shows, as the first field of a FEN (with the board's own letters:
// N for the king-stepping piece in either variant).
export async function shownPlacement(page) {
  return page.$$eval("#board .pieces g[data-piece][data-square]", (pieces) => {
    const squares = {}
    for (const p of pieces) {
      const name = p.dataset.piece
      squares[p.dataset.square] = name[0] === "w" ? name[1].toUpperCase() : name[1]
    }
    const ranks = []
    for (let rank = 8; rank >= 1; rank--) {
      let text = ""
      let empty = 0
      for (const file of "abcdefgh") {
        const piece = squares[file + rank]
        if (!piece) { empty++; continue }
        if (empty) text += empty
        empty = 0
        text += piece
      }
      ranks.push(text + (empty ? empty : ""))
    }
    return ranks.join("/")
  })
}

// Waits until the board shows the placement (the pieces move with a short animation).
export async function boardShows(page, placement, timeout = 5000) {
  const end = Date.now() + timeout
  let shown
  while (Date.now() < end) {
    shown = await shownPlacement(page)
    if (shown === placement) return shown
    await sleep(50)
  }
  return shown
}

export async function screenshot(page, name) {
  mkdirSync(screenshots, {recursive: true})
  const file = path.join(screenshots, name)
  await page.screenshot({path: file})
  return file
}

// A small generator of fixed seed, so that the player's moves are the same in every run.
export function randomSource(seed) {
  let state = seed >>> 0
  return (n) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0
    return (state >>> 8) % n
  }
}

// The engine's strength: a level (its rating, 0 for full strength, which it is unless told)
// and a time per move or a depth.
export async function setStrength(page, {movetime, depth, level = 0}) {
  await page.select("#level", String(level))
  if (depth) {
    await page.click("#limit-depth")
    await page.$eval("#depth", (e, v) => { e.value = String(v) }, depth)
  } else {
    await page.click("#limit-time")
    await page.$eval("#movetime", (e, v) => { e.value = String(v) }, movetime)
  }
}

export async function newGame(page, variant, colour) {
  await page.select("#variant", variant)
  await page.select("#colour", colour)
  await page.click("#new-game")
}

// The positions of tobrik-bench (tools/bench.cpp), which the native program searches with
// cleared tables and random seed 12345: at depth 4 they take 150323 nodes in all.
export const BENCH = [
  ["chess", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"],
  ["chess", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"],
  ["chess", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -"],
  ["chess", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"],
  ["chess", "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - -"],
  ["knightmate", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"],
  ["knightmate", "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -"],
  ["knightmate", "rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -"],
  ["knightmate", "8/3n4/2k5/8/3P4/2N2K2/8/8 w - -"]
]
export const BENCH_SEED = 12345

// Searches the bench positions to a depth with the page's own engine, in its searching worker
// (no time cap: the depth alone bounds them); the replies of the engine, one per position.
// The node total of the native build's modern bench (build/tobrik-bench --modern DEPTH), the
// search the page plays.
export function nativeBench(depth) {
  const bench = path.join(root, "build", "tobrik-bench")
  accessSync(bench, constants.X_OK)
  const out = execFileSync(bench, ["--modern", String(depth)], {encoding: "utf8"})
  return Number(/bench: (\d+) nodes/.exec(out)[1])
}

export async function benchInBrowser(page, depth) {
  return page.evaluate(async (positions, depth, seed) => {
    const replies = []
    for (const [variant, fen] of positions) replies.push(await window.tobrikEngine.search(variant, fen, [], {depth}, seed, {}))
    return replies
  }, BENCH, depth, BENCH_SEED)
}
