// The 3D page of the monument configurator. The host drives it only through the functions put on
// `window` below and hears back through `window.onGlb`.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { forgetPicturesExcept, safeId, setAssetListener } from './assets.js';
import { letterLook, paintBack, paintFront, paintPlate, picturesOf, text } from './engraving.js';
import { exportGlb, toBase64 } from './export.js';
import { buildMonument, buildPlot } from './scene.js';

const NOTICE = '3D-просмотр недоступен на этом компьютере';
const BACKGROUND = 0xdfe5e8;
const STUDIO_BACKGROUND = 0xf1efeb;

const host = document.getElementById('view') || document.body;

// ---- Scene ----
const scene = new THREE.Scene();
scene.background = new THREE.Color(BACKGROUND);
const content = new THREE.Group(); // what is exported: the monument and the plot
content.name = 'design';
scene.add(content);
const helpers = new THREE.Group(); // lights and ground: never exported
scene.add(helpers);

const hemi = new THREE.HemisphereLight(0xffffff, 0x6b6250, 1.4);
helpers.add(hemi);
const sun = new THREE.DirectionalLight(0xffffff, 2.2);
sun.position.set(-2.5, 4, 3.5);
sun.castShadow = true;
sun.shadow.mapSize.set(1024, 1024);
Object.assign(sun.shadow.camera, { left: -3, right: 3, top: 3, bottom: -3, near: 0.5, far: 15 });
helpers.add(sun);
const fill = new THREE.DirectionalLight(0xffffff, 0.6);
fill.position.set(3, 2, 2);
helpers.add(fill);

const ground = new THREE.Mesh(
  new THREE.CircleGeometry(12, 48).rotateX(-Math.PI / 2),
  new THREE.MeshStandardMaterial({ color: 0x7d8a68, roughness: 1 }),
);
ground.position.y = -0.012;
ground.receiveShadow = true;
helpers.add(ground);
const shadowCatcher = new THREE.Mesh(
  new THREE.PlaneGeometry(8, 8).rotateX(-Math.PI / 2),
  new THREE.ShadowMaterial({ opacity: 0.22 }),
);
shadowCatcher.position.y = -0.001;
shadowCatcher.receiveShadow = true;
shadowCatcher.visible = false;
helpers.add(shadowCatcher);

const stoneMat = new THREE.MeshStandardMaterial({ color: 0x2b2b2b, roughness: 0.32, metalness: 0 });
stoneMat.name = 'granite';
const soilMat = new THREE.MeshStandardMaterial({ color: 0x4a3a2c, roughness: 1 });
soilMat.name = 'soil';
const metalMat = new THREE.MeshStandardMaterial({ color: 0x26282b, roughness: 0.45, metalness: 0.6 });
metalMat.name = 'fence';
const gravelMat = new THREE.MeshStandardMaterial({ color: 0xb9b2a4, roughness: 1 });
gravelMat.name = 'gravel';

// ---- Renderer (none without WebGL: calls still work, nothing is drawn) ----
let renderer = null;
const canvas = document.createElement('canvas');
canvas.id = 'scene';
try {
  const gl = canvas.getContext('webgl2', { antialias: true }) || canvas.getContext('webgl', { antialias: true });
  if (!gl) throw new Error('no WebGL');
  renderer = new THREE.WebGLRenderer({ canvas, context: gl, antialias: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  // A software renderer (no GPU) draws without shadows, to spare the processor.
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const rendererName = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  const software = /swiftshader|llvmpipe|softpipe|software/i.test(rendererName);
  if (software) renderer.setPixelRatio(1);
  renderer.shadowMap.enabled = !software;
  renderer.shadowMap.type = THREE.PCFShadowMap;
  host.appendChild(canvas);
  canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
  canvas.addEventListener('webglcontextrestored', () => requestRender());
} catch (e) {
  renderer = null;
  const notice = document.createElement('div');
  notice.className = 'notice';
  notice.textContent = NOTICE;
  host.appendChild(notice);
}

const camera = new THREE.PerspectiveCamera(35, 1, 0.05, 100);
const controls = renderer ? new OrbitControls(camera, canvas) : null;
if (controls) {
  controls.enableDamping = true;
  controls.maxPolarAngle = Math.PI * 0.495;
  controls.minDistance = 0.4;
  controls.maxDistance = 20;
  controls.autoRotateSpeed = 1.6;
  controls.addEventListener('change', () => requestRender());
}

// ---- State ----
const state = {
  active: true,
  studio: false,
  autoRotate: false,
  snapshot: false,
  view: 'three',
  monument: null,
  engraving: null,
  plot: null,
};
let built = null; // result of buildMonument
let plotGroup = null;
const engravingMeshes = []; // textured planes on the stela faces and plates
let dirty = true;
let frame = 0;

function requestRender() {
  dirty = true;
}

function parse(value) {
  if (typeof value === 'string') {
    try {
      return JSON.parse(value);
    } catch (e) {
      return null;
    }
  }
  return value;
}

function disposeTree(object) {
  object.traverse((o) => {
    if (o.geometry) o.geometry.dispose();
    if (o.material && o.material.map && o.material.userData.ownMap) o.material.map.dispose();
    if (o.material && o.material.userData.own) o.material.dispose();
  });
}

// ---- Granite ----
let graniteKey = '';
function applyGranite(granite) {
  const g = granite && typeof granite === 'object' ? granite : {};
  const color = /^#[0-9a-fA-F]{6}$/.test(g.color || '') ? g.color : '#2b2b2b';
  const id = safeId(g.id);
  const key = `${id}|${color}`;
  if (key === graniteKey) return;
  graniteKey = key;
  stoneMat.userData.plainColor = color;
  stoneMat.color.set(color);
  if (stoneMat.map) {
    stoneMat.map.dispose();
    stoneMat.map = null;
  }
  stoneMat.needsUpdate = true;
  if (!id) return;
  new THREE.TextureLoader().load(`tex/granite/${id}.jpg`, (tex) => {
    if (graniteKey !== key) {
      tex.dispose();
      return;
    }
    tex.wrapS = tex.wrapT = THREE.RepeatWrapping;
    tex.colorSpace = THREE.SRGBColorSpace;
    tex.userData.mimeType = 'image/jpeg';
    stoneMat.map = tex;
    stoneMat.color.set(0xffffff);
    stoneMat.needsUpdate = true;
    requestRender();
  });
}

// ---- Engraving ----
const PX_PER_M = 1100;

function canvasTexture(w, h) {
  const c = document.createElement('canvas');
  c.width = Math.max(16, Math.min(2048, Math.round(w * PX_PER_M)));
  c.height = Math.max(16, Math.min(2048, Math.round(h * PX_PER_M)));
  // Painted in memory: quicker to draw and to read back for the export than a GPU canvas.
  inkTracking(c.getContext('2d', { willReadFrequently: true }));
  const tex = new THREE.CanvasTexture(c);
  tex.colorSpace = THREE.SRGBColorSpace;
  tex.anisotropy = 4;
  return tex;
}

function overlay(tex, w, h, name) {
  const mat = new THREE.MeshStandardMaterial({
    map: tex,
    transparent: true,
    roughness: 0.5,
    metalness: 0,
    depthWrite: false,
    polygonOffset: true,
    polygonOffsetFactor: -2,
  });
  mat.name = name;
  mat.userData.own = true;
  mat.userData.ownMap = true;
  const mesh = new THREE.Mesh(new THREE.PlaneGeometry(w, h), mat);
  mesh.name = name;
  return mesh;
}

function clearEngraving() {
  for (const mesh of engravingMeshes) {
    mesh.parent && mesh.parent.remove(mesh);
    disposeTree(mesh);
  }
  engravingMeshes.length = 0;
}

// Builds the planes once per monument; paints them from the current engraving.
function layEngraving() {
  clearEngraving();
  if (!built || !built.stela) return;
  const s = built.stela;
  const frontTex = canvasTexture(s.w, s.h);
  const front = overlay(frontTex, s.w, s.h, 'engraving-front');
  front.position.set(0, s.y0 + s.h / 2, s.d / 2 + 0.0008);
  front.userData.paint = (eng, look) => {
    const c = frontTex.image;
    paintFront(c.getContext('2d'), c.width, c.height, eng, look, s.safeTop);
  };
  const backTex = canvasTexture(s.w, s.h);
  const back = overlay(backTex, s.w, s.h, 'engraving-back');
  back.position.set(0, s.y0 + s.h / 2, -s.d / 2 - 0.0008);
  back.rotation.y = Math.PI;
  back.userData.paint = (eng, look) => {
    const c = backTex.image;
    paintBack(c.getContext('2d'), c.width, c.height, eng, look, s.safeTop);
  };
  built.group.add(front, back);
  engravingMeshes.push(front, back);
  for (const p of built.plates) {
    const tex = canvasTexture(p.w, p.l);
    const mesh = overlay(tex, p.w, p.l, `engraving-${p.key}`);
    mesh.rotation.x = -Math.PI / 2;
    mesh.position.set(p.x, p.y + 0.0008, p.z);
    mesh.userData.paint = (eng, look) => {
      const c = tex.image;
      const data = eng ? eng[p.key] : null;
      paintPlate(c.getContext('2d'), c.width, c.height, data && typeof data === 'object' ? data : null, text(eng && eng.font), look);
    };
    built.group.add(mesh);
    engravingMeshes.push(mesh);
  }
}

function paintEngraving() {
  const eng = state.engraving && typeof state.engraving === 'object' ? state.engraving : null;
  const granite = state.monument && state.monument.granite ? state.monument.granite : {};
  const look = letterLook(eng ? text(eng.letterStyle) : '', granite.color);
  for (const mesh of engravingMeshes) {
    try {
      mesh.userData.paint(eng, look);
    } catch (e) {
      console.warn('engraving', e);
    }
    mesh.material.map.needsUpdate = true;
    // An empty face is left out of the picture and the export.
    mesh.visible = hasInk(mesh.material.map.image);
  }
  requestRender();
}

// Notes whether a paint put anything on the canvas, so that empty faces can be left out.
function inkTracking(ctx) {
  if (!ctx) return;
  ctx.inked = false;
  for (const name of ['fillText', 'drawImage', 'fill', 'stroke']) {
    const draw = ctx[name];
    ctx[name] = function (...args) {
      ctx.inked = true;
      return draw.apply(ctx, args);
    };
  }
  const clear = ctx.clearRect;
  ctx.clearRect = function (...args) {
    ctx.inked = false;
    return clear.apply(ctx, args);
  };
}

function hasInk(c) {
  const ctx = c.getContext('2d');
  return !!(ctx && ctx.inked);
}

let repaintQueued = false;
setAssetListener(() => {
  if (repaintQueued) return;
  repaintQueued = true;
  setTimeout(() => {
    repaintQueued = false;
    paintEngraving();
  }, 30);
});

// ---- Plot ----
function layPlot() {
  if (plotGroup) {
    content.remove(plotGroup);
    disposeTree(plotGroup);
    plotGroup = null;
  }
  if (!state.plot) return;
  plotGroup = buildPlot(state.plot, built ? built.backZ : -0.1, metalMat, gravelMat);
  plotGroup.visible = !state.studio;
  content.add(plotGroup);
}

// ---- Camera ----
const PRESETS = {
  front: [0, 0.12, 1],
  three: [-0.75, 0.42, 1],
  side: [1, 0.15, 0.02],
  top: [0, 1, 0.04],
};

function frameBox() {
  const boxed = new THREE.Box3();
  if (built && built.group.children.length) boxed.setFromObject(built.group);
  if (boxed.isEmpty()) boxed.set(new THREE.Vector3(-0.4, 0, -0.2), new THREE.Vector3(0.4, 1.1, 1.2));
  return boxed;
}

function placeCamera() {
  const dir = new THREE.Vector3(...(PRESETS[state.view] || PRESETS.three)).normalize();
  const boxed = frameBox();
  const center = boxed.getCenter(new THREE.Vector3());
  const radius = Math.max(0.3, boxed.getSize(new THREE.Vector3()).length() / 2);
  const fov = THREE.MathUtils.degToRad(camera.fov);
  const fit = Math.min(fov, 2 * Math.atan(Math.tan(fov / 2) * camera.aspect));
  const dist = (radius / Math.sin(fit / 2)) * 1.05;
  camera.position.copy(center).addScaledVector(dir, dist);
  camera.lookAt(center);
  if (controls) {
    controls.target.copy(center);
    controls.update();
  }
  requestRender();
}

// ---- Looks ----
function applyLook() {
  const plain = state.snapshot || state.studio;
  scene.background = new THREE.Color(state.snapshot ? 0xffffff : state.studio ? STUDIO_BACKGROUND : BACKGROUND);
  ground.visible = !plain;
  shadowCatcher.visible = state.studio && !state.snapshot;
  if (plotGroup) plotGroup.visible = !state.studio;
  if (controls) controls.autoRotate = state.autoRotate && !state.snapshot;
  requestRender();
}

// ---- Rendering ----
function resize() {
  const w = Math.max(1, host.clientWidth || window.innerWidth);
  const h = Math.max(1, host.clientHeight || window.innerHeight);
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  if (renderer) renderer.setSize(w, h, false);
  requestRender();
}

function renderNow() {
  if (!renderer) return;
  dirty = false;
  renderer.render(scene, camera);
}

function tick() {
  frame = 0;
  if (!state.active || !renderer) return;
  if (controls) controls.update();
  if (dirty) renderNow();
  frame = requestAnimationFrame(tick);
}

function startLoop() {
  if (!frame && state.active && renderer) frame = requestAnimationFrame(tick);
}

// ---- The host's calls ----
function guard(name, fn) {
  return (...args) => {
    try {
      fn(...args);
    } catch (e) {
      console.error(name, e);
    }
  };
}

function rebuildMonument() {
  if (built) {
    clearEngraving();
    content.remove(built.group);
    disposeTree(built.group);
  }
  built = buildMonument(state.monument, stoneMat, soilMat);
  content.add(built.group);
  applyGranite(state.monument && state.monument.granite);
  layEngraving();
  paintEngraving();
  layPlot();
}

window.setMonument = guard('setMonument', (value) => {
  const m = parse(value);
  state.monument = m && typeof m === 'object' ? m : null;
  const first = !built;
  rebuildMonument();
  if (first) placeCamera();
});

window.setEngraving = guard('setEngraving', (value) => {
  const e = parse(value);
  state.engraving = e && typeof e === 'object' ? e : null;
  forgetPicturesExcept(picturesOf(state.engraving));
  paintEngraving();
});

window.setPlot = guard('setPlot', (value) => {
  const p = parse(value);
  state.plot = p && typeof p === 'object' ? p : null;
  layPlot();
  requestRender();
});

window.setView = guard('setView', (name) => {
  state.view = Object.prototype.hasOwnProperty.call(PRESETS, name) ? name : 'three';
  placeCamera();
  if (state.snapshot) renderNow(); // the still picture is taken right after
});

window.setStudio = guard('setStudio', (on) => {
  state.studio = on === true;
  applyLook();
});

window.setAutoRotate = guard('setAutoRotate', (on) => {
  state.autoRotate = on === true;
  applyLook();
});

window.setActive = guard('setActive', (on) => {
  state.active = on === true;
  if (state.active) {
    requestRender();
    startLoop();
  } else if (frame) {
    cancelAnimationFrame(frame);
    frame = 0;
  }
});

window.setSnapshotMode = guard('setSnapshotMode', (on) => {
  state.snapshot = on === true;
  applyLook();
  renderNow();
});

// The host may install its handler a little after the page loaded: wait a few seconds for it.
function answerGlb(b64, id, tries = 50) {
  const answer = window.onGlb;
  if (typeof answer === 'function') answer(b64, id);
  else if (tries > 0) setTimeout(() => answerGlb(b64, id, tries - 1), 100);
}

// Exports with the textures; should a picture not be readable (a canvas the browser counts as
// tainted), exports once more with colours only, so that the host still gets its model.
async function exportContent() {
  content.updateMatrixWorld(true);
  try {
    return await exportGlb(content);
  } catch (e) {
    console.warn('exportGLB: exporting without textures', e);
  }
  const maps = [];
  const shown = engravingMeshes.filter((mesh) => mesh.visible);
  shown.forEach((mesh) => (mesh.visible = false));
  content.traverse((o) => {
    if (o.visible && o.material && o.material.map && !maps.some(([m]) => m === o.material)) {
      maps.push([o.material, o.material.map, o.material.color.getHex()]);
      o.material.map = null;
      if (o.material.userData.plainColor) o.material.color.set(o.material.userData.plainColor);
    }
  });
  try {
    return await exportGlb(content);
  } finally {
    for (const [material, map, color] of maps) {
      material.map = map;
      material.color.setHex(color);
    }
    shown.forEach((mesh) => (mesh.visible = true));
  }
}

window.exportGLB = guard('exportGLB', (id) => {
  exportContent()
    .then((buffer) => answerGlb(toBase64(buffer), id))
    .catch((e) => console.error('exportGLB', e));
});

if (typeof ResizeObserver === 'function') new ResizeObserver(resize).observe(host);
window.addEventListener('resize', resize);
resize();
rebuildMonument();
placeCamera();
applyLook();
startLoop();
