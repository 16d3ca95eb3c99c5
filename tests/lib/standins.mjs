// The test bed's spooler and stand-in programs, set up under a fresh data root.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildDir } from './workshelf.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// Sizes and EXIF orientations of a set of sample photos.
export const samplePhotos = [
  { imgId: 1, imgWidth: 4000, imgHeight: 3000, exifOrientation: 1 },
  { imgId: 2, imgWidth: 3000, imgHeight: 4000, exifOrientation: 1 },
  { imgId: 3, imgWidth: 4000, imgHeight: 3000, exifOrientation: 6 },
  { imgId: 4, imgWidth: 3000, imgHeight: 3000, exifOrientation: 1 },
  { imgId: 5, imgWidth: 4000, imgHeight: 2000, exifOrientation: 1 },
];

// The spooler fixture in <root>/data/Orvane/spooler, with the stand-in
// monitor of the sample printer's driver; answers the record file.
export function installSpooler(root) {
  const spooler = path.join(root, 'data', 'Orvane', 'spooler');
  fs.mkdirSync(path.join(spooler, 'drivers', 'PXAB'), { recursive: true });
  fs.copyFileSync(path.join(repo, 'testbed', 'spooler', 'printers.json'), path.join(spooler, 'printers.json'));
  fs.copyFileSync(path.join(buildDir, 'testbed', 'QVMSE.exe'), path.join(spooler, 'drivers', 'PXAB', 'QVMSEAB.exe'));
  const record = path.join(root, 'started.jsonl');
  process.env.ORVANE_STANDIN_RECORD = record;
  return { spooler, record };
}

// The lines the stand-ins recorded, once `count` of them are there.
export async function recordedStarts(record, count) {
  for (let i = 0; i < 300; ++i) {
    const lines = fs.existsSync(record) ? fs.readFileSync(record, 'utf8').trim().split('\n').filter(Boolean) : [];
    if (lines.length >= count) return lines.map((l) => JSON.parse(l));
    await new Promise((r) => setTimeout(r, 10));
  }
  return [];
}
