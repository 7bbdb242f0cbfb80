#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
namespace sorvane
{
namespace { LayoutComponentFactory::PluginInstaller& installer() { static LayoutComponentFactory::PluginInstaller i; return i; } }
LayoutComponentFactory::LayoutComponentFactory() { if (installer()) installer() (*this); }
LayoutComponentFactory::~LayoutComponentFactory() = default;
void LayoutComponentFactory::setPluginInstaller (PluginInstaller i) { installer() = std::move (i); }
LayoutComponent* LayoutComponentFactory::createComponent (const juce::String& tag, const juce::String& id, const juce::String& text,
                                  LayoutComponentStyle& style, SkinSource* skin, GuiActionManager* actions,
                                  const juce::XmlElement* element, bool)
{
    juce::Component* c = nullptr; bool owns = true;
    auto it = registered.find (id);
    if (it != registered.end() && it->second.component != nullptr) { owns = false; if (! it->second.placed) { c = it->second.component; it->second.placed = true; } }
    else { c = createWidget (tag == "body" ? juce::String ("block") : tag); if (c == nullptr) return nullptr; }
    if (c) c->setName (id);
    if (auto* b = dynamic_cast<ComponentAdditionalBehaviour*> (c)) b->initialiseFromElement (style, text, skin, actions, element);
    auto* w = new LayoutComponent (c, &style, skin, owns, false);
    w->text = text;
    return w;
}
juce::Component* LayoutComponentFactory::createWidget (const juce::String& tag)
{ const juce::ScopedLock l (lock); for (auto& p : plugins) if (p->getTypeName() == tag) return p->create(); return nullptr; }
void LayoutComponentFactory::registerComponent (juce::Component* c, const juce::String& id) { if (registered.count (id) == 0) registered[id].component = c; }
void LayoutComponentFactory::resetRegisteredComponents() { for (auto& [k, e] : registered) e.placed = false; }
juce::Component* LayoutComponentFactory::getRegisteredComponent (const juce::String& id) const { auto it = registered.find (id); return it == registered.end() ? nullptr : it->second.component.getComponent(); }
void LayoutComponentFactory::addPlugin (std::unique_ptr<ComponentPlugin> p) { const juce::ScopedLock l (lock); plugins.push_back (std::move (p)); }
int LayoutComponentFactory::getNumPlugins() const { return (int) plugins.size(); }
void LayoutComponentFactory::unregisterComponent (juce::Component* c) { for (auto it = registered.begin(); it != registered.end();) if (it->second.component == c) it = registered.erase (it); else ++it; }
}
