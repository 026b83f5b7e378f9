// Paints the game's background "photograph": a ploughed field seen from eye height,
// its furrows running to a vanishing point behind the trees, a strip of stubble and a
// row of trees against a little sky. The ground is a plane in perspective: every
// texture lives on that plane and fades out where it would be smaller than a pixel,
// so the nearest soil is the most detailed. Every pixel follows from fixed seeds, so
// each run writes the same images: the picture at 800 × 600 and the same scene
// sampled at twice the density for high-density screens.

#include <QDir>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The scene's size in logical pixels; every layer below is laid out in them.
constexpr int imageWidth = 800;
constexpr int imageHeight = 600;

/** A colour with float channels in 0..255. */
struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scaled(Rgb c, float factor)
{
    return {c.r * factor, c.g * factor, c.b * factor};
}

float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/** Seeded hash of integer coordinates to a number in 0..1. */
float hash01(quint32 seed, int ix, int iy)
{
    quint32 h = seed ^ (quint32(ix) * 0x8da6b343u) ^ (quint32(iy) * 0xd8163841u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return float(h & 0xffffffu) / float(0xffffffu);
}

/** Smooth value noise on the plane, seeded, with values in 0..1. */
class ValueNoise
{
public:
    explicit ValueNoise(quint32 seed) : seed(seed) {}

    /** One octave of noise at (x, y). */
    float at(float x, float y) const
    {
        const float fx = std::floor(x);
        const float fy = std::floor(y);
        const int ix = int(fx);
        const int iy = int(fy);
        const float tx = smoothstep(0.0f, 1.0f, x - fx);
        const float ty = smoothstep(0.0f, 1.0f, y - fy);
        const float top = hash01(seed, ix, iy) + (hash01(seed, ix + 1, iy) - hash01(seed, ix, iy)) * tx;
        const float bottom = hash01(seed, ix, iy + 1)
                + (hash01(seed, ix + 1, iy + 1) - hash01(seed, ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }

    /** `octaves` octaves of halving size and weight, normalised to 0..1. */
    float fractal(float x, float y, int octaves) const
    {
        float sum = 0.0f;
        float weight = 1.0f;
        float total = 0.0f;
        for (int octave = 0; octave < octaves; ++octave) {
            sum += at(x, y) * weight;
            total += weight;
            weight *= 0.5f;
            x = x * 2.03f + 17.1f;
            y = y * 2.03f + 5.3f;
        }
        return sum / total;
    }

private:
    quint32 seed;
};

/** The nearest of a seeded scatter of points, one per unit cell, to a place on the plane. */
struct Nearest {
    float dx, dy;    // from that point to the place
    float first;     // distance to it
    float second;    // distance to the next nearest point
    int cellX, cellY;
};

Nearest nearestPoint(quint32 seed, float x, float y)
{
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    Nearest best{0.0f, 0.0f, 9.0f, 9.0f, ix, iy};
    for (int j = iy - 1; j <= iy + 1; ++j) {
        for (int i = ix - 1; i <= ix + 1; ++i) {
            const float dx = x - (float(i) + hash01(seed, i, j));
            const float dy = y - (float(j) + hash01(seed + 1, i, j));
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance < best.first) {
                best.second = best.first;
                best = {dx, dy, distance, best.second, i, j};
            } else if (distance < best.second) {
                best.second = distance;
            }
        }
    }
    return best;
}

/** One clump of leaves of a crown: a ball lit from the upper left. */
struct Clump {
    float x, y, radius;
};

/** One tree of the row along the top edge: clumps of leaves on a trunk. */
struct Tree {
    float x;          // trunk
    float top;        // highest leaves
    Rgb leaves;       // colour of its lit leaves
    float haze;       // how far back it stands: 0 front row, 1 back row
    bool trunkShows;  // through the undergrowth beneath the crowns
    std::vector<Clump> clumps;
};

/** The height of the ground at a place and what lies there, for shading and colour. */
struct Ground {
    float lateral;   // position across the furrows
    float height;
    float furrow;    // 0 in a trough, 1 on a crest
    float stone;     // 1 on a stone
    float stoneShadow;   // 1 in the shadow a stone throws to its right
};

/** The field photograph, painted into a float buffer of `scale` pixels per logical pixel. */
class FieldPainter
{
public:
    explicit FieldPainter(int scale)
        : scale(scale), width(imageWidth * scale), height(imageHeight * scale), pixels(std::size_t(width) * height),
          ground(std::size_t(width) * (imageHeight - groundTop) * scale)
    {
        plantTrees();
        for (int x = 0; x < width; ++x)
            edges.push_back(fieldEdge((float(x) + 0.5f) / scale));
    }

    /** Paints every layer and returns the finished picture. */
    QImage paint()
    {
        // Each pixel samples the scene at its own centre, so a larger scale draws finer detail.
        // The ground's height comes first: the soil is shaded from its neighbours' heights.
        for (int y = groundTop * scale; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ground[(y - groundTop * scale) * width + x]
                        = groundUnder((float(x) + 0.5f) / scale, (float(y) + 0.5f) / scale);
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixels[y * width + x] = scene((float(x) + 0.5f) / scale, (float(y) + 0.5f) / scale);
        }
        return finished();
    }

private:
    // The camera stands one unit above the ground: a point at lateral X and depth Z lies at
    // x = vanishX + focal·X/Z, y = horizonY + focal/Z; the horizon hides behind the trees.
    static constexpr float vanishX = 430.0f;
    static constexpr float horizonY = 94.0f;
    static constexpr float focal = 800.0f;
    static constexpr float canopyBottom = 94.0f;
    static constexpr float vergeBottom = 108.0f;
    static constexpr float furrowPeriod = 0.085f;   // lateral spacing of the furrows on the ground
    static constexpr float clodSize = 0.05f;
    static constexpr float columnWidth = 8.0f;   // width of the columns the tree clumps are sorted into
    static constexpr float grainSize = 0.004f;
    static constexpr float stoneCell = 0.22f;
    static constexpr int groundTop = 130;   // the highest row the soil can reach

    void plantTrees()
    {
        // Three rows of trees, the farther ones hazier, each at uneven gaps; a few are yellowing.
        for (int row = 0; row < 3; ++row) {
            float x = -30.0f + 13.0f * row;
            int index = 0;
            const quint32 seed = 100 + 20 * quint32(row);
            while (x < imageWidth + 40.0f) {
                const float radius = 16.0f + 12.0f * hash01(seed, index, 0);
                const float autumn = hash01(seed + 3, index, 0);
                const Rgb green{60.0f, 82.0f, 38.0f};
                const Rgb olive{110.0f, 106.0f, 46.0f};
                Tree tree;
                tree.x = x + 6.0f * (hash01(seed + 9, index, 0) - 0.5f);
                tree.top = 24.0f + 3.0f * float(row) + 9.0f * hash01(seed + 2, index, 0);
                tree.leaves = mix(green, olive, autumn > 0.82f ? 0.75f : autumn * 0.3f);
                tree.haze = 1.0f - float(row) / 2.0f;
                tree.trunkShows = row == 2 && hash01(seed + 10, index, 0) > 0.4f;
                // Clumps of leaves fill the crown from its top down to the band of undergrowth.
                const int count = 14 + int(8.0f * hash01(seed + 4, index, 0));
                for (int k = 0; k < count; ++k) {
                    const float u = hash01(seed + 5, index, k);
                    const float v = hash01(seed + 6, index, k);
                    const float r = radius * (0.24f + 0.16f * hash01(seed + 7, index, k));
                    const float cy = tree.top + r + v * (canopyBottom - tree.top - r);
                    const float spread = radius * (0.5f + 0.5f * (cy - tree.top) / (canopyBottom - tree.top));
                    tree.clumps.push_back({tree.x + (2.0f * u - 1.0f) * spread, cy, r});
                }
                trees.push_back(tree);
                x += radius * (0.9f + 0.7f * hash01(seed + 8, index, 0));
                ++index;
            }
        }
        // Each column of pixels only looks at the clumps that reach it.
        clumpsByColumn.resize(imageWidth / columnWidth + 1);
        for (const Tree &tree : trees) {
            for (const Clump &clump : tree.clumps) {
                const int first = std::max(0, int((clump.x - clump.radius * 1.3f) / columnWidth));
                const int last = std::min(int(clumpsByColumn.size()) - 1,
                                          int((clump.x + clump.radius * 1.3f) / columnWidth));
                for (int column = first; column <= last; ++column)
                    clumpsByColumn[column].push_back({&tree, &clump});
            }
        }
    }

    /** Where the soil begins: an uneven line, ragged where the plough turned. */
    float fieldEdge(float x) const
    {
        return 154.0f + 14.0f * (edgeNoise.fractal(x / 130.0f, 0.5f, 3) - 0.5f)
                + 5.0f * (edgeNoise.fractal(x / 16.0f, 4.5f, 3) - 0.5f)
                + 2.0f * (edgeNoise.at(x / 2.5f, 8.5f) - 0.5f) + x * 0.006f;
    }

    Rgb scene(float x, float y) const
    {
        const float edge = edges[std::size_t(x * scale)];
        // Stalks at the edge of the stubble stand over the first clods.
        const float stalk = grassNoise.at(x * 1.7f, 3.0f);
        if (y >= edge + (stalk > 0.72f ? 3.0f * (stalk - 0.72f) / 0.28f : 0.0f))
            return soil(x, y);
        if (y > vergeBottom + 4.0f * (edgeNoise.fractal(x / 9.0f, 3.5f, 2) - 0.5f))
            return stubble(x, y, edge);
        return treeRow(x, y);
    }

    Rgb sky(float x, float y) const
    {
        const Rgb high{128.0f, 166.0f, 206.0f};
        const Rgb low{204.0f, 216.0f, 222.0f};
        const Rgb base = mix(high, low, smoothstep(-20.0f, 70.0f, y));
        const float cloud = smoothstep(0.5f, 0.8f, cloudNoise.fractal(x / 110.0f, y / 26.0f, 5));
        const float lit = cloudNoise.fractal(x / 60.0f + 9.0f, y / 14.0f, 3);
        return mix(base, mix(Rgb{212.0f, 214.0f, 216.0f}, Rgb{246.0f, 246.0f, 242.0f}, lit), cloud * 0.85f);
    }

    /** The leaves at one place of the tree row: clusters of leaves with dark gaps between them. */
    struct Leaves {
        float cluster;   // 1 in the middle of a cluster
        float gap;       // 1 in a gap between clusters
        float speckle;   // a cluster's own shade
        float rim;       // how far a crown's outline strays here, in crown radii
    };

    Leaves leavesAt(float x, float y) const
    {
        const float leafSize = 1.6f;
        const Nearest leaf = nearestPoint(61, x / leafSize, y / leafSize);
        return {1.0f - std::clamp(leaf.first * 1.1f, 0.0f, 1.0f),
                1.0f - smoothstep(0.0f, 0.22f, leaf.second - leaf.first), hash01(67, leaf.cellX, leaf.cellY),
                0.35f * (leafNoise.fractal(x / 2.2f, y / 2.2f, 3) - 0.5f)};
    }

    /** Leaves of one clump at (x, y), fading into `haze` with the tree's distance. */
    Rgb foliage(const Tree &tree, const Clump &clump, const Leaves &leaves, Rgb haze, float x, float y) const
    {
        // Each clump is a ball lit from the upper left; leaf clusters give it texture.
        const float nx = (x - clump.x) / clump.radius;
        const float ny = (y - clump.y) / clump.radius;
        const float ball = std::clamp(0.6f - 0.5f * nx - 0.6f * ny, 0.0f, 1.0f);
        float light = ball * 0.75f + 0.35f * leaves.cluster + 0.25f * (leaves.speckle - 0.5f) - 0.45f * leaves.gap;
        light = std::clamp(light, 0.0f, 1.15f);
        const Rgb shadow{22.0f, 32.0f, 20.0f};
        Rgb c = light <= 1.0f ? mix(shadow, tree.leaves, light)
                              : mix(tree.leaves, Rgb{168.0f, 176.0f, 96.0f}, (light - 1.0f) * 2.0f);
        // Lower leaves lie in the shade of those above; the back row fades into haze.
        c = mix(c, shadow, smoothstep(64.0f, canopyBottom, y) * 0.5f);
        return mix(c, haze, 0.06f + 0.22f * tree.haze);
    }

    /** How much of `clump` covers (x, y): 1 inside, 0 outside, ragged at the rim like leaves. */
    static float clumpCover(const Clump &clump, const Leaves &leaves, float x, float y)
    {
        const float dx = (x - clump.x) / clump.radius;
        const float dy = (y - clump.y) / clump.radius;
        return smoothstep(0.0f, 0.08f, 1.0f - std::sqrt(dx * dx + dy * dy) + leaves.rim);
    }

    Rgb treeRow(float x, float y) const
    {
        const float bandBottom = canopyBottom + 5.0f * (edgeNoise.fractal(x / 14.0f, 7.5f, 3) - 0.5f);
        if (y > bandBottom)
            return underTrees(x, y);
        // Trees are laid back row first, each over the ones before it; within a tree the last clump
        // lies in front. The frontmost clump that wholly covers the place hides all behind it.
        const auto &clumps = clumpsByColumn[std::size_t(x / columnWidth)];
        const Leaves leaves = leavesAt(x, y);
        std::size_t first = 0;
        for (std::size_t k = clumps.size(); k-- > 0;) {
            if (clumpCover(*clumps[k].second, leaves, x, y) >= 1.0f) {
                first = k;
                break;
            }
        }
        const Rgb haze = sky(x, 50.0f);
        Rgb c{0.0f, 0.0f, 0.0f};
        if (first == 0) {
            // Deeper woods close the gaps between the lower crowns.
            const float woods = smoothstep(0.0f, 1.5f, y - 42.0f - 8.0f * edgeNoise.fractal(x / 12.0f, 9.0f, 3));
            const Rgb deep = mix(Rgb{34.0f, 46.0f, 30.0f}, Rgb{58.0f, 72.0f, 44.0f},
                                 leafNoise.fractal(x / 2.0f, y / 2.0f, 3));
            c = mix(sky(x, y), mix(deep, haze, 0.25f), woods);
        }
        for (std::size_t k = first; k < clumps.size(); ++k) {
            const auto &[tree, clump] = clumps[k];
            const float cover = clumpCover(*clump, leaves, x, y);
            if (cover > 0.0f)
                c = mix(c, foliage(*tree, *clump, leaves, haze, x, y), cover);
        }
        return c;
    }

    Rgb underTrees(float x, float y) const
    {
        // A dark strip of trunks and undergrowth, then the grass verge.
        const Rgb shade{30.0f, 34.0f, 24.0f};
        float trunk = 0.0f;
        for (const Tree &tree : trees) {
            if (tree.trunkShows)
                trunk = std::max(trunk, 1.0f - smoothstep(0.4f, 1.2f, std::abs(x - tree.x)));
        }
        // Undergrowth hides the trunks' feet.
        trunk *= 1.0f - smoothstep(canopyBottom + 2.0f, vergeBottom - 2.0f,
                                   y + 6.0f * grassNoise.at(x / 3.0f, 2.0f));
        // Bushes in the shade, a few of their leaves catching the light.
        const float leaves = leafNoise.fractal(x / 1.6f, y / 1.6f + 20.0f, 3);
        Rgb c = mix(shade, Rgb{62.0f, 74.0f, 40.0f}, smoothstep(0.5f, 0.8f, leaves) * 0.8f);
        c = mix(c, Rgb{70.0f, 62.0f, 52.0f}, trunk * 0.6f);
        // Grass blades of the verge rise to uneven heights in front of the bushes.
        const float blades = grassNoise.fractal(x / 0.7f, y / 3.0f, 3);
        const float grassTop = canopyBottom + 6.0f + 5.0f * (grassNoise.fractal(x / 2.0f, 5.0f, 2) - 0.5f);
        const float grass = smoothstep(grassTop - 1.0f, grassTop + 1.0f, y + 4.0f * (blades - 0.5f));
        const Rgb verge = mix(Rgb{46.0f, 62.0f, 28.0f}, Rgb{104.0f, 112.0f, 54.0f}, blades);
        c = mix(c, verge, grass);
        return mix(c, sky(x, 60.0f), 0.10f);
    }

    Rgb stubble(float x, float y, float edge) const
    {
        // Short stalks with earth showing between them.
        const float stalks = grassNoise.fractal(x / 0.9f, y / 4.0f, 2);
        const float patches = edgeNoise.fractal(x / 60.0f, y / 10.0f, 3);
        const Rgb straw{184.0f, 160.0f, 104.0f};
        const Rgb earth{104.0f, 82.0f, 56.0f};
        float shade = 0.92f + 0.28f * (stalks - 0.5f) + 0.16f * (patches - 0.5f);
        if (hash01(301, int(x * scale), int(y * scale)) > 0.96f)
            shade += 0.14f;
        Rgb c = mix(scaled(straw, shade), earth, smoothstep(0.35f, 0.2f, stalks) * 0.6f);
        // Nearer the soil, more earth thrown on the stubble by the plough.
        const float nearEdge = smoothstep(edge - 16.0f, edge, y);
        const float thrown = smoothstep(0.45f, 0.6f, soilNoise.fractal(x / 3.0f, y / 1.5f, 2));
        return mix(c, Rgb{110.0f, 84.0f, 60.0f}, nearEdge * (0.35f + 0.5f * thrown));
    }

    /** How much of a texture of `size` ground units survives at a footprint of `footprint` units a pixel. */
    static float detail(float size, float footprint) { return smoothstep(2.0f, 4.5f, size / footprint); }

    float furrowProfile(float lateral) const
    {
        const float t = lateral / furrowPeriod - std::floor(lateral / furrowPeriod);
        return 1.0f - std::pow(std::abs(2.0f * t - 1.0f), 1.6f);
    }

    /** Lateral position across the furrows, wandering a little with depth as a plough does. */
    float furrowLateral(float groundX, float groundZ) const
    {
        return groundX + 0.018f * (soilNoise.fractal(groundZ * 0.6f, 3.0f, 3) - 0.5f)
                + 0.006f * (soilNoise.at(groundZ * 4.0f, groundX * 3.0f + 7.0f) - 0.5f);
    }

    /** How much of the furrows' relief survives where one device pixel covers `lateralFootprint` across. */
    static float furrowDetail(float lateralFootprint)
    {
        return smoothstep(4.0f, 9.0f, furrowPeriod / lateralFootprint);
    }

    /** Where the ground meets the picture at (x, y): depth, lateral position and pixel footprints. */
    struct View {
        float groundX, groundZ, lateralFootprint, footprint;
        float clarity;   // relief and texture fade with distance, as in a photograph's haze
    };

    View viewAt(float x, float y) const
    {
        const float d = y - horizonY;
        return {(x - vanishX) / d, focal / d, 1.0f / (d * scale), focal / (d * d * scale),
                std::exp(-focal / d / 5.0f)};
    }

    /** The ground's relief under the pixel at (x, y): furrows, clods, crumbs and stones. */
    Ground groundUnder(float x, float y) const
    {
        const View v = viewAt(x, y);
        Ground g{furrowLateral(v.groundX, v.groundZ), 0.0f, 0.0f, 0.0f, 0.0f};
        const float furrows = furrowDetail(v.lateralFootprint);
        g.furrow = furrowProfile(g.lateral);
        g.height = 0.32f * furrowPeriod * g.furrow * furrows * v.clarity;
        const float furrowHeight = g.height;
        // Clods and crumbs: rounded lumps with creases between them at every size down to the
        // grain of the soil, each size only where it still spans a few pixels.
        float size = clodSize;
        float amplitude = 0.55f * clodSize * v.clarity;
        for (int octave = 0; octave < 6; ++octave, size *= 0.5f, amplitude *= 0.7f) {
            const float visible = detail(size, v.footprint);
            if (visible <= 0.0f)
                break;
            // Each size is turned by its own angle so that no grid shows through.
            const float angle = 0.7f * float(octave + 1);
            const float across = (v.groundX * std::cos(angle) - v.groundZ * std::sin(angle)) / size;
            const float along = (v.groundX * std::sin(angle) + v.groundZ * std::cos(angle)) / size;
            const float lump = std::abs(2.0f * soilNoise.at(across + 0.37f * float(octave), along) - 1.0f);
            const float crest = octave < 2 ? 0.5f + 0.5f * g.furrow : 1.0f;
            g.height += visible * amplitude * lump * crest;
        }
        // Small stones lie scattered, one in a few cells.
        const Nearest stone = nearestPoint(83, v.groundX / stoneCell, v.groundZ / stoneCell);
        if (hash01(89, stone.cellX, stone.cellY) > 0.8f) {
            const float radius = 0.05f + 0.1f * hash01(97, stone.cellX, stone.cellY);
            const float inside = 1.0f - stone.first / radius;
            const float visible = detail(radius * stoneCell * 2.0f, v.footprint);
            if (inside > 0.0f && visible > 0.0f) {
                // A rounded pebble half sunk in the earth.
                g.stone = smoothstep(0.0f, 0.25f, inside) * visible;
                const float dome = furrowHeight + 0.02f * v.clarity
                        + visible * radius * stoneCell * 1.2f * std::sqrt(smoothstep(0.0f, 1.0f, inside));
                g.height = std::max(g.height, g.height + (dome - g.height) * g.stone);
            } else if (visible > 0.0f) {
                const float reach = std::hypot((stone.dx - 0.5f * radius) / 1.5f, stone.dy / 0.9f) / radius;
                g.stoneShadow = visible * (1.0f - smoothstep(0.7f, 1.0f, reach));
            }
        }
        return g;
    }

    /** The ground's relief at device pixel (px, py), clamped to the painted rows. */
    const Ground &groundAtPixel(int px, int py) const
    {
        px = std::clamp(px, 0, width - 1);
        py = std::clamp(py, groundTop * scale, height - 1);
        return ground[std::size_t(py - groundTop * scale) * width + px];
    }

    Rgb soil(float x, float y) const
    {
        const View v = viewAt(x, y);
        const int px = int(x * scale);
        const int py = int(y * scale);
        const Ground &g = groundAtPixel(px, py);
        // Slopes from the neighbouring pixels' heights: a pixel across is one lateral footprint;
        // a pixel down is one footprint nearer and, off the middle, also a little towards it.
        const float slopeX = (groundAtPixel(px + 1, py).height - groundAtPixel(px - 1, py).height)
                / (2.0f * v.lateralFootprint);
        const float down = (groundAtPixel(px, py + 1).height - groundAtPixel(px, py - 1).height) / 2.0f;
        const float slopeZ = -(down + slopeX * v.groundX * v.lateralFootprint) / v.footprint;
        // A low sun from the far left: lit faces look left and away, the rest lies in shade.
        const float lx = -0.62f, lz = 0.42f, lu = 0.66f;
        const float normal = std::sqrt(slopeX * slopeX + slopeZ * slopeZ + 1.0f);
        const float sun = std::max(0.0f, (-slopeX * lx - slopeZ * lz + lu) / normal);
        // Each crest throws its shadow across the trough to its right.
        const float furrows = furrowDetail(v.lateralFootprint);
        const float lateral = g.lateral;
        float shadow = 0.0f;
        for (int k = 1; k <= 6; ++k) {
            const float back = furrowPeriod * 0.09f * float(k);
            const float rise = 0.32f * furrowPeriod * (furrowProfile(lateral - back) - g.furrow);
            shadow = std::max(shadow, smoothstep(0.0f, 0.004f + 1.5f * v.lateralFootprint, rise - back * 0.62f));
        }
        shadow *= furrows * v.clarity;
        // Damp and dry patches of earth; the crests dry first.
        const float patches = soilNoise.fractal(v.groundX * 1.6f, v.groundZ * 1.6f + 3.0f, 4);
        const Rgb damp{70.0f, 48.0f, 33.0f};
        const Rgb dry{142.0f, 106.0f, 76.0f};
        Rgb albedo = mix(damp, dry,
                         std::clamp(0.25f + 0.6f * (patches - 0.5f) + 0.3f * g.furrow * furrows, 0.0f, 1.0f));
        // Grains of sand and bits of straw speckle the nearest earth.
        const float grains = detail(grainSize, v.footprint);
        if (grains > 0.0f) {
            const float grain = soilNoise.at(v.groundX / grainSize + 91.0f, v.groundZ / grainSize);
            albedo = scaled(albedo, 1.0f + grains * 0.5f * (smoothstep(0.2f, 0.8f, grain) - 0.5f));
        }
        const Rgb stone = mix(Rgb{96.0f, 90.0f, 82.0f}, Rgb{132.0f, 122.0f, 106.0f},
                              hash01(101, int(v.groundX / stoneCell + 500.0f), int(v.groundZ / stoneCell)));
        albedo = mix(albedo, stone, g.stone);
        const float light = 0.42f + 0.78f * sun * (1.0f - 0.75f * std::max(shadow, 0.8f * g.stoneShadow));
        const float hollow = 1.0f - 0.22f * (1.0f - g.furrow) * furrows;
        Rgb c = scaled(albedo, light * hollow);
        // Far earth fades into haze.
        return mix(c, Rgb{146.0f, 128.0f, 112.0f}, 0.35f * (1.0f - std::exp(-v.groundZ / 22.0f)));
    }

    QImage finished() const
    {
        // Film grain and a soft vignette make it read as a photograph.
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const float logicalY = (float(y) + 0.5f) / scale - 0.5f;
            for (int x = 0; x < width; ++x) {
                const float logicalX = (float(x) + 0.5f) / scale - 0.5f;
                const float edge = std::hypot((logicalX - 400.0f) / 400.0f, (logicalY - 300.0f) / 300.0f);
                const float vignette = 1.0f - 0.12f * smoothstep(0.8f, 1.45f, edge);
                // Grain is as fine as the film, i.e. one grain per pixel at any scale.
                const float grain = 5.0f * (hash01(401, x, y) - 0.5f);
                const Rgb c = pixels[y * width + x];
                auto channel = [&](float value) {
                    return std::clamp(int(std::lround(value * vignette + grain)), 0, 255);
                };
                line[x] = qRgb(channel(c.r), channel(c.g), channel(c.b));
            }
        }
        return image;
    }

    int scale;
    int width;
    int height;
    std::vector<Rgb> pixels;
    std::vector<Ground> ground;
    std::vector<float> edges;     // the soil's top per device column
    std::vector<Tree> trees;
    std::vector<std::vector<std::pair<const Tree *, const Clump *>>> clumpsByColumn;   // in drawing order
    ValueNoise soilNoise{11};
    ValueNoise edgeNoise{23};
    ValueNoise leafNoise{37};
    ValueNoise grassNoise{41};
    ValueNoise cloudNoise{53};
};

}  // namespace

/** The files written, with their pixels per logical pixel. */
struct Output {
    const char *file;
    int scale;
};

constexpr Output outputs[] = {{"field_photo.png", 1}, {"field_photo@2x.png", 2}};

int main(int argc, char *argv[])
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: field_art <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Output &output : outputs) {
        const QString path = folder.filePath(QLatin1String(output.file));
        if (!FieldPainter(output.scale).paint().save(path, "PNG")) {
            err << "field_art: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
