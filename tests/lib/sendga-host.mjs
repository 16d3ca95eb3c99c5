// A host that gives consent, sends COUNT page views at once through the data
// manager's add-on and ends: after its terminate, or at once.
//   node sendga-host.mjs ROOT COUNT terminate|exit
import { libraryPath, loadAddon, promised } from './workshelf.mjs';

const [root, count, ending] = process.argv.slice(2);
process.env.HOME = root;
process.env.XDG_DATA_HOME = `${root}/data`;
process.env.XDG_CACHE_HOME = `${root}/cache`;

const ws = promised(loadAddon());
await ws.initialize(JSON.stringify({ applicationName: 'App', appVersion: '1.0.0', mesaurementId: 'G-EXIT',
  apiSecret: 'exit-secret' }), libraryPath);
await ws.execute('setPreferences', '{"key":"canResearchUsageStatus","value":"true"}');
await ws.execute('setPreferences', '{"key":"stopCollect","value":"false"}');
await Promise.all(Array.from({ length: Number(count) },
  (_, i) => ws.execute('sendGA', JSON.stringify({ type: 'screen', screenName: `Page${i}` }))));
if (ending === 'terminate') await ws.terminate();
process.exit(0);
