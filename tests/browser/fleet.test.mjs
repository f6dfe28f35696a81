// The servers the host configures: with them the page opens on the
// overview, every source a group, and offers each in the selector after the
// sessions; with the allow-list on it has no address field. A heading opens
// the one-source view and Back returns; frozen counts show as stalled; the
// history stays bounded however long the page runs.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, overviewState, pageState, waitFor } from './helpers/browser.mjs';
import { startHost } from './helpers/host.mjs';
import { fixture } from './helpers/paths.mjs';
import { closedAddress, startAnswers } from './helpers/stand_in_http.mjs';

const root = mkdtempSync(join(tmpdir(), 'slots-fleet-'));
after(() => rmSync(root, { recursive: true, force: true }));
mkdirSync(join(root, 'gamma'));
writeFileSync(
  join(root, 'gamma', 'slots.json'),
  JSON.stringify({
    slots: [
      { id: 0, is_processing: false, n_ctx: 4096 },
      { id: 1, is_processing: false, n_ctx: 4096 },
    ],
  })
);

describe('configured servers: the overview', () => {
  let answers;
  let browser;
  let dead;
  const hosts = [];
  before(async () => {
    [answers, browser, dead] = await Promise.all([startAnswers(), launchBrowser(), closedAddress()]);
    answers.slots('alpha', fixture('slots-busy.json'));
    answers.slots('beta', fixture('slots-idle.json'));
  });
  after(async () => {
    await Promise.all([browser?.close(), answers?.close(), ...hosts.map((h) => h.stop())]);
  });

  // The page under a host with these servers and a session (and the
  // allow-list when `only`), once every group has drawn.
  async function open(only, pageOptions = {}) {
    const env = {
      QV_LLAMA_SERVERS: `alpha=${answers.address('alpha')} beta=${answers.address('beta')} dead=${dead}`,
      QV_SESSIONS_DIR: root,
    };
    if (only) env.QV_LLAMA_ADDRESSES = 'configured';
    const host = await startHost(env);
    hosts.push(host);
    const page = await browser.newPage(pageOptions);
    await page.goto(host.url);
    await waitFor(page, () => document.querySelectorAll('#card .ov-state.ov-down').length === 1);
    return { page, host };
  }

  const controls = (page) =>
    page.evaluate(() => ({
      options: [...document.getElementById('sessSel').options].map((o) => o.textContent),
      picked: document.getElementById('sessSel').selectedOptions[0]?.textContent,
      field: getComputedStyle(document.getElementById('urlIn')).display !== 'none',
    }));

  for (const only of [false, true]) {
    it(`shows every source as a group${only ? ', with no address field' : ''}`, async () => {
      const { page } = await open(only);
      assert.deepEqual(await controls(page), {
        options: ['Overview', 'gamma (slots)', 'alpha (server)', 'beta (server)', 'dead (server)'],
        picked: 'Overview',
        field: !only,
      });
      await waitFor(page, () => document.querySelectorAll('#card .ov-group').length === 4);
      const groups = await overviewState(page);
      assert.deepEqual(
        groups.map((g) => [g.name, g.state, g.count, g.slots]),
        [
          ['alpha', 'live', '2/4', 4],
          ['beta', 'live', '0/4', 4],
          ['dead', 'down', '0/0', 0],
          ['gamma', 'live', '0/2', 2],
        ]
      );
      // Never answered, so never known asleep or awake: it is looked at again
      // each poll, through /props, which would wake nothing.
      assert.equal(groups[2].message, 'unable to fetch /props from llama.cpp server');
      assert.equal((await pageState(page)).title, 'Slots (2/10) \u00b7 1 down');
      await page.close();
    });
  }

  it('draws every other group while one server holds its answer: that one is hung', async () => {
    const release = answers.slots('slow', fixture('slots-idle.json'), { hold: true });
    const host = await startHost({
      QV_LLAMA_SERVERS: `alpha=${answers.address('alpha')} slow=${answers.address('slow')}`,
    });
    hosts.push(host);
    const page = await browser.newPage({ clock: Date.now() });
    const opened = Date.now();
    await page.goto(host.url);
    // One call a poll fetches both at once; the one that holds its answer
    // costs that call its second, and alpha is drawn with it.
    await waitFor(page, () => document.querySelectorAll('#card .ov-group').length === 2);
    assert.ok(Date.now() - opened < 5000, `${Date.now() - opened} ms`);
    assert.deepEqual((await overviewState(page)).map((g) => [g.name, g.state]), [['alpha', 'live'], ['slow', 'hung']]);
    assert.equal((await pageState(page)).title, 'Slots (2/4) \u00b7 1 hung');
    assert.ok(answers.hits('slow') >= 1);
    release();
    await page.clock.runFor(1500);
    await waitFor(page, () => document.querySelectorAll('#card .ov-state.ov-live').length === 2);
    await page.close();
  });

  // What a user must tell apart: a server that takes the connection but
  // never answers its slots (while its /health and /props answer), one that
  // refuses the connection, one that answers with an error; and one that
  // stops answering keeps its last slots, dimmed, with how long it is silent.
  it('tells hung, down and failing apart, and keeps the slots of one gone silent', async () => {
    const props = { build_info: 'b1', is_sleeping: false, total_slots: 4 };
    for (const name of ['half', 'broken', 'flaky']) {
      answers.serve(`/${name}/props`, props, { type: 'application/json' });
      answers.serve(`/${name}/health`, { status: 'ok' }, { type: 'application/json' });
    }
    answers.slots('half', fixture('slots-idle.json'), { hold: true });
    answers.slots('broken', { error: { code: 500, message: 'the model broke' } }, { status: 500 });
    answers.slots('flaky', fixture('slots-busy.json'));
    const down = await closedAddress();
    const host = await startHost({
      QV_LLAMA_SERVERS: ['half', 'broken', 'flaky'].map((n) => `${n}=${answers.address(n)}`).join(' ') +
        ` down=${down}`,
    });
    hosts.push(host);
    const page = await browser.newPage({ clock: Date.now() });
    await page.goto(host.url);
    await waitFor(page, () => document.querySelectorAll('#card .ov-group').length === 4);
    let groups = await overviewState(page);
    assert.deepEqual(groups.map((g) => [g.name, g.state, g.message]), [
      ['half', 'hung', 'unable to fetch /slots from llama.cpp server'],
      ['broken', 'failing', 'the model broke'],
      ['flaky', 'live', null],
      ['down', 'down', 'unable to fetch /props from llama.cpp server'],
    ]);
    assert.equal((await pageState(page)).title, 'Slots (2/4) \u00b7 1 hung \u00b7 1 down');

    answers.slots('flaky', fixture('slots-busy.json'), { hold: true });
    await page.clock.runFor(1500);
    await waitFor(page, () => document.querySelectorAll('#card .ov-state.ov-hung').length === 2);
    const flaky = await page.evaluate(() => {
      const g = [...document.querySelectorAll('#card .ov-group')][2];
      return {
        body: g.querySelector('.ov-body').className,
        slots: g.querySelectorAll('.ov-body > .sl-slot').length,
        silent: g.querySelector('.ov-silent-for').textContent,
      };
    });
    assert.deepEqual(flaky, { body: 'ov-body ov-silent', slots: 4, silent: 'no answer for 2 s' });
    assert.equal((await pageState(page)).title, 'Slots (0/0) \u00b7 2 hung \u00b7 1 down');
    await page.close();
  });

  it('opens a group from its heading, and Back returns to the overview', async () => {
    const { page } = await open(true);
    await page.click('.ov-name >> text=alpha');
    await waitFor(page, () => document.getElementById('title').textContent === 'Slots (4)');
    let state = await pageState(page);
    assert.equal(state.srcLbl, `${answers.address('alpha')}/slots`);
    assert.equal(state.slots.length, 4);
    assert.equal((await controls(page)).picked, 'alpha (server)');
    assert.equal(new URL(page.url()).searchParams.get('url'), `${answers.address('alpha')}/slots`);

    await page.goBack();
    await waitFor(page, () => document.querySelectorAll('#card .ov-group').length === 4);
    assert.equal((await controls(page)).picked, 'Overview');

    // The selector goes to a session's view, and Back again.
    await page.selectOption('#sessSel', { label: 'gamma (slots)' });
    await waitFor(page, () => document.getElementById('srcLbl').textContent === 'session: gamma');
    await page.goBack();
    await waitFor(page, () => document.getElementById('title').textContent.includes('/'));
    await page.close();
  });

  it('shows busy slots whose counts do not grow as stalled within 15 s', async () => {
    const started = Date.now();
    const { page } = await open(false);
    await waitFor(page, () => document.getElementById('title').textContent.includes('stalled'));
    assert.ok(Date.now() - started < 15000, `${Date.now() - started} ms`);
    assert.equal((await pageState(page)).title, 'Slots (2/10) \u00b7 2 stalled \u00b7 1 down');
    const alpha = (await overviewState(page))[0];
    assert.deepEqual([alpha.state, alpha.stalled, alpha.speed], ['2 stalled', 2, '\u03a3 0.0 t/s']);
    await page.close();
  });

  it("draws its charts in the theme's green, and again when the theme changes", async () => {
    const { page } = await open(false);
    await waitFor(page, () => document.querySelector('#card .chart')._points.length >= 4);
    // The colours of the chart's fully covered pixels, and the theme's green.
    const ink = () =>
      page.evaluate(() => {
        const c = document.querySelector('#card .chart');
        const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const seen = new Set();
        for (let i = 0; i < px.length; i += 4) if (px[i + 3] === 255) seen.add(`rgb(${px[i]}, ${px[i + 1]}, ${px[i + 2]})`);
        const probe = document.createElement('b');
        probe.style.color = 'var(--green)';
        document.body.appendChild(probe);
        const green = getComputedStyle(probe).color;
        probe.remove();
        return { seen: [...seen], green };
      });
    const dark = await ink();
    assert.deepEqual(dark.seen, [dark.green]);
    await page.click('#themeToggle');
    const light = await ink();
    assert.notEqual(light.green, dark.green);
    assert.deepEqual(light.seen, [light.green]);
    await page.close();
  });

  it('calls the program once a poll, whatever the number of sources', async () => {
    const { page } = await open(false);
    for (let poll = 1; poll <= 10; poll++) {
      await waitFor(page, () => window.__pending === 0, undefined, `answers before ${poll}`);
      const [calls, renders] = await page.evaluate(() => [window.__calls.length, window.__renders]);
      await page.clock.runFor(1500);
      await waitFor(page, (r) => window.__renders > r && window.__pending === 0, renders, `poll ${poll}`);
      const made = (await page.evaluate(() => window.__calls.slice())).slice(calls);
      assert.equal(made.length, 1, `poll ${poll}: ${made.join(' ')}`);
      assert.equal(new URL(made[0], 'http://x').searchParams.get('action'), 'overview');
    }
    await page.close();
  });

  it('keeps five minutes of history however long it runs', async () => {
    const { page } = await open(false, { clock: Date.now() });
    // Forty answers about 20 s apart, more than 13 minutes: the charts keep
    // those of the last five.
    for (let i = 2; i <= 41; i++) {
      // Every answer in first, so that the timer asks every source again.
      await waitFor(page, () => window.__pending === 0, undefined, `answers before ${i}`);
      const before = await page.evaluate(() => [window.__calls.length, window.__renders]);
      await page.clock.runFor(20000);
      await waitFor(
        page,
        ([calls, renders]) => window.__calls.length > calls && window.__renders > renders,
        before,
        `answer ${i}`
      );
    }
    for (const g of await overviewState(page)) {
      // Five minutes hold 16 answers 20 s apart, a few more when some land
      // early in a step; without the limit there are 41.
      assert.ok(g.points.length <= 20, `${g.name}: ${g.points.length} points`);
      if (g.state !== 'down') assert.ok(g.points.length >= 12, `${g.name}: ${g.points.length}`);
      for (const [x] of g.points) assert.ok(x >= 0, `${g.name}: ${x}`);
    }
    await page.close();
  });
});
