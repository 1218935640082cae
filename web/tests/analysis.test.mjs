// Analysis mode (the engine's three best lines for the position on the board, deeper until
// stopped, for a game in progress, after its end and for a pasted PGN), a game loaded from
// its PGN, and the page started and played with its server gone (the service worker's copy).
// Screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import {after, before, describe, test} from "node:test"
import {
  clickMove, closeSession, moveList, newGame, openPage, openSession, screenshot, serve, setStrength,
  settledBoard, sleep, START
} from "./support.mjs"

const session = {}
let server, browser, judge, page

before(async () => ({server, browser, judge, page} = await openSession(session)))
after(() => closeSession(session))

// The analysis as the page shows it: its depth, the FEN analysed and its lines.
const analysisShown = () => page.$eval("#analysis-lines", (list) => ({depth: Number(list.dataset.depth), fen: list.dataset.fen,
  lines: [...list.children].map((li) => ({pv: li.dataset.pv.split(" "), score: Number(li.dataset.score), text: li.textContent}))}))

// Waits for a depth of the analysis of the position with this FEN, with this many lines.
async function analysedTo(fen, depth, lines = 3) {
  await page.waitForFunction((fen, depth, lines) => {
    const list = document.getElementById("analysis-lines")
    return list.dataset.fen === fen && Number(list.dataset.depth) >= depth && list.children.length === lines
  }, {timeout: 120000}, fen, depth, lines)
  return analysisShown()
}

// Every line is legal move by move by the judge, the lines begin with different moves, and
// they come best first for the side to move.
async function checkLines(variant, startFen, moves, shown, whiteToMove) {
  const firsts = new Set(shown.lines.map((l) => l.pv[0]))
  assert.equal(firsts.size, shown.lines.length, JSON.stringify(shown.lines))
  for (const line of shown.lines) {
    for (let i = 0; i < Math.min(line.pv.length, 6); i++) {
      const legal = await judge.legalMoves(variant, startFen, [...moves, ...line.pv.slice(0, i)])
      assert.ok(legal.includes(line.pv[i]), `${variant}: ${line.pv[i]} of the line ${line.text} is legal`)
    }
  }
  const scores = shown.lines.map((l) => (whiteToMove ? l.score : -l.score))
  for (let i = 1; i < scores.length; i++) assert.ok(scores[i] <= scores[i - 1], JSON.stringify(shown.lines))
}

const state = () => page.$eval("#status", (e) => e.dataset.state)

describe("analysis of a game in progress", {timeout: 600000}, () => {
  for (const variant of ["chess", "knightmate"]) {
    test(`three best lines until stopped, the engine not playing meanwhile (${variant})`, async () => {
      await setStrength(page, {movetime: 0.1})
      await newGame(page, variant, "w")
      await settledBoard(page)
      await clickMove(page, "e2e4")
      await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 2, {timeout: 30000})
      await settledBoard(page)
      const moves = (await moveList(page)).map((m) => m.uci)
      const fen = await page.$eval("#fen", (e) => e.value)
      await page.click("#analyse")
      const shown = await analysedTo(fen, 5)
      assert.equal(await state(), "analysing")
      await checkLines(variant, START, moves, shown, true)
      assert.equal((await moveList(page)).length, 2, "the engine plays no move while it analyses")
      // A position shown from the move list is analysed in its place (Black to move there).
      await page.click('#moves .move[data-ply="1"]')
      const viewFen = (await judge.describe(variant, START, moves.slice(0, 1))).fen.split(" ").slice(0, 4).join(" ")
      await page.waitForFunction((f) => document.getElementById("analysis-lines").dataset.fen.startsWith(f + " "), {timeout: 30000}, viewFen)
      const earlier = await analysedTo(await page.$eval("#analysis-lines", (e) => e.dataset.fen), 4)
      await checkLines(variant, START, moves.slice(0, 1), earlier, false)
      await page.click("#back-to-game")
      await analysedTo(fen, 4)
      await screenshot(page, `analysis-${variant}.png`)
      // Stopped, it goes no deeper, and the game goes on.
      await page.click("#analyse")
      assert.equal(await page.$eval("#analyse", (e) => e.textContent), "Analyse")
      const stopped = await analysisShown()
      await sleep(1500)
      assert.deepEqual(await analysisShown(), stopped)
      assert.equal((await settledBoard(page)).state, "your-move")
      await clickMove(page, "d2d4")
      await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 4, {timeout: 30000})
      assert.equal((await settledBoard(page)).state, "your-move")
      assert.deepEqual(page.errors, [])
    })
  }

  test("the analysis fits a phone's width", async () => {
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2})
    try {
      await newGame(page, "chess", "w")
      const fen = (await settledBoard(page)) && await page.$eval("#fen", (e) => e.value)
      await page.click("#analyse")
      await analysedTo(fen, 5)
      const width = await page.evaluate(() => document.documentElement.scrollWidth)
      assert.ok(width <= 390, `the page is ${width} px wide`)
      await page.$eval("#analysis-panel", (e) => e.scrollIntoView())
      await screenshot(page, "analysis-phone.png")
      await page.click("#analyse")
    } finally {
      await page.setViewport({width: 1200, height: 920})
    }
  })
})

// Loads the PGN as a player pastes it.
async function loadPgn(text) {
  await page.$eval("#pgn-input", (e, t) => { e.value = t }, text)
  await page.click("#load-pgn")
}

describe("a game from its PGN, analysed", {timeout: 300000}, () => {
  test("a PGN with comments and variations, analysed after its mate and before it", async () => {
    await loadPgn('[Event "Casual game"]\n[White "A"]\n[Black "B"]\n\n1. e4 {the king\'s pawn} e5 2. Bc4 (2. Nf3 Nc6 (2... d6)) ' +
      "Nc6 $1 3. Qh5 Nf6?? 4. Qxf7# 1-0\n")
    await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 7, {timeout: 30000})
    const over = await settledBoard(page)
    assert.equal(over.state, "over")
    assert.equal(over.reason, "checkmate")
    assert.deepEqual((await moveList(page)).map((m) => m.san), ["e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7#"])
    await page.click("#analyse")
    await page.waitForFunction(() => /^Nothing to analyse/.test(document.getElementById("analysis-status").textContent))
    // The position before the mate: the mate in one comes first.
    await page.click('#moves .move[data-ply="6"]')
    await page.waitForFunction(() => {
      const first = document.querySelector("#analysis-lines li")
      return first && first.dataset.pv.startsWith("h5f7") && first.textContent.startsWith("#1")
    }, {timeout: 60000})
    await page.click("#analyse")
    await page.click("#back-to-game")
  })

  test("a move that is not legal is named, and the game stays", async () => {
    const before = await moveList(page)
    await loadPgn("1. e4 e5 2. Ke3 Nc6")
    await page.waitForFunction(() => document.getElementById("pgn-error").textContent !== "")
    assert.equal(await page.$eval("#pgn-error", (e) => e.textContent), "Not loaded: Ke3 (move 2.) is not a legal move there.")
    assert.deepEqual(await moveList(page), before)
    await loadPgn('[Variant "Crazyhouse"]\n1. e4')
    await page.waitForFunction(() => /Crazyhouse is not one/.test(document.getElementById("pgn-error").textContent))
  })

  for (const variant of ["chess", "knightmate"]) {
    test(`the page's own PGN loads again in the other variant's page and is analysed (${variant})`, async () => {
      await setStrength(page, {movetime: 0.1})
      await newGame(page, variant, "w")
      await settledBoard(page)
      for (const uci of ["e2e4", "d2d4"]) {
        const n = (await moveList(page)).length
        await clickMove(page, uci)
        await page.waitForFunction((k) => document.querySelectorAll("#moves .move[data-uci]").length === k, {timeout: 30000}, n + 2)
        await settledBoard(page)
      }
      const played = await moveList(page)
      const text = await page.$eval("#pgn", (e) => e.value)
      await newGame(page, variant === "chess" ? "knightmate" : "chess", "b")
      await settledBoard(page)
      await loadPgn(text)
      await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length === n, {timeout: 30000}, played.length)
      assert.equal((await settledBoard(page)).state, "your-move")
      assert.deepEqual(await moveList(page), played)
      assert.equal(await page.$eval("#variant", (e) => e.value), variant)
      const fen = await page.$eval("#fen", (e) => e.value)
      await page.click("#analyse")
      await checkLines(variant, START, played.map((m) => m.uci), await analysedTo(fen, 4), true)
      await page.click("#analyse")
      assert.deepEqual(page.errors, [])
    })
  }
})

describe("a pasted FEN, analysed", {timeout: 300000}, () => {
  // The player on the side to move, so that the engine does not move first.
  for (const [variant, fen, lines] of [
    ["chess", "k7/8/8/8/8/8/8/1R5K b - - 0 1", 1],
    ["knightmate", "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq - 0 1", 3]]) {
    test(`${variant}: ${lines === 1 ? "a position with one legal move shows one line" : "three lines, each legal"}`, async () => {
      await page.select("#variant", variant)
      await page.select("#colour", fen.split(" ")[1])
      await page.$eval("#fen-input", (e, f) => { e.value = f }, fen)
      await page.click("#setup")
      await page.waitForFunction((f) => document.getElementById("status").dataset.state === "your-move" &&
        document.getElementById("fen").value.split(" ")[1] === f.split(" ")[1] &&
        document.querySelectorAll("#moves .move[data-uci]").length === 0, {timeout: 30000}, fen)
      const shownFen = await page.$eval("#fen", (e) => e.value)
      await page.click("#analyse")
      const shown = await analysedTo(shownFen, 4, lines)
      await checkLines(variant, fen, [], shown, fen.split(" ")[1] === "w")
      if (lines === 1) {
        assert.equal(shown.lines[0].pv[0], "a8a7")
        assert.match(await page.$eval("#analysis-status", (e) => e.textContent), /\(one legal move\)/)
      }
      // Stopped, the game goes on: the page draws the player's turn once the engine's worker
      // has answered for the position.
      await page.click("#analyse")
      await page.waitForFunction(() => document.getElementById("status").dataset.state === "your-move", {timeout: 10000})
      assert.equal(await page.$eval("#status", (e) => e.dataset.state), "your-move")
    })
  }
})

// Waits until the board draws its pieces from the variant's own set: the sprite the board
// fetched is in the page (an empty one when the request failed) and holds every piece shown.
async function piecesDrawn(page, variant) {
  const title = variant === "knightmate" ? /Knightmate pieces/ : /chess pieces/
  await page.waitForFunction((source) => {
    const sprite = document.getElementById("cm-chessboard-sprite")
    const uses = [...document.querySelectorAll("#board .pieces use")]
    return sprite && new RegExp(source).test(sprite.querySelector("title")?.textContent || "") && uses.length > 0 &&
      uses.every((use) => sprite.querySelector(use.getAttribute("href")))
  }, {timeout: 10000}, title.source)
}

describe("play offline", {timeout: 300000}, () => {
  test("after a first visit in normal chess the page starts and plays with its server gone, in both variants and with their pieces", async () => {
    const own = await serve()
    const context = await browser.createBrowserContext()
    let closed = false
    try {
      const offline = await openPage(context, own.url)
      await offline.waitForSelector("body[data-offline=kept]", {timeout: 60000})
      assert.match(await offline.$eval('link[rel="manifest"]', (e) => e.href), /manifest\.webmanifest$/)
      own.close()
      closed = true
      await assert.rejects(fetch(own.url), "the server is gone")
      // Every request of the page offline is answered from the copy kept.
      const failed = []
      offline.on("requestfailed", (r) => failed.push(`${r.url()} ${r.failure()?.errorText}`))
      for (const variant of ["knightmate", "chess"]) {
        const response = await offline.reload({waitUntil: "load"})
        assert.ok(response.fromServiceWorker(), "the page came from the service worker")
        await offline.waitForSelector("body[data-ready=true]", {timeout: 60000})
        await setStrength(offline, {movetime: 0.1})
        await newGame(offline, variant, "w")
        await settledBoard(offline)
        await piecesDrawn(offline, variant)
        await clickMove(offline, "e2e4")
        await offline.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 2, {timeout: 30000})
        assert.equal((await settledBoard(offline)).state, "your-move")
        const moves = (await moveList(offline)).map((m) => m.uci)
        assert.ok((await judge.legalMoves(variant, START, moves.slice(0, 1))).includes(moves[1]))
        if (variant === "chess") await screenshot(offline, "offline.png")
      }
      assert.deepEqual(failed, [])
      // Errors of the requests the first load made before the server went are none.
      assert.deepEqual(offline.errors.filter((e) => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(e)), [])
    } finally {
      if (!closed) own.close()
      await context.close()
    }
  })
})
