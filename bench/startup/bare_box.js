// The open bench's bare page: one lit box drawn by three.js with WebGL on the configurator
// page's background, drawn again when the view's size changes (as the page does, on animation
// frames). Bundled from the same three.js as the 3D page.
import {
  BoxGeometry,
  Color,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  MeshStandardMaterial,
  PerspectiveCamera,
  Scene,
  SRGBColorSpace,
  WebGLRenderer,
} from 'three';

const scene = new Scene();
scene.background = new Color(0xdfe5e8);
scene.add(new HemisphereLight(0xffffff, 0x6b6250, 1.4));
const sun = new DirectionalLight(0xffffff, 2.2);
sun.position.set(-2.5, 4, 3.5);
scene.add(sun);
const box = new Mesh(new BoxGeometry(1, 1, 1), new MeshStandardMaterial({ color: 0x2b2b2b, roughness: 0.32 }));
box.rotation.set(0.5, 0.7, 0);
scene.add(box);
const camera = new PerspectiveCamera(35, 1, 0.05, 100);
camera.position.set(0, 0, 4);

const canvas = document.createElement('canvas');
const gl = canvas.getContext('webgl2', { antialias: true }) || canvas.getContext('webgl', { antialias: true });
const renderer = gl ? new WebGLRenderer({ canvas, context: gl, antialias: true }) : null;
if (renderer) {
  renderer.setPixelRatio(1);
  renderer.outputColorSpace = SRGBColorSpace;
  document.body.appendChild(canvas);
}

let dirty = true;
function resize() {
  const w = Math.max(1, window.innerWidth);
  const h = Math.max(1, window.innerHeight);
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  if (renderer) renderer.setSize(w, h, false);
  dirty = true;
}

function tick() {
  if (dirty && renderer) {
    dirty = false;
    renderer.render(scene, camera);
  }
  requestAnimationFrame(tick);
}

window.addEventListener('resize', resize);
resize();
requestAnimationFrame(tick);
