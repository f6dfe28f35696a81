// The overview at fleet scale against real llama.cpp servers, through the
// real CGI host, in Chromium on a real clock: twelve servers that take the
// connection and never answer hold back no other group (the page makes one
// call a poll, and the program fetches every server at once, each within a
// second); and the overview never wakes anything: a router's model without
// /metrics is polled on (never put to sleep and woken again), one with
// /metrics is let sleep.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser, overviewState, waitFor } from '../browser/helpers/browser.mjs';
import { startHost } from '../browser/helpers/host.mjs';
import { pure } from '../page/pieces.mjs';
import { generate, routerArgs, slowArgs, tokensFor, until, useLlamas } from './helpers/llama.mjs';

const { POLL_MS, QUIET_MS } = pure(['POLL_MS', 'QUIET_MS']);
const llama = useLlamas();
let browser;
const hosts = [];
before(async () => {
  browser = await launchBrowser();
});
after(() => Promise.all([browser?.close(), ...hosts.map((h) => h.stop())]));

// A server that takes every connection and never says a word.
async function silentServer() {
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  after(() => {
    for (const s of sockets) s.destroy();
    return new Promise((resolve) => server.close(resolve));
  });
  return `http://127.0.0.1:${server.address().port}`;
}

async function openOverview(servers) {
  const host = await startHost({ QV_LLAMA_SERVERS: servers });
  hosts.push(host);
  const page = await browser.newPage();
  await page.goto(host.url);
  return page;
}

describe('the overview with twelve servers that never answer', () => {
  it("redraws a generating slot every poll, with no gap over 2.6 s in 30 s", async () => {
    const WATCH_MS = 30000;
    const tokens = await tokensFor(WATCH_MS / 1000 + 10);
    const live = await llama(slowArgs(tokens));
    const silent = await Promise.all(Array.from({ length: 12 }, silentServer));
    const servers = [`live=${live.base}`, ...silent.map((url, i) => `mute${i}=${url}`)].join(' ');
    const page = await openOverview(servers);
    const run = generate(live, tokens);
    // The live group's busy slot drawn (its figures change with every
    // answer): from then on, every change of the group's slots is timed.
    await waitFor(page, () => document.querySelector('#card .ov-group .sl-act-head') !== null,
      undefined, 'the busy slot');
    await page.evaluate(() => {
      window.__redraws = [];
      const body = document.querySelector('#card .ov-group .ov-body');
      new MutationObserver(() => window.__redraws.push(performance.now())).observe(body, {
        subtree: true, childList: true, characterData: true,
      });
    });
    await sleep(WATCH_MS);
    const redraws = await page.evaluate(() => window.__redraws);
    // Changes of one drawing come together: the times of the drawings.
    const drawn = redraws.filter((t, i) => i === 0 || t - redraws[i - 1] > 100);
    const gaps = drawn.slice(1).map((t, i) => t - drawn[i]);
    const longest = Math.max(...gaps);
    console.log(`# ${drawn.length} drawings in ${WATCH_MS / 1000} s, the longest gap ${Math.round(longest)} ms`);
    assert.ok(drawn.length >= WATCH_MS / 2600, `${drawn.length} drawings`);
    assert.ok(longest <= 2600, `a gap of ${Math.round(longest)} ms`);
    const groups = await overviewState(page);
    assert.equal(groups[0].state, 'live');
    assert.deepEqual(new Set(groups.slice(1).map((g) => g.state)), new Set(['hung']));
    assert.match((await page.evaluate(() => document.getElementById('title').textContent)),
      /\u00b7 12 hung$/);
    assert.equal((await run.cancel()).cancelled, true, 'the generation ended before 30 s');
    await page.close();
  });
});

describe("the overview never wakes a router's model", () => {
  // The router's /models: each model's state.
  const states = async (router) =>
    Object.fromEntries((await router.get('/models')).body.data.map((m) => [m.id, m.status.value]));
  const loaded = async (router, id) => {
    await router.post('/models/load', { model: id });
    await until(async () => (await states(router))[id] === 'loaded', `${id} loaded`);
  };

  it('without /metrics: polled on, never put to sleep and loaded again', async () => {
    const router = await llama([...routerArgs(['a']), '--sleep-idle-seconds', '3']);
    await loaded(router, 'a');
    const page = await openOverview(`pool=${router.base}`);
    await waitFor(page, () => document.querySelector('#card .ov-group .ov-state.ov-live') !== null,
      undefined, 'the model drawn');
    // Long enough for the page to have left it unasked if it were to, for it
    // to fall asleep in that gap and be woken: it stays loaded throughout.
    const seen = new Set();
    const end = Date.now() + QUIET_MS + 6 * POLL_MS + 3000;
    while (Date.now() < end) {
      seen.add((await states(router)).a);
      await sleep(250);
    }
    assert.deepEqual([...seen], ['loaded']);
    await page.close();
  });

  it('with /metrics: let fall asleep, and left asleep', async () => {
    const router = await llama([...routerArgs(['a']), '--sleep-idle-seconds', '3', '--metrics']);
    await loaded(router, 'a');
    const page = await openOverview(`pool=${router.base}`);
    await until(async () => (await states(router)).a === 'sleeping', 'model a asleep',
      QUIET_MS + 3000 + 6 * POLL_MS + 5000);
    // Asleep, it is listed so and not asked: it stays asleep while the page
    // polls on.
    const end = Date.now() + 6 * POLL_MS;
    while (Date.now() < end) {
      assert.equal((await states(router)).a, 'sleeping', 'the page woke the model');
      await sleep(250);
    }
    const groups = await overviewState(page);
    assert.deepEqual(groups.map((g) => [g.name, g.state]), [['pool \u00b7 a', 'sleeping']]);
    await page.close();
  });
});
