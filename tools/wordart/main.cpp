// Writes the game's rainbow word-art as SVG pictures. The letters are our own
// rounded block letters: each one is a centre line drawn as a thick round-capped
// stroke over a wider dark stroke (the outline), with a grey shadow beneath.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** A letter's centre line: path commands (M, L, C, Z) with x as a fraction of
    the letter's width and y as a fraction of its height, 0 at the top. */
struct Glyph {
    double width;  // relative to the letter height
    const char *path;
};

const std::map<char, Glyph> &glyphs()
{
    static const std::map<char, Glyph> set = {
        {'A', {0.62, "M 0 1 L 0 .42 C 0 .12 .2 0 .5 0 C .8 0 1 .12 1 .42 L 1 1 M 0 .6 L 1 .6"}},
        {'B', {0.6, "M 0 1 L 0 0 L .55 0 C .98 0 .98 .48 .55 .48 L 0 .48 M .55 .48 L .6 .48 "
                    "C 1.04 .48 1.04 1 .6 1 L 0 1"}},
        {'C', {0.6, "M 1 .2 C .85 .04 .7 0 .54 0 C .16 0 0 .26 0 .5 C 0 .74 .16 1 .54 1 "
                    "C .7 1 .85 .96 1 .8"}},
        {'D', {0.62, "M 0 1 L 0 0 L .4 0 C .86 0 1 .24 1 .5 C 1 .76 .86 1 .4 1 Z"}},
        {'E', {0.52, "M 1 0 L 0 0 L 0 1 L 1 1 M 0 .5 L .8 .5"}},
        {'G', {0.64, "M 1 .18 C .85 .04 .7 0 .54 0 C .16 0 0 .26 0 .5 C 0 .74 .16 1 .54 1 "
                     "C .84 1 1 .84 1 .62 L 1 .56 L .58 .56"}},
        {'I', {0.0, "M 0 0 L 0 1"}},
        {'L', {0.5, "M 0 0 L 0 1 L 1 1"}},
        {'M', {0.8, "M 0 1 L 0 0 L .5 .55 L 1 0 L 1 1"}},
        {'N', {0.64, "M 0 1 L 0 0 L 1 1 L 1 0"}},
        {'O', {0.68, "M .5 0 C .88 0 1 .2 1 .5 C 1 .8 .88 1 .5 1 C .12 1 0 .8 0 .5 C 0 .2 .12 0 .5 0 Z"}},
        {'P', {0.6, "M 0 1 L 0 0 L .52 0 C 1.02 0 1.02 .56 .52 .56 L 0 .56"}},
        {'R', {0.62, "M 0 1 L 0 0 L .52 0 C 1 0 1 .54 .52 .54 L 0 .54 M .48 .54 L 1 1"}},
        {'T', {0.64, "M 0 0 L 1 0 M .5 0 L .5 1"}},
        {'U', {0.62, "M 0 0 L 0 .56 C 0 .86 .2 1 .5 1 C .8 1 1 .86 1 .56 L 1 0"}},
        {'Z', {0.6, "M 0 0 L 1 0 L 0 1 L 1 1"}},
    };
    return set;
}

/** Formats a coordinate with at most two decimals, without trailing zeros. */
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    while (result.back() == '0')
        result.pop_back();
    if (result.back() == '.')
        result.pop_back();
    return result == "-0" ? "0" : result;
}

/** The colours the letters take in turn. */
struct Colour {
    int r, g, b;
};

const std::vector<Colour> rainbow = {
    {230, 40, 40}, {250, 135, 20}, {250, 210, 30}, {60, 175, 60},
    {30, 150, 230}, {70, 70, 200}, {150, 60, 190},
};

std::string hex(Colour c, double towards, int target)
{
    auto channel = [&](int value) { return int(std::lround(value + (target - value) * towards)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

/** How one piece of word-art is laid out. */
struct Style {
    const char *file;
    const char *text;
    int width;
    int height;
    double letterHeight;
    double stroke;       // width of a letter's stroke
    double outline;      // dark border on each side of it
    double gap;          // space between the outlines of neighbouring letters
    double baseline;     // y of the baseline at the ends of the line
    double arch;         // how much higher the baseline is in the middle
    double shadowX;
    double shadowY;
    double margin;       // free room at the left and right ends
    bool shine;          // a highlight along the strokes, for letters big enough to show it
};

/** One letter placed in the picture: its centre line in its own coordinates
    (baseline centre at the origin) and where that origin goes. */
struct PlacedLetter {
    std::string path;
    double x;
    double y;
    double angle;  // degrees
    int colour;
};

std::string letterPath(const Glyph &glyph, double width, double height)
{
    std::istringstream in(glyph.path);
    std::ostringstream out;
    std::string token;
    bool first = true;
    while (in >> token) {
        if (!first)
            out << ' ';
        first = false;
        if (std::isalpha(static_cast<unsigned char>(token[0]))) {
            out << token;
            continue;
        }
        std::string second;
        in >> second;
        out << number((std::stod(token) - 0.5) * width) << ' '
            << number((std::stod(second) - 1.0) * height);
    }
    return out.str();
}

std::vector<PlacedLetter> layOut(const Style &style)
{
    const std::string text = style.text;
    const double spaceWidth = style.letterHeight * 0.36;
    const double border = style.stroke + 2 * style.outline;
    // Letters fill the width but for a margin for the shadow: find the width
    // factor that makes their advances add up to it.
    double relativeWidths = 0;
    double fixed = 0;
    int letters = 0;
    for (char c : text) {
        if (c == ' ') {
            fixed += spaceWidth;
            continue;
        }
        relativeWidths += glyphs().at(c).width;
        fixed += border;
        ++letters;
    }
    fixed += (letters - 1) * style.gap;
    const double margin = style.margin;
    const double factor = (style.width - 2 * margin - fixed) / (relativeWidths * style.letterHeight);

    std::vector<PlacedLetter> placed;
    const double middle = style.width / 2.0;
    const double halfSpan = middle - margin;
    const double radius = style.arch > 0
            ? (halfSpan * halfSpan + style.arch * style.arch) / (2 * style.arch) : 0;
    double x = margin;
    int colour = 0;
    for (char c : text) {
        if (c == ' ') {
            x += spaceWidth - style.gap;
            continue;
        }
        const Glyph &glyph = glyphs().at(c);
        const double letterWidth = glyph.width * factor * style.letterHeight;
        const double centre = x + (letterWidth + border) / 2;
        double y = style.baseline;
        double angle = 0;
        if (radius > 0) {
            // The baseline is an arc through both ends; letters stand along its normal.
            const double offset = centre - middle;
            y -= std::sqrt(radius * radius - offset * offset) - (radius - style.arch);
            angle = std::asin(offset / radius) * 180.0 / 3.14159265358979;
        }
        placed.push_back({letterPath(glyph, letterWidth, style.letterHeight), centre, y, angle,
                          colour % int(rainbow.size())});
        ++colour;
        x += letterWidth + border + style.gap;
    }
    return placed;
}

std::string placement(const PlacedLetter &letter, double dx = 0, double dy = 0)
{
    std::string result = "translate(" + number(letter.x + dx) + ' ' + number(letter.y + dy) + ')';
    if (letter.angle != 0)
        result += " rotate(" + number(letter.angle) + ')';
    return result;
}

std::string svg(const Style &style)
{
    const std::vector<PlacedLetter> letters = layOut(style);
    const double border = style.stroke + 2 * style.outline;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\""
        << style.width << "\" height=\"" << style.height << "\" viewBox=\"0 0 " << style.width << ' '
        << style.height << "\">\n  <defs>\n";
    // Each colour runs from a pale top to a deeper bottom of the letter.
    for (size_t i = 0; i < rainbow.size(); ++i) {
        out << "    <linearGradient id=\"c" << i << "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
            << number(-style.letterHeight - style.stroke / 2) << "\" x2=\"0\" y2=\""
            << number(style.stroke / 2) << "\">\n"
            << "      <stop offset=\"0\" stop-color=\"" << hex(rainbow[i], 0.45, 255) << "\"/>\n"
            << "      <stop offset=\"0.5\" stop-color=\"" << hex(rainbow[i], 0.0, 0) << "\"/>\n"
            << "      <stop offset=\"1\" stop-color=\"" << hex(rainbow[i], 0.25, 0) << "\"/>\n"
            << "    </linearGradient>\n";
    }
    out << "  </defs>\n";
    auto layer = [&](const char *comment, const std::string &attributes, double dx, double dy,
                     bool coloured) {
        out << "  <!-- " << comment << " -->\n  <g fill=\"none\" stroke-linecap=\"round\" "
            << "stroke-linejoin=\"round\" " << attributes << ">\n";
        for (const PlacedLetter &letter : letters) {
            out << "    <path transform=\"" << placement(letter, dx, dy) << "\" d=\"" << letter.path << '"';
            if (coloured)
                out << " stroke=\"url(#c" << letter.colour << ")\"";
            out << "/>\n";
        }
        out << "  </g>\n";
    };
    layer("shadow", "stroke=\"#6e6e6e\" stroke-opacity=\"0.6\" stroke-width=\"" + number(border) + '"',
          style.shadowX, style.shadowY, false);
    layer("outline", "stroke=\"#2b1a10\" stroke-width=\"" + number(border) + '"', 0, 0, false);
    layer("letters", "stroke-width=\"" + number(style.stroke) + '"', 0, 0, true);
    // A thin shine along the upper left of every stroke.
    if (style.shine)
        layer("shine", "stroke=\"#ffffff\" stroke-opacity=\"0.5\" stroke-width=\"" + number(style.stroke * 0.22) + '"',
          -style.stroke * 0.2, -style.stroke * 0.24, false);
    out << "</svg>\n";
    return out.str();
}

const Style styles[] = {
    {"title_art.svg", "ZUMPAROLA", 445, 59, 26, 8, 2.2, 9, 46.5, 12.5, 2.5, 3.5, 8, true},
    {"subtitle_art.svg", "MEMORIZZAZIONE DELLE TABELLINE", 413, 31, 19, 3.6, 1.2, 2.2, 24.5, 0, 1, 1.5, 2, false},
    {"credit_art.svg", "UN GIOCO DELLA BANDA DEL CAROTINO", 327, 35, 20, 2.6, 0.9, 1.4, 27, 0, 1, 1.5, 2, false},
};

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: wordart <folder>\n";
        return 2;
    }
    for (const Style &style : styles) {
        const std::string path = std::string(argv[1]) + '/' + style.file;
        std::ofstream file(path, std::ios::binary);
        file << svg(style);
        file.close();
        if (file.fail()) {
            std::cerr << "wordart: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
