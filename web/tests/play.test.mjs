// The page as a place to play: levels by name and rating, clocks, resigning and draw offers,
// the evaluation bar and the score graph, the hint, going back through the game, the game
// kept across a reload, sound and the loading bar, and a phone's screen. The engine's moves
// are judged by fairy-stockfish; screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import path from "node:path"
import {after, before, describe, test} from "node:test"
import {
  boardShows, clickMove, closeSession, moveList, newGame, openSession, randomSource, screenshot, screenshots,
  setStrength, settledBoard, setUpGame, START
} from "./support.mjs"

const session = {}
let server, browser, judge, page

before(async () => ({server, browser, judge, page} = await openSession(session)))
after(() => closeSession(session))

// Plays a move by clicking it, the board first brought into sight (a click on a button below
// it, or a phone's screen, can scroll it away).
async function clickOnBoard(uci) {
  await page.$eval("#board", (e) => e.scrollIntoView({block: "nearest"}))
  await clickMove(page, uci)
}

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
    await clickOnBoard(legal[random(legal.length)])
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
      // A take-back lifts the flag and gives both clocks the times they had at that position.
      // Until the engine has answered for the shorter game, the status still shows the loss:
      // wait for the move list to shrink before reading it.
      const kept = await page.evaluate(() => window.tobrikGame.clock.at.map((t) => ({...t})))
      const before = (await moveList(page)).length
      await page.click("#takeback")
      await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length < n, {timeout: 10000}, before)
      const back = await settledBoard(page)
      assert.equal(back.state, "your-move")
      const length = (await moveList(page)).length
      const after = await clocks()
      assert.equal(after[human].running, true)
      assert.ok(after[human].ms <= kept[length][human] && after[human].ms > kept[length][human] - 30000, JSON.stringify({after, kept}))
      assert.equal(after[engine].ms, Math.round(kept[length][engine]))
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

// Sets up a FEN in a variant, the player on a side, and waits until the player is to move.
async function setUpFen(variant, colour, fen) {
  await setUpGame(page, variant, colour, fen)
  await page.waitForFunction((f, c) => document.getElementById("status").dataset.state === "your-move" &&
    document.querySelectorAll("#moves .move[data-uci]").length === (f.split(" ")[1] === c ? 0 : 1) &&
    document.getElementById("pgn").value.includes(f.split(" ")[0]), {timeout: 30000}, fen, colour)
  // The board done drawing the position before it is clicked.
  await settledBoard(page)
}

describe("resign, a draw offered, the evaluation bar", {timeout: 300000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: the player resigns; a draw offered in the opening is declined`, async () => {
      await setStrength(page, {movetime: 0.2, level: 1600})
      await setClock("")
      const moves = await playFewMoves(variant, human, 9, variant === "chess" ? 4 : 2)
      assert.equal(await page.$eval("#graph-panel", (e) => e.hidden), true, "no graph while the game goes on")
      // The bar shows the engine's score of the position, from White's side.
      const bar = await page.$eval("#eval-bar", (e) => ({score: e.dataset.score, text: e.textContent.trim()}))
      assert.match(bar.score, /^-?\d+$/)
      assert.match(bar.text, /^[+-]?\d+\.\d\d$|mates$/)
      await page.click("#offer-draw")
      assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /declines: the game is still in its opening/)
      assert.equal((await page.$eval("#status", (e) => e.dataset.state)), "your-move")
      await page.click("#resign")
      const status = await page.$eval("#status", (e) => ({text: e.textContent, result: e.dataset.result}))
      assert.equal(status.result, human === "w" ? "0-1" : "1-0")
      assert.match(status.text, new RegExp(`${human === "w" ? "White" : "Black"} resigned`))
      assert.match(await page.$eval("#pgn", (e) => e.value), /\[Termination "resignation"\]/)
      assert.equal(await page.$eval("#resign", (e) => e.disabled), true)
      // The game is over: the score graph has a point for each of the engine's moves.
      const engineMoves = moves.filter((m, i) => ((i % 2 === 0) ? "w" : "b") !== human).length
      assert.equal(await page.$eval("#graph-panel", (e) => e.hidden), false)
      assert.equal(await page.$$eval("#graph circle.point", (c) => c.length), engineMoves)
      if (variant === "chess") {
        await screenshot(page, "resigned.png")
        await (await page.$("#graph-panel")).screenshot({path: path.join(screenshots, "score-graph.png")})
      }
    })

    test(`${variant}: a draw offered in a level ending past the opening is accepted`, async () => {
      // The engine (White) moves first and scores the pawn ending level.
      await setUpFen(variant, "b", "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 40")
      await page.click("#offer-draw")
      assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /accepts/)
      const status = await page.$eval("#status", (e) => ({text: e.textContent, result: e.dataset.result}))
      assert.equal(status.result, "1/2-1/2")
      assert.match(status.text, /Draw agreed/)
      assert.match(await page.$eval("#pgn", (e) => e.value), /\[Termination "draw agreed"\]/)
      if (variant === "chess") await screenshot(page, "draw-agreed.png")
    })
  }

  test("a draw offered in a position set up with the player to move is weighed first", async () => {
    // Tobrik (Black) has not moved: it searches the position, then answers.
    await setUpFen("chess", "w", "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 40")
    await page.click("#offer-draw")
    await page.waitForFunction(() => !/weighs/.test(document.querySelector("#offer-answer").textContent), {timeout: 30000})
    assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /accepts/)
    assert.equal((await page.$eval("#status", (e) => e.dataset.result)), "1/2-1/2")
    await setUpFen("chess", "b", "4k3/8/8/8/8/8/3QP3/4K3 b - - 0 40")
    await page.click("#offer-draw")
    await page.waitForFunction(() => !/weighs/.test(document.querySelector("#offer-answer").textContent), {timeout: 30000})
    assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /declines: it thinks it stands better/)
    assert.equal((await page.$eval("#status", (e) => e.dataset.result)), "")
  })

  test("a draw offered where the engine stands better is declined", async () => {
    await setUpFen("chess", "b", "4k3/8/8/8/8/8/3QP3/4K3 w - - 0 40")
    await page.click("#offer-draw")
    assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /declines: it thinks it stands better/)
    assert.equal((await page.$eval("#status", (e) => e.dataset.result)), "")
  })
})

describe("hint", {timeout: 120000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: the best move for the player, drawn as an arrow, gone once a move is made`, async () => {
      await setStrength(page, {movetime: 0.2, level: 1200})
      const moves = await playFewMoves(variant, human, 21, 1)
      await page.click("#hint")
      await page.waitForFunction(() => document.getElementById("board").dataset.hint, {timeout: 30000})
      const best = await page.$eval("#board", (e) => e.dataset.hint)
      assert.ok((await judge.legalMoves(variant, START, moves)).includes(best), `the hint ${best} is legal`)
      assert.equal(await page.$eval("#board .arrow", (e) => e.dataset.arrow), best.slice(0, 4))
      assert.match(await page.$eval("#offer-answer", (e) => e.textContent), /^Hint: \S+ \(/)
      await screenshot(page, `hint-${variant}.png`)
      await clickOnBoard(best)
      await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length > n,
        {timeout: 10000}, moves.length)
      assert.equal(await page.$("#board .arrow"), null)
      await settledBoard(page)
    })
  }
})

describe("a phone-sized screen", {timeout: 120000}, () => {
  test("the clocks, the bar and the buttons fit a phone's width", async () => {
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2})
    try {
      await setStrength(page, {movetime: 0.2, level: 800})
      await setClock("5+0")
      await playFewMoves("chess", "w", 4, 2)
      const widths = await page.evaluate(() => ({page: document.documentElement.scrollWidth,
        parts: ["clock-top", "clock-bottom", "eval-bar", "actions", "board"].map((id) =>
          document.getElementById(id).getBoundingClientRect().right)}))
      assert.ok(widths.page <= 390, `the page is ${widths.page} px wide`)
      for (const right of widths.parts) assert.ok(right <= 390, JSON.stringify(widths))
      await screenshot(page, "phone-clocks.png")
    } finally {
      await setClock("")
      await page.setViewport({width: 1200, height: 920})
    }
  })
})

// The placement the board shows as fairy-stockfish writes it, with the board's letters.
const placementOf = async (variant, moves) =>
  (await judge.describe(variant, START, moves)).fen.split(" ")[0].replace(/m/g, "n").replace(/M/g, "N")

describe("going back through the game", {timeout: 180000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: a move clicked shows its position read-only, the arrow keys step, take back to here`, async () => {
      await setStrength(page, {movetime: 0.2, level: 1200})
      const moves = await playFewMoves(variant, human, 17, 3)
      const n = moves.length
      await page.click(`#moves .move[data-ply="2"]`)
      await page.waitForFunction(() => document.getElementById("board").dataset.view === "2", {timeout: 10000})
      assert.equal(await boardShows(page, await placementOf(variant, moves.slice(0, 2))), await placementOf(variant, moves.slice(0, 2)))
      assert.match(await page.$eval("#view-text", (e) => e.textContent), /read-only/)
      // Read-only: a move of the position shown is not taken.
      const legal = await judge.legalMoves(variant, START, moves.slice(0, 2))
      await clickOnBoard(legal[0])
      assert.equal((await moveList(page)).length, n)
      await screenshot(page, `review-${variant}.png`)
      await page.keyboard.press("ArrowLeft")
      await page.waitForFunction(() => document.getElementById("board").dataset.view === "1", {timeout: 10000})
      assert.equal(await boardShows(page, await placementOf(variant, moves.slice(0, 1))), await placementOf(variant, moves.slice(0, 1)))
      await page.keyboard.press("Home")
      await page.waitForFunction(() => document.getElementById("board").dataset.view === "0", {timeout: 10000})
      for (let k = 1; k <= n; k++) await page.keyboard.press("ArrowRight")
      await page.waitForFunction(() => document.getElementById("board").dataset.view === "" &&
        document.getElementById("viewing").hidden, {timeout: 10000})
      assert.equal(await boardShows(page, await placementOf(variant, moves)), await placementOf(variant, moves))
      // Back to the player's move after the engine's reply of move 2 (or of move 1 as Black).
      const back = human === "w" ? 2 : 3
      await page.click(`#moves .move[data-ply="${back}"]`)
      await page.waitForFunction((b) => document.getElementById("board").dataset.view === String(b), {timeout: 10000}, back)
      await page.click("#take-back-here")
      await page.waitForFunction((b) => document.querySelectorAll("#moves .move[data-uci]").length === b &&
        document.getElementById("status").dataset.state === "your-move", {timeout: 10000}, back)
      assert.deepEqual((await moveList(page)).map((m) => m.uci), moves.slice(0, back))
      await settledBoard(page)
    })
  }
})

describe("the game and the settings kept across a reload", {timeout: 180000}, () => {
  for (const [variant, human] of [["chess", "w"], ["knightmate", "b"]]) {
    test(`${variant}: the moves, the clocks, the level and the settings come back`, async () => {
      await setStrength(page, {movetime: 0.3, level: 1200})
      await setClock("10+5")
      const moves = await playFewMoves(variant, human, 31, 2)
      const before = await clocks()
      const pgnBefore = await page.$eval("#pgn", (e) => e.value)
      await page.reload({waitUntil: "load"})
      await page.waitForSelector("body[data-ready=true]", {timeout: 30000})
      await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length === n &&
        document.getElementById("status").dataset.state === "your-move", {timeout: 30000}, moves.length)
      await settledBoard(page)
      assert.deepEqual((await moveList(page)).map((m) => m.uci), moves)
      const settings = await page.evaluate(() => Object.fromEntries(["variant", "colour", "time-control", "level", "movetime"]
        .map((id) => [id, document.getElementById(id).value])))
      assert.deepEqual(settings, {variant, colour: human, "time-control": "10+5", level: "1200", movetime: "0.3"})
      const after = await clocks()
      const engine = human === "w" ? "b" : "w"
      // The engine's clock stood; the player's ran on only for the time the page was open.
      assert.ok(Math.abs(after[engine].ms - before[engine].ms) <= 100, JSON.stringify({before, after}))
      assert.ok(after[human].ms <= before[human].ms && after[human].ms > before[human].ms - 30000,
        JSON.stringify({before, after}))
      assert.equal(after[human].running, true)
      // The PGN of the same game, the engine named with its level.
      assert.equal(await page.$eval("#pgn", (e) => e.value), pgnBefore)
      await screenshot(page, `kept-${variant}.png`)
      await setClock("")
    })
  }
})

// The sounds the page has played so far.
const sounds = () => page.evaluate(() => window.tobrikSounds.slice())

// The first move of a position that mates, by the judge.
async function matingMove(variant, fen) {
  for (const m of await judge.legalMoves(variant, fen, [])) {
    if ((await judge.legalMoves(variant, fen, [m])).length === 0 && (await judge.describe(variant, fen, [m])).check) return m
  }
  return null
}

describe("sound", {timeout: 120000}, () => {
  for (const variant of ["chess", "knightmate"]) {
    test(`${variant}: a move, a capture and a mate each sound, and the switch turns them off`, async () => {
      await setStrength(page, {movetime: 0.2, level: 1600})
      await page.$eval("#sound", (e) => { if (!e.checked) e.click() })
      // A capture by the player, then the engine's reply.
      await setUpFen(variant, "w", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1")
      let heard = (await sounds()).length
      await clickOnBoard("e4d5")
      await page.waitForFunction((n) => window.tobrikSounds.length >= n + 2 &&
        document.getElementById("status").dataset.state === "your-move", {timeout: 30000}, heard)
      const played = (await sounds()).slice(heard)
      assert.equal(played[0], "capture")
      assert.ok(["move", "capture", "check"].includes(played[1]), played.join(" "))
      // A mate by the player: the end's sound.
      const fen = variant === "chess" ? "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1" : "k7/8/3Q4/8/8/8/8/1R2K3 w - - 0 1"
      const mate = await matingMove(variant, fen)
      await setUpFen(variant, "w", fen)
      heard = (await sounds()).length
      await clickOnBoard(mate)
      await page.waitForFunction(() => document.getElementById("status").dataset.state === "over", {timeout: 10000})
      assert.deepEqual((await sounds()).slice(heard), ["end"])
      // Switched off: no sound.
      await page.click("#sound")
      await setUpFen(variant, "w", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1")
      heard = (await sounds()).length
      await clickOnBoard("e4d5")
      await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length >= 2 &&
        document.getElementById("status").dataset.state === "your-move", {timeout: 30000})
      assert.equal((await sounds()).length, heard)
      await page.click("#sound")
    })
  }
})

describe("the loading bar", {timeout: 120000}, () => {
  test("shows the engine's download as it comes, then goes", async () => {
    const slow = await browser.newPage()
    try {
      await slow.setCacheEnabled(false)
      // The page's service worker, which an earlier page of this browser registered, fetches
      // for it outside the page's slowed network: the page goes to the server itself here.
      await slow.setBypassServiceWorker(true)
      await slow.setViewport({width: 1200, height: 920})
      // About 2 Mbit/s: the engine's megabyte takes seconds.
      await slow.emulateNetworkConditions({download: 250 * 1024, upload: 250 * 1024, latency: 40})
      await slow.goto(server.url, {waitUntil: "domcontentloaded"})
      await slow.waitForFunction(() => {
        const e = document.getElementById("loading")
        return Number(e.dataset.loaded) > 0 && Number(e.dataset.loaded) < Number(e.dataset.total)
      }, {timeout: 60000})
      const shown = await slow.$eval("#loading", (e) => ({text: e.textContent, total: Number(e.dataset.total),
        value: Number(document.getElementById("loading-bar").value)}))
      assert.match(shown.text, /Loading the engine: \d\.\d\d of \d\.\d\d MB/)
      assert.ok(shown.value > 0 && shown.value < 1, JSON.stringify(shown))
      await screenshot(slow, "loading.png")
      await slow.waitForSelector("body[data-ready=true]", {timeout: 90000})
      assert.equal(await slow.$eval("#loading", (e) => e.hidden), true)
      const total = await slow.$eval("#loading", (e) => [Number(e.dataset.loaded), Number(e.dataset.total)])
      assert.equal(total[0], total[1], "the whole engine counted")
    } finally {
      await slow.close()
    }
  })
})
