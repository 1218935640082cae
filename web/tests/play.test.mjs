// The page as a place to play: the levels by name and rating. Every engine move is judged
// by fairy-stockfish; screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import {after, before, describe, test} from "node:test"
import {
  Judge, START, clickMove, launch, moveList, newGame, openPage, randomSource, screenshot, serve, setStrength,
  settledBoard
} from "./support.mjs"

let server, browser, judge, page

before(async () => {
  server = await serve()
  browser = await launch()
  judge = new Judge()
  page = await openPage(browser, server.url)
})

after(async () => {
  if (browser) await browser.close()
  if (server) server.close()
  if (judge) judge.close()
})

const LEVELS = [[800, "Beginner"], [1200, "Casual"], [1600, "Club"], [2000, "Strong club"], [0, "Full strength"]]

// Plays a few moves of a game at the strength set, the player's moves picked by a generator
// of fixed seed; every move of the engine legal by the judge. The moves of the game.
async function playFewMoves(variant, human, seed, playerMoves, times = []) {
  await newGame(page, variant, human)
  const random = randomSource(seed)
  let state = await settledBoard(page)
  const engineTime = () => page.$eval("#progress", (e) => Number(e.dataset.ms))
  if (human === "b") times.push(await engineTime())
  for (let n = 0; n < playerMoves && state.state === "your-move"; n++) {
    const moves = (await moveList(page)).map((m) => m.uci)
    const legal = await judge.legalMoves(variant, START, moves)
    await clickMove(page, legal[random(legal.length)])
    await page.waitForFunction((k) => document.querySelectorAll("#moves .move[data-uci]").length >= k &&
      ["your-move", "over"].includes(document.getElementById("status").dataset.state), {timeout: 30000}, moves.length + 2)
    state = await settledBoard(page)
    times.push(await engineTime())
  }
  assert.notEqual(state.state, "error", state.text)
  const moves = (await moveList(page)).map((m) => m.uci)
  const startsWhite = true
  for (let i = 0; i < moves.length; i++) {
    if (((i % 2 === 0) === startsWhite ? "w" : "b") === human) continue
    const legal = await judge.legalMoves(variant, START, moves.slice(0, i))
    assert.ok(legal.includes(moves[i]), `${variant}: the engine's move ${moves[i]} (half-move ${i + 1}) is legal`)
  }
  return moves
}

// Sets the clock for the next game: "3+2" and so on, "" for none.
const setClock = (control) => page.select("#time-control", control)

describe("levels by name and rating", {timeout: 300000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: every level plays legal moves, and the PGN names it`, async () => {
      for (const [elo, name] of LEVELS) {
        await setStrength(page, {movetime: 0.5, level: elo})
        await setClock("")
        const moves = await playFewMoves(variant, human, elo + 1, 3)
        assert.ok(moves.length >= 6, `${name}: a game of ${moves.length} half-moves`)
        const pgn = await page.$eval("#pgn", (e) => e.value)
        const engineSide = human === "w" ? "Black" : "White"
        assert.match(pgn, new RegExp(`\\[${engineSide} "Tobrik [^"]* \\(${name}\\)"\\]`), pgn)
        if (elo) assert.match(pgn, new RegExp(`\\[${engineSide}Elo "${elo}"\\]`), pgn)
        else assert.doesNotMatch(pgn, /Elo "/, pgn)
        const line = await page.$eval("#progress", (e) => e.textContent)
        if (elo) assert.match(line, new RegExp(`at ${name} \\(${elo}\\)`), line)
        if (elo === 1600) await screenshot(page, `level-${variant}.png`)
      }
    })
  }
})

// What the clocks show: each side's milliseconds, its name and whether it runs.
const clocks = () => page.$$eval(".clock", (es) => Object.fromEntries(es.map((e) =>
  [e.dataset.side, {ms: Number(e.dataset.ms), running: e.dataset.running === "true", text: e.textContent,
    place: e.id}])))

// Sets the running clock of the side to move to ms milliseconds (the page keeps the game in
// window.tobrikGame for the tests).
const shortenClock = (ms) => page.evaluate((ms) => {
  const c = window.tobrikGame.clock
  c.left[c.running] = ms
  c.since = performance.now()
}, ms)

describe("clocks", {timeout: 300000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: 3 min + 2 s, each clock runs on its turn, the engine takes its time from its own`, async () => {
      await setStrength(page, {movetime: 1, level: 0})
      await setClock("3+2")
      const times = []
      const moves = await playFewMoves(variant, human, 3, 3, times)
      const shown = await clocks()
      const engine = human === "w" ? "b" : "w"
      assert.equal(shown[human].place, "clock-bottom")
      assert.match(shown[human].text, /you/)
      assert.match(shown[engine].text, /Tobrik/)
      // The player is to move: the player's clock runs, the engine's stands.
      assert.equal(shown[human].running, true)
      assert.equal(shown[engine].running, false)
      const engineMoves = moves.filter((m, i) => ((i % 2 === 0) ? "w" : "b") === engine).length
      const playerMoves = moves.length - engineMoves
      assert.equal(times.length, engineMoves)
      // tobrik-uci's plan for 3 min + 2 s: no move past 7/4 of (180 s / 50 + 3/4 of 2 s).
      for (const ms of times) assert.ok(ms <= 8925 + 500, `an engine move of ${ms} ms`)
      // Each clock lost at least the time its side took, and got its increments.
      const spent = times.reduce((a, b) => a + b, 0)
      assert.ok(shown[engine].ms <= 180000 + 2000 * engineMoves - spent, JSON.stringify(shown))
      assert.ok(shown[engine].ms > 150000, JSON.stringify(shown))
      assert.ok(shown[human].ms < 180000 + 2000 * playerMoves, JSON.stringify(shown))
      assert.match(await page.$eval("#pgn", (e) => e.value), /\[TimeControl "180\+2"\]/)
      await screenshot(page, `clocks-${variant}.png`)
      // The player's clock runs out: a loss on time.
      await shortenClock(400)
      await page.waitForFunction(() => document.getElementById("status").dataset.state === "over", {timeout: 10000})
      const status = await page.$eval("#status", (e) => ({text: e.textContent, result: e.dataset.result}))
      const lost = human === "w" ? "White" : "Black"
      assert.match(status.text, new RegExp(`${lost} lost on time`))
      assert.equal(status.result, human === "w" ? "0-1" : "1-0")
      assert.equal((await clocks())[human].ms, 0)
      const pgn = await page.$eval("#pgn", (e) => e.value)
      assert.match(pgn, /\[Termination "time forfeit"\]/)
      assert.match(pgn, new RegExp(`\\[Result "${status.result}"\\]`))
      if (variant === "chess") await screenshot(page, "lost-on-time.png")
    })
  }

  test("a flag against a lone king is a draw", async () => {
    await setClock("5+0")
    await page.select("#variant", "chess")
    await page.select("#colour", "w")
    await page.$eval("#fen-input", (e) => { e.value = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1" })
    await page.click("#setup")
    await page.waitForFunction(() => document.getElementById("status").dataset.state === "your-move" &&
      window.tobrikGame.clock && window.tobrikGame.clock.running === "w", {timeout: 10000})
    await shortenClock(300)
    await page.waitForFunction(() => document.getElementById("status").dataset.state === "over", {timeout: 10000})
    assert.match(await page.$eval("#status", (e) => e.textContent), /White ran out of time, but Black has no pieces to mate with: a draw/)
    await setClock("")
  })
})
