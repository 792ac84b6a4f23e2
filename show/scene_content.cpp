/*
 * Builds the show's static environment and its small vehicle out of primitive, text and modifier
 * meshes, each one made through the SceneObjects that owns it. Each small helper sets up one mesh
 * of its kind, calls Build at once and returns the pointer, so any mesh handed to a later helper
 * as a source or child is already built. Sub-meshes are shared by pointer rather than copied: one
 * tower segment feeds both columns, and one block row and one railing pair are placed by several
 * transforms. The order of the make calls fixes each object's index in SceneObjects, which the
 * numbered notes below record.
 */
#include "show/scene_content.h"

#include <initializer_list>

#include "scene/mesh_modifiers.h"
#include "scene/primitive_mesh.h"
#include "scene/text_mesh.h"

namespace ruvo {

namespace {

// Radians, about pi/2; the 0.7854 used below is half of it, and 3.14159 is twice it.
constexpr float kQuarterTurn = 1.5708f;
// All four channels zero, alpha included: the value a Look leaves in the channel it does not use.
constexpr Vec4 kNone = {0, 0, 0, 0};

// An opaque grey, with level in each of the three colour channels and alpha 1.
constexpr Vec4 grey(float level) { return {level, level, level, 1}; }
constexpr Vec3 uniform(float s) { return {s, s, s}; }

// A surface colour pair; the lit and glowing helpers below each fill exactly one of the two and
// leave the other at kNone.
struct Look {
  Vec4 diffuse = kNone;
  Vec4 emissive = kNone;
};

// Position and rotation of a primitive; a defaulted Placement puts it at the origin, unrotated.
struct Placement {
  Vec3 position = {0, 0, 0};
  Vec3 rotation = {0, 0, 0};
};

constexpr Look lit(const Vec4& diffuse) { return {diffuse, kNone}; }
constexpr Look glowing(const Vec4& emissive) { return {kNone, emissive}; }

// The shared tail of every primitive helper: colours, position and rotation are all set before
// Build, and the built mesh is returned so the caller can use it at once as a source or child.
PrimitiveMesh* finish(PrimitiveMesh* mesh, const Look& look, const Placement& at) {
  mesh->SetDiffuse(look.diffuse);
  mesh->SetEmissive(look.emissive);
  mesh->SetPosition(at.position);
  mesh->SetRotation(at.rotation);
  mesh->Build();
  return mesh;
}

// Every helper creates its object through o.make, so the object's index in o equals the number of
// objects made before the call.
Mesh* box(SceneObjects& o, const Vec3& size, const Look& look, const Placement& at = {}) {
  PrimitiveMesh* mesh = o.make<PrimitiveMesh>();
  mesh->SetShape(Box);
  mesh->SetSize(size);
  return finish(mesh, look, at);
}

Mesh* sphere(SceneObjects& o, float radius, const Look& look, const Placement& at = {}) {
  PrimitiveMesh* mesh = o.make<PrimitiveMesh>();
  mesh->SetShape(Sphere);
  mesh->SetRadius(radius);
  return finish(mesh, look, at);
}

// Torus: tube and ring radius. Cylinder: radius and length.
Mesh* rounded(SceneObjects& o, PrimitiveShape shape, float a, float b, unsigned sides,
              unsigned rings, const Look& look, const Placement& at = {}) {
  PrimitiveMesh* mesh = o.make<PrimitiveMesh>();
  mesh->SetShape(shape);
  // SetTessellation takes sides, then rings: the huge rings ask for 64 x 64, while the tower rings
  // ask for 4 x 3.
  mesh->SetRadii(a, b);
  mesh->SetTessellation(sides, rings);
  return finish(mesh, look, at);
}

// Parameters of one RepeatMesh; only count has no default, so designated initialisers name just
// what differs, as in {.count = 5, .translation = {0, 0.1f, 0}} for the shelves.
struct Steps {
  unsigned count;
  bool absolute = false;
  Vec3 translation = {0, 0, 0};
  Vec3 rotation = {0, 0, 0};
  Vec3 offsetJitter = {0, 0, 0};
  Vec3 scaleJitter = {0, 0, 0};
};

// The source must already be built, which every helper here ensures; the copies span the index
// range 0 to count.
Mesh* repeat(SceneObjects& o, const Mesh* source, const Steps& steps) {
  RepeatMesh* mesh = o.make<RepeatMesh>();
  mesh->SetAbsolute(steps.absolute);
  mesh->SetRange(0, steps.count);
  mesh->SetSource(source);
  mesh->SetStep(steps.translation);
  mesh->SetStepRotation(steps.rotation);
  mesh->SetOffsetJitter(steps.offsetJitter);
  mesh->SetScaleJitter(steps.scaleJitter);
  mesh->Build();
  return mesh;
}

// Children are added in list order, rotation is always reset to zero, and scale is uniform.
Mesh* group(SceneObjects& o, std::initializer_list<const Mesh*> children,
            const Vec3& position = {0, 0, 0}, float scale = 1) {
  GroupMesh* mesh = o.make<GroupMesh>();
  for (const Mesh* child : children) mesh->Add(child);
  mesh->SetPosition(position);
  mesh->SetRotation({0, 0, 0});
  mesh->SetScale(uniform(scale));
  mesh->Build();
  return mesh;
}

// Places an already built mesh again without making a new copy of it; one source can feed several
// transforms, as blockRow and railings do.
Mesh* transform(SceneObjects& o, const Mesh* source, const Vec3& position, float scale = 1) {
  TransformMesh* mesh = o.make<TransformMesh>();
  mesh->SetSource(source);
  mesh->SetPosition(position);
  mesh->SetScale(uniform(scale));
  mesh->Build();
  return mesh;
}

Mesh* planarUv(SceneObjects& o, const Mesh* source, const Vec3& scale) {
  PlanarUvMesh* mesh = o.make<PlanarUvMesh>();
  mesh->SetSource(source);
  mesh->SetScale(scale);
  mesh->Build();
  return mesh;
}

// Callers fill these fields by position inside the braces, so the order here is the order of the
// values there: text, face, weight index, scale, extrusion, position, face colour, side colour,
// and an optional rotation.
struct TextSpec {
  const char16_t* text;
  const char* face;
  unsigned weightIndex;
  float scale;
  float extrusion;
  Vec3 position;
  Vec4 faceColor;
  Vec4 sideColor;
  Vec3 rotation = {0, 0, 0};
};

Mesh* text(SceneObjects& o, const TextSpec& field) {
  TextMesh* mesh = o.make<TextMesh>();
  mesh->SetText(field.text);
  mesh->SetFontFace(field.face);
  mesh->SetFontWeight(field.weightIndex);
  mesh->SetScale(field.scale);
  mesh->SetExtrusion(field.extrusion);
  mesh->SetPosition(field.position);
  mesh->SetRotation(field.rotation);
  mesh->SetFaceColor(field.faceColor);
  mesh->SetSideColor(field.sideColor);
  // Every text mesh is left-aligned; no spec can choose otherwise.
  mesh->SetAlignment(AlignLeft);
  mesh->Build();
  return mesh;
}

constexpr Vec4 kBlack = {0, 0, 0, 1};
constexpr Vec4 kWhite = {1, 1, 1, 1};
constexpr Vec4 kRed = {1, 0, 0, 1};
constexpr Vec4 kAmber = {0.65882f, 0.33333f, 0.05098f, 1};
constexpr Vec4 kDarkGrey = grey(0.12157f);

// A tower segment: pillar, shelves, a column of amber rungs, rings, a cap plate, repeated
// twelve times down the scene by its two placements.
const Mesh* towerSegment(SceneObjects& o) {
  Mesh* pillar = box(o, {0.51f, 5.98f, 0.47f}, lit({0.164f, 0.186f, 0.2f, 1}));
  Mesh* shelf = box(o, {0.34f, 0.04f, 0.26f}, lit({0.007f, 0.036f, 0.064f, 1}),
                    {{0.12865f, 0.03593f, 0.15045f}});
  Mesh* shelves = repeat(o, shelf, {.count = 5, .translation = {0, 0.1f, 0}});
  Mesh* block =
      box(o, {0.38f, 0.64f, 0.47f}, lit(grey(0.11373f)), {{-0.15135f, -0.39005f, 0.05533f}});
  Mesh* rung = box(o, {0.4f, 0.01f, 0.01f}, lit(kAmber), {{0.00952f, -0.29952f, -0.24153f}});
  Mesh* rungs = repeat(o, rung, {.count = 11, .translation = {0, 0.05f, 0}});
  Mesh* ring = rounded(o, Torus, 0.01f, 0.107f, 4, 3, lit(grey(0.40392f)),
                       {{-0.24943f, 0.035f, 0}, {0, 0, kQuarterTurn}});
  Mesh* rings = repeat(o, ring, {.count = 3, .translation = {0, 0.21147f, 0}});
  Mesh* knob = rounded(o, Torus, 0.021f, 0.064f, 4, 4, lit(grey(0.08627f)),
                       {{0.26574f, -0.192f, 0}, {kQuarterTurn, kQuarterTurn, 0}});
  Mesh* lowerHoop =
      rounded(o, Torus, 0.043f, 0.192f, 4, 3, lit(kAmber),
              {{0.00652f, -0.49416f, -0.21247f}, {-kQuarterTurn, 3.14159f, kQuarterTurn}});
  Mesh* upperHoop = rounded(o, Torus, 0.043f, 0.192f, 4, 3, lit(kAmber),
                            {{0.00652f, 0.35475f, -0.21247f}, {-kQuarterTurn, 0, kQuarterTurn}});
  Mesh* plate = box(o, {0.7f, 0.04f, 0.7f}, lit(grey(0.12941f)), {{0, 0.61214f, 0}});
  Mesh* segment =
      group(o, {pillar, shelves, block, rungs, rings, knob, lowerHoop, upperHoop, plate});
  // The UV projection wraps the whole group, so it is object #14, and this is the pointer that
  // towerColumn repeats.
  return planarUv(o, segment, {0.7f, 0.795f, 0.7f});
}

// Twelve absolute copies of the segment, each step moving 0.77 along -z and turning a quarter turn
// about y, with an offset jitter of 0.231 on y. It is called twice with the same segment, so both
// columns share all fourteen of its objects.
Mesh* towerColumn(SceneObjects& o, const Mesh* segment) {
  return repeat(o, segment,
                {.count = 12,
                 .absolute = true,
                 .translation = {0, 0, -0.77f},
                 .rotation = {0, kQuarterTurn, 0},
                 .offsetJitter = {0, 0.231f, 0}});
}

// A thin torus with fine 64 x 64 tessellation, stood up by the quarter turn about x; turn fills
// the second rotation component.
Mesh* hugeRing(SceneObjects& o, const Vec3& position, float turn) {
  return rounded(o, Torus, 0.01f, 1.239f, 64, 64, lit(grey(0.13333f)),
                 {position, {kQuarterTurn, turn, 0}});
}

}  // namespace

// Objects are made in the order of the numbered notes; changing that order shifts the index of
// every later object in o.
Mesh* BuildStaticScene(SceneObjects& o) {
  const Mesh* segment = towerSegment(o);                                 // #1 .. #14
  Mesh* column = towerColumn(o, segment);                                // #15
  Mesh* ring1 = hugeRing(o, {0.77565f, 1.81622f, -1.03159f}, 0.78016f);  // #16
  Mesh* ring2 = hugeRing(o, {0.77565f, 1.412f, -2.67f}, -0.88139f);      // #17

  // #18 .. #22: the neon sign with its row of lamps.
  Mesh* signText = text(o, {u"\u3053\u308C\u306F\u30CD\u30AA\u30F3\u30B5\u30A4\u30F3\u3067\u3059",
                            "Microsoft JhengHei",
                            1,
                            0.1f,
                            0.2f,
                            {-0.33471f, -0.02454f, 0},
                            kBlack,
                            kBlack});  // "これはネオンサインです"
  // The board has only an emissive colour; the text placed in front of it is black on both face
  // and sides.
  Mesh* signBoard = box(o, {0.68f, 0.09f, 0.03f}, glowing({0.8549f, 0.6902f, 0.09412f, 1}));
  Mesh* lamp =
      rounded(o, Cylinder, 0.025f, 0.01f, 20, 3, glowing({0.84706f, 0.15294f, 0.24706f, 1}),
              {{-0.31725f, 0.07753f, 0}, {kQuarterTurn, 0, 0}});
  // Fifteen lamps spaced 0.04574 apart along x. If each copy moves by its index times the step,
  // the last one sits at -0.31725 + 14 x 0.04574 = 0.32311.
  Mesh* lamps = repeat(o, lamp, {.count = 15, .translation = {0.04574f, 0, 0}});
  // Text, board and lamps are grouped before scaling, so the 0.5 halves all three together.
  Mesh* sign = group(o, {signText, signBoard, lamps}, {0.45992f, -0.32495f, 0}, 0.5f);

  // #23 .. #26: a row of jittered blocks.
  Mesh* block = box(o, {0.17f, 0.5f, 0.5f}, lit(grey(0.11765f)));
  // The x scale jitter is zero, so the random draws vary only the height and depth of the blocks.
  Mesh* blocks = repeat(
      o, block, {.count = 15, .translation = {0.154f, 0, 0}, .scaleJitter = {0, 0.336f, 0.43f}});
  const Mesh* blockRow = planarUv(o, blocks, {2.326f, 0.72786f, 0.79997f});
  // blockRow is shared: this transform and blockRow2 further down place the same object twice.
  Mesh* blockRow1 = transform(o, blockRow, {0.16361f, 1.24884f, -3.17175f}, 0.515f);

  // #27 .. #36: a railing of two bars with cross braces, placed five times.
  Mesh* lowerBar = box(o, {3, 0.05f, 0.05f}, lit(kBlack));
  Mesh* upperBar = box(o, {3, 0.05f, 0.05f}, lit(kBlack), {{0, 0.23231f, 0}});
  Mesh* braceA =
      box(o, {0.3f, 0.03f, 0.03f}, lit(kDarkGrey), {{-1.341f, 0.12182f, 0}, {0, 0, 0.7854f}});
  Mesh* braceB =
      box(o, {0.3f, 0.03f, 0.03f}, lit(kDarkGrey), {{-1.168f, 0.12182f, 0}, {0, 0, -0.7854f}});
  // The two braces lean opposite ways by an eighth turn about z and sit 1.341 - 1.168 = 0.173
  // apart in x. Together they form one cross, which is repeated eight times at a 0.359 spacing.
  Mesh* braceCross = group(o, {braceA, braceB});
  Mesh* braces = repeat(o, braceCross, {.count = 8, .translation = {0.359f, 0, 0}});
  Mesh* railing = group(o, {lowerBar, upperBar, braces});
  // Two parallel railings 0.29 apart in z. The five transforms below place this pair, not a single
  // railing.
  const Mesh* railings = repeat(o, railing, {.count = 2, .translation = {0, 0, -0.29f}});
  Mesh* railing1 = transform(o, railings, {0.76021f, -0.50917f, -1.5868f}, 0.375f);
  Mesh* railing2 = transform(o, railings, {0.76021f, -1.00248f, -0.74074f}, 0.375f);

  // towerColumn runs as an argument before transform does, so the new repeat becomes #37 and its
  // transform #38.
  Mesh* column2 = transform(o, towerColumn(o, segment), {1.56673f, 0, 0});  // #37, #38
  Mesh* leftWall = box(o, {3, 6.2f, 0.13f}, lit(kBlack), {{-1.67369f, 0, 0}});
  // Ten units tall and emissive only, like the yellow beam further down.
  Mesh* pinkBeam = box(o, {0.02f, 1e+01f, 0.02f}, glowing({1, 0.32157f, 0.58039f, 1}),
                       {{1.26469f, 0, -2.13187f}});

  // #41 .. #43: one character on a glowing tile.
  Mesh* wordText = text(o, {u"\u8A9E",
                            "Microsoft JhengHei",
                            0,
                            0.21f,
                            0.2f,
                            {-0.06094f, -0.04759f, 0},
                            {1, 0, 0.01569f, 1},
                            kBlack});  // "語"
  Mesh* wordTile = box(o, {0.15f, 0.15f, 0.03f}, glowing(grey(0.84706f)));
  Mesh* word = group(o, {wordText, wordTile}, {0.37428f, 0.26088f, 0});

  // #44 .. #48: a lamp face of discs.
  const Placement facingZ = {{0, 0, 0}, {kQuarterTurn, 0, 0}};
  // facingZ turns the disc a quarter turn about x; the eyes and iris repeat that rotation inline
  // and add their own small z offsets.
  Mesh* disc = rounded(o, Cylinder, 0.3f, 0.1f, 2, 32, glowing(kWhite), facingZ);
  Mesh* leftEye = rounded(o, Cylinder, 0.1f, 0.05f, 2, 32, glowing(kWhite),
                          {{-0.125f, 0, 0.07497f}, {kQuarterTurn, 0, 0}});
  Mesh* iris = rounded(o, Cylinder, 0.27f, 0.05f, 2, 32, glowing({0.086f, 0.514f, 0.943f, 1}),
                       {{0, 0, 0.05927f}, {kQuarterTurn, 0, 0}});
  Mesh* rightEye = rounded(o, Cylinder, 0.1f, 0.05f, 2, 32, glowing(kWhite),
                           {{0.125f, 0, 0.07497f}, {kQuarterTurn, 0, 0}});
  // The 0.25 scale applies to all four discs together, and their z offsets keep the eyes and iris
  // at different depths from the base disc.
  Mesh* face = group(o, {disc, leftEye, iris, rightEye}, {0.3394f, -0.03448f, -0.19006f}, 0.25f);

  Mesh* yellowBeam = box(o, {0.02f, 1e+01f, 0.02f}, glowing({1, 0.93333f, 0.42353f, 1}),
                         {{0.23941f, 0, -1.16197f}});

  // #50 .. #54: a letter V in a glowing diamond and a ring.
  Mesh* letterV = text(
      o, {u"V", "Segoe UI", 2, 1, 0.0336f, {-0.21877f, -0.23523f, 0}, kBlack, {0.66667f, 0, 0, 1}});
  Mesh* diamond = box(o, {0.75f, 0.75f, 0.01f}, glowing({0.97255f, 0.0902f, 1, 1}),
                      {{0, 0, 0}, {0, 0, 0.7854f}});
  Mesh* hoop = rounded(o, Torus, 0.05f, 0.705f, 3, 4, glowing(kWhite), facingZ);
  // The group is evaluated as an argument first, so it is made before the transform that scales it
  // by 0.2.
  Mesh* badge =
      transform(o, group(o, {letterV, diamond, hoop}), {0.39568f, 1.2874f, -2.45851f}, 0.2f);

  // #55 .. #58: a fan of small rings around a glowing ball.
  Mesh* petal = rounded(o, Torus, 0.01f, 0.15f, 4, 3, glowing({1, 0.18824f, 0.24314f, 1}), facingZ);
  // The six rings are stepped only by rotation about z, with no translation, so they fan around
  // the one centre where the ball sits.
  Mesh* petals = repeat(o, petal, {.count = 6, .rotation = {0, 0, 0.34907f}});
  Mesh* ball = sphere(o, 0.05f, glowing(kWhite));
  Mesh* flower = group(o, {petals, ball}, {1.15612f, 0.80915f, -2.6218f});

  Mesh* blockRow2 = transform(o, blockRow, {0.16361f, -0.72729f, -4.3092f}, 0.515f);
  Mesh* railing3 = transform(o, railings, {0.76021f, 0.19225f, -0.82769f}, 0.375f);

  // #61 .. #67: a red panel of katakana and signs.
  Mesh* kana = text(o, {u"\u30F3\u30E7\u309B\u30CF\u30FC  \u309B",
                        "Microsoft JhengHei",
                        1,
                        0.2f,
                        0.2f,
                        {-0.13581f, -0.05145f, 0},
                        kWhite,
                        kWhite});  // "ンョ゛ハー  ゛"
  Mesh* redBar = box(o, {0.9f, 0.15f, 0.03f}, glowing(kRed), {{0.18772f, 0, 0}});
  Mesh* smile = text(o, {u"\u203F",
                         "Microsoft Sans Serif",
                         0,
                         0.12f,
                         0.1196f,
                         {-0.30369f, -0.05891f, 0.02471f},
                         kRed,
                         kRed});  // "‿"
  // The only text with its own rotation, passed as the ninth, optional field.
  Mesh* river = text(o, {u"\u5DDD",
                         "Microsoft JhengHei",
                         1,
                         0.15f,
                         0.1196f,
                         {-0.2f, 0.12f, 0.01893f},
                         kRed,
                         kRed,
                         {0, 0, -3.47321f}});  // "川"
  // A glowing primitive whose emissive colour is black, and whose diffuse is kNone as well.
  Mesh* blackDisc = rounded(o, Cylinder, 0.1f, 0.05f, 20, 32, glowing(kBlack),
                            {{-0.269f, 0, 0}, {kQuarterTurn, 0, 0}});
  Mesh* brows = text(o, {u"\u25E0\u25E0",
                         "Lucida Sans Unicode",
                         0,
                         0.12f,
                         0.2f,
                         {-0.33393f, -0.00367f, 0.01264f},
                         kRed,
                         kRed});  // "◠◠"
  // The 0.5 scale halves all six parts of the panel together.
  Mesh* panel = group(o, {kana, redBar, smile, river, blackDisc, brows},
                      {0.45992f, 0.12729f, -1.49305f}, 0.5f);

  // #68 .. #71: a letter W on a cyan tile with a white diamond.
  Mesh* letterW = text(o, {u"W",
                           "Arial Black",
                           2,
                           0.21f,
                           0.2f,
                           {-0.06094f, -0.04759f, 0},
                           {1, 0.15f, 0.071f, 1},
                           kBlack});
  Mesh* cyanTile = box(o, {0.2f, 0.2f, 0.01f}, glowing({0.22745f, 0.87451f, 1, 1}));
  Mesh* whiteDiamond = box(o, {0.15f, 0.15f, 0.03f}, glowing(kWhite), {{0, 0, 0}, {0, 0, 0.7854f}});
  // The only group here scaled above 1; every other group or transform shrinks its content or
  // leaves it unscaled.
  Mesh* wTile = group(o, {letterW, cyanTile, whiteDiamond}, {1.19003f, -0.04698f, -1.05282f}, 1.5f);

  Mesh* railing4 = transform(o, railings, {0.76021f, 0.75754f, -0.75547f}, 0.375f);
  Mesh* railing5 = transform(o, railings, {0.76021f, -0.2482f, 0}, 0.375f);
  Mesh* rightWall = box(o, {3, 6.2f, 0.13f}, lit(kBlack), {{3.29115f, 0, 0}});
  // #75, #76: the 16:9 panel behind the first in-scene screen.
  Mesh* screenPanel = transform(
      o, box(o, {12.8f, 7.2f, 0.5f}, lit(kDarkGrey), {{-1.68317f, -10.74191f, -27.3663f}}),
      {0.54042f, 0.56143f, 0}, 0.03f);

  // The root holds the 23 placed pieces. Among them, screenPanel is a 12.8 x 7.2 box whose uniform
  // 0.03 scale brings it to 0.384 x 0.216, still 16:9.
  return group(o,
               {column,   ring1,    ring2, sign,     blockRow1,  railing1,  railing2,   column2,
                leftWall, pinkBeam, word,  face,     yellowBeam, badge,     flower,     blockRow2,
                railing3, panel,    wTile, railing4, railing5,   rightWall, screenPanel});
}

// The vehicle's objects come after the static scene's in the same SceneObjects, and none of its
// repeats sets any jitter.
Mesh* BuildMovingObject(SceneObjects& o) {
  constexpr Vec4 kBodyGrey = grey(0.20392f);
  Mesh* body = box(o, {0.15f, 0.05f, 0.2f}, lit(kBodyGrey));
  Mesh* nose = rounded(o, Cylinder, 0.08f, 0.04f, 20, 8, lit(grey(0.26667f)),
                       {{0, 0, 0.07f}, {0, 0.3927f, 0}});
  Mesh* rail = box(o, {0.03f, 0.05f, 0.4f}, lit(kBodyGrey));
  Mesh* segment =
      box(o, {0.04f, 0.06f, 0.01f}, lit({0.75686f, 0.58431f, 0.05882f, 1}), {{0, 0, 0.18493f}});
  // Ten plates stepped 0.04 back along z from 0.18493. If each copy moves by its index times the
  // step, the last lands at 0.18493 - 9 x 0.04 = -0.17507, inside the 0.4 length of the rail.
  Mesh* segments = repeat(o, segment, {.count = 10, .translation = {0, 0, -0.04f}});
  Mesh* light = box(o, {0.02f, 0.03f, 0.01f}, glowing(kWhite), {{0, 0, 0.2034f}});
  Mesh* railSet = group(o, {rail, segments, light});
  // One railSet placed by two transforms, so the same rail, plates and light appear at x -0.091
  // and at x 0.08784.
  Mesh* leftRail = transform(o, railSet, {-0.091f, 0, 0});
  Mesh* rightRail = transform(o, railSet, {0.08784f, 0, 0});
  // The same x rotation is shared by the deck, both trims and the glowing bar, so all four tilt by
  // the same angle.
  const Vec3 tilt = {0.26878f, 0, 0};
  Mesh* deck = box(o, {0.1f, 0.01f, 0.15f}, lit(grey(0.56471f)), {{0, 0.03955f, 0}, tilt});
  Mesh* leftTrim =
      box(o, {0.02f, 0.01f, 0.15f}, lit(grey(0.24314f)), {{-0.05628f, 0.0447f, 0.00142f}, tilt});
  Mesh* rightTrim =
      box(o, {0.02f, 0.01f, 0.15f}, lit(grey(0.24314f)), {{0.05075f, 0.0447f, 0.00142f}, tilt});
  Mesh* bar = box(o, {0.13f, 0.01f, 0.02f}, glowing({0.90588f, 0.18431f, 0.05882f, 1}),
                  {{0, 0.06691f, -0.07918f}, tilt});
  Mesh* craft = group(o, {body, nose, leftRail, rightRail, deck, leftTrim, rightTrim, bar});
  // The planar UV pass wraps the whole craft, and its pointer is the root that is returned.
  return planarUv(o, craft, {0.21883f, 0.06f, 0.4084f});
}

}  // namespace ruvo
