// The monitor lets real llama.cpp servers sleep (--sleep-idle-seconds) and
// never wakes them: asleep is read from /props, which wakes nothing, never
// from /slots. A server watched by the open page falls asleep, stays asleep
// and shows a request's busy slot once woken; a server asleep before the
// page opens stays asleep; the same for a router's model; without
// --metrics the page says it keeps the server awake; a full server's queue.
// Generations are sized from the model's measured speed and cancelled once
// the page has shown them; every bound is counted in the page's polls.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pageState } from '../browser/helpers/browser.mjs';
import { useSetup } from '../browser/helpers/setup.mjs';
import { pure } from '../page/pieces.mjs';
import {
  contextArgs, generate, modelArgs, routerArgs, slowArgs, tokensFor, until, useLlamas,
} from './helpers/llama.mjs';

const s = useSetup();
const llama = useLlamas();

// The page's poll and quiet time (slot_math.js, watch.js), and the server's
// idle time.
const { POLL_MS, QUIET_MS } = pure(['POLL_MS', 'QUIET_MS']);
const IDLE_S = 3;
// What the server's own idle check and the two cores add at most.
const SLACK_MS = 1500;
// How long a request must last to be seen: two polls and the slack.
const SEEN_MS = 2 * POLL_MS + SLACK_MS;

const openOn = (url) => s.open({ url }, { clock: undefined });
const title = async (page) => (await pageState(page)).title;
const sleepingShown = async (page) =>
  (await pageState(page)).message === 'sl-msg sl-sleep: sleeping';

// Whether the server (or the router's model `query`) says it sleeps.
const asleep = async (server, query = '') =>
  (await server.get(`/props${query}`)).body?.is_sleeping === true;

// Holds for `ms`: the server stays asleep and the page shows it so.
async function staysAsleep(server, page, query, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    assert.ok(await asleep(server, query), 'the server woke');
    assert.ok(await sleepingShown(page), 'the page shows no sleeping server');
    await sleep(500);
  }
}

// The request that wakes a server: `tokens` (wakeTokens()), sized to last
// until the page shows it.
const wakeTokens = () => tokensFor(SEEN_MS / 1000);

// The two cases for a server at `base` (a router's model: `query`).
async function fallsAsleepWithThePageOpen(server, base, query, tokens, model) {
  const page = await openOn(base);
  const opened = Date.now();
  assert.equal(await asleep(server, query), false);
  await until(() => asleep(server, query), 'the server asleep', 30000);
  const took = Date.now() - opened;
  const bound = IDLE_S * 1000 + QUIET_MS + POLL_MS + SLACK_MS;
  assert.ok(took <= bound, `asleep after ${took} ms (at most ${bound})`);
  await until(() => sleepingShown(page), 'the page showing it sleeping', SEEN_MS);
  await staysAsleep(server, page, query, 10000);

  // A request wakes it; its busy slot shows within two polls of waking.
  const run = generate(server, tokens, model ? { model } : {});
  await until(async () => !(await asleep(server, query)), 'the server awake', 30000);
  const woke = Date.now();
  await until(
    async () => (await pageState(page)).slots.some((b) => b.rows[0].cls.includes('sl-act-head')),
    'the busy slot shown',
    SEEN_MS
  );
  console.log(`# asleep ${took} ms after opening; busy slot shown ${Date.now() - woke} ms after waking`);
  assert.equal((await run.cancel()).cancelled, true, 'the request ended before it was seen');
}

async function staysAsleepWhenThePageOpens(server, base, query) {
  await until(() => asleep(server, query), 'the server asleep', 30000);
  const page = await openOn(base);
  assert.ok(await sleepingShown(page));
  assert.equal(await title(page), 'Slots \u00b7 sleeping');
  await staysAsleep(server, page, query, 10000);
}

describe('a real llama-server that sleeps', () => {
  const args = ['--sleep-idle-seconds', String(IDLE_S), '--metrics'];

  it('falls asleep with the page open, stays asleep, and shows a request once woken', async () => {
    const tokens = await wakeTokens();
    const server = await llama(slowArgs(tokens, 2, ...args));
    await fallsAsleepWithThePageOpen(server, server.base, '', tokens);
  });

  it('asleep before the page opens, stays asleep', async () => {
    const server = await llama(modelArgs('tiny.gguf', ...args));
    await staysAsleepWhenThePageOpens(server, server.base, '');
  });

  // This llama.cpp passes --sleep-idle-seconds (and --metrics) on to the
  // model servers a router starts.
  describe("a router's model", () => {
    const query = '?model=a&autoload=false';
    async function router(tokens = 0) {
      const server = await llama([...routerArgs(['a=slow.gguf']), ...contextArgs(tokens), ...args]);
      await server.post('/models/load', { model: 'a' });
      await until(
        async () => (await server.get('/props?model=a&autoload=false')).status === 200,
        'model a loaded'
      );
      return server;
    }

    it('falls asleep with the page open, stays asleep, and shows a request once woken', async () => {
      const tokens = await wakeTokens();
      const server = await router(tokens);
      await fallsAsleepWithThePageOpen(server, `${server.base}?model=a`, query, tokens, 'a');
    });

    it('asleep before the page opens, stays asleep', async () => {
      const server = await router();
      await staysAsleepWhenThePageOpens(server, `${server.base}?model=a`, query);
    });

    it("on the router's own address: falls asleep with the page open and stays asleep", async () => {
      const server = await router();
      const page = await openOn(server.base);
      const opened = Date.now();
      await until(() => asleep(server, query), 'the model asleep', 30000);
      const took = Date.now() - opened;
      const bound = IDLE_S * 1000 + QUIET_MS + POLL_MS + SLACK_MS;
      assert.ok(took <= bound, `asleep after ${took} ms (at most ${bound})`);
      const listed = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('#card .sl-model')].map((r) =>
            [...r.children].map((c) => c.textContent).join(' | ')
          )
        );
      await until(
        async () => (await listed()).includes('a | sleeping'),
        'the model listed as sleeping',
        SEEN_MS
      );
      const end = Date.now() + 10000;
      while (Date.now() < end) {
        assert.ok(await asleep(server, query), 'the model woke');
        await sleep(500);
      }
      assert.deepEqual(await listed(), ['a | sleeping']);
    });
  });

  it('without --metrics, says that the page keeps the server awake', async () => {
    const server = await llama(modelArgs('tiny.gguf', '--sleep-idle-seconds', String(IDLE_S)));
    const page = await openOn(server.base);
    const note = () => page.evaluate(() => document.querySelector('#card > .sl-note')?.textContent);
    await until(note, 'the note', QUIET_MS + 2 * POLL_MS + SLACK_MS);
    assert.match(await note(), /--metrics/);
    assert.equal(await asleep(server), false);
    assert.equal(await title(page), 'Slots (2)');
  });

  // Three requests, each sent once the one before is running or queued, so
  // they run in that order; each is cancelled once the page has shown the
  // queue behind it, which starts the next. The page reads the queue within
  // a poll of seeing every slot busy; each request outlasts that wait.
  it('shows the queue of a server with one slot and three requests', async () => {
    const wait = SEEN_MS + POLL_MS;
    const tokens = await tokensFor(wait / 1000);
    const server = await llama(slowArgs(tokens, 1, '--metrics'));
    const page = await openOn(server.base);
    const counter = async (name) => {
      const text = (await fetch(`${server.base}/metrics`).then((r) => r.text())) || '';
      return Number(new RegExp(`^llamacpp:${name} (\\S+)$`, 'm').exec(text)?.[1] ?? NaN);
    };
    const runs = [];
    for (const [prompt, state] of [
      ['Hello', ['requests_processing', 1]],
      ['Far away', ['requests_deferred', 1]],
      ['Once', ['requests_deferred', 2]],
    ]) {
      runs.push(generate(server, tokens, { prompt }));
      await until(async () => (await counter(state[0])) === state[1], `${state[0]} ${state[1]}`);
    }
    const seen = [];
    const titled = (want) =>
      until(async () => {
        const t = await title(page);
        if (seen.at(-1) !== t) seen.push(t);
        return t === want;
      }, want, wait).catch((e) => {
        throw new Error(`${e.message}; titles seen: ${seen.join(', ')}`);
      });
    try {
      await titled('Slots (1) \u00b7 queue 2');
      // From here on: a title of the queue while two requests were in is no
      // longer of interest.
      seen.splice(0, seen.length - 1);
      assert.equal((await runs[0].cancel()).cancelled, true, 'the first request ended by itself');
      await titled('Slots (1) \u00b7 queue 1');
      assert.equal((await runs[1].cancel()).cancelled, true, 'the second request ended by itself');
      await titled('Slots (1)');
    } finally {
      await Promise.all(runs.map((r) => r.cancel()));
    }
    assert.deepEqual(
      seen.filter((t) => / queue /.test(t)),
      ['Slots (1) \u00b7 queue 2', 'Slots (1) \u00b7 queue 1'],
      `titles seen: ${seen.join(', ')}`
    );
  });
});
