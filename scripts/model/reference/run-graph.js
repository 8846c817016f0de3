// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the original TF.js matting graph on TF.js's CPU backend, as the reference the converted
// model is checked against.
// Usage: node run-graph.js MODEL_FOLDER INPUT.f32 OUTPUT.f32 HEIGHT WIDTH RATIO
// INPUT.f32 holds HEIGHT x WIDTH x 3 floats (RGB in [0, 1], row by row); OUTPUT.f32 receives the
// HEIGHT x WIDTH alpha values.
'use strict';
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs');

async function main() {
  const [folder, input, output, height, width, ratio] = process.argv.slice(2);
  const h = Number(height);
  const w = Number(width);
  const graph = JSON.parse(fs.readFileSync(path.join(folder, 'rvm.json'), 'utf8'));
  const weights = Buffer.concat(
      graph.weightsManifest.flatMap((g) => g.paths.map((p) => fs.readFileSync(path.join(folder, p)))));
  const handler = tf.io.fromMemory({
    modelTopology: graph.modelTopology,
    weightSpecs: graph.weightsManifest.flatMap((g) => g.weights),
    weightData: weights.buffer.slice(weights.byteOffset, weights.byteOffset + weights.byteLength),
    format: graph.format,
    generatedBy: graph.generatedBy,
    convertedBy: graph.convertedBy,
    signature: graph.signature,
  });
  await tf.setBackend('cpu');
  const model = await tf.loadGraphModel(handler);
  const raw = fs.readFileSync(input);
  const pixels = new Float32Array(raw.buffer, raw.byteOffset, h * w * 3);
  const zero = tf.scalar(0);
  const feeds = {
    src: tf.tensor4d(pixels, [1, h, w, 3]),
    r1i: zero,
    r2i: zero,
    r3i: zero,
    r4i: zero,
    downsample_ratio: tf.scalar(Number(ratio)),
  };
  const alpha = await model.executeAsync(feeds, graph.signature.outputs.pha.name);
  const values = await alpha.data();
  fs.writeFileSync(output, Buffer.from(values.buffer, values.byteOffset, values.byteLength));
}

main().catch((e) => {
  console.error(e && e.stack ? e.stack : e);
  process.exit(1);
});
