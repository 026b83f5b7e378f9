// Paints the game's background "photograph": a ploughed field whose furrows run
// towards a vanishing point above the picture, a strip of stubble and a row of
// trees against a little sky. Every pixel follows from fixed seeds, so each run
// writes the same images: the picture at 800 × 600 and the same scene sampled at
// twice the density for high-density screens.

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
constexpr float pi = 3.14159265f;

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

/** One tree of the row along the top edge: a crown of leaves on a trunk. */
struct Tree {
    float x;       // centre of the crown
    float y;
    float radius;
    Rgb leaves;    // colour of its lit leaves
};

/** The field photograph, painted layer by layer into a float buffer of `scale` pixels per logical pixel. */
class FieldPainter
{
public:
    explicit FieldPainter(int scale)
        : scale(scale), width(imageWidth * scale), height(imageHeight * scale), pixels(std::size_t(width) * height)
    {
        plantTrees();
    }

    /** Paints every layer and returns the finished picture. */
    QImage paint()
    {
        // Each pixel samples the scene at its own centre, so a larger scale draws finer detail.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixels[y * width + x] = groundOrSky((float(x) + 0.5f) / scale, (float(y) + 0.5f) / scale);
        }
        return finished();
    }

private:
    // The ground is a plane seen in perspective: furrows meet at (vanishX, horizonY).
    static constexpr float vanishX = 410.0f;
    static constexpr float horizonY = -260.0f;
    static constexpr float focal = 800.0f;
    static constexpr float canopyBottom = 92.0f;
    static constexpr float vergeBottom = 106.0f;

    void plantTrees()
    {
        // Trees stand at uneven gaps; a few are yellowing for the autumn.
        float x = -20.0f;
        int index = 0;
        while (x < imageWidth + 40.0f) {
            const float size = hash01(101, index, 0);
            const float radius = 20.0f + 18.0f * size;
            const float autumn = hash01(103, index, 0);
            const Rgb green{78.0f, 100.0f, 46.0f};
            const Rgb olive{118.0f, 116.0f, 50.0f};
            const Rgb leaves = mix(green, olive, autumn > 0.75f ? 0.8f : autumn * 0.3f);
            trees.push_back({x, 50.0f - radius * 0.6f + 10.0f * hash01(102, index, 0), radius, leaves});
            x += radius * (0.9f + 0.7f * hash01(104, index, 0));
            ++index;
        }
    }

    float fieldEdge(float x) const { return 158.0f + 6.0f * (edgeNoise.fractal(x / 60.0f, 0.5f, 3) - 0.5f) + x * 0.008f; }

    Rgb groundOrSky(float x, float y) const
    {
        if (y >= fieldEdge(x))
            return soil(x, y);
        if (y > vergeBottom + 3.0f * (edgeNoise.at(x / 9.0f, 3.5f) - 0.5f))
            return stubble(x, y);
        return treeRow(x, y);
    }

    Rgb sky(float x, float y) const
    {
        const Rgb high{150.0f, 182.0f, 212.0f};
        const Rgb low{214.0f, 222.0f, 220.0f};
        const Rgb base = mix(high, low, smoothstep(-10.0f, 80.0f, y));
        const float cloud = smoothstep(0.55f, 0.8f, cloudNoise.fractal(x / 90.0f, y / 30.0f, 4));
        return mix(base, Rgb{238.0f, 238.0f, 232.0f}, cloud * 0.8f);
    }

    /** How far (x, y) lies from the middle of the crown of `tree`: below 1 inside. */
    float crownDistance(const Tree &tree, float x, float y) const
    {
        const float dx = (x - tree.x) / tree.radius;
        const float dy = (y - tree.y) / (tree.radius * 0.9f);
        // Below its middle a crown widens into the band of leaves under it.
        const float down = std::max(dy, 0.0f);
        const float up = std::min(dy, 0.0f);
        return std::sqrt(dx * dx + down * down * 0.15f + up * up)
                + 0.28f * (leafNoise.fractal(x / 5.0f, y / 5.0f, 3) - 0.5f);
    }

    Rgb leavesOf(const Tree &tree, float x, float y) const
    {
        // Light comes from the upper left: the crown is a lumpy ball of leaf clumps.
        const float nx = (x - tree.x) / tree.radius;
        const float ny = (y - tree.y) / tree.radius;
        const float ball = std::clamp(0.55f - 0.45f * nx - 0.55f * ny, 0.0f, 1.0f);
        const float clumps = leafNoise.fractal(x / 4.0f + 40.0f, y / 4.0f, 4);
        const float light = std::clamp(ball * 0.7f + (clumps - 0.5f) * 1.1f, 0.0f, 1.0f);
        const Rgb shadow{30.0f, 40.0f, 24.0f};
        Rgb leaves = mix(shadow, tree.leaves, light);
        // Lower leaves sit in the shade of those above; distance fades everything into haze.
        leaves = mix(leaves, shadow, smoothstep(60.0f, canopyBottom, y) * 0.6f);
        return mix(leaves, sky(x, 60.0f), 0.18f);
    }

    Rgb treeRow(float x, float y) const
    {
        const float bandBottom = canopyBottom + 5.0f * (edgeNoise.fractal(x / 14.0f, 7.5f, 3) - 0.5f);
        if (y > bandBottom)
            return underTrees(x, y);
        // Crowns are laid from left to right, each over the ones before it.
        Rgb c = distantTrees(x, y);
        for (const Tree &tree : trees) {
            const float distance = crownDistance(tree, x, y);
            if (distance < 1.0f)
                c = mix(leavesOf(tree, x, y), c, smoothstep(0.9f, 1.0f, distance));
        }
        return c;
    }

    /** Top of the band of farther trees that shows between the crowns. */
    float distantTop(float x) const { return 52.0f + 14.0f * edgeNoise.fractal(x / 25.0f, 11.0f, 3); }

    Rgb distantTrees(float x, float y) const
    {
        const float clumps = leafNoise.fractal(x / 3.0f, y / 3.0f + 50.0f, 3);
        const Rgb leaves = mix(Rgb{30.0f, 42.0f, 26.0f}, Rgb{70.0f, 86.0f, 48.0f}, clumps);
        const float edge = smoothstep(distantTop(x), distantTop(x) + 1.5f, y);
        return mix(sky(x, y), mix(leaves, sky(x, 60.0f), 0.22f), edge);
    }

    Rgb underTrees(float x, float y) const
    {
        // A dark strip of trunks and undergrowth, then the grass verge.
        const Rgb shade{34.0f, 38.0f, 26.0f};
        float trunk = 0.0f;
        for (const Tree &tree : trees)
            trunk = std::max(trunk, 1.0f - smoothstep(0.8f, 1.8f, std::abs(x - tree.x)));
        Rgb c = mix(shade, Rgb{82.0f, 74.0f, 60.0f}, trunk * 0.7f);
        const float grass = smoothstep(canopyBottom + 4.0f, vergeBottom, y);
        const Rgb verge = mix(Rgb{58.0f, 74.0f, 34.0f}, Rgb{96.0f, 104.0f, 50.0f},
                              grassNoise.fractal(x / 2.0f, y / 6.0f, 3));
        c = mix(c, verge, grass);
        return mix(c, sky(x, 60.0f), 0.12f);
    }

    Rgb stubble(float x, float y) const
    {
        const float d = y - horizonY;
        const float groundX = (x - vanishX) / d;
        const Rgb straw{206.0f, 186.0f, 124.0f};
        // Rows left by the harvester, short stalks and paler and darker patches.
        const float row = std::pow(0.5f + 0.5f * std::cos(2.0f * pi * groundX * 150.0f), 6.0f);
        const float stalks = grassNoise.fractal(x / 1.1f, y / 5.0f, 2);
        const float patches = edgeNoise.fractal(x / 70.0f, y / 12.0f, 3);
        float shade = 1.0f - 0.10f * row + 0.22f * (stalks - 0.5f) + 0.18f * (patches - 0.5f);
        if (hash01(301, int(x * scale), int(y * scale)) > 0.97f)
            shade += 0.12f;
        Rgb c = scaled(straw, shade);
        // The stubble darkens towards the ploughed edge where earth is thrown on it.
        const float nearEdge = smoothstep(fieldEdge(x) - 12.0f, fieldEdge(x), y);
        return mix(c, Rgb{128.0f, 100.0f, 68.0f}, nearEdge * 0.55f);
    }

    Rgb soil(float x, float y) const
    {
        const float d = y - horizonY;
        const float groundX = (x - vanishX) / d;
        const float groundZ = focal / d;
        // Broad damp and dry patches of earth.
        const float patches = soilNoise.fractal(groundX * 9.0f, groundZ * 4.0f, 4);
        const Rgb dark{70.0f, 47.0f, 32.0f};
        const Rgb mid{116.0f, 82.0f, 56.0f};
        const Rgb pale{146.0f, 110.0f, 78.0f};
        Rgb c = patches < 0.5f ? mix(dark, mid, 0.35f + patches * 1.3f)
                               : mix(mid, pale, (patches - 0.5f) * 0.9f);
        // Furrows: ridges lit from the left with shaded troughs, wandering a little.
        const float wobble = 0.35f * (soilNoise.fractal(groundZ * 5.0f, groundX * 3.0f + 9.0f, 3) - 0.5f);
        const float phase = 2.0f * pi * (groundX * 30.0f + wobble);
        const float clods = soilNoise.fractal(groundX * 260.0f, groundZ * 260.0f, 3);
        const float breakup = 0.55f + 0.9f * soilNoise.at(groundX * 70.0f + 3.0f, groundZ * 40.0f);
        const float calm = 0.7f + 0.3f * smoothstep(0.25f, 0.75f, std::hypot((x - 396.0f) / 396.0f, (y - 300.0f) / 283.0f));
        const float relief = calm * breakup;
        float shade = 1.0f + 0.12f * relief * std::sin(phase)
                - 0.11f * relief * std::pow(std::max(std::cos(phase), 0.0f), 3.0f);
        // Clods: lumps lit on top, with dark gaps between them.
        shade += 0.26f * (clods - 0.5f);
        if (clods < 0.3f)
            shade -= 0.10f;
        c = scaled(c, shade);
        // Far earth fades slightly into haze; the near ground darkens.
        c = mix(c, Rgb{150.0f, 130.0f, 110.0f}, 0.18f * smoothstep(260.0f, 160.0f, y));
        return scaled(c, 0.94f - 0.14f * smoothstep(300.0f, 600.0f, y));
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
                const float grain = 6.0f * (hash01(401, x, y) - 0.5f);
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
    std::vector<Tree> trees;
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
