import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { buildDir, freshDataRoot, libraryPath, loadAddon, promised, setLocale } from './lib/workshelf.mjs';

const ws = promised(loadAddon());
const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'workshelf', 'tests', 'fixtures', 'calendar');

// A fresh data root asks for the presets once; later starts find their list.
async function localeUnder(lang, init = '{"applicationName":"App"}', needsLoadPreset = false) {
  setLocale(lang);
  assert.equal(await ws.initialize(init, libraryPath), `{"needsLoadPreset":${needsLoadPreset}}`);
  const text = await ws.execute('getLocale', '{}');
  assert.equal(await ws.terminate(), '{ "result" : "true" }');
  return { text, answer: JSON.parse(text) };
}

test('getLocale answers the texts of the user locale with the era table', async () => {
  freshDataRoot();
  const ja = await localeUnder('ja_JP.UTF-8', undefined, true);
  assert.match(ja.text, /^\{ "locale": "ja_JP",  "language": "jp",  "REGION": "asia",  "AREA": "JP", "LANG": "JP", "gengo": /);
  // The shipped era file, read from the installation's resource folder.
  assert.deepEqual(ja.answer.gengo.gengo.map((e) => e.wareki), ['明治', '大正', '昭和', '平成', '令和']);

  const us = await localeUnder('en_US.UTF-8');
  const { gengo, ...texts } = us.answer;
  assert.deepEqual(texts, { locale: 'en_US', language: 'en', REGION: 'america', AREA: 'US', LANG: 'EN' });
  assert.ok(Array.isArray(gengo.gengo));

  const tw = (await localeUnder('zh_TW.UTF-8')).answer;
  assert.deepEqual([tw.locale, tw.language, tw.LANG], ['zh_TW', 'tc', 'TC']);
});

test('getLocale is JSON also when the era file is missing', async () => {
  const root = freshDataRoot();
  const emptyInstall = path.join(root, 'install');
  fs.mkdirSync(emptyInstall);
  const { answer } = await localeUnder('ja_JP.UTF-8', JSON.stringify({ applicationName: 'App', appBasePath: emptyInstall }), true);
  assert.equal(answer.locale, 'ja_JP');
  assert.deepEqual(answer.gengo.gengo.map((e) => [e.wareki, e.begin_year, e.begin_month]), [['昭和', 1926, 12], ['平成', 1989, 1]]);
});

test('the calendar tool fills a January page starting on Sunday and on Monday', () => {
  const root = freshDataRoot();
  const tool = path.join(buildDir, 'bin', 'fillcalendarpage');
  // An emptied cell is written as an empty element.
  const cell = (svg, id) => svg.match(new RegExp(`<g id="${id}"><text[^>]*?(?:/>|>([^<]*)</text>)`))[1] ?? '';
  for (const [firstDay, cells] of [['0', { cal_cell11: '', cal_cell14: '1', cal_cell21: '5', cal_wcell1: 'SUN' }],
    ['1', { cal_cell13: '1', cal_cell14: '2', cal_wcell1: 'MON', cal_wcell7: 'SUN' }]]) {
    const out = path.join(root, `jan-${firstDay}.svg`);
    execFileSync(tool, [path.join(fixtures, 'grid-page.svg'), path.join(fixtures, 'grid-layout.xml'),
      '2025', '1', 'en_US', out, '--first-day', firstDay]);
    const svg = fs.readFileSync(out, 'utf8');
    for (const [id, text] of Object.entries(cells)) assert.equal(cell(svg, id), text, `${firstDay} ${id}`);
  }
  assert.throws(() => execFileSync(tool, ['a', 'b', '2025', '13', 'en_US', 'c'], { stdio: 'ignore' }));
});
