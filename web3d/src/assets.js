// Everything the page reads comes from its own folder: the shipped fonts, granite textures and
// decor pictures. Pictures of the design (portraits, the back picture) arrive as data URLs and
// are taken only as base64 PNG or JPEG.

// Shipped faces, registered under names of our own so that a system font of the same family
// never stands in for them.
const FACES = {
  oldStandard: { family: 'L3D Old Standard', file: 'fonts/OldStandardTT-Regular.ttf' },
  ptSerif: { family: 'L3D PT Serif', file: 'fonts/PTSerif-Regular.ttf' },
  garamond: { family: 'L3D EB Garamond', file: 'fonts/EBGaramond-Regular.otf' },
  ptSans: { family: 'L3D PT Sans', file: 'fonts/PTSans-Regular.ttf' },
  ptSansBold: { family: 'L3D PT Sans Bold', file: 'fonts/PTSans-Bold.ttf' },
  ptSansNarrow: { family: 'L3D PT Sans Narrow', file: 'fonts/PTSansNarrow-Regular.ttf' },
  lobster: { family: 'L3D Lobster Two', file: 'fonts/LobsterTwo-BoldItalic.otf' },
};

// Font ids of the engraving list → shipped faces, nearest first (the same choice the
// configurator previews with). Lobster Two has no Cyrillic: its letters come from PT Serif.
const FONT_FACES = {
  academy: ['oldStandard', 'ptSerif'],
  ptserif: ['ptSerif'],
  garamond: ['garamond', 'ptSerif'],
  alice: ['ptSerif'],
  prata: ['oldStandard', 'ptSerif'],
  antiqua: ['oldStandard', 'ptSerif'],
  elegant: ['oldStandard', 'ptSerif'],
  cormorant: ['garamond', 'ptSerif'],
  bitter: ['ptSerif'],
  block: ['ptSansBold', 'ptSans'],
  sans: ['ptSans'],
  narrow: ['ptSansNarrow', 'ptSans'],
  oswald: ['ptSansNarrow', 'ptSans'],
  script: ['lobster', 'ptSerif'],
  badscript: ['lobster', 'ptSerif'],
  caveat: ['lobster', 'ptSerif'],
  lobster: ['lobster', 'ptSerif'],
  slavonic: ['oldStandard', 'ptSerif'],
};

const faceState = new Map(); // face key → 'loading' | 'ready' | 'failed'
let onAssetLoaded = () => {};

export function setAssetListener(fn) {
  onAssetLoaded = fn;
}

function faceKeys(fontId) {
  return FONT_FACES[fontId] || FONT_FACES.academy;
}

function ensureFace(key) {
  if (faceState.has(key) || typeof FontFace !== 'function') return;
  const face = FACES[key];
  faceState.set(key, 'loading');
  try {
    const ff = new FontFace(face.family, `url(${face.file})`);
    document.fonts.add(ff);
    ff.load().then(
      () => {
        faceState.set(key, 'ready');
        onAssetLoaded();
      },
      () => faceState.set(key, 'failed'),
    );
  } catch (e) {
    faceState.set(key, 'failed');
  }
}

// The CSS font list of a font id, starting the load of its faces; a generic family closes it.
export function fontList(fontId) {
  const keys = faceKeys(typeof fontId === 'string' ? fontId : '');
  keys.forEach(ensureFace);
  const generic = keys[0].startsWith('ptSans') ? 'sans-serif' : 'serif';
  return keys.map((k) => `"${FACES[k].family}"`).join(', ') + ', ' + generic;
}

// Ids that name files (granite kinds, decor pictures) are plain words: nothing else reaches a URL.
export function safeId(value) {
  return typeof value === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(value) ? value : null;
}

const PICTURE_URL = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+={0,2}$/;

export function safePictureUrl(value) {
  return typeof value === 'string' && PICTURE_URL.test(value) ? value : null;
}

// Loaded pictures by URL. Decor pictures stay; design pictures are dropped once no longer used.
const images = new Map(); // url → { img, state }

export function picture(url) {
  if (!url) return null;
  let entry = images.get(url);
  if (!entry) {
    const img = new Image();
    entry = { img, state: 'loading' };
    images.set(url, entry);
    img.onload = () => {
      entry.state = 'ready';
      onAssetLoaded();
    };
    img.onerror = () => {
      entry.state = 'failed';
    };
    img.src = url;
  }
  return entry.state === 'ready' ? entry.img : null;
}

export function decorPicture(id) {
  const safe = safeId(id);
  if (!safe || safe === 'none') return null;
  return picture(`decor/${safe}.png`);
}

export function forgetPicturesExcept(keep) {
  for (const url of images.keys()) {
    if (url.startsWith('data:') && !keep.has(url)) images.delete(url);
  }
}
