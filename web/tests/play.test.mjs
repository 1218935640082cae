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
async function playFewMoves(variant, human, seed, playerMoves) {
  await newGame(page, variant, human)
  const random = randomSource(seed)
  let state = await settledBoard(page)
  for (let n = 0; n < playerMoves && state.state === "your-move"; n++) {
    const moves = (await moveList(page)).map((m) => m.uci)
    const legal = await judge.legalMoves(variant, START, moves)
    await clickMove(page, legal[random(legal.length)])
    await page.waitForFunction((k) => document.querySelectorAll("#moves .move[data-uci]").length >= k &&
      ["your-move", "over"].includes(document.getElementById("status").dataset.state), {timeout: 30000}, moves.length + 2)
    state = await settledBoard(page)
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

describe("levels by name and rating", {timeout: 300000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: every level plays legal moves, and the PGN names it`, async () => {
      for (const [elo, name] of LEVELS) {
        await setStrength(page, {movetime: 0.5, level: elo})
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
