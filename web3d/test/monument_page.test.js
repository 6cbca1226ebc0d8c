// The 3D page in headless Chromium (software WebGL), driven the way the host drives it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Browser, CHROMIUM, serve, encodePng, decodePng } = require('./support/browser');

const NOTICE = '3D-просмотр недоступен на этом компьютере';
const HOSTILE_IMG = '<img src=x onerror=window.__pwned=1>';
const HOSTILE_SCRIPT = '</script><script>window.__pwned=2</script>';
const haveChromium = fs.existsSync(CHROMIUM);
const skip = haveChromium ? false : `${CHROMIUM} is missing: the page's browser tests are skipped`;
if (!haveChromium) console.log(skip);

// The assets folder holding web3d/: the data folder's when the build made one, else one built
// here from the sources (the page bundled with esbuild, the fonts taken where Debian puts them).
function assetsRoot() {
  const data = process.env.LAPIDOR_DATA_DIR;
  if (data) {
    const root = path.join(data, 'assets');
    assert.ok(
      fs.existsSync(path.join(root, 'web3d', 'monument.js')),
      `${root}/web3d/monument.js is missing: build the web3d_bundle target`,
    );
    return { root, cleanup: () => {} };
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'web3d-assets-'));
  const web3d = path.join(tmp, 'web3d');
  fs.cpSync(path.join(__dirname, '..', '..', 'assets', 'web3d'), web3d, { recursive: true });
  require('esbuild').buildSync({
    entryPoints: [path.join(__dirname, '..', 'src', 'main.js')],
    bundle: true,
    minify: true,
    format: 'iife',
    outfile: path.join(web3d, 'monument.js'),
    logLevel: 'error',
  });
  const fonts = {
    'truetype/paratype/PTS55F.ttf': 'PTSans-Regular.ttf',
    'truetype/paratype/PTS75F.ttf': 'PTSans-Bold.ttf',
    'truetype/paratype/PTF55F.ttf': 'PTSerif-Regular.ttf',
    'truetype/paratype/PTN57F.ttf': 'PTSansNarrow-Regular.ttf',
    'truetype/fonts-oldstandard/OldStandard-Regular.ttf': 'OldStandardTT-Regular.ttf',
    'opentype/ebgaramond/EBGaramond12-Regular.otf': 'EBGaramond-Regular.otf',
    'opentype/lobster/lobster.otf': 'LobsterTwo-BoldItalic.otf',
  };
  fs.mkdirSync(path.join(web3d, 'fonts'));
  for (const [from, to] of Object.entries(fonts)) {
    const src = path.join('/usr/share/fonts', from);
    if (fs.existsSync(src)) fs.copyFileSync(src, path.join(web3d, 'fonts', to));
  }
  return { root: tmp, cleanup: () => fs.rmSync(tmp, { recursive: true, force: true }) };
}

// ---- Fixtures: the three texts the configurator sends ----
const portrait =
  'data:image/png;base64,' +
  encodePng(48, 64, (x, y) => [60 + x * 3, 90 + y * 2, 200 - x * 2]).toString('base64');

const fullMonument = {
  monument: true,
  stela: { w: 60, h: 100, d: 8, shape: 'arch', bevel: 8 },
  tumba: { on: true, w: 70, h: 15, d: 20 },
  cvetnik: {
    on: true,
    w: 70,
    l: 100,
    mode: 'closed',
    split: false,
    accessory: 'vases',
    plate: { w: 74, l: 45, t: 5, shape: 'wave_edge', pos: 'both', amp: 15, side: 'right' },
  },
  granite: { id: 'gabbro', color: '#2b2b2b' },
  furniture: { set: 'none' },
};

const back = {
  lines: ['Вечная память', HOSTILE_SCRIPT],
  pos: 'center',
  decor: 'candle',
  ddx: 0,
  ddy: 0,
  dscale: 1,
  portrait,
  idx: 0,
  idy: 0.1,
  iscale: 0.8,
};

const fullEngraving = {
  on: true,
  persons: [
    {
      portrait,
      lines: ['ИВАНОВ', 'Иван Иванович', '01.02.1940 — 03.04.2020', HOSTILE_IMG],
      off: { dx: 0.03, dy: -0.03, scale: 1.08 },
    },
  ],
  epitaph: `Помним, любим, скорбим ${HOSTILE_IMG}`,
  font: 'academy',
  size: 1.0,
  epi: { dx: 0, dy: 0, scale: 1, font: 'script' },
  plate: { lines: [HOSTILE_IMG, 'Спи спокойно'], dx: 0, dy: 0, scale: 1 },
  plate2: { lines: [HOSTILE_SCRIPT], dx: 0.03, dy: 0, scale: 1.1 },
  portraitMode: 'ceramic',
  portraitColor: true,
  portraitShape: 'oval',
  portraitFrame: 'gold',
  letterStyle: 'engrave_gold',
  decor: { type: 'cross_orthodox', pos: 'tr', dx: 0, dy: 0, scale: 1 },
  back,
};

// Two persons; pictures that are not base64 PNG or JPEG must never be fetched.
const twoPersons = {
  on: true,
  persons: [
    {
      portrait: 'data:image/svg+xml;base64,PHN2Zy8+',
      lines: ['ПЕТРОВА', 'Анна Сергеевна', '1950 — 2021'],
      off: { dx: 0, dy: 0, scale: 1 },
    },
    {
      portrait: 'javascript:window.__pwned=3',
      lines: ['ПЕТРОВ', 'Олег Иванович', '1948 — 2019', HOSTILE_SCRIPT],
      off: { dx: -0.03, dy: 0.06, scale: 0.92 },
    },
  ],
  epitaph: '',
  font: 'narrow',
  size: 1.2,
  epi: { dx: 0, dy: 0, scale: 1 },
  portraitMode: 'engrave',
  portraitColor: false,
  portraitShape: 'heart',
  portraitFrame: 'none',
  letterStyle: 'metal_steel',
  decor: { type: 'roses', pos: 'bl', dx: 0.03, dy: 0, scale: 1.16 },
  back: { ...back, portrait: 'http://example.invalid/x.png', decor: '../../etc/passwd' },
};

const contour = [
  [-0.5, 0],
  [0.5, 0],
  [0.5, 0.8],
  [0.4157, 0.9111],
  [0.1913, 0.9848],
  [0.0, 1.0],
  [-0.1913, 0.9848],
  [-0.4157, 0.9111],
  [-0.5, 0.8],
];
const modelMonument = {
  monument: true,
  stela: { w: 55, h: 110, d: 10, shape: 'model', bevel: 0, contour, safeTop: 0.78 },
  tumba: { on: false, w: 60, h: 15, d: 20 },
  cvetnik: {
    on: true,
    w: 60,
    l: 100,
    mode: 'plate',
    split: false,
    accessory: 'balls',
    plate: { w: 60, l: 100, t: 5, shape: 'flat', pos: 'head', amp: 15, side: 'left' },
  },
  granite: { id: 'no_such_kind', color: '#c8c2b8' },
  furniture: { set: 'none' },
};
const splitMonument = {
  ...fullMonument,
  stela: { w: 120, h: 90, d: 8, shape: 'wave', bevel: 12 },
  cvetnik: { ...fullMonument.cvetnik, mode: 'open', split: true, accessory: 'balls' },
  granite: { id: 'leznik', color: '#8a4a3a' },
};

const plotScene = {
  version: 1,
  plot: { widthCm: 200, lengthCm: 230, headSide: 'north' },
  fence: {
    enabled: true,
    catalogItemId: 'fence-7',
    outerWidthCm: 180,
    outerLengthCm: 220,
    heightCm: 40,
    gateSide: 'foot',
    gateWidthCm: 60,
  },
};

// ---- Helpers ----
const call = (fn, arg) => `window.${fn}(${JSON.stringify(arg)})`;

// Exports through the host's handler; resolves to { b64, id } (or null when nothing comes).
function exportGlb(page, id) {
  return page.evaluate(`new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 20000);
    window.onGlb = (b64, answered) => { clearTimeout(timer); resolve({ b64, id: answered }); };
    window.exportGLB(${id});
  })`);
}

function glbJson(bytes) {
  assert.equal(bytes.readUInt32LE(0), 0x46546c67, 'GLB magic');
  const len = bytes.readUInt32LE(12);
  assert.equal(bytes.readUInt32LE(16), 0x4e4f534a, 'JSON chunk first');
  return JSON.parse(bytes.subarray(20, 20 + len).toString('utf8'));
}

async function validate(bytes) {
  const validator = await import('gltf-validator');
  const report = await (validator.default || validator).validateBytes(new Uint8Array(bytes), {
    maxIssues: 50,
  });
  const errors = report.issues.messages.filter((m) => m.severity === 0);
  assert.equal(report.issues.numErrors, 0, JSON.stringify(errors, null, 1));
  return report;
}

function nodeNames(json) {
  return new Set((json.nodes || []).map((n) => n.name));
}

const twoFrames = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))';

// ---- The run: one Chromium for the file ----
let browser;
let server;
let assets;
let page;
const requests = [];
const responses = [];
const problems = [];
const INIT = `window.__csp = [];
document.addEventListener('securitypolicyviolation', (e) => window.__csp.push(e.violatedDirective + ' ' + e.blockedURI));`;

function watch(session) {
  session.on('Network.requestWillBeSent', (p) => requests.push(p.request.url));
  session.on('Network.responseReceived', (p) => responses.push([p.response.url, p.response.status]));
  session.on('Runtime.exceptionThrown', (p) => problems.push(p.exceptionDetails.exception?.description || p.exceptionDetails.text));
  session.on('Runtime.consoleAPICalled', (p) => {
    if (p.type === 'error' || p.type === 'warning')
      problems.push(`${p.type}: ${p.args.map((a) => a.value ?? a.description).join(' ')}`);
  });
}

async function open(init = INIT) {
  const session = await browser.newPage(init);
  watch(session);
  const loaded = session.once('Page.loadEventFired');
  await session.send('Page.navigate', { url: `${server.origin}/web3d/monument.html` });
  await loaded;
  await session.waitFor('typeof window.setMonument === "function"', 2000);
  return session;
}

before(async () => {
  if (!haveChromium) return;
  assets = assetsRoot();
  server = await serve(assets.root);
  browser = await Browser.launch();
  page = await open();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (assets) assets.cleanup();
});

test('takes every call with the configurator JSON and draws what it was given', { skip }, async () => {
  // After its load the page is ready, active, in the "three" view, without studio or turntable.
  for (const [fn, arg] of [
    ['setMonument', fullMonument],
    ['setEngraving', fullEngraving],
    ['setPlot', plotScene],
  ])
    await page.evaluate(call(fn, arg));
  await page.evaluate('document.fonts.ready.then(() => true)');
  let answer = await exportGlb(page, 1);
  let names = nodeNames(glbJson(Buffer.from(answer.b64, 'base64')));
  for (const name of ['stela', 'tumba', 'cvetnik', 'plate', 'plate2', 'vase', 'engraving-front',
    'engraving-back', 'engraving-plate', 'engraving-plate2', 'plot', 'fence'])
    assert.ok(names.has(name), `${name} in ${[...names]}`);

  for (const statement of [
    call('setView', 'front'),
    call('setView', 'side'),
    call('setView', 'top'),
    call('setView', 'three'),
    call('setStudio', true),
    call('setAutoRotate', true),
    twoFrames,
    call('setAutoRotate', false),
    call('setStudio', false),
    'window.setSnapshotMode && window.setSnapshotMode(true); window.setView("three");',
    'window.setSnapshotMode && window.setSnapshotMode(false); window.setView("front");',
    call('setActive', false),
    call('setActive', true),
    call('setMonument', splitMonument),
    call('setEngraving', twoPersons),
    call('setMonument', modelMonument),
    twoFrames,
  ])
    await page.evaluate(statement);

  answer = await exportGlb(page, 2);
  names = nodeNames(glbJson(Buffer.from(answer.b64, 'base64')));
  for (const name of ['stela', 'plate', 'ball', 'engraving-front', 'fence'])
    assert.ok(names.has(name), `${name} in ${[...names]}`);
  for (const name of ['tumba', 'cvetnik', 'plate2']) assert.ok(!names.has(name), `no ${name}`);

  // null removes the plot and its fence.
  await page.evaluate('window.setPlot(null)');
  answer = await exportGlb(page, 3);
  names = nodeNames(glbJson(Buffer.from(answer.b64, 'base64')));
  assert.ok(!names.has('fence') && !names.has('plot'), `${[...names]}`);
  assert.ok(names.has('stela'));

  assert.deepEqual(problems, []);
  assert.deepEqual(await page.evaluate('window.__csp'), []);
});

test('names and inscriptions never reach the document', { skip }, async () => {
  await page.evaluate(call('setEngraving', fullEngraving));
  await page.evaluate(call('setEngraving', twoPersons));
  await page.evaluate(twoFrames);
  const html = await page.evaluate('document.documentElement.outerHTML');
  for (const hostile of [HOSTILE_IMG, HOSTILE_SCRIPT, 'ИВАНОВ', 'onerror', '__pwned'])
    assert.ok(!html.includes(hostile), hostile);
  assert.equal(await page.evaluate('typeof window.__pwned'), 'undefined');
});

test('exportGLB(7) answers onGlb with the base64 GLB and 7; the GLB is valid glTF 2.0', { skip }, async () => {
  await page.evaluate(call('setMonument', fullMonument));
  await page.evaluate(call('setEngraving', fullEngraving));
  await page.evaluate(call('setPlot', plotScene));
  const answer = await exportGlb(page, 7);
  assert.ok(answer, 'onGlb was called');
  assert.equal(answer.id, 7);
  assert.match(answer.b64, /^[A-Za-z0-9+/]+={0,2}$/);
  const bytes = Buffer.from(answer.b64, 'base64');
  const json = glbJson(bytes);
  assert.equal(json.asset.version, '2.0');
  // The granite and the painted faces travel with the model.
  assert.ok((json.images || []).length >= 3, `${(json.images || []).length} images`);
  await validate(bytes);
});

test('the picture is not blank', { skip }, async () => {
  await page.evaluate(call('setView', 'three'));
  await page.evaluate(twoFrames);
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  if (process.env.WEB3D_SHOT) fs.writeFileSync(process.env.WEB3D_SHOT, Buffer.from(shot.data, 'base64'));
  const { pixels, channels, width, height } = decodePng(Buffer.from(shot.data, 'base64'));
  let sum = 0;
  let sq = 0;
  const n = width * height;
  for (let i = 0; i < n; i++) {
    const o = i * channels;
    const l = 0.2126 * pixels[o] + 0.7152 * pixels[o + 1] + 0.0722 * pixels[o + 2];
    sum += l;
    sq += l * l;
  }
  const mean = sum / n;
  const sd = Math.sqrt(sq / n - mean * mean);
  assert.ok(sd > 12, `luminance spread ${sd.toFixed(1)} around ${mean.toFixed(1)}`);
});

test('requests stay inside the page folder on its origin', { skip }, async () => {
  const prefix = `${server.origin}/web3d/`;
  const outside = requests.filter(
    (url) => !url.startsWith(prefix) && !/^data:image\/(png|jpeg);base64,/.test(url),
  );
  assert.deepEqual(outside, []);
  assert.ok(requests.some((url) => url.endsWith('/web3d/tex/granite/gabbro.jpg')));
  assert.ok(requests.some((url) => url.includes('/web3d/fonts/')));
  assert.ok(requests.some((url) => url.endsWith('/web3d/decor/cross_orthodox.png')));
  // Only the unknown granite kind of the fixtures is missing.
  const failed = responses.filter(([url, status]) => status !== 200 && !url.endsWith('/no_such_kind.jpg'));
  assert.deepEqual(failed, []);
});

test('without WebGL the page says so, still takes the calls and still exports', { skip }, async () => {
  const noGl = await open(`${INIT}
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return /webgl/i.test(type) ? null : getContext.call(this, type, ...rest);
    };`);
  assert.equal(await noGl.evaluate('document.body.textContent.trim()'), NOTICE);
  for (const statement of [
    call('setMonument', fullMonument),
    call('setEngraving', fullEngraving),
    call('setPlot', plotScene),
    call('setView', 'top'),
    call('setStudio', true),
    call('setAutoRotate', true),
    call('setActive', false),
    call('setSnapshotMode', true),
    call('setSnapshotMode', false),
    call('setActive', true),
  ])
    await noGl.evaluate(statement);
  const answer = await exportGlb(noGl, 7);
  assert.ok(answer, 'onGlb was called');
  assert.equal(answer.id, 7);
  const bytes = Buffer.from(answer.b64, 'base64');
  assert.ok(nodeNames(glbJson(bytes)).has('stela'));
  await validate(bytes);
  assert.deepEqual(problems, []);

  // Pictures the browser will not hand out (a tainted canvas): the model still comes, in colours.
  await noGl.evaluate(`HTMLCanvasElement.prototype.toBlob = function () {
    throw new DOMException('Tainted canvases may not be exported.', 'SecurityError');
  }; true`);
  const plain = await exportGlb(noGl, 8);
  assert.equal(plain.id, 8);
  const plainBytes = Buffer.from(plain.b64, 'base64');
  const json = glbJson(plainBytes);
  assert.equal((json.images || []).length, 0);
  assert.ok(nodeNames(json).has('stela') && !nodeNames(json).has('engraving-front'));
  await validate(plainBytes);
});
