"""Builds the player's chibi wolf and writes it as a binary FBX 7.4 file.

Run with Blender 3.4 (Debian 12's package):

    blender --background --factory-startup --python tools/make_chibi_wolf.py -- Models/chibi_wolf_anim.fbx
    blender --background --factory-startup --python tools/make_chibi_wolf.py -- out.fbx --render DIR

Everything is made from numbers in this file (no input files): a low-poly mesh of overlapping smooth parts,
an armature of 23 bones, and five animation clips. With --render DIR it also renders check pictures (PNG) with
the Workbench engine after writing the file.

Layout of the written file (as Assimp reads it):
- the mesh node "Wolf" sits directly under the root; its vertices are in metres, Z up, nose along -Y, feet at
  z = 0, about 3 units tall;
- the node "Armature" sits under the root beside it and carries the bones; bone global transforms are in
  centimetres in the Y-up frame (file point (x, y, z) in metres -> (100 x, 100 z, -100 y)), which is where the
  game's skeleton view puts them next to the mesh drawn through its -pi/2 turn about X;
- the animation stacks come out in this order: Airborne, Idle, Walk, Trot, Jump.

The output is byte-identical from run to run: the exporter's random object ids, its set ordering and its time
stamp are pinned below.
"""

import datetime
import hashlib
import math
import os
import struct
import sys
import zlib

import bmesh
import bpy
from mathutils import Euler, Matrix, Vector

FPS = 24

# --------------------------------------------------------------------------------------------------------------
# Skeleton: name -> (head, tail, parent). Blender coordinates in metres: Z up, the wolf looks along -Y, its left
# side is +X.

BONES = [
    ("Hips", (0.0, 0.40, 0.80), (0.0, 0.06, 0.82), None),
    ("Spine", (0.0, 0.06, 0.82), (0.0, -0.20, 0.86), "Hips"),
    ("Chest", (0.0, -0.20, 0.86), (0.0, -0.38, 1.08), "Spine"),
    ("Neck", (0.0, -0.38, 1.08), (0.0, -0.44, 1.36), "Chest"),
    ("Head", (0.0, -0.44, 1.36), (0.0, -0.44, 2.20), "Neck"),
    ("Jaw", (0.0, -0.80, 1.44), (0.0, -1.22, 1.34), "Head"),
    ("Ear.L", (0.33, -0.38, 2.10), (0.52, -0.32, 2.96), "Head"),
    ("Ear.R", (-0.33, -0.38, 2.10), (-0.52, -0.32, 2.96), "Head"),
    ("Tail1", (0.0, 0.56, 0.86), (0.0, 0.80, 1.02), "Hips"),
    ("Tail2", (0.0, 0.80, 1.02), (0.0, 0.98, 1.28), "Tail1"),
    ("Tail3", (0.0, 0.98, 1.28), (0.0, 1.05, 1.66), "Tail2"),
]

LEGS = {
    # suffix: (x, y, parent)
    "FL": (0.26, -0.30, "Chest"),
    "FR": (-0.26, -0.30, "Chest"),
    "BL": (0.28, 0.36, "Hips"),
    "BR": (-0.28, 0.36, "Hips"),
}

for _sfx, (_x, _y, _parent) in LEGS.items():
    BONES += [
        ("UpperLeg." + _sfx, (_x, _y, 0.64), (_x, _y, 0.36), _parent),
        ("LowerLeg." + _sfx, (_x, _y, 0.36), (_x, _y, 0.11), "UpperLeg." + _sfx),
        ("Paw." + _sfx, (_x, _y, 0.11), (_x, _y - 0.22, 0.05), "LowerLeg." + _sfx),
    ]

BONE_INFO = {name: (Vector(h), Vector(t), p) for name, h, t, p in BONES}

# --------------------------------------------------------------------------------------------------------------
# Mesh building blocks. Each part is a closed shell; parts overlap (no boolean union), which keeps the outline
# clean and the vertex count low. Every part names the bones it is skinned to.


class Builder:
    def __init__(self):
        self.bm = bmesh.new()
        self.parts = []  # (name, first vertex index, vertex count, bones, colour)

    def _begin(self):
        return len(self.bm.verts), len(self.bm.faces)

    def _end(self, name, start, bones, colour):
        v0, _f0 = start
        self.parts.append((name, v0, len(self.bm.verts) - v0, bones, colour))

    def ellipsoid(self, name, centre, radii, segments, rings, bones, rot=(0.0, 0.0, 0.0), colour="fur",
                  squash=None):
        """A UV ellipsoid; `squash(z_unit)` may return an extra factor for the radii on each ring."""
        start = self._begin()
        bm = self.bm
        c = Vector(centre)
        m = Euler(rot, "XYZ").to_matrix()
        top = bm.verts.new(c + m @ Vector((0.0, 0.0, radii[2])))
        ring_verts = []
        for r in range(1, rings):
            phi = math.pi * r / rings
            z = math.cos(phi)
            s = math.sin(phi)
            k = squash(z) if squash else 1.0
            ring = []
            for i in range(segments):
                th = 2.0 * math.pi * i / segments
                p = Vector((radii[0] * s * math.cos(th) * k, radii[1] * s * math.sin(th) * k, radii[2] * z))
                ring.append(bm.verts.new(c + m @ p))
            ring_verts.append(ring)
        bottom = bm.verts.new(c + m @ Vector((0.0, 0.0, -radii[2])))
        self._skin(ring_verts, top, bottom, segments)
        self._end(name, start, bones, colour)

    def loft(self, name, sections, segments, bones, start_pole=None, end_pole=None, colour="fur", side=(1, 0, 0),
             profile=None):
        """A tube through `sections` = [(centre, rx, ry)], each ring an ellipse across the path; rx lies along
        `side` (made perpendicular to the path). Ends are closed by pole vertices (given, or the ring centres).
        `profile(angle)` may give a radial factor to shape the cross-section."""
        start = self._begin()
        bm = self.bm
        cs = [Vector(s[0]) for s in sections]
        ring_verts = []
        for i, (centre, rx, ry) in enumerate(sections):
            a = cs[max(i - 1, 0)]
            b = cs[min(i + 1, len(cs) - 1)]
            t = (b - a).normalized()
            u = Vector(side)
            u = (u - t * u.dot(t)).normalized()
            v = t.cross(u)
            ring = []
            for j in range(segments):
                th = 2.0 * math.pi * j / segments
                k = profile(th) if profile else 1.0
                ring.append(bm.verts.new(cs[i] + u * (rx * k * math.cos(th)) + v * (ry * k * math.sin(th))))
            ring_verts.append(ring)
        p0 = bm.verts.new(Vector(start_pole) if start_pole else cs[0])
        p1 = bm.verts.new(Vector(end_pole) if end_pole else cs[-1])
        # rings run from start to end; _skin expects top pole first
        self._skin(ring_verts, p0, p1, segments)
        self._end(name, start, bones, colour)

    def _skin(self, rings, top, bottom, n):
        bm = self.bm
        for i in range(n):
            j = (i + 1) % n
            bm.faces.new((top, rings[0][j], rings[0][i]))
        for r in range(len(rings) - 1):
            a, b = rings[r], rings[r + 1]
            for i in range(n):
                j = (i + 1) % n
                bm.faces.new((a[i], a[j], b[j], b[i]))
        last = rings[-1]
        for i in range(n):
            j = (i + 1) % n
            bm.faces.new((bottom, last[i], last[j]))


def smoothstep(a, b, x):
    t = min(max((x - a) / (b - a), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def build_mesh():
    b = Builder()

    # Body: a plump bean, a little higher at the chest.
    b.ellipsoid("body", (0.0, 0.04, 0.80), (0.42, 0.56, 0.36), 16, 10, ["Hips", "Spine", "Chest"],
                rot=(-0.10, 0.0, 0.0))
    # Chest ruff: a fluffy bib under the chin.
    b.ellipsoid("ruff", (0.0, -0.36, 1.02), (0.37, 0.30, 0.36), 14, 8, ["Chest", "Neck"], rot=(0.35, 0.0, 0.0))

    # Head: big and round, slightly wider than tall.
    b.ellipsoid("head", (0.0, -0.44, 1.74), (0.68, 0.58, 0.62), 20, 14, ["Head"])
    # Cheek fluff: two short flat tufts on each side, sweeping out and back under the ears.
    for sx in (1.0, -1.0):
        for (y, z, dz, size) in ((-0.50, 1.52, -0.06, 1.0), (-0.36, 1.40, -0.12, 0.8)):
            root = Vector((sx * 0.40, y, z))
            tip = Vector((sx * (0.40 + 0.32 * size), y + 0.16, z + dz))
            sections = [(root.lerp(tip, f), r * size, r * size * 0.55)
                        for f, r in ((0.15, 0.17), (0.5, 0.12), (0.8, 0.06))]
            b.loft("cheek", sections, 8, ["Head"], start_pole=root, end_pole=tip, side=(0, 0, 1))

    # Forehead tuft: three little flames of fur between the ears, the middle one tallest.
    for dx, lean, size in ((-0.13, -0.6, 0.75), (0.0, 0.0, 1.0), (0.13, 0.6, 0.75)):
        root = Vector((dx, -0.62, 2.22))
        tip = Vector((dx + lean * 0.12, -0.80 - 0.04 * size, 2.30 + 0.16 * size))
        sections = [(root.lerp(tip, f), r * size, r * size * 0.6) for f, r in ((0.2, 0.085), (0.55, 0.06), (0.85, 0.03))]
        b.loft("tuft", sections, 8, ["Head"], start_pole=root, end_pole=tip, side=(1, 0, 0))

    # Muzzle: short and round, tip slightly down.
    b.loft("muzzle", [((0.0, -0.80, 1.56), 0.29, 0.23), ((0.0, -1.00, 1.54), 0.27, 0.21),
                      ((0.0, -1.16, 1.52), 0.23, 0.18), ((0.0, -1.27, 1.51), 0.16, 0.13),
                      ((0.0, -1.32, 1.51), 0.08, 0.07)], 14, ["Head"],
           start_pole=(0.0, -0.72, 1.57), end_pole=(0.0, -1.34, 1.51), side=(1, 0, 0))
    # Nose: a rounded button on the muzzle's tip, wider than tall.
    b.ellipsoid("nose", (0.0, -1.31, 1.63), (0.13, 0.085, 0.08), 12, 7, ["Head"], rot=(0.3, 0.0, 0.0),
                colour="dark", squash=lambda z: 1.0 - 0.25 * max(-z, 0.0))
    # Lower jaw: a small bump under the muzzle.
    b.ellipsoid("jaw", (0.0, -1.02, 1.38), (0.18, 0.23, 0.09), 10, 6, ["Jaw"], rot=(-0.25, 0.0, 0.0))

    # Eyes: big shiny ovals set in the face, looking a little outwards.
    for sx in (1.0, -1.0):
        b.ellipsoid("eye", (sx * 0.27, -0.955, 1.82), (0.095, 0.07, 0.14), 10, 7, ["Head"],
                    rot=(0.0, 0.0, sx * -0.35), colour="dark")

    # Ears: tall triangles with a cupped front, leaning slightly out.
    def ear_profile(th):
        # cross-section: a lens, pushed in on the front (the -v side) to make the cup
        return 1.0 - 0.45 * max(0.0, -math.sin(th)) ** 2

    for sx in (1.0, -1.0):
        base = Vector((sx * 0.33, -0.38, 2.06))
        tip = Vector((sx * 0.52, -0.32, 2.96))
        sections = []
        for f, w in ((0.0, 0.27), (0.3, 0.22), (0.55, 0.16), (0.78, 0.09), (0.93, 0.035)):
            sections.append((base.lerp(tip, f), w, 0.10 * (1.0 - 0.7 * f)))
        b.loft("ear", sections, 10, ["Ear." + ("L" if sx > 0 else "R"), "Head"],
               start_pole=base - Vector((0, 0, 0.05)), end_pole=tip, side=(1, 0.25 * sx, 0), profile=ear_profile)

    # Legs: short round columns ending in a paw.
    for sfx, (x, y, _parent) in LEGS.items():
        front = sfx[0] == "F"
        b.loft("leg", [((x, y, 0.74), 0.12, 0.12), ((x, y, 0.66), 0.185, 0.185), ((x, y, 0.48), 0.19, 0.19),
                       ((x, y + 0.01, 0.32), 0.165, 0.165), ((x, y + 0.01, 0.18), 0.15, 0.15)], 10,
               ["UpperLeg." + sfx, "LowerLeg." + sfx, "Paw." + sfx],
               start_pole=(x, y, 0.77), end_pole=(x, y, 0.12), side=(1, 0, 0))
        b.ellipsoid("paw", (x, y - 0.06, 0.10), (0.18, 0.22, 0.10), 12, 7, ["Paw." + sfx, "LowerLeg." + sfx],
                    squash=lambda z: 1.0 if z > 0 else 1.0 + 0.12 * z)
        if not front:
            # haunch: a round thigh over the hind leg
            b.ellipsoid("haunch", (x * 0.95, y + 0.02, 0.66), (0.17, 0.26, 0.25), 10, 7,
                        ["UpperLeg." + sfx, "Hips"], rot=(0.3, 0.0, 0.0))

    # Tail: bushy, fattest in the middle, curving up behind.
    path = [(0.0, 0.54, 0.84), (0.0, 0.70, 0.94), (0.0, 0.85, 1.10), (0.0, 0.97, 1.30), (0.0, 1.04, 1.50),
            (0.0, 1.06, 1.68), (0.0, 1.03, 1.82)]
    radii = [0.09, 0.16, 0.23, 0.27, 0.27, 0.21, 0.11]
    b.loft("tail", [(p, r, r * 0.95) for p, r in zip(path, radii)], 12, ["Tail1", "Tail2", "Tail3", "Hips"],
           start_pole=(0.0, 0.48, 0.80), end_pole=(0.0, 0.98, 1.92), side=(1, 0, 0))

    bm = b.bm
    bm.verts.ensure_lookup_table()
    bm.faces.ensure_lookup_table()
    return b


# --------------------------------------------------------------------------------------------------------------
# Skin weights: inverse-distance to the bones each part names, the two strongest kept.


def seg_distance(p, a, b):
    ab = b - a
    t = max(0.0, min(1.0, (p - a).dot(ab) / ab.length_squared))
    return (a + ab * t - p).length


def weights_for(p, bones):
    ws = []
    for name in bones:
        h, t, _ = BONE_INFO[name]
        d = seg_distance(p, h, t)
        ws.append((1.0 / (d + 0.02) ** 4, name))
    ws.sort(key=lambda w: (-w[0], w[1]))
    ws = ws[:2]
    total = sum(w for w, _ in ws)
    out = [(round(w / total, 4), n) for w, n in ws]
    return [(w, n) for w, n in out if w >= 0.01]


# --------------------------------------------------------------------------------------------------------------
# Scene


def clear_scene():
    for ob in list(bpy.data.objects):
        bpy.data.objects.remove(ob)
    for coll in (bpy.data.meshes, bpy.data.armatures, bpy.data.materials, bpy.data.actions, bpy.data.cameras,
                 bpy.data.lights):
        for item in list(coll):
            coll.remove(item)


def make_armature():
    arm_data = bpy.data.armatures.new("Armature")
    arm = bpy.data.objects.new("Armature", arm_data)
    bpy.context.scene.collection.objects.link(arm)
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    for name, head, tail, parent in BONES:
        eb = arm_data.edit_bones.new(name)
        eb.head = head
        eb.tail = tail
        # roll 0 keeps each bone's X axis along the wolf's X (left) for the sagittal bones
        eb.roll = 0.0
        if parent:
            eb.parent = arm_data.edit_bones[parent]
            eb.use_connect = (Vector(head) - BONE_INFO[parent][1]).length < 1e-6
    bpy.ops.object.mode_set(mode="OBJECT")
    return arm


def make_mesh_object(builder, arm):
    me = bpy.data.meshes.new("Wolf")
    bm = builder.bm
    # triangles only: the game reads every three corners as a triangle
    bmesh.ops.triangulate(bm, faces=bm.faces[:], quad_method="FIXED", ngon_method="EAR_CLIP")
    bm.to_mesh(me)
    for poly in me.polygons:
        poly.use_smooth = True
    ob = bpy.data.objects.new("Wolf", me)
    bpy.context.scene.collection.objects.link(ob)

    mat = bpy.data.materials.new("Fur")
    mat.diffuse_color = (0.62, 0.66, 0.74, 1.0)
    me.materials.append(mat)

    groups = {name: ob.vertex_groups.new(name=name) for name, *_ in BONES}
    for _name, v0, count, bones, _colour in builder.parts:
        for i in range(v0, v0 + count):
            p = me.vertices[i].co
            for w, bone in weights_for(p, bones):
                groups[bone].add([i], w, "REPLACE")
    mod = ob.modifiers.new("Armature", "ARMATURE")
    mod.object = arm
    mod.use_vertex_groups = True
    mod.use_bone_envelopes = False
    return ob


# --------------------------------------------------------------------------------------------------------------
# Animation. A pose is {bone: (rx, ry, rz)} in radians about the wolf's own axes at rest (X left, Y back, Z up),
# plus "root": (dy, dz) moving the hips. Rotations compose X, then Y, then Z. Signs: +rx tips an upright bone
# forward, a forward-pointing bone down, and swings a leg back; +rz turns a bone toward the wolf's left.

ALL_BONES = [name for name, *_ in BONES]


def sin(x):
    return math.sin(2.0 * math.pi * x)


def cos(x):
    return math.cos(2.0 * math.pi * x)


def leg_cycle(pose, sfx, q, swing, lift, paw_flick=0.5):
    """One leg through a gait cycle; q in [0, 1): 0 = reaching forward, 0.5 = pushed back. Moving back on the
    ground for q in (0, 0.5), lifted and brought forward for q in (0.5, 1)."""
    up = max(0.0, -sin(q))
    pose["UpperLeg." + sfx] = (-swing * cos(q) - 0.25 * lift * up, 0.0, 0.0)
    pose["LowerLeg." + sfx] = (lift * up, 0.0, 0.0)
    pose["Paw." + sfx] = (paw_flick * lift * up - 0.15 * swing * cos(q), 0.0, 0.0)


def pose_idle(p):
    pose = {"root": (0.0, 0.012 * sin(p))}
    pose["Spine"] = (0.02 * sin(p), 0.0, 0.0)
    pose["Chest"] = (-0.035 * sin(p), 0.0, 0.0)
    pose["Neck"] = (0.03 * sin(p - 0.1), 0.0, 0.0)
    pose["Head"] = (0.0, 0.10 * sin(p), 0.05 * sin(p + 0.25))
    flick = math.exp(-((p - 0.62) / 0.035) ** 2)
    pose["Ear.L"] = (-0.35 * flick, 0.25 * flick, 0.0)
    pose["Ear.R"] = (0.0, -0.04 * sin(p), 0.0)
    pose["Jaw"] = (-0.04 * max(0.0, sin(p)), 0.0, 0.0)
    for i, tail in enumerate(("Tail1", "Tail2", "Tail3")):
        pose[tail] = (0.05, 0.0, (0.18 + 0.06 * i) * sin(2 * p - 0.12 * i))
    return pose


def pose_walk(p):
    pose = {"root": (0.0, -0.02 * cos(4 * p))}
    for sfx, phase in (("BL", 0.0), ("FL", 0.25), ("BR", 0.5), ("FR", 0.75)):
        leg_cycle(pose, sfx, (p + phase) % 1.0, 0.38, 0.9)
    pose["Hips"] = (0.0, 0.04 * sin(p), 0.05 * sin(p))
    pose["Spine"] = (0.0, 0.0, -0.04 * sin(p))
    pose["Neck"] = (0.05 * sin(2 * p + 0.1), 0.0, 0.03 * sin(p))
    pose["Head"] = (-0.04 * sin(2 * p + 0.1), 0.04 * sin(p), 0.0)
    pose["Ear.L"] = (0.0, 0.06 * sin(2 * p - 0.1), 0.0)
    pose["Ear.R"] = (0.0, -0.06 * sin(2 * p - 0.1), 0.0)
    for i, tail in enumerate(("Tail1", "Tail2", "Tail3")):
        pose[tail] = (0.08, 0.0, 0.22 * sin(p - 0.08 * i))
    return pose


def pose_trot(p):
    # diagonal pairs: front-left with back-right, front-right with back-left
    pose = {"root": (0.0, -0.04 * cos(2 * p))}
    for sfx, phase in (("FL", 0.0), ("BR", 0.0), ("FR", 0.5), ("BL", 0.5)):
        leg_cycle(pose, sfx, (p + phase) % 1.0, 0.55, 1.25)
    pose["Hips"] = (0.03 * cos(2 * p), 0.05 * sin(p), 0.0)
    pose["Spine"] = (-0.02 * cos(2 * p), -0.03 * sin(p), 0.0)
    pose["Chest"] = (0.0, 0.0, 0.04 * sin(p))
    pose["Neck"] = (0.10 * sin(2 * p - 0.15), 0.0, 0.0)
    pose["Head"] = (-0.09 * sin(2 * p - 0.25), -0.04 * sin(p), 0.0)
    pose["Jaw"] = (-0.10 - 0.05 * sin(2 * p), 0.0, 0.0)
    pose["Ear.L"] = (0.12 * sin(2 * p - 0.35), 0.10 * sin(2 * p - 0.35), 0.0)
    pose["Ear.R"] = (0.12 * sin(2 * p - 0.35), -0.10 * sin(2 * p - 0.35), 0.0)
    for i, tail in enumerate(("Tail1", "Tail2", "Tail3")):
        pose[tail] = (0.10 + 0.03 * sin(2 * p - 0.2 * i), 0.0, (0.30 + 0.06 * i) * sin(p - 0.1 * i))
    return pose


def pose_airborne_base():
    pose = {"root": (0.0, 0.0)}
    for sfx in ("FL", "FR"):
        pose["UpperLeg." + sfx] = (-0.95, 0.0, 0.0)
        pose["LowerLeg." + sfx] = (1.55, 0.0, 0.0)
        pose["Paw." + sfx] = (0.55, 0.0, 0.0)
    for sfx in ("BL", "BR"):
        pose["UpperLeg." + sfx] = (-0.75, 0.0, 0.0)
        pose["LowerLeg." + sfx] = (1.20, 0.0, 0.0)
        pose["Paw." + sfx] = (0.70, 0.0, 0.0)
    pose["Hips"] = (-0.08, 0.0, 0.0)
    pose["Spine"] = (0.06, 0.0, 0.0)
    pose["Head"] = (-0.10, 0.0, 0.0)
    pose["Ear.L"] = (-0.45, 0.15, 0.0)
    pose["Ear.R"] = (-0.45, -0.15, 0.0)
    pose["Jaw"] = (-0.12, 0.0, 0.0)
    pose["Tail1"] = (0.35, 0.0, 0.0)
    pose["Tail2"] = (0.30, 0.0, 0.0)
    pose["Tail3"] = (0.25, 0.0, 0.0)
    return pose


def pose_airborne(p):
    pose = pose_airborne_base()
    # a gentle float: ears and tail flutter, legs paddle a little
    pose["root"] = (0.0, 0.02 * sin(p))
    for sfx, ph in (("FL", 0.0), ("FR", 0.5), ("BL", 0.25), ("BR", 0.75)):
        x, y, z = pose["UpperLeg." + sfx]
        pose["UpperLeg." + sfx] = (x + 0.06 * sin(p + ph), y, z)
    for name in ("Ear.L", "Ear.R"):
        x, y, z = pose[name]
        pose[name] = (x + 0.08 * sin(2 * p), y, z)
    for i, tail in enumerate(("Tail1", "Tail2", "Tail3")):
        x, y, z = pose[tail]
        pose[tail] = (x + 0.05 * sin(p - 0.1 * i), y, 0.10 * sin(2 * p - 0.15 * i))
    return pose


def mix(a, b, t):
    out = {}
    for key in set(a) | set(b):
        va = a.get(key, (0.0, 0.0) if key == "root" else (0.0, 0.0, 0.0))
        vb = b.get(key, (0.0, 0.0) if key == "root" else (0.0, 0.0, 0.0))
        out[key] = tuple(x + (y - x) * t for x, y in zip(va, vb))
    return out


def jump_keys():
    stand = {"root": (0.0, 0.0)}
    crouch = {"root": (0.0, -0.24), "Hips": (0.12, 0.0, 0.0), "Spine": (-0.06, 0.0, 0.0), "Neck": (0.15, 0.0, 0.0),
              "Head": (0.10, 0.0, 0.0), "Tail1": (-0.35, 0.0, 0.0), "Tail2": (-0.1, 0.0, 0.0),
              "Ear.L": (-0.2, 0.0, 0.0), "Ear.R": (-0.2, 0.0, 0.0)}
    for sfx in ("FL", "FR"):
        crouch["UpperLeg." + sfx] = (-0.75, 0.0, 0.0)
        crouch["LowerLeg." + sfx] = (1.30, 0.0, 0.0)
        crouch["Paw." + sfx] = (-0.45, 0.0, 0.0)
    for sfx in ("BL", "BR"):
        crouch["UpperLeg." + sfx] = (-0.95, 0.0, 0.0)
        crouch["LowerLeg." + sfx] = (1.55, 0.0, 0.0)
        crouch["Paw." + sfx] = (-0.60, 0.0, 0.0)
    push = {"root": (0.0, 0.30), "Hips": (-0.35, 0.0, 0.0), "Spine": (-0.05, 0.0, 0.0), "Neck": (-0.15, 0.0, 0.0),
            "Head": (-0.15, 0.0, 0.0), "Tail1": (-0.2, 0.0, 0.0), "Tail2": (0.1, 0.0, 0.0),
            "Ear.L": (-0.5, 0.1, 0.0), "Ear.R": (-0.5, -0.1, 0.0), "Jaw": (-0.1, 0.0, 0.0)}
    for sfx in ("FL", "FR"):
        push["UpperLeg." + sfx] = (-0.70, 0.0, 0.0)
        push["LowerLeg." + sfx] = (0.90, 0.0, 0.0)
        push["Paw." + sfx] = (0.30, 0.0, 0.0)
    for sfx in ("BL", "BR"):
        push["UpperLeg." + sfx] = (0.75, 0.0, 0.0)
        push["LowerLeg." + sfx] = (0.10, 0.0, 0.0)
        push["Paw." + sfx] = (0.60, 0.0, 0.0)
    tuck = pose_airborne_base()
    tuck["root"] = (0.0, 0.55)
    reach = {"root": (0.0, 0.25), "Hips": (0.18, 0.0, 0.0), "Neck": (0.05, 0.0, 0.0), "Head": (-0.05, 0.0, 0.0),
             "Tail1": (0.45, 0.0, 0.0), "Tail2": (0.2, 0.0, 0.0), "Ear.L": (-0.3, 0.2, 0.0), "Ear.R": (-0.3, -0.2, 0.0)}
    for sfx in ("FL", "FR"):
        reach["UpperLeg." + sfx] = (-0.45, 0.0, 0.0)
        reach["LowerLeg." + sfx] = (0.10, 0.0, 0.0)
        reach["Paw." + sfx] = (-0.20, 0.0, 0.0)
    for sfx in ("BL", "BR"):
        reach["UpperLeg." + sfx] = (-0.35, 0.0, 0.0)
        reach["LowerLeg." + sfx] = (0.60, 0.0, 0.0)
        reach["Paw." + sfx] = (0.20, 0.0, 0.0)
    land = mix(crouch, stand, 0.25)
    land["root"] = (0.0, -0.20)
    land["Head"] = (0.18, 0.0, 0.0)
    land["Ear.L"] = (0.25, 0.25, 0.0)
    land["Ear.R"] = (0.25, -0.25, 0.0)
    land["Tail1"] = (0.05, 0.0, 0.0)
    return [(0, stand), (6, crouch), (10, push), (16, tuck), (21, reach), (24, land), (30, stand)]


def pose_jump(frame):
    keys = jump_keys()
    for (f0, a), (f1, b) in zip(keys, keys[1:]):
        if f0 <= frame <= f1:
            return mix(a, b, smoothstep(f0, f1, frame))
    return keys[-1][1]


# name, number of frames (the last frame repeats the first for loops), pose(frame)
CLIPS = [
    ("Airborne", 24, lambda f: pose_airborne(f / 24.0)),
    ("Idle", 48, lambda f: pose_idle(f / 48.0)),
    ("Walk", 24, lambda f: pose_walk(f / 24.0)),
    ("Trot", 16, lambda f: pose_trot(f / 16.0)),
    ("Jump", 30, pose_jump),
]


def apply_pose(arm, pose):
    for pb in arm.pose.bones:
        rest = pb.bone.matrix_local.to_quaternion()
        rx, ry, rz = pose.get(pb.name, (0.0, 0.0, 0.0))
        q_world = Euler((rx, ry, rz), "XYZ").to_quaternion()
        q = rest.inverted() @ q_world @ rest
        pb.rotation_mode = "QUATERNION"
        pb.rotation_quaternion = q
        pb.location = (0.0, 0.0, 0.0)
        pb.scale = (1.0, 1.0, 1.0)
    dy, dz = pose.get("root", (0.0, 0.0))
    hips = arm.pose.bones["Hips"]
    hips.location = hips.bone.matrix_local.to_3x3().inverted() @ Vector((0.0, dy, dz))


def make_actions(arm):
    arm.animation_data_create()
    actions = []
    for name, frames, fn in CLIPS:
        act = bpy.data.actions.new(name)
        arm.animation_data.action = act
        prev = {}
        for f in range(frames + 1):
            # looping clips end on exactly their first pose; the jump ends standing, as it starts
            pose = fn(0 if f == frames and name != "Jump" else f)
            apply_pose(arm, pose)
            for pb in arm.pose.bones:
                q = pb.rotation_quaternion.copy()
                if pb.name in prev and prev[pb.name].dot(q) < 0.0:
                    q.negate()
                    pb.rotation_quaternion = q
                prev[pb.name] = q
                pb.keyframe_insert("rotation_quaternion", frame=f)
                pb.keyframe_insert("location", frame=f)
        for fc in act.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = "LINEAR"
        actions.append(act)
    arm.animation_data.action = None
    apply_pose(arm, {})
    # one NLA track per clip, bottom to top: the exporter writes one stack per strip in this order
    for act in actions:
        track = arm.animation_data.nla_tracks.new()
        track.name = act.name
        strip = track.strips.new(act.name, 0, act)
        strip.name = act.name
    return actions


# --------------------------------------------------------------------------------------------------------------
# Export with the exporter made repeatable.


class _FixedDateTime:
    class datetime:
        @staticmethod
        def now():
            return datetime.datetime(2024, 1, 1, 0, 0, 0)


def corner_normals(me):
    """Smooth normals per polygon corner: each vertex's angle-weighted face normals summed in a fixed order.
    Blender's own corner normals are summed on several threads and differ in the last bit from run to run."""
    co = [v.co.copy() for v in me.vertices]
    sums = [Vector((0.0, 0.0, 0.0)) for _ in co]
    for poly in me.polygons:
        idx = list(poly.vertices)
        n = len(idx)
        for k in range(n):
            a, b, c = co[idx[k - 1]], co[idx[k]], co[idx[(k + 1) % n]]
            face = (b - a).cross(c - b)
            if face.length == 0.0:
                continue
            e1, e2 = (a - b).normalized(), (c - b).normalized()
            angle = math.acos(max(-1.0, min(1.0, e1.dot(e2))))
            sums[idx[k]] += face.normalized() * angle
    per_vertex = []
    for v in sums:
        x, y, z = v.x, v.y, v.z
        length = math.sqrt(x * x + y * y + z * z) or 1.0
        # float precision, as Blender keeps normals; the file compresses better
        per_vertex.append(struct.unpack("<3f", struct.pack("<3f", x / length, y / length, z / length)))
    return [per_vertex[loop.vertex_index] for loop in me.loops]


def pin_exporter(wolf_normals):
    import io_scene_fbx.encode_bin as eb
    import io_scene_fbx.export_fbx_bin as efb
    import io_scene_fbx.fbx_utils as fu

    def key_to_uuid(uuids, key):
        uuid = int.from_bytes(hashlib.sha1(repr(key).encode()).digest()[:8], "little") % int(1e9) + 1000
        while uuid in uuids:
            uuid += 1
        return fu.UUID(uuid)

    fu._key_to_uuid = key_to_uuid
    fu.ObjectWrapper.__hash__ = lambda self: zlib.crc32(repr(self.key).encode())
    efb.datetime = _FixedDateTime

    def normals(raw, matrix=None):
        assert matrix is None and len(raw) == 3 * len(wolf_normals)
        return iter(wolf_normals)

    efb.nors_transformed_gen = normals

    class _Zlib9:
        @staticmethod
        def compress(data, _level):
            return zlib.compress(data, 9)

    eb.zlib = _Zlib9

    original = efb.fbx_animations_do

    def bones_only(scene_data, ref_id, f_start, f_end, start_zero, objects=None, force_keep=False):
        # Stacks animate the bones only: the mesh and armature nodes keep their rest transforms.
        if objects is None:
            objects = {ob for ob in scene_data.objects if ob.is_bone}
        else:
            objects = {ob for ob in objects if ob.is_bone}
        anim = original(scene_data, ref_id, f_start, f_end, start_zero, objects=objects, force_keep=force_keep)
        if anim is not None:
            # Bones never scale and only the hips move: keep rotation curves for every bone, translation for
            # the hips, and drop the constant rest, which keeps the file small.
            hips_key = next(ob.key for ob in objects if ob.name == "Hips")
            for elem_key, (_unused, groups) in anim[1].items():
                groups.pop("Lcl Scaling", None)
                if elem_key != hips_key:
                    groups.pop("Lcl Translation", None)
        return anim

    efb.fbx_animations_do = bones_only


def export(path, wolf):
    pin_exporter(corner_normals(wolf.data))
    bpy.ops.export_scene.fbx(
        filepath=path, check_existing=False, use_selection=False, use_visible=False, use_active_collection=False,
        object_types={"ARMATURE", "MESH"}, global_scale=1.0, apply_unit_scale=True,
        apply_scale_options="FBX_SCALE_NONE", axis_forward="-Z", axis_up="Y", bake_space_transform=False,
        use_mesh_modifiers=False, mesh_smooth_type="OFF", use_subsurf=False, use_mesh_edges=False,
        use_tspace=False, colors_type="NONE", use_custom_props=False, add_leaf_bones=False,
        primary_bone_axis="Y", secondary_bone_axis="X", use_armature_deform_only=False, armature_nodetype="NULL",
        bake_anim=True, bake_anim_use_all_bones=True, bake_anim_use_nla_strips=True,
        bake_anim_use_all_actions=False, bake_anim_force_startend_keying=True, bake_anim_step=1.0,
        bake_anim_simplify_factor=1.0, path_mode="AUTO", embed_textures=False, batch_mode="OFF")


# --------------------------------------------------------------------------------------------------------------
# Check pictures


def render_pictures(builder, wolf, arm, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    scene = bpy.context.scene
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.render.resolution_x = 640
    scene.render.resolution_y = 640
    scene.render.film_transparent = False
    shading = scene.display.shading
    shading.light = "STUDIO"
    shading.show_cavity = True
    shading.cavity_type = "BOTH"
    shading.show_shadows = False
    shading.show_specular_highlight = True
    scene.display.render_aa = "8"
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.compression = 100
    scene.render.dither_intensity = 0.0
    if scene.world is None:
        scene.world = bpy.data.worlds.new("World")
    scene.world.color = (0.55, 0.70, 0.90)

    # colours for the pictures only (the file carries one material)
    me = wolf.data
    fur = me.materials[0]
    dark = bpy.data.materials.new("Dark")
    dark.diffuse_color = (0.08, 0.08, 0.1, 1.0)
    me.materials.append(dark)
    # parts are separate shells: a face belongs to the part of its first vertex
    dark_verts = set()
    for _name, v0, vc, _bones, colour in builder.parts:
        if colour == "dark":
            dark_verts.update(range(v0, v0 + vc))
    for poly in me.polygons:
        poly.material_index = 1 if poly.vertices[0] in dark_verts else 0

    cam_data = bpy.data.cameras.new("Camera")
    cam = bpy.data.objects.new("Camera", cam_data)
    scene.collection.objects.link(cam)
    scene.camera = cam
    target = Vector((0.0, -0.05, 1.40))

    def shoot(name, eye, lens=85.0, colour_type="MATERIAL", xray=False):
        cam.location = eye
        cam.rotation_euler = (target - Vector(eye)).to_track_quat("-Z", "Y").to_euler()
        cam_data.lens = lens
        shading.color_type = colour_type
        shading.single_color = (0.72, 0.74, 0.78)
        shading.show_xray = xray
        shading.xray_alpha = 0.35
        scene.render.filepath = os.path.join(out_dir, name + ".png")
        bpy.ops.render.render(write_still=True)

    arm.animation_data.action = None
    for track in arm.animation_data.nla_tracks:
        track.mute = True
    scene.frame_set(0)
    shoot("front", (0.0, -9.0, 1.9))
    shoot("side", (9.0, 0.0, 1.6))
    shoot("three_quarter", (5.2, -7.2, 3.4))
    shoot("three_quarter_tint", (5.2, -7.2, 3.4), colour_type="SINGLE")
    shoot("back", (-4.0, 7.5, 3.5))

    # skeleton: small balls on the joints and sticks along the bones, seen through the body
    sk = bmesh.new()
    for pb in arm.pose.bones:
        h = arm.matrix_world @ pb.head
        t = arm.matrix_world @ pb.tail
        bmesh.ops.create_icosphere(sk, subdivisions=1, radius=0.05, matrix=Matrix.Translation(h))
        d = t - h
        rot = d.to_track_quat("Z", "Y").to_matrix().to_4x4()
        bmesh.ops.create_cone(sk, cap_ends=True, segments=6, radius1=0.035, radius2=0.01, depth=d.length,
                              matrix=Matrix.Translation((h + t) * 0.5) @ rot)
    sk_me = bpy.data.meshes.new("Skeleton")
    sk.to_mesh(sk_me)
    red = bpy.data.materials.new("Bone")
    red.diffuse_color = (1.0, 0.15, 0.1, 1.0)
    sk_me.materials.append(red)
    sk_ob = bpy.data.objects.new("Skeleton", sk_me)
    scene.collection.objects.link(sk_ob)
    shoot("skeleton_side", (9.0, 0.0, 1.6), xray=True)
    shoot("skeleton_front", (0.0, -9.0, 1.9), xray=True)
    bpy.data.objects.remove(sk_ob)

    # a few frames of the clips
    for name, frames, _fn in CLIPS:
        arm.animation_data.action = bpy.data.actions[name]
        picks = {"Trot": (0, 4, 8, 12), "Jump": (6, 10, 16, 21), "Airborne": (0,), "Idle": (0,), "Walk": (0, 6)}
        for f in picks[name]:
            scene.frame_set(f)
            shoot("%s_%02d" % (name.lower(), f), (6.5, -6.5, 2.6), lens=80.0)
    # small pictures for the documentation
    scene.render.resolution_x = 400
    scene.render.resolution_y = 400
    arm.animation_data.action = None
    apply_pose(arm, {})
    scene.frame_set(0)
    shoot("doc_standing", (5.2, -7.2, 3.4), lens=90.0)
    arm.animation_data.action = bpy.data.actions["Trot"]
    scene.frame_set(4)
    shoot("doc_trot", (6.5, -6.5, 2.6), lens=90.0)
    arm.animation_data.action = None
    apply_pose(arm, {})
    scene.frame_set(0)


# --------------------------------------------------------------------------------------------------------------


def main():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not argv:
        print("usage: blender --background --factory-startup --python make_chibi_wolf.py -- OUT.fbx [--render DIR]")
        sys.exit(2)
    out = os.path.abspath(argv[0])
    render_dir = None
    if "--render" in argv:
        render_dir = os.path.abspath(argv[argv.index("--render") + 1])

    scene = bpy.context.scene
    clear_scene()
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.unit_settings.system = "METRIC"
    scene.unit_settings.scale_length = 1.0
    scene.frame_start = 0
    scene.frame_end = 48

    builder = build_mesh()
    arm = make_armature()
    wolf = make_mesh_object(builder, arm)
    make_actions(arm)
    scene.frame_set(0)

    export(out, wolf)
    print("wrote", out)
    if render_dir:
        render_pictures(builder, wolf, arm, render_dir)


main()
