#!/usr/bin/env python3
"""Makes the hostile sources of the import table test in FOLDER (argument): small files that crash, abort,
exhaust or block the third-party importer, or reach for files outside their folder.

FOLDER/secret.png is the picture that must never be copied; FOLDER/outside.mtl a material file beside the
sources' folder; FOLDER/in/ holds the sources. Every source is a few kilobytes at most (the zip bomb inflates)."""

import base64
import json
import os
import struct
import sys
import zipfile
import zlib


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)


def gltf(image_uri=None, buffer_uri=None, nodes=None):
    """One triangle; its buffer inline unless buffer_uri is given; a base colour texture from image_uri."""
    uri = buffer_uri or "data:application/octet-stream;base64," + base64.b64encode(TRIANGLE).decode()
    doc = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": nodes or [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1]}}],
        "buffers": [{"byteLength": len(TRIANGLE), "uri": uri}],
        "bufferViews": [{"buffer": 0, "byteLength": len(TRIANGLE)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
    }
    if image_uri:
        doc["images"] = [{"uri": image_uri}]
        doc["textures"] = [{"source": 0}]
        doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {"index": 0}
    return json.dumps(doc)


COLLADA = """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_geometries><geometry id="g"><mesh>
    <source id="pos"><float_array id="pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#pos-array" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="vtx"><input semantic="POSITION" source="#pos"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#vtx" offset="0"/><p>%s</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n">%s</node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
"""

CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/'
                 '2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
                 'package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.'
                 '3dmanufacturing-3dmodel+xml"/></Types>')
RELATIONSHIPS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                 'package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" '
                 'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
MODEL_3MF = ('<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.com/'
             '3dmanufacturing/core/2015/02"><resources><object id="1" type="model"><mesh><vertices>'
             '<vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/></vertices>'
             '<triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object></resources>'
             '<build><item objectid="1"/></build>')


def write(path, data):
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def main(folder):
    inside = os.path.join(folder, "in")
    os.makedirs(inside, exist_ok=True)
    secret = os.path.join(folder, "secret.png")
    write(secret, png(4, 4, (200, 30, 30)))
    write(os.path.join(folder, "outside.mtl"), "newmtl m\nKd 1 1 1\nmap_Kd %s\n" % secret)

    # The importer follows its own objects into a recursion without end (a node that instances itself).
    write(os.path.join(inside, "crash.dae"), COLLADA % ("0 1 2", '<instance_node url="#n"/>'))
    # A relationship to a model part that the package does not hold trips an assertion left on.
    with zipfile.ZipFile(os.path.join(inside, "abort.3mf"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELATIONSHIPS)
    # One stray character after the indices: the reader grows its index list without end.
    write(os.path.join(inside, "runaway-memory.dae"), COLLADA % ("0 1 2 x", '<instance_geometry url="#g"/>'))
    # A package whose model inflates to 1 GiB of blanks from about a megabyte.
    with zipfile.ZipFile(os.path.join(inside, "zip-bomb.3mf"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELATIONSHIPS)
        with z.open("3D/3dmodel.model", "w", force_zip64=True) as part:
            part.write(MODEL_3MF.encode())
            blanks = b" " * (1 << 20)
            for _ in range(1024):
                part.write(blanks)
            part.write(b"</model>")
    # JSON nested 200000 levels deep, in an extras field that the importer parses all the same.
    deep = json.loads(gltf())
    deep["asset"]["extras"] = "@"
    write(os.path.join(inside, "deep-nesting.gltf"), json.dumps(deep).replace('"@"', "[" * 200000 + "]" * 200000))

    # FIFOs where the importer would wait for a writer that never comes: the source, a buffer, a material file.
    os.mkfifo(os.path.join(inside, "fifo-input.obj"))
    os.mkfifo(os.path.join(inside, "fifo.bin"))
    write(os.path.join(inside, "fifo-buffer.gltf"), gltf(buffer_uri="fifo.bin"))
    os.mkfifo(os.path.join(inside, "fifo.mtl"))
    write(os.path.join(inside, "fifo-mtllib.obj"), "mtllib fifo.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n")

    # References outside the source's folder: climbing, absolute, through a link, into /proc and /etc.
    write(os.path.join(inside, "outside-image.gltf"), gltf(image_uri="../secret.png"))
    write(os.path.join(inside, "absolute-image.gltf"), gltf(image_uri=os.path.abspath(secret)))
    os.symlink("../secret.png", os.path.join(inside, "link.png"))
    write(os.path.join(inside, "linked-image.gltf"), gltf(image_uri="link.png"))
    write(os.path.join(inside, "proc-image.gltf"), gltf(image_uri="/proc/self/environ"))
    write(os.path.join(inside, "outside-buffer.gltf"), gltf(buffer_uri="../../../../../../etc/passwd"))
    write(os.path.join(inside, "outside-mtllib.obj"),
          "mtllib ../outside.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl m\nf 1/1 2/1 3/1\n")
    # A chain of 20000 nodes: deep, but a real hierarchy; the importer's deep stack takes it.
    chain = [{"children": [i + 1]} for i in range(19999)] + [{"mesh": 0}]
    write(os.path.join(inside, "node-chain.gltf"), gltf(nodes=chain))


if __name__ == "__main__":
    main(sys.argv[1])
