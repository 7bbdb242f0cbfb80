#include "foundation/core/GuardedXml.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/StyleSheets.h"

#include <mutex>

namespace sorvane
{
// Named, not anonymous: sources are compiled in unity batches.
namespace script_ops
{
bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

juce::StringArray classNamesOf (const juce::String& text)
{
    auto names = juce::StringArray::fromTokens (text, " \t\r\n", "");
    names.removeEmptyStrings();
    return names;
}

struct InstalledPropertySetter
{
    std::mutex lock;
    LayoutManager::ComponentPropertySetter setter;
};

InstalledPropertySetter& installedPropertySetter()
{
    static InstalledPropertySetter installed;
    return installed;
}

/** A copy of the installed setter: the scripting set-up installs it on the message thread
    while scripts may already ask for it on theirs. */
LayoutManager::ComponentPropertySetter currentPropertySetter()
{
    auto& installed = installedPropertySetter();
    const std::lock_guard<std::mutex> hold (installed.lock);
    return installed.setter;
}

bool isDeclaredVisibleUpItsChain (LayoutComponent& component)
{
    for (auto* at = &component; at != nullptr; at = LayoutComputation::getLayoutParent (*at))
        if (! at->describedStyle.visible.getValue())
            return false;
    return true;
}
} // namespace script_ops

//==============================================================================
void LayoutManager::runForScripts (ScriptRequest request)
{
    if (script_ops::isOnMessageThread())
    {
        request (*this);
        return;
    }

    // Calling thread (the script thread) -> message thread. The request carries copies of
    // its texts and weak references only; the manager is reached through a weak pointer to
    // a token it owns. Managers and components are deleted on the message thread, where the
    // request runs, so what has gone by then is simply not there to act on.
    juce::MessageManager::callAsync ([target = std::weak_ptr<LayoutManager*> (scriptRequestTarget),
                                      request = std::move (request)]
                                     {
                                         if (auto manager = target.lock())
                                             request (**manager);
                                     });
}

bool LayoutManager::runForScriptsAndWait (ScriptRequest request)
{
    if (script_ops::isOnMessageThread())
    {
        request (*this);
        return true;
    }

    // While a page loads, or while a synchronous run holds it, the message thread is itself
    // waiting for the script thread: the request is posted and the caller does not wait for
    // it. (The script host is set before scripts run and taken away only after its engine
    // has ended, so the script thread may read the pointer.)
    const bool mayWait = ! loading.load() && ! (actionManager != nullptr && actionManager->isMessageThreadWaiting());
    auto ran = std::make_shared<juce::WaitableEvent>();
    // Calling thread -> message thread as in runForScripts; the event is shared, so a
    // caller that gave up waiting leaves it alive for the request that signals it later.
    juce::MessageManager::callAsync ([target = std::weak_ptr<LayoutManager*> (scriptRequestTarget),
                                      request = std::move (request), ran]
                                     {
                                         if (auto manager = target.lock())
                                             request (**manager);
                                         ran->signal();
                                     });
    return mayWait && ran->wait (scriptWaitTimeoutMs);
}

LayoutComponent* LayoutManager::findLayoutComponent (const juce::String& id) const
{
    return dynamic_cast<LayoutComponent*> (getComponent (id, false));
}

//==============================================================================
bool LayoutManager::callWidgetMethod (const juce::String& id, const juce::String& method, const juce::String& argument, bool async)
{
    auto called = std::make_shared<std::atomic<bool>> (false);
    ScriptRequest request = [id, method, argument, called] (LayoutManager& manager)
    {
        if (auto* component = manager.findLayoutComponent (id))
            if (auto* behaviour = component->getBehaviour())
            {
                behaviour->setParameter (method, argument);
                called->store (true);
            }
    };

    if (async)
    {
        runForScripts (std::move (request));
        return called->load();
    }
    return runForScriptsAndWait (std::move (request)) && called->load();
}

//==============================================================================
void LayoutManager::changeClasses (LayoutComponent& component, const juce::StringArray& toRemove,
                                   const juce::StringArray& toAdd, bool relayout, bool animate)
{
    auto& style = component.describedStyle;
    const bool hadEffect = style.effect.isSet;
    const bool wasVisible = style.visible.getValue();

    // What the classes gave before the change, read without a second report of a class
    // that does not exist (the new list reports it).
    LayoutComponentStyle fromOldClasses;
    for (auto& entry : style.classes)
        if (auto* classStyle = styleSheets->getClassStyle (entry.getText()))
            fromOldClasses.mergeFrom (*classStyle, {});

    for (auto& name : toRemove)
        style.classes.removeText (name, false);
    for (auto& name : toAdd)
        if (! style.classes.containsText (name))
            style.classes.addTokens (name, false);

    LayoutComponentStyle fromNewClasses;
    fromNewClasses.classes = style.classes;
    styleSheets->applyClassList (fromNewClasses);
    style.classes = fromNewClasses.classes;

    // A property the new classes set takes their value; one that only a class now gone
    // gave returns to its default; any other (a script's or a switch's) stays as it is.
    juce::StringArray givenByGoneClasses;
    LayoutComponentStyle::forEachProperty (fromOldClasses, fromNewClasses, [&] (const char* name, auto& before, auto& after)
    {
        if (before.isSet && ! after.isSet)
            givenByGoneClasses.add (name);
        return true;
    });
    const LayoutComponentStyle defaults;
    LayoutComponentStyle::forEachProperty (style, fromNewClasses, [&] (const char*, auto& mine, auto& theirs)
    {
        if (theirs.isSet)
            mine = theirs;
        return true;
    });
    LayoutComponentStyle::forEachProperty (style, defaults, [&] (const char* name, auto& mine, auto& byDefault)
    {
        if (givenByGoneClasses.contains (name))
            mine = byDefault;
        return true;
    });

    if (component.takesStyles())
        component.applyStyleToWidget();

    if (style.cursor.isSet)
        component.applyCursor();
    if (hadEffect || style.effect.isSet)
        component.reapplyEffect();

    if (relayout)
        computation->updateLayout (&component, animate, true, false, computation->now());
    else if (style.visible.getValue() != wasVisible)
        computation->setVisibleAnimated (component, style.visible.getValue(), animate);
}

void LayoutManager::addClasses (const juce::String& id, const juce::String& classText, bool relayout, bool animate)
{
    runForScripts ([id, names = script_ops::classNamesOf (classText), relayout, animate] (LayoutManager& manager)
                   {
                       if (auto* component = manager.findLayoutComponent (id))
                           manager.changeClasses (*component, {}, names, relayout, animate);
                   });
}

void LayoutManager::removeClasses (const juce::String& id, const juce::String& classText, bool relayout, bool animate)
{
    runForScripts ([id, names = script_ops::classNamesOf (classText), relayout, animate] (LayoutManager& manager)
                   {
                       if (auto* component = manager.findLayoutComponent (id))
                           manager.changeClasses (*component, names, {}, relayout, animate);
                   });
}

void LayoutManager::replaceClasses (const juce::String& id, const juce::String& toRemove, const juce::String& toAdd,
                                    bool relayout, bool animate)
{
    runForScripts ([id, removed = script_ops::classNamesOf (toRemove), added = script_ops::classNamesOf (toAdd), relayout, animate] (LayoutManager& manager)
                   {
                       auto* component = manager.findLayoutComponent (id);
                       if (component == nullptr)
                           return;
                       manager.changeClasses (*component, removed, {}, false, false);
                       manager.changeClasses (*component, {}, added, relayout, animate);
                   });
}

bool LayoutManager::hasClass (const juce::String& id, const juce::String& className)
{
    auto answer = std::make_shared<std::atomic<bool>> (false);
    const bool ran = runForScriptsAndWait ([id, className, answer] (LayoutManager& manager)
                                           {
                                               auto* component = manager.findLayoutComponent (id);
                                               answer->store (component != nullptr && component->getBehaviour() != nullptr
                                                              && component->describedStyle.classes.containsText (className));
                                           });
    return ran && answer->load();
}

void LayoutManager::setClassStyle (const juce::String& className, const juce::String& propertyName, const juce::String& value)
{
    runForScripts ([className, propertyName, value] (LayoutManager& manager)
                   {
                       if (! manager.styleSheets->setClassStyle (className, propertyName, value, manager.rootComponent.get()))
                           return;
                       // Desktop components left the body's tree when they went on the desktop.
                       for (auto& desktop : manager.computation->getDesktopComponents())
                           if (desktop != nullptr)
                               manager.styleSheets->setClassStyle (className, propertyName, value, desktop.getComponent());
                   });
}

//==============================================================================
void LayoutManager::appendContent (const juce::String& parentId, const juce::String& elementText)
{
    insertContent (parentId, elementText, 0, true);
}

void LayoutManager::insertContentBefore (const juce::String& id, const juce::String& elementText)
{
    insertContent (id, elementText, 0, false);
}

void LayoutManager::insertContentAfter (const juce::String& id, const juce::String& elementText)
{
    insertContent (id, elementText, 1, false);
}

void LayoutManager::insertContent (const juce::String& id, const juce::String& elementText, int offsetFromTarget,
                                   bool intoTarget)
{
    runForScripts ([id, elementText, offsetFromTarget, intoTarget] (LayoutManager& manager)
    {
        auto* target = manager.findLayoutComponent (id);
        if (target == nullptr)
            return;

        auto parsed = core::GuardedXml::parse ("<block>" + elementText + "</block>");
        if (parsed.root == nullptr)
        {
            manager.report ("Element text not read, " + parsed.refusal, errorSeverity);
            return;
        }

        // The new components go where the target's siblings are held (a scrolling parent
        // holds them in its viewport's proxy), from the target's own index on: the reader
        // moves each later element one place further, so the text's order is kept.
        LayoutComponent* holder = target;
        LayoutComponent* layoutParent = target;
        int index = -1;
        if (! intoTarget)
        {
            layoutParent = LayoutComputation::getLayoutParent (*target);
            holder = dynamic_cast<LayoutComponent*> (target->getParentComponent());
            if (layoutParent == nullptr || holder == nullptr)
                return;
            index = holder->getIndexOfChildComponent (target) + offsetFromTarget;
        }

        std::map<juce::String, juce::String> variables;
        manager.readChildElements (*parsed.root, holder, variables, true, index, true);
        manager.computation->updateLayout (layoutParent, false, false, false, manager.computation->now());

        if (manager.actionManager != nullptr)
            for (auto& [switchId, caseId] : variables)
                if (manager.switchStates[switchId] != caseId)
                    manager.actionManager->resolvePair (switchId, caseId);
        manager.resolveControlAddresses();
    });
}

//==============================================================================
void LayoutManager::removeComponent (const juce::String& id, int fadeOutMs)
{
    runForScripts ([id, fadeOutMs] (LayoutManager& manager)
                   {
                       auto* component = manager.findLayoutComponent (id);
                       if (component == nullptr)
                           return;
                       auto* parent = LayoutComputation::getLayoutParent (*component);
                       manager.deleteComponent (component, fadeOutMs);
                       if (parent != nullptr)
                           manager.computation->updateLayout (parent, false, false, false, manager.computation->now());
                   });
}

void LayoutManager::removeChildren (const juce::String& id, int fadeOutMs)
{
    runForScripts ([id, fadeOutMs] (LayoutManager& manager)
                   {
                       auto* component = manager.findLayoutComponent (id);
                       if (component == nullptr)
                           return;
                       // The widget and the viewport are the component's own, not its children.
                       for (int i = component->getNumChildLayoutComponents(); --i >= 0;)
                           manager.deleteComponent (component->getChildLayoutComponent (i), fadeOutMs);
                       manager.computation->updateLayout (component, false, false, false, manager.computation->now());
                   });
}

void LayoutManager::deleteComponent (juce::Component::SafePointer<LayoutComponent> weakComponent, int fadeOutMs)
{
    if (! script_ops::isOnMessageThread())
    {
        // The weak reference is only copied here and read on the message thread.
        runForScripts ([weakComponent, fadeOutMs] (LayoutManager& manager) { manager.deleteComponent (weakComponent, fadeOutMs); });
        return;
    }

    auto* component = weakComponent.getComponent();
    if (component == nullptr)
        return;

    // The page's body and the screen go only with the page.
    if (component == rootComponent.get() || component == screenComponent.get())
        return;

    // The animator fades an image of the component in its place; the component goes now.
    if (fadeOutMs > 0)
        juce::Desktop::getInstance().getAnimator().fadeOut (component, fadeOutMs);

    if (auto* holder = component->getParentComponent())
        holder->removeChildComponent (component);

    // A desktop component laid out under this one is out of its tree: it comes back in, to
    // be deleted with it, instead of staying on screen with a parent that is gone.
    std::vector<juce::Component::SafePointer<LayoutComponent>> orphans;
    const auto& desktop = computation->getDesktopComponents();
    const auto& parents = computation->getDesktopParents();
    for (size_t i = 0; i < desktop.size() && i < parents.size(); ++i)
        if (auto* parent = parents[i].getComponent())
            if (parent == component || component->isParentOf (parent))
                orphans.push_back (desktop[i]);
    for (auto& orphan : orphans)
    {
        computation->forgetDesktopComponent (orphan.getComponent());
        if (orphan == nullptr)
            continue;
        orphan->removeComponentListener (this);
        orphan->removeFromDesktop();
        component->addChildComponent (orphan.getComponent());
    }

    unregisterComponent (*component, true);
    computation->stopAnimations (component, true);
    delete component;
}

//==============================================================================
LayoutComponent* LayoutManager::findMoveTarget (const juce::String& parentName) const
{
    auto named = getComponentsByName (parentName);
    for (auto* member : named)
        if (auto* layout = dynamic_cast<LayoutComponent*> (member))
            if (layout->isShowing())
                return layout;
    for (auto* member : named)
        if (auto* layout = dynamic_cast<LayoutComponent*> (member))
            if (script_ops::isDeclaredVisibleUpItsChain (*layout))
                return layout;
    return findLayoutComponent (parentName);
}

void LayoutManager::moveComponent (const juce::String& id, const juce::String& newParentId, const juce::String& afterId,
                                   const juce::String& beforeId)
{
    runForScripts ([id, newParentId, afterId, beforeId] (LayoutManager& manager)
    {
        auto* component = manager.findLayoutComponent (id);
        auto* newParent = manager.findMoveTarget (newParentId);
        if (component == nullptr || newParent == nullptr || newParent == component || component->isParentOf (newParent)
            || component == manager.rootComponent.get())
            return;

        auto* oldParent = LayoutComputation::getLayoutParent (*component);
        if (auto* holder = component->getParentComponent())
            holder->removeChildComponent (component);

        // After the after-sibling, else in the before-sibling's own place (which puts the
        // component just before it), else last; a sibling outside the new parent is ignored.
        juce::Component* into = newParent;
        int index = -1;
        auto placeBy = [&] (const juce::String& siblingId, int offset)
        {
            auto* sibling = siblingId.isNotEmpty() ? manager.findLayoutComponent (siblingId) : nullptr;
            if (sibling == nullptr || sibling == component || LayoutComputation::getLayoutParent (*sibling) != newParent
                || sibling->getParentComponent() == nullptr)
                return false;
            into = sibling->getParentComponent();
            index = into->getIndexOfChildComponent (sibling) + offset;
            return true;
        };
        if (! placeBy (afterId, 1))
            placeBy (beforeId, 0);

        into->addAndMakeVisible (component, index);

        const auto stamp = manager.computation->now();
        manager.computation->layoutChildren (stamp, newParent, true, false, true);
        if (oldParent != nullptr && oldParent != newParent)
            manager.computation->updateLayout (oldParent, false, false, false, stamp);
    });
}

//==============================================================================
void LayoutManager::setVisible (juce::Component::SafePointer<LayoutComponent> component, bool visible, bool animate)
{
    // The weak reference is only copied here and read on the message thread.
    runForScripts ([component, visible, animate] (LayoutManager& manager)
                   {
                       auto* target = component.getComponent();
                       if (target == nullptr)
                           return;
                       target->describedStyle.visible.setValue (visible);
                       manager.computation->updateLayout (target, animate, true, false, manager.computation->now());
                   });
}

void LayoutManager::setTemplateArgument (const juce::String& id, const juce::String& name, const juce::String& value)
{
    runForScripts ([id, name, value] (LayoutManager& manager)
                   {
                       auto* component = manager.findLayoutComponent (id);
                       if (component == nullptr)
                           return;
                       auto arguments = component->getTemplateArguments();
                       arguments.set (name, value);
                       if (component->applyTemplateArguments (arguments))
                           manager.computation->updateLayout (component, false, true, false, manager.computation->now());
                   });
}

void LayoutManager::requestSwitchCase (const juce::String& switchId, const juce::String& caseId)
{
    runForScripts ([switchId, caseId] (LayoutManager& manager) { manager.switchTo (switchId, caseId); });
}

void LayoutManager::applyElementAttributes (const juce::String& id, const juce::String& elementText)
{
    changeElementAttributes (id, elementText, true);
}

void LayoutManager::removeElementAttributes (const juce::String& id, const juce::String& elementText)
{
    changeElementAttributes (id, elementText, false);
}

void LayoutManager::changeElementAttributes (const juce::String& id, const juce::String& elementText, bool apply)
{
    runForScripts ([id, elementText, apply] (LayoutManager& manager)
    {
        juce::Array<LayoutComponent*> components;
        for (auto* member : manager.getComponentsByName (id))
            if (auto* component = dynamic_cast<LayoutComponent*> (member))
                components.addIfNotAlreadyThere (component);
        if (components.isEmpty())
            return;

        auto parsed = core::GuardedXml::parse (elementText);
        if (parsed.root == nullptr)
        {
            manager.report ("Element text not read, " + parsed.refusal, errorSeverity);
            return;
        }
        const auto& element = *parsed.root;
        const auto classes = script_ops::classNamesOf (element.getStringAttribute ("class"));

        for (auto* component : components)
        {
            // Out of the indexes under the old addresses, back in under the new ones, so
            // that control states reach what the element now binds.
            manager.removeFromIndexes (*component);
            manager.readControlAttributes (*component, element, ! apply);
            // A script that applies the same element twice binds the address once.
            component->bindings.inputAddresses.removeDuplicates (false);
            manager.readScriptHandlers (*component, element, ! apply);
            if (apply)
                manager.readDataSourceAttribute (*component, element);
            manager.registerComponent (*component, false);

            if (! classes.isEmpty())
                manager.changeClasses (*component, apply ? juce::StringArray() : classes,
                                       apply ? classes : juce::StringArray(), true, false);
            if (apply)
                manager.readDragHighlightClasses (*component, element);
        }
        if (apply)
            manager.resolveControlAddresses();
    });
}

void LayoutManager::setDropHighlightClass (juce::Component::SafePointer<LayoutComponent> component,
                                           const juce::String& classText)
{
    // The weak reference is only copied here and read on the message thread.
    runForScripts ([component, classText] (LayoutManager& manager)
                   {
                       auto* target = component.getComponent();
                       if (target == nullptr)
                           return;
                       target->dropHighlightClass = classText;
                       target->remakeDropPainters();
                       manager.applyDropHighlightClass (*target);
                       if (target->dragOver)
                           target->repaint();
                   });
}

void LayoutManager::setComponentPropertySetter (ComponentPropertySetter setter)
{
    auto& installed = script_ops::installedPropertySetter();
    const std::lock_guard<std::mutex> hold (installed.lock);
    installed.setter = std::move (setter);
}

bool LayoutManager::setComponentProperty (juce::Component::SafePointer<LayoutComponent> component,
                                          const juce::String& propertyName, const juce::String& value)
{
    auto setter = script_ops::currentPropertySetter();
    if (setter == nullptr)
        return false;
    if (script_ops::isOnMessageThread())
    {
        auto* target = component.getComponent();
        if (target == nullptr)
            return false;
        setter (*target, propertyName, value);
        return true;
    }
    // The weak reference is only copied here and read on the message thread.
    runForScripts ([component, propertyName, value, setter] (LayoutManager&)
                   {
                       if (auto* target = component.getComponent())
                           setter (*target, propertyName, value);
                   });
    return true;
}

void LayoutManager::setInternalValue (const juce::String& key, const juce::String& value)
{
    internalSettings->setValue (key, value);
}

juce::String LayoutManager::getInternalValue (const juce::String& key) const
{
    return internalSettings->getValue (key);
}

bool LayoutManager::isMouseOver (const juce::String& id)
{
    auto answer = std::make_shared<std::atomic<bool>> (false);
    const bool ran = runForScriptsAndWait ([id, answer] (LayoutManager& manager)
    {
        auto* component = manager.findLayoutComponent (id);
        if (component == nullptr)
            return;
        auto* widget = component->getContent();
        if (widget != nullptr && widget->isMouseOver (true))
        {
            answer->store (true);
            return;
        }
        auto& desktop = juce::Desktop::getInstance();
        const int count = desktop.getNumComponents();
        auto* front = count > 0 ? desktop.getComponent (count - 1) : nullptr;
        answer->store (front != nullptr && (front == widget || front == component));
    });
    return ran && answer->load();
}

void LayoutManager::setPreventLayoutUpdate (bool prevent)
{
    runForScripts ([prevent] (LayoutManager& manager) { manager.computation->layoutSuspended = prevent; });
}

void LayoutManager::setPreventComponentMotion (bool prevent)
{
    runForScripts ([prevent] (LayoutManager& manager) { manager.computation->applyFrozen = prevent; });
}

//==============================================================================
bool LayoutManager::registerNativeHandler (const juce::String& name, NativeHandler handler)
{
    if (handler == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock (nativeHandlerLock);
    return nativeHandlers.emplace (name, std::make_shared<const NativeHandler> (std::move (handler))).second;
}

void LayoutManager::unregisterNativeHandler (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (nativeHandlerLock);
    nativeHandlers.erase (name);
}

bool LayoutManager::invokeNativeHandler (const juce::String& name, const juce::String& argument)
{
    std::shared_ptr<const NativeHandler> handler;
    {
        // Any thread: the lock covers the map only; the handler is asked outside it, so a
        // handler may register or unregister others (or wait for another thread) meanwhile.
        const std::lock_guard<std::mutex> lock (nativeHandlerLock);
        const auto found = nativeHandlers.find (name);
        if (found == nativeHandlers.end())
            return false;
        handler = found->second;
    }
    return (*handler) (argument);
}

bool LayoutManager::getAnswerFromRequest (const juce::String& requestName, const juce::String& argument)
{
    return invokeNativeHandler (requestName, argument);
}
} // namespace sorvane
