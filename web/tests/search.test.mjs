// The engine's search on the page as a player follows and steers it: the progress line inside
// an iteration, Move now, the time cap of a depth limit, a proven mate played at once, the
// entry fields that cut a value, and the lines of play at depths 8 to 10, each judged by
// fairy-stockfish. Screenshots go to build-web/screenshots/.
import assert from "node:assert/strict"
import {after, before, describe, test} from "node:test"
import {
  BENCH, clickMove, closeSession, moveList, newGame, openSession, screenshot, setStrength, settled,
  settledBoard, setUpGame, sleep, START
} from "./support.mjs"

const session = {}
let server, browser, judge, page

before(async () => ({server, browser, judge, page} = await openSession(session)))
after(() => closeSession(session))

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// Keeps, in the page, each change of the progress line: when it came (the page's clock) and
// what it said.
async function recordProgress() {
  await page.evaluate(() => {
    window.progressSeen = []
    const line = document.getElementById("progress")
    window.progressWatch?.disconnect()
    window.progressWatch = new MutationObserver(() => window.progressSeen.push({
      at: performance.now(), kind: line.dataset.kind, ms: Number(line.dataset.ms), depth: Number(line.dataset.depth),
      best: line.dataset.best, text: line.textContent
    }))
    window.progressWatch.observe(line, {childList: true, characterData: true, subtree: true})
  })
}

const setUp = (variant, colour, fen) => setUpGame(page, variant, colour, fen)

describe("following and steering the search", {timeout: 240000}, () => {
  // Chess with the player as White, Knightmate with the engine opening.
  for (const [variant, colour, opening] of [["chess", "w", "e2e4"], ["knightmate", "b", null]]) {
    test(`${variant}: a progress line inside the iterations, and Move now plays the best move so far`, async () => {
      await setStrength(page, {movetime: 10})
      await recordProgress()
      await newGame(page, variant, colour)
      if (opening) {
        await settledBoard(page)
        await clickMove(page, opening)
      }
      const before = opening ? 1 : 0
      await page.waitForSelector("#status[data-state=thinking]")
      assert.match(await page.$eval("#status", (e) => e.textContent), /thinking… \(at most 10 s\)/)
      // Three seconds of the search watched, far from its end: the line changes with it.
      await page.waitForSelector("#progress[data-kind=progress]", {timeout: 10000})
      await sleep(3000)
      const seen = (await page.evaluate(() => window.progressSeen)).filter((p) => p.kind === "progress")
      const stamps = [...new Set(seen.map((p) => p.ms))]
      assert.ok(stamps.length >= 3, `the progress line changed ${stamps.length} times in 3 s`)
      assert.ok(seen.every((p) => p.depth >= 1 && /^Depth \d+: move \d+ of \d+ \(.+\), [\d,]+ nodes, [\d.]+ s; best so far \S+$/.test(p.text)),
        seen.map((p) => p.text).join("\n"))
      const gaps = seen.slice(1).map((p, i) => p.at - seen[i].at)
      console.log(`${variant}: ${seen.length} progress updates in about 3 s, median gap ${median(gaps).toFixed(0)} ms, ` +
        `longest ${Math.max(...gaps).toFixed(0)} ms; now: ${seen[seen.length - 1].text}`)
      await screenshot(page, `progress-${variant}.png`)

      assert.equal(await page.$eval("#move-now", (b) => b.disabled), false)
      // The page's own clock from the click to the move in the list and on the board.
      await page.evaluate((n) => {
        const list = document.getElementById("moves")
        window.moveNowTimes = {}
        document.getElementById("move-now").addEventListener("click", () => { window.moveNowTimes.click = performance.now() },
          {once: true, capture: true})
        new MutationObserver((_, watch) => {
          if (list.querySelectorAll(".move[data-uci]").length <= n) return
          window.moveNowTimes.list = performance.now()
          watch.disconnect()
        }).observe(list, {childList: true, subtree: true})
      }, before)
      await page.click("#move-now")
      await page.waitForFunction((n) => document.querySelectorAll("#moves .move[data-uci]").length > n, {timeout: 3000}, before)
      const s = await settledBoard(page, 3000)
      const times = await page.evaluate(() => window.moveNowTimes)
      const latency = times.list - times.click
      assert.ok(latency < 3000, `${latency} ms`)
      assert.equal(s.state, "your-move")
      const played = (await moveList(page))[before].uci
      const line = await page.$eval("#progress", (e) => ({kind: e.dataset.kind, best: e.dataset.best, text: e.textContent}))
      assert.equal(line.kind, "move-now")
      assert.equal(line.best, played, "the move played is the one the line names")
      // The best the engine had reported last before the click: in its progress, or at the end
      // of an iteration after it.
      const reported = (await page.evaluate(() => window.progressSeen)).filter((p) => p.kind === "progress")
      const lastIteration = await page.$eval("#thinking tbody tr", (row) => row.dataset.pv.split(" ")[0])
      assert.ok([reported[reported.length - 1].best, lastIteration].includes(played), played)
      const moves = (await moveList(page)).map((m) => m.uci)
      assert.ok((await judge.legalMoves(variant, START, moves.slice(0, before))).includes(played), `${played} is legal`)
      console.log(`${variant}: Move now played ${played} in the move list ${latency.toFixed(0)} ms after the click (${line.text})`)
      await screenshot(page, `move-now-${variant}.png`)
    })
  }

  test("a proven mate is played at once, not after the time per move (both variants)", async () => {
    await setStrength(page, {movetime: 10})
    for (const [variant, fen, expected] of [["chess", "k7/8/2K5/8/8/8/8/7R w - - 0 1", /^Kb6|^Kc7/],
      ["knightmate", "k7/8/3Q4/8/8/8/8/1R2K3 w - - 0 1", /^R..#$/]]) {
      await setUp(variant, "b", fen)
      await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 1, {timeout: 30000})
      const line = await page.$eval("#progress", (e) => ({kind: e.dataset.kind, ms: Number(e.dataset.ms), text: e.textContent}))
      assert.equal(line.kind, "search")
      assert.match(line.text, /the mate is proven, so it did not wait out its time/)
      // Without the proof it would go on to half its ten seconds at least.
      assert.ok(line.ms < 5000, line.text)
      assert.match((await moveList(page))[0].san, expected)
      const top = await page.$eval("#thinking tbody tr td:nth-child(2)", (td) => td.textContent)
      assert.match(top, /^#\d$/)
      console.log(`${variant}: ${line.text}`)
      if (variant === "chess") await screenshot(page, "mate-at-once.png")
    }
  })

  test("the entry fields say when they cut or round a value", async () => {
    const cases = [
      ["movetime", "30", "10", /30 s is more than the most, 10 s: cut to 10\./],
      ["movetime", "0", "0.1", /0 s is less than the least, 0\.1 s: cut to 0\.1\./],
      ["movetime", "2.5", "2.5", /^$/],
      ["depth", "0", "1", /0 plies is less than the least, 1 ply: cut to 1\./],
      ["depth", "25", "20", /25 plies is more than the most, 20 plies: cut to 20\./],
      ["depth", "2.5", "3", /A depth is a whole number of plies: 2\.5 rounded to 3\./],
      ["depth", "", "5", /A depth is a number: set to 5 plies\./],
      ["depth", "6", "6", /^$/]
    ]
    for (const [id, typed, value, note] of cases) {
      await page.click(`#${id}`, {clickCount: 3})
      await page.keyboard.press("Backspace")
      if (typed) await page.keyboard.type(typed)
      await page.keyboard.press("Tab")
      assert.equal(await page.$eval(`#${id}`, (e) => e.value), value, `${id} ${typed}`)
      assert.match(await page.$eval(`#${id}-note`, (e) => e.textContent), note, `${id} ${typed}`)
      if (id === "depth" && typed === "0") await screenshot(page, "field-notes.png")
    }
    // What the field holds is what the search gets: a value typed and never left is cut too.
    await page.click("#limit-depth")
    await page.$eval("#depth", (e) => { e.value = "40" })
    await newGame(page, "chess", "b")
    await page.waitForSelector("#status[data-state=thinking]")
    assert.match(await page.$eval("#status", (e) => e.textContent), /\(to depth 20, at most 30 s\)/)
    assert.equal(await page.$eval("#depth", (e) => e.value), "20")
    assert.match(await page.$eval("#depth-note", (e) => e.textContent), /cut to 20/)
    await newGame(page, "chess", "w")
    await settled(page, 5000)
  })

  test("a depth limit states its time cap, and the cap ends the search with the best move so far", async () => {
    // 30 seconds: the modern search gets to depth 20 from the start position in a few, but
    // from a board crowded with queens to depth 9 or so (natively, on this machine).
    assert.match(await page.$eval("#strength", (e) => e.textContent.replace(/\s+/g, " ")), /plies, at most 30 s a move/)
    await setStrength(page, {depth: 20})
    const crowded = "qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - - 0 1"
    await page.select("#variant", "chess")
    await page.select("#colour", "b")
    await page.$eval("#fen-input", (e, v) => { e.value = v }, crowded)
    await page.click("#setup")
    const started = Date.now()
    await page.waitForFunction(() => document.querySelectorAll("#moves .move[data-uci]").length === 1, {timeout: 90000})
    const wall = Date.now() - started
    const line = await page.$eval("#progress", (e) => ({ms: Number(e.dataset.ms), depth: Number(e.dataset.depth), text: e.textContent}))
    assert.ok(line.ms >= 30000 && line.ms < 35000, line.text)
    assert.ok(line.depth < 20, line.text)
    assert.match(line.text, /the 30 s cap ended it before depth 20\./)
    const played = (await moveList(page))[0].uci
    assert.ok((await judge.legalMoves("chess", crowded, [])).includes(played))
    console.log(`depth 20: ${line.text} (${wall} ms from New game to the move on the page)`)
    await screenshot(page, "depth-cap.png")
  })
})

describe("lines of play", {timeout: 240000}, () => {
  test("at depths 8 to 10, in both variants, the lines are long and every move is legal", async () => {
    // Positions of the bench with the depth each is searched to, and the iterations from 8 on.
    const searches = [[2, 8], [3, 10], [4, 10], [6, 8], [7, 8], [8, 10]]
    const lengths = []
    for (const [i, depth] of searches) {
      const [variant, fen] = BENCH[i]
      const iterations = await page.evaluate(async (variant, fen, depth) => {
        const seen = []
        await window.tobrikEngine.search(variant, fen, [], {depth}, 7, {iteration: (it) => seen.push(it)})
        return seen
      }, variant, fen, depth)
      for (const it of iterations.filter((it) => it.depth >= 8)) {
        for (let k = 0; k < it.pv_uci.length; k++) {
          const legal = await judge.legalMoves(variant, fen, it.pv_uci.slice(0, k))
          assert.ok(legal.includes(it.pv_uci[k]), `${fen} depth ${it.depth}: ${it.pv_uci.slice(0, k + 1).join(" ")}`)
        }
        assert.equal(it.pv.length, it.pv_uci.length)
        lengths.push(it.pv.length)
      }
    }
    console.log(`line lengths at depths 8 to 10: ${lengths.join(" ")} (median ${median(lengths)})`)
    assert.ok(median(lengths) >= 6, lengths.join(" "))
  })

  test("the page raised no error", () => {
    assert.deepEqual(page.errors, [])
  })
})
