// The figures of a slot as the page reads them (normSlot and tokenCounts),
// checked against the case table that the program's own reader of slots
// (src/slots/slot_numbers_test.cc) checks too: the two must agree.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { pure } from './pieces.mjs';

const { normSlot, tokenCounts } = pure(['normSlot', 'tokenCounts']);
const TABLE = join(dirname(fileURLToPath(import.meta.url)), '..', 'cases', 'slot_figures.json');

// A figure as the table writes it: "NaN" and "Infinity" for those numbers;
// null for a speed the source did not send, which the page reads as 0.
const figure = (v) => (v === 'NaN' ? NaN : v === 'Infinity' ? Infinity : v === null ? 0 : v);

it('reads every slot of the shared case table to the same figures', () => {
  const { cases } = JSON.parse(readFileSync(TABLE, 'utf8'));
  assert.ok(cases.length >= 10);
  for (const c of cases) {
    const n = normSlot(c.slot);
    const counts = tokenCounts(n);
    const got = {
      busy: n.is_processing, n_ctx: n.n_ctx, used: counts.used, prompt: counts.prompt,
      cached: counts.cached, decoded: n.n_decoded, tg: n.tg, pp: n.pp,
    };
    const expected = Object.fromEntries(Object.entries(c.figures).map(([k, v]) => [k, figure(v)]));
    assert.deepEqual(got, expected, c.what);
  }
});
