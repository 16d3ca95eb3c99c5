// Run as a program: six downloads wait on a service that holds them and
// three capability requests on a printer that never answers, then the
// program calls process.exit. It must end with code 0, not by a signal.
import fs from 'node:fs';
import path from 'node:path';

import { loadAddonNamed } from './addons.mjs';
import { makeAuthority, patientContentSettings, startHeldServices, trustAuthority } from './network.mjs';
import { openPrintRoad, printerId } from './printroad.mjs';
import { buildDir, libraryPath, loadAddon, promised } from './workshelf.mjs';

const workshelf = loadAddon();
const ws = promised(workshelf);
const pk = loadAddonNamed('printkitlink');
const road = await openPrintRoad(buildDir, pk, { faults: ['silent'] });
process.env.XDG_CACHE_HOME = path.join(road.root, 'cache');
const authority = makeAuthority(fs.mkdtempSync(path.join(road.root, 'ca-')));
trustAuthority(road.root, authority);
const services = await startHeldServices(fs.mkdtempSync(path.join(road.root, 'tether-')), authority);
await new Promise((r) => pk.initSDK(JSON.stringify({ basePath: road.base, acquisitionTimeLimit: 8000 }), r,
  path.join(buildDir, 'lib', 'libprintkit.so')));
await new Promise((resolve) => pk.startDiscovery('{"time":0}', () => setImmediate(resolve)));
await new Promise((resolve) => pk.getRegisteredPrinterList('', resolve));
const base = `https://127.0.0.1:${services.port}`;
await ws.initialize(JSON.stringify(patientContentSettings(base, 'exit-test')), libraryPath);
await ws.execute('networkInitialize', '{}');
const url = `${base}/probe/held?ms=8000`;
for (let i = 0; i < 6; ++i) workshelf.execute('getHttpContent', JSON.stringify({ url }), () => {});
for (let i = 0; i < 3; ++i) pk.getCapability(JSON.stringify({ printerId }), () => {});
services.arrived();
// After the add-ons' own listeners (added when they were loaded), the stand-ins go.
process.on('exit', () => {
  services.stop();
  road.printer.kill('SIGKILL');
  fs.rmSync(road.root, { recursive: true, force: true });
});
process.exit(0);
