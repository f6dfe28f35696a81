// A source's states (assets/page/source.js, with the watch rules of
// watch.js) under node: the call each state asks for, and the next state and
// what is drawn from each answer, as tables of polls. Each step is
// [the call asked, its answer, when it came, the state after, what is drawn
// (null: the same poll asks again)].
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { pure } from './pieces.mjs';

const s = pure(['firstState', 'ask', 'nextState', 'MAX_CALLS', 'QUIET_MS', 'NOT_ROUTER_MS']);

const URL_ = 'http://h';
// Answers of the program's calls. Slots answers are stamped 100, props and
// router answers 200, so a quiet server's slots drawn again show the props'.
const props = (p, metrics) => ({
  ok: true, url: `${URL_}/props`, updated_epoch: 200, props: p, ...(metrics ? { metrics } : {}),
});
const llama = { build_info: 'b1-abc', total_slots: 2 };
const withMetrics = { ...llama, endpoint_metrics: true };
const counts = (processing, deferred) => ({
  requests_processing: processing, requests_deferred: deferred,
});
const slots = (...busy) => ({
  ok: true, url: `${URL_}/slots`, updated_epoch: 100,
  slots: busy.map((b, id) => ({ id, is_processing: b })),
});
const idle = slots(false, false);
const NO_MODEL = { error: { code: 400, message: 'model is required' } };
const models = (...list) => ({ ok: true, models: list.map(([id, status]) => ({ id, status })) });
// A router call's answer: the list, a group for each model asked for its
// slots or counters, then one for each model asked for its props.
const routerAnswer = (list, groups, looked = {}) => ({
  ok: true, updated_epoch: 200, models: models(...list).models,
  groups: [
    ...Object.entries(groups).map(([id, g]) => ({ id, url: `${URL_}/slots?model=${id}`, ...g })),
    ...Object.entries(looked).map(([id, g]) => ({ id, url: `${URL_}/props?model=${id}`, ...g })),
  ],
});

// A call as text: its parameters but the address, in their order, those
// left empty unwritten (the page writes none of them).
const callText = (a) =>
  Object.entries(a)
    .filter(([k, v]) => k !== 'url' && v !== '')
    .map(([k, v]) => `${k}=${v}`)
    .join(' ');
const stateText = (st) =>
  st.kind === 'watched'
    ? `watched ${st.mode}${st.metrics ? '' : ' (no /metrics)'}${st.note ? ' (note)' : ''}`
    : `${st.kind}${st.listing ? ' listing' : ''}`;
// What is drawn, as text: a router's groups (each with the time of its
// answer, or its error) and its models not loaded; one source's slots (with
// the time of its answer), its error, or sleeping.
const errorText = (err) => err.message ?? err;
function viewText(v) {
  if (!v) return null;
  const note = v.note ? ' note' : '';
  if (v.framed) {
    const names = v.groups.map(
      (g) => g.name + (g.d.error ? `!${errorText(g.d.error)}` : `@${g.d.updated_epoch}`)
    );
    const others = v.others.map((m) => `${m.id}:${m.status}`).join(' ');
    return `router ${names.join(' ')}${others ? ` | ${others}` : ''}${note}`;
  }
  const d = v.groups[0].d;
  if (d.sleeping) return 'sleeping';
  if (d.error) return `error: ${errorText(d.error)}`;
  return `slots ${d.slots.length}@${d.updated_epoch}${v.queue ? ` queue ${v.queue}` : ''}${note}`;
}

// Runs `steps` from `state`, their times counted from T (the page's clock);
// each step's arguments must come back unchanged. Returns the last state.
const T = Date.UTC(2026, 11, 9);
function run(name, state, steps) {
  steps.forEach(([asked, d, at, after, drawn], i) => {
    const where = `${name}, step ${i + 1}`;
    assert.equal(callText(s.ask(state)), asked, where);
    const before = structuredClone([state, d]);
    const got = s.nextState(state, d, T + at);
    assert.deepEqual([state, d], before, `${where}: an argument changed`);
    assert.deepEqual([stateText(got.state), viewText(got.view)], [after, drawn], where);
    state = got.state;
  });
  return state;
}
const address = (url = URL_) => s.firstState(url, '');

describe('a new address', () => {
  it("is watched only when its props are a llama.cpp server's", () => {
    for (const [name, d, after, drawn] of [
      ['no llama.cpp server', props({}), 'plain', null],
      ['build_info not text', props({ build_info: 1 }), 'plain', null],
      ['an error', { ok: false, error: 'unexpected non-JSON response from /props' }, 'plain', null],
      ['no answer', null, 'plain', null],
      ["a router's own", props({ ...llama, role: 'router' }), 'plain', null],
      ['awake', props(withMetrics), 'watched slots', null],
      ['no /metrics', props(llama), 'watched slots (no /metrics)', null],
      ['asleep', props({ ...llama, is_sleeping: true }), 'watched asleep (no /metrics)',
        'sleeping'],
    ]) {
      run(name, address(), [['action=props', d, 0, after, drawn]]);
    }
    // Then its slots, in the same poll; a session has its slots call alone.
    run('plain', address(), [
      ['action=props', props({}), 0, 'plain', null],
      ['action=slots', idle, 0, 'plain', 'slots 2@100'],
    ]);
    run('a session', s.firstState('', 'gamma'), [
      ['action=slots id=gamma', NO_MODEL, 0, 'plain', 'error: model is required'],
    ]);
  });
});

describe('a llama.cpp server, watched', () => {
  // Its first look: awake.
  const awake = (p = withMetrics) => [
    'action=props', props(p), 0,
    p.endpoint_metrics ? 'watched slots' : 'watched slots (no /metrics)', null,
  ];
  // A quiet server's call: its props and counters.
  const WATCH = 'action=props metrics=1';
  const NOTED = 'watched slots (no /metrics) (note)';

  it('with /metrics: quiet after QUIET_MS of idle slots, its slots again when a request runs', () => {
    assert.equal(s.QUIET_MS, 5000);
    run('quiet', address(), [
      awake(),
      ['action=slots', idle, 1000, 'watched slots', 'slots 2@100'],
      ['action=slots', idle, 5999, 'watched slots', 'slots 2@100'],
      ['action=slots', idle, 6000, 'watched quiet', 'slots 2@100'],
      // Quiet: its last slots drawn again, with the time of the props answer.
      [WATCH, props(withMetrics, counts(0, 0)), 7500, 'watched quiet', 'slots 2@200'],
      [WATCH, props(withMetrics, counts(1, 2)), 9000, 'watched slots', null],
      // Every slot busy: the counters come with the next slots, for the queue.
      ['action=slots', slots(true, true), 9000, 'watched slots', 'slots 2@100'],
      ['action=slots metrics=1', { ...slots(true, true), metrics: counts(2, 3) }, 10500,
        'watched slots', 'slots 2@100 queue 3'],
      ['action=slots metrics=1', { ...slots(true, false), metrics: counts(1, 0) }, 12000,
        'watched slots', 'slots 2@100'],
      ['action=slots', slots(true, false), 13500, 'watched slots', 'slots 2@100'],
    ]);
  });

  it('a busy slot, an error or no slots start the quiet time afresh', () => {
    for (const d of [slots(false, true), { error: 'x' }, { ok: true, slots: [] }]) {
      run(JSON.stringify(d), address(), [
        awake(),
        ['action=slots', idle, 0, 'watched slots', 'slots 2@100'],
        ['action=slots', d, 1000, 'watched slots', viewText({ groups: [{ d }] })],
        ['action=slots', idle, 5000, 'watched slots', 'slots 2@100'],
        ['action=slots', idle, 9999, 'watched slots', 'slots 2@100'],
        ['action=slots', idle, 10000, 'watched quiet', 'slots 2@100'],
      ]);
    }
  });

  it('without /metrics: keeps asking for its slots, and says so from then on', () => {
    run('awake', address(), [
      awake(llama),
      ['action=slots', idle, 0, 'watched slots (no /metrics)', 'slots 2@100'],
      ['action=slots', idle, 5000, NOTED, 'slots 2@100 note'],
      ['action=slots', slots(true, true), 6000, NOTED, 'slots 2@100 note'],
      // Every slot busy, but no /metrics to read the queue from.
      ['action=slots', idle, 7500, NOTED, 'slots 2@100 note'],
    ]);
  });

  it('asleep: its props alone until they show it awake, then its slots in the same poll', () => {
    const asleep = props({ ...withMetrics, is_sleeping: true });
    run('asleep', address(), [
      ['action=props', asleep, 0, 'watched asleep', 'sleeping'],
      ['action=props', asleep, 1500, 'watched asleep', 'sleeping'],
      ['action=props', props(withMetrics), 3000, 'watched slots', null],
      ['action=slots', slots(true, false), 3000, 'watched slots', 'slots 2@100'],
    ]);
  });

  it('quiet: what its props and counters say next', () => {
    const quiet = run('to quiet', address(), [
      awake(),
      ['action=slots', idle, 0, 'watched slots', 'slots 2@100'],
      ['action=slots', idle, 5000, 'watched quiet', 'slots 2@100'],
    ]);
    for (const [name, d, after, drawn] of [
      ['nothing runs', props(withMetrics, counts(0, 0)), 'watched quiet', 'slots 2@200'],
      ['a request runs', props(withMetrics, counts(1, 2)), 'watched slots', null],
      ['no counters', props(withMetrics), 'watched slots', null],
      ['falls asleep', props({ ...withMetrics, is_sleeping: true }, counts(0, 0)), 'watched asleep',
        'sleeping'],
      ['started again without /metrics', props(llama, counts(0, 0)), 'watched quiet (no /metrics)',
        'slots 2@200'],
      ['props failed', { ok: false, error: 'gone' }, 'watched slots', null],
      ['no answer', null, 'watched quiet', 'error: Network error polling slots'],
    ]) {
      run(name, quiet, [[WATCH, d, 6500, after, drawn]]);
    }
  });
});

describe('a router', () => {
  const list = [['a', 'loaded'], ['b', 'loaded'], ['c', 'unloaded']];
  // A router's own address until its first router call.
  const found = () => [
    ['action=props', props({ ...llama, role: 'router' }), 0, 'plain', null],
    ['action=slots', NO_MODEL, 0, 'plain listing', null],
    ['action=models', models(...list), 0, 'router', null],
  ];
  const busyB = { slots: slots(true).slots };
  // The router call asking for the slots of a and b, and its answer (a's
  // slots idle, b's busy), drawn as SHOWN; a quiet, its counters asked. The
  // first call asks each model's props too (FIRST: both with /metrics).
  const AB = 'action=router models=a,b,';
  const polled = routerAnswer(list, { a: { slots: idle.slots }, b: busyB });
  const FIRST = [
    'action=router models=a,b, props=a,b,',
    routerAnswer(list, { a: { slots: idle.slots }, b: busyB },
      { a: { props: withMetrics }, b: { props: withMetrics } }),
    0, 'router', 'router a@200 b@200 | c:unloaded',
  ];
  const SHOWN = 'router a@200 b@200 | c:unloaded';
  const QUIET_A = 'action=router models=b, quiet=a,';
  // The groups in the order asked: b's slots, then a's counters.
  const quietA = (a) => routerAnswer(list, { b: busyB, a });

  it('is found from the 400 of its slots, and its models watched each on its own', () => {
    const router = run('found', address(), [
      ...found(),
      FIRST,
      [AB, polled, 4999, 'router', SHOWN],
      [AB, polled, 5000, 'router', SHOWN],
    ]);
    // a is quiet: its counters instead of its slots, its last slots drawn.
    run('quiet', router, [
      [QUIET_A, quietA({ metrics: counts(0, 0) }), 6500, 'router', SHOWN],
      [QUIET_A, quietA({ metrics: counts(1, 0) }), 8000, 'router', SHOWN],
      [AB, polled, 8000, 'router', SHOWN],
    ]);
    // Counters that cannot be read: its slots again for good, with the note.
    run('no /metrics', router, [
      [QUIET_A, quietA({}), 6500, 'router', SHOWN],
      [AB, polled, 6500, 'router', SHOWN],
      [AB, polled, 11500, 'router', `${SHOWN} note`],
      [AB, polled, 20000, 'router', `${SHOWN} note`],
    ]);
    // A model not loaded is not asked, and starts afresh once it is again,
    // its props read again (asked as quiet when it fell asleep, its last
    // slots are drawn once).
    const asleep = routerAnswer([['a', 'sleeping'], ['b', 'loaded']], {
      b: busyB, a: { error: 'model is not loaded' },
    });
    run('asleep', router, [
      [QUIET_A, asleep, 6500, 'router', 'router a@200 b@200'],
      ['action=router models=b,', routerAnswer(list, { b: busyB }), 8000, 'router',
        'router b@200 | a:loaded c:unloaded'],
      ['action=router models=a,b, props=a,', routerAnswer(list, { a: { slots: idle.slots }, b: busyB },
        { a: { props: withMetrics } }), 9500, 'router', SHOWN],
      [AB, polled, 14500, 'router', SHOWN],
      [QUIET_A, quietA({ metrics: counts(0, 0) }), 16000, 'router', SHOWN],
    ]);
  });

  // A model whose props say it has no /metrics is never left unasked to see
  // whether it works: that let it fall asleep, to be woken by the next slots
  // call, again and again. Its slots are polled, with the note; props that
  // cannot be read are asked again, the model kept without /metrics meanwhile.
  it('never leaves a model without /metrics unasked', () => {
    const noMetrics = routerAnswer(list, { a: { slots: idle.slots }, b: busyB },
      { a: { props: llama }, b: { error: 'unable to fetch /props from llama.cpp server' } });
    run('no /metrics', address(), [
      ...found(),
      ['action=router models=a,b, props=a,b,', noMetrics, 0, 'router', SHOWN],
      ['action=router models=a,b, props=b,', noMetrics, 1500, 'router', SHOWN],
      ['action=router models=a,b, props=b,', polled, 5000, 'router', `${SHOWN} note`],
      ['action=router models=a,b, props=b,', polled, 20000, 'router', `${SHOWN} note`],
    ]);
  });

  it('shows a list that cannot be read, and asks again; no router any more: its slots', () => {
    const router = run('found', address(), [...found(), FIRST]);
    const failed = 'unexpected non-JSON response from /models';
    run('list failed', router, [
      [AB, { ok: false, error: failed }, 1500, 'router', `error: ${failed}`],
      [AB, null, 3000, 'router', 'error: Network error polling slots'],
      [AB, polled, 4500, 'router', SHOWN],
    ]);
    // The longest poll there is: a new address that is a router's, found to
    // be none at its router call.
    const chain = [
      ...found(),
      [FIRST[0], { ok: true, models: [{ id: 'm' }], groups: [] }, 0, 'plain', null],
      ['action=slots', NO_MODEL, 0, 'plain', 'error: model is required'],
    ];
    run('no router any more', address(), chain);
    assert.equal(chain.length, s.MAX_CALLS);
  });

  it('is not: its 400 shown, its list asked again only after NOT_ROUTER_MS', () => {
    assert.equal(s.NOT_ROUTER_MS, 30000);
    run('plain 400', address(), [
      ['action=props', props({}), 0, 'plain', null],
      ['action=slots', NO_MODEL, 0, 'plain listing', null],
      ['action=models', models(['m']), 0, 'plain', 'error: model is required'],
      ['action=slots', NO_MODEL, 29999, 'plain', 'error: model is required'],
      ['action=slots', NO_MODEL, 30000, 'plain listing', null],
      // No list read: asked again with the next 400.
      ['action=models', null, 30000, 'plain', 'error: Network error polling slots'],
      ['action=slots', NO_MODEL, 31500, 'plain listing', null],
    ]);
    // An address that names a model is none.
    run('a model', address(`${URL_}?model=a`), [
      ['action=props', props({}), 0, 'plain', null],
      ['action=slots', NO_MODEL, 0, 'plain', 'error: model is required'],
    ]);
  });
});
