// The visual settings of a pad's track (picture adjustments, colour key, placement) and the
// declared inputs of a generator with their values in the pad row. The pad stores and
// publishes them; the video layer reads the rows and hears slots 3 and 4.

#include "engine/pads/Pad.h"

#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "foundation/core/GuardedJson.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace
{
/** The value a pad without a track reports for each video value. */
constexpr double videoValueDefault (int which) noexcept
{
    // The four picture adjustments rest in the middle at 0.5, the key parameters, scale and
    // position at 0.0.
    return which <= 3 ? 0.5 : 0.0;
}

// The case numbers must agree with padVideoWrite, padVideoNumbers and the VideoValue constants, as
// the same index is used with each of them.
float padVideoRead (const samples::SampleTrack& track, int which)
{
    switch (which)
    {
        case 0: return track.getVideoHue();
        case 1: return track.getVideoContrast();
        case 2: return track.getVideoBrightness();
        case 3: return track.getVideoSaturation();
        case 4: return track.getVideoKeyParam1();
        case 5: return track.getVideoKeyParam2();
        case 6: return track.getVideoScale();
        case 7: return track.getVideoXPosition();
        default: return track.getVideoYPosition();
    }
}

// Returns the row setter's result, which setVideoValue uses to decide whether listeners are told.
bool padVideoWrite (samples::SampleTrack& track, int which, float value, bool save)
{
    switch (which)
    {
        case 0: return track.setVideoHue (value, save);
        case 1: return track.setVideoContrast (value, save);
        case 2: return track.setVideoBrightness (value, save);
        case 3: return track.setVideoSaturation (value, save);
        case 4: return track.setVideoKeyParam1 (value, save);
        case 5: return track.setVideoKeyParam2 (value, save);
        case 6: return track.setVideoScale (value, save);
        case 7: return track.setVideoXPosition (value, save);
        default: return track.setVideoYPosition (value, save);
    }
}

// Indexed by the same number as the cases of padVideoRead: refreshVideoValues sends value i under
// entry i, so a changed order would publish values under the wrong controls.
constexpr int padVideoNumbers[] = { Pad::videoHueControl,        Pad::videoContrastControl,  Pad::videoBrightnessControl,
                                    Pad::videoSaturationControl, Pad::videoKeyParam1Control, Pad::videoKeyParam2Control,
                                    Pad::videoScaleControl,      Pad::videoXPositionControl, Pad::videoYPositionControl };

bool isfIsHexText (const juce::String& text)
{
    return text.containsOnly ("0123456789abcdefABCDEF");
}

/** The value of a JSON property as the controls show it: a number, or 1 / 0 for a bool. */
double isfNumber (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value) ? 1.0 : 0.0;
    // Text, objects and a missing property give 0.0.
    return value.isDouble() || value.isInt() || value.isInt64() ? static_cast<double> (value) : 0.0;
}
} // namespace

//==============================================================================
void Pad::refreshVideoValues()
{
    // Rows are read on the message thread. The getters work from the copies stored here and do not
    // touch the row.
    jassert (isOnMessageThread());
    for (int i = 0; i < videoValueCount; ++i)
    {
        const double value = trackRow != nullptr ? padVideoRead (*trackRow, i) : videoValueDefault (i);
        videoValues[static_cast<std::size_t> (i)].store (value);
        sendOutputValue (padVideoNumbers[i], control::ControlValue::normal (value));
    }
    videoKeyOn.store (trackRow != nullptr && trackRow->getVideoKeyEnabled());
    sendOutputValue (videoKeyOnOffControl, control::ControlValue::logic (videoKeyOn.load()));
    // The colour is widened through uint32 because an opaque ARGB value is negative as an int.
    // Extended directly to 64 bits, 0xff102030 would stay negative and be taken for the -1 that
    // marks a pad without a track.
    videoKeyColour.store (trackRow != nullptr ? static_cast<std::int64_t> (static_cast<std::uint32_t> (trackRow->getVideoKeyColor())) : -1);
    postVideoKeyColor();
}

double Pad::getVideoValue (VideoValue which) const
{
    return videoValues[static_cast<std::size_t> (which)].load();
}

void Pad::setVideoValue (VideoValue which, int number, double value)
{
    // Off the message thread the call is handed over with its arguments copied, and nothing is
    // stored or sent here.
    if (! isOnMessageThread())
        return callOnMessageThread ([this, which, number, value] { setVideoValue (which, number, value); });
    // Without a track the default is stored and published whatever value was asked for.
    double stored = videoValueDefault (which);
    if (trackRow != nullptr)
    {
        // Listeners hear of the change when the row's setter returns true; slot 3 is used for the
        // track's visual settings.
        if (padVideoWrite (*trackRow, which, static_cast<float> (value), getPersist()))
            callListeners (3, 0.0);
        // Read back from the row, so the cached and published value is what the row holds after
        // the write, not what was requested.
        stored = padVideoRead (*trackRow, which);
    }
    videoValues[static_cast<std::size_t> (which)].store (stored);
    // Sent even if the row did not change, which brings the control back to the stored value.
    sendOutputValue (number, control::ControlValue::normal (stored));
}

// Each setter below pairs a value index with its control number. The two must match, or a value
// would be stored in one place and published as another.
void Pad::setVideoHue (double value) { setVideoValue (videoHueValue, videoHueControl, value); }
double Pad::getVideoHue() const { return getVideoValue (videoHueValue); }
void Pad::setVideoContrast (double value) { setVideoValue (videoContrastValue, videoContrastControl, value); }
double Pad::getVideoContrast() const { return getVideoValue (videoContrastValue); }
void Pad::setVideoBrightness (double value) { setVideoValue (videoBrightnessValue, videoBrightnessControl, value); }
double Pad::getVideoBrightness() const { return getVideoValue (videoBrightnessValue); }
void Pad::setVideoSaturation (double value) { setVideoValue (videoSaturationValue, videoSaturationControl, value); }
double Pad::getVideoSaturation() const { return getVideoValue (videoSaturationValue); }
void Pad::setVideoKeyParam1 (double value) { setVideoValue (videoKeyParam1Value, videoKeyParam1Control, value); }
double Pad::getVideoKeyParam1() const { return getVideoValue (videoKeyParam1Value); }
void Pad::setVideoKeyParam2 (double value) { setVideoValue (videoKeyParam2Value, videoKeyParam2Control, value); }
double Pad::getVideoKeyParam2() const { return getVideoValue (videoKeyParam2Value); }
void Pad::setVideoScale (double value) { setVideoValue (videoScaleValue, videoScaleControl, value); }
double Pad::getVideoScale() const { return getVideoValue (videoScaleValue); }
void Pad::setVideoXPosition (double value) { setVideoValue (videoXPositionValue, videoXPositionControl, value); }
double Pad::getVideoXPosition() const { return getVideoValue (videoXPositionValue); }
void Pad::setVideoYPosition (double value) { setVideoValue (videoYPositionValue, videoYPositionControl, value); }
double Pad::getVideoYPosition() const { return getVideoValue (videoYPositionValue); }

void Pad::setVideoKeyOnOff (bool on)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, on] { setVideoKeyOnOff (on); });
    if (trackRow != nullptr && trackRow->setVideoKeyEnabled (on, getPersist()))
        callListeners (3, 0.0);
    // Taken from the row again, so switching on a pad without a track publishes off.
    videoKeyOn.store (trackRow != nullptr && trackRow->getVideoKeyEnabled());
    sendOutputValue (videoKeyOnOffControl, control::ControlValue::logic (videoKeyOn.load()));
}

bool Pad::getVideoKeyOnOff() const
{
    return videoKeyOn.load();
}

//==============================================================================
void Pad::setVideoKeyColor (const juce::String& text)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, text] { setVideoKeyColor (text); });
    // Other lengths, and eight characters that are not all hexadecimal, leave the row as it is.
    const bool accepted = (text.length() == 6 || (text.length() == 8 && isfIsHexText (text)));
    if (trackRow != nullptr && accepted)
    {
        // JUCE's colour text: the hexadecimal ARGB value, so six digits give alpha 0.
        const auto argb = juce::Colour::fromString (text).getARGB();
        if (trackRow->setVideoKeyColor (static_cast<int> (argb), getPersist()))
            callListeners (3, 0.0);
        // The cache must be updated before postVideoKeyColor, which builds its outputs from it.
        videoKeyColour.store (static_cast<std::int64_t> (static_cast<std::uint32_t> (trackRow->getVideoKeyColor())));
    }
    postVideoKeyColor();
}

// Replaces one byte of the ARGB colour; shift is that byte's lowest bit: 16 for red, 8 for green,
// 0 for blue.
void Pad::setVideoKeyChannel (int shift, double value)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, shift, value] { setVideoKeyChannel (shift, value); });
    if (trackRow != nullptr)
    {
        // The clamp keeps the level within one byte; anything above 255 would spill into the
        // neighbouring channel. A value of 0.2 gives 51.
        const auto level = static_cast<std::uint32_t> (juce::roundToInt (std::clamp (value, 0.0, 1.0) * 255.0));
        auto argb = static_cast<std::uint32_t> (trackRow->getVideoKeyColor());
        // Clears the channel, then fills it, leaving alpha and the other two alone: 0xff102030
        // with shift 8 and level 255 becomes 0xff10ff30.
        argb = (argb & ~(0xffu << shift)) | (level << shift);
        if (trackRow->setVideoKeyColor (static_cast<int> (argb), getPersist()))
            callListeners (3, 0.0);
        videoKeyColour.store (static_cast<std::int64_t> (static_cast<std::uint32_t> (trackRow->getVideoKeyColor())));
    }
    postVideoKeyColor();
}

void Pad::setVideoKeyColorR (double value) { setVideoKeyChannel (16, value); }
void Pad::setVideoKeyColorG (double value) { setVideoKeyChannel (8, value); }
void Pad::setVideoKeyColorB (double value) { setVideoKeyChannel (0, value); }

// The empty text stands for a pad without a track. The padding matters for low values: 0x00ff8000
// would otherwise come out as ff8000.
juce::String Pad::getVideoKeyColor() const
{
    const auto argb = videoKeyColour.load();
    // Eight digits always, so a colour of alpha 0 reads back as the text that set it.
    return argb < 0 ? juce::String() : juce::String::toHexString (static_cast<juce::uint32> (argb)).paddedLeft ('0', 8);
}

double Pad::getVideoKeyColorR() const
{
    // Loaded once, so the test and the extraction see the same colour even if a setter stores
    // another in between. A red byte of 0x33 gives 51 / 255 = 0.2.
    const auto argb = videoKeyColour.load();
    return argb < 0 ? 0.0 : ((argb >> 16) & 0xff) / 255.0;
}

double Pad::getVideoKeyColorG() const
{
    const auto argb = videoKeyColour.load();
    return argb < 0 ? 0.0 : ((argb >> 8) & 0xff) / 255.0;
}

double Pad::getVideoKeyColorB() const
{
    const auto argb = videoKeyColour.load();
    return argb < 0 ? 0.0 : (argb & 0xff) / 255.0;
}

// Publishes the colour as text and as three channels, all taken from videoKeyColour, so callers
// store the new colour first.
void Pad::postVideoKeyColor()
{
    // Posted whether or not the colour changed: a refused text is answered with the colour kept.
    repostString (videoKeyColorControl, getVideoKeyColor());
    sendOutputValue (videoKeyColorRControl, control::ControlValue::normal (getVideoKeyColorR()));
    sendOutputValue (videoKeyColorGControl, control::ControlValue::normal (getVideoKeyColorG()));
    sendOutputValue (videoKeyColorBControl, control::ControlValue::normal (getVideoKeyColorB()));
}

//==============================================================================
void Pad::setIsfDeclarations (const juce::var& declarations)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, declarations] { setIsfDeclarations (declarations); });
    // Anything but an array leaves this empty and so withdraws the earlier declarations.
    juce::Array<juce::var> stored;
    if (const auto* list = declarations.getArray())
    {
        for (const auto& declaration : *list)
        {
            // Each entry is rebuilt with these three properties and whatever else the declaration
            // carried is dropped. The var made below holds the reference that keeps the object
            // alive.
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("type", declaration.getProperty ("type", juce::var()));
            entry->setProperty ("name", declaration.getProperty ("name", juce::var()));
            entry->setProperty ("normalValue", declaration.getProperty ("normalValue", juce::var()));
            stored.add (juce::var (entry));
        }
    }
    isfDeclarations = juce::var (stored);
    postString (declareIsfControlsControl, juce::JSON::toString (isfDeclarations, true));
    // Must follow the assignment of isfDeclarations, from which the names and normal values are
    // read.
    refreshIsfValues();
}

// Recomputes the cached inputs without sending any output; setIsfValue sends the one it changed.
void Pad::refreshIsfValues()
{
    jassert (isOnMessageThread());
    const auto* declared = isfDeclarations.getArray();
    // The state is stored with the pack, which may come from anywhere.
    const auto state = padRow != nullptr ? core::GuardedJson::parse (padRow->getGeneratorState()).value : juce::var();
    // Inputs count from 1 and slots from 0. Slots past the declarations are written too, so values
    // of a longer earlier list fall back to 0.
    for (int n = 1; n <= isfInputCount; ++n)
    {
        double value = 0.0;
        if (padRow != nullptr && declared != nullptr && n <= declared->size())
        {
            const auto& declaration = declared->getReference (n - 1);
            // The declared normalValue holds until the state has a property of the same name: a
            // normalValue of 0.3 with 0.7 in the state gives 0.7, and with true gives 1.0. A
            // property holding text gives 0.0, not the normalValue.
            value = isfNumber (declaration.getProperty ("normalValue", juce::var()));
            const auto name = declaration.getProperty ("name", juce::var()).toString();
            if (auto* object = state.getDynamicObject(); object != nullptr && name.isNotEmpty())
                for (const auto& property : object->getProperties())
                    if (property.name.toString() == name)
                        value = isfNumber (property.value);
        }
        isfValues[static_cast<std::size_t> (n - 1)].store (value);
    }
}

double Pad::getIsfFloat (int n) const
{
    // Input numbers outside 1 to isfInputCount read as 0.0 and do not reach the array.
    return n >= 1 && n <= isfInputCount ? isfValues[static_cast<std::size_t> (n - 1)].load() : 0.0;
}

bool Pad::getIsfBool (int n) const
{
    // Anything but zero counts as on, so an input holding 0.3 reads as true.
    return getIsfFloat (n) != 0.0;
}

void Pad::setIsfFloat (int n, double value)
{
    // Each input has two neighbouring control numbers, the number first and the switch after it:
    // input 3 uses firstIsfControl + 4 and + 5.
    setIsfValue (n, juce::var (value), firstIsfControl + 2 * (n - 1));
}

void Pad::setIsfBool (int n, bool value)
{
    setIsfValue (n, juce::var (value), firstIsfControl + 2 * (n - 1) + 1);
}

// Changes one input in the pad's stored generator state. The type of value, not the declared type,
// decides which kind of output answers.
void Pad::setIsfValue (int n, const juce::var& value, int number)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, n, value, number] { setIsfValue (n, value, number); });
    // A number out of range ends here without an output, whereas an undeclared one within the
    // range is still answered below.
    if (n < 1 || n > isfInputCount)
        return;
    const auto* declared = isfDeclarations.getArray();
    // An input past the declarations has no name to store its value under.
    if (padRow != nullptr && declared != nullptr && n <= declared->size())
    {
        const auto name = declared->getReference (n - 1).getProperty ("name", juce::var()).toString();
        // The whole state is parsed, changed and written back, so properties of other names are
        // kept.
        auto state = core::GuardedJson::parse (padRow->getGeneratorState()).value;
        // A state that is empty or not a JSON object is replaced by a new object, since
        // setProperty below needs one.
        if (state.getDynamicObject() == nullptr)
            state = juce::var (new juce::DynamicObject());
        if (name.isNotEmpty())
        {
            state.getDynamicObject()->setProperty (name, value);
            // Changes of the generator state go out on slot 4, when the pad row's setter returns
            // true.
            if (padRow->setGeneratorState (juce::JSON::toString (state, true), getPersist()))
                callListeners (4, 0.0);
        }
    }
    // Must come before the outputs, as getIsfBool and getIsfFloat read the cache filled here. If
    // nothing could be stored, the control is answered with the value still in force.
    refreshIsfValues();
    const bool isBool = value.isBool();
    if (isBool)
        sendOutputValue (number, control::ControlValue::logic (getIsfBool (n)));
    else
        sendOutputValue (number, control::ControlValue::normal (getIsfFloat (n)));
}
} // namespace quelbrane_engine
