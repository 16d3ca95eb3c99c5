// The add-ons as a script side gets them: npm pack's tarball of the build's
// package, installed into a scratch project, loaded there by the package's
// name, and its declarations checked by the TypeScript compiler against a
// script that then runs.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { buildDir } from './lib/workshelf.mjs';

const name = 'planora-native';
const addons = ['workshelflink', 'printkitlink', 'imagepress'];
const here = path.dirname(fileURLToPath(import.meta.url));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'addons-package-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const npm = (args, cwd) => execFileSync('npm', [...args, '--cache', path.join(scratch, 'npm-cache'), '--offline',
  '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });
const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', scratch], path.join(buildDir, 'package')));
const app = path.join(scratch, 'app');
fs.mkdirSync(app);
fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'script-side', private: true }));
npm(['install', path.join(scratch, packed.filename)], app);
const installed = path.join(app, 'node_modules', name);
const requireInApp = createRequire(path.join(app, 'index.js'));

// The functions a declaration file declares, in its order.
const declared = (addon) => [...fs.readFileSync(path.join(installed, `${addon}.d.ts`), 'utf8')
  .matchAll(/^export function (\w+)\(/gm)].map((m) => m[1]);

test('the tarball holds the loaders, declarations, add-ons and the launcher, and nothing of the build', () => {
  const files = packed.files.map((f) => f.path).sort();
  const expected = ['package.json', 'bin/tourlaunch', 'tourlaunch.cjs', 'tourlaunch.d.ts',
    ...addons.flatMap((a) => [`${a}.cjs`, `${a}.d.ts`, `addons/${a}.node`])].sort();
  assert.deepEqual(files, expected);
  assert.equal(packed.name, name);
});

test('each add-on loads by the package name and has exactly the functions its declarations list', async () => {
  for (const addon of addons) {
    const loaded = requireInApp(`${name}/${addon}`);
    assert.deepEqual(Object.keys(loaded), declared(addon), addon);
    // An ES module of the script side gets the same add-on as its default.
    const esm = spawnSync(process.execPath, ['--input-type=module', '-e',
      `import a from '${name}/${addon}'; console.log(Object.keys(a).join(','));`], { cwd: app, encoding: 'utf8' });
    assert.equal(esm.stdout.trim(), declared(addon).join(','), esm.stderr);
  }
  const launcher = requireInApp(`${name}/tourlaunch`);
  assert.equal(path.dirname(path.dirname(launcher)), fs.realpathSync(installed));
  assert.equal(spawnSync(launcher, ['guide.pdf', '/q']).status, 0);
});

const tsc = ['/usr/bin/tsc', '/usr/local/bin/tsc'].find((p) => fs.existsSync(p));
test('the declarations accept a script side\'s calls, refuse wrong ones, and name the answers it gets',
  { skip: !tsc && 'tsc missing (scripts/setup installs node-typescript)' }, () => {
    fs.copyFileSync(path.join(here, 'fixtures', 'script-side.ts'), path.join(app, 'script-side.ts'));
    fs.writeFileSync(path.join(app, 'tsconfig.json'), JSON.stringify({ files: ['script-side.ts'], compilerOptions: {
      strict: true, module: 'node16', moduleResolution: 'node16', target: 'es2020', lib: ['es2020'], types: [], outDir: 'out' } }));
    const check = spawnSync(tsc, ['-p', app], { cwd: app, encoding: 'utf8' });
    assert.equal(check.status, 0, check.stdout + check.stderr);
    const jpeg = path.join(scratch, 'tile.jpg');
    const run = spawnSync(process.execPath, [path.join(app, 'out', 'script-side.js'), jpeg], { cwd: app, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    // The print add-on's own console lines come first; the script's line is the last.
    const { pairs, tile, launcher } = JSON.parse(run.stdout.trimEnd().split('\n').pop());
    for (const [call, answer, declaredAnswer] of pairs) assert.equal(answer, declaredAnswer, call);
    assert.deepEqual(tile, { result: true, logMessage: 'imagepress (1/1) OK' });
    assert.deepEqual([...fs.readFileSync(jpeg).subarray(0, 2)], [0xff, 0xd8]);
    assert.ok(fs.statSync(launcher).mode & 0o111);
  });
