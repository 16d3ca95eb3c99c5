import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {
  dataRootOf, freshDataRoot, libraryPath, loadAddon, localDate, promised, setLocale,
} from './lib/workshelf.mjs';

const addon = loadAddon();
const ws = promised(addon);

const NOT_LOADED = '{ "errorCode" : "0002", "errorMessage" : "DLL Not Loaded." }';
const LOAD_FAIL = '{ "errorCode" : "0001", "errorMessage" : "Init error. Load DLL Fail." }';
const UNLOADED = '{ "result" : "true" }';
const NO_SUCH_METHOD = '{ "result" : "false", "code" : "10019001", "message" : "no such method" }';

test('the add-on answers through its states: not loaded, loaded, unloaded', async () => {
  freshDataRoot();
  assert.deepEqual(Object.keys(addon), ['initialize', 'terminate', 'execute']);
  assert.equal(await ws.execute('startApplication', '{}'), NOT_LOADED);
  assert.equal(await ws.terminate(), UNLOADED);
  assert.equal(await ws.initialize('{}', '/nonexistent/libworkshelf.so'), LOAD_FAIL);
  assert.equal(await ws.initialize('{}', path.relative(process.cwd(), libraryPath)), LOAD_FAIL);
  assert.equal(await ws.execute('startApplication', '{}'), NOT_LOADED);

  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{"needsLoadPreset":true}');
  assert.equal(await ws.initialize('{"applicationName":"App"}', libraryPath), '{}');

  const cases = [
    ['creatework', '{}', NO_SUCH_METHOD],
    ['createWork ', '{}', NO_SUCH_METHOD],
    ['', '{}', NO_SUCH_METHOD],
    ['startApplication', '{}', '{}'],
    ['startApplication', 'not json', '{}'],
    ['terminateApplication', '{}', '{}'],
  ];
  for (const [command, params, answer] of cases) {
    assert.equal(await ws.execute(command, params), answer, `"${command}"`);
  }
  for (const [lang, answer] of [['en_US.UTF-8', 'true'], ['de_DE.UTF-8', 'false'], ['es_MX.UTF-8', 'true'], ['C', 'false']]) {
    setLocale(lang);
    assert.equal(await ws.execute('isLocalePaperLetter', ''), answer, lang);
  }

  assert.equal(await ws.terminate(), UNLOADED);
  assert.equal(await ws.execute('startApplication', '{}'), NOT_LOADED);
  assert.equal(await ws.terminate(), UNLOADED);

  // Loading again after terminate is allowed.
  assert.equal(await ws.initialize('{}', libraryPath), '{"needsLoadPreset":true}');
  assert.equal(await ws.execute('startApplication', '{}'), '{}');
  assert.equal(await ws.terminate(), UNLOADED);
});

test('the daily log appears in the data root, patterned, with old files pruned to seven', async () => {
  const root = freshDataRoot();
  const logs = path.join(dataRootOf(root, 'App'), 'logs');
  fs.mkdirSync(logs, { recursive: true });
  const older = Array.from({ length: 8 }, (_, i) => `app_2020-01-0${i + 1}.log`);
  for (const name of [...older, 'other.log', 'old_app_2020-01-01.log']) fs.writeFileSync(path.join(logs, name), 'x\n');

  const init = {
    applicationName: 'App',
    apiSecret: 's3cr3t-value',
    nativelog: { level: 1, channels: 2, fileName: 'app' },
  };
  assert.equal(await ws.initialize(JSON.stringify(init), libraryPath), '{"needsLoadPreset":true}');
  // Awaited: the pool may run it after the next call, and its log line is checked below.
  await new Promise((resolve) => addon.execute('startApplication', undefined, resolve));
  assert.equal(await ws.execute('startApplication', 'line one\n2020-01-01T00:00:00+00:00,1,E,x,1,"forged"'), '{}');

  const today = `app_${localDate()}.log`;
  const left = fs.readdirSync(logs).sort();
  assert.deepEqual(left, [...older.slice(2), today, 'old_app_2020-01-01.log', 'other.log'].sort());

  const lines = fs.readFileSync(path.join(logs, today), 'utf8').trimEnd().split('\n');
  const pattern = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:?\d\d,\d+,[TDIWE],[^,]+,\d+,".*"$/;
  for (const line of lines) assert.match(line, pattern);
  const text = lines.join('\n');
  assert.ok(!text.includes('s3cr3t-value'), 'the secret stays out of the log');
  assert.match(text, /PovaDesktop::initialize  : arg : \{.*\\"apiSecret\\":\\"\*+\\"/);
  assert.match(text, /,D,PovaDesktop\.cpp,\d+,"PovaDesktop::startApplication  : arg : undefined"$/m);
  assert.match(text, /arg : line one\\n2020-01-01T00:00:00\+00:00,1,E,x,1,\\"forged\\""$/m);
  assert.ok(!lines.some((l) => l.startsWith('2020-01-01T')), 'no forged line');
  assert.equal(await ws.terminate(), UNLOADED);
});

test('calls queued at once each answer once, and terminate waits for calls inside the library', async () => {
  freshDataRoot();
  assert.equal(await ws.initialize('{}', libraryPath), '{"needsLoadPreset":true}');
  const answers = await Promise.all(Array.from({ length: 20 }, (_, i) => {
    let calls = 0;
    return new Promise((resolve) => addon.execute(i % 2 ? 'startApplication' : 'nope', `{"i":${i}}`, (a) => {
      calls += 1;
      setImmediate(() => resolve({ a, calls }));
    }));
  }));
  answers.forEach(({ a, calls }, i) => {
    assert.equal(calls, 1);
    assert.equal(a, i % 2 ? '{}' : NO_SUCH_METHOD);
  });

  // Script is asked not to do this; the add-on must survive it all the same.
  const pending = Array.from({ length: 40 }, () => ws.execute('startApplication', '{}'));
  const unloaded = ws.terminate();
  const raced = await Promise.all(pending);
  assert.equal(await unloaded, UNLOADED);
  for (const a of raced) assert.ok(a === '{}' || a === NOT_LOADED, a);
  assert.equal(await ws.execute('startApplication', '{}'), NOT_LOADED);
});
