#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Converts the person-matting TF.js graph (rvm.json + rvm.bin) into an ONNX file that OpenCV 4.6's
DNN module imports, for one fixed input size.

The graph is walked once with the input's size known: everything that follows from shapes alone
(the branches taken for the downsample ratio, crops, resize sizes, space-to-batch paddings) is
computed here with numpy, and the zero recurrent state is folded away, so the file holds only the
arithmetic on pixels. Tensors are NCHW in the file; the input is RGB in [0, 1], N x 3 x H x W
for any number N of photos, and the one output is the alpha matte, N x 1 x H x W.
"""

import argparse
import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 14
# Photos go through together, any number of them. The file says two: OpenCV 4.6 lays out a
# product with a per-photo factor (a squeeze-excite gate) by the shapes the file gives, and with
# one photo there it would take the batch axis for a channel.
PHOTOS = 2


def decode_weights(graph, folder):
    manifest = graph["weightsManifest"]
    values = {}
    for group in manifest:
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            shape = [int(s) for s in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            q = w.get("quantization")
            if q:
                qtype = {"uint8": np.uint8, "uint16": np.uint16, "float16": np.float16}[q["dtype"]]
                raw = np.frombuffer(data, qtype, count, offset)
                offset += raw.nbytes
                if q["dtype"] == "float16":
                    v = raw.astype(np.float32)
                else:
                    # As TF.js dequantizes: in doubles, stored as float32.
                    v = (raw.astype(np.float64) * q["scale"] + q["min"]).astype(np.float32)
            else:
                dtype = {"float32": np.float32, "int32": np.int32, "bool": np.bool_}[w["dtype"]]
                v = np.frombuffer(data, dtype, count, offset)
                offset += v.nbytes
            values[w["name"]] = v.reshape(shape).copy()
    return values


class Dyn:
    """A tensor that depends on the pixels: its ONNX name and its shape in TF's NHWC order."""

    def __init__(self, name, shape):
        self.name = name
        self.shape = tuple(int(s) for s in shape)
        assert len(self.shape) == 4, self.shape


class Concat:
    """Channels side by side, some of them known zeros: the zero recurrent state."""

    def __init__(self, parts):
        self.parts = parts  # Dyn or a numpy zero array


class SpaceToBatch:
    def __init__(self, source, block, paddings):
        self.source = source
        self.block = block
        self.paddings = paddings


DEAD = object()


def attr_int(node, key, default=0):
    a = node.get("attr", {}).get(key)
    return int(a["i"]) if a and "i" in a else default


def attr_ints(node, key):
    a = node.get("attr", {}).get(key)
    if not a:
        return []
    return [int(i) for i in a.get("list", {}).get("i", [])]


def attr_bool(node, key):
    a = node.get("attr", {}).get(key)
    return bool(a and a.get("b"))


def attr_str(node, key):
    a = node.get("attr", {}).get(key)
    if not a or "s" not in a:
        return ""
    return base64.b64decode(a["s"]).decode()


def attr_strs(node, key):
    a = node.get("attr", {}).get(key)
    if not a:
        return []
    return [base64.b64decode(s).decode() for s in a.get("list", {}).get("s", [])]


def nchw(shape):
    n, h, w, c = shape
    return (n, c, h, w)


def same_pads(size, kernel, stride, dilation):
    effective = (kernel - 1) * dilation + 1
    out = -(-size // stride)
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, graph, weights, height, width, ratio):
        self.nodes = {n["name"]: n for n in graph["modelTopology"]["node"]}
        self.consumers = {}
        for n in graph["modelTopology"]["node"]:
            for i in n.get("input", []):
                if not i.startswith("^"):
                    self.consumers.setdefault(i.split(":")[0], []).append(n)
        self.weights = weights
        self.height, self.width, self.ratio = height, width, ratio
        self.values = {}
        self.onnx_nodes = []
        self.initializers = []
        self.counter = 0

    # --- the file being written
    def fresh(self, hint):
        self.counter += 1
        return "t%d_%s" % (self.counter, hint.split("/")[-1])

    def const(self, array, hint="c"):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def emit(self, op, inputs, shape, hint, **attrs):
        name = self.fresh(hint)
        self.onnx_nodes.append(helper.make_node(op, inputs, [name], **attrs))
        return Dyn(name, shape)

    # --- evaluation
    def value(self, ref):
        name, _, index = ref.partition(":")
        index = int(index) if index else 0
        if name not in self.values:
            self.values[name] = self.evaluate(self.nodes[name])
        out = self.values[name]
        if isinstance(out, list):
            return out[index]
        assert index == 0, ref
        return out

    def evaluate(self, node):
        op = node["op"]
        name = node["name"]
        if op == "Const":
            return self.weights[name]
        if op == "Placeholder":
            if name == "src":
                return Dyn("src", (1, self.height, self.width, 3))
            if name == "downsample_ratio":
                return np.array(self.ratio, np.float32)
            return np.zeros((), np.float32)  # the recurrent state of a single photo
        inputs = [i for i in node.get("input", []) if not i.startswith("^")]
        if op == "Merge":
            live = [self.value(i) for i in inputs]
            live = [v for v in live if v is not DEAD]
            assert len(live) == 1, name
            return [live[0], np.array(0, np.int32)]
        args = [self.value(i) for i in inputs]
        if op == "Switch":
            data, pred = args
            if data is DEAD or pred is DEAD:
                return [DEAD, DEAD]
            assert isinstance(pred, np.ndarray), name
            return [DEAD, data] if bool(pred) else [data, DEAD]
        if any(a is DEAD for a in args):
            return DEAD
        if all(isinstance(a, np.ndarray) for a in args):
            out = self.fold(node, args)
            return [np.asarray(o) for o in out] if isinstance(out, list) else np.asarray(out)
        return self.translate(node, args)

    # --- shape arithmetic, computed here
    def fold(self, node, args):
        op = node["op"]
        if op == "Identity":
            return args[0]
        if op == "Squeeze":
            dims = attr_ints(node, "squeeze_dims")
            return np.squeeze(args[0], axis=tuple(dims) if dims else None)
        if op == "Shape":
            return np.array(args[0].shape, np.int32)
        if op == "Equal":
            return np.equal(args[0], args[1])
        if op == "Cast":
            dst = node["attr"]["DstT"]["type"]
            return args[0].astype({"DT_INT32": np.int32, "DT_FLOAT": np.float32}[dst])
        if op in ("Mul", "AddV2", "Add", "Sub", "RealDiv", "FloorMod", "Minimum", "Maximum"):
            f = {"Mul": np.multiply, "AddV2": np.add, "Add": np.add, "Sub": np.subtract,
                 "RealDiv": np.divide, "FloorMod": np.mod, "Minimum": np.minimum,
                 "Maximum": np.maximum}[op]
            r = f(args[0], args[1])
            return r.astype(np.result_type(args[0].dtype, args[1].dtype))
        if op == "Pack":
            return np.stack(args, axis=attr_int(node, "axis"))
        if op == "ConcatV2":
            return np.concatenate(args[:-1], axis=int(args[-1]))
        if op == "StridedSlice":
            return strided_slice(node, *args)
        if op == "BroadcastTo":
            return np.broadcast_to(args[0], tuple(args[1])).copy()
        raise NotImplementedError("fold " + op + " " + node["name"])

    # --- arithmetic on pixels, written to the file
    def translate(self, node, args):
        op = node["op"]
        name = node["name"]
        if op == "Identity":
            return args[0]
        if op == "Shape":
            return np.array(self.shape_of(args[0]), np.int32)
        if op in ("_FusedConv2D", "Conv2D", "FusedDepthwiseConv2dNative", "DepthwiseConv2dNative"):
            return self.conv(node, args)
        if op == "Pad":
            x, pads = args
            assert isinstance(x, Dyn) and isinstance(pads, np.ndarray)
            assert not pads[0].any() and not pads[3].any(), name
            x = Dyn(x.name, x.shape)
            x.pending_pads = pads[1:3].copy()
            x.shape = (x.shape[0], x.shape[1] + pads[1].sum(), x.shape[2] + pads[2].sum(), x.shape[3])
            x.unpadded = args[0]
            return x
        if op == "SpaceToBatchND":
            x, block, paddings = args
            return SpaceToBatch(x, block, paddings)
        if op == "BatchToSpaceND":
            return args[0]  # the convolution already wrote the dilated form
        if op in ("Mul", "AddV2", "Add", "Sub", "RealDiv"):
            return self.binary(node, args)
        if op == "Relu6":
            return self.relu6(args[0], name)
        if op in ("Sigmoid", "Tanh", "Relu"):
            x = self.dyn(args[0])
            return self.emit(op, [x.name], x.shape, name)
        if op == "Square":
            x = self.dyn(args[0])
            return self.emit("Mul", [x.name, x.name], x.shape, name)
        if op == "Minimum" or op == "Maximum":
            return self.clip(node, args)
        if op == "Mean":
            return self.mean(node, args)
        if op == "AvgPool":
            x = self.dyn(args[0])
            k = attr_ints(node, "ksize")[1:3]
            s = attr_ints(node, "strides")[1:3]
            assert x.shape[1] % s[0] == 0 and x.shape[2] % s[1] == 0 and k == s, name
            shape = (1, x.shape[1] // s[0], x.shape[2] // s[1], x.shape[3])
            return self.emit("AveragePool", [x.name], shape, name, kernel_shape=k, strides=s)
        if op == "ResizeBilinear":
            x = self.dyn(args[0])
            size = [int(v) for v in args[1]]
            assert attr_bool(node, "half_pixel_centers") and not attr_bool(node, "align_corners")
            shape = (1, size[0], size[1], x.shape[3])
            if tuple(shape) == x.shape:
                return x
            roi = self.const(np.zeros(0, np.float32), "roi")
            scales = self.const(np.zeros(0, np.float32), "scales")
            sizes = self.const(np.array(nchw(shape), np.int64), "sizes")
            return self.emit("Resize", [x.name, roi, scales, sizes], shape, name, mode="linear",
                             coordinate_transformation_mode="half_pixel")
        if op == "Slice":
            x, begin, size = args
            x = self.dyn(x)
            size = [x.shape[i] - begin[i] if size[i] < 0 else size[i] for i in range(4)]
            return self.slice(x, [int(b) for b in begin], [int(b) + int(s) for b, s in zip(begin, size)], name)
        if op == "StridedSlice":
            x = self.dyn(args[0])
            assert not args[3].any() or (args[3] == 1).all(), name
            probe = strided_slice(node, np.zeros(x.shape, np.bool_), args[1], args[2], args[3])
            assert probe.ndim == 4
            index = np.indices(x.shape)
            begin = [int(strided_slice(node, index[a], args[1], args[2], args[3]).min()) for a in range(4)]
            end = [b + s for b, s in zip(begin, probe.shape)]
            return self.slice(x, begin, end, name)
        if op == "ConcatV2":
            axis = int(args[-1])
            parts = []
            for a in args[:-1]:
                parts.extend(a.parts if isinstance(a, Concat) else [a])
            assert axis in (3, -1), name
            return Concat(parts)
        if op in ("Split", "SplitV"):
            if op == "Split":
                axis, x = args
                count = attr_int(node, "num_split")
                x = self.dyn(x)
                sizes = [x.shape[3] // count] * count
            else:
                x, sizes, axis = args
                x = self.dyn(x)
                sizes = [int(s) for s in sizes]
                if -1 in sizes:
                    sizes[sizes.index(-1)] = x.shape[3] - (sum(sizes) + 1)
            assert int(axis) in (3, -1), name
            outs, start = [], 0
            for s in sizes:
                outs.append(self.slice(x, [0, 0, 0, start], [1, x.shape[1], x.shape[2], start + s], name))
                start += s
            return outs
        raise NotImplementedError(op + " " + name)

    def shape_of(self, v):
        if isinstance(v, Dyn):
            return v.shape
        if isinstance(v, Concat):
            first = v.parts[0].shape
            return (first[0], first[1], first[2], sum(p.shape[3] for p in v.parts))
        raise NotImplementedError(type(v))

    def dyn(self, v):
        """Writes out what is still pending on a value: a concatenation, a pad."""
        if isinstance(v, Concat):
            assert all(isinstance(p, Dyn) for p in v.parts), "zeros outside a convolution"
            if len(v.parts) == 1:
                return v.parts[0]
            return self.emit("Concat", [p.name for p in v.parts], self.shape_of(v), "concat", axis=1)
        assert isinstance(v, Dyn), type(v)
        if hasattr(v, "pending_pads"):
            raise NotImplementedError("a pad outside a convolution")
        return v

    def slice(self, x, begin, end, hint):
        if list(begin) == [0, 0, 0, 0] and tuple(end) == x.shape:
            return x
        # Every photo of the batch is kept: the batch axis is left out, and OpenCV 4.6 wants the
        # others listed in order, from the first one given, in NCHW.
        assert begin[0] == 0 and end[0] == x.shape[0], hint
        order = [3, 1, 2]
        starts = self.const(np.array([begin[a] for a in order], np.int64), "starts")
        ends = self.const(np.array([end[a] for a in order], np.int64), "ends")
        onnx_axes = self.const(np.arange(1, 4, dtype=np.int64), "axes")
        shape = tuple(e - b for b, e in zip(begin, end))
        return self.emit("Slice", [x.name, starts, ends, onnx_axes], shape, hint)

    def relu6(self, x, hint):
        x = self.dyn(x)
        h = self.emit("HardSigmoid", [x.name], x.shape, hint, alpha=1.0 / 6.0, beta=0.0)
        return self.emit("Mul", [h.name, self.const(np.array(6.0, np.float32), "six")], x.shape, hint)

    def clip(self, node, args):
        # clip_by_value: Minimum then Maximum with scalars, written as one hard sigmoid.
        x, limit = args
        assert isinstance(limit, np.ndarray) and limit.size == 1, node["name"]
        limit = float(limit)
        if node["op"] == "Minimum":
            x = self.dyn(x)
            out = Dyn(x.name, x.shape)
            out.clip_source = x
            out.clip_high = limit
            out.name = None
            return out
        source = x.clip_source
        low, high = limit, x.clip_high
        assert low == 0.0 and high == 1.0, (low, high)
        return self.emit("HardSigmoid", [source.name], source.shape, node["name"], alpha=1.0, beta=0.0)

    def mean(self, node, args):
        x, axes = args
        x = self.dyn(x)
        axes = sorted(int(a) % 4 for a in np.atleast_1d(axes))
        assert attr_bool(node, "keep_dims"), node["name"]
        if axes == [1, 2]:
            return self.emit("GlobalAveragePool", [x.name], (1, 1, 1, x.shape[3]), node["name"])
        if axes == [3]:
            c = x.shape[3]
            w = self.const(np.full((1, c, 1, 1), 1.0 / c, np.float32), "mean")
            return self.emit("Conv", [x.name, w], (1, x.shape[1], x.shape[2], 1), node["name"],
                             kernel_shape=[1, 1])
        raise NotImplementedError("mean over %s" % axes)

    def onnx_const(self, c, like):
        """A constant operand in NCHW, broadcast as TF broadcasts it against a 4-D tensor."""
        c = np.asarray(c, np.float32)
        if c.ndim == 0:
            return self.const(c, "k")
        while c.ndim < 4:
            c = c[np.newaxis]
        assert c.shape[0] == 1
        # Given without the batch axis: OpenCV 4.6 lines a 4-D one up with the batch and channels.
        return self.const(np.transpose(c, (0, 3, 1, 2))[0], "k")

    def binary(self, node, args):
        op = {"Mul": "Mul", "AddV2": "Add", "Add": "Add", "Sub": "Sub", "RealDiv": "Div"}[node["op"]]
        a, b = args
        shape_a = a.shape if isinstance(a, np.ndarray) else self.shape_of(a)
        shape_b = b.shape if isinstance(b, np.ndarray) else self.shape_of(b)
        shape = np.broadcast_shapes(shape_a, shape_b)
        # The zero recurrent state: products vanish, sums keep the other term.
        for zero, other in ((a, b), (b, a)):
            if isinstance(zero, np.ndarray) and zero.size > 1 and not zero.any():
                if op == "Mul":
                    return np.zeros(shape, np.float32)
                if op == "Add" and not isinstance(other, np.ndarray):
                    assert tuple(self.shape_of(other)) == tuple(shape)
                    return other
        names = []
        for v in (a, b):
            names.append(self.onnx_const(v, None) if isinstance(v, np.ndarray) else self.dyn(v).name)
        return self.emit(op, names, shape, node["name"])

    def conv(self, node, args):
        op = node["op"]
        name = node["name"]
        x, w = args[0], args[1]
        bias = args[2] if op.startswith("_Fused") or op.startswith("Fused") else None
        fused = attr_strs(node, "fused_ops")
        depthwise = "Depthwise" in op
        strides = attr_ints(node, "strides")[1:3]
        dilations = attr_ints(node, "dilations")[1:3] or [1, 1]
        padding = attr_str(node, "padding")
        assert padding in ("SAME", "VALID"), padding
        kh, kw = w.shape[0], w.shape[1]

        # A dilated convolution arrives as space-to-batch, convolution, batch-to-space.
        crops = np.zeros((2, 2), np.int64)
        if isinstance(x, SpaceToBatch):
            assert padding == "VALID" and strides == [1, 1] and dilations == [1, 1], name
            block = [int(b) for b in x.block]
            dilations = block
            after = [c for c in self.consumers.get(name, []) if c["op"] == "BatchToSpaceND"]
            assert len(after) == 1, name
            crops = self.value(after[0]["input"][2]).astype(np.int64)
            space_pads = x.paddings.astype(np.int64)
            x = x.source
        else:
            space_pads = np.zeros((2, 2), np.int64)

        pads = np.zeros((2, 2), np.int64)
        if isinstance(x, Dyn) and hasattr(x, "pending_pads"):
            pads += x.pending_pads.astype(np.int64)
            x = x.unpadded
        pads += space_pads - crops
        assert (pads >= 0).all(), name

        # Channels that are known zeros drop out with their weights.
        in_axis = 2
        if isinstance(x, Concat) and not all(isinstance(p, Dyn) for p in x.parts):
            keep, start, parts = [], 0, []
            for p in x.parts:
                n = p.shape[3]
                if isinstance(p, Dyn):
                    keep.extend(range(start, start + n))
                    parts.append(p)
                else:
                    assert not p.any()
                start += n
            assert not depthwise
            w = w[:, :, keep, :]
            x = self.dyn(Concat(parts))
        x = self.dyn(x)
        _, h, wd, c = x.shape
        if padding == "SAME":
            pads[0] += same_pads(h + pads[0].sum(), kh, strides[0], dilations[0])
            pads[1] += same_pads(wd + pads[1].sum(), kw, strides[1], dilations[1])
        if depthwise:
            mult = w.shape[3]
            weight = np.transpose(w, (2, 3, 0, 1)).reshape(c * mult, 1, kh, kw)
            group, out_c = c, c * mult
        else:
            weight = np.transpose(w, (3, 2, 0, 1))
            group, out_c = 1, w.shape[3]
        ph, pw = h + pads[0].sum(), wd + pads[1].sum()
        oh = (ph - (kh - 1) * dilations[0] - 1) // strides[0] + 1
        ow = (pw - (kw - 1) * dilations[1] - 1) // strides[1] + 1
        inputs = [x.name, self.const(weight.astype(np.float32), "w")]
        if bias is not None and "BiasAdd" in fused:
            inputs.append(self.const(bias.astype(np.float32), "b"))
        out = self.emit("Conv", inputs, (1, oh, ow, out_c), name, kernel_shape=[kh, kw],
                        strides=strides, dilations=dilations, group=group,
                        pads=[int(pads[0][0]), int(pads[1][0]), int(pads[0][1]), int(pads[1][1])])
        for f in fused:
            if f == "BiasAdd":
                continue
            if f == "Relu":
                out = self.emit("Relu", [out.name], out.shape, name)
            elif f == "Relu6":
                out = self.relu6(out, name)
            else:
                raise NotImplementedError("fused " + f)
        return out


def strided_slice(node, x, begin, end, strides):
    begin_mask = attr_int(node, "begin_mask")
    end_mask = attr_int(node, "end_mask")
    shrink = attr_int(node, "shrink_axis_mask")
    assert not attr_int(node, "ellipsis_mask") and not attr_int(node, "new_axis_mask")
    index = []
    for i in range(len(begin)):
        if shrink & (1 << i):
            index.append(int(begin[i]))
            continue
        b = None if begin_mask & (1 << i) else int(begin[i])
        e = None if end_mask & (1 << i) else int(end[i])
        index.append(slice(b, e, int(strides[i])))
    return np.asarray(x[tuple(index)])


def attribute(node, key, default):
    for a in node.attribute:
        if a.name == key:
            return helper.get_attribute_value(a)
    return default


def fuse_hard_swish(nodes, initializers):
    """MobileNetV3's hard swish arrives as x/6 * relu6(x + 3), five passes over the tensor that
    OpenCV cannot fuse into the convolution before them; its gate, relu6(x + 3)/6, as four.
    Each becomes the one operator it is."""
    scalars = {}
    for t in initializers:
        v = numpy_helper.to_array(t)
        if v.size == 1:
            scalars[t.name] = float(v.reshape(()))
    producer = {n.output[0]: n for n in nodes}
    uses = {}
    for n in nodes:
        for i in n.input:
            uses[i] = uses.get(i, 0) + 1

    def near(a, b):
        return a is not None and abs(a - b) < 1e-6 * abs(b)

    def scaled(name, factor):
        """X when name is X times factor (a scalar Mul used only there), else None."""
        n = producer.get(name)
        if n is None or n.op_type != "Mul" or uses.get(name) != 1:
            return None
        a, b = n.input
        if near(scalars.get(b), factor):
            return a
        if near(scalars.get(a), factor):
            return b
        return None

    def relu6_plus_3(name):
        """X when name is relu6(X + 3), written as 6 x HardSigmoid(X + 3; 1/6, 0)."""
        h = producer.get(scaled(name, 6.0))
        if h is None or h.op_type != "HardSigmoid" or uses.get(h.output[0]) != 1:
            return None
        if not near(attribute(h, "alpha", 0.2), 1.0 / 6.0) or attribute(h, "beta", 0.5) != 0.0:
            return None
        add = producer.get(h.input[0])
        if add is None or add.op_type != "Add" or uses.get(add.output[0]) != 1:
            return None
        a, b = add.input
        if near(scalars.get(b), 3.0):
            return a
        if near(scalars.get(a), 3.0):
            return b
        return None

    out = []
    for n in nodes:
        if n.op_type == "Mul":
            a, b = n.input
            for sixth, relu in ((a, b), (b, a)):
                x = scaled(sixth, 1.0 / 6.0)
                if x is not None and relu6_plus_3(relu) == x:
                    n = helper.make_node("HardSwish", [x], [n.output[0]])
                    break
            else:
                for sixth, relu in ((a, b), (b, a)):
                    x = relu6_plus_3(relu)
                    if x is not None and near(scalars.get(sixth), 1.0 / 6.0):
                        n = helper.make_node("HardSigmoid", [x], [n.output[0]],
                                             alpha=1.0 / 6.0, beta=0.5)
                        break
        out.append(n)
    # What nothing reads now: the fused operators' parts, and the foreground the file leaves out.
    while True:
        read = {i for n in out for i in n.input} | {"alpha"}
        kept = [n for n in out if n.output[0] in read]
        if len(kept) == len(out):
            break
        out = kept
    read = {i for n in out for i in n.input}
    return out, [t for t in initializers if t.name in read]


# Output channel k of these reads input channel k alone.
PER_CHANNEL = {"Identity", "Relu", "Sigmoid", "Tanh", "HardSigmoid", "HardSwish", "Resize",
               "GlobalAveragePool", "AveragePool"}
ELEMENTWISE = {"Add", "Sub", "Mul", "Div"}


def prune_channels(model):
    """Channels that nothing reads are not computed: the recurrent units' reset gates, which the
    zero state leaves unread, and the guided filter's foreground channels, since only the alpha
    is given. Each tensor keeps the channels read from it; an operator that carries channels one
    to one (activations, resizes, depthwise convolutions, sums, slices, concatenations) works on
    those its output keeps, and a convolution computes only those."""
    graph = model.graph
    inferred = onnx.shape_inference.infer_shapes(model).graph
    shapes = {}
    for v in list(inferred.value_info) + list(inferred.input) + list(inferred.output):
        dims = v.type.tensor_type.shape.dim
        if len(dims) == 4:
            shapes[v.name] = [d.dim_value for d in dims]
    consts = {t.name: numpy_helper.to_array(t) for t in graph.initializer}
    channels = {name: shape[1] for name, shape in shapes.items()}
    need = {name: set() for name in channels}
    for v in list(graph.input) + list(graph.output):
        need[v.name] = set(range(channels[v.name]))

    def depthwise(n):
        if n.op_type != "Conv":
            return False
        c = channels[n.input[0]]
        return c > 1 and attribute(n, "group", 1) == c == channels[n.output[0]]

    def coupled(n):
        """(input's place, offset, first, count): output channels first to first + count - 1
        are that input's channels offset further on."""
        out = n.output[0]
        if n.op_type in PER_CHANNEL or depthwise(n):
            return [(0, 0, 0, channels[out])]
        if n.op_type in ELEMENTWISE:
            return [(p, 0, 0, channels[out]) for p, i in enumerate(n.input)
                    if i not in consts and channels[i] == channels[out]]
        if n.op_type == "Slice":
            return [(0, int(consts[n.input[1]][0]), 0, channels[out])]
        if n.op_type == "Concat":
            pairs, first = [], 0
            for p, i in enumerate(n.input):
                pairs.append((p, -first, first, channels[i]))
                first += channels[i]
            return pairs
        return []

    def wanted(n, pair):
        _, offset, first, count = pair
        return sorted(k + offset for k in need[n.output[0]] if first <= k < first + count)

    # The graph is in order: every reader of a tensor comes after it.
    for n in reversed(graph.node):
        if not need[n.output[0]]:
            continue
        pairs = coupled(n)
        for pair in pairs:
            need[n.input[pair[0]]] |= set(wanted(n, pair))
        linked = {p for p, _, _, _ in pairs}
        for p, i in enumerate(n.input):
            if i in channels and p not in linked:
                need[i] = set(range(channels[i]))

    kept = {name: sorted(need[name]) for name in channels}
    written, fresh = [], []

    def replace(name, array):
        t = numpy_helper.from_array(np.ascontiguousarray(array), "%s_%d" % (name, len(fresh)))
        fresh.append(t)
        return t.name

    def channel_slice(source, first, count, spatial_starts, spatial_ends, name):
        starts = replace(source + "_starts", np.array([first] + spatial_starts, np.int64))
        ends = replace(source + "_ends", np.array([first + count] + spatial_ends, np.int64))
        axes = replace(source + "_axes", np.arange(1, 4, dtype=np.int64))
        return helper.make_node("Slice", [source, starts, ends, axes], [name])

    def narrowed(source, channels_wanted, name):
        """Source, or a slice of it holding just those of its kept channels."""
        at = [kept[source].index(c) for c in channels_wanted]
        if at == list(range(len(kept[source]))):
            return source
        assert at == list(range(at[0], at[0] + len(at))), "channels %s of %s" % (at, source)
        h, w = shapes[source][2:]
        written.append(channel_slice(source, at[0], len(at), [0, 0], [h, w], name))
        return name

    attrs = lambda n: {a.name: helper.get_attribute_value(a) for a in n.attribute}
    for n in graph.node:
        out = n.output[0]
        k = kept[out]
        if not k:
            continue
        pairs = coupled(n)
        inputs = list(n.input)
        for pair in pairs:
            p = pair[0]
            part = wanted(n, pair)
            if n.op_type == "Concat" and not part:
                inputs[p] = None
            elif n.op_type != "Slice":
                inputs[p] = narrowed(n.input[p], part, "%s_in%d" % (out, p))
        a = attrs(n)
        whole = len(k) == channels[out]
        if n.op_type == "Conv" and not whole:
            inputs[1] = replace(inputs[1], consts[inputs[1]][k])
            if len(inputs) > 2:
                inputs[2] = replace(inputs[2], consts[inputs[2]][k])
            if depthwise(n):
                a["group"] = len(k)
        elif n.op_type == "Slice":
            source = n.input[0]
            part = wanted(n, pairs[0])
            at = [kept[source].index(c) for c in part]
            assert at == list(range(at[0], at[0] + len(at))), "channels %s of %s" % (at, source)
            starts, ends = consts[n.input[1]], consts[n.input[2]]
            spatial = not starts[1:].any() and (ends[1:] >= shapes[source][2:]).all()
            if at == list(range(len(kept[source]))) and spatial:
                written.append(helper.make_node("Identity", [source], [out]))
            else:
                written.append(channel_slice(source, at[0], len(at), list(starts[1:]),
                                             list(ends[1:]), out))
            continue
        elif n.op_type == "Concat":
            inputs = [i for i in inputs if i is not None]
            if len(inputs) == 1:
                written.append(helper.make_node("Identity", inputs, [out]))
                continue
        elif n.op_type == "Resize" and not whole:
            sizes = consts[inputs[3]].copy()
            sizes[1] = len(k)
            inputs[3] = replace(inputs[3], sizes)
        elif n.op_type in ELEMENTWISE and not whole:
            for j, i in enumerate(inputs):
                c = consts.get(i)
                if c is not None and c.ndim == 3 and c.shape[0] == channels[out]:
                    inputs[j] = replace(i, c[k])
        written.append(helper.make_node(n.op_type, inputs, [out], **a))
    read = {i for n in written for i in n.input}
    initializers = [t for t in list(graph.initializer) + fresh if t.name in read]
    del graph.node[:]
    graph.node.extend(written)
    del graph.initializer[:]
    graph.initializer.extend(initializers)


def convert(folder, height, width, ratio, output):
    graph = json.load(open(os.path.join(folder, "rvm.json")))
    weights = decode_weights(graph, folder)
    conv = Converter(graph, weights, height, width, ratio)
    outputs = graph["signature"]["outputs"]
    alpha = conv.value(outputs["pha"]["name"])
    alpha = conv.dyn(alpha)
    conv.onnx_nodes.append(helper.make_node("Identity", [alpha.name], ["alpha"]))
    nodes, initializers = fuse_hard_swish(conv.onnx_nodes, conv.initializers)
    graph_proto = helper.make_graph(
        nodes, "person_matte",
        [helper.make_tensor_value_info("src", TensorProto.FLOAT, [PHOTOS, 3, height, width])],
        [helper.make_tensor_value_info("alpha", TensorProto.FLOAT, [PHOTOS, 1, height, width])],
        initializers)
    model = helper.make_model(graph_proto, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="quadrel-tfjs-to-onnx")
    prune_channels(model)
    onnx.checker.check_model(model)
    tmp = output + ".part"
    with open(tmp, "wb") as f:
        f.write(model.SerializeToString())
    os.replace(tmp, output)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("folder", help="the folder holding rvm.json and rvm.bin")
    p.add_argument("output")
    p.add_argument("--height", type=int, default=512)
    p.add_argument("--width", type=int, default=384)
    p.add_argument("--ratio", type=float, default=0.5)
    a = p.parse_args()
    convert(a.folder, a.height, a.width, a.ratio, a.output)


if __name__ == "__main__":
    sys.exit(main())
