// The monitor against real llama.cpp servers (tools/llama/build), fetched by
// the program through curl under lighttpd, in Debian's Chromium on a real
// clock: fresh slots, live speeds against the server's own figures, the
// disabled endpoint, a server that restarts, a key, and a router's models.
// Generations are sized from the model's measured speed and cancelled once
// the page has shown what a test needs; waits count the page's polls.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { callsOf, pageState, waitFor } from '../browser/helpers/browser.mjs';
import { startHost } from '../browser/helpers/host.mjs';
import { useSetup } from '../browser/helpers/setup.mjs';
import { pure } from '../page/pieces.mjs';
import {
  generate, modelArgs, routerArgs, slowArgs, tokensFor, until, useLlamas,
} from './helpers/llama.mjs';

const s = useSetup();
const llama = useLlamas();

// The page's poll, quiet time and the window of its speeds (slot_math.js,
// watch.js).
const { POLL_MS, QUIET_MS, WINDOW_MS } = pure(['POLL_MS', 'QUIET_MS', 'WINDOW_MS']);
// What the two cores add to a poll's answer at most.
const SLACK_MS = 1500;
// The page's speed readings a test takes, each from its own poll. A slot is
// seen busy within a poll of its start and shows a speed from its second
// answer a second or more after decoding began: it must generate for
// READINGS more polls than that.
const READINGS = 4;
const BUSY_S = ((READINGS + 3) * POLL_MS + SLACK_MS) / 1000;

// The page on a real clock, opened on `url`, after its first rendering.
async function openOn(url) {
  return s.open({ url }, { clock: undefined });
}

const rows = (state) => state.slots.map((b) => b.rows[0].spans);
const idleRows = (n, ctx = '2K ctx') =>
  Array.from({ length: n }, (_, i) => [`#${i}  idle`, ctx]);
const busyTg = (state, id) => {
  const head = rows(state).find((r) => r[0] === `#${id}` && r.length === 4);
  const m = head && /^tg: ([0-9.]+) t\/s$/.exec(head[2]);
  return m ? Number(m[1]) : null;
};
// The idle row's context of the server's slots, as the page writes it.
const ctxOf = async (server) => `${(await server.get('/slots')).body[0].n_ctx / 1024}K ctx`;

describe('a real llama-server', () => {
  it('draws the idle slots of a fresh server', async () => {
    const server = await llama(modelArgs('tiny.gguf'));
    const page = await openOn(server.base);
    const state = await pageState(page);
    assert.equal(state.title, 'Slots (2)');
    assert.equal(state.dot, 'dot live');
    assert.deepEqual(rows(state), idleRows(2));
    assert.equal(state.srcLbl, `${server.base}/slots`);
  });

  // Each speed the page shows is compared with the server's own over the
  // same seconds: the pace of a shared machine changes within a request.
  it('shows a generating slot at the speed the server reports, then idle', async () => {
    const tokens = await tokensFor(BUSY_S);
    const server = await llama(slowArgs(tokens));
    const ctx = await ctxOf(server);
    const page = await openOn(server.base);
    const run = generate(server, tokens);
    let ended = false;
    run.done.then(() => (ended = true));
    // The speed the page shows at READINGS renderings, and the server's.
    const seen = [];
    let drawn = -1;
    while (seen.length < READINGS) {
      assert.ok(!ended, `the generation ended after ${seen.length} readings`);
      const state = await pageState(page);
      const tg = busyTg(state, 0) ?? busyTg(state, 1);
      if (tg !== null && state.renders !== drawn) {
        drawn = state.renders;
        seen.push([tg, run.rate(Date.now() - WINDOW_MS, Date.now())]);
      }
      await sleep(100);
    }
    await run.cancel();
    for (const [tg, own] of seen) {
      assert.ok(Math.abs(tg - own) <= 0.35 * own, `shown and the server's: ${JSON.stringify(seen)}`);
    }
    // Once done the slot is idle, and its speed is gone.
    const state = await waitFor(
      page,
      () => document.querySelectorAll('#card .sl-idle').length === 2,
      undefined,
      'both slots idle'
    ).then(() => pageState(page));
    assert.deepEqual(rows(state), idleRows(2, ctx));
  });

  it('shows two slots generating at once, each at its own speed', async () => {
    const tokens = await tokensFor(BUSY_S);
    const server = await llama(slowArgs(tokens));
    const page = await openOn(server.base);
    const runs = ['Hello', 'Far away'].map((prompt) => generate(server, tokens, { prompt }));
    let ended = false;
    Promise.race(runs.map((r) => r.done)).then(() => (ended = true));
    // Each slot's speeds as shown, and each request's own at that moment.
    const seen = { 0: [], 1: [] };
    let drawn = -1;
    while (seen[0].length < READINGS - 1 || seen[1].length < READINGS - 1) {
      assert.ok(!ended, `a generation ended after ${JSON.stringify(seen)}`);
      const state = await pageState(page);
      // Only while both generate: each slot's own speed then.
      if (state.renders !== drawn && state.slots.every((b) => b.rows[0].spans.length === 4)) {
        drawn = state.renders;
        const own = runs.map((r) => r.rate(Date.now() - WINDOW_MS, Date.now()));
        for (const id of [0, 1]) {
          const tg = busyTg(state, id);
          if (tg !== null) seen[id].push([tg, ...own]);
        }
      }
      await sleep(100);
    }
    await Promise.all(runs.map((r) => r.cancel()));
    // Which request ran in which slot is the server's choice (its streamed
    // answers do not say): match either way.
    const within = (id, request) =>
      seen[id].every((r) => Math.abs(r[0] - r[1 + request]) <= 0.35 * r[1 + request]);
    assert.ok(
      (within(0, 0) && within(1, 1)) || (within(0, 1) && within(1, 0)),
      `each slot's shown and the two requests' own: ${JSON.stringify(seen)}`
    );
  });

  it("shows the disabled endpoint's message", async () => {
    const server = await llama(modelArgs('tiny.gguf', '--no-slots'));
    const state = await pageState(await openOn(server.base));
    assert.equal(
      state.message,
      'sl-err: This server does not support slots endpoint. Start it with `--slots`'
    );
    assert.equal(state.dot, 'dot err');
  });

  it('shows the failure while the server is down, then the slots again', async () => {
    const server = await llama(modelArgs('tiny.gguf'));
    const page = await openOn(server.base);
    await server.stop();
    await waitFor(
      page,
      () => document.querySelector('#card .sl-err')?.textContent,
      undefined,
      'the failure'
    );
    assert.equal(
      (await pageState(page)).message,
      'sl-err: unable to fetch /slots from llama.cpp server'
    );
    await server.start();
    await waitFor(page, () => document.getElementById('title').textContent === 'Slots (2)');
    const state = await pageState(page);
    assert.deepEqual(rows(state), idleRows(2));
    assert.equal((await callsOf(page, 'sessions')).length, 1, 'the page was not reloaded');
  });

  it('reaches a server behind an API key with the key the host configured', async () => {
    const server = await llama(modelArgs('tiny.gguf', '--api-key', 'pw-42'));
    assert.equal(
      (await pageState(await openOn(server.base))).message,
      'sl-err: Invalid API Key'
    );
    const keyed = await startHost({ QV_LLAMA_API_KEYS: `${server.base}=pw-42` });
    try {
      const page = await s.browser.newPage();
      await page.goto(`${keyed.url}?url=${encodeURIComponent(server.base)}`);
      await waitFor(page, () => document.getElementById('title').textContent === 'Slots (2)');
      assert.deepEqual(rows(await pageState(page)), idleRows(2));
    } finally {
      await keyed.stop();
    }
  });

  describe('in router mode', () => {
    it("groups the loaded models' slots by name and never loads a model", async () => {
      const router = await llama(routerArgs(['a', 'b']));
      const status = async (id) =>
        (await router.get('/models')).body.data.find((m) => m.id === id).status.value;
      await router.post('/models/load', { model: 'a' });
      await until(async () => (await status('a')) === 'loaded', 'model a loaded');

      const page = await openOn(router.base);
      await waitFor(page, () => document.querySelectorAll('#card .sl-model').length === 2);
      let state = await pageState(page);
      const groups = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('#card > .sl-group')].map((g) => ({
            model: [...g.querySelector('.sl-model').children].map((c) => c.textContent),
            rows: [...g.querySelectorAll('.sl-slot .sl-row')].map((r) =>
              [...r.children].map((c) => c.textContent)
            ),
            message: g.querySelector('.sl-err, .sl-msg')?.textContent ?? null,
          }))
        );
      assert.equal(state.title, 'Slots (2)');
      assert.equal(state.dot, 'dot live');
      assert.deepEqual(await groups(), [
        { model: ['a'], rows: idleRows(2), message: null },
        { model: ['b', 'not loaded'], rows: [], message: null },
      ]);

      // Polling for a while: every poll is one router call, the list and
      // a's slots, and b stays as it was. a's props, read with its first
      // slots, say it has no /metrics, so it is never left unasked (that
      // would let it fall asleep, to be woken by the next slots call): its
      // slots are polled on. Two polls past its quiet time are waited for.
      const before = (await callsOf(page, 'router')).length;
      const count = Math.ceil(QUIET_MS / POLL_MS) + 2;
      const polls = await until(async () => {
        const calls = (await callsOf(page, 'router')).slice(before);
        return calls.length >= count && calls;
      }, `${count} polls`, count * POLL_MS + 30000);
      const asked = polls.map((c) => {
        const q = new URL(c, 'http://x').searchParams;
        assert.equal(q.get('url'), router.base);
        return q.get('models') ?? `quiet:${q.get('quiet')}`;
      });
      assert.deepEqual(asked.filter((a) => a !== 'a,'), [], asked.join(' '));
      assert.equal((await callsOf(page, 'slots')).length, 1, 'the address once, before the list');
      assert.equal(await status('b'), 'unloaded');

      // A model that unloads while the page polls: its own message, then
      // listed as not loaded; the other model still draws.
      await router.post('/models/load', { model: 'b' });
      await until(async () => (await status('b')) === 'loaded', 'model b loaded');
      await waitFor(page, () => document.getElementById('title').textContent === 'Slots (4)');
      await router.post('/models/unload', { model: 'b' });
      await waitFor(
        page,
        () => document.querySelector('#card .sl-group:nth-child(2) .sl-err')?.textContent,
        undefined,
        "b's message"
      );
      assert.deepEqual((await groups())[1].message, 'model is not loaded');
      assert.deepEqual((await groups())[0].rows, idleRows(2));
      await waitFor(page, () => document.querySelector('#card .sl-off'), undefined, 'b listed');
      assert.equal((await pageState(page)).title, 'Slots (2)');
      assert.deepEqual((await groups())[1], {
        model: ['b', 'not loaded'],
        rows: [],
        message: null,
      });

      // Typed with a model: that model alone, by name.
      const one = await openOn(`${router.base}?model=a`);
      state = await pageState(one);
      assert.equal(state.title, 'Slots (2)');
      assert.deepEqual(rows(state), idleRows(2));
      assert.equal(
        await one.evaluate(() => document.querySelector('#card > .sl-model').textContent),
        'a'
      );
      assert.equal(state.srcLbl, `${router.base}/slots?model=a&autoload=false`);
    });
  });
});
