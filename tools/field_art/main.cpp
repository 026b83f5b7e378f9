// Renders the game's background "photograph": a freshly ploughed field seen from eye height
// under a low sun from the upper left, a strip of stubble beyond its uneven headland, a line
// of broad trees lit by the same sun, their crowns torn clumps of leaves with holes, and a
// band of sky above them. The ground is a height field: turned
// furrow slices, clods and crumbs, stones. A ray from a pinhole camera through each sample is
// marched down to that relief, the surface found is lit by the sun past shadows marched over
// the relief towards it and by the sky, and hazed by the air in between; every size of detail
// fades out where it would be smaller than a sample. The scene is rendered once at twice the
// density of the small picture: that rendering is the picture for high-density screens, and
// each 2 × 2 block of it averaged is a pixel of the small one; before that, a slight blur by
// depth, as a lens focused on the middle of the field would give, softens the nearest strip and
// the far edge. Every sample follows from fixed seeds and depends on nothing but its place, so
// each run writes the same images.

#include <QDir>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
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

Rgb added(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

/** How bright `c` looks, weighing its channels as the eye does. */
float grey(Rgb c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

/** `c` under light of colour `light` (1 for each channel is white light of full strength). */
Rgb lit(Rgb c, Rgb light)
{
    return {c.r * light.r, c.g * light.g, c.b * light.b};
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
    float fractal(float x, float y, int octaves) const { return octaveSum(x, y, octaves, false); }

    /** Like fractal, but each octave turned against the last, so that its finest octaves, as
        fine as a pixel, show no square lattice. */
    float turnedFractal(float x, float y, int octaves) const { return octaveSum(x, y, octaves, true); }

private:
    float octaveSum(float x, float y, int octaves, bool turned) const
    {
        float sum = 0.0f;
        float weight = 1.0f;
        float total = 0.0f;
        for (int octave = 0; octave < octaves; ++octave) {
            if (turned) {
                const float u = 0.8f * x + 0.6f * y;
                y = -0.6f * x + 0.8f * y;
                x = u;
            }
            sum += at(x, y) * weight;
            total += weight;
            weight *= 0.5f;
            x = x * 2.03f + 17.1f;
            y = y * 2.03f + 5.3f;
        }
        return sum / total;
    }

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
    auto consider = [&](int i, int j) {
        const float dx = x - (float(i) + hash01(seed, i, j));
        const float dy = y - (float(j) + hash01(seed + 1, i, j));
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best.first) {
            best.second = best.first;
            best = {dx, dy, distance, best.second, i, j};
        } else if (distance < best.second) {
            best.second = distance;
        }
    };
    for (int j = iy - 1; j <= iy + 1; ++j) {
        for (int i = ix - 1; i <= ix + 1; ++i)
            consider(i, j);
    }
    // The next ring of cells can still hold a point nearer than the second found; those cells
    // are asked too wherever they could, so the distances never jump at a cell's edge.
    for (int j = iy - 2; j <= iy + 2; ++j) {
        for (int i = ix - 2; i <= ix + 2; ++i) {
            if (std::abs(i - ix) < 2 && std::abs(j - iy) < 2)
                continue;
            const float gapX = std::max({0.0f, float(i) - x, x - float(i + 1)});
            const float gapY = std::max({0.0f, float(j) - y, y - float(j + 1)});
            if (gapX * gapX + gapY * gapY < best.second * best.second)
                consider(i, j);
        }
    }
    return best;
}

/** The kinds of tree along the top edge, by the outline of their crowns: broad spreading
    trees, taller open ones, narrow columns and low bushes. */
enum class Crown { Round, Tall, Column, Bush };

/** The size of a front-row crown of each kind, in logical pixels: its top, its half width and how far
    its lowest leaves stay above the ground, each
    as a least value and the span a tree's own draw adds to it. */
struct CrownSize {
    float top, topSpan;
    float halfWidth, widthSpan;
    float bottomGap, bottomSpan;
};

constexpr CrownSize crownSizes[] = {
    {20.0f, 26.0f, 20.0f, 16.0f, 10.0f, 12.0f},   // Round
    {10.0f, 22.0f, 14.0f, 9.0f, 14.0f, 12.0f},    // Tall
    {6.0f, 16.0f, 7.0f, 3.0f, 9.0f, 6.0f},        // Column
    {70.0f, 16.0f, 15.0f, 10.0f, 1.0f, 0.0f},     // Bush
};

/** A mass of leaves in a crown: a rounded clump with a ragged rim, at its own depth in the crown. */
struct Clump {
    float x, y;       // middle
    float rx, ry;     // half width and half height
    float depth;      // how far in front of the trunk, in logical pixels
    float shade;      // 0 in full sun, 1 in the deepest shade of the crown's other clumps
    float tint;       // -1..1, its own shade of the tree's colour
    float turned;     // 0..1, how far its leaves have turned yellow
};

/** A limb of a tree, from the trunk's fork to a clump of leaves, tapering. */
struct Limb {
    float x0, y0, x1, y1;
    float half0, half1;   // half its thickness at either end
};

/** One tree of the rows along the top edge. */
struct Tree {
    Crown crown;
    float x;          // trunk
    float top;        // highest leaves
    float bottom;     // lowest leaves
    float halfWidth;  // of the crown at its widest
    Rgb leaves;       // colour of its leaves in full light
    float haze;       // how much of the air's pale blue lies over it: more the farther back
    float foot;       // where its trunk meets the ground
    float forkY;      // where the trunk divides into limbs
    float trunkHalf;  // half the trunk's thickness at its foot
    float left, right;   // how far its leaves reach either way
    int index;        // its own seed
    std::vector<Clump> clumps;
    std::vector<Limb> limbs;
};

/** One kind of stone lying in the field, by its colour. */
constexpr Rgb stoneColours[] = {
    {132.0f, 124.0f, 110.0f},   // grey limestone, broken
    {140.0f, 126.0f, 104.0f},   // buff flint, its chalky rind
    {98.0f, 94.0f, 88.0f},      // flint, dark where it split
    {128.0f, 102.0f, 78.0f},    // brown ironstone
    {136.0f, 120.0f, 96.0f},    // sandstone
};

/** How much of each size of relief one pixel still resolves; far pixels keep only the larger. */
struct Detail {
    float furrows, clods, crumbs, stones;
    float crumbRelief;   // how much of the crumbs' relief a sample resolves in depth as well as across
};

/** The relief of the ground at one place, and which surface lies on top there. */
struct Relief {
    float height;
    float crest;      // 0 in a furrow's trough, 1 on its crest
    float crease;     // 1 at the foot of a clod
    float stone;      // 1 on a stone
    int stoneKind;
    float nearStone;  // 1 where the soil touches a stone
    float smooth;     // 1 on the cut face of a slice, smooth and damp, 0 on its crumbled top
    float clodTone;   // 0..1, each clod's own shade, from damp and dark to dried and pale
    float onClod;     // 1 on a clod standing clear of the loose earth
    int slice;        // the furrow slice it lies on
    int stoneSeed;    // which stone it is, for its own grain and colour
    float stoneRise;  // 0 at a stone's edge, 1 over its middle
    float grit;       // -0.5..0.5, the crumbs' rubble, low in the gaps between crumbs
};

/** The field photograph, rendered into a float buffer of `scale` samples across and down each logical pixel. */
class FieldPainter
{
public:
    FieldPainter() : samples(std::size_t(width) * height)
    {
        plantTrees();
    }

    /** Renders the scene once, at the density of the larger picture, on `threads` threads. */
    void render(int threads)
    {
        // Each thread takes every threads-th row; a row depends on nothing but its own place.
        std::vector<std::thread> workers;
        for (int first = 0; first < threads; ++first) {
            workers.emplace_back([this, first, threads] {
                for (int y = first; y < height; y += threads) {
                    for (int x = 0; x < width; ++x)
                        samples[std::size_t(y) * width + x] = pixel(x, y);
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        focus();
    }

    /** The finished picture at `outputScale` pixels per logical pixel (1 or 2): the rendering
        itself, or each 2 × 2 block of it averaged. */
    QImage picture(int outputScale) const
    {
        const int step = scale / outputScale;
        const int w = width / step;
        const int h = height / step;
        std::vector<Rgb> reduced(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgb sum{0.0f, 0.0f, 0.0f};
                for (int j = 0; j < step; ++j) {
                    for (int i = 0; i < step; ++i) {
                        const Rgb c = samples[std::size_t(y * step + j) * width + x * step + i];
                        sum = added(sum, c);
                    }
                }
                reduced[std::size_t(y) * w + x] = scaled(sum, 1.0f / float(step * step));
            }
        }
        return finished(reduced, w, h, outputScale);
    }

private:
    /** How far out of focus the rendering is at logical row y, as the spread of the blur in
        samples: the lens is focused on the middle of the field, so the strip nearest the camera
        and the far edge with the feet of the trees are a touch soft. The crowns above, where
        the board's numbers are printed, stay as they are. */
    static float blurAt(float y)
    {
        const float near = 0.6f * smoothstep(530.0f, 600.0f, y);
        const float far = 0.45f * smoothstep(86.0f, 100.0f, y) * (1.0f - smoothstep(122.0f, 150.0f, y));
        return std::max(near, far);
    }

    /** Blurs the rendering row by row as far as blurAt says: across each row, then down. */
    void focus()
    {
        constexpr int reach = 3;
        auto weights = [](float spread, std::array<float, 2 * reach + 1> &w) {
            float total = 0.0f;
            for (int k = -reach; k <= reach; ++k) {
                w[std::size_t(k + reach)] = std::exp(-float(k * k) / (2.0f * spread * spread));
                total += w[std::size_t(k + reach)];
            }
            for (float &weight : w)
                weight /= total;
        };
        std::vector<Rgb> across(samples);
        std::array<float, 2 * reach + 1> w{};
        for (int y = 0; y < height; ++y) {
            const float spread = blurAt((float(y) + 0.5f) / scale);
            if (spread < 0.05f)
                continue;
            weights(spread, w);
            for (int x = 0; x < width; ++x) {
                Rgb sum{0.0f, 0.0f, 0.0f};
                for (int k = -reach; k <= reach; ++k) {
                    const Rgb c = samples[std::size_t(y) * width + std::clamp(x + k, 0, width - 1)];
                    const float weight = w[std::size_t(k + reach)];
                    sum = {sum.r + c.r * weight, sum.g + c.g * weight, sum.b + c.b * weight};
                }
                across[std::size_t(y) * width + x] = sum;
            }
        }
        for (int y = 0; y < height; ++y) {
            const float spread = blurAt((float(y) + 0.5f) / scale);
            if (spread < 0.05f) {
                std::copy_n(across.begin() + std::ptrdiff_t(y) * width, width, samples.begin() + std::ptrdiff_t(y) * width);
                continue;
            }
            weights(spread, w);
            for (int x = 0; x < width; ++x) {
                Rgb sum{0.0f, 0.0f, 0.0f};
                for (int k = -reach; k <= reach; ++k) {
                    const Rgb c = across[std::size_t(std::clamp(y + k, 0, height - 1)) * width + x];
                    const float weight = w[std::size_t(k + reach)];
                    sum = {sum.r + c.r * weight, sum.g + c.g * weight, sum.b + c.b * weight};
                }
                samples[std::size_t(y) * width + x] = sum;
            }
        }
    }

    // The camera stands one unit (an adult's eye height, 1.6 m) above the ground: a point at
    // lateral X and depth Z lies at x = vanishX + focal·X/Z, y = horizonY + focal/Z. The horizon
    // lies behind the trees, which stand about 180 m away.
    static constexpr float vanishX = 430.0f;
    static constexpr float horizonY = 112.0f;
    static constexpr float focal = 800.0f;
    static constexpr float treeBase = 119.0f;
    static constexpr float furrowPitch = 0.22f;   // 35 cm from one turned slice to the next
    // The furrows run at a slant to the view, towards a vanishing point past the right edge.
    static constexpr float furrowSkew = -0.45f;
    static constexpr float bigClod = 0.15f;
    static constexpr float clod = 0.065f;
    static constexpr float crumb = 0.026f;
    static constexpr float stoneCell = 0.55f;
    static constexpr float strawCell = 0.12f;
    // The low sun of a clear autumn afternoon, from the left and a little behind the camera, well
    // across the furrows, so that every ridge throws a long shadow into the next trough; it
    // lights the trees' left sides as well as the soil.
    static constexpr float sunX = -1.0f;
    static constexpr float sunZ = -0.1f;
    static constexpr float sunRise = 0.3f;   // tangent of its height above the horizon
    static constexpr Rgb sunLight{1.32f, 1.1f, 0.8f};
    // The blue sky fills the shadows with cooler light than the sun's.
    static constexpr Rgb skyLight{0.4f, 0.41f, 0.45f};
    // The warm, dusty air over the far field.
    static constexpr Rgb groundHaze{150.0f, 136.0f, 120.0f};
    // The share of the sunlight the shaded sides and troughs of unresolved furrows take away.
    static constexpr float furrowShade = 0.38f;

    // ---- the tree line -------------------------------------------------------------------

    // The sun as the leaves see it: from the left, a little above and a little behind the camera.
    static constexpr float leafSunX = -0.85f;
    static constexpr float leafSunY = -0.42f;
    static constexpr float leafSunZ = 0.3f;

    void plantTrees()
    {
        // A hazy back row of crowns closes the gaps; in front stand single trees of several
        // kinds, heights and colours at uneven gaps.
        for (int row = 0; row < 2; ++row) {
            const quint32 seed = 100 + 40 * quint32(row);
            float x = -40.0f + 17.0f * float(row);
            for (int index = 0; x < imageWidth + 50.0f; ++index) {
                const float kind = hash01(seed + 1, index, 0);
                const float tall = hash01(seed + 3, index, 0);
                const float wide = hash01(seed + 4, index, 0);
                const float low = hash01(seed + 5, index, 0);
                Tree tree;
                tree.x = x;
                tree.index = index + 1000 * row;
                // The ground rolls gently, and the trees stand at different distances in it.
                tree.foot = footLine(x) - (row == 0 ? 3.0f : 5.0f * hash01(seed + 8, index, 0));
                if (row == 0) {
                    // The back row: a wood behind the hedge, paler and bluer for the air between.
                    tree.crown = kind < 0.65f ? Crown::Round : Crown::Tall;
                    tree.haze = 0.15f + 0.08f * hash01(seed + 2, index, 0);
                    tree.top = 22.0f + 18.0f * tall;
                    tree.halfWidth = 20.0f + 14.0f * wide;
                    tree.bottom = treeBase - 8.0f - 12.0f * low;
                } else {
                    tree.haze = 0.01f + 0.04f * hash01(seed + 2, index, 0);
                    tree.crown = kind < 0.42f                    ? Crown::Round
                            : kind < 0.72f                   ? Crown::Tall
                            : kind < 0.8f                    ? Crown::Column
                                                             : Crown::Bush;
                    const CrownSize &size = crownSizes[std::size_t(tree.crown)];
                    tree.top = size.top + size.topSpan * tall;
                    tree.halfWidth = size.halfWidth + size.widthSpan * wide;
                    tree.bottom = treeBase - size.bottomGap - size.bottomSpan * low;
                }
                // Their greens: dark oaks, fresher ashes, grey-green poplars; a few have begun to turn.
                const float tint = hash01(seed + 6, index, 0);
                const Rgb dark{50.0f, 66.0f, 34.0f};
                const Rgb fresh{80.0f, 98.0f, 44.0f};
                const Rgb deep{34.0f, 46.0f, 34.0f};
                switch (tree.crown) {
                case Crown::Round:
                    tree.leaves = tint < 0.4f ? mix(deep, dark, tint / 0.4f) : mix(dark, fresh, 0.6f * (tint - 0.4f));
                    break;
                case Crown::Tall:
                    tree.leaves = mix(dark, fresh, 0.3f + 0.7f * tint);
                    break;
                case Crown::Column:
                    tree.leaves = mix(Rgb{62.0f, 76.0f, 50.0f}, fresh, 0.5f * tint);
                    break;
                case Crown::Bush:
                    tree.leaves = mix(dark, Rgb{84.0f, 88.0f, 44.0f}, tint);
                    break;
                }
                // The back row stands in the shade of the front one.
                if (row == 0)
                    tree.leaves = scaled(tree.leaves, 0.85f);
                const float turning = hash01(seed + 10, index, 0) > 0.84f
                        ? 0.3f + 0.6f * hash01(seed + 11, index, 0)
                        : 0.0f;
                growCrown(tree, turning);
                trees.push_back(tree);
                // Gaps of every size between the front trees; the back row closes them lower down.
                const float gap = hash01(seed + 7, index, 0);
                x += std::max(9.0f, (row == 0 ? 0.5f : 0.75f) * tree.halfWidth) + 12.0f * gap
                        + (row == 1 && gap > 0.85f ? 30.0f : 0.0f);
            }
        }
    }

    /** The limbs of `tree` and the clumps of leaves they carry, laid out once from its seed:
        limbs fork from the trunk and end in clumps; more clumps fill the crown's outline,
        most of them near its rim; each clump lies in the shade of those between it and the sun. */
    void growCrown(Tree &tree, float turning) const
    {
        const int id = tree.index;
        const float middle = (tree.top + tree.bottom) / 2.0f;
        const float halfHeight = (tree.bottom - tree.top) / 2.0f;
        const float hw = tree.halfWidth;
        const bool back = tree.index >= 0 && tree.index < 1000;
        auto h = [id](quint32 seed, int k) { return hash01(seed, id, k); };
        switch (tree.crown) {
        case Crown::Round: tree.forkY = middle + (0.75f + 0.3f * h(502, 0)) * halfHeight; tree.trunkHalf = 1.4f + 0.5f * h(501, 0); break;
        case Crown::Tall: tree.forkY = middle + (0.6f + 0.3f * h(502, 0)) * halfHeight; tree.trunkHalf = 1.1f + 0.4f * h(501, 0); break;
        case Crown::Column: tree.forkY = tree.bottom - 2.0f; tree.trunkHalf = 1.0f; break;
        case Crown::Bush: tree.forkY = tree.bottom; tree.trunkHalf = 0.0f; break;
        }
        if (back)
            tree.trunkHalf = 1.1f;
        // A crown's outline is lumpy, each its own way.
        auto reach = [&](float angle) {
            return 0.66f + 0.6f * edgeNoise.fractal(1.6f * std::cos(angle) + 3.1f * float(id), 1.6f * std::sin(angle) + 50.0f, 2);
        };
        // The limbs.
        if (tree.crown != Crown::Bush) {
            const int count = tree.crown == Crown::Column ? 3 : 4 + int(3.0f * h(503, 0));
            const float spread = tree.crown == Crown::Column ? 0.5f : tree.crown == Crown::Tall ? 2.0f : 2.5f;
            for (int k = 0; k < count; ++k) {
                const float angle = -1.5708f + spread * ((float(k) + 0.5f + 0.6f * (h(505, k) - 0.5f)) / float(count) - 0.5f);
                // Limbs stay well inside the crown, so none stands bare against the sky with a tuft on its end.
                const float r = std::min(0.7f, (0.45f + 0.3f * h(509, k)) * reach(angle));
                const float x1 = tree.x + std::cos(angle) * r * hw;
                const float y1 = middle + std::sin(angle) * r * halfHeight;
                const float y0 = tree.forkY - 3.0f * h(515, k);
                const float x0 = tree.x + trunkLean(tree, y0) + 0.8f * (h(513, k) - 0.5f);
                tree.limbs.push_back({x0, y0, x1, y1, tree.trunkHalf * 0.55f, 0.2f});
                // Each limb forks again part way.
                if (tree.crown != Crown::Column) {
                    const float t = 0.45f + 0.2f * h(517, k);
                    const float bx = x0 + t * (x1 - x0);
                    const float by = y0 + t * (y1 - y0);
                    const float turn = angle + (h(519, k) < 0.5f ? -0.7f : 0.7f);
                    const float length = 0.45f * std::hypot(x1 - x0, y1 - y0);
                    tree.limbs.push_back({bx, by, bx + std::cos(turn) * length, by + std::sin(turn) * length * 0.8f,
                                          tree.trunkHalf * 0.35f, 0.15f});
                }
            }
        }
        // The clumps: first one at the end of each limb, then more through the crown.
        const int count = back ? 40
                : tree.crown == Crown::Round  ? 80
                : tree.crown == Crown::Tall   ? 64
                : tree.crown == Crown::Column ? 36
                                              : 34;
        auto addClump = [&](float cx, float cy, float rx, float ry, float depth, int k) {
            const float u = (cx - tree.x) / hw;
            const float w = (cy - middle) / std::max(1.0f, halfHeight);
            // The crown's right and lower side lies in its own shade, the clumps behind darker.
            const float side = smoothstep(-0.7f, 0.9f, 0.75f * u + 0.45f * w);
            const float behind = 1.0f - smoothstep(-0.3f * hw, 0.6f * hw, depth);
            tree.clumps.push_back({cx, cy, rx, ry, depth, 0.55f * side + 0.3f * behind, 2.0f * h(531, k) - 1.0f,
                                   turning * (0.3f + 0.7f * h(533, k))});
        };
        const std::size_t ends = tree.limbs.size();
        for (int k = 0; k < count; ++k) {
            float cx, cy;
            float r;
            if (tree.crown == Crown::Column) {
                // A column of leaves from top to bottom, tapering at both ends, with no gaps in it.
                const float v = h(545, k);
                const float taper = std::pow(std::sin(3.1416f * (0.12f + 0.88f * v)), 0.7f);
                cx = tree.x + (2.0f * h(547, k) - 1.0f) * 0.55f * hw * taper;
                cy = tree.top + v * (tree.bottom - tree.top);
                r = std::abs(cx - tree.x) / hw;
            } else if (std::size_t(k) < 2 * ends) {
                // One clump at each limb's end, and another part way along it, so that none of
                // them hangs in the air on its own.
                const Limb &limb = tree.limbs[std::size_t(k) % ends];
                const float t = std::size_t(k) < ends ? 1.0f : 0.6f + 0.2f * h(539, k);
                cx = limb.x0 + t * (limb.x1 - limb.x0) + 3.0f * (h(541, k) - 0.5f);
                cy = limb.y0 + t * (limb.y1 - limb.y0) + 3.0f * (h(543, k) - 0.5f);
                r = 0.6f;
            } else {
                // Most of the leaves are on the crown's outside, in the light.
                const float angle = 6.2832f * h(545, k);
                r = (h(547, k) < 0.75f ? 0.55f + 0.45f * std::sqrt(h(549, k)) : 0.6f * std::sqrt(h(549, k))) * reach(angle);
                float across = std::cos(angle) * r;
                const float down = std::sin(angle) * r;
                // A tall crown narrows to the top, like an egg.
                if (tree.crown == Crown::Tall)
                    across *= 0.7f + 0.3f * (down + 1.0f) / 2.0f;
                cx = tree.x + across * hw;
                cy = middle + down * halfHeight;
            }
            float rx = hw * (tree.crown == Crown::Column ? 0.38f + 0.2f * h(551, k)
                             : tree.crown == Crown::Tall ? 0.12f + 0.13f * h(551, k)
                                                         : 0.13f + 0.14f * h(551, k));
            if (back)
                rx *= 1.25f;
            const float ry = rx * (tree.crown == Crown::Column ? 1.2f : 0.72f + 0.25f * h(553, k));
            // Leaves keep above the crown's lower edge and below its top.
            // The lowest clumps hang down unevenly, so the crown's underside is no straight line.
            cy = std::clamp(cy, tree.top + 0.6f * ry, tree.bottom - 0.5f * ry - 4.0f * h(559, k) * h(559, k));
            const float depth = hw * std::sqrt(std::max(0.0f, 1.0f - r * r)) * (0.4f + 0.6f * h(555, k))
                    - (r < 0.6f ? 0.4f * hw * h(557, k) : 0.0f);
            addClump(cx, cy, rx, ry, depth, k);
            // A clump standing out at the crown's rim hangs on a branch of its own, seen against
            // the sky where it leaves the crown.
            // Not at the top, where it would stand as a bare stalk with a tuft on its end.
            if (r > 0.85f && tree.crown != Crown::Column && tree.crown != Crown::Bush && cy > middle - 0.5f * halfHeight)
                tree.limbs.push_back({tree.x + 0.45f * (cx - tree.x), middle + 0.45f * (cy - middle), cx, cy, 0.3f, 0.15f});
        }
        // Some broad trees fork low, below the crown, into two stems.
        if (!back && (tree.crown == Crown::Round || tree.crown == Crown::Tall) && h(561, 0) < 0.5f) {
            const float low = std::min(tree.foot - 8.0f, tree.bottom + 3.0f + 8.0f * h(563, 0));
            if (low > tree.bottom) {
                const float side = h(565, 0) < 0.5f ? -1.0f : 1.0f;
                tree.limbs.push_back({tree.x + trunkLean(tree, low), low, tree.x + side * (0.25f + 0.2f * h(567, 0)) * hw,
                                      tree.bottom - (0.3f + 0.3f * h(569, 0)) * halfHeight, tree.trunkHalf * 0.7f, 0.45f});
            }
        }
        // Clumps lying between a clump and the sun shade it.
        std::vector<float> shadows(tree.clumps.size(), 0.0f);
        for (std::size_t i = 0; i < tree.clumps.size(); ++i) {
            const Clump &a = tree.clumps[i];
            for (const Clump &b : tree.clumps) {
                const float vx = b.x - a.x;
                const float vy = b.y - a.y;
                const float along = -0.88f * vx - 0.47f * vy;
                const float off = std::abs(0.47f * vx - 0.88f * vy);
                if (along > 0.0f && along < 3.0f * a.rx && off < b.rx && b.depth > a.depth - b.rx)
                    shadows[i] += 0.35f * (1.0f - off / b.rx);
            }
        }
        // The dark inside of the crown reaches a little past three quarters of its half width.
        tree.left = tree.x - 1.2f * hw;
        tree.right = tree.x + 1.2f * hw;
        for (std::size_t i = 0; i < tree.clumps.size(); ++i) {
            Clump &c = tree.clumps[i];
            c.shade = std::clamp(c.shade + 0.5f * std::min(1.0f, shadows[i]), 0.0f, 0.92f);
            tree.left = std::min(tree.left, c.x - 1.5f * c.rx);
            tree.right = std::max(tree.right, c.x + 1.5f * c.rx);
        }
        for (const Limb &limb : tree.limbs) {
            tree.left = std::min(tree.left, std::min(limb.x0, limb.x1) - 2.0f);
            tree.right = std::max(tree.right, std::max(limb.x0, limb.x1) + 2.0f);
        }
    }

    /** The far edge of the field at column x, where the trees' feet and the verge are: the land
        there rises and falls a little, so they do not stand on one ruled line. */
    float footLine(float x) const
    {
        return treeBase + 1.0f + 9.0f * (edgeNoise.fractal(x / 55.0f + 3.0f, 7.5f, 2) - 0.5f)
                + 1.5f * (edgeNoise.fractal(x / 9.0f + 40.0f, 2.5f, 2) - 0.5f);
    }

    /** The clump of leaves of `tree` seen at (x, y), the front one where several overlap. */
    struct CrownPoint {
        const Clump *clump = nullptr;
        float inside = 0.0f;      // how far inside its ragged rim, above 0
        float dx = 0.0f, dy = 0.0f;   // from its middle, in its half sizes
        float crease = 1.0f;      // 0 where it meets a clump just behind it, 1 away from that
        float outer = -9.0f;      // how far inside the nearest rim, below 0 outside every clump
    };

    CrownPoint crownAt(const Tree &tree, float x, float y) const
    {
        // Sprays of leaves fray every clump's rim, finer than the clumps themselves.
        const float seed = 7.3f * float(tree.index);
        const float sprays = leafNoise.turnedFractal(x / 1.3f + seed, y / 1.3f, 2);
        const float leaves = leafNoise.at((0.8f * x + 0.6f * y) / 0.5f + seed, (-0.6f * x + 0.8f * y) / 0.5f);
        const float soft = 1.0f + 0.6f * tree.haze;
        const float twigs = leafNoise.turnedFractal(x / 0.55f + seed + 50.0f, y / 0.7f, 2);
        const float gaps = leafNoise.turnedFractal(x / 1.8f + seed + 90.0f, y / 1.8f, 2);
        CrownPoint best;
        float front = -1e9f;
        float next = -1e9f;
        int k = 0;
        for (const Clump &c : tree.clumps) {
            ++k;
            if (std::abs(x - c.x) > 1.45f * c.rx + 1.0f || std::abs(y - c.y) > 1.45f * c.ry + 1.0f)
                continue;
            const float dx = (x - c.x) / c.rx;
            const float dy = (y - c.y) / c.ry;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r > 1.6f)
                continue;
            // Each clump's outline lobed its own way, then torn into sprays at the rim.
            const float lobes = edgeNoise.at(1.6f * dx + 3.7f * float(k) + seed, 1.6f * dy);
            float inside = (1.0f - r + 0.6f * (lobes - 0.5f)) * std::min(c.rx, c.ry) / soft
                    + 2.2f * (sprays - 0.5f) + 1.3f * (leaves - 0.5f);
            best.outer = std::max(best.outer, inside);
            if (inside <= -1.0f)
                continue;
            // Near the rim the leaves thin out into twigs and single sprays, with sky between.
            const float rim = 1.0f - smoothstep(0.5f, 3.2f, inside);
            inside += rim * (2.4f * (twigs - 0.5f) - 2.0f * smoothstep(0.58f, 0.72f, gaps));
            if (inside <= 0.0f)
                continue;
            const float surface = c.depth + c.rx * std::sqrt(std::max(0.0f, 1.0f - r * r));
            if (surface > front) {
                next = front;
                front = surface;
                best.clump = &c;
                best.inside = inside;
                best.dx = dx;
                best.dy = dy;
            } else if (surface > next) {
                next = surface;
            }
        }
        if (best.clump)
            best.crease = smoothstep(0.0f, 0.5f * best.clump->rx, front - next);
        return best;
    }

    /** The leaves of a clump at (x, y): the clump rounded and lit from the left, itself a heap of
        smaller bunches each bulging into the light, with single leaves catching it or not,
        darker where the crown's other clumps shade it and in the crease where it meets another. */
    Rgb foliage(const Tree &tree, float x, float y, const CrownPoint &p) const
    {
        const Clump &c = *p.clump;
        const float seed = 7.3f * float(tree.index) + 13.0f * c.tint;
        // The bunches, about a third of the clump across.
        const float size = std::max(0.9f, 0.3f * c.rx);
        auto bunches = [&](float px, float py) { return leafNoise.turnedFractal(px / size + seed, py / size, 2); };
        const float here = bunches(x, y);
        const float step = 0.35f;
        const float slopeX = (bunches(x + step, y) - here) / step * size;
        const float slopeY = (bunches(x, y + step) - here) / step * size;
        // The crown as a whole is rounded too: a clump on its left side faces the sun more.
        const float acrossCrown = std::clamp((x - tree.x) / tree.halfWidth, -1.0f, 1.0f);
        const float nx = 0.7f * p.dx + 0.5f * acrossCrown - 1.3f * slopeX;
        const float ny = 0.7f * p.dy - 1.3f * slopeY;
        const float nz = std::sqrt(std::max(0.04f, 1.0f - p.dx * p.dx - p.dy * p.dy));
        const float norm = std::sqrt(nx * nx + ny * ny + nz * nz);
        const float toSun = (leafSunX * nx + leafSunY * ny + leafSunZ * nz) / norm;
        // Single leaves: each turned its own way, so the lit side glitters and the shade is not flat.
        const float leaf = leafNoise.at((0.8f * x + 0.6f * y) / 0.45f + seed, (-0.6f * x + 0.8f * y) / 0.4f + 9.0f);
        const float glitter = 0.55f + 0.9f * leaf;
        const float hollow = 0.55f + 0.45f * smoothstep(0.25f, 0.65f, here);
        const float sun = std::max(0.0f, toSun) * (1.0f - c.shade) * glitter * hollow * (0.3f + 0.7f * p.crease);
        const float skyLit = (0.42f - 0.22f * ny / norm) * (1.0f - 0.6f * c.shade) * hollow * (0.4f + 0.6f * p.crease)
                * (0.8f + 0.4f * leaf);
        Rgb colour = scaled(tree.leaves, 1.0f + 0.12f * c.tint);
        if (c.turned > 0.0f)
            colour = mix(colour, mix(Rgb{150.0f, 118.0f, 40.0f}, Rgb{136.0f, 78.0f, 36.0f}, 0.5f + 0.5f * c.tint), c.turned);
        // Seen through a sixth of a mile of air the greens are a little greyed.
        const float brightness = grey(colour);
        colour = mix(colour, Rgb{brightness, brightness, brightness}, 0.15f);
        // Leaf by leaf, a pixel or two across, the gaps between the leaves are dark.
        const float fine = leafNoise.at((0.6f * x - 0.8f * y) / 0.28f + seed + 31.0f, (0.8f * x + 0.6f * y) / 0.28f + 5.0f);
        const float gaps = 0.6f + 0.45f * smoothstep(0.25f, 0.65f, fine);
        const Rgb light{0.35f * skyLit + 1.3f * sun, 0.46f * skyLit + 1.1f * sun, 0.68f * skyLit + 0.6f * sun};
        return scaled(lit(colour, light), gaps);
    }

    /** How much of (x, y) the limbs of `tree` cover, and which side of them: the lit side is -1. */
    float branchCover(const Tree &tree, float x, float y, float *side) const
    {
        float cover = 0.0f;
        for (const Limb &limb : tree.limbs) {
            const float ax = limb.x1 - limb.x0;
            const float ay = limb.y1 - limb.y0;
            const float length2 = ax * ax + ay * ay;
            if (length2 < 1.0f)
                continue;
            // A limb ends inside the leaves it carries, never standing bare past them.
            const float t = std::clamp(((x - limb.x0) * ax + (y - limb.y0) * ay) / length2, 0.0f, 0.8f);
            // Each limb bends a little along its length.
            const float bend = 1.5f * t * (1.0f - t) * (edgeNoise.at(float(tree.index) + 0.3f * limb.x1, 4.0f) - 0.5f);
            const float ox = x - limb.x0 - t * ax - bend * ay / std::sqrt(length2);
            const float oy = y - limb.y0 - t * ay + bend * ax / std::sqrt(length2);
            const float off = std::hypot(ox, oy);
            const float half = limb.half0 + (limb.half1 - limb.half0) * t;
            const float here = 1.0f - smoothstep(half - 0.35f, half + 0.35f, off);
            if (here > cover) {
                cover = here;
                *side = std::clamp(ox / std::max(half, 0.4f), -1.0f, 1.0f);
            }
        }
        return cover;
    }

    /** The pale blue of the air in front of the trees, stronger towards the ground. */
    Rgb haze(float y) const
    {
        return mix(Rgb{150.0f, 164.0f, 176.0f}, Rgb{176.0f, 182.0f, 184.0f}, smoothstep(40.0f, treeBase, y));
    }

    Rgb sky(float x, float y) const
    {
        // Deep blue overhead paling to a warm haze at the horizon, and brighter towards the sun
        // beyond the upper left corner.
        const Rgb high{86.0f, 128.0f, 196.0f};
        const Rgb low{206.0f, 210.0f, 206.0f};
        const float sunward = smoothstep(700.0f, 0.0f, std::hypot(x + 150.0f, y + 100.0f));
        Rgb base = mix(high, low, std::pow(smoothstep(-60.0f, treeBase, y), 1.6f));
        base = mix(base, Rgb{222.0f, 220.0f, 208.0f}, 0.35f * sunward);
        // Thin high cloud in broad soft drifts, veiling the blue rather than hiding it; the warp
        // bends the drifts so none runs in a straight line.
        const float warp = 30.0f * (cloudNoise.fractal(x / 150.0f + 5.0f, y / 60.0f, 2) - 0.5f);
        const float drifts = cloudNoise.fractal(x / 260.0f + 0.004f * y, (y + warp) / 34.0f, 5);
        const float cloud = smoothstep(0.4f, 0.8f, drifts) * (0.55f + 0.45f * cloudNoise.fractal(x / 45.0f, y / 20.0f, 3));
        // Higher up the veil is torn into wisps and ripples of its own.
        const float wisps = smoothstep(0.5f, 0.75f, cloudNoise.turnedFractal(x / 30.0f + 0.3f * y / 8.0f, y / 8.0f + 40.0f, 4))
                * (1.0f - smoothstep(18.0f, 40.0f, y));
        base = mix(base, Rgb{226.0f, 228.0f, 230.0f}, std::min(1.0f, 0.5f * cloud + 0.3f * wisps));
        // Low down, just over the trees, the sky is veiled by the haze of the air near the ground.
        return mix(base, Rgb{196.0f, 200.0f, 204.0f}, 0.2f * smoothstep(5.0f, 45.0f, y));
    }

    /** The far land seen between the trunks: a bluish band of woods on the horizon. */
    Rgb farLand(float x, float y) const
    {
        // It rises high enough to fill the gaps under the crowns, so no sky shows between the trunks.
        const float top = horizonY - 30.0f - 8.0f * edgeNoise.fractal(x / 30.0f, 1.5f, 3);
        if (y < top)
            return sky(x, y);
        // Under the canopy the wood is in deep shade: dark undergrowth and far trunks, only
        // a little hazed, so no pale gap opens between the trunks.
        const float leaves = leafNoise.turnedFractal(x / 1.6f + 40.0f, y / 1.6f, 3);
        const float stems = smoothstep(0.55f, 0.8f, grainNoise.at(x / 1.1f, y / 14.0f));
        const Rgb shade = mix(Rgb{24.0f, 32.0f, 26.0f}, Rgb{58.0f, 68.0f, 48.0f}, smoothstep(0.4f, 0.75f, leaves));
        return mix(mix(shade, Rgb{18.0f, 20.0f, 18.0f}, 0.5f * stems), haze(y), 0.05f + 0.06f * leaves);
    }

    /** How much of (x, y) the trunk of `tree` covers, from its foot up to where it divides. */
    float trunkCover(const Tree &tree, float x, float y) const
    {
        if (tree.trunkHalf <= 0.0f || y < tree.forkY - 4.0f || y > tree.foot + 1.0f)
            return 0.0f;
        // Thinner towards the fork, flared at the foot, and never quite straight.
        const float half = tree.trunkHalf * (0.65f + 0.35f * smoothstep(tree.forkY, tree.foot, y))
                + 0.5f * smoothstep(tree.foot - 6.0f, tree.foot, y);
        return 1.0f - smoothstep(half - 0.45f, half + 0.45f, std::abs(x - tree.x - trunkLean(tree, y)));
    }

    /** How far the trunk of `tree` stands off its foot at height y: it leans and bends a little. */
    float trunkLean(const Tree &tree, float y) const
    {
        return 1.8f * (hash01(71, int(tree.x), 0) - 0.5f) * (tree.foot - y) / 20.0f
                + 2.4f * (edgeNoise.at(3.3f * float(tree.index) + 0.5f, y / 16.0f) - 0.5f)
                + 0.6f * (edgeNoise.at(3.3f * float(tree.index) + 40.5f, y / 5.0f) - 0.5f);
    }

    /** `tree` in front of `c` at (x, y): its trunk, the dark inside of its crown, its limbs and
        its clumps of leaves, hazed by the air between. */
    Rgb drawTree(const Tree &tree, float x, float y, Rgb c) const
    {
        const Rgb air = haze(y);
        const float trunk = trunkCover(tree, x, y);
        if (trunk > 0.0f) {
            // Only a narrow edge on the left catches the sun; the rest is in shade, the bark
            // fissured up and down.
            const float off = x - tree.x - trunkLean(tree, y);
            const float side = smoothstep(-0.9f * tree.trunkHalf, 0.0f, off);
            const float fissures = 0.75f + 0.5f * grainNoise.at(x * 2.5f + 7.0f * float(tree.index), y / 2.5f);
            const Rgb litBark{84.0f, 76.0f, 64.0f};
            const Rgb bark = scaled(mix(litBark, Rgb{26.0f, 24.0f, 21.0f}, side), fissures);
            // Beneath the crown the trunk stands in its shade.
            const float under = y < tree.bottom + 6.0f ? 0.6f : 1.0f;
            c = mix(c, mix(scaled(bark, under), air, tree.haze), trunk);
        }
        if (y < tree.top - 4.0f || x < tree.left || x > tree.right)
            return c;
        // The inside of the crown, where little light gets in: dark, with the sky still showing
        // through here and there near its rim.
        const float middle = (tree.top + tree.bottom) / 2.0f;
        const float halfHeight = (tree.bottom - tree.top) / 2.0f;
        const float dx = (x - tree.x) / (0.75f * tree.halfWidth);
        const float dy = (y - middle) / (0.72f * halfHeight);
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r < 1.4f) {
            const float ragged = leafNoise.turnedFractal(x / 2.2f + 3.3f * float(tree.index), y / 2.2f, 3);
            const float inside = 1.0f - r + 0.6f * (ragged - 0.5f);
            const float holes = smoothstep(0.62f, 0.7f, ragged) * (1.0f - smoothstep(0.1f, 0.5f, inside));
            const float cover = smoothstep(0.0f, 0.12f, inside) * (1.0f - holes);
            if (cover > 0.0f) {
                const Rgb dark = lit(tree.leaves, Rgb{0.2f + 0.15f * ragged, 0.24f + 0.15f * ragged, 0.26f});
                c = mix(c, mix(dark, air, tree.haze), cover);
            }
        }
        // The back row's limbs are lost in the haze of its crowns.
        float side = 0.0f;
        const bool back = tree.index < 1000;
        const float bark = back ? 0.0f : branchCover(tree, x, y, &side);
        if (bark > 0.0f) {
            const float light = smoothstep(0.5f, -0.8f, side) * (1.0f - 0.8f * smoothstep(tree.bottom, tree.forkY - 10.0f, y));
            const Rgb wood = mix(Rgb{22.0f, 21.0f, 19.0f}, Rgb{78.0f, 72.0f, 62.0f}, 0.7f * light);
            c = mix(c, mix(wood, air, tree.haze), bark);
        }
        const CrownPoint p = crownAt(tree, x, y);
        // Just outside a front crown's rim bare twigs stand against the sky, thin and crooked.
        if (!back && p.outer > -2.5f && p.outer < 0.5f) {
            const float line = std::abs(leafNoise.turnedFractal(x / 1.4f + 5.1f * float(tree.index), y / 1.4f + 20.0f, 2) - 0.5f);
            const float twig = 0.75f * (1.0f - smoothstep(0.02f, 0.05f, line)) * smoothstep(-2.5f, -0.5f, p.outer);
            c = mix(c, mix(Rgb{34.0f, 33.0f, 29.0f}, air, tree.haze + 0.1f), twig);
        }
        if (p.clump) {
            // Against the sky the rim is a fringe of single leaves, each covering part of a sample,
            // so it fades in; over other leaves a clump covers them fully.
            const float behind = grey(c);
            const float edge = smoothstep(0.0f, 0.25f + 0.5f * smoothstep(90.0f, 140.0f, behind) + 0.6f * tree.haze, p.inside);
            c = mix(c, mix(foliage(tree, x, y, p), air, tree.haze), edge);
        }
        return c;
    }

    /** The row of trees, the hedge at their feet and the verge's weeds at (x, y), with `field`
        the ground seen behind the weeds and `base` where they stand. */
    Rgb treeLine(float x, float y, Rgb field, float base) const
    {
        Rgb c = farLand(x, y);
        // Back row first, so that the front trees cover it.
        for (const Tree &tree : trees) {
            if (x < tree.left - 3.0f || x > tree.right + 3.0f)
                continue;
            c = drawTree(tree, x, y, c);
        }
        // Bushes of a hedge along the trees' feet, each its own height, width and green, rounded
        // on top and lit from the left, with gaps where the hedge has died back.
        const float bushCell = 26.0f;
        const int bushIndex = int(std::floor(x / bushCell));
        const float across = x / bushCell - float(bushIndex) - 0.5f;
        // Stretches of the hedge run taller or lower, lit or shaded, over a few hundred pixels.
        const float stretch = leafNoise.fractal(x / 120.0f + 31.0f, 4.5f, 2);
        const float bushHeight = hash01(131, bushIndex, 0) < 0.12f ? 0.0f
                : (9.0f + 14.0f * hash01(137, bushIndex, 0)) * (0.5f + 1.0f * stretch);
        const float foot = footLine(x);
        // The shrubs' tops are broken by sprays and gaps, not rounded off, and they merge with
        // their neighbours and the trees' bases.
        const float bushTop = foot - bushHeight * (0.55f + 0.45f * std::sqrt(std::max(0.0f, 1.0f - 2.0f * across * across)))
                - 6.0f * (leafNoise.fractal(x / 4.0f, 2.0f + float(bushIndex), 3) - 0.3f)
                - 3.0f * (leafNoise.turnedFractal(x / 0.9f + 11.0f, y / 1.2f, 2) - 0.5f);
        const float hedge = smoothstep(bushTop - 1.0f, bushTop + 1.5f, y);
        if (hedge > 0.0f) {
            const float sprigs = leafNoise.turnedFractal(x / 1.3f, y / 1.3f + 30.0f, 3);
            const Rgb lit = mix(Rgb{56.0f, 70.0f, 36.0f}, Rgb{80.0f, 82.0f, 44.0f}, hash01(139, bushIndex, 0));
            // Under the trees the shrubs are mostly in shade; a few sprays on their left catch light.
            const float sun = 0.9f * smoothstep(0.5f, 0.8f, sprigs) * (1.0f - smoothstep(-0.5f, 0.3f, across))
                    * (1.0f - smoothstep(bushTop + 2.0f, bushTop + 8.0f, y) * 0.8f);
            const Rgb dark = mix(Rgb{16.0f, 22.0f, 16.0f}, Rgb{40.0f, 48.0f, 30.0f},
                                 smoothstep(0.3f, 0.7f, leafNoise.turnedFractal(x / 2.0f + 9.0f, y / 2.0f, 3)));
            const Rgb bushes = scaled(mix(dark, lit, std::clamp(sun * (0.4f + 1.2f * stretch) + 0.2f * (sprigs - 0.5f), 0.0f, 1.0f)),
                                      0.75f + 0.5f * leafNoise.fractal(x / 45.0f + 70.0f, y / 30.0f, 2));
            c = mix(c, mix(bushes, haze(y), 0.07f), hedge);
        }
        // Below the hedge's foot the field shows behind the verge's weeds (where it lies below the horizon).
        if (field.r >= 0.0f)
            c = mix(c, field, smoothstep(foot - 0.5f, foot + 0.5f, y));
        // The grass and weeds of the verge hide the trees' feet and the field's far edge.
        Rgb weeds;
        const float cover = vergeWeeds(x, y, base, &weeds);
        return mix(c, weeds, cover);
    }

    /** Where the verge's grass stands on the field at column x: a little below the hedge's foot. */
    float vergeBase(float x) const
    {
        return std::max(horizonY + 2.5f, footLine(x) + 2.0f + 1.5f * (grassNoise.fractal(x / 7.0f, 3.0f, 2) - 0.5f)
                                                 + 1.5f * (grassNoise.fractal(x / 1.8f, 6.0f, 2) - 0.5f));
    }

    /** The grass and weeds of the verge at (x, y), standing on the field at `base`: how much of the
        place they cover, and in `colour` how they look there. A dense sward along the foot, and on
        it tufts of every height side by side, weeds among them reaching well up into the hedge;
        each tuft a fan of blades, its left side and tips catching the sun, its foot in shade. */
    float vergeWeeds(float x, float y, float base, Rgb *colour) const
    {
        // Lusher and darker in some stretches, dry and pale in others, and in the shade of the
        // trees in some more than others.
        const float dry = smoothstep(0.35f, 0.75f, grassNoise.fractal(x / 40.0f + 8.0f, 2.0f, 2));
        const float sunny = 0.35f + 0.65f * smoothstep(0.3f, 0.7f, grassNoise.fractal(x / 30.0f + 50.0f, 2.0f, 2));
        const float tallStretch = 0.3f + 1.4f * grassNoise.fractal(x / 25.0f + 4.0f, 1.0f, 2);
        float cover = 0.0f;
        float light = 0.0f;
        float parched = dry;
        // The sward.
        const float swardTop = base - 3.0f - 3.0f * grassNoise.fractal(x / 4.0f, 11.0f, 2) - 2.5f * grassNoise.at(x / 0.6f, 13.0f)
                - 1.0f * grassNoise.at(x / 0.25f, 15.0f);
        const float swardFoot = base - 0.5f + 2.0f * (grassNoise.fractal(x / 0.9f, 20.0f, 2) - 0.5f)
                + 1.2f * (grassNoise.at(x / 0.3f, 27.0f) - 0.5f)
                - 1.5f * smoothstep(0.5f, 0.9f, grassNoise.at(x / 0.15f, 31.0f));   // stubble showing between the stems
        if (y < swardFoot + 0.5f) {
            cover = smoothstep(swardTop - 0.5f, swardTop + 0.5f, y) * (1.0f - smoothstep(swardFoot - 0.5f, swardFoot + 0.5f, y));
            const float stems = grassNoise.fractal((x + 0.3f * (y - base)) / 0.35f, y / 2.5f, 2);
            light = (0.1f + 0.5f * stems * stems) * (1.0f - 0.7f * smoothstep(swardTop, swardFoot, y));
        }
        // The tufts, the tallest drawn first, behind the others.
        for (int layer = 2; layer >= 0; --layer) {
            const float cell = 1.6f + 1.5f * float(layer);
            const quint32 seed = 601 + 10 * quint32(layer);
            const int nearest = int(std::floor(x / cell));
            for (int i = nearest - 1; i <= nearest + 1; ++i) {
                const float centre = (float(i) + hash01(seed, i, 0)) * cell;
                const float width = cell * (0.6f + 0.7f * hash01(seed + 1, i, 0));
                const float dx = (x - centre) / width;
                if (std::abs(dx) >= 1.0f || hash01(seed + 4, i, 0) < 0.2f * float(layer))
                    continue;
                const float tall = hash01(seed + 2, i, 0);
                const float height = (2.5f + 2.0f * float(layer) + (3.0f + 3.5f * float(layer)) * tall * tall) * tallStretch
                        * (0.6f + 0.8f * grassNoise.at(x / 3.0f + 70.0f, float(layer)));
                const float foot = base - 1.3f + 2.4f * hash01(seed + 3, i, 0) - 1.0f * dx * dx;
                const float up = (foot - y) / height;   // 0 at its foot, 1 at its top
                if (up < 0.0f || up > 1.0f)
                    continue;
                // Blades fan out from the foot and part towards the top, so the sky or the hedge
                // shows between their tips.
                const float fan = (x - centre) / (0.25f + up * width);
                const float blades = grassNoise.at(fan * 5.5f + 17.0f * float(i), float(layer) * 5.0f + 0.3f * up);
                // The outline is squared off, not drawn to a point, and its top frayed blade by blade.
                const float outline = 1.0f - dx * dx * dx * dx;
                const float here = smoothstep(0.3f + 0.4f * up, 0.36f + 0.4f * up, blades)
                        * smoothstep(up - 0.25f, up + 0.05f, outline);
                if (here <= 0.0f)
                    continue;
                // Most of a tuft is in the shade of its neighbours and the hedge; only a few
                // tufts carry stems or seed heads that catch the sun, and those only thinly.
                const float heads = hash01(seed + 6, i, 0) > 0.72f ? smoothstep(0.6f, 0.9f, up) * smoothstep(0.8f, 0.9f, blades) : 0.0f;
                const float lit = (0.25f + 0.45f * smoothstep(0.5f, -0.6f, dx)) * smoothstep(0.0f, 0.9f, up)
                        * (0.5f + 0.5f * blades) * (0.6f + 0.8f * hash01(seed + 7, i, 0)) + 0.7f * heads;
                cover = cover + (1.0f - cover) * here;
                light = light + (lit - light) * here;
                parched = parched + (std::clamp(dry + 0.6f * (hash01(seed + 5, i, 0) - 0.5f), 0.0f, 1.0f) - parched) * here;
            }
        }
        // Dark at the foot and through the mass, in blotches of its own greens and browns.
        const float blotch = smoothstep(0.25f, 0.75f, grassNoise.fractal(x / 2.5f + 30.0f, y / 2.0f, 2));
        const Rgb green = mix(Rgb{50.0f, 66.0f, 34.0f}, Rgb{70.0f, 78.0f, 40.0f}, blotch);
        const Rgb withered{96.0f, 86.0f, 58.0f};
        const Rgb shade = mix(Rgb{16.0f, 21.0f, 15.0f}, Rgb{30.0f, 32.0f, 22.0f}, blotch);
        const Rgb blades = mix(green, withered, 0.8f * parched);
        *colour = mix(mix(shade, scaled(blades, 1.15f), std::clamp(0.08f + 1.1f * light * sunny, 0.0f, 1.0f)), haze(y), 0.06f);
        return cover;
    }

    // ---- the ground ----------------------------------------------------------------------

    /** Where a ray meets the ground: its place on the plane and a sample's footprint there. */
    struct View {
        float groundX, groundZ;
        float lateralFootprint;   // ground units one sample spans across
        float footprint;          // … and its mean span, across and in depth
        float furrowFootprint;    // … and across the furrows
    };

    /** How much of a texture of `size` ground units survives at a footprint of `footprint` units a pixel. */
    static float resolved(float size, float footprint) { return smoothstep(1.2f, 6.0f, size / footprint); }

    static Detail detailAt(const View &v)
    {
        // The furrows fade out over a long stretch of depth, so their relief softens gradually.
        return {smoothstep(0.9f, 7.0f, furrowPitch / v.furrowFootprint), resolved(clod, v.footprint),
                resolved(crumb, v.footprint), resolved(0.06f, v.footprint),
                // A sample spans more ground in depth than across; relief finer than that span
                // would flicker from one row to the next in short streaks.
                resolved(crumb, v.footprint * v.footprint / v.lateralFootprint)};
    }

    /** The edge between furrow slice `k` and the next: slices of uneven width, each wandering a
        little with depth as a plough does. */
    float furrowBoundary(int k, float z) const
    {
        return float(k) * furrowPitch + 0.7f * furrowPitch * (hash01(19, k, 0) - 0.5f)
                + 0.3f * furrowPitch * (2.0f * furrowNoise.at(float(k) * 7.3f, z * 0.35f) - 1.0f);
    }

    /** How far the plough's line swung sideways by depth z: the furrows bend gently together. */
    float furrowBend(float z) const { return 1.2f * (furrowNoise.at(z * 0.09f, 91.0f) - 0.5f); }

    /** The turned slice under (x, z): its index and how far across it (0..1) the place lies. */
    std::pair<int, float> furrowSlice(float x, float z) const
    {
        const float u = x + furrowSkew * z + furrowBend(z);
        int k = int(std::floor(u / furrowPitch));
        float left = furrowBoundary(k, z);
        float right = furrowBoundary(k + 1, z);
        if (u < left) {
            --k;
            right = left;
            left = furrowBoundary(k, z);
        } else if (u >= right) {
            ++k;
            left = right;
            right = furrowBoundary(k + 1, z);
        }
        return {k, (u - left) / (right - left)};
    }

    /** Turned slice `k` across: a broad face tilted up towards the sun, then a steep fall on the
        right; each slice has its crest in its own place and falls at its own steepness. */
    static float sliceProfile(int k, float t, float wander = 0.0f, float slab = 0.0f)
    {
        const float crest = std::clamp(0.5f + 0.32f * hash01(29, k, 0) + wander, 0.35f, 0.9f);
        if (t < crest) {
            // Rounded where the slice crumbled, a flat tilted face where it lies as cut.
            const float s = 1.0f - t / crest;
            return 1.0f - s * s + slab * (s * s - s);
        }
        return 1.0f - std::pow((t - crest) / (1.0f - crest), 1.6f + 0.7f * hash01(31, k, 0));
    }

    /** The lumps of one size of clod at (x, z): broken, angular lumps, each of its own size, its
        top a ridge of two flat faces tilted its own way, its sides falling steeply to the soil,
        and split here and there by a crack. */
    float clods(quint32 seed, float size, float presence, float x, float z, float *crease, float *tone = nullptr) const
    {
        // The scatter is bent by noise at two sizes, so no two clods share an outline and no row lines up.
        const float warpX = 0.7f * (clodNoise.fractal(x / size * 0.6f + float(seed), z / size * 0.6f, 2) - 0.5f);
        const float warpZ = 0.7f * (clodNoise.fractal(x / size * 0.6f, z / size * 0.6f + float(seed), 2) - 0.5f);
        // … and bent again at a finer size, so the border between two clods, where they broke
        // apart, is never a straight cut.
        const float kinkX = 0.2f * (clodNoise.at(x / size * 2.7f + 50.0f + float(seed), z / size * 2.7f) - 0.5f);
        const float kinkZ = 0.2f * (clodNoise.at(x / size * 2.7f, z / size * 2.7f + 70.0f + float(seed)) - 0.5f);
        const Nearest cell = nearestPoint(seed, x / size + warpX + kinkX, z / size + warpZ + kinkZ);
        // Where clods grow fewer, each one is sunk lower into the soil until it is gone, rather
        // than cut off where the count changes.
        const float chance = hash01(seed + 2, cell.cellX, cell.cellY);
        if (chance >= presence)
            return 0.0f;
        const float kept = smoothstep(chance, chance + 0.15f, presence);
        // 0 at the clod's middle, 1 on the border with its neighbour; it breaks off well short
        // of that, each clod at its own size, so loose earth shows between clods.
        const float rim = 0.35f + 0.55f * hash01(seed + 6, cell.cellX, cell.cellY);
        // Its outline is ragged where crumbs broke off its edge.
        const float ragged = 0.3f * (clodNoise.at(x / size * 6.0f + float(seed), z / size * 6.0f + 30.0f) - 0.5f);
        const float out = 2.0f * cell.first / (cell.first + cell.second) / rim * (1.0f + ragged);
        if (out >= 1.0f) {
            if (crease)
                *crease = std::max(*crease, kept * smoothstep(1.3f, 1.0f, out));
            return 0.0f;
        }
        // A lump rounded over its whole width, falling more steeply only near its foot: a clod is
        // broader than it is high, neither a cone nor a pillar.
        const float wall = std::pow(std::max(0.0f, 1.0f - out * out), 0.8f);
        const float dome = std::sqrt(std::max(0.0f, 1.0f - out * out));
        // A low ridge across its top, tilted its own way.
        const float tiltX = 2.0f * hash01(seed + 3, cell.cellX, cell.cellY) - 1.0f;
        const float tiltZ = 2.0f * hash01(seed + 4, cell.cellX, cell.cellY) - 1.0f;
        const float turn = 6.283f * hash01(seed + 7, cell.cellX, cell.cellY);
        const float ridge = -std::abs(std::cos(turn) * cell.dx + std::sin(turn) * cell.dy);
        // Lumpy all over, at two sizes, so its faces are never flat planes.
        const float rough = clodNoise.at(x / size * 3.0f + float(seed), z / size * 3.0f) - 0.5f
                + 0.5f * (clodNoise.at(x / size * 7.0f, z / size * 7.0f + float(seed)) - 0.5f);
        const float top = 0.55f + 0.35f * hash01(seed + 5, cell.cellX, cell.cellY) + 0.28f * (tiltX * cell.dx + tiltZ * cell.dy)
                + 0.05f * ridge + 0.22f * dome + 0.3f * rough;
        if (tone)
            *tone = hash01(seed + 12, cell.cellX, cell.cellY);
        // The soil right round a clod's foot lies in its shade from the sky.
        if (crease)
            *crease = std::max(*crease, kept * smoothstep(0.8f, 1.0f, out));
        // Its height goes with its width, so a narrow clod is a low one, never a pillar.
        // Its sides are steep but never sheer: their foot slopes out a little into the loose
        // earth, so no side stands as a straight upright edge against what lies behind.
        float height = 0.22f * size * rim * std::max(0.05f, top) * std::min(std::sqrt(wall), 2.0f * (1.0f - out));
        // Some dry clods are cracked: a thin line wandering across it, each its own way.
        if (crease && hash01(seed + 10, cell.cellX, cell.cellY) > 0.65f) {
            const float along = 0.8f * float(cell.cellX) + 3.1f * hash01(seed + 11, cell.cellX, cell.cellY);
            const float wander = clodNoise.fractal(x / size * 2.2f + along, z / size * 2.2f + 1.7f * float(cell.cellY), 2);
            const float crack = 1.0f - smoothstep(0.0f, 0.035f, std::abs(wander - 0.5f));
            height *= 1.0f - 0.3f * crack * wall;
            *crease = std::max(*crease, 0.7f * kept * crack * wall);
        }
        return kept * height;
    }

    /** The stone nearest to lying under (x, z), if any. */
    struct Stone {
        float inside = -1.0f;   // 1 at its middle, 0 on its outline, below 0 outside
        float size = 0.0f;      // its mean radius in ground units
        float centreX = 0.0f, centreZ = 0.0f;
        float dx = 0.0f, dz = 0.0f;   // from its middle to the place, in its radii
        int kind = 0;
        int seed = 0;
    };

    /** Every cell nearby is asked, each stone as far out as its outline reaches, so a stone and
        the soil about it are never cut off where its cell meets the next. Most stones are small,
        a few are larger; each outline is irregular: lobed, or broken off straight on a side or two. */
    Stone stoneInside(float x, float z) const
    {
        const float u = x / stoneCell;
        const float w = z / stoneCell;
        const int iu = int(std::floor(u));
        const int iw = int(std::floor(w));
        Stone best;
        for (int j = iw - 1; j <= iw + 1; ++j) {
            for (int i = iu - 1; i <= iu + 1; ++i) {
                if (hash01(89, i, j) < 0.62f)
                    continue;
                const float dx = u - (float(i) + hash01(83, i, j));
                const float dy = w - (float(j) + hash01(84, i, j));
                const float grown = hash01(97, i, j);
                const float size = (0.014f + 0.075f * grown * grown) / stoneCell;
                // The outline reaches at most 1.45 radii out along its long side; the soil about
                // it is touched out to half as far again.
                if (std::abs(dx) > 2.3f * size || std::abs(dy) > 2.3f * size)
                    continue;
                const float angle = 6.283f * hash01(103, i, j);
                const float stretch = 1.0f + 0.35f * hash01(107, i, j);
                const float along = (dx * std::cos(angle) + dy * std::sin(angle)) / stretch;
                const float across = -dx * std::sin(angle) + dy * std::cos(angle);
                const float direction = std::atan2(across, along);
                // Lobes of three sizes round the outline, each stone its own, and a finer wobble.
                const float lobes = 0.1f * hash01(109, i, j) * std::cos(2.0f * direction + 6.283f * hash01(110, i, j))
                        + 0.08f * hash01(111, i, j) * std::cos(3.0f * direction + 6.283f * hash01(112, i, j))
                        + 0.05f * std::cos(5.0f * direction + 6.283f * hash01(113, i, j));
                const float outline = size * (0.95f + lobes + 0.12f * (stoneNoise.at(std::cos(direction) * 1.3f + 7.0f * float(i),
                                                                                      std::sin(direction) * 1.3f + 7.0f * float(j)) - 0.5f));
                float inside = 1.0f - std::hypot(along, across) / outline;
                // A broken stone has a side or two split off flat, the corners only a little worn.
                const float breaks = hash01(114, i, j);
                for (int cut = 0; cut < 2; ++cut) {
                    if (breaks < 0.35f + 0.3f * float(cut))
                        continue;
                    const float normal = 6.283f * hash01(115 + cut, i, j);
                    const float reach = size * (0.55f + 0.3f * hash01(117 + cut, i, j));
                    const float plane = 1.0f - (dx * std::cos(normal) + dy * std::sin(normal)) / reach;
                    inside = std::min(inside, plane) - 0.04f * smoothstep(0.1f, 0.0f, std::abs(inside - plane));
                }
                if (inside > best.inside) {
                    best.inside = inside;
                    best.size = size * stoneCell;
                    best.centreX = (float(i) + hash01(83, i, j)) * stoneCell;
                    best.centreZ = (float(j) + hash01(84, i, j)) * stoneCell;
                    best.dx = dx / size;
                    best.dz = dy / size;
                    best.kind = int(hash01(91, i, j) * float(std::size(stoneColours)));
                    best.seed = i * 7919 + j;
                }
            }
        }
        return best;
    }

    /** How high turned slice `k` stands at depth z: each its own height, and here and there
        broken down and slumped. */
    float sliceHeight(int k, float z) const
    {
        const float slumped = 0.2f + 0.8f * smoothstep(0.15f, 0.55f, furrowNoise.at(float(k) * 5.7f + 80.0f, z * 1.3f));
        return furrowPitch * (0.14f + 0.38f * hash01(13, k, 0))
                * (0.6f + 0.7f * furrowNoise.at(float(k) * 3.1f + 40.0f, z * 0.8f)) * slumped;
    }

    /** How high the furrows stand at (x, z), from 1 down to a little: the last furrows before the
        headland were turned shallower as the plough lifted, so the ridges sink away into it
        rather than ending at full height; where the verge hides the headland, they sink away
        before the verge's foot instead. */
    float furrowsLifting(float x, float z) const
    {
        if (z <= 15.0f)
            return 1.0f;
        const float seenTo = focal / std::max(1.0f, vergeBase(vanishX + focal * x / z) - horizonY);
        const float edge = std::min(headland(x), seenTo);
        return 0.1f + 0.9f * smoothstep(0.0f, 0.55f * edge, edge - z);
    }

    /** The turned slice's own body at (x, z), without the clods and crumbs lying on it: its
        height; `r` gets the slice, where across it the place lies, and the cracks between blocks. */
    float sliceBody(float x, float z, const Detail &detail, bool fine, Relief &r) const
    {
        const auto [k, across] = furrowSlice(x, z);
        r.slice = k;
        // Where its clods can be drawn, its crest wanders from side to side along it.
        const float wander = detail.clods * 0.24f * (furrowNoise.fractal(float(k) * 9.1f + 500.0f, z / 0.22f, 2) - 0.5f);
        // Stretches of it lie as a flat, tilted slab as the plough cut it, others crumbled round.
        const float slab = 0.85f * smoothstep(0.3f, 0.7f, furrowNoise.fractal(float(k) * 4.3f + 700.0f, z / 0.5f, 2));
        r.crest = sliceProfile(k, across, wander, slab);
        // A turned slice is broken and lumpy along its length, not a smooth tube: it lies in
        // blocks, each its own length and height, with a crack across between one and the next.
        float blocks = 1.0f;
        if (detail.clods > 0.0f) {
            const float blockLength = furrowPitch * (1.3f + 1.8f * hash01(43, k, 0));
            // The cracks come at uneven intervals, not in a rhythm: the blocks' lengths wander.
            const float along = (z + 0.06f * (clodNoise.fractal(x / 0.05f + 3.0f * float(k), z / 0.05f, 2) - 0.5f)) / blockLength
                    + 1.1f * (furrowNoise.fractal(float(k) * 6.1f + 900.0f, z / (1.7f * blockLength), 2) - 0.5f) + hash01(47, k, 0);
            const int block = int(std::floor(along));
            const float within = along - float(block);
            const float end = std::min(within, 1.0f - within) * blockLength / furrowPitch;
            const float crack = 1.0f - smoothstep(0.0f, 0.1f, end);
            // Each block stands its own height, meeting the next halfway across the crack.
            const float own = 0.75f + 0.45f * hash01(53, k, block);
            const float next = 0.75f + 0.45f * hash01(53, k, within < 0.5f ? block - 1 : block + 1);
            const float stands = own + 0.5f * (next - own) * (1.0f - smoothstep(0.0f, 0.5f, end));
            blocks = 1.0f + detail.clods * (stands * (1.0f - 0.35f * crack * r.crest) - 1.0f);
            if (fine)
                r.crease = std::max(r.crease, 0.6f * crack * r.crest);
        }
        const float broken = detail.clods * (clodNoise.fractal(x / 0.1f + 11.0f * float(k), z / 0.16f, 3) - 0.5f);
        const float lifting = furrowsLifting(x, z);
        return sliceHeight(k, z) * r.crest * blocks * (1.0f + 0.5f * broken) * detail.furrows * lifting;
    }

    /** The ground's relief at (x, z) as far as `detail` resolves it; crumbs only when `fine`. */
    Relief reliefAt(float x, float z, const Detail &detail, bool fine) const
    {
        Relief r{};
        r.clodTone = 0.5f;
        r.height = sliceBody(x, z, detail, fine, r);
        const int k = r.slice;
        // Clods of three sizes lie on the slices: fewer on the cut face, many on its crumbled
        // top; how many, and which sizes, changes from place to place across the field.
        const float top = smoothstep(0.45f, 0.8f, r.crest);
        // The open furrow's floor is loose: crumbs and clods fallen from the slices lie there too.
        const float floor = 0.6f * (1.0f - smoothstep(0.04f, 0.22f, r.crest));
        float lumps = 0.0f;
        // Far off, where no clod is resolved, none is computed.
        if (detail.clods > 0.0f) {
            const float cloddy = soilNoise.fractal(x * 0.6f + 20.0f, z * 0.4f, 3);
            float bigTone = 0.5f;
            float smallTone = 0.5f;
            lumps = detail.clods * clods(211, bigClod, (0.05f + 0.5f * top) * 2.0f * cloddy, x, z,
                                         fine ? &r.crease : nullptr, &bigTone);
            const float small = detail.clods * clods(223, clod, (0.2f + 0.5f * std::max(top, floor)) * 2.0f * (1.0f - cloddy), x,
                                                     z, fine ? &r.crease : nullptr, &smallTone);
            // Where a small clod and a big one meet, their shades blend over a narrow seam.
            r.clodTone = bigTone + (smallTone - bigTone) * smoothstep(-0.002f, 0.002f, small - lumps);
            lumps = std::max(lumps, small);
            r.onClod = detail.clods * smoothstep(0.002f, 0.008f, lumps);
        }
        // Where the furrows are no longer resolved, a pixel sees cut faces and crests mixed.
        r.smooth = 0.55f + ((1.0f - top) * (1.0f - floor / 0.6f) - 0.55f) * detail.furrows;
        if (fine && detail.crumbs > 0.0f) {
            if (detail.crumbRelief > 0.0f)
                lumps = std::max(lumps, 0.9f * detail.crumbRelief * clods(227, crumb, 0.4f + 0.35f * top, x, z, nullptr));
            // The loose earth between the clods is itself a rubble of crumbs, coarser on some
            // slices than on others, and less of it on the cut faces.
            const float rubble = 0.008f + 0.006f * hash01(59, k, 0);
            r.grit = detail.crumbs * (clodNoise.fractal(x / rubble, z / rubble + 5.0f * float(k), 3) - 0.5f);
            r.height += (0.0024f + 0.0032f * (1.0f - r.smooth)) * (r.grit + 0.5f * detail.crumbs) * detail.crumbRelief;
        }
        r.crease *= detail.clods;
        // Stones lie half sunk in the loose earth, tilted as the soil under them slopes and each
        // its own way besides: the clods keep clear of them, and a little soil is heaped about
        // their foot, over their lower edge, keeping its crumbs.
        const Stone stone = detail.stones > 0.0f ? stoneInside(x, z) : Stone{};
        r.height += lumps * (1.0f - detail.stones * smoothstep(-0.35f, 0.0f, stone.inside));
        if (stone.inside > -0.5f) {
            const float size = stone.size;
            r.height += detail.stones * size * (0.12f + 0.1f * stoneNoise.at(x / (0.4f * size), z / (0.4f * size) + 3.0f))
                    * smoothstep(-0.45f, -0.05f, stone.inside) * smoothstep(0.15f, -0.05f, stone.inside);
            // The bed it lies in: the slice's body at its middle, and as it slopes there.
            Relief scratch{};
            const float step = std::max(size, 0.02f);
            const float bed = sliceBody(stone.centreX, stone.centreZ, detail, false, scratch);
            const float bedX = std::clamp((sliceBody(stone.centreX + step, stone.centreZ, detail, false, scratch) - bed) / step, -0.8f, 0.8f);
            const float bedZ = std::clamp((sliceBody(stone.centreX, stone.centreZ + step, detail, false, scratch) - bed) / step, -0.8f, 0.8f);
            const float seed = float(stone.seed % 977);
            const float tiltX = 0.7f * bedX + 0.45f * (hash01(241, stone.seed, 1) - 0.5f);
            const float tiltZ = 0.7f * bedZ + 0.45f * (hash01(241, stone.seed, 2) - 0.5f);
            const float base = bed + (tiltX * stone.dx + tiltZ * stone.dz) * size;
            // Lumpy rather than domed: rounded off at its edges, its top knobbly at two sizes and
            // broken into a few faces, each tilted its own way; some stand high, most lie low and
            // show only their top above the soil.
            const float round = std::sqrt(std::max(0.0f, stone.inside * (2.0f - stone.inside)));
            const float knobs = stoneNoise.fractal(x / (0.5f * size) + seed, z / (0.5f * size), 2) - 0.5f;
            const float pits = stoneNoise.at(x / (0.15f * size), z / (0.15f * size) + seed) - 0.5f;
            const Nearest facet = nearestPoint(233 + quint32(stone.seed), x / (0.6f * size), z / (0.6f * size));
            const float faceX = 2.0f * hash01(239, facet.cellX, facet.cellY) - 1.0f;
            const float faceZ = 2.0f * hash01(243, facet.cellX, facet.cellY) - 1.0f;
            const float faces = (0.18f * (faceX * facet.dx + faceZ * facet.dy) - 0.05f * facet.first)
                    * smoothstep(0.0f, 0.12f, facet.second - facet.first);
            const float tall = 0.6f + 0.5f * hash01(245, stone.seed, 0);
            const float sunk = 0.08f + 0.2f * hash01(247, stone.seed, 0);
            const float lump = tall * round * (1.0f + 0.5f * knobs) + 0.5f * faces * round + 0.04f * pits * round;
            const float top = base + size * (lump - sunk) * detail.stones;
            if (top > r.height) {
                r.stone = smoothstep(0.0f, 0.002f, top - r.height) * detail.stones;
                r.height = top;
                r.stoneKind = stone.kind;
                r.stoneSeed = stone.seed;
                r.stoneRise = std::clamp(round, 0.0f, 1.0f);
            }
            // Only the soil tight against its foot is shaded from the sky.
            r.nearStone = smoothstep(-0.12f, 0.0f, stone.inside) * detail.stones * (1.0f - r.stone);
        }
        return r;
    }

    /** How much of the sunlight reaches the ground at (x, z) past the relief between it and the sun. */
    float sunlight(float x, float z, float ground, const Detail &detail) const
    {
        float shade = 0.0f;
        const float norm = std::hypot(sunX, sunZ);
        // The march starts a little above the surface, so a steep face does not shade itself in
        // stripes from one row of pixels to the next.
        constexpr float lift = 0.004f;
        for (int step = 1; step <= 15; ++step) {
            const float reach = 0.008f + 0.022f * float(step - 1);
            const float above = reliefAt(x + sunX / norm * reach, z + sunZ / norm * reach, detail, false).height
                    - ground - lift - reach * sunRise;
            shade = std::max(shade, smoothstep(0.0f, 0.005f, above));
            if (shade >= 1.0f)
                break;
        }
        return 1.0f - shade;
    }

    /** A bit of straw left by the harvest at (x, z), short and lying along the furrows as the
        plough left it, half pressed into the soil: how much of the pixel it covers, how much of
        the soil beside it lies in its shadow, and how pale it has weathered. */
    struct Straw {
        float cover, shadow, shade;
    };

    Straw strawAt(float x, float z, float footprint) const
    {
        const Nearest cell = nearestPoint(131, x / strawCell, z / strawCell);
        if (hash01(137, cell.cellX, cell.cellY) < 0.8f)
            return {0.0f, 0.0f, 0.0f};
        // Mostly along the furrows, some lying any way.
        const float loose = hash01(139, cell.cellX, cell.cellY);
        const float angle = std::atan2(1.0f, -furrowSkew) + (loose > 0.7f ? 3.0f : 0.8f) * (loose - 0.5f);
        const float half = (0.015f + 0.035f * hash01(149, cell.cellX, cell.cellY)) / strawCell;
        // Bent a little, each its own way.
        const float bend = 2.5f * (hash01(151, cell.cellX, cell.cellY) - 0.5f) / half;
        constexpr float thickness = 0.0035f;
        auto cover = [&](float dx, float dy) {
            const float along = dx * std::cos(angle) + dy * std::sin(angle);
            const float across = -dx * std::sin(angle) + dy * std::cos(angle) - bend * along * along;
            const float off = std::hypot(std::max(0.0f, std::abs(along) - half), across) * strawCell;
            // Stretches of it lie under the soil, so it comes and goes along its length.
            const float buried = smoothstep(0.4f, 0.55f, clodNoise.at(along * strawCell / 0.01f + 7.0f * float(cell.cellX),
                                                                      float(cell.cellY) + 0.5f));
            // A straw thinner than a pixel still shows, paler, as a share of it.
            const float spread = std::max(footprint, thickness);
            return (1.0f - smoothstep(0.3f * spread, spread, off)) * thickness / spread * (1.0f - buried);
        };
        // Its shadow falls on the soil away from the sun, a straw's width over.
        const float shadow = cover(cell.dx - 1.5f * thickness / strawCell, cell.dy);
        return {cover(cell.dx, cell.dy), 0.6f * shadow, hash01(157, cell.cellX, cell.cellY)};
    }

    /** The broad patch of soil that (x, z) lies in, from 0 to 1: it sets the soil's hue and how
        damp the patch still is. */
    float soilPatch(float x, float z) const { return soilNoise.fractal(x * 0.12f + 50.0f, z * 0.08f, 3); }

    /** The colour of the bare earth: the cut faces damp and dark, crests and clod tops dried paler,
        in patches of wetter and drier, redder (`patch` near 0) and greyer (near 1) soil. */
    Rgb earth(float x, float z, float patch, const Relief &r, const Detail &detail) const
    {
        const float patches = soilNoise.fractal(x * 0.35f, z * 0.25f + 3.0f, 4);
        // A broad damp hollow in the near field, left of the middle, where the last rain still lies.
        const float hollow = 1.0f - smoothstep(0.6f, 1.1f, std::hypot((x + 0.35f) / 1.4f, (z - 2.3f) / 1.0f)
                                                        + 0.3f * (soilNoise.fractal(x * 1.5f, z * 1.5f, 3) - 0.5f));
        float dryness = std::clamp(0.45f + 1.6f * (patches - 0.5f) + 0.35f * (r.crest - 0.5f) * detail.furrows
                                                 - 0.4f * r.smooth - 0.3f * r.crease - 0.35f * hollow,
                                         0.0f, 1.0f);
        // Strips along the furrows, a few slices wide, turned wetter or drier, stay visible far back.
        const float u = x + furrowSkew * z + furrowBend(z);
        const float strips = furrowNoise.fractal(u / 1.1f + 200.0f, z * 0.05f, 2);
        dryness = std::clamp(dryness + 0.5f * (strips - 0.5f), 0.0f, 1.0f);
        Rgb damp = mix(Rgb{64.0f, 48.0f, 37.0f}, Rgb{56.0f, 48.0f, 42.0f}, patch);
        Rgb dry = mix(Rgb{124.0f, 98.0f, 74.0f}, Rgb{116.0f, 104.0f, 90.0f}, patch);
        // The soil is not one brown: patches of rusty clay, of dark humus and of ash-grey silt
        // drift through it, each about as light as the rest.
        const float hue = soilNoise.fractal(x * 0.5f + 90.0f, z * 0.3f + 40.0f, 3);
        const float rusty = smoothstep(0.55f, 0.7f, hue);
        const float ashen = smoothstep(0.45f, 0.3f, hue);
        damp = mix(mix(damp, Rgb{68.0f, 46.0f, 35.0f}, 0.35f * rusty), Rgb{54.0f, 50.0f, 46.0f}, 0.8f * ashen);
        dry = mix(mix(dry, Rgb{128.0f, 94.0f, 70.0f}, 0.35f * rusty), Rgb{112.0f, 106.0f, 98.0f}, 0.8f * ashen);
        const float humus = smoothstep(0.6f, 0.75f, soilNoise.fractal(x * 1.3f + 7.0f, z * 0.9f + 61.0f, 2));
        Rgb c = mix(damp, dry, dryness * (1.0f - 0.5f * humus));
        // Grains of sand and flecks of chalk where a pixel is small enough to see them.
        const float grainScale = 0.006f;
        const float grains = resolved(grainScale, detail.crumbs > 0.0f ? 0.004f : 0.02f);
        const float grain = hash01(151, int(std::floor(x / grainScale)), int(std::floor(z / grainScale)));
        return scaled(c, 1.0f + 0.18f * grains * (grain - 0.5f));
    }

    /** How far (in depth) the ploughed land reaches at lateral place x: an uneven headland line. */
    float headland(float x) const
    {
        // Long tongues where the plough turned late, and bays where it turned early.
        return 39.0f + 26.0f * (edgeNoise.fractal(x / 12.0f, 0.5f, 3) - 0.5f)
                + 12.0f * (edgeNoise.fractal(x / 2.5f, 4.5f, 2) - 0.5f)
                // … and the last turns wander by a few pixels, with no ruled seam against the stubble.
                + 24.0f * (edgeNoise.fractal(x / 1.4f, 9.5f, 2) - 0.5f) + 12.0f * (edgeNoise.at(x / 0.35f, 13.5f) - 0.5f);
    }

    /** The ground's height at (x, z): the ploughed relief up to the headland, then a strip of
        trodden earth with a few clods thrown over from the last furrow, then flat stubble. */
    float groundHeight(float x, float z, const Detail &detail, float edge) const
    {
        if (z < edge)
            return reliefAt(x, z, detail, false).height;
        const float thrown = 0.3f * (1.0f - smoothstep(0.0f, 1.5f, z - edge));
        if (thrown <= 0.0f)
            return 0.0f;
        return detail.clods * clods(223, clod, thrown, x, z, nullptr);
    }

    /** The depth at which the ray through picture row `dirY`, column `dirX` (both divided by the
        focal length) first meets the ground: marched down through the layer the relief fills, one
        small drop in height a step, then narrowed by halving. */
    float groundHit(float dirX, float dirY, const Detail &detail) const
    {
        constexpr float layer = 0.19f;   // the highest clod on a crest stays below this
        const float nearest = (1.0f - layer) / dirY;
        const float farthest = 1.0f / dirY;
        // Steps short enough not to pass through the side of a clod where clods are resolved;
        // farther off, where they are not, fewer do.
        const int steps = detail.clods < 0.05f ? 24 : std::clamp(int((farthest - nearest) / 0.016f), 24, 60);
        const float edge = headland(dirX * farthest);
        auto below = [&](float z) { return 1.0f - dirY * z <= groundHeight(dirX * z, z, detail, edge); };
        float before = nearest;
        for (int step = 1; step <= steps; ++step) {
            const float z = nearest + (farthest - nearest) * float(step) / float(steps);
            if (below(z)) {
                float after = z;
                for (int half = 0; half < 6; ++half) {
                    const float middle = 0.5f * (before + after);
                    if (below(middle))
                        after = middle;
                    else
                        before = middle;
                }
                return after;
            }
            before = z;
        }
        return farthest;
    }

    /** Where the ray through picture column x meets the ground at depth z, and a sample's footprint there. */
    static View viewAtDepth(float x, float z)
    {
        const float lateral = z / (focal * scale);
        const float depth = z * z / (focal * scale);
        const float groundX = (x - vanishX) * z / focal;
        // A sample spans the furrows both across and, as they run at a slant, in depth.
        const float acrossFurrows = std::hypot(lateral, depth * (groundX / z + furrowSkew));
        return {groundX, z, lateral, std::sqrt(lateral * depth), acrossFurrows};
    }

    /** Light falling on a surface with slopes (slopeX, slopeZ): how much of the sun it faces. */
    static float facingSun(float slopeX, float slopeZ)
    {
        const float norm = std::hypot(sunX, sunZ);
        const float toSun = (-slopeX * sunX / norm - slopeZ * sunZ / norm) * std::cos(std::atan(sunRise))
                + std::sin(std::atan(sunRise));
        return std::max(0.0f, toSun / std::sqrt(slopeX * slopeX + slopeZ * slopeZ + 1.0f));
    }

    /** How much more or less of the sky a surface with slopes (slopeX, slopeZ) sees than flat
        ground: the sky is brightest high up on the sun's side, so in the shade every crumb and
        clod still shows by the faces it turns to that brighter part or away from it. */
    static float skyFacing(float slopeX, float slopeZ)
    {
        constexpr float skyX = -0.45f;
        constexpr float skyZ = -0.2f;
        const float norm = std::sqrt(skyX * skyX + 1.0f + skyZ * skyZ);
        const float toSky = (1.0f - slopeX * skyX - slopeZ * skyZ) / std::sqrt(slopeX * slopeX + slopeZ * slopeZ + 1.0f) / norm;
        return 1.0f + 0.3f * (toSky - 1.0f / norm);
    }

    /** Flecks of the soil's own texture, from sand grains to crumbs, each size as far as a pixel
        still resolves it, so that the far soil keeps the coarser ones. */
    float soilGrain(float x, float z, float footprint) const
    {
        float grain = 0.0f;
        float size = 0.004f;
        for (int octave = 0; octave < 5; ++octave) {
            const float seen = resolved(size, footprint);
            if (seen > 0.0f)
                grain += seen * (grainNoise.at(x / size + 13.0f * float(octave), z / size) - 0.5f);
            size *= 2.1f;
        }
        return grain;
    }

    /** Soil of colour `c` in a patch of a field drying unevenly (`moisture`, from soilPatch):
        darker and richer where it is still damp, greyer (as light) where it has dried. */
    static Rgb weathered(Rgb c, float moisture)
    {
        const Rgb damp = mix(c, lit(c, Rgb{0.62f, 0.6f, 0.58f}), smoothstep(0.5f, 0.7f, moisture));
        const float dried = smoothstep(0.45f, 0.28f, moisture);
        const Rgb pale = scaled(damp, 1.0f + 0.12f * dried);
        const float brightness = grey(pale);
        return mix(pale, Rgb{brightness * 1.04f, brightness, brightness * 0.94f}, 0.4f * dried);
    }

    /** The light the furrows let fall on a sample too coarse to show their relief: the sun's
        share on their lit faces, and the sky's share, less in the troughs. */
    struct FurrowLight {
        float sun, open;
    };

    /** Each slice's broad face lit by the low sun, its steep side and the first part of the next
        slice in the shadow of its crest, averaged across the span a sample covers of the furrows.
        Where a sample spans a furrow or two, the lit faces show as fine lines along the furrows,
        finer and fainter the farther; where it spans many, only their mean is left. */
    // The mean of the sun's share furrowLight finds over many furrows.
    static constexpr float furrowLightMean = 1.0f - furrowShade;

    FurrowLight furrowLight(const View &v) const
    {
        constexpr int looks = 8;
        const float z = v.groundZ;
        const float across = v.furrowFootprint;
        float sun = 0.0f;
        float open = 0.0f;
        for (int look = 0; look < looks; ++look) {
            const float offset = ((float(look) + 0.5f) / float(looks) - 0.5f) * 1.3f * across;
            const auto [k, t] = furrowSlice(v.groundX + offset, z);
            const float width = furrowPitch * (1.0f + 0.7f * (hash01(19, k + 1, 0) - hash01(19, k, 0)));
            const float crest = 0.5f + 0.32f * hash01(29, k, 0);
            const float previousCrest = 0.5f + 0.32f * hash01(29, k - 1, 0);
            // The shadow of the slice before reaches past its foot, the farther the higher it stands.
            const float fall = 3.0f * sliceHeight(k - 1, z) - (1.0f - previousCrest) * width;
            const float shaded = std::clamp(fall / width, 0.0f, 0.85f);
            const float height = sliceHeight(k, z) / (0.25f * furrowPitch);
            const float lit = smoothstep(shaded - 0.05f, shaded + 0.05f, t) * (1.0f - smoothstep(crest - 0.04f, crest + 0.06f, t));
            // A taller slice turns a steeper, brighter face to the sun, brightest low on it.
            sun += lit * (1.2f + 0.9f * std::min(1.0f, height) * (1.0f - 0.5f * t / crest));
            open += 0.7f + 0.3f * sliceProfile(k, t);
        }
        sun /= float(looks);
        open /= float(looks);
        // Where a sample spans many furrows its few looks would only scatter: their mean is taken.
        // … and where the furrows sink away towards the headland, so do their lines.
        const float clear = smoothstep(0.15f, 0.7f, furrowPitch / across) * furrowsLifting(v.groundX, z);
        return {furrowLightMean + clear * (sun - furrowLightMean), 0.85f + clear * (open - 0.85f)};
    }

    /** The ploughed soil where the ray meets it at depth z. */
    Rgb ploughed(const View &v, const Detail &detail) const
    {
        const Relief r = reliefAt(v.groundX, v.groundZ, detail, true);
        // Slopes from the relief a little across and a little farther, one pixel's span or less.
        const float stepX = std::max(0.002f, 0.5f * v.lateralFootprint);
        const float stepZ = std::max(0.002f, 0.5f * v.footprint);
        float slopeX = (reliefAt(v.groundX + stepX, v.groundZ, detail, true).height - r.height) / stepX;
        float slopeZ = (reliefAt(v.groundX, v.groundZ + stepZ, detail, true).height - r.height) / stepZ;
        // A sample spans more ground in depth than across; fine texture is kept only as far as
        // it is resolved both ways, so it does not break up into rows.
        const float depthFootprint = v.footprint * v.footprint / v.lateralFootprint;
        const float fineFootprint = std::max(v.footprint, 0.7f * depthFootprint);
        // Crumbly roughness too fine for the relief still tips the light, at two sizes: rough on
        // the crumbled tops and the clods, nearly smooth on the cut faces. Each slice and each
        // clod crumbled at its own size.
        const float crumbly = (0.45f + 0.55f * (1.0f - r.smooth)) * (0.6f + 0.4f * r.onClod);
        const float grit = 0.7f + 0.6f * (r.onClod > 0.5f ? r.clodTone : hash01(61, r.slice, 0));
        for (const float size : {0.012f * grit, 0.005f * grit}) {
            // Stones are rough too, if less than the soil.
            const float seen = resolved(size, fineFootprint) * ((1.0f - r.stone) * crumbly + 0.4f * r.stone);
            if (seen <= 0.0f)
                continue;
            const float u = (v.groundX - 1.2f * r.height) / size;
            const float w = (v.groundZ + 1.5f * r.height) / size;
            const float here = clodNoise.at(u + 31.0f, w);
            slopeX += seen * 0.5f * (clodNoise.at(u + 31.35f, w) - here) / 0.35f;
            slopeZ += seen * 0.5f * (clodNoise.at(u + 31.0f, w + 0.35f) - here) / 0.35f;
        }
        const float facing = facingSun(slopeX, slopeZ);
        // Where the furrows are too fine to resolve, a pixel still spans their shaded sides and
        // troughs: it gets their mean share of the light, so no band shows where they fade.
        const float unresolved = 1.0f - detail.furrows;
        // It still sees their texture: runs of higher and lower slices a few furrows wide, long
        // along the furrows, and the sunlit tops of clods too small to draw one by one, as flecks
        // about two samples across; so the field where the furrows run across the view is as
        // rough as where they run along it.
        float texture = 0.0f;
        FurrowLight lines{1.0f, 1.0f};
        if (unresolved > 0.0f) {
            const float u = v.groundX + furrowSkew * v.groundZ + furrowBend(v.groundZ);
            // Runs of a few slices, and broader bands of many, turned a little higher or lower, or
            // drier, than their neighbours: far off they still draw long lines to the vanishing point.
            const float runs = resolved(2.5f * furrowPitch, v.furrowFootprint)
                    * (furrowNoise.fractal(u / (2.5f * furrowPitch) + 300.0f, v.groundZ / 1.5f, 2) - 0.5f)
                    + 0.8f * resolved(7.0f * furrowPitch, v.furrowFootprint)
                    * (furrowNoise.fractal(u / (7.0f * furrowPitch) + 700.0f, v.groundZ / 5.0f, 2) - 0.5f);
            // Clods too small to draw one by one still mottle the soil: as wide as they are on the
            // ground, and squeezed in depth as the ground is foreshortened, down to a sample's
            // span, where several lie behind one another in a sample and even out.
            float flecks = 0.0f;
            for (const float size : {0.12f, 0.05f}) {
                const float deep = std::max(size, 1.5f * depthFootprint);
                const float seen = resolved(size, 0.7f * v.lateralFootprint) * std::sqrt(size / deep);
                flecks += seen * (clodNoise.fractal(v.groundX / size + 500.0f, v.groundZ / deep + size * 40.0f, 2) - 0.5f);
            }
            lines = furrowLight(v);
            // Bright flecks stay few and small: the texts printed over the far field need its darks.
            texture = std::clamp(unresolved * (0.8f * runs + 2.2f * flecks), -0.8f, 0.2f);
        }
        // The rounded clods turn broad faces to the sun; it is taken weaker here than on the stubble
        // so that the lit soil, with the warm light it throws back into the shadows, stays as dark
        // behind the texts as before.
        // Nearer, where no text is printed over the field, the sunlit faces are given more of the
        // sun's strength, so the low sun shows as bright faces against crisp dark shadows.
        const float nearness = smoothstep(3.6f, 1.8f, v.groundZ);
        const float sun = facing > 0.0f ? (0.94f + 0.55f * nearness) * facing * sunlight(v.groundX, v.groundZ, r.height, detail)
                        * (1.0f - unresolved + unresolved * lines.sun) * std::max(0.0f, 1.0f + texture)
                                        : 0.0f;
        // The sky lights what faces up; the foot of a clod or of a stone, and the troughs, see less of it.
        const float up = 1.0f / std::sqrt(slopeX * slopeX + slopeZ * slopeZ + 1.0f);
        const float open = (0.55f + 0.45f * up) * (1.0f - unresolved + unresolved * lines.open)
                * (1.0f - 0.35f * r.crease - 0.35f * r.nearStone - 0.3f * (1.0f - r.crest) * detail.furrows)
                * skyFacing(slopeX, slopeZ);
        const float patch = soilPatch(v.groundX, v.groundZ);
        Rgb albedo = earth(v.groundX, v.groundZ, patch, r, detail);
        // The fine texture is laid over the surface up its steep sides as well as along its flats:
        // it moves with height, so the face of a clod is not streaked from top to foot.
        // Across the furrows as well as along them, so the slices' steep sides are not streaked either.
        const float textureX = v.groundX - 1.2f * r.height;
        const float textureZ = v.groundZ + 1.5f * r.height;
        // Each slice's soil is mottled at its own size.
        const float mottle = 0.05f + 0.05f * hash01(67, r.slice, 0);
        albedo = scaled(albedo, 1.0f + 0.15f * soilGrain(textureX, textureZ, fineFootprint)
                                        + 0.2f * resolved(mottle, fineFootprint)
                                                * (soilNoise.at(textureX / mottle, textureZ / mottle + 9.0f * float(r.slice)) - 0.5f));
        // The gaps between crumbs lie in their shade, from the sky as well, and the crumbs' tops
        // have dried paler: the crumbled soil is grainy in the shade too.
        albedo = scaled(albedo, 1.0f + 0.7f * r.grit * (1.0f - 0.3f * r.smooth));
        // Each clod has dried its own way: some still dark and damp, some crusted pale and grey.
        const float clodTone = r.onClod * (r.clodTone - 0.5f);
        albedo = scaled(albedo, 1.0f + 0.5f * clodTone);
        albedo = weathered(albedo, patch);
        // Clod tops too small to draw are paler, dried, and the gaps between them darker.
        albedo = scaled(albedo, std::max(0.3f, 1.0f + 0.5f * texture));
        if (r.stone > 0.0f) {
            // A stone has its own surface: its colour mottled at two sizes, with darker patches
            // and a fine mineral grain; dry soil dusts its upper faces in patches and clings
            // thicker low on it, so most stones are hardly paler than the dry soil about them.
            const float seed = float(r.stoneSeed % 977);
            const Rgb own = stoneColours[r.stoneKind];
            const Rgb other = stoneColours[(r.stoneKind + 1 + r.stoneSeed % 2) % std::size(stoneColours)];
            const float tint = stoneNoise.fractal(v.groundX / 0.02f + seed, v.groundZ / 0.02f, 3);
            Rgb rock = mix(scaled(own, 0.8f), mix(own, other, 0.25f), tint);
            const float blotch = smoothstep(0.55f, 0.7f, stoneNoise.fractal(v.groundX / 0.008f, v.groundZ / 0.008f + seed + 40.0f, 2));
            rock = mix(rock, lit(own, Rgb{0.62f, 0.6f, 0.6f}), 0.6f * blotch);
            const float mineral = resolved(0.006f, fineFootprint)
                    * (stoneNoise.turnedFractal(v.groundX / 0.003f, v.groundZ / 0.003f + seed, 2) - 0.5f);
            rock = scaled(rock, 1.0f + 0.3f * mineral);
            // Weathered stone is duller than its fresh colour.
            const float brightness = grey(rock);
            rock = mix(rock, Rgb{brightness, brightness * 0.98f, brightness * 0.94f}, 0.35f);
            const float dusted = std::clamp(0.05f + 0.5f * (1.0f - r.stoneRise)
                                                    + 0.9f * (soilNoise.fractal(v.groundX / 0.012f + seed, v.groundZ / 0.012f, 3) - 0.5f),
                                            0.0f, 0.7f);
            const Rgb dust = mix(albedo, Rgb{112.0f, 96.0f, 80.0f}, 0.4f);
            rock = mix(rock, dust, dusted);
            albedo = mix(albedo, rock, r.stone);
        }
        // Straws lie on the soil, not across the stones, and not on steep sides they would slide off.
        Straw straw = strawAt(textureX, textureZ, fineFootprint);
        const float flat = 1.0f - smoothstep(0.6f, 1.4f, std::hypot(slopeX, slopeZ));
        straw.cover *= (1.0f - r.stone) * flat;
        straw.shadow *= (1.0f - r.stone) * flat;
        albedo = mix(albedo, mix(Rgb{118.0f, 110.0f, 90.0f}, Rgb{168.0f, 158.0f, 128.0f}, straw.shade), straw.cover);
        const float strawShadow = 1.0f - 0.7f * straw.shadow * (1.0f - straw.cover);
        // The shadows are not lit by the blue sky alone: the sunlit clods round them throw back a
        // warm light, more where a lit face stands close, so no two troughs are the same dark.
        // A steep side turned away from the sun looks straight at the sunlit face of the next
        // slice and takes the most of that light.
        const float facingLit = smoothstep(0.3f, 2.0f, -slopeX) * detail.furrows;
        const float bounce = (0.6f + 0.8f * soilNoise.fractal(v.groundX / 0.3f + 70.0f, v.groundZ / 0.3f, 2)) * (1.0f + 1.2f * facingLit);
        // The shadows take the blue of the sky and little else, so they stay dark and cool beside
        // the warm sunlit faces.
        const Rgb fill{0.56f * skyLight.r + 0.07f * bounce, 0.6f * skyLight.g + 0.045f * bounce,
                       0.72f * skyLight.b + 0.02f * bounce};
        const Rgb warm{sunLight.r * 1.06f, sunLight.g, sunLight.b * 0.86f};
        const Rgb light{fill.r * open + warm.r * sun * strawShadow, fill.g * open + warm.g * sun * strawShadow,
                        fill.b * open + warm.b * sun * strawShadow};
        // The near soil is a richer, deeper brown; far off the air greys it.
        const float brightness = grey(albedo);
        const float richness = 0.55f * nearness + 0.1f - 0.45f * smoothstep(6.0f, 25.0f, v.groundZ);
        albedo = mix(Rgb{brightness, brightness, brightness}, albedo, 1.0f + 0.6f * richness);
        Rgb c = lit(albedo, light);
        // The damp cut faces glint a little where they turn to the sun.
        const float glint = r.smooth * (1.0f - r.stone) * std::pow(facing, 6.0f) * sun;
        return mix(c, Rgb{150.0f, 142.0f, 132.0f}, 0.09f * glint);
    }

    /** The ground beyond the ploughed land where the ray meets it: the trodden headland, then the
        stubble of the last crop in drill rows, crossed by the tractor's wheel tracks. */
    Rgb stubble(const View &v, const Detail &detail, float edge) const
    {
        const float x = v.groundX;
        const float z = v.groundZ;
        const float pastEdge = z - edge;
        // Thrown clods on the headland stand up and take the sun like those on the field.
        const float lumps = groundHeight(x, z, detail, edge);
        float facing = facingSun(0.0f, 0.0f);
        float sun = 1.0f;
        if (lumps > 0.0f) {
            const float step = std::max(0.002f, 0.5f * v.lateralFootprint);
            facing = facingSun((groundHeight(x + step, z, detail, edge) - lumps) / step,
                               (groundHeight(x, z + step, detail, edge) - lumps) / step);
        }
        if (pastEdge < 1.0f) {
            // The last furrow's ridge shades the headland's near side.
            sun = sunlight(x, z, lumps, detail);
        }
        const float patches = soilNoise.fractal(x * 0.15f + 30.0f, z * 0.05f, 4);
        Rgb ground = mix(Rgb{58.0f, 48.0f, 38.0f}, Rgb{92.0f, 80.0f, 64.0f}, patches);
        ground = scaled(ground, 1.0f + 0.3f * soilGrain(x, z, v.footprint));
        // Drill rows at a slant to the furrows; a pixel sees the stalks across more of the rows the
        // farther it looks, as the stalks' sides hide the earth between them.
        constexpr float rowPitch = 0.14f;
        constexpr float slant = 0.08f;
        // The drill wandered a little, so the rows are not ruled lines.
        const float across = (x - slant * z + 0.05f * edgeNoise.fractal(z * 0.2f, x * 0.02f + 9.0f, 2)) / rowPitch;
        const float depthFootprint = v.footprint * v.footprint / v.lateralFootprint;
        // A pixel spans the rows across, and in depth as far as they slant against the ray.
        const float acrossRows = std::hypot(v.lateralFootprint, depthFootprint * std::abs(x / z - slant));
        // The rows show only faintly, so where they converge they do not fan out across the strip.
        const float rows = 0.5f * std::min(1.0f, 2.0f * resolved(rowPitch, acrossRows));
        const float inRow = 1.0f - smoothstep(0.1f, 0.25f, std::abs(across - std::floor(across) - 0.5f));
        const float stalks = 1.0f - std::exp(-0.035f * z);
        // Patches where the stubble was grazed down or stands thick.
        const float thick = 0.45f + 0.9f * (grassNoise.fractal(x * 0.5f + 3.0f, z * 0.12f, 3) - 0.5f);
        const float cover = std::clamp((stalks * (1.0f - rows) + rows * inRow * (0.4f + 0.6f * stalks)) * thick * 1.6f, 0.0f, 1.0f);
        const float weathered = grassNoise.fractal(x * 0.3f, z * 0.03f + 7.0f, 3);
        Rgb straw = mix(Rgb{76.0f, 72.0f, 62.0f}, Rgb{112.0f, 104.0f, 84.0f}, smoothstep(0.25f, 0.75f, weathered));
        // Green shoots of shed grain come up in patches.
        const float shoots = smoothstep(0.55f, 0.75f, grassNoise.fractal(x * 0.12f + 11.0f, z * 0.04f, 3));
        straw = mix(straw, Rgb{66.0f, 82.0f, 44.0f}, 0.75f * shoots);
        // Weeds come up thinly all through it, greening it a little in broad patches.
        straw = mix(straw, Rgb{80.0f, 88.0f, 56.0f}, 0.35f * grassNoise.fractal(x * 0.04f + 17.0f, z * 0.015f, 2));
        // Broad stretches where the crop stood thinner or lodged, paler or darker across many
        // rows, so the far stubble is not one even tone.
        const float stretches = grassNoise.fractal(x * 0.07f + 21.0f, z * 0.006f, 3);
        straw = scaled(straw, 0.5f + 0.75f * smoothstep(0.3f, 0.8f, stretches));
        // Single stalks, lit and shaded, where a pixel is small enough to tell them apart.
        const float stalk = hash01(173, int(std::floor(x / 0.012f)), int(std::floor(z / 0.05f)));
        straw = scaled(straw, 1.0f + 0.6f * resolved(0.012f, v.lateralFootprint) * (stalk - 0.5f)
                                      + 0.25f * resolved(0.15f, v.footprint) * (grainNoise.at(x / 0.15f, z / 0.6f) - 0.5f));
        // The headland is trodden bare; the stubble starts raggedly beyond it.
        const float bare = 1.0f - smoothstep(0.5f, 1.5f + 0.05f * z, pastEdge + (1.5f + 0.05f * z) * (grassNoise.at(x * 2.0f, z * 0.5f) - 0.5f));
        // Tramlines every 12 m: two wheel tracks of bare, pressed earth.
        const float tram = std::abs(std::fmod(std::abs(x - slant * z + 3.1f), 7.5f) - 3.75f);
        const float track = resolved(0.2f, acrossRows)
                * (1.0f - smoothstep(0.06f, 0.1f, std::abs(tram - 0.42f)));
        // Streaks of lighter and darker stubble run with the drill, narrow across and long in
        // depth, so that they stay visible far back and lead the eye to the trees.
        const float streaks = grassNoise.fractal((x - slant * z) / 0.3f + 60.0f, z / 3.0f, 2);
        straw = scaled(straw, 0.8f + 0.45f * resolved(0.3f, v.lateralFootprint) * streaks);
        // Broad bare patches where the stubble was grazed off or the tractor turned, soil showing.
        // Their far and near ends are ragged, not ruled across the view.
        // They run far back, as a herd or a turning tractor leaves them, so seen from low down
        // they do not shrink into thin dark lines across the strip.
        const float grazed = smoothstep(0.56f, 0.72f, grassNoise.fractal(x * 0.2f + 40.0f,
                                                                          z * 0.025f + 0.8f * grassNoise.fractal(x * 1.7f, z * 0.1f + 5.0f, 2), 3));
        // The tramlines are half grown over, so where they converge they only faintly show.
        const float shown = cover * (1.0f - bare) * (1.0f - 0.35f * track) * (1.0f - 0.85f * grazed);
        Rgb albedo = mix(ground, straw, shown);
        // Far off, where single stalks are too fine to draw, tufts and bare spots still mottle it,
        // in flecks laid on a slant to the pixel grid.
        // Across, the flecks have a size on the ground, so they grow finer towards the back.
        const float fu = x / std::max(0.12f, 3.0f * v.lateralFootprint);
        const float fw = z / (3.0f * depthFootprint);
        const float mottle = grassNoise.fractal(0.8f * fu + 0.6f * fw + 90.0f, -0.6f * fu + 0.8f * fw, 2) - 0.5f;
        // Seen from so low, the stubble's tufts and hollows draw out sideways into short streaks.
        const float strokes = grassNoise.fractal(fu / 1.6f + 300.0f, fw * 1.2f, 2) - 0.5f;
        // Nearer, the upright stalks draw out into fine vertical strokes a pixel or two across.
        const float upStrokes = grassNoise.at(1.3f * fu + 500.0f, 0.12f * fw) - 0.5f;
        const float nearStalks = 1.0f - smoothstep(45.0f, 90.0f, z);
        albedo = scaled(albedo, 1.0f + (1.0f - resolved(0.012f, v.lateralFootprint))
                                        * (0.5f * mottle + (0.45f - 0.25f * nearStalks) * strokes + 0.6f * nearStalks * upStrokes * shown));
        albedo = mix(albedo, Rgb{62.0f, 52.0f, 42.0f}, 0.2f * track * (1.0f - bare));
        // Far off, a look along the stubble sees more of the stalks' shaded sides and the dark
        // ground between them, so the farthest strip under the verge does not pale into a flat band.
        albedo = scaled(albedo, 1.0f - 0.35f * smoothstep(60.0f, 140.0f, z) * (0.6f + 0.8f * (mottle + 0.5f) * 0.5f));
        // The grazed patches show the soil still damp and dark beneath.
        albedo = mix(albedo, Rgb{40.0f, 32.0f, 26.0f}, 0.6f * grazed * (1.0f - bare));
        // The low sun falls full on the upright stalks' sides, far more than on the flat earth, so
        // the stubble shines pale against the soil; the stalks shade one another, unevenly.
        const float upright = 0.55f + 0.35f * grassNoise.fractal(x * 0.8f + 13.0f, z * 0.2f, 2);
        const float sunOnIt = sun * ((1.0f - shown) * facing + shown * upright * (1.0f - 0.3f * rows * (1.0f - inRow)));
        const Rgb light{skyLight.r + sunLight.r * sunOnIt, skyLight.g + sunLight.g * sunOnIt,
                        skyLight.b + sunLight.b * sunOnIt};
        return lit(albedo, light);
    }

    /** The ground seen through (x, y), with the air between it and the camera. Where the field
        lies far off, a sample spans several furrows in depth; one look would catch a crest or a
        trough by chance and break the far ridges into bright dashes, so the sample's footprint is
        looked at in several places, spread over its span down and across, and averaged. */
    Rgb ground(float x, float y) const
    {
        const float dirY = (y - horizonY) / focal;
        // From about 7 units off to the headland: two looks, one in the upper half of the sample
        // and one in the lower, each a little to its own side.
        const float depth = 1.0f / std::max(dirY, 1e-4f);
        if (depth < 7.0f || depth > 48.0f)
            return groundLook(x, y);
        constexpr float span = 1.0f / float(scale);
        const Rgb upper = groundLook(x + 0.2f * span, y - 0.25f * span);
        const Rgb lower = groundLook(x - 0.2f * span, y + 0.25f * span);
        return scaled(added(upper, lower), 0.5f);
    }

    /** One look at the ground through (x, y), with the air between it and the camera. */
    Rgb groundLook(float x, float y) const
    {
        const float dirX = (x - vanishX) / focal;
        const float dirY = (y - horizonY) / focal;
        const Detail detail = detailAt(viewAtDepth(x, 1.0f / dirY));
        const float z = groundHit(dirX, dirY, detail);
        const View v = viewAtDepth(x, z);
        const float edge = headland(v.groundX);
        // The last furrows crumble into the headland over a few metres, with no ruled seam.
        const float ragged = 2.0f + 0.15f * v.groundZ;
        const float past = v.groundZ - edge + ragged * (grassNoise.fractal(v.groundX * 1.3f + 70.0f, v.groundZ * 0.2f, 2) - 0.5f);
        const float beyond = smoothstep(-ragged, ragged, past);
        const Rgb c = beyond <= 0.0f ? ploughed(v, detail)
                : beyond >= 1.0f     ? stubble(v, detail, edge)
                                     : mix(ploughed(v, detail), stubble(v, detail, edge), beyond);
        // Dusty air softens the ground with distance, warm near the ground; past the near field it
        // thickens faster, so the far soil pales towards the trees.
        const Rgb air = mix(groundHaze, haze(treeBase), 0.5f);
        const float far = std::max(0.0f, z - 8.0f);
        return mix(c, air, 0.3f * (1.0f - std::exp(-z / 110.0f)) + 0.1f * (1.0f - std::exp(-far / 40.0f)));
    }

    Rgb scene(float x, float y) const
    {
        // The verge's grass and weeds stand on the field's far edge in tufts of every height, so the
        // field does not end on a ruled line; below their lowest feet only the ground is seen.
        const float base = vergeBase(x);
        if (y > base + 1.5f)
            return ground(x, y);
        const Rgb field = y > std::max(footLine(x) - 1.0f, horizonY + 1.0f) ? ground(x, y) : Rgb{-1.0f, 0.0f, 0.0f};
        // The leaves' edges and holes are finer than a sample: four looks within it, averaged.
        constexpr float quarter = 0.25f / float(scale);
        Rgb sum{0.0f, 0.0f, 0.0f};
        float brightest = 0.0f;
        float darkest = 255.0f;
        for (const auto &[dx, dy] : {std::pair{-quarter, -quarter}, std::pair{quarter, -quarter},
                                    std::pair{-quarter, quarter}, std::pair{quarter, quarter}}) {
            const Rgb c = treeLine(x + dx, y + dy, field, base);
            sum = added(sum, c);
            const float brightness = grey(c);
            brightest = std::max(brightest, brightness);
            darkest = std::min(darkest, brightness);
        }
        // Where leaves meet the sky the rim is finer still: sixteen more looks on a 4 × 4 grid,
        // so the edge frays instead of stepping.
        if (brightest > 130.0f && darkest < 110.0f) {
            constexpr float eighth = 0.125f / float(scale);
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const Rgb c = treeLine(x + (2.0f * float(i) - 3.0f) * eighth, y + (2.0f * float(j) - 3.0f) * eighth, field, base);
                    sum = added(sum, c);
                }
            }
            return scaled(sum, 1.0f / 20.0f);
        }
        return scaled(sum, 0.25f);
    }

    /** The sample at the centre of rendered pixel (x, y). */
    Rgb pixel(int x, int y) const
    {
        return scene((float(x) + 0.5f) / scale, (float(y) + 0.5f) / scale);
    }

    /** A photograph's finish on `w` × `h` pixels of `pixelsPerUnit` per logical pixel: colours a
        little muted under a gentle tone curve that opens up the shadows, film grain and a soft vignette. */
    static QImage finished(const std::vector<Rgb> &rendered, int w, int h, int pixelsPerUnit)
    {
        QImage image(w, h, QImage::Format_RGB32);
        const ValueNoise clumps(409);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const float logicalY = (float(y) + 0.5f) / pixelsPerUnit;
            for (int x = 0; x < w; ++x) {
                const float logicalX = (float(x) + 0.5f) / pixelsPerUnit;
                const float edge = std::hypot((logicalX - 400.0f) / 400.0f, (logicalY - 300.0f) / 300.0f);
                const float vignette = 1.0f - 0.12f * smoothstep(0.6f, 1.45f, edge);
                // Grain is as fine as the film, one grain per pixel at either size, and a little
                // coarser clumps of it; like film's, it shows most in the middle tones.
                const Rgb c = rendered[std::size_t(y) * w + x];
                const float brightness = grey(c);
                const float midTones = 0.7f + 0.6f * smoothstep(20.0f, 70.0f, brightness) * (1.0f - smoothstep(150.0f, 230.0f, brightness));
                // The sky and the trees are smooth and their detail fine: they take less of it.
                const float amount = 0.45f + 0.55f * smoothstep(112.0f, 140.0f, logicalY);
                const float grain = amount * midTones
                        * (12.0f * (hash01(401, x, y) - 0.5f)
                           + 8.0f * (clumps.at(0.45f * float(x) + 0.3f * float(y), -0.3f * float(x) + 0.45f * float(y)) - 0.5f));
                const Rgb muted = mix(c, Rgb{brightness, brightness, brightness}, 0.12f);
                auto channel = [&](float value) {
                    // The exposure favours the shadows, and a soft toe lifts the deepest of them, as
                    // film does; the highlights, over which the texts are printed, move little.
                    const float v = std::max(0.0f, value * vignette);
                    const float toned = 255.0f * std::pow(v / 255.0f, 0.94f) + 14.0f * std::exp(-v / 20.0f);
                    return std::clamp(int(std::lround(toned + grain)), 0, 255);
                };
                line[x] = qRgb(channel(muted.r), channel(muted.g), channel(muted.b));
            }
        }
        return image;
    }

    // The scene is rendered with two samples across and down each logical pixel.
    static constexpr int scale = 2;
    static constexpr int width = imageWidth * scale;
    static constexpr int height = imageHeight * scale;
    std::vector<Rgb> samples;
    std::vector<Tree> trees;      // back row first
    ValueNoise soilNoise{11};
    ValueNoise furrowNoise{17};
    ValueNoise edgeNoise{23};
    ValueNoise leafNoise{37};
    ValueNoise grassNoise{41};
    ValueNoise cloudNoise{53};
    ValueNoise stoneNoise{59};
    ValueNoise grainNoise{71};
    ValueNoise clodNoise{79};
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
    FieldPainter painter;
    painter.render(2);
    for (const Output &output : outputs) {
        const QString path = folder.filePath(QLatin1String(output.file));
        if (!painter.picture(output.scale).save(path, "PNG")) {
            err << "field_art: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
