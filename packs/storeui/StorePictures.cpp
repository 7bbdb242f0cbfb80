/*
 * Turns SVG texts compiled into the program into JUCE drawables. The public functions pass their
 * own text constant to fromSvg, which parses it as XML and builds a new drawable from it. The
 * result belongs to the caller and nothing is cached, so code that paints a picture repeatedly
 * does better to keep the drawable than to ask again.
 */
#include "packs/storeui/StorePictures.h"

namespace quelbrane_engine
{
namespace
{
// The full-size rectangle refers to the gradient by its id, so the id and the fill have to change
// together.
constexpr const char* headerSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="200" viewBox="0 0 600 200">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#2b2d42"/>
      <stop offset="1" stop-color="#151521"/>
    </linearGradient>
  </defs>
  <rect width="600" height="200" fill="url(#sky)"/>
  <circle cx="110" cy="110" r="90" fill="#3a3f63" opacity="0.35"/>
  <circle cx="520" cy="70" r="60" fill="#5a4a7a" opacity="0.3"/>
  <path d="M0 170 Q150 120 300 165 T600 150 L600 200 L0 200 Z" fill="#1f1f1f" opacity="0.8"/>
</svg>)svg";

// Shares its canvas and ring with stopSvg, so swapping the two pictures changes just the shape
// inside the ring.
constexpr const char* playSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="80" viewBox="0 0 40 80">
  <circle cx="20" cy="40" r="18" fill="none" stroke="#ffffff" stroke-width="2"/>
  <path d="M14 30 L30 40 L14 50 Z" fill="#ffffff"/>
</svg>)svg";

constexpr const char* stopSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="80" viewBox="0 0 40 80">
  <circle cx="20" cy="40" r="18" fill="none" stroke="#ffffff" stroke-width="2"/>
  <rect x="13" y="33" width="14" height="14" fill="#ffffff"/>
</svg>)svg";

constexpr const char* tempoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <path d="M6 18 L9 2 L11 2 L14 18 Z" fill="none" stroke="#a0a0a0" stroke-width="1.5"/>
  <path d="M10 13 L15 5" stroke="#a0a0a0" stroke-width="1.5"/>
</svg>)svg";

constexpr const char* keySvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <path d="M11 1 C6 5 6 9 10 12 C13 14 12 18 9 18 C7 18 6 16 8 15" fill="none" stroke="#a0a0a0" stroke-width="1.5"/>
  <path d="M10 3 L10 19" stroke="#a0a0a0" stroke-width="1.2"/>
  <circle cx="10" cy="12" r="3" fill="none" stroke="#a0a0a0" stroke-width="1.2"/>
</svg>)svg";

std::unique_ptr<juce::Drawable> fromSvg (const char* text)
{
    // A text that does not parse gives null here. Debug builds stop at the assertion, release
    // builds go on and return null to the caller.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text));
    jassert (xml != nullptr);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
} // namespace

std::unique_ptr<juce::Drawable> StorePictures::header() { return fromSvg (headerSvg); }
std::unique_ptr<juce::Drawable> StorePictures::play() { return fromSvg (playSvg); }
std::unique_ptr<juce::Drawable> StorePictures::stop() { return fromSvg (stopSvg); }
std::unique_ptr<juce::Drawable> StorePictures::tempo() { return fromSvg (tempoSvg); }
std::unique_ptr<juce::Drawable> StorePictures::key() { return fromSvg (keySvg); }
} // namespace quelbrane_engine
