/*
 * Turns page elements into layout components. A new factory runs the shared installer, if one is
 * set, so that it can add plug-ins. createComponent then looks for a live registration of the id,
 * and only without one does it search the plug-ins by element name. The widget found is
 * initialised from the style and element, then wrapped, and both get the same mouse-click setting.
 * Registrations carry a placed flag, so resetRegisteredComponents has to run before another page
 * can show the same component.
 */
#include "skin/core/LayoutComponentFactory.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"

#include <mutex>

namespace sorvane
{
namespace
{
// The installer is set once at start-up and read by every factory made later; a mutex
// keeps a test that swaps it from racing a factory made meanwhile.
std::mutex installerLock;
// The function-local static is built on first use, so the slot exists even for a caller running
// during static initialisation. It takes no lock itself: callers hold installerLock.
LayoutComponentFactory::PluginInstaller& installerSlot()
{
    static LayoutComponentFactory::PluginInstaller installer;
    return installer;
}

const juce::String bodyTag ("body");
// Goes before the element name when the style's debug flag is set: "block" is then looked up as
// "debug-block".
const juce::String debugPrefix ("debug-");
const juce::String rootWidgetTag ("block");
} // namespace

LayoutComponentFactory::LayoutComponentFactory()
{
    PluginInstaller installer;
    {
        // Only the copy is made under the mutex. The installer runs after its release, so it may
        // set another installer or make a factory without locking a std::mutex its own thread
        // already holds.
        const std::lock_guard<std::mutex> guard (installerLock);
        installer = installerSlot();
    }
    if (installer)
        installer (*this);
}

LayoutComponentFactory::~LayoutComponentFactory()
{
    const juce::ScopedLock guard (lock);
    plugins.clear();
}

void LayoutComponentFactory::setPluginInstaller (PluginInstaller installer)
{
    const std::lock_guard<std::mutex> guard (installerLock);
    installerSlot() = std::move (installer);
}

LayoutComponent* LayoutComponentFactory::createComponent (const juce::String& tag, const juce::String& id,
                                                          const juce::String& text, LayoutComponentStyle& style,
                                                          SkinSource* skin, ScriptHost* actions,
                                                          const juce::XmlElement* element, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto type = style.debug.getValue() ? debugPrefix + tag : tag;

    juce::Component* component = nullptr;
    bool owns = false;
    bool isRoot = false;
    bool alreadyPlaced = false;

    // A code-registered id decides alone, whatever the element is named: its component is
    // shown once per page, and later elements with that id stay empty.
    if (auto* registration = findRegistration (id))
    {
        if (registration->placed)
        {
            alreadyPlaced = true;
        }
        else
        {
            // owns stays false on this path, because the component belongs to the code that
            // registered it.
            component = registration->component.getComponent();
            registration->placed = true;
        }
    }
    else
    {
        if (type.isNotEmpty())
        {
            component = createWidget (type);
            owns = component != nullptr;
        }

        // Reached only when no plug-in answers to the body name itself. With debug on,
        // "debug-body" falls back to plain "block", not "debug-block".
        if (component == nullptr && (type == bodyTag || type == debugPrefix + bodyTag))
        {
            component = createWidget (rootWidgetTag);
            owns = component != nullptr;
            isRoot = true;
        }
    }

    // An id that is already placed still gets a wrapper, with no widget inside; any other element
    // without a widget yields null.
    if (component == nullptr && ! alreadyPlaced)
        return nullptr;

    bool interceptsClicks = true;
    if (component != nullptr)
    {
        component->setName (id);
        // A plain juce component lacks this behaviour: it gets its name but no initialisation, and
        // keeps the default of taking clicks.
        if (auto* behaviour = dynamic_cast<ComponentAdditionalBehaviour*> (component))
        {
            behaviour->initialiseFromElement (style, text, skin, actions, element);
            interceptsClicks = behaviour->interceptsMouseClicks();
        }
    }
    // The style has the last word over what the widget asked for, in either direction.
    if (style.forceHandleMouseEvents.isSet)
        interceptsClicks = style.forceHandleMouseEvents.getValue();

    auto* wrapper = isRoot ? new LayoutComponentThatIsDragAndDropContainer (component, &style, skin, owns, false)
                           : new LayoutComponent (component, &style, skin, owns, false);

    // The element text is kept as is: the widget already shows its own framing of it.
    wrapper->text = text;
    wrapper->setInterceptsMouseClicks (interceptsClicks, true);
    if (component != nullptr)
        component->setInterceptsMouseClicks (interceptsClicks, true);

    return wrapper;
}

juce::Component* LayoutComponentFactory::createWidget (const juce::String& tag)
{
    // juce::CriticalSection is re-entrant, so a widget that asks for another widget while it is
    // being created does not block on this lock.
    const juce::ScopedLock guard (lock);
    for (auto& plugin : plugins)
        if (plugin->getTypeName() == tag)
            return plugin->create();
    return nullptr;
}

void LayoutComponentFactory::registerComponent (juce::Component* component, const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr || findRegistration (id) != nullptr)
        return;

    registrations[id] = Registration { component, false };
}

void LayoutComponentFactory::unregisterComponent (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::erase_if (registrations, [component] (const auto& entry) { return entry.second.component == component; });
}

void LayoutComponentFactory::resetRegisteredComponents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& entry : registrations)
        entry.second.placed = false;
}

juce::Component* LayoutComponentFactory::getRegisteredComponent (const juce::String& id) const
{
    // Unlike findRegistration, this const lookup leaves an entry whose component is gone in the
    // map and just reports null for it.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = registrations.find (id);
    return found != registrations.end() ? found->second.component.getComponent() : nullptr;
}

void LayoutComponentFactory::addPlugin (std::unique_ptr<ComponentPlugin> plugin)
{
    if (plugin == nullptr)
        return;

    const juce::ScopedLock guard (lock);
    plugins.push_back (std::move (plugin));
}

int LayoutComponentFactory::getNumPlugins() const
{
    const juce::ScopedLock guard (lock);
    return (int) plugins.size();
}

LayoutComponentFactory::Registration* LayoutComponentFactory::findRegistration (const juce::String& id)
{
    const auto found = registrations.find (id);
    if (found == registrations.end())
        return nullptr;

    // The weak pointer turns null when the owner deletes the component. Dropping the entry frees
    // the id, so registerComponent accepts it again.
    if (found->second.component == nullptr)
    {
        registrations.erase (found);
        return nullptr;
    }
    return &found->second;
}
} // namespace sorvane
