#pragma once

#include "control/centre/tests/CentreTestSupport.h"
#include "control/controllables/MethodControls.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "control/learn/LiveMapper.h"
#include "engine/session/DeviceMapper.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiEventChips.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "shell/ControlLearning.h"
#include "shell/ProgramMidi.h"
#include "shell/QuelbraneProgramer.h"
#include "shell/tests/MidiStartTestSupport.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace control_learning_testing
{
using control::centre_testing::ctl;

/** Answers the info box and the device menu as the test says, and keeps what was asked. */
class AnsweringDialogs final : public quelbrane_engine::ControlLearningDialogs
{
public:
    struct Record
    {
        juce::StringArray information;
        std::vector<juce::StringArray> menus;
        int menuAnswer = 0;
    };

    explicit AnsweringDialogs (Record& r) : record (r) {}

    void showInformation (const juce::String& title, const juce::String& message, const juce::String& button) override
    {
        record.information.add (title + " | " + message + " | " + button);
    }
    int chooseFromMenu (const juce::StringArray& names) override
    {
        record.menus.push_back (names);
        return record.menuAnswer;
    }

private:
    Record& record;
};

/** The engine object the skin's components drive: a logic "Hit" and a logic "Hold" that
    count what reaches them, both learnable. */
class PadsDouble final : public control::Controlled
{
public:
    PadsDouble()
    {
        setControlIdentity (control::ControlFamily (3), control::ControlInstance (1), "Pads");
        registerControl (new control::LogicMethodValueControl<PadsDouble> (*this, &PadsDouble::isHit, &PadsDouble::setHit),
                         control::ControlNumber (1), "Hit", "Hits the pad", control::InOut, false);
        registerControl (new control::LogicMethodValueControl<PadsDouble> (*this, &PadsDouble::isHeld, &PadsDouble::setHeld),
                         control::ControlNumber (2), "Hold", "Holds the pad", control::InOut, false);
        registerControl (new control::LogicMethodValueControl<PadsDouble> (*this, &PadsDouble::isHeld, &PadsDouble::setHeld),
                         control::ControlNumber (3), "Locked", "Never learned", control::InOut, false);
        // The test's marker in the state stream: refreshes post it as 0, the test with its
        // own numbers.
        registerControl (new control::IntegerMethodOutputControl<PadsDouble> (*this, &PadsDouble::getZero),
                         control::ControlNumber (probeNumber), "Probe", "", control::Out, true);
    }

    static constexpr int probeNumber = 9;
    int32_t getZero() const { return 0; }

    bool isHit() const { return hits.load() > 0; }
    void setHit (bool on)
    {
        if (on)
            ++hits;
    }
    bool isHeld() const { return false; }
    void setHeld (bool) {}

    std::atomic<int> hits { 0 };
};

/** Everything control learning works with, as the program wires it: the MIDI set-up on
    fake devices with a built-in controller for "Deck IN", a device mapper holding the pads
    double and control learning, a page of skin components bound to the pads, and the
    layer's timer on a manual clock. Devices come and go with `plug` and `unplug`. */
class LearningRig : public shell_testing::MidiStartParts
{
public:
    static juce::String hitText() { return ctl (3, 1, 1).toString(); }
    static juce::String holdText() { return ctl (3, 1, 2).toString(); }
    static juce::String lockedText() { return ctl (3, 1, 3).toString(); }

    LearningRig()
    {
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        deletePage();
        EXPECT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<sorvane_page_test::FakeBlock>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<sorvane_page_test::FakeButton>>());
        });

        seams.setMidiControllerMappingLimit (8);
        seams.setMidiAndLayoutTranslator (&aliases);
        seams.createMidiControllerList ({ quelbrane_program::BuiltInControllerDocument { deckDocument.toRawUTF8(),
                                                                                          deckDocument.getNumBytesAsUTF8(), false } });
        seams.bindMidiSetup (centre);
        seams.setMidiRoutingMode (1);
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());

        mapper.addControlled (pads, 3, 1);
        centre.setRootControllable (&mapper);
        centre.registerControllable (&mapper);
        centre.registerControllable (&pads);
        // States are held back while the first registration runs.
        centre.finishRegistration();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre.isRegistrationThreadRunning(); }));
        centre.addStateChangeListener (&states);

        learning = std::make_unique<quelbrane_engine::ControlLearning> (mapper, std::make_unique<AnsweringDialogs> (asked));
        learning->connectChangePin();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! centre.isRegistrationThreadRunning(); }));
    }

    virtual ~LearningRig()
    {
        midi::MidiControllerMapping::setLiveMapperFactory (nullptr);
        centre.removeStateChangeListener (&states);
        // As the session goes: the mapper first, so no dispatch reaches what it held.
        dropLearning();
        centre.unregisterControllable (&pads);
        centre.unregisterControllable (&mapper);
        deletePage();
        sorvane::LayoutComponentFactory::setPluginInstaller (nullptr);
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        midi::deleteMidiControllerList();
        midi::MidiSetup::setControllerMappingLimit (8);
        control::ControllerFactory::deleteInstance();
    }

    void dropLearning()
    {
        mapper.close();
        centre.unregisterControllable (&mapper);
        if (learning != nullptr)
            centre.unregisterControllable (learning.get());
        learning.reset();
    }

    static void deletePage()
    {
        sorvane::LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    /** Loads the page: "pad" (click address, hint "Test Button"), "hold" (only a mouse-down
        address), "locked" (not learnable) and "plain" (no address), side by side. */
    int loadPage()
    {
        skin.files["application.xml"] = (R"(<page><head><style>
              <cell y="20" width="60" height="40"/>
              <at1 x="20"/><at2 x="120"/><at3 x="220"/><at4 x="320"/>
            </style></head><body>
              <button id="pad" class="cell at1" onClickControlAddressOut=")" + hitText() + R"(" mappingHint="Test Button"/>
              <button id="hold" class="cell at2" onMouseDownControlAddressOut=")" + holdText() + R"("/>
              <button id="locked" class="cell at3" learnable="false" onClickControlAddressOut=")" + lockedText() + R"("/>
              <block id="plain" class="cell at4"/>
            </body></page>)").toStdString();
        return sorvane::LayoutManager::getInstance().loadPage (&skin.source(), 0, true, true, true, nullptr);
    }

    static sorvane::LayoutComponent* find (const juce::String& id)
    {
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    /** Plugs (or unplugs) an input and lets the inputs' next poll find it. */
    void plug (const juce::String& name)
    {
        devices.plugInput (name);
        poll();
    }
    void unplug (const juce::String& name)
    {
        devices.unplugInput (name);
        poll();
    }
    void poll()
    {
        midi::MidiInputs::getInstance().updateRouting();
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** The states delivered at the address so far, after a probe posted now came through. */
    std::vector<control::ControlValue> statesAt (const control::ControlAddress& address)
    {
        const auto probe = ctl (3, 1, PadsDouble::probeNumber);
        centre.postControlState (control::ControlState (probe, control::ControlValue::integer (++probes)));
        EXPECT_TRUE (quelbrane_testing::waitUntil ([&] {
            for (const auto& state : states.copy())
                if (state.getAddress() == probe && state.getValue().getInteger() == probes)
                    return true;
            return false;
        }));
        std::vector<control::ControlValue> found;
        for (const auto& state : states.copy())
            if (state.getAddress() == address)
                found.push_back (state.getValue());
        return found;
    }

    /** The values delivered at the address, each run of equal values as one: the centre's
        refreshes post every output's current value again. */
    std::vector<control::ControlValue> changesAt (const control::ControlAddress& address)
    {
        std::vector<control::ControlValue> changes;
        for (const auto& value : statesAt (address))
            if (changes.empty() || ! (changes.back() == value))
                changes.push_back (value);
        return changes;
    }

    static control::ControlAddress learningAddress (int number) { return ctl (34, 1, number); }

    quelbrane_testing::TempFolder temp;
    const juce::String deckDocument = control::documenttexts::midiDeviceDocument (7, "Deck", "Deck IN");
    quelbrane_program::ProgramMidi seams;
    std::atomic<int> gridView { 0 };
    quelbrane_engine::DeviceMapper mapper { gridView };
    PadsDouble pads;
    control::centre_testing::RecordingStateListener states;
    AnsweringDialogs::Record asked;
    sorvane_page_test::MemorySkin skin;
    std::unique_ptr<quelbrane_engine::ControlLearning> learning;
    int probes = 0;
};
} // namespace control_learning_testing
