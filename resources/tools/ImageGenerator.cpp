// Build-time tool: draws one of the program's compiled-in pictures and writes it as a PNG,
// emitted as a byte array in a C++ source of the resource table (the same form
// EmbedResource.cmake writes).
//
//   image_generator <controller-icon|pack-artwork|midi-preferences> <output.cpp> <symbol>
//
// The pictures are drawn here from simple shapes (rounded boxes, discs, rings, strokes),
// each edge smoothed by its distance to the pixel centre, so every build writes the same
// bytes; only zlib is needed, so the tool builds before anything else.
//   controller-icon   64 x 64: a small pad controller, for controllers whose document has no icon
//   pack-artwork      652 x 652: a grid of lit pads over a ring, for packs without their own artwork
//   midi-preferences  600 x 501: a pad controller joined by a cable to a computer
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Channels run from 0 to 1 and are not multiplied by alpha; leaving out the fourth value gives an
// opaque colour.
struct Colour
{
    double r, g, b, a = 1.0;
};

// Splits a 0xRRGGBB number into channels: 0x39c07a gives 57/255, 192/255 and 122/255. Being
// constexpr, it can build the palette constants below.
constexpr Colour rgb (int hex, double alpha = 1.0)
{
    return { ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha };
}

/** Straight (not premultiplied) RGBA in 0..1, composed with "over". */
class Canvas
{
public:
    // Every pixel starts as transparent black, so whatever no shape covers stays see-through in
    // the PNG.
    Canvas (int w, int h) : width (w), height (h), pixels (static_cast<std::size_t> (w * h), Colour { 0, 0, 0, 0 }) {}

    /** Fills where the signed distance (negative inside) says, smoothing a one-pixel edge. */
    void fill (const std::function<double (double, double)>& distance, const Colour& colour,
               double x0 = -1e9, double y0 = -1e9, double x1 = 1e9, double y1 = 1e9)
    {
        // The box only limits which pixels are visited. It is widened by a pixel so the smoothed
        // edge just outside the shape is not cut off, then clipped to the canvas. The default
        // limits of 1e9 still fit an int, and mean the whole canvas.
        const int left = std::max (0, static_cast<int> (std::floor (x0)) - 1);
        const int top = std::max (0, static_cast<int> (std::floor (y0)) - 1);
        const int right = std::min (width, static_cast<int> (std::ceil (x1)) + 1);
        const int bottom = std::min (height, static_cast<int> (std::ceil (y1)) + 1);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                // Distance is measured at the pixel centre, hence the + 0.5. A centre on the
                // outline gets half coverage, one 0.2 pixels outside gets 0.3, and beyond half a
                // pixel either way it is none or full.
                const double coverage = std::clamp (0.5 - distance (x + 0.5, y + 0.5), 0.0, 1.0);
                if (coverage > 0.0)
                    blend (x, y, colour, coverage);
            }
    }

    // Overwrites pixels instead of blending, so it has to come before any shape; it also makes the
    // whole canvas opaque.
    void fillVerticalGradient (const Colour& topColour, const Colour& bottomColour)
    {
        for (int y = 0; y < height; ++y)
        {
            // Reaches exactly 1 on the last row, so both end colours appear unmixed. A single row
            // would divide by zero and takes the top colour instead.
            const double t = height > 1 ? static_cast<double> (y) / (height - 1) : 0.0;
            const Colour c { topColour.r + (bottomColour.r - topColour.r) * t, topColour.g + (bottomColour.g - topColour.g) * t,
                             topColour.b + (bottomColour.b - topColour.b) * t, 1.0 };
            for (int x = 0; x < width; ++x)
                pixels[index (x, y)] = c;
        }
    }

    void roundedBox (double x, double y, double w, double h, double radius, const Colour& colour)
    {
        // hw and hh are the half sizes of the inner box left after taking the corner radius off
        // each side, so the radius must not exceed half the shorter side.
        const double cx = x + w / 2, cy = y + h / 2, hw = w / 2 - radius, hh = h / 2 - radius;
        fill ([=] (double px, double py) {
            const double qx = std::abs (px - cx) - hw, qy = std::abs (py - cy) - hh;
            // The first term measures outside the inner box, the second inside it; subtracting the
            // radius pushes the outline outwards and rounds the corners. For a 220 x 150 box of
            // radius 12, hw is 98: the middle of the right side has qx = 110 - 98 = 12, giving 12
            // + 0 - 12 = 0, on the outline. The centre gives 0 - 63 - 12 = -75.
            return std::hypot (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - radius;
        }, colour, x, y, x + w, y + h);
    }

    void disc (double cx, double cy, double radius, const Colour& colour)
    {
        fill ([=] (double px, double py) { return std::hypot (px - cx, py - cy) - radius; }, colour, cx - radius, cy - radius,
              cx + radius, cy + radius);
    }

    // The radius runs to the middle of the band: radius 300 with thickness 10 paints from 295 to
    // 305.
    void ring (double cx, double cy, double radius, double thickness, const Colour& colour)
    {
        const double outer = radius + thickness / 2;
        fill ([=] (double px, double py) { return std::abs (std::hypot (px - cx, py - cy) - radius) - thickness / 2; }, colour,
              cx - outer, cy - outer, cx + outer, cy + outer);
    }

    // A line with round ends. The two ends must differ, because their squared distance is a
    // divisor.
    void stroke (double ax, double ay, double bx, double by, double thickness, const Colour& colour)
    {
        fill ([=] (double px, double py) {
            const double dx = bx - ax, dy = by - ay;
            // Position along the line of the point nearest the pixel, 0 at a and 1 at b. Clamping
            // makes pixels past an end measure to that end, which produces the round caps.
            const double t = std::clamp (((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot (px - (ax + t * dx), py - (ay + t * dy)) - thickness / 2;
        }, colour, std::min (ax, bx) - thickness, std::min (ay, by) - thickness, std::max (ax, bx) + thickness,
             std::max (ay, by) + thickness);
    }

    /** A cubic curve drawn as short strokes. */
    void curve (double ax, double ay, double c1x, double c1y, double c2x, double c2y, double bx, double by, double thickness,
                const Colour& colour)
    {
        // The round caps of neighbouring strokes overlap and hide the joints. That holds for an
        // opaque colour; a translucent one would be blended twice there and show as spots.
        constexpr int steps = 48;
        auto point = [&] (double t, double& x, double& y) {
            const double u = 1 - t;
            x = u * u * u * ax + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * bx;
            y = u * u * u * ay + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * by;
        };
        // Each stroke starts where the last one ended, so there are no gaps; the final step has t
        // = 1 and lands on b.
        double px = ax, py = ay;
        for (int i = 1; i <= steps; ++i)
        {
            double x, y;
            point (static_cast<double> (i) / steps, x, y);
            stroke (px, py, x, y, thickness, colour);
            px = x;
            py = y;
        }
    }

    // Converts to bytes row by row from the top, four per pixel with no padding, which is the
    // layout pngFile slices into rows. A channel of 0.5 becomes 128.
    std::vector<std::uint8_t> rgbaRows() const
    {
        std::vector<std::uint8_t> out;
        out.reserve (pixels.size() * 4);
        for (const auto& p : pixels)
            for (const double v : { p.r, p.g, p.b, p.a })
                out.push_back (static_cast<std::uint8_t> (std::lround (std::clamp (v, 0.0, 1.0) * 255.0)));
        return out;
    }

    // Constant because the pixel layout depends on them; a canvas can therefore be copied or
    // returned, but not assigned to.
    const int width, height;

private:
    std::size_t index (int x, int y) const { return static_cast<std::size_t> (y * width + x); }

    // Composes the colour over the pixel, with coverage scaling its alpha. As colours are stored
    // straight, the weighted sum is divided by the resulting alpha: an opaque colour at half
    // coverage on a transparent pixel keeps its full colour with alpha 0.5, so edges get no dark
    // fringe.
    void blend (int x, int y, const Colour& c, double coverage)
    {
        auto& d = pixels[index (x, y)];
        const double sa = c.a * coverage;
        const double outA = sa + d.a * (1 - sa);
        // Both layers are fully transparent here, and the divisions below would be by zero.
        if (outA <= 0.0)
            return;
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / outA;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / outA;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / outA;
        d.a = outA;
    }

    std::vector<Colour> pixels;
};

// The program's dark palette with its pad colours.
constexpr Colour body = rgb (0x23262d), edge = rgb (0x3a3f4a), padOff = rgb (0x454b57);
// drawPadController picks from these with column % 4, so a change in their number has to be made
// there too.
constexpr Colour padColours[] = { rgb (0x39c07a), rgb (0xf2b134), rgb (0xe8554e), rgb (0x4aa3df) };

// All proportions follow the shorter side, so the same drawing works at icon and artwork size. lit
// is a threshold between 0 and 1 that decides which diagonals light up, not an exact share of the
// pads.
void drawPadController (Canvas& canvas, double x, double y, double w, double h, int columns, int rows, double lit)
{
    const double unit = std::min (w, h);
    canvas.roundedBox (x, y, w, h, unit * 0.1, edge);
    // Painted inset over the first box, which leaves 3% of the shorter side visible as a border,
    // 9.6 pixels at size 320.
    canvas.roundedBox (x + unit * 0.03, y + unit * 0.03, w - unit * 0.06, h - unit * 0.06, unit * 0.08, body);
    const double margin = unit * 0.12, gap = unit * 0.035;
    // What remains after both margins and the gaps between pads is shared out equally. At 320 with
    // 4 columns: (320 - 76.8 - 33.6) / 4 = 52.4.
    const double padW = (w - 2 * margin - gap * (columns - 1)) / columns;
    const double padH = (h - 2 * margin - gap * (rows - 1)) / rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            // A diagonal band of lit pads, coloured by column.
            const bool on = std::fmod ((row + column) * 0.37, 1.0) < lit;
            // Pads on one diagonal share row + column, so they switch together. Sum 3 gives the
            // fraction of 1.11, 0.11, and is lit at 0.45; sum 4 gives 0.48, which is off at 0.45
            // but lit at 0.5.
            canvas.roundedBox (x + margin + column * (padW + gap), y + margin + row * (padH + gap), padW, padH,
                               std::min (padW, padH) * 0.2, on ? padColours[column % 4] : padOff);
        }
}

// No background is painted, so the area around the controller stays transparent.
Canvas controllerIcon()
{
    Canvas canvas (64, 64);
    drawPadController (canvas, 4, 4, 56, 56, 4, 4, 0.45);
    return canvas;
}

// Later shapes cover earlier ones: background, rings, controller, then the three discs, which lie
// across the rings below the controller.
Canvas packArtwork()
{
    Canvas canvas (652, 652);
    canvas.fillVerticalGradient (rgb (0x2b2f3a), rgb (0x12141a));
    const double c = 326;
    for (int i = 0; i < 6; ++i)
        canvas.ring (c, c, 150 + i * 26, 3, rgb (0x4aa3df, 0.10 + 0.04 * i));
    canvas.ring (c, c, 300, 10, rgb (0x39c07a, 0.55));
    drawPadController (canvas, 166, 166, 320, 320, 4, 4, 0.5);
    canvas.disc (c, 560, 10, padColours[1]);
    canvas.disc (c - 40, 560, 10, padColours[0]);
    canvas.disc (c + 40, 560, 10, padColours[2]);
    return canvas;
}

Canvas midiPreferences()
{
    Canvas canvas (600, 501);
    canvas.fillVerticalGradient (rgb (0xededed), rgb (0xd9d9d9));
    // The controller on the left, the computer on the right, the cable between them.
    drawPadController (canvas, 40, 150, 220, 220, 8, 8, 0.35);
    canvas.roundedBox (340, 130, 220, 150, 12, rgb (0x2e323b));
    canvas.roundedBox (352, 142, 196, 126, 6, rgb (0x4aa3df));
    canvas.roundedBox (310, 290, 280, 22, 8, rgb (0x3a3f4a));
    canvas.roundedBox (420, 296, 60, 8, 4, rgb (0x23262d));
    // Runs from the middle of the controller's lower edge to the middle of the computer base's
    // lower edge. The control points sit straight below the ends, so the cable leaves vertically
    // and sags to about y = 438. The discs drawn afterwards cover its ends.
    canvas.curve (150, 370, 150, 470, 450, 470, 450, 312, 7, rgb (0x23262d));
    canvas.disc (150, 372, 9, rgb (0x23262d));
    canvas.disc (450, 312, 9, rgb (0x23262d));
    return canvas;
}

// Most significant byte first, as PNG requires: 652 is written as 0, 0, 2, 140.
void putBig (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<std::uint8_t> (v >> shift));
}

// The length counts the data alone, while the checksum covers type and data, which is why the two
// are joined first. type must have at least four characters.
void putChunk (std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    putBig (out, static_cast<std::uint32_t> (data.size()));
    std::vector<std::uint8_t> typed (type, type + 4);
    typed.insert (typed.end(), data.begin(), data.end());
    out.insert (out.end(), typed.begin(), typed.end());
    putBig (out, static_cast<std::uint32_t> (crc32 (0, typed.data(), static_cast<uInt> (typed.size()))));
}

// Encodes the canvas as a complete PNG, replacing what out held. On a compression failure it
// returns false and leaves out untouched.
bool pngFile (const Canvas& canvas, std::vector<std::uint8_t>& out)
{
    const auto rows = canvas.rgbaRows();
    const std::size_t stride = static_cast<std::size_t> (canvas.width) * 4;
    // Each row with the "Sub" filter: flat areas become runs of zeros, which deflate well.
    std::vector<std::uint8_t> filtered;
    filtered.reserve ((stride + 1) * static_cast<std::size_t> (canvas.height));
    for (int y = 0; y < canvas.height; ++y)
    {
        // Every row begins with its filter number, hence the stride + 1 reserved above.
        filtered.push_back (1);
        const auto* row = rows.data() + static_cast<std::size_t> (y) * stride;
        // Subtracts the same channel of the pixel to the left, four bytes back; the first pixel
        // has none and is kept as it is. Differences wrap modulo 256: 10 - 20 is stored as 246,
        // and a decoder adding 20 gets 10 again.
        for (std::size_t i = 0; i < stride; ++i)
            filtered.push_back (static_cast<std::uint8_t> (row[i] - (i >= 4 ? row[i - 4] : 0)));
    }
    // packedSize goes in as the buffer's worst-case capacity and comes back as the length actually
    // used, so the buffer is trimmed after the call.
    uLongf packedSize = compressBound (static_cast<uLong> (filtered.size()));
    std::vector<std::uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, filtered.data(), static_cast<uLong> (filtered.size()), 9) != Z_OK)
        return false;
    packed.resize (packedSize);

    std::vector<std::uint8_t> header;
    putBig (header, static_cast<std::uint32_t> (canvas.width));
    putBig (header, static_cast<std::uint32_t> (canvas.height));
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, standard filters, no interlace

    out.assign ({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' });
    putChunk (out, "IHDR", header);
    putChunk (out, "IDAT", packed);
    putChunk (out, "IEND", {});
    return true;
}

// Returns the exit code, so main can report and leave in one statement.
int fail (const std::string& why)
{
    std::cerr << "image_generator: " << why << '\n';
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: image_generator <controller-icon|pack-artwork|midi-preferences> <output.cpp> <symbol>");
    const std::string picture = argv[1], output = argv[2], symbol = argv[3];

    // An unknown name yields an empty canvas, whose zero width is the marker tested next.
    const auto canvas = picture == "controller-icon" ? controllerIcon()
                      : picture == "pack-artwork"    ? packArtwork()
                      : picture == "midi-preferences" ? midiPreferences()
                                                      : Canvas (0, 0);
    if (canvas.width == 0)
        return fail ("unknown picture " + picture);

    std::vector<std::uint8_t> bytes;
    if (! pngFile (canvas, bytes))
        return fail ("compression failed");

    std::ostringstream source;
    // A const at namespace scope is private to its source file by default; the extern declarations
    // ahead of the definitions make both names linkable from others. symbol is inserted as given,
    // so it must be a valid C++ identifier.
    source << "// Generated by image_generator: " << picture << "\n"
           << "#include <cstddef>\n\n"
           << "namespace resources::embedded\n{\n"
           << "extern const unsigned char " << symbol << "[];\n"
           << "extern const std::size_t " << symbol << "_size;\n"
           << "const unsigned char " << symbol << "[] = {";
    // The cast makes the stream print a number; an unsigned char would come out as a raw
    // character.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        source << (i % 16 == 0 ? "\n    " : " ") << static_cast<int> (bytes[i]) << ",";
    // The closing 0 is an extra element that _size does not count, so readers should use _size and
    // not the array's length.
    source << "\n    0\n};\n"
           << "const std::size_t " << symbol << "_size = " << bytes.size() << ";\n"
           << "} // namespace resources::embedded\n";

    // Written aside and renamed, so an interrupted build never leaves half a source behind.
    const std::string temporary = output + ".tmp";
    {
        // The inner scope closes the file before the rename. Binary mode keeps line endings the
        // same on every platform.
        std::ofstream out (temporary, std::ios::binary);
        out << source.str();
        if (! out)
            return fail ("cannot write " + temporary);
    }
    // The temporary name only adds a suffix to the output path, so both are in the same directory
    // and the rename need not cross file systems.
    if (std::rename (temporary.c_str(), output.c_str()) != 0)
        return fail ("cannot rename " + temporary);
    return 0;
}
