// Loads an add-on of a build by name.
import path from 'node:path';
import { createRequire } from 'node:module';

import { buildDir } from './workshelf.mjs';

export function loadAddonNamed(name) {
  return createRequire(import.meta.url)(path.join(buildDir, 'addons', `${name}.node`));
}
