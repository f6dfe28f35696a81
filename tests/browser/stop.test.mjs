// A host that stops while a call waits on a server that never answers:
// lighttpd ends its CGI programs with SIGTERM as it shuts down. The program
// kills its curl and removes its private folder before it ends; before, the
// folder stayed behind for good, in memory when it was under /dev/shm.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, it } from 'node:test';
import { startHost } from './helpers/host.mjs';
import { startAnswers } from './helpers/stand_in_http.mjs';

const tmp = mkdtempSync(join(tmpdir(), 'slots-stop-'));
after(() => rmSync(tmp, { recursive: true, force: true }));

// The program makes its folder in the memory file system where there is
// one, else in TMPDIR: the folders named as its own there that are new.
const base = existsSync('/dev/shm') ? '/dev/shm' : tmp;
const before = new Set(readdirSync(base));
const made = () => readdirSync(base).filter((name) => name.startsWith('slots.') && !before.has(name));

// Resolves once `check` holds, checking every 20 ms; fails after `ms`.
async function until(check, ms, what) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) assert.fail(`${what} within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

it('leaves no private folder behind when the host stops during a call', async () => {
  const answers = await startAnswers();
  const release = answers.slots('stuck', [], { hold: true });
  const host = await startHost({ QV_LLAMA_SERVERS: `stuck=${answers.address('stuck')}`, TMPDIR: tmp });
  try {
    const call = fetch(`${host.url}?action=overview&s.stuck=slots`).catch(() => null);
    await answers.waitForHits('stuck', 1);
    assert.equal(made().length, 1, 'the run keeps its bodies in a folder of its own');
    await host.stop();
    await call;
    // Without the handling, curl's own limit ends it a second later and the
    // folder stays; the check gives it far longer than that.
    await until(() => made().length === 0, 5000, 'the private folder is removed');
  } finally {
    release();
    await Promise.all([host.stop(), answers.close()]);
  }
});
