// The test bed's spooler and stand-in programs, set up under a fresh data root.
import { execFileSync } from 'node:child_process';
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

// The FIFO through which each stand-in says that its start is recorded, held
// open for reading and writing so that a stand-in never waits for it.
const signals = new Map();

// The spooler fixture in <root>/data/Orvane/spooler, with the stand-in
// monitor of the sample printer's driver; answers the record file.
export function installSpooler(root) {
  const spooler = path.join(root, 'data', 'Orvane', 'spooler');
  fs.mkdirSync(path.join(spooler, 'drivers', 'PXAB'), { recursive: true });
  fs.copyFileSync(path.join(repo, 'testbed', 'spooler', 'printers.json'), path.join(spooler, 'printers.json'));
  fs.copyFileSync(path.join(buildDir, 'testbed', 'QVMSE.exe'), path.join(spooler, 'drivers', 'PXAB', 'QVMSEAB.exe'));
  const record = path.join(root, 'started.jsonl');
  const signal = path.join(root, 'started.fifo');
  execFileSync('mkfifo', [signal]);
  signals.set(record, fs.openSync(signal, 'r+'));
  process.env.ORVANE_STANDIN_RECORD = record;
  process.env.ORVANE_STANDIN_SIGNAL = signal;
  return { spooler, record };
}

// The lines the stand-ins recorded, once `count` more of them have said so.
export async function recordedStarts(record, count) {
  const fd = signals.get(record);
  const byte = Buffer.alloc(1);
  for (let told = 0; told < count;) {
    if (fs.readSync(fd, byte) !== 1) return [];
    if (byte[0] === 0x0a) ++told;
  }
  return fs.readFileSync(record, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Stops listening for the stand-ins of `record`.
export function forgetStarts(record) {
  fs.closeSync(signals.get(record));
  signals.delete(record);
  delete process.env.ORVANE_STANDIN_SIGNAL;
  delete process.env.ORVANE_STANDIN_RECORD;
}
