// The pieces of the page script (assets/page/order.txt) call only the pieces
// before them: no piece uses a name that a later piece declares at its top
// level (comments and quoted text aside; a property such as `.call` or a key
// such as `url:` is not a use).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { it } from 'node:test';
import { fileURLToPath } from 'node:url';

const PAGE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'page');
const ORDER = readFileSync(join(PAGE, 'order.txt'), 'utf8')
  .split('\n')
  .filter((line) => line !== '' && !line.startsWith('#'));
const code = (file) =>
  readFileSync(join(PAGE, file), 'utf8')
    .replace(/\/\/.*$/gm, '')
    .replace(/'(?:[^'\\\n]|\\.)*'/g, "''");

it('has no piece use a name of a later piece', () => {
  const declared = ORDER.map((file) =>
    [...code(file).matchAll(/^ {2}(?:async )?(?:function|var) (\w+)/gm)].map((m) => m[1])
  );
  assert.ok(declared.flat().includes('nextState'));
  const upward = [];
  ORDER.forEach((file, i) => {
    const text = code(file);
    declared.slice(i + 1).forEach((names, k) => {
      for (const name of names) {
        if (new RegExp(`(?<![.\\w$])${name}\\b(?!\\s*:)`).test(text)) {
          upward.push(`${file} uses ${name} of ${ORDER[i + 1 + k]}`);
        }
      }
    });
  });
  assert.deepEqual(upward, []);
});
