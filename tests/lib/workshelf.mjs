// Loads the real add-on and library of a build, and gives each test a fresh data root.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = process.env.ORVANE_BUILD_DIR || path.join(repo, 'build', 'release');
export const libraryPath = path.join(buildDir, 'lib', 'libworkshelf.so');
export const stubPath = (name) => path.join(buildDir, 'tests', `libworkshelflink_stub_${name}.so`);

export function loadAddon() {
  return createRequire(import.meta.url)(path.join(buildDir, 'addons', 'workshelflink.node'));
}

// The add-on's three functions as promises of their one answer.
export function promised(addon) {
  return {
    initialize: (params, lib) => new Promise((resolve) => addon.initialize(params, resolve, lib)),
    execute: (command, params) => new Promise((resolve) => addon.execute(command, params, resolve)),
    terminate: (params = '{}') => new Promise((resolve) => addon.terminate(params, resolve)),
  };
}

// A fresh HOME and XDG data and cache roots; answers the root.
export function freshDataRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'workshelf-'));
  process.env.HOME = root;
  process.env.XDG_DATA_HOME = path.join(root, 'data');
  process.env.XDG_CACHE_HOME = path.join(root, 'cache');
  return root;
}

export function dataRootOf(root, applicationName) {
  return path.join(root, 'data', 'Orvane', applicationName);
}

// The build compiles the locales the tests name, each with only its paper size.
export function setLocale(lang) {
  process.env.LOCPATH = path.join(buildDir, 'share', 'locales');
  delete process.env.LC_ALL;
  delete process.env.LC_PAPER;
  process.env.LANG = lang;
}

export function localDate(d = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}
