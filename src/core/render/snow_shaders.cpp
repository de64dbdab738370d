/*
 * Holds the scene's GLSL as one shared text and turns it into the source of a single shader stage.
 * names() gives each stage pair its guard macro and its two entry functions; programSource()
 * writes those as defines ahead of the text, whose #if guards then keep only the wanted pair and
 * stage, and whose main() calls the chosen entry function. The text, the macro names and the table
 * in names() therefore have to change together. Nothing here calls OpenGL, so sources can be built
 * without a current context.
 */
#include "core/render/snow_shaders.h"

namespace mistvale {

namespace {

// The scene's GLSL. Every fragment program writes premultiplied colour, which the renderer
// blends with (one, one minus source alpha) over a transparent target.
//
// GLSL leaves three things undefined that the scene relies on, so the text spells them out:
// smoothstep with its first edge above its second (used throughout for falling edges), pow of
// a negative base (the heart curve cubes negative numbers) and atan(0, 0) (the frost and the
// ornament take the angle of the centre fragment).
constexpr std::string_view kSource = R"glsl(
// ---- Records, laid out as the CPU writes them --------------------------------------------

// 16 bytes: the viewport size in points, the scene time in seconds and padding.
layout(std140) uniform RenderUniforms {
  vec2 viewportSize;
  float time;
  float padding;
} uniforms;

// 256 bytes: sixteen wipes, each xy centre in screen-local points, z radius, w strength.
layout(std140) uniform FrostWipeUniforms {
  vec4 wipes[16];
} frostWipes;

// 48 bytes per instance: position, sizeAndPhase, color, meta.
struct ParticleInstance {
  vec2 position;
  vec2 sizeAndPhase;
  vec4 color;
  vec4 meta;
};

// 32 bytes per vertex: position, uv, color.
struct DriftVertex {
  vec2 position;
  vec2 uv;
  vec4 color;
};

// 48 bytes per vertex: position, uv, color, params (style, aux, phase or shade, softness).
struct OverlayVertex {
  vec2 position;
  vec2 uv;
  vec4 color;
  vec4 params;
};

// 48 bytes per vertex: position, uv, tint, params (warm rim lift, three reserved).
struct SpriteVertex {
  vec2 position;
  vec2 uv;
  vec4 tint;
  vec4 params;
};

// ---- Helpers -------------------------------------------------------------------------------

float sat(float x) { return clamp(x, 0.0, 1.0); }
vec3 sat(vec3 v) { return clamp(v, vec3(0.0), vec3(1.0)); }

// Hermite step that also runs downhill when edge0 > edge1 (falling from 1 to 0 as x grows).
float smoothEdge(float edge0, float edge1, float x) {
  float t = sat((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

float cube(float x) { return x * x * x; }

// The angle of (x, y), 0 at the origin.
float angleOf(float y, float x) {
  return (x == 0.0 && y == 0.0) ? 0.0 : atan(y, x);
}

vec2 rotated(vec2 v, float angle) {
  float s = sin(angle);
  float c = cos(angle);
  return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Screen-local points (y down) to clip space; an empty viewport divides by 1.
vec4 clipPosition(vec2 p) {
  vec2 size = max(uniforms.viewportSize, vec2(1.0));
  return vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}

vec4 premultiplied(vec3 rgb, float alpha) {
  float a = sat(alpha);
  return vec4(rgb * a, a);
}

// ---- Particles: instanced triangle strips of four corners, or one point each ----------------

#if defined(MISTVALE_PAIR_PARTICLES) || defined(MISTVALE_PAIR_PARTICLE_POINTS)
#ifdef MISTVALE_VERTEX_STAGE
layout(location = 0) in vec2 instancePosition;
layout(location = 1) in vec2 instanceSizeAndPhase;
layout(location = 2) in vec4 instanceColor;
layout(location = 3) in vec4 instanceMeta;

ParticleInstance readInstance() {
  return ParticleInstance(instancePosition, instanceSizeAndPhase, instanceColor, instanceMeta);
}

// The quad a particle is drawn on: half its width and height in points before it turns, and
// whether it turns by its phase.
struct ParticleQuad {
  vec2 halfSize;
  bool turns;
};

ParticleQuad particleQuad(ParticleInstance instance) {
  float radius = instance.sizeAndPhase.x;
  float kind = instance.meta.x;
  ParticleQuad quad = ParticleQuad(vec2(radius), false);
  if (kind < 0.5) {
    // A fast flake is stretched along its direction of travel.
    float stretch = abs(instance.meta.w);
    if (stretch > 0.04) {
      quad.halfSize.x *= 1.0 + 1.15 * stretch;
      quad.turns = true;
    }
  } else if ((kind > 0.5 && kind < 2.5) || (kind > 3.5 && kind < 5.5) || kind > 6.5) {
    quad.turns = true;
  }
  return quad;
}
#endif

#ifdef MISTVALE_FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;

// The flake path, taken by nearly every fragment: no exponentials, no square root for far
// flakes.
float flakeAlpha(vec2 p, float layer, float softness) {
#ifdef MISTVALE_FLAKE_LAYER
  // A program made for one depth layer: the other layers' formulas fold away.
  layer = float(MISTVALE_FLAKE_LAYER);
#endif
  float r2 = dot(p, p);
  if (r2 > 1.0) discard;
  float t = 1.0 - r2;
  if (layer < 0.5) return 0.86 * t * t;
  float r = sqrt(r2);
  if (layer < 1.5) {
    float core = smoothEdge(1.0, softness, r);
    return sat(0.72 * core + 0.30 * t * t * t);
  }
  float body = smoothEdge(1.0, 0.24, r) * 0.62;
  float rim = smoothEdge(0.42, 0.76, r) * smoothEdge(1.0, 0.76, r) * 0.28;
  float glow = 0.24 * t * t;
  return sat(body + rim + glow);
}

// The premultiplied colour of a particle at `p`, its place on the quad (-1 to 1 across, y
// down before the quad turns).
vec4 particleColor(vec2 p, vec4 color, vec4 meta, float phase) {
  vec3 rgb = color.rgb;
#ifdef MISTVALE_PARTICLE_KIND
  // A program made for one kind: the other kinds' branches fold away.
  float k = float(MISTVALE_PARTICLE_KIND);
#else
  float k = meta.x;
#endif
  float alpha;
  if (k < 0.5) {
    alpha = flakeAlpha(p, meta.y, meta.z);
  } else {
    float r = length(p);
    if (k < 4.5 && r > 1.0) discard;
    if (k < 1.5) {
      // A four-pointed star.
      vec2 a = abs(p);
      float arms = exp(-7.5 * a.x) * exp(-2.0 * a.y) + exp(-7.5 * a.y) * exp(-2.0 * a.x);
      float core = exp(-6.0 * r * r);
      float halo = smoothEdge(1.0, 0.1, r) * 0.28;
      float pulse = 0.72 + 0.28 * sin(5.2 * uniforms.time + 7.0 * phase);
      alpha = sat((0.72 * arms + 0.9 * core + halo) * pulse);
      rgb = mix(rgb, vec3(1.0, 0.99, 0.94), 0.55 * core);
    } else if (k < 2.5) {
      // A petal with a notch at its tip.
      vec2 q = vec2(1.15 * p.x, 1.55 * p.y);
      float notch = smoothEdge(0.0, 0.35, abs(q.x)) * 0.18 * max(0.0, q.y);
      float d = length(q) + notch;
      alpha = smoothEdge(0.95, 0.45, d);
      rgb = mix(0.92 * rgb, vec3(1.0, 0.95, 0.97), smoothEdge(0.85, 0.0, d) * 0.45);
    } else if (k < 3.5) {
      // A lit sphere.
      float sphere = smoothEdge(0.84, 0.62, r);
      float aura = exp(-3.4 * r * r) * 0.42;
      float highlight = exp(-4.2 * length(p - vec2(-0.26, -0.26))) * 0.50;
      float coolRim = smoothEdge(0.10, 0.78, 0.7 * p.y + 0.3 * p.x) * 0.22;
      alpha = sat(0.96 * sphere + aura);
      rgb = sat(mix(rgb, vec3(0.76, 0.87, 0.98), coolRim) + highlight);
    } else if (k < 4.5) {
      // An ice diamond with a glinting ridge.
      float diamond = 1.65 * abs(p.x) + 0.95 * abs(p.y);
      alpha = smoothEdge(0.92, 0.52, diamond);
      float ridge = exp(-6.5 * abs(p.x)) * 0.65;
      float glint = 0.75 + 0.25 * sin(12.0 * uniforms.time + 4.0 * phase);
      rgb = sat(mix(rgb, vec3(1.0), ridge * glint));
    } else if (k < 5.5) {
      // A tumbling strip of confetti.
      vec2 a = abs(p);
      float flip = 0.35 + 0.65 * abs(cos(2.2 * phase));
      float boxX = smoothEdge(0.88, 0.68, a.x);
      float boxY = smoothEdge(0.46 * flip + 0.14, 0.28 * flip + 0.04, a.y);
      alpha = boxX * boxY;
      float sheen = smoothEdge(0.5, -0.5, p.x) * 0.22;
      rgb = sat(rgb + vec3(sheen));
    } else if (k < 6.5) {
      // A puff of steam.
      if (r > 1.0) discard;
      float puff = smoothEdge(1.0, 0.08, r);
      alpha = 0.85 * puff * puff;
    } else {
      // An upright heart: lobes at the top of the quad, the point at the bottom.
      vec2 q = vec2(1.18 * abs(p.x), -1.15 * p.y + 0.12);
      float s = q.x * q.x + q.y * q.y - 0.58;
      float h = cube(s) - 1.45 * q.x * q.x * cube(q.y);
      float body = smoothEdge(0.06, -0.05, h);
      float halo = exp(-3.8 * r * r) * 0.34;
      float glint = exp(-4.5 * length(p - vec2(-0.24, -0.28))) * 0.55;
      alpha = sat(0.94 * body + halo);
      rgb = sat(mix(rgb, vec3(1.0, 0.97, 0.90), glint + 0.14 * body));
    }
  }
  return premultiplied(rgb, alpha * color.a);
}
#endif
#endif

#if defined(MISTVALE_PAIR_PARTICLES) && defined(MISTVALE_VERTEX_STAGE)
out ParticleVertexOut {
  vec2 localUV;
  flat vec4 color;
  flat vec4 meta;
  flat float phase;
} vout;

void snowParticleVertex() {
  ParticleInstance instance = readInstance();
  ParticleQuad quad = particleQuad(instance);
  vec2 corner = vec2((gl_VertexID & 1) == 0 ? -1.0 : 1.0, (gl_VertexID & 2) == 0 ? -1.0 : 1.0);
  float phase = instance.sizeAndPhase.y;
  vec2 offset = corner * quad.halfSize;
  if (quad.turns) offset = rotated(offset, phase);
  gl_Position = clipPosition(instance.position + offset);
  vout.localUV = corner;
  vout.color = instance.color;
  vout.meta = instance.meta;
  vout.phase = phase;
}
#endif

#if defined(MISTVALE_PAIR_PARTICLES) && defined(MISTVALE_FRAGMENT_STAGE)
in ParticleVertexOut {
  vec2 localUV;
  flat vec4 color;
  flat vec4 meta;
  flat float phase;
} fin;

void snowParticleFragment() {
  fragColor = particleColor(fin.localUV, fin.color, fin.meta, fin.phase);
}
#endif

// A particle drawn as one point: a square around its quad, turned or not, in which the
// fragment stage finds the quad again and discards what lies outside it. The points are drawn
// in a viewport widened on every side by half the largest point, so that a point whose centre
// is off the screen still draws the part of it that is on the screen.
#ifdef MISTVALE_PAIR_PARTICLE_POINTS
// 16 bytes: framebuffer pixels per point, padding, and the factors that shrink clip positions
// into the widened viewport.
layout(std140) uniform PointSpriteUniforms {
  float pixelsPerPoint;
  float padding;
  vec2 clipScale;
} pointSprites;
#endif

// What the fragment stage reads of a point, in as few values as the software rasterizer can
// set up: the colour, the meta codes with the phase in place of the fourth (read only by the
// vertex stage), and the rows of the matrix from the point's coordinates to the quad's.
#if defined(MISTVALE_PAIR_PARTICLE_POINTS) && defined(MISTVALE_VERTEX_STAGE)
out ParticlePointOut {
  flat vec4 color;
  flat vec4 metaAndPhase;
  flat vec4 toQuad;
} vout;

void snowParticlePointVertex() {
  ParticleInstance instance = readInstance();
  ParticleQuad quad = particleQuad(instance);
  float phase = instance.sizeAndPhase.y;
  vec2 turn = quad.turns ? vec2(cos(phase), sin(phase)) : vec2(1.0, 0.0);
  // Half the side of the square around the turned quad.
  vec2 extent = abs(turn.x) * quad.halfSize + abs(turn.y) * quad.halfSize.yx;
  float reach = max(extent.x, extent.y);
  gl_Position = vec4(clipPosition(instance.position).xy * pointSprites.clipScale, 0.0, 1.0);
  gl_PointSize = 2.0 * reach * pointSprites.pixelsPerPoint;
  vout.color = instance.color;
  vout.metaAndPhase = vec4(instance.meta.xyz, phase);
  // Turned back and scaled from the square's half side to the quad's: for a round particle
  // that does not turn, the identity.
  vec2 scale = vec2(reach) / quad.halfSize;
  vout.toQuad = vec4(turn.x * scale.x, turn.y * scale.x, -turn.y * scale.y, turn.x * scale.y);
}
#endif

#if defined(MISTVALE_PAIR_PARTICLE_POINTS) && defined(MISTVALE_FRAGMENT_STAGE)
in ParticlePointOut {
  flat vec4 color;
  flat vec4 metaAndPhase;
  flat vec4 toQuad;
} fin;

void snowParticlePointFragment() {
  // gl_PointCoord runs from 0 to 1 across the point, y down as on the screen.
  vec2 onPoint = gl_PointCoord * 2.0 - 1.0;
  vec2 local = vec2(dot(onPoint, fin.toQuad.xy), dot(onPoint, fin.toQuad.zw));
  if (abs(local.x) > 1.0 || abs(local.y) > 1.0) discard;
  fragColor = particleColor(local, fin.color, fin.metaAndPhase, fin.metaAndPhase.w);
}
#endif

// ---- Piled snow: triangle lists along the ledges ------------------------------------------

#if defined(MISTVALE_PAIR_DRIFT) && defined(MISTVALE_VERTEX_STAGE)
layout(location = 0) in vec2 vertexPosition;
layout(location = 1) in vec2 vertexUV;
layout(location = 2) in vec4 vertexColor;

out DriftVertexOut {
  vec2 uv;
  vec4 color;
} vout;

void snowDriftVertex() {
  DriftVertex v = DriftVertex(vertexPosition, vertexUV, vertexColor);
  gl_Position = clipPosition(v.position);
  vout.uv = v.uv;
  vout.color = v.color;
}
#endif

#if defined(MISTVALE_PAIR_DRIFT) && defined(MISTVALE_FRAGMENT_STAGE)
in DriftVertexOut {
  vec2 uv;
  vec4 color;
} fin;

layout(location = 0) out vec4 fragColor;

void snowDriftFragment() {
  float u = fin.uv.x;
  float v = fin.uv.y;
  vec3 rgb = fin.color.rgb;
  float topFeather = smoothEdge(1.0, 0.82, v);
  float bottomFeather = smoothEdge(0.0, 0.12, v);
  float edge = sat(u);
  float underside = 1.0 - smoothEdge(0.0, 0.42, v);
  float crest = smoothEdge(0.50, 0.90, v);
  vec3 shadowTint = rgb * vec3(0.75, 0.84, 0.96);
  vec3 base = mix(rgb, shadowTint, 0.58 * underside);
  rgb = mix(base, vec3(1.0), 0.36 * crest);
  fragColor = premultiplied(rgb, fin.color.a * topFeather * bottomFeather * edge);
}
#endif

// ---- Overlay shapes: triangle lists, one style code per vertex -----------------------------

#if defined(MISTVALE_PAIR_OVERLAY) && defined(MISTVALE_VERTEX_STAGE)
layout(location = 0) in vec2 vertexPosition;
layout(location = 1) in vec2 vertexUV;
layout(location = 2) in vec4 vertexColor;
layout(location = 3) in vec4 vertexParams;

out OverlayVertexOut {
  vec2 uv;
  vec4 color;
  vec4 params;
  vec2 screenPos;
} vout;

void overlayShapeVertex() {
  OverlayVertex v = OverlayVertex(vertexPosition, vertexUV, vertexColor, vertexParams);
  gl_Position = clipPosition(v.position);
  vout.uv = v.uv;
  vout.color = v.color;
  vout.params = v.params;
  vout.screenPos = v.position;
}
#endif

#if defined(MISTVALE_PAIR_OVERLAY) && defined(MISTVALE_FRAGMENT_STAGE)
in OverlayVertexOut {
  vec2 uv;
  vec4 color;
  vec4 params;
  vec2 screenPos;
} fin;

layout(location = 0) out vec4 fragColor;

// The largest clearing of the frost at this fragment over the sixteen wipes. A wipe without
// a radius clears nothing (its falloff would divide zero by zero).
float strongestWipe(vec2 position) {
  float strongest = 0.0;
  for (int i = 0; i < 16; ++i) {
    vec4 wipe = frostWipes.wipes[i];
    if (wipe.w > 0.005 && wipe.z > 0.0) {
      float d = distance(position, wipe.xy);
      strongest = max(strongest, smoothEdge(wipe.z, 0.22 * wipe.z, d) * wipe.w);
    }
  }
  return strongest;
}

void overlayShapeFragment() {
#ifdef MISTVALE_OVERLAY_STYLE
  // A program made for one style: the other styles' branches fold away.
  float style = float(MISTVALE_OVERLAY_STYLE);
#else
  float style = fin.params.x;
#endif
  float aux = fin.params.y;
  float z = fin.params.z;
  float softness = fin.params.w;
  float u = fin.uv.x;
  float v = fin.uv.y;
  vec3 rgb = fin.color.rgb;
  float alpha = fin.color.a;

  if (style < 0.5) {
    // Crisp quad, line or polygon, anti-aliased over the last k of the −1…1 range.
    float k = max(softness, 0.02);
    float ax = 1.0 - smoothEdge(1.0 - k, 1.0, abs(u));
    float ay = 1.0 - smoothEdge(1.0 - k, 1.0, abs(v));
    fragColor = premultiplied(rgb, alpha * ax * ay);
    return;
  }
  if (style < 1.5) {
    // Polynomial halo, cheaper than an exponential.
    float r2 = dot(fin.uv, fin.uv);
    if (r2 >= 1.0) discard;
    float fall = 1.0 - r2;
    fragColor = premultiplied(rgb, alpha * fall * fall * fall);
    return;
  }
  if (style < 2.5) {
    // Icicle: u across, v from the window edge to the tip.
    float edge = 1.0 - smoothEdge(0.84, 1.0, abs(u));
    float du = u + 0.24;
    float facet = exp(-du * du * 14.0) * 0.58;
    float rim = smoothEdge(0.45, 0.88, abs(u)) * 0.25;
    float rootFrost = (1.0 - smoothEdge(0.0, 0.28, v)) * 0.22;
    float tipGlow = smoothEdge(0.70, 0.98, v) * aux * 0.28;
    rgb = sat(mix(rgb, vec3(0.98, 1.0, 1.0), facet + rootFrost + tipGlow) + vec3(0.5 * rim));
    alpha *= edge * mix(0.94, 0.72, 0.45 * v);
  } else if (style < 3.5) {
    // Frost in a screen corner, cleared by the wipes.
    float d = length(fin.uv);
    if (d > 1.0) discard;
    float theta = angleOf(v, u);
    float crystal = 0.84 + 0.16 * sin(11.0 * theta + 9.0 * d) * cos(7.0 * theta - 5.0 * d);
    float frost = pow(sat(1.0 - d), 1.65) * crystal;
    frost *= 1.0 - sat(0.94 * strongestWipe(fin.screenPos));
    if (frost < 0.004) discard;
    rgb = mix(vec3(0.78, 0.91, 1.0), vec3(0.98, 0.99, 1.0), 0.78 * frost);
    alpha *= frost;
  } else if (style < 4.5) {
    // Disc or ellipse, optionally shaded as a snow sphere.
    float r = length(fin.uv);
    if (r > 1.0) discard;
    float aa = smoothEdge(1.0, max(0.0, 1.0 - max(softness, 0.08)), r);
    if (z > 0.01) {
      float highlight = exp(-3.2 * length(fin.uv - vec2(-0.30, -0.32))) * 0.28 * z;
      float shadow = smoothEdge(-0.1, 0.85, 0.35 * u + 0.75 * v) * 0.24 * z;
      rgb = sat(mix(rgb, vec3(0.73, 0.84, 0.96), shadow) + vec3(highlight));
    }
    alpha *= aa;
  } else if (style < 5.5) {
    // Headlight beam: u along the beam, v across it.
    float along = pow(sat(1.0 - u), 1.45);
    float lateral = smoothEdge(1.0, 0.05, abs(v));
    float start = smoothEdge(0.0, 0.08, u);
    alpha *= along * lateral * lateral * start;
  } else if (style < 6.5) {
    // Glass bulb with a glowing filament; v −1 at the socket, +1 at the tip.
    float width = mix(0.40, 0.90, smoothEdge(-0.92, 0.30, v)) * smoothEdge(1.04, 0.38, v);
    float nx = abs(u) / max(width, 0.08);
    float d = length(vec2(0.84 * nx, 0.94 * (v - 0.10)));
    if (d > 1.02) discard;
    float body = smoothEdge(1.0, 0.74, d);
    float filament = exp(-4.4 * length(vec2(1.45 * u, 1.15 * (v - 0.04)))) * (0.58 + 0.42 * aux);
    float bloom = exp(-2.3 * d * d) * (0.35 + 0.45 * aux);
    float specular = exp(-6.2 * length(vec2(1.6 * (u + 0.28), 0.95 * (v + 0.06)))) * 0.72;
    float glassRim = smoothEdge(0.62, 0.95, d) * 0.18;
    vec3 warmCore = vec3(1.00, 0.953, 0.839);
    vec3 glass = rgb * (0.58 + 0.46 * aux) + vec3(0.45 * glassRim);
    rgb = sat(mix(glass, warmCore, sat(filament * z + 0.38 * bloom)) + vec3(specular));
    alpha *= body;
  } else if (style < 7.5) {
    // Six-armed frost glint.
    float r = length(fin.uv);
    if (r > 1.0) discard;
    float theta = angleOf(v, u);
    float rays = pow(abs(cos(3.0 * theta)), 8.0) * smoothEdge(1.0, 0.10, r);
    float branches = pow(abs(cos(6.0 * theta)), 11.0) * smoothEdge(0.66, 0.22, r) * 0.48;
    float core = exp(-8.2 * r * r);
    float shape = sat(0.88 * rays + branches + 0.95 * core);
    rgb = sat(mix(rgb, vec3(1.0), 0.75 * core + 0.18 * aux));
    alpha *= shape * (0.62 + 0.38 * aux);
  } else {
    // Aurora ribbon; its colours come from here, not from the vertex.
    float wave = 0.50 + 0.19 * sin(7.5 * u + 1.4 * z) + 0.11 * sin(13.0 * u - 0.9 * z);
    float dy = v - wave;
    float below = 5.0 * max(0.0, dy);
    float above = 2.2 * max(0.0, -dy);
    float curtain = exp(-below * below) * exp(-above * above);
    float rays = 0.65 + 0.35 * sin(46.0 * u + 2.2 * z + 2.0 * sin(11.0 * u));
    float edgeFade = smoothEdge(0.0, 0.14, u) * smoothEdge(1.0, 0.86, u);
    vec3 emerald = vec3(0.18, 0.95, 0.68);
    vec3 violet = vec3(0.58, 0.36, 0.96);
    vec3 warmGold = vec3(1.00, 0.84, 0.44);
    rgb = mix(emerald, violet, smoothEdge(-0.22, 0.12, -dy));
    rgb = mix(rgb, warmGold, 0.42 * smoothEdge(0.04, 0.22, dy));
    alpha *= curtain * rays * edgeFade * aux;
  }
  fragColor = premultiplied(rgb, alpha);
}
#endif

// ---- Sprites: textured triangle lists -------------------------------------------------------

#if defined(MISTVALE_PAIR_SPRITES) && defined(MISTVALE_VERTEX_STAGE)
layout(location = 0) in vec2 vertexPosition;
layout(location = 1) in vec2 vertexUV;
layout(location = 2) in vec4 vertexTint;
layout(location = 3) in vec4 vertexParams;

out SpriteVertexOut {
  vec2 uv;
  vec4 tint;
  vec4 params;
} vout;

void texturedSpriteVertex() {
  SpriteVertex v = SpriteVertex(vertexPosition, vertexUV, vertexTint, vertexParams);
  gl_Position = clipPosition(v.position);
  vout.uv = v.uv;
  vout.tint = v.tint;
  vout.params = v.params;
}
#endif

#if defined(MISTVALE_PAIR_SPRITES) && defined(MISTVALE_FRAGMENT_STAGE)
in SpriteVertexOut {
  vec2 uv;
  vec4 tint;
  vec4 params;
} fin;

uniform sampler2D spriteTexture;

layout(location = 0) out vec4 fragColor;

void texturedSpriteFragment() {
  // The texels hold premultiplied colour, so filtering adds no dark fringes.
  vec4 texel = texture(spriteTexture, fin.uv);
  if (texel.a < 0.004) discard;
  vec3 rgb = texel.rgb * fin.tint.rgb * fin.tint.a;
  float warm = fin.params.x;
  if (warm > 0.001) rgb += vec3(1.0, 0.86, 0.56) * warm * texel.a * fin.tint.a;
  float a = sat(texel.a * fin.tint.a);
  // Keeping every channel at most alpha keeps the result a valid premultiplied colour.
  fragColor = vec4(min(rgb, vec3(a)), a);
}
#endif

void main() { MISTVALE_ENTRY_POINT(); }
)glsl";

// What ties a stage pair to the GLSL text: the macro its #if guards test, and the names of its
// vertex and fragment functions. The views point at string literals, so they stay valid for the
// whole run and may be returned freely. These are plain strings to the C++ compiler; a function
// renamed in the GLSL but not here shows up only when the shader is compiled, as a call to an
// unknown function.
struct PairNames {
  std::string_view define;
  std::string_view vertex;
  std::string_view fragment;
};

// The one place where the pairs are spelled out. The switch has no default label, so that a
// compiler which warns about unhandled enumerators can point here when a pair is added.
constexpr PairNames names(SnowShaderPair pair) {
  switch (pair) {
    case SnowShaderPair::particles:
      // One instance is a strip of four corners made from gl_VertexID: 0 to 3 give (-1, -1), (1,
      // -1), (-1, 1) and (1, 1). The corner is scaled to the quad, turned by the phase for kinds
      // 1, 2, 4, 5, 7 and fast flakes, and passed on unturned as the fragment's place on the quad.
      // Only the shimmer of kinds 1 and 4 reads the scene time, at rates 5.2 and 12.0; both repeat
      // after 5π seconds (13 and 30 cycles), and a new term must also fit the period the time is
      // wrapped to.
      return {"MISTVALE_PAIR_PARTICLES", "snowParticleVertex", "snowParticleFragment"};
    case SnowShaderPair::particlePoints:
      // The same particle as one square point, whose fragments are mapped back onto the quad. Take
      // radius 4, stretch 1 and phase 0: the quad's half size is (8.6, 4), reach is 8.6 and the
      // scale is (1, 2.15). A fragment halfway down from the centre, at (0, 0.5) on the point,
      // lands at 0.5 * 2.15 = 1.075 on the quad and is discarded. Both particle pairs share
      // particleQuad() and particleColor(), so a change to size, turning or colour there reaches
      // both shapes.
      return {"MISTVALE_PAIR_PARTICLE_POINTS", "snowParticlePointVertex",
              "snowParticlePointFragment"};
    case SnowShaderPair::drift:
      // The vertex uv carries the shape of the pile. v runs from the underside at 0 to the top at
      // 1, and alpha falls to 0 at both: it is full between 0.12 and 0.82 and half at 0.91. u
      // multiplies alpha directly, clamped to 0 to 1, so vertices need u at 1 or more wherever the
      // snow is to be fully opaque, and lower values fade it out.
      return {"MISTVALE_PAIR_DRIFT", "snowDriftVertex", "snowDriftFragment"};
    case SnowShaderPair::overlay:
      // The style code reaches the fragment stage interpolated, not flat, so the three vertices of
      // a triangle must carry the same code; a mix would run through the styles in between. Only
      // the frost style reads the wipes. It takes the strongest wipe at a fragment, not the sum,
      // so overlapping wipes do not add up, and the factor 0.94 leaves a trace: at the centre of a
      // wipe of strength 1, the frost keeps 6 percent of its value before the cutoff at 0.004.
      return {"MISTVALE_PAIR_OVERLAY", "overlayShapeVertex", "overlayShapeFragment"};
    case SnowShaderPair::sprites:
      // The warm lift is added to colour that is already premultiplied, so it can push a channel
      // above alpha, which the final min() prevents. A white texel with alpha 0.5 under a white
      // tint with alpha 0.5 gives colour 0.25 and alpha 0.25; a lift of 0.5 adds 0.125 to red, and
      // 0.375 is cut back to 0.25. Sprite images must therefore be uploaded premultiplied, as the
      // shader does not multiply the texel's colour by its own alpha.
      return {"MISTVALE_PAIR_SPRITES", "texturedSpriteVertex", "texturedSpriteFragment"};
  }
  // Reached only by a value that is none of the enumerators; it gives the function a result on
  // every path.
  return {"", "", ""};
}

}  // namespace

// A view of the literal, which lives as long as the program, so a Recipe can take it as its
// default without copying. Its initialiser is a constant expression, so it is set before any
// dynamic initialisation and can be read from another file's static objects. The text is not a
// complete shader by itself: it has no version directive, and its main() calls a macro that
// programSource() defines.
const std::string_view SnowShaders::source = kSource;

// The same name that programSource() makes main() call, so a log message built from it names the
// function that was being compiled.
std::string_view SnowShaders::vertexEntryPoint(SnowShaderPair pair) {
  return names(pair).vertex;
}

std::string_view SnowShaders::fragmentEntryPoint(SnowShaderPair pair) {
  return names(pair).fragment;
}

// Puts the directives for one stage in front of the shared text. For the overlay pair's fragment
// stage and variant 3 they are, in order: the version, MISTVALE_PAIR_OVERLAY,
// MISTVALE_FRAGMENT_STAGE, MISTVALE_OVERLAY_STYLE 3 and MISTVALE_ENTRY_POINT overlayShapeFragment.
// The variant is written as given, without a range check, so the caller keeps it within the number
// of styles or looks. The text is a parameter so that a recipe can bring its own, which has to
// honour the same macros.
std::string SnowShaders::programSource(std::string_view text, SnowShaderPair pair,
                                       ShaderStage stage, int variant) {
  const PairNames pairNames = names(pair);
  const bool vertex = stage == ShaderStage::vertex;
  // GLSL allows only comments and white space before the version directive, so it must come first,
  // and the text passed in must not contain one of its own.
  std::string result = "#version 330 core\n#define ";
  result += pairNames.define;
  // Exactly one stage macro is defined, since the guarded parts declare different inputs and
  // outputs for each stage. What a vertex stage hands on is declared twice in the text, once as an
  // out block and once as an in block; the linker matches them by block name and members, so both
  // copies have to be edited alike.
  result += vertex ? "\n#define MISTVALE_VERTEX_STAGE\n" : "\n#define MISTVALE_FRAGMENT_STAGE\n";
  // Vertex stages ignore the variant, which lets one compiled vertex shader link with the fragment
  // shader of every look. With kAnyVariant no variant macro is written, and the fragment code
  // reads the style, kind and layer from the vertex or instance data instead, so one program can
  // draw them all. The drift and sprite pairs have no variants, and a number passed for them
  // changes nothing.
  if (!vertex && variant != kAnyVariant) {
    if (pair == SnowShaderPair::overlay) {
      // Replaces the style code of the vertices, so such a program must be given only triangles of
      // its own style; the other parameters are still read per vertex. The GLSL tests styles
      // against half steps: variant 5 fails the test below 4.5, passes the one below 5.5 and draws
      // the headlight beam. The last branch has no upper bound, so 8 and anything above it draws
      // the aurora ribbon.
      result += "#define MISTVALE_OVERLAY_STYLE " + std::to_string(variant) + "\n";
    } else if (pair == SnowShaderPair::particles || pair == SnowShaderPair::particlePoints) {
      // The first looks are the flake's layers, then come the other kinds.
      const bool flake = variant < kFlakeLayerCount;
      // Kind 0 is the flake and takes the first kFlakeLayerCount variants, one per depth layer;
      // the remaining variants count on from kind 1. With three layers, variants 0 to 2 would be
      // flakes, variant 3 would give 3 - 3 + 1 = 1, the star, and variant 9 would give 7, the
      // heart. Whoever picks a program for a particle has to apply this same numbering in reverse.
      result += "#define MISTVALE_PARTICLE_KIND " +
                std::to_string(flake ? 0 : variant - kFlakeLayerCount + 1) + "\n";
      // Only flakes have layers, and flakeAlpha() is the only function that reads this macro.
      // Fixing the layer lets the compiler drop the other formulas: for layer 0 what remains is a
      // polynomial in the squared distance, without the square root. The softness that layer 1
      // uses still comes from the instance.
      if (flake) result += "#define MISTVALE_FLAKE_LAYER " + std::to_string(variant) + "\n";
    }
  }
  // A GLSL stage starts at main(), so the text has a single main() that calls this macro, and the
  // function named here is the one that runs. It must be one that the pair and stage macros above
  // leave in the text.
  result += "#define MISTVALE_ENTRY_POINT ";
  result += vertex ? pairNames.vertex : pairNames.fragment;
  // Restart the line numbers so that compiler messages point into the shared text.
  result += "\n#line 1\n";
  result += text;
  return result;
}

}  // namespace mistvale
