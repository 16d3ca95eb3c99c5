// scripts/print-photo as a user runs it: against a CUPS of their own (the
// test bed's private one, run by cupsbed) and with no CUPS server at all.
// A photo on the maker's printer prints and the job's end is told; every
// refusal is one plain line on standard error with a non-zero exit, and
// nothing of it reaches a printer.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { buildDir } from './lib/workshelf.mjs';

const script = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'scripts', 'print-photo');
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'print-photo-test-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));
const photo = path.join(root, 'photo.jpg');
execFileSync(path.join(buildDir, 'testbed', 'bin', 'photomake'), [photo, '600', '400']);
const env = { ...process.env, ORVANE_BUILD_DIR: buildDir, HOME: path.join(root, 'home'), XDG_DATA_HOME: path.join(root, 'home', 'data') };
delete env.LPDEST;
delete env.PRINTER;
delete env.CUPS_SERVER;

// Runs each case's print-photo against one private CUPS (cupsbed, its engine
// in `mode`): what each said on standard error, each exit status after it,
// and what the photo printer's engine received.
function runAll(cases, mode = '') {
  const runs = cases.map(([args]) => `${[script, photo, ...args].map((a) => `'${a}'`).join(' ')}; echo "exit $?" >&2`);
  const bed = spawnSync(path.join(buildDir, 'testbed', 'bin', 'cupsbed'),
    [...(mode ? ['--engine', mode] : []), '--', 'sh', '-c', runs.join('\n')], { env, encoding: 'utf8', timeout: 120000 });
  assert.equal(bed.status, 0, bed.stderr);
  return { said: bed.stderr.trimEnd().split('\n'), out: bed.stdout };
}

test('a photo prints on the maker\'s printer of the private CUPS; other printers are refused in one line', () => {
  const cases = [
    [['--copies', '2'], 0, null],
    [['--printer', 'Orvane PX-101 (CUPS)'], 3,
      '"Orvane PX-101 (CUPS)" (CUPS queue Sim_Printer) is not a printer the print SDK supports'],
    [['--printer', 'No Such'], 1, 'CUPS has no printer named "No Such" (Photo_Printer, Sim_Printer)'],
    [['--copies', '0'], 2, 'copies must be a whole number from 1 to 99: 0'],
  ];
  const { said, out } = runAll(cases);
  assert.deepEqual(said, cases.flatMap(([, code, line]) => [...(line ? [`print-photo: ${line}`] : []), `exit ${code}`]));
  assert.match(out, /^job \d+ to "Orvane PX-P100 \(Studio\)" \(CUPS queue Photo_Printer\), 2 copies: printed \(.+\)$/m);
  // One job of one page reached the printer: the refused cases sent nothing.
  assert.deepEqual(out.match(/^engine: .*$/gm), ['engine: document 1, 1 page(s)']);
});

test('a paper jam ends the print as failed, with the SDK\'s failure', () => {
  const { said, out } = runAll([[[], 1]], 'jam');
  assert.deepEqual(said, ['exit 1']);
  assert.match(out, /^job \d+ to "Orvane PX-P100 \(Studio\)" \(CUPS queue Photo_Printer\), 1 copy: failed \(2008 Start print error\)$/m);
  assert.doesNotMatch(out, /printed/);
});

test('with no CUPS server it says so in one line', () => {
  const socket = path.join(root, 'no-cupsd.sock');
  const run = spawnSync(script, [photo], { env: { ...env, CUPS_SERVER: socket }, encoding: 'utf8', timeout: 60000 });
  assert.equal(run.status, 1);
  assert.equal(run.stderr, `print-photo: no CUPS server answers (${socket})\n`);
  assert.equal(run.stdout, '');
});
