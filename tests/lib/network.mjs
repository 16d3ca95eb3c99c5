// The stand-in services for the network roads: a certificate authority made
// at start, the services program over HTTPS on 127.0.0.1, and the platform
// setting that makes the clients trust that authority.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import readline from 'node:readline';

import { buildDir } from './workshelf.mjs';

// A CA and a certificate for 127.0.0.1 signed by it, in `folder`.
export function makeAuthority(folder) {
  const run = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: 'ignore' });
  run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '1',
    '-subj', '/CN=network test CA');
  run('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1');
  fs.writeFileSync(path.join(folder, 'ext.cnf'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\n');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out',
    'server.pem', '-days', '1', '-extfile', 'ext.cnf');
  return { ca: path.join(folder, 'ca.pem'), cert: path.join(folder, 'server.pem'), key: path.join(folder, 'server.key') };
}

// The stand-in services; resolves with the process and its port once it listens.
export function startServices(args) {
  const child = spawn(path.join(buildDir, 'testbed', 'bin', 'simservices'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', (port) => resolve({ child, port: port.trim() }));
    child.once('exit', () => reject(new Error('simservices ended before it listened')));
  });
}

// The stand-in services over HTTPS with a new authority that the clients of
// the data root under `root` trust; `args` go to the services after the
// certificate. Answers the process, its port and its base address.
export async function startTrustedServices(root, ...args) {
  const authority = makeAuthority(fs.mkdtempSync(path.join(root, 'ca-')));
  trustAuthority(root, authority);
  const services = await startServices(['--port', '0', '--tls', authority.cert, authority.key, ...args]);
  return { ...services, authority, base: `https://127.0.0.1:${services.port}` };
}

// The clients of a data root under `root` trust `authority`, and reach
// loopback without a proxy.
export function trustAuthority(root, authority) {
  process.env.no_proxy = '127.0.0.1,localhost';
  const file = path.join(root, 'data', 'Orvane', 'platform.json');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const settings = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  fs.writeFileSync(file, JSON.stringify({ ...settings, caFile: authority.ca }));
}

// The deployment's authorization settings of a data root under `root`: the
// realm and Digest pair sealed with the installation's key (made on first
// use) by the cloud client's own tool. Answers the two files the account
// stand-in is started with.
export function sealDeployment(root, server, realm = 'demo realm', user = 'registrar', password = 'registrar pass') {
  const clcall = path.join(buildDir, 'bin', 'clcall');
  const library = path.join(buildDir, 'lib', 'libcloudlink.so');
  const seal = (value) => execFileSync(clcall, [library, 'SealValue'], { input: `${value}\n` }).toString().trim();
  const orvane = path.join(root, 'data', 'Orvane');
  fs.mkdirSync(orvane, { recursive: true });
  const settings = path.join(orvane, 'authorization.json');
  fs.writeFileSync(settings, JSON.stringify({ serverAddress: server, realm: seal(realm), digestUser: seal(user),
    digestPassword: seal(password) }));
  return { settings, key: path.join(orvane, 'keys', 'authorization.key') };
}

// The data manager's settings that point its three network units at the
// stand-in services at `base`.
export function standInSettings(base) {
  return {
    kavoServer: `${base}/content/info/standard`, kavoRetryCount: 0, kavoRetryInterval: 10, kavoConnectionTimeout: 2000,
    kelpAuthRegistrationServerUrl: base, kelpAuthTokenServerUrl: base, nimboServerUrl: `${base}/cloud`,
    nimboApplicationId: 'stand-in-app', nimboRetryCount: 0, nimboRetryInterval: 10, nimboConnectionTimeout: 2000,
    nimboPageCount: 10,
  };
}

// The requests the stand-in recorded (--record FILE) whose path is `route`.
export function recorded(file, route) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
    .filter((r) => r.path === route || (route.endsWith('/') && r.path.startsWith(route)));
}

// GET `url` of the stand-in over HTTPS trusting `ca`; resolves with the parsed JSON answer.
export function getJson(url, ca) {
  return new Promise((resolve, reject) => {
    https.get(url, { ca: fs.readFileSync(ca) }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (part) => { body += part; });
      res.on('end', () => { try { resolve(JSON.parse(body)); } catch (e) { reject(e); } });
    }).on('error', reject);
  });
}

// The stand-in services with a tether (testbed/recorder/Tether.h): a request
// of /probe/held says on one FIFO that it has come, and is answered only once
// the test lets go of the other (or after its own bound). `arrived` blocks
// until one more held request has come.
export async function startHeldServices(folder, authority) {
  const [signal, hold] = ['signal', 'hold'].map((name) => path.join(folder, name));
  execFileSync('mkfifo', [signal, hold]);
  const signalFd = fs.openSync(signal, 'r+');
  let holdFd = fs.openSync(hold, 'r+');
  process.env.ORVANE_STANDIN_SIGNAL = signal;
  process.env.ORVANE_STANDIN_HOLD = hold;
  let services;
  try {
    services = await startServices(['--port', '0', '--tls', authority.cert, authority.key]);
  } finally {
    delete process.env.ORVANE_STANDIN_SIGNAL;
    delete process.env.ORVANE_STANDIN_HOLD;
  }
  const release = () => {
    if (holdFd !== null) fs.closeSync(holdFd);
    holdFd = null;
  };
  return {
    ...services,
    arrived: () => fs.readSync(signalFd, Buffer.alloc(5)) === 5,
    release,
    stop: () => {
      release();
      services.child.kill();
      fs.closeSync(signalFd);
    },
  };
}

// The data manager's settings for the content service at `base`, whose
// client never gives up on a held request before the service's own bound.
export function patientContentSettings(base, userAgent) {
  return {
    applicationName: 'App', appVersion: '1.2.0', userAgent, kavoServer: `${base}/content/info/standard`,
    kavoRetryCount: 0, kavoRetryInterval: 10, kavoConnectionTimeout: 30000,
  };
}
