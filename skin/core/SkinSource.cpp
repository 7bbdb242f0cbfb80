/*
 * Turns a skin's raw files into the texts, drawables and skin descriptions the engine works with,
 * while derived classes do the actual reading through virtual functions. File bytes are decoded to
 * well-formed UTF-8, searched for names through a byte tree, rewritten in one pass under a size
 * limit and, for manifests and SVG, parsed by a guarded XML reader. Reading a manifest fills the
 * skin list, and selecting a skin sets the root path and the parameter defaults that later lookups
 * depend on. Keyword and script values are shared state, so changing them alters the texts handed
 * out afterwards.
 */
#include "skin/core/SkinSource.h"

#include "foundation/core/GuardedXml.h"
#include "foundation/platform/SafeImageLoading.h"
#include "skin/core/TemplatedText.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace sorvane
{
namespace
{
// A missing child and an empty one both give an empty string, so callers test isEmpty to fall
// back, as readManifest does for "manifestPath".
juce::String childText (const juce::XmlElement& parent, const char* name)
{
    if (auto* child = parent.getChildByName (name))
        return child->getAllSubText();
    return {};
}

// Case-sensitive and without the dot: "page.xml" matches, "page.XML" does not. The answer decides
// whether applyKeywords escapes "+".
bool endsWithXml (const juce::String& name) { return name.endsWith ("xml"); }

// The view borrows the string's own memory, so the string must outlive it and stay unchanged; a
// temporary must not be viewed past its statement. The length leaves out the terminating zero.
std::string_view bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::String stringOf (const char* data, size_t size)
{
    // An empty view may carry a null pointer, so it is answered here and never reaches fromUTF8.
    return size == 0 ? juce::String() : juce::String::fromUTF8 (data, (int) size);
}

//==============================================================================
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    // Writes one to four bytes by the size of the code point: U+00E9 becomes 0xc0 | 3 and 0x80 |
    // 0x29, that is c3 a9. Surrogates are not checked here; textFromUtf16 filters them out before
    // it calls.
    const auto u = (uint32_t) c;
    if (u < 0x80)
        out += (char) u;
    else if (u < 0x800)
        out.append ({ (char) (0xc0 | (u >> 6)), (char) (0x80 | (u & 0x3f)) });
    else if (u < 0x10000)
        out.append ({ (char) (0xe0 | (u >> 12)), (char) (0x80 | ((u >> 6) & 0x3f)), (char) (0x80 | (u & 0x3f)) });
    else
        out.append ({ (char) (0xf0 | (u >> 18)), (char) (0x80 | ((u >> 12) & 0x3f)), (char) (0x80 | ((u >> 6) & 0x3f)),
                      (char) (0x80 | (u & 0x3f)) });
}

constexpr juce::juce_wchar replacementCharacter = 0xfffd;

/** The length of the well-formed UTF-8 character at p (no overlong forms, surrogates or
    code points past U+10FFFF), or 0 when there is none; NUL counts as broken. */
size_t utf8CharacterLength (const unsigned char* p, size_t remaining)
{
    // Reads p[0] before looking at the length, so remaining must be at least 1; both loops in
    // textFromUtf8 ensure that.
    const auto b = p[0];
    if (b > 0 && b < 0x80)
        return 1;
    // Stays 0 for bytes that cannot begin a character: NUL, continuation bytes 80 to bf, c0 and c1
    // (overlong forms only), and f5 upwards.
    size_t n = 0;
    if (b >= 0xc2 && b <= 0xdf)
        n = 2;
    else if (b >= 0xe0 && b <= 0xef)
        n = 3;
    else if (b >= 0xf0 && b <= 0xf4)
        n = 4;
    if (n == 0 || n > remaining)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    // Four lead bytes narrow the range of the second byte. After e0, anything below a0 would
    // encode less than U+0800; after ed, a0 and up are surrogates; after f0, below 90 is less than
    // U+10000; after f4, above 8f is past U+10FFFF.
    if ((b == 0xe0 && p[1] < 0xa0) || (b == 0xed && p[1] > 0x9f) || (b == 0xf0 && p[1] < 0x90) || (b == 0xf4 && p[1] > 0x8f))
        return 0;
    return n;
}

juce::String textFromUtf8 (const unsigned char* p, size_t size)
{
    // A first pass only measures the well-formed front, so a text with nothing broken is converted
    // directly, without a second buffer.
    size_t valid = 0;
    while (valid < size)
    {
        const auto n = utf8CharacterLength (p + valid, size - valid);
        if (n == 0)
            break;
        valid += n;
    }
    if (valid == size)
        return stringOf (reinterpret_cast<const char*> (p), size);

    std::string repaired (reinterpret_cast<const char*> (p), valid);
    repaired.reserve (size + size / 2);
    for (auto at = valid; at < size;)
    {
        if (const auto n = utf8CharacterLength (p + at, size - at); n > 0)
        {
            repaired.append (reinterpret_cast<const char*> (p + at), n);
            at += n;
        }
        else
        {
            // One replacement for each broken byte, moving on by a single byte so that a good
            // character right after it is kept: e2 28 gives U+FFFD and then "(".
            appendUtf8 (repaired, replacementCharacter);
            ++at;
        }
    }
    return stringOf (repaired.data(), repaired.size());
}

juce::String textFromUtf16 (const unsigned char* p, size_t size, bool bigEndian)
{
    // Reads the two bytes at i as one unit, so the caller must make sure that i + 1 is inside the
    // data.
    const auto unitAt = [&] (size_t i) {
        return (uint32_t) (bigEndian ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i]);
    };
    std::string out;
    // A two-byte unit needs at most three bytes in UTF-8 and a four-byte surrogate pair needs
    // four, hence one and a half times the size.
    out.reserve (size + size / 2);
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);
        // A high surrogate counts only with a complete low one behind it; i + 3 < size keeps the
        // second read inside the data.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) <= 0xdfff)
        {
            // Each half carries ten bits: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
            // U+1F600. The extra step below skips the low half, which would otherwise be read
            // again as a lone surrogate.
            appendUtf8 (out, (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00)));
            i += 2;
        }
        else
        {
            // NUL is replaced as well, because juce::String ends at a zero and the rest of the
            // text would be lost.
            appendUtf8 (out, (unit == 0 || (unit >= 0xd800 && unit <= 0xdfff)) ? replacementCharacter : (juce::juce_wchar) unit);
        }
    }
    // A single byte left at the end is half a unit, and it shows as one replacement character.
    if (size % 2 != 0)
        appendUtf8 (out, replacementCharacter);
    return stringOf (out.data(), out.size());
}

//==============================================================================
/** Literal byte patterns in a tree of their bytes, so that finding the preferred pattern at a
    place of a text costs at most the length of the longest pattern, however many there are.
    Empty patterns and those longer than SkinSource::maxNameBytes are never found. */
class PatternTable
{
public:
    enum class Preference
    {
        firstGiven,
        longest
    };

    PatternTable (const juce::StringArray& patterns, Preference p) : preference (p)
    {
        // In rootNext and in the node arguments -1 has two uses: as a result it means "no child",
        // as an argument it means the root, which has no entry in nodes.
        rootNext.fill (-1);
        for (int i = 0; i < patterns.size(); ++i)
        {
            const auto bytes = bytesOf (patterns[i]);
            // Recorded even for patterns skipped below, so that an index means the same pattern in
            // lengths, in the caller's list and in the list of values.
            lengths.push_back (bytes.size());
            if (bytes.empty() || bytes.size() > SkinSource::maxNameBytes)
                continue;
            int node = -1;
            for (const auto c : bytes)
                node = addChild (node, (unsigned char) c);
            // Of two equal patterns the first given stands.
            if (nodes[(size_t) node].pattern < 0)
                nodes[(size_t) node].pattern = i;
        }
    }

    // Also true when patterns were given but each was empty or too long, so callers can skip the
    // scan altogether.
    bool isEmpty() const { return nodes.empty(); }

    /** The index of the preferred pattern that starts at `at`, or -1. */
    int matchAt (std::string_view text, size_t at) const
    {
        int best = -1;
        int node = -1;
        for (auto i = at; i < text.size(); ++i)
        {
            // A failed step returns -1, which childOf would take for the root on the next round;
            // the break has to come at once or the walk would start over in the middle of a
            // pattern.
            node = childOf (node, (unsigned char) text[i]);
            if (node < 0)
                break;
            const auto found = nodes[(size_t) node].pattern;
            // The walk meets shorter patterns first, so for longest the latest find wins. With
            // firstGiven the lower index wins: for "abc" (0) and "ab" (1) in the text "abcd", 1 is
            // found first and then replaced by 0.
            if (found >= 0 && (best < 0 || preference == Preference::longest || found < best))
                best = found;
        }
        return best;
    }

    size_t lengthOf (int index) const { return lengths[(size_t) index]; }

private:
    // A node stands for the bytes on the way to it. Its pattern stays -1 when no pattern ends
    // there and it merely leads to longer ones.
    struct Node
    {
        std::vector<std::pair<unsigned char, int>> next;
        int pattern = -1;
    };

    // The root is every walk's first step, so it finds its children at once; deeper nodes have few.
    int childOf (int node, unsigned char c) const
    {
        if (node < 0)
            return rootNext[c];
        for (const auto& [byte, child] : nodes[(size_t) node].next)
            if (byte == c)
                return child;
        return -1;
    }

    int addChild (int node, unsigned char c)
    {
        // Patterns with a common beginning share its nodes, so matchAt walks down a single path
        // for all of them.
        if (const auto existing = childOf (node, c); existing >= 0)
            return existing;
        // Children are kept as indices, not pointers, because adding a node can move the whole
        // vector; the parent is looked up only after the new node is in place for the same reason.
        const auto child = (int) nodes.size();
        nodes.emplace_back();
        if (node < 0)
            rootNext[c] = child;
        else
            nodes[(size_t) node].next.emplace_back (c, child);
        return child;
    }

    Preference preference;
    std::vector<size_t> lengths;
    std::vector<Node> nodes;
    std::array<int, 256> rootNext;
};

struct Hit
{
    // A byte offset into the UTF-8 text; the index below refers to the pattern list the table was
    // built from.
    size_t position;
    int index;
};

/** Every place where a pattern starts, from the front; after a hit the scan goes on past it,
    so one stretch of text is matched at most once. */
std::vector<Hit> findHits (std::string_view text, const PatternTable& table)
{
    std::vector<Hit> hits;
    for (size_t at = 0; at < text.size();)
    {
        const auto index = table.matchAt (text, at);
        if (index < 0)
        {
            // Moving by bytes cannot produce a hit inside a character: a pattern starts with a
            // lead byte, and continuation bytes never equal one.
            ++at;
            continue;
        }
        hits.push_back ({ at, index });
        // Empty patterns are not in the table, so this moves on by at least one byte and the loop
        // ends. In "aaa" the pattern "aa" is found once, at 0.
        at += table.lengthOf (index);
    }
    return hits;
}

/** The text with the stretch of each hit replaced by its value; false (and nothing written)
    when the result would be larger than `limit`. */
bool writeReplaced (std::string_view text, const std::vector<Hit>& hits, const PatternTable& table,
                    const std::vector<std::string_view>& values, size_t limit, std::string& out)
{
    // The final size is worked out before anything is allocated: "x=KEY;" with KEY replaced by
    // "12" gives 6 - 3 + 2 = 5. Hits must not overlap and must lie inside the text, or the
    // subtraction could wrap below zero.
    auto size = text.size();
    for (const auto& hit : hits)
        size = size - table.lengthOf (hit.index) + values[(size_t) hit.index].size();
    if (size > limit)
        return false;
    // Since out is cleared first, neither the text nor the values may be views into it.
    out.clear();
    out.reserve (size);
    // End of the part of the source already dealt with. The hits must be in ascending order, as
    // findHits delivers them, for the gaps between them to be copied correctly.
    size_t copied = 0;
    for (const auto& hit : hits)
    {
        out.append (text.substr (copied, hit.position - copied));
        out.append (values[(size_t) hit.index]);
        copied = hit.position + table.lengthOf (hit.index);
    }
    out.append (text.substr (copied));
    return true;
}

std::vector<std::string_view> bytesOfAll (const juce::StringArray& texts)
{
    std::vector<std::string_view> views;
    views.reserve ((size_t) texts.size());
    for (const auto& t : texts)
        views.push_back (bytesOf (t));
    return views;
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** A URL part decoded as juce::URL decodes it: '+' is a space, "%xx" the byte xx. */
juce::String decodeUrlPart (std::string_view part)
{
    // Bytes are gathered first and decoded together, because one character may span several
    // escapes: "%C3%A9" is a single letter.
    std::string bytes;
    bytes.reserve (part.size());
    for (size_t i = 0; i < part.size(); ++i)
    {
        const auto c = part[i];
        // Both digits must be present. A "%" that is cut short or followed by something other than
        // hex stays as it is, so "50%" is unchanged, while "a%2Bb+c" becomes "a+b c".
        if (c == '%' && i + 2 < part.size())
        {
            const auto high = hexDigit (part[i + 1]), low = hexDigit (part[i + 2]);
            if (high >= 0 && low >= 0)
            {
                bytes += (char) ((high << 4) | low);
                i += 2;
                continue;
            }
        }
        bytes += c == '+' ? ' ' : c;
    }
    return SkinSource::textFromBytes (bytes.data(), bytes.size());
}

SkinParameter readParameter (const juce::XmlElement& e)
{
    SkinParameter p;
    // The tag name is kept as the kind, by which loadParameterDefaults chooses between the keyword
    // and the script values.
    p.kind = e.getTagName();
    p.displayName = e.getStringAttribute ("displayName");
    p.paramName = e.getStringAttribute ("paramName");
    p.defaultParamValue = e.getStringAttribute ("defaultParamValue");
    p.paramEditorType = e.getStringAttribute ("paramEditorType");
    p.savable = e.getBoolAttribute ("savable", false);
    p.visible = e.getBoolAttribute ("visible", true);
    return p;
}

// Adds to leftOut rather than setting it, so readSkinElement can count dropped entries across its
// parameters and all its presets. The limit applies to each preset separately.
SkinPreset readPreset (const juce::XmlElement& e, int& leftOut)
{
    SkinPreset preset;
    preset.presetName = e.getStringAttribute ("presetName");
    preset.displayName = e.getStringAttribute ("displayName");
    preset.paramEditorType = e.getStringAttribute ("paramEditorType");
    for (auto* v : e.getChildIterator())
        if (v->hasTagName ("keyword") || v->hasTagName ("script"))
        {
            if (preset.values.size() < SkinSource::maxParameters)
                preset.values.add ({ v->getTagName(), v->getStringAttribute ("paramName"), v->getStringAttribute ("paramValue") });
            else
                ++leftOut;
        }
    return preset;
}
} // namespace

// Only stores its arguments. Reading the manifest needs the pure virtual readFile, which cannot be
// called while the base is being constructed, so initFromPath is a separate step for afterwards.
SkinSource::SkinSource (const juce::String& p, int skinIndex) : path (p), currentSkin (skinIndex) {}

SkinSource::~SkinSource() = default;

void SkinSource::setConsole (Console newConsole) { console = std::move (newConsole); }

void SkinSource::report (int severity, const juce::String& line) const
{
    // Without a console the line goes to the JUCE logger and the severity is dropped.
    if (console)
        console (severity, line);
    else
        juce::Logger::writeToLog (line);
}

bool SkinSource::isSafeRelativeName (const juce::String& name)
{
    // "~" is refused too, because juce::File expands it to a home directory.
    if (name.startsWithChar ('/') || name.startsWithChar ('\\') || name.startsWithChar ('~'))
        return false;
    // A drive letter or any scheme ("C:", "file:") names a place outside the skin.
    if (name.containsChar (':'))
        return false;
    juce::StringArray parts;
    // Only a whole ".." component is refused: "a/../b" fails and "a..b" passes. Splitting at both
    // kinds of slash covers either platform's spelling, and anything after "?" is not part of the
    // file name.
    parts.addTokens (name.upToFirstOccurrenceOf ("?", false, false), "/\\", {});
    return ! parts.contains ("..");
}

juce::String SkinSource::getIdentifier() const
{
    // Built from the root path and the index, so the identifier changes when another skin is
    // selected. Path "skins/main" with an empty root and skin 1 gives "skins-main_1".
    auto id = path + rootPath + "_" + juce::String (currentSkin);
    for (auto c : { '@', ':', '\\', '/' })
        id = id.replaceCharacter ((juce::juce_wchar) c, '-');
    return id.trimCharactersAtStart ("-");
}

// Does nothing here; readManifest calls it before its first read, so an override can learn the
// manifest's path in time.
void SkinSource::setManifestFile (const juce::String&) {}

juce::String SkinSource::getApplicationText()
{
    if (currentSkin == -1)
        currentSkin = getDefaultSkinIndex();
    return getFileText ("application.xml");
}

juce::String SkinSource::getFileText (const juce::String& fileName)
{
    // The root path goes directly in front of the name, with no separator added.
    return applyKeywords (readFile (rootPath + fileName), endsWithXml (fileName));
}

juce::String SkinSource::applyKeywords (const juce::String& text, bool escapePlus) const
{
    auto escaped = text;
    // In a URL query a bare "+" is decoded as a space by decodeUrlPart, whereas "%2B" comes back
    // as "+". This runs before the keywords go in, so a "+" in a keyword's value is not escaped in
    // this call.
    if (escapePlus && text.containsChar ('+'))
    {
        const auto in = bytesOf (text);
        const auto pluses = (size_t) std::count (in.begin(), in.end(), '+');
        // Each "+" grows from one byte to three, so the size is known from the count and an
        // oversized text is refused before it is built.
        if (in.size() + 2 * pluses > maxSubstitutedBytes)
        {
            report (4, "Skin text refused: it would be larger than " + juce::String (maxSubstitutedBytes) + " bytes with \"+\" escaped.");
            return {};
        }
        std::string out;
        out.reserve (in.size() + 2 * pluses);
        for (const auto c : in)
            if (c == '+')
                out += "%2B";
            else
                out += c;
        escaped = stringOf (out.data(), out.size());
    }

    // Built anew on each call because keywords can change between calls. The order of the keys
    // decides between keywords that start at the same place.
    const PatternTable table (keywords.getAllKeys(), PatternTable::Preference::firstGiven);
    if (table.isEmpty())
        return escaped;
    // Views escaped, which therefore must not be reassigned until the output has been written.
    const auto in = bytesOf (escaped);
    const auto hits = findHits (in, table);
    if (hits.empty())
        return escaped;
    std::string out;
    if (! writeReplaced (in, hits, table, bytesOfAll (keywords.getAllValues()), maxSubstitutedBytes, out))
    {
        report (4, "Skin text refused: it would be larger than " + juce::String (maxSubstitutedBytes) + " bytes with its keywords replaced.");
        return {};
    }
    return stringOf (out.data(), out.size());
}

juce::String SkinSource::evaluateParameterValue (const juce::String& value)
{
    // The expression starts at 6, right after "%eval(", so a closing mark before that, or none at
    // all (-1), means a plain value.
    if (! value.startsWith ("%eval(") || value.lastIndexOf (")%") < 6)
        return value;
    // In "%eval(1+2)%" the last ")%" is at 9, so characters 6 to 8, "1+2", are evaluated and the
    // result is "3". Using the last mark lets the expression contain ")%" itself; "%eval()%" is
    // returned unchanged.
    const auto expression = value.substring (6, value.lastIndexOf (")%"));
    if (expression.isEmpty())
        return value;
    if (expression.length() > maxEvalLength)
        return {};
    juce::JavascriptEngine engine;
    // A skin's expression must not hold the message thread: a loop that never ends is stopped.
    engine.maximumExecutionTime = juce::RelativeTime::seconds (2.0);
    juce::Result result = juce::Result::ok();
    const auto answer = engine.evaluate (expression, &result);
    return result.wasOk() ? answer.toString() : juce::String();
}

juce::String SkinSource::textFromBytes (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    if (p == nullptr || size == 0)
        return {};
    // The mark itself is skipped; fe first means the high byte leads in each unit.
    if (size >= 2 && ((p[0] == 0xfe && p[1] == 0xff) || (p[0] == 0xff && p[1] == 0xfe)))
        return textFromUtf16 (p + 2, size - 2, p[0] == 0xfe);
    // Left in place, the mark would stand before the "<" that drawableFromBytes looks for, and an
    // SVG would not be recognised.
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return textFromUtf8 (p + 3, size - 3);
    return textFromUtf8 (p, size);
}

SkinSource::SkinUrl SkinSource::splitUrl (const juce::String& urlText)
{
    auto all = bytesOf (urlText);
    // The fragment goes first, so a "?" after "#" does not start a query. Without a "#", find
    // gives npos and substr keeps the whole text.
    all = all.substr (0, all.find ('#'));
    const auto question = all.find ('?');
    SkinUrl url;
    // The file part is not percent-decoded, unlike the names and values.
    url.file = stringOf (all.data(), std::min (question, all.size()));
    if (question == std::string_view::npos)
        return url;

    const auto query = all.substr (question + 1);
    // Like juce::URL: a part without '=' is a name with no value, unless an '=' comes later.
    const auto lastEquals = query.rfind ('=');
    // Goes on to the part after the last "&" even if that is empty, so "a=1&" also adds an empty
    // name. PatternTable never matches empty names, so that pair replaces nothing.
    for (size_t start = 0;;)
    {
        const auto amp = query.find ('&', start);
        const auto end = std::min (amp, query.size());
        const auto part = query.substr (start, end - start);
        // The first "=" divides the part, so "a=b=c" has the value "b=c". In "a=1&x" the name x is
        // kept with an empty value; in "x&a=1" it is skipped, because the last "=" comes after it.
        if (const auto equals = part.find ('='); equals != std::string_view::npos)
        {
            url.names.add (decodeUrlPart (part.substr (0, equals)));
            url.values.add (decodeUrlPart (part.substr (equals + 1)));
        }
        else if (lastEquals == std::string_view::npos || lastEquals < end)
        {
            url.names.add (decodeUrlPart (part));
            url.values.add ({});
        }
        if (amp == std::string_view::npos)
            return url;
        start = amp + 1;
    }
}

const std::vector<SkinSource::Occurrence>& SkinSource::findOccurrences (const juce::String& fileName,
                                                                        const juce::String& text,
                                                                        const juce::StringArray& names)
{
    const auto key = fileName + "\n" + names.joinIntoString ("\n");
    const auto in = bytesOf (text);
    if (auto found = occurrenceCache.find (key); found != occurrenceCache.end())
    {
        // The text can change under a kept list (other keyword values): a list whose names are
        // no longer where it says is made again rather than used to cut the text wrongly.
        const auto stillThere = std::all_of (found->second.begin(), found->second.end(), [&] (const Occurrence& o) {
            const auto name = bytesOf (names[o.nameIndex]);
            // The length is compared first because the text may have become shorter, and compare
            // throws when the position is past the end.
            return o.position + name.size() <= in.size() && in.compare (o.position, name.size(), name) == 0;
        });
        if (stillThere)
            return found->second;
        occurrenceCache.erase (found);
    }

    std::vector<Occurrence> occurrences;
    for (const auto& hit : findHits (in, PatternTable (names, PatternTable::Preference::longest)))
        occurrences.push_back ({ hit.position, hit.index });
    // A map does not move its entries when others are added, so the reference holds until this
    // entry is erased or clearCaches runs.
    return occurrenceCache.emplace (key, std::move (occurrences)).first->second;
}

juce::String SkinSource::substituted (const juce::String& text, const std::vector<Occurrence>& occurrences,
                                      const juce::StringArray& names, const juce::StringArray& values) const
{
    if (occurrences.empty())
        return text;
    // Needed only for the lengths of the names, so the preference has no effect here. The names
    // must be the list the occurrences were found with, since nameIndex points into it.
    const PatternTable table (names, PatternTable::Preference::longest);
    std::vector<Hit> hits;
    hits.reserve (occurrences.size());
    for (const auto& o : occurrences)
        hits.push_back ({ o.position, o.nameIndex });
    std::string out;
    if (! writeReplaced (bytesOf (text), hits, table, bytesOfAll (values), maxSubstitutedBytes, out))
    {
        report (4, "Skin text refused: it would be larger than " + juce::String (maxSubstitutedBytes) + " bytes with its parameters replaced.");
        return {};
    }
    return stringOf (out.data(), out.size());
}

juce::String SkinSource::textWithParameters (const juce::String& fileName, const juce::StringArray& names,
                                             const juce::StringArray& rawValues)
{
    // Keywords are already applied at this point, so a parameter name that came in through a
    // keyword's value is replaced as well.
    const auto text = getFileText (fileName);
    juce::StringArray values;
    for (const auto& v : rawValues)
        values.add (evaluateParameterValue (v));
    const auto result = substituted (text, findOccurrences (fileName, text, names), names, values);
    // The second pass reaches what the parameters brought in: keywords inside their values and, in
    // "xml" files, their "+" signs. Those escaped by getFileText are already "%2B" and are not
    // escaped twice.
    return applyKeywords (result, endsWithXml (fileName));
}

juce::String SkinSource::getFileTextWithParameters (const juce::URL& url)
{
    return textWithParameters (url.toString (false), url.getParameterNames(), url.getParameterValues());
}

juce::String SkinSource::getFileTextWithParameters (const juce::String& urlText)
{
    const auto url = splitUrl (urlText);
    return textWithParameters (url.file, url.names, url.values);
}

// Unlike textWithParameters, it uses the values as they stand, without running "%eval(...)%", and
// searches the text afresh instead of keeping the positions.
juce::String SkinSource::textWithQueryParameters (const juce::String& text, const SkinUrl& url) const
{
    const PatternTable table (url.names, PatternTable::Preference::longest);
    if (table.isEmpty())
        return text;
    const auto in = bytesOf (text);
    std::vector<Occurrence> occurrences;
    for (const auto& hit : findHits (in, table))
        occurrences.push_back ({ hit.position, hit.index });
    return substituted (text, occurrences, url.names, url.values);
}

std::unique_ptr<juce::Drawable> SkinSource::drawableFromBytes (const void* data, size_t size, const juce::String& name,
                                                               bool escapePlus) const
{
    // The name may carry a query that fills in the drawing: with "icon.svg?tint=red", each "tint"
    // in the SVG text becomes "red".
    const auto url = splitUrl (name);
    const auto text = applyKeywords (textWithQueryParameters (textFromBytes (data, size), url), escapePlus);
    // Binary image data is decoded as text too, which does no harm: the picture further down is
    // loaded from the original bytes. XML with a root other than "svg" also goes on to the image
    // loader.
    if (text.trimStart().startsWithChar ('<'))
    {
        auto read = core::GuardedXml::parse (text);
        if (read.root == nullptr)
        {
            report (4, "Skin drawable refused: " + url.file + ": " + read.refusal);
            return nullptr;
        }
        if (read.root->hasTagName ("svg"))
        {
            auto drawable = juce::Drawable::createFromSVG (*read.root);
            if (drawable != nullptr)
                if (auto* sliceData = read.root->getChildByName ("tarnweld-data"))
                    drawable->getProperties().set ("slice-map", sliceData->getStringAttribute ("slice-map"));
            return drawable;
        }
    }
    // Only an image file's picture: juce::Drawable::createFromImageData would parse a text
    // again with the unguarded XML reader.
    const auto image = core::loadImage (data, size);
    return image.isValid() ? std::make_unique<juce::DrawableImage> (image) : nullptr;
}

juce::Image SkinSource::cachedImage (const juce::String& key, const std::function<juce::Image()>& load)
{
    if (auto found = images.find (key); found != images.end())
        return found->second;
    auto image = load();
    // Failed loads are not kept, so the next request for the same key tries again.
    if (image.isValid())
        images.emplace (key, image);
    return image;
}

void SkinSource::releaseUnheldImages()
{
    // The copy in the map accounts for one reference, so a count of 1 means nobody else holds the
    // picture. erase returns the following entry, which keeps the iterator valid.
    for (auto it = images.begin(); it != images.end();)
        it = it->second.getReferenceCount() <= 1 ? images.erase (it) : std::next (it);
}

juce::Image SkinSource::getImage (const juce::String& name, int skinIndex)
{
    if (name.isEmpty() || isTemplated (name))
        return {};
    // An index outside the list, including the default -1, means the root of the selected skin.
    const auto root = (skinIndex >= 0 && skinIndex < getNumSkins()) ? skins[(size_t) skinIndex].relativeRootPath : rootPath;
    // No second try as a path on disk: a skin reads only its own files.
    return loadImage (root + name);
}

std::unique_ptr<juce::Drawable> SkinSource::getDrawable (const juce::String& name)
{
    return loadDrawable (rootPath + name);
}

// The pointer leads into the skins vector, so it must not be kept across readManifest, which
// refills it.
const SkinDescription* SkinSource::getSkin (int index) const
{
    return (index >= 0 && index < getNumSkins()) ? &skins[(size_t) index] : nullptr;
}

int SkinSource::getDefaultSkinIndex() const
{
    // The first skin marked as default wins; -1 when none is marked.
    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i].isDefault)
            return (int) i;
    return -1;
}

bool SkinSource::selectSkin (int index)
{
    // Remembered so that selecting the same skin again keeps the parameter values set since. An
    // index that is neither valid nor -1 leaves the current skin as it was.
    const auto old = currentSkin;
    if (index >= 0 && index < getNumSkins())
        currentSkin = index;
    else if (index == -1)
        currentSkin = getDefaultSkinIndex();
    const auto* skin = getSkin (currentSkin);
    rootPath = skin != nullptr ? skin->relativeRootPath : juce::String();
    if (currentSkin != old && ! (old == 0 && currentSkin == -1))
    {
        // loadParameterDefaults returns before clearing when there is no current skin, so without
        // this call the previous skin's values would stay.
        clearParameterValues();
        loadParameterDefaults();
    }
    return skin != nullptr;
}

SkinPreset SkinSource::getPreset (int skinIndex, const juce::String& presetName) const
{
    if (const auto* skin = getSkin (skinIndex))
        for (const auto& preset : skin->presets)
            if (preset.presetName == presetName)
                return preset;
    return {};
}

void SkinSource::applyPreset (const juce::String& presetName)
{
    // getPreset returns a copy, empty for an unknown name, and the loop's reference to its values
    // keeps that copy alive. Keywords the preset does not mention keep their values.
    for (const auto& value : getPreset (currentSkin, presetName).values)
        setKeyword (value.paramName, value.paramValue);
}

juce::String SkinSource::getParameterDefaultValue (const juce::String& paramName) const
{
    if (const auto* skin = getSkin (currentSkin))
        for (const auto& p : skin->parameters)
            if (p.paramName == paramName)
                return p.defaultParamValue;
    return {};
}

SkinParameterValues SkinSource::getParameterValues() const { return { keywords, scripts }; }

void SkinSource::setParameterValues (const SkinParameterValues& values)
{
    keywords = values.keywords;
    scripts = values.scripts;
}

bool SkinSource::hasParameter (const juce::String& name) const
{
    // Both sets compare names without regard to case, although applyKeywords matches them in a
    // text case-sensitively.
    return keywords.containsKey (name) || scripts.containsKey (name);
}

juce::String SkinSource::getParameterValue (const juce::String& name) const
{
    // A keyword hides a script parameter of the same name. An unknown name gives an empty string,
    // so hasParameter is needed to tell it from an empty value.
    if (keywords.containsKey (name))
        return keywords[name];
    return scripts[name];
}

void SkinSource::setScriptParameter (const juce::String& name, const juce::String& value) { scripts.set (name, value); }
juce::String SkinSource::getKeyword (const juce::String& name) const { return keywords[name]; }
void SkinSource::setKeyword (const juce::String& name, const juce::String& value) { keywords.set (name, value); }

void SkinSource::setKeywords (const juce::StringPairArray& map)
{
    // Replaces the whole set, where setKeyword adds or changes one entry. The order of the given
    // map is also the order of preference in applyKeywords.
    keywords.clear();
    keywords.addArray (map);
}

void SkinSource::clearParameterValues()
{
    keywords.clear();
    scripts.clear();
}

void SkinSource::loadParameterDefaults()
{
    const auto* skin = getSkin (currentSkin);
    // With no current skin the values are left untouched.
    if (skin == nullptr)
        return;
    clearParameterValues();
    for (const auto& p : skin->parameters)
    {
        if (p.kind == "keyword")
            keywords.set (p.paramName, p.defaultParamValue);
        else if (p.kind == "script")
            scripts.set (p.paramName, p.defaultParamValue);
    }
}

void SkinSource::clearCaches()
{
    // The kept images are not dropped here; they are left to releaseCachedResources, which does
    // nothing in this class.
    occurrenceCache.clear();
    releaseCachedResources();
}

void SkinSource::initFromPath()
{
    // A dot in the last component marks the path as the manifest itself. "skins/main.xml" is read
    // directly, while "skins/main" leads to "skins/main/manifest.xml".
    auto last = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (last.containsChar ('.'))
        readManifest (path);
    else
        readManifest (path.isEmpty() ? juce::String ("manifest.xml") : path + "/manifest.xml");
}

void SkinSource::readSkinElement (const juce::XmlElement& e, const juce::String& callerRootPath)
{
    SkinDescription skin;
    skin.isDefault = e.getBoolAttribute ("default", false);
    skin.fromManifest = true;
    skin.name = childText (e, "name");
    skin.description = childText (e, "description");
    skin.version = childText (e, "version");
    // The path given by an outer manifest takes precedence over the one in the skin's own
    // manifest.
    skin.relativeRootPath = callerRootPath.isNotEmpty() ? callerRootPath : childText (e, "relativeRootPath");
    skin.preview = childText (e, "preview");
    // One total for parameters and preset values, so the console gets a single line per skin
    // instead of one for each dropped entry.
    int leftOut = 0;
    if (auto* params = e.getChildByName ("parameters"))
        for (auto* p : params->getChildIterator())
        {
            if (p->hasTagName ("keyword") || p->hasTagName ("script"))
            {
                if ((int) skin.parameters.size() < maxParameters)
                    skin.parameters.push_back (readParameter (*p));
                else
                    ++leftOut;
            }
            else if (p->hasTagName ("preset"))
            {
                skin.presets.push_back (readPreset (*p, leftOut));
            }
        }
    if (leftOut > 0)
        report (3, "Skin " + skin.name + ": " + juce::String (leftOut) + " parameters or preset values past the first "
                       + juce::String (maxParameters) + " are left out.");
    skins.push_back (std::move (skin));
}

bool SkinSource::readManifest (const juce::String& manifestPath)
{
    setManifestFile (manifestPath);
    const auto text = getFileText (manifestPath);
    // Returns before the list is cleared, so an unreadable or empty manifest keeps the skins
    // already loaded. One that can be read but not parsed leaves the list empty.
    if (text.isEmpty())
        return false;

    skins.clear();
    auto read = core::GuardedXml::parse (text);
    bool result = false;
    if (read.root == nullptr)
    {
        report (4, "Skin root, " + manifestPath + ": " + read.refusal);
    }
    else if (read.root->hasTagName ("manifest"))
    {
        result = true;
        if (read.root->getBoolAttribute ("hasMultipleSkins", false))
        {
            // Skins whose manifest is empty or refused are passed over, so an index into skins is
            // the position among those loaded, not among the "skin" elements.
            for (auto* s : read.root->getChildWithTagNameIterator ("skin"))
            {
                const auto relative = childText (*s, "relativeRootPath");
                auto skinManifest = childText (*s, "manifestPath");
                if (skinManifest.isEmpty())
                    skinManifest = relative + "/manifest.xml";
                const auto skinText = getFileText (skinManifest);
                if (skinText.isEmpty())
                    continue;
                auto skinRead = core::GuardedXml::parse (skinText);
                if (skinRead.root != nullptr)
                    readSkinElement (*skinRead.root, relative);
                else
                    report (4, "Skin root, " + skinManifest + ": " + skinRead.refusal);
            }
        }
        else
        {
            readSkinElement (*read.root, {});
        }
    }
    else if (read.root->hasTagName ("application"))
    {
        // An "application" document is itself the skin: it gets an empty root path and no
        // parameters or presets.
        SkinDescription skin;
        skin.isDefault = true;
        skin.fromManifest = false;
        skin.name = "Default";
        skins.push_back (std::move (skin));
        result = true;
    }
    // Runs last because it looks up the current skin in the list just built; with no skin selected
    // yet it changes nothing.
    loadParameterDefaults();
    return result;
}

bool SkinSource::copySkinFiles (int skinIndex, const juce::File& destinationFolder)
{
    const auto* skin = getSkin (skinIndex);
    if (skin == nullptr)
        return false;
    // Both sides are brought to forward slashes before comparing. An empty root path matches every
    // listed file.
    const auto prefix = skin->relativeRootPath.replaceCharacter ('\\', '/');
    juce::StringArray files;
    getFileList (files);
    for (const auto& listed : files)
    {
        const auto name = listed.upToFirstOccurrenceOf ("?", false, false).replaceCharacter ('\\', '/');
        if (! name.startsWith (prefix))
            continue;
        auto input = createInputStream (name);
        if (input == nullptr)
            return false;
        const auto relative = name.fromFirstOccurrenceOf (prefix, false, false);
        const auto target = destinationFolder.getChildFile (relative);
        // The folder is not a child of itself, so an empty relative name is refused here too.
        // Checking before the directory is created and the file opened means a refused name leaves
        // nothing on disk.
        if (! isSafeRelativeName (relative) || ! target.isAChildOf (destinationFolder))
        {
            report (4, "Skin file refused: " + name + " would be written outside " + destinationFolder.getFullPathName());
            return false;
        }
        target.getParentDirectory().createDirectory();
        juce::FileOutputStream output (target, 32768);
        // FileOutputStream opens an existing file at its end, so without going back to 0 and
        // truncating, the copy would be appended to the old content.
        if (! output.openedOk() || ! output.setPosition (0) || output.truncate().failed())
            return false;
        for (;;)
        {
            // Copies in blocks of up to 240000 bytes until nothing more comes, so the file's
            // length need not be known.
            const auto copied = output.writeFromInputStream (*input, 240000);
            if (copied <= 0)
                break;
        }
        // Writes are buffered, so a failure such as a full disk may only show once the rest is
        // flushed; the status is checked after that. Files copied before a failure stay in the
        // folder.
        output.flush();
        if (output.getStatus().failed())
            return false;
    }
    return true;
}

} // namespace sorvane
